#include "servers/visual_server.h"

// Sections: callbacks; rendering settings; script bindings; operations the interface implements
// itself (textures, immediate geometry, instances, test resources, faces and planes); mesh
// surface packing; construction.

#include "core/config/project_settings.h"
#include "core/object/class_db.h"

#include <cstring>

#include "core/math/quick_hull.h"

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
    ClassDB::bind_method("has_changed", &VisualServer::has_changed, CHANGED_PRIORITY_ANY);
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
// Every multi-byte value is little-endian. Array meshes save these buffers with their format mask,
// so the byte layout is a stored format.

namespace {

// Bit 20 of a surface format: always interleaved, whatever the split-stream setting says.
const uint32_t ARRAY_FLAG_NO_SPLIT_STREAM = 1u << 20;

// binary16 from a float: the mantissa is truncated; values below 2^-14 become +0 and values of
// 65536 or more infinity.
uint16_t _make_half(float p_value) {
    uint32_t x;
    memcpy(&x, &p_value, 4);
    const uint32_t sign = (x >> 31) << 15;
    const uint32_t e = (x >> 23) & 0xFF;
    const uint32_t m = x & 0x7FFFFF;
    if (e == 255 && m != 0) {
        return uint16_t(sign | 0x7FFF);
    }
    if (e >= 143) {
        return uint16_t(sign | 0x7C00);
    }
    if (e <= 112) {
        return 0;
    }
    return uint16_t(sign | ((e - 112) << 10) | (m >> 13));
}

float _half_to_float(uint16_t p_half) {
    const uint32_t sign = uint32_t(p_half >> 15) << 31;
    uint32_t e = (p_half >> 10) & 0x1F;
    uint32_t m = p_half & 0x3FF;
    uint32_t x;
    if (e == 0) {
        if (m == 0) {
            x = sign;
        } else {
            // Subnormal: normalise it.
            e = 113;
            while (!(m & 0x400)) {
                m <<= 1;
                e--;
            }
            m &= 0x3FF;
            x = sign | (e << 23) | (m << 13);
        }
    } else if (e == 31) {
        x = sign | 0x7F800000 | (m << 13);
    } else {
        x = sign | ((e + 112) << 23) | (m << 13);
    }
    float f;
    memcpy(&f, &x, 4);
    return f;
}

void _put_u16(uint8_t *p_dst, uint16_t p_value) {
    p_dst[0] = uint8_t(p_value);
    p_dst[1] = uint8_t(p_value >> 8);
}

void _put_u32(uint8_t *p_dst, uint32_t p_value) {
    for (int i = 0; i < 4; i++) {
        p_dst[i] = uint8_t(p_value >> (8 * i));
    }
}

void _put_float(uint8_t *p_dst, float p_value) {
    uint32_t x;
    memcpy(&x, &p_value, 4);
    _put_u32(p_dst, x);
}

uint16_t _get_u16(const uint8_t *p_src) {
    return uint16_t(p_src[0] | (p_src[1] << 8));
}

uint32_t _get_u32(const uint8_t *p_src) {
    return uint32_t(p_src[0]) | (uint32_t(p_src[1]) << 8) | (uint32_t(p_src[2]) << 16) | (uint32_t(p_src[3]) << 24);
}

float _get_float(const uint8_t *p_src) {
    const uint32_t x = _get_u32(p_src);
    float f;
    memcpy(&f, &x, 4);
    return f;
}

// The quantisations truncate toward zero, then clamp.
int8_t _snorm8(float p_value) {
    return int8_t(CLAMP(int64_t(p_value * 127.0f), -128, 127));
}

int16_t _snorm16(float p_value) {
    return int16_t(CLAMP(int64_t(p_value * 32767.0f), -32768, 32767));
}

bool _split_stream(uint32_t p_format) {
    return bool(GLOBAL_GET("rendering/misc/mesh_storage/split_stream")) && !(p_format & ARRAY_FLAG_NO_SPLIT_STREAM);
}

// Bytes of one vertex of slot p_slot (0..7) in a surface of format p_format.
uint32_t _element_size(uint32_t p_format, int p_slot) {
    const bool octahedral = p_format & VisualServer::ARRAY_FLAG_USE_OCTAHEDRAL_COMPRESSION;
    const bool compressed = p_format & (VisualServer::ARRAY_COMPRESS_VERTEX << p_slot);
    const bool normal_and_tangent_compressed =
        (p_format & VisualServer::ARRAY_COMPRESS_NORMAL) && (p_format & VisualServer::ARRAY_COMPRESS_TANGENT);
    switch (p_slot) {
    case VisualServer::ARRAY_VERTEX:
        if (p_format & VisualServer::ARRAY_FLAG_USE_2D_VERTICES) {
            return compressed ? 4 : 8;
        }
        return compressed ? 8 : 12;
    case VisualServer::ARRAY_NORMAL:
        if (octahedral) {
            return (p_format & VisualServer::ARRAY_FORMAT_TANGENT) && normal_and_tangent_compressed ? 2 : 4;
        }
        return compressed ? 4 : 12;
    case VisualServer::ARRAY_TANGENT:
        if (octahedral) {
            return (p_format & VisualServer::ARRAY_FORMAT_NORMAL) && normal_and_tangent_compressed ? 2 : 4;
        }
        return compressed ? 4 : 16;
    case VisualServer::ARRAY_COLOR:
        return compressed ? 4 : 16;
    case VisualServer::ARRAY_TEX_UV:
    case VisualServer::ARRAY_TEX_UV2:
        return compressed ? 4 : 8;
    case VisualServer::ARRAY_BONES:
        return (p_format & VisualServer::ARRAY_FLAG_USE_16_BIT_BONES) ? 8 : 4;
    case VisualServer::ARRAY_WEIGHTS:
        return compressed ? 8 : 16;
    default:
        return 0;
    }
}

// Bytes of one whole vertex, positions (P) plus the other attributes (A).
uint64_t _vertex_size(uint32_t p_format) {
    uint64_t size = 0;
    for (int i = 0; i < VisualServer::ARRAY_INDEX; i++) {
        if (p_format & (1u << i)) {
            size += _element_size(p_format, i);
        }
    }
    return size;
}

uint32_t _index_element_size(int p_vertex_len) {
    return p_vertex_len > 65535 ? 4 : 2;
}

// The octahedral form of a tangent: the second component carries the binormal sign.
Vector2 _tangent_to_oct(const Vector3 &p_tangent, float p_sign, bool p_high_precision) {
    Vector2 res = VisualServer::norm_to_oct(p_tangent);
    res.y = MAX(res.y * 0.5f + 0.5f, p_high_precision ? 1.0f / 32767.0f : 1.0f / 127.0f);
    if (p_sign < 0) {
        res.y = -res.y;
    }
    return res;
}

Vector3 _oct_to_norm(Vector2 p_oct) {
    Vector3 n(p_oct.x, p_oct.y, 1.0f - Math::abs(p_oct.x) - Math::abs(p_oct.y));
    const float t = MAX(-n.z, 0.0f);
    n.x += n.x >= 0 ? -t : t;
    n.y += n.y >= 0 ? -t : t;
    return n.length_squared() == 0 ? n : n.normalized();
}

} // namespace

