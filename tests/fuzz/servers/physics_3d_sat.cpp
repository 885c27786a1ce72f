// Two convex 3D shapes of any kinds, sizes and placements (NaN, infinities, zero and negative
// scales, huge values) through the separating-axis tests, with and without margins and a previous
// axis, and two support features of any kinds and points through the contact generators. Nothing
// may crash, read out of bounds or hang.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "servers/physics/collision_solver_sat.h"
#include "servers/physics/collision_solver_sw.h"
#include "servers/physics/shape_sw.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

class Reader {
    const uint8_t *data;
    size_t size;
    size_t at = 0;

public:
    Reader(const uint8_t *p_data, size_t p_size) : data(p_data), size(p_size) {}
    uint8_t byte() { return at < size ? data[at++] : 0; }
    float real() {
        // Mostly a small number; sometimes four raw bytes.
        const uint8_t tag = byte();
        if ((tag & 7) == 7) {
            uint32_t bits = 0;
            for (int i = 0; i < 4; i++) {
                bits = (bits << 8) | byte();
            }
            float f;
            memcpy(&f, &bits, sizeof(f));
            return f;
        }
        return ((int)byte() - 128) / 16.0f;
    }
    Vector3 vector() { return Vector3(real(), real(), real()); }
    Transform transform() {
        Transform t;
        t.origin = vector();
        if (byte() & 1) {
            t.basis = Basis(vector(), vector(), vector());
        } else {
            t.basis = Basis(Vector3(0, 1, 0), real());
        }
        return t;
    }
};

struct Shapes {
    SphereShapeSW sphere;
    BoxShapeSW box;
    CapsuleShapeSW capsule;
    CylinderShapeSW cylinder;
    ConvexPolygonShapeSW hull;
    FaceShapeSW face;

    const ShapeSW *make(Reader &r) {
        switch (r.byte() % 6) {
            case 0:
                sphere.set_data(r.real());
                return &sphere;
            case 1:
                box.set_data(r.vector());
                return &box;
            case 2: {
                Dictionary d;
                d["radius"] = r.real();
                d["height"] = r.real();
                capsule.set_data(d);
                return &capsule;
            }
            case 3: {
                Dictionary d;
                d["radius"] = r.real();
                d["height"] = r.real();
                cylinder.set_data(d);
                return &cylinder;
            }
            case 4: {
                PoolVector<Vector3> points;
                const int count = r.byte() % 24;
                for (int i = 0; i < count; i++) {
                    points.push_back(r.vector());
                }
                hull.set_data(points);
                return &hull;
            }
            default:
                for (int i = 0; i < 3; i++) {
                    face.vertex[i] = r.vector();
                }
                face.configure_face();
                return &face;
        }
    }
};

int contacts = 0;

void count(const Vector3 &, const Vector3 &, void *) {
    contacts++;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_core();
    (void)ready;
    Reader r(p_data, p_size);
    // Two sets, so that A and B are two shapes when both are of one kind.
    Shapes a, b;
    const ShapeSW *shape_A = a.make(r);
    const ShapeSW *shape_B = b.make(r);
    const Transform ta = r.transform();
    const Transform tb = r.transform();
    const uint8_t flags = r.byte();
    Vector3 prev = r.vector();
    const float margin_A = (flags & 2) ? r.real() : 0.0f;
    const float margin_B = (flags & 4) ? r.real() : 0.0f;
    sat_calculate_penetration(shape_A, ta, shape_B, tb, (flags & 1) ? count : nullptr, nullptr, flags & 8,
                              (flags & 16) ? &prev : nullptr, margin_A, margin_B);
    CollisionSolverSW::solve_static(shape_A, ta, shape_B, tb, count, nullptr, nullptr, margin_A, margin_B);

    // Features straight into the generators, with counts that may not fit their kinds.
    Vector3 points_A[16], points_B[16];
    const int count_A = 1 + r.byte() % 16;
    const int count_B = 1 + r.byte() % 16;
    for (int i = 0; i < count_A; i++) {
        points_A[i] = r.vector();
    }
    for (int i = 0; i < count_B; i++) {
        points_B[i] = r.vector();
    }
    ContactCollector collector;
    collector.callback = count;
    collector.sep_axis = r.vector();
    _generate_contacts_from_supports(points_A, count_A, (FeatureType)(r.byte() % 4), points_B, count_B,
                                     (FeatureType)(r.byte() % 4), &collector);
    return 0;
}
