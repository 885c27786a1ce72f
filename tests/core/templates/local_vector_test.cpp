/*
 * Checks LocalVector: how its capacity grows, how removal and insertion shift elements, which
 * requests it refuses, and who owns the block after copies and moves. Contents are compared
 * through values_of, which copies them into a std::vector. SelfAware adds what values cannot show,
 * an element's own address and the number of live instances, so that growth, shrinking and removal
 * can be checked for matching constructions and destructions.
 */
#include "core/templates/local_vector.h"

#include <gtest/gtest.h>

#include <type_traits>

#include <vector>

#include "core/string/ustring.h"
#include "tests/test_utils/report_counter.h"

namespace {
template <class T, class U> std::vector<T> values_of(const LocalVector<T, U> &p_vector) {
    return std::vector<T>(p_vector.ptr(), p_vector.ptr() + p_vector.size());
}

// Knows its own address: a bytewise move would leave `self` pointing at the old block.
struct SelfAware {
    int value = 0;
    // Set by this initializer in each constructor, the copying one included, because none of them
    // names it. Assignment leaves it alone, so an element built in place keeps its own address.
    const SelfAware *self = this;
    static int live;

    SelfAware() { live++; }
    SelfAware(int p_value) : value(p_value) { live++; }
    // Declaring a copy constructor suppresses the implicit move constructor, so moves of this type
    // also come through here and are counted.
    SelfAware(const SelfAware &p_other) : value(p_other.value) { live++; }
    SelfAware &operator=(const SelfAware &p_other) {
        value = p_other.value;
        return *this;
    }
    ~SelfAware() { live--; }
    bool intact() const { return self == this; }
};
int SelfAware::live = 0;
} // namespace

TEST(LocalVector, CapacityDoublesFromOne) {
    LocalVector<int> v;
    EXPECT_EQ(v.get_capacity(), 0u);
    EXPECT_EQ(v.ptr(), nullptr);
    // The third push doubles 2 to 4, the fourth fits, and the fifth doubles again to 8.
    const uint32_t expected[] = {1, 2, 4, 4, 8};
    for (uint32_t i = 0; i < 5; i++) {
        v.push_back((int)i);
        EXPECT_EQ(v.get_capacity(), expected[i]);
    }

    LocalVector<int> r;
    r.resize(5);
    EXPECT_EQ(r.get_capacity(), 8u);
    EXPECT_EQ(values_of(r), (std::vector<int>{0, 0, 0, 0, 0})); // new plain values start as zeros
    r.clear();
    EXPECT_EQ(r.size(), 0u);
    EXPECT_EQ(r.get_capacity(), 8u); // clearing keeps the block

    struct Rec24 {
        char bytes[24];
    };
    LocalVector<Rec24> big;
    big.reserve(1024);
    EXPECT_EQ(big.get_capacity(), 1024u); // exactly: 24,576 bytes
    EXPECT_EQ(big.size(), 0u);
    big.reserve(10); // never lowers
    EXPECT_EQ(big.get_capacity(), 1024u);
}

TEST(LocalVector, RemovalsKeepOrNotKeepOrder) {
    LocalVector<char> v;
    for (char c : {'a', 'b', 'c'}) {
        v.push_back(c);
    }
    LocalVector<char> unordered = v;
    // The last element fills the hole, so c lands in front of b.
    unordered.remove_unordered(0);
    EXPECT_EQ(values_of(unordered), (std::vector<char>{'c', 'b'}));
    unordered.remove_unordered(1); // the last: nothing to move
    EXPECT_EQ(values_of(unordered), (std::vector<char>{'c'}));

    LocalVector<char> ordered = v;
    ordered.remove(0);
    EXPECT_EQ(values_of(ordered), (std::vector<char>{'b', 'c'}));

    ReportCounter reports;
    v.remove(3);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Index p_index = 3 is out of bounds (count = 3).");
    EXPECT_EQ(reports.last().function, "remove");
    EXPECT_EQ(reports.last().file, "core/templates/local_vector.h");
    v.remove_unordered(3);
    EXPECT_EQ(reports.last().function, "remove_unordered");
    EXPECT_EQ(values_of(v), (std::vector<char>{'a', 'b', 'c'}));
}

TEST(LocalVector, FindEraseInsertInvertSort) {
    LocalVector<int> v;
    for (int x : {5, 3, 9, 3}) {
        v.push_back(x);
    }
    EXPECT_EQ(v.find(3), 1);
    EXPECT_EQ(v.find(3, 2), 3);
    EXPECT_EQ(v.find(7), -1);
    v.erase(3); // the first only
    EXPECT_EQ(values_of(v), (std::vector<int>{5, 9, 3}));
    v.insert(0, 1);
    v.insert(4, 8); // at the end
    // The vector is 1 5 9 3 8 before this call; index 2 pushes 9, 3 and 8 back by one.
    v.insert(2, 4);
    EXPECT_EQ(values_of(v), (std::vector<int>{1, 5, 4, 9, 3, 8}));

    ReportCounter reports;
    // The size is 6, so index 6 would append and 7 is the first one refused.
    v.insert(7, 0);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(v.size(), 6u);

    v.invert();
    EXPECT_EQ(values_of(v), (std::vector<int>{8, 3, 9, 4, 5, 1}));
    v.sort();
    EXPECT_EQ(values_of(v), (std::vector<int>{1, 3, 4, 5, 8, 9}));
}

