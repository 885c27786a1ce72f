/*
 * Pins down how nodes behave in a scene tree: the order of notifications and signals, child lists,
 * names, path lookup, processing, pause, duplication, deletion and calls through bound methods.
 * Tests build small trees, act on them, and compare the shared event log or the errors collected
 * by a ReportCounter. Probe notifications, scripted callbacks and watched signals go into one log
 * in the order they happen, so setup that would leave entries is followed by a clear. The probe
 * hook, the naming settings and the class seal are shared beyond one test body, so the tests that
 * change them set them back. Nodes left outside the tree are deleted by the test that made them.
 */
#include "scene/main/node.h"

#include <gtest/gtest.h>

#include "core/config/project_settings.h"
#include "core/object/message_queue.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using Events = std::vector<std::string>;

class NodeTreeTest : public SceneTreeTest {
protected:
    // P in the tree and ready; K with a child G, both scripted with _enter_tree, _ready and
    // _exit_tree; every signal of the Part watched.
    ProbeNode *P = nullptr;
    // Not added by build_pkg, so the test chooses when the subtree enters the tree. A test that
    // takes K out again must delete it, and G goes with it as its child.
    ProbeNode *K = nullptr;
    ProbeNode *G = nullptr;

    // P enters the tree before the signals are watched, and the log is cleared at the end, so a
    // test starts with an empty log and sees just what its own step causes.
    void build_pkg() {
        P = probe("P");
        root()->add_child(P);
        K = probe("K");
        G = probe("G");
        K->add_child(G);
        const Ref<LoggingScript> script = make_script({"_enter_tree", "_ready", "_exit_tree"});
        K->set_script(Variant(script.ptr()));
        G->set_script(Variant(script.ptr()));
        for (ProbeNode *n : {P, K, G}) {
            const std::string name = n->label();
            // A plain watch logs the bare label, while watch_node adds the node passed by the
            // signal, as in "P.child_entered_tree(K)".
            logger->watch(n, "tree_entered", name + ".tree_entered");
            logger->watch(n, "tree_exiting", name + ".tree_exiting");
            logger->watch(n, "tree_exited", name + ".tree_exited");
            logger->watch(n, "ready", name + ".ready");
            logger->watch_node(n, "child_entered_tree", name + ".child_entered_tree");
            logger->watch_node(n, "child_exiting_tree", name + ".child_exiting_tree");
        }
        logger->watch_node(tree, "node_added", "tree.node_added");
        logger->watch_node(tree, "node_removed", "tree.node_removed");
        logger->watch(tree, "tree_changed", "tree.tree_changed");
        event_log().clear();
    }
};

TEST_F(NodeTreeTest, AddingASubtreeEntersTopDownThenReadiesBottomUp) {
    build_pkg();
    P->add_child(K);
    // Entering goes top down: K gets its notification, script callback and signal, then the tree
    // and the parent P are told, and then G goes through the same. Readying starts once the whole
    // subtree is inside and goes bottom up, so K's _ready can rely on G being ready. The tree
    // reports its change once, at the very end.
    const Events expected = {
        "K:PARENTED",
        "K:ENTER_TREE",
        "K.base._enter_tree",
        "K.tree_entered",
        "tree.node_added(K)",
        "P.child_entered_tree(K)",
        "G:ENTER_TREE",
        "G.base._enter_tree",
        "G.tree_entered",
        "tree.node_added(G)",
        "K.child_entered_tree(G)",
        "G:POST_ENTER_TREE",
        "G.base._ready", // Node's own handler runs before the subclass's
        "G:READY",
        "G.ready",
        "K:POST_ENTER_TREE",
        "K.base._ready",
        "K:READY",
        "K.ready",
        "tree.tree_changed",
    };
    EXPECT_EQ(event_log().events, expected);
    EXPECT_EQ(K->get_tree(), tree);
    EXPECT_EQ(G->get_viewport(), tree->get_root());
}

TEST_F(NodeTreeTest, RemovingASubtreeExitsBottomUpAndEmitsTreeExitedDeepestFirst) {
    build_pkg();
    P->add_child(K);
    // A sibling after K, so that removing K also has to renumber something.
    ProbeNode *sibling = probe("S");
    P->add_child(sibling);
    event_log().clear();

    P->remove_child(K);
    // Leaving goes bottom up, G before K, and the script callback and tree_exiting come before the
    // EXIT_TREE notification, while the node is still inside. The tree_exited signals are held
    // back until K is unparented and S has its new index, so their receivers see the finished
    // child list.
    const Events expected = {
        "G.base._exit_tree",
        "G.tree_exiting",
        "G:EXIT_TREE",
        "tree.node_removed(G)",
        "K.child_exiting_tree(G)",
        "tree.tree_changed",
        "K.base._exit_tree",
        "K.tree_exiting",
        "K:EXIT_TREE",
        "tree.node_removed(K)",
        "P.child_exiting_tree(K)",
        "tree.tree_changed",
        "K:UNPARENTED",
        "S:MOVED_IN_PARENT",
        "G.tree_exited",
        "K.tree_exited",
    };
    EXPECT_EQ(event_log().events, expected);
    EXPECT_FALSE(K->is_inside_tree());
    EXPECT_EQ(K->get_index(), -1);
    EXPECT_EQ(sibling->get_index(), 0);
    // K has no parent any more, so nothing else frees it or its child G.
    memdelete(K);
}

TEST_F(NodeTreeTest, ReadyComesOnceUnlessRequestedAgain) {
    ProbeNode *n = probe("N");
    root()->add_child(n);
    // This first stay in the tree uses up the node's one READY. The next entry logs
    // POST_ENTER_TREE without it, and request_ready brings it back for the entry after that.
    root()->remove_child(n);
    event_log().clear();

    root()->add_child(n);
    EXPECT_EQ(event_log().filtered("N:"), (Events{"N:PARENTED", "N:ENTER_TREE", "N:POST_ENTER_TREE"}));

    root()->remove_child(n);
    n->request_ready();
    event_log().clear();
    root()->add_child(n);
    EXPECT_EQ(event_log().filtered("N:"),
              (Events{"N:PARENTED", "N:ENTER_TREE", "N:POST_ENTER_TREE", "N:READY"}));
}

TEST_F(NodeTreeTest, ChildAddedFromEnterTreeBecomesReadyBeforeItsParent) {
    ProbeNode *parent = probe("A");
    ProbeNode::hook = [](ProbeNode *p_node, int p_what) {
        // The hook is also called for B's own notifications; the check for the label "A" keeps it
        // from adding a further child to B.
        if (p_node->label() == "A" && p_what == Node::NOTIFICATION_ENTER_TREE) {
            p_node->add_child(SceneTreeTest::probe("B"));
        }
    };
    root()->add_child(parent);
    ProbeNode::hook = nullptr;

    // A is still in its own ENTER_TREE when B is added, so B passes through its whole entry at
    // once, READY included. A's ready step comes afterwards, and so the rule that children are
    // ready before their parent holds for late children too.
    const Events expected = {
        "A:PARENTED",        "A:ENTER_TREE",      "B:PARENTED", "B:ENTER_TREE",
        "B:POST_ENTER_TREE", "B:READY",           "A:POST_ENTER_TREE", "A:READY",
    };
    EXPECT_EQ(event_log().events, expected);
}

TEST_F(NodeTreeTest, AParentWalkingItsChildrenRefusesChanges) {
    ProbeNode *parent = probe("A");
    parent->add_child(probe("B"));
    parent->add_child(probe("C"));

    ReportCounter reports;
    // B enters as part of a larger subtree: its parent A is walking its children then.
    ProbeNode::hook = [](ProbeNode *p_node, int p_what) {
        if (p_node->label() == "B" && p_what == Node::NOTIFICATION_ENTER_TREE) {
            Node *extra = memnew(Node);
            p_node->get_parent()->add_child(extra);
            // Freed just when the addition was refused. Had it been accepted, the parent would own
            // the node and deleting it here would take it out again and hide the result.
            if (!extra->get_parent()) {
                memdelete(extra);
            }
        }
    };
    root()->add_child(parent);
    ProbeNode::hook = nullptr;

    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"data.blocked > 0\" is true.");
    EXPECT_EQ(reports.reports()[0].message,
              "Parent node is busy setting up children, add_node() failed. Consider using "
              "call_deferred(\"add_child\", child) instead.");
    EXPECT_EQ(parent->get_child_count(), 2);
}

