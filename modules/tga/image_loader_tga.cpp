/*
 * Turns a TGA stream into an RGBA8 image. load_image reads the header from the file's current
 * position, checks it, then reads the colour map and the remaining bytes into pool arrays.
 * Run-length data first goes through decode_tga_rle, so convert_tga_to_image gets plain pixels in
 * file order either way and places them by the origin bits. Both helpers check their reads against
 * the sizes handed to them, so those sizes must match the buffers. A hook set by the constructor
 * offers the same path for bytes in memory.
 */
#include "modules/tga/image_loader_tga.h"

#include <cstring>

#include "core/io/file_access_memory.h"
#include "core/templates/pool_vector.h"

// The shortest file taken is this record's size, not the 18 bytes of the file's own header.
static_assert(sizeof(ImageLoaderTGA::tga_header_s) == 24, "the minimum file length follows the record");

// Each packet is a count byte followed by pixels: its low seven bits plus one give 1 to 128
// pixels, and its top bit tells a run from literals. With 3-byte pixels, 0x82 reads 3 bytes and
// writes them three times, while 0x02 copies 9 bytes as they stand. Returns OK once the output is
// exactly full, ignoring input left over; after an error the output may be partly written.
Error ImageLoaderTGA::decode_tga_rle(const uint8_t *p_compressed_buffer, size_t p_pixel_size,
                                     uint8_t *p_uncompressed_buffer, size_t p_output_size, size_t p_input_size) {
    Error error;
    PoolVector<uint8_t> pixels;
    error = pixels.resize(int(p_pixel_size));
    if (error != OK) {
        return error;
    }
    PoolVector<uint8_t>::Write pixels_w = pixels.write();

    size_t compressed_pos = 0;
    size_t output_pos = 0;
    while (output_pos < p_output_size) {
        if (compressed_pos >= p_input_size) {
            return ERR_PARSE_ERROR; // the packets end before the image does
        }
        const uint8_t c = p_compressed_buffer[compressed_pos];
        compressed_pos += 1;
        const size_t count = (c & 0x7f) + 1;
        // A packet may not cross the end of the image, so neither copy below needs an output check
        // of its own.
        if (output_pos + count * p_pixel_size > p_output_size) {
            return ERR_PARSE_ERROR;
        }
        if (c & 0x80) {
            // The count byte is already consumed; a run needs one whole pixel after it, whatever
            // its count.
            if (compressed_pos + p_pixel_size > p_input_size) {
                return ERR_PARSE_ERROR;
            }
            memcpy(pixels_w.ptr(), p_compressed_buffer + compressed_pos, p_pixel_size);
            compressed_pos += p_pixel_size;
            for (size_t i = 0; i < count; i++) {
                memcpy(p_uncompressed_buffer + output_pos, pixels_w.ptr(), p_pixel_size);
                output_pos += p_pixel_size;
            }
        } else {
            const size_t bytes = count * p_pixel_size;
            if (compressed_pos + bytes > p_input_size) {
                return ERR_PARSE_ERROR;
            }
            memcpy(p_uncompressed_buffer + output_pos, p_compressed_buffer + compressed_pos, bytes);
            compressed_pos += bytes;
            output_pos += bytes;
        }
    }
    return OK;
}

