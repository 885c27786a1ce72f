#ifndef VEXEL_NAV_UTILS_H
#define VEXEL_NAV_UTILS_H

// The records a navigation map is built from: polygons of world-space points, each point named by
// the cell it falls in (so points of different polygons and regions that share a cell are the
// same point), edges with the connections into the polygons on their far side.

#include <cmath>

#include "core/math/vector3.h"
#include "core/templates/rid.h"
#include "core/templates/vector.h"

class NavRegion;

// The base of every server-side navigation object: the RID that names it.
class NavRid : public RID_Data {
public:
    RID self;
    ~NavRid() override {}
};

namespace nav {

// x in bits 0-20, y in bits 21-42, z in bits 43-63, each the low bits of its cell index.
typedef uint64_t PointKey;

// The smallest cell size and cell height a map takes: below it, a point one unit from the origin
// already lies more cells away than a 32-bit cell index counts.
constexpr float MIN_CELL_SIZE = 1.0f / 2147483648.0f;

// Whether p_value lies within the cells a 32-bit index counts: the rounded quotient is finite and
// in [-2^31, 2^31). Outside that range cell_index has no value (the conversion is undefined).
inline bool has_cell_index(float p_value, float p_cell) {
    const float rounded = roundf(p_value / p_cell);
    return rounded >= -2147483648.0f && rounded < 2147483648.0f; // false for NaN too
}

// The cell index along one axis: the quotient rounded half away from zero, then truncated. Only
// for values that have one (has_cell_index).
inline int32_t cell_index(float p_value, float p_cell) {
    return int32_t(roundf(p_value / p_cell));
}

inline bool has_point_key(const Vector3 &p_pos, float p_cell_size, float p_cell_height) {
    return has_cell_index(p_pos.x, p_cell_size) && has_cell_index(p_pos.y, p_cell_height) &&
           has_cell_index(p_pos.z, p_cell_size);
}

// Only for positions that have one (has_point_key).
inline PointKey make_point_key(const Vector3 &p_pos, float p_cell_size, float p_cell_height) {
    const uint64_t x = uint64_t(uint32_t(cell_index(p_pos.x, p_cell_size))) & 0x1FFFFF;
    const uint64_t y = uint64_t(uint32_t(cell_index(p_pos.y, p_cell_height))) & 0x3FFFFF;
    const uint64_t z = uint64_t(uint32_t(cell_index(p_pos.z, p_cell_size))) & 0x1FFFFF;
    return x | y << 21 | z << 43;
}

struct EdgeKey {
    PointKey a = 0; // the smaller key
    PointKey b = 0;

    EdgeKey() {}
    EdgeKey(PointKey p_a, PointKey p_b) : a(MIN(p_a, p_b)), b(MAX(p_a, p_b)) {}
    bool operator<(const EdgeKey &p_key) const { return a != p_key.a ? a < p_key.a : b < p_key.b; }
    bool operator==(const EdgeKey &p_key) const { return a == p_key.a && b == p_key.b; }
};

struct Point {
    Vector3 pos;
    PointKey key = 0;
};

struct Polygon;

struct Connection {
    Polygon *polygon = nullptr; // into the map's own polygon list; valid until its next link rebuild
    int edge = -1;              // the edge of `polygon` through which it is entered
    Vector3 pathway_start;
    Vector3 pathway_end;
};

struct Edge {
    Vector<Connection> connections;
};

struct Polygon {
    NavRegion *owner = nullptr; // set on every polygon that reaches a map
    Vector<Point> points;
    bool clockwise = false;
    Vector<Edge> edges; // edge i runs from point i to point i + 1
    Vector3 center;
};

struct ClosestPointResult {
    Vector3 point;
    Vector3 normal;
    RID owner;
};

} // namespace nav

#endif // VEXEL_NAV_UTILS_H
