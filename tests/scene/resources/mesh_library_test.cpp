/*
 * Exercises a MeshLibrary as a map from item ids to names, meshes, transforms and shapes, through
 * its C++ methods, script calls, property paths and saved files. The MeshLibraryTest fixture gives
 * each test a new library and logs its changed signal, which changes() counts. That log is shared
 * with other tests, so it has to be cleared before a count means anything. The file test saves one
 * library as text and as binary and compares what is loaded back.
 */
#include "scene/resources/mesh_library.h"

#include <gtest/gtest.h>

#include "scene/resources/box_shape.h"
#include "scene/resources/primitive_meshes.h"
#include "scene/resources/sphere_shape.h"

#include "tests/scene/resources/resource_files_test_utils.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// The returned vector is held in a local so that both pointers come from one buffer that lives
// until the copy is done.
std::vector<int> ids(const Ref<MeshLibrary> &p_library) {
    const Vector<int> list = p_library->get_item_list();
    return std::vector<int>(list.ptr(), list.ptr() + list.size());
}

struct MeshLibraryTest : ::testing::Test {
    Ref<MeshLibrary> library;
    SignalLogger *logger = nullptr;

    void SetUp() override {
        library.instance();
        logger = memnew(SignalLogger);
        logger->watch(library.ptr(), "changed", "changed");
        // Entries left by earlier tests would be counted too; clearing last makes every count
        // start from zero.
        event_log().clear();
    }
    // The logger is a plain memnew object, so it is freed by hand. The library is a member and
    // outlives this call, so the signal's source still exists when the logger goes.
    void TearDown() override { memdelete(logger); }
    size_t changes() const { return event_log().filtered("changed").size(); }
};

TEST_F(MeshLibraryTest, IdsAreKeptInOrderAndTheNextUnusedOneFollowsTheGreatest) {
    EXPECT_TRUE(ids(library).empty());
    EXPECT_EQ(library->get_last_unused_item_id(), 0);
    // -1 cannot be mistaken for an item, because negative ids are refused on creation.
    EXPECT_EQ(library->find_item_by_name(""), -1);
    library->create_item(10);
    library->create_item(3);
    EXPECT_EQ(changes(), 0u); // creating announces nothing
    EXPECT_EQ(ids(library), (std::vector<int>{3, 10}));
    // The next id is the greatest plus one, so the gap from 4 to 9 is not filled: 10 gives 11, and
    // once 10 is removed, 3 gives 4.
    EXPECT_EQ(library->get_last_unused_item_id(), 11);
    library->remove_item(10);
    EXPECT_EQ(library->get_last_unused_item_id(), 4);

    library->set_item_name(3, "wall");
    ReportCounter reports;
    // Creating an existing id is refused instead of resetting the item, so its name survives
    // below.
    library->create_item(3);
    library->create_item(-1);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"item_map.has(p_item)\" is true.");
    EXPECT_EQ(reports.error(1), "Condition \"p_item < 0\" is true.");
    EXPECT_EQ(library->get_item_name(3), "wall");

    // A new item reads back its empty values.
    library->create_item(5);
    library->set_item_name(5, "wall");
    EXPECT_EQ(library->find_item_by_name("wall"), 3); // the smaller id wins
    EXPECT_TRUE(library->get_item_mesh(5).is_null());
    EXPECT_EQ(library->get_item_mesh_transform(5), Transform());
    EXPECT_TRUE(library->get_item_shapes(5).empty());
}

TEST_F(MeshLibraryTest, AbsentIdsAreReportedWithTheItemAndChangeNothing) {
    ReportCounter reports;
    // Unlike the property path "item/<id>/...", the setter does not create a missing item.
    library->set_item_name(4, "x");
    EXPECT_EQ(library->get_item_name(4), "");
    EXPECT_TRUE(library->get_item_preview(4).is_null());
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Condition \"!item_map.has(p_item)\" is true.");
    EXPECT_EQ(reports.last().message, "Requested for nonexistent MeshLibrary item '4'.");
    // A getter's report also names the fallback it returns, while the setter's report above has
    // none.
    EXPECT_EQ(reports.error(1), "Condition \"!item_map.has(p_item)\" is true. Returned: \"\"");
    EXPECT_EQ(reports.error(2), "Condition \"!item_map.has(p_item)\" is true. Returned: Ref<Texture>()");
    EXPECT_TRUE(ids(library).empty());
    EXPECT_EQ(changes(), 0u);
}

