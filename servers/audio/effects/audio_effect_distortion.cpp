/*
 * Turns a block of frames into a distorted one: a low-pass takes the low band out of each sample,
 * a curve shapes it, and the remainder is added back. The resource holds the parameters and hands
 * out instances that refer to it. An instance reads those parameters at the start of a block, so a
 * change is heard from the next block without a ramp. Only the low-pass memory lasts from one
 * block to the next.
 */
#include "servers/audio/effects/audio_effect_distortion.h"

#include <cmath>

#include "core/object/class_db.h"
#include "servers/audio_server.h"

void AudioEffectDistortionInstance::process(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames,
                                            int p_frame_count) {
    const AudioServer *server = AudioServer::get_singleton();
    const double mix_rate = server ? double(server->get_mix_rate()) : 0.0;
    // One-pole coefficient exp(-2 pi f / rate): 16000 Hz at 44100 gives about 0.102, leaving b
    // about 0.898. Since a + b is 1, a steady signal passes at full level. With no server the rate
    // is 0, the quotient is minus infinity for a positive corner and a becomes 0, so the whole
    // signal goes through the curve.
    const float a = expf(float(double(base->keep_hf_hz) * -6.283185307179586 / mix_rate));
    const float b = 1.0f - a;
    const float pre = audio_db_to_linear(base->pre_gain);
    const float post = audio_db_to_linear(base->post_gain);
    const float drive = base->drive;

    // Curve constants, every block whatever the mode.
    const float drive_squared = drive * drive;
    // Runs from 0.001 at drive 0 to about 999 at drive 1. The added 0.001 keeps it above zero, as
    // the next line divides by its arctangent.
    const float atan_mult = float(pow(10.0, 3.0 * double(drive_squared)) - 1.0 + 0.001);
    // Scales the curve so that an input of 1 comes out as 1 / (8 * drive + 1): 1 at drive 0, one
    // ninth at drive 1.
    const float atan_div = float(1.0 / ((double(8.0f * drive) + 1.0) * double(atanf(atan_mult))));
    // Quantizer steps per unit of amplitude: 2^16 at drive 0, down to 2^2 = 4 at drive 1.
    const float lofi_mult = powf(2.0f, float((1.0 - double(drive)) * 14.0 + 2.0));
    // Nearly 1 at drive 0, a straight line, and 0.0001 at drive 1, close to a square wave. It must
    // stay above zero there: powf(0, 0) is 1, which would turn silence into full level.
    const float clip_exponent = float(1.0001 - double(drive));
    // About 2 at drive 0.5 and about 200000 at drive 1, where the extra 0.00001 prevents a
    // division by zero.
    const float waveshape_k = float(double(2.0f * drive) / (1.00001 - double(drive)));

    // Walks the frames as one run of floats, which holds only while AudioFrame is exactly l
    // followed by r.
    const float *src = &p_src_frames[0].l;
    float *dst = &p_dst_frames[0].l;
    const int samples = p_frame_count * 2; // interleaved, left first
    for (int i = 0; i < samples; i++) {
        const float x = src[i];
        float &memory = lp_state[i & 1];
        // The flush stops a fading tail from sinking into denormal numbers, which many processors
        // handle slowly.
        const float lp = audio_flush_tiny(b * x + a * memory);
        memory = lp;
        // Taken by subtraction, so the two bands add up to the input again. Pre-gain, drive and
        // post-gain do not touch this part.
        const float hf = x - lp;
        const float s = lp * pre;
        float y;
        switch (base->mode) {
            case AudioEffectDistortion::MODE_CLIP: {
                // The sign is set aside because powf of a negative base with a fractional exponent
                // is NaN. At drive 0.5 an input of -0.25 becomes about -0.5.
                const float t = (s < 0.0f ? -1.0f : 1.0f) * powf(fabsf(s), clip_exponent);
                if (t > 1.0f) {
                    y = post;
                } else if (t < -1.0f) {
                    y = -post;
                } else {
                    y = t * post;
                }
            } break;
            case AudioEffectDistortion::MODE_ATAN: {
                y = atanf(s * atan_mult) * atan_div * post;
            } break;
            case AudioEffectDistortion::MODE_LOFI: {
                // Adding 0.5 before the floor rounds to the nearest step: at drive 1, 0.3 gives
                // 1.7, floored to 1, hence 0.25.
                const float v = s * lofi_mult + 0.5f;
                y = post * (floorf(v) / lofi_mult);
            } break;
            case AudioEffectDistortion::MODE_OVERDRIVE: {
                // Drive plays no part in this curve; the pre-gain sets how hard it is pushed. It
                // is lopsided: n = 1 gives about 0.81, n = -1 about -1.29, before the post-gain.
                const double n = double(s) * 0.686306;
                const double g = exp(-0.75 * sqrt(fabs(n)));
                const float z = float(n);
                y = ((expf(z) - expf(float(-n * (g + 1.0)))) / (expf(z) + expf(-z))) * post;
            } break;
            case AudioEffectDistortion::MODE_WAVESHAPE: {
                // Keeps 0 and plus or minus 1 in place and lifts what lies between: at drive 0.5,
                // k is about 2 and 0.5 becomes 0.75.
                y = float((double(waveshape_k) + 1.0) * double(s) / (double(fabsf(s) * waveshape_k) + 1.0));
                y = y * post;
            } break;
            default: {
                y = s * post;
            } break;
        }
        dst[i] = y + hf;
    }
}

