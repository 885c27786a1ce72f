// Builds a small 3D world of boxes tied by pin, hinge, slider, cone-twist and 6DOF joints from
// arbitrary bytes, with every joint parameter and flag a script can set taken from the input (NaN,
// infinities, huge values, negative spans and limits, degenerate frames and axes, values outside
// the enumerations), and steps it, sometimes with a step of zero or less, moving bodies between
// spaces and freeing bodies, joints and spaces on the way. Nothing may crash or hang.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/config/project_settings.h"
#include "servers/physics/physics_server_sw.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

using P = PhysicsServer;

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
        return ((int)byte() - 128) / 16.0f;
    }
    Vector3 vector() { return Vector3(real(), real(), real()); }
    // Mostly a proper frame; sometimes one with arbitrary (degenerate, non-finite) columns.
    Transform frame() {
        if (byte() & 3) {
            return Transform(Basis(Vector3(real(), real(), real()).normalized(), real()), vector());
        }
        Basis b;
        b.set_axis(0, vector());
        b.set_axis(1, vector());
        b.set_axis(2, vector());
        return Transform(b, vector());
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = set_up();
    (void)ready;
    Reader r(p_data, p_size);

    PhysicsServerSW *ps = memnew(PhysicsServerSW);
    ps->init();
    RID spaces[2] = {ps->space_create(), ps->space_create()};
    ps->space_set_active(spaces[0], true);
    ps->space_set_active(spaces[1], true);
    ps->set_collision_iterations(1 + r.byte() % 16);

    Vector<RID> bodies;
    const int body_count = 1 + r.byte() % 6;
    for (int i = 0; i < body_count; i++) {
        const RID body = ps->body_create((P::BodyMode)(r.byte() % 4), false);
        if (r.byte() & 3) {
            const RID shape = ps->shape_create(P::SHAPE_BOX);
            ps->shape_set_data(shape, Vector3(0.5f, 0.5f, 0.5f));
            ps->body_add_shape(body, shape, Transform(), false);
        }
        ps->body_set_state(body, P::BODY_STATE_TRANSFORM, Transform(Basis(), r.vector()));
        if (r.byte() & 1) {
            ps->body_set_param(body, P::BODY_PARAM_MASS, r.real());
        }
        if (r.byte() & 1) {
            ps->body_set_state(body, P::BODY_STATE_LINEAR_VELOCITY, r.vector());
        }
        if ((r.byte() & 7) != 0) {
            ps->body_set_space(body, spaces[r.byte() & 1]);
        }
        bodies.push_back(body);
    }

    // Any RID a script may hand over: a body, an empty one or a space.
    auto pick = [&]() -> RID {
        const int which = r.byte() % (bodies.size() + 2);
        return which < bodies.size() ? bodies[which] : (which == bodies.size() ? RID() : spaces[0]);
    };

    Vector<RID> joints;
    const int joint_count = r.byte() % 10;
    for (int i = 0; i < joint_count && !r.done(); i++) {
        RID joint;
        const RID a = pick();
        const RID b = pick();
        switch (r.byte() % 6) {
        case 0: {
            const Vector3 local_a = r.vector();
            joint = ps->joint_create_pin(a, local_a, b, r.vector());
        } break;
        case 1: {
            const Transform frame_a = r.frame();
            joint = ps->joint_create_hinge(a, frame_a, b, r.frame());
        } break;
        case 2: {
            const Vector3 pivot_a = r.vector();
            const Vector3 axis_a = r.vector();
            const Vector3 pivot_b = r.vector();
            joint = ps->joint_create_hinge_simple(a, pivot_a, axis_a, b, pivot_b, r.vector());
        } break;
        case 3: {
            const Transform frame_a = r.frame();
            joint = ps->joint_create_slider(a, frame_a, b, r.frame());
        } break;
        case 4: {
            const Transform frame_a = r.frame();
            joint = ps->joint_create_cone_twist(a, frame_a, b, r.frame());
        } break;
        default: {
            const Transform frame_a = r.frame();
            joint = ps->joint_create_generic_6dof(a, frame_a, b, r.frame());
        } break;
        }
        // Every setter on every joint: those of another kind are refused.
        for (int p = r.byte() % 12; p > 0; p--) {
            const int value = (int)r.byte() - 8;
            switch (r.byte() % 8) {
            case 0:
                ps->pin_joint_set_param(joint, (P::PinJointParam)value, r.real());
                break;
            case 1:
                ps->hinge_joint_set_param(joint, (P::HingeJointParam)value, r.real());
                break;
            case 2:
                ps->hinge_joint_set_flag(joint, (P::HingeJointFlag)value, r.byte() & 1);
                break;
            case 3:
                ps->slider_joint_set_param(joint, (P::SliderJointParam)value, r.real());
                break;
            case 4:
                ps->cone_twist_joint_set_param(joint, (P::ConeTwistJointParam)value, r.real());
                break;
            case 5: {
                const Vector3::Axis axis = (Vector3::Axis)((int)r.byte() % 5 - 1);
                ps->generic_6dof_joint_set_param(joint, axis, (P::G6DOFJointAxisParam)value, r.real());
            } break;
            case 6: {
                const Vector3::Axis axis = (Vector3::Axis)((int)r.byte() % 5 - 1);
                ps->generic_6dof_joint_set_flag(joint, axis, (P::G6DOFJointAxisFlag)value, r.byte() & 1);
            } break;
            default:
                ps->joint_set_solver_priority(joint, (int)((uint32_t)r.byte() << 24 | r.byte()));
                break;
            }
        }
        if (r.byte() & 1) {
            ps->pin_joint_set_local_a(joint, r.vector());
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
                const uint8_t where = r.byte() % 3;
                ps->body_set_space(bodies[r.byte() % bodies.size()], where == 2 ? RID() : spaces[where]);
            }
            break;
        case 3:
            if ((r.byte() & 7) == 0) {
                const int which = r.byte() & 1;
                ps->free(spaces[which]);
                spaces[which] = ps->space_create();
                ps->space_set_active(spaces[which], true);
            }
            break;
        case 4:
            if (bodies.size()) {
                ps->body_set_mode(bodies[r.byte() % bodies.size()], (P::BodyMode)(r.byte() % 4));
            }
            break;
        default:
            break;
        }
        ps->flush_queries();
        // Mostly a normal step; sometimes a time scale of zero, or a step backwards.
        const uint8_t kind = r.byte() % 8;
        ps->step(kind == 0 ? 0.0f : (kind == 1 ? -1.0f / 60.0f : 1.0f / 60.0f));
    }
    for (int i = 0; i < joints.size(); i++) {
        (void)ps->joint_get_type(joints[i]);
        (void)ps->hinge_joint_get_param(joints[i], P::HINGE_JOINT_BIAS);
        (void)ps->generic_6dof_joint_get_param(joints[i], Vector3::AXIS_Y, P::G6DOF_JOINT_ANGULAR_ERP);
    }

    ps->finish();
    memdelete(ps);
    return 0;
}
