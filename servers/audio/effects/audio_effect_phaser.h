#ifndef VEXEL_AUDIO_EFFECT_PHASER_H
#define VEXEL_AUDIO_EFFECT_PHASER_H

// Runs each side of a bus channel through six first-order all-pass stages whose common corner a
// sine oscillator sweeps between range_min_hz and range_max_hz, feeds the chain's output back into
// its input and adds it, scaled by depth, to the dry input. Keeps no buffers.

#include "servers/audio/audio_effect.h"

class AudioEffectPhaser;

class AudioEffectPhaserInstance : public AudioEffectInstance {
    VXCLASS(AudioEffectPhaserInstance, AudioEffectInstance);
    friend class AudioEffectPhaser;

    struct AllPassStage {
        float coefficient = 0.0f;
        float state = 0.0f; // one-sample memory
    };

    Ref<AudioEffectPhaser> base;
    float lfo_phase = 0.0f; // radians, in [0, 2 pi); shared by both sides
    AudioFrame feedback_frame; // the chain's output of the previous frame, per side
    AllPassStage stages[2][6]; // left chain, then right

public:
    void process(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames, int p_frame_count) override;
};

class AudioEffectPhaser : public AudioEffect {
    VXCLASS(AudioEffectPhaser, AudioEffect);

    float range_min = 440.0f;  // Hz
    float range_max = 1600.0f; // Hz; below range_min the sweep runs the other way
    float rate = 0.5f;         // Hz
    float feedback = 0.7f;     // linear
    float depth = 1.0f;        // linear

protected:
    static void _bind_methods();

public:
    Ref<AudioEffectInstance> instance() override;

    // Plain fields: no setter checks or clamps its value.
    void set_range_min_hz(float p_hz);
    float get_range_min_hz() const { return range_min; }
    void set_range_max_hz(float p_hz);
    float get_range_max_hz() const { return range_max; }
    void set_rate_hz(float p_hz);
    float get_rate_hz() const { return rate; }
    void set_feedback(float p_feedback);
    float get_feedback() const { return feedback; }
    void set_depth(float p_depth);
    float get_depth() const { return depth; }
};

#endif // VEXEL_AUDIO_EFFECT_PHASER_H
