// The pooled-array entries of the function table and their read and write accesses, called through
// the table as a library calls them.
#include "modules/vxnative/vexel_api.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/math/color.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/templates/pool_vector.h"
#include "core/variant/array.h"
#include "core/variant/variant.h"
#include "modules/vxnative/vexel_api_records.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Creates pooled arrays through the function table, edits them, opens read and write accesses on
// them and checks the elements, error codes and reports that result. Array records are filled in
// place by a new entry and given back by the matching destroy, while accesses are handles that
// need a destroy of their own. The tests centre on storage shared between copies: a change moves
// an array to storage of its own, and an open access locks the storage it was opened on. Some
// tests also watch MemoryPool's global count of records in use, so they compare it with a value
// sampled just before.
const vexel_core_api *api = VexelApi::get_core_api();
// Each table is found through next of the one before, so these definitions depend on being
// initialised from top to bottom.
const vexel_core_1_1_api *api_1_1 = reinterpret_cast<const vexel_core_1_1_api *>(api->next);
const vexel_core_1_2_api *api_1_2 = reinterpret_cast<const vexel_core_1_2_api *>(api_1_1->next);
const vexel_core_1_3_api *api_1_3 = reinterpret_cast<const vexel_core_1_3_api *>(api_1_2->next);

// Copies the elements into a standard vector so that a whole array can be compared in one
// expectation, order and count included.
template <class T> std::vector<T> elements(const PoolVector<T> &p_array) {
    std::vector<T> values;
    for (int i = 0; i < p_array.size(); i++) {
        values.push_back(p_array[i]);
    }
    return values;
}
// Views the record as the engine array it holds and copies from there, so neither the record nor
// its storage changes.
std::vector<int> ints_of(const vexel_pool_int_array *p_array) {
    return elements(vexel_api_value<PoolIntArray>(p_array));
}

// An int array of the given elements, owned by the test through the table.
struct Ints {
    vexel_pool_int_array record;
    // The new entry has to run before the first push, since the record is raw memory until then.
    // An empty list leaves a valid array without elements.
    explicit Ints(std::initializer_list<int> p_values) {
        api->vexel_pool_int_array_new(&record);
        for (int v : p_values) {
            api->vexel_pool_int_array_push_back(&record, v);
        }
    }
    // Gives the record back at the end of the scope. An Ints must therefore not be copied: the
    // default copy would duplicate the raw record and both destructors would destroy it.
    ~Ints() { api->vexel_pool_int_array_destroy(&record); }
    std::vector<int> values() const { return ints_of(&record); }
};

TEST(VexelApiPoolTest, EmptyArrays) {
    vexel_pool_int_array array;
    api->vexel_pool_int_array_new(&array);
    EXPECT_EQ(api->vexel_pool_int_array_size(&array), 0);
    EXPECT_TRUE(api_1_2->vexel_pool_int_array_empty(&array));
    EXPECT_FALSE(api_1_3->vexel_pool_int_array_has(&array, 0));
    // Opening an access on an empty array still returns a handle. Only the element pointer behind
    // it is null, so the handle needs its destroy like any other.
    vexel_pool_int_array_read_access *read = api->vexel_pool_int_array_read(&array);
    EXPECT_EQ(api->vexel_pool_int_array_read_access_ptr(read), nullptr);
    api->vexel_pool_int_array_read_access_destroy(read);
    api->vexel_pool_int_array_destroy(&array);
}

