/*
 * Checks the doubly linked List through its public calls: what it allocates, where insertions
 * land, which elements it refuses, and how moves, swaps, inversion and sorting rearrange it. A
 * typical test builds a list with list_of, keeps pointers to some elements, edits the list and
 * compares values_of with the expected sequence. Because values_of also checks the back links and
 * the count, such a comparison covers the structure as well as the contents. Refused calls are
 * counted by a ReportCounter created ahead of them, while fatal ones run as death tests.
 */
#include "core/templates/list.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/string/ustring.h"
#include "tests/test_utils/report_counter.h"

namespace {
// The values front to back, after checking that the back links walk the same chain in reverse and
// that the count agrees.
template <class T> std::vector<T> values_of(const List<T> &p_list) {
    std::vector<T> out;
    // Trails E by one element: the front must have a null prev, and after the loop this must be
    // the back. For an empty list both stay null.
    const typename List<T>::Element *last = nullptr;
    for (const typename List<T>::Element *E = p_list.front(); E; E = E->next()) {
        // EXPECT and not ASSERT, since a fatal gtest assertion needs a function returning void; a
        // wrong link is reported and the walk goes on.
        EXPECT_EQ(E->prev(), last);
        out.push_back(E->get());
        last = E;
    }
    EXPECT_EQ(p_list.back(), last);
    EXPECT_EQ((int)out.size(), p_list.size());
    return out;
}

List<int> list_of(std::initializer_list<int> p_values) {
    List<int> l;
    for (int v : p_values) {
        l.push_back(v);
    }
    return l;
}
} // namespace

TEST(List, EmptyListOwnsNoMemory) {
    const uint64_t live = Memory::get_alloc_count();
    {
        List<int> l;
        EXPECT_EQ(Memory::get_alloc_count(), live);
        EXPECT_EQ(l.size(), 0);
        EXPECT_TRUE(l.empty());
        EXPECT_EQ(l.front(), nullptr);
        EXPECT_EQ(l.back(), nullptr);

        List<int>::Element *E = l.push_back(7);
        EXPECT_EQ(Memory::get_alloc_count(), live + 2); // header and element
        EXPECT_TRUE(l.erase(E));
        EXPECT_EQ(Memory::get_alloc_count(), live); // the header went with the last element
        // front() is null here but has the element pointer type, so this picks the overload taking
        // an element, not the one taking a value.
        EXPECT_FALSE(l.erase(l.front()));           // no header: plain false

        l.push_back(1);
        l.push_back(2);
        l.clear();
        EXPECT_EQ(Memory::get_alloc_count(), live);
    }
    EXPECT_EQ(Memory::get_alloc_count(), live);
}

TEST(List, InsertionsLinkInPlace) {
    List<int> l;
    List<int>::Element *two = l.push_back(2);
    l.push_front(1);
    List<int>::Element *four = l.push_back(4);
    l.insert_after(two, 3);
    l.insert_before(four, 35);
    l.insert_after(four, 5);     // after the last: the new last
    l.insert_before(nullptr, 6); // null: at the back
    l.insert_before(l.front(), 0);
    EXPECT_EQ(values_of(l), (std::vector<int>{0, 1, 2, 3, 35, 4, 5, 6}));

    l.pop_front();
    l.pop_back();
    EXPECT_EQ(values_of(l), (std::vector<int>{1, 2, 3, 35, 4, 5}));
    EXPECT_EQ(four->get(), 4); // element addresses held across insertions
}

