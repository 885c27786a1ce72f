// SurfaceTool: building and indexing a mesh of 100,200 corners (a 100 x 167 grid of quads, two
// triangles each, with normals and UVs), then writing the surface arrays, beside doing the same by
// hand: the corners in a std::vector, merged by a std::unordered_map on position, normal and UV,
// and written into the same pool arrays. Both sides end with the same vertex, normal, UV and index
// arrays (checked before timing); main prints the ratio.

#include <benchmark/benchmark.h>

#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/register_core_types.h"
#include "scene/resources/surface_tool.h"

namespace {

// Times two ways of turning the same triangle corners into indexed surface arrays. make_corners
// produces the input, with_tool feeds it corner by corner to a SurfaceTool, and by_hand numbers
// the distinct corners through a hash map. Both benchmarks register the engine's core types before
// touching engine objects, and the tool's benchmark first compares the two results with
// same_arrays, so it times nothing if they differ.
const int kQuadsX = 100;
const int kQuadsZ = 167;

struct Corner {
    Vector3 position;
    Vector3 normal;
    Vector2 uv;
};

// The corners in triangle order; the grid is gently curved so the normals vary.
std::vector<Corner> make_corners() {
    std::vector<Corner> corners;
    corners.reserve(size_t(kQuadsX) * kQuadsZ * 6);
    // Neighbouring quads recompute a shared grid point from the same integers, so the copies are
    // bit-identical and merge: 100,200 corners reduce to 101 x 168 = 16,968 distinct ones.
    auto corner = [](int p_x, int p_z) {
        const float y = Math::sin(p_x * 0.1f) * Math::cos(p_z * 0.1f);
        const Vector3 n = Vector3(-Math::cos(p_x * 0.1f) * 0.1f, 1, Math::sin(p_z * 0.1f) * 0.1f).normalized();
        return Corner{Vector3(float(p_x), y, float(p_z)), n, Vector2(p_x / float(kQuadsX), p_z / float(kQuadsZ))};
    };
    for (int z = 0; z < kQuadsZ; z++) {
        for (int x = 0; x < kQuadsX; x++) {
            const Corner a = corner(x, z), b = corner(x + 1, z), c = corner(x + 1, z + 1), d = corner(x, z + 1);
            // Both triangles share the diagonal a-c, so a quad gives six corners but only four
            // distinct ones.
            for (const Corner &k : {a, b, c, a, c, d}) {
                corners.push_back(k);
            }
        }
    }
    return corners;
}

Array with_tool(const std::vector<Corner> &p_corners) {
    Ref<SurfaceTool> st;
    st.instance();
    st->begin(Mesh::PRIMITIVE_TRIANGLES);
    for (const Corner &c : p_corners) {
        // Normal and UV are set first because add_vertex stores the vertex with the attributes
        // current at that moment.
        st->add_normal(c.normal);
        st->add_uv(c.uv);
        st->add_vertex(c.position);
    }
    st->index();
    return st->commit_to_arrays();
}

struct CornerHash {
    size_t operator()(const Corner &p_c) const {
        // The hash runs over raw bytes and wraps at 32 bits: a first byte of 1 turns 5381 into
        // 5381 * 33 + 1 = 177574. A field added to Corner must not bring in padding, as its bytes
        // would be hashed too.
        uint32_t h = 5381;
        const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&p_c);
        for (size_t i = 0; i < sizeof(Corner); i++) {
            h = h * 33 + bytes[i];
        }
        return h;
    }
};

struct CornerEqual {
    bool operator()(const Corner &p_a, const Corner &p_b) const {
        return p_a.position == p_b.position && p_a.normal == p_b.normal && p_a.uv == p_b.uv;
    }
};

Array by_hand(const std::vector<Corner> &p_corners) {
    std::vector<Corner> collected;
    for (const Corner &c : p_corners) {
        collected.push_back(c);
    }
    std::unordered_map<Corner, int, CornerHash, CornerEqual> numbers;
    std::vector<Corner> unique;
    std::vector<int> indices;
    indices.reserve(collected.size());
    for (const Corner &c : collected) {
        auto found = numbers.find(c);
        if (found != numbers.end()) {
            indices.push_back(found->second);
            continue;
        }
        // The number is the slot the corner is about to take in unique, so indices follow first
        // appearance: the first quad gives 0 1 2 0 2 3, and the next, sharing two corners, 1 4 5 1
        // 5 2.
        const int n = int(unique.size());
        numbers.emplace(c, n);
        unique.push_back(c);
        indices.push_back(n);
    }

    PoolVector<Vector3> vertices, normals;
    PoolVector<Vector2> uvs;
    PoolVector<int> index;
    (void)vertices.resize(int(unique.size()));
    (void)normals.resize(int(unique.size()));
    (void)uvs.resize(int(unique.size()));
    (void)index.resize(int(indices.size()));
    {
        // The write accesses live only in this block, so they are released before the vectors go
        // into the result array.
        PoolVector<Vector3>::Write wv = vertices.write();
        PoolVector<Vector3>::Write wn = normals.write();
        PoolVector<Vector2>::Write wu = uvs.write();
        for (size_t i = 0; i < unique.size(); i++) {
            wv[i] = unique[i].position;
            wn[i] = unique[i].normal;
            wu[i] = unique[i].uv;
        }
        PoolVector<int>::Write wi = index.write();
        memcpy(wi.ptr(), indices.data(), indices.size() * sizeof(int));
    }
    Array arrays;
    (void)arrays.resize(Mesh::ARRAY_MAX);
    arrays[Mesh::ARRAY_VERTEX] = vertices;
    arrays[Mesh::ARRAY_NORMAL] = normals;
    arrays[Mesh::ARRAY_TEX_UV] = uvs;
    arrays[Mesh::ARRAY_INDEX] = index;
    return arrays;
}

struct CoreTypes {
    CoreTypes() { register_core_types(); }
    ~CoreTypes() { unregister_core_types(); }
};

bool same_arrays(const Array &p_a, const Array &p_b) {
    // Slots that neither side fills are compared as well, so both arrays need at least ARRAY_MAX
    // entries.
    for (int i = 0; i < Mesh::ARRAY_MAX; i++) {
        if (!(p_a[i] == p_b[i])) {
            return false;
        }
    }
    return true;
}

void vexel_surface_tool(benchmark::State &state) {
    // Declared first so that it is destroyed last: the corners are gone before the core types are
    // unregistered, on the early return too.
    CoreTypes core;
    const std::vector<Corner> corners = make_corners();
    if (!same_arrays(with_tool(corners), by_hand(corners))) {
        state.SkipWithError("the two sides built different arrays");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(with_tool(corners));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(corners.size()));
}
BENCHMARK(vexel_surface_tool)->Name("vexel/surface_tool_index_100k")->Unit(benchmark::kMillisecond);

void std_surface_tool(benchmark::State &state) {
    CoreTypes core;
    const std::vector<Corner> corners = make_corners();
    for (auto _ : state) {
        benchmark::DoNotOptimize(by_hand(corners));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(corners.size()));
}
BENCHMARK(std_surface_tool)->Name("std/surface_tool_index_100k")->Unit(benchmark::kMillisecond);

} // namespace
