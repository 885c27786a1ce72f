// The Array, Dictionary and NodePath entries of the function table, called through the table as a
// library calls them.
#include "modules/vxnative/vexel_api.h"

#include <gtest/gtest.h>

#include "core/object/class_db.h"
#include "core/object/object.h"
#include "core/string/node_path.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/variant/variant.h"
#include "modules/vxnative/vexel_api_records.h"
#include "tests/test_utils/report_counter.h"

namespace {

// The tables form a linked list: a newer table is reached through the next pointer of the one
// before it and cast to the type expected at that place. These globals are initialised from top to
// bottom, so api must stay above the pointers that follow from it. The cast checks nothing, so a
// table put into the middle of the list would be read with the wrong layout.
const vexel_core_api *api = VexelApi::get_core_api();
const vexel_core_1_1_api *api_1_1 = reinterpret_cast<const vexel_core_1_1_api *>(api->next);
const vexel_core_1_2_api *api_1_2 = reinterpret_cast<const vexel_core_1_2_api *>(api_1_1->next);
const vexel_core_1_3_api *api_1_3 = reinterpret_cast<const vexel_core_1_3_api *>(api_1_2->next);

// An engine value seen as the record that holds it, and back.
template <class R, class T> const R *as_record(const T &p_value) {
    // No copy is made: the record pointer is the address of the engine value itself and is valid
    // only as long as that value lives.
    return reinterpret_cast<const R *>(&p_value);
}
// The overload for values that are not const lets the table write into a test's own Array or
// Dictionary, so the effect can be read back from the engine side.
template <class R, class T> R *as_record(T &p_value) {
    return reinterpret_cast<R *>(&p_value);
}
// V(1) builds a temporary Variant by conversion and points at it. The temporary dies at the end of
// the full expression, so the result may go straight into a call but must not be kept in a
// variable.
const vexel_variant *V(const Variant &p_value) {
    return as_record<vexel_variant>(p_value);
}

// Takes over a record that a table function returned by value. The Variant is copied out first,
// because destroying the record ends the value inside it. The record is used up by this, so the
// caller must not destroy it again.
Variant take(vexel_variant p_record) {
    Variant value = vexel_api_value<Variant>(&p_record);
    api->vexel_variant_destroy(&p_record);
    return value;
}
String text_of(const Array &p_array) {
    return Variant(p_array);
}
// Ends the record it is given, as take does, so it suits a result that is read once; text_of is
// for an array that stays in use.
String take_text(vexel_array p_record) {
    const String text = text_of(vexel_api_value<Array>(&p_record));
    api->vexel_array_destroy(&p_record);
    return text;
}
// Chosen by the record type, so string results such as those of vexel_dictionary_to_json are read
// with the same call as arrays but destroyed as strings.
String take_text(vexel_string p_record) {
    const String text = vexel_api_value<String>(&p_record);
    api->vexel_string_destroy(&p_record);
    return text;
}

Array array_of(std::initializer_list<Variant> p_values) {
    Array array;
    for (const Variant &value : p_values) {
        // A failed push is caught here, at its source, and not in some later comparison of the
        // whole array.
        EXPECT_EQ(array.push_back(value), OK);
    }
    return array;
}

// Orders by less-than; on its first call it also changes the array it sorts, as a script may.
class MeddlingComparator : public Object {
    VXCLASS(MeddlingComparator, Object);

protected:
    // The custom sort and search get only an object and a method name, so less has to be bound for
    // them to reach it.
    static void _bind_methods() { ClassDB::bind_method("less", &MeddlingComparator::less); }

public:
    // Assigning an array here shares its body, so a change to target is a change to the array
    // being sorted or searched.
    Array target;
    enum Meddling { APPEND, CLEAR } meddling = APPEND;
    // Keeps counting from one sort or search to the next, so it must be set back to 0 before
    // another run that is to be disturbed.
    int calls = 0;
    bool less(const Variant &p_a, const Variant &p_b) {
        // The old value is tested, so only the call that finds the count at 0 changes the array;
        // later ones just compare.
        if (calls++ == 0) {
            if (meddling == APPEND) {
                (void)target.push_back(100);
            } else {
                target.clear();
            }
        }
        // Both sides are converted to integers, so the order is meaningful for the integer arrays
        // used here.
        return (int64_t)p_a < (int64_t)p_b;
    }
};

class VexelApiContainersTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The registration outlives the suite, so this check keeps a repeated run in the same
        // process from registering the class twice.
        if (!ClassDB::class_exists("MeddlingComparator")) {
            ClassDB::register_class<MeddlingComparator>();
        }
    }
};

