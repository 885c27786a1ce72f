// The Variant entries of the function table, called through the table as a library calls them.
#include "modules/vxnative/vexel_api.h"

#include <gtest/gtest.h>

#include "core/math/basis.h"
#include "core/math/transform.h"
#include "core/object/reference.h"
#include "core/string/node_path.h"
#include "core/math/aabb.h"
#include "drivers/unix/os_unix.h"
#include "modules/vxnative/vexel_api_records.h"
#include "tests/native/sample_library_handle.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Calls the Variant functions through the table and compares what they write with the engine's own
// types. Values cross as plain C records, and vexel_api_value views such a record as the engine
// type stored in it. A test either asks hold() for a record that the fixture releases, or builds
// one itself and has to destroy it through the table. Records returned by value that own
// something, such as strings, paths and containers, must be released by the test too.
class VexelApiVariantTest : public testing::Test {
protected:
    const vexel_core_api *api = VexelApi::get_core_api();
    // Declared after the 1.0 pointer because members are initialised in declaration order and this
    // one reads the next field through it.
    const vexel_core_1_1_api *api_1_1 = reinterpret_cast<const vexel_core_1_1_api *>(api->next);

    // A record holding p_value, released by the fixture.
    const vexel_variant *hold(const Variant &p_value) {
        // Each record is allocated separately, so the pointers already handed out stay valid when
        // the vector grows and moves its elements.
        held.push_back(std::make_unique<vexel_variant>());
        // The record must hold a live Variant before the assignment below, since assigning
        // releases the old value and raw storage has none.
        api->vexel_variant_new_nil(held.back().get());
        vexel_api_value<Variant>(held.back().get()) = p_value;
        return held.back().get();
    }
    // The records are C structs, so freeing their memory would not release the Variants inside.
    // They are destroyed here first, and the storage goes later with the vector.
    void TearDown() override {
        for (auto &record : held) {
            api->vexel_variant_destroy(record.get());
        }
    }

private:
    std::vector<std::unique_ptr<vexel_variant>> held;
};

// Returns a copy, which for a container shares the contents of the original. The record still owns
// its own value and must be released separately. Taking a const reference lets a call's result be
// passed in directly.
template <class T, class R> T value(const R &p_record) {
    return vexel_api_value<T>(&p_record);
}

TEST_F(VexelApiVariantTest, ALibraryRoundTripsIntegers) {
    OS_Unix os;
    VXNative::set_up_registries();
    {
        // The inner scope unloads the library before the registries are torn down.
        SampleLibrary library;
        typedef int64_t (*RoundTrip)(int64_t);
        RoundTrip round_trip = library.symbol<RoundTrip>("sample_int_round_trip");
        // The two extremes would come back changed if the value were cut to 32 bits or passed
        // through a double, which cannot represent INT64_MAX exactly.
        for (int64_t v : {(int64_t)0, (int64_t)-5, INT64_MIN, INT64_MAX}) {
            EXPECT_EQ(round_trip(v), v);
        }
    }
    VXNative::tear_down_registries();
}

