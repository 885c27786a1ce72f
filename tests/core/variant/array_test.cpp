/*
 * Exercises the array type through its public calls: sharing, duplication, element storage,
 * searching, sorting, slicing, hashing and edits in place. An Array is a handle to a shared body,
 * so many cases edit through one handle and look through another. Arrays are mostly built with
 * make() and compared in printed form through text(), so a failure shows the whole contents.
 * ReportCounter separates a refusal that reports an error from one that stays quiet.
 */
#include "core/variant/array.h"

#include <gtest/gtest.h>

#include <type_traits>

#include <algorithm>
#include <initializer_list>
#include <string>

#include "core/variant/dictionary.h"
#include "core/variant/variant.h"
#include "tests/test_utils/report_counter.h"

namespace {

class ArrayTest : public testing::Test {};

Array make(std::initializer_list<Variant> p_items) {
    Array a;
    for (const Variant &v : p_items) {
        (void)a.push_back(v);
    }
    return a;
}

// Strings print without quotes, so "[x]" is an array holding the string x. Where the element type
// matters, a test has to check get_type() as well.
std::string text(const Array &p_array) {
    return String(Variant(p_array)).utf8().get_data();
}

TEST_F(ArrayTest, CopiesShareTheBodyAndDuplicatesDoNot) {
    Array a = make({1, 2});
    Array b = a;
    (void)b.push_back(3);
    EXPECT_EQ(a.size(), 3);
    EXPECT_EQ(a.id(), b.id());

    a = a; // self-assignment and assignment from a sharer change nothing
    b = a;
    EXPECT_EQ(text(a), "[1, 2, 3]");

    Array c = a.duplicate();
    (void)c.push_back(4);
    EXPECT_EQ(a.size(), 3);
    EXPECT_NE(a.id(), c.id());

    // Shallow duplicates share nested containers; deep ones copy them.
    Array outer = make({make({1})});
    Array shallow = outer.duplicate(false);
    Array deep = outer.duplicate(true);
    (void)((Array)outer[0]).push_back(2);
    // The cast gave a handle to the nested body, so the push of 2 reached the array that outer and
    // shallow both hold, while deep kept its own.
    EXPECT_EQ(text(shallow), "[[1, 2]]");
    EXPECT_EQ(text(deep), "[[1]]");
}

TEST_F(ArrayTest, ElementStorageTakenAsAVectorStaysUnchanged) {
    Array a = make({1, 2});
    const Vector<Variant> taken = Variant(a);
    // Both ways of writing an element, operator[] and set(), have to detach from the storage that
    // taken still refers to.
    a[0] = 10;
    a.set(1, 20);
    EXPECT_EQ((int)taken[0], 1);
    EXPECT_EQ((int)taken[1], 2);
    EXPECT_EQ(text(a), "[10, 20]");

    ReportCounter reports;
    a.set(2, 30); // outside: reported, unchanged
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(a.size(), 2);
}

TEST_F(ArrayTest, ResizeClearAndPopFront) {
    Array a;
    EXPECT_EQ(a.resize(3), OK);
    EXPECT_EQ(a[2].get_type(), Variant::NIL);
    ReportCounter reports;
    EXPECT_EQ(a.resize(-1), ERR_INVALID_PARAMETER);
    EXPECT_EQ(a.size(), 3);
    // Drops whatever the negative resize reported, so the zero count at the end speaks for popping
    // and clearing alone.
    reports.clear();

    Array b = make({1, "x"});
    EXPECT_EQ((int)b.pop_front(), 1);
    EXPECT_EQ(text(b), "[x]");
    b.clear();
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b.pop_front().get_type(), Variant::NIL);
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(ArrayTest, ReverseFind) {
    const Array a = make({1, 2, 1});
    struct Case {
        int from, expected;
    };
    // A negative start counts from the end: -2 with three elements begins at index 1 and walks
    // back to the match at 0. A start outside the array, such as 7 or -7, searches from the last
    // element and finds index 2.
    const Case cases[] = {{-1, 2}, {1, 0}, {-2, 0}, {7, 2}, {-7, 2}};
    for (const Case &c : cases) {
        EXPECT_EQ(a.rfind(1, c.from), c.expected) << c.from;
    }
    EXPECT_EQ(make({1}).rfind(1.0), -1); // different types never equal
    EXPECT_EQ(Array().rfind(1), -1);
}

TEST_F(ArrayTest, SortSearchMinAndMaxUseTheLessThanOperator) {
    Array a = make({3, 1, 2});
    EXPECT_EQ(text(a.sort()), "[1, 2, 3]");
    // Ints and floats compare by value, not by type.
    Array mixed = make({2, 1.5, 1});
    EXPECT_EQ(text(mixed.sort()), "[1, 1.5, 2]");

    Array sorted = make({1, 2, 2, 3});
    // True asks for the place before equal elements, false for the place after them. The two 2s
    // sit at 1 and 2, hence 1 and 3. The input must already be sorted.
    EXPECT_EQ(sorted.bsearch(2, true), 1);
    EXPECT_EQ(sorted.bsearch(2, false), 3);
    EXPECT_EQ(Array().bsearch(2), 0);

    EXPECT_EQ((int)make({2, 1, 3}).min(), 1);
    EXPECT_EQ((int)make({2, 1, 3}).max(), 3);
    EXPECT_EQ(make({3, "a"}).min().get_type(), Variant::NIL); // not comparable
    EXPECT_EQ(Array().max().get_type(), Variant::NIL);
    const Array ties = make({1, 1.0});
    EXPECT_EQ(ties.min().get_type(), Variant::INT); // ties keep the earlier element
}

TEST_F(ArrayTest, ShuffleKeepsEveryElement) {
    Array a;
    for (int i = 0; i < 50; i++) {
        (void)a.push_back(i);
    }
    Array shared = a;
    a.shuffle();
    EXPECT_EQ(shared.id(), a.id()); // in place, seen by every copy
    // Sorting the result and comparing it with 0 to 49 detects a lost or doubled element. The
    // shuffled order is not checked, since chance may leave it unchanged.
    std::vector<int> seen;
    for (int i = 0; i < a.size(); i++) {
        seen.push_back((int)a[i]);
    }
    std::sort(seen.begin(), seen.end());
    for (int i = 0; i < 50; i++) {
        EXPECT_EQ(seen[i], i);
    }
}

TEST_F(ArrayTest, Slices) {
    const Array a = make({0, 1, 2, 3, 4});
    struct Case {
        int begin, end, step;
        const char *expected;
    };
    // The end is inclusive, so 1 to 3 gives three elements, and -1 means the last index. The INT32
    // rows use bounds whose plain difference would overflow an int.
    const Case cases[] = {
        {1, 3, 1, "[1, 2, 3]"},
        {-1, 0, -1, "[4, 3, 2, 1, 0]"},
        {3, 1, 1, "[]"},
        {0, 10, 1, "[0, 1, 2, 3, 4]"},
        {10, 20, 1, "[]"},
        {0, 4, 2, "[0, 2, 4]"},
        {4, 0, -3, "[4, 1]"},
        {INT32_MIN, INT32_MAX, INT32_MAX, "[0]"},
        {INT32_MAX, INT32_MIN, INT32_MIN, "[4]"},
    };
    ReportCounter reports;
    for (const Case &c : cases) {
        EXPECT_EQ(text(a.slice(c.begin, c.end, c.step)), c.expected) << c.begin << ", " << c.end << ", " << c.step;
    }
    EXPECT_EQ(reports.count(), 0);

    EXPECT_EQ(text(a.slice(0, 2, 0)), "[]");
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"p_step == 0\" is true. Returned: new_arr");
    EXPECT_EQ(reports.last().message, "Array slice step size cannot be zero.");

