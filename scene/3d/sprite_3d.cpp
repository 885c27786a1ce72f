/*
 * Draws a texture, or the current frame of an animation, as one flat quad in 3D space.
 * SpriteBase3D owns a four-vertex mesh and a material on the visual server; setters store a value
 * and queue a deferred _im_update, which calls the _rebuild_quad of the concrete class. That
 * method picks the texture and the pixel rectangles and hands them to _build_quad, which rewrites
 * the vertex bytes in place, uploads them and sets up the material. Modulation multiplies down a
 * chain of directly nested sprites through a cached colour with a stale flag. AnimatedSprite3D
 * also advances its frame from the internal process notification while it plays.
 */
#include "scene/3d/sprite_3d.h"

#include <cstring>

#include "core/math/truncate.h"
#include "core/object/class_db.h"
#include "core/string/core_string_names.h"

namespace {

// The surface keeps positions, colours and texture coordinates as floats and normals and tangents
// octahedral, all interleaved in one stream whatever the split-stream setting asks.
constexpr uint32_t SPRITE_SURFACE_FORMAT =
    (VisualServer::ARRAY_COMPRESS_DEFAULT & ~VisualServer::ARRAY_COMPRESS_COLOR & ~VisualServer::ARRAY_COMPRESS_TEX_UV) |
    (1u << 20);

// Packs a value of -1..1 into a signed byte, cutting towards zero: 0.5 becomes 63.5 and then 63.
// The limits are tested before the cast because converting a float that does not fit the integer
// type is undefined.
int8_t snorm_byte(float p_value) {
    const float scaled = p_value * 127.0f;
    if (scaled < -128.0f) {
        return -128;
    }
    if (scaled > 127.0f) {
        return 127;
    }
    return int8_t(scaled);
}

// Corner (cx, cy) of the sprite's plane as a position for the facing axis.
Vector3 corner_position(Vector3::Axis p_axis, const Vector2 &p_corner) {
    // The signs keep the picture unmirrored when seen from the positive side of the axis. Corner
    // (2, 1) becomes (0, 1, -2) facing X, where right is -Z, and (2, 0, -1) facing Y, where the
    // picture's up is -Z.
    switch (p_axis) {
        case Vector3::AXIS_X:
            return Vector3(0, p_corner.y, -p_corner.x);
        case Vector3::AXIS_Y:
            return Vector3(p_corner.x, 0, -p_corner.y);
        default:
            return Vector3(p_corner.x, p_corner.y, 0);
    }
}

// Gives the corners in the order top left, top right, bottom right, bottom left, with Y up. The
// triangle fan, the index order in generate_triangle_mesh and the texture coordinates in
// _build_quad all rely on this order. A rect at (0, 0) of 100 by 50 pixels with a pixel size of
// 0.01 gives (0, 0.5), (1, 0.5), (1, 0) and (0, 0).
void corners_of(const Rect2 &p_rect, float p_pixel_size, Vector2 r_corners[4]) {
    r_corners[0] = Vector2(p_rect.position.x, p_rect.position.y + p_rect.size.y) * p_pixel_size;
    r_corners[1] = Vector2(p_rect.position.x + p_rect.size.x, p_rect.position.y + p_rect.size.y) * p_pixel_size;
    r_corners[2] = Vector2(p_rect.position.x + p_rect.size.x, p_rect.position.y) * p_pixel_size;
    r_corners[3] = Vector2(p_rect.position.x, p_rect.position.y) * p_pixel_size;
}

} // namespace

// -- SpriteBase3D -------------------------------------------------------------------------------------

SpriteBase3D::SpriteBase3D() {
    VisualServer *vs = VisualServer::get_singleton();
    // Each sprite has a material of its own, as texture and render priority differ between
    // sprites. _build_quad borrows only the shader of a shared material, not its parameters, so
    // the values that shader reads are set here.
    material_rid = vs->material_create();
    vs->material_set_param(material_rid, "albedo", Color(1, 1, 1, 1));
    vs->material_set_param(material_rid, "specular", 0.5);
    vs->material_set_param(material_rid, "metallic", 0.0);
    vs->material_set_param(material_rid, "roughness", 1.0);
    vs->material_set_param(material_rid, "uv1_offset", Vector3(0, 0, 0));
    vs->material_set_param(material_rid, "uv1_scale", Vector3(1, 1, 1));
    vs->material_set_param(material_rid, "uv2_offset", Vector3(0, 0, 0));
    vs->material_set_param(material_rid, "uv2_scale", Vector3(1, 1, 1));
    vs->material_set_param(material_rid, "alpha_scissor_threshold", 0.98);

    mesh_rid = vs->mesh_create();

    // The surface is created with placeholder data: four vertices, all at the origin. This fixes
    // the vertex count and the format for good; later rebuilds only overwrite bytes.
    PoolVector<Vector3> positions;
    PoolVector<Vector3> normals;
    PoolVector<real_t> tangents;
    PoolVector<Color> colors;
    PoolVector<Vector2> uvs;
    for (int i = 0; i < 4; i++) {
        positions.push_back(Vector3());
        normals.push_back(Vector3(0, 0, 1));
        // A tangent takes four numbers per vertex: three for the direction and one for the sign of
        // the binormal.
        tangents.push_back(0);
        tangents.push_back(0);
        tangents.push_back(1);
        tangents.push_back(1);
        colors.push_back(Color(1, 1, 1, 1));
        uvs.push_back(Vector2());
    }
    Array arrays;
    (void)arrays.resize(VisualServer::ARRAY_MAX);
    arrays[VisualServer::ARRAY_VERTEX] = positions;
    arrays[VisualServer::ARRAY_NORMAL] = normals;
    arrays[VisualServer::ARRAY_TANGENT] = tangents;
    arrays[VisualServer::ARRAY_COLOR] = colors;
    arrays[VisualServer::ARRAY_TEX_UV] = uvs;
    vs->mesh_add_surface_from_arrays(mesh_rid, VisualServer::PRIMITIVE_TRIANGLE_FAN, arrays, Array(),
                                     SPRITE_SURFACE_FORMAT);

    // The layout is read back from the server instead of being assumed. vertex_buffer stays as a
    // local copy of the surface, and the offsets and strides tell _build_quad where each attribute
    // lies in it.
    const int vertex_count = vs->mesh_surface_get_array_len(mesh_rid, 0);
    const int index_count = vs->mesh_surface_get_array_index_len(mesh_rid, 0);
    surface_format = vs->mesh_surface_get_format(mesh_rid, 0);
    vertex_buffer = vs->mesh_surface_get_array(mesh_rid, 0);
    vs->mesh_surface_make_offsets_from_format(surface_format, vertex_count, index_count, surface_offsets,
                                              surface_strides);
    set_base(mesh_rid);
}

