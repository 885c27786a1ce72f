// Tree and TreeItem: item creation and links, display-order traversal, moving, removing and
// deleting items (also deeper than the recursion limit and while a handler frees them), cells and
// their values, buttons, column layout and point queries with the test font and the default
// theme, and what scripts see of both classes.
#include "scene/gui/tree.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/object/message_queue.h"
#include "core/object/script_language.h"
#include "scene/gui/scroll_bar.h"
#include "scene/resources/style_box.h"
#include "tests/scene/2d/sprite_test_utils.h"
#include "tests/scene/gui/text_test_font.h"
#include "tests/test_utils/report_counter.h"

namespace {

using Names = std::vector<std::string>;

// Items are compared by the text of column 0, so a failed list comparison prints readable names. A
// null item yields "null" instead of being dereferenced.
std::string name_of(TreeItem *p_item) {
    return p_item ? p_item->get_text(0).utf8().get_data() : "null";
}

// A tree outside any scene tree: the hierarchy needs neither a theme nor a viewport.
class TreeItemsTest : public ::testing::Test {
protected:
    Tree *tree = nullptr;

    void SetUp() override { tree = memnew(Tree); }
    // Some tests delete the tree themselves and set the pointer to null; the check keeps those
    // from deleting it twice. An item detached with remove_child is no longer reached by this
    // deletion, so the test that detached it has to free it.
    void TearDown() override {
        if (tree) {
            memdelete(tree);
        }
    }
    // Returns null when create_item refuses the parent, so the text is set only on a real item.
    // The default index of -1 appends behind the last child.
    TreeItem *add(TreeItem *p_parent, const char *p_text, int p_idx = -1) {
        TreeItem *item = tree->create_item(p_parent, p_idx);
        if (item) {
            item->set_text(0, p_text);
        }
        return item;
    }
    // get_children returns the first child and not a list; the rest are reached through get_next.
    // The result therefore shows the sibling links themselves, which is what the moving and
    // inserting tests check.
    static Names children(TreeItem *p_parent) {
        Names out;
        for (TreeItem *c = p_parent->get_children(); c; c = c->get_next()) {
            out.push_back(name_of(c));
        }
        return out;
    }
    // The walk from p_from by get_next_visible (or get_prev_visible), at most 20 steps.
    static Names walk(TreeItem *p_from, bool p_forward, bool p_wrap = false) {
        // The limit of 20 names ends the loop even if broken links form a cycle that misses
        // p_from. When a wrapped walk comes back to p_from, that name is added a second time and
        // the loop stops: from the root of the traversal tree it would give root, a, a1, a2, b, c,
        // root.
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
    // These pointers do not own the items, which belong to the tree while they are linked into it.
    // After a test deletes an item, the pointers to it and to its descendants dangle and must not
    // be used again.
    TreeItem *root = nullptr, *a = nullptr, *a1 = nullptr, *a2 = nullptr, *b = nullptr, *b1 = nullptr,
             *c = nullptr;

    // Each add appends, so the order of the calls is the sibling order a, b, c that the expected
    // lists rely on. Only b is folded, which leaves a as the unfolded branch to compare it with.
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

// Indices 0 to 2 insert before the child now at that place, where 2 is already the end of a
// two-child list. An index past the end, such as 7, and the default -1 both append.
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
        // A new parent for every case, so that each index is applied to exactly the two children A
        // and B.
        TreeItem *parent = add(root, "parent");
        add(parent, "A");
        add(parent, "B");
        TreeItem *item = add(parent, "new", k.index);
        EXPECT_EQ(children(parent), k.expected) << "index " << k.index;
        EXPECT_EQ(item->get_parent(), parent);
        // Appending afterwards still goes to the end, whatever the insertion did.
        add(parent, "end");
        // This catches an insertion that leaves the parent's record of its last child stale. With
        // index 2, "new" becomes the last child; if the parent still took B for the last, "end"
        // would be linked behind B and "new" would drop out of the list.
        Names with_end = k.expected;
        with_end.push_back("end");
        EXPECT_EQ(children(parent), with_end) << "index " << k.index;
    }
}

// The column count is set before the item exists, so the item has to take its cell count from the
// tree. Valid columns are 0 to 2; reading column 3 gives an empty text and one report.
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
    // The count still stands at the one report from above: both writes to column 4 found a cell,
    // in the item made with three columns and in the child made later. A missing cell would have
    // added a report.
    EXPECT_EQ(reports.count(), 1);
    // Cells added by growing the count start from the same defaults as those an item is created
    // with, here the maximum of 100.
    EXPECT_EQ(child->get_range_config(4)["max"], Variant(100.0));
}

// Every item holds a cell per column: a count past the bound is refused before anything grows, so
// that the next item is still made.
TEST_F(TreeItemsTest, AColumnCountPastTheBoundIsRefused) {
    tree->set_columns(2);
    ReportCounter reports;
    // The refusal must leave the old count of 2 in force, since the next item allocates its cells
    // from it. Writing to column 1 of that item without a new report shows that it got both.
    tree->set_columns(10000000);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "A tree holds at most 1024 columns.");
    EXPECT_EQ(tree->get_columns(), 2);
    TreeItem *item = tree->create_item();
    ASSERT_NE(item, nullptr);
    item->set_text(1, "last");
    EXPECT_EQ(reports.count(), 1);

    // The bound itself is accepted: 1024 columns are allowed, so the last valid column is 1023.
    // The item was made with two cells and has to be grown in place.
    tree->set_columns(Tree::MAX_COLUMNS);
    EXPECT_EQ(tree->get_columns(), 1024);
    item->set_text(1023, "last");
    EXPECT_EQ(reports.count(), 1);
}

// The forward step goes to the first child if the item is unfolded and has one, otherwise to the
// next sibling, otherwise to the next sibling of the nearest ancestor that has one. So a2 leads to
// b by way of a, and b1 leads to c by way of b, even though b1 itself is folded away.
TEST_F(TreeTraversalTest, NextVisibleSkipsCollapsedChildrenAndWrapsToTheRoot) {
    EXPECT_EQ(walk(root, true), (Names{"root", "a", "a1", "a2", "b", "c"}));
    EXPECT_EQ(c->get_next_visible(), nullptr);
    EXPECT_EQ(c->get_next_visible(true), root);
    EXPECT_EQ(b->get_next_visible(), c); // collapsed: its child is skipped
    EXPECT_EQ(b1->get_next_visible(), c);

    tree->set_hide_root(true);
    EXPECT_EQ(c->get_next_visible(true), root); // also when the root is hidden
}

