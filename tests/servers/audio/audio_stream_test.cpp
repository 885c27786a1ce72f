#include "servers/audio/audio_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/test_utils/audio_test_driver.h"

namespace {

// A source whose frame n is (n + 1, -(n + 1)) at a rate of its own.
class RampPlayback : public AudioStreamPlaybackResampled {
public:
    float rate = 44100;
    bool playing = false;
    int pulled = 0; // frames handed out

    void start(float) override {
        playing = true;
        pulled = 0;
        _prime_resampler();
    }
    void stop() override { playing = false; }
    bool is_playing() const override { return playing; }
    int get_loop_count() const override { return 0; }
    float get_playback_position() const override { return pulled / rate; }
    void seek(float) override {}

protected:
    void _mix_internal(AudioFrame *p_buffer, int p_frames) override {
        for (int i = 0; i < p_frames; i++, pulled++) {
            p_buffer[i] = AudioFrame(float(pulled + 1), -float(pulled + 1));
        }
    }
    float get_stream_sampling_rate() override { return rate; }
};

TEST(AudioStreamResampled, StepTable) {
    EXPECT_EQ(AudioStreamPlaybackResampled::resample_step(22050, 1, 44100, 1), 32768u);
    EXPECT_EQ(AudioStreamPlaybackResampled::resample_step(44100, 1, 44100, 1), 65536u);
    EXPECT_EQ(AudioStreamPlaybackResampled::resample_step(44100, 2, 44100, 1), 131072u);
    EXPECT_EQ(AudioStreamPlaybackResampled::resample_step(44100, 0, 44100, 1), 0u);
    // undefined steps hold the position
    EXPECT_EQ(AudioStreamPlaybackResampled::resample_step(44100, -1, 44100, 1), 0u);
    EXPECT_EQ(AudioStreamPlaybackResampled::resample_step(44100, NAN, 44100, 1), 0u);
    EXPECT_EQ(AudioStreamPlaybackResampled::resample_step(44100, INFINITY, 44100, 1), 0u);
    EXPECT_EQ(AudioStreamPlaybackResampled::resample_step(44100, 1, 0, 1), 0u);
}

TEST(AudioStreamResampled, UnitStepReproducesTheSourceTwoFramesLate) {
    AudioTestRig rig;
    Ref<RampPlayback> playback(memnew(RampPlayback));
    playback->start(0);
    std::vector<AudioFrame> out(300, AudioFrame(9, 9));
    playback->mix(out.data(), 1.0f, 0);
    EXPECT_EQ(out[0], AudioFrame(9, 9)); // nothing written
    playback->mix(out.data(), 1.0f, 300);
    EXPECT_EQ(out[0], AudioFrame(0, 0));
    EXPECT_EQ(out[1], AudioFrame(0, 0));
    for (int i = 2; i < 300; i++) {
        ASSERT_EQ(out[i], AudioFrame(float(i - 1), -float(i - 1))) << i;
    }
    EXPECT_EQ(playback->pulled, 512); // two blocks: the primer and one refill
}

TEST(AudioStreamResampled, HalfRateInterpolatesAndStoppedSourcesFadeOut) {
    AudioTestRig rig;
    Ref<RampPlayback> playback(memnew(RampPlayback));
    playback->rate = 22050;
    playback->start(0);
    std::vector<AudioFrame> out(8);
    playback->mix(out.data(), 1.0f, 8);
    // positions 0, 0.5, 1, 1.5 ... over history 0, 0, 0 then 1, 2, 3: the Catmull-Rom midpoints
    EXPECT_EQ(out[0].l, 0.0f);
    EXPECT_EQ(out[2].l, 0.0f);
    EXPECT_FLOAT_EQ(out[3].l, 0.4375f);
    EXPECT_FLOAT_EQ(out[4].l, 1.0f);
    EXPECT_FLOAT_EQ(out[6].l, 2.0f);

    // A zero mix rate has nothing to convert to: silence, no undefined step.
    rig.driver.mix_rate = 0;
    std::vector<AudioFrame> silent(4, AudioFrame(5, 5));
    playback->mix(silent.data(), 1.0f, 4);
    EXPECT_EQ(silent, std::vector<AudioFrame>(4));
    rig.driver.mix_rate = 44100;

    playback->stop();
    playback->rate = 44100;
    std::vector<AudioFrame> tail(600);
    playback->mix(tail.data(), 1.0f, 600);
    EXPECT_NE(tail[0].l, 0.0f); // what was buffered still comes out
    EXPECT_EQ(tail[599], AudioFrame(0, 0));
    EXPECT_EQ(playback->pulled, 256);
}

} // namespace
