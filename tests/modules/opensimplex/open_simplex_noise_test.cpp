/*
 * Checks a noise resource as a function of its parameters, then a texture that is generated from
 * it through the message queue and a worker thread. The resource tests hold no stored noise
 * values: they compare queries with one another, with octaves summed by hand, or with the bytes of
 * a generated image. In the texture tests, setters only request a generation. A flush of the queue
 * starts it or delivers its result, and the count of "changed" signals in a SignalLog shows how
 * many generations have ended.
 */
#include "modules/opensimplex/open_simplex_noise.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "core/object/class_db.h"
#include "core/object/message_queue.h"
#include "modules/opensimplex/noise_texture.h"
#include "tests/test_utils/report_counter.h"
#include "tests/scene/class_defaults_test_utils.h"
#include "tests/test_utils/signal_log.h"

namespace {

// Both make_noise and the texture fixture call this, so each registration first asks ClassDB and
// repeated calls register nothing twice.
void ensure_registered() {
    if (!ClassDB::class_exists("OpenSimplexNoise")) {
        ClassDB::register_class<OpenSimplexNoise>();
    }
    if (!ClassDB::class_exists("SignalLog")) {
        ClassDB::register_class<SignalLog>();
    }
    if (!ClassDB::class_exists("NoiseTexture")) {
        ClassDB::register_class<NoiseTexture>();
    }
}

Ref<OpenSimplexNoise> make_noise() {
    ensure_registered();
    Ref<OpenSimplexNoise> noise;
    noise.instance();
    return noise;
}

TEST(OpenSimplexNoiseTest, DefaultsAndSetterRules) {
    Ref<OpenSimplexNoise> noise = make_noise();
    EXPECT_EQ(noise->get_seed(), 0);
    EXPECT_EQ(noise->get_octaves(), 3);
    EXPECT_EQ(noise->get_period(), 64.0f);
    EXPECT_EQ(noise->get_persistence(), 0.5f);
    EXPECT_EQ(noise->get_lacunarity(), 2.0f);

    // Listening starts before the first setter, so the counts below are running totals for the
    // whole test.
    SignalLog log;
    log.listen(noise.ptr(), "changed");
    {
        ReportCounter reports;
        // Too many octaves are refused outright: one report, the old 3 kept and no signal. Too few
        // are treated differently below, where the value is raised to 1 without a report being
        // expected.
        noise->set_octaves(10);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Condition \"p_octaves > MAX_OCTAVES\" is true.");
        EXPECT_EQ(reports.last().message,
                  "The number of OpenSimplexNoise octaves is limited to 9; ignoring the new value.");
    }
    EXPECT_EQ(noise->get_octaves(), 3);
    EXPECT_EQ((int)log.entries.size(), 0);
    noise->set_octaves(0);
    EXPECT_EQ(noise->get_octaves(), 1);
    noise->set_octaves(-5);
    EXPECT_EQ(noise->get_octaves(), 1); // -5 differs from 1, so it is stored (raised to 1) and emits
    // One signal comes from 0 (stored as 1 in place of 3) and one from -5. The setter compares the
    // raw argument with the stored value before raising it, so -5 counts as a change although the
    // result is 1 again.
    EXPECT_EQ((int)log.entries.size(), 2);
    noise->set_octaves(1); // unchanged: no signal
    noise->set_period(64.0f);
    EXPECT_EQ((int)log.entries.size(), 2);
    noise->set_period(NAN); // NaN always counts as a change
    noise->set_period(NAN);
    // NaN is unequal even to itself, so the second call passes the "has it changed" comparison
    // too: 2 earlier signals + 2 = 4.
    EXPECT_EQ((int)log.entries.size(), 4);
}

