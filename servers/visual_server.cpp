/*
 * Implements the parts of the visual server interface that sit above the renderer: deferred object
 * messages, rendering settings, script bindings, and the packing of mesh arrays into byte buffers.
 * A surface goes from mesh_add_surface_from_arrays, which settles the format mask, through
 * mesh_surface_make_offsets_from_format and _surface_set_data to mesh_add_surface;
 * mesh_surface_get_arrays runs the same layout backwards through _get_array_from_surface. The
 * helpers for textures, spheres and convex volumes build on the interface's own create and set
 * operations. The constructor publishes the singleton and defines the settings, one of which the
 * layout code reads, so a server has to exist before surfaces are packed.
 */
#include "servers/visual_server.h"

// Sections: callbacks; rendering settings; script bindings; operations the interface implements
// itself (textures, immediate geometry, instances, test resources, faces and planes); mesh
// surface packing; construction.

#include "core/config/project_settings.h"
#include "core/object/class_db.h"

#include <cstring>

#include "core/math/quick_hull.h"

// Set by the constructor and reset by the destructor of the same object. Null means that no server
// exists at the moment, which _debugger_get_resource_usage checks before it goes through this
// pointer.
VisualServer *VisualServer::singleton = nullptr;

// -- Callbacks --------------------------------------------------------------------------------------

void VisualServerCallbacks::push_message(ObjectID p_object_id, int p_notification) {
    // Pushing does no more than append under the lock. The object is looked up when flush runs, so
    // the pushing thread executes no object code, and the object may even be gone by the time of
    // delivery.
    MutexLock lock(mutex);
    Message message;
    message.object_id = p_object_id;
    // The type field stays as Message constructs it; flush passes this notification number on in
    // its -1 branch.
    message.notification = p_notification;
    messages.push_back(message);
}

// Appends a whole batch under a single lock, so messages pushed by another thread cannot land
// between its entries and a flush sees either none of the batch or the complete batch. The caller
// has filled in the type of the messages, which flush uses to choose between notification and
// signal. A count of zero adds nothing.
void VisualServerCallbacks::push_gameplay_messages(const Message *p_messages, int p_count) {
    MutexLock lock(mutex);
    for (int i = 0; i < p_count; i++) {
        messages.push_back(p_messages[i]);
    }
}

// Delivers the queued messages in the order in which they were pushed, on the thread that calls
// this method.
void VisualServerCallbacks::flush() {
    List<Message> pending;
    {
        // The queue is copied and emptied inside this scope, and the lock ends with it, before
        // delivery starts. Objects notified below may push messages of their own; with the mutex
        // still held or the shared list still being walked, that would block or disturb the loop.
        // Whatever they push waits for the next flush.
        MutexLock lock(mutex);
        pending = messages;
        messages.clear();
    }
    for (const List<Message>::Element *e = pending.front(); e; e = e->next()) {
        const Message &message = e->get();
        // A message carries an id instead of a pointer. An object destroyed after the push, or by
        // an earlier message of this same batch, is therefore found missing here, and its message
        // is dropped without an error.
        Object *object = ObjectDB::get_instance(message.object_id);
        if (!object) {
            continue;
        }
        // Type -1 sends the notification number stored in the message. Types 0 to 3 ignore that
        // number and stand for gameplay events: entering as a notification (0) or a signal (2),
        // leaving as a notification (1) or a signal (3). Other values are skipped.
        switch (message.type) {
            case -1:
                object->notification(message.notification);
                break;
            case 0:
                object->notification(45); // Spatial's NOTIFICATION_ENTER_GAMEPLAY
                break;
            case 1:
                object->notification(46); // Spatial's NOTIFICATION_EXIT_GAMEPLAY
                break;
            // The cast to void discards the result of emit_signal, here and for the signal below,
            // so a failed emission does not hold up the messages that follow.
            case 2:
                (void)object->emit_signal("gameplay_entered");
                break;
            case 3:
                (void)object->emit_signal("gameplay_exited");
                break;
            default:
                break;
        }
    }
}

// -- Rendering settings -----------------------------------------------------------------------------

