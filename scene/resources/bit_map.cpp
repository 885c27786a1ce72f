/*
 * Keeps a grid of on/off cells packed eight to a byte, row after row, with cell (x, y) at bit y *
 * width + x counted from the low end of each byte, and turns such masks into polygons. The grid is
 * filled from a size, an image's alpha or a stored dictionary, then edited in place. Width, height
 * and the byte vector form one state and must change together, because a cell's index depends on
 * the width. For polygons the rectangle is clipped to the map, then each set cell not yet visited
 * has its area flood filled into a second bitmap, its outline walked and the points thinned.
 */
#include "scene/resources/bit_map.h"

#include <cmath>

#include "core/object/class_db.h"
#include "core/string/print_string.h"
#include "core/templates/set.h"

#include <vector>

namespace {

// A coordinate truncated toward zero; values beyond the int range (and NaN) land outside every
// map instead of overflowing the conversion.
int64_t truncated(float p_value) {
    // Written as a negated "less than" so that NaN, which fails every comparison, takes this
    // branch too instead of reaching the cast.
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

// Rounds up to whole bytes: 8 cells take 1 byte, 9 take 2. Expects at least one cell; 0 would also
// give 1.
int byte_count(int64_t p_cells) {
    return int((p_cells - 1) / 8 + 1);
}

} // namespace

// Each truncated side is at most 2^31 in magnitude, so the 64-bit product cannot overflow before
// it is compared.
bool BitMap::_size_fits(const Vector2 &p_size) {
    return p_size.width >= 1 && p_size.height >= 1 && truncated(p_size.width) * truncated(p_size.height) <= MAX_CELLS;
}

// Fractions of a cell are dropped, so 3.9 x 2.5 makes a 3 x 2 map. The members are assigned only
// after the allocation has succeeded, and all cells start clear.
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
    // The conversion works on a duplicate so that the caller's image keeps its own format.
    Ref<Image> img = p_image->duplicate();
    img->convert(Image::FORMAT_LA8);
    ERR_FAIL_COND(img->get_format() != Image::FORMAT_LA8);

    create(Vector2(img->get_width(), img->get_height()));
    const PoolVector<uint8_t> data = img->get_data();
    PoolVector<uint8_t>::Read r = data.read();
    // The loop below only sets bits, so it relies on create having zeroed the bytes.
    uint8_t *w = bit_data.ptrw();
    const int64_t cells = int64_t(width) * height;
    for (int64_t i = 0; i < cells; i++) {
        // LA8 stores luminance then alpha, hence the odd offsets. The test is strict: with a
        // threshold of 0.1, alpha 26 (about 0.102) sets the cell and alpha 25 (about 0.098) leaves
        // it clear.
        if (r[i * 2 + 1] / 255.0 > double(p_threshold)) {
            // The shift picks the byte and the mask the bit inside it: cell 10 is bit 2 of byte 1.
            w[i >> 3] |= uint8_t(1 << (i & 7));
        }
    }
}

// Drops fractions, while get_bit rounds them, so the two are sure to address the same cell only
// for whole coordinates: 1.6 writes column 1 here but reads column 2 there.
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

// Rounds halves to even, so 2.5 reads column 2 and 3.5 reads column 4. A position off the map is
// reported and reads as clear.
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
    // Catches what the first test lets through, such as a rectangle that only touches an edge, a
    // negative size or a map with no cells, before the bytes are accessed.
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

// Counts whole bytes, so the spare bits after the last cell count as well. create leaves them
// zero, and the cell writers do not reach them.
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
    // Cells are moved one by one because their index changes with the width: (0, 1) is bit 4 in a
    // map 4 wide but bit 6 in one 6 wide. Cells beyond the old area stay clear.
    for (int64_t x = 0; x < lw && x < new_map->width; x++) {
        for (int64_t y = 0; y < lh && y < new_map->height; y++) {
            new_map->set_bit(Vector2(x, y), get_bit(Vector2(x, y)));
        }
    }
    // The members are replaced only here, since get_bit reads the old map through them during the
    // copy.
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

