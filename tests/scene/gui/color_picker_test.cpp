// ColorPicker: the hue/saturation/value cache, picking on the square, the hue strip and the
// sample by mouse events, the mode toggles, the presets with their swatches; ColorPresetButton's
// drawing; ColorPickerButton's popup and colour relay.
#include "scene/gui/color_picker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/object/message_queue.h"
#include "scene/gui/button.h"
#include "scene/gui/check_button.h"
#include "scene/gui/grid_container.h"
#include "scene/gui/label.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/popup.h"
#include "scene/gui/separator.h"
#include "scene/gui/slider.h"
#include "scene/gui/spin_box.h"
#include "scene/gui/texture_rect.h"
#include "scene/resources/style_box.h"
#include "tests/scene/2d/sprite_test_utils.h"
#include "tests/scene/gui/popup_test_utils.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/signal_log.h"

namespace {

using Strings = std::vector<std::string>;
using Command = RasterizerCanvas::Item::Command;

Ref<InputEvent> mouse_button(int p_index, bool p_pressed, const Vector2 &p_position) {
    Ref<InputEventMouseButton> event;
    event.instance();
    event->set_button_index(p_index);
    event->set_pressed(p_pressed);
    event->set_position(p_position);
    return event;
}

Ref<InputEvent> press(const Vector2 &p_position, int p_index = BUTTON_LEFT) {
    return mouse_button(p_index, true, p_position);
}

Ref<InputEvent> release(const Vector2 &p_position, int p_index = BUTTON_LEFT) {
    return mouse_button(p_index, false, p_position);
}

Ref<InputEvent> motion(const Vector2 &p_position) {
    Ref<InputEventMouseMotion> event;
    event.instance();
    event->set_position(p_position);
    return event;
}

std::string colors_text(const PoolColorArray &p_colors) {
    std::string out;
    for (int i = 0; i < p_colors.size(); i++) {
        out += (i ? " | " : "") + text(String(p_colors[i]));
    }
    return out;
}

// One picker in the tree with a square and a strip of 256 x 256 and 30 x 256; its signals land in
// one log. Presets it added leave the process-wide list when the test ends.
class ColorPickerTest : public SpriteTreeTest {
protected:
    ColorPicker *picker = nullptr;
    SignalLog *log = nullptr;

    void SetUp() override {
        SpriteTreeTest::SetUp();
        if (!ClassDB::class_exists("SignalLog")) {
            ClassDB::register_class<SignalLog>();
        }
        log = memnew(SignalLog);
        picker = add_picker();
    }
    void TearDown() override {
        for (ColorPicker *p : pickers) {
            const PoolColorArray own = p->get_presets();
            for (int i = 0; i < own.size(); i++) {
                p->erase_preset(own[i]);
            }
        }
        memdelete(log);
        SpriteTreeTest::TearDown();
    }

    std::vector<ColorPicker *> pickers;