// The backward step takes the previous sibling and goes down to its last visible descendant;
// without a previous sibling it goes to the parent. From c that is b itself, because b is folded,
// and from b it is a2, the last child of the unfolded a.
TEST_F(TreeTraversalTest, PrevVisibleEntersTheLastUnfoldedChildAndStopsUnderAHiddenRoot) {
    EXPECT_EQ(walk(c, false), (Names{"c", "b", "a2", "a1", "a", "root"}));
    EXPECT_EQ(root->get_prev_visible(), nullptr);
    EXPECT_EQ(root->get_prev_visible(true), c); // the last item in display order

    // With b unfolded the step back from c has to enter it, so the answer changes from b to b1.
    b->set_collapsed(false);
    EXPECT_EQ(c->get_prev_visible(), b1);

    tree->set_hide_root(true);
    // Here a is the first row shown, as its parent is the hidden root. The result is null with and
    // without wrapping, unlike the visible root above, which wraps to the last item. Deeper items
    // are not affected: a1 still steps back to its parent.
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
    // Since c is the last child, moving it to the top changes both ends of the list: c becomes the
    // first child and b the last. The repeated call and the call on the root must leave the links
    // as they are.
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
    // Appending right after the move checks that the parent now takes a for its last child. If it
    // still held c, d would be linked behind c and a would be lost from the list.
    add(root, "d");
    EXPECT_EQ(children(root), (Names{"b", "c", "a", "d"}));
    // The last child moved to the top: the one before it is the last now.
    root->get_children()->get_next()->get_next()->get_next()->move_to_top();
    add(root, "e");
    // The list was b, c, a, d before d went to the top. That made a the last child, so e has to
    // follow a.
    EXPECT_EQ(children(root), (Names{"d", "b", "c", "a", "e"}));
}

// Only an item whose parent is the one called can be removed. A refused removal reports and leaves
// the links alone, so a still has both children after root was asked to remove a1.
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
    // A removed item keeps no link to its old surroundings, neither to the parent nor to a
    // sibling. A link left behind would point at items that may be freed independently of it.
    EXPECT_EQ(c->get_parent(), nullptr);
    EXPECT_EQ(c->get_next(), nullptr);
    add(root, "d");
    EXPECT_EQ(children(root), (Names{"a", "b", "d"}));

    root->remove_child(a);
    EXPECT_EQ(children(a), (Names{"a1", "a2"})); // keeps its own children
    EXPECT_EQ(walk(root, true), (Names{"root", "b", "d"}));
    EXPECT_EQ(reports.count(), 2);
    // The caller owns what it removed. Deleting a also deletes a1 and a2, which stayed its
    // children, so they must not be deleted separately.
    memdelete(a);
    memdelete(c);
}

// The tree remembers the edited item by pointer, so that pointer must be dropped when the item
// leaves with any ancestor, not only when it is removed itself. Here a1 goes when a is removed,
// and b1 when b is deleted.
TEST_F(TreeTraversalTest, RemovingOrFreeingASubtreeClearsTheTreesReferencesIntoIt) {
    tree->_emit_item_edited(0, a1);
    ASSERT_EQ(tree->get_edited(), a1);
    root->remove_child(a);
    EXPECT_EQ(tree->get_edited(), nullptr);
    EXPECT_EQ(tree->get_edited_column(), 0); // the column keeps its value

    tree->_emit_item_edited(1, b1);
    // Deleting a linked item without calling remove_child first has to unlink it from its parent
    // too, hence the single child c left under the root.
    memdelete(b);
    EXPECT_EQ(tree->get_edited(), nullptr);
    EXPECT_EQ(tree->get_edited_column(), 1);
    EXPECT_EQ(children(root), (Names{"c"}));

    memdelete(root);
    EXPECT_EQ(tree->get_root(), nullptr);
    // The deletion of the root could not reach a, which had been detached before, so it is freed
    // here.
    memdelete(a);
}

// The cursor is an item and a column, and only the item is cleared when it leaves the tree. This
// differs from deselect, which also sets the column to -1.
TEST_F(TreeTraversalTest, TheCursorGoesWithItsItemButKeepsItsColumn) {
    a1->select(0);
    ASSERT_EQ(tree->get_selected(), a1);
    root->remove_child(a); // the cursor was inside the removed subtree
    EXPECT_EQ(tree->get_selected(), nullptr);
    EXPECT_EQ(tree->get_selected_column(), 0);
    memdelete(a);

    tree->set_columns(4);
    c->select(3);
    ASSERT_EQ(tree->get_selected(), c);
    memdelete(c); // freed as a script's free() does
    EXPECT_EQ(tree->get_selected(), nullptr);
    EXPECT_EQ(tree->get_selected_column(), 3);
    // The column kept from the deleted item is 3, which no longer exists with two columns, so it
    // is lowered to the last valid one, 2 - 1 = 1.
    tree->set_columns(2); // the column follows the count down
    EXPECT_EQ(tree->get_selected_column(), 1);
}

// Outside row mode, deselect undoes everything: no cursor item, column -1 and the cell's flag
// cleared. In row mode the cursor goes but the flag stays, so the item still counts as selected;
// code that counts selected items cannot rely on the cursor alone.
TEST_F(TreeTraversalTest, DeselectClearsTheCursorAndTheFlagOutsideRowMode) {
    a->select(0);
    a->deselect(0);
    EXPECT_EQ(tree->get_selected(), nullptr);
    EXPECT_EQ(tree->get_selected_column(), -1);
    EXPECT_FALSE(a->is_selected(0));

    tree->set_select_mode(Tree::SELECT_ROW);
    b->select(0);
    ASSERT_TRUE(b->is_selected(0));
    b->deselect(0);
    EXPECT_EQ(tree->get_selected(), nullptr);
    EXPECT_TRUE(b->is_selected(0)); // row mode keeps the flag
    EXPECT_EQ(TreeItem::_count_selected_items(root), 1);
}

TEST_F(TreeTraversalTest, ADetachedItemOutlivesItsTree) {
    root->remove_child(a);
    // The root, b, b1 and c go with the tree, while the detached a keeps a1 and a2. The pointer to
    // the tree must be cleared in the whole detached subtree, which is why a1 is checked below as
    // well as a.
    memdelete(tree);
    tree = nullptr;
    EXPECT_EQ(a->get_tree(), nullptr);
    EXPECT_EQ(a1->get_tree(), nullptr);
    // None of these may reach the deleted tree.
    a1->set_text(0, "still here");
    a1->deselect(0);
    a->set_collapsed(true);
    // Removing a child works without a tree. It hands a2 over to the test, so a2 is deleted on its
    // own and the deletion of a at the end takes only a1 with it.
    a->remove_child(a2);
    memdelete(a2);
    EXPECT_EQ(name_of(a->get_children()), "still here");
    memdelete(a);
}

