/*
 * Lets a user choose a colour through a saturation/value square, a hue strip, channel sliders, a
 * text code, saved presets or a pixel of the window, and offers a button that opens all this in a
 * popup. User edits end in _apply_color, which stores the colour and, inside the tree, refreshes
 * the controls; the input handlers then emit color_changed, while the colour setters stay silent.
 * A hue/saturation/value triple is kept beside the colour because greys and black cannot give back
 * a hue. The button builds its picker on first use, passes it colour and alpha setting, and
 * follows its color_changed.
 */
#include "scene/gui/color_picker.h"

#include "core/math/truncate.h"
#include "core/object/class_db.h"
#include "core/string/translation.h"
#include "scene/gui/button.h"
#include "scene/gui/check_button.h"
#include "scene/gui/grid_container.h"
#include "scene/gui/label.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/popup.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/separator.h"
#include "scene/gui/slider.h"
#include "scene/gui/spin_box.h"
#include "scene/gui/texture_rect.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/style_box.h"

namespace {

// The maximum of an overbright channel's slider: 2^k - 1 for the next power of two 2^k at or above
// the whole part of the value, formed in double precision so that no value wraps or overflows
// (the doubling ends within 128 steps for any float). A channel that is not finite gets 255.
double overbright_slider_max(float p_value) {
    // Without this test a NaN would skip the loop and give 0, and an infinity would give an
    // infinite maximum.
    if (!Math::is_finite(p_value)) {
        return 255;
    }
    const double whole = std::floor(double(p_value));
    double power = 1;
    // A component of 2.0 arrives as 510: the power climbs to 512 and the slider ends at 511.
    // Exactly 255 stops at 256 and gives 255, the ordinary maximum.
    while (power < whole) {
        power *= 2;
    }
    return power - 1;
}

// Alpha plays no part, and a component of exactly 1 still counts as ordinary. The draw methods use
// this to decide on the overbright mark.
bool is_overbright(const Color &p_color) {
    return p_color.r > 1 || p_color.g > 1 || p_color.b > 1;
}

// Builds the extra arguments a connection appends to those of the signal. A nil second value means
// "none", so nil itself cannot be bound in second place.
Vector<Variant> binds_of(const Variant &p_first, const Variant &p_second = Variant()) {
    Vector<Variant> binds;
    binds.push_back(p_first);
    if (p_second.get_type() != Variant::NIL) {
        binds.push_back(p_second);
    }
    return binds;
}

// Clockwise from the top left. The colours from colors_of are matched to these points by position,
// so both must keep the same order.
Vector<Point2> corners(const Size2 &p_size) {
    Vector<Point2> points;
    points.push_back(Point2(0, 0));
    points.push_back(Point2(p_size.width, 0));
    points.push_back(Point2(p_size.width, p_size.height));
    points.push_back(Point2(0, p_size.height));
    return points;
}

Vector<Color> colors_of(const Color &p_a, const Color &p_b, const Color &p_c, const Color &p_d) {
    Vector<Color> colors;
    colors.push_back(p_a);
    colors.push_back(p_b);
    colors.push_back(p_c);
    colors.push_back(p_d);
    return colors;
}

const Color WHITE(1, 1, 1, 1);

// The menu pointer is tested first, so a field without a menu counts as closed. The focus handlers
// use this to tell a real loss of focus from a move into the field's own menu.
bool is_menu_open(const LineEdit *p_field) {
    return p_field->get_menu() && p_field->get_menu()->is_visible();
}

} // namespace

// -- Preset swatch --------------------------------------------------------------------------------

ColorPresetButton::ColorPresetButton(const Color &p_color) : swatch_color(p_color) {}

// Draws the colour through the theme's box, so the swatch takes its shape from the theme.
// Translucent colours first get a background pattern, which then shows through the tinted box.
void ColorPresetButton::_notification(int p_what) {
    if (p_what != NOTIFICATION_DRAW) {
        return;
    }
    const Rect2 r(Point2(), get_size());
    const Ref<StyleBox> theme_box = get_stylebox("preset_fg", "ColorPresetButton");
    // Recoloured on every draw: a copy, so the theme's own box keeps its colours.
    const Ref<StyleBox> box = theme_box.is_valid() ? Ref<StyleBox>(theme_box->duplicate()) : Ref<StyleBox>();
    // The branches compare the exact class name, so a box of a class derived from either supported
    // one ends in the warning, as does a missing theme box.
    const String box_class = box.is_valid() ? box->get_class() : String();
    const Ref<Texture> background = get_icon("preset_bg_icon", "ColorPresetButton");
    if (box_class == "StyleBoxFlat") {
        const Ref<StyleBoxFlat> flat = box;
        if (swatch_color.a < 1) {
            // Three layers for a translucent colour: the box in opaque white, the pattern inside
            // its margins, then the box again in the swatch colour. The white pass keeps the
            // border area from being tinted over whatever lies behind the button.
            flat->set_bg_color(WHITE);
            flat->draw(get_canvas_item(), r);
            const float left = flat->get_margin(MARGIN_LEFT);
            const float top = flat->get_margin(MARGIN_TOP);
            // The pattern stays within the margins: a 30 by 30 swatch with margins of 2 gets it at
            // (2, 2), 26 by 26.
            const Rect2 inner(r.position.x + left, r.position.y + top,
                              r.size.width - left - flat->get_margin(MARGIN_RIGHT),
                              r.size.height - top - flat->get_margin(MARGIN_BOTTOM));
            draw_texture_rect(background, inner, true, WHITE, false, Ref<Texture>());
        }
        flat->set_bg_color(swatch_color);
        flat->draw(get_canvas_item(), r);
    } else if (box_class == "StyleBoxTexture") {
        const Ref<StyleBoxTexture> textured = box;
        if (swatch_color.a < 1) {
            // The pattern follows the box's horizontal stretch mode: tiled when the box tiles,
            // stretched otherwise. The vertical mode is not consulted.
            const StyleBoxTexture::AxisStretchMode mode = textured->get_h_axis_stretch_mode();
            const bool tile = mode == StyleBoxTexture::AXIS_STRETCH_MODE_TILE ||
                              mode == StyleBoxTexture::AXIS_STRETCH_MODE_TILE_FIT;
            draw_texture_rect(background, r, tile, WHITE, false, Ref<Texture>());
        }
        if (textured->get_modulate() != swatch_color) {
            textured->set_modulate(swatch_color);
        }
        textured->draw(get_canvas_item(), r);
    } else {
        WARN_PRINT("Unsupported StyleBox used for ColorPresetButton. Use StyleBoxFlat and StyleBoxTexture instead.");
    }
    // Drawn last so that the box cannot cover it.
    if (is_overbright(swatch_color)) {
        draw_texture(get_icon("overbright_indicator", "ColorPresetButton"), Point2(0, 0), WHITE, Ref<Texture>());
    }
}

// -- Construction ---------------------------------------------------------------------------------

List<Color> &ColorPicker::_shared_presets() {
    // Made on the first call and then returned by reference, so a change made through one picker
    // is seen by the others. A picker's own list, presets, is separate.
    static List<Color> shared; // outlives every picker
    return shared;
}

