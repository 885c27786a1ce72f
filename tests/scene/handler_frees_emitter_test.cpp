// Handlers that free the control or node that emitted to them, at the sites where the code went on
// with the freed object: the engine holds an object while it runs code for it (input, frames,
// calls by name, deferred calls, signal deliveries), so those sites read memory that is still
// there, and the object is gone for everybody else at once.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "core/object/message_queue.h"
#include "drivers/unix/dir_access_unix.h"
#include "scene/2d/node_2d.h"
#include "scene/3d/camera.h"
#include "scene/3d/navigation_agent.h"
#include "scene/3d/sprite_3d.h"
#include "scene/3d/visibility_notifier.h"
#include "scene/animation/tween.h"
#include "scene/gui/button.h"
#include "scene/gui/check_box.h"
#include "scene/gui/color_picker.h"
#include "scene/gui/file_dialog.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/menu_button.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/slider.h"
#include "scene/gui/spin_box.h"
#include "scene/gui/text_edit.h"
#include "scene/resources/texture.h"
#include "tests/scene/gui/popup_test_utils.h"
#include "tests/test_utils/signal_log.h"

namespace {

// Gives each case its nodes under the root, ways to send events to them and
// expect_freed_by_handler(), which does the checking. A case is built first; the freeing handler
// is connected after that, and then the act makes the emitter emit.
class HandlerFreesEmitterTest : public PopupTreeTest {
protected:
    DirAccess::CreateFunc saved_dir_access = nullptr;

    void SetUp() override {
        PopupTreeTest::SetUp();
        if (!ClassDB::class_exists("SignalLog")) {
            ClassDB::register_class<SignalLog>();
        }
        saved_dir_access = DirAccess::get_create_func(DirAccess::ACCESS_FILESYSTEM);
        // File dialogs list a real folder here, so the host's directory access has to be in place
        // before file_dialog() makes one. TearDown() puts the saved function back.
        DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);
    }
    void TearDown() override {
        PopupTreeTest::TearDown();
        DirAccess::set_create_func(DirAccess::ACCESS_FILESYSTEM, saved_dir_access);
    }

    // A file dialog over the host's temporary folder.
    FileDialog *file_dialog(FileDialog::Mode p_mode) {
        FileDialog *dialog = add<FileDialog>();
        dialog->set_access(FileDialog::ACCESS_FILESYSTEM);
        dialog->set_current_dir("/tmp");
        dialog->set_mode(p_mode);
        return dialog;
    }

    // A node at the root's top left, of the given size.
    template <class T> T *add(const Size2 &p_size = Size2(100, 40)) {
        T *node = memnew(T);
        root()->add_child(node);
        if (Control *control = Object::cast_to<Control>(node)) {
            control->set_position(Point2());
            control->set_size(p_size);
        }
        return node;
    }

    // A focused line edit holding p_text, the caret at p_caret; 0 for p_max_length: no limit.
    LineEdit *focused_line_edit(const char *p_text, int p_caret, int p_max_length = 0) {
        LineEdit *le = add<LineEdit>();
        le->set_max_length(p_max_length);
        le->set_text(p_text);
        // The caret is placed after the text, since it needs the characters to stand between, and
        // the focus then brings delivered keys here.
        le->set_cursor_position(p_caret);
        le->grab_focus();
        return le;
    }

    // As the viewport hands an event to a control.
    static void dispatch(Control *p_control, const Ref<InputEvent> &p_event) {
        const Variant event(p_event.ptr());
        const Variant *args[1] = {&event};
        p_control->call_multilevel("_gui_input", args, 1);
    }
    static Ref<InputEventKey> ctrl_key(uint32_t p_scancode) {
        Ref<InputEventKey> k = key(p_scancode);
        k->set_control(true);
        return k;
    }
    void click(const Vector2 &p_at) {
        // Press and release are two deliveries: when the handler frees the control on the press,
        // the release finds a tree without it.
        deliver(mouse(p_at, true));
        deliver(mouse(p_at, false));
    }