    ColorPicker *add_picker() {
        ColorPicker *p = memnew(ColorPicker);
        root()->add_child(p);
        MessageQueue::get_singleton()->flush(); // the first layout
        p->get_sv_square()->set_size(Size2(256, 256));
        p->get_hue_strip()->set_size(Size2(30, 256));
        for (const char *signal : {"color_changed", "preset_added", "preset_removed"}) {
            log->listen(p, signal);
        }
        pickers.push_back(p);
        return p;
    }
    Strings take() {
        Strings entries = log->entries;
        log->entries.clear();
        return entries;
    }
    // The swatch colours of a picker's grid, after queued deletions ran.
    std::string swatches(ColorPicker *p_picker) {
        frame(); // runs the deletion queue
        std::string out;
        GridContainer *grid = p_picker->get_preset_grid();
        EXPECT_EQ(grid->get_child(0), p_picker->get_add_preset_button());
        for (int i = 1; i < grid->get_child_count(); i++) {
            ColorPresetButton *swatch = Object::cast_to<ColorPresetButton>(grid->get_child(i));
            EXPECT_NE(swatch, nullptr);
            out += (i > 1 ? " | " : "") + text(String(swatch->get_swatch_color()));
        }
        return out;
    }
    const Vector<Command *> &commands(const CanvasItem *p_item) {
        MessageQueue::get_singleton()->flush();
        return VisualComponents::canvas->canvas_item_owner.get(p_item->get_canvas_item())->commands;
    }
};

TEST_F(ColorPickerTest, ANewPickerHoldsOpaqueWhiteWithItsTriple) {
    EXPECT_EQ(picker->get_pick_color(), Color(1, 1, 1, 1));
    EXPECT_EQ(picker->get_hsv_h(), 0);
    EXPECT_EQ(picker->get_hsv_s(), 0);
    EXPECT_EQ(picker->get_hsv_v(), 1);
    EXPECT_EQ(text(picker->get_channel_label(0)->get_text()), "R");
    EXPECT_EQ(text(picker->get_channel_label(3)->get_text()), "A");
    EXPECT_FALSE(picker->get_hsv_toggle()->is_disabled());
    EXPECT_FALSE(picker->get_raw_toggle()->is_disabled());
    EXPECT_TRUE(picker->get_text_type_button()->is_visible());
    EXPECT_EQ(text(picker->get_text_type_button()->get_text()), "#");
    // The square and strip take their minimum sizes from the theme, read by the constructor.
    EXPECT_EQ(picker->get_sv_square()->get_custom_minimum_size(), Size2(256, 256));
    EXPECT_EQ(picker->get_hue_strip()->get_custom_minimum_size(), Size2(30, 0));
    EXPECT_EQ(picker->get_sv_square()->get_mouse_filter(), Control::MOUSE_FILTER_PASS);
}

TEST_F(ColorPickerTest, StoringAColourKeepsTheTripleOnlyWhenItIsTheColourItCameFrom) {
    // The strip at half height gives hue 0.5; the square's bottom edge gives value 0: black, with
    // the hue kept because black was made from the triple.
    picker->set_pick_color(Color(1, 0, 0, 1));
    picker->_w_input(press(Vector2(5, 128)));
    picker->_w_input(release(Vector2(5, 128)));
    EXPECT_EQ(picker->get_hsv_h(), 0.5f);
    EXPECT_EQ(picker->get_pick_color(), Color(0, 1, 1, 1));
    picker->_uv_input(press(Vector2(256, 256)));
    picker->_uv_input(release(Vector2(256, 256)));
    EXPECT_EQ(picker->get_pick_color(), Color(0, 0, 0, 1));
    EXPECT_EQ(picker->get_hsv_h(), 0.5f);
    EXPECT_EQ(picker->get_hsv_s(), 1);
    EXPECT_EQ(picker->get_hsv_v(), 0);

    picker->set_pick_color(Color(0, 0, 0, 1)); // the same colour again: the triple stays
    EXPECT_EQ(picker->get_hsv_h(), 0.5f);
    EXPECT_EQ(picker->get_hsv_s(), 1);

    picker->set_pick_color(Color(0, 0, 0, 0.5f)); // only alpha differs: taken again from black
    EXPECT_EQ(picker->get_hsv_h(), 0);
    EXPECT_EQ(picker->get_hsv_s(), 0);
    EXPECT_EQ(picker->get_hsv_v(), 0);

    picker->set_pick_color(Color(1, 0, 1, 1));
    EXPECT_FLOAT_EQ(picker->get_hsv_h(), 5.0f / 6);
    EXPECT_EQ(picker->get_hsv_s(), 1);
    EXPECT_EQ(picker->get_hsv_v(), 1);
}

TEST_F(ColorPickerTest, APickerOutsideTheTreeStoresTheCacheButRefreshesNothing) {
    ColorPicker *loose = memnew(ColorPicker);
    loose->get_text_type_button()->show();
    loose->set_pick_color(Color(2, 0.5f, 0, 1)); // out of range: the text would hide in the tree
    EXPECT_EQ(loose->get_pick_color(), Color(2, 0.5f, 0, 1));
    EXPECT_EQ(loose->get_hsv_v(), 2);
    EXPECT_FLOAT_EQ(loose->get_hsv_h(), 0.5f / 2 / 6);
    EXPECT_TRUE(loose->get_text_type_button()->is_visible());
    root()->add_child(loose); // entering the tree refreshes
    EXPECT_FALSE(loose->get_text_type_button()->is_visible());
    memdelete(loose);
}

TEST_F(ColorPickerTest, PressingAndDraggingInTheSquarePicksSaturationAndValue) {
    picker->set_pick_color(Color(1, 0, 0, 0.5f)); // hue 0, alpha 0.5
    take();
    picker->_uv_input(press(Vector2(64, 192)));
    // s = 64 / 256, v = 1 - 192 / 256; alpha kept.
    EXPECT_EQ(picker->get_hsv_s(), 0.25f);
    EXPECT_EQ(picker->get_hsv_v(), 0.25f);
    EXPECT_EQ(picker->get_pick_color(), Color(0.25f, 0.1875f, 0.1875f, 0.5f));
    picker->_uv_input(motion(Vector2(-10, 300))); // clamped into the square
    EXPECT_EQ(picker->get_pick_color(), Color(0, 0, 0, 0.5f));
    picker->_uv_input(release(Vector2(-10, 300)));
    picker->_uv_input(motion(Vector2(128, 0))); // the drag is over
    EXPECT_EQ(picker->get_pick_color(), Color(0, 0, 0, 0.5f));
    EXPECT_EQ(take(), (Strings{"color_changed(0.25,0.1875,0.1875,0.5)", "color_changed(0,0,0,0.5)"}));

    // Another button ends a drag too, and says nothing.
    picker->_uv_input(press(Vector2(256, 0)));
    picker->_uv_input(press(Vector2(256, 0), BUTTON_RIGHT));
    picker->_uv_input(motion(Vector2(0, 0)));
    EXPECT_EQ(picker->get_pick_color(), Color(1, 0, 0, 0.5f));
    EXPECT_EQ(take(), (Strings{"color_changed(1,0,0,0.5)"}));
}

TEST_F(ColorPickerTest, DeferredModeReportsADragOnceOnTheLeftRelease) {
    picker->set_deferred_mode(true);
    picker->set_pick_color(Color(1, 0, 0, 1));
    take();
    picker->_uv_input(press(Vector2(128, 0)));
    EXPECT_EQ(picker->get_pick_color(), Color(1, 0.5f, 0.5f, 1)); // s 0.5, v 1: changed without a signal
    picker->_uv_input(motion(Vector2(256, 128)));
    EXPECT_EQ(picker->get_pick_color(), Color(0.5f, 0, 0, 1)); // s 1, v 0.5
    EXPECT_EQ(take(), Strings{});
    picker->_uv_input(release(Vector2(256, 128)));
    EXPECT_EQ(take(), Strings{"color_changed(0.5,0,0,1)"});

    // In the strip another button says nothing in deferred mode and is reported without it.
    picker->_w_input(press(Vector2(0, 0), BUTTON_RIGHT));
    EXPECT_EQ(take(), Strings{});
    picker->set_deferred_mode(false);
    picker->_w_input(press(Vector2(0, 0), BUTTON_RIGHT));
    EXPECT_EQ(take(), Strings{"color_changed(0.5,0,0,1)"});
}

TEST_F(ColorPickerTest, TheHueStripPicksTheHueAndReportsEveryButtonEvent) {
    picker->set_pick_color(Color(1, 0, 0, 1));
    take();
    picker->_w_input(press(Vector2(10, 128)));   // hue 0.5: cyan
    picker->_w_input(motion(Vector2(10, 512)));  // clamped to the strip's height: hue 1, red again
    picker->_w_input(release(Vector2(10, 512))); // the release is reported too
    picker->_w_input(motion(Vector2(10, 128)));  // the drag is over
    EXPECT_EQ(picker->get_hsv_h(), 1);
    EXPECT_EQ(picker->get_pick_color(), Color(1, 0, 0, 1));
    EXPECT_EQ(take(), (Strings{"color_changed(0,1,1,1)", "color_changed(1,0,0,1)", "color_changed(1,0,0,1)"}));
}

TEST_F(ColorPickerTest, ASquareOrStripOfNoSizePicksNothing) {
    picker->set_pick_color(Color(1, 0, 0, 1));
    take();
    // As with a theme whose "sv_width" or "sv_height" is 0, in a box that gives no room.
    picker->get_sv_square()->set_custom_minimum_size(Size2());
    picker->get_hue_strip()->set_custom_minimum_size(Size2());
    for (const Size2 &size : {Size2(0, 256), Size2(256, 0)}) {
        picker->get_sv_square()->set_size(size);
        ASSERT_EQ(picker->get_sv_square()->get_size(), size);
        picker->_uv_input(press(Vector2(0, 0)));
        picker->_uv_input(motion(Vector2(0, 0)));
        picker->_uv_input(release(Vector2(0, 0)));
        EXPECT_EQ(picker->get_pick_color(), Color(1, 0, 0, 1)) << size.width;
        EXPECT_EQ(picker->get_hsv_s(), 1);
        EXPECT_EQ(picker->get_hsv_v(), 1);
    }
    picker->get_hue_strip()->set_size(Size2(30, 0));
    ASSERT_EQ(picker->get_hue_strip()->get_size().height, 0);
    picker->_w_input(press(Vector2(0, 0)));
    picker->_w_input(motion(Vector2(0, 0)));
    EXPECT_EQ(picker->get_hsv_h(), 0);
    EXPECT_EQ(picker->get_pick_color(), Color(1, 0, 0, 1));
    EXPECT_EQ(take(), Strings{});
}

TEST_F(ColorPickerTest, TheLeftHalfOfTheSampleRestoresThePreviousColour) {
    picker->get_sample_swatch()->set_size(Size2(300, 100));
    picker->set_previous_color(Color(0, 0, 1, 1));
    picker->set_pick_color(Color(1, 0, 0, 1));
    take();
    // Without the split sample nothing restores.
    picker->_sample_input(press(Vector2(10, 10)));
    EXPECT_EQ(picker->get_pick_color(), Color(1, 0, 0, 1));

    picker->set_show_previous_color(true);
    // The previous half is x < 256 / 2 (the square's width) and y < 0.95 x 100.
    for (const Vector2 &outside : {Vector2(128, 10), Vector2(10, 96), Vector2(10, 95), Vector2(-1, 10)}) {
        picker->_sample_input(press(outside));
    }
    picker->_sample_input(release(Vector2(10, 10)));
    picker->_sample_input(press(Vector2(10, 10), BUTTON_RIGHT));
    EXPECT_EQ(picker->get_pick_color(), Color(1, 0, 0, 1));
    EXPECT_EQ(take(), Strings{});

    picker->set_deferred_mode(true); // does not hold this signal back
    picker->_sample_input(press(Vector2(127, 94)));
    EXPECT_EQ(picker->get_pick_color(), Color(0, 0, 1, 1));
    EXPECT_EQ(take(), Strings{"color_changed(0,0,1,1)"});
}

TEST_F(ColorPickerTest, HsvAndRawModesExcludeEachOther) {
    picker->set_hsv_mode(true);
    EXPECT_TRUE(picker->get_hsv_toggle()->is_pressed());
    EXPECT_TRUE(picker->get_raw_toggle()->is_disabled());
    EXPECT_EQ(text(picker->get_channel_label(0)->get_text()) + text(picker->get_channel_label(1)->get_text()) +
                  text(picker->get_channel_label(2)->get_text()),
              "HSV");
    picker->set_raw_mode(true); // refused while HSV mode is on
    EXPECT_FALSE(picker->is_raw_mode());
    EXPECT_FALSE(picker->get_raw_toggle()->is_pressed());

    picker->get_hsv_toggle()->set_pressed(false); // the toggle drives the mode
    EXPECT_FALSE(picker->is_hsv_mode());
    EXPECT_FALSE(picker->get_raw_toggle()->is_disabled());
    EXPECT_EQ(text(picker->get_channel_label(0)->get_text()), "R");

    picker->get_raw_toggle()->set_pressed(true);
    EXPECT_TRUE(picker->is_raw_mode());
    EXPECT_TRUE(picker->get_hsv_toggle()->is_disabled());
    picker->set_hsv_mode(true);
    EXPECT_FALSE(picker->is_hsv_mode());
    EXPECT_EQ(text(picker->get_channel_label(0)->get_text()), "R");
    picker->set_raw_mode(false);
    EXPECT_FALSE(picker->get_hsv_toggle()->is_disabled());

    // The same refusal holds outside the tree.
    ColorPicker *loose = memnew(ColorPicker);
    loose->set_raw_mode(true);
    loose->set_hsv_mode(true);
    EXPECT_FALSE(loose->is_hsv_mode());
    memdelete(loose);
}

TEST_F(ColorPickerTest, TheSlidersShowTheColourByMode) {
    struct Expect {
        double max, step, value;
    };
    auto check = [&](const char *p_mode, const Expect (&p_expected)[4]) {
        for (int i = 0; i < 4; i++) {
            HSlider *slider = picker->get_slider(i);
            EXPECT_EQ(slider->get_max(), p_expected[i].max) << p_mode << " slider " << i;
            EXPECT_EQ(slider->get_step(), p_expected[i].step) << p_mode << " slider " << i;
            EXPECT_NEAR(slider->get_value(), p_expected[i].value, 1e-9) << p_mode << " slider " << i;
        }
    };
    // 8-bit: 300 widens its slider to 511; exactly 256 gives 255 and is held there; 127.5 rounds
    // to the step.
    picker->set_pick_color(Color(300.0f / 255, 0.5f, 256.0f / 255, 0.5f));
    EXPECT_EQ(take(), Strings{}); // writing the sliders back reports nothing
    check("rgb", {{511, 1, 300}, {255, 1, 128}, {255, 1, 255}, {255, 1, 128}});

    picker->set_raw_mode(true); // the float components in steps of 0.01, alpha up to 1
    check("raw", {{100, 0.01, 1.18}, {100, 0.01, 0.5}, {100, 0.01, 1}, {1, 0.01, 0.5}});

    picker->set_raw_mode(false);
    picker->set_hsv_mode(true);
    picker->set_pick_color(Color(1, 0, 1, 0.5f)); // hue 5/6
    check("hsv", {{359, 1, 300}, {100, 1, 100}, {100, 1, 100}, {255, 1, 128}});
    EXPECT_EQ(take(), Strings{});
}

TEST_F(ColorPickerTest, MovingASliderSetsTheColour) {
    take();
    picker->get_slider(0)->set_value(0);
    EXPECT_EQ(picker->get_pick_color(), Color(0, 1, 1, 1));
    EXPECT_EQ(take(), Strings{"color_changed(0,1,1,1)"});

    picker->set_raw_mode(true);
    picker->get_slider(1)->set_value(2.5);
    EXPECT_EQ(picker->get_pick_color(), Color(0, 2.5f, 1, 1));
    EXPECT_FALSE(picker->get_text_type_button()->is_visible()); // no code for an overbright colour
    EXPECT_EQ(take(), Strings{"color_changed(0,2.5,1,1)"});

    picker->set_raw_mode(false);
    picker->set_hsv_mode(true);
    picker->set_pick_color(Color(1, 0, 0, 1));
    take();
    picker->get_slider(0)->set_value(120); // hue 1/3 at full saturation and value
    EXPECT_FLOAT_EQ(picker->get_hsv_h(), 1.0f / 3);
    const Color green = picker->get_pick_color();
    EXPECT_NEAR(green.r, 0, 1e-6);
    EXPECT_EQ(green.g, 1);
    EXPECT_NEAR(green.b, 0, 1e-6);
    EXPECT_EQ(green.a, 1);
    EXPECT_EQ(take().size(), 1u);
}

TEST_F(ColorPickerTest, TheAlphaRowAndTheTextFollowTheColourAndEditAlpha) {
    picker->set_edit_alpha(false);
    EXPECT_FALSE(picker->get_channel_label(3)->is_visible());
    EXPECT_FALSE(picker->get_slider(3)->is_visible());
    picker->set_edit_alpha(true);
    EXPECT_TRUE(picker->get_channel_label(3)->is_visible());
    EXPECT_TRUE(picker->get_slider(3)->is_visible());

    // The text form hides while any of r, g, b is outside [0, 1].
    for (const Color &outside : {Color(1.5f, 0, 0), Color(0, -0.1f, 0), Color(0, 0, 2)}) {
        picker->set_pick_color(outside);
        EXPECT_FALSE(picker->get_text_type_button()->is_visible()) << text(String(outside));
    }
    picker->set_pick_color(Color(1, 1, 1, 0)); // alpha does not count
    EXPECT_TRUE(picker->get_text_type_button()->is_visible());

    picker->_text_type_toggled();
    EXPECT_TRUE(picker->is_code_text_mode());
    EXPECT_EQ(text(picker->get_text_type_button()->get_text()), "");
    picker->_text_type_toggled();
    EXPECT_EQ(text(picker->get_text_type_button()->get_text()), "#");
    EXPECT_TRUE(picker->get_text_type_button()->get_button_icon().is_null());
}

TEST_F(ColorPickerTest, TheTextFieldShowsTheCodeOrTheConstructor) {
    LineEdit *field = picker->get_html_field();
    picker->set_pick_color(Color(1, 0, 0, 0.5f));
    EXPECT_EQ(text(field->get_text()), "80ff0000"); // alpha first while translucent and edited
    picker->set_edit_alpha(false);
    EXPECT_EQ(text(field->get_text()), "ff0000");
    picker->set_edit_alpha(true);

    picker->_text_type_toggled();
    EXPECT_FALSE(field->is_editable());
    picker->set_pick_color(Color(0.5f, 0.25f, 1, 1));
    EXPECT_EQ(text(field->get_text()), "Color(0.5, 0.25, 1)");
    picker->set_pick_color(Color(0.5f, 0.25f, 1, 0.5f));
    EXPECT_EQ(text(field->get_text()), "Color(0.5, 0.25, 1, 0.5)");
    picker->_html_entered("00ff00"); // read-only form: ignored
    EXPECT_EQ(picker->get_pick_color(), Color(0.5f, 0.25f, 1, 0.5f));
    picker->_text_type_toggled();
    EXPECT_TRUE(field->is_editable());
    EXPECT_EQ(text(field->get_text()), "808040ff");

    picker->set_pick_color(Color(1.5f, 0, 0, 1));
    EXPECT_FALSE(field->is_visible());
    picker->_html_entered("00ff00"); // hidden: ignored
    EXPECT_EQ(picker->get_pick_color(), Color(1.5f, 0, 0, 1));
}

TEST_F(ColorPickerTest, TypedCodesSetTheColourAndKeepAlphaUnlessEdited) {
    picker->set_pick_color(Color(0, 0, 1, 0.5f));
    picker->set_edit_alpha(false);
    take();
    picker->_html_entered("ff0000");
    EXPECT_EQ(picker->get_pick_color(), Color(1, 0, 0, 0.5f));
    picker->set_edit_alpha(true);
    picker->_html_entered("#80ff0000");
    const Color read = picker->get_pick_color();
    EXPECT_EQ(Color(read.r, read.g, read.b), Color(1, 0, 0));
    EXPECT_FLOAT_EQ(read.a, 128 / 255.0f);
    const Strings reported = take();
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0], "color_changed(1,0,0,0.5)");

    // A bad code is reported by the parser and reads as opaque black; the picker goes on.
    ReportCounter reports;
    picker->_html_entered("zz");
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(picker->get_pick_color(), Color(0, 0, 0, 1));
    EXPECT_EQ(take(), Strings{"color_changed(0,0,0,1)"});

    // Leaving the field applies what it holds.
    picker->get_html_field()->set_text("00ff00");
    picker->_html_focus_exit();
    EXPECT_EQ(picker->get_pick_color(), Color(0, 1, 0, 1));
}

