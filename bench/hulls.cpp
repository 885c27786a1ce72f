// The two 3D hull builders on the same cloud of 10,000 random points in a cube, and the 2D hull of
// 10,000 random points in a square.

#include <benchmark/benchmark.h>

#include <random>

#include "core/math/convex_hull.h"
#include "core/math/geometry.h"
#include "core/math/quick_hull.h"

namespace {

const int kPointCount = 10000;

// The generator's fixed seed gives both 3D builders the same points on every call, so their times
// can be compared. C++ leaves the order of the three coord(rng) arguments open, so another
// compiler may swap the axes, but within one build the clouds stay equal.
Vector<Vector3> random_cloud() {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> coord(-10, 10);
    Vector<Vector3> points;
    CRASH_COND(points.resize(kPointCount) != OK); // set-up that cannot go on
    Vector3 *w = points.ptrw();
    for (int i = 0; i < kPointCount; i++) {
        w[i] = Vector3(coord(rng), coord(rng), coord(rng));
    }
    return points;
}

void convex_hull_computer(benchmark::State &state) {
    const Vector<Vector3> points = random_cloud();
    for (auto _ : state) {
        Geometry::MeshData mesh;
        // The mesh is declared inside the loop, so each pass starts from an empty one and its
        // destruction is timed too. Passing the error and the face pointer to DoNotOptimize keeps
        // the call from being dropped.
        const Error err = ConvexHullComputer::convex_hull(points, mesh);
        benchmark::DoNotOptimize(err);
        benchmark::DoNotOptimize(mesh.faces.ptr());
    }
    // Items are input points, so the rate is per point of the cloud and not per vertex of the
    // hull.
    state.SetItemsProcessed(state.iterations() * kPointCount);
}
BENCHMARK(convex_hull_computer)->Name("hulls/convex_hull_computer_10k")->Unit(benchmark::kMillisecond);

void quick_hull(benchmark::State &state) {
    const Vector<Vector3> points = random_cloud();
    for (auto _ : state) {
        Geometry::MeshData mesh;
        const Error err = QuickHull::build(points, mesh, 0.0001f);
        benchmark::DoNotOptimize(err);
        benchmark::DoNotOptimize(mesh.faces.ptr());
    }
    state.SetItemsProcessed(state.iterations() * kPointCount);
}
BENCHMARK(quick_hull)->Name("hulls/quick_hull_10k")->Unit(benchmark::kMillisecond);

Vector<Point2> random_plane_points() {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> coord(-10, 10);
    Vector<Point2> points;
    CRASH_COND(points.resize(kPointCount) != OK); // set-up that cannot go on
    Point2 *w = points.ptrw();
    for (int i = 0; i < kPointCount; i++) {
        w[i] = Point2(coord(rng), coord(rng));
    }
    return points;
}

void convex_hull_2d(benchmark::State &state) {
    const Vector<Point2> points = random_plane_points();
    for (auto _ : state) {
        // The returned hull lives for one pass, so its allocation and release belong to the
        // measured time.
        const Vector<Point2> hull = Geometry::convex_hull_2d(points);
        benchmark::DoNotOptimize(hull.ptr());
    }
    state.SetItemsProcessed(state.iterations() * kPointCount);
}
BENCHMARK(convex_hull_2d)->Name("hulls/convex_hull_2d_10k")->Unit(benchmark::kMicrosecond);

} // namespace