TEST_F(NodeTreeTest, TreeChangedOncePerAddAndOncePerLeavingNode) {
    Node *a = memnew(Node);
    Node *b = memnew(Node);
    Node *c = memnew(Node);
    a->add_child(b);
    b->add_child(c);
    logger->watch(tree, "tree_changed", "changed");
    event_log().clear();

    root()->add_child(a);
    // The three nodes entered in one add, which counts as one change. On the way out each of a, b
    // and c reports its own leaving, hence three.
    EXPECT_EQ(event_log().filtered("changed").size(), 1u);
    event_log().clear();
    root()->remove_child(a);
    EXPECT_EQ(event_log().filtered("changed").size(), 3u);
    memdelete(a);
}

TEST_F(NodeTreeTest, RemovalDropsOwnersThatAreNoLongerAncestors) {
    Node *scene = memnew(Node);
    Node *sub = memnew(Node);
    Node *leaf = memnew(Node);
    Node *deep = memnew(Node);
    root()->add_child(scene);
    scene->add_child(sub);
    sub->add_child(leaf);
    leaf->add_child(deep);
    // The owner of leaf lies above the removed node and the owner of deep is the removed node
    // itself. Cutting at sub therefore separates leaf from its owner, which is dropped, while deep
    // leaves together with its owner and keeps it.
    leaf->set_owner(scene);
    deep->set_owner(sub);

    scene->remove_child(sub);
    EXPECT_EQ(leaf->get_owner(), nullptr);
    EXPECT_EQ(deep->get_owner(), sub);
    memdelete(sub);
}

TEST_F(NodeTreeTest, DeletingANodeInTheTreeExitsThenDeletesChildrenLastFirst) {
    ProbeNode *a = probe("A");
    a->add_child(probe("B"));
    a->add_child(probe("C"));
    root()->add_child(a);
    event_log().clear();

    memdelete(a);
    // The whole subtree exits first, last child before first, while all three nodes still exist.
    // Then A is taken from its parent, and its children are deleted one by one, again C before B.
    // They log no second EXIT_TREE, because they have already left the tree.
    const Events expected = {
        "A:PREDELETE", "C:EXIT_TREE",  "B:EXIT_TREE", "A:EXIT_TREE",  "A:UNPARENTED",
        "C:PREDELETE", "C:UNPARENTED", "B:PREDELETE", "B:UNPARENTED",
    };
    EXPECT_EQ(event_log().events, expected);
}

TEST_F(NodeTreeTest, RemovingTheCurrentSceneClearsIt) {
    Node *scene = memnew(Node);
    tree->attach_current_scene(scene);
    EXPECT_EQ(tree->get_current_scene(), scene);
    // The tree must not keep pointing to a scene that has been taken out, since the test deletes
    // it right after.
    root()->remove_child(scene);
    EXPECT_EQ(tree->get_current_scene(), nullptr);
    memdelete(scene);
}

TEST_F(NodeTreeTest, ScriptedCallbacksRunOnEveryLevelInTheirOrder) {
    // One script inherits from the other and both define the same callbacks, so the log shows
    // which level runs first.
    const Ref<LoggingScript> base = make_script({"_ready", "_exit_tree", "_process"}, "base");
    const Ref<LoggingScript> derived = make_script({"_ready", "_exit_tree", "_process"}, "derived", base);
    Node *n = memnew(Node);
    n->set_name("N");
    n->set_script(Variant(derived.ptr()));
    root()->add_child(n);
    EXPECT_TRUE(n->is_processing()); // the script defines _process
    EXPECT_FALSE(n->is_physics_processing());
    frame(0.5f, 0.25f);
    root()->remove_child(n);
    // _ready runs base first, so a derived script finds its base set up. _process and _exit_tree
    // run derived first. The logged 0.25 is the second argument of frame, the idle step; 0.5
    // doesn't appear, as the script has no physics callback.
    const Events expected = {
        "N.base._ready", "N.derived._ready", "N.derived._process 0.25",
        "N.base._process 0.25", "N.derived._exit_tree", "N.base._exit_tree",
    };
    EXPECT_EQ(event_log().filtered("N."), expected);
    memdelete(n);
}

TEST_F(NodeTreeTest, OrphanCountFollowsTreeMembership) {
    // The counter is shared by all nodes of the process, so the test compares with the value at
    // its start and not with zero.
    const int before = Node::orphan_node_count;
    Node *n = memnew(Node);
    // A new node counts as an orphan until it enters a tree. Deleting it from inside the tree
    // brings the count back to the same value, because the node counted as an orphan on leaving is
    // gone in the end.
    EXPECT_EQ(Node::orphan_node_count, before + 1);
    root()->add_child(n);
    EXPECT_EQ(Node::orphan_node_count, before);
    memdelete(n);
    EXPECT_EQ(Node::orphan_node_count, before);
}

TEST_F(NodeTreeTest, DetachingOutsideATreeEmitsNoTreeExited) {
    Node *parent = memnew(Node);
    Node *child = memnew(Node);
    parent->add_child(child);
    logger->watch(child, "tree_exited", "exited");
    parent->remove_child(child);
    // The child was never inside a tree, so there was nothing to exit although it lost its parent.
    EXPECT_TRUE(event_log().events.empty());
    memdelete(child);
    memdelete(parent);
}

TEST_F(NodeTreeTest, SwitchingInterpolationOffResetsTheSubtreeFirst) {
    tree->set_physics_interpolation_enabled(true);
    ProbeNode *top = probe("top");
    ProbeNode *inherit = probe("inherit");
    ProbeNode *on = probe("on");
    ProbeNode *below_on = probe("below_on");
    top->add_child(inherit);
    top->add_child(on);
    on->add_child(below_on);
    // The explicit mode makes this node independent of what its parent has, and below_on inherits
    // from it, not from top.
    on->set_physics_interpolation_mode(Node::PHYSICS_INTERPOLATION_MODE_ON);
    root()->add_child(top);
    EXPECT_TRUE(inherit->is_physics_interpolation_reset_requested()); // attached under an interpolating tree
    event_log().clear();

    top->set_physics_interpolation_mode(Node::PHYSICS_INTERPOLATION_MODE_OFF);
    // Each node of the subtree is told to reset once, even below_on, which stays interpolated
    // afterwards. The new mode then reaches the nodes that inherit it and stops at the one with
    // its own setting.
    EXPECT_EQ(event_log().filtered("top:").size(), 1u);
    EXPECT_EQ(event_log().filtered("below_on:"), (Events{"below_on:RESET_PHYSICS_INTERPOLATION"}));
    EXPECT_FALSE(top->is_physics_interpolated());
    EXPECT_FALSE(inherit->is_physics_interpolated());
    EXPECT_TRUE(on->is_physics_interpolated());       // shields its subtree
    EXPECT_TRUE(below_on->is_physics_interpolated());
    EXPECT_FALSE(inherit->is_physics_interpolated_and_enabled());
    tree->set_physics_interpolation_enabled(false);
}

// Offers a resource as an ordinary property, so that a path such as "Holder:res" can step from the
// node into the resource.
class SubnameHolder : public Node {
    VXCLASS(SubnameHolder, Node);

protected:
    static void _bind_methods() {
        ClassDB::bind_method("set_res", &SubnameHolder::set_res);
        ClassDB::bind_method("get_res", &SubnameHolder::get_res);
        // The property has to be registered with its setter and getter, because the path lookup
        // knows it by the name "res" and not by the C++ member.
        ClassDB::add_property("SubnameHolder", PropertyInfo(Variant::OBJECT, "res"), "set_res", "get_res");
    }

public:
    Ref<Resource> res;
    void set_res(const Ref<Resource> &p_res) { res = p_res; }
    Ref<Resource> get_res() const { return res; }
};

