/*
 * Computes the transform in two passes over the same array: values are first swapped into
 * bit-reversed order, then combined by butterflies whose span doubles at each stage, so no second
 * buffer is needed.
 */
#include "servers/audio/effects/audio_fft.h"

#include <cmath>

void fft_in_place(float *p_buffer, int64_t p_frame_size, int64_t p_sign) {
    const int64_t float_count = 2 * p_frame_size;

    // Bit-reversed reordering, worked on float indices (2 * complex index).
    for (int64_t i = 2; i < float_count - 2; i += 2) {
        // j collects the bits of i in reverse. For 8 values, complex index 1 (i = 2) gives j = 8,
        // which is complex index 4.
        int64_t j = 0;
        for (int64_t bit = 2; bit < float_count; bit <<= 1) {
            if (i & bit) {
                j++;
            }
            j <<= 1;
        }
        // The test lets a pair be swapped once; a second swap would undo the first.
        if (i < j) {
            float t = p_buffer[i];
            p_buffer[i] = p_buffer[j];
            p_buffer[j] = t;
            t = p_buffer[i + 1];
            p_buffer[i + 1] = p_buffer[j + 1];
            p_buffer[j + 1] = t;
        }
    }

    // Adding 0.5 before truncation absorbs a logarithm that lands just below the whole number:
    // 1024 gives 10 stages.
    const int64_t stages = (int64_t)(std::log((double)p_frame_size) / 0.6931471805599453 + 0.5);
    const float sign = (float)p_sign;
    int64_t span = 2; // butterfly span in floats, doubled at the start of each stage
    for (int64_t stage = 0; stage < stages; stage++) {
        span <<= 1;
        const int64_t half = span >> 1; // floats between the two values of a butterfly
        const float angle = (float)(M_PI / (double)(half >> 1));
        const float wr = cosf(angle);
        const float wi = sign * sinf(angle);
        float ur = 1.0f;
        float ui = 0.0f;
        for (int64_t j = 0; j < half; j += 2) {
            for (int64_t i = j; i < float_count; i += span) {
                float *p1 = p_buffer + i;
                float *p2 = p1 + half;
                const float tr = p2[0] * ur - p2[1] * ui;
                const float ti = p2[0] * ui + p2[1] * ur;
                p2[0] = p1[0] - tr;
                p2[1] = p1[1] - ti;
                p1[0] += tr;
                p1[1] += ti;
            }
            // ui still needs the old ur, so the new value waits in a temporary.
            const float next_ur = ur * wr - ui * wi;
            ui = ur * wi + ui * wr;
            ur = next_ur;
        }
    }
}
