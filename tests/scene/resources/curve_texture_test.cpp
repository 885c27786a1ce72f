/*
 * Checks how the curve and gradient textures turn their source resource into pixels, and when they
 * do so. Two update styles are contrasted: CurveTexture regenerates inside the call that changes
 * it, while the gradient textures can leave a rebuild in the message queue, so those tests call
 * flush() before reading the result. Results are read either from the visual server or from the
 * texture's own image, then compared as raw floats or bytes. Signal counts come from one shared
 * event log, so a counter has to be created after the setup whose signals should not be counted.
 */
#include "scene/resources/curve_texture.h"

#include <gtest/gtest.h>

#include "core/object/message_queue.h"
#include "servers/visual_server.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Reads the image back through the texture's RID, so the tests see what the server holds.
// CurveTexture returns a null get_data(), which leaves this as the way to inspect its samples.
Ref<Image> server_image(const Ref<Texture> &p_texture) {
    return VisualServer::get_singleton()->texture_get_data(p_texture->get_rid());
}

// The server image's bytes of pixel (x, y), RGBA8.
std::vector<int> pixel_bytes(const Ref<Image> &p_image, int p_x, int p_y = 0) {
    const PoolVector<uint8_t> data = p_image->get_data();
    // Rows are stored one after another at four bytes per pixel: pixel (3, 1) of an image 4 wide
    // starts at (3 + 1 * 4) * 4 = 28. An image in another format, such as RGBAF, would be read at
    // the wrong offsets.
    const int at = (p_x + p_y * p_image->get_width()) * 4;
    return { data[at], data[at + 1], data[at + 2], data[at + 3] };
}

// Reads sample p_x of the first row of a single-channel float image. The bytes are copied into a
// float because reading them through a cast pointer would break the aliasing rules.
float float_sample(const Ref<Image> &p_image, int p_x) {
    const PoolVector<uint8_t> data = p_image->get_data();
    float value;
    memcpy(&value, data.read().ptr() + p_x * sizeof(float), sizeof(float));
    return value;
}

// Counts "changed" of a resource for the test's scope.
struct ChangedCount {
    SignalLogger *logger = memnew(SignalLogger);
    explicit ChangedCount(Object *p_source) {
        logger->watch(p_source, "changed", "changed");
        // The log is shared, so events left by earlier code would otherwise be counted here. For
        // the same reason a second counter in the same scope would wipe the first one's count.
        event_log().clear();
    }
    // The tests declare the counter after the texture, so the logger is deleted while the
    // texture's Ref is still held.
    ~ChangedCount() { memdelete(logger); }
    size_t count() const { return event_log().events.size(); }
};

// Runs the deferred calls now, since no main loop does it during a test. Queued gradient rebuilds
// happen here.
void flush() {
    MessageQueue::get_singleton()->flush();
}

} // namespace

// -- CurveTexture -----------------------------------------------------------------------------------

TEST(CurveTextureTest, ANewTextureHasNoStorageAndFixedAnswers) {
    Ref<CurveTexture> texture;
    texture.instance();
    EXPECT_EQ(texture->get_width(), 2048);
    EXPECT_EQ(texture->get_height(), 1);
    EXPECT_TRUE(server_image(texture).is_null());
    EXPECT_FALSE(texture->has_alpha());
    // The 7 passed in does not come back: the getter answers 4, and the server reports the same
    // value once storage exists.
    texture->set_flags(7);
    EXPECT_EQ(texture->get_flags(), 4u);
    EXPECT_EQ(texture->get_base_extension(), "curvetex");
    // The server had no image up to this point; setting a width is enough to create one, even
    // without a curve.
    texture->set_width(64);
    EXPECT_TRUE(texture->get_data().is_null()); // keeps no image of its own

    // No curve: 64 samples of 0 in a single-channel float image.
    const Ref<Image> image = server_image(texture);
    ASSERT_TRUE(image.is_valid());
    EXPECT_EQ(image->get_format(), Image::FORMAT_RF);
    EXPECT_EQ(image->get_width(), 64);
    EXPECT_EQ(image->get_height(), 1);
    EXPECT_EQ(float_sample(image, 0), 0.0f);
    EXPECT_EQ(float_sample(image, 63), 0.0f);
    EXPECT_EQ(VisualServer::get_singleton()->texture_get_flags(texture->get_rid()), 4u);
}

