#include "servers/audio/effects/audio_effect_delay.h"

#include <gtest/gtest.h>

#include "core/object/class_db.h"
#include "tests/servers/audio/effects/effect_test_utils.h"
#include "tests/test_utils/audio_test_driver.h"

namespace {

class AudioEffectDelayTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ClassDB::register_virtual_class<AudioEffect>();
        ClassDB::register_virtual_class<AudioEffectInstance>();
        ClassDB::register_class<AudioEffectDelay>();
        ClassDB::register_virtual_class<AudioEffectDelayInstance>();
    }

    AudioTestRig rig; // 44100 Hz
    Ref<AudioEffectDelay> effect;

    void SetUp() override { effect.instance(); }
};

const float MINUS_6_DB = expf(-6.0f * 0.115129255f);   // about 0.501
const float MINUS_12_DB = expf(-12.0f * 0.115129255f); // about 0.251

TEST_F(AudioEffectDelayTest, AnImpulseEchoesAtEachTapsOffsetWithItsPan) {
    const std::vector<AudioFrame> out = run_effect(effect->instance(), impulse_frames(30000));
    // Tap 1: 250 ms = 11025 frames, panned 0.2 (left 0.8 of its gain); tap 2: 500 ms = 22050
    // frames, panned -0.4 (right 0.6 of its gain); nothing else.
    for (int i = 0; i < 30000; i++) {
        AudioFrame expected;
        if (i == 0) {
            expected = AudioFrame(1.0f, 1.0f);
        } else if (i == 11025) {
            expected = AudioFrame(0.8f * MINUS_6_DB, MINUS_6_DB);
        } else if (i == 22050) {
            expected = AudioFrame(MINUS_12_DB, 0.6f * MINUS_12_DB);
        }
        ASSERT_NEAR(out[i].l, expected.l, 1e-6f) << i;
        ASSERT_NEAR(out[i].r, expected.r, 1e-6f) << i;
    }
}

TEST_F(AudioEffectDelayTest, TapSwitchesAndAZeroDelay) {
    effect->set_tap2_active(false);
    effect->set_tap1_delay_ms(0.0f); // reads the frame just written
    effect->set_tap1_pan(0.0f);
    effect->set_dry(0.5f);
    std::vector<AudioFrame> out = run_effect(effect->instance(), impulse_frames(23000));
    EXPECT_NEAR(out[0].l, 0.5f + MINUS_6_DB, 1e-6f);
    EXPECT_NEAR(out[0].r, 0.5f + MINUS_6_DB, 1e-6f);
    EXPECT_EQ(out[22050].l, 0.0f); // tap 2 is off, whatever its level

    effect->set_tap1_active(false);
    out = run_effect(effect->instance(), impulse_frames(23000));
    for (int i = 1; i < 23000; i++) {
        ASSERT_EQ(out[i].l, 0.0f) << i;
    }
}

TEST_F(AudioEffectDelayTest, TheFeedbackLineReturnsTheLowPassedOutput) {
    effect->set_tap1_active(false);
    effect->set_tap2_active(false);
    effect->set_feedback_active(true);
    effect->set_feedback_delay_ms(10.0f); // 441 frames
    const std::vector<AudioFrame> out = run_effect(effect->instance(), impulse_frames(1400), 300);

    // Into the line: output x -6 dB x (1 - c), the low-pass pole c = e^(-2 pi 16000 / 44100).
    const float pole = expf(-2.0f * float(M_PI) * 16000.0f / 44100.0f);
    const float once = MINUS_6_DB * (1.0f - pole);
    EXPECT_NEAR(out[441].l, once, 1e-6f);
    EXPECT_NEAR(out[442].l, once * pole, 1e-6f);
    EXPECT_NEAR(out[882].l, once * once, 1e-6f);
    EXPECT_NEAR(out[1323].r, once * once * once, 1e-6f);
    // The pole's tail underflows long before the next pass and is cut to exact zero.
    EXPECT_EQ(out[440].l, 0.0f);
    EXPECT_EQ(out[881].l, 0.0f);
}

TEST_F(AudioEffectDelayTest, DelaysBeyondTheRingWrapAndStayInside) {
    // The ring holds 262144 frames at 44100 Hz (the power of two above 3.1 s).
    effect->set_tap2_active(false);
    effect->set_tap1_pan(0.0f);
    effect->set_tap1_delay_ms((262144.0f + 100.5f) / 44.1f); // 262244 frames: like 100 back
    std::vector<AudioFrame> out = run_effect(effect->instance(), impulse_frames(200));
    EXPECT_NEAR(out[100].l, MINUS_6_DB, 1e-4f);

    // Any feedback length, even one past the ring or negative, keeps the line position inside.
    effect->set_feedback_active(true);
    effect->set_tap1_active(false);
    for (float delay_ms : {1e9f, -5.0f, INFINITY, NAN}) {
        effect->set_feedback_delay_ms(delay_ms);
        out = run_effect(effect->instance(), impulse_frames(2048));
        EXPECT_EQ(out[0].l, 1.0f) << delay_ms;
    }
}

} // namespace
