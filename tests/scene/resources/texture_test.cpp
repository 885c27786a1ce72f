/*
 * Tests the texture resources of the scene layer, from image and stream textures over those that
 * forward to other textures to cube maps and layered textures. Small images, often with bytes that
 * tell where they came from, go in; sizes, flags, pixels and draw commands are read back from the
 * resource or the visual server. Helpers such as stex, put_record and layered_file build files
 * byte by byte, both well formed and damaged. Refusals are checked through ReportCounter and
 * signals through a shared event log that must be cleared before counting. Tests that replace
 * Image's global unpack function restore it at the end.
 */
#include "scene/resources/texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/io/image_loader.h"
#include "scene/resources/curve_texture.h"
#include "scene/resources/mesh.h"
#include "servers/camera/camera_feed.h"
#include "servers/visual/visual_server_canvas.h"
#include "servers/visual/visual_server_globals.h"
#include "servers/visual_server.h"
#include "tests/scene/resources/resource_files_test_utils.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A w x h RGBA8 image whose pixel i has alpha p_alpha(i) and red i.
template <class F> Ref<Image> rgba_image(int p_width, int p_height, F p_alpha) {
    PoolVector<uint8_t> pixels;
    EXPECT_EQ(pixels.resize(p_width * p_height * 4), OK);
    {
        // The inner block ends the write access before the pixels are handed to create.
        PoolVector<uint8_t>::Write w = pixels.write();
        for (int i = 0; i < p_width * p_height; i++) {
            // Red holds just the low byte of the index, so in an image of more than 256 pixels it
            // starts again: pixel 256 has red 0.
            w[i * 4 + 0] = uint8_t(i);
            w[i * 4 + 1] = 0;
            w[i * 4 + 2] = 0;
            w[i * 4 + 3] = uint8_t(p_alpha(i));
        }
    }
    Ref<Image> image;
    image.instance();
    image->create(p_width, p_height, false, Image::FORMAT_RGBA8, pixels);
    return image;
}

PoolVector<uint8_t> bytes_of(std::initializer_list<uint8_t> p_values) {
    PoolVector<uint8_t> out;
    for (uint8_t v : p_values) {
        (void)out.push_back(v);
    }
    return out;
}

// The count is taken from the shared event log and covers every "changed" entry since it was last
// cleared. A test therefore has to clear the log before the actions it wants to count.
int changes_of(SignalLogger *p_logger) {
    (void)p_logger;
    return int(event_log().filtered("changed").size());
}

TEST(TextureTest, ANewImageTextureIsEmptyAndStoredAsTexture) {
    Ref<ImageTexture> tex(Object::cast_to<ImageTexture>(ClassDB::instance("ImageTexture")));
    ASSERT_TRUE(tex.is_valid());
    EXPECT_EQ(tex->get_width(), 0);
    EXPECT_EQ(tex->get_height(), 0);
    EXPECT_EQ(tex->get_flags(), 7u);
    EXPECT_EQ(tex->get_format(), Image::FORMAT_L8);
    EXPECT_EQ(tex->get_storage(), ImageTexture::STORAGE_RAW);
    EXPECT_FLOAT_EQ(tex->get_lossy_storage_quality(), 0.7f);
    EXPECT_FALSE(tex->has_alpha());
    EXPECT_TRUE(tex->get_data().is_null());
    // The server texture exists from the start, before any size or image is given, so the RID can
    // be handed out early.
    EXPECT_TRUE(tex->get_rid().is_valid());
    EXPECT_EQ(tex->get_base_extension(), "tex");
    EXPECT_EQ(tex->get_save_class(), "Texture");
    EXPECT_TRUE(tex->is_pixel_opaque(3, 3)); // no data: nothing to test against

    ReportCounter reports;
    EXPECT_EQ(ClassDB::instance("Texture"), nullptr); // abstract
    EXPECT_EQ(reports.count(), 1);
    List<String> extensions;
    ClassDB::get_extensions_for_type("ImageTexture", &extensions);
    EXPECT_NE(extensions.find("tex"), nullptr);
}

// A stored size is a pixel size: past the int range it is held at the range's end, and one that is
// not finite is refused.
TEST(TextureTest, AStoredSizeIsHeldInTheIntRange) {
    Ref<ImageTexture> texture;
    texture.instance();
    // Converting a float beyond the int range straight to int is undefined in C++, so each end has
    // to be clamped before the conversion. The two signs check both ends.
    texture->set("size", Vector2(1e30f, -1e30f));
    EXPECT_EQ(texture->get_width(), 2147483647);
    EXPECT_EQ(texture->get_height(), -2147483648);
    // The accepted 8 x 4 gives the two refused calls something to leave unchanged. NAN and
    // INFINITY each cost one report.
    texture->set_size_override(Size2(8, 4));
    ReportCounter reports;
    texture->set("size", Vector2(NAN, 2));
    texture->set_size_override(Size2(INFINITY, 2));
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(texture->get_size(), Size2(8, 4));
}

TEST(TextureTest, CreateAllocatesWithoutPixelsAndFlagsWaitForTheAllocation) {
    Ref<ImageTexture> tex;
    tex.instance();
    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(tex.ptr(), "changed", "changed");
    event_log().clear();

    tex->set_flags(3); // width 0: stored, no signal
    EXPECT_EQ(tex->get_flags(), 3u);
    EXPECT_EQ(changes_of(logger), 0);

    // Creating fixes the size and allocates on the server. From here on the width is not 0, so
    // set_flags reaches the server and signals.
    tex->create(64, 32, Image::FORMAT_RGBA8, 7);
    EXPECT_EQ(tex->get_size(), Vector2(64, 32));
    EXPECT_TRUE(tex->has_alpha());
    EXPECT_TRUE(tex->get_data().is_null()); // nothing uploaded
    EXPECT_EQ(changes_of(logger), 1);

    tex->set_flags(1);
    tex->set_flags(1);
    // One signal came from create and one from the first set_flags(1). The second call asks for
    // the value already in place and stays silent.
    EXPECT_EQ(changes_of(logger), 2);
    EXPECT_EQ(VisualServer::get_singleton()->texture_get_flags(tex->get_rid()), 1u);
    // The logger is a plain object made with memnew, not held by a Ref, so it has to be deleted by
    // hand.
    memdelete(logger);

    // In an override a zero component means "leave this side as it is", so 64 stays and only the
    // height becomes 50. The stored "size" property below has no such rule and takes the zeros as
    // they come.
    tex->set_size_override(Vector2(0, 50));
    EXPECT_EQ(tex->get_size(), Vector2(64, 50));
    tex->set("size", Vector2(0, 0));
    EXPECT_EQ(tex->get_size(), Vector2(0, 0));
}

TEST(TextureTest, ImagesGoToTheServerAndComeBack) {
    Ref<ImageTexture> tex;
    tex.instance();
    ReportCounter reports;
    // A null image has to be refused before the texture changes, so the width below is still 0.
    tex->create_from_image(Ref<Image>());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_image.is_null() || p_image->empty()\" is true.");
    EXPECT_EQ(reports.last().message, "Invalid image");
    EXPECT_EQ(tex->get_width(), 0);

    Ref<Image> image = rgba_image(4, 2, [](int) { return 255; });
    tex->create_from_image(image, 5);
    EXPECT_EQ(tex->get_size(), Vector2(4, 2));
    EXPECT_EQ(tex->get_flags(), 5u);
    EXPECT_EQ(tex->get_format(), Image::FORMAT_RGBA8);
    Ref<Image> back = tex->get_data();
    ASSERT_TRUE(back.is_valid());
    EXPECT_EQ(back->get_width(), 4);
    EXPECT_EQ(back->get_format(), Image::FORMAT_RGBA8);
    // Eight pixels of 4 bytes each make 32. Index 4 in the next check is therefore the first byte
    // of the second pixel.
    EXPECT_EQ(back->get_data().size(), 32);
    EXPECT_EQ(back->get_data()[4], 1); // red of pixel 1
}

TEST(TextureTest, OpaquePixelsScaleIntoTheMaskAndANewImageRebuildsIt) {
    Ref<ImageTexture> tex;
    tex.instance();
    // 50 x 50, transparent except the last pixel.
    tex->create_from_image(rgba_image(50, 50, [](int i) { return i == 2499 ? 255 : 0; }));
    // The override makes the reported size twice that of the image, so positions are halved on the
    // way to the mask: 99 x 50 / 100 gives 49 and 97 x 50 / 100 gives 48, both cut to whole
    // pixels.
    tex->set_size_override(Vector2(100, 100));
    EXPECT_TRUE(tex->is_pixel_opaque(99, 99));   // reads the mask at (49, 49)
    EXPECT_TRUE(tex->is_pixel_opaque(500, 150)); // clamped into the last column and row
    EXPECT_FALSE(tex->is_pixel_opaque(0, 0));
    EXPECT_FALSE(tex->is_pixel_opaque(97, 99));  // (48, 49)

    // Pixel (0, 0) was transparent in the first image, so an opaque answer now cannot come from a
    // mask kept from before.
    tex->set_data(rgba_image(50, 50, [](int) { return 255; }));
    EXPECT_TRUE(tex->is_pixel_opaque(0, 0));
}

TEST(TextureTest, DrawingNeedsASizeAndUsesTheTexturesRid) {
    Ref<ImageTexture> tex;
    tex.instance();
    ReportCounter reports;
    // Nothing is drawn by a texture without size, so an unknown canvas item is never reached.
    tex->draw(RID(), Point2(1, 2));
    tex->draw_rect(RID(), Rect2(0, 0, 4, 4), false);
    tex->draw_rect_region(RID(), Rect2(0, 0, 4, 4), Rect2(0, 0, 2, 2));
    EXPECT_EQ(reports.count(), 0);

    Rect2 rect, src;
    // A plain texture has nothing to clip or shift: both rectangles reach the outputs as they were
    // given. AtlasTexture, further down, is the case where they differ.
    EXPECT_TRUE(tex->get_rect_region(Rect2(1, 2, 3, 4), Rect2(5, 6, 7, 8), rect, src));
    EXPECT_EQ(rect, Rect2(1, 2, 3, 4));
    EXPECT_EQ(src, Rect2(5, 6, 7, 8));
}

class TextureFilesTest : public ResourceFilesTest {};