namespace {

// Selects which default field of a RenderingSetting counts and which type of Variant is made from
// it. A new kind needs its own branch in _setting_default; without one its settings would get a
// nil default.
enum SettingKind {
    SETTING_BOOL,
    SETTING_INT,
    SETTING_REAL,
    SETTING_STRING,
};

// One row of the table that the constructor walks. A row carries both default fields, but its kind
// decides which one is read. The three hint fields belong together: hint_type and hint_text are
// looked at when hint is something other than PROPERTY_HINT_NONE.
struct RenderingSetting {
    const char *name;
    SettingKind kind;
    // Holds a bool as 0 or 1, an integer such as 4096 without loss, since a double represents
    // whole numbers of that size exactly, and a real as it is.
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

// Turns a row's default into a Variant of the type its kind names. The type matters as much as the
// value: without the int64_t conversion a default such as 4096 would be defined as a real number.
Variant _setting_default(const RenderingSetting &p_setting) {
    switch (p_setting.kind) {
    case SETTING_BOOL:
        // The comparison yields a bool, so the Variant becomes a boolean instead of the number 0
        // or 1.
        return p_setting.number != 0;
    case SETTING_INT:
        return int64_t(p_setting.number);
    case SETTING_REAL:
        return p_setting.number;
    case SETTING_STRING:
        return String(p_setting.text);
    }
    // Reached when kind holds none of the four enumerators; the setting would then be defined with
    // a nil default.
    return Variant();
}

} // namespace

// -- Script bindings --------------------------------------------------------------------------------

void VisualServer::_bind_methods() {
    // These calls tie a script name to a member function, and the values after the function are
    // defaults for its last parameters, in order. texture_create_from_image ends in 7, for
    // instance, which is the p_flags a script gets when it passes the image alone. force_sync and
    // sync, like force_draw and draw, are two names for one function. Scripts find methods by
    // these strings, so changing a string breaks them, while renaming the C++ function behind it
    // does not.
    ClassDB::bind_method("force_sync", &VisualServer::sync);
    ClassDB::bind_method("force_draw", &VisualServer::draw, true, 0.0);
    ClassDB::bind_method("sync", &VisualServer::sync);
    ClassDB::bind_method("draw", &VisualServer::draw, true, 0.0);
    ClassDB::bind_method("texture_create", &VisualServer::texture_create);
    ClassDB::bind_method("texture_create_from_image", &VisualServer::texture_create_from_image, 7);
    ClassDB::bind_method("texture_allocate", &VisualServer::texture_allocate, 7);
    ClassDB::bind_method("texture_set_data", &VisualServer::texture_set_data, 0);
    ClassDB::bind_method("texture_set_data_partial", &VisualServer::texture_set_data_partial, 0);
    ClassDB::bind_method("texture_get_data", &VisualServer::texture_get_data, 0);
    ClassDB::bind_method("texture_set_flags", &VisualServer::texture_set_flags);
    ClassDB::bind_method("texture_get_flags", &VisualServer::texture_get_flags);
    ClassDB::bind_method("texture_get_format", &VisualServer::texture_get_format);
    ClassDB::bind_method("texture_get_type", &VisualServer::texture_get_type);
    ClassDB::bind_method("texture_get_texid", &VisualServer::texture_get_texid);
    ClassDB::bind_method("texture_get_width", &VisualServer::texture_get_width);
    ClassDB::bind_method("texture_get_height", &VisualServer::texture_get_height);
    ClassDB::bind_method("texture_get_depth", &VisualServer::texture_get_depth);
    ClassDB::bind_method("texture_set_size_override", &VisualServer::texture_set_size_override);
    ClassDB::bind_method("texture_set_proxy", &VisualServer::texture_set_proxy);
    ClassDB::bind_method("texture_bind", &VisualServer::texture_bind);
    // Bound through a wrapper, because texture_debug_usage fills a List through a pointer and
    // scripts need a return value. The wrapper hands back an Array of dictionaries, and the script
    // name stays that of the wrapped operation.
    ClassDB::bind_method("texture_debug_usage", &VisualServer::_texture_debug_usage_bind);
    ClassDB::bind_method("texture_set_path", &VisualServer::texture_set_path);
    ClassDB::bind_method("texture_get_path", &VisualServer::texture_get_path);
    ClassDB::bind_method("texture_set_shrink_all_x2_on_set_data", &VisualServer::texture_set_shrink_all_x2_on_set_data);
    ClassDB::bind_method("textures_keep_original", &VisualServer::textures_keep_original);
    ClassDB::bind_method("sky_create", &VisualServer::sky_create);
    ClassDB::bind_method("sky_set_texture", &VisualServer::sky_set_texture);
    ClassDB::bind_method("shader_create", &VisualServer::shader_create);
    ClassDB::bind_method("shader_set_code", &VisualServer::shader_set_code);
    ClassDB::bind_method("shader_get_code", &VisualServer::shader_get_code);
    // Also a wrapper: the parameter list comes back as an Array with one Dictionary per parameter
    // instead of being written into a List.
    ClassDB::bind_method("shader_get_param_list", &VisualServer::_shader_get_param_list_bind);
    ClassDB::bind_method("shader_set_default_texture_param", &VisualServer::shader_set_default_texture_param);
    ClassDB::bind_method("shader_get_default_texture_param", &VisualServer::shader_get_default_texture_param);
    ClassDB::bind_method("set_shader_async_hidden_forbidden", &VisualServer::set_shader_async_hidden_forbidden);
    ClassDB::bind_method("material_create", &VisualServer::material_create);
    ClassDB::bind_method("material_set_shader", &VisualServer::material_set_shader);
    ClassDB::bind_method("material_get_shader", &VisualServer::material_get_shader);
    ClassDB::bind_method("material_set_param", &VisualServer::material_set_param);
    ClassDB::bind_method("material_get_param", &VisualServer::material_get_param);
    ClassDB::bind_method("material_get_param_default", &VisualServer::material_get_param_default);
    ClassDB::bind_method("material_set_render_priority", &VisualServer::material_set_render_priority);
    ClassDB::bind_method("material_set_line_width", &VisualServer::material_set_line_width);
    ClassDB::bind_method("material_set_next_pass", &VisualServer::material_set_next_pass);
    ClassDB::bind_method("mesh_create", &VisualServer::mesh_create);
    ClassDB::bind_method("mesh_surface_get_format_offset", &VisualServer::mesh_surface_get_format_offset);
    ClassDB::bind_method("mesh_surface_get_format_stride", &VisualServer::mesh_surface_get_format_stride);
    // The defaults stand for p_blend_shapes and p_compress_format. A mask passed by a script
    // chooses compression and flags; it does not choose which arrays exist, because
    // mesh_add_surface_from_arrays replaces the presence bits with those of the arrays it really
    // receives.
    ClassDB::bind_method("mesh_add_surface_from_arrays", &VisualServer::mesh_add_surface_from_arrays, Array(), 2194432);
    ClassDB::bind_method("mesh_set_blend_shape_count", &VisualServer::mesh_set_blend_shape_count);
    ClassDB::bind_method("mesh_get_blend_shape_count", &VisualServer::mesh_get_blend_shape_count);
    ClassDB::bind_method("mesh_set_blend_shape_mode", &VisualServer::mesh_set_blend_shape_mode);
    ClassDB::bind_method("mesh_get_blend_shape_mode", &VisualServer::mesh_get_blend_shape_mode);
    ClassDB::bind_method("mesh_surface_update_region", &VisualServer::mesh_surface_update_region);
    ClassDB::bind_method("mesh_surface_set_material", &VisualServer::mesh_surface_set_material);
    ClassDB::bind_method("mesh_surface_get_material", &VisualServer::mesh_surface_get_material);
    ClassDB::bind_method("mesh_surface_get_array_len", &VisualServer::mesh_surface_get_array_len);
    ClassDB::bind_method("mesh_surface_get_array_index_len", &VisualServer::mesh_surface_get_array_index_len);
    ClassDB::bind_method("mesh_surface_get_array", &VisualServer::mesh_surface_get_array);
    ClassDB::bind_method("mesh_surface_get_index_array", &VisualServer::mesh_surface_get_index_array);
    ClassDB::bind_method("mesh_surface_get_arrays", &VisualServer::mesh_surface_get_arrays);
    ClassDB::bind_method("mesh_surface_get_blend_shape_arrays", &VisualServer::mesh_surface_get_blend_shape_arrays);
    ClassDB::bind_method("mesh_surface_get_format", &VisualServer::mesh_surface_get_format);
    ClassDB::bind_method("mesh_surface_get_primitive_type", &VisualServer::mesh_surface_get_primitive_type);
    ClassDB::bind_method("mesh_surface_get_aabb", &VisualServer::mesh_surface_get_aabb);
    // The wrapper copies the Vector of boxes into an Array, keeping the order, so that the
    // position in the result is still the bone index.
    ClassDB::bind_method("mesh_surface_get_skeleton_aabb", &VisualServer::_mesh_surface_get_skeleton_aabb_bind);
    ClassDB::bind_method("mesh_remove_surface", &VisualServer::mesh_remove_surface);
    ClassDB::bind_method("mesh_get_surface_count", &VisualServer::mesh_get_surface_count);
    ClassDB::bind_method("mesh_set_custom_aabb", &VisualServer::mesh_set_custom_aabb);
    ClassDB::bind_method("mesh_get_custom_aabb", &VisualServer::mesh_get_custom_aabb);
    ClassDB::bind_method("mesh_clear", &VisualServer::mesh_clear);
    ClassDB::bind_method("multimesh_create", &VisualServer::multimesh_create);
    ClassDB::bind_method("multimesh_allocate", &VisualServer::multimesh_allocate, MULTIMESH_CUSTOM_DATA_NONE);
    ClassDB::bind_method("multimesh_get_instance_count", &VisualServer::multimesh_get_instance_count);
    ClassDB::bind_method("multimesh_set_mesh", &VisualServer::multimesh_set_mesh);
    ClassDB::bind_method("multimesh_instance_set_transform", &VisualServer::multimesh_instance_set_transform);
    ClassDB::bind_method("multimesh_instance_set_transform_2d", &VisualServer::multimesh_instance_set_transform_2d);
    ClassDB::bind_method("multimesh_instance_set_color", &VisualServer::multimesh_instance_set_color);
    ClassDB::bind_method("multimesh_instance_set_custom_data", &VisualServer::multimesh_instance_set_custom_data);
    ClassDB::bind_method("multimesh_get_mesh", &VisualServer::multimesh_get_mesh);
    ClassDB::bind_method("multimesh_get_aabb", &VisualServer::multimesh_get_aabb);
    ClassDB::bind_method("multimesh_instance_get_transform", &VisualServer::multimesh_instance_get_transform);
    ClassDB::bind_method("multimesh_instance_get_transform_2d", &VisualServer::multimesh_instance_get_transform_2d);
    ClassDB::bind_method("multimesh_instance_get_color", &VisualServer::multimesh_instance_get_color);
    ClassDB::bind_method("multimesh_instance_get_custom_data", &VisualServer::multimesh_instance_get_custom_data);
    ClassDB::bind_method("multimesh_set_visible_instances", &VisualServer::multimesh_set_visible_instances);
    ClassDB::bind_method("multimesh_get_visible_instances", &VisualServer::multimesh_get_visible_instances);
    ClassDB::bind_method("multimesh_set_as_bulk_array", &VisualServer::multimesh_set_as_bulk_array);
    ClassDB::bind_method("immediate_create", &VisualServer::immediate_create);
    ClassDB::bind_method("immediate_begin", &VisualServer::immediate_begin, RID());
    ClassDB::bind_method("immediate_vertex", &VisualServer::immediate_vertex);
    // Implemented in this class on top of immediate_vertex, so a renderer that supplies the 3D
    // form supports this one as well.
    ClassDB::bind_method("immediate_vertex_2d", &VisualServer::immediate_vertex_2d);
    ClassDB::bind_method("immediate_normal", &VisualServer::immediate_normal);
    ClassDB::bind_method("immediate_tangent", &VisualServer::immediate_tangent);
    ClassDB::bind_method("immediate_color", &VisualServer::immediate_color);
    ClassDB::bind_method("immediate_uv", &VisualServer::immediate_uv);
    ClassDB::bind_method("immediate_uv2", &VisualServer::immediate_uv2);
    ClassDB::bind_method("immediate_end", &VisualServer::immediate_end);
    ClassDB::bind_method("immediate_clear", &VisualServer::immediate_clear);
    ClassDB::bind_method("immediate_set_material", &VisualServer::immediate_set_material);
    ClassDB::bind_method("immediate_get_material", &VisualServer::immediate_get_material);
    ClassDB::bind_method("skeleton_create", &VisualServer::skeleton_create);
    ClassDB::bind_method("skeleton_allocate", &VisualServer::skeleton_allocate, false);
    ClassDB::bind_method("skeleton_get_bone_count", &VisualServer::skeleton_get_bone_count);
    ClassDB::bind_method("skeleton_bone_set_transform", &VisualServer::skeleton_bone_set_transform);
    ClassDB::bind_method("skeleton_bone_get_transform", &VisualServer::skeleton_bone_get_transform);
    ClassDB::bind_method("skeleton_bone_set_transform_2d", &VisualServer::skeleton_bone_set_transform_2d);
    ClassDB::bind_method("skeleton_bone_get_transform_2d", &VisualServer::skeleton_bone_get_transform_2d);
    ClassDB::bind_method("directional_light_create", &VisualServer::directional_light_create);
    ClassDB::bind_method("omni_light_create", &VisualServer::omni_light_create);
    ClassDB::bind_method("spot_light_create", &VisualServer::spot_light_create);
    ClassDB::bind_method("light_set_color", &VisualServer::light_set_color);
    ClassDB::bind_method("light_set_param", &VisualServer::light_set_param);
    ClassDB::bind_method("light_set_shadow", &VisualServer::light_set_shadow);
    ClassDB::bind_method("light_set_shadow_color", &VisualServer::light_set_shadow_color);
    ClassDB::bind_method("light_set_projector", &VisualServer::light_set_projector);
    ClassDB::bind_method("light_set_negative", &VisualServer::light_set_negative);
    ClassDB::bind_method("light_set_cull_mask", &VisualServer::light_set_cull_mask);
    ClassDB::bind_method("light_set_reverse_cull_face_mode", &VisualServer::light_set_reverse_cull_face_mode);
    ClassDB::bind_method("light_set_use_gi", &VisualServer::light_set_use_gi);
    ClassDB::bind_method("light_set_bake_mode", &VisualServer::light_set_bake_mode);
    ClassDB::bind_method("light_omni_set_shadow_mode", &VisualServer::light_omni_set_shadow_mode);
    ClassDB::bind_method("light_omni_set_shadow_detail", &VisualServer::light_omni_set_shadow_detail);
    ClassDB::bind_method("light_directional_set_shadow_mode", &VisualServer::light_directional_set_shadow_mode);
    ClassDB::bind_method("light_directional_set_blend_splits", &VisualServer::light_directional_set_blend_splits);
    ClassDB::bind_method("light_directional_set_shadow_depth_range_mode", &VisualServer::light_directional_set_shadow_depth_range_mode);
    ClassDB::bind_method("reflection_probe_create", &VisualServer::reflection_probe_create);
    ClassDB::bind_method("reflection_probe_set_update_mode", &VisualServer::reflection_probe_set_update_mode);
    ClassDB::bind_method("reflection_probe_set_intensity", &VisualServer::reflection_probe_set_intensity);
    ClassDB::bind_method("reflection_probe_set_interior_ambient", &VisualServer::reflection_probe_set_interior_ambient);
    ClassDB::bind_method("reflection_probe_set_interior_ambient_energy", &VisualServer::reflection_probe_set_interior_ambient_energy);
    ClassDB::bind_method("reflection_probe_set_interior_ambient_probe_contribution", &VisualServer::reflection_probe_set_interior_ambient_probe_contribution);
    ClassDB::bind_method("reflection_probe_set_max_distance", &VisualServer::reflection_probe_set_max_distance);
    ClassDB::bind_method("reflection_probe_set_extents", &VisualServer::reflection_probe_set_extents);
    ClassDB::bind_method("reflection_probe_set_origin_offset", &VisualServer::reflection_probe_set_origin_offset);
    ClassDB::bind_method("reflection_probe_set_as_interior", &VisualServer::reflection_probe_set_as_interior);
    ClassDB::bind_method("reflection_probe_set_enable_box_projection", &VisualServer::reflection_probe_set_enable_box_projection);
    ClassDB::bind_method("reflection_probe_set_enable_shadows", &VisualServer::reflection_probe_set_enable_shadows);
    ClassDB::bind_method("reflection_probe_set_cull_mask", &VisualServer::reflection_probe_set_cull_mask);
    ClassDB::bind_method("gi_probe_create", &VisualServer::gi_probe_create);
    ClassDB::bind_method("gi_probe_set_bounds", &VisualServer::gi_probe_set_bounds);
    ClassDB::bind_method("gi_probe_get_bounds", &VisualServer::gi_probe_get_bounds);
    ClassDB::bind_method("gi_probe_set_cell_size", &VisualServer::gi_probe_set_cell_size);
    ClassDB::bind_method("gi_probe_get_cell_size", &VisualServer::gi_probe_get_cell_size);
    ClassDB::bind_method("gi_probe_set_to_cell_xform", &VisualServer::gi_probe_set_to_cell_xform);
    ClassDB::bind_method("gi_probe_get_to_cell_xform", &VisualServer::gi_probe_get_to_cell_xform);
    ClassDB::bind_method("gi_probe_set_dynamic_data", &VisualServer::gi_probe_set_dynamic_data);
    ClassDB::bind_method("gi_probe_get_dynamic_data", &VisualServer::gi_probe_get_dynamic_data);
    ClassDB::bind_method("gi_probe_set_dynamic_range", &VisualServer::gi_probe_set_dynamic_range);
    ClassDB::bind_method("gi_probe_get_dynamic_range", &VisualServer::gi_probe_get_dynamic_range);
    ClassDB::bind_method("gi_probe_set_energy", &VisualServer::gi_probe_set_energy);
    ClassDB::bind_method("gi_probe_get_energy", &VisualServer::gi_probe_get_energy);
    ClassDB::bind_method("gi_probe_set_bias", &VisualServer::gi_probe_set_bias);
    ClassDB::bind_method("gi_probe_get_bias", &VisualServer::gi_probe_get_bias);
    ClassDB::bind_method("gi_probe_set_normal_bias", &VisualServer::gi_probe_set_normal_bias);
    ClassDB::bind_method("gi_probe_get_normal_bias", &VisualServer::gi_probe_get_normal_bias);
    ClassDB::bind_method("gi_probe_set_propagation", &VisualServer::gi_probe_set_propagation);
    ClassDB::bind_method("gi_probe_get_propagation", &VisualServer::gi_probe_get_propagation);
    ClassDB::bind_method("gi_probe_set_interior", &VisualServer::gi_probe_set_interior);
    ClassDB::bind_method("gi_probe_is_interior", &VisualServer::gi_probe_is_interior);
    ClassDB::bind_method("gi_probe_set_compress", &VisualServer::gi_probe_set_compress);
    ClassDB::bind_method("gi_probe_is_compressed", &VisualServer::gi_probe_is_compressed);
    ClassDB::bind_method("lightmap_capture_create", &VisualServer::lightmap_capture_create);
    ClassDB::bind_method("lightmap_capture_set_bounds", &VisualServer::lightmap_capture_set_bounds);
    ClassDB::bind_method("lightmap_capture_get_bounds", &VisualServer::lightmap_capture_get_bounds);
    ClassDB::bind_method("lightmap_capture_set_octree", &VisualServer::lightmap_capture_set_octree);
    ClassDB::bind_method("lightmap_capture_set_octree_cell_transform", &VisualServer::lightmap_capture_set_octree_cell_transform);
    ClassDB::bind_method("lightmap_capture_get_octree_cell_transform", &VisualServer::lightmap_capture_get_octree_cell_transform);
    ClassDB::bind_method("lightmap_capture_set_octree_cell_subdiv", &VisualServer::lightmap_capture_set_octree_cell_subdiv);
    ClassDB::bind_method("lightmap_capture_get_octree_cell_subdiv", &VisualServer::lightmap_capture_get_octree_cell_subdiv);
    ClassDB::bind_method("lightmap_capture_get_octree", &VisualServer::lightmap_capture_get_octree);
    ClassDB::bind_method("lightmap_capture_set_energy", &VisualServer::lightmap_capture_set_energy);
    ClassDB::bind_method("lightmap_capture_get_energy", &VisualServer::lightmap_capture_get_energy);
    ClassDB::bind_method("lightmap_capture_set_interior", &VisualServer::lightmap_capture_set_interior);
    ClassDB::bind_method("lightmap_capture_is_interior", &VisualServer::lightmap_capture_is_interior);
    ClassDB::bind_method("particles_create", &VisualServer::particles_create);
    ClassDB::bind_method("particles_set_emitting", &VisualServer::particles_set_emitting);
    ClassDB::bind_method("particles_get_emitting", &VisualServer::particles_get_emitting);
    ClassDB::bind_method("particles_set_amount", &VisualServer::particles_set_amount);
    ClassDB::bind_method("particles_set_lifetime", &VisualServer::particles_set_lifetime);
    ClassDB::bind_method("particles_set_one_shot", &VisualServer::particles_set_one_shot);
    ClassDB::bind_method("particles_set_pre_process_time", &VisualServer::particles_set_pre_process_time);
    ClassDB::bind_method("particles_set_explosiveness_ratio", &VisualServer::particles_set_explosiveness_ratio);
    ClassDB::bind_method("particles_set_randomness_ratio", &VisualServer::particles_set_randomness_ratio);
    ClassDB::bind_method("particles_set_custom_aabb", &VisualServer::particles_set_custom_aabb);
    ClassDB::bind_method("particles_set_speed_scale", &VisualServer::particles_set_speed_scale);
    ClassDB::bind_method("particles_set_use_local_coordinates", &VisualServer::particles_set_use_local_coordinates);
    ClassDB::bind_method("particles_set_process_material", &VisualServer::particles_set_process_material);
    ClassDB::bind_method("particles_set_fixed_fps", &VisualServer::particles_set_fixed_fps);
    ClassDB::bind_method("particles_set_fractional_delta", &VisualServer::particles_set_fractional_delta);
    ClassDB::bind_method("particles_is_inactive", &VisualServer::particles_is_inactive);
    ClassDB::bind_method("particles_request_process", &VisualServer::particles_request_process);
    ClassDB::bind_method("particles_restart", &VisualServer::particles_restart);
    ClassDB::bind_method("particles_set_draw_order", &VisualServer::particles_set_draw_order);
    ClassDB::bind_method("particles_set_draw_passes", &VisualServer::particles_set_draw_passes);
    ClassDB::bind_method("particles_set_draw_pass_mesh", &VisualServer::particles_set_draw_pass_mesh);
    ClassDB::bind_method("particles_get_current_aabb", &VisualServer::particles_get_current_aabb);
    ClassDB::bind_method("particles_set_emission_transform", &VisualServer::particles_set_emission_transform);
    ClassDB::bind_method("camera_create", &VisualServer::camera_create);
    ClassDB::bind_method("camera_set_perspective", &VisualServer::camera_set_perspective);
    ClassDB::bind_method("camera_set_orthogonal", &VisualServer::camera_set_orthogonal);
    ClassDB::bind_method("camera_set_frustum", &VisualServer::camera_set_frustum);
    ClassDB::bind_method("camera_set_transform", &VisualServer::camera_set_transform);
    ClassDB::bind_method("camera_set_cull_mask", &VisualServer::camera_set_cull_mask);
    ClassDB::bind_method("camera_set_environment", &VisualServer::camera_set_environment);
    ClassDB::bind_method("camera_set_use_vertical_aspect", &VisualServer::camera_set_use_vertical_aspect);
    ClassDB::bind_method("viewport_create", &VisualServer::viewport_create);
    ClassDB::bind_method("viewport_set_use_arvr", &VisualServer::viewport_set_use_arvr);
    ClassDB::bind_method("viewport_set_size", &VisualServer::viewport_set_size);
    ClassDB::bind_method("viewport_set_active", &VisualServer::viewport_set_active);
    ClassDB::bind_method("viewport_set_parent_viewport", &VisualServer::viewport_set_parent_viewport);
    ClassDB::bind_method("viewport_attach_to_screen", &VisualServer::viewport_attach_to_screen, Rect2(0, 0, 0, 0), 0);
    ClassDB::bind_method("viewport_set_render_direct_to_screen", &VisualServer::viewport_set_render_direct_to_screen);
    ClassDB::bind_method("viewport_detach", &VisualServer::viewport_detach);
    ClassDB::bind_method("viewport_set_update_mode", &VisualServer::viewport_set_update_mode);
    ClassDB::bind_method("viewport_set_vflip", &VisualServer::viewport_set_vflip);
    ClassDB::bind_method("viewport_set_clear_mode", &VisualServer::viewport_set_clear_mode);
    ClassDB::bind_method("viewport_get_texture", &VisualServer::viewport_get_texture);
    ClassDB::bind_method("viewport_set_hide_scenario", &VisualServer::viewport_set_hide_scenario);
    ClassDB::bind_method("viewport_set_hide_canvas", &VisualServer::viewport_set_hide_canvas);
    ClassDB::bind_method("viewport_set_disable_environment", &VisualServer::viewport_set_disable_environment);
    ClassDB::bind_method("viewport_set_disable_3d", &VisualServer::viewport_set_disable_3d);
    ClassDB::bind_method("viewport_attach_camera", &VisualServer::viewport_attach_camera);
    ClassDB::bind_method("viewport_set_scenario", &VisualServer::viewport_set_scenario);
    ClassDB::bind_method("viewport_attach_canvas", &VisualServer::viewport_attach_canvas);
    ClassDB::bind_method("viewport_remove_canvas", &VisualServer::viewport_remove_canvas);
    ClassDB::bind_method("viewport_set_canvas_transform", &VisualServer::viewport_set_canvas_transform);
    ClassDB::bind_method("viewport_set_transparent_background", &VisualServer::viewport_set_transparent_background);
    ClassDB::bind_method("viewport_set_global_canvas_transform", &VisualServer::viewport_set_global_canvas_transform);
    ClassDB::bind_method("viewport_set_canvas_stacking", &VisualServer::viewport_set_canvas_stacking);
    ClassDB::bind_method("viewport_set_shadow_atlas_size", &VisualServer::viewport_set_shadow_atlas_size);
    ClassDB::bind_method("viewport_set_shadow_atlas_quadrant_subdivision", &VisualServer::viewport_set_shadow_atlas_quadrant_subdivision);
    ClassDB::bind_method("viewport_set_msaa", &VisualServer::viewport_set_msaa);
    ClassDB::bind_method("viewport_set_use_fxaa", &VisualServer::viewport_set_use_fxaa);
    ClassDB::bind_method("viewport_set_use_debanding", &VisualServer::viewport_set_use_debanding);
    ClassDB::bind_method("viewport_set_sharpen_intensity", &VisualServer::viewport_set_sharpen_intensity);
    ClassDB::bind_method("viewport_set_hdr", &VisualServer::viewport_set_hdr);
    ClassDB::bind_method("viewport_set_use_32_bpc_depth", &VisualServer::viewport_set_use_32_bpc_depth);
    ClassDB::bind_method("viewport_set_usage", &VisualServer::viewport_set_usage);
    ClassDB::bind_method("viewport_get_render_info", &VisualServer::viewport_get_render_info);
    ClassDB::bind_method("viewport_set_debug_draw", &VisualServer::viewport_set_debug_draw);
    ClassDB::bind_method("environment_create", &VisualServer::environment_create);
    ClassDB::bind_method("environment_set_background", &VisualServer::environment_set_background);
    ClassDB::bind_method("environment_set_sky", &VisualServer::environment_set_sky);
    ClassDB::bind_method("environment_set_sky_custom_fov", &VisualServer::environment_set_sky_custom_fov);
    ClassDB::bind_method("environment_set_sky_orientation", &VisualServer::environment_set_sky_orientation);
    ClassDB::bind_method("environment_set_bg_color", &VisualServer::environment_set_bg_color);
    ClassDB::bind_method("environment_set_bg_energy", &VisualServer::environment_set_bg_energy);
    ClassDB::bind_method("environment_set_canvas_max_layer", &VisualServer::environment_set_canvas_max_layer);
    ClassDB::bind_method("environment_set_ambient_light", &VisualServer::environment_set_ambient_light, 1.0, 0.0);
    ClassDB::bind_method("environment_set_dof_blur_near", &VisualServer::environment_set_dof_blur_near);
    ClassDB::bind_method("environment_set_dof_blur_far", &VisualServer::environment_set_dof_blur_far);
    ClassDB::bind_method("environment_set_glow", &VisualServer::environment_set_glow);
    ClassDB::bind_method("environment_set_tonemap", &VisualServer::environment_set_tonemap);
    ClassDB::bind_method("environment_set_adjustment", &VisualServer::environment_set_adjustment);
    ClassDB::bind_method("environment_set_ssr", &VisualServer::environment_set_ssr);
    ClassDB::bind_method("environment_set_ssao", &VisualServer::environment_set_ssao);
    ClassDB::bind_method("environment_set_fog", &VisualServer::environment_set_fog);
    ClassDB::bind_method("environment_set_fog_depth", &VisualServer::environment_set_fog_depth);
    ClassDB::bind_method("environment_set_fog_height", &VisualServer::environment_set_fog_height);
    ClassDB::bind_method("scenario_create", &VisualServer::scenario_create);
    ClassDB::bind_method("scenario_set_debug", &VisualServer::scenario_set_debug);
    ClassDB::bind_method("scenario_set_environment", &VisualServer::scenario_set_environment);
    ClassDB::bind_method("scenario_set_reflection_atlas_size", &VisualServer::scenario_set_reflection_atlas_size);
    ClassDB::bind_method("scenario_set_fallback_environment", &VisualServer::scenario_set_fallback_environment);
    // The form that takes a base and a scenario has a script name of its own, since methods are
    // registered by name. It is built below from instance_create and the setters.
    ClassDB::bind_method("instance_create2", &VisualServer::instance_create2);
    ClassDB::bind_method("instance_create", &VisualServer::instance_create);
    ClassDB::bind_method("instance_set_base", &VisualServer::instance_set_base);
    ClassDB::bind_method("instance_set_scenario", &VisualServer::instance_set_scenario);
    ClassDB::bind_method("instance_set_layer_mask", &VisualServer::instance_set_layer_mask);
    ClassDB::bind_method("instance_set_transform", &VisualServer::instance_set_transform);
    ClassDB::bind_method("instance_attach_object_instance_id", &VisualServer::instance_attach_object_instance_id);
    ClassDB::bind_method("instance_set_blend_shape_weight", &VisualServer::instance_set_blend_shape_weight);
    ClassDB::bind_method("instance_set_surface_material", &VisualServer::instance_set_surface_material);
    ClassDB::bind_method("instance_set_visible", &VisualServer::instance_set_visible);
    ClassDB::bind_method("instance_set_use_lightmap", &VisualServer::instance_set_use_lightmap, -1, Rect2(0, 0, 1, 1));
    ClassDB::bind_method("instance_set_custom_aabb", &VisualServer::instance_set_custom_aabb);
    ClassDB::bind_method("instance_attach_skeleton", &VisualServer::instance_attach_skeleton);
    ClassDB::bind_method("instance_set_exterior", &VisualServer::instance_set_exterior);
    ClassDB::bind_method("instance_set_extra_visibility_margin", &VisualServer::instance_set_extra_visibility_margin);
    ClassDB::bind_method("instance_geometry_set_flag", &VisualServer::instance_geometry_set_flag);
    ClassDB::bind_method("instance_geometry_set_cast_shadows_setting", &VisualServer::instance_geometry_set_cast_shadows_setting);
    ClassDB::bind_method("instance_geometry_set_material_override", &VisualServer::instance_geometry_set_material_override);
    ClassDB::bind_method("instance_geometry_set_material_overlay", &VisualServer::instance_geometry_set_material_overlay);
    ClassDB::bind_method("instance_geometry_set_draw_range", &VisualServer::instance_geometry_set_draw_range);
    ClassDB::bind_method("instance_geometry_set_as_instance_lod", &VisualServer::instance_geometry_set_as_instance_lod);
    // The three cull queries are bound through wrappers that return the ids they found as an Array
    // of integers. The default is for p_scenario, so a script may leave the scenario out and an
    // empty RID is passed on.
    ClassDB::bind_method("instances_cull_aabb", &VisualServer::_instances_cull_aabb_bind, RID());
    ClassDB::bind_method("instances_cull_ray", &VisualServer::_instances_cull_ray_bind, RID());
    ClassDB::bind_method("instances_cull_convex", &VisualServer::_instances_cull_convex_bind, RID());
    ClassDB::bind_method("canvas_create", &VisualServer::canvas_create);
    ClassDB::bind_method("canvas_set_item_mirroring", &VisualServer::canvas_set_item_mirroring);
    ClassDB::bind_method("canvas_set_modulate", &VisualServer::canvas_set_modulate);
    ClassDB::bind_method("canvas_item_create", &VisualServer::canvas_item_create);
    ClassDB::bind_method("canvas_item_set_parent", &VisualServer::canvas_item_set_parent);
    ClassDB::bind_method("canvas_item_set_visible", &VisualServer::canvas_item_set_visible);
    ClassDB::bind_method("canvas_item_set_light_mask", &VisualServer::canvas_item_set_light_mask);
    ClassDB::bind_method("canvas_item_set_transform", &VisualServer::canvas_item_set_transform);
    ClassDB::bind_method("canvas_item_set_clip", &VisualServer::canvas_item_set_clip);
    ClassDB::bind_method("canvas_item_set_distance_field_mode", &VisualServer::canvas_item_set_distance_field_mode);
    ClassDB::bind_method("canvas_item_set_custom_rect", &VisualServer::canvas_item_set_custom_rect, Rect2(0, 0, 0, 0));
    ClassDB::bind_method("canvas_item_set_modulate", &VisualServer::canvas_item_set_modulate);
    ClassDB::bind_method("canvas_item_set_self_modulate", &VisualServer::canvas_item_set_self_modulate);
    ClassDB::bind_method("canvas_item_set_draw_behind_parent", &VisualServer::canvas_item_set_draw_behind_parent);
    ClassDB::bind_method("canvas_item_add_line", &VisualServer::canvas_item_add_line, 1.0, false);
    ClassDB::bind_method("canvas_item_add_polyline", &VisualServer::canvas_item_add_polyline, 1.0, false);
    ClassDB::bind_method("canvas_item_add_rect", &VisualServer::canvas_item_add_rect);
    ClassDB::bind_method("canvas_item_add_circle", &VisualServer::canvas_item_add_circle);
    ClassDB::bind_method("canvas_item_add_texture_rect", &VisualServer::canvas_item_add_texture_rect, false, Color(1, 1, 1, 1), false, RID());
    ClassDB::bind_method("canvas_item_add_texture_rect_region", &VisualServer::canvas_item_add_texture_rect_region, Color(1, 1, 1, 1), false, RID(), true);
    ClassDB::bind_method("canvas_item_add_nine_patch", &VisualServer::canvas_item_add_nine_patch, NINE_PATCH_STRETCH, NINE_PATCH_STRETCH, true, Color(1, 1, 1, 1), RID());
    ClassDB::bind_method("canvas_item_add_primitive", &VisualServer::canvas_item_add_primitive, 1.0, RID());
    ClassDB::bind_method("canvas_item_add_polygon", &VisualServer::canvas_item_add_polygon, Vector<Vector2>(), RID(), RID(), false);
    ClassDB::bind_method("canvas_item_add_triangle_array", &VisualServer::canvas_item_add_triangle_array, Vector<Vector2>(), Vector<int>(), Vector<float>(), RID(), -1, RID(), false, false);
    ClassDB::bind_method("canvas_item_add_mesh", &VisualServer::canvas_item_add_mesh, Transform2D(), Color(1, 1, 1, 1), RID(), RID());
    ClassDB::bind_method("canvas_item_add_multimesh", &VisualServer::canvas_item_add_multimesh, RID());
    ClassDB::bind_method("canvas_item_add_particles", &VisualServer::canvas_item_add_particles);
    ClassDB::bind_method("canvas_item_add_set_transform", &VisualServer::canvas_item_add_set_transform);
    ClassDB::bind_method("canvas_item_add_clip_ignore", &VisualServer::canvas_item_add_clip_ignore);
    ClassDB::bind_method("canvas_item_set_sort_children_by_y", &VisualServer::canvas_item_set_sort_children_by_y);
    ClassDB::bind_method("canvas_item_set_z_index", &VisualServer::canvas_item_set_z_index);
    ClassDB::bind_method("canvas_item_set_z_as_relative_to_parent", &VisualServer::canvas_item_set_z_as_relative_to_parent);
    ClassDB::bind_method("canvas_item_set_copy_to_backbuffer", &VisualServer::canvas_item_set_copy_to_backbuffer);
    ClassDB::bind_method("canvas_item_clear", &VisualServer::canvas_item_clear);
    ClassDB::bind_method("canvas_item_set_draw_index", &VisualServer::canvas_item_set_draw_index);
    ClassDB::bind_method("canvas_item_set_material", &VisualServer::canvas_item_set_material);
    ClassDB::bind_method("canvas_item_set_use_parent_material", &VisualServer::canvas_item_set_use_parent_material);
    ClassDB::bind_method("canvas_light_create", &VisualServer::canvas_light_create);
    ClassDB::bind_method("canvas_light_attach_to_canvas", &VisualServer::canvas_light_attach_to_canvas);
    ClassDB::bind_method("canvas_light_set_enabled", &VisualServer::canvas_light_set_enabled);
    ClassDB::bind_method("canvas_light_set_scale", &VisualServer::canvas_light_set_scale);
    ClassDB::bind_method("canvas_light_set_transform", &VisualServer::canvas_light_set_transform);
    ClassDB::bind_method("canvas_light_set_texture", &VisualServer::canvas_light_set_texture);
    ClassDB::bind_method("canvas_light_set_texture_offset", &VisualServer::canvas_light_set_texture_offset);
    ClassDB::bind_method("canvas_light_set_color", &VisualServer::canvas_light_set_color);
    ClassDB::bind_method("canvas_light_set_height", &VisualServer::canvas_light_set_height);
    ClassDB::bind_method("canvas_light_set_energy", &VisualServer::canvas_light_set_energy);
    ClassDB::bind_method("canvas_light_set_z_range", &VisualServer::canvas_light_set_z_range);
    ClassDB::bind_method("canvas_light_set_layer_range", &VisualServer::canvas_light_set_layer_range);
    ClassDB::bind_method("canvas_light_set_item_cull_mask", &VisualServer::canvas_light_set_item_cull_mask);
    ClassDB::bind_method("canvas_light_set_item_shadow_cull_mask", &VisualServer::canvas_light_set_item_shadow_cull_mask);
    ClassDB::bind_method("canvas_light_set_mode", &VisualServer::canvas_light_set_mode);
    ClassDB::bind_method("canvas_light_set_shadow_enabled", &VisualServer::canvas_light_set_shadow_enabled);
    ClassDB::bind_method("canvas_light_set_shadow_buffer_size", &VisualServer::canvas_light_set_shadow_buffer_size);
    ClassDB::bind_method("canvas_light_set_shadow_gradient_length", &VisualServer::canvas_light_set_shadow_gradient_length);
    ClassDB::bind_method("canvas_light_set_shadow_filter", &VisualServer::canvas_light_set_shadow_filter);
    ClassDB::bind_method("canvas_light_set_shadow_color", &VisualServer::canvas_light_set_shadow_color);
    ClassDB::bind_method("canvas_light_set_shadow_smooth", &VisualServer::canvas_light_set_shadow_smooth);
    ClassDB::bind_method("canvas_light_occluder_create", &VisualServer::canvas_light_occluder_create);
    ClassDB::bind_method("canvas_light_occluder_attach_to_canvas", &VisualServer::canvas_light_occluder_attach_to_canvas);
    ClassDB::bind_method("canvas_light_occluder_set_enabled", &VisualServer::canvas_light_occluder_set_enabled);
    ClassDB::bind_method("canvas_light_occluder_set_polygon", &VisualServer::canvas_light_occluder_set_polygon);
    ClassDB::bind_method("canvas_light_occluder_set_transform", &VisualServer::canvas_light_occluder_set_transform);
    ClassDB::bind_method("canvas_light_occluder_set_light_mask", &VisualServer::canvas_light_occluder_set_light_mask);
    ClassDB::bind_method("canvas_occluder_polygon_create", &VisualServer::canvas_occluder_polygon_create);
    ClassDB::bind_method("canvas_occluder_polygon_set_shape", &VisualServer::canvas_occluder_polygon_set_shape);
    ClassDB::bind_method("canvas_occluder_polygon_set_shape_as_lines", &VisualServer::canvas_occluder_polygon_set_shape_as_lines);
    ClassDB::bind_method("canvas_occluder_polygon_set_cull_mode", &VisualServer::canvas_occluder_polygon_set_cull_mode);
    ClassDB::bind_method("black_bars_set_margins", &VisualServer::black_bars_set_margins);
    ClassDB::bind_method("black_bars_set_images", &VisualServer::black_bars_set_images);
    // Scripts see VisualServer::free under the name free_rid.
    ClassDB::bind_method("free_rid", &VisualServer::free);
    ClassDB::bind_method("request_frame_drawn_callback", &VisualServer::request_frame_drawn_callback);
    ClassDB::bind_method("has_changed", &VisualServer::has_changed, CHANGED_PRIORITY_ANY);
    ClassDB::bind_method("init", &VisualServer::init);
    ClassDB::bind_method("finish", &VisualServer::finish);
    ClassDB::bind_method("get_render_info", &VisualServer::get_render_info);
    ClassDB::bind_method("get_video_adapter_name", &VisualServer::get_video_adapter_name);
    ClassDB::bind_method("get_video_adapter_vendor", &VisualServer::get_video_adapter_vendor);
    ClassDB::bind_method("make_sphere_mesh", &VisualServer::make_sphere_mesh);
    ClassDB::bind_method("get_test_cube", &VisualServer::get_test_cube);
    ClassDB::bind_method("get_test_texture", &VisualServer::get_test_texture);
    ClassDB::bind_method("get_white_texture", &VisualServer::get_white_texture);
    ClassDB::bind_method("set_boot_image", &VisualServer::set_boot_image, true);
    ClassDB::bind_method("set_default_clear_color", &VisualServer::set_default_clear_color);
    ClassDB::bind_method("set_shader_time_scale", &VisualServer::set_shader_time_scale);
    ClassDB::bind_method("has_feature", &VisualServer::has_feature);
    ClassDB::bind_method("has_os_feature", &VisualServer::has_os_feature);
    ClassDB::bind_method("set_debug_generate_wireframes", &VisualServer::set_debug_generate_wireframes);
    ClassDB::bind_method("set_use_occlusion_culling", &VisualServer::set_use_occlusion_culling);
    ClassDB::bind_method("is_render_loop_enabled", &VisualServer::is_render_loop_enabled);
    ClassDB::bind_method("set_render_loop_enabled", &VisualServer::set_render_loop_enabled);

    // The property has no storage of its own: reading and writing go through the two methods named
    // here by string. Both have to stay bound under exactly these names, as they are just above.
    ClassDB::add_property(get_class_static(), PropertyInfo(Variant::BOOL, "render_loop_enabled"),
                          "set_render_loop_enabled", "is_render_loop_enabled");

    // Registered without an enumeration name: scripts see them as plain class constants.
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "NO_INDEX_ARRAY", NO_INDEX_ARRAY);
    // The number of bone indices and of weights per vertex. _surface_set_data requires arrays of
    // vertex count times this number, while its loops step by a literal 4, so the two have to
    // agree.
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ARRAY_WEIGHTS_SIZE", ARRAY_WEIGHTS_SIZE);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "CANVAS_ITEM_Z_MIN", CANVAS_ITEM_Z_MIN);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "CANVAS_ITEM_Z_MAX", CANVAS_ITEM_Z_MAX);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "MAX_GLOW_LEVELS", MAX_GLOW_LEVELS);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "MAX_CURSORS", MAX_CURSORS);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "MATERIAL_RENDER_PRIORITY_MIN", MATERIAL_RENDER_PRIORITY_MIN);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "MATERIAL_RENDER_PRIORITY_MAX", MATERIAL_RENDER_PRIORITY_MAX);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "CUBEMAP_LEFT", CUBEMAP_LEFT);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "CUBEMAP_RIGHT", CUBEMAP_RIGHT);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "CUBEMAP_BOTTOM", CUBEMAP_BOTTOM);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "CUBEMAP_TOP", CUBEMAP_TOP);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "CUBEMAP_FRONT", CUBEMAP_FRONT);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "CUBEMAP_BACK", CUBEMAP_BACK);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "TEXTURE_TYPE_2D", TEXTURE_TYPE_2D);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "TEXTURE_TYPE_CUBEMAP", TEXTURE_TYPE_CUBEMAP);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "TEXTURE_TYPE_2D_ARRAY", TEXTURE_TYPE_2D_ARRAY);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "TEXTURE_TYPE_3D", TEXTURE_TYPE_3D);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "TEXTURE_FLAG_MIPMAPS", TEXTURE_FLAG_MIPMAPS);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "TEXTURE_FLAG_REPEAT", TEXTURE_FLAG_REPEAT);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "TEXTURE_FLAG_FILTER", TEXTURE_FLAG_FILTER);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "TEXTURE_FLAG_ANISOTROPIC_FILTER", TEXTURE_FLAG_ANISOTROPIC_FILTER);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "TEXTURE_FLAG_CONVERT_TO_LINEAR", TEXTURE_FLAG_CONVERT_TO_LINEAR);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "TEXTURE_FLAG_MIRRORED_REPEAT", TEXTURE_FLAG_MIRRORED_REPEAT);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "TEXTURE_FLAG_USED_FOR_STREAMING", TEXTURE_FLAG_USED_FOR_STREAMING);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "TEXTURE_FLAGS_DEFAULT", TEXTURE_FLAGS_DEFAULT);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "SHADER_SPATIAL", SHADER_SPATIAL);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "SHADER_CANVAS_ITEM", SHADER_CANVAS_ITEM);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "SHADER_PARTICLES", SHADER_PARTICLES);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "SHADER_MAX", SHADER_MAX);
    // These are positions in the array of arrays that describes a surface. The entry at
    // ARRAY_NORMAL, for example, holds the normals, or nil when the surface has none.
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ARRAY_VERTEX", ARRAY_VERTEX);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ARRAY_NORMAL", ARRAY_NORMAL);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ARRAY_TANGENT", ARRAY_TANGENT);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ARRAY_COLOR", ARRAY_COLOR);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ARRAY_TEX_UV", ARRAY_TEX_UV);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ARRAY_TEX_UV2", ARRAY_TEX_UV2);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ARRAY_BONES", ARRAY_BONES);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ARRAY_WEIGHTS", ARRAY_WEIGHTS);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ARRAY_INDEX", ARRAY_INDEX);
    // The length that mesh_add_surface_from_arrays demands of the outer array, whatever number of
    // slots are filled, and the length of what mesh_surface_get_arrays returns on success.
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ARRAY_MAX", ARRAY_MAX);
    // The presence bits of the format mask, with the bit of a slot at the position of its slot
    // number. The packing code tests them as 1u << i, so these values and the slot numbers above
    // cannot be changed independently.
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ARRAY_FORMAT_VERTEX", ARRAY_FORMAT_VERTEX);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ARRAY_FORMAT_NORMAL", ARRAY_FORMAT_NORMAL);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ARRAY_FORMAT_TANGENT", ARRAY_FORMAT_TANGENT);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ARRAY_FORMAT_COLOR", ARRAY_FORMAT_COLOR);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ARRAY_FORMAT_TEX_UV", ARRAY_FORMAT_TEX_UV);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ARRAY_FORMAT_TEX_UV2", ARRAY_FORMAT_TEX_UV2);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ARRAY_FORMAT_BONES", ARRAY_FORMAT_BONES);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ARRAY_FORMAT_WEIGHTS", ARRAY_FORMAT_WEIGHTS);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ARRAY_FORMAT_INDEX", ARRAY_FORMAT_INDEX);
    // Compression bits follow the slot order too: the bit of a slot is ARRAY_COMPRESS_VERTEX
    // shifted left by the slot number, which is how _element_size and both packing directions look
    // it up. For bones and indices the bit has no effect on the packing here, since bone width
    // comes from ARRAY_FLAG_USE_16_BIT_BONES and index width from the vertex count.
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ARRAY_COMPRESS_VERTEX", ARRAY_COMPRESS_VERTEX);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ARRAY_COMPRESS_NORMAL", ARRAY_COMPRESS_NORMAL);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ARRAY_COMPRESS_TANGENT", ARRAY_COMPRESS_TANGENT);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ARRAY_COMPRESS_COLOR", ARRAY_COMPRESS_COLOR);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ARRAY_COMPRESS_TEX_UV", ARRAY_COMPRESS_TEX_UV);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ARRAY_COMPRESS_TEX_UV2", ARRAY_COMPRESS_TEX_UV2);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ARRAY_COMPRESS_BONES", ARRAY_COMPRESS_BONES);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ARRAY_COMPRESS_WEIGHTS", ARRAY_COMPRESS_WEIGHTS);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ARRAY_COMPRESS_INDEX", ARRAY_COMPRESS_INDEX);
    // mesh_add_surface_from_arrays sets or clears this flag by the type of the vertex array, 2D or
    // 3D points, and the 16-bit bone flag by the largest bone index. Where the surface has that
    // data, the data wins over what the caller's mask says.
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ARRAY_FLAG_USE_2D_VERTICES", ARRAY_FLAG_USE_2D_VERTICES);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ARRAY_FLAG_USE_16_BIT_BONES", ARRAY_FLAG_USE_16_BIT_BONES);
    // Stores normals and tangents as two numbers instead of three or four. _element_size picks 2
    // or 4 bytes for them depending on which of the two are present and compressed.
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ARRAY_FLAG_USE_OCTAHEDRAL_COMPRESSION", ARRAY_FLAG_USE_OCTAHEDRAL_COMPRESSION);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ARRAY_COMPRESS_DEFAULT", ARRAY_COMPRESS_DEFAULT);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "PRIMITIVE_POINTS", PRIMITIVE_POINTS);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "PRIMITIVE_LINES", PRIMITIVE_LINES);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "PRIMITIVE_LINE_STRIP", PRIMITIVE_LINE_STRIP);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "PRIMITIVE_LINE_LOOP", PRIMITIVE_LINE_LOOP);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "PRIMITIVE_TRIANGLES", PRIMITIVE_TRIANGLES);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "PRIMITIVE_TRIANGLE_STRIP", PRIMITIVE_TRIANGLE_STRIP);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "PRIMITIVE_TRIANGLE_FAN", PRIMITIVE_TRIANGLE_FAN);
    // One past the last primitive type; mesh_add_surface_from_arrays refuses p_primitive values
    // from here up.
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "PRIMITIVE_MAX", PRIMITIVE_MAX);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "BLEND_SHAPE_MODE_NORMALIZED", BLEND_SHAPE_MODE_NORMALIZED);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "BLEND_SHAPE_MODE_RELATIVE", BLEND_SHAPE_MODE_RELATIVE);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "LIGHT_DIRECTIONAL", LIGHT_DIRECTIONAL);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "LIGHT_OMNI", LIGHT_OMNI);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "LIGHT_SPOT", LIGHT_SPOT);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "LIGHT_PARAM_ENERGY", LIGHT_PARAM_ENERGY);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "LIGHT_PARAM_INDIRECT_ENERGY", LIGHT_PARAM_INDIRECT_ENERGY);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "LIGHT_PARAM_SIZE", LIGHT_PARAM_SIZE);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "LIGHT_PARAM_SPECULAR", LIGHT_PARAM_SPECULAR);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "LIGHT_PARAM_RANGE", LIGHT_PARAM_RANGE);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "LIGHT_PARAM_ATTENUATION", LIGHT_PARAM_ATTENUATION);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "LIGHT_PARAM_SPOT_ANGLE", LIGHT_PARAM_SPOT_ANGLE);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "LIGHT_PARAM_SPOT_ATTENUATION", LIGHT_PARAM_SPOT_ATTENUATION);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "LIGHT_PARAM_CONTACT_SHADOW_SIZE", LIGHT_PARAM_CONTACT_SHADOW_SIZE);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "LIGHT_PARAM_SHADOW_MAX_DISTANCE", LIGHT_PARAM_SHADOW_MAX_DISTANCE);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "LIGHT_PARAM_SHADOW_SPLIT_1_OFFSET", LIGHT_PARAM_SHADOW_SPLIT_1_OFFSET);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "LIGHT_PARAM_SHADOW_SPLIT_2_OFFSET", LIGHT_PARAM_SHADOW_SPLIT_2_OFFSET);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "LIGHT_PARAM_SHADOW_SPLIT_3_OFFSET", LIGHT_PARAM_SHADOW_SPLIT_3_OFFSET);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "LIGHT_PARAM_SHADOW_NORMAL_BIAS", LIGHT_PARAM_SHADOW_NORMAL_BIAS);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "LIGHT_PARAM_SHADOW_BIAS", LIGHT_PARAM_SHADOW_BIAS);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "LIGHT_PARAM_SHADOW_BIAS_SPLIT_SCALE", LIGHT_PARAM_SHADOW_BIAS_SPLIT_SCALE);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "LIGHT_PARAM_MAX", LIGHT_PARAM_MAX);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "LIGHT_BAKE_DISABLED", LIGHT_BAKE_DISABLED);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "LIGHT_BAKE_INDIRECT", LIGHT_BAKE_INDIRECT);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "LIGHT_BAKE_ALL", LIGHT_BAKE_ALL);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "LIGHT_OMNI_SHADOW_DUAL_PARABOLOID", LIGHT_OMNI_SHADOW_DUAL_PARABOLOID);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "LIGHT_OMNI_SHADOW_CUBE", LIGHT_OMNI_SHADOW_CUBE);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "LIGHT_OMNI_SHADOW_DETAIL_VERTICAL", LIGHT_OMNI_SHADOW_DETAIL_VERTICAL);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "LIGHT_OMNI_SHADOW_DETAIL_HORIZONTAL", LIGHT_OMNI_SHADOW_DETAIL_HORIZONTAL);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "LIGHT_DIRECTIONAL_SHADOW_ORTHOGONAL", LIGHT_DIRECTIONAL_SHADOW_ORTHOGONAL);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "LIGHT_DIRECTIONAL_SHADOW_PARALLEL_2_SPLITS", LIGHT_DIRECTIONAL_SHADOW_PARALLEL_2_SPLITS);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "LIGHT_DIRECTIONAL_SHADOW_PARALLEL_4_SPLITS", LIGHT_DIRECTIONAL_SHADOW_PARALLEL_4_SPLITS);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "LIGHT_DIRECTIONAL_SHADOW_DEPTH_RANGE_STABLE", LIGHT_DIRECTIONAL_SHADOW_DEPTH_RANGE_STABLE);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "LIGHT_DIRECTIONAL_SHADOW_DEPTH_RANGE_OPTIMIZED", LIGHT_DIRECTIONAL_SHADOW_DEPTH_RANGE_OPTIMIZED);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "VIEWPORT_UPDATE_DISABLED", VIEWPORT_UPDATE_DISABLED);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "VIEWPORT_UPDATE_ONCE", VIEWPORT_UPDATE_ONCE);
    // The update mode with which a new VisualServerViewport::Viewport record starts.
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "VIEWPORT_UPDATE_WHEN_VISIBLE", VIEWPORT_UPDATE_WHEN_VISIBLE);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "VIEWPORT_UPDATE_ALWAYS", VIEWPORT_UPDATE_ALWAYS);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "VIEWPORT_CLEAR_ALWAYS", VIEWPORT_CLEAR_ALWAYS);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "VIEWPORT_CLEAR_NEVER", VIEWPORT_CLEAR_NEVER);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "VIEWPORT_CLEAR_ONLY_NEXT_FRAME", VIEWPORT_CLEAR_ONLY_NEXT_FRAME);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "VIEWPORT_MSAA_DISABLED", VIEWPORT_MSAA_DISABLED);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "VIEWPORT_MSAA_2X", VIEWPORT_MSAA_2X);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "VIEWPORT_MSAA_4X", VIEWPORT_MSAA_4X);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "VIEWPORT_MSAA_8X", VIEWPORT_MSAA_8X);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "VIEWPORT_MSAA_16X", VIEWPORT_MSAA_16X);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "VIEWPORT_MSAA_EXT_2X", VIEWPORT_MSAA_EXT_2X);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "VIEWPORT_MSAA_EXT_4X", VIEWPORT_MSAA_EXT_4X);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "VIEWPORT_USAGE_2D", VIEWPORT_USAGE_2D);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "VIEWPORT_USAGE_2D_NO_SAMPLING", VIEWPORT_USAGE_2D_NO_SAMPLING);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "VIEWPORT_USAGE_3D", VIEWPORT_USAGE_3D);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "VIEWPORT_USAGE_3D_NO_EFFECTS", VIEWPORT_USAGE_3D_NO_EFFECTS);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "VIEWPORT_RENDER_INFO_OBJECTS_IN_FRAME", VIEWPORT_RENDER_INFO_OBJECTS_IN_FRAME);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "VIEWPORT_RENDER_INFO_VERTICES_IN_FRAME", VIEWPORT_RENDER_INFO_VERTICES_IN_FRAME);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "VIEWPORT_RENDER_INFO_MATERIAL_CHANGES_IN_FRAME", VIEWPORT_RENDER_INFO_MATERIAL_CHANGES_IN_FRAME);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "VIEWPORT_RENDER_INFO_SHADER_CHANGES_IN_FRAME", VIEWPORT_RENDER_INFO_SHADER_CHANGES_IN_FRAME);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "VIEWPORT_RENDER_INFO_SURFACE_CHANGES_IN_FRAME", VIEWPORT_RENDER_INFO_SURFACE_CHANGES_IN_FRAME);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "VIEWPORT_RENDER_INFO_DRAW_CALLS_IN_FRAME", VIEWPORT_RENDER_INFO_DRAW_CALLS_IN_FRAME);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "VIEWPORT_RENDER_INFO_2D_ITEMS_IN_FRAME", VIEWPORT_RENDER_INFO_2D_ITEMS_IN_FRAME);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "VIEWPORT_RENDER_INFO_2D_DRAW_CALLS_IN_FRAME", VIEWPORT_RENDER_INFO_2D_DRAW_CALLS_IN_FRAME);
    // Also the length of the render_info array in VisualServerViewport::Viewport, so a new counter
    // has to be numbered below it.
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "VIEWPORT_RENDER_INFO_MAX", VIEWPORT_RENDER_INFO_MAX);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "VIEWPORT_DEBUG_DRAW_DISABLED", VIEWPORT_DEBUG_DRAW_DISABLED);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "VIEWPORT_DEBUG_DRAW_UNSHADED", VIEWPORT_DEBUG_DRAW_UNSHADED);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "VIEWPORT_DEBUG_DRAW_OVERDRAW", VIEWPORT_DEBUG_DRAW_OVERDRAW);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "VIEWPORT_DEBUG_DRAW_WIREFRAME", VIEWPORT_DEBUG_DRAW_WIREFRAME);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "SCENARIO_DEBUG_DISABLED", SCENARIO_DEBUG_DISABLED);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "SCENARIO_DEBUG_WIREFRAME", SCENARIO_DEBUG_WIREFRAME);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "SCENARIO_DEBUG_OVERDRAW", SCENARIO_DEBUG_OVERDRAW);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "SCENARIO_DEBUG_SHADELESS", SCENARIO_DEBUG_SHADELESS);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "INSTANCE_NONE", INSTANCE_NONE);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "INSTANCE_MESH", INSTANCE_MESH);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "INSTANCE_MULTIMESH", INSTANCE_MULTIMESH);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "INSTANCE_IMMEDIATE", INSTANCE_IMMEDIATE);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "INSTANCE_PARTICLES", INSTANCE_PARTICLES);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "INSTANCE_LIGHT", INSTANCE_LIGHT);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "INSTANCE_REFLECTION_PROBE", INSTANCE_REFLECTION_PROBE);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "INSTANCE_GI_PROBE", INSTANCE_GI_PROBE);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "INSTANCE_LIGHTMAP_CAPTURE", INSTANCE_LIGHTMAP_CAPTURE);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "INSTANCE_MAX", INSTANCE_MAX);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "INSTANCE_GEOMETRY_MASK", INSTANCE_GEOMETRY_MASK);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "INSTANCE_FLAG_USE_BAKED_LIGHT", INSTANCE_FLAG_USE_BAKED_LIGHT);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "INSTANCE_FLAG_DRAW_NEXT_FRAME_IF_VISIBLE", INSTANCE_FLAG_DRAW_NEXT_FRAME_IF_VISIBLE);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "INSTANCE_FLAG_MAX", INSTANCE_FLAG_MAX);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "SHADOW_CASTING_SETTING_OFF", SHADOW_CASTING_SETTING_OFF);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "SHADOW_CASTING_SETTING_ON", SHADOW_CASTING_SETTING_ON);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "SHADOW_CASTING_SETTING_DOUBLE_SIDED", SHADOW_CASTING_SETTING_DOUBLE_SIDED);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "SHADOW_CASTING_SETTING_SHADOWS_ONLY", SHADOW_CASTING_SETTING_SHADOWS_ONLY);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "NINE_PATCH_STRETCH", NINE_PATCH_STRETCH);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "NINE_PATCH_TILE", NINE_PATCH_TILE);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "NINE_PATCH_TILE_FIT", NINE_PATCH_TILE_FIT);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "CANVAS_LIGHT_MODE_ADD", CANVAS_LIGHT_MODE_ADD);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "CANVAS_LIGHT_MODE_SUB", CANVAS_LIGHT_MODE_SUB);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "CANVAS_LIGHT_MODE_MIX", CANVAS_LIGHT_MODE_MIX);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "CANVAS_LIGHT_MODE_MASK", CANVAS_LIGHT_MODE_MASK);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "CANVAS_LIGHT_FILTER_NONE", CANVAS_LIGHT_FILTER_NONE);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "CANVAS_LIGHT_FILTER_PCF3", CANVAS_LIGHT_FILTER_PCF3);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "CANVAS_LIGHT_FILTER_PCF5", CANVAS_LIGHT_FILTER_PCF5);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "CANVAS_LIGHT_FILTER_PCF7", CANVAS_LIGHT_FILTER_PCF7);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "CANVAS_LIGHT_FILTER_PCF9", CANVAS_LIGHT_FILTER_PCF9);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "CANVAS_LIGHT_FILTER_PCF13", CANVAS_LIGHT_FILTER_PCF13);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "CANVAS_OCCLUDER_POLYGON_CULL_DISABLED", CANVAS_OCCLUDER_POLYGON_CULL_DISABLED);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "CANVAS_OCCLUDER_POLYGON_CULL_CLOCKWISE", CANVAS_OCCLUDER_POLYGON_CULL_CLOCKWISE);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "CANVAS_OCCLUDER_POLYGON_CULL_COUNTER_CLOCKWISE", CANVAS_OCCLUDER_POLYGON_CULL_COUNTER_CLOCKWISE);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "INFO_OBJECTS_IN_FRAME", INFO_OBJECTS_IN_FRAME);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "INFO_VERTICES_IN_FRAME", INFO_VERTICES_IN_FRAME);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "INFO_MATERIAL_CHANGES_IN_FRAME", INFO_MATERIAL_CHANGES_IN_FRAME);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "INFO_SHADER_CHANGES_IN_FRAME", INFO_SHADER_CHANGES_IN_FRAME);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "INFO_SHADER_COMPILES_IN_FRAME", INFO_SHADER_COMPILES_IN_FRAME);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "INFO_SURFACE_CHANGES_IN_FRAME", INFO_SURFACE_CHANGES_IN_FRAME);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "INFO_DRAW_CALLS_IN_FRAME", INFO_DRAW_CALLS_IN_FRAME);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "INFO_2D_ITEMS_IN_FRAME", INFO_2D_ITEMS_IN_FRAME);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "INFO_2D_DRAW_CALLS_IN_FRAME", INFO_2D_DRAW_CALLS_IN_FRAME);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "INFO_USAGE_VIDEO_MEM_TOTAL", INFO_USAGE_VIDEO_MEM_TOTAL);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "INFO_VIDEO_MEM_USED", INFO_VIDEO_MEM_USED);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "INFO_TEXTURE_MEM_USED", INFO_TEXTURE_MEM_USED);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "INFO_VERTEX_MEM_USED", INFO_VERTEX_MEM_USED);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "FEATURE_SHADERS", FEATURE_SHADERS);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "FEATURE_MULTITHREADED", FEATURE_MULTITHREADED);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "MULTIMESH_TRANSFORM_2D", MULTIMESH_TRANSFORM_2D);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "MULTIMESH_TRANSFORM_3D", MULTIMESH_TRANSFORM_3D);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "MULTIMESH_COLOR_NONE", MULTIMESH_COLOR_NONE);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "MULTIMESH_COLOR_8BIT", MULTIMESH_COLOR_8BIT);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "MULTIMESH_COLOR_FLOAT", MULTIMESH_COLOR_FLOAT);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "MULTIMESH_CUSTOM_DATA_NONE", MULTIMESH_CUSTOM_DATA_NONE);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "MULTIMESH_CUSTOM_DATA_8BIT", MULTIMESH_CUSTOM_DATA_8BIT);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "MULTIMESH_CUSTOM_DATA_FLOAT", MULTIMESH_CUSTOM_DATA_FLOAT);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "REFLECTION_PROBE_UPDATE_ONCE", REFLECTION_PROBE_UPDATE_ONCE);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "REFLECTION_PROBE_UPDATE_ALWAYS", REFLECTION_PROBE_UPDATE_ALWAYS);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "PARTICLES_DRAW_ORDER_INDEX", PARTICLES_DRAW_ORDER_INDEX);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "PARTICLES_DRAW_ORDER_LIFETIME", PARTICLES_DRAW_ORDER_LIFETIME);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "PARTICLES_DRAW_ORDER_VIEW_DEPTH", PARTICLES_DRAW_ORDER_VIEW_DEPTH);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ENV_BG_CLEAR_COLOR", ENV_BG_CLEAR_COLOR);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ENV_BG_COLOR", ENV_BG_COLOR);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ENV_BG_SKY", ENV_BG_SKY);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ENV_BG_COLOR_SKY", ENV_BG_COLOR_SKY);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ENV_BG_CANVAS", ENV_BG_CANVAS);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ENV_BG_KEEP", ENV_BG_KEEP);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ENV_BG_MAX", ENV_BG_MAX);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ENV_DOF_BLUR_QUALITY_LOW", ENV_DOF_BLUR_QUALITY_LOW);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ENV_DOF_BLUR_QUALITY_MEDIUM", ENV_DOF_BLUR_QUALITY_MEDIUM);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ENV_DOF_BLUR_QUALITY_HIGH", ENV_DOF_BLUR_QUALITY_HIGH);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "GLOW_BLEND_MODE_ADDITIVE", GLOW_BLEND_MODE_ADDITIVE);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "GLOW_BLEND_MODE_SCREEN", GLOW_BLEND_MODE_SCREEN);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "GLOW_BLEND_MODE_SOFTLIGHT", GLOW_BLEND_MODE_SOFTLIGHT);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "GLOW_BLEND_MODE_REPLACE", GLOW_BLEND_MODE_REPLACE);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ENV_TONE_MAPPER_LINEAR", ENV_TONE_MAPPER_LINEAR);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ENV_TONE_MAPPER_REINHARD", ENV_TONE_MAPPER_REINHARD);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ENV_TONE_MAPPER_FILMIC", ENV_TONE_MAPPER_FILMIC);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ENV_TONE_MAPPER_ACES", ENV_TONE_MAPPER_ACES);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ENV_TONE_MAPPER_ACES_FITTED", ENV_TONE_MAPPER_ACES_FITTED);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ENV_SSAO_QUALITY_LOW", ENV_SSAO_QUALITY_LOW);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ENV_SSAO_QUALITY_MEDIUM", ENV_SSAO_QUALITY_MEDIUM);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ENV_SSAO_QUALITY_HIGH", ENV_SSAO_QUALITY_HIGH);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ENV_SSAO_BLUR_DISABLED", ENV_SSAO_BLUR_DISABLED);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ENV_SSAO_BLUR_1x1", ENV_SSAO_BLUR_1x1);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ENV_SSAO_BLUR_2x2", ENV_SSAO_BLUR_2x2);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "ENV_SSAO_BLUR_3x3", ENV_SSAO_BLUR_3x3);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "CHANGED_PRIORITY_ANY", CHANGED_PRIORITY_ANY);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "CHANGED_PRIORITY_LOW", CHANGED_PRIORITY_LOW);
    ClassDB::bind_integer_constant(get_class_static(), StringName(), "CHANGED_PRIORITY_HIGH", CHANGED_PRIORITY_HIGH);

    // Both signals are declared without arguments, so handlers connected to them receive no
    // parameters.
    ClassDB::add_signal(get_class_static(), MethodInfo("frame_pre_draw"));
    ClassDB::add_signal(get_class_static(), MethodInfo("frame_post_draw"));
}

