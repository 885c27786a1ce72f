/*
 * Draws and runs popup dialogs whose title bar lies above their own rectangle, at negative y, and
 * lays out a message, content and a row of buttons inside it. Mouse events go through a hit test
 * that yields drag flags. The flags and the two grab offsets stored at the press then steer each
 * motion until the left button is released. The close button, the cancel button and the OK button
 * reach the dialog through signals connected by method name, so those handlers must stay bound.
 * Constructors run base first, and the derived ones rely on the close button, label and button row
 * that the base has already made.
 */
#include "scene/gui/dialogs.h"

#include "core/math/truncate.h"
#include "core/string/translation.h"
#include "scene/gui/box_container.h"
#include "scene/gui/button.h"
#include "scene/gui/label.h"
#include "scene/gui/texture_button.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"

// -- WindowDialog --------------------------------------------------------------------------------------

WindowDialog::WindowDialog() {
    // Only the node is made here. Its icons and place come from the theme, and
    // _update_close_button fills them in on entering the tree and again on each theme change.
    close_button = memnew(TextureButton);
    add_child(close_button);
    (void)close_button->connect("pressed", this, "_closed");
}

void WindowDialog::_update_close_button() {
    close_button->set_normal_texture(get_icon("close", "WindowDialog"));
    close_button->set_pressed_texture(get_icon("close", "WindowDialog"));
    close_button->set_hover_texture(get_icon("close_highlight", "WindowDialog"));
    // Both horizontal anchors at the right edge; the right and bottom margins stay as they are.
    close_button->set_anchor(MARGIN_LEFT, ANCHOR_END, true, true);
    // The theme offsets count leftwards from the right edge and upwards from the top, hence the
    // minus signs. With both at 18, the button's corner sits 18 pixels in from the right and 18
    // above y = 0, inside the title bar.
    close_button->set_begin(
            Point2(-get_constant("close_h_ofs", "WindowDialog"), -get_constant("close_v_ofs", "WindowDialog")));
}

void WindowDialog::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE:
        case NOTIFICATION_THEME_CHANGED: _update_close_button(); break;
        case NOTIFICATION_DRAW: {
            // Paints the panel over the dialog's own rectangle, then the title above it. A missing
            // panel only skips the background, while a missing font ends the drawing.
            const RID ci = get_canvas_item();
            const Size2 size = get_size();
            const Ref<StyleBox> panel = get_stylebox("panel");
            if (panel.is_valid()) {
                panel->draw(ci, Rect2(Point2(), size));
            }
            const Ref<Font> font = get_font("title_font", "WindowDialog");
            if (font.is_null()) {
                break;
            }
            const Color color = get_color("title_color", "WindowDialog");
            const int title_height = get_constant("title_height", "WindowDialog");
            // Height less twice the descent leaves ascent minus descent, roughly the height of the
            // visible capitals, which is what gets centred in the bar. With height 14, descent 3
            // and a 20 pixel bar, this is 8 and the baseline lands at (8 - 20) / 2 = -6.
            const int font_height = truncate_to<int>(font->get_height() - font->get_descent() * 2);
            const int x = truncate_to<int>((size.x - font->get_string_size(translated_title).x) * 0.5f);
            const int y = (font_height - title_height) / 2; // the baseline, in the bar above y = 0
            const int clip = truncate_to<int>(size.x - (panel.is_valid() ? panel->get_minimum_size().x : 0));
            font->draw(ci, Point2(x, y), translated_title, color, clip, Color(1, 1, 1, 1));
        } break;
        case NOTIFICATION_MOUSE_EXIT:
            // During a drag the pointer can leave the dialog, so the resize cursor is kept until
            // the drag is over. Only an idle dialog goes back to the arrow.
            if (resizable && drag_flags == WINDOW_DRAG_NONE && get_default_cursor_shape() != CURSOR_ARROW) {
                set_default_cursor_shape(CURSOR_ARROW);
            }
            break;
        case NOTIFICATION_TRANSLATION_CHANGED: {
            // The title is kept as it was set, and only the translated copy is replaced, so a
            // later language change can translate from the source text again. Layout and redraw
            // are asked for only when the visible text differs.
            const String translated = tr(title);
            if (translated != translated_title) {
                translated_title = translated;
                minimum_size_changed();
                update();
            }
        } break;
        default: break;
    }
}

