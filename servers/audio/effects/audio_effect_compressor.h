#ifndef VEXEL_AUDIO_EFFECT_COMPRESSOR_H
#define VEXEL_AUDIO_EFFECT_COMPRESSOR_H

// Reduces a channel's level while its peaks are above `threshold`, with attack and release,
// ratio, make-up gain and a dry/wet mix. The detector reads the channel itself or, with
// `sidechain` naming a bus, the same channel of that bus (the master when no bus has the name).

#include "servers/audio/audio_effect.h"

class AudioEffectCompressor;

class AudioEffectCompressorInstance : public AudioEffectInstance {
    VXCLASS(AudioEffectCompressorInstance, AudioEffectInstance);
    friend class AudioEffectCompressor;

    Ref<AudioEffectCompressor> base;
    float rundb = 0.0f;       // smoothed excess over the threshold (scaled dB); carried between blocks
    int current_channel = -1; // the bus channel served; -1 until the server sets it

public:
    void process(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames, int p_frame_count) override;
    // Set by the server right after it makes the instance, to pick the sidechain's channel.
    void set_current_channel(int p_channel) { current_channel = p_channel; }
    int get_current_channel() const { return current_channel; }
};

class AudioEffectCompressor : public AudioEffect {
    VXCLASS(AudioEffectCompressor, AudioEffect);
    friend class AudioEffectCompressorInstance;

    float threshold = 0.0f;   // dB
    float ratio = 4.0f;       // stored as given; processed as at least 1
    float gain = 0.0f;        // make-up, dB
    float attack_us = 20.0f;  // microseconds
    float release_ms = 250.0f; // milliseconds
    float mix = 1.0f;         // share of the compressed signal
    StringName sidechain;     // empty: the compressor's own input; replaced under the server lock

protected:
    static void _bind_methods();
    void _validate_property(PropertyInfo &r_property) const override;

public:
    Ref<AudioEffectInstance> instance() override;

    void set_threshold(float p_threshold);
    float get_threshold() const;
    void set_ratio(float p_ratio);
    float get_ratio() const;
    void set_gain(float p_gain);
    float get_gain() const;
    void set_attack_us(float p_attack_us);
    float get_attack_us() const;
    void set_release_ms(float p_release_ms);
    float get_release_ms() const;
    void set_mix(float p_mix);
    float get_mix() const;
    void set_sidechain(const StringName &p_sidechain);
    StringName get_sidechain() const;
};

#endif // VEXEL_AUDIO_EFFECT_COMPRESSOR_H
