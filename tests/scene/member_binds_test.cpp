// Bound members of the audio player, animations, meshes, materials, navigation meshes, curves, bit
// maps and fonts as the class database lists them (tests/test_utils/bind_signature.h), with the
// result descriptions and the properties that these members serve.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "core/object/class_db.h"
#include "scene/audio/audio_stream_player.h"
#include "scene/resources/animation.h"
#include "scene/resources/bit_map.h"
#include "scene/resources/curve.h"
#include "scene/resources/font.h"
#include "scene/resources/material.h"
#include "scene/resources/mesh.h"
#include "scene/resources/navigation_mesh.h"
#include "scene/resources/particles_material.h"
#include "scene/resources/physics_material.h"
#include "scene/resources/primitive_meshes.h"
#include "scene/resources/tile_set.h"
#include "tests/test_utils/bind_signature.h"

namespace {

// What the class database cannot tell: whether a member is const and how it takes its arguments.
#define MEMBER_DECLARED_AS(m_member, m_type)                                                                           \
    static_assert(std::is_same<decltype(&m_member), m_type>::value, #m_member " is declared otherwise")

// Each assertion compares the exact pointer-to-member type, so a changed argument type, a dropped
// reference or a lost const stops the build instead of failing a run. Taking the address without a
// cast also requires that the name has a single overload. The default argument of play stays
// invisible here, because defaults are not part of a function's type; the first test below checks
// it.
MEMBER_DECLARED_AS(AudioStreamPlayer::play, void (AudioStreamPlayer::*)(float));
MEMBER_DECLARED_AS(AudioStreamPlayer::seek, void (AudioStreamPlayer::*)(float));
MEMBER_DECLARED_AS(AudioStreamPlayer::stop, void (AudioStreamPlayer::*)());
MEMBER_DECLARED_AS(AudioStreamPlayer::is_playing, bool (AudioStreamPlayer::*)() const);
// Not const, unlike is_playing above. The signature string 0R<float> in the first test reads the
// same either way, so the difference has to be caught here.
MEMBER_DECLARED_AS(AudioStreamPlayer::get_playback_position, float (AudioStreamPlayer::*)());
// Declared with a StringName, while the first test expects the class database to list the argument
// as String. Both views are pinned.
MEMBER_DECLARED_AS(AudioStreamPlayer::set_bus, void (AudioStreamPlayer::*)(const StringName &));
MEMBER_DECLARED_AS(Animation::track_get_path, NodePath (Animation::*)(int) const);
MEMBER_DECLARED_AS(Mesh::generate_triangle_mesh, Ref<TriangleMesh> (Mesh::*)() const);
MEMBER_DECLARED_AS(PrimitiveMesh::get_material, Ref<Material> (PrimitiveMesh::*)() const);
MEMBER_DECLARED_AS(Material::set_render_priority, void (Material::*)(int));
MEMBER_DECLARED_AS(ParticlesMaterial::set_direction, void (ParticlesMaterial::*)(const Vector3 &));
MEMBER_DECLARED_AS(ParticlesMaterial::set_spread, void (ParticlesMaterial::*)(float));
MEMBER_DECLARED_AS(ParticlesMaterial::set_flatness, void (ParticlesMaterial::*)(float));
MEMBER_DECLARED_AS(ParticlesMaterial::set_color, void (ParticlesMaterial::*)(const Color &));
MEMBER_DECLARED_AS(ParticlesMaterial::set_emission_sphere_radius, void (ParticlesMaterial::*)(float));
MEMBER_DECLARED_AS(ParticlesMaterial::set_emission_box_extents, void (ParticlesMaterial::*)(const Vector3 &));
MEMBER_DECLARED_AS(PhysicsMaterial::set_friction, void (PhysicsMaterial::*)(float));
MEMBER_DECLARED_AS(PhysicsMaterial::set_rough, void (PhysicsMaterial::*)(bool));
MEMBER_DECLARED_AS(TileSet::find_tile_by_name, int (TileSet::*)(const String &) const);
MEMBER_DECLARED_AS(NavigationMesh::set_cell_size, void (NavigationMesh::*)(float));
MEMBER_DECLARED_AS(NavigationMesh::set_cell_height, void (NavigationMesh::*)(float));
MEMBER_DECLARED_AS(NavigationMesh::set_agent_height, void (NavigationMesh::*)(float));
MEMBER_DECLARED_AS(NavigationMesh::set_agent_radius, void (NavigationMesh::*)(float));
MEMBER_DECLARED_AS(NavigationMesh::set_agent_max_climb, void (NavigationMesh::*)(float));
MEMBER_DECLARED_AS(NavigationMesh::set_agent_max_slope, void (NavigationMesh::*)(float));
MEMBER_DECLARED_AS(NavigationMesh::set_region_min_size, void (NavigationMesh::*)(float));
MEMBER_DECLARED_AS(NavigationMesh::set_region_merge_size, void (NavigationMesh::*)(float));
MEMBER_DECLARED_AS(NavigationMesh::set_edge_max_length, void (NavigationMesh::*)(float));
MEMBER_DECLARED_AS(NavigationMesh::set_edge_max_error, void (NavigationMesh::*)(float));
// A float like its neighbours, although the name suggests a count. The signature loop over the
// NavigationMesh setters expects 1<float> for it too, so a change to int has to be made in both
// places.
MEMBER_DECLARED_AS(NavigationMesh::set_verts_per_poly, void (NavigationMesh::*)(float));
MEMBER_DECLARED_AS(NavigationMesh::set_detail_sample_distance, void (NavigationMesh::*)(float));
MEMBER_DECLARED_AS(NavigationMesh::set_detail_sample_max_error, void (NavigationMesh::*)(float));
// The database lists a Dictionary taken by value and one taken by const reference alike, as
// 1<Dictionary>, so the reference is pinned here.
MEMBER_DECLARED_AS(BitMap::_set_data, void (BitMap::*)(const Dictionary &));
MEMBER_DECLARED_AS(Font::get_wordwrap_string_size, Vector2 (Font::*)(const String &, float) const);

#undef MEMBER_DECLARED_AS

// One expected return description. For a result that is not an object, class_name is the empty
// string, which is itself checked: such a method must not report a class.
struct ResultCase {
    const char *klass, *method;
    Variant::Type type;
    const char *class_name; // the resource class of a Ref result
};

// Looks up each binding by class and method name and compares its return description with the row.
// The checks are non-fatal, so one wrong row does not hide the rows after it, and every message
// carries class.method because all rows fail on the same source lines.
void expect_results(std::initializer_list<ResultCase> p_cases) {
    for (const ResultCase &c : p_cases) {
        const MethodBind *bind = ClassDB::get_method(c.klass, c.method);
        // A missing binding fails the test but only skips this row; going on would dereference a
        // null pointer.
        if (!bind) {
            ADD_FAILURE() << c.klass << "." << c.method << " is not bound";
            continue;
        }
        const PropertyInfo info = bind->get_return_info();
        EXPECT_EQ(info.type, c.type) << c.klass << "." << c.method;
        EXPECT_EQ(String(info.class_name), String(c.class_name)) << c.klass << "." << c.method;
        // An object result must also carry the resource type hint with the class name as its hint
        // string. For Mesh.generate_triangle_mesh, both class_name and hint_string have to be
        // TriangleMesh.
        if (c.type == Variant::OBJECT) {
            EXPECT_EQ(info.hint, PROPERTY_HINT_RESOURCE_TYPE) << c.klass << "." << c.method;
            EXPECT_EQ(info.hint_string, String(c.class_name)) << c.klass << "." << c.method;
        }
    }
}

// One expected property registration. The usage is compared as a whole value rather than as a
// mask, so an additional flag fails the row just as a missing one does.
struct PropertyCase {
    const char *klass, *property;
    Variant::Type type;
    PropertyHint hint;
    const char *hint_string;
    uint32_t usage;
    const char *getter;
};

// Properties as registered, before any object validates them.
void expect_properties(std::initializer_list<PropertyCase> p_cases) {
    for (const PropertyCase &c : p_cases) {
        // A fresh list for each row, since the lookup appends to it. The pointer found below
        // refers to an element of this list and is valid only until the end of the iteration.
        List<PropertyInfo> list;
        // The last argument leaves out inherited properties, so a row has to name the class that
        // registers the property itself, not one derived from it.
        ClassDB::get_property_list(c.klass, &list, true);
        const PropertyInfo *found = nullptr;
        for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
            if (E->get().name == c.property) {
                found = &E->get();
            }
        }
        if (!found) {
            ADD_FAILURE() << c.klass << "." << c.property << " is not registered";
            continue;
        }
        EXPECT_EQ(found->type, c.type) << c.klass << "." << c.property;
        EXPECT_EQ(found->hint, c.hint) << c.klass << "." << c.property;
        // This compares the registered hint string. The bus row therefore expects an enum hint
        // with an empty list of choices.
        EXPECT_EQ(found->hint_string, String(c.hint_string)) << c.klass << "." << c.property;
        EXPECT_EQ(found->usage, c.usage) << c.klass << "." << c.property;
        // The getter is not part of PropertyInfo, so it is asked for separately by class and
        // property name.
        EXPECT_EQ(String(ClassDB::get_property_getter(c.klass, c.property)), String(c.getter))
            << c.klass << "." << c.property;
    }
}

TEST(MemberBindsTest, AudioPlayerAndAnimationTrackMembers) {
    // A signature string holds the number of arguments, an R if there is a result, then the types
    // with the result first. 1R<NodePath, int> is one int argument and a NodePath result; 1<float>
    // = 0 is one float argument, no result and a default that prints as 0.
    expect_signatures({
        {"AudioStreamPlayer", "play", "1<float> = 0"},
        {"AudioStreamPlayer", "seek", "1<float>"},
        {"AudioStreamPlayer", "stop", "0"},
        {"AudioStreamPlayer", "is_playing", "0R<bool>"},
        {"AudioStreamPlayer", "get_playback_position", "0R<float>"},
        {"AudioStreamPlayer", "set_bus", "1<String>"},
        {"AudioStreamPlayer", "_set_playing", "1<bool>"},
        {"AudioStreamPlayer", "_is_active", "0R<bool>"},
        {"Animation", "track_get_path", "1R<NodePath, int>"},
    });
    // The default of play is the real 0.0, not the integer 0.
    const MethodBind *play = ClassDB::get_method("AudioStreamPlayer", "play");
    // Fatal, because the next line dereferences the binding.
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->get_default_argument(0).get_type(), Variant::REAL);
    // The playing row expects editor usage alone, so the property is shown but not stored, while
    // bus has the default usage.
    expect_properties({
        {"AudioStreamPlayer", "playing", Variant::BOOL, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR, "is_playing"},
        {"AudioStreamPlayer", "bus", Variant::STRING, PROPERTY_HINT_ENUM, "", PROPERTY_USAGE_DEFAULT, "get_bus"},
    });
}