TEST(CurveTextureTest, WidthsOutsideTheRangeAreRefused) {
    Ref<CurveTexture> texture;
    texture.instance();
    // Sets the lowest accepted width before the counter exists, so its signal is not counted.
    texture->set_width(32);
    ChangedCount changed(texture.ptr());
    ReportCounter reports;
    // 16 is under the lower bound and 4097 is one over the upper. Each reports an error, keeps the
    // width at 32 and emits nothing, while 4096 itself is accepted below.
    texture->set_width(16);
    texture->set_width(4097);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"p_width < 32 || p_width > 4096\" is true.");
    EXPECT_EQ(texture->get_width(), 32);
    EXPECT_EQ(changed.count(), 0u);
    texture->set_width(4096);
    EXPECT_EQ(changed.count(), 1u);
    EXPECT_EQ(server_image(texture)->get_width(), 4096);
}

TEST(CurveTextureTest, SamplesFollowTheCurveAtOnce) {
    Ref<CurveTexture> texture;
    texture.instance();
    texture->set_width(32);
    // A ramp from 0 to 32 over the offsets, baked at 32 samples: sample i of the texture reads
    // the bake at i / 32, which is baked sample i.
    Ref<Curve> ramp;
    ramp.instance();
    ramp->set_bake_resolution(32);
    // The facing tangents of both points equal the slope, 32 over an offset of 1, so the curve
    // between them is a straight line and sample 16 can be expected to be 16.
    ramp->add_point(Vector2(0, 0), 0, 32);
    ramp->add_point(Vector2(1, 32), 32, 0);
    ChangedCount changed(texture.ptr());
    texture->set_curve(ramp);
    texture->set_curve(ramp); // the same curve: nothing
    EXPECT_EQ(changed.count(), 1u);
    Ref<Image> image = server_image(texture);
    EXPECT_EQ(float_sample(image, 0), 0.0f);
    EXPECT_NEAR(float_sample(image, 16), 16.0f, 1e-4);
    EXPECT_EQ(float_sample(image, 31), 32.0f); // the last sample is offset 31/32, baked as the end

    // A change of the curve regenerates before its signal returns.
    ramp->set_point_value(0, 8);
    // The first signal came from set_curve, the second from this edit. No flush is needed before
    // reading the new sample.
    EXPECT_EQ(changed.count(), 2u);
    EXPECT_EQ(float_sample(server_image(texture), 0), 8.0f);

    texture->set_curve(Ref<Curve>());
    EXPECT_EQ(float_sample(server_image(texture), 16), 0.0f);
    ramp->set_point_value(0, 9); // disconnected
    // The third signal is from clearing the curve. The later edit of the ramp adds none, which
    // shows that the texture let go of the old curve.
    EXPECT_EQ(changed.count(), 3u);
}

TEST(CurveTextureTest, TheDefaultCurveIsFlatAtOne) {
    Ref<CurveTexture> texture;
    texture.instance();
    texture->ensure_default_curve(0, 1);
    Ref<Curve> curve = texture->get_curve();
    ASSERT_TRUE(curve.is_valid());
    ASSERT_EQ(curve->get_point_count(), 2);
    EXPECT_EQ(curve->get_point_position(0), Vector2(0, 1));
    EXPECT_EQ(curve->get_point_position(1), Vector2(1, 1));
    EXPECT_EQ(curve->get_min_value(), 0.0f);
    EXPECT_EQ(curve->get_max_value(), 1.0f);
    // A curve is already set, so the call keeps it and ignores the new range.
    texture->ensure_default_curve(5, 2);
    EXPECT_EQ(texture->get_curve(), curve);

    Ref<CurveTexture> crossed;
    crossed.instance();
    // With the minimum above the maximum, the minimum wins: 5 is kept and the maximum ends up 0.01
    // above it.
    crossed->ensure_default_curve(5, 2);
    EXPECT_EQ(crossed->get_curve()->get_min_value(), 5.0f);
    EXPECT_EQ(crossed->get_curve()->get_max_value(), 5.01f);
}