TEST_F(TextureFilesTest, AnImageTextureRoundTripsThroughBothFormats) {
    Ref<ImageTexture> tex;
    tex.instance();
    // The flags 3 differ from the 7 of a new texture, so reading 3 after loading shows that the
    // value came from the file.
    tex->create_from_image(rgba_image(3, 2, [](int i) { return i * 40; }), 3);
    tex->set_storage(ImageTexture::STORAGE_COMPRESS_LOSSLESS);

    for (const char *name : {"tex.tres", "tex.res"}) {
        Ref<ImageTexture> loaded(Ref<Resource>(round_trip(tex, name)));
        ASSERT_TRUE(loaded.is_valid()) << name;
        EXPECT_EQ(loaded->get_size(), Vector2(3, 2));
        EXPECT_EQ(loaded->get_flags(), 3u); // the flags came before the image
        EXPECT_EQ(VisualServer::get_singleton()->texture_get_flags(loaded->get_rid()), 3u);
        EXPECT_EQ(loaded->get_storage(), ImageTexture::STORAGE_COMPRESS_LOSSLESS);
        Ref<Image> image = loaded->get_data();
        ASSERT_TRUE(image.is_valid());
        // All 24 bytes (3 x 2 pixels of 4) are compared, so a change in a single channel would be
        // noticed.
        EXPECT_EQ(Variant(image->get_data()), Variant(tex->get_data()->get_data())) << name;
    }
}

// A decoder for ".vxraw" files made by the tests: width and height bytes, then RGBA8 pixels.
class RawImageLoader : public ImageFormatLoader {
public:
    // The two size bytes are read in order, width first. A zero side, a failed allocation or fewer
    // bytes than width x height x 4 counts as corrupt, and p_image is filled after all these
    // checks, so a failure leaves it as it was.
    Error load_image(Ref<Image> p_image, FileAccess *p_file, bool, float) override {
        const int width = p_file->get_8(), height = p_file->get_8();
        PoolVector<uint8_t> pixels;
        if (width == 0 || height == 0 || pixels.resize(width * height * 4) != OK) {
            return ERR_FILE_CORRUPT;
        }
        PoolVector<uint8_t>::Write w = pixels.write();
        if (p_file->get_buffer(w.ptr(), uint64_t(pixels.size())) != uint64_t(pixels.size())) {
            return ERR_FILE_CORRUPT;
        }
        // The write access ends here, before the pixels are handed to the image.
        w.release();
        p_image->create(width, height, false, Image::FORMAT_RGBA8, pixels);
        return OK;
    }
    void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back("vxraw"); }
};

TEST_F(TextureFilesTest, LoadFillsTheTextureThroughTheImageLoaders) {
    RawImageLoader loader;
    // The registry is given the address of a local object, so the loader has to be taken out again
    // before the test returns and the object dies.
    ImageLoader::add_image_format_loader(&loader);
    // After the two size bytes, 2 x 1 pixels need 8 bytes. The good file has exactly those; the
    // short one has 3 and fails in get_buffer.
    const String good = write_bytes("two.vxraw", {2, 1, 1, 2, 3, 255, 4, 5, 6, 0});
    const String short_file = write_bytes("short.vxraw", {2, 1, 1, 2, 3});

    Ref<ImageTexture> tex;
    tex.instance();
    // A size, format and flags unlike those of the file show two things: that the failed loads
    // change nothing, and that the good one replaces all three.
    tex->create(8, 8, Image::FORMAT_L8, 1);
    {
        ReportCounter reports;
        // Calling by name goes through the method binding, so the returned error arrives wrapped
        // in a Variant.
        EXPECT_EQ(tex->call("load", short_file), Variant(ERR_FILE_CORRUPT));
        EXPECT_EQ(tex->get_size(), Vector2(8, 8)); // unchanged
        EXPECT_EQ(tex->get_flags(), 1u);
        EXPECT_EQ(tex->load(path("missing.vxraw")), ERR_FILE_NOT_FOUND);
        EXPECT_EQ(tex->load(good), OK);
        // The deprecation warning once, then the loaders' own reports of the two failures.
        int warnings = 0;
        for (const Report &report : reports.reports()) {
            warnings += report.error == "This method has been deprecated and will be removed in the future." ? 1 : 0;
        }
        EXPECT_LE(warnings, 1); // none when an earlier test of this binary already called it
    }
    EXPECT_EQ(tex->get_size(), Vector2(2, 1));
    EXPECT_EQ(tex->get_flags(), 7u);
    EXPECT_EQ(tex->get_format(), Image::FORMAT_RGBA8);
    ASSERT_TRUE(tex->get_data().is_valid());
    // The alpha bytes are 255 for the first pixel and 0 for the second, which is what the two
    // opacity checks below rely on.
    EXPECT_EQ(Variant(tex->get_data()->get_data()), Variant(bytes_of({1, 2, 3, 255, 4, 5, 6, 0})));
    EXPECT_TRUE(tex->is_pixel_opaque(0, 0));
    EXPECT_FALSE(tex->is_pixel_opaque(1, 0));

    // Reloading needs a file of the project: a texture of a host path keeps what it has.
    tex->set_path(good);
    tex->reload_from_path();
    tex->call("_reload_hook", RID());
    EXPECT_EQ(tex->get_size(), Vector2(2, 1));
    ImageLoader::remove_image_format_loader(&loader);
}

// -- StreamTexture ------------------------------------------------------------------------------

struct StexHeader {
    // The defaults describe a 2 x 2 RGBA8 image, so a test sets just the fields in which its file
    // differs. A custom side of 0 stands for none, and the plain side is then the one reported.
    uint16_t width = 2, custom_width = 0, height = 2, custom_height = 0;
    uint32_t flags = 5;
    uint32_t data_format = Image::FORMAT_RGBA8;
};

// The low byte goes first, which makes the files little-endian whatever the byte order of the
// host.
void put_16(std::vector<uint8_t> &r_bytes, uint32_t p_value) {
    r_bytes.push_back(uint8_t(p_value));
    r_bytes.push_back(uint8_t(p_value >> 8));
}

// Low half first, each half low byte first: 0x20474e50 is written as 50 4e 47 20, which reads "PNG
// " in the file.
void put_32(std::vector<uint8_t> &r_bytes, uint32_t p_value) {
    put_16(r_bytes, p_value & 0xffff);
    put_16(r_bytes, p_value >> 16);
}

// Writes the header fields in the order in which the format stores them, with each custom side
// right after the plain one. The payload counts up from 1, so byte i holds i + 1 and a byte read
// back tells its place; the size of the payload is left to the caller, who can make it too short.
std::vector<uint8_t> stex(const StexHeader &p_header, size_t p_payload_bytes) {
    std::vector<uint8_t> bytes = {'V', 'X', 'S', 'T'};
    put_16(bytes, p_header.width);
    put_16(bytes, p_header.custom_width);
    put_16(bytes, p_header.height);
    put_16(bytes, p_header.custom_height);
    put_32(bytes, p_header.flags);
    put_32(bytes, p_header.data_format);
    for (size_t i = 0; i < p_payload_bytes; i++) {
        bytes.push_back(uint8_t(i + 1));
    }
    return bytes;
}

TEST_F(TextureFilesTest, RawStreamTexturesLoadWithTheirReportedSize) {
    Ref<StreamTexture> tex(Object::cast_to<StreamTexture>(ClassDB::instance("StreamTexture")));
    ASSERT_TRUE(tex.is_valid());
    EXPECT_FALSE(tex->has_alpha());
    EXPECT_EQ(tex->get_size(), Vector2(0, 0));

    // Four pixels of 4 bytes need 16 payload bytes; the last has index 15 and value 16, which is
    // checked below.
    const String plain = write_bytes("plain.stex", stex(StexHeader(), 16));
    ASSERT_EQ(tex->load(plain), OK);
    EXPECT_EQ(tex->get_size(), Vector2(2, 2));
    EXPECT_EQ(tex->get_flags(), 5u);
    EXPECT_EQ(tex->get_load_path(), plain);
    EXPECT_FALSE(tex->has_alpha()); // whatever the image holds
    Ref<Image> image = tex->get_data();
    ASSERT_TRUE(image.is_valid());
    EXPECT_EQ(image->get_format(), Image::FORMAT_RGBA8);
    EXPECT_EQ(image->get_data()[15], 16);

    StexHeader custom;
    // Just the width is overridden. The custom height stays 0, so the reported size mixes the
    // custom 100 with the image's own 2.
    custom.custom_width = 100;
    ASSERT_EQ(tex->load(write_bytes("custom.stex", stex(custom, 16))), OK);
    EXPECT_EQ(tex->get_size(), Vector2(100, 2));

    StexHeader chain;
    // One field carries both the pixel format and the feature bits, so they are joined with |. L8
    // takes a byte per pixel: 4 for the base level and 1 for the mipmap, 5 in all.
    chain.data_format = Image::FORMAT_L8 | StreamTexture::FORMAT_BIT_HAS_MIPMAPS;
    ASSERT_EQ(tex->load(write_bytes("chain.stex", stex(chain, 5))), OK); // 2x2 + 1x1
    EXPECT_TRUE(tex->get_data()->has_mipmaps());

    // Through the resource loader, by extension.
    Error err = FAILED;
    Ref<Resource> by_path = ResourceLoader::load(plain, "", true, &err);
    EXPECT_EQ(err, OK);
    // No type is named in the call, so the extension alone has to lead to a StreamTexture. The
    // cast would give a null reference for another class.
    EXPECT_TRUE(Ref<StreamTexture>(by_path).is_valid());
}

