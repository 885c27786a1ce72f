/*
 * Turns a tree of shape nodes into one drawn and optionally collidable solid. A shape makes its
 * own CSGBrush in _build_brush; _get_combined_brush then folds the visible child shapes into it in
 * child order and caches the result until dirty is set again. Changes travel the other way:
 * _mark_dirty climbs to the root shape, which queues a deferred _update_shape. That call sorts the
 * combined faces into one mesh surface per material and refreshes the collision faces, while
 * shapes below another shape draw nothing themselves. The primitives differ in how they fill the
 * arrays given to _create_brush_from_arrays.
 */
#include "modules/csg/csg_shape.h"

// Sections: CSGShape (dirty marking, notifications, combined brush, mesh build, collision,
// bindings); CSGCombiner; CSGPrimitive; CSGMesh; CSGSphere; CSGBox; CSGCylinder; CSGTorus;
// CSGPolygon.

#include <cmath>

#include "core/math/geometry.h"
#include "scene/resources/world.h"
#include "servers/physics_server.h"

namespace {

// Zero for a degenerate face, and for corners that are not finite: the mesh's compressed normals
// and tangents cannot hold a NaN.
Vector3 face_normal(const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_c) {
    // The normal points to the side from which the corners run clockwise. For a = (0,0,0), b =
    // (1,0,0), c = (0,1,0) the operands are (0,-1,0) and (-1,0,0), and their cross product is
    // (0,0,-1). The generators below order their corners to suit this, so swapping the operands
    // would turn all shading inside out.
    const Vector3 n = (p_a - p_c).cross(p_a - p_b);
    const real_t length = n.length();
    return length == 0 || !std::isfinite(length) ? Vector3() : n / length;
}

// A zero result doubles as the failure signal: generate_tangents tests for it to pick a substitute
// direction, and a smoothed corner whose summed normals cancel out ends up with it.
Vector3 safe_normalized(const Vector3 &p_v) {
    const real_t length = p_v.length();
    return length == 0 || !std::isfinite(length) ? Vector3() : p_v / length;
}

// Exact equality of positions, for the smoothing map.
struct PositionLess {
    // Compares x, then y, then z, so two keys match only when all three coordinates are equal.
    // Corners that differ by a rounding error get separate entries and show a shading seam, so
    // generated rings have to close on exactly the values they started with.
    bool operator()(const Vector3 &p_a, const Vector3 &p_b) const {
        if (p_a.x != p_b.x) {
            return p_a.x < p_b.x;
        }
        if (p_a.y != p_b.y) {
            return p_a.y < p_b.y;
        }
        return p_a.z < p_b.z;
    }
};

// Per-corner tangents from each triangle's texture directions, made perpendicular to the corner's
// normal; the fourth float is -1 when the bitangent lies along normal x tangent, +1 otherwise.
// False when there is nothing to do.
bool generate_tangents(const Vector3 *p_vertices, const Vector3 *p_normals, const Vector2 *p_uvs, int p_count,
                       real_t *r_tangents) {
    // The caller also passes the empty surfaces of unused material slots; they stop here.
    if (p_count < 3) {
        return false;
    }
    for (int f = 0; f + 2 < p_count; f += 3) {
        const Vector3 e1 = p_vertices[f + 1] - p_vertices[f];
        const Vector3 e2 = p_vertices[f + 2] - p_vertices[f];
        const Vector2 d1 = p_uvs[f + 1] - p_uvs[f];
        const Vector2 d2 = p_uvs[f + 2] - p_uvs[f];
        // Twice the signed area of the triangle in texture space. It is zero when the UVs coincide
        // or lie on one line, which leaves s and t zero and sends the corners to the substitute
        // direction below.
        const real_t det = d1.x * d2.y - d2.x * d1.y;
        Vector3 s;
        Vector3 t;
        if (det != 0 && std::isfinite(det)) {
            // Solves e1 = d1.x * s + d1.y * t and e2 = d2.x * s + d2.y * t, so s is the direction
            // in which u grows and t the one in which v grows. With e1 = (2,0,0), d1 = (1,0), e2 =
            // (0,3,0), d2 = (0,1), det is 1 and the results are s = (2,0,0) and t = (0,3,0).
            s = (e1 * d2.y - e2 * d1.y) / det;
            t = (e2 * d1.x - e1 * d2.x) / det;
        }
        for (int c = 0; c < 3; c++) {
            const int e = f + c;
            const Vector3 n = p_normals[e];
            // Removes the part of s along the normal. This is done per corner because smoothed
            // corners of one triangle have different normals; s itself is shared by the three.
            Vector3 tangent = safe_normalized(s - n * n.dot(s));
            if (tangent == Vector3()) {
                // No texture direction: any direction in the normal's plane.
                const Vector3 helper = std::fabs(n.x) < 0.9f ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
                // The helper is the x axis unless the normal is nearly parallel to it, then the y
                // axis, so the remainder after the projection cannot vanish for a unit normal. A
                // zero normal simply yields (1,0,0).
                tangent = safe_normalized(helper - n * n.dot(helper));
            }
            r_tangents[e * 4 + 0] = tangent.x;
            r_tangents[e * 4 + 1] = tangent.y;
            r_tangents[e * 4 + 2] = tangent.z;
            // When t is zero the dot product is zero as well and the sign falls back to +1.
            r_tangents[e * 4 + 3] = t.dot(n.cross(tangent)) > 0 ? -1 : 1;
        }
    }
    return true;
}

} // namespace

// ---- CSGShape: dirty marking ----

void CSGShape::_mark_dirty(bool p_parent_removing) {
    // One deferred rebuild is queued per clean-to-dirty change, so many setter calls in a row cost
    // one rebuild. With p_parent_removing the shape still has its parent but is about to become a
    // root, so it must queue its own update now. The test needs the old value of dirty, which is
    // why the flag is set last.
    if ((p_parent_removing || is_root_shape()) && !dirty) {
        call_deferred("_update_shape");
    }
    // The climb does not stop at a shape that is already dirty. A hidden child, for instance,
    // stays dirty while its parent is rebuilt without it, so a dirty child says nothing about the
    // state of its ancestors.
    if (!is_root_shape()) {
        parent_csg->_mark_dirty();
    }
    dirty = true;
}

// Rebuilds at once instead of waiting for the deferred call. On a shape below another shape
// _update_shape returns early, so the flag stays set there. A deferred call that is still queued
// runs later all the same and remakes the mesh from the cached brush.
void CSGShape::update_shape_if_dirty() {
    if (dirty) {
        _update_shape();
    }
}

// ---- CSGShape: notifications ----

void CSGShape::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_PARENTED: {
            Node *parent = get_parent();
            if (parent) {
                // The cast gives null under a parent that is not a CSG shape, and this shape then
                // acts as a root.
                parent_csg = Object::cast_to<CSGShape>(parent);
                if (parent_csg) {
                    // From here on the root's mesh contains this geometry; keeping the own mesh
                    // would draw it twice.
                    set_base(RID());
                    built_mesh.unref();
                }
            }
            // A root with a cached brush that lands under an ordinary node needs no rebuild. Under
            // a CSG parent the mark is needed even with a cached brush, because the new ancestors
            // have to take the geometry in.
            if (!combined_brush || parent_csg) {
                _mark_dirty();
            }
            // Recorded on parenting so that the visibility case below compares against the state
            // the parent saw.
            was_visible = is_visible();
        } break;
        case NOTIFICATION_UNPARENTED: {
            // The mark has to come before parent_csg is cleared: _mark_dirty climbs through that
            // pointer to tell the old ancestors that the geometry is gone.
            if (parent_csg) {
                _mark_dirty(true);
            }
            parent_csg = nullptr;
        } break;
        case NOTIFICATION_VISIBILITY_CHANGED: {
            // Visibility decides only whether the parent merges this shape, so the parent is
            // marked and the brush cached here stays valid. The comparison ignores notifications
            // that leave is_visible() as it was.
            if (parent_csg && is_visible() != was_visible) {
                parent_csg->_mark_dirty();
            }
            was_visible = is_visible();
        } break;
        case NOTIFICATION_LOCAL_TRANSFORM_CHANGED: {
            // The cached brush is in this shape's own space and the parent applies the transform
            // while merging, so a move invalidates the parent but not this shape. Moving a root
            // rebuilds nothing.
            if (parent_csg) {
                parent_csg->_mark_dirty();
            }
        } break;
        case NOTIFICATION_ENTER_TREE: {
            // Only a root owns a body; the geometry of the shapes below is already part of the
            // root's faces.
            if (use_collision && is_root_shape()) {
                _create_body(true);
            }
        } break;
        case NOTIFICATION_EXIT_TREE: {
            if (use_collision && is_root_shape() && collision_body.is_valid()) {
                _free_body();
            }
        } break;
        case NOTIFICATION_TRANSFORM_CHANGED: {
            // The collision faces are in local space, so following a move takes a new body
            // transform and no new faces.
            if (use_collision && is_root_shape() && collision_body.is_valid()) {
                PhysicsServer::get_singleton()->body_set_state(collision_body, PhysicsServer::BODY_STATE_TRANSFORM,
                                                               get_global_transform());
            }
        } break;
    }
}

// ---- CSGShape: combined brush ----

CSGBrush *CSGShape::_get_combined_brush() {
    // The returned brush stays owned by this shape and is freed at the next rebuild or in the
    // destructor. Callers must neither delete it nor hold on to it across a change.
    if (!dirty) {
        return combined_brush;
    }
    if (combined_brush) {
        memdelete(combined_brush);
        combined_brush = nullptr;
    }
    // _build_brush hands over ownership. The brush becomes the left operand of the first merge,
    // and each result becomes the left operand of the next: own shape, then child 1, then child 2.
    // With subtraction in the list, reordering the children changes the solid.
    CSGBrush *n = _build_brush();
    for (int i = 0; i < get_child_count(); i++) {
        CSGShape *child = Object::cast_to<CSGShape>(get_child(i));
        // Other nodes may sit between the shapes and are passed over; a hidden shape takes its
        // whole subtree out of the result.
        if (!child || !child->is_visible()) {
            continue;
        }
        // Recurses into the child, which rebuilds only if it is dirty. The brush belongs to the
        // child's cache, hence the transformed copies below.
        CSGBrush *c = child->_get_combined_brush();
        if (!c) {
            continue;
        }
        // Without geometry of its own, the shape takes the first child as it is, whatever that
        // child's operation. A combiner does not come here, since its _build_brush returns an
        // empty brush rather than null.
        if (!n) {
            n = memnew(CSGBrush);
            n->copy_transformed(c, child->get_transform());
            continue;
        }
        CSGBrush *b = memnew(CSGBrush);
        b->copy_transformed(c, child->get_transform());
        CSGBrush *r = memnew(CSGBrush);
        // The operation comes from the child and the snap from this shape. The value crosses into
        // CSGBoolean::merge as a plain int, so both Operation enums must keep the same order.
        switch (child->get_operation()) {
            case OPERATION_UNION:
            case OPERATION_INTERSECTION:
            case OPERATION_SUBTRACTION:
                CSGBoolean::merge(child->get_operation(), *n, *b, *r, snap);
                break;
        }
        // Both operands are temporary here: n is the previous result or the brush from
        // _build_brush, and b is the copy made above.
        memdelete(n);
        memdelete(b);
        n = r;
    }

    bounds = AABB();
    if (n && n->faces.size()) {
        // Starting from a real corner keeps the origin out of the box. A solid around (10,0,0)
        // would otherwise get bounds that stretch back to (0,0,0). An empty brush keeps the
        // default box.
        bounds = AABB(n->faces[0].vertices[0], Vector3());
        for (int i = 0; i < n->faces.size(); i++) {
            for (int j = 0; j < 3; j++) {
                bounds.expand_to(n->faces[i].vertices[j]);
            }
        }
    }
    combined_brush = n;
    // Cleared without touching the mesh: a caller such as get_brush_faces may get here before the
    // deferred _update_shape, which then finds the brush cached and only has to build the mesh.
    dirty = false;
    return n;
}

