/*
 * Checks a two-dimensional bit mask through its public calls and its stored dictionary form. Most
 * tests build a map with make_map or map_with, change it, then compare single bits, the count of
 * set bits or the packed bytes. Invalid input is checked twice over: ReportCounter must hold the
 * exact message, and the map must be in the state the test expects after the refusal. The later
 * tests trace outlines of the set cells as polygons and grow or shrink the mask by a radius.
 */
#include "scene/resources/bit_map.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A new map has every bit clear, so a test's bit count reflects only what it set itself.
Ref<BitMap> make_map(float p_width, float p_height) {
    Ref<BitMap> map;
    map.instance();
    map->create(Vector2(p_width, p_height));
    return map;
}

// Goes through the dictionary used for storage, so these are the packed bytes, eight cells to
// each, not one byte per cell.
PoolVector<uint8_t> bytes_of(const Ref<BitMap> &p_map) {
    return p_map->_get_data()["data"];
}

TEST(BitMapTest, CreateSizesTheBytesAndRefusesSizesBelowOne) {
    // Creating by name works only if the class is registered; otherwise the cast gives null and
    // the next line stops the test.
    Ref<BitMap> map(Object::cast_to<BitMap>(ClassDB::instance("BitMap")));
    ASSERT_TRUE(map.is_valid());
    Dictionary empty = map->_get_data();
    EXPECT_EQ(Vector2(empty["size"]), Vector2(0, 0));
    EXPECT_EQ(PoolVector<uint8_t>(empty["data"]).size(), 0);

    map->create(Vector2(3, 3));
    // Bytes are rounded up: 9 cells need 2, while 8 cells fit exactly in 1.
    EXPECT_EQ(bytes_of(map).size(), 2);
    EXPECT_EQ(bytes_of(map)[0], 0);
    EXPECT_EQ(bytes_of(map)[1], 0);
    EXPECT_EQ(bytes_of(make_map(8, 1)).size(), 1);

    ReportCounter reports;
    map->create(Vector2(0.9f, 5));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_size.width < 1\" is true.");
    // The size is refused before anything changes, so the earlier 3 x 3 map survives.
    EXPECT_EQ(map->get_size(), Vector2(3, 3));
}

TEST(BitMapTest, WritersTruncateAndTheReaderRoundsHalvesToEven) {
    Ref<BitMap> map = make_map(4, 4);
    // The write truncates -0.5 to 0, and the read rounds it to 0 as the nearest even number, so
    // both reach cell (0, 0).
    map->set_bit(Vector2(-0.5f, 0), true);
    EXPECT_TRUE(map->get_bit(Vector2(0, 0)));
    EXPECT_TRUE(map->get_bit(Vector2(-0.5f, 0)));

    map->set_bit(Vector2(2.6f, 0), true); // sets (2, 0); reading 2.6 looks at (3, 0)
    EXPECT_TRUE(map->get_bit(Vector2(2, 0)));
    EXPECT_FALSE(map->get_bit(Vector2(2.6f, 0)));
    EXPECT_TRUE(map->get_bit(Vector2(2.5f, 0))); // 2.5 rounds to 2

    ReportCounter reports;
    // -0.6 rounds to -1, which is outside: the read reports it and answers false.
    EXPECT_FALSE(map->get_bit(Vector2(-0.6f, 0)));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Index x = -1 is out of bounds (width = 4).");
    map->set_bit(Vector2(1, 4), true);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(1), "Index y = 4 is out of bounds (height = 4).");
    // Cells (0, 0) and (2, 0) from the two accepted writes; the refused one at y = 4 set nothing.
    EXPECT_EQ(map->get_true_bit_count(), 2);
}