// Files that lie about their contents fail as corrupt and change nothing: a raw payload shorter
// than its size needs is not padded on trust (a 65535 x 65535 header would otherwise allocate
// gigabytes for a file of twenty bytes), and a raw format beyond the known ones is refused with
// or without mipmaps.
TEST_F(TextureFilesTest, CorruptStreamTexturesFailAndLeaveTheTextureAlone) {
    Ref<StreamTexture> tex;
    tex.instance();
    const String good = write_bytes("good.stex", stex(StexHeader(), 16));
    // The good file is loaded first, so that each failing load has a path and a size it must leave
    // alone.
    ASSERT_EQ(tex->load(good), OK);

    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
    };
    StexHeader unknown_chain;
    unknown_chain.data_format = 37 | StreamTexture::FORMAT_BIT_HAS_MIPMAPS;
    StexHeader unknown_flat;
    unknown_flat.data_format = 40;
    StexHeader huge;
    huge.width = huge.height = 65535;
    huge.data_format = Image::FORMAT_RGBAF;
    StexHeader lossless;
    lossless.data_format = StreamTexture::FORMAT_BIT_LOSSLESS;
    // After a lossless header come a record count and then, for each record, its length and its
    // bytes. This file holds one record of 4 bytes, just the tag, in a test that installs no
    // unpack function.
    std::vector<uint8_t> no_unpacker = stex(lossless, 0);
    put_32(no_unpacker, 1);
    put_32(no_unpacker, 4);
    put_32(no_unpacker, 0x20474e50); // "PNG "
    std::vector<uint8_t> record_past_end = stex(lossless, 0);
    put_32(record_past_end, 1);
    // The record claims 1000 bytes and the file ends right behind that number.
    put_32(record_past_end, 1000);
    std::vector<uint8_t> too_many_records = stex(lossless, 0);
    // More than two thousand million records are claimed by a file whose last bytes are the count
    // itself.
    put_32(too_many_records, 0x7fffffff);
    std::vector<uint8_t> no_records = stex(lossless, 0);
    put_32(no_records, 0);
    // The header and the payload are otherwise valid, so it is the first letter of the magic alone
    // that makes this file fail.
    std::vector<uint8_t> bad_magic = stex(StexHeader(), 16);
    bad_magic[0] = 'W';
    const Case cases[] = {
        {"short.stex", stex(StexHeader(), 15)},
        {"unknown_chain.stex", stex(unknown_chain, 64)},
        {"unknown_flat.stex", stex(unknown_flat, 64)},
        {"huge.stex", stex(huge, 16)},
        {"no_unpacker.stex", no_unpacker},
        {"record_past_end.stex", record_past_end},
        {"too_many_records.stex", too_many_records},
        {"no_records.stex", no_records},
        {"bad_magic.stex", bad_magic},
    };
    for (const Case &c : cases) {
        ReportCounter reports;
        EXPECT_EQ(tex->load(write_bytes(c.name, c.bytes)), ERR_FILE_CORRUPT) << c.name;
        EXPECT_GE(reports.count(), 1) << c.name;
        // The path has to stay with the pixels. If a failed load stored its own path, the texture
        // would name the damaged file while showing the good one.
        EXPECT_EQ(tex->get_load_path(), good) << c.name;
        EXPECT_EQ(tex->get_size(), Vector2(2, 2)) << c.name;
    }

    ReportCounter reports;
    // A file that cannot be opened is kept apart from one that is corrupt: it has its own error
    // code and exactly one report.
    EXPECT_EQ(tex->load(path("missing.stex")), ERR_CANT_OPEN);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!f\" is true. Returned: ERR_CANT_OPEN");
}

// A stand-in for the image module's lossless unpacker: a record is the tag "PNG ", then format,
// width and height bytes, then the pixels.
Ref<Image> unpack_test_record(const PoolVector<uint8_t> &p_data) {
    // The 7 bytes before the pixels are the tag at 0 to 3 and then format, width and height at 4,
    // 5 and 6. A shorter record or another first letter gives a null image, the answer for a
    // record that cannot be unpacked.
    if (p_data.size() < 7 || p_data[0] != 'P') {
        return Ref<Image>();
    }
    PoolVector<uint8_t> pixels;
    if (pixels.resize(p_data.size() - 7) != OK) {
        return Ref<Image>();
    }
    for (int i = 7; i < p_data.size(); i++) {
        pixels.set(i - 7, p_data[i]);
    }
    Ref<Image> image;
    image.instance();
    image->create(p_data[5], p_data[6], false, Image::Format(p_data[4]), pixels);
    return image;
}

// The length written in front counts the 7 header bytes and the pixels but not itself: a 4 x 4
// RGBA8 record has 7 + 64 = 71. Format, width and height get one byte each, so the sides have to
// stay below 256.
void put_record(std::vector<uint8_t> &r_bytes, Image::Format p_format, int p_width, int p_height, uint8_t p_fill) {
    const int pixels = p_width * p_height * Image::get_format_pixel_bytes(p_format);
    put_32(r_bytes, 7 + pixels);
    for (uint8_t b : {uint8_t('P'), uint8_t('N'), uint8_t('G'), uint8_t(' '), uint8_t(p_format), uint8_t(p_width),
                      uint8_t(p_height)}) {
        r_bytes.push_back(b);
    }
    for (int i = 0; i < pixels; i++) {
        r_bytes.push_back(p_fill);
    }
}

// Later records are converted to the first one's format and joined into one mipmapped image; a
// list that does not make a full chain is refused (it once loaded as an empty image, reported OK).
TEST_F(TextureFilesTest, LosslessRecordsJoinIntoOneMipmappedImage) {
    // The unpack function is one global pointer for the whole process, so the old one is kept and
    // put back for the tests that follow.
    Ref<Image> (*saved)(const PoolVector<uint8_t> &) = Image::_lossless_unpack_func;
    Image::_lossless_unpack_func = &unpack_test_record;

    StexHeader header;
    header.width = header.height = 4;
    header.data_format = StreamTexture::FORMAT_BIT_LOSSLESS;
    std::vector<uint8_t> chain = stex(header, 0);
    // The sides halve from 4 to 2 to 1, so three records are a complete chain. The different fill
    // bytes tell the levels apart.
    put_32(chain, 3);
    put_record(chain, Image::FORMAT_RGBA8, 4, 4, 10);
    put_record(chain, Image::FORMAT_RGBA8, 2, 2, 20);
    put_record(chain, Image::FORMAT_L8, 1, 1, 30);
    Ref<StreamTexture> tex;
    tex.instance();
    ASSERT_EQ(tex->load(write_bytes("chain.stex", chain)), OK);
    Ref<Image> image = tex->get_data();
    ASSERT_TRUE(image.is_valid());
    EXPECT_TRUE(image->has_mipmaps());
    EXPECT_EQ(image->get_format(), Image::FORMAT_RGBA8);
    // The levels lie one behind the other: 16, 4 and 1 pixels of 4 bytes. The last level therefore
    // starts at 64 + 16 = 80, the index read next.
    ASSERT_EQ(image->get_data().size(), 64 + 16 + 4);
    EXPECT_EQ(image->get_data()[80], 30); // the grey level became red, green and blue

    std::vector<uint8_t> single = stex(header, 0); // one record: its own size, whatever the header says
    put_32(single, 1);
    put_record(single, Image::FORMAT_RGBA8, 2, 2, 5);
    ASSERT_EQ(tex->load(write_bytes("single.stex", single)), OK);
    EXPECT_EQ(tex->get_data()->get_width(), 2);
    // The reported size still follows the header's 4 x 4, while the pixels have the record's 2 x
    // 2.
    EXPECT_EQ(tex->get_size(), Vector2(4, 4));

    std::vector<uint8_t> broken = stex(header, 0);
    // The chain stops at 2 x 2 although a 1 x 1 level is due, so two good records do not make a
    // valid image.
    put_32(broken, 2);
    put_record(broken, Image::FORMAT_RGBA8, 4, 4, 10);
    put_record(broken, Image::FORMAT_RGBA8, 2, 2, 20);
    ReportCounter reports;
    EXPECT_EQ(tex->load(write_bytes("broken.stex", broken)), ERR_FILE_CORRUPT);
    EXPECT_GE(reports.count(), 1);
    // The width 2 belongs to the single-record image loaded before; the first record of the broken
    // file would have given 4.
    EXPECT_EQ(tex->get_data()->get_width(), 2); // unchanged

    Image::_lossless_unpack_func = saved;
}

TEST(StreamTextureLoaderTest, RecognisesItsExtensionOnly) {
    Ref<ResourceFormatLoaderStreamTexture> loader;
    loader.instance();
    // The extension is compared without regard to case, and a foreign one gives an empty type name
    // without being an error.
    EXPECT_EQ(loader->get_resource_type("res://a.STEX"), "StreamTexture");
    EXPECT_EQ(loader->get_resource_type("res://a.png"), "");
    EXPECT_TRUE(loader->handles_type("StreamTexture"));
    // The loader answers for the exact class and not for its base, although a StreamTexture is a
    // Texture.
    EXPECT_FALSE(loader->handles_type("Texture"));
    List<String> extensions;
    loader->get_recognized_extensions(&extensions);
    ASSERT_EQ(extensions.size(), 1);
    EXPECT_EQ(extensions.front()->get(), "stex");
}

} // namespace

// -- Forwarding textures ----------------------------------------------------------------------------

namespace {

// Allocates on the server without uploading pixels, which is enough where size, flags or draw
// commands are tested. RGBA8 makes has_alpha() true for these textures.
Ref<ImageTexture> sized_texture(int p_width, int p_height) {
    Ref<ImageTexture> tex;
    tex.instance();
    tex->create(p_width, p_height, Image::FORMAT_RGBA8, 0);
    return tex;
}

// The commands a texture leaves in a canvas item of its own.
class CanvasCommands {
public:
    // The item is made with the object and freed with it. Commands pile up over its lifetime, so a
    // test reads each new draw at the next index and has to count the earlier ones.
    RID item = VisualServer::get_singleton()->canvas_item_create();
    ~CanvasCommands() { VisualServer::get_singleton()->free(item); }
    int count() const { return VisualComponents::canvas->canvas_item_owner.get(item)->commands.size(); }
    const RasterizerCanvas::Item::Command *at(int p_index) const {
        return VisualComponents::canvas->canvas_item_owner.get(item)->commands[p_index];
    }
    // The static cast is valid just for a rectangle command, so the type is checked before it;
    // mesh() below follows the same rule.
    const RasterizerCanvas::Item::CommandRect *rect(int p_index) const {
        EXPECT_EQ(at(p_index)->type, RasterizerCanvas::Item::Command::TYPE_RECT);
        return static_cast<const RasterizerCanvas::Item::CommandRect *>(at(p_index));
    }
    const RasterizerCanvas::Item::CommandMesh *mesh(int p_index) const {
        EXPECT_EQ(at(p_index)->type, RasterizerCanvas::Item::Command::TYPE_MESH);
        return static_cast<const RasterizerCanvas::Item::CommandMesh *>(at(p_index));
    }
};

// The log is cleared after connecting and right before the action, so signals from setting up the
// object do not count. The result is read before the logger is deleted.
int changed_count(Object *p_object, const std::function<void()> &p_action) {
    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(p_object, "changed", "changed");
    event_log().clear();
    p_action();
    const int n = int(event_log().filtered("changed").size());
    memdelete(logger);
    return n;
}

} // namespace

