/*
 * Pins down a table of named integer constants that is read by index. One test fixes the count and
 * the two ends, one the first entry of each group, one the runs of consecutive values and one the
 * irregular entries; between them they fix the value at every index from 0 to 535. The others
 * check relations between values, unique names, reads outside the range, and the filling and
 * emptying of the table. The fixture tests expect a table that is already filled, while the
 * lifecycle test empties and refills it itself.
 */
#include "core/global_constants.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/register_core_types.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/test_environment.h"

namespace {

// Bit 24, or 16777216. Keys that are not characters add a small offset to it: KEY_ESCAPE is this
// value plus 1.
constexpr int SPKEY_VALUE = 1 << 24;

// The table as the core start-up fills it.
class GlobalConstantsTest : public testing::Test {
protected:
    // A null name becomes "<null>", because building a std::string from a null pointer is
    // undefined. A failed comparison can then still print something readable.
    static std::string name_at(int p_idx) {
        const char *name = GlobalConstants::get_global_constant_name(p_idx);
        return name ? name : "<null>";
    }

    // The index of a name, or -1.
    static int find(const std::string &p_name) {
        // Bounded by the current count, so a search for an absent name ends with -1 and never asks
        // for an index that would raise a report.
        for (int i = 0; i < GlobalConstants::get_global_constant_count(); i++) {
            if (name_at(i) == p_name) {
                return i;
            }
        }
        return -1;
    }