// -- Script forms of the list operations ------------------------------------------------------------

Array VisualServer::_texture_debug_usage_bind() {
    // Collects the records in a local List and flattens them into one Dictionary per texture, in
    // list order. Scripts read the entries by the key strings below, which makes those strings
    // part of the interface.
    List<TextureInfo> list;
    texture_debug_usage(&list);
    Array result;
    for (const List<TextureInfo>::Element *E = list.front(); E; E = E->next()) {
        const TextureInfo &info = E->get();
        Dictionary record;
        record["texture"] = info.texture;
        // The casts choose the integer form of Variant. The format is an enumeration, so a script
        // receives it as its number and not as a name; fill_texture_usage is the place that
        // produces the readable form.
        record["width"] = (int64_t)info.width;
        record["height"] = (int64_t)info.height;
        record["depth"] = (int64_t)info.depth;
        record["format"] = (int64_t)info.format;
        record["bytes"] = (int64_t)info.bytes;
        record["path"] = info.path;
        // When the array cannot grow, the call ends with an empty Array, so a script gets either
        // the complete list or nothing, not a shortened list that looks complete. The other
        // wrappers follow the same rule.
        ERR_FAIL_COND_V(result.push_back(record) != OK, Array());
    }
    return result;
}

Array VisualServer::_shader_get_param_list_bind(RID p_shader) const {
    // The shader fills a List of PropertyInfo, and the conversion of PropertyInfo to Dictionary
    // decides the keys that scripts see. A shader without parameters gives an empty Array.
    List<PropertyInfo> list;
    shader_get_param_list(p_shader, &list);
    Array result;
    for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        ERR_FAIL_COND_V(result.push_back(Dictionary(E->get())) != OK, Array());
    }
    return result;
}

