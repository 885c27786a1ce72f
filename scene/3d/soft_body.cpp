/*
 * Simulates a deformable mesh through the physics server and shows the result by rewriting the
 * mesh's vertex buffer before frames are drawn. SoftBody replaces the assigned mesh with a private
 * copy of surface 0, hands that copy to the physics server and connects to frame_pre_draw. On that
 * signal it prepares a byte buffer if the mesh has changed, moves attached pinned points to their
 * nodes, lets the server write positions and normals, and uploads the bytes. Writes need the order
 * prepare, begin_write, setters, end_write, upload. The pinned point list is kept on the node
 * beside the server's own pin state.
 */
#include "scene/3d/soft_body.h"

#include "core/object/class_db.h"
#include "scene/3d/collision_object.h"
#include "scene/3d/physics_body.h"
#include "scene/main/viewport.h"
#include "scene/resources/world.h"
#include "servers/visual_server.h"

// -- SoftBodyVisualServerHandler ---------------------------------------------------------------------

uint8_t *SoftBodyVisualServerHandler::_vertex_field(int p_vertex, uint32_t p_offset, uint32_t p_size) {
    ERR_FAIL_COND_V_MSG(!writer.ptr(), nullptr, "The vertex buffer is written only between begin_write and end_write.");
    // Checked before the cast to uint64_t, where a negative index would turn into a huge one.
    ERR_FAIL_COND_V(p_vertex < 0, nullptr);
    // 64-bit: a large index times the stride must not wrap past the check.
    const uint64_t start = uint64_t(p_vertex) * vertex_stride + p_offset;
    ERR_FAIL_COND_V(start + p_size > uint64_t(vertex_bytes.size()), nullptr);
    return writer.ptr() + start;
}

// Counts the vertices whose position and normal both fit. The last vertex needs no full stride,
// only the bytes up to the end of its later field, hence the subtraction before dividing and the
// added 1. With positions at 0, normals at 12 and a stride of 20, last_field is 16, and 56 bytes
// give (56 - 16) / 20 + 1 = 3. A zero stride or a buffer too short for one vertex gives 0.
int SoftBodyVisualServerHandler::get_vertex_count() const {
    const uint64_t last_field = MAX(uint64_t(position_offset) + 3 * sizeof(float), uint64_t(normal_offset) + 2 * sizeof(int16_t));
    const uint64_t size = vertex_bytes.size();
    if (vertex_stride == 0 || size < last_field) {
        return 0;
    }
    return int(MIN((size - last_field) / vertex_stride + 1, uint64_t(INT32_MAX)));
}

// Overwrites one position as three 32-bit floats. An index that _vertex_field refuses leaves the
// buffer unchanged.
void SoftBodyVisualServerHandler::set_vertex(int p_vertex, const Vector3 &p_position) {
    uint8_t *field = _vertex_field(p_vertex, position_offset, 3 * sizeof(float));
    if (!field) {
        return;
    }
    // Narrowed explicitly to float, so the 12 bytes written stay the same whatever type Vector3
    // uses for its components.
    const float values[3] = {float(p_position.x), float(p_position.y), float(p_position.z)};
    // Copied with memcpy because the destination is a plain byte address with no promise of float
    // alignment.
    memcpy(field, values, sizeof(values));
}

// Stores a normal as two signed 16-bit numbers in octahedral form, four bytes in place of three
// floats.
void SoftBodyVisualServerHandler::set_normal(int p_vertex, const Vector3 &p_normal) {
    uint8_t *field = _vertex_field(p_vertex, normal_offset, 2 * sizeof(int16_t));
    if (!field) {
        return;
    }
    const Vector2 oct = VisualServer::norm_to_oct(p_normal);
    // Scales -1..1 to the 16-bit range: 0.5 becomes 16383.5 and is cut to 16383. The clamp comes
    // before the cast because converting an out-of-range float to an integer is undefined in C++.
    const int16_t values[2] = {int16_t(CLAMP(oct.x * 32767, -32768.0f, 32767.0f)),
                               int16_t(CLAMP(oct.y * 32767, -32768.0f, 32767.0f))};
    memcpy(field, values, sizeof(values));
}

// Sends the bounds straight to the visual server, so unlike the two setters above it needs no open
// write, only a mesh taken by prepare.
void SoftBodyVisualServerHandler::set_aabb(const AABB &p_aabb) {
    ERR_FAIL_COND(!mesh_rid.is_valid());
    VisualServer::get_singleton()->mesh_set_custom_aabb(mesh_rid, p_aabb);
}

// -- SoftBodyVisualBuffer ----------------------------------------------------------------------------

