/*
 * Exercises the particle material through its accessors, its property list, its static shader
 * cache and the shader text it generates. A setter either sends a uniform at once or queues the
 * material, and a flush then turns the current settings into a bit key and moves the material to
 * the shader shared by that key. The queue and the cache are static and outlive a single test, so
 * most tests flush before asserting on queue state, and the sharing test picks keys of its own.
 * Text checks call the generator directly and need no flush, since both it and get_shader_key()
 * work from the current settings.
 */
#include "scene/resources/particles_material.h"

#include <gtest/gtest.h>

#include "tests/scene/resources/material_server_recorder.h"
#include "tests/test_utils/report_counter.h"

namespace {

typedef ParticlesMaterial PM;

// The result points into the caller's list, so that list must stay alive and unmodified while the
// pointer is used. A name that is not listed gives nullptr, which callers assert on before reading
// a hint.
const PropertyInfo *find_property(const List<PropertyInfo> &p_list, const char *p_name) {
    for (const List<PropertyInfo>::Element *E = p_list.front(); E; E = E->next()) {
        if (E->get().name == p_name) {
            return &E->get();
        }
    }
    return nullptr;
}

// The names of the properties the resource stores, in listing order.
Vector<String> stored_properties(Object *p_object) {
    // Only the storage bit decides: a property that is listed without it counts as absent, which
    // is how the tests below tell hidden properties from shown ones.
    List<PropertyInfo> list;
    p_object->get_property_list(&list);
    Vector<String> names;
    for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        if (E->get().usage & PROPERTY_USAGE_STORAGE) {
            names.push_back(E->get().name);
        }
    }
    return names;
}

// The search resumes one character after each hit, not after the whole piece, so overlapping
// matches count too: "aa" in "aaa" is found at 0 and at 1 and gives 2.
int count_of(const String &p_text, const String &p_piece) {
    int count = 0;
    for (int at = p_text.find(p_piece); at != -1; at = p_text.find(p_piece, at + 1)) {
        count++;
    }
    return count;
}

// Makes a new texture on each call. Some setters put a curve into the texture they receive and
// leave an existing curve alone, so a shared texture would carry the range of the first parameter
// into later checks.
Ref<CurveTexture> curve_texture_without_curve() {
    Ref<CurveTexture> texture;
    texture.instance();
    return texture;
}

} // namespace

// -- State, setters and errors --------------------------------------------------------------------

TEST(ParticlesMaterialTest, ANewMaterialHasItsDefaultsAndIsQueuedOnce) {
    EXPECT_EQ(ClassDB::get_parent_class("ParticlesMaterial"), StringName("Material"));
    EXPECT_TRUE(ClassDB::can_instance("ParticlesMaterial"));
    // ClassDB hands back a plain Object pointer. The cast gives null for a wrong class, which the
    // assertion below catches before anything is dereferenced, and the Ref takes over ownership.
    Ref<PM> material(Object::cast_to<PM>(ClassDB::instance("ParticlesMaterial")));
    ASSERT_TRUE(material.is_valid());

    EXPECT_EQ(material->get_direction(), Vector3(1, 0, 0));
    EXPECT_FLOAT_EQ(material->get_spread(), 45.0f);
    EXPECT_FLOAT_EQ(material->get_flatness(), 0.0f);
    // Scale is the one parameter that starts at 1, because it multiplies the particle's size; the
    // others start at 0 and so contribute nothing.
    for (int p = 0; p < PM::PARAM_MAX; p++) {
        EXPECT_FLOAT_EQ(material->get_param(PM::Parameter(p)), p == PM::PARAM_SCALE ? 1.0f : 0.0f) << p;
        EXPECT_FLOAT_EQ(material->get_param_randomness(PM::Parameter(p)), 0.0f) << p;
        EXPECT_TRUE(material->get_param_texture(PM::Parameter(p)).is_null()) << p;
    }
    EXPECT_EQ(material->get_color(), Color(1, 1, 1, 1));
    for (int f = 0; f < PM::FLAG_MAX; f++) {
        EXPECT_FALSE(material->get_flag(PM::Flags(f)));
    }
    EXPECT_EQ(material->get_emission_shape(), PM::EMISSION_SHAPE_POINT);
    EXPECT_FLOAT_EQ(material->get_emission_sphere_radius(), 1.0f);
    EXPECT_EQ(material->get_emission_box_extents(), Vector3(1, 1, 1));
    EXPECT_EQ(material->get_emission_point_count(), 1);
    EXPECT_FLOAT_EQ(material->get_emission_ring_height(), 1.0f);
    EXPECT_FLOAT_EQ(material->get_emission_ring_radius(), 2.0f);
    EXPECT_FLOAT_EQ(material->get_emission_ring_inner_radius(), 0.0f);
    EXPECT_EQ(material->get_emission_ring_axis(), Vector3(0, 0, 1));
    EXPECT_EQ(material->get_trail_divisor(), 1);
    EXPECT_EQ(material->get_gravity(), Vector3(0, -9.8f, 0));
    EXPECT_FLOAT_EQ(material->get_lifetime_randomness(), 0.0f);
    EXPECT_FALSE(material->allows_next_pass());
    EXPECT_EQ(material->get_shader_mode(), Shader::MODE_PARTICLES);
    // Pins the numeric value as well as the name, so reordering the shader modes fails here.
    EXPECT_EQ(int(Shader::MODE_PARTICLES), 2);

    // The mark is bit 27 (1 << 27 = 134217728). It makes the current key differ from every
    // computed key, here 0, so the first flush sees a change even for a material with default
    // settings.
    EXPECT_EQ(material->_get_current_shader_key(), 134217728u); // only the invalid mark
    EXPECT_EQ(material->get_shader_key(), 0u);
    EXPECT_TRUE(material->is_queued_for_shader_change());
    PM::flush_dirty_materials();
    EXPECT_FALSE(material->is_queued_for_shader_change());
    EXPECT_EQ(material->_get_current_shader_key(), 0u);
}

