/*
 * Checks Image from the outside. Most tests build a small image from literal bytes, run one
 * operation and compare the resulting bytes exactly, so layout, rounding and clamping are all
 * pinned. Refusals are observed through ReportCounter, whose count, texts and order are compared,
 * usually together with a check that the image kept its content. Pixel access needs a lock and
 * reallocating edits need its absence, so the order of lock, edit and unlock calls matters
 * throughout. The codec hooks are static function pointers shared by the whole process, and the
 * tests that replace them put the old values back.
 */
#include "core/image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "core/object/class_db.h"
#include "tests/core/image_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Encodes one colour by writing it into a zeroed 1x1 image, so the returned array is exactly the
// stored form of that pixel. The lock is required, because set_pixel is refused on an unlocked
// image and the result would then be the zeros left by create.
std::vector<uint8_t> pixel_bytes_after_set(Image::Format p_format, const Color &p_color) {
    Ref<Image> image;
    image.instance();
    image->create(1, 1, false, p_format);
    image->lock();
    image->set_pixel(0, 0, p_color);
    image->unlock();
    return bytes_in(image);
}

// Joins the two stored bytes low byte first, the order in which FORMAT_RH keeps them: 1.0 is
// stored as 0x00, 0x3C and comes back as 0x3C00.
uint16_t half_after_set(float p_value) {
    const std::vector<uint8_t> b = pixel_bytes_after_set(Image::FORMAT_RH, Color(p_value, 0, 0));
    return uint16_t(b[0] | b[1] << 8);
}

// The decoding counterpart of pixel_bytes_after_set. p_bytes must hold exactly one pixel of
// p_format, since the image is 1x1 without mipmaps and create refuses any other data size.
Color color_of_word(Image::Format p_format, const std::vector<uint8_t> &p_bytes) {
    Ref<Image> image = image_of(1, 1, p_format, p_bytes);
    image->lock();
    const Color c = image->get_pixel(0, 0);
    image->unlock();
    return c;
}

} // namespace

// -- Sizes and offsets ------------------------------------------------------------------------------

TEST(ImageSize, TheSizeRuleAndTheOffsetRule) {
    // expected_count leaves out the base level, so a filled offsets list has one entry more than
    // it. An empty list means that only the size and the count are checked for that row.
    struct Case {
        int w, h;
        Image::Format format;
        int expected_bytes;
        int expected_count;
        std::vector<int> offsets;
    };
    // The 5x3 RGB8 chain is 45 + 6 + 3 = 54 bytes, for levels of 5x3, 2x1 and 1x1. A side that
    // reaches 1 stays there while the other goes on halving, so 256x1 L8 sums 256 + 128 + ... + 1
    // = 511 over 8 further levels. Block formats pay for whole blocks: 10x6 DXT1 covers 3x2 blocks
    // of 8 bytes, then 2x1, then a single block twice, giving 48 + 16 + 8 + 8 = 80.
    const Case cases[] = {
        {4, 4, Image::FORMAT_RGBA8, 84, 2, {0, 64, 80}},
        {5, 3, Image::FORMAT_RGB8, 54, 2, {0, 45, 51}},
        {100, 50, Image::FORMAT_L8, 6644, 6, {}},
        {256, 1, Image::FORMAT_L8, 511, 8, {}},
        {10, 6, Image::FORMAT_DXT1, 80, 3, {0, 48, 64, 72}},
        {16, 16, Image::FORMAT_DXT5, 368, 4, {0, 256, 320, 336, 352}},
        // the small PVRTC levels are addressed past the chain's bytes
        {32, 32, Image::FORMAT_PVRTC2, 348, 5, {0, 256, 320, 352, 384, 416}},
        {1, 1, Image::FORMAT_RGBA8, 4, 0, {0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Image::get_format_name(c.format).utf8().get_data());
        // Starts at a value no row expects, so a call that failed to write the output parameter
        // would be noticed.
        int count = -1;
        // The last argument limits the levels: -1 counts the chain down to its end, 0 stops after
        // the base level, as the calls after the loop show.
        EXPECT_EQ(Image::_get_dst_image_size(c.w, c.h, c.format, count, -1), c.expected_bytes);
        EXPECT_EQ(count, c.expected_count);
        // The static size calculation and a really allocated image must agree, as create sizes its
        // data by the same rule. A change to only one of them fails here.
        Ref<Image> image;
        image.instance();
        image->create(c.w, c.h, true, c.format);
        EXPECT_EQ(image->get_data().size(), c.expected_bytes);
        EXPECT_EQ(image->get_mipmap_count(), c.expected_count);
        for (size_t i = 0; i < c.offsets.size(); i++) {
            EXPECT_EQ(image->get_mipmap_offset((int)i), c.offsets[i]);
        }
    }
    // With the limit 0 only the base level is counted. A 1x1 DXT1 image still takes 8 bytes,
    // because a block cannot be split.
    int count = 0;
    EXPECT_EQ(Image::_get_dst_image_size(5, 3, Image::FORMAT_RGB8, count, 0), 45);
    EXPECT_EQ(Image::_get_dst_image_size(10, 6, Image::FORMAT_DXT1, count, 0), 48);
    EXPECT_EQ(Image::_get_dst_image_size(1, 1, Image::FORMAT_DXT1, count, 0), 8);
}

// get_mipmap_layout works from size and format alone. The images here are created without mipmaps,
// yet offsets and sizes are expected for levels they do not store, so a caller cannot take an
// answer as proof that the level exists.
TEST(ImageSize, MipmapLayoutOfAnyLevel) {
    struct Level {
        int offset, size, width, height;
    };
    struct Case {
        int width, height;
        Image::Format format;
        std::vector<Level> levels;
    };
    // Each level's offset is the sum of the sizes before it. For 16x16 DXT1 that is 128 + 32 = 160
    // for level 2, and after the 4x4 block minimum is reached each further level adds another 8
    // bytes.
    const Case cases[] = {
        // Past the chain (level 3 of a 4x4) the 1x1 level repeats.
        {4, 4, Image::FORMAT_RGBA8, {{0, 64, 4, 4}, {64, 16, 2, 2}, {80, 4, 1, 1}, {84, 4, 1, 1}}},
        {16, 16, Image::FORMAT_DXT1, {{0, 128, 16, 16}, {128, 32, 8, 8}, {160, 8, 4, 4}, {168, 8, 4, 4}}},
        // Level 0 is counted as 8x8 blocks; level 1 is raised to the 4x4 minimum.
        {5, 5, Image::FORMAT_DXT1, {{0, 32, 5, 5}, {32, 8, 4, 4}}},
        // Widths stop at 16, heights at 8.
        {32, 32, Image::FORMAT_PVRTC2, {{0, 256, 32, 32}, {256, 64, 16, 16}, {320, 32, 16, 8}, {352, 32, 16, 8}}},
    };
    for (const Case &c : cases) {
        Ref<Image> image;
        image.instance();
        image->create(c.width, c.height, false, c.format);
        for (size_t level = 0; level < c.levels.size(); level++) {
            // Four outputs that start at -1, a value no level has, so an output left unwritten
            // fails the comparison.
            int offset = -1, size = -1, w = -1, h = -1;
            image->get_mipmap_layout(int(level), offset, size, w, h);
            const Level &e = c.levels[level];
            EXPECT_EQ(offset, e.offset) << c.format << " level " << level;
            EXPECT_EQ(size, e.size) << c.format << " level " << level;
            EXPECT_EQ(w, e.width) << c.format << " level " << level;
            EXPECT_EQ(h, e.height) << c.format << " level " << level;
        }
    }
    // A far level: 84 bytes for the first three, then 4 a level.
    Ref<Image> small;
    small.instance();
    small->create(4, 4, false, Image::FORMAT_RGBA8);
    int offset = 0, size = 0, w = 0, h = 0;
    small->get_mipmap_layout(1000000, offset, size, w, h);
    // Level 2 starts at 80 and each later level lies 4 bytes further on: 80 + 999998 * 4 =
    // 4000072. The level number is large enough to show a loop or a sum that goes astray far past
    // the chain.
    EXPECT_EQ(offset, 80 + (1000000 - 2) * 4);
    EXPECT_EQ(size, 4);

    // The shift turns a byte count per pixel into the smaller count of block formats. DXT1 keeps
    // half a byte per pixel, so 16 pixels >> 1 = 8 bytes; the PVRTC2 formats keep a quarter, so 32
    // * 32 >> 2 = 256. A format of whole bytes per pixel has shift 0.
    EXPECT_EQ(Image::get_format_size_shift(Image::FORMAT_PVRTC2A), 2);
    EXPECT_EQ(Image::get_format_size_shift(Image::FORMAT_ETC2_RGBA8), 0);
    EXPECT_EQ(Image::get_format_size_shift(Image::FORMAT_RGBA8), 0);
    EXPECT_EQ(Image::get_format_size_shift(Image::FORMAT_DXT1), 1);
}

// 16384 x 16384 is 2^28 pixels. At 16 bytes each that is 2^32, which would wrap to 0 in 32 bits,
// and at 8 bytes it is 2^31, one more than the largest int. The calculation must therefore stay in
// int64_t until the result has been compared with what an array can hold.
TEST(ImageSize, LargestWideFormatsAreCountedIn64BitsAndRefused) {
    int count = 0;
    EXPECT_EQ(Image::_get_dst_image_size(16384, 16384, Image::FORMAT_RGBAF, count, 0), int64_t(1) << 32);
    EXPECT_EQ(Image::_get_dst_image_size(16384, 16384, Image::FORMAT_RGBAH, count, 0), int64_t(1) << 31);

    // The image starts with known content, so the refused create can be shown to leave both the
    // size and the bytes alone.
    Ref<Image> image = image_of(2, 2, Image::FORMAT_L8, {1, 2, 3, 4});
    ReportCounter reports;
    image->create(16384, 16384, false, Image::FORMAT_RGBAF);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(image->get_width(), 2); // unchanged: no image with less data than it claims
    EXPECT_EQ(bytes_in(image), (std::vector<uint8_t>{1, 2, 3, 4}));
}

// The 32x32 PVRTC2 chain holds 348 bytes, while the address rule places level 5 at byte 416.
// get_mipmap_offset still returns that number, but get_mipmap_offset_and_size compares the range
// with the data and refuses it, so only the latter tells whether a level can be read.
TEST(ImageSize, PvrtcLevelsPastTheDataAreRefused) {
    Ref<Image> image;
    image.instance();
    image->create(32, 32, true, Image::FORMAT_PVRTC2);
    int offset = -1, size = -1;
    EXPECT_EQ(image->get_mipmap_offset_and_size(1, offset, size), OK);
    EXPECT_EQ(offset, 256);
    EXPECT_EQ(size, 64);
    ReportCounter reports;
    EXPECT_EQ(image->get_mipmap_offset_and_size(5, offset, size), ERR_INVALID_PARAMETER);
    EXPECT_EQ(reports.count(), 1);
}

// An image without data still accepts mipmap index 0, because the bound is the mipmap count plus
// one. Index errors return a neutral value, an empty name or the offset -1, and are reported once
// each.
TEST(ImageSize, QueriesAndIndexErrors) {
    Ref<Image> empty;
    empty.instance();
    EXPECT_TRUE(empty->is_empty());
    EXPECT_EQ(empty->get_mipmap_offset(0), 0);

    ReportCounter reports;
    // FORMAT_MAX is 37, so 37 is the first value past the enumeration and -1 the last one before
    // it. These two calls make reports 0 and 1, the two bad offsets below make 2 and 3, and the
    // valid calls add none, which is why index 2 is the one compared.
    EXPECT_EQ(Image::get_format_name(Image::Format(37)), String());
    EXPECT_EQ(Image::get_format_name(Image::Format(-1)), String());
    EXPECT_EQ(Image::get_format_name(Image::FORMAT_DXT1), "DXT1 RGB8");
    Ref<Image> image = image_of(2, 2, Image::FORMAT_L8, {0, 0, 0, 0});
    EXPECT_EQ(image->get_mipmap_offset(1), -1);
    EXPECT_EQ(image->get_mipmap_offset(-1), -1);
    EXPECT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.reports()[2].error, "Index p_mipmap = 1 is out of bounds (get_mipmap_count() + 1 = 1).");
}

// -- Creation, locking and the stored form ---------------------------------------------------------

