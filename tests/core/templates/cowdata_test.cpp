#include "core/templates/cowdata.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "core/string/ustring.h"
#include "core/templates/vector.h"
#include "tests/test_utils/report_counter.h"

namespace {
// Data-area size of the block behind a vector (its padded header's size word).
template <class T> uint64_t capacity_bytes(const Vector<T> &v) {
    return v.ptr() ? *Memory::get_padded_header((void *)v.ptr()) : 0;
}
template <class T> uint32_t refcount(const Vector<T> &v) {
    return *(const uint32_t *)((const uint8_t *)v.ptr() - 8);
}
} // namespace

TEST(CowData, CapacityIsTheNextPowerOfTwoOfTheByteSize) {
    Vector<int32_t> v;
    EXPECT_EQ(v.resize(5), OK);
    EXPECT_EQ(capacity_bytes(v), 32u);
    const int32_t *block = v.ptr();
    EXPECT_EQ(v.resize(8), OK);
    EXPECT_EQ(v.ptr(), block); // same capacity: no reallocation
    EXPECT_EQ(capacity_bytes(v), 32u);
    EXPECT_EQ(v.resize(9), OK);
    EXPECT_EQ(capacity_bytes(v), 64u);
    EXPECT_EQ(v.resize(8), OK);
    EXPECT_EQ(capacity_bytes(v), 32u);

    struct Rec24 {
        char bytes[24];
    };
    Vector<Rec24> r;
    r.push_back(Rec24());
    EXPECT_EQ(capacity_bytes(r), 32u);
}

TEST(CowData, ResizeToZeroReleasesTheBlock) {
    uint64_t live = Memory::get_alloc_count();
    Vector<int> v;
    ASSERT_EQ(v.resize(10), OK);
    EXPECT_EQ(v.resize(0), OK);
    EXPECT_EQ(v.ptr(), nullptr);
    EXPECT_EQ(v.size(), 0);
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(Memory::get_alloc_count(), live);
}

TEST(CowData, CopiesShareUntilOneWrites) {
    Vector<int> a;
    for (int i = 0; i < 3; i++) {
        a.push_back(i);
    }
    Vector<int> b = a;
    EXPECT_EQ(a.ptr(), b.ptr());
    EXPECT_EQ(refcount(a), 2u);

    b.write[0] = 42; // detaches b only
    EXPECT_NE(a.ptr(), b.ptr());
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(b[0], 42);
    EXPECT_EQ(refcount(a), 1u);
    EXPECT_EQ(refcount(b), 1u);

    Vector<int> c = a;
    EXPECT_EQ(c.resize(3), OK); // same size: the shared block is not copied
    EXPECT_EQ(c.ptr(), a.ptr());
    EXPECT_EQ(c.resize(5), OK); // another size: copied first, the other holder keeps its contents
    EXPECT_NE(c.ptr(), a.ptr());
    EXPECT_EQ(a.size(), 3);
    EXPECT_EQ(c.size(), 5);
    EXPECT_EQ(c[2], 2);

    Vector<int> d = a;
    ASSERT_EQ(d.resize(0), OK); // only drops this holder's reference
    EXPECT_EQ(a.size(), 3);
    EXPECT_EQ(refcount(a), 1u);
}

TEST(CowData, SharedStringElementsAreCopiedAsReferences) {
    Vector<String> a;
    a.push_back("one");
    a.push_back("two");
    Vector<String> b = a;
    b.write[1] = "deux";
    EXPECT_EQ(a[1], "two");
    EXPECT_EQ(b[1], "deux");
    EXPECT_EQ(a[0].ptr(), b[0].ptr()); // the untouched element still shares its text
}