// Walks the pixels in file order, with i as the read offset, and works out where each one lands.
// p_image is touched only by the create call at the end, so a failure part-way leaves it as it
// was. Bytes after the last pixel are ignored.
Error ImageLoaderTGA::convert_tga_to_image(Ref<Image> p_image, const uint8_t *p_buffer, const tga_header_s &p_header,
                                           const uint8_t *p_palette, size_t p_palette_size, bool p_is_monochrome,
                                           size_t p_input_size) {
    const int width = p_header.image_width;
    const int height = p_header.image_height;
    const bool top_to_bottom = (p_header.image_descriptor & TGA_ORIGIN_TOP) != 0;
    const bool right_to_left = (p_header.image_descriptor & TGA_ORIGIN_RIGHT) != 0;

    PoolVector<uint8_t> image_data;
    // Multiplied in 64 bits, as two 16-bit sides times 4 can exceed an int. The narrowing relies
    // on load_image having refused sides above the image limit.
    const Error err = image_data.resize(int(int64_t(width) * height * 4));
    if (err != OK) {
        return err;
    }
    {
        // The write access lives only in this block, so it has ended before create is given the
        // array.
        PoolVector<uint8_t>::Write image_data_w = image_data.write();
        uint8_t *out = image_data_w.ptr();
        size_t i = 0;
        for (int row = 0; row < height; row++) {
            // Without the top bit, the file's first row is the bottom one: at height 4, row 0 goes
            // to y 3 and row 3 to y 0.
            const int y = top_to_bottom ? row : height - 1 - row;
            for (int column = 0; column < width; column++) {
                const int x = right_to_left ? width - 1 - column : column;
                uint8_t *pixel = out + 4 * (size_t(y) * width + x);
                switch (p_header.pixel_depth) {
                    case 8: {
                        if (i >= p_input_size) {
                            return ERR_PARSE_ERROR;
                        }
                        const uint8_t value = p_buffer[i];
                        if (p_is_monochrome) {
                            pixel[0] = pixel[1] = pixel[2] = value;
                        } else {
                            // Only a 24-bit map is usable, and only for indices it holds: an 8-bit
                            // image without a map, or an index past its end, is refused.
                            if (p_header.color_map_depth != 24 || !p_palette || size_t(value) * 3 + 2 >= p_palette_size) {
                                return ERR_INVALID_DATA;
                            }
                            // Map entries are stored blue, green, red. With 16 entries (48 bytes),
                            // index 15 uses bytes 45 to 47, while index 16 would need byte 50 and
                            // is refused above.
                            pixel[0] = p_palette[size_t(value) * 3 + 2];
                            pixel[1] = p_palette[size_t(value) * 3 + 1];
                            pixel[2] = p_palette[size_t(value) * 3];
                        }
                        pixel[3] = 0xFF;
                        i += 1;
                    } break;
                    case 24: {
                        if (i + 2 >= p_input_size) {
                            return ERR_PARSE_ERROR;
                        }
                        // Blue comes first in the file, so the order is reversed; alpha is filled
                        // in as opaque because the pixel carries none.
                        pixel[0] = p_buffer[i + 2];
                        pixel[1] = p_buffer[i + 1];
                        pixel[2] = p_buffer[i];
                        pixel[3] = 0xFF;
                        i += 3;
                    } break;
                    case 32: {
                        if (i + 3 >= p_input_size) {
                            return ERR_PARSE_ERROR;
                        }
                        pixel[0] = p_buffer[i + 2];
                        pixel[1] = p_buffer[i + 1];
                        pixel[2] = p_buffer[i];
                        // The fourth byte becomes alpha unchanged; of the descriptor, only the
                        // origin bits are looked at.
                        pixel[3] = p_buffer[i + 3];
                        i += 4;
                    } break;
                    default:
                        return ERR_INVALID_DATA;
                }
            }
        }
    }
    p_image->create(width, height, false, Image::FORMAT_RGBA8, image_data);
    return OK;
}

