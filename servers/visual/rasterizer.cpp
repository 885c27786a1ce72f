/*
 * Implements the parts of the rendering back end that do not depend on a particular renderer:
 * small resource records, the bounds of canvas items, and the blending of multimesh data between
 * physics ticks. Records live in RID tables, and setters report an unknown RID and change nothing.
 * Canvas bounds are computed on request from an item's command list, asking the live storage for
 * mesh, particle and skeleton data. Multimesh writes either go straight to a back-end hook or
 * collect in float arrays; interpolation_tick moves the current data to previous, and
 * interpolation_frame blends the two and sends the result to the back end. Two lists that swap
 * each tick tell which multimeshes are still changing.
 */
#include "servers/visual/rasterizer.h"

#include "core/config/engine.h"
#include "core/error/error_macros.h"
#include "core/math/transform_interpolator.h"

#include <cstring>

RasterizerStorage *RasterizerStorage::base_singleton = nullptr;
Rasterizer::CreateFunc Rasterizer::_create_func = nullptr;

// The newest storage takes over the pointer, even while an earlier one is still alive.
RasterizerStorage::RasterizerStorage() {
    base_singleton = this;
}

RasterizerStorage::~RasterizerStorage() {
    // Cleared only by the storage that is registered. If B was built after A, destroying A must
    // leave the pointer at B.
    if (base_singleton == this) {
        base_singleton = nullptr;
    }
}

// -- Records the storage base keeps ----------------------------------------------------------------

RID RasterizerStorage::render_target_create() {
    return render_targets.make(memnew(RenderTarget));
}

void RasterizerStorage::render_target_set_position(RID p_render_target, int p_x, int p_y) {
    RenderTarget *rt = render_targets.get(p_render_target);
    ERR_FAIL_COND(!rt);
    rt->x = p_x;
    rt->y = p_y;
}

void RasterizerStorage::render_target_set_size(RID p_render_target, int p_width, int p_height) {
    RenderTarget *rt = render_targets.get(p_render_target);
    ERR_FAIL_COND(!rt);
    rt->width = p_width;
    rt->height = p_height;
}

RID RasterizerStorage::render_target_get_texture(RID p_render_target) const {
    // The headless render target has no texture to sample.
    (void)p_render_target;
    return RID();
}

void RasterizerStorage::render_target_set_flag(RID p_render_target, int p_flag, bool p_value) {
    RenderTarget *rt = render_targets.get(p_render_target);
    ERR_FAIL_COND(!rt);
    // Keeps the shift below within the flag bits in use: 0 to 8 pass, anything else is reported
    // and dropped.
    ERR_FAIL_INDEX(p_flag, RENDER_TARGET_FLAG_MAX);
    // One bit changes and the rest keep their state. Flag 3 has the mask 8, so setting it turns 1
    // into 9 and clearing it turns 9 back into 1.
    if (p_value) {
        rt->flags |= 1u << p_flag;
    } else {
        rt->flags &= ~(1u << p_flag);
    }
}

bool RasterizerStorage::render_target_was_used(RID p_render_target) {
    RenderTarget *rt = render_targets.get(p_render_target);
    // An unknown target is reported and answers as unused.
    ERR_FAIL_COND_V(!rt, false);
    return rt->used;
}

void RasterizerStorage::render_target_clear_used(RID p_render_target) {
    RenderTarget *rt = render_targets.get(p_render_target);
    ERR_FAIL_COND(!rt);
    rt->used = false;
}

RID RasterizerStorage::canvas_light_shadow_buffer_create(int p_width) {
    CanvasLightShadowBuffer *buffer = memnew(CanvasLightShadowBuffer);
    buffer->size = p_width;
    return shadow_buffers.make(buffer);
}

RID RasterizerStorage::canvas_light_occluder_create() {
    return canvas_occluders.make(memnew(CanvasOccluder));
}

void RasterizerStorage::canvas_light_occluder_set_polylines(RID p_occluder, const PoolVector<Vector2> &p_lines) {
    CanvasOccluder *occluder = canvas_occluders.get(p_occluder);
    ERR_FAIL_COND(!occluder);
    occluder->lines = p_lines;
}

bool RasterizerStorage::free_base_record(RID p_rid) {
    // The tables are tried in turn and the search stops at the first that owned the RID. A false
    // result means none of the three did, so the caller can tell that the RID is not a base
    // record.
    return render_targets.free(p_rid) || shadow_buffers.free(p_rid) || canvas_occluders.free(p_rid);
}