void WindowDialog::set_title(const String &p_title) {
    if (title == p_title) {
        return;
    }
    // Both copies change together: title is what later translations start from, translated_title
    // is what gets measured and drawn.
    title = p_title;
    translated_title = tr(p_title);
    minimum_size_changed();
    update();
}

Size2 WindowDialog::get_minimum_size() const {
    // The close button's width plus half of it again is reserved on each side, so the centred
    // title stays clear of the button. A button 17 wide reserves 17 + 8 = 25 per side, so an 80
    // pixel title needs 130.
    const int button_w = truncate_to<int>(close_button->get_combined_minimum_size().x);
    const Ref<Font> font = get_font("title_font", "WindowDialog");
    const int title_w = font.is_valid() ? truncate_to<int>(font->get_string_size(translated_title).x) : 0;
    // The title centred with room for the close button on both sides; height is the subclasses'.
    return Size2(title_w + 2 * (button_w + button_w / 2), 1);
}

bool WindowDialog::has_point(const Point2 &p_point) const {
    // The title bar and the resize border lie outside the control's rectangle, and without this
    // wider area the mouse would not reach them. For a 200 by 100 resizable dialog with a 20 pixel
    // bar and a border of 4, the area starts at (-4, -24) and measures 208 by 128.
    const int title_height = get_constant("title_height", "WindowDialog");
    Rect2 area(Point2(0, -title_height), Size2(get_size().x, get_size().y + title_height));
    if (resizable) {
        const int border = get_constant("scaleborder_size", "WindowDialog");
        area.position -= Point2(border, border);
        area.size += Size2(2 * border, 2 * border);
    }
    return area.has_point(p_point);
}

int WindowDialog::_hit_test_drag(const Point2 &p_point) const {
    // A fixed-size dialog can only be moved, and its whole title bar is the handle.
    if (!resizable) {
        return p_point.y < 0 ? WINDOW_DRAG_MOVE : WINDOW_DRAG_NONE;
    }
    const int title_height = get_constant("title_height", "WindowDialog");
    const int border = get_constant("scaleborder_size", "WindowDialog");
    const Size2 size = get_rect().size;
    int flags = 0;
    // The resize zones reach one border inward from the outer edge, and has_point adds one border
    // outward. With a 20 pixel bar, a border of 4 and a height of 100, y below -16 is the top
    // edge, -16 up to 0 moves the dialog, and 96 or more is the bottom edge.
    if (p_point.y < border - title_height) {
        flags |= WINDOW_DRAG_TOP;
    } else if (p_point.y >= size.y - border) {
        flags |= WINDOW_DRAG_BOTTOM;
    }
    // The horizontal test is separate from the vertical one, so a corner sets two flags and
    // resizes along both axes.
    if (p_point.x < border) { // tested first: on a narrow dialog the left edge wins
        flags |= WINDOW_DRAG_LEFT;
    } else if (p_point.x >= size.x - border) {
        flags |= WINDOW_DRAG_RIGHT;
    }
    // Edges come before moving: a point in the title bar that is also within the border of a side
    // resizes instead.
    if (flags == 0 && p_point.y < 0) {
        return WINDOW_DRAG_MOVE;
    }
    return flags;
}