TEST_F(VexelApiContainersTest, ArraysAreSharedByCopiesNotByDuplicates) {
    vexel_array array, copy;
    api->vexel_array_new(&array);
    api->vexel_array_new_copy(&copy, &array);
    api->vexel_array_append(&array, V(1));
    api->vexel_array_push_back(&array, V("two"));
    api->vexel_array_push_front(&array, V(0));
    EXPECT_EQ(api->vexel_array_size(&copy), 3); // the same body
    // The shared body is [0, 1, two] at this point. The append of 3 that follows reaches only that
    // body, so the duplicate stays at three elements while array and copy see four.
    vexel_array duplicate = api_1_1->vexel_array_duplicate(&array, false);
    api->vexel_array_append(&array, V(3));
    EXPECT_EQ(api->vexel_array_size(&duplicate), 3);
    // take_text destroys the duplicate, which is why only copy and array are destroyed further
    // down.
    EXPECT_EQ(take_text(duplicate), "[0, 1, two]");
    // Popping through copy takes 0 and 3 off [0, 1, two, 3], and reading through array then shows
    // what is left.
    EXPECT_EQ(take(api->vexel_array_pop_front(&copy)), Variant(0));
    EXPECT_EQ(take(api->vexel_array_pop_back(&copy)), Variant(3));
    EXPECT_EQ(text_of(vexel_api_value<Array>(&array)), "[1, two]");
    api->vexel_array_clear(&array);
    EXPECT_TRUE(api->vexel_array_empty(&copy));
    EXPECT_EQ(take(api->vexel_array_pop_back(&array)), Variant()); // empty: Nil, no report
    api->vexel_array_destroy(&copy);
    api->vexel_array_destroy(&array);

    // Deep duplicates copy inner containers; shallow ones share them.
    const Array inner = array_of({1});
    const Array outer = array_of({inner});
    vexel_array shallow = api_1_1->vexel_array_duplicate(as_record<vexel_array>(outer), false);
    vexel_array deep = api_1_1->vexel_array_duplicate(as_record<vexel_array>(outer), true);
    // inner is const, so a temporary Array handle to the same body does the clearing. The shallow
    // duplicate still refers to that body and shows it empty, while the deep one has its own [1].
    Array(inner).clear();
    EXPECT_EQ(take_text(shallow), "[[]]");
    EXPECT_EQ(take_text(deep), "[[1]]");
}

TEST_F(VexelApiContainersTest, ArraysFromPooledArrays) {
    PoolIntArray ints;
    ints.push_back(-5);
    ints.push_back(7);
    vexel_array from_ints;
    api->vexel_array_new_pool_int_array(&from_ints, as_record<vexel_pool_int_array>(ints));
    // made refers to the value inside from_ints, so it must not be read after the destroy below.
    const Array &made = vexel_api_value<Array>(&from_ints);
    EXPECT_EQ(made.get(0).get_type(), Variant::INT);
    EXPECT_EQ(text_of(made), "[-5, 7]");
    api->vexel_array_destroy(&from_ints);
    PoolByteArray bytes;
    // 255 is the largest byte, so reading the bytes as signed would show up as -1 in the text.
    bytes.push_back(255);
    vexel_array from_bytes;
    api->vexel_array_new_pool_byte_array(&from_bytes, as_record<vexel_pool_byte_array>(bytes));
    EXPECT_EQ(take_text(from_bytes), "[255]");
}