TEST(BitMapTest, BitsArePackedRowMajorLeastSignificantFirst) {
    // A cell's bit number is y * width + x, here 1 * 10 + 9 = 19. Then 19 / 8 gives byte 2 and 19
    // % 8 gives bit 3, whose mask is 8.
    Ref<BitMap> map = make_map(10, 10);
    map->set_bit(Vector2(9, 1), true); // bit 19: byte 2, mask 8
    PoolVector<uint8_t> bytes = bytes_of(map);
    // 100 bits take 12.5 bytes, rounded up to 13.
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
    // Position and size are truncated separately: 1.9 and 1.9 become start 1 and length 1.
    // Truncating the end 3.8 instead would give 3 and take in cell (2, 0) as well.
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
        // Unlike set_bit, a rectangle partly or wholly outside the map is no error.
        EXPECT_EQ(reports.count(), 0);
        EXPECT_EQ(map->get_true_bit_count(), c.expected_count) << String(c.rect).utf8().get_data();
    }
    Ref<BitMap> map = make_map(10, 10);
    map->set_bit_rect(Rect2(-2, -2, 4, 4), true);
    EXPECT_TRUE(map->get_bit(Vector2(1, 1)));
    // The end is exclusive: -2 + 4 = 2, so column 2 stays clear.
    EXPECT_FALSE(map->get_bit(Vector2(2, 1)));
    // Clearing follows the same truncation as setting, so only cell (1, 0) is lost.
    map->set_bit_rect(Rect2(1.9f, 0, 1.9f, 1), false);
    EXPECT_FALSE(map->get_bit(Vector2(1, 0)));
    EXPECT_TRUE(map->get_bit(Vector2(0, 0)));
}

TEST(BitMapTest, ResizeKeepsTheCommonCorner) {
    Ref<BitMap> map = make_map(4, 4);
    map->set_bit_rect(Rect2(0, 0, 4, 4), true);
    Ref<BitMap> shared = map; // the bytes another holder sees stay as they were
    // Taken before the resize: 16 cells in 2 bytes, while the 2 x 2 map needs only 1. The check at
    // the end shows that these bytes kept their size.
    PoolVector<uint8_t> before = bytes_of(map);

    map->resize(Vector2(2, 2));
    EXPECT_EQ(map->get_size(), Vector2(2, 2));
    EXPECT_EQ(map->get_true_bit_count(), 4);

    Ref<BitMap> grown = make_map(4, 4);
    grown->set_bit_rect(Rect2(0, 0, 4, 4), true);
    // A wider row moves the bits, so they must be carried over by cell and not by byte: (3, 3) is
    // bit 15 in a width of 4 but bit 21 in a width of 6.
    grown->resize(Vector2(6, 6));
    EXPECT_EQ(grown->get_true_bit_count(), 16);
    EXPECT_FALSE(grown->get_bit(Vector2(4, 0)));
    EXPECT_TRUE(grown->get_bit(Vector2(3, 3)));

    ReportCounter reports;
    grown->resize(Vector2(0, 6));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_size.width < 1\" is true.");
    // A refused resize leaves an empty 0 x 0 map, whereas a refused create keeps the old one.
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
        // Write access ends with this block, before the pixels are handed to the image.
        PoolVector<uint8_t>::Write w = pixels.write();
        // Two RGBA pixels that differ only in alpha, 25 and 26. As fractions of 255 these are
        // about 0.098 and 0.102, so the default threshold has to fall between them.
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
    // The caller's image keeps its format, so any conversion needed to read alpha must happen on a
    // copy.
    EXPECT_EQ(image->get_format(), Image::FORMAT_RGBA8);

    map->create_from_image_alpha(image, -1); // every bit
    EXPECT_EQ(map->get_true_bit_count(), 2);

    ReportCounter reports;
    map->create_from_image_alpha(Ref<Image>());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_image.is_null() || p_image->empty()\" is true.");
    // The null image is refused before the map is touched; the 2 bits are those of the previous
    // call.
    EXPECT_EQ(map->get_true_bit_count(), 2);
}

