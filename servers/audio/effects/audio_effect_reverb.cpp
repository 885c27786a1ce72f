/*
 * Adds reverberation to a stereo stream with two independent mono networks, one a side. For each
 * block the instance copies the effect's settings into both engines, cuts the frames into chunks
 * of at most 1024 and sends left, then right, through shared work arrays. An engine keeps its
 * delay lines, positions and filter memories between calls, so chunks join up and tails ring on.
 * Line lengths are fixed when instance() hands over the mix rate and spread time; the remaining
 * settings may change from block to block.
 */
#include "servers/audio/effects/audio_effect_reverb.h"

#include <cmath>
#include <cstring>

#include "core/object/class_db.h"
#include "servers/audio_server.h"

namespace {

const double TWO_PI = 6.283185307179586;

// Line lengths as durations, equal to these sample counts at 44100 Hz.
const float COMB_TUNINGS[] = {
    1116 / 44100.0f, 1188 / 44100.0f, 1277 / 44100.0f, 1356 / 44100.0f,
    1422 / 44100.0f, 1491 / 44100.0f, 1557 / 44100.0f, 1617 / 44100.0f,
};
const float ALLPASS_TUNINGS[] = {225 / 44100.0f, 341 / 44100.0f, 441 / 44100.0f, 556 / 44100.0f};
const float RIGHT_SPREAD_SEC = 0.000521f; // 23 samples at 44100 Hz

// Nearest integer, ties to even, pinned to [p_min, p_max] (a value that is not a number gives
// p_min), so no parameter makes an undefined conversion.
inline int nearest_within(double p_value, int p_min, int p_max) {
    const double rounded = std::nearbyint(p_value);
    // Negated so that a NaN, which fails every ordered comparison, returns here instead of
    // reaching the cast.
    if (!(rounded >= (double)p_min)) {
        return p_min;
    }
    return rounded >= (double)p_max ? p_max : (int)rounded;
}

// The length actually walked: the line without the part of its spread that is not used, never
// outside the line (spread is stored unchecked).
inline int effective_length(int p_size, int p_spread_frames, float p_spread) {
    // For the first right-hand comb at 44100 Hz, 1116 + 23 = 1139 slots: spread 1 leaves nothing
    // unused and walks 1139, spread 0 walks 1116, and spread 0.5 gives 11.5, rounded to 12, and
    // walks 1127.
    const float unused = (float)((double)p_spread_frames * (1.0 - (double)p_spread));
    // A spread above 1 makes the unused part negative, and the clamp then holds the length at the
    // allocated size. A NaN ends there too, by way of -p_size.
    return CLAMP(p_size - nearest_within(unused, -p_size, p_size), 1, p_size);
}

} // namespace

ReverbEngine::ReverbEngine() {
    work_input = memnew_arr(float, INPUT_BUFFER_MAX_SIZE);
    configure_buffers();
    update_parameters();
}

ReverbEngine::~ReverbEngine() {
    memdelete_arr(work_input); // always made by the constructor; null only if that failed
    work_input = nullptr;
    _free_lines();
}

// Nulls each pointer after freeing it, so a repeated call does nothing; on the first build it
// meets the null defaults.
void ReverbEngine::_free_lines() {
    if (predelay_line) {
        memdelete_arr(predelay_line);
        predelay_line = nullptr;
    }
    for (Comb &comb : combs) {
        if (comb.line) {
            memdelete_arr(comb.line);
            comb.line = nullptr;
        }
    }
    for (AllPass &allpass : allpasses) {
        if (allpass.line) {
            memdelete_arr(allpass.line);
            allpass.line = nullptr;
        }
    }
}

