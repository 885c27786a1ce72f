#include "servers/audio/effects/audio_effect_phaser.h"

#include <gtest/gtest.h>

#include "core/object/class_db.h"
#include "tests/servers/audio/effects/effect_test_utils.h"
#include "tests/test_utils/audio_test_driver.h"

namespace {

class AudioEffectPhaserTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ClassDB::register_virtual_class<AudioEffect>();
        ClassDB::register_virtual_class<AudioEffectInstance>();
        ClassDB::register_class<AudioEffectPhaser>();
        ClassDB::register_virtual_class<AudioEffectPhaserInstance>();
    }

    AudioTestRig rig; // 44100 Hz
    Ref<AudioEffectPhaser> effect;

    void SetUp() override { effect.instance(); }
};

TEST_F(AudioEffectPhaserTest, AtNyquistTheChainIsASixFrameDelay) {
    // A corner at half the mix rate gives every stage the coefficient 0: each hands on its
    // previous input.
    effect->set_range_min_hz(22050.0f);
    effect->set_range_max_hz(22050.0f);
    effect->set_feedback(0.0f);
    effect->set_depth(0.5f);
    const std::vector<AudioFrame> out = run_effect(effect->instance(), impulse_frames(32, AudioFrame(1.0f, -2.0f)));
    for (int i = 0; i < 32; i++) {
        const float expected = i == 0 ? 1.0f : i == 6 ? 0.5f : 0.0f;
        ASSERT_EQ(out[i].l, expected) << i;
        ASSERT_EQ(out[i].r, -2.0f * expected) << i;
    }

    // With feedback the chain's output comes round again every six frames.
    effect->set_feedback(0.5f);
    const std::vector<AudioFrame> fed = run_effect(effect->instance(), impulse_frames(32));
    EXPECT_EQ(fed[6].l, 0.5f);
    EXPECT_EQ(fed[13].l, 0.25f); // fed back one frame after it left, then six stages
}

TEST_F(AudioEffectPhaserTest, DepthZeroAndSilencePassUnchanged) {
    const std::vector<AudioFrame> input = sine_frames(4096, 1000.0);
    std::vector<AudioFrame> out = run_effect(effect->instance(), std::vector<AudioFrame>(4096));
    for (const AudioFrame &frame : out) {
        ASSERT_TRUE(frame == AudioFrame());
    }
    effect->set_depth(0.0f);
    out = run_effect(effect->instance(), input);
    for (size_t i = 0; i < input.size(); i++) {
        ASSERT_EQ(out[i].l, input[i].l) << i;
    }
    // The defaults change a tone that sits in the swept range.
    effect->set_depth(1.0f);
    out = run_effect(effect->instance(), input);
    float largest_change = 0.0f;
    for (size_t i = 0; i < input.size(); i++) {
        largest_change = std::max(largest_change, std::fabs(out[i].l - input[i].l));
    }
    EXPECT_GT(largest_change, 0.5f);
}

TEST_F(AudioEffectPhaserTest, AnyRateFoldsThePhaseAndEnds) {
    // Rates far above the mix rate, up to infinite, would keep a subtract-until-below loop going
    // forever; each call must end and give finite audio.
    for (float rate : {100000.0f, 1e12f, 1e30f, INFINITY}) {
        effect->set_rate_hz(rate);
        const std::vector<AudioFrame> out = run_effect(effect->instance(), sine_frames(1024, 440.0));
        for (const AudioFrame &frame : out) {
            ASSERT_TRUE(std::isfinite(frame.l)) << rate;
        }
    }
}

} // namespace
