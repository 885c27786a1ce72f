#ifndef VEXEL_SHAPE_BULLET_H
#define VEXEL_SHAPE_BULLET_H

// A shape of the Bullet server: the engine-side data of one shape type and the Bullet shapes
// built from it for every collision object that uses it. The convex polygon and the height map
// hand Bullet their own arrays, so every change tells the owners to rebuild before the next step.

#include <BulletCollision/CollisionShapes/btConvexPointCloudShape.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>

#include "core/templates/map.h"
#include "core/templates/vector.h"
#include "core/variant/variant.h"
#include "modules/bullet/rid_bullet.h"
#include "servers/physics_server.h"

class CollisionObjectBullet;

class ShapeBullet : public RIDBullet {
    PhysicsServer::ShapeType type;
    float margin = 0.04f;
    Map<CollisionObjectBullet *, int> owners; // owner -> number of its entries using this shape

    // The data of every type; only the fields of `type` are used.
    Plane plane;
    float ray_length = 1.0f;
    bool ray_slips_on_slope = false;
    float radius = 0.0f;
    float height = 0.0f;
    Vector3 half_extents;
    btAlignedObjectArray<btVector3> vertices;
    PoolVector<Vector3> faces;
    btTriangleMesh *triangle_mesh = nullptr;
    btBvhTriangleMeshShape *mesh_shape = nullptr;
    // The mesh's internal-edge data, made with it while "physics/3d/smooth_trimesh_collision" is
    // on (null otherwise); the contact-added callback smooths contacts on inner edges with it.
    btTriangleInfoMap *triangle_info_map = nullptr;
    Vector<float> heights;
    int width = 0;
    int depth = 0;
    float min_height = 0.0f;
    float max_height = 0.0f;

    void notify_owners();
    void release_mesh();
    Error set_heightmap_data(const Variant &p_data);
    Error set_faces(const PoolVector<Vector3> &p_faces);

public:
    explicit ShapeBullet(PhysicsServer::ShapeType p_type);
    ~ShapeBullet() override;

    PhysicsServer::ShapeType get_type() const { return type; }
    void set_data(const Variant &p_data);
    Variant get_data() const;
    void set_margin(float p_margin);
    float get_margin() const { return margin; }

    // A new Bullet shape for one use, scaled; `p_extra` widens primitive shapes (the kinematic
    // safe margin). The caller owns it. Never null: shapes without data become empty shapes.
    btCollisionShape *create_bt_shape(const Vector3 &p_scale, float p_extra = 0.0f) const;
    // The height the Bullet terrain is centred on, which the owners compensate when placing it.
    float get_vertical_offset() const { return type == PhysicsServer::SHAPE_HEIGHTMAP ? (min_height + max_height) * 0.5f : 0.0f; }

    void add_owner(CollisionObjectBullet *p_owner);
    void remove_owner(CollisionObjectBullet *p_owner, bool p_all = false);
    const Map<CollisionObjectBullet *, int> &get_owners() const { return owners; }
};

#endif // VEXEL_SHAPE_BULLET_H
