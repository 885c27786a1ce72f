#ifndef VEXEL_AUDIO_EFFECT_DELAY_H
#define VEXEL_AUDIO_EFFECT_DELAY_H

// A stereo echo: two taps read the plain input back from a ring of past input frames, each with its
// own delay, level and pan, and a feedback line recirculates the whole output through a one-pole
// low-pass. Parameters are read afresh every chunk of at most 256 frames.

#include <cstdint>

#include "servers/audio/audio_effect.h"

class AudioEffectDelay;

class AudioEffectDelayInstance : public AudioEffectInstance {
    VXCLASS(AudioEffectDelayInstance, AudioEffectInstance);
    friend class AudioEffectDelay;

    Ref<AudioEffectDelay> base;
    Vector<AudioFrame> input_ring; // past input; length a power of two holding 3.1 s
    uint32_t input_ring_pos = 0;   // slot of the next chunk's first frame; wraps freely, masked on use
    uint32_t input_ring_mask = 0;  // ring length - 1
    Vector<AudioFrame> echo_ring;  // the feedback line, as long as input_ring
    uint32_t echo_ring_pos = 0;    // below the feedback length (or 0), and always inside echo_ring
    AudioFrame echo_state;         // feedback low-pass memory: the last frame put on the line

    void _process_chunk(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames, int p_frame_count);

public:
    void process(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames, int p_frame_count) override;
};

class AudioEffectDelay : public AudioEffect {
    VXCLASS(AudioEffectDelay, AudioEffect);

    float dry = 1.0f; // linear

    bool tap_1_active = true;
    float tap_1_delay_ms = 250.0f;
    float tap_1_level = -6.0f; // dB
    float tap_1_pan = 0.2f;    // -1 left .. 1 right

    bool tap_2_active = true;
    float tap_2_delay_ms = 500.0f;
    float tap_2_level = -12.0f;
    float tap_2_pan = -0.4f;

    bool feedback_active = false;
    float feedback_delay_ms = 340.0f;
    float feedback_level = -6.0f;
    float feedback_lowpass = 16000.0f; // Hz

protected:
    static void _bind_methods();

public:
    Ref<AudioEffectInstance> instance() override;

    // Plain fields: no setter checks or clamps its value.
    void set_dry(float p_dry);
    float get_dry() const;
    void set_tap1_active(bool p_active);
    bool is_tap1_active() const;
    void set_tap1_delay_ms(float p_delay_ms);
    float get_tap1_delay_ms() const;
    void set_tap1_level_db(float p_level_db);
    float get_tap1_level_db() const;
    void set_tap1_pan(float p_pan);
    float get_tap1_pan() const;
    void set_tap2_active(bool p_active);
    bool is_tap2_active() const;
    void set_tap2_delay_ms(float p_delay_ms);
    float get_tap2_delay_ms() const;
    void set_tap2_level_db(float p_level_db);
    float get_tap2_level_db() const;
    void set_tap2_pan(float p_pan);
    float get_tap2_pan() const;
    void set_feedback_active(bool p_active);
    bool is_feedback_active() const;
    void set_feedback_delay_ms(float p_delay_ms);
    float get_feedback_delay_ms() const;
    void set_feedback_level_db(float p_level_db);
    float get_feedback_level_db() const;
    void set_feedback_lowpass(float p_lowpass);
    float get_feedback_lowpass() const;
};

#endif // VEXEL_AUDIO_EFFECT_DELAY_H
