/*
 * Drives a scene tree by hand and checks what it does to its nodes, the window and the exit code.
 * The tests step the tree with iteration, idle and MessageQueue flushes, and many compare the
 * strings gathered in the shared event_log(), which they clear whenever earlier entries would
 * spoil an exact match. Deferred work is checked twice, once before the flush that runs it and
 * once after. Project settings, the OS object, the message queue and ProbeNode::hook outlive a
 * single test, so a test that changes them has to put them back or reset them before use.
 */
#include "scene/main/scene_tree.h"

#include <gtest/gtest.h>

#include "core/config/project_settings.h"
#include "core/object/message_queue.h"
#include "scene/main/viewport.h"
#include "scene/resources/material.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/servers/visual/reflection_atlas_log.h"
#include "tests/test_utils/report_counter.h"

namespace {

using Events = std::vector<std::string>;

class GroupCallTest : public SceneTreeTest {
protected:
    // The root owns the nodes once they are added, so a test that deletes one must not use its
    // entry again.
    Node *nodes[3] = {};
    Ref<LoggingScript> script;

    // Three scripted members of "g" in tree order n0, n1, n2.
    void SetUp() override {
        SceneTreeTest::SetUp();
        script = make_script({"hit", "other"});
        const char *names[3] = {"n0", "n1", "n2"};
        for (int i = 0; i < 3; i++) {
            nodes[i] = memnew(Node);
            nodes[i]->set_name(names[i]);
            nodes[i]->set_script(Variant(script.ptr()));
            root()->add_child(nodes[i]);
            nodes[i]->add_to_group("g");
        }
        // Drops whatever set-up logged, because the tests compare the whole log and not just its
        // tail.
        event_log().clear();
    }
};

// Realtime calls run inside call_group_flags, so the log is complete on return and no queue flush
// is needed.
TEST_F(GroupCallTest, RealtimeForwardAndReverse) {
    tree->call_group_flags(SceneTree::GROUP_CALL_REALTIME, "g", "hit", 1);
    EXPECT_EQ(event_log().events, (Events{"n0.base.hit 1", "n1.base.hit 1", "n2.base.hit 1"}));
    event_log().clear();
    tree->call_group_flags(SceneTree::GROUP_CALL_REALTIME | SceneTree::GROUP_CALL_REVERSE, "g", "hit");
    EXPECT_EQ(event_log().events, (Events{"n2.base.hit", "n1.base.hit", "n0.base.hit"}));
}

TEST_F(GroupCallTest, DeferredCallsWaitForTheFlushAndSkipFreedNodes) {
    // The 3 behind the nil never arrives: each surviving member logs only "hit 1".
    tree->call_group("g", "hit", 1, Variant(), 3); // the nil ends the arguments
    EXPECT_TRUE(event_log().events.empty());
    // n1 dies after its call was queued and before the flush, so the queue has to notice at
    // delivery time that the target is gone.
    memdelete(nodes[1]);
    MessageQueue::get_singleton()->flush();
    EXPECT_EQ(event_log().events, (Events{"n0.base.hit 1", "n2.base.hit 1"}));
}

TEST_F(GroupCallTest, UniqueCallsCollapseUntilTheFlushInKeyOrder) {
    const uint32_t unique = SceneTree::GROUP_CALL_UNIQUE | SceneTree::GROUP_CALL_REVERSE;
    // Both requests name the same group and method, and the arguments do not make them different:
    // the second request is dropped, and "second" appears nowhere in the log.
    tree->call_group_flags(unique, "g", "hit", "first");
    tree->call_group_flags(unique, "g", "hit", "second");
    tree->call_group_flags(SceneTree::GROUP_CALL_UNIQUE, "absent", "hit"); // empty group: not queued
    EXPECT_TRUE(event_log().events.empty());
    tree->flush_unique_calls();
    // Once, with the first arguments, forward despite GROUP_CALL_REVERSE.
    EXPECT_EQ(event_log().events, (Events{"n0.base.hit first", "n1.base.hit first", "n2.base.hit first"}));
    event_log().clear();
    // The first flush emptied the set of unique calls, so another flush has nothing to run.
    tree->flush_unique_calls();
    EXPECT_TRUE(event_log().events.empty());

    // With GROUP_CALL_REALTIME it is a plain immediate call, every time.
    tree->call_group_flags(SceneTree::GROUP_CALL_UNIQUE | SceneTree::GROUP_CALL_REALTIME, "g", "other");
    // Two requests reach three members each, which gives the six entries below; had they been
    // collapsed there would be three.
    tree->call_group_flags(SceneTree::GROUP_CALL_UNIQUE | SceneTree::GROUP_CALL_REALTIME, "g", "other");
    EXPECT_EQ(event_log().events.size(), 6u);
}

TEST_F(GroupCallTest, UniqueRequestsDuringTheirFlushAreRefused) {
    // A member that asks for a unique call while the unique calls are flushed.
    ProbeNode *p = probe("p");
    root()->add_child(p);
    p->add_to_group("probes");
    // On notification 9999 the probe asks for a unique "hit". The same hook serves twice: first
    // outside a flush, where the request is accepted, then from within one, where it must be
    // refused.
    ProbeNode::hook = [this](ProbeNode *, int p_what) {
        if (p_what == 9999) {
            tree->call_group_flags(SceneTree::GROUP_CALL_UNIQUE, "g", "hit");
        }
    };
    tree->notify_group_flags(SceneTree::GROUP_CALL_REALTIME, "probes", 9999); // outside a flush: queued
    // Created after the accepted request, so the one report counted below belongs to the refusal.
    ReportCounter reports;
    // Going through propagate_notification makes the unique flush itself deliver 9999, which puts
    // the probe's next request inside the flush.
    tree->call_group_flags(SceneTree::GROUP_CALL_UNIQUE, "probes", "propagate_notification", 9999);
    tree->flush_unique_calls(); // runs "hit" (queued above), then the probe asks again: refused
    // The hook is static and captures this fixture, so it must be cleared before the fixture is
    // destroyed.
    ProbeNode::hook = nullptr;
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"ugc_locked\" is true.");
    // One entry shows both halves: the request queued earlier ran, and the refused one was not
    // kept for later.
    EXPECT_EQ(event_log().filtered("n0.base.hit").size(), 1u);
}

