/*
 * Caps the level of each sample on its own: a makeup gain, a curve for levels above the soft-clip
 * point, then a hard stop at the ceiling. Nothing is remembered between samples or blocks, so
 * there is no attack or release and the channels do not affect each other. The resource keeps the
 * settings in decibels, and process() converts them to linear factors once per block.
 */
#include "servers/audio/effects/audio_effect_limiter.h"

#include "core/object/class_db.h"

void AudioEffectLimiterInstance::process(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames, int p_frame_count) {
    const float threshold_db = base->threshold_db;
    const float ceiling_db = base->ceiling_db;
    const float soft_clip_db = base->soft_clip_db;
    const float ceiling = audio_db_to_linear(ceiling_db);
    // Raises the signal so that the threshold lands on the ceiling: a threshold of -6 dB and a
    // ceiling of -0.1 dB give 5.9 dB, a factor of about 1.97.
    const float makeup = audio_db_to_linear(ceiling_db - threshold_db);
    // The setting counts downwards from full scale, hence the minus: 2 dB puts the point at about
    // 0.79.
    const float soft_clip = audio_db_to_linear(-soft_clip_db);
    // Slope applied to decibels above the soft-clip point: a ceiling of -0.1 with a soft clip of 2
    // gives 1.9 / 26.9, about 0.07.
    const float soft_clip_mult = fabsf((ceiling_db + soft_clip_db) / ((ceiling_db + 25.0f) + soft_clip_db));

    const float *src = &p_src_frames[0].l;
    float *dst = &p_dst_frames[0].l;
    const int samples = p_frame_count * 2; // interleaved; each channel on its own
    for (int i = 0; i < samples; i++) {
        float s = src[i] * makeup;
        const float sign = s < 0.0f ? -1.0f : 1.0f;
        float level = fabsf(s);
        // The soft-clip point is above zero, so silence skips this branch and the logarithm never
        // gets a zero.
        if (level > soft_clip) {
            // 0.115129255 is ln(10) / 20, which makes expf turn decibels into a linear value.
            s = sign * (soft_clip + expf(((audio_linear_to_db(level) - ceiling_db) * soft_clip_mult) * 0.115129255f));
            level = fabsf(s);
        }
        // Bounds the output whatever the curve returned; the sign goes back on afterwards. With a
        // ceiling of 0.989, -1.2 leaves as -0.989.
        const float out = MIN(ceiling, level);
        dst[i] = s < 0.0f ? -out : out;
    }
}

// Instances share this resource's settings through `base` and carry no signal state of their own.
Ref<AudioEffectInstance> AudioEffectLimiter::instance() {
    Ref<AudioEffectLimiterInstance> made;
    made.instance();
    made->base = Ref<AudioEffectLimiter>(this);
    return made;
}

// Lowering the threshold makes the output louder, since the makeup gain is the ceiling minus the
// threshold.
void AudioEffectLimiter::set_threshold_db(float p_threshold) {
    threshold_db = p_threshold;
}

float AudioEffectLimiter::get_threshold_db() const {
    return threshold_db;
}

// Moves the makeup gain along with the cap, so quiet passages change in level too.
void AudioEffectLimiter::set_ceiling_db(float p_ceiling) {
    ceiling_db = p_ceiling;
}

float AudioEffectLimiter::get_ceiling_db() const {
    return ceiling_db;
}

void AudioEffectLimiter::set_soft_clip_db(float p_soft_clip) {
    soft_clip_db = p_soft_clip;
}

float AudioEffectLimiter::get_soft_clip_db() const {
    return soft_clip_db;
}

void AudioEffectLimiter::set_soft_clip_ratio(float p_soft_clip) {
    soft_clip_ratio = p_soft_clip;
}

float AudioEffectLimiter::get_soft_clip_ratio() const {
    return soft_clip_ratio;
}

void AudioEffectLimiter::_bind_methods() {
    ClassDB::bind_method("set_ceiling_db", &AudioEffectLimiter::set_ceiling_db);
    ClassDB::bind_method("get_ceiling_db", &AudioEffectLimiter::get_ceiling_db);
    ClassDB::bind_method("set_threshold_db", &AudioEffectLimiter::set_threshold_db);
    ClassDB::bind_method("get_threshold_db", &AudioEffectLimiter::get_threshold_db);
    ClassDB::bind_method("set_soft_clip_db", &AudioEffectLimiter::set_soft_clip_db);
    ClassDB::bind_method("get_soft_clip_db", &AudioEffectLimiter::get_soft_clip_db);
    ClassDB::bind_method("set_soft_clip_ratio", &AudioEffectLimiter::set_soft_clip_ratio);
    ClassDB::bind_method("get_soft_clip_ratio", &AudioEffectLimiter::get_soft_clip_ratio);

    const StringName cls = get_class_static();
    // The hint ends at -0.1 dB, about 0.989 linear, which keeps the editor's choices just under
    // full scale.
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "ceiling_db", PROPERTY_HINT_RANGE, "-20,-0.1,0.1"),
                          "set_ceiling_db", "get_ceiling_db");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "threshold_db", PROPERTY_HINT_RANGE, "-30,0,0.1"),
                          "set_threshold_db", "get_threshold_db");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "soft_clip_db", PROPERTY_HINT_RANGE, "0,6,0.1"),
                          "set_soft_clip_db", "get_soft_clip_db");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "soft_clip_ratio", PROPERTY_HINT_RANGE, "3,20,0.1"),
                          "set_soft_clip_ratio", "get_soft_clip_ratio");
}
