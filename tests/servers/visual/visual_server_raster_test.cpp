#include "servers/visual/visual_server_raster.h"

#include <gtest/gtest.h>

#include "core/config/project_settings.h"
#include "core/string/core_string_names.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "tests/test_utils/report_counter.h"

namespace {

class VisualServerRasterTest : public testing::Test {
protected:
    ProjectSettings *settings = nullptr;
    VisualServerRaster *vs = nullptr;

    void SetUp() override {
        settings = memnew(ProjectSettings);
        RasterizerDummy::make_current();
        vs = memnew(VisualServerRaster);
        vs->init();
    }
    void TearDown() override {
        vs->finish();
        memdelete(vs);
        memdelete(settings);
    }
};

TEST_F(VisualServerRasterTest, ConstructionDeclaresItsSettingsAndBecomesTheSingleton) {
    EXPECT_EQ(VisualServer::get_singleton(), vs);
    EXPECT_TRUE(settings->has_setting("rendering/quality/spatial_partitioning/use_bvh"));
    EXPECT_TRUE(vs->is_using_bvh());
    EXPECT_EQ((double)settings->get_setting("rendering/quality/spatial_partitioning/bvh_collision_margin"), 0.1);
}

TEST_F(VisualServerRasterTest, CanvasesAttachToViewportsWithStackingAndTransform) {
    const RID viewport = vs->viewport_create();
    const RID canvas = vs->canvas_create();
    vs->viewport_attach_canvas(viewport, canvas);
    const VisualServerRaster::Viewport *record = vs->get_viewport_record(viewport);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->canvas_map.has(canvas));
    EXPECT_EQ(record->canvas_map[canvas].layer, 0);

    vs->viewport_set_canvas_stacking(viewport, canvas, 3, -2);
    vs->viewport_set_canvas_transform(viewport, canvas, Transform2D(0, Vector2(5, 6)));
    EXPECT_EQ(record->canvas_map[canvas].layer, 3);
    EXPECT_EQ(record->canvas_map[canvas].sublayer, -2);
    EXPECT_EQ(record->canvas_map[canvas].transform.get_origin(), Vector2(5, 6));
    EXPECT_TRUE(vs->get_canvas_record(canvas)->viewports.has(viewport));

    vs->viewport_remove_canvas(viewport, canvas);
    EXPECT_FALSE(record->canvas_map.has(canvas));
    EXPECT_FALSE(vs->get_canvas_record(canvas)->viewports.has(viewport));
    vs->free(canvas);
    vs->free(viewport);
}

TEST_F(VisualServerRasterTest, BadRidsAreReportedAndChangeNothing) {
    const RID viewport = vs->viewport_create();
    const RID canvas = vs->canvas_create();
    {
        ReportCounter reports;
        vs->viewport_attach_canvas(canvas, viewport);             // kinds swapped
        vs->viewport_set_canvas_stacking(viewport, canvas, 1, 1); // not attached
        EXPECT_EQ(reports.count(), 2);
    }
    vs->viewport_attach_canvas(viewport, canvas);
    {
        ReportCounter reports;
        vs->viewport_attach_canvas(viewport, canvas); // twice
        EXPECT_EQ(reports.count(), 1);
    }
    // A freed canvas leaves the viewport, and its RID no longer resolves.
    vs->free(canvas);
    EXPECT_FALSE(vs->get_viewport_record(viewport)->canvas_map.has(canvas));
    {
        // The scene part takes whatever no one else knows, so a second free passes silently.
        ReportCounter reports;
        vs->canvas_set_parent(canvas, RID(), 1.0f);
        vs->free(canvas);
        EXPECT_EQ(reports.count(), 1);
    }
    vs->free(viewport);
}

TEST_F(VisualServerRasterTest, ChangesArePendingUntilTheFrameSyncs) {
    vs->sync_frame();
    EXPECT_FALSE(vs->has_pending_changes());
    const RID scenario = vs->scenario_create();
    EXPECT_TRUE(vs->has_pending_changes(VisualServer::CHANGED_PRIORITY_HIGH));
    vs->sync_frame();
    EXPECT_FALSE(vs->has_pending_changes());
    vs->scenario_set_reflection_atlas_size(scenario, 2048, 8);
    EXPECT_EQ(vs->get_scenario_record(scenario)->reflection_atlas_size, 2048);
    vs->free(scenario);
}

} // namespace
