#include "core/io/image_loader.h"

#include <gtest/gtest.h>

#include <string>

#include "core/io/file_access.h"
#include "tests/core/io/memory_files.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A decoder of a toy format under the extension "png": a width byte, a height byte, then that
// many L8 pixels. Too few pixels is damaged data.
class ToyDecoder : public ImageFormatLoader {
public:
    // Leaves p_image untouched on each error return, because create runs after the whole payload
    // has been read. Two size bytes give at most 255 * 255 = 65025 pixels, so w * h can't overflow
    // an int.
    Error load_image(Ref<Image> p_image, FileAccess *p_file, bool p_force_linear, float p_scale) override {
        (void)p_force_linear, (void)p_scale;
        const int w = p_file->get_8();
        const int h = p_file->get_8();
        PoolVector<uint8_t> pixels;
        if (pixels.resize(w * h) != OK) {
            return ERR_OUT_OF_MEMORY;
        }
        // Compares what is left with what is needed before reading. The payload {4, 4, 1, 2} asks
        // for 16 pixels with 2 bytes left and ends here.
        if (p_file->get_len() - p_file->get_position() < uint64_t(w * h)) {
            return ERR_FILE_CORRUPT;
        }
        {
            // The write access ends with this block, before pixels is passed on to create.
            PoolVector<uint8_t>::Write out = pixels.write();
            if (p_file->get_buffer(out.ptr(), w * h) != uint64_t(w * h)) {
                return ERR_FILE_CORRUPT;
            }
        }
        p_image->create(w, h, false, Image::FORMAT_L8, pixels);
        return OK;
    }
    void get_recognized_extensions(List<String> *p_extensions) const override {
        p_extensions->push_back("bmp");
        p_extensions->push_back("png");
    }
};

Bytes image_file(const std::string &p_extension, const Bytes &p_payload) {
    Bytes file = bytes_of("VXIM");
    const uint32_t n = uint32_t(p_extension.size());
    // The length goes in least significant byte first whatever the host's byte order: "png" gives
    // 3, 0, 0, 0.
    file.insert(file.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)});
    file.insert(file.end(), p_extension.begin(), p_extension.end());
    file.insert(file.end(), p_payload.begin(), p_payload.end());
    return file;
}

class ImageResourceLoaderTest : public testing::Test {
protected:
    MemoryFileSystem files;
    ToyDecoder decoder;
    ResourceFormatLoaderImage loader;
    // Initialised while the fixture is constructed, so it is taken before load opens a file.
    int open_files_before = MemoryFile::live_count();

    // The registration outlives the call and points at a member of this fixture, so TearDown has
    // to undo it before the fixture is destroyed.
    void SetUp() override { ImageLoader::add_image_format_loader(&decoder); }
    void TearDown() override {
        ImageLoader::remove_image_format_loader(&decoder);
        EXPECT_EQ(MemoryFile::live_count(), open_files_before); // closed on every path
    }

    // Calls the loader object directly, so finding a loader by file extension plays no part here.
    Ref<Resource> load(const std::string &p_name, const Bytes &p_content, Error *r_error) {
        files.add("res://" + p_name, p_content);
        return loader.load(String("res://") + p_name.c_str(), "", r_error);
    }
};

} // namespace

TEST_F(ImageResourceLoaderTest, DecodesThePayloadWithTheLoaderOfTheStoredExtension) {
    // Starts as FAILED, so the OK checked below must have been written by the load.
    Error err = FAILED;
    Ref<Image> image = load("pic.image", image_file("png", {2, 1, 10, 20}), &err);
    ASSERT_TRUE(image.is_valid());
    EXPECT_EQ(err, OK);
    EXPECT_EQ(image->get_width(), 2);
    EXPECT_EQ(image->get_height(), 1);
    PoolVector<uint8_t> data = image->get_data();
    ASSERT_EQ(data.size(), 2);
    EXPECT_EQ(data[0], 10);
    EXPECT_EQ(data[1], 20);

    // The core registers the loader: the resource loader finds it by the extension.
    files.add("res://other.image", image_file("bmp", {1, 1, 99}));
    Ref<Resource> through_registry = ResourceLoader::load("res://other.image");
    ASSERT_TRUE(through_registry.is_valid());
    EXPECT_EQ(through_registry->get_class(), "Image");
}

TEST_F(ImageResourceLoaderTest, RefusalsAndTheirErrors) {
    struct Case {
        const char *what;
        Bytes content;
        Error error;
        int reports;
    };
    // The last three cases vary the length field. 0xfffffff0 and 4 both claim more than the three
    // bytes that follow, and "VXIM\3\0" ends two bytes into the field itself.
    const Case cases[] = {
        {"other magic", bytes_of("VXIN\3\0\0\0png\1\1\1"), ERR_FILE_UNRECOGNIZED, 1},
        {"shorter than the magic", bytes_of("VX"), ERR_FILE_UNRECOGNIZED, 1},
        {"extension compared case-sensitively", image_file("PNG", {1, 1, 5}), ERR_FILE_UNRECOGNIZED, 1},
        {"no extension", image_file("", {1, 1, 5}), ERR_FILE_UNRECOGNIZED, 1},
        {"decoder's own error passed through", image_file("png", {4, 4, 1, 2}), ERR_FILE_CORRUPT, 0},
        {"length past the end", bytes_of("VXIM\xf0\xff\xff\xffpng"), ERR_FILE_CORRUPT, 1},
        {"length one past the end", bytes_of("VXIM\4\0\0\0png"), ERR_FILE_CORRUPT, 1},
        {"no length", bytes_of("VXIM\3\0"), ERR_FILE_CORRUPT, 1},
    };
    for (const Case &c : cases) {
        ReportCounter reports;
        // Starts as OK, so a refusal that forgets to set the error fails the comparison.
        Error err = OK;
        EXPECT_TRUE(load("bad.image", c.content, &err).is_null()) << c.what;
        EXPECT_EQ(err, c.error) << c.what;
        EXPECT_EQ(reports.count(), c.reports) << c.what;
        if (c.error == ERR_FILE_UNRECOGNIZED) {
            EXPECT_EQ(reports.last().error, "Method failed. Returning: RES()") << c.what;
            EXPECT_EQ(reports.last().function, "load") << c.what;
        }
    }

    ReportCounter reports;
    Error err = OK;
    // A file that can't be opened sets the error silently, unlike the malformed containers, which
    // are reported.
    EXPECT_TRUE(loader.load("res://missing.image", "", &err).is_null());
    EXPECT_EQ(err, ERR_CANT_OPEN);
    EXPECT_EQ(reports.count(), 0);
}

TEST(ImageResourceLoader, Identification) {
    ResourceFormatLoaderImage loader;
    List<String> extensions;
    // Seeding the list shows that the call appends without looking for duplicates: the size goes
    // from 1 to 2.
    extensions.push_back("image");
    loader.get_recognized_extensions(&extensions);
    ASSERT_EQ(extensions.size(), 2);
    EXPECT_EQ(extensions.back()->get(), "image");

    // The last extension decides, in either case: a.IMAGE is an image, a.image.png is not.
    const struct {
        const char *path;
        const char *type;
    } cases[] = {
        {"res://a.image", "Image"}, {"res://a.IMAGE", "Image"}, {"res://a.png", ""}, {"res://a", ""},
        {"res://a.image.png", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(loader.get_resource_type(c.path), String(c.type)) << c.path;
    }
    EXPECT_TRUE(loader.handles_type("Image"));
    EXPECT_FALSE(loader.handles_type("Texture"));
    EXPECT_FALSE(loader.handles_type("Resource"));
}