TEST(MemberBindsTest, MeshAndMaterialMembers) {
    // Results held in a Ref appear in a signature merely as Object. Which class they refer to is
    // checked by the result rows that follow.
    expect_signatures({
        {"Mesh", "generate_triangle_mesh", "0R<Object>"},
        {"Mesh", "get_faces", "0R<PoolVector3Array>"},
        {"MultiMesh", "_get_transform_2d_array", "0R<PoolVector2Array>"},
        {"MultiMesh", "_get_color_array", "0R<PoolColorArray>"},
        {"MultiMesh", "_get_custom_data_array", "0R<PoolColorArray>"},
        {"PrimitiveMesh", "get_material", "0R<Object>"},
        {"Material", "set_render_priority", "1<int>"},
        {"ParticlesMaterial", "set_direction", "1<Vector3>"},
        {"ParticlesMaterial", "set_spread", "1<float>"},
        {"ParticlesMaterial", "set_flatness", "1<float>"},
        {"ParticlesMaterial", "set_color", "1<Color>"},
        {"ParticlesMaterial", "set_emission_sphere_radius", "1<float>"},
        {"ParticlesMaterial", "set_emission_box_extents", "1<Vector3>"},
        {"PhysicsMaterial", "set_friction", "1<float>"},
        {"PhysicsMaterial", "set_rough", "1<bool>"},
        {"TileSet", "find_tile_by_name", "1R<int, String>"},
    });
    // The get_faces row is the counterpart without an object: its type is a pool array and its
    // class name must be empty.
    expect_results({
        {"Mesh", "generate_triangle_mesh", Variant::OBJECT, "TriangleMesh"},
        {"Mesh", "get_faces", Variant::POOL_VECTOR3_ARRAY, ""},
        {"PrimitiveMesh", "get_material", Variant::OBJECT, "Material"},
    });
}

TEST(MemberBindsTest, NavigationMeshCurveBitMapAndFontMembers) {
    const char *const setters[] = {
        "set_cell_size",
        "set_cell_height",
        "set_agent_height",
        "set_agent_radius",
        "set_agent_max_climb",
        "set_agent_max_slope",
        "set_region_min_size",
        "set_region_merge_size",
        "set_edge_max_length",
        "set_edge_max_error",
        "set_verts_per_poly",
        "set_detail_sample_distance",
        "set_detail_sample_max_error",
    };
    // These setters share one signature, so each name is passed in a list of its own; a new float
    // setter needs only its name added above.
    for (const char *setter : setters) {
        expect_signatures({{"NavigationMesh", setter, "1<float>"}});
    }
    // Curve2D has no line among the compile-time assertions, so its _set_data is checked by
    // signature alone.
    expect_signatures({
        {"BitMap", "_set_data", "1<Dictionary>"},
        {"Curve2D", "_set_data", "1<Dictionary>"},
        {"Font", "get_wordwrap_string_size", "2R<Vector2, String, float>"},
    });
}

} // namespace