// The constructors write into the record without releasing what it held, so each use is followed
// by a destroy before the same record is built again.
TEST_F(VexelApiVariantTest, ConstructorsWriteTheirType) {
    vexel_variant v;
    api->vexel_variant_new_nil(&v);
    EXPECT_EQ(api->vexel_variant_get_type(&v), VEXEL_VARIANT_TYPE_NIL);
    api->vexel_variant_destroy(&v);

    api->vexel_variant_new_bool(&v, true);
    EXPECT_EQ(vexel_api_value<Variant>(&v), Variant(true));
    api->vexel_variant_destroy(&v);

    api->vexel_variant_new_uint(&v, ~(uint64_t)0); // the same 64 bits, as an int
    EXPECT_EQ(api->vexel_variant_get_type(&v), VEXEL_VARIANT_TYPE_INT);
    EXPECT_EQ(api->vexel_variant_as_int(&v), -1);
    EXPECT_EQ(api->vexel_variant_as_uint(&v), ~(uint64_t)0);
    api->vexel_variant_destroy(&v);

    api->vexel_variant_new_real(&v, 2.5);
    EXPECT_EQ(api->vexel_variant_get_type(&v), VEXEL_VARIANT_TYPE_REAL);
    EXPECT_EQ(api->vexel_variant_as_real(&v), 2.5);
    // Reading a real as an int drops the fraction, so 2.5 gives 2.
    EXPECT_EQ(api->vexel_variant_as_int(&v), 2);
    api->vexel_variant_destroy(&v);

    const Vector2 v2(1, 2);
    // The cast works because the C record and the engine type have the same bytes, so the engine
    // object can be passed where a record is expected.
    api->vexel_variant_new_vector2(&v, reinterpret_cast<const vexel_vector2 *>(&v2));
    EXPECT_EQ(vexel_api_value<Variant>(&v), Variant(v2));
    api->vexel_variant_destroy(&v);
    const Rect2 rect(1, 2, 3, 4);
    api->vexel_variant_new_rect2(&v, reinterpret_cast<const vexel_rect2 *>(&rect));
    EXPECT_EQ(vexel_api_value<Variant>(&v), Variant(rect));
    api->vexel_variant_destroy(&v);
    const Vector3 v3(1, 2, 3);
    api->vexel_variant_new_vector3(&v, reinterpret_cast<const vexel_vector3 *>(&v3));
    EXPECT_EQ(vexel_api_value<Variant>(&v), Variant(v3));
    api->vexel_variant_destroy(&v);
    const Plane plane(0, 1, 0, 5);
    api->vexel_variant_new_plane(&v, reinterpret_cast<const vexel_plane *>(&plane));
    EXPECT_EQ(vexel_api_value<Variant>(&v), Variant(plane));
    api->vexel_variant_destroy(&v);
    // A quaternion of unit length: 0.6 squared plus 0.8 squared is 1.
    const Quat quat(0, 0, 0.6f, 0.8f);
    api->vexel_variant_new_quat(&v, reinterpret_cast<const vexel_quat *>(&quat));
    EXPECT_EQ(vexel_api_value<Variant>(&v), Variant(quat));
    api->vexel_variant_destroy(&v);
    const Color color(0.25f, 0.5f, 0.75f, 1);
    api->vexel_variant_new_color(&v, reinterpret_cast<const vexel_color *>(&color));
    EXPECT_EQ(vexel_api_value<Variant>(&v), Variant(color));
    api->vexel_variant_destroy(&v);
    const RID rid;
    api->vexel_variant_new_rid(&v, reinterpret_cast<const vexel_rid *>(&rid));
    EXPECT_EQ(api->vexel_variant_get_type(&v), VEXEL_VARIANT_TYPE_RID);
    api->vexel_variant_destroy(&v);
}

TEST_F(VexelApiVariantTest, ContainersAreSharedNotCopied) {
    Dictionary dictionary;
    vexel_variant v;
    api->vexel_variant_new_dictionary(&v, reinterpret_cast<const vexel_dictionary *>(&dictionary));
    // Added after the Variant was built, so the size of 1 seen through the Variant shows that both
    // refer to the same contents.
    dictionary["key"] = 1;
    EXPECT_EQ(Dictionary(vexel_api_value<Variant>(&v)).size(), 1);
    vexel_dictionary out = api->vexel_variant_as_dictionary(&v);
    // Writing through a temporary copy still reaches the shared dictionary, which now holds "key"
    // and "other".
    value<Dictionary>(out)["other"] = 2;
    EXPECT_EQ(dictionary.size(), 2);
    // The returned record owns a reference of its own. A C struct has no destructor to drop it, so
    // the engine type's destructor is called by hand.
    vexel_api_value<Dictionary>(&out).~Dictionary();
    api->vexel_variant_destroy(&v);
    EXPECT_EQ(dictionary.size(), 2); // the engine's copy outlives the record

    Array array;
    api->vexel_variant_new_array(&v, reinterpret_cast<const vexel_array *>(&array));
    // As with the dictionary, the element is pushed after the Variant is built and must be visible
    // in the array read back.
    ASSERT_EQ(array.push_back(7), OK);
    vexel_array array_out = api->vexel_variant_as_array(&v);
    EXPECT_EQ(value<Array>(array_out).size(), 1);
    vexel_api_value<Array>(&array_out).~Array();
    api->vexel_variant_destroy(&v);
}