TEST(VexelApiPoolTest, EditsOfOneFamily) {
    Ints array({1, 2, 3});
    EXPECT_EQ(api->vexel_pool_int_array_insert(&array.record, 3, 4), OK); // at the count: appended
    EXPECT_EQ(array.values(), (std::vector<int>{1, 2, 3, 4}));
    // Removing the front of {1, 2, 3, 4} leaves {2, 3, 4}, which is then reversed in place.
    api->vexel_pool_int_array_remove(&array.record, 0);
    api->vexel_pool_int_array_invert(&array.record);
    EXPECT_EQ(array.values(), (std::vector<int>{4, 3, 2}));
    api->vexel_pool_int_array_set(&array.record, 1, -7);
    EXPECT_EQ(api->vexel_pool_int_array_get(&array.record, 1), -7);
    // Source and destination are the same array, so the append must add exactly the three elements
    // there were at the start and not follow its own growth.
    api->vexel_pool_int_array_append_array(&array.record, &array.record); // doubles, in order
    EXPECT_EQ(array.values(), (std::vector<int>{4, -7, 2, 4, -7, 2}));
    api_1_3->vexel_pool_int_array_sort(&array.record);
    EXPECT_EQ(array.values(), (std::vector<int>{-7, -7, 2, 2, 4, 4}));
    EXPECT_TRUE(api_1_3->vexel_pool_int_array_has(&array.record, 2));
    // Shrinking keeps the elements at the front, here the two smallest after the sort.
    EXPECT_EQ(api->vexel_pool_int_array_resize(&array.record, 2), OK);
    EXPECT_EQ(array.values(), (std::vector<int>{-7, -7}));
    EXPECT_EQ(api->vexel_pool_int_array_resize(&array.record, 0), OK);
    EXPECT_TRUE(api_1_2->vexel_pool_int_array_empty(&array.record));
}

TEST(VexelApiPoolTest, BadIndicesAndSizesChangeNothing) {
    Ints array({1, 2, 3});
    ReportCounter reports;
    // Insert accepts 0 to the count, one more position than the other entries: with three elements
    // 3 would append and 4 is the first bad index. This is why its report compares with s + 1 = 4
    // and the one from remove with s = 3.
    EXPECT_EQ(api->vexel_pool_int_array_insert(&array.record, 4, 9), ERR_INVALID_PARAMETER);
    EXPECT_EQ(api->vexel_pool_int_array_insert(&array.record, -1, 9), ERR_INVALID_PARAMETER);
    api->vexel_pool_int_array_remove(&array.record, 3);
    api->vexel_pool_int_array_set(&array.record, 3, 9);
    EXPECT_EQ(api->vexel_pool_int_array_get(&array.record, 3), 0); // reported, nothing read
    EXPECT_EQ(api->vexel_pool_int_array_resize(&array.record, -1), ERR_INVALID_PARAMETER);
    // Six refused calls, one report each and in call order: 0 and 1 are the inserts, 2 the remove,
    // 3 the set, 4 the get and 5 the resize. The assertion stops the test before a missing report
    // could be indexed.
    ASSERT_EQ(reports.count(), 6);
    EXPECT_EQ(reports.error(0), "Index p_pos = 4 is out of bounds (s + 1 = 4).");
    EXPECT_EQ(reports.error(2), "Index p_index = 3 is out of bounds (s = 3).");
    EXPECT_EQ(reports.error(3), "Index p_index = 3 is out of bounds (size() = 3).");
    EXPECT_EQ(reports.last().message, "Size of PoolVector cannot be negative.");
    EXPECT_EQ(array.values(), (std::vector<int>{1, 2, 3}));
}

// While an access is open no change of length happens, and none half-happens: remove used to shift
// the elements before its refused resize, leaving the last one doubled.
TEST(VexelApiPoolTest, LockedStorageRefusesChangesOfLengthWhole) {
    Ints array({1, 2, 3});
    // The copied access is a second hold on the same storage, and the lock lasts until both are
    // gone.
    vexel_pool_int_array_read_access *first = api->vexel_pool_int_array_read(&array.record);
    vexel_pool_int_array_read_access *second = api->vexel_pool_int_array_read_access_copy(first);
    {
        // The counter lives in its own block so that it covers only the four refused calls. Remove
        // and push_back return nothing, so the reports are the only direct sign of their refusal.
        ReportCounter reports;
        api->vexel_pool_int_array_remove(&array.record, 0);
        api->vexel_pool_int_array_push_back(&array.record, 4);
        EXPECT_EQ(api->vexel_pool_int_array_insert(&array.record, 0, 0), ERR_LOCKED);
        EXPECT_EQ(api->vexel_pool_int_array_resize(&array.record, 3), ERR_LOCKED); // even the same count
        EXPECT_EQ(reports.count(), 4);
        EXPECT_EQ(reports.last().message, "Can't resize PoolVector if locked.");
    }
    // Reading the elements is allowed while the storage is locked.
    EXPECT_EQ(array.values(), (std::vector<int>{1, 2, 3}));
    api->vexel_pool_int_array_read_access_destroy(first);
    EXPECT_EQ(api->vexel_pool_int_array_resize(&array.record, 1), ERR_LOCKED); // the copy still holds it
    api->vexel_pool_int_array_read_access_destroy(second);
    EXPECT_EQ(api->vexel_pool_int_array_resize(&array.record, 1), OK);
    EXPECT_EQ(array.values(), (std::vector<int>{1}));
}