void SoftBodyVisualBuffer::prepare(RID p_mesh, int p_surface) {
    mesh_rid = RID();
    ERR_FAIL_COND(!p_mesh.is_valid());
    VisualServer *vs = VisualServer::get_singleton();
    const uint32_t format = vs->mesh_surface_get_format(p_mesh, p_surface);
    const int vertex_count = vs->mesh_surface_get_array_len(p_mesh, p_surface);
    const int index_count = vs->mesh_surface_get_array_index_len(p_mesh, p_surface);
    uint32_t surface_offsets[VisualServer::ARRAY_MAX];
    uint32_t surface_strides[VisualServer::ARRAY_MAX];
    vs->mesh_surface_make_offsets_from_format(format, vertex_count, index_count, surface_offsets, surface_strides);
    // One vertex_stride serves both fields in _vertex_field, so positions and normals must advance
    // by the same step.
    ERR_FAIL_COND(surface_strides[VisualServer::ARRAY_VERTEX] != surface_strides[VisualServer::ARRAY_NORMAL]);
    PoolVector<uint8_t> bytes = vs->mesh_surface_get_array(p_mesh, p_surface);
    // Every vertex's position and normal must lie inside the bytes the server answered.
    const uint64_t stride = surface_strides[VisualServer::ARRAY_VERTEX];
    const uint64_t last_field = MAX(uint64_t(surface_offsets[VisualServer::ARRAY_VERTEX]) + 12,
                                    uint64_t(surface_offsets[VisualServer::ARRAY_NORMAL]) + 4);
    // Only the last vertex is tested, since earlier ones end sooner. Three vertices with a stride
    // of 20 and last_field 16 need 2 * 20 + 16 = 56 bytes. An empty surface skips the test, which
    // would otherwise compute vertex_count - 1 as -1.
    ERR_FAIL_COND(vertex_count > 0 && uint64_t(vertex_count - 1) * stride + last_field > uint64_t(bytes.size()));

    vertex_bytes = bytes;
    vertex_stride = stride;
    position_offset = surface_offsets[VisualServer::ARRAY_VERTEX];
    normal_offset = surface_offsets[VisualServer::ARRAY_NORMAL];
    surface_index = p_surface;
    mesh_rid = p_mesh;
}

// Drops the bytes and the mesh. The stride and offsets keep their old values, but with no bytes
// get_vertex_count answers 0 and _vertex_field rejects every field.
void SoftBodyVisualBuffer::reset() {
    (void)vertex_bytes.resize(0);
    mesh_rid = RID();
}

// Opens the buffer for the setters by holding a write lock on the pool. Each call needs a matching
// end_write.
void SoftBodyVisualBuffer::begin_write() {
    writer = vertex_bytes.write();
}

// Ends the write access, after which the setters report an error and write nothing. It has to come
// before reset, because a locked PoolVector cannot be resized.
void SoftBodyVisualBuffer::end_write() {
    writer.release();
}

// Sends the whole buffer back from byte 0. Other attributes interleaved with positions and normals
// return as prepare read them, because the setters touch only their own fields.
void SoftBodyVisualBuffer::upload() {
    ERR_FAIL_COND(!mesh_rid.is_valid());
    VisualServer::get_singleton()->mesh_surface_update_region(mesh_rid, surface_index, 0, vertex_bytes);
}

// -- SoftBody ----------------------------------------------------------------------------------------

SoftBody::SoftBody() {
    PhysicsServer *ps = PhysicsServer::get_singleton();
    physics_rid = ps->soft_body_create(false);
    if (physics_rid.is_valid()) {
        ps->body_attach_object_instance_id(physics_rid, get_instance_id());
    }
}

SoftBody::~SoftBody() {
    if (physics_rid.is_valid()) {
        PhysicsServer::get_singleton()->free(physics_rid);
    }
}

// Brings the server's mesh and the per-frame signal into line with the current mesh and the
// enabled flag. It runs on entering a world and when the flag changes inside the tree; a mesh
// swapped in later is picked up by _draw_soft_mesh.
void SoftBody::_sync_physics_mesh() {
    PhysicsServer *ps = PhysicsServer::get_singleton();
    VisualServer *vs = VisualServer::get_singleton();
    if (get_mesh().is_valid() && physics_enabled) {
        // The RID comparison avoids copying again a mesh that is already this node's own copy.
        if (get_mesh()->get_rid() != owned_mesh_rid) {
            _become_mesh_owner();
        }
        ps->soft_body_set_mesh(physics_rid, get_mesh());
        // A second connection is refused with the signal system's report; the first stays.
        (void)vs->connect("frame_pre_draw", this, "_draw_soft_mesh");
        return;
    }
    // An empty reference takes the mesh away from the server body, while the body itself and its
    // settings stay alive.
    ps->soft_body_set_mesh(physics_rid, Ref<Resource>());
    // Tested first because disconnecting a signal that was never connected is reported as an
    // error.
    if (vs->is_connected("frame_pre_draw", this, "_draw_soft_mesh")) {
        vs->disconnect("frame_pre_draw", this, "_draw_soft_mesh");
    }
}

