#ifndef VEXEL_TESTS_AUDIO_EFFECT_TEST_UTILS_H
#define VEXEL_TESTS_AUDIO_EFFECT_TEST_UTILS_H

// Runs effect instances over known signals outside the mix, as the server would call them: block
// after block into a destination that holds stale data before each call.

#include <cmath>
#include <vector>

#include "servers/audio/audio_effect.h"
#include "servers/audio/effects/audio_fft.h"

inline std::vector<AudioFrame> run_effect(const Ref<AudioEffectInstance> &p_instance,
                                          const std::vector<AudioFrame> &p_input, int p_block = 1024) {
    std::vector<AudioFrame> output(p_input.size(), AudioFrame(12345.0f, -12345.0f));
    for (size_t done = 0; done < p_input.size(); done += (size_t)p_block) {
        const int n = (int)std::min((size_t)p_block, p_input.size() - done);
        p_instance->process(p_input.data() + done, output.data() + done, n);
    }
    return output;
}

inline std::vector<AudioFrame> impulse_frames(int p_count, AudioFrame p_first = AudioFrame(1.0f, 1.0f)) {
    std::vector<AudioFrame> frames(p_count);
    frames[0] = p_first;
    return frames;
}

// p_count frames of a sine of p_hz at 44100 Hz, amplitude p_amplitude on the left and
// p_right_scale times that on the right.
inline std::vector<AudioFrame> sine_frames(int p_count, double p_hz, float p_amplitude = 1.0f,
                                           float p_right_scale = 1.0f) {
    std::vector<AudioFrame> frames(p_count);
    for (int i = 0; i < p_count; i++) {
        const float s = p_amplitude * (float)sin(2.0 * M_PI * p_hz * i / 44100.0);
        frames[i] = AudioFrame(s, s * p_right_scale);
    }
    return frames;
}

// The bin (1 .. n/2 - 1) with the most energy in a Hann-windowed transform of p_count left samples
// from p_from.
inline int peak_bin(const std::vector<AudioFrame> &p_frames, int p_from, int p_count) {
    std::vector<float> data(2 * (size_t)p_count);
    for (int i = 0; i < p_count; i++) {
        const double window = 0.5 - 0.5 * cos(2.0 * M_PI * i / p_count);
        data[2 * i] = (float)(p_frames[p_from + i].l * window);
        data[2 * i + 1] = 0.0f;
    }
    fft_in_place(data.data(), p_count, -1);
    int best = 1;
    float best_energy = -1.0f;
    for (int k = 1; k < p_count / 2; k++) {
        const float energy = data[2 * k] * data[2 * k] + data[2 * k + 1] * data[2 * k + 1];
        if (energy > best_energy) {
            best_energy = energy;
            best = k;
        }
    }
    return best;
}

// One block through the instance, as one mix step runs it.
inline std::vector<AudioFrame> run_block(const Ref<AudioEffectInstance> &p_instance,
                                         const std::vector<AudioFrame> &p_src) {
    std::vector<AudioFrame> dst(p_src.size(), AudioFrame(99.0f, 99.0f));
    p_instance->process(p_src.data(), dst.data(), (int)p_src.size());
    return dst;
}

inline std::vector<AudioFrame> constant_frames(int p_count, float p_l, float p_r) {
    return std::vector<AudioFrame>((size_t)p_count, AudioFrame(p_l, p_r));
}

// p_count frames of a sine of p_hz at 44100 Hz on both channels, from frame p_start of the wave on,
// so that consecutive blocks join up.
inline std::vector<AudioFrame> sine_block(double p_hz, int p_count, int p_start = 0) {
    std::vector<AudioFrame> frames((size_t)p_count);
    for (int i = 0; i < p_count; i++) {
        const float s = (float)sin(2.0 * M_PI * p_hz * (double)(p_start + i) / 44100.0);
        frames[(size_t)i] = AudioFrame(s, s);
    }
    return frames;
}

// The largest magnitude of the left channel from frame p_from on.
inline float peak_left(const std::vector<AudioFrame> &p_frames, int p_from) {
    float peak = 0.0f;
    for (size_t i = (size_t)p_from; i < p_frames.size(); i++) {
        peak = fmaxf(peak, fabsf(p_frames[i].l));
    }
    return peak;
}

// The gain of an effect for a steady unit sine of p_hz: the peak of the eighth block, once
// filters have settled.
inline float sine_gain(const Ref<AudioEffectInstance> &p_instance, double p_hz) {
    std::vector<AudioFrame> out;
    for (int block = 0; block < 8; block++) {
        out = run_block(p_instance, sine_block(p_hz, 1024, block * 1024));
    }
    return peak_left(out, 0);
}

#endif // VEXEL_TESTS_AUDIO_EFFECT_TEST_UTILS_H
