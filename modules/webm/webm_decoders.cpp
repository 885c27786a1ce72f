/*
 * Turns compressed packets into pictures and sound by driving libvpx, libvorbis and libopus. Both
 * constructors ask the frame reader for the codec of its chosen track and open the matching
 * library; when that fails the library handle ends up null, which is what is_open tests. For
 * pictures, decode hands a packet to libvpx and get_image then fetches the result, so the two are
 * called in that order for a packet. For sound, one call to decode_to_float does both steps and
 * writes interleaved floats into the caller's buffer, whose size was settled when the decoder
 * opened.
 */
#include "modules/webm/webm_decoders.h"

#include <climits>
#include <cstring>

#include <ogg/ogg.h>
#include <opus/opus.h>
#include <vorbis/codec.h>
#include <vpx/vp8dx.h>

#include "core/os/memory.h"
#include "core/typedefs.h"
#include "modules/webm/webm_reader.h"

namespace {

constexpr uint32_t MAX_THREADS = 8;
constexpr vpx_codec_flags_t FLAG_FRAME_THREADING = 0x80000;
// These four are bits tested in the format number of a decoded picture; get_image decides from
// them whether it can hand the planes on.
constexpr unsigned int FORMAT_PLANAR = 0x100;
constexpr unsigned int FORMAT_UV_FLIP = 0x200;
constexpr unsigned int FORMAT_HAS_ALPHA = 0x400;
constexpr unsigned int FORMAT_HIGH_BIT_DEPTH = 0x800;

// Counted in floats over all channels together, so the room in sample frames shrinks as channels
// are added: 2048 frames for stereo, 16 for 255 channels.
constexpr int VORBIS_BUFFER_FLOATS = 4096;
constexpr int MAX_CHANNELS = 255; // Vorbis's limit; Opus takes 1 or 2

} // namespace

// -- WebmVideoDecoder ------------------------------------------------------------------------------

WebmVideoDecoder::WebmVideoDecoder(const WebmFrameReader *p_reader, int p_thread_count) {
    uint32_t threads = uint32_t(p_thread_count);
    if (threads == 0) {
        threads = 1;
    } else if (threads > MAX_THREADS) {
        threads = MAX_THREADS;
    }
    vpx_codec_dec_cfg_t config;
    config.threads = threads;
    config.w = 0;
    config.h = 0;

    vpx_codec_iface_t *interface = nullptr;
    switch (p_reader->get_video_codec()) {
    case WebmFrameReader::VIDEO_CODEC_VP8:
        interface = vpx_codec_vp8_dx();
        break;
    case WebmFrameReader::VIDEO_CODEC_VP9:
        interface = vpx_codec_vp9_dx();
        // With 4 threads the delay is 3 packets; with 1 it is 0, which also leaves the frame
        // threading flag off below. VP8 keeps the field's 0 whatever the thread count.
        thread_delay = int32_t(threads) - 1;
        break;
    default:
        return;
    }
    context = (vpx_codec_ctx_t *)Memory::alloc_static(sizeof(vpx_codec_ctx_t));
    if (!context) {
        return;
    }
    memset(context, 0, sizeof(vpx_codec_ctx_t));
    const vpx_codec_flags_t flags = thread_delay > 0 ? FLAG_FRAME_THREADING : 0;
    // A context whose init failed is freed without vpx_codec_destroy, and the null pointer then
    // marks the decoder as not open for the other methods.
    if (vpx_codec_dec_init(context, interface, &config, flags) != VPX_CODEC_OK) {
        Memory::free_static(context);
        context = nullptr;
    }
}

WebmVideoDecoder::~WebmVideoDecoder() {
    if (context) {
        vpx_codec_destroy(context);
        Memory::free_static(context);
    }
}

bool WebmVideoDecoder::decode(const WebmPacket &p_packet) {
    // The iterator belongs to the output of the previous packet. Starting again from null lets
    // get_image find the new picture, and it is reset even when the packet is refused.
    frame_iterator = nullptr;
    // libvpx refuses a buffer and a size that disagree; a size it cannot take is refused here.
    if (!context || p_packet.size < 0 || p_packet.size > int64_t(UINT_MAX)) {
        return false;
    }
    // True means that libvpx accepted the packet, not that a picture is ready: get_image can still
    // answer IMAGE_NONE, for example while frame threading holds packets back.
    return vpx_codec_decode(context, p_packet.data, (unsigned int)p_packet.size, nullptr, 0) == VPX_CODEC_OK;
}

