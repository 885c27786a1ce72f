// A 2D frame of 2,000 textured sprites and 500 static bodies, with and without the 2D gameplay
// bookkeeping: "sorted_camera" puts them under a YSort (the server sorts the 2,500 items by y every
// draw) and scrolls a current Camera2D each frame (its canvas transform reaches the viewport);
// "plain" keeps them under a Node2D and moves a Node2D instead. One iteration is one whole frame:
// the tree's physics step, the 2D physics step, the idle step and the visual server's draw over the
// dummy rasterizer. "per_node" is the frame cost of one of the 2,500 nodes; the difference between
// the two figures is the cost of the sorting and the camera. Same scene, same clock, same loop.

#include <benchmark/benchmark.h>

#include "bench/common/server_scene_bench_env.h"
#include "core/config/engine.h"
#include "core/config/project_settings.h"
#include "core/object/message_queue.h"
#include "core/register_core_types.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/2d/camera_2d.h"
#include "scene/2d/collision_shape_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/2d/sprite.h"
#include "scene/2d/y_sort.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "scene/resources/texture.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/visual/visual_server_raster.h"

namespace {

constexpr int SPRITES = 2000;
constexpr int BODIES = 500;
constexpr int NODES = SPRITES + BODIES;
constexpr float STEP = 1.0f / 60;

// Core, the engine singleton, settings, message queue, the visual server over the dummy rasterizer, the 2D physics
// server, the scene classes and a started tree.
class Scene2DFixture {
    ServerSceneBenchEnv env;

public:
    SceneTree *const tree = env.tree;
    Physics2DServerSW *const physics_server = env.physics_2d_server;
    VisualServerRaster *const visual_server = env.visual_server;

    Scene2DFixture() : env(false) {
        // As the main loop sets it up for a 1024 × 600 window: the root is drawn every frame.
        tree->get_root()->set_size(Size2(1024, 600));
        tree->get_root()->set_attach_to_screen_rect(Rect2(0, 0, 1024, 600));
    }
    Scene2DFixture(const Scene2DFixture &) = delete;
    Scene2DFixture &operator=(const Scene2DFixture &) = delete;

    void frame() {
        physics_server->sync();
        physics_server->flush_queries();
        tree->iteration(STEP);
        tree->iteration_end();
        MessageQueue::get_singleton()->flush();
        physics_server->end_sync();
        physics_server->step(STEP);
        tree->idle(STEP);
        visual_server->draw(false, STEP);
    }
};

Scene2DFixture &fixture() {
    static Scene2DFixture instance;
    return instance;
}

// The same positions for both scenes: a small linear congruential sequence over a 2048 × 1200
// area, twice the view, which the camera crosses.
struct Positions {
    uint32_t state = 12345;
    Vector2 next() {
        state = state * 1664525u + 1013904223u;
        const float x = float(state >> 21);
        state = state * 1664525u + 1013904223u;
        return Vector2(x, float(state >> 21) * (1200.0f / 2048));
    }
};

// The scene under a YSort with a current camera, or under a Node2D; returns the node moved each
// frame (the camera, or a plain Node2D).
Node2D *build(Node *p_parent, bool p_sorted_camera) {
    Ref<Image> image;
    image.instance();
    image->create(16, 16, false, Image::FORMAT_RGBA8);
    Ref<ImageTexture> texture;
    texture.instance();
    texture->create_from_image(image);
    Ref<RectangleShape2D> shape;
    shape.instance();
    shape->set_extents(Vector2(8, 8));

    Node2D *holder = p_sorted_camera ? memnew(YSort) : memnew(Node2D);
    p_parent->add_child(holder);
    Positions positions;
    for (int i = 0; i < SPRITES; i++) {
        Sprite *sprite = memnew(Sprite);
        sprite->set_texture(texture);
        sprite->set_position(positions.next());
        holder->add_child(sprite);
    }
    for (int i = 0; i < BODIES; i++) {
        StaticBody2D *body = memnew(StaticBody2D);
        CollisionShape2D *body_shape = memnew(CollisionShape2D);
        body_shape->set_shape(shape);
        body->add_child(body_shape);
        body->set_position(positions.next());
        holder->add_child(body);
    }
    if (!p_sorted_camera) {
        Node2D *mover = memnew(Node2D);
        holder->add_child(mover);
        return mover;
    }
    Camera2D *camera = memnew(Camera2D);
    holder->add_child(camera);
    camera->make_current();
    return camera;
}

void run_frames(benchmark::State &state, bool p_sorted_camera) {
    Scene2DFixture &f = fixture();
    Node *top = memnew(Node);
    f.tree->get_root()->add_child(top);
    Node2D *mover = build(top, p_sorted_camera);
    f.frame(); // the first frame builds the server side once
    float x = 0;
    for (auto _ : state) {
        x = x >= 1024 ? 0 : x + 1;
        mover->set_position(Vector2(x, 300));
        f.frame();
    }
    state.counters["per_node"] =
        benchmark::Counter(NODES, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    memdelete(top);
    f.frame();
}

void BM_Frame2DPlain(benchmark::State &state) {
    run_frames(state, false);
}

void BM_Frame2DSortedCamera(benchmark::State &state) {
    run_frames(state, true);
}

} // namespace

BENCHMARK(BM_Frame2DPlain)->Name("nodes_2d/frame/plain")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame2DSortedCamera)->Name("nodes_2d/frame/sorted_camera")->Unit(benchmark::kMicrosecond);
