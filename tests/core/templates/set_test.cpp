/*
 * Checks Set, a red-black tree whose elements can also be walked in order in both directions. A
 * std::set given the same edits serves as the model for content, counted comparisons bound the
 * depth of the tree, and Memory's allocation count shows when an empty set holds nothing. The
 * remaining tests cover searches between values, erasing by element, and copying.
 */
#include "core/templates/set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "core/string/ustring.h"
#include "tests/test_utils/report_counter.h"

namespace {
// Kept outside the comparator because the set uses an instance of its own, which the tests cannot
// reach. It is reset before each measured find.
int comparisons = 0;
struct CountingLess {
    bool operator()(uint64_t a, uint64_t b) const {
        comparisons++;
        return a < b;
    }
};
typedef Set<uint64_t, CountingLess> CountedSet;

// In-order threading against the model, and the depth bound of a red-black tree (at most
// 2 * log2(n + 1) levels, two comparisons per level) through the cost of finds.
void expect_consistent(CountedSet &p_set, const std::set<uint64_t> &p_model) {
    // A failed ASSERT leaves only this function; the calling test goes on with its next step.
    ASSERT_EQ(p_set.size(), (int)p_model.size());
    std::vector<uint64_t> forward;
    const CountedSet::Element *prev = nullptr;
    for (const CountedSet::Element *E = p_set.front(); E; E = E->next()) {
        ASSERT_EQ(E->prev(), prev);
        forward.push_back(E->get());
        prev = E;
    }
    // prev is now the last element visited, or null for an empty set, and back() must agree in
    // both cases.
    ASSERT_EQ(p_set.back(), prev);
    ASSERT_EQ(forward, std::vector<uint64_t>(p_model.begin(), p_model.end()));

    // With 600 values, 2 * log2(601) is about 18.5, so 18 levels and 36 comparisons are allowed.
    // An empty model gives 0 and the loop does not run.
    const int max_depth = (int)std::floor(2 * std::log2(p_model.size() + 1.0));
    for (uint64_t v : p_model) {
        comparisons = 0;
        ASSERT_NE(p_set.find(v), nullptr);
        ASSERT_LE(comparisons, 2 * max_depth) << "value " << v << " lies too deep";
    }
}
} // namespace

TEST(Set, EmptySetHoldsNoMemory) {
    const uint64_t live = Memory::get_alloc_count();
    Set<int> s;
    EXPECT_EQ(s.find(1), nullptr);
    EXPECT_FALSE(s.erase(1));
    s.clear();
    EXPECT_EQ(s.front(), nullptr);
    EXPECT_EQ(Memory::get_alloc_count(), live);
    s.insert(1);
    s.erase(1);
    EXPECT_EQ(Memory::get_alloc_count(), live);
}

TEST(Set, StaysBalancedAndThreadedThroughInsertsAndErases) {
    ReportCounter reports;
    CountedSet s;
    std::set<uint64_t> model;
    std::mt19937 rng(77);
    // Random inserts, then erases in another random order, checking after every step.
    std::vector<uint64_t> values;
    for (uint64_t i = 0; i < 600; i++) {
        // The modulus is prime and larger than 600, so no value repeats. A repeat would make its
        // second erase() return false and fail the test below.
        values.push_back(i * 7919 % 1000003);
    }
    std::shuffle(values.begin(), values.end(), rng);
    for (uint64_t v : values) {
        s.insert(v);
        model.insert(v);
        expect_consistent(s, model);
    }
    std::shuffle(values.begin(), values.end(), rng);
    for (uint64_t v : values) {
        ASSERT_TRUE(s.erase(v));
        model.erase(v);
        expect_consistent(s, model);
    }
    EXPECT_EQ(s.front(), nullptr);
    EXPECT_EQ(reports.count(), 0);
}

TEST(Set, InsertExistingChangesNothing) {
    Set<String> s;
    Set<String>::Element *E = s.insert("a");
    EXPECT_EQ(s.insert("a"), E);
    EXPECT_EQ(s.size(), 1);
    s.insert("B");
    s.insert("b");
    std::vector<String> seen;
    for (Set<String>::Element *I = s.front(); I; I = I->next()) {
        seen.push_back(I->get());
    }
    // Strings are ordered by character code, so the capital B comes before both small letters.
    EXPECT_EQ(seen, (std::vector<String>{"B", "a", "b"}));
}

TEST(Set, ClosestAndLowerBound) {
    Set<int> s;
    for (int v : {10, 20, 30}) {
        s.insert(v);
    }
    // find_closest() gives the largest value not above the argument, and 5 has none below it.
    // lower_bound() gives the smallest value not below it, so 25 yields 20 from one and 30 from
    // the other.
    EXPECT_EQ(s.find_closest(5), nullptr);
    EXPECT_EQ(s.find_closest(25)->get(), 20);
    EXPECT_EQ(s.find_closest(30)->get(), 30);
    EXPECT_EQ(s.lower_bound(25)->get(), 30);
    EXPECT_EQ(s.lower_bound(31), nullptr);
}

TEST(Set, ElementErase) {
    Set<int> a;
    Set<int> b;
    a.insert(1);
    a.insert(2);
    Set<int>::Element *foreign = b.insert(2);
    ReportCounter reports;
    // a holds an equal value 2, so the refusal must come from which set the element belongs to,
    // not from its value.
    EXPECT_FALSE(a.erase(foreign));
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(a.size(), 2);
    EXPECT_TRUE(a.erase(a.back()));
    EXPECT_EQ(a.back()->get(), 1);
}

TEST(Set, CopiesAreIndependent) {
    Set<int> a;
    a.insert(1);
    Set<int> b = a;
    b.insert(2);
    EXPECT_EQ(a.size(), 1);
    EXPECT_EQ(b.size(), 2);
    a = b;
    EXPECT_TRUE(a.has(2));
    const Set<int> &same = a;
    // Assigning a set to itself: clearing the target before copying would lose both elements.
    a = same;
    EXPECT_EQ(a.size(), 2);
}
