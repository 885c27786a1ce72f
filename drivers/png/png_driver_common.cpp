#include "drivers/png/png_driver_common.h"

#include "core/error/error_macros.h"

#include <png.h>

#include <climits>
#include <cstring>

namespace {

// Reports the library's failure (bit 0x2 of its warning-or-error word) as a warning; plain library
// warnings are not reported. The callers judge success by the call's own result.
void check_error(const png_image &p_image) {
    if (p_image.warning_or_error & PNG_IMAGE_ERROR) {
        WARN_PRINT(p_image.message);
    }
}

} // namespace

Error png_to_image(const uint8_t *p_source, size_t p_size, bool p_force_linear, Ref<Image> p_image) {
    ERR_FAIL_COND_V(p_image.is_null(), ERR_INVALID_PARAMETER);

    png_image png_img;
    memset(&png_img, 0, sizeof(png_img));
    png_img.version = PNG_IMAGE_VERSION;

    bool success = png_image_begin_read_from_memory(&png_img, p_source, p_size);
    check_error(png_img);
    ERR_FAIL_COND_V(!success, ERR_FILE_CORRUPT);

    // 8-bit components in R, G, B, A order; palettes expand to what the file holds.
    png_img.format &= ~(PNG_FORMAT_FLAG_LINEAR | PNG_FORMAT_FLAG_COLORMAP | PNG_FORMAT_FLAG_BGR |
                        PNG_FORMAT_FLAG_AFIRST);

    Image::Format dest_format;
    switch (png_img.format) {
        case PNG_FORMAT_GRAY:
            dest_format = Image::FORMAT_L8;
            break;
        case PNG_FORMAT_GA:
            dest_format = Image::FORMAT_LA8;
            break;
        case PNG_FORMAT_RGB:
            dest_format = Image::FORMAT_RGB8;
            break;
        case PNG_FORMAT_RGBA:
            dest_format = Image::FORMAT_RGBA8;
            break;
        default:
            png_image_free(&png_img);
            ERR_PRINT("Unsupported png format.");
            return ERR_UNAVAILABLE;
    }

    if (!p_force_linear) {
        // 16-bit data without gamma information is taken as sRGB when reduced to 8 bits.
        png_img.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    }

    // The sizes come from the file: counted in 64 bits and bounded by what an image can hold, so a
    // wrapped product never sizes a buffer that the library would then overrun.
    const uint32_t width = png_img.width;
    const uint32_t height = png_img.height;
    if (width == 0 || height == 0 || width > Image::MAX_WIDTH || height > Image::MAX_HEIGHT) {
        png_image_free(&png_img);
        ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, "PNG size " + itos(width) + "x" + itos(height) + " is out of range.");
    }
    const int64_t stride = int64_t(PNG_IMAGE_PIXEL_CHANNELS(png_img.format)) * width;
    const int64_t buffer_size = stride * height;
    DEV_ASSERT(buffer_size <= INT_MAX); // 16384 x 16384 x 4 fits

    PoolVector<uint8_t> buffer;
    Error err = buffer.resize(int(buffer_size));
    if (err) {
        png_image_free(&png_img);
        return err;
    }
    {
        PoolVector<uint8_t>::Write writer = buffer.write();
        success = png_image_finish_read(&png_img, nullptr, writer.ptr(), int32_t(stride), nullptr);
        check_error(png_img);
    }
    ERR_FAIL_COND_V(!success, ERR_FILE_CORRUPT);

    p_image->create(int(width), int(height), false, dest_format, buffer);
    // create reports its own refusals and returns nothing; it shares the array it accepts, so an
    // image that does not hold ours refused it (a locked image), and that is no decoded image.
    ERR_FAIL_COND_V_MSG(p_image->get_data().read().ptr() != buffer.read().ptr(), ERR_CANT_CREATE,
                        "The image refused the decoded PNG pixels.");
    return OK;
}

Error image_to_png(const Ref<Image> &p_image, PoolVector<uint8_t> &r_buffer) {
    ERR_FAIL_COND_V(p_image.is_null(), ERR_INVALID_PARAMETER);
    Ref<Image> source_image = p_image->duplicate();
    ERR_FAIL_COND_V(source_image.is_null(), FAILED);

    if (source_image->is_compressed()) {
        // Judged by the result below: a decompressor may be missing or may decline.
        const Error decompressed = source_image->decompress();
        (void)decompressed;
        ERR_FAIL_COND_V(source_image->is_compressed(), FAILED);
    }

    png_image png_img;
    memset(&png_img, 0, sizeof(png_img));
    png_img.version = PNG_IMAGE_VERSION;
    png_img.width = source_image->get_width();
    png_img.height = source_image->get_height();

    switch (source_image->get_format()) {
        case Image::FORMAT_L8:
            png_img.format = PNG_FORMAT_GRAY;
            break;
        case Image::FORMAT_LA8:
            png_img.format = PNG_FORMAT_GA;
            break;
        case Image::FORMAT_RGB8:
            png_img.format = PNG_FORMAT_RGB;
            break;
        case Image::FORMAT_RGBA8:
            png_img.format = PNG_FORMAT_RGBA;
            break;
        default:
            if (!source_image->is_empty() && source_image->detect_alpha() != Image::ALPHA_NONE) {
                source_image->convert(Image::FORMAT_RGBA8);
                png_img.format = PNG_FORMAT_RGBA;
            } else {
                source_image->convert(Image::FORMAT_RGB8);
                png_img.format = PNG_FORMAT_RGB;
            }
    }

    const PoolVector<uint8_t> image_data = source_image->get_data();
    const PoolVector<uint8_t>::Read reader = image_data.read();

    const int64_t buffer_offset = r_buffer.size();
    const int64_t png_size_estimate = int64_t(PNG_IMAGE_PNG_SIZE_MAX(png_img));
    ERR_FAIL_COND_V(buffer_offset + png_size_estimate > INT_MAX, ERR_OUT_OF_MEMORY);

    Error err = r_buffer.resize(int(buffer_offset + png_size_estimate));
    ERR_FAIL_COND_V(err, err);

    size_t compressed_size = size_t(png_size_estimate);
    bool success;
    {
        PoolVector<uint8_t>::Write writer = r_buffer.write();
        success = png_image_write_to_memory(&png_img, writer.ptr() + buffer_offset, &compressed_size, 0,
                                            reader.ptr(), 0, nullptr);
        check_error(png_img);
    }
    if (!success) {
        // The library asks for more room than its own worst case: make it and write again.
        ERR_FAIL_COND_V(int64_t(compressed_size) <= png_size_estimate, FAILED);
        ERR_FAIL_COND_V(buffer_offset + int64_t(compressed_size) > INT_MAX, ERR_OUT_OF_MEMORY);
        err = r_buffer.resize(int(buffer_offset + int64_t(compressed_size)));
        ERR_FAIL_COND_V(err, err);
        {
            PoolVector<uint8_t>::Write writer = r_buffer.write();
            success = png_image_write_to_memory(&png_img, writer.ptr() + buffer_offset, &compressed_size, 0,
                                                reader.ptr(), 0, nullptr);
            check_error(png_img);
        }
        ERR_FAIL_COND_V(!success, FAILED);
    }

    err = r_buffer.resize(int(buffer_offset + int64_t(compressed_size)));
    ERR_FAIL_COND_V(err, err);
    return OK;
}
