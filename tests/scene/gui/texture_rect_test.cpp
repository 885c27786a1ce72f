// The controls that only decorate: TextureRect's stretch modes and flips, NinePatchRect's one
// command, ReferenceRect's outline and the separators' line, checked on the commands their canvas items hold.
// Also what the accessors of the three texture controls store, redraw and report.
#include "scene/gui/texture_rect.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/object/message_queue.h"
#include "scene/gui/color_rect.h"
#include "scene/gui/nine_patch_rect.h"
#include "scene/gui/separator.h"
#include "scene/gui/texture_button.h"
#include "scene/gui/texture_progress.h"
#include "scene/resources/style_box.h"
#include "tests/scene/2d/sprite_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using Command = RasterizerCanvas::Item::Command;
using CommandRect = RasterizerCanvas::Item::CommandRect;

// Places one decorating control at a time under the scene root, lets the queued redraws run, then
// compares the drawing commands held by the control's canvas item with exact rectangles, flags and
// margins. The tests create controls with in_tree, and commands flushes the message queue before
// it reads the list. drawn_rect narrows that list to a single texture rectangle. Signals are
// watched through the shared event log, so a test must flush and clear it before the step it wants
// to count.
class DecorationsTest : public SpriteTreeTest {
protected:
    // The control enters the tree before it gets its size. From add_child on, the root owns it,
    // and tests that build one control per table row delete it themselves.
    template <class T> T *in_tree(const Size2 &p_size) {
        T *node = memnew(T);
        root()->add_child(node);
        node->set_size(p_size);
        return node;
    }
    // Setters only queue a redraw, so without the flush this would return the commands of the
    // previous draw. The result is a reference to the live list: a later redraw changes it, so
    // check what it holds before calling another setter and flushing again.
    const Vector<Command *> &commands(const CanvasItem *p_item) {
        MessageQueue::get_singleton()->flush();
        return VisualComponents::canvas->canvas_item_owner.get(p_item->get_canvas_item())->commands;
    }
    // The one texture rectangle drawn, or null when nothing is.
    const CommandRect *drawn_rect(const CanvasItem *p_item) {
        const Vector<Command *> &drawn = commands(p_item);
        // Two commands, or one of another kind, also give null, so a caller's ASSERT_NE proves
        // that exactly one rectangle was drawn. The type test is also what makes the cast below
        // valid.
        if (drawn.size() != 1 || drawn[0]->type != Command::TYPE_RECT) {
            return nullptr;
        }
        return static_cast<const CommandRect *>(drawn[0]);
    }
};

