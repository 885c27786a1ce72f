#ifndef VEXEL_TESTS_SCENE_GUI_RANGE_CONTROLS_TEST_UTILS_H
#define VEXEL_TESTS_SCENE_GUI_RANGE_CONTROLS_TEST_UTILS_H

// Shared by the scroll bar, slider and scrolling / splitting container tests: a running tree with
// the default UI actions, theme items of exact sizes, input events, and the rectangles a control
// drew (textures and texture boxes, in drawing order).

#include <string>
#include <vector>

#include "core/object/message_queue.h"
#include "core/os/input_event.h"
#include "core/os/input_map.h"
#include "scene/resources/style_box.h"
#include "tests/scene/2d/sprite_test_utils.h"
#include "tests/test_utils/signal_log.h"

class RangeControlsTest : public SpriteTreeTest {
protected:
    InputMap *own_input_map = nullptr;
    SignalLog *log = nullptr; // signals the test listens to

    void SetUp() override {
        if (!InputMap::get_singleton()) {
            own_input_map = memnew(InputMap);
        }
        if (!InputMap::get_singleton()->has_action("ui_home")) {
            InputMap::get_singleton()->add_default_ui_actions();
        }
        SpriteTreeTest::SetUp();
        if (!ClassDB::class_exists("SignalLog")) {
            ClassDB::register_class<SignalLog>();
        }
        log = memnew(SignalLog);
    }
    void TearDown() override {
        memdelete(log);
        SpriteTreeTest::TearDown();
        if (own_input_map) {
            memdelete(own_input_map);
        }
    }

    static void flush() { MessageQueue::get_singleton()->flush(); }

    template <class T> T *in_tree(const Size2 &p_size, Node *p_parent = nullptr) {
        T *node = memnew(T);
        (p_parent ? p_parent : root())->add_child(node);
        node->set_size(p_size);
        return node;
    }

    // A texture box whose minimum size is its margins and whose centre is the rest of the texture.
    static Ref<StyleBoxTexture> box(int p_width, int p_height, float p_left, float p_top, float p_right, float p_bottom) {
        Ref<StyleBoxTexture> style;
        style.instance();
        style->set_texture(blank_texture(p_width, p_height));
        style->set_margin_size(MARGIN_LEFT, p_left);
        style->set_margin_size(MARGIN_TOP, p_top);
        style->set_margin_size(MARGIN_RIGHT, p_right);
        style->set_margin_size(MARGIN_BOTTOM, p_bottom);
        return style;
    }

    static Ref<InputEventMouseButton> mouse(int p_button, bool p_pressed, const Vector2 &p_pos = Vector2()) {
        Ref<InputEventMouseButton> mb;
        mb.instance();
        mb->set_button_index(p_button);
        mb->set_pressed(p_pressed);
        mb->set_position(p_pos);
        return mb;
    }
    static Ref<InputEventMouseMotion> motion(const Vector2 &p_pos, const Vector2 &p_relative = Vector2()) {
        Ref<InputEventMouseMotion> mm;
        mm.instance();
        mm->set_position(p_pos);
        mm->set_relative(p_relative);
        return mm;
    }
    static Ref<InputEventKey> key(uint32_t p_scancode, bool p_pressed = true) {
        Ref<InputEventKey> k;
        k.instance();
        k->set_scancode(p_scancode);
        k->set_pressed(p_pressed);
        return k;
    }

    // The rectangles of the item's texture and texture-box commands, after a flush.
    static std::vector<Rect2> drawn_rects(const CanvasItem *p_item) {
        flush();
        std::vector<Rect2> out;
        const RasterizerCanvas::Item *item = VisualComponents::canvas->canvas_item_owner.get(p_item->get_canvas_item());
        for (int i = 0; i < item->commands.size(); i++) {
            const RasterizerCanvas::Item::Command *c = item->commands[i];
            if (c->type == RasterizerCanvas::Item::Command::TYPE_RECT) {
                out.push_back(static_cast<const RasterizerCanvas::Item::CommandRect *>(c)->rect);
            } else if (c->type == RasterizerCanvas::Item::Command::TYPE_NINEPATCH) {
                out.push_back(static_cast<const RasterizerCanvas::Item::CommandNinePatch *>(c)->rect);
            }
        }
        return out;
    }
};

#endif // VEXEL_TESTS_SCENE_GUI_RANGE_CONTROLS_TEST_UTILS_H
