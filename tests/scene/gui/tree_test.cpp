// Tree and TreeItem: item creation and links, display-order traversal, moving, removing and
// deleting items (also deeper than the recursion limit and while a handler frees them), cells and
// their values, buttons, column layout and point queries with the test font and the default
// theme, and what scripts see of both classes.
#include "scene/gui/tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object/message_queue.h"
#include "scene/gui/scroll_bar.h"
#include "scene/resources/style_box.h"
#include "tests/scene/2d/sprite_test_utils.h"
#include "tests/scene/gui/text_test_font.h"
#include "tests/test_utils/report_counter.h"

namespace {

using Names = std::vector<std::string>;

std::string name_of(TreeItem *p_item) {
    return p_item ? p_item->get_text(0).utf8().get_data() : "null";
}

// A tree outside any scene tree: the hierarchy needs neither a theme nor a viewport.
class TreeItemsTest : public ::testing::Test {
protected:
    Tree *tree = nullptr;

    void SetUp() override { tree = memnew(Tree); }
    void TearDown() override {
        if (tree) {
            memdelete(tree);
        }
    }
    TreeItem *add(TreeItem *p_parent, const char *p_text, int p_idx = -1) {
        TreeItem *item = tree->create_item(p_parent, p_idx);
        if (item) {
            item->set_text(0, p_text);
        }
        return item;
    }
    static Names children(TreeItem *p_parent) {
        Names out;
        for (TreeItem *c = p_parent->get_children(); c; c = c->get_next()) {
            out.push_back(name_of(c));
        }
        return out;
    }
    // The walk from p_from by get_next_visible (or get_prev_visible), at most 20 steps.
    static Names walk(TreeItem *p_from, bool p_forward, bool p_wrap = false) {
        Names out;
        for (TreeItem *item = p_from; item && out.size() < 20;) {
            out.push_back(name_of(item));
            item = p_forward ? item->get_next_visible(p_wrap) : item->get_prev_visible(p_wrap);
            if (item == p_from) {
                out.push_back(name_of(item));
                break;
            }
        }
        return out;
    }
};

// root
//   a
//     a1
//     a2
//   b (collapsed)
//     b1
//   c
class TreeTraversalTest : public TreeItemsTest {
protected:
    TreeItem *root = nullptr, *a = nullptr, *a1 = nullptr, *a2 = nullptr, *b = nullptr, *b1 = nullptr,
             *c = nullptr;