ColorPicker::ColorPicker() : BoxContainer(true) {
    // The grid exists from the start (the controls refer to it) but is added last.
    preset_grid = memnew(GridContainer);

    // Children are laid out in the order they are added, so the order of the add_child calls in
    // this constructor is the order on screen from top to bottom.
    HBoxContainer *edit_row = memnew(HBoxContainer);
    edit_row->set_v_size_flags(SIZE_EXPAND_FILL);
    add_child(edit_row);

    sv_square = memnew(Control);
    sv_square->set_mouse_filter(MOUSE_FILTER_PASS);
    sv_square->set_h_size_flags(SIZE_EXPAND_FILL);
    sv_square->set_v_size_flags(SIZE_EXPAND_FILL);
    sv_square->set_custom_minimum_size(Size2(get_constant("sv_width"), get_constant("sv_height")));
    edit_row->add_child(sv_square);
    (void)sv_square->connect("gui_input", this, "_uv_input");
    (void)sv_square->connect("draw", this, "_hsv_draw", binds_of(0, sv_square));

    hue_strip = memnew(Control);
    hue_strip->set_custom_minimum_size(Size2(get_constant("h_width"), 0));
    hue_strip->set_h_size_flags(SIZE_FILL);
    hue_strip->set_v_size_flags(SIZE_EXPAND_FILL);
    edit_row->add_child(hue_strip);
    (void)hue_strip->connect("gui_input", this, "_w_input");
    (void)hue_strip->connect("draw", this, "_hsv_draw", binds_of(1, hue_strip));

    HBoxContainer *sample_row = memnew(HBoxContainer);
    add_child(sample_row);

    sample_swatch = memnew(TextureRect);
    sample_swatch->set_h_size_flags(SIZE_EXPAND_FILL);
    sample_row->add_child(sample_swatch);
    (void)sample_swatch->connect("gui_input", this, "_sample_input");
    (void)sample_swatch->connect("draw", this, "_sample_draw");

    screen_pick_button = memnew(ToolButton);
    screen_pick_button->set_toggle_mode(true);
    screen_pick_button->set_tooltip(RTR("Pick a color from the editor window."));
    sample_row->add_child(screen_pick_button);
    (void)screen_pick_button->connect("pressed", this, "_screen_pick_pressed");

    add_child(memnew(VBoxContainer));
    add_child(memnew(HSeparator));

    VBoxContainer *channels = memnew(VBoxContainer);
    channels->set_h_size_flags(SIZE_EXPAND_FILL);
    add_child(channels);
    // The row index is the channel number used throughout: 0 to 2 are red, green and blue, or hue,
    // saturation and value in HSV mode, and 3 is alpha in both.
    for (int i = 0; i < 4; i++) {
        HBoxContainer *row = memnew(HBoxContainer);
        channels->add_child(row);
        Label *label = memnew(Label);
        label->set_custom_minimum_size(Size2(get_constant("label_width"), 0));
        label->set_v_size_flags(SIZE_SHRINK_CENTER);
        row->add_child(label);
        channel_labels[i] = label;

        HSlider *slider = memnew(HSlider);
        slider->set_v_size_flags(SIZE_SHRINK_CENTER);
        // Keyboard focus goes to the number field beside the slider instead.
        slider->set_focus_mode(FOCUS_NONE);
        slider->set_min(0);
        slider->set_page(0);
        slider->set_h_size_flags(SIZE_EXPAND_FILL);
        row->add_child(slider);
        (void)slider->connect("value_changed", this, "_value_changed");
        sliders[i] = slider;

        SpinBox *spin_box = memnew(SpinBox);
        // Sharing also carries over limits and step, which is why update_controls sets them on the
        // sliders alone.
        slider->share(spin_box); // typing a number moves the slider, and so the colour
        row->add_child(spin_box);
        (void)spin_box->get_line_edit()->connect("focus_entered", this, "_focus_enter");
        (void)spin_box->get_line_edit()->connect("focus_exited", this, "_focus_exit");
        spin_boxes[i] = spin_box;
    }
    // Set once here, because _update_mode_controls renames just the first three labels.
    channel_labels[3]->set_text("A");

    HBoxContainer *mode_row = memnew(HBoxContainer);
    channels->add_child(mode_row);

    hsv_toggle = memnew(CheckButton);
    hsv_toggle->set_text(RTR("HSV"));
    mode_row->add_child(hsv_toggle);
    (void)hsv_toggle->connect("toggled", this, "set_hsv_mode");

    raw_toggle = memnew(CheckButton);
    raw_toggle->set_text(RTR("Raw"));
    mode_row->add_child(raw_toggle);
    (void)raw_toggle->connect("toggled", this, "set_raw_mode");

    // Reached only through its bound handler; the button itself only shows the form.
    text_type_button = memnew(Button);
    text_type_button->set_flat(true);
    text_type_button->set_text("#");
    text_type_button->set_mouse_filter(MOUSE_FILTER_IGNORE);
    mode_row->add_child(text_type_button);

    html_field = memnew(LineEdit);
    html_field->set_h_size_flags(SIZE_EXPAND_FILL);
    mode_row->add_child(html_field);
    (void)html_field->connect("text_entered", this, "_html_entered");
    (void)html_field->connect("focus_entered", this, "_focus_enter");
    (void)html_field->connect("focus_exited", this, "_html_focus_exit");

    _update_mode_controls();
    // While this flag is set, _value_changed ignores the sliders. It is cleared once all the
    // controls exist, since that handler reads all four sliders.
    updating_controls = false;
    // Outside the tree this stores the colour and its HSV triple; the sliders and text are filled
    // in on entering the tree.
    _apply_color(Color(1, 1, 1, 1), true);

    presets_separator = memnew(HSeparator);
    add_child(presets_separator);

    preset_grid->set_h_size_flags(SIZE_EXPAND_FILL);
    preset_grid->set_columns(preset_columns);
    add_child(preset_grid);

    add_preset_button = memnew(Button);
    add_preset_button->set_tooltip(RTR("Add current color as a preset."));
    // This button must stay child 0 of the grid: _find_preset_button starts its search at child 1,
    // and _update_presets takes a count of 1 to mean that no swatch has been made yet.
    preset_grid->add_child(add_preset_button);
    (void)add_preset_button->connect("pressed", this, "_add_preset_pressed");
}

Label *ColorPicker::get_channel_label(int p_index) const {
    // An index outside 0 to 3 is reported and gives null, so callers passing a computed index must
    // check the result. The same holds for the two getters below.
    ERR_FAIL_INDEX_V(p_index, 4, nullptr);
    return channel_labels[p_index];
}

HSlider *ColorPicker::get_slider(int p_index) const {
    ERR_FAIL_INDEX_V(p_index, 4, nullptr);
    return sliders[p_index];
}

SpinBox *ColorPicker::get_spin_box(int p_index) const {
    ERR_FAIL_INDEX_V(p_index, 4, nullptr);
    return spin_boxes[p_index];
}

// -- Colour and controls --------------------------------------------------------------------------