TEST_F(VexelApiContainersTest, IndexedAccessChecksTheIndex) {
    Array array = array_of({10, 20});
    // self points at array itself, so changes made through the table are visible in array, which
    // also cleans up after itself.
    vexel_array *self = as_record<vexel_array>(array);
    EXPECT_EQ(take(api->vexel_array_get(self, 1)), Variant(20));
    api->vexel_array_set(self, 0, V(11));
    *api->vexel_array_operator_index(self, 1) = *V(21);
    EXPECT_EQ(vexel_api_value<Variant>(api->vexel_array_operator_index_const(self, 1)), Variant(21));
    ReportCounter reports;
    // With two elements, 2 is the first index past the end and -1 the first one below the start.
    // Four refused calls for each of the two make the 8 reports expected below.
    for (int index : {2, -1}) {
        EXPECT_EQ(take(api->vexel_array_get(self, index)), Variant());
        api->vexel_array_set(self, index, V(99));
        EXPECT_EQ(api->vexel_array_operator_index(self, index), nullptr);
        EXPECT_EQ(api->vexel_array_operator_index_const(self, index), nullptr);
    }
    EXPECT_EQ(reports.count(), 8);
    // The first report comes from vexel_array_get with index 2. Its text quotes the checked
    // expressions along with their values, so it depends on the names used there.
    EXPECT_EQ(reports.error(0), "Index p_idx = 2 is out of bounds (self->size() = 2).");
    EXPECT_EQ(text_of(array), "[11, 21]");
}

TEST_F(VexelApiContainersTest, SearchesUseTypedEquality) {
    const Array array = array_of({1, 2, 1, 3});
    const vexel_array *self = as_record<vexel_array>(array);
    EXPECT_EQ(api->vexel_array_find(self, V(1), 0), 0);
    // Starting at 1 skips the match at index 0.
    EXPECT_EQ(api->vexel_array_find(self, V(1), 1), 2);
    EXPECT_EQ(api->vexel_array_find(self, V(1), -1), -1); // a negative start finds nothing
    EXPECT_EQ(api->vexel_array_find_last(self, V(1)), 2);
    const struct {
        int from;
        int found;
    } rfind[] = {{-1, 2}, {10, 2}, {1, 0}, {-4, 0}, {-5, 2}};
    // A negative start counts from the end: with size 4, -1 becomes 3 and -4 becomes 0. A start
    // that is still negative after that, such as -5, or one past the end, such as 10, begins at
    // the last element, so both find the 1 at index 2.
    for (const auto &c : rfind) {
        EXPECT_EQ(api->vexel_array_rfind(self, V(1), c.from), c.found) << c.from;
    }
    EXPECT_EQ(api->vexel_array_count(self, V(1)), 2);
    EXPECT_FALSE(api->vexel_array_has(self, V(1.0))); // no cross-type equality
    // The hash of an empty array is pinned to an exact number, so a change in how it is computed
    // fails here.
    EXPECT_EQ(api->vexel_array_hash(as_record<vexel_array>(Array())), 177573);

    Array twice = array_of({1, 2, 1});
    // Only the first match goes: [1, 2, 1] loses index 0 and keeps the later 1.
    api->vexel_array_erase(as_record<vexel_array>(twice), V(1));
    EXPECT_EQ(text_of(twice), "[2, 1]");
}

