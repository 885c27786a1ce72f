#include "core/math/tangent_space.h"

// Sections: reading the mesh into triangles; welding corners into vertices; each triangle's
// texture directions; handedness of triangles without UV area; groups and their frames at each
// vertex; corners of degenerate triangles; writing the frames.

#include <cstring>

#include "core/error/error_macros.h"
#include "core/math/math_funcs.h"
#include "core/templates/local_vector.h"
#include "core/templates/sort_array.h"

namespace {

// One corner of a triangle; triangle t owns corners 3t to 3t + 2.
struct Corner {
    Vector3 position;
    Vector3 normal; // unit (or zero when the caller's normal was zero)
    Vector2 uv;
    int face = 0;
    int face_corner = 0;
    bool writes = true; // false for a quad's diagonal corner already written by the quad's first triangle
    uint32_t vertex = 0; // welded vertex number
    Vector3 dir_s; // the triangle's texture directions projected into this corner's normal plane, unit or zero
    Vector3 dir_t;
    real_t angle = 0; // the triangle's angle at this corner, measured in the normal plane
    uint32_t frame = 0; // into the frame list
};

struct Triangle {
    Vector3 dir_s; // unit direction of increasing u; zero without UV area
    Vector3 dir_t; // of increasing v
    real_t magnitude_s = 0;
    real_t magnitude_t = 0;
    bool degenerate = false; // no position area: left out of every group
    bool has_uv_area = false; // false: takes its neighbours' handedness and adds no direction
    bool orientation_preserving = true;
};

struct Frame {
    Vector3 tangent;
    Vector3 bitangent;
    real_t magnitude_s = 1;
    real_t magnitude_t = 1;
    bool orientation_preserving = true;
};

// -- Reading the mesh ------------------------------------------------------------------------------

struct FaceReader {
    const TangentSpaceCallbacks &callbacks;
    void *user_data;