SpriteBase3D::~SpriteBase3D() {
    // Mesh and material are server handles owned by this node and have to be freed by hand. The
    // child list is a plain allocation that is null while no sprite is nested in this one.
    VisualServer::get_singleton()->free(mesh_rid);
    VisualServer::get_singleton()->free(material_rid);
    memdelete_notnull(sprite_children);
}

void SpriteBase3D::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE: {
            // Builds the quad at once on entry, unless a deferred update is already waiting to do
            // it.
            if (!update_queued) {
                _im_update();
            }
            sprite_parent = Object::cast_to<SpriteBase3D>(get_parent());
            if (sprite_parent) {
                // The list exists only while at least one sprite is nested, so a plain sprite pays
                // for no more than a pointer.
                if (!sprite_parent->sprite_children) {
                    sprite_parent->sprite_children = memnew(List<SpriteBase3D *>);
                }
                // The returned element is kept so that leaving the tree can unlink this sprite
                // without a search.
                sprite_child_entry = sprite_parent->sprite_children->push_back(this);
            }
        } break;
        case NOTIFICATION_EXIT_TREE: {
            if (sprite_parent) {
                sprite_parent->sprite_children->erase(sprite_child_entry);
                if (sprite_parent->sprite_children->empty()) {
                    memdelete(sprite_parent->sprite_children);
                    sprite_parent->sprite_children = nullptr;
                }
                sprite_child_entry = nullptr;
                sprite_parent = nullptr;
            }
        } break;
    }
}

// Merges a run of changes into one rebuild: the first call drops the cached triangle mesh and
// defers _im_update, and later calls return until that has run. Setting offset, flip and modulate
// in a row thus builds the quad once.
void SpriteBase3D::_queue_update() {
    if (update_queued) {
        return;
    }
    cached_triangle_mesh.unref();
    update_queued = true;
    call_deferred("_im_update");
}

void SpriteBase3D::_im_update() {
    _rebuild_quad();
    // The flag falls only after the rebuild, so in a deferred run a _queue_update made from inside
    // _rebuild_quad adds no second pass.
    update_queued = false;
}

// Multiplies this sprite's modulate with the accumulated colour of its sprite parent, refreshing
// stale ancestors on the way up. A parent of (0.5, 1, 1, 1) and a child of (0.5, 0.5, 1, 1) give
// (0.25, 0.5, 1, 1). Without a sprite parent the factor is white.
Color SpriteBase3D::_accumulated_color() {
    if (!color_stale) {
        return accumulated_color;
    }
    const Color base = sprite_parent ? sprite_parent->_accumulated_color() : Color(1, 1, 1, 1);
    accumulated_color = Color(base.r * modulate.r, base.g * modulate.g, base.b * modulate.b, base.a * modulate.a);
    color_stale = false;
    return accumulated_color;
}

// Marks this sprite and the nested ones stale and queues a rebuild for each, because the colour is
// baked into the vertices. The walk stops at a sprite that is already stale, which counts on those
// below having been marked along with it.
void SpriteBase3D::_invalidate_color() {
    if (color_stale) {
        return;
    }
    color_stale = true;
    _queue_update();
    if (sprite_children) {
        for (List<SpriteBase3D *>::Element *e = sprite_children->front(); e; e = e->next()) {
            e->get()->_invalidate_color();
        }
    }
}

void SpriteBase3D::set_centered(bool p_center) {
    centered = p_center;
    _queue_update();
}

void SpriteBase3D::set_offset(const Vector2 &p_offset) {
    offset = p_offset;
    _queue_update();
}

void SpriteBase3D::set_flip_h(bool p_flip) {
    flip_h = p_flip;
    _queue_update();
}

void SpriteBase3D::set_flip_v(bool p_flip) {
    flip_v = p_flip;
    _queue_update();
}

void SpriteBase3D::set_modulate(const Color &p_color) {
    modulate = p_color;
    _invalidate_color();
    // Needed as well as the line above: _invalidate_color returns without queueing anything when
    // the colour was already stale.
    _queue_update();
}

void SpriteBase3D::set_opacity(float p_amount) {
    // Opacity stays out of the accumulated colour, so it fades this sprite alone; the alpha of
    // modulate also reaches nested sprites.
    opacity = p_amount;
    _queue_update();
}

void SpriteBase3D::set_render_priority(int p_priority) {
    ERR_FAIL_COND(p_priority < VisualServer::MATERIAL_RENDER_PRIORITY_MIN ||
                  p_priority > VisualServer::MATERIAL_RENDER_PRIORITY_MAX);
    render_priority = p_priority;
    _queue_update();
}

