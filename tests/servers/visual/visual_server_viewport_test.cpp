#include "servers/visual/visual_server_viewport.h"

#include <gtest/gtest.h>

#include "tests/servers/visual/raster_fixture.h"

namespace {

class VisualServerViewportTest : public RasterFixture {
protected:
    RID viewport_rid;

    void SetUp() override {
        RasterFixture::SetUp();
        viewport_rid = vs->viewport_create();
    }
    void TearDown() override {
        vs->free(viewport_rid);
        RasterFixture::TearDown();
    }

    VisualServerViewport::Viewport *viewport() const { return viewports()->viewport_owner.get(viewport_rid); }
};

TEST_F(VisualServerViewportTest, ANewViewportIsInactiveWithItsDefaults) {
    ASSERT_NE(viewport(), nullptr);
    EXPECT_EQ(viewport()->self, viewport_rid);
    EXPECT_EQ(viewport()->update_mode, VisualServer::VIEWPORT_UPDATE_WHEN_VISIBLE);
    EXPECT_EQ(viewport()->clear_mode, VisualServer::VIEWPORT_CLEAR_ALWAYS);
    EXPECT_EQ(viewport()->size, Size2i(0, 0));
    EXPECT_FALSE(viewport()->camera.is_valid());
    EXPECT_FALSE(viewport()->scenario.is_valid());
    EXPECT_TRUE(viewport()->render_target.is_valid());
    EXPECT_EQ(viewports()->active_viewports.size(), 0);
}

TEST_F(VisualServerViewportTest, ActivationSizeAndRenderInfoAreChecked) {
    ReportCounter reports;
    vs->viewport_set_active(viewport_rid, true);
    vs->viewport_set_active(viewport_rid, true);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Can't make active a Viewport that is already active.");
    EXPECT_EQ(viewports()->active_viewports.size(), 1);
    vs->viewport_set_active(viewport_rid, false);
    vs->viewport_set_active(viewport_rid, false); // inactive already: no error
    EXPECT_EQ(viewports()->active_viewports.size(), 0);

    vs->viewport_set_size(viewport_rid, 30, 100);
    vs->viewport_set_size(viewport_rid, -1, 100); // one negative value is enough to refuse
    vs->viewport_set_size(viewport_rid, 100, -1);
    EXPECT_EQ(viewport()->size, Size2i(30, 100));
    EXPECT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.last().error, "Condition \"p_width < 0 || p_height < 0\" is true.");

    EXPECT_EQ(vs->viewport_get_render_info(viewport_rid, VisualServer::ViewportRenderInfo(8)), -1);
    EXPECT_EQ(reports.count(), 4);
    EXPECT_EQ(vs->viewport_get_render_info(RID(), VisualServer::VIEWPORT_RENDER_INFO_OBJECTS_IN_FRAME), 0);
    EXPECT_EQ(reports.count(), 4);
}

TEST_F(VisualServerViewportTest, UsageSetsTheRenderTargetFlags) {
    const RasterizerStorage::RenderTarget *rt = VisualComponents::storage->get_render_target(viewport()->render_target);
    ASSERT_NE(rt, nullptr);
    vs->viewport_set_usage(viewport_rid, VisualServer::VIEWPORT_USAGE_2D_NO_SAMPLING);
    EXPECT_EQ(rt->flags, (1u << 2) | (1u << 3) | (1u << 4));
    EXPECT_TRUE(viewport()->disable_3d_by_usage);
    vs->viewport_set_usage(viewport_rid, VisualServer::VIEWPORT_USAGE_3D_NO_EFFECTS);
    EXPECT_EQ(rt->flags, 1u << 2);
    EXPECT_FALSE(viewport()->disable_3d_by_usage);
}

TEST_F(VisualServerViewportTest, FreeingAViewportDetachesItsCanvasesAndDeactivatesIt) {
    const RID first = vs->canvas_create();
    const RID second = vs->canvas_create();
    vs->viewport_attach_canvas(viewport_rid, first);
    vs->viewport_attach_canvas(viewport_rid, second);
    vs->viewport_set_canvas_stacking(viewport_rid, second, 2, -1);
    EXPECT_EQ(viewport()->canvas_map[second].layer, 2);
    EXPECT_EQ(viewport()->canvas_map[second].sublayer, -1);
    vs->viewport_set_active(viewport_rid, true);

    vs->free(viewport_rid);
    EXPECT_FALSE(vs->get_canvas_record(first)->viewports.has(viewport_rid));
    EXPECT_FALSE(vs->get_canvas_record(second)->viewports.has(viewport_rid));
    EXPECT_EQ(viewports()->active_viewports.size(), 0);
    viewport_rid = vs->viewport_create();
    vs->free(first);
    vs->free(second);
}

TEST_F(VisualServerViewportTest, DrawingSwitchesOneShotModesOff) {
    vs->viewport_set_size(viewport_rid, 16, 16);
    vs->viewport_set_active(viewport_rid, true);
    vs->viewport_set_update_mode(viewport_rid, VisualServer::VIEWPORT_UPDATE_ONCE);
    vs->viewport_set_clear_mode(viewport_rid, VisualServer::VIEWPORT_CLEAR_ONLY_NEXT_FRAME);
    vs->draw();
    EXPECT_EQ(viewport()->update_mode, VisualServer::VIEWPORT_UPDATE_DISABLED);
    EXPECT_EQ(viewport()->clear_mode, VisualServer::VIEWPORT_CLEAR_NEVER);
}

} // namespace
