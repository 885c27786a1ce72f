// Fuzz target: height maps from arbitrary data as a script could send it (sizes negative, huge or
// whose product wraps, heights and extremes NaN or infinite, too few or too many heights), set on
// a static body under falling bodies, stepped, and crossed by rays of any end points. Nothing may
// crash, hang or read out of bounds; what the map does is not checked.

#include <cstring>

#include "servers/physics/physics_server_sw.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

// Reads the input as a stream of bytes, integers and floats; past its end everything reads as zero.
struct Reader {
    const uint8_t *data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    template <class T> T raw() {
        T v{};
        if (at + sizeof(T) <= size) {
            memcpy(&v, data + at, sizeof(T));
            at += sizeof(T);
        } else {
            at = size;
        }
        return v;
    }
    float real() { return raw<float>(); }
    Vector3 vector() {
        const float x = real();
        const float y = real();
        const float z = real();
        return Vector3(x, y, z);
    }
};

// Mostly small sizes, so that maps which pass the checks are common; sometimes any 32-bit value.
int size_of(Reader &r) {
    const uint8_t kind = r.byte();
    if (kind & 0x80) {
        return r.raw<int32_t>();
    }
    return kind % 40;
}

Dictionary height_map_data(Reader &r) {
    const int width = size_of(r);
    const int depth = size_of(r);
    const uint8_t flags = r.byte();
    // Either as many heights as the sizes ask for (when that is small), or a count of its own.
    int count = r.byte() * 4;
    if ((flags & 1) && width > 0 && depth > 0 && int64_t(width) * depth <= 4096) {
        count = width * depth;
    }
    PoolVector<real_t> heights;
    const float base = r.real();
    for (int i = 0; i < count; i++) {
        // Runs of one value with some bytes of the input spread among them.
        heights.push_back((i % 7 == 0) ? r.real() : base + float(i % 5));
    }
    Dictionary d;
    if (!(flags & 2)) {
        d["width"] = width;
    }
    d["depth"] = depth;
    d["heights"] = heights;
    if (flags & 4) {
        d["min_height"] = r.real();
    }
    if (flags & 8) {
        d["max_height"] = r.real();
    }
    return d;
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

    const RID map = ps->shape_create(PhysicsServer::SHAPE_HEIGHTMAP);
    ps->shape_set_data(map, height_map_data(r));
    if (r.byte() & 1) {
        ps->shape_set_data(map, height_map_data(r)); // a second set over the first
    }
    const RID ground = ps->body_create(PhysicsServer::BODY_MODE_STATIC, false);
    ps->body_add_shape(ground, map, Transform(Basis(r.vector()), r.vector()), false);
    ps->body_set_space(ground, space);

    const int body_count = r.byte() % 5;
    for (int b = 0; b < body_count; b++) {
        const bool sphere = r.byte() & 1;
        const RID shape = ps->shape_create(sphere ? PhysicsServer::SHAPE_SPHERE : PhysicsServer::SHAPE_BOX);
        ps->shape_set_data(shape, sphere ? Variant(r.real()) : Variant(r.vector()));
        const RID body = ps->body_create(PhysicsServer::BODY_MODE_RIGID, false);
        ps->body_add_shape(body, shape, Transform(), false);
        ps->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), r.vector()));
        ps->body_set_state(body, PhysicsServer::BODY_STATE_LINEAR_VELOCITY, r.vector());
        ps->body_set_space(body, space);
    }
    const int steps = 1 + r.byte() % 20;
    for (int i = 0; i < steps; i++) {
        ps->flush_queries();
        ps->step(1.0f / 60.0f);
    }
    PhysicsDirectSpaceState *state = ps->space_get_direct_state(space);
    const int rays = 1 + r.byte() % 4;
    for (int i = 0; i < rays; i++) {
        PhysicsDirectSpaceState::RayResult ray;
        (void)state->intersect_ray(r.vector(), r.vector(), ray);
    }
    (void)ps->shape_get_data(map);
    ps->finish();
    memdelete(ps);
    return 0;
}