TEST_F(GroupCallTest, NotifyAndSetGroups) {
    ProbeNode *p = probe("p");
    root()->add_child(p);
    p->add_to_group("probes");
    event_log().clear();
    tree->notify_group_flags(SceneTree::GROUP_CALL_REALTIME, "probes", 4242);
    EXPECT_EQ(event_log().events, (Events{"p:4242"}));
    // Without the realtime flag the notification waits in the message queue, so the log still
    // holds only the first entry until the flush.
    tree->notify_group("probes", 4343);
    EXPECT_EQ(event_log().events.size(), 1u);
    MessageQueue::get_singleton()->flush();
    EXPECT_EQ(event_log().events, (Events{"p:4242", "p:4343"}));

    tree->set_group_flags(SceneTree::GROUP_CALL_REALTIME, "g", "process_priority", 4);
    EXPECT_EQ(nodes[2]->get_process_priority(), 4);
    // The deferred set leaves the priority at 4 until the flush turns it into 9. The last member,
    // n2, is the one checked, so the call must have got through the whole group.
    tree->set_group("g", "process_priority", 9);
    EXPECT_EQ(nodes[2]->get_process_priority(), 4);
    MessageQueue::get_singleton()->flush();
    EXPECT_EQ(nodes[2]->get_process_priority(), 9);
}

TEST_F(SceneTreeTest, MembersThatLeaveDuringACallAreSkippedNewOnesWait) {
    ProbeNode *p[4];
    const char *names[4] = {"p0", "p1", "p2", "p3"};
    for (int i = 0; i < 4; i++) {
        p[i] = probe(names[i]);
        root()->add_child(p[i]);
        // p3 is in the tree but stays out of the group, so that the hook can add it in the middle
        // of the call.
        if (i < 3) {
            p[i]->add_to_group("h");
        }
    }
    // Reverse order p2, p1, p0: p2 frees p1 (skipped), takes p0 out of the group (still visited:
    // it is still in the tree) and adds p3 (not visited in this pass).
    ProbeNode::hook = [&p](ProbeNode *p_node, int p_what) {
        if (p_what == 7777 && p_node == p[2]) {
            memdelete(p[1]);
            p[0]->remove_from_group("h");
            p[3]->add_to_group("h");
        }
    };
    event_log().clear();
    tree->notify_group_flags(SceneTree::GROUP_CALL_REALTIME | SceneTree::GROUP_CALL_REVERSE, "h", 7777);
    // The hook refers to the local array p and would outlive it, so it is removed before the test
    // returns.
    ProbeNode::hook = nullptr;
    Events calls;
    for (const std::string &e : event_log().events) {
        // Adding and freeing nodes may log other notifications, so only entries that end in
        // ":7777" are kept. The suffix has five characters: for "p2:7777", of length 7, the
        // comparison starts at index 2. The size check keeps that subtraction from wrapping around
        // on short entries.
        if (e.size() > 5 && e.compare(e.size() - 5, 5, ":7777") == 0) {
            calls.push_back(e);
        }
    }
    EXPECT_EQ(calls, (Events{"p2:7777", "p0:7777"}));
}