Array VisualServer::_mesh_surface_get_skeleton_aabb_bind(RID p_mesh, int p_surface) const {
    // _surface_set_data marks a bone without weighted vertices by a box of size (-1, -1, -1). Such
    // entries are passed on and not filtered out, because removing one would shift the boxes
    // behind it away from their bone index.
    const Vector<AABB> boxes = mesh_surface_get_skeleton_aabb(p_mesh, p_surface);
    Array result;
    for (int i = 0; i < boxes.size(); i++) {
        ERR_FAIL_COND_V(result.push_back(boxes[i]) != OK, Array());
    }
    return result;
}

namespace {

// Shared by the three cull wrappers. The ids are converted to int64_t, the integer type of
// Variant. An empty input gives an empty Array, so a query that finds nothing is not an error.
Array object_ids_to_array(const Vector<ObjectID> &p_ids) {
    Array result;
    for (int i = 0; i < p_ids.size(); i++) {
        ERR_FAIL_COND_V(result.push_back((int64_t)p_ids[i]) != OK, Array());
    }
    return result;
}

} // namespace

Array VisualServer::_instances_cull_aabb_bind(const AABB &p_aabb, RID p_scenario) const {
    return object_ids_to_array(instances_cull_aabb(p_aabb, p_scenario));
}

