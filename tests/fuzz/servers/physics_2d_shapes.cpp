// Builds 2D shapes from arbitrary bytes (any kind, any data a script or a resource can hand to
// shape_set_data: numbers that are NaN, huge or zero, polygons that are empty, repeated, crossed or
// degenerate, transforms that squash a shape flat), puts them on bodies and areas in one space and
// steps it, then runs every query against it. Nothing may crash, hang or read outside a shape.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/config/project_settings.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

// Made once by set_up and kept across inputs; tear_down deletes it when the process exits.
ProjectSettings *settings = nullptr;

void tear_down() {
    memdelete(settings);
}

bool set_up() {
    fuzz_set_up_core();
    settings = memnew(ProjectSettings);
    // Exit handlers run in reverse order of registration, so registering after fuzz_set_up_core
    // puts this one ahead of any handler that call registered.
    atexit(tear_down); // before the core goes
    return true;
}

// Reads the input front to back; past its end everything reads as zero.
class Reader {
    const uint8_t *data;
    size_t size;
    // Never passes size, because byte() advances it only while a byte is left.
    size_t at = 0;

public:
    Reader(const uint8_t *p_data, size_t p_size) : data(p_data), size(p_size) {}
    bool done() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    // The low bit of the tag picks the form. An even tag takes one more byte and maps it to -16 ..
    // 15.875 in steps of 1/8: bytes 2, 136 give (136 - 128) / 8 = 1. With the input used up, tag
    // and value both read 0, which gives -16.
    float real() {
        // Either a small number, or four raw bytes (NaN, infinities, huge values).
        const uint8_t tag = byte();
        if (tag & 1) {
            uint32_t bits = 0;
            for (int i = 0; i < 4; i++) {
                // The first byte read ends up highest: 127, 192, 0, 0 build 0x7FC00000, a NaN.
                bits = (bits << 8) | byte();
            }
            float f;
            // Copying the bits keeps the pattern as it is; a cast from the integer would convert
            // its value instead.
            memcpy(&f, &bits, sizeof(f));
            return f;
        }
        return ((int)byte() - 128) / 8.0f;
    }
    Vector2 vector() { return Vector2(real(), real()); }
};

