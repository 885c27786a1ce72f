/*
 * Checks how canvas items behave in a running scene tree: when they are drawn, how visibility and
 * transforms spread to descendants, and which parent and order reach the server's record.
 * ProbeItem nodes and watched signals write to one shared log, so a single list shows their order
 * relative to each other. Tests clear that log after setting up and then drive the deferred work
 * by hand: the message queue for draws, the tree's unique calls for numbering root items, and its
 * transform notifications. Deleting the topmost node at the end frees its children too.
 */
#include "scene/2d/canvas_item.h"

#include <gtest/gtest.h>

#include "core/object/message_queue.h"
#include "scene/2d/node_2d.h"
#include "scene/main/canvas_layer.h"
#include "servers/visual/visual_server_canvas.h"
#include "servers/visual/visual_server_globals.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/signal_log.h"

namespace {

// A Node2D that logs what it is told: draws, visibility and transform notifications.
class ProbeItem : public Node2D {
    VXCLASS(ProbeItem, Node2D);

protected:
    void _notification(int p_what) {
        // The name and a colon lead each entry, so filtered("A:") picks out one item's
        // notifications. Watched signals are logged with a dot, as in "A.hide", and stay out of
        // that filter.
        const std::string name = text(String(get_name()));
        switch (p_what) {
            case NOTIFICATION_DRAW: event_log().add(name + ":DRAW"); break;
            case NOTIFICATION_VISIBILITY_CHANGED: event_log().add(name + ":VISIBILITY"); break;
            case NOTIFICATION_TRANSFORM_CHANGED: event_log().add(name + ":TRANSFORM"); break;
            default: break;
        }
    }
};

// Looks the item up at each call and points to the live server record, so a changed value shows
// without any copying. The item must still exist.
const VisualServerCanvas::Item *record(const CanvasItem *p_item) {
    return VisualComponents::canvas->canvas_item_owner.get(p_item->get_canvas_item());
}

class CanvasItemTest : public SceneTreeTest {
protected:
    void SetUp() override {
        SceneTreeTest::SetUp();
        if (!ClassDB::class_exists("ProbeItem")) {
            ClassDB::register_class<ProbeItem>();
        }
    }
    // The node belongs to the test until it is added to a parent, which then frees it along with
    // itself.
    ProbeItem *item(const char *p_name) {
        ProbeItem *n = memnew(ProbeItem);
        n->set_name(p_name);
        return n;
    }
    static void flush() { MessageQueue::get_singleton()->flush(); }
};

TEST_F(CanvasItemTest, UpdatesCoalesceIntoOneDeferredDraw) {
    ProbeItem *a = item("A");
    a->update(); // outside the tree: nothing
    root()->add_child(a);
    event_log().clear();
    a->update();
    a->update();
    EXPECT_TRUE(event_log().filtered("A:DRAW").empty()); // deferred
    flush();
    // The first draw after entering tells the item it became visible.
    EXPECT_EQ(event_log().filtered("A:"), (std::vector<std::string>{"A:VISIBILITY", "A:DRAW"}));
    event_log().clear();
    // The item is already known to be visible, so this cycle brings the draw alone.
    a->update();
    flush();
    EXPECT_EQ(event_log().filtered("A:"), (std::vector<std::string>{"A:DRAW"}));
    memdelete(a);
}

TEST_F(CanvasItemTest, HidingWalksVisibleDescendantsParentFirst) {
    ProbeItem *a = item("A");
    ProbeItem *b = item("B");
    ProbeItem *c = item("C");
    ProbeItem *d = item("D");
    a->add_child(b);
    a->add_child(c);
    c->add_child(d);
    root()->add_child(a);
    flush();
    // Hidden before the log is cleared and the signals are watched, so that only the effects of
    // hiding A are recorded.
    c->hide();
    event_log().clear();
    logger->watch(a, "hide", "A.hide");
    logger->watch(b, "hide", "B.hide");
    logger->watch(d, "hide", "D.hide");
    a->hide();
    // C is hidden already: skipped with its subtree.
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"A:VISIBILITY", "A.hide", "B:VISIBILITY", "B.hide"}));
    EXPECT_FALSE(record(a)->visible);
    // D is hidden twice over, by C and by A, though its own flag was never changed.
    EXPECT_FALSE(d->is_visible_in_tree());

    event_log().clear();
    a->set_visible(false); // the current value: nothing at all
    EXPECT_TRUE(event_log().events.empty());
    memdelete(a);
}