    void SetUp() override {
        TreeItemsTest::SetUp();
        root = add(nullptr, "root");
        a = add(nullptr, "a"); // a null parent means the root once there is one
        a1 = add(a, "a1");
        a2 = add(a, "a2");
        b = add(root, "b");
        b1 = add(b, "b1");
        c = add(root, "c");
        b->set_collapsed(true);
    }
};

TEST_F(TreeItemsTest, CreateItemMakesTheRootThenAppendsOrInsertsAtTheIndex) {
    TreeItem *root = tree->create_item();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(tree->get_root(), root);
    EXPECT_EQ(root->get_parent(), nullptr);

    struct Case {
        int index;
        Names expected;
    };
    const Case cases[] = {
        {0, {"new", "A", "B"}}, {1, {"A", "new", "B"}}, {2, {"A", "B", "new"}},
        {7, {"A", "B", "new"}}, {-1, {"A", "B", "new"}},
    };
    for (const Case &k : cases) {
        TreeItem *parent = add(root, "parent");
        add(parent, "A");
        add(parent, "B");
        TreeItem *item = add(parent, "new", k.index);
        EXPECT_EQ(children(parent), k.expected) << "index " << k.index;
        EXPECT_EQ(item->get_parent(), parent);
        // Appending afterwards still goes to the end, whatever the insertion did.
        add(parent, "end");
        Names with_end = k.expected;
        with_end.push_back("end");
        EXPECT_EQ(children(parent), with_end) << "index " << k.index;
    }
}

TEST_F(TreeItemsTest, NewItemsHaveOneDefaultCellPerColumn) {
    tree->set_columns(3);
    TreeItem *item = tree->create_item();
    for (int column = 0; column < 3; column++) {
        EXPECT_TRUE(item->is_selectable(column));
        EXPECT_EQ(item->get_cell_mode(column), TreeItem::CELL_MODE_STRING);
        Dictionary range = item->get_range_config(column);
        EXPECT_EQ(double(range["max"]), 100.0);
        EXPECT_EQ(double(range["step"]), 1.0);
    }
    ReportCounter reports;
    EXPECT_EQ(item->get_text(3), "");
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Index p_column = 3 is out of bounds (cells.size() = 3).");

    // Growing the columns later gives every item, old and new, the same count.
    TreeItem *child = tree->create_item(item);
    tree->set_columns(5);
    item->set_text(4, "four");
    child->set_text(4, "four");
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(child->get_range_config(4)["max"], Variant(100.0));
}

TEST_F(TreeTraversalTest, NextVisibleSkipsCollapsedChildrenAndWrapsToTheRoot) {
    EXPECT_EQ(walk(root, true), (Names{"root", "a", "a1", "a2", "b", "c"}));
    EXPECT_EQ(c->get_next_visible(), nullptr);
    EXPECT_EQ(c->get_next_visible(true), root);
    EXPECT_EQ(b->get_next_visible(), c); // collapsed: its child is skipped
    EXPECT_EQ(b1->get_next_visible(), c);

    tree->set_hide_root(true);
    EXPECT_EQ(c->get_next_visible(true), root); // also when the root is hidden
}

TEST_F(TreeTraversalTest, PrevVisibleEntersTheLastUnfoldedChildAndStopsUnderAHiddenRoot) {
    EXPECT_EQ(walk(c, false), (Names{"c", "b", "a2", "a1", "a", "root"}));
    EXPECT_EQ(root->get_prev_visible(), nullptr);
    EXPECT_EQ(root->get_prev_visible(true), c); // the last item in display order

    b->set_collapsed(false);
    EXPECT_EQ(c->get_prev_visible(), b1);

    tree->set_hide_root(true);
    EXPECT_EQ(a->get_prev_visible(), nullptr);
    EXPECT_EQ(a->get_prev_visible(true), nullptr);
    EXPECT_EQ(a1->get_prev_visible(), a);
}

TEST_F(TreeTraversalTest, SiblingLinks) {
    EXPECT_EQ(a->get_prev(), nullptr);
    EXPECT_EQ(c->get_prev(), b);
    EXPECT_EQ(root->get_prev(), nullptr);
    EXPECT_EQ(a->get_next(), b);
    EXPECT_EQ(c->get_next(), nullptr);
    EXPECT_EQ(root->get_children(), a);
}

TEST_F(TreeTraversalTest, MovesReorderSiblingsAndKeepAppendingAtTheEnd) {
    c->move_to_top();
    EXPECT_EQ(children(root), (Names{"c", "a", "b"}));
    c->move_to_top(); // already first
    root->move_to_top(); // no parent
    EXPECT_EQ(children(root), (Names{"c", "a", "b"}));

    c->move_to_bottom();
    EXPECT_EQ(children(root), (Names{"a", "b", "c"}));
    c->move_to_bottom(); // already last
    EXPECT_EQ(children(root), (Names{"a", "b", "c"}));

    a->move_to_bottom();
    add(root, "d");
    EXPECT_EQ(children(root), (Names{"b", "c", "a", "d"}));
    // The last child moved to the top: the one before it is the last now.
    root->get_children()->get_next()->get_next()->get_next()->move_to_top();
    add(root, "e");
    EXPECT_EQ(children(root), (Names{"d", "b", "c", "a", "e"}));
}

TEST_F(TreeTraversalTest, RemoveChildDetachesADirectChildOnly) {
    ReportCounter reports;
    root->remove_child(a1); // a grandchild
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Method failed.");
    EXPECT_EQ(reports.last().function, "remove_child");
    EXPECT_EQ(children(a), (Names{"a1", "a2"}));

    root->remove_child(nullptr);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(1), "Parameter \"p_item\" is null.");

    root->remove_child(c); // the last child: appending must not link behind it
    EXPECT_EQ(c->get_parent(), nullptr);
    EXPECT_EQ(c->get_next(), nullptr);
    add(root, "d");
    EXPECT_EQ(children(root), (Names{"a", "b", "d"}));