// The refused calls must report, change nothing and queue nothing. The flush at the start matters
// for the last point, since a new material is already queued and would hide a setter that queues
// by mistake.
TEST(ParticlesMaterialTest, IndexedAccessorsRefuseWhatIsOutOfRange) {
    Ref<PM> material;
    material.instance();
    PM::flush_dirty_materials();
    ReportCounter reports;
    material->set_param(PM::PARAM_MAX, 1.0f);
    material->set_param(PM::Parameter(-1), 1.0f);
    // 12 equals PARAM_MAX, the first index past the end. A refused read still has to return
    // something, and that is 0 here, or a null texture or false for the other getters.
    EXPECT_FLOAT_EQ(material->get_param(PM::Parameter(12)), 0.0f);
    material->set_param_randomness(PM::PARAM_MAX, 1.0f);
    material->set_param_texture(PM::PARAM_MAX, curve_texture_without_curve());
    EXPECT_TRUE(material->get_param_texture(PM::PARAM_MAX).is_null());
    material->set_flag(PM::FLAG_MAX, true);
    EXPECT_FALSE(material->get_flag(PM::Flags(-1)));
    material->set_emission_shape(PM::EmissionShape(6));
    // Nine calls above are out of range, one report each and in call order, so report 6 belongs to
    // set_flag and report 8 to set_emission_shape. This is an ASSERT because the lines below index
    // into the reports.
    ASSERT_EQ(reports.count(), 9);
    EXPECT_EQ(reports.error(0), "Index p_param = 12 is out of bounds (PARAM_MAX = 12).");
    EXPECT_EQ(reports.error(1), "Index p_param = -1 is out of bounds (PARAM_MAX = 12).");
    EXPECT_EQ(reports.error(2), "Index p_param = 12 is out of bounds (PARAM_MAX = 12).");
    EXPECT_EQ(reports.error(6), "Index p_flag = 3 is out of bounds (FLAG_MAX = 3).");
    EXPECT_EQ(reports.error(7), "Index p_flag = -1 is out of bounds (FLAG_MAX = 3).");
    EXPECT_EQ(reports.error(8), "Index p_shape = 6 is out of bounds (EMISSION_SHAPE_MAX = 6).");
    for (int p = 0; p < PM::PARAM_MAX; p++) {
        EXPECT_FLOAT_EQ(material->get_param(PM::Parameter(p)), p == PM::PARAM_SCALE ? 1.0f : 0.0f) << p;
    }
    EXPECT_EQ(material->get_emission_shape(), PM::EMISSION_SHAPE_POINT);
    EXPECT_FALSE(material->is_queued_for_shader_change());
}

// Each uniform setter stores its value as given, unclamped, and sends it under its shader name.
TEST(ParticlesMaterialTest, UniformSettersStoreAndSendTheirValueUnchecked) {
    struct Case {
        // Accessors are named as strings and reached through call(), so the same loop also proves
        // that they are bound for scripts.
        const char *setter, *getter, *uniform;
        Variant value;
    };
    const Case cases[] = {
        {"set_direction", "get_direction", "direction", Vector3(0, 0, 0)},
        {"set_spread", "get_spread", "spread", 720.0f},
        {"set_flatness", "get_flatness", "flatness", -3.0f},
        {"set_color", "get_color", "color_value", Color(2, -1, 0.5, 1)},
        {"set_emission_sphere_radius", "get_emission_sphere_radius", "emission_sphere_radius", -2.0f},
        {"set_emission_box_extents", "get_emission_box_extents", "emission_box_extents", Vector3(-1, 2, 3)},
    };
    Ref<PM> material;
    material.instance();
    PM::flush_dirty_materials();
    MaterialServerRecorder server;
    Variant stored_when_sent;
    // Runs while a setter is still inside its call to the server. Reading the getter at that
    // moment shows whether the member was already updated, an order that cannot be seen once the
    // setter has returned.
    server.on_param = [&](const MaterialServerRecorder::Param &p_param) {
        for (const Case &c : cases) {
            if (p_param.name == c.uniform) {
                stored_when_sent = material->call(c.getter);
            }
        }
    };
    ReportCounter reports;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setter);
        // Drops what earlier cases sent, so the size check below counts the sends of this setter
        // alone: exactly one, with no repeat and no other uniform alongside.
        server.params.clear();
        // Each case uses a value different from the default, for example spread 45 against 720.
        // Otherwise the old and new values would be equal and the order check at the end of the
        // loop could not tell them apart.
        const Variant before = material->call(c.getter);
        material->call(c.setter, c.value);
        EXPECT_EQ(material->call(c.getter), c.value);
        ASSERT_EQ(server.params.size(), 1u);
        EXPECT_EQ(server.params[0].material, material->get_rid());
        EXPECT_EQ(String(server.params[0].name), String(c.uniform));
        // The type is compared on its own so that a value converted on its way to the server is
        // noticed even if it would still compare equal.
        EXPECT_EQ(server.params[0].value.get_type(), c.value.get_type());
        EXPECT_EQ(server.params[0].value, c.value);
        // The colour goes to the server before the material keeps it; the others after.
        EXPECT_EQ(stored_when_sent, String(c.setter) == "set_color" ? before : c.value);
    }
    EXPECT_EQ(reports.count(), 0);
    EXPECT_FALSE(material->is_queued_for_shader_change());
}

