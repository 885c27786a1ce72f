/*
 * Turns planar luma and chroma into RGBA bytes with table lookups, additions and a clamp for each
 * pixel. The three public functions differ only in the shifts they give convert, which picks the
 * chroma sample a pixel shares and lets write_pixel sum that pixel's contributions. The tables are
 * built on the first conversion and only read afterwards.
 */
#include "scene/resources/yuv2rgb.h"

#include <cmath>

namespace {

// Contributions in 16.16 fixed point: luma scaled from 16..235 to 0..255, chroma from 16..240
// around 128 by the BT.601 weights (Kr 0.299, Kb 0.114).
struct Tables {
    int32_t luma[256];
    int32_t cr_red[256];
    int32_t cb_green[256];
    int32_t cr_green[256];
    int32_t cb_blue[256];

    Tables() {
        const double luma_scale = 255.0 / 219.0;
        const double chroma_scale = 255.0 / 224.0;
        for (int i = 0; i < 256; i++) {
            const double c = (i - 128) * chroma_scale;
            // The bias is half of 65536, so the shift in saturate rounds to nearest instead of
            // down; it belongs in luma alone because each channel adds luma exactly once.
            luma[i] = int32_t(std::lround((i - 16) * luma_scale * 65536.0)) + 32768; // rounding bias
            cr_red[i] = int32_t(std::lround(1.402 * c * 65536.0));
            cb_green[i] = int32_t(std::lround(-0.344136 * c * 65536.0));
            cr_green[i] = int32_t(std::lround(-0.714136 * c * 65536.0));
            cb_blue[i] = int32_t(std::lround(1.772 * c * 65536.0));
        }
    }
};

const Tables &tables() {
    static const Tables instance;
    return instance;
}

inline uint8_t saturate(int32_t p_fixed) {
    // Out-of-range sums are normal: luma 255 with neutral chroma gives 278 and becomes 255, luma 0
    // gives -19 and becomes 0. The shift has to keep the sign for the lower clamp to work.
    const int32_t value = p_fixed >> 16;
    return uint8_t(value < 0 ? 0 : (value > 255 ? 255 : value));
}

inline void write_pixel(const Tables &p_t, uint8_t *p_out, uint8_t p_y, uint8_t p_u, uint8_t p_v) {
    const int32_t y = p_t.luma[p_y];
    p_out[0] = saturate(y + p_t.cr_red[p_v]);
    p_out[1] = saturate(y + p_t.cb_green[p_u] + p_t.cr_green[p_v]);
    p_out[2] = saturate(y + p_t.cb_blue[p_u]);
    p_out[3] = 255;
}

// p_x_shift and p_y_shift: how many pixels share a chroma sample across (1 << shift).
void convert(uint8_t *p_dst, const uint8_t *p_y, const uint8_t *p_u, const uint8_t *p_v, int p_width, int p_height,
             int p_y_span, int p_uv_span, int p_dst_span, int p_x_shift, int p_y_shift) {
    const Tables &t = tables();
    for (int row = 0; row < p_height; row++) {
        const uint8_t *y_row = p_y + row * p_y_span;
        // With a shift of 1, rows 0 and 1 read chroma row 0 and rows 2 and 3 read row 1; a picture
        // 5 rows high needs 3 chroma rows, so odd sizes round up.
        const uint8_t *u_row = p_u + (row >> p_y_shift) * p_uv_span;
        const uint8_t *v_row = p_v + (row >> p_y_shift) * p_uv_span;
        uint8_t *out = p_dst + row * p_dst_span;
        for (int col = 0; col < p_width; col++) {
            write_pixel(t, out + col * 4, y_row[col], u_row[col >> p_x_shift], v_row[col >> p_x_shift]);
        }
    }
}

} // namespace

void yuv444_2_rgb8888(uint8_t *p_dst, const uint8_t *p_y, const uint8_t *p_u, const uint8_t *p_v, int p_width,
                      int p_height, int p_y_span, int p_uv_span, int p_dst_span) {
    convert(p_dst, p_y, p_u, p_v, p_width, p_height, p_y_span, p_uv_span, p_dst_span, 0, 0);
}

void yuv422_2_rgb8888(uint8_t *p_dst, const uint8_t *p_y, const uint8_t *p_u, const uint8_t *p_v, int p_width,
                      int p_height, int p_y_span, int p_uv_span, int p_dst_span) {
    convert(p_dst, p_y, p_u, p_v, p_width, p_height, p_y_span, p_uv_span, p_dst_span, 1, 0);
}

void yuv420_2_rgb8888(uint8_t *p_dst, const uint8_t *p_y, const uint8_t *p_u, const uint8_t *p_v, int p_width,
                      int p_height, int p_y_span, int p_uv_span, int p_dst_span) {
    convert(p_dst, p_y, p_u, p_v, p_width, p_height, p_y_span, p_uv_span, p_dst_span, 1, 1);
}