TEST_F(ColorPickerTest, TheSpinBoxesShareTheSliders) {
    picker->set_pick_color(Color(1, 0.5f, 0, 1));
    EXPECT_EQ(picker->get_spin_box(1)->get_value(), 128);
    take();
    picker->get_spin_box(0)->set_value(0); // as when a number is typed
    EXPECT_EQ(picker->get_slider(0)->get_value(), 0);
    EXPECT_EQ(picker->get_pick_color(), Color(0, float(128 / 255.0), 0, 1)); // the sliders' 128 / 255
    EXPECT_EQ(take().size(), 1u);
    picker->set_edit_alpha(false);
    EXPECT_FALSE(picker->get_spin_box(3)->is_visible());
}

TEST_F(ColorPickerTest, FocusSelectsTheFieldThatHasIt) {
    LineEdit *field = picker->get_html_field();
    LineEdit *red = picker->get_spin_box(0)->get_line_edit();
    picker->set_pick_color(Color(1, 0, 0, 1));
    field->grab_focus(); // its "focus_entered" selects all of it
    EXPECT_TRUE(field->has_selection());
    red->grab_focus(); // the hex field leaves: its selection goes, the spin box's text is selected
    EXPECT_FALSE(field->has_selection());
    EXPECT_TRUE(red->has_selection());
    picker->_focus_exit();
    EXPECT_FALSE(red->has_selection());
}