TEST(ImageCreate, ChecksInOrderWithTheirMessages) {
    // This image takes all six refused calls in turn and must still hold its single byte 7 at the
    // end, so the checks have to run before anything is assigned.
    Ref<Image> image = image_of(1, 1, Image::FORMAT_L8, {7});
    ReportCounter reports;
    image->create(0, 10, false, Image::FORMAT_RGBA8);
    image->create(10, -3, false, Image::FORMAT_RGBA8);
    image->create(20000, 10, false, Image::FORMAT_L8);
    // The overload taking data is given an empty array, yet the expected complaint is about the
    // width: dimensions are checked before the data size. The texts of the two overloads differ by
    // one space, so each is compared on its own.
    image->create(20000, 10, false, Image::FORMAT_L8, PoolVector<uint8_t>());
    image->create(4, 4, false, Image::Format(37));
    image->create(4, 4, false, Image::Format(-1));
    // ASSERT stops the test on a wrong count, as the lines below index into the list of reports.
    ASSERT_EQ(reports.count(), 6);
    EXPECT_EQ(reports.reports()[0].message, "The Image width specified (0 pixels) must be greater than 0 pixels.");
    EXPECT_EQ(reports.reports()[1].message, "The Image height specified (-3 pixels) must be greater than 0 pixels.");
    EXPECT_EQ(reports.reports()[2].message,
              "The Image width specified (20000 pixels) cannot be greater than 16384pixels.");
    EXPECT_EQ(reports.reports()[3].message,
              "The Image width specified (20000 pixels) cannot be greater than 16384 pixels.");
    EXPECT_EQ(reports.reports()[4].error, "Index p_format = 37 is out of bounds (FORMAT_MAX = 37).");
    EXPECT_EQ(reports.reports()[4].message,
              "The Image format specified (37) is out of range. See Image's Format enum.");
    EXPECT_EQ(reports.reports()[5].message,
              "The Image format specified (-1) is out of range. See Image's Format enum.");
    EXPECT_EQ(bytes_in(image), std::vector<uint8_t>{7});
}

// create may be called again on an image that already has content and replaces size, format and
// data. Without an array it gives zeros, 64 + 16 + 4 = 84 of them for a 4x4 RGBA8 chain. With an
// array the image shares the caller's storage until one side is written.
TEST(ImageCreate, EmptyCreationZeroesAndDataCreationShares) {
    Ref<Image> image;
    image.instance();
    image->create(4, 4, true, Image::FORMAT_RGBA8);
    EXPECT_EQ(bytes_in(image), std::vector<uint8_t>(84, 0));
    EXPECT_TRUE(image->has_mipmaps());
    image->create(4, 4, false, Image::FORMAT_DXT1);
    EXPECT_EQ(image->get_data().size(), 8);

    PoolVector<uint8_t> source = bytes_of({1, 2, 3, 4});
    image->create(2, 2, false, Image::FORMAT_L8, source);
    image->lock(); // copies the shared array before writing
    image->set_pixel(0, 0, Color(1, 1, 1));
    image->unlock();
    // The caller's array still holds 1 after the pixel was set, which proves that the write went
    // to a separate copy.
    EXPECT_EQ(source[0], 1);
    EXPECT_EQ(bytes_in(image), (std::vector<uint8_t>{255, 2, 3, 4}));
}

// The text has three variable parts: the dimensions with a whole number of bytes per pixel, the
// mipmap count and the expected size. For DXT1 the third factor reads 1 although the 80 bytes come
// from the block rule, so the product shown need not equal the size. Only a count of 1 drops the
// plural: "0 mipmaps", "1 mipmap", "3 mipmaps".
TEST(ImageCreate, DataSizeMismatchDescribesTheImage) {
    struct Case {
        int w, h;
        bool mipmaps;
        Image::Format format;
        const char *message;
    };
    const Case cases[] = {
        {4, 4, false, Image::FORMAT_RGBA8,
         "Expected Image data size of 4x4x4 (without mipmaps) = 64 bytes, got 100 bytes instead."},
        {10, 6, true, Image::FORMAT_DXT1,
         "Expected Image data size of 10x6x1 (with 3 mipmaps) = 80 bytes, got 100 bytes instead."},
        {2, 2, true, Image::FORMAT_RGBA8,
         "Expected Image data size of 2x2x4 (with 1 mipmap) = 20 bytes, got 100 bytes instead."},
        {1, 1, true, Image::FORMAT_RGBA8,
         "Expected Image data size of 1x1x4 (with 0 mipmaps) = 4 bytes, got 100 bytes instead."},
    };
    for (const Case &c : cases) {
        Ref<Image> image;
        image.instance();
        ReportCounter reports;
        // 100 bytes match none of the expected sizes 64, 80, 20 and 4, so one array serves for
        // every row.
        image->create(c.w, c.h, c.mipmaps, c.format, bytes_of(std::vector<uint8_t>(100, 1)));
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Method failed.");
        EXPECT_EQ(reports.last().message, c.message);
        // The image was never created before, so being empty afterwards shows that the rejected
        // size, format and data were not stored.
        EXPECT_TRUE(image->is_empty());
    }
}

// Locks do not nest: two calls to lock are undone by a single unlock. Code that locks an image it
// did not create must therefore remember whether it was locked already, as pixel_of does further
// down.
TEST(ImageCreate, LockingRules) {
    Ref<Image> image = image_of(2, 1, Image::FORMAT_L8, {1, 2});
    image->lock();
    image->lock();
    EXPECT_TRUE(image->is_locked());
    {
        ReportCounter reports;
        // Both overloads are refused while the lock is held, since replacing the array would leave
        // the lock pointing into the old one.
        image->create(4, 4, false, Image::FORMAT_L8);
        image->create(1, 1, false, Image::FORMAT_L8, bytes_of({9}));
        ASSERT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.reports()[0].message, "Cannot create image when it is locked.");
    }
    image->unlock();
    EXPECT_FALSE(image->is_locked());
    image->unlock(); // nothing
    image->create(4, 4, false, Image::FORMAT_L8);
    EXPECT_EQ(image->get_width(), 4);

    Ref<Image> empty;
    empty.instance();
    ReportCounter reports;
    // There is nothing to point into without data, so locking fails with a report and leaves the
    // image unlocked. A caller that ignores this would have its pixel calls refused as well.
    empty->lock();
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"data.size() == 0\" is true.");
    EXPECT_FALSE(empty->is_locked());
}

// The array outlives the image here. If the destructor kept the lock, the surviving PoolVector
// would share an allocation that stays locked for good, and the resize at the end could not
// succeed.
TEST(ImageCreate, DestroyedWhileLockedReleasesTheArray) {
    PoolVector<uint8_t> shared;
    {
        Ref<Image> image = image_of(2, 1, Image::FORMAT_L8, {1, 2});
        image->lock();
        shared = image->get_data(); // shares the locked allocation
    }
    EXPECT_EQ(shared.resize(8), OK);
}

// Copies share content but not later edits: writing to the duplicate changes its first byte to 0
// and leaves the source at 1.
TEST(ImageCreate, CopyAndDuplicate) {
    Ref<Image> source = image_of(2, 1, Image::FORMAT_L8, {1, 2});
    Ref<Image> copy = source->duplicate();
    EXPECT_EQ(copy->get_width(), 2);
    copy->lock();
    copy->set_pixel(0, 0, Color(0, 0, 0));
    copy->unlock();
    EXPECT_EQ(bytes_in(source), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(bytes_in(copy), (std::vector<uint8_t>{0, 2}));

    Ref<Image> target;
    target.instance();
    ReportCounter reports;
    // A null reference is reported and leaves the target as it was, so the same target can take
    // the valid copy right after it.
    target->copy_internals_from(Ref<Image>());
    EXPECT_EQ(reports.last().message, "It's not a reference to a valid Image object.");
    target->copy_internals_from(source);
    EXPECT_EQ(bytes_in(target), (std::vector<uint8_t>{1, 2}));

    // A locked image keeps the array its lock points into.
    copy->lock();
    copy->copy_internals_from(source);
    // The two reports are the null source and the locked target; the successful copy in between
    // added none.
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(bytes_in(copy), (std::vector<uint8_t>{0, 2}));
    copy->unlock();
}

// The stored form is a dictionary with the format kept by name, not by number. _set_data rebuilds
// the image through the same checks as create, so the dictionary of an empty image can be produced
// but not loaded: its width of 0 is refused.
TEST(ImageCreate, StoredForm) {
    Ref<Image> empty;
    empty.instance();
    const Dictionary d = empty->_get_data();
    EXPECT_EQ(int(d.value_or_nil("width")), 0);
    EXPECT_EQ(String(d.value_or_nil("format")), "Lum8");
    {
        ReportCounter reports;
        empty->_set_data(d);
        EXPECT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().message, "The Image width specified (0 pixels) must be greater than 0 pixels.");
    }

    Ref<Image> image = image_of(2, 1, Image::FORMAT_RGBA8, {1, 2, 3, 4, 5, 6, 7, 8});
    Ref<Image> restored;
    restored.instance();
    // The round trip has to bring back both format and bytes, as saved images depend on the two
    // methods agreeing on keys and names.
    restored->_set_data(image->_get_data());
    EXPECT_EQ(restored->get_format(), Image::FORMAT_RGBA8);
    EXPECT_EQ(bytes_in(restored), bytes_in(image));

    Dictionary bad = image->_get_data();
    ReportCounter reports;
    // Names are matched exactly, so a lower-case name is unknown, and the number 5 is not accepted
    // in place of a name. Both leave the search at FORMAT_MAX. The erased key is caught by its own
    // check.
    bad["format"] = "rgba8";
    restored->_set_data(bad);
    bad["format"] = 5;
    restored->_set_data(bad);
    bad.erase("mipmaps");
    restored->_set_data(bad);
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.reports()[0].error, "Condition \"ddformat == FORMAT_MAX\" is true.");
    EXPECT_EQ(reports.reports()[2].error, "Condition \"!p_data.has(\"mipmaps\")\" is true.");
}

// -- Pixel access -------------------------------------------------------------------------------------

TEST(ImagePixels, EncodingsOfTheUncompressedFormats) {
    // Each channel is clamped to 0..1, multiplied by 255 and truncated: 0.5 gives 127.5 and so
    // 127, -0.2 gives 0 and 2.0 gives 255.
    EXPECT_EQ(pixel_bytes_after_set(Image::FORMAT_RGBA8, Color(0.5, 1.0, -0.2, 2.0)),
              (std::vector<uint8_t>{127, 255, 0, 255}));
    // L8 stores the largest of the three colour channels, here 0.8 * 255 = 204; alpha is dropped.
    EXPECT_EQ(pixel_bytes_after_set(Image::FORMAT_L8, Color(0.2, 0.8, 0.4, 0.3)), std::vector<uint8_t>{204});
    // The bytes form the word 0xF70F, with red in the top four bits: 15, then 0.5 * 15 = 7.5 cut
    // to 7, then 0, then alpha 15.
    EXPECT_EQ(pixel_bytes_after_set(Image::FORMAT_RGBA4444, Color(1, 0.5, 0, 1)),
              (std::vector<uint8_t>{0x0F, 0xF7}));
    // The word is 0xFBC0, in bits 11111 01111 00000 0. Green is 0.5 * 31 cut to 15, and an alpha
    // of 0.5 truncates to 0 in its single bit.
    EXPECT_EQ(pixel_bytes_after_set(Image::FORMAT_RGBA5551, Color(1, 0.5, 0, 0.5)),
              (std::vector<uint8_t>{0xC0, 0xFB}));
    // Converting a NaN to an integer has no defined result in C++, so the encoder has to settle it
    // before the cast; the value expected is 0.
    EXPECT_EQ(pixel_bytes_after_set(Image::FORMAT_R8, Color(NAN, 0, 0)), std::vector<uint8_t>{0});

    // Decoding divides by the largest value of the field, so green comes back as 15/31 rather than
    // the 0.5 that was written.
    const Color c5551 = color_of_word(Image::FORMAT_RGBA5551, {0xC0, 0xFB});
    EXPECT_EQ(c5551, Color(1, float(15 / 31.0), 0, 0));
    EXPECT_EQ(color_of_word(Image::FORMAT_RGBA5551, {0xFF, 0xFF}), Color(1, 1, 1, 1));
    EXPECT_EQ(color_of_word(Image::FORMAT_L8, {204}), Color(float(204 / 255.0), float(204 / 255.0), float(204 / 255.0), 1));
    // Channels that a format does not store read as 0 for colour and 1 for alpha. L8 above
    // differs: its one value fills red, green and blue.
    EXPECT_EQ(color_of_word(Image::FORMAT_RG8, {255, 0}), Color(1, 0, 0, 1));
}

TEST(ImagePixels, HalfRule) {
    // Encoding truncates the mantissa. Near 1.0 a half has steps of 1/1024, so 1.0015 lies 1.54
    // steps above 1 and becomes 0x3C01, not 0x3C02. For the same reason 65520 stays at the largest
    // finite half, 65504, while 70000 is out of range and becomes infinity.
    EXPECT_EQ(half_after_set(1.0f), 0x3C00);
    EXPECT_EQ(half_after_set(1.0015f), 0x3C01);
    EXPECT_EQ(half_after_set(65520.0f), 0x7BFF); // 65504
    EXPECT_EQ(half_after_set(70000.0f), 0x7C00);
    // Values below the smallest normal half, 2^-14 or about 0.000061, are stored as zero. The
    // negative one loses its sign too, giving 0 and not 0x8000.
    EXPECT_EQ(half_after_set(1e-5f), 0);
    EXPECT_EQ(half_after_set(-1e-5f), 0);
    EXPECT_EQ(half_after_set(NAN), 0x7FFF);
    // Decoding does understand subnormals: the lowest bit alone is 2^-24, although the encoder
    // flushes such values to zero. Negative infinity, 0xFC00, survives decoding as well.
    EXPECT_EQ(color_of_word(Image::FORMAT_RH, {0x01, 0x00}).r, std::ldexp(1.0f, -24));
    EXPECT_EQ(color_of_word(Image::FORMAT_RH, {0x00, 0xFC}).r, -INFINITY);
}

