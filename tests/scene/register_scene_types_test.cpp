/*
 * Checks what scene type registration must leave behind: the layer name and GUI project settings,
 * the scene classes in the class database, and the text format's loader and saver. Both tests only
 * read global registries and never run the registration themselves, so it must have happened
 * before they start.
 */
#include "scene/register_scene_types.h"

#include <gtest/gtest.h>

#include "core/config/project_settings.h"
#include "core/object/class_db.h"
#include "scene/resources/resource_format_text.h"
#include "tests/scene/scene_test_utils.h"

namespace {

// Layers are numbered from 1. The 2D render layers stop at 20, while the 3D physics and navigation
// layers reach 32.
TEST(RegisterSceneTypes, LayerNameSettingsAndTheGuiSettingAreDefined) {
    ProjectSettings *settings = ProjectSettings::get_singleton();
    EXPECT_TRUE(settings->has_setting("layer_names/2d_render/layer_20"));
    EXPECT_FALSE(settings->has_setting("layer_names/2d_render/layer_21"));
    EXPECT_TRUE(settings->has_setting("layer_names/3d_physics/layer_32"));
    EXPECT_TRUE(settings->has_setting("layer_names/3d_navigation/layer_32"));
    EXPECT_EQ(String(settings->get("layer_names/2d_physics/layer_1")), "");
    EXPECT_FALSE(bool(settings->get("gui/common/swap_ok_cancel")));
}

TEST(RegisterSceneTypes, SceneClassesAndTheTextFormatAreInPlace) {
    EXPECT_TRUE(ClassDB::can_instance("PackedScene"));
    EXPECT_TRUE(ClassDB::class_exists("SceneState"));
    EXPECT_FALSE(ClassDB::can_instance("SceneState")); // made only by its scene
    EXPECT_TRUE(ClassDB::is_parent_class("PackedScene", "Resource"));

    bool text_loader_found = false;
    for (int i = 0; i < ResourceLoader::get_loader_count(); i++) {
        // Pointers are compared, so another loader of the same class would not count.
        text_loader_found =
            text_loader_found || ResourceLoader::get_loader(i).ptr() == ResourceFormatLoaderText::singleton;
    }
    EXPECT_TRUE(text_loader_found);
    bool text_saver_found = false;
    for (int i = 0; i < ResourceSaver::get_saver_count(); i++) {
        text_saver_found = text_saver_found || ResourceSaver::get_saver(i).ptr() == ResourceFormatSaverText::singleton;
    }
    EXPECT_TRUE(text_saver_found);
}

} // namespace
