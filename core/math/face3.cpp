/*
 * Finds the triangle point nearest to a given point by solving for weights along the two edges
 * from corner 0, falling back to a clamped edge when the solution lies outside.
 */
#include "core/math/face3.h"

Vector3 Face3::closest_point_to(const Vector3 &p_point) const {
    // Minimises the squared distance over the triangle's parameters s and t, region by region.
    const Vector3 edge0 = vertex[1] - vertex[0];
    const Vector3 edge1 = vertex[2] - vertex[0];
    const Vector3 v0 = vertex[0] - p_point;

    const real_t a = edge0.dot(edge0);
    const real_t b = edge0.dot(edge1);
    const real_t c = edge1.dot(edge1);
    const real_t d = edge0.dot(v0);
    const real_t e = edge1.dot(v0);

    const real_t det = a * c - b * b;
    // Both stay multiplied by det, so the region tests need no division: s + t < det means a
    // weight sum below 1.
    real_t s = b * e - c * d;
    real_t t = b * d - a * e;

    if (s + t < det) {
        if (s < 0.f) {
            if (t < 0.f) {
                // Negative d means the distance shrinks along edge0 from corner 0.
                if (d < 0.f) {
                    s = CLAMP(-d / a, 0.f, 1.f);
                    t = 0.f;
                } else {
                    s = 0.f;
                    t = CLAMP(-e / c, 0.f, 1.f);
                }
            } else {
                s = 0.f;
                t = CLAMP(-e / c, 0.f, 1.f);
            }
        } else if (t < 0.f) {
            s = CLAMP(-d / a, 0.f, 1.f);
            t = 0.f;
        } else {
            // Here s and t are non-negative and sum to less than det, so det is positive.
            const real_t inv_det = 1.f / det;
            s *= inv_det;
            t *= inv_det;
        }
    } else {
        if (s < 0.f) {
            // True when moving from corner 2 toward corner 1 gets closer.
            if (c + e > b + d) {
                const real_t numer = c + e - b - d;
                const real_t denom = a - 2 * b + c;
                s = CLAMP(numer / denom, 0.f, 1.f);
                t = 1 - s;
            } else {
                t = CLAMP(-e / c, 0.f, 1.f);
                s = 0.f;
            }
        } else if (t < 0.f) {
            if (a + d > b + e) {
                const real_t numer = c + e - b - d;
                const real_t denom = a - 2 * b + c;
                s = CLAMP(numer / denom, 0.f, 1.f);
                t = 1 - s;
            } else {
                s = CLAMP(-d / a, 0.f, 1.f);
                t = 0.f;
            }
        } else {
            // Corners (0,0,0), (1,0,0), (0,1,0) and point (1,1,0) give 1 / 2, so s = t = 0.5.
            const real_t numer = c + e - b - d;
            const real_t denom = a - 2 * b + c;
            s = CLAMP(numer / denom, 0.f, 1.f);
            t = 1.f - s;
        }
    }

    return vertex[0] + s * edge0 + t * edge1;
}