WebmVideoDecoder::ImageResult WebmVideoDecoder::get_image(WebmVideoImage &r_image) {
    if (!context) {
        return IMAGE_NONE;
    }
    const vpx_image_t *picture = vpx_codec_get_frame(context, &frame_iterator);
    if (!picture) {
        return IMAGE_NONE;
    }
    // A picture that names no colour space inherits the last one named, so if one picture gives 2
    // and the next gives none, both are reported as 2.
    if (picture->cs != VPX_CS_UNKNOWN) {
        last_colour_space = int32_t(picture->cs);
    }
    const unsigned int format = (unsigned int)picture->fmt;
    if (!(format & FORMAT_PLANAR) || (format & (FORMAT_HAS_ALPHA | FORMAT_HIGH_BIT_DEPTH))) {
        return IMAGE_UNSUPPORTED;
    }
    if (picture->stride[0] == 0 || picture->stride[1] == 0 || picture->stride[2] == 0) {
        return IMAGE_NONE;
    }
    // With the flip bit set, entry 1 of the result comes from the picture's plane 2 and entry 2
    // from its plane 1. Strides must be taken with the same indices as the planes.
    const int u = (format & FORMAT_UV_FLIP) ? 2 : 1;
    const int v = (format & FORMAT_UV_FLIP) ? 1 : 2;
    r_image.width = int(picture->d_w);
    r_image.height = int(picture->d_h);
    r_image.colour_space = last_colour_space;
    r_image.chroma_shift_x = int(picture->x_chroma_shift);
    r_image.chroma_shift_y = int(picture->y_chroma_shift);
    r_image.planes[0] = picture->planes[0];
    r_image.strides[0] = picture->stride[0];
    r_image.planes[1] = picture->planes[u];
    r_image.strides[1] = picture->stride[u];
    r_image.planes[2] = picture->planes[v];
    r_image.strides[2] = picture->stride[v];
    return IMAGE_OK;
}

// -- WebmAudioDecoder ------------------------------------------------------------------------------

struct WebmAudioDecoder::VorbisState {
    // The two flags record how far open_vorbis got, so that release clears just the parts that
    // were initialised; info is initialised right after allocation and needs no flag.
    vorbis_info info;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_packet packet;
    bool dsp_ready = false;
    bool block_ready = false;
};

WebmAudioDecoder::WebmAudioDecoder(const WebmFrameReader *p_reader) {
    const int track_channels = p_reader->get_channels();
    switch (p_reader->get_audio_codec()) {
    case WebmFrameReader::AUDIO_CODEC_VORBIS: {
        // Set before the call because open_vorbis checks this count, compares it with the stream's
        // headers and divides by it.
        channels = track_channels;
        if (!open_vorbis(p_reader)) {
            release();
        }
    } break;
    case WebmFrameReader::AUDIO_CODEC_OPUS: {
        channels = track_channels;
        const double rate = p_reader->get_sample_rate();
        // The rate is truncated to whole Hz, and Opus takes only its five rates.
        if (!(rate >= 1.0 && rate < 1e6)) {
            break;
        }
        int error = OPUS_OK;
        opus = opus_decoder_create(opus_int32(rate), channels, &error);
        if (error != OPUS_OK) {
            release();
            break;
        }
        // Rounded to the nearest frame: 48000 Hz gives 2880 sample frames, whatever the channel
        // count.
        buffer_samples = int32_t(0.06 * rate + 0.5); // 60 ms
    } break;
    default:
        break;
    }
}

WebmAudioDecoder::~WebmAudioDecoder() {
    release();
}

// Copes with a decoder that opened partly or not at all. The Vorbis parts go in the reverse of
// their setup order, since the block depends on the dsp state and that on the info. Nulling the
// pointers makes a second call, from the destructor, do nothing.
void WebmAudioDecoder::release() {
    if (vorbis) {
        if (vorbis->block_ready) {
            vorbis_block_clear(&vorbis->block);
        }
        if (vorbis->dsp_ready) {
            vorbis_dsp_clear(&vorbis->dsp);
        }
        vorbis_info_clear(&vorbis->info);
        memdelete(vorbis);
        vorbis = nullptr;
    }
    if (opus) {
        opus_decoder_destroy(opus);
        opus = nullptr;
    }
}

