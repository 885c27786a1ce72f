#ifndef VEXEL_AUDIO_FFT_H
#define VEXEL_AUDIO_FFT_H

// The radix-2 complex transform of the frequency-domain effects (pitch shift, spectrum analyzer).

#include <cstdint>

// Transforms p_frame_size complex values in place, held as interleaved real and imaginary floats
// (2 * p_frame_size floats). p_sign -1 is the forward transform, +1 the inverse; neither scales,
// so forward then inverse gives p_frame_size times the input. p_frame_size must be a power of two;
// it is not checked. Single precision throughout, twiddles advanced by rotation per stage.
void fft_in_place(float *p_buffer, int64_t p_frame_size, int64_t p_sign);

#endif // VEXEL_AUDIO_FFT_H
