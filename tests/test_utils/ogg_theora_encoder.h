/*
 * Builds a whole Ogg file by filling three byte lists, one for first pages, one for remaining
 * headers and one for data, which encode_ogg_theora joins at the end. PictureEncoder turns flat
 * colours into Theora pages and sound_stream turns a generated wave into Vorbis pages, both adding
 * to these lists. Ogg wants the first page of each stream ahead of every other page, which is why
 * the lists stay apart until then. Within a picture stream, headers must be drawn before the first
 * picture, and the last picture must be marked as such to close the stream.
 */
#ifndef VEXEL_TESTS_OGG_THEORA_ENCODER_H
#define VEXEL_TESTS_OGG_THEORA_ENCODER_H

// Makes Ogg video files in memory with libtheora's and libvorbis's encoders, so tests know every
// picture's colour and time and every sound stream's length. Header-only: a binary that includes
// it links theoraenc and vorbisenc.

#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

// The defaults give one second: 44100 frames at 44100 Hz.
struct TheoraClipSound {
    int channels = 1;
    int rate = 44100;
    int frames = 44100;
};

struct TheoraClip {
    int width = 32; // a multiple of 16
    int height = 32;
    int fps = 30;
    int frames = 10;
    th_pixel_fmt pixel_format = TH_PF_420;
    // Flat colour of each picture: Y', Cb, Cr.
    std::function<void(int, uint8_t &, uint8_t &, uint8_t &)> colour = [](int, uint8_t &r_y, uint8_t &r_u,
                                                                          uint8_t &r_v) {
        r_y = 128;
        r_u = 128;
        r_v = 128;
    };
    std::vector<TheoraClipSound> sounds; // Vorbis streams, in the order they begin
    bool second_picture_stream = false;  // a further Theora stream, all black
    bool picture_stream = true;
};

namespace theora_clip_detail {

// An ogg_page points into buffers of its stream that later calls reuse, so its bytes are copied
// out before the next page is asked for.
inline void append_page(std::vector<uint8_t> &r_out, const ogg_page &p_page) {
    r_out.insert(r_out.end(), p_page.header, p_page.header + p_page.header_len);
    r_out.insert(r_out.end(), p_page.body, p_page.body + p_page.body_len);
}

// Owns the encoder, comment and stream state that its destructor frees, so an instance is used
// where it was made and not copied. Call headers() once, then picture() for each picture in order.
struct PictureEncoder {
    th_info info;
    th_enc_ctx *encoder = nullptr;
    th_comment comment;
    ogg_stream_state stream;
    std::vector<uint8_t> planes[3];

