#include "scene/resources/bit_map.h"

#include <gtest/gtest.h>

#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

Ref<BitMap> make_map(float p_width, float p_height) {
    Ref<BitMap> map;
    map.instance();
    map->create(Vector2(p_width, p_height));
    return map;
}

PoolVector<uint8_t> bytes_of(const Ref<BitMap> &p_map) {
    return p_map->_get_data()["data"];
}

TEST(BitMapTest, CreateSizesTheBytesAndRefusesSizesBelowOne) {
    Ref<BitMap> map(Object::cast_to<BitMap>(ClassDB::instance("BitMap")));
    ASSERT_TRUE(map.is_valid());
    Dictionary empty = map->_get_data();
    EXPECT_EQ(Vector2(empty["size"]), Vector2(0, 0));
    EXPECT_EQ(PoolVector<uint8_t>(empty["data"]).size(), 0);

    map->create(Vector2(3, 3));
    EXPECT_EQ(bytes_of(map).size(), 2);
    EXPECT_EQ(bytes_of(map)[0], 0);
    EXPECT_EQ(bytes_of(map)[1], 0);
    EXPECT_EQ(bytes_of(make_map(8, 1)).size(), 1);

    ReportCounter reports;
    map->create(Vector2(0.9f, 5));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_size.width < 1\" is true.");
    EXPECT_EQ(map->get_size(), Vector2(3, 3));
}

TEST(BitMapTest, WritersTruncateAndTheReaderRoundsHalvesToEven) {
    Ref<BitMap> map = make_map(4, 4);
    map->set_bit(Vector2(-0.5f, 0), true);
    EXPECT_TRUE(map->get_bit(Vector2(0, 0)));
    EXPECT_TRUE(map->get_bit(Vector2(-0.5f, 0)));

    map->set_bit(Vector2(2.6f, 0), true); // sets (2, 0); reading 2.6 looks at (3, 0)
    EXPECT_TRUE(map->get_bit(Vector2(2, 0)));
    EXPECT_FALSE(map->get_bit(Vector2(2.6f, 0)));
    EXPECT_TRUE(map->get_bit(Vector2(2.5f, 0))); // 2.5 rounds to 2

    ReportCounter reports;
    EXPECT_FALSE(map->get_bit(Vector2(-0.6f, 0)));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Index x = -1 is out of bounds (width = 4).");
    map->set_bit(Vector2(1, 4), true);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(1), "Index y = 4 is out of bounds (height = 4).");
    EXPECT_EQ(map->get_true_bit_count(), 2);
}

TEST(BitMapTest, BitsArePackedRowMajorLeastSignificantFirst) {
    Ref<BitMap> map = make_map(10, 10);
    map->set_bit(Vector2(9, 1), true); // bit 19: byte 2, mask 8
    PoolVector<uint8_t> bytes = bytes_of(map);
    ASSERT_EQ(bytes.size(), 13);
    EXPECT_EQ(bytes[2], 8);
    EXPECT_EQ(map->get_true_bit_count(), 1);
    map->set_bit(Vector2(9, 1), false);
    EXPECT_EQ(map->get_true_bit_count(), 0);
}

TEST(BitMapTest, RectanglesClipSilently) {
    struct Case {
        Rect2 rect;
        int expected_count;
    };
    const Case cases[] = {
        {Rect2(-2, -2, 4, 4), 4},     // cells (0..1, 0..1)
        {Rect2(10, 0, 5, 5), 0},      // touches the right edge only
        {Rect2(1.9f, 0, 1.9f, 1), 1}, // x0 = 1, x1 = 2: cell (1, 0)
        {Rect2(-5, -5, 100, 100), 100},
    };
    for (const Case &c : cases) {
        Ref<BitMap> map = make_map(10, 10);
        ReportCounter reports;
        map->set_bit_rect(c.rect, true);
        EXPECT_EQ(reports.count(), 0);
        EXPECT_EQ(map->get_true_bit_count(), c.expected_count) << String(c.rect).utf8().get_data();
    }
    Ref<BitMap> map = make_map(10, 10);
    map->set_bit_rect(Rect2(-2, -2, 4, 4), true);
    EXPECT_TRUE(map->get_bit(Vector2(1, 1)));
    EXPECT_FALSE(map->get_bit(Vector2(2, 1)));
    map->set_bit_rect(Rect2(1.9f, 0, 1.9f, 1), false);
    EXPECT_FALSE(map->get_bit(Vector2(1, 0)));
    EXPECT_TRUE(map->get_bit(Vector2(0, 0)));
}

