#include "servers/audio/effects/audio_stream_generator.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/object/class_db.h"
#include "tests/test_utils/audio_test_driver.h"
#include "tests/test_utils/report_counter.h"

namespace {

class AudioStreamGeneratorTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ClassDB::register_virtual_class<AudioStream>();
        ClassDB::register_virtual_class<AudioStreamPlayback>();
        ClassDB::register_virtual_class<AudioStreamPlaybackResampled>();
        ClassDB::register_class<AudioStreamGenerator>();
        ClassDB::register_virtual_class<AudioStreamGeneratorPlayback>();
    }

    AudioTestRig rig; // the resampler converts to the server's 44100 Hz
    Ref<AudioStreamGenerator> generator;
    Ref<AudioStreamGeneratorPlayback> playback;

    void SetUp() override {
        generator.instance();
        playback = generator->instance_playback();
    }

    static PoolVector2Array frames(int p_count, float p_value) {
        PoolVector2Array out;
        for (int i = 0; i < p_count; i++) {
            out.push_back(Vector2(p_value, -p_value));
        }
        return out;
    }
};

TEST_F(AudioStreamGeneratorTest, TheRingTakesWhatFitsAndNothingMore) {
    EXPECT_EQ(generator->get_stream_name(), "UserFeed");
    EXPECT_EQ(generator->get_length(), 0.0f);
    // 44100 x 0.5 = 22050 frames wanted: a ring of 32768, which holds 32767.
    EXPECT_EQ(playback->get_frames_available(), 32767);
    EXPECT_FALSE(playback->push_buffer(frames(32768, 0.5f)));
    EXPECT_EQ(playback->get_frames_available(), 32767); // none of them stored
    EXPECT_TRUE(playback->push_buffer(frames(32766, 0.5f)));
    EXPECT_TRUE(playback->push_buffer(PoolVector2Array()));
    EXPECT_TRUE(playback->can_push_buffer(1));
    EXPECT_TRUE(playback->push_frame(Vector2(1, 1)));
    EXPECT_EQ(playback->get_frames_available(), 0);
    EXPECT_FALSE(playback->push_frame(Vector2(1, 1)));
    EXPECT_FALSE(playback->can_push_buffer(1));

    // 20 Hz x 0.01 s wants no frame at all: capacity 1, every push fails.
    generator->set_mix_rate(20.0f);
    generator->set_buffer_length(0.01f);
    Ref<AudioStreamGeneratorPlayback> tiny = generator->instance_playback();
    EXPECT_EQ(tiny->get_frames_available(), 0);
    EXPECT_FALSE(tiny->push_frame(Vector2()));
}

TEST_F(AudioStreamGeneratorTest, PushedFramesAreMixedAndADryRingCountsSkips) {
    ASSERT_TRUE(playback->push_buffer(frames(100, 0.25f)));
    playback->start(); // primes the resampler with the first block: 100 frames, then silence
    EXPECT_EQ(playback->get_skips(), 0);      // the priming's skip is reset
    EXPECT_EQ(playback->get_playback_position(), 0.0f);
    EXPECT_EQ(playback->get_frames_available(), 32767);

    // At the server's rate every output frame lands on a source frame, which the cubic resampler
    // returns exactly, two frames late (its history); then the silence the dry ring left.
    std::vector<AudioFrame> out(200);
    playback->mix(out.data(), 1.0f, 200);
    for (int i = 0; i < 200; i++) {
        const float expected = (i >= 2 && i < 102) ? 0.25f : 0.0f;
        ASSERT_EQ(out[i].l, expected) << i;
        ASSERT_EQ(out[i].r, -expected) << i;
    }

    // Three more blocks are pulled from an empty ring: one skip each, and the position counts
    // every frame asked for.
    std::vector<AudioFrame> more(3 * 256);
    playback->mix(more.data(), 1.0f, 3 * 256);
    EXPECT_EQ(playback->get_skips(), 3);
    EXPECT_FLOAT_EQ(playback->get_playback_position(), 3 * (256 / 44100.0f));

    // A short block: 100 frames and 156 of silence, one skip.
    ASSERT_TRUE(playback->push_buffer(frames(100, 0.5f)));
    playback->mix(more.data(), 1.0f, 256);
    EXPECT_EQ(playback->get_skips(), 4);
    EXPECT_EQ(playback->get_frames_available(), 32767);
}

TEST_F(AudioStreamGeneratorTest, ClearingIsRefusedWhilePlaying) {
    ASSERT_TRUE(playback->push_buffer(frames(1000, 0.5f)));
    playback->start();
    {
        ReportCounter reports;
        playback->clear_buffer();
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "Condition \"active\" is true.");
    }
    EXPECT_EQ(playback->get_frames_available(), 32767 - (1000 - 256)); // the priming took 256

    std::vector<AudioFrame> out(2048);
    playback->mix(out.data(), 1.0f, 2048); // runs dry: skips
    const int skips = playback->get_skips();
    EXPECT_GT(skips, 0);
    playback->stop();
    EXPECT_FALSE(playback->is_playing());
    ASSERT_TRUE(playback->push_buffer(frames(10, 0.5f)));
    playback->clear_buffer();
    EXPECT_EQ(playback->get_frames_available(), 32767);
    EXPECT_EQ(playback->get_playback_position(), 0.0f);
    EXPECT_EQ(playback->get_skips(), skips);

    // A stopped playback consumes nothing.
    ASSERT_TRUE(playback->push_buffer(frames(10, 0.5f)));
    playback->mix(out.data(), 1.0f, 2048);
    EXPECT_EQ(playback->get_frames_available(), 32767 - 10);
}

TEST_F(AudioStreamGeneratorTest, APlaybackKeepsItsGeneratorForTheMix) {
    // A script may drop the stream while the playback still mixes: the mix reads its rate.
    generator->set_mix_rate(22050.0f); // half the server's rate: each frame is heard twice
    playback = generator->instance_playback();
    generator.unref();
    ASSERT_TRUE(playback->push_buffer(frames(300, 0.5f)));
    playback->start();
    // 600 output frames take 300 source frames: past the primed block, into a second that the
    // ring fills only in part.
    std::vector<AudioFrame> out(600);
    playback->mix(out.data(), 1.0f, 600);
    EXPECT_EQ(out[100].l, 0.5f);
    EXPECT_EQ(out[101].l, 0.5f);
    EXPECT_FLOAT_EQ(playback->get_playback_position(), 256 / 22050.0f);
    EXPECT_EQ(playback->get_skips(), 1);
}

TEST_F(AudioStreamGeneratorTest, AnImpossibleRingStaysUsable) {
    ReportCounter reports;
    for (float length : {-1.0f, 1e9f, NAN}) {
        generator->set_buffer_length(length);
        Ref<AudioStreamGeneratorPlayback> odd = generator->instance_playback();
        ASSERT_TRUE(odd.is_valid());
        EXPECT_EQ(odd->get_frames_available(), 0);
        EXPECT_FALSE(odd->push_frame(Vector2()));
    }
    EXPECT_EQ(reports.count(), 1); // the count past what the ring can hold
}

} // namespace