TEST(OpenSimplexNoiseTest, OctaveSumAndQueryForms) {
    Ref<OpenSimplexNoise> noise = make_noise();
    noise->set_octaves(1);
    // A period of 1 leaves the coordinates unscaled, so the second octave's sampling point can be
    // written below as plainly (2x, 2y).
    noise->set_period(1.0f);
    Ref<OpenSimplexNoise> two = make_noise();
    two->set_octaves(2);
    two->set_period(1.0f);
    two->set_persistence(0.5f);
    two->set_lacunarity(2.0f);
    // Octave 1 of the seed-0 resource is context 1, seeded 2: the first octave of a seed-2 one.
    Ref<OpenSimplexNoise> second = make_noise();
    second->set_seed(2);
    second->set_octaves(1);
    second->set_period(1.0f);

    bool varies = false;
    for (int i = 0; i < 50; i++) {
        const float x = i * 0.37f - 3.0f;
        const float y = i * 0.21f + 1.5f;
        const float first = noise->get_noise_2d(x, y);
        // Two octaves: (v0 + 0.5 v1(2x, 2y)) / 1.5.
        const float expected = (first + second->get_noise_2d(2.0f * x, 2.0f * y) * 0.5f) / 1.5f;
        EXPECT_FLOAT_EQ(two->get_noise_2d(x, y), expected) << i;
        // The one-dimensional query is the two-dimensional one along the line y = 1, not y = 0.
        // The forms compared here must agree to the last bit, whereas the octave sum above is
        // allowed a few units of rounding.
        EXPECT_EQ(noise->get_noise_1d(x), noise->get_noise_2d(x, 1.0f));
        EXPECT_EQ(noise->get_noise_2dv(Vector2(x, y)), first);
        EXPECT_EQ(noise->get_noise_3dv(Vector3(x, y, 0.5f)), noise->get_noise_3d(x, y, 0.5f));
        EXPECT_LE(std::fabs(first), 1.05f);
        EXPECT_LE(std::fabs(noise->get_noise_4d(x, y, x, y)), 1.05f);
        // Noise that returned one constant c would satisfy the octave sum, since (c + 0.5c) / 1.5
        // = c, and the other equalities as well. This flag makes sure that the value really
        // depends on the point.
        varies = varies || first != noise->get_noise_2d(0.0f, 0.0f);
    }
    EXPECT_TRUE(varies);

    // Smooth: a tiny step changes the value a little.
    EXPECT_NEAR(noise->get_noise_3d(0.3f, 0.4f, 0.5f), noise->get_noise_3d(0.3001f, 0.4f, 0.5f), 1e-2);
    // Non-finite points give a value, not a crash.
    EXPECT_EQ(noise->get_noise_2d(INFINITY, 0.0f), 0.0f);
}

TEST(OpenSimplexNoiseTest, SeedsWrapAndEqualParametersAgree) {
    Ref<OpenSimplexNoise> a = make_noise();
    Ref<OpenSimplexNoise> b = make_noise();
    // This is the largest 32-bit signed seed, so adding anything for a later octave has to wrap.
    a->set_seed(2147483647);
    b->set_seed(2147483647);
    EXPECT_EQ(a->get_noise_3d(10.5f, -3.25f, 7.0f), b->get_noise_3d(10.5f, -3.25f, 7.0f));
    // Octave 1 of seed 2147483647 is seeded -2147483647 after the 32-bit wrap.
    a->set_octaves(2);
    a->set_period(1.0f);
    Ref<OpenSimplexNoise> wrapped = make_noise();
    wrapped->set_seed(-2147483647);
    wrapped->set_octaves(1);
    wrapped->set_period(1.0f);
    Ref<OpenSimplexNoise> first = make_noise();
    first->set_seed(2147483647);
    first->set_octaves(1);
    first->set_period(1.0f);
    // Each octave's seed is 2 above the one before: 2147483647 + 2 = 2147483649, which less 2^32
    // is -2147483647. Resource a keeps the default lacunarity 2 and persistence 0.5, hence the
    // doubled point (1.4, 0.4), the weight 0.5 and the divisor 1.5.
    const float expected =
            (first->get_noise_2d(0.7f, 0.2f) + wrapped->get_noise_2d(1.4f, 0.4f) * 0.5f) / 1.5f;
    EXPECT_FLOAT_EQ(a->get_noise_2d(0.7f, 0.2f), expected);

    b->set_seed(5);
    EXPECT_NE(a->get_noise_4d(1.1f, 2.2f, 3.3f, 4.4f), b->get_noise_4d(1.1f, 2.2f, 3.3f, 4.4f));
}