TEST(BitMapTest, ConvertsToAGreyImage) {
    Ref<BitMap> map = make_map(2, 2);
    map->set_bit(Vector2(1, 0), true);
    Ref<Image> image = map->convert_to_image();
    ASSERT_TRUE(image.is_valid());
    EXPECT_EQ(image->get_format(), Image::FORMAT_L8);
    PoolVector<uint8_t> data = image->get_data();
    // One byte per cell, row by row: byte 1 is cell (1, 0) and byte 2 is cell (0, 1). A set bit
    // becomes 255, a clear one 0.
    ASSERT_EQ(data.size(), 4);
    EXPECT_EQ(data[0], 0);
    EXPECT_EQ(data[1], 255);
    EXPECT_EQ(data[2], 0);
}

// Stored data is checked against its size before it is taken: bytes too few for the size would
// let bit access run past them, and a size whose cell count overflows would wrap the index.
TEST(BitMapTest, StoredDataRoundTripsAndShortOrOversizedDataIsRefused) {
    Ref<BitMap> map = make_map(10, 10);
    // The last cell, bit 99, lies in byte 12, the last of 13, so a round trip that dropped the
    // tail would lose it.
    map->set_bit(Vector2(9, 9), true);
    Ref<BitMap> copy;
    copy.instance();
    copy->_set_data(map->_get_data());
    EXPECT_EQ(copy->get_size(), Vector2(10, 10));
    EXPECT_TRUE(copy->get_bit(Vector2(9, 9)));

    struct Case {
        Vector2 size;
        int bytes;
        const char *function; // sizes are refused by create, as if it had been called
        const char *error;
    };
    // A 10 x 10 map needs 13 bytes, so 12 is one short. 65536 * 65536 is 2^32, which wraps to 0 in
    // 32 bits and would make any amount of data look sufficient.
    const Case cases[] = {
        {Vector2(10, 10), 12, "_set_data", "Condition \"bytes.size() < byte_count(cells)\" is true."},
        {Vector2(65536, 65536), 13, "create", "Condition \"new_width * new_height > MAX_CELLS\" is true."},
        {Vector2(0, 3), 13, "create", "Condition \"p_size.width < 1\" is true."},
        {Vector2(3, 0.5), 13, "create", "Condition \"p_size.height < 1\" is true."},
    };
    for (const Case &c : cases) {
        Dictionary d;
        d["size"] = c.size;
        PoolVector<uint8_t> bytes;
        ASSERT_EQ(bytes.resize(c.bytes), OK);
        d["data"] = bytes;
        ReportCounter reports;
        copy->_set_data(d);
        // Exactly one report: when create refuses the size, _set_data must stop without adding a
        // message of its own.
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), c.error);
        EXPECT_EQ(reports.reports()[0].function, c.function);
        // The same map goes through all the cases, so each refusal has to leave both its size and
        // its bits alone for the next.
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
    copy->_set_data(Dictionary()); // the first missing key is the only one reported
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(2), "Condition \"!p_d.has(\"size\")\" is true.");
    EXPECT_EQ(copy->get_size(), Vector2(10, 10));
}

// The stored size is truncated as create truncates it; the stored bytes become the mask.
TEST(BitMapTest, StoredDataTakesTheTruncatedSizeAndTheBytes) {
    struct Case {
        Vector2 size;
        std::vector<uint8_t> bytes;
        Vector2 stored;
    };
    const Case cases[] = {
        {Vector2(3, 3), {0x01, 0x01}, Vector2(3, 3)}, // bits 0 and 8: (0, 0) and (2, 2)
        {Vector2(2.9f, 1), {0x01}, Vector2(2, 1)},
    };
    for (const Case &c : cases) {
        Ref<BitMap> map;
        map.instance();
        PoolVector<uint8_t> bytes;
        for (uint8_t b : c.bytes) {
            bytes.push_back(b);
        }
        Dictionary d;
        d["size"] = c.size;
        d["data"] = bytes;
        ReportCounter reports;
        // Sets the property by name instead of calling _set_data, so the property binding is
        // tested too.
        map->set("data", d);
        EXPECT_EQ(reports.count(), 0);
        EXPECT_EQ(map->get_size(), c.stored);
        EXPECT_TRUE(map->get_bit(Vector2(0, 0)));
        // The 3 x 3 case sets two bits, the 2 x 1 case one; the width tells them apart.
        EXPECT_EQ(map->get_true_bit_count(), c.stored.x == 3 ? 2 : 1);
    }
}

} // namespace

