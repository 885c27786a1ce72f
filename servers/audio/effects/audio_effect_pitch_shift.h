#ifndef VEXEL_AUDIO_EFFECT_PITCH_SHIFT_H
#define VEXEL_AUDIO_EFFECT_PITCH_SHIFT_H

// Raises or lowers the pitch of a bus channel without changing its length, by a short-time
// Fourier transform per side: each analysis frame's bins are moved to k * pitch_scale with their
// true frequencies scaled, resynthesised with accumulated phases and overlap-added. The output lags
// the input by frame length - hop (1536 samples with the defaults).

#include <cstdint>

#include "servers/audio/audio_effect.h"

// One channel's phase-vocoder state, sized for frame lengths up to MAX_FRAME_LENGTH so that
// processing never allocates. A zeroed state is a fresh shifter (fifo_pos 0: not started).
struct SpectralPitchShifter {
    enum {
        MAX_FRAME_LENGTH = 8192,
    };

    float input_fifo[MAX_FRAME_LENGTH];
    float output_fifo[MAX_FRAME_LENGTH];
    float spectrum[2 * MAX_FRAME_LENGTH]; // interleaved complex bins of one frame
    float prev_phase[MAX_FRAME_LENGTH / 2 + 1];
    float phase_accum[MAX_FRAME_LENGTH / 2 + 1];
    float overlap_accum[2 * MAX_FRAME_LENGTH];
    float bin_freq[MAX_FRAME_LENGTH];
    float bin_magnitude[MAX_FRAME_LENGTH];
    float shifted_freq[MAX_FRAME_LENGTH];
    float shifted_magnitude[MAX_FRAME_LENGTH];
    int64_t fifo_pos = 0; // next queue slot; at least the latency once started

    // Processes p_sample_count samples read from p_input and written to p_output, p_stride floats
    // apart. p_frame_size is a power of two up to MAX_FRAME_LENGTH; the hop is p_frame_size /
    // p_oversampling (at least 1). Any p_pitch_scale above 0 is safe: bins moved past half the
    // frame are dropped.
    void pitch_shift(float p_pitch_scale, int64_t p_sample_count, int64_t p_frame_size, int64_t p_oversampling,
                     float p_sample_rate, const float *p_input, float *p_output, int p_stride);

    SpectralPitchShifter();
};

class AudioEffectPitchShift;

class AudioEffectPitchShiftInstance : public AudioEffectInstance {
    VXCLASS(AudioEffectPitchShiftInstance, AudioEffectInstance);
    friend class AudioEffectPitchShift;

    Ref<AudioEffectPitchShift> base;
    int fft_frame_size = 2048; // fixed when the instance is made
    SpectralPitchShifter shifter_l;
    SpectralPitchShifter shifter_r;

public:
    void process(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames, int p_frame_count) override;
};

class AudioEffectPitchShift : public AudioEffect {
    VXCLASS(AudioEffectPitchShift, AudioEffect);

public:
    enum FFT_Size : int {
        FFT_SIZE_256,
        FFT_SIZE_512,
        FFT_SIZE_1024,
        FFT_SIZE_2048,
        FFT_SIZE_4096,
        FFT_SIZE_MAX,
    };

private:
    float pitch_scale = 1.0f;
    int oversampling = 4;
    FFT_Size fft_size = FFT_SIZE_2048;

protected:
    static void _bind_methods();

public:
    Ref<AudioEffectInstance> instance() override;

    void set_pitch_scale(float p_pitch_scale); // refused unless above 0
    float get_pitch_scale() const { return pitch_scale; }
    void set_oversampling(int p_oversampling); // refused below 4
    int get_oversampling() const { return oversampling; }
    void set_fft_size(FFT_Size p_fft_size); // refused outside FFT_SIZE_256..FFT_SIZE_4096
    FFT_Size get_fft_size() const { return fft_size; }
};

VARIANT_ENUM_CAST(AudioEffectPitchShift::FFT_Size)

#endif // VEXEL_AUDIO_EFFECT_PITCH_SHIFT_H