TEST_F(GroupCallTest, GroupTableEdges) {
    ReportCounter reports;
    nodes[0]->remove_from_group("g");
    List<Node *> members;
    tree->get_nodes_in_group("g", &members);
    EXPECT_EQ(members.size(), 2);
    EXPECT_EQ(reports.count(), 0);
    // With its last two members gone the group itself disappears, and the deferred call that
    // follows finds no one to queue for.
    nodes[1]->remove_from_group("g");
    nodes[2]->remove_from_group("g");
    EXPECT_FALSE(tree->has_group("g"));
    tree->call_group("g", "hit");
    MessageQueue::get_singleton()->flush();
    EXPECT_TRUE(event_log().events.empty());
}

TEST_F(GroupCallTest, ScriptEntriesCheckTheirArgumentsAndLimitTheirCounts) {
    Variant::CallError err;
    // Nine entries are filled and the other three stay nil; ptrs still points at all twelve, and
    // the count passed to call decides how many are seen.
    Variant args[12] = {String("g"), String("hit"), 1, 2, 3, 4, 5, 6, 7};
    const Variant *ptrs[12];
    for (int i = 0; i < 12; i++) {
        ptrs[i] = &args[i];
    }
    // Nine entries are the group, the method and seven arguments. Only the first five arguments
    // are passed on, so 6 and 7 are missing from the log.
    tree->call("call_group", ptrs, 9, err);
    EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
    MessageQueue::get_singleton()->flush();
    EXPECT_EQ(event_log().events[0], "n0.base.hit 1 2 3 4 5");
    event_log().clear();

    // Thirteen entries are the flags, the group, the method and ten arguments, of which eight get
    // through. The realtime flag makes the result visible without a flush.
    Variant flag_args[13] = {SceneTree::GROUP_CALL_REALTIME, String("g"), String("hit"), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const Variant *flag_ptrs[13];
    for (int i = 0; i < 13; i++) {
        flag_ptrs[i] = &flag_args[i];
    }
    tree->call("call_group_flags", flag_ptrs, 13, err);
    EXPECT_EQ(event_log().events[0], "n0.base.hit 1 2 3 4 5 6 7 8");

    ReportCounter reports;
    // A count of one gives a group but no method, which is below the minimum of two.
    tree->call("call_group", ptrs, 1, err);
    tree->call("call_group_flags", ptrs, 3, err); // first argument is not a number
    // An assertion rather than an expectation, because the next line reads the first report.
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"p_argcount < 2\" is true. Returned: Variant()");
}

TEST_F(SceneTreeTest, TimersExpireInTheIdleStepAndFollowThePause) {
    Ref<SceneTreeTimer> timer = tree->create_timer(1.0f);
    // The false makes this timer stand still while the tree is paused; the one above, made with
    // the default, keeps counting.
    Ref<SceneTreeTimer> paused_timer = tree->create_timer(0.5f, false);
    logger->watch(timer.ptr(), "timeout", "timeout");
    logger->watch(paused_timer.ptr(), "timeout", "paused_timeout");
    // A plain pointer holds no reference. It is valid only as long as the tree keeps the timer, so
    // it is read before the step that expires it and not afterwards.
    SceneTreeTimer *raw = timer.ptr();
    timer = Ref<SceneTreeTimer>(); // the tree's list keeps it alive

    tree->set_pause(true);
    // Two paused rounds take 0.4 each from the first timer, 1.0 to 0.2, while the second stays at
    // 0.5. The third idle step brings the first to about -0.2 and it fires.
    for (int i = 0; i < 2; i++) {
        tree->iteration(1.0f); // physics steps never count timers
        tree->idle(0.4f);
    }
    EXPECT_TRUE(event_log().events.empty());
    EXPECT_NEAR(raw->get_time_left(), 0.2f, 1e-6);
    EXPECT_FLOAT_EQ(paused_timer->get_time_left(), 0.5f);
    tree->idle(0.4f);
    EXPECT_EQ(event_log().events, (Events{"timeout"}));
    tree->set_pause(false);
    // The second timer resumes from 0.5: one step leaves 0.1, the next takes it below zero and it
    // fires.
    tree->idle(0.4f);
    tree->idle(0.4f);
    EXPECT_EQ(event_log().events, (Events{"timeout", "paused_timeout"}));
    // An expired timer has left the tree's list. Giving it new time does not start it again, so
    // even a step of 5 leaves the 3 untouched.
    paused_timer->set_time_left(3);
    tree->idle(5); // no longer counted
    EXPECT_EQ(paused_timer->get_time_left(), 3);
}