Array VisualServer::_instances_cull_ray_bind(const Vector3 &p_from, const Vector3 &p_to, RID p_scenario) const {
    return object_ids_to_array(instances_cull_ray(p_from, p_to, p_scenario));
}

// Turns the untyped Array of a script into planes before asking the real query. The planes are
// passed on in the order given.
Array VisualServer::_instances_cull_convex_bind(const Array &p_convex, RID p_scenario) const {
    Vector<Plane> planes;
    for (int i = 0; i < p_convex.size(); i++) {
        const Variant &v = p_convex[i];
        // One entry that is not a Plane rejects the whole call. Skipping it instead would drop a
        // boundary of the volume and return objects that lie outside the volume the script
        // described.
        ERR_FAIL_COND_V(v.get_type() != Variant::PLANE, Array());
        ERR_FAIL_COND_V(planes.push_back(Plane(v)), Array());
    }
    return object_ids_to_array(instances_cull_convex(planes, p_scenario));
}

// -- Operations the interface implements itself -----------------------------------------------------

RID VisualServer::texture_create_from_image(const Ref<Image> &p_image, uint32_t p_flags) {
    // The image is checked before a texture is created, so an empty reference costs no server
    // resource and gives an empty RID.
    ERR_FAIL_COND_V(!p_image.is_valid(), RID());
    const RID texture = texture_create();
    // Allocation fixes the size, format and flags and comes before texture_set_data, which fills
    // the storage reserved here. The size and the format are taken from the image itself, so the
    // two calls agree. The depth is 0, as the texture is two-dimensional.
    texture_allocate(texture, p_image->get_width(), p_image->get_height(), 0, p_image->get_format(), TEXTURE_TYPE_2D,
                     p_flags);
    ERR_FAIL_COND_V(!texture.is_valid(), texture);
    texture_set_data(texture, p_image);
    // No reference to the texture is kept by this method, so freeing it is up to the caller.
    return texture;
}

// Appends one entry per texture to r_usage without emptying it first, so a caller can collect
// several kinds of resource in one list. r_usage has to point to a list.
void VisualServer::fill_texture_usage(List<ResourceUsageEntry> *r_usage) {
    List<TextureInfo> textures;
    texture_debug_usage(&textures);
    for (const List<TextureInfo>::Element *E = textures.front(); E; E = E->next()) {
        const TextureInfo &info = E->get();
        ResourceUsageEntry entry;
        entry.path = info.path;
        entry.type = "Texture";
        entry.id = info.texture;
        entry.vram = info.bytes;
        // Builds a readable description: a texture of 64 by 32 starts as "64x32", and the name of
        // its pixel format follows after a space.
        entry.format = itos(info.width) + "x" + itos(info.height);
        // A depth of 0 means that the texture has no third dimension, and the text keeps two
        // numbers; a depth of 8 extends the example to "64x32x8".
        if (info.depth != 0) {
            entry.format += "x" + itos(info.depth);
        }
        entry.format += " " + Image::get_format_name(info.format);
        r_usage->push_back(entry);
    }
}

// Its caller needs no server at hand, since it goes through the singleton. Before a server is
// constructed and after it is destroyed, r_usage is left as it was and no error is raised.
void VisualServer::_debugger_get_resource_usage(List<ResourceUsageEntry> *r_usage) {
    if (singleton) {
        singleton->fill_texture_usage(r_usage);
    }
}

// The point goes into the plane z = 0 and then takes the same route as a 3D vertex.
void VisualServer::immediate_vertex_2d(RID p_immediate, const Vector2 &p_vertex) {
    immediate_vertex(p_immediate, Vector3(p_vertex.x, p_vertex.y, 0));
}

// Creates an instance and sets it up in one call. The base is set before the scenario, so the
// instance already has its base when it enters the scenario. The returned RID is not kept here, so
// the caller has to free it.
RID VisualServer::instance_create2(RID p_base, RID p_scenario) {
    const RID instance = instance_create();
    instance_set_base(instance, p_base);
    instance_set_scenario(instance, p_scenario);
    instance_set_portal_mode(instance, 3); // global: seen from every room
    return instance;
}

// The texture is built on the first call and kept in test_texture; later calls return the same
// RID. It is shared, so a caller must not free it as if it were its own. If the buffer cannot be
// allocated the member stays empty, and the next call tries again.
RID VisualServer::get_test_texture() {
    if (test_texture.is_valid()) {
        return test_texture;
    }
    // A 256x256 pattern: a colour ramp across, bright lines every 16 pixels.
    const int tex_size = 256;
    // Three bytes per pixel without gaps between rows: 256 * 256 * 3 = 196608 bytes.
    PoolVector<uint8_t> test_data;
    ERR_FAIL_COND_V(test_data.resize(tex_size * tex_size * 3) != OK, RID());
    {
        // Write access is confined to this scope, so it has ended by the time the buffer is handed
        // to the Image below.
        PoolVector<uint8_t>::Write w = test_data.write();
        for (int x = 0; x < tex_size; x++) {
            for (int y = 0; y < tex_size; y++) {
                Color c;
                // Falls from 255 at (0, 0) to 0 at (255, 255), where (255 + 255) / 2 is 255. It
                // therefore stays within 0 and 255 over the whole texture.
                const int r = 255 - (x + y) / 2;
                // tex_size / 8 is 32, so lines two pixels wide start every 32 pixels in both
                // directions, at 0, 32, 64 and so on up to 224. A line pixel is grey at level r,
                // so the lines are white near (0, 0) and fade towards the opposite corner.
                if ((x % (tex_size / 8)) < 2 || (y % (tex_size / 8)) < 2) {
                    c = Color(r / 255.0f, r / 255.0f, r / 255.0f);
                } else {
                    // Between the lines red grows with x and green with y, while blue carries the
                    // falling value r. At (144, 80), which lies inside a cell, red is 0.5625,
                    // green is 0.3125 and r is 255 - 112 = 143.
                    c = Color(x / float(tex_size), y / float(tex_size), r / 255.0f);
                }
                // y selects the row and x the column, with three bytes per pixel. The loops visit
                // the pixels column by column, but the address does not depend on that order.
                uint8_t *pixel = &w[(y * tex_size + x) * 3];
                pixel[0] = uint8_t(CLAMP(c.r * 255, 0, 255));
                pixel[1] = uint8_t(CLAMP(c.g * 255, 0, 255));
                pixel[2] = uint8_t(CLAMP(c.b * 255, 0, 255));
            }
        }
    }
    // The false argument means no mipmaps, so the buffer has to be exactly width times height
    // times 3 bytes long, as allocated above.
    Ref<Image> data(memnew(Image(tex_size, tex_size, false, Image::FORMAT_RGB8, test_data)));
    test_texture = texture_create_from_image(data);
    return test_texture;
}

// Follows the same pattern as get_test_texture: built once, kept in white_texture and shared
// between callers, who must not free it.
RID VisualServer::get_white_texture() {
    if (white_texture.is_valid()) {
        return white_texture;
    }
    // A 4 by 4 image has 16 pixels of three bytes, 48 in all, and each byte is set to 255.
    PoolVector<uint8_t> wt;
    ERR_FAIL_COND_V(wt.resize(16 * 3) != OK, RID());
    {
        PoolVector<uint8_t>::Write w = wt.write();
        for (int i = 0; i < 16 * 3; i++) {
            w[i] = 255;
        }
    }
    Ref<Image> white(memnew(Image(4, 4, false, Image::FORMAT_RGB8, wt)));
    // The member is filled first and then allocated and loaded step by step, instead of going
    // through texture_create_from_image. texture_allocate gets no flags argument here, so the
    // default of its declaration applies.
    white_texture = texture_create();
    texture_allocate(white_texture, 4, 4, 0, Image::FORMAT_RGB8, TEXTURE_TYPE_2D);
    texture_set_data(white_texture, white);
    return white_texture;
}

// -- Mesh surface packing ---------------------------------------------------------------------------
// Every multi-byte value is little-endian. Array meshes save these buffers with their format mask,
// so the byte layout is a stored format.

namespace {

// binary16 from a float: the mantissa is truncated; values below 2^-14 become +0 and values of
// 65536 or more infinity.
uint16_t _make_half(float p_value) {
    // memcpy takes over the bit pattern without breaking the aliasing rules. The sign moves from
    // bit 31 to bit 15, e is the exponent with its bias of 127, and m holds the 23 mantissa bits.
    uint32_t x;
    memcpy(&x, &p_value, 4);
    const uint32_t sign = (x >> 31) << 15;
    const uint32_t e = (x >> 23) & 0xFF;
    const uint32_t m = x & 0x7FFFFF;
    // A NaN keeps its sign and gets a mantissa of all ones. Shifting its own mantissa down by 13
    // bits could leave zero, and with a full exponent that would read back as infinity.
    if (e == 255 && m != 0) {
        return uint16_t(sign | 0x7FFF);
    }
    // An e of 143 stands for 2^16. In binary16 it would need the exponent field 143 - 112 = 31,
    // which is reserved for infinity and NaN. Infinity itself, with e = 255 and m = 0, also leaves
    // through this branch.
    if (e >= 143) {
        return uint16_t(sign | 0x7C00);
    }
    // An e of 112 stands for 2^-15, whose exponent field would be 0, the range of subnormal
    // numbers. This conversion writes none of those and gives zero without a sign.
    if (e <= 112) {
        return 0;
    }
    // The exponent bias changes from 127 to 15, a difference of 112: 1.0 has e = 127 and becomes
    // 15 << 10 = 0x3C00. Dropping 13 mantissa bits rounds toward zero, so 0.1, with e = 123 and m
    // = 0x4CCCCD, becomes 0x2E66 and reads back as about 0.09998.
    return uint16_t(sign | ((e - 112) << 10) | (m >> 13));
}

// The inverse of _make_half. It loses nothing, since every binary16 value has an exact float. It
// also reads subnormal values, which _make_half does not write but a buffer packed elsewhere may
// contain.
float _half_to_float(uint16_t p_half) {
    const uint32_t sign = uint32_t(p_half >> 15) << 31;
    uint32_t e = (p_half >> 10) & 0x1F;
    uint32_t m = p_half & 0x3FF;
    uint32_t x;
    if (e == 0) {
        if (m == 0) {
            // A zero keeps its sign, so negative zero survives the reading side.
            x = sign;
        } else {
            // Subnormal: normalise it.
            e = 113;
            // Moves the leading one up to bit 10 and lowers the exponent by one per step; m is not
            // zero here, so the loop ends. For 0x0001 it takes ten steps, e falls from 113 to 103,
            // and the result is 2^(103 - 127) = 2^-24, the smallest positive binary16 value.
            while (!(m & 0x400)) {
                m <<= 1;
                e--;
            }
            // The leading one is implied in a normalised float, so it is removed before the
            // mantissa is put in place.
            m &= 0x3FF;
            x = sign | (e << 23) | (m << 13);
        }
    } else if (e == 31) {
        // An exponent field of 31 turns into 255. A zero mantissa then means infinity, and another
        // mantissa stays a NaN with its bits moved up by 13.
        x = sign | 0x7F800000 | (m << 13);
    } else {
        // Undoes the change of bias: 0x3C00 has e = 15, which gives 15 + 112 = 127, the exponent
        // of 1.0.
        x = sign | ((e + 112) << 23) | (m << 13);
    }
    float f;
    memcpy(&f, &x, 4);
    return f;
}

// Writes the low byte first whatever the byte order of the machine, and needs no alignment of
// p_dst, as the write is done byte by byte.
void _put_u16(uint8_t *p_dst, uint16_t p_value) {
    p_dst[0] = uint8_t(p_value);
    p_dst[1] = uint8_t(p_value >> 8);
}

// Stores 0x11223344 as the bytes 44 33 22 11, again independent of the machine's byte order and of
// alignment.
void _put_u32(uint8_t *p_dst, uint32_t p_value) {
    for (int i = 0; i < 4; i++) {
        p_dst[i] = uint8_t(p_value >> (8 * i));
    }
}

// Stores the bit pattern unchanged, so an uncompressed attribute comes back exactly as it was
// given, infinities and NaN included.
void _put_float(uint8_t *p_dst, float p_value) {
    uint32_t x;
    memcpy(&x, &p_value, 4);
    _put_u32(p_dst, x);
}

uint16_t _get_u16(const uint8_t *p_src) {
    // Both bytes are promoted to int before the shift, so the high byte is not cut off; the cast
    // then brings the sum back to 16 bits.
    return uint16_t(p_src[0] | (p_src[1] << 8));
}

uint32_t _get_u32(const uint8_t *p_src) {
    // The bytes are widened to uint32_t before shifting. As a plain int, a top byte of 0x80 or
    // more shifted by 24 would run into the sign bit.
    return uint32_t(p_src[0]) | (uint32_t(p_src[1]) << 8) | (uint32_t(p_src[2]) << 16) | (uint32_t(p_src[3]) << 24);
}

float _get_float(const uint8_t *p_src) {
    const uint32_t x = _get_u32(p_src);
    float f;
    memcpy(&f, &x, 4);
    return f;
}

// The quantisations clamp, then truncate toward zero. Clamping first keeps the conversion to an
// integer defined for infinities and huge values; NaN, which no clamp catches, becomes 0.
int8_t _snorm8(float p_value) {
    // One unit corresponds to 127 steps: 1.0 becomes 127, -1.0 becomes -127, and 0.5 gives 63.5,
    // which is cut to 63 and reads back as about 0.496.
    const float scaled = p_value * 127.0f;
    // NaN is the one value that differs from itself, so this comparison finds it without a library
    // call.
    if (scaled != scaled) {
        return 0;
    }
    // The lower bound is the smallest int8_t and not -127, so inputs a little below -1 can end at
    // -128, which reads back as slightly less than -1.
    return int8_t(CLAMP(scaled, -128.0f, 127.0f));
}

int16_t _snorm16(float p_value) {
    // The same scheme with 32767 steps per unit: 0.5 gives 16383.5 and is stored as 16383, which
    // reads back as about 0.49998.
    const float scaled = p_value * 32767.0f;
    if (scaled != scaled) {
        return 0;
    }
    return int16_t(CLAMP(scaled, -32768.0f, 32767.0f));
}

// Tells whether positions and the other attributes go into two separate blocks. A surface can opt
// out of the project-wide setting through its format flag. The answer is worked out anew at each
// call and the setting is not recorded in the format mask, so writer and reader of a buffer have
// to see the same value of the setting; it is marked as needing a restart.
bool _split_stream(uint32_t p_format) {
    return bool(GLOBAL_GET("rendering/misc/mesh_storage/split_stream")) && !(p_format & VisualServer::ARRAY_FLAG_KEEP_INTERLEAVED);
}

// Bytes of one vertex of slot p_slot (0..7) in a surface of format p_format.
uint32_t _element_size(uint32_t p_format, int p_slot) {
    // The stride of a vertex is the sum of these sizes. They have to match what _surface_set_data
    // writes and what _get_array_from_surface reads, so a change here needs the same change in
    // both.
    const bool octahedral = p_format & VisualServer::ARRAY_FLAG_USE_OCTAHEDRAL_COMPRESSION;
    const bool compressed = p_format & (VisualServer::ARRAY_COMPRESS_VERTEX << p_slot);
    // Octahedral vectors take 2 bytes only when normal and tangent are both present and both
    // compressed, and then fill 4 bytes together. In other combinations each takes 4 bytes. Either
    // way the slots that follow begin at a multiple of 4 bytes from the start of the vertex.
    const bool normal_and_tangent_compressed =
        (p_format & VisualServer::ARRAY_COMPRESS_NORMAL) && (p_format & VisualServer::ARRAY_COMPRESS_TANGENT);
    switch (p_slot) {
    case VisualServer::ARRAY_VERTEX:
        // Compressed positions are half floats of 2 bytes each. A 2D position takes two of them. A
        // 3D position takes three and is padded with a fourth to 8 bytes, against 12 for three
        // full floats.
        if (p_format & VisualServer::ARRAY_FLAG_USE_2D_VERTICES) {
            return compressed ? 4 : 8;
        }
        return compressed ? 8 : 12;
    case VisualServer::ARRAY_NORMAL:
        if (octahedral) {
            return (p_format & VisualServer::ARRAY_FORMAT_TANGENT) && normal_and_tangent_compressed ? 2 : 4;
        }
        // Without octahedral packing a normal is three signed bytes and a padding byte, or three
        // floats.
        return compressed ? 4 : 12;
    case VisualServer::ARRAY_TANGENT:
        if (octahedral) {
            return (p_format & VisualServer::ARRAY_FORMAT_NORMAL) && normal_and_tangent_compressed ? 2 : 4;
        }
        // A tangent has four components, the direction and the binormal sign, so it takes four
        // bytes or four floats.
        return compressed ? 4 : 16;
    case VisualServer::ARRAY_COLOR:
        return compressed ? 4 : 16;
    case VisualServer::ARRAY_TEX_UV:
    case VisualServer::ARRAY_TEX_UV2:
        return compressed ? 4 : 8;
    case VisualServer::ARRAY_BONES:
        // Four indices of one or two bytes. The width follows the bone flag alone; the slot's
        // compression bit is not consulted.
        return (p_format & VisualServer::ARRAY_FLAG_USE_16_BIT_BONES) ? 8 : 4;
    case VisualServer::ARRAY_WEIGHTS:
        // Four weights per vertex, as 16-bit fractions or as floats.
        return compressed ? 8 : 16;
    default:
        return 0;
    }
}

// Bytes of one whole vertex, positions (P) plus the other attributes (A).
uint64_t _vertex_size(uint32_t p_format) {
    // The loop stops before ARRAY_INDEX, because indices live in a buffer of their own.
    // Uncompressed 3D positions, normals and UVs give 12 + 12 + 8 = 32. The sum has 64 bits so
    // that multiplying it by a vertex count cannot wrap.
    uint64_t size = 0;
    for (int i = 0; i < VisualServer::ARRAY_INDEX; i++) {
        if (p_format & (1u << i)) {
            size += _element_size(p_format, i);
        }
    }
    return size;
}

uint32_t _index_element_size(int p_vertex_len) {
    // With 65535 vertices the largest index is 65534 and fits in two bytes; from 65536 vertices on
    // an index takes four. The width is not recorded in the format mask, so whoever reads an index
    // buffer has to use the vertex count with which it was written.
    return p_vertex_len > 65535 ? 4 : 2;
}

// The octahedral form of a tangent: the second component carries the binormal sign.
Vector2 _tangent_to_oct(const Vector3 &p_tangent, float p_sign, bool p_high_precision) {
    // The direction is reduced to two numbers by the same mapping that normals use, and y is then
    // squeezed from the range -1 to 1 into 0 to 1. That frees the sign of y for the binormal sign,
    // at the cost of half of y's resolution.
    Vector2 res = VisualServer::norm_to_oct(p_tangent);
    // The lower bound is one step of the quantiser that follows, 1/127 or 1/32767. It keeps y away
    // from zero, where a negative sign would vanish in the stored integer and read back as
    // positive. p_high_precision therefore has to match the width that the caller stores.
    res.y = MAX(res.y * 0.5f + 0.5f, p_high_precision ? 1.0f / 32767.0f : 1.0f / 127.0f);
    // A p_sign of exactly 0 counts as positive and reads back as 1.
    if (p_sign < 0) {
        res.y = -res.y;
    }
    return res;
}

Vector3 _oct_to_norm(Vector2 p_oct) {
    // On the octahedron the absolute values of x, y and z add up to 1, so z follows from the other
    // two. It comes out negative for points in the corners of the square, where norm_to_oct folds
    // the lower half.
    Vector3 n(p_oct.x, p_oct.y, 1.0f - Math::abs(p_oct.x) - Math::abs(p_oct.y));
    // t is how far z lies below zero, and moving x and y towards zero by t unfolds such a point.
    // The pair (1, 1) gives z = -1 and t = 1, so x and y return to 0 and the vector is (0, 0, -1).
    // For the upper half t is 0 and nothing moves.
    const float t = MAX(-n.z, 0.0f);
    n.x += n.x >= 0 ? -t : t;
    n.y += n.y >= 0 ? -t : t;
    // The point lies on the octahedron and not on the unit sphere; normalising restores unit
    // length.
    return n.length_squared() == 0 ? n : n.normalized();
}

} // namespace

