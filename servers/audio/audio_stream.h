#ifndef VEXEL_AUDIO_STREAM_H
#define VEXEL_AUDIO_STREAM_H

// Audio streams hold a sound's data; each play of one makes a playback that carries the position
// and decoder state. Playbacks mix on the audio server's mixing thread; their owner never runs
// start, stop or seek at the same time as mix.
//
// AudioStreamPlaybackResampled is the base of playbacks whose source has a rate of its own: the
// derived class delivers 256-frame blocks at that rate (_mix_internal) and the base converts to
// the mix rate with the caller's pitch and the server's global rate scale (Catmull-Rom cubic).

#include <cstddef>

#include "core/io/resource.h"
#include "core/templates/safe_refcount.h"
#include "core/templates/set.h"
#include "servers/audio/audio_effect.h"

// A block of compressed audio from AudioServer::audio_data_alloc, shared by a stream and every
// decoder opened on it. Replacing a stream's data leaves each live decoder the block it reads until
// the decoder goes; the last holder frees it through AudioServer::audio_data_free. Copies share the
// block (the count is atomic: the mixing thread may drop the last share).
class AudioDataShare {
    struct Block {
        SafeRefCount refs;
        uint8_t *data = nullptr;
        uint32_t size = 0;
    };
    Block *block = nullptr; // null: no data

    void _release();

public:
    // A new block holding a copy of the bytes; empty (reported by the allocator) when it cannot be
    // had, or for zero bytes.
    static AudioDataShare copy_of(const uint8_t *p_data, uint32_t p_size);

    const uint8_t *ptr() const { return block ? block->data : nullptr; }
    uint32_t size() const { return block ? block->size : 0; }
    bool is_null() const { return block == nullptr; }
    // A new byte array with a copy of the block; empty without data or when it cannot be had.
    PoolVector<uint8_t> to_pool_vector() const;
    bool operator==(std::nullptr_t) const { return block == nullptr; }
    bool operator!=(std::nullptr_t) const { return block != nullptr; }
    void clear() { _release(); }

    AudioDataShare() = default;
    AudioDataShare(const AudioDataShare &p_other);
    AudioDataShare &operator=(const AudioDataShare &p_other);
    AudioDataShare(AudioDataShare &&p_other) noexcept : block(p_other.block) { p_other.block = nullptr; }
    AudioDataShare &operator=(AudioDataShare &&p_other) noexcept;
    ~AudioDataShare() { _release(); }
};

// The frame a time in seconds falls on at p_rate frames per second, for a decoder's seek: negative
// and undefined times are frame 0, times past the 32-bit range its last frame.
uint32_t audio_stream_frame_of(float p_seconds, float p_rate);

class AudioStreamPlayback : public Reference {
    VXCLASS(AudioStreamPlayback, Reference);

public:
    virtual void start(float p_from_pos = 0.0) = 0;
    virtual void stop() = 0;
    virtual bool is_playing() const = 0;
    virtual int get_loop_count() const = 0;
    virtual float get_playback_position() const = 0;
    virtual void seek(float p_time) = 0;
    // Overwrites exactly p_frames frames of p_buffer (silence where there is nothing to play).
    virtual void mix(AudioFrame *p_buffer, float p_rate_scale, int p_frames) = 0;
};

class AudioStreamPlaybackResampled : public AudioStreamPlayback {
    VXCLASS(AudioStreamPlaybackResampled, AudioStreamPlayback);

public:
    enum {
        FP_BITS = 16,
        FP_LEN = 1 << FP_BITS,
        INTERNAL_BUFFER_LEN = 256,
        CUBIC_INTERP_HISTORY = 4,
    };

private:
    AudioFrame internal_buffer[INTERNAL_BUFFER_LEN + CUBIC_INTERP_HISTORY]; // history, then a block
    uint64_t mix_offset = 0; // 16.16 read position in the current block

protected:
    // Silences the history, pulls the first block and rewinds; called by start().
    void _prime_resampler();
    virtual void _mix_internal(AudioFrame *p_buffer, int p_frames) = 0;
    virtual float get_stream_sampling_rate() = 0;

public:
    // The 16.16 step for the given rates; 0 (no advance) for a non-finite or negative ratio and
    // for a zero denominator, so no undefined conversion is ever made.
    static uint64_t resample_step(float p_source_rate, float p_rate_scale, float p_mix_rate, float p_global_scale);
    void mix(AudioFrame *p_buffer, float p_rate_scale, int p_frames) override;