// A script instance that runs a callback when its object is about to be deleted.
class PredeleteHook : public ScriptInstance {
public:
    std::function<void()> callback;
    bool set(const StringName &, const Variant &) override { return false; }
    bool get(const StringName &, Variant &) const override { return false; }
    void get_property_list(List<PropertyInfo> *) const override {}
    void get_method_list(List<MethodInfo> *) const override {}
    bool has_method(const StringName &) const override { return false; }
    // Every call is answered as an unknown method, and nothing is run. The hook acts only through
    // notification.
    Variant call(const StringName &, const Variant **, int, Variant::CallError &r_error) override {
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
        return Variant();
    }
    void notification(int p_what) override {
        if (p_what == Object::NOTIFICATION_PREDELETE && callback) {
            // The callback is copied to a local and cleared before it runs. The copy keeps its
            // captured values alive even if running it destroys this instance, and the cleared
            // member prevents a second run if the notification arrives again.
            const std::function<void()> run = callback;
            callback = nullptr;
            run();
        }
    }
    Ref<Script> get_script() const override { return Ref<Script>(); }
    ScriptLanguage *get_language() override { return nullptr; }
};

// Deleting a runs a1's handler halfway through, and the handler then deletes a's parent or the
// tree. The item being deleted must already be unlinked by then; otherwise the nested deletion
// would reach it and free it a second time.
TEST_F(TreeTraversalTest, AHandlerRunByADeletionCanFreeTheParentOrTheTree) {
    PredeleteHook *hook = memnew(PredeleteHook); // the item frees it with memdelete
    hook->callback = [this]() { memdelete(root); };
    a1->set_script_instance(hook);
    memdelete(a); // a1 goes with it, and its handler frees the root while a is being deleted
    EXPECT_EQ(tree->get_root(), nullptr);

    // The first half left the tree without a root, so this item, made with a null parent, becomes
    // the new root. The second half then frees the whole tree from inside the deletion of its
    // child.
    TreeItem *top = add(nullptr, "top");
    TreeItem *middle = add(top, "middle");
    TreeItem *leaf = add(middle, "leaf");
    hook = memnew(PredeleteHook);
    hook->callback = [this]() {
        memdelete(tree);
        // Clearing the pointer keeps TearDown from deleting the tree again, and it serves as the
        // proof below that the handler ran.
        tree = nullptr;
    };
    leaf->set_script_instance(hook);
    memdelete(middle); // the tree goes while middle is being deleted
    EXPECT_EQ(tree, nullptr);
}

// Items waiting in a deletion whose handler freed the tree still point at it: selecting,
// collapsing or deselecting one of them must find the tree gone instead of using it.
TEST_F(TreeTraversalTest, ItemsWhoseTreeWasFreedUnderThemLeaveItAlone) {
    // It is appended behind a1 and a2, so it is still waiting to be deleted when a1's handler runs
    // and can be used inside that handler.
    TreeItem *second = add(a, "second");
    PredeleteHook *hook = memnew(PredeleteHook);
    Tree *freed = nullptr;
    hook->callback = [&]() {
        freed = tree;
        memdelete(tree); // the items under a are cut loose already: it cannot reach them
        tree = nullptr;
        // None of the three calls may touch the freed tree, and the item must also stay unchanged:
        // is_collapsed remains false, so the collapse was dropped and not just kept quiet.
        second->set_collapsed(true);
        second->select(0);
        second->deselect(0);
        EXPECT_EQ(second->get_tree(), nullptr);
        EXPECT_FALSE(second->is_collapsed());
    };
    a1->set_script_instance(hook);
    memdelete(a);
    EXPECT_EQ(tree, nullptr);
    // The old address is only compared with null to show that the handler ran; it is never
    // dereferenced, as the tree behind it is gone.
    EXPECT_NE(freed, nullptr);
}

// An item linked under a parent of another tree would be reachable from one tree and point at the
// other. The refusal returns null and adds no child to the foreign item. The second tree has no
// fixture to free it, so the test does.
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
    // The root is level 1, so the loop starts at 2 and ends with an item exactly at MAX_DEPTH, the
    // deepest level allowed.
    for (int level = 2; level <= Tree::MAX_DEPTH; level++) {
        item = tree->create_item(item);
        // The loop has to stop at the first refusal. A null parent means the root, so a null
        // result passed on to the next create_item would quietly start a new branch at level 2,
        // and the chain would never reach the limit.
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
    // The deepest item has to get its second cell as well. The result 0 means a cell without
    // buttons; a missing column would give -1 and a report.
    EXPECT_EQ(item->get_button_count(1), 0);
    EXPECT_EQ(reports.count(), 1);
    // Clearing has to delete a chain of 1024 nested items, which is the same depth problem as the
    // walks above.
    tree->clear();
    EXPECT_EQ(tree->get_root(), nullptr);
}

// The arguments are passed as an array of pointers to Variants, and the same array serves every
// item. The test uses column 1 so that the names in column 0 stay readable.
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
    // The root is visited first and its deletion takes the whole subtree with it. The items still
    // due for a visit no longer exist, so the walk has to notice that before calling them.
    EXPECT_EQ(tree->get_root(), nullptr);
}

// The first argument must be the method name. With none given the error is too few arguments; with
// the integer 5 it is an invalid argument, naming position 0 and the expected type STRING.
TEST_F(TreeTraversalTest, CallRecursiveArgumentErrors) {
    Variant::CallError error;
    EXPECT_EQ(root->call("call_recursive", nullptr, 0, error), Variant());
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS);

    const Variant five = 5;
    const Variant *args[] = {&five};
    // Reset so that the second check cannot pass on values left over from the first call.
    error = Variant::CallError();
    EXPECT_EQ(root->call("call_recursive", args, 1, error), Variant());
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(error.argument, 0);
    EXPECT_EQ(error.expected, Variant::STRING);
}

// -- Cells ------------------------------------------------------------------------------------------

class TreeCellsTest : public TreeItemsTest {
protected:
    TreeItem *item = nullptr;
    void SetUp() override {
        TreeItemsTest::SetUp();
        item = tree->create_item();
    }
    // Collects minimum, maximum and step of cell 0 in that order, for comparison in one go. The
    // "expr" entry is left out and is tested separately.
    std::vector<double> range_config() {
        Dictionary d = item->get_range_config(0);
        return {double(d["min"]), double(d["max"]), double(d["step"])};
    }
};

// A new cell is already in string mode, so setting that mode again changes nothing about the mode
// itself, yet it still empties the cell. Callers have to set the mode first and the content
// afterwards. The suffix is not part of the reset.
TEST_F(TreeCellsTest, SetCellModeResetsRangeAndContentEvenWhenUnchanged) {
    item->set_text(0, "text");
    item->set_icon(0, blank_texture(4, 4));
    item->set_checked(0, true);
    item->set_icon_max_width(0, 5);
    item->set_suffix(0, "kg");
    item->set_range_config(0, 1, 50, 0.5, true);
    // The range comes first, because set_range fits the value to the limits in force: 10 lies
    // within 1 to 50 and on a step of 0.5, so it is stored as it is and the reset to 0 below can
    // be seen.
    item->set_range(0, 10);
    item->set_cell_mode(0, TreeItem::CELL_MODE_STRING);
    EXPECT_EQ(item->get_text(0), "");
    EXPECT_TRUE(item->get_icon(0).is_null());
    EXPECT_FALSE(item->is_checked(0));
    EXPECT_EQ(item->get_icon_max_width(0), 0);
    EXPECT_EQ(range_config(), (std::vector<double>{0, 100, 1}));
    EXPECT_EQ(item->get_range(0), 0.0);
    EXPECT_EQ(item->get_suffix(0), "kg"); // survives
}