// Replaces the assigned mesh with a copy of its first surface, so per-frame writes do not deform a
// resource that other nodes may share. A failure before set_mesh leaves the assigned mesh and
// owned_mesh_rid as they were, so the next draw tries again.
void SoftBody::_become_mesh_owner() {
    Ref<Mesh> mesh = get_mesh();
    // Saved before set_mesh, which rebuilds the instance's list of surface materials for the new
    // mesh.
    Vector<Ref<Material>> overrides;
    for (int i = 0; i < get_surface_material_count(); i++) {
        // Vector's push_back returns true on failure, so the bare result is the error condition.
        ERR_FAIL_COND(overrides.push_back(get_surface_material(i)));
    }
    ERR_FAIL_COND(!mesh->get_surface_count());

    const Array arrays = mesh->surface_get_arrays(0);
    const Array blend_shapes = mesh->surface_get_blend_shape_arrays(0);
    uint32_t format = mesh->surface_get_format(0);
    // Cleared so that positions are stored as full floats, the layout set_vertex writes;
    // compressed ones would take fewer bytes than the 12 it copies.
    format &= ~(Mesh::ARRAY_COMPRESS_VERTEX | Mesh::ARRAY_COMPRESS_NORMAL);
    format |= VisualServer::ARRAY_FLAG_KEEP_INTERLEAVED; // rewritten in place every frame

    Ref<ArrayMesh> owned;
    owned.instance();
    owned->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays, blend_shapes, format);
    ERR_FAIL_COND(owned->get_surface_count() != 1); // reported by the mesh already
    owned->surface_set_material(0, mesh->surface_get_material(0));
    set_mesh(owned);
    // Only surface 0 survives: overrides of further surfaces have nothing left to apply to.
    for (int i = MIN(overrides.size(), get_surface_material_count()) - 1; i >= 0; i--) {
        // With three saved overrides and one surface left, the loop starts at MIN(3, 1) - 1 = 0
        // and restores just the first.
        set_surface_material(i, overrides[i]);
    }
    // Recorded last, as the mark of a finished copy. A mesh with another RID is later taken as
    // newly assigned and copied in turn.
    owned_mesh_rid = owned->get_rid();
}

// Runs on frame_pre_draw. It first makes sure the mesh is the node's own copy and the buffer
// belongs to that mesh, then moves pinned points, and finally has the server fill the buffer and
// uploads it.
void SoftBody::_draw_soft_mesh() {
    if (get_mesh().is_null()) {
        return;
    }
    RID mesh_rid = get_mesh()->get_rid();
    if (mesh_rid != owned_mesh_rid) {
        _become_mesh_owner();
        mesh_rid = get_mesh()->get_rid();
        // The server body still refers to the previous mesh, so it must be given the new copy
        // before its vertices are written into a buffer made from that copy.
        PhysicsServer::get_singleton()->soft_body_set_mesh(physics_rid, get_mesh());
    }

    // True on the first draw and after each mesh change. Otherwise the bytes read earlier are
    // reused, which saves fetching the surface from the visual server every frame.
    if (visual_buffer.get_mesh_rid() != mesh_rid) {
        if (visual_buffer.is_ready()) {
            visual_buffer.reset();
        }
        visual_buffer.prepare(mesh_rid, 0);
        if (!visual_buffer.is_ready()) {
            return; // reported; nothing is written until a preparation succeeds
        }
        simulating = true;
        // The body's motion is carried by the vertices, so the node is detached from its parent's
        // transform and put at the identity; otherwise the parent's movement would be added on
        // top. Both calls are deferred, so they run after this signal handler has finished.
        call_deferred("set_as_toplevel", true);
        call_deferred("set_transform", Transform());
    }

    PhysicsServer *ps = PhysicsServer::get_singleton();
    if (simulating) {
        // Must precede the loop, which looks attachments up by instance id and never by path.
        _update_cache_pin_points_datas();
        const PoolVector<PinnedPoint> points = pinned_points; // a script cannot reach it from here
        PoolVector<PinnedPoint>::Read read = points.read();
        for (int i = 0; i < points.size(); i++) {
            const Spatial *attachment = Object::cast_to<Spatial>(ObjectDB::get_instance(read[i].spatial_attachment_id));
            if (!attachment) {
                continue; // never resolved, or freed since
            }
            // The offset is local to the attachment, so the point follows its rotation and scale
            // too. An attachment moved to (0, 5, 0) without rotation and an offset of (1, 0, 0)
            // put the point at (1, 5, 0).
            ps->soft_body_move_point(physics_rid, read[i].point_index,
                                     attachment->get_global_transform().xform(read[i].offset));
        }
    }

    // The lock must be released before upload hands the same bytes to the visual server. In
    // between, the physics server receives the buffer as the object to write its vertices into.
    visual_buffer.begin_write();
    ps->soft_body_update_visual_server(physics_rid, &visual_buffer);
    visual_buffer.end_write();
    visual_buffer.upload();
}

// Turns attachment paths into instance ids, once after _set has written a path rather than every
// frame. This late lookup serves paths set before their node was in the tree. It fills in the id
// only; the stored offset is kept.
void SoftBody::_update_cache_pin_points_datas() {
    if (!pin_cache_dirty) {
        return;
    }
    // Cleared before the work, so an unresolved point is reported once per change and not on every
    // draw.
    pin_cache_dirty = false;
    PoolVector<PinnedPoint>::Write write = pinned_points.write();
    for (int i = pinned_points.size() - 1; i >= 0; i--) {
        PinnedPoint &point = write[i];
        if (!point.spatial_attachment_path.is_empty()) {
            const Spatial *attachment = Object::cast_to<Spatial>(get_node(point.spatial_attachment_path));
            // An id of 0 means no attachment, and _draw_soft_mesh then skips the point.
            point.spatial_attachment_id = attachment ? attachment->get_instance_id() : 0;
        }
        if (!Object::cast_to<Spatial>(ObjectDB::get_instance(point.spatial_attachment_id))) {
            ERR_PRINT("Spatial node not defined in the pinned point, this is undefined behavior for SoftBody!");
        }
    }
}

// Makes the server body pickable only while the flag is set and the node is visible. Outside the
// tree nothing is sent, as visibility in the tree has no meaning there; the flag itself stays
// stored.
void SoftBody::_apply_ray_pickable() {
    if (!is_inside_tree()) {
        return;
    }
    PhysicsServer::get_singleton()->soft_body_set_ray_pickable(physics_rid, ray_pickable && is_visible_in_tree());
}