TEST(ImagePixels, SharedExponentRule) {
    // The top byte is widened to uint32_t before the shift by 24; as a plain int, a byte of 128 or
    // more would be shifted into the sign bit.
    const auto word = [](const Color &c) {
        const std::vector<uint8_t> b = pixel_bytes_after_set(Image::FORMAT_RGBE9995, c);
        return uint32_t(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24);
    };
    // Three 9-bit mantissas, red lowest, and a shared 5-bit exponent on top. A channel has the
    // value m * 2^(e - 24), so 256 with exponent 16 is 1.
    const auto pack = [](uint32_t r, uint32_t g, uint32_t b, uint32_t e) { return r | g << 9 | b << 18 | e << 27; };
    EXPECT_EQ(word(Color(1, 1, 1)), pack(256, 256, 256, 16));
    // The largest channel chooses the exponent for all three. For 2.0 it is 17, a step of 1/128,
    // and the others follow as 0.5 = 64/128 and 0.25 = 32/128.
    EXPECT_EQ(word(Color(0.5, 0.25, 2.0)), pack(64, 32, 256, 17));
    // With exponent 15 the step is 1/512 and 511.9 would round to 512, which does not fit in 9
    // bits. The exponent has to go up by one and the mantissa becomes 256, so the pixel is stored
    // as exactly 1.
    EXPECT_EQ(word(Color(511.9f / 512, 0, 0)), pack(256, 0, 0, 16));
    EXPECT_EQ(word(Color(0, 0, 0)), 0u);
    // Out-of-range input is clamped on both sides: 70000 becomes 511 * 2^7 = 65408, the largest
    // value the layout can hold, and -3 becomes 0.
    EXPECT_EQ(word(Color(70000, 0, -3)), pack(511, 0, 0, 31));
    const uint32_t one = pack(256, 256, 256, 16);
    EXPECT_EQ(color_of_word(Image::FORMAT_RGBE9995, {uint8_t(one), uint8_t(one >> 8), uint8_t(one >> 16),
                                                     uint8_t(one >> 24)}),
              Color(1, 1, 1, 1));
}

// A refused read returns opaque black and a refused write does nothing; each makes one report. A
// caller cannot tell a refused read from a black pixel by the return value alone.
TEST(ImagePixels, CompressedUnlockedAndOutsideAreRefused) {
    Ref<Image> dxt;
    dxt.instance();
    dxt->create(4, 4, false, Image::FORMAT_DXT1);
    Ref<Image> image = image_of(2, 2, Image::FORMAT_L8, {1, 2, 3, 4});
    ReportCounter reports;
    EXPECT_EQ(dxt->get_pixel(0, 0), Color(0, 0, 0, 1));
    EXPECT_EQ(reports.last().message, "Can't get_pixel() on compressed image, sorry.");
    dxt->set_pixel(0, 0, Color(1, 1, 1));
    EXPECT_EQ(reports.last().message, "Can't set_pixel() on compressed image, sorry.");
    EXPECT_EQ(bytes_in(dxt), std::vector<uint8_t>(8, 0));

    // Not locked: scripts reach this directly.
    EXPECT_EQ(image->get_pixel(0, 0), Color(0, 0, 0, 1));
    image->set_pixel(0, 0, Color(1, 1, 1));
    // Two reports from the compressed image and two from the unlocked one. The four accesses
    // outside the borders below bring the total to 8.
    EXPECT_EQ(reports.count(), 4);
    image->lock();
    EXPECT_EQ(image->get_pixel(2, 0), Color(0, 0, 0, 1));
    EXPECT_EQ(image->get_pixel(0, -1), Color(0, 0, 0, 1));
    image->set_pixel(-1, 0, Color(1, 1, 1));
    image->set_pixel(0, 2, Color(1, 1, 1));
    EXPECT_EQ(reports.count(), 8);
    // Coordinates are cut towards zero, so (1.9, 1.5) reads pixel (1, 1), the byte 4.
    EXPECT_EQ(image->get_pixelv(Vector2(1.9f, 1.5f)).r, float(4 / 255.0));
    // -0.5 is cut to 0 and reads row 0. Rounding down would give -1 and a refused access instead.
    EXPECT_EQ(image->get_pixelv(Vector2(1.9f, -0.5f)).r, float(2 / 255.0));
    image->unlock();
    EXPECT_EQ(bytes_in(image), (std::vector<uint8_t>{1, 2, 3, 4}));
}

// -- Mipmaps and halving ------------------------------------------------------------------------------

TEST(ImageMipmaps, LevelsAreBoxAveragesOfThePreviousLevel) {
    // A side of 1 stays 1: the 1x4 column halves only in height, to 15 and 35 and then to 25. The
    // levels are appended to the array directly after the base.
    Ref<Image> column = image_of(1, 4, Image::FORMAT_L8, {10, 20, 30, 40});
    EXPECT_EQ(column->generate_mipmaps(), OK);
    EXPECT_EQ(bytes_in(column), (std::vector<uint8_t>{10, 20, 30, 40, 15, 35, 25}));

    // The base is 5 * 3 * 4 = 60 bytes with byte i holding 4 * i, at most 236, so nothing wraps
    // and any byte tells where it came from.
    std::vector<uint8_t> base(60);
    for (int i = 0; i < 60; i++) {
        base[i] = uint8_t(i * 4);
    }
    Ref<Image> rgba = image_of(5, 3, Image::FORMAT_RGBA8, base);
    EXPECT_EQ(rgba->generate_mipmaps(), OK);
    const std::vector<uint8_t> out = bytes_in(rgba);
    // 60 base bytes, 8 for the 2x1 level and 4 for the 1x1 level.
    ASSERT_EQ(out.size(), 72u);
    // level 1, pixel 0: pixels (0,0), (1,0), (0,1), (1,1); column 4 is left out
    EXPECT_EQ(out[60], (0 + 16 + 80 + 96 + 2) >> 2);
    EXPECT_EQ(out[64], (32 + 48 + 112 + 128 + 2) >> 2);
    // Level 2 is made from level 1, not from the base. Level 1 has only one row, so that row is
    // used twice: (48 + 80 + 48 + 80 + 2) >> 2 = 64. The added 2 rounds to the nearest value.
    EXPECT_EQ(out[68], (out[60] + out[64] + out[60] + out[64] + 2) >> 2);

    // There is no smaller level to produce, yet the call succeeds and sets the mipmap flag.
    // has_mipmaps therefore does not promise more than one level.
    Ref<Image> one = image_of(1, 1, Image::FORMAT_L8, {5});
    EXPECT_EQ(one->generate_mipmaps(), OK);
    EXPECT_TRUE(one->has_mipmaps());
    EXPECT_EQ(bytes_in(one), std::vector<uint8_t>{5});
}