    AudioStreamPlaybackResampled();
};

class AudioStream : public Resource {
    VXCLASS(AudioStream, Resource);

protected:
    static void _bind_methods();

public:
    virtual Ref<AudioStreamPlayback> instance_playback() = 0;
    virtual String get_stream_name() const = 0;
    virtual float get_length() const = 0; // seconds; 0 when unknown
    String get_save_class() const override { return "AudioStream"; }
};

// Plays what the audio driver captures, resampled from the driver's rate. Needs
// "audio/enable_audio_input" and a driver that captures; the headless drivers do not, so here a
// microphone playback never becomes active and plays silence.
class AudioStreamPlaybackMicrophone;

class AudioStreamMicrophone : public AudioStream {
    VXCLASS(AudioStreamMicrophone, AudioStream);
    friend class AudioStreamPlaybackMicrophone;

    Set<AudioStreamPlaybackMicrophone *> playbacks; // live playbacks made here; not owned

public:
    Ref<AudioStreamPlayback> instance_playback() override;
    String get_stream_name() const override { return "Microphone"; }
    float get_length() const override { return 0; }
};

class AudioStreamPlaybackMicrophone : public AudioStreamPlaybackResampled {
    VXCLASS(AudioStreamPlaybackMicrophone, AudioStreamPlaybackResampled);
    friend class AudioStreamMicrophone;

    bool active = false;
    unsigned int capture_position = 0; // next sample of the driver's capture ring (two per frame)
    Ref<AudioStreamMicrophone> microphone;

protected:
    void _mix_internal(AudioFrame *p_buffer, int p_frames) override;
    float get_stream_sampling_rate() override;

public:
    void start(float p_from_pos = 0.0) override;
    void stop() override;
    bool is_playing() const override { return active; }
    int get_loop_count() const override { return 0; }
    float get_playback_position() const override { return 0; }
    void seek(float p_time) override { (void)p_time; }
    unsigned int get_capture_position() const { return capture_position; }

    ~AudioStreamPlaybackMicrophone() override;
};

// Plays another stream at a pitch drawn at random on every start, between 1/random_pitch and
// random_pitch.
class AudioStreamPlaybackRandomPitch;

class AudioStreamRandomPitch : public AudioStream {
    VXCLASS(AudioStreamRandomPitch, AudioStream);
    friend class AudioStreamPlaybackRandomPitch;

    Set<AudioStreamPlaybackRandomPitch *> playbacks; // live playbacks made here; not owned
    Ref<AudioStream> audio_stream;
    float random_pitch = 1.1f; // never below 1

protected:
    static void _bind_methods();

public:
    // Gives every live playback a fresh playback of the new stream, used from its next start. Under
    // the audio server's lock: the mixing thread's start copies those references.
    void set_audio_stream(const Ref<AudioStream> &p_audio_stream);
    Ref<AudioStream> get_audio_stream() const { return audio_stream; }
    void set_random_pitch(float p_pitch); // below 1 becomes 1
    float get_random_pitch() const { return random_pitch; }

    Ref<AudioStreamPlayback> instance_playback() override;
    String get_stream_name() const override;
    float get_length() const override;
};

class AudioStreamPlaybackRandomPitch : public AudioStreamPlayback {
    VXCLASS(AudioStreamPlaybackRandomPitch, AudioStreamPlayback);
    friend class AudioStreamRandomPitch;

    Ref<AudioStreamRandomPitch> random_pitch;
    Ref<AudioStreamPlayback> playback; // of the wrapped stream, as of the last change; may be null
    Ref<AudioStreamPlayback> playing;  // copied from `playback` by each start
    float pitch_scale = 1.0f;          // drawn by the last start

public:
    void start(float p_from_pos = 0.0) override;
    void stop() override;
    bool is_playing() const override;
    int get_loop_count() const override;
    float get_playback_position() const override;
    void seek(float p_time) override;
    void mix(AudioFrame *p_buffer, float p_rate_scale, int p_frames) override;
    float get_pitch_scale() const { return pitch_scale; }

    ~AudioStreamPlaybackRandomPitch() override;
};

#endif // VEXEL_AUDIO_STREAM_H