TEST_F(VexelApiVariantTest, ConversionsFollowTheVariantRules) {
    const vexel_variant *v3 = hold(Vector3(1, 2, 3));
    const vexel_variant *v2 = hold(Vector2(4, 5));
    const vexel_variant *number = hold(7);

    // Going from three components to two drops the third, and going the other way fills it with
    // zero: (4, 5) becomes (4, 5, 0).
    EXPECT_EQ(value<Vector2>(api->vexel_variant_as_vector2(v3)), Vector2(1, 2));
    EXPECT_EQ(value<Vector3>(api->vexel_variant_as_vector3(v2)), Vector3(4, 5, 0));
    // An int has no conversion to these types, so each call returns the type's default value.
    EXPECT_EQ(value<Vector2>(api->vexel_variant_as_vector2(number)), Vector2());
    EXPECT_EQ(value<Rect2>(api->vexel_variant_as_rect2(number)), Rect2());
    EXPECT_EQ(value<Plane>(api->vexel_variant_as_plane(number)), Plane());
    EXPECT_EQ(value<AABB>(api->vexel_variant_as_aabb(number)), AABB());
    EXPECT_EQ(value<Quat>(api->vexel_variant_as_quat(number)), Quat());
    EXPECT_EQ(value<Transform2D>(api->vexel_variant_as_transform2d(number)), Transform2D());

    // A quarter turn around the z axis stays within the xy plane, so the flattening below loses
    // none of the rotation.
    const Basis quarter(Vector3(0, 0, 1), Math_PI / 2);
    const vexel_variant *basis = hold(quarter);
    EXPECT_EQ(value<Quat>(api->vexel_variant_as_quat(basis)), quarter.get_quat());
    EXPECT_EQ(value<Basis>(api->vexel_variant_as_basis(basis)), quarter);
    const Transform transform(quarter, Vector3(7, 8, 9));
    const vexel_variant *three_d = hold(transform);
    EXPECT_EQ(value<Transform>(api->vexel_variant_as_transform(three_d)), transform);
    const Transform2D flat = value<Transform2D>(api->vexel_variant_as_transform2d(three_d));
    // Basis elements are indexed by row and then column, while each Transform2D element is an
    // axis. The first two are therefore the upper parts of the basis columns, and swapping the
    // indices would give the inverse rotation.
    EXPECT_EQ(flat.elements[0], Vector2(transform.basis.elements[0][0], transform.basis.elements[1][0]));
    EXPECT_EQ(flat.elements[1], Vector2(transform.basis.elements[0][1], transform.basis.elements[1][1]));
    // The origin (7, 8, 9) loses its z component.
    EXPECT_EQ(flat.elements[2], Vector2(7, 8));

    EXPECT_EQ(value<Color>(api->vexel_variant_as_color(hold(Color(1, 0, 0, 1)))), Color(1, 0, 0, 1));
    vexel_node_path path = api->vexel_variant_as_node_path(hold(NodePath("a/b")));
    EXPECT_EQ(String(value<NodePath>(path)), "a/b");
    vexel_api_value<NodePath>(&path).~NodePath();
    // An empty Array converts to an empty pool array, which still has to be released like a filled
    // one.
    vexel_pool_int_array ints = api->vexel_variant_as_pool_int_array(hold(Array()));
    EXPECT_EQ(value<PoolIntArray>(ints).size(), 0);
    vexel_api_value<PoolIntArray>(&ints).~PoolIntArray();

    EXPECT_TRUE(api->vexel_variant_as_bool(number));
    EXPECT_FALSE(api->vexel_variant_as_bool(hold(0)));
    // Truth is judged by value for other types as well: a zero vector is false and (4, 5) is true.
    EXPECT_FALSE(api->vexel_variant_booleanize(hold(Vector2())));
    EXPECT_TRUE(api->vexel_variant_booleanize(v2));

    Ref<Reference> object;
    object.instance();
    // The same pointer must come back, while a Variant that holds no object gives null.
    EXPECT_EQ(api->vexel_variant_as_object(hold(Variant(object.ptr()))), object.ptr());
    EXPECT_EQ(api->vexel_variant_as_object(number), nullptr);
}

TEST_F(VexelApiVariantTest, CallsAndMethodChecksByName) {
    vexel_variant text;
    api->vexel_variant_new_nil(&text);
    vexel_api_value<Variant>(&text) = "hello";
    const String length = "length", nothing = "no_such_method";
    // Filled with -1 beforehand, so the code checked after the call is one that the call itself
    // wrote.
    vexel_variant_call_error error = {-1, -1, -1};
    // No arguments are passed, so the argument list may be null with a count of 0. The result is
    // the length of "hello", 5.
    vexel_variant result =
        api->vexel_variant_call(&text, reinterpret_cast<const vexel_string *>(&length), nullptr, 0, &error);
    EXPECT_EQ(api->vexel_variant_as_int(&result), 5);
    EXPECT_EQ(error.error, VEXEL_CALL_ERROR_CALL_OK);
    // Released before the record is assigned again, because that assignment copies bytes only and
    // would lose the old value.
    api->vexel_variant_destroy(&result);
    // The error record is optional, and a caller that passes null still gets the result.
    result = api->vexel_variant_call(&text, reinterpret_cast<const vexel_string *>(&length), nullptr, 0, nullptr);
    EXPECT_EQ(api->vexel_variant_as_int(&result), 5);
    api->vexel_variant_destroy(&result);

    EXPECT_TRUE(api->vexel_variant_has_method(&text, reinterpret_cast<const vexel_string *>(&length)));
    EXPECT_FALSE(api->vexel_variant_has_method(&text, reinterpret_cast<const vexel_string *>(&nothing)));
    // A null object has no methods to look up, so the answer is false, even for a name that the
    // string above does have.
    EXPECT_FALSE(api->vexel_variant_has_method(hold(Variant((Object *)nullptr)),
                                               reinterpret_cast<const vexel_string *>(&length)));
    api->vexel_variant_destroy(&text);
}