TEST(ImageMipmaps, Renormalisation) {
    // Four equal pixels average to themselves, so whatever differs in the last pixel, the 1x1
    // level, comes from the renormalisation alone.
    const auto renormalised = [](Image::Format p_format, const std::vector<uint8_t> &p_pixel) {
        std::vector<uint8_t> base;
        for (int i = 0; i < 4; i++) {
            base.insert(base.end(), p_pixel.begin(), p_pixel.end());
        }
        Ref<Image> image = image_of(2, 2, p_format, base);
        EXPECT_EQ(image->generate_mipmaps(true), OK);
        std::vector<uint8_t> out = bytes_in(image);
        return std::vector<uint8_t>(out.end() - p_pixel.size(), out.end());
    };
    // A byte b stands for b / 255 * 2 - 1, and the unit vector is mapped back and truncated. (128,
    // 128, 255) is only slightly longer than 1, so each channel falls just below its old value and
    // loses one: 127, 127, 254. Alpha is not part of the vector.
    EXPECT_EQ(renormalised(Image::FORMAT_RGBA8, {128, 128, 255, 9}), (std::vector<uint8_t>{127, 127, 254, 9}));
    // Three equal components become 0.577 each, encoded as (0.577 * 0.5 + 0.5) * 255 = 201.1, cut
    // to 201. The zeros of the next line stand for -1 each and end at -0.577, which gives 53.
    EXPECT_EQ(renormalised(Image::FORMAT_RGB8, {128, 128, 128}), (std::vector<uint8_t>{201, 201, 201}));
    EXPECT_EQ(renormalised(Image::FORMAT_RGB8, {0, 0, 0}), (std::vector<uint8_t>{53, 53, 53}));

    // Float formats hold the vector directly, without the mapping from 0..1, so (3, 0, 4) of
    // length 5 becomes (0.6, 0, 0.8).
    float v[3] = {3, 0, 4};
    std::vector<uint8_t> px(12);
    memcpy(px.data(), v, 12);
    const std::vector<uint8_t> out = renormalised(Image::FORMAT_RGBF, px);
    float r[3];
    memcpy(r, out.data(), 12);
    EXPECT_FLOAT_EQ(r[0], 0.6f);
    EXPECT_EQ(r[1], 0.0f);
    EXPECT_FLOAT_EQ(r[2], 0.8f);

    // the mean of 2^-14 and three zeros is below the smallest normal half
    Ref<Image> half = image_of(2, 2, Image::FORMAT_RH, {0x00, 0x04, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(half->generate_mipmaps(), OK);
    // The base fills bytes 0 to 7, so the level below it is the half in bytes 8 and 9. The mean is
    // 2^-16, which the encoder flushes to zero.
    EXPECT_EQ(bytes_in(half)[8], 0);
    EXPECT_EQ(bytes_in(half)[9], 0);
}

// Each refusal has its own text, and the packed format is told apart from the block-compressed
// one. All three return ERR_UNAVAILABLE.
TEST(ImageMipmaps, RefusalsKeepTheImage) {
    ReportCounter reports;
    Ref<Image> packed = image_of(2, 2, Image::FORMAT_RGBA4444, std::vector<uint8_t>(8, 1));
    EXPECT_EQ(packed->generate_mipmaps(), ERR_UNAVAILABLE);
    EXPECT_EQ(reports.last().message, "Cannot generate mipmaps in custom image formats.");
    Ref<Image> dxt;
    dxt.instance();
    dxt->create(4, 4, false, Image::FORMAT_DXT1);
    EXPECT_EQ(dxt->generate_mipmaps(), ERR_UNAVAILABLE);
    EXPECT_EQ(reports.last().message, "Cannot generate mipmaps in compressed or custom image formats.");
    Ref<Image> image = image_of(2, 2, Image::FORMAT_L8, {1, 2, 3, 4});
    // Adding levels reallocates the array, which would invalidate the pointer held by the lock.
    // The image must still be without mipmaps and with its four bytes afterwards.
    image->lock();
    EXPECT_EQ(image->generate_mipmaps(), ERR_UNAVAILABLE);
    EXPECT_EQ(reports.last().message, "Cannot modify image when it is locked.");
    image->unlock();
    EXPECT_FALSE(image->has_mipmaps());
    EXPECT_EQ(bytes_in(image), (std::vector<uint8_t>{1, 2, 3, 4}));
}

// clear_mipmaps cuts the array back to the size of level 0: 5 * 3 * 4 = 60 bytes, or four DXT1
// blocks, 32 bytes, for 5x5. shrink_x2 has two ways of working, dropping level 0 if there are
// mipmaps and averaging the pixels if there are none.
TEST(ImageMipmaps, ClearAndShrink) {
    Ref<Image> rgba;
    rgba.instance();
    rgba->create(5, 3, true, Image::FORMAT_RGBA8);
    rgba->clear_mipmaps();
    EXPECT_EQ(rgba->get_data().size(), 60);
    EXPECT_FALSE(rgba->has_mipmaps());
    Ref<Image> dxt;
    dxt.instance();
    dxt->create(5, 5, true, Image::FORMAT_DXT1);
    dxt->clear_mipmaps();
    EXPECT_EQ(dxt->get_data().size(), 32);

    // Without mipmaps both sides are halved, and half of width 1 is 0, which leaves an empty
    // result. That is refused and the image stays at 1x8.
    Ref<Image> tall = image_of(1, 8, Image::FORMAT_L8, {1, 2, 3, 4, 5, 6, 7, 8});
    {
        ReportCounter reports;
        tall->shrink_x2();
        EXPECT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Condition \"new_img.size() == 0\" is true.");
        EXPECT_EQ(tall->get_height(), 8);
    }
    EXPECT_EQ(tall->generate_mipmaps(), OK);
    // With a chain the next level simply becomes the base. Dropping the first 8 of the 8 + 4 + 2 +
    // 1 bytes leaves 7, and widths stay at the minimum of 1.
    tall->shrink_x2();
    EXPECT_EQ(tall->get_height(), 4);
    EXPECT_TRUE(tall->has_mipmaps());
    EXPECT_EQ(tall->get_data().size(), 4 + 2 + 1);

    Ref<Image> odd;
    odd.instance();
    odd->create(5, 3, false, Image::FORMAT_RGB8);
    // Odd sides are halved downwards, so 5x3 becomes 2x1.
    odd->shrink_x2();
    EXPECT_EQ(odd->get_width(), 2);
    EXPECT_EQ(odd->get_height(), 1);

    // a 1x1 chain has no level to become the base
    Ref<Image> one = image_of(1, 1, Image::FORMAT_L8, {9}, true);
    ReportCounter reports;
    one->shrink_x2();
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(bytes_in(one), std::vector<uint8_t>{9});

    // the packed formats halve to cleared pixels
    Ref<Image> packed = image_of(2, 2, Image::FORMAT_RGBA5551, std::vector<uint8_t>(8, 0xff));
    packed->shrink_x2();
    EXPECT_EQ(bytes_in(packed), (std::vector<uint8_t>{0, 0}));
}

// -- Conversion and colour operations -------------------------------------------------------------------

TEST(ImageConvert, BytePathTable) {
    struct Case {
        Image::Format from;
        std::vector<uint8_t> pixel;
        Image::Format to;
        std::vector<uint8_t> expected;
    };
    // These pairs are computed on bytes. Going to a grey format takes the mean of the three colour
    // channels, cut to an integer, with absent channels counted as 0: (200 + 100 + 50) / 3 = 116,
    // R8 200 / 3 = 66, RG8 300 / 3 = 100. Going the other way grey is repeated, colour channels
    // not stored become 0, and an absent alpha becomes 255.
    const Case cases[] = {
        {Image::FORMAT_RGB8, {200, 100, 50}, Image::FORMAT_L8, {116}},
        {Image::FORMAT_R8, {200}, Image::FORMAT_L8, {66}},
        {Image::FORMAT_RG8, {200, 100}, Image::FORMAT_LA8, {100, 255}},
        {Image::FORMAT_LA8, {10, 20}, Image::FORMAT_RGBA8, {10, 10, 10, 20}},
        {Image::FORMAT_L8, {9}, Image::FORMAT_RG8, {9, 9}},
        {Image::FORMAT_R8, {9}, Image::FORMAT_RGBA8, {9, 0, 0, 255}},
        {Image::FORMAT_RGBA8, {1, 2, 3, 4}, Image::FORMAT_RGB8, {1, 2, 3}},
        {Image::FORMAT_RGBA8, {30, 60, 90, 4}, Image::FORMAT_LA8, {60, 4}},
    };
    for (const Case &c : cases) {
        Ref<Image> image = image_of(1, 1, c.from, c.pixel);
        image->convert(c.to);
        EXPECT_EQ(image->get_format(), c.to);
        EXPECT_EQ(bytes_in(image), c.expected);
    }
}

TEST(ImageConvert, ColourPath) {
    // Starts from the same pixel as the first row of the byte table, so the two paths can be
    // compared: that one gave 116, this one goes through Color and gives 200.
    Ref<Image> image = image_of(1, 1, Image::FORMAT_RGB8, {200, 100, 50});
    image->convert(Image::FORMAT_RGBAF);
    const std::vector<uint8_t> b = bytes_in(image);
    float f[4];
    // The pixel is four floats, 16 bytes, copied out because a byte vector may not be read through
    // a float pointer.
    memcpy(f, b.data(), 16);
    EXPECT_EQ(f[0], float(200 / 255.0));
    EXPECT_EQ(f[2], float(50 / 255.0));
    EXPECT_EQ(f[3], 1.0f);
    image->convert(Image::FORMAT_L8);
    EXPECT_EQ(bytes_in(image), std::vector<uint8_t>{200}); // the largest channel, not the mean

    // The bytes form the word 0x3C5A, so the channels are 3, 12, 5 and 10. Times 17 is the step
    // from four to eight bits, since 15 * 17 = 255.
    Ref<Image> packed = image_of(1, 1, Image::FORMAT_RGBA4444, {0x5A, 0x3C});
    packed->convert(Image::FORMAT_RGBA8);
    EXPECT_EQ(bytes_in(packed), (std::vector<uint8_t>{3 * 17, 12 * 17, 5 * 17, 10 * 17}));
}

// Converting an image with mipmaps must end with a complete chain in the new format, so its size
// is compared with the size rule and not with a literal.
TEST(ImageConvert, MipmapsAndRefusals) {
    Ref<Image> image;
    image.instance();
    image->create(64, 64, true, Image::FORMAT_RGBA8);
    image->convert(Image::FORMAT_RGB8);
    EXPECT_TRUE(image->has_mipmaps());
    int count = 0;
    EXPECT_EQ(image->get_data().size(), Image::_get_dst_image_size(64, 64, Image::FORMAT_RGB8, count, -1));
    {
        ReportCounter reports;
        // Mipmaps cannot be generated for the packed formats. The conversion still goes through,
        // with one report, and leaves only the top level of 64 * 64 * 2 bytes.
        image->convert(Image::FORMAT_RGBA4444);
        EXPECT_EQ(reports.count(), 1);
        EXPECT_FALSE(image->has_mipmaps());
        EXPECT_EQ(image->get_data().size(), 64 * 64 * 2);
    }

    Ref<Image> small = image_of(1, 1, Image::FORMAT_L8, {7});
    ReportCounter reports;
    small->lock();
    small->convert(Image::FORMAT_L8); // same format: silent, even locked
    EXPECT_EQ(reports.count(), 0);
    small->convert(Image::FORMAT_RGB8);
    EXPECT_EQ(reports.last().message, "Cannot convert image when it is locked.");
    small->unlock();
    small->convert(Image::FORMAT_DXT1);
    EXPECT_EQ(reports.last().message,
              "Cannot convert to <-> from compressed formats. Use compress() and decompress() instead.");
    // a target outside the enumeration is refused before anything changes
    small->convert(Image::Format(-1));
    small->convert(Image::Format(37));
    // The four reports are the locked image, the compressed target and the two numbers outside the
    // enumeration. None of them changed the format or the byte.
    EXPECT_EQ(reports.count(), 4);
    EXPECT_EQ(small->get_format(), Image::FORMAT_L8);
    EXPECT_EQ(bytes_in(small), std::vector<uint8_t>{7});
}

TEST(ImageConvert, ColourOperations) {
    // Each colour is multiplied by alpha and shifted right by 8: 255 * 128 >> 8 = 127 and 128 *
    // 128 >> 8 = 64. With alpha 255 this is not the identity, as 255 * 255 >> 8 = 254, so repeated
    // calls go on darkening an opaque image.
    Ref<Image> pre = image_of(2, 1, Image::FORMAT_RGBA8, {255, 128, 0, 128, 255, 255, 255, 255});
    pre->premultiply_alpha();
    EXPECT_EQ(bytes_in(pre), (std::vector<uint8_t>{127, 64, 0, 128, 254, 254, 254, 255}));

    // The curve acts on the three colours, 128 becoming 55, and leaves alpha at 77. Results are
    // truncated: 12 would be 0.93 and is stored as 0 in the RGB8 image below.
    Ref<Image> srgb = image_of(1, 1, Image::FORMAT_RGBA8, {128, 255, 13, 77});
    srgb->srgb_to_linear();
    EXPECT_EQ(bytes_in(srgb), (std::vector<uint8_t>{55, 255, 1, 77}));
    Ref<Image> rgb = image_of(3, 1, Image::FORMAT_RGB8, {12, 22, 64, 192, 225, 254, 255, 0, 0});
    rgb->srgb_to_linear();
    EXPECT_EQ(bytes_in(rgb), (std::vector<uint8_t>{0, 2, 13, 134, 192, 252, 255, 0, 0}));
    {
        ReportCounter reports;
        Ref<Image> la = image_of(1, 1, Image::FORMAT_LA8, {1, 2});
        la->srgb_to_linear();
        EXPECT_EQ(reports.last().error, "Condition \"format != FORMAT_RGB8 && format != FORMAT_RGBA8\" is true.");
    }

    // The result keeps two channels in an LA8 image, green as luminance and red as alpha, so {10,
    // 20, 30, 40} becomes {20, 10}.
    Ref<Image> normal = image_of(1, 1, Image::FORMAT_RGBA8, {10, 20, 30, 40});
    normal->normalmap_to_xy();
    EXPECT_EQ(normal->get_format(), Image::FORMAT_LA8);
    EXPECT_EQ(bytes_in(normal), (std::vector<uint8_t>{20, 10}));

    Ref<Image> rgbe;
    rgbe.instance();
    rgbe->create(3, 1, false, Image::FORMAT_RGBE9995);
    rgbe->lock();
    // 0.5 is stored with a step of 1/512, and the blue value 0.001953125 is exactly one such step,
    // the smallest that can stand beside it. All three channels are thus exact, and the expected
    // bytes show the sRGB curve alone: 0.5 gives 187.5, cut to 187.
    rgbe->set_pixel(0, 0, Color(0.5, 0.25, 0.001953125));
    rgbe->set_pixel(1, 0, Color(1, 1, 1));
    rgbe->set_pixel(2, 0, Color(4, 4, 4));
    Ref<Image> shown = rgbe->rgbe_to_srgb();
    // The image was locked by the test, and rgbe_to_srgb leaves it unlocked. Code that wants to go
    // on accessing pixels has to lock it again.
    EXPECT_FALSE(rgbe->is_locked());
    ASSERT_TRUE(shown.is_valid());
    EXPECT_EQ(bytes_in(shown), (std::vector<uint8_t>{187, 136, 6, 255, 255, 255, 255, 255, 255}));
}

// The lambda builds a row of black LA8 pixels that differ only in alpha. The cases show the
// borders: 0 and 1 count as clear, 254 and 255 as solid. Clear and solid together give ALPHA_BIT,
// a value between them such as 2 gives ALPHA_BLEND, and solid alone gives ALPHA_NONE.
TEST(ImageConvert, AlphaQueries) {
    const auto alpha_of = [](const std::vector<uint8_t> &p_alphas) {
        std::vector<uint8_t> la;
        for (uint8_t a : p_alphas) {
            la.push_back(0);
            la.push_back(a);
        }
        return image_of((int)p_alphas.size(), 1, Image::FORMAT_LA8, la)->detect_alpha();
    };
    EXPECT_EQ(alpha_of({255, 0, 255}), Image::ALPHA_BIT);
    EXPECT_EQ(alpha_of({255, 1}), Image::ALPHA_BIT);
    EXPECT_EQ(alpha_of({254, 255}), Image::ALPHA_NONE);
    EXPECT_EQ(alpha_of({0, 2}), Image::ALPHA_BLEND);
    Ref<Image> rgbaf;
    rgbaf.instance();
    // The single pixel is zeroed and so has alpha 0, yet the answer is ALPHA_NONE: the alpha of
    // this float format is not examined.
    rgbaf->create(1, 1, false, Image::FORMAT_RGBAF);
    EXPECT_EQ(rgbaf->detect_alpha(), Image::ALPHA_NONE);

    Ref<Image> empty;
    empty.instance();
    EXPECT_FALSE(empty->is_invisible());
    EXPECT_TRUE(image_of(1, 1, Image::FORMAT_R8, {255})->is_invisible());
    EXPECT_TRUE(image_of(1, 1, Image::FORMAT_LA8, {255, 0})->is_invisible());
    // An alpha of 1 is enough to make the image visible here, although detect_alpha counts the
    // same value as clear.
    EXPECT_FALSE(image_of(1, 1, Image::FORMAT_LA8, {0, 1})->is_invisible());

    Ref<Image> used;
    used.instance();
    used->create(10, 10, false, Image::FORMAT_RGBA8);
    // A zeroed RGBA8 image has no visible pixel, and the answer is the empty rectangle.
    EXPECT_EQ(used->get_used_rect(), Rect2());
    used->lock();
    // 0.01 * 255 is cut to 2, which is not zero, so a black and almost clear pixel still counts as
    // used.
    used->set_pixel(2, 3, Color(0, 0, 0, 0.01f));
    used->set_pixel(5, 7, Color(1, 1, 1, 1));
    // Both corners are included: columns 2 to 5 and rows 3 to 7 give a size of 4 x 5. The query
    // releases the lock the test had taken, as the next line shows.
    EXPECT_EQ(used->get_used_rect(), Rect2(2, 3, 4, 5));
    EXPECT_FALSE(used->is_locked());
    // Without an alpha channel there is nothing to search for, and the whole image counts as used,
    // even if it is black.
    EXPECT_EQ(image_of(10, 10, Image::FORMAT_RGB8, std::vector<uint8_t>(300, 0))->get_used_rect(),
              Rect2(0, 0, 10, 10));
}

// -- Codec hooks --------------------------------------------------------------------------------------

namespace {

Ref<Image> decode_two_by_one(const uint8_t *p_bytes, int p_size) {
    if (p_size != 2) {
        return Ref<Image>();
    }
    Ref<Image> image;
    image.instance();
    image->create(2, 1, false, Image::FORMAT_L8, bytes_of({p_bytes[0], p_bytes[1]}));
    return image;
}

// Works in place, as a compressor hook is handed the image itself and no return value. compress
// can only judge the outcome by the image's format afterwards.
void compress_to_dxt1(Image *p_image, float, Image::CompressSource) {
    if (p_image->get_format() != Image::FORMAT_RGBA8) {
        return; // declines, as real compressors do for formats they do not take
    }
    p_image->create(p_image->get_width(), p_image->get_height(), false, Image::FORMAT_DXT1);
}

} // namespace

TEST(ImageHooks, LoadersFromMemory) {
    // The hook is static, so a value left behind would leak into tests that run later. Only EXPECT
    // is used below, which lets the test run on to the line that restores it.
    ImageMemLoadFunc old_png = Image::_png_mem_loader_func;
    Ref<Image> image = image_of(1, 1, Image::FORMAT_L8, {3});
    ReportCounter reports;
    Image::_png_mem_loader_func = nullptr;
    // Both conditions fail here, an empty buffer and no loader, and the buffer is the one
    // reported, so it is checked first. The TGA loader below does it the other way round and names
    // the absent module for an empty buffer.
    EXPECT_EQ(image->load_png_from_buffer(PoolVector<uint8_t>()), ERR_INVALID_PARAMETER);
    EXPECT_EQ(reports.last().error, "Condition \"buffer_size == 0\" is true. Returned: ERR_INVALID_PARAMETER");
    EXPECT_EQ(image->load_png_from_buffer(bytes_of({1, 2})), ERR_INVALID_PARAMETER);
    EXPECT_EQ(reports.last().error, "Condition \"!p_loader\" is true. Returned: ERR_INVALID_PARAMETER");
    EXPECT_EQ(image->load_tga_from_buffer(PoolVector<uint8_t>()), ERR_UNAVAILABLE);
    EXPECT_EQ(reports.last().message, "TGA module was not installed.");

    Image::_png_mem_loader_func = decode_two_by_one;
    // Three bytes make the decoder return null. That becomes ERR_PARSE_ERROR, and the image keeps
    // its old content, so the result must be checked before it is copied in.
    EXPECT_EQ(image->load_png_from_buffer(bytes_of({1, 2, 3})), ERR_PARSE_ERROR);
    EXPECT_EQ(bytes_in(image), std::vector<uint8_t>{3});
    // a locked image keeps the array its lock points into
    image->lock();
    EXPECT_EQ(image->load_png_from_buffer(bytes_of({8, 9})), ERR_UNAVAILABLE);
    EXPECT_EQ(image->get_width(), 1);
    image->unlock();
    const int before = reports.count();
    EXPECT_EQ(image->load_png_from_buffer(bytes_of({8, 9})), OK);
    EXPECT_EQ(reports.count(), before);
    EXPECT_EQ(image->get_width(), 2);
    EXPECT_EQ(bytes_in(image), (std::vector<uint8_t>{8, 9}));
    Image::_png_mem_loader_func = old_png;
}

// Arguments are checked before any hook is used: first the range of the mode, then that of the
// source, then whether a compressor is registered. Each stage returns its own error or text.
TEST(ImageHooks, CompressAndDecompress) {
    auto old_bc = Image::_image_compress_bc_func;
    Ref<Image> image;
    image.instance();
    image->create(4, 4, false, Image::FORMAT_RGBA8);
    ReportCounter reports;
    EXPECT_EQ(image->compress(Image::CompressMode(6), Image::COMPRESS_SOURCE_GENERIC, 0.7f), ERR_INVALID_PARAMETER);
    EXPECT_EQ(image->compress(Image::CompressMode(-1), Image::COMPRESS_SOURCE_GENERIC, 0.7f), ERR_INVALID_PARAMETER);
    EXPECT_EQ(reports.last().message, "Invalid compress mode.");
    EXPECT_EQ(image->compress(Image::COMPRESS_S3TC, Image::CompressSource(4), 0.7f), ERR_INVALID_PARAMETER);
    EXPECT_EQ(reports.last().message, "Invalid compress source.");
    EXPECT_EQ(image->compress(Image::COMPRESS_ETC, Image::COMPRESS_SOURCE_GENERIC, 0.7f), ERR_UNAVAILABLE);
    EXPECT_EQ(reports.last().error, "Condition \"!_image_compress_etc1_func\" is true. Returned: ERR_UNAVAILABLE");
    EXPECT_EQ(image->compress(Image::COMPRESS_BPTC, Image::COMPRESS_SOURCE_GENERIC, 0.7f), ERR_UNAVAILABLE);
    EXPECT_EQ(reports.last().error, "Condition \"!_image_compress_bptc_func\" is true. Returned: ERR_UNAVAILABLE");

    Image::_image_compress_bc_func = compress_to_dxt1;
    Ref<Image> rgb;
    rgb.instance();
    rgb->create(4, 4, false, Image::FORMAT_RGB8);
    // The hook returned without touching the RGB8 image. compress has to notice that the format is
    // still uncompressed and must not answer OK.
    EXPECT_NE(rgb->compress(Image::COMPRESS_S3TC, Image::COMPRESS_SOURCE_GENERIC, 0.7f), OK); // declined
    EXPECT_EQ(rgb->get_format(), Image::FORMAT_RGB8);
    EXPECT_EQ(image->compress(Image::COMPRESS_S3TC, Image::COMPRESS_SOURCE_GENERIC, 0.7f), OK);
    EXPECT_EQ(image->get_format(), Image::FORMAT_DXT1);
    EXPECT_EQ(image->compress(Image::COMPRESS_S3TC, Image::COMPRESS_SOURCE_GENERIC, 0.7f), OK); // already is
    Image::_image_compress_bc_func = old_bc;

    // From here on the failures are expected to be silent: only the return value tells the caller,
    // and the report count is compared with this one at the end.
    const int before = reports.count();
    auto old_decompress = Image::_image_decompress_bc_func;
    // With no decompressor set, a DXT1 image cannot be unpacked. The hook is put back at once,
    // since the remaining calls do not depend on it.
    Image::_image_decompress_bc_func = nullptr;
    EXPECT_EQ(image->decompress(), ERR_UNAVAILABLE);
    Image::_image_decompress_bc_func = old_decompress;
    // This image was never compressed, and asking to decompress it gives the same ERR_UNAVAILABLE
    // as an absent hook.
    EXPECT_EQ(rgb->decompress(), ERR_UNAVAILABLE);
    Ref<Image> etc;
    etc.instance();
    etc->create(4, 4, false, Image::FORMAT_ETC);
    EXPECT_EQ(etc->decompress(), ERR_UNAVAILABLE);
    EXPECT_EQ(image->save_exr("user://never.exr"), ERR_UNAVAILABLE);
    EXPECT_EQ(reports.count(), before);
}

// -- Rectangles -------------------------------------------------------------------------------------

TEST(ImageRect, BlitClipsToBothImagesAndGetRectTruncates) {
    // A 6 x 4 L8 image whose pixel (x, y) is 10y + x.
    std::vector<uint8_t> src_bytes;
    // The value names its position: 23 is column 3 of row 2. A wrong offset in the results can be
    // read off directly.
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 6; x++) {
            src_bytes.push_back(uint8_t(10 * y + x));
        }
    }
    Ref<Image> src = image_of(6, 4, Image::FORMAT_L8, src_bytes);

    // Area (1.9, 2.5) of size (3.7, 2.2): 3 x 2 pixels from (1, 2); the second row lies past the
    // source's last row and stays zero.
    Ref<Image> part = src->get_rect(Rect2(1.9f, 2.5f, 3.7f, 2.2f));
    // Position and size are each cut to integers, 3.7 x 2.2 to 3 x 2. The rows taken are 2 and 3,
    // so the values run from 10 * 2 + 1 = 21 to 10 * 3 + 3 = 33.
    ASSERT_EQ(part->get_width(), 3);
    ASSERT_EQ(part->get_height(), 2);
    EXPECT_EQ(bytes_in(part), (std::vector<uint8_t>{21, 22, 23, 31, 32, 33}));

    // A negative source position moves the destination right; a negative destination moves the
    // source right.
    Ref<Image> dst = image_of(3, 2, Image::FORMAT_L8, std::vector<uint8_t>(6, 0));
    // Source columns -1, 0 and 1 are asked for. Column -1 does not exist, so destination column 0
    // is left alone and columns 1 and 2 take 0 and 1, then 10 and 11 in the second row.
    dst->blit_rect(src, Rect2(-1, 0, 3, 2), Point2(0, 0));
    EXPECT_EQ(bytes_in(dst), (std::vector<uint8_t>{0, 0, 1, 0, 10, 11}));
    // Two columns and one row fall off at the top left, so copying begins at source pixel (2, 1),
    // value 12, and ends where the 3x2 destination is full.
    dst->blit_rect(src, Rect2(0, 0, 6, 4), Point2(-2, -1));
    EXPECT_EQ(bytes_in(dst), (std::vector<uint8_t>{12, 13, 14, 22, 23, 24}));

    ReportCounter reports;
    dst->blit_rect(Ref<Image>(), Rect2(0, 0, 1, 1), Point2());
    dst->blit_rect(image_of(1, 1, Image::FORMAT_RGBA8, {1, 2, 3, 4}), Rect2(0, 0, 1, 1), Point2());
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.last().message, "");
    EXPECT_EQ(reports.error(1), "Condition \"format != p_src->format\" is true.");
    EXPECT_EQ(bytes_in(dst), (std::vector<uint8_t>{12, 13, 14, 22, 23, 24}));
    // A width of 0.5 is cut to 0. Either a null reference or an empty image is accepted, so
    // callers should be ready for both.
    EXPECT_TRUE(src->get_rect(Rect2(0, 0, 0.5f, 3)).is_null() || src->get_rect(Rect2(0, 0, 0.5f, 3))->is_empty());
}

