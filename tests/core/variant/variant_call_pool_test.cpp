/*
 * Exercises the built-in methods of the pool arrays (bytes, ints, reals, strings, vectors,
 * colours) by name through Variant::call, as a dynamic caller reaches them. Helpers build a pool
 * array, hold it in a Variant, run a method and unpack the result into a std::vector for
 * comparison. call edits the Variant it is given, while call_on works on a throwaway copy. Bad
 * input is expected to give a default or error value together with a report, which a ReportCounter
 * in scope at that moment collects. One test fills the global memory pool and has to empty it
 * again before it can edit shared arrays.
 */
#include "core/variant/variant_call.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <vector>

#include "core/variant/array.h"
#include "core/io/compression.h"
#include "tests/test_utils/report_counter.h"

namespace {

class VariantCallPoolTest : public testing::Test {};

// Variant::call takes an array of pointers, so the arguments stay in the caller's initializer list
// and their addresses are collected here. That list lives until the end of the calling expression,
// which is long enough because no pointer is kept. A failed dispatch fails the test with the
// method's name, but the return value is still handed back.
Variant call(Variant &p_self, const char *p_method, std::initializer_list<Variant> p_args = {}) {
    std::vector<const Variant *> pointers;
    for (const Variant &arg : p_args) {
        pointers.push_back(&arg);
    }
    Variant::CallError error;
    Variant ret = p_self.call(StringName(p_method), pointers.data(), (int)pointers.size(), error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK) << p_method;
    return ret;
}

// Runs the method on a local copy, so a const value or a temporary can be the receiver. Whatever
// the method edits is lost with the copy; use call when the changed array matters.
Variant call_on(const Variant &p_self, const char *p_method, std::initializer_list<Variant> p_args = {}) {
    Variant self = p_self;
    return call(self, p_method, p_args);
}

template <class T> PoolVector<T> pool(std::initializer_list<T> p_values) {
    PoolVector<T> array;
    for (const T &value : p_values) {
        array.push_back(value);
    }
    return array;
}

// Converts the Variant to a PoolVector<T> and copies the elements out, since a std::vector can be
// compared in one EXPECT_EQ. The caller must name the element type that the Variant holds.
template <class T> std::vector<T> elements(const Variant &p_value) {
    const PoolVector<T> array = p_value.operator PoolVector<T>();
    std::vector<T> out;
    for (int i = 0; i < array.size(); i++) {
        out.push_back(array[i]);
    }
    return out;
}

std::vector<int> ints(const Variant &p_value) {
    return elements<int>(p_value);
}

// An empty input skips the write, so memcpy never runs with nothing to copy. The Write ends with
// the if block, which gives up write access before the array is returned.
PoolByteArray bytes_of(const std::vector<uint8_t> &p_bytes) {
    PoolByteArray array;
    if (array.resize((int)p_bytes.size()) == OK && !p_bytes.empty()) {
        PoolByteArray::Write w = array.write();
        memcpy(w.ptr(), p_bytes.data(), p_bytes.size());
    }
    return array;
}

std::vector<uint8_t> bytes(const Variant &p_value) {
    return elements<uint8_t>(p_value);
}

// -- The table -------------------------------------------------------------------------------------

TEST_F(VariantCallPoolTest, EveryPoolArrayRegistersTheFamily) {
    // One array of each pool type, all empty: the queries below read the method tables by type and
    // do not need elements.
    const Variant arrays[] = {PoolByteArray(),    PoolIntArray(),     PoolRealArray(), PoolStringArray(),
                              PoolVector2Array(), PoolVector3Array(), PoolColorArray()};
    const char *family[] = {"size",   "empty",  "set",    "push_back", "fill",  "append", "append_array", "remove",
                            "insert", "resize", "invert", "find",      "rfind", "count",  "has",          "sort"};
    for (const Variant &array : arrays) {
        for (const char *name : family) {
            EXPECT_TRUE(array.has_method(name))
                << Variant::get_type_name(array.get_type()).utf8().get_data() << " " << name;
            // Editing methods are registered as const too, so for pool arrays the flag does not
            // promise an unchanged receiver: push_back and sort carry it, yet the later tests see
            // them change the called value.
            EXPECT_TRUE(Variant::is_method_const(array.get_type(), name));
        }
    }
    // The extras belong to single element types: subarray and the decompress methods to bytes,
    // join to strings. An int array must not answer to them.
    EXPECT_TRUE(Variant(PoolByteArray()).has_method("decompress_dynamic"));
    EXPECT_FALSE(Variant(PoolIntArray()).has_method("subarray"));
    EXPECT_FALSE(Variant(PoolIntArray()).has_method("join"));

    // Starts as false, so the true expected below has to be written by the query.
    bool has_return = false;
    EXPECT_EQ(Variant::get_method_return_type(Variant::POOL_STRING_ARRAY, "join", &has_return), Variant::STRING);
    EXPECT_TRUE(has_return);
    EXPECT_EQ(Variant::get_method_return_type(Variant::POOL_INT_ARRAY, "insert"), Variant::INT);

    // Defaults cover the trailing arguments. The single entry here is the start index of rfind,
    // and -1 stands for the last element.
    const Vector<Variant> rfind_defaults = Variant::get_method_default_arguments(Variant::POOL_REAL_ARRAY, "rfind");
    ASSERT_EQ(rfind_defaults.size(), 1);
    EXPECT_EQ((int)rfind_defaults[0], -1);
    const Vector<Variant::Type> set_types = Variant::get_method_argument_types(Variant::POOL_COLOR_ARRAY, "set");
    ASSERT_EQ(set_types.size(), 2);
    EXPECT_EQ(set_types[0], Variant::INT);
    EXPECT_EQ(set_types[1], Variant::COLOR);
    // The one default is the mode, 0; the buffer size comes first and has to be given.
    const Vector<Variant> decompress_defaults =
        Variant::get_method_default_arguments(Variant::POOL_BYTE_ARRAY, "decompress");
    ASSERT_EQ(decompress_defaults.size(), 1);
    EXPECT_EQ((int)decompress_defaults[0], 0);
}

// -- Edits -----------------------------------------------------------------------------------------

TEST_F(VariantCallPoolTest, InsertAndRemoveCheckTheirIndex) {
    // Inserting at the size is allowed and appends: position 3 in {1, 2, 3} puts the 4 at the end.
    // The returned 0 means success.
    Variant a = pool<int>({1, 2, 3});
    EXPECT_EQ(call(a, "insert", {3, 4}), Variant(0));
    EXPECT_EQ(ints(a), (std::vector<int>{1, 2, 3, 4}));

    {
        ReportCounter reports;
        // With four elements the positions 0 to 4 are valid, hence the bound of 5 in the message.
        // A refused insert returns 31 instead of 0 and leaves the array as it was, and a negative
        // position is not counted from the end.
        EXPECT_EQ(call(a, "insert", {6, 0}), Variant(31));
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().function, "insert");
        EXPECT_EQ(reports.error(0), "Index p_pos = 6 is out of bounds (s + 1 = 5).");
        EXPECT_EQ(call(a, "insert", {-1, 0}), Variant(31));
    }
    EXPECT_EQ(ints(a), (std::vector<int>{1, 2, 3, 4}));