// Maps a direction to two numbers between -1 and 1 by projecting it onto the octahedron |x| + |y|
// + |z| = 1 and leaving out z. The input need not have unit length, since it is divided by the sum
// of its components: (0, 3, 0) gives (0, 1). _oct_to_norm is the inverse.
Vector2 VisualServer::norm_to_oct(const Vector3 &p_vector) {
    const real_t l1 = Math::abs(p_vector.x) + Math::abs(p_vector.y) + Math::abs(p_vector.z);
    // A vector without length has no direction, and dividing by l1 would fail. It is reported once
    // and stored as (0, 0), which reads back as (0, 0, 1).
    if (Math::abs(l1) < 0.00001) {
        WARN_PRINT_ONCE("Octahedral compression cannot be used to compress a zero-length vector, please use "
                        "normalized normal values or disable octahedral compression");
        return Vector2();
    }
    const Vector2 p(p_vector.x / l1, p_vector.y / l1);
    // The upper half of the octahedron, seen from above, fills the diamond |x| + |y| <= 1 and
    // needs no further step.
    if (p_vector.z >= 0) {
        return p;
    }
    // The lower half is folded outward over the edges of the diamond into the corners of the
    // square. For (0, 0, -1) p is (0, 0) and the result is (1, 1). Counting a zero component as
    // positive matters here: a factor of 0 would send this vector to (0, 0), the place of (0, 0,
    // 1).
    return Vector2((1.0f - Math::abs(p.y)) * (p_vector.x < 0 ? -1.0f : 1.0f),
                   (1.0f - Math::abs(p.x)) * (p_vector.y < 0 ? -1.0f : 1.0f));
}

uint32_t VisualServer::mesh_surface_get_format_offset(uint32_t p_format, int p_vertex_len, int p_index_len,
                                                      int p_array_index) const {
    // Works out the complete layout and picks one entry. An index outside the slots is an error
    // and gives 0. The same 0 comes back for positions, which start the buffer, and for a slot
    // that the format lacks, so a caller has to look at the format to tell these apart.
    ERR_FAIL_INDEX_V(p_array_index, ARRAY_MAX, 0);
    uint32_t offsets[ARRAY_MAX];
    uint32_t strides[ARRAY_MAX];
    // The vertex count matters even for a single vertex attribute: in split stream the attributes
    // begin behind the positions of the whole surface. For ARRAY_INDEX the value returned is the
    // width of one index and not a position.
    mesh_surface_make_offsets_from_format(p_format, p_vertex_len, p_index_len, offsets, strides);
    return offsets[p_array_index];
}

uint32_t VisualServer::mesh_surface_get_format_stride(uint32_t p_format, int p_vertex_len, int p_index_len,
                                                      int p_array_index) const {
    // For a vertex slot this is the distance in bytes from one vertex to the next, or 0 when the
    // format lacks the slot. In split stream positions and attributes have different strides, so
    // the stride of one slot must not be used for another.
    ERR_FAIL_INDEX_V(p_array_index, ARRAY_MAX, 0);
    uint32_t offsets[ARRAY_MAX];
    uint32_t strides[ARRAY_MAX];
    mesh_surface_make_offsets_from_format(p_format, p_vertex_len, p_index_len, offsets, strides);
    return strides[p_array_index];
}

void VisualServer::mesh_surface_make_offsets_from_format(uint32_t p_format, int p_vertex_len, int p_index_len,
                                                         uint32_t *r_offsets, uint32_t *r_strides) const {
    // Take 3D positions, normals and UVs, uncompressed, with 12, 12 and 8 bytes. Interleaved, they
    // start at 0, 12 and 24 with a stride of 32. Split, with 100 vertices, positions start at 0
    // with stride 12, normals at 100 * 12 = 1200 and UVs at 1212, both with stride 20. The buffer
    // takes 3200 bytes in either layout.
    const bool split = _split_stream(p_format);
    const uint32_t position_size = (p_format & ARRAY_FORMAT_VERTEX) ? _element_size(p_format, ARRAY_VERTEX) : 0;
    // A format without positions has a position size of 0, and what is left is the size of the
    // attributes alone, in both layouts.
    const uint32_t attributes_size = uint32_t(_vertex_size(p_format)) - position_size;
    // In split stream the attributes follow a block of every position.
    uint32_t offset = split ? uint32_t(uint64_t(MAX(p_vertex_len, 0)) * position_size) : position_size;
    // Both output arrays need room for ARRAY_MAX entries. Slots are placed in ascending order, and
    // offset moves on by the size of each attribute that the format contains.
    for (int i = 0; i < ARRAY_MAX; i++) {
        r_offsets[i] = 0;
        if (i < ARRAY_INDEX) {
            r_strides[i] = 0;
        }
        if (!(p_format & (1u << i))) {
            continue;
        }
        // Positions come first in both layouts, so their offset stays 0; what differs is whether
        // the step to the next position skips the attributes.
        if (i == ARRAY_VERTEX) {
            r_strides[i] = split ? position_size : position_size + attributes_size;
            continue;
        }
        // Indices have no place in the vertex buffer, so their offset entry is used for the width
        // of an index, 2 or 4 bytes. A format that announces indices without any is reported and
        // keeps 0 here; the vertex slots have been laid out by then and remain valid.
        if (i == ARRAY_INDEX) {
            if (p_index_len <= 0) {
                ERR_PRINT("index_array_len==NO_INDEX_ARRAY");
                continue;
            }
            r_offsets[i] = _index_element_size(p_vertex_len);
            continue;
        }
        r_offsets[i] = offset;
        r_strides[i] = split ? attributes_size : position_size + attributes_size;
        offset += _element_size(p_format, i);
    }
}