TEST_F(VexelApiContainersTest, InsertRemoveAndResizeRefuseBadPositions) {
    Array array = array_of({1, 2, 3});
    vexel_array *self = as_record<vexel_array>(array);
    // The position may equal the size, which appends: 3 is valid for three elements.
    api->vexel_array_insert(self, 3, V(4));
    EXPECT_EQ(text_of(array), "[1, 2, 3, 4]");
    ReportCounter reports;
    // The size is now 4, so insert accepts positions below 5. remove needs an existing element and
    // therefore refuses 4 already, and resize refuses a negative size.
    api->vexel_array_insert(self, 5, V(9));
    api->vexel_array_remove(self, 4);
    api->vexel_array_resize(self, -1);
    EXPECT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Index p_pos = 5 is out of bounds (size() + 1 = 5).");
    EXPECT_EQ(text_of(array), "[1, 2, 3, 4]");
    // The accepted calls turn [1, 2, 3, 4] into [2, 3, 4], then [4, 3, 2]; growing to four fills
    // the new place with Nil, printed as Null.
    api->vexel_array_remove(self, 0);
    api->vexel_array_invert(self);
    api->vexel_array_resize(self, 4);
    EXPECT_EQ(text_of(array), "[4, 3, 2, Null]");
}

TEST_F(VexelApiContainersTest, SortSearchAndSlice) {
    Array array = array_of({5, 2, 9, 2});
    api->vexel_array_sort(as_record<vexel_array>(array));
    EXPECT_EQ(text_of(array), "[2, 2, 5, 9]");

    Array sorted = array_of({1, 3, 3, 5});
    // In [1, 3, 3, 5], true asks for the position before the equal elements, 1, and false for the
    // one after them, 3. Inserting a 3 at either place keeps the order.
    EXPECT_EQ(api->vexel_array_bsearch(as_record<vexel_array>(sorted), V(3), true), 1);
    EXPECT_EQ(api->vexel_array_bsearch(as_record<vexel_array>(sorted), V(3), false), 3);
    Array empty;
    // The 0 is a place to insert at, not a hit; the array has no elements.
    EXPECT_EQ(api->vexel_array_bsearch(as_record<vexel_array>(empty), V(3), true), 0);

    const Array five = array_of({0, 1, 2, 3, 4});
    const struct {
        int begin, end, step;
        const char *expected;
    } slices[] = {{1, 3, 1, "[1, 2, 3]"},
                  {3, 1, 1, "[]"},
                  {-2, 10, 1, "[3, 4]"},
                  {4, 0, -2, "[4, 2, 0]"},
                  {-1, -5, -1, "[4, 3, 2, 1, 0]"}};
    // The end index is included, so 1 to 3 yields three elements. Negative bounds count from the
    // end: -2 is index 3, and the end 10 is cut to 4, which gives [3, 4]. For -1 to -5 the bounds
    // become 4 and 0. A step that leads away from the end, as in 3 to 1 by 1, gives an empty
    // array.
    for (const auto &c : slices) {
        EXPECT_EQ(take_text(api_1_2->vexel_array_slice(as_record<vexel_array>(five), c.begin, c.end, c.step, false)),
                  c.expected)
            << c.begin << " " << c.end << " " << c.step;
    }
    ReportCounter reports;
    // A step of zero would never reach the end, so it is reported, and the empty array that comes
    // back still has to be destroyed.
    EXPECT_EQ(take_text(api_1_2->vexel_array_slice(as_record<vexel_array>(five), 0, 4, 0, false)), "[]");
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Array slice step size cannot be zero.");

    // The temporary array lives until the end of the whole expression, which is long enough for
    // the call that reads it through the record pointer.
    EXPECT_EQ(take(api_1_1->vexel_array_max(as_record<vexel_array>(array_of({2, 7, 7, 1})))), Variant(7));
    EXPECT_EQ(take(api_1_1->vexel_array_min(as_record<vexel_array>(array_of({2, 7, 7, 1})))), Variant(1));
    EXPECT_EQ(take(api_1_1->vexel_array_min(as_record<vexel_array>(empty))), Variant());
    // A string among integers has no common order with them, so the answer is Nil and not the
    // largest of the integers.
    EXPECT_EQ(take(api_1_1->vexel_array_max(as_record<vexel_array>(array_of({1, "x", 3})))), Variant());
}