// The centred aspect mode first fits the height: tw = texture width × control height / texture
// height. For 50 × 100 in 200 × 100 that is 50, and half of the 150 left over gives x = 75. Only
// when tw exceeds the control's width does the width decide instead, as in the third row.
TEST_F(DecorationsTest, TextureRectPlacesTheTextureByItsStretchMode) {
    struct Case {
        Size2 control;
        Size2 texture;
        TextureRect::StretchMode mode;
        Rect2 rect;
    };
    const Case cases[] = {
        {Size2(200, 100), Size2(50, 100), TextureRect::STRETCH_KEEP_ASPECT, Rect2(0, 0, 50, 100)},
        {Size2(200, 100), Size2(50, 100), TextureRect::STRETCH_KEEP_ASPECT_CENTERED, Rect2(75, 0, 50, 100)},
        // tw = 400 > 100: the width limits and th = 50 × 100 / 100.
        {Size2(100, 200), Size2(100, 50), TextureRect::STRETCH_KEEP_ASPECT_CENTERED, Rect2(0, 75, 100, 50)},
        // Truncations: tw = int(4.29) = 4; and tw = 23 > 10 gives th = 30 / 7 = 4.
        {Size2(10, 10), Size2(3, 7), TextureRect::STRETCH_KEEP_ASPECT_CENTERED, Rect2(3, 0, 4, 10)},
        {Size2(10, 10), Size2(7, 3), TextureRect::STRETCH_KEEP_ASPECT_CENTERED, Rect2(0, 3, 10, 4)},
        {Size2(100, 60), Size2(20, 10), TextureRect::STRETCH_SCALE, Rect2(0, 0, 100, 60)},
        {Size2(100, 60), Size2(20, 10), TextureRect::STRETCH_KEEP, Rect2(0, 0, 20, 10)},
        {Size2(100, 60), Size2(20, 10), TextureRect::STRETCH_KEEP_CENTERED, Rect2(40, 25, 20, 10)},
        {Size2(100, 60), Size2(20, 10), TextureRect::STRETCH_SCALE_ON_EXPAND, Rect2(0, 0, 20, 10)},
    };
    for (const Case &c : cases) {
        // A new control for each row keeps the size and minimum of one row from reaching the next.
        TextureRect *rect = in_tree<TextureRect>(Size2());
        rect->set_expand(true); // so the control may be smaller than the texture
        // Expand is off for the rest of the row, so the texture's size is the control's minimum.
        // No control in the table is smaller than its texture on either side, so each keeps the
        // size it is given. It is also why STRETCH_SCALE_ON_EXPAND draws the texture at its own 20
        // × 10.
        rect->set_expand(false);
        rect->set_texture(blank_texture(int(c.texture.x), int(c.texture.y)));
        rect->set_stretch_mode(c.mode);
        rect->set_size(c.control);
        const CommandRect *drawn = drawn_rect(rect);
        ASSERT_NE(drawn, nullptr) << int(c.mode);
        EXPECT_EQ(drawn->rect, c.rect) << "mode " << int(c.mode) << " texture " << c.texture.x << "x" << c.texture.y;
        // These modes draw the whole texture, so the command carries no source region. Only the
        // covering mode in the next test needs one.
        EXPECT_EQ(drawn->flags & RasterizerCanvas::Item::RECT_FLAG_REGION, 0);
        // The command that drawn points to belongs to this control's canvas item, so drawn must
        // not be used after this.
        memdelete(rect);
    }
}

TEST_F(DecorationsTest, TextureRectCoversWithTheMiddleOfTheTextureTilesAndMirrors) {
    TextureRect *rect = in_tree<TextureRect>(Size2(100, 100));
    // Without expand the 200 pixel wide texture would force the control to at least 200 × 100, and
    // the covering mode would have nothing to cut off.
    rect->set_expand(true);
    rect->set_texture(blank_texture(200, 100));
    // Covering takes the larger of the two ratios: 100 / 200 = 0.5 across and 100 / 100 = 1 down,
    // so the scale is 1. The texture is then 100 pixels too wide, and 50 are cut from each side.
    rect->set_stretch_mode(TextureRect::STRETCH_KEEP_ASPECT_COVERED);
    const CommandRect *covered = drawn_rect(rect);
    ASSERT_NE(covered, nullptr);
    EXPECT_EQ(covered->rect, Rect2(0, 0, 100, 100));
    EXPECT_EQ(covered->source, Rect2(50, 0, 100, 100)); // scale 1: the middle of the texture

    rect->set_stretch_mode(TextureRect::STRETCH_TILE);
    const CommandRect *tiled = drawn_rect(rect);
    ASSERT_NE(tiled, nullptr);
    EXPECT_NE(tiled->flags & RasterizerCanvas::Item::RECT_FLAG_TILE, 0);

    rect->set_stretch_mode(TextureRect::STRETCH_SCALE);
    rect->set_flip_h(true);
    const CommandRect *mirrored = drawn_rect(rect);
    ASSERT_NE(mirrored, nullptr);
    EXPECT_EQ(mirrored->rect, Rect2(0, 0, 100, 100)); // drawn as (0, 0, -100, 100)
    // The negative width reaches the command as a flag beside a positive size, so the rectangle
    // alone cannot show that the texture is mirrored. The clear vertical flag shows that the two
    // axes are kept apart.
    EXPECT_NE(mirrored->flags & RasterizerCanvas::Item::RECT_FLAG_FLIP_H, 0);
    EXPECT_EQ(mirrored->flags & RasterizerCanvas::Item::RECT_FLAG_FLIP_V, 0);

    rect->set_stretch_mode(TextureRect::StretchMode(12)); // stored unchecked, drawn at no size
    EXPECT_EQ(rect->get_stretch_mode(), 12);
    // A command is still sent for an unknown mode, so the pointer is not null and only the size
    // tells. The horizontal flip is still on, but a negated width of 0 still equals 0.
    const CommandRect *unknown = drawn_rect(rect);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->rect.size, Size2());
}

