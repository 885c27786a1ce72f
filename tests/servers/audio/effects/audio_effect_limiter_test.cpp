#include "servers/audio/effects/audio_effect_limiter.h"

#include <gtest/gtest.h>

#include "core/object/class_db.h"
#include "tests/servers/audio/effects/effect_test_utils.h"
#include "tests/test_utils/audio_test_driver.h"

namespace {

class AudioEffectLimiterTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ClassDB::register_virtual_class<AudioEffect>();
        ClassDB::register_virtual_class<AudioEffectInstance>();
        ClassDB::register_class<AudioEffectLimiter>();
        ClassDB::register_virtual_class<AudioEffectLimiterInstance>();
    }

    static Ref<AudioEffectLimiter> make(float p_ceiling_db, float p_threshold_db, float p_soft_clip_db) {
        Ref<AudioEffectLimiter> made;
        made.instance();
        made->set("ceiling_db", p_ceiling_db);
        made->set("threshold_db", p_threshold_db);
        made->set("soft_clip_db", p_soft_clip_db);
        return made;
    }
};

// Defaults: ceiling = makeup = 10^(-0.1/20) ≈ 0.9885531; soft clipping from 10^(-2/20) ≈ 0.7943.
TEST_F(AudioEffectLimiterTest, DefaultsLiftToTheCeilingAndClipThere) {
    Ref<AudioEffectLimiter> limiter;
    limiter.instance();
    const std::vector<AudioFrame> out = run_block(limiter->instance(), {AudioFrame(0.5f, 0.0f), AudioFrame(0.9f, -0.9f),
                                                       AudioFrame(4.0f, -100.0f)});
    EXPECT_NEAR(out[0].l, 0.4942766f, 1e-6f);
    EXPECT_EQ(out[0].r, 0.0f);
    EXPECT_NEAR(out[1].l, 0.9885531f, 1e-6f);
    EXPECT_NEAR(out[1].r, -0.9885531f, 1e-6f);
    EXPECT_NEAR(out[2].l, 0.9885531f, 1e-6f);
    EXPECT_NEAR(out[2].r, -0.9885531f, 1e-6f);
}

// Inside the hint ranges, anything lifted past the soft-clip level lands exactly on the ceiling.
TEST_F(AudioEffectLimiterTest, HotSamplesLandOnTheCeiling) {
    const struct {
        float ceiling_db, threshold_db, soft_clip_db;
    } cases[] = {{-0.1f, 0.0f, 2.0f}, {-6.0f, -3.0f, 0.0f}, {-20.0f, -30.0f, 6.0f}, {-3.0f, 0.0f, 3.5f}};
    for (const auto &c : cases) {
        Ref<AudioEffectLimiter> limiter = make(c.ceiling_db, c.threshold_db, c.soft_clip_db);
        const float ceiling = expf(c.ceiling_db * 0.115129255f);
        const std::vector<AudioFrame> out = run_block(limiter->instance(), constant_frames(1, 1.5f, -1.5f));
        EXPECT_FLOAT_EQ(out[0].l, ceiling) << c.ceiling_db;
        EXPECT_FLOAT_EQ(out[0].r, -ceiling) << c.ceiling_db;
    }
}

TEST_F(AudioEffectLimiterTest, ThresholdLiftsQuietInputAndTheRatioChangesNothing) {
    Ref<AudioEffectLimiter> limiter = make(-0.1f, -10.0f, 2.0f);
    const std::vector<AudioFrame> before = run_block(limiter->instance(), {AudioFrame(0.01f, -0.2f), AudioFrame(0.5f, 0.0f)});
    EXPECT_NEAR(before[0].l, 0.03126079f, 1e-6f); // 9.9 dB up
    limiter->set("soft_clip_ratio", 3.0f);
    const std::vector<AudioFrame> after = run_block(limiter->instance(), {AudioFrame(0.01f, -0.2f), AudioFrame(0.5f, 0.0f)});
    EXPECT_EQ(after[0].l, before[0].l);
    EXPECT_EQ(after[0].r, before[0].r);
    EXPECT_EQ(after[1].l, before[1].l);
}

} // namespace
