// Builds a small world of bodies tied by pin, groove and damped-spring joints from arbitrary bytes,
// with every joint parameter a script can set taken from the input (NaN, infinities, huge values,
// negative lengths and stiffness, zero and negative limits), and steps it, sometimes with a step of
// zero or less, freeing bodies, joints and the space on the way. Nothing may crash or hang.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/config/project_settings.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

using P = Physics2DServer;

ProjectSettings *settings = nullptr;

void tear_down() {
    memdelete(settings);
}

bool set_up() {
    fuzz_set_up_core();
    settings = memnew(ProjectSettings);
    atexit(tear_down); // before the core goes
    return true;
}

// Reads the input front to back; past its end everything reads as zero.
class Reader {
    const uint8_t *data;
    size_t size;
    size_t at = 0;

public:
    Reader(const uint8_t *p_data, size_t p_size) : data(p_data), size(p_size) {}
    bool done() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    float real() {
        // Either a small number, or four raw bytes (NaN, infinities, huge values).
        const uint8_t tag = byte();
        if (tag & 1) {
            uint32_t bits = 0;
            for (int i = 0; i < 4; i++) {
                bits = (bits << 8) | byte();
            }
            float f;
            memcpy(&f, &bits, sizeof(f));
            return f;
        }
        return ((int)byte() - 128) / 4.0f;
    }
    Vector2 vector() { return Vector2(real(), real()); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = set_up();
    (void)ready;
    Reader r(p_data, p_size);

    Physics2DServerSW *ps = memnew(Physics2DServerSW);
    ps->init();
    RID space = ps->space_create();
    ps->space_set_active(space, true);
    ps->set_collision_iterations(1 + r.byte() % 16);

    Vector<RID> bodies;
    const int body_count = 1 + r.byte() % 6;
    for (int i = 0; i < body_count; i++) {
        const RID shape = ps->circle_shape_create();
        ps->shape_set_data(shape, 0.5f);
        const RID body = ps->body_create();
        ps->body_add_shape(body, shape);
        ps->body_set_mode(body, (P::BodyMode)(r.byte() % 4));
        ps->body_set_state(body, P::BODY_STATE_TRANSFORM, Transform2D(r.real(), r.vector()));
        if (r.byte() & 1) {
            ps->body_set_param(body, P::BODY_PARAM_MASS, r.real());
        }
        if ((r.byte() & 7) != 0) {
            ps->body_set_space(body, space);
        }
        bodies.push_back(body);
    }

    // Any RID a script may hand over: a body, an empty one or the space.
    auto pick = [&]() -> RID {
        const int which = r.byte() % (bodies.size() + 2);
        return which < bodies.size() ? bodies[which] : (which == bodies.size() ? RID() : space);
    };

    Vector<RID> joints;
    const int joint_count = r.byte() % 10;
    for (int i = 0; i < joint_count && !r.done(); i++) {
        RID joint;
        switch (r.byte() % 3) {
            case 0: {
                const Vector2 anchor = r.vector();
                const RID a = pick();
                joint = ps->pin_joint_create(anchor, a, pick());
                ps->pin_joint_set_param(joint, P::PIN_JOINT_SOFTNESS, r.real());
            } break;
            case 1: {
                const Vector2 g1 = r.vector();
                const Vector2 g2 = (r.byte() & 3) == 0 ? g1 : r.vector();
                const Vector2 anchor = r.vector();
                const RID a = pick();
                joint = ps->groove_joint_create(g1, g2, anchor, a, pick());
            } break;
            default: {
                const Vector2 anchor_a = r.vector();
                const Vector2 anchor_b = r.vector();
                const RID a = pick();
                joint = ps->damped_spring_joint_create(anchor_a, anchor_b, a, pick());
                for (int p = 0; p < 3; p++) {
                    ps->damped_string_joint_set_param(joint, (P::DampedStringParam)(r.byte() % 4), r.real());
                }
            } break;
        }
        for (int p = r.byte() % 4; p > 0; p--) {
            ps->joint_set_param(joint, (P::JointParam)(r.byte() % 4), r.real());
        }
        if (r.byte() & 1) {
            ps->joint_disable_collisions_between_bodies(joint, r.byte() & 1);
        }
        joints.push_back(joint);
    }

    for (int i = 0; i < 30; i++) {
        const uint8_t op = r.byte();
        switch (op % 8) {
            case 0:
                if (bodies.size()) {
                    ps->free(bodies[r.byte() % bodies.size()]); // twice at times: refused the second time
                }
                break;
            case 1:
                if (joints.size()) {
                    ps->free(joints[r.byte() % joints.size()]);
                }
                break;
            case 2:
                if (bodies.size()) {
                    ps->body_set_space(bodies[r.byte() % bodies.size()], (r.byte() & 1) ? space : RID());
                }
                break;
            case 3:
                if ((r.byte() & 15) == 0) {
                    ps->free(space);
                    space = ps->space_create();
                    ps->space_set_active(space, true);
                }
                break;
            default:
                break;
        }
        ps->sync();
        ps->flush_queries();
        ps->end_sync();
        // Mostly a normal step; sometimes a time scale of zero, or a step backwards.
        const uint8_t kind = r.byte() % 8;
        ps->step(kind == 0 ? 0.0f : (kind == 1 ? -1.0f / 60.0f : 1.0f / 60.0f));
    }
    for (int i = 0; i < joints.size(); i++) {
        (void)ps->joint_get_type(joints[i]);
        (void)ps->damped_string_joint_get_param(joints[i], P::DAMPED_STRING_REST_LENGTH);
    }

    ps->finish();
    memdelete(ps);
    return 0;
}