Rasterizer *Rasterizer::create() {
    // Callers must be ready for null, because a missing hook is reported here rather than replaced
    // by a default back end.
    ERR_FAIL_COND_V_MSG(!_create_func, nullptr, "No rasterizer back end was chosen before the visual server.");
    return _create_func();
}

// -- Canvas items -----------------------------------------------------------------------------------

// The box of p_points: the first point with zero size, grown by the others; zero when empty.
static Rect2 _points_box(const Vector<Point2> &p_points) {
    Rect2 r;
    for (int i = 0; i < p_points.size(); i++) {
        // Starting at the first point keeps the origin out of the box: (5,5) and (8,9) give
        // position (5,5) and size (3,4), not a box stretched from (0,0).
        if (i == 0) {
            r.position = p_points[i];
        } else {
            r.expand_to(p_points[i]);
        }
    }
    return r;
}

// Projects a 3D box onto the canvas plane by dropping z.
static Rect2 _rect_from_aabb(const AABB &p_aabb) {
    return Rect2(p_aabb.position.x, p_aabb.position.y, p_aabb.size.x, p_aabb.size.y);
}

// Grows p_rect by the boxes that a skinned polygon's bones carry its points to.
static void _merge_bone_rects(const RasterizerCanvas::Item::CommandPolygon *p_polygon, RID p_skeleton, Rect2 &r_rect) {
    RasterizerStorage *storage = RasterizerStorage::get_base_singleton();
    const int point_count = p_polygon->points.size();
    const int bone_count = storage->skeleton_get_bone_count(p_skeleton);
    // Each point needs exactly four bone indices and four weights, so 10 points need 40 of each.
    // With other sizes the indexing below would not match the points, and the rectangle stays the
    // plain box of the points.
    if (p_polygon->bones.size() != point_count * 4 || p_polygon->weights.size() != p_polygon->bones.size()) {
        return;
    }
    Vector<Rect2> bone_rects;
    if (bone_rects.resize(bone_count) != OK) {
        return;
    }
    for (int i = 0; i < bone_count; i++) {
        bone_rects.write[i] = Rect2(0, 0, -1, -1); // size -1: unused
    }
    for (int j = 0; j < point_count; j++) {
        for (int k = 0; k < 4; k++) {
            const float w = p_polygon->weights[j * 4 + k];
            const int b = p_polygon->bones[j * 4 + k];
            // Influences without weight or with a bone index outside the skeleton add nothing; the
            // index test also protects the write into bone_rects.
            if (w == 0 || b < 0 || b >= bone_count) {
                continue;
            }
            // The size of the weight does not matter: a point with any non-zero weight counts in
            // full for that bone, since the blended position can lie anywhere between the places
            // its bones carry it to.
            Rect2 &box = bone_rects.write[b];
            // The first point replaces the negative marker size with a tiny positive one, so later
            // points extend the box instead of restarting it.
            if (box.size.x < 0) {
                box = Rect2(p_polygon->points[j], Vector2(0.00001, 0.00001));
            } else {
                box.expand_to(p_polygon->points[j]);
            }
        }
    }
    Rect2 bone_union;
    for (int i = 0; i < bone_count; i++) {
        const Rect2 r = storage->skeleton_bone_get_transform_2d(p_skeleton, i).xform(bone_rects[i]);
        bone_union = i == 0 ? r : bone_union.merge(r);
    }
    r_rect = r_rect.merge(bone_union);
}