TEST(AtlasTextureTest, SizeComesFromTheRegionAndMarginOrTheAtlas) {
    Ref<AtlasTexture> tex;
    tex.instance();
    // With neither region nor atlas each side falls back to 1, not 0.
    EXPECT_EQ(tex->get_size(), Vector2(1, 1));
    EXPECT_FALSE(tex->get_rid().is_valid());
    EXPECT_EQ(tex->get_flags(), 0u);
    EXPECT_FALSE(tex->has_alpha());
    EXPECT_TRUE(tex->is_pixel_opaque(5, 5));
    EXPECT_TRUE(tex->get_data().is_null());
    EXPECT_EQ(tex->get_base_extension(), "atlastex");
    Rect2 r, s;
    // Without an atlas there is no source to map onto, so the answer is false.
    EXPECT_FALSE(tex->get_rect_region(Rect2(0, 0, 4, 4), Rect2(0, 0, 4, 4), r, s));

    tex->set_region(Rect2(0, 0, 30, 20));
    tex->set_margin(Rect2(5, 5, 10, 6));
    // The margin's size is added to the region's: 30 + 10 and 20 + 6. Its position (5, 5) does not
    // count here; it moves what is drawn.
    EXPECT_EQ(tex->get_size(), Vector2(40, 26)); // no atlas needed
    // The sides are decided one by one: the width comes from the region, while a region height of
    // 0 means that the atlas has to supply it.
    tex->set_region(Rect2(0, 0, 32.9f, 0));
    tex->set_margin(Rect2());
    EXPECT_EQ(tex->get_width(), 32); // truncated
    EXPECT_EQ(tex->get_height(), 1); // no atlas to take the height from

    Ref<ImageTexture> atlas = sized_texture(256, 128);
    tex->set_atlas(atlas);
    tex->set_region(Rect2());
    tex->set_margin(Rect2(2, 3, 50, 50));
    EXPECT_EQ(tex->get_size(), Vector2(256, 128)); // the margin counts only with a region
    EXPECT_EQ(tex->get_rid(), atlas->get_rid());
    EXPECT_TRUE(tex->has_alpha());
    // The atlas texture hands out the atlas's RID, so setting flags on it changes the atlas itself
    // and whatever else uses it.
    tex->set_flags(5);
    EXPECT_EQ(atlas->get_flags(), 5u);
}

TEST(AtlasTextureTest, DrawsAreRegionDrawsOnTheAtlas) {
    Ref<ImageTexture> atlas = sized_texture(256, 128);
    Ref<AtlasTexture> tex;
    tex.instance();
    tex->set_atlas(atlas);
    tex->set_margin(Rect2(2, 3, 0, 0));
    CanvasCommands canvas;
    tex->draw(canvas.item, Point2(10, 10));
    ASSERT_EQ(canvas.count(), 1);
    // Without a region the whole 256 x 128 atlas is the source. The margin position (2, 3) moves
    // the drawing from (10, 10) to (12, 13).
    EXPECT_EQ(canvas.rect(0)->rect, Rect2(12, 13, 256, 128));
    EXPECT_EQ(canvas.rect(0)->source, Rect2(0, 0, 256, 128));
    EXPECT_EQ(canvas.rect(0)->texture, atlas->get_rid());

    // Mirrored destination: the clipped source is the region, the x offset -(2 + 16) scaled by -1.
    tex->set_region(Rect2(0, 0, 16, 16));
    tex->set_margin(Rect2(2, 0, 20, 16));
    Rect2 r, s;
    ASSERT_TRUE(tex->get_rect_region(Rect2(100, 0, -20, 16), Rect2(0, 0, 20, 16), r, s));
    EXPECT_EQ(s, Rect2(0, 0, 16, 16));
    // The scale in x is -20 / 20 = -1. The offset of -18 becomes +18, which gives x = 100 + 18 =
    // 118, and the clipped width of 16 becomes -16.
    EXPECT_EQ(r, Rect2(118, 0, -16, 16));

    // A zero source size takes the region's; one zero component alone stays.
    tex->set_margin(Rect2());
    ASSERT_TRUE(tex->get_rect_region(Rect2(0, 0, 32, 32), Rect2(), r, s));
    EXPECT_EQ(s, Rect2(0, 0, 16, 16));
    // The 16 x 16 region is drawn at 32 / 16 = 2, so the destination is filled exactly.
    EXPECT_EQ(r, Rect2(0, 0, 32, 32));

    // A request wholly outside the region: no answer, but the draw still issues one empty draw.
    r = Rect2(1, 1, 1, 1);
    EXPECT_FALSE(tex->get_rect_region(Rect2(0, 0, 8, 8), Rect2(40, 40, 8, 8), r, s));
    EXPECT_EQ(r, Rect2(1, 1, 1, 1)); // untouched
    tex->draw_rect_region(canvas.item, Rect2(0, 0, 8, 8), Rect2(40, 40, 8, 8));
    ASSERT_EQ(canvas.count(), 2);
    EXPECT_EQ(canvas.rect(1)->rect, Rect2());
    EXPECT_EQ(canvas.rect(1)->source, Rect2());
}

TEST(AtlasTextureTest, PixelsAndImageComeFromTheAtlas) {
    Ref<ImageTexture> atlas;
    atlas.instance();
    atlas->create_from_image(rgba_image(4, 2, [](int i) { return i == 0 ? 255 : 0; }));
    Ref<AtlasTexture> tex;
    tex.instance();
    tex->set_atlas(atlas);
    // Pixel (0, 0) is opaque, so a position clamped into the atlas would answer true. The atlas
    // texture has to reject the point as outside instead.
    EXPECT_FALSE(tex->is_pixel_opaque(-1, 0));
    tex->set_margin(Rect2(4, 0, 0, 0));
    EXPECT_TRUE(tex->is_pixel_opaque(4, 0)); // atlas pixel (0, 0)
    EXPECT_FALSE(tex->is_pixel_opaque(5, 0));

    // With rows of 4 pixels, index x + 4 x y, the region takes columns 1 and 2 of both rows. A
    // copy that ignored the row length would give 1, 2, 3, 4.
    tex->set_region(Rect2(1, 0, 2, 2));
    Ref<Image> part = tex->get_data();
    ASSERT_TRUE(part.is_valid());
    EXPECT_EQ(part->get_width(), 2);
    EXPECT_EQ(part->get_height(), 2);
    const PoolVector<uint8_t> bytes = part->get_data();
    ASSERT_EQ(bytes.size(), 16);
    // rgba_image puts the pixel index in red: the region holds pixels 1, 2, 5, 6.
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[4], 2);
    EXPECT_EQ(bytes[8], 5);
    EXPECT_EQ(bytes[12], 6);
}

TEST(AtlasTextureTest, SettersSignalRealChangesOnly) {
    Ref<AtlasTexture> tex;
    tex.instance();
    EXPECT_EQ(changed_count(tex.ptr(), [&] { tex->set_region(Rect2(0, 0, 4, 4)); }), 1);
    EXPECT_EQ(changed_count(tex.ptr(), [&] { tex->set_region(Rect2(0, 0, 4, 4)); }), 0);
    // The margin is already empty and the atlas further down already null, so setting them again
    // is no change. The filter clip between them is the exception and signals without comparing.
    EXPECT_EQ(changed_count(tex.ptr(), [&] { tex->set_margin(Rect2()); }), 0);
    EXPECT_EQ(changed_count(tex.ptr(), [&] { tex->set_filter_clip(false); }), 1); // always
    EXPECT_EQ(changed_count(tex.ptr(), [&] { tex->set_atlas(Ref<Texture>()); }), 0);
}

// Forwarding textures follow their references for every query, so none may lead back to itself:
// a two-texture loop would recurse without end on the first size query.
TEST(ForwardingTextureTest, ReferencesBackToTheTextureAreRefused) {
    ReportCounter reports;
    Ref<AtlasTexture> a, b;
    a.instance();
    b.instance();
    a->set_atlas(a);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_atlas == this\" is true.");
    a->set_atlas(b);
    // a already leads to b, so this link would close the circle. The check sits in the setter that
    // closes it: the link made first stays, and b keeps its null atlas.
    b->set_atlas(a);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_TRUE(b->get_atlas().is_null());
    EXPECT_EQ(a->get_width(), 1); // ends

    Ref<ProxyTexture> p1, p2;
    p1.instance();
    p2.instance();
    p1->set_base(p2);
    p2->set_base(p1);
    EXPECT_EQ(reports.count(), 3);
    EXPECT_TRUE(p2->get_base().is_null());

    // A longer chain through different kinds: large -> animated -> proxy -> large.
    Ref<LargeTexture> large;
    large.instance();
    Ref<AnimatedTexture> anim;
    anim.instance();
    Ref<ProxyTexture> proxy;
    proxy.instance();
    EXPECT_EQ(large->add_piece(Point2(), anim), 0);
    // Slot 3 lies beyond the single frame in use, yet the search for a loop has to follow it,
    // since raising the frame count would bring it into play.
    anim->set_frame_texture(3, proxy);
    proxy->set_base(large);
    EXPECT_EQ(reports.count(), 4);
    EXPECT_TRUE(proxy->get_base().is_null());
    // A refused piece answers -1 and uses up no index, so the next accepted piece gets 1.
    EXPECT_EQ(large->add_piece(Point2(), large), -1);
    EXPECT_EQ(reports.count(), 5);

    Ref<MeshTexture> mesh_tex;
    mesh_tex.instance();
    EXPECT_EQ(large->add_piece(Point2(), mesh_tex), 1);
    // mesh_tex is piece 1 of large by now, so taking large as its base would lead back to it
    // through the pieces.
    mesh_tex->set_base_texture(large);
    EXPECT_EQ(reports.count(), 6);
    EXPECT_TRUE(mesh_tex->get_base_texture().is_null());

    // A texture shared by two paths is no loop.
    Ref<ImageTexture> shared = sized_texture(4, 4);
    Ref<AtlasTexture> left, right;
    left.instance();
    right.instance();
    left->set_atlas(shared);
    right->set_atlas(shared);
    // Both atlases end in the same image and neither returns to large. A search that refused a
    // texture merely because it had been met before would wrongly reject the second one.
    EXPECT_EQ(large->add_piece(Point2(), left), 2);
    EXPECT_EQ(large->add_piece(Point2(), right), 3);
    EXPECT_EQ(reports.count(), 6);
}