TEST(ParticlesMaterialTest, OnlyWhatDecidesTheShaderQueuesAnUpdate) {
    Ref<PM> material;
    material.instance();
    PM::flush_dirty_materials();

    // Numbers are uniforms: stored unclamped, never a new shader.
    material->set_direction(Vector3(0, 1, 0));
    material->set_spread(500);
    material->set_param(PM::PARAM_DAMPING, -3);
    material->set_param_randomness(PM::PARAM_ANGLE, 2);
    material->set_color(Color(1, 0, 0));
    material->set_emission_point_count(7);
    material->set_trail_divisor(4);
    material->set_lifetime_randomness(0.5f);
    material->set_gravity(Vector3(0, 0, 0));
    // The normal texture is the one texture in this group. It has no bit in the key, because its
    // sampler is written for the directed points shape whether or not a texture is set.
    material->set_emission_normal_texture(curve_texture_without_curve());
    EXPECT_FALSE(material->is_queued_for_shader_change());
    EXPECT_FLOAT_EQ(material->get_spread(), 500.0f);
    EXPECT_FLOAT_EQ(material->get_param(PM::PARAM_DAMPING), -3.0f);
    EXPECT_EQ(material->get_gravity(), Vector3(0, 0, 0)); // stored as given; the server gets -1e-6 in y
    EXPECT_EQ(material->get_emission_point_count(), 7);

    // Twice before a flush: linked once, and the flush empties the list.
    material->set_flag(PM::FLAG_ROTATE_Y, true);
    material->set_flag(PM::FLAG_ROTATE_Y, true);
    material->set_emission_shape(PM::EMISSION_SHAPE_BOX);
    // Setting a null ramp leaves bit 16 clear, so the key expected below holds only the flag and
    // the shape.
    material->set_color_ramp(Ref<Texture>());
    EXPECT_TRUE(material->is_queued_for_shader_change());
    PM::flush_dirty_materials();
    EXPECT_FALSE(material->is_queued_for_shader_change());
    // Flags start at bit 18 and rotate y is flag 1, giving bit 19; box is shape 2 in the field
    // that starts at bit 22. Together that is 524288 + 8388608 = 8912896, and the flush must have
    // made it the current key.
    EXPECT_EQ(material->_get_current_shader_key(), (1u << 19) | (2u << 22));

    // The same texture set again still queues; below the points shapes the colour texture
    // leaves the key alone.
    material->set_emission_color_texture(curve_texture_without_curve());
    EXPECT_TRUE(material->is_queued_for_shader_change());
    PM::flush_dirty_materials();
    EXPECT_EQ(material->_get_current_shader_key(), (1u << 19) | (2u << 22));
    // The modifier was null already, yet the material is queued. The setter does not compare old
    // and new; an unchanged key is sorted out later, at the flush.
    material->set_trail_color_modifier(Ref<GradientTexture>());
    EXPECT_TRUE(material->is_queued_for_shader_change());
    PM::flush_dirty_materials();
}

// Each case starts from a new material, whose computed key is 0, so the expected number shows
// exactly the bits that one setting contributes. A field that moved or overlapped another would
// alter which materials share a shader.
TEST(ParticlesMaterialTest, TheKeyHasOneFieldPerShaderDecidingSetting) {
    Ref<Texture> texture = curve_texture_without_curve();
    Ref<GradientTexture> gradient;
    gradient.instance();
    struct Case {
        const char *what;
        // A plain function pointer, which only lambdas without captures convert to. That is why
        // the textures are passed as arguments instead of being captured.
        void (*apply)(PM *, const Ref<Texture> &, const Ref<GradientTexture> &);
        uint32_t key;
    };
    const Case cases[] = {
        {"velocity texture", [](PM *m, const Ref<Texture> &t, const Ref<GradientTexture> &) { m->set_param_texture(PM::PARAM_INITIAL_LINEAR_VELOCITY, t); }, 1u << 0},
        {"anim offset texture", [](PM *m, const Ref<Texture> &t, const Ref<GradientTexture> &) { m->set_param_texture(PM::PARAM_ANIM_OFFSET, t); }, 1u << 11},
        {"colour ramp", [](PM *m, const Ref<Texture> &t, const Ref<GradientTexture> &) { m->set_color_ramp(t); }, 1u << 16},
        {"initial ramp", [](PM *m, const Ref<Texture> &t, const Ref<GradientTexture> &) { m->set_color_initial_ramp(t); }, 1u << 17},
        {"align y", [](PM *m, const Ref<Texture> &, const Ref<GradientTexture> &) { m->set_flag(PM::FLAG_ALIGN_Y_TO_VELOCITY, true); }, 1u << 18},
        {"disable z", [](PM *m, const Ref<Texture> &, const Ref<GradientTexture> &) { m->set_flag(PM::FLAG_DISABLE_Z, true); }, 1u << 20},
        {"ring", [](PM *m, const Ref<Texture> &, const Ref<GradientTexture> &) { m->set_emission_shape(PM::EMISSION_SHAPE_RING); }, 5u << 22},
        {"trail size", [](PM *m, const Ref<Texture> &, const Ref<GradientTexture> &) { Ref<CurveTexture> c; c.instance(); m->set_trail_size_modifier(c); }, 1u << 25},
        {"trail colour", [](PM *m, const Ref<Texture> &, const Ref<GradientTexture> &g) { m->set_trail_color_modifier(g); }, 1u << 26},
        {"sphere with colours", [](PM *m, const Ref<Texture> &t, const Ref<GradientTexture> &) { m->set_emission_shape(PM::EMISSION_SHAPE_SPHERE); m->set_emission_color_texture(t); }, 1u << 22},
        {"points with colours", [](PM *m, const Ref<Texture> &t, const Ref<GradientTexture> &) { m->set_emission_shape(PM::EMISSION_SHAPE_POINTS); m->set_emission_color_texture(t); }, (3u << 22) | (1u << 28)},
        {"ring with colours", [](PM *m, const Ref<Texture> &t, const Ref<GradientTexture> &) { m->set_emission_shape(PM::EMISSION_SHAPE_RING); m->set_emission_color_texture(t); }, (5u << 22) | (1u << 28)},
    };
    for (const Case &c : cases) {
        Ref<PM> material;
        material.instance();
        c.apply(material.ptr(), texture, gradient);
        // The key is computed from the settings on demand, with no flush. For points with colours
        // it is (3 << 22) | (1 << 28) = 12582912 + 268435456 = 281018368; the sphere ignores the
        // same colour texture and keeps just its shape bits.
        EXPECT_EQ(material->get_shader_key(), c.key) << c.what;
    }
    // The case materials went out of scope while still queued, so this flush also relies on a
    // destroyed material having taken itself off the list.
    PM::flush_dirty_materials();
}

