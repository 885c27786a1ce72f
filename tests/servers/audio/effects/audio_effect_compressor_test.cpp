#include "servers/audio/effects/audio_effect_compressor.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/object/class_db.h"
#include "tests/servers/audio/effects/effect_test_utils.h"
#include "tests/test_utils/audio_test_driver.h"

namespace {

class AudioEffectCompressorTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ClassDB::register_virtual_class<AudioServer>();
        ClassDB::register_virtual_class<AudioEffect>();
        ClassDB::register_virtual_class<AudioEffectInstance>();
        ClassDB::register_class<AudioEffectCompressor>();
        ClassDB::register_virtual_class<AudioEffectCompressorInstance>();
    }

    AudioTestRig rig; // 44100 Hz
    AudioServer *server = rig.server;

    static Ref<AudioEffectCompressor> make() {
        Ref<AudioEffectCompressor> made;
        made.instance();
        return made;
    }

    // The last frame of a block of a steady level, after enough frames for the 20 µs attack.
    static AudioFrame settled(const Ref<AudioEffectInstance> &p_instance, float p_level) {
        return run_block(p_instance, constant_frames(1024, p_level, -p_level)).back();
    }
};

// Threshold 0 dB, ratio 4: a steady peak of 2 is 6.0206 dB over, which the detector scales by
// 2.0813689 to 12.531; the reduction is e^(-12.531 × 3/4 × 0.115129255) ≈ 0.33891.
TEST_F(AudioEffectCompressorTest, GainReductionAboveTheThreshold) {
    const struct {
        float mix;
        float gain_db;
        float in;
        float out;
    } cases[] = {
        {1.0f, 0.0f, 1.0f, 1.0f},      // at the threshold: untouched
        {1.0f, 0.0f, 2.0f, 0.677820f}, // 2 × 0.33891
        {0.5f, 0.0f, 2.0f, 1.338910f}, // half compressed, half dry
        {0.0f, 0.0f, 2.0f, 2.0f},      // all dry
        {1.0f, 6.0f, 0.5f, 0.997631f}, // below the threshold: make-up gain only, 10^(6/20)
    };
    for (const auto &c : cases) {
        Ref<AudioEffectCompressor> compressor = make();
        compressor->set("mix", c.mix);
        compressor->set("gain", c.gain_db);
        const AudioFrame out = settled(compressor->instance(), c.in);
        EXPECT_NEAR(out.l, c.out, 2e-5f) << c.in << " mix " << c.mix;
        EXPECT_NEAR(out.r, -c.out, 2e-5f) << c.in << " mix " << c.mix;
    }
}

// A ratio below 1 means nothing as compression, and 0 divides by zero: it is processed as 1, so
// the frames stay finite and pass unreduced.
TEST_F(AudioEffectCompressorTest, RatioZeroIsProcessedAsOne) {
    Ref<AudioEffectCompressor> compressor = make();
    compressor->set("ratio", 0.0f);
    EXPECT_EQ(float(compressor->get("ratio")), 0.0f); // stored as given
    Ref<AudioEffectInstance> instance = compressor->instance();
    for (float level : {2.0f, 0.0f, 0.25f}) {
        const std::vector<AudioFrame> out = run_block(instance, constant_frames(64, level, level));
        for (const AudioFrame &frame : out) {
            ASSERT_TRUE(std::isfinite(frame.l)) << level;
            ASSERT_NEAR(frame.l, level, 1e-6f) << level;
        }
    }
}

// The detector follows the same channel of the sidechain bus; the output is still the
// compressor's own input, reduced.
TEST_F(AudioEffectCompressorTest, SidechainDrivesTheReduction) {
    server->add_bus();
    server->set_bus_name(1, "Side");
    Ref<AudioEffectCompressor> compressor = make();
    compressor->set("sidechain", "Side");
    EXPECT_EQ(StringName(compressor->get("sidechain")), StringName("Side"));
    server->add_bus_effect(0, compressor);
    Ref<AudioEffectInstance> instance = server->get_bus_effect_instance(0, 0, 0);
    ASSERT_TRUE(instance.is_valid());
    EXPECT_EQ(Object::cast_to<AudioEffectCompressorInstance>(instance.ptr())->get_current_channel(), 0);

    rig.driver.mix(1024); // a mix step gives the new bus its index for name lookups
    AudioFrame *side = server->thread_get_channel_mix_buffer(1, 0);
    ASSERT_NE(side, nullptr);
    for (uint32_t i = 0; i < server->get_mix_buffer_frames(); i++) {
        side[i] = AudioFrame(2.0f, 2.0f);
    }
    const AudioFrame out = settled(instance, 0.5f);
    EXPECT_NEAR(out.l, 0.5f * 0.33891f, 2e-5f);
}

TEST_F(AudioEffectCompressorTest, SidechainChoicesAreTheBuses) {
    Ref<AudioEffectCompressor> compressor = make();
    auto hint = [&compressor]() {
        List<PropertyInfo> list;
        compressor->get_property_list(&list);
        for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
            if (E->get().name == "sidechain") {
                return E->get().hint_string;
            }
        }
        return String("<missing>");
    };
    EXPECT_EQ(hint(), ",Master");
    server->add_bus();
    server->set_bus_name(1, "Drums");
    EXPECT_EQ(hint(), ",Master,Drums");
}

} // namespace
