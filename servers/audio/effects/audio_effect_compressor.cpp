/*
 * Compressor for one bus channel: for each frame the peak of a detector signal becomes an excess
 * over the threshold, the excess is smoothed into `rundb`, and that sets the gain applied to the
 * channel's own input. The settings live in the effect and its instances read them through `base`;
 * `rundb` and the channel number belong to the instance. The server has to give an instance its
 * channel before a sidechain can take effect. The sidechain name is the one setting replaced under
 * the server lock.
 */
#include "servers/audio/effects/audio_effect_compressor.h"

#include "core/object/class_db.h"
#include "servers/audio_server.h"

void AudioEffectCompressorInstance::process(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames,
                                            int p_frame_count) {
    AudioServer *server = AudioServer::get_singleton();
    const float threshold = audio_db_to_linear(base->threshold);
    const float sample_rate = server ? server->get_mix_rate() : 0.0f;
    // Share of the gap to the target left after one frame: 20 us at 48000 Hz is 0.96 frames,
    // giving about 0.35. With a time of zero, or no server, the exponent is minus infinity and the
    // result 0, so the level follows at once.
    const float attack = expf(-1.0f / (base->attack_us / 1000000.0f * sample_rate));
    const float release = expf(-1.0f / (base->release_ms / 1000.0f * sample_rate));
    const float makeup = audio_db_to_linear(base->gain);
    const float mix = base->mix;

    const AudioFrame *source = p_src_frames;
    // The detector falls back to the channel's own input when no name is set, the channel is not
    // known yet, or the lookup yields no buffer.
    if (server && base->sidechain != StringName() && current_channel != -1) {
        const int bus = server->thread_bus_index_by_name(base->sidechain);
        const AudioFrame *sidechain = bus >= 0 ? server->thread_get_channel_mix_buffer(bus, current_channel) : nullptr;
        if (sidechain) {
            source = sidechain;
        }
    }

    for (int i = 0; i < p_frame_count; i++) {
        // The louder side drives one gain for both, so compression does not shift the stereo
        // balance.
        const float peak = MAX(fabsf(source[i].l), fabsf(source[i].r));
        // 8.685889 is 20 / ln 10 and turns the natural logarithm into decibels; the second factor
        // scales the excess further. A peak at twice the threshold gives 6.02 dB, scaled to about
        // 12.53.
        float overdb = logf(peak / threshold) * 8.685889f * 2.0813689f;
        if (overdb < 0.0f) { // also the -inf of a silent frame
            overdb = 0.0f;
        }
        // Attack applies while the excess rises, release while it falls. Both values start at or
        // above 0, so with positive times rundb never goes negative and the gain never exceeds 1.
        rundb = overdb + (rundb - overdb) * (overdb > rundb ? attack : release);
        // A ratio below 1 (0 above all, a division by zero) has no meaning as compression.
        const float ratio = MAX(base->ratio, 1.0f);
        // Removes the part (ratio - 1) / ratio of the excess; 0.115129255 is ln 10 / 20, back from
        // decibels to a factor. With rundb 12.53 and ratio 4 that is -9.4 dB, a gain of about
        // 0.34; ratio 1 gives exactly 1.
        const float reduction = expf((((-rundb) * (ratio - 1.0f)) / ratio) * 0.115129255f);
        // The gain is applied to the channel's own input, even when a sidechain drove the
        // detector.
        const AudioFrame src = p_src_frames[i];
        // Make-up gain reaches the compressed share only: mix 0.25 adds a quarter of that to three
        // quarters of the untouched input.
        p_dst_frames[i].l = ((reduction * src.l) * makeup) * mix + src.l * (1.0f - mix);
        p_dst_frames[i].r = ((reduction * src.r) * makeup) * mix + src.r * (1.0f - mix);
    }
}

Ref<AudioEffectInstance> AudioEffectCompressor::instance() {
    Ref<AudioEffectCompressorInstance> made;
    made.instance();
    // The new instance starts with no reduction and no channel, so it ignores the sidechain until
    // set_current_channel() is called.
    made->base = Ref<AudioEffectCompressor>(this);
    return made;
}