// Searches from the end, so for a point listed twice the later entry is found: in 4, 7, 4 a search
// for 4 gives index 2. Returns -1 if the point is not listed.
int SoftBody::_find_pinned_point(int p_point) const {
    PoolVector<PinnedPoint>::Read read = pinned_points.read();
    for (int i = pinned_points.size() - 1; i >= 0; i--) {
        if (read[i].point_index == p_point) {
            return i;
        }
    }
    return -1;
}

// Writes the attachment path of one entry and, when the node can be found now, its id and the
// offset that keeps the point where it is. The entry is copied, changed and stored back whole, so
// callers must have saved their own changes to it first. The caller guarantees a valid index.
void SoftBody::_set_pinned_point_attachment(int p_index, const NodePath &p_path) {
    PinnedPoint point = pinned_points[p_index];
    point.spatial_attachment_path = p_path;
    if (!p_path.is_empty() && has_node(p_path)) {
        const Spatial *attachment = Object::cast_to<Spatial>(get_node(p_path));
        // A node that exists but is not a Spatial has no transform to follow, so it counts as no
        // attachment and the offset is left alone.
        point.spatial_attachment_id = attachment ? attachment->get_instance_id() : 0;
        if (attachment) {
            // The point's current server position carried into the attachment's local frame.
            const Transform to_attachment = attachment->get_global_transform().affine_inverse() * get_global_transform();
            point.offset = to_attachment.xform(
                    PhysicsServer::get_singleton()->soft_body_get_point_global_position(physics_rid, point.point_index));
        }
    }
    pinned_points.set(p_index, point);
}

// Reuses the entry of a point that is already listed, so pinning it again updates the attachment
// and adds no duplicate.
void SoftBody::_store_pinned_point(int p_point, const NodePath &p_path) {
    int index = _find_pinned_point(p_point);
    if (index < 0) {
        PinnedPoint point;
        point.point_index = p_point;
        pinned_points.push_back(point);
        index = pinned_points.size() - 1;
        // The size is tested first: if the append failed on an empty list, index is -1 and reading
        // the entry would be out of bounds. On a longer list, a failed append shows as a last
        // entry holding some other point.
        ERR_FAIL_COND(pinned_points.size() == 0 || pinned_points[index].point_index != p_point); // pool exhausted
    }
    _set_pinned_point_attachment(index, p_path);
}

// Removing an entry moves the later ones down by one, and their property names with them: in 4, 7,
// 9, erasing 7 turns attachments/2 into attachments/1 for point 9.
void SoftBody::_erase_pinned_point(int p_point) {
    const int index = _find_pinned_point(p_point);
    if (index >= 0) {
        pinned_points.remove(index);
    }
}

// Makes the list match the given points position by position and updates the server's pins along
// the way. Entries whose point is unchanged are left untouched; replaced ones get an empty
// attachment path.
void SoftBody::_set_pinned_points(const Array &p_points) {
    PhysicsServer *ps = PhysicsServer::get_singleton();
    const int count = p_points.size();
    // Holds every requested point, so a point that changes position is not released. Going from 3,
    // 5 to 5, 9, entry 0 releases 3 and pins 5; entry 1 then swaps 5 for 9 and, without this set,
    // would release the 5 just pinned.
    Set<int> listed;
    for (int i = 0; i < count; i++) {
        listed.insert(p_points[i]);
    }
    // Surplus entries are released before the resize, which discards the point numbers needed for
    // it.
    for (int i = pinned_points.size() - 1; i >= count; i--) {
        ps->soft_body_pin_point(physics_rid, pinned_points[i].point_index, false);
    }
    ERR_FAIL_COND(pinned_points.resize(count) != OK);
    for (int i = 0; i < count; i++) {
        const int point_index = p_points[i];
        // A point index of -1 marks an entry that holds no point yet, so there is nothing to
        // release for it.
        PinnedPoint point = pinned_points[i];
        if (point.point_index == point_index) {
            continue; // keeps its attachment and offset
        }
        // A point that only moved to another entry stays pinned.
        if (point.point_index != -1 && !listed.has(point.point_index)) {
            ps->soft_body_pin_point(physics_rid, point.point_index, false);
        }
        point.point_index = point_index;
        // Stored before _set_pinned_point_attachment runs, because that method reads the entry
        // from the list again and would otherwise write the old point number back.
        pinned_points.set(i, point);
        ps->soft_body_pin_point(physics_rid, point_index, true);
        // Entry i itself, not the last entry with that point: each entry holds its listed point.
        _set_pinned_point_attachment(i, NodePath());
    }
}

// Handles the dynamic properties: the name pinned_points, and names such as attachments/2/offset,
// which split into exactly three parts. Returning false tells the object system that the name is
// not handled here. The points must be set before their attachments, since an index beyond the
// current list is refused.
bool SoftBody::_set(const StringName &p_name, const Variant &p_value) {
    const String name = p_name;
    const String which = name.get_slicec('/', 0);
    if (which == "pinned_points") {
        _set_pinned_points(p_value);
        return true;
    }
    if (which != "attachments" || name.get_slice_count("/") != 3) {
        return false;
    }
    const int index = name.get_slicec('/', 1).to_int();
    if (index < 0 || index >= pinned_points.size()) {
        return false; // no such entry: not this node's property
    }
    const String field = name.get_slicec('/', 2);
    if (field == "spatial_attachment_path") {
        PhysicsServer::get_singleton()->soft_body_pin_point(physics_rid, pinned_points[index].point_index, true);
        _set_pinned_point_attachment(index, p_value);
        // Asks the next draw to look the path up again, as the node may not be in the tree yet
        // while properties are being loaded.
        pin_cache_dirty = true;
        return true;
    }
    if (field == "offset") {
        PinnedPoint point = pinned_points[index];
        point.offset = p_value;
        pinned_points.set(index, point);
        return true;
    }
    return false; // "point_index" is written through "pinned_points"
}

