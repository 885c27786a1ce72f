#include "servers/visual_server.h"

// Sections: callbacks; rendering settings; script bindings; operations the interface implements
// itself (textures, immediate geometry, instances, test resources, faces and planes); mesh
// surface packing; construction.

#include "core/config/project_settings.h"
#include "core/object/class_db.h"

VisualServer *VisualServer::singleton = nullptr;

// -- Callbacks --------------------------------------------------------------------------------------

void VisualServerCallbacks::push_message(ObjectID p_object_id, int p_notification) {
    MutexLock lock(mutex);
    Message message;
    message.object_id = p_object_id;
    message.notification = p_notification;
    messages.push_back(message);
}

void VisualServerCallbacks::flush() {
    List<Message> pending;
    {
        MutexLock lock(mutex);
        pending = messages;
        messages.clear();
    }
    for (const List<Message>::Element *e = pending.front(); e; e = e->next()) {
        Object *object = ObjectDB::get_instance(e->get().object_id);
        if (object) {
            object->notification(e->get().notification);
        }
    }
}

// -- Rendering settings -----------------------------------------------------------------------------

namespace {

enum SettingKind {
    SETTING_BOOL,
    SETTING_INT,
    SETTING_REAL,
    SETTING_STRING,
};

struct RenderingSetting {
    const char *name;
    SettingKind kind;
    double number;     // the default of a bool, int or real setting
    const char *text;  // the default of a string setting
    bool restart;      // a change needs a restart
    PropertyHint hint; // PROPERTY_HINT_NONE: the setting keeps its default property information
    Variant::Type hint_type;
    const char *hint_text;
};

// In definition order; names ending in ".mobile", ".web", ".iOS" or ".Android" are feature
// overrides of the setting without the suffix.
const RenderingSetting rendering_settings[] = {
    {"rendering/vram_compression/import_bptc", SETTING_BOOL, 0, "", true, PROPERTY_HINT_NONE, Variant::NIL, ""},
    {"rendering/vram_compression/import_s3tc", SETTING_BOOL, 1, "", true, PROPERTY_HINT_NONE, Variant::NIL, ""},
    {"rendering/vram_compression/import_etc", SETTING_BOOL, 0, "", true, PROPERTY_HINT_NONE, Variant::NIL, ""},
    {"rendering/vram_compression/import_etc2", SETTING_BOOL, 1, "", true, PROPERTY_HINT_NONE, Variant::NIL, ""},
    {"rendering/vram_compression/import_pvrtc", SETTING_BOOL, 0, "", true, PROPERTY_HINT_NONE, Variant::NIL, ""},
    {"rendering/misc/lossless_compression/force_png", SETTING_BOOL, 0, "", false, PROPERTY_HINT_NONE, Variant::NIL, ""},
    {"rendering/misc/lossless_compression/webp_compression_level", SETTING_INT, 2, "", false, PROPERTY_HINT_RANGE,
     Variant::INT, "0,9,1"},
    {"rendering/limits/time/time_rollover_secs", SETTING_INT, 3600, "", false, PROPERTY_HINT_RANGE, Variant::REAL,
     "0,10000,1,or_greater"},
    {"rendering/quality/directional_shadow/size", SETTING_INT, 4096, "", false, PROPERTY_HINT_RANGE, Variant::INT,
     "256,16384,256"},
    {"rendering/quality/directional_shadow/size.mobile", SETTING_INT, 2048, "", false, PROPERTY_HINT_NONE, Variant::NIL,
     ""},
    {"rendering/quality/shadow_atlas/size", SETTING_INT, 4096, "", true, PROPERTY_HINT_RANGE, Variant::INT,
     "256,16384,256"},
    {"rendering/quality/shadow_atlas/size.mobile", SETTING_INT, 2048, "", false, PROPERTY_HINT_NONE, Variant::NIL, ""},
    {"rendering/quality/shadow_atlas/cubemap_size", SETTING_INT, 512, "", true, PROPERTY_HINT_RANGE, Variant::INT,
     "64,16384,64"},
    {"rendering/quality/shadow_atlas/quadrant_0_subdiv", SETTING_INT, 1, "", false, PROPERTY_HINT_ENUM, Variant::INT,
     "Disabled,1 Shadow,4 Shadows,16 Shadows,64 Shadows,256 Shadows,1024 Shadows"},
    {"rendering/quality/shadow_atlas/quadrant_1_subdiv", SETTING_INT, 2, "", false, PROPERTY_HINT_ENUM, Variant::INT,
     "Disabled,1 Shadow,4 Shadows,16 Shadows,64 Shadows,256 Shadows,1024 Shadows"},
    {"rendering/quality/shadow_atlas/quadrant_2_subdiv", SETTING_INT, 3, "", false, PROPERTY_HINT_ENUM, Variant::INT,
     "Disabled,1 Shadow,4 Shadows,16 Shadows,64 Shadows,256 Shadows,1024 Shadows"},
    {"rendering/quality/shadow_atlas/quadrant_3_subdiv", SETTING_INT, 4, "", false, PROPERTY_HINT_ENUM, Variant::INT,
     "Disabled,1 Shadow,4 Shadows,16 Shadows,64 Shadows,256 Shadows,1024 Shadows"},
    {"rendering/quality/shadows/filter_mode", SETTING_INT, 1, "", false, PROPERTY_HINT_ENUM, Variant::INT,
     "Disabled,PCF5,PCF13"},
    {"rendering/quality/shadows/filter_mode.mobile", SETTING_INT, 0, "", false, PROPERTY_HINT_NONE, Variant::NIL, ""},
    {"rendering/quality/reflections/texture_array_reflections", SETTING_BOOL, 1, "", false, PROPERTY_HINT_NONE,
     Variant::NIL, ""},
    {"rendering/quality/reflections/texture_array_reflections.mobile", SETTING_BOOL, 0, "", false, PROPERTY_HINT_NONE,
     Variant::NIL, ""},
    {"rendering/quality/reflections/high_quality_ggx", SETTING_BOOL, 1, "", false, PROPERTY_HINT_NONE, Variant::NIL,
     ""},
    {"rendering/quality/reflections/high_quality_ggx.mobile", SETTING_BOOL, 0, "", false, PROPERTY_HINT_NONE,
     Variant::NIL, ""},
    {"rendering/quality/reflections/irradiance_max_size", SETTING_INT, 128, "", false, PROPERTY_HINT_RANGE,
     Variant::INT, "32,2048"},
    {"rendering/quality/shading/force_vertex_shading", SETTING_BOOL, 0, "", false, PROPERTY_HINT_NONE, Variant::NIL,
     ""},
    {"rendering/quality/shading/force_vertex_shading.mobile", SETTING_BOOL, 1, "", false, PROPERTY_HINT_NONE,
     Variant::NIL, ""},
    {"rendering/quality/shading/force_lambert_over_burley", SETTING_BOOL, 0, "", false, PROPERTY_HINT_NONE,
     Variant::NIL, ""},
    {"rendering/quality/shading/force_lambert_over_burley.mobile", SETTING_BOOL, 1, "", false, PROPERTY_HINT_NONE,
     Variant::NIL, ""},
    {"rendering/quality/shading/force_blinn_over_ggx", SETTING_BOOL, 0, "", false, PROPERTY_HINT_NONE, Variant::NIL,
     ""},
    {"rendering/quality/shading/force_blinn_over_ggx.mobile", SETTING_BOOL, 1, "", false, PROPERTY_HINT_NONE,
     Variant::NIL, ""},
    {"rendering/misc/mesh_storage/split_stream", SETTING_BOOL, 0, "", true, PROPERTY_HINT_NONE, Variant::NIL, ""},
    {"rendering/quality/shading/use_physical_light_attenuation", SETTING_BOOL, 0, "", true, PROPERTY_HINT_NONE,
     Variant::NIL, ""},
    {"rendering/quality/depth_prepass/enable", SETTING_BOOL, 1, "", false, PROPERTY_HINT_NONE, Variant::NIL, ""},
    {"rendering/quality/depth_prepass/disable_for_vendors", SETTING_STRING, 0, "PowerVR,Mali,Adreno,Apple", false,
     PROPERTY_HINT_NONE, Variant::NIL, ""},
    {"rendering/quality/filters/anisotropic_filter_level", SETTING_INT, 4, "", false, PROPERTY_HINT_RANGE, Variant::INT,
     "1,16,1"},
    {"rendering/quality/filters/use_nearest_mipmap_filter", SETTING_BOOL, 0, "", false, PROPERTY_HINT_NONE,
     Variant::NIL, ""},
    {"rendering/quality/skinning/software_skinning_fallback", SETTING_BOOL, 1, "", false, PROPERTY_HINT_NONE,
     Variant::NIL, ""},
    {"rendering/quality/skinning/force_software_skinning", SETTING_BOOL, 0, "", false, PROPERTY_HINT_NONE, Variant::NIL,
     ""},
    {"rendering/quality/spatial_partitioning/render_tree_balance", SETTING_REAL, 0.0, "", false, PROPERTY_HINT_RANGE,
     Variant::REAL, "0.0,1.0,0.01"},
    {"rendering/2d/options/use_software_skinning", SETTING_BOOL, 1, "", true, PROPERTY_HINT_NONE, Variant::NIL, ""},
    {"rendering/2d/options/ninepatch_mode", SETTING_INT, 1, "", true, PROPERTY_HINT_ENUM, Variant::INT,
     "Fixed,Scaling"},
    {"rendering/2d/opengl/batching_send_null", SETTING_INT, 0, "", true, PROPERTY_HINT_ENUM, Variant::INT,
     "Default (On),Off,On"},
    {"rendering/2d/opengl/batching_stream", SETTING_INT, 0, "", true, PROPERTY_HINT_ENUM, Variant::INT,
     "Default (Off),Off,On"},
    {"rendering/2d/opengl/legacy_orphan_buffers", SETTING_INT, 0, "", true, PROPERTY_HINT_ENUM, Variant::INT,
     "Default (On),Off,On"},
    {"rendering/2d/opengl/legacy_stream", SETTING_INT, 0, "", true, PROPERTY_HINT_ENUM, Variant::INT,
     "Default (On),Off,On"},
    {"rendering/batching/options/use_batching", SETTING_BOOL, 1, "", false, PROPERTY_HINT_NONE, Variant::NIL, ""},
    {"rendering/batching/options/use_batching_in_editor", SETTING_BOOL, 1, "", true, PROPERTY_HINT_NONE, Variant::NIL,
     ""},
    {"rendering/batching/options/single_rect_fallback", SETTING_BOOL, 0, "", false, PROPERTY_HINT_NONE, Variant::NIL,
     ""},
    {"rendering/batching/parameters/max_join_item_commands", SETTING_INT, 16, "", false, PROPERTY_HINT_RANGE,
     Variant::INT, "0,65535"},
    {"rendering/batching/parameters/colored_vertex_format_threshold", SETTING_REAL, 0.25, "", false,
     PROPERTY_HINT_RANGE, Variant::REAL, "0.0,1.0,0.01"},
    {"rendering/batching/lights/scissor_area_threshold", SETTING_REAL, 1.0, "", false, PROPERTY_HINT_RANGE,
     Variant::REAL, "0.0,1.0"},
    {"rendering/batching/lights/max_join_items", SETTING_INT, 32, "", false, PROPERTY_HINT_RANGE, Variant::INT,
     "0,512"},
    {"rendering/batching/parameters/batch_buffer_size", SETTING_INT, 16384, "", false, PROPERTY_HINT_RANGE,
     Variant::INT, "1024,65535,1024"},
    {"rendering/batching/parameters/item_reordering_lookahead", SETTING_INT, 4, "", false, PROPERTY_HINT_RANGE,
     Variant::INT, "0,256"},
    {"rendering/batching/debug/flash_batching", SETTING_BOOL, 0, "", false, PROPERTY_HINT_NONE, Variant::NIL, ""},
    {"rendering/batching/debug/diagnose_frame", SETTING_BOOL, 0, "", false, PROPERTY_HINT_NONE, Variant::NIL, ""},
    {"rendering/gles2/compatibility/disable_half_float", SETTING_BOOL, 0, "", false, PROPERTY_HINT_NONE, Variant::NIL,
     ""},
    {"rendering/gles2/compatibility/disable_half_float.iOS", SETTING_BOOL, 1, "", false, PROPERTY_HINT_NONE,
     Variant::NIL, ""},
    {"rendering/gles2/compatibility/enable_high_float.Android", SETTING_BOOL, 0, "", false, PROPERTY_HINT_NONE,
     Variant::NIL, ""},
    {"rendering/batching/precision/uv_contract", SETTING_BOOL, 0, "", false, PROPERTY_HINT_NONE, Variant::NIL, ""},
    {"rendering/batching/precision/uv_contract_amount", SETTING_INT, 100, "", false, PROPERTY_HINT_RANGE, Variant::INT,
     "0,10000"},
    {"rendering/portals/pvs/use_simple_pvs", SETTING_BOOL, 0, "", false, PROPERTY_HINT_NONE, Variant::NIL, ""},
    {"rendering/portals/pvs/pvs_logging", SETTING_BOOL, 0, "", false, PROPERTY_HINT_NONE, Variant::NIL, ""},
    {"rendering/portals/gameplay/use_signals", SETTING_BOOL, 1, "", false, PROPERTY_HINT_NONE, Variant::NIL, ""},
    {"rendering/portals/optimize/remove_danglers", SETTING_BOOL, 1, "", false, PROPERTY_HINT_NONE, Variant::NIL, ""},
    {"rendering/portals/debug/logging", SETTING_BOOL, 1, "", false, PROPERTY_HINT_NONE, Variant::NIL, ""},
    {"rendering/portals/advanced/flip_imported_portals", SETTING_BOOL, 0, "", false, PROPERTY_HINT_NONE, Variant::NIL,
     ""},
    {"rendering/misc/occlusion_culling/max_active_spheres", SETTING_INT, 8, "", false, PROPERTY_HINT_RANGE,
     Variant::INT, "0,64"},
    {"rendering/misc/occlusion_culling/max_active_polygons", SETTING_INT, 8, "", false, PROPERTY_HINT_RANGE,
     Variant::INT, "0,64"},
    {"rendering/gles3/shaders/shader_compilation_mode", SETTING_INT, 0, "", false, PROPERTY_HINT_ENUM, Variant::INT,
     "Synchronous,Asynchronous,Asynchronous + Cache"},
    {"rendering/gles3/shaders/shader_compilation_mode.mobile", SETTING_INT, 0, "", false, PROPERTY_HINT_NONE,
     Variant::NIL, ""},
    {"rendering/gles3/shaders/shader_compilation_mode.web", SETTING_INT, 0, "", false, PROPERTY_HINT_NONE, Variant::NIL,
     ""},
    {"rendering/gles3/shaders/max_simultaneous_compiles", SETTING_INT, 2, "", false, PROPERTY_HINT_RANGE, Variant::INT,
     "1,8,1"},
    {"rendering/gles3/shaders/max_simultaneous_compiles.mobile", SETTING_INT, 1, "", false, PROPERTY_HINT_NONE,
     Variant::NIL, ""},
    {"rendering/gles3/shaders/max_simultaneous_compiles.web", SETTING_INT, 1, "", false, PROPERTY_HINT_NONE,
     Variant::NIL, ""},
    {"rendering/gles3/shaders/log_active_async_compiles_count", SETTING_BOOL, 0, "", false, PROPERTY_HINT_NONE,
     Variant::NIL, ""},
    {"rendering/gles3/shaders/shader_cache_size_mb", SETTING_INT, 512, "", false, PROPERTY_HINT_RANGE, Variant::INT,
     "128,4096,128"},
    {"rendering/gles3/shaders/shader_cache_size_mb.mobile", SETTING_INT, 128, "", false, PROPERTY_HINT_NONE,
     Variant::NIL, ""},
    {"rendering/gles3/shaders/shader_cache_size_mb.web", SETTING_INT, 128, "", false, PROPERTY_HINT_NONE, Variant::NIL,
     ""},
};

Variant _setting_default(const RenderingSetting &p_setting) {
    switch (p_setting.kind) {
    case SETTING_BOOL:
        return p_setting.number != 0;
    case SETTING_INT:
        return int64_t(p_setting.number);
    case SETTING_REAL:
        return p_setting.number;
    case SETTING_STRING:
        return String(p_setting.text);
    }
    return Variant();
}

} // namespace