TEST_F(VexelApiVariantTest, ComparisonsAndOperators) {
    // Two separate records hold the int 1, so equality is tested on values and not on addresses.
    // The real 1.0 has the same numeric value but another type.
    const vexel_variant *one = hold(1), *other_one = hold(1), *one_real = hold(1.0), *two = hold(2);
    EXPECT_TRUE(api->vexel_variant_operator_equal(one, other_one));
    EXPECT_FALSE(api->vexel_variant_operator_equal(one, one_real)); // different types never equal
    EXPECT_TRUE(api->vexel_variant_operator_less(one, two));
    EXPECT_TRUE(api->vexel_variant_operator_less(two, one_real)); // by type code: int before real
    EXPECT_FALSE(api->vexel_variant_operator_less(one_real, two));
    EXPECT_TRUE(api->vexel_variant_hash_compare(one, other_one));
    EXPECT_FALSE(api->vexel_variant_hash_compare(one, one_real));

    vexel_string name = api_1_1->vexel_variant_get_operator_name(VEXEL_VARIANT_OP_ADD);
    EXPECT_EQ(value<String>(name), "+");
    // The name is returned as an owned string, to be released even when it is empty, as in the
    // refused cases below.
    vexel_api_value<String>(&name).~String();
    {
        ReportCounter reports;
        // OP_MAX is one past the last operator, so it is the smallest code that must be refused.
        // The caller gets an empty string and one report.
        name = api_1_1->vexel_variant_get_operator_name(VEXEL_VARIANT_OP_MAX);
        EXPECT_EQ(value<String>(name), "");
        EXPECT_EQ(reports.count(), 1);
        vexel_api_value<String>(&name).~String();
        // A negative code names no operator either (and is refused before it becomes one).
        name = api_1_1->vexel_variant_get_operator_name((vexel_variant_operator)-1);
        EXPECT_EQ(value<String>(name), "");
        EXPECT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.error(1), "Index p_op = -1 is out of bounds (OP_MAX = 25).");
        vexel_api_value<String>(&name).~String();
    }

    vexel_variant sum;
    // The result has to be a live Variant before evaluating, and the same record is then reused
    // for the calls that follow.
    api->vexel_variant_new_nil(&sum);
    vexel_bool valid = false;
    api_1_1->vexel_variant_evaluate(VEXEL_VARIANT_OP_ADD, one, two, &sum, &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(vexel_api_value<Variant>(&sum), Variant(3));
    // An int and a dictionary cannot be added. The flag tells the caller so, and the result record
    // must still be destroyed afterwards.
    api_1_1->vexel_variant_evaluate(VEXEL_VARIANT_OP_ADD, one, hold(Dictionary()), &sum, &valid);
    EXPECT_FALSE(valid);
    // The previous call left the flag false, so it is raised again to show that the refusal of a
    // negative operator code really clears it.
    valid = true;
    api_1_1->vexel_variant_evaluate((vexel_variant_operator)-3, one, two, &sum, &valid);
    EXPECT_FALSE(valid);
    api->vexel_variant_destroy(&sum);
}