// An open access holds its storage as a copy would: a change of an element value moves the array
// to storage of its own, and the access keeps seeing what it was opened on.
TEST(VexelApiPoolTest, AnAccessKeepsSeeingItsStorageAfterTheArrayChanges) {
    Ints array({1, 2, 3});
    vexel_pool_int_array_read_access *read = api->vexel_pool_int_array_read(&array.record);
    // Set succeeds although an access is open, because the length stays the same. The access
    // counts as another holder, so the array first copies its elements and then changes its own
    // copy.
    api->vexel_pool_int_array_set(&array.record, 0, 5);
    EXPECT_EQ(array.values(), (std::vector<int>{5, 2, 3}));
    EXPECT_EQ(api->vexel_pool_int_array_read_access_ptr(read)[0], 1);
    EXPECT_EQ(api->vexel_pool_int_array_resize(&array.record, 1), OK); // its own storage is not locked
    // By now the access is the only holder of the old storage, so this destroy lets it go.
    api->vexel_pool_int_array_read_access_destroy(read);
}

TEST(VexelApiPoolTest, CopiesShareUntilTheFirstChange) {
    Ints source({1, 2});
    vexel_pool_int_array copy;
    api->vexel_pool_int_array_new_copy(&copy, &source.record);
    // Sampled after the copy was made, so the difference measured below comes from the set alone.
    const uint32_t used = MemoryPool::allocs_used;
    api->vexel_pool_int_array_set(&copy, 0, 9);
    EXPECT_EQ(MemoryPool::allocs_used, used + 1); // the copy took a record of its own
    EXPECT_EQ(source.values(), (std::vector<int>{1, 2}));
    EXPECT_EQ(ints_of(&copy), (std::vector<int>{9, 2}));

    // A write access starts on private storage: writing through it leaves the other array alone.
    vexel_pool_int_array shared;
    api->vexel_pool_int_array_new_copy(&shared, &copy);
    // copy and shared hold the same {9, 2} at this point. Opening the write access separates them
    // before a pointer is handed out, so the 8 reaches only copy.
    vexel_pool_int_array_write_access *write = api->vexel_pool_int_array_write(&copy);
    api->vexel_pool_int_array_write_access_ptr(write)[1] = 8;
    // The elements are written directly through the pointer, which must not be used once the
    // access has been destroyed.
    api->vexel_pool_int_array_write_access_destroy(write);
    EXPECT_EQ(ints_of(&copy), (std::vector<int>{9, 8}));
    EXPECT_EQ(ints_of(&shared), (std::vector<int>{9, 2}));
    api->vexel_pool_int_array_destroy(&shared);
    api->vexel_pool_int_array_destroy(&copy);
}