// ---- CSGShape: mesh ----

void CSGShape::_update_shape() {
    // The shape may have been placed under another shape between the queuing of the call and now.
    if (!is_root_shape()) {
        return;
    }
    // The instance lets go of the mesh before the mesh is released, and an error further down
    // leaves nothing drawn instead of outdated geometry.
    set_base(RID());
    built_mesh.unref();

    CSGBrush *n = _get_combined_brush();
    ERR_FAIL_COND_MSG(!n, "Cannot get CSGBrush.");

    // The arrays of one material slot while they are filled; count is the number of corners
    // written so far, which is also the next write position.
    struct SurfaceBuild {
        PoolVector<Vector3> vertices;
        PoolVector<Vector3> normals;
        PoolVector<Vector2> uvs;
        PoolVector<real_t> tangents;
        Ref<Material> material;
        int count = 0;
    };

    // One slot per material plus a last one for faces without a material. With two materials,
    // slots 0 and 1 are theirs and slot 2 takes the faces whose index is -1.
    Vector<int> face_count;
    ERR_FAIL_COND(face_count.resize(n->materials.size() + 1) != OK);
    for (int i = 0; i < face_count.size(); i++) {
        face_count.write[i] = 0;
    }
    const int no_material_slot = n->materials.size();

    // Sums the face normals at each position. Flat faces add nothing, so the caps of a cylinder do
    // not bend the normals of its wall although both meet at the rim.
    Map<Vector3, Vector3, PositionLess> smoothing;
    for (int i = 0; i < n->faces.size(); i++) {
        const CSGBrush::Face &face = n->faces[i];
        const int mat = face.material;
        // A face whose index fits no slot is reported and skipped. The filling pass repeats the
        // same test; if the two differed, the counts would not match the corners written.
        ERR_CONTINUE(mat < -1 || mat >= face_count.size());
        const int slot = mat == -1 ? no_material_slot : mat;
        if (face.smooth) {
            // Unit length, so a small triangle weighs as much as a large one. The invert flag is
            // left out here and applied once the sum has been normalized.
            const Vector3 normal = face_normal(face.vertices[0], face.vertices[1], face.vertices[2]);
            for (int j = 0; j < 3; j++) {
                Map<Vector3, Vector3, PositionLess>::Element *e = smoothing.find(face.vertices[j]);
                if (e) {
                    e->get() += normal;
                } else {
                    smoothing.insert(face.vertices[j], normal);
                }
            }
        }
        face_count.write[slot]++;
    }

    Vector<SurfaceBuild> surfaces;
    ERR_FAIL_COND(surfaces.resize(face_count.size()) != OK);
    for (int i = 0; i < face_count.size(); i++) {
        SurfaceBuild &s = surfaces.write[i];
        // Sized exactly from the first pass, so the filling pass writes by position and never
        // grows an array.
        const int corners = face_count[i] * 3;
        ERR_FAIL_COND(s.vertices.resize(corners) != OK);
        ERR_FAIL_COND(s.normals.resize(corners) != OK);
        ERR_FAIL_COND(s.uvs.resize(corners) != OK);
        if (calculate_tangents) {
            ERR_FAIL_COND(s.tangents.resize(corners * 4) != OK);
        }
        // The last slot keeps a null material.
        if (i < no_material_slot) {
            s.material = n->materials[i];
        }
    }

    for (int i = 0; i < n->faces.size(); i++) {
        const CSGBrush::Face &face = n->faces[i];
        const int mat = face.material;
        ERR_CONTINUE(mat < -1 || mat >= face_count.size());
        const int slot = mat == -1 ? no_material_slot : mat;
        SurfaceBuild &s = surfaces.write[slot];
        // Storage order of the corners. An inverted face is stored as 0, 2, 1, which reverses its
        // winding.
        const int order[3] = {0, face.invert ? 2 : 1, face.invert ? 1 : 2};
        const Vector3 normal = face_normal(face.vertices[0], face.vertices[1], face.vertices[2]);
        PoolVector<Vector3>::Write wv = s.vertices.write();
        PoolVector<Vector3>::Write wn = s.normals.write();
        PoolVector<Vector2>::Write wu = s.uvs.write();
        for (int j = 0; j < 3; j++) {
            const Vector3 v = face.vertices[j];
            Vector3 corner_normal = normal;
            if (face.smooth) {
                const Map<Vector3, Vector3, PositionLess>::Element *e = smoothing.find(v);
                if (e) {
                    corner_normal = safe_normalized(e->get());
                }
            }
            // Reversed winding needs a reversed normal, or the face would be lit from behind.
            if (face.invert) {
                corner_normal = -corner_normal;
            }
            // Storage position of corner j: (0, 1, 2), or (0, 2, 1) for an inverted face.
            int k = s.count;
            // Finds where corner j goes. For an inverted face order is {0, 2, 1}, so corner 1 is
            // found at p = 2 and lands in s.count + 2, together with its UV and normal.
            for (int p = 0; p < 3; p++) {
                if (order[p] == j) {
                    k += p;
                }
            }
            wv[k] = v;
            wu[k] = face.uvs[j];
            wn[k] = corner_normal;
        }
        if (calculate_tangents) {
            PoolVector<real_t>::Write wt = s.tangents.write();
            // Three corners of four floats. For the third face of a slot s.count is 6, which
            // covers floats 24 to 35, so this has to run before the count moves on.
            for (int j = 0; j < 12; j++) {
                wt[s.count * 4 + j] = 0;
            }
        }
        s.count += 3;
    }

    built_mesh.instance();
    for (int i = 0; i < surfaces.size(); i++) {
        SurfaceBuild &s = surfaces.write[i];
        bool has_tangents = calculate_tangents;
        if (has_tangents) {
            // The accessors live in this block so that they are closed before the arrays go to the
            // mesh. The tangents are computed once the slot is complete, from the stored order, so
            // inverted faces need no special case.
            PoolVector<Vector3>::Read rv = s.vertices.read();
            PoolVector<Vector3>::Read rn = s.normals.read();
            PoolVector<Vector2>::Read ru = s.uvs.read();
            PoolVector<real_t>::Write wt = s.tangents.write();
            has_tangents = generate_tangents(rv.ptr(), rn.ptr(), ru.ptr(), s.vertices.size(), wt.ptr());
        }
        // A slot without faces makes no surface, so surface numbers can lag behind material
        // numbers: if slot 0 is empty, slot 1 becomes surface 0.
        if (s.count == 0) {
            continue;
        }
        Array array;
        if (array.resize(Mesh::ARRAY_MAX) != OK) {
            continue;
        }
        array[Mesh::ARRAY_VERTEX] = s.vertices;
        array[Mesh::ARRAY_NORMAL] = s.normals;
        array[Mesh::ARRAY_TEX_UV] = s.uvs;
        if (has_tangents) {
            array[Mesh::ARRAY_TANGENT] = s.tangents;
        }
        // Read before the surface is added, since the count then equals the index of the new
        // surface.
        const int surface = built_mesh->get_surface_count();
        built_mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, array, Array(), Mesh::ARRAY_COMPRESS_DEFAULT);
        built_mesh->surface_set_material(surface, s.material);
    }
    // An empty brush still gets this far and leaves a mesh without surfaces as the base.
    set_base(built_mesh->get_rid());
    _update_collision_faces();
}

// A flat list of transform and mesh, empty until a mesh has been built and for a shape below
// another shape, whose mesh was dropped on parenting. The transform is the identity because the
// mesh is in this shape's space.
Array CSGShape::get_meshes() const {
    Array out;
    if (built_mesh.is_valid()) {
        (void)out.push_back(Transform());
        (void)out.push_back(Variant(built_mesh.ptr()));
    }
    return out;
}

// Three corners per face, in local space and in the order the brush stores them; the swap that the
// mesh and the collision faces make for inverted faces is not applied. Works on any shape in the
// tree, not just a root, and combines the brush first when it is dirty.
PoolVector<Vector3> CSGShape::get_brush_faces() {
    ERR_FAIL_COND_V(!is_inside_tree(), PoolVector<Vector3>());
    CSGBrush *b = _get_combined_brush();
    PoolVector<Vector3> out;
    if (!b) {
        return out;
    }
    ERR_FAIL_COND_V(out.resize(b->faces.size() * 3) != OK, PoolVector<Vector3>());
    PoolVector<Vector3>::Write w = out.write();
    for (int i = 0; i < b->faces.size(); i++) {
        for (int j = 0; j < 3; j++) {
            w[i * 3 + j] = b->faces[i].vertices[j];
        }
    }
    return out;
}

// Reports no faces whatever the flags; the geometry is available through get_brush_faces and
// get_meshes.
PoolVector<Face3> CSGShape::get_faces(uint32_t p_usage_flags) const {
    (void)p_usage_flags;
    return PoolVector<Face3>();
}

// ---- CSGShape: collision ----

void CSGShape::_create_body(bool p_at_tree_entry) {
    // Runs either on entering the tree or when collision is switched on inside it. Both need the
    // node in the tree, because the global transform and the world are read below.
    PhysicsServer *ps = PhysicsServer::get_singleton();
    collision_shape.instance();
    if (p_at_tree_entry) {
        collision_body = ps->body_create(PhysicsServer::BODY_MODE_RIGID, false);
        ps->body_set_mode(collision_body, PhysicsServer::BODY_MODE_STATIC);
    } else {
        collision_body = ps->body_create(PhysicsServer::BODY_MODE_STATIC, false);
    }
    ps->body_set_state(collision_body, PhysicsServer::BODY_STATE_TRANSFORM, get_global_transform());
    ps->body_add_shape(collision_body, collision_shape->get_rid(), Transform(), false);
    Ref<World> world = get_world();
    if (world.is_valid()) {
        // The body joins the space of the world the node is in; without a world it stays outside
        // any space.
        ps->body_set_space(collision_body, world->get_space());
    }
    ps->body_attach_object_instance_id(collision_body, get_instance_id());
    // Passes the stored values through the setters to reach the new body. While no body existed
    // they could only be remembered.
    set_collision_layer(collision_layer);
    set_collision_mask(collision_mask);
    // On entry the faces are filled right away, which combines the brush if it is still dirty.
    // When switched on later, the rebuild queued here fills them at the end of _update_shape.
    if (p_at_tree_entry) {
        _update_collision_faces();
    } else {
        _mark_dirty();
    }
}

// The body refers to the shape, so it is freed first. Resetting the RID matters because the
// setters and notifications use its validity to tell whether a body exists.
void CSGShape::_free_body() {
    PhysicsServer::get_singleton()->free(collision_body);
    collision_body = RID();
    collision_shape.unref();
}

