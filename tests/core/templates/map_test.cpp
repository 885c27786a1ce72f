/*
 * Checks Map, a key-ordered tree whose elements can also be walked in both directions. The main
 * test applies the same insertions and erasures to a std::set and has expect_consistent compare
 * the two: order both ways, values, and the cost of finds as a measure of depth. That cost comes
 * from the shared counter comparisons, which CountingLess raises and which has to be zeroed before
 * each measured find. The remaining tests cover memory, replacement, lookup, refusal of foreign
 * elements and copying.
 */
#include "core/templates/map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "core/string/ustring.h"
#include "tests/test_utils/report_counter.h"

namespace {
// Less-than on ints that counts its calls: a find in a balanced tree needs at most two per level.
int comparisons = 0;
struct CountingLess {
    bool operator()(int a, int b) const {
        comparisons++;
        return a < b;
    }
};
typedef Map<int, int, CountingLess> CountedMap;

// Checks the in-order threading against the model and the tree height through the cost of finds:
// a red-black tree of n elements is at most 2 * log2(n + 1) deep.
void expect_consistent(CountedMap &p_map, const std::set<int> &p_model) {
    ASSERT_EQ(p_map.size(), (int)p_model.size());
    std::vector<int> forward;
    const CountedMap::Element *prev = nullptr;
    for (const CountedMap::Element *E = p_map.front(); E; E = E->next()) {
        ASSERT_EQ(E->prev(), prev);
        // Callers must store ten times the key; a value that ends up under another key after
        // rebalancing shows here.
        ASSERT_EQ(E->value(), E->key() * 10);
        forward.push_back(E->key());
        prev = E;
    }
    ASSERT_EQ(p_map.back(), prev);
    ASSERT_EQ(forward, std::vector<int>(p_model.begin(), p_model.end()));

    // For 1000 keys log2(1001) is about 9.97, which gives a depth of 19 and at most 38
    // comparisons. An empty model gives 0, and the loop below does not run.
    const int max_depth = (int)std::floor(2 * std::log2(p_model.size() + 1.0));
    for (int key : p_model) {
        comparisons = 0;
        ASSERT_NE(p_map.find(key), nullptr);
        ASSERT_LE(comparisons, 2 * max_depth) << "key " << key << " lies too deep";
    }
}
} // namespace

TEST(Map, EmptyMapHoldsNoMemory) {
    const uint64_t live = Memory::get_alloc_count();
    Map<int, int> m;
    EXPECT_EQ(m.find(3), nullptr);
    EXPECT_FALSE(m.erase(3));
    m.clear();
    EXPECT_EQ(m.front(), nullptr);
    EXPECT_EQ(m.back(), nullptr);
    EXPECT_EQ(m.size(), 0);
    // find, erase and clear on an empty map must not create the sentinel.
    EXPECT_EQ(Memory::get_alloc_count(), live);

    m.insert(1, 10);
    EXPECT_EQ(Memory::get_alloc_count(), live + 2); // the root sentinel and the element
    EXPECT_TRUE(m.erase(1));
    EXPECT_EQ(Memory::get_alloc_count(), live); // the sentinel went with the last element

    m.insert(1, 10);
    m.insert(2, 20);
    m.clear();
    EXPECT_EQ(Memory::get_alloc_count(), live);
    EXPECT_EQ(m.find(1), nullptr);
}

TEST(Map, StaysBalancedAndThreadedThroughInsertsAndErases) {
    ReportCounter reports;
    CountedMap m;
    std::set<int> model;
    // Ascending keys would turn a tree without rebalancing into a chain 1000 deep, far past the
    // limit on comparisons.
    for (int i = 1; i <= 1000; i++) {
        m.insert(i, i * 10);
        model.insert(i);
        if (i % 50 == 0) {
            expect_consistent(m, model);
        }
    }
    expect_consistent(m, model);

    std::vector<int> order(model.begin(), model.end());
    std::mt19937 rng(20240229);
    std::shuffle(order.begin(), order.end(), rng);
    const uint64_t live_full = Memory::get_alloc_count();
    for (int key : order) {
        ASSERT_TRUE(m.erase(key));
        model.erase(key);
        comparisons = 0;
        ASSERT_EQ(m.find(key), nullptr);
        // Runs after each erase, the last time against an empty model, where front() and back()
        // must both be null.
        expect_consistent(m, model);
    }
    EXPECT_EQ(Memory::get_alloc_count(), live_full - 1001); // every element, and the sentinel with the last
    EXPECT_EQ(reports.count(), 0);                          // no broken-invariant report on the way
}

TEST(Map, InsertExistingKeyReplacesTheValue) {
    Map<String, int> m;
    Map<String, int>::Element *E = m.insert("a", 1);
    // The same element comes back, so pointers held by callers stay good and only the value
    // changes.
    EXPECT_EQ(m.insert("a", 2), E);
    EXPECT_EQ(m.size(), 1);
    EXPECT_EQ(E->value(), 2);
    EXPECT_TRUE(m.has("a"));
    EXPECT_FALSE(m.has("b"));
}

