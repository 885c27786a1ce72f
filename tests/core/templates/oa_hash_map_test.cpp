// The open-addressing map under the point graphs: Robin Hood placement and slot-order iteration
// are part of its contract, so several tests write the expected slot order out.

#include "core/templates/oa_hash_map.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "tests/test_utils/report_counter.h"

namespace {

typedef OpenHashMap<int32_t, intptr_t> Table;

std::vector<int32_t> keys_in_slot_order(const Table &p_table) {
    std::vector<int32_t> keys;
    for (Table::Iterator it = p_table.iter(); it.valid; it = p_table.next_iter(it)) {
        keys.push_back(*it.key);
    }
    return keys;
}

intptr_t value_of(const Table &p_table, int32_t p_key) {
    intptr_t value = -1;
    return p_table.lookup(p_key, value) ? value : -1;
}

} // namespace

TEST(OpenHashMap, KeysZeroAndOneShareAHomeButStayApart) {
    Table table(4);
    table.insert(0, 100);
    table.insert(1, 101);
    EXPECT_EQ(value_of(table, 0), 100);
    EXPECT_EQ(value_of(table, 1), 101);
    EXPECT_EQ(keys_in_slot_order(table), std::vector<int32_t>({0, 1})); // slots 1 and 2

    table.remove(0);
    EXPECT_FALSE(table.has(0));
    EXPECT_EQ(value_of(table, 1), 101);
    table.remove(1);
    EXPECT_EQ(table.get_count(), 0u);
}

TEST(OpenHashMap, RobinHoodPlacementAndBackwardShift) {
    // Capacity 8: keys 1, 9 and 17 are at home in slot 1, keys 2 and 10 in slot 2.
    Table table(8);
    for (int32_t key : {1, 9, 2, 10}) {
        table.insert(key, key * 10);
    }
    EXPECT_EQ(keys_in_slot_order(table), std::vector<int32_t>({1, 9, 2, 10}));

    // 17 travels two slots and takes slot 3 from 2, which sits only one slot from home.
    table.insert(17, 170);
    EXPECT_EQ(keys_in_slot_order(table), std::vector<int32_t>({1, 9, 17, 10, 2}));
    for (int32_t key : {1, 9, 17, 10, 2}) {
        EXPECT_EQ(value_of(table, key), key * 10) << key;
    }

    // Removing 17 pulls 10 and 2 back by one slot.
    table.remove(17);
    EXPECT_EQ(keys_in_slot_order(table), std::vector<int32_t>({1, 9, 10, 2}));
    EXPECT_FALSE(table.has(17));
    EXPECT_EQ(value_of(table, 2), 20);
}

TEST(OpenHashMap, GrowsBeforeTheLoadPassesNineTenths) {
    Table table(64);
    for (int32_t key = 0; key < 57; key++) {
        table.insert(key * 3, key);
    }
    EXPECT_EQ(table.get_capacity(), 64u);
    table.set(0, 42); // present: replaced, never a growth
    EXPECT_EQ(table.get_capacity(), 64u);
    EXPECT_EQ(table.get_count(), 57u);

    table.set(1000, 7); // the 58th
    EXPECT_EQ(table.get_capacity(), 128u);
    EXPECT_EQ(table.get_count(), 58u);
    EXPECT_EQ(value_of(table, 0), 42);
    EXPECT_EQ(value_of(table, 1000), 7);

    Table small(4);
    for (int32_t key = 1; key <= 3; key++) {
        small.insert(key, key);
    }
    EXPECT_EQ(small.get_capacity(), 4u);
    small.insert(4, 4);
    EXPECT_EQ(small.get_capacity(), 8u);
}