void CSGShape::_update_collision_faces() {
    // collision_shape is set only between _create_body and _free_body, so _update_shape may call
    // this whether or not a body exists.
    if (!use_collision || !is_root_shape() || collision_shape.is_null()) {
        return;
    }
    // After _update_shape this is the cached brush; on entering the tree it may be built here.
    CSGBrush *n = _get_combined_brush();
    ERR_FAIL_COND_MSG(!n, "Cannot get CSGBrush.");
    PoolVector<Vector3> faces;
    ERR_FAIL_COND(faces.resize(n->faces.size() * 3) != OK);
    {
        // The block closes the write accessor before the array is handed to the collision shape.
        PoolVector<Vector3>::Write w = faces.write();
        for (int i = 0; i < n->faces.size(); i++) {
            const CSGBrush::Face &face = n->faces[i];
            w[i * 3 + 0] = face.vertices[0];
            // The same swap of corners 1 and 2 as in the mesh, so an inverted face collides on the
            // side on which it is drawn.
            w[i * 3 + 1] = face.vertices[face.invert ? 2 : 1];
            w[i * 3 + 2] = face.vertices[face.invert ? 1 : 2];
        }
    }
    collision_shape->set_faces(faces);
}

void CSGShape::set_use_collision(bool p_enable) {
    if (p_enable == use_collision) {
        return;
    }
    use_collision = p_enable;
    // Outside the tree the flag is only remembered and ENTER_TREE creates the body. A shape below
    // another shape has no body to create or free.
    if (!is_inside_tree() || !is_root_shape()) {
        return;
    }
    if (use_collision) {
        _create_body(false);
    } else {
        _free_body();
    }
}

void CSGShape::set_collision_layer(uint32_t p_layer) {
    // Kept even without a body, so that _create_body can apply it later.
    collision_layer = p_layer;
    if (collision_body.is_valid()) {
        PhysicsServer::get_singleton()->body_set_collision_layer(collision_body, p_layer);
    }
}

void CSGShape::set_collision_mask(uint32_t p_mask) {
    collision_mask = p_mask;
    if (collision_body.is_valid()) {
        PhysicsServer::get_singleton()->body_set_collision_mask(collision_body, p_mask);
    }
}

void CSGShape::set_collision_layer_bit(int p_bit, bool p_value) {
    ERR_FAIL_INDEX_MSG(p_bit, 32, "Collision layer bit must be between 0 and 31 inclusive.");
    // Unsigned, because bit 31 would overflow a signed int. For bit 2 the mask is 4: setting it
    // turns layers 1 into 5, clearing it turns 5 back into 1. Going through set_collision_layer
    // also updates a live body.
    const uint32_t bit = 1u << p_bit;
    set_collision_layer(p_value ? collision_layer | bit : collision_layer & ~bit);
}

bool CSGShape::get_collision_layer_bit(int p_bit) const {
    ERR_FAIL_INDEX_V_MSG(p_bit, 32, false, "Collision layer bit must be between 0 and 31 inclusive.");
    return (collision_layer & (1u << p_bit)) != 0;
}

void CSGShape::set_collision_mask_bit(int p_bit, bool p_value) {
    ERR_FAIL_INDEX_MSG(p_bit, 32, "Collision mask bit must be between 0 and 31 inclusive.");
    // Works like the layer bit: only the addressed bit changes, and the result goes through
    // set_collision_mask to reach the body.
    const uint32_t bit = 1u << p_bit;
    set_collision_mask(p_value ? collision_mask | bit : collision_mask & ~bit);
}

bool CSGShape::get_collision_mask_bit(int p_bit) const {
    ERR_FAIL_INDEX_V_MSG(p_bit, 32, false, "Collision mask bit must be between 0 and 31 inclusive.");
    return (collision_mask & (1u << p_bit)) != 0;
}

// ---- CSGShape: setters and bindings ----

void CSGShape::set_operation(Operation p_operation) {
    // The parent reads the operation while merging. The mark reaches it, and the shapes above it,
    // by climbing.
    operation = p_operation;
    _mark_dirty();
}

void CSGShape::set_snap(float p_snap) {
    // A snap at or below zero divides the weld cells by zero; a NaN compares false everywhere.
    if (!(p_snap >= MIN_SNAP) || !std::isfinite(p_snap)) {
        ERR_PRINT("The snap distance must be a finite value of at least 0.0001; 0.0001 is used.");
        snap = MIN_SNAP;
        return;
    }
    // No rebuild is requested; the new distance counts from the next time this shape's children
    // are merged.
    snap = p_snap;
}

void CSGShape::set_calculate_tangents(bool p_calculate) {
    // The brush does not depend on tangents, but the mesh is remade only through the dirty mark.
    calculate_tangents = p_calculate;
    _mark_dirty();
}

// Properties are matched by the start of their name, so a new one named collision_... is covered
// without a change here. Below another shape the collision settings have no effect and are hidden.
void CSGShape::_validate_property(PropertyInfo &r_property) const {
    const String &name = r_property.name;
    const bool collision_property = name.begins_with("collision_");
    if ((collision_property || name.begins_with("use_collision")) && is_inside_tree() && !is_root_shape()) {
        r_property.usage = PROPERTY_USAGE_NOEDITOR;
        return;
    }
    // On a root, the layer and mask are hidden while collision is off. use_collision does not
    // start with collision_ and stays visible, as it is the switch that brings the others back.
    if (collision_property && !bool(get("use_collision"))) {
        r_property.usage = PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL;
    }
}

// Publishes the methods and properties by name. _update_shape has to be among them because
// call_deferred looks it up by that name; the property names also have to fit the prefixes tested
// in _validate_property.
void CSGShape::_bind_methods() {
    const StringName cls = "CSGShape";
    ClassDB::bind_method("_update_shape", &CSGShape::_update_shape);
    ClassDB::bind_method("is_root_shape", &CSGShape::is_root_shape);
    ClassDB::bind_method("set_operation", &CSGShape::set_operation);
    ClassDB::bind_method("get_operation", &CSGShape::get_operation);
    ClassDB::bind_method("set_snap", &CSGShape::set_snap);
    ClassDB::bind_method("get_snap", &CSGShape::get_snap);
    ClassDB::bind_method("set_use_collision", &CSGShape::set_use_collision);
    ClassDB::bind_method("is_using_collision", &CSGShape::is_using_collision);
    ClassDB::bind_method("set_collision_layer", &CSGShape::set_collision_layer);
    ClassDB::bind_method("get_collision_layer", &CSGShape::get_collision_layer);
    ClassDB::bind_method("set_collision_mask", &CSGShape::set_collision_mask);
    ClassDB::bind_method("get_collision_mask", &CSGShape::get_collision_mask);
    ClassDB::bind_method("set_collision_mask_bit", &CSGShape::set_collision_mask_bit);
    ClassDB::bind_method("get_collision_mask_bit", &CSGShape::get_collision_mask_bit);
    ClassDB::bind_method("set_collision_layer_bit", &CSGShape::set_collision_layer_bit);
    ClassDB::bind_method("get_collision_layer_bit", &CSGShape::get_collision_layer_bit);
    ClassDB::bind_method("set_calculate_tangents", &CSGShape::set_calculate_tangents);
    ClassDB::bind_method("is_calculating_tangents", &CSGShape::is_calculating_tangents);
    ClassDB::bind_method("get_meshes", &CSGShape::get_meshes);

    ClassDB::add_property(cls,
                          PropertyInfo(Variant::INT, "operation", PROPERTY_HINT_ENUM, "Union,Intersection,Subtraction"),
                          "set_operation", "get_operation");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "snap", PROPERTY_HINT_RANGE, "0.0001,1,0.001"), "set_snap",
                          "get_snap");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "calculate_tangents"), "set_calculate_tangents",
                          "is_calculating_tangents");
    ClassDB::add_property_group(cls, "Collision", "collision_");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "use_collision"), "set_use_collision",
                          "is_using_collision");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "collision_layer", PROPERTY_HINT_LAYERS_3D_PHYSICS),
                          "set_collision_layer", "get_collision_layer");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "collision_mask", PROPERTY_HINT_LAYERS_3D_PHYSICS),
                          "set_collision_mask", "get_collision_mask");

    // The enum hint of the operation property lists its choices by position, so the hint, the enum
    // and these constants must change together.
    ClassDB::bind_integer_constant(cls, "Operation", "OPERATION_UNION", OPERATION_UNION);
    ClassDB::bind_integer_constant(cls, "Operation", "OPERATION_INTERSECTION", OPERATION_INTERSECTION);
    ClassDB::bind_integer_constant(cls, "Operation", "OPERATION_SUBTRACTION", OPERATION_SUBTRACTION);
}

// Asks for the local transform notifications that _notification passes on to the parent; without
// them, moving a child would not update the solid.
CSGShape::CSGShape() { set_notify_local_transform(true); }

// The cached brush is a raw pointer owned by the shape, so it is released here.
CSGShape::~CSGShape() {
    if (combined_brush) {
        memdelete(combined_brush);
        combined_brush = nullptr;
    }
}

// ---- CSGCombiner ----

CSGBrush *CSGCombiner::_build_brush() { return memnew(CSGBrush); }

// ---- CSGPrimitive ----

CSGBrush *CSGPrimitive::_create_brush_from_arrays(const PoolVector<Vector3> &p_vertices,
                                                  const PoolVector<Vector2> &p_uvs, const PoolVector<bool> &p_smooth,
                                                  const Vector<Ref<Material>> &p_materials) {
    CSGBrush *brush = memnew(CSGBrush);
    // One flag per triangle, all equal to the node's setting. build_from_faces ignores an array of
    // any other length, so if the resize fails the faces come out uninverted.
    PoolVector<bool> invert;
    if (invert.resize(p_vertices.size() / 3) == OK) {
        invert.fill(invert_faces);
    }
    brush->build_from_faces(p_vertices, p_uvs, p_smooth, p_materials, invert);
    return brush;
}

void CSGPrimitive::set_invert_faces(bool p_invert) {
    // Setting the same value again would otherwise trigger a full rebuild of the combined solid.
    if (invert_faces == p_invert) {
        return;
    }
    invert_faces = p_invert;
    _mark_dirty();
}

void CSGPrimitive::_bind_methods() {
    ClassDB::bind_method("set_invert_faces", &CSGPrimitive::set_invert_faces);
    ClassDB::bind_method("is_inverting_faces", &CSGPrimitive::is_inverting_faces);
    ClassDB::add_property("CSGPrimitive", PropertyInfo(Variant::BOOL, "invert_faces"), "set_invert_faces",
                          "is_inverting_faces");
}

namespace {

// The five arrays of a generated primitive, sized once from its face count.
struct FaceArrays {
    PoolVector<Vector3> vertices;
    PoolVector<Vector2> uvs;
    PoolVector<bool> smooth;
    Vector<Ref<Material>> materials;
    // Stay open from begin to end. They must be released before the arrays are resized or passed
    // on, so the calls go in the order begin, add for each face, end.
    PoolVector<Vector3>::Write wv;
    PoolVector<Vector2>::Write wu;
    PoolVector<bool>::Write ws;
    // The next face to write. It may run past count, which is how surplus faces are noticed, and
    // the path extrusion moves it back to overwrite faces.
    int face = 0;
    int count = 0;