// The walk's signals may free the item that is hiding or a child still to come: the walk ends, or
// skips that child, without touching it (the sanitizer run shows no read of the freed item).
TEST_F(CanvasItemTest, HidingHandlersThatFreeTheItemOrALaterChildEndTheWalkSafely) {
    if (!ClassDB::class_exists("SignalLog")) {
        ClassDB::register_class<SignalLog>();
    }
    enum Who { A, B, C };
    const struct {
        Who source;
        const char *signal;
        Who freed;
        std::vector<std::string> events;
    } cases[] = {
            {A, "hide", A, {"A:VISIBILITY"}},
            {B, "hide", C, {"A:VISIBILITY", "B:VISIBILITY"}},
    };
    for (const auto &c : cases) {
        // Built anew for each case, since the case before has deleted its nodes.
        ProbeItem *items[] = {item("A"), item("B"), item("C")};
        items[A]->add_child(items[B]);
        items[A]->add_child(items[C]);
        root()->add_child(items[A]);
        flush();
        SignalLog freer;
        freer.listen(items[c.source], c.signal);
        freer.on_delivery = [&] {
            // Clearing the pointer after the delete keeps a second delivery from freeing the node
            // twice, and lets the test see that the handler ran.
            if (items[c.freed]) {
                memdelete(items[c.freed]);
                items[c.freed] = nullptr;
            }
        };
        event_log().clear();
        items[A]->hide();
        EXPECT_EQ(items[c.freed], nullptr) << c.signal;
        EXPECT_EQ(event_log().events, c.events) << c.signal;
        // Null when A was the item freed. Otherwise deleting A also frees B, and C has already
        // left the tree.
        if (items[A]) {
            memdelete(items[A]);
        }
    }
}

TEST_F(CanvasItemTest, ModulationAndOrderReachTheServerItem) {
    ProbeItem *a = item("A");
    ProbeItem *b = item("B");
    root()->add_child(a);
    a->add_child(b);
    a->set_modulate(Color(1, 0, 0, 1));
    a->set_self_modulate(Color(0, 1, 0, 0.5));
    a->set_light_mask(3);
    a->set_draw_behind_parent(true);
    // The setters write through to the server record at once; no flush is needed before reading
    // it.
    EXPECT_EQ(record(a)->modulate, Color(1, 0, 0, 1));
    EXPECT_EQ(record(a)->self_modulate, Color(0, 1, 0, 0.5));
    EXPECT_EQ(record(a)->light_mask, 3);
    EXPECT_TRUE(record(a)->behind);
    EXPECT_FALSE(a->_is_on_top());

    // A root item hangs under the world canvas, in its group; a child item under its parent.
    const RID canvas = root()->find_world_2d()->get_canvas();
    EXPECT_EQ(record(a)->parent, canvas);
    // The group name ends in the canvas's numeric id, so root items of different canvases fall
    // into different groups.
    EXPECT_TRUE(a->is_in_group("root_canvas" + itos((int64_t)canvas.get_id())));
    EXPECT_EQ(record(b)->parent, a->get_canvas_item());
    EXPECT_EQ(a->get_canvas(), canvas);
    EXPECT_EQ(a->get_world_2d(), root()->find_world_2d());
    memdelete(a);
}

TEST_F(CanvasItemTest, RootItemsAreNumberedInTreeOrder) {
    ProbeItem *a = item("A");
    ProbeItem *b = item("B");
    Node *plain = memnew(Node);
    root()->add_child(a);
    root()->add_child(plain);
    // A plain Node is no canvas item, so B has no parent item to hang under and counts as a root
    // item of the canvas, just like A.
    plain->add_child(b);
    // Numbering is deferred as a unique call, so the indices are settled only after this flush.
    tree->flush_unique_calls();
    EXPECT_EQ(record(a)->index, 0);
    EXPECT_EQ(record(b)->index, 1);
    root()->move_child(a, 1); // a moved item renumbers its canvas: the order follows the tree
    tree->flush_unique_calls();
    // Only the relative order is checked here, not the exact numbers.
    EXPECT_LT(record(b)->index, record(a)->index);
    memdelete(a);
    memdelete(plain);
}

