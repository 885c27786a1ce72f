/*
 * Exercises MultiMesh from its defaults through format and count rules, stored arrays, bulk data,
 * very large counts and saving to disk. The tests lean on one order of calls: transform, colour
 * and custom data formats are chosen while there are no instances, then the count is set, then
 * instances are filled. Stored arrays are reached by property name or by bound getter name, while
 * single instances go through the typed accessors, so one path checks the other. ReportCounter
 * catches the errors raised while it is in scope, which lets a test demand both that bad input is
 * reported and that good input stays silent.
 */
#include "scene/resources/multimesh.h"

#include <gtest/gtest.h>

#include "scene/resources/primitive_meshes.h"

#include "tests/scene/resources/resource_files_test_utils.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Sets both formats before the count, because the format setters refuse to change anything once
// there are instances. Custom data has no parameter here, so a caller that needs it must pass a
// count of 0, set that format itself and only then set the count.
Ref<MultiMesh> make_multimesh(MultiMesh::TransformFormat p_format, int p_count,
                              MultiMesh::ColorFormat p_color = MultiMesh::COLOR_NONE) {
    Ref<MultiMesh> mm;
    mm.instance();
    mm->set_transform_format(p_format);
    mm->set_color_format(p_color);
    mm->set_instance_count(p_count);
    return mm;
}

TEST(MultiMeshTest, ANewMultiMeshHasNoInstancesAndDrawsAllOnceItHasSome) {
    // Creating the object by class name also proves that MultiMesh is registered with ClassDB. The
    // Ref then takes over the raw pointer, so no memdelete is needed.
    Object *made = ClassDB::instance("MultiMesh");
    ASSERT_NE(made, nullptr);
    Ref<MultiMesh> mm(Object::cast_to<MultiMesh>(made));
    EXPECT_EQ(ClassDB::get_parent_class("MultiMesh"), StringName("Resource"));
    EXPECT_TRUE(mm->get_rid().is_valid());
    EXPECT_EQ(mm->get_transform_format(), MultiMesh::TRANSFORM_2D);
    EXPECT_EQ(mm->get_color_format(), MultiMesh::COLOR_NONE);
    EXPECT_EQ(mm->get_custom_data_format(), MultiMesh::CUSTOM_DATA_NONE);
    EXPECT_EQ(mm->get_instance_count(), 0);
    // -1 means that no limit is set and all instances are drawn.
    EXPECT_EQ(mm->get_visible_instance_count(), -1);
    EXPECT_EQ(mm->get_physics_interpolation_quality(), MultiMesh::INTERP_QUALITY_FAST);
    EXPECT_TRUE(mm->get_mesh().is_null());
    EXPECT_EQ(mm->get_base_extension(), "multimesh");
    EXPECT_EQ(ClassDB::get_integer_constant("MultiMesh", "CUSTOM_DATA_FLOAT"), 2);
    EXPECT_EQ(ClassDB::get_integer_constant("MultiMesh", "INTERP_QUALITY_HIGH"), 1);
}

TEST(MultiMeshTest, FormatsChangeOnlyWithoutInstancesAndCountsAreBounded) {
    Ref<MultiMesh> mm = make_multimesh(MultiMesh::TRANSFORM_2D, 10);
    // Declared after the mesh is built, so the three refused format changes below are the reports
    // it is expected to hold.
    ReportCounter reports;
    mm->set_transform_format(MultiMesh::TRANSFORM_3D);
    mm->set_color_format(MultiMesh::COLOR_FLOAT);
    mm->set_custom_data_format(MultiMesh::CUSTOM_DATA_8BIT);
    ASSERT_EQ(reports.count(), 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(reports.error(i), "Condition \"instance_count > 0\" is true.");
    }
    EXPECT_EQ(mm->get_transform_format(), MultiMesh::TRANSFORM_2D);
    // Dropping the count to 0 unlocks the formats again, so the same call that was refused above
    // now succeeds.
    mm->set_instance_count(0);
    mm->set_transform_format(MultiMesh::TRANSFORM_3D);
    EXPECT_EQ(mm->get_transform_format(), MultiMesh::TRANSFORM_3D);

    reports.clear();
    mm->set_instance_count(-1);
    mm->set_visible_instance_count(-2);
    mm->set_color_format(MultiMesh::ColorFormat(7)); // the server would size instances by it
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Condition \"p_count < 0\" is true.");
    EXPECT_EQ(reports.error(1), "Condition \"p_count < -1\" is true.");
    EXPECT_EQ(mm->get_instance_count(), 0);
    EXPECT_EQ(mm->get_visible_instance_count(), -1);
    EXPECT_EQ(mm->get_color_format(), MultiMesh::COLOR_NONE);
    // -1 is the lowest value accepted, one above the -2 refused earlier. The 3 that follows is
    // kept although the mesh has no instances at this point, so the visible count is not bounded
    // by the instance count.
    mm->set_visible_instance_count(-1);
    mm->set_visible_instance_count(3);
    EXPECT_EQ(mm->get_visible_instance_count(), 3);
    // Asks the server as well, since the resource could hold the right number without having
    // passed it on.
    EXPECT_EQ(VisualServer::get_singleton()->multimesh_get_visible_instances(mm->get_rid()), 3);
}

