/*
 * Turns down the side the pan moves away from and adds what that side loses to the other one. The
 * instance keeps a reference to its effect and reads the pan once per block, so a change is heard
 * from the next block on.
 */
#include "servers/audio/effects/audio_effect_panner.h"

#include "core/object/class_db.h"

void AudioEffectPannerInstance::process(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames, int p_frame_count) {
    const float pan = base->get_pan();
    // The bounds are tested on the double value; the gains themselves are single precision.
    const float left_gain = float(CLAMP(1.0 - pan, 0.0, 1.0));
    const float right_gain = float(CLAMP(1.0 + pan, 0.0, 1.0));
    // At pan 0.5 the gains are 0.5 left and 1 right, so the folds are 0 and 0.5: the left becomes
    // 0.5 l and the right r + 0.5 l.
    const double left_fold = 1.0 - double(right_gain);  // share of the right channel moved left
    const double right_fold = 1.0 - double(left_gain); // share of the left channel moved right
    for (int i = 0; i < p_frame_count; i++) {
        // Both sides are read before either is written, so source and destination may be the same
        // buffer.
        const float l = p_src_frames[i].l;
        const float r = p_src_frames[i].r;
        p_dst_frames[i].l = float(double(l * left_gain) + double(r) * left_fold);
        p_dst_frames[i].r = float(double(r * right_gain) + double(l) * right_fold);
    }
}

Ref<AudioEffectInstance> AudioEffectPanner::instance() {
    Ref<AudioEffectPannerInstance> made;
    made.instance();
    made->base = Ref<AudioEffectPanner>(this);
    return made;
}

void AudioEffectPanner::set_pan(float p_pan) {
    pan = p_pan;
}

float AudioEffectPanner::get_pan() const {
    return pan;
}

void AudioEffectPanner::_bind_methods() {
    ClassDB::bind_method("set_pan", &AudioEffectPanner::set_pan);
    ClassDB::bind_method("get_pan", &AudioEffectPanner::get_pan);
    ClassDB::add_property("AudioEffectPanner", PropertyInfo(Variant::REAL, "pan", PROPERTY_HINT_RANGE, "-1,1,0.01"),
                          "set_pan", "get_pan");
}