TEST(List, ElementsOfAnotherListAreRefused) {
    List<int> a = list_of({1, 2, 3});
    List<int> b = list_of({9});
    ReportCounter reports;

    EXPECT_FALSE(a.erase(b.front()));
    ASSERT_EQ(reports.count(), 1);
    // The report quotes the condition as it is written in list.h, so renaming a variable there
    // changes the expected text here.
    EXPECT_EQ(reports.last().error, "Condition \"p_I->data != this\" is true. Returned: false");
    EXPECT_EQ(reports.last().function, "erase");
    EXPECT_EQ(reports.last().file, "core/templates/list.h");

    a.move_to_back(b.front());
    EXPECT_EQ(reports.last().error, "Condition \"p_I->data != _data\" is true.");
    EXPECT_EQ(reports.last().function, "move_to_back");
    a.move_to_front(b.front());
    a.swap(a.front(), b.front());
    // One report each for erase, the two moves and the swap, which has one element of its own and
    // one foreign.
    EXPECT_EQ(reports.count(), 4);

    List<int> empty;
    empty.move_to_back(b.front()); // no header at all: still refused
    EXPECT_EQ(reports.count(), 5);

    EXPECT_EQ(values_of(a), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(values_of(b), (std::vector<int>{9}));
    EXPECT_EQ(empty.size(), 0);
}

TEST(List, EraseByValue) {
    List<String> l;
    ReportCounter reports;
    EXPECT_FALSE(l.erase(String("a"))); // no storage: silent
    EXPECT_EQ(reports.count(), 0);

    l.push_back("a");
    l.push_back("b");
    l.push_back("a");
    // Once the list has storage, a value that is not found arrives as a null element and is
    // reported, unlike the silent case above.
    EXPECT_FALSE(l.erase(String("zz")));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"!p_I\" is true. Returned: false");

    EXPECT_TRUE(l.erase(String("a"))); // the first equal one
    EXPECT_EQ(values_of(l), (std::vector<String>{"b", "a"}));
    EXPECT_NE(l.find(String("a")), nullptr);
    EXPECT_EQ(l.find(String("c")), nullptr);
}

TEST(List, MovesRelinkWithoutCopying) {
    List<int> l = list_of({1, 2, 3, 4});
    List<int>::Element *last = l.back();
    l.move_to_back(last); // already last: nothing
    EXPECT_EQ(values_of(l), (std::vector<int>{1, 2, 3, 4}));

    List<int>::Element *one = l.front();
    l.move_to_back(one);
    EXPECT_EQ(values_of(l), (std::vector<int>{2, 3, 4, 1}));
    EXPECT_EQ(l.back(), one);
    l.move_to_front(one);
    EXPECT_EQ(values_of(l), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(l.front(), one);

    // A lone element is front and back at once, so both moves must leave it linked as it is.
    List<int> single = list_of({5});
    single.move_to_back(single.front());
    single.move_to_front(single.front());
    EXPECT_EQ(values_of(single), (std::vector<int>{5}));
}

TEST(List, SwapExchangesPlaces) {
    struct Case {
        int a, b; // positions in [0, 1, 2, 3, 4]
        std::vector<int> expected;
    };
    const Case cases[] = {
        {1, 2, {0, 2, 1, 3, 4}}, // neighbours, in order
        {2, 1, {0, 2, 1, 3, 4}}, // neighbours, reversed
        {0, 4, {4, 1, 2, 3, 0}}, // the two ends
        {4, 1, {0, 4, 2, 3, 1}}, // the last with an inner one
        {0, 1, {1, 0, 2, 3, 4}}, // the first with its neighbour
        {3, 3, {0, 1, 2, 3, 4}}, // itself
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " <-> " << c.b);
        // A fresh list for each case, with every value equal to its position: {4, 1} exchanges the
        // last element with the second and gives 0 4 2 3 1.
        List<int> l = list_of({0, 1, 2, 3, 4});
        List<int>::Element *A = l.front();
        for (int i = 0; i < c.a; i++) {
            A = A->next();
        }
        List<int>::Element *B = l.front();
        for (int i = 0; i < c.b; i++) {
            B = B->next();
        }
        l.swap(A, B);
        EXPECT_EQ(values_of(l), c.expected);
    }
}

TEST(List, InvertReversesTheLinks) {
    List<int> l = list_of({1, 2, 3, 4, 5});
    // The pointer is taken before the inversion and must still reach 3 afterwards, which holds if
    // links are turned and elements keep their values.
    List<int>::Element *three = l.front()->next()->next();
    l.invert();
    EXPECT_EQ(values_of(l), (std::vector<int>{5, 4, 3, 2, 1}));
    EXPECT_EQ(three->get(), 3);

    List<int> empty;
    empty.invert();
    EXPECT_EQ(empty.size(), 0);
}

TEST(List, IndexWalksFromTheFront) {
    List<int> l = list_of({10, 20, 30});
    EXPECT_EQ(l[0], 10);
    EXPECT_EQ(l[2], 30);
    l[1] = 21;
    const List<int> &cl = l;
    EXPECT_EQ(cl[1], 21);
}

