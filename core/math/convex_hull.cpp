/*
 * Turns a point cloud into a closed convex mesh. The entry point checks the input,
 * HullBuilder::compute snaps it to an integer grid and builds a half-edge hull, extract flattens
 * that hull into numbered records, and the entry point turns the records into vertices, edges and
 * faces with planes. compute has to run before extract, which starts at the vertex left in
 * vertex_list and reuses the copy fields the builder stamped. The half-edges live in the builder's
 * pools, so extraction has to finish while the builder exists. Output vertices are snapped
 * positions, not the exact input.
 */
#include "core/math/convex_hull.h"

// Sections:
//  1. Exact arithmetic: grid points, 64-bit vectors, 128-bit products, ratios.
//  2. The element pool.
//  3. The half-edge structure and the builder (quantisation, divide and conquer, merge).
//  4. Extraction into numbered records, and conversion into Geometry::MeshData.
//
// The hull is built by divide and conquer over the points sorted by (y, x, z): each half is a
// partial hull, and two halves are joined by wrapping a band of new faces around both, starting
// from the bridge of their projections onto the xy plane. Grid coordinates stay within +-10216, so
// coordinate products fit 32 bits in the projection bridge, every cross and dot product is exact
// in 64 bits, and comparing two ratios needs one 64 x 64 -> 128-bit product per side.

#include "core/templates/local_vector.h"
#include "core/os/memory.h"
#include "core/templates/sort_array.h"

namespace {

// -- 1. Exact arithmetic -------------------------------------------------------------------------

// Widest grid coordinate; the bounds above all follow from it.
constexpr int32_t GRID_SIZE = 10216;

bool is_finite_real(real_t p_value) {
    return !Math::is_nan(p_value) && !Math::is_inf(p_value);
}

// Holds cross products of grid vectors. compute keeps each grid axis on one side of zero, so a
// difference of two points has components up to 10216. A first cross product then reaches about
// 2.1e8 per component, a second about 4.3e12, and the dot of that with a difference about 1.3e17,
// below the 9.2e18 limit of int64_t.
struct Point64 {
    int64_t x = 0;
    int64_t y = 0;
    int64_t z = 0;

    Point64() {}
    Point64(int64_t p_x, int64_t p_y, int64_t p_z) : x(p_x), y(p_y), z(p_z) {}

    int64_t dot(const Point64 &b) const { return x * b.x + y * b.y + z * b.z; }
};

struct GridPoint {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    int32_t index = -1; // input position; not part of equality

    GridPoint() {}
    GridPoint(int32_t p_x, int32_t p_y, int32_t p_z) : x(p_x), y(p_y), z(p_z) {}

    // Since index is ignored, two inputs that snap to the same grid cell compare equal, which is
    // what lets build_partial_hull drop them as duplicates.
    bool operator==(const GridPoint &b) const { return x == b.x && y == b.y && z == b.z; }
    bool operator!=(const GridPoint &b) const { return !(*this == b); }

    GridPoint operator-(const GridPoint &b) const { return GridPoint(x - b.x, y - b.y, z - b.z); }

    Point64 cross(const GridPoint &b) const {
        return Point64((int64_t)y * b.z - (int64_t)z * b.y, (int64_t)z * b.x - (int64_t)x * b.z,
                       (int64_t)x * b.y - (int64_t)y * b.x);
    }

    Point64 cross(const Point64 &b) const { return Point64(y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x); }

    int64_t dot(const Point64 &b) const { return x * b.x + y * b.y + z * b.z; }
    int64_t dot(const GridPoint &b) const { return (int64_t)x * b.x + (int64_t)y * b.y + (int64_t)z * b.z; }
};

// Sort order of the builder: y, then x, then z.
struct GridPointOrder {
    // After this sort equal points are neighbours, and points sharing x and y come in rising z. So
    // when a range is split, a point of the upper half that shares x and y with one of the lower
    // half lies at or above it; bridge_projections depends on that.
    bool operator()(const GridPoint &p, const GridPoint &q) const {
        return p.y < q.y || (p.y == q.y && (p.x < q.x || (p.x == q.x && p.z < q.z)));
    }
};

// An exact unsigned 128-bit product, as two 64-bit halves.
struct UInt128 {
    uint64_t low = 0;
    uint64_t high = 0;

    // Schoolbook multiplication on 32-bit halves. For a = b = 2^64 - 1 each partial product is
    // 0xfffffffe00000001, mid is 0xfffffffe + 1 + 1 = 0x100000000, low becomes 1 and high becomes
    // 2^64 - 2, which is the exact square.
    static UInt128 mul(uint64_t a, uint64_t b) {
        const uint64_t a_lo = a & 0xffffffffu;
        const uint64_t a_hi = a >> 32;
        const uint64_t b_lo = b & 0xffffffffu;
        const uint64_t b_hi = b >> 32;

        const uint64_t p0 = a_lo * b_lo;
        const uint64_t p1 = a_lo * b_hi;
        const uint64_t p2 = a_hi * b_lo;
        const uint64_t p3 = a_hi * b_hi;

        // The sum of three values below 2^32 cannot overflow 64 bits. Its low half is the second
        // word of the product, and its high half is the carry added to r.high.
        const uint64_t mid = (p0 >> 32) + (p1 & 0xffffffffu) + (p2 & 0xffffffffu);
        UInt128 r;
        r.low = (p0 & 0xffffffffu) | (mid << 32);
        r.high = p3 + (p1 >> 32) + (p2 >> 32) + (mid >> 32);
        return r;
    }

    // The high halves decide unless they are equal; the result is 1, 0 or -1, which compare()
    // multiplies by a sign.
    int ucmp(const UInt128 &b) const {
        if (high != b.high) {
            return high > b.high ? 1 : -1;
        }
        if (low != b.low) {
            return low > b.low ? 1 : -1;
        }
        return 0;
    }
};

// An exact signed ratio. Sign 0 with denominator 0 is undefined; sign -1 with denominator 0 is
// minus infinity.
struct Ratio64 {
    uint64_t numerator = 0;
    uint64_t denominator = 0;
    int sign = 0;

    // The sign is kept apart and both magnitudes are unsigned, so -3 / -4 is stored as sign 1, 3
    // over 4. A zero denominator leaves the numerator's sign in place: a positive numerator then
    // stands for plus infinity.
    Ratio64(int64_t p_numerator, int64_t p_denominator) {
        // Negation in unsigned arithmetic: exact even for the lowest 64-bit value.
        if (p_numerator > 0) {
            sign = 1;
            numerator = (uint64_t)p_numerator;
        } else if (p_numerator < 0) {
            sign = -1;
            numerator = 0 - (uint64_t)p_numerator;
        } else {
            sign = 0;
            numerator = 0;
        }
        if (p_denominator > 0) {
            denominator = (uint64_t)p_denominator;
        } else if (p_denominator < 0) {
            sign = -sign;
            denominator = 0 - (uint64_t)p_denominator;
        } else {
            denominator = 0;
        }
    }

    bool is_minus_infinity() const { return sign < 0 && denominator == 0; }
    bool is_undefined() const { return sign == 0 && denominator == 0; }

