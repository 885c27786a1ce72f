/*
 * Test fixture for popups: setup supplies whichever singletons and actions are absent, then lets
 * the base class start the tree and ties its root viewport to a screen rectangle. Tests build
 * events with the static factories and hand them to deliver(), which feeds them to that tree. The
 * frame counter lives in the Engine singleton, so it carries on from test to test when the engine
 * outlives the fixture.
 */
#ifndef VEXEL_TESTS_SCENE_GUI_POPUP_TEST_UTILS_H
#define VEXEL_TESTS_SCENE_GUI_POPUP_TEST_UTILS_H

// A 1024 x 600 root viewport that takes input like the screen does, with the frame counter and
// the "ui_*" actions the popup rules read, and events made the way the platform makes them.

#include <gtest/gtest.h>

#include "core/config/engine.h"
#include "core/os/input_event.h"
#include "core/os/input_map.h"
#include "core/os/keyboard.h"
#include "tests/scene/scene_test_utils.h"

class PopupTreeTest : public SceneTreeTest {
protected:
    // Stays null when an Engine already existed, so TearDown() frees just what this fixture made.
    Engine *own_engine = nullptr;
    InputMap *own_input_map = nullptr;

    void SetUp() override {
        if (!Engine::get_singleton()) {
            own_engine = memnew(Engine);
        }
        if (!InputMap::get_singleton()) {
            own_input_map = memnew(InputMap);
        }
        const struct {
            const char *action;
            uint32_t scancode;
        } actions[] = {{"ui_accept", KEY_ENTER}, {"ui_cancel", KEY_ESCAPE}, {"ui_up", KEY_UP},
                       {"ui_down", KEY_DOWN},    {"ui_left", KEY_LEFT},     {"ui_right", KEY_RIGHT}};
        for (const auto &a : actions) {
            // An action already in the map keeps its events, so repeated setups on a shared map
            // add no duplicates.
            if (!InputMap::get_singleton()->has_action(a.action)) {
                InputMap::get_singleton()->add_action(a.action);
                InputMap::get_singleton()->action_add_event(a.action, key(a.scancode));
            }
        }
        // The singletons and actions come first, so they are there while the tree starts.
        SceneTreeTest::SetUp();
        root()->set_attach_to_screen_rect(Rect2(0, 0, 1024, 600));
    }
    void TearDown() override {
        // The tree goes first, while the singletons its nodes may use still exist.
        SceneTreeTest::TearDown();
        if (own_engine) {
            memdelete(own_engine);
        }
        if (own_input_map) {
            memdelete(own_input_map);
        }
    }

    // A press outside a modal control in the frame it opened in closes nothing.
    static void next_frame() { Engine::get_singleton()->increment_frames_drawn(); }

    static Ref<InputEventKey> key(uint32_t p_scancode, bool p_pressed = true, uint32_t p_unicode = 0) {
        Ref<InputEventKey> k;
        k.instance();
        k->set_scancode(p_scancode);
        k->set_unicode(p_unicode);
        k->set_pressed(p_pressed);
        return k;
    }
    static Ref<InputEventAction> action(const char *p_action, bool p_pressed = true) {
        Ref<InputEventAction> a;
        a.instance();
        a->set_action(p_action);
        a->set_pressed(p_pressed);
        return a;
    }
    static Ref<InputEventMouseButton> mouse(const Vector2 &p_pos, bool p_pressed = true, int p_button = BUTTON_LEFT) {
        Ref<InputEventMouseButton> mb;
        mb.instance();
        mb->set_button_index(p_button);
        mb->set_pressed(p_pressed);
        mb->set_position(p_pos);
        // The event enters at the root, so both positions start equal.
        mb->set_global_position(p_pos);
        return mb;
    }
    static Ref<InputEventMouseMotion> motion(const Vector2 &p_pos, const Vector2 &p_relative = Vector2()) {
        Ref<InputEventMouseMotion> mm;
        mm.instance();
        mm->set_position(p_pos);
        mm->set_global_position(p_pos);
        // Not worked out from earlier motions: motion(Vector2(30, 40)) reports zero movement
        // unless p_relative is passed.
        mm->set_relative(p_relative);
        return mm;
    }
    // Through the tree, as the platform delivers it.
    void deliver(const Ref<InputEvent> &p_event) { tree->input_event(p_event); }
};

#endif // VEXEL_TESTS_SCENE_GUI_POPUP_TEST_UTILS_H
