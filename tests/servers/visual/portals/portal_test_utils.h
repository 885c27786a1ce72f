#ifndef VEXEL_TESTS_PORTAL_TEST_UTILS_H
#define VEXEL_TESTS_PORTAL_TEST_UTILS_H

// A row of box rooms along +x for the portal renderer's tests: room i spans x in [10i, 10i + 10]
// and y, z in [0, 10]; portal i joins room i to room i + 1 through the square y, z in [2, 8] at
// x = 10(i + 1), its normal +x (from room i into room i + 1). Each room holds one static: a unit
// box at its centre, whose instance pointer is the address of a FakeInstance in the fixture.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/object/object.h"
#include "servers/visual/portals/portal_renderer.h"

struct FakeInstance : public RID_Data {
    AABB bounds;
    uint32_t base_type = 1; // mesh
    ObjectID object_id = 0;
};

inline bool read_fake_instance(const RID_Data *p_instance, PortalRenderer::InstanceView &r_view) {
    const FakeInstance *fake = static_cast<const FakeInstance *>(p_instance);
    r_view.world_bounds = fake->bounds;
    r_view.base_type = fake->base_type;
    r_view.object_id = fake->object_id;
    return true;
}

inline Vector<Plane> box_planes(const AABB &p_box) {
    const Vector3 lo = p_box.position, hi = p_box.position + p_box.size;
    Vector<Plane> planes;
    planes.push_back(Plane(Vector3(1, 0, 0), hi.x));
    planes.push_back(Plane(Vector3(-1, 0, 0), -lo.x));
    planes.push_back(Plane(Vector3(0, 1, 0), hi.y));
    planes.push_back(Plane(Vector3(0, -1, 0), -lo.y));
    planes.push_back(Plane(Vector3(0, 0, 1), hi.z));
    planes.push_back(Plane(Vector3(0, 0, -1), -lo.z));
    return planes;
}

inline Vector<Vector3> box_points(const AABB &p_box) {
    Vector<Vector3> points;
    for (int i = 0; i < 8; i++) {
        points.push_back(p_box.position + Vector3(i & 1 ? p_box.size.x : 0, i & 2 ? p_box.size.y : 0,
                                                  i & 4 ? p_box.size.z : 0));
    }
    return points;
}

// The square opening at x, normal +x (its points wound so that the average normal is +x).
inline Vector<Vector3> portal_square(real_t p_x) {
    Vector<Vector3> points;
    points.push_back(Vector3(p_x, 2, 2));
    points.push_back(Vector3(p_x, 2, 8));
    points.push_back(Vector3(p_x, 8, 8));
    points.push_back(Vector3(p_x, 8, 2));
    return points;
}

// Frustum planes (near, far, then four sides of a 90 degree view) of a camera at p_pos looking
// along +x (p_dir 1) or -x (p_dir -1). Normals point out of the view.
inline LocalVector<Plane> view_along_x(const Vector3 &p_pos, real_t p_dir = 1) {
    LocalVector<Plane> planes;
    const Vector3 forward(p_dir, 0, 0);
    const auto through = [&](const Vector3 &p_normal) {
        const Vector3 n = p_normal.normalized();
        return Plane(n, n.dot(p_pos));
    };
    planes.push_back(Plane(-forward, -forward.dot(p_pos) - 0.05));
    planes.push_back(Plane(forward, forward.dot(p_pos) + 100));
    planes.push_back(through(Vector3(-p_dir, 1, 0)));
    planes.push_back(through(Vector3(-p_dir, -1, 0)));
    planes.push_back(through(Vector3(-p_dir, 0, 1)));
    planes.push_back(through(Vector3(-p_dir, 0, -1)));
    return planes;
}

inline Vector<Plane> to_vector(const LocalVector<Plane> &p_planes) {
    Vector<Plane> planes;
    for (uint32_t i = 0; i < p_planes.size(); i++) {
        planes.push_back(p_planes[i]);
    }
    return planes;
}

class RoomRow : public testing::Test {
protected:
    PortalRenderer renderer;
    std::vector<uint32_t> rooms;
    std::vector<uint32_t> portals;
    FakeInstance statics[8]; // one per room

    static AABB room_box(int p_index) { return AABB(Vector3(10 * p_index, 0, 0), Vector3(10, 10, 10)); }

    // p_count rooms joined in a row; one static per room.
    void build(int p_count, bool p_two_way = true) {
        renderer.set_logging(false);
        renderer.set_instance_reader(read_fake_instance);
        ASSERT_LE(p_count, 8);
        for (int i = 0; i < p_count; i++) {
            rooms.push_back(renderer.room_create());
            renderer.room_set_bound(rooms.back(), ObjectID(1000 + i), box_planes(room_box(i)), room_box(i),
                                    box_points(room_box(i)));
        }
        for (int i = 0; i + 1 < p_count; i++) {
            portals.push_back(renderer.portal_create());
            renderer.portal_set_geometry(portals.back(), portal_square(10 * (i + 1)), 1.0);
            renderer.portal_link(portals.back(), rooms[i], rooms[i + 1], p_two_way);
        }
        for (int i = 0; i < p_count; i++) {
            statics[i].bounds = AABB(Vector3(10 * i + 4.5, 4.5, 4.5), Vector3(1, 1, 1));
            statics[i].object_id = ObjectID(1 + i);
            renderer.room_add_instance(rooms[i], &statics[i], statics[i].bounds, false, Vector<Vector3>());
        }
    }

    // The indices of the statics a camera at p_pos sees, sorted; {-1} when the camera is in no room.
    std::vector<int> visible(const Vector3 &p_pos, real_t p_dir = 1) {
        RID_Data *result[64];
        int32_t hint = -1;
        const int count = renderer.cull_instances(p_pos, to_vector(view_along_x(p_pos, p_dir)), result, 64,
                                                  0xFFFFFFFF, hint);
        if (count < 0) {
            return {-1};
        }
        std::vector<int> found;
        for (int i = 0; i < count; i++) {
            found.push_back(int(static_cast<FakeInstance *>(result[i]) - statics));
        }
        std::sort(found.begin(), found.end());
        return found;
    }
};

#endif // VEXEL_TESTS_PORTAL_TEST_UTILS_H
