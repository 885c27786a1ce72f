#ifndef VEXEL_AUDIO_STREAM_OGG_VORBIS_H
#define VEXEL_AUDIO_STREAM_OGG_VORBIS_H

// AudioStreamOGGVorbis keeps a whole Ogg Vorbis file in memory, undecoded; each playback opens its
// own stb_vorbis decoder over the shared bytes and decodes while the audio server mixes, at the
// file's own rate (the resampling base converts to the mix rate).
//
// set_data measures, by doubling from 1 KiB, how much working memory a decoder needs for this file;
// every playback gets a block of that size, so decoding never touches the general heap.

#include "servers/audio/audio_stream.h"

struct stb_vorbis;

class AudioStreamOGGVorbis;

class AudioStreamPlaybackOGGVorbis : public AudioStreamPlaybackResampled {
    VXCLASS(AudioStreamPlaybackOGGVorbis, AudioStreamPlaybackResampled);
    friend class AudioStreamOGGVorbis;

    stb_vorbis *ogg_stream = nullptr; // null until opened
    void *alloc_buffer = nullptr;     // the decoder's whole memory; null until instance_playback
    AudioDataShare data;              // the bytes the decoder reads, kept while it lives
    uint32_t frames_mixed = 0;        // decoder position in frames
    bool active = false;
    int loops = 0; // wraps to the loop offset since the last start
    Ref<AudioStreamOGGVorbis> vorbis_stream;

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

    AudioStreamPlaybackOGGVorbis() {}
    ~AudioStreamPlaybackOGGVorbis() override;
};

class AudioStreamOGGVorbis : public AudioStream {
    VXCLASS(AudioStreamOGGVorbis, AudioStream);
    friend class AudioStreamPlaybackOGGVorbis;

public:
    enum {
        MAX_TEST_MEM = 1 << 30, // decoder memory is measured below this
        FIRST_TEST_MEM = 1024,
    };

private:
    AudioDataShare data;      // a copy of the file; empty when none
    int decode_mem_size = 0;  // a power of two of at least 1024 once data is set
    float sample_rate = 1.0f; // frames per second
    int channels = 1;
    float length = 0.0f; // seconds
    bool loop = false;
    float loop_offset = 0.0f; // seconds

protected:
    static void _bind_methods();

public:
    // Takes a copy of a whole Ogg Vorbis file; a file the decoder refuses changes nothing.
    void set_data(const PoolVector<uint8_t> &p_data);
    PoolVector<uint8_t> get_data() const;
    void set_loop(bool p_enable) { loop = p_enable; }
    bool has_loop() const { return loop; }
    void set_loop_offset(float p_seconds) { loop_offset = p_seconds; }
    float get_loop_offset() const { return loop_offset; }

    int get_decode_mem_size() const { return decode_mem_size; }
    int get_channels() const { return channels; }
    float get_sample_rate() const { return sample_rate; }

    Ref<AudioStreamPlayback> instance_playback() override;
    String get_stream_name() const override { return ""; }
    float get_length() const override { return length; }
    String get_base_extension() const override { return "oggstr"; }

    AudioStreamOGGVorbis() {}
};

#endif // VEXEL_AUDIO_STREAM_OGG_VORBIS_H