// A comparator that changes the array it orders cannot corrupt the sort: the sort works on a
// private copy and assigns it back, and the custom search re-reads the size after every call.
TEST_F(VexelApiContainersTest, CustomOrderSurvivesAComparatorThatChangesTheArray) {
    MeddlingComparator *comparator = memnew(MeddlingComparator);
    Array array = array_of({3, 1, 2});
    // From here on target and array share one body, so the 100 pushed by the first call to less
    // lands in the array being sorted.
    comparator->target = array;
    const String less("less");
    api->vexel_array_sort_custom(as_record<vexel_array>(array), comparator, as_record<vexel_string>(less));
    EXPECT_EQ(text_of(array), "[1, 2, 3]"); // the element the comparator appended is overwritten

    Array shrinking = array_of({1, 2, 3, 4, 5, 6, 7, 8});
    comparator->target = shrinking;
    comparator->meddling = MeddlingComparator::CLEAR;
    // Without this the count left over from the sort above would keep less from clearing the
    // array.
    comparator->calls = 0;
    {
        ReportCounter reports;
        const int found = api->vexel_array_bsearch_custom(as_record<vexel_array>(shrinking), V(6), comparator,
                                                          as_record<vexel_string>(less), true);
        // Where the interrupted search ends is left open; its answer must only stay within the
        // original size of 8.
        EXPECT_LE(found, 8);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().message, "The array changed size during the search.");
    }
    {
        ReportCounter reports;
        // Both calls report the null object; the sort has no result to give and the search answers
        // 0.
        api->vexel_array_sort_custom(as_record<vexel_array>(array), nullptr, as_record<vexel_string>(less));
        EXPECT_EQ(api->vexel_array_bsearch_custom(as_record<vexel_array>(array), V(2), nullptr,
                                                  as_record<vexel_string>(less), true),
                  0);
        EXPECT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.error(0), "Parameter \"p_obj\" is null.");
    }
    comparator->target = Array();
    // The comparator is a plain Object made with memnew, with no Ref to free it, so it is deleted
    // by hand.
    memdelete(comparator);
}