// Mirrors _set for reading, with point_index as an additional field that can be read but not
// written.
bool SoftBody::_get(const StringName &p_name, Variant &r_ret) const {
    const String name = p_name;
    const String which = name.get_slicec('/', 0);
    if (which == "pinned_points") {
        // Built in entry order, so position i here is the entry addressed as attachments/i.
        Array points;
        PoolVector<PinnedPoint>::Read read = pinned_points.read();
        for (int i = 0; i < pinned_points.size(); i++) {
            ERR_FAIL_COND_V(points.push_back(read[i].point_index) != OK, false);
        }
        r_ret = points;
        return true;
    }
    if (which != "attachments" || name.get_slice_count("/") != 3) {
        return false;
    }
    const int index = name.get_slicec('/', 1).to_int();
    if (index < 0 || index >= pinned_points.size()) {
        return false;
    }
    const PinnedPoint point = pinned_points[index];
    const String field = name.get_slicec('/', 2);
    if (field == "point_index") {
        r_ret = point.point_index;
    } else if (field == "spatial_attachment_path") {
        r_ret = point.spatial_attachment_path;
    } else if (field == "offset") {
        r_ret = point.offset;
    } else {
        return false;
    }
    return true;
}

// Lists the properties that depend on the current number of pinned points: two points give
// pinned_points and six attachment fields. pinned_points comes first because its value creates the
// entries the others refer to.
void SoftBody::_get_property_list(List<PropertyInfo> *p_list) const {
    p_list->push_back(PropertyInfo(Variant::POOL_INT_ARRAY, "pinned_points", PROPERTY_HINT_NONE, "",
                                   PROPERTY_USAGE_DEFAULT));
    for (int i = 0; i < pinned_points.size(); i++) {
        const String prefix = vformat("%s/%d/", "attachments", i);
        p_list->push_back(PropertyInfo(Variant::INT, prefix + "point_index"));
        p_list->push_back(PropertyInfo(Variant::NODE_PATH, prefix + "spatial_attachment_path"));
        // Listed after the path on purpose of order: setting a path can compute a new offset, so a
        // saved offset applied afterwards is the one that remains.
        p_list->push_back(PropertyInfo(Variant::VECTOR3, prefix + "offset"));
    }
}

void SoftBody::_notification(int p_what) {
    PhysicsServer *ps = PhysicsServer::get_singleton();
    switch (p_what) {
        case NOTIFICATION_ENTER_WORLD: {
            Ref<World> world = get_world();
            // A missing world gives an empty RID, which leaves the body in no space.
            ps->soft_body_set_space(physics_rid, world.is_valid() ? world->get_space() : RID());
            _sync_physics_mesh();
        } break;
        case NOTIFICATION_EXIT_WORLD:
            // Takes the body out of the simulation but keeps it and its settings for the next
            // world; it is freed only in the destructor.
            ps->soft_body_set_space(physics_rid, RID());
            break;
        case NOTIFICATION_READY:
            // Resolved at ready, when the surrounding nodes have entered the tree. A path that
            // leads nowhere yields null, which add_collision_exception_with reports and ignores.
            if (!parent_collision_ignore.is_empty()) {
                add_collision_exception_with(get_node(parent_collision_ignore));
            }
            break;
        case NOTIFICATION_TRANSFORM_CHANGED:
            // The transform must reach the server before the reset below, after which the node
            // would only report the identity.
            ps->soft_body_set_transform(physics_rid, get_global_transform());
            // The server moves the body; the node stays at the identity, raising nothing more.
            set_notify_transform(false);
            set_as_toplevel(true);
            set_transform(Transform());
            set_notify_transform(true);
            break;
        case NOTIFICATION_VISIBILITY_CHANGED:
            _apply_ray_pickable();
            break;
        default:
            break;
    }
}

String SoftBody::get_configuration_warning() const {
    String warning = MeshInstance::get_configuration_warning();
    // The conditions' own texts are empty: a warning is the inherited text and separators.
    if (get_mesh().is_null() && !warning.empty()) {
        warning += "\n\n";
    }
    const Basis basis = get_transform().basis;
    // The length of each basis column is the scale along that axis, and rotation does not change
    // it. A scale of (1, 1.2, 1) differs by 0.2 and passes the 0.05 tolerance; 1.03 does not. One
    // scaled axis is enough, so the loop stops there.
    const float lengths[3] = {basis.get_axis(0).length(), basis.get_axis(1).length(), basis.get_axis(2).length()};
    for (float length : lengths) {
        if (Math::abs(length - 1.0f) > 0.05f) {
            if (!warning.empty()) {
                warning += "\n\n";
            }
            break;
        }
    }
    return warning;
}