// -- Curve textures -------------------------------------------------------------------------------

TEST(ParticlesMaterialTest, ACurveTextureWithoutACurveGetsAFlatOneInTheParametersRange) {
    struct Case {
        PM::Parameter param;
        // False for parameters whose setter leaves the texture without a curve; min and max are
        // then unused.
        bool fitted;
        float min;
        float max;
    };
    const Case cases[] = {
        {PM::PARAM_INITIAL_LINEAR_VELOCITY, false, 0, 0},
        {PM::PARAM_ANGULAR_VELOCITY, true, -360, 360},
        {PM::PARAM_ORBIT_VELOCITY, true, -500, 500},
        {PM::PARAM_TANGENTIAL_ACCEL, true, -200, 200},
        {PM::PARAM_DAMPING, true, 0, 100},
        {PM::PARAM_SCALE, true, 0, 1},
        {PM::PARAM_HUE_VARIATION, true, -1, 1},
        {PM::PARAM_ANIM_SPEED, true, 0, 200},
        {PM::PARAM_ANIM_OFFSET, false, 0, 0},
    };
    for (const Case &c : cases) {
        Ref<PM> material;
        material.instance();
        Ref<CurveTexture> texture = curve_texture_without_curve();
        material->set_param_texture(c.param, texture);
        EXPECT_EQ(material->get_param_texture(c.param), Ref<Texture>(texture)) << c.param;
        Ref<Curve> curve = texture->get_curve();
        // The expected result differs per case, and asserting it first keeps the block below from
        // dereferencing a null curve.
        ASSERT_EQ(curve.is_valid(), c.fitted) << c.param;
        if (c.fitted) {
            ASSERT_EQ(curve->get_point_count(), 2);
            // Both points sit at value 1 whatever the range is. Damping, for example, gets a curve
            // that may run from 0 to 100 but reads 1 along its whole length.
            EXPECT_EQ(curve->get_point_position(0), Vector2(0, 1));
            EXPECT_EQ(curve->get_point_position(1), Vector2(1, 1));
            EXPECT_FLOAT_EQ(curve->get_min_value(), c.min) << c.param;
            EXPECT_FLOAT_EQ(curve->get_max_value(), c.max) << c.param;
        }
    }

    // A curve already there keeps its range; the trail size gets 0 to 1.
    Ref<CurveTexture> texture = curve_texture_without_curve();
    // The first call creates the curve with -5 to 5, and the second finds a curve and leaves it,
    // so a range chosen by the user survives being assigned to a parameter.
    PM::fit_curve_range(texture, -5, 5);
    PM::fit_curve_range(texture, 0, 100);
    EXPECT_FLOAT_EQ(texture->get_curve()->get_min_value(), -5.0f);
    EXPECT_FLOAT_EQ(texture->get_curve()->get_max_value(), 5.0f);
    PM::fit_curve_range(Ref<Texture>(), 0, 1); // nothing to fit

    Ref<PM> material;
    material.instance();
    Ref<CurveTexture> trail = curve_texture_without_curve();
    material->set_trail_size_modifier(trail);
    ASSERT_TRUE(trail->get_curve().is_valid());
    EXPECT_FLOAT_EQ(trail->get_curve()->get_min_value(), 0.0f);
    EXPECT_FLOAT_EQ(trail->get_curve()->get_max_value(), 1.0f);
    // The same rule reached through a setter: the texture arrives with its -5 to 5 curve, and the
    // 0 to 1 range of the trail size does not replace it.
    material->set_trail_size_modifier(texture);
    EXPECT_FLOAT_EQ(texture->get_curve()->get_min_value(), -5.0f);
    PM::flush_dirty_materials();
}

// -- What is listed and stored --------------------------------------------------------------------