// Returns a reference to the cached member, so a later recomputation changes what the caller sees.
// The method is const, and the cache and its dirty flag are mutable for that reason.
const Rect2 &RasterizerCanvas::Item::get_rect() const {
    // A custom rectangle wins over everything, even over the dirty flag. With update_when_visible
    // the cache is never reused, because such content can change without a new command being
    // submitted.
    if (custom_rect || (!rect_dirty && !update_when_visible)) {
        return rect;
    }
    if (commands.empty()) {
        rect = Rect2();
        rect_dirty = false;
        return rect;
    }

    // May be null. Commands whose size only the storage knows then contribute the zero rectangle.
    RasterizerStorage *storage = RasterizerStorage::get_base_singleton();
    Transform2D command_xform;
    bool has_xform = false;
    bool first = true;
    for (int i = 0; i < commands.size(); i++) {
        const Command *c = commands[i];
        Rect2 r;
        switch (c->type) {
        case Command::TYPE_LINE: {
            const CommandLine *line = static_cast<const CommandLine *>(c);
            // The rectangle starts with zero size at one end and grows to the other, so the
            // direction of the line does not matter.
            r.position = line->from;
            r.expand_to(line->to);
        } break;
        case Command::TYPE_POLYLINE: {
            const CommandPolyLine *pline = static_cast<const CommandPolyLine *>(c);
            // The triangle strip is preferred because it is the geometry with thickness; the bare
            // line points serve only when there is no strip.
            r = _points_box(pline->triangles.size() ? pline->triangles : pline->lines);
        } break;
        case Command::TYPE_RECT: {
            r = static_cast<const CommandRect *>(c)->rect;
        } break;
        case Command::TYPE_NINEPATCH: {
            r = static_cast<const CommandNinePatch *>(c)->rect;
        } break;
        case Command::TYPE_PRIMITIVE: {
            // An empty primitive adds the zero rectangle, like any command without geometry.
            r = _points_box(static_cast<const CommandPrimitive *>(c)->points);
        } break;
        case Command::TYPE_POLYGON: {
            const CommandPolygon *polygon = static_cast<const CommandPolygon *>(c);
            r = _points_box(polygon->points);
            if (skeleton.is_valid() && storage) {
                _merge_bone_rects(polygon, skeleton, r);
            }
        } break;
        case Command::TYPE_MESH: {
            if (storage) {
                r = _rect_from_aabb(storage->mesh_get_aabb(static_cast<const CommandMesh *>(c)->mesh, RID()));
            }
        } break;
        case Command::TYPE_MULTIMESH: {
            if (storage) {
                r = _rect_from_aabb(storage->multimesh_get_aabb(static_cast<const CommandMultiMesh *>(c)->multimesh));
            }
        } break;
        case Command::TYPE_PARTICLES: {
            const CommandParticles *particles = static_cast<const CommandParticles *>(c);
            if (particles->particles.is_valid() && storage) {
                r = _rect_from_aabb(storage->particles_get_aabb(particles->particles));
            }
        } break;
        case Command::TYPE_CIRCLE: {
            const CommandCircle *circle = static_cast<const CommandCircle *>(c);
            // A circle at (10,10) with radius 3 gives position (7,7) and size (6,6).
            r.position = circle->pos - Vector2(circle->radius, circle->radius);
            r.size = Vector2(circle->radius * 2.0f, circle->radius * 2.0f);
        } break;
        case Command::TYPE_TRANSFORM: {
            // Replaces the earlier command transform rather than combining with it, and applies to
            // the commands after this one. It has no geometry itself, so the loop moves on without
            // merging a rectangle.
            command_xform = static_cast<const CommandTransform *>(c)->xform;
            has_xform = true;
            continue;
        }
        case Command::TYPE_CLIP_IGNORE: {
        } break;
        }
        if (has_xform) {
            r = command_xform.xform(r);
        }
        // The first rectangle is assigned, not merged, since the member still holds the bounds of
        // the previous computation.
        if (first) {
            rect = r;
            first = false;
        } else {
            rect = rect.merge(r);
        }
    }
    rect_dirty = false;
    return rect;
}

// The commands are owned through raw pointers, so they must be deleted before the list is emptied.
// A custom rectangle and the back-buffer copy are left in place, which is why the destructor
// deletes the copy separately.
void RasterizerCanvas::Item::clear() {
    for (int i = 0; i < commands.size(); i++) {
        memdelete(commands[i]);
    }
    commands.clear();
    clip = false;
    rect_dirty = true;
    final_clip_owner = nullptr;
    material_owner = nullptr;
    light_masked = false;
}

RasterizerCanvas::Item::~Item() {
    clear();
    if (copy_back_buffer) {
        memdelete(copy_back_buffer);
    }
}

// -- Multimesh physics interpolation ---------------------------------------------------------------