// A copy made while a write access is open on the storage is a copy: later writes through the
// access are not its own.
TEST(VexelApiPoolTest, ACopyUnderAnOpenWriteAccessIsACopy) {
    Ints array({1, 2, 3});
    vexel_pool_int_array_write_access *write = api->vexel_pool_int_array_write(&array.record);
    // A copied write access points at the same storage as the first one and does not split off:
    // the write through write_copy below shows up in array.
    vexel_pool_int_array_write_access *write_copy = api->vexel_pool_int_array_write_access_copy(write);
    vexel_pool_int_array copy;
    // Sharing is not possible here, since the open pointer could change the elements without any
    // check. The elements are copied at once, and copy keeps its 1 when the access writes 100.
    api->vexel_pool_int_array_new_copy(&copy, &array.record);
    api->vexel_pool_int_array_write_access_ptr(write_copy)[0] = 100;
    EXPECT_EQ(array.values(), (std::vector<int>{100, 2, 3}));
    EXPECT_EQ(ints_of(&copy), (std::vector<int>{1, 2, 3}));
    api->vexel_pool_int_array_write_access_destroy(write);
    api->vexel_pool_int_array_write_access_destroy(write_copy);
    // With no write access open, copies share again.
    vexel_pool_int_array later;
    api->vexel_pool_int_array_new_copy(&later, &array.record);
    // Equal element addresses prove that no elements were copied. The two read accesses are
    // temporaries that end with this statement, so they leave no lock behind.
    EXPECT_EQ(vexel_api_value<PoolIntArray>(&later).read().ptr(),
              vexel_api_value<PoolIntArray>(&array.record).read().ptr());
    api->vexel_pool_int_array_destroy(&later);
    api->vexel_pool_int_array_destroy(&copy);
}

// An access keeps the storage it points into: destroying the array first leaves the elements
// readable until the access goes, and only then does the record return to the pool.
TEST(VexelApiPoolTest, AnAccessHoldsItsStorage) {
    vexel_pool_string_array array;
    api->vexel_pool_string_array_new(&array);
    const String abc("abc");
    // The engine String is passed as a record by casting its address, with no conversion. abc
    // stays owned by this test and is destroyed by its own destructor, not through the table.
    api->vexel_pool_string_array_push_back(&array, reinterpret_cast<const vexel_string *>(&abc));
    // The array's single record is already part of this number: it must be unchanged after the
    // array is destroyed and one lower once the access has gone too.
    const uint32_t used = MemoryPool::allocs_used;
    vexel_pool_string_array_read_access *read = api->vexel_pool_string_array_read(&array);
    api->vexel_pool_string_array_destroy(&array);
    EXPECT_EQ(MemoryPool::allocs_used, used);
    // The pointer leads into the storage held by the access. The element is borrowed, so it is not
    // destroyed here, and it must be read before the access is.
    const vexel_string *element = api->vexel_pool_string_array_read_access_ptr(read);
    EXPECT_EQ(vexel_api_value<String>(element), "abc");
    api->vexel_pool_string_array_read_access_destroy(read);
    EXPECT_EQ(MemoryPool::allocs_used, used - 1);
}

TEST(VexelApiPoolTest, AccessAssignmentMovesTheLock) {
    Ints first({1}), second({2});
    vexel_pool_int_array_read_access *a = api->vexel_pool_int_array_read(&first.record);
    vexel_pool_int_array_read_access *b = api->vexel_pool_int_array_read(&second.record);
    // a lets go of first and becomes a second hold on second, next to b. It now reads 2, and first
    // can be resized again.
    api->vexel_pool_int_array_read_access_operator_assign(a, b);
    EXPECT_EQ(*api->vexel_pool_int_array_read_access_ptr(a), 2);
    EXPECT_EQ(api->vexel_pool_int_array_resize(&first.record, 3), OK); // no longer locked
    Ints empty({});
    vexel_pool_int_array_read_access *none = api->vexel_pool_int_array_read(&empty.record);
    // Assigning from an access on an empty array leaves b without storage: its pointer becomes
    // null and its hold on second ends, so only a still locks it.
    api->vexel_pool_int_array_read_access_operator_assign(b, none);
    EXPECT_EQ(api->vexel_pool_int_array_read_access_ptr(b), nullptr);
    EXPECT_EQ(api->vexel_pool_int_array_resize(&second.record, 1), ERR_LOCKED); // a still holds it
    // Each of the three handles needs one destroy, whatever it points at after the assignments.
    // Only then is second free to grow.
    for (auto *access : {a, b, none}) {
        api->vexel_pool_int_array_read_access_destroy(access);
    }
    EXPECT_EQ(api->vexel_pool_int_array_resize(&second.record, 3), OK);
}

