/*
 * Delay for one bus channel with two taps and a feedback echo. process() splits a block into
 * chunks; each frame is stored in the input ring, both taps are read from there, the echo is
 * added, and the sum is filtered and written to a second ring to come back later. The effect holds
 * the settings, which its instances read through `base` once per chunk, while the rings, their
 * positions and the filter state carry over between calls. instance() has to size both rings
 * before anything is processed, since the positions are masked or limited by that size.
 */
#include "servers/audio/effects/audio_effect_delay.h"

#include <cmath>
#include <cstring>

#include "core/object/class_db.h"
#include "core/templates/ring_buffer.h"
#include "servers/audio_server.h"

namespace {

const int CHUNK_FRAMES = 256; // parameters are read again at most this many frames apart

// A delay in frames, truncated; values beyond the 32-bit range (or not a number) are pinned, so
// the conversion stays defined. The ring masks whatever comes out.
inline int32_t delay_frames(float p_delay_ms, double p_mix_rate) {
    // Example: 1 ms at 44100 Hz is 44.1 frames, cut to 44.
    const double frames = (double)p_delay_ms / 1000.0 * p_mix_rate;
    // True only for NaN, which would pass both range tests below and reach the cast.
    if (!(frames == frames)) {
        return 0;
    }
    return frames >= 2147483647.0 ? INT32_MAX : frames <= -2147483648.0 ? INT32_MIN : (int32_t)frames;
}

} // namespace

void AudioEffectDelayInstance::process(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames, int p_frame_count) {
    // The last chunk may be shorter: 300 frames run as 256 and 44. The state in the instance joins
    // the chunks without a seam.
    for (int done = 0; done < p_frame_count; done += CHUNK_FRAMES) {
        _process_chunk(p_src_frames + done, p_dst_frames + done, MIN(CHUNK_FRAMES, p_frame_count - done));
    }
}

