#ifndef VEXEL_AUDIO_EFFECT_EQ_H
#define VEXEL_AUDIO_EFFECT_EQ_H

// Graphic equalizers: a fixed set of bands (6, 10 or 21), one gain in dB each, offered as the
// properties "band_db/<centre Hz>_hz". The output is the gain-weighted sum of the band filters
// alone (the dry input is not added), so even at 0 dB it is not the input.

#include "core/templates/map.h"
#include "servers/audio/audio_effect.h"
#include "servers/audio/effects/eq_filter.h"

class AudioEffectEQ;

class AudioEffectEQInstance : public AudioEffectInstance {
    VXCLASS(AudioEffectEQInstance, AudioEffectInstance);
    friend class AudioEffectEQ;

    Ref<AudioEffectEQ> base;
    Vector<EQFilter::BandProcessor> bands[2]; // per channel, one per band
    Vector<float> gains;                      // linear, refreshed every block

public:
    void process(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames, int p_frame_count) override;
};

class AudioEffectEQ : public AudioEffect {
    VXCLASS(AudioEffectEQ, AudioEffect);
    friend class AudioEffectEQInstance;

    // Bands, frequencies and coefficients are fixed at construction, at the mix rate of that moment.
    EQFilter eq;
    Vector<float> gain; // dB per band, stored unclamped
    Map<StringName, int> band_property_index;
    Vector<String> band_property_names;

protected:
    static void _bind_methods();
    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;

public:
    Ref<AudioEffectInstance> instance() override;
    void set_band_gain_db(int p_band, float p_volume);
    float get_band_gain_db(int p_band) const;
    int get_band_count() const;

    explicit AudioEffectEQ(EQFilter::Preset p_preset = EQFilter::BANDS_6);
};

class AudioEffectEQ6 : public AudioEffectEQ {
    VXCLASS(AudioEffectEQ6, AudioEffectEQ);

public:
    AudioEffectEQ6() : AudioEffectEQ(EQFilter::BANDS_6) {}
};

class AudioEffectEQ10 : public AudioEffectEQ {
    VXCLASS(AudioEffectEQ10, AudioEffectEQ);

public:
    AudioEffectEQ10() : AudioEffectEQ(EQFilter::BANDS_10) {}
};

class AudioEffectEQ21 : public AudioEffectEQ {
    VXCLASS(AudioEffectEQ21, AudioEffectEQ);

public:
    AudioEffectEQ21() : AudioEffectEQ(EQFilter::BANDS_21) {}
};

#endif // VEXEL_AUDIO_EFFECT_EQ_H