    // Only the sign of the result has meaning, as differing signs can give 2 or -2. Otherwise a/b
    // and c/d are compared as a*d against b*c: 1/2 and 2/3 give 3 against 4, so -1, while -1/2 and
    // -2/3 give the same products times -1, so 1. Minus infinity against -5/1 compares a positive
    // product with 0 and comes out smaller; two minus infinities are equal.
    int compare(const Ratio64 &b) const {
        if (sign != b.sign) {
            return sign - b.sign;
        }
        if (sign == 0) {
            return 0;
        }
        return sign * UInt128::mul(numerator, b.denominator).ucmp(UInt128::mul(denominator, b.numerator));
    }
};

// -- 2. The element pool ---------------------------------------------------------------------------

// Fixed-size elements in pages of 4096, handed out from one stack of free element pointers that
// spans one pointer array per page. Only reset() frees pages, all at once, whether or not elements
// are still taken. Not thread-safe; one builder owns it.
template <class T> class PagedAllocator {
    static constexpr uint32_t PAGE_SIZE = 4096;
    static constexpr uint32_t PAGE_SHIFT = 12;
    static constexpr uint32_t PAGE_MASK = PAGE_SIZE - 1;

    T **page_pool = nullptr;
    T ***available_pool = nullptr;
    uint32_t pages_allocated = 0;
    uint32_t allocs_available = 0;

    // Called with the free stack empty. The stack's capacity grows by one page of positions with
    // each page of elements, so there is room for every element to be free at once, provided each
    // is freed once per alloc.
    void _alloc_page() {
        const uint32_t pages_used = pages_allocated;
        pages_allocated++;
        page_pool = (T **)Memory::realloc_static(page_pool, sizeof(T *) * pages_allocated);
        available_pool = (T ***)Memory::realloc_static(available_pool, sizeof(T **) * pages_allocated);
        CRASH_COND_MSG(!page_pool || !available_pool, "Out of memory");

        page_pool[pages_used] = (T *)Memory::alloc_static(sizeof(T) * PAGE_SIZE);
        available_pool[pages_used] = (T **)Memory::alloc_static(sizeof(T *) * PAGE_SIZE);
        CRASH_COND_MSG(!page_pool[pages_used] || !available_pool[pages_used], "Out of memory");

        // The stack is empty here: its first page's worth of positions take the new elements.
        for (uint32_t i = 0; i < PAGE_SIZE; i++) {
            available_pool[0][i] = &page_pool[pages_used][i];
        }
        allocs_available += PAGE_SIZE;
    }

public:
    // Pops the top of the stack and default-constructs the element, so a recycled edge or vertex
    // starts with its initial field values. The top position splits into page and offset: position
    // 5000 is page 1, offset 904.
    T *alloc() {
        if (unlikely(allocs_available == 0)) {
            _alloc_page();
        }
        allocs_available--;
        const uint32_t page = allocs_available >> PAGE_SHIFT;
        const uint32_t offset = allocs_available & PAGE_MASK;
        T *alloc = available_pool[page][offset];
        memnew_placement(alloc, T);
        return alloc;
    }

    // Pushes the pointer at the first unused position. No destructor runs, which suits the plain
    // structs kept here, and the memory stays readable by address until it is handed out again, so
    // callers must fetch any link they need before freeing.
    void free(T *p_mem) {
        const uint32_t page = allocs_available >> PAGE_SHIFT;
        const uint32_t offset = allocs_available & PAGE_MASK;
        available_pool[page][offset] = p_mem;
        allocs_available++;
    }

    // Pointers handed out earlier are invalid after this. The allocator is back in its initial
    // state and can be used again; a second call finds nothing to free.
    void reset() {
        for (uint32_t i = 0; i < pages_allocated; i++) {
            Memory::free_static(page_pool[i]);
            Memory::free_static(available_pool[i]);
        }
        if (page_pool) {
            Memory::free_static(page_pool);
            Memory::free_static(available_pool);
        }
        page_pool = nullptr;
        available_pool = nullptr;
        pages_allocated = 0;
        allocs_available = 0;
    }

    PagedAllocator() {}
    PagedAllocator(const PagedAllocator &) = delete;
    PagedAllocator &operator=(const PagedAllocator &) = delete;
    ~PagedAllocator() { reset(); }
};

// -- 3. The half-edge structure and the builder -----------------------------------------------------

struct HullEdge;

// A vertex belongs to two independent structures: next and prev describe the outline of the
// projection, edges describes the solid. It can leave the outline and still be a hull vertex. One
// that has been swallowed by a merge is not deleted; extract just finds no edge leading to it.
struct HullVertex {
    HullVertex *next = nullptr; // ring of the partial hull's xy projection boundary
    HullVertex *prev = nullptr;
    HullEdge *edges = nullptr; // any outgoing half-edge, or null
    GridPoint point;
    int32_t copy = -1; // output number, -1 until numbered

    GridPoint operator-(const HullVertex &b) const { return point - b.point; }
};

// One direction of an undirected edge. Its ring circles the source vertex, while a face is walked
// with reverse->prev: go to the target, then take the ring neighbour before the edge that leads
// back.
struct HullEdge {
    HullEdge *next = nullptr; // ring of the half-edges leaving the same source vertex
    HullEdge *prev = nullptr;
    HullEdge *reverse = nullptr;
    HullVertex *target = nullptr;
    // While building: the merge stamp of the merge that made it. While extracting: its output
    // number, or negative when it has none.
    int32_t copy = 0;

    // Sets one seam of a ring, this before n. Linking an edge to itself makes a ring of one, and
    // splicing a chain into a ring takes one call at each end.
    void link(HullEdge *n) {
        next = n;
        n->prev = this;
    }
};

enum EdgeTurn {
    TURN_NONE = 0,
    TURN_CLOCKWISE = 1,
    TURN_COUNTER_CLOCKWISE = 2,
};

// Four extreme vertices of a partial hull's projection ring; all null when it is empty.
struct PartialHull {
    HullVertex *min_xy = nullptr; // least x, ties by least y
    HullVertex *max_xy = nullptr; // greatest x, ties by greatest y
    HullVertex *min_yx = nullptr; // least y, ties by least x
    HullVertex *max_yx = nullptr; // greatest y, ties by greatest x
};

// One record of the extracted hull. Offsets are relative to the record itself.
struct ResultEdge {
    int32_t next = 0;    // to the record of the half-edge preceding this one in its source's ring
    int32_t reverse = 0; // +1 or -1
    int32_t target_vertex = 0;

    // The same step as reverse->prev on HullEdge, because extract stores the preceding ring edge
    // in next. Both offsets count from the record they are stored in, so the records must stay in
    // one contiguous array.
    const ResultEdge *get_next_edge_of_face() const {
        const ResultEdge *r = this + reverse;
        return r + r->next;
    }
    int32_t get_source_vertex() const { return (this + reverse)->target_vertex; }
};

struct ConvexHullResult {
    Vector<Vector3> vertices;
    LocalVector<ResultEdge> edges;
    LocalVector<int32_t> faces; // one record of each face
};

// Tells whether next directly follows prev in their common source ring (counter-clockwise),
// directly precedes it (clockwise) or is not adjacent. In a ring of two it is both, so the cross
// product of the two edges is compared with t x s to pick a side.
EdgeTurn edge_turn(const HullEdge *prev, const HullEdge *next, const GridPoint &s, const GridPoint &t) {
    if (prev->next == next) {
        if (prev->prev == next) {
            // A ring of two: the side follows from the turn between them.
            const Point64 n = t.cross(s);
            const HullVertex *origin = next->reverse->target;
            const Point64 m = (*prev->target - *origin).cross(*next->target - *origin);
            return n.dot(m) > 0 ? TURN_COUNTER_CLOCKWISE : TURN_CLOCKWISE;
        }
        return TURN_COUNTER_CLOCKWISE;
    }
    if (prev->prev == next) {
        return TURN_CLOCKWISE;
    }
    return TURN_NONE;
}

class HullBuilder {
public:
    Vector3 scaling; // one grid step per axis, signed
    Vector3 center;  // least corner of the points' box
    int max_axis = 0;
    int med_axis = 0;
    int min_axis = 0;

