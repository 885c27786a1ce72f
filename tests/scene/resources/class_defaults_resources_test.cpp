// Construction defaults of the resource classes, each row written from the class's table: meshes
// and mesh tools, materials, environments and skies, shapes, textures, fonts and style boxes,
// worlds and data resources.
#include <gtest/gtest.h>

#include "core/math/aabb.h"
#include "core/math/basis.h"
#include "core/math/transform.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"
#include "scene/resources/visual_shader.h"
#include "servers/visual_server.h"
#include "tests/scene/class_defaults_test_utils.h"

namespace {

// Turns 8-bit channels into the 0 to 1 floats that Color holds, with alpha fixed at 1. The
// ProceduralSky rows use it so that their colours can be written as whole bytes instead of rounded
// decimals: rgb255(165, 214, 241) gives about (0.647, 0.839, 0.945, 1). The arguments are not
// range-checked, so a value above 255 gives a channel above 1.
Color rgb255(int p_r, int p_g, int p_b) {
    // The divisor has to be a float. With an integer 255, each channel below 255 would divide to 0
    // and nearly every colour would come out black.
    return Color(p_r / 255.0f, p_g / 255.0f, p_b / 255.0f, 1.0f);
}

// Each row names one step of the hierarchy, the direct parent, so longer chains are covered by
// several rows: VisualShaderNodeGlobalExpression to VisualShaderNodeExpression, then
// VisualShaderNodeGroupBase, VisualShaderNode and Resource. Putting a new class between two of
// these means changing the child's row and adding one for the new class. SurfaceTool, MeshDataTool
// and SpatialVelocityTracker sit directly on Reference, so they are not resources and cannot be
// handled through a Ref<Resource> as the shapes are further down.
TEST(ClassDefaultsTest, ResourceClassesAndTheirParents) {
    expect_parents({
        {"SurfaceTool", "Reference"},
        {"MeshDataTool", "Reference"},
        {"Mesh", "Resource"},
        {"PrimitiveMesh", "Mesh"},
        {"CapsuleMesh", "PrimitiveMesh"},
        {"CubeMesh", "PrimitiveMesh"},
        {"CylinderMesh", "PrimitiveMesh"},
        {"PlaneMesh", "PrimitiveMesh"},
        {"PrismMesh", "PrimitiveMesh"},
        {"QuadMesh", "PrimitiveMesh"},
        {"SphereMesh", "PrimitiveMesh"},
        {"TextMesh", "PrimitiveMesh"},
        {"PointMesh", "PrimitiveMesh"},
        {"MeshLibrary", "Resource"},
        {"ArrayMesh", "Mesh"},
        {"MultiMesh", "Resource"},
        {"Material", "Resource"},
        {"ParticlesMaterial", "Material"},
        {"CanvasItemMaterial", "Material"},
        {"SpatialMaterial", "Material"},
        {"Environment", "Resource"},
        {"Sky", "Resource"},
        {"PanoramaSky", "Sky"},
        {"ProceduralSky", "Sky"},
        {"GIProbeData", "Resource"},
        {"BakedLightmapData", "Resource"},
        {"Shape", "Resource"},
        {"RayShape", "Shape"},
        {"SphereShape", "Shape"},
        {"CapsuleShape", "Shape"},
        {"CylinderShape", "Shape"},
        {"HeightMapShape", "Shape"},
        {"PlaneShape", "Shape"},
        {"ConvexPolygonShape", "Shape"},
        {"ConcavePolygonShape", "Shape"},
        {"BoxShape", "Shape"},
        {"Shape2D", "Resource"},
        {"LineShape2D", "Shape2D"},
        {"SegmentShape2D", "Shape2D"},
        {"RayShape2D", "Shape2D"},
        {"CircleShape2D", "Shape2D"},
        {"RectangleShape2D", "Shape2D"},
        {"CapsuleShape2D", "Shape2D"},
        {"ConvexPolygonShape2D", "Shape2D"},
        {"ConcavePolygonShape2D", "Shape2D"},
        {"OccluderShape", "Resource"},
        {"OccluderShapeSphere", "OccluderShape"},
        {"OccluderShapePolygon", "OccluderShape"},
        {"PhysicsMaterial", "Resource"},
        {"Texture", "Resource"},
        {"AtlasTexture", "Texture"},
        {"MeshTexture", "Texture"},
        {"LargeTexture", "Texture"},
        {"CurveTexture", "Texture"},
        {"GradientTexture", "Texture"},
        {"GradientTexture2D", "Texture"},
        {"ProxyTexture", "Texture"},
        {"CameraTexture", "Texture"},
        {"ExternalTexture", "Texture"},
        {"StreamTexture", "Texture"},
        {"ImageTexture", "Texture"},
        {"AnimatedTexture", "Texture"},
        {"CubeMap", "Resource"},
        {"TextureLayered", "Resource"},
        {"Texture3D", "TextureLayered"},
        {"TextureArray", "TextureLayered"},
        {"DynamicFontData", "Resource"},
        {"Font", "Resource"},
        {"DynamicFont", "Font"},
        {"BitmapFont", "Font"},
        {"StyleBox", "Resource"},
        {"StyleBoxEmpty", "StyleBox"},
        {"StyleBoxTexture", "StyleBox"},
        {"StyleBoxFlat", "StyleBox"},
        {"StyleBoxLine", "StyleBox"},
        {"Theme", "Resource"},
        {"World", "Resource"},
        {"World2D", "Resource"},
        {"PackedScene", "Resource"},
        {"Animation", "Resource"},
        {"Curve", "Resource"},
        {"Curve2D", "Resource"},
        {"Gradient", "Resource"},
        {"TextFile", "Resource"},
        {"BitMap", "Resource"},
        {"VisualShader", "Shader"},
        {"VisualShaderNode", "Resource"},
        {"VisualShaderNodeCustom", "VisualShaderNode"},
        {"VisualShaderNodeInput", "VisualShaderNode"},
        {"VisualShaderNodeOutput", "VisualShaderNode"},
        {"VisualShaderNodeGroupBase", "VisualShaderNode"},
        {"VisualShaderNodeUniform", "VisualShaderNode"},
        {"VisualShaderNodeUniformRef", "VisualShaderNode"},
        {"VisualShaderNodeExpression", "VisualShaderNodeGroupBase"},
        {"VisualShaderNodeGlobalExpression", "VisualShaderNodeExpression"},
        {"PolygonPathFinder", "Resource"},
        {"AudioStream", "Resource"},
        {"AudioStreamSample", "AudioStream"},
        {"SpatialVelocityTracker", "Reference"},
    });
}

// Each extension of the factory table names exactly its class: the class claims it and the
// parent does not.
TEST(ClassDefaultsTest, ResourceBaseExtensions) {
    // Extensions are written without the dot, the form in which they are searched for below; the
    // dot is added only in the failure message. A class whose extension changes needs its row
    // changed here too.
    const struct {
        const char *extension;
        const char *type;
    } cases[] = {
        {"mesh", "ArrayMesh"},     {"multimesh", "MultiMesh"},     {"meshlib", "MeshLibrary"},
        {"phymat", "PhysicsMaterial"}, {"world", "World"},         {"tex", "ImageTexture"},
        {"atlastex", "AtlasTexture"}, {"meshtex", "MeshTexture"},  {"largetex", "LargeTexture"},
        {"curvetex", "CurveTexture"}, {"cubemap", "CubeMap"},      {"anim", "Animation"},
        {"font", "BitmapFont"},    {"theme", "Theme"},             {"sample", "AudioStreamSample"},
        {"scn", "PackedScene"},    {"lmbake", "BakedLightmapData"},
    };
    // Each row is checked from both sides. For "mesh", ArrayMesh has to list the extension and its
    // parent Mesh must not, which pins the extension to the exact class instead of to a whole
    // family.
    for (const auto &c : cases) {
        // Declared inside the loop so that each row starts with an empty list. A list shared
        // between rows could still hold an extension gathered for an earlier class and let a wrong
        // row pass.
        List<String> own;
        ClassDB::get_extensions_for_type(c.type, &own);
        // List::find gives the element or nullptr, so a result other than nullptr means the class
        // does claim the extension.
        EXPECT_NE(own.find(c.extension), nullptr) << c.type << " ." << c.extension;
        List<String> parents;
        // The parent is asked from ClassDB and not written in the table, so this half follows the
        // registered hierarchy by itself. For "tex" it looks at Texture, for "world" at Resource.
        ClassDB::get_extensions_for_type(ClassDB::get_parent_class(c.type), &parents);
        EXPECT_EQ(parents.find(c.extension), nullptr) << c.type << " ." << c.extension;
    }
}

// A row is a class, a member and the value expected on a newly made object; a member written with
// () names a method, one without it a property. The C++ type of the literal chooses the Variant
// type, so 1.0f makes a REAL and 64 an INT, and a float property should keep its decimal point
// even when the value is whole. Variant() is nil and stands for an object reference that nothing
// has been assigned to, such as a material, font or mesh.
TEST(ClassDefaultsTest, MeshesAndMeshTools) {
    // What the primitive meshes share, such as material, custom_aabb and flip_faces, is checked
    // once through CapsuleMesh, and the other primitives list only their own members. SphereMesh
    // has height 2 for radius 1, which makes it a true sphere and not an ellipsoid. MultiMesh
    // starts with visible_instance_count at -1 while instance_count is 0, so the two cannot be
    // taken for the same kind of count.
    expect_defaults({
        {"MeshDataTool", "get_format()", 0},
        {"MeshDataTool", "get_vertex_count()", 0},
        {"MeshDataTool", "get_edge_count()", 0},
        {"MeshDataTool", "get_face_count()", 0},
        {"MeshDataTool", "get_material()", Variant()},
        {"CapsuleMesh", "lightmap_size_hint", Vector2(0, 0)},
        {"CapsuleMesh", "custom_aabb", AABB()},
        {"CapsuleMesh", "material", Variant()},
        {"CapsuleMesh", "flip_faces", false},
        {"CapsuleMesh", "radius", 1.0f},
        {"CapsuleMesh", "mid_height", 1.0f},
        {"CapsuleMesh", "radial_segments", 64},
        {"CapsuleMesh", "rings", 8},
        {"CubeMesh", "size", Vector3(2, 2, 2)},
        {"CubeMesh", "subdivide_width", 0},
        {"CubeMesh", "subdivide_height", 0},
        {"CubeMesh", "subdivide_depth", 0},
        {"CylinderMesh", "top_radius", 1.0f},
        {"CylinderMesh", "bottom_radius", 1.0f},
        {"CylinderMesh", "height", 2.0f},
        {"CylinderMesh", "radial_segments", 64},
        {"CylinderMesh", "rings", 4},
        {"PlaneMesh", "size", Vector2(2, 2)},
        {"PlaneMesh", "subdivide_width", 0},
        {"PlaneMesh", "subdivide_depth", 0},
        {"PlaneMesh", "center_offset", Vector3()},
        {"PrismMesh", "left_to_right", 0.5f},
        {"PrismMesh", "size", Vector3(2, 2, 2)},
        {"PrismMesh", "subdivide_width", 0},
        {"PrismMesh", "subdivide_height", 0},
        {"PrismMesh", "subdivide_depth", 0},
        {"QuadMesh", "size", Vector2(1, 1)},
        {"QuadMesh", "center_offset", Vector3()},
        {"SphereMesh", "radius", 1.0f},
        {"SphereMesh", "height", 2.0f},
        {"SphereMesh", "radial_segments", 64},
        {"SphereMesh", "rings", 32},
        {"SphereMesh", "is_hemisphere", false},
        {"TextMesh", "text", String()},
        {"TextMesh", "font", Variant()},
        {"TextMesh", "horizontal_alignment", 1},
        {"TextMesh", "uppercase", false},
        {"TextMesh", "depth", 0.05f},
        {"TextMesh", "pixel_size", 0.01f},
        {"TextMesh", "curve_step", 0.5f},
        {"MeshLibrary", "get_item_list()", PoolIntArray()},
        {"ArrayMesh", "get_surface_count()", 0},
        {"ArrayMesh", "blend_shape_mode", 1},
        {"ArrayMesh", "get_blend_shape_count()", 0},
        {"ArrayMesh", "custom_aabb", AABB()},
        {"ArrayMesh", "lightmap_size_hint", Vector2(0, 0)},
        {"MultiMesh", "mesh", Variant()},
        {"MultiMesh", "transform_format", 0},
        {"MultiMesh", "color_format", 0},
        {"MultiMesh", "custom_data_format", 0},
        {"MultiMesh", "instance_count", 0},
        {"MultiMesh", "visible_instance_count", -1},
        {"MultiMesh", "physics_interpolation_quality", 0},
    });
}

// The members that come from Material, render_priority and next_pass, are checked again on this
// class and on ParticlesMaterial, because a subclass constructor could change what it inherits.
TEST(ClassDefaultsTest, CanvasItemMaterial) {
    // The animation frame counts start at 1 and not 0: a sheet of 1 by 1 is a single frame
    // covering the whole texture, and dividing the texture by these counts stays defined.
    expect_defaults({
        {"CanvasItemMaterial", "blend_mode", 0},
        {"CanvasItemMaterial", "light_mode", 0},
        {"CanvasItemMaterial", "particles_animation", false},
        {"CanvasItemMaterial", "particles_anim_h_frames", 1},
        {"CanvasItemMaterial", "particles_anim_v_frames", 1},
        {"CanvasItemMaterial", "particles_anim_loop", false},
        {"CanvasItemMaterial", "render_priority", 0},
        {"CanvasItemMaterial", "next_pass", Variant()},
    });
}

// Most motion parameters start at 0, so the rows to watch are the ones that do not: spread 45,
// scale 1 and a gravity of -9.8 on y. With initial_velocity 0, gravity is what moves a particle
// under the default settings, and direction and spread have no visible effect until a velocity is
// set.
TEST(ClassDefaultsTest, ParticlesMaterial) {
    // The emission members of the various shapes have their values while emission_shape is still
    // 0, so choosing another shape later starts from usable numbers, for example a ring of radius
    // 2 with inner radius 0 and height 1. The _random and _curve members listed are a selection:
    // four of the first kind and two of the second. The textures, curves and ramps are all nil
    // until a user assigns one.
    expect_defaults({
        {"ParticlesMaterial", "next_pass", Variant()},
        {"ParticlesMaterial", "render_priority", 0},
        {"ParticlesMaterial", "direction", Vector3(1, 0, 0)},
        {"ParticlesMaterial", "spread", 45.0f},
        {"ParticlesMaterial", "flatness", 0.0f},
        {"ParticlesMaterial", "initial_velocity", 0.0f},
        {"ParticlesMaterial", "angular_velocity", 0.0f},
        {"ParticlesMaterial", "orbit_velocity", 0.0f},
        {"ParticlesMaterial", "linear_accel", 0.0f},
        {"ParticlesMaterial", "radial_accel", 0.0f},
        {"ParticlesMaterial", "tangential_accel", 0.0f},
        {"ParticlesMaterial", "damping", 0.0f},
        {"ParticlesMaterial", "angle", 0.0f},
        {"ParticlesMaterial", "scale", 1.0f},
        {"ParticlesMaterial", "hue_variation", 0.0f},
        {"ParticlesMaterial", "anim_speed", 0.0f},
        {"ParticlesMaterial", "anim_offset", 0.0f},
        {"ParticlesMaterial", "initial_velocity_random", 0.0f},
        {"ParticlesMaterial", "orbit_velocity_random", 0.0f},
        {"ParticlesMaterial", "scale_random", 0.0f},
        {"ParticlesMaterial", "anim_offset_random", 0.0f},
        {"ParticlesMaterial", "angular_velocity_curve", Variant()},
        {"ParticlesMaterial", "scale_curve", Variant()},
        {"ParticlesMaterial", "color", Color(1, 1, 1, 1)},
        {"ParticlesMaterial", "color_ramp", Variant()},
        {"ParticlesMaterial", "color_initial_ramp", Variant()},
        {"ParticlesMaterial", "flag_align_y", false},
        {"ParticlesMaterial", "flag_rotate_y", false},
        {"ParticlesMaterial", "flag_disable_z", false},
        {"ParticlesMaterial", "emission_shape", 0},
        {"ParticlesMaterial", "emission_sphere_radius", 1.0f},
        {"ParticlesMaterial", "emission_box_extents", Vector3(1, 1, 1)},
        {"ParticlesMaterial", "emission_point_texture", Variant()},
        {"ParticlesMaterial", "emission_normal_texture", Variant()},
        {"ParticlesMaterial", "emission_color_texture", Variant()},
        {"ParticlesMaterial", "emission_point_count", 1},
        {"ParticlesMaterial", "emission_ring_height", 1.0f},
        {"ParticlesMaterial", "emission_ring_radius", 2.0f},
        {"ParticlesMaterial", "emission_ring_inner_radius", 0.0f},
        {"ParticlesMaterial", "emission_ring_axis", Vector3(0, 0, 1)},
        {"ParticlesMaterial", "trail_divisor", 1},
        {"ParticlesMaterial", "trail_size_modifier", Variant()},
        {"ParticlesMaterial", "trail_color_modifier", Variant()},
        {"ParticlesMaterial", "gravity", Vector3(0, -9.8f, 0)},
        {"ParticlesMaterial", "lifetime_randomness", 0.0f},
    });
}

// The values describe a plain white surface: metallic 0, roughness 1, and an emission that adds
// nothing because black times an energy of 1 is still black. The UV rows form an identity mapping,
// offset 0 and scale 1, so uv * 1 + 0 leaves the coordinates as the mesh has them. Changing one of
// these defaults changes the look of each saved material that relies on the default.
TEST(ClassDefaultsTest, SpatialMaterial) {
    // Paired limits have to stay in order: depth_min_layers 8 lies below depth_max_layers 32, and
    // distance_fade_min_distance 0 below distance_fade_max_distance 10. Fractions carry the f
    // suffix because a Variant keeps a REAL as a double: 0.05f widened is about 0.0500000007,
    // which is not the double 0.05. A float member read back through a Variant has the first
    // value, so the expected literal should be a float as well.
    expect_defaults({
        {"SpatialMaterial", "albedo_color", Color(1, 1, 1, 1)},
        {"SpatialMaterial", "albedo_texture", Variant()},
        {"SpatialMaterial", "detail_normal", Variant()},
        {"SpatialMaterial", "metallic_specular", 0.5f},
        {"SpatialMaterial", "roughness", 1.0f},
        {"SpatialMaterial", "metallic", 0.0f},
        {"SpatialMaterial", "emission", Color(0, 0, 0, 1)},
        {"SpatialMaterial", "emission_energy", 1.0f},
        {"SpatialMaterial", "normal_scale", 1.0f},
        {"SpatialMaterial", "rim", 1.0f},
        {"SpatialMaterial", "rim_tint", 0.5f},
        {"SpatialMaterial", "clearcoat", 1.0f},
        {"SpatialMaterial", "clearcoat_gloss", 0.5f},
        {"SpatialMaterial", "anisotropy", 0.0f},
        {"SpatialMaterial", "depth_scale", 0.05f},
        {"SpatialMaterial", "subsurf_scatter_strength", 0.0f},
        {"SpatialMaterial", "transmission", Color(0, 0, 0, 1)},
        {"SpatialMaterial", "refraction_scale", 0.05f},
        {"SpatialMaterial", "params_line_width", 1.0f},
        {"SpatialMaterial", "params_point_size", 1.0f},
        {"SpatialMaterial", "uv1_offset", Vector3()},
        {"SpatialMaterial", "uv1_scale", Vector3(1, 1, 1)},
        {"SpatialMaterial", "uv1_triplanar_sharpness", 1.0f},
        {"SpatialMaterial", "uv2_offset", Vector3()},
        {"SpatialMaterial", "uv2_scale", Vector3(1, 1, 1)},
        {"SpatialMaterial", "uv2_triplanar_sharpness", 1.0f},
        {"SpatialMaterial", "params_billboard_mode", 0},
        {"SpatialMaterial", "particles_anim_h_frames", 1},
        {"SpatialMaterial", "particles_anim_v_frames", 1},
        {"SpatialMaterial", "particles_anim_loop", false},
        {"SpatialMaterial", "params_alpha_scissor_threshold", 0.98f},
        {"SpatialMaterial", "emission_operator", 0},
        {"SpatialMaterial", "proximity_fade_enable", false},
        {"SpatialMaterial", "distance_fade_mode", 0},
        {"SpatialMaterial", "proximity_fade_distance", 1.0f},
        {"SpatialMaterial", "distance_fade_min_distance", 0.0f},
        {"SpatialMaterial", "distance_fade_max_distance", 10.0f},
        {"SpatialMaterial", "ao_light_affect", 0.0f},
        {"SpatialMaterial", "metallic_texture_channel", 0},
        {"SpatialMaterial", "roughness_texture_channel", 0},
        {"SpatialMaterial", "ao_texture_channel", 0},
        {"SpatialMaterial", "refraction_texture_channel", 0},
        {"SpatialMaterial", "params_grow", false},
        {"SpatialMaterial", "params_grow_amount", 0.0f},
        {"SpatialMaterial", "depth_deep_parallax", false},
        {"SpatialMaterial", "depth_flip_tangent", false},
        {"SpatialMaterial", "depth_flip_binormal", false},
        {"SpatialMaterial", "depth_min_layers", 8},
        {"SpatialMaterial", "depth_max_layers", 32},
        {"SpatialMaterial", "detail_uv_layer", 0},
        {"SpatialMaterial", "params_blend_mode", 0},
        {"SpatialMaterial", "detail_blend_mode", 0},
        {"SpatialMaterial", "params_depth_draw_mode", 0},
        {"SpatialMaterial", "params_cull_mode", 0},
        {"SpatialMaterial", "flags_unshaded", false},
        {"SpatialMaterial", "flags_albedo_tex_msdf", false},
        {"SpatialMaterial", "params_specular_mode", 0},
        {"SpatialMaterial", "params_diffuse_mode", 0},
        {"SpatialMaterial", "async_mode", 0},
        {"SpatialMaterial", "flags_transparent", false},
        {"SpatialMaterial", "detail_enabled", false},
    });
}

// The effects are switched off by their _enabled flags but keep working parameters, so the flag
// alone is enough to see a result. Fog shows the pattern one level deeper: fog_enabled is false
// while fog_depth_enabled is already true, so turning fog on gives depth fog from 10 to 100, and
// height fog still needs a flag of its own.
TEST(ClassDefaultsTest, EnvironmentAndSkies) {
    // The sky orientation appears as a basis, as radians and as degrees; the identity basis and
    // the two zero vectors describe the same rotation and have to agree. The glow levels are
    // numbered from 1 in their property names, and only levels 3 and 5 start switched on.
    // PanoramaSky and ProceduralSky both repeat radiance_size, which they get from Sky, so that a
    // subclass setting its own value would be noticed.
    expect_defaults({
        {"Environment", "background_mode", 0},
        {"Environment", "background_sky", Variant()},
        {"Environment", "background_sky_custom_fov", 0.0f},
        {"Environment", "background_sky_orientation", Basis()},
        {"Environment", "background_sky_rotation", Vector3()},
        {"Environment", "background_sky_rotation_degrees", Vector3()},
        {"Environment", "background_color", Color(0, 0, 0, 1)},
        {"Environment", "background_energy", 1.0f},
        {"Environment", "background_canvas_max_layer", 0},
        {"Environment", "ambient_light_color", Color(0, 0, 0, 1)},
        {"Environment", "ambient_light_energy", 1.0f},
        {"Environment", "ambient_light_sky_contribution", 1.0f},
        {"Environment", "background_camera_feed_id", 1},
        {"Environment", "tonemap_mode", 0},
        {"Environment", "tonemap_exposure", 1.0f},
        {"Environment", "tonemap_white", 1.0f},
        {"Environment", "auto_exposure_enabled", false},
        {"Environment", "auto_exposure_max_luma", 8.0f},
        {"Environment", "auto_exposure_min_luma", 0.05f},
        {"Environment", "auto_exposure_speed", 0.5f},
        {"Environment", "auto_exposure_scale", 0.4f},
        {"Environment", "adjustment_enabled", false},
        {"Environment", "adjustment_contrast", 1.0f},
        {"Environment", "adjustment_saturation", 1.0f},
        {"Environment", "adjustment_brightness", 1.0f},
        {"Environment", "adjustment_color_correction", Variant()},
        {"Environment", "ss_reflections_enabled", false},
        {"Environment", "ss_reflections_max_steps", 64},
        {"Environment", "ss_reflections_fade_in", 0.15f},
        {"Environment", "ss_reflections_fade_out", 2.0f},
        {"Environment", "ss_reflections_depth_tolerance", 0.2f},
        {"Environment", "ss_reflections_roughness", true},
        {"Environment", "ssao_enabled", false},
        {"Environment", "ssao_radius", 1.0f},
        {"Environment", "ssao_intensity", 1.0f},
        {"Environment", "ssao_radius2", 0.0f},
        {"Environment", "ssao_intensity2", 1.0f},
        {"Environment", "ssao_bias", 0.01f},
        {"Environment", "ssao_light_affect", 0.0f},
        {"Environment", "ssao_ao_channel_affect", 0.0f},
        {"Environment", "ssao_color", Color(0, 0, 0, 1)},
        {"Environment", "ssao_blur", 3},
        {"Environment", "ssao_edge_sharpness", 4.0f},
        {"Environment", "ssao_quality", 1},
        {"Environment", "glow_enabled", false},
        {"Environment", "glow_levels/1", false},
        {"Environment", "glow_levels/2", false},
        {"Environment", "glow_levels/3", true},
        {"Environment", "glow_levels/4", false},
        {"Environment", "glow_levels/5", true},
        {"Environment", "glow_levels/6", false},
        {"Environment", "glow_levels/7", false},
        {"Environment", "glow_intensity", 0.8f},
        {"Environment", "glow_strength", 1.0f},
        {"Environment", "glow_bloom", 0.0f},
        {"Environment", "glow_blend_mode", 2},
        {"Environment", "glow_hdr_threshold", 1.0f},
        {"Environment", "glow_hdr_scale", 2.0f},
        {"Environment", "glow_hdr_luminance_cap", 12.0f},
        {"Environment", "glow_bicubic_upscale", false},
        {"Environment", "glow_high_quality", false},
        {"Environment", "dof_blur_far_enabled", false},
        {"Environment", "dof_blur_far_distance", 10.0f},
        {"Environment", "dof_blur_far_transition", 5.0f},
        {"Environment", "dof_blur_far_amount", 0.1f},
        {"Environment", "dof_blur_far_quality", 1},
        {"Environment", "dof_blur_near_enabled", false},
        {"Environment", "dof_blur_near_distance", 2.0f},
        {"Environment", "dof_blur_near_transition", 1.0f},
        {"Environment", "dof_blur_near_amount", 0.1f},
        {"Environment", "dof_blur_near_quality", 1},
        {"Environment", "fog_enabled", false},
        {"Environment", "fog_color", Color(0.5f, 0.6f, 0.7f, 1)},
        {"Environment", "fog_sun_color", Color(1.0f, 0.9f, 0.7f, 1)},
        {"Environment", "fog_sun_amount", 0.0f},
        {"Environment", "fog_depth_enabled", true},
        {"Environment", "fog_depth_begin", 10.0f},
        {"Environment", "fog_depth_end", 100.0f},
        {"Environment", "fog_depth_curve", 1.0f},
        {"Environment", "fog_transmit_enabled", false},
        {"Environment", "fog_transmit_curve", 1.0f},
        {"Environment", "fog_height_enabled", false},
        {"Environment", "fog_height_min", 10.0f}, // above the maximum at creation
        {"Environment", "fog_height_max", 0.0f},
        {"Environment", "fog_height_curve", 1.0f},
        {"PanoramaSky", "radiance_size", 2},
        {"PanoramaSky", "panorama", Variant()},
        {"ProceduralSky", "radiance_size", 2},
        {"ProceduralSky", "sky_top_color", rgb255(165, 214, 241)},
        {"ProceduralSky", "sky_horizon_color", rgb255(214, 234, 250)},
        {"ProceduralSky", "sky_curve", 0.09f},
        {"ProceduralSky", "sky_energy", 1.0f},
        {"ProceduralSky", "ground_bottom_color", rgb255(40, 47, 54)},
        {"ProceduralSky", "ground_horizon_color", rgb255(108, 101, 95)},
        {"ProceduralSky", "ground_curve", 0.02f},
        {"ProceduralSky", "ground_energy", 1.0f},
        {"ProceduralSky", "sun_color", Color(1, 1, 1, 1)},
        {"ProceduralSky", "sun_latitude", 35.0f},
        {"ProceduralSky", "sun_longitude", 0.0f},
        {"ProceduralSky", "sun_angle_min", 1.0f},
        {"ProceduralSky", "sun_angle_max", 100.0f},
        {"ProceduralSky", "sun_curve", 0.05f},
        {"ProceduralSky", "sun_energy", 1.0f},
        {"ProceduralSky", "texture_size", 2},
    });
}

// Every property reads back the server's probe, and the headless storage keeps no GI data.
TEST(ClassDefaultsTest, BakedLightmapData) {
    // Energy and cell_subdiv start at 1 here, unlike the GIProbeData rows in the next test, where
    // the numbers all read 0. The bounds are an empty box, the transform is the identity and
    // user_data is an empty array, which is the state before any bake has filled the resource.
    expect_defaults({
        {"BakedLightmapData", "bounds", AABB()},
        {"BakedLightmapData", "cell_space_transform", Transform()},
        {"BakedLightmapData", "cell_subdiv", 1},
        {"BakedLightmapData", "energy", 1.0f},
        {"BakedLightmapData", "interior", false},
        {"BakedLightmapData", "user_data", Array()},
    });
}

// The zeros, empty bounds and false flags are the answers of the headless storage and say nothing
// about what a rendering backend would return. If that storage begins to keep probe data, these
// rows have to be looked at again even though the class itself has not changed.
TEST(ClassDefaultsTest, GIProbeDataReadsTheHeadlessServer) {
    // PoolVector<int>() is the same type as PoolIntArray, so the expected value is an empty
    // integer pool array and not nil.
    expect_defaults({
        {"GIProbeData", "bounds", AABB()},
        {"GIProbeData", "cell_size", 0.0f},
        {"GIProbeData", "to_cell_xform", Transform()},
        {"GIProbeData", "dynamic_data", PoolVector<int>()},
        {"GIProbeData", "dynamic_range", 0},
        {"GIProbeData", "energy", 0.0f},
        {"GIProbeData", "bias", 0.0f},
        {"GIProbeData", "normal_bias", 0.0f},
        {"GIProbeData", "propagation", 0.0f},
        {"GIProbeData", "interior", false},
        {"GIProbeData", "compress", false},
    });
}

// Covers the values that can be read back from the shape objects themselves. What the same objects
// send to the physics servers is the subject of the next test, so a changed default usually has to
// be edited in both places: the CylinderShape height of 2, for example, is also in the cylinder
// dictionary there.
TEST(ClassDefaultsTest, ShapesAndPhysicsMaterial) {
    // One height for each point of the default height map: map_width 2 times map_depth 2 gives 4
    // entries, all 0, which is a flat patch. A change to either dimension changes the length
    // needed here.
    const PoolRealArray four_zeros = pool<PoolRealArray, real_t>({0, 0, 0, 0});
    // A square with sides of 2 around the origin, starting at (1, -1) and running
    // counter-clockwise with y pointing up. The order is part of the expectation, since the same
    // corners listed from another start or in the other direction make a different array.
    const PoolVector2Array square =
        pool<PoolVector2Array, Vector2>({Vector2(1, -1), Vector2(1, 1), Vector2(-1, 1), Vector2(-1, -1)});
    // A sphere is stored in a Plane: the normal part carries the centre and d the radius. The
    // single entry is therefore a sphere of radius 1 at the origin, and the zero normal is a
    // position and not a direction.
    Array one_sphere;
    // The result of push_back is checked so that a failed append is reported here and not later as
    // a puzzling mismatch of the spheres property.
    EXPECT_EQ(one_sphere.push_back(Plane(Vector3(0, 0, 0), 1.0f)), OK);
    // The 3D shapes are sized in units around 1 and the 2D shapes in pixels around 10, so the
    // numbers of similar classes are not interchangeable. The default planes both face up:
    // PlaneShape has the normal (0, 1, 0), while LineShape2D has (0, -1) because y points down in
    // 2D. Shared members are sampled and not repeated for each class, with margin read through
    // RayShape and BoxShape and custom_solver_bias through LineShape2D.
    expect_defaults({
        {"RayShape", "margin", 0.04f},
        {"RayShape", "length", 1.0f},
        {"RayShape", "slips_on_slope", false},
        {"SphereShape", "radius", 1.0f},
        {"CapsuleShape", "radius", 1.0f},
        {"CapsuleShape", "height", 1.0f},
        {"CylinderShape", "radius", 1.0f},
        {"CylinderShape", "height", 2.0f},
        {"HeightMapShape", "map_width", 2},
        {"HeightMapShape", "map_depth", 2},
        {"HeightMapShape", "map_data", four_zeros},
        {"PlaneShape", "plane", Plane(0, 1, 0, 0)},
        {"ConvexPolygonShape", "points", PoolVector3Array()},
        {"ConcavePolygonShape", "data", PoolVector3Array()},
        {"BoxShape", "margin", 0.04f},
        {"BoxShape", "extents", Vector3(1, 1, 1)},
        {"LineShape2D", "custom_solver_bias", 0.0f},
        {"LineShape2D", "normal", Vector2(0, -1)},
        {"LineShape2D", "d", 0.0f},
        {"SegmentShape2D", "a", Vector2(0, 0)},
        {"SegmentShape2D", "b", Vector2(0, 10)},
        {"RayShape2D", "length", 20.0f},
        {"RayShape2D", "slips_on_slope", false},
        {"CircleShape2D", "radius", 10.0f},
        {"RectangleShape2D", "extents", Vector2(10, 10)},
        {"CapsuleShape2D", "radius", 10.0f},
        {"CapsuleShape2D", "height", 20.0f},
        {"ConvexPolygonShape2D", "points", PoolVector2Array()},
        {"ConcavePolygonShape2D", "segments", PoolVector2Array()},
        {"OccluderShapeSphere", "spheres", one_sphere},
        {"OccluderShapePolygon", "polygon_points", square},
        {"OccluderShapePolygon", "hole_points", PoolVector2Array()},
        {"OccluderShapePolygon", "two_way", true},
        {"PhysicsMaterial", "friction", 1.0f},
        {"PhysicsMaterial", "rough", false},
        {"PhysicsMaterial", "bounce", 0.0f},
        {"PhysicsMaterial", "absorbent", false},
    });
}

// What construction sends to the physics servers: the shape type and the first data, so that a
// shape made by a scene file already collides as its defaults say.
TEST(ClassDefaultsTest, ShapesSendTheirFirstDataAtConstruction) {
    // The expected dictionaries have to use the same keys as the server's answer, since a renamed
    // or additional key makes the contents differ even when the numbers agree.
    Dictionary ray;
    ray["length"] = 1.0f;
    ray["slips_on_slope"] = false;
    // For the capsule and the cylinder the dictionary carries radius and height by name, so in 3D
    // their order does not matter. The 2D capsule further down is a plain Vector2, where it does.
    Dictionary capsule;
    capsule["radius"] = 1.0f;
    capsule["height"] = 1.0f;
    Dictionary cylinder;
    cylinder["radius"] = 1.0f;
    cylinder["height"] = 2.0f;
    // Shapes with one value send it bare, such as a float radius for the sphere, a Plane or the
    // box extents, and shapes with several values send a dictionary. The Variant column lets one
    // loop serve all of these forms.
    const struct {
        const char *type;
        PhysicsServer::ShapeType shape_type;
        // Nil marks a row whose data is not compared. ConvexPolygonShape uses it, so for that
        // class only the shape type is checked.
        Variant data;
    } cases[] = {
        {"RayShape", PhysicsServer::SHAPE_RAY, ray},
        {"SphereShape", PhysicsServer::SHAPE_SPHERE, 1.0f},
        {"CapsuleShape", PhysicsServer::SHAPE_CAPSULE, capsule},
        {"CylinderShape", PhysicsServer::SHAPE_CYLINDER, cylinder},
        {"PlaneShape", PhysicsServer::SHAPE_PLANE, Plane(0, 1, 0, 0)},
        {"BoxShape", PhysicsServer::SHAPE_BOX, Vector3(1, 1, 1)},
        {"ConvexPolygonShape", PhysicsServer::SHAPE_CONVEX_POLYGON, Variant()},
    };
    // The shapes are made by class name through ClassDB. No setter is called between creating the
    // object and reading the server, so whatever the server answers must have been sent during
    // construction.
    for (const auto &c : cases) {
        // ClassDB::instance returns a plain Object pointer, and cast_to gives null for an object
        // that is not a Resource, which the assertion below catches. The Ref then holds the object
        // for one turn of the loop and releases it at the end, so the server has to be read inside
        // the loop body.
        Ref<Resource> shape(Object::cast_to<Resource>(ClassDB::instance(c.type)));
        // ASSERT_TRUE leaves the whole test function, so a class that cannot be created also stops
        // the remaining rows and the 2D half. Going on would dereference a null reference at
        // get_rid.
        ASSERT_TRUE(shape.is_valid()) << c.type;
        // get_rid can be called through Resource, so the loop does not need to know the concrete
        // shape class.
        const RID rid = shape->get_rid();
        EXPECT_EQ(PhysicsServer::get_singleton()->shape_get_type(rid), c.shape_type) << c.type;
        if (c.data.get_type() != Variant::NIL) {
            // deep_equal compares what dictionaries contain. The expected ray, capsule and
            // cylinder dictionaries are separate objects from the ones the server returns, so a
            // comparison by identity would fail even with equal contents.
            EXPECT_TRUE(PhysicsServer::get_singleton()->shape_get_data(rid).deep_equal(c.data)) << c.type;
        }
    }

    // The height map has its own block because its dictionary is checked entry by entry: the
    // heights are compared by count only, and the other entries by value.
    Ref<Resource> height_map(Object::cast_to<Resource>(ClassDB::instance("HeightMapShape")));
    ASSERT_TRUE(height_map.is_valid());
    EXPECT_EQ(PhysicsServer::get_singleton()->shape_get_type(height_map->get_rid()), PhysicsServer::SHAPE_HEIGHTMAP);
    // The dictionary is fetched once and then indexed. An absent key would read as nil through
    // operator[], which equals none of the numbers expected below, so a key that was not sent also
    // shows up as a failure.
    Dictionary grid = PhysicsServer::get_singleton()->shape_get_data(height_map->get_rid());
    EXPECT_EQ(grid["width"], Variant(2));
    EXPECT_EQ(grid["depth"], Variant(2));
    // The grid is stored flat, so the count is width times depth, 2 * 2 = 4. The values themselves
    // are covered by the map_data row of the previous test.
    EXPECT_EQ(PoolRealArray(grid["heights"]).size(), 4);
    // The lowest and highest height are sent along with the grid and have to match it. With all
    // four heights at 0, both ends of the range are 0.
    EXPECT_EQ(grid["min_height"], Variant(0.0f));
    EXPECT_EQ(grid["max_height"], Variant(0.0f));

    // Same keys as the 3D ray, but with the 2D default length of 20 instead of 1.
    Dictionary ray_2d;
    ray_2d["length"] = 20.0f;
    ray_2d["slips_on_slope"] = false;
    // The line is sent as an array of two in a fixed order, first the normal and then the distance
    // d. Swapping the two pushes would give the same contents in places where the server does not
    // have them.
    Array line_2d;
    EXPECT_EQ(line_2d.push_back(Vector2(0, -1)), OK);
    EXPECT_EQ(line_2d.push_back(0.0f), OK);
    // The 2D table has the same layout as the 3D one but needs its own struct, because
    // Physics2DServer::ShapeType is a separate enum. In the segment row the second half of the
    // Rect2 is the end point and not an extent: a segment from (1, 1) to (4, 5) would be Rect2(1,
    // 1, 4, 5), not Rect2(1, 1, 3, 4). With the default start at the origin the two readings
    // happen to give the same numbers.
    const struct {
        const char *type;
        Physics2DServer::ShapeType shape_type;
        Variant data;
    } cases_2d[] = {
        {"LineShape2D", Physics2DServer::SHAPE_LINE, line_2d},
        {"SegmentShape2D", Physics2DServer::SHAPE_SEGMENT, Rect2(0, 0, 0, 10)}, // b in the size part
        {"RayShape2D", Physics2DServer::SHAPE_RAY, ray_2d},
        {"CircleShape2D", Physics2DServer::SHAPE_CIRCLE, 10.0f},
        {"RectangleShape2D", Physics2DServer::SHAPE_RECTANGLE, Vector2(10, 10)},
        // Sent as (radius, height) = (10, 20); the server answers its capsule as (height, radius).
        {"CapsuleShape2D", Physics2DServer::SHAPE_CAPSULE, Vector2(20, 10)},
        {"ConvexPolygonShape2D", Physics2DServer::SHAPE_CONVEX_POLYGON, Variant()},
        {"ConcavePolygonShape2D", Physics2DServer::SHAPE_CONCAVE_POLYGON, PoolVector2Array()},
    };
    // Works like the 3D loop but asks Physics2DServer. The two servers hand out their own RIDs, so
    // a RID from a 2D shape must not be passed to the 3D server.
    for (const auto &c : cases_2d) {
        Ref<Resource> shape(Object::cast_to<Resource>(ClassDB::instance(c.type)));
        ASSERT_TRUE(shape.is_valid()) << c.type;
        const RID rid = shape->get_rid();
        EXPECT_EQ(Physics2DServer::get_singleton()->shape_get_type(rid), c.shape_type) << c.type;
        // Only the convex polygon row is nil and skips this step. The concave polygon row holds an
        // empty PoolVector2Array, which is not nil, so its data is compared and has to come back
        // as an empty array of that type.
        if (c.data.get_type() != Variant::NIL) {
            EXPECT_TRUE(Physics2DServer::get_singleton()->shape_get_data(rid).deep_equal(c.data)) << c.type;
        }
    }
}

// Textures without an image report a size of 0, and the exceptions have sizes of their own:
// ExternalTexture starts at 1 by 1, the curve and gradient strips are 2048 wide and
// GradientTexture2D is 64 by 64. Flags are not uniform either, with 7 for ImageTexture, CubeMap
// and TextureArray, 4 for Texture3D and 0 for StreamTexture, so a row should not be copied from
// one class to another unchecked.
TEST(ClassDefaultsTest, Textures) {
    // GradientTexture2D fills from (0, 0) to (1, 0), so its gradient runs along x and is constant
    // along y. AnimatedTexture starts with one frame, which is why the frame_0 rows can be read at
    // all; at 4 fps a frame lasts 0.25 seconds, and its delay_sec of 0 adds nothing to that.
    expect_defaults({
        {"AtlasTexture", "atlas", Variant()},
        {"AtlasTexture", "region", Rect2()},
        {"AtlasTexture", "margin", Rect2()},
        {"AtlasTexture", "filter_clip", false},
        {"MeshTexture", "base_texture", Variant()},
        {"MeshTexture", "mesh", Variant()},
        {"MeshTexture", "image_size", Vector2(0, 0)},
        {"LargeTexture", "get_piece_count()", 0},
        {"LargeTexture", "get_size()", Vector2(0, 0)},
        {"CurveTexture", "curve", Variant()},
        {"CurveTexture", "width", 2048},
        {"GradientTexture", "gradient", Variant()},
        {"GradientTexture", "width", 2048},
        {"GradientTexture2D", "gradient", Variant()},
        {"GradientTexture2D", "width", 64},
        {"GradientTexture2D", "height", 64},
        {"GradientTexture2D", "flags", 7},
        {"GradientTexture2D", "use_hdr", false},
        {"GradientTexture2D", "fill_from", Vector2(0, 0)},
        {"GradientTexture2D", "fill_to", Vector2(1, 0)},
        {"GradientTexture2D", "fill", 0},
        {"GradientTexture2D", "repeat", 0},
        {"ProxyTexture", "base", Variant()},
        {"CameraTexture", "camera_feed_id", 0},
        {"CameraTexture", "which_feed", 0},
        {"ExternalTexture", "size", Vector2(1, 1)},
        {"CubeMap", "get_width()", 0},
        {"CubeMap", "get_height()", 0},
        {"CubeMap", "flags", 7},
        {"CubeMap", "storage_mode", 0},
        {"CubeMap", "lossy_storage_quality", 0.7f},
        {"Texture3D", "get_format()", 37},
        {"Texture3D", "flags", 4},
        {"Texture3D", "get_width()", 0},
        {"Texture3D", "get_height()", 0},
        {"Texture3D", "get_depth()", 0},
        {"TextureArray", "get_format()", 37},
        {"TextureArray", "flags", 7},
        {"TextureArray", "get_depth()", 0},
        {"StreamTexture", "load_path", String()},
        {"StreamTexture", "get_flags()", 0},
        {"StreamTexture", "get_width()", 0},
        {"StreamTexture", "get_height()", 0},
        {"ImageTexture", "get_format()", 0},
        {"ImageTexture", "flags", 7},
        {"ImageTexture", "get_width()", 0},
        {"ImageTexture", "get_height()", 0},
        {"ImageTexture", "storage", 0},
        {"ImageTexture", "lossy_quality", 0.7f},
        {"AnimatedTexture", "frames", 1},
        {"AnimatedTexture", "current_frame", 0},
        {"AnimatedTexture", "pause", false},
        {"AnimatedTexture", "oneshot", false},
        {"AnimatedTexture", "fps", 4.0f},
        {"AnimatedTexture", "frame_0/texture", Variant()},
        {"AnimatedTexture", "frame_0/delay_sec", 0.0f},
    });
}

// What construction sets up on the visual server: an external texture owns an RGBA8 streaming
// texture, an animated one follows the server's frames from the moment it exists.
TEST(ClassDefaultsTest, TexturesSetUpTheirServerObjectsAtConstruction) {
    // Reading through the server and not through the texture objects shows that the server-side
    // state exists, not just that the resource remembers a setting.
    VisualServer *vs = VisualServer::get_singleton();
    Ref<Texture> external(Object::cast_to<Texture>(ClassDB::instance("ExternalTexture")));
    ASSERT_TRUE(external.is_valid());
    // (The headless rasterizer answers no sizes, so only the format and flags are read back.)
    EXPECT_EQ(vs->texture_get_format(external->get_rid()), Image::FORMAT_RGBA8);
    // The complete flag word is compared, so any additional flag fails the test as well as an
    // absent streaming flag. The cast turns the enumerator into the unsigned type that the flags
    // are compared in.
    EXPECT_EQ(vs->texture_get_flags(external->get_rid()), uint32_t(VisualServer::TEXTURE_FLAG_USED_FOR_STREAMING));

    // No frames or textures are assigned first: the connection checked below has to come from the
    // constructor alone.
    Ref<Texture> animated(Object::cast_to<Texture>(ClassDB::instance("AnimatedTexture")));
    ASSERT_TRUE(animated.is_valid());
    // All three parts have to match: the signal, the receiving object and the method name. The
    // method is given as a string, so renaming _update_proxy in the class needs the same change
    // here, and the compiler will not point it out.
    EXPECT_TRUE(vs->is_connected("frame_pre_draw", animated.ptr(), "_update_proxy"));
}

// The visual shader nodes that bring values in: constants, texture reads, uniforms and texture
// uniforms. The texture reads and texture uniforms other than the 2D texture read start with their
// outputs declared ahead of their code.
TEST(ClassDefaultsTest, VisualShaderValueNodes) {
    // The uniform nodes add a level below VisualShaderNode, and the triplanar and cube map
    // uniforms add another below the texture uniform. That is why texture_type and color_default
    // are read on all three of those classes in the next table: the two subclasses inherit the
    // members and have to keep the same starting values.
    expect_parents({
        {"VisualShaderNodeScalarConstant", "VisualShaderNode"},
        {"VisualShaderNodeBooleanConstant", "VisualShaderNode"},
        {"VisualShaderNodeColorConstant", "VisualShaderNode"},
        {"VisualShaderNodeVec3Constant", "VisualShaderNode"},
        {"VisualShaderNodeTransformConstant", "VisualShaderNode"},
        {"VisualShaderNodeTexture", "VisualShaderNode"},
        {"VisualShaderNodeCubeMap", "VisualShaderNode"},
        {"VisualShaderNodeScalarUniform", "VisualShaderNodeUniform"},
        {"VisualShaderNodeBooleanUniform", "VisualShaderNodeUniform"},
        {"VisualShaderNodeColorUniform", "VisualShaderNodeUniform"},
        {"VisualShaderNodeVec3Uniform", "VisualShaderNodeUniform"},
        {"VisualShaderNodeTransformUniform", "VisualShaderNodeUniform"},
        {"VisualShaderNodeTextureUniform", "VisualShaderNodeUniform"},
        {"VisualShaderNodeTextureUniformTriplanar", "VisualShaderNodeTextureUniform"},
        {"VisualShaderNodeCubeMapUniform", "VisualShaderNodeTextureUniform"},
    });
    // A constant node has no inputs to fill, so default_input_values is an empty array. For the
    // uniforms, default_value is already readable while default_value_enabled is false; the value
    // exists but is not in use until the flag is set. The scalar uniform also has a range of 0 to
    // 1 with a step of 0.1, and its default of 0 lies at the lower end.
    expect_defaults({
        {"VisualShaderNodeScalarConstant", "constant", 0.0f},
        {"VisualShaderNodeScalarConstant", "default_input_values", Array()},
        {"VisualShaderNodeBooleanConstant", "constant", false},
        {"VisualShaderNodeColorConstant", "constant", Color(1, 1, 1, 1)},
        {"VisualShaderNodeVec3Constant", "constant", Vector3(0, 0, 0)},
        {"VisualShaderNodeTransformConstant", "constant", Transform()},
        {"VisualShaderNodeTexture", "source", 0},
        {"VisualShaderNodeTexture", "texture", Variant()},
        {"VisualShaderNodeTexture", "texture_type", 0},
        {"VisualShaderNodeCubeMap", "source", 0},
        {"VisualShaderNodeCubeMap", "cube_map", Variant()},
        {"VisualShaderNodeCubeMap", "texture_type", 0},
        {"VisualShaderNodeScalarUniform", "uniform_name", String()},
        {"VisualShaderNodeScalarUniform", "hint", 0},
        {"VisualShaderNodeScalarUniform", "min", 0.0f},
        {"VisualShaderNodeScalarUniform", "max", 1.0f},
        {"VisualShaderNodeScalarUniform", "step", 0.1f},
        {"VisualShaderNodeScalarUniform", "default_value_enabled", false},
        {"VisualShaderNodeScalarUniform", "default_value", 0.0f},
        {"VisualShaderNodeBooleanUniform", "default_value_enabled", false},
        {"VisualShaderNodeBooleanUniform", "default_value", false},
        {"VisualShaderNodeColorUniform", "default_value_enabled", false},
        {"VisualShaderNodeColorUniform", "default_value", Color(1, 1, 1, 1)},
        {"VisualShaderNodeVec3Uniform", "default_value_enabled", false},
        {"VisualShaderNodeVec3Uniform", "default_value", Vector3(0, 0, 0)},
        {"VisualShaderNodeTransformUniform", "default_value_enabled", false},
        {"VisualShaderNodeTransformUniform", "default_value", Transform()},
        {"VisualShaderNodeTextureUniform", "uniform_name", String()},
        {"VisualShaderNodeTextureUniform", "texture_type", 0},
        {"VisualShaderNodeTextureUniform", "color_default", 0},
        {"VisualShaderNodeTextureUniformTriplanar", "texture_type", 0},
        {"VisualShaderNodeTextureUniformTriplanar", "color_default", 0},
        {"VisualShaderNodeCubeMapUniform", "texture_type", 0},
        {"VisualShaderNodeCubeMapUniform", "color_default", 0},
    });
    // Plain value nodes and the 2D texture read are listed as true next to the false ones, so the
    // test also fails if the base class changes its default for everyone.
    const struct {
        const char *type;
        // False means the node's outputs are declared ahead of its code; true means the
        // declaration can be joined with the assignment.
        bool simple_decl;
    } declarations[] = {
        {"VisualShaderNodeColorConstant", true},  {"VisualShaderNodeTexture", true},
        {"VisualShaderNodeCubeMap", false},       {"VisualShaderNodeColorUniform", true},
        {"VisualShaderNodeTextureUniform", false}, {"VisualShaderNodeTextureUniformTriplanar", false},
        {"VisualShaderNodeCubeMapUniform", false},
    };
    // The flag is read on a node that belongs to no graph, so it shows only what the constructors
    // set. The triplanar and cube map uniforms are checked separately from their parent because
    // each has a constructor that could set it differently.
    for (const auto &c : declarations) {
        // The cast goes to VisualShaderNode and not to Resource as in the shape loops, because
        // is_simple_decl is declared on the node class.
        Ref<VisualShaderNode> node(Object::cast_to<VisualShaderNode>(ClassDB::instance(c.type)));
        ASSERT_TRUE(node.is_valid()) << c.type;
        EXPECT_EQ(node->is_simple_decl(), c.simple_decl) << c.type;
    }
}

// For the style boxes, a content margin of -1 is not the same as 0: a negative value leaves the
// margin to the style box itself, whereas 0 would ask for no margin at all. The texture and expand
// margins are real distances and therefore start at 0.
TEST(ClassDefaultsTest, FontsStyleBoxesAndTheme) {
    // Some StyleBoxFlat colours have no effect yet: the border colour is set while the four border
    // widths are 0, and the shadow colour has an alpha of 0.6 while shadow_size is 0. Raising a
    // width or the size is enough to make them appear. The four sides and corners are separate
    // properties and have a row each, while StyleBoxTexture lists only the left and bottom expand
    // margins.
    expect_defaults({
        {"DynamicFontData", "antialiased", true},
        {"DynamicFontData", "hinting", 2},
        {"DynamicFontData", "override_oversampling", 0.0f},
        {"DynamicFontData", "font_path", String()},
        {"DynamicFont", "font_data", Variant()},
        {"DynamicFont", "get_fallback_count()", 0},
        {"DynamicFont", "size", 16},
        {"DynamicFont", "outline_size", 0},
        {"DynamicFont", "use_mipmaps", false},
        {"DynamicFont", "use_filter", false},
        {"DynamicFont", "extra_spacing_top", 0},
        {"DynamicFont", "extra_spacing_bottom", 0},
        {"DynamicFont", "extra_spacing_char", 0},
        {"DynamicFont", "extra_spacing_space", 0},
        {"DynamicFont", "outline_color", Color(1, 1, 1, 1)},
        {"BitmapFont", "height", 1.0f},
        {"BitmapFont", "ascent", 0.0f},
        {"BitmapFont", "distance_field", false},
        {"BitmapFont", "textures", Array()},
        {"BitmapFont", "chars", PoolIntArray()},
        {"BitmapFont", "kernings", PoolIntArray()},
        {"BitmapFont", "fallback", Variant()},
        {"StyleBoxEmpty", "content_margin_left", -1.0f},
        {"StyleBoxEmpty", "content_margin_right", -1.0f},
        {"StyleBoxEmpty", "content_margin_top", -1.0f},
        {"StyleBoxEmpty", "content_margin_bottom", -1.0f},
        {"StyleBoxTexture", "texture", Variant()},
        {"StyleBoxTexture", "normal_map", Variant()},
        {"StyleBoxTexture", "margin_left", 0.0f},
        {"StyleBoxTexture", "margin_right", 0.0f},
        {"StyleBoxTexture", "margin_top", 0.0f},
        {"StyleBoxTexture", "margin_bottom", 0.0f},
        {"StyleBoxTexture", "region_rect", Rect2()},
        {"StyleBoxTexture", "expand_margin_left", 0.0f},
        {"StyleBoxTexture", "expand_margin_bottom", 0.0f},
        {"StyleBoxTexture", "draw_center", true},
        {"StyleBoxTexture", "modulate_color", Color(1, 1, 1, 1)},
        {"StyleBoxTexture", "axis_stretch_horizontal", 0},
        {"StyleBoxTexture", "axis_stretch_vertical", 0},
        {"StyleBoxFlat", "content_margin_top", -1.0f},
        {"StyleBoxFlat", "bg_color", Color(0.6f, 0.6f, 0.6f, 1)},
        {"StyleBoxFlat", "shadow_color", Color(0, 0, 0, 0.6f)},
        {"StyleBoxFlat", "border_color", Color(0.8f, 0.8f, 0.8f, 1)},
        {"StyleBoxFlat", "border_width_left", 0},
        {"StyleBoxFlat", "border_width_top", 0},
        {"StyleBoxFlat", "border_width_right", 0},
        {"StyleBoxFlat", "border_width_bottom", 0},
        {"StyleBoxFlat", "expand_margin_left", 0.0f},
        {"StyleBoxFlat", "expand_margin_right", 0.0f},
        {"StyleBoxFlat", "expand_margin_top", 0.0f},
        {"StyleBoxFlat", "expand_margin_bottom", 0.0f},
        {"StyleBoxFlat", "corner_radius_top_left", 0},
        {"StyleBoxFlat", "corner_radius_top_right", 0},
        {"StyleBoxFlat", "corner_radius_bottom_right", 0},
        {"StyleBoxFlat", "corner_radius_bottom_left", 0},
        {"StyleBoxFlat", "draw_center", true},
        {"StyleBoxFlat", "border_blend", false},
        {"StyleBoxFlat", "skew", Vector2()},
        {"StyleBoxFlat", "anti_aliasing", true},
        {"StyleBoxFlat", "corner_detail", 8},
        {"StyleBoxFlat", "shadow_size", 0},
        {"StyleBoxFlat", "shadow_offset", Vector2()},
        {"StyleBoxFlat", "anti_aliasing_size", 0.625f},
        {"StyleBoxLine", "color", Color(0, 0, 0, 1)},
        {"StyleBoxLine", "thickness", 1},
        {"StyleBoxLine", "vertical", false},
        {"StyleBoxLine", "grow_begin", 1.0f},
        {"StyleBoxLine", "grow_end", 1.0f},
        {"Theme", "default_font", Variant()},
        {"Theme", "get_type_list()", PoolStringArray()},
    });
}

// Covers the graph itself and the nodes whose ports or names are set by the user, so the expected
// values mostly describe an empty state: no ports, no expression and no chosen input.
TEST(ClassDefaultsTest, VisualShaderGraphClasses) {
    // A new graph offers 2 as the first free node id, not 0 or 1, so code that adds nodes should
    // ask for the id instead of counting from zero. An input node without a choice shows "[None]"
    // as its name but answers an empty real name, so the two must not be compared with each other.
    // The preview port is -1 because 0 is already a valid port number, as get_free_output_port_id
    // shows by returning 0 for a node without ports.
    expect_defaults({
        {"VisualShader", "mode", 0},
        {"VisualShader", "graph_offset", Vector2()},
        {"VisualShader", "get_valid_node_id()", 2},
        {"VisualShaderNodeCustom", "initialized", false},
        {"VisualShaderNodeCustom", "output_port_for_preview", -1},
        {"VisualShaderNodeCustom", "default_input_values", Array()},
        {"VisualShaderNodeInput", "input_name", "[None]"},
        {"VisualShaderNodeInput", "get_input_real_name()", ""},
        {"VisualShaderNodeGroupBase", "size", Vector2()},
        {"VisualShaderNodeGroupBase", "get_inputs()", ""},
        {"VisualShaderNodeGroupBase", "get_outputs()", ""},
        {"VisualShaderNodeGroupBase", "get_input_port_count()", 0},
        {"VisualShaderNodeGroupBase", "get_free_output_port_id()", 0},
        {"VisualShaderNodeExpression", "expression", ""},
        {"VisualShaderNodeExpression", "get_inputs()", ""},
        {"VisualShaderNodeGlobalExpression", "expression", ""},
        {"VisualShaderNodeUniformRef", "uniform_name", "[None]"},
    });
}

// The containers here start empty, with Gradient as the exception: it begins with two points, so
// it can be sampled straight away. Lengths and steps are still set where a zero would be of no
// use, such as an Animation length of 1 with a step of 0.1 and a Curve2D bake interval of 5.
TEST(ClassDefaultsTest, WorldSceneAndDataResources) {
    // Offsets and colours are parallel arrays: entry 0 of one belongs to entry 0 of the other. The
    // pairs are black at 0 and opaque white at 1, so linear interpolation at 0.5 gives a grey of
    // (0.5, 0.5, 0.5, 1).
    const PoolRealArray gradient_offsets = pool<PoolRealArray, real_t>({0, 1});
    // Has to keep the same length and order as the offsets above; swapping the colours would
    // describe a gradient from white to black.
    const PoolColorArray gradient_colors = pool<PoolColorArray, Color>({Color(0, 0, 0, 1), Color(1, 1, 1, 1)});
    // Curve2D reports a baked length of 0 because it has no points, although its bake interval is
    // set. The rows for Curve are of the same kind: no points, but a value range of 0 to 1 and a
    // resolution of 100 ready for the first ones.
    expect_defaults({
        {"World", "environment", Variant()},
        {"World", "fallback_environment", Variant()},
        {"Animation", "get_track_count()", 0},
        {"Animation", "length", 1.0f},
        {"Animation", "step", 0.1f},
        {"Animation", "loop", false},
        {"Curve", "get_point_count()", 0},
        {"Curve", "bake_resolution", 100},
        {"Curve", "min_value", 0.0f},
        {"Curve", "max_value", 1.0f},
        {"NavigationPolygon", "vertices", PoolVector2Array()},
        {"NavigationPolygon", "polygons", Array()},
        {"NavigationPolygon", "outlines", Array()},
        {"NavigationPolygon", "get_polygon_count()", 0},
        {"NavigationPolygon", "get_outline_count()", 0},
        {"Curve2D", "get_point_count()", 0},
        {"Curve2D", "get_baked_length()", 0.0f},
        {"Curve2D", "bake_interval", 5.0f},
        {"Gradient", "offsets", gradient_offsets},
        {"Gradient", "colors", gradient_colors},
        {"Gradient", "interpolation_mode", 0},
        {"BitMap", "get_size()", Vector2(0, 0)},
        {"PolygonPathFinder", "get_bounds()", Rect2()},
        {"AudioStreamSample", "data", PoolByteArray()},
        {"AudioStreamSample", "format", 0},
        {"AudioStreamSample", "loop_mode", 0},
        {"AudioStreamSample", "stereo", false},
        {"AudioStreamSample", "loop_begin", 0},
        {"AudioStreamSample", "loop_end", 0},
        {"AudioStreamSample", "mix_rate", 44100},
        {"SpatialVelocityTracker", "track_physics_step", false},
    });
}

// The visual shader nodes that compute: parent, own setting, and the default of each input port
// (port, value, port, value...).
TEST(ClassDefaultsTest, VisualShaderMathAndLogicNodes) {
    // Builds the flat array form of default_input_values from a braced list, so ports({0, 0.0, 1,
    // 0.0}) is an array of four elements that gives port 0 and port 1 the value 0.0 each. The list
    // holds Variants, which allows numbers, booleans, vectors and transforms side by side. Port
    // numbers are written as integers and scalar values with a decimal point, because a value
    // written as 0 would become an INT and not a REAL. Nothing checks that the list has an even
    // length.
    auto ports = [](std::initializer_list<Variant> p_values) {
        Array out;
        for (const Variant &v : p_values) {
            (void)out.push_back(v);
        }
        return out;
    };
    // The default constructors give the values needed here: a zero vector, and below it an
    // identity transform. Named constants keep the long table readable and make sure the port
    // value is a Vector3 and not a number.
    const Vector3 zero;
    const Vector3 one(1, 1, 1);
    const Transform identity;
    // Only the part of the name after "VisualShaderNode" is listed, because these nodes all share
    // that prefix and the same direct parent. A node with another parent does not belong in this
    // list; ScalarSwitch is added separately for that reason.
    const char *const math_nodes[] = {
        "ScalarOp", "VectorOp", "ColorOp", "TransformMult", "TransformVecMult", "ScalarFunc", "VectorFunc",
        "ColorFunc", "TransformFunc", "DotProduct", "VectorLen", "Determinant", "ScalarDerivativeFunc",
        "VectorDerivativeFunc", "ScalarClamp", "VectorClamp", "FaceForward", "OuterProduct", "VectorScalarStep",
        "ScalarSmoothStep", "VectorSmoothStep", "VectorScalarSmoothStep", "VectorDistance", "VectorRefract",
        "ScalarInterp", "VectorInterp", "VectorScalarMix", "VectorCompose", "TransformCompose", "VectorDecompose",
        "TransformDecompose", "If", "Switch", "Fresnel", "Is", "Compare"};
    std::vector<ParentCase> parents;
    // Owns the full class names. The parent cases are built from c_str() pointers into these
    // strings, so the vector has to stay alive and unchanged until expect_parents has returned.
    std::vector<std::string> names;
    // All names are added before the first pointer is taken. Doing both in one loop would be
    // wrong: push_back can reallocate the vector, and moving a short string that is stored inside
    // its own object changes the address of its characters.
    for (const char *name : math_nodes) {
        names.push_back(std::string("VisualShaderNode") + name);
    }
    // The reference matters. Looping over copies would take c_str() from a string that is
    // destroyed at the end of each turn and leave the case with a dangling pointer.
    for (const std::string &name : names) {
        parents.push_back({name.c_str(), "VisualShaderNode"});
    }
    // The one node here that derives from another math node. It inherits the ports of the switch
    // but replaces their vector defaults with scalars, as its row in the table below shows.
    parents.push_back({"VisualShaderNodeScalarSwitch", "VisualShaderNodeSwitch"});
    expect_parents(parents);

    // The defaults make many unconnected nodes give a sensible result: ScalarInterp mixes 0 and 1
    // with weight 0.5 and yields 0.5, and ScalarClamp limits to the range 0 to 1. A Switch with
    // its condition false takes port 2, which is zero. Fresnel lists only ports 2 and 3, so its
    // first two ports have no default. Colour nodes use Vector3 values, not Color. The tolerance
    // 0.00001 has no f suffix, because the float widened to double would be a slightly different
    // number.
    expect_defaults({
        {"VisualShaderNodeScalarOp", "operator", 0},
        {"VisualShaderNodeScalarOp", "default_input_values", ports({0, 0.0, 1, 0.0})},
        {"VisualShaderNodeVectorOp", "operator", 0},
        {"VisualShaderNodeVectorOp", "default_input_values", ports({0, zero, 1, zero})},
        {"VisualShaderNodeColorOp", "operator", 0},
        {"VisualShaderNodeColorOp", "default_input_values", ports({0, zero, 1, zero})},
        {"VisualShaderNodeTransformMult", "operator", 0},
        {"VisualShaderNodeTransformMult", "default_input_values", ports({0, identity, 1, identity})},
        {"VisualShaderNodeTransformVecMult", "operator", 0},
        {"VisualShaderNodeTransformVecMult", "default_input_values", ports({0, identity, 1, zero})},
        {"VisualShaderNodeScalarFunc", "function", 13},
        {"VisualShaderNodeScalarFunc", "default_input_values", ports({0, 0.0})},
        {"VisualShaderNodeVectorFunc", "function", 0},
        {"VisualShaderNodeVectorFunc", "default_input_values", ports({0, zero})},
        {"VisualShaderNodeColorFunc", "function", 0},
        {"VisualShaderNodeColorFunc", "default_input_values", ports({0, zero})},
        {"VisualShaderNodeTransformFunc", "function", 0},
        {"VisualShaderNodeTransformFunc", "default_input_values", ports({0, identity})},
        {"VisualShaderNodeScalarDerivativeFunc", "function", 0},
        {"VisualShaderNodeScalarDerivativeFunc", "default_input_values", ports({0, 0.0})},
        {"VisualShaderNodeVectorDerivativeFunc", "function", 0},
        {"VisualShaderNodeVectorDerivativeFunc", "default_input_values", ports({0, zero})},
        {"VisualShaderNodeDotProduct", "default_input_values", ports({0, zero, 1, zero})},
        {"VisualShaderNodeVectorLen", "default_input_values", ports({0, zero})},
        {"VisualShaderNodeDeterminant", "default_input_values", ports({0, identity})},
        {"VisualShaderNodeScalarClamp", "default_input_values", ports({0, 0.0, 1, 0.0, 2, 1.0})},
        {"VisualShaderNodeVectorClamp", "default_input_values", ports({0, zero, 1, zero, 2, one})},
        {"VisualShaderNodeFaceForward", "default_input_values", ports({0, zero, 1, zero, 2, zero})},
        {"VisualShaderNodeOuterProduct", "default_input_values", ports({0, zero, 1, zero})},
        {"VisualShaderNodeVectorScalarStep", "default_input_values", ports({0, 0.0, 1, zero})},
        {"VisualShaderNodeScalarSmoothStep", "default_input_values", ports({0, 0.0, 1, 0.0, 2, 0.0})},
        {"VisualShaderNodeVectorSmoothStep", "default_input_values", ports({0, zero, 1, zero, 2, zero})},
        {"VisualShaderNodeVectorScalarSmoothStep", "default_input_values", ports({0, 0.0, 1, 0.0, 2, zero})},
        {"VisualShaderNodeVectorDistance", "default_input_values", ports({0, zero, 1, zero})},
        {"VisualShaderNodeVectorRefract", "default_input_values", ports({0, zero, 1, zero, 2, 0.0})},
        {"VisualShaderNodeScalarInterp", "default_input_values", ports({0, 0.0, 1, 1.0, 2, 0.5})},
        {"VisualShaderNodeVectorInterp", "default_input_values",
         ports({0, zero, 1, one, 2, Vector3(0.5, 0.5, 0.5)})},
        {"VisualShaderNodeVectorScalarMix", "default_input_values", ports({0, zero, 1, one, 2, 0.5})},
        {"VisualShaderNodeVectorCompose", "default_input_values", ports({0, 0.0, 1, 0.0, 2, 0.0})},
        {"VisualShaderNodeTransformCompose", "default_input_values", ports({0, zero, 1, zero, 2, zero, 3, zero})},
        {"VisualShaderNodeVectorDecompose", "default_input_values", ports({0, zero})},
        {"VisualShaderNodeTransformDecompose", "default_input_values", ports({0, identity})},
        {"VisualShaderNodeIf", "default_input_values",
         ports({0, 0.0, 1, 0.0, 2, 0.00001, 3, zero, 4, zero, 5, zero})},
        {"VisualShaderNodeSwitch", "default_input_values", ports({0, false, 1, one, 2, zero})},
        {"VisualShaderNodeScalarSwitch", "default_input_values", ports({0, false, 1, 1.0, 2, 0.0})},
        {"VisualShaderNodeFresnel", "default_input_values", ports({2, false, 3, 1.0})},
        {"VisualShaderNodeIs", "function", 0},
        {"VisualShaderNodeIs", "default_input_values", ports({0, 0.0})},
        {"VisualShaderNodeCompare", "type", 0},
        {"VisualShaderNodeCompare", "function", 0},
        {"VisualShaderNodeCompare", "condition", 0},
        {"VisualShaderNodeCompare", "default_input_values", ports({0, 0.0, 1, 0.0, 2, 0.00001})},
    });
}

} // namespace
