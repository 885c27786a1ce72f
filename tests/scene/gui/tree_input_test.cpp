// Tree: drawing commands, selection in its three modes with the order of its signals, mouse and
// keyboard input, and in-place editing of string, check and range cells.
#include "scene/gui/tree.h"

#include <gtest/gtest.h>

#include "main/input_default.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/slider.h"
#include "tests/scene/gui/free_in_handler_test_utils.h"
#include "tests/scene/gui/range_controls_test_utils.h"
#include "tests/scene/gui/text_test_font.h"
#include "tests/test_utils/report_counter.h"

namespace {

using Strings = std::vector<std::string>;

// A 200 x 200 tree at the viewport's origin with a bare background and the test font: with the
// default separations (4 across and down) and item margin (12) every row is 16 + 4 = 20 pixels
// high, row k spans y 20k to 20k + 19, and an item at depth d shows its first cell from
// x = 12 (d + 1). Mouse events pass through an input singleton first, so that the pointer
// position and the held buttons are those of the event.
class TreeInputTest : public RangeControlsTest {
protected:
    Tree *tree = nullptr;
    Ref<TextTestFont> font;
    InputDefault *own_input = nullptr;

    void SetUp() override {
        RangeControlsTest::SetUp();
        if (!Input::get_singleton()) {
            own_input = memnew(InputDefault);
        }
        font = text_test_font();
        build_tree();
    }
    void build_tree() {
        tree = in_tree<Tree>(Size2(200, 200));
        tree->add_font_override("font", font);
        tree->add_font_override("title_button_font", font);
        Ref<StyleBoxEmpty> bare;
        bare.instance();
        tree->add_style_override("bg", bare);
        tree->add_style_override("selected", box(4, 4, 1, 1, 1, 1));
        tree->add_style_override("button_pressed", box(4, 4, 2, 2, 2, 2)); // pads each cell button by 4
        tree->add_icon_override("arrow", blank_texture(8, 6));
        tree->add_icon_override("arrow_collapsed", blank_texture(6, 8));
        tree->add_icon_override("checked", blank_texture(10, 10));
        tree->add_icon_override("unchecked", blank_texture(10, 10));
        for (const char *signal :
             {"item_selected", "cell_selected", "multi_selected", "item_rmb_selected", "empty_rmb",
              "empty_tree_rmb_selected", "item_edited", "item_rmb_edited", "item_double_clicked", "item_collapsed",
              "button_pressed", "custom_popup_edited", "item_activated", "column_title_pressed", "nothing_selected"}) {
            log->listen(tree, signal);
        }
    }
    void TearDown() override {
        if (own_input) {
            memdelete(own_input);
        }
        RangeControlsTest::TearDown();
    }

    TreeItem *add(TreeItem *p_parent, const char *p_text) {
        TreeItem *item = tree->create_item(p_parent);
        item->set_text(0, p_text);
        return item;
    }
    static std::string name(Object *p_item) { return text(String(Variant(p_item))); }
    Strings take() {
        Strings entries = log->entries;
        log->entries.clear();
        return entries;
    }
    // Lays the tree out (scroll bars, focus rectangles) as a frame would.
    void draw() {
        font->draws.clear();
        tree->update();
        flush();
    }
    void send(const Ref<InputEvent> &p_event) {
        (void)tree->call("_gui_input", Variant(static_cast<const Object *>(p_event.ptr())));
    }
    void mouse_event(const Vector2 &p_pos, int p_button, bool p_pressed, bool p_double, bool p_shift, bool p_command) {
        Ref<InputEventMouseButton> mb = mouse(p_button, p_pressed, p_pos);
        mb->set_global_position(p_pos);
        mb->set_doubleclick(p_double);
        mb->set_shift(p_shift);
        mb->set_command(p_command);
        Input::get_singleton()->parse_input_event(mb);
        static_cast<InputDefault *>(Input::get_singleton())->flush_buffered_events();
        send(mb);
    }
    void press(const Vector2 &p_pos, int p_button = BUTTON_LEFT, bool p_double = false, bool p_shift = false,
               bool p_command = false) {
        mouse_event(p_pos, p_button, true, p_double, p_shift, p_command);
    }
    void release(const Vector2 &p_pos, int p_button = BUTTON_LEFT) {
        mouse_event(p_pos, p_button, false, false, false, false);
    }
    void click(const Vector2 &p_pos, int p_button = BUTTON_LEFT, bool p_shift = false, bool p_command = false) {
        press(p_pos, p_button, false, p_shift, p_command);
        release(p_pos, p_button);
    }
    void action(const char *p_action) {
        Ref<InputEventAction> a;
        a.instance();
        a->set_action(p_action);
        a->set_pressed(true);
        send(a);
    }
    void alt_key(uint32_t p_scancode) {
        Ref<InputEventKey> k = key(p_scancode);
        k->set_alt(true);
        send(k);
    }
    void type(char32_t p_char) {
        Ref<InputEventKey> k = key(0);
        k->set_unicode(p_char);
        send(k);
    }

