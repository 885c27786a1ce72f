#include "scene/3d/visibility_notifier.h"

#include <gtest/gtest.h>

#include "core/config/engine.h"
#include "scene/3d/camera.h"
#include "scene/3d/physics_body.h"
#include "scene/animation/animation_player.h"
#include "scene/animation/animation_tree_player.h"
#include "servers/visual_server.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A camera at the origin looking down -Z; notifiers in front of it (z < 0) are seen.
class NotifierIndexTest : public SceneTreeTest {
protected:
    WorldNotifierIndex *index = nullptr;
    Camera *camera = nullptr;
    uint64_t frame_number = 100;

    void SetUp() override {
        SceneTreeTest::SetUp();
        index = root()->get_world()->get_notifier_index();
        camera = add_camera("Cam");
        event_log().clear();
    }
    Camera *add_camera(const char *p_name) {
        Camera *c = memnew(Camera);
        c->set_name(p_name);
        root()->add_child(c);
        if (!c->is_current()) { // the current camera is in the index already
            index->_add_camera(c);
        }
        return c;
    }
    VisibilityNotifier *notifier(const char *p_name, const Vector3 &p_at) {
        VisibilityNotifier *n = memnew(VisibilityNotifier);
        n->set_name(p_name);
        n->set_translation(p_at);
        root()->add_child(n);
        logger->watch_node(n, "camera_entered", std::string(p_name) + ".entered");
        logger->watch_node(n, "camera_exited", std::string(p_name) + ".exited");
        return n;
    }
    void pass() { index->_update(++frame_number); }
};

TEST_F(NotifierIndexTest, CallsComeFromThePassOncePerFrameAndChange) {
    VisibilityNotifier *front = notifier("Front", Vector3(0, 0, -10));
    notifier("Behind", Vector3(0, 0, 10));
    EXPECT_TRUE(event_log().events.empty()); // not at once
    pass();
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"Front.entered(Cam)"}));
    EXPECT_TRUE(front->is_on_screen());

    // The same frame number again (a second viewport of the world) does nothing.
    front->set_translation(Vector3(0, 0, 10));
    tree->flush_transform_notifications();
    index->_update(frame_number);
    EXPECT_EQ(event_log().events.size(), 1u);
    pass();
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"Front.entered(Cam)", "Front.exited(Cam)"}));
    EXPECT_FALSE(front->is_on_screen());

    // A zero-size box is never seen; giving it a size makes it seen at the next pass.
    front->set_translation(Vector3(0, 0, -10));
    front->set_aabb(AABB(Vector3(), Vector3()));
    tree->flush_transform_notifications();
    pass();
    EXPECT_EQ(event_log().events.size(), 2u);
    front->set_aabb(AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));
    pass();
    EXPECT_EQ(event_log().events.size(), 3u);
}

TEST_F(NotifierIndexTest, RemovalsTellEveryCameraAtOnce) {
    Camera *second = add_camera("Second");
    VisibilityNotifier *n = notifier("N", Vector3(0, 0, -10));
    pass();
    event_log().clear();
    root()->remove_child(n); // leaves the world: one exit per camera, in address order
    const std::string first_name = camera < second ? "Cam" : "Second";
    const std::string second_name = camera < second ? "Second" : "Cam";
    EXPECT_EQ(event_log().events,
              (std::vector<std::string>{"N.exited(" + first_name + ")", "N.exited(" + second_name + ")"}));
    pass();
    EXPECT_EQ(event_log().events.size(), 2u);
    memdelete(n);

    VisibilityNotifier *m = notifier("M", Vector3(0, 0, -10));
    pass();
    event_log().clear();
    index->_remove_camera(second);
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"M.exited(Second)"}));
    pass();
    EXPECT_EQ(event_log().events.size(), 1u);
    (void)m;

    ReportCounter reports;
    index->_add_camera(camera);
    index->_remove_camera(second);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"cameras.has(p_camera)\" is true.");
    EXPECT_EQ(reports.error(1), "Condition \"!cameras.has(p_camera)\" is true.");
}

TEST_F(NotifierIndexTest, FarNotifiersGetOneGracePass) {
    VisibilityNotifier *far = notifier("Far", Vector3(0, 0, -10));
    far->set_max_distance(5);
    pass();
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"Far.entered(Cam)"}));
    index->_update_camera(camera);
    pass();
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"Far.entered(Cam)", "Far.exited(Cam)"}));
}

// An engine for one test's scope (the one that holds the portals flag), made when none exists.
struct EngineScope {
    Engine *owned = Engine::get_singleton() ? nullptr : memnew(Engine);
    EngineScope() = default;
    EngineScope(const EngineScope &) = delete;
    EngineScope &operator=(const EngineScope &) = delete;
    ~EngineScope() {
        Engine::get_singleton()->set_portals_active(false);
        if (owned) {
            memdelete(owned);
        }
    }
};