    Corner read(int p_face, int p_corner) const {
        Corner c;
        callbacks.get_position(user_data, c.position, p_face, p_corner);
        callbacks.get_normal(user_data, c.normal, p_face, p_corner);
        callbacks.get_tex_coord(user_data, c.uv, p_face, p_corner);
        c.normal = c.normal.normalized();
        c.face = p_face;
        c.face_corner = p_corner;
        return c;
    }
};

void read_triangles(const FaceReader &p_reader, LocalVector<Corner> &r_corners) {
    const int faces = p_reader.callbacks.get_face_count(p_reader.user_data);
    for (int f = 0; f < faces; f++) {
        const int count = p_reader.callbacks.get_vertex_count_of_face(p_reader.user_data, f);
        if (count != 3 && count != 4) {
            continue;
        }
        Corner c[4];
        for (int i = 0; i < count; i++) {
            c[i] = p_reader.read(f, i);
        }
        if (count == 3) {
            r_corners.push_back(c[0]);
            r_corners.push_back(c[1]);
            r_corners.push_back(c[2]);
            continue;
        }
        // The shorter diagonal makes the flatter pair of triangles; the second triangle writes only
        // the corner the first one lacks.
        const bool diagonal_02 =
            c[0].position.distance_squared_to(c[2].position) <= c[1].position.distance_squared_to(c[3].position);
        const int first[3] = {0, 1, diagonal_02 ? 2 : 3};
        const int second[3] = {diagonal_02 ? 0 : 1, 2, 3};
        for (int i : first) {
            r_corners.push_back(c[i]);
        }
        for (int i : second) {
            Corner corner = c[i];
            corner.writes = (diagonal_02 ? i == 3 : i == 2);
            r_corners.push_back(corner);
        }
    }
}

// -- Welding ---------------------------------------------------------------------------------------

// A float's bits with -0 read as +0, so that equal values give equal keys.
uint32_t key_bits(real_t p_value) {
    float v = float(p_value);
    if (v == 0) {
        v = 0;
    }
    uint32_t bits;
    memcpy(&bits, &v, sizeof(bits));
    return bits;
}

struct WeldEntry {
    uint32_t key[8];
    uint32_t corner;
};

struct WeldEntryLess {
    bool operator()(const WeldEntry &p_a, const WeldEntry &p_b) const {
        for (int i = 0; i < 8; i++) {
            if (p_a.key[i] != p_b.key[i]) {
                return p_a.key[i] < p_b.key[i];
            }
        }
        return p_a.corner < p_b.corner;
    }
};

// Numbers the vertices in order of their first corner; returns the vertex count.
uint32_t weld(LocalVector<Corner> &r_corners) {
    LocalVector<WeldEntry> entries;
    entries.resize(r_corners.size());
    for (uint32_t i = 0; i < r_corners.size(); i++) {
        const Corner &c = r_corners[i];
        const real_t values[8] = {c.position.x, c.position.y, c.position.z, c.normal.x,
                                  c.normal.y,   c.normal.z,   c.uv.x,       c.uv.y};
        for (int k = 0; k < 8; k++) {
            entries[i].key[k] = key_bits(values[k]);
        }
        entries[i].corner = i;
    }
    SortArray<WeldEntry, WeldEntryLess>().sort(entries.ptr(), entries.size());
    // Each run of equal keys takes the number of its first corner, renumbered afterwards.
    LocalVector<uint32_t> first_of_run;
    first_of_run.resize(r_corners.size());
    for (uint32_t i = 0; i < entries.size(); i++) {
        const bool starts_run = i == 0 || memcmp(entries[i].key, entries[i - 1].key, sizeof(entries[i].key)) != 0;
        first_of_run[entries[i].corner] = starts_run ? entries[i].corner : first_of_run[entries[i - 1].corner];
    }
    LocalVector<uint32_t> number;
    number.resize(r_corners.size());
    uint32_t count = 0;
    for (uint32_t i = 0; i < r_corners.size(); i++) {
        if (first_of_run[i] == i) {
            number[i] = count++;
        }
        r_corners[i].vertex = number[first_of_run[i]];
    }
    return count;
}

// -- Texture directions ----------------------------------------------------------------------------

Triangle measure_triangle(const Corner *p_c) {
    Triangle t;
    const Vector3 d1 = p_c[1].position - p_c[0].position;
    const Vector3 d2 = p_c[2].position - p_c[0].position;
    t.degenerate = d1.cross(d2) == Vector3();
    const Vector2 s1 = p_c[1].uv - p_c[0].uv;
    const Vector2 s2 = p_c[2].uv - p_c[0].uv;
    // Twice the signed UV area; the derivatives below are scaled by it.
    const real_t area = s1.x * s2.y - s1.y * s2.x;
    t.orientation_preserving = area > 0;
    if (area == 0 || !Math::is_finite(area)) {
        return t;
    }
    const Vector3 os = d1 * s2.y - d2 * s1.y; // area * dP/du
    const Vector3 ot = d2 * s1.x - d1 * s2.x; // area * dP/dv
    const real_t length_s = os.length();
    const real_t length_t = ot.length();
    const real_t sign = area > 0 ? 1 : -1;
    if (length_s > 0) {
        t.dir_s = os * (sign / length_s);
    }
    if (length_t > 0) {
        t.dir_t = ot * (sign / length_t);
    }
    t.magnitude_s = length_s / Math::abs(area);
    t.magnitude_t = length_t / Math::abs(area);
    t.has_uv_area = t.magnitude_s > 0 && t.magnitude_t > 0 && Math::is_finite(t.magnitude_s) &&
                    Math::is_finite(t.magnitude_t);
    if (!t.has_uv_area) {
        t.dir_s = Vector3();
        t.dir_t = Vector3();
    }
    return t;
}

Vector3 in_plane(const Vector3 &p_v, const Vector3 &p_normal) {
    return p_v - p_normal * p_normal.dot(p_v);
}

void measure_corners(LocalVector<Corner> &r_corners, const LocalVector<Triangle> &p_triangles) {
    for (uint32_t i = 0; i < r_corners.size(); i++) {
        Corner &c = r_corners[i];
        const uint32_t base = i - i % 3;
        const uint32_t k = i % 3;
        const Triangle &t = p_triangles[i / 3];
        c.dir_s = in_plane(t.dir_s, c.normal).normalized();
        c.dir_t = in_plane(t.dir_t, c.normal).normalized();
        const Vector3 to_next = in_plane(r_corners[base + (k + 1) % 3].position - c.position, c.normal).normalized();
        const Vector3 to_prev = in_plane(r_corners[base + (k + 2) % 3].position - c.position, c.normal).normalized();
        c.angle = Math::acos(CLAMP(to_next.dot(to_prev), real_t(-1), real_t(1)));
    }
}

// -- Handedness of triangles without UV area -------------------------------------------------------

struct Edge {
    uint32_t a; // the lower vertex number
    uint32_t b;
    uint32_t triangle;
};

struct EdgeLess {
    bool operator()(const Edge &p_x, const Edge &p_y) const {
        if (p_x.a != p_y.a) {
            return p_x.a < p_y.a;
        }
        if (p_x.b != p_y.b) {
            return p_x.b < p_y.b;
        }
        return p_x.triangle < p_y.triangle;
    }
};

// A triangle without UV area takes the handedness of the nearest triangle with one, across shared
// edges (ties go to the earlier triangle); one that reaches none keeps right-handed.
void spread_handedness(const LocalVector<Corner> &p_corners, LocalVector<Triangle> &r_triangles) {
    bool any_without_area = false;
    for (uint32_t t = 0; t < r_triangles.size(); t++) {
        any_without_area = any_without_area || (!r_triangles[t].degenerate && !r_triangles[t].has_uv_area);
    }
    if (!any_without_area) {
        return;
    }
    LocalVector<Edge> edges;
    for (uint32_t t = 0; t < r_triangles.size(); t++) {
        if (r_triangles[t].degenerate) {
            continue;
        }
        for (uint32_t k = 0; k < 3; k++) {
            const uint32_t u = p_corners[t * 3 + k].vertex;
            const uint32_t v = p_corners[t * 3 + (k + 1) % 3].vertex;
            edges.push_back(Edge{MIN(u, v), MAX(u, v), t});
        }
    }
    SortArray<Edge, EdgeLess>().sort(edges.ptr(), edges.size());
    // Per triangle, where each of its edges sits in the sorted list, and each run's bounds.
    LocalVector<uint32_t> run_begin;
    LocalVector<uint32_t> run_end;
    run_begin.resize(edges.size());
    run_end.resize(edges.size());
    for (uint32_t i = 0; i < edges.size();) {
        uint32_t j = i + 1;
        while (j < edges.size() && edges[j].a == edges[i].a && edges[j].b == edges[i].b) {
            j++;
        }
        for (uint32_t k = i; k < j; k++) {
            run_begin[k] = i;
            run_end[k] = j;
        }
        i = j;
    }
    LocalVector<LocalVector<uint32_t>> edge_slots;
    edge_slots.resize(r_triangles.size());
    for (uint32_t i = 0; i < edges.size(); i++) {
        edge_slots[edges[i].triangle].push_back(i);
    }

    LocalVector<uint8_t> settled;
    settled.resize(r_triangles.size());
    LocalVector<uint32_t> queue;
    for (uint32_t t = 0; t < r_triangles.size(); t++) {
        settled[t] = r_triangles[t].has_uv_area;
        if (settled[t] && !r_triangles[t].degenerate) {
            queue.push_back(t);
        }
    }
    for (uint32_t head = 0; head < queue.size(); head++) {
        const uint32_t t = queue[head];
        for (uint32_t s = 0; s < edge_slots[t].size(); s++) {
            const uint32_t slot = edge_slots[t][s];
            for (uint32_t i = run_begin[slot]; i < run_end[slot]; i++) {
                const uint32_t n = edges[i].triangle;
                if (settled[n]) {
                    continue;
                }
                settled[n] = 1;
                r_triangles[n].orientation_preserving = r_triangles[t].orientation_preserving;
                queue.push_back(n);
            }
        }
    }
    for (uint32_t t = 0; t < r_triangles.size(); t++) {
        if (!settled[t]) {
            r_triangles[t].orientation_preserving = true;
        }
    }
}

// -- Groups and frames -----------------------------------------------------------------------------

// A unit vector perpendicular to p_normal: +x made perpendicular, or +y when the normal lies near x.
Vector3 any_perpendicular(const Vector3 &p_normal) {
    const Vector3 axis = Math::abs(p_normal.x) < 0.9f ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
    return in_plane(axis, p_normal).normalized();
}

// Fills in a tangent or bitangent that the texture did not give, from the other one and the
// handedness; with neither, a perpendicular of the normal.
void complete_frame(Frame &r_frame, const Vector3 &p_normal) {
    const real_t sign = r_frame.orientation_preserving ? 1 : -1;
    if (r_frame.tangent == Vector3() && r_frame.bitangent != Vector3()) {
        r_frame.tangent = (r_frame.bitangent.cross(p_normal) * sign).normalized();
    }
    if (r_frame.tangent == Vector3()) {
        r_frame.tangent = p_normal == Vector3() ? Vector3(1, 0, 0) : any_perpendicular(p_normal);
    }
    if (r_frame.bitangent == Vector3()) {
        r_frame.bitangent = (p_normal.cross(r_frame.tangent) * sign).normalized();
        if (r_frame.bitangent == Vector3()) {
            r_frame.bitangent = Vector3(0, 1, 0);
        }
    }
}

struct GroupEntry {
    uint32_t other_vertex; // a vertex the corner's triangle shares an edge with
    uint32_t handedness;
    uint32_t member; // index into the vertex's corner list
};

struct GroupEntryLess {
    bool operator()(const GroupEntry &p_x, const GroupEntry &p_y) const {
        if (p_x.other_vertex != p_y.other_vertex) {
            return p_x.other_vertex < p_y.other_vertex;
        }
        if (p_x.handedness != p_y.handedness) {
            return p_x.handedness < p_y.handedness;
        }
        return p_x.member < p_y.member;
    }
};

uint32_t find_root(LocalVector<uint32_t> &r_parent, uint32_t p_i) {
    while (r_parent[p_i] != p_i) {
        r_parent[p_i] = r_parent[r_parent[p_i]];
        p_i = r_parent[p_i];
    }
    return p_i;
}

class FrameBuilder {
    LocalVector<Corner> &corners;
    const LocalVector<Triangle> &triangles;
    const real_t threshold_cos;
    // Scratch reused from vertex to vertex.
    LocalVector<GroupEntry> entries;
    LocalVector<uint32_t> parent;
    LocalVector<uint32_t> members;
    LocalVector<uint8_t> taken;