void SpriteBase3D::set_pixel_size(float p_amount) {
    // World units per texture pixel: at 0.01, a picture 100 pixels wide is 1 unit wide.
    pixel_size = p_amount;
    _queue_update();
}

void SpriteBase3D::set_axis(Vector3::Axis p_axis) {
    // The axis later indexes a component of the normal in _build_quad, so a value outside 0..2
    // must not get in.
    ERR_FAIL_INDEX(p_axis, 3);
    axis = p_axis;
    _queue_update();
}

void SpriteBase3D::set_draw_flag(DrawFlags p_flag, bool p_enable) {
    ERR_FAIL_INDEX(p_flag, FLAG_MAX);
    flags[p_flag] = p_enable;
    _queue_update();
}

bool SpriteBase3D::get_draw_flag(DrawFlags p_flag) const {
    ERR_FAIL_INDEX_V(p_flag, FLAG_MAX, false);
    return flags[p_flag];
}

void SpriteBase3D::set_alpha_cut_mode(AlphaCutMode p_mode) {
    ERR_FAIL_INDEX(p_mode, 3);
    alpha_cut = p_mode;
    _queue_update();
}

void SpriteBase3D::set_billboard_mode(SpatialMaterial::BillboardMode p_mode) {
    ERR_FAIL_INDEX(p_mode, 3);
    billboard_mode = p_mode;
    _queue_update();
}

PoolVector<Face3> SpriteBase3D::get_faces(uint32_t p_usage_flags) const {
    (void)p_usage_flags;
    // The list is empty whatever usage is asked for; the triangles of the sprite come from
    // generate_triangle_mesh.
    return PoolVector<Face3>();
}

// Builds two triangles from get_item_rect and keeps them until _queue_update drops the cache. The
// faces lie in the plane of the axis, and billboarding is not taken into account. A rect without
// width or height gives null.
Ref<TriangleMesh> SpriteBase3D::generate_triangle_mesh() const {
    if (cached_triangle_mesh.is_valid()) {
        return cached_triangle_mesh;
    }
    const Rect2 rect = get_item_rect();
    if (rect.size.x == 0 || rect.size.y == 0) {
        return Ref<TriangleMesh>();
    }
    Vector2 corners[4];
    corners_of(rect, pixel_size, corners);
    // Splits the quad along the diagonal from corner 0 to corner 2, the same two triangles that
    // the fan of the drawn mesh produces.
    static const int order[6] = { 0, 1, 2, 0, 2, 3 };
    PoolVector<Vector3> faces;
    (void)faces.resize(6);
    {
        // The enclosing block ends the write access before create reads the faces.
        PoolVector<Vector3>::Write w = faces.write();
        for (int i = 0; i < 6; i++) {
            w.ptr()[i] = corner_position(axis, corners[order[i]]);
        }
    }
    Ref<TriangleMesh> mesh;
    mesh.instance();
    mesh->create(faces);
    cached_triangle_mesh = mesh;
    return mesh;
}

