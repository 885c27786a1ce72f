#include "servers/visual/rasterizer.h"

#include "core/error/error_macros.h"

RasterizerStorage *RasterizerStorage::base_singleton = nullptr;
Rasterizer::CreateFunc Rasterizer::_create_func = nullptr;

RasterizerStorage::RasterizerStorage() {
    base_singleton = this;
}

RasterizerStorage::~RasterizerStorage() {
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
    ERR_FAIL_INDEX(p_flag, RENDER_TARGET_FLAG_MAX);
    if (p_value) {
        rt->flags |= 1u << p_flag;
    } else {
        rt->flags &= ~(1u << p_flag);
    }
}

bool RasterizerStorage::render_target_was_used(RID p_render_target) {
    RenderTarget *rt = render_targets.get(p_render_target);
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
    return render_targets.free(p_rid) || shadow_buffers.free(p_rid) || canvas_occluders.free(p_rid);
}

Rasterizer *Rasterizer::create() {
    ERR_FAIL_COND_V_MSG(!_create_func, nullptr, "No rasterizer back end was chosen before the visual server.");
    return _create_func();
}

// -- Canvas items -----------------------------------------------------------------------------------

// The box of p_points: the first point with zero size, grown by the others; zero when empty.
static Rect2 _points_box(const Vector<Point2> &p_points) {
    Rect2 r;
    for (int i = 0; i < p_points.size(); i++) {
        if (i == 0) {
            r.position = p_points[i];
        } else {
            r.expand_to(p_points[i]);
        }
    }
    return r;
}

static Rect2 _rect_from_aabb(const AABB &p_aabb) {
    return Rect2(p_aabb.position.x, p_aabb.position.y, p_aabb.size.x, p_aabb.size.y);
}

// Grows p_rect by the boxes that a skinned polygon's bones carry its points to.
static void _merge_bone_rects(const RasterizerCanvas::Item::CommandPolygon *p_polygon, RID p_skeleton, Rect2 &r_rect) {
    RasterizerStorage *storage = RasterizerStorage::get_base_singleton();
    const int point_count = p_polygon->points.size();
    const int bone_count = storage->skeleton_get_bone_count(p_skeleton);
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
            if (w == 0 || b < 0 || b >= bone_count) {
                continue;
            }
            Rect2 &box = bone_rects.write[b];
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

const Rect2 &RasterizerCanvas::Item::get_rect() const {
    if (custom_rect || (!rect_dirty && !update_when_visible)) {
        return rect;
    }
    if (commands.empty()) {
        rect = Rect2();
        rect_dirty = false;
        return rect;
    }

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
            r.position = line->from;
            r.expand_to(line->to);
        } break;
        case Command::TYPE_POLYLINE: {
            const CommandPolyLine *pline = static_cast<const CommandPolyLine *>(c);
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
            r.position = circle->pos - Vector2(circle->radius, circle->radius);
            r.size = Vector2(circle->radius * 2.0f, circle->radius * 2.0f);
        } break;
        case Command::TYPE_TRANSFORM: {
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