// The private data holds the three Vorbis header packets, Xiph-laced: the count minus one (2),
// the sizes of the first two as runs of bytes ending below 255, then the packets back to back.
bool WebmAudioDecoder::open_vorbis(const WebmFrameReader *p_reader) {
    if (channels < 1 || channels > MAX_CHANNELS) {
        return false;
    }
    int64_t size = 0;
    const uint8_t *data = p_reader->get_codec_private(&size);
    if (!data || size <= 2 || data[0] != 2) {
        return false;
    }
    int64_t offset = 1;
    int64_t sizes[3] = {0, 0, 0};
    // A size is the sum of its run of bytes: 255, 45 means 300, and an exact 255 is written 255,
    // 0. The run must therefore end on a byte below 255, even a zero.
    for (int i = 0; i < 2; i++) {
        for (;;) {
            if (offset >= size) {
                return false; // the lacing runs to the end of the data
            }
            const uint8_t byte = data[offset++];
            sizes[i] += byte;
            if (byte < 255) {
                break;
            }
        }
    }
    // Checked before the third size is derived, since that size is whatever remains and would
    // otherwise come out negative.
    if (sizes[0] + sizes[1] > size - offset) {
        return false;
    }
    sizes[2] = size - offset - sizes[0] - sizes[1];

    // From here on a false return leaves vorbis set; the constructor answers it with release,
    // which frees whatever was set up.
    vorbis = memnew(VorbisState);
    vorbis_info_init(&vorbis->info);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    bool headers_ok = true;
    for (int i = 0; i < 3 && headers_ok; i++) {
        ogg_packet header;
        memset(&header, 0, sizeof(header));
        header.packet = const_cast<unsigned char *>(data + offset);
        header.bytes = long(sizes[i]);
        // libvorbis accepts the identification header, the first of the three, only when it is
        // marked as the beginning of the stream.
        header.b_o_s = i == 0 ? 1 : 0;
        header.packetno = i;
        headers_ok = vorbis_synthesis_headerin(&vorbis->info, &comment, &header) == 0;
        offset += sizes[i];
    }
    vorbis_comment_clear(&comment);
    if (!headers_ok) {
        return false;
    }
    if (vorbis_synthesis_init(&vorbis->dsp, &vorbis->info) != 0) {
        return false;
    }
    vorbis->dsp_ready = true;
    // The rate must also fit the int that the playback reports it as.
    if (vorbis->info.channels != channels || double(vorbis->info.rate) != p_reader->get_sample_rate() ||
        vorbis->info.rate > INT_MAX) {
        return false;
    }
    if (vorbis_block_init(&vorbis->dsp, &vorbis->block) != 0) {
        return false;
    }
    vorbis->block_ready = true;
    memset(&vorbis->packet, 0, sizeof(vorbis->packet));
    // Rounded down so that whole frames fit: 6 channels give 682 frames, or 4092 floats.
    buffer_samples = VORBIS_BUFFER_FLOATS / channels;
    return true;
}

// The frame count is zeroed first, so a failed decode reports none. A true result can also come
// with 0 frames: the first Vorbis packet yields no sound, since its output needs the overlap with
// the next one.
bool WebmAudioDecoder::decode_to_float(const WebmPacket &p_packet, float *r_buffer, int *r_frames) {
    *r_frames = 0;
    if (vorbis) {
        if (p_packet.size > int64_t(LONG_MAX)) {
            return false;
        }
        vorbis->packet.packet = p_packet.data;
        vorbis->packet.bytes = long(p_packet.size);
        if (vorbis_synthesis(&vorbis->block, &vorbis->packet) != 0 ||
            vorbis_synthesis_blockin(&vorbis->dsp, &vorbis->block) != 0) {
            return false;
        }
        int total = 0;
        float **pcm = nullptr;
        int available = 0;
        while ((available = vorbis_synthesis_pcmout(&vorbis->dsp, &pcm)) > 0) {
            // With room for 682 frames and 1024 available, 682 are copied but 1024 are marked as
            // read below. Once the buffer is full this is 0, and the loop still drains the
            // library.
            const int frames = MIN(available, buffer_samples - total);
            for (int f = 0; f < frames; f++) {
                for (int c = 0; c < channels; c++) {
                    r_buffer[(total + f) * channels + c] = pcm[c][f];
                }
            }
            // Frames past the buffer are read out and dropped.
            vorbis_synthesis_read(&vorbis->dsp, available);
            total += frames;
        }
        *r_frames = total;
        return true;
    }
    if (opus) {
        if (p_packet.size > int64_t(INT_MAX)) {
            return false;
        }
        const int frames =
            opus_decode_float(opus, p_packet.data, opus_int32(p_packet.size), r_buffer, buffer_samples, 0);
        // libopus returns the frames per channel on success and a negative error code otherwise.
        if (frames < 0) {
            return false;
        }
        *r_frames = frames;
        return true;
    }
    return false;
}