// Discards whatever is still ringing in the lines and allocates new ones, so it belongs to set-up.
// None of the setters the instance calls per block come here.
void ReverbEngine::configure_buffers() {
    _free_lines();
    buffers_ready = true;
    // After a failed allocation the remaining lines are still tried, but the flag stays false and
    // process() returns before it could touch a null line. The flag must therefore be set to true
    // before the first call.
    const auto make_line = [this](int p_size) {
        float *line = memnew_arr(float, (size_t)p_size);
        if (!line) {
            buffers_ready = false;
            return line;
        }
        // Slots are read before their first write, so without this the first pass would play
        // leftover memory.
        memset(line, 0, sizeof(float) * (size_t)p_size);
        return line;
    };
    const int spread_frames = nearest_within(spread_offset_sec * mix_rate, 0, 1 << 24);
    for (int i = 0; i < COMB_COUNT; i++) {
        Comb &comb = combs[i];
        comb.spread_frames = spread_frames;
        // The first comb at 48000 Hz: 1214.7 rounds to 1215, plus 25 for the right side's spread,
        // makes 1240. The 1 << 24 caps keep the sum well inside an int; the floor of 5 covers very
        // low rates.
        comb.size = MAX(nearest_within(COMB_TUNINGS[i] * mix_rate, 0, 1 << 24) + spread_frames, 5);
        comb.line = make_line(comb.size);
        comb.pos = 0;
    }
    for (int i = 0; i < ALLPASS_COUNT; i++) {
        AllPass &allpass = allpasses[i];
        allpass.spread_frames = spread_frames;
        allpass.size = MAX(nearest_within(ALLPASS_TUNINGS[i] * mix_rate, 0, 1 << 24) + spread_frames, 5);
        allpass.line = make_line(allpass.size);
        allpass.pos = 0;
    }
    // Half a second plus one slot, 22051 at 44100 Hz. The delay is capped at size - 1, here 22050
    // samples or 500 ms, the top of the range offered for predelay_msec.
    predelay_size = (int)((double)mix_rate * 0.5 + 1.0);
    predelay_line = make_line(predelay_size);
    predelay_pos = 0;
}

void ReverbEngine::update_parameters() {
    const float d = (float)(0.5 * (double)damping + 0.5);
    // Damping 0.5 gives d = 0.75, a corner of 5625 Hz and a pole of about 0.449 at 44100 Hz. A
    // larger damping gives a smaller pole, so the combs' low-pass smooths less.
    const float pole = expf((float)(-TWO_PI * 10000.0 * (double)(d * d) / (double)mix_rate));
    // Room size 0.8 gives 0.924. The ceiling of 0.98 keeps the loop gain below 1, so the tail dies
    // away.
    const float feedback = CLAMP(0.28f * room_size + 0.7f, 0.7f, 0.98f);
    for (Comb &comb : combs) {
        comb.feedback = feedback;
        comb.damp_pole = pole;
    }
}

// The predelay and high-pass fill work_input, the combs add into p_dst, the all-passes rework
// p_dst in place, and p_src is read once more for the dry share.
void ReverbEngine::process(const float *p_src, float *p_dst, int p_count) {
    if (!is_ready() || p_count <= 0) {
        return;
    }
    // Samples past the limit would be left unwritten in p_dst, which is why the instance loops
    // over chunks.
    p_count = MIN(p_count, (int)INPUT_BUFFER_MAX_SIZE);

    // Predelay with feedback; the input passes at once, its repeats come P samples apart.
    const int predelay_frames =
        MIN(nearest_within((double)predelay_ms / 1000.0 * (double)mix_rate, 10, INT32_MAX), predelay_size - 1);
    for (int i = 0; i < p_count; i++) {
        if (predelay_pos >= predelay_size) {
            predelay_pos = 0;
        }
        // With 150 ms at 44100 Hz the delay is 6615, so position 0 reads slot 15436 of 22051. As
        // the delay is below the line's size, one wrap is enough and the slot read is never the
        // one about to be written.
        int read = predelay_pos - predelay_frames;
        if (read < 0) {
            read += predelay_size;
        }
        const float x = audio_flush_tiny(predelay_line[read] * predelay_feedback + p_src[i]);
        predelay_line[predelay_pos] = x;
        work_input[i] = x;
        // Cleared here because the combs accumulate with +=.
        p_dst[i] = 0.0f;
        predelay_pos++;
    }

    if (highpass > 0) {
        const float c = expf((float)(-TWO_PI * (double)highpass * 6000.0 / (double)mix_rate));
        const float a1 = (float)((1.0 + (double)c) * 0.5);
        // a1 and a2 cancel, so a constant input decays to zero. At highpass 0.5 the corner is 3000
        // Hz, c is about 0.652 and a1 about 0.826.
        const float a2 = (float)(-(1.0 + (double)c) * 0.5);
        for (int i = 0; i < p_count; i++) {
            const float unfiltered = work_input[i];
            const float y = c * hp_prev_out + (a2 * hp_prev_in + a1 * unfiltered);
            work_input[i] = y;
            hp_prev_out = y;
            hp_prev_in = unfiltered;
        }
    }

    // In parallel: every comb reads the same work_input, and their different lengths keep the
    // echoes from falling together.
    for (Comb &comb : combs) {
        const int length = effective_length(comb.size, comb.spread_frames, spread);
        const float pole = comb.damp_pole;
        for (int i = 0; i < p_count; i++) {
            // Uses >= because a lowered spread can shorten the walk between blocks and leave the
            // position beyond the new end.
            if (comb.pos >= length) {
                comb.pos = 0;
            }
            const float r = audio_flush_tiny(comb.line[comb.pos] * comb.feedback);
            comb.damp_state = (1.0f - pole) * r + pole * comb.damp_state;
            comb.line[comb.pos] = work_input[i] + comb.damp_state;
            p_dst[i] += comb.damp_state; // the filtered value, not the raw line
            comb.pos++;
        }
    }

    // In series: each stage takes what the one before left in p_dst.
    for (AllPass &allpass : allpasses) {
        const int length = effective_length(allpass.size, allpass.spread_frames, spread);
        for (int i = 0; i < p_count; i++) {
            int slot = allpass.pos;
            if (allpass.pos >= length) {
                slot = 0;
                allpass.pos = 1;
            } else {
                allpass.pos++;
            }
            const float b = allpass.line[slot];
            // An impulse of 1 leaves as -0.7, then 0.51 one length later, then 0.357: the echoes
            // thicken while the energy in stays the energy out.
            const float t = audio_flush_tiny(b * 0.7f + p_dst[i]);
            allpass.line[slot] = t;
            p_dst[i] = b - t * 0.7f;
        }
    }

    for (int i = 0; i < p_count; i++) {
        p_dst[i] = p_dst[i] * wet * 0.6f + p_src[i] * dry;
    }
}