namespace {

// Floats per colour or custom-data value of a format: an RGBA8 word in one slot, or four floats.
int multimesh_value_floats(int p_format) {
    switch (p_format) {
    case 1: // 8-bit
        return 1;
    case 2: // float
        return 4;
    default:
        return 0;
    }
}

// Stores the matrix row by row with one origin component closing each row, so origin y lands in
// float 7. read_transform_floats must mirror this layout exactly.
void write_transform_floats(float *r_to, const Transform &p_transform) {
    const Basis &b = p_transform.basis;
    for (int row = 0; row < 3; row++) {
        r_to[row * 4 + 0] = b.elements[row][0];
        r_to[row * 4 + 1] = b.elements[row][1];
        r_to[row * 4 + 2] = b.elements[row][2];
        r_to[row * 4 + 3] = p_transform.origin[row];
    }
}

Transform read_transform_floats(const float *p_from) {
    Transform t;
    for (int row = 0; row < 3; row++) {
        t.basis.elements[row][0] = p_from[row * 4 + 0];
        t.basis.elements[row][1] = p_from[row * 4 + 1];
        t.basis.elements[row][2] = p_from[row * 4 + 2];
        t.origin[row] = p_from[row * 4 + 3];
    }
    return t;
}

// One colour or custom-data value at r_to: four floats, or the RGBA8 word in one float slot.
void write_value_floats(float *r_to, int p_floats, const Color &p_color) {
    if (p_floats == 4) {
        r_to[0] = p_color.r;
        r_to[1] = p_color.g;
        r_to[2] = p_color.b;
        r_to[3] = p_color.a;
        return;
    }
    // Copies the bits of the word unchanged. Assigning it to the float would convert its numeric
    // value and destroy the four bytes.
    const uint32_t word = p_color.to_rgba32();
    memcpy(r_to, &word, sizeof(word));
}

// Plain linear blend: fraction 0 gives the previous value and 1 the current one, and going from 2
// to 6 at 0.25 gives 3.
void blend_floats(const float *p_prev, const float *p_curr, float *r_out, int p_count, float p_fraction) {
    for (int i = 0; i < p_count; i++) {
        r_out[i] = p_prev[i] + (p_curr[i] - p_prev[i]) * p_fraction;
    }
}

// The four bytes of a packed word, each blended in whole numbers.
void blend_packed_bytes(const float *p_prev, const float *p_curr, float *r_out, float p_fraction) {
    uint8_t a[4], b[4], out[4];
    memcpy(a, p_prev, 4);
    memcpy(b, p_curr, 4);
    // At fraction 0.5 the step is 128, and a byte going from 100 to 200 becomes 100 + 100 * 128 /
    // 255 = 150. Fraction 1 gives 256, clamped to 255, which reaches the current byte exactly.
    const int d = CLAMP(int(p_fraction * 256.0f), 0, 255);
    for (int i = 0; i < 4; i++) {
        out[i] = uint8_t(CLAMP(int(a[i]) + (int(b[i]) - int(a[i])) * d / 255, 0, 255));
    }
    memcpy(r_out, out, 4);
}

} // namespace

// The flags in the state mirror list membership, so many writes to one multimesh in a tick add it
// once and no list has to be searched. The interpolation list lasts until a tick finds the data
// settled; the transform list covers the writes since the last tick.
void RasterizerStorage::_multimesh_add_to_interpolation_lists(RID p_multimesh, MultimeshInterpolator &r_mmi) {
    if (!r_mmi.on_interpolate_update_list) {
        r_mmi.on_interpolate_update_list = true;
        multimesh_interpolate_list.push_back(p_multimesh);
    }
    if (!r_mmi.on_transform_update_list) {
        r_mmi.on_transform_update_list = true;
        multimesh_transform_list_curr->push_back(p_multimesh);
    }
}