// The expected bytes fit (v * 0.5 + 0.5) * 255, cut to an integer and clamped: 0 gives 127.5 and
// so 127, while 2 gives 382.5 and is held at 255.
TEST(OpenSimplexNoiseTest, NoiseBytes) {
    EXPECT_EQ(OpenSimplexNoise::noise_byte(1.0f), 255);
    EXPECT_EQ(OpenSimplexNoise::noise_byte(0.0f), 127);
    EXPECT_EQ(OpenSimplexNoise::noise_byte(-1.0f), 0);
    EXPECT_EQ(OpenSimplexNoise::noise_byte(2.0f), 255);
    EXPECT_EQ(OpenSimplexNoise::noise_byte(-3.0f), 0);
}

TEST(OpenSimplexNoiseTest, ImagesHoldTheBytesOfTheirQueries) {
    Ref<OpenSimplexNoise> noise = make_noise();
    const Vector2 offset(3.5f, -2.0f);
    // Width and height differ so that swapped rows and columns would show. Pixel (j, i) samples
    // the noise at (j + 3.5, i - 2) and is stored at byte i * 7 + j.
    Ref<Image> image = noise->get_image(7, 5, offset);
    ASSERT_TRUE(image.is_valid());
    EXPECT_EQ(image->get_width(), 7);
    EXPECT_EQ(image->get_height(), 5);
    EXPECT_EQ(image->get_format(), Image::FORMAT_L8);
    EXPECT_FALSE(image->has_mipmaps());
    PoolVector<uint8_t> data = image->get_data();
    for (int i = 0; i < 5; i++) {
        for (int j = 0; j < 7; j++) {
            EXPECT_EQ(data[i * 7 + j], OpenSimplexNoise::noise_byte(noise->get_noise_2d(j + offset.x, i + offset.y)));
        }
    }

    const int size = 16;
    Ref<Image> seamless = noise->get_seamless_image(size);
    ASSERT_TRUE(seamless.is_valid());
    EXPECT_EQ(seamless->get_width(), size);
    EXPECT_EQ(seamless->get_height(), size);
    PoolVector<uint8_t> tiles = seamless->get_data();
    // A seamless image walks two circles in 4D space, one for columns and one for rows, so that
    // the last pixel of a row or column leads back to the first. The circumference equals the
    // size: for 16 the radius is about 2.55 and one pixel is one unit of arc. Column 3 lies at
    // 3/16 of a turn (67.5 degrees), row 5 at 5/16 (112.5 degrees).
    const float radius = (float)(size / 6.283185307179586);
    const float angle = (float)((double)(3.0f / size) * 6.283185307179586);
    const float angle_row = (float)((double)(5.0f / size) * 6.283185307179586);
    // The bytes are compared without tolerance, so the float and double steps above matter: a
    // different rounding could tip a value into the neighbouring byte.
    EXPECT_EQ(tiles[5 * size + 3],
              OpenSimplexNoise::noise_byte(noise->get_noise_4d(radius * std::sin(angle), radius * std::cos(angle),
                                                              radius * std::sin(angle_row),
                                                              radius * std::cos(angle_row))));
}

TEST(OpenSimplexNoiseTest, ImageSizesOutsideWhatAnImageHoldsAreRefused) {
    Ref<OpenSimplexNoise> noise = make_noise();
    // 65536 × 65536 would wrap the byte count to 0 and then be written past.
    const struct {
        // Besides the wrapping size, the list has a zero side, a negative side and 16385, one more
        // than the width accepted at the end of this test.
        int width, height;
    } sizes[] = {{0, 4}, {4, -1}, {65536, 65536}, {16385, 1}};
    for (const auto &size : sizes) {
        ReportCounter reports;
        EXPECT_TRUE(noise->get_image(size.width, size.height).is_null()) << size.width << "x" << size.height;
        EXPECT_EQ(reports.count(), 1);
    }
    ReportCounter reports;
    EXPECT_TRUE(noise->get_seamless_image(0).is_null());
    EXPECT_TRUE(noise->get_seamless_image(70000).is_null());
    EXPECT_EQ(reports.count(), 2);
    EXPECT_TRUE(noise->get_image(16384, 1).is_valid());
}