TEST(MeshTextureTest, DrawsTheMeshScaledToTheRectangle) {
    Ref<MeshTexture> tex;
    tex.instance();
    EXPECT_EQ(tex->get_base_extension(), "meshtex");
    // Both sides are cut towards zero: 10.7 becomes 10 and -3.2 becomes -3, where rounding down
    // would have given -4. Negative sides are accepted.
    tex->set_image_size(Vector2(10.7f, -3.2f));
    EXPECT_EQ(tex->get_image_size(), Vector2(10, -3));
    EXPECT_EQ(tex->get_width(), 10);

    CanvasCommands canvas;
    tex->set_image_size(Vector2(64, 32));
    tex->draw_rect(canvas.item, Rect2(0, 0, 64, 32), false);
    EXPECT_EQ(canvas.count(), 0); // no mesh, no base texture

    Ref<ArrayMesh> mesh;
    mesh.instance();
    Ref<ImageTexture> base = sized_texture(8, 8);
    tex->set_mesh(mesh);
    tex->set_base_texture(base);
    tex->draw(canvas.item, Point2(3, 4));
    tex->draw_rect(canvas.item, Rect2(100, 50, -64, 32), false);
    tex->draw_rect(canvas.item, Rect2(100, 50, -128, 32), false); // shifted by the image width
    tex->draw_rect_region(canvas.item, Rect2(100, 50, -128, 32), Rect2(1, 2, 3, 4)); // same as draw_rect
    ASSERT_EQ(canvas.count(), 4);
    // A plain draw does not scale: the axes are those of the identity and the origin is the given
    // point.
    EXPECT_EQ(canvas.mesh(0)->transform, Transform2D(1, 0, 0, 1, 3, 4));
    EXPECT_EQ(canvas.mesh(0)->mesh, mesh->get_rid());
    EXPECT_EQ(canvas.mesh(0)->texture, base->get_rid());
    // The scale is the rectangle's width over the image's: -64 / 64 = -1 here and -128 / 64 = -2
    // for the next command. In both the origin moves by the image width, 100 + 64 = 164.
    EXPECT_EQ(canvas.mesh(1)->transform, Transform2D(-1, 0, 0, 1, 164, 50));
    EXPECT_EQ(canvas.mesh(2)->transform, Transform2D(-2, 0, 0, 1, 164, 50));
    EXPECT_EQ(canvas.mesh(3)->transform, canvas.mesh(2)->transform);

    tex->draw_rect(canvas.item, Rect2(0, 0, 64, 64), false, Color(1, 1, 1), true);
    ASSERT_EQ(canvas.count(), 5);
    // With the axes swapped, sy = 64 / 32 = 2 scales the first axis and sx = 64 / 64 = 1 the
    // second.
    EXPECT_EQ(canvas.mesh(4)->transform, Transform2D(2, 0, 0, 1, 0, 0)); // axes (sy, 0) and (0, sx)

    // A zero image size would scale by infinity: nothing is drawn.
    tex->set_image_size(Vector2(0, 32));
    tex->draw_rect(canvas.item, Rect2(0, 0, 64, 32), false);
    EXPECT_EQ(canvas.count(), 5);
}

TEST(LargeTextureTest, PiecesAndSizeTravelThroughTheStoredForm) {
    Ref<ImageTexture> a = sized_texture(256, 256);
    Ref<ImageTexture> b = sized_texture(256, 256);
    Ref<LargeTexture> tex;
    tex.instance();
    EXPECT_EQ(tex->get_base_extension(), "largetex");
    EXPECT_EQ(tex->get_flags(), 0u);
    EXPECT_FALSE(tex->has_alpha());
    EXPECT_TRUE(tex->is_pixel_opaque(0, 0));
    // Even an empty texture stores its size, as the last and here the sole element. That is why a
    // valid array has an odd number of elements.
    Array empty = tex->_get_data();
    ASSERT_EQ(empty.size(), 1);
    EXPECT_EQ(Vector2(empty[0]), Vector2(0, 0));

    Array data;
    // Each piece is stored as its offset followed by its texture, and the total size ends the
    // array: two pieces give 2 x 2 + 1 = 5 elements.
    for (const Variant &v : {Variant(Vector2(0, 0)), Variant(a.ptr()), Variant(Vector2(256, 0)), Variant(b.ptr()),
                             Variant(Vector2(512, 256))}) {
        ASSERT_EQ(data.push_back(v), OK);
    }
    tex->_set_data(data);
    EXPECT_EQ(tex->get_piece_count(), 2);
    EXPECT_EQ(tex->get_size(), Vector2(512, 256));
    EXPECT_EQ(Variant(tex->_get_data()), Variant(data));

    ReportCounter reports;
    Array four = data.duplicate();
    // Without the size 4 elements remain. The even count is refused before the old pieces are
    // dropped, so the two from before are still there.
    four.pop_back();
    tex->_set_data(four);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!(p_array.size() & 1)\" is true.");
    EXPECT_EQ(tex->get_piece_count(), 2); // kept

    Array bad_pair;
    for (const Variant &v : {Variant(Vector2(0, 0)), Variant(a.ptr()), Variant(Vector2(0, 0)), Variant(5),
                             Variant(Vector2(16, 16))}) {
        ASSERT_EQ(bad_pair.push_back(v), OK);
    }
    // A bad pair does not stop the whole array: the 5 is no texture and its piece is reported and
    // left out, while the first piece and the size at the end are taken.
    tex->_set_data(bad_pair);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(1), "Condition \"p_texture.is_null()\" is true. Returned: -1");
    EXPECT_EQ(tex->get_piece_count(), 1);
    EXPECT_EQ(tex->get_size(), Vector2(16, 16));

    EXPECT_EQ(tex->get_piece_offset(5), Vector2());
    EXPECT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(2), "Index p_idx = 5 is out of bounds (pieces.size() = 1).");
    // The index is valid this time, so the call gets as far as the self-reference check.
    tex->set_piece_texture(0, tex);
    EXPECT_EQ(reports.error(3), "Condition \"p_texture == this\" is true.");
}

TEST(LargeTextureTest, RegionDrawsClipEachPiece) {
    Ref<ImageTexture> a = sized_texture(256, 256);
    Ref<ImageTexture> b = sized_texture(256, 256);
    Ref<LargeTexture> tex;
    tex.instance();
    ASSERT_EQ(tex->add_piece(Point2(0, 0), a), 0);
    ASSERT_EQ(tex->add_piece(Point2(256, 0), b), 1);
    tex->set_size(Vector2(512, 256));
    CanvasCommands canvas;
    // The source of 256 x 256 goes onto 512 x 512, a scale of 2. Starting at x = 128 it takes the
    // right half of a and the left half of b, and each strip of 128 columns is drawn 256 wide, the
    // second beginning at 256.
    tex->draw_rect_region(canvas.item, Rect2(0, 0, 512, 512), Rect2(128, 0, 256, 256));
    ASSERT_EQ(canvas.count(), 2);
    EXPECT_EQ(canvas.rect(0)->texture, a->get_rid());
    EXPECT_EQ(canvas.rect(0)->source, Rect2(128, 0, 128, 256));
    EXPECT_EQ(canvas.rect(0)->rect, Rect2(0, 0, 256, 512));
    EXPECT_EQ(canvas.rect(1)->texture, b->get_rid());
    EXPECT_EQ(canvas.rect(1)->source, Rect2(0, 0, 128, 256));
    EXPECT_EQ(canvas.rect(1)->rect, Rect2(256, 0, 256, 512));

    tex->draw_rect(canvas.item, Rect2(0, 0, 256, 128), false);
    ASSERT_EQ(canvas.count(), 4);
    // The full 512 x 256 is drawn into 256 x 128, half size, so the second piece moves from x 256
    // to 128 and shrinks to 128 x 128. It is the fourth command, as the item still holds the
    // earlier two.
    EXPECT_EQ(canvas.rect(3)->rect, Rect2(128, 0, 128, 128));

    tex->draw_rect_region(canvas.item, Rect2(0, 0, 10, 10), Rect2(0, 0, 0, 10));
    tex->set_size(Vector2(0, 256));
    tex->draw_rect(canvas.item, Rect2(0, 0, 256, 128), false);
    EXPECT_EQ(canvas.count(), 4); // zero source or zero size: nothing
}

TEST(ProxyAndExternalTextureTest, AnswerFromTheirTargets) {
    Ref<ProxyTexture> proxy;
    proxy.instance();
    EXPECT_EQ(proxy->get_size(), Vector2(1, 1));
    EXPECT_FALSE(proxy->has_alpha());
    EXPECT_EQ(proxy->get_flags(), 0u);
    // The proxy has a server texture of its own. Its RID must not change with the base, so that
    // code holding it needs no update; this is compared again once a base is set.
    const RID own = proxy->get_rid();
    EXPECT_TRUE(own.is_valid());
    Ref<ImageTexture> base = sized_texture(20, 10);
    base->set_flags(3);
    proxy->set_base(base);
    EXPECT_EQ(proxy->get_size(), Vector2(20, 10));
    EXPECT_EQ(proxy->get_flags(), 3u);
    EXPECT_TRUE(proxy->has_alpha());
    EXPECT_EQ(proxy->get_rid(), own);
    ReportCounter reports;
    proxy->set_base(proxy);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_texture == this\" is true.");
    EXPECT_EQ(proxy->get_base(), base);

    Ref<ExternalTexture> ext;
    ext.instance();
    EXPECT_EQ(ext->get_size(), Vector2(1, 1));
    EXPECT_EQ(ext->get_flags(), 2048u);
    EXPECT_TRUE(ext->has_alpha());
    EXPECT_TRUE(ext->get_rid().is_valid());
    // A zero side refuses the whole size, not just that side, and does so silently: the report
    // count at the end is still the single one from the proxy.
    ext->set_size(Vector2(0, 100));
    EXPECT_EQ(ext->get_size(), Vector2(1, 1));
    ext->set_size(Vector2(10.5f, 20.9f));
    // The size is kept with its fractions. It is the int getters that cut them off, 20.9 giving 20
    // and not 21.
    EXPECT_EQ(ext->get_size(), Vector2(10.5f, 20.9f));
    EXPECT_EQ(ext->get_width(), 10);
    EXPECT_EQ(ext->get_height(), 20);
    EXPECT_EQ(ext->get_external_texture_id(), 0u);
    EXPECT_EQ(reports.count(), 1);
}

