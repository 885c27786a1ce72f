#ifndef VEXEL_AUDIO_EFFECT_LIMITER_H
#define VEXEL_AUDIO_EFFECT_LIMITER_H

// Keeps a channel below `ceiling_db`: lifts it by the distance from `threshold_db` to the ceiling,
// reshapes samples above the soft-clip level and clips every sample to the ceiling. No memory.

#include "servers/audio/audio_effect.h"

class AudioEffectLimiter;

class AudioEffectLimiterInstance : public AudioEffectInstance {
    VXCLASS(AudioEffectLimiterInstance, AudioEffectInstance);
    friend class AudioEffectLimiter;

    Ref<AudioEffectLimiter> base;

public:
    void process(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames, int p_frame_count) override;
};

class AudioEffectLimiter : public AudioEffect {
    VXCLASS(AudioEffectLimiter, AudioEffect);
    friend class AudioEffectLimiterInstance;

    float threshold_db = 0.0f;     // level the make-up gain lifts to the ceiling
    float ceiling_db = -0.1f;      // largest output level
    float soft_clip_db = 2.0f;     // distance below full scale where soft clipping starts
    float soft_clip_ratio = 10.0f; // kept, bound and saved; the processing does not use it

protected:
    static void _bind_methods();

public:
    Ref<AudioEffectInstance> instance() override;

    void set_threshold_db(float p_threshold);
    float get_threshold_db() const;
    void set_ceiling_db(float p_ceiling);
    float get_ceiling_db() const;
    void set_soft_clip_db(float p_soft_clip);
    float get_soft_clip_db() const;
    void set_soft_clip_ratio(float p_soft_clip);
    float get_soft_clip_ratio() const;
};

#endif // VEXEL_AUDIO_EFFECT_LIMITER_H
