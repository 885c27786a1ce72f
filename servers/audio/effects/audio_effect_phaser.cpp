/*
 * Adds a phase-turned copy of the signal to the signal itself, which cancels some frequencies, and
 * moves those notches with a slow sine. For each frame the oscillator advances, its value becomes
 * one all-pass coefficient, and each side runs through its own chain with it. Phase, stage
 * memories and the last chain output stay in the instance between calls, so consecutive blocks
 * must pass through the same instance in order. Range and rate are read once per block, feedback
 * and depth at each frame.
 */
#include "servers/audio/effects/audio_effect_phaser.h"

#include <cmath>

#include "core/object/class_db.h"
#include "servers/audio_server.h"

namespace {

const double TWO_PI = 6.283185307179586;

// Folds the phase back into [0, 2 pi) by repeated subtraction, as the sweep expects. A phase so
// large (from an unclamped rate) that the subtractions would take long, or never change it, is
// reduced by a remainder instead, so the fold always ends.
inline float fold_phase(float p_phase) {
    for (int i = 0; (double)p_phase >= TWO_PI; i++) {
        // Ordinary rates stay far from this limit: 0.5 Hz at a mix rate of 44100 adds about
        // 0.00007 radians per frame, so one subtraction is enough.
        if (i == 1024) {
            const double rest = std::fmod((double)p_phase, TWO_PI);
            return rest == rest ? (float)rest : 0.0f; // an infinite phase restarts at 0
        }
        p_phase = (float)((double)p_phase - TWO_PI);
    }
    return p_phase;
}

} // namespace

void AudioEffectPhaserInstance::process(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames, int p_frame_count) {
    const float mix_rate = AudioServer::get_singleton()->get_mix_rate();
    const double half_rate = (double)mix_rate * 0.5;
    // Corners are expressed as a share of half the mix rate: at 44100 Hz the default 440 and 1600
    // Hz become about 0.020 and 0.073.
    const float d_min = (float)((double)base->get_range_min_hz() / half_rate);
    const float d_max = (float)((double)base->get_range_max_hz() / half_rate);
    const float increment = (float)((double)(base->get_rate_hz() / mix_rate) * TWO_PI);
    const float span = d_max - d_min;

    for (int i = 0; i < p_frame_count; i++) {
        lfo_phase = fold_phase(lfo_phase + increment);
        // The sine is mapped from -1..1 to 0..1 and then onto the range, so phase 0 lies midway:
        // 1020 Hz with the defaults.
        const float d = (1.0f + sinf(lfo_phase)) * 0.5f * span + d_min; // swept corner over Nyquist
        // A d of 0.04 gives 0.96 / 1.04, about 0.92. Any d above 0 keeps the coefficient between
        // -1 and 1, which the recursive stages need to stay stable.
        const float a = (1.0f - d) / (d + 1.0f);
        const float feedback = base->get_feedback();
        const float depth = base->get_depth();

        const float src[2] = {p_src_frames[i].l, p_src_frames[i].r};
        float *last[2] = {&feedback_frame.l, &feedback_frame.r};
        float out[2];
        for (int side = 0; side < 2; side++) {
            float x = *last[side] * feedback + src[side];
            // A stage passes all frequencies at equal level and changes just their phase, from no
            // shift at 0 Hz to half a turn at half the mix rate. The notches appear when the
            // result meets the dry signal.
            for (AllPassStage &stage : stages[side]) {
                stage.coefficient = a;
                const float y = x * -a + stage.state;
                // The state needs this stage's input and its new output, so it must be updated
                // before x is handed on to the next stage.
                stage.state = y * a + x;
                x = y;
            }
            *last[side] = x;
            // Depth scales the part that is heard, while the value kept for feedback is the
            // unscaled chain output; changing depth therefore leaves the loop itself alone.
            out[side] = x * depth + src[side];
        }
        p_dst_frames[i] = AudioFrame(out[0], out[1]);
    }
}

Ref<AudioEffectInstance> AudioEffectPhaser::instance() {
    Ref<AudioEffectPhaserInstance> made;
    made.instance();
    made->base = Ref<AudioEffectPhaser>(this);
    return made;
}

void AudioEffectPhaser::set_range_min_hz(float p_hz) {
    range_min = p_hz;
}

void AudioEffectPhaser::set_range_max_hz(float p_hz) {
    range_max = p_hz;
}

void AudioEffectPhaser::set_rate_hz(float p_hz) {
    rate = p_hz;
}

void AudioEffectPhaser::set_feedback(float p_feedback) {
    feedback = p_feedback;
}

void AudioEffectPhaser::set_depth(float p_depth) {
    depth = p_depth;
}

void AudioEffectPhaser::_bind_methods() {
    ClassDB::bind_method("set_range_min_hz", &AudioEffectPhaser::set_range_min_hz);
    ClassDB::bind_method("get_range_min_hz", &AudioEffectPhaser::get_range_min_hz);
    ClassDB::bind_method("set_range_max_hz", &AudioEffectPhaser::set_range_max_hz);
    ClassDB::bind_method("get_range_max_hz", &AudioEffectPhaser::get_range_max_hz);
    ClassDB::bind_method("set_rate_hz", &AudioEffectPhaser::set_rate_hz);
    ClassDB::bind_method("get_rate_hz", &AudioEffectPhaser::get_rate_hz);
    ClassDB::bind_method("set_feedback", &AudioEffectPhaser::set_feedback);
    ClassDB::bind_method("get_feedback", &AudioEffectPhaser::get_feedback);
    ClassDB::bind_method("set_depth", &AudioEffectPhaser::set_depth);
    ClassDB::bind_method("get_depth", &AudioEffectPhaser::get_depth);

    const StringName cls = "AudioEffectPhaser";
    const auto real = [&cls](const char *p_name, const char *p_range, const char *p_setter, const char *p_getter) {
        ClassDB::add_property(cls, PropertyInfo(Variant::REAL, p_name, PROPERTY_HINT_RANGE, p_range), p_setter, p_getter);
    };
    // The ranges are hints for editing; a script calling a setter can store values outside them.
    real("range_min_hz", "10,10000", "set_range_min_hz", "get_range_min_hz");
    real("range_max_hz", "10,10000", "set_range_max_hz", "get_range_max_hz");
    real("rate_hz", "0.01,20", "set_rate_hz", "get_rate_hz");
    real("feedback", "0.1,0.9,0.1", "set_feedback", "get_feedback");
    real("depth", "0.1,4,0.1", "set_depth", "get_depth");
}
