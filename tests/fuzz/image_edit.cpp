// Edits an image with rectangles, points, sizes and colours taken from raw bytes (any float bit
// pattern included: NaN, infinities, huge values): blits and blends with and without masks (also
// of the image onto itself), fills, flips, crops, resizes with every filter value and get_rect.
// After each edit the pixel array must hold exactly the size rule's bytes for the image's size,
// format and mipmap flag, and the image must be unlocked unless the input locked it.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/image.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

struct Reader {
    const uint8_t *data;
    size_t size;
    size_t at = 0;

    uint8_t byte() { return at < size ? data[at++] : 0; }
    float real() {
        uint32_t bits = 0;
        for (int i = 0; i < 4; i++) {
            bits |= uint32_t(byte()) << (8 * i);
        }
        float f;
        memcpy(&f, &bits, 4);
        return f;
    }
    // Small values mostly, with an occasional raw float to reach the clipping's limits.
    float coordinate() {
        const uint8_t b = byte();
        return b == 255 ? real() : float(int8_t(byte())) / (b & 1 ? 2.0f : 1.0f);
    }
    Rect2 rect() {
        const float x = coordinate(), y = coordinate(), w = coordinate(), h = coordinate();
        return Rect2(x, y, w, h);
    }
    Point2 point() {
        const float x = coordinate(), y = coordinate();
        return Point2(x, y);
    }
    Color color() { return Color(byte() / 255.0f, byte() / 255.0f, byte() / 255.0f, byte() / 255.0f); }
};

const Image::Format formats[] = {
    Image::FORMAT_L8,   Image::FORMAT_LA8,  Image::FORMAT_RGB8,     Image::FORMAT_RGBA8, Image::FORMAT_RGBA4444,
    Image::FORMAT_RF,   Image::FORMAT_RGBAF, Image::FORMAT_RH,     Image::FORMAT_RGBAH, Image::FORMAT_RGBE9995,
    Image::FORMAT_DXT1,
};

Ref<Image> make_image(Reader &r) {
    const Image::Format format = formats[r.byte() % (sizeof(formats) / sizeof(formats[0]))];
    const int w = 1 + r.byte() % 24;
    const int h = 1 + r.byte() % 24;
    Ref<Image> image;
    image.instance();
    image->create(w, h, r.byte() & 1, format);
    if (!image->is_empty() && !image->is_compressed()) {
        image->lock();
        for (int i = 0; i < 8; i++) {
            image->set_pixel(r.byte() % w, r.byte() % h, r.color());
        }
        image->unlock();
    }
    return image;
}

void check(const Ref<Image> &p_image) {
    if (p_image->is_empty()) {
        return;
    }
    int count = 0;
    const int64_t expected = Image::_get_dst_image_size(p_image->get_width(), p_image->get_height(),
                                                        p_image->get_format(), count,
                                                        p_image->has_mipmaps() ? -1 : 0);
    if (expected != p_image->get_data().size()) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_core();
    (void)ready;
    if (p_size > 2048) {
        return 0;
    }
    Reader r{p_data, p_size};
    Ref<Image> image = make_image(r);
    Ref<Image> other = make_image(r);
    for (int step = 0; step < 12 && r.at < r.size; step++) {
        const uint8_t op = r.byte();
        Ref<Image> src = (op & 0x80) ? image : other;
        const bool locked = image->is_locked();
        switch (op % 14) {
            case 0:
                image->blit_rect(src, r.rect(), r.point());
                break;
            case 1:
                image->blit_rect_mask(src, (op & 0x40) ? image : other, r.rect(), r.point());
                break;
            case 2:
                image->blend_rect(src, r.rect(), r.point());
                break;
            case 3:
                image->blend_rect_mask(src, (op & 0x40) ? image : other, r.rect(), r.point());
                break;
            case 4:
                image->fill(r.color());
                break;
            case 5: {
                const Rect2 rect = r.rect();
                image->fill_rect(rect, r.color());
            } break;
            case 6:
                image->flip_x();
                break;
            case 7:
                image->flip_y();
                break;
            case 8: {
                const int w = int(int8_t(r.byte()));
                image->crop(w, int(int8_t(r.byte())));
            } break;
            case 9: {
                const int w = int(int8_t(r.byte()));
                const int h = int(int8_t(r.byte()));
                image->resize(w, h, Image::Interpolation(r.byte() % 7));
            } break;
            case 10: {
                Ref<Image> part = image->get_rect(r.rect());
                check(part);
                other = part;
            } break;
            case 11:
                if (image->is_locked()) {
                    image->unlock();
                } else if (!image->is_empty()) {
                    image->lock();
                }
                break;
            case 12:
                image->resize_to_po2(op & 0x40, Image::Interpolation(r.byte() % 5));
                break;
            case 13:
                (void)image->generate_mipmaps();
                break;
        }
        check(image);
        check(other);
        if (op % 14 != 11 && image->is_locked() != locked) {
            __builtin_trap(); // an edit changed the caller's lock state
        }
    }
    if (image->is_locked()) {
        image->unlock();
    }
    return 0;
}
