/*
 * Checks the chorus by running known signals through new instances and comparing the output with
 * delays and gains worked out by hand. Impulses show where a voice reads, and a sine shows
 * filtering and the combined level. The other tests cover refused arguments, the property list,
 * which changes with the voice count, and extreme settings. Settings belong to the effect, so they
 * are made before effect->instance() supplies the instance to run.
 */
#include "servers/audio/effects/audio_effect_chorus.h"

#include <gtest/gtest.h>

#include "core/object/class_db.h"
#include "tests/servers/audio/effects/effect_test_utils.h"
#include "tests/test_utils/audio_test_driver.h"
#include "tests/test_utils/report_counter.h"

namespace {

class AudioEffectChorusTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ClassDB::register_virtual_class<AudioEffect>();
        ClassDB::register_virtual_class<AudioEffectInstance>();
        ClassDB::register_class<AudioEffectChorus>();
        ClassDB::register_virtual_class<AudioEffectChorusInstance>();
    }

    AudioTestRig rig; // 44100 Hz
    Ref<AudioEffectChorus> effect;

    void SetUp() override { effect.instance(); }

    // Voice 1 alone as a plain, unfiltered, centred delay.
    void plain_voice(float p_delay_ms) {
        effect->set_voice_count(1);
        // Setters count voices from 0 while property names count from 1, so index 0 here is
        // voice/1.
        effect->set_voice_delay_ms(0, p_delay_ms);
        effect->set_voice_depth_ms(0, 0.0f);
        effect->set_voice_cutoff_hz(0, 16000.0f);
        effect->set_voice_pan(0, 0.0f);
    }
};

TEST_F(AudioEffectChorusTest, AVoiceWithoutDepthIsAPlainDelay) {
    // 15 ms is 661.5 frames, taken to the even neighbour 662; the voice sounds at the wet gain.
    plain_voice(15.0f);
    // Opposite signs on the two channels would reveal a voice that mixed or swapped them.
    const std::vector<AudioFrame> out = run_effect(effect->instance(), impulse_frames(2000, AudioFrame(1.0f, -1.0f)));
    for (int i = 0; i < 2000; i++) {
        // The dry impulse at frame 0, its copy at 662 with a wet gain of 0.5, and silence
        // elsewhere.
        const float expected = i == 0 ? 1.0f : i == 662 ? 0.5f : 0.0f;
        ASSERT_EQ(out[i].l, expected) << i;
        ASSERT_EQ(out[i].r, -expected) << i;
    }

    // A delay shorter than the depth plus ten frames is raised to it: 0 ms still reads 10 back.
    plain_voice(0.0f);
    // With a depth of 0 the least delay is 0 + 10 frames, so the echo lands on frame 10 and not on
    // 9.
    const std::vector<AudioFrame> near = run_effect(effect->instance(), impulse_frames(64));
    EXPECT_EQ(near[10].l, 0.5f);
    EXPECT_EQ(near[9].l, 0.0f);
}

TEST_F(AudioEffectChorusTest, CutoffZeroSilencesAVoiceAndTheDefaultsSweep) {
    // The default voice count is 2, so silencing indices 0 and 1 leaves just the dry signal.
    effect->set_voice_cutoff_hz(0, 0.0f);
    effect->set_voice_cutoff_hz(1, 0.0f);
    effect->set_dry(0.25f);
    const std::vector<AudioFrame> input = sine_frames(4096, 440.0);
    std::vector<AudioFrame> out = run_effect(effect->instance(), input);
    for (size_t i = 0; i < input.size(); i++) {
        ASSERT_EQ(out[i].l, input[i].l * 0.25f) << i;
    }

    // With the defaults both voices add a delayed, low-passed copy: past the longest delay the
    // output differs from the dry input, and stays bounded by dry + both voices' wet gains.
    effect.instance();
    out = run_effect(effect->instance(), input);
    float largest_change = 0.0f;
    for (size_t i = 0; i < input.size(); i++) {
        // Up to frame 573 the output must equal the input exactly: voice 1's 15 ms are 662 frames,
        // less 89.
        if (i < 662 - 89) {
            ASSERT_EQ(out[i].l, input[i].l) << i; // nothing has come back yet
        }
        largest_change = std::max(largest_change, std::fabs(out[i].l - input[i].l));
        ASSERT_LE(std::fabs(out[i].l), 1.0f + 0.5f + 0.25f + 1e-4f) << i;
    }
    // Silent voices would pass the bound in the loop; this makes sure that they really sound.
    EXPECT_GT(largest_change, 0.3f);
}