void ColorPicker::_apply_color(const Color &p_color, bool p_update_sliders) {
    // The common end of the colour changes in this class. It does not emit color_changed; callers
    // that act for the user do so afterwards.
    color = p_color;
    // The triple is recomputed only for a colour that did not come from it. Otherwise dragging the
    // value down to black would reset hue and saturation to 0 and the markers would jump.
    if (color != hsv_source_color) { // a NaN always differs
        hsv_h = Color::hsv_hue(color.r, color.g, color.b);
        hsv_s = Color::hsv_saturation(color.r, color.g, color.b);
        hsv_v = Color::hsv_value(color.r, color.g, color.b);
        hsv_source_color = color;
    }
    if (!is_inside_tree()) {
        return; // entering the tree refreshes everything
    }
    update_controls(p_update_sliders);
}

void ColorPicker::set_pick_color(const Color &p_color) {
    // A single infinite or NaN component rejects the whole colour and the old one stays. Internal
    // callers go straight to _apply_color and do not pass this test.
    ERR_FAIL_COND(!Math::is_finite(p_color.r) || !Math::is_finite(p_color.g) || !Math::is_finite(p_color.b) ||
                  !Math::is_finite(p_color.a));
    _apply_color(p_color, true);
}

void ColorPicker::update_controls(bool p_update_sliders) {
    // Writing to a slider fires value_changed. Without this flag _value_changed would read a
    // half-updated set of sliders and overwrite the colour with it.
    updating_controls = true;

    // In the branches below, step and maximum come before the value, because a slider rounds and
    // clamps what it is given. With the old maximum of 255 still in place, 510 would be cut to
    // 255.
    if (p_update_sliders && hsv_mode) {
        for (HSlider *slider : sliders) {
            slider->set_step(1.0);
        }
        // Hue is shown in degrees and stops at 359, since 360 is the same hue as 0. The stored hue
        // runs from 0 to 1, so 0.5 shows as 180.
        sliders[0]->set_max(359);
        sliders[0]->set_value(hsv_h * 360);
        sliders[1]->set_max(100);
        sliders[1]->set_value(hsv_s * 100);
        sliders[2]->set_max(100);
        sliders[2]->set_value(hsv_v * 100);
        sliders[3]->set_max(255);
        sliders[3]->set_value(color.a * 255);
    } else if (p_update_sliders) {
        for (int i = 0; i < 4; i++) {
            HSlider *slider = sliders[i];
            // Raw mode shows the components unscaled, in steps of 0.01: up to 100 for the colour
            // channels, and up to 1 for alpha, where larger values have no meaning.
            if (raw_mode) {
                slider->set_step(0.01);
                slider->set_max(100);
                if (i == 3) {
                    slider->set_max(1);
                }
                slider->set_value(color.components[i]);
                continue;
            }
            // 8-bit steps; an overbright channel widens its slider to the next 2^k - 1.
            slider->set_step(1.0);
            const float value = color.components[i] * 255;
            // Values under 255, negative ones included, keep the ordinary range. A component of
            // 1.5 gives 382.5, whose whole part leads to 512 and so to a maximum of 511.
            slider->set_max(value < 255 ? 255 : overbright_slider_max(value));
            slider->set_value(value);
        }
    }

    // Alpha is written out only when it can be edited and is not full. An opaque colour therefore
    // has the short form in both text modes.
    const bool with_alpha = edit_alpha && color.a < 1;
    // The code form is output only: _html_entered does nothing in this mode, so the text is never
    // parsed back.
    if (code_text_mode) {
        String code = "Color(" + String::num(color.r) + ", " + String::num(color.g) + ", " + String::num(color.b);
        code += with_alpha ? ", " + String::num(color.a) + ")" : String(")");
        html_field->set_text(code);
    }
    // The hexadecimal form cannot hold components outside [0, 1].
    const bool in_range = !(color.r > 1 || color.g > 1 || color.b > 1 || color.r < 0 || color.g < 0 || color.b < 0);
    // Visibility is set just when it changes. A hidden field also blocks _html_entered, so stale
    // text cannot replace an out-of-range colour.
    if (text_type_button->is_visible() != in_range) {
        text_type_button->set_visible(in_range);
    }
    if (html_field->is_visible() != in_range) {
        html_field->set_visible(in_range);
    }
    if (in_range && !code_text_mode) {
        html_field->set_text(color.to_html(with_alpha));
    }

    // The draw handlers read the stored colour and the triple, so these three must be redrawn even
    // when the sliders were left alone.
    sample_swatch->update();
    sv_square->update();
    hue_strip->update();
    // Cleared at the single exit of the method. An early return added above would leave the
    // sliders without effect.
    updating_controls = false;
}

void ColorPicker::_update_mode_controls() {
    static const char *const rgb[3] = {"R", "G", "B"};
    static const char *const hsv[3] = {"H", "S", "V"};
    // Alpha is labelled once in the constructor and is skipped here.
    for (int i = 0; i < 3; i++) {
        channel_labels[i]->set_text(hsv_mode ? hsv[i] : rgb[i]);
    }
    // At most one of the two modes can be switched on by the user.
    if (hsv_mode) {
        // The toggle of the active mode stays usable, so the user can switch that mode off; with
        // both modes off, both toggles are free again.
        raw_toggle->set_disabled(true);
    } else if (raw_mode) {
        hsv_toggle->set_disabled(true);
    } else {
        raw_toggle->set_disabled(false);
        hsv_toggle->set_disabled(false);
    }
    // The whole alpha row is hidden or shown together. The colour's alpha keeps its value while
    // the row is hidden.
    channel_labels[3]->set_visible(edit_alpha);
    sliders[3]->set_visible(edit_alpha);
    spin_boxes[3]->set_visible(edit_alpha);
}

// -- Modes ----------------------------------------------------------------------------------------

void ColorPicker::set_hsv_mode(bool p_enabled) {
    // HSV and raw exclude each other, so a request made while raw is on is dropped. To change from
    // one to the other, switch the first off and then the second on.
    if (p_enabled == hsv_mode || raw_mode) {
        return;
    }
    // Must be stored before the toggle is pressed: the signal re-enters this method, and the
    // comparison above ends that second call.
    hsv_mode = p_enabled;
    if (hsv_toggle->is_pressed() != p_enabled) {
        hsv_toggle->set_pressed(p_enabled); // its "toggled" comes back here and is ignored
    }
    // Outside the tree just the flag and the toggle change; entering the tree brings labels and
    // sliders in line.
    if (is_inside_tree()) {
        _update_mode_controls();
        update_controls(true);
    }
}

void ColorPicker::set_raw_mode(bool p_enabled) {
    // Mirror of set_hsv_mode, with the same need to store the flag before pressing the toggle.
    if (p_enabled == raw_mode || hsv_mode) {
        return;
    }
    raw_mode = p_enabled;
    if (raw_toggle->is_pressed() != p_enabled) {
        raw_toggle->set_pressed(p_enabled);
    }
    if (is_inside_tree()) {
        _update_mode_controls();
        update_controls(true);
    }
}

void ColorPicker::set_edit_alpha(bool p_enabled) {
    edit_alpha = p_enabled;
    // Runs outside the tree too, since it touches nothing but the picker's own labels, toggles and
    // alpha row.
    _update_mode_controls();
    if (is_inside_tree()) {
        update_controls(true);
        sample_swatch->update();
    }
}