void WindowDialog::_gui_input(const Ref<InputEvent> &p_event) {
    // Assigning to a more specific Ref gives null when the event is of another kind, so each event
    // passes through at most one of the two branches.
    const Ref<InputEventMouseButton> mb = p_event;
    if (mb.is_valid() && mb->get_button_index() == BUTTON_LEFT) {
        if (mb->is_pressed()) {
            drag_flags = _hit_test_drag(mb->get_position());
            if (drag_flags != WINDOW_DRAG_NONE) {
                // Both offsets are taken once, at the press: from the dialog's position to the
                // pointer, and from the pointer to the far corner. Later motions apply them to the
                // current pointer, so the grabbed edge keeps its distance from it and does not
                // jump when the drag starts.
                drag_grab_offset = get_global_mouse_position() - get_position();
            }
            drag_far_offset = get_position() + get_size() - get_global_mouse_position();
        } else if (drag_flags != WINDOW_DRAG_NONE) {
            drag_flags = WINDOW_DRAG_NONE;
        }
    }

    const Ref<InputEventMouseMotion> mm = p_event;
    if (mm.is_null()) {
        return;
    }
    // With no drag under way, motion only picks the cursor. The same hit test decides both cursor
    // and drag, so the shape shown matches what a press would do there.
    if (drag_flags == WINDOW_DRAG_NONE) {
        CursorShape shape = CURSOR_ARROW;
        if (resizable) {
            switch (_hit_test_drag(mm->get_position())) {
                case WINDOW_DRAG_TOP:
                case WINDOW_DRAG_BOTTOM: shape = CURSOR_VSIZE; break;
                case WINDOW_DRAG_LEFT:
                case WINDOW_DRAG_RIGHT: shape = CURSOR_HSIZE; break;
                case WINDOW_DRAG_TOP | WINDOW_DRAG_RIGHT:
                case WINDOW_DRAG_BOTTOM | WINDOW_DRAG_LEFT: shape = CURSOR_BDIAGSIZE; break;
                case WINDOW_DRAG_TOP | WINDOW_DRAG_LEFT:
                case WINDOW_DRAG_BOTTOM | WINDOW_DRAG_RIGHT: shape = CURSOR_FDIAGSIZE; break;
                default: break;
            }
        }
        if (get_cursor_shape() != shape) {
            set_default_cursor_shape(shape);
        }
        return;
    }

    // The grabbed point never goes above the viewport's top edge.
    Point2 global = get_global_mouse_position();
    if (global.y < 0) {
        global.y = 0;
    }
    Rect2 rect = get_rect();
    // Read from the global pointer rather than the event, because the dialog's local coordinates
    // shift as it moves under the drag.
    const Size2 min_size = get_combined_minimum_size();
    if (drag_flags == WINDOW_DRAG_MOVE) {
        rect.position = global - drag_grab_offset;
    } else {
        // A top or left drag keeps the opposite edge where it is, at whole pixels.
        if (drag_flags & WINDOW_DRAG_TOP) {
            // The far edge is fixed first and the position is then capped so that the minimum size
            // still fits. With the top at 100, a height of 200 and a minimum of 50, bottom is 300
            // and limit 250; a pointer asking for 270 gets 250 and a height of 50. Without the
            // cap, shrinking past the minimum would push the dialog along.
            const int bottom = truncate_to<int>(rect.position.y + rect.size.y);
            const int limit = truncate_to<int>(bottom - min_size.y);
            rect.position.y = MIN(global.y - drag_grab_offset.y, float(limit));
            rect.size.y = bottom - rect.position.y;
        } else if (drag_flags & WINDOW_DRAG_BOTTOM) {
            // The top stays put and the height follows the pointer: the offset from the press
            // makes up the distance between the pointer and the bottom edge.
            rect.size.y = global.y - rect.position.y + drag_far_offset.y;
        }
        if (drag_flags & WINDOW_DRAG_LEFT) {
            const int right = truncate_to<int>(rect.position.x + rect.size.x);
            const int limit = truncate_to<int>(right - min_size.x);
            rect.position.x = MIN(global.x - drag_grab_offset.x, float(limit));
            rect.size.x = right - rect.position.x;
        } else if (drag_flags & WINDOW_DRAG_RIGHT) {
            rect.size.x = global.x - rect.position.x + drag_far_offset.x;
        }
    }
    set_size(rect.size);
    set_position(rect.position);
}

void WindowDialog::_post_popup() {
    // A dialog hidden in the middle of a drag may still hold its flags, and the first motion after
    // the next popup would go on dragging it.
    drag_flags = WINDOW_DRAG_NONE;
}