// -- Polygons and mask growth -----------------------------------------------------------------------

namespace {

// Cells are (x, y) pairs inside the map; one outside would be refused by set_bit and go missing.
Ref<BitMap> map_with(int p_width, int p_height, std::initializer_list<std::pair<int, int>> p_cells) {
    Ref<BitMap> map = make_map(p_width, p_height);
    for (const std::pair<int, int> &c : p_cells) {
        map->set_bit(Vector2(c.first, c.second), true);
    }
    return map;
}

// Copies into a standard vector so that a whole outline can be compared at once, point order
// included.
std::vector<Vector2> points_of(const Variant &p_polygon) {
    const PoolVector2Array polygon = p_polygon;
    std::vector<Vector2> out;
    for (int i = 0; i < polygon.size(); i++) {
        out.push_back(polygon[i]);
    }
    return out;
}

using Points = std::vector<Vector2>;

} // namespace

// Points are cell corners with y pointing down. Cell (5, 7) gives (5, 8), (6, 8), (6, 7), (5, 7):
// down the left side first, ending at the cell's top-left corner.
TEST(BitMapPolygonTest, OutlinesWalkCounterClockwiseFromTheFirstCell) {
    struct Case {
        const char *name;
        Ref<BitMap> map;
        Rect2 rect;
        float epsilon;
        std::vector<Points> polygons;
    };
    Ref<BitMap> block = make_map(10, 10);
    // Cells 2 to 5 on both axes, so the outline runs from 2 to 6. Searched in a rectangle starting
    // at (1, 1), the points are relative to it and run from 1 to 5.
    block->set_bit_rect(Rect2(2, 2, 4, 4), true);
    Ref<BitMap> ring = make_map(9, 9);
    ring->set_bit_rect(Rect2(1, 1, 7, 7), true);
    // The hole gets no polygon of its own; only the outer edge and the island are expected.
    ring->set_bit_rect(Rect2(2, 2, 5, 5), false);
    ring->set_bit(Vector2(4, 4), true); // an island inside the hole
    Ref<BitMap> stairs = make_map(12, 12);
    for (int k = 0; k < 8; k++) {
        // Row 1 + k holds k + 1 cells from x = 1, a triangle with a stepped slope. A tolerance of
        // 2 flattens the steps into one line from (9, 9) to (1, 1).
        stairs->set_bit_rect(Rect2(1, 1 + k, k + 1, 1), true);
    }
    Ref<BitMap> full3 = make_map(3, 3);
    full3->set_bit_rect(Rect2(0, 0, 3, 3), true);
    const std::vector<Case> cases = {
            {"one cell", map_with(10, 10, {{5, 7}}), Rect2(0, 0, 10, 10), 2, {{{5, 8}, {6, 8}, {6, 7}, {5, 7}}}},
            {"block", block, Rect2(0, 0, 10, 10), 2, {{{2, 6}, {6, 6}, {6, 2}, {2, 2}}}},
            {"block in a rect", block, Rect2(1, 1, 8, 8), 2, {{{1, 5}, {5, 5}, {5, 1}, {1, 1}}}},
            {"diagonal pair", map_with(4, 4, {{1, 1}, {2, 2}}), Rect2(0, 0, 4, 4), 2,
             {{{1, 2}, {2, 2}, {2, 1}, {1, 1}}}},
            {"L and bar", map_with(5, 6, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 1}, {2, 2}}), Rect2(0, 0, 5, 6),
             2, {{{0, 4}, {2, 3}, {3, 3}, {0, 0}}}},
            {"ring with an island", ring, Rect2(0, 0, 9, 9), 0,
             {{{1, 8}, {8, 8}, {8, 1}, {1, 1}}, {{4, 5}, {5, 5}, {5, 4}, {4, 4}}}},
            {"staircase", stairs, Rect2(0, 0, 12, 12), 2, {{{1, 9}, {9, 9}, {1, 1}}}},
            // Twelve unit steps on a map of nine cells: the whole square, not a walk cut at ten.
            {"full 3 x 3", full3, Rect2(0, 0, 3, 3), 2, {{{0, 3}, {3, 3}, {3, 0}, {0, 0}}}},
            {"full 1 x 1", map_with(1, 1, {{0, 0}}), Rect2(0, 0, 1, 1), 2, {{{0, 1}, {1, 1}, {1, 0}, {0, 0}}}},
            {"outside the map", block, Rect2(20, 20, 5, 5), 2, {}},
    };
    for (const Case &c : cases) {
        ReportCounter reports;
        const Array polygons = c.map->opaque_to_polygons(c.rect, c.epsilon);
        // Fatal on mismatch, because the loop indexes the expected list by the returned count.
        ASSERT_EQ(polygons.size(), int(c.polygons.size())) << c.name;
        for (int i = 0; i < polygons.size(); i++) {
            EXPECT_EQ(points_of(polygons[i]), c.polygons[i]) << c.name << " polygon " << i;
        }
        EXPECT_EQ(reports.count(), 0) << c.name;
    }
    // With no tolerance every corner of the staircase stays.
    EXPECT_EQ(points_of(stairs->opaque_to_polygons(Rect2(0, 0, 12, 12), 0)[0]).size(), 18u);
}