// Turns a destination and a source rectangle, both in pixels, into the four vertices of the
// surface, then updates bounds and material. p_tsize must not be zero in either direction, as it
// divides the texture coordinates; both _rebuild_quad methods check this first. p_tangent_sign
// sets the handedness of the tangent frame.
void SpriteBase3D::_build_quad(const Ref<Texture> &p_texture, const Size2 &p_tsize, const Rect2 &p_dst,
                               const Rect2 &p_src, float p_tangent_sign) {
    Rect2 rect;
    Rect2 srect;
    // The texture adjusts both rectangles itself, since an atlas may map or trim them. The returns
    // here and below come before the first write, so buffer, bounds and material are left as they
    // were.
    if (!p_texture->get_rect_region(p_dst, p_src, rect, srect)) {
        return;
    }
    if (rect.size.x == 0 || rect.size.y == 0) {
        return;
    }

    Color color = _accumulated_color();
    // Works on a copy: the cached colour that nested sprites read stays free of this sprite's
    // opacity.
    color.a *= opacity;

    Vector2 corners[4];
    corners_of(rect, pixel_size, corners);

    // Texture coordinates are fractions of the image that is actually sampled. For an atlas that
    // is the whole sheet, not the cut-out: a piece 32 pixels wide at x = 64 in a sheet of 256 runs
    // from 0.25 to 0.375.
    Size2 scale = p_tsize;
    const AtlasTexture *atlas = Object::cast_to<AtlasTexture>(p_texture.ptr());
    if (atlas && atlas->get_atlas().is_valid()) {
        scale = Size2(atlas->get_atlas()->get_width(), atlas->get_atlas()->get_height());
    }
    Vector2 uvs[4] = {
        Vector2(srect.position.x / scale.x, srect.position.y / scale.y),
        Vector2((srect.position.x + srect.size.x) / scale.x, srect.position.y / scale.y),
        Vector2((srect.position.x + srect.size.x) / scale.x, (srect.position.y + srect.size.y) / scale.y),
        Vector2(srect.position.x / scale.x, (srect.position.y + srect.size.y) / scale.y),
    };
    // Flipping swaps texture coordinates and not corners, so the quad keeps its place, its winding
    // and its normal. Horizontal flips exchange left with right (0 with 1, 2 with 3), vertical
    // ones top with bottom (0 with 3, 1 with 2).
    if (flip_h) {
        SWAP(uvs[0], uvs[1]);
        SWAP(uvs[2], uvs[3]);
    }
    if (flip_v) {
        SWAP(uvs[0], uvs[3]);
        SWAP(uvs[1], uvs[2]);
    }

    Vector3 normal;
    normal[axis] = 1.0f;
    // The tangent follows the direction in which the picture's width runs in corner_position,
    // which is -Z for the X axis and +X for the other two.
    const Vector3 tangent = axis == Vector3::AXIS_X ? Vector3(0, 0, -1) : Vector3(1, 0, 0);
    const Vector2 normal_oct = VisualServer::norm_to_oct(normal);
    const int8_t normal_bytes[2] = { snorm_byte(normal_oct.x), snorm_byte(normal_oct.y) };
    const Vector2 tangent_oct = VisualServer::norm_to_oct(tangent);
    // The sign of the second tangent byte carries the handedness. The y value is therefore moved
    // from -1..1 to 0..1 and kept above zero, as a zero could hold no sign. A y of 0 becomes 0.5,
    // stored as 63 with a sign of 1 and as -63 with a sign of -1.
    const float tangent_y = MAX(tangent_oct.y * 0.5f + 0.5f, 1.0f / 127.0f) * p_tangent_sign;
    const int8_t tangent_bytes[2] = { snorm_byte(tangent_oct.x), snorm_byte(tangent_y) };
    const float color_floats[4] = { color.r, color.g, color.b, color.a };

    AABB box;
    {
        PoolVector<uint8_t>::Write w = vertex_buffer.write();
        uint8_t *bytes = w.ptr();
        for (int i = 0; i < 4; i++) {
            const Vector3 position = corner_position(axis, corners[i]);
            const float uv[2] = { float(uvs[i].x), float(uvs[i].y) };
            const float xyz[3] = { float(position.x), float(position.y), float(position.z) };
            // Finds vertex i of one attribute: with an offset of 12 and a stride of 40, vertex 2
            // would start at byte 12 + 2 * 40 = 92.
            auto at = [&](int p_array) {
                return bytes + surface_offsets[p_array] + i * surface_strides[p_array];
            };
            // The sizes copied here have to match SPRITE_SURFACE_FORMAT. Colour and texture
            // coordinates are full floats because their compression flags are cleared there; with
            // either flag set, these copies would run into the neighbouring attributes.
            memcpy(at(VisualServer::ARRAY_TEX_UV), uv, sizeof(uv));
            memcpy(at(VisualServer::ARRAY_VERTEX), xyz, sizeof(xyz));
            memcpy(at(VisualServer::ARRAY_NORMAL), normal_bytes, 2);
            memcpy(at(VisualServer::ARRAY_TANGENT), tangent_bytes, 2);
            memcpy(at(VisualServer::ARRAY_COLOR), color_floats, sizeof(color_floats));
            if (i == 0) {
                // The box starts at the first corner. Starting from a default box would pull the
                // origin into the bounds of a sprite whose offset keeps it away from there.
                box = AABB(position, Vector3());
            } else {
                box.expand_to(position);
            }
        }
    }

    VisualServer *vs = VisualServer::get_singleton();
    // The whole buffer goes up in one piece, after the block above has ended its write access. The
    // bounds are set by hand because the surface was created with all its corners at the origin.
    vs->mesh_surface_update_region(mesh_rid, 0, 0, vertex_buffer);
    vs->mesh_set_custom_aabb(mesh_rid, box);
    quad_aabb = box;

    // Looks up the shared material for this combination of switches and takes its shader. Each
    // enum mode turns into two booleans, and both are false for the disabled mode.
    const RID shared = SpatialMaterial::get_2d_material_rid(
        flags[FLAG_SHADED], flags[FLAG_TRANSPARENT], flags[FLAG_DOUBLE_SIDED], alpha_cut == ALPHA_CUT_DISCARD,
        alpha_cut == ALPHA_CUT_OPAQUE_PREPASS, billboard_mode == SpatialMaterial::BILLBOARD_ENABLED,
        billboard_mode == SpatialMaterial::BILLBOARD_FIXED_Y, flags[FLAG_DISABLE_DEPTH_TEST], flags[FLAG_FIXED_SIZE],
        false);
    vs->material_set_shader(material_rid, vs->material_get_shader(shared));
    vs->material_set_param(material_rid, "texture_albedo", p_texture->get_rid());
    // The priority is handed on only while alpha cut is disabled; set_render_priority has no
    // effect on the material in the other modes.
    if (alpha_cut == ALPHA_CUT_DISABLED) {
        vs->material_set_render_priority(material_rid, render_priority);
    }
    // Assigned again on each build, after _rebuild_quad may have changed the base of the instance.
    vs->instance_set_surface_material(get_instance(), 0, material_rid);
}