TEST_F(ColorPickerTest, AddingAndErasingPresets) {
    const PoolColorArray shared_before = ColorPicker::get_shared_presets();
    const Color red(1, 0, 0, 1), green(0, 1, 0, 0.5f);
    picker->add_preset(red);
    picker->add_preset(green);
    EXPECT_EQ(colors_text(picker->get_presets()), "1, 0, 0, 1 | 0, 1, 0, 0.5");
    EXPECT_EQ(ColorPicker::get_shared_presets().size(), shared_before.size() + 2);
    // The grid was never filled from the shared list (no theme change yet): only these two.
    EXPECT_EQ(swatches(picker), "1, 0, 0, 1 | 0, 1, 0, 0.5");

    picker->add_preset(red); // moves to the end; no new swatch, the shared list unchanged
    EXPECT_EQ(colors_text(picker->get_presets()), "0, 1, 0, 0.5 | 1, 0, 0, 1");
    EXPECT_EQ(ColorPicker::get_shared_presets().size(), shared_before.size() + 2);
    EXPECT_EQ(swatches(picker), "0, 1, 0, 0.5 | 1, 0, 0, 1");

    picker->erase_preset(Color(0, 0, 1, 1)); // not a preset: nothing happens
    picker->erase_preset(green);
    EXPECT_EQ(colors_text(picker->get_presets()), "1, 0, 0, 1");
    EXPECT_EQ(ColorPicker::get_shared_presets().size(), shared_before.size() + 1);
    EXPECT_EQ(swatches(picker), "1, 0, 0, 1");
    EXPECT_EQ(take(), Strings{}); // neither call emits

    // The swatch's tooltip carries the code, with alpha only when translucent.
    picker->add_preset(green);
    GridContainer *grid = picker->get_preset_grid();
    Control *last = Object::cast_to<Control>(grid->get_child(grid->get_child_count() - 1));
    EXPECT_EQ(text(last->_get_tooltip()), "Color: #8000ff00\nLMB: Apply color\nRMB: Remove preset");
}

