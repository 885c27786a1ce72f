#include "drivers/png/image_loader_png.h"

#include "core/io/file_access.h"
#include "drivers/png/png_driver_common.h"

#include <climits>

Error ImageLoaderPNG::load_image(Ref<Image> p_image, FileAccess *p_file, bool p_force_linear, float p_scale) {
    (void)p_scale;
    ERR_FAIL_NULL_V(p_file, ERR_INVALID_PARAMETER);
    // From the current position: a ".image" file hands over its file after its own header.
    const uint64_t end = p_file->get_len();
    const uint64_t position = p_file->get_position();
    const uint64_t length = position < end ? end - position : 0;
    // A pool array holds at most INT_MAX bytes; a longer file is no image this engine can hold.
    ERR_FAIL_COND_V(length > uint64_t(INT_MAX), ERR_FILE_CORRUPT);

    PoolVector<uint8_t> file_buffer;
    Error err = file_buffer.resize(int(length));
    if (err) {
        p_file->close();
        return err;
    }
    uint64_t read = 0;
    {
        PoolVector<uint8_t>::Write writer = file_buffer.write();
        read = length ? p_file->get_buffer(writer.ptr(), length) : 0;
    }
    p_file->close();
    // A file that shrank under us is not the file whose length we were told.
    ERR_FAIL_COND_V(read != length, ERR_FILE_CORRUPT);

    const PoolVector<uint8_t>::Read reader = file_buffer.read();
    return png_to_image(reader.ptr(), size_t(length), p_force_linear, p_image);
}

void ImageLoaderPNG::get_recognized_extensions(List<String> *p_extensions) const {
    p_extensions->push_back("png");
}

Ref<Image> ImageLoaderPNG::load_mem_png(const uint8_t *p_png, int p_size) {
    // A negative size means "unknown" to the Image constructor: PNG bytes need their length.
    ERR_FAIL_COND_V(p_size < 0, Ref<Image>());
    Ref<Image> img;
    img.instance();
    const Error err = png_to_image(p_png, size_t(p_size), false, img);
    ERR_FAIL_COND_V(err, Ref<Image>());
    return img;
}

Ref<Image> ImageLoaderPNG::lossless_unpack_png(const PoolVector<uint8_t> &p_data) {
    const int len = p_data.size();
    ERR_FAIL_COND_V(len < 4, Ref<Image>());
    const PoolVector<uint8_t>::Read r = p_data.read();
    ERR_FAIL_COND_V(r[0] != 'P' || r[1] != 'N' || r[2] != 'G' || r[3] != ' ', Ref<Image>());
    return load_mem_png(&r[4], len - 4);
}

PoolVector<uint8_t> ImageLoaderPNG::lossless_pack_png(const Ref<Image> &p_image) {
    PoolVector<uint8_t> out_buffer;
    if (out_buffer.resize(4) != OK) {
        ERR_FAIL_V(PoolVector<uint8_t>());
    }
    {
        PoolVector<uint8_t>::Write writer = out_buffer.write();
        writer[0] = 'P';
        writer[1] = 'N';
        writer[2] = 'G';
        writer[3] = ' ';
    }
    if (image_to_png(p_image, out_buffer) != OK) {
        ERR_FAIL_V(PoolVector<uint8_t>());
    }
    return out_buffer;
}

ImageLoaderPNG::ImageLoaderPNG() {
    Image::_png_mem_loader_func = load_mem_png;
    Image::_lossless_unpack_func = lossless_unpack_png;
}