TEST(CameraTextureTest, FollowsTheFeedWithItsId) {
    // The camera server is a singleton. One made here is also deleted here, while one that was
    // already running is left in place.
    const bool own_server = CameraServer::get_singleton() == nullptr;
    CameraServer *server = own_server ? memnew(CameraServer) : CameraServer::get_singleton();
    Ref<CameraTexture> tex;
    tex.instance();
    tex->set_camera_feed_id(7777);
    EXPECT_EQ(tex->get_size(), Vector2(0, 0));
    EXPECT_FALSE(tex->get_rid().is_valid());
    EXPECT_FALSE(tex->get_camera_active());
    tex->set_camera_active(true); // no feed: ignored

    Ref<CameraFeed> first, second;
    first.instance();
    server->add_feed(first);
    // Two feeds tell a lookup by id from simply taking the first one. As just the second allocates
    // a texture, 32 x 24 cannot come from elsewhere.
    second.instance();
    server->add_feed(second);
    second->allocate_texture(32, 24, Image::FORMAT_RGBA8, VisualServer::TEXTURE_TYPE_2D, CameraFeed::FEED_RGB);
    tex->set_camera_feed_id(second->get_id());
    EXPECT_EQ(tex->get_size(), Vector2(32, 24));
    EXPECT_EQ(tex->get_rid(), second->get_texture_rid(CameraServer::FEED_RGBA_IMAGE));
    tex->set_which_feed(CameraServer::FEED_CBCR_IMAGE);
    EXPECT_EQ(tex->get_rid(), second->get_texture_rid(CameraServer::FEED_CBCR_IMAGE));
    // The property is set through the texture but acts on the feed it follows, and the first feed
    // has to stay inactive.
    tex->set("camera_is_active", true);
    EXPECT_TRUE(second->is_active());
    EXPECT_FALSE(first->is_active());
    EXPECT_EQ(tex->get("camera_is_active"), Variant(true));

    server->remove_feed(first);
    server->remove_feed(second);
    if (own_server) {
        memdelete(server);
    }
}

TEST(AnimatedTextureTest, FramesAdvanceByTheirDurations) {
    Ref<AnimatedTexture> tex;
    tex.instance();
    EXPECT_EQ(tex->get_frames(), 1);
    EXPECT_FLOAT_EQ(tex->get_fps(), 4.0f);
    EXPECT_EQ(tex->get_size(), Vector2(1, 1)); // empty slot
    EXPECT_FALSE(tex->has_alpha());
    EXPECT_TRUE(tex->get_data().is_null());
    EXPECT_TRUE(tex->get_rid().is_valid());
    tex->_advance(0.3f);
    EXPECT_EQ(tex->get_current_frame(), 0); // one frame wraps onto itself

    Ref<AnimatedTexture> two;
    two.instance();
    two->set_frames(2);
    two->set_frame_texture(1, sized_texture(8, 4));
    // At the default 4 fps a frame lasts 0.25 s. 0.3 s takes one step and keeps 0.05 s; another
    // 0.25 s makes 0.30 in all, which is one more step and wraps from frame 1 to 0.
    two->_advance(0.3f);
    EXPECT_EQ(two->get_current_frame(), 1);
    EXPECT_NEAR(two->get_accumulated_time(), 0.05f, 1e-5f);
    EXPECT_EQ(two->get_size(), Vector2(8, 4));
    two->_advance(0.25f);
    EXPECT_EQ(two->get_current_frame(), 0);

    Ref<AnimatedTexture> once;
    once.instance();
    once->set_frames(3);
    once->set_oneshot(true);
    // One second is worth four steps of 0.25 s, more than the three frames offer. A one-shot
    // animation stops at the last frame, and further time does not move it.
    once->_advance(1.0f);
    EXPECT_EQ(once->get_current_frame(), 2);
    once->_advance(1.0f);
    EXPECT_EQ(once->get_current_frame(), 2);

    // fps 0 and no delays: every update takes frame-count steps and keeps its time.
    Ref<AnimatedTexture> fast;
    fast.instance();
    fast->set_frames(3);
    fast->set_fps(0);
    // The steps use up no time here, so it is the limit on their number that ends the update.
    // Three steps over three frames come back to 0.
    fast->_advance(0.1f);
    EXPECT_EQ(fast->get_current_frame(), 0);
    EXPECT_NEAR(fast->get_accumulated_time(), 0.1f, 1e-6f);

    // A frame beyond a lowered count stays until the next step wraps it.
    Ref<AnimatedTexture> cut;
    cut.instance();
    cut->set_frames(8);
    cut->set_current_frame(5);
    cut->set_frames(2);
    EXPECT_EQ(cut->get_current_frame(), 5);
    cut->_advance(0.3f);
    EXPECT_EQ(cut->get_current_frame(), 0);
}

// Time spent paused used to pile up and be replayed on resuming, several frames at once.
TEST(AnimatedTextureTest, APauseDoesNotReplayOnResume) {
    Ref<AnimatedTexture> tex;
    tex.instance();
    tex->set_frames(4);
    tex->set_pause(true);
    tex->_advance(10.0f);
    EXPECT_EQ(tex->get_current_frame(), 0);
    tex->set_pause(false);
    // The 10 paused seconds must not count, so 0.1 s is still short of the 0.25 s of a frame. With
    // the next 0.2 s the total is 0.3 s and exactly one step follows.
    tex->_advance(0.1f);
    EXPECT_EQ(tex->get_current_frame(), 0);
    tex->_advance(0.2f);
    EXPECT_EQ(tex->get_current_frame(), 1);
}

TEST(AnimatedTextureTest, RefusalsAndTheListedSlots) {
    Ref<AnimatedTexture> tex;
    tex.instance();
    ReportCounter reports;
    tex->set_frames(300);
    tex->set_frames(0);
    tex->set_current_frame(1);
    tex->set_fps(1000);
    tex->set_frame_texture(300, sized_texture(1, 1));
    tex->set_frame_texture(0, tex);
    // Six refused calls give six reports in the order of the calls, so error 2 belongs to
    // set_current_frame(1), which is out of range because a single frame is in use.
    ASSERT_EQ(reports.count(), 6);
    EXPECT_EQ(reports.error(0), "Condition \"p_frames < 1 || p_frames > MAX_FRAMES\" is true.");
    EXPECT_EQ(reports.error(2), "Condition \"p_frame < 0 || p_frame >= frame_count\" is true.");
    EXPECT_EQ(reports.error(3), "Condition \"p_fps < 0 || p_fps >= 1000\" is true.");
    EXPECT_EQ(reports.error(4), "Index p_frame = 300 is out of bounds (MAX_FRAMES = 256).");
    EXPECT_EQ(reports.error(5), "Condition \"p_texture == this\" is true.");
    // The upper limit is exclusive: 1000 was refused above, while 999.9 is accepted.
    tex->set_fps(999.9f);
    EXPECT_FLOAT_EQ(tex->get_fps(), 999.9f);
    EXPECT_EQ(tex->get_frames(), 1);

    tex->set_frames(3);
    Ref<ImageTexture> hidden = sized_texture(2, 2);
    tex->set_frame_texture(200, hidden); // any slot can be set
    EXPECT_EQ(tex->get_frame_texture(200), hidden);
    EXPECT_EQ(reports.count(), 6);

    List<PropertyInfo> props;
    tex->get_property_list(&props);
    // A name missing from the list gives -1, which keeps it apart from a property that is listed
    // with usage 0.
    auto usage_of = [&](const String &p_name) {
        for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
            if (E->get().name == p_name) {
                return int(E->get().usage);
            }
        }
        return -1;
    };
    EXPECT_NE(usage_of("frame_2/texture"), 0);
    EXPECT_NE(usage_of("frame_2/delay_sec"), 0);
    // With three frames in use, slots 0 to 2 carry a usage. Slot 3 and slot 200 stay in the list
    // but with usage 0, even though 200 holds a texture.
    EXPECT_EQ(usage_of("frame_3/texture"), 0);
    EXPECT_EQ(usage_of("frame_200/texture"), 0);
    EXPECT_EQ(usage_of("current_frame"), 0);
    EXPECT_EQ(usage_of("frames"), 65543);
}

// The loaded Image is copied into the server, and the copy is what the texture hands its saver next
// time: it must keep the id the file gave the image, or the second save numbers it apart.
TEST_F(TextureFilesTest, AnImageTextureInsideASubResourceKeepsItsImageIdAcrossSaves) {
    Ref<ImageTexture> tex;
    tex.instance();
    tex->create_from_image(rgba_image(2, 1, [](int i) { return i * 100; }));
    Ref<AtlasTexture> inner;
    inner.instance();
    inner->set_atlas(tex);
    Ref<AtlasTexture> outer;
    outer.instance();
    // The outer atlas is the main resource of the file, which pushes the image texture, and the
    // image it makes for its saver, down among the sub-resources.
    outer->set_atlas(inner);
    round_trip(outer, "nested_image.tres");
    const std::string text = text_of(path("nested_image.tres"));
    // The innermost resource is numbered first: the image, then the texture that uses it, then the
    // inner atlas. A changed image id would show up as another number here.
    EXPECT_NE(text.find("[sub_resource type=\"Image\" id=1]"), std::string::npos) << text;
    EXPECT_NE(text.find("[sub_resource type=\"ImageTexture\" id=2]"), std::string::npos) << text;
    EXPECT_NE(text.find("[sub_resource type=\"AtlasTexture\" id=3]"), std::string::npos) << text;
}

// A texture that keeps no image of its own, so these cases do not depend on the image's id.
TEST_F(TextureFilesTest, ForwardingTexturesRoundTrip) {
    Ref<CurveTexture> image;
    image.instance();
    image->set_width(64);
    Ref<AtlasTexture> atlas;
    atlas.instance();
    atlas->set_atlas(image);
    atlas->set_region(Rect2(1, 1, 2, 2));
    atlas->set_margin(Rect2(1, 0, 2, 0));
    Ref<AtlasTexture> atlas_back = round_trip(atlas, "atlas.tres");
    ASSERT_TRUE(atlas_back.is_valid());
    EXPECT_EQ(atlas_back->get_region(), Rect2(1, 1, 2, 2));
    EXPECT_EQ(atlas_back->get_size(), Vector2(4, 2)); // region 2 + margin 2, region height 2
    ASSERT_TRUE(atlas_back->get_atlas().is_valid());
    // The curve texture is 64 wide and one pixel high, which shows that its width also survived as
    // part of the nested resource.
    EXPECT_EQ(atlas_back->get_atlas()->get_size(), Vector2(64, 1));

    Ref<LargeTexture> large;
    large.instance();
    ASSERT_EQ(large->add_piece(Point2(64, 0), image), 0);
    // The size is stored beside the pieces. 128 is the piece's offset of 64 plus its width of 64.
    large->set_size(Vector2(128, 1));
    Ref<LargeTexture> large_back = round_trip(large, "large.tres");
    ASSERT_TRUE(large_back.is_valid());
    EXPECT_EQ(large_back->get_piece_count(), 1);
    EXPECT_EQ(large_back->get_piece_offset(0), Vector2(64, 0));
    EXPECT_EQ(large_back->get_size(), Vector2(128, 1));

    Ref<AnimatedTexture> anim;
    anim.instance();
    anim->set_frames(2);
    // Just slot 1 is filled, so the loaded values also have to arrive in the right slot.
    anim->set_frame_texture(1, image);
    anim->set_frame_delay(1, 0.5f);
    Ref<AnimatedTexture> anim_back = round_trip(anim, "anim.tres");
    ASSERT_TRUE(anim_back.is_valid());
    EXPECT_EQ(anim_back->get_frames(), 2);
    EXPECT_FLOAT_EQ(anim_back->get_frame_delay(1), 0.5f);
    EXPECT_TRUE(anim_back->get_frame_texture(1).is_valid());
}