TEST_F(ColorPickerTest, SwatchesAndTheAddButtonReport) {
    picker->set_pick_color(Color(0, 0, 1, 1));
    take();
    picker->_add_preset_pressed();
    picker->_add_preset_pressed(); // already a preset: still reported
    EXPECT_EQ(take(), (Strings{"preset_added(0,0,1,1)", "preset_added(0,0,1,1)"}));
    EXPECT_EQ(picker->get_presets().size(), 1);

    const Color red(1, 0, 0, 1);
    picker->add_preset(red);
    // Only presses of the left and right buttons act.
    picker->_preset_input(release(Vector2(1, 1)), red);
    picker->_preset_input(press(Vector2(1, 1), BUTTON_MIDDLE), red);
    picker->_preset_input(motion(Vector2(1, 1)), red);
    EXPECT_EQ(take(), Strings{});
    picker->_preset_input(press(Vector2(1, 1)), red);
    EXPECT_EQ(picker->get_pick_color(), red);
    EXPECT_EQ(take(), Strings{"color_changed(1,0,0,1)"});

    picker->set_presets_enabled(false);
    EXPECT_TRUE(picker->get_add_preset_button()->is_disabled());
    EXPECT_EQ(picker->get_add_preset_button()->get_focus_mode(), Control::FOCUS_NONE);
    picker->_preset_input(press(Vector2(1, 1), BUTTON_RIGHT), red);
    EXPECT_EQ(picker->get_presets().size(), 2);
    EXPECT_EQ(take(), Strings{});

    picker->set_presets_enabled(true);
    EXPECT_FALSE(picker->get_add_preset_button()->is_disabled());
    EXPECT_EQ(picker->get_add_preset_button()->get_focus_mode(), Control::FOCUS_ALL);
    picker->_preset_input(press(Vector2(1, 1), BUTTON_RIGHT), red);
    EXPECT_EQ(colors_text(picker->get_presets()), "0, 0, 1, 1");
    EXPECT_EQ(take(), Strings{"preset_removed(1,0,0,1)"});

    // A swatch that came from another picker: the right click finds nothing to erase but reports.
    picker->_preset_input(press(Vector2(1, 1), BUTTON_RIGHT), Color(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(take(), Strings{"preset_removed(0.5,0.5,0.5,1)"});
}

TEST_F(ColorPickerTest, DisablingPresetsTakesTheFocusFromTheAddButton) {
    picker->get_add_preset_button()->grab_focus();
    ASSERT_TRUE(picker->get_add_preset_button()->has_focus());
    picker->set_presets_enabled(false);
    EXPECT_FALSE(picker->get_add_preset_button()->has_focus());
}

TEST_F(ColorPickerTest, HiddenPresetsStillCollectSwatches) {
    picker->set_presets_visible(false);
    EXPECT_FALSE(picker->get_presets_separator()->is_visible());
    EXPECT_FALSE(picker->get_preset_grid()->is_visible());
    const int before = picker->get_preset_grid()->get_child_count();
    picker->add_preset(Color(0.25f, 0.5f, 0.75f, 1));
    EXPECT_EQ(picker->get_preset_grid()->get_child_count(), before + 1);
    picker->set_presets_visible(true);
    EXPECT_TRUE(picker->get_preset_grid()->is_visible());
}

TEST_F(ColorPickerTest, ANewPickerBuildsItsSwatchesFromTheSharedList) {
    const Color teal(0, 0.5f, 0.5f, 1);
    ColorPicker *second = add_picker();
    picker->add_preset(teal);
    second->add_preset(teal); // twice in the shared list: once per picker
    int in_shared = 0;
    const PoolColorArray shared = ColorPicker::get_shared_presets();
    for (int i = 0; i < shared.size(); i++) {
        in_shared += shared[i] == teal;
    }
    EXPECT_EQ(in_shared, 2);

    ColorPicker *third = add_picker();
    EXPECT_EQ(third->get_preset_grid()->get_child_count(), 1);
    third->_update_presets(); // as on a theme change or when its button opens it
    EXPECT_EQ(third->get_presets().size(), 0);
    EXPECT_EQ(third->get_preset_grid()->get_child_count(), 1 + shared.size());
    int teal_swatches = 0;
    for (int i = 1; i < third->get_preset_grid()->get_child_count(); i++) {
        teal_swatches += Object::cast_to<ColorPresetButton>(third->get_preset_grid()->get_child(i))->get_swatch_color() == teal;
    }
    EXPECT_EQ(teal_swatches, 2);

    // Once the grid holds swatches, updating only resizes the add button.
    third->_update_presets();
    EXPECT_EQ(third->get_preset_grid()->get_child_count(), 1 + shared.size());
}

TEST_F(ColorPickerTest, TheSwatchSizeFollowsThePickerWidth) {
    picker->set_size(Size2(400, picker->get_size().height));
    ASSERT_EQ(picker->get_size().width, 400);
    picker->get_preset_grid()->add_constant_override("hseparation", 4);
    picker->add_preset(Color(0.1f, 0.2f, 0.3f, 1));
    GridContainer *grid = picker->get_preset_grid();
    Control *swatch = Object::cast_to<Control>(grid->get_child(grid->get_child_count() - 1));
    EXPECT_EQ(swatch->get_custom_minimum_size(), Size2(36, 36)); // (400 - 4 x 9) / 10, truncated
    picker->_update_presets();
    EXPECT_EQ(picker->get_add_preset_button()->get_custom_minimum_size(), Size2(36, 36));
}

TEST_F(ColorPickerTest, TheSquareDrawsTheHueAndACursorAtTheTriple) {
    picker->set_pick_color(Color(0, 1, 0, 1)); // hue 1/3
    picker->_uv_input(press(Vector2(64, 64)));   // s 0.25, v 0.75
    picker->_uv_input(release(Vector2(64, 64)));
    MessageQueue::get_singleton()->flush(); // any pending layout first, then the size drawn at
    Control *square = picker->get_sv_square();
    square->set_size(Size2(256, 256));
    square->update();
    const Vector<Command *> &drawn = commands(square);
    // Two polygons and the two cursor lines; the white dot is a line of no length and width 2,
    // which the server turns into no quad at all.
    ASSERT_EQ(drawn.size(), 4);
    ASSERT_EQ(drawn[0]->type, Command::TYPE_POLYGON);
    ASSERT_EQ(drawn[1]->type, Command::TYPE_POLYGON);
    const auto *hue = static_cast<const RasterizerCanvas::Item::CommandPolygon *>(drawn[1]);
    ASSERT_EQ(hue->colors.size(), 4);
    EXPECT_EQ(hue->colors[0].a, 0);
    EXPECT_EQ(hue->colors[1].a, 1);
    EXPECT_EQ(hue->colors[1].g, 1); // the pure hue at the top right
    EXPECT_EQ(hue->colors[2], Color(0, 0, 0, 1));
    const auto *vertical = static_cast<const RasterizerCanvas::Item::CommandLine *>(drawn[2]);
    const auto *horizontal = static_cast<const RasterizerCanvas::Item::CommandLine *>(drawn[3]);
    ASSERT_EQ(drawn[2]->type, Command::TYPE_LINE);
    ASSERT_EQ(drawn[3]->type, Command::TYPE_LINE);
    EXPECT_EQ(vertical->from, Point2(64, 0));
    EXPECT_EQ(vertical->to, Point2(64, 256));
    EXPECT_EQ(horizontal->from, Point2(0, 64));
    EXPECT_EQ(horizontal->to, Point2(256, 64));
    // The colour is (0.5625, 0.75, 0.5625): the lines are its inverse.
    EXPECT_EQ(vertical->color, Color(1 - 0.5625f, 1 - 0.75f, 1 - 0.5625f, 1));
}

TEST_F(ColorPickerTest, TheSampleSplitsAndMarksOverbrightColours) {
    picker->set_show_previous_color(true);
    picker->set_previous_color(Color(0, 0, 1, 0.5f)); // translucent: the pattern under it
    picker->set_pick_color(Color(2, 0, 0, 1));       // overbright: the marker at (128, 0)
    MessageQueue::get_singleton()->flush(); // the layout the hidden text asks for, then the sizes
    TextureRect *sample = picker->get_sample_swatch();
    sample->set_size(Size2(300, 20));
    picker->get_sv_square()->set_size(Size2(256, 256));
    sample->update();
    std::vector<Rect2> rects;
    const Vector<Command *> &drawn = commands(sample);
    for (int i = 0; i < drawn.size(); i++) {
        const Command *c = drawn[i];
        if (c->type == Command::TYPE_RECT) {
            rects.push_back(static_cast<const RasterizerCanvas::Item::CommandRect *>(c)->rect);
        }
    }
    // H = 0.95 x 20 = 19; W = 256. The sample's own texture is none, so only the picker draws.
    const std::vector<Rect2> expected = {Rect2(0, 0, 128, 19), Rect2(0, 0, 128, 19), Rect2(128, 0, 128, 19),
                                         Rect2(128, 0, 16, 16)};
    EXPECT_EQ(rects, expected);
}

TEST_F(ColorPickerTest, ScreenPickingShowsOneOverlayAndEndsOnTheLeftRelease) {
    const int children = root()->get_child_count();
    ToolButton *pick = picker->get_screen_pick_button();
    pick->set_pressed(true);
    picker->_screen_pick_pressed();
    ASSERT_EQ(root()->get_child_count(), children + 1);
    Control *overlay = Object::cast_to<Control>(root()->get_child(children));
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->is_visible());
    EXPECT_TRUE(overlay->is_set_as_toplevel());
    EXPECT_EQ(overlay->get_default_cursor_shape(), Control::CURSOR_POINTING_HAND);
    MessageQueue::get_singleton()->flush(); // the deferred connection of its "hide"

    picker->_screen_pick_pressed(); // again: the same overlay, raised
    EXPECT_EQ(root()->get_child_count(), children + 1);
    // Moving over a view that renders nothing reads no pixel.
    picker->set_pick_color(Color(0, 0, 1, 1));
    take();
    Ref<InputEventMouseMotion> over;
    over.instance();
    over->set_global_position(Vector2(5, 5));
    picker->_screen_input(over);
    EXPECT_EQ(picker->get_pick_color(), Color(0, 0, 1, 1));
    picker->_screen_input(press(Vector2(5, 5)));
    EXPECT_EQ(take(), Strings{});
    picker->_screen_input(release(Vector2(5, 5)));
    EXPECT_EQ(take(), Strings{"color_changed(0,0,1,1)"});
    EXPECT_FALSE(overlay->is_visible());
    EXPECT_FALSE(pick->is_pressed()); // released through the overlay's "hide"
}

TEST_F(ColorPickerTest, ParentingAddsTheMarginConstant) {
    EXPECT_EQ(picker->get_margin(MARGIN_LEFT), 4);
    EXPECT_EQ(picker->get_margin(MARGIN_TOP), 4);
}

// -- ColorPresetButton ----------------------------------------------------------------------------

class ColorPresetButtonTest : public SpriteTreeTest {
protected:
    ColorPresetButton *swatch(const Color &p_color) {
        ColorPresetButton *button = memnew(ColorPresetButton(p_color));
        root()->add_child(button);
        button->set_size(Size2(20, 20));
        return button;
    }
    const Vector<Command *> &commands(const CanvasItem *p_item) {
        MessageQueue::get_singleton()->flush();
        return VisualComponents::canvas->canvas_item_owner.get(p_item->get_canvas_item())->commands;
    }
    // The fill colours of the flat boxes drawn, and the rectangles of the icons, in order.
    std::string drawn(const CanvasItem *p_item) {
        std::string out;
        const Vector<Command *> &all = commands(p_item);
        for (int i = 0; i < all.size(); i++) {
            const Command *c = all[i];
            if (c->type == Command::TYPE_POLYGON) {
                const auto *polygon = static_cast<const RasterizerCanvas::Item::CommandPolygon *>(c);
                out += "box(" + text(String(polygon->colors.size() ? polygon->colors[0] : Color())) + ") ";
            } else if (c->type == Command::TYPE_RECT) {
                const auto *rect = static_cast<const RasterizerCanvas::Item::CommandRect *>(c);
                out += "icon(" + text(String(rect->rect)) + ((rect->flags & RasterizerCanvas::Item::RECT_FLAG_TILE) ? " tiled" : "") + ") ";
            }
        }
        return out;
    }
};

TEST_F(ColorPresetButtonTest, IsKnownByNameButNotCreatable) {
    // Registered at start-up with the other scene classes: the table is closed afterwards.
    EXPECT_TRUE(ClassDB::class_exists("ColorPresetButton"));
    EXPECT_FALSE(ClassDB::can_instance("ColorPresetButton"));
    EXPECT_TRUE(ClassDB::can_instance("ColorPicker"));
    EXPECT_TRUE(ClassDB::can_instance("ColorPickerButton"));
}

TEST_F(ColorPresetButtonTest, DrawsItsColourThroughACopyOfTheFlatBox) {
    const Ref<StyleBoxFlat> theme_box = swatch(Color())->get_stylebox("preset_fg", "ColorPresetButton");
    ASSERT_TRUE(theme_box.is_valid());
    struct Case {
        Color color;
        const char *expected;
    };
    // The default box has content margins of 2: the pattern goes inside them.
    const Case cases[] = {
        {Color(0.25f, 0.5f, 0.75f, 1), "box(0.25, 0.5, 0.75, 1) "},
        {Color(0.25f, 0.5f, 0.75f, 0.5f), "box(1, 1, 1, 1) icon(2, 2, 16, 16 tiled) box(0.25, 0.5, 0.75, 0.5) "},
        {Color(2, 0.5f, 0.5f, 1), "box(2, 0.5, 0.5, 1) icon(0, 0, 16, 16) "},
        {Color(1, 1, 1, 1), "box(1, 1, 1, 1) "},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(drawn(swatch(c.color)), c.expected) << text(String(c.color));
    }
    EXPECT_EQ(theme_box->get_bg_color(), Color(1, 1, 1, 1)); // the theme's box is untouched
}

TEST_F(ColorPresetButtonTest, ATextureBoxStretchesThePatternUnlessItTiles) {
    Ref<StyleBoxTexture> box;
    box.instance();
    box->set_texture(blank_texture(8, 8));
    ColorPresetButton *stretched = swatch(Color(1, 0, 0, 0.5f));
    stretched->add_style_override("preset_fg", box);
    EXPECT_EQ(drawn(stretched).substr(0, 18), "icon(0, 0, 20, 20)");
    box->set_h_axis_stretch_mode(StyleBoxTexture::AXIS_STRETCH_MODE_TILE_FIT);
    ColorPresetButton *tiled = swatch(Color(1, 0, 0, 0.5f));
    tiled->add_style_override("preset_fg", box);
    EXPECT_EQ(drawn(tiled).substr(0, 24), "icon(0, 0, 20, 20 tiled)");
    EXPECT_EQ(box->get_modulate(), Color(1, 1, 1, 1)); // recoloured on a copy
}

TEST_F(ColorPresetButtonTest, AnUnsupportedBoxWarnsAndDrawsOnlyTheMarker) {
    Ref<StyleBoxEmpty> box;
    box.instance();
    ColorPresetButton *button = swatch(Color(2, 0, 0, 1));
    button->add_style_override("preset_fg", box);
    ReportCounter reports;
    EXPECT_EQ(drawn(button), "icon(0, 0, 16, 16) ");
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().type, ERR_HANDLER_WARNING);
    EXPECT_EQ(reports.last().error,
              "Unsupported StyleBox used for ColorPresetButton. Use StyleBoxFlat and StyleBoxTexture instead.");
}

} // namespace