// A mode or alignment outside its enumeration, as a script can pass, is refused and changes
// nothing: the cell keeps its content too.
TEST_F(TreeCellsTest, ModesAndAlignmentsOutsideTheirEnumerationsAreRefused) {
    item->set_cell_mode(0, TreeItem::CELL_MODE_CHECK);
    item->set_checked(0, true);
    item->set_text_align(0, TreeItem::ALIGN_RIGHT);
    ReportCounter reports;
    // The value 5 is one past the last mode, CELL_MODE_CUSTOM = 4, and -1 lies below the first, so
    // both ends of the check are covered. The alignments are tried the same way with 3 and -2.
    item->set_cell_mode(0, TreeItem::TreeCellMode(5));
    item->set_cell_mode(0, TreeItem::TreeCellMode(-1));
    item->set_text_align(0, TreeItem::TextAlign(3));
    (void)item->call("set_text_align", 0, -2);
    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.error(0), "Index (int)p_mode = 5 is out of bounds (CELL_MODE_CUSTOM + 1 = 5).");
    EXPECT_EQ(reports.error(1), "Index (int)p_mode = -1 is out of bounds (CELL_MODE_CUSTOM + 1 = 5).");
    EXPECT_EQ(reports.error(2), "Index (int)p_align = 3 is out of bounds (ALIGN_RIGHT + 1 = 3).");
    EXPECT_EQ(reports.error(3), "Index (int)p_align = -2 is out of bounds (ALIGN_RIGHT + 1 = 3).");
    EXPECT_EQ(item->get_cell_mode(0), TreeItem::CELL_MODE_CHECK);
    // The check mark survives, which shows that the mode is tested before the reset that a mode
    // change brings with it.
    EXPECT_TRUE(item->is_checked(0));
    EXPECT_EQ(item->get_text_align(0), TreeItem::ALIGN_RIGHT);
    item->set_cell_mode(0, TreeItem::CELL_MODE_CUSTOM); // the last one is still taken
    EXPECT_EQ(item->get_cell_mode(0), TreeItem::CELL_MODE_CUSTOM);
}

// In range mode the text is split at the commas, and each option may carry an id after a colon. An
// option without an id takes its position, so "A,B:7" has the ids 0 and 7. The smallest and
// largest ids become the limits, and the step becomes 0.
TEST_F(TreeCellsTest, RangeTextIsAnOptionList) {
    struct Case {
        const char *text;
        double min, max;
    };
    const Case cases[] = {
        {"Low,Mid,High", 0, 2}, {"Off:0,Slow:5,Fast:10", 0, 10}, {"A,B:7", 0, 7},
        {"A:,B", 0, 1},          // an empty id counts the position
        {"X:-3:extra,Y", -3, 1}, // the id ends at the next ":"
        {"", 0, 0},
    };
    for (const Case &k : cases) {
        item->set_cell_mode(0, TreeItem::CELL_MODE_RANGE);
        // The value is set before the text to show that parsing leaves it alone. For the empty
        // text the range ends up as 0 to 0 and the value 1 stays, although it lies outside.
        item->set_range(0, 1);
        item->set_text(0, k.text);
        EXPECT_EQ(range_config(), (std::vector<double>{k.min, k.max, 0})) << k.text;
        EXPECT_EQ(item->get_range(0), 1.0) << k.text; // the value stays
    }
    // In string mode the same text is plain content: the commas mean nothing and the range keeps
    // its defaults.
    item->set_cell_mode(0, TreeItem::CELL_MODE_STRING);
    item->set_text(0, "Low,Mid,High");
    EXPECT_EQ(range_config(), (std::vector<double>{0, 100, 1}));
}

// A value goes to the nearest multiple of the step, with halves going up: 5.3 with step 0.5 is
// 10.6 steps, so 11 steps or 5.5; 2.5 becomes 3 and -2.5 becomes -2. A step of 0 means no
// rounding. If the minimum lies above the maximum, the maximum wins.
TEST_F(TreeCellsTest, SetRangeRoundsToTheStepThenClamps) {
    struct Case {
        double min, max, step, value, expected;
    };
    const Case cases[] = {
        {0, 100, 0.5, 5.3, 5.5}, {0, 100, 0, 5.3, 5.3}, {0, 100, 1, 250, 100}, {0, 100, 1, 2.5, 3},
        {-10, 100, 1, -2.5, -2}, {0, 100, 1, -4, 0},    {10, 5, 0, 7, 5}, // min above max: max
    };
    for (const Case &k : cases) {
        item->set_range_config(0, k.min, k.max, k.step);
        item->set_range(0, k.value);
        EXPECT_EQ(item->get_range(0), k.expected) << k.value << " step " << k.step;
    }
    item->set_range_config(0, 0, 100, 1);
    item->set_range(0, 80);
    item->set_range_config(0, 0, 50, 1); // not re-clamped
    EXPECT_EQ(item->get_range(0), 80.0);
}

// The last argument asks for an exponential range, yet "expr" reads false afterwards, so scripts
// cannot learn the flag from this dictionary. The keys have a fixed order, from "min" to "expr".
TEST_F(TreeCellsTest, RangeConfigNeverReportsTheExponentialFlag) {
    item->set_range_config(0, 1, 2, 0.25, true);
    Dictionary d = item->get_range_config(0);
    Array keys = d.keys();
    ASSERT_EQ(keys.size(), 4);
    EXPECT_EQ(String(keys[0]), "min");
    EXPECT_EQ(String(keys[3]), "expr");
    EXPECT_EQ(d["expr"], Variant(false));
    EXPECT_EQ(range_config(), (std::vector<double>{1, 2, 0.25}));

    ReportCounter reports;
    // A bad column still gives a dictionary with the usual keys, so callers can read it without
    // checking. Its step is 0, not the default 1 of a real cell.
    Dictionary bad = item->get_range_config(1);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(bad["min"], Variant(0.0));
    EXPECT_EQ(bad["step"], Variant(0.0));
    EXPECT_EQ(bad["expr"], Variant(false));
}

// A cell without a custom colour reads as opaque black, the same as one set to black, so the
// getter alone cannot tell the two apart. The third argument of set_custom_bg_color has no effect
// on the colour that is read back.
TEST_F(TreeCellsTest, CustomColoursShowOnlyWhileSet) {
    const Color red(1, 0, 0, 1), black(0, 0, 0, 1);
    EXPECT_EQ(item->get_custom_color(0), black);
    item->set_custom_color(0, red);
    EXPECT_EQ(item->get_custom_color(0), red);
    item->clear_custom_color(0);
    EXPECT_EQ(item->get_custom_color(0), black);

    item->set_custom_bg_color(0, red, true);
    EXPECT_EQ(item->get_custom_bg_color(0), red);
    item->clear_custom_bg_color(0);
    EXPECT_EQ(item->get_custom_bg_color(0), black);
}