// The modes that keep the texture's aspect would divide by a texture side of 0.
TEST_F(DecorationsTest, TextureRectKeepsNoAspectOfATextureWithoutArea) {
    TextureRect *rect = in_tree<TextureRect>(Size2(100, 100));
    rect->set_expand(true);
    rect->set_texture(blank_texture(0, 0));
    for (TextureRect::StretchMode mode : {TextureRect::STRETCH_KEEP_ASPECT, TextureRect::STRETCH_KEEP_ASPECT_CENTERED,
                                          TextureRect::STRETCH_KEEP_ASPECT_COVERED}) {
        rect->set_stretch_mode(mode);
        const Vector<Command *> &drawn = commands(rect);
        // Either outcome passes, no command at all or rectangles that are empty and at the origin.
        // What must not appear is a size or position computed from the zero side.
        for (int i = 0; i < drawn.size(); i++) {
            ASSERT_EQ(drawn[i]->type, Command::TYPE_RECT);
            EXPECT_EQ(static_cast<const CommandRect *>(drawn[i])->rect, Rect2()) << int(mode);
        }
    }
}

TEST_F(DecorationsTest, TextureRectMinimumSizeFollowsItsTextureAndItsChanges) {
    TextureRect *rect = in_tree<TextureRect>(Size2());
    EXPECT_EQ(rect->get_mouse_filter(), Control::MOUSE_FILTER_PASS);
    EXPECT_EQ(rect->get_minimum_size(), Size2());
    EXPECT_EQ(drawn_rect(rect), nullptr); // no texture, nothing drawn
    Ref<ImageTexture> texture = blank_texture(64, 32);
    rect->set_texture(texture);
    EXPECT_EQ(rect->get_minimum_size(), Size2(64, 32));
    rect->set_expand(true);
    EXPECT_EQ(rect->get_minimum_size(), Size2());
    rect->set_expand(false);

    // The held texture's "changed" reaches the control; a replaced one no longer does.
    logger->watch(rect, "minimum_size_changed", "min");
    // Overriding the size makes the texture emit "changed" while the control still holds it, so
    // the minimum follows from 64 × 32 to 16 × 8 without another set_texture.
    texture->set_size_override(Size2(16, 8));
    MessageQueue::get_singleton()->flush();
    EXPECT_EQ(rect->get_combined_minimum_size(), Size2(16, 8));
    EXPECT_EQ(event_log().filtered("min").size(), 1u);
    rect->set_texture(texture); // the same texture: nothing
    MessageQueue::get_singleton()->flush();
    // The log was not cleared since the last count, so 1 means that setting the same texture added
    // nothing.
    EXPECT_EQ(event_log().filtered("min").size(), 1u);
    rect->set_texture(blank_texture(4, 4));
    MessageQueue::get_singleton()->flush();
    // Replacing the texture reports a new minimum of its own. It is flushed and cleared here so
    // that only a reaction to the old texture could show below. The test's own reference keeps
    // that old texture alive to emit "changed".
    event_log().clear();
    texture->set_size_override(Size2(2, 2));
    MessageQueue::get_singleton()->flush();
    EXPECT_TRUE(event_log().filtered("min").empty());
    EXPECT_EQ(rect->get_minimum_size(), Size2(4, 4));
}

