/*
 * Runs the module's registration and then its undoing against the live registries, comparing their
 * state before, between and after. The counts taken first serve twice: as the baselines that must
 * be restored at the end, and as the indices at which the newly appended loader and saver are
 * looked up. Checks of names, formats and settings sit between the two calls because they need the
 * module installed.
 */
#include <gtest/gtest.h>

#include "core/config/project_settings.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object/class_db.h"
#include "core/object/script_language.h"
#include "modules/vxscript/register_types.h"
#include "modules/vxscript/vxscript.h"

namespace {

// Matches by pointer and does not stop at the first hit, so a language entered twice shows up as
// 2.
int count_vxscript_languages() {
    int found = 0;
    for (int i = 0; i < ScriptRegistry::get_language_count(); i++) {
        if (ScriptRegistry::get_language(i) == VXScriptLanguage::get_singleton()) {
            found++;
        }
    }
    return found;
}

TEST(VXScriptRegistration, InstallsTheLanguageClassesAndFormatsAndTakesThemBack) {
    // Project settings are made only when the process has none, because the max_call_stack check
    // reads them through the singleton. The pointer stays null otherwise, so the end of the test
    // deletes only what was made here.
    ProjectSettings *owned_settings = ProjectSettings::get_singleton() ? nullptr : memnew(ProjectSettings);
    const int loaders = ResourceLoader::get_loader_count();
    const int savers = ResourceSaver::get_saver_count();
    const int languages = ScriptRegistry::get_language_count();

    register_vxscript_types();
    ASSERT_NE(VXScriptLanguage::get_singleton(), nullptr);
    EXPECT_EQ(count_vxscript_languages(), 1);
    EXPECT_EQ(ScriptRegistry::get_language_count(), languages + 1);
    // A script is creatable by name; a function state only comes from a yield.
    EXPECT_TRUE(ClassDB::can_instance("VXScript"));
    EXPECT_TRUE(ClassDB::class_exists("VXScriptFunctionState"));
    EXPECT_FALSE(ClassDB::can_instance("VXScriptFunctionState"));
    // The loader and saver go at the back of their tables.
    ASSERT_EQ(ResourceLoader::get_loader_count(), loaders + 1);
    ASSERT_EQ(ResourceSaver::get_saver_count(), savers + 1);
    EXPECT_TRUE(ResourceLoader::get_loader(loaders)->matches_path("res://a.vx"));
    // The formats have no class of their own.
    EXPECT_EQ(ResourceLoader::get_loader(loaders)->get_class(), "ResourceFormatLoader");
    EXPECT_EQ(ResourceSaver::get_saver(savers)->get_class(), "ResourceFormatSaver");
    EXPECT_FALSE(ClassDB::class_exists("ResourceFormatLoaderVXScript"));
    EXPECT_EQ((int)ProjectSettings::get_singleton()->get("debug/settings/vxscript/max_call_stack"), 1024);

    unregister_vxscript_types();
    EXPECT_EQ(VXScriptLanguage::get_singleton(), nullptr);
    EXPECT_EQ(ScriptRegistry::get_language_count(), languages);
    EXPECT_EQ(ResourceLoader::get_loader_count(), loaders);
    EXPECT_EQ(ResourceSaver::get_saver_count(), savers);
    if (owned_settings) {
        memdelete(owned_settings);
    }
}

} // namespace