void AudioEffectDelayInstance::_process_chunk(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames,
                                              int p_frame_count) {
    const double mix_rate = AudioServer::get_singleton()->get_mix_rate();
    const AudioEffectDelay &fx = *base.ptr();

    // An inactive tap gets gain 0 but is still read, so its delay and level settings stay ready
    // for when it is switched on.
    const float tap_1 = fx.is_tap1_active() ? audio_db_to_linear(fx.get_tap1_level_db()) : 0.0f;
    const float tap_2 = fx.is_tap2_active() ? audio_db_to_linear(fx.get_tap2_level_db()) : 0.0f;
    // With feedback off nothing new enters the echo, but the echo ring is still read, so repeats
    // already stored play out instead of being cut.
    const float feedback = fx.is_feedback_active() ? audio_db_to_linear(fx.get_feedback_level_db()) : 0.0f;
    const uint32_t tap_1_delay = (uint32_t)delay_frames(fx.get_tap1_delay_ms(), mix_rate);
    const uint32_t tap_2_delay = (uint32_t)delay_frames(fx.get_tap2_delay_ms(), mix_rate);
    // Compared unsigned, so a negative length counts as huge; either way it is kept below the ring
    // length so that echo_ring_pos never leaves echo_ring.
    uint32_t feedback_delay = (uint32_t)delay_frames(fx.get_feedback_delay_ms(), mix_rate);
    // The echo position is used as a plain index, not masked as the tap positions are, so this
    // limit is what keeps it inside the ring.
    if (feedback_delay > input_ring_mask) {
        feedback_delay = input_ring_mask;
    }

    const double pan_1 = fx.get_tap1_pan();
    const double pan_2 = fx.get_tap2_pan();
    // Panning only lowers the far side: pan 0.25 gives left 0.75 and right 1, and the centre keeps
    // both at full level.
    const float tap_1_l = (float)(tap_1 * CLAMP(1.0 - pan_1, 0.0, 1.0));
    const float tap_1_r = (float)(tap_1 * CLAMP(1.0 + pan_1, 0.0, 1.0));
    const float tap_2_l = (float)(tap_2 * CLAMP(1.0 - pan_2, 0.0, 1.0));
    const float tap_2_r = (float)(tap_2 * CLAMP(1.0 + pan_2, 0.0, 1.0));

    // One-pole coefficient for the echo path: 16000 Hz at 48000 Hz gives about 0.12, and a lower
    // cutoff moves it toward 1, which makes each repeat duller.
    const float lowpass = expf((float)((double)fx.get_feedback_lowpass() * -(2.0 * M_PI) / mix_rate));
    // The two weights add up to 1, so the filter leaves low frequencies at full level and the
    // feedback gain alone sets how fast they fade.
    const float lowpass_in = 1.0f - lowpass;
    const float dry = fx.get_dry();

    AudioFrame *input = input_ring.ptrw();
    AudioFrame *echo = echo_ring.ptrw();
    const uint32_t mask = input_ring_mask;
    for (int i = 0; i < p_frame_count; i++) {
        const uint32_t pos = input_ring_pos + (uint32_t)i;
        // Stored before the taps are read, so a tap of 0 ms picks up the current frame and not one
        // a whole ring old.
        input[pos & mask] = p_src_frames[i];
        // Unsigned subtraction may wrap below zero; the mask still finds the right slot because
        // the ring length is a power of two.
        const AudioFrame a = input[(pos - tap_1_delay) & mask];
        const AudioFrame b = input[(pos - tap_2_delay) & mask];
        // Read before the same slot is overwritten below, so this is the value written one
        // feedback delay earlier.
        const AudioFrame e = echo[echo_ring_pos];

        AudioFrame out;
        out.l = p_src_frames[i].l * dry + a.l * tap_1_l + b.l * tap_2_l + e.l;
        out.r = p_src_frames[i].r * dry + a.r * tap_1_r + b.r * tap_2_r + e.r;

        // The fed-back signal is the full output: dry input, both taps and the previous echo.
        // Repeats therefore contain the taps as well, and lowering dry also lowers what the echo
        // receives.
        echo_state.l = audio_flush_tiny(out.l * feedback * lowpass_in + echo_state.l * lowpass);
        echo_state.r = audio_flush_tiny(out.r * feedback * lowpass_in + echo_state.r * lowpass);
        // The filter state itself is the echo, so each trip round the loop is filtered once more.
        echo[echo_ring_pos] = echo_state;
        echo_ring_pos++;
        // The position runs over slots 0..feedback_delay - 1: with 3 it goes 0, 1, 2, 0. Testing
        // with <= rather than == also brings it back when the delay was just shortened below the
        // current position. A delay of 0 acts as 1 frame.
        if (feedback_delay <= echo_ring_pos) {
            echo_ring_pos = 0;
        }
        p_dst_frames[i] = out;
    }
    // The input position runs freely and is masked on use, unlike echo_ring_pos, which has already
    // been moved frame by frame.
    input_ring_pos += (uint32_t)p_frame_count;
}

Ref<AudioEffectInstance> AudioEffectDelay::instance() {
    Ref<AudioEffectDelayInstance> made;
    made.instance();
    // Keeps the effect, and so the settings read in each chunk, alive as long as the instance.
    made->base = Ref<AudioEffectDelay>(this);

    // Room for 3.1 seconds at the current rate; fixed for the instance's life.
    const float mix_rate = AudioServer::get_singleton()->get_mix_rate();
    // At 48000 Hz this asks for about 148800 frames. The longest delay the editor offers, 1500 ms,
    // needs 72000 there and would still fit if the mix rate doubled later.
    const uint32_t length = 1u << capacity_shift((int)(mix_rate * 3.1f));
    made->input_ring_mask = length - 1;
    ERR_FAIL_COND_V(made->input_ring.resize(length) != OK, Ref<AudioEffectInstance>());
    // Must be as long as the input ring, because the feedback limit is taken from input_ring_mask.
    // If either allocation fails the caller gets a null reference.
    ERR_FAIL_COND_V(made->echo_ring.resize(length) != OK, Ref<AudioEffectInstance>());
    return made;
}

