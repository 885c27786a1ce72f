/*
 * Declares one resource and one instance class that do the work for the whole family. The seven
 * small classes at the end only choose a mode, and three of them also hide the gain. Parameters
 * live in the resource and are shared by its instances, while the filter and its sections belong
 * to one instance, so several can play the same effect without mixing their signals.
 */
#ifndef VEXEL_AUDIO_EFFECT_FILTER_H
#define VEXEL_AUDIO_EFFECT_FILTER_H

// The filter effects: one to four identical biquad sections per channel (`db`), with the response
// fixed by the class. Coefficients follow the parameters from the next block, without a ramp.

#include "core/variant/type_info.h"
#include "servers/audio/audio_effect.h"
#include "servers/audio/effects/audio_biquad_filter.h"

// Needed ahead of its definition because the instance class holds a reference to it.
class AudioEffectFilter;

class AudioEffectFilterInstance : public AudioEffectInstance {
    VXCLASS(AudioEffectFilterInstance, AudioEffectInstance);
    // Lets AudioEffectFilter::instance() fill in the private `base`.
    friend class AudioEffectFilter;

public:
    // Sizes the section array and caps the count in process(), so it must cover the highest
    // FilterDB value plus one.
    enum { MAX_STAGES = 4 };

private:
    // Must be set before process() runs, which reads it without a check. It also keeps the
    // resource alive.
    Ref<AudioEffectFilter> base;
    // Private copy of the parameters, overwritten from `base` at the start of each block.
    AudioBiquadFilter filter;
    AudioBiquadFilter::Processor processors[2][MAX_STAGES]; // [channel][section], all following `filter`

public:
    void process(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames, int p_frame_count) override;

    // Ties every section to `filter`; process() relies on that link already being there.
    AudioEffectFilterInstance();
};

class AudioEffectFilter : public AudioEffect {
    VXCLASS(AudioEffectFilter, AudioEffect);

public:
    // The values must run on from 0 without gaps, because process() adds 1 to get the number of
    // sections: FILTER_24DB is 3 and gives four. The fixed int32_t type lets the enum hold numbers
    // outside the list, which the clamp there then handles.
    enum FilterDB : int32_t {
        FILTER_6DB,
        FILTER_12DB,
        FILTER_18DB,
        FILTER_24DB,
    };

private:
    friend class AudioEffectFilterInstance;

    AudioBiquadFilter::Mode mode; // fixed by the class
    // In Hz; offered as the property "cutoff_hz", without a check in the setter.
    float cutoff = 2000.0f;
    float resonance = 0.5f;
    float gain = 1.0f;
    FilterDB db = FILTER_6DB; // sections - 1; stored as given, clamped to 1..4 sections when processing

protected:
    static void _bind_methods();
    // The responses without a gain hide it from the editor and from saved files.
    void _hide_gain(PropertyInfo &r_property) const;

public:
    Ref<AudioEffectInstance> instance() override;

    void set_cutoff(float p_freq);
    float get_cutoff() const;
    void set_resonance(float p_amount);
    float get_resonance() const;
    void set_gain(float p_amount);
    float get_gain() const;
    void set_db(FilterDB p_db);
    FilterDB get_db() const;

    // The default lets the base class be built without arguments, as a low-pass. Being explicit,
    // it keeps a bare mode from turning into an effect.
    explicit AudioEffectFilter(AudioBiquadFilter::Mode p_mode = AudioBiquadFilter::BIQUAD_LOWPASS);
};

// Lets the enum travel through Variant, which the bound set_db() and get_db() need. It has to
// follow the class that declares the enum.
VARIANT_ENUM_CAST(AudioEffectFilter::FilterDB);

class AudioEffectLowPassFilter : public AudioEffectFilter {
    VXCLASS(AudioEffectLowPassFilter, AudioEffectFilter);

protected:
    // Receives a property description to adjust; _hide_gain() changes the one named "gain" and
    // leaves others as they are.
    void _validate_property(PropertyInfo &r_property) const override { _hide_gain(r_property); }

public:
    AudioEffectLowPassFilter() : AudioEffectFilter(AudioBiquadFilter::BIQUAD_LOWPASS) {}
};

class AudioEffectHighPassFilter : public AudioEffectFilter {
    VXCLASS(AudioEffectHighPassFilter, AudioEffectFilter);

protected:
    void _validate_property(PropertyInfo &r_property) const override { _hide_gain(r_property); }

public:
    AudioEffectHighPassFilter() : AudioEffectFilter(AudioBiquadFilter::BIQUAD_HIGHPASS) {}
};

class AudioEffectBandPassFilter : public AudioEffectFilter {
    VXCLASS(AudioEffectBandPassFilter, AudioEffectFilter);

protected:
    void _validate_property(PropertyInfo &r_property) const override { _hide_gain(r_property); }

public:
    AudioEffectBandPassFilter() : AudioEffectFilter(AudioBiquadFilter::BIQUAD_BANDPASS) {}
};

class AudioEffectNotchFilter : public AudioEffectFilter {
    VXCLASS(AudioEffectNotchFilter, AudioEffectFilter);

public:
    AudioEffectNotchFilter() : AudioEffectFilter(AudioBiquadFilter::BIQUAD_NOTCH) {}
};

class AudioEffectBandLimitFilter : public AudioEffectFilter {
    VXCLASS(AudioEffectBandLimitFilter, AudioEffectFilter);

public:
    AudioEffectBandLimitFilter() : AudioEffectFilter(AudioBiquadFilter::BIQUAD_BANDLIMIT) {}
};

// A shelf raises or lowers the range below the cutoff by the gain, so that property stays visible.
class AudioEffectLowShelfFilter : public AudioEffectFilter {
    VXCLASS(AudioEffectLowShelfFilter, AudioEffectFilter);

public:
    AudioEffectLowShelfFilter() : AudioEffectFilter(AudioBiquadFilter::BIQUAD_LOWSHELF) {}
};

// The same on the other side: the gain acts above the cutoff and stays visible.
class AudioEffectHighShelfFilter : public AudioEffectFilter {
    VXCLASS(AudioEffectHighShelfFilter, AudioEffectFilter);

public:
    AudioEffectHighShelfFilter() : AudioEffectFilter(AudioBiquadFilter::BIQUAD_HIGHSHELF) {}
};

#endif // VEXEL_AUDIO_EFFECT_FILTER_H
