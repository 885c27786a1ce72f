// Construction defaults of the node classes and of the graph resources that nodes drive (visual
// shader and animation nodes), each row written from the class's table and read back through
// the class database, as a scene file or a script meets it.
#include <gtest/gtest.h>

#include "core/math/transform.h"
#include "core/math/transform_2d.h"
#include "scene/animation/animation_blend_tree.h"
#include "scene/resources/visual_shader.h"
#include "tests/scene/class_defaults_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Guards the inheritance that scripts and scene files rely on when they treat a node as one of its
// base classes. A class moved under another parent gains and loses inherited properties and
// methods, even when its own code stays the same.
TEST(ClassDefaultsTest, NodeClassesAndTheirParents) {
    // A pair names a class and its direct parent, not a more distant ancestor: TooltipLabel is
    // listed under Label, and Label's own row leads on to Control. Abstract classes can stand on
    // the left too, such as Light and SpriteBase3D, which the tests below show cannot be made by
    // name. Some parents, such as Joint2D and VisualInstance, stand on the right alone, so the
    // table does not say what they derive from.
    expect_parents({
        {"Control", "CanvasItem"},
        {"Label", "Control"},
        {"TooltipPanel", "Control"},
        {"TooltipLabel", "Label"},
        {"RichTextLabel", "Control"},
        {"Spatial", "Node"},
        {"Skeleton", "Spatial"},
        {"Skin", "Resource"},
        {"Curve3D", "Resource"},
        {"Camera", "Spatial"},
        {"ClippedCamera", "Camera"},
        {"InterpolatedCamera", "Camera"},
        {"ARVRCamera", "Camera"},
        {"ARVROrigin", "Spatial"},
        {"ARVRController", "Spatial"},
        {"ARVRAnchor", "Spatial"},
        {"VisibilityEnabler", "VisibilityNotifier"},
        {"Listener", "Spatial"},
        {"GeometryInstance", "VisualInstance"},
        {"MeshInstance", "GeometryInstance"},
        {"MultiMeshInstance", "GeometryInstance"},
        {"SpriteBase3D", "GeometryInstance"},
        {"Sprite3D", "SpriteBase3D"},
        {"AnimatedSprite3D", "SpriteBase3D"},
        {"Label3D", "GeometryInstance"},
        {"ImmediateGeometry", "GeometryInstance"},
        {"CPUParticles", "GeometryInstance"},
        {"Particles", "GeometryInstance"},
        {"Light", "VisualInstance"},
        {"DirectionalLight", "Light"},
        {"OmniLight", "Light"},
        {"SpotLight", "Light"},
        {"ReflectionProbe", "VisualInstance"},
        {"GIProbe", "VisualInstance"},
        {"WorldEnvironment", "Node"},
        {"CollisionObject", "Spatial"},
        {"PhysicsBody", "CollisionObject"},
        {"StaticBody", "PhysicsBody"},
        {"RigidBody", "PhysicsBody"},
        {"KinematicBody", "PhysicsBody"},
        {"PhysicalBone", "PhysicsBody"},
        {"BoneAttachment", "Spatial"},
        {"Area", "CollisionObject"},
        {"KinematicCollision", "Reference"},
        {"CollisionShape", "Spatial"},
        {"RayCast", "Spatial"},
        {"SpringArm", "Spatial"},
        {"SoftBody", "MeshInstance"},
        {"VehicleBody", "RigidBody"},
        {"VehicleWheel", "Spatial"},
        {"Position3D", "Spatial"},
        {"Navigation", "Spatial"},
        {"NavigationMeshInstance", "Spatial"},
        {"NavigationAgent", "Node"},
        {"NavigationObstacle", "Node"},
        {"RemoteTransform", "Spatial"},
        {"Path", "Spatial"},
        {"PathFollow", "Spatial"},
        {"ProximityGroup", "Spatial"},
        {"CollisionPolygon", "Spatial"},
        {"NavigationMesh", "Resource"},
        {"VisualShaderNodeInput", "VisualShaderNode"},
        {"VisualShaderNodeGroupBase", "VisualShaderNode"},
        {"VisualShaderNodeExpression", "VisualShaderNodeGroupBase"},
        {"VisualShaderNodeGlobalExpression", "VisualShaderNodeExpression"},
        {"VisualShaderNodeUniformRef", "VisualShaderNode"},
        {"VisualShaderNodeUniform", "VisualShaderNode"},
        {"Shader", "Resource"},
        {"VisualShader", "Shader"},
        {"VisualShaderNodeOutput", "VisualShaderNode"},
        {"ShaderMaterial", "Material"},
        {"Tween", "Node"},
        {"SceneTreeTween", "Reference"},
        {"Tweener", "Reference"},
        {"PropertyTweener", "Tweener"},
        {"IntervalTweener", "Tweener"},
        {"CallbackTweener", "Tweener"},
        {"MethodTweener", "Tweener"},
        {"SceneTree", "MainLoop"},
        {"AnimationTree", "Node"},
        {"AnimationNode", "Resource"},
        {"AnimationRootNode", "AnimationNode"},
        {"AnimationNodeOutput", "AnimationNode"},
        {"AnimationNodeBlendTree", "AnimationRootNode"},
        {"AnimationNodeAnimation", "AnimationRootNode"},
        {"AnimationNodeBlend2", "AnimationNode"},
        {"AnimationPlayer", "Node"},
        {"Node2D", "CanvasItem"},
        {"Sprite", "Node2D"},
        {"AnimatedSprite", "Node2D"},
        {"SpriteFrames", "Resource"},
        {"OccluderPolygon2D", "Resource"},
        {"Light2D", "Node2D"},
        {"CPUParticles2D", "Node2D"},
        {"Particles2D", "Node2D"},
        {"LightOccluder2D", "Node2D"},
        {"StaticBody2D", "PhysicsBody2D"},
        {"KinematicBody2D", "PhysicsBody2D"},
        {"RigidBody2D", "PhysicsBody2D"},
        {"Area2D", "CollisionObject2D"},
        {"CollisionShape2D", "Node2D"},
        {"CollisionPolygon2D", "Node2D"},
        {"PinJoint2D", "Joint2D"},
        {"GrooveJoint2D", "Joint2D"},
        {"DampedSpringJoint2D", "Joint2D"},
        {"KinematicCollision2D", "Reference"},
        {"VisibilityNotifier2D", "Node2D"},
        {"VisibilityEnabler2D", "VisibilityNotifier2D"},
        {"TouchScreenButton", "Node2D"},
        {"Position2D", "Node2D"},
        {"YSort", "Node2D"},
        {"Polygon2D", "Node2D"},
        {"Skeleton2D", "Node2D"},
        {"Bone2D", "Node2D"},
        {"MeshInstance2D", "Node2D"},
        {"MultiMeshInstance2D", "Node2D"},
        {"BackBufferCopy", "Node2D"},
        {"Listener2D", "Node2D"},
        {"RemoteTransform2D", "Node2D"},
        {"RayCast2D", "Node2D"},
        {"Camera2D", "Node2D"},
        {"Path2D", "Node2D"},
        {"PathFollow2D", "Node2D"},
        {"NavigationPolygon", "Resource"},
        {"TileMap", "Node2D"},
        {"TileSet", "Resource"},
        {"ParallaxBackground", "CanvasLayer"},
        {"ParallaxLayer", "Node2D"},
    });
}

// Every scene class made by name is an object of exactly that class (the class-name cache names
// it), whatever its chain.
TEST(ClassDefaultsTest, EverySceneClassMadeByNameReportsItsOwnName) {
    // The names come from the class database at run time rather than from a written table, so a
    // newly registered node or resource class is tested without an edit here. What the loop covers
    // therefore depends on what has been registered in this process.
    List<StringName> classes;
    ClassDB::get_class_list(&classes);
    int made = 0;
    for (const List<StringName>::Element *e = classes.front(); e; e = e->next()) {
        const StringName &name = e->get();
        // The first argument is the class in question and the second the ancestor looked for.
        // Keeping to descendants of Node and Resource leaves out servers and other registered
        // classes that are not scene classes, whose construction may need a set-up these tests do
        // not have. It also settles how objects are released below: a resource is reference
        // counted, a plain node is not.
        const bool scene_class = ClassDB::is_parent_class(name, "Node") || ClassDB::is_parent_class(name, "Resource");
        // Asked before instance() because asking for a class that cannot be made reports an error
        // as well as returning null, as the test for VisualShaderNodeOutput shows. Abstract bases
        // such as Light and SpriteBase3D leave the loop here.
        if (!scene_class || !ClassDB::can_instance(name)) {
            continue;
        }
        // The object comes back as a bare pointer that this loop owns, so each pass that gets one
        // must release it before going on to the next name.
        Object *object = ClassDB::instance(name);
        if (!object) {
            // Made by a factory that a module installs (the crypto classes): none in these tests.
            continue;
        }
        // The exact name is the stronger check. If a name were wired to a class derived from it,
        // is_class() below would still accept the object, since it also answers for ancestors, but
        // get_class() would give the derived name and fail. This catches a class that lacks its
        // own class declaration or is registered with the wrong creator.
        EXPECT_EQ(text(object->get_class()), text(name));
        // Asks the same question by the other route, the one scripts use to test a type. The name
        // is added to the message because a bare true or false would not tell which of the many
        // classes failed.
        EXPECT_TRUE(object->is_class(name)) << text(name);
        // Counted only for objects that were really made and examined, so names skipped above do
        // not help to reach the minimum after the loop.
        made++;
        // How to release the object depends on its kind. Resources derive from Reference and are
        // freed when their last reference goes, so deleting one directly would bypass the count.
        // The cast gives null for nodes, which sends them to the other branch.
        if (Reference *reference = Object::cast_to<Reference>(object)) {
            // The Ref takes over the fresh object and gives it up at the closing brace, where the
            // count falls to zero and the object is freed. The variable is not used otherwise; its
            // lifetime is the whole point.
            Ref<Reference> drop(reference);
        } else {
            // A node has no reference count, so its owner must delete it. It was not added to a
            // scene tree, so it can go at once instead of being queued for the end of a frame.
            memdelete(object);
        }
    }
    // Keeps the test from passing without having tested anything: with an empty class list, or a
    // filter that rejects each name, the loop would raise no failure and leave the count at 0. The
    // figure is a floor and not the exact number, so 101 passes, 100 fails, and adding classes
    // does not break it.
    EXPECT_GT(made, 100);
}