// Outside the tree only the flag is stored, and entering a world applies it through
// _sync_physics_mesh.
void SoftBody::set_physics_enabled(bool p_enabled) {
    if (physics_enabled == p_enabled) {
        return;
    }
    physics_enabled = p_enabled;
    if (is_inside_tree()) {
        _sync_physics_mesh();
    }
}

// The value is kept on the node as well as sent, so that the bit methods can change one bit
// without asking the server.
void SoftBody::set_collision_mask(uint32_t p_mask) {
    collision_mask = p_mask;
    PhysicsServer::get_singleton()->soft_body_set_collision_mask(physics_rid, p_mask);
}

void SoftBody::set_collision_layer(uint32_t p_layer) {
    collision_layer = p_layer;
    PhysicsServer::get_singleton()->soft_body_set_collision_layer(physics_rid, p_layer);
}

// Changes one bit and passes the result through set_collision_mask, so node and server stay equal.
// From mask 1, setting bit 3 gives 9, and then clearing bit 0 gives 8.
void SoftBody::set_collision_mask_bit(int p_bit, bool p_value) {
    ERR_FAIL_INDEX_MSG(p_bit, 32, "Collision mask bit must be between 0 and 31 inclusive.");
    // The unsigned 1U keeps bit 31 valid, where shifting a signed 1 would reach the sign bit.
    set_collision_mask(p_value ? collision_mask | (1U << p_bit) : collision_mask & ~(1U << p_bit));
}

bool SoftBody::get_collision_mask_bit(int p_bit) const {
    ERR_FAIL_INDEX_V_MSG(p_bit, 32, false, "Collision mask bit must be between 0 and 31 inclusive.");
    return collision_mask & (1U << p_bit);
}

void SoftBody::set_collision_layer_bit(int p_bit, bool p_value) {
    ERR_FAIL_INDEX_MSG(p_bit, 32, "Collision layer bit must be between 0 and 31 inclusive.");
    set_collision_layer(p_value ? collision_layer | (1U << p_bit) : collision_layer & ~(1U << p_bit));
}

bool SoftBody::get_collision_layer_bit(int p_bit) const {
    ERR_FAIL_INDEX_V_MSG(p_bit, 32, false, "Collision layer bit must be between 0 and 31 inclusive.");
    return collision_layer & (1U << p_bit);
}

// Asks the server for the excepted RIDs and maps each to its node through the instance id. An
// object that no longer exists or is not a PhysicsBody gives a null element, so callers must check
// the elements.
Array SoftBody::get_collision_exceptions() {
    PhysicsServer *ps = PhysicsServer::get_singleton();
    List<RID> exceptions;
    ps->soft_body_get_collision_exceptions(physics_rid, &exceptions);
    Array result;
    for (const List<RID>::Element *e = exceptions.front(); e; e = e->next()) {
        const ObjectID id = ps->body_get_object_instance_id(e->get());
        ERR_FAIL_COND_V(result.push_back(Object::cast_to<PhysicsBody>(ObjectDB::get_instance(id))) != OK, result);
    }
    return result;
}

// The exception is recorded in the server only. Any CollisionObject is accepted, although
// get_collision_exceptions returns non-null elements for PhysicsBody nodes alone.
void SoftBody::add_collision_exception_with(Node *p_node) {
    ERR_FAIL_NULL(p_node);
    CollisionObject *collision_object = Object::cast_to<CollisionObject>(p_node);
    ERR_FAIL_COND_MSG(!collision_object, "Collision exception only works between two CollisionObject.");
    PhysicsServer::get_singleton()->soft_body_add_collision_exception(physics_rid, collision_object->get_rid());
}

void SoftBody::remove_collision_exception_with(Node *p_node) {
    ERR_FAIL_NULL(p_node);
    CollisionObject *collision_object = Object::cast_to<CollisionObject>(p_node);
    ERR_FAIL_COND_MSG(!collision_object, "Collision exception only works between two CollisionObject.");
    PhysicsServer::get_singleton()->soft_body_remove_collision_exception(physics_rid, collision_object->get_rid());
}

