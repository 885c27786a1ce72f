/*
 * Decodes uncompressed BMP data into RGBA8 images. load_image reads the headers field by field,
 * checks the offsets and sizes they give against the real length, and copies the colour table and
 * the pixel rows into pool arrays. convert_to_image then turns the bottom-up rows into top-down
 * pixels, either directly as RGBA or first as palette indices that a second pass expands. The
 * buffer hook wraps memory in a file object and takes the same path, so both sources go through
 * the same checks.
 */
#include "modules/bmp/image_loader_bmp.h"

#include "core/io/file_access_memory.h"
#include "core/templates/pool_vector.h"

namespace {

// Bytes one unit of a row takes: a palette byte up to 8 bits per pixel, else a whole pixel.
uint32_t unit_bytes(uint16_t p_bits) {
    return p_bits == 24 ? 3 : (p_bits == 32 ? 4 : 1);
}

} // namespace

// Depths up to 8 bits first become one index byte per pixel and are looked up in the palette
// afterwards; 24 and 32 bits are written as RGBA at once. p_image is not touched until the final
// create call, so a failure before it leaves the caller's image as it was.
Error ImageLoaderBMP::convert_to_image(Ref<Image> p_image, const uint8_t *p_buffer, uint64_t p_buffer_size,
                                       const uint8_t *p_color_buffer, uint32_t p_color_table_size,
                                       const bmp_header &p_header) {
    if (!p_buffer) {
        return FAILED;
    }
    const uint32_t width = p_header.bmp_info_header.bmp_width;
    const uint32_t height = p_header.bmp_info_header.bmp_height;
    const uint16_t bits_per_pixel = p_header.bmp_info_header.bmp_bit_count;
    // Messages show the sizes as the file stores them, signed: a top-down file's height is negative.
    const int64_t stored_width = int32_t(width);
    const int64_t stored_height = int32_t(height);

    if (bits_per_pixel == 1) {
        // The row loop consumes whole bytes of 8 pixels. A width of 12 would give 12 / 8 = 1 byte
        // per row and leave 4 pixels of each row without a value.
        ERR_FAIL_COND_V_MSG(width % 8 != 0, ERR_UNAVAILABLE,
                            vformat("1-bpp BMP images must have a width that is a multiple of 8, but the imported BMP "
                                    "is %d pixels wide.",
                                    stored_width));
        ERR_FAIL_COND_V_MSG(height % 8 != 0, ERR_UNAVAILABLE,
                            vformat("1-bpp BMP images must have a height that is a multiple of 8, but the imported BMP "
                                    "is %d pixels tall.",
                                    stored_height));
    } else if (bits_per_pixel == 4) {
        // One byte holds two pixels here, so an odd width such as 5 would give 20 / 8 = 2 bytes
        // and lose the fifth pixel.
        ERR_FAIL_COND_V_MSG(width % 2 != 0, ERR_UNAVAILABLE,
                            vformat("4-bpp BMP images must have a width that is a multiple of 2, but the imported BMP "
                                    "is %d pixels wide.",
                                    stored_width));
        ERR_FAIL_COND_V_MSG(height % 2 != 0, ERR_UNAVAILABLE,
                            vformat("4-bpp BMP images must have a height that is a multiple of 2, but the imported BMP "
                                    "is %d pixels tall.",
                                    stored_height));
    } else if (bits_per_pixel == 16) {
        ERR_FAIL_V_MSG(ERR_UNAVAILABLE, "16-bpp BMP images are not supported.");
    } else if (bits_per_pixel != 8 && bits_per_pixel != 24 && bits_per_pixel != 32) {
        // No row conversion exists for other depths: their pixels would be left unwritten.
        ERR_FAIL_V_MSG(ERR_UNAVAILABLE, vformat("%d-bpp BMP images are not supported.", int64_t(bits_per_pixel)));
    }
    // Sizes are checked before anything is sized from them. A top-down file (negative height) reads
    // as a height above the limit and is refused here.
    ERR_FAIL_COND_V_MSG(width > uint32_t(Image::MAX_WIDTH) || height > uint32_t(Image::MAX_HEIGHT), ERR_UNAVAILABLE,
                        vformat("BMP images are limited to %d x %d pixels, but the imported BMP is %d x %d.",
                                int64_t(Image::MAX_WIDTH), int64_t(Image::MAX_HEIGHT), stored_width,
                                stored_height));

    // The product is formed in 64 bits so that it cannot wrap before it is used as a size. One
    // byte per pixel is enough while the data are still indices; direct colours need four.
    const uint64_t pixels = uint64_t(width) * height;
    const uint64_t data_len = bits_per_pixel <= 8 ? pixels : pixels * 4;
    // A zero width or height ends here, which also keeps the later height - 1 from wrapping
    // around.
    ERR_FAIL_COND_V_MSG(data_len == 0, ERR_BUG, "Couldn't parse the BMP image data.");

    PoolVector<uint8_t> data;
    Error err = data.resize(int(data_len));
    if (err != OK) {
        return err;
    }
    {
        PoolVector<uint8_t>::Write w = data.write();
        uint8_t *write_buffer = w.ptr();

        const uint32_t unit = unit_bytes(bits_per_pixel);
        // Stored rows are padded to a multiple of 4 bytes. For 24 bits and a width of 5 a row has
        // 15 bytes, and (15 + 3) & ~3 = 16; a 1-bit row of 8 pixels takes 1 byte and is padded to
        // 4.
        const uint64_t line_width = ((uint64_t(width) * bits_per_pixel / 8) + 3) & ~uint64_t(3);
        // Counts loop steps and leaves the padding out: a 24-bit row of 5 pixels has 5 units of 3
        // bytes, while a 4-bit row of 10 pixels has 5 units of one byte, each giving two pixels.
        const uint64_t units_per_line =
                (bits_per_pixel == 24 || bits_per_pixel == 32) ? width : uint64_t(width) * bits_per_pixel / 8;
        // Offsets, not pointers: the last stored row may lie far past a short buffer. A unit fits
        // when it starts before end_buffer.
        const uint64_t end_buffer = p_buffer_size >= unit ? p_buffer_size - (unit - 1) : 0;
        // The top row of the picture is stored last, so reading starts there and moves backwards
        // while the output index only grows. With 4 rows of 16 bytes the starts are 48, 32, 16 and
        // 0.
        uint64_t line_start = line_width * (height - 1);
        uint64_t index = 0;
        for (uint32_t i = 0; i < height; i++) {
            uint64_t line_ptr = line_start;
            for (uint64_t j = 0; j < units_per_line; j++) {
                // Checked for each unit, since the header's size may promise more rows than the
                // buffer holds. With 16 bytes and a 3-byte unit end_buffer is 14: a pixel at
                // offset 13 uses bytes 13 to 15 and passes, one at 14 is refused.
                ERR_FAIL_COND_V(line_ptr >= end_buffer, ERR_FILE_CORRUPT);
                const uint8_t *src = p_buffer + line_ptr;
                switch (bits_per_pixel) {
                    case 1: {
                        const uint8_t color_index = *src;
                        // The highest bit is the leftmost pixel: 0xA0 becomes 1, 0, 1, 0, 0, 0, 0,
                        // 0.
                        for (int bit = 7; bit >= 0; bit--) {
                            write_buffer[index++] = (color_index >> bit) & 1;
                        }
                    } break;
                    case 4: {
                        // The high half is the left pixel: 0x3C becomes index 3, then index 12.
                        write_buffer[index++] = (*src >> 4) & 0x0F;
                        write_buffer[index++] = *src & 0x0F;
                    } break;
                    case 8: {
                        write_buffer[index++] = *src;
                    } break;
                    case 24: {
                        // The file stores blue, green, red; the output wants red first. There is
                        // no alpha in 24-bit pixels, so they are made opaque.
                        write_buffer[index + 0] = src[2];
                        write_buffer[index + 1] = src[1];
                        write_buffer[index + 2] = src[0];
                        write_buffer[index + 3] = 0xFF;
                        index += 4;
                    } break;
                    case 32: {
                        write_buffer[index + 0] = src[2];
                        write_buffer[index + 1] = src[1];
                        write_buffer[index + 2] = src[0];
                        // The fourth byte is taken as alpha unchanged, so a file that stores 0
                        // there gives fully transparent pixels.
                        write_buffer[index + 3] = src[3];
                        index += 4;
                    } break;
                }
                line_ptr += unit;
            }
            // After the last row this wraps below zero, which is well defined for unsigned values
            // and harmless because the loop ends before the result is used.
            line_start -= line_width;
        }
    }

    // load_image passes a table only for depths up to 8 bits; for 24 and 32 bits data already
    // holds RGBA and goes straight to the image.
    if (p_color_buffer && p_color_table_size > 0) {
        // Indices into 4-byte palette entries (red, green, blue from the table's blue, green, red).
        PoolVector<uint8_t> palette;
        err = palette.resize(int(p_color_table_size * 4));
        if (err != OK) {
            return err;
        }
        {
            PoolVector<uint8_t>::Write pw = palette.write();
            for (uint32_t i = 0; i < p_color_table_size; i++) {
                pw[i * 4 + 0] = p_color_buffer[i * 4 + 2];
                pw[i * 4 + 1] = p_color_buffer[i * 4 + 1];
                // The fourth byte of a table entry is ignored, so palette images come out opaque.
                pw[i * 4 + 2] = p_color_buffer[i * 4 + 0];
                pw[i * 4 + 3] = 0xFF;
            }
        }
        PoolVector<uint8_t> expanded;
        err = expanded.resize(int(pixels * 4));
        if (err != OK) {
            return err;
        }
        {
            // The inner block ends these accesses before data is replaced below.
            PoolVector<uint8_t>::Read indices = data.read();
            PoolVector<uint8_t>::Read pr = palette.read();
            PoolVector<uint8_t>::Write out = expanded.write();
            for (uint64_t i = 0; i < pixels; i++) {
                // The table always has 2^bits entries, so every index has one.
                const uint8_t *entry = pr.ptr() + uint32_t(indices[i]) * 4;
                out[i * 4 + 0] = entry[0];
                out[i * 4 + 1] = entry[1];
                out[i * 4 + 2] = entry[2];
                out[i * 4 + 3] = entry[3];
            }
        }
        data = expanded;
    }

    p_image->create(int(width), int(height), false, Image::FORMAT_RGBA8, data);
    return OK;
}