// The texture without a visual server: the queue alone drives its updates.
class NoiseTextureTest : public testing::Test {
protected:
    MessageQueue *queue = nullptr;
    void SetUp() override {
        ensure_registered();
        // The queue must exist before a texture queues its first update. The test body's own
        // references are released before TearDown deletes the queue.
        queue = memnew(MessageQueue);
    }
    void TearDown() override { memdelete(queue); }

    // Flushes until the worker's result has come back (or gives up after about two seconds).
    void wait_for(SignalLog &p_log, int p_count) {
        for (int i = 0; i < 2000 && (int)p_log.entries.size() < p_count; i++) {
            queue->flush();
            if ((int)p_log.entries.size() < p_count) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        // This extra flush runs even when the count has been reached, so that a surplus signal
        // already waiting is logged and fails the exact counts in the tests.
        queue->flush();
    }
};

TEST_F(NoiseTextureTest, DefaultsAndTheFirstGenerationRunsAtTheFlush) {
    expect_parents({{"OpenSimplexNoise", "Resource"}, {"NoiseTexture", "Texture"}});
    expect_defaults({{"OpenSimplexNoise", "seed", 0},
                     {"OpenSimplexNoise", "octaves", 3},
                     {"OpenSimplexNoise", "period", 64.0f},
                     {"OpenSimplexNoise", "persistence", 0.5f},
                     {"OpenSimplexNoise", "lacunarity", 2.0f},
                     {"NoiseTexture", "width", 512},
                     {"NoiseTexture", "height", 512},
                     {"NoiseTexture", "seamless", false},
                     {"NoiseTexture", "as_normalmap", false},
                     {"NoiseTexture", "bump_strength", 8.0f},
                     {"NoiseTexture", "noise", Variant()},
                     {"NoiseTexture", "noise_offset", Vector2()},
                     {"NoiseTexture", "flags", 7}});
    Ref<NoiseTexture> texture;
    texture.instance();
    EXPECT_EQ(texture->get_width(), 512);
    EXPECT_EQ(texture->get_height(), 512);
    EXPECT_EQ(texture->get_flags(), 7u);
    EXPECT_FALSE(texture->has_alpha());
    EXPECT_TRUE(texture->get_noise().is_null());
    SignalLog log;
    log.listen(texture.ptr(), "changed");

    // Width, height and noise in one frame: one synchronous generation at the flush.
    texture->set_width(8);
    texture->set_height(4);
    Ref<OpenSimplexNoise> noise = make_noise();
    texture->set_noise(noise);
    queue->flush();
    EXPECT_EQ((int)log.entries.size(), 1);
    // The image must be there straight after the flush, without wait_for, because the first
    // generation does not go to the worker.
    ASSERT_TRUE(texture->get_data().is_valid());
    EXPECT_EQ(texture->get_data()->get_width(), 8);
    EXPECT_EQ(texture->get_data()->get_height(), 4);
    EXPECT_EQ(texture->get_data()->get_data()[0], OpenSimplexNoise::noise_byte(noise->get_noise_2d(0, 0)));
}

TEST_F(NoiseTextureTest, LaterChangesRunOnTheWorkerAndFollowTheNoise) {
    Ref<NoiseTexture> texture;
    texture.instance();
    texture->set_width(6);
    texture->set_height(6);
    queue->flush(); // first generation: no noise, a null image, one signal
    EXPECT_TRUE(texture->get_data().is_null());
    // The log is attached after the first generation, so that one's signal is not counted and the
    // totals 1, 2 and 3 below belong to worker results.
    SignalLog log;
    log.listen(texture.ptr(), "changed");

    Ref<OpenSimplexNoise> noise = make_noise();
    texture->set_noise(noise);
    wait_for(log, 1);
    ASSERT_EQ((int)log.entries.size(), 1);
    ASSERT_TRUE(texture->get_data().is_valid());

    // A change of the noise reaches the texture; seamless makes a square of the width.
    noise->set_seed(9);
    // The new seed, the seamless flag and the height are all set before the next flush, so
    // together they cost one generation and the total goes from 1 to 2.
    texture->set_seamless(true);
    texture->set_height(3);
    wait_for(log, 2);
    ASSERT_TRUE(texture->get_data().is_valid());
    EXPECT_EQ(texture->get_data()->get_width(), 6);
    EXPECT_EQ(texture->get_data()->get_height(), 6);
    // Seamless mode ignores the height only when generating: the image is 6 by 6 while the
    // property still reads 3.
    EXPECT_EQ(texture->get_height(), 3);
    Ref<Image> expected = noise->get_seamless_image(6);
    EXPECT_EQ(texture->get_data()->get_data()[7], expected->get_data()[7]);

    // Dropped noise: its changes no longer reach the texture, and the next image is null.
    texture->set_noise(Ref<OpenSimplexNoise>());
    wait_for(log, 3);
    EXPECT_TRUE(texture->get_data().is_null());
    noise->set_seed(10);
    queue->flush();
    // To show that nothing happens, the test flushes, gives a wrongly started worker 20 ms to
    // finish, and flushes again to deliver its result. The total must stay at 3.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    queue->flush();
    EXPECT_EQ((int)log.entries.size(), 3);
}

TEST_F(NoiseTextureTest, AChangeMadeByAChangedHandlerIsNotLost) {
    Ref<NoiseTexture> texture;
    texture.instance();
    texture->set_width(4);
    texture->set_height(4);
    Ref<OpenSimplexNoise> noise = make_noise();
    texture->set_noise(noise);
    SignalLog log;
    log.listen(texture.ptr(), "changed");
    // The first generation's signal changes the noise: a second generation must follow.
    log.on_delivery = [&]() {
        // The condition limits the change to the first delivery. It is made while the texture is
        // still emitting, so the new request must survive the end of the update that is under way.
        if (log.entries.size() == 1) {
            noise->set_seed(3);
        }
    };
    wait_for(log, 2);
    ASSERT_EQ((int)log.entries.size(), 2);
    // By now the noise has seed 3, so this compares the second image with it. Byte 5 of a 4-wide
    // image is row 1, column 1.
    EXPECT_EQ(texture->get_data()->get_data()[5], OpenSimplexNoise::noise_byte(noise->get_noise_2d(1, 1)));
}

TEST_F(NoiseTextureTest, BumpStrengthOnlyMattersForNormalMaps) {
    Ref<NoiseTexture> texture;
    texture.instance();
    queue->flush();
    SignalLog log;
    log.listen(texture.ptr(), "changed");
    // The value differs from the default 8, so it really changes, but normal map mode is off and
    // no new image is needed.
    texture->set_bump_strength(4.0f);
    queue->flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    queue->flush();
    EXPECT_EQ((int)log.entries.size(), 0);

    List<PropertyInfo> properties;
    texture->get_property_list(&properties);
    for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
        if (E->get().name == "bump_strength") {
            EXPECT_EQ(E->get().usage, 0x100005u); // stored, not shown
        }
    }
    texture->set_as_normalmap(true);
    properties.clear();
    texture->get_property_list(&properties);
    for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
        if (E->get().name == "bump_strength") {
            EXPECT_EQ(E->get().usage, (uint32_t)PROPERTY_USAGE_DEFAULT);
        }
    }
    // The strength set while normal maps were off has been kept and was not reset by turning them
    // on.
    EXPECT_EQ(texture->get("bump_strength"), Variant(4.0f));
}

} // namespace