TEST_F(NodeTreeTest, NodeAndResourceByPathWithSubnames) {
    ClassDB::register_class<SubnameHolder>();
    SubnameHolder *holder = memnew(SubnameHolder);
    holder->set_name("Holder");
    root()->add_child(holder);
    Ref<Resource> res;
    res.instance();
    holder->set_res(res);

    Variant found;
    Vector<StringName> leftover;
    // The path is resolved in stages: "Holder" finds the node, "res" its resource, and
    // "resource_name" is left for the caller as the name of a property.
    EXPECT_EQ(root()->get_node_and_resource(NodePath("Holder:res:resource_name"), found, leftover, true), holder);
    EXPECT_EQ(found.operator Object *(), res.ptr());
    ASSERT_EQ(leftover.size(), 1);
    EXPECT_EQ(String(leftover[0]), "resource_name");
    // Without the last-is-property flag the walk may also try the last name, but the resource's
    // name is text and not another resource, so it is left over as before.
    EXPECT_EQ(root()->get_node_and_resource(NodePath("Holder:res:resource_name"), found, leftover, false), holder);
    EXPECT_EQ(leftover.size(), 1);
    EXPECT_TRUE(root()->has_node_and_resource(NodePath("Holder:res")));

    // No resource there: the walk stops and the rest is left over.
    holder->set_res(Ref<Resource>());
    EXPECT_EQ(root()->get_node_and_resource(NodePath("Holder:res:x"), found, leftover, true), holder);
    EXPECT_EQ(found.get_type(), Variant::NIL);
    // Both "res" and "x" remain, since the walk could not get past the first, yet the node itself
    // is still returned.
    EXPECT_EQ(leftover.size(), 2);
    // A nil property ends it with nothing.
    EXPECT_EQ(root()->get_node_and_resource(NodePath("Holder:missing:x"), found, leftover, true), nullptr);
}

// -- Child management ------------------------------------------------------------------------------

TEST_F(NodeTreeTest, AddChildRefusesBadChildren) {
    Node *a = memnew(Node);
    a->set_name("A");
    Node *b = memnew(Node);
    b->set_name("B");
    Node *c = memnew(Node);
    c->set_name("C");
    // Gives C a parent in advance, which makes the later attempt to put it under B an error. It
    // stays with A, so deleting A frees it.
    a->add_child(c);

    ReportCounter reports;
    a->add_child(nullptr);
    a->add_child(a);
    b->add_child(c);
    // One report for each refused call, in call order: a null child, the node itself, and a child
    // that has a parent already. The child lists are unchanged afterwards.
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Parameter \"p_child\" is null.");
    EXPECT_EQ(reports.error(1), "Condition \"p_child == this\" is true.");
    EXPECT_EQ(reports.reports()[1].message, "Can't add child 'A' to itself.");
    EXPECT_EQ(reports.error(2), "Condition \"p_child->data.parent\" is true.");
    EXPECT_EQ(reports.reports()[2].message, "Can't add child 'C' to 'B', already has a parent 'A'.");
    EXPECT_EQ(c->get_parent(), a);
    EXPECT_EQ(b->get_child_count(), 0);
    memdelete(a);
    memdelete(b);
}

TEST_F(NodeTreeTest, MoveChildRenumbersTheMovedRange) {
    Node *parent = memnew(Node);
    ProbeNode *kids[5];
    const char *names[5] = {"c0", "c1", "c2", "c3", "c4"};
    for (int i = 0; i < 5; i++) {
        kids[i] = probe(names[i]);
        parent->add_child(kids[i]);
    }
    event_log().clear();

    // Moves c3 from index 3 to 1, so c0 c1 c2 c3 c4 becomes c0 c3 c1 c2 c4. Positions 1 to 3
    // changed and those three nodes are told, in their new order; c0 and c4 hear nothing.
    parent->move_child(kids[3], 1);
    EXPECT_EQ(event_log().events, (Events{"c3:MOVED_IN_PARENT", "c1:MOVED_IN_PARENT", "c2:MOVED_IN_PARENT"}));
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(parent->get_child(i)->get_index(), i);
    }
    EXPECT_EQ(parent->get_child(1), kids[3]);

    event_log().clear();
    parent->move_child(kids[3], 1); // its own index: nothing
    EXPECT_TRUE(event_log().events.empty());
    parent->move_child(kids[0], 5); // the count means last
    EXPECT_EQ(parent->get_child(4), kids[0]);

    ReportCounter reports;
    // With five children the positions 0 to 5 are accepted, 5 meaning last. That is why the bound
    // in the message is 6, one more than the child count, and why 6 is the first value refused.
    parent->move_child(kids[0], 6);
    parent->move_child(kids[0], -1);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Index p_pos = 6 is out of bounds (data.children.size() + 1 = 6).");
    EXPECT_EQ(reports.reports()[0].message, "Invalid new child position: 6.");
    EXPECT_EQ(parent->get_child(4), kids[0]);
    memdelete(parent);
}

TEST_F(NodeTreeTest, RemoveChildRenumbersLaterSiblingsAndFindsStalePositions) {
    Node *parent = memnew(Node);
    ProbeNode *a = probe("a");
    ProbeNode *b = probe("b");
    ProbeNode *c = probe("c");
    parent->add_child(a);
    parent->add_child(b);
    parent->add_child(c);
    event_log().clear();

    parent->remove_child(a);
    // The removed child is told first, then the later siblings from front to back, as b goes from
    // 1 to 0 and c from 2 to 1.
    EXPECT_EQ(event_log().events, (Events{"a:UNPARENTED", "b:MOVED_IN_PARENT", "c:MOVED_IN_PARENT"}));
    EXPECT_EQ(b->get_index(), 0);
    EXPECT_EQ(c->get_index(), 1);
    EXPECT_EQ(a->get_index(), -1);

    ReportCounter reports;
    // The child already has index -1 and no parent, so it isn't found and the call reports that
    // and leaves the other children as they are.
    parent->remove_child(a);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"idx == -1\" is true.");
    EXPECT_EQ(reports.reports()[0].message, "Cannot remove child node 'a' as it is not a child of this node.");
    memdelete(a);
    memdelete(parent);
}

TEST_F(NodeTreeTest, GetChildAndRaiseAndAddBelow) {
    Node *parent = memnew(Node);
    Node *a = memnew(Node);
    Node *b = memnew(Node);
    parent->add_child(a);
    parent->add_child(b);

    ReportCounter reports;
    EXPECT_EQ(parent->get_child(-1), nullptr);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Index p_index = -1 is out of bounds (data.children.size() = 2).");

    // Raising moves a node behind its siblings, so a and b change places and the order is now b,
    // a.
    a->raise();
    EXPECT_EQ(parent->get_child(1), a);
    parent->raise(); // no parent: nothing
    EXPECT_EQ(reports.count(), 1);

    Node *c = memnew(Node);
    // Placed right after b, giving b, c, a.
    parent->add_child_below_node(b, c);
    EXPECT_EQ(parent->get_child(1), c);

    Node *other = memnew(Node);
    Node *d = memnew(Node);
    d->set_name("D");
    other->set_name("O");
    // The reference node is not a child here, so there is no place to insert below. The new child
    // is added at the end, index 3, and the problem is reported as a warning instead of a refusal.
    parent->add_child_below_node(other, d);
    EXPECT_EQ(parent->get_child(3), d);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.last().type, ERR_HANDLER_WARNING);
    memdelete(other);
    memdelete(parent);
}

class ConstructingNode : public Node {
    VXCLASS(ConstructingNode, Node);

public:
    Node *own_child = nullptr;
    // The child is added while the constructor is still running, and that is what marks it as
    // owned by its parent. The same call made after construction, as for `later` in the test,
    // leaves the mark off.
    ConstructingNode() {
        own_child = memnew(Node);
        add_child(own_child);
    }
};

