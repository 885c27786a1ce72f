#ifndef VEXEL_AUDIO_EFFECT_STEREO_ENHANCE_H
#define VEXEL_AUDIO_EFFECT_STEREO_ENHANCE_H

// Widens or narrows the stereo image around its centre (`pan_pullout`), and either delays the
// right channel or, with `surround` above 0, pushes a delayed mid signal into the left and pulls
// it out of the right.

#include "core/templates/local_vector.h"
#include "servers/audio/audio_effect.h"

class AudioEffectStereoEnhance;

class AudioEffectStereoEnhanceInstance : public AudioEffectInstance {
    VXCLASS(AudioEffectStereoEnhanceInstance, AudioEffectInstance);
    friend class AudioEffectStereoEnhance;

    Ref<AudioEffectStereoEnhance> base;
    LocalVector<float> delay_ring; // ring_mask + 1 samples, silent when made; sized once in instance()
    int ring_mask = 0;
    uint32_t ring_pos = 0; // frames written since creation; wraps, and only its low bits are used

public:
    void process(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames, int p_frame_count) override;
};

class AudioEffectStereoEnhance : public AudioEffect {
    VXCLASS(AudioEffectStereoEnhance, AudioEffect);

    float pan_pullout = 1.0f;  // width factor: 1 unchanged, 0 mono, above 1 wider
    float time_pullout = 0.0f; // delay of the delayed path, milliseconds
    float surround = 0.0f;     // level of the delayed mid signal; 0 or below delays the right channel

protected:
    static void _bind_methods();

public:
    Ref<AudioEffectInstance> instance() override;
    void set_pan_pullout(float p_amount);
    float get_pan_pullout() const;
    void set_time_pullout(float p_amount);
    float get_time_pullout() const;
    void set_surround(float p_amount);
    float get_surround() const;
};

#endif // VEXEL_AUDIO_EFFECT_STEREO_ENHANCE_H