TEST_F(CanvasItemTest, ItemsUnderALayerDrawIntoItsCanvasUnlessAViewportComesFirst) {
    CanvasLayer *layer = memnew(CanvasLayer);
    Node *plain = memnew(Node);
    ProbeItem *a = item("A");
    Viewport *inner = memnew(Viewport);
    ProbeItem *b = item("B");
    layer->add_child(plain);
    plain->add_child(a);
    layer->add_child(inner);
    inner->add_child(b);
    root()->add_child(layer);
    // The search for a canvas climbs from the item and stops at the first layer or viewport. A
    // passes the plain node and reaches the layer, while B meets the inner viewport first and uses
    // that one's world canvas.
    EXPECT_EQ(record(a)->parent, layer->get_canvas());
    EXPECT_EQ(a->get_canvas_layer(), layer);
    EXPECT_EQ(record(b)->parent, inner->find_world_2d()->get_canvas());
    layer->hide();
    EXPECT_FALSE(a->is_visible_in_tree());
    // Hiding the layer does not reach past the viewport, so B stays visible.
    EXPECT_TRUE(b->is_visible_in_tree());
    memdelete(layer);
}

TEST_F(CanvasItemTest, TransformNotificationsAreQueuedOnceAndForcedOnDemand) {
    ProbeItem *a = item("A");
    ProbeItem *b = item("B");
    a->add_child(b);
    // Without this B would log no transform notifications, as they are sent only to items that ask
    // for them.
    b->set_notify_transform(true);
    root()->add_child(a);
    tree->flush_transform_notifications(); // the one every item gets after entering
    (void)b->get_global_transform();         // a clean cache: the next change walks down
    event_log().clear();

    a->set_position(Vector2(1, 0));
    a->set_position(Vector2(2, 0)); // already dirty: one walk, one notification
    // The position is worked out on demand from A's latest one, without waiting for the queue to
    // be flushed.
    EXPECT_EQ(b->get_global_transform().elements[2], Vector2(2, 0));
    // Sends the pending notification now and takes it off the queue, which is why the flush that
    // follows adds nothing.
    b->force_update_transform();
    EXPECT_EQ(event_log().filtered("B:"), (std::vector<std::string>{"B:TRANSFORM"}));
    tree->flush_transform_notifications();
    EXPECT_EQ(event_log().filtered("B:").size(), 1u); // not sent again
    b->force_update_transform(); // nothing pending: nothing
    EXPECT_EQ(event_log().filtered("B:").size(), 1u);
    memdelete(a);
}

TEST_F(CanvasItemTest, QueriesOutsideTheTreeReport) {
    ProbeItem *a = item("A");
    ReportCounter reports;
    EXPECT_EQ(a->get_canvas_transform(), Transform2D());
    EXPECT_EQ(a->get_viewport_transform(), Transform2D());
    EXPECT_EQ(a->get_canvas(), RID());
    EXPECT_TRUE(a->get_world_2d().is_null());
    EXPECT_TRUE(a->make_input_local(Ref<InputEvent>()).is_null());
    // One report for each of the five calls, in call order. The last one, at index 4, complains
    // about the null event rather than the tree, so that check comes first, and it returns the
    // null event it was given.
    ASSERT_EQ(reports.count(), 5);
    EXPECT_EQ(reports.error(0), "Condition \"!is_inside_tree()\" is true. Returned: Transform2D()");
    EXPECT_EQ(reports.error(4), "Condition \"p_event.is_null()\" is true. Returned: p_event");
    memdelete(a);
}

TEST_F(CanvasItemTest, TopLevelItemsHangUnderTheCanvasAndIgnoreTheirParent) {
    ProbeItem *a = item("A");
    ProbeItem *b = item("B");
    a->add_child(b);
    root()->add_child(a);
    a->set_position(Vector2(100, 0));
    b->set_position(Vector2(5, 0));
    // The parent's offset and the item's own add up: 100 + 5 = 105.
    EXPECT_EQ(b->get_global_transform().elements[2], Vector2(105, 0));
    const RID canvas = root()->find_world_2d()->get_canvas();
    const String group = "root_canvas" + itos((int64_t)canvas.get_id());
    EXPECT_FALSE(b->is_in_group(group));

    // Switching inside the tree moves the server record from A to the canvas at once and makes B
    // join the canvas's root group, so it takes part in the numbering there.
    b->set_as_toplevel(true);
    EXPECT_EQ(record(b)->parent, canvas);
    EXPECT_TRUE(b->is_in_group(group));
    EXPECT_EQ(b->get_global_transform().elements[2], Vector2(5, 0)); // its local transform alone
    a->hide();
    EXPECT_TRUE(b->is_visible_in_tree()); // a hidden parent item no longer hides it

    // A is still hidden, so going back under it hides B again, and B leaves the root group.
    b->set_as_toplevel(false);
    EXPECT_EQ(record(b)->parent, a->get_canvas_item());
    EXPECT_FALSE(b->is_in_group(group));
    EXPECT_FALSE(b->is_visible_in_tree());
    memdelete(a);
}

} // namespace