TEST_F(AudioEffectChorusTest, BadCountsAndIndicesAreRefused) {
    ReportCounter reports;
    effect->set_voice_count(0);
    effect->set_voice_count(5);
    EXPECT_EQ(effect->get_voice_count(), 2);
    // A refused read reports the index and returns 0, which is not voice 1's or voice 2's real
    // pan.
    EXPECT_EQ(effect->get_voice_pan(-1), 0.0f);
    EXPECT_EQ(effect->get_voice_pan(4), 0.0f);
    effect->set_voice_pan(4, 1.0f);
    ASSERT_EQ(reports.count(), 5);
    EXPECT_EQ(reports.error(0), "Condition \"p_voices < 1 || p_voices > MAX_VOICES\" is true.");
    EXPECT_EQ(reports.error(1), "Condition \"p_voices < 1 || p_voices > MAX_VOICES\" is true.");
    EXPECT_EQ(reports.error(2), "Index p_voice = -1 is out of bounds (MAX_VOICES = 4).");
    EXPECT_EQ(reports.error(3), "Index p_voice = 4 is out of bounds (MAX_VOICES = 4).");
    EXPECT_EQ(reports.error(4), "Index p_voice = 4 is out of bounds (MAX_VOICES = 4).");
    // The refused calls changed nothing: the four voices still have their default pans.
    for (int voice = 0; voice < 4; voice++) {
        EXPECT_EQ(effect->get_voice_pan(voice), voice == 0 ? -0.5f : voice == 1 ? 0.5f : 0.0f);
    }
}

TEST_F(AudioEffectChorusTest, OnlyTheSoundingVoicesAreListedAndStored) {
    // Looks the property up in a newly built list, so a changed voice count shows at once. It
    // returns -1 for a name that is not listed, to keep that apart from a listed property whose
    // usage is 0. Both returns are int64_t because a lambda's deduced return type must be the same
    // throughout.
    const auto usage_of = [this](const char *p_name) {
        List<PropertyInfo> list;
        effect->get_property_list(&list);
        for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
            if (E->get().name == p_name) {
                return int64_t(E->get().usage);
            }
        }
        return int64_t(-1);
    };
    EXPECT_EQ(usage_of("voice_count"), PROPERTY_USAGE_DEFAULT | (1 << 16));
    EXPECT_EQ(usage_of("voice/2/pan"), PROPERTY_USAGE_DEFAULT);
    // Voice 3 is beyond the default count of 2, so it stays in the list with no usage flags.
    EXPECT_EQ(usage_of("voice/3/delay_ms"), 0);
    effect->set("voice_count", 1);
    EXPECT_EQ(usage_of("voice/1/pan"), PROPERTY_USAGE_DEFAULT);
    // Lowering the count to 1 takes the flags from voice 2, which had them just before.
    EXPECT_EQ(usage_of("voice/2/delay_ms"), 0);

    // Indexed properties reach their voice.
    effect->set("voice/4/rate_hz", 3.5f);
    EXPECT_EQ(effect->get_voice_rate_hz(3), 3.5f);
    EXPECT_EQ(float(effect->get("voice/1/delay_ms")), 15.0f);
}

TEST_F(AudioEffectChorusTest, WildSettingsStayInsideTheRing) {
    plain_voice(-5.0f); // reads ahead of the write position, wrapped by the mask
    effect->set_voice_depth_ms(0, 1e30f);
    effect->set_voice_rate_hz(0, INFINITY);
    // The output is not compared: the test is that processing gets through these values.
    run_effect(effect->instance(), sine_frames(2048, 440.0));
    effect->set_voice_delay_ms(0, NAN);
    effect->set_voice_depth_ms(0, -1e30f);
    // The infinite rate is still set, so this run combines it with a NaN delay and a hugely
    // negative depth.
    run_effect(effect->instance(), sine_frames(2048, 440.0));
}

} // namespace
