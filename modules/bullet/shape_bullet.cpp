/*
 * Holds the engine-side data of one shape and turns it into Bullet shapes on request. set_data
 * checks and stores the new value for the shape's type, then notify_owners tells the collision
 * objects using it to rebuild, and create_bt_shape builds a fresh Bullet shape from the stored
 * data. Concave meshes are built once in set_faces and shared by scaled wrappers, while convex
 * polygons and height maps lend Bullet their own arrays. The data here must therefore outlive the
 * Bullet shapes made from it, and a change of data must be followed by the notification before
 * those shapes are used again.
 */
#include "modules/bullet/shape_bullet.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>

#include "core/config/project_settings.h"
#include "core/error/error_macros.h"
#include "core/variant/dictionary.h"
#include "modules/bullet/collision_object_bullet.h"
#include "modules/bullet/ray_shape_bullet.h"

// Bullet reads the terrain through 32-bit sample counts: more samples than this cannot be
// addressed, whatever the dictionary claims.
static constexpr int64_t HEIGHTMAP_MAX_SAMPLES = INT32_MAX;

ShapeBullet::ShapeBullet(PhysicsServer::ShapeType p_type) :
        type(p_type) {}

// The wrappers made by create_bt_shape refer to mesh_shape without owning it, so they have to be
// gone before this runs.
ShapeBullet::~ShapeBullet() { release_mesh(); }

// Deletes users before what they use: the mesh shape points at both the info map and the triangle
// mesh. The pointers are nulled so that a second call does nothing and create_bt_shape can tell
// that there is no mesh.
void ShapeBullet::release_mesh() {
    delete mesh_shape;
    mesh_shape = nullptr;
    delete triangle_info_map;
    triangle_info_map = nullptr;
    delete triangle_mesh;
    triangle_mesh = nullptr;
}

void ShapeBullet::notify_owners() {
    // Owners rebuild their Bullet shapes, which may reorder nothing here: walk a copy anyway so an
    // owner dropping its entry cannot break the walk.
    Vector<CollisionObjectBullet *> list;
    for (const auto *e = owners.front(); e; e = e->next()) {
        list.push_back(e->key());
    }
    // The map is keyed by owner, so an object with three entries of this shape is told once, not
    // three times.
    for (int i = 0; i < list.size(); i++) {
        list[i]->shape_changed(this);
    }
}

// Counts uses per owner. An object that adds the shape twice has count 2, and after one
// remove_owner it still has count 1 and still hears of changes.
void ShapeBullet::add_owner(CollisionObjectBullet *p_owner) {
    auto *e = owners.find(p_owner);
    if (e) {
        e->value()++;
    } else {
        owners.insert(p_owner, 1);
    }
}

// An unknown owner is ignored. p_all drops the owner whatever its count, for an object that gives
// up all its entries at once.
void ShapeBullet::remove_owner(CollisionObjectBullet *p_owner, bool p_all) {
    auto *e = owners.find(p_owner);
    if (!e) {
        return;
    }
    e->value()--;
    if (p_all || e->value() <= 0) {
        owners.erase(e);
    }
}

// Bullet shapes receive their margin when create_bt_shape makes them, so the owners must rebuild
// for a new value to show.
void ShapeBullet::set_margin(float p_margin) {
    margin = p_margin;
    notify_owners();
}