void ColorPicker::_value_changed(double p_value) {
    (void)p_value; // all four sliders are read
    // Set while update_controls writes the sliders, so only changes that come from outside it
    // reach the colour.
    if (updating_controls) {
        return;
    }
    if (hsv_mode) {
        // Turns slider units back into 0 to 1: 180, 50 and 100 become 0.5, 0.5 and 1, which is the
        // colour (0.5, 1, 1).
        hsv_h = float(sliders[0]->get_value() / 360.0);
        hsv_s = float(sliders[1]->get_value() / 100.0);
        hsv_v = float(sliders[2]->get_value() / 100.0);
        color.set_hsv(hsv_h, hsv_s, hsv_v, float(sliders[3]->get_value() / 255.0));
        // Marks the triple as belonging to this colour, so _apply_color does not derive it again
        // and lose the hue of a grey.
        hsv_source_color = color;
    } else {
        // Raw sliders hold the component itself, the others 255 times as much: 51 gives 0.2 in the
        // ordinary mode.
        const double divisor = raw_mode ? 1.0 : 255.0;
        for (int i = 0; i < 4; i++) {
            color.components[i] = float(sliders[i]->get_value() / divisor);
        }
    }
    // The sliders are the source of this change, so they are not rewritten; the text, square,
    // strip and sample still follow.
    _apply_color(color, false);
    (void)emit_signal("color_changed", color);
}

void ColorPicker::_html_entered(const String &p_text) {
    // Guards against text that is not an entered code: a refresh in progress, the read-only code
    // form, or a hidden field holding an older colour.
    if (updating_controls || code_text_mode || !html_field->is_visible()) {
        return;
    }
    const float alpha = color.a;
    Color parsed = Color::html(p_text); // a bad code is reported there and reads as opaque black
    // With alpha editing off, a code cannot alter transparency: a colour at alpha 0.5 keeps 0.5
    // whatever the text says.
    if (!edit_alpha) {
        parsed.a = alpha;
    }
    _apply_color(parsed, true); // outside the tree this only stores
    if (is_inside_tree()) {
        (void)emit_signal("color_changed", color);
    }
}

void ColorPicker::_focus_enter() {
    // One handler serves the code field and the four number fields. It asks each who has the focus
    // instead of being told, and tests for the tree first because focus exists only there.
    const bool html_focused = html_field->is_inside_tree() && html_field->has_focus();
    if (html_focused) {
        html_field->select_all();
    } else {
        html_field->deselect();
    }
    for (SpinBox *spin_box : spin_boxes) {
        LineEdit *field = spin_box->get_line_edit();
        // The focused field is selected whole, so that typing replaces its content, and the others
        // lose their selection. At most one field ends up selected.
        if (field->is_inside_tree() && field->has_focus() && !html_focused) {
            field->select_all();
        } else {
            field->deselect();
        }
    }
}

void ColorPicker::_focus_exit() {
    // A field whose context menu took the focus keeps its selection for the menu's actions.
    for (SpinBox *spin_box : spin_boxes) {
        if (!is_menu_open(spin_box->get_line_edit())) {
            spin_box->get_line_edit()->deselect();
        }
    }
    // No menu test is needed when the code field itself loses focus, because _html_focus_exit has
    // already returned if its menu is open.
    html_field->deselect();
}

void ColorPicker::_html_focus_exit() {
    if (is_menu_open(html_field)) {
        return; // the focus went into the field's own menu
    }
    // Leaving the field commits its text just as Enter does. This comes before the selection is
    // cleared by _focus_exit.
    _html_entered(html_field->get_text());
    _focus_exit();
}

void ColorPicker::_text_type_toggled() {
    // Switches between the hexadecimal code and the Color(...) form. The flag changes first
    // because update_controls chooses the text by it.
    code_text_mode = !code_text_mode;
    if (code_text_mode) {
        text_type_button->set_text("");
        text_type_button->set_button_icon(get_icon("Script", "EditorIcons"));
        // The code form can be selected and copied but not edited, in keeping with _html_entered
        // ignoring it.
        html_field->set_editable(false);
    } else {
        text_type_button->set_text("#");
        text_type_button->set_button_icon(Ref<Texture>());
        html_field->set_editable(true);
    }
    update_controls(true);
}

// -- Input of the square, the strip and the sample ------------------------------------------------

void ColorPicker::_store_from_hsv() {
    // Alpha is carried over, since neither the square nor the strip can choose it.
    color.set_hsv(hsv_h, hsv_s, hsv_v, color.a);
    hsv_source_color = color; // so the store below keeps the triple as picked
    _apply_color(color, true);
}

void ColorPicker::_pick_square(const Point2 &p_position) {
    const Size2 size = sv_square->get_size();
    // Saturation grows to the right and value grows upwards. In a square of 200 by 100, the point
    // (50, 25) gives saturation 0.25 and value 0.75. Clamping lets a drag leave the square and
    // stay on its edge. The caller must have ruled out a zero size.
    hsv_s = CLAMP(p_position.x, 0.0f, size.width) / size.width;
    hsv_v = 1.0f - CLAMP(p_position.y, 0.0f, size.height) / size.height;
    _store_from_hsv();
}

void ColorPicker::_pick_hue(const Point2 &p_position) {
    const float height = hue_strip->get_size().height;
    // Hue runs from 0 at the top to 1 at the bottom: 50 in a strip 200 high gives 0.25. As in the
    // square, the caller checks the height and a drag past an end is held there.
    hsv_h = CLAMP(p_position.y, 0.0f, height) / height;
    _store_from_hsv();
}

void ColorPicker::_uv_input(const Ref<InputEvent> &p_event) {
    // A square of no width or height has no place to pick: such events pick nothing and say
    // nothing, instead of dividing by zero.
    const Size2 size = sv_square->get_size();
    const bool pickable = size.width > 0 && size.height > 0;
    const Ref<InputEventMouseButton> button = p_event;
    if (button.is_valid()) {
        const bool left = button->get_button_index() == BUTTON_LEFT;
        if (left && button->is_pressed()) {
            // The drag starts even when nothing can be picked, so motion works as soon as the
            // square has a size. The flag is shared with the hue strip.
            dragging = true;
            if (!pickable) {
                return;
            }
            _pick_square(button->get_position());
            if (!deferred_mode) {
                (void)emit_signal("color_changed", color);
            }
            return;
        }
        // In deferred mode the colour follows the drag silently and is announced once, when the
        // left button goes up.
        if (deferred_mode && left && !button->is_pressed()) {
            (void)emit_signal("color_changed", color);
        }
        // A button event other than a left press ends the drag, so a right click in the middle of
        // one stops it.
        dragging = false;
        return;
    }
    const Ref<InputEventMouseMotion> motion = p_event;
    // Motion without a preceding left press is plain hovering and changes nothing.
    if (motion.is_valid() && dragging && pickable) {
        _pick_square(motion->get_position());
        if (!deferred_mode) {
            (void)emit_signal("color_changed", color);
        }
    }
}

