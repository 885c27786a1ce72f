/*
 * Checks which listener holds a viewport's current role as listeners enter, leave, claim it or
 * give it up. The viewport's own answer is compared with the flag that a node reports, since
 * outside the tree that flag is merely a wish. Clearing passes the role to another listener in the
 * viewport if there is one.
 */
#include "scene/3d/listener.h"

#include <gtest/gtest.h>

#include "scene/main/viewport.h"
#include "tests/scene/scene_test_utils.h"

namespace {

class ListenerTest : public SceneTreeTest {
protected:
    Listener *listener(Node *p_parent, bool p_current = false) {
        Listener *l = memnew(Listener);
        // Claimed before the node has a parent, so the claim is stored and takes effect on
        // entering the tree.
        if (p_current) {
            l->make_current();
        }
        if (p_parent) {
            p_parent->add_child(l);
        }
        return l;
    }
};

TEST_F(ListenerTest, FirstListenerTakesTheRoleAndClearingHandsItOn) {
    Listener *a = listener(root());
    Listener *b = listener(root());
    EXPECT_EQ(root()->get_listener(), a); // the first, though not flagged
    EXPECT_FALSE(b->is_current());
    a->clear_current();
    EXPECT_EQ(root()->get_listener(), b);
    b->clear_current();
    EXPECT_EQ(root()->get_listener(), a);
    root()->remove_child(b);
    a->clear_current(); // alone: nobody takes it
    EXPECT_EQ(root()->get_listener(), nullptr);
    // A node removed from the tree is no longer freed with it.
    memdelete(b);
}

TEST_F(ListenerTest, FlaggedListenersEnteringTakeTheRoleAndKeepTheirWishOutside) {
    Listener *a = listener(root(), true);
    Listener *b = listener(root(), true);
    EXPECT_EQ(root()->get_listener(), b); // the one entering last
    root()->remove_child(b);
    EXPECT_TRUE(b->is_current()); // its wish, read outside the tree
    EXPECT_EQ(root()->get_listener(), a);
    root()->remove_child(a);
    EXPECT_EQ(root()->get_listener(), nullptr);
    root()->add_child(b);
    EXPECT_EQ(root()->get_listener(), b);
    memdelete(a);
}

TEST_F(ListenerTest, CurrentPropertyClearsOnZeroAndAnswersTheViewportsView) {
    Listener *a = listener(root());
    Listener *b = listener(root());
    b->set("current", 1);
    EXPECT_EQ(root()->get_listener(), b);
    EXPECT_EQ(a->get("current"), Variant(false));
    b->set("current", 0);
    EXPECT_EQ(root()->get_listener(), a);
    EXPECT_EQ(a->get("current"), Variant(true));
}

} // namespace
