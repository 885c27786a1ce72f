#include "servers/audio/effects/audio_effect_panner.h"

#include <gtest/gtest.h>

#include "core/object/class_db.h"
#include "tests/servers/audio/effects/effect_test_utils.h"
#include "tests/test_utils/audio_test_driver.h"

namespace {

class AudioEffectPannerTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ClassDB::register_virtual_class<AudioEffect>();
        ClassDB::register_virtual_class<AudioEffectInstance>();
        ClassDB::register_class<AudioEffectPanner>();
        ClassDB::register_virtual_class<AudioEffectPannerInstance>();
    }
};

TEST_F(AudioEffectPannerTest, ChannelGainsFoldTheTurnedDownSideIntoTheOther) {
    const float l = 0.6f;
    const float r = 0.2f;
    const struct {
        float pan;
        float out_l;
        float out_r;
    } cases[] = {
        {0.0f, l, r},
        {1.0f, 0.0f, l + r},
        {-1.0f, l + r, 0.0f},
        {0.5f, 0.5f * l, r + 0.5f * l},
        {-0.5f, l + 0.5f * r, 0.5f * r},
        {2.0f, 0.0f, l + r}, // both gains clamped: as +1
    };
    for (const auto &c : cases) {
        Ref<AudioEffectPanner> effect;
        effect.instance();
        effect->set("pan", c.pan);
        EXPECT_EQ(float(effect->get("pan")), c.pan); // stored unclamped
        const std::vector<AudioFrame> out = run_block(effect->instance(), constant_frames(3, l, r));
        for (const AudioFrame &frame : out) {
            EXPECT_NEAR(frame.l, c.out_l, 1e-6f) << c.pan;
            EXPECT_NEAR(frame.r, c.out_r, 1e-6f) << c.pan;
        }
    }
}

} // namespace