void ReverbEngine::set_room_size(float p_size) {
    room_size = p_size;
    update_parameters();
}

void ReverbEngine::set_damp(float p_damp) {
    damping = p_damp;
    update_parameters();
}

void ReverbEngine::set_wet(float p_wet) {
    wet = p_wet;
}

void ReverbEngine::set_dry(float p_dry) {
    dry = p_dry;
}

// The damping pole depends on the rate too; it follows at the next set_room_size or set_damp, both
// of which the instance calls before processing.
void ReverbEngine::set_mix_rate(float p_mix_rate) {
    mix_rate = p_mix_rate;
    configure_buffers();
}

void ReverbEngine::set_extra_spread_time(float p_seconds) {
    spread_offset_sec = p_seconds;
    configure_buffers();
}

void ReverbEngine::set_extra_spread(float p_spread) {
    spread = p_spread;
}

void ReverbEngine::set_predelay(float p_ms) {
    predelay_ms = p_ms;
}

void ReverbEngine::set_predelay_feedback(float p_feedback) {
    predelay_feedback = p_feedback;
}

void ReverbEngine::set_highpass(float p_amount) {
    highpass = CLAMP(p_amount, 0.0f, 1.0f);
}

// Settings are fetched afresh here, so a change is heard from the next block on. Needs base, which
// instance() fills in before handing the object out.
void AudioEffectReverbInstance::process(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames, int p_frame_count) {
    for (ReverbEngine &engine : engines) {
        engine.set_predelay(base->get_predelay_msec());
        engine.set_predelay_feedback(base->get_predelay_feedback());
        engine.set_highpass(base->get_hpf());
        engine.set_room_size(base->get_room_size());
        engine.set_damp(base->get_damping());
        engine.set_extra_spread(base->get_spread());
        engine.set_wet(base->get_wet());
        engine.set_dry(base->get_dry());
    }

    // 2500 frames go through as 1024, 1024 and 452.
    for (int done = 0; done < p_frame_count; done += ReverbEngine::INPUT_BUFFER_MAX_SIZE) {
        const int n = MIN((int)ReverbEngine::INPUT_BUFFER_MAX_SIZE, p_frame_count - done);
        const AudioFrame *src = p_src_frames + done;
        AudioFrame *dst = p_dst_frames + done;
        for (int i = 0; i < n; i++) {
            work_src[i] = src[i].l;
        }
        engines[0].process(work_src, work_dst, n);
        // Left must be copied out before the right side reuses both work arrays.
        for (int i = 0; i < n; i++) {
            dst[i].l = work_dst[i];
        }
        for (int i = 0; i < n; i++) {
            work_src[i] = src[i].r;
        }
        engines[1].process(work_src, work_dst, n);
        for (int i = 0; i < n; i++) {
            dst[i].r = work_dst[i];
        }
    }
}