// The kind of data is drawn without regard to the shape that receives it, so a circle may be
// handed a polygon or a dictionary. Seven of the eight cases build a value; the last gives a nil
// Variant.
Variant shape_data(Reader &r) {
    switch (r.byte() % 8) {
        case 0:
            return r.real();
        case 1:
            return r.vector();
        case 2:
            return Rect2(r.vector(), r.vector());
        case 3: {
            Array a;
            (void)a.push_back(r.vector());
            (void)a.push_back(r.real());
            return a;
        }
        case 4: {
            PoolVector<Vector2> points;
            // 0 .. 11 points, so the empty polygon and those with too few points for an area come
            // up too.
            const int count = r.byte() % 12;
            for (int i = 0; i < count; i++) {
                points.push_back(r.vector());
            }
            return points;
        }
        case 5: {
            PoolVector<real_t> reals;
            // 0 .. 19 numbers, with no rounding to a multiple, so the list may end in the middle
            // of a point or segment.
            const int count = r.byte() % 20;
            for (int i = 0; i < count; i++) {
                reals.push_back(r.real());
            }
            return reals;
        }
        case 6: {
            Dictionary d;
            d["length"] = r.real();
            d["slips_on_slope"] = bool(r.byte() & 1);
            return d;
        }
        default:
            return Variant();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    // Runs on the first input only; the server, its space and all objects are made anew for each
    // input.
    static const bool ready = set_up();
    (void)ready;
    Reader r(p_data, p_size);

    Physics2DServerSW *ps = memnew(Physics2DServerSW);
    ps->init();
    const RID space = ps->space_create();
    ps->space_set_active(space, true);

    Vector<RID> shapes;
    Vector<RID> objects;
    const int object_count = 1 + r.byte() % 6;
    // Stops once the input is used up, so an empty input builds no object and goes on to step an
    // empty space.
    for (int o = 0; o < object_count && !r.done(); o++) {
        const bool is_area = (r.byte() & 7) == 0;
        const RID object = is_area ? ps->area_create() : ps->body_create();
        const int shape_count = 1 + r.byte() % 3;
        // Does not check for the end of input, but is bounded at three rounds; from there on each
        // shape is a line given the number -16.
        for (int s = 0; s < shape_count; s++) {
            RID shape;
            switch (r.byte() % 8) {
                case 0: shape = ps->line_shape_create(); break;
                case 1: shape = ps->ray_shape_create(); break;
                case 2: shape = ps->segment_shape_create(); break;
                case 3: shape = ps->circle_shape_create(); break;
                case 4: shape = ps->rectangle_shape_create(); break;
                case 5: shape = ps->capsule_shape_create(); break;
                case 6: shape = ps->convex_polygon_shape_create(); break;
                default: shape = ps->concave_polygon_shape_create(); break;
            }
            ps->shape_set_data(shape, shape_data(r));
            shapes.push_back(shape);
            // The axes are raw vectors, so they may be zero, parallel or not finite, unlike
            // placement below, which is built from an angle and an origin.
            const Transform2D xform(r.vector(), r.vector(), r.vector());
            if (is_area) {
                ps->area_add_shape(object, shape, xform);
            } else {
                ps->body_add_shape(object, shape, xform);
            }
        }
        const Transform2D placement(r.real(), r.vector());
        if (is_area) {
            ps->area_set_transform(object, placement);
            ps->area_set_space(object, space);
        } else {
            ps->body_set_mode(object, (Physics2DServer::BodyMode)(r.byte() % 4));
            ps->body_set_state(object, Physics2DServer::BODY_STATE_TRANSFORM, placement);
            ps->body_set_state(object, Physics2DServer::BODY_STATE_LINEAR_VELOCITY, r.vector());
            ps->body_set_continuous_collision_detection_mode(object, (Physics2DServer::CCDMode)(r.byte() % 3));
            ps->body_set_param(object, Physics2DServer::BODY_PARAM_MASS, r.real());
            // The body joins the space last, with its shapes, mode, transform, velocity and mass
            // already set.
            ps->body_set_space(object, space);
        }
        objects.push_back(object);
    }

    // A fixed 20 steps, a third of a second of simulated time, keeps the number of steps
    // independent of the input.
    for (int i = 0; i < 20; i++) {
        ps->sync();
        ps->flush_queries();
        ps->end_sync();
        ps->step(1.0f / 60.0f);
    }

    // Opens a sync section that stays open until the end_sync after the motion tests, so the
    // direct state is fetched and used inside it.
    ps->sync();
    Physics2DDirectSpaceState *state = ps->space_get_direct_state(space);
    if (state) {
        Physics2DDirectSpaceState::RayResult ray;
        (void)state->intersect_ray(Vector2(-100, -100), Vector2(100, 100), ray);
        Physics2DDirectSpaceState::ShapeResult results[8];
        (void)state->intersect_point(Vector2(), results, 8);
        // Each shape queries the space that also holds it, placed at the origin rather than where
        // its owner is.
        for (int i = 0; i < shapes.size(); i++) {
            (void)state->intersect_shape(shapes[i], Transform2D(), Vector2(1, 1), 0.1, results, 8);
            float safe, unsafe;
            (void)state->cast_motion(shapes[i], Transform2D(), Vector2(5, 0), 0, safe, unsafe);
            // Each contact is a pair of points, so the limit of 4 passed below needs 8 slots.
            Vector2 pairs[8];
            int count = 0;
            (void)state->collide_shape(shapes[i], Transform2D(), Vector2(), 0, pairs, 4, count);
            Physics2DDirectSpaceState::ShapeRestInfo info;
            (void)state->rest_info(shapes[i], Transform2D(), Vector2(), 0, &info);
        }
    }
    for (int i = 0; i < objects.size(); i++) {
        // The list mixes bodies and areas; a negative count marks an object that is not a body,
        // and it is skipped.
        if (ps->body_get_shape_count(objects[i]) < 0) {
            continue;
        }
        Physics2DServer::MotionResult motion;
        (void)ps->body_test_motion(objects[i], Transform2D(), Vector2(3, 4), true, 0.08, &motion);
    }
    ps->end_sync();

    // Needs the server still alive, so it comes before memdelete.
    ps->finish();
    memdelete(ps);
    return 0;
}
