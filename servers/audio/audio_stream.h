#ifndef VEXEL_AUDIO_STREAM_H
#define VEXEL_AUDIO_STREAM_H

// Audio streams hold a sound's data; each play of one makes a playback that carries the position
// and decoder state. Playbacks mix on the audio server's mixing thread; their owner never runs
// start, stop or seek at the same time as mix.
//
// AudioStreamPlaybackResampled is the base of playbacks whose source has a rate of its own: the
// derived class delivers 256-frame blocks at that rate (_mix_internal) and the base converts to
// the mix rate with the caller's pitch and the server's global rate scale (Catmull-Rom cubic).

#include "core/io/resource.h"
#include "servers/audio/audio_effect.h"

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

#endif // VEXEL_AUDIO_STREAM_H