Ref<AudioEffectInstance> AudioEffectReverb::instance() {
    Ref<AudioEffectReverbInstance> made;
    made.instance();
    const float mix_rate = AudioServer::get_singleton()->get_mix_rate();
    made->engines[0].set_mix_rate(mix_rate);
    made->engines[0].set_extra_spread_time(0);
    made->engines[1].set_mix_rate(mix_rate);
    // Just the right engine gets extra length, 23 samples at 44100 Hz; with spread 0 both sides
    // walk equal lengths again.
    made->engines[1].set_extra_spread_time(RIGHT_SPREAD_SEC);
    // A line that could not be allocated has been reported by the allocator; no half-built
    // instance goes on a bus.
    ERR_FAIL_COND_V(!made->engines[0].is_ready() || !made->engines[1].is_ready(), Ref<AudioEffectInstance>());
    made->base = Ref<AudioEffectReverb>(this);
    return made;
}

void AudioEffectReverb::set_predelay_msec(float p_msec) {
    predelay = p_msec;
}

void AudioEffectReverb::set_predelay_feedback(float p_feedback) {
    // Staying below 1 makes the predelay's repeats fade: at 0.4 they come back as 0.4, 0.16,
    // 0.064.
    predelay_fb = p_feedback < 0 ? 0.0f : (double)p_feedback > 0.98 ? 0.98f : p_feedback;
}

void AudioEffectReverb::set_room_size(float p_size) {
    room_size = p_size;
}

void AudioEffectReverb::set_damping(float p_damping) {
    damping = p_damping;
}

void AudioEffectReverb::set_spread(float p_spread) {
    spread = p_spread;
}

void AudioEffectReverb::set_dry(float p_dry) {
    dry = p_dry;
}

void AudioEffectReverb::set_wet(float p_wet) {
    wet = p_wet;
}

// Stored as given; the engine clamps it to [0, 1] when the instance passes it on.
void AudioEffectReverb::set_hpf(float p_hpf) {
    hpf = p_hpf;
}

void AudioEffectReverb::_bind_methods() {
    ClassDB::bind_method("set_predelay_msec", &AudioEffectReverb::set_predelay_msec);
    ClassDB::bind_method("get_predelay_msec", &AudioEffectReverb::get_predelay_msec);
    ClassDB::bind_method("set_predelay_feedback", &AudioEffectReverb::set_predelay_feedback);
    ClassDB::bind_method("get_predelay_feedback", &AudioEffectReverb::get_predelay_feedback);
    ClassDB::bind_method("set_room_size", &AudioEffectReverb::set_room_size);
    ClassDB::bind_method("get_room_size", &AudioEffectReverb::get_room_size);
    ClassDB::bind_method("set_damping", &AudioEffectReverb::set_damping);
    ClassDB::bind_method("get_damping", &AudioEffectReverb::get_damping);
    ClassDB::bind_method("set_spread", &AudioEffectReverb::set_spread);
    ClassDB::bind_method("get_spread", &AudioEffectReverb::get_spread);
    ClassDB::bind_method("set_dry", &AudioEffectReverb::set_dry);
    ClassDB::bind_method("get_dry", &AudioEffectReverb::get_dry);
    ClassDB::bind_method("set_wet", &AudioEffectReverb::set_wet);
    ClassDB::bind_method("get_wet", &AudioEffectReverb::get_wet);
    ClassDB::bind_method("set_hpf", &AudioEffectReverb::set_hpf);
    ClassDB::bind_method("get_hpf", &AudioEffectReverb::get_hpf);

    const StringName cls = "AudioEffectReverb";
    // Setter and getter are looked up by the names bound above, so a rename has to be made in both
    // places.
    const auto real = [&cls](const char *p_name, const char *p_range, const char *p_setter, const char *p_getter) {
        ClassDB::add_property(cls, PropertyInfo(Variant::REAL, p_name, PROPERTY_HINT_RANGE, p_range), p_setter, p_getter);
    };
    ClassDB::add_property_group(cls, "Predelay", "predelay_");
    real("predelay_msec", "20,500,1", "set_predelay_msec", "get_predelay_msec");
    real("predelay_feedback", "0,0.98,0.01", "set_predelay_feedback", "get_predelay_feedback");
    ClassDB::add_property_group(cls, "", "");
    real("room_size", "0,1,0.01", "set_room_size", "get_room_size");
    real("damping", "0,1,0.01", "set_damping", "get_damping");
    real("spread", "0,1,0.01", "set_spread", "get_spread");
    real("hipass", "0,1,0.01", "set_hpf", "get_hpf");
    real("dry", "0,1,0.01", "set_dry", "get_dry");
    real("wet", "0,1,0.01", "set_wet", "get_wet");
}