    PagedAllocator<HullVertex> vertex_pool;
    PagedAllocator<HullEdge> edge_pool;
    LocalVector<HullVertex *> original_vertices; // one per point, in sorted order
    // Stays negative and falls by one per merge. Edges older than the running merge therefore have
    // a larger copy value, edges it made have an equal one, and extract can read any negative
    // value as not yet numbered.
    int32_t merge_stamp = -3;
    HullVertex *vertex_list = nullptr; // min_xy of the final hull: where extraction starts

    // The new pair is in no ring yet: the caller has to link both halves before anything walks
    // them, since their next and prev are null.
    HullEdge *make_edge_pair(HullVertex *p_from, HullVertex *p_to) {
        HullEdge *e = edge_pool.alloc();
        HullEdge *r = edge_pool.alloc();
        e->reverse = r;
        r->reverse = e;
        e->copy = merge_stamp;
        r->copy = merge_stamp;
        e->target = p_to;
        r->target = p_from;
        e->next = nullptr;
        e->prev = nullptr;
        r->next = nullptr;
        r->prev = nullptr;
        return e;
    }

    // Takes both halves out of their source rings and frees them. Each end vertex's edges pointer
    // is moved to a surviving neighbour, or to null when the ring is emptied, so it cannot be left
    // pointing at a freed edge.
    void drop_edge_pair(HullEdge *p_edge) {
        HullEdge *n = p_edge->next;
        HullEdge *r = p_edge->reverse;

        if (n != p_edge) {
            n->prev = p_edge->prev;
            p_edge->prev->next = n;
            r->target->edges = n;
        } else {
            r->target->edges = nullptr;
        }

        n = r->next;
        if (n != r) {
            n->prev = r->prev;
            r->prev->next = n;
            p_edge->target->edges = n;
        } else {
            p_edge->target->edges = nullptr;
        }

        edge_pool.free(p_edge);
        edge_pool.free(r);
    }

    // Undoes the axis permutation and scaling of compute. Because the grid truncates, a coordinate
    // can differ from the input by about one step: an axis 2 units long has steps of roughly
    // 0.0002. A flat axis has step 0 and returns the box corner.
    Vector3 get_coordinates(const HullVertex *p_vertex) const {
        Vector3 p;
        p[med_axis] = (real_t)p_vertex->point.x;
        p[max_axis] = (real_t)p_vertex->point.y;
        p[min_axis] = (real_t)p_vertex->point.z;
        return p * scaling + center;
    }

    // The projection bridge of two partial hulls, h1 lying beyond h0 in the sort order. Joins the
    // two rings and answers true, or, when h1 is one vertex (or one vertical edge) straight above
    // h0's top vertex, answers false without joining.
    bool bridge_projections(PartialHull &h0, PartialHull &h1, HullVertex *&c0, HullVertex *&c1) {
        // v0 is the last outline vertex of h0 in y, x order and v1 the first of h1, so these two
        // are the only candidates for a shared xy position.
        HullVertex *v0 = h0.max_yx;
        HullVertex *v1 = h1.min_yx;
        if (v0->point.x == v1->point.x && v0->point.y == v1->point.y) {
            HullVertex *v1p = v1->prev;
            if (v1p == v1) {
                c0 = v0;
                // A one-vertex ring with an edge is a vertical segment whose ring vertex is the
                // lower end. That end lies between v0 and the segment's top, so the top is the one
                // to connect.
                if (v1->edges) {
                    v1 = v1->edges->target;
                }
                c1 = v1;
                return false;
            }
            // Both outlines contain this xy position. The vertex of h1 leaves the ring so the
            // joined outline has it once; its 3D edges are untouched, and the wrap decides whether
            // it survives.
            HullVertex *v1n = v1->next;
            v1p->next = v1n;
            v1n->prev = v1p;
            // The removed vertex may have been an extreme of h1. The new extreme of a convex
            // outline is one of its two ring neighbours, so comparing those is enough. min_yx
            // needs no repair as it is not read again.
            if (v1 == h1.min_xy) {
                if (v1n->point.x < v1p->point.x || (v1n->point.x == v1p->point.x && v1n->point.y < v1p->point.y)) {
                    h1.min_xy = v1n;
                } else {
                    h1.min_xy = v1p;
                }
            }
            if (v1 == h1.max_xy) {
                if (v1n->point.x > v1p->point.x || (v1n->point.x == v1p->point.x && v1n->point.y > v1p->point.y)) {
                    h1.max_xy = v1n;
                } else {
                    h1.max_xy = v1p;
                }
            }
        }

        v0 = h0.max_xy;
        v1 = h1.max_xy;
        HullVertex *v00 = nullptr;
        HullVertex *v10 = nullptr;
        int32_t sign = 1;

        // Side 0 finds the bridge at the greater-x side of the outlines, side 1 the one at the
        // lesser-x side. Multiplying x differences by sign mirrors the second case onto the first,
        // and the ring direction is swapped to match.
        for (int side = 0; side <= 1; side++) {
            int32_t dx = (v1->point.x - v0->point.x) * sign;
            if (dx > 0) {
                while (true) {
                    const int32_t dy = v1->point.y - v0->point.y;

                    HullVertex *w0 = side ? v0->next : v0->prev;
                    if (w0 != v0) {
                        const int32_t dx0 = (w0->point.x - v0->point.x) * sign;
                        const int32_t dy0 = w0->point.y - v0->point.y;
                        // Compares slopes by cross-multiplication, without dividing. With v0 (4,
                        // 6), v1 (6, 10) and w0 (3, 1), dx = 2, dy = 4, dx0 = -1 and dy0 = -5: -10
                        // <= -4, so v0 lies inside the line from w0 to v1 and the end moves to w0.
                        // With w0 (3, 5) it is -2 <= -4, false, and v0 stays.
                        if (dy0 <= 0 && (dx0 == 0 || (dx0 < 0 && dy0 * dx <= dy * dx0))) {
                            v0 = w0;
                            dx = (v1->point.x - v0->point.x) * sign;
                            continue;
                        }
                    }

                    HullVertex *w1 = side ? v1->next : v1->prev;
                    if (w1 != v1) {
                        const int32_t dx1 = (w1->point.x - v1->point.x) * sign;
                        const int32_t dy1 = w1->point.y - v1->point.y;
                        const int32_t dxn = (w1->point.x - v0->point.x) * sign;
                        // The test is strict here but admits equality for v0, so collinear outline
                        // vertices extend the bridge away from the other hull and do not shorten
                        // it. dxn > 0 keeps the sign of dx, on which the direction of these
                        // inequalities rests.
                        if (dxn > 0 && dy1 < 0 && (dx1 == 0 || (dx1 < 0 && dy1 * dx < dy * dx1))) {
                            v1 = w1;
                            dx = dxn;
                            continue;
                        }
                    }

                    break;
                }
            } else if (dx < 0) {
                while (true) {
                    const int32_t dy = v1->point.y - v0->point.y;

                    // Mirror case, with h0 reaching farther out than h1: now v1 climbs, equality
                    // included, and v0 climbs only on a strict gain.
                    HullVertex *w1 = side ? v1->prev : v1->next;
                    if (w1 != v1) {
                        const int32_t dx1 = (w1->point.x - v1->point.x) * sign;
                        const int32_t dy1 = w1->point.y - v1->point.y;
                        if (dy1 >= 0 && (dx1 == 0 || (dx1 < 0 && dy1 * dx <= dy * dx1))) {
                            v1 = w1;
                            dx = (v1->point.x - v0->point.x) * sign;
                            continue;
                        }
                    }

                    HullVertex *w0 = side ? v0->prev : v0->next;
                    if (w0 != v0) {
                        const int32_t dx0 = (w0->point.x - v0->point.x) * sign;
                        const int32_t dy0 = w0->point.y - v0->point.y;
                        const int32_t dxn = (v1->point.x - w0->point.x) * sign;
                        if (dxn < 0 && dy0 > 0 && (dx0 == 0 || (dx0 < 0 && dy0 * dx < dy * dx0))) {
                            v0 = w0;
                            dx = dxn;
                            continue;
                        }
                    }

                    break;
                }
            } else {
                // The two ends are level in x, so the bridge is parallel to the y axis. Each end
                // slides along vertices with the same x, v0 downwards and v1 upwards, to cover the
                // whole collinear run; the test against the starting vertex ends the walk in a
                // ring that has no other x.
                const int32_t x = v0->point.x;
                int32_t y0 = v0->point.y;
                HullVertex *w0 = v0;
                HullVertex *t;
                while ((t = side ? w0->next : w0->prev) != v0 && t->point.x == x && t->point.y <= y0) {
                    w0 = t;
                    y0 = t->point.y;
                }
                v0 = w0;

                int32_t y1 = v1->point.y;
                HullVertex *w1 = v1;
                while ((t = side ? w1->prev : w1->next) != v1 && t->point.x == x && t->point.y >= y1) {
                    w1 = t;
                    y1 = t->point.y;
                }
                v1 = w1;
            }

            if (side == 0) {
                v00 = v0;
                v10 = v1;

                v0 = h0.min_xy;
                v1 = h1.min_xy;
                sign = -1;
            }
        }

        // Closes the joined outline: next leads from h0 to h1 on the first side and back from h1
        // to h0 on the second. Outline vertices between the bridge ends drop out because no ring
        // link reaches them any more.
        v0->prev = v1;
        v1->next = v0;

        v00->next = v10;
        v10->prev = v00;

        // On equal x the lower y wins for min_xy and the higher y for max_xy. All of h1 sorts
        // after h0, so a tie keeps h0's vertex here and takes h1's below. min_yx remains that of
        // h0 for the same reason.
        if (h1.min_xy->point.x < h0.min_xy->point.x) {
            h0.min_xy = h1.min_xy;
        }
        if (h1.max_xy->point.x >= h0.max_xy->point.x) {
            h0.max_xy = h1.max_xy;
        }

        h0.max_yx = h1.max_yx;

        c0 = v00;
        c1 = v10;

        return true;
    }