// -- ColorPickerButton ----------------------------------------------------------------------------

// A 100 x 30 button at (500, 400) of the 1024 x 600 root; the button's and its picker's signals
// land in one log.
class ColorPickerButtonTest : public PopupTreeTest {
protected:
    ColorPickerButton *button = nullptr;
    SignalLog *log = nullptr;

    void SetUp() override {
        PopupTreeTest::SetUp();
        if (!ClassDB::class_exists("SignalLog")) {
            ClassDB::register_class<SignalLog>();
        }
        log = memnew(SignalLog);
        button = memnew(ColorPickerButton);
        root()->add_child(button);
        button->set_position(Point2(500, 400));
        button->set_size(Size2(100, 30));
        for (const char *signal : {"color_changed", "popup_closed", "picker_created", "toggled"}) {
            listen(button, "button", signal);
        }
    }
    void TearDown() override {
        memdelete(log);
        PopupTreeTest::TearDown();
    }
    void listen(Object *p_source, const char *p_name, const char *p_signal) {
        Vector<Variant> binds;
        binds.push_back(String(p_name) + "." + p_signal);
        ASSERT_EQ(p_source->connect(p_signal, log, "record", binds), OK);
    }
    void click() {
        button->_gui_input(mouse(Vector2(10, 10)));
        button->_gui_input(mouse(Vector2(10, 10), false));
    }
    Strings take() {
        Strings entries = log->entries;
        log->entries.clear();
        return entries;
    }
    const Vector<Command *> &commands(const CanvasItem *p_item) {
        MessageQueue::get_singleton()->flush();
        return VisualComponents::canvas->canvas_item_owner.get(p_item->get_canvas_item())->commands;
    }
};