TEST_F(SceneTreeTest, ZeroTimersNeedAStepLongerThanZero) {
    Ref<SceneTreeTimer> timer = tree->create_timer(0);
    logger->watch(timer.ptr(), "timeout", "timeout");
    // A timer fires once its time left is below zero, not at zero: 0 minus 0 is still 0, while a
    // step of 0.001 is enough.
    tree->idle(0);
    EXPECT_TRUE(event_log().events.empty());
    tree->idle(0.001f);
    EXPECT_EQ(event_log().events, (Events{"timeout"}));
}

TEST_F(SceneTreeTest, FinishDisconnectsTimersStillHeld) {
    // Ten seconds is far more than any step here, so the timer is still pending when the tree
    // finishes. The test's own reference keeps the object alive to be examined afterwards.
    Ref<SceneTreeTimer> timer = tree->create_timer(10);
    logger->watch(timer.ptr(), "timeout", "timeout");
    tree->finish();
    EXPECT_FALSE(timer->is_connected("timeout", logger, "on0"));
    EXPECT_EQ(tree->get_root(), nullptr);
    tree->init(); // reports: no root
    // The fixture's finish runs on an empty tree.
}

// One row of the quit table. A quit_code of -1 leaves the exit code as it was, so preset 3 stays 3
// and no preset gives 0; any other code in the table replaces it, so 7 wins over preset 3.
struct QuitCase {
    bool preset;     // an exit code set beforehand
    int preset_code; // its value
    int quit_code;   // argument of quit
    int expected;
};

TEST_F(SceneTreeTest, QuitSetsTheExitCodeAndEndsTheLoop) {
    const QuitCase cases[] = {
        {false, 0, -1, 0},
        {true, 3, -1, 3},
        {false, 0, 5, 5},
        {true, 3, 7, 7},
    };
    for (const QuitCase &c : cases) {
        SceneTestOS &os = *scene_test_os();
        // The OS object is shared by all rows, so the code left by the row before must be wiped
        // first.
        os.reset_exit_code();
        if (c.preset) {
            os.set_exit_code(c.preset_code);
        }
        SceneTree *t = memnew(SceneTree);
        t->init();
        // The step functions return true when the loop should end: false here, and true from both
        // kinds of step once quit was called.
        EXPECT_FALSE(t->iteration(0.1f));
        t->quit(c.quit_code);
        EXPECT_TRUE(t->iteration(0.1f));
        EXPECT_TRUE(t->idle(0.1f));
        EXPECT_EQ(os.get_exit_code(), c.expected);
        // Every init is paired with a finish before the tree is deleted. This tree is separate
        // from the fixture's own.
        t->finish();
        memdelete(t);
    }
}

TEST_F(SceneTreeTest, WindowQuitRequestsFollowTheirSwitches) {
    ProbeNode *p = probe("p");
    root()->add_child(p);
    event_log().clear();
    // With automatic acceptance off, the nodes still hear of the request, logged as 1006, but the
    // loop goes on. Switched on, the same notification makes the next idle step return true.
    tree->set_auto_accept_quit(false);
    tree->notification(MainLoop::NOTIFICATION_WM_QUIT_REQUEST);
    EXPECT_EQ(event_log().events, (Events{"p:1006"}));
    EXPECT_FALSE(tree->idle(0.1f));
    tree->set_auto_accept_quit(true);
    tree->notification(MainLoop::NOTIFICATION_WM_QUIT_REQUEST);
    EXPECT_TRUE(tree->idle(0.1f));
}

TEST_F(SceneTreeTest, FrameStepsCountAndSignalInOrder) {
    logger->watch(tree, "physics_frame", "physics_frame");
    logger->watch(tree, "idle_frame", "idle_frame");
    for (int i = 0; i < 3; i++) {
        tree->iteration(0.1f);
        tree->iteration_end();
    }
    // The idle step adds nothing to the frame count, which stays at the three physics steps. The
    // two process times hold the length of the last step of their kind, not a sum.
    tree->idle(0.3f);
    EXPECT_EQ(tree->get_frame(), 3);
    EXPECT_EQ(event_log().events, (Events{"physics_frame", "physics_frame", "physics_frame", "idle_frame"}));
    EXPECT_FLOAT_EQ(tree->get_physics_process_time(), 0.1f);
    EXPECT_FLOAT_EQ(tree->get_idle_process_time(), 0.3f);
}

