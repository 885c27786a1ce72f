/*
 * Turns constant tables of built-in variables and render-mode keywords into the lookup maps of a
 * ShaderTypes object. Construction does the whole job: one template copies a table of rows into
 * the record of one stage function, another appends a keyword list to a mode, and the constructor
 * then sets the entry-point and discard flags on the records those calls created. The getters
 * return references into the same maps, so a caller reads the object's own storage and must not
 * outlive it. The static pointer names the object constructed last, until that object is
 * destroyed.
 */
#include "servers/visual/shader_types.h"

#include "servers/visual_server.h"

ShaderTypes *ShaderTypes::singleton = nullptr;

namespace {

// A row is a plain aggregate around a C string, so the tables are constant data and no StringName
// is made from them before the constructor runs.
struct BuiltInRow {
    const char *name;
    // A DataType code kept as int, the same form in which ShaderTypes::BuiltIn stores it.
    int type;
    bool constant;
};

// -- The vocabulary, mode by mode and function by function, in the order it is entered -------------

const BuiltInRow spatial_global[] = {
    {"TIME", ShaderTypes::TYPE_FLOAT, true},
};

// Access is recorded per function, not per name. VERTEX, UV and WORLD_MATRIX may be written here,
// while the fragment table lists the same names as read-only.
const BuiltInRow spatial_vertex[] = {
    {"VERTEX", ShaderTypes::TYPE_VEC3, false},
    {"NORMAL", ShaderTypes::TYPE_VEC3, false},
    {"TANGENT", ShaderTypes::TYPE_VEC3, false},
    {"BINORMAL", ShaderTypes::TYPE_VEC3, false},
    {"POSITION", ShaderTypes::TYPE_VEC4, false},
    {"UV", ShaderTypes::TYPE_VEC2, false},
    {"UV2", ShaderTypes::TYPE_VEC2, false},
    {"COLOR", ShaderTypes::TYPE_VEC4, false},
    {"POINT_SIZE", ShaderTypes::TYPE_FLOAT, false},
    {"INSTANCE_ID", ShaderTypes::TYPE_INT, true},
    {"INSTANCE_CUSTOM", ShaderTypes::TYPE_VEC4, true},
    {"VERTEX_ID", ShaderTypes::TYPE_INT, true},
    {"ROUGHNESS", ShaderTypes::TYPE_FLOAT, false},
    {"WORLD_MATRIX", ShaderTypes::TYPE_MAT4, false},
    {"INV_CAMERA_MATRIX", ShaderTypes::TYPE_MAT4, true},
    {"CAMERA_MATRIX", ShaderTypes::TYPE_MAT4, true},
    {"PROJECTION_MATRIX", ShaderTypes::TYPE_MAT4, false},
    {"MODELVIEW_MATRIX", ShaderTypes::TYPE_MAT4, false},
    {"INV_PROJECTION_MATRIX", ShaderTypes::TYPE_MAT4, true},
    {"VIEW_INDEX", ShaderTypes::TYPE_INT, true},
    {"VIEW_MONO_LEFT", ShaderTypes::TYPE_INT, true},
    {"VIEW_RIGHT", ShaderTypes::TYPE_INT, true},
    {"VIEWPORT_SIZE", ShaderTypes::TYPE_VEC2, true},
    {"OUTPUT_IS_SRGB", ShaderTypes::TYPE_BOOL, true},
};

// VERTEX, UV, UV2 and COLOR turn read-only in this stage, but NORMAL, TANGENT and BINORMAL stay
// writable. A name therefore has to be looked up under its own function; the answer from another
// stage can be wrong.
const BuiltInRow spatial_fragment[] = {
    {"VERTEX", ShaderTypes::TYPE_VEC3, true},
    {"FRAGCOORD", ShaderTypes::TYPE_VEC4, true},
    {"FRONT_FACING", ShaderTypes::TYPE_BOOL, true},
    {"NORMAL", ShaderTypes::TYPE_VEC3, false},
    {"TANGENT", ShaderTypes::TYPE_VEC3, false},
    {"BINORMAL", ShaderTypes::TYPE_VEC3, false},
    {"VIEW", ShaderTypes::TYPE_VEC3, true},
    {"NORMALMAP", ShaderTypes::TYPE_VEC3, false},
    {"NORMALMAP_DEPTH", ShaderTypes::TYPE_FLOAT, false},
    {"UV", ShaderTypes::TYPE_VEC2, true},
    {"UV2", ShaderTypes::TYPE_VEC2, true},
    {"COLOR", ShaderTypes::TYPE_VEC4, true},
    {"ALBEDO", ShaderTypes::TYPE_VEC3, false},
    {"ALPHA", ShaderTypes::TYPE_FLOAT, false},
    {"METALLIC", ShaderTypes::TYPE_FLOAT, false},
    {"SPECULAR", ShaderTypes::TYPE_FLOAT, false},
    {"ROUGHNESS", ShaderTypes::TYPE_FLOAT, false},
    {"RIM", ShaderTypes::TYPE_FLOAT, false},
    {"RIM_TINT", ShaderTypes::TYPE_FLOAT, false},
    {"CLEARCOAT", ShaderTypes::TYPE_FLOAT, false},
    {"CLEARCOAT_GLOSS", ShaderTypes::TYPE_FLOAT, false},
    {"ANISOTROPY", ShaderTypes::TYPE_FLOAT, false},
    {"ANISOTROPY_FLOW", ShaderTypes::TYPE_VEC2, false},
    {"SSS_STRENGTH", ShaderTypes::TYPE_FLOAT, false},
    {"TRANSMISSION", ShaderTypes::TYPE_VEC3, false},
    {"AO", ShaderTypes::TYPE_FLOAT, false},
    {"AO_LIGHT_AFFECT", ShaderTypes::TYPE_FLOAT, false},
    {"EMISSION", ShaderTypes::TYPE_VEC3, false},
    {"SCREEN_TEXTURE", ShaderTypes::TYPE_SAMPLER2D, false},
    {"DEPTH_TEXTURE", ShaderTypes::TYPE_SAMPLER2D, false},
    {"DEPTH", ShaderTypes::TYPE_FLOAT, false},
    {"SCREEN_UV", ShaderTypes::TYPE_VEC2, false},
    {"POINT_COORD", ShaderTypes::TYPE_VEC2, true},
    {"ALPHA_SCISSOR", ShaderTypes::TYPE_FLOAT, false},
    {"VIEW_INDEX", ShaderTypes::TYPE_INT, true},
    {"VIEW_MONO_LEFT", ShaderTypes::TYPE_INT, true},
    {"VIEW_RIGHT", ShaderTypes::TYPE_INT, true},
    {"OUTPUT_IS_SRGB", ShaderTypes::TYPE_BOOL, true},
    {"WORLD_MATRIX", ShaderTypes::TYPE_MAT4, true},
    {"INV_CAMERA_MATRIX", ShaderTypes::TYPE_MAT4, true},
    {"CAMERA_MATRIX", ShaderTypes::TYPE_MAT4, true},
    {"PROJECTION_MATRIX", ShaderTypes::TYPE_MAT4, true},
    {"INV_PROJECTION_MATRIX", ShaderTypes::TYPE_MAT4, true},
    {"VIEWPORT_SIZE", ShaderTypes::TYPE_VEC2, true},
};

// Three rows are writable here: DIFFUSE_LIGHT, SPECULAR_LIGHT and ALPHA. ALBEDO, TRANSMISSION,
// METALLIC and ROUGHNESS, which the fragment table lets a shader write, can only be read at this
// point.
const BuiltInRow spatial_light[] = {
    {"WORLD_MATRIX", ShaderTypes::TYPE_MAT4, true},
    {"INV_CAMERA_MATRIX", ShaderTypes::TYPE_MAT4, true},
    {"CAMERA_MATRIX", ShaderTypes::TYPE_MAT4, true},
    {"PROJECTION_MATRIX", ShaderTypes::TYPE_MAT4, true},
    {"INV_PROJECTION_MATRIX", ShaderTypes::TYPE_MAT4, true},
    {"VIEWPORT_SIZE", ShaderTypes::TYPE_VEC2, true},
    {"FRAGCOORD", ShaderTypes::TYPE_VEC4, true},
    {"NORMAL", ShaderTypes::TYPE_VEC3, true},
    {"UV", ShaderTypes::TYPE_VEC2, true},
    {"UV2", ShaderTypes::TYPE_VEC2, true},
    {"VIEW", ShaderTypes::TYPE_VEC3, true},
    {"LIGHT", ShaderTypes::TYPE_VEC3, true},
    {"LIGHT_COLOR", ShaderTypes::TYPE_VEC3, true},
    {"ATTENUATION", ShaderTypes::TYPE_VEC3, true},
    {"ALBEDO", ShaderTypes::TYPE_VEC3, true},
    {"TRANSMISSION", ShaderTypes::TYPE_VEC3, true},
    {"METALLIC", ShaderTypes::TYPE_FLOAT, true},
    {"ROUGHNESS", ShaderTypes::TYPE_FLOAT, true},
    {"DIFFUSE_LIGHT", ShaderTypes::TYPE_VEC3, false},
    {"SPECULAR_LIGHT", ShaderTypes::TYPE_VEC3, false},
    {"OUTPUT_IS_SRGB", ShaderTypes::TYPE_BOOL, true},
    {"ALPHA", ShaderTypes::TYPE_FLOAT, false},
};

// The order is part of the data, because add_modes appends the keywords as they stand. blend_mix
// ends up at position 0 and depth_draw_opaque at 4; a keyword put in the middle shifts the
// position of those after it.
const char *const spatial_modes[] = {"blend_mix", "blend_add", "blend_sub", "blend_mul", "depth_draw_opaque", "depth_draw_always", "depth_draw_never", "depth_draw_alpha_prepass", "depth_test_disable", "cull_back", "cull_front", "cull_disabled", "unshaded", "diffuse_lambert", "diffuse_lambert_wrap", "diffuse_oren_nayar", "diffuse_burley", "diffuse_toon", "specular_schlick_ggx", "specular_blinn", "specular_phong", "specular_toon", "specular_disabled", "skip_vertex_transform", "world_vertex_coords", "ensure_correct_normals", "shadows_disabled", "ambient_light_disabled", "shadow_to_opacity", "vertex_lighting", "async_visible", "async_hidden"};

const BuiltInRow canvas_global[] = {
    {"TIME", ShaderTypes::TYPE_FLOAT, true},
};

// The same name can differ in type between modes: VERTEX is a vec2 here and a vec3 in the spatial
// table. WORLD_MATRIX and PROJECTION_MATRIX are read-only here, though a spatial vertex function
// may write them.
const BuiltInRow canvas_vertex[] = {
    {"VERTEX", ShaderTypes::TYPE_VEC2, false},
    {"UV", ShaderTypes::TYPE_VEC2, false},
    {"COLOR", ShaderTypes::TYPE_VEC4, false},
    {"MODULATE", ShaderTypes::TYPE_VEC4, false},
    {"POINT_SIZE", ShaderTypes::TYPE_FLOAT, false},
    {"WORLD_MATRIX", ShaderTypes::TYPE_MAT4, true},
    {"PROJECTION_MATRIX", ShaderTypes::TYPE_MAT4, true},
    {"EXTRA_MATRIX", ShaderTypes::TYPE_MAT4, true},
    {"INSTANCE_CUSTOM", ShaderTypes::TYPE_VEC4, true},
    {"AT_LIGHT_PASS", ShaderTypes::TYPE_BOOL, true},
    {"TEXTURE_PIXEL_SIZE", ShaderTypes::TYPE_VEC2, true},
    {"INSTANCE_ID", ShaderTypes::TYPE_INT, true},
    {"VERTEX_ID", ShaderTypes::TYPE_INT, true},
};

// COLOR is writable in this stage, unlike in the spatial fragment table, and the three samplers
// are marked read-only.
const BuiltInRow canvas_fragment[] = {
    {"FRAGCOORD", ShaderTypes::TYPE_VEC4, true},
    {"NORMAL", ShaderTypes::TYPE_VEC3, false},
    {"NORMALMAP", ShaderTypes::TYPE_VEC3, false},
    {"NORMALMAP_DEPTH", ShaderTypes::TYPE_FLOAT, false},
    {"UV", ShaderTypes::TYPE_VEC2, true},
    {"COLOR", ShaderTypes::TYPE_VEC4, false},
    {"MODULATE", ShaderTypes::TYPE_VEC4, true},
    {"TEXTURE", ShaderTypes::TYPE_SAMPLER2D, true},
    {"TEXTURE_PIXEL_SIZE", ShaderTypes::TYPE_VEC2, true},
    {"NORMAL_TEXTURE", ShaderTypes::TYPE_SAMPLER2D, true},
    {"SCREEN_UV", ShaderTypes::TYPE_VEC2, true},
    {"SCREEN_PIXEL_SIZE", ShaderTypes::TYPE_VEC2, true},
    {"POINT_COORD", ShaderTypes::TYPE_VEC2, true},
    {"AT_LIGHT_PASS", ShaderTypes::TYPE_BOOL, true},
    {"SCREEN_TEXTURE", ShaderTypes::TYPE_SAMPLER2D, true},
};

// LIGHT and LIGHT_COLOR are writable vec4 values here, whereas the spatial light table has them as
// read-only vec3 values.
const BuiltInRow canvas_light[] = {
    {"FRAGCOORD", ShaderTypes::TYPE_VEC4, true},
    {"NORMAL", ShaderTypes::TYPE_VEC3, true},
    {"UV", ShaderTypes::TYPE_VEC2, true},
    {"COLOR", ShaderTypes::TYPE_VEC4, true},
    {"MODULATE", ShaderTypes::TYPE_VEC4, true},
    {"TEXTURE", ShaderTypes::TYPE_SAMPLER2D, true},
    {"TEXTURE_PIXEL_SIZE", ShaderTypes::TYPE_VEC2, true},
    {"SCREEN_UV", ShaderTypes::TYPE_VEC2, true},
    {"LIGHT_VEC", ShaderTypes::TYPE_VEC2, false},
    {"SHADOW_VEC", ShaderTypes::TYPE_VEC2, false},
    {"LIGHT_HEIGHT", ShaderTypes::TYPE_FLOAT, false},
    {"LIGHT_COLOR", ShaderTypes::TYPE_VEC4, false},
    {"LIGHT_UV", ShaderTypes::TYPE_VEC2, true},
    {"LIGHT", ShaderTypes::TYPE_VEC4, false},
    {"SHADOW_COLOR", ShaderTypes::TYPE_VEC4, false},
    {"POINT_COORD", ShaderTypes::TYPE_VEC2, true},
};

// A keyword's position has meaning only together with its mode: skip_vertex_transform is at 0 in
// this list and at 23 in the spatial one.
const char *const canvas_modes[] = {"skip_vertex_transform", "blend_mix", "blend_add", "blend_sub", "blend_mul", "blend_premul_alpha", "blend_disabled", "unshaded", "light_only"};

const BuiltInRow particles_global[] = {
    {"TIME", ShaderTypes::TYPE_FLOAT, true},
};

// Particles have no fragment or light table, so their mode ends up with just the functions
// "global" and "vertex". NUMBER and RANDOM_SEED are the rows that use the unsigned integer type.
const BuiltInRow particles_vertex[] = {
    {"COLOR", ShaderTypes::TYPE_VEC4, false},
    {"VELOCITY", ShaderTypes::TYPE_VEC3, false},
    {"MASS", ShaderTypes::TYPE_FLOAT, false},
    {"ACTIVE", ShaderTypes::TYPE_BOOL, false},
    {"RESTART", ShaderTypes::TYPE_BOOL, true},
    {"CUSTOM", ShaderTypes::TYPE_VEC4, false},
    {"TRANSFORM", ShaderTypes::TYPE_MAT4, false},
    {"LIFETIME", ShaderTypes::TYPE_FLOAT, true},
    {"DELTA", ShaderTypes::TYPE_FLOAT, true},
    {"NUMBER", ShaderTypes::TYPE_UINT, true},
    {"INDEX", ShaderTypes::TYPE_INT, true},
    {"EMISSION_TRANSFORM", ShaderTypes::TYPE_MAT4, true},
    {"RANDOM_SEED", ShaderTypes::TYPE_UINT, true},
};

const char *const particles_modes[] = {"disable_force", "disable_velocity", "keep_data"};

// Taking the table by reference to an array lets the compiler deduce N, so a row can be added to a
// table without keeping a count anywhere.
template <size_t N>
void add_built_ins(ShaderTypes::FunctionInfo &r_function, const BuiltInRow (&p_rows)[N]) {
    for (const BuiltInRow &row : p_rows) {
        // The lookup creates the entry when the name is new. A name listed twice in one table
        // would not give two entries; the later row would overwrite the type and flag of the
        // earlier one.
        ShaderTypes::BuiltIn &built_in = r_function.built_ins[StringName(row.name)];
        built_in.type = row.type;
        built_in.constant = row.constant;
    }
}

// Appends without looking for duplicates, so it must run once per mode; a second run would list
// each keyword twice.
template <size_t N>
void add_modes(ShaderTypes::ModeInfo &r_mode, const char *const (&p_names)[N]) {
    for (const char *name : p_names) {
        r_mode.modes.push_back(StringName(name));
    }
}

} // namespace

