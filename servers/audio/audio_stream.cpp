#include "servers/audio/audio_stream.h"

#include <cmath>

#include "core/object/class_db.h"
#include "servers/audio_server.h"

AudioStreamPlaybackResampled::AudioStreamPlaybackResampled() {}

void AudioStreamPlaybackResampled::_prime_resampler() {
    for (int i = 0; i < CUBIC_INTERP_HISTORY; i++) {
        internal_buffer[i] = AudioFrame();
    }
    _mix_internal(internal_buffer + CUBIC_INTERP_HISTORY, INTERNAL_BUFFER_LEN);
    mix_offset = 0;
}

uint64_t AudioStreamPlaybackResampled::resample_step(float p_source_rate, float p_rate_scale, float p_mix_rate,
                                                     float p_global_scale) {
    const double numerator = double(p_source_rate * p_rate_scale);
    const double denominator = double(p_mix_rate * p_global_scale);
    if (!(denominator > 0.0) || !std::isfinite(denominator)) {
        return 0;
    }
    const double step = numerator / denominator * double(FP_LEN);
    if (!(step >= 0.0) || !std::isfinite(step)) {
        return 0; // a negative or undefined pitch holds the position instead of wrapping it
    }
    // A source 256 times faster than the output already pulls one block per output frame; far
    // beyond that the step would only spin through blocks.
    constexpr double max_step = double(uint64_t(INTERNAL_BUFFER_LEN) * FP_LEN * 256);
    return step > max_step ? uint64_t(max_step) : uint64_t(step);
}

void AudioStreamPlaybackResampled::mix(AudioFrame *p_buffer, float p_rate_scale, int p_frames) {
    if (p_frames <= 0) {
        return;
    }
    const AudioServer *server = AudioServer::get_singleton();
    const float mix_rate = server ? server->get_mix_rate() : 0.0f;
    const float global_scale = server ? server->get_global_rate_scale() : 1.0f;
    if (!(mix_rate * global_scale > 0.0f)) {
        // No output rate to convert to: silence, not an undefined step.
        for (int i = 0; i < p_frames; i++) {
            p_buffer[i] = AudioFrame();
        }
        return;
    }
    const uint64_t step = resample_step(get_stream_sampling_rate(), p_rate_scale, mix_rate, global_scale);

    for (int i = 0; i < p_frames; i++) {
        const uint32_t idx = CUBIC_INTERP_HISTORY + uint32_t(mix_offset >> FP_BITS);
        const float mu = (mix_offset & (FP_LEN - 1)) / float(FP_LEN);
        const AudioFrame y0 = internal_buffer[idx - 3];
        const AudioFrame y1 = internal_buffer[idx - 2];
        const AudioFrame y2 = internal_buffer[idx - 1];
        const AudioFrame y3 = internal_buffer[idx];

        const float mu2 = mu * mu;
        const auto cubic = [mu, mu2](float p_y0, float p_y1, float p_y2, float p_y3) {
            const float a0 = 3 * p_y1 - 3 * p_y2 + p_y3 - p_y0;
            const float a1 = 2 * p_y0 - 5 * p_y1 + 4 * p_y2 - p_y3;
            const float a2 = p_y2 - p_y0;
            const float a3 = 2 * p_y1;
            return (a0 * mu * mu2 + a1 * mu2 + a2 * mu + a3) * 0.5f;
        };
        p_buffer[i] = AudioFrame(cubic(y0.l, y1.l, y2.l, y3.l), cubic(y0.r, y1.r, y2.r, y3.r));

        mix_offset += step;
        while ((mix_offset >> FP_BITS) >= INTERNAL_BUFFER_LEN) {
            for (int j = 0; j < CUBIC_INTERP_HISTORY; j++) {
                internal_buffer[j] = internal_buffer[INTERNAL_BUFFER_LEN + j];
            }
            if (is_playing()) {
                _mix_internal(internal_buffer + CUBIC_INTERP_HISTORY, INTERNAL_BUFFER_LEN);
            } else {
                for (int j = 0; j < INTERNAL_BUFFER_LEN; j++) {
                    internal_buffer[CUBIC_INTERP_HISTORY + j] = AudioFrame();
                }
            }
            mix_offset -= uint64_t(INTERNAL_BUFFER_LEN) << FP_BITS;
        }
    }
}

void AudioStream::_bind_methods() {
    ClassDB::bind_method("get_length", &AudioStream::get_length);
}
