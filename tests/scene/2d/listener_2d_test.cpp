#include "scene/2d/listener_2d.h"

#include <gtest/gtest.h>

#include "scene/main/viewport.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

class Listener2DTest : public SceneTreeTest {
protected:
    static Listener2D *listener(const char *p_name, bool p_current) {
        Listener2D *l = memnew(Listener2D);
        l->set_name(p_name);
        if (p_current) {
            l->make_current(); // outside the tree: only the flag
        }
        return l;
    }
};

} // namespace

TEST_F(Listener2DTest, ACurrentNewcomerTakesTheViewportsPlace) {
    Listener2D *first = listener("First", true);
    EXPECT_TRUE(first->is_current());
    EXPECT_EQ(root()->get_listener_2d(), nullptr);
    root()->add_child(first);
    EXPECT_EQ(root()->get_listener_2d(), first);

    Listener2D *quiet = listener("Quiet", false);
    root()->add_child(quiet);
    EXPECT_EQ(root()->get_listener_2d(), first);
    EXPECT_FALSE(quiet->is_current());

    Listener2D *second = listener("Second", true);
    root()->add_child(second);
    EXPECT_EQ(root()->get_listener_2d(), second);
    EXPECT_FALSE(first->is_current());

    // Leaving remembers whether it held the place, and the next entry takes it again.
    root()->remove_child(second);
    EXPECT_EQ(root()->get_listener_2d(), nullptr);
    EXPECT_TRUE(second->is_current());
    root()->remove_child(first);
    EXPECT_FALSE(first->is_current()); // it had lost the place before leaving
    root()->add_child(second);
    EXPECT_EQ(root()->get_listener_2d(), second);
    root()->add_child(first);
    EXPECT_EQ(root()->get_listener_2d(), second);
}

TEST_F(Listener2DTest, TheCurrentPropertyAndOutsideNotifications) {
    Listener2D *l = listener("L", false);
    root()->add_child(l);
    struct Case {
        Variant value;
        bool current;
    };
    const Case cases[] = {{true, true}, {0, false}, {1.5, true}, {0.0, false}, {"x", true}, {"", false}};
    for (const Case &c : cases) {
        l->set("current", c.value);
        EXPECT_EQ(bool(l->get("current")), c.current) << String(c.value).utf8().get_data();
        EXPECT_EQ(root()->get_listener_2d() == l, c.current);
    }
    bool found = false;
    List<PropertyInfo> properties;
    l->get_property_list(&properties);
    for (const List<PropertyInfo>::Element *e = properties.front(); e; e = e->next()) {
        found = found || (e->get().name == "current" && e->get().type == Variant::BOOL);
    }
    EXPECT_TRUE(found);

    // Sent directly to a node outside any tree: the tree lookup reports, nothing else changes.
    Listener2D *outside = listener("Outside", true);
    ReportCounter reports;
    outside->notification(Node::NOTIFICATION_EXIT_TREE, true);
    int lookups = 0;
    for (const Report &r : reports.reports()) {
        lookups += r.function == "get_tree";
    }
    EXPECT_EQ(lookups, 1); // the listener's own (the node's exit handling reports its missing viewport too)
    EXPECT_TRUE(outside->is_current());
    memdelete(outside);
}
