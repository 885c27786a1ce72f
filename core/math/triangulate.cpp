#include "core/math/triangulate.h"

namespace {
constexpr real_t TRIANGULATE_EPSILON = 0.00001f;
} // namespace

real_t PolygonTriangulator::signed_area(const Vector<Vector2> &p_contour) {
    const int n = p_contour.size();
    const Vector2 *c = p_contour.ptr();
    real_t area = 0;
    for (int p = n - 1, q = 0; q < n; p = q++) {
        area += c[p].x * c[q].y - c[q].x * c[p].y;
    }
    return area * 0.5f;
}

bool PolygonTriangulator::_is_ear(const Vector<Vector2> &p_contour, int p_u, int p_v, int p_w, int p_count,
                                  const int *p_indices, bool p_relaxed) {
    const Vector2 *c = p_contour.ptr();
    const Vector2 &a = c[p_indices[p_u]];
    const Vector2 &b = c[p_indices[p_v]];
    const Vector2 &d = c[p_indices[p_w]];

    // A reflex corner never is an ear; a nearly flat one only once relaxed.
    const real_t threshold = p_relaxed ? -TRIANGULATE_EPSILON : TRIANGULATE_EPSILON;
    if (threshold > (b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x)) {
        return false;
    }

    for (int p = 0; p < p_count; p++) {
        if (p == p_u || p == p_v || p == p_w) {
            continue;
        }
        const Vector2 &q = c[p_indices[p]];
        const real_t d1 = (d.x - b.x) * (q.y - b.y) - (d.y - b.y) * (q.x - b.x);
        const real_t d2 = (a.x - d.x) * (q.y - d.y) - (a.y - d.y) * (q.x - d.x);
        const real_t d3 = (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x);
        // Strict rules: a point on an edge blocks the ear; relaxed ones let it through.
        const bool inside = p_relaxed ? (d1 > 0 && d2 > 0 && d3 > 0) : (d1 >= 0 && d2 >= 0 && d3 >= 0);
        if (inside) {
            return false;
        }
    }
    return true;
}

bool PolygonTriangulator::triangulate(const Vector<Vector2> &p_contour, Vector<int> &r_result) {
    const int n = p_contour.size();
    if (n < 3) {
        return false;
    }

    // The working list runs counter-clockwise (y up) whatever the outline's own direction.
    Vector<int> indices;
    if (indices.resize(n) != OK) {
        return false; // reported by the allocator
    }
    int *V = indices.ptrw();
    const bool counter_clockwise = signed_area(p_contour) > 0;
    for (int i = 0; i < n; i++) {
        V[i] = counter_clockwise ? i : (n - 1) - i;
    }

    int nv = n;
    int budget = 2 * nv; // attempts left before the rules are relaxed (or, relaxed, before giving up)
    bool relaxed = false;

    for (int v = nv - 1; nv > 2;) {
        if (budget <= 0) {
            if (relaxed) {
                return false; // not a simple polygon
            }
            budget = 2 * nv;
            relaxed = true;
        } else {
            budget--;
        }

        int u = v;
        if (nv <= u) {
            u = 0;
        }
        v = u + 1;
        if (nv <= v) {
            v = 0;
        }
        int w = v + 1;
        if (nv <= w) {
            w = 0;
        }

        if (_is_ear(p_contour, u, v, w, nv, V, relaxed)) {
            r_result.push_back(V[u]);
            r_result.push_back(V[v]);
            r_result.push_back(V[w]);
            // Cut the corner at v; the next attempt starts at the same place, which now holds w.
            for (int s = v, t = v + 1; t < nv; s++, t++) {
                V[s] = V[t];
            }
            nv--;
            budget = 2 * nv;
        }
    }
    return true;
}
