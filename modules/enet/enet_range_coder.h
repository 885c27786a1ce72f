#ifndef VEXEL_ENET_RANGE_CODER_H
#define VEXEL_ENET_RANGE_CODER_H

// ENet's own datagram compressor (the range coder both ends of a connection must run). Its
// context is a 65536-byte table reused by every call; calls on one coder must not overlap.

#include "modules/enet/enet.h"

struct ENetRangeCoder;

ENetRangeCoder *enet_range_coder_create();
void enet_range_coder_destroy(void *p_context);
// Bytes written, or 0 when nothing was given or the output would pass p_out_limit.
size_t enet_range_coder_compress(void *p_context, const ENetBuffer *p_buffers, size_t p_buffer_count, size_t p_in_limit,
                                 uint8_t *p_out, size_t p_out_limit);
// Bytes written, or 0 for malformed input or an output that would pass p_out_limit.
size_t enet_range_coder_decompress(void *p_context, const uint8_t *p_in, size_t p_in_limit, uint8_t *p_out,
                                   size_t p_out_limit);

#endif // VEXEL_ENET_RANGE_CODER_H