TEST(MultiMeshTest, TheStoredArraysFollowTheTransformFormatAndTheCount) {
    Ref<MultiMesh> mm = make_multimesh(MultiMesh::TRANSFORM_3D, 5, MultiMesh::COLOR_8BIT);
    for (int i = 0; i < 5; i++) {
        mm->set_instance_transform(i, Transform(Basis(), Vector3(float(i), 0, 0)));
        mm->set_instance_color(i, Color(1, 0, 0, 1));
    }
    const PoolVector<Vector3> xforms = mm->get("transform_array");
    // A 3D transform is stored as four Vector3, three basis rows and then the origin, so 5
    // instances give 20 elements and instance 3 starts at index 12.
    ASSERT_EQ(xforms.size(), 20);
    EXPECT_EQ(xforms[4 * 3 + 0], Vector3(1, 0, 0)); // basis row 0 of instance 3
    EXPECT_EQ(xforms[4 * 3 + 3], Vector3(3, 0, 0)); // its origin
    // Arrays that belong to a format not in use read as empty, not as zeros for each instance.
    EXPECT_EQ(PoolVector<Vector2>(mm->get("transform_2d_array")).size(), 0);
    EXPECT_EQ(PoolVector<Color>(mm->get("color_array")).size(), 5);
    EXPECT_EQ(PoolVector<Color>(mm->get("custom_data_array")).size(), 0);

    // 21 elements for 5 instances: 21 / 4 = 5, the last one is not read.
    PoolVector<Vector3> moved;
    // Every fourth element is an origin whose y is the instance number: index 19 gives 19 / 4 = 4,
    // the origin of instance 4. Index 20 is the surplus element.
    for (int i = 0; i < 21; i++) {
        moved.push_back(i % 4 == 3
                            ? Vector3(0, float(i / 4), 0)
                            : (i % 4 == 0 ? Vector3(1, 0, 0) : (i % 4 == 1 ? Vector3(0, 1, 0) : Vector3(0, 0, 1))));
    }
    ReportCounter reports;
    mm->set("transform_array", moved);
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(mm->get_instance_transform(4).origin, Vector3(0, 4, 0));

    PoolVector<Vector3> short_array;
    // One element gives 1 / 4 = 0 instances, which does not match 5, so the whole array is
    // refused.
    short_array.push_back(Vector3());
    mm->set("transform_array", short_array);
    mm->set("transform_2d_array", PoolVector<Vector2>()); // another format: ignored, unreported
    PoolVector<Color> two;
    two.push_back(Color());
    two.push_back(Color());
    mm->set("color_array", two);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"(len / 4) != instance_count\" is true.");
    EXPECT_EQ(reports.error(1), "Condition \"len != instance_count\" is true.");
    // A refused array must leave the earlier values alone: the transform still comes from the
    // 21-element array and the colour from the first loop.
    EXPECT_EQ(mm->get_instance_transform(4).origin, Vector3(0, 4, 0));
    EXPECT_EQ(mm->get_instance_color(0), Color(1, 0, 0, 1));
}