// Fractions are cut towards zero and not rounded down: -2.7 becomes -2, where rounding down would
// give -3, and 3.9 becomes 3.
TEST_F(TreeCellsTest, IconRegionIsStoredTruncated) {
    item->set_icon_region(0, Rect2(1.7f, -2.7f, 3.9f, 4.2f));
    EXPECT_EQ(item->get_icon_region(0), Rect2(1, -2, 3, 4));
}

TEST_F(TreeCellsTest, ButtonIdsDefaultToTheCountBeforeTheAddition) {
    const Ref<Texture> texture = blank_texture(10, 10);
    item->add_button(0, texture);
    item->add_button(0, texture);
    EXPECT_EQ(item->get_button_id(0, 0), 0);
    EXPECT_EQ(item->get_button_id(0, 1), 1);
    item->erase_button(0, 0);
    EXPECT_EQ(item->get_button_id(0, 0), 1); // moved down, kept its id
    // An id of -1 asks for the default, which is the current count. One button is left at this
    // point, so the new one gets id 1, the same as the survivor. Default ids can repeat after an
    // erase, and the lookup by id then returns the first match, index 0.
    item->add_button(0, texture, -1, true, "tip");
    EXPECT_EQ(item->get_button_id(0, 1), 1);
    EXPECT_EQ(item->get_button_by_id(0, 1), 0);
    EXPECT_EQ(item->get_button_by_id(0, 9), -1);
    EXPECT_TRUE(item->is_button_disabled(0, 1));
    EXPECT_EQ(item->get_button_tooltip(0, 1), "tip");
    EXPECT_EQ(item->get_button_count(0), 2);

    ReportCounter reports;
    item->add_button(0, Ref<Texture>());
    // Column 5 does not exist either, but only the texture is reported, since that check comes
    // first and ends the call. Neither of the two refused calls changes the button count.
    item->set_button(5, 0, Ref<Texture>()); // the texture is checked before the column
    EXPECT_EQ(item->get_button(0, 3), Ref<Texture>());
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Condition \"!p_button.is_valid()\" is true.");
    EXPECT_EQ(reports.error(1), "Condition \"p_button.is_null()\" is true.");
    EXPECT_EQ(reports.error(2), "Index p_idx = 3 is out of bounds (cells[p_column].buttons.size() = 2).");
    EXPECT_EQ(item->get_button_count(0), 2);
}

// Each getter reports once and returns a fixed value. The button count is -1 so that a bad column
// differs from a cell without buttons, which gives 0. The nine reports are the three setters and
// the six getters.
TEST_F(TreeCellsTest, BadColumnsGiveTheFallbacks) {
    ReportCounter reports;
    item->set_text(1, "x");
    item->set_custom_draw(1, nullptr, "draw"); // the column first
    item->set_custom_draw(0, nullptr, "draw");
    EXPECT_EQ(item->get_cell_mode(-1), TreeItem::CELL_MODE_STRING);
    EXPECT_FALSE(item->is_selectable(1));
    EXPECT_EQ(item->get_icon_modulate(1), Color(0, 0, 0, 1));
    EXPECT_EQ(item->get_button_count(1), -1);
    EXPECT_EQ(item->get_metadata(1), Variant());
    EXPECT_EQ(item->get_text_align(1), TreeItem::ALIGN_LEFT);
    ASSERT_EQ(reports.count(), 9);
    EXPECT_EQ(reports.error(1), "Index p_column = 1 is out of bounds (cells.size() = 1).");
    EXPECT_EQ(reports.error(2), "Parameter \"p_object\" is null.");
    EXPECT_EQ(reports.reports()[0].function, "set_text");
    // The write to column 1 was dropped and did not land in the only cell there is.
    EXPECT_EQ(item->get_text(0), "");
}

// -- Layout -----------------------------------------------------------------------------------------

// A tree in a running scene with the default theme (background margins 4, 4, 4, 5; title buttons
// 4 on every side; button_pressed 4 on every side; separations 4 across and 4 down) and the test
// font (12 high): a text row is 12 + 4 high and takes 12 + 4 + 4 pixels.
class TreeLayoutTest : public SpriteTreeTest {
protected:
    Tree *tree = nullptr;
    Ref<TextTestFont> font;

    void SetUp() override {
        // The base class has to be set up first, as root() is used right below. Once added there,
        // the tree belongs to its parent node, so TearDown leaves the deletion to the base class.
        SpriteTreeTest::SetUp();
        font = text_test_font();
        tree = memnew(Tree);
        root()->add_child(tree);
        tree->add_font_override("font", font);
        tree->set_size(Size2(409, 200));
        layout();
    }
    void TearDown() override { SpriteTreeTest::TearDown(); }
    // Brings the cached theme values and the scroll bars up to date at once, without waiting for a
    // frame to be drawn. Call it after a change of size, theme or rows and before measuring
    // anything that depends on them.
    void layout() {
        tree->update_cache();
        tree->update_scrollbars();
    }
    std::vector<int> widths() const {
        std::vector<int> out;
        for (int i = 0; i < tree->get_columns(); i++) {
            out.push_back(tree->get_column_width(i));
        }
        return out;
    }
};

// A column that does not expand keeps its minimum, and the others share the rest in proportion to
// their minimums, each share cut to whole pixels. With 401 pixels and minimums 1 and 3 that is 401
// / 4 = 100 and 1203 / 4 = 300. With a fixed 50 in an area of 300, the single expanding column
// gets 250.
TEST_F(TreeLayoutTest, ExpandingColumnsShareTheAreaByTheirMinimumWidths) {
    struct Case {
        float width;
        std::vector<int> min_widths;
        std::vector<bool> expand;
        std::vector<int> expected;
    };
    // The area is the width less the background's left and right margins (8).
    const Case cases[] = {
        {409, {1, 3}, {true, true}, {100, 300}}, // 401 shared 1:3, one pixel left over
        {11, {1, 3}, {true, true}, {1, 3}},      // an area of 3 is below the total: the minimums
        {308, {50, 1}, {false, true}, {50, 250}},
        {308, {50, 70}, {false, false}, {50, 70}},
    };
    for (const Case &k : cases) {
        tree->set_columns(int(k.min_widths.size()));
        for (int i = 0; i < int(k.min_widths.size()); i++) {
            // Both settings are written for every column in every case, because the columns
            // persist from one case to the next and would otherwise keep the earlier values.
            tree->set_column_min_width(i, k.min_widths[i]);
            tree->set_column_expand(i, k.expand[i]);
        }
        tree->set_size(Size2(k.width, 200));
        layout();
        EXPECT_EQ(widths(), k.expected) << k.width;
    }
}

