/*
 * Chorus for one bus channel: instance() sizes a ring of past input, and process() cuts each block
 * into chunks that go first to the ring and to the dry output, then are read back once per voice
 * and added on top. The effect object holds the settings, and its instances read them through
 * `base` at each chunk, so a change is heard from the next chunk on. The ring position, oscillator
 * phases and low-pass memories belong to the instance and carry over between calls. Apart from the
 * voice count, the setters store values as given, so the chunk code has to cope with any number.
 */
#include "servers/audio/effects/audio_effect_chorus.h"

#include <cmath>

#include "core/object/class_db.h"
#include "core/templates/ring_buffer.h"
#include "servers/audio_server.h"

namespace {

const int CHUNK_FRAMES = 256; // parameters are read again at most this many frames apart
const double TWO_PI = 6.283185307179586;
// Marks the property whose change changes which others are listed.
const uint32_t USAGE_UPDATE_ALL_IF_MODIFIED = 1 << 16;

// Nearest (ties to even) or truncated conversions that pin values beyond the 32-bit range, so
// that no setting, however wild, makes an undefined conversion.
inline int32_t pinned_int(double p_value) {
    // NaN is the one value that differs from itself. It has to be caught first, because both range
    // tests below are false for it and the cast would be undefined.
    if (!(p_value == p_value)) {
        return 0;
    }
    // The cast drops the fraction, so callers that want the nearest whole number apply nearbyint
    // first. Example: 3e9 comes out as 2147483647.
    return p_value >= 2147483647.0 ? INT32_MAX : p_value <= -2147483648.0 ? INT32_MIN : (int32_t)p_value;
}

// Wide version for the oscillator step; its limits lie just inside the 64-bit range, which ends
// near 9.22e18.
inline int64_t pinned_int64(double p_value) {
    if (!(p_value == p_value)) {
        return 0;
    }
    return p_value >= 9.2e18 ? INT64_C(9200000000000000000)
           : p_value <= -9.2e18 ? -INT64_C(9200000000000000000)
                                : (int64_t)p_value;
}

} // namespace

void AudioEffectChorusInstance::process(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames, int p_frame_count) {
    // A block of 600 frames runs as chunks of 256, 256 and 88; an empty block does nothing.
    for (int done = 0; done < p_frame_count; done += CHUNK_FRAMES) {
        _process_chunk(p_src_frames + done, p_dst_frames + done, MIN(CHUNK_FRAMES, p_frame_count - done));
    }
}