// -- Script bindings --------------------------------------------------------------------------------

void VisualServer::_bind_methods() {
    ClassDB::bind_method("canvas_create", &VisualServer::canvas_create);
    ClassDB::bind_method("canvas_item_create", &VisualServer::canvas_item_create);
    ClassDB::bind_method("viewport_create", &VisualServer::viewport_create);
    ClassDB::bind_method("scenario_create", &VisualServer::scenario_create);
    ClassDB::bind_method("instance_create", &VisualServer::instance_create);
    ClassDB::bind_method("camera_create", &VisualServer::camera_create);
    ClassDB::bind_method("free_rid", &VisualServer::free);
    ClassDB::bind_method("set_default_clear_color", &VisualServer::set_default_clear_color);
    ClassDB::bind_method("draw", &VisualServer::draw, true, 0.0);
    ClassDB::bind_method("force_draw", &VisualServer::draw, true, 0.0);
    ClassDB::bind_method("sync", &VisualServer::sync);
    ClassDB::bind_method("force_sync", &VisualServer::sync);
    ClassDB::bind_method("set_render_loop_enabled", &VisualServer::set_render_loop_enabled);
    ClassDB::bind_method("is_render_loop_enabled", &VisualServer::is_render_loop_enabled);
    ClassDB::add_signal(get_class_static(), MethodInfo("frame_pre_draw"));
    ClassDB::add_signal(get_class_static(), MethodInfo("frame_post_draw"));
}

