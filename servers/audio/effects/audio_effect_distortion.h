#ifndef VEXEL_AUDIO_EFFECT_DISTORTION_H
#define VEXEL_AUDIO_EFFECT_DISTORTION_H

// Wave-shaping distortion in five curves. A one-pole low-pass at `keep_hf_hz` splits each channel:
// only the low band is driven through the curve, the rest is added back untouched.

#include "core/variant/type_info.h"
#include "servers/audio/audio_effect.h"

class AudioEffectDistortion;

class AudioEffectDistortionInstance : public AudioEffectInstance {
    VXCLASS(AudioEffectDistortionInstance, AudioEffectInstance);
    friend class AudioEffectDistortion;

    Ref<AudioEffectDistortion> base;
    float lp_state[2] = {0.0f, 0.0f}; // splitting low-pass memory, left then right; flushed below 2^-111

public:
    void process(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames, int p_frame_count) override;
};

class AudioEffectDistortion : public AudioEffect {
    VXCLASS(AudioEffectDistortion, AudioEffect);

public:
    enum Mode : int32_t {
        MODE_CLIP,
        MODE_ATAN,
        MODE_LOFI,
        MODE_OVERDRIVE,
        MODE_WAVESHAPE,
    };

private:
    friend class AudioEffectDistortionInstance;

    Mode mode = MODE_CLIP; // any other value applies the post-gain alone
    float pre_gain = 0.0f;      // dB, on the low band before shaping
    float post_gain = 0.0f;     // dB, after shaping
    float keep_hf_hz = 16000.0f; // corner of the splitting low-pass
    float drive = 0.0f;          // curve strength, nominally 0 to 1

protected:
    static void _bind_methods();

public:
    Ref<AudioEffectInstance> instance() override;

    void set_mode(Mode p_mode);
    Mode get_mode() const;
    void set_pre_gain(float p_pre_gain);
    float get_pre_gain() const;
    void set_keep_hf_hz(float p_keep_hf_hz);
    float get_keep_hf_hz() const;
    void set_drive(float p_drive);
    float get_drive() const;
    void set_post_gain(float p_post_gain);
    float get_post_gain() const;
};

VARIANT_ENUM_CAST(AudioEffectDistortion::Mode);

#endif // VEXEL_AUDIO_EFFECT_DISTORTION_H