TEST_F(NodeTreeTest, ChildrenAddedDuringConstructionAreOwnedByTheParent) {
    ClassDB::register_class<ConstructingNode>();
    ConstructingNode *n = memnew(ConstructingNode);
    Node *later = memnew(Node);
    n->add_child(later);
    EXPECT_TRUE(n->own_child->is_owned_by_parent());
    EXPECT_FALSE(later->is_owned_by_parent());

    // Such children are not copied.
    n->set_name("N");
    // Making the copy runs the constructor again, which builds its own child. If duplicate copied
    // that child as well, the copy would have three children.
    Node *copy = n->duplicate();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->get_child_count(), 2); // its own constructor's child plus the copy of `later`
    memdelete(copy);
    memdelete(n);
}

// -- Names -----------------------------------------------------------------------------------------

TEST_F(NodeTreeTest, SetNameStripsReservedCharactersAndRefusesEmptyNames) {
    Node *n = memnew(Node);
    // The point and the colon are removed because they have a meaning in node paths. The names "."
    // and "%" consist of nothing else, so they become empty and are refused, and the old name
    // stays.
    n->set_name("a.b:c");
    EXPECT_EQ(String(n->get_name()), "abc");
    ReportCounter reports;
    n->set_name(".");
    n->set_name("%");
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"name == \"\"\" is true.");
    EXPECT_EQ(String(n->get_name()), "abc");
    memdelete(n);
}

TEST_F(NodeTreeTest, FastNamesUseAtSignsAndConsecutiveSerials) {
    Node *parent = memnew(Node);
    Node *a = memnew(Node);
    Node *b = memnew(Node);
    parent->add_child(a);
    parent->add_child(b);
    // An unnamed child gets a generated name made of "@@" and a serial number. Skipping those two
    // characters leaves the number, and two children added in a row get numbers that differ by
    // one.
    const String na = a->get_name();
    const String nb = b->get_name();
    ASSERT_TRUE(na.begins_with("@@"));
    ASSERT_TRUE(nb.begins_with("@@"));
    EXPECT_EQ(na.substr(2).to_int() + 1, nb.substr(2).to_int());

    Node *foo = memnew(Node);
    foo->set_name("Foo");
    parent->add_child(foo);
    // The name is taken by a sibling, so the renamed node gets a marked name with the wanted one
    // between at signs, followed by more to make it unique.
    b->set_name("Foo");
    EXPECT_TRUE(String(b->get_name()).begins_with("@Foo@"));

    // The same name again keeps it but still tells the subtree.
    ProbeNode *p = probe("P");
    parent->add_child(p);
    event_log().clear();
    p->set_name("P");
    EXPECT_EQ(String(p->get_name()), "P");
    EXPECT_EQ(event_log().events, (Events{"P:PATH_CHANGED"}));
    memdelete(parent);
}

// One row of the naming table: the separator setting, up to three siblings added beforehand, the
// name wanted for a new node, and the name it should end up with. Unused sibling slots are null
// and are skipped.
struct ReadableCase {
    int separator;
    const char *existing[3];
    const char *added; // null: unnamed Node
    const char *expected;
};

TEST_F(NodeTreeTest, ReadableNamesFollowTheSeparatorSetting) {
    // Separator 0 adds the number directly, 1 after a space, 2 after an underscore and 3 after a
    // dash. A number counts as such just behind the chosen separator: with 2, "Enemy_7" goes on to
    // "Enemy_8", but "Enemy7" is taken whole and becomes "Enemy7_2". Leading zeros keep their
    // width, so "X-09" becomes "X-10", and the number grows when it must, as in "X-100".
    const ReadableCase cases[] = {
        {0, {"Sprite", nullptr, nullptr}, "Sprite", "Sprite2"},
        {0, {"Sprite", "Sprite2", nullptr}, "Sprite", "Sprite3"},
        {1, {"Node", nullptr, nullptr}, nullptr, "Node 2"},
        {1, {"Node", "Node 2", nullptr}, nullptr, "Node 3"},
        {1, {"Node 9", nullptr, nullptr}, "Node 9", "Node 10"},
        {2, {"Enemy_7", nullptr, nullptr}, "Enemy_7", "Enemy_8"},
        {2, {"Enemy7", nullptr, nullptr}, "Enemy7", "Enemy7_2"},
        {3, {"X-09", nullptr, nullptr}, "X-09", "X-10"},
        {3, {"X-99", nullptr, nullptr}, "X-99", "X-100"},
    };
    ProjectSettings *settings = ProjectSettings::get_singleton();
    for (const ReadableCase &c : cases) {
        // Set for each case before its nodes are added, because the names are made during the
        // addition.
        settings->set_setting("node/name_num_separator", c.separator);
        Node *parent = memnew(Node);
        for (const char *name : c.existing) {
            if (name) {
                Node *n = memnew(Node);
                n->set_name(name);
                // The second argument asks for a readable name; without it a clash would give a
                // generated name with at signs.
                parent->add_child(n, true);
            }
        }
        Node *added = memnew(Node);
        if (c.added) {
            added->set_name(c.added);
        }
        parent->add_child(added, true);
        EXPECT_EQ(text(String(added->get_name())), c.expected) << "separator " << c.separator;
        memdelete(parent);
    }
    settings->set_setting("node/name_num_separator", 0);
}

TEST_F(NodeTreeTest, ReadableNamesFromTheClassFollowTheCasingSetting) {
    ProjectSettings *settings = ProjectSettings::get_singleton();
    // Casing 0 keeps the class name as it is, while 1 and 2 look the same for a one-word class.
    // What sets 2 apart is shown below with a two-word class, where ProbeNode becomes
    // "probe_node".
    const char *viewport_names[3] = {"Viewport", "viewport", "viewport"};
    for (int casing = 0; casing < 3; casing++) {
        settings->set_setting("node/name_casing", casing);
        Node *parent = memnew(Node);
        Viewport *v = memnew(Viewport);
        parent->add_child(v, true);
        EXPECT_EQ(text(String(v->get_name())), viewport_names[casing]);
        memdelete(parent);
    }
    settings->set_setting("node/name_casing", 2);
    Node *parent = memnew(Node);
    ProbeNode *p = memnew(ProbeNode);
    parent->add_child(p, true);
    EXPECT_EQ(text(String(p->get_name())), "probe_node");
    memdelete(parent);
    settings->set_setting("node/name_casing", 0);
}

TEST_F(NodeTreeTest, UniqueNamesAreFoundWithinTheirOwner) {
    Node *scene = memnew(Node);
    scene->set_name("Scene");
    root()->add_child(scene);
    Node *holder = memnew(Node);
    holder->set_name("Holder");
    scene->add_child(holder);
    holder->set_owner(scene);
    Node *first = memnew(Node);
    first->set_name("Target");
    holder->add_child(first);
    first->set_owner(scene);
    // The first node to claim the name within this owner gets it. The second has the same name and
    // owner but another parent, so there is no clash between siblings, just one over the unique
    // name.
    first->set_unique_name_in_owner(true);

    Node *other_parent = memnew(Node);
    other_parent->set_name("Other");
    scene->add_child(other_parent);
    other_parent->set_owner(scene);
    Node *second = memnew(Node);
    second->set_name("Target");
    other_parent->add_child(second);
    second->set_owner(scene);

    ReportCounter reports;
    second->set_unique_name_in_owner(true);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().type, ERR_HANDLER_WARNING);
    EXPECT_EQ(reports.last().error, "Setting node name 'Target' to be unique within scene for "
                                    "'/root/Scene/Other/Target', but it's already claimed by "
                                    "'/root/Scene/Holder/Target'. This node is no longer set unique.");
    EXPECT_FALSE(second->is_unique_name_in_owner());

    // The name is looked up in the owner's scope. The scene finds it as the owner itself, and the
    // others through their owner, so even the second node called "Target" gets the first one.
    EXPECT_EQ(scene->get_node(NodePath("%Target")), first);
    EXPECT_EQ(holder->get_node(NodePath("%Target")), first);
    EXPECT_EQ(second->get_node_or_null(NodePath("%Target")), first);

    // Moved out of its owner's subtree: the owner and the key go.
    holder->remove_child(first);
    // The node is back under the same scene, but that doesn't bring back the owner it lost on
    // removal, and so the unique name stays unknown to the scene.
    other_parent->add_child(first);
    EXPECT_EQ(first->get_owner(), nullptr);
    EXPECT_EQ(scene->get_node_or_null(NodePath("%Target")), nullptr);
}

