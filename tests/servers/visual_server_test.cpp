#include "servers/visual_server.h"

#include <gtest/gtest.h>

#include "tests/servers/visual/raster_fixture.h"

namespace {

class VisualServerTest : public RasterFixture {};

TEST_F(VisualServerTest, ConstructionDefinesTheRenderingSettings) {
    EXPECT_EQ(int(settings->get_setting("rendering/limits/time/time_rollover_secs")), 3600);
    EXPECT_EQ(settings->get_setting("rendering/limits/time/time_rollover_secs").get_type(), Variant::INT);
    EXPECT_EQ(String(settings->get_setting("rendering/quality/depth_prepass/disable_for_vendors")),
              "PowerVR,Mali,Adreno,Apple");
    EXPECT_EQ(bool(settings->get_setting("rendering/vram_compression/import_s3tc")), true);
    EXPECT_DOUBLE_EQ(double(settings->get_setting("rendering/batching/parameters/colored_vertex_format_threshold")),
                     0.25);
    EXPECT_EQ(int(settings->get_setting("rendering/quality/shadow_atlas/size.mobile")), 2048);
}

TEST_F(VisualServerTest, AProjectValueOutlivesTheDefault) {
    vs->finish();
    memdelete(vs);
    settings->set_setting("rendering/misc/mesh_storage/split_stream", true);
    vs = memnew(VisualServerRaster);
    vs->init();
    EXPECT_EQ(bool(settings->get_setting("rendering/misc/mesh_storage/split_stream")), true);
}

TEST_F(VisualServerTest, TheSingletonGoesWithTheServer) {
    vs->finish();
    memdelete(vs);
    EXPECT_EQ(VisualServer::get_singleton(), nullptr);
    vs = memnew(VisualServerRaster);
    vs->init();
    EXPECT_EQ(VisualServer::get_singleton(), vs);
}

TEST_F(VisualServerTest, TheInterfaceImplementsItsOwnHelpers) {
    // instance_create2 goes through the server's own operations: three changes counted.
    const RID instance = vs->instance_create2(RID(), RID());
    EXPECT_TRUE(vs->has_changed(VisualServer::CHANGED_PRIORITY_HIGH));
    const RID white = vs->get_white_texture();
    EXPECT_EQ(vs->get_white_texture(), white);
    EXPECT_EQ(vs->texture_get_format(white), Image::FORMAT_RGB8);
    vs->free(instance);
}

} // namespace