// Logs the screen signals and the screen hooks of a notifier, in the order they run.
class HookedNotifier : public VisibilityNotifier {
    VXCLASS(HookedNotifier, VisibilityNotifier);

protected:
    void _screen_enter() override { event_log().add("hook.enter"); }
    void _screen_exit() override { event_log().add("hook.exit"); }
};

TEST_F(NotifierIndexTest, ScreenSignalsBracketTheCameraSignals) {
    static bool registered = false;
    if (!registered) {
        ClassDB::register_class<HookedNotifier>();
        registered = true;
    }
    Camera *second = add_camera("Second");
    HookedNotifier *n = memnew(HookedNotifier);
    n->set_name("N");
    n->set_translation(Vector3(0, 0, -10));
    root()->add_child(n);
    logger->watch_node(n, "camera_entered", "entered");
    logger->watch_node(n, "camera_exited", "exited");
    logger->watch(n, "screen_entered", "screen_entered");
    logger->watch(n, "screen_exited", "screen_exited");
    pass();
    // Cameras come in address order.
    const std::string first = camera < second ? "Cam" : "Second";
    const std::string other = camera < second ? "Second" : "Cam";
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"screen_entered", "hook.enter", "entered(" + first + ")",
                                                            "entered(" + other + ")"}));
    event_log().clear();
    n->set_translation(Vector3(0, 0, 10));
    tree->flush_transform_notifications();
    pass();
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"exited(" + first + ")", "exited(" + other + ")",
                                                            "screen_exited", "hook.exit"}));
}

TEST_F(NotifierIndexTest, WhileRoomsAreLoadedTheScreenAlsoNeedsTheGameplayArea) {
    VisibilityNotifier *n = notifier("N", Vector3(0, 0, -10));
    logger->watch(n, "screen_entered", "N.screen_entered");
    logger->watch(n, "screen_exited", "N.screen_exited");
    EngineScope engine;
    {
        Engine::get_singleton()->set_portals_active(true);
        pass();
        EXPECT_EQ(event_log().events, (std::vector<std::string>{"N.entered(Cam)"}));
        EXPECT_FALSE(n->is_on_screen());

        event_log().clear();
        n->notification(Spatial::NOTIFICATION_ENTER_GAMEPLAY);
        EXPECT_TRUE(n->is_on_screen());
        n->notification(Spatial::NOTIFICATION_ENTER_GAMEPLAY); // each one emits again
        n->notification(Spatial::NOTIFICATION_EXIT_GAMEPLAY);
        EXPECT_FALSE(n->is_on_screen());
        EXPECT_EQ(event_log().events,
                  (std::vector<std::string>{"N.screen_entered", "N.screen_entered", "N.screen_exited"}));

        // Out of the gameplay area, losing the camera is no screen exit.
        event_log().clear();
        n->set_translation(Vector3(0, 0, 10));
        tree->flush_transform_notifications();
        pass();
        EXPECT_EQ(event_log().events, (std::vector<std::string>{"N.exited(Cam)"}));
        Engine::get_singleton()->set_portals_active(false);
    }
    // Without rooms the gameplay notifications only keep the state.
    event_log().clear();
    n->notification(Spatial::NOTIFICATION_EXIT_GAMEPLAY);
    n->set_translation(Vector3(0, 0, -10));
    tree->flush_transform_notifications();
    pass();
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"N.screen_entered", "N.entered(Cam)"}));
    EXPECT_TRUE(n->is_on_screen());
}

TEST_F(NotifierIndexTest, ANewBoxMovesTheCentreOfTheDistanceTest) {
    VisibilityNotifier *n = notifier("N", Vector3(0, 0, -10));
    n->set_max_distance(15);
    pass();
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"N.entered(Cam)"}));
    n->set_aabb(AABB(Vector3(-1, -1, -31), Vector3(2, 2, 2))); // centre now 40 away, still in view
    pass(); // the one far pass still counted as seen
    index->_update_camera(camera);
    pass();
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"N.entered(Cam)", "N.exited(Cam)"}));
}

TEST_F(NotifierIndexTest, ANotifierFarFromTheOriginEntersTheWorldAndIsSeenWhereItIs) {
    // A scene may store any position: at 1e12 the index's tree must stay small (it once split
    // there until memory ran out).
    notifier("Far", Vector3(2.5, 1e12, 1e12));
    notifier("N", Vector3(0, 0, -10));
    pass();
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"N.entered(Cam)"}));
}