void WindowDialog::_fix_size() {
    // Takes position and size before anything changes, then moves the dialog into the viewport
    // and, if it is resizable, shrinks it to what is left between the margins.
    const int x = truncate_to<int>(get_global_position().x);
    const int y = truncate_to<int>(get_global_position().y);
    const int w = truncate_to<int>(get_size().x);
    const int h = truncate_to<int>(get_size().y);
    const Size2 viewport = get_viewport_rect().size; // (0, 0), with its report, outside the tree
    const int vw = truncate_to<int>(viewport.x);
    const int vh = truncate_to<int>(viewport.y);

    // The panel's expand margins (the title bar's backdrop) must stay inside too.
    float left = 0, top = 0, right = 0, bottom = 0;
    const Ref<StyleBox> panel = get_stylebox("panel", "WindowDialog");
    const String panel_class = panel.is_valid() ? panel->get_class() : String();
    // The class name is compared exactly, so the cast in each branch matches its object. A missing
    // panel or another kind of style box leaves all four margins at 0.
    if (panel_class == "StyleBoxTexture") {
        const StyleBoxTexture *texture_box = Object::cast_to<StyleBoxTexture>(panel.ptr());
        left = texture_box->get_expand_margin_size(MARGIN_LEFT);
        top = texture_box->get_expand_margin_size(MARGIN_TOP);
        right = texture_box->get_expand_margin_size(MARGIN_RIGHT);
        bottom = texture_box->get_expand_margin_size(MARGIN_BOTTOM);
    } else if (panel_class == "StyleBoxFlat") {
        const StyleBoxFlat *flat_box = Object::cast_to<StyleBoxFlat>(panel.ptr());
        left = flat_box->get_expand_margin_size(MARGIN_LEFT);
        top = flat_box->get_expand_margin_size(MARGIN_TOP);
        right = flat_box->get_expand_margin_size(MARGIN_RIGHT);
        bottom = flat_box->get_expand_margin_size(MARGIN_BOTTOM);
    }
    // max(near margin, min(position, far limit)): the near margin wins when it does not fit.
    const auto clamp_axis = [](int p_pos, int p_size, int p_view, float p_near, float p_far) {
        // The furthest position at which the far side still fits. With a view of 1024, margins of
        // 8 and a size of 300, limit is 716, so a position of 900 becomes 716. With a size of
        // 1100, limit is -84 and the near margin of 8 is used.
        const float limit = (p_view - p_size) - p_far;
        const float m = limit > p_pos ? float(p_pos) : limit;
        return p_near > m ? truncate_to<int>(p_near) : truncate_to<int>(m);
    };
    set_global_position(Point2(clamp_axis(x, w, vw, left, right), clamp_axis(y, h, vh, top, bottom)));
    if (resizable) {
        // A size that fits is kept. An oversized dialog was just placed at its near margin, so
        // cutting it to the view less both margins fills the space exactly: 1100 becomes 1024 - 8
        // - 8 = 1008.
        const int new_w = (vw - left - right) > w ? w : truncate_to<int>(vw - left - right);
        const int new_h = (vh - top - bottom) > h ? h : truncate_to<int>(vh - top - bottom);
        set_size(Size2(new_w, new_h));
    }
}

void WindowDialog::_closed() {
    // The hook runs before hiding, so an override still finds the dialog on screen.
    _before_close();
    hide();
}

void WindowDialog::_bind_methods() {
    // Signals and input callbacks find their target by name at run time, so the underscored
    // methods need binding as much as the public ones.
    ClassDB::bind_method("_gui_input", &WindowDialog::_gui_input);
    ClassDB::bind_method("set_title", &WindowDialog::set_title);
    ClassDB::bind_method("get_title", &WindowDialog::get_title);
    ClassDB::bind_method("set_resizable", &WindowDialog::set_resizable);
    ClassDB::bind_method("get_resizable", &WindowDialog::get_resizable);
    ClassDB::bind_method("_closed", &WindowDialog::_closed);
    ClassDB::bind_method("get_close_button", &WindowDialog::get_close_button);

    const StringName cls = "WindowDialog";
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "window_title", PROPERTY_HINT_NONE, "",
                                            PROPERTY_USAGE_DEFAULT_INTL),
                          "set_title", "get_title");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "resizable", PROPERTY_HINT_NONE, "",
                                            PROPERTY_USAGE_DEFAULT_INTL),
                          "set_resizable", "get_resizable");
}

// -- PopupDialog ---------------------------------------------------------------------------------------