// -- Operations the interface implements itself -----------------------------------------------------

RID VisualServer::texture_create_from_image(const Ref<Image> &p_image, uint32_t p_flags) {
    ERR_FAIL_COND_V(p_image.is_null(), RID());
    const RID texture = texture_create();
    texture_allocate(texture, p_image->get_width(), p_image->get_height(), 0, p_image->get_format(), TEXTURE_TYPE_2D,
                     p_flags);
    texture_set_data(texture, p_image);
    return texture;
}

void VisualServer::immediate_vertex_2d(RID p_immediate, const Vector2 &p_vertex) {
    immediate_vertex(p_immediate, Vector3(p_vertex.x, p_vertex.y, 0));
}

RID VisualServer::instance_create2(RID p_base, RID p_scenario) {
    const RID instance = instance_create();
    instance_set_base(instance, p_base);
    instance_set_scenario(instance, p_scenario);
    instance_set_portal_mode(instance, 3); // global: seen from every room
    return instance;
}

RID VisualServer::get_test_texture() {
    if (test_texture.is_valid()) {
        return test_texture;
    }
    // A 256x256 pattern: a colour ramp across, bright lines every 16 pixels.
    const int tex_size = 256;
    PoolVector<uint8_t> test_data;
    ERR_FAIL_COND_V(test_data.resize(tex_size * tex_size * 3) != OK, RID());
    {
        PoolVector<uint8_t>::Write w = test_data.write();
        for (int x = 0; x < tex_size; x++) {
            for (int y = 0; y < tex_size; y++) {
                Color c;
                const int r = 255 - (x + y) / 2;
                if ((x % (tex_size / 8)) < 2 || (y % (tex_size / 8)) < 2) {
                    c = Color(r / 255.0f, r / 255.0f, r / 255.0f);
                } else {
                    c = Color(x / float(tex_size), y / float(tex_size), r / 255.0f);
                }
                uint8_t *pixel = &w[(y * tex_size + x) * 3];
                pixel[0] = uint8_t(CLAMP(c.r * 255, 0, 255));
                pixel[1] = uint8_t(CLAMP(c.g * 255, 0, 255));
                pixel[2] = uint8_t(CLAMP(c.b * 255, 0, 255));
            }
        }
    }
    Ref<Image> data(memnew(Image(tex_size, tex_size, false, Image::FORMAT_RGB8, test_data)));
    test_texture = texture_create_from_image(data);
    return test_texture;
}