    // The canvas commands of the last draw: "line x,y x,y", "rect x,y wxh" (textures and plain
    // rectangles) and "box x,y wxh" (texture boxes).
    Strings commands() const {
        const RasterizerCanvas::Item *item = VisualComponents::canvas->canvas_item_owner.get(tree->get_canvas_item());
        Strings out;
        const auto p = [](const Point2 &p_point) {
            return std::to_string(int(p_point.x)) + "," + std::to_string(int(p_point.y));
        };
        const auto r = [&p](const Rect2 &p_rect) {
            return p(p_rect.position) + " " + std::to_string(int(p_rect.size.x)) + "x" +
                   std::to_string(int(p_rect.size.y));
        };
        for (int i = 0; i < item->commands.size(); i++) {
            const RasterizerCanvas::Item::Command *c = item->commands[i];
            switch (c->type) {
            case RasterizerCanvas::Item::Command::TYPE_LINE: {
                const auto *line = static_cast<const RasterizerCanvas::Item::CommandLine *>(c);
                out.push_back("line " + p(line->from) + " " + p(line->to));
            } break;
            case RasterizerCanvas::Item::Command::TYPE_RECT:
                out.push_back("rect " + r(static_cast<const RasterizerCanvas::Item::CommandRect *>(c)->rect));
                break;
            case RasterizerCanvas::Item::Command::TYPE_NINEPATCH:
                out.push_back("box " + r(static_cast<const RasterizerCanvas::Item::CommandNinePatch *>(c)->rect));
                break;
            default:
                out.push_back("other");
                break;
            }
        }
        return out;
    }
    // The texts the font drew, each as "text@x,y" (one entry per run of glyphs on one baseline).
    Strings texts() const {
        Strings out;
        float last_y = -1e9f, next_x = 0;
        for (const TextTestFont::Draw &d : font->draws) {
            const std::string glyph = text(String::chr(CharType(d.chr)));
            if (d.pos.y == last_y && d.pos.x == next_x) {
                out.back().insert(out.back().find('@'), glyph);
            } else {
                out.push_back(glyph + "@" + std::to_string(int(d.pos.x)) + "," + std::to_string(int(d.pos.y)));
            }
            last_y = d.pos.y;
            next_x = d.pos.x + font->advance;
        }
        return out;
    }
};

// -- Drawing -----------------------------------------------------------------------------------------

TEST_F(TreeInputTest, DrawsRowsGuidesSelectionArrowsAndBackgroundsToThePixel) {
    TreeItem *root = add(nullptr, "root");
    TreeItem *a = add(root, "alpha");
    add(a, "hidden");
    a->set_collapsed(true);
    TreeItem *b = add(root, "b");
    b->set_custom_bg_color(0, Color(1, 0, 0));
    root->select(0);
    draw();
    // Row by row: the guide under the cell, the selection box, the background, the fold arrow
    // (8 x 6, or 6 x 8 folded) ending at the item's indentation. The custom background of the
    // first column starts at the tree's left edge.
    EXPECT_EQ(commands(), (Strings{"line 12,20 200,20", "box 12,0 188x20", "rect 4,7 8x6", //
                                   "line 24,40 200,40", "rect 18,26 6x8",                  //
                                   "line 24,60 200,60", "rect 0,40 200x20"}));
    EXPECT_EQ(texts(), (Strings{"root@12,13", "alpha@24,33", "b@24,53"}));
    EXPECT_EQ(Rect2(root->get_meta("__focus_rect")), Rect2(12, 0, 188, 20));
    EXPECT_EQ(Rect2(b->get_meta("__focus_rect")), Rect2(24, 40, 176, 20));
}

TEST_F(TreeInputTest, DrawsRelationshipLinesAndCellButtons) {
    tree->add_constant_override("draw_relationship_lines", 1);
    tree->add_constant_override("draw_guides", 0);
    TreeItem *root = add(nullptr, "r");
    TreeItem *a = add(root, "a");
    a->add_button(0, blank_texture(8, 8), 7);
    a->add_button(0, blank_texture(8, 8), 8, true);
    draw();
    // a's buttons from the right edge: the disabled one (8 + 4 padding) at x 188, then a gap of 4,
    // the other at 172; each texture sits inside its padding (2, 2) and is centred in the row.
    // Then the line from the child to the parent's arrow column (x 12 - 8 / 2) and up to the row.
    EXPECT_EQ(commands(),
              (Strings{"rect 4,7 8x6", "rect 190,26 8x8", "rect 174,26 8x8", "line 24,30 8,30", "line 8,30 8,20"}));

    // A held press on the enabled button draws its pressed background over the whole row height.
    press(Vector2(180, 30));
    EXPECT_EQ(tree->get_pressed_button(), 0);
    draw();
    EXPECT_EQ(commands()[1], "rect 190,26 8x8");
    EXPECT_EQ(commands()[2], "box 172,20 12x20");
    release(Vector2(180, 30));
}

TEST_F(TreeInputTest, RangeCellsShowTheirOptionOrTheirValue) {
    struct Case {
        const char *options; // empty: a number with the step below
        double step;
        double value;
        bool editable;
        const char *suffix;
        Strings expected;
    };
    const Case cases[] = {
        {"Low,Medium:5,High", 0, 0, true, "", {"Low@12,13"}},
        {"Low,Medium:5,High", 0, 5, true, "", {"Medium@12,13"}},
        {"Low,Medium:5,High", 0, 2, true, "kg", {"High kg@12,13"}},
        {"Low,Medium:5,High", 0, 1, true, "", {"(Other)@12,13"}},
        {"Low,Medium:5,High", 0, 0, false, "", {}}, // an option list that cannot be edited shows nothing
        {"", 0.01, 3.14159, false, "", {"3.14@12,13"}},
        {"", 1, 3.14159, true, "m", {"3 m@12,13"}},
    };
    TreeItem *root = add(nullptr, "");
    for (const Case &c : cases) {
        root->set_cell_mode(0, TreeItem::CELL_MODE_RANGE);
        if (c.options[0] != '\0') {
            root->set_text(0, c.options);
        } else {
            root->set_range_config(0, 0, 10, c.step);
        }
        root->set_editable(0, c.editable);
        root->set_suffix(0, c.suffix);
        root->set_range(0, c.value);
        draw();
        EXPECT_EQ(texts(), c.expected) << c.options << " " << c.value;
    }
}

// -- Selection ---------------------------------------------------------------------------------------

TEST_F(TreeInputTest, SingleAndRowModesSelectFromCodeWithTheirSignals) {
    tree->set_columns(2);
    TreeItem *root = add(nullptr, "r");
    TreeItem *a = add(root, "a");
    TreeItem *b = add(root, "b");

    a->select(0);
    EXPECT_EQ(take(), (Strings{"cell_selected()", "item_selected()"}));
    b->select(1);
    EXPECT_EQ(take(), (Strings{"cell_selected()", "item_selected()"}));
    EXPECT_FALSE(a->is_selected(0));
    EXPECT_TRUE(b->is_selected(1));
    EXPECT_EQ(tree->get_selected(), b);
    EXPECT_EQ(tree->get_selected_column(), 1);

    b->select(1); // already selected: nothing
    EXPECT_TRUE(take().empty());
    tree->set_allow_reselect(true);
    b->select(1);
    EXPECT_EQ(take(), (Strings{"cell_selected()", "item_selected()"}));
    tree->set_allow_reselect(false);

    // Row mode: every selectable cell of the row, one signal, cursor column 0; a cell that is not
    // selectable keeps its flag through the walk.
    tree->set_select_mode(Tree::SELECT_ROW);
    b->set_selectable(1, false);
    a->select(1);
    EXPECT_EQ(take(), (Strings{"item_selected()"}));
    EXPECT_TRUE(a->is_selected(0));
    EXPECT_TRUE(a->is_selected(1));
    b->set_selectable(1, true);
    EXPECT_TRUE(b->is_selected(1)); // kept while it could not be selected
    EXPECT_EQ(tree->get_selected_column(), 0);
    a->select(0);
    EXPECT_TRUE(take().empty());

    // Multi mode from code: the flag and the cursor column only, no signal.
    tree->set_select_mode(Tree::SELECT_MULTI);
    root->select(1);
    EXPECT_TRUE(take().empty());
    EXPECT_TRUE(root->is_selected(1));
    EXPECT_EQ(tree->get_selected(), a);
    EXPECT_EQ(tree->get_selected_column(), 1);
}

TEST_F(TreeInputTest, MultiModeClicksSelectAddDeferAndSelectRanges) {
    tree->set_select_mode(Tree::SELECT_MULTI);
    TreeItem *root = add(nullptr, "r");
    TreeItem *a = add(root, "a");
    TreeItem *b = add(root, "b");
    TreeItem *c = add(root, "c");
    draw();
    const std::string na = name(a), nb = name(b), nc = name(c), nr = name(root);

    click(Vector2(100, 30));
    EXPECT_EQ(take(), (Strings{"cell_selected()", "multi_selected(" + na + ",0,True)"}));
    click(Vector2(100, 70), BUTTON_LEFT, false, true); // command: added, the cursor stays
    EXPECT_EQ(take(), (Strings{"multi_selected(" + nc + ",0,True)"}));
    EXPECT_EQ(tree->get_selected(), a);

    // Two cells selected: a plain press waits for the release, which keeps only the target.
    press(Vector2(100, 50));
    EXPECT_TRUE(take().empty());
    release(Vector2(100, 50));
    EXPECT_EQ(take(), (Strings{"multi_selected(" + na + ",0,False)", "cell_selected()",
                               "multi_selected(" + nb + ",0,True)", "multi_selected(" + nc + ",0,False)"}));

    // Shift: from the clicked item to the cursor item, both included, the cursor unmoved.
    click(Vector2(100, 10), BUTTON_LEFT, true);
    EXPECT_EQ(take(), (Strings{"multi_selected(" + nr + ",0,True)", "multi_selected(" + na + ",0,True)"}));
    EXPECT_TRUE(b->is_selected(0));
    EXPECT_FALSE(c->is_selected(0));
    EXPECT_EQ(tree->get_selected(), b);
}

TEST_F(TreeInputTest, FoldingTheCursorsAncestorMovesTheSelectionBeforeReportingTheFold) {
    TreeItem *root = add(nullptr, "r");
    TreeItem *a = add(root, "a");
    TreeItem *a1 = add(a, "a1");
    a1->select(0);
    take();
    a->set_collapsed(true);
    EXPECT_EQ(take(), (Strings{"cell_selected()", "item_selected()", "item_collapsed(" + name(a) + ")"}));
    EXPECT_EQ(tree->get_selected(), a);
    EXPECT_FALSE(a1->is_selected(0));
    EXPECT_EQ(tree->get_next_selected(nullptr), a);
    EXPECT_EQ(tree->get_next_selected(a), nullptr);
}

// Handlers that change the items while the signals of one walk are delivered: the walk has
// finished before the first handler runs, and a signal about an item freed meanwhile is dropped.
TEST_F(TreeInputTest, HandlersMayFreeOrRemoveItemsWhileAWalkReports) {
    enum Change { REMOVE_SIBLING, FREE_NEXT, FREE_TREE };
    for (Change change : {REMOVE_SIBLING, FREE_NEXT, FREE_TREE}) {
        SCOPED_TRACE(int(change));
        if (!tree) {
            tree = in_tree<Tree>(Size2(200, 200));
            tree->add_font_override("font", font);
            log->listen(tree, "multi_selected");
        }
        tree->clear();
        tree->set_select_mode(Tree::SELECT_MULTI);
        TreeItem *root = add(nullptr, "r");
        TreeItem *a = add(root, "a");
        TreeItem *b = add(root, "b");
        TreeItem *c = add(root, "c");
        a->select(0);
        b->select(0);
        c->select(0);
        draw();
        const std::string nb = name(b), nc = name(c);
        take();
        bool done = false;
        log->on_delivery = [&]() {
            if (done) {
                return;
            }
            done = true;
            if (change == REMOVE_SIBLING) {
                root->remove_child(b); // b's next link is cut: a walk still under way would stop here
            } else if (change == FREE_NEXT) {
                memdelete(c);
            } else {
                memdelete(tree);
                tree = nullptr;
            }
        };
        {
            ReportCounter reports;   // freeing the tree inside its own signal is reported, and survived
            click(Vector2(100, 30)); // three selected: the selection of a alone waits for the release
            EXPECT_EQ(reports.count(), change == FREE_TREE ? 1 : 0);
        }
        log->on_delivery = nullptr;
        if (change == REMOVE_SIBLING) {
            EXPECT_EQ(take(), (Strings{"multi_selected(" + nb + ",0,False)", "multi_selected(" + nc + ",0,False)"}));
            EXPECT_FALSE(c->is_selected(0));
            EXPECT_TRUE(a->is_selected(0));
            memdelete(b);
        } else if (change == FREE_NEXT) {
            EXPECT_EQ(take(), (Strings{"multi_selected(" + nb + ",0,False)"}));
            EXPECT_FALSE(b->is_selected(0));
        } else {
            EXPECT_EQ(take(), (Strings{"multi_selected(" + nb + ",0,False)"}));
        }
    }
}

// -- Mouse -------------------------------------------------------------------------------------------

TEST_F(TreeInputTest, ClicksFoldActivateAndReportEmptySpace) {
    TreeItem *root = add(nullptr, "r");
    TreeItem *a = add(root, "a");
    add(a, "a1");
    TreeItem *b = add(root, "b");
    draw();

    click(Vector2(17, 30)); // a's fold zone, x 12 to 23
    EXPECT_EQ(take(), (Strings{"item_collapsed(" + name(a) + ")"}));
    EXPECT_TRUE(a->is_collapsed());
    click(Vector2(17, 50)); // b has no children: its fold zone does nothing
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(tree->get_selected(), nullptr);

    press(Vector2(100, 50), BUTTON_LEFT, true); // a double click on a cell that is not editable
    release(Vector2(100, 50));
    EXPECT_EQ(take(), (Strings{"item_activated()"}));
    EXPECT_EQ(tree->get_selected(), nullptr);

    click(Vector2(100, 50));
    EXPECT_EQ(take(), (Strings{"cell_selected()", "item_selected()"}));
    EXPECT_EQ(tree->get_selected(), b);
    click(Vector2(100, 150)); // below the rows
    EXPECT_EQ(take(), (Strings{"nothing_selected()"}));
    click(Vector2(100, 150), BUTTON_RIGHT);
    EXPECT_EQ(take(), (Strings{"empty_rmb((100, 150))"}));

    tree->clear();
    click(Vector2(100, 150), BUTTON_RIGHT);
    EXPECT_TRUE(take().empty());
    tree->set_allow_rmb_select(true);
    click(Vector2(100, 150), BUTTON_RIGHT);
    EXPECT_EQ(take(), (Strings{"empty_tree_rmb_selected((100, 150))"}));
}

TEST_F(TreeInputTest, CellButtonsReportOnReleaseUnlessDisabled) {
    TreeItem *root = add(nullptr, "r");
    TreeItem *a = add(root, "a");
    a->add_button(0, blank_texture(8, 8), 7);
    a->add_button(0, blank_texture(8, 8), 8, true);
    draw();

    press(Vector2(195, 30)); // the disabled one
    EXPECT_EQ(tree->get_pressed_button(), -1);
    release(Vector2(195, 30));
    EXPECT_TRUE(take().empty());

    press(Vector2(180, 30));
    EXPECT_TRUE(take().empty());
    release(Vector2(100, 90));
    EXPECT_EQ(take(), (Strings{"button_pressed(" + name(a) + ",0,7)"}));
    EXPECT_EQ(tree->get_selected(), nullptr); // a button press selects nothing
}

TEST_F(TreeInputTest, CheckCellsToggleOnAnyButtonAndRangeArrowsStep) {
    TreeItem *root = add(nullptr, "r");
    root->set_cell_mode(0, TreeItem::CELL_MODE_CHECK);
    root->set_editable(0, true);
    TreeItem *a = add(root, "");
    a->set_cell_mode(0, TreeItem::CELL_MODE_RANGE);
    a->set_range_config(0, 0, 10, 1);
    a->set_range(0, 5);
    a->set_editable(0, true);
    draw();

    click(Vector2(100, 10), BUTTON_RIGHT); // no right-button selection, but the check still toggles
    EXPECT_EQ(take(), (Strings{"item_edited()"}));
    EXPECT_TRUE(root->is_checked(0));
    EXPECT_EQ(tree->get_selected(), nullptr);

    // a's cell spans x 24 to 199, 176 wide: its arrows are the last 10 (half the row height).
    click(Vector2(195, 25)); // upper half: one step up
    EXPECT_DOUBLE_EQ(a->get_range(0), 6);
    click(Vector2(195, 35), BUTTON_RIGHT); // lower half, right button: to the minimum
    EXPECT_DOUBLE_EQ(a->get_range(0), 0);
    EXPECT_EQ(take(), (Strings{"cell_selected()", "item_selected()", "item_edited()", "item_edited()"}));
}

TEST_F(TreeInputTest, TitlesCustomCellsAndRangeDrags) {
    tree->set_column_titles_visible(true); // 12 of font + 8 of the title box's margins: rows start at y 20
    TreeItem *root = add(nullptr, "r");
    root->set_cell_mode(0, TreeItem::CELL_MODE_CUSTOM);
    root->set_editable(0, true);
    TreeItem *a = add(root, "");
    a->set_cell_mode(0, TreeItem::CELL_MODE_RANGE);
    a->set_range_config(0, 0, 100, 1);
    a->set_range(0, 5);
    a->set_editable(0, true);
    draw();

    click(Vector2(100, 5));
    EXPECT_EQ(take(), (Strings{"column_title_pressed(0)"}));

    // A custom cell asks for its popup (not on its arrow) and reports the edit at once.
    click(Vector2(100, 30));
    EXPECT_EQ(take(), (Strings{"cell_selected()", "item_selected()", "custom_popup_edited(False)", "item_edited()"}));
    EXPECT_EQ(tree->get_custom_popup_rect(), Rect2(12, 40, 200, 20));
    EXPECT_EQ(tree->get_edited(), root);

    // A press on a range cell away from its arrows, then a vertical drag: up by 10 pixels adds
    // 0.1 x 10^1.8 = 6.31 steps, down by 10 takes them off again.
    const auto drag = [this](const Vector2 &p_pos, float p_dy) {
        Ref<InputEventMouseMotion> m = motion(p_pos, Vector2(0, p_dy));
        m->set_button_mask(BUTTON_MASK_LEFT);
        send(m);
    };
    press(Vector2(100, 50));
    take();
    drag(Vector2(100, 51), 1); // within 2 pixels of the press: nothing
    EXPECT_DOUBLE_EQ(a->get_range(0), 5);
    drag(Vector2(100, 55), 4); // starts the drag from 5
    drag(Vector2(100, 45), -10);
    EXPECT_DOUBLE_EQ(a->get_range(0), 11);
    drag(Vector2(100, 55), 10);
    EXPECT_DOUBLE_EQ(a->get_range(0), 5);
    EXPECT_EQ(take(), (Strings{"item_edited()", "item_edited()"}));
    release(Vector2(100, 55)); // ends the drag: no editor opens
    EXPECT_FALSE(Object::cast_to<LineEdit>(tree->get_child(1))->is_visible());
    EXPECT_TRUE(take().empty());
}

TEST_F(TreeInputTest, TheWheelScrollsAnEighthOfThePage) {
    TreeItem *root = add(nullptr, "r");
    for (int i = 0; i < 20; i++) {
        add(root, "item");
    }
    draw();
    VScrollBar *bar = tree->get_v_scroll();
    ASSERT_TRUE(bar->is_visible());
    const double page = bar->get_page();
    click(Vector2(100, 100), BUTTON_WHEEL_DOWN);
    EXPECT_DOUBLE_EQ(bar->get_value(), page / 8);
    click(Vector2(100, 100), BUTTON_WHEEL_UP);
    click(Vector2(100, 100), BUTTON_WHEEL_UP);
    EXPECT_DOUBLE_EQ(bar->get_value(), 0);
}

TEST_F(TreeInputTest, DraggingNearAnEdgeScrollsEachPhysicsStep) {
    tree->add_constant_override("scroll_border", 20);
    TreeItem *root = add(nullptr, "r");
    for (int i = 0; i < 30; i++) {
        add(root, "item");
    }
    draw();
    VScrollBar *bar = tree->get_v_scroll();
    bar->set_value(50);
    Ref<InputEventMouseMotion> near_top = motion(Vector2(100, 3));
    near_top->set_global_position(Vector2(100, 3));
    Input::get_singleton()->parse_input_event(near_top);
    static_cast<InputDefault *>(Input::get_singleton())->flush_buffered_events();

    tree->set_drop_mode_flags(Tree::DROP_MODE_ON_ITEM);
    tree->notification(Node::NOTIFICATION_DRAG_BEGIN);
    frame(); // 3 pixels below the top edge: (3 - 20) x 12 (the speed) / 60 per step
    EXPECT_NEAR(bar->get_value(), 50 - 3.4, 1e-4);
    frame();
    EXPECT_NEAR(bar->get_value(), 50 - 6.8, 1e-4);
    tree->notification(Node::NOTIFICATION_DRAG_END);
    frame();
    EXPECT_NEAR(bar->get_value(), 50 - 6.8, 1e-4);
    EXPECT_EQ(tree->get_drop_mode_flags(), 0); // after every drag
}

// -- Keyboard ----------------------------------------------------------------------------------------

TEST_F(TreeInputTest, ArrowKeysWalkVisibleSelectableItems) {
    TreeItem *root = add(nullptr, "r");
    TreeItem *a = add(root, "a");
    TreeItem *a1 = add(a, "a1");
    a->set_collapsed(true);
    TreeItem *b = add(root, "b");
    TreeItem *c = add(root, "c");
    c->set_selectable(0, false);
    TreeItem *d = add(root, "d");
    root->select(0);
    draw();
    take();

    const Strings selected{"cell_selected()", "item_selected()"};
    action("ui_down");
    EXPECT_EQ(tree->get_selected(), a);
    action("ui_down"); // the folded children are skipped
    EXPECT_EQ(tree->get_selected(), b);
    action("ui_down"); // c cannot be selected
    EXPECT_EQ(tree->get_selected(), d);
    EXPECT_EQ(take(), (Strings{selected[0], selected[1], selected[0], selected[1], selected[0], selected[1]}));
    action("ui_down"); // the last one: nothing
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(tree->get_selected(), d);
    action("ui_up");
    action("ui_up");
    EXPECT_EQ(tree->get_selected(), a);
    take();

    action("ui_right"); // folded: unfolds
    EXPECT_EQ(take(), (Strings{"item_collapsed(" + name(a) + ")"}));
    action("ui_right"); // unfolded: on to the next visible item
    EXPECT_EQ(tree->get_selected(), a1);
    action("ui_left"); // a leaf in one column: up to the parent
    EXPECT_EQ(tree->get_selected(), a);
    action("ui_left"); // unfolded parent: folds
    EXPECT_TRUE(a->is_collapsed());
    EXPECT_EQ(take(), (Strings{selected[0], selected[1], selected[0], selected[1], "item_collapsed(" + name(a) + ")"}));

    action("ui_page_down"); // ten visible items at most: stops at the last selectable one
    EXPECT_EQ(tree->get_selected(), d);
}

TEST_F(TreeInputTest, AltArrowsFoldAndUnfoldOnlyTheCursorsSubtree) {
    // r: p [q [q1 [q1a]]], s [s1]; q is p's last child, so the item after q's subtree is s.
    TreeItem *root = add(nullptr, "r");
    TreeItem *p = add(root, "p");
    TreeItem *q = add(p, "q");
    TreeItem *q1 = add(q, "q1");
    add(q1, "q1a");
    TreeItem *s = add(root, "s");
    add(s, "s1");
    TreeItem *leaf = add(root, "leaf");
    add(root, "after");
    q->set_collapsed(true);
    q1->set_collapsed(true);
    s->set_collapsed(true);

    q->select(0);
    alt_key(KEY_RIGHT);
    EXPECT_FALSE(q->is_collapsed());
    EXPECT_FALSE(q1->is_collapsed());
    EXPECT_TRUE(s->is_collapsed()); // outside q's subtree

    s->set_collapsed(false);
    alt_key(KEY_LEFT);
    EXPECT_TRUE(q->is_collapsed());
    EXPECT_TRUE(q1->is_collapsed());
    EXPECT_FALSE(s->is_collapsed());

    // A leaf with a next sibling has no first child to walk from.
    leaf->select(0);
    alt_key(KEY_RIGHT);
    alt_key(KEY_LEFT);
    EXPECT_EQ(tree->get_selected(), leaf);
    EXPECT_FALSE(s->is_collapsed());
}

TEST_F(TreeInputTest, TypedLettersSearchByPrefix) {
    TreeItem *root = add(nullptr, "r");
    add(root, "alpha");
    TreeItem *bar = add(root, "bar");
    TreeItem *bob = add(root, "bob");
    TreeItem *beta = add(root, "Beta");
    type('b');
    EXPECT_EQ(tree->get_selected(), bar);
    type('o'); // "bo" within the interval
    EXPECT_EQ(tree->get_selected(), bob);
    send(key(KEY_F1)); // a key without a character ends the search
    type('b');         // a new search, case ignored
    EXPECT_EQ(tree->get_selected(), beta);
    type('b'); // the same letter again: the next item that begins with it, round past the last
    EXPECT_EQ(tree->get_selected(), bar);
}

// -- Editing -----------------------------------------------------------------------------------------

TEST_F(TreeInputTest, EditSelectedTogglesChecksAndRefusesIconsAndNoCursor) {
    {
        ReportCounter reports;
        EXPECT_FALSE(tree->edit_selected());
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().message, "No item selected.");
    }
    TreeItem *root = add(nullptr, "r");
    root->set_cell_mode(0, TreeItem::CELL_MODE_CHECK);
    root->set_editable(0, true);
    root->select(0);
    take();
    EXPECT_TRUE(tree->edit_selected());
    EXPECT_TRUE(root->is_checked(0));
    EXPECT_EQ(take(), (Strings{"item_edited()"}));
    EXPECT_EQ(tree->get_edited(), root);