TEST_F(MeshLibraryTest, APreviewEmitsChangedWithoutTellingTheOwners) {
    library->create_item(1);
    Ref<CubeMesh> cube;
    cube.instance();
    library->set_item_mesh(1, cube);
    library->set_item_preview(1, Ref<Texture>());
    library->clear();
    library->clear();
    // One each for the mesh and the preview, and two for the clears; creating the item adds
    // nothing.
    EXPECT_EQ(changes(), 4u); // clearing announces even when already empty
    EXPECT_TRUE(ids(library).empty());
}

TEST_F(MeshLibraryTest, OddShapeArraysAreCompletedOrCutInTheCallersHands) {
    ReportCounter reports; // slots without a shape are no fault: only the absent item is reported
    library->create_item(1);
    Ref<SphereShape> s0;
    s0.instance();
    Ref<SphereShape> s1;
    s1.instance();
    const Transform t0(Basis(), Vector3(1, 0, 0));

    // Scripts pass shapes as a flat array of shape, transform, shape, transform. An Array is
    // shared by reference, so what the library does to it shows up here. Item 1 has no shapes yet,
    // so three entries count as a new shape lacking its transform, and an identity one is
    // appended.
    Array grow;
    ASSERT_EQ(grow.push_back(Variant(s0.ptr())), OK);
    ASSERT_EQ(grow.push_back(t0), OK);
    ASSERT_EQ(grow.push_back(Variant(s1.ptr())), OK);
    library->call("set_item_shapes", 1, grow);
    ASSERT_EQ(grow.size(), 4); // the caller's array gained a placement
    EXPECT_EQ(Transform(grow[3]), Transform());
    ASSERT_EQ(library->get_item_shapes(1).size(), 2);
    EXPECT_EQ(library->get_item_shapes(1)[1].shape, Ref<Shape>(s1));

    // Not a shape in the new slot: a box takes its place.
    library->create_item(2);
    Array boxed;
    ASSERT_EQ(boxed.push_back(Variant(s0.ptr())), OK);
    ASSERT_EQ(boxed.push_back(t0), OK);
    ASSERT_EQ(boxed.push_back(42), OK);
    library->call("set_item_shapes", 2, boxed);
    EXPECT_NE(Object::cast_to<BoxShape>(boxed[2].operator Object *()), nullptr);
    EXPECT_EQ(library->get_item_shapes(2).size(), 2);

    // The item holds two shapes: an odd array is cut instead.
    Array cut;
    // Item 1 now holds two pairs, which is four entries. Three entries are fewer than that, so the
    // lone last shape is dropped and one pair remains.
    ASSERT_EQ(cut.push_back(Variant(s0.ptr())), OK);
    ASSERT_EQ(cut.push_back(t0), OK);
    ASSERT_EQ(cut.push_back(Variant(s1.ptr())), OK);
    library->call("set_item_shapes", 1, cut);
    EXPECT_EQ(cut.size(), 2);
    EXPECT_EQ(library->get_item_shapes(1).size(), 1);

    // Pairs without a shape are dropped.
    Array holes;
    // The first pair is dropped together with its transform, so s1 moves up to index 0.
    ASSERT_EQ(holes.push_back(Variant()), OK);
    ASSERT_EQ(holes.push_back(t0), OK);
    ASSERT_EQ(holes.push_back(Variant(s1.ptr())), OK);
    ASSERT_EQ(holes.push_back(t0), OK);
    library->call("set_item_shapes", 1, holes);
    ASSERT_EQ(library->get_item_shapes(1).size(), 1);
    EXPECT_EQ(library->get_item_shapes(1)[0].shape, Ref<Shape>(s1));
    const Array back = library->call("get_item_shapes", 1);
    EXPECT_EQ(back.size(), 2);
    EXPECT_EQ(reports.count(), 0);

    Array odd;
    ASSERT_EQ(odd.push_back(Variant(s0.ptr())), OK);
    // Item 9 does not exist, and an odd array needs the item's present shape count to choose
    // between growing and cutting; the call stops with one report.
    library->call("set_item_shapes", 9, odd);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().function, "_set_item_shapes");
    EXPECT_EQ(reports.last().message, "Requested for nonexistent MeshLibrary item '9'.");
}

