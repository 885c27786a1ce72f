#ifndef VEXEL_TESTS_MODULES_IMAGE_TEST_UTILS_H
#define VEXEL_TESTS_MODULES_IMAGE_TEST_UTILS_H

// Helpers of the image format loader tests: little-endian byte writers for building files, the
// bytes of an image, a byte vector as a pool array, and a fixture that runs a loader over bytes in
// memory.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/config/project_settings.h"
#include "core/image.h"
#include "core/io/file_access_memory.h"
#include "core/io/image_loader.h"
#include "core/templates/pool_vector.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/resources/texture.h"
#include "servers/visual/visual_server_raster.h"

#include <cstdio>
#include <unistd.h>

namespace image_test {

inline void put8(std::vector<uint8_t> &p_out, uint32_t p_value) {
    p_out.push_back(uint8_t(p_value));
}

inline void put16(std::vector<uint8_t> &p_out, uint32_t p_value) {
    p_out.push_back(uint8_t(p_value));
    p_out.push_back(uint8_t(p_value >> 8));
}

inline void put32(std::vector<uint8_t> &p_out, uint32_t p_value) {
    put16(p_out, p_value & 0xFFFF);
    put16(p_out, p_value >> 16);
}

inline void put_text(std::vector<uint8_t> &p_out, const std::string &p_text) {
    p_out.insert(p_out.end(), p_text.begin(), p_text.end());
}

inline std::vector<uint8_t> bytes_of(const PoolVector<uint8_t> &p_data) {
    const PoolVector<uint8_t>::Read r = p_data.read();
    return p_data.size() ? std::vector<uint8_t>(r.ptr(), r.ptr() + p_data.size()) : std::vector<uint8_t>();
}

// Every byte of the image's data, mipmaps included.
inline std::vector<uint8_t> pixels_of(const Ref<Image> &p_image) {
    return bytes_of(p_image->get_data());
}

inline PoolVector<uint8_t> pool_of(const std::vector<uint8_t> &p_bytes) {
    PoolVector<uint8_t> out;
    EXPECT_EQ(out.resize(int(p_bytes.size())), OK);
    if (!p_bytes.empty()) {
        PoolVector<uint8_t>::Write w = out.write();
        memcpy(w.ptr(), p_bytes.data(), p_bytes.size());
    }
    return out;
}

// An image of the given format holding p_bytes (which must fit the size rule).
inline Ref<Image> image_of(int p_width, int p_height, Image::Format p_format, const std::vector<uint8_t> &p_bytes,
                           bool p_mipmaps = false) {
    Ref<Image> img;
    img.instance();
    img->create(p_width, p_height, p_mipmaps, p_format, pool_of(p_bytes));
    return img;
}

// FNV-1a over the bytes: a short fingerprint of a decoded picture.
inline uint32_t checksum(const std::vector<uint8_t> &p_bytes) {
    uint32_t hash = 2166136261u;
    for (uint8_t b : p_bytes) {
        hash = (hash ^ b) * 16777619u;
    }
    return hash;
}

// Runs a format loader over bytes in memory, into a fresh `image` each time.
template <class T>
class ImageLoaderTest : public testing::Test {
protected:
    Error load(const std::vector<uint8_t> &p_bytes, bool p_force_linear = false, float p_scale = 1.0f) {
        image.instance();
        FileAccessMemory file;
        (void)file.open_custom(p_bytes.data(), p_bytes.size());
        return loader.load_image(image, &file, p_force_linear, p_scale);
    }

    T loader;
    Ref<Image> image;
};

// Runs a texture (resource) loader over files written to a temporary folder, with a visual server
// over the dummy rasterizer that keeps the textures' images.
template <class T>
class TextureLoaderTest : public testing::Test {
protected:
    void SetUp() override {
        if (!ProjectSettings::get_singleton()) {
            own_settings = memnew(ProjectSettings); // the visual server defines its settings
        }
        RasterizerDummy::make_current();
        vs = memnew(VisualServerRaster);
        vs->init();
        char templ[] = "/tmp/vexel_texture_loader_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        loader.instance();
    }
    void TearDown() override {
        for (const std::string &file : files) {
            unlink(file.c_str());
        }
        rmdir(dir.c_str());
        vs->finish();
        memdelete(vs);
        if (own_settings) {
            memdelete(own_settings);
        }
    }
    String write(const std::string &p_name, const std::vector<uint8_t> &p_bytes) {
        const std::string path = dir + "/" + p_name;
        FILE *f = fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f) {
            if (!p_bytes.empty()) {
                fwrite(p_bytes.data(), 1, p_bytes.size(), f);
            }
            fclose(f);
        }
        files.push_back(path);
        return String::utf8(path.c_str());
    }
    // Loads the bytes as a file of that name; the texture's image, or null.
    Ref<Image> load(const std::vector<uint8_t> &p_bytes, Error *r_error = nullptr, const std::string &p_name = "t") {
        texture = loader->load(write(p_name, p_bytes), "", r_error);
        const Ref<ImageTexture> image_texture = texture;
        return image_texture.is_valid() ? image_texture->get_data() : Ref<Image>();
    }

    Ref<T> loader;
    Ref<Resource> texture;
    VisualServerRaster *vs = nullptr;
    ProjectSettings *own_settings = nullptr;
    std::string dir;
    std::vector<std::string> files;
};

} // namespace image_test

#endif // VEXEL_TESTS_MODULES_IMAGE_TEST_UTILS_H
