// Construction defaults and parents of the visual-script classes, as a script or a saved file
// meets them: created by name through the class database, read back through their properties.
#include <gtest/gtest.h>

#include "core/config/project_settings.h"
#include "modules/visual_script/register_types.h"
#include "tests/scene/class_defaults_test_utils.h"

namespace {

// Each test gets the module's types registered before it and removed after it, so the class names
// in the tables can be looked up and one test leaves no registration behind for the next.
class VisualScriptClassDefaultsTest : public ::testing::Test {
    // Set just when this fixture made the settings itself. googletest builds a new fixture object
    // for each test, so it starts out null every time.
    ProjectSettings *owned_settings = nullptr;

protected:
    void SetUp() override {
        // Settings that exist already are used as they are, and TearDown leaves them alone because
        // owned_settings stays null.
        if (!ProjectSettings::get_singleton()) {
            owned_settings = memnew(ProjectSettings);
        }
        // Comes after the settings, since registration makes the language and the language reads
        // them at that moment.
        register_visual_script_types();
    }
    void TearDown() override {
        // Reverse order of SetUp: the types and the language go first, while the settings are
        // still there.
        unregister_visual_script_types();
        if (owned_settings) {
            memdelete(owned_settings);
        }
    }
};

TEST_F(VisualScriptClassDefaultsTest, ClassesAndTheirParents) {
    // Each row gives a class and its direct parent. VisualScriptComposeArray therefore stands
    // under VisualScriptLists and reaches VisualScriptNode through it, while
    // VisualScriptFunctionState is a plain Reference and no node at all.
    expect_parents({
        {"VisualScriptLists", "VisualScriptNode"},
        {"VisualScriptComposeArray", "VisualScriptLists"},
        {"VisualScriptConstant", "VisualScriptNode"},
        {"VisualScriptIndexGet", "VisualScriptNode"},
        {"VisualScriptIndexSet", "VisualScriptNode"},
        {"VisualScriptGlobalConstant", "VisualScriptNode"},
        {"VisualScriptClassConstant", "VisualScriptNode"},
        {"VisualScriptMathConstant", "VisualScriptNode"},
        {"VisualScriptBasicTypeConstant", "VisualScriptNode"},
        {"VisualScriptEngineSingleton", "VisualScriptNode"},
        {"VisualScriptSceneNode", "VisualScriptNode"},
        {"VisualScriptSceneTree", "VisualScriptNode"},
        {"VisualScriptResourcePath", "VisualScriptNode"},
        {"VisualScriptSelf", "VisualScriptNode"},
        {"VisualScriptCustomNode", "VisualScriptNode"},
        {"VisualScriptSubCall", "VisualScriptNode"},
        {"VisualScriptComment", "VisualScriptNode"},
        {"VisualScriptConstructor", "VisualScriptNode"},
        {"VisualScriptInputAction", "VisualScriptNode"},
        {"VisualScriptDeconstruct", "VisualScriptNode"},
        {"VisualScriptPreload", "VisualScriptNode"},
        {"VisualScriptTypeCast", "VisualScriptNode"},
        {"VisualScriptPropertySet", "VisualScriptNode"},
        {"VisualScriptEmitSignal", "VisualScriptNode"},
        {"VisualScriptBuiltinFunc", "VisualScriptNode"},
        {"VisualScriptExpression", "VisualScriptNode"},
        {"VisualScriptFunctionState", "Reference"},
    });
    // The two base classes are known by name and serve as parents above, yet cannot be created by
    // name. The classes derived from them can, which the defaults test depends on.
    EXPECT_FALSE(ClassDB::can_instance("VisualScriptNode"));
    EXPECT_FALSE(ClassDB::can_instance("VisualScriptLists"));
    EXPECT_TRUE(ClassDB::can_instance("VisualScriptComposeArray"));
    EXPECT_TRUE(ClassDB::can_instance("VisualScriptExpression"));
}

TEST_F(VisualScriptClassDefaultsTest, NewNodesHoldTheirDefaults) {
    // Each row gives a class, a property and the value a new object must show. A 0 is often a
    // choice and not a count: function 0 is sin, and type 0 is the nil type. Classes listed with
    // resource_local_to_scene have no other property in the table; their row still proves that
    // they can be created and read. A renamed property or a changed starting value has to be
    // followed up here.
    expect_defaults({
        {"VisualScriptComposeArray", "input_count", 0},
        {"VisualScriptComposeArray", "sequenced/sequenced", false},
        {"VisualScriptConstant", "type", 0},
        {"VisualScriptIndexGet", "resource_local_to_scene", false},
        {"VisualScriptIndexSet", "resource_local_to_scene", false},
        {"VisualScriptGlobalConstant", "constant", 0},
        {"VisualScriptClassConstant", "base_type", "Object"},
        {"VisualScriptClassConstant", "constant", ""},
        {"VisualScriptMathConstant", "constant", 0},
        {"VisualScriptBasicTypeConstant", "basic_type", 0},
        {"VisualScriptBasicTypeConstant", "constant", ""},
        {"VisualScriptEngineSingleton", "constant", ""},
        {"VisualScriptSceneNode", "node_path", NodePath(".")},
        {"VisualScriptSceneTree", "resource_local_to_scene", false},
        {"VisualScriptResourcePath", "path", ""},
        {"VisualScriptSelf", "resource_local_to_scene", false},
        {"VisualScriptCustomNode", "resource_local_to_scene", false},
        {"VisualScriptSubCall", "resource_local_to_scene", false},
        {"VisualScriptComment", "title", "Comment"},
        {"VisualScriptComment", "description", ""},
        {"VisualScriptComment", "size", Vector2(150, 150)},
        {"VisualScriptConstructor", "type", 0},
        {"VisualScriptInputAction", "action", ""},
        {"VisualScriptInputAction", "mode", 0},
        {"VisualScriptDeconstruct", "type", 0},
        {"VisualScriptDeconstruct", "elem_cache", Array()},
        {"VisualScriptPreload", "resource", Variant()},
        {"VisualScriptTypeCast", "base_type", "Object"},
        {"VisualScriptTypeCast", "base_script", ""},
        {"VisualScriptPropertySet", "set_mode", 0},
        {"VisualScriptPropertySet", "base_type", "Object"},
        {"VisualScriptPropertySet", "property", ""},
        {"VisualScriptPropertySet", "index", ""},
        {"VisualScriptPropertySet", "assign_op", 0},
        {"VisualScriptEmitSignal", "signal", ""},
        {"VisualScriptBuiltinFunc", "function", 0},
        {"VisualScriptExpression", "expression", ""},
        {"VisualScriptExpression", "out_type", 0},
        {"VisualScriptExpression", "input_count", 0},
        {"VisualScriptExpression", "sequenced", false},
    });
}

} // namespace