void PopupDialog::_notification(int p_what) {
    if (p_what != NOTIFICATION_DRAW) {
        return;
    }
    // Unlike WindowDialog there is no title bar, so the panel over the control's own rectangle is
    // all that is drawn.
    const Ref<StyleBox> panel = get_stylebox("panel");
    if (panel.is_valid()) {
        panel->draw(get_canvas_item(), Rect2(Point2(), get_size()));
    }
}

// -- AcceptDialog --------------------------------------------------------------------------------------

bool AcceptDialog::swap_ok_cancel = false;

AcceptDialog::AcceptDialog() {
    // Not in a tree yet: the project or default theme answers.
    const int margin = get_constant("margin", "Dialogs");
    const int button_margin = get_constant("button_margin", "Dialogs");

    label = memnew(Label);
    // The label is anchored to all four sides and follows the dialog's size by itself, which is
    // why _update_child_rects never places it.
    label->set_anchor(MARGIN_RIGHT, ANCHOR_END, true, true);
    label->set_anchor(MARGIN_BOTTOM, ANCHOR_END, true, true);
    label->set_begin(Point2(margin, margin));
    label->set_end(Point2(-margin, -button_margin - 10));
    add_child(label);

    hbc = memnew(HBoxContainer);
    add_child(hbc);
    hbc->add_spacer(false);

    ok = memnew(Button);
    ok->set_text(RTR("OK"));
    hbc->add_child(ok);
    hbc->add_spacer(false); // spacer, OK, spacer: OK in the middle
    (void)ok->connect("pressed", this, "_ok");

    // A top-level control is not positioned relative to its parent. It also keeps a dialog nested
    // in another one from being laid out as content, see _is_content.
    set_as_toplevel(true);
    hide_on_ok = true;
    set_title(RTR("Alert!"));
}

void AcceptDialog::_notification(int p_what) {
    switch (p_what) {
        // The button row and the content have no anchors set here, so they are placed by hand once
        // the children are ready and after each change of size.
        case NOTIFICATION_READY:
        case NOTIFICATION_RESIZED: _update_child_rects(); break;
        case NOTIFICATION_MODAL_CLOSE: _on_cancel(); break; // the viewport hides the dialog itself
        default: break;
    }
}

void AcceptDialog::_post_popup() {
    // The base call clears any old drag; focus then goes to OK so that the keyboard can confirm at
    // once.
    WindowDialog::_post_popup();
    ok->grab_focus();
}

void AcceptDialog::_ok() {
    // The id is copied first because hide() can run receivers that free this dialog, after which
    // no member may be read. Looking the id up in ObjectDB tells whether the object still exists
    // without touching it.
    const ObjectID id = get_instance_id();
    if (hide_on_ok) {
        hide();
        if (ObjectDB::get_instance(id) != this) {
            return; // freed by a "popup_hide" receiver
        }
    }
    // The order is hide, hook, signal, so receivers of "confirmed" run after the subclass has done
    // its own work. With hide_on_ok off, the dialog stays open and closing it is up to them.
    _on_ok();
    (void)emit_signal("confirmed");
}

void AcceptDialog::_builtin_text_entered(const String &p_text) {
    (void)p_text;
    // Entering text in a registered field counts as pressing OK. The text is dropped, and the
    // parameter is there because the signal passes it.
    _ok();
}

void AcceptDialog::_custom_action(const String &p_action) {
    // Here the signal comes before the hook, the reverse of _ok, so it is the signal's receivers
    // that may free the dialog before the hook is reached. The dialog is not hidden by a custom
    // action.
    const ObjectID id = get_instance_id();
    (void)emit_signal("custom_action", p_action);
    if (ObjectDB::get_instance(id) != this) {
        return;
    }
    _on_custom_action(p_action);
}

bool AcceptDialog::_is_content(const Control *p_child) const {
    // Null is accepted because callers pass the result of a cast that fails for children that are
    // not controls. Both the layout and the minimum size use this test, so they agree on which
    // children count.
    return p_child && p_child != hbc && p_child != label && p_child != get_close_button() &&
           !p_child->is_set_as_toplevel();
}