// Registered as their class list says: the output node only ever comes from a visual shader's
// own construction, while a group node can be made by name.
TEST(ClassDefaultsTest, VirtualAndCreatableVisualShaderNodes) {
    // can_instance() is the quiet way to ask. It stands outside the block below, so the single
    // report counted there belongs to instance() alone.
    EXPECT_FALSE(ClassDB::can_instance("VisualShaderNodeOutput"));
    {
        // The counter collects the engine's error reports during its lifetime. The inner block
        // ends that lifetime before the group node is made, so the expected error and the later
        // steps are kept apart.
        ReportCounter reports;
        // The refused call yields null, so there is no object to release here.
        EXPECT_EQ(ClassDB::instance("VisualShaderNodeOutput"), nullptr);
        // Exactly one report is expected: none would mean a silent refusal, two that the same
        // failure is announced twice. This is an ASSERT because the next check reads the last
        // report, which must exist.
        ASSERT_EQ(reports.count(), 1);
        // The full wording is compared, so a change to this message in the class database has to
        // be made here as well.
        EXPECT_EQ(reports.last().message,
                  "Class 'VisualShaderNodeOutput' or its base class cannot be instantiated.");
    }
    // The group base differs from Light or SpriteBase3D: it serves as the parent of
    // VisualShaderNodeExpression in the parent table and can still be made on its own.
    EXPECT_TRUE(ClassDB::can_instance("VisualShaderNodeGroupBase"));
    // Held as a plain Resource, because the checks below go through property and method names and
    // need nothing from the concrete type. If the name gave no object, or one that is not a
    // resource, the cast would give null and the Ref would be invalid. The Ref also frees the node
    // when the test ends.
    Ref<Resource> group(Object::cast_to<Resource>(ClassDB::instance("VisualShaderNodeGroupBase")));
    // Stops the test here on failure, since the calls that follow go through the reference.
    ASSERT_TRUE(group.is_valid());
    // The expected value is wrapped in a Variant so that both sides of the comparison have the
    // same type; get() returns a Variant whatever the property holds.
    EXPECT_EQ(group->get("size"), Variant(Vector2()));
    // Inputs and outputs are each described by one String, not by an array, so the expected value
    // for a group without ports is an empty String rather than an empty Array.
    EXPECT_EQ(group->call("get_inputs"), Variant(String()));
    EXPECT_EQ(group->call("get_outputs"), Variant(String()));
}

// Covers the 3D nodes that hold a skeleton, a listener, a camera or drawable geometry, with the
// resources some of them use. Properties inherited from an abstract base are read through a class
// that can be made, so GeometryInstance's settings show up under MeshInstance and
// MultiMeshInstance.
TEST(ClassDefaultsTest, SpatialNodesSkeletonsAndGeometry) {
    // A row gives the class, what to read and the expected value. A name ending in parentheses is
    // a method called without arguments, the others are properties. The C++ type of the literal
    // matters, as it picks the Variant type: 0 is an int, 0.0f a real, false a bool, and Variant()
    // stands for nothing set. Two classes may use one name with different defaults: process_mode
    // is 0 for ClippedCamera and 1 for InterpolatedCamera.
    expect_defaults({
        {"Skeleton", "get_bone_count()", 0},
        {"BoneAttachment", "bone_name", String()},
        {"Skin", "bind_count", 0},
        {"Curve3D", "get_point_count()", 0},
        {"Curve3D", "get_baked_length()", 0.0f},
        {"Curve3D", "bake_interval", 0.2f},
        {"Curve3D", "up_vector_enabled", true},
        {"Listener", "current", false},
        {"ClippedCamera", "margin", 0.0f},
        {"ClippedCamera", "process_mode", 0},
        {"ClippedCamera", "collision_mask", 1},
        {"ClippedCamera", "clip_to_areas", false},
        {"ClippedCamera", "clip_to_bodies", true},
        {"ClippedCamera", "get_clip_offset()", 0.0f},
        {"InterpolatedCamera", "target", NodePath()},
        {"InterpolatedCamera", "speed", 1.0f},
        {"InterpolatedCamera", "enabled", false},
        {"InterpolatedCamera", "process_mode", 1},
        {"ARVRController", "controller_id", 1},
        {"ARVRController", "get_is_active()", true},
        {"ARVRController", "get_mesh()", Variant()},
        {"ARVRAnchor", "anchor_id", 1},
        {"ARVRAnchor", "get_is_active()", true},
        {"ARVRAnchor", "get_size()", Vector3()},
        {"ARVRAnchor", "get_mesh()", Variant()},
        {"VisibilityEnabler", "pause_animations", true},
        {"VisibilityEnabler", "freeze_bodies", true},
        {"MeshInstance", "layers", 1},
        {"MeshInstance", "use_in_baked_light", false},
        {"MeshInstance", "generate_lightmap", true},
        {"MeshInstance", "cast_shadow", 1},
        {"MeshInstance", "material_override", Variant()},
        {"MeshInstance", "material_overlay", Variant()},
        {"MeshInstance", "lod_min_distance", 0.0f},
        {"MeshInstance", "lod_max_distance", 0.0f},
        {"MeshInstance", "lod_min_hysteresis", 0.0f},
        {"MeshInstance", "lod_max_hysteresis", 0.0f},
        {"MeshInstance", "extra_cull_margin", 0.0f},
        {"MultiMeshInstance", "layers", 1},
        {"MultiMeshInstance", "generate_lightmap", true},
        {"MultiMeshInstance", "cast_shadow", 1},
        {"MultiMeshInstance", "extra_cull_margin", 0.0f},
        {"MultiMeshInstance", "multimesh", Variant()},
    });
}

// Sprite3D carries the rows for the settings it shares with AnimatedSprite3D through SpriteBase3D,
// while Label3D repeats settings such as billboard and alpha_cut, because it derives from
// GeometryInstance directly and has its own copies.
TEST(ClassDefaultsTest, Sprites3D) {
    // With no texture or frames, get_item_rect() gives a unit rectangle at the origin instead of
    // an empty one. It starts at (0, 0) even though centered is true, so this fallback is not
    // shifted by half its size. Label3D behaves differently: with no text its bounding box is
    // empty. Its outline priority of -1 is one below the text's 0, which puts the outline behind
    // the letters.
    expect_defaults({
        {"Sprite3D", "centered", true},
        {"Sprite3D", "offset", Vector2()},
        {"Sprite3D", "flip_h", false},
        {"Sprite3D", "flip_v", false},
        {"Sprite3D", "modulate", Color(1, 1, 1, 1)},
        {"Sprite3D", "opacity", 1.0f},
        {"Sprite3D", "pixel_size", 0.01f},
        {"Sprite3D", "axis", 2},
        {"Sprite3D", "billboard", 0},
        {"Sprite3D", "transparent", true},
        {"Sprite3D", "shaded", false},
        {"Sprite3D", "double_sided", true},
        {"Sprite3D", "no_depth_test", false},
        {"Sprite3D", "fixed_size", false},
        {"Sprite3D", "alpha_cut", 0},
        {"Sprite3D", "render_priority", 0},
        {"Sprite3D", "texture", Variant()},
        {"Sprite3D", "hframes", 1},
        {"Sprite3D", "vframes", 1},
        {"Sprite3D", "frame", 0},
        {"Sprite3D", "frame_coords", Vector2()},
        {"Sprite3D", "region_enabled", false},
        {"Sprite3D", "region_rect", Rect2()},
        {"Sprite3D", "get_item_rect()", Rect2(0, 0, 1, 1)},
        {"AnimatedSprite3D", "frames", Variant()},
        {"AnimatedSprite3D", "animation", StringName("default")},
        {"AnimatedSprite3D", "frame", 0},
        {"AnimatedSprite3D", "playing", false},
        {"AnimatedSprite3D", "pixel_size", 0.01f},
        {"AnimatedSprite3D", "get_item_rect()", Rect2(0, 0, 1, 1)},
        {"Label3D", "pixel_size", 0.01f},
        {"Label3D", "offset", Vector2()},
        {"Label3D", "billboard", 0},
        {"Label3D", "shaded", false},
        {"Label3D", "double_sided", true},
        {"Label3D", "no_depth_test", false},
        {"Label3D", "fixed_size", false},
        {"Label3D", "alpha_cut", 0},
        {"Label3D", "alpha_scissor_threshold", 0.5f},
        {"Label3D", "render_priority", 0},
        {"Label3D", "outline_render_priority", -1},
        {"Label3D", "modulate", Color(1, 1, 1, 1)},
        {"Label3D", "outline_modulate", Color(0, 0, 0, 1)},
        {"Label3D", "text", String()},
        {"Label3D", "font", Variant()},
        {"Label3D", "horizontal_alignment", 1},
        {"Label3D", "vertical_alignment", 1},
        {"Label3D", "uppercase", false},
        {"Label3D", "line_spacing", 0.0f},
        {"Label3D", "autowrap", false},
        {"Label3D", "width", 500.0f},
        {"Label3D", "get_aabb()", AABB()},
        {"ImmediateGeometry", "get_aabb()", AABB()},
        {"ImmediateGeometry", "cast_shadow", 1},
    });
    // The shared base exists for its two subclasses and cannot be made by name, which is why its
    // properties are read through Sprite3D above. Asking with can_instance() raises no error
    // report.
    EXPECT_FALSE(ClassDB::can_instance("SpriteBase3D"));
}