void SpriteBase3D::_bind_methods() {
    ClassDB::bind_method("set_centered", &SpriteBase3D::set_centered);
    ClassDB::bind_method("is_centered", &SpriteBase3D::is_centered);
    ClassDB::bind_method("set_offset", &SpriteBase3D::set_offset);
    ClassDB::bind_method("get_offset", &SpriteBase3D::get_offset);
    ClassDB::bind_method("set_flip_h", &SpriteBase3D::set_flip_h);
    ClassDB::bind_method("is_flipped_h", &SpriteBase3D::is_flipped_h);
    ClassDB::bind_method("set_flip_v", &SpriteBase3D::set_flip_v);
    ClassDB::bind_method("is_flipped_v", &SpriteBase3D::is_flipped_v);
    ClassDB::bind_method("set_modulate", &SpriteBase3D::set_modulate);
    ClassDB::bind_method("get_modulate", &SpriteBase3D::get_modulate);
    ClassDB::bind_method("set_opacity", &SpriteBase3D::set_opacity);
    ClassDB::bind_method("get_opacity", &SpriteBase3D::get_opacity);
    ClassDB::bind_method("set_render_priority", &SpriteBase3D::set_render_priority);
    ClassDB::bind_method("get_render_priority", &SpriteBase3D::get_render_priority);
    ClassDB::bind_method("set_pixel_size", &SpriteBase3D::set_pixel_size);
    ClassDB::bind_method("get_pixel_size", &SpriteBase3D::get_pixel_size);
    ClassDB::bind_method("set_axis", &SpriteBase3D::set_axis);
    ClassDB::bind_method("get_axis", &SpriteBase3D::get_axis);
    ClassDB::bind_method("set_draw_flag", &SpriteBase3D::set_draw_flag);
    ClassDB::bind_method("get_draw_flag", &SpriteBase3D::get_draw_flag);
    ClassDB::bind_method("set_alpha_cut_mode", &SpriteBase3D::set_alpha_cut_mode);
    ClassDB::bind_method("get_alpha_cut_mode", &SpriteBase3D::get_alpha_cut_mode);
    ClassDB::bind_method("set_billboard_mode", &SpriteBase3D::set_billboard_mode);
    ClassDB::bind_method("get_billboard_mode", &SpriteBase3D::get_billboard_mode);
    ClassDB::bind_method("get_item_rect", &SpriteBase3D::get_item_rect);
    ClassDB::bind_method("generate_triangle_mesh", &SpriteBase3D::generate_triangle_mesh);
    // These two are bound because they are reached by name: _queue_update from the texture's
    // changed signal, _im_update from call_deferred.
    ClassDB::bind_method("_queue_update", &SpriteBase3D::_queue_update);
    ClassDB::bind_method("_im_update", &SpriteBase3D::_im_update);

    const StringName cls = "SpriteBase3D";
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "centered"), "set_centered", "is_centered");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "offset"), "set_offset", "get_offset");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "flip_h"), "set_flip_h", "is_flipped_h");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "flip_v"), "set_flip_v", "is_flipped_v");
    ClassDB::add_property(cls, PropertyInfo(Variant::COLOR, "modulate"), "set_modulate", "get_modulate");
    // The ranges in these hints guide the inspector only; set_opacity and set_pixel_size store
    // whatever a script passes.
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "opacity", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_opacity",
                          "get_opacity");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "pixel_size", PROPERTY_HINT_RANGE, "0.0001,128,0.0001"),
                          "set_pixel_size", "get_pixel_size");
    // The position of a name in an enum hint is the number stored, so X, Y and Z must stay in the
    // order of Vector3::Axis. The same holds for the billboard and alpha cut lists and their
    // enums.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "axis", PROPERTY_HINT_ENUM, "X-Axis,Y-Axis,Z-Axis"),
                          "set_axis", "get_axis");
    ClassDB::add_property_group(cls, "Flags", "");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "billboard", PROPERTY_HINT_ENUM, "Disabled,Enabled,Y-Billboard"),
                          "set_billboard_mode", "get_billboard_mode");
    // The index of a name is the DrawFlags value passed to set_draw_flag, so array and enum must
    // keep one order. A flag added to the enum without a name here would leave a null entry.
    static const char *const flag_names[FLAG_MAX] = { "transparent", "shaded", "double_sided", "no_depth_test",
                                                      "fixed_size" };
    for (int i = 0; i < FLAG_MAX; i++) {
        ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, flag_names[i]), "set_draw_flag", "get_draw_flag", i);
    }
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::INT, "alpha_cut", PROPERTY_HINT_ENUM, "Disabled,Discard,Opaque Pre-Pass"),
                          "set_alpha_cut_mode", "get_alpha_cut_mode");
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::INT, "render_priority", PROPERTY_HINT_RANGE,
                                       itos(VisualServer::MATERIAL_RENDER_PRIORITY_MIN) + "," +
                                           itos(VisualServer::MATERIAL_RENDER_PRIORITY_MAX) + ",1"),
                          "set_render_priority", "get_render_priority");

    ClassDB::bind_integer_constant(cls, StringName(), "FLAG_TRANSPARENT", FLAG_TRANSPARENT);
    ClassDB::bind_integer_constant(cls, StringName(), "FLAG_SHADED", FLAG_SHADED);
    ClassDB::bind_integer_constant(cls, StringName(), "FLAG_DOUBLE_SIDED", FLAG_DOUBLE_SIDED);
    ClassDB::bind_integer_constant(cls, StringName(), "FLAG_DISABLE_DEPTH_TEST", FLAG_DISABLE_DEPTH_TEST);
    ClassDB::bind_integer_constant(cls, StringName(), "FLAG_FIXED_SIZE", FLAG_FIXED_SIZE);
    ClassDB::bind_integer_constant(cls, StringName(), "FLAG_MAX", FLAG_MAX);
    ClassDB::bind_integer_constant(cls, StringName(), "ALPHA_CUT_DISABLED", ALPHA_CUT_DISABLED);
    ClassDB::bind_integer_constant(cls, StringName(), "ALPHA_CUT_DISCARD", ALPHA_CUT_DISCARD);
    ClassDB::bind_integer_constant(cls, StringName(), "ALPHA_CUT_OPAQUE_PREPASS", ALPHA_CUT_OPAQUE_PREPASS);
}

// -- Sprite3D -----------------------------------------------------------------------------------------

void Sprite3D::set_texture(const Ref<Texture> &p_texture) {
    // Returning early for the same texture also keeps the signal from being connected a second
    // time.
    if (p_texture == texture) {
        return;
    }
    if (texture.is_valid()) {
        // The old texture has to be disconnected before it is replaced, or its changes would go on
        // queueing rebuilds of this sprite.
        texture->disconnect(CoreStringNames::get_singleton()->changed, this, "_queue_update");
    }
    texture = p_texture;
    if (texture.is_valid()) {
        texture->set_flags(texture->get_flags());
        (void)texture->connect(CoreStringNames::get_singleton()->changed, this, "_queue_update");
    }
    _queue_update();
}

void Sprite3D::set_region(bool p_region) {
    if (p_region == region) {
        return;
    }
    region = p_region;
    _queue_update();
}

