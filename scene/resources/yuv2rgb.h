#ifndef VEXEL_YUV2RGB_H
#define VEXEL_YUV2RGB_H

// 8-bit planar Y'CbCr pictures to RGBA8 (alpha 255) by the ITU-R BT.601 studio-range conversion
// (luma 16..235, chroma centred on 128), saturated to 0..255. Table driven: each of Y', Cb and Cr
// looks up one word holding its contribution to the three channels, and the three words are added.
// The chroma planes hold one sample per pixel (4:4:4), per horizontal pair (4:2:2) or per 2 × 2
// block (4:2:0). Spans are in bytes; the destination rows are p_dst_span bytes apart.

#include <cstdint>

void yuv444_2_rgb8888(uint8_t *p_dst, const uint8_t *p_y, const uint8_t *p_u, const uint8_t *p_v, int p_width,
                      int p_height, int p_y_span, int p_uv_span, int p_dst_span);
void yuv422_2_rgb8888(uint8_t *p_dst, const uint8_t *p_y, const uint8_t *p_u, const uint8_t *p_v, int p_width,
                      int p_height, int p_y_span, int p_uv_span, int p_dst_span);
void yuv420_2_rgb8888(uint8_t *p_dst, const uint8_t *p_y, const uint8_t *p_u, const uint8_t *p_v, int p_width,
                      int p_height, int p_y_span, int p_uv_span, int p_dst_span);

#endif // VEXEL_YUV2RGB_H
