/*
 * Pins the settings a new ProjectSettings declares for itself: their names, order, default values,
 * types and editor hints, and the methods that can be called on it by name. SetUp builds a fresh
 * table for each test and TearDown frees it, so a value changed in one test cannot be seen in
 * another. BUILTIN_NAMES is the reference order, and an entry's index there is the order number
 * the table must give it. Tests that need a different starting state build a second table of their
 * own.
 */
#include "core/config/project_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/config/engine.h"
#include "core/templates/pool_vector.h"
#include "tests/test_utils/report_counter.h"

namespace {

std::string text(const String &p_string) {
    return std::string(p_string.utf8().get_data());
}

class ProjectSettingsBuiltinTest : public testing::Test {
protected:
    ProjectSettings *ps = nullptr;
    void SetUp() override {
        // It has to exist before memnew, since the report comes from the constructor. It ends with
        // SetUp, so reports made later in a test are not swallowed here.
        ReportCounter quiet; // a detached instance reports that a singleton exists
        ps = memnew(ProjectSettings);
    }
    void TearDown() override { memdelete(ps); }

    // The result points into p_list, so the list must outlive it. Null means the name is not
    // listed; callers assert on that before they dereference.
    const PropertyInfo *listed(const List<PropertyInfo> &p_list, const char *p_name) const {
        for (const List<PropertyInfo>::Element *e = p_list.front(); e; e = e->next()) {
            if (e->get().name == p_name) {
                return &e->get();
            }
        }
        return nullptr;
    }
};

// The declaration order is the list and save order of every project: it is fixed.
const char *const BUILTIN_NAMES[] = {
    "application/config/name",
    "application/config/description",
    "application/run/main_scene",
    "application/run/disable_stdout",
    "application/run/disable_stderr",
    "application/config/use_hidden_project_data_directory",
    "application/config/use_custom_user_dir",
    "application/config/custom_user_dir_name",
    "application/config/project_settings_override",
    "display/window/size/width",
    "display/window/size/height",
    "display/window/size/resizable",
    "display/window/size/borderless",
    "display/window/size/fullscreen",
    "display/window/size/always_on_top",
    "display/window/size/test_width",
    "display/window/size/test_height",
    "audio/default_bus_layout",
    "editor/main_run_args",
    "editor/scene_naming",
    "editor/search_in_file_extensions",
    "editor/script_templates_search_path",
    "editor/version_control_autoload_on_startup",
    "editor/version_control_plugin_name",
    "input/ui_accept",
    "input/ui_select",
    "input/ui_cancel",
    "input/ui_focus_next",
    "input/ui_focus_prev",
    "input/ui_left",
    "input/ui_right",
    "input/ui_up",
    "input/ui_down",
    "input/ui_page_up",
    "input/ui_page_down",
    "input/ui_home",
    "input/ui_end",
    "physics/3d/smooth_trimesh_collision",
    "rendering/quality/filters/sharpen_intensity",
    "debug/settings/profiler/max_functions",
    "compression/formats/zstd/long_distance_matching",
    "compression/formats/zstd/compression_level",
    "compression/formats/zstd/window_log_size",
    "compression/formats/zlib/compression_level",
    "compression/formats/gzip/compression_level",
    "android/modules",
};
// Taken from the array, so a new name moves the count by itself; the literal orders in the tests,
// such as 46 and 36, have to be moved by hand.
constexpr int BUILTIN_COUNT = sizeof(BUILTIN_NAMES) / sizeof(BUILTIN_NAMES[0]);

TEST_F(ProjectSettingsBuiltinTest, AFreshTableListsTheBuiltinsInDeclarationOrder) {
    ps->set_setting("game/custom", 1); // a project's own setting comes after all of them
    // The built-ins hold orders 0 to 45, so the first setting a project adds gets the base plus
    // 46.
    EXPECT_EQ(ps->get_order("game/custom"), ProjectSettings::CUSTOM_ORDER_BASE + 46);

    List<PropertyInfo> list;
    ps->_get_property_list(&list);
    // This must be an ASSERT: the loop below stops on i and not on the end of the list, so a
    // shorter list would make it follow a null element.
    ASSERT_EQ(list.size(), BUILTIN_COUNT + 1);
    int i = 0;
    uint32_t restart_count = 0;
    for (const List<PropertyInfo>::Element *e = list.front(); i < BUILTIN_COUNT; e = e->next(), i++) {
        EXPECT_EQ(text(e->get().name), BUILTIN_NAMES[i]);
        EXPECT_EQ(ps->get_order(BUILTIN_NAMES[i]), i);
        // A setting that still holds its default has nothing to revert to.
        EXPECT_FALSE(ps->property_can_revert(BUILTIN_NAMES[i])) << BUILTIN_NAMES[i];
        if (e->get().usage & PROPERTY_USAGE_RESTART_IF_CHANGED) {
            restart_count++;
            EXPECT_EQ(text(e->get().name), "application/config/use_hidden_project_data_directory");
        }
    }
    // Exactly one built-in carries the restart flag. The name check in the loop says which one,
    // and this count catches the case where none does.
    EXPECT_EQ(restart_count, 1u);
    EXPECT_EQ(text(list.back()->get().name), "game/custom");

    // Changing the value must leave the declared default alone: 800 is stored, and the revert
    // value is still 1024.
    ps->set_setting("display/window/size/width", 800);
    EXPECT_TRUE(ps->property_can_revert("display/window/size/width"));
    EXPECT_EQ(int(ps->property_get_revert("display/window/size/width")), 1024);
}

TEST_F(ProjectSettingsBuiltinTest, DefaultsHaveTheirTypesAndValues) {
    struct Case {
        const char *name;
        Variant expected;
    };
    const Case cases[] = {
        {"application/config/name", String()},
        {"application/config/use_hidden_project_data_directory", true},
        {"display/window/size/width", 1024},
        {"display/window/size/height", 600},
        {"display/window/size/resizable", true},
        {"audio/default_bus_layout", "res://default_bus_layout.tres"},
        {"editor/script_templates_search_path", "res://script_templates"},
        {"rendering/quality/filters/sharpen_intensity", 0.0},
        {"debug/settings/profiler/max_functions", 16384},
        {"compression/formats/zstd/long_distance_matching", false},
        {"compression/formats/zstd/compression_level", 3},
        {"compression/formats/zstd/window_log_size", 27},
        {"compression/formats/zlib/compression_level", -1},
        {"compression/formats/gzip/compression_level", -1},
    };
    for (const Case &c : cases) {
        const Variant value = ps->get_setting(c.name);
        // Compared apart from the value so that a default such as 0.0 cannot quietly turn into the
        // integer 0.
        EXPECT_EQ(value.get_type(), c.expected.get_type()) << c.name;
        EXPECT_TRUE(value == c.expected) << c.name;
    }

    const PoolStringArray extensions = ps->get_setting("editor/search_in_file_extensions");
    ASSERT_EQ(extensions.size(), 3);
    EXPECT_EQ(text(extensions[0]), "vx");
    EXPECT_EQ(text(extensions[1]), "vxshader");
    EXPECT_EQ(text(extensions[2]), "shader");

    Dictionary accept = ps->get_setting("input/ui_accept");
    EXPECT_EQ(accept.size(), 2);
    // An input action is a dictionary with two entries, a "deadzone" number and an "events" array.
    // The text loader must produce the same form when it converts old files.
    EXPECT_EQ(double(accept["deadzone"]), 0.5);
    EXPECT_EQ(accept["events"].get_type(), Variant::ARRAY);
}

TEST_F(ProjectSettingsBuiltinTest, CSharpScriptsAreSearchedOnlyWithTheirSingleton) {
    Engine engine;
    Object language;
    // The singleton has to be registered before the table is built, because the extension list is
    // settled while ProjectSettings is constructed. The fixture's ps was made in SetUp without it,
    // so this test needs a second table.
    engine.add_singleton(Engine::Singleton("VexelSharp", &language));
    ReportCounter quiet; // a detached instance reports that a singleton exists
    ProjectSettings *with_language = memnew(ProjectSettings);
    const PoolStringArray extensions = with_language->get_setting("editor/search_in_file_extensions");
    // Freed before the assertions: a failing ASSERT returns from the test at once and would leak
    // the table.
    memdelete(with_language);
    ASSERT_EQ(extensions.size(), 4);
    EXPECT_EQ(text(extensions[0]), "vx");
    EXPECT_EQ(text(extensions[1]), "cs");
    EXPECT_EQ(text(extensions[2]), "vxshader");
    EXPECT_EQ(text(extensions[3]), "shader");
}

TEST_F(ProjectSettingsBuiltinTest, HintsDescribeBuiltinsAndLaterDeclarations) {
    // Settings other subsystems declare: their hints wait for them, and a feature-suffixed key
    // shows its base name's hint.
    ps->global_def("display/window/handheld/orientation", "landscape");
    // The base name physics/2d/thread_model is not declared anywhere in this test. The suffixed
    // key must still find that name's enum hint once ".mobile" is taken off.
    ps->set_setting("physics/2d/thread_model.mobile", 2);

    struct Case {
        const char *name;
        Variant::Type type;
        PropertyHint hint;
        const char *hint_string;
    };
    const Case cases[] = {
        {"application/config/description", Variant::STRING, PROPERTY_HINT_MULTILINE_TEXT, ""},
        {"application/run/main_scene", Variant::STRING, PROPERTY_HINT_FILE, "*.tscn,*.scn,*.res"},
        {"display/window/size/width", Variant::INT, PROPERTY_HINT_RANGE, "0,7680,1,or_greater"},
        {"display/window/size/test_height", Variant::INT, PROPERTY_HINT_RANGE, "0,4320,1,or_greater"},
        {"editor/scene_naming", Variant::INT, PROPERTY_HINT_ENUM, "Auto,PascalCase,snake_case"},
        {"editor/search_in_file_extensions", Variant::POOL_STRING_ARRAY, PROPERTY_HINT_NONE, ""},
        {"editor/script_templates_search_path", Variant::STRING, PROPERTY_HINT_DIR, ""},
        {"rendering/quality/filters/sharpen_intensity", Variant::REAL, PROPERTY_HINT_RANGE, "0,1"},
        {"compression/formats/zlib/compression_level", Variant::INT, PROPERTY_HINT_RANGE, "-1,9,1"},
        {"display/window/handheld/orientation", Variant::STRING, PROPERTY_HINT_ENUM,
         "landscape,portrait,reverse_landscape,reverse_portrait,sensor_landscape,sensor_portrait,sensor"},
        {"physics/2d/thread_model.mobile", Variant::INT, PROPERTY_HINT_ENUM,
         "Single-Unsafe,Single-Safe,Multi-Threaded"},
        {"display/window/size/resizable", Variant::BOOL, PROPERTY_HINT_NONE, ""}, // no hint: from the value
    };
    List<PropertyInfo> list;
    ps->_get_property_list(&list);
    for (const Case &c : cases) {
        // The info pointer refers to an element of list, which stays unchanged for the whole loop.
        const PropertyInfo *info = listed(list, c.name);
        ASSERT_NE(info, nullptr) << c.name;
        EXPECT_EQ(info->type, c.type) << c.name;
        EXPECT_EQ(info->hint, c.hint) << c.name;
        EXPECT_EQ(text(info->hint_string), c.hint_string) << c.name;
    }
}

// -- The script interface -------------------------------------------------------------------------------

Variant call(Object *p_object, const char *p_method, std::initializer_list<Variant> p_args,
             Variant::CallError::Error p_expected = Variant::CallError::CALL_OK) {
    // Object::call takes an array of pointers. The arguments are copied into a vector that no
    // longer grows, and their addresses are taken only afterwards, so the pointers stay valid
    // until the call returns.
    std::vector<Variant> args(p_args);
    std::vector<const Variant *> pointers;
    for (const Variant &arg : args) {
        pointers.push_back(&arg);
    }
    Variant::CallError error;
    const Variant ret = p_object->call(p_method, pointers.data(), (int)pointers.size(), error);
    // An EXPECT, because gtest allows ASSERT only in functions that return void. A wrong method
    // name or argument count therefore fails the test here, and the caller still gets a value
    // back.
    EXPECT_EQ(error.error, p_expected) << p_method;
    return ret;
}

TEST_F(ProjectSettingsBuiltinTest, ScriptMethodsReachTheTable) {
    // Going through call() checks that the methods are bound under these names, which direct C++
    // calls would not show.
    call(ps, "set_setting", {"game/speed", 3});
    EXPECT_TRUE(bool(call(ps, "has_setting", {"game/speed"})));
    EXPECT_EQ(int(call(ps, "get_setting", {"game/speed"})), 3);
    // Storing a nil value removes the setting, so has_setting turns false.
    call(ps, "set_setting", {"game/speed", Variant()});
    EXPECT_FALSE(bool(call(ps, "has_setting", {"game/speed"})));
    {
        // Reading an absent setting gives nil and one report. The braces end this counter before
        // the next one is created.
        ReportCounter reports;
        EXPECT_EQ(call(ps, "get_setting", {"game/speed"}).get_type(), Variant::NIL);
        EXPECT_EQ(reports.count(), 1);
    }
    // ui_end is at index 36 of BUILTIN_NAMES, and a built-in's order is its index.
    EXPECT_EQ(int(call(ps, "get_order", {"input/ui_end"})), 36);

    // Defaults fill from the right; without a pack registry nothing mounts.
    EXPECT_FALSE(bool(call(ps, "load_resource_pack", {"/none.pck"})));
    // Calls with one, two and three arguments must all reach the method. Without bound defaults
    // the shorter ones would come back with a call error, which the helper turns into a failure.
    EXPECT_FALSE(bool(call(ps, "load_resource_pack", {"/none.pck", false})));
    EXPECT_FALSE(bool(call(ps, "load_resource_pack", {"/none.pck", false, 16})));

    ReportCounter reports;
    // The error comes back to scripts as a plain integer, hence the casts on both sides. This call
    // and the next make one report each, and the last one belongs to the empty path.
    EXPECT_EQ(int(call(ps, "save_custom", {"settings.txt"})), int(ERR_FILE_UNRECOGNIZED));
    EXPECT_EQ(int(call(ps, "save_custom", {""})), int(ERR_INVALID_PARAMETER));
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.last().message, "Project settings save path cannot be empty.");
}

} // namespace
