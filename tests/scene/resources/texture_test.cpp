#include "scene/resources/texture.h"

#include <gtest/gtest.h>

#include "core/io/image_loader.h"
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
        PoolVector<uint8_t>::Write w = pixels.write();
        for (int i = 0; i < p_width * p_height; i++) {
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

TEST(TextureTest, CreateAllocatesWithoutPixelsAndFlagsWaitForTheAllocation) {
    Ref<ImageTexture> tex;
    tex.instance();
    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(tex.ptr(), "changed", "changed");
    event_log().clear();

    tex->set_flags(3); // width 0: stored, no signal
    EXPECT_EQ(tex->get_flags(), 3u);
    EXPECT_EQ(changes_of(logger), 0);

    tex->create(64, 32, Image::FORMAT_RGBA8, 7);
    EXPECT_EQ(tex->get_size(), Vector2(64, 32));
    EXPECT_TRUE(tex->has_alpha());
    EXPECT_TRUE(tex->get_data().is_null()); // nothing uploaded
    EXPECT_EQ(changes_of(logger), 1);

    tex->set_flags(1);
    tex->set_flags(1);
    EXPECT_EQ(changes_of(logger), 2);
    EXPECT_EQ(VisualServer::get_singleton()->texture_get_flags(tex->get_rid()), 1u);
    memdelete(logger);

    tex->set_size_override(Vector2(0, 50));
    EXPECT_EQ(tex->get_size(), Vector2(64, 50));
    tex->set("size", Vector2(0, 0));
    EXPECT_EQ(tex->get_size(), Vector2(0, 0));
}

TEST(TextureTest, ImagesGoToTheServerAndComeBack) {
    Ref<ImageTexture> tex;
    tex.instance();
    ReportCounter reports;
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
    EXPECT_EQ(back->get_data().size(), 32);
    EXPECT_EQ(back->get_data()[4], 1); // red of pixel 1
}

TEST(TextureTest, OpaquePixelsScaleIntoTheMaskAndANewImageRebuildsIt) {
    Ref<ImageTexture> tex;
    tex.instance();
    // 50 x 50, transparent except the last pixel.
    tex->create_from_image(rgba_image(50, 50, [](int i) { return i == 2499 ? 255 : 0; }));
    tex->set_size_override(Vector2(100, 100));
    EXPECT_TRUE(tex->is_pixel_opaque(99, 99));   // reads the mask at (49, 49)
    EXPECT_TRUE(tex->is_pixel_opaque(500, 150)); // clamped into the last column and row
    EXPECT_FALSE(tex->is_pixel_opaque(0, 0));
    EXPECT_FALSE(tex->is_pixel_opaque(97, 99));  // (48, 49)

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
    EXPECT_TRUE(tex->get_rect_region(Rect2(1, 2, 3, 4), Rect2(5, 6, 7, 8), rect, src));
    EXPECT_EQ(rect, Rect2(1, 2, 3, 4));
    EXPECT_EQ(src, Rect2(5, 6, 7, 8));
}

class TextureFilesTest : public ResourceFilesTest {};

TEST_F(TextureFilesTest, AnImageTextureRoundTripsThroughBothFormats) {
    Ref<ImageTexture> tex;
    tex.instance();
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
        EXPECT_EQ(Variant(image->get_data()), Variant(tex->get_data()->get_data())) << name;
    }
}

// A decoder for ".vxraw" files made by the tests: width and height bytes, then RGBA8 pixels.
class RawImageLoader : public ImageFormatLoader {
public:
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
        w.release();
        p_image->create(width, height, false, Image::FORMAT_RGBA8, pixels);
        return OK;
    }
    void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back("vxraw"); }
};