    call(a, "remove", {1});
    EXPECT_EQ(ints(a), (std::vector<int>{1, 3, 4}));
    {
        ReportCounter reports;
        // remove has a tighter bound than insert: with three elements the last valid index is 2,
        // so 3 is reported and nothing is removed.
        call(a, "remove", {3});
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "Index p_index = 3 is out of bounds (s = 3).");
    }
    EXPECT_EQ(ints(a), (std::vector<int>{1, 3, 4}));

    Variant empty = PoolIntArray();
    EXPECT_EQ(call(empty, "insert", {0, 7}), Variant(0));
    EXPECT_EQ(ints(empty), (std::vector<int>{7}));
}

TEST_F(VariantCallPoolTest, SetReportsOutsideTheArray) {
    // set replaces an existing element and never grows the array, so index 2 of a two-element
    // array is reported. The valid call afterwards shows that the refusal left the array usable:
    // the result is {1, 9}, without a trace of the first attempt.
    Variant a = pool<int>({1, 2});
    ReportCounter reports;
    call(a, "set", {2, 9});
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().function, "set");
    EXPECT_EQ(reports.error(0), "Index p_index = 2 is out of bounds (size() = 2).");
    call(a, "set", {1, 9});
    EXPECT_EQ(ints(a), (std::vector<int>{1, 9}));
}