    // False (with a report) when the count is out of range or the arrays cannot be had.
    bool begin(int64_t p_face_count, const Ref<Material> &p_material) {
        // The count arrives in 64 bits so that a product such as 2 * sides * ring_sides is
        // compared with the limit before it could overflow an int. Zero is accepted and gives
        // empty arrays.
        ERR_FAIL_COND_V_MSG(p_face_count < 0 || p_face_count > CSGPrimitive::MAX_PRIMITIVE_FACES, false,
                            "Too many faces for a CSG primitive.");
        count = int(p_face_count);
        if (vertices.resize(count * 3) != OK || uvs.resize(count * 3) != OK || smooth.resize(count) != OK ||
            materials.resize(count) != OK) {
            return false;
        }
        // Generated primitives use one material throughout. CSGMesh fills its arrays itself
        // because there the material can change from surface to surface.
        for (int i = 0; i < count; i++) {
            materials.write[i] = p_material;
        }
        wv = vertices.write();
        wu = uvs.write();
        ws = smooth.write();
        return true;
    }
    void add(const Vector3 &p_0, const Vector3 &p_1, const Vector3 &p_2, const Vector2 &p_u0, const Vector2 &p_u1,
             const Vector2 &p_u2, bool p_smooth) {
        if (face >= count) {
            face++; // counted, never written: the mismatch is reported at the end
            return;
        }
        wv[face * 3 + 0] = p_0;
        wv[face * 3 + 1] = p_1;
        wv[face * 3 + 2] = p_2;
        wu[face * 3 + 0] = p_u0;
        wu[face * 3 + 1] = p_u1;
        wu[face * 3 + 2] = p_u2;
        ws[face] = p_smooth;
        face++;
    }
    void end() {
        wv.release();
        wu.release();
        ws.release();
        // A mismatch in either direction is only reported. After too few calls the arrays still
        // have their full length and contain faces that were not written.
        if (face != count) {
            ERR_PRINT("Face mismatch bug! fix code");
        }
    }
};

} // namespace

// ---- CSGMesh ----

void CSGMesh::set_mesh(const Ref<Mesh> &p_mesh) {
    // Returning early for the same mesh also avoids a second connection to its signal.
    if (mesh == p_mesh) {
        return;
    }
    // The old mesh must stop reporting first, or its later edits would keep marking this shape.
    // Both the old and the new mesh may be null.
    if (mesh.is_valid()) {
        mesh->disconnect("changed", this, "_mesh_changed");
    }
    mesh = p_mesh;
    if (mesh.is_valid()) {
        (void)mesh->connect("changed", this, "_mesh_changed");
    }
    _mark_dirty();
}

void CSGMesh::set_material(const Ref<Material> &p_material) {
    if (material == p_material) {
        return;
    }
    material = p_material;
    _mark_dirty();
}

// The mesh announces edits to its content through its changed signal; the reference itself stays
// the same, so set_mesh would not notice them.
void CSGMesh::_mesh_changed() { _mark_dirty(); }

CSGBrush *CSGMesh::_build_brush() {
    // A missing mesh counts as an empty solid, so the children are still combined.
    if (mesh.is_null()) {
        return memnew(CSGBrush);
    }
    PoolVector<Vector3> vertices;
    PoolVector<Vector2> uvs;
    PoolVector<bool> smooth;
    Vector<Ref<Material>> materials;

    for (int s = 0; s < mesh->get_surface_count(); s++) {
        // Lines, points and strips do not form independent triangles and are passed over.
        if (mesh->surface_get_primitive_type(s) != Mesh::PRIMITIVE_TRIANGLES) {
            continue;
        }
        const Array arrays = mesh->surface_get_arrays(s);
        if (arrays.size() == 0) {
            _mark_dirty();
        }
        ERR_FAIL_COND_V(arrays.size() == 0, memnew(CSGBrush));
        if (arrays.size() < Mesh::ARRAY_MAX) {
            ERR_PRINT("Surface " + itos(s) + " of the mesh has too few arrays; it is left out.");
            continue;
        }
        const PoolVector<Vector3> positions = arrays[Mesh::ARRAY_VERTEX];
        if (positions.size() == 0) {
            continue;
        }
        const PoolVector<Vector3> normals = arrays[Mesh::ARRAY_NORMAL];
        const PoolVector<Vector2> surface_uvs = arrays[Mesh::ARRAY_TEX_UV];
        const PoolVector<int> indices = arrays[Mesh::ARRAY_INDEX];
        const int position_count = positions.size();
        // The number of corners to read. A quad with 4 positions and 6 indices has n = 6, two
        // triangles; without indices the positions are taken three at a time.
        const int n = indices.size() > 0 ? indices.size() : position_count;

        // A surface from a file or a script may be inconsistent: check it whole before reading.
        if (n % 3 != 0) {
            ERR_PRINT("Surface " + itos(s) + " of the mesh has a corner count that is not a multiple of 3; it is left out.");
            continue;
        }
        if (normals.size() != 0 && normals.size() != position_count) {
            ERR_PRINT("Surface " + itos(s) + " of the mesh has a normal array of the wrong size; it is left out.");
            continue;
        }
        if (surface_uvs.size() != 0 && surface_uvs.size() != position_count) {
            ERR_PRINT("Surface " + itos(s) + " of the mesh has a UV array of the wrong size; it is left out.");
            continue;
        }
        bool indices_valid = true;
        {
            // An index array may refer to positions that do not exist, and the copy loop below
            // reads without checking, so the whole array is tested first.
            PoolVector<int>::Read ri = indices.read();
            for (int i = 0; i < indices.size(); i++) {
                if (ri[i] < 0 || ri[i] >= position_count) {
                    indices_valid = false;
                    break;
                }
            }
        }
        if (!indices_valid) {
            ERR_PRINT("Surface " + itos(s) + " of the mesh has an index outside its vertices; it is left out.");
            continue;
        }

        // A material set on the node replaces the materials of all surfaces of the mesh.
        const Ref<Material> face_material = material.is_valid() ? material : mesh->surface_get_material(s);
        // Corners gathered from earlier surfaces. It stays a multiple of 3 because surfaces with
        // an odd corner count were turned away, so base / 3 is the number of faces so far.
        const int base = vertices.size();
        // Compared in 64 bits, since base + n could pass the int range. The surfaces gathered
        // before this one are kept.
        if (int64_t(base) + n > CSGPrimitive::MAX_PRIMITIVE_FACES * 3) {
            ERR_PRINT("The mesh has too many faces for CSG; the rest of its surfaces are left out.");
            break;
        }
        // The four arrays grow together, as build_from_faces uses each one only when its length
        // fits the face count. The write accessors below belong to one loop pass and are closed
        // again before the next resize.
        if (vertices.resize(base + n) != OK || uvs.resize(base + n) != OK || smooth.resize((base + n) / 3) != OK ||
            materials.resize((base + n) / 3) != OK) {
            return memnew(CSGBrush);
        }
        PoolVector<Vector3>::Read rp = positions.read();
        PoolVector<Vector3>::Read rn = normals.read();
        PoolVector<Vector2>::Read ru = surface_uvs.read();
        PoolVector<int>::Read ri = indices.read();
        PoolVector<Vector3>::Write wv = vertices.write();
        PoolVector<Vector2>::Write wu = uvs.write();
        PoolVector<bool>::Write ws = smooth.write();
        const bool indexed = indices.size() > 0;
        const bool has_normals = normals.size() > 0;
        const bool has_uvs = surface_uvs.size() > 0;
        for (int t = 0; t < n; t += 3) {
            Vector3 corner_normals[3];
            for (int k = 0; k < 3; k++) {
                // Indexed corners are written out one by one: a position shared by several
                // triangles is copied for each of them.
                const int index = indexed ? ri[t + k] : t + k;
                wv[base + t + k] = rp[index];
                wu[base + t + k] = has_uvs ? ru[index] : Vector2();
                corner_normals[k] = has_normals ? rn[index] : Vector3();
            }
            // A triangle whose corner normals agree is flat, and so is one without normals, where
            // all three are zero. Only this yes or no is kept; the shaded normals are computed
            // anew from the combined faces in _update_shape.
            const bool flat = double(corner_normals[0].distance_to(corner_normals[1])) < 0.00001 &&
                              double(corner_normals[0].distance_to(corner_normals[2])) < 0.00001;
            // With base = 6 and t = 3, corners 9 to 11 are written and this is face 3.
            ws[(base + t) / 3] = !flat;
            materials.write[(base + t) / 3] = face_material;
        }
    }
    // Reached when the mesh has no surfaces or all of them were passed over.
    if (vertices.size() == 0) {
        return memnew(CSGBrush);
    }
    return _create_brush_from_arrays(vertices, uvs, smooth, materials);
}

// _mesh_changed is bound because the signal connection in set_mesh finds its target by that name.
void CSGMesh::_bind_methods() {
    ClassDB::bind_method("set_mesh", &CSGMesh::set_mesh);
    ClassDB::bind_method("get_mesh", &CSGMesh::get_mesh);
    ClassDB::bind_method("_mesh_changed", &CSGMesh::_mesh_changed);
    ClassDB::bind_method("set_material", &CSGMesh::set_material);
    ClassDB::bind_method("get_material", &CSGMesh::get_material);
    const StringName cls = "CSGMesh";
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "mesh", PROPERTY_HINT_RESOURCE_TYPE, "Mesh"), "set_mesh",
                          "get_mesh");
    ClassDB::add_property(
            cls, PropertyInfo(Variant::OBJECT, "material", PROPERTY_HINT_RESOURCE_TYPE, "SpatialMaterial,ShaderMaterial"),
            "set_material", "get_material");
}

// ---- CSGSphere ----

CSGBrush *CSGSphere::_build_brush() {
    FaceArrays arrays;
    // Two triangles per segment and ring, less one in the first and one in the last ring, where a
    // quad shrinks to a triangle at the pole. 12 segments and 6 rings give 2 * 12 * 5 = 120. A
    // single ring gives 0 and the brush comes out empty.
    if (!arrays.begin(int64_t(2) * radial_segments * (rings - 1), material)) {
        return memnew(CSGBrush);
    }
    // Negative, so latitude runs from the top pole at +90 degrees down to -90, while v runs from 0
    // to 1.
    const double lat_step = -Math_PI / rings;
    const double lon_step = 2 * Math_PI / radial_segments;
    for (int i = 0; i < rings; i++) {
        const double lat0 = Math_PI / 2 + i * lat_step;
        const double lat1 = Math_PI / 2 + (i + 1) * lat_step;
        const float v_a = float(i) / rings;
        const float v_b = float(i + 1) / rings;
        for (int j = 0; j < radial_segments; j++) {
            // The last segment ends on sine 0 and cosine 1, exactly the values segment 0 starts
            // with. Computed at 2 pi the sine would be slightly off zero, and the seam would fall
            // apart in the smoothing map, which wants equal positions.
            const bool last = j == radial_segments - 1;
            const double lon0 = j * lon_step;
            const double sin_lon1 = last ? 0.0 : std::sin((j + 1) * lon_step);
            const double cos_lon1 = last ? 1.0 : std::cos((j + 1) * lon_step);
            const float u_a = float(j) / radial_segments;
            const float u_b = last ? 1.0f : float(j + 1) / radial_segments;
            // Longitude starts at +z and turns toward +x; the height comes from the latitude
            // alone.
            auto corner = [this](double p_sin_lon, double p_cos_lon, double p_lat) {
                return Vector3(float(p_sin_lon * std::cos(p_lat)), float(std::sin(p_lat)),
                               float(p_cos_lon * std::cos(p_lat))) *
                       radius;
            };
            // The patch between two latitudes and two longitudes: c0 and c1 on the upper edge, c2
            // and c3 on the lower one, with c0 and c3 at the starting longitude.
            const Vector3 c0 = corner(std::sin(lon0), std::cos(lon0), lat0);
            const Vector3 c1 = corner(sin_lon1, cos_lon1, lat0);
            const Vector3 c2 = corner(sin_lon1, cos_lon1, lat1);
            const Vector3 c3 = corner(std::sin(lon0), std::cos(lon0), lat1);
            // In the first ring c0 and c1 meet at the top pole, so this triangle would have no
            // area. In the last ring the same holds for c2 and c3 in the other triangle.
            if (i > 0) {
                arrays.add(c0, c1, c2, Vector2(u_a, v_a), Vector2(u_b, v_a), Vector2(u_b, v_b), smooth_faces);
            }
            if (i < rings - 1) {
                arrays.add(c2, c3, c0, Vector2(u_b, v_b), Vector2(u_a, v_b), Vector2(u_a, v_a), smooth_faces);
            }
        }
    }
    arrays.end();
    return _create_brush_from_arrays(arrays.vertices, arrays.uvs, arrays.smooth, arrays.materials);
}