// Each instance starts with its own zeroed filter memory, and its reference keeps this resource
// alive while it plays.
Ref<AudioEffectInstance> AudioEffectDistortion::instance() {
    Ref<AudioEffectDistortionInstance> made;
    made.instance();
    made->base = Ref<AudioEffectDistortion>(this);
    return made;
}

// Stored unchecked; a value outside the enum ends in the default branch of process().
void AudioEffectDistortion::set_mode(Mode p_mode) {
    mode = p_mode;
}

AudioEffectDistortion::Mode AudioEffectDistortion::get_mode() const {
    return mode;
}

void AudioEffectDistortion::set_pre_gain(float p_pre_gain) {
    pre_gain = p_pre_gain;
}

float AudioEffectDistortion::get_pre_gain() const {
    return pre_gain;
}

void AudioEffectDistortion::set_keep_hf_hz(float p_keep_hf_hz) {
    keep_hf_hz = p_keep_hf_hz;
}

float AudioEffectDistortion::get_keep_hf_hz() const {
    return keep_hf_hz;
}

void AudioEffectDistortion::set_drive(float p_drive) {
    drive = p_drive;
}

float AudioEffectDistortion::get_drive() const {
    return drive;
}

void AudioEffectDistortion::set_post_gain(float p_post_gain) {
    post_gain = p_post_gain;
}

float AudioEffectDistortion::get_post_gain() const {
    return post_gain;
}

void AudioEffectDistortion::_bind_methods() {
    ClassDB::bind_method("set_mode", &AudioEffectDistortion::set_mode);
    ClassDB::bind_method("get_mode", &AudioEffectDistortion::get_mode);
    ClassDB::bind_method("set_pre_gain", &AudioEffectDistortion::set_pre_gain);
    ClassDB::bind_method("get_pre_gain", &AudioEffectDistortion::get_pre_gain);
    ClassDB::bind_method("set_keep_hf_hz", &AudioEffectDistortion::set_keep_hf_hz);
    ClassDB::bind_method("get_keep_hf_hz", &AudioEffectDistortion::get_keep_hf_hz);
    ClassDB::bind_method("set_drive", &AudioEffectDistortion::set_drive);
    ClassDB::bind_method("get_drive", &AudioEffectDistortion::get_drive);
    ClassDB::bind_method("set_post_gain", &AudioEffectDistortion::set_post_gain);
    ClassDB::bind_method("get_post_gain", &AudioEffectDistortion::get_post_gain);

    const StringName cls = get_class_static();
    // The labels match the enumerators by position, so a change in the order of Mode must be made
    // here too.
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM, "Clip,ATan,LoFi,Overdrive,WaveShape"),
                          "set_mode", "get_mode");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "pre_gain", PROPERTY_HINT_RANGE, "-60,60,0.01"),
                          "set_pre_gain", "get_pre_gain");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "keep_hf_hz", PROPERTY_HINT_RANGE, "1,20500,1"),
                          "set_keep_hf_hz", "get_keep_hf_hz");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "drive", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_drive",
                          "get_drive");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "post_gain", PROPERTY_HINT_RANGE, "-80,24,0.01"),
                          "set_post_gain", "get_post_gain");

    ClassDB::bind_integer_constant(cls, StringName(), "MODE_CLIP", MODE_CLIP);
    ClassDB::bind_integer_constant(cls, StringName(), "MODE_ATAN", MODE_ATAN);
    ClassDB::bind_integer_constant(cls, StringName(), "MODE_LOFI", MODE_LOFI);
    ClassDB::bind_integer_constant(cls, StringName(), "MODE_OVERDRIVE", MODE_OVERDRIVE);
    ClassDB::bind_integer_constant(cls, StringName(), "MODE_WAVESHAPE", MODE_WAVESHAPE);
}