    // Among start's half-edges made before the current merge, the one that turns least away from
    // the plane through s and the previous point (its cotangent is least), or null.
    HullEdge *find_max_turn(bool p_ccw, const HullVertex *p_start, const GridPoint &s, const Point64 &rxs,
                            const Point64 &sxrxs, Ratio64 &r_min_cot) {
        // rxs is the normal of the previous face and sxrxs points in its plane from s towards the
        // previous point. With s = (1, 0, 0) and r = (0, -1, 0) they are (0, 0, 1) and (0, -1, 0):
        // an edge to (0, 2, 1) has cotangent -2/1, one to (0, 1, 1) has -1/1, so the flatter first
        // one wins. An edge to (0, 1, 0) continues the plane and gives minus infinity.
        HullEdge *min_edge = nullptr;

        HullEdge *e = p_start->edges;
        if (!e) {
            return nullptr;
        }
        do {
            // Edges already spliced in by this merge belong to the new band and must not be taken
            // as a continuation of the old hull.
            if (e->copy > merge_stamp) {
                const GridPoint t = *e->target - *p_start;
                const Ratio64 cot(t.dot(sxrxs), t.dot(rxs));
                // 0/0 means the edge is parallel to s, so it spans no plane with it and cannot
                // bound a new face.
                if (!cot.is_undefined()) {
                    if (!min_edge) {
                        r_min_cot = cot;
                        min_edge = e;
                    } else {
                        // Equal cotangents mean the edges lie in one plane with s. Ring order
                        // breaks the tie, towards later edges when p_ccw and towards earlier ones
                        // otherwise, so each side ends at the edge from which the coplanar face
                        // can be followed.
                        const int cmp = cot.compare(r_min_cot);
                        if (cmp < 0) {
                            r_min_cot = cot;
                            min_edge = e;
                        } else if (cmp == 0 && p_ccw == (edge_turn(min_edge, e, s, t) == TURN_COUNTER_CLOCKWISE)) {
                            min_edge = e;
                        }
                    }
                }
            }
            e = e->next;
        } while (e != p_start->edges);

        return min_edge;
    }