TEST_F(VexelApiContainersTest, DictionaryLookupsAndOrder) {
    vexel_dictionary dict;
    api->vexel_dictionary_new(&dict);
    api->vexel_dictionary_set(&dict, V("b"), V(1));
    api->vexel_dictionary_set(&dict, V("a"), V(2));
    // Setting b again replaces its value but keeps its place in the order.
    api->vexel_dictionary_set(&dict, V("b"), V(3));
    EXPECT_EQ(take_text(api->vexel_dictionary_keys(&dict)), "[b, a]");
    EXPECT_EQ(take_text(api->vexel_dictionary_values(&dict)), "[3, 2]");
    // JSON lists the keys sorted.
    EXPECT_EQ(take_text(api->vexel_dictionary_to_json(&dict)), "{\"a\":2,\"b\":3}");

    // A missing key read through get is added with Nil; get_with_default adds nothing.
    EXPECT_EQ(take(api_1_1->vexel_dictionary_get_with_default(&dict, V("c"), V(9))), Variant(9));
    EXPECT_EQ(api->vexel_dictionary_size(&dict), 2);
    EXPECT_EQ(take(api->vexel_dictionary_get(&dict, V("c"))), Variant());
    EXPECT_EQ(api->vexel_dictionary_size(&dict), 3);
    // The answer tells whether the key was there, so the entry that get added is removed once and
    // the second call answers false.
    EXPECT_TRUE(api_1_1->vexel_dictionary_erase_with_return(&dict, V("c")));
    EXPECT_FALSE(api_1_1->vexel_dictionary_erase_with_return(&dict, V("c")));

    // Iteration in insertion order; a key that is not stored has no successor.
    const vexel_variant *key = api->vexel_dictionary_next(&dict, nullptr);
    // This has to stop the test, since the pointer is read on the next line.
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(vexel_api_value<Variant>(key), Variant("b"));
    // The key found last is handed back to get the one after it; a null key starts the walk and a
    // null answer ends it.
    key = api->vexel_dictionary_next(&dict, key);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(vexel_api_value<Variant>(key), Variant("a"));
    EXPECT_EQ(api->vexel_dictionary_next(&dict, key), nullptr);
    EXPECT_EQ(api->vexel_dictionary_next(&dict, V("zz")), nullptr);

    // Once erased, b comes back as a new entry at the end, unlike the overwrite above.
    api->vexel_dictionary_erase(&dict, V("b"));
    api->vexel_dictionary_set(&dict, V("b"), V(4));
    EXPECT_EQ(take_text(api->vexel_dictionary_keys(&dict)), "[a, b]");
    *api->vexel_dictionary_operator_index(&dict, V("a")) = *V(5);
    EXPECT_EQ(vexel_api_value<Variant>(api->vexel_dictionary_operator_index_const(&dict, V("a"))), Variant(5));

    EXPECT_TRUE(api->vexel_dictionary_has(&dict, V("a")));
    Dictionary with_int;
    with_int[1] = true;
    // The stored key is the integer 1, and 1.0 counts as a different key, in line with the typed
    // equality of the array searches.
    EXPECT_FALSE(api->vexel_dictionary_has(as_record<vexel_dictionary>(with_int), V(1.0)));
    const Array some_keys = array_of({"a", "b"}), no_keys;
    EXPECT_TRUE(api->vexel_dictionary_has_all(&dict, as_record<vexel_array>(some_keys)));
    // An empty list of keys is satisfied by any dictionary, as no key in it can be missing.
    EXPECT_TRUE(api->vexel_dictionary_has_all(&dict, as_record<vexel_array>(no_keys)));
    api->vexel_dictionary_destroy(&dict);

    vexel_dictionary empty;
    api->vexel_dictionary_new(&empty);
    EXPECT_EQ(api->vexel_dictionary_hash(&empty), 177591);
    EXPECT_TRUE(api->vexel_dictionary_empty(&empty));
    api->vexel_dictionary_destroy(&empty);
}

TEST_F(VexelApiContainersTest, DictionaryIdentityDuplicateAndMerge) {
    Dictionary first, second;
    first["k"] = 1;
    second["k"] = 1;
    vexel_dictionary copy;
    api->vexel_dictionary_new_copy(&copy, as_record<vexel_dictionary>(first));
    // Equality means sharing one body, not having the same content: the copy equals first, while
    // second also holds k with 1 and does not.
    EXPECT_TRUE(api->vexel_dictionary_operator_equal(&copy, as_record<vexel_dictionary>(first)));
    EXPECT_FALSE(api->vexel_dictionary_operator_equal(&copy, as_record<vexel_dictionary>(second)));
    api->vexel_dictionary_destroy(&copy);

    Dictionary holder;
    holder["list"] = array_of({1});
    vexel_dictionary shallow = api_1_2->vexel_dictionary_duplicate(as_record<vexel_dictionary>(holder), false);
    vexel_dictionary deep = api_1_2->vexel_dictionary_duplicate(as_record<vexel_dictionary>(holder), true);
    // The temporary handle shares the body of the list stored in holder, so the clearing shows in
    // the shallow duplicate but not in the deep one.
    Array(holder["list"]).clear();
    EXPECT_EQ(String(Variant(vexel_api_value<Dictionary>(&shallow))), "{list:[]}");
    EXPECT_EQ(String(Variant(vexel_api_value<Dictionary>(&deep))), "{list:[1]}");
    api->vexel_dictionary_destroy(&shallow);
    api->vexel_dictionary_destroy(&deep);

    Dictionary mine, theirs;
    mine["a"] = 1;
    mine["b"] = 2;
    theirs["c"] = 3;
    theirs["a"] = 4;
    // The merge changes its first argument, so the first run works on a duplicate and leaves mine
    // as it was for the second.
    Dictionary kept = mine.duplicate();
    // With false the existing a stays 1 and only c is added.
    api_1_3->vexel_dictionary_merge(as_record<vexel_dictionary>(kept), as_record<vexel_dictionary>(theirs), false);
    EXPECT_EQ(String(Variant(kept)), "{a:1, b:2, c:3}");
    // With true a takes the 4 from theirs but keeps its place at the front.
    api_1_3->vexel_dictionary_merge(as_record<vexel_dictionary>(mine), as_record<vexel_dictionary>(theirs), true);
    EXPECT_EQ(String(Variant(mine)), "{a:4, b:2, c:3}");
}