// The accessors of the three texture controls: what each stores and answers, and whether it asks
// for a redraw and reports a changed minimum size. Each control's minimum size is first read and
// then made out of date behind its back (its sizing texture grows without a "changed" that the
// control would hear), so a report shows as a "minimum_size_changed" after the flush.
TEST_F(DecorationsTest, TextureControlAccessorsStoreRedrawAndReportAsEachOneShould) {
    const Ref<ImageTexture> sizer = blank_texture(10, 10);
    const Variant sizer_value(sizer.ptr());
    const Ref<ImageTexture> value_texture = blank_texture(6, 6);
    const Variant value(value_texture.ptr());
    struct Case {
        const char *cls;
        const char *setter;
        const char *getter;
        Variant stored;
        // In both counts -1 means that the row checks only the stored value.
        int redraws;
        int reports;
        std::function<void(Control *)> setup;
    };
    auto sized_button = [&](Control *p_control) { Object::cast_to<TextureButton>(p_control)->set_normal_texture(sizer); };
    auto sized_bar = [&](Control *p_control) { Object::cast_to<TextureProgress>(p_control)->set_under_texture(sizer); };
    auto nothing = [](Control *) {};
    const Case cases[] = {
        {"TextureButton", "set_disabled_texture", "get_disabled_texture", value, -1, -1, sized_button},
        {"TextureButton", "set_focused_texture", "get_focused_texture", value, 0, 0, sized_button},
        {"TextureButton", "set_stretch_mode", "get_stretch_mode", TextureButton::STRETCH_KEEP_ASPECT_COVERED, 1, 0,
         sized_button},
        {"TextureButton", "set_flip_h", "is_flipped_h", true, 1, 0, sized_button},
        {"TextureButton", "set_flip_v", "is_flipped_v", true, 1, 0, sized_button},
        {"TextureProgress", "set_under_texture", "get_under_texture", value, 1, 1, nothing},
        {"TextureProgress", "set_under_texture", "get_under_texture", sizer_value, 1, 1, sized_bar}, // the same again
        {"TextureProgress", "set_progress_texture", "get_progress_texture", value, 1, 1, nothing},
        {"TextureProgress", "set_progress_texture", "get_progress_texture", value, 1, 1, sized_bar},
        {"TextureProgress", "set_over_texture", "get_over_texture", value, 1, 1, nothing},
        {"TextureProgress", "set_over_texture", "get_over_texture", value, 1, 0, sized_bar},
        {"TextureRect", "set_texture", "get_texture", value, 1, 1, nothing},
        {"TextureRect", "set_texture", "get_texture", sizer_value, 0, 0,
         [&](Control *p_control) { Object::cast_to<TextureRect>(p_control)->set_texture(sizer); }},
    };
    for (const Case &c : cases) {
        const std::string row = std::string(c.cls) + "." + c.setter;
        // All rows share this texture and the previous one left it at 20 × 20, so it must shrink
        // again before the setup uses it.
        sizer->set_size_override(Size2(10, 10));
        // The control is created, set and read by name, so each row also exercises the class
        // registration and the method bindings.
        Control *control = Object::cast_to<Control>(ClassDB::instance(c.cls));
        ASSERT_NE(control, nullptr) << row;
        root()->add_child(control);
        control->set_size(Size2(100, 100)); // above every minimum: no resize redraws it
        c.setup(control);
        // Delivers the redraws and minimum changes caused by entering the tree, resizing and the
        // setup, so that none is left to be counted as the setter's.
        MessageQueue::get_singleton()->flush();
        (void)control->get_combined_minimum_size();
        sizer->set_size_override(Size2(20, 20)); // for TextureRect this is heard: flushed below
        MessageQueue::get_singleton()->flush();
        logger->watch(control, "draw", "draw");
        logger->watch(control, "minimum_size_changed", "min");
        event_log().clear();

        (void)control->call(c.setter, c.stored);
        MessageQueue::get_singleton()->flush();
        EXPECT_EQ(control->call(c.getter), c.stored) << row;
        if (c.redraws >= 0) {
            // Redraw requests made before a flush are merged into one draw, so 1 means that the
            // setter asked at least once.
            EXPECT_EQ(int(event_log().filtered("draw").size()), c.redraws) << row;
            EXPECT_EQ(int(event_log().filtered("min").size()), c.reports) << row;
        }
        root()->remove_child(control);
        memdelete(control);
    }
}

TEST_F(DecorationsTest, ReferenceRectOutlinesOnlyWhenNotEditorOnly) {
    ReferenceRect *rect = in_tree<ReferenceRect>(Size2(40, 30));
    // A new ReferenceRect is editor-only, so it draws nothing here until that is switched off.
    EXPECT_TRUE(commands(rect).empty());
    rect->set_editor_only(false);
    const Vector<Command *> &drawn = commands(rect);
    ASSERT_FALSE(drawn.empty()); // an outline, 1 pixel wide, in red
    rect->set_editor_only(true);
    EXPECT_TRUE(commands(rect).empty());
    rect->set_border_width(-3);
    EXPECT_EQ(rect->get_border_width(), 0.0f);
    rect->set_border_width(12.5f);
    EXPECT_EQ(rect->get_border_width(), 12.5f); // the hint's 5 is not a limit
}