// Packs the arrays into buffers that the caller has already sized, placing vertex i of a slot at
// its offset plus i times its stride, and gathers the bounds on the way. The length of an array is
// checked before its bytes are written. On an error the buffers may be partly filled, so the
// caller has to drop them. r_bone_aabb carries over between the call for the base surface and
// those for its blend shapes.
Error VisualServer::_surface_set_data(const Array &p_arrays, uint32_t p_format, const uint32_t *p_offsets,
                                      const uint32_t *p_strides, PoolVector<uint8_t> &r_vertex_array,
                                      int p_vertex_array_len, PoolVector<uint8_t> &r_index_array, int p_index_array_len,
                                      AABB &r_aabb, Vector<AABB> &r_bone_aabb) {
    // Write access lasts until the method returns and vertex_data points into it, so the buffer
    // must not be resized in between.
    PoolVector<uint8_t>::Write vw = r_vertex_array.write();
    uint8_t *vertex_data = vw.ptr();
    const bool octahedral = p_format & ARRAY_FLAG_USE_OCTAHEDRAL_COMPRESSION;
    // The largest bone index in the form in which it is stored, collected while bones are packed.
    // It decides the number of boxes after the loop.
    int max_bone = 0;

    for (int ai = 0; ai < ARRAY_MAX; ai++) {
        if (!(p_format & (1u << ai))) {
            continue;
        }
        const bool compressed = p_format & (ARRAY_COMPRESS_VERTEX << ai);
        // Normals need this size to choose between their two octahedral forms. Indices are not
        // part of a vertex, hence the 0.
        const uint32_t element_size = ai < ARRAY_INDEX ? _element_size(p_format, ai) : 0;
        switch (ai) {
        case ARRAY_VERTEX: {
            if (p_format & ARRAY_FLAG_USE_2D_VERTICES) {
                const PoolVector2Array array = p_arrays[ai];
                // The expected count comes from the base surface, so this also turns away a blend
                // shape that has a different number of vertices.
                ERR_FAIL_COND_V(array.size() != p_vertex_array_len, ERR_INVALID_PARAMETER);
                PoolVector2Array::Read read = array.read();
                Rect2 aabb;
                for (int i = 0; i < p_vertex_array_len; i++) {
                    uint8_t *dst = &vertex_data[p_offsets[ai] + i * p_strides[ai]];
                    const Vector2 &v = read[i];
                    if (compressed) {
                        // Half floats hold 11 significant bits, so coordinates between 1024 and
                        // 2048 are stored in steps of 1, and those of 65536 or more become
                        // infinity.
                        _put_u16(dst, _make_half(v.x));
                        _put_u16(dst + 2, _make_half(v.y));
                    } else {
                        _put_float(dst, v.x);
                        _put_float(dst + 4, v.y);
                    }
                    // The box starts at the first vertex with a tiny extent. Growing it from a
                    // default box instead would pull in the origin, even for a mesh that lies far
                    // away from it.
                    if (i == 0) {
                        aabb = Rect2(v, Vector2(0.00001, 0.00001));
                    } else {
                        aabb.expand_to(v);
                    }
                }
                // The surface lies in the plane z = 0, so its box has no depth.
                r_aabb = AABB(Vector3(aabb.position.x, aabb.position.y, 0), Vector3(aabb.size.x, aabb.size.y, 0));
            } else {
                const PoolVector3Array array = p_arrays[ai];
                ERR_FAIL_COND_V(array.size() != p_vertex_array_len, ERR_INVALID_PARAMETER);
                PoolVector3Array::Read read = array.read();
                AABB aabb;
                for (int i = 0; i < p_vertex_array_len; i++) {
                    uint8_t *dst = &vertex_data[p_offsets[ai] + i * p_strides[ai]];
                    const Vector3 &v = read[i];
                    if (compressed) {
                        _put_u16(dst, _make_half(v.x));
                        _put_u16(dst + 2, _make_half(v.y));
                        _put_u16(dst + 4, _make_half(v.z));
                        // Fills the 8-byte element, so that something that reads four components
                        // finds 1 in the last one. _get_array_from_surface skips it.
                        _put_u16(dst + 6, 0x3C00); // 1.0
                    } else {
                        _put_float(dst, v.x);
                        _put_float(dst + 4, v.y);
                        _put_float(dst + 8, v.z);
                    }
                    // As in the 2D case, the first vertex and not the origin is the start of the
                    // box.
                    if (i == 0) {
                        aabb = AABB(v, Vector3(0.00001, 0.00001, 0.00001));
                    } else {
                        aabb.expand_to(v);
                    }
                }
                r_aabb = aabb;
            }
        } break;
        case ARRAY_NORMAL: {
            // The type is checked before the conversion on the next line and the length after it;
            // both hold before the loop reads the first element.
            ERR_FAIL_COND_V(p_arrays[ai].get_type() != Variant::POOL_VECTOR3_ARRAY, ERR_INVALID_PARAMETER);
            const PoolVector3Array array = p_arrays[ai];
            ERR_FAIL_COND_V(array.size() != p_vertex_array_len, ERR_INVALID_PARAMETER);
            PoolVector3Array::Read read = array.read();
            for (int i = 0; i < p_vertex_array_len; i++) {
                uint8_t *dst = &vertex_data[p_offsets[ai] + i * p_strides[ai]];
                const Vector3 &n = read[i];
                if (octahedral) {
                    const Vector2 oct = norm_to_oct(n);
                    // The element size tells which form the slot has room for: two signed bytes or
                    // two signed 16-bit numbers. A compressed normal without a compressed tangent
                    // thus gets the 16-bit form. The reader makes the same test.
                    if (element_size == 2) {
                        dst[0] = uint8_t(_snorm8(oct.x));
                        dst[1] = uint8_t(_snorm8(oct.y));
                    } else {
                        _put_u16(dst, uint16_t(_snorm16(oct.x)));
                        _put_u16(dst + 2, uint16_t(_snorm16(oct.y)));
                    }
                } else if (compressed) {
                    // Truncation shortens most vectors slightly: 0.7071 gives 89.8, is stored as
                    // 89 and reads back as about 0.7008. The reader does not normalise this form
                    // again.
                    dst[0] = uint8_t(_snorm8(n.x));
                    dst[1] = uint8_t(_snorm8(n.y));
                    dst[2] = uint8_t(_snorm8(n.z));
                    // Padding up to the 4-byte element; the reader ignores it.
                    dst[3] = 0;
                } else {
                    _put_float(dst, n.x);
                    _put_float(dst + 4, n.y);
                    _put_float(dst + 8, n.z);
                }
            }
        } break;
        case ARRAY_TANGENT: {
            ERR_FAIL_COND_V(p_arrays[ai].get_type() != Variant::POOL_REAL_ARRAY, ERR_INVALID_PARAMETER);
            const PoolRealArray array = p_arrays[ai];
            // A tangent brings four numbers per vertex, the direction and, in the last one, the
            // binormal sign.
            ERR_FAIL_COND_V(array.size() != p_vertex_array_len * 4, ERR_INVALID_PARAMETER);
            PoolRealArray::Read read = array.read();
            for (int i = 0; i < p_vertex_array_len; i++) {
                uint8_t *dst = &vertex_data[p_offsets[ai] + i * p_strides[ai]];
                const real_t *t = &read[i * 4];
                if (octahedral) {
                    // The form follows the tangent's own compression bit; a 4-byte slot of the
                    // 8-bit form keeps its last two bytes unwritten.
                    const Vector2 oct = _tangent_to_oct(Vector3(t[0], t[1], t[2]), t[3], !compressed);
                    // Take the tangent (1, 0, 0) with sign -1. Its octahedral form is (1, 0), y is
                    // squeezed to 0.5 and negated to -0.5, and the bytes are 127 and -63. When
                    // read, the negative y gives sign -1, and 63 / 127 * 2 - 1 gives a y of about
                    // -0.008.
                    if (compressed) {
                        dst[0] = uint8_t(_snorm8(oct.x));
                        dst[1] = uint8_t(_snorm8(oct.y));
                    } else {
                        _put_u16(dst, uint16_t(_snorm16(oct.x)));
                        _put_u16(dst + 2, uint16_t(_snorm16(oct.y)));
                    }
                } else if (compressed) {
                    // The binormal sign passes through the same quantiser as the direction. A sign
                    // of 1 or -1 is stored as 127 or -127 and comes back exactly.
                    for (int k = 0; k < 4; k++) {
                        dst[k] = uint8_t(_snorm8(t[k]));
                    }
                } else {
                    for (int k = 0; k < 4; k++) {
                        _put_float(dst + k * 4, t[k]);
                    }
                }
            }
        } break;
        case ARRAY_COLOR: {
            ERR_FAIL_COND_V(p_arrays[ai].get_type() != Variant::POOL_COLOR_ARRAY, ERR_INVALID_PARAMETER);
            const PoolColorArray array = p_arrays[ai];
            ERR_FAIL_COND_V(array.size() != p_vertex_array_len, ERR_INVALID_PARAMETER);
            PoolColorArray::Read read = array.read();
            for (int i = 0; i < p_vertex_array_len; i++) {
                uint8_t *dst = &vertex_data[p_offsets[ai] + i * p_strides[ai]];
                const Color &c = read[i];
                // Fixes the stored order as red, green, blue, alpha, independent of how Color lays
                // out its members.
                const float components[4] = {c.r, c.g, c.b, c.a};
                for (int k = 0; k < 4; k++) {
                    if (compressed) {
                        // Compressed colours are unsigned bytes, cut and not rounded, so 0.5 gives
                        // 127. Components below 0 or above 1 are clamped; a surface that needs
                        // brighter colours has to leave colours uncompressed, where the floats are
                        // stored as they are.
                        dst[k] = uint8_t(CLAMP(int64_t(double(components[k]) * 255.0), 0, 255));
                    } else {
                        _put_float(dst + k * 4, components[k]);
                    }
                }
            }
        } break;
        case ARRAY_TEX_UV:
        case ARRAY_TEX_UV2: {
            // 3D points are accepted for texture coordinates too. They go through the conversion
            // to a 2D array below, and two components per vertex are packed.
            ERR_FAIL_COND_V(p_arrays[ai].get_type() != Variant::POOL_VECTOR3_ARRAY &&
                                p_arrays[ai].get_type() != Variant::POOL_VECTOR2_ARRAY,
                            ERR_INVALID_PARAMETER);
            const PoolVector2Array array = p_arrays[ai];
            ERR_FAIL_COND_V(array.size() != p_vertex_array_len, ERR_INVALID_PARAMETER);
            PoolVector2Array::Read read = array.read();
            for (int i = 0; i < p_vertex_array_len; i++) {
                uint8_t *dst = &vertex_data[p_offsets[ai] + i * p_strides[ai]];
                if (compressed) {
                    // Between 0.5 and 1 a half float moves in steps of 1/2048, so on a texture
                    // wider than 2048 pixels a compressed coordinate cannot address each single
                    // pixel.
                    _put_u16(dst, _make_half(read[i].x));
                    _put_u16(dst + 2, _make_half(read[i].y));
                } else {
                    _put_float(dst, read[i].x);
                    _put_float(dst + 4, read[i].y);
                }
            }
        } break;
        case ARRAY_BONES: {
            // Real numbers are allowed as well as integers, and the conversion to PoolIntArray
            // makes them whole.
            ERR_FAIL_COND_V(p_arrays[ai].get_type() != Variant::POOL_INT_ARRAY &&
                                p_arrays[ai].get_type() != Variant::POOL_REAL_ARRAY,
                            ERR_INVALID_PARAMETER);
            const PoolIntArray array = p_arrays[ai];
            ERR_FAIL_COND_V(array.size() != p_vertex_array_len * VisualServer::ARRAY_WEIGHTS_SIZE,
                            ERR_INVALID_PARAMETER);
            PoolIntArray::Read read = array.read();
            const bool wide = p_format & ARRAY_FLAG_USE_16_BIT_BONES;
            for (int i = 0; i < p_vertex_array_len; i++) {
                uint8_t *dst = &vertex_data[p_offsets[ai] + i * p_strides[ai]];
                for (int k = 0; k < 4; k++) {
                    const int b = read[i * 4 + k];
                    if (wide) {
                        // The wide form keeps the low 16 bits, while the narrow one below clamps
                        // to 0 through 255. mesh_add_surface_from_arrays picks the wide form as
                        // soon as the base surface has an index above 255. In both forms max_bone
                        // is taken from the stored value and not from the input.
                        const uint16_t value = uint16_t(b);
                        _put_u16(dst + k * 2, value);
                        max_bone = MAX(max_bone, int(value));
                    } else {
                        const uint8_t value = uint8_t(CLAMP(b, 0, 255));
                        dst[k] = value;
                        max_bone = MAX(max_bone, int(value));
                    }
                }
            }
        } break;
        case ARRAY_WEIGHTS: {
            ERR_FAIL_COND_V(p_arrays[ai].get_type() != Variant::POOL_REAL_ARRAY, ERR_INVALID_PARAMETER);
            const PoolRealArray array = p_arrays[ai];
            ERR_FAIL_COND_V(array.size() != p_vertex_array_len * VisualServer::ARRAY_WEIGHTS_SIZE,
                            ERR_INVALID_PARAMETER);
            PoolRealArray::Read read = array.read();
            for (int i = 0; i < p_vertex_array_len; i++) {
                uint8_t *dst = &vertex_data[p_offsets[ai] + i * p_strides[ai]];
                for (int k = 0; k < 4; k++) {
                    const real_t w = read[i * 4 + k];
                    if (compressed) {
                        // Weights are unsigned fractions of 65535: 0.25 gives 16383.75 and is
                        // stored as 16383. Four such weights add up to slightly less than 1, and
                        // nothing here rescales them.
                        _put_u16(dst + k * 2, uint16_t(CLAMP(int64_t(w * 65535), 0, 65535)));
                    } else {
                        _put_float(dst + k * 4, w);
                    }
                }
            }
        } break;
        case ARRAY_INDEX: {
            // An empty index array is refused. A surface that draws its vertices in order has to
            // leave the slot nil, so that the index bit is absent from the format.
            ERR_FAIL_COND_V(p_index_array_len <= 0, ERR_INVALID_DATA);
            ERR_FAIL_COND_V(p_arrays[ai].get_type() != Variant::POOL_INT_ARRAY, ERR_INVALID_PARAMETER);
            const PoolIntArray indices = p_arrays[ai];
            ERR_FAIL_COND_V(indices.size() == 0, ERR_INVALID_PARAMETER);
            ERR_FAIL_COND_V(indices.size() != p_index_array_len, ERR_INVALID_PARAMETER);
            PoolIntArray::Read read = indices.read();
            PoolVector<uint8_t>::Write iw = r_index_array.write();
            // The same rule, based on the vertex count, sized the index buffer in
            // mesh_add_surface_from_arrays; a different choice here would write past its end or
            // leave half of it unused.
            const bool wide = _index_element_size(p_vertex_array_len) == 4;
            for (int i = 0; i < p_index_array_len; i++) {
                // An index past the last vertex would send a renderer reading outside the
                // vertex buffer (and would not survive the 16-bit form).
                ERR_FAIL_INDEX_V(read[i], p_vertex_array_len, ERR_INVALID_DATA);
                if (wide) {
                    _put_u32(&iw[i * 4], uint32_t(read[i]));
                } else {
                    _put_u16(&iw[i * 2], uint16_t(read[i]));
                }
            }
        } break;
        default:
            break;
        }
    }

    // Builds one box per bone around the positions of the vertices that the bone has weight on.
    // This waits until the loop is done, because the number of boxes depends on the largest index
    // found in it.
    if (p_format & ARRAY_FORMAT_BONES) {
        // Boxes are addressed by bone index, so unused lower indices count as well: a largest
        // index of 5 makes 6 boxes.
        const int total_bones = max_bone + 1;
        // Tells whether an earlier call has left boxes to extend. If not, the entries are marked
        // below with a negative size, which a box around a vertex does not have, and each one then
        // starts at the first vertex it meets.
        const bool first = r_bone_aabb.empty();
        if (r_bone_aabb.resize(total_bones) != OK) {
            return ERR_OUT_OF_MEMORY;
        }
        if (first) {
            for (int i = 0; i < total_bones; i++) {
                r_bone_aabb.write[i].size = Vector3(-1, -1, -1); // no box yet
            }
        }
        const PoolVector3Array vertices = p_arrays[ARRAY_VERTEX];
        const PoolIntArray bones = p_arrays[ARRAY_BONES];
        const PoolRealArray weights = p_arrays[ARRAY_WEIGHTS];
        bool any_valid = false;
        // Bones without weights, or arrays whose lengths do not fit together, are not an error at
        // this point; the surface simply gets no boxes.
        if (vertices.size() && bones.size() == vertices.size() * 4 && weights.size() == bones.size()) {
            const int vs = vertices.size();
            PoolVector3Array::Read rv = vertices.read();
            PoolIntArray::Read rb = bones.read();
            PoolRealArray::Read rw = weights.read();
            AABB *bptr = r_bone_aabb.ptrw();
            for (int i = 0; i < vs; i++) {
                const Vector3 v = rv[i];
                for (int j = 0; j < 4; j++) {
                    const int idx = rb[i * 4 + j];
                    const float w = rw[i * 4 + j];
                    // An influence without weight does not move the vertex. Counting it would
                    // spoil the boxes: where unused influences are filled with index 0 and weight
                    // 0, the box of bone 0 would grow over the whole mesh.
                    if (w == 0) {
                        continue;
                    }
                    // idx is the value as given, while total_bones follows from the stored values.
                    // A weighted index that is negative or too large for its slot, such as 300 in
                    // the 8-bit form, therefore ends here instead of reaching outside the boxes.
                    ERR_FAIL_INDEX_V(idx, total_bones, ERR_INVALID_DATA);
                    // A negative size still marks an untouched box, which is started at this
                    // vertex and not merged with its placeholder.
                    if (bptr[idx].size.x < 0) {
                        bptr[idx] = AABB(v, Vector3(0.00001, 0.00001, 0.00001));
                        any_valid = true;
                    } else {
                        bptr[idx].expand_to(v);
                    }
                }
            }
        }
        // When no vertex has weight on a bone, the list goes back to empty, so that it is not
        // handed on with nothing but placeholder boxes in it.
        if (!any_valid && first) {
            r_bone_aabb.clear();
        }
    }
    return OK;
}

// The inverse of _surface_set_data: it uses the same offsets, strides and element sizes to turn
// the bytes back into typed arrays. On success the result has ARRAY_MAX entries, with nil in the
// slots that the format lacks. What compression has cut off is not restored, so repeated packing
// and reading can drift slightly.
Array VisualServer::_get_array_from_surface(uint32_t p_format, const PoolVector<uint8_t> &p_vertex_data,
                                            int p_vertex_len, const PoolVector<uint8_t> &p_index_data,
                                            int p_index_len) const {
    uint32_t offsets[ARRAY_MAX];
    uint32_t strides[ARRAY_MAX];
    mesh_surface_make_offsets_from_format(p_format, p_vertex_len, p_index_len, offsets, strides);

    Array ret;
    ERR_FAIL_COND_V(ret.resize(ARRAY_MAX) != OK, Array());
    // A buffer of a stored surface may come from a file: never read past what it holds.
    const uint64_t vertex_bytes = uint64_t(MAX(p_vertex_len, 0)) * _vertex_size(p_format);
    // One comparison is enough for both layouts, since interleaved and split buffers take the same
    // number of bytes. A longer buffer is accepted, and its surplus is ignored.
    ERR_FAIL_COND_V(vertex_bytes > uint64_t(p_vertex_data.size()), Array());
    PoolVector<uint8_t>::Read r = p_vertex_data.read();
    const uint8_t *src = r.ptr();
    const bool octahedral = p_format & ARRAY_FLAG_USE_OCTAHEDRAL_COMPRESSION;

    // Stops before ARRAY_INDEX; the indices have their own buffer and are handled after the loop.
    for (int i = 0; i < ARRAY_INDEX; i++) {
        if (!(p_format & (1u << i))) {
            continue;
        }
        const bool compressed = p_format & (ARRAY_COMPRESS_VERTEX << i);
        const uint32_t element_size = _element_size(p_format, i);
        switch (i) {
        case ARRAY_VERTEX: {
            if (p_format & ARRAY_FLAG_USE_2D_VERTICES) {
                PoolVector2Array arr;
                ERR_FAIL_COND_V(arr.resize(p_vertex_len) != OK, Array());
                PoolVector2Array::Write w = arr.write();
                for (int j = 0; j < p_vertex_len; j++) {
                    const uint8_t *v = &src[offsets[i] + j * strides[i]];
                    w[j] = compressed ? Vector2(_half_to_float(_get_u16(v)), _half_to_float(_get_u16(v + 2)))
                                      : Vector2(_get_float(v), _get_float(v + 4));
                }
                // Write access ends before the array is stored in ret, so the array is not shared
                // while it is still open for writing. The branches below keep to this order as
                // well.
                w.release();
                ret[i] = arr;
            } else {
                PoolVector3Array arr;
                ERR_FAIL_COND_V(arr.resize(p_vertex_len) != OK, Array());
                PoolVector3Array::Write w = arr.write();
                for (int j = 0; j < p_vertex_len; j++) {
                    const uint8_t *v = &src[offsets[i] + j * strides[i]];
                    // Reads three halves; the fourth in the 8-byte element is the padding value
                    // that the writer put there.
                    w[j] = compressed ? Vector3(_half_to_float(_get_u16(v)), _half_to_float(_get_u16(v + 2)),
                                                _half_to_float(_get_u16(v + 4)))
                                      : Vector3(_get_float(v), _get_float(v + 4), _get_float(v + 8));
                }
                w.release();
                ret[i] = arr;
            }
        } break;
        case ARRAY_NORMAL: {
            PoolVector3Array arr;
            ERR_FAIL_COND_V(arr.resize(p_vertex_len) != OK, Array());
            PoolVector3Array::Write w = arr.write();
            for (int j = 0; j < p_vertex_len; j++) {
                const uint8_t *v = &src[offsets[i] + j * strides[i]];
                if (octahedral) {
                    // The cast to int8_t or int16_t brings back the sign that the unsigned bytes
                    // do not show: 0x81 becomes -127 and then -1.0. The choice between the two
                    // forms rests on the element size, as in the writer.
                    const Vector2 oct = element_size == 2 ? Vector2(int8_t(v[0]) / 127.0f, int8_t(v[1]) / 127.0f)
                                                          : Vector2(int16_t(_get_u16(v)) / 32767.0f,
                                                                    int16_t(_get_u16(v + 2)) / 32767.0f);
                    w[j] = _oct_to_norm(oct);
                } else if (compressed) {
                    // Three of the four bytes count. The vector is returned as stored, so its
                    // length can be slightly off 1.
                    w[j] = Vector3(int8_t(v[0]) / 127.0f, int8_t(v[1]) / 127.0f, int8_t(v[2]) / 127.0f);
                } else {
                    w[j] = Vector3(_get_float(v), _get_float(v + 4), _get_float(v + 8));
                }
            }
            w.release();
            ret[i] = arr;
        } break;
        case ARRAY_TANGENT: {
            PoolRealArray arr;
            ERR_FAIL_COND_V(arr.resize(p_vertex_len * 4) != OK, Array());
            PoolRealArray::Write w = arr.write();
            for (int j = 0; j < p_vertex_len; j++) {
                const uint8_t *v = &src[offsets[i] + j * strides[i]];
                if (octahedral) {
                    // Here the tangent's own compression bit decides and not the element size: a
                    // tangent compressed without a compressed normal has a 4-byte slot but uses
                    // its first two bytes only.
                    Vector2 oct = compressed
                                      ? Vector2(int8_t(v[0]) / 127.0f, int8_t(v[1]) / 127.0f)
                                      : Vector2(int16_t(_get_u16(v)) / 32767.0f, int16_t(_get_u16(v + 2)) / 32767.0f);
                    // The sign has to be read before the next line removes it from y. After that y
                    // is stretched from 0 to 1 back to -1 to 1, and the pair is an ordinary
                    // octahedral direction.
                    const float sign = oct.y < 0 ? -1.0f : 1.0f;
                    oct.y = Math::abs(oct.y) * 2.0f - 1.0f;
                    const Vector3 t = _oct_to_norm(oct);
                    w[j * 4 + 0] = t.x;
                    w[j * 4 + 1] = t.y;
                    w[j * 4 + 2] = t.z;
                    w[j * 4 + 3] = sign;
                } else {
                    for (int k = 0; k < 4; k++) {
                        // The last component is the binormal sign, and it needs no special
                        // treatment in this form.
                        w[j * 4 + k] = compressed ? int8_t(v[k]) / 127.0f : _get_float(v + k * 4);
                    }
                }
            }
            w.release();
            ret[i] = arr;
        } break;
        case ARRAY_COLOR: {
            PoolColorArray arr;
            ERR_FAIL_COND_V(arr.resize(p_vertex_len) != OK, Array());
            PoolColorArray::Write w = arr.write();
            for (int j = 0; j < p_vertex_len; j++) {
                const uint8_t *v = &src[offsets[i] + j * strides[i]];
                // Dividing by 255 returns 0 and 255 as exactly 0 and 1. A component of 0.5 comes
                // back as 127 / 255, about 0.498.
                w[j] = compressed ? Color(v[0] / 255.0f, v[1] / 255.0f, v[2] / 255.0f, v[3] / 255.0f)
                                  : Color(_get_float(v), _get_float(v + 4), _get_float(v + 8), _get_float(v + 12));
            }
            w.release();
            ret[i] = arr;
        } break;
        case ARRAY_TEX_UV:
        case ARRAY_TEX_UV2: {
            PoolVector2Array arr;
            ERR_FAIL_COND_V(arr.resize(p_vertex_len) != OK, Array());
            PoolVector2Array::Write w = arr.write();
            for (int j = 0; j < p_vertex_len; j++) {
                const uint8_t *v = &src[offsets[i] + j * strides[i]];
                w[j] = compressed ? Vector2(_half_to_float(_get_u16(v)), _half_to_float(_get_u16(v + 2)))
                                  : Vector2(_get_float(v), _get_float(v + 4));
            }
            w.release();
            ret[i] = arr;
        } break;
        case ARRAY_BONES: {
            PoolIntArray arr;
            ERR_FAIL_COND_V(arr.resize(p_vertex_len * 4) != OK, Array());
            PoolIntArray::Write w = arr.write();
            const bool wide = p_format & ARRAY_FLAG_USE_16_BIT_BONES;
            for (int j = 0; j < p_vertex_len; j++) {
                const uint8_t *v = &src[offsets[i] + j * strides[i]];
                for (int k = 0; k < 4; k++) {
                    // Both widths are unsigned, so a bone index comes back as a number from 0 to
                    // 65535 or from 0 to 255.
                    w[j * 4 + k] = wide ? _get_u16(v + k * 2) : v[k];
                }
            }
            w.release();
            ret[i] = arr;
        } break;
        case ARRAY_WEIGHTS: {
            PoolRealArray arr;
            ERR_FAIL_COND_V(arr.resize(p_vertex_len * 4) != OK, Array());
            PoolRealArray::Write w = arr.write();
            for (int j = 0; j < p_vertex_len; j++) {
                const uint8_t *v = &src[offsets[i] + j * strides[i]];
                for (int k = 0; k < 4; k++) {
                    // A weight of 0.25 stored as 16383 comes back as about 0.24999.
                    w[j * 4 + k] = compressed ? _get_u16(v + k * 2) / 65535.0f : _get_float(v + k * 4);
                }
            }
            w.release();
            ret[i] = arr;
        } break;
        default:
            break;
        }
    }

    // A surface without indices, or with an index count of 0, keeps nil in the index slot.
    if ((p_format & ARRAY_FORMAT_INDEX) && p_index_len > 0) {
        const uint32_t index_size = _index_element_size(p_vertex_len);
        // The check made for the vertex buffer is repeated for the indices, in 64 bits, because
        // four times a large count would overflow an int.
        ERR_FAIL_COND_V(uint64_t(p_index_len) * index_size > uint64_t(p_index_data.size()), Array());
        PoolVector<uint8_t>::Read ir = p_index_data.read();
        PoolIntArray arr;
        ERR_FAIL_COND_V(arr.resize(p_index_len) != OK, Array());
        PoolIntArray::Write w = arr.write();
        for (int j = 0; j < p_index_len; j++) {
            // The width comes from the vertex count by the rule that the writer used, so
            // p_vertex_len matters for the indices as well.
            w[j] = index_size == 4 ? int(_get_u32(&ir[j * 4])) : int(_get_u16(&ir[j * 2]));
        }
        w.release();
        ret[ARRAY_INDEX] = arr;
    }
    return ret;
}

