/*
 * Carries frames from a script to the mixer through a ring owned by each playback.
 * instance_playback() sizes the ring from the generator's settings at that moment, the push
 * methods fill it, and _mix_internal() drains it at the generator's current rate. A later change
 * of the buffer length therefore reaches new playbacks, while a change of the mix rate also
 * reaches those already made. Frames may be pushed before start(), which does not empty the ring.
 */
#include "servers/audio/effects/audio_stream_generator.h"

#include "core/object/class_db.h"

void AudioStreamGenerator::set_mix_rate(float p_mix_rate) {
    mix_rate = p_mix_rate;
}

void AudioStreamGenerator::set_buffer_length(float p_seconds) {
    buffer_len = p_seconds;
}

Ref<AudioStreamPlayback> AudioStreamGenerator::instance_playback() {
    Ref<AudioStreamGeneratorPlayback> playback;
    playback.instance();
    playback->generator = Ref<AudioStreamGenerator>(this);
    // Pinned to the 32-bit range so the conversion is defined; a count the ring cannot take is
    // reported by its resize and leaves the ring at capacity 1, where every push fails.
    const float wanted = mix_rate * buffer_len;
    // The negated comparison also sends NaN to 0. With the defaults, 44100 * 0.5 asks for 22050
    // frames.
    const int count = !(wanted > 0.0f) ? 0 : wanted >= 2147483647.0f ? INT32_MAX : (int)wanted;
    // The ring takes its size as a power-of-two exponent, not as a frame count.
    playback->buffer.resize(capacity_shift(count));
    playback->buffer.clear();
    return playback;
}

void AudioStreamGenerator::_bind_methods() {
    ClassDB::bind_method("set_mix_rate", &AudioStreamGenerator::set_mix_rate);
    ClassDB::bind_method("get_mix_rate", &AudioStreamGenerator::get_mix_rate);
    ClassDB::bind_method("set_buffer_length", &AudioStreamGenerator::set_buffer_length);
    ClassDB::bind_method("get_buffer_length", &AudioStreamGenerator::get_buffer_length);
    const StringName cls = "AudioStreamGenerator";
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "mix_rate", PROPERTY_HINT_RANGE, "20,192000,1"),
                          "set_mix_rate", "get_mix_rate");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "buffer_length", PROPERTY_HINT_RANGE, "0.01,10,0.01"),
                          "set_buffer_length", "get_buffer_length");
}

bool AudioStreamGeneratorPlayback::push_frame(const Vector2 &p_frame) {
    if (buffer.space_left() < 1) {
        return false;
    }
    const AudioFrame frame(p_frame.x, p_frame.y);
    buffer.write(&frame, 1);
    return true;
}

bool AudioStreamGeneratorPlayback::can_push_buffer(int p_frames) const {
    return buffer.space_left() >= p_frames;
}

bool AudioStreamGeneratorPlayback::push_buffer(const PoolVector2Array &p_frames) {
    const int count = p_frames.size();
    // Testing the whole count first makes the push all or nothing, so a script can retry the same
    // array later without repeating frames. An empty array passes and returns true.
    if (buffer.space_left() < count) {
        return false;
    }
    // Vector2 is two packed reals, laid out as an AudioFrame (left, right).
    static_assert(sizeof(Vector2) == sizeof(AudioFrame), "Vector2 and AudioFrame differ in layout");
    PoolVector2Array::Read r = p_frames.read();
    buffer.write(reinterpret_cast<const AudioFrame *>(r.ptr()), count);
    return true;
}

int AudioStreamGeneratorPlayback::get_frames_available() const {
    return buffer.space_left();
}

void AudioStreamGeneratorPlayback::clear_buffer() {
    ERR_FAIL_COND(active);
    buffer.clear();
    mixed_time = 0.0f;
}

void AudioStreamGeneratorPlayback::_mix_internal(AudioFrame *p_buffer, int p_frames) {
    // The request is limited to what the ring holds; the rest of the block is filled with silence
    // below, since the resampler expects p_frames valid frames.
    const int read = buffer.read(p_buffer, MIN(p_frames, buffer.data_left()));
    if (read < p_frames) {
        for (int i = read; i < p_frames; i++) {
            p_buffer[i] = AudioFrame();
        }
        skips.fetch_add(1, std::memory_order_relaxed); // once per short block
    }
    // Time advances by the full block even when part of it was silence, so the playback position
    // keeps running through an underrun.
    mixed_time += (float)p_frames / generator->get_mix_rate();
}

float AudioStreamGeneratorPlayback::get_stream_sampling_rate() {
    return generator->get_mix_rate();
}

void AudioStreamGeneratorPlayback::start(float p_from_pos) {
    (void)p_from_pos;
    // A position of zero means a new playback, or one cleared or not yet mixed since its last
    // start. Restarting after some mixing skips the priming.
    if (mixed_time == 0.0f) {
        _prime_resampler();
    }
    // The counters are reset after priming, so nothing that priming may add to them is kept. The
    // active flag is stored last, with release order, so a thread that sees it set also sees the
    // resets.
    skips.store(0, std::memory_order_relaxed);
    mixed_time = 0.0f;
    active.store(true, std::memory_order_release);
}

void AudioStreamGeneratorPlayback::stop() {
    active.store(false, std::memory_order_release);
}

void AudioStreamGeneratorPlayback::_bind_methods() {
    ClassDB::bind_method("push_frame", &AudioStreamGeneratorPlayback::push_frame);
    ClassDB::bind_method("can_push_buffer", &AudioStreamGeneratorPlayback::can_push_buffer);
    ClassDB::bind_method("push_buffer", &AudioStreamGeneratorPlayback::push_buffer);
    ClassDB::bind_method("get_frames_available", &AudioStreamGeneratorPlayback::get_frames_available);
    ClassDB::bind_method("get_skips", &AudioStreamGeneratorPlayback::get_skips);
    ClassDB::bind_method("clear_buffer", &AudioStreamGeneratorPlayback::clear_buffer);
}