void ColorPicker::_w_input(const Ref<InputEvent> &p_event) {
    const bool pickable = hue_strip->get_size().height > 0; // see _uv_input
    const Ref<InputEventMouseButton> button = p_event;
    if (button.is_valid()) {
        const bool left = button->get_button_index() == BUTTON_LEFT;
        if (left && button->is_pressed()) {
            dragging = true;
            if (!pickable) {
                return;
            }
            _pick_hue(button->get_position());
        } else {
            // Ending the drag stores the held triple once more; the position is not read, so the
            // hue stays where the last motion left it.
            dragging = false;
            _store_from_hsv();
        }
        // Normally both press and release announce the colour. In deferred mode just the release
        // of the left button does.
        if (!deferred_mode || (left && !button->is_pressed())) {
            (void)emit_signal("color_changed", color);
        }
        return;
    }
    const Ref<InputEventMouseMotion> motion = p_event;
    if (motion.is_valid() && dragging && pickable) {
        _pick_hue(motion->get_position());
        if (!deferred_mode) {
            (void)emit_signal("color_changed", color);
        }
    }
}

bool ColorPicker::_in_previous_half(const Point2 &p_position) const {
    // Must match the geometry of _sample_draw, or clicks and picture would disagree. With a square
    // 256 wide and a sample 40 high, the old colour answers for x from 0 up to but not including
    // 128, and y up to but not including 38.
    const double width = sv_square->get_size().width;
    const float height = float(0.95 * double(sample_swatch->get_size().height));
    return p_position.x >= 0 && p_position.y >= 0 && p_position.x < 0.5 * width && p_position.y < height;
}

void ColorPicker::_sample_input(const Ref<InputEvent> &p_event) {
    // Without a previous colour on show, the sample is display only.
    if (!show_previous_color) {
        return;
    }
    const Ref<InputEventMouseButton> button = p_event;
    if (button.is_null() || !button->is_pressed() || button->get_button_index() != BUTTON_LEFT ||
        !_in_previous_half(button->get_position())) {
        return;
    }
    // A click on the old colour brings it back and announces it like any other choice.
    // previous_color itself is unchanged, so this can be repeated.
    _apply_color(previous_color, true);
    (void)emit_signal("color_changed", color);
}

// -- Drawing --------------------------------------------------------------------------------------

void ColorPicker::_sample_draw() {
    const float width = sv_square->get_size().width;
    // The width comes from the square and a twentieth of the height is left free below.
    // _in_previous_half repeats both figures.
    const float height = float(0.95 * double(sample_swatch->get_size().height));
    const Ref<Texture> background = get_icon("preset_bg");
    const Ref<Texture> overbright = get_icon("overbright_indicator");
    Rect2 current(0, 0, width, height);
    if (show_previous_color) {
        // The old colour takes the left half and the current one moves to the right half; without
        // an old colour the current one fills the width.
        const Rect2 previous(0, 0, width / 2, height);
        current = Rect2(width / 2, 0, width / 2, height);
        // The pattern goes under a translucent colour so that its alpha can be seen. It must be
        // drawn before the rectangle.
        if (previous_color.a < 1) {
            sample_swatch->draw_texture_rect(background, previous, true, WHITE, false, Ref<Texture>());
        }
        sample_swatch->draw_rect(previous, previous_color);
        if (is_overbright(previous_color)) {
            sample_swatch->draw_texture(overbright, Point2(0, 0), WHITE, Ref<Texture>());
        }
    }
    if (color.a < 1) {
        sample_swatch->draw_texture_rect(background, current, true, WHITE, false, Ref<Texture>());
    }
    sample_swatch->draw_rect(current, color);
    if (is_overbright(color)) {
        sample_swatch->draw_texture(overbright, Point2(width / 2, 0), WHITE, Ref<Texture>());
    }
}

void ColorPicker::_hsv_draw(int p_which, Control *p_control) {
    // The number is bound at connection time: 0 for the square, 1 for the strip. The control is
    // bound as well, since drawing has to go to the control that is being redrawn.
    if (!p_control || (p_which != 0 && p_which != 1)) {
        return;
    }
    const Size2 size = p_control->get_size();
    const float w = size.width;
    const float h = size.height;
    if (p_which == 0) {
        // First layer: white at the top fading to black at the bottom, which is the value axis
        // without any hue.
        const Color black(0, 0, 0, 1);
        p_control->draw_polygon(corners(size), colors_of(WHITE, WHITE, black, black), Vector<Point2>(),
                                Ref<Texture>(), Ref<Texture>(), false);
        Color hue = color;
        hue.a = 1;
        // Built from the kept hue and not from the colour, so the square holds its tint while the
        // colour is grey or black.
        hue.set_hsv(hsv_h, 1, 1);
        Color dark = hue;
        dark.set_hsv(hsv_h, 1, 0);
        // Second layer: the pure hue, darkening downwards, with alpha rising from 0 at the left to
        // 1 at the right. Over the first layer, a point at saturation s and value v shows v * (1 -
        // s + s * hue), which is the HSV colour for that point.
        p_control->draw_polygon(corners(size),
                                colors_of(Color(hue.r, hue.g, hue.b, 0), Color(hue.r, hue.g, hue.b, 1),
                                          Color(dark.r, dark.g, dark.b, 1), Color(dark.r, dark.g, dark.b, 0)),
                                Vector<Point2>(), Ref<Texture>(), Ref<Texture>(), false);
        // The reverse of _pick_square: saturation 0.25 and value 0.75 in 200 by 100 give x 50 and
        // y 25. Clamping keeps the lines inside when the value exceeds 1, as it does for
        // overbright colours.
        const int x = truncate_to<int>(CLAMP(hsv_s * w, 0.0f, w));
        const int y = truncate_to<int>(CLAMP(h - hsv_v * h, 0.0f, h));
        // The lines use the inverted colour to stand out from the area around the picked point.
        const Color line(1 - color.r, 1 - color.g, 1 - color.b, 1);
        p_control->draw_line(Point2(x, 0), Point2(x, h), line, 1);
        p_control->draw_line(Point2(0, y), Point2(w, y), line, 1);
        p_control->draw_line(Point2(x, y), Point2(x, y), WHITE, 2);
        return;
    }
    p_control->draw_texture_rect(get_icon("color_hue"), Rect2(Point2(), size), false, WHITE, false, Ref<Texture>());
    Color hue(0, 0, 0, 1);
    hue.set_hsv(hsv_h, 1, 1);
    // Works out to hue times height, the reverse of _pick_hue: with 200 and 0.25 it is 200 - 0.75
    // * 200 = 50.
    const int y = truncate_to<int>(double(h) - (1.0 - double(hsv_h)) * double(h));
    p_control->draw_line(Point2(0, y), Point2(w, y), Color(1 - hue.r, 1 - hue.g, 1 - hue.b, 1), 1);
}

// -- Presets --------------------------------------------------------------------------------------

int ColorPicker::_preset_size() const {
    const int separation = preset_grid->get_constant("hseparation");
    // The gaps between columns are taken off before dividing, and the fraction is dropped so that
    // a row does not outgrow the picker. With nine columns, a gap of 4 and a width of 296, this is
    // 264 / 9, so 29.
    return truncate_to<int>((double(get_size().width) - double(separation) * (preset_columns - 1)) / preset_columns);
}