TEST_F(SceneTreeTest, ScreenResizeIsSignalledOnceAtTheNextIdleStep) {
    logger->watch(tree, "screen_resized", "resized");
    // An idle step at the unchanged size must stay silent, so the one signal expected below can
    // only come from the new size.
    tree->idle(0.1f);
    EXPECT_TRUE(event_log().events.empty());
    scene_test_os()->window_size = Size2(800, 800);
    tree->idle(0.1f);
    // The second step sees the same size as the one before and must not signal again.
    tree->idle(0.1f);
    EXPECT_EQ(event_log().events, (Events{"resized"}));
}

TEST_F(SceneTreeTest, ProjectSettingsChangeIsSignalledOncePerFrame) {
    ProjectSettings *settings = ProjectSettings::get_singleton();
    logger->watch(settings, "project_settings_changed", "changed");
    tree->idle(0.1f); // whatever set-up assigned
    event_log().clear();
    // Two assignments in one frame are merged into a single signal, sent by the first idle step;
    // the second idle step finds nothing new.
    settings->set_setting("application/config/x", 1);
    settings->set_setting("application/config/x", 2);
    tree->idle(0.1f);
    tree->idle(0.1f);
    EXPECT_EQ(event_log().events, (Events{"changed"}));
    // The settings object outlives this test, so both the key and the connection to this fixture's
    // logger are taken away again.
    settings->clear("application/config/x");
    settings->disconnect("project_settings_changed", logger, "on0");
}

TEST_F(SceneTreeTest, IdleCallbacksRunAfterEverySteps) {
    // Static because the registered callback outlives the test, and so that a lambda without
    // captures can reach it.
    static int calls = 0;
    calls = 0;
    // The callback list lives for the process and has no removal: register once, so a repeated run
    // of this test counts one callback.
    static bool added = false;
    if (!added) {
        SceneTree::add_idle_callback([]() { calls++; });
        added = true;
    }
    // The callback is expected to run twice in a single frame, not once.
    frame();
    EXPECT_EQ(calls, 2);
}

// A window set-up and the root geometry it must produce. shrink divides a size: in viewport mode a
// 640x480 minimum with shrink 2 gives a 320x240 root.
struct StretchCase {
    SceneTree::StretchMode mode;
    SceneTree::StretchAspect aspect;
    Size2 window;
    Size2 minimum;
    float shrink;
    Size2 root_size;
    Size2 override_size; // (-1, -1): no override
    // Top left corner of the root's area in the window, which equals the width of the left bar and
    // the height of the top one.
    Point2 offset;
};

TEST_F(SceneTreeTest, ScreenStretchSizesTheRoot) {
    // Row one: 1280x720 over 640x480 gives factors 2 and 1.5. Keeping the aspect takes the
    // smaller, so the root is 960x720 and (1280 - 960) / 2 leaves 160 on each side. Row two
    // expands instead: the root fills the window and the width becomes 480 * 1280 / 720, or 853
    // after the fraction is dropped. Row three has equal shapes and so no bars. Row four renders
    // at the shrunken minimum, without an override, yet keeps the 160 offset of row one.
    const StretchCase cases[] = {
        {SceneTree::STRETCH_MODE_2D, SceneTree::STRETCH_ASPECT_KEEP, Size2(1280, 720), Size2(640, 480), 1,
         Size2(960, 720), Size2(640, 480), Point2(160, 0)},
        {SceneTree::STRETCH_MODE_2D, SceneTree::STRETCH_ASPECT_EXPAND, Size2(1280, 720), Size2(640, 480), 1,
         Size2(1280, 720), Size2(853, 480), Point2(0, 0)},
        {SceneTree::STRETCH_MODE_2D, SceneTree::STRETCH_ASPECT_KEEP, Size2(1024, 768), Size2(1024, 768), 1,
         Size2(1024, 768), Size2(1024, 768), Point2(0, 0)},
        {SceneTree::STRETCH_MODE_VIEWPORT, SceneTree::STRETCH_ASPECT_KEEP, Size2(1280, 720), Size2(640, 480), 2,
         Size2(320, 240), Size2(-1, -1), Point2(160, 0)},
    };
    for (const StretchCase &c : cases) {
        // No idle step runs before the checks, so the new window size has to be in place before
        // set_screen_stretch is called.
        scene_test_os()->window_size = c.window;
        tree->set_screen_stretch(c.mode, c.aspect, c.minimum, c.shrink);
        Viewport *r = tree->get_root();
        EXPECT_EQ(r->get_size(), c.root_size);
        EXPECT_EQ(r->get_attach_to_screen_rect().position, c.offset);
        // A negative width marks a row that expects no override.
        if (c.override_size.x < 0) {
            EXPECT_FALSE(r->is_size_override_enabled());
        } else {
            EXPECT_TRUE(r->is_size_override_enabled());
            EXPECT_EQ(r->get_size_override(), c.override_size);
        }
    }
}

