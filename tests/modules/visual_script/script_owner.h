#ifndef VEXEL_TESTS_MODULES_VISUAL_SCRIPT_SCRIPT_OWNER_H
#define VEXEL_TESTS_MODULES_VISUAL_SCRIPT_SCRIPT_OWNER_H

// Helpers for the tests of visual scripts attached to objects: settings for the language object,
// and an owner object that runs a script.

#include <gtest/gtest.h>

#include "core/config/project_settings.h"
#include "modules/visual_script/visual_script.h"

namespace vs_test {

// The language reads its settings when it is made: a test that makes one has settings, its own
// when none exist yet.
class SettingsTest : public ::testing::Test {
protected:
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

// An object running the script through the object model, freed with the holder unless freed before.
struct ScriptOwner {
    Object *object = memnew(Object);

    explicit ScriptOwner(const Ref<VisualScript> &p_script) { object->set_script(Variant(p_script.ptr())); }
    ~ScriptOwner() { free(); }
    ScriptOwner(const ScriptOwner &) = delete;
    ScriptOwner &operator=(const ScriptOwner &) = delete;

    VisualScriptInstance *instance() const { return static_cast<VisualScriptInstance *>(object->get_script_instance()); }
    void free() {
        if (object) {
            memdelete(object);
            object = nullptr;
        }
    }
};

} // namespace vs_test

#endif // VEXEL_TESTS_MODULES_VISUAL_SCRIPT_SCRIPT_OWNER_H
