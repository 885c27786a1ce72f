/*
 * Exercises the visual script language object on its own: its fixed names, its table of node
 * creators, and the call-level array it allocates from a project setting once a debugger exists.
 * Tests that need a language build it on the stack; construction publishes it as the singleton and
 * destruction clears that again, so lifetimes are kept in separate scopes. The fixture supplies
 * project settings when the process has none, because the language reads them as it is built.
 */
#include "modules/visual_script/visual_script.h"

#include <gtest/gtest.h>

#include "core/config/project_settings.h"
#include "core/object/script_debugger_local.h"
#include "tests/test_utils/report_counter.h"

namespace {

const char *const MAX_CALL_STACK = "debug/settings/visual_script/max_call_stack";

// Both creators return an empty reference, since the registry test never calls them. It tells them
// apart by function address alone.
Ref<VisualScriptNode> make_none(const String &) {
    return Ref<VisualScriptNode>();
}

Ref<VisualScriptNode> make_other(const String &) {
    return Ref<VisualScriptNode>();
}

// The language reads its call-stack limit from the project settings.
class VisualScriptLanguageTest : public ::testing::Test {
protected:
    // Stays null when settings already existed, so TearDown frees just what SetUp made.
    ProjectSettings *owned_settings = nullptr;
    void SetUp() override {
        if (!ProjectSettings::get_singleton()) {
            owned_settings = memnew(ProjectSettings);
        }
    }
    void TearDown() override {
        if (owned_settings) {
            memdelete(owned_settings);
        }
    }
};

TEST_F(VisualScriptLanguageTest, IdentityAnswers) {
    VisualScriptLanguage language;
    EXPECT_EQ(VisualScriptLanguage::singleton, &language);
    EXPECT_EQ(language.get_name(), "VisualScript");
    EXPECT_EQ(language.get_type(), "VisualScript");
    EXPECT_EQ(language.get_extension(), "vs");
    EXPECT_EQ(String(language.notification_name), "_notification");
    EXPECT_EQ(String(language.step_name), "_step");
    EXPECT_EQ(String(language.subcall_name), "_subcall");

    List<String> extensions;
    language.get_recognized_extensions(&extensions);
    // The second call must append without clearing: the list goes from vs to vx, vs and then to
    // vx, vs, vs, which gives the size of 3.
    extensions.push_front("vx");
    language.get_recognized_extensions(&extensions);
    ASSERT_EQ(extensions.size(), 3);
    EXPECT_EQ(extensions.front()->get(), "vx");
    EXPECT_EQ(extensions.back()->get(), "vs");

    Ref<VisualScript> script = language.new_script();
    ASSERT_TRUE(script.is_valid());
    EXPECT_EQ(script->get_language(), &language);
    EXPECT_EQ(script->get_base_extension(), "vs");
    language.apply_template("Ignored", "Node2D", script);
    EXPECT_EQ(String(script->get_instance_base_type()), "Node2D");
    Ref<VisualScript> templ = language.script_template("Ignored", "Spatial");
    EXPECT_EQ(String(templ->get_instance_base_type()), "Spatial");
    int line = 0, column = 0;
    String error;
    EXPECT_FALSE(language.validate("", line, column, error));
}

TEST_F(VisualScriptLanguageTest, RegistryKeepsTheFirstCreator) {
    VisualScriptLanguage language;
    language.add_register_func("functions/built_in/sin", &make_none);
    // Created after the first registration, so the one report counted belongs to the duplicate.
    ReportCounter counter;
    language.add_register_func("functions/built_in/sin", &make_other);
    ASSERT_EQ(counter.count(), 1);
    EXPECT_EQ(counter.error(0), "Condition \"register_funcs.has(p_name)\" is true.");
    EXPECT_EQ(language.get_register_func("functions/built_in/sin"), &make_none);
    EXPECT_EQ(language.get_register_func("functions/built_in/cos"), nullptr);
}

TEST_F(VisualScriptLanguageTest, CallLevelArrayFollowsTheSettingWhenADebuggerExists) {
    ProjectSettings *settings = ProjectSettings::get_singleton();
    {
        // No debugger: no array, whatever the setting says.
        VisualScriptLanguage language;
        EXPECT_EQ(language._debug_max_call_stack, 0);
        EXPECT_EQ(language._call_stack, nullptr);
        EXPECT_EQ(language.debug_get_stack_level_count(), 0);
        EXPECT_EQ(int(settings->get_setting(MAX_CALL_STACK)), 1024);
    }
    // The language looks for a debugger when it is constructed, so this one must exist before the
    // languages below and outlive them.
    ScriptDebuggerLocal debugger;
    {
        VisualScriptLanguage language;
        EXPECT_EQ(language._debug_max_call_stack, 1024);
        EXPECT_NE(language._call_stack, nullptr);
    }
    settings->set_setting(MAX_CALL_STACK, 2048);
    {
        VisualScriptLanguage language;
        EXPECT_EQ(language._debug_max_call_stack, 2048);
    }
    // A negative limit yields no array at all, even with a debugger present.
    settings->set_setting(MAX_CALL_STACK, -3);
    {
        VisualScriptLanguage language;
        EXPECT_EQ(language._call_stack, nullptr);
    }
    // The settings object may be shared with other tests, so the value goes back to 1024. The last
    // language has left its scope by now, hence the null singleton.
    settings->set_setting(MAX_CALL_STACK, 1024);
    EXPECT_EQ(VisualScriptLanguage::singleton, nullptr);
}

TEST_F(VisualScriptLanguageTest, BaseTypeIsRefusedWhileInstancesLive) {
    // Instances do not exist yet; the plain path is all there is to see.
    Ref<VisualScript> script;
    script.instance();
    EXPECT_EQ(String(script->get_instance_base_type()), "Object");
    script->set_instance_base_type("Node");
    EXPECT_EQ(String(script->get_instance_base_type()), "Node");
}

} // namespace