    PictureEncoder(const TheoraClip &p_clip, int p_serial) {
        th_info_init(&info);
        info.frame_width = p_clip.width;
        info.frame_height = p_clip.height;
        info.pic_width = p_clip.width;
        info.pic_height = p_clip.height;
        info.fps_numerator = p_clip.fps;
        info.fps_denominator = 1;
        info.aspect_numerator = 1;
        info.aspect_denominator = 1;
        info.pixel_fmt = p_clip.pixel_format;
        // 63 is the top of Theora's quality scale, which keeps decoded colours close to those
        // asked for.
        info.quality = 63;
        // The low 6 bits of a granule position count the pictures since the last key frame, so
        // that distance can run from 0 to 63.
        info.keyframe_granule_shift = 6;
        encoder = th_encode_alloc(&info);
        th_comment_init(&comment);
        ogg_stream_init(&stream, p_serial);
    }
    ~PictureEncoder() {
        th_encode_free(encoder);
        th_comment_clear(&comment);
        th_info_clear(&info);
        ogg_stream_clear(&stream);
    }
    // The first header packet alone on its page, then the other two.
    void headers(std::vector<uint8_t> &r_first, std::vector<uint8_t> &r_rest) {
        ogg_packet packet;
        ogg_page page;
        bool first = true;
        // Each call hands out the next header packet and returns 0 once none is left. The packet
        // is passed to the stream before the next call, since its memory belongs to the encoder.
        while (th_encode_flushheader(encoder, &comment, &packet) > 0) {
            ogg_stream_packetin(&stream, &packet);
            if (first) {
                // Flushing forces out a page that is far from full. Without it here, the first
                // header would share its page with the next ones.
                while (ogg_stream_flush(&stream, &page) != 0) {
                    append_page(r_first, page);
                }
                first = false;
            }
        }
        while (ogg_stream_flush(&stream, &page) != 0) {
            append_page(r_rest, page);
        }
    }
    void picture(const TheoraClip &p_clip, uint8_t p_y, uint8_t p_u, uint8_t p_v, bool p_last,
                 std::vector<uint8_t> &r_out) {
        // Chroma is halved across unless 4:4:4, and halved down for 4:2:0 alone. A 32x32 clip gets
        // 16x16 chroma planes in 4:2:0, 16x32 in 4:2:2 and 32x32 in 4:4:4.
        const int chroma_w = p_clip.pixel_format == TH_PF_444 ? p_clip.width : p_clip.width / 2;
        const int chroma_h = p_clip.pixel_format == TH_PF_420 ? p_clip.height / 2 : p_clip.height;
        th_ycbcr_buffer buffer;
        const int widths[3] = {p_clip.width, chroma_w, chroma_w};
        const int heights[3] = {p_clip.height, chroma_h, chroma_h};
        const uint8_t values[3] = {p_y, p_u, p_v};
        for (int i = 0; i < 3; i++) {
            // Rows are packed without padding, so the stride below equals the width. The planes
            // are members, which lets later pictures reuse their storage.
            planes[i].assign(size_t(widths[i] * heights[i]), values[i]);
            buffer[i].width = widths[i];
            buffer[i].height = heights[i];
            buffer[i].stride = widths[i];
            buffer[i].data = planes[i].data();
        }
        th_encode_ycbcr_in(encoder, buffer);
        ogg_packet packet;
        // The flag marks the final packet as the end of the stream, so it must be set for the last
        // picture and no earlier one.
        while (th_encode_packetout(encoder, p_last ? 1 : 0, &packet) > 0) {
            ogg_stream_packetin(&stream, &packet);
        }
        ogg_page page;
        // Before the last picture, pageout holds packets back until a page is worth writing, so a
        // call may add nothing to r_out. The last call flushes what is still held.
        while ((p_last ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) != 0) {
            append_page(r_out, page);
        }
    }
};

// One whole Vorbis stream: its first header page, its other headers, and its sound pages.
inline void sound_stream(const TheoraClipSound &p_sound, int p_serial, std::vector<uint8_t> &r_first,
                         std::vector<uint8_t> &r_rest, std::vector<uint8_t> &r_data) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    vorbis_encode_init_vbr(&vi, p_sound.channels, p_sound.rate, 0.4f);
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, p_serial);
    ogg_packet header, comment, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comment, &codebooks);
    ogg_page page;
    ogg_stream_packetin(&os, &header);
    while (ogg_stream_flush(&os, &page) != 0) {
        append_page(r_first, page);
    }
    ogg_stream_packetin(&os, &comment);
    ogg_stream_packetin(&os, &codebooks);
    while (ogg_stream_flush(&os, &page) != 0) {
        append_page(r_rest, page);
    }
    // Moves every block the encoder can complete so far through analysis and rate control into
    // pages. The null packet in vorbis_analysis is right because packets come from the bitrate
    // calls instead.
    const auto drain = [&]() {
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page) != 0) {
                    append_page(r_data, page);
                }
            }
        }
    };
    // 44100 frames go in as 43 chunks of 1024 and a last one of 68.
    for (int first = 0; first < p_sound.frames; first += 1024) {
        const int count = p_sound.frames - first < 1024 ? p_sound.frames - first : 1024;
        float **buffer = vorbis_analysis_buffer(&vd, count);
        for (int c = 0; c < p_sound.channels; c++) {
            for (int i = 0; i < count; i++) {
                // A ramp from 0 to just under 0.25 that repeats every 100 frames. Counting from
                // the stream's start keeps it unbroken over chunks: frame 1024 continues at step
                // 24.
                buffer[c][i] = 0.25f * float((first + i) % 100) / 100.0f;
            }
        }
        vorbis_analysis_wrote(&vd, count);
        drain();
    }
    // Writing zero frames declares the end of input. The encoder then releases its remaining
    // blocks and marks the last packet, whose position tells a decoder the exact length.
    vorbis_analysis_wrote(&vd, 0);
    drain();
    while (ogg_stream_flush(&os, &page) != 0) {
        append_page(r_data, page);
    }
    // The block and analysis state refer to the info, so it is cleared last.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
}

} // namespace theora_clip_detail

// Every stream's first page, then the other headers, then the pictures, then each sound.
inline std::vector<uint8_t> encode_ogg_theora(const TheoraClip &p_clip) {
    using namespace theora_clip_detail;
    std::vector<uint8_t> first_pages, header_pages, data_pages;
    if (p_clip.picture_stream) {
        PictureEncoder pictures(p_clip, 100);
        pictures.headers(first_pages, header_pages);
        for (int i = 0; i < p_clip.frames; i++) {
            // Left unset here, so a custom colour function has to assign all three.
            uint8_t y, u, v;
            p_clip.colour(i, y, u, v);
            pictures.picture(p_clip, y, u, v, i == p_clip.frames - 1, data_pages);
        }
    }
    // Serials tell the streams apart and must differ within a file: 100 for the pictures, 200
    // upwards for sounds, 300 for the second picture stream.
    int serial = 200;
    for (const TheoraClipSound &sound : p_clip.sounds) {
        sound_stream(sound, serial++, first_pages, header_pages, data_pages);
    }
    if (p_clip.second_picture_stream) {
        TheoraClip black = p_clip;
        PictureEncoder other(black, 300);
        other.headers(first_pages, header_pages);
        for (int i = 0; i < p_clip.frames; i++) {
            // Luma 16 with both chroma values at 128 is black in video range.
            other.picture(black, 16, 128, 128, i == p_clip.frames - 1, data_pages);
        }
    }
    std::vector<uint8_t> out = first_pages;
    out.insert(out.end(), header_pages.begin(), header_pages.end());
    out.insert(out.end(), data_pages.begin(), data_pages.end());
    return out;
}

#endif // VEXEL_TESTS_OGG_THEORA_ENCODER_H
