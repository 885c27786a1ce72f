#include "modules/jpg/image_loader_jpegd.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
// jerror.h after jpeglib.h: it names the message codes the error manager compares.
#include <jerror.h>

#include "core/io/file_access.h"
#include "core/templates/pool_vector.h"

// A file with several scans (progressive) keeps every coefficient of the picture in memory until its
// last scan: 128 bytes for each 8x8 block of each component, sized from the header alone. The first
// scan of a block costs the file at least one bit, so an honest file needs at most 1024 coefficient
// bytes per file byte; the floor leaves room for the decoder's own tables and the padding of small
// pictures. A header that asks for more is refused instead of allocated on trust.
constexpr long JPEG_COEFFICIENT_BYTES_PER_FILE_BYTE = 1024;
constexpr long JPEG_DECODER_MEMORY_FLOOR = 16L << 20;

// libjpeg reports a fatal error by calling back, never by returning: the callback jumps back to the
// setjmp of the step that was running. Each step lives in a function of its own that holds no
// object with a destructor, so the jump skips nothing that needs cleaning up.
namespace {

struct JpegErrorManager {
    jpeg_error_mgr base; // first: libjpeg hands the callbacks a pointer to it
    jmp_buf jump;
};

void _jpeg_error_exit(j_common_ptr p_info) {
    JpegErrorManager *manager = reinterpret_cast<JpegErrorManager *>(p_info->err);
    longjmp(manager->jump, 1);
}

// Warnings are silent, but missing scan data is an error here: libjpeg would fill the rest of the
// picture with grey and carry on.
void _jpeg_emit_message(j_common_ptr p_info, int p_level) {
    if (p_level < 0 && (p_info->err->msg_code == JWRN_JPEG_EOF || p_info->err->msg_code == JWRN_HIT_MARKER)) {
        _jpeg_error_exit(p_info);
    }
}

bool _jpeg_read_header(jpeg_decompress_struct *p_info, JpegErrorManager *p_errors, const uint8_t *p_buffer,
                       unsigned long p_length) {
    if (setjmp(p_errors->jump)) {
        return false;
    }
    jpeg_mem_src(p_info, p_buffer, p_length);
    return jpeg_read_header(p_info, TRUE) == JPEG_HEADER_OK;
}

bool _jpeg_start(jpeg_decompress_struct *p_info, JpegErrorManager *p_errors) {
    if (setjmp(p_errors->jump)) {
        return false;
    }
    return jpeg_start_decompress(p_info) == TRUE;
}

// Rows go straight into the image's buffer, top to bottom: one line of p_row_bytes each.
bool _jpeg_read_rows(jpeg_decompress_struct *p_info, JpegErrorManager *p_errors, uint8_t *p_dst, size_t p_row_bytes) {
    if (setjmp(p_errors->jump)) {
        return false;
    }
    while (p_info->output_scanline < p_info->output_height) {
        JSAMPROW row = p_dst + size_t(p_info->output_scanline) * p_row_bytes;
        if (jpeg_read_scanlines(p_info, &row, 1) != 1) {
            return false;
        }
    }
    return true;
}

bool _jpeg_create(jpeg_decompress_struct *p_info, JpegErrorManager *p_errors) {
    if (setjmp(p_errors->jump)) {
        return false;
    }
    jpeg_create_decompress(p_info);
    return true;
}

void _jpeg_destroy(jpeg_decompress_struct *p_info, JpegErrorManager *p_errors) {
    if (setjmp(p_errors->jump)) {
        return;
    }
    jpeg_destroy_decompress(p_info);
}

} // namespace