TEST_F(NodeTreeTest, SetOwnerRefusesNonAncestors) {
    Node *a = memnew(Node);
    Node *b = memnew(Node);
    Node *c = memnew(Node);
    a->add_child(b);
    b->add_child(c);
    c->set_owner(a);
    ReportCounter reports;
    c->set_owner(c);
    EXPECT_EQ(reports.error(0), "Condition \"p_owner == this\" is true.");
    // Sets a valid owner again, so that the next check starts from a known state and can show that
    // a failed call clears it.
    c->set_owner(a);
    Node *stranger = memnew(Node);
    c->set_owner(stranger);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(1), "Condition \"!owner_valid\" is true.");
    EXPECT_EQ(c->get_owner(), nullptr); // even the valid owner it had is gone
    memdelete(stranger);
    memdelete(a);
}

// -- Paths and lookup ------------------------------------------------------------------------------

TEST_F(NodeTreeTest, PathsAndLookups) {
    Node *main = memnew(Node);
    main->set_name("Main");
    root()->add_child(main);
    Node *a = memnew(Node);
    a->set_name("A");
    Node *b = memnew(Node);
    b->set_name("B");
    main->add_child(a);
    main->add_child(b);

    // An absolute path starts with the name of the root node, so "/root/Main" is found and "/Main"
    // is not.
    EXPECT_EQ(a->get_node(NodePath("/root/Main")), main);
    EXPECT_EQ(a->get_node_or_null(NodePath("/Main")), nullptr);
    EXPECT_EQ(a->get_node(NodePath("/root")), root());
    EXPECT_EQ(a->get_node(NodePath("../B")), b);
    EXPECT_EQ(text(String(a->get_path())), "/root/Main/A");
    // A relative path climbs with ".." to the common ancestor and then goes down by name. From A
    // to B that is one step up and one down, "../B", and from a node to itself just ".".
    EXPECT_EQ(text(String(a->get_path_to(a))), ".");
    EXPECT_EQ(text(String(a->get_path_to(main))), "..");
    EXPECT_EQ(text(String(a->get_path_to(b))), "../B");
    EXPECT_EQ(text(String(main->get_path_to(b))), "B");

    // Renaming an ancestor changes the path of its descendants, so a path that a node has kept
    // from before must not be returned.
    main->set_name("Renamed");
    EXPECT_EQ(text(String(a->get_path())), "/root/Renamed/A");

    ReportCounter reports;
    EXPECT_EQ(a->get_node(NodePath("Missing")), nullptr);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Method failed. Returning: nullptr");
    EXPECT_EQ(reports.reports()[0].message, "(Node not found: \"Missing\" (relative to \"/root/Renamed/A\").)");

    Node *free_node = memnew(Node);
    // Outside a tree a relative path is tried and fails quietly, as the node has no parent. An
    // absolute one has no root to start from and is reported as an error, which makes it the
    // second report.
    EXPECT_EQ(free_node->get_node_or_null(NodePath("..")), nullptr);
    EXPECT_EQ(free_node->get_node_or_null(NodePath("/root")), nullptr);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(1),
              "Condition \"!data.inside_tree && p_path.is_absolute()\" is true. Returned: nullptr");
    EXPECT_EQ(free_node->get_path(), NodePath());
    EXPECT_EQ(reports.count(), 3);
    EXPECT_EQ(main->get_path_to(free_node), NodePath());
    EXPECT_EQ(reports.error(3), "Condition \"!common_parent\" is true. Returned: NodePath()");
    memdelete(free_node);
}

TEST_F(NodeTreeTest, FindNodeAndTreeOrder) {
    Node *top = memnew(Node);
    root()->add_child(top);
    Node *first = memnew(Node);
    first->set_name("First");
    Node *second = memnew(Node);
    second->set_name("Enemy2");
    top->add_child(first);
    top->add_child(second);
    Node *enemy = memnew(Node);
    enemy->set_name("Enemy");
    first->add_child(enemy);

    // Owned search skips nodes without owner.
    EXPECT_EQ(top->find_node("Ene*"), nullptr);
    first->set_owner(top);
    enemy->set_owner(top);
    second->set_owner(top);
    EXPECT_EQ(top->find_node("Ene*"), enemy); // depth first: under the first child
    // Without recursion just the direct children are compared, so the deeper "Enemy" is passed
    // over and "Enemy2" is the match.
    EXPECT_EQ(top->find_node("Ene*", false), second);
    EXPECT_EQ(enemy->find_parent("Fi*"), first);

    // A node is greater when it comes later in tree order, which here is top, First, Enemy,
    // Enemy2. A parent comes before its children, and a node is not greater than itself.
    EXPECT_TRUE(enemy->is_greater_than(first));
    EXPECT_FALSE(first->is_greater_than(enemy));
    EXPECT_FALSE(first->is_greater_than(first));
    EXPECT_TRUE(second->is_greater_than(enemy));
    EXPECT_TRUE(top->is_a_parent_of(enemy));
    EXPECT_FALSE(enemy->is_a_parent_of(enemy));
    EXPECT_EQ(enemy->find_common_ancestor(second), top);
}

// -- Processing, pause, groups ---------------------------------------------------------------------

TEST_F(NodeTreeTest, ProcessingFollowsPriorityThenTreeOrder) {
    // Lets the probes log the processing notifications of each frame, which the order below is
    // read from.
    ProbeNode::log_processing = true;
    ProbeNode *a = probe("a");
    ProbeNode *b = probe("b");
    ProbeNode *c = probe("c");
    root()->add_child(a);
    root()->add_child(b);
    root()->add_child(c);
    for (ProbeNode *n : {a, b, c}) {
        n->set_process(true);
        n->set_physics_process(true);
        n->set_process_internal(true);
    }
    // The lowest priority goes first, so c passes a and b although it is the last child. The other
    // two share the default and keep their tree order.
    c->set_process_priority(-1);
    event_log().clear();

    frame();
    // Three nodes with three kinds of processing make nine entries. Each kind is finished for all
    // nodes before the next begins, with physics first, and the priority order is the same in
    // each.
    const Events expected = {
        "c:PHYSICS_PROCESS", "a:PHYSICS_PROCESS", "b:PHYSICS_PROCESS", "c:INTERNAL_PROCESS",
        "a:INTERNAL_PROCESS", "b:INTERNAL_PROCESS", "c:PROCESS", "a:PROCESS", "b:PROCESS",
    };
    EXPECT_EQ(event_log().events, expected);
}

// A plain group call (tree order) on a processing group that just changed must not leave the frame
// steps with tree order.
TEST_F(NodeTreeTest, PlainGroupCallDoesNotLeaveProcessingGroupUnsorted) {
    ProbeNode::log_processing = true;
    ProbeNode *a = probe("a");
    ProbeNode *b = probe("b");
    root()->add_child(a);
    root()->add_child(b);
    a->set_process(true);
    b->set_process(true);
    frame();
    // Now b should run before a, while tree order is still a before b. The group query puts the
    // members in tree order, so the idle step has to sort them by priority again.
    a->set_process_priority(5);
    List<Node *> members;
    tree->get_nodes_in_group("idle_process", &members); // sorts in tree order
    event_log().clear();
    tree->idle(0.1f);
    EXPECT_EQ(event_log().events, (Events{"b:PROCESS", "a:PROCESS"}));
}