TEST_F(MeshLibraryTest, ItemPropertiesCreateItemsAndListSevenEntriesEach) {
    bool valid = false;
    library->set("item/7/name", "door", &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(library->get_item_name(7), "door");
    // The id part of the path creates the item before the field name is looked at, so an unknown
    // field fails but leaves item 8 behind.
    library->set("item/8/colour", 1, &valid);
    EXPECT_FALSE(valid);
    EXPECT_TRUE(library->has_item(8)); // created all the same

    Ref<BoxShape> box;
    box.instance();
    // "shape" is a write-only shortcut: it stores one shape with an identity transform, which
    // reads back through "shapes" as a pair.
    library->set("item/2/shape", Variant(box.ptr()));
    ASSERT_EQ(library->get_item_shapes(2).size(), 1);
    EXPECT_EQ(library->get_item_shapes(2)[0].local_transform, Transform());
    EXPECT_EQ(Array(library->get("item/2/shapes")).size(), 2);
    library->get("item/2/shape", &valid);
    EXPECT_FALSE(valid);

    List<PropertyInfo> properties;
    library->get_property_list(&properties);
    std::vector<std::string> names;
    for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
        const PropertyInfo &p = E->get();
        if (String(p.name).begins_with("item/")) {
            names.push_back(text(p.name));
            if (String(p.name).ends_with("preview")) {
                EXPECT_EQ(p.usage, uint32_t(PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_EDITOR_HELPER));
            }
        }
    }
    // Items 2, 7 and 8 with seven entries each. They are listed by ascending id, so item 2 takes
    // indices 0 to 6 and item 7 starts at 7.
    ASSERT_EQ(names.size(), 21u);
    EXPECT_EQ(names[0], "item/2/name");
    EXPECT_EQ(names[6], "item/2/preview");
    EXPECT_EQ(names[7], "item/7/name");
}

class MeshLibraryFilesTest : public ResourceFilesTest {};

TEST_F(MeshLibraryFilesTest, ALibrarySavesAndLoadsItsItems) {
    Ref<MeshLibrary> library;
    library.instance();
    library->create_item(4);
    library->set_item_name(4, "pillar");
    Ref<CubeMesh> cube;
    cube.instance();
    library->set_item_mesh(4, cube);
    library->set_item_mesh_transform(4, Transform(Basis(), Vector3(0, 1, 0)));
    Vector<MeshLibrary::ShapeData> shapes;
    MeshLibrary::ShapeData sd;
    Ref<BoxShape> box;
    box.instance();
    sd.shape = box;
    sd.local_transform = Transform(Basis(), Vector3(0, 2, 0));
    // Vector::push_back returns true on failure, the opposite of what its name suggests in a
    // condition.
    ASSERT_FALSE(shapes.push_back(sd));
    library->set_item_shapes(4, shapes);
    EXPECT_EQ(library->get_base_extension(), "meshlib");
    for (const char *name : {"parts.tres", "parts.res"}) {
        // Made before saving, so reports from both saving and loading are counted for this format.
        ReportCounter reports;
        Ref<MeshLibrary> loaded = round_trip(library, name);
        ASSERT_TRUE(loaded.is_valid()) << name;
        EXPECT_EQ(reports.count(), 0) << name; // no navigation mesh nor preview: stored as null
        EXPECT_TRUE(loaded->get_item_navmesh(4).is_null());
        EXPECT_EQ(ids(loaded), (std::vector<int>{4}));
        EXPECT_EQ(loaded->get_item_name(4), "pillar");
        EXPECT_EQ(loaded->get_item_mesh_transform(4).origin, Vector3(0, 1, 0));
        ASSERT_EQ(loaded->get_item_shapes(4).size(), 1);
        // The shape sits at y = 2 and the mesh at y = 1, so mixing up the two transforms would
        // show.
        EXPECT_EQ(loaded->get_item_shapes(4)[0].local_transform.origin, Vector3(0, 2, 0));
    }
}

} // namespace