// Covers the three light types, the two kinds of probe and the environment node. The settings
// common to lights are listed in full once, under DirectionalLight; the other two lights add their
// own properties and the common one that differs.
TEST(ClassDefaultsTest, Lights) {
    // The shadow bias is 0.1 for DirectionalLight but 0.15 for OmniLight and SpotLight, so one row
    // on one light would not cover them. The splits are fractions of the maximum shadow distance:
    // 0.1, 0.2 and 0.5 of 100 put them at 10, 20 and 50 units. The light's cull mask is cast to
    // int64_t to stay 4294967295; squeezed into a signed 32-bit int, the same bits would read as
    // -1. The reflection probe's mask of 1048575 is 2 to the power of 20, less 1, so just the low
    // 20 bits are set.
    expect_defaults({
        {"DirectionalLight", "light_color", Color(1, 1, 1, 1)},
        {"DirectionalLight", "light_energy", 1.0f},
        {"DirectionalLight", "light_indirect_energy", 1.0f},
        {"DirectionalLight", "light_size", 0.0f},
        {"DirectionalLight", "light_negative", false},
        {"DirectionalLight", "light_specular", 0.5f},
        {"DirectionalLight", "light_bake_mode", 1},
        {"DirectionalLight", "light_cull_mask", int64_t(0xFFFFFFFF)},
        {"DirectionalLight", "shadow_enabled", false},
        {"DirectionalLight", "shadow_color", Color(0, 0, 0, 1)},
        {"DirectionalLight", "shadow_bias", 0.1f},
        {"DirectionalLight", "shadow_contact", 0.0f},
        {"DirectionalLight", "shadow_reverse_cull_face", false},
        {"DirectionalLight", "editor_only", false},
        {"DirectionalLight", "directional_shadow_mode", 2},
        {"DirectionalLight", "directional_shadow_split_1", 0.1f},
        {"DirectionalLight", "directional_shadow_split_2", 0.2f},
        {"DirectionalLight", "directional_shadow_split_3", 0.5f},
        {"DirectionalLight", "directional_shadow_blend_splits", false},
        {"DirectionalLight", "directional_shadow_normal_bias", 0.8f},
        {"DirectionalLight", "directional_shadow_bias_split_scale", 0.25f},
        {"DirectionalLight", "directional_shadow_depth_range", 0},
        {"DirectionalLight", "directional_shadow_max_distance", 100.0f},
        {"OmniLight", "light_color", Color(1, 1, 1, 1)},
        {"OmniLight", "shadow_bias", 0.15f},
        {"OmniLight", "omni_range", 5.0f},
        {"OmniLight", "omni_attenuation", 1.0f},
        {"OmniLight", "omni_shadow_mode", 1},
        {"OmniLight", "omni_shadow_detail", 1},
        {"SpotLight", "shadow_bias", 0.15f},
        {"SpotLight", "spot_range", 5.0f},
        {"SpotLight", "spot_attenuation", 1.0f},
        {"SpotLight", "spot_angle", 45.0f},
        {"SpotLight", "spot_angle_attenuation", 1.0f},
        {"ReflectionProbe", "update_mode", 0},
        {"ReflectionProbe", "intensity", 1.0f},
        {"ReflectionProbe", "max_distance", 0.0f},
        {"ReflectionProbe", "extents", Vector3(1, 1, 1)},
        {"ReflectionProbe", "origin_offset", Vector3(0, 0, 0)},
        {"ReflectionProbe", "box_projection", false},
        {"ReflectionProbe", "enable_shadows", false},
        {"ReflectionProbe", "cull_mask", 1048575},
        {"ReflectionProbe", "interior_enable", false},
        {"ReflectionProbe", "interior_ambient_color", Color(0, 0, 0, 1)},
        {"ReflectionProbe", "interior_ambient_energy", 1.0f},
        {"ReflectionProbe", "interior_ambient_contrib", 0.0f},
        {"GIProbe", "subdiv", 1},
        {"GIProbe", "extents", Vector3(10, 10, 10)},
        {"GIProbe", "dynamic_range", 4},
        {"GIProbe", "energy", 1.0f},
        {"GIProbe", "propagation", 0.7f},
        {"GIProbe", "bias", 1.5f},
        {"GIProbe", "normal_bias", 0.0f},
        {"GIProbe", "interior", false},
        {"GIProbe", "compress", false},
        {"GIProbe", "data", Variant()},
        {"WorldEnvironment", "environment", Variant()},
    });
    // Light is the common parent of the three lights in the parent table and is not a node that a
    // scene can hold by itself.
    EXPECT_FALSE(ClassDB::can_instance("Light"));
}