Error ShapeBullet::set_faces(const PoolVector<Vector3> &p_faces) {
    const int src_face_count = p_faces.size();
    // Checked before anything is released: a refused array keeps the old mesh and its owners'
    // Bullet shapes. A partial triangle would make Bullet read past the vertex array.
    ERR_FAIL_COND_V(src_face_count % 3, ERR_INVALID_DATA);
    faces = p_faces;
    // Wrappers built earlier still point at the mesh deleted here until set_data notifies the
    // owners, so nothing may query them in between. An empty array stops after this and leaves the
    // shape without a mesh, which create_bt_shape answers with an empty shape.
    release_mesh();
    if (src_face_count == 0) {
        return OK;
    }
    // Uses 32-bit indices and three floats per vertex. Duplicate vertices are not merged below, so
    // 6 input points give 2 triangles with 6 stored vertices.
    triangle_mesh = new btTriangleMesh(true, false);
    PoolVector<Vector3>::Read r = faces.read();
    for (int i = 0; i < src_face_count; i += 3) {
        // Reversed winding: Bullet's internal-edge data expects the other orientation.
        triangle_mesh->addTriangle(to_bt(r[i + 2]), to_bt(r[i + 1]), to_bt(r[i]), false);
    }
    // The constructor builds the bounding volume tree at once, with quantized bounds. This is the
    // costly step, done once per set_faces and not per owner.
    mesh_shape = new btBvhTriangleMeshShape(triangle_mesh, true);
    // Read each time faces are set, so switching the setting affects meshes loaded afterwards and
    // not those already built.
    const bool smooth = ProjectSettings::get_singleton() &&
                        bool(GLOBAL_DEF("physics/3d/smooth_trimesh_collision", false));
    if (smooth) {
        triangle_info_map = new btTriangleInfoMap;
        // Also stores the map's pointer in the mesh shape, but ownership stays here and
        // release_mesh deletes it.
        btGenerateInternalEdgeInfo(mesh_shape, triangle_info_map);
    }
    return OK;
}

// The dictionary is checked in full before a field is written, so refused data leaves the old
// terrain in place and set_data skips the notification.
Error ShapeBullet::set_heightmap_data(const Variant &p_data) {
    ERR_FAIL_COND_V(p_data.get_type() != Variant::DICTIONARY, ERR_INVALID_PARAMETER);
    Dictionary d = p_data;
    ERR_FAIL_COND_V(!d.has("width"), ERR_INVALID_PARAMETER);
    ERR_FAIL_COND_V(!d.has("depth"), ERR_INVALID_PARAMETER);
    ERR_FAIL_COND_V(!d.has("heights"), ERR_INVALID_PARAMETER);
    // If either bound is given, the samples are not scanned and a missing bound counts as 0:
    // min_height -5 alone gives the range -5 to 0. With neither, the scan below starts from 0 to
    // 0, so heights from 2 to 7 give 0 to 7.
    const bool has_range = d.has("min_height") || d.has("max_height");
    float l_min_height = d.has("min_height") ? (float)d["min_height"] : 0.0f;
    float l_max_height = d.has("max_height") ? (float)d["max_height"] : 0.0f;
    ERR_FAIL_COND_V(l_min_height > l_max_height, ERR_INVALID_PARAMETER);
    const int l_width = d["width"];
    const int l_depth = d["depth"];
    ERR_FAIL_COND_V(l_width <= 0 || l_depth <= 0, ERR_INVALID_PARAMETER);
    ERR_FAIL_COND_V_MSG(d["heights"].get_type() != Variant::POOL_REAL_ARRAY, ERR_INVALID_PARAMETER,
                        "Expected PoolRealArray or float Image.");
    const PoolVector<real_t> l_heights = d["heights"];
    // In 64 bits: a 32-bit product can wrap to the array's size and let Bullet read past it.
    const int64_t samples = (int64_t)l_width * (int64_t)l_depth;
    // For example, 65536 by 65536 would wrap to 0 in 32 bits; here it is 4294967296 and is
    // refused.
    ERR_FAIL_COND_V(samples > HEIGHTMAP_MAX_SAMPLES, ERR_INVALID_PARAMETER);
    ERR_FAIL_COND_V(l_heights.size() != samples, ERR_INVALID_PARAMETER);

    // Resizing can move the buffer that existing terrain shapes read in place, which is why the
    // owners have to rebuild after a success.
    ERR_FAIL_COND_V(heights.resize(l_heights.size()) != OK, ERR_OUT_OF_MEMORY);
    PoolVector<real_t>::Read r = l_heights.read();
    for (int i = 0; i < l_heights.size(); i++) {
        // Stored as float whatever real_t is, because create_bt_shape tells Bullet the samples are
        // PHY_FLOAT.
        heights.write[i] = r[i];
        if (!has_range) {
            if (r[i] < l_min_height) {
                l_min_height = r[i];
            } else if (r[i] > l_max_height) {
                l_max_height = r[i];
            }
        }
    }
    width = l_width;
    depth = l_depth;
    min_height = l_min_height;
    max_height = l_max_height;
    return OK;
}