void RasterizerStorage::multimesh_allocate(RID p_multimesh, int p_instances,
                                           VisualServer::MultimeshTransformFormat p_transform_format,
                                           VisualServer::MultimeshColorFormat p_color_format,
                                           VisualServer::MultimeshCustomDataFormat p_data_format) {
    if (MultimeshInterpolator *mmi = _multimesh_get_interpolator(p_multimesh)) {
        mmi->_transform_format = p_transform_format;
        mmi->_color_format = p_color_format;
        mmi->_data_format = p_data_format;
        // These sizes fix the layout used by every writer and by the blend. A 3D transform with an
        // 8-bit colour and float custom data has a stride of 12 + 1 + 4 = 17.
        mmi->_vf_size_xform = p_transform_format == VisualServer::MULTIMESH_TRANSFORM_3D ? 12 : 8;
        mmi->_vf_size_color = multimesh_value_floats(p_color_format);
        mmi->_vf_size_data = multimesh_value_floats(p_data_format);
        mmi->_stride = mmi->_vf_size_xform + mmi->_vf_size_color + mmi->_vf_size_data;
        // A count the arrays cannot hold leaves the state without instances.
        const int64_t floats = int64_t(MAX(p_instances, 0)) * mmi->_stride;
        mmi->_num_instances = floats <= INT32_MAX ? MAX(p_instances, 0) : 0;
        const int size = mmi->_num_instances * mmi->_stride;
        for (PoolVector<float> *data : {&mmi->_data_curr, &mmi->_data_prev, &mmi->_data_interpolated}) {
            if (data->resize(size) != OK) {
                // One failed array is enough to drop the count to zero, which makes the indexed
                // setters reject every instance.
                mmi->_num_instances = 0;
                continue;
            }
            // Zeros rather than whatever the pool held: a blend before the first write is defined.
            PoolVector<float>::Write w = data->write();
            if (w.ptr()) {
                memset(w.ptr(), 0, sizeof(float) * size);
            }
        }
    }
    // Reached with or without an interpolation state, and given the count as the caller passed it.
    _multimesh_allocate(p_multimesh, p_instances, p_transform_format, p_color_format, p_data_format);
}

void RasterizerStorage::multimesh_instance_set_transform(RID p_multimesh, int p_index, const Transform &p_transform) {
    MultimeshInterpolator *mmi = _multimesh_get_interpolator(p_multimesh);
    // Without active interpolation the write reaches the back end at once. Otherwise it only
    // changes the current array, and the back end sees it when interpolation_frame sends the
    // blend.
    if (!mmi || !mmi->interpolated) {
        _multimesh_instance_set_transform(p_multimesh, p_index, p_transform);
        return;
    }
    ERR_FAIL_COND(p_index >= mmi->_num_instances);
    ERR_FAIL_COND(p_index < 0);
    // Twelve floats written into an 8-float 2D slot would run over the colour, the custom data or
    // the next instance.
    ERR_FAIL_COND(mmi->_vf_size_xform != 12);
    // A bulk array may have left the data shorter than the allocation.
    ERR_FAIL_COND((p_index + 1) * mmi->_stride > mmi->_data_curr.size());
    PoolVector<float>::Write w = mmi->_data_curr.write();
    ERR_FAIL_COND(!w.ptr());
    write_transform_floats(w.ptr() + p_index * mmi->_stride, p_transform);
    _multimesh_add_to_interpolation_lists(p_multimesh, *mmi);
}

void RasterizerStorage::multimesh_instance_set_color(RID p_multimesh, int p_index, const Color &p_color) {
    MultimeshInterpolator *mmi = _multimesh_get_interpolator(p_multimesh);
    if (!mmi || !mmi->interpolated) {
        _multimesh_instance_set_color(p_multimesh, p_index, p_color);
        return;
    }
    ERR_FAIL_COND(p_index >= mmi->_num_instances);
    ERR_FAIL_COND(p_index < 0);
    // Without a colour slot the offset below would point at the custom data or at the next
    // instance.
    ERR_FAIL_COND(mmi->_vf_size_color == 0);
    ERR_FAIL_COND((p_index + 1) * mmi->_stride > mmi->_data_curr.size());
    PoolVector<float>::Write w = mmi->_data_curr.write();
    ERR_FAIL_COND(!w.ptr());
    // The colour follows the transform: with a stride of 17, instance 2 has its colour at 2 * 17 +
    // 12 = 46.
    write_value_floats(w.ptr() + p_index * mmi->_stride + mmi->_vf_size_xform, mmi->_vf_size_color, p_color);
    _multimesh_add_to_interpolation_lists(p_multimesh, *mmi);
}

void RasterizerStorage::multimesh_instance_set_custom_data(RID p_multimesh, int p_index, const Color &p_color) {
    MultimeshInterpolator *mmi = _multimesh_get_interpolator(p_multimesh);
    if (!mmi || !mmi->interpolated) {
        _multimesh_instance_set_custom_data(p_multimesh, p_index, p_color);
        return;
    }
    ERR_FAIL_COND(p_index >= mmi->_num_instances);
    ERR_FAIL_COND(p_index < 0);
    ERR_FAIL_COND(mmi->_vf_size_data == 0);
    ERR_FAIL_COND((p_index + 1) * mmi->_stride > mmi->_data_curr.size());
    PoolVector<float>::Write w = mmi->_data_curr.write();
    ERR_FAIL_COND(!w.ptr());
    // Custom data comes last, after transform and colour. In the layout of 12 + 1 + 4 floats,
    // instance 2 has it at 34 + 12 + 1 = 47.
    write_value_floats(w.ptr() + p_index * mmi->_stride + mmi->_vf_size_xform + mmi->_vf_size_color,
                       mmi->_vf_size_data, p_color);
    _multimesh_add_to_interpolation_lists(p_multimesh, *mmi);
}