// With every pool record in use a shared array cannot get storage of its own: the change is
// refused, the write access is left unbound, and the other holder never sees the write.
TEST(VexelApiPoolTest, AFailedCopyOnWriteRefusesTheChange) {
    Ints source({1, 2});
    vexel_pool_int_array shared;
    // Made before the pool is filled, so that shared and source sit on one record and a change to
    // shared would need another.
    api->vexel_pool_int_array_new_copy(&shared, &source.record);
    std::vector<std::unique_ptr<PoolByteArray>> filler;
    // Resizing to one element makes each byte array take a pool record, and the loop runs until
    // none are left. The pointers in filler keep the arrays alive, and with them their records.
    while (MemoryPool::allocs_used < MemoryPool::alloc_count) {
        filler.emplace_back(new PoolByteArray);
        ASSERT_EQ(filler.back()->resize(1), OK);
    }
    {
        ReportCounter reports;
        api->vexel_pool_int_array_set(&shared, 0, 9);
        // The failed copy still gives back a handle, with a null pointer instead of one into the
        // shared elements. Code that writes through an access has to check for this, and the
        // handle is destroyed as usual.
        vexel_pool_int_array_write_access *write = api->vexel_pool_int_array_write(&shared);
        EXPECT_EQ(api->vexel_pool_int_array_write_access_ptr(write), nullptr);
        api->vexel_pool_int_array_write_access_destroy(write);
        api_1_3->vexel_pool_int_array_sort(&shared);
        api->vexel_pool_int_array_invert(&shared);
        // Set, write, sort and invert each report at least once; the bound is a minimum because
        // one call may report more than once.
        EXPECT_GE(reports.count(), 4);
        EXPECT_EQ(reports.reports().front().message, "All memory pool allocations are in use, can't COW.");
    }
    // Returns the records to the pool, so that the checks below and the tests that follow do not
    // run with it exhausted.
    filler.clear();
    // Both arrays still read {1, 2}: the set did not store its 9 and the invert did not swap the
    // pair, even in the storage they share.
    EXPECT_EQ(source.values(), (std::vector<int>{1, 2}));
    EXPECT_EQ(ints_of(&shared), (std::vector<int>{1, 2}));
    api->vexel_pool_int_array_destroy(&shared);
}

