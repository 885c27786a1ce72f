#ifndef VEXEL_AUDIO_EFFECT_PANNER_H
#define VEXEL_AUDIO_EFFECT_PANNER_H

// Moves the stereo image between left (-1) and right (+1): the side turned down is folded into
// the other one, so at +1 the right channel carries l + r and the left is silent.

#include "servers/audio/audio_effect.h"

class AudioEffectPanner;

class AudioEffectPannerInstance : public AudioEffectInstance {
    VXCLASS(AudioEffectPannerInstance, AudioEffectInstance);
    friend class AudioEffectPanner;

    Ref<AudioEffectPanner> base;

public:
    void process(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames, int p_frame_count) override;
};

class AudioEffectPanner : public AudioEffect {
    VXCLASS(AudioEffectPanner, AudioEffect);

    float pan = 0.0f; // -1 full left, 0 centre, +1 full right; stored unclamped

protected:
    static void _bind_methods();

public:
    Ref<AudioEffectInstance> instance() override;
    void set_pan(float p_pan);
    float get_pan() const;
};

#endif // VEXEL_AUDIO_EFFECT_PANNER_H