    root->set_cell_mode(0, TreeItem::CELL_MODE_ICON);
    EXPECT_FALSE(tree->edit_selected());
    root->set_editable(0, false);
    root->set_cell_mode(0, TreeItem::CELL_MODE_STRING);
    EXPECT_FALSE(tree->edit_selected()); // not editable
    EXPECT_TRUE(take().empty());
}

TEST_F(TreeInputTest, LineEditorCommitsTextAndSteppedClampedRanges) {
    TreeItem *root = add(nullptr, "r");
    root->set_editable(0, true);
    root->select(0);
    draw();
    LineEdit *line = Object::cast_to<LineEdit>(tree->get_child(1));
    HSlider *slider = Object::cast_to<HSlider>(tree->get_child(2));
    ASSERT_TRUE(line && slider);
    take();

    EXPECT_TRUE(tree->edit_selected());
    EXPECT_TRUE(line->is_visible());
    EXPECT_EQ(text(line->get_text()), "r");
    EXPECT_FALSE(slider->is_visible());
    (void)tree->call("_text_editor_enter", String("renamed"));
    EXPECT_EQ(text(root->get_text(0)), "renamed");
    EXPECT_FALSE(line->is_visible());
    EXPECT_EQ(take(), (Strings{"item_edited()"}));

    struct Case {
        double max, step;
        const char *entered;
        double stored;
    };
    const Case cases[] = {
        {2, 0.5, "2.26", 2},   // rounded to 2.5, then clamped
        {2, 0, "2.26", 2},     // clamped
        {10, 0, "2.26", 2.26}, // as entered
        {10, 0.5, "-3", 0},    // below the minimum
        {10, 0.5, "3.24", 3},  // nearest multiple
    };
    root->set_cell_mode(0, TreeItem::CELL_MODE_RANGE);
    for (const Case &c : cases) {
        root->set_range_config(0, 0, c.max, c.step);
        root->set_range(0, 1);
        EXPECT_TRUE(tree->edit_selected());
        EXPECT_TRUE(slider->is_visible());
        EXPECT_DOUBLE_EQ(slider->get_max(), c.max);
        EXPECT_TRUE(take().empty()); // setting the slider up reports nothing
        (void)tree->call("_text_editor_enter", String(c.entered));
        EXPECT_DOUBLE_EQ(root->get_range(0), c.stored) << c.entered;
        EXPECT_EQ(take(), (Strings{"item_edited()"}));
    }

    // The slider commits every change as it is.
    root->set_range_config(0, 0, 10, 0.25);
    EXPECT_TRUE(tree->edit_selected());
    take();
    slider->set_value(4.25);
    EXPECT_DOUBLE_EQ(root->get_range(0), 4.25);
    EXPECT_EQ(take(), (Strings{"item_edited()"}));

    // An outside click commits the line editor, one on the slider does not.
    line->set_text("7");
    Ref<InputEventMouseMotion> over_slider = motion(slider->get_global_position() + Vector2(2, 0));
    over_slider->set_global_position(over_slider->get_position());
    Input::get_singleton()->parse_input_event(over_slider);
    static_cast<InputDefault *>(Input::get_singleton())->flush_buffered_events();
    (void)tree->call("_text_editor_modal_close");
    EXPECT_DOUBLE_EQ(root->get_range(0), 4.25);
    Ref<InputEventMouseMotion> away = motion(Vector2(150, 150));
    away->set_global_position(Vector2(150, 150));
    Input::get_singleton()->parse_input_event(away);
    static_cast<InputDefault *>(Input::get_singleton())->flush_buffered_events();
    (void)tree->call("_text_editor_modal_close");
    EXPECT_DOUBLE_EQ(root->get_range(0), 7);

    // A string cell edited next: the slider stays hidden where it was, and a click there commits.
    root->set_cell_mode(0, TreeItem::CELL_MODE_STRING);
    EXPECT_TRUE(tree->edit_selected());
    EXPECT_FALSE(slider->is_visible());
    line->set_text("done");
    Input::get_singleton()->parse_input_event(over_slider);
    static_cast<InputDefault *>(Input::get_singleton())->flush_buffered_events();
    (void)tree->call("_text_editor_modal_close");
    EXPECT_EQ(text(root->get_text(0)), "done");
}

