// Fuzz target: 3D shapes built from arbitrary numbers (NaN, infinities, huge values, degenerate
// hulls, flat or repeated triangles) placed on bodies and stepped. Nothing may crash, hang or
// read out of bounds; what the shapes do is not checked.

#include <cstring>

#include "servers/physics/physics_server_sw.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

// Reads the input as a stream of bytes and floats; past its end everything reads as zero.
struct Reader {
    const uint8_t *data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    float real() {
        float f = 0.0f;
        if (at + sizeof(float) <= size) {
            memcpy(&f, data + at, sizeof(float));
            at += sizeof(float);
        } else {
            at = size;
        }
        return f;
    }
    Vector3 vector() {
        const float x = real();
        const float y = real();
        const float z = real();
        return Vector3(x, y, z);
    }
};

Variant shape_data(PhysicsServer::ShapeType p_type, Reader &r) {
    switch (p_type) {
        case PhysicsServer::SHAPE_PLANE: {
            const Vector3 n = r.vector();
            return Plane(n, r.real());
        }
        case PhysicsServer::SHAPE_RAY: {
            Dictionary d;
            d["length"] = r.real();
            d["slips_on_slope"] = (bool)(r.byte() & 1);
            return d;
        }
        case PhysicsServer::SHAPE_SPHERE:
            return r.real();
        case PhysicsServer::SHAPE_BOX:
            return r.vector();
        case PhysicsServer::SHAPE_CAPSULE:
        case PhysicsServer::SHAPE_CYLINDER: {
            Dictionary d;
            d["radius"] = r.real();
            d["height"] = r.real();
            return d;
        }
        case PhysicsServer::SHAPE_CONVEX_POLYGON:
        case PhysicsServer::SHAPE_CONCAVE_POLYGON: {
            PoolVector<Vector3> points;
            const int count = r.byte() % 24;
            for (int i = 0; i < count; i++) {
                points.push_back(r.vector());
            }
            return points;
        }
        default:
            return Variant();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    // Set up on the first input, after every static of the program exists (the tear-down at exit
    // then runs before they go).
    static const bool ready = fuzz_set_up_core();
    (void)ready;
    Reader r{p_data, p_size};
    PhysicsServerSW *ps = memnew(PhysicsServerSW);
    ps->init();
    const RID space = ps->space_create();
    ps->space_set_active(space, true);
    const int body_count = 1 + r.byte() % 6;
    for (int b = 0; b < body_count; b++) {
        const PhysicsServer::BodyMode mode = (PhysicsServer::BodyMode)(r.byte() % 4);
        const RID body = ps->body_create(mode, false);
        const int shape_count = 1 + r.byte() % 3;
        for (int s = 0; s < shape_count; s++) {
            const PhysicsServer::ShapeType type = (PhysicsServer::ShapeType)(r.byte() % 8);
            const RID shape = ps->shape_create(type);
            ps->shape_set_data(shape, shape_data(type, r));
            const Vector3 offset = r.vector();
            ps->body_add_shape(body, shape, Transform(Basis(), offset), false);
        }
        const Vector3 origin = r.vector();
        const Vector3 euler = r.vector();
        ps->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(euler), origin));
        ps->body_set_state(body, PhysicsServer::BODY_STATE_LINEAR_VELOCITY, r.vector());
        ps->body_set_space(body, space);
    }
    const int steps = 1 + r.byte() % 30;
    for (int i = 0; i < steps; i++) {
        ps->flush_queries();
        ps->step(1.0f / 60.0f);
    }
    PhysicsDirectSpaceState *state = ps->space_get_direct_state(space);
    PhysicsDirectSpaceState::RayResult ray;
    (void)state->intersect_ray(r.vector(), r.vector(), ray);
    ps->finish();
    memdelete(ps);
    return 0;
}
