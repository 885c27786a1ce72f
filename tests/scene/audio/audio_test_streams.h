#ifndef VEXEL_TESTS_AUDIO_TEST_STREAMS_H
#define VEXEL_TESTS_AUDIO_TEST_STREAMS_H

// A stream of one constant frame with a known length, and the conversions the player tests read
// the driver's output with.

#include <cmath>
#include <cstdint>
#include <vector>

#include "servers/audio/audio_stream.h"

// Plays `length` frames of one constant frame, then stops; its position counts frames at 44100.
class ConstantPlayback : public AudioStreamPlayback {
public:
    AudioFrame value;
    int length = 0;
    int position = 0;
    bool playing = false;
    std::vector<float> starts; // every start position, in order
    float last_rate = 0.0f;

    void start(float p_from) override {
        starts.push_back(p_from);
        position = int(p_from * 44100);
        playing = true;
    }
    void stop() override { playing = false; }
    bool is_playing() const override { return playing; }
    int get_loop_count() const override { return 0; }
    float get_playback_position() const override { return position / 44100.0f; }
    void seek(float p_time) override { position = int(p_time * 44100); }
    void mix(AudioFrame *p_buffer, float p_rate_scale, int p_frames) override {
        last_rate = p_rate_scale;
        for (int i = 0; i < p_frames; i++) {
            if (playing && position >= length) {
                playing = false;
            }
            p_buffer[i] = playing ? value : AudioFrame();
            position += playing ? 1 : 0;
        }
    }
};

class ConstantStream : public AudioStream {
public:
    AudioFrame value = AudioFrame(0.25f, 0.25f);
    int length = 100000;
    bool refuse = false; // makes no playback
    Ref<ConstantPlayback> last;

    Ref<AudioStreamPlayback> instance_playback() override {
        if (refuse) {
            return Ref<AudioStreamPlayback>();
        }
        last = Ref<ConstantPlayback>(memnew(ConstantPlayback));
        last->value = value;
        last->length = length;
        return last;
    }
    String get_stream_name() const override { return "Constant"; }
    float get_length() const override { return length / 44100.0f; }
};

// Output samples back in full scale: the driver writes 20-bit values shifted left by 11.
inline float level(const std::vector<int32_t> &p_out, int p_index) {
    return float(p_out[p_index] / 2048) / 1048575.0f;
}

// dB to linear as the player ramps with it.
inline float gain(float p_db) {
    return expf(p_db * 0.115129255f);
}

#endif // VEXEL_TESTS_AUDIO_TEST_STREAMS_H