TEST_F(VariantCallPoolTest, EditsLeaveOtherHoldersUnchanged) {
    // One edit applied to {3, 1, 2}, with the contents expected afterwards in the edited copy.
    struct Case {
        const char *method;
        std::vector<Variant> args;
        std::vector<int> edited;
    };
    const Case cases[] = {
        {"set", {0, 9}, {9, 1, 2}},       {"push_back", {7}, {3, 1, 2, 7}},
        {"append", {7}, {3, 1, 2, 7}},    {"fill", {5}, {5, 5, 5}},
        {"insert", {0, 7}, {7, 3, 1, 2}}, {"remove", {0}, {1, 2}},
        {"resize", {2}, {3, 1}},          {"invert", {}, {2, 1, 3}},
        {"sort", {}, {1, 2, 3}},          {"append_array", {pool<int>({4})}, {3, 1, 2, 4}},
    };
    for (const Case &c : cases) {
        // Both Variants start out on the same storage. The edit has to give copy its own storage
        // first, or original would change with it. For example, remove at 0 leaves {1, 2} in copy
        // while original must still read {3, 1, 2}.
        const Variant original = pool<int>({3, 1, 2});
        Variant copy = original;
        std::vector<const Variant *> pointers;
        for (const Variant &arg : c.args) {
            pointers.push_back(&arg);
        }
        Variant::CallError error;
        copy.call(StringName(c.method), pointers.data(), (int)pointers.size(), error);
        EXPECT_EQ(error.error, Variant::CallError::CALL_OK) << c.method;
        EXPECT_EQ(ints(copy), c.edited) << c.method;
        EXPECT_EQ(ints(original), (std::vector<int>{3, 1, 2})) << c.method;
    }
}

// When every pool record is taken, a shared array cannot get a private copy: the edit is refused with
// a report and neither holder sees a change.
TEST_F(VariantCallPoolTest, FailedCopyOnWriteAbortsTheEdit) {
    // Made before the pool is filled, because this array needs a record of its own.
    const Variant original = pool<int>({3, 1, 2});
    std::vector<PoolByteArray> hog;
    hog.reserve(MemoryPool::alloc_count);
    // Each array is resized to one element so that it takes a record, and hog keeps them all
    // alive. The assertion inside the loop matters: if a resize failed, allocs_used would stop
    // rising and the loop would not end.
    while (MemoryPool::allocs_used < MemoryPool::alloc_count) {
        hog.emplace_back();
        ASSERT_EQ(hog.back().resize(1), OK);
    }

    // No expected result is stored, because every case must leave {3, 1, 2} behind.
    struct Case {
        const char *method;
        std::vector<Variant> args;
    };
    const Case cases[] = {
        {"set", {0, 9}}, {"push_back", {7}}, {"fill", {5}},   {"insert", {0, 7}},           {"remove", {0}},
        {"invert", {}},  {"sort", {}},       {"resize", {5}}, {"append_array", {original}},
    };
    // Making copy takes no new record, since it shares the storage of original. The record is
    // needed at the moment of the edit, which is when the call has to give up.
    for (const Case &c : cases) {
        Variant copy = original;
        std::vector<const Variant *> pointers;
        for (const Variant &arg : c.args) {
            pointers.push_back(&arg);
        }
        ReportCounter reports;
        Variant::CallError error;
        copy.call(StringName(c.method), pointers.data(), (int)pointers.size(), error);
        // The count is a lower bound because a method may add a report of its own to the one from
        // the pool. For the same reason the copy-on-write message is searched for among all
        // reports instead of being expected at a fixed position.
        EXPECT_GE(reports.count(), 1) << c.method;
        bool cow_reported = false;
        for (const Report &report : reports.reports()) {
            cow_reported |= report.message == "All memory pool allocations are in use, can't COW.";
        }
        EXPECT_TRUE(cow_reported) << c.method;
        EXPECT_EQ(ints(copy), (std::vector<int>{3, 1, 2})) << c.method;
        EXPECT_EQ(ints(original), (std::vector<int>{3, 1, 2})) << c.method;
    }

    // Gives the records back. The same kind of edit then succeeds, which shows that the refusals
    // came from the full pool and did no lasting damage to the shared array.
    hog.clear();
    Variant copy = original;
    call(copy, "set", {0, 9});
    EXPECT_EQ(ints(copy), (std::vector<int>{9, 1, 2}));
    EXPECT_EQ(ints(original), (std::vector<int>{3, 1, 2}));
}