TEST(ListDeathTest, BadIndexAndForeignAnchorAreFatal) {
    List<int> l = list_of({10, 20, 30});
    const List<int> &cl = l;
    // The pattern is a regular expression, so literal parentheses and bars are escaped. The call
    // dies in a child process, and l stays usable for the next check.
    EXPECT_DEATH(l[-1], "FATAL: Index p_index = -1 is out of bounds \\(size\\(\\) = 3\\)\\.");
    EXPECT_DEATH(cl[3], "FATAL: Index p_index = 3 is out of bounds \\(size\\(\\) = 3\\)\\.");

    List<int> other = list_of({1});
    EXPECT_DEATH(l.insert_after(other.front(), 5),
                 "FATAL: Condition \"p_element && \\(!_data \\|\\| p_element->data != _data\\)\" is true\\.");
    List<int> empty;
    // An empty list has no header, so the !_data half of the condition fires here, where the call
    // above needed the comparison of headers.
    EXPECT_DEATH(empty.insert_before(other.front(), 5), "FATAL: Condition");
}

TEST(List, SortRelinksTheSameElements) {
    List<int> l;
    std::vector<List<int>::Element *> elements;
    uint32_t seed = 12345;
    for (int i = 0; i < 200; i++) {
        // The unsigned product wraps modulo 2^32, so the sequence is the same on each run. The
        // upper 16 bits taken modulo 1000 give values from 0 to 999, and repeats are possible.
        seed = seed * 1103515245u + 12345u;
        elements.push_back(l.push_back((int)(seed >> 16) % 1000));
    }
    l.sort();
    std::vector<int> sorted = values_of(l);
    ASSERT_EQ(sorted.size(), 200u);
    for (size_t i = 1; i < sorted.size(); i++) {
        EXPECT_LE(sorted[i - 1], sorted[i]);
    }
    // The same elements, relinked: every pointer taken before is still in the list.
    int found = 0;
    for (List<int>::Element *E : elements) {
        for (List<int>::Element *I = l.front(); I; I = I->next()) {
            if (I == E) {
                found++;
                break;
            }
        }
    }
    EXPECT_EQ(found, 200);

    List<String> names;
    names.push_back("pear");
    names.push_back("Apple");
    names.push_back("apple");
    names.push_back("app");
    names.sort();
    EXPECT_EQ(values_of(names), (std::vector<String>{"Apple", "app", "apple", "pear"}));
}

TEST(List, SortOfFewElementsAllocatesNothing) {
    List<int> l = list_of({4});
    const uint64_t live = Memory::get_alloc_count();
    // A block taken and freed again inside sort() would not show in the live count, so the peak is
    // compared too.
    const uint64_t peak = Memory::get_mem_max_usage();
    l.sort();
    EXPECT_EQ(Memory::get_alloc_count(), live);
    EXPECT_EQ(Memory::get_mem_max_usage(), peak);
    EXPECT_EQ(values_of(l), (std::vector<int>{4}));

    struct Greater {
        bool operator()(int a, int b) const { return a > b; }
    };
    List<int> two = list_of({1, 2});
    two.sort_custom<Greater>();
    EXPECT_EQ(values_of(two), (std::vector<int>{2, 1}));
}

TEST(List, CopiesAreIndependent) {
    List<String> a;
    a.push_back("x");
    a.push_back("y");
    List<String> b = a;
    b.push_back("z");
    a.front()->set("w");
    EXPECT_EQ(values_of(a), (std::vector<String>{"w", "y"}));
    EXPECT_EQ(values_of(b), (std::vector<String>{"x", "y", "z"}));

    b = a; // empties the target first
    EXPECT_EQ(values_of(b), (std::vector<String>{"w", "y"}));
    const List<String> &same = b;
    // Assignment empties its target first, so assigning a list to itself must be recognised or the
    // elements would be gone before they are copied.
    b = same;
    EXPECT_EQ(values_of(b), (std::vector<String>{"w", "y"}));
    List<String> empty;
    b = empty;
    EXPECT_EQ(b.size(), 0);
    EXPECT_EQ(b.front(), nullptr);
}