// Reads the 3D physics nodes outside a scene tree and before a physics step. Results of movement
// or collision, such as floor contact, slide count, hit length and wheel contact, must therefore
// have well-defined resting values, because a script may ask for them that early.
TEST(ClassDefaultsTest, PhysicsBodiesAreasAndShapeNodes) {
    // Area gravity is kept as a direction and a strength: (0, -1, 0) times 9.8 pulls downwards, as
    // Y points up in 3D. A ray likewise starts out one unit long and pointing down.
    // KinematicCollision is filled in by a body's movement, so one made by name has zero vectors,
    // no collider and an id of 0. PhysicalBone shows -1 for its bone id instead, since 0 is a
    // usable bone index. Names with a slash, such as collision/safe_margin, are the full property
    // names and must be written that way.
    expect_defaults({
        {"Area", "collision_layer", 1},
        {"Area", "collision_mask", 1},
        {"Area", "input_capture_on_drag", false},
        {"Area", "input_ray_pickable", true},
        {"Area", "space_override", 0},
        {"Area", "gravity_vec", Vector3(0, -1, 0)},
        {"Area", "gravity", 9.8f},
        {"Area", "gravity_point", false},
        {"Area", "gravity_distance_scale", 0.0f},
        {"Area", "angular_damp", 0.1f},
        {"Area", "linear_damp", 0.1f},
        {"Area", "priority", 0.0f}, // stored as an int, read back through a float getter
        {"Area", "monitoring", true},
        {"Area", "monitorable", true},
        {"Area", "audio_bus_override", false},
        {"Area", "audio_bus_name", StringName("Master")},
        {"Area", "reverb_bus_enable", false},
        {"Area", "reverb_bus_name", StringName("Master")},
        {"Area", "reverb_bus_amount", 0.0f},
        {"Area", "reverb_bus_uniformity", 0.0f},
        {"KinematicBody", "axis_lock_motion_x", false},
        {"KinematicBody", "axis_lock_motion_y", false},
        {"KinematicBody", "axis_lock_motion_z", false},
        {"KinematicBody", "collision/safe_margin", 0.001f},
        {"KinematicBody", "get_floor_normal()", Vector3()},
        {"KinematicBody", "get_floor_velocity()", Vector3()},
        {"KinematicBody", "is_on_floor()", false},
        {"KinematicBody", "is_on_ceiling()", false},
        {"KinematicBody", "is_on_wall()", false},
        {"KinematicBody", "motion/sync_to_physics", false},
        {"KinematicBody", "moving_platform_apply_velocity_on_leave", 0},
        {"KinematicBody", "get_slide_count()", 0},
        {"PhysicalBone", "joint_type", 0},
        {"PhysicalBone", "joint_offset", Transform()},
        {"PhysicalBone", "body_offset", Transform()},
        {"PhysicalBone", "mass", 1.0f},
        {"PhysicalBone", "weight", 9.8f},
        {"PhysicalBone", "friction", 1.0f},
        {"PhysicalBone", "bounce", 0.0f},
        {"PhysicalBone", "gravity_scale", 1.0f},
        {"PhysicalBone", "bone_name", String()},
        {"PhysicalBone", "get_bone_id()", -1},
        {"PhysicalBone", "is_static_body()", false},
        {"PhysicalBone", "get_simulate_physics()", false},
        {"PhysicalBone", "is_simulating_physics()", false},
        {"KinematicCollision", "position", Vector3()},
        {"KinematicCollision", "normal", Vector3()},
        {"KinematicCollision", "collider_velocity", Vector3()},
        {"KinematicCollision", "travel", Vector3()},
        {"KinematicCollision", "remainder", Vector3()},
        {"KinematicCollision", "collider_id", 0},
        {"KinematicCollision", "collider", Variant()},
        {"KinematicCollision", "collider_rid", RID()},
        {"KinematicCollision", "collider_shape_index", 0},
        {"KinematicCollision", "collider_metadata", Variant()},
        {"CollisionShape", "shape", Variant()},
        {"CollisionShape", "disabled", false},
        {"CollisionPolygon", "depth", 1.0f},
        {"CollisionPolygon", "disabled", false},
        {"CollisionPolygon", "polygon", PoolVector2Array()},
        {"CollisionPolygon", "margin", 0.04f},
        {"RayCast", "enabled", false},
        {"RayCast", "is_colliding()", false},
        {"RayCast", "get_collider()", Variant()},
        {"RayCast", "get_collider_shape()", 0},
        {"RayCast", "get_collision_point()", Vector3()},
        {"RayCast", "get_collision_normal()", Vector3()},
        {"RayCast", "cast_to", Vector3(0, -1, 0)},
        {"RayCast", "collision_mask", 1},
        {"RayCast", "exclude_parent", true},
        {"RayCast", "collide_with_areas", false},
        {"RayCast", "collide_with_bodies", true},
        {"RayCast", "debug_shape_custom_color", Color(0, 0, 0, 1)},
        {"RayCast", "debug_shape_thickness", 2},
        {"SpringArm", "collision_mask", 1},
        {"SpringArm", "shape", Variant()},
        {"SpringArm", "spring_length", 1.0f},
        {"SpringArm", "margin", 0.01f},
        {"SpringArm", "get_hit_length()", 0.0f},
        {"SoftBody", "physics_enabled", true},
        {"SoftBody", "collision_layer", 1},
        {"SoftBody", "collision_mask", 1},
        {"SoftBody", "parent_collision_ignore", NodePath()},
        {"SoftBody", "ray_pickable", true},
        {"SoftBody", "pinned_points", Array()},
        {"VehicleBody", "mass", 40.0f},
        {"VehicleBody", "engine_force", 0.0f},
        {"VehicleBody", "brake", 0.0f},
        {"VehicleBody", "steering", 0.0f},
        {"VehicleWheel", "engine_force", 0.0f},
        {"VehicleWheel", "brake", 0.0f},
        {"VehicleWheel", "steering", 0.0f},
        {"VehicleWheel", "use_as_traction", false},
        {"VehicleWheel", "use_as_steering", false},
        {"VehicleWheel", "wheel_roll_influence", 0.1f},
        {"VehicleWheel", "wheel_radius", 0.5f},
        {"VehicleWheel", "wheel_rest_length", 0.15f},
        {"VehicleWheel", "wheel_friction_slip", 10.5f},
        {"VehicleWheel", "suspension_travel", 5.0f}, // kept as 500 hundredths
        {"VehicleWheel", "suspension_stiffness", 5.88f},
        {"VehicleWheel", "suspension_max_force", 6000.0f},
        {"VehicleWheel", "damping_compression", 0.83f},
        {"VehicleWheel", "damping_relaxation", 0.88f},
        {"VehicleWheel", "get_rpm()", 0.0f},
        {"VehicleWheel", "get_skidinfo()", 0.0f},
        {"VehicleWheel", "is_in_contact()", false},
        {"VehicleWheel", "get_contact_body()", Variant()},
        {"RemoteTransform", "remote_path", NodePath()},
        {"RemoteTransform", "use_global_coordinates", true},
        {"RemoteTransform", "update_position", true},
        {"RemoteTransform", "update_rotation", true},
        {"RemoteTransform", "update_scale", true},
        {"PathFollow", "offset", 0.0f},
        {"PathFollow", "unit_offset", 0.0f},
        {"PathFollow", "h_offset", 0.0f},
        {"PathFollow", "v_offset", 0.0f},
        {"PathFollow", "rotation_mode", 3},
        {"PathFollow", "cubic_interp", true},
        {"PathFollow", "loop", true},
        {"ProximityGroup", "group_name", String()},
        {"ProximityGroup", "dispatch_mode", 0},
        {"ProximityGroup", "grid_radius", Vector3(1, 1, 1)},
        {"ProximityGroup", "is_transform_notification_enabled()", true},
    });
}

// Covers the nodes that take part in path finding. NavigationAgent and NavigationObstacle derive
// from Node and not from Spatial, as the parent table says, so they have no transform and no
// transform properties to check.
TEST(ClassDefaultsTest, NavigationNodes) {
    // Cell size and cell height are 0.25 here and again in the NavigationMesh table below, so a
    // new map and a new mesh agree without adjustment; whoever changes one default should look at
    // the other. The layers of Navigation, of the mesh instance and of the agent are likewise 1,
    // the lowest bit, so they overlap as made. Avoidance starts switched off, while the agent's
    // radius, neighbour and speed settings already hold usable values.
    expect_defaults({
        {"Navigation", "up_vector", Vector3(0, 1, 0)},
        {"Navigation", "cell_size", 0.25f},
        {"Navigation", "cell_height", 0.25f},
        {"Navigation", "edge_connection_margin", 0.25f},
        {"Navigation", "navigation_layers", 1},
        {"NavigationMeshInstance", "navmesh", Variant()},
        {"NavigationMeshInstance", "enabled", true},
        {"NavigationMeshInstance", "navigation_layers", 1},
        {"NavigationMeshInstance", "enter_cost", 0.0f},
        {"NavigationMeshInstance", "travel_cost", 1.0f},
        {"NavigationAgent", "path_desired_distance", 1.0f},
        {"NavigationAgent", "target_desired_distance", 1.0f},
        {"NavigationAgent", "agent_height_offset", 0.0f},
        {"NavigationAgent", "path_max_distance", 3.0f},
        {"NavigationAgent", "navigation_layers", 1},
        {"NavigationAgent", "avoidance_enabled", false},
        {"NavigationAgent", "radius", 1.0f},
        {"NavigationAgent", "neighbor_dist", 50.0f},
        {"NavigationAgent", "max_neighbors", 10},
        {"NavigationAgent", "time_horizon", 5.0f},
        {"NavigationAgent", "max_speed", 10.0f},
        {"NavigationAgent", "ignore_y", true},
        {"NavigationAgent", "get_target_location()", Vector3()},
        {"NavigationObstacle", "estimate_radius", true},
        {"NavigationObstacle", "radius", 1.0f},
    });
}

// Covers the resource that holds both the baked polygons and the settings for baking them. A new
// one has settings but no geometry, hence the empty vertices and the polygon count of 0.
TEST(ClassDefaultsTest, NavigationMesh) {
    // The agent's measures are whole numbers of cells: a height of 1.5 is six cell heights of
    // 0.25, a radius of 0.5 is two cells of 0.25, and a climb of 0.25 is one cell height. A change
    // to the cell defaults alone would upset these ratios. Vertices per polygon is a count but is
    // exposed as a real, so its row needs 6.0f. The cast on the collision mask keeps it at
    // 4294967295 instead of -1.
    expect_defaults({
        {"NavigationMesh", "vertices", PoolVector3Array()},
        {"NavigationMesh", "get_polygon_count()", 0},
        {"NavigationMesh", "cell_size", 0.25f},
        {"NavigationMesh", "cell_height", 0.25f},
        {"NavigationMesh", "agent_height", 1.5f},
        {"NavigationMesh", "agent_radius", 0.5f},
        {"NavigationMesh", "agent_max_climb", 0.25f},
        {"NavigationMesh", "agent_max_slope", 45.0f},
        {"NavigationMesh", "region_min_size", 2.0f},
        {"NavigationMesh", "region_merge_size", 20.0f},
        {"NavigationMesh", "edge_max_length", 12.0f},
        {"NavigationMesh", "edge_max_error", 1.3f},
        {"NavigationMesh", "polygon_verts_per_poly", 6.0f},
        {"NavigationMesh", "detail_sample_distance", 6.0f},
        {"NavigationMesh", "detail_sample_max_error", 1.0f},
        {"NavigationMesh", "sample_partition_type", 0},
        {"NavigationMesh", "geometry_parsed_geometry_type", 0},
        {"NavigationMesh", "geometry_collision_mask", int64_t(0xFFFFFFFF)}, // all 32 bits
        {"NavigationMesh", "geometry_source_geometry_mode", 0},
        {"NavigationMesh", "geometry_source_group_name", StringName("navmesh")},
        {"NavigationMesh", "filter_low_hanging_obstacles", false},
        {"NavigationMesh", "filter_ledge_spans", false},
        {"NavigationMesh", "filter_walkable_low_height_spans", false},
        {"NavigationMesh", "filter_baking_aabb", AABB()},
        {"NavigationMesh", "filter_baking_aabb_offset", Vector3()},
    });
}