void Sprite3D::set_region_rect(const Rect2 &p_rect) {
    const bool changed = region_rect != p_rect;
    region_rect = p_rect;
    // The rect is stored in any case, ready for when the region is switched on, but it affects the
    // quad only while the region is in use.
    if (region && changed) {
        _queue_update();
    }
}

void Sprite3D::set_frame(int p_frame) {
    // The product is widened first: 65536 by 65536 frames would not fit an int. An index out of
    // range is refused and not clamped, unlike in AnimatedSprite3D, and frame_changed is sent even
    // when the index stays the same.
    ERR_FAIL_INDEX(p_frame, int64_t(vframes) * hframes);
    frame = p_frame;
    _queue_update();
    (void)emit_signal("frame_changed");
}

void Sprite3D::set_frame_coords(const Vector2 &p_coords) {
    // Values that are not finite are refused before the conversion to int, which could not
    // represent them.
    ERR_FAIL_COND(!is_finite_vector(p_coords));
    const Vector2i p_coord(truncate_to<int>(p_coords.x), truncate_to<int>(p_coords.y));
    // Column and row are checked one by one. With 4 columns, a column of 5 would otherwise slide
    // into the next row and still give a valid index.
    ERR_FAIL_INDEX(int(p_coord.x), hframes);
    ERR_FAIL_INDEX(int(p_coord.y), vframes);
    // Frames are numbered row by row: with 4 columns, (2.7, 1.2) is cut to (2, 1) and gives 1 * 4
    // + 2 = 6. get_frame_coords does the reverse.
    set_frame(int(p_coord.y) * hframes + int(p_coord.x));
}

Vector2 Sprite3D::get_frame_coords() const {
    return Vector2(frame % hframes, frame / hframes);
}

void Sprite3D::set_vframes(int p_amount) {
    ERR_FAIL_COND(p_amount < 1);
    vframes = p_amount;
    _queue_update();
}

void Sprite3D::set_hframes(int p_amount) {
    // At least one column and one row are required, because both counts are used as divisors for
    // the frame size and the frame coordinates.
    ERR_FAIL_COND(p_amount < 1);
    hframes = p_amount;
    _queue_update();
}

void Sprite3D::_rebuild_quad() {
    // An earlier rebuild without a texture may have taken the mesh off the instance, so it is put
    // back first.
    if (get_base() != _get_mesh_rid()) {
        set_base(_get_mesh_rid());
    }
    if (texture.is_null()) {
        // An empty base makes the instance draw nothing while there is no texture.
        set_base(RID());
        return;
    }
    const Size2 tsize = texture->get_size();
    if (tsize.x == 0 || tsize.y == 0) {
        return;
    }
    const Rect2 base = region ? region_rect : Rect2(0, 0, texture->get_width(), texture->get_height());
    // Cuts the region or the whole texture into a grid. A texture of 128 by 64 with 4 columns and
    // 2 rows has frames of 32 by 32, and frame 6 starts at (64, 32).
    const Size2 frame_size(base.size.x / hframes, base.size.y / vframes);
    const Vector2 frame_offset((frame % hframes) * frame_size.x, (frame / hframes) * frame_size.y);
    const Rect2 src(base.position + frame_offset, frame_size);
    Vector2 origin = get_offset();
    if (is_centered()) {
        // Moves the quad by half a frame, so the node's origin plus the offset is its middle: a
        // frame of 32 by 32 starts at (-16, -16).
        origin -= frame_size / 2;
    }
    _build_quad(texture, tsize, Rect2(origin, frame_size), src, 1.0f);
}

Rect2 Sprite3D::get_item_rect() const {
    if (texture.is_null()) {
        // A sprite without a texture still reports one pixel, which gives generate_triangle_mesh
        // an area to work with. The replacement further down applies only when both sides are
        // zero.
        return Rect2(0, 0, 1, 1);
    }
    Size2 size = region ? region_rect.size : texture->get_size() / Size2(hframes, vframes);
    Point2 origin = get_offset();
    if (is_centered()) {
        origin -= size / 2;
    }
    if (size == Size2(0, 0)) {
        size = Size2(1, 1);
    }
    return Rect2(origin, size);
}

void Sprite3D::_validate_property(PropertyInfo &r_property) const {
    if (r_property.name == "frame") {
        r_property.hint = PROPERTY_HINT_RANGE;
        // Limits the inspector to the present grid: 4 columns and 2 rows give "0,7,1".
        r_property.hint_string = "0," + itos(int64_t(vframes) * hframes - 1) + ",1";
        r_property.usage |= PROPERTY_USAGE_KEYING_INCREMENTS;
    } else if (r_property.name == "frame_coords") {
        r_property.usage |= PROPERTY_USAGE_KEYING_INCREMENTS;
    }
}

