/*
 * Multiplies each block by a gain that slides from the remembered level to the one the shared
 * effect holds now, so a new volume is picked up at the next block.
 */
#include "servers/audio/effects/audio_effect_amplify.h"

#include "core/object/class_db.h"

void AudioEffectAmplifyInstance::process(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames, int p_frame_count) {
    // Read once, so the ramp's target and the level stored at the end agree even if the setter
    // runs meanwhile.
    const float volume_db = base->get_volume_db();
    const float from = audio_db_to_linear(last_volume_db);
    const float to = audio_db_to_linear(volume_db);
    // From gain 1 to 0.1 over 3 frames the step is -0.3 and the frames get 1, 0.7 and 0.4; the
    // next block starts at 0.1.
    const float step = (to - from) / float(p_frame_count);
    float gain = from;
    for (int i = 0; i < p_frame_count; i++) {
        p_dst_frames[i] = p_src_frames[i] * gain;
        gain += step;
    }
    last_volume_db = volume_db;
}

Ref<AudioEffectInstance> AudioEffectAmplify::instance() {
    Ref<AudioEffectAmplifyInstance> made;
    made.instance();
    made->base = Ref<AudioEffectAmplify>(this);
    made->last_volume_db = volume_db; // a new instance starts at the level without a ramp
    return made;
}

void AudioEffectAmplify::set_volume_db(float p_volume) {
    volume_db = p_volume;
}

float AudioEffectAmplify::get_volume_db() const {
    return volume_db;
}

void AudioEffectAmplify::_bind_methods() {
    ClassDB::bind_method("set_volume_db", &AudioEffectAmplify::set_volume_db);
    ClassDB::bind_method("get_volume_db", &AudioEffectAmplify::get_volume_db);
    ClassDB::add_property("AudioEffectAmplify", PropertyInfo(Variant::REAL, "volume_db", PROPERTY_HINT_RANGE, "-80,24,0.01"),
                          "set_volume_db", "get_volume_db");
}
