#ifndef VEXEL_TESTS_PHYSICS_2D_TEST_UTILS_H
#define VEXEL_TESTS_PHYSICS_2D_TEST_UTILS_H

// A scene-tree fixture that runs whole physics frames as the main loop does: the 2D server's sync
// and query flush (body and area callbacks), the tree's physics step, then the simulation step.
// Plus helpers that build bodies with one rectangle or circle shape.

#include <functional>

#include "core/config/engine.h"
#include "core/object/message_queue.h"
#include "scene/2d/area_2d.h"
#include "scene/2d/collision_shape_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/resources/circle_shape_2d.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "servers/physics_2d_server.h"
#include "tests/scene/scene_test_utils.h"

class Physics2DTreeTest : public SceneTreeTest {
protected:
    static constexpr float STEP = 1.0f / 60;
    Engine *own_engine = nullptr; // made when the binary has none: motion reads its physics-frame flag

    void SetUp() override {
        SceneTreeTest::SetUp();
        if (!Engine::get_singleton()) {
            own_engine = memnew(Engine);
        }
    }
    void TearDown() override {
        SceneTreeTest::TearDown();
        if (own_engine) {
            memdelete(own_engine);
        }
    }

    // p_during runs inside the tree's physics step, as a node's _physics_process would.
    void physics_frame(const std::function<void()> &p_during = nullptr) {
        Physics2DServer *ps = Physics2DServer::get_singleton();
        Engine::get_singleton()->_set_in_physics_frame(true);
        ps->sync();
        ps->flush_queries();
        tree->iteration(STEP);
        if (p_during) {
            p_during();
        }
        MessageQueue::get_singleton()->flush();
        ps->end_sync();
        ps->step(STEP);
        Engine::get_singleton()->_set_in_physics_frame(false);
        tree->iteration_end();
    }
    void physics_frames(int p_count) {
        for (int i = 0; i < p_count; i++) {
            physics_frame();
        }
    }

    template <class T> static T *with_rectangle(T *p_node, const Vector2 &p_extents, const Vector2 &p_position) {
        Ref<RectangleShape2D> shape;
        shape.instance();
        shape->set_extents(p_extents);
        CollisionShape2D *cs = memnew(CollisionShape2D);
        cs->set_shape(shape);
        p_node->add_child(cs);
        p_node->set_position(p_position);
        return p_node;
    }
    template <class T> static T *with_circle(T *p_node, float p_radius, const Vector2 &p_position) {
        Ref<CircleShape2D> shape;
        shape.instance();
        shape->set_radius(p_radius);
        CollisionShape2D *cs = memnew(CollisionShape2D);
        cs->set_shape(shape);
        p_node->add_child(cs);
        p_node->set_position(p_position);
        return p_node;
    }
};

#endif // VEXEL_TESTS_PHYSICS_2D_TEST_UTILS_H