TEST_F(VariantCallPoolTest, AppendArray) {
    Variant a = pool<int>({1, 2});
    // Itself: each element once.
    const Variant same = a;
    // same holds the storage of a, so the source must be read as it was before the append. Taking
    // the elements while the array grows would add more than the two expected here.
    call(a, "append_array", {same});
    EXPECT_EQ(ints(a), (std::vector<int>{1, 2, 1, 2}));
    call(a, "append_array", {PoolIntArray()});
    EXPECT_EQ(ints(a), (std::vector<int>{1, 2, 1, 2}));

    // The very Variant called on, passed as the argument.
    Variant b = pool<int>({5});
    // The pointer array is written by hand because the call helper passes copies of its arguments.
    // Here receiver and argument must be one and the same Variant, so that writing to the receiver
    // also touches the argument.
    const Variant *self_arg[] = {&b};
    Variant::CallError error;
    b.call("append_array", self_arg, 1, error);
    EXPECT_EQ(ints(b), (std::vector<int>{5, 5}));

    // An Array converts element by element.
    Array values;
    (void)values.push_back(String("x"));
    (void)values.push_back(3);
    // The target decides the element type: the int 3 is stored as its text "3".
    Variant strings = pool<String>({String("a")});
    call(strings, "append_array", {values});
    EXPECT_EQ(elements<String>(strings), (std::vector<String>{"a", "x", "3"}));
}

TEST_F(VariantCallPoolTest, VectorElementsConvertBetweenTwoAndThreeComponents) {
    // Conversion never fails the call. Vector3(1, 2, 3) loses its z, and the int 7, which has no
    // reading as a vector, is stored as Vector2(0, 0).
    Variant v2 = PoolVector2Array();
    call(v2, "push_back", {Vector3(1, 2, 3)});
    call(v2, "append", {7});
    EXPECT_EQ(elements<Vector2>(v2), (std::vector<Vector2>{Vector2(1, 2), Vector2(0, 0)}));

    // The missing z becomes 0. find converts its argument in the same way, so the two-component
    // vector matches the stored element at index 0.
    Variant v3 = PoolVector3Array();
    call(v3, "append", {Vector2(1, 2)});
    EXPECT_EQ(elements<Vector3>(v3), (std::vector<Vector3>{Vector3(1, 2, 0)}));
    EXPECT_EQ(call(v3, "find", {Vector2(1, 2)}), Variant(0));
}

TEST_F(VariantCallPoolTest, FillInvertAndSortOnSmallArrays) {
    // fill overwrites the elements that exist and does not add one, so an empty array stays empty.
    Variant empty = PoolIntArray();
    call(empty, "fill", {1});
    EXPECT_EQ(call(empty, "size"), Variant(0));
    call(empty, "invert");
    EXPECT_TRUE((bool)call(empty, "empty"));

    Variant one = pool<int>({4});
    call(one, "invert");
    EXPECT_EQ(ints(one), (std::vector<int>{4}));

    // Colours are ordered by red first and then by green: the two with red 0 come before (1, 0,
    // 0), and green 0.5 comes before green 1 although its blue is larger.
    Variant colors = pool<Color>({Color(1, 0, 0), Color(0, 1, 0), Color(0, 0.5f, 1)});
    call(colors, "sort");
    EXPECT_EQ(elements<Color>(colors), (std::vector<Color>{Color(0, 0.5f, 1), Color(0, 1, 0), Color(1, 0, 0)}));

    Variant strings = pool<String>({String("b"), String("a"), String("c")});
    call(strings, "sort");
    EXPECT_EQ(elements<String>(strings), (std::vector<String>{"a", "b", "c"}));
}

// -- Searches --------------------------------------------------------------------------------------