TEST_F(NodeTreeTest, ProcessingFlagsAreGroupsThatSurviveLeavingTheTree) {
    Node *n = memnew(Node);
    // The flag is a group the node remembers by itself. The tree knows the group just while a
    // member is inside, so it appears and disappears as the node enters and leaves.
    n->set_process(true);
    EXPECT_TRUE(n->is_in_group("idle_process"));
    EXPECT_FALSE(tree->has_group("idle_process"));
    root()->add_child(n);
    EXPECT_TRUE(tree->has_group("idle_process"));
    root()->remove_child(n);
    EXPECT_FALSE(tree->has_group("idle_process"));
    root()->add_child(n);
    EXPECT_TRUE(tree->has_group("idle_process"));

    // Turning it on twice counts once, so a single false is enough to leave the group.
    n->set_process(true);
    n->set_process(false);
    EXPECT_FALSE(n->is_in_group("idle_process"));

    n->set_process_input(true);
    // The group for input carries the id of the viewport the node belongs to. A node outside the
    // tree has no viewport yet, so turning on input there joins no group.
    const String group = "_vp_input" + itos((int64_t)root()->get_instance_id());
    EXPECT_TRUE(n->is_in_group(group));
    Node *outside = memnew(Node);
    outside->set_process_input(true);
    List<Node::GroupInfo> groups;
    outside->get_groups(&groups);
    EXPECT_EQ(groups.size(), 0);
    memdelete(outside);
}

// One case: the modes of a parent and its child, and whether each of three nested nodes may
// process while the tree is paused.
struct PauseCase {
    Node::PauseMode top;
    Node::PauseMode middle;
    bool expect_top;
    bool expect_middle;
    bool expect_leaf; // the leaf inherits
};

TEST_F(NodeTreeTest, PauseModesDecideWhoProcessesWhilePaused) {
    // An inheriting node takes the mode of the nearest ancestor that sets one, and with none set
    // it stops. In the last row the middle node processes although its parent is stopped, and the
    // leaf follows the middle node.
    const PauseCase cases[] = {
        {Node::PAUSE_MODE_INHERIT, Node::PAUSE_MODE_INHERIT, false, false, false},
        {Node::PAUSE_MODE_PROCESS, Node::PAUSE_MODE_INHERIT, true, true, true},
        {Node::PAUSE_MODE_PROCESS, Node::PAUSE_MODE_STOP, true, false, false},
        {Node::PAUSE_MODE_STOP, Node::PAUSE_MODE_PROCESS, false, true, true},
    };
    for (const PauseCase &c : cases) {
        Node *top = memnew(Node);
        Node *middle = memnew(Node);
        Node *leaf = memnew(Node);
        top->add_child(middle);
        middle->add_child(leaf);
        root()->add_child(top);
        top->set_pause_mode(c.top);
        middle->set_pause_mode(c.middle);
        EXPECT_TRUE(leaf->can_process()); // not paused
        tree->set_pause(true);
        EXPECT_EQ(top->can_process(), c.expect_top);
        EXPECT_EQ(middle->can_process(), c.expect_middle);
        EXPECT_EQ(leaf->can_process(), c.expect_leaf);
        // Unpaused before the next case, which again expects the leaf to process at first.
        tree->set_pause(false);
        memdelete(top);
    }
}

TEST_F(NodeTreeTest, PauseNotifiesEveryNodeOnce) {
    ProbeNode *a = probe("a");
    root()->add_child(a);
    // With this mode the frame run during the pause must not process the node, so the log holds
    // just the two pause entries. The second set_pause(true) changes nothing and so notifies no
    // one.
    a->set_pause_mode(Node::PAUSE_MODE_STOP);
    ProbeNode::log_processing = true;
    a->set_process(true);
    event_log().clear();
    tree->set_pause(true);
    tree->set_pause(true);
    frame();
    tree->set_pause(false);
    EXPECT_EQ(event_log().events, (Events{"a:PAUSED", "a:UNPAUSED"}));
}

TEST_F(NodeTreeTest, GroupsOnTheNodeSide) {
    Node *n = memnew(Node);
    ReportCounter reports;
    n->add_to_group("");
    n->remove_from_group("missing");
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"!p_identifier.operator String().length()\" is true.");
    EXPECT_EQ(reports.error(1), "Condition \"!data.grouped.has(p_identifier)\" is true.");

    n->add_to_group("g", false);
    n->add_to_group("g", true); // joining again changes nothing
    List<Node::GroupInfo> groups;
    n->get_groups(&groups);
    ASSERT_EQ(groups.size(), 1);
    // The first join decided that the membership isn't persistent, and the second didn't change
    // that.
    EXPECT_FALSE(groups.front()->get().persistent);
    EXPECT_EQ(n->get_persistent_group_count(), 0);
    memdelete(n);
}

// -- Duplication and replacement -------------------------------------------------------------------

TEST_F(NodeTreeTest, DuplicateCopiesPropertiesGroupsScriptsAndInnerConnections) {
    Node *a = memnew(Node);
    a->set_name("A");
    Node *b = memnew(Node);
    b->set_name("B");
    Node *outside = memnew(Node);
    outside->set_name("Outside");
    root()->add_child(outside);
    a->add_child(b);
    a->set_process_priority(7);
    a->add_to_group("persistent", true);
    a->add_to_group("transient", false);
    const Ref<LoggingScript> script = make_script({"on0"});
    b->set_script(Variant(script.ptr()));
    Vector<Variant> binds;
    // An extra argument bound to the connection inside the subtree, which is one of the
    // connections that duplicate has to copy.
    binds.push_back("inner");
    (void)a->connect("renamed", b, "on0", binds, Object::CONNECT_PERSIST);
    (void)a->connect("ready", outside, "queue_free", Vector<Variant>(), Object::CONNECT_PERSIST);
    (void)a->connect("tree_exited", outside, "queue_free"); // not persistent: not copied

    Node *copy = a->duplicate();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(String(copy->get_name()), "A");
    EXPECT_EQ(copy->get_process_priority(), 7);
    EXPECT_TRUE(copy->is_in_group("persistent"));
    ASSERT_EQ(copy->get_child_count(), 1);
    Node *copy_b = copy->get_child(0);
    EXPECT_EQ(copy_b->get_script(), b->get_script());
    // The receiver b is part of the copied subtree, so the copy's signal goes to the copy's own
    // child and not to the original. The receiver outside has no counterpart and is kept as it is.
    EXPECT_TRUE(copy->is_connected("renamed", copy_b, "on0"));
    EXPECT_FALSE(copy->is_connected("renamed", b, "on0"));
    EXPECT_TRUE(copy->is_connected("ready", outside, "queue_free"));
    EXPECT_FALSE(copy->is_connected("tree_exited", outside, "queue_free"));

    // With no flags the node and its children are still copied, but groups and scripts are left
    // out.
    Node *bare = a->duplicate(0);
    EXPECT_FALSE(bare->is_in_group("persistent"));
    EXPECT_EQ(bare->get_child(0)->get_script().get_type(), Variant::NIL);
    memdelete(bare);
    memdelete(copy);
    memdelete(a);
}

TEST_F(NodeTreeTest, DuplicateInstancesSubScenesAgainFromTheirFile) {
    // Declared for the whole test, since both the original's file name and the copying depend on
    // the ".fakescn" form.
    FakeSceneFormat format;
    Timer *original = memnew(Timer); // what the fake scene makes, changed afterwards
    original->set_name("Made");
    original->set_filename("res://thing.fakescn");
    original->set_wait_time(7);
    Node *extra = memnew(Node);
    extra->set_name("Extra");
    original->add_child(extra);

    Node *copy = original->duplicate();
    Timer *copy_timer = Object::cast_to<Timer>(copy);
    ASSERT_NE(copy_timer, nullptr);
    EXPECT_EQ(copy->get_filename(), "res://thing.fakescn");
    EXPECT_FLOAT_EQ(copy_timer->get_wait_time(), 7.0f); // the changed property copied onto the instance
    // Extra was added to the original after it was made, so it isn't in the file and has to be
    // copied separately; the instance itself brings no further child.
    ASSERT_EQ(copy->get_child_count(), 1);
    EXPECT_EQ(String(copy->get_child(0)->get_name()), "Extra");
    memdelete(copy);

    ReportCounter reports;
    // A node with a file name is made again from that file, so when the file can't be loaded there
    // is nothing to copy onto and the whole duplication gives null.
    original->set_filename("res://gone.tscn");
    EXPECT_EQ(original->duplicate(), nullptr);
    EXPECT_EQ(reports.last().error, "Condition \"res.is_null()\" is true. Returned: nullptr");
    memdelete(original);
}