TEST(ParticlesMaterialTest, EmissionAndOrbitPropertiesShowWithTheirShapeAndFlag) {
    Ref<PM> material;
    material.instance();
    // A new material emits from a point, which has no settings of its own, so emission_shape is
    // the only emission property expected. The orbit properties are hidden as long as the z axis
    // is enabled.
    const Vector<String> at_point = stored_properties(material.ptr());
    for (int i = 0; i < at_point.size(); i++) {
        EXPECT_TRUE(!at_point[i].begins_with("emission_") || at_point[i] == "emission_shape") << at_point[i].utf8().get_data();
        EXPECT_FALSE(at_point[i].begins_with("orbit_")) << at_point[i].utf8().get_data();
    }
    // next_pass stays stored even though allows_next_pass() returns false for this class.
    EXPECT_NE(at_point.find("next_pass"), -1);
    EXPECT_NE(at_point.find("render_priority"), -1);
    EXPECT_NE(at_point.find("anim_offset_curve"), -1);
    EXPECT_EQ(at_point.find("initial_velocity_curve"), -1); // reachable only through set_param_texture

    struct Case {
        PM::EmissionShape shape;
        // Listed in property order, because the comparison below checks the sequence as well as
        // the names.
        std::vector<const char *> shown;
    };
    const Case cases[] = {
        {PM::EMISSION_SHAPE_SPHERE, {"emission_shape", "emission_sphere_radius"}},
        {PM::EMISSION_SHAPE_BOX, {"emission_shape", "emission_box_extents"}},
        {PM::EMISSION_SHAPE_POINTS, {"emission_shape", "emission_point_texture", "emission_color_texture", "emission_point_count"}},
        {PM::EMISSION_SHAPE_DIRECTED_POINTS, {"emission_shape", "emission_point_texture", "emission_normal_texture", "emission_color_texture", "emission_point_count"}},
        {PM::EMISSION_SHAPE_RING, {"emission_shape", "emission_ring_radius", "emission_ring_inner_radius", "emission_ring_height", "emission_ring_axis"}},
    };
    for (const Case &c : cases) {
        // One material goes through all the shapes, so each step also proves that the properties
        // of the previous shape are hidden again.
        material->set_emission_shape(c.shape);
        const Vector<String> names = stored_properties(material.ptr());
        std::vector<std::string> emission;
        for (int i = 0; i < names.size(); i++) {
            if (names[i].begins_with("emission_")) {
                emission.push_back(names[i].utf8().get_data());
            }
        }
        EXPECT_EQ(emission, std::vector<std::string>(c.shown.begin(), c.shown.end())) << c.shape;
    }

    material->set_flag(PM::FLAG_DISABLE_Z, true);
    const Vector<String> flat = stored_properties(material.ptr());
    EXPECT_NE(flat.find("orbit_velocity"), -1);
    EXPECT_NE(flat.find("orbit_velocity_random"), -1);
    EXPECT_NE(flat.find("orbit_velocity_curve"), -1);

    List<PropertyInfo> list;
    material->get_property_list(&list);
    const PropertyInfo *shape = find_property(list, "emission_shape");
    ASSERT_NE(shape, nullptr);
    // The position of each label is the number stored for the shape, from Point at 0 to Ring at 5,
    // so the labels must keep the order of the enumeration.
    EXPECT_EQ(shape->hint_string, "Point,Sphere,Box,Points,Directed Points,Ring");
    const PropertyInfo *ramp = find_property(list, "color_ramp");
    ASSERT_NE(ramp, nullptr);
    EXPECT_EQ(ramp->hint_string, "GradientTexture");
    PM::flush_dirty_materials();
}

TEST(ParticlesMaterialTest, ScriptsSeeTheEnumerationsAndTheMethods) {
    // Scripts and saved resources work with these integers, and a parameter's value is also the
    // bit of its texture in the shader key, here bit 11.
    EXPECT_EQ(ClassDB::get_integer_constant("ParticlesMaterial", "PARAM_ANIM_OFFSET"), 11);
    EXPECT_EQ(ClassDB::get_integer_constant("ParticlesMaterial", "EMISSION_SHAPE_RING"), 5);
    EXPECT_EQ(ClassDB::get_integer_constant_enum("ParticlesMaterial", "FLAG_DISABLE_Z"), StringName("Flags"));
    EXPECT_EQ(ClassDB::get_integer_constant_enum("ParticlesMaterial", "PARAM_MAX"), StringName("Parameter"));
    for (const char *method : {"set_param_texture", "get_trail_color_modifier", "set_gravity", "get_lifetime_randomness"}) {
        EXPECT_TRUE(ClassDB::has_method("ParticlesMaterial", method)) << method;
    }
}

// -- The shader, its cache and its text -----------------------------------------------------------

TEST(ParticlesMaterialTest, EqualKeysShareOneShaderUntilTheLastUserMovesAway) {
    // A key no other test leaves in the cache: align y, box emission, anim speed texture.
    const PM::ShaderKey key_a = (1u << 10) | (1u << 18) | (2u << 22);
    const PM::ShaderKey key_b = key_a | (1u << 16);
    // Returns a material that is still queued: it has the settings of key_a but no shader until
    // the next flush, which the last part of this test depends on.
    const auto make = [] {
        Ref<PM> material;
        material.instance();
        material->set_flag(PM::FLAG_ALIGN_Y_TO_VELOCITY, true);
        material->set_emission_shape(PM::EMISSION_SHAPE_BOX);
        material->set_param_texture(PM::PARAM_ANIM_SPEED, curve_texture_without_curve());
        return material;
    };
    Ref<PM> a = make();
    Ref<PM> b = make();
    b->set_param(PM::PARAM_SCALE, 3); // values never split the sharing
    b->set_spread(10);
    PM::flush_dirty_materials();
    ASSERT_EQ(a->get_shader_key(), key_a);
    EXPECT_EQ(PM::_get_shader_users(key_a), 2);

    // Moving b releases one user of key_a and adds one for key_b. a still holds the old shader, so
    // the count drops to 1 and the shader must not be freed yet.
    b->set_color_ramp(curve_texture_without_curve());
    PM::flush_dirty_materials();
    EXPECT_EQ(b->_get_current_shader_key(), key_b);
    EXPECT_EQ(PM::_get_shader_users(key_a), 1);
    EXPECT_EQ(PM::_get_shader_users(key_b), 1);

    // A change undone before the flush leaves everything as it was.
    a->set_flag(PM::FLAG_ROTATE_Y, true);
    a->set_flag(PM::FLAG_ROTATE_Y, false);
    // The material is still queued, but its computed key equals its current one. Taking the shader
    // again without releasing it would leave 2 users, and the shader would then outlive its last
    // material.
    PM::flush_dirty_materials();
    EXPECT_FALSE(a->is_queued_for_shader_change());
    EXPECT_EQ(PM::_get_shader_users(key_a), 1);

    a->set_color_ramp(curve_texture_without_curve());
    PM::flush_dirty_materials();
    EXPECT_EQ(PM::_get_shader_users(key_a), 0); // freed with its last user
    EXPECT_EQ(PM::_get_shader_users(key_b), 2);
    // Destroying a material releases its shader just as moving to another key does, so the count
    // goes from 2 to 1.
    b.unref();
    EXPECT_EQ(PM::_get_shader_users(key_b), 1);

    // A material destroyed before it ever got a shader leaves the cache alone.
    Ref<PM> never = make();
    never->set_color_ramp(curve_texture_without_curve());
    ASSERT_TRUE(never->is_queued_for_shader_change());
    // Its settings amount to key_b, but its current key still carries the invalid mark. Releasing
    // by the computed key instead would take the count to 0 and free the shader that a is using.
    never.unref();
    EXPECT_EQ(PM::_get_shader_users(key_b), 1);
    a.unref();
    EXPECT_EQ(PM::_get_shader_users(key_b), 0);
}