namespace {

// A w x h L8 image whose bytes are p_bytes.
Ref<Image> l8(int p_width, int p_height, const std::vector<uint8_t> &p_bytes) {
    return image_of(p_width, p_height, Image::FORMAT_L8, p_bytes);
}

// Copies the bytes instead of casting the pointer, which avoids alignment and aliasing trouble.
// The count is bytes divided by 4, so it fits images of float channels only and includes mipmap
// values if there are any.
std::vector<float> floats_in(const Ref<Image> &p_image) {
    const std::vector<uint8_t> b = bytes_in(p_image);
    std::vector<float> f(b.size() / 4);
    memcpy(f.data(), b.data(), f.size() * 4);
    return f;
}

Ref<Image> rf_row(const std::vector<float> &p_values) {
    std::vector<uint8_t> b(p_values.size() * 4);
    memcpy(b.data(), p_values.data(), b.size());
    return image_of((int)p_values.size(), 1, Image::FORMAT_RF, b);
}

// Uses a float format so that fractions and even an alpha above 1 reach the blend unrounded and
// unclamped.
Ref<Image> rgbaf_pixel(const Color &p_color) {
    Ref<Image> image;
    image.instance();
    image->create(1, 1, false, Image::FORMAT_RGBAF);
    image->lock();
    image->set_pixel(0, 0, p_color);
    image->unlock();
    return image;
}

// Leaves the image locked or unlocked as it was found. The earlier state has to be read first,
// because locks do not nest and an unconditional unlock would take away the caller's.
Color pixel_of(const Ref<Image> &p_image, int p_x, int p_y) {
    const bool was_locked = p_image->is_locked();
    p_image->lock();
    const Color c = p_image->get_pixel(p_x, p_y);
    if (!was_locked) {
        p_image->unlock();
    }
    return c;
}

} // namespace