TEST(BitMapTest, ResizeKeepsTheCommonCorner) {
    Ref<BitMap> map = make_map(4, 4);
    map->set_bit_rect(Rect2(0, 0, 4, 4), true);
    Ref<BitMap> shared = map; // the bytes another holder sees stay as they were
    PoolVector<uint8_t> before = bytes_of(map);

    map->resize(Vector2(2, 2));
    EXPECT_EQ(map->get_size(), Vector2(2, 2));
    EXPECT_EQ(map->get_true_bit_count(), 4);

    Ref<BitMap> grown = make_map(4, 4);
    grown->set_bit_rect(Rect2(0, 0, 4, 4), true);
    grown->resize(Vector2(6, 6));
    EXPECT_EQ(grown->get_true_bit_count(), 16);
    EXPECT_FALSE(grown->get_bit(Vector2(4, 0)));
    EXPECT_TRUE(grown->get_bit(Vector2(3, 3)));

    ReportCounter reports;
    grown->resize(Vector2(0, 6));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_size.width < 1\" is true.");
    EXPECT_EQ(grown->get_size(), Vector2(0, 0));
    EXPECT_EQ(grown->get_true_bit_count(), 0);
    EXPECT_EQ(before.size(), 2);
}

TEST(BitMapTest, AlphaAboveTheThresholdSetsBitsAndTheImageIsLeftAlone) {
    Ref<Image> image;
    image.instance();
    PoolVector<uint8_t> pixels;
    ASSERT_EQ(pixels.resize(8), OK);
    {
        PoolVector<uint8_t>::Write w = pixels.write();
        const uint8_t rgba[8] = {255, 255, 255, 25, 255, 255, 255, 26};
        memcpy(w.ptr(), rgba, 8);
    }
    image->create(2, 1, false, Image::FORMAT_RGBA8, pixels);
    Ref<BitMap> map;
    map.instance();
    map->create_from_image_alpha(image);
    EXPECT_EQ(map->get_size(), Vector2(2, 1));
    EXPECT_FALSE(map->get_bit(Vector2(0, 0)));
    EXPECT_TRUE(map->get_bit(Vector2(1, 0)));
    EXPECT_EQ(image->get_format(), Image::FORMAT_RGBA8);

    map->create_from_image_alpha(image, -1); // every bit
    EXPECT_EQ(map->get_true_bit_count(), 2);

    ReportCounter reports;
    map->create_from_image_alpha(Ref<Image>());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_image.is_null() || p_image->empty()\" is true.");
    EXPECT_EQ(map->get_true_bit_count(), 2);
}

TEST(BitMapTest, ConvertsToAGreyImage) {
    Ref<BitMap> map = make_map(2, 2);
    map->set_bit(Vector2(1, 0), true);
    Ref<Image> image = map->convert_to_image();
    ASSERT_TRUE(image.is_valid());
    EXPECT_EQ(image->get_format(), Image::FORMAT_L8);
    PoolVector<uint8_t> data = image->get_data();
    ASSERT_EQ(data.size(), 4);
    EXPECT_EQ(data[0], 0);
    EXPECT_EQ(data[1], 255);
    EXPECT_EQ(data[2], 0);
}

// Stored data is checked against its size before it is taken: bytes too few for the size would
// let bit access run past them, and a size whose cell count overflows would wrap the index.
TEST(BitMapTest, StoredDataRoundTripsAndShortOrOversizedDataIsRefused) {
    Ref<BitMap> map = make_map(10, 10);
    map->set_bit(Vector2(9, 9), true);
    Ref<BitMap> copy;
    copy.instance();
    copy->_set_data(map->_get_data());
    EXPECT_EQ(copy->get_size(), Vector2(10, 10));
    EXPECT_TRUE(copy->get_bit(Vector2(9, 9)));

    struct Case {
        Vector2 size;
        int bytes;
        const char *error;
    };
    const Case cases[] = {
        {Vector2(10, 10), 12, "Condition \"bytes.size() < byte_count(cells)\" is true."},
        {Vector2(65536, 65536), 13, "Condition \"cells > MAX_CELLS\" is true. Returned: false"},
        {Vector2(0, 3), 13, "Condition \"p_size.width < 1\" is true. Returned: false"},
    };
    for (const Case &c : cases) {
        Dictionary d;
        d["size"] = c.size;
        PoolVector<uint8_t> bytes;
        ASSERT_EQ(bytes.resize(c.bytes), OK);
        d["data"] = bytes;
        ReportCounter reports;
        copy->_set_data(d);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), c.error);
        EXPECT_EQ(copy->get_size(), Vector2(10, 10));
        EXPECT_TRUE(copy->get_bit(Vector2(9, 9)));
    }

    ReportCounter reports;
    copy->create(Vector2(65536, 65536));
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(copy->get_size(), Vector2(10, 10));
    Dictionary no_data;
    no_data["size"] = Vector2(2, 2);
    copy->_set_data(no_data);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(1), "Condition \"!p_d.has(\"data\")\" is true.");
}

} // namespace
