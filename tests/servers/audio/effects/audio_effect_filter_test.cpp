#include "servers/audio/effects/audio_effect_filter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/object/class_db.h"
#include "tests/servers/audio/effects/effect_test_utils.h"
#include "tests/test_utils/audio_test_driver.h"

namespace {

class AudioEffectFilterTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ClassDB::register_virtual_class<AudioServer>();
        ClassDB::register_virtual_class<AudioEffect>();
        ClassDB::register_virtual_class<AudioEffectInstance>();
        ClassDB::register_class<AudioEffectFilter>();
        ClassDB::register_class<AudioEffectLowPassFilter>();
        ClassDB::register_class<AudioEffectHighPassFilter>();
        ClassDB::register_class<AudioEffectBandPassFilter>();
        ClassDB::register_class<AudioEffectNotchFilter>();
        ClassDB::register_class<AudioEffectBandLimitFilter>();
        ClassDB::register_class<AudioEffectLowShelfFilter>();
        ClassDB::register_class<AudioEffectHighShelfFilter>();
        ClassDB::register_virtual_class<AudioEffectFilterInstance>();
    }

    AudioTestRig rig; // 44100 Hz

    static Ref<AudioEffectFilter> make(const char *p_class) {
        return Ref<AudioEffectFilter>(Object::cast_to<AudioEffectFilter>(ClassDB::instance(p_class)));
    }
};

// At the cut-off (2000 Hz, resonance 0.5) the low and high pass give Q, the band pass √(Q + 1)
// with its doubled Q of 1, the notch nothing; four sections multiply one section's gain.
TEST_F(AudioEffectFilterTest, GainAtTheCutoff) {
    const struct {
        const char *type;
        int db;
        float gain;
    } cases[] = {
        {"AudioEffectLowPassFilter", AudioEffectFilter::FILTER_6DB, 0.5f},
        {"AudioEffectFilter", AudioEffectFilter::FILTER_6DB, 0.5f},
        {"AudioEffectHighPassFilter", AudioEffectFilter::FILTER_6DB, 0.5f},
        {"AudioEffectBandPassFilter", AudioEffectFilter::FILTER_6DB, 1.4142136f},
        {"AudioEffectNotchFilter", AudioEffectFilter::FILTER_6DB, 0.0f},
        {"AudioEffectLowPassFilter", AudioEffectFilter::FILTER_24DB, 0.0625f},
        {"AudioEffectLowPassFilter", 9, 0.0625f}, // beyond 24 dB: four sections, every frame written
    };
    for (const auto &c : cases) {
        Ref<AudioEffectFilter> filter = make(c.type);
        ASSERT_TRUE(filter.is_valid()) << c.type;
        filter->set("db", c.db);
        EXPECT_NEAR(sine_gain(filter->instance(), 2000.0), c.gain, 0.01f * c.gain + 0.002f) << c.type << " " << c.db;
    }
}

TEST_F(AudioEffectFilterTest, ShelvesLiftTheirSideByTheSquaredGain) {
    Ref<AudioEffectFilter> low = make("AudioEffectLowShelfFilter");
    low->set("gain", 2.0f);
    EXPECT_NEAR(sine_gain(low->instance(), 50.0), 4.0f, 0.05f);
    EXPECT_NEAR(sine_gain(low->instance(), 15000.0), 1.0f, 0.05f);
    Ref<AudioEffectFilter> high = make("AudioEffectHighShelfFilter");
    high->set("gain", 2.0f);
    EXPECT_NEAR(sine_gain(high->instance(), 15000.0), 4.0f, 0.1f);
    EXPECT_NEAR(sine_gain(high->instance(), 50.0), 1.0f, 0.05f);
}

TEST_F(AudioEffectFilterTest, ChannelsKeepTheirOwnHistory) {
    Ref<AudioEffectFilter> filter = make("AudioEffectLowPassFilter");
    std::vector<AudioFrame> in = sine_block(1000.0, 256);
    for (AudioFrame &frame : in) {
        frame.r = 0.0f;
    }
    const std::vector<AudioFrame> out = run_block(filter->instance(), in);
    for (const AudioFrame &frame : out) {
        ASSERT_EQ(frame.r, 0.0f);
    }
    EXPECT_GT(peak_left(out, 128), 0.5f);
}

// Switching to fewer sections and back resumes the idle ones from the history they held.
TEST_F(AudioEffectFilterTest, IdleSectionsKeepTheirHistory) {
    Ref<AudioEffectFilter> switched = make("AudioEffectLowPassFilter");
    Ref<AudioEffectFilter> steady = make("AudioEffectLowPassFilter");
    switched->set("db", AudioEffectFilter::FILTER_24DB);
    steady->set("db", AudioEffectFilter::FILTER_24DB);
    Ref<AudioEffectInstance> a = switched->instance();
    Ref<AudioEffectInstance> b = steady->instance();
    const std::vector<AudioFrame> first = sine_block(500.0, 1024);
    run_block(a, first);
    run_block(b, first);
    // Silence through one section only: sections 1 to 3 of `a` idle while those of `b` ring down.
    switched->set("db", AudioEffectFilter::FILTER_6DB);
    run_block(a, constant_frames(1024, 0.0f, 0.0f));
    run_block(b, constant_frames(1024, 0.0f, 0.0f));
    switched->set("db", AudioEffectFilter::FILTER_24DB);
    const std::vector<AudioFrame> resumed = run_block(a, constant_frames(8, 0.0f, 0.0f));
    const std::vector<AudioFrame> rung_down = run_block(b, constant_frames(8, 0.0f, 0.0f));
    EXPECT_GT(fabsf(resumed[0].l), 100.0f * fabsf(rung_down[0].l) + 1e-6f);
}

TEST_F(AudioEffectFilterTest, GainIsHiddenWhereTheResponseHasNone) {
    const struct {
        const char *type;
        uint32_t usage;
    } cases[] = {
        {"AudioEffectFilter", PROPERTY_USAGE_DEFAULT},         {"AudioEffectLowPassFilter", 0},
        {"AudioEffectHighPassFilter", 0},                      {"AudioEffectBandPassFilter", 0},
        {"AudioEffectNotchFilter", PROPERTY_USAGE_DEFAULT},    {"AudioEffectBandLimitFilter", PROPERTY_USAGE_DEFAULT},
        {"AudioEffectLowShelfFilter", PROPERTY_USAGE_DEFAULT}, {"AudioEffectHighShelfFilter", PROPERTY_USAGE_DEFAULT},
    };
    for (const auto &c : cases) {
        Ref<AudioEffectFilter> filter = make(c.type);
        List<PropertyInfo> list;
        filter->get_property_list(&list);
        int seen = 0;
        for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
            if (E->get().name == "gain") {
                EXPECT_EQ(E->get().usage, c.usage) << c.type;
                seen++;
            }
            if (E->get().name == "cutoff_hz") {
                EXPECT_EQ(E->get().usage, uint32_t(PROPERTY_USAGE_DEFAULT)) << c.type;
            }
        }
        EXPECT_EQ(seen, 1) << c.type;
        filter->set("gain", 3.0f);
        EXPECT_EQ(float(filter->get("gain")), 3.0f) << c.type; // the field stays usable
    }
}

} // namespace
