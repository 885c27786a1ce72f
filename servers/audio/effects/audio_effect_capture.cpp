/*
 * Passes bus audio through unchanged while copying it into a ring buffer that scripts drain. The
 * ring belongs to the effect, so all its instances write to the same one: process puts blocks in,
 * get_buffer takes them out, and neither waits for the other. instance() has to run first, since
 * it sizes the ring and sets the flag the readers check.
 */
#include "servers/audio/effects/audio_effect_capture.h"

#include <cmath>

#include "core/object/class_db.h"
#include "servers/audio_server.h"

void AudioEffectCaptureInstance::process(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames, int p_frame_count) {
    for (int i = 0; i < p_frame_count; i++) {
        p_dst_frames[i] = p_src_frames[i];
    }
    AudioEffectCapture &effect = *base.ptr();
    if (effect.buffer.space_left() < p_frame_count) {
        // The script is behind: drop the whole block rather than wait for it.
        effect.discarded_frames.fetch_add(p_frame_count, std::memory_order_relaxed);
        return;
    }
    const int ret = effect.buffer.write(p_src_frames, p_frame_count);
    ERR_FAIL_COND_MSG(ret != p_frame_count, "Failed to add data to effect capture ring buffer despite sufficient space.");
    effect.pushed_frames.fetch_add(p_frame_count, std::memory_order_relaxed);
}

Ref<AudioEffectInstance> AudioEffectCapture::instance() {
    // The ring is sized once, by the first successful call; later calls keep it but still empty
    // it, dropping frames a script has not read yet.
    if (!buffer_initialized) {
        const float target_buffer_size = AudioServer::get_singleton()->get_mix_rate() * buffer_length_seconds;
        // NaN needs its own test because both range comparisons below are false for it, and it
        // would reach the int conversion.
        ERR_FAIL_COND_V(std::isnan(target_buffer_size), Ref<AudioEffectInstance>());
        ERR_FAIL_COND_V(target_buffer_size <= 0 || target_buffer_size >= (1 << 27), Ref<AudioEffectInstance>());
        buffer.resize(capacity_shift((int)target_buffer_size));
        // Set after the resize with release order, so a thread that sees the flag also sees the
        // finished ring.
        buffer_initialized.store(true, std::memory_order_release);
    }
    clear_buffer();

    Ref<AudioEffectCaptureInstance> made;
    made.instance();
    made->base = Ref<AudioEffectCapture>(this);
    return made;
}

// Only stored here; once the ring exists, a new length no longer changes its size.
void AudioEffectCapture::set_buffer_length(float p_buffer_length_seconds) {
    buffer_length_seconds = p_buffer_length_seconds;
}

bool AudioEffectCapture::can_get_buffer(int p_frames) const {
    return buffer.data_left() >= p_frames;
}

PoolVector2Array AudioEffectCapture::get_buffer(int p_frames) {
    ERR_FAIL_COND_V(!buffer_initialized, PoolVector2Array());
    // Valid counts run from 0 to size - 1, so a request for the full ring size is an error, as is
    // a negative one.
    ERR_FAIL_INDEX_V(p_frames, buffer.size(), PoolVector2Array());
    // Too few frames is a normal state when polling, so it returns empty without an error and
    // leaves the ring untouched.
    if (buffer.data_left() < p_frames || p_frames == 0) {
        return PoolVector2Array(); // served whole or not at all
    }

    PoolVector<AudioFrame> frames;
    PoolVector2Array result;
    // Nothing is taken from the ring unless both arrays exist (the pool has reported otherwise).
    ERR_FAIL_COND_V(frames.resize(p_frames) != OK || result.resize(p_frames) != OK, PoolVector2Array());
    {
        // The inner scope ends write access to the array before read access is taken below.
        PoolVector<AudioFrame>::Write w = frames.write();
        buffer.read(w.ptr(), p_frames);
    }
    PoolVector<AudioFrame>::Read r = frames.read();
    PoolVector2Array::Write out = result.write();
    for (int i = 0; i < p_frames; i++) {
        // Left goes to x and right to y.
        out[i] = Vector2(r[i].l, r[i].r);
    }
    return result;
}

// Drops the frames present when the count is taken; the pushed and discarded totals are not reset.
void AudioEffectCapture::clear_buffer() {
    buffer.discard(buffer.data_left());
}

int AudioEffectCapture::get_frames_available() const {
    ERR_FAIL_COND_V(!buffer_initialized, 0);
    return buffer.data_left();
}

int AudioEffectCapture::get_buffer_length_frames() const {
    ERR_FAIL_COND_V(!buffer_initialized, 0);
    // The capacity chosen when the ring was made, which need not match the seconds set now.
    return buffer.size();
}

void AudioEffectCapture::_bind_methods() {
    ClassDB::bind_method("can_get_buffer", &AudioEffectCapture::can_get_buffer);
    ClassDB::bind_method("get_buffer", &AudioEffectCapture::get_buffer);
    ClassDB::bind_method("clear_buffer", &AudioEffectCapture::clear_buffer);
    ClassDB::bind_method("set_buffer_length", &AudioEffectCapture::set_buffer_length);
    ClassDB::bind_method("get_buffer_length", &AudioEffectCapture::get_buffer_length);
    ClassDB::bind_method("get_frames_available", &AudioEffectCapture::get_frames_available);
    ClassDB::bind_method("get_discarded_frames", &AudioEffectCapture::get_discarded_frames);
    ClassDB::bind_method("get_buffer_length_frames", &AudioEffectCapture::get_buffer_length_frames);
    ClassDB::bind_method("get_pushed_frames", &AudioEffectCapture::get_pushed_frames);
    // The range is a hint for the property; the setter accepts any value, and instance() rejects
    // lengths that give no usable size.
    ClassDB::add_property("AudioEffectCapture",
                          PropertyInfo(Variant::REAL, "buffer_length", PROPERTY_HINT_RANGE, "0.01,10,0.01"),
                          "set_buffer_length", "get_buffer_length");
}
