#include "servers/audio/effects/audio_effect_eq.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object/class_db.h"
#include "tests/servers/audio/effects/effect_test_utils.h"
#include "tests/test_utils/audio_test_driver.h"
#include "tests/test_utils/report_counter.h"

namespace {

class AudioEffectEQTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ClassDB::register_virtual_class<AudioServer>();
        ClassDB::register_virtual_class<AudioEffect>();
        ClassDB::register_virtual_class<AudioEffectInstance>();
        ClassDB::register_class<AudioEffectEQ>();
        ClassDB::register_class<AudioEffectEQ6>();
        ClassDB::register_class<AudioEffectEQ10>();
        ClassDB::register_class<AudioEffectEQ21>();
        ClassDB::register_virtual_class<AudioEffectEQInstance>();
    }

    AudioTestRig rig; // 44100 Hz

    static Ref<AudioEffectEQ> make(const char *p_class) {
        return Ref<AudioEffectEQ>(Object::cast_to<AudioEffectEQ>(ClassDB::instance(p_class)));
    }

    static std::vector<std::string> band_properties(const Ref<AudioEffectEQ> &p_eq) {
        List<PropertyInfo> list;
        p_eq->get_property_list(&list);
        std::vector<std::string> names;
        for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
            if (E->get().name.begins_with("band_db/")) {
                EXPECT_EQ(E->get().hint_string, "-60,24,0.1");
                names.push_back(E->get().name.utf8().get_data());
            }
        }
        return names;
    }
};

TEST_F(AudioEffectEQTest, BandsArePropertiesNamedByTheirCentre) {
    const struct {
        const char *type;
        int bands;
        const char *first;
        const char *last;
    } cases[] = {
        {"AudioEffectEQ", 6, "band_db/32_hz", "band_db/10000_hz"},
        {"AudioEffectEQ6", 6, "band_db/32_hz", "band_db/10000_hz"},
        {"AudioEffectEQ10", 10, "band_db/31_hz", "band_db/16000_hz"},
        {"AudioEffectEQ21", 21, "band_db/22_hz", "band_db/22000_hz"},
    };
    for (const auto &c : cases) {
        Ref<AudioEffectEQ> eq = make(c.type);
        ASSERT_TRUE(eq.is_valid()) << c.type;
        EXPECT_EQ(int(eq->call("get_band_count")), c.bands) << c.type;
        const std::vector<std::string> names = band_properties(eq);
        ASSERT_EQ(int(names.size()), c.bands) << c.type;
        EXPECT_EQ(names.front(), c.first);
        EXPECT_EQ(names.back(), c.last);
    }
    EXPECT_EQ(band_properties(make("AudioEffectEQ10"))[1], "band_db/62_hz");

    Ref<AudioEffectEQ> ten = make("AudioEffectEQ10");
    ten->set("band_db/1000_hz", -6.0f);
    EXPECT_EQ(ten->get_band_gain_db(5), -6.0f);
    EXPECT_EQ(float(ten->get("band_db/1000_hz")), -6.0f);
    ten->set_band_gain_db(0, 30.0f); // past the hint, stored as given
    EXPECT_EQ(float(ten->get("band_db/31_hz")), 30.0f);
    bool valid = true;
    ten->get("band_db/33_hz", &valid);
    EXPECT_FALSE(valid);
}

TEST_F(AudioEffectEQTest, BandIndexOutOfRange) {
    Ref<AudioEffectEQ> eq = make("AudioEffectEQ6");
    ReportCounter reports;
    eq->set_band_gain_db(6, 3.0f);
    EXPECT_EQ(eq->get_band_gain_db(-1), 0.0f);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Index p_band = 6 is out of bounds (gain.size() = 6).");
    EXPECT_EQ(reports.reports()[0].function, "set_band_gain_db");
    EXPECT_EQ(reports.error(1), "Index p_band = -1 is out of bounds (gain.size() = 6).");
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(eq->get_band_gain_db(i), 0.0f);
    }
}

// The output is the band sum alone: at 0 dB a steady 1000 Hz sine comes out about 1.34 times as
// loud; at -60 dB on every band, a thousandth of that.
TEST_F(AudioEffectEQTest, OutputIsTheWeightedBandSum) {
    Ref<AudioEffectEQ> eq = make("AudioEffectEQ6");
    EXPECT_NEAR(sine_gain(eq->instance(), 1000.0), 1.3425f, 0.01f);
    for (int i = 0; i < 6; i++) {
        eq->set_band_gain_db(i, -60.0f);
    }
    EXPECT_NEAR(sine_gain(eq->instance(), 1000.0), 1.3425e-3f, 1e-5f);
    // The 1000 Hz band lifted by 6 dB: its own share, 1 in phase at its centre, is counted twice.
    Ref<AudioEffectEQ> lifted = make("AudioEffectEQ6");
    lifted->set("band_db/1000_hz", 6.0206f);
    EXPECT_NEAR(sine_gain(lifted->instance(), 1000.0), 2.3422f, 0.015f);
}

} // namespace