    // Moves e0 and e1 across the faces that lie in one plane with the edge c0 -> c1, so that the
    // merge joins a coplanar face whole instead of splitting it.
    void advance_coplanar_edges(HullVertex *c0, HullVertex *c1, HullEdge *&e0, HullEdge *&e1) {
        // At least one of e0 and e1 must be non-null. On return each names the edge whose target
        // is the new end of the bridge on its side, or is null when that end stays at c0 or c1.
        HullEdge *start0 = e0;
        HullEdge *start1 = e1;
        GridPoint et0 = start0 ? start0->target->point : c0->point;
        GridPoint et1 = start1 ? start1->target->point : c1->point;
        const GridPoint s = c1->point - c0->point;
        // normal points out of the hull, so hull points satisfy dot(normal) <= dist, with equality
        // in the plane. perp lies in that plane at right angles to s, directed away from it
        // towards the face.
        const Point64 normal = ((start0 ? start0 : start1)->target->point - c0->point).cross(s);
        const int64_t dist = c0->point.dot(normal);
        const Point64 perp = s.cross(normal);

        int64_t max_dot0 = et0.dot(perp);
        if (e0) {
            while (true) {
                // Follows the face boundary for as long as it stays in the plane and moves farther
                // from s, ending at the vertex with the greatest perp value. e1 does the same
                // below in the opposite ring direction.
                HullEdge *e = e0->reverse->prev;
                if (e->target->point.dot(normal) < dist) {
                    break;
                }
                if (e->copy == merge_stamp) {
                    break;
                }
                const int64_t dot = e->target->point.dot(perp);
                if (dot <= max_dot0) {
                    break;
                }
                max_dot0 = dot;
                e0 = e;
                et0 = e->target->point;
            }
        }

        int64_t max_dot1 = et1.dot(perp);
        if (e1) {
            while (true) {
                HullEdge *e = e1->reverse->next;
                if (e->target->point.dot(normal) < dist) {
                    break;
                }
                if (e->copy == merge_stamp) {
                    break;
                }
                const int64_t dot = e->target->point.dot(perp);
                if (dot <= max_dot1) {
                    break;
                }
                max_dot1 = dot;
                e1 = e;
                et1 = e->target->point;
            }
        }

        // From here the search is the planar bridge of bridge_projections again, with perp as x
        // and s as y. Equal distances need no adjustment. Values along perp can reach about
        // 1.3e17, so slopes are compared through Ratio64, as their cross products do not fit 64
        // bits.
        int64_t dx = max_dot1 - max_dot0;
        if (dx > 0) {
            while (true) {
                const int64_t dy = (et1 - et0).dot(s);

                if (e0) {
                    // The target of f0 is the source of e0, so this goes back one vertex along the
                    // boundary just climbed.
                    HullEdge *f0 = e0->next->reverse;
                    if (f0->copy > merge_stamp) {
                        const int64_t dx0 = (f0->target->point - et0).dot(perp);
                        const int64_t dy0 = (f0->target->point - et0).dot(s);
                        if (dx0 == 0 ? dy0 < 0 : (dx0 < 0 && Ratio64(dy0, dx0).compare(Ratio64(dy, dx)) >= 0)) {
                            et0 = f0->target->point;
                            dx = (et1 - et0).dot(perp);
                            // Going back from the first edge arrives at c0 itself. No edge of the
                            // face leads there in this direction, and null tells the caller not to
                            // move on this side.
                            e0 = (e0 == start0) ? nullptr : f0;
                            continue;
                        }
                    }
                }

                if (e1) {
                    HullEdge *f1 = e1->reverse->next;
                    if (f1->copy > merge_stamp) {
                        // Going forward may leave the plane, so the normal is tested again; going
                        // back over edges already followed does not need that test.
                        const GridPoint d1 = f1->target->point - et1;
                        if (d1.dot(normal) == 0) {
                            const int64_t dx1 = d1.dot(perp);
                            const int64_t dy1 = d1.dot(s);
                            const int64_t dxn = (f1->target->point - et0).dot(perp);
                            if (dxn > 0 &&
                                (dx1 == 0 ? dy1 < 0 : (dx1 < 0 && Ratio64(dy1, dx1).compare(Ratio64(dy, dx)) > 0))) {
                                e1 = f1;
                                et1 = e1->target->point;
                                dx = dxn;
                                continue;
                            }
                        }
                    }
                }

                break;
            }
        } else if (dx < 0) {
            while (true) {
                const int64_t dy = (et1 - et0).dot(s);

                if (e1) {
                    // Mirror case, h0's part of the face reaching farther: e1 goes back, possibly
                    // to c1 and so to null, and e0 goes forward.
                    HullEdge *f1 = e1->prev->reverse;
                    if (f1->copy > merge_stamp) {
                        const int64_t dx1 = (f1->target->point - et1).dot(perp);
                        const int64_t dy1 = (f1->target->point - et1).dot(s);
                        if (dx1 == 0 ? dy1 > 0 : (dx1 < 0 && Ratio64(dy1, dx1).compare(Ratio64(dy, dx)) <= 0)) {
                            et1 = f1->target->point;
                            dx = (et1 - et0).dot(perp);
                            e1 = (e1 == start1) ? nullptr : f1;
                            continue;
                        }
                    }
                }

                if (e0) {
                    HullEdge *f0 = e0->reverse->prev;
                    if (f0->copy > merge_stamp) {
                        const GridPoint d0 = f0->target->point - et0;
                        if (d0.dot(normal) == 0) {
                            const int64_t dx0 = d0.dot(perp);
                            const int64_t dy0 = d0.dot(s);
                            const int64_t dxn = (et1 - f0->target->point).dot(perp);
                            if (dxn < 0 &&
                                (dx0 == 0 ? dy0 > 0 : (dx0 < 0 && Ratio64(dy0, dx0).compare(Ratio64(dy, dx)) < 0))) {
                                e0 = f0;
                                et0 = e0->target->point;
                                dx = dxn;
                                continue;
                            }
                        }
                    }
                }

                break;
            }
        }
    }