// The simulation parameters live in the server only.
void SoftBody::set_simulation_precision(int p_precision) {
    // Passed on without a check, as are the other simulation parameters; the ranges given in
    // _bind_methods are hints for the editor and do not limit calls from code.
    PhysicsServer::get_singleton()->soft_body_set_simulation_precision(physics_rid, p_precision);
}
int SoftBody::get_simulation_precision() {
    return PhysicsServer::get_singleton()->soft_body_get_simulation_precision(physics_rid);
}
void SoftBody::set_total_mass(float p_total_mass) {
    PhysicsServer::get_singleton()->soft_body_set_total_mass(physics_rid, p_total_mass);
}
float SoftBody::get_total_mass() {
    return PhysicsServer::get_singleton()->soft_body_get_total_mass(physics_rid);
}
void SoftBody::set_linear_stiffness(float p_stiffness) {
    PhysicsServer::get_singleton()->soft_body_set_linear_stiffness(physics_rid, p_stiffness);
}
float SoftBody::get_linear_stiffness() {
    return PhysicsServer::get_singleton()->soft_body_get_linear_stiffness(physics_rid);
}
void SoftBody::set_areaAngular_stiffness(float p_stiffness) {
    PhysicsServer::get_singleton()->soft_body_set_areaAngular_stiffness(physics_rid, p_stiffness);
}
float SoftBody::get_areaAngular_stiffness() {
    return PhysicsServer::get_singleton()->soft_body_get_areaAngular_stiffness(physics_rid);
}
void SoftBody::set_volume_stiffness(float p_stiffness) {
    PhysicsServer::get_singleton()->soft_body_set_volume_stiffness(physics_rid, p_stiffness);
}
float SoftBody::get_volume_stiffness() {
    return PhysicsServer::get_singleton()->soft_body_get_volume_stiffness(physics_rid);
}
void SoftBody::set_pressure_coefficient(float p_coefficient) {
    PhysicsServer::get_singleton()->soft_body_set_pressure_coefficient(physics_rid, p_coefficient);
}
float SoftBody::get_pressure_coefficient() {
    return PhysicsServer::get_singleton()->soft_body_get_pressure_coefficient(physics_rid);
}
void SoftBody::set_pose_matching_coefficient(float p_coefficient) {
    PhysicsServer::get_singleton()->soft_body_set_pose_matching_coefficient(physics_rid, p_coefficient);
}
float SoftBody::get_pose_matching_coefficient() {
    return PhysicsServer::get_singleton()->soft_body_get_pose_matching_coefficient(physics_rid);
}
void SoftBody::set_damping_coefficient(float p_coefficient) {
    PhysicsServer::get_singleton()->soft_body_set_damping_coefficient(physics_rid, p_coefficient);
}
float SoftBody::get_damping_coefficient() {
    return PhysicsServer::get_singleton()->soft_body_get_damping_coefficient(physics_rid);
}
void SoftBody::set_drag_coefficient(float p_coefficient) {
    PhysicsServer::get_singleton()->soft_body_set_drag_coefficient(physics_rid, p_coefficient);
}
float SoftBody::get_drag_coefficient() {
    return PhysicsServer::get_singleton()->soft_body_get_drag_coefficient(physics_rid);
}

// Despite its name this returns a position, the point's global one as the server holds it, and no
// rotation or scale.
Vector3 SoftBody::get_point_transform(int p_point) {
    return PhysicsServer::get_singleton()->soft_body_get_point_global_position(physics_rid, p_point);
}

// Changes the server's pin and the node's list together, which keeps is_point_pinned and the saved
// properties in step with the simulation. The attachment is used only when pinning; with an empty
// path no node is looked up for the point.
void SoftBody::set_point_pinned(int p_point, bool p_pinned, const NodePath &p_attachment) {
    PhysicsServer::get_singleton()->soft_body_pin_point(physics_rid, p_point, p_pinned);
    if (p_pinned) {
        _store_pinned_point(p_point, p_attachment);
    } else {
        _erase_pinned_point(p_point);
    }
}

// Answers from the node's list and does not ask the server, so a pin made directly on the server
// is not seen here.
bool SoftBody::is_point_pinned(int p_point) const {
    return _find_pinned_point(p_point) >= 0;
}

void SoftBody::set_ray_pickable(bool p_enabled) {
    ray_pickable = p_enabled;
    _apply_ray_pickable();
}