// Covers the values of shader and animation resources that fit in a table. What a graph contains
// once it is made, its nodes, positions and inputs, needs several calls and is checked by the two
// tests that follow.
TEST(ClassDefaultsTest, ShadersVisualShaderNodesAndAnimationGraphs) {
    // An input or uniform reference that is not yet chosen holds the text [None], not an empty
    // string, so code looking for an unset one must compare with that word. The preview port is -1
    // because 0 is a real port. AnimationPlayer's root node is the path .., its parent, so tracks
    // resolve from there as soon as the player is added to a scene. AnimationTree starts inactive,
    // whereas AnimationPlayer starts active but playing nothing. Transform() is the identity,
    // which means no root motion.
    expect_defaults({
        {"VisualShaderNodeInput", "output_port_for_preview", -1},
        {"VisualShaderNodeInput", "input_name", String("[None]")},
        {"VisualShaderNodeExpression", "size", Vector2()},
        {"VisualShaderNodeExpression", "get_inputs()", String()},
        {"VisualShaderNodeExpression", "get_outputs()", String()},
        {"VisualShaderNodeExpression", "expression", String()},
        {"VisualShaderNodeGlobalExpression", "expression", String()},
        {"VisualShaderNodeUniformRef", "output_port_for_preview", -1},
        {"VisualShaderNodeUniformRef", "uniform_name", String("[None]")},
        {"Shader", "get_mode()", 0},
        {"Shader", "custom_defines", String()},
        {"Shader", "code", String()},
        {"VisualShader", "get_mode()", 0},
        {"VisualShader", "graph_offset", Vector2()},
        {"ShaderMaterial", "shader", Variant()},
        {"ShaderMaterial", "next_pass", Variant()},
        {"ShaderMaterial", "render_priority", 0},
        {"AnimationTree", "tree_root", Variant()},
        {"AnimationTree", "anim_player", NodePath()},
        {"AnimationTree", "active", false},
        {"AnimationTree", "process_mode", 1},
        {"AnimationTree", "root_motion_track", NodePath()},
        {"AnimationTree", "get_root_motion_transform()", Transform()},
        {"AnimationNodeBlendTree", "graph_offset", Vector2()},
        {"AnimationNodeAnimation", "animation", StringName()},
        {"AnimationNodeBlend2", "sync", false},
        {"AnimationPlayer", "playback_speed", 1.0f},
        {"AnimationPlayer", "playback_default_blend_time", 0.0f},
        {"AnimationPlayer", "playback_process_mode", 1},
        {"AnimationPlayer", "method_call_mode", 0},
        {"AnimationPlayer", "playback_active", true},
        {"AnimationPlayer", "reset_on_save", true},
        {"AnimationPlayer", "autoplay", String()},
        {"AnimationPlayer", "root_node", NodePath("..")},
        {"AnimationPlayer", "is_playing()", false},
        {"AnimationPlayer", "assigned_animation", String()},
        {"AnimationPlayer", "get_queue()", PoolStringArray()},
    });
}

// Three graphs, each with only its output node: id 0 at (400, 150).
TEST(ClassDefaultsTest, AVisualShaderStartsWithOneOutputNodePerGraph) {
    // Made by name like the other classes, but cast to the concrete type, because the checks below
    // use get_node() and get_node_position() directly. This is also the way an output node comes
    // about, since asking for one by name is refused.
    Ref<VisualShader> shader(Object::cast_to<VisualShader>(ClassDB::instance("VisualShader")));
    ASSERT_TRUE(shader.is_valid());
    // The loop runs to TYPE_MAX rather than over named types, so a graph type added to the
    // enumeration is checked too and must start with the same single node.
    for (int type = 0; type < VisualShader::TYPE_MAX; type++) {
        // Both forms of the index are needed: the enumeration value for direct C++ calls, and the
        // plain int for calls by name, whose arguments travel as Variants.
        const VisualShader::Type t = VisualShader::Type(type);
        // Called by name, as a script would do it, so the binding is tested along with the result.
        // The returned Variant is converted to an array of node ids.
        const PoolIntArray ids = shader->call("get_node_list", type);
        // An ASSERT, because the next line reads the first id and an empty list has none. The type
        // is added to the message to tell which graph failed.
        ASSERT_EQ(ids.size(), 1) << type;
        EXPECT_EQ(ids[0], 0) << type;
        // Looks the node up by the id just confirmed. Id 0 belongs to the output node in each
        // graph, so ids count separately per graph and must be used together with a type.
        const Ref<VisualShaderNode> output = shader->get_node(t, 0);
        ASSERT_TRUE(output.is_valid()) << type;
        // The class name is checked because the reference has the base type VisualShaderNode and
        // would hold another kind of node just as well.
        EXPECT_EQ(text(output->get_class()), "VisualShaderNodeOutput") << type;
        // The position is where the graph editor first shows the node.
        EXPECT_EQ(shader->get_node_position(t, 0), Vector2(400, 150)) << type;
        // With a single node in the graph there is nothing to link, so a new shader must have no
        // connections. The result is turned into an Array to get at its size.
        EXPECT_EQ(Array(shader->call("get_node_connections", type)).size(), 0) << type;
    }
}

// The inputs each graph node declares at construction, a blend tree's own output node, and the
// blend amount's default of 0 (an int, as the class declares it).
TEST(ClassDefaultsTest, AnimationGraphNodesDeclareTheirInputsAtConstruction) {
    // A case is a class name and its inputs in order. An empty list is a real expectation, namely
    // that the node takes no input, as with AnimationNodeAnimation, which produces its pose from
    // an animation.
    const struct {
        const char *type;
        std::vector<std::string> inputs;
    } cases[] = {
        {"AnimationNodeOutput", {"output"}},
        {"AnimationNodeAnimation", {}},
        {"AnimationNodeBlend2", {"in", "blend"}},
        {"AnimationNodeBlendTree", {}},
    };
    // The node is held as the base class AnimationNode, where the calls used in this loop are
    // declared, so one body serves the four classes.
    for (const auto &c : cases) {
        Ref<AnimationNode> node(Object::cast_to<AnimationNode>(ClassDB::instance(c.type)));
        // A wrong class name, or a class that is not an animation node, ends the test here with
        // the name in the message, before the node is used.
        ASSERT_TRUE(node.is_valid()) << c.type;
        // The counts must agree before the names are compared, because the loop below runs to the
        // node's own count and uses it to index the expected list. With three inputs on the node
        // and two in the case, index 2 would read past the end. The cast avoids comparing a signed
        // with an unsigned number.
        ASSERT_EQ(node->get_input_count(), int(c.inputs.size())) << c.type;
        for (int i = 0; i < node->get_input_count(); i++) {
            // The order counts as well as the names, since a connection refers to an input by its
            // index: for the blend node, in is 0 and blend is 1. Swapping them would join existing
            // graphs to the wrong input.
            EXPECT_EQ(text(node->get_input_name(i)), c.inputs[i]) << c.type;
        }
        // Filtering limits a node to chosen tracks, so it must start switched off for a new node
        // to affect its whole animation.
        EXPECT_FALSE(node->is_filter_enabled()) << c.type;
    }

    // Made a second time with its own type, as looking up inner nodes by name belongs to the blend
    // tree and not to the base class. The loop has shown that the tree itself takes no inputs;
    // what follows looks at the graph inside it.
    Ref<AnimationNodeBlendTree> tree(Object::cast_to<AnimationNodeBlendTree>(ClassDB::instance("AnimationNodeBlendTree")));
    ASSERT_TRUE(tree.is_valid());
    // Checked first, because the next line calls a method on the node it gets and so needs it to
    // exist. Nodes here are found by name, where the visual shader above uses numbers.
    ASSERT_TRUE(tree->has_node("output"));
    EXPECT_EQ(text(tree->get_node("output")->get_class()), "AnimationNodeOutput");
    // The starting place differs from the visual shader's output node, which is at (400, 150), so
    // the two graph types do not share one constant.
    EXPECT_EQ(tree->get_node_position("output"), Vector2(300, 150));

    // The blend node is needed again for its parameter. The loop's own instance was released at
    // the end of its pass.
    Ref<AnimationNode> blend(Object::cast_to<AnimationNode>(ClassDB::instance("AnimationNodeBlend2")));
    ASSERT_TRUE(blend.is_valid());
    // The parameter is asked of the node by name. The node supplies the starting value, and 0
    // means that nothing of the second input is mixed in.
    const Variant amount = blend->get_parameter_default_value("blend_amount");
    // The type has a check of its own because comparing Variants can treat the int 0 and the real
    // 0.0 as equal, so the value check below would not notice a change from one to the other.
    EXPECT_EQ(amount.get_type(), Variant::INT);
    EXPECT_EQ(amount, Variant(0));
}