// Refused data returns before the notification at the end, so owners keep their current Bullet
// shapes.
void ShapeBullet::set_data(const Variant &p_data) {
    switch (type) {
        case PhysicsServer::SHAPE_PLANE: {
            const Plane new_plane = p_data;
            // A plane without a normal has no side to push anything to.
            ERR_FAIL_COND_MSG(new_plane.normal.length_squared() == 0, "A plane needs a normal of some length.");
            plane = new_plane;
        } break;
        case PhysicsServer::SHAPE_RAY: {
            Dictionary d = p_data;
            // A missing key resets its field: without "length" the ray becomes 0 long, it does not
            // keep its previous length.
            ray_length = d.has("length") ? (float)d["length"] : 0.0f;
            ray_slips_on_slope = d.has("slips_on_slope") ? (bool)d["slips_on_slope"] : false;
        } break;
        case PhysicsServer::SHAPE_SPHERE:
            radius = p_data;
            break;
        case PhysicsServer::SHAPE_BOX:
            half_extents = p_data;
            break;
        case PhysicsServer::SHAPE_CAPSULE:
        case PhysicsServer::SHAPE_CYLINDER: {
            Dictionary d = p_data;
            ERR_FAIL_COND(!d.has("radius"));
            ERR_FAIL_COND(!d.has("height"));
            radius = d["radius"];
            height = d["height"];
        } break;
        case PhysicsServer::SHAPE_CONVEX_POLYGON: {
            const PoolVector<Vector3> points = p_data;
            PoolVector<Vector3>::Read r = points.read();
            // May reallocate the array that existing convex shapes point into; they are stale
            // until the owners rebuild.
            vertices.resize(points.size());
            for (int i = 0; i < points.size(); i++) {
                vertices[i] = to_bt(r[i]);
            }
        } break;
        case PhysicsServer::SHAPE_CONCAVE_POLYGON:
            if (set_faces(p_data) != OK) {
                return;
            }
            break;
        case PhysicsServer::SHAPE_HEIGHTMAP:
            if (set_heightmap_data(p_data) != OK) {
                return;
            }
            break;
        case PhysicsServer::SHAPE_CUSTOM:
            return;
    }
    notify_owners();
}

Variant ShapeBullet::get_data() const {
    switch (type) {
        case PhysicsServer::SHAPE_PLANE:
            return plane;
        case PhysicsServer::SHAPE_RAY: {
            Dictionary d;
            d["length"] = ray_length;
            d["slips_on_slope"] = ray_slips_on_slope;
            return d;
        }
        case PhysicsServer::SHAPE_SPHERE:
            return radius;
        case PhysicsServer::SHAPE_BOX:
            return half_extents;
        case PhysicsServer::SHAPE_CAPSULE:
        case PhysicsServer::SHAPE_CYLINDER: {
            Dictionary d;
            d["radius"] = radius;
            d["height"] = height;
            return d;
        }
        case PhysicsServer::SHAPE_CONVEX_POLYGON: {
            PoolVector<Vector3> points;
            ERR_FAIL_COND_V(points.resize(vertices.size()) != OK, Variant());
            PoolVector<Vector3>::Write w = points.write();
            for (int i = 0; i < vertices.size(); i++) {
                w[i] = from_bt(vertices[i]);
            }
            return points;
        }
        case PhysicsServer::SHAPE_CONCAVE_POLYGON:
            // The array as it was given, in the caller's winding: only the copy in triangle_mesh
            // is reversed.
            return faces;
        default:
            ERR_FAIL_V(Variant());
    }
}

// The user pointer leads from a Bullet shape back to the ShapeBullet it was built from. Returns
// its argument so that a new shape can be finished and returned in one expression.
static btCollisionShape *prepared(btCollisionShape *p_shape, const ShapeBullet *p_owner, float p_margin) {
    p_shape->setUserPointer(const_cast<ShapeBullet *>(p_owner));
    p_shape->setMargin(p_margin);
    return p_shape;
}