TEST(OpenHashMap, RehashReplacesInOldSlotOrder) {
    // Capacity 4: 1 in slot 1, 5 in slot 2 (home 1), 2 in slot 3 (home 2).
    Table table(4);
    for (int32_t key : {1, 5, 2}) {
        table.insert(key, key);
    }
    EXPECT_EQ(keys_in_slot_order(table), std::vector<int32_t>({1, 5, 2}));
    // The fourth key makes it 8 slots: 1 stays in 1, 5 goes home to 5, 2 to 2; then 3 in 3.
    table.insert(3, 3);
    EXPECT_EQ(keys_in_slot_order(table), std::vector<int32_t>({1, 2, 3, 5}));

    // Reserving the same size re-places everything and keeps it findable.
    table.reserve(8);
    EXPECT_EQ(table.get_capacity(), 8u);
    for (int32_t key : {1, 2, 3, 5}) {
        EXPECT_EQ(value_of(table, key), key);
    }
    table.reserve(64);
    EXPECT_EQ(table.get_capacity(), 64u);
    EXPECT_EQ(keys_in_slot_order(table), std::vector<int32_t>({1, 2, 3, 5}));
}

TEST(OpenHashMap, NegativeAndAbsentKeys) {
    Table table(4);
    table.insert(-5, 55);
    table.insert(7, 77);
    EXPECT_EQ(value_of(table, -5), 55);
    EXPECT_FALSE(table.has(-6));
    EXPECT_FALSE(table.has(5));
    EXPECT_EQ(table.lookup_ptr(-6), nullptr);
    ASSERT_NE(table.lookup_ptr(7), nullptr);
    EXPECT_EQ(*table.lookup_ptr(7), 77);

    const std::vector<int32_t> before = keys_in_slot_order(table);
    table.remove(12345);
    EXPECT_EQ(keys_in_slot_order(table), before);
    EXPECT_EQ(table.get_count(), 2u);
}

TEST(OpenHashMap, RemovalAndClearNeverShrink) {
    Table table(4);
    for (int32_t key = 0; key < 20; key++) {
        table.insert(key, key);
    }
    const uint32_t capacity = table.get_capacity();
    for (int32_t key = 0; key < 20; key++) {
        table.remove(key);
    }
    EXPECT_EQ(table.get_count(), 0u);
    EXPECT_EQ(table.get_capacity(), capacity);
    EXPECT_FALSE(table.iter().valid);

    table.insert(3, 3);
    table.clear();
    EXPECT_EQ(table.get_count(), 0u);
    EXPECT_EQ(table.get_capacity(), capacity);
    EXPECT_FALSE(table.has(3));
}

TEST(OpenHashMap, AgreesWithAnOrderedMapUnderMixedEdits) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int32_t> key(-300, 300);
    Table table(4);
    std::map<int32_t, intptr_t> model;
    for (int step = 0; step < 20000; step++) {
        const int32_t k = key(rng);
        switch (rng() % 3) {
        case 0:
            table.set(k, step);
            model[k] = step;
            break;
        case 1:
            table.remove(k);
            model.erase(k);
            break;
        default:
            EXPECT_EQ(value_of(table, k), model.count(k) ? model[k] : -1);
            break;
        }
    }
    EXPECT_EQ(table.get_count(), model.size());
    for (const auto &entry : model) {
        EXPECT_EQ(value_of(table, entry.first), entry.second);
    }
}

TEST(OpenHashMap, SizesThatWouldStopPlacementAreRefused) {
    // A smaller table than the elements need could leave no free slot: placement would not end.
    Table table(8);
    for (int32_t key = 0; key < 5; key++) {
        table.insert(key, key);
    }
    ReportCounter reports;
    table.reserve(4);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "A hash table cannot be reserved smaller than it is.");
    EXPECT_EQ(table.get_capacity(), 8u);
    EXPECT_EQ(value_of(table, 4), 4);

    // No slot at all would leave no home slot: raised to one, and the table works.
    reports.clear();
    Table empty(0);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(empty.get_capacity(), 1u);
    empty.insert(9, 90);
    empty.insert(10, 100);
    EXPECT_EQ(value_of(empty, 9), 90);
    EXPECT_EQ(value_of(empty, 10), 100);
}