    bool has_direction(uint32_t p_corner) const { return triangles[p_corner / 3].has_uv_area; }

    bool similar(uint32_t p_a, uint32_t p_b) const {
        if (!has_direction(p_a) || !has_direction(p_b)) {
            return true;
        }
        return corners[p_a].dir_s.dot(corners[p_b].dir_s) > threshold_cos &&
               corners[p_a].dir_t.dot(corners[p_b].dir_t) > threshold_cos;
    }

    // One frame for the corners of p_subgroup.
    Frame sum_frame(const LocalVector<uint32_t> &p_subgroup) const {
        Frame frame;
        Vector3 sum_s;
        Vector3 sum_t;
        real_t magnitude_s = 0;
        real_t magnitude_t = 0;
        real_t weight = 0;
        for (uint32_t i = 0; i < p_subgroup.size(); i++) {
            const uint32_t c = p_subgroup[i];
            const Corner &corner = corners[c];
            sum_s += corner.dir_s * corner.angle;
            sum_t += corner.dir_t * corner.angle;
            if (has_direction(c)) {
                magnitude_s += triangles[c / 3].magnitude_s * corner.angle;
                magnitude_t += triangles[c / 3].magnitude_t * corner.angle;
                weight += corner.angle;
            }
        }
        frame.tangent = sum_s.normalized();
        frame.bitangent = sum_t.normalized();
        if (weight > 0) {
            frame.magnitude_s = magnitude_s / weight;
            frame.magnitude_t = magnitude_t / weight;
        }
        frame.orientation_preserving = triangles[p_subgroup[0] / 3].orientation_preserving;
        complete_frame(frame, corners[p_subgroup[0]].normal);
        return frame;
    }

public:
    LocalVector<Frame> frames;