TEST(LocalVectorDeathTest, BadIndexIsFatal) {
    LocalVector<int> v;
    v.push_back(1);
    EXPECT_DEATH(v[1], "FATAL: Index p_index = 1 is out of bounds \\(count = 1\\)\\.");
    const LocalVector<int> &cv = v;
    EXPECT_DEATH(cv[7], "FATAL: Index p_index = 7 is out of bounds \\(count = 1\\)\\.");
}

TEST(LocalVector, ElementsWithIdentitySurviveGrowth) {
    ASSERT_EQ(SelfAware::live, 0);
    {
        LocalVector<SelfAware> v;
        // 33 pushes grow the block through 1, 2, 4 and so on to 64, so early elements are
        // relocated several times.
        for (int i = 0; i < 33; i++) {
            v.push_back(SelfAware(i));
        }
        for (uint32_t i = 0; i < v.size(); i++) {
            ASSERT_TRUE(v[i].intact());
            ASSERT_EQ(v[i].value, (int)i);
        }
        v.resize(100);
        EXPECT_TRUE(v[0].intact());
        EXPECT_EQ(SelfAware::live, 100);
        v.resize(10); // shrinking destroys the rest
        EXPECT_EQ(SelfAware::live, 10);
        v.remove(0);
        v.remove_unordered(0);
        EXPECT_EQ(SelfAware::live, 8);
        LocalVector<SelfAware> copy = v;
        EXPECT_TRUE(copy[0].intact());
        // Eight elements in v and eight copies.
        EXPECT_EQ(SelfAware::live, 16);
    }
    EXPECT_EQ(SelfAware::live, 0);
}

TEST(LocalVector, PushingOwnElementWhileGrowing) {
    LocalVector<String> v;
    v.push_back("first");
    v.push_back("second");
    ASSERT_EQ(v.size(), v.get_capacity()); // the next push reallocates
    // The argument refers into the block that is about to be replaced, so its value has to be
    // taken before the old block goes.
    v.push_back(v[0]);
    EXPECT_EQ(values_of(v), (std::vector<String>{"first", "second", "first"}));
}

TEST(LocalVector, CountsTheTypeCannotHoldAreRefused) {
    // Doubling a 16-bit capacity past 32768 would wrap to 0 and never cover the size.
    LocalVector<uint8_t, uint16_t> wide;
    wide.resize(40000);
    EXPECT_EQ(wide.size(), 40000);
    EXPECT_EQ(wide.get_capacity(), 40000);

    LocalVector<int, uint8_t> small;
    // After 128 the next doubling would be 256, which uint8_t cannot hold, so the capacity goes to
    // 255 and these 255 pushes all fit.
    for (int i = 0; i < 255; i++) {
        small.push_back(i);
    }
    EXPECT_EQ(small.get_capacity(), 255); // the doubling stopped at the largest count
    ReportCounter reports;
    small.push_back(255);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(small.size(), 255);
    EXPECT_EQ(small[254], 254);

    LocalVector<int, int32_t> sign;
    sign.push_back(1);
    // With a signed size type a negative size can arrive; it is refused and the one element stays.
    sign.resize(-1);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.last().error, "Condition \"p_size < 0\" is true.");
    EXPECT_EQ(sign.size(), 1);
    EXPECT_EQ(sign.find(1, -5), 0); // a negative start reads nothing before the first element
}

TEST(LocalVector, CopiesAreIndependent) {
    LocalVector<String> a;
    a.push_back("x");
    LocalVector<String> b = a;
    b.push_back("y");
    b[0] = "z";
    EXPECT_EQ(values_of(a), (std::vector<String>{"x"}));
    a = b;
    EXPECT_EQ(values_of(a), (std::vector<String>{"z", "y"}));
    const LocalVector<String> &same = a;
    a = same;
    EXPECT_EQ(a.size(), 2u);
    // Unlike clear(), reset() gives the block back as well.
    a.reset();
    EXPECT_EQ(a.get_capacity(), 0u);
    EXPECT_EQ(a.ptr(), nullptr);
}

TEST(LocalVector, MovesHandTheBlockOverAndLeaveTheSourceEmptyAndUsable) {
    // When it grows, std::vector copies copyable elements whose move constructor may throw, so
    // this guarantee keeps nested vectors cheap to relocate.
    static_assert(std::is_nothrow_move_constructible<LocalVector<String>>::value, "");
    LocalVector<String> a;
    a.push_back("x");
    a.push_back("y");
    // The same address in b later shows that the block was handed over and the strings were not
    // copied.
    const String *block = a.ptr();
    LocalVector<String> b(std::move(a));
    EXPECT_EQ(b.ptr(), block);
    EXPECT_EQ(b.size(), 2u);
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(a.get_capacity(), 0u);
    a.push_back("z");
    EXPECT_EQ(a[0], "z");
    // At this point a owns a block with z in it, which the incoming one replaces.
    a = std::move(b);
    EXPECT_EQ(a.size(), 2u);
    EXPECT_EQ(a[1], "y");
    EXPECT_EQ(b.size(), 0u);
    EXPECT_EQ(b.ptr(), nullptr);
    b.push_back("w");
    EXPECT_EQ(b[0], "w");
}