TEST_F(TextureFilesTest, LoadFillsTheTextureThroughTheImageLoaders) {
    RawImageLoader loader;
    ImageLoader::add_image_format_loader(&loader);
    const String good = write_bytes("two.vxraw", {2, 1, 1, 2, 3, 255, 4, 5, 6, 0});
    const String short_file = write_bytes("short.vxraw", {2, 1, 1, 2, 3});

    Ref<ImageTexture> tex;
    tex.instance();
    tex->create(8, 8, Image::FORMAT_L8, 1);
    {
        ReportCounter reports;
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
    uint16_t width = 2, custom_width = 0, height = 2, custom_height = 0;
    uint32_t flags = 5;
    uint32_t data_format = Image::FORMAT_RGBA8;
};

void put_16(std::vector<uint8_t> &r_bytes, uint32_t p_value) {
    r_bytes.push_back(uint8_t(p_value));
    r_bytes.push_back(uint8_t(p_value >> 8));
}

void put_32(std::vector<uint8_t> &r_bytes, uint32_t p_value) {
    put_16(r_bytes, p_value & 0xffff);
    put_16(r_bytes, p_value >> 16);
}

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
    custom.custom_width = 100;
    ASSERT_EQ(tex->load(write_bytes("custom.stex", stex(custom, 16))), OK);
    EXPECT_EQ(tex->get_size(), Vector2(100, 2));

    StexHeader chain;
    chain.data_format = Image::FORMAT_L8 | StreamTexture::FORMAT_BIT_HAS_MIPMAPS;
    ASSERT_EQ(tex->load(write_bytes("chain.stex", stex(chain, 5))), OK); // 2x2 + 1x1
    EXPECT_TRUE(tex->get_data()->has_mipmaps());

    // Through the resource loader, by extension.
    Error err = FAILED;
    Ref<Resource> by_path = ResourceLoader::load(plain, "", true, &err);
    EXPECT_EQ(err, OK);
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
    std::vector<uint8_t> no_unpacker = stex(lossless, 0);
    put_32(no_unpacker, 1);
    put_32(no_unpacker, 4);
    put_32(no_unpacker, 0x20474e50); // "PNG "
    std::vector<uint8_t> record_past_end = stex(lossless, 0);
    put_32(record_past_end, 1);
    put_32(record_past_end, 1000);
    std::vector<uint8_t> too_many_records = stex(lossless, 0);
    put_32(too_many_records, 0x7fffffff);
    std::vector<uint8_t> no_records = stex(lossless, 0);
    put_32(no_records, 0);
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
        EXPECT_EQ(tex->get_load_path(), good) << c.name;
        EXPECT_EQ(tex->get_size(), Vector2(2, 2)) << c.name;
    }

    ReportCounter reports;
    EXPECT_EQ(tex->load(path("missing.stex")), ERR_CANT_OPEN);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!f\" is true. Returned: ERR_CANT_OPEN");
}

// A stand-in for the image module's lossless unpacker: a record is the tag "PNG ", then format,
// width and height bytes, then the pixels.
Ref<Image> unpack_test_record(const PoolVector<uint8_t> &p_data) {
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
    Ref<Image> (*saved)(const PoolVector<uint8_t> &) = Image::_lossless_unpack_func;
    Image::_lossless_unpack_func = &unpack_test_record;

    StexHeader header;
    header.width = header.height = 4;
    header.data_format = StreamTexture::FORMAT_BIT_LOSSLESS;
    std::vector<uint8_t> chain = stex(header, 0);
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
    ASSERT_EQ(image->get_data().size(), 64 + 16 + 4);
    EXPECT_EQ(image->get_data()[80], 30); // the grey level became red, green and blue

    std::vector<uint8_t> single = stex(header, 0); // one record: its own size, whatever the header says
    put_32(single, 1);
    put_record(single, Image::FORMAT_RGBA8, 2, 2, 5);
    ASSERT_EQ(tex->load(write_bytes("single.stex", single)), OK);
    EXPECT_EQ(tex->get_data()->get_width(), 2);
    EXPECT_EQ(tex->get_size(), Vector2(4, 4));

    std::vector<uint8_t> broken = stex(header, 0);
    put_32(broken, 2);
    put_record(broken, Image::FORMAT_RGBA8, 4, 4, 10);
    put_record(broken, Image::FORMAT_RGBA8, 2, 2, 20);
    ReportCounter reports;
    EXPECT_EQ(tex->load(write_bytes("broken.stex", broken)), ERR_FILE_CORRUPT);
    EXPECT_GE(reports.count(), 1);
    EXPECT_EQ(tex->get_data()->get_width(), 2); // unchanged

    Image::_lossless_unpack_func = saved;
}

TEST(StreamTextureLoaderTest, RecognisesItsExtensionOnly) {
    Ref<ResourceFormatLoaderStreamTexture> loader;
    loader.instance();
    EXPECT_EQ(loader->get_resource_type("res://a.STEX"), "StreamTexture");
    EXPECT_EQ(loader->get_resource_type("res://a.png"), "");
    EXPECT_TRUE(loader->handles_type("StreamTexture"));
    EXPECT_FALSE(loader->handles_type("Texture"));
    List<String> extensions;
    loader->get_recognized_extensions(&extensions);
    ASSERT_EQ(extensions.size(), 1);
    EXPECT_EQ(extensions.front()->get(), "stex");
}

} // namespace