Error jpeg_load_image_from_buffer(Image *p_image, const uint8_t *p_buffer, int p_buffer_len) {
    ERR_FAIL_NULL_V(p_image, ERR_INVALID_PARAMETER);
    if (!p_buffer || p_buffer_len <= 0) {
        return ERR_CANT_OPEN;
    }
    jpeg_decompress_struct info;
    JpegErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = _jpeg_error_exit;
    errors.base.emit_message = _jpeg_emit_message;
    if (!_jpeg_create(&info, &errors)) {
        return ERR_OUT_OF_MEMORY;
    }

    Error err = OK;
    PoolVector<uint8_t> data;
    int components = 0;
    int width = 0;
    int height = 0;
    if (!_jpeg_read_header(&info, &errors, p_buffer, (unsigned long)p_buffer_len)) {
        err = ERR_CANT_OPEN;
    } else {
        components = info.num_components;
        width = int(info.image_width);
        height = int(info.image_height);
        if (components != 1 && components != 3) {
            err = ERR_FILE_CORRUPT;
        }
    }
    if (err == OK) {
        // Sides are checked before anything is sized from them (libjpeg takes up to 65500).
        if (width <= 0 || height <= 0 || width > Image::MAX_WIDTH || height > Image::MAX_HEIGHT) {
            _jpeg_destroy(&info, &errors);
            ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, vformat("JPEG image of %dx%d pixels is outside 1..%d pixels a side.", width,
                                                     height, int(Image::MAX_WIDTH)));
        }
        info.out_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
        // Only the whole-picture coefficient buffer counts against this: single-scan files decode
        // a row of blocks at a time.
        info.mem->max_memory_to_use = JPEG_DECODER_MEMORY_FLOOR + JPEG_COEFFICIENT_BYTES_PER_FILE_BYTE * long(p_buffer_len);
        if (!_jpeg_start(&info, &errors)) {
            // Without a backing store, libjpeg fails this way when the buffer would pass the bound.
            const bool over_bound = errors.base.msg_code == JERR_NO_BACKING_STORE;
            _jpeg_destroy(&info, &errors);
            if (over_bound) {
                ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, vformat("JPEG image of %dx%d pixels in several scans needs more "
                                                         "memory than a file of %d bytes can fill.",
                                                         width, height, p_buffer_len));
            }
            return ERR_FILE_CORRUPT;
        }
        if (int(info.output_components) != components || int(info.output_width) != width ||
            int(info.output_height) != height) {
            err = ERR_FILE_CORRUPT;
        }
    }
    if (err == OK) {
        const int64_t row_bytes = int64_t(width) * components;
        if (data.resize(int(row_bytes * height)) != OK) {
            err = ERR_OUT_OF_MEMORY;
        } else {
            PoolVector<uint8_t>::Write w = data.write();
            if (!_jpeg_read_rows(&info, &errors, w.ptr(), size_t(row_bytes))) {
                err = ERR_FILE_CORRUPT;
            }
        }
    }
    _jpeg_destroy(&info, &errors);
    if (err != OK) {
        return err;
    }
    p_image->create(width, height, false, components == 1 ? Image::FORMAT_L8 : Image::FORMAT_RGB8, data);
    return OK;
}

Error ImageLoaderJPG::load_image(Ref<Image> p_image, FileAccess *p_file, bool p_force_linear, float p_scale) {
    (void)p_force_linear;
    (void)p_scale;
    ERR_FAIL_NULL_V(p_file, ERR_INVALID_PARAMETER);
    // From the current position: a ".image" file hands over its file after its own header.
    const uint64_t start = p_file->get_position();
    const uint64_t end = p_file->get_len();
    const int64_t src_image_len = start < end ? int64_t(end - start) : 0;
    ERR_FAIL_COND_V(src_image_len == 0, ERR_FILE_CORRUPT);
    // A pool array holds at most INT_MAX bytes.
    ERR_FAIL_COND_V(src_image_len > INT32_MAX, ERR_FILE_CORRUPT);
    PoolVector<uint8_t> src_image;
    ERR_FAIL_COND_V(src_image.resize(int(src_image_len)) != OK, ERR_OUT_OF_MEMORY);
    {
        PoolVector<uint8_t>::Write w = src_image.write();
        const uint64_t got = p_file->get_buffer(w.ptr(), uint64_t(src_image_len));
        p_file->close();
        if (got < uint64_t(src_image_len)) {
            memset(w.ptr() + got, 0, size_t(uint64_t(src_image_len) - got));
        }
    }
    const PoolVector<uint8_t>::Read r = src_image.read();
    return jpeg_load_image_from_buffer(p_image.ptr(), r.ptr(), int(src_image_len));
}

void ImageLoaderJPG::get_recognized_extensions(List<String> *p_extensions) const {
    p_extensions->push_back("jpg");
    p_extensions->push_back("jpeg");
}

static Ref<Image> _jpegd_mem_loader_func(const uint8_t *p_jpg, int p_size) {
    Ref<Image> img;
    img.instance();
    const Error err = jpeg_load_image_from_buffer(img.ptr(), p_jpg, p_size);
    ERR_FAIL_COND_V(err, Ref<Image>());
    return img;
}

ImageLoaderJPG::ImageLoaderJPG() {
    Image::_jpg_mem_loader_func = _jpegd_mem_loader_func;
}
