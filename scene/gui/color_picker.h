#ifndef VEXEL_COLOR_PICKER_H
#define VEXEL_COLOR_PICKER_H

// ColorPicker: a vertical box that builds its own controls for choosing one colour: a
// saturation/value square beside a hue strip, a sample swatch (previous and current colour), a
// screen-picking button, the channel rows, the HSV and raw mode toggles, the text form of the
// colour, and a grid of preset swatches headed by an add button. The colour is kept with a
// hue/saturation/value triple derived from it, so that hue and saturation survive greys and black.
//
// ColorPresetButton: one swatch of the preset grid.
//
// ColorPickerButton: a button showing a colour that opens a ColorPicker in a popup panel beside
// itself; the popup and picker are made on first use and relay the picker's changes.
//
// Sections of color_picker.cpp: preset swatch, construction, colour and controls, modes, input
// of the square, strip and sample, drawing, presets, screen picking, notifications, bindings,
// colour picker button.

#include "scene/gui/base_button.h"
#include "scene/gui/box_container.h"
#include "scene/gui/button.h"

class CheckButton;
class GridContainer;
class HSeparator;
class HSlider;
class Label;
class LineEdit;
class PopupPanel;
class SpinBox;
class TextureRect;

// A preset swatch: draws its colour through a copy of the theme's "preset_fg" box, over a pattern
// when translucent. The picker sizes it, sets its tooltip and listens to its "gui_input".
class ColorPresetButton : public BaseButton {
    VXCLASS(ColorPresetButton, BaseButton);

    Color swatch_color;

protected:
    void _notification(int p_what);
    static void _bind_methods() {}

public:
    void set_swatch_color(const Color &p_color) { swatch_color = p_color; }
    Color get_swatch_color() const { return swatch_color; }

    explicit ColorPresetButton(const Color &p_color = Color());
};

class ColorPicker : public BoxContainer {
    VXCLASS(ColorPicker, BoxContainer);

    Color color = Color(0, 0, 0, 1); // the constructor ends by storing opaque white
    bool edit_alpha = true;
    bool hsv_mode = false;
    bool raw_mode = false;
    bool deferred_mode = false;
    Color previous_color = Color(0, 0, 0, 1);
    bool show_previous_color = false;
    bool code_text_mode = false; // the text form is "Color(...)", read-only

    // Hue in [0, 1), saturation and value, taken from hsv_source_color; kept apart from `color` so
    // that storing a colour made from them (a grey, black) keeps the hue and saturation.
    float hsv_h = 0;
    float hsv_s = 0;
    float hsv_v = 0;
    Color hsv_source_color = Color(0, 0, 0, 1);

    bool updating_controls = true; // while the controls are written back: their signals are ignored
    bool dragging = false;         // a left-button drag in the square or the strip

    // Presets: this picker's own, in insertion order; every picker's additions also go to the
    // process-wide list, from which a picker with an empty grid builds its swatches.
    bool presets_enabled = true;
    bool presets_visible = true;
    int preset_columns = 10;
    List<Color> presets;
    static List<Color> &_shared_presets();

    // Children, owned as nodes.
    Control *sv_square = nullptr;
    Control *hue_strip = nullptr;
    TextureRect *sample_swatch = nullptr;
    ToolButton *screen_pick_button = nullptr;
    // The four channel rows: r, g, b, a, or h, s, v, a in HSV mode.
    Label *channel_labels[4] = {};
    HSlider *sliders[4] = {};
    SpinBox *spin_boxes[4] = {}; // each shares its slider's range
    CheckButton *hsv_toggle = nullptr;
    CheckButton *raw_toggle = nullptr;
    Button *text_type_button = nullptr;
    LineEdit *html_field = nullptr; // the hexadecimal code or, in code text mode, "Color(...)"
    HSeparator *presets_separator = nullptr;
    GridContainer *preset_grid = nullptr;
    Button *add_preset_button = nullptr;

    // The full-window control shown while picking from the screen: a child of the root viewport,
    // not of the picker, so it is named by id; 0 until the first pick.
    ObjectID screen_overlay_id = 0;
    Control *_get_screen_overlay() const;

    // Sets hue, saturation and value from the picked place, stores the colour and refreshes.
    void _pick_square(const Point2 &p_position);
    void _pick_hue(const Point2 &p_position);
    void _store_from_hsv();
    // The swatch size for the picker's current width, "hseparation" and column count.
    int _preset_size() const;
    void _make_preset_button(int p_size, const Color &p_color);
    ColorPresetButton *_find_preset_button(const Color &p_color) const;
    void _update_icons();
    // When the picker sits in a popup, the popup's size follows the picker's minimum size.
    void _resize_popup();
    bool _in_previous_half(const Point2 &p_position) const;

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    // Every change of the colour ends here: stores it, takes hue, saturation and value from it
    // unless it equals the colour they came from, and refreshes the controls inside the tree.
    void _apply_color(const Color &p_color, bool p_update_sliders);
    // Writes the colour back into the controls; their change signals are ignored meanwhile.
    void update_controls(bool p_update_sliders);
    // Channel labels, mode toggles' enabled states and the alpha row's visibility.
    void _update_mode_controls();