TEST_F(VariantCallPoolTest, FindAndRfindStartIndices) {
    // The value searched for is 2, at index 1. find gives -1 for a negative start or one at or
    // past the size. rfind counts a negative start from the end: -3 + 3 = 0 looks at index 0 alone
    // and misses. A start that is still negative after that (-100), or past the end (10), searches
    // the whole array from its last element.
    const Variant a = pool<int>({1, 2, 3});
    struct Case {
        const char *method;
        int from;
        int expected;
    };
    const Case cases[] = {
        {"find", 0, 1},   {"find", 1, 1},   {"find", 2, -1},    {"find", -1, -1}, {"find", 3, -1},
        {"rfind", -1, 1}, {"rfind", 10, 1}, {"rfind", -100, 1}, {"rfind", 0, -1}, {"rfind", -3, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(call_on(a, c.method, {2, c.from}), Variant(c.expected)) << c.method << " " << c.from;
    }
    // Defaults: find from 0, rfind from the end.
    EXPECT_EQ(call_on(a, "find", {3}), Variant(2));
    EXPECT_EQ(call_on(a, "rfind", {1}), Variant(0));
    EXPECT_EQ(call_on(PoolIntArray(), "rfind", {1}), Variant(-1));
}

TEST_F(VariantCallPoolTest, ElementEqualityOfTheSearches) {
    // NaN is not equal to itself, so a search never finds it, even when the sought value is the
    // one that was stored. For colours and vectors a single NaN component is enough to prevent a
    // match.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Variant reals = pool<real_t>({nan});
    EXPECT_EQ(call_on(reals, "find", {(double)nan}), Variant(-1));
    EXPECT_EQ(call_on(reals, "has", {(double)nan}), Variant(false));
    EXPECT_EQ(call_on(reals, "count", {(double)nan}), Variant(0));

    const Variant colors = pool<Color>({Color(nan, 0, 0), Color(1, 0, 0)});
    EXPECT_EQ(call_on(colors, "count", {Color(nan, 0, 0)}), Variant(0));
    // A String reads as HTML colour text.
    EXPECT_EQ(call_on(colors, "find", {String("ff0000")}), Variant(1));
    const Variant vectors = pool<Vector2>({Vector2(nan, 0)});
    EXPECT_EQ(call_on(vectors, "count", {Vector2(nan, 0)}), Variant(0));

    // A byte argument keeps its low 8 bits.
    const Variant bytes = bytes_of({0, 255});
    // 256 has the low byte 0 and so matches the first element; -1 has the low byte 255 and matches
    // the second.
    EXPECT_EQ(call_on(bytes, "has", {256}), Variant(true));
    EXPECT_EQ(call_on(bytes, "find", {-1}), Variant(1));
    EXPECT_EQ(call_on(bytes, "count", {0}), Variant(1));

    // The number 10 is compared as the text "10" with whole elements, so the "1" at index 0 is not
    // a match.
    const Variant strings = pool<String>({String("1"), String("10")});
    EXPECT_EQ(call_on(strings, "find", {10}), Variant(1)); // a number by its text
}

TEST_F(VariantCallPoolTest, SizeCountsElementsNotBytes) {
    // Vectors and colours take several bytes per element; a size computed from the storage without
    // dividing by the element size would be far above the 2 and 1 expected here.
    EXPECT_EQ(call_on(pool<Vector3>({Vector3(), Vector3()}), "size"), Variant(2));
    EXPECT_EQ(call_on(pool<Color>({Color()}), "size"), Variant(1));
    EXPECT_EQ(call_on(PoolColorArray(), "empty"), Variant(true));
}

// -- PoolByteArray and PoolStringArray extras ------------------------------------------------------

TEST_F(VariantCallPoolTest, Subarray) {
    // Both ends are inclusive and negative ones count from the end: for three bytes, -2 and -1
    // become 1 and 2, which selects {2, 3}. Equal ends therefore select one byte.
    const Variant a = bytes_of({1, 2, 3});
    EXPECT_EQ(bytes(call_on(a, "subarray", {-2, -1})), (std::vector<uint8_t>{2, 3}));
    EXPECT_EQ(bytes(call_on(a, "subarray", {0, 0})), (std::vector<uint8_t>{1}));
    {
        // The length is to - from + 1. From 2 to 1 that is 0, a silent empty result, whereas 2 to
        // 0 further down gives -1 and is reported as a negative size.
        ReportCounter reports;
        EXPECT_TRUE(bytes(call_on(a, "subarray", {2, 1})).empty());
        EXPECT_EQ(reports.count(), 0);
    }
    // Declared after the block above has ended, so the counts below start from zero.
    ReportCounter reports;
    EXPECT_TRUE(bytes(call_on(a, "subarray", {0, 3})).empty());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Index p_to = 3 is out of bounds (size() = 3).");
    EXPECT_TRUE(bytes(call_on(a, "subarray", {2, 0})).empty());
    EXPECT_EQ(reports.last().message, "Size of PoolVector cannot be negative.");
}

TEST_F(VariantCallPoolTest, ByteTextConversions) {
    // The text ends at the first zero byte, so the 66 behind it is dropped.
    EXPECT_EQ(call_on(bytes_of({65, 0, 66}), "get_string_from_ascii"), Variant(String("A")));
    // Bytes above 127 become the Latin-1 characters, never negative code units.
    const String latin = call_on(bytes_of({0xE9}), "get_string_from_ascii");
    ASSERT_EQ(latin.length(), 1);
    EXPECT_EQ(latin[0], (CharType)0xE9);
    EXPECT_EQ(call_on(PoolByteArray(), "get_string_from_ascii"), Variant(String()));

    // 0xC3 0xA9 is one character in UTF-8, U+00E9, so three bytes become two characters.
    const String utf8 = call_on(bytes_of({0xC3, 0xA9, 'x'}), "get_string_from_utf8");
    ASSERT_EQ(utf8.length(), 2);
    EXPECT_EQ(utf8[0], (CharType)0xE9);

    // Each byte gives two lower-case digits with a leading zero kept. Unlike the text conversions,
    // a zero byte does not end the output.
    EXPECT_EQ(call_on(bytes_of({0x00, 0xAB, 0x7F}), "hex_encode"), Variant(String("00ab7f")));
    EXPECT_EQ(call_on(PoolByteArray(), "hex_encode"), Variant(String()));
}

TEST_F(VariantCallPoolTest, JoinPutsTheDelimiterBetweenElements) {
    EXPECT_EQ(call_on(pool<String>({String("a"), String("b"), String("c")}), "join", {String(", ")}),
              Variant(String("a, b, c")));
    EXPECT_EQ(call_on(pool<String>({String("a")}), "join", {String("-")}), Variant(String("a")));
    EXPECT_EQ(call_on(pool<String>({String("a"), String("b")}), "join", {String()}), Variant(String("ab")));
    EXPECT_EQ(call_on(PoolStringArray(), "join", {String("-")}), Variant(String()));
}

// Gives the same bytes on each run, so a failed round trip can be repeated. The shifted index
// varies the pattern from one stretch of 32 bytes to the next: i = 32 gives 224 ^ 1 = 225.
std::vector<uint8_t> payload(int p_size) {
    std::vector<uint8_t> data(p_size);
    for (int i = 0; i < p_size; i++) {
        data[i] = (uint8_t)((i * 7) ^ (i >> 5));
    }
    return data;
}

TEST_F(VariantCallPoolTest, CompressRoundTripsInEveryMode) {
    // The compressed bytes are passed back with the original size and the same mode, because
    // decompress is told both instead of finding them in the data.
    const std::vector<uint8_t> data = payload(5000);
    const Variant source = bytes_of(data);
    for (int mode : {0, 1, 2, 3}) {
        const Variant compressed = call_on(source, "compress", {mode});
        ASSERT_GT((int)call_on(compressed, "size"), 0) << mode;
        EXPECT_EQ(bytes(call_on(compressed, "decompress", {5000, mode})), data) << mode;
        // Too small a buffer fails: never a truncated result.
        ReportCounter reports;
        EXPECT_TRUE(bytes(call_on(compressed, "decompress", {100, mode})).empty()) << mode;
    }
    // No mode is passed, so the default applies. Empty input gives an empty result in place of a
    // compressed empty stream.
    EXPECT_TRUE(bytes(call_on(PoolByteArray(), "compress")).empty());
}

TEST_F(VariantCallPoolTest, DecompressChecksItsSizes) {
    ReportCounter reports;
    // Both sizes are wrong here, the buffer and the source, but the buffer size is checked first
    // and ends the call, so a single report appears. The call with 16 passes that check and
    // reaches the second one.
    EXPECT_TRUE(bytes(call_on(PoolByteArray(), "decompress", {0})).empty());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().function, "_call_PoolByteArray_decompress");
    EXPECT_EQ(reports.last().error, "Method failed.");
    EXPECT_EQ(reports.last().message, "Decompression buffer size must be greater than zero.");

    EXPECT_TRUE(bytes(call_on(PoolByteArray(), "decompress", {16})).empty());
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.last().message, "Compressed buffer size must be greater than zero.");
}