TEST_F(VexelApiContainersTest, NodePaths) {
    const String text("a/b:c");
    vexel_node_path path;
    api->vexel_node_path_new(&path, as_record<vexel_string>(text));
    // The path has no leading slash, so it is relative. The part before the colon splits into the
    // names a and b, and the part after it gives the single subname c.
    EXPECT_FALSE(api->vexel_node_path_is_absolute(&path));
    EXPECT_EQ(api->vexel_node_path_get_name_count(&path), 2);
    EXPECT_EQ(take_text(api->vexel_node_path_get_name(&path, 1)), "b");
    EXPECT_EQ(api->vexel_node_path_get_subname_count(&path), 1);
    EXPECT_EQ(take_text(api->vexel_node_path_get_subname(&path, 0)), "c");
    EXPECT_EQ(take_text(api->vexel_node_path_get_concatenated_subnames(&path)), "c");
    EXPECT_EQ(take_text(api->vexel_node_path_as_string(&path)), "a/b:c");
    // The whole path moves behind a leading colon. The result is a new record that needs its own
    // destroy.
    vexel_node_path property = api_1_1->vexel_node_path_get_as_property_path(&path);
    EXPECT_EQ(take_text(api->vexel_node_path_as_string(&property)), ":a/b:c");
    vexel_node_path copy;
    api->vexel_node_path_new_copy(&copy, &path);
    EXPECT_TRUE(api->vexel_node_path_operator_equal(&copy, &path));
    EXPECT_FALSE(api->vexel_node_path_operator_equal(&copy, &property));

    const String nothing;
    vexel_node_path empty, other_empty;
    api->vexel_node_path_new(&empty, as_record<vexel_string>(nothing));
    api->vexel_node_path_new(&other_empty, as_record<vexel_string>(nothing));
    EXPECT_TRUE(api->vexel_node_path_is_empty(&empty));
    // The two empty paths were made separately, so equality does not depend on one being a copy of
    // the other.
    EXPECT_TRUE(api->vexel_node_path_operator_equal(&empty, &other_empty));
    EXPECT_FALSE(api->vexel_node_path_operator_equal(&empty, &path));
    {
        ReportCounter reports;
        // An empty path has no data, so get_name stops at that check and never gets to the index.
        // The other path has one subname, which makes 1 the first index past the end. Both calls
        // answer an empty string, which is still a record to destroy.
        EXPECT_EQ(take_text(api->vexel_node_path_get_name(&empty, 0)), "");
        EXPECT_EQ(take_text(api->vexel_node_path_get_subname(&path, 1)), "");
        EXPECT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.error(0), "Condition \"!data\" is true. Returned: StringName()");
        EXPECT_EQ(reports.error(1), "Index p_idx = 1 is out of bounds (data->subpath.size() = 1).");
    }
    // Records do not clean up after themselves. The five paths end here; the strings read from
    // them were ended by take_text.
    for (vexel_node_path *p : {&path, &property, &copy, &empty, &other_empty}) {
        api->vexel_node_path_destroy(p);
    }
}

} // namespace