void CSGSphere::set_radius(float p_radius) {
    // A radius of zero or less is reported and the old one stays, unlike the segment and ring
    // counts, which are moved into their range.
    ERR_FAIL_COND(p_radius <= 0);
    radius = p_radius;
    _mark_dirty();
}

void CSGSphere::set_radial_segments(int p_radial_segments) {
    radial_segments = CLAMP(p_radial_segments, 4, MAX_RADIAL_SEGMENTS);
    _mark_dirty();
}

void CSGSphere::set_rings(int p_rings) {
    rings = CLAMP(p_rings, 1, MAX_RINGS);
    _mark_dirty();
}

void CSGSphere::set_smooth_faces(bool p_smooth_faces) {
    smooth_faces = p_smooth_faces;
    _mark_dirty();
}

void CSGSphere::set_material(const Ref<Material> &p_material) {
    material = p_material;
    _mark_dirty();
}

void CSGSphere::_bind_methods() {
    ClassDB::bind_method("set_radius", &CSGSphere::set_radius);
    ClassDB::bind_method("get_radius", &CSGSphere::get_radius);
    ClassDB::bind_method("set_radial_segments", &CSGSphere::set_radial_segments);
    ClassDB::bind_method("get_radial_segments", &CSGSphere::get_radial_segments);
    ClassDB::bind_method("set_rings", &CSGSphere::set_rings);
    ClassDB::bind_method("get_rings", &CSGSphere::get_rings);
    ClassDB::bind_method("set_smooth_faces", &CSGSphere::set_smooth_faces);
    ClassDB::bind_method("get_smooth_faces", &CSGSphere::get_smooth_faces);
    ClassDB::bind_method("set_material", &CSGSphere::set_material);
    ClassDB::bind_method("get_material", &CSGSphere::get_material);
    const StringName cls = "CSGSphere";
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "radius", PROPERTY_HINT_RANGE, "0.001,100.0,0.001"),
                          "set_radius", "get_radius");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "radial_segments", PROPERTY_HINT_RANGE, "1,100,1"),
                          "set_radial_segments", "get_radial_segments");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "rings", PROPERTY_HINT_RANGE, "1,100,1"), "set_rings",
                          "get_rings");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "smooth_faces"), "set_smooth_faces", "get_smooth_faces");
    ClassDB::add_property(
            cls, PropertyInfo(Variant::OBJECT, "material", PROPERTY_HINT_RESOURCE_TYPE, "SpatialMaterial,ShaderMaterial"),
            "set_material", "get_material");
}

// ---- CSGBox ----

CSGBrush *CSGBox::_build_brush() {
    FaceArrays arrays;
    if (!arrays.begin(12, material)) {
        return memnew(CSGBrush);
    }
    // The corners are first built at -1 and +1 and then scaled by half the size, which centers the
    // box on the origin.
    const Vector3 h(width * 0.5f, height * 0.5f, depth * 0.5f);
    const Vector2 u[4] = {Vector2(0, 0), Vector2(0, 1), Vector2(1, 1), Vector2(1, 0)};
    // Sides 0 to 2 face along +x, +y and +z, sides 3 to 5 along the negative axes.
    for (int i = 0; i < 6; i++) {
        Vector3 p[4];
        for (int j = 0; j < 4; j++) {
            const float a = 1;
            // Over j = 0 to 3 the pair (b, c) runs through (1,1), (1,-1), (-1,-1), (-1,1), once
            // around the square. Taking the bits of j directly would cross the diagonal.
            const float b = float(1 - 2 * ((j >> 1) & 1));
            const float c = b * float(1 - 2 * (j & 1));
            const float triple[3] = {a, b, c};
            for (int k = 0; k < 3; k++) {
                if (i < 3) {
                    // Shifting the axes by i reuses one square for three sides. For i = 1, a goes
                    // to y, b to z and c to x. A cyclic shift keeps the winding, which a plain
                    // swap of two axes would reverse.
                    p[j][(i + k) % 3] = triple[k];
                } else {
                    // Negating all corners moves the square to the opposite side but leaves its
                    // winding normal as it was, now pointing inward. Filling the corners from 3
                    // down to 0 reverses the order and turns it outward again.
                    p[3 - j][(i + k) % 3] = -triple[k];
                }
            }
        }
        for (int j = 0; j < 4; j++) {
            p[j] *= h;
        }
        // Both triangles share the diagonal from p[0] to p[2] and run the same way round. A box is
        // flat shaded throughout.
        arrays.add(p[0], p[1], p[2], u[0], u[1], u[2], false);
        arrays.add(p[2], p[3], p[0], u[2], u[3], u[0], false);
    }
    arrays.end();
    return _create_brush_from_arrays(arrays.vertices, arrays.uvs, arrays.smooth, arrays.materials);
}

void CSGBox::set_width(float p_width) {
    width = p_width;
    _mark_dirty();
}

void CSGBox::set_height(float p_height) {
    height = p_height;
    _mark_dirty();
}

void CSGBox::set_depth(float p_depth) {
    depth = p_depth;
    _mark_dirty();
}

void CSGBox::set_material(const Ref<Material> &p_material) {
    material = p_material;
    _mark_dirty();
}

void CSGBox::_bind_methods() {
    ClassDB::bind_method("set_width", &CSGBox::set_width);
    ClassDB::bind_method("get_width", &CSGBox::get_width);
    ClassDB::bind_method("set_height", &CSGBox::set_height);
    ClassDB::bind_method("get_height", &CSGBox::get_height);
    ClassDB::bind_method("set_depth", &CSGBox::set_depth);
    ClassDB::bind_method("get_depth", &CSGBox::get_depth);
    ClassDB::bind_method("set_material", &CSGBox::set_material);
    ClassDB::bind_method("get_material", &CSGBox::get_material);
    const StringName cls = "CSGBox";
    // The accessor names are put together from the property name, so an entry added to this list
    // needs bound methods called set_ and get_ plus that name.
    for (const char *name : {"width", "height", "depth"}) {
        ClassDB::add_property(
                cls, PropertyInfo(Variant::REAL, name, PROPERTY_HINT_EXP_RANGE, "0.001,1000.0,0.001,or_greater"),
                StringName(String("set_") + name), StringName(String("get_") + name));
    }
    ClassDB::add_property(
            cls, PropertyInfo(Variant::OBJECT, "material", PROPERTY_HINT_RESOURCE_TYPE, "SpatialMaterial,ShaderMaterial"),
            "set_material", "get_material");
}

// ---- CSGCylinder ----

namespace {

// The unit direction of step i of p_steps around the y axis (the last step closes exactly), and
// its texture coordinate.
void ring_direction(int p_i, int p_steps, float &r_inc, float &r_inc_next, Vector3 &r_dir, Vector3 &r_dir_next) {
    // The angle starts at +x and turns toward +z; step 1 of 4 points along +z, up to rounding.
    r_inc = float(p_i) / p_steps;
    const bool last = p_i == p_steps - 1;
    r_inc_next = last ? 0.0f : float(p_i + 1) / p_steps;
    const float ang = float(double(r_inc) * Math_PI * 2);
    const float ang_next = float(double(r_inc_next) * Math_PI * 2);
    r_dir = Vector3(std::cos(ang), 0, std::sin(ang));
    // The last step returns the literal direction of step 0 rather than the cosine and sine of a
    // full turn, so the first and last corners of a ring are equal and smooth across the seam.
    r_dir_next = last ? Vector3(1, 0, 0) : Vector3(std::cos(ang_next), 0, std::sin(ang_next));
}

} // namespace

CSGBrush *CSGCylinder::_build_brush() {
    FaceArrays arrays;
    // A side takes two wall triangles and one on each cap. A cone has one wall triangle per side
    // and no top cap, so 8 sides make 32 faces, or 16 as a cone.
    if (!arrays.begin(int64_t(cone ? 2 : 4) * sides, material)) {
        return memnew(CSGBrush);
    }
    const Vector3 s(radius, height * 0.5f, radius);
    // Shrinks the upper ring to a point on the axis for a cone, so p2 and p3 coincide.
    const float k = cone ? 0.0f : 1.0f;
    for (int i = 0; i < sides; i++) {
        float inc, inc_n;
        Vector3 base, base_n;
        ring_direction(i, sides, inc, inc_n, base, base_n);
        // Corners of a cylinder with radius 1 and height from -1 to 1; multiplying by s below
        // gives it its real size, centered on the origin.
        const Vector3 p0 = base + Vector3(0, -1, 0);
        const Vector3 p1 = base_n + Vector3(0, -1, 0);
        const Vector3 p2 = base_n * k + Vector3(0, 1, 0);
        const Vector3 p3 = base * k + Vector3(0, 1, 0);
        arrays.add(p0 * s, p1 * s, p2 * s, Vector2(inc, 0), Vector2(inc_n, 0), Vector2(inc_n, 1), smooth_faces);
        // With p2 and p3 in one point, the second wall triangle would have no area.
        if (!cone) {
            arrays.add(p2 * s, p3 * s, p0 * s, Vector2(inc_n, 1), Vector2(inc, 1), Vector2(inc, 0), smooth_faces);
        }
        const Vector2 cap1(0.5f + 0.5f * p1.x, 0.5f + 0.5f * p1.y);
        const Vector2 cap0(0.5f + 0.5f * p0.x, 0.5f + 0.5f * p0.y);
        // The caps stay flat even with smooth_faces, which keeps the rim sharp. Here the rim
        // corners run against the wall's direction and end in the center, which makes the cap face
        // down; the upper one uses p3 before p2 to face up.
        arrays.add(p1 * s, p0 * s, Vector3(0, -1, 0) * s, cap1, cap0, Vector2(0.5f, 0.5f), false);
        if (!cone) {
            arrays.add(p3 * s, p2 * s, Vector3(0, 1, 0) * s, cap1, cap0, Vector2(0.5f, 0.5f), false);
        }
    }
    arrays.end();
    return _create_brush_from_arrays(arrays.vertices, arrays.uvs, arrays.smooth, arrays.materials);
}

void CSGCylinder::set_radius(float p_radius) {
    radius = p_radius;
    _mark_dirty();
}

void CSGCylinder::set_height(float p_height) {
    height = p_height;
    _mark_dirty();
}

void CSGCylinder::set_sides(int p_sides) {
    // Fewer than 3 sides enclose nothing, so such a call is reported and ignored, while a number
    // that is too high is cut to the maximum.
    ERR_FAIL_COND(p_sides < 3);
    sides = MIN(p_sides, MAX_SIDES);
    _mark_dirty();
}

