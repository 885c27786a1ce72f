// The script-facing engine object, called by name as scripts call it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bind/core_bind.h"
#include "core/config/engine.h"
#include "tests/test_utils/report_counter.h"

namespace {

std::string text(const String &p_string) {
    return p_string.utf8().get_data();
}

// Each test gets a new Engine, so settings, frame counters and registered singletons do not carry
// over from one test to the next. The tests act on the engine pointer directly where scripts have
// no access, and read the effect back through _Engine.
class CoreBindEngineTest : public testing::Test {
protected:
    Engine *engine = nullptr;
    void SetUp() override { engine = new Engine; }
    void TearDown() override { delete engine; }

    // The pointers refer to elements of the initializer list, which outlives the call. A dispatch
    // error fails the test under the method's name without ending it.
    Variant call(const char *p_method, std::initializer_list<Variant> p_args = {}) {
        std::vector<const Variant *> args;
        for (const Variant &arg : p_args) {
            args.push_back(&arg);
        }
        Variant::CallError error;
        const Variant ret = _Engine::get_singleton()->call(p_method, args.data(), (int)args.size(), error);
        EXPECT_EQ(error.error, Variant::CallError::CALL_OK) << p_method;
        return ret;
    }
};

TEST_F(CoreBindEngineTest, SettingsAndCounters) {
    ReportCounter reports;
    // Zero and negative rates are refused with one report each and leave the default of 60 in
    // place. The value 1 further down is the lowest one accepted.
    call("set_iterations_per_second", {0});
    call("set_iterations_per_second", {-5});
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.last().message, "Engine iterations per second must be greater than 0.");
    EXPECT_EQ((int)call("get_iterations_per_second"), 60);
    call("set_iterations_per_second", {1});
    EXPECT_EQ((int)call("get_iterations_per_second"), 1);

    // Out-of-range values are handled differently here: a negative jitter fix or frame limit
    // becomes 0, while a negative time scale is kept as given.
    call("set_physics_jitter_fix", {-1.0});
    EXPECT_EQ((float)call("get_physics_jitter_fix"), 0.0f);
    call("set_target_fps", {-10});
    EXPECT_EQ((int)call("get_target_fps"), 0);
    call("set_time_scale", {-2.5});
    EXPECT_EQ((float)call("get_time_scale"), -2.5f);
    EXPECT_EQ((float)call("get_frames_per_second"), 1.0f);

    // Writing editor_hint from a script has no effect, so it still reads false.
    _Engine::get_singleton()->set("editor_hint", true);
    EXPECT_FALSE(_Engine::get_singleton()->get("editor_hint").booleanize());

    // The two counters are advanced by different amounts, one and two, so mixing them up would
    // show.
    engine->_advance_physics_frames();
    engine->_advance_idle_frames();
    engine->_advance_idle_frames();
    EXPECT_EQ((int)call("get_physics_frames"), 1);
    EXPECT_EQ((int)call("get_idle_frames"), 2);
    EXPECT_FALSE(call("is_in_physics_frame").booleanize());
    EXPECT_EQ((Object *)call("get_main_loop"), nullptr);
}

