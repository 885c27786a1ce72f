/*
 * Exercises how a ResourcePreloader names, stores and reloads its resources, including the errors
 * it reports on bad input. A fixture gives each test a new preloader, and the tests compare either
 * its list of names or the identity of the resources it returns. The stored form ties the tests
 * together: a two-element array with names at index 0 and values at index 1, paired by position.
 */
#include "scene/main/resource_preloader.h"

#include <gtest/gtest.h>

#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

class ResourcePreloaderTest : public ::testing::Test {
protected:
    ResourcePreloader *preloader = nullptr;
    void SetUp() override { preloader = memnew(ResourcePreloader); }
    void TearDown() override { memdelete(preloader); }

    // Each call makes a separate object, so comparing references shows which resource ended up
    // under a name.
    static Ref<Resource> resource() {
        Ref<Resource> r;
        r.instance();
        return r;
    }
    // Does no sorting itself. The names come out in stored order, so the comparisons in the tests
    // also check that order.
    std::vector<std::string> sorted_names() const {
        const Array stored = preloader->call("_get_resources");
        const PoolStringArray names = stored[0];
        std::vector<std::string> out;
        for (int i = 0; i < names.size(); i++) {
            out.push_back(text(names[i]));
        }
        return out;
    }
};

TEST_F(ResourcePreloaderTest, TakenNamesGetTheFirstFreeNumber) {
    preloader->add_resource("icon", resource());
    preloader->add_resource("icon", resource());
    preloader->add_resource("icon", resource());
    EXPECT_EQ(sorted_names(), (std::vector<std::string>{"icon", "icon 2", "icon 3"}));

    // Only "icon 2" is left after the removals, so the first add gets the bare name and the second
    // skips 2 and takes 3.
    preloader->remove_resource("icon");
    preloader->remove_resource("icon 3");
    preloader->add_resource("icon", resource());
    preloader->add_resource("icon", resource());
    EXPECT_EQ(sorted_names(), (std::vector<std::string>{"icon", "icon 2", "icon 3"}));

    // The target is taken, so the suffix is added to the whole requested name, giving "icon 2 2"
    // rather than "icon 4".
    preloader->rename_resource("icon", "icon 2");
    EXPECT_EQ(sorted_names(), (std::vector<std::string>{"icon 2", "icon 2 2", "icon 3"}));
    // Renaming an entry to its own name must not count as a clash with itself.
    preloader->rename_resource("icon 3", "icon 3");
    EXPECT_TRUE(preloader->has_resource("icon 3"));
}

TEST_F(ResourcePreloaderTest, StoredFormIsSortedByTextAndRoundTrips) {
    const Ref<Resource> b = resource(), upper_b = resource(), a = resource();
    preloader->add_resource("b", b);
    preloader->add_resource("B", upper_b);
    preloader->add_resource("a", a);
    const Array stored = preloader->call("_get_resources");
    // Uppercase sorts before lowercase, so "B" comes first although it was added second.
    EXPECT_EQ(sorted_names(), (std::vector<std::string>{"B", "a", "b"}));
    const Array values = stored[1];
    EXPECT_EQ(values[0].operator Object *(), upper_b.ptr());

    ResourcePreloader *copy = memnew(ResourcePreloader);
    copy->_set_resources(stored);
    EXPECT_EQ(copy->get_resource("a"), a);
    EXPECT_EQ(copy->get_resource("B"), upper_b);
    memdelete(copy);
}

TEST_F(ResourcePreloaderTest, MalformedStoredFormsKeepTheOldSet) {
    const Ref<Resource> kept = resource();
    preloader->add_resource("kept", kept);
    ReportCounter reports;
    // One element fails the outer size check.
    Array one;
    (void)one.push_back(PoolStringArray());
    preloader->_set_resources(one);
    // Two elements pass the outer check, but two names against zero values fail the inner one.
    Array uneven;
    PoolStringArray two_names;
    two_names.push_back("x");
    two_names.push_back("y");
    (void)uneven.push_back(two_names);
    (void)uneven.push_back(Array());
    preloader->_set_resources(uneven);
    // Stops the test here on a wrong count, before the reports are read by index.
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"p_data.size() != 2\" is true.");
    EXPECT_EQ(reports.error(1), "Condition \"names.size() != resdata.size()\" is true.");
    EXPECT_EQ(preloader->get_resource("kept"), kept);
}

TEST_F(ResourcePreloaderTest, StoredElementsThatAreNotResourcesAreSkipped) {
    Array data;
    PoolStringArray names;
    names.push_back("a");
    names.push_back("b");
    // The repeated name pairs with the second resource, while "a" pairs with the integer 7 and is
    // skipped without ending the load.
    names.push_back("b");
    Array values;
    const Ref<Resource> first = resource(), second = resource();
    (void)values.push_back(7);
    (void)values.push_back(Variant(first.ptr()));
    (void)values.push_back(Variant(second.ptr()));
    (void)data.push_back(names);
    (void)data.push_back(values);
    ReportCounter reports;
    preloader->_set_resources(data);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!resource.is_valid()\" is true. Continuing.");
    EXPECT_FALSE(preloader->has_resource("a"));
    EXPECT_EQ(preloader->get_resource("b"), second); // the last occurrence wins

    EXPECT_TRUE(preloader->get_resource("missing").is_null());
    preloader->add_resource("null", Ref<Resource>());
    preloader->remove_resource("missing");
    preloader->rename_resource("missing", "x");
    // One report from the load plus one from each of the four calls above.
    ASSERT_EQ(reports.count(), 5);
    EXPECT_EQ(reports.error(1), "Condition \"!resources.has(p_name)\" is true. Returned: RES()");
    EXPECT_EQ(reports.error(2), "Condition \"p_resource.is_null()\" is true.");
    EXPECT_EQ(reports.error(4), "Condition \"!resources.has(p_from_name)\" is true.");
}

} // namespace
