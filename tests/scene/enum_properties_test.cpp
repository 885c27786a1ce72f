// Enumerated properties of the scene classes, given an integer outside their enumeration by a
// script (set) or by a stored text file: the object keeps the value it had, and the setter makes
// the reports it makes for any bad value (the camera's projection ignores one without a report).
#include <gtest/gtest.h>

#include <string>

#include "core/object/class_db.h"
#include "scene/main/node.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/resource_format_text.h"
#include "tests/core/io/memory_files.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

struct EnumCase {
    const char *type;
    const char *property;
    const char *value; // as a file writes it
    int reports;
};

const EnumCase enum_cases[] = {
    {"AudioStreamSample", "loop_mode", "10", 1},
    {"AudioStreamSample", "format", "10", 1}, // the mix would read 16-bit samples from 8-bit-sized data
    {"SpatialMaterial", "params_cull_mode", "9", 1},
    {"SpatialMaterial", "params_diffuse_mode", "-1", 1},
    {"SpatialMaterial", "params_cull_mode", "4294967297", 1}, // low 32 bits: CULL_FRONT
    {"Camera", "projection", "5", 0},
    {"VisualShader", "mode", "5", 1},
    {"VisualShader", "mode", "4294967297", 1}, // low 32 bits: MODE_CANVAS_ITEM
    {"ArrayMesh", "blend_shape_mode", "7", 1},
    {"Timer", "process_mode", "2", 1},
    {"RigidBody", "mode", "4", 1},
    {"RigidBody2D", "mode", "-1", 1},
    {"VisualShaderNodeScalarOp", "operator", "10", 1}, // code generation would read past its table
    {"VisualShaderNodeColorOp", "operator", "9", 1},
    {"VisualShaderNodeVectorFunc", "function", "35", 1},
    {"VisualShaderNodeCompare", "type", "4294967297", 1}, // low 32 bits: CTYPE_VECTOR
    {"VisualShaderNodeCompare", "condition", "-1", 1},
    {"VisualShaderNodeTexture", "source", "6", 1},
    {"VisualShaderNodeTexture", "source", "4294967297", 1}, // low 32 bits: SOURCE_SCREEN
    {"VisualShaderNodeTexture", "texture_type", "-1", 1},
    {"VisualShaderNodeCubeMap", "source", "2", 1},
    {"VisualShaderNodeCubeMap", "texture_type", "3", 1},
    {"VisualShaderNodeTextureUniform", "texture_type", "4", 1},
    {"VisualShaderNodeTextureUniformTriplanar", "color_default", "2", 1},
};

std::string describe(const EnumCase &p_case) {
    return std::string(p_case.type) + "." + p_case.property + " = " + p_case.value;
}

Variant parsed(const char *p_value) {
    return Variant(String(p_value).to_int64());
}

bool is_node(const char *p_type) {
    return ClassDB::is_parent_class(p_type, "Node");
}

// Holds a Reference for the scope (so it is freed at the end); nothing for a plain object.
Ref<Reference> held(Object *p_object) {
    Reference *reference = Object::cast_to<Reference>(p_object);
    return reference ? Ref<Reference>(reference) : Ref<Reference>();
}

// Frees a node, or drops a reference.
void release(Object *p_object) {
    if (p_object && !Object::cast_to<Reference>(p_object)) {
        memdelete(p_object);
    }
}

TEST(EnumPropertiesTest, SetOutsideTheEnumerationKeepsTheValue) {
    for (const EnumCase &c : enum_cases) {
        Object *object = ClassDB::instance(c.type);
        ASSERT_NE(object, nullptr) << c.type;
        const Ref<Reference> hold = held(object);
        const Variant before = object->get(c.property);
        ASSERT_EQ(before.get_type(), Variant::INT) << describe(c);
        {
            ReportCounter reports;
            object->set(c.property, parsed(c.value));
            EXPECT_EQ(reports.count(), c.reports) << describe(c);
        }
        EXPECT_EQ(object->get(c.property), before) << describe(c);
        release(object);
    }
}

TEST(EnumPropertiesTest, StoredOutsideTheEnumerationLoadsWithTheDefault) {
    for (const EnumCase &c : enum_cases) {
        Object *fresh = ClassDB::instance(c.type);
        ASSERT_NE(fresh, nullptr) << c.type;
        const Ref<Reference> hold = held(fresh);
        const Variant initial = fresh->get(c.property);
        release(fresh);

        const bool node = is_node(c.type);
        const std::string key = std::string(c.property) + " = " + c.value + "\n";
        const std::string text = node ? std::string("[vx_scene format=2]\n\n[node name=\"N\" type=\"") + c.type +
                                            "\"]\n" + key
                                      : std::string("[vx_resource type=\"") + c.type + "\" format=2]\n\n[resource]\n" +
                                            key;
        const String path = node ? "res://enum.tscn" : "res://enum.tres";
        MemoryFileSystem fs;
        fs.add(path.utf8().get_data(), Bytes(text.begin(), text.end()));

        ReportCounter reports;
        Error err = FAILED;
        Ref<Resource> loaded = ResourceFormatLoaderText::singleton->load(path, path, &err);
        ASSERT_EQ(err, OK) << describe(c);
        ASSERT_TRUE(loaded.is_valid()) << describe(c);
        if (node) {
            Ref<PackedScene> scene = loaded;
            ASSERT_TRUE(scene.is_valid()) << describe(c);
            Node *instance = scene->instance();
            ASSERT_NE(instance, nullptr) << describe(c);
            EXPECT_EQ(instance->get(c.property), initial) << describe(c);
            memdelete(instance);
        } else {
            EXPECT_EQ(loaded->get(c.property), initial) << describe(c);
        }
        EXPECT_EQ(reports.count(), c.reports) << describe(c);
    }
}

} // namespace
