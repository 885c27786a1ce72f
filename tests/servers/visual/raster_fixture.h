#ifndef VEXEL_TESTS_RASTER_FIXTURE_H
#define VEXEL_TESTS_RASTER_FIXTURE_H

// A raster visual server over the headless back end, with project settings of its own, for the
// tests of the visual server and its components. draw() once in SetUp so that every test starts
// with no redraw pending.

#include <gtest/gtest.h>

#include "core/config/project_settings.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/test_utils/report_counter.h"

class RasterFixture : public testing::Test {
protected:
    ProjectSettings *settings = nullptr;
    VisualServerRaster *vs = nullptr;

    static void SetUpTestSuite() {
        ClassDB::register_virtual_class<VisualServer>();
        ClassDB::register_virtual_class<VisualServerRaster>();
    }

    void SetUp() override {
        settings = memnew(ProjectSettings);
        RasterizerDummy::make_current();
        vs = memnew(VisualServerRaster);
        vs->init();
        vs->draw();
    }
    void TearDown() override {
        vs->finish();
        memdelete(vs);
        memdelete(settings);
    }

    VisualServerCanvas *canvas() const { return VisualComponents::canvas; }
    VisualServerViewport *viewports() const { return VisualComponents::viewport; }
    VisualServerScene *scene() const { return VisualComponents::scene; }
    VisualServerCanvas::Item *item(RID p_item) const { return canvas()->canvas_item_owner.get(p_item); }
};

#endif // VEXEL_TESTS_RASTER_FIXTURE_H