// With every texture unset and every flag off, the text holds only the parts that are always
// written. The strings are matched exactly, tabs and line breaks included, so a change in layout
// alone also fails here.
TEST(ParticlesMaterialTest, TheDefaultShaderText) {
    Ref<PM> material;
    material.instance();
    const String code = material->_generate_shader_code();
    // Covers everything up to the start of the first function in one piece: the plain parameter
    // uniforms, their _random counterparts in the same order, then the remaining ones. An added,
    // lost or moved uniform breaks the match.
    const String head = "// NOTE: Shader automatically converted from Vexel Engine 3.5.rc8's ParticlesMaterial.\n\n"
                        "shader_type particles;\n"
                        "uniform vec3 direction;\n"
                        "uniform float spread;\n"
                        "uniform float flatness;\n"
                        "uniform float initial_linear_velocity;\n"
                        "uniform float initial_angle;\n"
                        "uniform float angular_velocity;\n"
                        "uniform float orbit_velocity;\n"
                        "uniform float linear_accel;\n"
                        "uniform float radial_accel;\n"
                        "uniform float tangent_accel;\n"
                        "uniform float damping;\n"
                        "uniform float scale;\n"
                        "uniform float hue_variation;\n"
                        "uniform float anim_speed;\n"
                        "uniform float anim_offset;\n"
                        "uniform float initial_linear_velocity_random;\n"
                        "uniform float initial_angle_random;\n"
                        "uniform float angular_velocity_random;\n"
                        "uniform float orbit_velocity_random;\n"
                        "uniform float linear_accel_random;\n"
                        "uniform float radial_accel_random;\n"
                        "uniform float tangent_accel_random;\n"
                        "uniform float damping_random;\n"
                        "uniform float scale_random;\n"
                        "uniform float hue_variation_random;\n"
                        "uniform float anim_speed_random;\n"
                        "uniform float anim_offset_random;\n"
                        "uniform float lifetime_randomness;\n"
                        "uniform vec4 color_value : hint_color;\n"
                        "uniform int trail_divisor;\n"
                        "uniform vec3 gravity;\n"
                        "\n\n"
                        "float rand_from_seed(inout uint seed) {\n"
                        "\tint k;\n"
                        "\tint s = int(seed);\n"
                        "\tif (s == 0)\n"
                        "\ts = 305420679;\n";
    EXPECT_TRUE(code.begins_with(head)) << code.utf8().get_data();
    EXPECT_EQ(count_of(code, "\tx = ((x >> uint(16)) ^ x) * uint(73244475);\n"), 2);
    EXPECT_EQ(count_of(code, "\t\t\tvec4(0.299, 0.587, 0.114, 0.0),\n"), 2);
    // Samplers, emission uniforms and the random number for the initial ramp are written only when
    // a setting calls for them, so none may appear for the default key.
    EXPECT_EQ(count_of(code, "sampler2D"), 0);
    EXPECT_EQ(count_of(code, "emission_"), 0);
    EXPECT_EQ(count_of(code, "color_initial_rand"), 0);
    // Flatness narrows the second spread angle alone: at 0.25 that angle keeps 75 percent of the
    // spread, and at 1 it is always 0, which leaves the directions in a plane.
    EXPECT_NE(code.find("\t\t\tfloat angle2_rad = rand_from_seed_m1_p1(alt_restart_seed) * spread_rad * (1.0 - "
                        "flatness);\n"),
              -1);
    EXPECT_NE(code.find("\t\tfloat tex_linear_velocity = 0.0;\n\t\tfloat tex_angular_velocity = 0.0;\n"), -1);
    EXPECT_NE(code.find("\t\t\tvec4(-0.328, 0.035,  0.292, 0.0),\n"), -1);
    // The random part pulls the scale towards 1, not towards 0. With scale 3, scale_random 0.5 and
    // a drawn 0.5, mix(3, 1, 0.25) gives 2.5, which is then multiplied by the curve value.
    EXPECT_NE(code.find("\tCOLOR = hue_rot_mat * color_value;\n\n"
                        "\tTRANSFORM[0].xyz = normalize(TRANSFORM[0].xyz);\n"
                        "\tTRANSFORM[1].xyz = normalize(TRANSFORM[1].xyz);\n"
                        "\tTRANSFORM[2].xyz = normalize(TRANSFORM[2].xyz);\n"
                        "\tfloat base_scale = tex_scale * mix(scale, 1.0, scale_random * scale_rand);\n"),
              -1);
    // Stand for curves that are not set. Scale is multiplied in and so needs 1.0, while the hue
    // variation is neutral at 0.0.
    EXPECT_NE(code.find("\tfloat tex_scale = 1.0;\n\tfloat tex_hue_variation = 0.0;\n"), -1);
    EXPECT_TRUE(code.ends_with("\tTRANSFORM[2].xyz *= base_scale;\n"
                               "\tif (CUSTOM.y > CUSTOM.w) {\t\tACTIVE = false;\n\t}\n}\n\n"));
    PM::flush_dirty_materials();
}

