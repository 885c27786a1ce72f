#include "modules/hdr/image_loader_hdr.h"

#include <cmath>
#include <cstring>

#include "core/io/file_access.h"
#include "core/templates/pool_vector.h"

namespace {

double _srgb_to_linear(double p_value) {
    return p_value < 0.04045 ? p_value / 12.92 : pow((p_value + 0.055) / 1.055, 2.4);
}

// One row of new-style run-length data after its four-byte start: the four components one after
// the other, each in packets. A packet that would run past the row, or a file that ends inside
// it, fails: nothing is written outside the row.
bool _read_rle_row(FileAccess *p_file, uint8_t *p_row, int p_width) {
    for (int k = 0; k < 4; k++) {
        int x = 0;
        while (x < p_width) {
            const uint8_t count = p_file->get_8();
            if (p_file->eof_reached()) {
                return false;
            }
            if (count > 128) {
                const int run = count - 128;
                const uint8_t value = p_file->get_8();
                if (x + run > p_width) {
                    return false;
                }
                for (int i = 0; i < run; i++) {
                    p_row[(x + i) * 4 + k] = value;
                }
                x += run;
            } else {
                if (x + count > p_width) {
                    return false;
                }
                for (int i = 0; i < count; i++) {
                    p_row[(x + i) * 4 + k] = p_file->get_8();
                }
                x += count;
            }
        }
    }
    return !p_file->eof_reached();
}

uint64_t _remaining(FileAccess *p_file) {
    const uint64_t position = p_file->get_position();
    const uint64_t length = p_file->get_len();
    return length > position ? length - position : 0;
}

} // namespace

uint32_t ImageLoaderHDR::rgbe_to_rgbe9995(const uint8_t *p_rgbe, bool p_force_linear) {
    const float exp = ldexpf(1.0f, int(p_rgbe[3]) - 128);
    double channels[3];
    for (int i = 0; i < 3; i++) {
        channels[i] = double(float(p_rgbe[i]) * exp / 255.0f);
        if (p_force_linear) {
            channels[i] = _srgb_to_linear(channels[i]);
        }
    }
    // Nine-bit mantissas under a five-bit exponent of bias 15: the largest value is 65408.
    const double max_value = 65408.0;
    double largest = 0.0;
    for (double &c : channels) {
        c = CLAMP(c, 0.0, max_value);
        largest = MAX(largest, c);
    }
    const double e0 = floor(log(largest) / log(2.0)); // -inf for 0
    int exponent = e0 < -16.0 ? 0 : int(e0) + 16;
    if (floor(largest / pow(2.0, exponent - 24) + 0.5) >= 512.0) {
        exponent += 1;
    }
    const double scale = pow(2.0, exponent - 24);
    uint32_t word = uint32_t(exponent) << 27;
    for (int i = 0; i < 3; i++) {
        word |= (uint32_t(floor(channels[i] / scale + 0.5)) & 0x1FF) << (9 * i);
    }
    return word;
}

