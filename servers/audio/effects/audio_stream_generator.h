#ifndef VEXEL_AUDIO_STREAM_GENERATOR_H
#define VEXEL_AUDIO_STREAM_GENERATOR_H

// A stream whose sound a script makes while it plays: each playback owns a ring of frames that the
// script fills (push_frame, push_buffer) and the mixing thread drains at the generator's mix rate,
// through the resampling base. A ring that runs dry plays silence and counts a skip.

#include <atomic>

#include "core/templates/ring_buffer.h"
#include "core/variant/variant.h"
#include "servers/audio/audio_stream.h"

class AudioStreamGenerator : public AudioStream {
    VXCLASS(AudioStreamGenerator, AudioStream);

    float mix_rate = 44100.0f;    // frames per second the playbacks consume; read while mixing
    float buffer_len = 0.5f;      // seconds each new playback's ring holds

protected:
    static void _bind_methods();

public:
    void set_mix_rate(float p_mix_rate); // unchecked
    float get_mix_rate() const { return mix_rate; }
    void set_buffer_length(float p_seconds); // unchecked; a count outside the ring's range is reported
    float get_buffer_length() const { return buffer_len; }

    Ref<AudioStreamPlayback> instance_playback() override;
    String get_stream_name() const override { return "UserFeed"; }
    float get_length() const override { return 0; }
};

class AudioStreamGeneratorPlayback : public AudioStreamPlaybackResampled {
    VXCLASS(AudioStreamGeneratorPlayback, AudioStreamPlaybackResampled);
    friend class AudioStreamGenerator;

    RingBuffer<AudioFrame> buffer; // written by the script, read by the mixing thread
    std::atomic<int> skips{0};     // source blocks filled only in part since the last start
    std::atomic<bool> active{false};
    float mixed_time = 0.0f; // seconds of source frames asked for since the last start
    // Held, so that the generator whose rate the mix reads outlives every playback it made.
    Ref<AudioStreamGenerator> generator;

protected:
    static void _bind_methods();
    void _mix_internal(AudioFrame *p_buffer, int p_frames) override;
    float get_stream_sampling_rate() override;

public:
    // Script side (the ring's writer). Nothing is stored unless all of it fits.
    bool push_frame(const Vector2 &p_frame);
    bool can_push_buffer(int p_frames) const;
    bool push_buffer(const PoolVector2Array &p_frames);
    int get_frames_available() const; // frames that can still be pushed
    int get_skips() const { return skips.load(std::memory_order_relaxed); }
    // Empties the ring and rewinds; refused (reported) while playing, when the mix may read it.
    void clear_buffer();

    // Player side.
    void start(float p_from_pos = 0.0) override;
    void stop() override;
    bool is_playing() const override { return active.load(std::memory_order_acquire); }
    int get_loop_count() const override { return 0; }
    float get_playback_position() const override { return mixed_time; }
    void seek(float p_time) override { (void)p_time; }
};

#endif // VEXEL_AUDIO_STREAM_GENERATOR_H