// Stored as given, like the other settings here; the editor ranges are hints, and _process_chunk()
// picks up the value at its next chunk.
void AudioEffectDelay::set_dry(float p_dry) {
    dry = p_dry;
}
float AudioEffectDelay::get_dry() const {
    return dry;
}
void AudioEffectDelay::set_tap1_active(bool p_active) {
    tap_1_active = p_active;
}
bool AudioEffectDelay::is_tap1_active() const {
    return tap_1_active;
}
// A new delay moves the read position at the next chunk in one step; nothing glides between the
// old and new values.
void AudioEffectDelay::set_tap1_delay_ms(float p_delay_ms) {
    tap_1_delay_ms = p_delay_ms;
}
float AudioEffectDelay::get_tap1_delay_ms() const {
    return tap_1_delay_ms;
}
void AudioEffectDelay::set_tap1_level_db(float p_level_db) {
    tap_1_level = p_level_db;
}
float AudioEffectDelay::get_tap1_level_db() const {
    return tap_1_level;
}
void AudioEffectDelay::set_tap1_pan(float p_pan) {
    tap_1_pan = p_pan;
}
float AudioEffectDelay::get_tap1_pan() const {
    return tap_1_pan;
}
void AudioEffectDelay::set_tap2_active(bool p_active) {
    tap_2_active = p_active;
}
bool AudioEffectDelay::is_tap2_active() const {
    return tap_2_active;
}
void AudioEffectDelay::set_tap2_delay_ms(float p_delay_ms) {
    tap_2_delay_ms = p_delay_ms;
}
float AudioEffectDelay::get_tap2_delay_ms() const {
    return tap_2_delay_ms;
}
void AudioEffectDelay::set_tap2_level_db(float p_level_db) {
    tap_2_level = p_level_db;
}
float AudioEffectDelay::get_tap2_level_db() const {
    return tap_2_level;
}
void AudioEffectDelay::set_tap2_pan(float p_pan) {
    tap_2_pan = p_pan;
}
float AudioEffectDelay::get_tap2_pan() const {
    return tap_2_pan;
}
void AudioEffectDelay::set_feedback_active(bool p_active) {
    feedback_active = p_active;
}
bool AudioEffectDelay::is_feedback_active() const {
    return feedback_active;
}
// Sets the length of the echo loop, and with it the time between repeats; values beyond the ring
// are cut down while processing, not here.
void AudioEffectDelay::set_feedback_delay_ms(float p_delay_ms) {
    feedback_delay_ms = p_delay_ms;
}
float AudioEffectDelay::get_feedback_delay_ms() const {
    return feedback_delay_ms;
}
// Gain for each trip round the loop: -6 dB roughly halves each repeat, and at 0 dB, the top of the
// editor range, low frequencies hardly fade.
void AudioEffectDelay::set_feedback_level_db(float p_level_db) {
    feedback_level = p_level_db;
}
float AudioEffectDelay::get_feedback_level_db() const {
    return feedback_level;
}
void AudioEffectDelay::set_feedback_lowpass(float p_lowpass) {
    feedback_lowpass = p_lowpass;
}
float AudioEffectDelay::get_feedback_lowpass() const {
    return feedback_lowpass;
}