// Derives the format from the arrays that are present, sizes the buffers, packs the base surface
// and its blend shapes, and hands the result to mesh_add_surface. Every failure returns before
// that last call, so the mesh is left as it was.
void VisualServer::mesh_add_surface_from_arrays(RID p_mesh, PrimitiveType p_primitive, const Array &p_arrays,
                                                const Array &p_blend_shapes, uint32_t p_compress_format) {
    ERR_FAIL_INDEX(p_primitive, VisualServer::PRIMITIVE_MAX);
    // The outer array needs one entry per slot with nil for what is absent; a shorter one is
    // refused even if it holds all the data.
    ERR_FAIL_COND(p_arrays.size() != VisualServer::ARRAY_MAX);

    uint32_t format = 0;
    int array_len = 0;
    int index_array_len = 0;
    for (int i = 0; i < p_arrays.size(); i++) {
        if (p_arrays[i].get_type() == Variant::NIL) {
            continue;
        }
        format |= 1u << i;
        if (i == ARRAY_VERTEX) {
            // The length of this array is the vertex count against which the others are measured.
            // A 2D array is converted here as well, but the converted copy serves for counting
            // only.
            array_len = PoolVector3Array(p_arrays[i]).size();
            // Without vertices there would be no element to start the bounding box from, and the
            // vertex buffer would be empty, which mesh_surface_get_arrays treats as an error.
            ERR_FAIL_COND(array_len == 0);
        } else if (i == ARRAY_INDEX) {
            index_array_len = PoolIntArray(p_arrays[i]).size();
        }
    }
    ERR_FAIL_COND((format & VisualServer::ARRAY_FORMAT_VERTEX) == 0);

    for (int i = 0; i < p_blend_shapes.size(); i++) {
        const Array arr = p_blend_shapes[i];
        uint32_t bsformat = 0;
        for (int j = 0; j < arr.size(); j++) {
            if (arr[j].get_type() != Variant::NIL) {
                bsformat |= 1u << j;
            }
        }
        // A blend shape has to bring exactly the vertex arrays of the base, since it is packed
        // with the base's offsets and strides. ARRAY_FORMAT_INDEX - 1 covers the bits below the
        // index bit, so the base may have indices while a shape with indices of its own is
        // refused.
        ERR_FAIL_COND((bsformat) != (format & (VisualServer::ARRAY_FORMAT_INDEX - 1)));
    }

    uint32_t surface_format = p_compress_format;
    // The type of the vertex array overrides the flag in the caller's mask, because a wrong flag
    // would give the wrong element size and a wrong stride for the whole surface. The branch below
    // clears the flag again for 3D points.
    if (p_arrays[ARRAY_VERTEX].get_type() == Variant::POOL_VECTOR2_ARRAY) {
        surface_format |= ARRAY_FLAG_USE_2D_VERTICES;
    } else if (p_arrays[ARRAY_VERTEX].get_type() == Variant::POOL_VECTOR3_ARRAY) {
        surface_format &= ~uint32_t(ARRAY_FLAG_USE_2D_VERTICES);
    }
    if (format & ARRAY_FORMAT_BONES) {
        const PoolIntArray bones = p_arrays[ARRAY_BONES];
        int max_bone = 0;
        PoolIntArray::Read r = bones.read();
        // The largest index has to be known before the layout is computed, as it decides the
        // element size. Up to 255 the four indices of a vertex fit in 4 bytes; one index of 256
        // makes it 8 bytes for the whole surface.
        for (int i = 0; i < bones.size(); i++) {
            max_bone = MAX(max_bone, r[i]);
        }
        if (max_bone > 255) {
            surface_format |= ARRAY_FLAG_USE_16_BIT_BONES;
        } else {
            surface_format &= ~uint32_t(ARRAY_FLAG_USE_16_BIT_BONES);
        }
    }
    // ARRAY_FORMAT_INDEX * 2 - 1 covers the index bit and those below it, which are the presence
    // bits of the slots. They are replaced by the ones found above, while the caller's compression
    // bits and flags stay.
    surface_format = (surface_format & ~uint32_t(ARRAY_FORMAT_INDEX * 2 - 1)) | format;

    uint32_t offsets[ARRAY_MAX];
    uint32_t strides[ARRAY_MAX];
    // Has to follow the last change to surface_format, since the bone and 2D flags take part in
    // the sizes.
    mesh_surface_make_offsets_from_format(surface_format, array_len, index_array_len, offsets, strides);

    // Sizes in 64 bits: a surface whose buffers would not fit a byte array is refused instead of
    // wrapping into a short buffer.
    const uint64_t vertex_bytes = uint64_t(array_len) * _vertex_size(surface_format);
    // The index size depends on array_len, the number of vertices, and not on the number of
    // indices: a small mesh with 100000 indices still uses two bytes for each.
    const uint64_t index_bytes =
        (format & ARRAY_FORMAT_INDEX) ? uint64_t(index_array_len) * _index_element_size(array_len) : 0;
    ERR_FAIL_COND_MSG(vertex_bytes > uint64_t(INT32_MAX) || index_bytes > uint64_t(INT32_MAX), "Surface too large.");

    PoolVector<uint8_t> vertex_array;
    // The buffer has exactly the size of the data. Split or interleaved makes no difference to it.
    ERR_FAIL_COND(vertex_array.resize(int(vertex_bytes)) != OK);
    PoolVector<uint8_t> index_array;
    // Has size 0 when there are no indices.
    ERR_FAIL_COND(index_array.resize(int(index_bytes)) != OK);
    AABB aabb;
    Vector<AABB> bone_aabb;

    // Packing the base first starts the bone boxes, which the blend shapes below then extend.
    const Error err = _surface_set_data(p_arrays, surface_format, offsets, strides, vertex_array, array_len,
                                        index_array, index_array_len, aabb, bone_aabb);
    ERR_FAIL_COND_MSG(err, "Invalid array format for surface.");

    Vector<PoolVector<uint8_t>> blend_shape_data;
    // The shapes use the offsets and strides of the base. That works although their format lacks
    // the index bit, as indices take no room in the vertex buffer. Without that bit the packer
    // does not look for indices, so noindex stays empty.
    for (int i = 0; i < p_blend_shapes.size(); i++) {
        PoolVector<uint8_t> vertex_array_shape;
        ERR_FAIL_COND(vertex_array_shape.resize(int(vertex_bytes)) != OK);
        PoolVector<uint8_t> noindex;
        AABB laabb;
        const Error err2 = _surface_set_data(p_blend_shapes[i], surface_format & ~uint32_t(ARRAY_FORMAT_INDEX), offsets,
                                             strides, vertex_array_shape, array_len, noindex, 0, laabb, bone_aabb);
        // The box of the surface takes in the positions of the shapes too. It is merged before the
        // error check, which does no harm, because after an error the method returns without using
        // the box.
        aabb.merge_with(laabb);
        ERR_FAIL_COND_MSG(err2 != OK, "Invalid blend shape array format for surface.");
        blend_shape_data.push_back(vertex_array_shape);
    }

    // The lengths go along with the buffers, since a byte buffer alone does not tell how many
    // vertices or indices it holds.
    mesh_add_surface(p_mesh, surface_format, p_primitive, vertex_array, array_len, index_array, index_array_len, aabb,
                     blend_shape_data, bone_aabb);
}

Array VisualServer::mesh_surface_get_arrays(RID p_mesh, int p_surface) const {
    // Reads the stored surface back through the interface's own queries and unpacks it. What comes
    // back is the packed data converted to arrays, so compressed attributes differ slightly from
    // what was passed in.
    const PoolVector<uint8_t> vertex_data = mesh_surface_get_array(p_mesh, p_surface);
    // A surface added through mesh_add_surface_from_arrays has at least one vertex, so an empty
    // buffer means that there is nothing to read; it is reported as an error.
    ERR_FAIL_COND_V(vertex_data.size() == 0, Array());
    const int vertex_len = mesh_surface_get_array_len(p_mesh, p_surface);
    const PoolVector<uint8_t> index_data = mesh_surface_get_index_array(p_mesh, p_surface);
    const int index_len = mesh_surface_get_array_index_len(p_mesh, p_surface);
    const uint32_t format = mesh_surface_get_format(p_mesh, p_surface);
    return _get_array_from_surface(format, vertex_data, vertex_len, index_data, index_len);
}

Array VisualServer::mesh_surface_get_blend_shape_arrays(RID p_mesh, int p_surface) const {
    const Vector<PoolVector<uint8_t>> blend_shape_data = mesh_surface_get_blend_shapes(p_mesh, p_surface);
    // Having no blend shapes is an ordinary state, so the result is an empty Array without an
    // error, unlike an empty vertex buffer in mesh_surface_get_arrays.
    if (blend_shape_data.empty()) {
        return Array();
    }
    const int vertex_len = mesh_surface_get_array_len(p_mesh, p_surface);
    // Blend shapes are packed without indices. With the index bit left in, the layout code would
    // report an error for the index length of 0 passed below.
    const uint32_t format = mesh_surface_get_format(p_mesh, p_surface) & ~uint32_t(ARRAY_FORMAT_INDEX);
    Array blend_shape_array;
    for (int i = 0; i < blend_shape_data.size(); i++) {
        // Shapes have the same vertex count and layout as the base, so one format and one length
        // serve for them all. The position in the result is the number of the shape.
        ERR_FAIL_COND_V(blend_shape_array.push_back(_get_array_from_surface(format, blend_shape_data[i], vertex_len,
                                                                            PoolVector<uint8_t>(), 0)) != OK,
                        Array());
    }
    return blend_shape_array;
}

// Builds a sphere of p_lats bands with p_lons segments each, without indices: a quad adds six
// vertices, so 16 bands of 32 segments make 16 * 32 * 6 = 3072. The caller has to free the
// returned mesh. A count of 0 produces no vertices, the surface is refused, and the mesh comes
// back without one.
RID VisualServer::make_sphere_mesh(int p_lats, int p_lons, float p_radius) {
    PoolVector3Array vertices;
    PoolVector3Array normals;
    for (int i = 1; i <= p_lats; i++) {
        // Latitudes run from -pi/2 to pi/2. With four bands the first spans -0.5 to -0.25 times
        // pi. The sine is the height of a ring on the unit sphere, and the cosine is its radius.
        const double lat0 = Math_PI * (-0.5 + double(i - 1) / p_lats);
        const double z0 = Math::sin(lat0);
        const double zr0 = Math::cos(lat0);
        const double lat1 = Math_PI * (-0.5 + double(i) / p_lats);
        const double z1 = Math::sin(lat1);
        const double zr1 = Math::cos(lat1);
        // Going downward affects the order of the quads only; the winding of the triangles is set
        // by the order of the corners below.
        for (int j = p_lons; j >= 1; j--) {
            const double lng0 = 2 * Math_PI * double(j - 1) / p_lons;
            const double x0 = Math::cos(lng0);
            const double y0 = Math::sin(lng0);
            const double lng1 = 2 * Math_PI * double(j) / p_lons;
            const double x1 = Math::cos(lng1);
            const double y1 = Math::sin(lng1);
            // Corners 0 and 3 lie on the lower ring and 1 and 2 on the upper one. The height goes
            // into y, so the poles are on the y axis. At a pole one ring shrinks to a point, and
            // one of the two triangles of each quad there has no area.
            const Vector3 v[4] = {Vector3(x1 * zr0, z0, y1 * zr0), Vector3(x1 * zr1, z1, y1 * zr1),
                                  Vector3(x0 * zr1, z1, y0 * zr1), Vector3(x0 * zr0, z0, y0 * zr0)};
            // Two triangles per quad.
            const int order[6] = {0, 1, 2, 2, 3, 0};
            for (int k = 0; k < 6; k++) {
                // The corners lie on the unit sphere, so each one is also its own outward normal.
                // Only the position is scaled by the radius.
                vertices.push_back(v[order[k]] * p_radius);
                normals.push_back(v[order[k]]);
            }
        }
    }
    Array d;
    // Slots that are not assigned stay nil and count as absent, so the surface has positions and
    // normals and nothing else.
    ERR_FAIL_COND_V(d.resize(ARRAY_MAX) != OK, RID());
    // Created after the array has been sized, so that a failed resize leaves no mesh behind that
    // nobody could free.
    const RID mesh = mesh_create();
    d[ARRAY_VERTEX] = vertices;
    d[ARRAY_NORMAL] = normals;
    mesh_add_surface_from_arrays(mesh, PRIMITIVE_TRIANGLES, d);
    return mesh;
}

// Adds the faces as separate triangles that carry the normal of their plane. Corners shared by
// several faces are repeated with a different normal for each, which keeps the edges sharp and
// rules out sharing vertices through indices.
void VisualServer::mesh_add_convex_surface(RID p_mesh, const Geometry::MeshData &p_mesh_data) {
    PoolVector3Array vertices;
    PoolVector3Array normals;
    for (int i = 0; i < p_mesh_data.faces.size(); i++) {
        // A face with n corners gives n - 2 triangles around its first corner, so a square 0, 1,
        // 2, 3 becomes 0, 1, 2 and 0, 2, 3. This relies on the face being convex. A face with
        // fewer than three corners adds nothing.
        const Geometry::MeshData::Face &f = p_mesh_data.faces[i];
        // One triangle fan per face.
        for (int j = 2; j < f.indices.size(); j++) {
            const int fan[3] = {f.indices[0], f.indices[j - 1], f.indices[j]};
            for (int k = 0; k < 3; k++) {
                // A corner outside the vertex list ends the method before the mesh has been
                // touched, so no partial surface is added.
                ERR_FAIL_INDEX(fan[k], p_mesh_data.vertices.size());
                vertices.push_back(p_mesh_data.vertices[fan[k]]);
                normals.push_back(f.plane.normal);
            }
        }
    }
    Array d;
    ERR_FAIL_COND(d.resize(ARRAY_MAX) != OK);
    d[ARRAY_VERTEX] = vertices;
    d[ARRAY_NORMAL] = normals;
    // If there are no triangles the vertex array is empty, and the call refuses the surface.
    mesh_add_surface_from_arrays(p_mesh, PRIMITIVE_TRIANGLES, d);
}

void VisualServer::mesh_add_convex_surface_from_planes(RID p_mesh, const Vector<Plane> &p_planes) {
    // The corners of the convex volume: every meeting point of three planes that lies inside all of
    // them; their hull gives the faces.
    Vector<Vector3> points;
    // All triples are tried, and each meeting point is tested against all planes, so the work
    // grows with the fourth power of the count. The six planes of a box make 20 triples: 12
    // contain a parallel pair, and the other 8 give the corners.
    const int plane_count = p_planes.size();
    for (int i = 0; i < plane_count; i++) {
        for (int j = i + 1; j < plane_count; j++) {
            for (int k = j + 1; k < plane_count; k++) {
                Vector3 point;
                // Three planes need not meet in a single point, for instance when two of them are
                // parallel; such a triple contributes no corner.
                if (!p_planes[i].intersect_3(p_planes[j], p_planes[k], &point)) {
                    continue;
                }
                bool inside = true;
                for (int l = 0; l < plane_count && inside; l++) {
                    // A point counts as outside when it lies over a plane, on the side that the
                    // normal points to, so the normals have to point out of the volume. The
                    // tolerance is needed because a point misses the very planes it was computed
                    // from by rounding errors and could otherwise be rejected by them.
                    inside = !p_planes[l].is_point_over(point) || p_planes[l].distance_to(point) < CMP_EPSILON;
                }
                if (inside) {
                    // Where more than three planes meet, the same corner is found more than once:
                    // the tip of a four-sided pyramid comes from four different triples.
                    points.push_back(point);
                }
            }
        }
    }
    Geometry::MeshData mesh_data;
    // Planes that do not close off a volume leave too few corners, or corners in bad positions.
    // When the hull reports an error the method stops, and the mesh stays unchanged.
    ERR_FAIL_COND(QuickHull::build(points, mesh_data, CMP_EPSILON) != OK);
    mesh_add_convex_surface(p_mesh, mesh_data);
}

// -- Construction -----------------------------------------------------------------------------------

VisualServer::VisualServer() {
    // The server constructed last becomes the singleton, without a check for an earlier one.
    singleton = this;

    // The settings object is used right away, so it has to be created before the visual server.
    ProjectSettings *settings = ProjectSettings::get_singleton();
    for (const RenderingSetting &setting : rendering_settings) {
        // The setting is defined first, and the two steps below attach further information to the
        // name. Feature overrides such as "size.mobile" are defined here as separate settings with
        // a default of their own.
        GLOBAL_DEF(setting.name, _setting_default(setting));
        if (setting.restart) {
            settings->set_restart_if_changed(setting.name, true);
        }
        if (setting.hint != PROPERTY_HINT_NONE) {
            // The name appears twice, once to find the setting and once inside the property
            // information that describes it to editors.
            settings->set_custom_property_info(
                setting.name, PropertyInfo(setting.hint_type, setting.name, setting.hint, setting.hint_text));
        }
    }
}

VisualServer::~VisualServer() {
    // An older server that is destroyed after a newer one has taken its place must not clear the
    // pointer to the newer one.
    if (singleton == this) {
        singleton = nullptr;
    }
}