    Array nested = make({make({1})});
    Array deep = nested.slice(0, 0, 1, true);
    (void)((Array)nested[0]).push_back(2);
    EXPECT_EQ(text(deep), "[[1]]");
}

TEST_F(ArrayTest, HashOfElements) {
    EXPECT_EQ(Array().hash(), 177573u);
    // h = 177573 * 33 + hash(1)
    EXPECT_EQ(make({1}).hash(), 177573u * 33u + 1u);
}

TEST_F(ArrayTest, RemoveAndInsertShiftElementsWithoutCopies) {
    const String shared = String("sha") + "red";
    Array a = make({0, shared, 2, Array(), 4});
    // Reads the string's reference count 8 bytes before its first character, which ties this test
    // to the storage layout. The count is 2: the local handle and the array element.
    const uint32_t *count = (const uint32_t *)((const uint8_t *)shared.ptr() - 8);
    EXPECT_EQ(*count, 2u);
    a.remove(0);
    // The string moved down one slot and kept its single reference; a leaked or dropped one would
    // show as 3 or 1.
    EXPECT_EQ(*count, 2u);
    ASSERT_EQ(a.insert(0, shared), OK);
    EXPECT_EQ(*count, 3u);
    ASSERT_EQ(a.insert(a.size(), "end"), OK);
    a.push_front(-1);
    ASSERT_EQ(a.size(), 7);
    EXPECT_EQ(a[0], Variant(-1));
    EXPECT_EQ(a[1], Variant(shared));
    EXPECT_EQ(a[2], Variant(shared));
    EXPECT_EQ(a[3], Variant(2));
    EXPECT_EQ(a[4].get_type(), Variant::ARRAY);
    EXPECT_EQ(a[6], Variant("end"));
    // The argument refers into the storage being shifted, so its value has to survive the move.
    ASSERT_EQ(a.insert(2, a[2]), OK); // an element of the array itself
    EXPECT_EQ(a[2], Variant(shared));
    EXPECT_EQ(*count, 4u);

    Array copy = a; // the body is shared: one edit seen through both
    a.remove(1);
    EXPECT_EQ(copy.size(), 7);
    EXPECT_EQ(*count, 3u);
    const Vector<Variant> taken = Variant(a); // element storage shared with a Vector: copied on the edit
    a.remove(0);
    EXPECT_EQ(taken.size(), 7);
    EXPECT_EQ(a.size(), 6);
    EXPECT_EQ(taken[0], Variant(-1));
    EXPECT_EQ(a[0], Variant(shared));
}

// The growing operations say whether they grew: a refused one answers its error and changes nothing.
TEST_F(ArrayTest, GrowingOperationsAnswerAnError) {
    Array a = make({1, 2});
    EXPECT_EQ(a.push_back(3), OK);
    EXPECT_EQ(a.insert(0, 0), OK);
    // The source is the array being grown: [0, 1, 2, 3] gains exactly four elements and ends in 3.
    EXPECT_EQ(a.append_array(Variant(a)), OK); // its own elements
    ASSERT_EQ(a.size(), 8);
    EXPECT_EQ(a[7], Variant(3));
    ReportCounter reports;
    // Valid positions run from 0 to the size, so 8 would append and 9 is refused.
    EXPECT_EQ(a.insert(9, 9), ERR_INVALID_PARAMETER);
    EXPECT_EQ(a.insert(-1, 9), ERR_INVALID_PARAMETER);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(a.size(), 8);

    Vector<int> v;
    v.push_back(1);
    EXPECT_EQ(v.append_array(v), OK);
    EXPECT_EQ(v.size(), 2);
}

} // namespace