// A "separator" style whose natural size is 10 × 4: a blank 10 × 4 texture with no margins.
TEST_F(DecorationsTest, SeparatorsDrawTheirStyleCentredAcrossTheLine) {
    Ref<StyleBoxTexture> style;
    style.instance();
    style->set_texture(blank_texture(10, 4));
    struct Case {
        bool vertical;
        Size2 size;
        Rect2 rect;
    };
    const Case cases[] = {
        {false, Size2(100, 20), Rect2(0, 8, 100, 4)},   {false, Size2(100, 21), Rect2(0, 8, 100, 4)},
        {true, Size2(20, 100), Rect2(5, 0, 10, 100)},   {false, Size2(100, 2), Rect2(0, -1, 100, 4)}, // overlaps its neighbours
        {false, Size2(99.9f, 20.7f), Rect2(0, 8, 99, 4)},
    };
    for (const Case &c : cases) {
        // The cast gives both branches of the conditional one common type, since the two separator
        // classes do not convert to each other.
        Separator *separator = c.vertical ? static_cast<Separator *>(memnew(VSeparator)) : memnew(HSeparator);
        separator->add_style_override("separator", style);
        // With the default separation of 4, the row of height 2 would be raised to 4 and its line
        // would sit at y = 0 instead of -1.
        separator->add_constant_override("separation", 0); // so it may be thinner than its style
        root()->add_child(separator);
        separator->set_size(c.size);
        const Vector<Command *> &drawn = commands(separator);
        ASSERT_EQ(drawn.size(), 1);
        // A texture style box sends a nine-patch even when its margins are 0, so drawn_rect would
        // return null here.
        ASSERT_EQ(drawn[0]->type, Command::TYPE_NINEPATCH);
        EXPECT_EQ(static_cast<const RasterizerCanvas::Item::CommandNinePatch *>(drawn[0])->rect, c.rect)
            << c.size.x << "x" << c.size.y;
        memdelete(separator);
    }
    HSeparator *h = memnew(HSeparator);
    VSeparator *v = memnew(VSeparator);
    root()->add_child(h);
    root()->add_child(v);
    // These two have no overrides. The 4 lies across the line and the fixed 3 along it, so the
    // components swap between the two classes.
    EXPECT_EQ(h->get_minimum_size(), Size2(3, 4)); // the default theme's separation of 4
    EXPECT_EQ(v->get_minimum_size(), Size2(4, 3));
}