// -- CubeMap and layered textures -------------------------------------------------------------------

namespace {

// Each byte, alpha included, gets the same value, so a single byte read back identifies the image.
// The format decides the length: 2 x 2 pixels are 16 bytes in RGBA8 and 4 in L8.
Ref<Image> filled_image(int p_width, int p_height, Image::Format p_format = Image::FORMAT_RGBA8, uint8_t p_fill = 1) {
    PoolVector<uint8_t> pixels;
    EXPECT_EQ(pixels.resize(p_width * p_height * Image::get_format_pixel_bytes(p_format)), OK);
    for (int i = 0; i < pixels.size(); i++) {
        pixels.set(i, p_fill);
    }
    Ref<Image> image;
    image.instance();
    image->create(p_width, p_height, false, p_format, pixels);
    return image;
}

} // namespace

TEST(CubeMapTest, TheFirstFaceFixesSizeAndFormat) {
    Ref<CubeMap> cube;
    cube.instance();
    EXPECT_EQ(cube->get_flags(), 7u);
    EXPECT_EQ(cube->get_base_extension(), "cubemap");
    ReportCounter reports;
    // An empty face is a normal state and gives null without a report, unlike a side that does not
    // exist.
    EXPECT_TRUE(cube->get_side(CubeMap::SIDE_TOP).is_null());
    EXPECT_EQ(reports.count(), 0);

    cube->set_side(CubeMap::Side(6), filled_image(4, 4));
    cube->set_side(CubeMap::Side(-1), filled_image(4, 4));
    EXPECT_TRUE(cube->get_side(CubeMap::Side(6)).is_null());
    // Sides run from 0 to 5. The two refused setters and the getter for side 6 report once each,
    // and the refused images must not fix the size of the cube map.
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Index p_side = 6 is out of bounds (6 = 6).");
    EXPECT_EQ(cube->get_width(), 0);

    cube->set_flags(0); // before any face: only stored
    cube->set_side(CubeMap::SIDE_LEFT, filled_image(256, 256));
    EXPECT_EQ(cube->get_width(), 256);
    EXPECT_EQ(cube->get_height(), 256);
    // The flags stored before the first face have to be used when that face makes the allocation.
    EXPECT_EQ(VisualServer::get_singleton()->texture_get_flags(cube->get_rid()), 0u);
    EXPECT_TRUE(cube->get_side(CubeMap::SIDE_LEFT).is_valid());
    EXPECT_TRUE(cube->get_side(CubeMap::SIDE_RIGHT).is_null());

    // Every face lives in the allocation the first one made: another size or format is refused
    // rather than written outside it.
    cube->set_side(CubeMap::SIDE_RIGHT, filled_image(128, 128));
    cube->set_side(CubeMap::SIDE_RIGHT, filled_image(256, 256, Image::FORMAT_L8));
    EXPECT_EQ(reports.count(), 5);
    EXPECT_TRUE(cube->get_side(CubeMap::SIDE_RIGHT).is_null());
    EXPECT_EQ(cube->get_width(), 256);
    // The two refusals left the side empty, so a matching face can still take it.
    cube->set_side(CubeMap::SIDE_RIGHT, filled_image(256, 256));
    EXPECT_TRUE(cube->get_side(CubeMap::SIDE_RIGHT).is_valid());

    cube->set("storage", 2);
    EXPECT_EQ(cube->get_storage(), CubeMap::STORAGE_COMPRESS_LOSSLESS);
    EXPECT_FLOAT_EQ(float(cube->get("lossy_quality")), 0.7f);
    List<PropertyInfo> props;
    cube->get_property_list(&props);
    std::vector<std::string> names;
    for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
        names.push_back(E->get().name.utf8().get_data());
    }
    for (const char *name : {"side/left", "side/back", "flags", "storage_mode", "lossy_storage_quality"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    }
    // These shorter names work with set and get, as the lines above show, but are not listed. Just
    // the names "storage_mode" and "lossy_storage_quality" appear in the property list.
    for (const char *name : {"storage", "lossy_quality"}) {
        EXPECT_EQ(std::find(names.begin(), names.end(), name), names.end()) << name;
    }
    EXPECT_EQ(reports.count(), 5);
}

TEST(TextureLayeredTest, CreateAndLayersAreCheckedAgainstTheTexture) {
    Ref<Texture3D> volume;
    volume.instance();
    Ref<TextureArray> array;
    array.instance();
    EXPECT_EQ(volume->get_flags(), 4u);
    EXPECT_EQ(array->get_flags(), 7u);
    EXPECT_EQ(array->get_format(), Image::FORMAT_MAX);
    EXPECT_EQ(array->get_depth(), 0u);
    EXPECT_EQ(ClassDB::instance("TextureLayered"), nullptr);

    // Scripts leave out the flags and get each class's default.
    (void)array->call("create", 64, 64, 8, int(Image::FORMAT_RGBA8));
    (void)volume->call("create", 64, 64, 8, int(Image::FORMAT_RGBA8));
    EXPECT_EQ(array->get_flags(), 7u);
    EXPECT_EQ(volume->get_flags(), 4u);
    EXPECT_EQ(VisualServer::get_singleton()->texture_get_flags(array->get_rid()), 7u);
    EXPECT_EQ(array->get_width(), 64u);
    EXPECT_EQ(array->get_depth(), 8u);

    ReportCounter reports;
    // A layer may be smaller than the texture, and the image read back keeps its own 32 x 32. It
    // is a larger one that is refused.
    array->set_layer_data(filled_image(32, 32, Image::FORMAT_RGBA8, 3), 1);
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(array->get_layer_data(1)->get_width(), 32);
    array->set_layer_data(filled_image(128, 64), 0);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_image->get_width() > width || p_image->get_height() > height\" is true.");
    EXPECT_EQ(reports.last().message, "Image size(128x64) is bigger than texture size (64x64).");
    // A layer outside the stack or another format would make the server write outside its
    // texture or misread the image.
    array->set_layer_data(filled_image(64, 64), 8);
    array->set_layer_data(filled_image(64, 64), -1);
    array->set_layer_data(filled_image(64, 64, Image::FORMAT_L8), 0);
    // One report for the size, two for the layers 8 and -1 and one for the format. With a depth of
    // 8 the valid layers are 0 to 7.
    EXPECT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.error(1), "Index p_layer = 8 is out of bounds (depth = 8).");
    EXPECT_EQ(reports.error(3), "Condition \"p_image->get_format() != format\" is true.");
    EXPECT_EQ(array->get_layer_data(0)->get_width(), 32); // the server still holds the one good layer

    (void)array->call("set_data_partial", Variant(filled_image(8, 8).ptr()), 8, 16, 2);
    // The 8 x 8 image at (8, 16) lies inside the 64 x 64 layer and the call leaves out the mipmap
    // level, so nothing is added to the count.
    EXPECT_EQ(reports.count(), 4);
    // 60 + 8 = 68 is beyond the width of 64: the far edge has to be checked, not just the starting
    // point.
    array->set_data_partial(filled_image(8, 8), 60, 0, 2);     // past the right edge
    array->set_data_partial(filled_image(8, 8), 0, 0, 9);      // no such layer
    array->set_data_partial(filled_image(8, 8), 0, 0, 2, 7);   // 64 x 64 has levels 0 to 6
    array->set_data_partial(filled_image(8, 8), 0, 0, 2, 6);   // level 6 is 1 x 1
    // One pixel fits level 6, so this call is accepted. The other five in this group are refused,
    // which takes the count from 4 to 9.
    array->set_data_partial(filled_image(1, 1), 0, 0, 2, 6);
    volume->set_data_partial(filled_image(1, 1), 0, 0, 2, 1);  // no mipmaps: level 0 only
    EXPECT_EQ(reports.count(), 9);
}

TEST(TextureLayeredTest, TheSavedFormNeedsEveryKeyAndExactLayers) {
    Ref<TextureArray> tex;
    tex.instance();
    Dictionary d = tex->_get_data();
    EXPECT_EQ(int(d["width"]), 0);
    EXPECT_EQ(int(d["format"]), int(Image::FORMAT_MAX));
    EXPECT_EQ(Array(d["layers"]).size(), 0);

    ReportCounter reports;
    Dictionary data;
    data["width"] = 4;
    data["height"] = 4;
    data["depth"] = 4;
    data["format"] = int(Image::FORMAT_RGBA8);
    // Without "flags" the dictionary is refused as a whole; no default takes the place of a
    // missing key.
    tex->_set_data(data);
    EXPECT_EQ(reports.error(0), "Condition \"!p_data.has(\"flags\")\" is true.");
    data["flags"] = 0;
    Array layers;
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(layers.push_back(Variant(filled_image(4, 4).ptr())), OK);
    }
    data["layers"] = layers;
    tex->_set_data(data);
    // Three layers do not match the depth of 4. The comparison comes before the allocation, so a
    // wrong count leaves the texture empty.
    EXPECT_EQ(reports.error(1), "Condition \"layers.size() != d\" is true.");
    EXPECT_EQ(tex->get_width(), 0u); // create was not reached

    data["depth"] = 3;
    // A layer in a foreign format is skipped with a report and the loop goes on, so the texture is
    // still created with its depth of 3.
    layers[1] = Variant(filled_image(4, 4, Image::FORMAT_L8).ptr());
    data["layers"] = layers;
    tex->_set_data(data);
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(2), "Condition \"img->get_format() != format\" is true. Continuing.");
    EXPECT_EQ(tex->get_depth(), 3u);
    EXPECT_EQ(tex->get_flags(), 0u);

    data["format"] = 200; // past the format table
    // The format number is checked before the texture is rebuilt, so the RGBA8 texture of the
    // previous call is still in place.
    tex->_set_data(data);
    EXPECT_EQ(reports.count(), 4);
    EXPECT_EQ(tex->get_format(), Image::FORMAT_RGBA8);
}

