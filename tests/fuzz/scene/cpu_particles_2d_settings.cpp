// Reads arbitrary bytes as a CPUParticles2D's settings (raw floats, so NaN, infinities, huge and
// negative values all occur; indexed settings and enumerations just outside their lists too) and
// runs it in a tree for a few frames of fuzzed lengths, with a buffer fill, an upload and a redraw
// each: nothing may crash, read outside its arrays or run without bound.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scene/2d/cpu_particles_2d.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "tests/fuzz/scene/scene_fuzz.h"

namespace {

// Hands out the input front to back. Each setting takes the next bytes, so adding, removing or
// moving a take shifts the meaning of all that follow it.
struct Reader {
    const uint8_t *data;
    size_t size;
    size_t at = 0;

    template <class T> T take() {
        T value{};
        // When too few bytes remain, the result is zero and the position stays put. With 3 bytes
        // left a float reads as 0, yet a later uint8_t still gets a real byte.
        if (at + sizeof(T) <= size) {
            // Copied rather than cast, since a value may start at an unaligned address.
            memcpy(&value, data + at, sizeof(T));
            at += sizeof(T);
        }
        return value;
    }
};

SceneTree *make_tree() {
    SceneTree *tree = memnew(SceneTree);
    tree->init();
    return tree;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_scene();
    // Built once and shared by all inputs. It must come after ready, as the tree needs the scene
    // set-up to have run.
    static SceneTree *tree = make_tree();
    (void)ready;
    if (p_size > 4096) {
        return 0;
    }
    Reader in{ p_data, p_size };
    const uint8_t amount = in.take<uint8_t>();
    const uint8_t choices = in.take<uint8_t>();
    CPUParticles2D *node = memnew(CPUParticles2D);
    // Gives 1 to 32 particles, so zero is never asked for and a frame stays cheap.
    node->set_amount(1 + amount % 32);
    node->set_lifetime(in.take<float>());
    node->set_one_shot(choices & 1);
    node->set_use_local_coordinates(choices & 2);
    node->set_fractional_delta(choices & 4);
    // Bits 3 and 4 give 0 to 3, and bits 5 to 7 below give a shape of 0 to 7. For example, choices
    // 0xB5 means one shot, fractional delta, draw order 2 and shape 5.
    node->set_draw_order(CPUParticles2D::DrawOrder((choices >> 3) & 3));
    node->set_emission_shape(CPUParticles2D::EmissionShape((choices >> 5) & 7));
    node->set_pre_process_time(in.take<float>());
    node->set_explosiveness_ratio(in.take<float>());
    node->set_randomness_ratio(in.take<float>());
    node->set_lifetime_randomness(in.take<float>());
    node->set_speed_scale(in.take<float>());
    node->set_fixed_fps(in.take<int16_t>());
    node->set_spread(in.take<float>());
    node->set_direction(Vector2(in.take<float>(), in.take<float>()));
    node->set_gravity(Vector2(in.take<float>(), in.take<float>()));
    node->set_emission_sphere_radius(in.take<float>());
    node->set_emission_rect_extents(Vector2(in.take<float>(), in.take<float>()));
    node->set_particle_flag(CPUParticles2D::Flags(in.take<uint8_t>() % 4), true);
    for (int i = 0; i < CPUParticles2D::PARAM_MAX; i++) {
        node->set_param(CPUParticles2D::Parameter(i), in.take<float>());
        node->set_param_randomness(CPUParticles2D::Parameter(i), in.take<float>());
    }
    const uint8_t curves = in.take<uint8_t>();
    for (int i = 0; i < 8; i++) {
        if (curves & (1 << i)) {
            Ref<Curve> curve;
            curve.instance();
            (void)curve->add_point(Vector2(in.take<float>(), in.take<float>()));
            // Bit 0 also shifts the targets by 4: curves 0x81 sets parameters 4 and 11, while 0x82
            // sets 1 and 7.
            node->set_param_curve(CPUParticles2D::Parameter(i + 4 * (curves & 1)), curve);
        }
    }
    const uint8_t point_count = in.take<uint8_t>() % 8;
    PoolVector2Array points;
    PoolVector2Array normals;
    PoolColorArray colors;
    for (int i = 0; i < point_count; i++) {
        points.push_back(Vector2(in.take<float>(), in.take<float>()));
        normals.push_back(Vector2(in.take<float>(), in.take<float>()));
        colors.push_back(Color(in.take<float>(), in.take<float>(), in.take<float>(), in.take<float>()));
    }
    node->set_emission_points(points);
    node->set_emission_normals(normals);
    // One or two points go in with no colours, so the arrays can differ in length.
    node->set_emission_colors(colors.size() > 2 ? colors : PoolColorArray());
    node->set_position(Vector2(in.take<float>(), in.take<float>()));

    tree->get_root()->add_child(node);
    // A tail shorter than a float never advances the position, so the cap of six frames is what
    // ends the loop then.
    for (int f = 0; f < 6 && in.at < in.size; f++) {
        const float delta = in.take<float>();
        tree->iteration(delta);
        tree->idle(delta);
        node->_update_render_thread();
        if (f == 3) {
            node->set_speed_scale(in.take<float>()); // ages turn NaN or infinite mid-life
            node->set_position(Vector2(in.take<float>(), in.take<float>()));
        }
    }
    // The tree outlives this input, so a node left in it would keep running during later ones.
    tree->get_root()->remove_child(node);
    memdelete(node);
    return 0;
}
