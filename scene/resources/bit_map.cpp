#include "scene/resources/bit_map.h"

#include <cmath>

#include "core/object/class_db.h"

namespace {

// A coordinate truncated toward zero; values beyond the int range (and NaN) land outside every
// map instead of overflowing the conversion.
int64_t truncated(float p_value) {
    if (!(std::fabs(p_value) < 2147483648.0f)) {
        return std::isnan(p_value) || p_value < 0 ? -2147483648LL : 2147483647LL;
    }
    return (int64_t)p_value;
}

// A coordinate rounded to the nearest integer, halves to even (the default rounding mode).
int64_t rounded(float p_value) {
    if (!(std::fabs(p_value) < 2147483648.0f)) {
        return std::isnan(p_value) || p_value < 0 ? -2147483648LL : 2147483647LL;
    }
    return (int64_t)std::nearbyint(p_value);
}

int byte_count(int64_t p_cells) {
    return int((p_cells - 1) / 8 + 1);
}

} // namespace

bool BitMap::_check_size(const Vector2 &p_size) {
    ERR_FAIL_COND_V(p_size.width < 1, false);
    ERR_FAIL_COND_V(p_size.height < 1, false);
    const int64_t cells = truncated(p_size.width) * truncated(p_size.height);
    ERR_FAIL_COND_V_MSG(cells > MAX_CELLS, false,
                        vformat("A BitMap of %s cells is larger than the %d a bit map can hold.", String(p_size),
                                (int64_t)MAX_CELLS));
    return true;
}

void BitMap::create(const Vector2 &p_size) {
    ERR_FAIL_COND(p_size.width < 1);
    ERR_FAIL_COND(p_size.height < 1);
    const int64_t new_width = truncated(p_size.width);
    const int64_t new_height = truncated(p_size.height);
    ERR_FAIL_COND_MSG(new_width * new_height > MAX_CELLS,
                      vformat("A BitMap of %dx%d cells is larger than a bit map can hold.", new_width, new_height));

    // Built aside: a failed allocation leaves the old map whole.
    Vector<uint8_t> bytes;
    ERR_FAIL_COND(bytes.resize(byte_count(new_width * new_height)) != OK);
    memset(bytes.ptrw(), 0, bytes.size());
    bit_data = bytes;
    width = int(new_width);
    height = int(new_height);
}

void BitMap::create_from_image_alpha(const Ref<Image> &p_image, float p_threshold) {
    if (unlikely(p_image.is_null() || p_image->is_empty())) {
        // The report names the test as the engine has always worded it.
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"p_image.is_null() || p_image->empty()\" is true.");
        return;
    }
    Ref<Image> img = p_image->duplicate();
    img->convert(Image::FORMAT_LA8);
    ERR_FAIL_COND(img->get_format() != Image::FORMAT_LA8);

    create(Vector2(img->get_width(), img->get_height()));
    const PoolVector<uint8_t> data = img->get_data();
    PoolVector<uint8_t>::Read r = data.read();
    uint8_t *w = bit_data.ptrw();
    const int64_t cells = int64_t(width) * height;
    for (int64_t i = 0; i < cells; i++) {
        if (r[i * 2 + 1] / 255.0 > double(p_threshold)) {
            w[i >> 3] |= uint8_t(1 << (i & 7));
        }
    }
}

void BitMap::set_bit(const Vector2 &p_position, bool p_value) {
    const int64_t x = truncated(p_position.x);
    const int64_t y = truncated(p_position.y);
    ERR_FAIL_INDEX(x, width);
    ERR_FAIL_INDEX(y, height);
    const int64_t k = y * width + x;
    uint8_t &byte = bit_data.ptrw()[k >> 3];
    if (p_value) {
        byte |= uint8_t(1 << (k & 7));
    } else {
        byte &= uint8_t(~(1 << (k & 7)));
    }
}

bool BitMap::get_bit(const Vector2 &p_position) const {
    const int64_t x = rounded(p_position.x);
    const int64_t y = rounded(p_position.y);
    ERR_FAIL_INDEX_V(x, width, false);
    ERR_FAIL_INDEX_V(y, height, false);
    const int64_t k = y * width + x;
    return (bit_data[int(k >> 3)] >> (k & 7)) & 1;
}

