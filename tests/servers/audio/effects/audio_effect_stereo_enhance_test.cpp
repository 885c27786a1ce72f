#include "servers/audio/effects/audio_effect_stereo_enhance.h"

#include <gtest/gtest.h>

#include "core/object/class_db.h"
#include "tests/servers/audio/effects/effect_test_utils.h"
#include "tests/test_utils/audio_test_driver.h"

namespace {

class AudioEffectStereoEnhanceTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ClassDB::register_virtual_class<AudioServer>();
        ClassDB::register_virtual_class<AudioEffect>();
        ClassDB::register_virtual_class<AudioEffectInstance>();
        ClassDB::register_class<AudioEffectStereoEnhance>();
        ClassDB::register_virtual_class<AudioEffectStereoEnhanceInstance>();
    }

    AudioTestRig rig; // 44100 Hz: a ring of 4096 samples

    Ref<AudioEffectStereoEnhance> effect() {
        Ref<AudioEffectStereoEnhance> made;
        made.instance();
        return made;
    }
};

TEST_F(AudioEffectStereoEnhanceTest, DefaultsPassAndNoWidthIsMono) {
    Ref<AudioEffectStereoEnhance> enhance = effect();
    std::vector<AudioFrame> out = run_block(enhance->instance(), constant_frames(4, 0.5f, -0.25f));
    EXPECT_FLOAT_EQ(out[3].l, 0.5f);
    EXPECT_FLOAT_EQ(out[3].r, -0.25f);

    enhance->set("pan_pullout", 0.0f);
    out = run_block(enhance->instance(), constant_frames(4, 0.5f, -0.25f));
    EXPECT_FLOAT_EQ(out[3].l, 0.125f);
    EXPECT_FLOAT_EQ(out[3].r, 0.125f);
}

// A right-channel click comes out 441 frames later at 10 ms; the left is not delayed.
TEST_F(AudioEffectStereoEnhanceTest, TimePulloutDelaysTheRightChannel) {
    Ref<AudioEffectStereoEnhance> enhance = effect();
    enhance->set("time_pullout_ms", 10.0f);
    Ref<AudioEffectInstance> instance = enhance->instance();
    std::vector<AudioFrame> in = constant_frames(1024, 0.0f, 0.0f);
    in[0] = AudioFrame(0.0f, 1.0f);
    in[1] = AudioFrame(0.75f, 0.0f);
    const std::vector<AudioFrame> out = run_block(instance, in);
    EXPECT_FLOAT_EQ(out[1].l, 0.75f);
    for (int i = 0; i < 1024; i++) {
        EXPECT_EQ(out[size_t(i)].r, i == 441 ? 1.0f : 0.0f) << i; // the ring starts silent
    }
}

// A delay past the ring's 4096 samples wraps through the mask (5000 ms is 220500 frames, 3412 past
// a multiple of 4096); it never reads outside the ring.
TEST_F(AudioEffectStereoEnhanceTest, LongDelaysWrapInsideTheRing) {
    Ref<AudioEffectStereoEnhance> enhance = effect();
    enhance->set("time_pullout_ms", 5000.0f);
    Ref<AudioEffectInstance> instance = enhance->instance();
    std::vector<AudioFrame> in = constant_frames(1024, 0.0f, 0.0f);
    in[0] = AudioFrame(0.0f, 1.0f);
    int seen_at = -1;
    for (int block = 0; block < 4; block++) {
        const std::vector<AudioFrame> out = run_block(instance, in);
        in[0] = AudioFrame(0.0f, 0.0f);
        for (int i = 0; i < 1024; i++) {
            if (out[size_t(i)].r == 1.0f) {
                seen_at = block * 1024 + i;
            }
        }
    }
    EXPECT_EQ(seen_at, 220500 % 4096);
}

// With surround the ring carries the mid signal: pushed into the left, pulled out of the right.
TEST_F(AudioEffectStereoEnhanceTest, SurroundAddsTheDelayedMid) {
    Ref<AudioEffectStereoEnhance> enhance = effect();
    enhance->set("surround", 0.5f);
    enhance->set("time_pullout_ms", 1.0f); // 44 frames
    std::vector<AudioFrame> in = constant_frames(64, 0.0f, 0.0f);
    in[0] = AudioFrame(0.8f, 0.4f);
    const std::vector<AudioFrame> out = run_block(enhance->instance(), in);
    EXPECT_FLOAT_EQ(out[0].l, 0.8f);
    EXPECT_FLOAT_EQ(out[0].r, 0.4f);
    EXPECT_FLOAT_EQ(out[44].l, 0.3f); // mid 0.6 × 0.5
    EXPECT_FLOAT_EQ(out[44].r, -0.3f);
    EXPECT_EQ(out[43].l, 0.0f);
}

} // namespace