void AudioEffectCompressor::_validate_property(PropertyInfo &r_property) const {
    if (r_property.name != "sidechain") {
        return;
    }
    // A leading comma makes the empty name (no sidechain) the first choice.
    String buses;
    const AudioServer *server = AudioServer::get_singleton();
    const int count = server ? server->get_bus_count() : 0;
    // Built afresh on each query, so it follows the current buses: "Master" and "Music" give
    // ",Master,Music". Without a server the list stays empty.
    for (int i = 0; i < count; i++) {
        buses += ",";
        buses += server->get_bus_name(i);
    }
    r_property.hint_string = buses;
}

void AudioEffectCompressor::set_threshold(float p_threshold) {
    threshold = p_threshold;
}

float AudioEffectCompressor::get_threshold() const {
    return threshold;
}

void AudioEffectCompressor::set_ratio(float p_ratio) {
    ratio = p_ratio;
}

float AudioEffectCompressor::get_ratio() const {
    return ratio;
}

void AudioEffectCompressor::set_gain(float p_gain) {
    gain = p_gain;
}

float AudioEffectCompressor::get_gain() const {
    return gain;
}

// Microseconds here but milliseconds for the release; process() divides each by its own factor.
void AudioEffectCompressor::set_attack_us(float p_attack_us) {
    attack_us = p_attack_us;
}

float AudioEffectCompressor::get_attack_us() const {
    return attack_us;
}

void AudioEffectCompressor::set_release_ms(float p_release_ms) {
    release_ms = p_release_ms;
}

float AudioEffectCompressor::get_release_ms() const {
    return release_ms;
}

void AudioEffectCompressor::set_mix(float p_mix) {
    mix = p_mix;
}

float AudioEffectCompressor::get_mix() const {
    return mix;
}

void AudioEffectCompressor::set_sidechain(const StringName &p_sidechain) {
    // The mixing thread reads the name under the server lock; never let it see one half-replaced.
    AudioServer *server = AudioServer::get_singleton();
    // Without a server there is no lock to take, and the name is simply stored.
    if (server) {
        server->lock();
    }
    sidechain = p_sidechain;
    if (server) {
        server->unlock();
    }
}

StringName AudioEffectCompressor::get_sidechain() const {
    return sidechain;
}

void AudioEffectCompressor::_bind_methods() {
    ClassDB::bind_method("set_threshold", &AudioEffectCompressor::set_threshold);
    ClassDB::bind_method("get_threshold", &AudioEffectCompressor::get_threshold);
    ClassDB::bind_method("set_ratio", &AudioEffectCompressor::set_ratio);
    ClassDB::bind_method("get_ratio", &AudioEffectCompressor::get_ratio);
    ClassDB::bind_method("set_gain", &AudioEffectCompressor::set_gain);
    ClassDB::bind_method("get_gain", &AudioEffectCompressor::get_gain);
    ClassDB::bind_method("set_attack_us", &AudioEffectCompressor::set_attack_us);
    ClassDB::bind_method("get_attack_us", &AudioEffectCompressor::get_attack_us);
    ClassDB::bind_method("set_release_ms", &AudioEffectCompressor::set_release_ms);
    ClassDB::bind_method("get_release_ms", &AudioEffectCompressor::get_release_ms);
    ClassDB::bind_method("set_mix", &AudioEffectCompressor::set_mix);
    ClassDB::bind_method("get_mix", &AudioEffectCompressor::get_mix);
    ClassDB::bind_method("set_sidechain", &AudioEffectCompressor::set_sidechain);
    ClassDB::bind_method("get_sidechain", &AudioEffectCompressor::get_sidechain);

    const StringName cls = get_class_static();
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "threshold", PROPERTY_HINT_RANGE, "-60,0,0.1"),
                          "set_threshold", "get_threshold");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "ratio", PROPERTY_HINT_RANGE, "1,48,0.1"), "set_ratio",
                          "get_ratio");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "gain", PROPERTY_HINT_RANGE, "-20,20,0.1"), "set_gain",
                          "get_gain");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "attack_us", PROPERTY_HINT_RANGE, "20,2000,1"),
                          "set_attack_us", "get_attack_us");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "release_ms", PROPERTY_HINT_RANGE, "20,2000,1"),
                          "set_release_ms", "get_release_ms");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "mix", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_mix",
                          "get_mix");
    // The enum has no choices here because _validate_property() fills them in from the bus list.
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "sidechain", PROPERTY_HINT_ENUM), "set_sidechain",
                          "get_sidechain");
}
