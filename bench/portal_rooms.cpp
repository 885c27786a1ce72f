// Rooms and portals: a level of 50 rooms, a 10 x 5 grid of 10-unit box rooms in x and z, each
// joined to its neighbours by a 4 x 4 opening in the shared wall, with one static object per room.
// Timed per camera (one camera in every room, looking along +x; one query per iteration): the
// visible-set query through the portals, the same query culling by PVS, and, for scale, building
// and finalizing the level with its PVS.

#include <benchmark/benchmark.h>

#include <vector>

#include "core/object/object.h"
#include "servers/visual/portals/portal_renderer.h"

namespace {

const int kColumns = 10;
const int kRows = 5;

struct Static : public RID_Data {};

Vector<Plane> box_planes(const AABB &p_box) {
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

// A square opening in the wall at x = p_at (normal +x) or z = p_at (normal +z).
Vector<Vector3> opening(bool p_along_x, real_t p_at, real_t p_other) {
    Vector<Vector3> points;
    if (p_along_x) {
        points.push_back(Vector3(p_at, 3, p_other + 3));
        points.push_back(Vector3(p_at, 3, p_other + 7));
        points.push_back(Vector3(p_at, 7, p_other + 7));
        points.push_back(Vector3(p_at, 7, p_other + 3));
    } else {
        points.push_back(Vector3(p_other + 3, 3, p_at));
        points.push_back(Vector3(p_other + 3, 7, p_at));
        points.push_back(Vector3(p_other + 7, 7, p_at));
        points.push_back(Vector3(p_other + 7, 3, p_at));
    }
    return points;
}

class Level {
public:
    PortalRenderer renderer;
    Static statics[kColumns * kRows];
    std::vector<Vector3> cameras;
    Vector<Plane> frustum_at(const Vector3 &p_pos) const {
        Vector<Plane> planes;
        const auto through = [&](const Vector3 &p_normal) {
            const Vector3 n = p_normal.normalized();
            return Plane(n, n.dot(p_pos));
        };
        planes.push_back(Plane(Vector3(-1, 0, 0), -p_pos.x - 0.05));
        planes.push_back(Plane(Vector3(1, 0, 0), p_pos.x + 200));
        planes.push_back(through(Vector3(-1, 1, 0)));
        planes.push_back(through(Vector3(-1, -1, 0)));
        planes.push_back(through(Vector3(-1, 0, 1)));
        planes.push_back(through(Vector3(-1, 0, -1)));
        return planes;
    }

    explicit Level(bool p_pvs, bool p_cull_using_pvs) {
        renderer.set_logging(false);
        std::vector<uint32_t> rooms;
        for (int r = 0; r < kRows; r++) {
            for (int c = 0; c < kColumns; c++) {
                const AABB box(Vector3(10 * c, 0, 10 * r), Vector3(10, 10, 10));
                rooms.push_back(renderer.room_create());
                Vector<Vector3> corners;
                for (int i = 0; i < 8; i++) {
                    corners.push_back(box.position + Vector3(i & 1 ? 10 : 0, i & 2 ? 10 : 0, i & 4 ? 10 : 0));
                }
                renderer.room_set_bound(rooms.back(), ObjectID(1 + rooms.size()), box_planes(box), box, corners);
                cameras.push_back(Vector3(10 * c + 2, 5, 10 * r + 5));
            }
        }
        for (int r = 0; r < kRows; r++) {
            for (int c = 0; c < kColumns; c++) {
                const int index = r * kColumns + c;
                if (c + 1 < kColumns) {
                    const uint32_t portal = renderer.portal_create();
                    renderer.portal_set_geometry(portal, opening(true, 10 * (c + 1), 10 * r), 1.0);
                    renderer.portal_link(portal, rooms[index], rooms[index + 1], true);
                }
                if (r + 1 < kRows) {
                    const uint32_t portal = renderer.portal_create();
                    renderer.portal_set_geometry(portal, opening(false, 10 * (r + 1), 10 * c), 1.0);
                    renderer.portal_link(portal, rooms[index], rooms[index + kColumns], true);
                }
            }
        }
        for (int i = 0; i < kColumns * kRows; i++) {
            const AABB object(cameras[i] + Vector3(3, -1, -1), Vector3(2, 2, 2));
            renderer.room_add_instance(rooms[i], &statics[i], object, false, Vector<Vector3>());
        }
        renderer.rooms_finalize(p_pvs, p_cull_using_pvs, false, false, "", false, false);
    }
};

void query(benchmark::State &state, bool p_cull_using_pvs) {
    Level level(true, p_cull_using_pvs);
    std::vector<Vector<Plane>> frustums;
    for (const Vector3 &camera : level.cameras) {
        frustums.push_back(level.frustum_at(camera));
    }
    RID_Data *result[1024];
    int64_t seen = 0;
    size_t next = 0;
    // One iteration is one camera's query; the cameras take turns, each with its own room as hint.
    for (auto _ : state) {
        const size_t i = next;
        next = next + 1 == level.cameras.size() ? 0 : next + 1;
        int32_t hint = int32_t(i);
        seen += level.renderer.cull_instances(level.cameras[i], frustums[i], result, 1024, 0xFFFFFFFF, hint);
        benchmark::DoNotOptimize(seen);
    }
    state.counters["visible_per_camera"] = double(seen) / double(state.iterations());
}

void trace_through_portals(benchmark::State &state) {
    query(state, false);
}
BENCHMARK(trace_through_portals)->Name("portal_rooms/query_through_portals_50_rooms")->Unit(benchmark::kMicrosecond);

void cull_by_pvs(benchmark::State &state) {
    query(state, true);
}
BENCHMARK(cull_by_pvs)->Name("portal_rooms/query_by_pvs_50_rooms")->Unit(benchmark::kMicrosecond);

void finalize_with_pvs(benchmark::State &state) {
    for (auto _ : state) {
        Level level(true, false);
        benchmark::DoNotOptimize(level.renderer.is_pvs_available());
    }
}
BENCHMARK(finalize_with_pvs)->Name("portal_rooms/build_level_with_pvs_50_rooms")->Unit(benchmark::kMillisecond);

} // namespace