TEST(CowData, InsertAndRemoveCheckTheirPositions) {
    ReportCounter reports;
    Vector<int> v;
    v.push_back(1);
    v.push_back(2);
    v.push_back(3);
    testing::internal::CaptureStderr();
    EXPECT_EQ(v.insert(4, 9), ERR_INVALID_PARAMETER);
    v.remove(3);
    EXPECT_EQ(v.resize(-1), ERR_INVALID_PARAMETER);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Index p_pos = 4 is out of bounds (size() + 1 = 4).");
    EXPECT_EQ(reports.reports()[0].function, "insert");
    EXPECT_EQ(reports.error(1), "Index p_index = 3 is out of bounds (size() = 3).");
    EXPECT_EQ(reports.reports()[1].function, "remove");
    EXPECT_EQ(reports.error(2), "Condition \"p_size < 0\" is true. Returned: ERR_INVALID_PARAMETER");
    EXPECT_EQ(v.size(), 3);

    EXPECT_EQ(v.insert(3, 4), OK); // at the size: appends
    EXPECT_EQ(v.insert(0, 0), OK);
    v.remove(2);
    ASSERT_EQ(v.size(), 4);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[1], 1);
    EXPECT_EQ(v[2], 3);
    EXPECT_EQ(v[3], 4);
}

TEST(CowData, InsertOfAnOwnElementKeepsItsValue) {
    Vector<String> v;
    for (int i = 0; i < 4; i++) {
        v.push_back(itos(i));
    }
    ASSERT_EQ(v.insert(0, v[3]), OK); // the source moves during the insert
    EXPECT_EQ(v[0], "3");
    EXPECT_EQ(v[4], "3");
}

// push_back builds in place while the block has room and is private; a full block (the source
// moves with the growth) and a shared one (the other holder keeps its elements) take the long way.
TEST(CowData, PushBackOfAnOwnElementKeepsItsValue) {
    struct Case {
        int size;     // Strings are 8 bytes: 3 leave room in the 32-byte area, 4 fill it
        bool shared;  // another holder keeps the block
        bool moved;   // the element is moved in instead of copied
    };
    const Case cases[] = {{3, false, false}, {4, false, false}, {3, true, false},
                          {4, true, false},  {3, false, true},  {4, false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << (c.shared ? " shared" : "")
                                        << (c.moved ? " moved" : ""));
        Vector<String> v;
        for (int i = 0; i < c.size; i++) {
            v.push_back("element " + itos(i)); // on the heap, so a stale read shows under ASan
        }
        const Vector<String> other = c.shared ? v : Vector<String>();
        const String first = v[0];
        if (c.moved) {
            String taken = v[c.size - 1];
            ASSERT_FALSE(v.push_back(std::move(taken)));
            EXPECT_TRUE(taken.empty()); // moved from
        } else {
            ASSERT_FALSE(v.push_back(v[0]));
        }
        ASSERT_EQ(v.size(), c.size + 1);
        EXPECT_EQ(v[0], first);
        EXPECT_EQ(v[c.size], c.moved ? "element " + itos(c.size - 1) : first);
        if (c.shared) {
            EXPECT_EQ(other.size(), c.size);
            EXPECT_NE(other.ptr(), v.ptr());
            EXPECT_EQ(other[0], first);
        }
    }
}

TEST(CowData, OversizedResizeFailsAndLeavesTheArray) {
    ReportCounter reports;
    Vector<int64_t> v;
    v.push_back(5);
    testing::internal::CaptureStderr();
    EXPECT_EQ(v.resize(INT32_MAX), ERR_OUT_OF_MEMORY);
    EXPECT_FALSE(v.push_back(6)); // the array still works: false means success
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(v.size(), 2);
    EXPECT_EQ(v[0], 5);
    EXPECT_EQ(v[1], 6);
    EXPECT_EQ(reports.count(), 1);
}

TEST(CowDataDeathTest, ReadingOutsideIsFatal) {
    Vector<int> v;
    v.push_back(1);
    v.push_back(2);
    v.push_back(3);
    EXPECT_DEATH(v.get(3), "FATAL: Index p_index = 3 is out of bounds \\(size\\(\\) = 3\\)\\.");
    EXPECT_DEATH(v.write[-1] = 0, "FATAL: Index p_index = -1 is out of bounds");
}

TEST(Vector, FindEraseAppendInvertSort) {
    Vector<int> v;
    for (int x : {5, 3, 9, 3}) {
        v.push_back(x);
    }
    EXPECT_EQ(v.find(3), 1);
    EXPECT_EQ(v.find(3, 2), 3);
    EXPECT_EQ(v.find(7), -1);
    v.erase(3);
    EXPECT_EQ(v.size(), 3);
    EXPECT_EQ(v[1], 9);
    ASSERT_EQ(v.append_array(v), OK);
    EXPECT_EQ(v.size(), 6);
    v.invert();
    EXPECT_EQ(v[0], 3);
    EXPECT_EQ(v[5], 5);
    v.sort();
    for (int i = 1; i < v.size(); i++) {
        EXPECT_LE(v[i - 1], v[i]);
    }
}