void AcceptDialog::_update_child_rects() {
    Size2 label_size = label->get_minimum_size();
    if (label->get_text().empty()) {
        // Without text the label takes no room, and the content starts right at the margin.
        label_size.height = 0;
    }
    const int margin = get_constant("margin", "Dialogs");
    const Size2 size = get_size();
    const Size2 row_size = hbc->get_combined_minimum_size();

    Vector2 position(margin, margin + label_size.height);
    // Three margins go: above the label, between content and buttons, and below the buttons. For a
    // 300 by 200 dialog with margin 8, a label of 14 and a row of 20, the content sits at (8, 22)
    // and measures 284 by 142. The row then starts at 172 and ends at 192, 8 above the bottom.
    Size2 content(size.x - margin * 2, size.y - margin * 3 - row_size.y - label_size.height);
    for (int i = 0; i < get_child_count(); i++) {
        Control *c = Object::cast_to<Control>(get_child(i));
        if (!_is_content(c)) {
            continue;
        }
        // Every content child gets the same rectangle, so several of them overlap; a container is
        // the way to arrange more than one.
        c->set_position(position);
        c->set_size(content);
    }
    position.y += content.y + margin;
    content.y = row_size.y;
    hbc->set_position(position);
    hbc->set_size(content);
}

Size2 AcceptDialog::get_minimum_size() const {
    const int margin = get_constant("margin", "Dialogs");
    Size2 min = label->get_combined_minimum_size();
    for (int i = 0; i < get_child_count(); i++) {
        const Control *c = Object::cast_to<Control>(get_child(i));
        if (!_is_content(c)) {
            continue;
        }
        const Size2 child_min = c->get_combined_minimum_size();
        // Width and height are each the largest among the label and the content children, not a
        // sum.
        min.x = MAX(child_min.x, min.x);
        min.y = MAX(child_min.y, min.y);
    }
    const Size2 row_min = hbc->get_combined_minimum_size();
    // The button row shares the width but adds to the height. With a largest child of 180 by 60, a
    // row of 120 by 20 and margin 8, the result is 196 by 104, before the title's width is
    // considered.
    min.x = MAX(row_min.x, min.x) + margin * 2;
    min.y += row_min.y + margin * 3;
    min.x = MAX(WindowDialog::get_minimum_size().x, min.x); // the title's width; not its height
    return min;
}

Button *AcceptDialog::add_button(const String &p_text, bool p_right, const String &p_action) {
    Button *button = memnew(Button);
    button->set_text(p_text);
    hbc->add_child(button);
    if (p_right) {
        hbc->add_spacer(false);
    } else {
        // The button goes to the front and a new spacer goes before it, giving spacer, button,
        // spacer, OK, spacer. Each button thus brings exactly one spacer, which remove_button
        // counts on.
        hbc->move_child(button, 0);
        hbc->add_spacer(true);
    }
    // The action name travels as a bound argument, so one handler serves all custom buttons. With
    // an empty action nothing is connected, and the caller wires the button itself, as add_cancel
    // does.
    if (!p_action.empty()) {
        Vector<Variant> binds;
        binds.push_back(p_action);
        (void)button->connect("pressed", this, "_custom_action", binds);
    }
    return button;
}

Button *AcceptDialog::add_cancel(const String &p_name) {
    const String text = p_name.empty() ? RTR("Cancel") : p_name;
    // swap_ok_cancel is shared by all dialogs and read only now: false puts the button left of OK,
    // true right of it. Changing it later does not move existing buttons.
    Button *button = add_button(text, swap_ok_cancel, String());
    (void)button->connect("pressed", this, "_closed");
    return button;
}

void AcceptDialog::remove_button(Control *p_button) {
    Button *button = Object::cast_to<Button>(p_button);
    // A control that is not a Button fails the cast and stops here, just as null does. The later
    // checks keep out buttons of other rows and the OK button, which other methods use without a
    // test.
    ERR_FAIL_NULL(button);
    ERR_FAIL_COND_MSG(button->get_parent() != hbc,
                      "Cannot remove button " + String(button->get_name()) + " as it does not belong to this dialog.");
    ERR_FAIL_COND_MSG(button == ok, "Cannot remove dialog's OK button.");

    // The spacer that add_button put beside it: after a right-side button, and for a left-side
    // one the spacer that stood at the front before it came.
    Node *spacer = hbc->get_child(button->get_index() + 1); // reports when the button is last
    if (spacer) {
        hbc->remove_child(spacer);
        // The spacer is freed because nothing else holds it. The button is only detached, and
        // freeing it falls to the caller.
        memdelete(spacer);
    }
    hbc->remove_child(button);
    // The button lives on, so its links to this dialog are cut or a later press would still act on
    // it. Each link is tested first, since a button has whichever one it was created with, or
    // neither.
    if (button->is_connected("pressed", this, "_custom_action")) {
        button->disconnect("pressed", this, "_custom_action");
    }
    if (button->is_connected("pressed", this, "_closed")) {
        button->disconnect("pressed", this, "_closed");
    }
}

