#ifndef VEXEL_TESTS_SCENE_3D_PHYSICS_TEST_UTILS_H
#define VEXEL_TESTS_SCENE_3D_PHYSICS_TEST_UTILS_H

// Helpers of the 3D physics node tests: a log of the contact and overlap signals, and a frame
// step that drives the physics server as the main loop does.

#include "core/config/engine.h"
#include "scene/3d/collision_shape.h"
#include "servers/physics_server.h"
#include "tests/scene/scene_test_utils.h"

// Logs "tag(Name)" for an object signal and "tag(Name,other,own)" for a shape signal; a hook
// runs after each logged event so a test can act from inside an emission.
class ContactLog : public Object {
    VXCLASS(ContactLog, Object);

    static std::string name_of(Object *p_object) {
        Node *node = Object::cast_to<Node>(p_object);
        return node ? text(String(node->get_name())) : std::string("null");
    }

protected:
    static void _bind_methods() {
        ClassDB::bind_method("on_object", &ContactLog::on_object);
        ClassDB::bind_method("on_shape", &ContactLog::on_shape);
    }

public:
    std::function<void(const std::string &)> hook;

    void on_object(Object *p_object, const String &p_tag) {
        const std::string event = text(p_tag) + "(" + name_of(p_object) + ")";
        event_log().add(event);
        if (hook) {
            hook(event);
        }
    }
    void on_shape(const RID &, Object *p_object, int p_other, int p_own, const String &p_tag) {
        const std::string event =
                text(p_tag) + "(" + name_of(p_object) + "," + std::to_string(p_other) + "," + std::to_string(p_own) + ")";
        event_log().add(event);
        if (hook) {
            hook(event);
        }
    }

    // Connects the four body signals (or the area ones) of p_source.
    void watch(Object *p_source, const char *p_kind = "body") {
        static bool registered = false;
        if (!registered) {
            ClassDB::register_class<ContactLog>();
            registered = true;
        }
        const std::string kind = p_kind;
        for (const char *what : {"entered", "exited"}) {
            Vector<Variant> binds;
            const std::string object_signal = kind + "_" + what;
            binds.push_back(String(object_signal.c_str()));
            (void)p_source->connect(object_signal.c_str(), this, "on_object", binds);
            const std::string shape_signal = kind + "_shape_" + what;
            Vector<Variant> shape_binds;
            shape_binds.push_back(String(shape_signal.c_str()));
            (void)p_source->connect(shape_signal.c_str(), this, "on_shape", shape_binds);
        }
    }
};

// One physics frame as the main loop runs it: query flush (callbacks), the tree's physics step,
// the server's step, then the tree's idle step.
inline void physics_frame(SceneTree *p_tree, float p_step = 1.0f / 60) {
    Engine *engine = Engine::get_singleton();
    if (engine) {
        engine->_set_in_physics_frame(true);
    }
    PhysicsServer::get_singleton()->flush_queries();
    p_tree->iteration(p_step);
    PhysicsServer::get_singleton()->step(p_step);
    p_tree->iteration_end();
    if (engine) {
        engine->_set_in_physics_frame(false);
    }
    p_tree->idle(p_step);
}

// A collision shape node holding p_shape, named p_name.
inline CollisionShape *shape_node(const Ref<Shape> &p_shape, const char *p_name = "Shape") {
    CollisionShape *node = memnew(CollisionShape);
    node->set_name(p_name);
    node->set_shape(p_shape);
    return node;
}

#endif // VEXEL_TESTS_SCENE_3D_PHYSICS_TEST_UTILS_H
