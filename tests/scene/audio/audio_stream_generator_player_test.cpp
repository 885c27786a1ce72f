// A generator played through AudioStreamPlayer: what a script pushes is what the bus hears.
#include "servers/audio/effects/audio_stream_generator.h"

#include <gtest/gtest.h>

#include <vector>

#include "scene/audio/audio_stream_player.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/audio_test_driver.h"

namespace {

// Output samples back in full scale: the driver writes 20-bit values shifted left by 11.
float level(const std::vector<int32_t> &p_out, int p_index) {
    return float(p_out[p_index] / 2048) / 1048575.0f;
}

class AudioStreamGeneratorPlayerTest : public SceneTreeTest {
protected:
    AudioTestRig rig; // 44100 Hz, as the generator's default rate
};

TEST_F(AudioStreamGeneratorPlayerTest, PushedFramesReachTheMasterThenSilence) {
    AudioStreamPlayer *player = memnew(AudioStreamPlayer);
    root()->add_child(player);
    Ref<AudioStreamGenerator> generator;
    generator.instance();
    player->set_stream(generator);
    Ref<AudioStreamGeneratorPlayback> playback = player->get_stream_playback();
    ASSERT_TRUE(playback.is_valid());

    PoolVector2Array frames;
    for (int i = 0; i < 1500; i++) {
        frames.push_back(Vector2(0.25f, -0.5f));
    }
    ASSERT_TRUE(playback->push_buffer(frames));
    player->play();

    // Two frames of resampler history first, then the pushed frames as they were.
    std::vector<int32_t> out = rig.driver.mix(1024);
    EXPECT_EQ(out[0], 0);
    for (int i = 2; i < 1024; i++) {
        ASSERT_NEAR(level(out, 2 * i), 0.25f, 1e-5f) << i;
        ASSERT_NEAR(level(out, 2 * i + 1), -0.5f, 1e-5f) << i;
    }
    EXPECT_EQ(playback->get_skips(), 0);

    // The last 478 frames, then silence: the dry ring counts its short blocks.
    out = rig.driver.mix(1024);
    EXPECT_NEAR(level(out, 2 * 477), 0.25f, 1e-5f);
    EXPECT_EQ(out[2 * 600], 0);
    EXPECT_GT(playback->get_skips(), 0);
    EXPECT_TRUE(player->is_playing()); // a generator never ends by itself
}

} // namespace