void RasterizerStorage::multimesh_set_as_bulk_array(RID p_multimesh, const PoolVector<float> &p_array) {
    MultimeshInterpolator *mmi = _multimesh_get_interpolator(p_multimesh);
    if (!mmi || !mmi->interpolated) {
        _multimesh_set_as_bulk_array(p_multimesh, p_array);
        return;
    }
    mmi->_data_curr = p_array; // shared, not copied
    _multimesh_add_to_interpolation_lists(p_multimesh, *mmi);
}

void RasterizerStorage::multimesh_set_as_bulk_array_interpolated(RID p_multimesh, const PoolVector<float> &p_array,
                                                                 const PoolVector<float> &p_array_prev) {
    MultimeshInterpolator *mmi = _multimesh_get_interpolator(p_multimesh);
    if (!mmi) {
        // Nothing blends here, but the current data must still reach the back end.
        _multimesh_set_as_bulk_array(p_multimesh, p_array);
        return;
    }
    // The caller supplies both ends of the blend, so the previous data need not come from an
    // earlier tick.
    mmi->_data_prev = p_array_prev;
    mmi->_data_curr = p_array;
    _multimesh_add_to_interpolation_lists(p_multimesh, *mmi);
}

void RasterizerStorage::multimesh_set_interpolated(RID p_multimesh, bool p_interpolated) {
    if (MultimeshInterpolator *mmi = _multimesh_get_interpolator(p_multimesh)) {
        // Only decides where later writes go; the stored arrays and the list entries are left as
        // they are.
        mmi->interpolated = p_interpolated;
    }
}

void RasterizerStorage::multimesh_set_physics_interpolation_quality(RID p_multimesh, int p_quality) {
    ERR_FAIL_COND((p_quality < 0) || (p_quality > 1));
    if (MultimeshInterpolator *mmi = _multimesh_get_interpolator(p_multimesh)) {
        mmi->quality = p_quality;
    }
}

void RasterizerStorage::multimesh_instance_reset_physics_interpolation(RID p_multimesh, int p_index) {
    MultimeshInterpolator *mmi = _multimesh_get_interpolator(p_multimesh);
    if (!mmi) {
        return;
    }
    ERR_FAIL_INDEX(p_index, mmi->_num_instances);
    const int from = p_index * mmi->_stride;
    // Both arrays are checked, since bulk data can make either one shorter than the allocated
    // instance count.
    ERR_FAIL_COND(from + mmi->_stride > mmi->_data_curr.size() || from + mmi->_stride > mmi->_data_prev.size());
    PoolVector<float>::Read r = mmi->_data_curr.read();
    PoolVector<float>::Write w = mmi->_data_prev.write(); // made unique first
    ERR_FAIL_COND(!w.ptr());
    // With both ends equal, the blend gives the current data at any fraction. Only this instance's
    // floats are copied, so its neighbours go on blending.
    memcpy(w.ptr() + from, r.ptr() + from, sizeof(float) * mmi->_stride);
}