// -- GradientTexture --------------------------------------------------------------------------------

TEST(GradientTextureTest, TheStripSamplesTheGradientEndToEnd) {
    Ref<GradientTexture> texture;
    texture.instance();
    EXPECT_TRUE(texture->is_update_pending()); // queued from birth
    flush();
    EXPECT_FALSE(texture->is_update_pending());
    EXPECT_TRUE(texture->get_data().is_null()); // no gradient: nothing built
    EXPECT_TRUE(texture->has_alpha());
    EXPECT_EQ(texture->get_flags(), 4u);

    texture->set_width(256);
    // Clears the rebuild queued by the width change, so that it cannot add to the count below.
    flush();
    Ref<Gradient> gradient;
    gradient.instance();
    ChangedCount changed(texture.ptr());
    texture->set_gradient(gradient);
    texture->set_gradient(gradient);
    // Assigning a gradient builds at once, without a flush. The second assignment passes the same
    // gradient and emits nothing.
    EXPECT_EQ(changed.count(), 2u); // the build and the setter's own, once
    Ref<Image> image = texture->get_data();
    ASSERT_TRUE(image.is_valid());
    EXPECT_EQ(image->get_format(), Image::FORMAT_RGBA8);
    EXPECT_EQ(image->get_width(), 256);
    EXPECT_EQ(image->get_height(), 1);
    EXPECT_EQ(pixel_bytes(image, 0), std::vector<int>({ 0, 0, 0, 255 }));
    // Pixel x samples offset x / (width - 1), so pixel 255 of 256 lands exactly on offset 1 and
    // shows the last stop.
    EXPECT_EQ(pixel_bytes(image, 255), std::vector<int>({ 255, 255, 255, 255 }));
    EXPECT_EQ(pixel_bytes(image, 128), std::vector<int>({ 128, 128, 128, 255 })); // 128/255 x 255
    EXPECT_EQ(pixel_bytes(image, 1), std::vector<int>({ 1, 1, 1, 255 }));        // float(1/255) x 255 is just above 1

    // An edit of the gradient rebuilds at once; no stops: opaque black everywhere.
    gradient->set_offsets(PoolRealArray());
    image = texture->get_data();
    EXPECT_EQ(pixel_bytes(image, 255), std::vector<int>({ 0, 0, 0, 255 }));
}

TEST(GradientTextureTest, WidthChangesQueueOneRebuild) {
    Ref<GradientTexture> texture;
    texture.instance();
    Ref<Gradient> gradient;
    gradient.instance();
    texture->set_gradient(gradient);
    // Empties the queue first, so the single signal counted below can only come from the width
    // changes.
    flush();
    ChangedCount changed(texture.ptr());
    texture->set_width(2);
    texture->set_width(3);
    texture->set_width(2);
    EXPECT_TRUE(texture->is_update_pending());
    EXPECT_EQ(changed.count(), 0u);
    flush();
    // Three width changes share one pending rebuild, which uses the width in force when the queue
    // runs, here 2.
    EXPECT_EQ(changed.count(), 1u);
    const Ref<Image> image = texture->get_data();
    ASSERT_EQ(image->get_width(), 2);
    EXPECT_EQ(pixel_bytes(image, 0), std::vector<int>({ 0, 0, 0, 255 }));
    EXPECT_EQ(pixel_bytes(image, 1), std::vector<int>({ 255, 255, 255, 255 }));

    // One pixel samples the start; no width is refused silently.
    texture->set_width(1);
    flush();
    EXPECT_EQ(pixel_bytes(texture->get_data(), 0), std::vector<int>({ 0, 0, 0, 255 }));
    ReportCounter reports;
    texture->set_width(0);
    texture->set_width(-5);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(texture->get_width(), 1);
}

// -- GradientTexture2D ------------------------------------------------------------------------------

