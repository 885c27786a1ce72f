#ifndef VEXEL_AUDIO_STREAM_SAMPLE_H
#define VEXEL_AUDIO_STREAM_SAMPLE_H

// AudioStreamSample: 8-bit or 16-bit PCM or IMA-ADPCM, mono or stereo, held wholly in memory, with
// an optional forward, ping-pong or backward loop. Its playback resamples linearly in 19.13 fixed
// point and handles the loop itself.
//
// The sample block is data_size + 32 bytes from the audio server's allocator: 16 zero bytes, the
// samples, 16 zero bytes, so interpolation one frame past the end reads silence inside the block.
// set_data swaps the block under the audio server's lock; the mix reads it without one.

#include "servers/audio/audio_stream.h"

class AudioStreamSample;

class AudioStreamPlaybackSample : public AudioStreamPlayback {
    VXCLASS(AudioStreamPlaybackSample, AudioStreamPlayback);

    enum {
        MIX_FRAC_BITS = 13,
        MIX_FRAC_LEN = (1 << MIX_FRAC_BITS),
        MIX_FRAC_MASK = MIX_FRAC_LEN - 1,
    };

    struct IMA_ADPCM_State {
        int16_t step_index = 0;
        int32_t predictor = 0;
        int16_t loop_step_index = 0;
        int32_t loop_predictor = 0;
        int32_t last_nibble = -1;          // index of the last nibble decoded
        int32_t loop_pos = 0x7FFFFFFF;     // nibble at which the loop state is captured; none
    } ima_adpcm[2];

    int64_t offset = 0; // 19.13 frame position
    int sign = 1;       // +1 forward, -1 backward
    bool active = false;
    friend class AudioStreamSample;
    Ref<AudioStreamSample> base;

    template <class Depth, bool is_stereo, bool is_ima_adpcm>
    void do_resample(const Depth *p_src, AudioFrame *p_dst, int64_t &r_offset, int32_t p_increment,
                     uint32_t p_amount, int64_t p_nibble_limit);

public:
    void start(float p_from_pos = 0.0) override;
    void stop() override;
    bool is_playing() const override { return active; }
    int get_loop_count() const override { return 0; }
    float get_playback_position() const override;
    void seek(float p_time) override;
    void mix(AudioFrame *p_buffer, float p_rate_scale, int p_frames) override;
};

class AudioStreamSample : public AudioStream {
    VXCLASS(AudioStreamSample, AudioStream);

public:
    enum Format : int {
        FORMAT_8_BITS,
        FORMAT_16_BITS,
        FORMAT_IMA_ADPCM,
    };

    enum LoopMode : int {
        LOOP_DISABLED,
        LOOP_FORWARD,
        LOOP_PING_PONG,
        LOOP_BACKWARD,
    };

    enum {
        DATA_PAD = 16, // zero bytes on each side of the samples
    };

private:
    friend class AudioStreamPlaybackSample;

    Format format = FORMAT_8_BITS;
    LoopMode loop_mode = LOOP_DISABLED;
    bool stereo = false;
    int loop_begin = 0; // frames; as stored, the mix clamps them to the data
    int loop_end = 0;
    int mix_rate = 44100; // never 0
    void *data = nullptr;
    uint32_t data_bytes = 0;

protected:
    static void _bind_methods();

public:
    void set_format(Format p_format) {
        ERR_FAIL_INDEX(p_format, FORMAT_IMA_ADPCM + 1); // the mix picks the sample reader by format
        format = p_format;
    }
    Format get_format() const { return format; }
    void set_loop_mode(LoopMode p_loop_mode) {
        ERR_FAIL_INDEX(p_loop_mode, LOOP_BACKWARD + 1);
        loop_mode = p_loop_mode;
    }
    LoopMode get_loop_mode() const { return loop_mode; }
    void set_loop_begin(int p_frame) { loop_begin = p_frame; }
    int get_loop_begin() const { return loop_begin; }
    void set_loop_end(int p_frame) { loop_end = p_frame; }
    int get_loop_end() const { return loop_end; }
    void set_mix_rate(int p_hz);
    int get_mix_rate() const { return mix_rate; }
    void set_stereo(bool p_enable) { stereo = p_enable; }
    bool is_stereo() const { return stereo; }

    // Frames in the data, by format and channel count.
    int get_frame_count() const;
    float get_length() const override;
    void set_data(const PoolVector<uint8_t> &p_data);
    PoolVector<uint8_t> get_data() const;
    // Writes the 8-bit or 16-bit samples as a PCM WAV file (".wav" is appended unless the path ends
    // in it), through a temporary file renamed over the target. IMA-ADPCM: ERR_UNAVAILABLE.
    Error save_to_wav(const String &p_path);

    Ref<AudioStreamPlayback> instance_playback() override;
    String get_stream_name() const override { return ""; }
    String get_base_extension() const override { return "sample"; }
    static void register_custom_data_to_otdb() { ClassDB::add_resource_base_extension("sample", "AudioStreamSample"); }

    AudioStreamSample() {}
    ~AudioStreamSample() override;
};

VARIANT_ENUM_CAST(AudioStreamSample::Format)
VARIANT_ENUM_CAST(AudioStreamSample::LoopMode)

#endif // VEXEL_AUDIO_STREAM_SAMPLE_H