ShaderTypes::ShaderTypes() {
    // The newest object takes over the pointer, even if another one held it before. The destructor
    // is written to match this.
    singleton = this;

    // This reference and the one for canvas items are used again in the loop further down, after
    // more modes have been inserted, so the map has to keep its elements in place while it grows.
    ModeInfo &spatial = shader_modes[VisualServer::SHADER_SPATIAL];
    // Indexing by name creates the function record, with both of its flags false; the loop below
    // finds the same record again and sets them.
    add_built_ins(spatial.functions["global"], spatial_global);
    add_built_ins(spatial.functions["vertex"], spatial_vertex);
    add_built_ins(spatial.functions["fragment"], spatial_fragment);
    add_built_ins(spatial.functions["light"], spatial_light);
    add_modes(spatial, spatial_modes);

    ModeInfo &canvas_item = shader_modes[VisualServer::SHADER_CANVAS_ITEM];
    add_built_ins(canvas_item.functions["global"], canvas_global);
    add_built_ins(canvas_item.functions["vertex"], canvas_vertex);
    add_built_ins(canvas_item.functions["fragment"], canvas_fragment);
    add_built_ins(canvas_item.functions["light"], canvas_light);
    add_modes(canvas_item, canvas_modes);

    ModeInfo &particles = shader_modes[VisualServer::SHADER_PARTICLES];
    add_built_ins(particles.functions["global"], particles_global);
    add_built_ins(particles.functions["vertex"], particles_vertex);
    add_modes(particles, particles_modes);

    // Spatial and canvas items: three entry points, the two last of which may discard.
    for (ModeInfo *mode : {&spatial, &canvas_item}) {
        // "vertex" becomes an entry point but keeps allows_discard false. "global" gets neither
        // flag, since it is a holder of shared names and not a function that a shader defines.
        mode->functions["vertex"].is_entry_point = true;
        for (const char *name : {"fragment", "light"}) {
            // Finds the record filled above. A misspelt name here would not fail: it would quietly
            // create a new function with no built-ins.
            FunctionInfo &function = mode->functions[StringName(name)];
            function.is_entry_point = true;
            function.allows_discard = true;
        }
    }
    // The single entry point of a particles shader; it may not discard.
    particles.functions["vertex"].is_entry_point = true;

    // These names are kept apart from the integer keys of shader_modes and nothing links the two,
    // so a new mode needs a line here as well as its tables.
    shader_types.insert("spatial");
    shader_types.insert("canvas_item");
    shader_types.insert("particles");
}

ShaderTypes::~ShaderTypes() {
    // An object that has already been replaced as the singleton must not clear the pointer of its
    // successor.
    if (singleton == this) {
        singleton = nullptr;
    }
}

const Vector<StringName> &ShaderTypes::get_modes(int p_mode) {
    // Indexing inserts an empty ModeInfo for an unknown mode, which is how the promised empty list
    // comes about and why the method is not const. Asking for such a mode therefore leaves an
    // extra entry in the map.
    return shader_modes[p_mode].modes;
}

const Map<StringName, ShaderTypes::FunctionInfo> &ShaderTypes::get_functions(int p_mode) {
    // Works by the same insertion on demand as get_modes; the reference stays bound to this
    // object's table.
    return shader_modes[p_mode].functions;
}