    // Joins h1 into h0 by a band of new faces wrapped around both.
    void merge_hulls(PartialHull &h0, PartialHull &h1) {
        // An empty half comes from build_partial_hull when a run of duplicates used up the upper
        // range. The other hull is then the result unchanged, and no stamp is spent.
        if (!h1.max_xy) {
            return;
        }
        if (!h0.max_xy) {
            h0 = h1;
            return;
        }

        // Must happen before any edge is made: it sets the edges of both halves, whose stamps are
        // now greater, apart from those this merge creates.
        merge_stamp--;

        // State of the wrap on each side. to_prev is the half-edge leading back to the vertex just
        // left, first_new marks where cleanup at the starting vertex will stop, and the pending
        // chain holds new edges at the current vertex that are not in its ring yet, from head, the
        // oldest, to tail, the newest.
        HullVertex *c0 = nullptr;
        HullEdge *to_prev0 = nullptr;
        HullEdge *first_new0 = nullptr;
        HullEdge *pending_head0 = nullptr;
        HullEdge *pending_tail0 = nullptr;
        HullVertex *c1 = nullptr;
        HullEdge *to_prev1 = nullptr;
        HullEdge *first_new1 = nullptr;
        HullEdge *pending_head1 = nullptr;
        HullEdge *pending_tail1 = nullptr;
        GridPoint prev_point;

        if (bridge_projections(h0, h1, c0, c1)) {
            const GridPoint s = *c1 - *c0;
            // The bridge lies in a vertical plane that has both hulls on one side, and normal is
            // horizontal and points away from them. Hull edges in that plane heading down, with
            // d.dot(t) > 0, show that the bridge is not yet its lowest connection.
            const GridPoint down(0, 0, -1);
            const Point64 normal = down.cross(s);
            const Point64 t = s.cross(normal);

            HullEdge *start0 = nullptr;
            HullEdge *e = c0->edges;
            if (e) {
                do {
                    const GridPoint d = *e->target - *c0;
                    if (d.dot(normal) == 0 && d.dot(t) > 0) {
                        if (!start0 || edge_turn(start0, e, s, down) == TURN_CLOCKWISE) {
                            start0 = e;
                        }
                    }
                    e = e->next;
                } while (e != c0->edges);
            }

            HullEdge *start1 = nullptr;
            e = c1->edges;
            if (e) {
                do {
                    const GridPoint d = *e->target - *c1;
                    if (d.dot(normal) == 0 && d.dot(t) > 0) {
                        if (!start1 || edge_turn(start1, e, s, down) == TURN_COUNTER_CLOCKWISE) {
                            start1 = e;
                        }
                    }
                    e = e->next;
                } while (e != c1->edges);
            }

            if (start0 || start1) {
                // Moves the start to the bottom edge of that vertical plane, so the wrap begins on
                // a true hull edge.
                advance_coplanar_edges(c0, c1, start0, start1);
                if (start0) {
                    c0 = start0->target;
                }
                if (start1) {
                    c1 = start1->target;
                }
            }

            // A point straight above c1 makes the plane of the first step the vertical one through
            // the bridge, which leaves no part of either hull outside it.
            prev_point = c1->point;
            prev_point.z++;
        } else {
            // The connection is vertical here, so a step in x supplies the starting plane, which
            // is y = constant through c0. c0 was h0's greatest vertex by y and then x, so h0 has
            // no point beyond that plane, nor in it at greater x.
            prev_point = c1->point;
            prev_point.x++;
        }

        HullVertex *first0 = c0;
        HullVertex *first1 = c1;
        bool first_run = true;

        while (true) {
            const GridPoint s = *c1 - *c0;
            const GridPoint r = prev_point - c0->point;
            const Point64 rxs = r.cross(s);
            const Point64 sxrxs = s.cross(rxs);

            Ratio64 min_cot0(0, 0);
            HullEdge *min0 = find_max_turn(false, c0, s, rxs, sxrxs, min_cot0);
            Ratio64 min_cot1(0, 0);
            HullEdge *min1 = find_max_turn(true, c1, s, rxs, sxrxs, min_cot1);

            // Nothing turns off the line c0 to c1, so the merged hull is one point pair. Setting
            // the edges pointers afresh abandons the old edges of collinear halves; their memory
            // goes with the pool.
            if (!min0 && !min1) {
                HullEdge *e = make_edge_pair(c0, c1);
                e->link(e);
                c0->edges = e;

                e = e->reverse;
                e->link(e);
                c1->edges = e;
                return;
            }

            // Negative moves c0, positive moves c1, and zero moves both, the two candidates being
            // coplanar with s. A side without candidates loses to the other.
            const int cmp = !min0 ? 1 : (!min1 ? -1 : min_cot0.compare(min_cot1));
            // Minus infinity means the next face continues the plane of the previous one, and an
            // edge here would cut a flat face in two. The first pass has no previous face to
            // continue, so it makes its edge regardless.
            if (first_run || (cmp >= 0 ? !min_cot1.is_minus_infinity() : !min_cot0.is_minus_infinity())) {
                HullEdge *e = make_edge_pair(c0, c1);
                if (pending_tail0) {
                    pending_tail0->prev = e;
                } else {
                    pending_head0 = e;
                }
                // New edges go in front of the chain at c0 but behind it at c1, because the wrap
                // passes around the two vertices in opposite ring directions.
                e->next = pending_tail0;
                pending_tail0 = e;

                e = e->reverse;
                if (pending_tail1) {
                    pending_tail1->next = e;
                } else {
                    pending_head1 = e;
                }
                e->prev = pending_tail1;
                pending_tail1 = e;
            }

            HullEdge *e0 = min0;
            HullEdge *e1 = min1;

            // The new face has corners on both hulls. Following it to its far side lets it be
            // closed as one polygon; e0 or e1 may come back null, hence the checks before each
            // move.
            if (cmp == 0) {
                advance_coplanar_edges(c0, c1, e0, e1);
            }

            if (cmp >= 0 && e1) {
                if (to_prev1) {
                    // Edges of h1 between the one the wrap arrived by and the one it leaves by now
                    // lie inside the merged hull. The successor is read first because
                    // drop_edge_pair frees e.
                    for (HullEdge *e = to_prev1->next, *n = nullptr; e != min1; e = n) {
                        n = e->next;
                        drop_edge_pair(e);
                    }
                }

                if (pending_tail1) {
                    // Splices the chain into the gap, giving the ring order to_prev1, oldest to
                    // newest, min1. At the first vertex there is no arriving edge yet, so the
                    // chain is hung after min1's old predecessor and the cleanup waits until the
                    // wrap returns.
                    if (to_prev1) {
                        to_prev1->link(pending_head1);
                    } else {
                        min1->prev->link(pending_head1);
                        first_new1 = pending_head1;
                    }
                    pending_tail1->link(min1);
                    pending_head1 = nullptr;
                    pending_tail1 = nullptr;
                } else if (!to_prev1) {
                    first_new1 = min1;
                }

                // The vertex just left lies in the face just made, so together with the new edge
                // c0 to c1 it defines the plane from which the next turn is measured.
                prev_point = c1->point;
                c1 = e1->target;
                to_prev1 = e1->reverse;
            }

            if (cmp <= 0 && e0) {
                if (to_prev0) {
                    // The c0 side mirrors the one above: edges are removed backwards through prev,
                    // and the ring order becomes min0, newest to oldest, to_prev0.
                    for (HullEdge *e = to_prev0->prev, *n = nullptr; e != min0; e = n) {
                        n = e->prev;
                        drop_edge_pair(e);
                    }
                }

                if (pending_tail0) {
                    if (to_prev0) {
                        pending_head0->link(to_prev0);
                    } else {
                        pending_head0->link(min0->next);
                        first_new0 = pending_head0;
                    }
                    min0->link(pending_tail0);
                    pending_head0 = nullptr;
                    pending_tail0 = nullptr;
                } else if (!to_prev0) {
                    first_new0 = min0;
                }

                prev_point = c0->point;
                c0 = e0->target;
                to_prev0 = e0->reverse;
            }

            // Back at the first edge, the band is closed. What remains is the cleanup postponed at
            // the two starting vertices and any chains still pending there.
            if (c0 == first0 && c1 == first1) {
                // This end never moved, so its ring consists of the new edges alone and is closed
                // head to tail.
                if (!to_prev0) {
                    pending_head0->link(pending_tail0);
                    c0->edges = pending_tail0;
                } else {
                    // Removes the old edges between the arriving edge and the first one kept, then
                    // puts edges still pending into that same gap.
                    for (HullEdge *e = to_prev0->prev, *n = nullptr; e != first_new0; e = n) {
                        n = e->prev;
                        drop_edge_pair(e);
                    }
                    if (pending_tail0) {
                        pending_head0->link(to_prev0);
                        first_new0->link(pending_tail0);
                    }
                }

                if (!to_prev1) {
                    pending_tail1->link(pending_head1);
                    c1->edges = pending_tail1;
                } else {
                    for (HullEdge *e = to_prev1->next, *n = nullptr; e != first_new1; e = n) {
                        n = e->next;
                        drop_edge_pair(e);
                    }
                    if (pending_tail1) {
                        to_prev1->link(pending_head1);
                        pending_tail1->link(first_new1);
                    }
                }

                return;
            }

            first_run = false;
        }
    }