// Must run before the tick's new writes. A multimesh written once after tick 1 blends until tick
// 2, which makes previous equal to current; it then stays listed with equal data, and tick 3
// removes it if nothing was written in between.
void RasterizerStorage::interpolation_tick() {
    // What was written in the tick before and not since stops blending at its current data.
    LocalVector<RID> &prev = *multimesh_transform_list_prev;
    for (uint32_t i = 0; i < prev.size(); i++) {
        const RID rid = prev[i];
        MultimeshInterpolator *mmi = _multimesh_get_interpolator(rid);
        if (mmi && mmi->on_transform_update_list) {
            continue; // written again: still blending
        }
        if (mmi) {
            // Cleared together with the list entry below, so that the next write can put the
            // multimesh back on the list.
            mmi->on_interpolate_update_list = false;
            mmi->_data_interpolated = mmi->_data_curr;
            mmi->_data_prev = mmi->_data_curr;
        }
        // Also done when the state is gone, so the RID of a multimesh that no longer has one does
        // not stay in the list.
        multimesh_interpolate_list.erase(rid);
    }
    // Has to follow the loop above, which reads the flags cleared here; in the other order every
    // multimesh still being written would be taken for settled.
    LocalVector<RID> &curr = *multimesh_transform_list_curr;
    for (uint32_t i = 0; i < curr.size(); i++) {
        if (MultimeshInterpolator *mmi = _multimesh_get_interpolator(curr[i])) {
            mmi->on_transform_update_list = false;
            // The two arrays share their data until the next write makes the current one unique,
            // which leaves the old values in the previous one.
            mmi->_data_prev = mmi->_data_curr;
        }
    }
    // This tick's list becomes the one checked at the next tick, and the other is emptied to
    // collect new writes.
    SWAP(multimesh_transform_list_curr, multimesh_transform_list_prev);
    multimesh_transform_list_curr->clear();
}

void RasterizerStorage::interpolation_frame(bool p_will_draw) {
    // Skipping is harmless to the state: each blend is computed afresh from the two arrays and the
    // fraction, not from the last frame's result.
    if (!p_will_draw) {
        return;
    }
    const Engine *engine = Engine::get_singleton();
    // Without an engine the fraction is 0, which shows the previous tick's data.
    const float fraction = engine ? engine->get_physics_interpolation_fraction() : 0.0f;
    for (uint32_t i = 0; i < multimesh_interpolate_list.size(); i++) {
        const RID rid = multimesh_interpolate_list[i];
        MultimeshInterpolator *mmi = _multimesh_get_interpolator(rid);
        if (!mmi || mmi->_stride <= 0) {
            continue; // never allocated: nothing to blend
        }
        if (mmi->_data_interpolated.size() < mmi->_data_curr.size() &&
            mmi->_data_interpolated.resize(mmi->_data_curr.size()) != OK) {
            continue;
        }
        // Arrays of different lengths (bulk data from a caller) blend only what all of them hold.
        const int count = MIN(mmi->_data_curr.size(), mmi->_data_prev.size()) / mmi->_stride;
        PoolVector<float>::Read prev_read = mmi->_data_prev.read();
        PoolVector<float>::Read curr_read = mmi->_data_curr.read();
        {
            // The inner scope ends the write access before the array is handed to the back end
            // below. Write access also separates this array from the current data it may share
            // after settling, so the blend cannot alter its own input.
            PoolVector<float>::Write out_write = mmi->_data_interpolated.write();
            if (!out_write.ptr()) {
                continue;
            }
            const int xform_floats = mmi->_vf_size_xform;
            // The rotation blend needs a full 3D basis; 2D transforms are blended as raw floats
            // whatever the quality.
            const bool slerp = mmi->quality == 1 && xform_floats == 12;
            for (int k = 0; k < count; k++) {
                const int at = k * mmi->_stride;
                const float *p = prev_read.ptr() + at;
                const float *c = curr_read.ptr() + at;
                float *o = out_write.ptr() + at;
                if (slerp) {
                    const Transform from = read_transform_floats(p);
                    const Transform to = read_transform_floats(c);
                    Transform result;
                    result.origin = from.origin + (to.origin - from.origin) * fraction;
                    // The method is picked for each instance from its own two bases, while the
                    // origin is always blended in a straight line.
                    const int method = find_basis_interpolation_method(from.basis, to.basis);
                    interpolate_basis_by_method(from.basis, to.basis, result.basis, method, fraction);
                    write_transform_floats(o, result);
                } else {
                    blend_floats(p, c, o, xform_floats, fraction);
                }
                // Walks through the values after the transform: for sizes 12, 1 and 4 the colour
                // is read at 12 and the custom data at 13. A size of 0 matches neither branch and
                // moves nothing.
                int offset = xform_floats;
                for (const int floats : {mmi->_vf_size_color, mmi->_vf_size_data}) {
                    if (floats == 4) {
                        blend_floats(p + offset, c + offset, o + offset, 4, fraction);
                    } else if (floats == 1) {
                        blend_packed_bytes(p + offset, c + offset, o + offset, fraction);
                    }
                    offset += floats;
                }
            }
        }
        // The whole array is sent, not just the instances that changed, and it replaces what the
        // last frame sent.
        _multimesh_set_as_bulk_array(rid, mmi->_data_interpolated);
    }
}