// One material is carried from shape to shape, so settings left over from an earlier step matter:
// they are either reset below or shown to have no effect on the next text.
TEST(ParticlesMaterialTest, EmissionShapesWriteTheirUniformsAndPositions) {
    Ref<PM> material;
    material.instance();
    const String points_uniforms = "uniform sampler2D emission_texture_points : hint_black;\n"
                                   "uniform int emission_texture_point_count;\n";

    material->set_emission_shape(PM::EMISSION_SHAPE_POINTS);
    String code = material->_generate_shader_code();
    EXPECT_NE(code.find("uniform float lifetime_randomness;\n" + points_uniforms + "uniform vec4 color_value"), -1);
    EXPECT_EQ(code.find("emission_texture_normal"), -1);
    // Turns a point index into a texel, with the remainder as column and the quotient as row. In a
    // texture 8 texels wide, point 19 lands at column 3, row 2.
    EXPECT_NE(code.find("\tivec2 emission_tex_ofs = ivec2(point % emission_tex_size.x, point / emission_tex_size.x);\n"
                        "\tbool restart = false;\n"),
              -1);
    material->set_emission_color_texture(curve_texture_without_curve());
    code = material->_generate_shader_code();
    EXPECT_NE(code.find(points_uniforms + "uniform sampler2D emission_texture_color : hint_white;\n"), -1);
    EXPECT_NE(code.find("\tCOLOR *= texelFetch(emission_texture_color, emission_tex_ofs, 0);\n"), -1);
    // Cleared so that the directed points text is generated without the colour sampler.
    material->set_emission_color_texture(Ref<Texture>());

    material->set_emission_shape(PM::EMISSION_SHAPE_DIRECTED_POINTS);
    code = material->_generate_shader_code();
    EXPECT_NE(code.find("uniform sampler2D emission_texture_normal : hint_black;\n" + points_uniforms), -1);
    EXPECT_NE(code.find("\t\t\tVELOCITY = mat3(tangent, bitangent, normal) * VELOCITY;\n\t\t}\n"), -1);
    // Without z the velocity is turned by a 2x2 matrix built from the xy part of the normal texel,
    // in place of the tangent, bitangent and normal basis used in 3D.
    material->set_flag(PM::FLAG_DISABLE_Z, true);
    code = material->_generate_shader_code();
    EXPECT_NE(code.find("\t\t{\n\t\t\tmat2 rotm;\t\t\trotm[0] = texelFetch(emission_texture_normal, emission_tex_ofs, "
                        "0).xy;\n"),
              -1);
    // The ring text below is meant to be the 3D one, so the flag has to be off again.
    material->set_flag(PM::FLAG_DISABLE_Z, false);

    // The ring's colour texture counts in the key but writes nothing.
    material->set_emission_shape(PM::EMISSION_SHAPE_RING);
    const String ring = material->_generate_shader_code();
    EXPECT_NE(ring.find("uniform float ring_radius = 2.0;\nuniform float ring_height = 1.0;\n"
                        "uniform float ring_inner_radius = 0.0;\nuniform vec3 ring_axis = vec3(0.0, 0.0, 1.0);\n"),
              -1);
    EXPECT_NE(ring.find("\t\t} else {\n \t\t\tortho_axis = cross(axis, vec3(1.0, 0.0, 0.0));\n"), -1);
    material->set_emission_color_texture(curve_texture_without_curve());
    // Two keys with identical text are allowed: they cost a second cached shader, while the
    // reverse, one key for two different texts, would give a material the wrong shader.
    EXPECT_EQ(material->get_shader_key() & (1u << 28), 1u << 28);
    EXPECT_EQ(material->_generate_shader_code(), ring);

    // The colour texture set for the ring is still in place here; the sphere does not use it.
    material->set_emission_shape(PM::EMISSION_SHAPE_SPHERE);
    EXPECT_NE(material->_generate_shader_code().find("\t\tTRANSFORM[3].xyz = vec3(radius * cos(t), radius * sin(t), "
                                                     "emission_sphere_radius * s);\n"),
              -1);
    material->set_emission_shape(PM::EMISSION_SHAPE_BOX);
    EXPECT_NE(material->_generate_shader_code().find("uniform vec3 emission_box_extents;\n"), -1);
    PM::flush_dirty_materials();
}