TEST_F(SceneTreeTest, DisabledStretchUsesTheLastWindowSize) {
    // The tree saw 1024x600 at construction.
    tree->set_screen_stretch(SceneTree::STRETCH_MODE_DISABLED, SceneTree::STRETCH_ASPECT_IGNORE, Size2(), 2);
    EXPECT_EQ(tree->get_root()->get_size(), Size2(1024, 600));
    EXPECT_EQ(tree->get_root()->get_size_override(), Size2(512, 300));
    EXPECT_TRUE(tree->get_root()->is_size_override_stretch_enabled());
}

TEST_F(SceneTreeTest, CurrentSceneChangesAtTheFlush) {
    Node *first = memnew(Node);
    tree->attach_current_scene(first);
    // Taken while the node is alive: later the pointer may dangle, but looking up the id safely
    // tells whether the object is gone.
    const ObjectID first_id = first->get_instance_id();
    Node *second = memnew(Node);
    // Queued rather than called directly, so the old scene stays current, and alive, until the
    // flush replaces and frees it.
    ASSERT_EQ(MessageQueue::get_singleton()->push_call(tree, "_change_scene", Variant(second)), OK);
    EXPECT_EQ(tree->get_current_scene(), first);
    MessageQueue::get_singleton()->flush();
    EXPECT_EQ(tree->get_current_scene(), second);
    EXPECT_EQ(ObjectDB::get_instance(first_id), nullptr);
    EXPECT_EQ(second->get_parent(), tree->get_root());

    ReportCounter reports;
    Node *grandchild = memnew(Node);
    second->add_child(grandchild);
    // The current scene must be a direct child of the root. This node's parent is second, so the
    // call is refused.
    tree->set_current_scene(grandchild);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_scene && p_scene->get_parent() != root\" is true.");
    // Null is accepted and only clears the current scene; the node itself remains a child of the
    // root.
    tree->set_current_scene(nullptr);
    EXPECT_EQ(tree->get_current_scene(), nullptr);
    EXPECT_EQ(second->get_parent(), tree->get_root());

    // A change pending while the tree quits installs nothing.
    tree->set_current_scene(second);
    Node *third = memnew(Node);
    const ObjectID third_id = third->get_instance_id();
    tree->quit();
    // Called directly, without the queue. The tree takes over the node it is given, so when it
    // does not install third it has to free it, or the instance would leak.
    tree->_change_scene(third);
    EXPECT_EQ(tree->get_current_scene(), nullptr);
    EXPECT_EQ(ObjectDB::get_instance(third_id), nullptr);
}

TEST_F(SceneTreeTest, SceneChangesByPackedScene) {
    const Ref<PackedScene> scene = make_fake_scene();
    EXPECT_EQ(tree->change_scene_to(scene), OK);
    EXPECT_EQ(tree->change_scene_to(scene), OK); // two before one flush: the second wins
    EXPECT_EQ(tree->get_current_scene(), nullptr);
    MessageQueue::get_singleton()->flush();
    Node *current = tree->get_current_scene();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->get_parent(), root());
    // Both changes were run by the flush, yet a single child remains: the scene from the first was
    // removed when the second took over.
    EXPECT_EQ(root()->get_child_count(), 1);

    // An empty scene reference is a valid request that leaves the tree without a current scene.
    EXPECT_EQ(tree->change_scene_to(Ref<PackedScene>()), OK);
    MessageQueue::get_singleton()->flush();
    EXPECT_EQ(tree->get_current_scene(), nullptr);
    EXPECT_EQ(root()->get_child_count(), 0);

    ReportCounter reports;
    // There is nothing to reload after the change to an empty scene, so this fails at once and
    // queues nothing.
    EXPECT_EQ(tree->reload_current_scene(), ERR_UNCONFIGURED);
    EXPECT_EQ(reports.error(0), "Condition \"!current_scene\" is true. Returned: ERR_UNCONFIGURED");
    EXPECT_EQ(tree->change_scene("res://missing.tscn"), ERR_CANT_OPEN);

    // Has to exist before the next call, which loads a path with its extension.
    FakeSceneFormat format;
    EXPECT_EQ(tree->change_scene("res://level.fakescn"), OK);
    MessageQueue::get_singleton()->flush();
    ASSERT_NE(tree->get_current_scene(), nullptr);
    EXPECT_EQ(String(tree->get_current_scene()->get_name()), "Made");
}