TEST_F(NotifierIndexTest, MaxDistanceAboveTheThresholdOnly) {
    VisibilityNotifier *n = notifier("N", Vector3(0, 0, -10));
    const struct {
        float value;
        float stored;
    } cases[] = {{5, 5}, {0.00001f, 0}, {-5, 0}, {0.0001f, 0.0001f}, {0, 0}};
    for (const auto &c : cases) {
        n->set_max_distance(c.value);
        EXPECT_FLOAT_EQ(n->get_max_distance(), c.stored) << c.value;
    }
}

TEST_F(NotifierIndexTest, ARoomConversionSwitchesTheGameplayRuleOn) {
    EngineScope engine;
    EXPECT_FALSE(Engine::get_singleton()->are_portals_active());
    VisualServer *vs = VisualServer::get_singleton();
    const RID scenario = root()->get_world()->get_scenario();
    vs->rooms_finalize(scenario, false, false, false, false, String(), false, false);
    EXPECT_TRUE(Engine::get_singleton()->are_portals_active());
    vs->rooms_and_portals_clear(scenario);
    EXPECT_FALSE(Engine::get_singleton()->are_portals_active());
    vs->rooms_finalize(scenario, false, false, false, false, String(), false, false);
    vs->rooms_unload(scenario, String());
    EXPECT_FALSE(Engine::get_singleton()->are_portals_active());
    // A scenario freed with its rooms loaded takes the flag with it.
    const RID other = vs->scenario_create();
    vs->rooms_finalize(other, false, false, false, false, String(), false, false);
    EXPECT_TRUE(Engine::get_singleton()->are_portals_active());
    vs->free(other);
    EXPECT_FALSE(Engine::get_singleton()->are_portals_active());
}

// Runs a test's action from a signal handler.
class PassHook : public Object {
    VXCLASS(PassHook, Object);

protected:
    static void _bind_methods() { ClassDB::bind_method("fire", &PassHook::fire); }

public:
    std::function<void(Object *, const String &)> action;
    void fire(Object *p_camera, const String &p_tag) { action(p_camera, p_tag); }
    void watch(Object *p_source, const char *p_signal, const char *p_tag) {
        static bool registered = false;
        if (!registered) {
            ClassDB::register_class<PassHook>();
            registered = true;
        }
        Vector<Variant> binds;
        binds.push_back(String(p_tag));
        (void)p_source->connect(p_signal, this, "fire", binds);
    }
};

TEST_F(NotifierIndexTest, HandlersMayFreeNotifiersAndDropCamerasDuringAPass) {
    VisibilityNotifier *a = notifier("A", Vector3(0, 0, -10));
    VisibilityNotifier *b = notifier("B", Vector3(0, 0, -12));
    Camera *second = add_camera("Second");
    // The first notifier told frees the other and drops the second camera.
    PassHook *hook = memnew(PassHook);
    bool acted = false;
    std::string survivor;
    hook->action = [&](Object *, const String &p_tag) {
        if (acted) {
            return;
        }
        acted = true;
        survivor = text(p_tag);
        VisibilityNotifier *other = p_tag == "A" ? b : a;
        root()->remove_child(other);
        memdelete(other);
        index->_remove_camera(second);
    };
    hook->watch(a, "camera_entered", "A");
    hook->watch(b, "camera_entered", "B");
    pass();
    memdelete(hook);
    // The survivor entered the first camera once; the freed one was never called; the dropped
    // camera, if it came first, was left again at once.
    ASSERT_TRUE(acted);
    const std::string freed = survivor == "A" ? "B" : "A";
    EXPECT_TRUE(event_log().filtered(freed).empty());
    EXPECT_EQ(event_log().filtered(survivor + ".entered(Cam)").size(), 1u);
    EXPECT_EQ(event_log().filtered(survivor + ".entered(Second)").size(),
              event_log().filtered(survivor + ".exited(Second)").size());
    pass();
}


// -- VisibilityEnabler --------------------------------------------------------------------------------

// root ─ Level (loaded from a scene file) ─ Enabler
//                                        ├ Anim (an AnimationPlayer)
//                                        ├ Body (a rigid body)
//                                        ├ Still (a static-mode rigid body: never watched)
//                                        └ Sub (a scene instanced in the level) ─ Inner (an AnimationPlayer)
class VisibilityEnablerTest : public SceneTreeTest {
protected:
    Node *level = nullptr;
    VisibilityEnabler *enabler = nullptr;
    AnimationPlayer *anim = nullptr;
    RigidBody *body = nullptr;
    RigidBody *still = nullptr;
    AnimationPlayer *inner = nullptr;
    Camera *camera = nullptr; // only its address: handed to the notifier as the index would