Vector2 VisualServer::norm_to_oct(const Vector3 &p_vector) {
    const real_t l1 = Math::abs(p_vector.x) + Math::abs(p_vector.y) + Math::abs(p_vector.z);
    if (Math::abs(l1) < 0.00001) {
        WARN_PRINT_ONCE("Octahedral compression cannot be used to compress a zero-length vector, please use "
                        "normalized normal values or disable octahedral compression");
        return Vector2();
    }
    const Vector2 p(p_vector.x / l1, p_vector.y / l1);
    if (p_vector.z >= 0) {
        return p;
    }
    return Vector2((1.0f - Math::abs(p.y)) * (p_vector.x < 0 ? -1.0f : 1.0f),
                   (1.0f - Math::abs(p.x)) * (p_vector.y < 0 ? -1.0f : 1.0f));
}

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
    const bool split = _split_stream(p_format);
    const uint32_t position_size = (p_format & ARRAY_FORMAT_VERTEX) ? _element_size(p_format, ARRAY_VERTEX) : 0;
    const uint32_t attributes_size = uint32_t(_vertex_size(p_format)) - position_size;
    // In split stream the attributes follow a block of every position.
    uint32_t offset = split ? uint32_t(uint64_t(MAX(p_vertex_len, 0)) * position_size) : position_size;
    for (int i = 0; i < ARRAY_MAX; i++) {
        r_offsets[i] = 0;
        if (i < ARRAY_INDEX) {
            r_strides[i] = 0;
        }
        if (!(p_format & (1u << i))) {
            continue;
        }
        if (i == ARRAY_VERTEX) {
            r_strides[i] = split ? position_size : position_size + attributes_size;
            continue;
        }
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

Error VisualServer::_surface_set_data(const Array &p_arrays, uint32_t p_format, const uint32_t *p_offsets,
                                      const uint32_t *p_strides, PoolVector<uint8_t> &r_vertex_array,
                                      int p_vertex_array_len, PoolVector<uint8_t> &r_index_array, int p_index_array_len,
                                      AABB &r_aabb, Vector<AABB> &r_bone_aabb) {
    PoolVector<uint8_t>::Write vw = r_vertex_array.write();
    uint8_t *vertex_data = vw.ptr();
    const bool octahedral = p_format & ARRAY_FLAG_USE_OCTAHEDRAL_COMPRESSION;
    int max_bone = 0;

    for (int ai = 0; ai < ARRAY_MAX; ai++) {
        if (!(p_format & (1u << ai))) {
            continue;
        }
        const bool compressed = p_format & (ARRAY_COMPRESS_VERTEX << ai);
        const uint32_t element_size = ai < ARRAY_INDEX ? _element_size(p_format, ai) : 0;
        switch (ai) {
        case ARRAY_VERTEX: {
            if (p_format & ARRAY_FLAG_USE_2D_VERTICES) {
                const PoolVector2Array array = p_arrays[ai];
                ERR_FAIL_COND_V(array.size() != p_vertex_array_len, ERR_INVALID_PARAMETER);
                PoolVector2Array::Read read = array.read();
                Rect2 aabb;
                for (int i = 0; i < p_vertex_array_len; i++) {
                    uint8_t *dst = &vertex_data[p_offsets[ai] + i * p_strides[ai]];
                    const Vector2 &v = read[i];
                    if (compressed) {
                        _put_u16(dst, _make_half(v.x));
                        _put_u16(dst + 2, _make_half(v.y));
                    } else {
                        _put_float(dst, v.x);
                        _put_float(dst + 4, v.y);
                    }
                    if (i == 0) {
                        aabb = Rect2(v, Vector2(0.00001, 0.00001));
                    } else {
                        aabb.expand_to(v);
                    }
                }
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
                        _put_u16(dst + 6, 0x3C00); // 1.0
                    } else {
                        _put_float(dst, v.x);
                        _put_float(dst + 4, v.y);
                        _put_float(dst + 8, v.z);
                    }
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
            ERR_FAIL_COND_V(p_arrays[ai].get_type() != Variant::POOL_VECTOR3_ARRAY, ERR_INVALID_PARAMETER);
            const PoolVector3Array array = p_arrays[ai];
            ERR_FAIL_COND_V(array.size() != p_vertex_array_len, ERR_INVALID_PARAMETER);
            PoolVector3Array::Read read = array.read();
            for (int i = 0; i < p_vertex_array_len; i++) {
                uint8_t *dst = &vertex_data[p_offsets[ai] + i * p_strides[ai]];
                const Vector3 &n = read[i];
                if (octahedral) {
                    const Vector2 oct = norm_to_oct(n);
                    if (element_size == 2) {
                        dst[0] = uint8_t(_snorm8(oct.x));
                        dst[1] = uint8_t(_snorm8(oct.y));
                    } else {
                        _put_u16(dst, uint16_t(_snorm16(oct.x)));
                        _put_u16(dst + 2, uint16_t(_snorm16(oct.y)));
                    }
                } else if (compressed) {
                    dst[0] = uint8_t(_snorm8(n.x));
                    dst[1] = uint8_t(_snorm8(n.y));
                    dst[2] = uint8_t(_snorm8(n.z));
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
            ERR_FAIL_COND_V(array.size() != p_vertex_array_len * 4, ERR_INVALID_PARAMETER);
            PoolRealArray::Read read = array.read();
            for (int i = 0; i < p_vertex_array_len; i++) {
                uint8_t *dst = &vertex_data[p_offsets[ai] + i * p_strides[ai]];
                const real_t *t = &read[i * 4];
                if (octahedral) {
                    // The form follows the tangent's own compression bit; a 4-byte slot of the
                    // 8-bit form keeps its last two bytes unwritten.
                    const Vector2 oct = _tangent_to_oct(Vector3(t[0], t[1], t[2]), t[3], !compressed);
                    if (compressed) {
                        dst[0] = uint8_t(_snorm8(oct.x));
                        dst[1] = uint8_t(_snorm8(oct.y));
                    } else {
                        _put_u16(dst, uint16_t(_snorm16(oct.x)));
                        _put_u16(dst + 2, uint16_t(_snorm16(oct.y)));
                    }
                } else if (compressed) {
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
                const float components[4] = {c.r, c.g, c.b, c.a};
                for (int k = 0; k < 4; k++) {
                    if (compressed) {
                        dst[k] = uint8_t(CLAMP(int64_t(double(components[k]) * 255.0), 0, 255));
                    } else {
                        _put_float(dst + k * 4, components[k]);
                    }
                }
            }
        } break;
        case ARRAY_TEX_UV:
        case ARRAY_TEX_UV2: {
            ERR_FAIL_COND_V(p_arrays[ai].get_type() != Variant::POOL_VECTOR3_ARRAY &&
                                p_arrays[ai].get_type() != Variant::POOL_VECTOR2_ARRAY,
                            ERR_INVALID_PARAMETER);
            const PoolVector2Array array = p_arrays[ai];
            ERR_FAIL_COND_V(array.size() != p_vertex_array_len, ERR_INVALID_PARAMETER);
            PoolVector2Array::Read read = array.read();
            for (int i = 0; i < p_vertex_array_len; i++) {
                uint8_t *dst = &vertex_data[p_offsets[ai] + i * p_strides[ai]];
                if (compressed) {
                    _put_u16(dst, _make_half(read[i].x));
                    _put_u16(dst + 2, _make_half(read[i].y));
                } else {
                    _put_float(dst, read[i].x);
                    _put_float(dst + 4, read[i].y);
                }
            }
        } break;
        case ARRAY_BONES: {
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
                        _put_u16(dst + k * 2, uint16_t(CLAMP(int64_t(w * 65535), 0, 65535)));
                    } else {
                        _put_float(dst + k * 4, w);
                    }
                }
            }
        } break;
        case ARRAY_INDEX: {
            ERR_FAIL_COND_V(p_index_array_len <= 0, ERR_INVALID_DATA);
            ERR_FAIL_COND_V(p_arrays[ai].get_type() != Variant::POOL_INT_ARRAY, ERR_INVALID_PARAMETER);
            const PoolIntArray indices = p_arrays[ai];
            ERR_FAIL_COND_V(indices.size() == 0, ERR_INVALID_PARAMETER);
            ERR_FAIL_COND_V(indices.size() != p_index_array_len, ERR_INVALID_PARAMETER);
            PoolIntArray::Read read = indices.read();
            PoolVector<uint8_t>::Write iw = r_index_array.write();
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

    if (p_format & ARRAY_FORMAT_BONES) {
        const int total_bones = max_bone + 1;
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
                    if (w == 0) {
                        continue;
                    }
                    ERR_FAIL_INDEX_V(idx, total_bones, ERR_INVALID_DATA);
                    if (bptr[idx].size.x < 0) {
                        bptr[idx] = AABB(v, Vector3(0.00001, 0.00001, 0.00001));
                        any_valid = true;
                    } else {
                        bptr[idx].expand_to(v);
                    }
                }
            }
        }
        if (!any_valid && first) {
            r_bone_aabb.clear();
        }
    }
    return OK;
}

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
    ERR_FAIL_COND_V(vertex_bytes > uint64_t(p_vertex_data.size()), Array());
    PoolVector<uint8_t>::Read r = p_vertex_data.read();
    const uint8_t *src = r.ptr();
    const bool octahedral = p_format & ARRAY_FLAG_USE_OCTAHEDRAL_COMPRESSION;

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
                w.release();
                ret[i] = arr;
            } else {
                PoolVector3Array arr;
                ERR_FAIL_COND_V(arr.resize(p_vertex_len) != OK, Array());
                PoolVector3Array::Write w = arr.write();
                for (int j = 0; j < p_vertex_len; j++) {
                    const uint8_t *v = &src[offsets[i] + j * strides[i]];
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
                    const Vector2 oct = element_size == 2 ? Vector2(int8_t(v[0]) / 127.0f, int8_t(v[1]) / 127.0f)
                                                          : Vector2(int16_t(_get_u16(v)) / 32767.0f,
                                                                    int16_t(_get_u16(v + 2)) / 32767.0f);
                    w[j] = _oct_to_norm(oct);
                } else if (compressed) {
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
                    Vector2 oct = compressed
                                      ? Vector2(int8_t(v[0]) / 127.0f, int8_t(v[1]) / 127.0f)
                                      : Vector2(int16_t(_get_u16(v)) / 32767.0f, int16_t(_get_u16(v + 2)) / 32767.0f);
                    const float sign = oct.y < 0 ? -1.0f : 1.0f;
                    oct.y = Math::abs(oct.y) * 2.0f - 1.0f;
                    const Vector3 t = _oct_to_norm(oct);
                    w[j * 4 + 0] = t.x;
                    w[j * 4 + 1] = t.y;
                    w[j * 4 + 2] = t.z;
                    w[j * 4 + 3] = sign;
                } else {
                    for (int k = 0; k < 4; k++) {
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

    if ((p_format & ARRAY_FORMAT_INDEX) && p_index_len > 0) {
        const uint32_t index_size = _index_element_size(p_vertex_len);
        ERR_FAIL_COND_V(uint64_t(p_index_len) * index_size > uint64_t(p_index_data.size()), Array());
        PoolVector<uint8_t>::Read ir = p_index_data.read();
        PoolIntArray arr;
        ERR_FAIL_COND_V(arr.resize(p_index_len) != OK, Array());
        PoolIntArray::Write w = arr.write();
        for (int j = 0; j < p_index_len; j++) {
            w[j] = index_size == 4 ? int(_get_u32(&ir[j * 4])) : int(_get_u16(&ir[j * 2]));
        }
        w.release();
        ret[ARRAY_INDEX] = arr;
    }
    return ret;
}

void VisualServer::mesh_add_surface_from_arrays(RID p_mesh, PrimitiveType p_primitive, const Array &p_arrays,
                                                const Array &p_blend_shapes, uint32_t p_compress_format) {
    ERR_FAIL_INDEX(p_primitive, VisualServer::PRIMITIVE_MAX);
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
            array_len = PoolVector3Array(p_arrays[i]).size();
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
        ERR_FAIL_COND((bsformat) != (format & (VisualServer::ARRAY_FORMAT_INDEX - 1)));
    }

    uint32_t surface_format = p_compress_format;
    if (p_arrays[ARRAY_VERTEX].get_type() == Variant::POOL_VECTOR2_ARRAY) {
        surface_format |= ARRAY_FLAG_USE_2D_VERTICES;
    } else if (p_arrays[ARRAY_VERTEX].get_type() == Variant::POOL_VECTOR3_ARRAY) {
        surface_format &= ~uint32_t(ARRAY_FLAG_USE_2D_VERTICES);
    }
    if (format & ARRAY_FORMAT_BONES) {
        const PoolIntArray bones = p_arrays[ARRAY_BONES];
        int max_bone = 0;
        PoolIntArray::Read r = bones.read();
        for (int i = 0; i < bones.size(); i++) {
            max_bone = MAX(max_bone, r[i]);
        }
        if (max_bone > 255) {
            surface_format |= ARRAY_FLAG_USE_16_BIT_BONES;
        } else {
            surface_format &= ~uint32_t(ARRAY_FLAG_USE_16_BIT_BONES);
        }
    }
    surface_format = (surface_format & ~uint32_t(ARRAY_FORMAT_INDEX * 2 - 1)) | format;

    uint32_t offsets[ARRAY_MAX];
    uint32_t strides[ARRAY_MAX];
    mesh_surface_make_offsets_from_format(surface_format, array_len, index_array_len, offsets, strides);

    // Sizes in 64 bits: a surface whose buffers would not fit a byte array is refused instead of
    // wrapping into a short buffer.
    const uint64_t vertex_bytes = uint64_t(array_len) * _vertex_size(surface_format);
    const uint64_t index_bytes =
        (format & ARRAY_FORMAT_INDEX) ? uint64_t(index_array_len) * _index_element_size(array_len) : 0;
    ERR_FAIL_COND_MSG(vertex_bytes > uint64_t(INT32_MAX) || index_bytes > uint64_t(INT32_MAX), "Surface too large.");

    PoolVector<uint8_t> vertex_array;
    ERR_FAIL_COND(vertex_array.resize(int(vertex_bytes)) != OK);
    PoolVector<uint8_t> index_array;
    ERR_FAIL_COND(index_array.resize(int(index_bytes)) != OK);
    AABB aabb;
    Vector<AABB> bone_aabb;

    const Error err = _surface_set_data(p_arrays, surface_format, offsets, strides, vertex_array, array_len,
                                        index_array, index_array_len, aabb, bone_aabb);
    ERR_FAIL_COND_MSG(err, "Invalid array format for surface.");

    Vector<PoolVector<uint8_t>> blend_shape_data;
    for (int i = 0; i < p_blend_shapes.size(); i++) {
        PoolVector<uint8_t> vertex_array_shape;
        ERR_FAIL_COND(vertex_array_shape.resize(int(vertex_bytes)) != OK);
        PoolVector<uint8_t> noindex;
        AABB laabb;
        const Error err2 = _surface_set_data(p_blend_shapes[i], surface_format & ~uint32_t(ARRAY_FORMAT_INDEX), offsets,
                                             strides, vertex_array_shape, array_len, noindex, 0, laabb, bone_aabb);
        aabb.merge_with(laabb);
        ERR_FAIL_COND_MSG(err2 != OK, "Invalid blend shape array format for surface.");
        blend_shape_data.push_back(vertex_array_shape);
    }

    mesh_add_surface(p_mesh, surface_format, p_primitive, vertex_array, array_len, index_array, index_array_len, aabb,
                     blend_shape_data, bone_aabb);
}

Array VisualServer::mesh_surface_get_arrays(RID p_mesh, int p_surface) const {
    const PoolVector<uint8_t> vertex_data = mesh_surface_get_array(p_mesh, p_surface);
    ERR_FAIL_COND_V(vertex_data.size() == 0, Array());
    const int vertex_len = mesh_surface_get_array_len(p_mesh, p_surface);
    const PoolVector<uint8_t> index_data = mesh_surface_get_index_array(p_mesh, p_surface);
    const int index_len = mesh_surface_get_array_index_len(p_mesh, p_surface);
    const uint32_t format = mesh_surface_get_format(p_mesh, p_surface);
    return _get_array_from_surface(format, vertex_data, vertex_len, index_data, index_len);
}

Array VisualServer::mesh_surface_get_blend_shape_arrays(RID p_mesh, int p_surface) const {
    const Vector<PoolVector<uint8_t>> blend_shape_data = mesh_surface_get_blend_shapes(p_mesh, p_surface);
    if (blend_shape_data.empty()) {
        return Array();
    }
    const int vertex_len = mesh_surface_get_array_len(p_mesh, p_surface);
    const uint32_t format = mesh_surface_get_format(p_mesh, p_surface) & ~uint32_t(ARRAY_FORMAT_INDEX);
    Array blend_shape_array;
    for (int i = 0; i < blend_shape_data.size(); i++) {
        ERR_FAIL_COND_V(blend_shape_array.push_back(_get_array_from_surface(format, blend_shape_data[i], vertex_len,
                                                                            PoolVector<uint8_t>(), 0)) != OK,
                        Array());
    }
    return blend_shape_array;
}

RID VisualServer::make_sphere_mesh(int p_lats, int p_lons, float p_radius) {
    PoolVector3Array vertices;
    PoolVector3Array normals;
    for (int i = 1; i <= p_lats; i++) {
        const double lat0 = Math_PI * (-0.5 + double(i - 1) / p_lats);
        const double z0 = Math::sin(lat0);
        const double zr0 = Math::cos(lat0);
        const double lat1 = Math_PI * (-0.5 + double(i) / p_lats);
        const double z1 = Math::sin(lat1);
        const double zr1 = Math::cos(lat1);
        for (int j = p_lons; j >= 1; j--) {
            const double lng0 = 2 * Math_PI * double(j - 1) / p_lons;
            const double x0 = Math::cos(lng0);
            const double y0 = Math::sin(lng0);
            const double lng1 = 2 * Math_PI * double(j) / p_lons;
            const double x1 = Math::cos(lng1);
            const double y1 = Math::sin(lng1);
            const Vector3 v[4] = {Vector3(x1 * zr0, z0, y1 * zr0), Vector3(x1 * zr1, z1, y1 * zr1),
                                  Vector3(x0 * zr1, z1, y0 * zr1), Vector3(x0 * zr0, z0, y0 * zr0)};
            // Two triangles per quad.
            const int order[6] = {0, 1, 2, 2, 3, 0};
            for (int k = 0; k < 6; k++) {
                vertices.push_back(v[order[k]] * p_radius);
                normals.push_back(v[order[k]]);
            }
        }
    }
    Array d;
    ERR_FAIL_COND_V(d.resize(ARRAY_MAX) != OK, RID());
    const RID mesh = mesh_create();
    d[ARRAY_VERTEX] = vertices;
    d[ARRAY_NORMAL] = normals;
    mesh_add_surface_from_arrays(mesh, PRIMITIVE_TRIANGLES, d);
    return mesh;
}

void VisualServer::mesh_add_surface_from_faces(RID p_mesh, const Geometry::MeshData &p_mesh_data) {
    PoolVector3Array vertices;
    PoolVector3Array normals;
    for (int i = 0; i < p_mesh_data.faces.size(); i++) {
        const Geometry::MeshData::Face &f = p_mesh_data.faces[i];
        // One triangle fan per face.
        for (int j = 2; j < f.indices.size(); j++) {
            const int fan[3] = {f.indices[0], f.indices[j - 1], f.indices[j]};
            for (int k = 0; k < 3; k++) {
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
    mesh_add_surface_from_arrays(p_mesh, PRIMITIVE_TRIANGLES, d);
}

void VisualServer::mesh_add_surface_from_plane_set(RID p_mesh, const Vector<Plane> &p_planes) {
    // The corners of the convex volume: every meeting point of three planes that lies inside all of
    // them; their hull gives the faces.
    Vector<Vector3> points;
    const int plane_count = p_planes.size();
    for (int i = 0; i < plane_count; i++) {
        for (int j = i + 1; j < plane_count; j++) {
            for (int k = j + 1; k < plane_count; k++) {
                Vector3 point;
                if (!p_planes[i].intersect_3(p_planes[j], p_planes[k], &point)) {
                    continue;
                }
                bool inside = true;
                for (int l = 0; l < plane_count && inside; l++) {
                    inside = !p_planes[l].is_point_over(point) || p_planes[l].distance_to(point) < CMP_EPSILON;
                }
                if (inside) {
                    points.push_back(point);
                }
            }
        }
    }
    Geometry::MeshData mesh_data;
    ERR_FAIL_COND(QuickHull::build(points, mesh_data, CMP_EPSILON) != OK);
    mesh_add_surface_from_faces(p_mesh, mesh_data);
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