RID VisualServer::get_white_texture() {
    if (white_texture.is_valid()) {
        return white_texture;
    }
    PoolVector<uint8_t> wt;
    ERR_FAIL_COND_V(wt.resize(16 * 3) != OK, RID());
    {
        PoolVector<uint8_t>::Write w = wt.write();
        for (int i = 0; i < 16 * 3; i++) {
            w[i] = 255;
        }
    }
    Ref<Image> white(memnew(Image(4, 4, false, Image::FORMAT_RGB8, wt)));
    white_texture = texture_create();
    texture_allocate(white_texture, 4, 4, 0, Image::FORMAT_RGB8, TEXTURE_TYPE_2D);
    texture_set_data(white_texture, white);
    return white_texture;
}

// -- Mesh surface packing ---------------------------------------------------------------------------

uint32_t VisualServer::mesh_surface_get_format_offset(uint32_t p_format, int p_vertex_len, int p_index_len,
                                                      int p_array_index) const {
    ERR_FAIL_INDEX_V(p_array_index, ARRAY_MAX, 0);
    uint32_t offsets[ARRAY_MAX];
    uint32_t strides[ARRAY_MAX];
    mesh_surface_make_offsets_from_format(p_format, p_vertex_len, p_index_len, offsets, strides);
    return offsets[p_array_index];
}

