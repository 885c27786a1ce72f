// CSG booleans: ten spheres subtracted one after another from a box whose sides are cut into
// 32 x 32 quads (12,288 faces), as a level carves holes into a wall. The rate counts the faces that
// go into the merges (both operands of each of the ten), per second.

#include <benchmark/benchmark.h>

#include <cmath>

#include "core/register_core_types.h"
#include "modules/csg/csg.h"

namespace {

const int kBoxSegments = 32;
const int kSphereSegments = 24;
const int kSphereRings = 12;

void add_face(PoolVector<Vector3> &r_vertices, const Vector3 &p_0, const Vector3 &p_1, const Vector3 &p_2) {
    r_vertices.push_back(p_0);
    r_vertices.push_back(p_1);
    r_vertices.push_back(p_2);
}

CSGBrush brush_of(const PoolVector<Vector3> &p_vertices) {
    CSGBrush brush;
    brush.build_from_faces(p_vertices, PoolVector<Vector2>(), PoolVector<bool>(), Vector<Ref<Material>>(),
                           PoolVector<bool>());
    return brush;
}

// The box -1..1 on every axis, each side a grid of quads, faces outward (clockwise from outside).
CSGBrush segmented_box() {
    PoolVector<Vector3> vertices;
    for (int axis = 0; axis < 3; axis++) {
        for (int sign = -1; sign <= 1; sign += 2) {
            const int u = (axis + 1) % 3;
            const int v = (axis + 2) % 3;
            for (int i = 0; i < kBoxSegments; i++) {
                for (int j = 0; j < kBoxSegments; j++) {
                    Vector3 p[4];
                    const int du[4] = {0, 1, 1, 0};
                    const int dv[4] = {0, 0, 1, 1};
                    for (int k = 0; k < 4; k++) {
                        p[k][axis] = float(sign);
                        p[k][u] = -1 + 2.0f * (i + du[k]) / kBoxSegments;
                        p[k][v] = -1 + 2.0f * (j + dv[k]) / kBoxSegments;
                    }
                    if (sign > 0) {
                        add_face(vertices, p[0], p[3], p[2]);
                        add_face(vertices, p[2], p[1], p[0]);
                    } else {
                        add_face(vertices, p[0], p[1], p[2]);
                        add_face(vertices, p[2], p[3], p[0]);
                    }
                }
            }
        }
    }
    return brush_of(vertices);
}

// A sphere of radius p_radius around p_center, the sphere node's layout (no pole slivers).
CSGBrush sphere(const Vector3 &p_center, float p_radius) {
    PoolVector<Vector3> vertices;
    for (int i = 0; i < kSphereRings; i++) {
        const double lat0 = Math_PI / 2 - i * Math_PI / kSphereRings;
        const double lat1 = Math_PI / 2 - (i + 1) * Math_PI / kSphereRings;
        for (int j = 0; j < kSphereSegments; j++) {
            const double lon0 = j * 2 * Math_PI / kSphereSegments;
            const double lon1 = (j + 1) * 2 * Math_PI / kSphereSegments;
            auto corner = [&](double p_lon, double p_lat) {
                return Vector3(float(std::sin(p_lon) * std::cos(p_lat)), float(std::sin(p_lat)),
                               float(std::cos(p_lon) * std::cos(p_lat))) *
                               p_radius +
                       p_center;
            };
            const Vector3 c0 = corner(lon0, lat0), c1 = corner(lon1, lat0), c2 = corner(lon1, lat1),
                          c3 = corner(lon0, lat1);
            if (i > 0) {
                add_face(vertices, c0, c1, c2);
            }
            if (i < kSphereRings - 1) {
                add_face(vertices, c2, c3, c0);
            }
        }
    }
    return brush_of(vertices);
}

// The core's tables (the pool behind PoolVector among them) for the life of one benchmark.
struct CoreTypes {
    CoreTypes() { register_core_types(); }
    ~CoreTypes() { unregister_core_types(); }
};

void subtract_spheres_from_box(benchmark::State &state) {
    CoreTypes core;
    const CSGBrush box = segmented_box();
    Vector<CSGBrush> spheres;
    for (int i = 0; i < 10; i++) {
        // Along the top, each sphere breaking through the top side.
        CRASH_COND(spheres.push_back(sphere(Vector3(-0.9f + 0.2f * i, 1.0f, 0.05f * i), 0.3f)));
    }
    int64_t faces_in = 0;
    int result_faces = 0;
    for (auto _ : state) {
        CSGBrush result = box;
        for (int i = 0; i < spheres.size(); i++) {
            CSGBrush next;
            faces_in += result.faces.size() + spheres[i].faces.size();
            CSGBoolean::merge(CSGBoolean::OPERATION_SUBTRACTION, result, spheres[i], next, 0.001f);
            result = next;
        }
        result_faces = result.faces.size();
        benchmark::DoNotOptimize(result.faces.ptr());
    }
    state.counters["faces_per_second"] = benchmark::Counter(double(faces_in), benchmark::Counter::kIsRate);
    state.counters["result_faces"] = result_faces;
    CRASH_COND(result_faces <= box.faces.size()); // every sphere cut into the box
}
BENCHMARK(subtract_spheres_from_box)->Name("csg/subtract_10_spheres_from_32_segment_box")->Unit(benchmark::kMillisecond);

} // namespace