    FrameBuilder(LocalVector<Corner> &r_corners, const LocalVector<Triangle> &p_triangles, real_t p_threshold_cos) :
            corners(r_corners), triangles(p_triangles), threshold_cos(p_threshold_cos) {}

    // p_at: the corners of one vertex (no degenerate triangle among them), in corner order.
    void build_vertex(const uint32_t *p_at, uint32_t p_count) {
        // Corners whose triangles share an edge at this vertex and agree in handedness join.
        entries.clear();
        parent.resize(p_count);
        for (uint32_t m = 0; m < p_count; m++) {
            parent[m] = m;
            const uint32_t c = p_at[m];
            const uint32_t base = c - c % 3;
            const uint32_t k = c % 3;
            const uint32_t handedness = triangles[c / 3].orientation_preserving ? 1 : 0;
            entries.push_back(GroupEntry{corners[base + (k + 1) % 3].vertex, handedness, m});
            entries.push_back(GroupEntry{corners[base + (k + 2) % 3].vertex, handedness, m});
        }
        SortArray<GroupEntry, GroupEntryLess>().sort(entries.ptr(), entries.size());
        for (uint32_t i = 1; i < entries.size(); i++) {
            if (entries[i].other_vertex == entries[i - 1].other_vertex &&
                entries[i].handedness == entries[i - 1].handedness) {
                const uint32_t a = find_root(parent, entries[i].member);
                const uint32_t b = find_root(parent, entries[i - 1].member);
                parent[MAX(a, b)] = MIN(a, b);
            }
        }
        // Each group in the order of its first corner; within it, each corner not yet taken seeds a
        // subgroup of the later corners whose directions are close enough to its own.
        taken.resize(p_count);
        for (uint32_t m = 0; m < p_count; m++) {
            taken[m] = 0;
        }
        for (uint32_t seed = 0; seed < p_count; seed++) {
            if (taken[seed]) {
                continue;
            }
            const uint32_t group = find_root(parent, seed);
            members.clear();
            for (uint32_t m = seed; m < p_count; m++) {
                if (!taken[m] && find_root(parent, m) == group && similar(p_at[seed], p_at[m])) {
                    taken[m] = 1;
                    members.push_back(p_at[m]);
                }
            }
            const uint32_t frame = frames.size();
            frames.push_back(sum_frame(members));
            for (uint32_t i = 0; i < members.size(); i++) {
                corners[members[i]].frame = frame;
            }
        }
    }
};

} // namespace