TEST_F(NodeTreeTest, ReplaceByTakesThePlaceChildrenOwnersAndPersistentConnections) {
    Node *scene = memnew(Node);
    root()->add_child(scene);
    Node *kids[3];
    for (int i = 0; i < 3; i++) {
        kids[i] = memnew(Node);
        scene->add_child(kids[i]);
        kids[i]->set_owner(scene);
    }
    Node *old_node = kids[2];
    old_node->set_name("Old");
    Node *grandchild = memnew(Node);
    old_node->add_child(grandchild);
    grandchild->set_owner(scene);
    old_node->add_to_group("keep", true);
    (void)kids[0]->connect("renamed", old_node, "queue_free", Vector<Variant>(), Object::CONNECT_PERSIST);

    Node *new_node = memnew(Node);
    Node *already = memnew(Node);
    new_node->add_child(already);

    ReportCounter reports;
    Node *parented = memnew(Node);
    kids[0]->add_child(parented);
    // The replacement must not have a parent. This one sits under another node, so the call is
    // refused and the tree stays as it was for the real replacement below.
    old_node->replace_by(parented);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_node->data.parent\" is true.");

    // The new node takes index 2 and the owner. Its own child stays first and the moved one is
    // added behind it, which gives the order checked below. With true the group "keep" comes along
    // too.
    old_node->replace_by(new_node, true);
    EXPECT_EQ(scene->get_child(2), new_node);
    EXPECT_EQ(new_node->get_owner(), scene);
    ASSERT_EQ(new_node->get_child_count(), 2);
    EXPECT_EQ(new_node->get_child(0), already);
    EXPECT_EQ(new_node->get_child(1), grandchild);
    EXPECT_EQ(grandchild->get_owner(), scene);
    EXPECT_TRUE(new_node->is_in_group("keep"));
    // The connection had the old node as its receiver. It is redirected to the new one, so the
    // sender's signal doesn't end at a node about to be deleted.
    EXPECT_TRUE(kids[0]->is_connected("renamed", new_node, "queue_free"));
    EXPECT_FALSE(kids[0]->is_connected("renamed", old_node, "queue_free"));
    EXPECT_EQ(old_node->get_parent(), nullptr);
    EXPECT_EQ(old_node->get_child_count(), 0);
    // Detached and without children, the old node is left to the caller, who has to delete it; the
    // grandchild is no longer affected by that.
    memdelete(old_node);
}

TEST_F(NodeTreeTest, RemoveAndSkipHandsOwnedChildrenToTheGrandparent) {
    Node *scene = memnew(Node);
    root()->add_child(scene);
    Node *middle = memnew(Node);
    scene->add_child(middle);
    middle->set_owner(scene);
    Node *owned1 = memnew(Node);
    Node *owned2 = memnew(Node);
    Node *unowned = memnew(Node);
    middle->add_child(owned1);
    // Sits between the two owned children, so the test also shows that skipping it keeps their
    // order.
    middle->add_child(unowned);
    middle->add_child(owned2);
    owned1->set_owner(scene);
    owned2->set_owner(scene);

    // The children that share the removed node's owner move up to its parent and keep that owner.
    // The unowned one stays and is deleted with its parent at the end.
    middle->remove_and_skip();
    EXPECT_EQ(middle->get_parent(), nullptr);
    ASSERT_EQ(scene->get_child_count(), 2);
    EXPECT_EQ(scene->get_child(0), owned1);
    EXPECT_EQ(scene->get_child(1), owned2);
    EXPECT_EQ(owned1->get_owner(), scene);
    EXPECT_EQ(unowned->get_parent(), middle);
    memdelete(middle);
}

// -- Propagation, deletion, diagnostics ------------------------------------------------------------

TEST_F(NodeTreeTest, PropagateCallOrders) {
    const Ref<LoggingScript> script = make_script({"visit"});
    Node *a = memnew(Node);
    a->set_name("A");
    // Listed in the order of creation, not of the tree: A has the children B and E, and D is the
    // child of B.
    const char *names[3] = {"B", "E", "D"};
    Node *nodes[3];
    for (int i = 0; i < 3; i++) {
        nodes[i] = memnew(Node);
        nodes[i]->set_name(names[i]);
        nodes[i]->set_script(Variant(script.ptr()));
    }
    a->set_script(Variant(script.ptr()));
    a->add_child(nodes[0]);
    a->add_child(nodes[1]);
    nodes[0]->add_child(nodes[2]);

    // Children come before their parent by default: D, B, E, A. With true as the last argument the
    // parent comes first: A, B, D, E.
    a->propagate_call("visit");
    EXPECT_EQ(event_log().events, (Events{"D.base.visit", "B.base.visit", "E.base.visit", "A.base.visit"}));
    event_log().clear();
    a->propagate_call("visit", Array(), true);
    EXPECT_EQ(event_log().events, (Events{"A.base.visit", "B.base.visit", "D.base.visit", "E.base.visit"}));
    memdelete(a);
}

TEST_F(NodeTreeTest, PropagatedNotificationRefusesChildChanges) {
    ProbeNode *a = probe("a");
    a->add_child(probe("b"));
    event_log().clear();
    ReportCounter reports;
    ProbeNode::hook = [](ProbeNode *p_node, int p_what) {
        // The number picks out this one propagation, so the hook stays quiet for other
        // notifications that reach the same probes.
        if (p_what == 5000 && p_node->label() == "b") {
            Node *extra = memnew(Node);
            p_node->get_parent()->add_child(extra);
            // The parent refused the child during its walk, so the node has no owner and is freed
            // here.
            memdelete(extra);
        }
    };
    a->propagate_notification(5000);
    ProbeNode::hook = nullptr;
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(a->get_child_count(), 1);
    EXPECT_EQ(event_log().events, (Events{"a:5000", "b:5000"}));
    memdelete(a);
}

// Freeing a child while its parent walks its children must not leave the walk with a freed node.
TEST_F(NodeTreeTest, FreeingAChildDuringItsParentsWalkWaitsForASafePoint) {
    ProbeNode *a = probe("a");
    ProbeNode *b = probe("b");
    ProbeNode *c = probe("c");
    a->add_child(b);
    a->add_child(c);
    root()->add_child(a);
    const ObjectID c_id = c->get_instance_id();
    // The hook captures the pointer to c, so it is reset right after the walk and can't be used
    // once c is gone.
    ProbeNode::hook = [c](ProbeNode *p_node, int p_what) {
        if (p_what == 5000 && p_node->label() == "b") {
            memdelete(c); // a is walking its children
        }
    };
    ReportCounter reports;
    a->propagate_notification(5000);
    ProbeNode::hook = nullptr;
    // The deletion is reported and put off. The walk therefore still finds c and notifies it once,
    // and the next frame frees it and takes it from its parent.
    EXPECT_EQ(reports.count(), 1);
    ASSERT_NE(ObjectDB::get_instance(c_id), nullptr); // still there, queued
    EXPECT_EQ(event_log().filtered("c:5000").size(), 1u);
    frame();
    EXPECT_EQ(ObjectDB::get_instance(c_id), nullptr);
    EXPECT_EQ(a->get_child_count(), 1);
}

