/*
 * Checks the intrusive SelfList, whose link node is a member of the object it lists. Adding and
 * removing relink those nodes, and each node's _root names the list it is on, which is how add()
 * and remove() recognise a wrong call and refuse it without changing either list. A list or an
 * element may be destroyed while still linked; the tests check that the other side is left with no
 * pointer to it.
 */
#include "core/templates/self_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/test_utils/report_counter.h"

namespace {
struct Body {
    int id;
    SelfList<Body> link;
    // link keeps the address of its Body, which self() hands back, so a Body must not be moved in
    // memory while its link is in use.
    explicit Body(int p_id) : id(p_id), link(this) {}
};

std::vector<int> ids_of(const SelfList<Body>::List &p_list) {
    std::vector<int> out;
    for (const SelfList<Body> *E = p_list.first(); E; E = E->next()) {
        out.push_back(E->self()->id);
    }
    return out;
}
} // namespace

TEST(SelfList, AddPutsAtTheFront) {
    Body a(1), b(2), c(3);
    SelfList<Body>::List list;
    list.add(&a.link);
    EXPECT_EQ(list.first(), &a.link);
    EXPECT_EQ(a.link.next(), nullptr);
    EXPECT_EQ(a.link.prev(), nullptr);
    EXPECT_TRUE(a.link.in_list());
    list.add(&b.link);
    list.add(&c.link);
    EXPECT_EQ(ids_of(list), (std::vector<int>{3, 2, 1})); // the most recent first
    EXPECT_EQ(a.link.prev(), &b.link);

    list.remove(&b.link); // from the middle
    EXPECT_EQ(ids_of(list), (std::vector<int>{3, 1}));
    list.remove(&a.link); // the last
    // Only 3 is left at this point. An element that was removed can be added again and goes to the
    // front.
    list.add(&b.link);
    EXPECT_EQ(ids_of(list), (std::vector<int>{2, 3}));
    list.remove(&b.link);
    list.remove(&c.link);
    EXPECT_EQ(list.first(), nullptr);
    EXPECT_FALSE(c.link.in_list());
    EXPECT_EQ(c.link.next(), nullptr);
    EXPECT_EQ(c.link.prev(), nullptr);
    EXPECT_EQ(c.link.self(), &c);
}

TEST(SelfList, ElementsOnAnotherListOrNoneAreRefused) {
    Body a(1), b(2);
    SelfList<Body>::List one, two;
    one.add(&a.link);
    ReportCounter reports;

    one.add(&a.link); // already on this list
    two.add(&a.link); // on another
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"p_elem->_root\" is true.");
    EXPECT_EQ(reports.reports()[0].function, "add");
    EXPECT_EQ(reports.reports()[0].file, "core/templates/self_list.h");

    // a's _root is the other list and b's is null; neither equals this list, so one condition
    // catches both cases.
    two.remove(&a.link); // on another list
    two.remove(&b.link); // on none
    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.error(2), "Condition \"p_elem->_root != this\" is true.");
    EXPECT_EQ(reports.reports()[3].function, "remove");

    EXPECT_EQ(ids_of(one), (std::vector<int>{1}));
    EXPECT_EQ(two.first(), nullptr);
    EXPECT_FALSE(b.link.in_list());
    // The lists are destroyed before the bodies, and a list that still has elements then reports
    // it, so a is taken off first.
    one.remove(&a.link);
}

TEST(SelfList, DestroyingAListWithElementsReportsAndUnlinksThem) {
    Body a(1), b(2);
    ReportCounter reports;
    {
        SelfList<Body>::List list;
        list.add(&a.link);
        list.add(&b.link);
    }
    // One report covers the whole list, however many elements were left on it.
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"_first != nullptr\" is true.");
    EXPECT_EQ(reports.last().function, "~List");
    // The owners outlive the list: their elements no longer name it.
    EXPECT_FALSE(a.link.in_list());
    EXPECT_FALSE(b.link.in_list());
    EXPECT_EQ(a.link.next(), nullptr);
}

TEST(SelfList, DestroyedElementLeavesItsList) {
    SelfList<Body>::List list;
    Body a(1);
    {
        Body b(2);
        list.add(&a.link);
        list.add(&b.link);
    }
    EXPECT_EQ(ids_of(list), (std::vector<int>{1}));
    // b stood in front of a, so its destructor has to clear a's back link as well as move first()
    // on to a.
    EXPECT_EQ(a.link.prev(), nullptr);
    list.remove(&a.link);
}
