#include "servers/audio/audio_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "tests/test_utils/audio_test_driver.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/thread_steps.h"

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

// -- Microphone ------------------------------------------------------------------------------------

// Reaches the block reader directly, without the resampler in between.
class MicrophoneProbe : public AudioStreamPlaybackMicrophone {
public:
    using AudioStreamPlaybackMicrophone::_mix_internal;
};

int32_t captured(int p_index) { // the value in the upper 16 bits, as drivers store it
    return int32_t(uint32_t((p_index + 1) * 1000) << 16);
}

TEST(AudioStreamMicrophone, NeedsTheSettingAndACapturingDriver) {
    AudioTestRig rig;
    Ref<AudioStreamMicrophone> mic;
    mic.instance();
    EXPECT_EQ(mic->get_stream_name(), "Microphone");
    Ref<AudioStreamPlayback> playback = mic->instance_playback();
    {
        ReportCounter reports;
        playback->start();
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0),
                  "Need to enable Project settings > Audio > Enable Audio Input option to use capturing.");
    }
    EXPECT_FALSE(playback->is_playing());

    ProjectSettings::get_singleton()->set_setting("audio/enable_audio_input", true);
    playback->start(); // the driver cannot capture: silently inactive
    EXPECT_FALSE(playback->is_playing());
    std::vector<AudioFrame> out(8, AudioFrame(1, 1));
    playback->mix(out.data(), 1.0f, 8);
    for (const AudioFrame &frame : out) {
        EXPECT_EQ(frame.l, 0.0f);
        EXPECT_EQ(frame.r, 0.0f);
    }

    rig.driver.can_capture = true;
    playback->start();
    EXPECT_TRUE(playback->is_playing());
    EXPECT_TRUE(rig.driver.capturing);
    playback.unref(); // destroying a playback stops the capture
    EXPECT_FALSE(rig.driver.capturing);
    ProjectSettings::get_singleton()->set_setting("audio/enable_audio_input", false);
}

TEST(AudioStreamMicrophone, ReadsTheCaptureRingUpToItsFillLevel) {
    AudioTestRig rig;
    ProjectSettings::get_singleton()->set_setting("audio/enable_audio_input", true);
    rig.driver.can_capture = true;
    for (int i = 0; i < 7; i++) { // a ring of 7 samples: a frame can straddle its end
        rig.driver.capture_buffer.push_back(captured(i));
    }
    rig.driver.capture_size = 6; // above the start delay (half the ring: 3)
    Ref<MicrophoneProbe> probe;
    probe.instance();
    probe->start(); // primes a block: three frames, then silence at the fill level
    EXPECT_EQ(probe->get_capture_position(), 6u);
    probe->start(); // already active: the read position stays
    EXPECT_EQ(probe->get_capture_position(), 6u);

    rig.driver.capture_size = 7;
    AudioFrame frames[2];
    probe->_mix_internal(frames, 2);
    EXPECT_FLOAT_EQ(frames[0].l, 7000 / 32768.0f); // sample 6
    EXPECT_FLOAT_EQ(frames[0].r, 1000 / 32768.0f); // sample 0, after the wrap
    EXPECT_FLOAT_EQ(frames[1].l, 2000 / 32768.0f);
    EXPECT_FLOAT_EQ(frames[1].r, 3000 / 32768.0f);
    EXPECT_EQ(probe->get_capture_position(), 3u);

    rig.driver.capture_size = 2; // below the start delay: silence and back to the start
    probe->_mix_internal(frames, 2);
    EXPECT_EQ(frames[0].l, 0.0f);
    EXPECT_EQ(probe->get_capture_position(), 0u);
    probe->stop();
    ProjectSettings::get_singleton()->set_setting("audio/enable_audio_input", false);
}

// -- Random pitch ----------------------------------------------------------------------------------

// Hands out playbacks that record the rate scale of their last mix.
class ProbeStream : public AudioStream {
public:
    class Playback : public AudioStreamPlayback {
    public:
        bool playing = false;
        float last_rate_scale = 0;
        int starts = 0;
        void start(float) override {
            playing = true;
            starts++;
        }
        void stop() override { playing = false; }
        bool is_playing() const override { return playing; }
        int get_loop_count() const override { return 2; }
        float get_playback_position() const override { return 0.5f; }
        void seek(float) override {}
        void mix(AudioFrame *p_buffer, float p_rate_scale, int p_frames) override {
            last_rate_scale = p_rate_scale;
            for (int i = 0; i < p_frames; i++) {
                p_buffer[i] = AudioFrame(0.25f, 0.25f);
            }
        }
    };
    Vector<Ref<Playback>> made;