// Everything is checked before the first member is assigned, so a missing key or short data leaves
// the map unchanged.
void BitMap::_set_data(const Dictionary &p_d) {
    ERR_FAIL_COND(!p_d.has("size"));
    ERR_FAIL_COND(!p_d.has("data"));
    const Vector2 size = p_d.get("size", Variant());
    if (!_size_fits(size)) {
        create(size); // refuses the size with its own report; the map stays as it was
        return;
    }
    const Vector<uint8_t> bytes = p_d.get("data", Variant());
    const int64_t cells = truncated(size.width) * truncated(size.height);
    // A 10 x 10 map has 100 cells and needs 13 bytes. Longer data is accepted and kept as it is.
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
    ClassDB::bind_method("opaque_to_polygons", &BitMap::opaque_to_polygons, 2.0f);
    ClassDB::bind_method("grow_mask", &BitMap::grow_mask);

    // Size and bits travel as one dictionary property, because the bytes alone do not tell how
    // wide a row is.
    ClassDB::add_property("BitMap",
                          PropertyInfo(Variant::DICTIONARY, "data", PROPERTY_HINT_NONE, "",
                                       PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
                          "_set_data", "_get_data");
}

// -- Polygons and mask growth -----------------------------------------------------------------------

BitMap::ClipRect BitMap::_clip(const Rect2 &p_rect) const {
    ClipRect r;
    const int64_t x0 = truncated(p_rect.position.x);
    const int64_t y0 = truncated(p_rect.position.y);
    const int64_t x1 = x0 + truncated(p_rect.size.x);
    const int64_t y1 = y0 + truncated(p_rect.size.y);
    if (x0 > width || x1 < 0 || y0 > height || y1 < 0) {
        return r;
    }
    r.x = int(MAX(x0, int64_t(0)));
    r.y = int(MAX(y0, int64_t(0)));
    // The width is measured from the clamped origin, so a part cut off on the left shortens it: x
    // -2 with width 5 becomes columns 0 to 2, origin 0 and width 3.
    r.w = int(MAX(MIN(x1, int64_t(width)) - r.x, int64_t(0)));
    r.h = int(MAX(MIN(y1, int64_t(height)) - r.y, int64_t(0)));
    return r;
}

namespace {

// A suspended neighbour scan: the cell whose surroundings were being searched, and the neighbour
// at which the fill left it.
struct FillBitsStackEntry {
    Point2i pos;
    int i = 0;
    int j = 0;
};

// The fill bitmap has the map's own layout and must be given the map's width, not that of the
// clipped rectangle.
bool fill_bit(const Vector<uint8_t> &p_fill, int p_width, int p_x, int p_y) {
    const int64_t k = int64_t(p_y) * p_width + p_x;
    return (p_fill[int(k >> 3)] >> (k & 7)) & 1;
}

void set_fill_bit(Vector<uint8_t> &r_fill, int p_width, int p_x, int p_y) {
    const int64_t k = int64_t(p_y) * p_width + p_x;
    r_fill.ptrw()[k >> 3] |= uint8_t(1 << (k & 7));
}

// Measures the perpendicular distance to the endless line through a and b, not to the segment
// between them. Vertical lines are handled first because their slope would divide by zero. For a
// (0, 0), b (4, 4) and the point (0, 2) the slope is 1 and the result 2 / sqrt(2), about 1.41.
float distance_to_line(const Vector2 &p_point, const Vector2 &p_a, const Vector2 &p_b) {
    if (p_a.x == p_b.x) {
        return std::fabs(p_point.x - p_b.x);
    }
    if (p_a.y == p_b.y) {
        return std::fabs(p_point.y - p_b.y);
    }
    const float slope = (p_b.y - p_a.y) / (p_b.x - p_a.x);
    const float intercept = p_a.y - slope * p_a.x;
    const float slope2 = slope * slope;
    return float(double(std::fabs(slope * p_point.x - p_point.y + intercept)) / std::sqrt(double(slope2) + 1.0));
}

// Splits at the farthest point while it lies beyond the tolerance; each left part keeps the point
// before the split. Walked with an explicit stack of ranges, left part first, since an outline
// traced from an image can hold hundreds of thousands of points.
Vector<Vector2> ramer_douglas_peucker(const Vector<Vector2> &p_points, float p_epsilon) {
    if (p_points.size() < 3) {
        return p_points;
    }
    struct Range {
        int from, to; // inclusive
    };
    Vector<Vector2> out;
    std::vector<Range> stack;
    stack.push_back({0, p_points.size() - 1});
    while (!stack.empty()) {
        const Range range = stack.back();
        stack.pop_back();
        const int count = range.to - range.from + 1;
        if (count < 3) {
            for (int i = range.from; i <= range.to; i++) {
                (void)out.push_back(p_points[i]);
            }
            continue;
        }
        float greatest = 0;
        int index = -1;
        // The end points are skipped because they define the line. On equal distances the first
        // point wins.
        for (int i = range.from + 1; i < range.to; i++) {
            const float d = distance_to_line(p_points[i], p_points[range.from], p_points[range.to]);
            if (d > greatest) {
                greatest = d;
                index = i;
            }
        }
        // Needs a tolerance of at least 0, as reduce ensures: only then does passing this test
        // prove that index was set.
        if (greatest > p_epsilon) {
            stack.push_back({index, range.to});       // right: the split point first
            // Ending at index - 1 lets the right part alone emit the split point. With (0,0) (1,0)
            // (2,0) (2,1) (2,2) and tolerance 0.5, the split falls on (2,0), about 1.41 away. The
            // left part emits its two points, the right part only its ends, so just (2,1) is
            // dropped.
            stack.push_back({range.from, index - 1}); // left, taken first
        } else {
            (void)out.push_back(p_points[range.from]);
            (void)out.push_back(p_points[range.to]);
        }
    }
    return out;
}

Vector<Vector2> reduce(const Vector<Vector2> &p_points, int p_w, int p_h, float p_epsilon) {
    const int size = p_points.size();
    ERR_FAIL_COND_V(size < 3, Vector<Vector2>());
    // Outlines of 3 to 8 points are returned untouched, so small shapes keep their corners
    // whatever the tolerance.
    if (size < 9) {
        return p_points;
    }
    // Keeps the tolerance between 0 and half the shorter side of the rectangle: 5 in a 20 x 6
    // rectangle becomes 3.
    const float ep = p_epsilon < 0 ? 0.0f : MIN(p_epsilon, MIN(p_w, p_h) * 0.5f);
    Vector<Vector2> result = ramer_douglas_peucker(p_points, ep);
    if (result.size() >= 2) {
        Vector2 &first = result.write[0];
        const Vector2 last = result[result.size() - 1];
        // The outline is closed, so its two ends are neighbours that the simplification never
        // compared. If the last point is lower on screen and within half the tolerance, it is
        // merged into the first: with tolerance 4, (0, 0) and (0, 1) become the single point (0,
        // 1).
        if (last.y > first.y && last.distance_to(first) < ep * 0.5f) {
            first.y = last.y;
            result.remove(result.size() - 1);
        }
    }
    return result;
}

} // namespace

// Marks the set cells joined to the start, diagonals included, inside the rectangle. It goes depth
// first with its own stack, so a large area cannot exhaust the call stack. The 3 x 3 scan includes
// the centre, which is how a start cell with no neighbours gets marked.
void BitMap::_fill_bits(Vector<uint8_t> &r_fill, const Point2i &p_start, const ClipRect &p_rect) const {
    PoolVector<FillBitsStackEntry> stack;
    int depth = 0;
    Point2i pos = p_start;
    int i = pos.x - 1;
    int j = pos.y - 1;
    while (true) {
        bool descended = false;
        for (; i <= pos.x + 1 && !descended; i++) {
            for (; j <= pos.y + 1; j++) {
                if (!p_rect.has(i, j) || fill_bit(r_fill, width, i, j)) {
                    continue;
                }
                if (!_cell(i, j)) {
                    continue;
                }
                // Marked before descending, so that no cell is entered twice and the fill ends.
                set_fill_bit(r_fill, width, i, j);
                // Popping lowers only depth, so the slots are reused and the stack grows just when
                // a new depth is reached.
                if (depth >= stack.size() && stack.resize(depth + 1) != OK) {
                    // The pool is exhausted: stop this fill with what it marked so far.
                    ERR_FAIL_MSG("Out of memory for the area fill's stack.");
                }
                stack.set(depth, FillBitsStackEntry{pos, i, j});
                depth++;
                pos = Point2i(i, j);
                descended = true;
                break;
            }
            // The row is rewound only once a column is finished; a resumed scan enters its first
            // column partway down.
            if (!descended) {
                j = pos.y - 1;
            }
        }
        if (descended) {
            i = pos.x - 1;
            j = pos.y - 1;
            continue;
        }
        if (depth == 0) {
            break;
        }
        depth--;
        // Resumes just after the neighbour that was entered. With the centre at (5, 5) and a saved
        // (4, 6), row 7 is past the end, so the scan goes on at (5, 4).
        const FillBitsStackEntry e = stack[depth];
        pos = e.pos;
        i = e.i;
        j = e.j + 1;
        if (j > pos.y + 1) {
            i++;
            j = pos.y - 1;
        }
    }
    print_verbose("BitMap: Max stack size: " + itos(stack.size()));
}

// Walks the corners between cells from the top left corner of the start cell until it is back
// there. Each step keeps a set cell on its left and a clear one on its right, seen along the
// direction of travel.
bool BitMap::_march_square(const ClipRect &p_rect, const Point2i &p_start, Vector<Vector2> &r_points) const {
    r_points.clear();
    int cx = p_start.x;
    int cy = p_start.y;
    Point2i prev_step;
    Set<Point2i> case9s;
    Set<Point2i> case6s;
    // Cells outside the rectangle count as clear, so an area that crosses its border is closed
    // along that border.
    auto set_at = [&](int p_x, int p_y) { return p_rect.has(p_x, p_y) && _cell(p_x, p_y) ? 1 : 0; };
    // An outline passes each cell corner at most twice: a walk longer than that never closes.
    const int64_t limit = 2 * (int64_t(width) + 1) * (int64_t(height) + 1);
    int64_t count = 0;
    do {
        // Weights the four cells around the corner: upper left 1, upper right 2, lower left 4,
        // lower right 8. A lone cell gives 8, 2, 1, 4 in turn, which means down, right, up, left.
        const int sv = set_at(cx - 1, cy - 1) | set_at(cx, cy - 1) << 1 | set_at(cx - 1, cy) << 2 | set_at(cx, cy) << 3;
        // Four equal cells mean that no edge passes through this corner, so there is no direction
        // to take.
        if (sv == 0 || sv == 15) {
            ERR_PRINT("Condition \"sv == 0 || sv == 15\" is true. Returned: Vector<Vector2>()");
            r_points.clear();
            return false;
        }
        Point2i step;
        switch (sv) {
            case 1:
            case 5:
            case 13:
                step = Point2i(0, -1);
                break;
            case 2:
            case 3:
            case 7:
                step = Point2i(1, 0);
                break;
            case 4:
            case 12:
            case 14:
                step = Point2i(-1, 0);
                break;
            case 8:
            case 10:
            case 11:
                step = Point2i(0, 1);
                break;
            // Two set cells touch only diagonally here, and the outline can pass the corner twice.
            // The set remembers the first pass, so the second takes the opposite way; case 9 does
            // the same vertically.
            case 6: {
                const Point2i corner(cx, cy);
                if (case6s.has(corner)) {
                    (void)case6s.erase(corner);
                    step = Point2i(-1, 0);
                } else {
                    (void)case6s.insert(corner);
                    step = Point2i(1, 0);
                }
            } break;
            case 9: {
                const Point2i corner(cx, cy);
                if (case9s.has(corner)) {
                    (void)case9s.erase(corner);
                    step = Point2i(0, 1);
                } else {
                    (void)case9s.insert(corner);
                    step = Point2i(0, -1);
                }
            } break;
        }
        cx += step.x;
        cy += step.y;
        const Vector2 point(cx - p_rect.x, cy - p_rect.y);
        // A straight run moves its last point instead of adding one, so a 2 x 2 block gives four
        // points. prev_step starts at (0, 0), which no step equals, so the list is never empty
        // here.
        if (step == prev_step) {
            r_points.write[r_points.size() - 1] = point;
        } else {
            (void)r_points.push_back(point);
        }
        count++;
        prev_step = step;
        if (count > limit) {
            ERR_PRINT("Condition \"count > limit\" is true: the outline never closed; dropped.");
            r_points.clear();
            return false;
        }
    } while (cx != p_start.x || cy != p_start.y);
    return true;
}

// Returns one polygon per connected area, with coordinates relative to the clipped rectangle's
// origin. The march starts only from an area's first cell in row order, so an enclosed hole gets
// no polygon of its own.
Array BitMap::opaque_to_polygons(const Rect2 &p_rect, float p_epsilon) const {
    ClipRect r = _clip(p_rect);
    print_verbose("BitMap: Rect: " + itos(r.x) + ", " + itos(r.y) + ", " + itos(r.w) + ", " + itos(r.h));
    Ref<BitMap> fill;
    fill.instance();
    fill->create(Vector2(width, height));
    if (fill->get_size() != get_size()) {
        r = ClipRect(); // a 0 x 0 source: create reported it
    }
    Vector<uint8_t> fill_data = fill->bit_data;
    Array polygons;
    Vector<Vector2> points;
    for (int y = r.y; y < r.y + r.h; y++) {
        for (int x = r.x; x < r.x + r.w; x++) {
            if (fill_bit(fill_data, width, x, y) || !_cell(x, y)) {
                continue;
            }
            // Filled before the march, so that an area whose outline is rejected is not tried
            // again from its other cells.
            _fill_bits(fill_data, Point2i(x, y), r);
            if (!_march_square(r, Point2i(x, y), points)) {
                print_verbose("Invalid polygon, skipped");
                continue;
            }
            print_verbose("BitMap: Pre reduce: " + itos(points.size()));
            points = reduce(points, r.w, r.h, p_epsilon);
            print_verbose("BitMap: Post reduce: " + itos(points.size()));
            if (points.size() < 3) {
                print_verbose("Invalid polygon, skipped");
                continue;
            }
            PoolVector2Array polygon;
            ERR_FAIL_COND_V(polygon.resize(points.size()) != OK, polygons);
            {
                PoolVector2Array::Write w = polygon.write();
                for (int i = 0; i < points.size(); i++) {
                    w[i] = points[i];
                }
            }
            (void)polygons.push_back(polygon);
        }
    }
    return polygons;
}

// A positive count sets the clear cells within that distance of a set one; a negative count clears
// the set cells within that distance of a clear one.
void BitMap::grow_mask(int p_pixels, const Rect2 &p_rect) {
    if (p_pixels == 0) {
        return;
    }
    const bool value = p_pixels > 0;
    // Every cell of the map lies within its diagonal of every other: a larger radius finds
    // nothing more and would only lengthen the search (or overflow it).
    const int64_t diagonal = int64_t(std::ceil(std::sqrt(double(width) * width + double(height) * height))) + 1;
    // Widened before negation, since the lowest int has no positive counterpart. In a 3 x 4 map
    // the diagonal bound is 6, so a count of 1000 searches a radius of 6.
    const int64_t p = MIN(p_pixels < 0 ? -int64_t(p_pixels) : int64_t(p_pixels), diagonal);
    const ClipRect r = _clip(p_rect);

    Ref<BitMap> copy;
    copy.instance();
    copy->create(get_size());
    // The search reads this copy while the writes go to the map itself, so a cell changed in this
    // pass does not spread the change further. The create call above supplies the width and height
    // that get_bit needs.
    copy->bit_data = bit_data;
    if (copy->get_size() != get_size()) {
        return; // a 0 x 0 map: create reported it
    }

    // Here i is the row and j the column, the reverse of convert_to_image.
    for (int i = r.y; i < r.y + r.h; i++) {
        for (int j = r.x; j < r.x + r.w; j++) {
            if (bool(_cell(j, i)) == value) {
                continue;
            }
            bool found = false;
            for (int64_t y = i - p; y <= i + p && !found; y++) {
                for (int64_t x = j - p; x <= j + p; x++) {
                    const bool outside = x < p_rect.position.x || x >= p_rect.position.x + p_rect.size.x ||
                                         y < p_rect.position.y || y >= p_rect.position.y + p_rect.size.y;
                    // The small deduction keeps rounding from excluding a cell at exactly the
                    // radius: the offset (3, 4) still counts for 5. With radius 1 the diagonals,
                    // about 1.41 away, are left out.
                    const float d = float(double(std::sqrt(float((j - x) * (j - x) + (i - y) * (i - y)))) - 0.00001);
                    if (outside) {
                        // When shrinking, everything outside the caller's rectangle acts as clear,
                        // so a full 4 x 4 map shrunk by 1 over its own area keeps only the middle
                        // 2 x 2. When growing, outside cells are ignored.
                        if (!value && d <= float(p)) {
                            found = true;
                            break;
                        }
                        continue;
                    }
                    if (d > float(p)) {
                        continue;
                    }
                    if (copy->get_bit(Vector2(x, y)) == value) {
                        found = true;
                        break;
                    }
                }
            }
            if (found) {
                set_bit(Vector2(j, i), value);
            }
        }
    }
}