void AudioEffectChorusInstance::_process_chunk(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames,
                                               int p_frame_count) {
    const AudioEffectChorus &fx = *base.ptr();
    // Fixed for the whole call, because each voice reads relative to the same chunk start; the
    // member moves on only at the end.
    const uint32_t pos = input_ring_pos;
    const uint32_t mask = input_ring_mask;

    AudioFrame *ring = input_ring.ptrw();
    // The ring takes the input without the dry gain, so turning dry down does not weaken the
    // voices. The source is not read after this loop, so the output may share its buffer.
    for (int i = 0; i < p_frame_count; i++) {
        ring[(pos + (uint32_t)i) & mask] = p_src_frames[i];
        p_dst_frames[i] = p_src_frames[i] * fx.dry;
    }

    const float mix_rate = AudioServer::get_singleton()->get_mix_rate();
    const double mix_rate_d = mix_rate;
    // The second bound keeps v inside the four-slot arrays.
    for (int v = 0; v < fx.voice_count && v < AudioEffectChorus::MAX_VOICES; v++) {
        const AudioEffectChorus::VoiceSettings &voice = fx.voices[v];

        const double cycles = (double)voice.rate * (double)((float)p_frame_count / mix_rate);
        // The base delay is rounded to whole frames (15 ms at 48000 Hz is 720); only the sweep has
        // a fraction, which is interpolated below.
        int32_t delay = pinned_int(std::nearbyint((double)(float)((double)voice.delay / 1000.0 * mix_rate_d)));
        const float depth = (float)((double)voice.depth / 1000.0 * mix_rate_d);
        // Phase advance per frame, rounded to a whole unit: 0.8 Hz at 48000 Hz gives 1.09, so 1. A
        // negative rate wraps as unsigned and still steps the low 16 bits backwards.
        const uint64_t step = (uint64_t)pinned_int64(std::nearbyint(cycles / p_frame_count * 65536.0));
        // Keeps the read position at least 9 frames behind; compared unsigned, so a negative delay
        // is left as it is and reads about one ring length back.
        const uint32_t least = (uint32_t)pinned_int(depth) + 10u;
        // Example at 48000 Hz: a delay of 1 ms (48 frames) with a depth of 2 ms (96 frames) is
        // raised to 106, so the sweep runs from 10 to 202 frames behind.
        if ((uint32_t)delay < least) {
            delay = (int32_t)least;
        }
        if (voice.cutoff == 0) {
            continue; // silent, and its oscillator and filter stay as they are
        }
        // One-pole coefficient: 8000 Hz at 48000 Hz gives about 0.35. The two weights add up to 1,
        // so a steady signal passes at its own level.
        float pole = expf((float)((double)voice.cutoff * -TWO_PI / mix_rate_d));
        float pole_in = 1.0f - pole;
        if (voice.cutoff >= 16000) {
            pole = 0.0f;
            pole_in = 1.0f;
        }
        const float volume = audio_db_to_linear(voice.level) * fx.wet;
        // Panning only turns down the far side: pan -0.5 gives left 1 and right 0.5, and the
        // centre leaves both at full volume.
        const float volume_l = (float)(volume * CLAMP(1.0 - (double)voice.pan, 0.0, 1.0));
        const float volume_r = (float)(volume * CLAMP(1.0 + (double)voice.pan, 0.0, 1.0));

        uint64_t phase_units = voice_phase[v];
        AudioFrame lowpass = voice_lowpass[v];
        ring = input_ring.ptrw();
        for (int j = 0; j < p_frame_count; j++) {
            // The low 16 bits as a fraction of a cycle: 0x4000 is 0.25, the top of the sine.
            const float phase = (float)(phase_units & 0xFFFF) * (1.0f / 65536.0f);
            const float wave = sinf((float)((double)phase * 2.0 * M_PI));
            const float offset = depth * wave;
            // Rounding down rather than toward zero keeps frac within 0..1 for negative offsets
            // too: -2.25 splits into -3 and 0.75.
            const int32_t whole = pinned_int(floorf(offset));
            const float frac = offset - (float)whole;
            // Drives the waveform inside this chunk only. At 0.8 Hz and 48000 Hz a full chunk
            // walks 256 units here while the stored phase gains 280, so rounding the step does not
            // slow the oscillator over time.
            phase_units += step;

            // pos + j is the slot of the current frame, and a larger offset reads further back.
            // With pos 1000, j 5, delay 720 and whole -3 the slot is 288; results below zero wrap
            // and are masked.
            const uint32_t read = pos - (uint32_t)delay + (uint32_t)j - (uint32_t)whole;
            const AudioFrame a = ring[read & mask];
            const AudioFrame b = ring[(read - 1) & mask]; // one frame older
            // Blends toward the older frame by frac, then smooths; the smoothed value is both the
            // output and the memory for the next frame.
            lowpass.l = ((b.l - a.l) * frac + a.l) * pole_in + lowpass.l * pole;
            lowpass.r = ((b.r - a.r) * frac + a.r) * pole_in + lowpass.r * pole;
            p_dst_frames[j].l += volume_l * lowpass.l;
            p_dst_frames[j].r += volume_r * lowpass.r;
        }
        voice_lowpass[v] = lowpass;
        // The stored phase advances by the chunk's total, rounded once, not by frames * step.
        voice_phase[v] += (uint64_t)(int64_t)pinned_int(std::nearbyint((double)(float)(65536.0 * cycles)));
    }
    // Moves only after the last voice has read. The 32-bit wrap is harmless because the ring
    // length, a power of two, divides 2^32.
    input_ring_pos += (uint32_t)p_frame_count;
}

// Sets up the two voices that are active by default, with different delays and rates and opposite
// pans; the other two keep the defaults of VoiceSettings.
AudioEffectChorus::AudioEffectChorus() {
    voices[0].delay = 15.0f;
    voices[0].rate = 0.8f;
    voices[0].depth = 2.0f;
    voices[0].level = 0.0f;
    voices[0].cutoff = 8000.0f;
    voices[0].pan = -0.5f;

    voices[1].delay = 20.0f;
    voices[1].rate = 1.2f;
    voices[1].depth = 3.0f;
    voices[1].level = 0.0f;
    voices[1].cutoff = 8000.0f;
    voices[1].pan = 0.5f;
}

