#ifndef VEXEL_AUDIO_STREAM_MP3_H
#define VEXEL_AUDIO_STREAM_MP3_H

// AudioStreamMP3 keeps a whole MP3 file in memory; each playback opens its own decoder record over
// the shared bytes and decodes while the audio server mixes, one frame per decoder read, at the
// file's own rate (the resampling base converts to the mix rate).

#include "servers/audio/audio_stream.h"

struct mp3dec_ex_t;

class AudioStreamMP3;

class AudioStreamPlaybackMP3 : public AudioStreamPlaybackResampled {
    VXCLASS(AudioStreamPlaybackMP3, AudioStreamPlaybackResampled);
    friend class AudioStreamMP3;

    mp3dec_ex_t *mp3d = nullptr; // from the audio data allocator; null until instance_playback
    AudioDataShare data;         // the bytes the decoder reads, kept while it lives
    uint32_t frames_mixed = 0;   // decoder position in frames
    bool active = false;
    int loops = 0; // wraps to the loop offset since the last start
    Ref<AudioStreamMP3> mp3_stream;

protected:
    void _mix_internal(AudioFrame *p_buffer, int p_frames) override;
    float get_stream_sampling_rate() override;

public:
    void start(float p_from_pos = 0.0) override;
    void stop() override { active = false; }
    bool is_playing() const override { return active; }
    int get_loop_count() const override { return loops; }
    float get_playback_position() const override;
    // Nothing while inactive; a time at or past the length restarts from 0, a negative one too.
    void seek(float p_time) override;

    AudioStreamPlaybackMP3() {}
    ~AudioStreamPlaybackMP3() override;
};

class AudioStreamMP3 : public AudioStream {
    VXCLASS(AudioStreamMP3, AudioStream);
    friend class AudioStreamPlaybackMP3;

    AudioDataShare data;      // a copy of the file; empty when none
    float sample_rate = 1.0f; // frames per second
    int channels = 1;         // 1 or 2
    float length = 0.0f;      // seconds
    bool loop = false;
    float loop_offset = 0.0f; // seconds

protected:
    static void _bind_methods();

public:
    // Takes a copy of a whole MP3 file; bytes in which no frame decodes change nothing.
    void set_data(const PoolVector<uint8_t> &p_data);
    PoolVector<uint8_t> get_data() const;
    void set_loop(bool p_enable) { loop = p_enable; }
    bool has_loop() const { return loop; }
    void set_loop_offset(float p_seconds) { loop_offset = p_seconds; }
    float get_loop_offset() const { return loop_offset; }

    int get_channels() const { return channels; }
    float get_sample_rate() const { return sample_rate; }

    Ref<AudioStreamPlayback> instance_playback() override;
    String get_stream_name() const override { return ""; }
    float get_length() const override { return length; }
    String get_base_extension() const override { return "mp3str"; }

    AudioStreamMP3() {}
};

#endif // VEXEL_AUDIO_STREAM_MP3_H