// Takes owned values through a full round trip and releases them with the table's own destroy
// functions, as a library without the engine's C++ types has to do.
TEST_F(VexelApiVariantTest, EveryTypeIsBuiltAndReadBack) {
    vexel_variant v;
    const String text("text");
    api->vexel_variant_new_string(&v, reinterpret_cast<const vexel_string *>(&text));
    vexel_string back = api->vexel_variant_as_string(&v);
    EXPECT_EQ(vexel_api_value<String>(&back), "text");
    api->vexel_string_destroy(&back);
    vexel_variant copy;
    // The copy is a Variant in its own right, equal to the source but destroyed separately.
    api->vexel_variant_new_copy(&copy, &v);
    EXPECT_TRUE(api->vexel_variant_operator_equal(&copy, &v));
    api->vexel_variant_destroy(&copy);
    api->vexel_variant_destroy(&v);

    const Transform transform(Basis(), Vector3(1, 2, 3));
    api->vexel_variant_new_transform(&v, reinterpret_cast<const vexel_transform *>(&transform));
    EXPECT_EQ(api->vexel_variant_get_type(&v), VEXEL_VARIANT_TYPE_TRANSFORM);
    // Plain math records own nothing, so this one needs no destroy call. With an identity basis
    // and origin (1, 2, 3), the flattened origin is (1, 2).
    const vexel_transform2d flat = api->vexel_variant_as_transform2d(&v);
    EXPECT_EQ(vexel_api_value<Transform2D>(&flat).elements[2], Vector2(1, 2));
    api->vexel_variant_destroy(&v);

    const NodePath path("a/b");
    api->vexel_variant_new_node_path(&v, reinterpret_cast<const vexel_node_path *>(&path));
    vexel_node_path path_back = api->vexel_variant_as_node_path(&v);
    EXPECT_EQ(vexel_api_value<NodePath>(&path_back), path);
    api->vexel_node_path_destroy(&path_back);
    api->vexel_variant_destroy(&v);

    PoolStringArray strings;
    strings.push_back("s");
    api->vexel_variant_new_pool_string_array(&v, reinterpret_cast<const vexel_pool_string_array *>(&strings));
    EXPECT_EQ(api->vexel_variant_get_type(&v), VEXEL_VARIANT_TYPE_STRING_ARRAY);
    vexel_pool_string_array strings_back = api->vexel_variant_as_pool_string_array(&v);
    // Counted through the table on the returned record, before that record and the Variant are
    // each released.
    EXPECT_EQ(api->vexel_pool_string_array_size(&strings_back), 1);
    api->vexel_pool_string_array_destroy(&strings_back);
    api->vexel_variant_destroy(&v);

    const AABB box(Vector3(1, 1, 1), Vector3(2, 2, 2));
    api->vexel_variant_new_aabb(&v, reinterpret_cast<const vexel_aabb *>(&box));
    const vexel_aabb box_back = api->vexel_variant_as_aabb(&v);
    EXPECT_EQ(vexel_api_value<AABB>(&box_back), box);
    api->vexel_variant_destroy(&v);
}

TEST_F(VexelApiVariantTest, ObjectsAreHeldByTheirVariant) {
    vexel_variant v;
    // A null object still makes a Variant of object type, not Nil, and reads back as null.
    api->vexel_variant_new_object(&v, nullptr);
    EXPECT_EQ(api->vexel_variant_get_type(&v), VEXEL_VARIANT_TYPE_OBJECT);
    EXPECT_EQ(api->vexel_variant_as_object(&v), nullptr);
    api->vexel_variant_destroy(&v);

    Reference *fresh = memnew(Reference);
    // The id is taken while the object is alive. After the destroy below the pointer dangles, and
    // only a lookup by id can tell that the object is gone.
    const ObjectID id = fresh->get_instance_id();
    api->vexel_variant_new_object(&v, fresh);
    // The new object is not wrapped in a Ref here, so the count of 1 comes from the Variant alone
    // and destroying the Variant frees the object.
    EXPECT_EQ(fresh->get_reference_count(), 1); // the Variant's reference
    EXPECT_EQ(api->vexel_variant_as_object(&v), fresh);
    api->vexel_variant_destroy(&v);
    EXPECT_EQ(ObjectDB::get_instance(id), nullptr); // the last reference went with the Variant
}

// A built-in method the type does not have is a call error, not a call of whatever the lookup left.
TEST_F(VexelApiVariantTest, AnUnknownBuiltInMethodIsACallError) {
    vexel_variant number;
    api->vexel_variant_new_int(&number, 5);
    const String method("no_such_method");
    vexel_variant_call_error error = {-1, -1, -1};
    // The int 5 has no method of this name, so the call has to come back with an error code and a
    // Nil result that is ready to be destroyed.
    vexel_variant result =
        api->vexel_variant_call(&number, reinterpret_cast<const vexel_string *>(&method), nullptr, 0, &error);
    EXPECT_EQ(error.error, VEXEL_CALL_ERROR_METHOD_NOT_FOUND);
    EXPECT_EQ(api->vexel_variant_get_type(&result), VEXEL_VARIANT_TYPE_NIL);
    // The check by name agrees with the call, so a library can ask first instead of handling the
    // error.
    EXPECT_FALSE(api->vexel_variant_has_method(&number, reinterpret_cast<const vexel_string *>(&method)));
    api->vexel_variant_destroy(&result);
    api->vexel_variant_destroy(&number);
}

} // namespace