Ref<AudioEffectInstance> AudioEffectChorus::instance() {
    Ref<AudioEffectChorusInstance> made;
    made.instance();
    // The instance holds a reference to the effect, which keeps the settings it reads alive.
    made->base = Ref<AudioEffectChorus>(this);

    // Room for 0.24 seconds at the current rate; fixed for the instance's life.
    const float mix_rate = AudioServer::get_singleton()->get_mix_rate();
    // At 48000 Hz this asks for about 11520 frames. The longest sweep the editor offers, 50 + 20
    // ms, needs 3360 plus the chunk itself.
    const uint32_t length = 1u << capacity_shift((int)(mix_rate * 0.24f));
    made->input_ring_mask = length - 1;
    // When the ring cannot be allocated the caller gets a null reference, not an instance without
    // a ring.
    ERR_FAIL_COND_V(made->input_ring.resize(length) != OK, Ref<AudioEffectInstance>());
    return made;
}

// A refused count leaves the old one in place.
void AudioEffectChorus::set_voice_count(int p_voices) {
    ERR_FAIL_COND(p_voices < 1 || p_voices > MAX_VOICES);
    voice_count = p_voices;
}

// The index is checked but the delay is not; the editor range is only a hint, and _process_chunk()
// pins and raises what it finds. The other voice setters work the same way.
void AudioEffectChorus::set_voice_delay_ms(int p_voice, float p_delay_ms) {
    ERR_FAIL_INDEX(p_voice, MAX_VOICES);
    voices[p_voice].delay = p_delay_ms;
}
float AudioEffectChorus::get_voice_delay_ms(int p_voice) const {
    ERR_FAIL_INDEX_V(p_voice, MAX_VOICES, 0);
    return voices[p_voice].delay;
}
void AudioEffectChorus::set_voice_rate_hz(int p_voice, float p_rate_hz) {
    ERR_FAIL_INDEX(p_voice, MAX_VOICES);
    voices[p_voice].rate = p_rate_hz;
}
float AudioEffectChorus::get_voice_rate_hz(int p_voice) const {
    ERR_FAIL_INDEX_V(p_voice, MAX_VOICES, 0);
    return voices[p_voice].rate;
}
void AudioEffectChorus::set_voice_depth_ms(int p_voice, float p_depth_ms) {
    ERR_FAIL_INDEX(p_voice, MAX_VOICES);
    voices[p_voice].depth = p_depth_ms;
}
float AudioEffectChorus::get_voice_depth_ms(int p_voice) const {
    ERR_FAIL_INDEX_V(p_voice, MAX_VOICES, 0);
    return voices[p_voice].depth;
}
void AudioEffectChorus::set_voice_level_db(int p_voice, float p_level_db) {
    ERR_FAIL_INDEX(p_voice, MAX_VOICES);
    voices[p_voice].level = p_level_db;
}
float AudioEffectChorus::get_voice_level_db(int p_voice) const {
    ERR_FAIL_INDEX_V(p_voice, MAX_VOICES, 0);
    return voices[p_voice].level;
}
void AudioEffectChorus::set_voice_cutoff_hz(int p_voice, float p_cutoff_hz) {
    ERR_FAIL_INDEX(p_voice, MAX_VOICES);
    voices[p_voice].cutoff = p_cutoff_hz;
}
float AudioEffectChorus::get_voice_cutoff_hz(int p_voice) const {
    ERR_FAIL_INDEX_V(p_voice, MAX_VOICES, 0);
    return voices[p_voice].cutoff;
}
void AudioEffectChorus::set_voice_pan(int p_voice, float p_pan) {
    ERR_FAIL_INDEX(p_voice, MAX_VOICES);
    voices[p_voice].pan = p_pan;
}
float AudioEffectChorus::get_voice_pan(int p_voice) const {
    ERR_FAIL_INDEX_V(p_voice, MAX_VOICES, 0);
    return voices[p_voice].pan;
}

// Scales each voice on top of its own level; the dry path is not touched.
void AudioEffectChorus::set_wet(float p_wet) {
    wet = p_wet;
}