void ColorPicker::_make_preset_button(int p_size, const Color &p_color) {
    // The colour is stored in the swatch for drawing and lookup, and bound to its input signal so
    // that _preset_input knows which preset was clicked.
    ColorPresetButton *swatch = memnew(ColorPresetButton(p_color));
    swatch->set_custom_minimum_size(Size2(p_size, p_size));
    (void)swatch->connect("gui_input", this, "_preset_input", binds_of(p_color));
    swatch->set_tooltip(vformat(RTR("Color: #%s\nLMB: Apply color\nRMB: Remove preset"), p_color.to_html(p_color.a < 1)));
    preset_grid->add_child(swatch);
}

ColorPresetButton *ColorPicker::_find_preset_button(const Color &p_color) const {
    for (int i = 1; i < preset_grid->get_child_count(); i++) { // 0 is the add button
        ColorPresetButton *swatch = Object::cast_to<ColorPresetButton>(preset_grid->get_child(i));
        // Compares exact components. A colour that looks the same but differs slightly is a
        // different preset.
        if (swatch && swatch->get_swatch_color() == p_color) {
            return swatch;
        }
    }
    return nullptr;
}

void ColorPicker::_update_presets() {
    // Needs the picker's current width, so it runs on theme changes and before the popup opens,
    // not in the constructor.
    const int size = _preset_size();
    add_preset_button->set_custom_minimum_size(Size2(size, size));
    if (preset_grid->get_child_count() != 1) {
        return; // swatches are made one by one from then on, never rebuilt
    }
    // Fills a new picker with the presets collected so far by others. They become swatches here
    // but are not entered in this picker's own list.
    for (const List<Color>::Element *E = _shared_presets().front(); E; E = E->next()) {
        _make_preset_button(size, E->get());
    }
    // The new rows change the minimum size, so a surrounding popup has to be fitted again.
    _resize_popup();
}

void ColorPicker::add_preset(const Color &p_color) {
    if (List<Color>::Element *known = presets.find(p_color)) {
        // Adding a known colour moves it to the end instead of duplicating it, in the list and in
        // the grid. The shared list keeps its order.
        presets.move_to_back(known);
        if (ColorPresetButton *swatch = _find_preset_button(p_color)) {
            preset_grid->move_child(swatch, preset_grid->get_child_count() - 1);
        }
        return;
    }
    // A new colour goes to both lists: the picker's own, which get_presets returns, and the shared
    // one that later pickers start from.
    presets.push_back(p_color);
    _shared_presets().push_back(p_color);
    _make_preset_button(_preset_size(), p_color);
    _resize_popup();
}

void ColorPicker::erase_preset(const Color &p_color) {
    // The picker's own list decides: a colour that is not in it leaves lists and swatches
    // untouched.
    List<Color>::Element *known = presets.find(p_color);
    if (!known) {
        return;
    }
    presets.erase(known);
    _shared_presets().erase(p_color); // reports when another picker's erase took the last one
    if (ColorPresetButton *swatch = _find_preset_button(p_color)) {
        // Freeing is put off because a right click gets here from the swatch's own input signal,
        // and the swatch must outlive that call.
        swatch->queue_free();
    }
}

PoolColorArray ColorPicker::get_presets() const {
    // Copies the list, so changing the returned array does not affect the presets.
    PoolColorArray out;
    for (const List<Color>::Element *E = presets.front(); E; E = E->next()) {
        out.push_back(E->get());
    }
    return out;
}

PoolColorArray ColorPicker::get_shared_presets() {
    PoolColorArray out;
    for (const List<Color>::Element *E = _shared_presets().front(); E; E = E->next()) {
        out.push_back(E->get());
    }
    return out;
}

void ColorPicker::_add_preset_pressed() {
    // The signal is sent even when the colour was already known and merely moved to the end.
    // Calling add_preset directly sends none.
    add_preset(color);
    (void)emit_signal("preset_added", color);
}

void ColorPicker::_preset_input(const Ref<InputEvent> &p_event, const Color &p_color) {
    const Ref<InputEventMouseButton> button = p_event;
    // Presses act at once; releases and motion are ignored.
    if (button.is_null() || !button->is_pressed()) {
        return;
    }
    if (button->get_button_index() == BUTTON_LEFT) {
        // A left click works with presets disabled as well; that setting blocks adding and
        // removing through the controls, not choosing.
        _apply_color(p_color, true);
        (void)emit_signal("color_changed", p_color);
    } else if (button->get_button_index() == BUTTON_RIGHT && presets_enabled) {
        erase_preset(p_color);
        (void)emit_signal("preset_removed", p_color);
    }
}

void ColorPicker::set_presets_enabled(bool p_enabled) {
    // Limits the user, not the code: add_preset and erase_preset work in either state.
    presets_enabled = p_enabled;
    if (p_enabled) {
        add_preset_button->set_disabled(false);
        add_preset_button->set_focus_mode(FOCUS_ALL);
        return;
    }
    add_preset_button->set_disabled(true);
    // A focused button would go on taking keys, so the focus is given up before focusing is
    // switched off.
    if (add_preset_button->has_focus()) {
        add_preset_button->release_focus();
    }
    add_preset_button->set_focus_mode(FOCUS_NONE);
}

void ColorPicker::set_presets_visible(bool p_visible) {
    presets_visible = p_visible;
    // The separator goes with the grid, as it would otherwise divide the controls from nothing.
    presets_separator->set_visible(p_visible);
    preset_grid->set_visible(p_visible);
}

void ColorPicker::_resize_popup() {
    // Applies just when the direct parent is a popup; anywhere else the parent decides the
    // picker's size.
    Popup *popup = Object::cast_to<Popup>(get_parent());
    if (!popup) {
        return;
    }
    const int margin = get_constant("margin");
    const Size2 minimum = get_combined_minimum_size();
    // The margin counts on both sides: a minimum of 300 by 400 with a margin of 4 makes the popup
    // 308 by 408.
    popup->set_size(Size2(minimum.width + margin * 2, minimum.height + margin * 2));
}

// -- Screen picking -------------------------------------------------------------------------------

Control *ColorPicker::_get_screen_overlay() const {
    // The overlay belongs to the root, which may free it independently of the picker. Looking it
    // up by id gives null in that case, where a stored pointer would dangle. An id of 0 means that
    // none was made.
    return screen_overlay_id ? Object::cast_to<Control>(ObjectDB::get_instance(screen_overlay_id)) : nullptr;
}