// Source and destination are the same image here, so writing a pixel may change one that is still
// to be read. The expected bytes are those of a copy that reads the whole area before any write.
TEST(ImageRect, SelfBlitOverOverlappingAreasCopiesThePixelsAsTheyWere) {
    struct Case {
        Rect2 rect;
        Point2 dest;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        // Right by one: a pixel-order copy would repeat pixel 0 along the whole row.
        {Rect2(0, 0, 4, 1), Point2(1, 0), {1, 1, 2, 3, 4, 6, 7, 8, 9, 10}},
        // Left by one.
        {Rect2(1, 0, 4, 1), Point2(0, 0), {2, 3, 4, 5, 5, 6, 7, 8, 9, 10}},
        // Down by one, over both rows.
        {Rect2(0, 0, 5, 1), Point2(0, 1), {1, 2, 3, 4, 5, 1, 2, 3, 4, 5}},
        // No overlap: a plain copy within the image.
        {Rect2(0, 1, 2, 1), Point2(3, 0), {1, 2, 3, 6, 7, 6, 7, 8, 9, 10}},
    };
    for (const Case &c : cases) {
        Ref<Image> image = l8(5, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        image->blit_rect(image, c.rect, c.dest);
        EXPECT_EQ(bytes_in(image), c.expected) << c.rect.position.x << "," << c.rect.position.y;
    }

    // The masked blit and the blends read the old pixels too.
    Ref<Image> masked = l8(5, 1, {1, 2, 3, 4, 5});
    // The L8 mask has no alpha, so all four pixels are copied: 1 to 4 move right by one and the
    // first pixel stays.
    masked->blit_rect_mask(masked, l8(5, 1, {9, 9, 9, 9, 9}), Rect2(0, 0, 4, 1), Point2(1, 0));
    EXPECT_EQ(bytes_in(masked), (std::vector<uint8_t>{1, 1, 2, 3, 4}));
    // A compressed image blended onto itself: every pixel access is refused, the image stays and
    // the snapshot reads only the bytes the image holds.
    Ref<Image> dxt = image_of(4, 4, Image::FORMAT_DXT1, {1, 2, 3, 4, 5, 6, 7, 8});
    {
        ReportCounter reports;
        dxt->blend_rect(dxt, Rect2(0, 0, 3, 3), Point2(1, 1));
        // Only that something was reported is checked, since the number depends on how often pixel
        // access is tried.
        EXPECT_GT(reports.count(), 0);
    }
    EXPECT_EQ(bytes_in(dxt), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    Ref<Image> blended = l8(5, 1, {1, 2, 3, 4, 5});
    blended->blend_rect(blended, Rect2(0, 0, 4, 1), Point2(1, 0)); // L8 reads alpha 1: a copy
    EXPECT_EQ(bytes_in(blended), (std::vector<uint8_t>{1, 1, 2, 3, 4}));
}

TEST(ImageRect, BlitRectMaskCopiesWhereTheMaskAlphaIsNotZero) {
    Ref<Image> src = l8(2, 2, {10, 20, 30, 40});
    Ref<Image> dst = l8(2, 2, {0, 0, 0, 0});
    // The mask alphas are 255, 0, 0 and 7, so pixels 0 and 3 are copied. The 7 shows that the test
    // is for non-zero and not for a threshold.
    dst->blit_rect_mask(src, image_of(2, 2, Image::FORMAT_LA8, {0, 255, 0, 0, 0, 0, 0, 7}), Rect2(0, 0, 2, 2),
                        Point2());
    EXPECT_EQ(bytes_in(dst), (std::vector<uint8_t>{10, 0, 0, 40}));

    // A mask without alpha copies every pixel, as blit_rect does; the mask is read at the source
    // coordinates.
    Ref<Image> all = l8(2, 2, {0, 0, 0, 0});
    // The area is column 1 of the source, 20 and 40, written to column 0 of the destination. Mask
    // and source must have the same size because one coordinate serves for both.
    all->blit_rect_mask(src, image_of(2, 2, Image::FORMAT_RGB8, std::vector<uint8_t>(12, 0)), Rect2(1, 0, 1, 2),
                        Point2(0, 0));
    EXPECT_EQ(bytes_in(all), (std::vector<uint8_t>{20, 0, 40, 0}));

    ReportCounter reports;
    Ref<Image> mask = image_of(2, 2, Image::FORMAT_LA8, std::vector<uint8_t>(8, 255));
    // Three refusals, one for each check: no mask, a mask narrower than the source, and a source
    // whose format differs from the destination's. None of them may write a pixel.
    dst->blit_rect_mask(src, Ref<Image>(), Rect2(0, 0, 2, 2), Point2());
    dst->blit_rect_mask(src, l8(1, 2, {1, 1}), Rect2(0, 0, 2, 2), Point2());
    dst->blit_rect_mask(image_of(2, 2, Image::FORMAT_LA8, std::vector<uint8_t>(8, 1)), mask, Rect2(0, 0, 2, 2),
                        Point2());
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Condition \"p_mask.is_null()\" is true.");
    EXPECT_EQ(reports.reports()[0].message, "It's not a reference to a valid Image object.");
    EXPECT_EQ(reports.reports()[1].message, "Source image width is different from mask width.");
    EXPECT_EQ(reports.error(2), "Condition \"format != p_src->format\" is true.");
    EXPECT_EQ(bytes_in(dst), (std::vector<uint8_t>{10, 0, 0, 40}));

    // Wholly outside, or of no size: nothing changes and nothing is reported.
    dst->blit_rect_mask(src, mask, Rect2(5, 0, 2, 2), Point2());
    dst->blit_rect_mask(src, mask, Rect2(0, 0, -2, 2), Point2());
    dst->blend_rect_mask(src, mask, Rect2(0, 0, 2, 2), Point2(2, 0));
    EXPECT_EQ(reports.count(), 3);
    EXPECT_EQ(bytes_in(dst), (std::vector<uint8_t>{10, 0, 0, 40}));
}

TEST(ImageRect, BlendRectCompositesBySourceAlpha) {
    struct Case {
        Color dst, src, expected;
    };
    // For half over opaque, alpha is 0.5 + 1 * 0.5 = 1, red is 1 * 0.5 / 1 and blue 1 * 1 * 0.5 /
    // 1, both 0.5. The last row uses alpha 2 on both sides, where 2 + 2 * (1 - 2) = 0; the result
    // has to be all zeros, because the colour would otherwise be divided by that zero.
    const Case cases[] = {
        {Color(0.2f, 0.4f, 0.6f, 1), Color(1, 0.5f, 0, 1), Color(1, 0.5f, 0, 1)},             // opaque: replaced
        {Color(0.2f, 0.4f, 0.6f, 1), Color(1, 0.5f, 0, 0), Color(0.2f, 0.4f, 0.6f, 1)},       // clear: kept
        {Color(0.2f, 0.4f, 0.6f, 0), Color(1, 0.5f, 0, 0.5f), Color(1, 0.5f, 0, 0.5f)},       // over nothing
        {Color(0, 0, 1, 1), Color(1, 0, 0, 0.5f), Color(0.5f, 0, 0.5f, 1)},                   // half over opaque
        {Color(0.3f, 0.3f, 0.3f, 2), Color(0.7f, 0.7f, 0.7f, 2), Color(0, 0, 0, 0)},          // ra = 0
    };
    for (const Case &c : cases) {
        Ref<Image> dst = rgbaf_pixel(c.dst);
        dst->blend_rect(rgbaf_pixel(c.src), Rect2(0, 0, 1, 1), Point2());
        const Color got = pixel_of(dst, 0, 0);
        EXPECT_FLOAT_EQ(got.r, c.expected.r);
        EXPECT_FLOAT_EQ(got.g, c.expected.g);
        EXPECT_FLOAT_EQ(got.b, c.expected.b);
        EXPECT_FLOAT_EQ(got.a, c.expected.a);
    }

    // The mask only selects: its alpha does not weigh the composite.
    Ref<Image> dst = image_of(2, 1, Image::FORMAT_RGBA8, {0, 0, 0, 255, 0, 0, 0, 255});
    Ref<Image> src = image_of(2, 1, Image::FORMAT_RGBA8, {255, 255, 255, 255, 255, 255, 255, 255});
    // The mask alpha is 1 for the first pixel and 0 for the second. The first becomes fully white;
    // weighed by 1/255 it would have stayed almost black.
    dst->blend_rect_mask(src, image_of(2, 1, Image::FORMAT_LA8, {0, 1, 0, 0}), Rect2(0, 0, 2, 1), Point2());
    EXPECT_EQ(bytes_in(dst), (std::vector<uint8_t>{255, 255, 255, 255, 0, 0, 0, 255}));
}

// Runs each edit twice, first on unlocked images and then on images the caller has locked. These
// edits may lock internally, but must leave every image as they found it, source and mask
// included.
TEST(ImageRect, EditsKeepTheCallersLocksAndReleaseTheirOwn) {
    Ref<Image> mask = image_of(2, 2, Image::FORMAT_LA8, std::vector<uint8_t>(8, 255));
    Ref<Image> src = l8(2, 2, {1, 2, 3, 4});
    // The lambdas that use src and mask capture them by reference, so one pair of images serves
    // all edits and any lock left on them would show up in the next round.
    const std::function<void(const Ref<Image> &)> edits[] = {
        [](const Ref<Image> &p_image) { p_image->fill(Color(1, 1, 1)); },
        [](const Ref<Image> &p_image) { p_image->fill_rect(Rect2(0, 0, 1, 1), Color(1, 1, 1)); },
        [&](const Ref<Image> &p_image) { p_image->blend_rect(src, Rect2(0, 0, 2, 2), Point2()); },
        [&](const Ref<Image> &p_image) { p_image->blend_rect_mask(src, mask, Rect2(0, 0, 2, 2), Point2()); },
        [&](const Ref<Image> &p_image) { p_image->blit_rect_mask(src, mask, Rect2(0, 0, 2, 2), Point2()); },
    };
    int index = 0;
    for (const auto &edit : edits) {
        SCOPED_TRACE(index++);
        Ref<Image> image = l8(2, 2, {0, 0, 0, 0});
        edit(image);
        EXPECT_FALSE(image->is_locked());
        EXPECT_FALSE(src->is_locked());
        EXPECT_FALSE(mask->is_locked());

        // Locked by the caller: still locked afterwards, and pixel access keeps working.
        image->lock();
        src->lock();
        mask->lock();
        ReportCounter reports;
        edit(image);
        EXPECT_TRUE(image->is_locked());
        EXPECT_TRUE(src->is_locked());
        EXPECT_TRUE(mask->is_locked());
        // These two accesses would be refused and reported if the edit had released the caller's
        // lock, which is why the report count is compared after them.
        image->set_pixel(1, 1, Color(0, 0, 0));
        EXPECT_EQ(image->get_pixel(1, 1).r, 0.0f);
        EXPECT_EQ(reports.count(), 0);
        // One unlock is enough for each image, and it is needed: the next edit begins by expecting
        // src and mask to be unlocked.
        image->unlock();
        src->unlock();
        mask->unlock();
    }
}

TEST(ImageRect, FillAndFillRect) {
    // fill writes the top level only; mipmap bytes stay.
    Ref<Image> mipmapped = image_of(2, 2, Image::FORMAT_L8, {1, 2, 3, 4, 9}, true);
    // The array is 4 base bytes and one mipmap byte, 9, which is left stale. A caller that needs
    // matching mipmaps has to generate them again.
    mipmapped->fill(Color(1, 1, 1));
    EXPECT_EQ(bytes_in(mipmapped), (std::vector<uint8_t>{255, 255, 255, 255, 9}));
    Ref<Image> rgb = image_of(3, 1, Image::FORMAT_RGB8, std::vector<uint8_t>(9, 0));
    rgb->fill(Color(1, 0, 1));
    EXPECT_EQ(bytes_in(rgb), (std::vector<uint8_t>{255, 0, 255, 255, 0, 255, 255, 0, 255}));

    struct Case {
        Rect2 rect;
        // Either empty, for nothing filled, or two pairs: the x range and then the y range, both
        // with their last value included.
        std::vector<std::pair<int, int>> filled; // x range, y range
    };
    // A negative size extends to the left and up, so (5, 5, -3, -3) covers 2 to 4 on both axes.
    // Fractions are cut: x 1.5 with width 2.9 becomes 1 with width 2, columns 1 and 2. The third
    // row is clipped from 20 columns to 6.
    const Case cases[] = {
        {Rect2(5, 5, -3, -3), {{2, 4}, {2, 4}}},
        {Rect2(1.5f, 0, 2.9f, 1), {{1, 2}, {0, 0}}},
        {Rect2(-2, 1, 20, 2), {{0, 5}, {1, 2}}}, // whole rows: one run
        {Rect2(6, 0, 3, 3), {}},                  // touches the right edge only
        {Rect2(0, -3, 3, 3), {}},                 // touches the top edge only
        {Rect2(-9, -9, 2, 2), {}},
    };
    for (const Case &c : cases) {
        Ref<Image> image = l8(6, 6, std::vector<uint8_t>(36, 0));
        image->fill_rect(c.rect, Color(1, 1, 1));
        // The expected image is built pixel by pixel with plain loops, so it does not share any
        // shortcut for runs or whole rows with the code being checked.
        std::vector<uint8_t> expected(36, 0);
        if (!c.filled.empty()) {
            for (int y = c.filled[1].first; y <= c.filled[1].second; y++) {
                for (int x = c.filled[0].first; x <= c.filled[0].second; x++) {
                    expected[y * 6 + x] = 255;
                }
            }
        }
        EXPECT_EQ(bytes_in(image), expected) << c.rect.position.x << "," << c.rect.position.y;
    }

    ReportCounter reports;
    Ref<Image> empty;
    empty.instance();
    empty->fill(Color(1, 1, 1));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"data.size() == 0\" is true.");
    Ref<Image> compressed = image_of(4, 4, Image::FORMAT_DXT1, std::vector<uint8_t>(8, 0));
    // Blocks cannot be written pixel by pixel, so a compressed image is refused outright, even for
    // a rectangle that lies inside it.
    compressed->fill_rect(Rect2(0, 0, 1, 1), Color());
    EXPECT_EQ(reports.last().message, "Cannot fill rect in compressed or custom image formats.");
}