TEST(GradientTexture2DTest, Defaults) {
    Ref<GradientTexture2D> texture;
    texture.instance();
    EXPECT_EQ(texture->get_width(), 64);
    EXPECT_EQ(texture->get_height(), 64);
    EXPECT_EQ(texture->get_fill(), GradientTexture2D::FILL_LINEAR);
    EXPECT_EQ(texture->get_fill_from(), Vector2(0, 0));
    EXPECT_EQ(texture->get_fill_to(), Vector2(1, 0));
    EXPECT_EQ(texture->get_repeat(), GradientTexture2D::REPEAT_NONE);
    EXPECT_FALSE(texture->is_using_hdr());
    EXPECT_EQ(texture->get_flags(), 7u);
    EXPECT_TRUE(texture->has_alpha());
    EXPECT_TRUE(texture->is_update_pending());
    ChangedCount changed(texture.ptr());
    // The counter starts before the flush, so it would catch a signal from a rebuild that had
    // nothing to build.
    flush(); // no gradient: only the flag clears
    EXPECT_FALSE(texture->is_update_pending());
    EXPECT_EQ(changed.count(), 0u);
}

TEST(GradientTexture2DTest, OffsetsByFillAndRepeat) {
    Ref<GradientTexture2D> texture;
    texture.instance();
    texture->set_width(5);
    texture->set_height(3);
    // The fill runs from (0, 0) to (1, 0), so only x matters: with a width of 5 the offset is x /
    // 4, and row 2 gives the same values as any other.
    for (int x = 0; x < 5; x++) {
        EXPECT_EQ(texture->_get_gradient_offset_at(x, 2), 0.25f * x) << x;
    }

    texture->set_fill_from(Vector2(0.5f, 0));
    struct LinearCase {
        GradientTexture2D::Repeat repeat;
        int x;
        float offset;
    };
    // The fill now starts halfway, so the raw offset is (x / 4 - 0.5) / 0.5. For x = 1 that is
    // -0.5, which clamps to 0, wraps to 0.5 or mirrors to 0.5; for x = 0 it is -1, which mirrors
    // to 1. A repeat value outside the enum leaves the raw -1 untouched.
    const LinearCase linear[] = {
        { GradientTexture2D::REPEAT_NONE, 1, 0 },   { GradientTexture2D::REPEAT_NONE, 4, 1 },
        { GradientTexture2D::REPEAT, 1, 0.5f },     { GradientTexture2D::REPEAT_MIRROR, 1, 0.5f },
        { GradientTexture2D::REPEAT_MIRROR, 0, 1 }, { (GradientTexture2D::Repeat)9, 0, -1 },
    };
    for (const LinearCase &c : linear) {
        texture->set_repeat(c.repeat);
        EXPECT_FLOAT_EQ(texture->_get_gradient_offset_at(c.x, 0), c.offset) << c.repeat << " " << c.x;
    }

    texture->set_width(3);
    texture->set_height(3);
    texture->set_fill(GradientTexture2D::FILL_RADIAL);
    texture->set_fill_from(Vector2(0.5f, 0.5f));
    texture->set_fill_to(Vector2(1, 0.5f));
    struct RadialCase {
        GradientTexture2D::Repeat repeat;
        int x, y;
        float offset;
    };
    // The centre is the middle pixel and the radius 0.5. Pixel (1, 0) is 0.5 away, so its offset
    // is 1. Corner (0, 0) is 0.7071 away, a raw 1.41421, which clamps to 1, wraps to 0.41421 or
    // mirrors to 2 - 1.41421 = 0.58579.
    const RadialCase radial[] = {
        { GradientTexture2D::REPEAT_NONE, 1, 1, 0 },         { GradientTexture2D::REPEAT_NONE, 1, 0, 1 },
        { GradientTexture2D::REPEAT_NONE, 0, 0, 1 },         { GradientTexture2D::REPEAT, 0, 0, 0.41421354f },
        { GradientTexture2D::REPEAT_MIRROR, 0, 0, 0.58578646f },
    };
    for (const RadialCase &c : radial) {
        texture->set_repeat(c.repeat);
        EXPECT_NEAR(texture->_get_gradient_offset_at(c.x, c.y), c.offset, 1e-6) << c.repeat << " " << c.x;
    }

    // Start and end coincide, so there is no length to divide by; the offset is 0.
    texture->set_fill_to(Vector2(0.5f, 0.5f));
    EXPECT_EQ(texture->_get_gradient_offset_at(0, 0), 0.0f);
    texture->set_width(1);
    texture->set_fill(GradientTexture2D::FILL_LINEAR);
    texture->set_fill_from(Vector2(0, 0));
    texture->set_fill_to(Vector2(1, 0));
    EXPECT_EQ(texture->_get_gradient_offset_at(0, 2), 0.0f); // u = 0 when one pixel wide
}