TEST_F(TreeLayoutTest, AVisibleVerticalBarNarrowsTheExpandingColumns) {
    tree->set_columns(2);
    EXPECT_FALSE(tree->get_v_scroll()->is_visible_in_tree());
    EXPECT_EQ(widths(), (std::vector<int>{200, 200})); // 401 / 2, integer division
    TreeItem *root_item = tree->create_item();
    for (int i = 0; i < 20; i++) {
        tree->create_item(root_item);
    }
    layout(); // 21 rows of 20 do not fit in 200
    ASSERT_TRUE(tree->get_v_scroll()->is_visible_in_tree());
    // The width of the bar is read from the bar itself, so the expected column widths follow the
    // theme. The assertion that it is above 0 makes sure the columns really had to shrink.
    const int bar = int(tree->get_v_scroll()->get_combined_minimum_size().width);
    ASSERT_GT(bar, 0);
    EXPECT_EQ(widths(), (std::vector<int>{(401 - bar) / 2, (401 - bar) / 2}));
}

TEST_F(TreeLayoutTest, ColumnErrorsLeaveTheColumnsAsTheyWere) {
    ReportCounter reports;
    tree->set_columns(0);
    EXPECT_EQ(tree->get_columns(), 1);
    EXPECT_EQ(tree->get_column_width(1), -1);
    tree->set_column_title(3, "x");
    EXPECT_EQ(tree->get_column_title(3), "");
    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.error(0), "Condition \"p_columns < 1\" is true.");
    EXPECT_EQ(reports.error(1), "Index p_column = 1 is out of bounds (columns.size() = 1).");
    EXPECT_EQ(reports.reports()[2].function, "set_column_title");

    // The width of 1 read below is the default minimum, which shows that the 0 was not taken.
    // Expansion is turned off first, as an expanding column would show its share of the area
    // instead.
    tree->set_column_min_width(0, 0); // ignored without a report
    tree->set_column_expand(0, false);
    EXPECT_EQ(tree->get_column_width(0), 1);
    EXPECT_EQ(reports.count(), 4);
}

// A row is as high as the tallest content in any of its cells, or the custom minimum height if
// that is greater, plus the vertical separation of 4. Two columns are used so that the tallest
// cell can also be the second: an 18 high check box in column 1 gives 22.
TEST_F(TreeLayoutTest, RowHeightsFollowTheCellContent) {
    // The icon override counts only once the cached theme values are refreshed, hence the layout
    // call right after it.
    tree->add_icon_override("checked", blank_texture(10, 18));
    layout();
    tree->set_columns(2);
    TreeItem *r = tree->create_item();
    struct Case {
        const char *what;
        void (*make)(TreeItem *);
        int expected;
    };
    const Case cases[] = {
        {"text", [](TreeItem *) {}, 16},
        {"check box 18 high", [](TreeItem *p) { p->set_cell_mode(1, TreeItem::CELL_MODE_CHECK); }, 22},
        {"icon 30x40 limited to 15 wide",
         [](TreeItem *p) {
             p->set_icon(0, blank_texture(30, 40));
             // The width limit scales the height along with it: 30 by 40 cut to 15 wide becomes 15
             // by 20, and 20 + 4 gives 24.
             p->set_icon_max_width(0, 15);
         },
         24},
        {"icon region 5x26",
         [](TreeItem *p) {
             p->set_icon(0, blank_texture(30, 40));
             // The region replaces the size of the texture, so the row follows its height of 26
             // and not the 40 of the whole picture.
             p->set_icon_region(0, Rect2(0, 0, 5, 26));
         },
         30},
        {"range with an icon", [](TreeItem *p) {
             p->set_cell_mode(0, TreeItem::CELL_MODE_RANGE);
             // An icon in a range cell does not count towards the height. The row stays at the 16
             // of plain text, although the picture is 40 high.
             p->set_icon(0, blank_texture(30, 40));
         },
         16},
        {"button 20 high", [](TreeItem *p) { p->add_button(1, blank_texture(8, 20)); }, 24},
        {"custom cell as a button", [](TreeItem *p) {
             p->set_cell_mode(0, TreeItem::CELL_MODE_CUSTOM);
             p->set_custom_as_button(0, true);
         },
         22}, // the button's content margins 3 + 3
        {"minimum height 30", [](TreeItem *p) { p->set_custom_minimum_height(30); }, 34},
    };
    for (const Case &k : cases) {
        // A new item for each case, so the settings of one do not add to the height of the next.
        TreeItem *item = tree->create_item(r);
        k.make(item);
        EXPECT_EQ(tree->compute_item_height(item), k.expected) << k.what;
    }
    EXPECT_EQ(tree->compute_item_height(r), 16);
    tree->set_hide_root(true);
    // A hidden root takes no height at all, not even its separation; the callers that stack rows
    // deal with that separately.
    EXPECT_EQ(tree->compute_item_height(r), 0);
}

// root, a, b (collapsed, with b1), c: rows of pitch 20.
class TreeGeometryTest : public TreeLayoutTest {
protected:
    // Four rows are shown: r at 0, a at 20, b at 40 and c at 60. While b is folded, b1 has no row.
    // The expected numbers of the tests below build on this layout.
    TreeItem *r = nullptr, *a = nullptr, *b = nullptr, *b1 = nullptr, *c = nullptr;
    void SetUp() override {
        TreeLayoutTest::SetUp();
        tree->set_columns(2); // 200 and 200
        r = tree->create_item();
        a = tree->create_item(r);
        b = tree->create_item(r);
        b1 = tree->create_item(b);
        c = tree->create_item(r);
        b->set_collapsed(true);
        layout();
    }
    // A point of the control at row coordinates (x, y): past the background's offset (4, 4).
    static Point2 at(float p_x, float p_y) { return Point2(p_x + 4, p_y + 4); }
};

// The offset of an item is the sum of the rows above it. For an item that cannot be reached the
// result is 0, the same as for the first row, so 0 does not prove that an item is at the top.
TEST_F(TreeGeometryTest, OffsetsAndHeightsSkipFoldedRowsAndAHiddenRoot) {
    EXPECT_EQ(tree->get_item_offset(r), 0);
    EXPECT_EQ(tree->get_item_offset(a), 20);
    EXPECT_EQ(tree->get_item_offset(b), 40);
    EXPECT_EQ(tree->get_item_offset(c), 60);
    EXPECT_EQ(tree->get_item_offset(b1), 0); // not reachable through folded b
    // The height covers the item with its visible descendants, separations included: four rows of
    // 20. With the root hidden it is three rows of 20 plus the root's separation of 4, which makes
    // 64.
    EXPECT_EQ(tree->get_item_height(r), 80);
    EXPECT_EQ(tree->get_internal_min_size(), Size2(4 + 2, 4 + 80));

    tree->set_hide_root(true);
    EXPECT_EQ(tree->get_item_offset(a), 0);
    EXPECT_EQ(tree->get_item_offset(c), 40);
    EXPECT_EQ(tree->get_item_height(r), 64); // the hidden root still counts one vseparation
    EXPECT_EQ(tree->get_item_rect(r).size.height, 0);

    tree->set_column_titles_visible(true); // 12 + 4 + 4
    // Visible titles push every row down by their height of 20, so a moves from 0 to 20 although
    // the root is still hidden.
    EXPECT_EQ(tree->get_item_offset(a), 20);
}