// The reads follow the file's field order, so none can be moved or dropped without shifting the
// ones after it. The file is closed once conversion has run, whether or not it succeeded, and on
// the run-length refusal; the other early returns leave it open.
Error ImageLoaderBMP::load_image(Ref<Image> p_image, FileAccess *p_file, bool p_force_linear, float p_scale) {
    (void)p_force_linear;
    (void)p_scale;
    ERR_FAIL_NULL_V(p_file, ERR_INVALID_PARAMETER);
    // From the current position: a ".image" file hands over its file after its own header.
    const uint64_t base = p_file->get_position();
    const uint64_t end = p_file->get_len();
    // A position at or past the end counts as length 0 rather than wrapping to a huge value.
    const uint64_t length = base < end ? end - base : 0;

    bmp_header header;
    // The two headers take 14 + 40 = 54 bytes, so a file with nothing after them is refused as
    // well.
    if (length <= 54) {
        return ERR_INVALID_DATA;
    }
    header.bmp_file_header.bmp_signature = p_file->get_16();
    if (header.bmp_file_header.bmp_signature != BITMAP_SIGNATURE) {
        return ERR_INVALID_DATA;
    }
    header.bmp_file_header.bmp_file_size = p_file->get_32();
    header.bmp_file_header.bmp_file_padding = p_file->get_32();
    header.bmp_file_header.bmp_file_offset = p_file->get_32();

    header.bmp_info_header.bmp_header_size = p_file->get_32();
    // Longer info headers are accepted. Their extra fields are not read, but table_offset skips
    // them: a header of 124 bytes puts the table at 14 + 124 = 138.
    ERR_FAIL_COND_V_MSG(header.bmp_info_header.bmp_header_size < BITMAP_INFO_HEADER_MIN_SIZE, ERR_FILE_CORRUPT,
                        vformat("Couldn't parse the BMP info header. The file is likely corrupt: %s",
                                p_file->get_path()));

    header.bmp_info_header.bmp_width = p_file->get_32();
    header.bmp_info_header.bmp_height = p_file->get_32();
    header.bmp_info_header.bmp_planes = p_file->get_16();
    ERR_FAIL_COND_V_MSG(header.bmp_info_header.bmp_planes != 1, ERR_FILE_CORRUPT,
                        vformat("Couldn't parse the BMP planes. The file is likely corrupt: %s", p_file->get_path()));

    header.bmp_info_header.bmp_bit_count = p_file->get_16();
    header.bmp_info_header.bmp_compression = p_file->get_32();
    header.bmp_info_header.bmp_size_image = p_file->get_32();
    header.bmp_info_header.bmp_pixels_per_meter_x = p_file->get_32();
    header.bmp_info_header.bmp_pixels_per_meter_y = p_file->get_32();
    header.bmp_info_header.bmp_colors_used = p_file->get_32();
    header.bmp_info_header.bmp_important_colors = p_file->get_32();

    const uint32_t compression = header.bmp_info_header.bmp_compression;
    if (compression == 1 || compression == 2 || compression == 12 || compression == 13) {
        // Run-length encodings.
        p_file->close();
        ERR_FAIL_V_MSG(ERR_UNAVAILABLE, vformat("Compressed BMP files are not supported: %s", p_file->get_path()));
    }

    // Every offset and count from the header is checked against what the file holds before
    // anything is read or sized from it.
    const uint64_t table_offset = BITMAP_FILE_HEADER_SIZE + uint64_t(header.bmp_info_header.bmp_header_size);
    const uint16_t bits_per_pixel = header.bmp_info_header.bmp_bit_count;
    // The size follows from the depth alone, and bmp_colors_used plays no part: 1 bit gives 2
    // entries, 4 bits 16, 8 bits 256 (1024 bytes). A full table is what lets the conversion look
    // up indices without a bounds check.
    const uint32_t color_table_size = bits_per_pixel <= 8 ? (1u << bits_per_pixel) : 0;
    const uint64_t table_bytes = uint64_t(color_table_size) * 4;
    ERR_FAIL_COND_V_MSG(table_offset + table_bytes > length, ERR_FILE_CORRUPT,
                        vformat("The BMP colour table lies past the end of the file: %s", p_file->get_path()));
    PoolVector<uint8_t> color_table;
    if (color_table_size > 0) {
        Error err = color_table.resize(int(table_bytes));
        if (err != OK) {
            return err;
        }
        // Offsets in the header count from the start of the BMP data, which need not be the start
        // of the file, hence base.
        p_file->seek(base + table_offset);
        PoolVector<uint8_t>::Write w = color_table.write();
        p_file->get_buffer(w.ptr(), table_bytes);
    }

    const uint64_t data_offset = header.bmp_file_header.bmp_file_offset;
    const uint64_t file_size = header.bmp_file_header.bmp_file_size;
    // The first comparison keeps the subtraction below from wrapping, the second keeps the read
    // inside the file. With offset 54 and size 70, 16 bytes remain: one padded row of five 24-bit
    // pixels.
    ERR_FAIL_COND_V_MSG(data_offset > file_size || file_size > length, ERR_FILE_CORRUPT,
                        vformat("The BMP pixel data lies past the end of the file: %s", p_file->get_path()));
    const uint64_t buffer_size = file_size - data_offset;
    PoolVector<uint8_t> bmp_buffer;
    Error err = bmp_buffer.resize(int(buffer_size));
    if (err != OK) {
        return err;
    }
    {
        p_file->seek(base + data_offset);
        PoolVector<uint8_t>::Write w = bmp_buffer.write();
        if (buffer_size > 0) {
            p_file->get_buffer(w.ptr(), buffer_size);
        }
    }

    // Both accesses must stay alive until the conversion returns, because it works on the raw
    // pointers taken from them.
    const PoolVector<uint8_t>::Read pixels = bmp_buffer.read();
    const PoolVector<uint8_t>::Read table = color_table.read();
    // An empty pool array reads as null: give the conversion a valid pointer for an empty buffer.
    static const uint8_t nothing = 0;
    err = convert_to_image(p_image, buffer_size ? pixels.ptr() : &nothing, buffer_size,
                           color_table_size ? table.ptr() : nullptr, color_table_size, header);
    p_file->close();
    return err;
}

void ImageLoaderBMP::get_recognized_extensions(List<String> *p_extensions) const {
    p_extensions->push_back("bmp");
}

// Gives an empty reference on failure, so callers can tell it from a loaded image.
static Ref<Image> _bmp_mem_loader_func(const uint8_t *p_bmp, int p_size) {
    FileAccessMemory memfile;
    Error open_memfile_error = memfile.open_custom(p_bmp, p_size);
    ERR_FAIL_COND_V_MSG(open_memfile_error, Ref<Image>(), "Could not create memfile for BMP image buffer.");
    Ref<Image> img;
    img.instance();
    // Constructing this temporary loader merely stores the same function in Image's hook again.
    Error load_error = ImageLoaderBMP().load_image(img, &memfile, false, 1.0f);
    ERR_FAIL_COND_V_MSG(load_error, Ref<Image>(), "Failed to load BMP image.");
    return img;
}

ImageLoaderBMP::ImageLoaderBMP() {
    Image::_bmp_mem_loader_func = _bmp_mem_loader_func;
}
