#ifndef VEXEL_WEBM_DECODERS_H
#define VEXEL_WEBM_DECODERS_H

// The codec side of WebM playback: VP8 and VP9 pictures through libvpx, Vorbis and Opus sound
// through libvorbis and libopus. Each decoder is made for the track its frame reader chose and is
// not open when that track cannot be decoded.

#include <cstdint>

#include <vpx/vpx_decoder.h>

class WebmFrameReader;
struct WebmPacket;
struct OpusDecoder;

// The planes of one decoded picture, valid until the next decode.
struct WebmVideoImage {
    int width = 0; // display size in pixels
    int height = 0;
    int colour_space = 0;   // libvpx's numbering; 7 is sRGB (planes hold G, B, R)
    int chroma_shift_x = 0; // 0: U and V at full width, 1: half
    int chroma_shift_y = 0;
    const uint8_t *planes[3] = {nullptr, nullptr, nullptr}; // Y, U, V
    int strides[3] = {0, 0, 0};                             // bytes per row, same order
};

class WebmVideoDecoder {
    vpx_codec_ctx_t *context = nullptr; // null: not open
    vpx_codec_iter_t frame_iterator = nullptr;
    int32_t thread_delay = 0;      // VP9 with frame threading: packets held back (threads - 1)
    int32_t last_colour_space = 0; // the last colour space a picture gave (0: not specified)

public:
    enum ImageResult {
        IMAGE_OK,
        IMAGE_NONE,        // no picture came out of the last packet
        IMAGE_UNSUPPORTED, // not 8-bit planar Y'CbCr without alpha
    };

    // p_thread_count is clamped to 1..8 (a negative count, compared unsigned, becomes 8).
    WebmVideoDecoder(const WebmFrameReader *p_reader, int p_thread_count);
    WebmVideoDecoder(const WebmVideoDecoder &) = delete;
    WebmVideoDecoder &operator=(const WebmVideoDecoder &) = delete;
    ~WebmVideoDecoder();

    bool is_open() const { return context != nullptr; }
    int get_thread_delay() const { return thread_delay; }
    bool decode(const WebmPacket &p_packet);
    // The picture of the packet decoded last, at most once per packet.
    ImageResult get_image(WebmVideoImage &r_image);
};

class WebmAudioDecoder {
    struct VorbisState;
    VorbisState *vorbis = nullptr; // owned; set for a Vorbis track that opened
    OpusDecoder *opus = nullptr;   // owned; set for an Opus track that opened
    int32_t buffer_samples = 0;    // sample frames one decode may write
    int32_t channels = 0;

    bool open_vorbis(const WebmFrameReader *p_reader);
    void release();

public:
    explicit WebmAudioDecoder(const WebmFrameReader *p_reader);
    WebmAudioDecoder(const WebmAudioDecoder &) = delete;
    WebmAudioDecoder &operator=(const WebmAudioDecoder &) = delete;
    ~WebmAudioDecoder();

    bool is_open() const { return vorbis || opus; }
    // The caller's buffer holds get_buffer_samples() x channels floats.
    int get_buffer_samples() const { return buffer_samples; }
    // Decodes one packet into interleaved floats, at most get_buffer_samples() frames: a Vorbis
    // packet that gives more has the excess dropped, so the next packet starts clean.
    bool decode_to_float(const WebmPacket &p_packet, float *r_buffer, int *r_frames);
};

#endif // VEXEL_WEBM_DECODERS_H