TEST_F(DecorationsTest, NinePatchRectSendsOneCommandWithItsMarginsAndModes) {
    NinePatchRect *patch = in_tree<NinePatchRect>(Size2(80, 60));
    EXPECT_EQ(patch->get_mouse_filter(), Control::MOUSE_FILTER_IGNORE);
    const int margins[4] = {10, 12, 14, 16}; // left, top, right, bottom
    for (int i = 0; i < 4; i++) {
        patch->set_patch_margin(Margin(i), margins[i]);
    }
    // Opposite margins add up: 10 + 14 across and 12 + 16 down.
    EXPECT_EQ(patch->get_minimum_size(), Size2(24, 28));
    patch->set_patch_margin(MARGIN_RIGHT, 2147483647); // + 10: summed wide, a float of 2^31
    EXPECT_EQ(patch->get_minimum_size(), Size2(2147483648.0f, 28));
    // The margin goes back before the next flush, as a minimum of 2^31 would stretch the control
    // past the 80 × 60 checked below.
    patch->set_patch_margin(MARGIN_RIGHT, 14);
    EXPECT_TRUE(commands(patch).empty()); // no texture, nothing drawn

    logger->watch(patch, "texture_changed", "texture");
    Ref<ImageTexture> texture = blank_texture(32, 32);
    patch->set_texture(texture);
    patch->set_texture(texture); // the same: no signal
    patch->set_region_rect(Rect2(2, 2, 20, 20));
    patch->set_h_axis_stretch_mode(NinePatchRect::AXIS_STRETCH_MODE_TILE);
    patch->set_v_axis_stretch_mode(NinePatchRect::AxisStretchMode(7)); // passed on unchanged
    patch->set_draw_center(false);
    // Counted before any flush, since the signal is sent from inside the setter.
    EXPECT_EQ(event_log().filtered("texture").size(), 1u);
    const Vector<Command *> &drawn = commands(patch);
    ASSERT_EQ(drawn.size(), 1);
    ASSERT_EQ(drawn[0]->type, Command::TYPE_NINEPATCH);
    const auto *nine = static_cast<const RasterizerCanvas::Item::CommandNinePatch *>(drawn[0]);
    EXPECT_EQ(nine->rect, Rect2(0, 0, 80, 60));
    EXPECT_EQ(nine->source, Rect2(2, 2, 20, 20));
    EXPECT_EQ(nine->texture, texture->get_rid());
    EXPECT_EQ(nine->margin[0], 10);
    EXPECT_EQ(nine->margin[1], 12);
    EXPECT_EQ(nine->margin[2], 14);
    EXPECT_EQ(nine->margin[3], 16);
    EXPECT_EQ(nine->axis_x, VisualServer::NINE_PATCH_TILE);
    EXPECT_EQ(int(nine->axis_y), 7);
    EXPECT_FALSE(nine->draw_center);
    // Clearing the texture is a change like any other, so it brings the second signal.
    patch->set_texture(Ref<Texture>());
    EXPECT_EQ(event_log().filtered("texture").size(), 2u);

    // Both accessors report an index outside 0 to 3. The setter then stores nothing and the getter
    // answers 0, which makes two reports in all.
    ReportCounter reports;
    patch->set_patch_margin(Margin(4), 5);
    EXPECT_EQ(reports.last().error, "Index (int)p_margin = 4 is out of bounds (4 = 4).");
    EXPECT_EQ(patch->get_patch_margin(Margin(7)), 0);
    EXPECT_EQ(reports.count(), 2);
    patch->set_patch_margin(MARGIN_LEFT, -8); // unclamped: the minimum width shrinks by 18
    // -8 + 14 = 6 across. The unchanged 28 also shows that the rejected index above touched
    // neither vertical margin.
    EXPECT_EQ(patch->get_minimum_size(), Size2(6, 28));
}

TEST_F(DecorationsTest, NinePatchRectOfNoSizeStillSendsItsCommandAndIgnoresTheSameRegion) {
    NinePatchRect *patch = in_tree<NinePatchRect>(Size2());
    const Ref<ImageTexture> texture = blank_texture(16, 16);
    patch->set_texture(texture);
    const Vector<Command *> &drawn = commands(patch);
    ASSERT_EQ(drawn.size(), 1);
    ASSERT_EQ(drawn[0]->type, Command::TYPE_NINEPATCH);
    const auto *nine = static_cast<const RasterizerCanvas::Item::CommandNinePatch *>(drawn[0]);
    EXPECT_EQ(nine->rect, Rect2());
    EXPECT_EQ(nine->source, Rect2()); // the default region, passed on unchanged
    EXPECT_EQ(nine->color, Color(1, 1, 1, 1));

    patch->set_region_rect(Rect2(1, 2, 3, 4));
    // The first change of region is delivered before the watches start, so its signals are not
    // counted.
    MessageQueue::get_singleton()->flush();
    logger->watch(patch, "item_rect_changed", "rect");
    logger->watch(patch, "draw", "draw");
    patch->set_region_rect(Rect2(1, 2, 3, 4));
    MessageQueue::get_singleton()->flush();
    // The whole log is checked, not one filter, so neither a redraw nor a rectangle change may
    // come from an equal region.
    EXPECT_TRUE(event_log().events.empty());
    // A difference in the height alone is enough to count as a new region.
    patch->set_region_rect(Rect2(1, 2, 3, 5));
    MessageQueue::get_singleton()->flush();
    EXPECT_EQ(event_log().filtered("rect").size(), 1u);
    EXPECT_EQ(event_log().filtered("draw").size(), 1u);
}

} // namespace