    // Runs p_act while a handler of p_signal on p_emitter frees p_freed as a script's free() does,
    // and checks that the handler ran, that the object was gone at once and that its memory went
    // when the engine's call ended: nothing of it is left waiting (no orphan node).
    void expect_freed_by_handler(const std::string &p_name, Object *p_freed, Object *p_emitter, const char *p_signal,
                                 const std::function<void()> &p_act) {
        // Taken while the object is alive: afterwards p_freed dangles, and the id can still be
        // looked up.
        const ObjectID id = p_freed->get_instance_id();
        int frees = 0;
        bool gone_at_once = false;
        // The handler lives in an object of its own, so freeing the emitter does not take it
        // along.
        SignalLog *freer = memnew(SignalLog);
        freer->listen(p_emitter, p_signal);
        // Capturing the locals by reference works because p_act runs, and freer is deleted, before
        // this function returns.
        freer->on_delivery = [&] {
            // A second delivery finds no object and adds nothing to the count, so frees stays at 1
            // even if the signal comes again.
            if (Object *object = ObjectDB::get_instance(id)) {
                (void)object->call("free");
                // Asked while the emission is still on the stack: the id must be dead already
                // although the memory is still held.
                gone_at_once = ObjectDB::get_instance(id) == nullptr;
                frees++;
            }
        };
        // Counted after the case is built and freer is made, and compared before freer is deleted,
        // so neither can change the difference. A freed node left behind outside the tree would
        // give orphans + 1.
        const int orphans = Node::orphan_node_count;
        p_act();
        // 0 means that the act never made the signal reach the handler, so the case would have
        // tested nothing.
        EXPECT_EQ(frees, 1) << p_name;
        EXPECT_TRUE(gone_at_once) << p_name;
        EXPECT_EQ(ObjectDB::get_instance(id), nullptr) << p_name;
        EXPECT_EQ(Node::orphan_node_count, orphans) << p_name;
        memdelete(freer);
    }
};

// An animation of two frames that ends: at 10 frames a second it lasts 0.2 s, so a single step of
// 0.25 s runs past its end.
Ref<SpriteFrames> two_frames_once() {
    Ref<SpriteFrames> frames;
    frames.instance();
    frames->remove_animation("default");
    frames->add_animation("run");
    frames->set_animation_speed("run", 10);
    frames->set_animation_loop("run", false);
    for (int i = 0; i < 2; i++) {
        Ref<ImageTexture> texture;
        texture.instance();
        texture->create(8, 8, Image::FORMAT_RGBA8, Texture::FLAGS_DEFAULT);
        frames->add_frame("run", texture);
    }
    return frames;
}