    void set_pick_color(const Color &p_color);
    Color get_pick_color() const { return color; }
    // Refused while raw mode is on (and raw mode while HSV mode is on).
    void set_hsv_mode(bool p_enabled);
    bool is_hsv_mode() const { return hsv_mode; }
    void set_raw_mode(bool p_enabled);
    bool is_raw_mode() const { return raw_mode; }
    void set_deferred_mode(bool p_enabled) { deferred_mode = p_enabled; }
    bool is_deferred_mode() const { return deferred_mode; }
    void set_edit_alpha(bool p_enabled);
    bool is_editing_alpha() const { return edit_alpha; }
    // Neither redraws: the owner of a popup picker sets them before showing it.
    void set_previous_color(const Color &p_color) { previous_color = p_color; }
    Color get_previous_color() const { return previous_color; }
    void set_show_previous_color(bool p_show) { show_previous_color = p_show; }
    bool is_showing_previous_color() const { return show_previous_color; }
    bool is_code_text_mode() const { return code_text_mode; }
    float get_hsv_h() const { return hsv_h; }
    float get_hsv_s() const { return hsv_s; }
    float get_hsv_v() const { return hsv_v; }

    void set_presets_enabled(bool p_enabled);
    bool are_presets_enabled() const { return presets_enabled; }
    void set_presets_visible(bool p_visible);
    bool are_presets_visible() const { return presets_visible; }
    // Re-adding a colour moves it (and its swatch) to the end. Neither emits a signal.
    void add_preset(const Color &p_color);
    void erase_preset(const Color &p_color);
    PoolColorArray get_presets() const;
    // The process-wide list, in order.
    static PoolColorArray get_shared_presets();

    // Handlers reached by name from the children's signals.
    // A channel slider moved (its value is read from all four sliders).
    void _value_changed(double p_value);
    // Reads a hexadecimal code typed into the text field (ignored in code text mode and while the
    // field is hidden); alpha is kept unless it is edited.
    void _html_entered(const String &p_text);
    void _text_type_toggled();
    void _add_preset_pressed();
    void _screen_pick_pressed();
    void _sample_input(const Ref<InputEvent> &p_event);
    void _sample_draw();
    void _update_presets();
    void _hsv_draw(int p_which, Control *p_control);
    void _uv_input(const Ref<InputEvent> &p_event);
    void _w_input(const Ref<InputEvent> &p_event);
    void _preset_input(const Ref<InputEvent> &p_event, const Color &p_color);
    void _screen_input(const Ref<InputEvent> &p_event);
    // Selection of the text fields as the focus moves between them.
    void _focus_enter();
    void _focus_exit();
    void _html_focus_exit();

    // The children, for the owner and for tests.
    Control *get_sv_square() const { return sv_square; }
    Control *get_hue_strip() const { return hue_strip; }
    TextureRect *get_sample_swatch() const { return sample_swatch; }
    ToolButton *get_screen_pick_button() const { return screen_pick_button; }
    Label *get_channel_label(int p_index) const;
    HSlider *get_slider(int p_index) const;
    SpinBox *get_spin_box(int p_index) const;
    LineEdit *get_html_field() const { return html_field; }
    CheckButton *get_hsv_toggle() const { return hsv_toggle; }
    CheckButton *get_raw_toggle() const { return raw_toggle; }
    Button *get_text_type_button() const { return text_type_button; }
    GridContainer *get_preset_grid() const { return preset_grid; }
    Button *get_add_preset_button() const { return add_preset_button; }
    HSeparator *get_presets_separator() const { return presets_separator; }

    ColorPicker();
};

class ColorPickerButton : public Button {
    VXCLASS(ColorPickerButton, Button);

    Color color = Color(0, 0, 0, 1);
    bool edit_alpha = true;
    // Made together by _ensure_picker and owned as nodes: the popup is this button's child, the
    // picker the popup's. Null until first asked for.
    PopupPanel *popup = nullptr;
    ColorPicker *picker = nullptr;

    void _ensure_picker();

protected:
    // Opens the picker above and to the left of the button.
    void pressed() override;
    void _notification(int p_what);
    static void _bind_methods();

public:
    // Also stored in the picker when it exists.
    void set_pick_color(const Color &p_color);
    Color get_pick_color() const { return color; }
    // Both make the popup and picker first when they do not exist yet.
    ColorPicker *get_picker();
    PopupPanel *get_popup();
    void set_edit_alpha(bool p_enabled);
    bool is_editing_alpha() const { return edit_alpha; }

    // Handlers of the popup's and picker's signals.
    void _about_to_show();
    void _color_changed(const Color &p_color);
    void _modal_closed();

    ColorPickerButton();
};

#endif // VEXEL_COLOR_PICKER_H
