// Records a library keeps at addresses the engine types would not choose: the table copies them
// through aligned storage instead of using a misaligned engine value. (The sanitizer build's
// alignment check is what fails on a misaligned use; the values are checked in every build.)
#include "modules/vxnative/vexel_api.h"

#include <gtest/gtest.h>

#include "core/variant/array.h"
#include "core/variant/variant.h"
#include "modules/vxnative/vexel_api_records.h"
#include "tests/test_utils/report_counter.h"

namespace {

const vexel_core_api *api = VexelApi::get_core_api();

// Room for records at odd offsets, as in a packed structure of a library.
struct alignas(16) Packed {
    unsigned char bytes[256];
    template <class R> R *at(int p_offset) { return reinterpret_cast<R *>(bytes + p_offset); }
};

TEST(VexelApiRecordsTest, VariantsAndStringsAtOddAddresses) {
    Packed packed;
    vexel_string *text = packed.at<vexel_string>(1);
    vexel_variant *value = packed.at<vexel_variant>(13);
    vexel_variant *copy = packed.at<vexel_variant>(45);
    ASSERT_FALSE(vexel_api_is_aligned<Variant>(value));

    *text = api->vexel_string_chars_to_utf8("odd");
    api->vexel_variant_new_string(value, text);
    api->vexel_variant_new_copy(copy, value);
    EXPECT_EQ(api->vexel_variant_get_type(copy), VEXEL_VARIANT_TYPE_STRING);
    vexel_string back = api->vexel_variant_as_string(copy);
    EXPECT_TRUE(api->vexel_string_operator_equal(&back, text));
    api->vexel_string_destroy(&back);

    // A call with its arguments at odd addresses, and the result written to one.
    const vexel_variant *args[1] = {copy};
    vexel_string method = api->vexel_string_chars_to_utf8("length");
    vexel_variant_call_error error;
    *packed.at<vexel_variant>(77) = api->vexel_variant_call(value, &method, args, 0, &error);
    EXPECT_EQ(error.error, VEXEL_CALL_ERROR_CALL_OK);
    EXPECT_EQ(api->vexel_variant_as_int(packed.at<vexel_variant>(77)), 3);
    api->vexel_variant_destroy(packed.at<vexel_variant>(77));

    vexel_variant *sum = packed.at<vexel_variant>(109);
    api->vexel_variant_new_nil(sum);
    vexel_bool valid = false;
    reinterpret_cast<const vexel_core_1_1_api *>(api->next)->vexel_variant_evaluate(VEXEL_VARIANT_OP_ADD, value, copy,
                                                                                    sum, &valid);
    EXPECT_TRUE(valid);
    vexel_string joined = api->vexel_variant_as_string(sum);
    vexel_char_string utf8 = api->vexel_string_utf8(&joined);
    EXPECT_STREQ(api->vexel_char_string_get_data(&utf8), "oddodd");
    api->vexel_char_string_destroy(&utf8);
    api->vexel_string_destroy(&joined);

    // An Array that sits at an odd address takes the odd Variant as an element.
    vexel_array *array = packed.at<vexel_array>(141);
    api->vexel_array_new(array);
    api->vexel_array_append(array, value);
    api->vexel_array_set(array, 0, sum);
    vexel_variant element = api->vexel_array_get(array, 0);
    EXPECT_TRUE(api->vexel_variant_operator_equal(&element, sum));
    api->vexel_variant_destroy(&element);
    api->vexel_array_destroy(array);

    for (vexel_variant *v : {value, copy, sum}) {
        api->vexel_variant_destroy(v);
    }
    api->vexel_string_destroy(text);
    api->vexel_string_destroy(&method);
}

TEST(VexelApiRecordsTest, MathRecordsAtOddAddresses) {
    Packed packed;
    vexel_vector3 *a = packed.at<vexel_vector3>(3), *b = packed.at<vexel_vector3>(17);
    api->vexel_vector3_new(a, 1, 2, 3);
    api->vexel_vector3_new(b, 4, 5, 6);
    *packed.at<vexel_vector3>(33) = api->vexel_vector3_cross(a, b);
    EXPECT_EQ(api->vexel_vector3_get_axis(packed.at<vexel_vector3>(33), VEXEL_VECTOR3_AXIS_Y), 6);
    vexel_transform *t = packed.at<vexel_transform>(51);
    api->vexel_transform_new_identity(t);
    *packed.at<vexel_vector3>(101) = api->vexel_transform_xform_vector3(t, a);
    EXPECT_TRUE(api->vexel_vector3_operator_equal(packed.at<vexel_vector3>(101), a));
}

} // namespace