// One case per site: the object the handler frees, the emitter whose signal it handles (most
// often the same), and the engine's way in.
TEST_F(HandlerFreesEmitterTest, EachSiteSurvivesAHandlerThatFreesItsEmitter) {
    // The build prepares and r_act does the emitting, since the handler is connected between the
    // two. Signals set off by the preparation do not reach it.
    struct Case {
        const char *name;
        const char *signal;
        // Builds the case; answers the object to free and the emitter, and sets the way in.
        std::function<std::pair<Object *, Object *>(std::function<void()> &r_act)> build;
    };
    const Case cases[] = {
            {"Button button_down (press)", "button_down",
             [this](std::function<void()> &r_act) -> std::pair<Object *, Object *> {
                 Button *b = add<Button>();
                 // button_down comes with the press, so the release is delivered with the button
                 // already gone.
                 r_act = [this] { click(Vector2(10, 10)); };
                 return {b, b};
             }},
            {"Button pressed (release)", "pressed",
             [this](std::function<void()> &r_act) -> std::pair<Object *, Object *> {
                 Button *b = add<Button>();
                 r_act = [this] { click(Vector2(10, 10)); };
                 return {b, b};
             }},
            {"CheckBox toggled", "toggled",
             [this](std::function<void()> &r_act) -> std::pair<Object *, Object *> {
                 CheckBox *b = add<CheckBox>();
                 r_act = [this] { click(Vector2(10, 10)); };
                 return {b, b};
             }},
            {"LineEdit Backspace", "text_changed",
             [this](std::function<void()> &r_act) -> std::pair<Object *, Object *> {
                 LineEdit *le = focused_line_edit("ab", 2);
                 r_act = [this] { deliver(key(KEY_BACKSPACE)); };
                 return {le, le};
             }},
            {"LineEdit Ctrl+U", "text_changed",
             [this](std::function<void()> &r_act) -> std::pair<Object *, Object *> {
                 // Ctrl+U deletes what is before the caret, here the a, so the caret must not be
                 // at 0.
                 LineEdit *le = focused_line_edit("ab", 1);
                 r_act = [this] { deliver(ctrl_key(KEY_U)); };
                 return {le, le};
             }},
            {"LineEdit typed past its length", "text_change_rejected",
             [this](std::function<void()> &r_act) -> std::pair<Object *, Object *> {
                 LineEdit *le = focused_line_edit("ab", 2, 2);
                 r_act = [this] { deliver(key('c', true, 'c')); };
                 return {le, le};
             }},
            {"LineEdit set_text past its length", "text_change_rejected",
             [this](std::function<void()> &r_act) -> std::pair<Object *, Object *> {
                 LineEdit *le = add<LineEdit>();
                 le->set_max_length(2);
                 // Set by name and not through set_text(): the call by name is what holds the
                 // object while the handler frees it.
                 r_act = [le] { le->set("text", "abcd"); };
                 return {le, le};
             }},
            {"SpinBox click", "value_changed",
             [this](std::function<void()> &r_act) -> std::pair<Object *, Object *> {
                 SpinBox *spin = add<SpinBox>(Size2(100, 30));
                 spin->set_max(100);
                 // A y of 5 is in the upper half of the 30 high control, so the click steps up
                 // from 0. A step down would stay at the minimum and emit nothing.
                 r_act = [spin] { dispatch(spin, mouse(Vector2(90, 5))); };
                 return {spin, spin};
             }},
            {"Slider press", "value_changed",
             [this](std::function<void()> &r_act) -> std::pair<Object *, Object *> {
                 HSlider *slider = add<HSlider>(Size2(100, 16));
                 slider->set_max(100);
                 r_act = [this] { deliver(mouse(Vector2(60, 8))); };
                 return {slider, slider};
             }},
            {"ScrollBar wheel, free-standing", "value_changed",
             [this](std::function<void()> &r_act) -> std::pair<Object *, Object *> {
                 VScrollBar *bar = add<VScrollBar>(Size2(12, 100));
                 bar->set_max(100);
                 bar->set_page(10);
                 // The value starts at the minimum, so the wheel has to go down to change it; with
                 // a page of 10 it can go up to 90.
                 r_act = [this] { deliver(mouse(Vector2(6, 50), true, BUTTON_WHEEL_DOWN)); };
                 return {bar, bar};
             }},
            {"ColorPickerButton get_picker", "picker_created",
             [this](std::function<void()> &r_act) -> std::pair<Object *, Object *> {
                 ColorPickerButton *button = add<ColorPickerButton>();
                 // The picker is made on the first request, so get_picker() must not be called
                 // while building.
                 r_act = [button] { (void)button->call("get_picker"); };
                 return {button, button};
             }},
            {"ColorPicker screen pick", "color_changed",
             [this](std::function<void()> &r_act) -> std::pair<Object *, Object *> {
                 ColorPicker *picker = add<ColorPicker>();
                 picker->_screen_pick_pressed();
                 // The pick's deferred steps have to run before the click, which is then taken as
                 // the choice of a colour.
                 MessageQueue::get_singleton()->flush();
                 r_act = [this] { click(Vector2(500, 300)); };
                 return {picker, picker};
             }},
            {"MenuButton item shortcut", "id_pressed",
             [this](std::function<void()> &r_act) -> std::pair<Object *, Object *> {
                 MenuButton *button = add<MenuButton>(Size2(60, 20));
                 Ref<ShortCut> shortcut;
                 shortcut.instance();
                 shortcut->set_shortcut(ctrl_key(KEY_S));
                 button->get_popup()->add_shortcut(shortcut, 5);
                 r_act = [this] { deliver(ctrl_key(KEY_S)); };
                 // The popup emits but the button is freed, and the popup goes with it as part of
                 // the button.
                 return {button, button->get_popup()};
             }},
            {"MenuButton press", "about_to_show",
             [this](std::function<void()> &r_act) -> std::pair<Object *, Object *> {
                 MenuButton *button = add<MenuButton>(Size2(60, 20));
                 button->get_popup()->add_item("item");
                 r_act = [this] { deliver(mouse(Vector2(10, 10))); };
                 return {button, button};
             }},
            {"FileDialog choosing a folder", "dir_selected",
             [this](std::function<void()> &r_act) -> std::pair<Object *, Object *> {
                 FileDialog *dialog = file_dialog(FileDialog::MODE_OPEN_DIR);
                 // The OK button's signal is emitted directly, so the case does not depend on
                 // where the dialog is laid out. The button belongs to the dialog and is freed in
                 // the middle of its own emission.
                 r_act = [dialog] { (void)dialog->get_ok()->emit_signal("pressed"); };
                 return {dialog, dialog};
             }},
            {"FileDialog choosing a file", "file_selected",
             [this](std::function<void()> &r_act) -> std::pair<Object *, Object *> {
                 FileDialog *dialog = file_dialog(FileDialog::MODE_SAVE_FILE);
                 // The name should not exist in the folder, because saving over an existing file
                 // asks for confirmation before the signal. The dialog just reports the path.
                 dialog->get_line_edit()->set_text("vexel_handler_frees_emitter_never_written.txt");
                 r_act = [dialog] { (void)dialog->get_ok()->emit_signal("pressed"); };
                 return {dialog, dialog};
             }},
            {"TextEdit text_changed", "text_changed",
             [this](std::function<void()> &r_act) -> std::pair<Object *, Object *> {
                 TextEdit *edit = add<TextEdit>();
                 r_act = [edit] {
                     (void)edit->call("insert_text_at_cursor", "x");
                     // The signal is emitted from a deferred call, so the handler runs in this
                     // flush and not in the insertion.
                     MessageQueue::get_singleton()->flush();
                 };
                 return {edit, edit};
             }},
            {"TextEdit cursor_changed", "cursor_changed",
             [this](std::function<void()> &r_act) -> std::pair<Object *, Object *> {
                 TextEdit *edit = add<TextEdit>();
                 edit->set_text("one\ntwo");
                 MessageQueue::get_singleton()->flush();
                 r_act = [edit] {
                     (void)edit->call("cursor_set_line", 1);
                     MessageQueue::get_singleton()->flush();
                 };
                 return {edit, edit};
             }},
            {"Tween tween_completed", "tween_completed",
             [this](std::function<void()> &r_act) -> std::pair<Object *, Object *> {
                 Node2D *target = add<Node2D>();
                 Tween *tween = add<Tween>();
                 (void)tween->interpolate_property(target, NodePath("position"), Vector2(), Vector2(10, 0), 0.1f);
                 (void)tween->start();
                 // 0.25 s is past the tween's 0.1 s, so it completes in this one frame.
                 r_act = [this] { frame(1.0f / 60, 0.25f); };
                 return {tween, tween};
             }},
            {"VisibilityNotifier screen_exited", "screen_exited",
             [this](std::function<void()> &r_act) -> std::pair<Object *, Object *> {
                 // An unrotated camera looks along negative z, so the notifier at z = -10 is in
                 // view.
                 add<Camera>()->make_current();
                 VisibilityNotifier *notifier = add<VisibilityNotifier>();
                 notifier->set_translation(Vector3(0, 0, -10));
                 // The notifier has to be on screen once before it can leave, so a frame runs
                 // while building.
                 frame();
                 EXPECT_TRUE(notifier->is_on_screen());
                 r_act = [this, notifier] {
                     notifier->set_translation(Vector3(0, 0, 10)); // behind the camera
                     frame();
                 };
                 return {notifier, notifier};
             }},
            {"AnimatedSprite3D animation_finished", "animation_finished",
             [this](std::function<void()> &r_act) -> std::pair<Object *, Object *> {
                 AnimatedSprite3D *sprite = add<AnimatedSprite3D>();
                 sprite->set_sprite_frames(two_frames_once());
                 sprite->play("run");
                 r_act = [this] { frame(1.0f / 60, 0.25f); };
                 return {sprite, sprite};
             }},
            {"Spatial visibility_changed below the hidden node", "visibility_changed",
             [this](std::function<void()> &r_act) -> std::pair<Object *, Object *> {
                 Spatial *parent = add<Spatial>();
                 // The child has a node below it and a sibling after it, so the spreading of the
                 // change is in the middle of its walk when the handler frees it.
                 Spatial *child = memnew(Spatial);
                 parent->add_child(child);
                 child->add_child(memnew(Spatial));
                 parent->add_child(memnew(Spatial)); // a sibling after it
                 r_act = [parent] { parent->set("visible", false); };
                 return {child, child};
             }},
            {"NavigationAgent path_changed", "path_changed",
             [this](std::function<void()> &r_act) -> std::pair<Object *, Object *> {
                 Spatial *body = add<Spatial>();
                 NavigationAgent *agent = memnew(NavigationAgent);
                 body->add_child(agent);
                 agent->set_target_location(Vector3(10, 0, 0));
                 Engine::get_singleton()->_advance_physics_frames(); // a frame the agent has not updated in
                 // The path is worked out on this request: with a target set and a new physics
                 // frame, the agent makes one and emits inside the call.
                 r_act = [agent] { (void)agent->call("get_next_location"); };
                 return {agent, agent};
             }},
    };
    // Counts the nodes already under the root, which the clean-up below must leave.
    const int root_children = root()->get_child_count();
    for (const Case &c : cases) {
        std::function<void()> act;
        const std::pair<Object *, Object *> objects = c.build(act);
        expect_freed_by_handler(c.name, objects.first, objects.second, c.signal, act);
        // The freed object is gone by now; what a case made besides it goes here, last child
        // first, so that it cannot catch the next case's clicks at the top left.
        while (root()->get_child_count() > root_children) {
            memdelete(root()->get_child(root()->get_child_count() - 1)); // the case's other nodes
        }
    }
}

