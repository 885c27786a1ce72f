#ifndef VEXEL_ROOM_H
#define VEXEL_ROOM_H

// Room: one convex cell of a rooms-and-portals level. It owns a server room, placed in its
// world's scenario while it is in a world; the room conversion (RoomManager) fills in its bound,
// its id and its links and sends them to the server.

#include "core/math/geometry.h"
#include "core/templates/local_vector.h"
#include "scene/3d/spatial.h"

class Room : public Spatial {
    VXCLASS(Room, Spatial);
    friend class RoomManager;

public:
    // How near two planes may be to count as one while a bound is simplified.
    struct SimplifyInfo {
        real_t plane_simplify = 0.5; // 0..1
        real_t plane_simplify_dot = 0.99;
        real_t plane_simplify_dist = 0.08;

        void set_simplify(real_t p_value) {
            plane_simplify = CLAMP(p_value, real_t(0), real_t(1));
            plane_simplify_dot = 0.99;
            plane_simplify_dist = 0.08;
        }
        // The hull tolerance: 0.0003 at simplify 0 to 0.0403 at 1.
        real_t get_tolerance() const {
            const float squared = float(plane_simplify) * float(plane_simplify) * 40.0f;
            return real_t(float(double(squared) + 0.3) * 0.001);
        }
    };

private:
    RID room;
    // Written by the conversion.
    Vector<Plane> planes;
    Vector<Plane> preliminary_planes;
    Geometry::MeshData bound_mesh;
    AABB aabb;
    PoolVector<Vector3> bound_pts; // "points": a bound given by hand, local space
    int32_t conversion_tick = -1;
    int32_t room_id = -1;
    int32_t priority = 0;
    LocalVector<uint32_t> roomgroups;
    LocalVector<uint32_t> portals;
    SimplifyInfo simplify_info;
    bool use_default_simplify = true;

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    RID get_rid() const { return room; }
    void set_room_simplify(real_t p_value) { simplify_info.set_simplify(p_value); }
    real_t get_room_simplify() const { return simplify_info.plane_simplify; }
    void set_use_default_simplify(bool p_use) { use_default_simplify = p_use; }
    bool get_use_default_simplify() const { return use_default_simplify; }
    void set_points(const PoolVector<Vector3> &p_points) { bound_pts = p_points; }
    PoolVector<Vector3> get_points() const { return bound_pts; }
    // An index at or past the end does nothing.
    void set_point(int p_index, const Vector3 &p_point);

    // After a conversion.
    int get_room_id() const { return room_id; }
    int get_priority() const { return priority; }
    const Vector<Plane> &get_planes() const { return planes; }
    AABB get_bound_aabb() const { return aabb; }

    String get_configuration_warning() const override;

    Room();
    ~Room() override;
};

#endif // VEXEL_ROOM_H