void BitMap::set_bit_rect(const Rect2 &p_rect, bool p_value) {
    const int64_t x0 = truncated(p_rect.position.x);
    const int64_t y0 = truncated(p_rect.position.y);
    const int64_t x1 = x0 + truncated(p_rect.size.x);
    const int64_t y1 = y0 + truncated(p_rect.size.y);
    if (x0 > width || x1 < 0 || y0 > height || y1 < 0) {
        return;
    }
    const int64_t from_x = MAX(x0, int64_t(0));
    const int64_t to_x = MIN(x1, int64_t(width));
    const int64_t from_y = MAX(y0, int64_t(0));
    const int64_t to_y = MIN(y1, int64_t(height));
    if (from_x >= to_x || from_y >= to_y) {
        return;
    }
    uint8_t *data = bit_data.ptrw();
    for (int64_t x = from_x; x < to_x; x++) {
        for (int64_t y = from_y; y < to_y; y++) {
            const int64_t k = y * width + x;
            if (p_value) {
                data[k >> 3] |= uint8_t(1 << (k & 7));
            } else {
                data[k >> 3] &= uint8_t(~(1 << (k & 7)));
            }
        }
    }
}

int BitMap::get_true_bit_count() const {
    int count = 0;
    const uint8_t *data = bit_data.ptr();
    for (int i = 0; i < bit_data.size(); i++) {
        count += __builtin_popcount(data[i]);
    }
    return count;
}

void BitMap::resize(const Vector2 &p_new_size) {
    Ref<BitMap> new_map;
    new_map.instance();
    new_map->create(p_new_size);
    const int64_t lw = truncated(MIN(p_new_size.x, float(width)));
    const int64_t lh = truncated(MIN(p_new_size.y, float(height)));
    for (int64_t x = 0; x < lw && x < new_map->width; x++) {
        for (int64_t y = 0; y < lh && y < new_map->height; y++) {
            new_map->set_bit(Vector2(x, y), get_bit(Vector2(x, y)));
        }
    }
    width = new_map->width;
    height = new_map->height;
    bit_data = new_map->bit_data;
}

Ref<Image> BitMap::convert_to_image() const {
    Ref<Image> image;
    image.instance();
    image->create(width, height, false, Image::FORMAT_L8);
    image->lock();
    for (int i = 0; i < width; i++) {
        for (int j = 0; j < height; j++) {
            image->set_pixel(i, j, get_bit(Vector2(i, j)) ? Color(1, 1, 1) : Color(0, 0, 0));
        }
    }
    image->unlock();
    return image;
}

void BitMap::_set_data(const Dictionary &p_d) {
    ERR_FAIL_COND(!p_d.has("size"));
    ERR_FAIL_COND(!p_d.has("data"));
    const Vector2 size = p_d.get("size", Variant());
    if (!_check_size(size)) {
        return;
    }
    const Vector<uint8_t> bytes = p_d.get("data", Variant());
    const int64_t cells = truncated(size.width) * truncated(size.height);
    ERR_FAIL_COND_MSG(bytes.size() < byte_count(cells),
                      vformat("BitMap data of %d bytes is too short for %dx%d cells.", bytes.size(),
                              truncated(size.width), truncated(size.height)));
    width = int(truncated(size.width));
    height = int(truncated(size.height));
    bit_data = bytes;
}

Dictionary BitMap::_get_data() const {
    Dictionary d;
    d["size"] = get_size();
    d["data"] = bit_data;
    return d;
}

void BitMap::_bind_methods() {
    ClassDB::bind_method("create", &BitMap::create);
    ClassDB::bind_method("create_from_image_alpha", &BitMap::create_from_image_alpha, 0.1f);
    ClassDB::bind_method("set_bit", &BitMap::set_bit);
    ClassDB::bind_method("get_bit", &BitMap::get_bit);
    ClassDB::bind_method("set_bit_rect", &BitMap::set_bit_rect);
    ClassDB::bind_method("get_true_bit_count", &BitMap::get_true_bit_count);
    ClassDB::bind_method("get_size", &BitMap::get_size);
    ClassDB::bind_method("resize", &BitMap::resize);
    ClassDB::bind_method("_set_data", &BitMap::_set_data);
    ClassDB::bind_method("_get_data", &BitMap::_get_data);
    ClassDB::bind_method("convert_to_image", &BitMap::convert_to_image);

    ClassDB::add_property("BitMap",
                          PropertyInfo(Variant::DICTIONARY, "data", PROPERTY_HINT_NONE, "",
                                       PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
                          "_set_data", "_get_data");
}