TEST(GradientTexture2DTest, PixelsAndTheirFormats) {
    Ref<GradientTexture2D> texture;
    texture.instance();
    texture->set_width(4);
    texture->set_height(2);
    Ref<Gradient> gradient;
    gradient.instance();
    // Both stops get the same colour, so every pixel must match it and the checks depend only on
    // the conversion to each format.
    gradient->set_color(0, Color(0.999f, 1.5f, 0, 1));
    gradient->set_color(1, Color(0.999f, 1.5f, 0, 1));
    texture->set_gradient(gradient);
    ChangedCount changed(texture.ptr());
    texture->set_width(4); // still queues, but only one rebuild is pending
    flush();
    EXPECT_EQ(changed.count(), 1u);
    Ref<Image> image = texture->get_data();
    ASSERT_TRUE(image.is_valid());
    EXPECT_EQ(image->get_format(), Image::FORMAT_RGBA8);
    EXPECT_EQ(image->get_width(), 4);
    EXPECT_EQ(image->get_height(), 2);
    // The last pixel, at (3, 1). Bytes are truncated, not rounded: 0.999 * 255 = 254.7 gives 254.
    // The 1.5 is clamped to 255.
    EXPECT_EQ(pixel_bytes(image, 3, 1), std::vector<int>({ 254, 255, 0, 255 }));

    texture->set_use_hdr(true);
    flush();
    image = texture->get_data();
    EXPECT_EQ(image->get_format(), Image::FORMAT_RGBAF);
    // The image must be locked around get_pixel(). The float format keeps 1.5, which the byte
    // format clamped.
    image->lock();
    EXPECT_EQ(image->get_pixel(2, 1), Color(0.999f, 1.5f, 0, 1));
    image->unlock();
    // Setting the value it already has queues nothing.
    texture->set_use_hdr(true);
    EXPECT_FALSE(texture->is_update_pending());

    // The gradient's own edits queue a rebuild too.
    gradient->set_color(0, Color(1, 0, 0, 1));
    EXPECT_TRUE(texture->is_update_pending());
    flush();

    // The stored flags are reported; the server gets 4 at every rebuild.
    texture->set_flags(0);
    // Setting the flags reaches the server at once, without a flush; the rebuild after the width
    // change then replaces them there.
    EXPECT_EQ(VisualServer::get_singleton()->texture_get_flags(texture->get_rid()), 0u);
    texture->set_width(5);
    flush();
    EXPECT_EQ(VisualServer::get_singleton()->texture_get_flags(texture->get_rid()), 4u);
    EXPECT_EQ(texture->get_flags(), 0u);

    // No stops: filled with opaque black; sizes the image cannot take are refused.
    gradient->set_offsets(PoolRealArray());
    // Returns to RGBA8, the layout pixel_bytes() expects. The width is 5 by now, so (4, 1) is the
    // last pixel.
    texture->set_use_hdr(false);
    flush();
    EXPECT_EQ(pixel_bytes(texture->get_data(), 4, 1), std::vector<int>({ 0, 0, 0, 255 }));
    ReportCounter reports;
    texture->set_height(0);
    flush();
    EXPECT_EQ(reports.count(), 1);
    // The failed rebuild leaves the previous image in place, still 2 high, after a single error
    // report.
    EXPECT_EQ(texture->get_data()->get_height(), 2);
}