// The stored-array getters answer through their binds; an empty array whenever the format is off
// or there are no instances.
TEST(MultiMeshTest, StoredArrayGettersFollowTheirFormats) {
    Ref<MultiMesh> flat = make_multimesh(MultiMesh::TRANSFORM_2D, 0, MultiMesh::COLOR_FLOAT);
    flat->set_custom_data_format(MultiMesh::CUSTOM_DATA_FLOAT); // formats change only without instances
    flat->set_instance_count(2);
    // The six numbers are taken in pairs as x axis, y axis and origin, which is the order the
    // stored array is expected to keep. Instance 0 is left unset on purpose, to show what an
    // untouched instance reads as.
    flat->set_instance_transform_2d(1, Transform2D(1, 2, 3, 4, 5, 6));
    flat->set_instance_color(1, Color(0.5, 0, 0, 1));
    flat->set_instance_custom_data(0, Color(1, 1, 1, 1));
    const PoolVector<Vector2> xforms = flat->call("_get_transform_2d_array");
    ASSERT_EQ(xforms.size(), 6);
    EXPECT_EQ(xforms[0], Vector2(1, 0)); // instance 0: identity
    EXPECT_EQ(xforms[2], Vector2(0, 0));
    EXPECT_EQ(xforms[3], Vector2(1, 2)); // instance 1: x axis, y axis, origin
    EXPECT_EQ(xforms[4], Vector2(3, 4));
    EXPECT_EQ(xforms[5], Vector2(5, 6));
    const PoolVector<Color> colors = flat->call("_get_color_array");
    ASSERT_EQ(colors.size(), 2);
    EXPECT_EQ(colors[1], Color(0.5, 0, 0, 1));
    const PoolVector<Color> custom = flat->call("_get_custom_data_array");
    ASSERT_EQ(custom.size(), 2);
    EXPECT_EQ(custom[0], Color(1, 1, 1, 1));

    struct Case {
        const char *name;
        Ref<MultiMesh> mesh;
        const char *getter;
    };
    // Each row reaches an empty result for one of two reasons: the getter's format is not in use,
    // or the format fits but the count is 0.
    const Case empty[] = {
        {"3D transforms", make_multimesh(MultiMesh::TRANSFORM_3D, 4), "_get_transform_2d_array"},
        {"2D transforms, no instances", make_multimesh(MultiMesh::TRANSFORM_2D, 0), "_get_transform_2d_array"},
        {"8-bit colours, no instances", make_multimesh(MultiMesh::TRANSFORM_3D, 0, MultiMesh::COLOR_8BIT),
         "_get_color_array"},
        {"no colours", make_multimesh(MultiMesh::TRANSFORM_3D, 3), "_get_color_array"},
        {"no custom data", make_multimesh(MultiMesh::TRANSFORM_3D, 3, MultiMesh::COLOR_8BIT), "_get_custom_data_array"},
    };
    ReportCounter reports;
    for (const Case &c : empty) {
        const Variant got = c.mesh->call(c.getter);
        // The getters return either Vector2 or Color arrays, so the Variant's own type decides
        // which conversion is used to measure the size.
        EXPECT_EQ(got.get_type() == Variant::POOL_VECTOR2_ARRAY ? PoolVector<Vector2>(got).size()
                                                                : PoolVector<Color>(got).size(),
                  0)
            << c.name;
    }
    EXPECT_EQ(reports.count(), 0);
}

TEST(MultiMeshTest, EveryTwoDimensionalTransformSetEmitsChanged) {
    Ref<MultiMesh> mm = make_multimesh(MultiMesh::TRANSFORM_2D, 100);
    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(mm.ptr(), "changed", "changed");
    // The event log is shared, so it is emptied just before the assignment to keep earlier entries
    // out of the count.
    event_log().clear();
    PoolVector<Vector2> xforms;
    for (int i = 0; i < 100; i++) {
        xforms.push_back(Vector2(1, 0));
        xforms.push_back(Vector2(0, 1));
        xforms.push_back(Vector2(float(i), 2));
    }
    mm->set("transform_2d_array", xforms);
    // Assigning the array sets the instances one at a time, so 100 instances emit the signal 100
    // times, not once for the whole array.
    EXPECT_EQ(event_log().filtered("changed").size(), 100u);
    EXPECT_EQ(mm->get_instance_transform_2d(42).elements[2], Vector2(42, 2));
    // The logger was made with memnew and is not reference counted, so it has to be freed by hand.
    memdelete(logger);
}

