/*
 * Checks that Position2D keeps a marker size other than the default 10 as a metadata entry, and
 * that property, entry and getter agree.
 */
#include "scene/2d/position_2d.h"

#include <gtest/gtest.h>

#include "tests/scene/scene_test_utils.h"

namespace {

TEST(Position2DTest, TheMarkerSizeLivesInTheMetadataUnlessItIsTheDefault) {
    Object *made = ClassDB::instance("Position2D");
    ASSERT_NE(made, nullptr);
    Position2D *marker = Object::cast_to<Position2D>(made);
    ASSERT_NE(marker, nullptr);
    EXPECT_FLOAT_EQ(float(marker->get("gizmo_extents")), 10);

    marker->set("gizmo_extents", 12);
    EXPECT_TRUE(marker->has_meta("_gizmo_extents_"));
    EXPECT_FLOAT_EQ(float(marker->get_meta("_gizmo_extents_")), 12);
    EXPECT_FLOAT_EQ(marker->_get_gizmo_extents(), 12);

    marker->set("gizmo_extents", 10); // back to the default: the entry goes
    EXPECT_FALSE(marker->has_meta("_gizmo_extents_"));
    EXPECT_FLOAT_EQ(marker->_get_gizmo_extents(), 10);
    // The marker was never added to a tree, so the test has to free it itself.
    memdelete(marker);
}

} // namespace