    root->remove_child(a);
    EXPECT_EQ(children(a), (Names{"a1", "a2"})); // keeps its own children
    EXPECT_EQ(walk(root, true), (Names{"root", "b", "d"}));
    EXPECT_EQ(reports.count(), 2);
    memdelete(a);
    memdelete(c);
}

TEST_F(TreeTraversalTest, RemovingOrFreeingASubtreeClearsTheTreesReferencesIntoIt) {
    tree->_emit_item_edited(0, a1);
    ASSERT_EQ(tree->get_edited(), a1);
    root->remove_child(a);
    EXPECT_EQ(tree->get_edited(), nullptr);
    EXPECT_EQ(tree->get_edited_column(), 0); // the column keeps its value

    tree->_emit_item_edited(1, b1);
    memdelete(b);
    EXPECT_EQ(tree->get_edited(), nullptr);
    EXPECT_EQ(tree->get_edited_column(), 1);
    EXPECT_EQ(children(root), (Names{"c"}));

    memdelete(root);
    EXPECT_EQ(tree->get_root(), nullptr);
    memdelete(a);
}

TEST_F(TreeTraversalTest, ADetachedItemOutlivesItsTree) {
    root->remove_child(a);
    memdelete(tree);
    tree = nullptr;
    EXPECT_EQ(a->get_tree(), nullptr);
    EXPECT_EQ(a1->get_tree(), nullptr);
    // None of these may reach the deleted tree.
    a1->set_text(0, "still here");
    a1->deselect(0);
    a->set_collapsed(true);
    a->remove_child(a2);
    memdelete(a2);
    EXPECT_EQ(name_of(a->get_children()), "still here");
    memdelete(a);
}

TEST_F(TreeItemsTest, AParentFromAnotherTreeIsRefused) {
    Tree *other = memnew(Tree);
    TreeItem *foreign = other->create_item();
    tree->create_item();
    ReportCounter reports;
    EXPECT_EQ(tree->create_item(foreign), nullptr);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "The parent item belongs to another tree.");
    EXPECT_EQ(foreign->get_children(), nullptr);
    memdelete(other);
}

TEST_F(TreeItemsTest, NoItemLiesDeeperThanTheLimit) {
    TreeItem *item = tree->create_item();
    for (int level = 2; level <= Tree::MAX_DEPTH; level++) {
        item = tree->create_item(item);
        ASSERT_NE(item, nullptr) << level;
    }
    ReportCounter reports;
    EXPECT_EQ(tree->create_item(item), nullptr); // level 1025
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(item->get_children(), nullptr);

    // The walks over the whole chain run without recursion.
    item->set_selectable(0, true);
    EXPECT_EQ(TreeItem::_count_selected_items(tree->get_root()), 0);
    tree->set_columns(2);
    EXPECT_EQ(item->get_button_count(1), 0);
    EXPECT_EQ(reports.count(), 1);
    tree->clear();
    EXPECT_EQ(tree->get_root(), nullptr);
}

TEST_F(TreeTraversalTest, CallRecursiveVisitsInPreOrderAndSkipsItemsFreedOnTheWay) {
    // Every item gets the call, in pre-order, collapsed branches included.
    tree->set_columns(2);
    const Variant column = 1, text = "x";
    const Variant *args[] = {&column, &text};
    Variant::CallError error;
    root->call_recursive("set_text", args, 2, error);
    Names seen;
    for (TreeItem *item = root; item; item = item->get_next_visible()) {
        seen.push_back(item->get_text(1).utf8().get_data());
    }
    EXPECT_EQ(seen, (Names{"x", "x", "x", "x", "x", "x"})); // b1 too, though b is collapsed
    EXPECT_EQ(b1->get_text(1), "x");

    // Freeing the first item frees all the others before their turn comes.
    root->call_recursive("free", nullptr, 0, error);
    EXPECT_EQ(tree->get_root(), nullptr);
}

TEST_F(TreeTraversalTest, CallRecursiveArgumentErrors) {
    Variant::CallError error;
    EXPECT_EQ(root->call("call_recursive", nullptr, 0, error), Variant());
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS);

    const Variant five = 5;
    const Variant *args[] = {&five};
    error = Variant::CallError();
    EXPECT_EQ(root->call("call_recursive", args, 1, error), Variant());
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(error.argument, 0);
    EXPECT_EQ(error.expected, Variant::STRING);
}

} // namespace
