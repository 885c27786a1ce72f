/*
 * Produces bare codec packets in memory, without container or timestamps, from pictures and tones
 * computed on the spot. Each of the three encoders works alike: set up the library, feed it input
 * piece by piece, copy out the packets that become ready, then release the library's state. The
 * video and Vorbis encoders also need an explicit end-of-input call before the final drain. When
 * the library refuses the settings at set-up, the result is empty, so a caller should check for
 * that before using it.
 */
#ifndef VEXEL_TESTS_WEBM_ENCODERS_H
#define VEXEL_TESTS_WEBM_ENCODERS_H

// Encodes the frames of test WebM files: flat-colour VP8 or VP9 pictures with libvpx, Opus
// packets with libopus, Vorbis packets (and the Xiph-laced header block a WebM track carries)
// with libvorbis. Header-only: a binary that includes it links vpx, opus and vorbisenc. Pair with
// webm_muxer.h.

#include <opus/opus.h>
#include <vorbis/vorbisenc.h>
#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

struct WebmVideoClip {
    bool vp9 = false;
    int width = 32;
    int height = 32;
    int frames = 10;
    int fps = 25;
    bool yuv444 = false;  // VP9 profile 1
    int colour_space = 0; // VP9 only: libvpx's numbering (7: sRGB)
    // Flat colour of each picture: Y', Cb, Cr (for sRGB: G, B, R).
    std::function<void(int, uint8_t &, uint8_t &, uint8_t &)> colour = [](int p_index, uint8_t &r_y, uint8_t &r_u,
                                                                          uint8_t &r_v) {
        // Brightness climbs by 20 a picture: 16, 36, up to 196 for the tenth. Index 12 would give
        // 256, which wraps to 0, so longer clips may want a colour function of their own.
        r_y = uint8_t(16 + 20 * p_index);
        r_u = 128;
        r_v = 128;
    };
};

// One packet per picture, in order (no look-ahead, so no hidden pictures). Empty when libvpx
// refused the settings.
inline std::vector<std::vector<uint8_t>> encode_vpx(const WebmVideoClip &p_clip) {
    std::vector<std::vector<uint8_t>> packets;
    vpx_codec_iface_t *interface = p_clip.vp9 ? vpx_codec_vp9_cx() : vpx_codec_vp8_cx();
    vpx_codec_enc_cfg_t config;
    if (vpx_codec_enc_config_default(interface, &config, 0) != VPX_CODEC_OK) {
        return packets;
    }
    config.g_w = unsigned(p_clip.width);
    config.g_h = unsigned(p_clip.height);
    // One tick lasts one picture, so the picture index serves as its timestamp below. At 25 fps,
    // picture 3 stands at 3/25 s, or 0.12 s.
    config.g_timebase.num = 1;
    config.g_timebase.den = p_clip.fps;
    config.g_lag_in_frames = 0;
    config.g_threads = 1;
    config.g_profile = p_clip.yuv444 ? 1 : 0;
    // Constant quality with a narrow, low quantizer range keeps flat colours near their input
    // values. The level of 2 set further down lies inside this 0 to 4 range.
    config.rc_end_usage = VPX_Q;
    config.rc_min_quantizer = 0;
    config.rc_max_quantizer = 4;
    // Distance alone calls for no further key frame in a clip shorter than this.
    config.kf_max_dist = 1000;
    vpx_codec_ctx_t codec;
    if (vpx_codec_enc_init(&codec, interface, &config, 0) != VPX_CODEC_OK) {
        return packets;
    }
    // Controls act on a live encoder, so they come after its initialisation and before the first
    // picture.
    vpx_codec_control(&codec, VP8E_SET_CPUUSED, 8);
    vpx_codec_control(&codec, VP8E_SET_CQ_LEVEL, 2);
    // A value of 0 leaves the encoder's default in place. sRGB (7) needs yuv444 as well, because
    // VP9 profile 0 cannot carry it.
    if (p_clip.vp9 && p_clip.colour_space) {
        vpx_codec_control(&codec, VP9E_SET_COLOR_SPACE, p_clip.colour_space);
    }
    vpx_image_t image;
    vpx_img_alloc(&image, p_clip.yuv444 ? VPX_IMG_FMT_I444 : VPX_IMG_FMT_I420, unsigned(p_clip.width),
                  unsigned(p_clip.height), 16);
    // Starts a fresh iterator on each call, as it is valid for one encode call's output. Packets
    // of other kinds, such as statistics, are passed over, and frame data is copied because the
    // encoder owns it.
    auto drain = [&]() {
        vpx_codec_iter_t iterator = nullptr;
        const vpx_codec_cx_pkt_t *packet;
        while ((packet = vpx_codec_get_cx_data(&codec, &iterator))) {
            if (packet->kind == VPX_CODEC_CX_FRAME_PKT) {
                const uint8_t *data = static_cast<const uint8_t *>(packet->data.frame.buf);
                packets.emplace_back(data, data + packet->data.frame.sz);
            }
        }
    };
    // Odd sizes round up so that the last column or row still has chroma: a width of 33 gives 17.
    const int chroma_width = p_clip.yuv444 ? p_clip.width : (p_clip.width + 1) / 2;
    const int chroma_height = p_clip.yuv444 ? p_clip.height : (p_clip.height + 1) / 2;
    for (int i = 0; i < p_clip.frames; i++) {
        uint8_t y, u, v;
        p_clip.colour(i, y, u, v);
        for (int row = 0; row < p_clip.height; row++) {
            // Rows are found by stride, since the image's alignment can make a row in memory
            // longer than the picture is wide.
            memset(image.planes[0] + row * image.stride[0], y, size_t(p_clip.width));
        }
        for (int row = 0; row < chroma_height; row++) {
            memset(image.planes[1] + row * image.stride[1], u, size_t(chroma_width));
            memset(image.planes[2] + row * image.stride[2], v, size_t(chroma_width));
        }
        vpx_codec_encode(&codec, &image, i, 1, 0, VPX_DL_REALTIME);
        drain();
    }
    // A null image tells the encoder that input has ended, and the drain after it collects
    // anything still held.
    vpx_codec_encode(&codec, nullptr, p_clip.frames, 1, 0, VPX_DL_REALTIME);
    drain();
    vpx_img_free(&image);
    vpx_codec_destroy(&codec);
    return packets;
}

