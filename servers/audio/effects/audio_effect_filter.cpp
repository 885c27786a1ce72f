/*
 * Sends each channel through a chain of equal biquad sections. For every block the instance copies
 * the resource's parameters into its own filter, lets the sections recompute their coefficients
 * from it, and only then runs samples; filtering first would use the previous block's settings.
 * The resource itself does no audio work: it stores values and creates instances.
 */
#include "servers/audio/effects/audio_effect_filter.h"

#include "core/object/class_db.h"
#include "servers/audio_server.h"

AudioEffectFilterInstance::AudioEffectFilterInstance() {
    for (int channel = 0; channel < 2; channel++) {
        for (int stage = 0; stage < MAX_STAGES; stage++) {
            // All eight sections point at the filter inside this same object, so one set of
            // parameters drives them all. The object must therefore stay at its address while they
            // are in use.
            processors[channel][stage].set_filter(&filter);
        }
    }
}

void AudioEffectFilterInstance::process(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames, int p_frame_count) {
    // A `db` outside the four settings would leave the block unwritten: run the nearest count instead.
    const int stages = CLAMP(int(base->db) + 1, 1, int(MAX_STAGES));
    const AudioServer *server = AudioServer::get_singleton();
    filter.set_mode(base->mode);
    filter.set_cutoff(base->cutoff);
    filter.set_resonance(base->resonance);
    filter.set_gain(base->gain);
    // The clamped count goes to the filter as well as to the loops below, so both work with the
    // same number of sections.
    filter.set_stages(stages);
    filter.set_sampling_rate(server ? server->get_mix_rate() : 0.0f);

    for (int channel = 0; channel < 2; channel++) {
        for (int stage = 0; stage < MAX_STAGES; stage++) {
            // Covers all four sections of a channel, though those past `stages` receive no samples
            // in this block.
            processors[channel][stage].update_coefficients();
        }
    }
    for (int i = 0; i < p_frame_count; i++) {
        float sample = p_src_frames[i].l;
        for (int stage = 0; stage < stages; stage++) {
            // Sections run in series, each fed by the one before: FILTER_18DB has the value 2 and
            // so runs three.
            sample = processors[0][stage].process_one(sample);
        }
        // Only `l` is written in this pass. When the buffers are the same, `r` is still the input
        // for the second pass.
        p_dst_frames[i].l = sample;
    }
    for (int i = 0; i < p_frame_count; i++) {
        float sample = p_src_frames[i].r;
        for (int stage = 0; stage < stages; stage++) {
            sample = processors[1][stage].process_one(sample);
        }
        p_dst_frames[i].r = sample;
    }
}

// The instance holds a reference to this resource, so later setter calls reach it at its next
// block.
Ref<AudioEffectInstance> AudioEffectFilter::instance() {
    Ref<AudioEffectFilterInstance> made;
    made.instance();
    made->base = Ref<AudioEffectFilter>(this);
    return made;
}

// Clearing the usage flags only hides the property. Its setter still works, and process() hands
// the gain to the filter in any mode.
void AudioEffectFilter::_hide_gain(PropertyInfo &r_property) const {
    if (r_property.name == "gain") {
        r_property.usage = 0;
    }
}

void AudioEffectFilter::set_cutoff(float p_freq) {
    cutoff = p_freq;
}

float AudioEffectFilter::get_cutoff() const {
    return cutoff;
}

void AudioEffectFilter::set_resonance(float p_amount) {
    resonance = p_amount;
}

float AudioEffectFilter::get_resonance() const {
    return resonance;
}

void AudioEffectFilter::set_gain(float p_amount) {
    gain = p_amount;
}

float AudioEffectFilter::get_gain() const {
    return gain;
}

// Keeps the value as given, so get_db() returns it unchanged: 7 reads back as 7 while four
// sections run.
void AudioEffectFilter::set_db(FilterDB p_db) {
    db = p_db;
}

AudioEffectFilter::FilterDB AudioEffectFilter::get_db() const {
    return db;
}

// The one place where the mode is set; it has no setter and no property.
AudioEffectFilter::AudioEffectFilter(AudioBiquadFilter::Mode p_mode) : mode(p_mode) {}

void AudioEffectFilter::_bind_methods() {
    ClassDB::bind_method("set_cutoff", &AudioEffectFilter::set_cutoff);
    ClassDB::bind_method("get_cutoff", &AudioEffectFilter::get_cutoff);
    ClassDB::bind_method("set_resonance", &AudioEffectFilter::set_resonance);
    ClassDB::bind_method("get_resonance", &AudioEffectFilter::get_resonance);
    ClassDB::bind_method("set_gain", &AudioEffectFilter::set_gain);
    ClassDB::bind_method("get_gain", &AudioEffectFilter::get_gain);
    ClassDB::bind_method("set_db", &AudioEffectFilter::set_db);
    ClassDB::bind_method("get_db", &AudioEffectFilter::get_db);

    const StringName cls = get_class_static();
    // The range hints guide the editor only; the setters accept values beyond them.
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "cutoff_hz", PROPERTY_HINT_RANGE, "1,20500,1"),
                          "set_cutoff", "get_cutoff");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "resonance", PROPERTY_HINT_RANGE, "0,1,0.01"),
                          "set_resonance", "get_resonance");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "gain", PROPERTY_HINT_RANGE, "0,4,0.01"), "set_gain",
                          "get_gain");
    // The labels follow the enumerators by position, "6 dB" being 0.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "db", PROPERTY_HINT_ENUM, "6 dB,12 dB,18 dB,24 dB"),
                          "set_db", "get_db");

    ClassDB::bind_integer_constant(cls, "FilterDB", "FILTER_6DB", FILTER_6DB);
    ClassDB::bind_integer_constant(cls, "FilterDB", "FILTER_12DB", FILTER_12DB);
    ClassDB::bind_integer_constant(cls, "FilterDB", "FILTER_18DB", FILTER_18DB);
    ClassDB::bind_integer_constant(cls, "FilterDB", "FILTER_24DB", FILTER_24DB);
}