TEST_F(CoreBindEngineTest, SingletonsVersionAndCredits) {
    Object probe;
    engine->add_singleton(Engine::Singleton("Probe", &probe));
    EXPECT_TRUE(call("has_singleton", {"Probe"}).booleanize());
    // Compares addresses: the lookup must return the registered object itself.
    EXPECT_EQ((Object *)call("get_singleton", {"Probe"}), &probe);
    ReportCounter reports;
    // Asking whether a singleton exists is silent, whereas fetching a missing one returns null and
    // reports it.
    EXPECT_FALSE(call("has_singleton", {"Nowhere"}).booleanize());
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ((Object *)call("get_singleton", {"Nowhere"}), nullptr);
    EXPECT_EQ(reports.last().message, "Failed to retrieve non-existent singleton 'Nowhere'.");

    Dictionary version = call("get_version_info");
    EXPECT_EQ(version.size(), 9);
    EXPECT_EQ(text(version.keys()[0]), "major");

    Dictionary authors = call("get_author_info");
    const char *author_keys[] = {"lead_developers", "project_managers", "founders", "developers"};
    // A fatal check, since the loop below indexes four keys and values. The loop also fixes the
    // order of the keys.
    ASSERT_EQ(authors.size(), 4);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(text(authors.keys()[i]), author_keys[i]);
        EXPECT_EQ(authors.values()[i].get_type(), Variant::ARRAY); // present even when empty
    }
    EXPECT_EQ(Dictionary(call("get_donor_info")).size(), 8);

    Array copyright = call("get_copyright_info");
    ASSERT_GT(copyright.size(), 0);
    Dictionary first = copyright[0];
    EXPECT_EQ(text(first.keys()[0]), "name");
    EXPECT_EQ(text(first.keys()[1]), "parts");
    Dictionary part = Array(first["parts"])[0];
    EXPECT_EQ(text(part.keys()[0]), "files");
    EXPECT_EQ(text(part.keys()[1]), "copyright");
    EXPECT_EQ(text(part.keys()[2]), "license");
    // Every part names a licence the licence table holds.
    Dictionary licenses = call("get_license_info");
    for (int i = 0; i < copyright.size(); i++) {
        Dictionary component = copyright[i];
        Array parts = component["parts"];
        for (int j = 0; j < parts.size(); j++) {
            Dictionary p = parts[j];
            // The licence name is printed on failure, which shows which entry is missing from the
            // table.
            EXPECT_TRUE(licenses.has(p["license"])) << text(p["license"]);
        }
    }
    // Independent values on every call.
    first["name"] = "changed";
    EXPECT_NE(text(Dictionary(Array(call("get_copyright_info"))[0])["name"]), "changed");
    EXPECT_FALSE(text(call("get_license_text")).empty());
}

TEST_F(CoreBindEngineTest, ErrorPrintingCanBeSilenced) {
    call("set_print_error_messages", {false});
    EXPECT_FALSE(call("is_printing_error_messages").booleanize());
    {
        // The counter lives in its own block, so it only listens while printing is switched off.
        ReportCounter reports; // handlers still hear every error
        ERR_PRINT("silenced");
        EXPECT_EQ(reports.count(), 1);
    }
    // Switching on through the method and reading through the property shows that both reach the
    // same setting.
    call("set_print_error_messages", {true});
    EXPECT_TRUE(_Engine::get_singleton()->get("print_error_messages").booleanize());
}

} // namespace

TEST(StringListArrays, NullEndedAndCountedLists) {
    // The escapes are UTF-8. The first name has four bytes but three characters, as C3 AB decodes
    // to 0xEB. The third has six bytes and two characters: E6 97 A5 gives 0x65E5 and E6 9C AC
    // gives 0x672C.
    const char *const names[] = {"Zo\xc3\xab", "b", "\xe6\x97\xa5\xe6\x9c\xac", nullptr};
    const Array listed = string_list_to_array(names);
    ASSERT_EQ(listed.size(), 3);
    EXPECT_EQ(listed[0].get_type(), Variant::STRING);
    const String first = listed[0];
    ASSERT_EQ(first.length(), 3);
    EXPECT_EQ(first[2], (CharType)0xEB); // decoded, not three Latin-1 bytes
    const String third = listed[2];
    ASSERT_EQ(third.length(), 2);
    EXPECT_EQ(third[0], (CharType)0x65E5);
    EXPECT_EQ(third[1], (CharType)0x672C);

    // A list holding just its terminator and a null list pointer both give an empty array.
    const char *const none[] = {nullptr};
    EXPECT_EQ(string_list_to_array(none).size(), 0);
    EXPECT_EQ(string_list_to_array(nullptr).size(), 0);

    // The count decides where reading stops, so two names are taken although a third follows. A
    // count of zero or below gives an empty array.
    const Array counted = counted_string_list_to_array(names, 2);
    ASSERT_EQ(counted.size(), 2);
    EXPECT_EQ(String(counted[1]), String("b"));
    EXPECT_EQ(counted_string_list_to_array(names, 0).size(), 0);
    EXPECT_EQ(counted_string_list_to_array(names, -1).size(), 0);
}