void CSGCylinder::set_cone(bool p_cone) {
    cone = p_cone;
    _mark_dirty();
}

void CSGCylinder::set_smooth_faces(bool p_smooth_faces) {
    smooth_faces = p_smooth_faces;
    _mark_dirty();
}

void CSGCylinder::set_material(const Ref<Material> &p_material) {
    material = p_material;
    _mark_dirty();
}

void CSGCylinder::_bind_methods() {
    ClassDB::bind_method("set_radius", &CSGCylinder::set_radius);
    ClassDB::bind_method("get_radius", &CSGCylinder::get_radius);
    ClassDB::bind_method("set_height", &CSGCylinder::set_height);
    ClassDB::bind_method("get_height", &CSGCylinder::get_height);
    ClassDB::bind_method("set_sides", &CSGCylinder::set_sides);
    ClassDB::bind_method("get_sides", &CSGCylinder::get_sides);
    ClassDB::bind_method("set_cone", &CSGCylinder::set_cone);
    ClassDB::bind_method("is_cone", &CSGCylinder::is_cone);
    ClassDB::bind_method("set_material", &CSGCylinder::set_material);
    ClassDB::bind_method("get_material", &CSGCylinder::get_material);
    ClassDB::bind_method("set_smooth_faces", &CSGCylinder::set_smooth_faces);
    ClassDB::bind_method("get_smooth_faces", &CSGCylinder::get_smooth_faces);
    const StringName cls = "CSGCylinder";
    for (const char *name : {"radius", "height"}) {
        ClassDB::add_property(
                cls, PropertyInfo(Variant::REAL, name, PROPERTY_HINT_EXP_RANGE, "0.001,1000.0,0.001,or_greater"),
                StringName(String("set_") + name), StringName(String("get_") + name));
    }
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "sides", PROPERTY_HINT_RANGE, "3,64,1"), "set_sides",
                          "get_sides");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "cone"), "set_cone", "is_cone");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "smooth_faces"), "set_smooth_faces", "get_smooth_faces");
    ClassDB::add_property(
            cls, PropertyInfo(Variant::OBJECT, "material", PROPERTY_HINT_RESOURCE_TYPE, "SpatialMaterial,ShaderMaterial"),
            "set_material", "get_material");
}

// ---- CSGTorus ----

CSGBrush *CSGTorus::_build_brush() {
    float lo = inner_radius;
    float hi = outer_radius;
    // Equal radii leave a tube without thickness. Radii given the wrong way round are swapped on
    // local copies, so the stored properties stay as they were set.
    if (lo == hi) {
        return memnew(CSGBrush);
    }
    if (hi < lo) {
        SWAP(lo, hi);
    }
    // The radius of the tube. For radii 2 and 3 it is 0.5, and the center of the tube runs at r +
    // lo = 2.5 from the axis.
    const float r = (hi - lo) * 0.5f;
    FaceArrays arrays;
    // Two triangles for every patch of the surface: 8 sides with 6 ring sides give 96. The tube
    // closes on itself, so there are no caps.
    if (!arrays.begin(int64_t(2) * sides * ring_sides, material)) {
        return memnew(CSGBrush);
    }
    for (int i = 0; i < sides; i++) {
        float inci, inci_n;
        Vector3 ni, ni_n;
        ring_direction(i, sides, inci, inci_n, ni, ni_n);
        for (int j = 0; j < ring_sides; j++) {
            float incj, incj_n;
            Vector3 dj, dj_n; // (cos, 0, sin) of the tube angle
            ring_direction(j, ring_sides, incj, incj_n, dj, dj_n);
            // A point of the tube's circle as (distance from the y axis, height). With radii 2 and
            // 3, a cosine of 1 gives 2 * 0.5 + 2 = 3, the outer edge, and -1 gives 2, the inner
            // one.
            const Vector2 mj(r * dj.x + r + lo, r * dj.z);
            const Vector2 mj_n(r * dj_n.x + r + lo, r * dj_n.z); // (2r + lo, 0) for the last j
            // Sweeps the circle point around the axis. q0 and q1 lie at the current direction and
            // q3 and q2 at the next; from q0 to q1, and from q3 to q2, the tube angle advances one
            // step.
            const Vector3 q0(ni.x * mj.x, mj.y, ni.z * mj.x);
            const Vector3 q1(ni.x * mj_n.x, mj_n.y, ni.z * mj_n.x);
            const Vector3 q2(ni_n.x * mj_n.x, mj_n.y, ni_n.z * mj_n.x);
            const Vector3 q3(ni_n.x * mj.x, mj.y, ni_n.z * mj.x);
            const Vector2 w0(inci, incj), w1(inci, incj_n), w2(inci_n, incj_n), w3(inci_n, incj);
            // Both triangles use the diagonal q0 to q2 and run so that their normals point away
            // from the tube's center line.
            arrays.add(q0, q2, q1, w0, w2, w1, smooth_faces);
            arrays.add(q3, q2, q0, w3, w2, w0, smooth_faces);
        }
    }
    arrays.end();
    return _create_brush_from_arrays(arrays.vertices, arrays.uvs, arrays.smooth, arrays.materials);
}

void CSGTorus::set_inner_radius(float p_inner_radius) {
    inner_radius = p_inner_radius;
    _mark_dirty();
}

void CSGTorus::set_outer_radius(float p_outer_radius) {
    outer_radius = p_outer_radius;
    _mark_dirty();
}

void CSGTorus::set_sides(int p_sides) {
    ERR_FAIL_COND(p_sides < 3);
    sides = MIN(p_sides, MAX_SIDES);
    _mark_dirty();
}

void CSGTorus::set_ring_sides(int p_ring_sides) {
    ERR_FAIL_COND(p_ring_sides < 3);
    ring_sides = MIN(p_ring_sides, MAX_SIDES);
    _mark_dirty();
}

void CSGTorus::set_smooth_faces(bool p_smooth_faces) {
    smooth_faces = p_smooth_faces;
    _mark_dirty();
}

void CSGTorus::set_material(const Ref<Material> &p_material) {
    material = p_material;
    _mark_dirty();
}

void CSGTorus::_bind_methods() {
    ClassDB::bind_method("set_inner_radius", &CSGTorus::set_inner_radius);
    ClassDB::bind_method("get_inner_radius", &CSGTorus::get_inner_radius);
    ClassDB::bind_method("set_outer_radius", &CSGTorus::set_outer_radius);
    ClassDB::bind_method("get_outer_radius", &CSGTorus::get_outer_radius);
    ClassDB::bind_method("set_sides", &CSGTorus::set_sides);
    ClassDB::bind_method("get_sides", &CSGTorus::get_sides);
    ClassDB::bind_method("set_ring_sides", &CSGTorus::set_ring_sides);
    ClassDB::bind_method("get_ring_sides", &CSGTorus::get_ring_sides);
    ClassDB::bind_method("set_material", &CSGTorus::set_material);
    ClassDB::bind_method("get_material", &CSGTorus::get_material);
    ClassDB::bind_method("set_smooth_faces", &CSGTorus::set_smooth_faces);
    ClassDB::bind_method("get_smooth_faces", &CSGTorus::get_smooth_faces);
    const StringName cls = "CSGTorus";
    for (const char *name : {"inner_radius", "outer_radius"}) {
        ClassDB::add_property(
                cls, PropertyInfo(Variant::REAL, name, PROPERTY_HINT_EXP_RANGE, "0.001,1000.0,0.001,or_greater"),
                StringName(String("set_") + name), StringName(String("get_") + name));
    }
    for (const char *name : {"sides", "ring_sides"}) {
        ClassDB::add_property(cls, PropertyInfo(Variant::INT, name, PROPERTY_HINT_RANGE, "3,64,1"),
                              StringName(String("set_") + name), StringName(String("get_") + name));
    }
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "smooth_faces"), "set_smooth_faces", "get_smooth_faces");
    ClassDB::add_property(
            cls, PropertyInfo(Variant::OBJECT, "material", PROPERTY_HINT_RESOURCE_TYPE, "SpatialMaterial,ShaderMaterial"),
            "set_material", "get_material");
}

// ---- CSGPolygon ----