TEST(MultiMeshTest, TheBulkArrayCarriesRowsThenColourBytes) {
    Ref<MultiMesh> mm = make_multimesh(MultiMesh::TRANSFORM_3D, 2, MultiMesh::COLOR_8BIT);
    // 13 floats an instance: three rows of basis and origin, then one word of RGBA bytes.
    PoolVector<float> bulk;
    const uint32_t rgba = 0xff0080ffu; // r 255, g 0, b 128, a 255
    float word;
    // Copies the bit pattern unchanged; a plain assignment would convert the integer to the
    // nearest float value and lose the bytes.
    memcpy(&word, &rgba, sizeof(word));
    for (int i = 0; i < 2; i++) {
        // Each group of four is a basis row followed by one origin component. For i = 1 the fourth
        // values are 5, 1 and 7, which is the origin read back below.
        for (float f : {2.0f, 0.0f, 0.0f, 5.0f, 0.0f, 1.0f, 0.0f, float(i), 0.0f, 0.0f, 1.0f, 7.0f}) {
            bulk.push_back(f);
        }
        bulk.push_back(word);
    }
    mm->set_as_bulk_array(bulk);
    const Transform t = mm->get_instance_transform(1);
    EXPECT_EQ(t.basis[0], Vector3(2, 0, 0));
    EXPECT_EQ(t.origin, Vector3(5, 1, 7));
    EXPECT_EQ(mm->get_instance_color(0), Color(1, 0, 128 / 255.0f, 1));

    // An 8-bit slot keeps bytes: channels out of range or NaN are clamped, never converted raw.
    mm->set_instance_color(1, Color(1e30f, -1e30f, NAN, 0.5f));
    // The alpha of 0.5 becomes 0.5 * 255 = 127.5 and is stored as 128, so it reads back as 128 /
    // 255 and not exactly 0.5.
    EXPECT_EQ(mm->get_instance_color(1), Color(1, 0, 0, 128 / 255.0f));
}

TEST(MultiMeshTest, AHugeStoredCountCostsNothingUntilItsInstancesAreSet) {
    // A file may name any count: the server keeps records for the instances set, not the count.
    ReportCounter reports;
    // At 12 floats for the transform and 4 for the colour, an instance takes 64 bytes, so storing
    // all 2^30 of them up front would need 64 GiB.
    Ref<MultiMesh> mm = make_multimesh(MultiMesh::TRANSFORM_3D, 1 << 30, MultiMesh::COLOR_FLOAT);
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(VisualServer::get_singleton()->multimesh_get_instance_count(mm->get_rid()), 1 << 30);
    const int last = (1 << 30) - 1;
    // Instances that were never set read as the identity transform and opaque white, without a
    // report, even at the last valid index.
    EXPECT_EQ(mm->get_instance_transform(last), Transform());
    EXPECT_EQ(mm->get_instance_color(last), Color(1, 1, 1, 1));
    mm->set_instance_transform(last, Transform(Basis(), Vector3(1, 2, 3)));
    EXPECT_EQ(mm->get_instance_transform(last).origin, Vector3(1, 2, 3));
    EXPECT_EQ(reports.count(), 0);
    mm->set_instance_transform(1 << 30, Transform()); // past the count: the server refuses it
    EXPECT_EQ(reports.count(), 1);
}