// Disabling z replaces whole blocks of the text: orbit motion is added, rotation is kept to the
// plane, and z is cleared at the end, after the scale has been applied.
TEST(ParticlesMaterialTest, FlatParticlesOrbitAndIgnoreTheYRotation) {
    Ref<PM> material;
    material.instance();
    material->set_flag(PM::FLAG_DISABLE_Z, true);
    const String flat = material->_generate_shader_code();
    EXPECT_NE(flat.find("\t\tfloat tex_linear_velocity = 0.0;\n\t\tfloat tex_orbit_velocity = 0.0;\n"), -1);
    // The orbit amount counts full turns per second. An amount of 0.5 with a DELTA of 0.1 turns
    // the particle by 0.05 of a circle, about 0.314 radians, in that step.
    EXPECT_NE(flat.find("\t\tif (orbit_amount != 0.0) {\n\t\t     float ang = orbit_amount * DELTA * pi * 2.0;\n"), -1);
    EXPECT_NE(flat.find("\tTRANSFORM[1] = vec4(sin(CUSTOM.x), cos(CUSTOM.x), 0.0, 0.0);\n"
                        "\tTRANSFORM[2] = vec4(0.0, 0.0, 1.0, 0.0);\n"),
              -1);
    EXPECT_TRUE(flat.ends_with("\tVELOCITY.z = 0.0;\n\tTRANSFORM[3].z = 0.0;\n"
                               "\tif (CUSTOM.y > CUSTOM.w) {\t\tACTIVE = false;\n\t}\n}\n\n"));
    const PM::ShaderKey key = material->get_shader_key();
    // Rotate y sets its own key bit, but its lines are written only while z is enabled, so the key
    // changes and the text does not.
    material->set_flag(PM::FLAG_ROTATE_Y, true);
    EXPECT_NE(material->get_shader_key(), key);
    EXPECT_EQ(material->_generate_shader_code(), flat);

    // The rotate y flag was left on, so enabling z is enough to bring its matrix into the text.
    material->set_flag(PM::FLAG_DISABLE_Z, false);
    EXPECT_NE(material->_generate_shader_code().find("\tTRANSFORM = mat4(vec4(cos(CUSTOM.x), 0.0, -sin(CUSTOM.x), 0.0), "),
              -1);
    PM::flush_dirty_materials();
}

// The textures are set in a different order from the one expected below, which shows that the
// generator fixes the order of the samplers. Orbit comes before angular velocity there, although
// the float uniforms list them the other way round.
TEST(ParticlesMaterialTest, TexturesAddTheirSamplersInTheirOwnOrder) {
    Ref<PM> material;
    material.instance();
    Ref<GradientTexture> gradient;
    gradient.instance();
    material->set_param_texture(PM::PARAM_ANGULAR_VELOCITY, curve_texture_without_curve());
    material->set_param_texture(PM::PARAM_ORBIT_VELOCITY, curve_texture_without_curve());
    material->set_param_texture(PM::PARAM_INITIAL_LINEAR_VELOCITY, curve_texture_without_curve());
    material->set_param_texture(PM::PARAM_SCALE, curve_texture_without_curve());
    material->set_color_initial_ramp(gradient);
    material->set_trail_color_modifier(gradient);
    String code = material->_generate_shader_code();
    // The orbit sampler is declared because its texture is set, even though z is enabled here. The
    // initial ramp comes ahead of the curve samplers and the trail colour after them.
    EXPECT_NE(code.find("uniform vec3 gravity;\n"
                        "uniform sampler2D color_initial_ramp;\n"
                        "uniform sampler2D linear_velocity_texture;\n"
                        "uniform sampler2D orbit_velocity_texture;\n"
                        "uniform sampler2D angular_velocity_texture;\n"
                        "uniform sampler2D scale_texture;\n"
                        "uniform sampler2D trail_color_modifier;\n\n\n"),
              -1);
    // The velocity curve is read at its start, x = 0.0, because it shapes the initial velocity;
    // the scale curve further down is read at tv instead.
    EXPECT_NE(code.find("\t\tfloat tex_linear_velocity = textureLod(linear_velocity_texture, vec2(0.0, 0.0), 0.0).r;\n"),
              -1);
    EXPECT_NE(code.find("\t\tVELOCITY = normalize(VELOCITY) * tex_linear_velocity;\n"), -1);
    // Each draw advances alt_seed, which rand_from_seed takes as inout. Drawing the ramp's number
    // after anim_offset_rand means that adding a ramp does not alter the values drawn before it.
    EXPECT_NE(code.find("\tfloat anim_offset_rand = rand_from_seed(alt_seed);\n"
                        "\tfloat color_initial_rand = rand_from_seed(alt_seed);\n"),
              -1);
    EXPECT_NE(code.find("\tfloat tex_scale = textureLod(scale_texture, vec2(tv, 0.0), 0.0).r;\n"), -1);
    // With a divisor of 4, particles 0 to 3 sample the gradient at 0, 1/3, 2/3 and 1, and particle
    // 4 starts over at 0. The guard keeps a divisor of 1 from dividing by zero.
    EXPECT_NE(code.find("\tCOLOR *= start_color;\n"
                        "\tif (trail_divisor > 1) {\n"
                        "\t\tCOLOR *= textureLod(trail_color_modifier, vec2(float(int(NUMBER) % trail_divisor) / "
                        "float(trail_divisor - 1), 0.0), 0.0);\n"
                        "\t}\n\n"),
              -1);

    // Clearing the trail colour queues the material and drops its lines.
    PM::flush_dirty_materials();
    material->set_trail_color_modifier(Ref<GradientTexture>());
    EXPECT_TRUE(material->is_queued_for_shader_change());
    EXPECT_EQ(material->_generate_shader_code().find("trail_color_modifier"), -1);
    PM::flush_dirty_materials();
}

// Tearing down with materials still queued reports it; they are unlinked, so their later
// destruction touches no freed list.
TEST(ParticlesMaterialTest, TearDownWithQueuedMaterialsReportsAndUnlinksThem) {
    Ref<PM> material;
    material.instance();
    // Creating the material queued it, and the teardown needs a non-empty list to have something
    // to report.
    ASSERT_TRUE(material->is_queued_for_shader_change());
    {
        // Scoped to the teardown, so its one report is kept apart from the second counter, which
        // watches only the destruction of the material.
        ReportCounter reports;
        PM::finish_shaders();
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "Condition \"_first != nullptr\" is true.");
    }
    EXPECT_FALSE(material->is_queued_for_shader_change());
    ReportCounter reports;
    // Destroyed while the shared shader state is torn down. A material that still believed it was
    // linked would try to remove itself from a list that no longer exists.
    material.unref();
    EXPECT_EQ(reports.count(), 0);
    // Sets up the shared state again, since tests that run afterwards in the same process create
    // and flush materials too.
    PM::init_shaders();
}