CSGBrush *CSGPolygon::_build_brush() {
    // The empty answer for all early exits below. The regular path deletes it at the end and
    // returns a new brush instead.
    CSGBrush *brush = memnew(CSGBrush);
    if (polygon.size() < 3) {
        return brush;
    }

    Vector<Vector2> shape = polygon;
    const int point_count = shape.size();
    // Sums up twice the signed area, positive for a counterclockwise outline with y up. The
    // default square (0,0), (0,1), (1,1), (1,0) sums to -2 and is left alone.
    float area = 0;
    for (int i = 0; i < point_count; i++) {
        const Vector2 &prev = shape[(i + point_count - 1) % point_count];
        const Vector2 &cur = shape[i];
        area += prev.x * cur.y - prev.y * cur.x;
    }
    // The corner orders of the walls and caps count on a clockwise outline, so a counterclockwise
    // one is reversed. This happens on the copy; the polygon property keeps the user's order.
    if (area * 0.5f > 0) {
        shape.invert();
    }
    // Three indices into shape per triangle. Too few mean that no triangulation was found, as with
    // an outline that crosses itself.
    const Vector<int> shape_faces = Geometry::triangulate_polygon(shape);
    ERR_FAIL_COND_V_MSG(shape_faces.size() < 3, brush,
                        "Failed to triangulate CSGPolygon. Make sure the polygon doesn't have any intersecting edges.");

    // The box around the outline, used to fit the cap texture coordinates.
    Vector2 rect_min = shape[0];
    Vector2 rect_max = shape[0];
    for (int i = 1; i < point_count; i++) {
        rect_min.x = MIN(rect_min.x, shape[i].x);
        rect_min.y = MIN(rect_min.y, shape[i].y);
        rect_max.x = MAX(rect_max.x, shape[i].x);
        rect_max.y = MAX(rect_max.y, shape[i].y);
    }
    const Vector2 rect_size = rect_max - rect_min;

    Path *path = nullptr;
    Ref<Curve3D> curve;
    if (mode == MODE_PATH) {
        // The node is looked up on each path build rather than in the setter, because it may not
        // be in the tree yet when the property is set.
        path = Object::cast_to<Path>(get_node_or_null(path_node));
        // Connects once per Path: the old one is released only when the lookup gives a different
        // node, so repeated builds do not pile up connections.
        if (path != connected_path) {
            _disconnect_path();
            connected_path = path;
            if (path) {
                (void)path->connect("tree_exited", this, "_path_exited");
                (void)path->connect("curve_changed", this, "_path_changed");
            }
        }
        if (!path) {
            return brush;
        }
        curve = path->get_curve();
        // A curve needs two points before it has a direction to extrude along.
        if (curve.is_null() || curve->get_point_count() < 2) {
            return brush;
        }
    }

    // Each edge of the outline sweeps a quad, two triangles, so a square makes 8 faces per step.
    const int64_t side_faces = int64_t(2) * point_count; // per extrusion step
    const int64_t cap_faces = shape_faces.size() / 3;
    // Outside path mode a length of 1 stands in for the path's, which keeps the formulas below
    // usable.
    const float length = mode == MODE_PATH ? curve->get_baked_length() : 1.0f;
    double steps = 0; // E, as a double until it is known to be in range
    int64_t caps = 0;
    switch (mode) {
        case MODE_DEPTH:
            steps = 1;
            caps = 2;
            break;
        case MODE_SPIN:
            steps = spin_sides;
            // A full turn ends where it began and needs no caps; a smaller angle leaves two open
            // ends.
            caps = spin_degrees < 360 ? 2 : 0;
            break;
        case MODE_PATH: {
            if (path_interval_type == PATH_INTERVAL_DISTANCE) {
                // For a length of 10 and an interval of 3 the quotient rounds up to 4 and steps
                // becomes 5. An open path gives one back and makes 4 steps of 2.5. A curve of zero
                // length has a quotient below 1 and is counted as 2.
                const float q = std::ceil(length / path_interval);
                steps = q < 1 ? 2.0 : double(q) + 1;
            } else {
                // Here the interval is measured in curve points: 4 points at an interval of 0.5
                // make 8 steps, or 7 when the path is open.
                steps = std::ceil(double(curve->get_point_count()) / double(path_interval));
            }
            // A joined path keeps the extra step, which leads from the end of the curve back to
            // its start, and so has no open ends to cap.
            if (!path_joined) {
                steps -= 1;
                caps = 2;
            }
        } break;
    }
    // A joined path divides its length by E - 1.
    const double min_steps = mode == MODE_PATH && path_joined ? 2 : 1;
    // The condition is written as a negated range test so that a NaN is refused too. It must come
    // before the conversion, because turning an out-of-range double into an integer is undefined.
    ERR_FAIL_COND_V_MSG(!(steps >= min_steps && steps <= double(MAX_EXTRUSION_STEPS)), brush,
                        "The CSGPolygon's extrusion step count is out of range; check its path interval and sides.");
    const int64_t extrusions = int64_t(steps);
    int64_t face_count = extrusions * side_faces + caps * cap_faces;

    FaceArrays arrays;
    if (!arrays.begin(face_count, material)) {
        return brush;
    }

    // By default the texture runs once along the whole extrusion. With a distance set it repeats
    // every that many units: for a length of 10, a distance of 2 and 5 steps, u_step is 5 * 0.2 =
    // 1, one repeat per step.
    double u_step = 1.0 / extrusions;
    if (path_u_distance > 0) {
        u_step = double(float(length / path_u_distance)) * (1.0 / extrusions);
    }
    // The walls use the lower half of v, from 0 to 0.5, over the full width of u. The caps share
    // the upper half, the first in u from 0 to 0.5 and the last from 0.5 to 1.
    const float v_step = 1.0f / point_count;
    // Radians per step; 360 degrees over 8 sides make 45 degrees, about 0.785.
    const float spin_step = (spin_degrees / spin_sides) * 0.017453292f;
    // Only path mode uses this. A joined path spreads its length over one step less, since its
    // last step covers the gap between end and start.
    const double extrusion_step = path_joined ? length / double(extrusions - 1) : length / double(extrusions);

    Transform base_xform;
    Transform current;
    // Places the outline at a point of the path. The polygon rotation looks along -z everywhere
    // and so leaves the outline unturned; the path rotation looks along the direction with y up;
    // the follow rotation also takes the up vector from the curve at the given offset.
    auto path_transform = [&](const Vector3 &p_at, Vector3 p_direction, float p_up_offset) {
        Vector3 up(0, 1, 0);
        if (path_rotation == PATH_ROTATION_POLYGON) {
            p_direction = Vector3(0, 0, -1);
        } else if (path_rotation == PATH_ROTATION_PATH_FOLLOW) {
            up = curve->interpolate_baked_up_vector(p_up_offset);
        }
        return base_xform.translated(p_at) * Transform().looking_at(p_direction, up);
    };
    if (mode == MODE_PATH) {
        // With path_local the curve's coordinates are used as they are; otherwise the Path's
        // global transform is put in front of them.
        base_xform = path_local ? Transform() : path->get_global_transform();
        const Vector3 p0 = curve->interpolate_baked(0);
        const Vector3 p1 = curve->interpolate_baked(float(extrusion_step));
        // For a joined path the direction at the start spans the seam, from the end of the curve
        // to the first step. The last loop pass computes the same difference, so the closing ring
        // lies on the starting one instead of being twisted against it.
        const Vector3 direction = path_joined ? p1 - curve->interpolate_baked(length) : p1 - p0;
        current = path_transform(p0, direction, 0);
    }

    auto cap_corner = [&](int p_index) { return shape[shape_faces[p_index]]; };
    if (caps > 0) {
        for (int k = 0; k < cap_faces; k++) {
            Vector3 corners[3];
            Vector2 uvs[3];
            for (int c = 0; c < 3; c++) {
                // Reads the corners of each triangle backward, 5, 4, 3 for k = 1, so that this cap
                // faces the opposite way from the one at the end, which uses the same triangles
                // forward.
                const Vector2 s = cap_corner(3 * k + 2 - c);
                corners[c] = current.xform(Vector3(s.x, s.y, 0));
                uvs[c] = Vector2(0.5f * (s.x - rect_min.x) / rect_size.x, 1 - 0.5f * (s.y - rect_min.y) / rect_size.y);
            }
            arrays.add(corners[0], corners[1], corners[2], uvs[0], uvs[1], uvs[2], false);
        }
    }

    // Two unit directions differ by less than the angle when their dot product exceeds its cosine;
    // for 5 degrees that is about 0.996.
    const float simplify_threshold = std::cos(path_simplify_angle * 0.017453292f);
    Vector3 previous_simplify_dir;
    // combined counts the steps merged into the current stretch and goes back to 0 at a bend;
    // removed totals the faces saved over the whole path.
    int combined = 0;
    int64_t removed = 0;
    Transform previous;
    Transform previous_previous;
    for (int64_t x = 0; x < extrusions; x++) {
        // Remembers where the last stretch began, in case this step is merged into it.
        previous_previous = previous;
        previous = current;
        switch (mode) {
            case MODE_DEPTH:
                // Depth mode has a single step, which moves the outline along -z by the full
                // depth.
                current.translate(Vector3(0, 0, -depth));
                break;
            case MODE_SPIN:
                current = current.rotated(Vector3(0, 1, 0), spin_step);
                break;
            case MODE_PATH: {
                // The step runs from offset_previous to offset_current. offset_next looks one step
                // ahead and serves only to find the direction.
                double offset_previous = x * extrusion_step;
                double offset_current = (x + 1) * extrusion_step;
                double offset_next = (x + 2) * extrusion_step;
                // Nothing lies beyond the last step. A joined path wraps round to its start; an
                // open one takes the direction of the step itself.
                if (x == extrusions - 1) {
                    if (path_joined) {
                        offset_current = 0;
                        offset_next = extrusion_step;
                    } else {
                        offset_next = offset_current;
                    }
                }
                const Vector3 a = curve->interpolate_baked(float(offset_previous));
                const Vector3 b = curve->interpolate_baked(float(offset_current));
                const Vector3 c = curve->interpolate_baked(float(offset_next));
                // From the previous to the next point, so a ring at a bend sits halfway between
                // the directions on either side.
                const Vector3 direction = c - a;
                const Vector3 step_direction = safe_normalized(b - a);
                // The comparison is with the first step of the stretch, not with the step before,
                // so a gentle curve still breaks off once it has turned by the angle in total.
                if (path_simplify_angle > 0 && x > 0 && previous_simplify_dir.dot(step_direction) > simplify_threshold &&
                    arrays.face >= side_faces) {
                    // Runs on straight: this step's faces overwrite the last step's, stretching them.
                    combined++;
                    // Goes back to the start of the stretch. Over three straight steps with rings
                    // T0 to T3, previous stays T0 while current moves on, and one segment from T0
                    // to T3 remains. A square outline then saves 16 faces.
                    previous = previous_previous;
                    arrays.face -= int(side_faces);
                    removed += side_faces;
                } else {
                    combined = 0;
                    previous_simplify_dir = step_direction;
                }
                current = path_transform(b, direction, float(offset_current));
            } break;
        }

        // A merged stretch keeps the texture coordinate of its first step: at x = 2 with two steps
        // combined, u runs from 0 to 3 * u_step.
        double u_a = (x - combined) * u_step;
        double u_b = (x + 1) * u_step;
        // Without continuous u, each stretch shows the full texture width, also when it was merged
        // from several steps.
        if (mode == MODE_PATH && !path_continuous_u) {
            u_a = 0;
            u_b = 1;
        }
        for (int y = 0; y < point_count; y++) {
            // The last edge of the outline leads back to point 0.
            const int y_next = (y + 1) % point_count;
            const float v_a = y * v_step / 2;
            const float v_b = (y + 1) * v_step / 2;
            // q0 and q3 lie on the ring where the stretch begins, q1 and q2 on the ring where it
            // ends. The edge runs from q0 to q3.
            const Vector3 q0 = previous.xform(Vector3(shape[y].x, shape[y].y, 0));
            const Vector3 q1 = current.xform(Vector3(shape[y].x, shape[y].y, 0));
            const Vector3 q2 = current.xform(Vector3(shape[y_next].x, shape[y_next].y, 0));
            const Vector3 q3 = previous.xform(Vector3(shape[y_next].x, shape[y_next].y, 0));
            arrays.add(q0, q1, q2, Vector2(u_a, v_a), Vector2(u_b, v_a), Vector2(u_b, v_b), smooth_faces);
            arrays.add(q2, q3, q0, Vector2(u_b, v_b), Vector2(u_a, v_b), Vector2(u_a, v_a), smooth_faces);
        }
    }

    // Built at the last ring, which current still holds after the loop.
    if (caps == 2) {
        for (int k = 0; k < cap_faces; k++) {
            Vector3 corners[3];
            Vector2 uvs[3];
            for (int c = 0; c < 3; c++) {
                const Vector2 s = cap_corner(3 * k + c);
                corners[c] = current.xform(Vector3(s.x, s.y, 0));
                uvs[c] = Vector2(1 - 0.5f * (s.x - rect_min.x) / rect_size.x,
                                 1 - 0.5f * (s.y - rect_min.y) / rect_size.y);
            }
            arrays.add(corners[0], corners[1], corners[2], uvs[0], uvs[1], uvs[2], false);
        }
    }

    face_count -= removed;
    // Finishes by hand instead of calling end(), whose comparison with the reserved count would
    // report the merged steps as an error.
    const int face = arrays.face;
    arrays.wv.release();
    arrays.wu.release();
    arrays.ws.release();
    ERR_FAIL_COND_V_MSG(face != face_count, brush, "Bug: Failed to create the CSGPolygon mesh correctly.");
    // Merging left unused faces at the tail. All four arrays are cut to the same face count, since
    // build_from_faces ignores those whose length does not fit. The accessors had to be released
    // first.
    if (removed > 0) {
        if (arrays.vertices.resize(int(face_count * 3)) != OK || arrays.uvs.resize(int(face_count * 3)) != OK ||
            arrays.smooth.resize(int(face_count)) != OK || arrays.materials.resize(int(face_count)) != OK) {
            return brush;
        }
    }
    memdelete(brush);
    return _create_brush_from_arrays(arrays.vertices, arrays.uvs, arrays.smooth, arrays.materials);
}

// Ends both connections made in _build_brush and forgets the pointer. Does nothing when no Path is
// connected.
void CSGPolygon::_disconnect_path() {
    if (!connected_path) {
        return;
    }
    connected_path->disconnect("tree_exited", this, "_path_exited");
    connected_path->disconnect("curve_changed", this, "_path_changed");
    connected_path = nullptr;
}