TEST_F(TreeInputTest, OptionListsEditThroughTheMenu) {
    TreeItem *root = add(nullptr, "");
    root->set_cell_mode(0, TreeItem::CELL_MODE_RANGE);
    root->set_text(0, "Low,Mid:5,High");
    root->set_editable(0, true);
    root->select(0);
    draw();
    take();
    PopupMenu *menu = Object::cast_to<PopupMenu>(tree->get_child(0));
    ASSERT_NE(menu, nullptr);

    EXPECT_TRUE(tree->edit_selected());
    ASSERT_EQ(menu->get_item_count(), 3);
    EXPECT_EQ(text(menu->get_item_text(1)), "Mid");
    EXPECT_EQ(menu->get_item_id(0), 0);
    EXPECT_EQ(menu->get_item_id(1), 5);
    EXPECT_EQ(menu->get_item_id(2), 2);
    EXPECT_TRUE(take().empty()); // nothing until an entry is chosen
    (void)tree->call("_popup_select", 5);
    EXPECT_DOUBLE_EQ(root->get_range(0), 5);
    EXPECT_EQ(take(), (Strings{"item_edited()"}));
}

TEST_F(TreeInputTest, PressOnAnEditableStringCellOpensTheEditorOnReleaseInside) {
    TreeItem *root = add(nullptr, "r");
    root->set_editable(0, true);
    draw();
    LineEdit *line = Object::cast_to<LineEdit>(tree->get_child(1));
    press(Vector2(100, 10)); // selects: the editor waits for the release
    EXPECT_EQ(take(), (Strings{"cell_selected()", "item_selected()"}));
    release(Vector2(100, 150)); // outside the cell
    EXPECT_EQ(take(), (Strings{"item_double_clicked()"}));
    EXPECT_FALSE(line->is_visible());
    click(Vector2(100, 10));
    EXPECT_TRUE(line->is_visible());
    EXPECT_EQ(text(line->get_text()), "r");
    EXPECT_TRUE(take().empty());
}

} // namespace