uint32_t VisualServer::mesh_surface_get_format_stride(uint32_t p_format, int p_vertex_len, int p_index_len,
                                                      int p_array_index) const {
    ERR_FAIL_INDEX_V(p_array_index, ARRAY_MAX, 0);
    uint32_t offsets[ARRAY_MAX];
    uint32_t strides[ARRAY_MAX];
    mesh_surface_make_offsets_from_format(p_format, p_vertex_len, p_index_len, offsets, strides);
    return strides[p_array_index];
}

void VisualServer::mesh_surface_make_offsets_from_format(uint32_t p_format, int p_vertex_len, int p_index_len,
                                                         uint32_t *r_offsets, uint32_t *r_strides) const {
    (void)p_format;
    (void)p_vertex_len;
    (void)p_index_len;
    for (int i = 0; i < ARRAY_MAX; i++) {
        r_offsets[i] = 0;
        r_strides[i] = 0;
    }
}

Error VisualServer::_surface_set_data(const Array &p_arrays, uint32_t p_format, const uint32_t *p_offsets,
                                      const uint32_t *p_strides, PoolVector<uint8_t> &r_vertex_array,
                                      int p_vertex_count, PoolVector<uint8_t> &r_index_array, int p_index_count,
                                      AABB &r_aabb, Vector<AABB> &r_bone_aabb) {
    (void)p_arrays;
    (void)p_format;
    (void)p_offsets;
    (void)p_strides;
    (void)r_vertex_array;
    (void)p_vertex_count;
    (void)r_index_array;
    (void)p_index_count;
    (void)r_aabb;
    (void)r_bone_aabb;
    return ERR_UNAVAILABLE;
}