// SpriteFrames is examined call by call, because its getters need the name of an animation as an
// argument and the rows of the table carry no arguments. The remaining classes, from sprites to
// the navigation polygon, fit the table.
TEST(ClassDefaultsTest, Nodes2D) {
    // One animation, "default": speed 5, looping, no frames.
    Ref<Resource> frames(Object::cast_to<Resource>(ClassDB::instance("SpriteFrames")));
    // The four checks that follow call methods through this reference, so the test must end here
    // if the class could not be made.
    ASSERT_TRUE(frames.is_valid());
    // Comparing the whole array makes sure that there is exactly one animation, not just that one
    // named default is among them. The pool helper builds the expected array from the list in
    // braces.
    EXPECT_EQ(frames->call("get_animation_names"), Variant(pool<PoolStringArray, String>({"default"})));
    // The speed is in frames per second, so at 5 a frame lasts 0.2 seconds. It is read as a real,
    // hence 5.0f and not 5.
    EXPECT_EQ(frames->call("get_animation_speed", "default"), Variant(5.0f));
    EXPECT_EQ(frames->call("get_animation_loop", "default"), Variant(true));
    // The animation exists but is empty, so code that steps through frames must cope with a count
    // of 0.
    EXPECT_EQ(frames->call("get_frame_count", "default"), Variant(0));
    // AnimatedSprite already names the animation default, although its frames are not set. That is
    // the one name a new SpriteFrames contains, so assigning such a resource gives a match without
    // choosing an animation. The notifier's rectangle is a position and a size: it starts at (-10,
    // -10), is 20 wide and high, and so reaches (10, 10), centred on the node. The enabler repeats
    // that row because it inherits the rectangle.
    expect_defaults({
        {"Sprite", "texture", Variant()},
        {"Sprite", "normal_map", Variant()},
        {"Sprite", "centered", true},
        {"Sprite", "offset", Vector2()},
        {"Sprite", "flip_h", false},
        {"Sprite", "flip_v", false},
        {"Sprite", "region_enabled", false},
        {"Sprite", "region_rect", Rect2()},
        {"Sprite", "region_filter_clip", false},
        {"Sprite", "frame", 0},
        {"Sprite", "vframes", 1},
        {"Sprite", "hframes", 1},
        {"AnimatedSprite", "frames", Variant()},
        {"AnimatedSprite", "playing", false},
        {"AnimatedSprite", "animation", StringName("default")},
        {"AnimatedSprite", "frame", 0},
        {"AnimatedSprite", "speed_scale", 1.0f},
        {"AnimatedSprite", "centered", true},
        {"AnimatedSprite", "offset", Vector2()},
        {"AnimatedSprite", "flip_h", false},
        {"AnimatedSprite", "flip_v", false},
        {"OccluderPolygon2D", "polygon", PoolVector2Array()},
        {"OccluderPolygon2D", "closed", true},
        {"VisibilityNotifier2D", "rect", Rect2(-10, -10, 20, 20)},
        {"VisibilityEnabler2D", "rect", Rect2(-10, -10, 20, 20)},
        {"VisibilityEnabler2D", "pause_animations", true},
        {"VisibilityEnabler2D", "freeze_bodies", true},
        {"VisibilityEnabler2D", "pause_particles", true},
        {"VisibilityEnabler2D", "pause_animated_sprites", true},
        {"VisibilityEnabler2D", "process_parent", false},
        {"VisibilityEnabler2D", "physics_process_parent", false},
        {"TouchScreenButton", "normal", Variant()},
        {"TouchScreenButton", "pressed", Variant()},
        {"TouchScreenButton", "bitmask", Variant()},
        {"TouchScreenButton", "shape", Variant()},
        {"TouchScreenButton", "shape_centered", true},
        {"TouchScreenButton", "shape_visible", true},
        {"TouchScreenButton", "passby_press", false},
        {"TouchScreenButton", "action", ""},
        {"TouchScreenButton", "visibility_mode", 0},
        {"TouchScreenButton", "is_pressed()", false},
        {"NavigationPolygon", "vertices", PoolVector2Array()},
        {"NavigationPolygon", "polygons", Array()},
    });
}

// Lists the two 2D particle nodes one after the other. Where they share a setting, such as amount,
// lifetime or randomness, the defaults are the same, so a change to one node should be weighed
// against the other.
TEST(ClassDefaultsTest, Particles2D) {
    // The texture for normals is called normalmap on CPUParticles2D but normal_map on Particles2D.
    // Both spellings are part of saved scenes, so neither can be brought into line without
    // breaking files that use it. Gravity is (0, 98), downwards because Y points down in 2D. The
    // emission settings are read through their getters: the radius and extents hold 1 even while
    // the shape is 0, and the point, normal and colour arrays start empty.
    expect_defaults({
        {"CPUParticles2D", "emitting", true},
        {"CPUParticles2D", "amount", 8},
        {"CPUParticles2D", "lifetime", 1.0f},
        {"CPUParticles2D", "one_shot", false},
        {"CPUParticles2D", "preprocess", 0.0f},
        {"CPUParticles2D", "speed_scale", 1.0f},
        {"CPUParticles2D", "explosiveness", 0.0f},
        {"CPUParticles2D", "randomness", 0.0f},
        {"CPUParticles2D", "lifetime_randomness", 0.0f},
        {"CPUParticles2D", "fixed_fps", 0},
        {"CPUParticles2D", "fract_delta", true},
        {"CPUParticles2D", "local_coords", true},
        {"CPUParticles2D", "draw_order", 0},
        {"CPUParticles2D", "texture", Variant()},
        {"CPUParticles2D", "normalmap", Variant()},
        {"CPUParticles2D", "emission_shape", 0},
        {"CPUParticles2D", "get_emission_sphere_radius()", 1.0f},
        {"CPUParticles2D", "get_emission_rect_extents()", Vector2(1, 1)},
        {"CPUParticles2D", "get_emission_points()", PoolVector2Array()},
        {"CPUParticles2D", "get_emission_normals()", PoolVector2Array()},
        {"CPUParticles2D", "get_emission_colors()", PoolColorArray()},
        {"CPUParticles2D", "flag_align_y", false},
        {"CPUParticles2D", "direction", Vector2(1, 0)},
        {"CPUParticles2D", "spread", 45.0f},
        {"CPUParticles2D", "gravity", Vector2(0, 98)},
        {"CPUParticles2D", "initial_velocity", 0.0f},
        {"CPUParticles2D", "initial_velocity_random", 0.0f},
        {"CPUParticles2D", "angular_velocity", 0.0f},
        {"CPUParticles2D", "angular_velocity_curve", Variant()},
        {"CPUParticles2D", "orbit_velocity", 0.0f},
        {"CPUParticles2D", "linear_accel", 0.0f},
        {"CPUParticles2D", "radial_accel", 0.0f},
        {"CPUParticles2D", "tangential_accel", 0.0f},
        {"CPUParticles2D", "damping", 0.0f},
        {"CPUParticles2D", "angle", 0.0f},
        {"CPUParticles2D", "scale_amount", 1.0f},
        {"CPUParticles2D", "scale_amount_random", 0.0f},
        {"CPUParticles2D", "color", Color(1, 1, 1, 1)},
        {"CPUParticles2D", "color_ramp", Variant()},
        {"CPUParticles2D", "color_initial_ramp", Variant()},
        {"CPUParticles2D", "hue_variation", 0.0f},
        {"CPUParticles2D", "anim_speed", 0.0f},
        {"CPUParticles2D", "anim_offset", 0.0f},
        {"Particles2D", "emitting", false}, // asked of the headless storage, which never emits
        {"Particles2D", "amount", 8},
        {"Particles2D", "lifetime", 1.0f},
        {"Particles2D", "one_shot", false},
        {"Particles2D", "preprocess", 0.0f},
        {"Particles2D", "speed_scale", 1.0f},
        {"Particles2D", "explosiveness", 0.0f},
        {"Particles2D", "randomness", 0.0f},
        {"Particles2D", "fixed_fps", 0},
        {"Particles2D", "fract_delta", true},
        {"Particles2D", "visibility_rect", Rect2(-100, -100, 200, 200)},
        {"Particles2D", "local_coords", true},
        {"Particles2D", "draw_order", 0},
        {"Particles2D", "process_material", Variant()},
        {"Particles2D", "texture", Variant()},
        {"Particles2D", "normal_map", Variant()},
    });
}

