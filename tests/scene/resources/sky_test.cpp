/*
 * Checks when and how a procedural sky paints its panorama, and which sizes the sky classes
 * accept. Property changes only queue an update; flushing the message queue runs it, on the
 * calling thread for the first image and on a worker for later ones. Tests therefore flush, or
 * wait with settle(), before they read the image. Painted pixels are compared as packed 32-bit
 * values, with pixel() reading them and packed() building the expected ones.
 */
#include "scene/resources/sky.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/object/message_queue.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

uint32_t pixel(const Ref<Image> &p_image, int p_x, int p_y) {
    const PoolVector<uint8_t> data = p_image->get_data();
    // Four bytes per pixel, rows top to bottom: in a 1024-wide image, pixel (500, 0) starts at
    // byte 2000. The cast makes the arithmetic 64-bit.
    const int64_t at = (int64_t(p_y) * p_image->get_width() + p_x) * 4;
    // The lowest byte comes first, which gives the same layout as the value returned by
    // pack_rgbe9995().
    return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24;
}

uint32_t packed(const Color &p_color, float p_energy) {
    // Energy scales the channels before packing; the packed word has a shared exponent and cannot
    // simply be multiplied afterwards.
    return Color(p_color.r * p_energy, p_color.g * p_energy, p_color.b * p_energy).pack_rgbe9995();
}

void flush() {
    MessageQueue::get_singleton()->flush();
}

// Flushes until the sky has no generation running or queued; false after 20 s.
bool settle(const Ref<ProceduralSky> &p_sky) {
    for (int i = 0; i < 2000; i++) {
        flush();
        // Both must be clear: a change made while the worker runs can leave another update queued
        // after it ends. The flush sits inside the loop because sleeping alone would never run a
        // queued update.
        if (!p_sky->is_worker_running() && !p_sky->is_update_queued()) {
            return true;
        }
        // 2000 rounds of 10 ms make up the 20 s limit.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

TEST(SkyTest, AProceduralSkyPaintsItsFirstImageAtTheNextFlush) {
    Ref<ProceduralSky> sky;
    sky.instance();
    EXPECT_EQ(sky->get_radiance_size(), Sky::RADIANCE_SIZE_128);
    EXPECT_EQ(sky->get_texture_size(), ProceduralSky::TEXTURE_SIZE_1024);
    EXPECT_EQ(sky->get_sky_top_color(), Color::hex(0xa5d6f1ff));
    EXPECT_FLOAT_EQ(sky->get_sun_latitude(), 35.0f);
    EXPECT_TRUE(sky->is_update_queued());
    EXPECT_TRUE(sky->get_panorama_image().is_null());
    // With both sun angles at 0 the sun leaves the checked pixels alone, so they hold plain sky
    // and ground colours.
    sky->set_sun_angle_min(0); // three changes before the flush: still one update
    sky->set_sun_angle_max(0);
    sky->set_sky_energy(2);
    flush();
    EXPECT_FALSE(sky->is_update_queued());
    EXPECT_FALSE(sky->is_worker_running()); // the first image is made on the calling thread
    const Ref<Image> image = sky->get_panorama_image();
    ASSERT_TRUE(image.is_valid());
    EXPECT_EQ(image->get_width(), 1024);
    EXPECT_EQ(image->get_height(), 512);
    EXPECT_EQ(image->get_format(), Image::FORMAT_RGBE9995);
    // Row 0 looks straight up (the sky's top colour in linear light), the last row straight down.
    EXPECT_EQ(pixel(image, 0, 0), packed(Color::hex(0xa5d6f1ff).to_linear(), 2));
    // All of row 0 looks in the same direction, so the column makes no difference.
    EXPECT_EQ(pixel(image, 500, 0), packed(Color::hex(0xa5d6f1ff).to_linear(), 2));
    // The ground keeps energy 1: the sky energy of 2 set above does not reach it.
    EXPECT_EQ(pixel(image, 300, 511), packed(Color::hex(0x282f36ff).to_linear(), 1));
}

TEST(SkyTest, TheSunIsPaintedWhereItStands) {
    ProceduralSky::Params params;
    params.texture_size = ProceduralSky::TEXTURE_SIZE_256;
    params.sun_latitude = 90; // straight up
    params.sun_color = Color(1, 0.5f, 0.25f);
    // The generator is static and takes all it needs from the params, so no sky object or flush is
    // involved.
    Ref<Image> image = ProceduralSky::generate_sky_image(params);
    ASSERT_EQ(image->get_width(), 256);
    EXPECT_EQ(pixel(image, 17, 0), Color(1, 0.5f, 0.25f).pack_rgbe9995()); // not converted to linear
    params.sun_energy = 0;
    image = ProceduralSky::generate_sky_image(params);
    // The sun replaces the sky colour at its centre instead of adding to it: at energy 0 the pixel
    // turns black, not sky-coloured.
    EXPECT_EQ(pixel(image, 17, 0), Color(0, 0, 0).pack_rgbe9995());
}

TEST(SkyTest, ChangesAfterTheFirstImageRegenerateOnTheWorker) {
    Ref<ProceduralSky> sky;
    sky.instance();
    sky->set_texture_size(ProceduralSky::TEXTURE_SIZE_256);
    sky->set_sun_angle_min(0);
    sky->set_sun_angle_max(0);
    flush();
    ASSERT_TRUE(sky->get_panorama_image().is_valid());
    sky->set_sky_energy(2);
    flush(); // starts the worker
    sky->set_sky_energy(3); // while it runs, or just after: either way a later image has 3
    // The worker may still hold the image with energy 2, so reading the panorama before everything
    // has settled could give the older result.
    ASSERT_TRUE(settle(sky));
    const Ref<Image> image = sky->get_panorama_image();
    ASSERT_TRUE(image.is_valid());
    EXPECT_EQ(image->get_width(), 256);
    EXPECT_EQ(pixel(image, 0, 0), packed(Color::hex(0xa5d6f1ff).to_linear(), 3));
}

TEST(SkyTest, SizesOutsideTheirTablesAreRefused) {
    Ref<ProceduralSky> sky;
    sky.instance();
    ReportCounter reports;
    // 5 equals TEXTURE_SIZE_MAX and is thus the first value past the table; 7 is the same for the
    // radiance sizes.
    sky->set_texture_size(ProceduralSky::TextureSize(5));
    sky->set_radiance_size(Sky::RadianceSize(7));
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Index p_size = 5 is out of bounds (TEXTURE_SIZE_MAX = 5).");
    EXPECT_EQ(reports.error(1), "Index p_size = 7 is out of bounds (RADIANCE_SIZE_MAX = 7).");
    // The worker's completion call is made directly with no image; it must be refused with a third
    // report.
    sky->_thread_done(Ref<Image>());
    EXPECT_EQ(reports.error(2), "Condition \"p_image.is_null()\" is true.");
    // Creating the sky queued an update. It is run here, while the sky is alive, and must add no
    // report to the count checked below.
    flush();

    Ref<PanoramaSky> panorama;
    panorama.instance();
    panorama->set_radiance_size(Sky::RADIANCE_SIZE_2048); // beyond the hint, accepted
    EXPECT_EQ(panorama->get_radiance_size(), Sky::RADIANCE_SIZE_2048);
    panorama->set_panorama(Ref<Texture>());
    EXPECT_EQ(reports.count(), 3);
    // Sky is an abstract base, so ClassDB hands out no object for it.
    EXPECT_EQ(ClassDB::instance("Sky"), nullptr);
}
