#include "servers/audio/effects/audio_effect_reverb.h"

#include <gtest/gtest.h>

#include "core/object/class_db.h"
#include "tests/servers/audio/effects/effect_test_utils.h"
#include "tests/test_utils/audio_test_driver.h"

namespace {

class AudioEffectReverbTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ClassDB::register_virtual_class<AudioEffect>();
        ClassDB::register_virtual_class<AudioEffectInstance>();
        ClassDB::register_class<AudioEffectReverb>();
        ClassDB::register_virtual_class<AudioEffectReverbInstance>();
    }

    AudioTestRig rig; // 44100 Hz
    Ref<AudioEffectReverb> effect;

    void SetUp() override { effect.instance(); }

    // Index of the first frame whose left (or right) sample is not exactly 0.
    static int first_sound(const std::vector<AudioFrame> &p_frames, bool p_right) {
        for (size_t i = 0; i < p_frames.size(); i++) {
            if ((p_right ? p_frames[i].r : p_frames[i].l) != 0.0f) {
                return (int)i;
            }
        }
        return -1;
    }
    static double energy(const std::vector<AudioFrame> &p_frames, int p_from, int p_count) {
        double sum = 0.0;
        for (int i = p_from; i < p_from + p_count; i++) {
            sum += (double)p_frames[i].l * p_frames[i].l + (double)p_frames[i].r * p_frames[i].r;
        }
        return sum;
    }
};

TEST_F(AudioEffectReverbTest, TheTailBuildsThenDecays) {
    effect->set_dry(0.0f);
    const std::vector<AudioFrame> out = run_effect(effect->instance(), impulse_frames(6 * 44100));
    // Half-second windows from half a second on: each quieter than the one before.
    double previous = energy(out, 22050, 22050);
    EXPECT_GT(previous, 1e-3);
    for (int window = 2; window < 12; window++) {
        const double now = energy(out, window * 22050, 22050);
        EXPECT_LT(now, previous) << window;
        previous = now;
    }
    // Five seconds on, what is left is far below the start.
    EXPECT_LT(energy(out, 5 * 44100, 44100), 1e-4 * energy(out, 0, 44100));
}

TEST_F(AudioEffectReverbTest, TheRightSideIsLongerBySpread) {
    // The shortest comb is 1116 samples; the right side's lines are 23 longer at spread 1, and
    // as long as the left's at spread 0.
    effect->set_dry(0.0f);
    std::vector<AudioFrame> out = run_effect(effect->instance(), impulse_frames(4096));
    EXPECT_EQ(first_sound(out, false), 1116);
    EXPECT_EQ(first_sound(out, true), 1139);

    effect->set_spread(0.0f);
    out = run_effect(effect->instance(), impulse_frames(4096));
    EXPECT_EQ(first_sound(out, false), 1116);
    EXPECT_EQ(first_sound(out, true), 1116);

    // A spread above 1 would walk past the end of the lines: it acts as 1.
    effect->set_spread(1.0f);
    const std::vector<AudioFrame> full = run_effect(effect->instance(), sine_frames(8192, 300.0));
    effect->set_spread(5.0f);
    out = run_effect(effect->instance(), sine_frames(8192, 300.0));
    for (size_t i = 0; i < out.size(); i++) {
        ASSERT_TRUE(out[i] == full[i]) << i;
    }
}

TEST_F(AudioEffectReverbTest, DryAndWetMix) {
    const std::vector<AudioFrame> input = sine_frames(4096, 440.0, 0.8f, -0.5f);
    effect->set_wet(0.0f);
    effect->set_dry(0.7f);
    std::vector<AudioFrame> out = run_effect(effect->instance(), input);
    for (size_t i = 0; i < input.size(); i++) {
        ASSERT_EQ(out[i].l, input[i].l * 0.7f) << i;
        ASSERT_EQ(out[i].r, input[i].r * 0.7f) << i;
    }

    // Dry 0: the reverberated signal alone, scaled by wet x 0.6, so doubling wet doubles it.
    effect->set_dry(0.0f);
    effect->set_wet(0.25f);
    const std::vector<AudioFrame> quarter = run_effect(effect->instance(), input);
    effect->set_wet(0.5f);
    out = run_effect(effect->instance(), input);
    for (size_t i = 0; i < input.size(); i++) {
        ASSERT_NEAR(out[i].l, 2.0f * quarter[i].l, 1e-6f) << i;
    }
}

TEST_F(AudioEffectReverbTest, ChunkSizeDoesNotChangeTheOutput) {
    const std::vector<AudioFrame> input = sine_frames(2500, 700.0);
    const std::vector<AudioFrame> whole = run_effect(effect->instance(), input, 2500);
    Ref<AudioEffectInstance> instance = effect->instance();
    std::vector<AudioFrame> pieces(2500);
    instance->process(input.data(), pieces.data(), 1024);
    instance->process(input.data() + 1024, pieces.data() + 1024, 1024);
    instance->process(input.data() + 2048, pieces.data() + 2048, 452);
    for (size_t i = 0; i < input.size(); i++) {
        ASSERT_TRUE(whole[i] == pieces[i]) << i;
    }
}

TEST_F(AudioEffectReverbTest, OutOfRangeSettingsAreTamed) {
    effect->set_predelay_feedback(1.5f);
    EXPECT_EQ(effect->get_predelay_feedback(), 0.98f);
    effect->set_predelay_feedback(-1.0f);
    EXPECT_EQ(effect->get_predelay_feedback(), 0.0f);

    // High-pass above 1 acts as 1; room size outside [0, 1] keeps the comb feedback in its limits.
    effect->set_dry(0.0f);
    effect->set_hpf(1.0f);
    const std::vector<AudioFrame> one = run_effect(effect->instance(), sine_frames(4096, 200.0));
    effect->set_hpf(7.0f);
    std::vector<AudioFrame> out = run_effect(effect->instance(), sine_frames(4096, 200.0));
    for (size_t i = 0; i < out.size(); i++) {
        ASSERT_TRUE(out[i] == one[i]) << i;
    }
    effect->set_room_size(50.0f);
    effect->set_predelay_msec(1e9f);
    out = run_effect(effect->instance(), impulse_frames(5 * 44100));
    EXPECT_LT(energy(out, 4 * 44100, 44100), energy(out, 0, 44100));
}

} // namespace