namespace {

// An element that points into itself: moving its bytes elsewhere would leave the pointer on the old
// block. Its move constructor re-points it, so it is intact only if the container moved it.
struct SelfPointing {
    int value = 0;
    int *self = &value;

    SelfPointing() {}
    explicit SelfPointing(int p_value) : value(p_value) {}
    SelfPointing(const SelfPointing &p_other) : value(p_other.value) {}
    SelfPointing(SelfPointing &&p_other) noexcept : value(p_other.value) {}
    SelfPointing &operator=(const SelfPointing &p_other) {
        value = p_other.value;
        return *this;
    }
    bool intact() const { return self == &value; }
};

static_assert(!is_relocatable<SelfPointing>::value, "a type is relocatable only when declared so");
static_assert(is_relocatable<String>::value && is_relocatable<Vector<String>>::value, "handles move by bytes");

} // namespace

TEST(CowData, TypesThatPointIntoThemselvesAreMovedOneByOne) {
    Vector<SelfPointing> v;
    for (int i = 0; i < 40; i++) { // through several block sizes
        ASSERT_FALSE(v.push_back(SelfPointing(i))); // false: appended
        for (int j = 0; j <= i; j++) {
            ASSERT_TRUE(v[j].intact()) << "element " << j << " after growing to " << (i + 1);
            ASSERT_EQ(v[j].value, j);
        }
    }
    ASSERT_EQ(v.resize(3), OK); // shrinking to a smaller block moves them too
    for (int j = 0; j < 3; j++) {
        EXPECT_TRUE(v[j].intact());
        EXPECT_EQ(v[j].value, j);
    }
}

TEST(CowData, MovesHandTheBlockOverAndLeaveTheSourceEmptyAndUsable) {
    static_assert(std::is_nothrow_move_constructible<Vector<String>>::value, "");
    static_assert(std::is_nothrow_move_assignable<Vector<String>>::value, "");
    Vector<int> a;
    a.push_back(1);
    a.push_back(2);
    const int *block = a.ptr();
    Vector<int> b(std::move(a));
    EXPECT_EQ(b.ptr(), block);
    EXPECT_EQ(refcount(b), 1u); // no count was taken
    EXPECT_EQ(a.size(), 0);
    EXPECT_EQ(a.ptr(), nullptr);
    a.push_back(7);
    EXPECT_EQ(a.size(), 1);
    EXPECT_EQ(a[0], 7);

    Vector<int> c;
    c.push_back(9);
    c = std::move(b); // releases c's own block
    EXPECT_EQ(c.ptr(), block);
    EXPECT_EQ(b.size(), 0);
    b.push_back(3);
    EXPECT_EQ(b[0], 3);

    c = std::move(c); // self-move keeps the value
    EXPECT_EQ(c.size(), 2);
}

TEST(CowData, ShiftingRelocatableElementsKeepsValuesAndCounts) {
    const String shared = String("shared") + String("!");
    Vector<String> v;
    for (int i = 0; i < 5; i++) {
        v.push_back(i == 2 ? shared : itos(i));
    }
    const uint32_t *count = (const uint32_t *)((const uint8_t *)shared.ptr() - 8);
    EXPECT_EQ(*count, 2u);
    v.remove(0);
    EXPECT_EQ(*count, 2u); // moved by bytes, not copied
    ASSERT_EQ(v.size(), 4);
    EXPECT_EQ(v[0], "1");
    EXPECT_EQ(v[1], shared);
    EXPECT_EQ(v[3], "4");
    EXPECT_EQ(v.insert(0, shared), OK);
    EXPECT_EQ(*count, 3u);
    EXPECT_EQ(v.insert(5, "end"), OK);
    const char *expected[] = {"shared!", "1", "shared!", "3", "4", "end"};
    ASSERT_EQ(v.size(), 6);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(v[i], expected[i]);
    }
    v.remove(2);
    v.remove(0);
    EXPECT_EQ(*count, 1u);
}