TEST_F(ColorPickerButtonTest, ThePickerIsMadeOnceWhenFirstAskedFor) {
    EXPECT_EQ(button->get_child_count(), 0);
    EXPECT_EQ(button->get_pick_color(), Color(0, 0, 0, 1));
    EXPECT_TRUE(button->is_toggle_mode());
    ColorPicker *picker = button->get_picker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(take(), Strings{"button.picker_created()"});
    EXPECT_EQ(button->get_picker(), picker);
    EXPECT_EQ(button->get_popup(), Object::cast_to<PopupPanel>(picker->get_parent()));
    EXPECT_EQ(button->get_popup()->get_parent(), button);
    EXPECT_EQ(button->get_child_count(), 1);
    EXPECT_EQ(take(), Strings{});
    EXPECT_FALSE(button->get_popup()->is_visible());
    EXPECT_TRUE(picker->is_showing_previous_color());
    EXPECT_EQ(picker->get_pick_color(), Color(0, 0, 0, 1));
    // Reached by name too, as scripts reach it.
    EXPECT_EQ(Object::cast_to<ColorPicker>(button->call("get_picker").operator Object *()), picker);
}

TEST_F(ColorPickerButtonTest, PressingOpensThePickerWithTheButtonsColour) {
    button->set_pick_color(Color(0.5f, 0.25f, 1, 1));
    button->set_edit_alpha(false);
    click();
    ColorPicker *picker = button->get_picker();
    PopupPanel *popup = button->get_popup();
    EXPECT_TRUE(popup->is_visible());
    EXPECT_TRUE(button->is_pressed());
    EXPECT_EQ(picker->get_pick_color(), Color(0.5f, 0.25f, 1, 1));
    EXPECT_EQ(picker->get_previous_color(), Color(0.5f, 0.25f, 1, 1));
    EXPECT_FALSE(picker->is_editing_alpha());
    // The popup is sized to the picker with its margins on each side, and placed into the view.
    const Size2 minimum = picker->get_combined_minimum_size();
    const int margin = picker->get_constant("margin");
    EXPECT_EQ(popup->get_size(), Size2(minimum.width + 2 * margin, minimum.height + 2 * margin));

    // The picker's changes come back as the button's own.
    picker->set_pick_color(Color(0, 1, 0, 1));
    picker->_preset_input(press(Vector2(1, 1)), Color(1, 0, 0, 1));
    EXPECT_EQ(button->get_pick_color(), Color(1, 0, 0, 1));
    Strings entries = take();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back(), "button.color_changed(1,0,0,1)");

    // Hiding releases the button without reporting a modal close.
    popup->hide();
    EXPECT_FALSE(button->is_pressed());
    EXPECT_EQ(take(), Strings{"button.toggled(False)"});

    // Reopening takes the colour at that moment as the previous one.
    click();
    EXPECT_EQ(picker->get_previous_color(), Color(1, 0, 0, 1));
}