// Without a column the rectangle spans the full width of the control, 409, and not just the 400 of
// the two columns. The height is 16 and leaves out the separation to the next row. With titles
// shown, a lies at 20 for the titles plus 20 for the root's row.
TEST_F(TreeGeometryTest, ItemRectsAreInContentCoordinates) {
    EXPECT_EQ(tree->get_item_rect(b), Rect2(0, 40, 409, 16));
    EXPECT_EQ(tree->get_item_rect(b, 1), Rect2(200, 40, 200, 16));
    tree->set_column_titles_visible(true);
    EXPECT_EQ(tree->get_item_rect(a, 0), Rect2(0, 40, 200, 16));

    Tree *other = memnew(Tree);
    // An item of another tree is refused by its tree pointer, before any offset is looked up here.
    // Each of the three errors gives an empty rectangle, which callers cannot tell apart without
    // the reports.
    TreeItem *foreign = other->create_item();
    ReportCounter reports;
    EXPECT_EQ(tree->get_item_rect(nullptr), Rect2());
    EXPECT_EQ(tree->get_item_rect(foreign), Rect2());
    EXPECT_EQ(tree->get_item_rect(a, 2), Rect2());
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Parameter \"p_item\" is null.");
    EXPECT_EQ(reports.error(1), "Condition \"p_item->tree != this\" is true. Returned: Rect2()");
    EXPECT_EQ(reports.error(2), "Index p_column = 2 is out of bounds (columns.size() = 2).");
    memdelete(other);
}

TEST_F(TreeGeometryTest, PointQueriesFindTheRowTheColumnAndTheDropSection) {
    EXPECT_EQ(tree->get_item_at_position(at(10, 25)), a);
    EXPECT_EQ(tree->get_item_at_position(at(10, 45)), b);
    EXPECT_EQ(tree->get_item_at_position(at(10, 65)), c); // b1 is folded away
    EXPECT_EQ(tree->get_column_at_position(at(199, 25)), 0);
    EXPECT_EQ(tree->get_column_at_position(at(200, 25)), 1);
    // A point left of the first column, within the control's left margin, still counts as column
    // 0.
    EXPECT_EQ(tree->get_column_at_position(at(-3, 25)), 0);

    struct Case {
        // With both flags, or none, a row of 20 splits into a quarter of 5 above, a middle and a
        // quarter below, so 4 gives -1, 5 gives 0 and 15 gives 1. In-between alone (2) splits it
        // in half at 10, and on-item alone (1) always gives 0.
        int flags;
        std::vector<int> sections; // at row y 0, 4, 5, 9, 10, 14, 15, 19
    };
    const Case cases[] = {
        {3, {-1, -1, 0, 0, 0, 0, 1, 1}},
        {0, {-1, -1, 0, 0, 0, 0, 1, 1}},
        {2, {-1, -1, -1, -1, 1, 1, 1, 1}},
        {1, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &k : cases) {
        tree->set_drop_mode_flags(k.flags);
        std::vector<int> got;
        for (int y : {0, 4, 5, 9, 10, 14, 15, 19}) {
            got.push_back(tree->get_drop_section_at_position(at(10, 20 + y)));
        }
        EXPECT_EQ(got, k.sections) << "flags " << k.flags;
    }
}

TEST_F(TreeGeometryTest, PointsOffTheRowsFailEveryQuery) {
    tree->set_tooltip("own");
    a->add_button(0, blank_texture(10, 10));
    // These are the first points outside: x 400 follows the two columns of 200, y 80 follows the
    // four rows of 20, and y -1 lies above the first row. The drop section fails with -100,
    // because -1 is a valid section.
    for (const Point2 &p : {at(400, 25), at(10, 80), at(10, -1)}) {
        EXPECT_EQ(tree->get_item_at_position(p), nullptr) << p.x << "," << p.y;
        EXPECT_EQ(tree->get_column_at_position(p), -1);
        EXPECT_EQ(tree->get_drop_section_at_position(p), -100);
        EXPECT_EQ(tree->get_button_id_at_position(p), -1);
        EXPECT_EQ(tree->get_tooltip(p), "own");
    }
    tree->set_column_titles_visible(true); // the first row moves to 20..39; above it is the title
    EXPECT_EQ(tree->get_item_at_position(at(10, 10)), nullptr);
    EXPECT_EQ(tree->get_tooltip(at(10, 10)), "own");
    EXPECT_EQ(tree->get_item_at_position(at(10, 20)), r);
}

TEST_F(TreeGeometryTest, CellButtonsAreFoundFromTheRightEdge) {
    // Each button is 10 + 8 wide; column 1 spans x 200..399: the last button covers x > 182 of
    // the column, the first, after a margin of 4, x > 160.
    a->add_button(1, blank_texture(10, 10), 7, false, "seven");
    // The button added last sits at the right edge. The column is 200 wide, so this one starts
    // after 200 - 18 = 182, and the one before it after 182 - 4 - 18 = 160. The x values of the
    // cases lie on both sides of these limits.
    a->add_button(1, blank_texture(10, 10), 8, false, "");
    a->set_tooltip(1, "cell");
    a->set_text(0, "text");
    struct Case {
        float x;
        int id;
        const char *tooltip;
    };
    const Case cases[] = {
        {200 + 190, 8, "seven"}, // the hovered button has no tooltip: the next one's
        {200 + 183, 8, "seven"},
        {200 + 182, 7, "seven"},
        {200 + 161, 7, "seven"},
        {200 + 160, -1, "cell"},
        {200 + 10, -1, "cell"},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(tree->get_button_id_at_position(at(k.x, 25)), k.id) << k.x;
        EXPECT_EQ(tree->get_tooltip(at(k.x, 25)), k.tooltip) << k.x;
    }
    // The tooltip is looked for in steps: the buttons under the point, then the cell's own
    // tooltip, then the cell's text. Column 0 has neither buttons nor a tooltip, so its text is
    // shown.
    EXPECT_EQ(tree->get_tooltip(at(10, 25)), "text"); // no tooltip: the text
}

TEST_F(TreeLayoutTest, ScrollToItemBringsTheRowIntoView) {
    tree->set_size(Size2(409, 100));
    TreeItem *r = tree->create_item();
    std::vector<TreeItem *> rows;
    for (int i = 0; i < 20; i++) {
        rows.push_back(tree->create_item(r));
    }
    layout();
    ScrollBar *bar = tree->get_v_scroll();
    ASSERT_TRUE(bar->is_visible_in_tree());
    EXPECT_EQ(bar->get_max(), 4 + 21 * 20.0);

    // The root is the first row, so rows[9] is the eleventh, at 10 * 20 = 200. A row below the
    // view is scrolled just far enough to show its lower end, while a row above the view is put at
    // the top, as rows[0] is further down.
    tree->scroll_to_item(rows[9]); // rows[9] is at 200: 200 + 16 + 2 * 4 - 100
    EXPECT_EQ(bar->get_value(), 124.0);
    EXPECT_EQ(tree->get_scroll(), Point2(0, 124));
    // The view now covers 124 to 224, and the row from 180 to 196 fits inside, so the bar must not
    // move.
    tree->scroll_to_item(rows[8]); // at 180, in view: no change
    EXPECT_EQ(bar->get_value(), 124.0);
    tree->scroll_to_item(rows[0]); // at 20, above the view
    EXPECT_EQ(bar->get_value(), 20.0);
    ReportCounter reports;
    tree->scroll_to_item(nullptr); // reported; an empty rectangle scrolls to the top
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(bar->get_value(), 0.0);
}

// -- Script interface -------------------------------------------------------------------------------

TEST_F(TreeItemsTest, ScriptsMakeAndWalkItemsThroughTheirBindings) {
    // The class is registered for its methods and constants, but scripts cannot create an item
    // directly; the only way is create_item of a tree.
    EXPECT_TRUE(ClassDB::class_exists("TreeItem"));
    EXPECT_FALSE(ClassDB::can_instance("TreeItem"));
    EXPECT_EQ(ClassDB::get_parent_class("TreeItem"), StringName("Object"));

    Object *root = tree->call("create_item");
    ASSERT_NE(Object::cast_to<TreeItem>(root), nullptr);
    Object *first = tree->call("create_item");
    // An empty Variant stands for the null parent, which means the root, as in C++. Index 0 then
    // puts the new item before the one already there.
    const Variant no_parent, index = 0;
    const Variant *args[] = {&no_parent, &index};
    Variant::CallError error;
    Object *second = tree->call("create_item", args, 2, error); // before the first
    EXPECT_EQ(static_cast<Object *>(root->call("get_children")), second); // one item, not a list
    EXPECT_EQ(static_cast<Object *>(second->call("get_next")), first);
    Object::cast_to<TreeItem>(first)->set_collapsed(true);
    EXPECT_EQ(static_cast<Object *>(first->call("get_next_visible")), nullptr); // no wrap by default
    EXPECT_EQ(static_cast<Object *>(first->call("get_prev_visible")), second);

    // The defaults of add_button: id = the count, enabled, no tooltip.
    const Ref<Texture> texture = blank_texture(4, 4);
    first->call("add_button", 0, texture.ptr());
    TreeItem *item = Object::cast_to<TreeItem>(first);
    EXPECT_EQ(item->get_button_id(0, 0), 0);
    EXPECT_FALSE(item->is_button_disabled(0, 0));
    EXPECT_EQ(item->get_button_tooltip(0, 0), "");

    // The hint limits the editor only.
    first->set("custom_minimum_height", 5000);
    EXPECT_EQ(item->get_custom_minimum_height(), 5000);

    Node *not_an_item = memnew(Node);
    ReportCounter reports;
    // An object of another class arrives as a null TreeItem pointer, so the error is the one for a
    // null item and the node is never treated as an item.
    root->call("remove_child", not_an_item);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Parameter \"p_item\" is null.");
    memdelete(not_an_item);
    // The column defaults to -1, the whole row.
    EXPECT_EQ(Rect2(tree->call("get_item_area_rect", first)), tree->get_item_rect(item, -1));
}

