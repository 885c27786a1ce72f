#ifndef VEXEL_BIT_MAP_H
#define VEXEL_BIT_MAP_H

// BitMap: a rectangle of boolean cells packed eight to a byte, row-major, least significant bit
// first (cell (x, y) is bit y * width + x). Made from an image's alpha, edited bit by bit or by
// rectangle, resized, and stored in resource files through its "data" property. The textures'
// opaque-pixel tests read one.
//
// Coordinates arrive as floats: the writers (create, set_bit, set_bit_rect, resize) truncate them
// toward zero, get_bit rounds them to the nearest integer (halves to even). A size below 1, or
// one whose cell count passes MAX_CELLS, is refused. Stored data shorter than its size needs is
// refused too, so no bit access ever reads past the bytes.

#include "core/image.h"
#include "core/io/resource.h"
#include "core/math/rect2.h"
#include "core/variant/array.h"
#include "core/templates/vector.h"
#include "core/variant/dictionary.h"

class BitMap : public Resource {
    VXCLASS(BitMap, Resource);

public:
    // Cells of the largest map: its bit indices and its byte count stay within 32-bit ints.
    static constexpr int64_t MAX_CELLS = 0x7fffffff;

private:
    Vector<uint8_t> bit_data; // (width * height - 1) / 8 + 1 bytes once created; spare bits clear
    int width = 0;            // 0 until created
    int height = 0;

    // Whether create takes the size; create reports why when it does not.
    static bool _size_fits(const Vector2 &p_size);

    struct ClipRect {
        int x = 0, y = 0, w = 0, h = 0;
        bool has(int p_x, int p_y) const { return p_x >= x && p_x < x + w && p_y >= y && p_y < y + h; }
    };
    ClipRect _clip(const Rect2 &p_rect) const;
    bool _cell(int p_x, int p_y) const { // inside the map
        const int64_t k = int64_t(p_y) * width + p_x;
        return (bit_data[int(k >> 3)] >> (k & 7)) & 1;
    }
    void _fill_bits(Vector<uint8_t> &r_fill, const Point2i &p_start, const ClipRect &p_rect) const;
    // False when the walk runs past any outline this map can hold (the polygon is then dropped).
    bool _march_square(const ClipRect &p_rect, const Point2i &p_start, Vector<Vector2> &r_points) const;

protected:
    static void _bind_methods();

public:
    void create(const Vector2 &p_size);
    void create_from_image_alpha(const Ref<Image> &p_image, float p_threshold = 0.1);

    void set_bit(const Vector2 &p_position, bool p_value);
    bool get_bit(const Vector2 &p_position) const;
    // Clips silently to the map.
    void set_bit_rect(const Rect2 &p_rect, bool p_value);
    // Counts on every call.
    int get_true_bit_count() const;

    Vector2 get_size() const { return Vector2(width, height); }
    // Keeps the top-left corner common to both sizes; a refused size leaves an empty map.
    void resize(const Vector2 &p_new_size);

    Ref<Image> convert_to_image() const;

    // The outline of every 8-connected area of set cells inside p_rect, simplified to within
    // p_epsilon cells, as PoolVector2Arrays relative to the rectangle's corner. Holes are not
    // returned; an area inside a hole is.
    Array opaque_to_polygons(const Rect2 &p_rect, float p_epsilon = 2.0) const;
    // Grows (p_pixels > 0) or shrinks the set area inside p_rect by a Euclidean distance.
    void grow_mask(int p_pixels, const Rect2 &p_rect);

    // The stored form: "size" (Vector2) and "data" (the packed bytes).
    void _set_data(const Dictionary &p_d);
    Dictionary _get_data() const;
};

#endif // VEXEL_BIT_MAP_H