TEST_F(SceneTreeTest, AChangeTheFullQueueRefusesFailsAndFreesTheInstance) {
    const Ref<PackedScene> scene = make_fake_scene();
    MessageQueue *queue = MessageQueue::get_singleton();
    ReportCounter reports;
    // The loop has no body: it pushes messages until the queue refuses one, which leaves no room
    // for the scene change.
    while (queue->push_notification(1u << 30, 500) == OK) {
    }
    // Counted after the filling and right before the change, so a difference can only come from
    // change_scene_to.
    const int objects = ObjectDB::get_object_count();
    EXPECT_EQ(tree->change_scene_to(scene), ERR_OUT_OF_MEMORY);
    EXPECT_EQ(ObjectDB::get_object_count(), objects); // the instance made for the change is gone
    // The queue is shared with later tests and must be emptied. It also shows that no half-made
    // change was left behind in it.
    queue->flush();
    EXPECT_EQ(tree->get_current_scene(), nullptr);
}

TEST_F(SceneTreeTest, ConstructionDefinesItsSettings) {
    ProjectSettings *settings = ProjectSettings::get_singleton();
    EXPECT_EQ(int(settings->get_setting("debug/shapes/collision/max_contacts_displayed")), 10000);
    EXPECT_EQ(int(settings->get_setting("rendering/quality/reflections/atlas_size")), 2048);
    EXPECT_TRUE(bool(settings->get_setting("physics/common/enable_object_picking")));
    EXPECT_EQ(String(tree->get_root()->get_name()), "root");
    EXPECT_TRUE(tree->get_root()->get_world().is_valid());
    EXPECT_TRUE(tree->get_root()->is_inside_tree());
    EXPECT_EQ(tree->get_node_count(), 1);
    EXPECT_EQ(SceneTree::get_singleton(), tree);

    // A further tree neither takes over the singleton when made nor clears it when deleted, which
    // is what lets other tests build extra trees beside the fixture's.
    SceneTree *second = memnew(SceneTree);
    EXPECT_EQ(SceneTree::get_singleton(), tree);
    memdelete(second);
    EXPECT_EQ(SceneTree::get_singleton(), tree);
}

// Logs the input callbacks; marks the event handled when asked to.
class InputNode : public Node {
    VXCLASS(InputNode, Node);

protected:
    // Registers the callbacks by name, so that a call by name through the object system reaches
    // these methods.
    static void _bind_methods() {
        ClassDB::bind_method("_input", &InputNode::_input);
        ClassDB::bind_method("_unhandled_input", &InputNode::_unhandled_input);
        ClassDB::bind_method("_unhandled_key_input", &InputNode::_unhandled_key_input);
    }

public:
    bool handle = false;
    void _input(const Ref<InputEvent> &) { _log("input"); }
    void _unhandled_input(const Ref<InputEvent> &) { _log("unhandled"); }
    void _unhandled_key_input(const Ref<InputEvent> &) { _log("unhandled_key"); }
    // Logs before marking the event, so the node that handles an event appears in the log as well.
    void _log(const char *p_what) {
        event_log().add(text(String(get_name())) + ":" + p_what);
        if (handle) {
            get_tree()->set_input_as_handled();
        }
    }
};

TEST_F(SceneTreeTest, InputIsOfferedLastMemberFirstUntilHandled) {
    // Registered before the first instance is made, so the bound names exist when the tree offers
    // input.
    ClassDB::register_class<InputNode>();
    InputNode *a = memnew(InputNode);
    a->set_name("a");
    InputNode *b = memnew(InputNode);
    b->set_name("b");
    root()->add_child(a);
    root()->add_child(b);
    // The three kinds of input are switched on separately; a node gets only those it asked for.
    for (InputNode *n : {a, b}) {
        n->set_process_input(true);
        n->set_process_unhandled_input(true);
        n->set_process_unhandled_key_input(true);
    }
    Ref<InputEventKey> key;
    key.instance();
    // Each kind goes through all nodes before the next kind begins, and within a kind b, added
    // last, comes before a.
    tree->input_event(key);
    EXPECT_EQ(event_log().events, (Events{"b:input", "a:input", "b:unhandled", "a:unhandled", "b:unhandled_key",
                                          "a:unhandled_key"}));
    event_log().clear();
    // b is asked first and handles the event, so a never sees it and both unhandled passes are
    // left out.
    b->handle = true;
    tree->input_event(key);
    EXPECT_EQ(event_log().events, (Events{"b:input"}));
    EXPECT_TRUE(tree->is_input_handled());

    // A paused tree offers nothing to nodes that stop.
    b->handle = false;
    tree->set_pause(true);
    event_log().clear();
    tree->input_event(key);
    EXPECT_TRUE(event_log().events.empty());
    tree->set_pause(false);
}