void AudioEffectDelay::_bind_methods() {
    ClassDB::bind_method("set_dry", &AudioEffectDelay::set_dry);
    ClassDB::bind_method("get_dry", &AudioEffectDelay::get_dry);
    ClassDB::bind_method("set_tap1_active", &AudioEffectDelay::set_tap1_active);
    ClassDB::bind_method("is_tap1_active", &AudioEffectDelay::is_tap1_active);
    ClassDB::bind_method("set_tap1_delay_ms", &AudioEffectDelay::set_tap1_delay_ms);
    ClassDB::bind_method("get_tap1_delay_ms", &AudioEffectDelay::get_tap1_delay_ms);
    ClassDB::bind_method("set_tap1_level_db", &AudioEffectDelay::set_tap1_level_db);
    ClassDB::bind_method("get_tap1_level_db", &AudioEffectDelay::get_tap1_level_db);
    ClassDB::bind_method("set_tap1_pan", &AudioEffectDelay::set_tap1_pan);
    ClassDB::bind_method("get_tap1_pan", &AudioEffectDelay::get_tap1_pan);
    ClassDB::bind_method("set_tap2_active", &AudioEffectDelay::set_tap2_active);
    ClassDB::bind_method("is_tap2_active", &AudioEffectDelay::is_tap2_active);
    ClassDB::bind_method("set_tap2_delay_ms", &AudioEffectDelay::set_tap2_delay_ms);
    ClassDB::bind_method("get_tap2_delay_ms", &AudioEffectDelay::get_tap2_delay_ms);
    ClassDB::bind_method("set_tap2_level_db", &AudioEffectDelay::set_tap2_level_db);
    ClassDB::bind_method("get_tap2_level_db", &AudioEffectDelay::get_tap2_level_db);
    ClassDB::bind_method("set_tap2_pan", &AudioEffectDelay::set_tap2_pan);
    ClassDB::bind_method("get_tap2_pan", &AudioEffectDelay::get_tap2_pan);
    ClassDB::bind_method("set_feedback_active", &AudioEffectDelay::set_feedback_active);
    ClassDB::bind_method("is_feedback_active", &AudioEffectDelay::is_feedback_active);
    ClassDB::bind_method("set_feedback_delay_ms", &AudioEffectDelay::set_feedback_delay_ms);
    ClassDB::bind_method("get_feedback_delay_ms", &AudioEffectDelay::get_feedback_delay_ms);
    ClassDB::bind_method("set_feedback_level_db", &AudioEffectDelay::set_feedback_level_db);
    ClassDB::bind_method("get_feedback_level_db", &AudioEffectDelay::get_feedback_level_db);
    ClassDB::bind_method("set_feedback_lowpass", &AudioEffectDelay::set_feedback_lowpass);
    ClassDB::bind_method("get_feedback_lowpass", &AudioEffectDelay::get_feedback_lowpass);

    // Properties name their setters and getters by string, so these must match the names bound
    // above.
    const StringName cls = "AudioEffectDelay";
    // Both helpers hold cls by reference, which is fine as they are called only within this
    // function.
    const auto real = [&cls](const char *p_name, const char *p_range, const char *p_setter, const char *p_getter) {
        ClassDB::add_property(cls, PropertyInfo(Variant::REAL, p_name, PROPERTY_HINT_RANGE, p_range), p_setter, p_getter);
    };
    const auto flag = [&cls](const char *p_name, const char *p_setter, const char *p_getter) {
        ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, p_name), p_setter, p_getter);
    };
    // The part before the slash groups the properties; the ranges limit the editor, not calls from
    // code.
    real("dry", "0,1,0.01", "set_dry", "get_dry");
    flag("tap1/active", "set_tap1_active", "is_tap1_active");
    real("tap1/delay_ms", "0,1500,1", "set_tap1_delay_ms", "get_tap1_delay_ms");
    real("tap1/level_db", "-60,0,0.01", "set_tap1_level_db", "get_tap1_level_db");
    real("tap1/pan", "-1,1,0.01", "set_tap1_pan", "get_tap1_pan");
    flag("tap2/active", "set_tap2_active", "is_tap2_active");
    real("tap2/delay_ms", "0,1500,1", "set_tap2_delay_ms", "get_tap2_delay_ms");
    real("tap2/level_db", "-60,0,0.01", "set_tap2_level_db", "get_tap2_level_db");
    real("tap2/pan", "-1,1,0.01", "set_tap2_pan", "get_tap2_pan");
    flag("feedback/active", "set_feedback_active", "is_feedback_active");
    real("feedback/delay_ms", "0,1500,1", "set_feedback_delay_ms", "get_feedback_delay_ms");
    real("feedback/level_db", "-60,0,0.01", "set_feedback_level_db", "get_feedback_level_db");
    real("feedback/lowpass", "1,16000,1", "set_feedback_lowpass", "get_feedback_lowpass");
}