// A control written without any re-check: its input handling emits, then goes on with its members
// and its drawing. A handler that frees it is safe whatever the control does after the emission.
class Unguarded : public Control {
    VXCLASS(Unguarded, Control);

public:
    int presses = 0;
    Vector2 last_press;

    void _gui_input(const Ref<InputEvent> &p_event) {
        const Ref<InputEventMouseButton> button = p_event;
        if (button.is_null() || !button->is_pressed()) {
            return;
        }
        (void)emit_signal("poked");
        // From here on the handler may have freed the object, and these writes and calls land in
        // memory still held by the caller of _gui_input().
        presses++;
        last_press = button->get_position();
        update();
        minimum_size_changed();
        accept_event();
    }

protected:
    static void _bind_methods() {
        ClassDB::bind_method("_gui_input", &Unguarded::_gui_input);
        ClassDB::add_signal("Unguarded", MethodInfo("poked"));
    }
};

TEST_F(HandlerFreesEmitterTest, AControlWithoutReChecksSurvivesAHandlerThatFreesIt) {
    if (!ClassDB::class_exists("Unguarded")) {
        ClassDB::register_class<Unguarded>();
    }
    Unguarded *control = add<Unguarded>();
    Button *below = add<Button>(); // a later sibling: the freed control's removal shifts the children
    // Below the first one's 40 pixels of height, so the click at (10, 10) does not hit it.
    below->set_position(Point2(0, 100));
    expect_freed_by_handler("through the viewport", control, control, "poked", [this] { click(Vector2(10, 10)); });
    ASSERT_GT(root()->get_child_count(), 0);
    // The sibling must still be the last child: taking out the freed control may not drop or
    // misplace it.
    EXPECT_EQ(root()->get_child(root()->get_child_count() - 1), below);

    control = add<Unguarded>();
    // This time no viewport is involved, so the hold on the object has to come from the call by
    // name alone.
    expect_freed_by_handler("dispatched to it", control, control, "poked",
                            [control] { dispatch(control, mouse(Vector2(10, 10))); });
}

} // namespace