    // Builds the hull of sorted positions p_start up to but not including p_end. Halving the range
    // keeps the recursion depth near log2 of the count, and the lower half must be passed to
    // merge_hulls first.
    PartialHull build_partial_hull(int32_t p_start, int32_t p_end) {
        PartialHull result;
        const int32_t n = p_end - p_start;

        if (n == 0) {
            return result;
        }

        if (n <= 2) {
            HullVertex *v = original_vertices[p_start];
            HullVertex *w = n == 2 ? original_vertices[p_start + 1] : nullptr;

            // Two distinct points form a single edge, with each half in a ring of one. Equal
            // points fall through to the one-vertex case.
            if (w && v->point != w->point) {
                const int32_t dx = v->point.x - w->point.x;
                const int32_t dy = v->point.y - w->point.y;

                if (dx == 0 && dy == 0) {
                    // One above the other: only the lower is on the projection ring.
                    if (v->point.z > w->point.z) {
                        SWAP(v, w);
                    }
                    v->next = v;
                    v->prev = v;
                    result.min_xy = v;
                    result.max_xy = v;
                    result.min_yx = v;
                    result.max_yx = v;
                } else {
                    v->next = w;
                    v->prev = w;
                    w->next = v;
                    w->prev = v;

                    // Each extreme has its own tie rule, so the two orderings are tested
                    // separately: for (3, 1) and (1, 2) the first point is min_yx but the second
                    // is min_xy.
                    if (dx < 0 || (dx == 0 && dy < 0)) {
                        result.min_xy = v;
                        result.max_xy = w;
                    } else {
                        result.min_xy = w;
                        result.max_xy = v;
                    }

                    if (dy < 0 || (dy == 0 && dx < 0)) {
                        result.min_yx = v;
                        result.max_yx = w;
                    } else {
                        result.min_yx = w;
                        result.max_yx = v;
                    }
                }

                HullEdge *e = make_edge_pair(v, w);
                e->link(e);
                v->edges = e;

                e = e->reverse;
                e->link(e);
                w->edges = e;
                return result;
            }

            // One vertex (or two equal ones: the second is dropped).
            v->edges = nullptr;
            v->next = v;
            v->prev = v;
            result.min_xy = v;
            result.max_xy = v;
            result.min_yx = v;
            result.max_yx = v;
            return result;
        }

        // For seven points from 0 the lower half is 0 to 2. If points 2, 3 and 4 are equal, the
        // upper half starts at 5. Without this skip a point could be in both halves, and
        // merge_hulls would get a zero vector for s.
        const int32_t split0 = p_start + n / 2;
        const GridPoint p = original_vertices[split0 - 1]->point;
        int32_t split1 = split0;
        while (split1 < p_end && original_vertices[split1]->point == p) {
            split1++; // duplicates of the last point of the lower half are dropped
        }

        result = build_partial_hull(p_start, split0);
        PartialHull hull1 = build_partial_hull(split1, p_end);
        merge_hulls(result, hull1);
        return result;
    }

    // Truncation toward zero, kept on the grid: a rounding excess never leaves it.
    static int32_t to_grid(real_t p_value) {
        // Has to come first: comparisons with NaN are false, so it would pass both limits and
        // reach a conversion whose result is undefined.
        if (p_value != p_value) {
            return 0;
        }
        if (p_value < -GRID_SIZE) {
            return -GRID_SIZE;
        }
        if (p_value > GRID_SIZE) {
            return GRID_SIZE;
        }
        return (int32_t)p_value;
    }

    // Needs at least one point, with finite coordinates and extent; convex_hull checks this
    // beforehand.
    void compute(const Vector3 *p_points, int32_t p_count) {
        Vector3 min = p_points[0];
        Vector3 max = p_points[0];
        for (int32_t i = 1; i < p_count; i++) {
            for (int axis = 0; axis < 3; axis++) {
                if (p_points[i].coord[axis] < min.coord[axis]) {
                    min.coord[axis] = p_points[i].coord[axis];
                }
                if (p_points[i].coord[axis] > max.coord[axis]) {
                    max.coord[axis] = p_points[i].coord[axis];
                }
            }
        }

        const Vector3 s = max - min;
        // The tie rules keep the three axes distinct, which the subtraction from 3 needs. An
        // extent of (2, 5, 1) gives max 1, min 2 and med 0; three equal extents give max 0, min 2
        // and med 1. The longest axis becomes grid y, the first sort key.
        max_axis = s.x < s.y ? (s.y < s.z ? 2 : 1) : (s.x < s.z ? 2 : 0);
        min_axis = s.x < s.y ? (s.x < s.z ? 0 : 2) : (s.y < s.z ? 1 : 2);
        med_axis = 3 - max_axis - min_axis;

        // The grid's handedness stays that of the input, so faces keep their outward sense.
        scaling = s / (real_t)GRID_SIZE;
        // Mapping med, max, min to x, y, z is a rotation when max follows med cyclically and a
        // mirroring otherwise. Negating all three steps cancels the mirroring: extent (5, 2, 1)
        // has med 1 and max 0, so its grid coordinates run from 0 down to -10216.
        if ((med_axis + 1) % 3 != max_axis) {
            scaling *= -1;
        }
        center = min;

        Vector3 inverse_scaling;
        for (int axis = 0; axis < 3; axis++) {
            const real_t step = scaling.coord[axis];
            // A flat axis has step 0. Using 0 as its inverse puts all points at grid coordinate 0
            // there instead of dividing by zero.
            real_t inverse = step != 0 ? (real_t)1 / step : 0;
            // A step below the float range's reciprocal: that axis is flat at this precision.
            if (!is_finite_real(inverse)) {
                inverse = 0;
            }
            inverse_scaling.coord[axis] = inverse;
        }

        LocalVector<GridPoint> points;
        points.resize((uint32_t)p_count);
        for (int32_t i = 0; i < p_count; i++) {
            const Vector3 q = (p_points[i] - center) * inverse_scaling;
            GridPoint &gp = points[(uint32_t)i];
            gp.x = to_grid(q[med_axis]);
            gp.y = to_grid(q[max_axis]);
            gp.z = to_grid(q[min_axis]);
            gp.index = i;
        }
        points.sort_custom<GridPointOrder>();

        original_vertices.resize((uint32_t)p_count);
        for (int32_t i = 0; i < p_count; i++) {
            HullVertex *v = vertex_pool.alloc();
            v->edges = nullptr;
            v->point = points[(uint32_t)i];
            v->copy = -1;
            original_vertices[(uint32_t)i] = v;
        }
        points.reset();

        // vertex_list is an outline vertex and so lies on the final hull; it is non-null because
        // there is at least one point.
        merge_stamp = -3;
        PartialHull hull = build_partial_hull(0, p_count);
        vertex_list = hull.min_xy;
    }