    void SetUp() override {
        SceneTreeTest::SetUp();
        level = memnew(Node);
        level->set_filename("res://level.tscn");
        enabler = memnew(VisibilityEnabler);
        level->add_child(enabler);
        anim = memnew(AnimationPlayer);
        level->add_child(anim);
        body = memnew(RigidBody);
        level->add_child(body);
        still = memnew(RigidBody);
        still->set_mode(RigidBody::MODE_STATIC);
        level->add_child(still);
        Node *sub = memnew(Node);
        sub->set_filename("res://sub.tscn");
        inner = memnew(AnimationPlayer);
        sub->add_child(inner);
        level->add_child(sub);
        root()->add_child(level);
        camera = memnew(Camera);
    }
    void TearDown() override {
        memdelete(camera);
        SceneTreeTest::TearDown();
    }
};

TEST_F(VisibilityEnablerTest, WatchedNodesFollowTheScreen) {
    // Entering the tree switches the watched nodes off at once.
    EXPECT_FALSE(anim->is_active());
    EXPECT_TRUE(body->is_sleeping());
    EXPECT_FALSE(enabler->is_watching(still));
    EXPECT_FALSE(enabler->is_watching(inner)); // inside a sub-scene
    EXPECT_TRUE(inner->is_active());

    enabler->_enter_camera(camera);
    EXPECT_TRUE(anim->is_active());
    EXPECT_FALSE(body->is_sleeping());
    enabler->_exit_camera(camera);
    EXPECT_FALSE(anim->is_active());
    EXPECT_TRUE(body->is_sleeping());

    // A switch turned off leaves its kind alone; the nodes stay watched.
    enabler->set_enabler(VisibilityEnabler::ENABLER_FREEZE_BODIES, false);
    enabler->_enter_camera(camera);
    EXPECT_TRUE(anim->is_active());
    EXPECT_TRUE(body->is_sleeping());
    EXPECT_TRUE(enabler->is_watching(body));
}

TEST_F(VisibilityEnablerTest, LeavingNodesAreSwitchedBackOn) {
    // A watched node removed while off screen is switched on before it is forgotten.
    level->remove_child(anim);
    EXPECT_TRUE(anim->is_active());
    EXPECT_FALSE(enabler->is_watching(anim));
    memdelete(anim);

    // Removed while on screen it is just forgotten.
    enabler->_enter_camera(camera);
    enabler->_exit_camera(camera);
    enabler->_enter_camera(camera);
    level->remove_child(body);
    EXPECT_FALSE(body->is_sleeping());
    EXPECT_FALSE(enabler->is_watching(body));
    level->add_child(body);
    enabler->_exit_camera(camera);
    EXPECT_FALSE(body->is_sleeping()); // no longer watched

    // The enabler leaving while off screen switches every watched node on.
    level->remove_child(enabler);
    level->add_child(enabler); // watches and switches off again
    EXPECT_TRUE(body->is_sleeping());
    level->remove_child(enabler);
    EXPECT_FALSE(body->is_sleeping());
    EXPECT_FALSE(enabler->is_watching(body));
    EXPECT_FALSE(body->is_connected("tree_exiting", enabler, "_node_removed"));
    level->add_child(enabler);
}

TEST_F(VisibilityEnablerTest, TreePlayersArePausedWithTheAnimations) {
    level->remove_child(enabler);
    AnimationTreePlayer *tree_player = memnew(AnimationTreePlayer);
    tree_player->set_active(true);
    level->add_child(tree_player);
    level->add_child(enabler); // collects the tree player and switches it off
    EXPECT_TRUE(enabler->is_watching(tree_player));
    EXPECT_FALSE(tree_player->is_active());
    EXPECT_FALSE(tree_player->is_processing_internal());

    enabler->_enter_camera(camera);
    EXPECT_TRUE(tree_player->is_active());
    EXPECT_TRUE(tree_player->is_processing_internal());
    EXPECT_TRUE(tree_player->is_reset_requested()); // activating restarts from time 0
    enabler->_exit_camera(camera);
    EXPECT_FALSE(tree_player->is_active());

    enabler->set_enabler(VisibilityEnabler::ENABLER_PAUSE_ANIMATIONS, false);
    enabler->_enter_camera(camera);
    EXPECT_FALSE(tree_player->is_active());
}

TEST_F(VisibilityEnablerTest, SwitchIndicesAreChecked) {
    ReportCounter reports;
    enabler->set_enabler(VisibilityEnabler::Enabler(2), false);
    EXPECT_FALSE(enabler->is_enabler_enabled(VisibilityEnabler::Enabler(-1)));
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Index p_enabler = 2 is out of bounds (ENABLER_MAX = 2).");
    EXPECT_TRUE(enabler->is_enabler_enabled(VisibilityEnabler::ENABLER_PAUSE_ANIMATIONS));
    EXPECT_TRUE(enabler->is_enabler_enabled(VisibilityEnabler::ENABLER_FREEZE_BODIES));
}

} // namespace
