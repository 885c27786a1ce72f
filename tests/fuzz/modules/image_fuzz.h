#ifndef VEXEL_TESTS_FUZZ_MODULES_IMAGE_FUZZ_H
#define VEXEL_TESTS_FUZZ_MODULES_IMAGE_FUZZ_H

// Shared by the image loader targets: the core, then raw bytes handed to a format loader as a file
// in memory. A decoded image must hold exactly the size rule's bytes for its size, format and
// mipmap flag; anything else (or a crash, a leak, a read past the input) is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/image.h"
#include "core/io/file_access_memory.h"
#include "core/io/image_loader.h"
#include "drivers/unix/file_access_unix.h"
#include "tests/fuzz/fuzz_common.h"

inline void fuzz_check_image(const Ref<Image> &p_image) {
    if (p_image.is_null() || p_image->empty()) {
        return;
    }
    int levels = 0;
    const int64_t expected = Image::_get_dst_image_size(p_image->get_width(), p_image->get_height(),
                                                        p_image->get_format(), levels, p_image->has_mipmaps() ? -1 : 0);
    if (expected != p_image->get_data().size()) {
        abort();
    }
}

inline Error fuzz_load_image(ImageFormatLoader &p_loader, const uint8_t *p_data, size_t p_size, bool p_force_linear = false,
                             float p_scale = 1.0f) {
    FileAccessMemory file;
    (void)file.open_custom(p_data, p_size);
    Ref<Image> image;
    image.instance();
    const Error err = p_loader.load_image(image, &file, p_force_linear, p_scale);
    if (err == OK) {
        fuzz_check_image(image);
    } else if (!image->empty()) {
        abort(); // a refused file leaves the image as it was: empty
    }
    return err;
}

// The texture loaders open files by path: each input goes to a scratch file of this process first.
inline std::string fuzz_set_up_scratch_file(const char *p_extension) {
    fuzz_set_up_core();
    FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
    return "/tmp/vexel_fuzz_texture_" + std::to_string(getpid()) + "." + p_extension;
}

inline bool fuzz_write_scratch_file(const std::string &p_path, const uint8_t *p_data, size_t p_size) {
    FILE *f = fopen(p_path.c_str(), "wb");
    if (!f) {
        return false;
    }
    if (p_size) {
        fwrite(p_data, 1, p_size, f);
    }
    fclose(f);
    return true;
}

#endif // VEXEL_TESTS_FUZZ_MODULES_IMAGE_FUZZ_H
