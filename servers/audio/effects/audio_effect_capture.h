#ifndef VEXEL_AUDIO_EFFECT_CAPTURE_H
#define VEXEL_AUDIO_EFFECT_CAPTURE_H

// Taps a bus for scripts: every frame passes through unchanged and is copied into a ring owned by
// the effect, from which a script takes frames as Vector2 (left, right). The mixing thread is the
// ring's only writer and the script its only reader, without a lock. A block that does not fit
// whole is dropped whole and counted. Instances also run while their channel is silent.

#include <atomic>
#include <cstdint>

#include "core/templates/ring_buffer.h"
#include "core/variant/variant.h"
#include "servers/audio/audio_effect.h"

class AudioEffectCapture;

class AudioEffectCaptureInstance : public AudioEffectInstance {
    VXCLASS(AudioEffectCaptureInstance, AudioEffectInstance);
    friend class AudioEffectCapture;

    Ref<AudioEffectCapture> base;

public:
    void process(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames, int p_frame_count) override;
    bool process_silence() const override { return true; }
};

class AudioEffectCapture : public AudioEffect {
    VXCLASS(AudioEffectCapture, AudioEffect);
    friend class AudioEffectCaptureInstance;

    RingBuffer<AudioFrame> buffer;              // capacity 1 until the first instance sizes it
    std::atomic<int64_t> discarded_frames{0};   // written by the mixing thread only; never reset
    std::atomic<int64_t> pushed_frames{0};      // likewise
    float buffer_length_seconds = 0.1f;         // read when the ring is sized
    std::atomic<bool> buffer_initialized{false}; // the ring is sized once, for the effect's life

protected:
    static void _bind_methods();

public:
    // Sizes the ring on first use (null, reported, when mix rate x buffer_length is not above 0
    // or reaches 2^27 frames), empties it and makes an instance.
    Ref<AudioEffectInstance> instance() override;

    void set_buffer_length(float p_buffer_length_seconds); // unchecked; used by the first instance only
    float get_buffer_length() const { return buffer_length_seconds; }

    // Script side (the ring's reader).
    bool can_get_buffer(int p_frames) const;
    // p_frames frames, or an empty array when fewer are waiting (or 0 are asked for); a count
    // outside 0..capacity - 1 is reported.
    PoolVector2Array get_buffer(int p_frames);
    void clear_buffer();
    int get_frames_available() const;
    int64_t get_discarded_frames() const { return discarded_frames.load(std::memory_order_relaxed); }
    int get_buffer_length_frames() const;
    int64_t get_pushed_frames() const { return pushed_frames.load(std::memory_order_relaxed); }
};

#endif // VEXEL_AUDIO_EFFECT_CAPTURE_H