TEST(VexelApiPoolTest, ElementKindsAndConversions) {
    vexel_pool_color_array colors;
    api->vexel_pool_color_array_new(&colors);
    EXPECT_EQ(api->vexel_pool_color_array_resize(&colors, 2), OK);
    // Elements added by a resize are default values, and a default colour is opaque black, so its
    // alpha is 1 and not 0.
    const vexel_color grown = api->vexel_pool_color_array_get(&colors, 1);
    EXPECT_EQ(vexel_api_value<Color>(&grown), Color(0, 0, 0, 1));
    api->vexel_pool_color_array_destroy(&colors);

    vexel_pool_string_array strings;
    api->vexel_pool_string_array_new(&strings);
    EXPECT_EQ(api->vexel_pool_string_array_resize(&strings, 1), OK);
    const String a("a"), b("b"), comma(", "), none;
    // Unlike the pointer of an access, get returns a string the caller owns and has to destroy.
    vexel_string grown_text = api->vexel_pool_string_array_get(&strings, 0);
    EXPECT_EQ(vexel_api_value<String>(&grown_text), "");
    api->vexel_string_destroy(&grown_text);
    api->vexel_pool_string_array_set(&strings, 0, reinterpret_cast<const vexel_string *>(&a));
    api->vexel_pool_string_array_append(&strings, reinterpret_cast<const vexel_string *>(&b));
    // Copies the joined text into a String before its record is destroyed, so the result stays
    // valid after the lambda returns.
    const auto join = [&](const String &p_delimiter) {
        vexel_string joined =
            api_1_3->vexel_pool_string_array_join(&strings, reinterpret_cast<const vexel_string *>(&p_delimiter));
        const String text = vexel_api_value<String>(&joined);
        api->vexel_string_destroy(&joined);
        return text;
    };
    EXPECT_EQ(join(comma), "a, b");
    EXPECT_EQ(join(none), "ab");
    api->vexel_pool_string_array_destroy(&strings);

    vexel_pool_real_array reals;
    api->vexel_pool_real_array_new(&reals);
    api->vexel_pool_real_array_push_back(&reals, NAN);
    // NaN is not equal to itself, so a search by equality does not find it even though it was just
    // added.
    EXPECT_FALSE(api_1_3->vexel_pool_real_array_has(&reals, NAN));
    api->vexel_pool_real_array_destroy(&reals);

    const Vector2 v2s[] = {Vector2(1, 2), Vector2(0, 5), Vector2(1, 1)};
    vexel_pool_vector2_array points;
    api->vexel_pool_vector2_array_new(&points);
    for (const Vector2 &v : v2s) {
        api->vexel_pool_vector2_array_push_back(&points, reinterpret_cast<const vexel_vector2 *>(&v));
    }
    // Points are ordered by x, and y decides only between equal x: (0, 5) comes first, then (1, 1)
    // before (1, 2).
    api_1_3->vexel_pool_vector2_array_sort(&points);
    EXPECT_EQ(elements(vexel_api_value<PoolVector2Array>(&points)),
              (std::vector<Vector2>{Vector2(0, 5), Vector2(1, 1), Vector2(1, 2)}));
    api->vexel_pool_vector2_array_destroy(&points);

    // Holds 0 to 17 once each, so after sorting every element must equal its index, and a lost or
    // doubled one would show.
    Ints many({9, 3, 17, 1, 12, 5, 15, 0, 8, 16, 2, 11, 7, 14, 4, 13, 6, 10});
    api_1_3->vexel_pool_int_array_sort(&many.record);
    std::vector<int> ascending;
    for (int i = 0; i < 18; i++) {
        ascending.push_back(i);
    }
    EXPECT_EQ(many.values(), ascending);

    Array mixed;
    ASSERT_EQ(mixed.push_back(Vector3(1, 2, 3)), OK);
    ASSERT_EQ(mixed.push_back(7), OK);
    vexel_pool_vector2_array from_mixed;
    // Elements are converted one by one and keep their places. The Vector3 loses its z, and the
    // number 7, which has no vector form, becomes (0, 0) instead of being skipped.
    api->vexel_pool_vector2_array_new_with_array(&from_mixed, reinterpret_cast<const vexel_array *>(&mixed));
    EXPECT_EQ(elements(vexel_api_value<PoolVector2Array>(&from_mixed)),
              (std::vector<Vector2>{Vector2(1, 2), Vector2(0, 0)}));
    api->vexel_pool_vector2_array_destroy(&from_mixed);
    Array flat;
    ASSERT_EQ(flat.push_back(Vector2(4, 5)), OK);
    vexel_pool_vector3_array from_flat;
    // In the other direction the missing z is filled with 0.
    api->vexel_pool_vector3_array_new_with_array(&from_flat, reinterpret_cast<const vexel_array *>(&flat));
    EXPECT_EQ(elements(vexel_api_value<PoolVector3Array>(&from_flat)), (std::vector<Vector3>{Vector3(4, 5, 0)}));
    api->vexel_pool_vector3_array_destroy(&from_flat);
    Array numbers;
    ASSERT_EQ(numbers.push_back(258), OK);
    ASSERT_EQ(numbers.push_back(true), OK);
    ASSERT_EQ(numbers.push_back(3.9), OK);
    vexel_pool_byte_array bytes;
    // Numbers are cut to a byte without clamping or rounding: 258 - 256 = 2, true is 1, and 3.9
    // loses its fraction.
    api->vexel_pool_byte_array_new_with_array(&bytes, reinterpret_cast<const vexel_array *>(&numbers));
    EXPECT_EQ(elements(vexel_api_value<PoolByteArray>(&bytes)), (std::vector<uint8_t>{2, 1, 3}));
    api->vexel_pool_byte_array_destroy(&bytes);
}

} // namespace
