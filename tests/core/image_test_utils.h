/*
 * Moves pixel bytes between plain byte vectors and the pool storage that Image works with, so a
 * test can state image contents as a list and compare results with ==. image_of goes through
 * bytes_of to build an image, and bytes_in copies the finished data back out.
 */
#ifndef VEXEL_TESTS_CORE_IMAGE_TEST_UTILS_H
#define VEXEL_TESTS_CORE_IMAGE_TEST_UTILS_H

// Images from byte lists and back, for the Image tests.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/image.h"

inline PoolVector<uint8_t> bytes_of(const std::vector<uint8_t> &p_bytes) {
    PoolVector<uint8_t> pool;
    EXPECT_EQ(pool.resize((int)p_bytes.size()), OK);
    PoolVector<uint8_t>::Write w = pool.write();
    // An empty vector may return a null data(), which memcpy must not receive even for zero bytes.
    if (!p_bytes.empty()) {
        memcpy(w.ptr(), p_bytes.data(), p_bytes.size());
    }
    return pool;
}

inline std::vector<uint8_t> bytes_in(const Ref<Image> &p_image) {
    const PoolVector<uint8_t> data = p_image->get_data();
    PoolVector<uint8_t>::Read r = data.read();
    return std::vector<uint8_t>(r.ptr(), r.ptr() + data.size());
}

inline Ref<Image> image_of(int p_width, int p_height, Image::Format p_format, const std::vector<uint8_t> &p_bytes,
                           bool p_mipmaps = false) {
    Ref<Image> image;
    image.instance();
    image->create(p_width, p_height, p_mipmaps, p_format, bytes_of(p_bytes));
    EXPECT_FALSE(image->is_empty());
    return image;
}

#endif // VEXEL_TESTS_CORE_IMAGE_TEST_UTILS_H
