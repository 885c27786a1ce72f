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

} // namespace

Error QuickHull::build(const Vector<Vector3> &p_points, Geometry::MeshData &r_mesh, real_t p_epsilon) {
    // -- Box --------------------------------------------------------------------------------------
    AABB aabb;
    aabb.enclose_points(p_points);
    if (aabb.size == Vector3()) {
        return ERR_CANT_CREATE;
    }

    const Vector3 *points = p_points.ptr();
    const int point_count = p_points.size();

    // -- Repeated points: the first of each snapped position stands for all ------------------------
    Vector<bool> valid_points;
    valid_points.resize(point_count);
    {
        Set<Vector3> valid_cache;
        bool *valid = valid_points.ptrw();
        for (int i = 0; i < point_count; i++) {
            const Vector3 sp = points[i].snapped(Vector3(DUPLICATE_STEP, DUPLICATE_STEP, DUPLICATE_STEP));
            if (valid_cache.has(sp)) {
                valid[i] = false;
            } else {
                valid[i] = true;
                valid_cache.insert(sp);
            }
        }
    }
    const bool *valid = valid_points.ptr();

    // -- Initial simplex ----------------------------------------------------------------------------
    int simplex[4] = {0, 0, 0, 0};
    {
        int longest_axis = 0;
        if (aabb.size.y > aabb.size.x) {
            longest_axis = 1;
        }
        if (aabb.size.z > MAX(aabb.size.x, aabb.size.y)) {
            longest_axis = 2;
        }

        real_t max = 0;
        real_t min = 0;
        for (int i = 0; i < point_count; i++) {
            if (!valid[i]) {
                continue;
            }
            const real_t d = points[i][longest_axis];
            if (i == 0 || d < min) {
                simplex[0] = i;
                min = d;
            }
            if (i == 0 || d > max) {
                simplex[1] = i;
                max = d;
            }
        }
    }
    {
        // The farthest point from the line through the first two.
        const Vector3 rel12 = points[simplex[0]] - points[simplex[1]];
        real_t maxd = 0;
        for (int i = 0; i < point_count; i++) {
            if (!valid[i]) {
                continue;
            }
            const Vector3 n = rel12.cross(points[simplex[0]] - points[i]).cross(rel12).normalized();
            const real_t d = Math::abs(n.dot(points[simplex[0]]) - n.dot(points[i]));
            if (i == 0 || d > maxd) {
                maxd = d;
                simplex[2] = i;
            }
        }
    }
    real_t simplex_height = 0;
    {
        // The farthest point from the plane through the first three.
        const Plane p(points[simplex[0]], points[simplex[1]], points[simplex[2]]);
        for (int i = 0; i < point_count; i++) {
            if (!valid[i]) {
                continue;
            }
            const real_t d = Math::abs(p.distance_to(points[i]));
            if (i == 0 || d > simplex_height) {
                simplex_height = d;
                simplex[3] = i;
            }
        }
    }
    // Points on one line or in one plane give a flat simplex: its faces would have no normal and
    // every point would be dropped, so there is no hull to build.
    if (!(simplex_height > 0)) {
        return ERR_CANT_CREATE;
    }

    const Vector3 center = (points[simplex[0]] + points[simplex[1]] + points[simplex[2]] + points[simplex[3]]) * 0.25f;

    // -- The four initial faces ---------------------------------------------------------------------
    List<QuickFace> faces;
    static const int face_order[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
    for (int i = 0; i < 4; i++) {
        QuickFace f;
        for (int j = 0; j < 3; j++) {
            f.vertices[j] = (uint32_t)simplex[face_order[i][j]];
        }
        f.plane =
            outward_plane(points[f.vertices[0]], points[f.vertices[1]], points[f.vertices[2]], center, f.vertices);
        faces.push_back(f);
    }

    const real_t over_tolerance = p_epsilon * (aabb.size.x + aabb.size.y + aabb.size.z);

    // Each remaining point goes to the first face it lies clearly over.
    for (int i = 0; i < point_count; i++) {
        if (!valid[i] || i == simplex[0] || i == simplex[1] || i == simplex[2] || i == simplex[3]) {
            continue;
        }
        for (List<QuickFace>::Element *E = faces.front(); E; E = E->next()) {
            if (E->get().plane.distance_to(points[i]) > over_tolerance) {
                E->get().points_over.push_back(i);
                break;
            }
        }
    }

    faces.sort_custom<FaceOrderByPointCount>(); // faces with points gather at the back

    // -- Expansion ------------------------------------------------------------------------------------
    uint32_t passes_left = 0xFFFFFFFFu;
    // A float hull could in principle light every face; the list is then empty and the loop stops.
    while (passes_left-- > 0 && !faces.empty() && faces.back()->get().points_over.size() > 0) {
        QuickFace &f = faces.back()->get();

        int next = -1;
        real_t next_d = 0;
        for (int i = 0; i < f.points_over.size(); i++) {
            const real_t d = f.plane.distance_to(points[f.points_over[i]]);
            if (d > next_d) {
                next_d = d;
                next = i;
            }
        }
        ERR_FAIL_COND_V(next == -1, ERR_BUG);

        const int vertex_index = f.points_over[next];
        const Vector3 v = points[vertex_index];

        // Faces the new point sees, and their edges.
        List<List<QuickFace>::Element *> lit_faces;
        Map<EdgeKey, EdgeFaces<QuickFace>> lit_edges;
        for (List<QuickFace>::Element *E = faces.front(); E; E = E->next()) {
            if (E->get().plane.distance_to(v) <= 0) {
                continue;
            }
            lit_faces.push_back(E);
            for (int i = 0; i < 3; i++) {
                const uint32_t a = E->get().vertices[i];
                const uint32_t b = E->get().vertices[(i + 1) % 3];
                const EdgeKey e(a, b);
                Map<EdgeKey, EdgeFaces<QuickFace>>::Element *F = lit_edges.find(e);
                if (!F) {
                    F = lit_edges.insert(e, EdgeFaces<QuickFace>());
                }
                if (e.vertices[0] == a) {
                    F->get().left = E; // the walk runs from the smaller index to the larger
                } else {
                    F->get().right = E;
                }
            }
        }

        // The horizon: edges with a lit face on one side only, each fanned to the new point.
        List<List<QuickFace>::Element *> new_faces;
        for (Map<EdgeKey, EdgeFaces<QuickFace>>::Element *E = lit_edges.front(); E; E = E->next()) {
            if (E->get().left && E->get().right) {
                continue;
            }
            QuickFace face;
            face.vertices[0] = (uint32_t)vertex_index;
            face.vertices[1] = E->key().vertices[0];
            face.vertices[2] = E->key().vertices[1];
            face.plane = outward_plane(points[face.vertices[0]], points[face.vertices[1]], points[face.vertices[2]],
                                       center, face.vertices);
            new_faces.push_back(faces.push_back(face));
        }

        // The lit faces' other points move to the first new face they lie clearly over.
        for (List<List<QuickFace>::Element *>::Element *L = lit_faces.front(); L; L = L->next()) {
            const QuickFace &lf = L->get()->get();
            for (int i = 0; i < lf.points_over.size(); i++) {
                const int point = lf.points_over[i];
                if (point == vertex_index) {
                    continue;
                }
                for (List<List<QuickFace>::Element *>::Element *N = new_faces.front(); N; N = N->next()) {
                    QuickFace &nf = N->get()->get();
                    if (nf.plane.distance_to(points[point]) > over_tolerance) {
                        nf.points_over.push_back(point);
                        break;
                    }
                }
            }
        }

        for (List<List<QuickFace>::Element *>::Element *L = lit_faces.front(); L; L = L->next()) {
            faces.erase(L->get());
        }
        // Finished faces go to the front, so the back always holds one with work left.
        for (List<List<QuickFace>::Element *>::Element *N = new_faces.front(); N; N = N->next()) {
            if (N->get()->get().points_over.empty()) {
                faces.move_to_front(N->get());
            }
        }
    }

    // -- Polygon faces --------------------------------------------------------------------------------
    List<MeshFace> ret_faces;
    Map<EdgeKey, EdgeFaces<MeshFace>> ret_edges;
    for (List<QuickFace>::Element *E = faces.front(); E; E = E->next()) {
        MeshFace f;
        f.plane = E->get().plane;
        for (int i = 0; i < 3; i++) {
            f.indices.push_back((int)E->get().vertices[i]);
        }
        List<MeshFace>::Element *F = ret_faces.push_back(f);

        for (int i = 0; i < 3; i++) {
            const uint32_t a = E->get().vertices[i];
            const uint32_t b = E->get().vertices[(i + 1) % 3];
            const EdgeKey e(a, b);
            Map<EdgeKey, EdgeFaces<MeshFace>>::Element *G = ret_edges.find(e);
            if (!G) {
                G = ret_edges.insert(e, EdgeFaces<MeshFace>());
            }
            if (e.vertices[0] == a) {
                G->get().left = F;
            } else {
                G->get().right = F;
            }
        }
    }

    // Merge neighbours of one plane: O's outline is spliced into E's at the shared edge.
    bool warning_f = false;
    bool warning_o_equal_e = false;
    bool warning_o_nullptr = false;
    bool warning_not_f2 = false;
    for (List<MeshFace>::Element *E = ret_faces.front(); E; E = E->next()) {
        MeshFace &f = E->get();
        for (int i = 0; i < f.indices.size(); i++) {
            const int a = f.indices[i];
            const int b = f.indices[(i + 1) % f.indices.size()];
            const EdgeKey e((uint32_t)a, (uint32_t)b);

            Map<EdgeKey, EdgeFaces<MeshFace>>::Element *F = ret_edges.find(e);
            if (!F) {
                warning_f = true;
                continue;
            }

            List<MeshFace>::Element *O = F->get().left == E ? F->get().right : F->get().left;
            if (O == E) {
                warning_o_equal_e = true;
                continue;
            }
            if (!O) {
                warning_o_nullptr = true;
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
                        f.indices.insert(i + 1, idx);
                        i++;
                    }
                    Map<EdgeKey, EdgeFaces<MeshFace>>::Element *F2 =
                        ret_edges.find(EdgeKey((uint32_t)idx, (uint32_t)idxn));
                    if (!F2) {
                        warning_not_f2 = true;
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

            for (Map<EdgeKey, EdgeFaces<MeshFace>>::Element *G = ret_edges.front(); G; G = G->next()) {
                if (G->get().left == O) {
                    G->get().left = nullptr;
                }
                if (G->get().right == O) {
                    G->get().right = nullptr;
                }
            }
            ret_edges.erase(F);
            ret_faces.erase(O);
        }
    }

    if (warnings_enabled) {
        if (warning_f) {
            WARN_PRINT("QuickHull : !F");
        }
        if (warning_o_equal_e) {
            WARN_PRINT("QuickHull : O == E");
        }
        if (warning_o_nullptr) {
            WARN_PRINT("QuickHull : O == nullptr");
        }
        if (warning_not_f2) {
            WARN_PRINT("QuickHull : !F2");
        }
    }

    // -- Output: faces and edges, then the used points compacted --------------------------------------
    r_mesh.faces.clear();
    r_mesh.faces.resize(ret_faces.size());
    int idx = 0;
    for (List<MeshFace>::Element *E = ret_faces.front(); E; E = E->next()) {
        r_mesh.faces.write[idx++] = E->get();
    }
    r_mesh.edges.resize(ret_edges.size());
    idx = 0;
    for (Map<EdgeKey, EdgeFaces<MeshFace>>::Element *E = ret_edges.front(); E; E = E->next()) {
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

    r_mesh.vertices.resize((int)used_points.size());
    for (uint32_t i = 0; i < used_points.size(); i++) {
        r_mesh.vertices.write[(int)i] = points[used_points[i]];
    }

    return OK;
}