Error ImageLoaderHDR::load_image(Ref<Image> p_image, FileAccess *p_file, bool p_force_linear, float p_scale) {
    (void)p_scale;
    ERR_FAIL_NULL_V(p_file, ERR_INVALID_PARAMETER);
    FileAccess *f = p_file;
    const String header = f->get_token();
    ERR_FAIL_COND_V_MSG(header != "#?RADIANCE" && header != "#?RGBE", ERR_FILE_UNRECOGNIZED,
                        "Unsupported header information in HDR: " + header + ".");

    while (true) {
        const String line = f->get_line();
        ERR_FAIL_COND_V(f->eof_reached(), ERR_FILE_UNRECOGNIZED);
        if (line.empty()) {
            break;
        }
        if (line.begins_with("FORMAT=")) {
            ERR_FAIL_COND_V_MSG(line != "FORMAT=32-bit_rle_rgbe", ERR_FILE_UNRECOGNIZED,
                                "Only 32-bit_rle_rgbe is supported for HDR files.");
        } else if (!line.begins_with("#")) {
            WARN_PRINT("Ignoring unsupported header information in HDR: " + line + ".");
        }
    }

    String token = f->get_token();
    ERR_FAIL_COND_V(token != "-Y", ERR_FILE_CORRUPT);
    const int64_t height = f->get_token().to_int64();
    token = f->get_token();
    ERR_FAIL_COND_V(token != "+X", ERR_FILE_CORRUPT);
    const int64_t width = f->get_line().to_int64();
    // Sides are bounded before anything is sized from them.
    ERR_FAIL_COND_V_MSG(width <= 0 || height <= 0 || width > Image::MAX_WIDTH || height > Image::MAX_HEIGHT,
                        ERR_FILE_CORRUPT,
                        vformat("HDR image of %dx%d pixels is outside 1..%d pixels a side.", width, height,
                                int(Image::MAX_WIDTH)));

    const int64_t row_bytes = width * 4;
    // The shortest a row can be: flat, every byte; run-length, its start and one two-byte run of
    // at most 127 pixels per stretch of each component. A file too short for that is refused
    // before a picture its size is allocated.
    const bool run_length = width >= 8 && width < 32768;
    const int64_t shortest_row = run_length ? 4 + 4 * 2 * ((width + 126) / 127) : row_bytes;
    ERR_FAIL_COND_V_MSG(_remaining(f) < uint64_t(shortest_row * height), ERR_FILE_CORRUPT,
                        "The HDR file ends inside its pixel data.");
    PoolVector<uint8_t> imgdata;
    ERR_FAIL_COND_V(imgdata.resize(int(row_bytes * height)) != OK, ERR_OUT_OF_MEMORY);
    {
        PoolVector<uint8_t>::Write w = imgdata.write();
        uint8_t *ptr = w.ptr();
        if (!run_length) {
            ERR_FAIL_COND_V_MSG(_remaining(f) < uint64_t(row_bytes * height), ERR_FILE_CORRUPT,
                                "The HDR file ends inside its pixel data.");
            (void)f->get_buffer(ptr, uint64_t(row_bytes * height));
        } else {
            for (int64_t y = 0; y < height; y++) {
                uint8_t *row = ptr + y * row_bytes;
                const uint8_t first[3] = {f->get_8(), f->get_8(), f->get_8()};
                if (first[0] != 2 || first[1] != 2 || (first[2] & 0x80)) {
                    // A flat row: those three bytes were the first pixel's red, green and blue.
                    row[0] = first[0];
                    row[1] = first[1];
                    row[2] = first[2];
                    row[3] = f->get_8();
                    ERR_FAIL_COND_V_MSG(_remaining(f) < uint64_t(row_bytes - 4), ERR_FILE_CORRUPT,
                                        "The HDR file ends inside its pixel data.");
                    (void)f->get_buffer(row + 4, uint64_t(row_bytes - 4));
                    continue;
                }
                const int len = (int(first[2]) << 8) | f->get_8();
                ERR_FAIL_COND_V_MSG(len != width, ERR_FILE_CORRUPT, "Invalid decoded scanline length, corrupt HDR.");
                ERR_FAIL_COND_V_MSG(!_read_rle_row(p_file, row, int(width)), ERR_FILE_CORRUPT,
                                    "Invalid run-length row, corrupt HDR.");
            }
        }
        ERR_FAIL_COND_V_MSG(f->eof_reached(), ERR_FILE_CORRUPT, "The HDR file ends inside its pixel data.");

        // In place: each packed word takes the four bytes it came from.
        for (int64_t i = 0; i < width * height; i++) {
            const uint32_t word = rgbe_to_rgbe9995(ptr + i * 4, p_force_linear);
            memcpy(ptr + i * 4, &word, 4);
        }
    }
    p_image->create(int(width), int(height), false, Image::FORMAT_RGBE9995, imgdata);
    return OK;
}

void ImageLoaderHDR::get_recognized_extensions(List<String> *p_extensions) const {
    p_extensions->push_back("hdr");
}