TEST(MultiMeshTest, ACountNoStoredArrayCanHoldIsReportedWhenTheArrayIsRead) {
    // A stored array holds at most 2^31 - 1 bytes: 24 an instance for a 2D transform, 48 for a 3D
    // one, 16 for a colour or custom data (2^27 colours are 2^31 bytes, one past the bound).
    const struct {
        // The rows probe the limit from both sides of integer trouble. 44739243 * 48 is
        // 2147483664, just past 2147483647, while one instance fewer would fit. 2^29 * 48 is a
        // multiple of 2^32, so a byte size worked out in 32 bits would wrap to 0 and look
        // harmless. An 8-bit custom data format still counts 16 bytes, since the stored array
        // holds Color values.
        MultiMesh::TransformFormat format;
        MultiMesh::ColorFormat color;
        MultiMesh::CustomDataFormat custom_data;
        int count;
        const char *getter;
        const char *message;
    } cases[] = {
        {MultiMesh::TRANSFORM_2D, MultiMesh::COLOR_NONE, MultiMesh::CUSTOM_DATA_NONE, INT32_MAX,
         "_get_transform_2d_array", "2147483647 instances are too many for a stored transform array."},
        {MultiMesh::TRANSFORM_3D, MultiMesh::COLOR_NONE, MultiMesh::CUSTOM_DATA_NONE, 1 << 29, "_get_transform_array",
         "536870912 instances are too many for a stored transform array."},
        {MultiMesh::TRANSFORM_3D, MultiMesh::COLOR_NONE, MultiMesh::CUSTOM_DATA_NONE, 44739243, "_get_transform_array",
         "44739243 instances are too many for a stored transform array."},
        {MultiMesh::TRANSFORM_2D, MultiMesh::COLOR_8BIT, MultiMesh::CUSTOM_DATA_NONE, INT32_MAX, "_get_color_array",
         "2147483647 instances are too many for a stored color array."},
        {MultiMesh::TRANSFORM_2D, MultiMesh::COLOR_NONE, MultiMesh::CUSTOM_DATA_FLOAT, INT32_MAX,
         "_get_custom_data_array", "2147483647 instances are too many for a stored custom data array."},
        {MultiMesh::TRANSFORM_2D, MultiMesh::COLOR_NONE, MultiMesh::CUSTOM_DATA_8BIT, 1 << 27,
         "_get_custom_data_array", "134217728 instances are too many for a stored custom data array."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        Ref<MultiMesh> mm;
        mm.instance();
        mm->set_transform_format(c.format);
        mm->set_color_format(c.color);
        mm->set_custom_data_format(c.custom_data);
        mm->set_instance_count(c.count);
        // Starts counting only after the count is set, so the single report expected below has to
        // come from reading the array.
        ReportCounter reports;
        const Variant got = mm->call(c.getter);
        // Converting to a generic Array lets one check serve both the Vector2, Vector3 and Color
        // results.
        EXPECT_EQ(Array(got).size(), 0);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().message, c.message);
    }
}

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class MultiMeshFilesTest : public ResourceFilesTest {};

TEST_F(MultiMeshFilesTest, ASavedMultiMeshRestoresItsInstancesInBothFormats) {
    Ref<MultiMesh> mm;
    mm.instance();
    mm->set_transform_format(MultiMesh::TRANSFORM_3D);
    mm->set_custom_data_format(MultiMesh::CUSTOM_DATA_FLOAT);
    mm->set_instance_count(3);
    Ref<CubeMesh> cube;
    cube.instance();
    mm->set_mesh(cube);
    for (int i = 0; i < 3; i++) {
        mm->set_instance_transform(i, Transform(Basis(), Vector3(0, 0, float(i) * 3)));
        mm->set_instance_custom_data(i, Color(0.5f, float(i), 0, 1));
    }
    // The origins lie at z = 0, 3 and 6 and the default cube reaches 1 unit each way, so the box
    // runs from -1 to 7 along z, a length of 8, and stays 2 wide on the other axes.
    const AABB bounds = mm->get_aabb(); // the cube's box under each placement
    EXPECT_TRUE(bounds.position.is_equal_approx(Vector3(-1, -1, -1)));
    EXPECT_TRUE(bounds.size.is_equal_approx(Vector3(2, 2, 8)));
    // The extension selects the format: .tres is written as text and .res as binary, and both must
    // restore the same data.
    for (const char *name : {"grid.tres", "grid.res"}) {
        Ref<MultiMesh> loaded = round_trip(mm, name);
        ASSERT_TRUE(loaded.is_valid()) << name;
        EXPECT_EQ(loaded->get_instance_count(), 3);
        EXPECT_EQ(loaded->get_transform_format(), MultiMesh::TRANSFORM_3D);
        EXPECT_EQ(loaded->get_instance_transform(2).origin, Vector3(0, 0, 6));
        EXPECT_EQ(loaded->get_instance_custom_data(1), Color(0.5f, 1, 0, 1));
        EXPECT_TRUE(loaded->get_mesh().is_valid());
    }
}

} // namespace
