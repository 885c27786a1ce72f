#include "core/math/quick_hull.h"

#include "core/templates/local_vector.h"
#include "core/templates/map.h"
#include "core/math/aabb.h"
#include "core/templates/set.h"

bool QuickHull::warnings_enabled = true;

namespace {

typedef QuickHull::QuickFace QuickFace;
typedef QuickHull::EdgeKey EdgeKey;
typedef Geometry::MeshData::Face MeshFace;

// Equal points are found on this grid: the single-precision 0.0001.
const real_t DUPLICATE_STEP = 0.0001f;

struct FaceOrderByPointCount {
    bool operator()(const QuickFace &p_left, const QuickFace &p_right) const {
        return p_left.points_over.size() < p_right.points_over.size();
    }
};

// The plane through three points with its normal turned away from p_center.
Plane outward_plane(const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_c, const Vector3 &p_center,
                    uint32_t *r_vertices) {
    Plane plane(p_a, p_b, p_c);
    if (plane.is_point_over(p_center)) {
        SWAP(r_vertices[0], r_vertices[1]);
        plane = -plane;
    }
    return plane;
}

// Position of p_index in r_list, appended when absent.
int output_index_of(int p_index, LocalVector<int> &r_list) {
    const int64_t found = r_list.find(p_index);
    if (found >= 0) {
        return (int)found;
    }
    r_list.push_back(p_index);
    return (int)r_list.size() - 1;
}

template <class T> using EdgeFaces = QuickHull::EdgeFaces<T>;
template <class T> using EdgeMap = Map<EdgeKey, EdgeFaces<T>>;

// Files the face p_face, whose corners are p_vertices, on the side of each of its three edges.
template <class T>
void record_edges(const uint32_t *p_vertices, typename List<T>::Element *p_face, EdgeMap<T> &r_edges) {
    for (int i = 0; i < 3; i++) {
        const uint32_t a = p_vertices[i];
        const uint32_t b = p_vertices[(i + 1) % 3];
        const EdgeKey e(a, b);
        typename EdgeMap<T>::Element *F = r_edges.find(e);
        if (!F) {
            F = r_edges.insert(e, EdgeFaces<T>());
        }
        if (e.vertices[0] == a) {
            F->get().left = p_face; // the walk runs from the smaller index to the larger
        } else {
            F->get().right = p_face;
        }
    }
}

// Repeated points: the first of each snapped position stands for all.
void mark_distinct_points(const Vector3 *p_points, int p_count, bool *r_valid) {
    Set<Vector3> valid_cache;
    for (int i = 0; i < p_count; i++) {
        const Vector3 sp = p_points[i].snapped(Vector3(DUPLICATE_STEP, DUPLICATE_STEP, DUPLICATE_STEP));
        if (valid_cache.has(sp)) {
            r_valid[i] = false;
        } else {
            r_valid[i] = true;
            valid_cache.insert(sp);
        }
    }
}

// The initial simplex: the extremes along the box's longest axis, the point farthest from their line,
// and the point farthest from the plane of those three. Answers that last distance, its height.
real_t initial_simplex(const Vector3 *p_points, const bool *p_valid, int p_count, const AABB &p_aabb,
                       int r_simplex[4]) {
    int longest_axis = 0;
    if (p_aabb.size.y > p_aabb.size.x) {
        longest_axis = 1;
    }
    if (p_aabb.size.z > MAX(p_aabb.size.x, p_aabb.size.y)) {
        longest_axis = 2;
    }

    real_t max = 0;
    real_t min = 0;
    for (int i = 0; i < p_count; i++) {
        if (!p_valid[i]) {
            continue;
        }
        const real_t d = p_points[i][longest_axis];
        if (i == 0 || d < min) {
            r_simplex[0] = i;
            min = d;
        }
        if (i == 0 || d > max) {
            r_simplex[1] = i;
            max = d;
        }
    }

    const Vector3 rel12 = p_points[r_simplex[0]] - p_points[r_simplex[1]];
    real_t maxd = 0;
    for (int i = 0; i < p_count; i++) {
        if (!p_valid[i]) {
            continue;
        }
        const Vector3 n = rel12.cross(p_points[r_simplex[0]] - p_points[i]).cross(rel12).normalized();
        const real_t d = Math::abs(n.dot(p_points[r_simplex[0]]) - n.dot(p_points[i]));
        if (i == 0 || d > maxd) {
            maxd = d;
            r_simplex[2] = i;
        }
    }

    real_t height = 0;
    const Plane p(p_points[r_simplex[0]], p_points[r_simplex[1]], p_points[r_simplex[2]]);
    for (int i = 0; i < p_count; i++) {
        if (!p_valid[i]) {
            continue;
        }
        const real_t d = Math::abs(p.distance_to(p_points[i]));
        if (i == 0 || d > height) {
            height = d;
            r_simplex[3] = i;
        }
    }
    return height;
}

// The four faces of the simplex, each other point assigned to the first face it lies clearly over.
// Faces with points gather at the back.
void initial_faces(const Vector3 *p_points, const bool *p_valid, int p_count, const int p_simplex[4],
                   const Vector3 &p_center, real_t p_over_tolerance, List<QuickFace> &r_faces) {
    static const int face_order[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
    for (int i = 0; i < 4; i++) {
        QuickFace f;
        for (int j = 0; j < 3; j++) {
            f.vertices[j] = (uint32_t)p_simplex[face_order[i][j]];
        }
        f.plane = outward_plane(p_points[f.vertices[0]], p_points[f.vertices[1]], p_points[f.vertices[2]], p_center,
                                f.vertices);
        r_faces.push_back(f);
    }

    for (int i = 0; i < p_count; i++) {
        if (!p_valid[i] || i == p_simplex[0] || i == p_simplex[1] || i == p_simplex[2] || i == p_simplex[3]) {
            continue;
        }
        for (List<QuickFace>::Element *E = r_faces.front(); E; E = E->next()) {
            if (E->get().plane.distance_to(p_points[i]) > p_over_tolerance) {
                E->get().points_over.push_back(i);
                break;
            }
        }
    }

    r_faces.sort_custom<FaceOrderByPointCount>();
}

// The place in p_face.points_over of the point farthest over the face, or -1 when none is strictly
// over it.
int farthest_point_over(const QuickFace &p_face, const Vector3 *p_points) {
    int next = -1;
    real_t next_d = 0;
    for (int i = 0; i < p_face.points_over.size(); i++) {
        const real_t d = p_face.plane.distance_to(p_points[p_face.points_over[i]]);
        if (d > next_d) {
            next_d = d;
            next = i;
        }
    }
    return next;
}

// Adds point p_vertex to the hull: the faces it sees give way to a fan from their horizon to it, and
// their other points move to the new faces. Finished faces go to the front, so the back always holds
// one with work left.
void add_point(int p_vertex, const Vector3 *p_points, const Vector3 &p_center, real_t p_over_tolerance,
               List<QuickFace> &r_faces) {
    const Vector3 v = p_points[p_vertex];

    // Faces the new point sees, and their edges.
    List<List<QuickFace>::Element *> lit_faces;
    EdgeMap<QuickFace> lit_edges;
    for (List<QuickFace>::Element *E = r_faces.front(); E; E = E->next()) {
        if (E->get().plane.distance_to(v) <= 0) {
            continue;
        }
        lit_faces.push_back(E);
        record_edges<QuickFace>(E->get().vertices, E, lit_edges);
    }

    // The horizon: edges with a lit face on one side only, each fanned to the new point.
    List<List<QuickFace>::Element *> new_faces;
    for (EdgeMap<QuickFace>::Element *E = lit_edges.front(); E; E = E->next()) {
        if (E->get().left && E->get().right) {
            continue;
        }
        QuickFace face;
        face.vertices[0] = (uint32_t)p_vertex;
        face.vertices[1] = E->key().vertices[0];
        face.vertices[2] = E->key().vertices[1];
        face.plane = outward_plane(p_points[face.vertices[0]], p_points[face.vertices[1]], p_points[face.vertices[2]],
                                   p_center, face.vertices);
        new_faces.push_back(r_faces.push_back(face));
    }

    // The lit faces' other points move to the first new face they lie clearly over.
    for (List<List<QuickFace>::Element *>::Element *L = lit_faces.front(); L; L = L->next()) {
        const QuickFace &lf = L->get()->get();
        for (int i = 0; i < lf.points_over.size(); i++) {
            const int point = lf.points_over[i];
            if (point == p_vertex) {
                continue;
            }
            for (List<List<QuickFace>::Element *>::Element *N = new_faces.front(); N; N = N->next()) {
                QuickFace &nf = N->get()->get();
                if (nf.plane.distance_to(p_points[point]) > p_over_tolerance) {
                    nf.points_over.push_back(point);
                    break;
                }
            }
        }
    }

    for (List<List<QuickFace>::Element *>::Element *L = lit_faces.front(); L; L = L->next()) {
        r_faces.erase(L->get());
    }
    for (List<List<QuickFace>::Element *>::Element *N = new_faces.front(); N; N = N->next()) {
        if (N->get()->get().points_over.empty()) {
            r_faces.move_to_front(N->get());
        }
    }
}

// The hull's triangles as mesh faces, and the faces on either side of every edge.
void triangles_to_mesh_faces(const List<QuickFace> &p_faces, List<MeshFace> &r_faces, EdgeMap<MeshFace> &r_edges) {
    for (const List<QuickFace>::Element *E = p_faces.front(); E; E = E->next()) {
        MeshFace f;
        f.plane = E->get().plane;
        for (int i = 0; i < 3; i++) {
            f.indices.push_back((int)E->get().vertices[i]);
        }
        record_edges<MeshFace>(E->get().vertices, r_faces.push_back(f), r_edges);
    }
}

// What the merge met that a consistent hull never has; build reports each kind once.
struct MergeAnomalies {
    bool no_edge = false;       // an outline edge with no record
    bool own_neighbour = false; // a face on both sides of an edge
    bool no_neighbour = false;  // an edge with one face only
    bool no_next_edge = false;  // a spliced edge with no record
};

// Merges neighbours of one plane: O's outline is spliced into E's at the shared edge.
Error merge_coplanar_faces(List<MeshFace> &r_faces, EdgeMap<MeshFace> &r_edges, MergeAnomalies &r_anomalies) {
    for (List<MeshFace>::Element *E = r_faces.front(); E; E = E->next()) {
        MeshFace &f = E->get();
        for (int i = 0; i < f.indices.size(); i++) {
            const int a = f.indices[i];
            const int b = f.indices[(i + 1) % f.indices.size()];
            const EdgeKey e((uint32_t)a, (uint32_t)b);

            EdgeMap<MeshFace>::Element *F = r_edges.find(e);
            if (!F) {
                r_anomalies.no_edge = true;
                continue;
            }

            List<MeshFace>::Element *O = F->get().left == E ? F->get().right : F->get().left;
            if (O == E) {
                r_anomalies.own_neighbour = true;
                continue;
            }
            if (!O) {
                r_anomalies.no_neighbour = true;
                continue;
            }
            if (!O->get().plane.is_equal_approx(f.plane)) {
                continue;
            }

            const Vector<int> &o_indices = O->get().indices;
            const int o_index_size = o_indices.size();
            for (int j = 0; j < o_index_size; j++) {
                if (o_indices[j] != a) {
                    continue;
                }
                for (int k = 0; k < o_index_size; k++) {
                    const int idx = o_indices[(j + k) % o_index_size];
                    const int idxn = o_indices[(j + k + 1) % o_index_size];
                    if (idx == b && idxn == a) {
                        break; // back at the shared edge
                    }
                    if (idx != a) {
                        ERR_FAIL_COND_V(f.indices.insert(i + 1, idx) != OK, ERR_OUT_OF_MEMORY);
                        i++;
                    }
                    EdgeMap<MeshFace>::Element *F2 = r_edges.find(EdgeKey((uint32_t)idx, (uint32_t)idxn));
                    if (!F2) {
                        r_anomalies.no_next_edge = true;
                        continue;
                    }
                    if (F2->get().left == O) {
                        F2->get().left = E;
                    } else if (F2->get().right == O) {
                        F2->get().right = E;
                    }
                }
                break;
            }

            for (EdgeMap<MeshFace>::Element *G = r_edges.front(); G; G = G->next()) {
                if (G->get().left == O) {
                    G->get().left = nullptr;
                }
                if (G->get().right == O) {
                    G->get().right = nullptr;
                }
            }
            r_edges.erase(F);
            r_faces.erase(O);
        }
    }
    return OK;
}

// Faces and edges, then only the points they use, renumbered into that compacted list.
Error write_mesh(const List<MeshFace> &p_faces, const EdgeMap<MeshFace> &p_edges, const Vector3 *p_points,
                 Geometry::MeshData &r_mesh) {
    r_mesh.faces.clear();
    ERR_FAIL_COND_V(r_mesh.faces.resize(p_faces.size()) != OK, ERR_OUT_OF_MEMORY);
    int idx = 0;
    for (const List<MeshFace>::Element *E = p_faces.front(); E; E = E->next()) {
        r_mesh.faces.write[idx++] = E->get();
    }
    ERR_FAIL_COND_V(r_mesh.edges.resize(p_edges.size()) != OK, ERR_OUT_OF_MEMORY);
    idx = 0;
    for (const EdgeMap<MeshFace>::Element *E = p_edges.front(); E; E = E->next()) {
        Geometry::MeshData::Edge e;
        e.a = (int)E->key().vertices[0];
        e.b = (int)E->key().vertices[1];
        r_mesh.edges.write[idx++] = e;
    }

    LocalVector<int> used_points;
    for (int i = 0; i < r_mesh.faces.size(); i++) {
        MeshFace &face = r_mesh.faces.write[i];
        int *indices = face.indices.ptrw();
        for (int j = 0; j < face.indices.size(); j++) {
            indices[j] = output_index_of(indices[j], used_points);
        }
    }
    for (int i = 0; i < r_mesh.edges.size(); i++) {
        Geometry::MeshData::Edge &edge = r_mesh.edges.write[i];
        edge.a = output_index_of(edge.a, used_points);
        edge.b = output_index_of(edge.b, used_points);
    }

    ERR_FAIL_COND_V(r_mesh.vertices.resize((int)used_points.size()) != OK, ERR_OUT_OF_MEMORY);
    for (uint32_t i = 0; i < used_points.size(); i++) {
        r_mesh.vertices.write[(int)i] = p_points[used_points[i]];
    }
    return OK;
}

} // namespace

Error QuickHull::build(const Vector<Vector3> &p_points, Geometry::MeshData &r_mesh, real_t p_epsilon) {
    AABB aabb;
    aabb.enclose_points(p_points);
    if (aabb.size == Vector3()) {
        return ERR_CANT_CREATE;
    }

    const Vector3 *points = p_points.ptr();
    const int point_count = p_points.size();

    Vector<bool> valid_points;
    ERR_FAIL_COND_V(valid_points.resize(point_count) != OK, ERR_OUT_OF_MEMORY);
    mark_distinct_points(points, point_count, valid_points.ptrw());
    const bool *valid = valid_points.ptr();

    int simplex[4] = {0, 0, 0, 0};
    // Points on one line or in one plane give a flat simplex: its faces would have no normal and
    // every point would be dropped, so there is no hull to build.
    if (!(initial_simplex(points, valid, point_count, aabb, simplex) > 0)) {
        return ERR_CANT_CREATE;
    }
    const Vector3 center = (points[simplex[0]] + points[simplex[1]] + points[simplex[2]] + points[simplex[3]]) * 0.25f;
    const real_t over_tolerance = p_epsilon * (aabb.size.x + aabb.size.y + aabb.size.z);

    List<QuickFace> faces;
    initial_faces(points, valid, point_count, simplex, center, over_tolerance, faces);

    uint32_t passes_left = 0xFFFFFFFFu;
    // A float hull could in principle light every face; the list is then empty and the loop stops.
    while (passes_left-- > 0 && !faces.empty() && faces.back()->get().points_over.size() > 0) {
        const QuickFace &f = faces.back()->get();
        const int next = farthest_point_over(f, points);
        ERR_FAIL_COND_V(next == -1, ERR_BUG);
        add_point(f.points_over[next], points, center, over_tolerance, faces);
    }

    List<MeshFace> ret_faces;
    EdgeMap<MeshFace> ret_edges;
    triangles_to_mesh_faces(faces, ret_faces, ret_edges);
    MergeAnomalies anomalies;
    const Error merged = merge_coplanar_faces(ret_faces, ret_edges, anomalies);
    ERR_FAIL_COND_V(merged != OK, merged);

    if (warnings_enabled) {
        if (anomalies.no_edge) {
            WARN_PRINT("QuickHull : !F");
        }
        if (anomalies.own_neighbour) {
            WARN_PRINT("QuickHull : O == E");
        }
        if (anomalies.no_neighbour) {
            WARN_PRINT("QuickHull : O == nullptr");
        }
        if (anomalies.no_next_edge) {
            WARN_PRINT("QuickHull : !F2");
        }
    }

    return write_mesh(ret_faces, ret_edges, points, r_mesh);
}