// The 3D counterpart of the test above, with the same two kinds of node. The 3D nodes draw meshes
// instead of textures, and CPUParticles has settings with no match in the 2D table, such as
// flatness and the emission ring.
TEST(ClassDefaultsTest, Particles3D) {
    // Gravity is (0, -9.8, 0), with the opposite sign to 2D because Y points up here. The
    // visibility box is a corner and a size: from (-4, -4, -4), 8 along each axis, to (4, 4, 4),
    // so the node sits in its centre. The ring's axis is a unit vector along Z, and its inner
    // radius of 0 leaves no hole. Draw passes are numbered from 1, so with a draw_passes value of
    // 1 the property to read is draw_pass_1, which has no mesh yet.
    expect_defaults({
        {"CPUParticles", "emitting", true},
        {"CPUParticles", "amount", 8},
        {"CPUParticles", "lifetime", 1.0f},
        {"CPUParticles", "one_shot", false},
        {"CPUParticles", "preprocess", 0.0f},
        {"CPUParticles", "speed_scale", 1.0f},
        {"CPUParticles", "explosiveness", 0.0f},
        {"CPUParticles", "randomness", 0.0f},
        {"CPUParticles", "lifetime_randomness", 0.0f},
        {"CPUParticles", "fixed_fps", 0},
        {"CPUParticles", "fract_delta", true},
        {"CPUParticles", "local_coords", true},
        {"CPUParticles", "draw_order", 0},
        {"CPUParticles", "mesh", Variant()},
        {"CPUParticles", "emission_shape", 0},
        {"CPUParticles", "get_emission_sphere_radius()", 1.0f},
        {"CPUParticles", "get_emission_box_extents()", Vector3(1, 1, 1)},
        {"CPUParticles", "get_emission_points()", PoolVector3Array()},
        {"CPUParticles", "get_emission_normals()", PoolVector3Array()},
        {"CPUParticles", "get_emission_colors()", PoolColorArray()},
        {"CPUParticles", "get_emission_ring_radius()", 1.0f},
        {"CPUParticles", "get_emission_ring_inner_radius()", 0.0f},
        {"CPUParticles", "get_emission_ring_height()", 1.0f},
        {"CPUParticles", "get_emission_ring_axis()", Vector3(0, 0, 1)},
        {"CPUParticles", "flag_align_y", false},
        {"CPUParticles", "flag_rotate_y", false},
        {"CPUParticles", "flag_disable_z", false},
        {"CPUParticles", "direction", Vector3(1, 0, 0)},
        {"CPUParticles", "spread", 45.0f},
        {"CPUParticles", "flatness", 0.0f},
        {"CPUParticles", "gravity", Vector3(0, -9.8f, 0)},
        {"CPUParticles", "initial_velocity", 0.0f},
        {"CPUParticles", "initial_velocity_random", 0.0f},
        {"CPUParticles", "angular_velocity", 0.0f},
        {"CPUParticles", "angular_velocity_curve", Variant()},
        {"CPUParticles", "linear_accel", 0.0f},
        {"CPUParticles", "radial_accel", 0.0f},
        {"CPUParticles", "tangential_accel", 0.0f},
        {"CPUParticles", "damping", 0.0f},
        {"CPUParticles", "angle", 0.0f},
        {"CPUParticles", "scale_amount", 1.0f},
        {"CPUParticles", "scale_amount_random", 0.0f},
        {"CPUParticles", "color", Color(1, 1, 1, 1)},
        {"CPUParticles", "color_ramp", Variant()},
        {"CPUParticles", "color_initial_ramp", Variant()},
        {"CPUParticles", "hue_variation", 0.0f},
        {"CPUParticles", "anim_speed", 0.0f},
        {"CPUParticles", "anim_offset", 0.0f},
        {"Particles", "emitting", false}, // asked of the headless storage, which never emits
        {"Particles", "amount", 8},
        {"Particles", "lifetime", 1.0f},
        {"Particles", "one_shot", false},
        {"Particles", "preprocess", 0.0f},
        {"Particles", "speed_scale", 1.0f},
        {"Particles", "explosiveness", 0.0f},
        {"Particles", "randomness", 0.0f},
        {"Particles", "fixed_fps", 0},
        {"Particles", "fract_delta", true},
        {"Particles", "visibility_aabb", AABB(Vector3(-4, -4, -4), Vector3(8, 8, 8))},
        {"Particles", "local_coords", true},
        {"Particles", "draw_order", 0},
        {"Particles", "process_material", Variant()},
        {"Particles", "draw_passes", 1},
        {"Particles", "draw_pass_1", Variant()},
    });
}

// Light and occluder are tested together because their defaults have to suit each other for a
// shadow to appear. The occluder's polygon and its closed flag are checked in the Nodes2D test;
// its cull mode is checked here.
TEST(ClassDefaultsTest, LightsAndOccluders2D) {
    // The light's shadow mask and the occluder's light mask are both 1, and since 1 & 1 is not
    // zero, a new occluder is seen by a new light once shadows are enabled. The 2D shadow colour
    // has an alpha of 0, unlike the opaque black of the 3D lights above, so it must be written
    // with four zeros. The light reaches Z indices from -1024 to 1024 but a single canvas layer,
    // as its lowest and highest layer are both 0.
    expect_defaults({
        {"Light2D", "enabled", true},
        {"Light2D", "editor_only", false},
        {"Light2D", "texture", Variant()},
        {"Light2D", "offset", Vector2()},
        {"Light2D", "texture_scale", 1.0f},
        {"Light2D", "color", Color(1, 1, 1, 1)},
        {"Light2D", "energy", 1.0f},
        {"Light2D", "mode", 0},
        {"Light2D", "range_height", 0.0f},
        {"Light2D", "range_z_min", -1024},
        {"Light2D", "range_z_max", 1024},
        {"Light2D", "range_layer_min", 0},
        {"Light2D", "range_layer_max", 0},
        {"Light2D", "range_item_cull_mask", 1},
        {"Light2D", "shadow_enabled", false},
        {"Light2D", "shadow_color", Color(0, 0, 0, 0)},
        {"Light2D", "shadow_buffer_size", 2048},
        {"Light2D", "shadow_gradient_length", 0.0f},
        {"Light2D", "shadow_filter", 0},
        {"Light2D", "shadow_filter_smooth", 0.0f},
        {"Light2D", "shadow_item_cull_mask", 1},
        {"LightOccluder2D", "occluder", Variant()},
        {"LightOccluder2D", "light_mask", 1},
        {"OccluderPolygon2D", "cull_mode", 0},
    });
}

// Covers the 2D nodes that draw a polygon or a mesh, and with them the bone, the screen copy and
// the listener. Those with a mesh or texture start with none, so a new node has nothing to draw
// until one is assigned.
TEST(ClassDefaultsTest, GeometryDrawersAndBackBuffer2D) {
    // The bone's rest is a matrix of six zeros and not the identity. Transform2D() would give the
    // identity, so the zeros have to be spelled out, and such a rest collapses whatever is
    // transformed by it until a real one is set. The copy rectangle starts at (-100, -100) with a
    // size of 200, which centres it on the node. Polygon2D holds an invert border of 100 although
    // inverting is off, so that width applies as soon as it is switched on.
    expect_defaults({
        {"Polygon2D", "polygon", PoolVector2Array()},
        {"Polygon2D", "uv", PoolVector2Array()},
        {"Polygon2D", "vertex_colors", PoolColorArray()},
        {"Polygon2D", "polygons", Array()},
        {"Polygon2D", "internal_vertex_count", 0},
        {"Polygon2D", "bones", Array()},
        {"Polygon2D", "color", Color(1, 1, 1, 1)},
        {"Polygon2D", "texture", Variant()},
        {"Polygon2D", "texture_scale", Vector2(1, 1)},
        {"Polygon2D", "texture_offset", Vector2()},
        {"Polygon2D", "texture_rotation", 0.0f},
        {"Polygon2D", "invert_enable", false},
        {"Polygon2D", "invert_border", 100.0f},
        {"Polygon2D", "antialiased", false},
        {"Polygon2D", "offset", Vector2()},
        {"Polygon2D", "skeleton", NodePath()},
        {"Bone2D", "rest", Transform2D(0, 0, 0, 0, 0, 0)},
        {"Bone2D", "default_length", 16.0f},
        {"MeshInstance2D", "mesh", Variant()},
        {"MeshInstance2D", "texture", Variant()},
        {"MeshInstance2D", "normal_map", Variant()},
        {"MultiMeshInstance2D", "multimesh", Variant()},
        {"MultiMeshInstance2D", "texture", Variant()},
        {"MultiMeshInstance2D", "normal_map", Variant()},
        {"BackBufferCopy", "rect", Rect2(-100, -100, 200, 200)},
        {"BackBufferCopy", "copy_mode", 1},
        {"Listener2D", "current", false},
    });
}

// Covers the nodes that move, follow or scroll in 2D. The values fit a table except for the path's
// curve, which is an object made by the path itself and is therefore examined separately
// afterwards.
TEST(ClassDefaultsTest, CamerasRaysPathsAndTransformNodes2D) {
    // The camera limits are plus and minus 10000000, so a new camera has a range of 20000000 on
    // each axis and is in practice not held back. ParallaxBackground is a canvas layer at -100,
    // which puts it behind a scene on layer 0. The 2D ray reaches 50 units along positive Y, which
    // is downwards, where the 3D ray has a length of 1. The path's own tint is not white, so it
    // needs a row although the property comes from a parent class.
    expect_defaults({
        {"YSort", "sort_enabled", true},
        {"RemoteTransform2D", "remote_path", NodePath()},
        {"RemoteTransform2D", "use_global_coordinates", true},
        {"RemoteTransform2D", "update_position", true},
        {"RemoteTransform2D", "update_rotation", true},
        {"RemoteTransform2D", "update_scale", true},
        {"RayCast2D", "enabled", false},
        {"RayCast2D", "is_colliding()", false},
        {"RayCast2D", "collision_mask", 1},
        {"RayCast2D", "exclude_parent", true},
        {"RayCast2D", "cast_to", Vector2(0, 50)},
        {"RayCast2D", "collide_with_areas", false},
        {"RayCast2D", "collide_with_bodies", true},
        {"Camera2D", "get_camera_position()", Vector2()},
        {"Camera2D", "offset", Vector2()},
        {"Camera2D", "zoom", Vector2(1, 1)},
        {"Camera2D", "anchor_mode", 1},
        {"Camera2D", "rotating", false},
        {"Camera2D", "current", false},
        {"Camera2D", "smoothing_speed", 5.0f},
        {"Camera2D", "smoothing_enabled", false},
        {"Camera2D", "limit_left", -10000000},
        {"Camera2D", "limit_top", -10000000},
        {"Camera2D", "limit_right", 10000000},
        {"Camera2D", "limit_bottom", 10000000},
        {"Camera2D", "limit_smoothed", false},
        {"Camera2D", "drag_margin_left", 0.2f},
        {"Camera2D", "drag_margin_top", 0.2f},
        {"Camera2D", "drag_margin_right", 0.2f},
        {"Camera2D", "drag_margin_bottom", 0.2f},
        {"Camera2D", "drag_margin_h_enabled", false},
        {"Camera2D", "drag_margin_v_enabled", false},
        {"Camera2D", "offset_h", 0.0f},
        {"Camera2D", "offset_v", 0.0f},
        {"Camera2D", "get_camera_screen_center()", Vector2()},
        {"Camera2D", "editor_draw_screen", true},
        {"Camera2D", "editor_draw_limits", false},
        {"Camera2D", "editor_draw_drag_margin", false},
        {"Camera2D", "process_mode", 1},
        {"Path2D", "self_modulate", Color(0.5f, 0.6f, 1.0f, 0.7f)},
        {"PathFollow2D", "offset", 0.0f},
        {"PathFollow2D", "h_offset", 0.0f},
        {"PathFollow2D", "v_offset", 0.0f},
        {"PathFollow2D", "lookahead", 4.0f},
        {"PathFollow2D", "cubic_interp", true},
        {"PathFollow2D", "loop", true},
        {"PathFollow2D", "rotate", true},
        {"ParallaxBackground", "layer", -100},
        {"ParallaxBackground", "scroll_offset", Vector2()},
        {"ParallaxBackground", "scroll_base_offset", Vector2()},
        {"ParallaxBackground", "scroll_base_scale", Vector2(1, 1)},
        {"ParallaxBackground", "scroll_limit_begin", Vector2()},
        {"ParallaxBackground", "scroll_limit_end", Vector2()},
        {"ParallaxBackground", "scroll_ignore_camera_zoom", false},
        {"ParallaxLayer", "motion_scale", Vector2(1, 1)},
        {"ParallaxLayer", "motion_offset", Vector2()},
        {"ParallaxLayer", "motion_mirroring", Vector2()},
    });
    // A path starts with a curve of its own.
    Node *path = Object::cast_to<Node>(ClassDB::instance("Path2D"));
    // The node is a bare pointer owned by this test, and the following lines go through it, so a
    // failed construction must stop here.
    ASSERT_NE(path, nullptr);
    // The property arrives as a Variant. The conversion to an object pointer is written out
    // because the cast takes a pointer and would not pick that conversion from a Variant by
    // itself. The Ref then shares the curve with the path, so it stays valid for as long as the
    // test needs it.
    const Ref<Resource> curve(Object::cast_to<Resource>(path->get("curve").operator Object *()));
    // A path without a curve would fail here. The property is not null from the start, in contrast
    // to most object properties in the tables above, and callers can add points to a new path at
    // once.
    ASSERT_TRUE(curve.is_valid());
    EXPECT_EQ(text(curve->get_class()), "Curve2D");
    // A node is not reference counted and has to be deleted by hand. The curve is still held by
    // the Ref above at this point and goes when that Ref leaves its scope.
    memdelete(path);
}

