#include "servers/camera_server.h"

#include <gtest/gtest.h>

#include "servers/camera/camera_feed.h"
#include "tests/servers/visual/raster_fixture.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/signal_log.h"

namespace {

class CameraServerTest : public RasterFixture {
protected:
    CameraServer *server = nullptr;
    SignalLog *log = nullptr;

    void SetUp() override {
        RasterFixture::SetUp();
        server = memnew(CameraServer);
        log = memnew(SignalLog);
        log->listen(server, "camera_feed_added");
        log->listen(server, "camera_feed_removed");
    }
    void TearDown() override {
        memdelete(log);
        memdelete(server);
        RasterFixture::TearDown();
    }

    static Ref<CameraFeed> make_feed() {
        Ref<CameraFeed> feed;
        feed.instance();
        return feed;
    }
};

TEST_F(CameraServerTest, FeedIdsAreTheSmallestFreeOnes) {
    // Made before either is added: the same id.
    Ref<CameraFeed> early_a = make_feed();
    Ref<CameraFeed> early_b = make_feed();
    EXPECT_EQ(early_a->get_id(), 1);
    EXPECT_EQ(early_b->get_id(), 1);

    Ref<CameraFeed> f1 = make_feed();
    server->add_feed(f1);
    Ref<CameraFeed> f2 = make_feed();
    server->add_feed(f2);
    Ref<CameraFeed> f3 = make_feed();
    server->add_feed(f3);
    EXPECT_EQ(f3->get_id(), 3);
    server->remove_feed(f2);
    server->remove_feed(f2); // no longer listed: silent
    EXPECT_EQ(make_feed()->get_id(), 2);
    EXPECT_EQ(server->find_feed_by_id(3), f3);
    EXPECT_TRUE(server->find_feed_by_id(2).is_null());

    EXPECT_EQ(server->get_feed_count(), 2);
    const Array feeds = server->list_feeds();
    ASSERT_EQ(feeds.size(), 2);
    EXPECT_EQ(Object::cast_to<CameraFeed>(feeds[1].operator Object *()), f3.ptr());
    {
        ReportCounter reports;
        EXPECT_TRUE(server->get_feed(-1).is_null());
        EXPECT_TRUE(server->get_feed(server->get_feed_count()).is_null());
        server->add_feed(Ref<CameraFeed>());
        ASSERT_EQ(reports.count(), 3);
        EXPECT_EQ(reports.error(0), "Index p_index = -1 is out of bounds (feeds.size() = 2).");
        EXPECT_EQ(reports.error(2), "Condition \"p_feed.is_null()\" is true.");
    }
    EXPECT_EQ(log->entries, (std::vector<std::string>{"camera_feed_added(1)", "camera_feed_added(2)",
                                                      "camera_feed_added(3)", "camera_feed_removed(2)"}));
}

// A feed whose device does not open.
class BrokenFeed : public CameraFeed {
    VXCLASS(BrokenFeed, CameraFeed);

public:
    bool activate_device() override { return false; }
};

Ref<Image> make_image(int p_width, int p_height, Image::Format p_format) {
    Ref<Image> image;
    image.instance();
    image->create(p_width, p_height, false, p_format);
    return image;
}

TEST_F(CameraServerTest, FeedsTakeImagesOnlyWhileActive) {
    Ref<CameraFeed> feed = make_feed();
    EXPECT_EQ(feed->get_name(), "???");
    EXPECT_EQ(feed->get_data_type(), CameraFeed::FEED_RGB);
    EXPECT_EQ(feed->get_transform(), Transform2D(1, 0, 0, -1, 0, 1));
    const RID slot0 = feed->get_texture_rid(CameraServer::FEED_RGBA_IMAGE);
    const RID slot1 = feed->get_texture_rid(CameraServer::FEED_CBCR_IMAGE);
    ASSERT_TRUE(slot0.is_valid());
    ASSERT_TRUE(slot1.is_valid());

    feed->set_RGB_img(make_image(4, 2, Image::FORMAT_RGB8)); // inactive: dropped
    EXPECT_EQ(feed->get_allocated_width(), 0);

    Ref<BrokenFeed> broken;
    broken.instance();
    broken->set_active(true);
    EXPECT_FALSE(broken->is_active());

    feed->set_active(true);
    ASSERT_TRUE(feed->is_active());
    feed->set_RGB_img(make_image(4, 2, Image::FORMAT_RGB8));
    EXPECT_EQ(feed->get_allocated_width(), 4);
    EXPECT_EQ(feed->get_allocated_height(), 2);
    EXPECT_EQ(vs->texture_get_data(slot0)->get_width(), 4);
    EXPECT_EQ(vs->texture_get_format(slot0), Image::FORMAT_RGB8);

    feed->set_YCbCr_img(make_image(6, 2, Image::FORMAT_RGB8));
    EXPECT_EQ(feed->get_allocated_width(), 6);
    EXPECT_EQ(feed->get_data_type(), CameraFeed::FEED_YCBCR);

    // The CbCr plane is reallocated when its own size changes, even with the Y size unchanged.
    feed->set_YCbCr_imgs(make_image(8, 8, Image::FORMAT_R8), make_image(4, 4, Image::FORMAT_RG8));
    EXPECT_EQ(feed->get_data_type(), CameraFeed::FEED_YCBCR_SEP);
    EXPECT_EQ(vs->texture_get_flags(slot1), uint32_t(VisualServer::TEXTURE_FLAG_USED_FOR_STREAMING));
    feed->set_YCbCr_imgs(make_image(8, 8, Image::FORMAT_R8), make_image(8, 4, Image::FORMAT_RG8));
    EXPECT_EQ(feed->get_allocated_width(), 8);
    EXPECT_EQ(feed->get_allocated_cbcr_width(), 8);
    EXPECT_EQ(feed->get_allocated_cbcr_height(), 4);
    EXPECT_EQ(vs->texture_get_data(slot1)->get_width(), 8);

    {
        ReportCounter reports;
        feed->set_RGB_img(Ref<Image>());
        feed->set_YCbCr_imgs(make_image(1, 1, Image::FORMAT_R8), Ref<Image>());
        ASSERT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.error(0), "Condition \"p_rgb_img.is_null()\" is true.");
        EXPECT_EQ(reports.error(1), "Condition \"p_cbcr_img.is_null()\" is true.");
    }

    // allocate_texture does not look at the activity.
    feed->set_active(false);
    feed->allocate_texture(3, 3, Image::FORMAT_RGBA8, VisualServer::TEXTURE_TYPE_2D, CameraFeed::FEED_NOIMAGE);
    EXPECT_EQ(feed->get_allocated_width(), 3);
    EXPECT_EQ(feed->get_data_type(), CameraFeed::FEED_NOIMAGE);
    EXPECT_EQ(vs->texture_get_format(slot0), Image::FORMAT_RGBA8);
}

} // namespace