// Every exit after the header has been read closes p_file, on success as well as on failure.
Error ImageLoaderTGA::load_image(Ref<Image> p_image, FileAccess *p_file, bool p_force_linear, float p_scale) {
    (void)p_force_linear;
    (void)p_scale;
    ERR_FAIL_NULL_V(p_file, ERR_INVALID_PARAMETER);
    // From the current position: a ".image" file hands over its file after its own header.
    const uint64_t start = p_file->get_position();
    const uint64_t end = p_file->get_len();
    // The lengths are unsigned, so a position at or past the end is turned into 0 instead of
    // wrapping round.
    const int64_t src_image_len = start < end ? int64_t(end - start) : 0;
    ERR_FAIL_COND_V(src_image_len == 0, ERR_FILE_CORRUPT);
    ERR_FAIL_COND_V(src_image_len < (int64_t)sizeof(tga_header_s), ERR_FILE_CORRUPT);
    // A pool array holds at most INT_MAX bytes; a longer file is no image this engine can hold.
    ERR_FAIL_COND_V(src_image_len > INT32_MAX, ERR_FILE_CORRUPT);

    // Read field by field, in file order: the fields take 18 bytes in the file, but the record is
    // 24 bytes in memory because of the padding around its int-sized type.
    tga_header_s tga_header;
    tga_header.id_length = p_file->get_8();
    tga_header.color_map_type = p_file->get_8();
    tga_header.image_type = static_cast<tga_type_e>(p_file->get_8());
    tga_header.first_color_entry = p_file->get_16();
    tga_header.color_map_length = p_file->get_16();
    tga_header.color_map_depth = p_file->get_8();
    tga_header.x_origin = p_file->get_16();
    tga_header.y_origin = p_file->get_16();
    tga_header.image_width = p_file->get_16();
    tga_header.image_height = p_file->get_16();
    tga_header.pixel_depth = p_file->get_8();
    tga_header.image_descriptor = p_file->get_8();

    const bool is_encoded = tga_header.image_type == TGA_TYPE_RLE_INDEXED ||
                            tga_header.image_type == TGA_TYPE_RLE_RGB || tga_header.image_type == TGA_TYPE_RLE_BW;
    const bool has_color_map = tga_header.image_type == TGA_TYPE_RLE_INDEXED || tga_header.image_type == TGA_TYPE_INDEXED;
    const bool is_monochrome = tga_header.image_type == TGA_TYPE_RLE_BW || tga_header.image_type == TGA_TYPE_BW;

    bool valid = true;
    // An 8-bit index reaches at most 256 entries, hence the limit. The other types must declare no
    // map, as palette_size counts none for them.
    if (has_color_map) {
        valid = tga_header.color_map_length <= 256 && tga_header.color_map_depth == 24 && tga_header.color_map_type == 1;
    } else {
        valid = tga_header.image_type != TGA_TYPE_NO_DATA && tga_header.color_map_type == 0;
    }
    valid = valid && tga_header.image_width != 0 && tga_header.image_height != 0;
    valid = valid && (tga_header.pixel_depth == 8 || tga_header.pixel_depth == 24 || tga_header.pixel_depth == 32);
    // Sides above the image limit are refused before anything is sized from them.
    valid = valid && tga_header.image_width <= Image::MAX_WIDTH && tga_header.image_height <= Image::MAX_HEIGHT;
    if (!valid) {
        p_file->close();
        return FAILED;
    }

    // The image ID and the colour map must lie inside the file.
    const uint64_t palette_size = has_color_map ? uint64_t(tga_header.color_map_depth / 8) * tga_header.color_map_length : 0;
    // Counted from start, with 18 for the header as stored. A 10-byte ID and 256 map entries put
    // the pixels at 18 + 10 + 768 = 796. A file ending exactly there passes this check and fails
    // at the first pixel read.
    const uint64_t data_start = 18 + uint64_t(tga_header.id_length) + palette_size;
    if (data_start > uint64_t(src_image_len)) {
        p_file->close();
        ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, vformat("The TGA colour map lies past the end of the file: %s", p_file->get_path()));
    }
    // Relative to the current position, which is just past the header, so this also holds when the
    // image begins part-way into the file.
    p_file->seek(p_file->get_position() + tga_header.id_length);

    PoolVector<uint8_t> palette;
    if (palette_size > 0) {
        const Error err = palette.resize(int(palette_size));
        if (err != OK) {
            p_file->close();
            return err;
        }
        PoolVector<uint8_t>::Write palette_w = palette.write();
        p_file->get_buffer(palette_w.ptr(), palette_size);
    }

    // Takes everything up to the end of the file, so trailing bytes come along; the unpacking and
    // the conversion both stop once the image is full.
    const uint64_t buffer_size = uint64_t(src_image_len) - data_start;
    PoolVector<uint8_t> src_image;
    Error err = src_image.resize(int(buffer_size));
    if (err != OK) {
        p_file->close();
        return err;
    }
    {
        PoolVector<uint8_t>::Write src_image_w = src_image.write();
        if (buffer_size > 0) {
            p_file->get_buffer(src_image_w.ptr(), buffer_size);
        }
    }
    // An empty pool array reads as null: the conversion's bound checks refuse any read of it.
    static const uint8_t nothing = 0;
    // data and map point into the pool arrays, so these read accesses have to stay in scope until
    // the conversion is done.
    const PoolVector<uint8_t>::Read src_image_r = src_image.read();
    const uint8_t *data = buffer_size ? src_image_r.ptr() : &nothing;
    const PoolVector<uint8_t>::Read palette_r = palette.read();
    const uint8_t *map = palette_size ? palette_r.ptr() : nullptr;

    if (is_encoded) {
        // 24 bits give 3 bytes, so a 640 x 480 image unpacks to 921600 bytes.
        const size_t pixel_size = tga_header.pixel_depth >> 3;
        const size_t image_size = pixel_size * tga_header.image_width * tga_header.image_height; // at most 1 GiB
        PoolVector<uint8_t> uncompressed;
        err = uncompressed.resize(int(image_size));
        if (err == OK) {
            PoolVector<uint8_t>::Write uncompressed_w = uncompressed.write();
            err = decode_tga_rle(data, pixel_size, uncompressed_w.ptr(), image_size, buffer_size);
        }
        if (err == OK) {
            const PoolVector<uint8_t>::Read uncompressed_r = uncompressed.read();
            // The length passed is that of the unpacked pixels, not of the packets in the file.
            err = convert_tga_to_image(p_image, uncompressed_r.ptr(), tga_header, map, palette_size, is_monochrome,
                                       image_size);
        }
    } else {
        err = convert_tga_to_image(p_image, data, tga_header, map, palette_size, is_monochrome, buffer_size);
    }
    p_file->close();
    return err;
}

void ImageLoaderTGA::get_recognized_extensions(List<String> *p_extensions) const {
    p_extensions->push_back("tga");
}

// Wraps the buffer in a memory file on the stack and runs the normal loader on it. Returns an
// empty reference on failure, so callers never get a half-loaded image.
static Ref<Image> _tga_mem_loader_func(const uint8_t *p_tga, int p_size) {
    FileAccessMemory memfile;
    Error open_memfile_error = memfile.open_custom(p_tga, p_size);
    ERR_FAIL_COND_V_MSG(open_memfile_error, Ref<Image>(), "Could not create memfile for TGA image buffer.");
    Ref<Image> img;
    img.instance();
    Error load_error = ImageLoaderTGA().load_image(img, &memfile, false, 1.0f);
    ERR_FAIL_COND_V_MSG(load_error, Ref<Image>(), "Failed to load TGA image.");
    return img;
}

// The hook is shared by all loaders: each construction, the temporary above included, stores the
// same function again.
ImageLoaderTGA::ImageLoaderTGA() {
    Image::_tga_mem_loader_func = _tga_mem_loader_func;
}