bool generate_tangent_space(const TangentSpaceCallbacks &p_callbacks, void *p_user_data, real_t p_angular_threshold) {
    ERR_FAIL_COND_V(!p_callbacks.get_face_count || !p_callbacks.get_vertex_count_of_face ||
                        !p_callbacks.get_position || !p_callbacks.get_normal || !p_callbacks.get_tex_coord,
                    false);
    LocalVector<Corner> corners;
    read_triangles(FaceReader{p_callbacks, p_user_data}, corners);
    if (corners.size() == 0) {
        return false;
    }
    const uint32_t vertex_count = weld(corners);

    LocalVector<Triangle> triangles;
    triangles.resize(corners.size() / 3);
    for (uint32_t t = 0; t < triangles.size(); t++) {
        triangles[t] = measure_triangle(&corners[t * 3]);
    }
    measure_corners(corners, triangles);
    spread_handedness(corners, triangles);

    // The corners of each vertex, degenerate triangles left out, in corner order.
    LocalVector<uint32_t> vertex_begin;
    vertex_begin.resize(vertex_count + 1);
    for (uint32_t v = 0; v <= vertex_count; v++) {
        vertex_begin[v] = 0;
    }
    for (uint32_t c = 0; c < corners.size(); c++) {
        if (!triangles[c / 3].degenerate) {
            vertex_begin[corners[c].vertex + 1]++;
        }
    }
    for (uint32_t v = 0; v < vertex_count; v++) {
        vertex_begin[v + 1] += vertex_begin[v];
    }
    LocalVector<uint32_t> by_vertex;
    by_vertex.resize(vertex_begin[vertex_count]);
    LocalVector<uint32_t> fill;
    fill.resize(vertex_count);
    for (uint32_t v = 0; v < vertex_count; v++) {
        fill[v] = vertex_begin[v];
    }
    for (uint32_t c = 0; c < corners.size(); c++) {
        if (!triangles[c / 3].degenerate) {
            by_vertex[fill[corners[c].vertex]++] = c;
        }
    }

    FrameBuilder builder(corners, triangles, Math::cos(p_angular_threshold * real_t(Math_PI / 180)));
    for (uint32_t v = 0; v < vertex_count; v++) {
        if (vertex_begin[v + 1] > vertex_begin[v]) {
            builder.build_vertex(&by_vertex[vertex_begin[v]], vertex_begin[v + 1] - vertex_begin[v]);
        }
    }

    // A corner of a degenerate triangle takes the frame of its vertex's first corner on a sound
    // triangle; a vertex with none gets a frame from its normal alone.
    for (uint32_t c = 0; c < corners.size(); c++) {
        if (!triangles[c / 3].degenerate) {
            continue;
        }
        const uint32_t v = corners[c].vertex;
        if (vertex_begin[v + 1] > vertex_begin[v]) {
            corners[c].frame = corners[by_vertex[vertex_begin[v]]].frame;
            continue;
        }
        Frame frame;
        complete_frame(frame, corners[c].normal);
        corners[c].frame = builder.frames.size();
        builder.frames.push_back(frame);
    }

    for (uint32_t i = 0; i < corners.size(); i++) {
        const Corner &c = corners[i];
        if (!c.writes) {
            continue;
        }
        const Frame &frame = builder.frames[c.frame];
        if (p_callbacks.set_tangent_basic) {
            p_callbacks.set_tangent_basic(p_user_data, frame.tangent, frame.orientation_preserving ? 1 : -1, c.face,
                                          c.face_corner);
        }
        if (p_callbacks.set_tangent) {
            p_callbacks.set_tangent(p_user_data, frame.tangent, frame.bitangent, frame.magnitude_s, frame.magnitude_t,
                                    frame.orientation_preserving, c.face, c.face_corner);
        }
    }
    return true;
}