    Ref<AudioStreamPlayback> instance_playback() override {
        Ref<Playback> playback;
        playback.instance();
        made.push_back(playback);
        return playback;
    }
    String get_stream_name() const override { return "Probe"; }
    float get_length() const override { return 3.0f; }
};

TEST(AudioStreamRandomPitch, DrawsAPitchPerStartAndScalesTheMix) {
    AudioTestRig rig;
    Ref<AudioStreamRandomPitch> random;
    random.instance();
    EXPECT_FLOAT_EQ(random->get_random_pitch(), 1.1f);
    EXPECT_EQ(random->get_stream_name(), "RandomPitch");
    EXPECT_EQ(random->get_length(), 0.0f);
    random->set_random_pitch(0.5f);
    EXPECT_EQ(random->get_random_pitch(), 1.0f);

    // Without a wrapped stream: silent, not playing; start only draws.
    Ref<AudioStreamPlayback> empty = random->instance_playback();
    empty->start();
    EXPECT_FALSE(empty->is_playing());
    AudioFrame out[4] = {AudioFrame(1, 1), AudioFrame(1, 1), AudioFrame(1, 1), AudioFrame(1, 1)};
    empty->mix(out, 1.0f, 4);
    EXPECT_EQ(out[3].l, 0.0f);

    Ref<ProbeStream> probe;
    probe.instance();
    probe->set_name("Step");
    random->set_audio_stream(probe);
    EXPECT_EQ(random->get_stream_name(), "Random: Step");
    EXPECT_EQ(random->get_length(), 3.0f);
    ASSERT_EQ(probe->made.size(), 1); // the existing playback got one
    Ref<AudioStreamPlaybackRandomPitch> playback = random->instance_playback();
    ASSERT_EQ(probe->made.size(), 2);

    playback->start(); // a pitch range of 1: exactly 1
    EXPECT_EQ(playback->get_pitch_scale(), 1.0f);
    random->set_random_pitch(2.0f);
    for (int i = 0; i < 20; i++) {
        playback->start();
        EXPECT_GE(playback->get_pitch_scale(), 0.5f);
        EXPECT_LE(playback->get_pitch_scale(), 2.0f);
        playback->mix(out, 1.0f, 4);
        EXPECT_EQ(probe->made[1]->last_rate_scale, playback->get_pitch_scale());
    }
    EXPECT_TRUE(playback->is_playing());
    EXPECT_EQ(playback->get_loop_count(), 2);

    // A new wrapped stream: fresh playbacks for both, used from the next start only.
    Ref<ProbeStream> other;
    other.instance();
    random->set_audio_stream(other);
    ASSERT_EQ(other->made.size(), 2);
    playback->mix(out, 1.0f, 4);
    EXPECT_EQ(probe->made[1]->starts, 21);
    EXPECT_EQ(other->made[0]->starts + other->made[1]->starts, 0);
    playback->start();
    EXPECT_EQ(other->made[0]->starts + other->made[1]->starts, 1);
    playback->stop();
    EXPECT_FALSE(playback->is_playing());
}

// The swap of wrapped playbacks waits for the audio lock, which the mixing thread holds while it
// starts playbacks.
TEST(AudioStreamRandomPitch, ChangingTheStreamWaitsForTheAudioLock) {
    AudioTestRig rig;
    Ref<AudioStreamRandomPitch> random;
    random.instance();
    Ref<ProbeStream> first;
    first.instance();
    random->set_audio_stream(first);
    Ref<AudioStreamPlayback> playback = random->instance_playback();
    Ref<ProbeStream> second;
    second.instance();

    std::atomic<bool> about_to_swap{false};
    rig.server->lock(); // as the mixing thread
    std::thread changer([&]() {
        about_to_swap = true;
        random->set_audio_stream(second);
    });
    wait_until([&]() { return about_to_swap.load(); });
    yield_to_other_threads();
    playback->start(); // still the first stream's playback
    EXPECT_EQ(first->made[0]->starts, 1);
    rig.server->unlock();
    changer.join();
    ASSERT_EQ(second->made.size(), 1);
    EXPECT_EQ(second->made[0]->starts, 0);
    playback->start();
    EXPECT_EQ(second->made[0]->starts, 1);
}

} // namespace