// Primitives bake the scale and p_extra into their dimensions; convex, mesh and terrain shapes
// take the scale through Bullet and ignore p_extra.
btCollisionShape *ShapeBullet::create_bt_shape(const Vector3 &p_scale, float p_extra) const {
    switch (type) {
        case PhysicsServer::SHAPE_PLANE: {
            if (plane.normal.length_squared() == 0) {
                return prepared(new btEmptyShape, this, margin); // a new plane, before its data
            }
            btCollisionShape *s = new btStaticPlaneShape(to_bt(plane.normal.normalized()), plane.d);
            return prepared(s, this, margin);
        }
        case PhysicsServer::SHAPE_RAY: {
            btRayShape *s = new btRayShape(ray_length * p_scale.y + p_extra);
            s->setSlipsOnSlope(ray_slips_on_slope);
            return prepared(s, this, margin);
        }
        case PhysicsServer::SHAPE_SPHERE:
            return prepared(new btSphereShape(radius * p_scale.x + p_extra), this, margin);
        case PhysicsServer::SHAPE_BOX:
            // Half extents (1, 1, 1) with scale (2, 1, 1) and p_extra 0.001 become (2.001, 1.001,
            // 1.001).
            return prepared(new btBoxShape(to_bt(half_extents * p_scale + Vector3(p_extra, p_extra, p_extra))), this,
                            margin);
        case PhysicsServer::SHAPE_CAPSULE:
            return prepared(new btCapsuleShapeZ(radius * p_scale.x + p_extra, height * p_scale.y + p_extra), this,
                            margin);
        case PhysicsServer::SHAPE_CYLINDER: {
            const float r = radius * p_scale.x + p_extra;
            const float h = height * p_scale.y + p_extra;
            // Bullet takes half extents with the axis along Y, hence the halved height: radius 0.5
            // and height 2, unscaled and without extra, give (0.5, 1, 0.5).
            return prepared(new btCylinderShape(btVector3(r, h * 0.5f, r)), this, margin);
        }
        case PhysicsServer::SHAPE_CONVEX_POLYGON: {
            // An empty array has no first element to take the address of below.
            if (vertices.size() == 0) {
                return prepared(new btEmptyShape, this, margin);
            }
            // Reads this shape's array in place; set_data tells the owners to rebuild first.
            btConvexPointCloudShape *s =
                    new btConvexPointCloudShape(const_cast<btVector3 *>(&vertices[0]), vertices.size(), to_bt(p_scale));
            return prepared(s, this, margin);
        }
        case PhysicsServer::SHAPE_CONCAVE_POLYGON: {
            if (!mesh_shape) {
                return prepared(new btEmptyShape, this, margin);
            }
            btCollisionShape *s = prepared(new btScaledBvhTriangleMeshShape(mesh_shape, to_bt(p_scale)), this, margin);
            // Replaces the margin that prepared has just set, so set_margin has no effect on the
            // thickness of concave meshes.
            s->setMargin(0);
            return s;
        }
        case PhysicsServer::SHAPE_HEIGHTMAP: {
            if (heights.size() == 0) {
                return prepared(new btEmptyShape, this, margin);
            }
            // The 1 after the heights selects Y as the up axis. Bullet centres the terrain on the
            // middle of its range: with heights from 0 to 7 it sits 3.5 too low, the amount
            // get_vertical_offset returns.
            btHeightfieldTerrainShape *s = new btHeightfieldTerrainShape(width, depth, heights.ptr(), 1.0f, min_height,
                                                                         max_height, 1, PHY_FLOAT, false);
            s->setLocalScaling(to_bt(p_scale));
            // Stores the height range of each 16 by 16 chunk so that ray casts can skip chunks.
            // The ranges are computed from the samples now, so changed heights need a new shape.
            s->buildAccelerator(16);
            return prepared(s, this, margin);
        }
        default: // custom shapes never collide
            return prepared(new btEmptyShape, this, margin);
    }
}