TEST(BitMapPolygonTest, GrowMaskUsesADiscAndABoundedRadius) {
    Ref<BitMap> dot = map_with(5, 5, {{2, 2}});
    dot->grow_mask(1, Rect2(0, 0, 5, 5));
    // The cell and its four direct neighbours; a diagonal neighbour is sqrt 2 away, beyond radius
    // 1.
    EXPECT_EQ(dot->get_true_bit_count(), 5);
    for (const std::pair<int, int> &c : std::vector<std::pair<int, int>>{{2, 1}, {1, 2}, {3, 2}, {2, 3}}) {
        EXPECT_TRUE(dot->get_bit(Vector2(c.first, c.second)));
    }
    EXPECT_FALSE(dot->get_bit(Vector2(1, 1)));

    Ref<BitMap> two = map_with(5, 5, {{2, 2}});
    two->grow_mask(2, Rect2(0, 0, 5, 5));
    EXPECT_TRUE(two->get_bit(Vector2(1, 1)));
    // Exactly 2 away and still set, so the radius is inclusive.
    EXPECT_TRUE(two->get_bit(Vector2(2, 0)));
    EXPECT_FALSE(two->get_bit(Vector2(0, 1))); // (2, 1) away: sqrt 5 > 2

    Ref<BitMap> full = make_map(5, 5);
    full->set_bit_rect(Rect2(0, 0, 5, 5), true);
    full->grow_mask(0, Rect2(0, 0, 5, 5));
    EXPECT_EQ(full->get_true_bit_count(), 25);
    // Cells beyond the map count as clear, so shrinking by one clears the 16 border cells and
    // leaves the middle 3 x 3.
    full->grow_mask(-1, Rect2(0, 0, 5, 5));
    EXPECT_EQ(full->get_true_bit_count(), 9); // the border ring only

    // A radius far beyond the map searches no further than the map's diagonal: these ended only
    // after billions of tests (or overflowed) before.
    Ref<BitMap> far = map_with(8, 8, {{0, 0}});
    // The farthest cell, (7, 7), is about 9.9 away, so any radius from 10 up already fills the
    // map.
    far->grow_mask(INT32_MAX, Rect2(0, 0, 8, 8));
    EXPECT_EQ(far->get_true_bit_count(), 64);
    // INT32_MIN has no positive counterpart in 32 bits, so its size cannot be found by plain
    // negation. The map is full at this point, and shrinking clears it all.
    far->grow_mask(INT32_MIN, Rect2(0, 0, 8, 8));
    EXPECT_EQ(far->get_true_bit_count(), 0);
}