TEST_F(ColorPickerButtonTest, AModalCloseReportsPopupClosed) {
    click();
    PopupPanel *popup = button->get_popup();
    ASSERT_TRUE(popup->is_visible());
    take();
    next_frame();
    tree->input_event(mouse(Vector2(5, 5))); // outside the popup
    EXPECT_FALSE(popup->is_visible());
    EXPECT_FALSE(button->is_pressed());
    const Strings entries = take();
    EXPECT_NE(std::find(entries.begin(), entries.end(), "button.popup_closed()"), entries.end());
}

TEST_F(ColorPickerButtonTest, HidingTheButtonClosesThePopup) {
    Control *parent = memnew(Control);
    root()->add_child(parent);
    root()->remove_child(button);
    parent->add_child(button);
    click();
    ASSERT_TRUE(button->get_popup()->is_visible());
    take();
    parent->hide();
    EXPECT_FALSE(button->get_popup()->is_visible());
    EXPECT_FALSE(button->is_pressed());
    EXPECT_EQ(take(), Strings{"button.toggled(False)"});
    memdelete(parent);
}

TEST_F(ColorPickerButtonTest, DrawsTheColourInsideTheNormalBox) {
    button->set_pick_color(Color(2, 0.5f, 0.5f, 0.5f)); // translucent and overbright
    const Ref<StyleBox> normal = button->get_stylebox("normal");
    const Rect2 area(normal->get_offset(), Size2(100, 30) - normal->get_minimum_size());
    std::vector<Rect2> rects;
    const Vector<Command *> &drawn = commands(button);
    for (int i = 0; i < drawn.size(); i++) {
        if (drawn[i]->type == Command::TYPE_RECT) {
            rects.push_back(static_cast<const RasterizerCanvas::Item::CommandRect *>(drawn[i])->rect);
        }
    }
    // The pattern, the colour, then the marker at the content offset; Button draws no rectangle
    // of its own with an empty text and no icon.
    ASSERT_GE(rects.size(), 3u);
    const std::vector<Rect2> last(rects.end() - 3, rects.end());
    EXPECT_EQ(last, (std::vector<Rect2>{area, area, Rect2(normal->get_offset(), Size2(16, 16))}));
}

TEST_F(ColorPickerButtonTest, MouseEventsReachThePickersSquareAndStripThroughTheViewport) {
    ColorPicker *picker = memnew(ColorPicker);
    root()->add_child(picker);
    MessageQueue::get_singleton()->flush(); // the layout places the square and the strip
    Control *square = picker->get_sv_square();
    Control *strip = picker->get_hue_strip();
    square->set_size(Size2(256, 256));
    picker->set_pick_color(Color(1, 0, 0, 1));
    auto at = [](Control *p_control, const Vector2 &p_local, bool p_pressed) {
        Ref<InputEventMouseButton> event = mouse(p_control->get_global_position() + p_local, p_pressed);
        if (p_pressed) {
            event->set_button_mask(BUTTON_MASK_LEFT);
        }
        return event;
    };
    tree->input_event(at(square, Vector2(64, 192), true)); // s 0.25, v 0.25 at hue 0
    tree->input_event(at(square, Vector2(64, 192), false));
    EXPECT_EQ(picker->get_pick_color(), Color(0.25f, 0.1875f, 0.1875f, 1));
    const float height = strip->get_size().height;
    ASSERT_GT(height, 0);
    tree->input_event(at(strip, Vector2(5, height / 2), true)); // hue 0.5
    tree->input_event(at(strip, Vector2(5, height / 2), false));
    EXPECT_EQ(picker->get_hsv_h(), 0.5f);
    EXPECT_EQ(picker->get_pick_color(), Color(0.1875f, 0.25f, 0.25f, 1));
    memdelete(picker);
}

TEST_F(ColorPickerButtonTest, OpeningFocusesThePickersTextField) {
    click();
    MessageQueue::get_singleton()->flush(); // the focus is taken by a deferred call
    EXPECT_TRUE(button->get_picker()->get_html_field()->has_focus());
}

namespace {

// An overbright channel widens its slider to the next 2^k - 1 at or above 255 times the channel,
// past 2^32 too; a colour with a channel that is not finite is refused.
TEST_F(ColorPickerTest, OverbrightSlidersWidenPastThe32BitRangeAndNonFiniteColoursAreRefused) {
    const struct {
        float red;
        double max; // of the red slider
    } cases[] = {
        {1, 255},
        {2, 511},                      // 510
        {1e6f, 268435455},             // 2.55e8 below 2^28
        {2e7f, 8589934591.0},          // 5.1e9 below 2^33
        {1e30f, std::ldexp(1.0, 108)}, // 2.55e32 below 2^108; 2^108 - 1 rounds to 2^108 as a double
    };
    for (const auto &c : cases) {
        picker->set_pick_color(Color(c.red, 0, 0, 1));
        EXPECT_EQ(picker->get_slider(0)->get_max(), c.max) << c.red;
    }
    picker->set_pick_color(Color(0.5, 0, 0, 1));
    ReportCounter reports;
    picker->set_pick_color(Color(NAN, 0, 0, 1));
    picker->set_pick_color(Color(0, 0, INFINITY, 1));
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(picker->get_pick_color(), Color(0.5, 0, 0, 1));
}

} // namespace
