#include "servers/audio/effects/audio_effect_amplify.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/object/class_db.h"

namespace {

class AudioEffectAmplifyTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ClassDB::register_virtual_class<AudioEffect>();
        ClassDB::register_virtual_class<AudioEffectInstance>();
        ClassDB::register_class<AudioEffectAmplify>();
        ClassDB::register_virtual_class<AudioEffectAmplifyInstance>();
    }

    static std::vector<AudioFrame> run(const Ref<AudioEffectInstance> &p_instance, int p_count) {
        std::vector<AudioFrame> src(p_count, AudioFrame(1.0f, -0.5f));
        std::vector<AudioFrame> dst(p_count, AudioFrame(99.0f, 99.0f));
        p_instance->process(src.data(), dst.data(), p_count);
        return dst;
    }
};

TEST_F(AudioEffectAmplifyTest, ALevelChangeRampsAcrossOneBlock) {
    Ref<AudioEffectAmplify> effect;
    effect.instance();
    EXPECT_EQ(float(effect->get("volume_db")), 0.0f);
    Ref<AudioEffectInstance> instance = effect->instance();
    effect->set("volume_db", 20.0f); // a gain of 10

    // From gain 1 towards 10 in steps of 9/4: the last frame stops one step short.
    const std::vector<AudioFrame> ramp = run(instance, 4);
    const float expected[] = {1.0f, 3.25f, 5.5f, 7.75f};
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(ramp[i].l, expected[i], 1e-4f) << i;
        EXPECT_NEAR(ramp[i].r, -0.5f * expected[i], 1e-4f) << i;
    }
    // The next block starts at the new level and holds it.
    for (const AudioFrame &frame : run(instance, 3)) {
        EXPECT_NEAR(frame.l, 10.0f, 1e-4f);
        EXPECT_NEAR(frame.r, -5.0f, 1e-4f);
    }
    // A new instance starts at the current level without a ramp.
    for (const AudioFrame &frame : run(effect->instance(), 2)) {
        EXPECT_NEAR(frame.l, 10.0f, 1e-4f);
    }
}

} // namespace
