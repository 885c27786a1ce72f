#include "servers/audio/effects/audio_effect_distortion.h"

#include <gtest/gtest.h>

#include "core/object/class_db.h"
#include "tests/servers/audio/effects/effect_test_utils.h"
#include "tests/test_utils/audio_test_driver.h"

namespace {

class AudioEffectDistortionTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ClassDB::register_virtual_class<AudioServer>();
        ClassDB::register_virtual_class<AudioEffect>();
        ClassDB::register_virtual_class<AudioEffectInstance>();
        ClassDB::register_class<AudioEffectDistortion>();
        ClassDB::register_virtual_class<AudioEffectDistortionInstance>();
    }

    AudioTestRig rig;

    // With the splitting corner far above the mix rate the pole is 0: the low band is the input
    // itself and nothing passes unshaped, so the curve shows alone.
    static Ref<AudioEffectDistortion> curve(int p_mode, float p_drive) {
        Ref<AudioEffectDistortion> made;
        made.instance();
        made->set("mode", p_mode);
        made->set("drive", p_drive);
        made->set("keep_hf_hz", 1.0e9f);
        return made;
    }
};

TEST_F(AudioEffectDistortionTest, CurvesOnTheLowBand) {
    const struct {
        int mode;
        float drive;
        float in;
        float out;
    } cases[] = {
        {AudioEffectDistortion::MODE_CLIP, 0.0f, 0.5f, 0.4999653f}, // 0.5^1.0001
        {AudioEffectDistortion::MODE_CLIP, 0.0f, 1.5f, 1.0f},
        {AudioEffectDistortion::MODE_CLIP, 0.0f, -2.0f, -1.0f},
        {AudioEffectDistortion::MODE_ATAN, 1.0f, 0.5f, 0.1110403f}, // atan(499.5005) / (9 atan(999.001))
        {AudioEffectDistortion::MODE_LOFI, 1.0f, 0.3f, 0.25f},      // quarters
        {AudioEffectDistortion::MODE_LOFI, 1.0f, 0.375f, 0.5f},     // a half goes up
        {AudioEffectDistortion::MODE_OVERDRIVE, 0.0f, 0.5f, 0.3967253f},
        {AudioEffectDistortion::MODE_WAVESHAPE, 0.5f, 0.5f, 0.7499975f}, // k = 1 / 0.50001
        {7, 1.0f, 0.5f, 0.5f},                                           // no such curve: gain alone
    };
    for (const auto &c : cases) {
        const std::vector<AudioFrame> out = run_block(curve(c.mode, c.drive)->instance(), constant_frames(2, c.in, 0.0f));
        EXPECT_NEAR(out[1].l, c.out, 2e-6f) << c.mode << " " << c.in;
        EXPECT_EQ(out[1].r, 0.0f) << c.mode; // every curve maps silence to silence
    }
}

TEST_F(AudioEffectDistortionTest, HighBandPassesUnclippedBesideTheClippedLowBand) {
    Ref<AudioEffectDistortion> effect;
    effect.instance();
    EXPECT_EQ(int(effect->get("mode")), 0);
    EXPECT_EQ(float(effect->get("keep_hf_hz")), 16000.0f);
    // 16000 Hz at 44100: pole a = e^(-2π·16000/44100) ≈ 0.1023. A first sample of 3 splits into a
    // low band of 3·(1 - a) ≈ 2.693, clipped to 1, and a high band of 3·a ≈ 0.307 added back.
    const double a = exp(-6.283185307179586 * 16000.0 / 44100.0);
    const std::vector<AudioFrame> out = run_block(effect->instance(), constant_frames(1, 3.0f, 0.0f));
    EXPECT_NEAR(out[0].l, 1.0 + 3.0 * a, 1e-5);
}

// The filter memory is flushed below 2^-111: after a tiny click fades, the output is exact silence
// from the fifth frame on (a memory left to decay, 1e-36 by frame 6, would leave a tiny non-zero:
// the curve's exponent 1.0001 shapes it, the high band subtracts it unshaped).
TEST_F(AudioEffectDistortionTest, TinyMemoryBecomesExactZero) {
    Ref<AudioEffectDistortion> effect;
    effect.instance();
    std::vector<AudioFrame> in = constant_frames(16, 0.0f, 0.0f);
    in[0] = AudioFrame(1.0e-30f, 0.0f);
    const std::vector<AudioFrame> out = run_block(effect->instance(), in);
    EXPECT_NE(out[0].l, 0.0f);
    for (int i = 6; i < 16; i++) {
        EXPECT_EQ(out[size_t(i)].l, 0.0f) << i;
        EXPECT_EQ(out[size_t(i)].r, 0.0f) << i; // the right channel has its own memory
    }
}

} // namespace