void ColorPicker::_screen_pick_pressed() {
    if (!is_inside_tree()) {
        return;
    }
    Viewport *root = get_tree()->get_root();
    Control *overlay = _get_screen_overlay();
    // Made on the first use and reused later. It spans the window and receives the mouse in place
    // of the controls beneath, so that aiming at a pixel does not press them.
    if (!overlay) {
        overlay = memnew(Control);
        root->add_child(overlay);
        overlay->set_as_toplevel(true);
        overlay->set_anchors_preset(PRESET_WIDE, true);
        overlay->set_margins_preset(PRESET_WIDE, PRESET_MODE_MINSIZE, 0);
        overlay->set_default_cursor_shape(CURSOR_POINTING_HAND);
        (void)overlay->connect("gui_input", this, "_screen_input");
        // Hiding the overlay releases the pick button.
        Array binds;
        (void)binds.push_back(false);
        overlay->call_deferred("connect", "hide", screen_pick_button, "set_pressed", binds);
        screen_overlay_id = overlay->get_instance_id();
    }
    // Brought to the front on each use, because siblings added to the root since then would lie
    // above it.
    overlay->raise();
    overlay->show_modal();
}

void ColorPicker::_screen_input(const Ref<InputEvent> &p_event) {
    if (!is_inside_tree()) {
        return;
    }
    const Ref<InputEventMouseButton> button = p_event;
    if (button.is_valid()) {
        // Releasing the left button confirms. The colour was already stored by the preceding
        // motion, so this announces it and hides the overlay, which in turn releases the pick
        // button.
        if (button->get_button_index() == BUTTON_LEFT && !button->is_pressed()) {
            (void)emit_signal("color_changed", color);
            if (Control *overlay = _get_screen_overlay()) {
                overlay->hide();
            }
        }
        return;
    }
    const Ref<InputEventMouseMotion> motion = p_event;
    if (motion.is_null()) {
        return;
    }
    Viewport *root = get_tree()->get_root();
    const Rect2 visible = root->get_visible_rect();
    const Point2 at = motion->get_global_position();
    // Outside the view there is no pixel to read, and the colour found last stays.
    if (!visible.has_point(at) || root->get_texture().is_null()) {
        return;
    }
    Ref<Image> image = root->get_texture()->get_data();
    if (image.is_null() || image->is_empty()) {
        return; // nothing is rendered: nothing to read
    }
    // The image's rows run from the bottom of the view.
    const int column = truncate_to<int>(Math::floor(at.x - visible.position.x));
    const int row =
        truncate_to<int>(visible.size.height) - 1 - truncate_to<int>(Math::floor(at.y - visible.position.y));
    // Rows are counted from the bottom: in a view 600 high, y 0 is row 599 and y 599 is row 0. The
    // image can differ in size from the view, so both indices are checked before reading.
    if (column < 0 || row < 0 || column >= image->get_width() || row >= image->get_height()) {
        return;
    }
    // Pixels may be read only while the image is locked.
    image->lock();
    const Color pixel = image->get_pixel(column, row);
    image->unlock();
    // A live preview without a signal; color_changed follows on the release of the button.
    _apply_color(pixel, true);
}

// -- Notifications --------------------------------------------------------------------------------

void ColorPicker::_update_icons() {
    screen_pick_button->set_button_icon(get_icon("screen_picker"));
    add_preset_button->set_button_icon(get_icon("add_preset"));
}

void ColorPicker::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE:
            // Icons come from the theme, and the setters skip their refresh outside the tree, so
            // icons, labels and controls are all brought up to date here.
            _update_icons();
            _update_mode_controls();
            update_controls(true);
            break;
        case NOTIFICATION_PARENTED: {
            const int margin = get_constant("margin");
            for (int m = 0; m < 4; m++) {
                set_margin(Margin(m), get_margin(Margin(m)) + margin);
            }
        } break;
        case NOTIFICATION_VISIBILITY_CHANGED:
            // Showing or hiding parts can alter the minimum size, which a popup parent does not
            // follow by itself.
            _resize_popup();
            break;
        case NOTIFICATION_THEME_CHANGED:
            _update_icons();
            // Beyond the button size, this makes the swatches for shared presets if there are none
            // yet.
            _update_presets();
            _update_mode_controls();
            break;
        case NOTIFICATION_WM_QUIT_REQUEST: {
            Control *overlay = _get_screen_overlay();
            // Hiding it also releases the pick button, through the connection made in
            // _screen_pick_pressed.
            if (overlay && overlay->is_visible()) {
                overlay->hide();
            }
        } break;
    }
}

// -- Bindings -------------------------------------------------------------------------------------

void ColorPicker::_bind_methods() {
    ClassDB::bind_method("set_pick_color", &ColorPicker::set_pick_color);
    ClassDB::bind_method("get_pick_color", &ColorPicker::get_pick_color);
    ClassDB::bind_method("set_hsv_mode", &ColorPicker::set_hsv_mode);
    ClassDB::bind_method("is_hsv_mode", &ColorPicker::is_hsv_mode);
    ClassDB::bind_method("set_raw_mode", &ColorPicker::set_raw_mode);
    ClassDB::bind_method("is_raw_mode", &ColorPicker::is_raw_mode);
    ClassDB::bind_method("set_deferred_mode", &ColorPicker::set_deferred_mode);
    ClassDB::bind_method("is_deferred_mode", &ColorPicker::is_deferred_mode);
    ClassDB::bind_method("set_edit_alpha", &ColorPicker::set_edit_alpha);
    ClassDB::bind_method("is_editing_alpha", &ColorPicker::is_editing_alpha);
    ClassDB::bind_method("set_presets_enabled", &ColorPicker::set_presets_enabled);
    ClassDB::bind_method("are_presets_enabled", &ColorPicker::are_presets_enabled);
    ClassDB::bind_method("set_presets_visible", &ColorPicker::set_presets_visible);
    ClassDB::bind_method("are_presets_visible", &ColorPicker::are_presets_visible);
    ClassDB::bind_method("add_preset", &ColorPicker::add_preset);
    ClassDB::bind_method("erase_preset", &ColorPicker::erase_preset);
    ClassDB::bind_method("get_presets", &ColorPicker::get_presets);
    // The handlers below are bound because connect finds its targets by these names. Renaming one
    // here means renaming it in the connect calls too.
    ClassDB::bind_method("_value_changed", &ColorPicker::_value_changed);
    ClassDB::bind_method("_html_entered", &ColorPicker::_html_entered);
    ClassDB::bind_method("_text_type_toggled", &ColorPicker::_text_type_toggled);
    ClassDB::bind_method("_add_preset_pressed", &ColorPicker::_add_preset_pressed);
    ClassDB::bind_method("_screen_pick_pressed", &ColorPicker::_screen_pick_pressed);
    ClassDB::bind_method("_sample_input", &ColorPicker::_sample_input);
    ClassDB::bind_method("_sample_draw", &ColorPicker::_sample_draw);
    ClassDB::bind_method("_update_presets", &ColorPicker::_update_presets);
    ClassDB::bind_method("_hsv_draw", &ColorPicker::_hsv_draw);
    ClassDB::bind_method("_uv_input", &ColorPicker::_uv_input);
    ClassDB::bind_method("_w_input", &ColorPicker::_w_input);
    ClassDB::bind_method("_preset_input", &ColorPicker::_preset_input);
    ClassDB::bind_method("_screen_input", &ColorPicker::_screen_input);
    ClassDB::bind_method("_focus_enter", &ColorPicker::_focus_enter);
    ClassDB::bind_method("_focus_exit", &ColorPicker::_focus_exit);
    ClassDB::bind_method("_html_focus_exit", &ColorPicker::_html_focus_exit);

    // Properties are registered under this class name and reach their accessors by name, so the
    // accessors are bound above first.
    const StringName cls = "ColorPicker";
    ClassDB::add_property(cls, PropertyInfo(Variant::COLOR, "color"), "set_pick_color", "get_pick_color");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "edit_alpha"), "set_edit_alpha", "is_editing_alpha");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "hsv_mode"), "set_hsv_mode", "is_hsv_mode");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "raw_mode"), "set_raw_mode", "is_raw_mode");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "deferred_mode"), "set_deferred_mode", "is_deferred_mode");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "presets_enabled"), "set_presets_enabled",
                          "are_presets_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "presets_visible"), "set_presets_visible",
                          "are_presets_visible");

    ClassDB::add_signal(cls, MethodInfo("color_changed", PropertyInfo(Variant::COLOR, "color")));
    ClassDB::add_signal(cls, MethodInfo("preset_added", PropertyInfo(Variant::COLOR, "color")));
    ClassDB::add_signal(cls, MethodInfo("preset_removed", PropertyInfo(Variant::COLOR, "color")));
}