void Sprite3D::_bind_methods() {
    ClassDB::bind_method("set_texture", &Sprite3D::set_texture);
    ClassDB::bind_method("get_texture", &Sprite3D::get_texture);
    ClassDB::bind_method("set_region", &Sprite3D::set_region);
    ClassDB::bind_method("is_region", &Sprite3D::is_region);
    ClassDB::bind_method("set_region_rect", &Sprite3D::set_region_rect);
    ClassDB::bind_method("get_region_rect", &Sprite3D::get_region_rect);
    ClassDB::bind_method("set_frame", &Sprite3D::set_frame);
    ClassDB::bind_method("get_frame", &Sprite3D::get_frame);
    ClassDB::bind_method("set_frame_coords", &Sprite3D::set_frame_coords);
    ClassDB::bind_method("get_frame_coords", &Sprite3D::get_frame_coords);
    ClassDB::bind_method("set_vframes", &Sprite3D::set_vframes);
    ClassDB::bind_method("get_vframes", &Sprite3D::get_vframes);
    ClassDB::bind_method("set_hframes", &Sprite3D::set_hframes);
    ClassDB::bind_method("get_hframes", &Sprite3D::get_hframes);

    const StringName cls = "Sprite3D";
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
                          "set_texture", "get_texture");
    ClassDB::add_property_group(cls, "Animation", "");
    // The grid is registered before frame, because set_frame refuses an index beyond it; values
    // restored in this order are accepted.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "hframes", PROPERTY_HINT_RANGE, "1,16384,1"), "set_hframes",
                          "get_hframes");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "vframes", PROPERTY_HINT_RANGE, "1,16384,1"), "set_vframes",
                          "get_vframes");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "frame"), "set_frame", "get_frame");
    // Offered in the editor only and not stored, since it is another view of frame.
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "frame_coords", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR),
                          "set_frame_coords", "get_frame_coords");
    ClassDB::add_property_group(cls, "Region", "region_");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "region_enabled"), "set_region", "is_region");
    ClassDB::add_property(cls, PropertyInfo(Variant::RECT2, "region_rect"), "set_region_rect", "get_region_rect");
    ClassDB::add_signal(cls, MethodInfo("frame_changed"));
}

// -- AnimatedSprite3D ---------------------------------------------------------------------------------

void AnimatedSprite3D::_restart_frame_timer() {
    // While stopped, the time left is kept as it is. When playing, a speed of 5 frames per second
    // gives 0.2 s; with no usable animation or speed the time is 0, which the process step treats
    // as already used up.
    if (!playing) {
        return;
    }
    if (frames.is_valid() && frames->has_animation(animation) && frames->get_animation_speed(animation) > 0) {
        frame_time_left = 1.0f / frames->get_animation_speed(animation);
    } else {
        frame_time_left = 0;
    }
}

// Disconnects before connecting, so passing the same set again leaves one connection. The present
// frame is then clamped to the new set through set_frame; without a set that method does nothing,
// so frame is cleared directly.
void AnimatedSprite3D::set_sprite_frames(const Ref<SpriteFrames> &p_frames) {
    if (frames.is_valid()) {
        frames->disconnect(CoreStringNames::get_singleton()->changed, this, "_res_changed");
    }
    if (p_frames != frames) {
        frames = p_frames;
    }
    if (frames.is_valid()) {
        (void)frames->connect(CoreStringNames::get_singleton()->changed, this, "_res_changed");
        set_frame(frame);
    } else {
        frame = 0;
    }
    // Timer and rebuild are requested here as well, because set_frame returns early when the index
    // has not changed although the pictures may have.
    _restart_frame_timer();
    _queue_update();
}

void AnimatedSprite3D::set_animation(const StringName &p_animation) {
    if (p_animation == animation) {
        return;
    }
    // Stored before the calls below, which look up speed and frame count by this name. Both the
    // timer and the update are requested explicitly, as set_frame(0) does nothing if frame 0 is
    // already showing.
    animation = p_animation;
    _restart_frame_timer();
    set_frame(0);
    _queue_update();
}

void AnimatedSprite3D::_set_playing(bool p_playing) {
    if (p_playing == playing) {
        return;
    }
    playing = p_playing;
    _restart_frame_timer();
    // Internal processing runs only while playing, so a stopped sprite costs nothing per frame.
    set_process_internal(playing);
}

void AnimatedSprite3D::play(const StringName &p_animation) {
    // The default argument keeps the present animation, so play() resumes it at the present frame;
    // naming another one starts that at frame 0.
    if (p_animation != StringName() && p_animation != animation) {
        animation = p_animation;
        _restart_frame_timer();
        set_frame(0);
        _queue_update();
    }
    if (!playing) {
        playing = true;
        // Needed after playing is set: the call further up returns at once while the sprite is
        // stopped.
        _restart_frame_timer();
        set_process_internal(true);
    }
}

void AnimatedSprite3D::stop() {
    if (!playing) {
        return;
    }
    // The frame stays where it is. A later play gives it its full duration again.
    playing = false;
    set_process_internal(false);
}

void AnimatedSprite3D::set_frame(int p_frame) {
    if (frames.is_null()) {
        return;
    }
    if (frames->has_animation(animation)) {
        // The upper limit is applied before the lower one: frame 10 of 4 becomes 3, and an
        // animation without frames gives -1, which is then raised to 0.
        p_frame = MIN(p_frame, frames->get_frame_count(animation) - 1);
    }
    if (p_frame < 0) {
        p_frame = 0;
    }
    if (p_frame == frame) {
        return;
    }
    frame = p_frame;
    _restart_frame_timer();
    _queue_update();
    (void)emit_signal("frame_changed");
}

void AnimatedSprite3D::_res_changed() {
    // The edited set may have fewer frames, so the index is clamped anew. The update follows in
    // any case, as the picture may differ under the same index.
    set_frame(frame);
    _queue_update();
}