namespace {

// Builds a header of 28 bytes: four letters of magic, then six 32-bit fields in the order of the
// parameters. The tests use compression 1 for raw layers and 0 for lossless records, and append
// the layers themselves.
std::vector<uint8_t> layered_file(const char *p_magic, uint32_t p_width, uint32_t p_height, uint32_t p_depth,
                                  uint32_t p_flags, uint32_t p_format, uint32_t p_compression) {
    std::vector<uint8_t> bytes(p_magic, p_magic + 4);
    for (uint32_t v : {p_width, p_height, p_depth, p_flags, p_format, p_compression}) {
        put_32(bytes, v);
    }
    return bytes;
}

} // namespace

// Each face and layer reads back what was written to it, so a saved cube map or layered texture
// keeps every face, not six copies of the last one.
TEST_F(TextureFilesTest, EveryFaceAndLayerKeepsItsOwnImage) {
    Ref<CubeMap> cube;
    cube.instance();
    for (int side = 0; side < 6; side++) {
        // Each face gets a fill byte of its own, 10 to 15, so a face stored or read in the wrong
        // place shows up at once.
        cube->set_side(CubeMap::Side(side), filled_image(2, 2, Image::FORMAT_RGBA8, uint8_t(10 + side)));
    }
    Ref<CubeMap> cube_back = round_trip(cube, "cube.tres");
    ASSERT_TRUE(cube_back.is_valid());
    for (int side = 0; side < 6; side++) {
        // The original is checked next to the loaded copy: a failure in the original points to
        // reading faces back, one in the copy alone to saving or loading.
        for (const Ref<CubeMap> &c : {cube, cube_back}) {
            Ref<Image> face = c->get_side(CubeMap::Side(side));
            ASSERT_TRUE(face.is_valid()) << side;
            EXPECT_EQ(face->get_data()[0], 10 + side) << side;
        }
    }

    Ref<Texture3D> volume;
    volume.instance();
    volume->create(2, 2, 3, Image::FORMAT_L8, 0);
    // One layer of three is written, so reading the layers also has to keep blank ones apart from
    // the written one.
    volume->set_layer_data(filled_image(2, 2, Image::FORMAT_L8, 7), 1);
    Ref<Texture3D> volume_back = round_trip(volume, "volume.tres");
    ASSERT_TRUE(volume_back.is_valid());
    for (const Ref<Texture3D> &v : {volume, volume_back}) {
        ASSERT_TRUE(v->get_layer_data(0).is_valid());
        ASSERT_TRUE(v->get_layer_data(1).is_valid());
        EXPECT_EQ(v->get_layer_data(0)->get_data()[0], 0); // never written: blank
        EXPECT_EQ(v->get_layer_data(1)->get_data()[0], 7);
    }
    ReportCounter reports;
    // A depth of 3 makes 2 the last layer. The first one past it gives null and a report.
    EXPECT_TRUE(volume->get_layer_data(3).is_null());
    EXPECT_EQ(reports.count(), 1);
}

TEST_F(TextureFilesTest, LayeredFilesReadRawAndLosslessLayers) {
    Ref<Image> (*saved)(const PoolVector<uint8_t> &) = Image::_lossless_unpack_func;
    Image::_lossless_unpack_func = &unpack_test_record;
    Ref<ResourceFormatLoaderTextureLayered> loader;
    loader.instance();

    // Raw 2 x 2 RGBA8 layers: 16 bytes each, 20 with the mipmap chain (flag bit 0).
    std::vector<uint8_t> raw = layered_file("VXAT", 2, 2, 2, 0, Image::FORMAT_RGBA8, 1);
    // This insert takes a count and a value: 16 bytes of 7 are layer 0 and 16 bytes of 9 are layer
    // 1.
    raw.insert(raw.end(), 16, 7);
    raw.insert(raw.end(), 16, 9);
    Error err = FAILED;
    Ref<TextureArray> arr = loader->load(write_bytes("a.texarr", raw), "", &err);
    ASSERT_EQ(err, OK);
    ASSERT_TRUE(arr.is_valid());
    EXPECT_EQ(arr->get_depth(), 2u);
    EXPECT_EQ(arr->get_layer_data(1)->get_data()[0], 9); // the last block read

    std::vector<uint8_t> mipmapped = layered_file("VXAT", 2, 2, 2, 1, Image::FORMAT_RGBA8, 1);
    // Two layers of 20 bytes, each with 4 pixels for the base level and 1 for the mipmap, 4 bytes
    // per pixel.
    mipmapped.insert(mipmapped.end(), 40, 5);
    arr = loader->load(write_bytes("m.texarr", mipmapped), "", &err);
    ASSERT_EQ(err, OK);
    EXPECT_TRUE(arr->get_layer_data(1)->has_mipmaps());

    // Lossless: one record is the layer as it is; one too big is refused by the layer, not the load.
    ReportCounter reports;
    std::vector<uint8_t> lossless = layered_file("VX3T", 32, 32, 2, 4, Image::FORMAT_RGBA8, 0);
    // A lossless layer starts with its own record count, so the 1 is repeated in front of the
    // second layer. That layer is 64 x 64 and does not fit the 32 x 32 of the header.
    put_32(lossless, 1);
    put_record(lossless, Image::FORMAT_RGBA8, 16, 16, 3);
    put_32(lossless, 1);
    put_record(lossless, Image::FORMAT_RGBA8, 64, 64, 4);
    Ref<Texture3D> vol = loader->load(write_bytes("v.tex3d", lossless), "", &err);
    ASSERT_EQ(err, OK);
    EXPECT_EQ(reports.count(), 1); // the size error of the second layer
    EXPECT_EQ(vol->get_layer_data(0)->get_width(), 16);
    EXPECT_FALSE(vol->get_layer_data(0)->has_mipmaps());

    std::vector<uint8_t> untagged = layered_file("VX3T", 4, 4, 1, 4, Image::FORMAT_RGBA8, 0);
    // A single record of 8 bytes that does not begin with the 'P' of the expected tag. A record
    // that cannot be unpacked fails the whole load, unlike the oversized layer above.
    put_32(untagged, 1);
    put_32(untagged, 8);
    for (int b : {0x89, 0x50, 0x4e, 0x47, 13, 10, 26, 10}) {
        untagged.push_back(uint8_t(b));
    }
    EXPECT_TRUE(loader->load(write_bytes("u.tex3d", untagged), "", &err).is_null());
    EXPECT_EQ(err, ERR_FILE_CORRUPT);

    // A depth of 0 needs no layer bytes. Such a file is valid and still carries its width.
    std::vector<uint8_t> empty = layered_file("VX3T", 8, 8, 0, 4, Image::FORMAT_RGBA8, 1);
    vol = loader->load(write_bytes("e.tex3d", empty), "", &err);
    EXPECT_EQ(err, OK);
    EXPECT_EQ(vol->get_width(), 8u);
    Image::_lossless_unpack_func = saved;
}

TEST_F(TextureFilesTest, LayeredFilesAreCheckedBeforeAnythingIsAllocated) {
    Ref<ResourceFormatLoaderTextureLayered> loader;
    loader.instance();
    Error err = FAILED;
    ReportCounter reports;
    // The extension sets the expected kind, so the array magic VXAT in a .tex3d file is refused
    // even though the loader knows it.
    EXPECT_TRUE(loader->load(write_bytes("x.tex3d", layered_file("VXAT", 2, 2, 0, 0, 5, 1)), "", &err).is_null());
    EXPECT_EQ(err, ERR_INVALID_DATA);
    EXPECT_EQ(reports.error(0), "Method failed. Returning: ERR_INVALID_DATA");
    EXPECT_TRUE(loader->load(write_bytes("y.tex3d", layered_file("ABCD", 2, 2, 0, 0, 5, 1)), "", &err).is_null());
    EXPECT_EQ(err, ERR_INVALID_DATA);
    EXPECT_EQ(reports.last().message, "Unrecognized layered texture file format: ABCD");

    // The header no longer goes to the server on trust: an unknown format, a size outside
    // 1..16384, or more layers than the bytes that follow can hold fail as corrupt first.
    Ref<Texture3D> tex;
    tex.instance();
    // The sizes are set against what follows the header, which is nothing here. One 16384 x 16384
    // RGBA8 layer alone takes 16384 x 16384 x 4 bytes, 1 GiB, and the last case lacks 3 x 16 = 48
    // bytes.
    const std::vector<std::vector<uint8_t>> bad = {
            layered_file("VX3T", 2, 2, 1, 0, 200, 1),
            layered_file("VX3T", 0, 2, 1, 0, Image::FORMAT_RGBA8, 1),
            layered_file("VX3T", 20000, 2, 1, 0, Image::FORMAT_RGBA8, 1),
            layered_file("VX3T", 16384, 16384, 1000000, 0, Image::FORMAT_RGBA8, 1),
            layered_file("VX3T", 4, 4, 0xffffffff, 0, Image::FORMAT_RGBA8, 0),
            layered_file("VX3T", 2, 2, 3, 0, Image::FORMAT_RGBA8, 1), // no layer bytes at all
    };
    for (size_t i = 0; i < bad.size(); i++) {
        EXPECT_EQ(tex->load(write_bytes(("bad" + std::to_string(i) + ".tex3d").c_str(), bad[i])), ERR_FILE_CORRUPT)
                << i;
        // One texture serves all the cases, so a width of 0 after each shows that none of the
        // headers before it was applied.
        EXPECT_EQ(tex->get_width(), 0u) << i;
    }

    // load refuses the upper-case extension that get_resource_type accepts below, and does so
    // before looking for the file: the code is ERR_CANT_OPEN, while a missing file with a known
    // extension gives ERR_FILE_NOT_FOUND.
    EXPECT_TRUE(loader->load(path("A.TEX3D"), "", &err).is_null());
    EXPECT_EQ(err, ERR_CANT_OPEN);
    EXPECT_EQ(reports.last().message, "Unrecognized layered texture extension.");
    EXPECT_EQ(loader->get_resource_type("res://A.TEX3D"), "Texture3D");
    EXPECT_EQ(loader->get_resource_type("res://a.texarr"), "TextureArray");
    EXPECT_TRUE(loader->handles_type("TextureArray"));
    EXPECT_FALSE(loader->handles_type("TextureLayered"));
    EXPECT_TRUE(loader->load(path("missing.tex3d"), "", &err).is_null());
    EXPECT_EQ(err, ERR_FILE_NOT_FOUND);
}
