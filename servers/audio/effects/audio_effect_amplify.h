#ifndef VEXEL_AUDIO_EFFECT_AMPLIFY_H
#define VEXEL_AUDIO_EFFECT_AMPLIFY_H

// Changes a bus channel's level by `volume_db`. A change ramps linearly in gain across one block,
// so moving the level does not click.

#include "servers/audio/audio_effect.h"

class AudioEffectAmplify;

class AudioEffectAmplifyInstance : public AudioEffectInstance {
    VXCLASS(AudioEffectAmplifyInstance, AudioEffectInstance);
    friend class AudioEffectAmplify;

    Ref<AudioEffectAmplify> base;
    float last_volume_db = 0.0f; // the level the previous block ramped to

public:
    void process(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames, int p_frame_count) override;
};

class AudioEffectAmplify : public AudioEffect {
    VXCLASS(AudioEffectAmplify, AudioEffect);

    float volume_db = 0.0f;

protected:
    static void _bind_methods();

public:
    Ref<AudioEffectInstance> instance() override;
    void set_volume_db(float p_volume);
    float get_volume_db() const;
};

#endif // VEXEL_AUDIO_EFFECT_AMPLIFY_H