TEST(ImageRect, FlipsMirrorAndKeepTheMiddle) {
    Ref<Image> row = l8(5, 1, {1, 2, 3, 4, 5});
    // With an odd width the middle pixel has no partner and keeps its place, here the 3.
    row->flip_x();
    EXPECT_EQ(bytes_in(row), (std::vector<uint8_t>{5, 4, 3, 2, 1}));
    row->flip_y(); // one row: unchanged
    EXPECT_EQ(bytes_in(row), (std::vector<uint8_t>{5, 4, 3, 2, 1}));

    Ref<Image> rgba = image_of(2, 3, Image::FORMAT_LA8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    // Rows are 4 bytes long. The outer two change places and the middle one stays; the flip_x
    // after it moves whole 2-byte pixels, so luminance and alpha keep their order.
    rgba->flip_y();
    EXPECT_EQ(bytes_in(rgba), (std::vector<uint8_t>{9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4}));
    rgba->flip_x();
    EXPECT_EQ(bytes_in(rgba), (std::vector<uint8_t>{11, 12, 9, 10, 7, 8, 5, 6, 3, 4, 1, 2}));

    // Mipmaps are rebuilt from the mirrored level: a 2 x 2 L8 chain ends in the average.
    Ref<Image> mipmapped = image_of(2, 2, Image::FORMAT_L8, {0, 4, 8, 12, 99}, true);
    // The last byte given is 99, which is not the average of the base, so finding (4 + 0 + 12 + 8
    // + 2) >> 2 = 6 there proves that the level was computed anew.
    mipmapped->flip_x();
    EXPECT_EQ(bytes_in(mipmapped), (std::vector<uint8_t>{4, 0, 12, 8, 6}));
    EXPECT_TRUE(mipmapped->has_mipmaps());
}

TEST(ImageRect, CropKeepsTheTopLeftCorner) {
    Ref<Image> image = l8(3, 2, {1, 2, 3, 4, 5, 6});
    // Narrower and taller at once: column 2 is cut off and the added third row is filled with
    // zeros.
    image->crop(2, 3);
    EXPECT_EQ(image->get_width(), 2);
    EXPECT_EQ(image->get_height(), 3);
    EXPECT_EQ(bytes_in(image), (std::vector<uint8_t>{1, 2, 4, 5, 0, 0}));

    Ref<Image> mipmapped = image_of(2, 2, Image::FORMAT_L8, {4, 8, 12, 16, 0}, true);
    // Column 0 remains, 4 and 12, and the chain is rebuilt for the new size with their mean, 8.
    mipmapped->crop(1, 2);
    EXPECT_TRUE(mipmapped->has_mipmaps());
    EXPECT_EQ(bytes_in(mipmapped), (std::vector<uint8_t>{4, 12, 8}));

    // No pixel data: a zero-filled image of the requested size.
    Ref<Image> empty;
    empty.instance();
    empty->crop(2, 1);
    EXPECT_EQ(bytes_in(empty), (std::vector<uint8_t>{0, 0}));

    ReportCounter reports;
    const PoolVector<uint8_t> before = image->get_data();
    image->crop(2, 3); // the current size: nothing happens
    image->crop(0, 10);
    image->crop(16385, 1);
    image->crop(1, 16385);
    image->lock();
    image->crop(1, 1);
    image->unlock();
    // The call with the current size made no report. The four are the width of 0, the two sides
    // past the limit and the locked image, in that order.
    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.error(0), "Condition \"p_width <= 0\" is true.");
    EXPECT_EQ(reports.reports()[1].message, "End x position cannot be greater than 16384.");
    // crop passes its work on to crop_from_point, so reports carry that name and their texts speak
    // of an end position.
    EXPECT_EQ(reports.reports()[1].function, "crop_from_point");
    EXPECT_EQ(reports.reports()[2].message, "End y position cannot be greater than 16384.");
    EXPECT_EQ(reports.error(3), "Condition \"write_lock.ptr()\" is true.");
    EXPECT_EQ(bytes_in(image), (std::vector<uint8_t>{1, 2, 4, 5, 0, 0}));
}

// -- Resizing -------------------------------------------------------------------------------------

TEST(ImageResize, EightBitKernelsOnSmallImages) {
    struct Case {
        Image::Interpolation interpolation;
        int src_w, src_h;
        std::vector<uint8_t> src;
        int dst_w, dst_h;
        std::vector<uint8_t> expected;
    };
    // Nearest takes source index i * src / dst, cut to an integer: 0, 0, 1 for 2 to 3. Bilinear
    // samples at pixel centres, (i + 0.5) * src / dst - 0.5: for 2 to 4 that is -0.25, 0.25, 0.75
    // and 1.25, clamped at the ends, and 255 * 0.25 = 63.75 is cut to 63. Halving four pixels
    // samples at 0.5 and 2.5, giving 50 and 227. The uniform images have to stay uniform, which
    // fails if filter weights do not add up to one.
    const Case cases[] = {
        {Image::INTERPOLATE_NEAREST, 2, 1, {0, 10}, 3, 1, {0, 0, 10}},
        {Image::INTERPOLATE_NEAREST, 3, 1, {0, 10, 20}, 5, 1, {0, 0, 10, 10, 20}},
        {Image::INTERPOLATE_NEAREST, 4, 1, {0, 10, 20, 30}, 3, 1, {0, 10, 20}},
        {Image::INTERPOLATE_BILINEAR, 2, 1, {0, 255}, 4, 1, {0, 63, 191, 255}},
        {Image::INTERPOLATE_BILINEAR, 2, 1, {0, 255}, 3, 1, {0, 127, 255}},
        {Image::INTERPOLATE_BILINEAR, 4, 1, {0, 100, 200, 255}, 2, 1, {50, 227}},
        {Image::INTERPOLATE_BILINEAR, 1, 2, {7, 9}, 3, 2, {7, 7, 7, 9, 9, 9}},
        {Image::INTERPOLATE_BILINEAR,
         2,
         2,
         {0, 100, 200, 40},
         4,
         4,
         {0, 25, 75, 100, 50, 58, 76, 85, 150, 126, 78, 55, 200, 160, 80, 40}},
        // Overshoot at the step is clamped; 127.5 rounds to the even 128.
        {Image::INTERPOLATE_CUBIC, 4, 1, {0, 0, 255, 255}, 8, 1, {0, 0, 0, 0, 128, 255, 255, 255}},
        // The coordinate's floor is the tap base: a uniform image stays uniform, edges included.
        {Image::INTERPOLATE_CUBIC, 2, 2, {100, 100, 100, 100}, 3, 3, std::vector<uint8_t>(9, 100)},
        {Image::INTERPOLATE_LANCZOS, 1, 1, {77}, 3, 2, std::vector<uint8_t>(6, 77)},
        {Image::INTERPOLATE_LANCZOS, 5, 4, std::vector<uint8_t>(20, 33), 2, 7, std::vector<uint8_t>(14, 33)},
        {Image::INTERPOLATE_LANCZOS, 6, 1, std::vector<uint8_t>(6, 200), 13, 1, std::vector<uint8_t>(13, 200)},
    };
    for (const Case &c : cases) {
        Ref<Image> image = l8(c.src_w, c.src_h, c.src);
        image->resize(c.dst_w, c.dst_h, c.interpolation);
        ASSERT_EQ(image->get_width(), c.dst_w);
        ASSERT_EQ(image->get_height(), c.dst_h);
        EXPECT_EQ(bytes_in(image), c.expected) << "interpolation " << c.interpolation << " to " << c.dst_w;
    }

    // Channels stay apart: RGBA8 bilinear is the L8 result per channel.
    Ref<Image> rgba = image_of(2, 1, Image::FORMAT_RGBA8, {0, 255, 10, 1, 255, 0, 10, 1});
    // Red rises while green falls, and blue and alpha are constant, so a mix-up of channels or a
    // wrong pixel stride changes at least one of them.
    rgba->resize(4, 1, Image::INTERPOLATE_BILINEAR);
    EXPECT_EQ(bytes_in(rgba), (std::vector<uint8_t>{0, 255, 10, 1, 63, 191, 10, 1, 191, 63, 10, 1, 255, 0, 10, 1}));
}

TEST(ImageResize, NearestTakesTheScaledCornerInBothDirections) {
    // Each source pixel names itself: (x, y, 7, 255). Enlarging a height repeats whole rows.
    const struct {
        int sw, sh, dw, dh;
    } cases[] = {{5, 3, 7, 8}, {7, 8, 3, 2}, {3, 2, 3, 5}, {16, 1, 5, 3}, {3, 7, 11, 7}};
    // The pairs enlarge both sides, reduce both, change the height alone, and reduce one side
    // while enlarging the other.
    for (const auto &c : cases) {
        std::vector<uint8_t> bytes;
        for (int y = 0; y < c.sh; y++) {
            for (int x = 0; x < c.sw; x++) {
                bytes.insert(bytes.end(), {uint8_t(x), uint8_t(y), 7, 255});
            }
        }
        Ref<Image> image = image_of(c.sw, c.sh, Image::FORMAT_RGBA8, bytes);
        image->resize(c.dw, c.dh, Image::INTERPOLATE_NEAREST);
        const std::vector<uint8_t> out = bytes_in(image);
        // Stops on a wrong size, as the loops below take pointers into the vector.
        ASSERT_EQ(out.size(), size_t(c.dw * c.dh * 4));
        for (int y = 0; y < c.dh; y++) {
            for (int x = 0; x < c.dw; x++) {
                const uint8_t *p = &out[size_t(y * c.dw + x) * 4];
                // The corner of the pixel is scaled, not its centre, and the division rounds down:
                // from 5 to 7 columns, x = 3 reads 3 * 5 / 7 = 2.
                EXPECT_EQ(p[0], x * c.sw / c.dw) << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh;
                EXPECT_EQ(p[1], y * c.sh / c.dh) << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh;
                EXPECT_EQ(p[2], 7);
            }
        }
    }
}

TEST(ImageResize, FloatAndHalfKernelsKeepOvershoot) {
    Ref<Image> image = rf_row({0, 0, 1, 1});
    // The same step as in the 8-bit table, but without clamping: the cubic filter dips to -0.0625
    // before the edge and reaches 1.0625 after it.
    image->resize(8, 1, Image::INTERPOLATE_CUBIC);
    EXPECT_EQ(floats_in(image), (std::vector<float>{0, 0, -0.0625f, 0, 0.5f, 1, 1.0625f, 1}));

    Ref<Image> bilinear = rf_row({0, 1});
    // The unrounded form of the 8-bit row 0, 63, 191, 255.
    bilinear->resize(4, 1, Image::INTERPOLATE_BILINEAR);
    EXPECT_EQ(floats_in(bilinear), (std::vector<float>{0, 0.25f, 0.75f, 1}));

    // Halves: widened, filtered and narrowed; a cubic overshoot past 65536 becomes infinity.
    Ref<Image> half = image_of(4, 1, Image::FORMAT_RH, {0, 0, 0, 0, 0xff, 0x7b, 0xff, 0x7b}); // 0, 0, 65504, 65504
    half->resize(8, 1, Image::INTERPOLATE_CUBIC);
    // Pixel 6, in bytes 12 and 13, is the one that reached 1.0625 in the float row above. Pixel 5
    // lies where the curve is exactly 1 and so remains the largest finite half.
    const std::vector<uint8_t> b = bytes_in(half);
    EXPECT_EQ(b[12] | b[13] << 8, 0x7c00); // 65504 × 1.0625 overflows
    EXPECT_EQ(b[10] | b[11] << 8, 0x7bff);
}

TEST(ImageResize, TrilinearLevels) {
    // An uneven pattern, at most 245, so no value wraps and the levels of the chain differ visibly
    // from each other.
    std::vector<uint8_t> pixels(64);
    for (int i = 0; i < 64; i++) {
        pixels[i] = uint8_t(i * 3 + (i % 5) * 17);
    }
    // Without mipmaps, trilinear is bilinear byte for byte.
    Ref<Image> a = l8(8, 8, pixels);
    Ref<Image> b = l8(8, 8, pixels);
    a->resize(3, 3, Image::INTERPOLATE_TRILINEAR);
    b->resize(3, 3, Image::INTERPOLATE_BILINEAR);
    EXPECT_EQ(bytes_in(a), bytes_in(b));

    // An exact power-of-two reduction reads that level alone, which already has the size.
    Ref<Image> mipmapped = l8(8, 8, pixels);
    ASSERT_EQ(mipmapped->generate_mipmaps(), OK);
    // The chain is copied out before any resizing. Its levels lie at 0, 64, 80 and 84, so level 2
    // is the four bytes from 80 on.
    const std::vector<uint8_t> chain = bytes_in(mipmapped);
    const std::vector<uint8_t> level2(chain.begin() + mipmapped->get_mipmap_offset(2),
                                      chain.begin() + mipmapped->get_mipmap_offset(3));
    Ref<Image> exact = l8(8, 8, pixels);
    ASSERT_EQ(exact->generate_mipmaps(), OK);
    exact->resize(2, 2, Image::INTERPOLATE_TRILINEAR);
    ASSERT_TRUE(exact->has_mipmaps());
    std::vector<uint8_t> top = bytes_in(exact);
    // Only the 2x2 top level is compared; resizing an image with mipmaps has added a rebuilt 1x1
    // level after it.
    top.resize(4);
    EXPECT_EQ(top, level2);

    // 8 x 8 to 6 x 6: level log2(4/3) = 0.415, levels 0 and 1, alpha = (int)(0.585 × 256) = 149.
    Ref<Image> blended = l8(8, 8, pixels);
    ASSERT_EQ(blended->generate_mipmaps(), OK);
    blended->resize(6, 6, Image::INTERPOLATE_TRILINEAR);
    Ref<Image> from0 = l8(8, 8, pixels);
    from0->resize(6, 6, Image::INTERPOLATE_BILINEAR);
    // Bytes 64 to 79 are the 4x4 level 1, made into an image of its own. Scaling both levels
    // separately gives the two inputs of the blend.
    Ref<Image> from1 = l8(4, 4, std::vector<uint8_t>(chain.begin() + 64, chain.begin() + 80));
    from1->resize(6, 6, Image::INTERPOLATE_BILINEAR);
    const std::vector<uint8_t> l0 = bytes_in(from0), l1 = bytes_in(from1);
    std::vector<uint8_t> result = bytes_in(blended);
    result.resize(36);
    for (int i = 0; i < 36; i++) {
        // The weights are 149 for level 0 and 256 - 149 = 107 for level 1. The blend is done in
        // integers and the shift cuts the fraction, so the formula has to be matched exactly for
        // the bytes to agree.
        EXPECT_EQ(result[i], uint8_t((l1[i] * 107 + l0[i] * 149) >> 8)) << i;
    }
}

