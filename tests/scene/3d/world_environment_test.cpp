/*
 * Checks how a WorldEnvironment node fills the single environment slot of the world that the root
 * viewport finds. A node entering the tree writes its environment there, with a warning if the
 * slot is taken, and on leaving clears the slot only if it still holds that environment. The tests
 * compare the slot after tree changes and after the environment is set on a node in place.
 */
#include "scene/3d/world_environment.h"

#include <gtest/gtest.h>

#include "scene/main/viewport.h"
#include "scene/resources/world.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

class WorldEnvironmentTest : public SceneTreeTest {
protected:
    Ref<Environment> make() {
        Ref<Environment> environment;
        environment.instance();
        return environment;
    }
    Ref<World> world() { return root()->find_world(); }
    static int groups(const Node *p_node) {
        List<Node::GroupInfo> list;
        p_node->get_groups(&list);
        return list.size();
    }
    // The environment is set before the node has a parent, so it reaches the world only with
    // add_child. The caller has to free the node.
    WorldEnvironment *node(const Ref<Environment> &p_environment) {
        WorldEnvironment *n = memnew(WorldEnvironment);
        n->set_environment(p_environment);
        return n;
    }
};

TEST_F(WorldEnvironmentTest, TheLastOneInWinsAndLeavingNeverRestores) {
    const Ref<Environment> a = make();
    const Ref<Environment> b = make();
    WorldEnvironment *first = node(a);
    WorldEnvironment *second = node(b);
    ReportCounter reports;
    root()->add_child(first);
    EXPECT_EQ(world()->get_environment(), Ref<Resource>(a));
    EXPECT_EQ(reports.count(), 0);
    root()->add_child(second);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "World already has an environment (Another WorldEnvironment?), overriding.");
    EXPECT_EQ(world()->get_environment(), Ref<Resource>(b));

    root()->remove_child(second);
    EXPECT_TRUE(world()->get_environment().is_null()); // a is not put back
    root()->remove_child(first);                        // no longer a's: nothing to undo
    EXPECT_TRUE(world()->get_environment().is_null());

    // Taking the overridden one out first leaves the other installed.
    root()->add_child(first);
    root()->add_child(second);
    // The slot holds b by now, so the node that leaves finds an environment other than its own and
    // must not clear it.
    root()->remove_child(first);
    EXPECT_EQ(world()->get_environment(), Ref<Resource>(b));
    root()->remove_child(second);
    memdelete(first);
    memdelete(second);
}

TEST_F(WorldEnvironmentTest, SettingTheEnvironmentInAndOutOfTheTree) {
    const Ref<Environment> a = make();
    WorldEnvironment *n = node(a); // outside: stored only
    EXPECT_TRUE(world()->get_environment().is_null());
    EXPECT_TRUE(n->get_configuration_warning().empty());
    root()->add_child(n);
    EXPECT_EQ(groups(n), 1);
    {
        ReportCounter reports;
        // The old environment has to leave the slot before the new one is written. In the reverse
        // order the node would meet its own environment there and warn about overriding it.
        n->set_environment(a); // out and in again: no warning
        EXPECT_EQ(reports.count(), 0);
    }
    EXPECT_EQ(world()->get_environment(), Ref<Resource>(a));
    n->set_environment(Ref<Environment>());
    EXPECT_TRUE(world()->get_environment().is_null());
    EXPECT_TRUE(n->get_environment().is_null());
    EXPECT_EQ(groups(n), 0);
    EXPECT_TRUE(n->get_configuration_warning().empty());

    WorldEnvironment *empty = memnew(WorldEnvironment); // without one: nothing happens
    root()->add_child(empty);
    EXPECT_EQ(groups(empty), 0);
    // Both nodes are still children of the root here; deleting a node also detaches it from its
    // parent.
    memdelete(empty);
    memdelete(n);
}

} // namespace