TEST(Map, IndexInsertsDefaultValues) {
    Map<String, String> texts;
    // Reading a missing key through the non-const operator already inserts it, which the size
    // confirms.
    EXPECT_EQ(texts["k"], String());
    EXPECT_EQ(texts.size(), 1);
    texts["k"] = "v";
    EXPECT_EQ(texts["k"], String("v"));
    EXPECT_EQ(texts.size(), 1);

    Map<int, uint32_t> numbers;
    EXPECT_EQ(numbers[7], 0u);
    numbers[7]++;
    const Map<int, uint32_t> &cn = numbers;
    EXPECT_EQ(cn[7], 1u);
}

TEST(MapDeathTest, ConstIndexOfMissingKeyIsFatal) {
    const Map<int, int> empty;
    // An empty map has no root to search and fails on that; the map below has one and fails on the
    // search result.
    EXPECT_DEATH(empty[1], "FATAL: Condition \"!_data._root\" is true\\.");
    Map<int, int> m;
    m.insert(1, 1);
    const Map<int, int> &cm = m;
    EXPECT_DEATH(cm[2], "FATAL: Condition \"!e\" is true\\.");
}

TEST(Map, IteratesInKeyOrder) {
    Map<String, int> m;
    const char *keys[] = {"pear", "apple", "Zebra", "app", "", "applesauce"};
    for (const char *k : keys) {
        m[k] = 1;
    }
    std::vector<String> seen;
    for (Map<String, int>::Element *E = m.front(); E; E = E->next()) {
        seen.push_back(E->key());
    }
    // Strings compare character by character: the empty one first, capitals before small letters,
    // and app before apple as its prefix.
    EXPECT_EQ(seen, (std::vector<String>{"", "Zebra", "app", "apple", "applesauce", "pear"}));
    std::vector<String> back_seen;
    for (Map<String, int>::Element *E = m.back(); E; E = E->prev()) {
        back_seen.push_back(E->key());
    }
    std::reverse(back_seen.begin(), back_seen.end());
    EXPECT_EQ(back_seen, seen);

    struct Greater {
        bool operator()(int a, int b) const { return a > b; }
    };
    Map<int, int, Greater> reversed;
    for (int i = 0; i < 5; i++) {
        reversed.insert(i, i);
    }
    EXPECT_EQ(reversed.front()->key(), 4);
    EXPECT_EQ(reversed.back()->key(), 0);
}

TEST(Map, ClosestAndLowerBound) {
    Map<int, int> m;
    for (int k : {10, 20, 30}) {
        m.insert(k, k);
    }
    struct Case {
        int key;
        int closest;     // greatest key not above, -1 for none
        int lower_bound; // smallest key not below, -1 for none
    };
    // 15 lies between two keys, so it gets 10 below and 20 above; a key that is present is its own
    // answer both times.
    const Case cases[] = {
        {5, -1, 10}, {10, 10, 10}, {15, 10, 20}, {30, 30, 30}, {35, 30, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        Map<int, int>::Element *closest = m.find_closest(c.key);
        // -1 can stand for null because the keys in the map are all positive.
        EXPECT_EQ(closest ? closest->key() : -1, c.closest);
        Map<int, int>::Element *lower = m.lower_bound(c.key);
        EXPECT_EQ(lower ? lower->key() : -1, c.lower_bound);
    }
    Map<int, int> empty;
    EXPECT_EQ(empty.find_closest(1), nullptr);
    EXPECT_EQ(empty.lower_bound(1), nullptr);
}

TEST(Map, EraseOfAnotherMapsElementIsRefused) {
    Map<int, int> a;
    Map<int, int> b;
    a.insert(1, 1);
    a.insert(2, 2);
    // Key 1 exists in both maps, so the refusal must go by the element's owner and not by its key.
    Map<int, int>::Element *foreign = b.insert(1, 100);
    ReportCounter reports;
    EXPECT_FALSE(a.erase(foreign));
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(a.size(), 2);
    EXPECT_EQ(b.size(), 1);

    Map<int, int>::Element *next = a.front()->next();
    EXPECT_TRUE(a.erase(a.front())); // erasing while walking: the next element stays valid
    EXPECT_EQ(a.front(), next);
    EXPECT_EQ(next->key(), 2);
}

TEST(Map, CopiesAreIndependent) {
    Map<String, String> a;
    a["x"] = "1";
    a["y"] = "2";
    Map<String, String> b = a;
    b["z"] = "3";
    a["x"] = "changed";
    EXPECT_EQ(a.size(), 2);
    EXPECT_EQ(b.size(), 3);
    EXPECT_EQ(b["x"], String("1"));

    b = a;
    EXPECT_EQ(b.size(), 2);
    EXPECT_EQ(b["x"], String("changed"));
    const Map<String, String> &same = b;
    b = same;
    EXPECT_EQ(b.size(), 2);
}