void AnimatedSprite3D::_notification(int p_what) {
    if (p_what != NOTIFICATION_INTERNAL_PROCESS) {
        return;
    }
    if (frames.is_null() || !frames->has_animation(animation) || frame < 0) {
        return;
    }
    float remaining = get_process_delta_time();
    if (remaining == 0) {
        return;
    }
    int frame_steps = 0;
    // Spends the elapsed time frame by frame, so a slow process step can pass several frames. At a
    // speed of 4 (0.25 s each) with 0.125 s left and a step of 0.5 s, 0.375 s remain after the
    // first frame ends and 0.125 s after the next; the second new frame then keeps 0.125 s.
    while (true) {
        const float speed = frames->get_animation_speed(animation);
        // Written as a negated comparison so that it catches NaN along with zero and negative
        // speeds.
        if (!(speed > 0) || !Math::is_finite(speed)) {
            return; // stored sets may hold any speed: an infinite one has no frame duration
        }
        if (frame_time_left <= 0) {
            // A speed so high that its duration vanishes against the step would never use the step
            // up: the count of frame steps ends the notification instead, as in 2D.
            if (frame_steps == AnimatedSprite::MAX_FRAME_STEPS_PER_NOTIFICATION) {
                frame_time_left = 0;
                return;
            }
            frame_steps++;
            frame_time_left = 1.0f / speed;
            const int count = frames->get_frame_count(animation);
            // At the last frame a looping animation goes back to 0 and any other stays there;
            // animation_finished is sent in both cases.
            if (frame >= count - 1) {
                frame = frames->get_animation_loop(animation) ? 0 : count - 1;
                (void)emit_signal("animation_finished");
            } else {
                frame++;
            }
            _queue_update();
            (void)emit_signal("frame_changed");
        }
        if (frame_time_left < remaining) {
            remaining -= frame_time_left;
            frame_time_left = 0;
            if (remaining == 0) {
                return;
            }
        } else {
            // The frame outlasts the step, so the rest is carried over to the next notification.
            frame_time_left -= remaining;
            return;
        }
    }
}

void AnimatedSprite3D::_rebuild_quad() {
    if (get_base() != _get_mesh_rid()) {
        set_base(_get_mesh_rid());
    }
    if (frames.is_null() || frame < 0 || !frames->has_animation(animation)) {
        return;
    }
    const Ref<Texture> texture = frames->get_frame(animation, frame);
    if (texture.is_null()) {
        // A frame may have no texture; the instance then draws nothing until a later rebuild
        // restores the mesh above.
        set_base(RID());
        return;
    }
    const Size2 tsize = texture->get_size();
    if (tsize.x == 0 || tsize.y == 0) {
        return;
    }
    Vector2 origin = get_offset();
    if (is_centered()) {
        origin -= tsize / 2;
    }
    // Each frame is a texture of its own, so the source is the full picture with no grid or
    // region. The tangent sign is the opposite of the one Sprite3D passes.
    _build_quad(texture, tsize, Rect2(origin, tsize), Rect2(Point2(), tsize), -1.0f);
}

Rect2 AnimatedSprite3D::get_item_rect() const {
    // The index is checked against the count before get_frame is asked; cases with no picture
    // report one pixel, as in Sprite3D.
    if (frames.is_null() || !frames->has_animation(animation) || frame < 0 ||
        frame >= frames->get_frame_count(animation)) {
        return Rect2(0, 0, 1, 1);
    }
    Ref<Texture> texture;
    if (animation != StringName()) {
        texture = frames->get_frame(animation, frame);
    }
    if (texture.is_null()) {
        return Rect2(0, 0, 1, 1);
    }
    Size2 size = texture->get_size();
    Point2 origin = get_offset();
    if (is_centered()) {
        origin -= size / 2;
    }
    if (size == Size2(0, 0)) {
        size = Size2(1, 1);
    }
    return Rect2(origin, size);
}

void AnimatedSprite3D::_validate_property(PropertyInfo &r_property) const {
    // Without a set, the properties keep the hints they were registered with.
    if (frames.is_valid()) {
        frames->validate_player_property(animation, r_property);
    }
}

void AnimatedSprite3D::get_argument_options(const StringName &p_function, int p_idx,
                                            List<String> *r_options) const {
    // Offers the animation names for the first argument of play; the base class then adds its own
    // options to the same list.
    if (p_function == "play" && p_idx == 0 && frames.is_valid()) {
        frames->get_quoted_animation_names(r_options);
    }
    Node::get_argument_options(p_function, p_idx, r_options);
}

String AnimatedSprite3D::get_configuration_warning() const {
    String warning = SpriteBase3D::get_configuration_warning();
    if (frames.is_null() && !warning.empty()) {
        warning += "\n\n";
    }
    return warning;
}

void AnimatedSprite3D::_bind_methods() {
    ClassDB::bind_method("set_sprite_frames", &AnimatedSprite3D::set_sprite_frames);
    ClassDB::bind_method("get_sprite_frames", &AnimatedSprite3D::get_sprite_frames);
    ClassDB::bind_method("set_animation", &AnimatedSprite3D::set_animation);
    ClassDB::bind_method("get_animation", &AnimatedSprite3D::get_animation);
    ClassDB::bind_method("_set_playing", &AnimatedSprite3D::_set_playing);
    ClassDB::bind_method("_is_playing", &AnimatedSprite3D::_is_playing);
    ClassDB::bind_method("play", &AnimatedSprite3D::play, StringName());
    ClassDB::bind_method("stop", &AnimatedSprite3D::stop);
    ClassDB::bind_method("is_playing", &AnimatedSprite3D::is_playing);
    ClassDB::bind_method("set_frame", &AnimatedSprite3D::set_frame);
    ClassDB::bind_method("get_frame", &AnimatedSprite3D::get_frame);
    // Bound because the changed signal of the frame set calls it by name.
    ClassDB::bind_method("_res_changed", &AnimatedSprite3D::_res_changed);

    const StringName cls = "AnimatedSprite3D";
    // The order matters when values are applied one after another: set_frame does nothing without
    // a set, and set_animation resets the frame to 0, so both come before frame.
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "frames", PROPERTY_HINT_RESOURCE_TYPE, "SpriteFrames"),
                          "set_sprite_frames", "get_sprite_frames");
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "animation"), "set_animation", "get_animation");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "frame"), "set_frame", "get_frame");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "playing"), "_set_playing", "_is_playing");
    ClassDB::add_signal(cls, MethodInfo("frame_changed"));
    ClassDB::add_signal(cls, MethodInfo("animation_finished"));
}