// The 2D counterpart of the 3D physics test, again on nodes that have not been through a physics
// step. The two sets of defaults are not copies of each other: the safe margin of a kinematic body
// is 0.08 here and 0.001 in 3D, and an area's angular damping is 1.0 here and 0.1 there.
TEST(ClassDefaultsTest, PhysicsNodes2D) {
    // Gravity is the direction (0, 1) times 98, so it pulls along positive Y, which is downwards
    // in 2D. The rigid body's damping of -1 is not an amount of damping, as a real one is not
    // negative; it marks the value as not set on the body. The groove joint's initial offset of 25
    // is half its length of 50, so it begins in the middle. Body mode and continuous collision
    // detection are enumerations, hence 0 and not false. A collision object made by name has zero
    // vectors and an empty RID.
    expect_defaults({
        {"StaticBody2D", "collision_layer", 1},
        {"StaticBody2D", "collision_mask", 1},
        {"StaticBody2D", "input_pickable", false}, // a body is not pickable, an area is
        {"StaticBody2D", "constant_linear_velocity", Vector2()},
        {"StaticBody2D", "constant_angular_velocity", 0.0f},
        {"StaticBody2D", "physics_material_override", Variant()},
        {"KinematicBody2D", "collision/safe_margin", 0.08f},
        {"KinematicBody2D", "get_floor_normal()", Vector2()},
        {"KinematicBody2D", "get_floor_velocity()", Vector2()},
        {"KinematicBody2D", "is_on_floor()", false},
        {"KinematicBody2D", "is_on_ceiling()", false},
        {"KinematicBody2D", "is_on_wall()", false},
        {"KinematicBody2D", "motion/sync_to_physics", false},
        {"KinematicBody2D", "moving_platform_apply_velocity_on_leave", 0},
        {"RigidBody2D", "can_sleep", true},
        {"RigidBody2D", "mode", 0},
        {"RigidBody2D", "mass", 1.0f},
        {"RigidBody2D", "physics_material_override", Variant()},
        {"RigidBody2D", "gravity_scale", 1.0f},
        {"RigidBody2D", "linear_damp", -1.0f},
        {"RigidBody2D", "angular_damp", -1.0f},
        {"RigidBody2D", "linear_velocity", Vector2()},
        {"RigidBody2D", "angular_velocity", 0.0f},
        {"RigidBody2D", "sleeping", false},
        {"RigidBody2D", "contacts_reported", 0},
        {"RigidBody2D", "custom_integrator", false},
        {"RigidBody2D", "continuous_cd", 0},
        {"RigidBody2D", "contact_monitor", false},
        {"Area2D", "collision_layer", 1},
        {"Area2D", "collision_mask", 1},
        {"Area2D", "input_pickable", true},
        {"Area2D", "space_override", 0},
        {"Area2D", "gravity_vec", Vector2(0, 1)},
        {"Area2D", "gravity", 98.0f},
        {"Area2D", "gravity_point", false},
        {"Area2D", "gravity_distance_scale", 0.0f},
        {"Area2D", "linear_damp", 0.1f},
        {"Area2D", "angular_damp", 1.0f},
        {"Area2D", "priority", 0.0f}, // read back as real
        {"Area2D", "monitoring", true},
        {"Area2D", "monitorable", true},
        {"Area2D", "audio_bus_override", false},
        {"CollisionShape2D", "shape", Variant()},
        {"CollisionShape2D", "disabled", false},
        {"CollisionShape2D", "one_way_collision", false},
        {"CollisionShape2D", "one_way_collision_margin", 1.0f},
        {"CollisionPolygon2D", "build_mode", 0},
        {"CollisionPolygon2D", "polygon", PoolVector2Array()},
        {"CollisionPolygon2D", "disabled", false},
        {"CollisionPolygon2D", "one_way_collision", false},
        {"CollisionPolygon2D", "one_way_collision_margin", 1.0f},
        {"PinJoint2D", "node_a", NodePath()},
        {"PinJoint2D", "node_b", NodePath()},
        {"PinJoint2D", "bias", 0.0f},
        {"PinJoint2D", "disable_collision", true},
        {"PinJoint2D", "softness", 0.0f},
        {"GrooveJoint2D", "length", 50.0f},
        {"GrooveJoint2D", "initial_offset", 25.0f},
        {"DampedSpringJoint2D", "stiffness", 20.0f},
        {"DampedSpringJoint2D", "damping", 1.0f},
        {"DampedSpringJoint2D", "rest_length", 0.0f},
        {"DampedSpringJoint2D", "length", 50.0f},
        {"KinematicCollision2D", "position", Vector2()},
        {"KinematicCollision2D", "normal", Vector2()},
        {"KinematicCollision2D", "travel", Vector2()},
        {"KinematicCollision2D", "remainder", Vector2()},
        {"KinematicCollision2D", "collider_velocity", Vector2()},
        {"KinematicCollision2D", "collider_rid", RID()},
        {"KinematicCollision2D", "collider_metadata", Variant()},
    });
}

// Reads a tile map that has no tile set and no cells, together with an empty tile set, so queries
// about their content must have an answer before there is any.
TEST(ClassDefaultsTest, TileMapAndTileSet) {
    // The custom transform repeats the cell size as a matrix: its X axis is (64, 0), its Y axis
    // (0, 64) and its origin zero, so switching to the custom mode keeps the grid as it was. Both
    // rows have to follow if the default cell size changes. A quadrant is 16 cells wide, which at
    // 64 units per cell makes 1024 units on a side. With no cells the used rectangle is empty, and
    // with no tiles the first free id is 0.
    expect_defaults({
        {"TileMap", "tile_set", Variant()},
        {"TileMap", "cell_size", Vector2(64, 64)},
        {"TileMap", "cell_quadrant_size", 16},
        {"TileMap", "mode", 0},
        {"TileMap", "cell_custom_transform", Transform2D(64, 0, 0, 64, 0, 0)},
        {"TileMap", "cell_half_offset", 2},
        {"TileMap", "collision_use_parent", false},
        {"TileMap", "collision_use_kinematic", false},
        {"TileMap", "bake_navigation", false},
        {"TileMap", "navigation_layers", 1},
        {"TileMap", "show_collision", false},
        {"TileMap", "get_used_rect()", Rect2()},
        {"TileMap", "cell_y_sort", false},
        {"TileMap", "compatibility_mode", false},
        {"TileMap", "centered_textures", false},
        {"TileMap", "cell_clip_uv", false},
        {"TileMap", "collision_friction", 1.0f},
        {"TileMap", "collision_bounce", 0.0f},
        {"TileMap", "collision_layer", 1},
        {"TileMap", "collision_mask", 1},
        {"TileMap", "cell_tile_origin", 0},
        {"TileMap", "occluder_light_mask", 1},
        {"TileSet", "get_last_unused_tile_id()", 0},
    });
}

} // namespace