TEST_F(TreeItemsTest, RegisteredNamesAndValues) {
    struct Constant {
        const char *class_name, *name;
        int value;
    };
    const Constant constants[] = {
        {"TreeItem", "CELL_MODE_STRING", 0}, {"TreeItem", "CELL_MODE_CHECK", 1}, {"TreeItem", "CELL_MODE_RANGE", 2},
        {"TreeItem", "CELL_MODE_ICON", 3},   {"TreeItem", "CELL_MODE_CUSTOM", 4}, {"TreeItem", "ALIGN_LEFT", 0},
        {"TreeItem", "ALIGN_CENTER", 1},     {"TreeItem", "ALIGN_RIGHT", 2},      {"Tree", "SELECT_SINGLE", 0},
        {"Tree", "SELECT_ROW", 1},           {"Tree", "SELECT_MULTI", 2},         {"Tree", "DROP_MODE_DISABLED", 0},
        {"Tree", "DROP_MODE_ON_ITEM", 1},    {"Tree", "DROP_MODE_INBETWEEN", 2},
    };
    for (const Constant &c : constants) {
        bool found = false;
        EXPECT_EQ(ClassDB::get_integer_constant(c.class_name, c.name, &found), c.value) << c.name;
        // The found flag is needed because several of the expected values are 0, which a lookup
        // that finds nothing could return as well.
        EXPECT_TRUE(found) << c.name;
    }

    for (const char *signal :
         {"item_selected", "cell_selected", "multi_selected", "item_rmb_selected", "empty_rmb",
          "empty_tree_rmb_selected", "item_edited", "item_rmb_edited", "item_custom_button_pressed",
          "item_double_clicked", "item_collapsed", "button_pressed", "custom_popup_edited", "item_activated",
          "column_title_pressed", "nothing_selected"}) {
        EXPECT_TRUE(tree->has_signal(signal)) << signal;
    }

    // The properties in their order, with their hints.
    List<PropertyInfo> properties;
    // The last argument leaves out the properties of the base classes, so the list holds just
    // those that Tree adds, in the order in which they were registered.
    ClassDB::get_property_list("Tree", &properties, true);
    std::vector<std::string> names;
    for (const List<PropertyInfo>::Element *e = properties.front(); e; e = e->next()) {
        const PropertyInfo &p = e->get();
        names.push_back(String(p.name).utf8().get_data());
        if (p.name == "drop_mode_flags") {
            EXPECT_EQ(p.hint, PROPERTY_HINT_FLAGS);
            EXPECT_EQ(p.hint_string, "On Item,In between");
        } else if (p.name == "select_mode") {
            // The position of a name in the hint gives its value: Single is 0, Row is 1 and Multi
            // is 2. The names must keep the order of the select mode constants checked above.
            EXPECT_EQ(p.hint, PROPERTY_HINT_ENUM);
            EXPECT_EQ(p.hint_string, "Single,Row,Multi");
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"columns", "column_titles_visible", "allow_reselect", "allow_rmb_select",
                                                "hide_folding", "hide_root", "drop_mode_flags", "select_mode"}));

    // Any integer is stored.
    tree->set("select_mode", 7);
    // The setter does not check the value against the enumeration, which ends at 2. This differs
    // from the cell modes and alignments, where an unknown value is refused, so code that reads
    // the mode has to cope with others.
    EXPECT_EQ(int(tree->get("select_mode")), 7);
}

} // namespace