void AcceptDialog::register_text_enter(Node *p_line_edit) {
    ERR_FAIL_NULL(p_line_edit);
    // Classes derived from LineEdit pass as well. Any other node is ignored without a report.
    if (p_line_edit->is_class("LineEdit")) {
        (void)p_line_edit->connect("text_entered", this, "_builtin_text_entered");
    }
}

void AcceptDialog::set_text(const String &p_text) {
    label->set_text(p_text);
    minimum_size_changed();
    // The content begins below the label, so a text of another height moves it even when the
    // dialog's size, and with it the resize notification, does not change.
    _update_child_rects();
}

String AcceptDialog::get_text() const {
    return label->get_text();
}

void AcceptDialog::set_autowrap(bool p_autowrap) {
    label->set_autowrap(p_autowrap);
}

bool AcceptDialog::has_autowrap() const {
    return label->has_autowrap();
}

void AcceptDialog::_bind_methods() {
    ClassDB::bind_method("_ok", &AcceptDialog::_ok);
    ClassDB::bind_method("get_ok", &AcceptDialog::get_ok);
    ClassDB::bind_method("get_label", &AcceptDialog::get_label);
    ClassDB::bind_method("set_hide_on_ok", &AcceptDialog::set_hide_on_ok);
    ClassDB::bind_method("get_hide_on_ok", &AcceptDialog::get_hide_on_ok);
    // The defaults belong to the last two parameters: a script that passes only a text gets a
    // left-side button without an action.
    ClassDB::bind_method("add_button", &AcceptDialog::add_button, false, String());
    ClassDB::bind_method("add_cancel", &AcceptDialog::add_cancel);
    ClassDB::bind_method("remove_button", &AcceptDialog::remove_button);
    ClassDB::bind_method("_builtin_text_entered", &AcceptDialog::_builtin_text_entered);
    ClassDB::bind_method("register_text_enter", &AcceptDialog::register_text_enter);
    ClassDB::bind_method("_custom_action", &AcceptDialog::_custom_action);
    ClassDB::bind_method("set_text", &AcceptDialog::set_text);
    ClassDB::bind_method("get_text", &AcceptDialog::get_text);
    ClassDB::bind_method("set_autowrap", &AcceptDialog::set_autowrap);
    ClassDB::bind_method("has_autowrap", &AcceptDialog::has_autowrap);

    const StringName cls = "AcceptDialog";
    ClassDB::add_signal(cls, MethodInfo("confirmed"));
    ClassDB::add_signal(cls, MethodInfo("custom_action", PropertyInfo(Variant::STRING, "action")));

    // The group comes before its properties, which join it through the "dialog" prefix of their
    // names.
    ClassDB::add_property_group(cls, "Dialog", "dialog");
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "dialog_text", PROPERTY_HINT_MULTILINE_TEXT, "",
                                            PROPERTY_USAGE_DEFAULT_INTL),
                          "set_text", "get_text");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "dialog_hide_on_ok"), "set_hide_on_ok", "get_hide_on_ok");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "dialog_autowrap"), "set_autowrap", "has_autowrap");
}

// -- ConfirmationDialog --------------------------------------------------------------------------------

ConfirmationDialog::ConfirmationDialog() {
    // Replaces the title set by the AcceptDialog constructor, which has already run and built the
    // row that add_cancel needs. The empty name selects the translated "Cancel".
    set_title(RTR("Please Confirm..."));
    cancel = add_cancel(String());
}

void ConfirmationDialog::_bind_methods() {
    ClassDB::bind_method("get_cancel", &ConfirmationDialog::get_cancel);
}