TEST(ImageResize, ChecksMipmapsAndPowersOfTwo) {
    ReportCounter reports;
    Ref<Image> image = l8(2, 2, {1, 2, 3, 4});
    const PoolVector<uint8_t> before = image->get_data();
    image->resize(2, 2, Image::Interpolation(99)); // same size: quiet, whatever the filter
    image->resize(0, 1);
    image->resize(1, -1);
    image->resize(16385, 1);
    image->resize(1, 16385);
    image->lock();
    image->resize(1, 1);
    image->unlock();
    Ref<Image> never;
    never.instance();
    never->resize(1, 1);
    never->resize_to_po2(); // quiet: 0 x 0 is a power of two
    image_of(4, 4, Image::FORMAT_DXT1, std::vector<uint8_t>(8, 0))->resize(8, 8);
    // One report for each of the seven refused calls, compared below in the order of the calls.
    // The resize to the same size and the resize_to_po2 of the empty image are not among them.
    ASSERT_EQ(reports.count(), 7);
    EXPECT_EQ(reports.reports()[0].message, "Image width must be greater than 0.");
    EXPECT_EQ(reports.reports()[1].message, "Image height must be greater than 0.");
    EXPECT_EQ(reports.reports()[2].message, "Image width cannot be greater than 16384.");
    EXPECT_EQ(reports.reports()[3].message, "Image height cannot be greater than 16384.");
    EXPECT_EQ(reports.reports()[4].message, "Cannot resize image when it is locked.");
    EXPECT_EQ(reports.reports()[5].message,
              "Cannot resize image before creating it, use create() or create_from_data() first.");
    EXPECT_EQ(reports.reports()[6].message, "Cannot resize in compressed or custom image formats.");
    EXPECT_EQ(bytes_in(image), (std::vector<uint8_t>{1, 2, 3, 4}));

    // The chain is rebuilt at the new size; an image without one gets none.
    Ref<Image> mipmapped = l8(4, 4, std::vector<uint8_t>(16, 50));
    ASSERT_EQ(mipmapped->generate_mipmaps(), OK);
    // 4x4 to 3x5 changes both sides in opposite directions and to odd values, so the rebuilt chain
    // has a different size and is checked against the size rule.
    mipmapped->resize(3, 5, Image::INTERPOLATE_LANCZOS);
    EXPECT_TRUE(mipmapped->has_mipmaps());
    int count = 0;
    EXPECT_EQ(int64_t(bytes_in(mipmapped).size()), Image::_get_dst_image_size(3, 5, Image::FORMAT_L8, count));
    // 16384 is the largest side allowed; the refused calls above used the next number.
    image->resize(16384, 1, Image::INTERPOLATE_NEAREST);
    EXPECT_EQ(image->get_width(), 16384);
    EXPECT_FALSE(image->has_mipmaps());

    struct Po2 {
        int w, h;
        bool square;
        int expected_w, expected_h;
    };
    // Each side goes up to the next power of two, 100 to 128 and 30 to 32, and a side that already
    // is one stays. With square set, both sides take the larger of the two results.
    const Po2 cases[] = {
        {100, 30, false, 128, 32}, {100, 30, true, 128, 128}, {64, 32, false, 64, 32}, {64, 32, true, 64, 64}};
    for (const Po2 &c : cases) {
        Ref<Image> po2 = l8(c.w, c.h, std::vector<uint8_t>(size_t(c.w) * c.h, 1));
        EXPECT_EQ(po2->is_size_power_of_two(), c.w == 64); // 64 x 32 is; 100 x 30 is not
        po2->resize_to_po2(c.square);
        EXPECT_EQ(po2->get_width(), c.expected_w);
        EXPECT_EQ(po2->get_height(), c.expected_h);
        EXPECT_TRUE(po2->is_size_power_of_two());
    }
    EXPECT_EQ(reports.count(), 7);
}

// Scripts find methods by name, so a method that is not bound, or bound with other default values,
// would break them without any compile error here.
TEST(ImageBindings, EditsAndResizingReachScripts) {
    const StringName cls("Image");
    for (const char *m : {"resize_to_po2", "resize", "crop", "flip_x", "flip_y", "blit_rect", "blit_rect_mask",
                          "blend_rect", "blend_rect_mask", "fill", "fill_rect", "get_rect"}) {
        EXPECT_NE(ClassDB::get_method(cls, m), nullptr) << m;
    }
    MethodBind *resize = ClassDB::get_method(cls, "resize");
    ASSERT_NE(resize, nullptr);
    ASSERT_EQ(resize->get_default_argument_count(), 1);
    // Default arguments are looked up by position: 2 is the third parameter of resize, the filter,
    // stored as a plain integer with the value 1.
    EXPECT_EQ(resize->get_default_argument(2).get_type(), Variant::INT);
    EXPECT_EQ((int64_t)resize->get_default_argument(2), 1);
    MethodBind *po2 = ClassDB::get_method(cls, "resize_to_po2");
    ASSERT_NE(po2, nullptr);
    // Both parameters have defaults, so a script may call it without arguments: not square, and
    // the same filter value 1 as resize.
    ASSERT_EQ(po2->get_default_argument_count(), 2);
    EXPECT_EQ(po2->get_default_argument(0).get_type(), Variant::BOOL);
    EXPECT_EQ((int64_t)po2->get_default_argument(1), 1);

    // Through the script call path: resize with the default filter (bilinear), then flip and crop.
    Ref<Image> image = l8(2, 1, {0, 255});
    // Only the two sizes are passed, so the result shows which default is used: it is the bilinear
    // row from the kernel test.
    image->call("resize", 4, 1);
    EXPECT_EQ(bytes_in(image), (std::vector<uint8_t>{0, 63, 191, 255}));
    image->call("flip_x");
    image->call("crop", 3, 1);
    EXPECT_EQ(bytes_in(image), (std::vector<uint8_t>{255, 191, 63}));
    image->call("fill_rect", Rect2(0, 0, 1, 1), Color(0, 0, 0));
    // The returned value stays in a named variable until part has taken hold of the object.
    const Variant part_value = image->call("get_rect", Rect2(0, 0, 2, 1));
    Ref<Image> part(Object::cast_to<Image>((Object *)part_value));
    ASSERT_TRUE(part.is_valid());
    // The first pixel was blackened by fill_rect and the second is still the 191 left by flipping
    // and cropping, so the calls acted on one image in turn.
    EXPECT_EQ(bytes_in(part), (std::vector<uint8_t>{0, 191}));
}

TEST(ImageFilters, FixAlphaEdgesTakesTheNearestVisibleColour) {
    struct Case {
        int width, height;
        std::vector<uint8_t> pixels;
        std::vector<uint8_t> expected;
    };
    // RGBA8 pixels; alpha 20 is visible, 19 is repaired.
    const Case cases[] = {
        {2, 1, {255, 0, 0, 255, 0, 0, 0, 0}, {255, 0, 0, 255, 255, 0, 0, 0}},
        {3, 1, {9, 9, 9, 20, 1, 1, 1, 19, 7, 7, 7, 255}, {9, 9, 9, 20, 9, 9, 9, 19, 7, 7, 7, 255}}, // left wins a tie
        {2, 2, {5, 5, 5, 255, 6, 6, 6, 0, 1, 1, 1, 0, 8, 8, 8, 200}, {5, 5, 5, 255, 5, 5, 5, 0, 5, 5, 5, 0, 8, 8, 8, 200}},
    };
    for (const Case &c : cases) {
        Ref<Image> image = image_of(c.width, c.height, Image::FORMAT_RGBA8, c.pixels);
        // Only the colour of a pixel below the alpha limit is replaced; its alpha stays, as the 0
        // and 19 in the expected bytes show. Colours are taken from pixels that were visible at
        // the start, never from repaired ones.
        image->fix_alpha_edges();
        EXPECT_EQ(bytes_in(image), c.expected);
    }
    // Visible neighbours directly above and directly left at equal distance: the upper one wins.
    Ref<Image> tie = image_of(2, 2, Image::FORMAT_RGBA8, {0, 0, 0, 0, 6, 6, 6, 255, 3, 3, 3, 255, 0, 0, 0, 0});
    tie->fix_alpha_edges();
    // Pixel (0, 0) has 6 to its right and 3 below, and also takes the 6. At equal distance the
    // neighbour in the higher row is chosen.
    EXPECT_EQ(bytes_in(tie), (std::vector<uint8_t>{6, 6, 6, 0, 6, 6, 6, 255, 3, 3, 3, 255, 6, 6, 6, 0}));

    // A row of 10 with pixel 0 visible: pixels 1 to 4 take its colour, 5 to 9 keep theirs; the
    // window is square, so (4, 4) away is found.
    std::vector<uint8_t> row(40, 0);
    row[0] = 200;
    row[3] = 255;
    Ref<Image> line = image_of(10, 1, Image::FORMAT_RGBA8, row);
    line->fix_alpha_edges();
    const std::vector<uint8_t> fixed = bytes_in(line);
    for (int x = 1; x < 10; x++) {
        // The search reaches 4 pixels in each direction, so x = 4 is the last to find pixel 0.
        EXPECT_EQ(fixed[x * 4], x <= 4 ? 200 : 0) << x;
    }
    std::vector<uint8_t> square(5 * 5 * 4, 0);
    square[3] = 255;
    square[0] = 77;
    Ref<Image> corner = image_of(5, 5, Image::FORMAT_RGBA8, square);
    corner->fix_alpha_edges();
    // This is the red byte of pixel (4, 4), at offset 96. The visible pixel is about 5.7 away in a
    // straight line, but only 4 along each axis, which is what limits the search.
    EXPECT_EQ(bytes_in(corner)[(4 * 5 + 4) * 4], 77);

    ReportCounter reports;
    Ref<Image> rgb = image_of(1, 1, Image::FORMAT_RGB8, {1, 2, 3});
    // An image in another format is passed over silently while unlocked. The same image reports
    // once it is locked, so the lock is checked before the format.
    rgb->fix_alpha_edges();
    EXPECT_EQ(reports.count(), 0);
    rgb->lock();
    rgb->fix_alpha_edges();
    rgb->unlock();
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Cannot modify image when it is locked.");
}

TEST(ImageFilters, BumpmapToNormalmap) {
    struct Case {
        std::vector<float> heights; // a 2 x 2 RF map, row by row
        float scale;
        std::vector<uint8_t> first_pixel;
    };
    // The cross product of the right and down slopes, each component v encoded as (int)(v × 127.5 + 127.5).
    const Case cases[] = {
        {{0.5f, 0.5f, 0.5f, 0.5f}, 1.0f, {127, 127, 255, 255}},
        {{0, 1, 0, 1}, 1.0f, {37, 127, 217, 255}},   // right neighbour higher by 1
        {{0, 0, 1, 1}, 1.0f, {127, 217, 217, 255}},  // lower neighbour higher by 1
        {{0, 0.5f, 0, 0.5f}, 2.0f, {37, 127, 217, 255}},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> b(16);
        memcpy(b.data(), c.heights.data(), 16);
        Ref<Image> image = image_of(2, 2, Image::FORMAT_RF, b);
        // A height step of 1 to the right gives the normal (-1, 0, 1) / 1.414, so red is -0.707 *
        // 127.5 + 127.5 = 37.3, cut to 37, and blue 217. The scale multiplies the heights'
        // difference, so a step of 0.5 with scale 2 gives the same pixel. A flat map gives (0, 0,
        // 1), which is 127, 127, 255.
        image->bumpmap_to_normalmap(c.scale);
        EXPECT_EQ(image->get_format(), Image::FORMAT_RGBA8);
        std::vector<uint8_t> first = bytes_in(image);
        first.resize(4);
        EXPECT_EQ(first, c.first_pixel);
    }

    // The last column compares with column 0: a ramp 0, 1 gives the opposite slope there.
    Ref<Image> ramp = image_of(2, 1, Image::FORMAT_L8, {0, 255}, false);
    // With a single row the lower neighbour wraps round to the pixel itself, so the slope down is
    // 0 and green is 127 in both pixels.
    ramp->bumpmap_to_normalmap();
    EXPECT_EQ(bytes_in(ramp), (std::vector<uint8_t>{37, 127, 217, 255, 217, 127, 217, 255}));

    Ref<Image> mipmapped = image_of(2, 2, Image::FORMAT_L8, {9, 9, 9, 9, 9}, true);
    // The result has only a top level: four RGBA8 pixels, 16 bytes. Mipmaps have to be generated
    // again if they are wanted.
    mipmapped->bumpmap_to_normalmap();
    EXPECT_FALSE(mipmapped->has_mipmaps());
    EXPECT_EQ(bytes_in(mipmapped).size(), 16u);

    ReportCounter reports;
    Ref<Image> empty;
    empty.instance();
    // Without data the call stops before the format is changed, so the empty image still says L8
    // and not RGBA8.
    empty->bumpmap_to_normalmap();
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!rp.ptr()\" is true.");
    EXPECT_EQ(empty->get_format(), Image::FORMAT_L8);

    MethodBind *bind = ClassDB::get_method(StringName("Image"), "bumpmap_to_normalmap");
    ASSERT_NE(bind, nullptr);
    // The scale is the one parameter and has a default of a real type, so scripts may leave it out
    // as the calls above do.
    ASSERT_EQ(bind->get_default_argument_count(), 1);
    EXPECT_EQ(bind->get_default_argument(0).get_type(), Variant::REAL);
    EXPECT_NE(ClassDB::get_method(StringName("Image"), "fix_alpha_edges"), nullptr);
}