TEST_F(NodeTreeTest, QueueFreeDeletesOnceAtTheNextPurge) {
    Node *n = memnew(Node);
    root()->add_child(n);
    // Taken while the node is alive, because afterwards the pointer may no longer be used, even to
    // ask whether the object still exists.
    const ObjectID id = n->get_instance_id();
    n->queue_free();
    // Queued a second time on purpose: the purge must delete the node once and report nothing.
    n->queue_free();
    EXPECT_TRUE(n->is_queued_for_deletion());
    EXPECT_NE(ObjectDB::get_instance(id), nullptr);
    ReportCounter reports;
    frame();
    EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
    EXPECT_EQ(reports.count(), 0);

    // Freed directly after being queued: skipped without a message.
    Node *m = memnew(Node);
    root()->add_child(m);
    m->queue_free();
    memdelete(m);
    frame();
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(NodeTreeTest, QueueDeleteRefusesReferenceCountedObjects) {
    Ref<SceneTreeTimer> held;
    held.instance();
    ReportCounter reports;
    // Such an object belongs to its references. Deleting it from the queue would leave `held`
    // pointing to freed memory, so the request is refused and the count stays at 1.
    tree->queue_delete(held.ptr());
    tree->queue_delete(nullptr);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"Object::cast_to<Reference>(p_object)\" is true.");
    EXPECT_EQ(reports.error(1), "Parameter \"p_object\" is null.");
    frame();
    EXPECT_EQ(held->get_reference_count(), 1); // still alive and held
}

TEST_F(NodeTreeTest, PrintTreeForms) {
    Node *r = memnew(Node);
    r->set_name("R");
    Node *a = memnew(Node);
    a->set_name("A");
    Node *d = memnew(Node);
    d->set_name("D");
    Node *b = memnew(Node);
    b->set_name("B");
    r->add_child(a);
    a->add_child(d);
    r->add_child(b);

    {
        // The braces end each capture before the next begins, so the line lists of the three
        // prints don't mix.
        PrintCapture capture;
        r->print_tree();
        EXPECT_EQ(capture.lines, (Events{".", "A", "A/D", "B"}));
    }
    {
        PrintCapture capture;
        r->print_tree_pretty();
        // The branch of A goes on past its child D, because B still follows; B, as the last child,
        // closes the branch.
        EXPECT_EQ(capture.lines, (Events{" \u2516\u2574R", "    \u2520\u2574A", "    \u2503  \u2516\u2574D",
                                         "    \u2516\u2574B"}));
    }
    {
        PrintCapture capture;
        d->print_tree();
        // The paths are relative to the node that prints, so D on its own is just "." even though
        // it has ancestors.
        EXPECT_EQ(capture.lines, (Events{"."}));
    }
    memdelete(r);
}

TEST_F(NodeTreeTest, TextFormAndConfigurationWarning) {
    Node *n = memnew(Node);
    // Part of the expected text, and new for each object, so it is read at run time. The text
    // starts with the name and a colon just when the node has a name.
    const std::string id = std::to_string((int64_t)n->get_instance_id());
    EXPECT_EQ(text(n->to_string()), "[Node:" + id + "]");
    n->set_name("Player");
    EXPECT_EQ(text(n->to_string()), "Player:[Node:" + id + "]");

    Ref<LoggingScript> script = make_script({"_get_configuration_warning"});
    script->answer = "warn";
    n->set_script(Variant(script.ptr()));
    // The script does define the callback, but it isn't asked until the script is marked as a
    // tool, so the warning is empty at first.
    EXPECT_EQ(n->get_configuration_warning(), String());
    script->tool = true;
    EXPECT_EQ(n->get_configuration_warning(), "warn");

    n->_set_editor_description("");
    // Even an empty description creates the metadata entry.
    EXPECT_TRUE(n->has_meta("_editor_description_"));
    memdelete(n);
}

TEST_F(NodeTreeTest, ArgumentOptionsListOwnedPaths) {
    Node *n = memnew(Node);
    Node *child = memnew(Node);
    child->set_name("C");
    n->add_child(child);
    List<String> options;
    // Paths are offered for the first argument, index 0, so index 1 leaves the list empty.
    n->get_argument_options("get_node", 1, &options);
    EXPECT_EQ(options.size(), 0);
    n->get_argument_options("get_node", 0, &options);
    // The child has no owner and is left out, which leaves the node itself, written as a quoted
    // ".".
    ASSERT_EQ(options.size(), 1);
    EXPECT_EQ(options.front()->get(), "\".\"");
    memdelete(n);
}

// -- Script interface ------------------------------------------------------------------------------

// Emissions keep a connection's bound method once the class table is sealed: a node still refuses
// more arguments than the method takes, every time, as its call does.
TEST_F(NodeTreeTest, SignalsGiveANodeNoMoreArgumentsThanItsMethodTakes) {
    Node *source = memnew(Node);
    Node *target = memnew(Node);
    source->add_user_signal(MethodInfo("poke"));
    Vector<Variant> too_many;
    too_many.push_back(true);
    too_many.push_back(5);
    // Connecting succeeds although two values are bound and set_process takes one. The mismatch
    // shows when the signal is emitted.
    ASSERT_EQ(source->connect("poke", target, "set_process", too_many), OK);
    // Sealed before the first emission, since a connection keeps its bound method just from then
    // on. The second emission goes through the kept method and must fail in the same way as the
    // first.
    ClassDB::seal();
    ReportCounter reports;
    EXPECT_EQ(source->emit_signal("poke"), ERR_METHOD_NOT_FOUND);
    EXPECT_EQ(source->emit_signal("poke"), ERR_METHOD_NOT_FOUND);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_FALSE(target->is_processing());
    // The same signal, receiver and method are connected again below with other arguments, so the
    // first connection has to go.
    source->disconnect("poke", target, "set_process");
    Vector<Variant> one;
    one.push_back(true);
    ASSERT_EQ(source->connect("poke", target, "set_process", one), OK);
    EXPECT_EQ(source->emit_signal("poke"), OK);
    EXPECT_EQ(source->emit_signal("poke"), OK);
    // The class table is shared by the tests, and later ones register classes of their own.
    ClassDB::unseal();
    EXPECT_TRUE(target->is_processing());
    memdelete(source);
    memdelete(target);
}

TEST_F(NodeTreeTest, BoundMethodsUseTheirDefaultsAndCheckMissingArguments) {
    Node *n = memnew(Node);
    Node *child = memnew(Node);
    const Variant *args[1];
    Variant child_v(child);
    args[0] = &child_v;
    Variant::CallError err;
    n->call("add_child", args, 1, err);
    EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(child->get_parent(), n);

    // Too few: the absent index converts from nil, so it is child 0.
    const Variant result = n->call("get_child", nullptr, 0, err);
    EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(result.operator Object *(), child);

    // Too many: refused instead of running with the extras dropped.
    Node *other = memnew(Node);
    Variant other_v(other);
    Variant extra(true);
    Variant more(5);
    const Variant *three[3] = {&other_v, &extra, &more};
    n->call("add_child", three, 3, err);
    EXPECT_EQ(err.error, Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS);
    // For too many arguments the field holds the largest number accepted: the child and the
    // optional flag make 2.
    EXPECT_EQ(err.argument, 2);
    EXPECT_EQ(other->get_parent(), nullptr);
    // Passing the same array with a count of 2 leaves out the third value, so the call that was
    // refused before now goes through.
    n->call("add_child", three, 2, err); // with its optional argument
    EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(other->get_parent(), n);

    bool found = false;
    // Scripts and saved data see these constants as plain numbers, so the test fixes the values
    // themselves and not just the names.
    EXPECT_EQ(ClassDB::get_integer_constant("Node", "NOTIFICATION_READY", &found), 13);
    EXPECT_TRUE(found);
    EXPECT_EQ(ClassDB::get_integer_constant("Node", "DUPLICATE_USE_INSTANCING"), 8);
    EXPECT_TRUE(ProjectSettings::get_singleton()->has_setting("node/name_num_separator"));
    memdelete(n);
}

} // namespace
