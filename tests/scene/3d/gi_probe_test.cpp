#include "scene/3d/gi_probe.h"

#include <cmath>

#include <gtest/gtest.h>

#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

class GIProbeTest : public SceneTreeTest {};

TEST_F(GIProbeTest, SubdivOutsideTheFourSizesIsRefused) {
    GIProbe *probe = memnew(GIProbe);
    probe->set_subdiv(GIProbe::SUBDIV_512);
    ReportCounter reports;
    probe->set_subdiv(GIProbe::Subdiv(4));
    probe->set_subdiv(GIProbe::Subdiv(-1));
    EXPECT_EQ(probe->get_subdiv(), GIProbe::SUBDIV_512);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Index p_subdiv = 4 is out of bounds (SUBDIV_MAX = 4).");
    EXPECT_EQ(reports.error(1), "Index p_subdiv = -1 is out of bounds (SUBDIV_MAX = 4).");
    memdelete(probe);
}

// The bake divides energies by the range: a range below 1 is refused wherever it can be set.
TEST_F(GIProbeTest, DynamicRangeBelowOneIsRefused) {
    GIProbe *probe = memnew(GIProbe);
    ReportCounter reports;
    probe->set("dynamic_range", 0);
    probe->set_dynamic_range(-3);
    EXPECT_EQ(probe->get_dynamic_range(), 4);
    probe->set_dynamic_range(1);
    EXPECT_EQ(probe->get_dynamic_range(), 1);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"p_range < 1\" is true.");

    Ref<GIProbeData> data;
    data.instance();
    reports.clear();
    data->set_dynamic_range(0);
    VisualServer::get_singleton()->gi_probe_set_dynamic_range(data->get_rid(), -1);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(1), "Condition \"p_range < 1\" is true.");
    memdelete(probe);
}

TEST_F(GIProbeTest, BoxAndAttachedData) {
    GIProbe *probe = memnew(GIProbe);
    probe->set_extents(Vector3(1, 2, 3));
    EXPECT_EQ(probe->get_aabb(), AABB(Vector3(-1, -2, -3), Vector3(2, 4, 6)));
    EXPECT_EQ(probe->get_faces(VisualInstance::FACES_SOLID).size(), 0);

    Ref<GIProbeData> data;
    data.instance();
    probe->set("data", Variant(data.ptr()));
    EXPECT_EQ(probe->get_probe_data(), data);
    EXPECT_EQ(probe->get_base(), RID()); // the data's probe is set on the server directly
    probe->set_energy(3.0f); // forwarded to the data's probe; the node keeps its own copy
    EXPECT_FLOAT_EQ(probe->get_energy(), 3.0f);
    probe->set_probe_data(Ref<GIProbeData>());
    EXPECT_TRUE(probe->get_probe_data().is_null());
    memdelete(probe);
}

TEST_F(GIProbeTest, BakeNeedsANodeToStartFrom) {
    GIProbe *probe = memnew(GIProbe);
    ReportCounter reports;
    probe->bake();
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Parameter \"p_from_node\" is null.");
    EXPECT_TRUE(probe->get_probe_data().is_null());
    memdelete(probe);
}

// The cell grid is fitted by halving the longest axis down to the others; an empty axis (or a
// NaN one) would never end that, so such a box is refused before anything is baked.
TEST_F(GIProbeTest, BakeRefusesABoxWithAnEmptyAxis) {
    const Vector3 boxes[] = {Vector3(0, 10, 10), Vector3(10, -1, 10), Vector3(10, 10, NAN)};
    for (const Vector3 &extents : boxes) {
        SCOPED_TRACE(text(String(extents)));
        Spatial *parent = memnew(Spatial);
        GIProbe *probe = memnew(GIProbe);
        parent->add_child(probe);
        probe->set_extents(extents);
        ReportCounter reports;
        probe->call("bake"); // through the binding and its default arguments
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().message, "GI probe extents must be greater than zero on every axis.");
        EXPECT_TRUE(probe->get_probe_data().is_null());
        memdelete(parent);
    }
}

} // namespace