// p_packets packets of 20 ms of a quiet 440 Hz tone.
inline std::vector<std::vector<uint8_t>> encode_opus(int p_rate, int p_channels, int p_packets) {
    std::vector<std::vector<uint8_t>> packets;
    int error = 0;
    // Opus takes rates of 8000, 12000, 16000, 24000 or 48000 Hz and one or two channels; other
    // values give no encoder and an empty result.
    OpusEncoder *encoder = opus_encoder_create(p_rate, p_channels, OPUS_APPLICATION_AUDIO, &error);
    if (!encoder) {
        return packets;
    }
    // A fiftieth of a second is 20 ms, so 48000 Hz gives 960 frames per packet.
    const int frames = p_rate / 50;
    std::vector<float> pcm(size_t(frames * p_channels));
    std::vector<uint8_t> out(4000);
    for (int p = 0; p < p_packets; p++) {
        for (int f = 0; f < frames; f++) {
            // The angle counts frames from the start of the tone, not of the packet, so the wave
            // runs on without a jump between packets.
            const float value = 0.25f * float(std::sin(2 * M_PI * 440.0 * double(p * frames + f) / p_rate));
            for (int c = 0; c < p_channels; c++) {
                pcm[size_t(f * p_channels + c)] = value;
            }
        }
        const int bytes = opus_encode_float(encoder, pcm.data(), frames, out.data(), opus_int32(out.size()));
        // An error comes back as a negative size and adds no packet, so the result can hold fewer
        // than p_packets.
        if (bytes > 0) {
            packets.emplace_back(out.begin(), out.begin() + bytes);
        }
    }
    opus_encoder_destroy(encoder);
    return packets;
}

// Both members stay empty when libvorbis refuses the settings.
struct WebmVorbisTrack {
    std::vector<uint8_t> codec_private; // 2, two lacing runs, the three headers
    std::vector<std::vector<uint8_t>> packets;
};

// p_frames sample frames of a quiet tone, at quality 0.3.
inline WebmVorbisTrack encode_vorbis(int p_rate, int p_channels, int p_frames) {
    WebmVorbisTrack track;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, p_channels, p_rate, 0.3f) != 0) {
        vorbis_info_clear(&info);
        return track;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_packet headers[3];
    vorbis_analysis_headerout(&dsp, &comment, &headers[0], &headers[1], &headers[2]);
    // Xiph lacing stores the number of packets less one, so 2 stands for three headers.
    track.codec_private.push_back(2);
    for (int i = 0; i < 2; i++) {
        long size = headers[i].bytes;
        // A size is written as bytes of 255 and then a smaller one that ends it: 600 becomes 255,
        // 255, 90. An exact 255 becomes 255, 0, and that zero is needed to end the run. The third
        // header has no size, as it takes the rest of the block.
        while (size >= 255) {
            track.codec_private.push_back(255);
            size -= 255;
        }
        track.codec_private.push_back(uint8_t(size));
    }
    for (const ogg_packet &header : headers) {
        track.codec_private.insert(track.codec_private.end(), header.packet, header.packet + header.bytes);
    }
    auto drain = [&]() {
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                // The bytes alone are kept; the packet's granule position is dropped, so timing
                // has to be worked out elsewhere.
                track.packets.emplace_back(packet.packet, packet.packet + packet.bytes);
            }
        }
    };
    int written = 0;
    while (written < p_frames) {
        const int count = p_frames - written < 1024 ? p_frames - written : 1024;
        float **buffer = vorbis_analysis_buffer(&dsp, count);
        for (int f = 0; f < count; f++) {
            for (int c = 0; c < p_channels; c++) {
                buffer[c][f] = 0.25f * float(std::sin(2 * M_PI * 440.0 * double(written + f) / p_rate));
            }
        }
        vorbis_analysis_wrote(&dsp, count);
        written += count;
        drain();
    }
    // Zero frames mark the end of input and let the last blocks out; without this the tail of the
    // tone would be lost.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return track;
}

#endif // VEXEL_TESTS_WEBM_ENCODERS_H
