#ifndef VEXEL_TESTS_OGG_VORBIS_ENCODER_H
#define VEXEL_TESTS_OGG_VORBIS_ENCODER_H

// Makes Ogg Vorbis files in memory with libvorbis's encoder, so tests know exactly how many frames
// a file holds and what it sounds like. Header-only: a binary that includes it links vorbisenc.

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <functional>
#include <vector>

// p_sample(frame, channel) gives each sample in -1..1; p_comments "TAG=comment" entries go in the
// comment header.
inline std::vector<uint8_t> encode_ogg_vorbis(int p_channels, int p_rate, int p_frames,
                                              const std::function<float(int, int)> &p_sample,
                                              float p_quality = 0.4f, int p_comments = 0) {
    std::vector<uint8_t> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, p_channels, p_rate, p_quality) != 0) {
        vorbis_info_clear(&vi);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    for (int i = 0; i < p_comments; i++) {
        vorbis_comment_add_tag(&vc, "TAG", "comment");
    }
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1234);

    const auto append_page = [&out](const ogg_page &p_page) {
        out.insert(out.end(), p_page.header, p_page.header + p_page.header_len);
        out.insert(out.end(), p_page.body, p_page.body + p_page.body_len);
    };
    ogg_packet header, comment, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comment, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comment);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page page;
    while (ogg_stream_flush(&os, &page) != 0) {
        append_page(page);
    }

    const auto drain = [&]() {
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page) != 0) {
                    append_page(page);
                }
            }
        }
    };
    const int chunk = 1024;
    for (int first = 0; first < p_frames; first += chunk) {
        const int count = std::min(chunk, p_frames - first);
        float **buffer = vorbis_analysis_buffer(&vd, count);
        for (int c = 0; c < p_channels; c++) {
            for (int i = 0; i < count; i++) {
                buffer[c][i] = p_sample(first + i, c);
            }
        }
        vorbis_analysis_wrote(&vd, count);
        drain();
    }
    vorbis_analysis_wrote(&vd, 0);
    drain();
    while (ogg_stream_flush(&os, &page) != 0) {
        append_page(page);
    }

    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

// A sine of p_hz at half scale on every channel (channel c > 0 shifted by a quarter turn each).
inline std::vector<uint8_t> encode_ogg_sine(int p_channels, int p_rate, int p_frames, float p_hz = 440.0f) {
    return encode_ogg_vorbis(p_channels, p_rate, p_frames, [&](int p_frame, int p_channel) {
        return 0.5f * std::sin(6.2831853f * p_hz * float(p_frame) / float(p_rate) + 1.5707963f * float(p_channel));
    });
}

#endif // VEXEL_TESTS_OGG_VORBIS_ENCODER_H