    ~HullBuilder() {
        vertex_pool.reset();
        edge_pool.reset();
    }
};

// -- 4. Extraction and conversion --------------------------------------------------------------------

int32_t number_vertex(HullVertex *p_vertex, LocalVector<HullVertex *> &r_numbered) {
    // Numbers are given in order of first contact, and the list doubles as the work queue of
    // extract, so a vertex's number equals its position in the output.
    if (p_vertex->copy < 0) {
        p_vertex->copy = (int32_t)r_numbered.size();
        r_numbered.push_back(p_vertex);
    }
    return p_vertex->copy;
}

// Walks the hull breadth-first along its edges, so vertices swallowed by merges get no number. It
// overwrites the copy fields of vertices and edges and therefore works once per built hull.
void extract(HullBuilder &p_builder, ConvexHullResult &r_result) {
    LocalVector<HullVertex *> numbered;
    number_vertex(p_builder.vertex_list, numbered);

    uint32_t copied = 0;
    while (copied < numbered.size()) {
        HullVertex *v = numbered[copied];
        r_result.vertices.push_back(p_builder.get_coordinates(v));

        HullEdge *first_edge = v->edges;
        if (first_edge) {
            int32_t first_copy = -1;
            int32_t prev_copy = -1;
            HullEdge *e = first_edge;
            do {
                if (e->copy < 0) {
                    // The two halves take neighbouring records, whichever is met first, so reverse
                    // can be a fixed offset. Both records are appended before references are
                    // taken, as growing the array may move it.
                    const int32_t k = (int32_t)r_result.edges.size();
                    r_result.edges.push_back(ResultEdge());
                    r_result.edges.push_back(ResultEdge());
                    e->copy = k;
                    e->reverse->copy = k + 1;
                    ResultEdge &c = r_result.edges[(uint32_t)k];
                    c.reverse = 1;
                    c.target_vertex = number_vertex(e->target, numbered);
                    ResultEdge &r = r_result.edges[(uint32_t)k + 1];
                    r.reverse = -1;
                    r.target_vertex = (int32_t)copied;
                }
                if (prev_copy >= 0) {
                    // Stores the way to the preceding ring edge. For a ring with records 0, 2 and
                    // 4, record 2 and record 4 each get -2, and after the loop record 0 gets +4,
                    // so following next gives 0, 4, 2 and back to 0.
                    r_result.edges[(uint32_t)e->copy].next = prev_copy - e->copy;
                } else {
                    first_copy = e->copy;
                }
                prev_copy = e->copy;
                e = e->next;
            } while (e != first_edge);
            r_result.edges[(uint32_t)first_copy].next = prev_copy - first_copy;
        }
        copied++;
    }

    // Second pass, finding faces. Each half-edge borders one face, so clearing the number of every
    // edge on a face's boundary makes sure the face is recorded once.
    for (uint32_t i = 0; i < copied; i++) {
        HullEdge *first_edge = numbered[i]->edges;
        if (!first_edge) {
            continue;
        }
        HullEdge *e = first_edge;
        do {
            if (e->copy >= 0) {
                r_result.faces.push_back(e->copy);
                HullEdge *f = e;
                do {
                    f->copy = -1;
                    f = f->reverse->prev;
                } while (f != e);
            }
            e = e->next;
        } while (e != first_edge);
    }
}

} // namespace

Error ConvexHullComputer::convex_hull(const Vector3 *p_points, int32_t p_count, Geometry::MeshData &r_mesh) {
    // The output is emptied first, so a call that fails its input checks leaves an empty mesh and
    // not the previous contents.
    r_mesh.faces.clear();
    r_mesh.edges.clear();
    r_mesh.vertices.clear();

    ERR_FAIL_COND_V(p_count < 0, FAILED);
    // An empty set fails without a message, unlike a negative count or a null pointer.
    if (p_count == 0) {
        return FAILED;
    }
    ERR_FAIL_NULL_V(p_points, FAILED);
    // The grid cannot hold a coordinate that is not finite, nor an extent that overflows: the
    // snapped coordinates would be meaningless (and their conversion undefined).
    Vector3 min = p_points[0];
    Vector3 max = p_points[0];
    // Starts at 0 although min and max already hold that point, because its coordinates need the
    // finiteness check too.
    for (int32_t i = 0; i < p_count; i++) {
        const Vector3 &p = p_points[i];
        ERR_FAIL_COND_V_MSG(!is_finite_real(p.x) || !is_finite_real(p.y) || !is_finite_real(p.z), FAILED,
                            "Convex hull points must have finite coordinates.");
        for (int axis = 0; axis < 3; axis++) {
            min.coord[axis] = MIN(min.coord[axis], p.coord[axis]);
            max.coord[axis] = MAX(max.coord[axis], p.coord[axis]);
        }
    }
    // Finite coordinates can still have an infinite difference: in single precision, -3e38 and
    // 3e38 are both finite but lie 6e38 apart.
    const Vector3 extent = max - min;
    ERR_FAIL_COND_V_MSG(!is_finite_real(extent.x) || !is_finite_real(extent.y) || !is_finite_real(extent.z), FAILED,
                        "Convex hull points must span a finite extent.");

    ConvexHullResult hull;
    {
        // The inner block releases the builder's pools before the mesh is filled; the extracted
        // records hold numbers and offsets, no pointers into them.
        HullBuilder builder;
        builder.compute(p_points, p_count);
        extract(builder, hull);
    }

    r_mesh.vertices = hull.vertices;

    // Each undirected edge once, from its record that runs from the lower to the higher vertex.
    ERR_FAIL_COND_V(r_mesh.edges.resize((int)(hull.edges.size() / 2)) != OK, ERR_OUT_OF_MEMORY);
    uint32_t edges_copied = 0;
    for (uint32_t i = 0; i < hull.edges.size(); i++) {
        const int32_t a = hull.edges[i].get_source_vertex();
        const int32_t b = hull.edges[i].target_vertex;
        // The two records of a pair have swapped ends, so this condition holds for one of them.
        // The array was sized at half the record count to match.
        if (a < b) {
            ERR_BREAK(edges_copied >= (uint32_t)r_mesh.edges.size());
            Geometry::MeshData::Edge &edge = r_mesh.edges.write[(int)edges_copied];
            edge.a = a;
            edge.b = b;
            edges_copied++;
        }
    }
    if (edges_copied != (uint32_t)r_mesh.edges.size()) {
        ERR_PRINT("Invalid edge count.");
    }

    const uint32_t face_count = hull.faces.size();
    ERR_FAIL_COND_V(r_mesh.faces.resize((int)face_count) != OK, ERR_OUT_OF_MEMORY);
    for (uint32_t i = 0; i < face_count; i++) {
        // The stored record is an arbitrary one of its face. Stepping from it returns to it after
        // one round, which ends the loop.
        const ResultEdge *e_start = &hull.edges[(uint32_t)hull.faces[i]];
        const ResultEdge *e = e_start;
        Geometry::MeshData::Face &face = r_mesh.faces.write[(int)i];
        do {
            face.indices.push_back(e->target_vertex);
            e = e->get_next_edge_of_face();
        } while (e != e_start);

        // A hull of two vertices has one face that runs along its edge and back. It stays in the
        // mesh with its two indices, but no plane is computed for it.
        if (face.indices.size() <= 2) {
            WARN_PRINT("Too few vertices per face.");
            continue;
        }

        // The walk runs counter-clockwise seen from outside; the mesh wants clockwise.
        int *indices = face.indices.ptrw();
        const int count = face.indices.size();
        // Reverses the order while the first index stays in place: with five indices 1 swaps with
        // 4 and 2 with 3, giving 0, 4, 3, 2, 1; with four only 1 and 3 swap.
        for (int j = 1; j < 1 + (count - 1) / 2; j++) {
            SWAP(indices[j], indices[count - j]);
        }

        const Vector3 &p0 = r_mesh.vertices[indices[0]];
        const Vector3 &p1 = r_mesh.vertices[indices[1]];
        const Vector3 &p2 = r_mesh.vertices[indices[2]];
        // With clockwise order this product points outwards: (0, 0, 0), (0, 1, 0), (1, 0, 0),
        // clockwise seen from +z, give (0, 0, 1). It comes from the snapped vertices, so it
        // matches the mesh and not the original input.
        Vector3 normal = (p0 - p2).cross(p0 - p1);
        normal.normalize();
        face.plane = Plane(normal, normal.dot(p0));
    }

    return OK;
}

// An empty vector has size 0 and returns FAILED before its data pointer is looked at.
Error ConvexHullComputer::convex_hull(const Vector<Vector3> &p_points, Geometry::MeshData &r_mesh) {
    return convex_hull(p_points.ptr(), p_points.size(), r_mesh);
}