void SoftBody::_bind_methods() {
    // Bound although it is internal, because the frame_pre_draw connection finds its target by
    // this name.
    ClassDB::bind_method("_draw_soft_mesh", &SoftBody::_draw_soft_mesh);
    ClassDB::bind_method("set_physics_enabled", &SoftBody::set_physics_enabled);
    ClassDB::bind_method("is_physics_enabled", &SoftBody::is_physics_enabled);
    ClassDB::bind_method("set_collision_mask", &SoftBody::set_collision_mask);
    ClassDB::bind_method("get_collision_mask", &SoftBody::get_collision_mask);
    ClassDB::bind_method("set_collision_layer", &SoftBody::set_collision_layer);
    ClassDB::bind_method("get_collision_layer", &SoftBody::get_collision_layer);
    ClassDB::bind_method("set_collision_mask_bit", &SoftBody::set_collision_mask_bit);
    ClassDB::bind_method("get_collision_mask_bit", &SoftBody::get_collision_mask_bit);
    ClassDB::bind_method("set_collision_layer_bit", &SoftBody::set_collision_layer_bit);
    ClassDB::bind_method("get_collision_layer_bit", &SoftBody::get_collision_layer_bit);
    ClassDB::bind_method("set_parent_collision_ignore", &SoftBody::set_parent_collision_ignore);
    ClassDB::bind_method("get_parent_collision_ignore", &SoftBody::get_parent_collision_ignore);
    ClassDB::bind_method("get_collision_exceptions", &SoftBody::get_collision_exceptions);
    ClassDB::bind_method("add_collision_exception_with", &SoftBody::add_collision_exception_with);
    ClassDB::bind_method("remove_collision_exception_with", &SoftBody::remove_collision_exception_with);
    ClassDB::bind_method("set_simulation_precision", &SoftBody::set_simulation_precision);
    ClassDB::bind_method("get_simulation_precision", &SoftBody::get_simulation_precision);
    ClassDB::bind_method("set_total_mass", &SoftBody::set_total_mass);
    ClassDB::bind_method("get_total_mass", &SoftBody::get_total_mass);
    ClassDB::bind_method("set_linear_stiffness", &SoftBody::set_linear_stiffness);
    ClassDB::bind_method("get_linear_stiffness", &SoftBody::get_linear_stiffness);
    ClassDB::bind_method("set_areaAngular_stiffness", &SoftBody::set_areaAngular_stiffness);
    ClassDB::bind_method("get_areaAngular_stiffness", &SoftBody::get_areaAngular_stiffness);
    ClassDB::bind_method("set_volume_stiffness", &SoftBody::set_volume_stiffness);
    ClassDB::bind_method("get_volume_stiffness", &SoftBody::get_volume_stiffness);
    ClassDB::bind_method("set_pressure_coefficient", &SoftBody::set_pressure_coefficient);
    ClassDB::bind_method("get_pressure_coefficient", &SoftBody::get_pressure_coefficient);
    ClassDB::bind_method("set_pose_matching_coefficient", &SoftBody::set_pose_matching_coefficient);
    ClassDB::bind_method("get_pose_matching_coefficient", &SoftBody::get_pose_matching_coefficient);
    ClassDB::bind_method("set_damping_coefficient", &SoftBody::set_damping_coefficient);
    ClassDB::bind_method("get_damping_coefficient", &SoftBody::get_damping_coefficient);
    ClassDB::bind_method("set_drag_coefficient", &SoftBody::set_drag_coefficient);
    ClassDB::bind_method("get_drag_coefficient", &SoftBody::get_drag_coefficient);
    ClassDB::bind_method("get_point_transform", &SoftBody::get_point_transform);
    // The default value belongs to the last argument, so scripts may pin a point without naming an
    // attachment.
    ClassDB::bind_method("set_point_pinned", &SoftBody::set_point_pinned, Variant(NodePath()));
    ClassDB::bind_method("is_point_pinned", &SoftBody::is_point_pinned);
    ClassDB::bind_method("set_ray_pickable", &SoftBody::set_ray_pickable);
    ClassDB::bind_method("is_ray_pickable", &SoftBody::is_ray_pickable);

    // The properties below have fixed names; pinned_points and its attachments vary with the list
    // and come from _get_property_list instead.
    const StringName soft = "SoftBody";
    ClassDB::add_property(soft, PropertyInfo(Variant::BOOL, "physics_enabled"), "set_physics_enabled",
                          "is_physics_enabled");
    // The group gathers the properties that follow and start with this prefix, here
    // collision_layer and collision_mask. The name parent_collision_ignore does not start with it
    // and so falls outside.
    ClassDB::add_property_group(soft, "Collision", "collision_");
    ClassDB::add_property(soft, PropertyInfo(Variant::INT, "collision_layer", PROPERTY_HINT_LAYERS_3D_PHYSICS),
                          "set_collision_layer", "get_collision_layer");
    ClassDB::add_property(soft, PropertyInfo(Variant::INT, "collision_mask", PROPERTY_HINT_LAYERS_3D_PHYSICS),
                          "set_collision_mask", "get_collision_mask");
    // Hint 32 has no name in the constant table; it asks editors for a collision object.
    ClassDB::add_property(soft,
                          PropertyInfo(Variant::NODE_PATH, "parent_collision_ignore", PropertyHint(32),
                                       "Parent collision object"),
                          "set_parent_collision_ignore", "get_parent_collision_ignore");
    // The range text reads minimum, maximum, step.
    ClassDB::add_property(soft, PropertyInfo(Variant::INT, "simulation_precision", PROPERTY_HINT_RANGE, "1,100,1"),
                          "set_simulation_precision", "get_simulation_precision");
    ClassDB::add_property(soft, PropertyInfo(Variant::REAL, "total_mass", PROPERTY_HINT_RANGE, "0.01,10000,1"),
                          "set_total_mass", "get_total_mass");
    ClassDB::add_property(soft, PropertyInfo(Variant::REAL, "linear_stiffness", PROPERTY_HINT_RANGE, "0,1,0.01"),
                          "set_linear_stiffness", "get_linear_stiffness");
    ClassDB::add_property(soft,
                          PropertyInfo(Variant::REAL, "areaAngular_stiffness", PROPERTY_HINT_RANGE, "0,1,0.01"),
                          "set_areaAngular_stiffness", "get_areaAngular_stiffness");
    ClassDB::add_property(soft, PropertyInfo(Variant::REAL, "volume_stiffness", PROPERTY_HINT_RANGE, "0,1,0.01"),
                          "set_volume_stiffness", "get_volume_stiffness");
    // Registered without a range, so the editor offers any real number, negative ones included.
    ClassDB::add_property(soft, PropertyInfo(Variant::REAL, "pressure_coefficient"), "set_pressure_coefficient",
                          "get_pressure_coefficient");
    ClassDB::add_property(soft, PropertyInfo(Variant::REAL, "damping_coefficient", PROPERTY_HINT_RANGE, "0,1,0.01"),
                          "set_damping_coefficient", "get_damping_coefficient");
    ClassDB::add_property(soft, PropertyInfo(Variant::REAL, "drag_coefficient", PROPERTY_HINT_RANGE, "0,1,0.01"),
                          "set_drag_coefficient", "get_drag_coefficient");
    ClassDB::add_property(soft,
                          PropertyInfo(Variant::REAL, "pose_matching_coefficient", PROPERTY_HINT_RANGE, "0,1,0.01"),
                          "set_pose_matching_coefficient", "get_pose_matching_coefficient");
    ClassDB::add_property(soft, PropertyInfo(Variant::BOOL, "ray_pickable"), "set_ray_pickable", "is_ray_pickable");
}