Array VisualServer::_get_array_from_surface(uint32_t p_format, const PoolVector<uint8_t> &p_vertex_data,
                                            int p_vertex_count, const PoolVector<uint8_t> &p_index_data,
                                            int p_index_count) const {
    (void)p_format;
    (void)p_vertex_data;
    (void)p_vertex_count;
    (void)p_index_data;
    (void)p_index_count;
    return Array();
}

void VisualServer::mesh_add_surface_from_arrays(RID p_mesh, PrimitiveType p_primitive, const Array &p_arrays,
                                                const Array &p_blend_shapes, uint32_t p_compress_format) {
    (void)p_mesh;
    (void)p_primitive;
    (void)p_arrays;
    (void)p_blend_shapes;
    (void)p_compress_format;
    ERR_FAIL_MSG("Mesh surface packing is not available yet.");
}

Array VisualServer::mesh_surface_get_arrays(RID p_mesh, int p_surface) const {
    (void)p_mesh;
    (void)p_surface;
    return Array();
}

Array VisualServer::mesh_surface_get_blend_shape_arrays(RID p_mesh, int p_surface) const {
    (void)p_mesh;
    (void)p_surface;
    return Array();
}

RID VisualServer::make_sphere_mesh(int p_lats, int p_lons, float p_radius) {
    (void)p_lats;
    (void)p_lons;
    (void)p_radius;
    return mesh_create();
}

void VisualServer::mesh_add_surface_from_faces(RID p_mesh, const Geometry::MeshData &p_mesh_data) {
    (void)p_mesh;
    (void)p_mesh_data;
}

void VisualServer::mesh_add_surface_from_plane_set(RID p_mesh, const Vector<Plane> &p_planes) {
    (void)p_mesh;
    (void)p_planes;
}

Vector2 VisualServer::norm_to_oct(const Vector3 &p_vector) {
    const real_t sum = Math::abs(p_vector.x) + Math::abs(p_vector.y) + Math::abs(p_vector.z);
    if (sum == 0) {
        return Vector2();
    }
    const Vector3 n = p_vector / sum;
    Vector2 res(n.x, n.y);
    if (n.z < 0) {
        res.x = (1 - Math::abs(n.y)) * (n.x >= 0 ? 1 : -1);
        res.y = (1 - Math::abs(n.x)) * (n.y >= 0 ? 1 : -1);
    }
    return res;
}

// -- Construction -----------------------------------------------------------------------------------

VisualServer::VisualServer() {
    singleton = this;

    ProjectSettings *settings = ProjectSettings::get_singleton();
    for (const RenderingSetting &setting : rendering_settings) {
        GLOBAL_DEF(setting.name, _setting_default(setting));
        if (setting.restart) {
            settings->set_restart_if_changed(setting.name, true);
        }
        if (setting.hint != PROPERTY_HINT_NONE) {
            settings->set_custom_property_info(
                setting.name, PropertyInfo(setting.hint_type, setting.name, setting.hint, setting.hint_text));
        }
    }
}

VisualServer::~VisualServer() {
    if (singleton == this) {
        singleton = nullptr;
    }
}