TEST_F(VariantCallPoolTest, DecompressDynamicGrowsAndHonoursTheLimit) {
    // Large enough that the output has to grow well past the 1000-byte limit tried below.
    const std::vector<uint8_t> data = payload(100000);
    const Variant gzip = call_on(bytes_of(data), "compress", {3});
    const Variant deflate = call_on(bytes_of(data), "compress", {1});

    // A limit of -1 means no limit. The limit is inclusive: 100000 bytes of output pass with a
    // limit of exactly 100000.
    EXPECT_EQ(bytes(call_on(gzip, "decompress_dynamic", {-1, 3})), data);
    EXPECT_EQ(bytes(call_on(deflate, "decompress_dynamic", {100000, 1})), data);

    ReportCounter reports;
    // Going over the limit gives an empty array, not the first 1000 bytes. The method's own report
    // comes last, after those from the layer below, so the last one is checked and the count is a
    // lower bound.
    EXPECT_TRUE(bytes(call_on(gzip, "decompress_dynamic", {1000, 3})).empty());
    ASSERT_GE(reports.count(), 1);
    EXPECT_EQ(reports.last().function, "_call_PoolByteArray_decompress_dynamic");
    EXPECT_EQ(reports.last().message, "Decompression failed.");
}

TEST_F(VariantCallPoolTest, DecompressDynamicRefusesOtherModesAndEmptyInput) {
    const Variant fastlz = call_on(bytes_of(payload(100)), "compress", {0});
    // The mode alone is refused, before the data is looked at: mode 2 fails in the same way as
    // mode 0, whose data this is. Two reports follow each other, the one from the compression
    // layer and then the one from the method.
    for (int mode : {0, 2}) {
        ReportCounter reports;
        EXPECT_TRUE(bytes(call_on(fastlz, "decompress_dynamic", {-1, mode})).empty());
        ASSERT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.error(0),
                  "Condition \"p_mode != MODE_DEFLATE && p_mode != MODE_GZIP\" is true. Returned: (-1)");
        EXPECT_EQ(reports.last().message, "Decompression failed.");
    }
    // With a valid mode the empty source is the next thing to be refused, with -3 where a wrong
    // mode gave -1.
    ReportCounter reports;
    EXPECT_TRUE(bytes(call_on(PoolByteArray(), "decompress_dynamic", {-1, 1})).empty());
    EXPECT_EQ(reports.error(0), "Condition \"p_src_size <= 0\" is true. Returned: (-3)");
}

// Input that goes on after the end of the stream, or stops before it, must end the call.
TEST_F(VariantCallPoolTest, DecompressDynamicEndsOnTrailingOrTruncatedInput) {
    const std::vector<uint8_t> data = payload(40000);
    std::vector<uint8_t> stream = bytes(call_on(bytes_of(data), "compress", {1}));
    ASSERT_FALSE(stream.empty());

    std::vector<uint8_t> trailing = stream;
    // The 64 extra bytes lie behind a complete stream. They must be neither read as a further
    // stream nor waited on, and the result is the plain data.
    trailing.insert(trailing.end(), 64, 0xAB);
    EXPECT_EQ(bytes(call_on(bytes_of(trailing), "decompress_dynamic", {-1, 1})), data);

    // Half a stream never reaches its end marker. Once the input runs out, growing the output
    // cannot help, so the call has to fail instead of trying again, and the part already unpacked
    // is not returned.
    std::vector<uint8_t> truncated(stream.begin(), stream.begin() + stream.size() / 2);
    ReportCounter reports;
    EXPECT_TRUE(bytes(call_on(bytes_of(truncated), "decompress_dynamic", {-1, 1})).empty());
    EXPECT_EQ(reports.last().message, "Decompression failed.");
}

} // namespace