void CSGPolygon::_notification(int p_what) {
    // Once outside the tree, the shape should neither react to the Path nor keep a raw pointer to
    // it.
    if (p_what == NOTIFICATION_EXIT_TREE) {
        _disconnect_path();
    }
}

void CSGPolygon::_validate_property(PropertyInfo &r_property) const {
    const String &name = r_property.name;
    // Properties of the other modes lose all their usage flags, unlike the collision settings in
    // the base class, which are hidden but keep some. The test goes by name, so new spin or path
    // settings must keep these prefixes.
    if (name.begins_with("spin") && mode != MODE_SPIN) {
        r_property.usage = 0;
    }
    if (name.begins_with("path") && mode != MODE_PATH) {
        r_property.usage = 0;
    }
    if (name == "depth" && mode != MODE_DEPTH) {
        r_property.usage = 0;
    }
    // Called last so that the collision rules of the base class apply here as well.
    CSGShape::_validate_property(r_property);
}

// Called when the connected Path reports an edited curve; the extrusion has to be built again
// along it.
void CSGPolygon::_path_changed() { _mark_dirty(); }

void CSGPolygon::_path_exited() { connected_path = nullptr; }

void CSGPolygon::set_polygon(const Vector<Vector2> &p_polygon) {
    polygon = p_polygon;
    _mark_dirty();
}

void CSGPolygon::set_mode(Mode p_mode) {
    mode = p_mode;
    _mark_dirty();
}

void CSGPolygon::set_depth(float p_depth) {
    ERR_FAIL_COND(p_depth < 0.001);
    depth = p_depth;
    _mark_dirty();
}

void CSGPolygon::set_spin_degrees(float p_spin_degrees) {
    // The upper bound of exactly 360 is what _build_brush recognizes as a closed turn.
    ERR_FAIL_COND(p_spin_degrees < 0.01 || p_spin_degrees > 360);
    spin_degrees = p_spin_degrees;
    _mark_dirty();
}

void CSGPolygon::set_spin_sides(int p_spin_sides) {
    // Only the lower limit is checked here; a number of sides above the step limit is refused in
    // _build_brush, which then returns an empty brush.
    ERR_FAIL_COND(p_spin_sides < 3);
    spin_sides = p_spin_sides;
    _mark_dirty();
}

void CSGPolygon::set_path_node(const NodePath &p_path) {
    path_node = p_path;
    _mark_dirty();
}

void CSGPolygon::set_path_interval_type(PathIntervalType p_interval_type) {
    path_interval_type = p_interval_type;
    _mark_dirty();
}

void CSGPolygon::set_path_interval(float p_interval) {
    // Both ways of counting path steps divide by the interval. The negated comparison also turns
    // away a NaN.
    ERR_FAIL_COND_MSG(!(p_interval > 0) || !std::isfinite(p_interval),
                      "The path interval must be a finite value above 0.");
    path_interval = p_interval;
    _mark_dirty();
}

void CSGPolygon::set_path_simplify_angle(float p_angle) {
    // Zero or less switches the merging of straight steps off.
    path_simplify_angle = p_angle;
    _mark_dirty();
}

void CSGPolygon::set_path_rotation(PathRotation p_rotation) {
    path_rotation = p_rotation;
    _mark_dirty();
}

void CSGPolygon::set_path_local(bool p_enable) {
    path_local = p_enable;
    _mark_dirty();
}

void CSGPolygon::set_path_continuous_u(bool p_enable) {
    path_continuous_u = p_enable;
    _mark_dirty();
}

void CSGPolygon::set_path_u_distance(float p_distance) {
    // Zero or less stretches the texture once over the whole extrusion.
    path_u_distance = p_distance;
    _mark_dirty();
}

void CSGPolygon::set_path_joined(bool p_enable) {
    path_joined = p_enable;
    _mark_dirty();
}

void CSGPolygon::set_smooth_faces(bool p_smooth_faces) {
    smooth_faces = p_smooth_faces;
    _mark_dirty();
}

void CSGPolygon::set_material(const Ref<Material> &p_material) {
    material = p_material;
    _mark_dirty();
}

// _path_exited and _path_changed are bound because _build_brush connects the Path's signals to
// them by name.
void CSGPolygon::_bind_methods() {
    ClassDB::bind_method("set_polygon", &CSGPolygon::set_polygon);
    ClassDB::bind_method("get_polygon", &CSGPolygon::get_polygon);
    ClassDB::bind_method("set_mode", &CSGPolygon::set_mode);
    ClassDB::bind_method("get_mode", &CSGPolygon::get_mode);
    ClassDB::bind_method("set_depth", &CSGPolygon::set_depth);
    ClassDB::bind_method("get_depth", &CSGPolygon::get_depth);
    ClassDB::bind_method("set_spin_degrees", &CSGPolygon::set_spin_degrees);
    ClassDB::bind_method("get_spin_degrees", &CSGPolygon::get_spin_degrees);
    ClassDB::bind_method("set_spin_sides", &CSGPolygon::set_spin_sides);
    ClassDB::bind_method("get_spin_sides", &CSGPolygon::get_spin_sides);
    ClassDB::bind_method("set_path_node", &CSGPolygon::set_path_node);
    ClassDB::bind_method("get_path_node", &CSGPolygon::get_path_node);
    ClassDB::bind_method("set_path_interval_type", &CSGPolygon::set_path_interval_type);
    ClassDB::bind_method("get_path_interval_type", &CSGPolygon::get_path_interval_type);
    ClassDB::bind_method("set_path_interval", &CSGPolygon::set_path_interval);
    ClassDB::bind_method("get_path_interval", &CSGPolygon::get_path_interval);
    ClassDB::bind_method("set_path_simplify_angle", &CSGPolygon::set_path_simplify_angle);
    ClassDB::bind_method("get_path_simplify_angle", &CSGPolygon::get_path_simplify_angle);
    ClassDB::bind_method("set_path_rotation", &CSGPolygon::set_path_rotation);
    ClassDB::bind_method("get_path_rotation", &CSGPolygon::get_path_rotation);
    ClassDB::bind_method("set_path_local", &CSGPolygon::set_path_local);
    ClassDB::bind_method("is_path_local", &CSGPolygon::is_path_local);
    ClassDB::bind_method("set_path_continuous_u", &CSGPolygon::set_path_continuous_u);
    ClassDB::bind_method("is_path_continuous_u", &CSGPolygon::is_path_continuous_u);
    ClassDB::bind_method("set_path_u_distance", &CSGPolygon::set_path_u_distance);
    ClassDB::bind_method("get_path_u_distance", &CSGPolygon::get_path_u_distance);
    ClassDB::bind_method("set_path_joined", &CSGPolygon::set_path_joined);
    ClassDB::bind_method("is_path_joined", &CSGPolygon::is_path_joined);
    ClassDB::bind_method("set_material", &CSGPolygon::set_material);
    ClassDB::bind_method("get_material", &CSGPolygon::get_material);
    ClassDB::bind_method("set_smooth_faces", &CSGPolygon::set_smooth_faces);
    ClassDB::bind_method("get_smooth_faces", &CSGPolygon::get_smooth_faces);
    ClassDB::bind_method("_is_editable_3d_polygon", &CSGPolygon::_is_editable_3d_polygon);
    ClassDB::bind_method("_has_editable_3d_polygon_no_depth", &CSGPolygon::_has_editable_3d_polygon_no_depth);
    ClassDB::bind_method("_path_exited", &CSGPolygon::_path_exited);
    ClassDB::bind_method("_path_changed", &CSGPolygon::_path_changed);

    const StringName cls = "CSGPolygon";
    ClassDB::add_property(cls, PropertyInfo(Variant::POOL_VECTOR2_ARRAY, "polygon"), "set_polygon", "get_polygon");
    // The choices are matched to Mode by position, so the hint and the enum must keep the same
    // order. The same holds for the interval type and the rotation below.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM, "Depth,Spin,Path"), "set_mode",
                          "get_mode");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "depth", PROPERTY_HINT_EXP_RANGE, "0.01,100.0,0.01,or_greater"),
                          "set_depth", "get_depth");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "spin_degrees", PROPERTY_HINT_RANGE, "1,360,0.1"),
                          "set_spin_degrees", "get_spin_degrees");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "spin_sides", PROPERTY_HINT_RANGE, "3,64,1"),
                          "set_spin_sides", "get_spin_sides");
    ClassDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "path_node", PROPERTY_HINT_NODE_PATH_VALID_TYPES, "Path"),
                          "set_path_node", "get_path_node");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "path_interval_type", PROPERTY_HINT_ENUM, "Distance,Subdivide"),
                          "set_path_interval_type", "get_path_interval_type");
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::REAL, "path_interval", PROPERTY_HINT_RANGE, "0.01,1.0,0.01,exp,or_greater"),
                          "set_path_interval", "get_path_interval");
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::REAL, "path_simplify_angle", PROPERTY_HINT_EXP_RANGE, "0.0,180.0,0.1,or_greater"),
                          "set_path_simplify_angle", "get_path_simplify_angle");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "path_rotation", PROPERTY_HINT_ENUM, "Polygon,Path,PathFollow"),
                          "set_path_rotation", "get_path_rotation");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "path_local"), "set_path_local", "is_path_local");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "path_continuous_u"), "set_path_continuous_u",
                          "is_path_continuous_u");
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::REAL, "path_u_distance", PROPERTY_HINT_RANGE, "0.0,10.0,0.01,or_greater"),
                          "set_path_u_distance", "get_path_u_distance");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "path_joined"), "set_path_joined", "is_path_joined");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "smooth_faces"), "set_smooth_faces", "get_smooth_faces");
    ClassDB::add_property(
            cls, PropertyInfo(Variant::OBJECT, "material", PROPERTY_HINT_RESOURCE_TYPE, "SpatialMaterial,ShaderMaterial"),
            "set_material", "get_material");

    ClassDB::bind_integer_constant(cls, "Mode", "MODE_DEPTH", MODE_DEPTH);
    ClassDB::bind_integer_constant(cls, "Mode", "MODE_SPIN", MODE_SPIN);
    ClassDB::bind_integer_constant(cls, "Mode", "MODE_PATH", MODE_PATH);
    ClassDB::bind_integer_constant(cls, "PathRotation", "PATH_ROTATION_POLYGON", PATH_ROTATION_POLYGON);
    ClassDB::bind_integer_constant(cls, "PathRotation", "PATH_ROTATION_PATH", PATH_ROTATION_PATH);
    ClassDB::bind_integer_constant(cls, "PathRotation", "PATH_ROTATION_PATH_FOLLOW", PATH_ROTATION_PATH_FOLLOW);
    ClassDB::bind_integer_constant(cls, "PathIntervalType", "PATH_INTERVAL_DISTANCE", PATH_INTERVAL_DISTANCE);
    ClassDB::bind_integer_constant(cls, "PathIntervalType", "PATH_INTERVAL_SUBDIVIDE", PATH_INTERVAL_SUBDIVIDE);
}

// Starts as a unit square, already in the clockwise order that _build_brush works with.
CSGPolygon::CSGPolygon() {
    (void)polygon.push_back(Vector2(0, 0));
    (void)polygon.push_back(Vector2(0, 1));
    (void)polygon.push_back(Vector2(1, 1));
    (void)polygon.push_back(Vector2(1, 0));
}
