#ifndef VEXEL_TESTS_SCENE_GUI_TAB_TEST_UTILS_H
#define VEXEL_TESTS_SCENE_GUI_TAB_TEST_UTILS_H

// The fixture of the tab bar and tab container tests: a running tree with an input singleton (so
// the mouse position that hover tracking reads is the one of the last parsed motion), a signal log
// and mouse events. The bars and containers get a font of 8-pixel cells, 14 high, ascent 11
// (cell_font.h) over the default theme's proportional one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object/message_queue.h"
#include "core/os/input_map.h"
#include "main/input_default.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "tests/scene/gui/cell_font.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/signal_log.h"

class TabTest : public SceneTreeTest {
protected:
    using Strings = std::vector<std::string>;

    SignalLog *log = nullptr;
    InputMap *own_input_map = nullptr;
    InputDefault *input = nullptr;

    void SetUp() override {
        if (!InputMap::get_singleton()) {
            own_input_map = memnew(InputMap);
        }
        SceneTreeTest::SetUp();
        if (!ClassDB::class_exists("SignalLog")) {
            ClassDB::register_class<SignalLog>();
        }
        log = memnew(SignalLog);
        input = memnew(InputDefault);
        input->set_main_loop(tree);
        input->set_use_accumulated_input(false);
        move_mouse(Vector2(-100, -100)); // away from every control, so no hover starts by chance
    }
    void TearDown() override {
        SceneTreeTest::TearDown();
        memdelete(input);
        memdelete(log);
        if (own_input_map) {
            memdelete(own_input_map);
        }
    }

    void listen(Object *p_source, std::initializer_list<const char *> p_signals) {
        for (const char *signal : p_signals) {
            log->listen(p_source, signal);
        }
    }
    Strings take() {
        Strings entries = log->entries;
        log->entries.clear();
        return entries;
    }
    // Runs deferred calls and redraws.
    static void flush() { MessageQueue::get_singleton()->flush(); }

    static Ref<InputEventMouseButton> button(bool p_pressed, const Vector2 &p_pos, int p_index = BUTTON_LEFT) {
        Ref<InputEventMouseButton> mb;
        mb.instance();
        mb->set_button_index(p_index);
        mb->set_pressed(p_pressed);
        mb->set_position(p_pos);
        mb->set_global_position(p_pos);
        return mb;
    }
    static Ref<InputEventMouseMotion> motion(const Vector2 &p_pos) {
        Ref<InputEventMouseMotion> mm;
        mm.instance();
        mm->set_position(p_pos);
        mm->set_global_position(p_pos);
        return mm;
    }
    // A press and its release, straight to the control's input handler.
    template <class T>
    static void click(T *p_control, const Vector2 &p_pos, int p_index = BUTTON_LEFT) {
        p_control->_gui_input(button(true, p_pos, p_index));
        p_control->_gui_input(button(false, p_pos, p_index));
    }
    // Moves the pointer through the input singleton and the viewport, as a real motion does.
    void move_mouse(const Vector2 &p_pos) {
        input->parse_input_event(motion(p_pos));
        flush();
    }

    // A box that draws nothing, with the given content margins.
    static Ref<StyleBox> box(float p_left, float p_top, float p_right, float p_bottom) {
        Ref<StyleBoxEmpty> b;
        b.instance();
        b->set_default_margin(MARGIN_LEFT, p_left);
        b->set_default_margin(MARGIN_TOP, p_top);
        b->set_default_margin(MARGIN_RIGHT, p_right);
        b->set_default_margin(MARGIN_BOTTOM, p_bottom);
        return b;
    }
    static Ref<ImageTexture> texture(int p_width, int p_height) {
        Ref<Image> image;
        image.instance();
        image->create(p_width, p_height, false, Image::FORMAT_RGBA8);
        Ref<ImageTexture> t;
        t.instance();
        t->create_from_image(image);
        return t;
    }
};

#endif // VEXEL_TESTS_SCENE_GUI_TAB_TEST_UTILS_H