// -- Colour picker button -------------------------------------------------------------------------

ColorPickerButton::ColorPickerButton() {
    set_toggle_mode(true); // pressed while the popup is open
}

void ColorPickerButton::_ensure_picker() {
    // Picker and popup are created together, so a picker that exists implies a popup. Methods that
    // need either one call this first.
    if (picker) {
        return;
    }
    popup = memnew(PopupPanel);
    picker = memnew(ColorPicker);
    popup->add_child(picker);
    add_child(popup);
    (void)picker->connect("color_changed", this, "_color_changed");
    (void)popup->connect("modal_closed", this, "_modal_closed");
    (void)popup->connect("about_to_show", this, "_about_to_show");
    (void)popup->connect("popup_hide", this, "set_pressed", binds_of(false));
    // Colour and alpha setting may have been changed on the button before the picker existed, so
    // they are handed over now. This does not emit color_changed.
    picker->_apply_color(color, true);
    picker->set_edit_alpha(edit_alpha);
    // The last step before picker_created is sent, so a listener finds a complete picker and can
    // call get_picker without creating a second.
    picker->set_show_previous_color(true);
    (void)emit_signal("picker_created");
}

void ColorPickerButton::pressed() {
    _ensure_picker();
    // Must come before the size is measured, because the swatches add to the picker's minimum
    // height.
    picker->_update_presets();
    const Size2 scale = get_global_transform().get_scale();
    const Size2 minimum = picker->get_combined_minimum_size();
    // Puts the popup up and to the left of the button, its lower right corner near the button's
    // upper left. A button at (500, 400) with a minimum of 300 by 350 and scale 1 gives (200, 50).
    popup->set_position(get_global_position() - Vector2(minimum.x * scale.x, minimum.y * scale.y));
    popup->set_scale(scale);
    popup->popup();
    // Deferred so that the code field takes the focus after the popup has finished opening;
    // _focus_enter then selects its text.
    picker->get_html_field()->call_deferred("grab_focus");
}

void ColorPickerButton::set_pick_color(const Color &p_color) {
    color = p_color;
    if (picker) {
        // Keeps an existing picker in step. No signal is sent, so setting the colour from code
        // does not look like a user's choice.
        picker->_apply_color(p_color, true);
    }
    update();
}

ColorPicker *ColorPickerButton::get_picker() {
    _ensure_picker();
    return picker;
}

PopupPanel *ColorPickerButton::get_popup() {
    _ensure_picker();
    return popup;
}

void ColorPickerButton::set_edit_alpha(bool p_enabled) {
    edit_alpha = p_enabled;
    // Without a picker the setting is just remembered; _ensure_picker passes it on later.
    if (picker) {
        picker->set_edit_alpha(p_enabled);
    }
}

void ColorPickerButton::_about_to_show() {
    set_pressed(true);
    if (picker) {
        // Remembers the colour at the moment of opening, so the left half of the sample can bring
        // it back after any number of changes.
        picker->set_previous_color(color);
    }
}

void ColorPickerButton::_color_changed(const Color &p_color) {
    // The picker already has this colour, so it is stored directly; going through set_pick_color
    // would write it back to the sender.
    color = p_color;
    update();
    (void)emit_signal("color_changed", color);
}

void ColorPickerButton::_modal_closed() {
    (void)emit_signal("popup_closed");
}

void ColorPickerButton::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_DRAW: {
            // Over what Button drew: the colour inside the normal box's content area.
            const Ref<StyleBox> normal = get_stylebox("normal");
            // The offset is the left and top margin and the minimum size holds the margins of both
            // sides. A 100 by 30 button with margins of 4 gets a 92 by 22 area at (4, 4).
            const Rect2 area(normal->get_offset(), get_size() - normal->get_minimum_size());
            draw_texture_rect(get_icon("bg", "ColorPickerButton"), area, true, WHITE, false, Ref<Texture>());
            draw_rect(area, color);
            if (is_overbright(color)) {
                draw_texture(get_icon("overbright_indicator", "ColorPicker"), normal->get_offset(), WHITE,
                             Ref<Texture>());
            }
        } break;
        case NOTIFICATION_VISIBILITY_CHANGED:
            // Tests the whole chain of parents, so the popup also closes when a container around
            // the button is hidden.
            if (popup && !is_visible_in_tree()) {
                popup->hide();
            }
            break;
        case NOTIFICATION_WM_QUIT_REQUEST:
            if (popup) {
                popup->hide();
            }
            break;
    }
}

void ColorPickerButton::_bind_methods() {
    ClassDB::bind_method("set_pick_color", &ColorPickerButton::set_pick_color);
    ClassDB::bind_method("get_pick_color", &ColorPickerButton::get_pick_color);
    ClassDB::bind_method("get_picker", &ColorPickerButton::get_picker);
    ClassDB::bind_method("get_popup", &ColorPickerButton::get_popup);
    ClassDB::bind_method("set_edit_alpha", &ColorPickerButton::set_edit_alpha);
    ClassDB::bind_method("is_editing_alpha", &ColorPickerButton::is_editing_alpha);
    // These three are the targets named in _ensure_picker's connect calls, so the names must
    // match.
    ClassDB::bind_method("_about_to_show", &ColorPickerButton::_about_to_show);
    ClassDB::bind_method("_color_changed", &ColorPickerButton::_color_changed);
    ClassDB::bind_method("_modal_closed", &ColorPickerButton::_modal_closed);

    const StringName cls = "ColorPickerButton";
    ClassDB::add_property(cls, PropertyInfo(Variant::COLOR, "color"), "set_pick_color", "get_pick_color");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "edit_alpha"), "set_edit_alpha", "is_editing_alpha");

    ClassDB::add_signal(cls, MethodInfo("color_changed", PropertyInfo(Variant::COLOR, "color")));
    // Carries no argument; the final colour has already gone out through color_changed or can be
    // read from the property.
    ClassDB::add_signal(cls, MethodInfo("popup_closed"));
    ClassDB::add_signal(cls, MethodInfo("picker_created"));
}
