/*
 * Feeds each sample to a bank of band filters per channel and sums their outputs, weighted by the
 * band gains. The constructor settles the bands and their property names, and instance() gives
 * every instance its own set of processors. process() then converts the resource's decibels once
 * per block. The band count never changes afterwards, which is what lets instance and resource
 * share one index.
 */
#include "servers/audio/effects/audio_effect_eq.h"

#include "core/object/class_db.h"
#include "servers/audio_server.h"

void AudioEffectEQInstance::process(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames, int p_frame_count) {
    // This count also indexes `gains` and the resource's `gain`; all were sized from the same
    // eq.get_band_count().
    const int band_count = bands[0].size();
    float *linear = gains.ptrw();
    const float *decibels = base->gain.ptr();
    for (int j = 0; j < band_count; j++) {
        linear[j] = audio_db_to_linear(decibels[j]);
    }
    EQFilter::BandProcessor *left = bands[0].ptrw();
    EQFilter::BandProcessor *right = bands[1].ptrw();
    for (int i = 0; i < p_frame_count; i++) {
        // Copied before the output is written, so source and destination may be the same buffer.
        const AudioFrame src = p_src_frames[i];
        float l = 0.0f;
        float r = 0.0f;
        for (int j = 0; j < band_count; j++) {
            // The bands run side by side on the same input, not one after another. A gain of 0 dB
            // weighs 1, -6 dB about 0.5.
            l += left[j].process_one(src.l) * linear[j];
            r += right[j].process_one(src.r) * linear[j];
        }
        p_dst_frames[i] = AudioFrame(l, r);
    }
}

Ref<AudioEffectInstance> AudioEffectEQ::instance() {
    Ref<AudioEffectEQInstance> made;
    made.instance();
    made->base = Ref<AudioEffectEQ>(this);
    const int band_count = eq.get_band_count();
    // A failed allocation gives the caller a null reference instead of an instance with missing
    // bands.
    ERR_FAIL_COND_V(made->gains.resize(band_count) != OK, Ref<AudioEffectInstance>());
    for (int channel = 0; channel < 2; channel++) {
        ERR_FAIL_COND_V(made->bands[channel].resize(band_count) != OK, Ref<AudioEffectInstance>());
        EQFilter::BandProcessor *processors = made->bands[channel].ptrw();
        for (int j = 0; j < band_count; j++) {
            // Left and right need separate processors, as a band filter depends on the earlier
            // samples of its own channel.
            processors[j] = eq.get_band_processor(j);
        }
    }
    return made;
}

// An index outside the bands is reported and changes nothing.
void AudioEffectEQ::set_band_gain_db(int p_band, float p_volume) {
    ERR_FAIL_INDEX(p_band, gain.size());
    gain.write[p_band] = p_volume;
}

float AudioEffectEQ::get_band_gain_db(int p_band) const {
    ERR_FAIL_INDEX_V(p_band, gain.size(), 0);
    return gain[p_band];
}

int AudioEffectEQ::get_band_count() const {
    return gain.size();
}

// Returning false says that the name is not a band property, so it is not taken as handled here.
bool AudioEffectEQ::_set(const StringName &p_name, const Variant &p_value) {
    const Map<StringName, int>::Element *E = band_property_index.find(p_name);
    if (!E) {
        return false;
    }
    set_band_gain_db(E->get(), p_value.operator float());
    return true;
}

bool AudioEffectEQ::_get(const StringName &p_name, Variant &r_ret) const {
    const Map<StringName, int>::Element *E = band_property_index.find(p_name);
    if (!E) {
        return false;
    }
    r_ret = get_band_gain_db(E->get());
    return true;
}

void AudioEffectEQ::_get_property_list(List<PropertyInfo> *p_list) const {
    // Listed from the vector, which keeps band order; the map would give its key order.
    for (int i = 0; i < band_property_names.size(); i++) {
        p_list->push_back(PropertyInfo(Variant::REAL, band_property_names[i], PROPERTY_HINT_RANGE, "-60,24,0.1"));
    }
}

void AudioEffectEQ::_bind_methods() {
    ClassDB::bind_method("set_band_gain_db", &AudioEffectEQ::set_band_gain_db);
    ClassDB::bind_method("get_band_gain_db", &AudioEffectEQ::get_band_gain_db);
    ClassDB::bind_method("get_band_count", &AudioEffectEQ::get_band_count);
}

AudioEffectEQ::AudioEffectEQ(EQFilter::Preset p_preset) {
    const AudioServer *server = AudioServer::get_singleton();
    if (server && server->get_mix_rate() > 0.0f) { // without a driver, keep the engine's 44100
        eq.set_mix_rate(server->get_mix_rate());
    }
    eq.set_preset(p_preset);
    const int band_count = eq.get_band_count();
    ERR_FAIL_COND(gain.resize(band_count) != OK);
    for (int i = 0; i < band_count; i++) {
        gain.write[i] = 0.0f;
        // The cast drops the fraction, so a band at 31.5 Hz would be named "band_db/31_hz". Names
        // must stay distinct, since a repeated one would redirect the map entry to the later band.
        const String name = "band_db/" + itos(int64_t(eq.get_band_frequency(i))) + "_hz";
        band_property_index[StringName(name)] = i;
        ERR_FAIL_COND(band_property_names.push_back(name));
    }
}