void AudioEffectChorus::set_dry(float p_dry) {
    dry = p_dry;
}

void AudioEffectChorus::_validate_property(PropertyInfo &r_property) const {
    if (!r_property.name.begins_with("voice/")) {
        return;
    }
    // Property names count voices from 1: with voice_count 2, "voice/3/pan" is hidden and
    // "voice/2/pan" stays. Hidden voices keep their stored values.
    const int voice = r_property.name.get_slice("/", 1).to_int();
    if (voice_count < voice) {
        r_property.usage = 0;
    }
}

void AudioEffectChorus::_bind_methods() {
    ClassDB::bind_method("set_voice_count", &AudioEffectChorus::set_voice_count);
    ClassDB::bind_method("get_voice_count", &AudioEffectChorus::get_voice_count);
    ClassDB::bind_method("set_voice_delay_ms", &AudioEffectChorus::set_voice_delay_ms);
    ClassDB::bind_method("get_voice_delay_ms", &AudioEffectChorus::get_voice_delay_ms);
    ClassDB::bind_method("set_voice_rate_hz", &AudioEffectChorus::set_voice_rate_hz);
    ClassDB::bind_method("get_voice_rate_hz", &AudioEffectChorus::get_voice_rate_hz);
    ClassDB::bind_method("set_voice_depth_ms", &AudioEffectChorus::set_voice_depth_ms);
    ClassDB::bind_method("get_voice_depth_ms", &AudioEffectChorus::get_voice_depth_ms);
    ClassDB::bind_method("set_voice_level_db", &AudioEffectChorus::set_voice_level_db);
    ClassDB::bind_method("get_voice_level_db", &AudioEffectChorus::get_voice_level_db);
    ClassDB::bind_method("set_voice_cutoff_hz", &AudioEffectChorus::set_voice_cutoff_hz);
    ClassDB::bind_method("get_voice_cutoff_hz", &AudioEffectChorus::get_voice_cutoff_hz);
    ClassDB::bind_method("set_voice_pan", &AudioEffectChorus::set_voice_pan);
    ClassDB::bind_method("get_voice_pan", &AudioEffectChorus::get_voice_pan);
    ClassDB::bind_method("set_wet", &AudioEffectChorus::set_wet);
    ClassDB::bind_method("get_wet", &AudioEffectChorus::get_wet);
    ClassDB::bind_method("set_dry", &AudioEffectChorus::set_dry);
    ClassDB::bind_method("get_dry", &AudioEffectChorus::get_dry);

    const StringName cls = "AudioEffectChorus";
    // Changing the count changes what _validate_property() hides, so the property list has to be
    // built again.
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::INT, "voice_count", PROPERTY_HINT_RANGE, "1,4,1",
                                       PROPERTY_USAGE_DEFAULT | USAGE_UPDATE_ALL_IF_MODIFIED),
                          "set_voice_count", "get_voice_count");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "dry", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_dry",
                          "get_dry");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "wet", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_wet",
                          "get_wet");

    // One row for each per-voice property. The cutoff range starts at 1, so the silencing value 0
    // can only be set from code.
    const struct {
        const char *name;
        const char *range;
        const char *setter;
        const char *getter;
    } rows[] = {
        {"delay_ms", "0,50,0.01", "set_voice_delay_ms", "get_voice_delay_ms"},
        {"rate_hz", "0.1,20,0.1", "set_voice_rate_hz", "get_voice_rate_hz"},
        {"depth_ms", "0,20,0.01", "set_voice_depth_ms", "get_voice_depth_ms"},
        {"level_db", "-60,24,0.1", "set_voice_level_db", "get_voice_level_db"},
        {"cutoff_hz", "1,20500,1", "set_voice_cutoff_hz", "get_voice_cutoff_hz"},
        {"pan", "-1,1,0.01", "set_voice_pan", "get_voice_pan"},
    };
    for (int i = 0; i < MAX_VOICES; i++) {
        const String prefix = "voice/" + itos(i + 1) + "/";
        for (const auto &row : rows) {
            // The setters and getters are shared by the voices; the last argument is the index
            // they receive, so "voice/1/..." goes to index 0.
            ClassDB::add_property(cls, PropertyInfo(Variant::REAL, prefix + row.name, PROPERTY_HINT_RANGE, row.range),
                                  row.setter, row.getter, i);
        }
    }
}