    // A missing name records a failure and yields 0. Two absent names would compare equal as 0 and
    // 0, but the test fails all the same. EXPECT is used because the ASSERT macros work only in
    // functions that return void.
    static int value_of(const std::string &p_name) {
        const int idx = find(p_name);
        EXPECT_GE(idx, 0) << p_name;
        return idx < 0 ? 0 : GlobalConstants::get_global_constant_value(idx);
    }
};

// The index is the place in the table and has no fixed relation to the value: BUTTON_XBUTTON1 sits
// at 271 and has the value 8.
struct Entry {
    int index;
    const char *name;
    int value;
};

TEST_F(GlobalConstantsTest, HoldsEveryEntryWithFixedEnds) {
    // Ends the test on a wrong count, since index 535 below exists only if there are 536 entries.
    ASSERT_EQ(GlobalConstants::get_global_constant_count(), 536);
    EXPECT_EQ(name_at(0), "MARGIN_LEFT");
    EXPECT_EQ(GlobalConstants::get_global_constant_value(0), 0);
    EXPECT_EQ(name_at(16), "SPKEY");
    // Written out as a number instead of SPKEY_VALUE, so that the constant used by the other
    // tables is itself checked against a fixed figure.
    EXPECT_EQ(GlobalConstants::get_global_constant_value(16), 16777216);
    EXPECT_EQ(name_at(535), "OP_MAX");
    EXPECT_EQ(GlobalConstants::get_global_constant_value(535), 25);
}

TEST_F(GlobalConstantsTest, EachGroupStartsAtItsIndex) {
    // Rows are in index order, so an extra entry in one group shows up from the start of the next.
    // One added at index 5 would move VERTICAL from 8 to 9 and push each later start along by one.
    const Entry starts[] = {
        {0, "MARGIN_LEFT", 0},
        {4, "CORNER_TOP_LEFT", 0},
        {8, "VERTICAL", 1},
        {10, "HALIGN_LEFT", 0},
        {13, "VALIGN_TOP", 0},
        {16, "SPKEY", SPKEY_VALUE},
        {17, "KEY_ESCAPE", SPKEY_VALUE + 1},
        {123, "KEY_UNKNOWN", 33554431},
        {124, "KEY_SPACE", 32},
        {259, "KEY_CODE_MASK", 33554431},
        {268, "BUTTON_LEFT", 1},
        {282, "JOY_INVALID_OPTION", -1},
        {366, "MIDI_MESSAGE_NOTE_OFF", 8},
        {384, "OK", 0},
        {433, "PROPERTY_HINT_NONE", 0},
        {458, "PROPERTY_USAGE_STORAGE", 1},
        {473, "METHOD_FLAG_NORMAL", 1},
        {482, "TYPE_NIL", 0},
        {510, "OP_EQUAL", 0},
    };
    for (const Entry &e : starts) {
        // name_at returns a std::string, so this compares characters and not pointers.
        EXPECT_EQ(name_at(e.index), e.name) << "index " << e.index;
        EXPECT_EQ(GlobalConstants::get_global_constant_value(e.index), e.value) << e.name;
    }
}

// Runs of entries whose values count up by one from the first.
TEST_F(GlobalConstantsTest, ConsecutiveRunsCountUpByOne) {
    // A run covers index to index + length - 1, and its values go from first_value to first_value
    // + length - 1. The KEY_F1 run takes places 44 to 59 and offsets 28 to 43 from SPKEY.
    struct Run {
        int index;
        int length;
        const char *first;
        const char *last;
        int first_value;
    };
    // Table order is not value order: place 60 has offset 129, while place 75 goes back to 44.
    // Runs may also lie inside longer ones. KEY_0 at 140 is 16 places after KEY_SPACE at 124, and
    // 32 + 16 gives its 48; such inner rows pin names in the middle of the long run.
    const Run runs[] = {
        {0, 4, "MARGIN_LEFT", "MARGIN_BOTTOM", 0},
        {4, 4, "CORNER_TOP_LEFT", "CORNER_BOTTOM_LEFT", 0},
        {10, 3, "HALIGN_LEFT", "HALIGN_RIGHT", 0},
        {13, 3, "VALIGN_TOP", "VALIGN_BOTTOM", 0},
        // Keys that are not characters, by offset from SPKEY.
        {17, 27, "KEY_ESCAPE", "KEY_SCROLLLOCK", SPKEY_VALUE + 1},
        {44, 16, "KEY_F1", "KEY_F16", SPKEY_VALUE + 28},
        {60, 5, "KEY_KP_MULTIPLY", "KEY_KP_ADD", SPKEY_VALUE + 129},
        {65, 10, "KEY_KP_0", "KEY_KP_9", SPKEY_VALUE + 134},
        {75, 8, "KEY_SUPER_L", "KEY_DIRECTION_R", SPKEY_VALUE + 44},
        {83, 40, "KEY_BACK", "KEY_LAUNCHF", SPKEY_VALUE + 64},
        // Character keys, by code point.
        {124, 65, "KEY_SPACE", "KEY_QUOTELEFT", 32},
        {140, 10, "KEY_0", "KEY_9", 48},
        {157, 26, "KEY_A", "KEY_Z", 65},
        {189, 4, "KEY_BRACELEFT", "KEY_ASCIITILDE", 123},
        {193, 64, "KEY_NOBREAKSPACE", "KEY_SSHARP", 160},
        {283, 23, "JOY_BUTTON_0", "JOY_BUTTON_22", 0},
        {345, 10, "JOY_AXIS_0", "JOY_AXIS_9", 0},
        {384, 49, "OK", "ERR_PRINTER_ON_FIRE", 0},
        {482, 28, "TYPE_NIL", "TYPE_MAX", 0},
        {510, 26, "OP_EQUAL", "OP_MAX", 0},
    };
    for (const Run &run : runs) {
        EXPECT_EQ(name_at(run.index), run.first);
        // The -1 makes the end inclusive: for KEY_SPACE, 124 + 65 - 1 = 188 is KEY_QUOTELEFT, with
        // the value 32 + 64 = 96.
        EXPECT_EQ(name_at(run.index + run.length - 1), run.last);
        for (int i = 0; i < run.length; i++) {
            // Values are compared at each place, names just at the two ends; the name in between
            // is added to the failure text to show where a run breaks.
            EXPECT_EQ(GlobalConstants::get_global_constant_value(run.index + i), run.first_value + i)
                << name_at(run.index + i);
        }
    }
}

// Every entry outside the runs above, with its place. The property hints, usages and method flags
// are checked here one by one so that taking them from their enumerations later cannot shift them.
TEST_F(GlobalConstantsTest, IrregularEntriesHaveTheirPlaceAndValue) {
    // These values cannot be worked out from their places. PROPERTY_HINT_ENUM_SUGGESTION is 39
    // between 3 and 4, PROPERTY_HINT_LENGTH is 5 and the next hint is 7, and the two extra mouse
    // buttons, 8 and 9, come before the wheel's 4 to 7.
    const Entry entries[] = {
        {8, "VERTICAL", 1},
        {9, "HORIZONTAL", 0},
        {123, "KEY_UNKNOWN", 33554431},
        {257, "KEY_DIVISION", 247},
        {258, "KEY_YDIAERESIS", 255},
        {259, "KEY_CODE_MASK", 33554431},
        {260, "KEY_MODIFIER_MASK", -16777216},
        {261, "KEY_MASK_SHIFT", 33554432},
        {262, "KEY_MASK_ALT", 67108864},
        {263, "KEY_MASK_META", 134217728},
        {264, "KEY_MASK_CTRL", 268435456},
        {265, "KEY_MASK_CMD", 268435456},
        {266, "KEY_MASK_KPAD", 536870912},
        {267, "KEY_MASK_GROUP_SWITCH", 1073741824},
        {268, "BUTTON_LEFT", 1},
        {269, "BUTTON_RIGHT", 2},
        {270, "BUTTON_MIDDLE", 3},
        {271, "BUTTON_XBUTTON1", 8},
        {272, "BUTTON_XBUTTON2", 9},
        {273, "BUTTON_WHEEL_UP", 4},
        {274, "BUTTON_WHEEL_DOWN", 5},
        {275, "BUTTON_WHEEL_LEFT", 6},
        {276, "BUTTON_WHEEL_RIGHT", 7},
        {277, "BUTTON_MASK_LEFT", 1},
        {278, "BUTTON_MASK_RIGHT", 2},
        {279, "BUTTON_MASK_MIDDLE", 4},
        {280, "BUTTON_MASK_XBUTTON1", 128},
        {281, "BUTTON_MASK_XBUTTON2", 256},
        {282, "JOY_INVALID_OPTION", -1},
        {306, "JOY_BUTTON_MAX", 128},
        {307, "JOY_SONY_CIRCLE", 1},
        {308, "JOY_SONY_X", 0},
        {309, "JOY_SONY_SQUARE", 2},
        {310, "JOY_SONY_TRIANGLE", 3},
        {311, "JOY_XBOX_B", 1},
        {312, "JOY_XBOX_A", 0},
        {313, "JOY_XBOX_X", 2},
        {314, "JOY_XBOX_Y", 3},
        {315, "JOY_DS_A", 1},
        {316, "JOY_DS_B", 0},
        {317, "JOY_DS_X", 3},
        {318, "JOY_DS_Y", 2},
        {319, "JOY_VR_GRIP", 2},
        {320, "JOY_VR_PAD", 14},
        {321, "JOY_VR_TRIGGER", 15},
        {322, "JOY_OCULUS_AX", 7},
        {323, "JOY_OCULUS_BY", 1},
        {324, "JOY_OCULUS_MENU", 3},
        {325, "JOY_OPENVR_MENU", 1},
        {326, "JOY_SELECT", 10},
        {327, "JOY_START", 11},
        {328, "JOY_DPAD_UP", 12},
        {329, "JOY_DPAD_DOWN", 13},
        {330, "JOY_DPAD_LEFT", 14},
        {331, "JOY_DPAD_RIGHT", 15},
        {332, "JOY_GUIDE", 16},
        {333, "JOY_MISC1", 17},
        {334, "JOY_PADDLE1", 18},
        {335, "JOY_PADDLE2", 19},
        {336, "JOY_PADDLE3", 20},
        {337, "JOY_PADDLE4", 21},
        {338, "JOY_TOUCHPAD", 22},
        {339, "JOY_L", 4},
        {340, "JOY_L2", 6},
        {341, "JOY_L3", 8},
        {342, "JOY_R", 5},
        {343, "JOY_R2", 7},
        {344, "JOY_R3", 9},
        {355, "JOY_AXIS_MAX", 10},
        {356, "JOY_ANALOG_LX", 0},
        {357, "JOY_ANALOG_LY", 1},
        {358, "JOY_ANALOG_RX", 2},
        {359, "JOY_ANALOG_RY", 3},
        {360, "JOY_ANALOG_L2", 6},
        {361, "JOY_ANALOG_R2", 7},
        {362, "JOY_VR_ANALOG_TRIGGER", 2},
        {363, "JOY_VR_ANALOG_GRIP", 4},
        {364, "JOY_OPENVR_TOUCHPADX", 0},
        {365, "JOY_OPENVR_TOUCHPADY", 1},
        {366, "MIDI_MESSAGE_NOTE_OFF", 8},
        {367, "MIDI_MESSAGE_NOTE_ON", 9},
        {368, "MIDI_MESSAGE_AFTERTOUCH", 10},
        {369, "MIDI_MESSAGE_CONTROL_CHANGE", 11},
        {370, "MIDI_MESSAGE_PROGRAM_CHANGE", 12},
        {371, "MIDI_MESSAGE_CHANNEL_PRESSURE", 13},
        {372, "MIDI_MESSAGE_PITCH_BEND", 14},
        {373, "MIDI_MESSAGE_SYSTEM_EXCLUSIVE", 240},
        {374, "MIDI_MESSAGE_QUARTER_FRAME", 241},
        {375, "MIDI_MESSAGE_SONG_POSITION_POINTER", 242},
        {376, "MIDI_MESSAGE_SONG_SELECT", 243},
        {377, "MIDI_MESSAGE_TUNE_REQUEST", 246},
        {378, "MIDI_MESSAGE_TIMING_CLOCK", 248},
        {379, "MIDI_MESSAGE_START", 250},
        {380, "MIDI_MESSAGE_CONTINUE", 251},
        {381, "MIDI_MESSAGE_STOP", 252},
        {382, "MIDI_MESSAGE_ACTIVE_SENSING", 254},
        {383, "MIDI_MESSAGE_SYSTEM_RESET", 255},
        {433, "PROPERTY_HINT_NONE", 0},
        {434, "PROPERTY_HINT_RANGE", 1},
        {435, "PROPERTY_HINT_EXP_RANGE", 2},
        {436, "PROPERTY_HINT_ENUM", 3},
        {437, "PROPERTY_HINT_ENUM_SUGGESTION", 39},
        {438, "PROPERTY_HINT_EXP_EASING", 4},
        {439, "PROPERTY_HINT_LENGTH", 5},
        {440, "PROPERTY_HINT_KEY_ACCEL", 7},
        {441, "PROPERTY_HINT_FLAGS", 8},
        {442, "PROPERTY_HINT_LAYERS_2D_RENDER", 9},
        {443, "PROPERTY_HINT_LAYERS_2D_PHYSICS", 10},
        {444, "PROPERTY_HINT_LAYERS_2D_NAVIGATION", 11},
        {445, "PROPERTY_HINT_LAYERS_3D_RENDER", 12},
        {446, "PROPERTY_HINT_LAYERS_3D_PHYSICS", 13},
        {447, "PROPERTY_HINT_LAYERS_3D_NAVIGATION", 14},
        {448, "PROPERTY_HINT_FILE", 15},
        {449, "PROPERTY_HINT_DIR", 16},
        {450, "PROPERTY_HINT_GLOBAL_FILE", 17},
        {451, "PROPERTY_HINT_GLOBAL_DIR", 18},
        {452, "PROPERTY_HINT_RESOURCE_TYPE", 19},
        {453, "PROPERTY_HINT_MULTILINE_TEXT", 20},
        {454, "PROPERTY_HINT_PLACEHOLDER_TEXT", 21},
        {455, "PROPERTY_HINT_COLOR_NO_ALPHA", 22},
        {456, "PROPERTY_HINT_IMAGE_COMPRESS_LOSSY", 23},
        {457, "PROPERTY_HINT_IMAGE_COMPRESS_LOSSLESS", 24},
        {458, "PROPERTY_USAGE_STORAGE", 1},
        {459, "PROPERTY_USAGE_EDITOR", 2},
        {460, "PROPERTY_USAGE_NETWORK", 4},
        {461, "PROPERTY_USAGE_EDITOR_HELPER", 8},
        {462, "PROPERTY_USAGE_CHECKABLE", 16},
        {463, "PROPERTY_USAGE_CHECKED", 32},
        {464, "PROPERTY_USAGE_INTERNATIONALIZED", 64},
        {465, "PROPERTY_USAGE_GROUP", 128},
        {466, "PROPERTY_USAGE_CATEGORY", 256},
        {467, "PROPERTY_USAGE_NO_INSTANCE_STATE", 2048},
        {468, "PROPERTY_USAGE_RESTART_IF_CHANGED", 4096},
        {469, "PROPERTY_USAGE_SCRIPT_VARIABLE", 8192},
        {470, "PROPERTY_USAGE_DEFAULT", 7},
        {471, "PROPERTY_USAGE_DEFAULT_INTL", 71},
        {472, "PROPERTY_USAGE_NOEDITOR", 5},
        {473, "METHOD_FLAG_NORMAL", 1},
        {474, "METHOD_FLAG_EDITOR", 2},
        {475, "METHOD_FLAG_NOSCRIPT", 4},
        {476, "METHOD_FLAG_CONST", 8},
        {477, "METHOD_FLAG_REVERSE", 16},
        {478, "METHOD_FLAG_VIRTUAL", 32},
        {479, "METHOD_FLAG_FROM_SCRIPT", 64},
        {480, "METHOD_FLAG_VARARG", 128},
        {481, "METHOD_FLAGS_DEFAULT", 1},
    };
    for (const Entry &e : entries) {
        EXPECT_EQ(name_at(e.index), e.name) << "index " << e.index;
        EXPECT_EQ(GlobalConstants::get_global_constant_value(e.index), e.value) << e.name;
    }
}

// Looks entries up by name, so apart from the last check these relations do not depend on where
// the entries stand.
TEST_F(GlobalConstantsTest, AliasesShareValues) {
    EXPECT_EQ(value_of("KEY_MASK_CMD"), value_of("KEY_MASK_CTRL"));
    // Both are 33554431, which is bits 0 to 24 all set.
    EXPECT_EQ(value_of("KEY_UNKNOWN"), value_of("KEY_CODE_MASK"));
    // -16777216 is 0xFF000000 in 32 bits: the top bit is set, so the mask is negative as a signed
    // int.
    EXPECT_LT(value_of("KEY_MODIFIER_MASK"), 0);
    // The modifier bits and the code bits split the 32 bits between them, overlapping at bit 24.
    EXPECT_EQ(value_of("KEY_MODIFIER_MASK") & value_of("KEY_CODE_MASK"), SPKEY_VALUE);
    EXPECT_EQ(value_of("JOY_XBOX_A"), value_of("JOY_SONY_X"));
    // The same letter stands for different numbers: JOY_DS_A is 1 but JOY_XBOX_A is 0, so the DS A
    // pairs with the Xbox B.
    EXPECT_EQ(value_of("JOY_DS_A"), value_of("JOY_XBOX_B"));
    EXPECT_EQ(value_of("METHOD_FLAGS_DEFAULT"), value_of("METHOD_FLAG_NORMAL"));
    // 1 | 2 | 4 = 7.
    EXPECT_EQ(value_of("PROPERTY_USAGE_DEFAULT"), value_of("PROPERTY_USAGE_STORAGE") |
                                                      value_of("PROPERTY_USAGE_EDITOR") |
                                                      value_of("PROPERTY_USAGE_NETWORK"));
    // 7 | 64 = 71.
    EXPECT_EQ(value_of("PROPERTY_USAGE_DEFAULT_INTL"),
              value_of("PROPERTY_USAGE_DEFAULT") | value_of("PROPERTY_USAGE_INTERNATIONALIZED"));
    // Compares places, not values: the two stand next to each other at 436 and 437 although their
    // values are 3 and 39.
    EXPECT_EQ(find("PROPERTY_HINT_ENUM_SUGGESTION"), find("PROPERTY_HINT_ENUM") + 1);
}

TEST_F(GlobalConstantsTest, NamesAreUnique) {
    std::set<std::string> names;
    for (int i = 0; i < GlobalConstants::get_global_constant_count(); i++) {
        // Tests the raw pointer, because name_at would turn a null into "<null>", and a single one
        // of those would pass as a unique name.
        ASSERT_NE(GlobalConstants::get_global_constant_name(i), nullptr) << "index " << i;
        // insert gives false in second when the name is already in the set. find depends on unique
        // names, as it stops at the first match and would never reach a second entry.
        EXPECT_TRUE(names.insert(name_at(i)).second) << name_at(i);
    }
    EXPECT_EQ(names.size(), 536u);
}

TEST_F(GlobalConstantsTest, IndexOutsideTheTableReportsAndGivesNeutralResult) {
    ReportCounter reports;
    // 536 equals the count and is the first index past the end; the -1 below tests the other side.
    EXPECT_EQ(GlobalConstants::get_global_constant_name(536), nullptr);
    // 0 is also a real value, that of MARGIN_LEFT for one, so here only the report tells a refused
    // index from a valid one. The name lookup returns null instead.
    EXPECT_EQ(GlobalConstants::get_global_constant_value(-1), 0);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.reports()[0].function, "get_global_constant_name");
    // The text quotes the parameter and the size expression as written in the function, so
    // renaming either one there changes this expectation as well.
    EXPECT_EQ(reports.error(0), "Index p_idx = 536 is out of bounds (_global_constants.size() = 536).");
    EXPECT_EQ(reports.reports()[1].function, "get_global_constant_value");
    EXPECT_EQ(reports.error(1), "Index p_idx = -1 is out of bounds (_global_constants.size() = 536).");
}

TEST(GlobalConstantsLifecycle, FilledByCoreStartUpAndEmptiedByShutDown) {
    // Declared first and therefore destroyed last. The table has to be empty from here on, and the
    // next line ends the test before registration if it is not.
    CorePause paused;
    ASSERT_EQ(GlobalConstants::get_global_constant_count(), 0);
    register_core_types();
    EXPECT_EQ(GlobalConstants::get_global_constant_count(), 536);
    // Pairs with the registration above, so the core types are down again when paused is
    // destroyed, as they were when the test began.
    unregister_core_types();
    EXPECT_EQ(GlobalConstants::get_global_constant_count(), 0);

    // Emptied, the table refuses every index.
    ReportCounter reports;
    // Index 0 is valid in the filled table but not at a count of 0. The counter is created only
    // after the shut-down, so reports made while starting or stopping could not add to the one
    // expected here.
    EXPECT_EQ(GlobalConstants::get_global_constant_name(0), nullptr);
    EXPECT_EQ(reports.count(), 1);
}

} // namespace