// A handler of the vertical bar's changes, reached from the wheel or from showing the cursor, may
// free the tree: nothing touches it afterwards (the sanitizer run shows no read of the freed tree).
TEST_F(TreeInputTest, ABarHandlerThatFreesTheTreeEndsTheCallThatReachedIt) {
    TreeItem *first = nullptr;
    struct Case {
        const char *name;
        std::function<void()> prepare;
        std::function<void()> act;
    };
    const Case cases[] = {
            {"wheel", nullptr, [&] { press(Vector2(100, 100), BUTTON_WHEEL_DOWN); }},
            {"cursor shown",
             [&] {
                 tree->get_v_scroll()->set_value(1000); // the first item above the view
                 first->select(0);
             },
             [&] { tree->ensure_cursor_is_visible(); }},
    };
    for (const Case &c : cases) {
        if (tree) {
            memdelete(tree); // a case whose signal never came
        }
        build_tree();
        TreeItem *root = add(nullptr, "r");
        first = add(root, "first");
        for (int i = 0; i < 30; i++) {
            add(root, "item");
        }
        draw();
        ASSERT_TRUE(tree->get_v_scroll()->is_visible()) << c.name;
        if (c.prepare) {
            c.prepare();
        }
        expect_free_in_handler_ends_call(tree, tree->get_v_scroll(), "value_changed", c.act, c.name);
        flush(); // calls deferred to the freed tree go nowhere
    }
}