TEST_F(SceneTreeTest, TheRootLivesInTheVisualServer) {
    // The cast gives null if another visual server is in use, and the records read below exist
    // only in this one.
    const VisualServerRaster *vs = Object::cast_to<VisualServerRaster>(VisualServer::get_singleton());
    ASSERT_NE(vs, nullptr);
    Viewport *r = tree->get_root();
    const VisualServerRaster::Viewport *record = vs->get_viewport_record(r->get_viewport_rid());
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->canvas_map.has(r->get_world_2d()->get_canvas()));
    ASSERT_NE(vs->get_scenario_record(r->get_world()->get_scenario()), nullptr);

    // A new tree hands the root world's reflection atlas the project's size and subdivision.
    ReflectionAtlasLog log;
    SceneTree *other = memnew(SceneTree);
    const RID atlas = vs->get_scenario_record(other->get_root()->get_world()->get_scenario())->reflection_atlas;
    // The id is only known at run time, so the expected lines are built from it. The size has to
    // come before the subdivision.
    const std::string id = std::to_string(atlas.get_id());
    EXPECT_EQ(log.calls, (std::vector<std::string>{"size " + id + " 2048", "subdivision " + id + " 8"}));
    memdelete(other);
}

TEST_F(SceneTreeTest, TheCollisionDebugMaterialIsMadeOnFirstRequest) {
    Ref<SpatialMaterial> material = tree->get_collision_debug_material();
    ASSERT_TRUE(material.is_valid());
    // Compares the references, so it proves the same object is returned and not an equal copy.
    EXPECT_EQ(tree->get_collision_debug_material(), material); // the same one afterwards
    EXPECT_TRUE(material->get_flag(SpatialMaterial::FLAG_UNSHADED));
    EXPECT_TRUE(material->get_feature(SpatialMaterial::FEATURE_TRANSPARENT));
    EXPECT_TRUE(material->get_flag(SpatialMaterial::FLAG_SRGB_VERTEX_COLOR));
    EXPECT_TRUE(material->get_flag(SpatialMaterial::FLAG_ALBEDO_FROM_VERTEX_COLOR));
    EXPECT_EQ(material->get_albedo(), Color(0, 0.6f, 0.7f, 0.42f));
}

TEST_F(SceneTreeTest, ConstructionReadsEnvironmentAndInterpolationSettings) {
    ProjectSettings *settings = ProjectSettings::get_singleton();
    // The constructor reads these settings, so they must be assigned before the tree is made.
    settings->set_setting("rendering/environment/default_environment", "   ");
    settings->set_setting("physics/common/physics_interpolation", true);
    {
        ReportCounter reports;
        SceneTree *other = memnew(SceneTree);
        EXPECT_EQ(reports.count(), 0); // blanks load nothing and print nothing
        EXPECT_TRUE(other->is_physics_interpolation_enabled());
        memdelete(other);
    }
    settings->set_setting("rendering/environment/default_environment", "res://missing_env.tres");
    {
        ReportCounter reports;
        SceneTree *other = memnew(SceneTree);
        // A path that cannot be loaded is reported, but construction carries on and the world is
        // left without a fallback environment.
        EXPECT_EQ(reports.last().error, "Default Environment as specified in Project Settings (Rendering -> "
                                        "Environment -> Default Environment) could not be loaded.");
        EXPECT_TRUE(other->get_root()->get_world()->get_fallback_environment().is_null());
        memdelete(other);
    }
    // Project settings outlive the test, and trees made later would read these values too.
    settings->set_setting("rendering/environment/default_environment", "");
    settings->set_setting("physics/common/physics_interpolation", false);
}

TEST_F(SceneTreeTest, DroppedFilesAndMenuActionsAreSignalled) {
    logger->watch_node(tree, "global_menu_action", "menu");
    // A nil id emits no arguments: the logger's method then takes its first one as nil.
    tree->global_menu_action(Variant(), Variant());
    // The arguments end at the first nil, so only 3 is emitted and logged as menu(3). In the call
    // before, nothing is emitted and the bound word "menu" slips into the first parameter, which
    // gives Null(menu).
    tree->global_menu_action(3, Variant());
    EXPECT_EQ(event_log().events, (Events{"Null(menu)", "menu(3)"}));
}

} // namespace
