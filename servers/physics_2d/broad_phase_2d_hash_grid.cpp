/*
 * Finds which collision rectangles may touch by counting, for each pair of elements, the grid
 * cells they share, then comparing the real rectangles before telling the handlers. A change
 * enters through move(), which joins the new cells, leaves the old ones and finally refreshes the
 * touching state, so a pair that lasts through the move keeps its record. Cells, oversized
 * elements and pair records hold pointers into the element map, so an element must be unlinked
 * from all of them before it is erased. Queries walk cells, then the oversized elements, and use a
 * per-query mark to visit an element once.
 */
#include "servers/physics_2d/broad_phase_2d_hash_grid.h"

#include "core/config/project_settings.h"
#include "core/error/error_macros.h"
#include "core/math/math_funcs.h"
#include "servers/physics_2d/collision_object_2d_sw.h"

#include <cmath>

namespace {

const int32_t DEFAULT_CELL_SIZE = 128;
const int DEFAULT_TABLE_SIZE = 4096;

// The all-zero rectangle means "in no cell", so the test is exact. A zero-size rectangle anywhere
// but the origin is a real one and does join the grid.
_FORCE_INLINE_ bool is_no_rect(const Rect2 &p_r) {
    return p_r.position.x == 0 && p_r.position.y == 0 && p_r.size.x == 0 && p_r.size.y == 0;
}

// Exact comparison, so the smallest change counts as a move. A NaN equals nothing, so a rectangle
// holding one never takes the shortcut in move().
_FORCE_INLINE_ bool same_rect(const Rect2 &p_a, const Rect2 &p_b) {
    return p_a.position.x == p_b.position.x && p_a.position.y == p_b.position.y && p_a.size.x == p_b.size.x &&
           p_a.size.y == p_b.size.y;
}

// The far edges are checked too, because two finite values can add up to infinity: in 32-bit
// floats, position 3e38 plus size 3e38 overflows.
_FORCE_INLINE_ bool rect_is_finite(const Rect2 &p_r) {
    return Math::is_finite(p_r.position.x) && Math::is_finite(p_r.position.y) && Math::is_finite(p_r.size.x) &&
           Math::is_finite(p_r.size.y) && Math::is_finite(p_r.position.x + p_r.size.x) &&
           Math::is_finite(p_r.position.y + p_r.size.y);
}

// Strict: rectangles that share only an edge do not overlap. Written with positive comparisons so
// that a rectangle with a NaN overlaps nothing.
_FORCE_INLINE_ bool rects_overlap(const Rect2 &p_a, const Rect2 &p_b) {
    return p_a.position.x < p_b.position.x + p_b.size.x && p_b.position.x < p_a.position.x + p_a.size.x &&
           p_a.position.y < p_b.position.y + p_b.size.y && p_b.position.y < p_a.position.y + p_a.size.y;
}

// floor(v / s) as a cell coordinate, clamped to what a 32-bit key can name.
_FORCE_INLINE_ int64_t cell_coord(float p_v, float p_s) {
    // Floor, not a plain cast, keeps negative cells apart from cell 0: with cells of 128, -1 gives
    // floor(-0.0078) = -1, where a cast would give 0.
    const float f = std::floor(p_v / p_s);
    // Negated so that a NaN, which fails every comparison, lands here as well instead of reaching
    // the cast.
    if (!(f > -2147483648.0f)) {
        return INT32_MIN;
    }
    // As a float this bound rounds up to 2147483648, so anything that passes is at most 2147483520
    // and fits 32 bits.
    if (f >= 2147483647.0f) {
        return INT32_MAX;
    }
    return (int64_t)f;
}

// The fraction of the segment at which it enters the rectangle (0 when it starts inside).
bool segment_entry(const Rect2 &p_r, const Vector2 &p_from, const Vector2 &p_to, real_t &r_t) {
    real_t t_min = 0;
    real_t t_max = 1;
    for (int i = 0; i < 2; i++) {
        const real_t from = p_from[i];
        const real_t d = p_to[i] - from;
        const real_t lo = p_r.position[i];
        const real_t hi = lo + p_r.size[i];
        // A segment parallel to this axis would divide by zero; it is either within the extent for
        // its whole length or misses the rectangle.
        if (d == 0) {
            if (from < lo || from > hi) {
                return false;
            }
            continue;
        }
        real_t t0 = (lo - from) / d;
        real_t t1 = (hi - from) / d;
        // A segment running in the negative direction meets the far side first, so the two
        // fractions are put in order.
        if (t0 > t1) {
            SWAP(t0, t1);
        }
        t_min = MAX(t_min, t0);
        t_max = MIN(t_max, t1);
        if (t_min > t_max) {
            return false;
        }
    }
    r_t = t_min;
    return true;
}

} // namespace

// Mixes the packed 64-bit key down to 32 bits in unsigned arithmetic, where overflow simply wraps.
// Different cells can share a hash or a bucket, so _find_cell() compares the whole key.
uint32_t BroadPhase2DHashGrid::CellKey::hash() const {
    uint64_t k = key();
    k = (~k) + (k << 18);
    k = k ^ (k >> 31);
    k = k * 21;
    k = k ^ (k >> 11);
    k = k + (k << 6);
    k = k ^ (k >> 22);
    return (uint32_t)k;
}

// Both ends are inclusive, and a far edge lying exactly on a cell line takes in the next cell:
// with cells of 128, a rectangle from 0 to 128 covers cells 0 and 1. Such extra cells only create
// pair records; rects_overlap() still decides whether the pair touches.
BroadPhase2DHashGrid::CellRange BroadPhase2DHashGrid::_cells_of(const Rect2 &p_rect) const {
    const float s = (float)cell_size;
    CellRange r;
    r.first_x = cell_coord(p_rect.position.x, s);
    r.first_y = cell_coord(p_rect.position.y, s);
    r.last_x = cell_coord(p_rect.position.x + p_rect.size.x, s);
    r.last_y = cell_coord(p_rect.position.y + p_rect.size.y, s);
    return r;
}

// Depends only on the rectangle and on settings fixed in the constructor. _join_grid() and
// _exit_grid() rely on that: the same rectangle must take the same branch in both, or the counts
// would not cancel.
bool BroadPhase2DHashGrid::_is_large(const Rect2 &p_rect) const {
    if (!rect_is_finite(p_rect)) {
        return true;
    }
    const float s = (float)cell_size;
    // With cells of 128 and a threshold of 512, a square 22 cells wide gives about 496 and stays
    // in the grid, while one 23 cells wide gives about 542 and is large.
    const float surface = (p_rect.size.x / s * 1.01239812f) * (p_rect.size.y / s * 1.01239812f);
    if (surface > (float)large_threshold) {
        return true;
    }
    // Area says nothing about thin shapes. A rectangle of zero height, 10000000 wide and starting
    // at 0, has surface 0 but covers 78126 cells of 128, more than the 65536 allowed.
    return _cells_of(p_rect).count() > MAX_GRID_CELLS;
}

BroadPhase2DHashGrid::Cell *BroadPhase2DHashGrid::_find_cell(const CellKey &p_key) const {
    const uint64_t k = p_key.key();
    for (Cell *c = buckets[p_key.hash() % bucket_count]; c; c = c->next_in_bucket) {
        if (c->key.key() == k) {
            return c;
        }
    }
    return nullptr;
}

// The caller must have found no cell for this key. The new cell goes to the head of its chain, so
// a second one with the same key would hide the first from _find_cell().
BroadPhase2DHashGrid::Cell *BroadPhase2DHashGrid::_make_cell(const CellKey &p_key) {
    Cell *c = memnew(Cell);
    c->key = p_key;
    const uint32_t b = p_key.hash() % bucket_count;
    c->next_in_bucket = buckets[b];
    buckets[b] = c;
    return c;
}

// Expects a cell without members. The chain is singly linked, so the predecessor has to be
// searched for; a cell that is not in its chain is reported and left allocated.
void BroadPhase2DHashGrid::_free_cell(Cell *p_cell) {
    const uint32_t b = p_cell->key.hash() % bucket_count;
    if (buckets[b] == p_cell) {
        buckets[b] = p_cell->next_in_bucket;
    } else {
        Cell *px = buckets[b];
        while (px && px->next_in_bucket != p_cell) {
            px = px->next_in_bucket;
        }
        ERR_FAIL_COND_MSG(!px, "Continuing.");
        px->next_in_bucket = p_cell->next_in_bucket;
    }
    memdelete(p_cell);
}

// Adds one count to the pair, creating the record (which starts at 1) on first contact. No handler
// is called here: the record only says that the two are near each other, and _refresh_pairs()
// decides on touching. The filter uses the layer and mask copies, not the object's current values,
// so that _unpair_attempt() can later make the same decision.
void BroadPhase2DHashGrid::_pair_attempt(Element *p_elem, Element *p_with) {
    // Also drops an element meeting itself, which happens because _join_grid() adds it to the cell
    // before walking the members, and two shapes of one object.
    if (p_elem->object == p_with->object ||
        !((p_with->layer_copy & p_elem->mask_copy) || (p_with->mask_copy & p_elem->layer_copy))) {
        return;
    }
    Map<Element *, PairRecord *, ById>::Element *E = p_elem->partners.find(p_with);
    ERR_FAIL_COND(p_elem->_static && p_with->_static);
    if (E) {
        E->value()->ref_count++;
        return;
    }
    PairRecord *pr = memnew(PairRecord);
    p_elem->partners.insert(p_with, pr);
    p_with->partners.insert(p_elem, pr);
}

// Takes back one _pair_attempt(), so it has to run with the same layer and mask copies; otherwise
// a count would remain or a missing record would be reported. At zero the record is freed, after
// the unpair handler has received its data if the pair was touching.
void BroadPhase2DHashGrid::_unpair_attempt(Element *p_elem, Element *p_with) {
    if (p_elem->object == p_with->object ||
        !((p_with->layer_copy & p_elem->mask_copy) || (p_with->mask_copy & p_elem->layer_copy))) {
        return;
    }
    Map<Element *, PairRecord *, ById>::Element *E = p_elem->partners.find(p_with);
    ERR_FAIL_COND(!E);
    PairRecord *pr = E->value();
    pr->ref_count--;
    if (pr->ref_count > 0) {
        return;
    }
    if (pr->touching && unpair_callback) {
        unpair_callback(p_elem->object, p_elem->subindex, p_with->object, p_with->subindex, pr->pair_data,
                        unpair_userdata);
    }
    memdelete(pr);
    p_elem->partners.erase(E);
    p_with->partners.erase(p_elem);
}

// Adds one membership per covered cell and attempts a pair with the members there. In move() the
// old rectangle is still registered at this point, so a cell covered by both rectangles reaches
// count 2 and is skipped. p_force attempts the pairs in those cells as well, which is needed when
// the layers changed and the old attempts are about to be undone.
void BroadPhase2DHashGrid::_join_grid(Element *p_elem, const Rect2 &p_rect, bool p_static, bool p_force) {
    if (_is_large(p_rect)) {
        for (Map<ID, Element>::Element *E = elements.front(); E; E = E->next()) {
            Element *other = &E->value();
            // Two static elements never pair, so _pair_attempt() must not be called for them.
            if (other == p_elem || (p_elem->_static && other->_static)) {
                continue;
            }
            _pair_attempt(p_elem, other);
        }
        // Counted like cell membership: a move from one large rectangle to another goes to 2 here
        // and back to 1 in _exit_grid().
        oversized_elements[p_elem]++;
        return;
    }
    const CellRange r = _cells_of(p_rect);
    for (int64_t i = r.first_x; i <= r.last_x; i++) {
        for (int64_t j = r.first_y; j <= r.last_y; j++) {
            CellKey key;
            key.x = (int32_t)i;
            key.y = (int32_t)j;
            Cell *pb = _find_cell(key);
            if (!pb) {
                pb = _make_cell(key);
            }
            // A missing entry starts at 0, so a count of 1 after the increment means that the
            // element has just entered this cell.
            uint32_t &count = (p_static ? pb->static_members : pb->dynamic_members)[p_elem];
            count++;
            if (count != 1 && !p_force) {
                continue;
            }
            for (Map<Element *, uint32_t, ById>::Element *M = pb->dynamic_members.front(); M; M = M->next()) {
                _pair_attempt(p_elem, M->key());
            }
            // A static element looks only at the dynamic members; a dynamic one looks at both
            // maps.
            if (!p_static) {
                for (Map<Element *, uint32_t, ById>::Element *M = pb->static_members.front(); M; M = M->next()) {
                    _pair_attempt(p_elem, M->key());
                }
            }
        }
    }
    // Oversized elements are in no cell, so each join attempts them once, whatever the number of
    // cells; _exit_grid() takes that one attempt back in the same way.
    for (Map<Element *, uint32_t, ById>::Element *L = oversized_elements.front(); L; L = L->next()) {
        Element *large = L->key();
        if (large == p_elem || (large->_static && p_static)) {
            continue;
        }
        _pair_attempt(large, p_elem);
    }
}

// Mirrors _join_grid() and must get the rectangle, static flag, force flag and layer copies that
// match the attempts being undone. Moving from cells 0-1 to cells 1-2, the join made the counts 1,
// 2, 1; leaving 0-1 makes them 0, 1, 1, so only the pairs of cell 0 lose a count.
void BroadPhase2DHashGrid::_exit_grid(Element *p_elem, const Rect2 &p_rect, bool p_static, bool p_force) {
    if (_is_large(p_rect)) {
        for (Map<Element *, PairRecord *, ById>::Element *P = p_elem->partners.front(); P;) {
            // Fetched first, because the unpair may erase the entry being visited.
            Map<Element *, PairRecord *, ById>::Element *next = P->next();
            _unpair_attempt(p_elem, P->key());
            P = next;
        }
        Map<Element *, uint32_t, ById>::Element *O = oversized_elements.find(p_elem);
        if (O && --O->value() == 0) {
            oversized_elements.erase(O);
        }
        return;
    }
    const CellRange r = _cells_of(p_rect);
    for (int64_t i = r.first_x; i <= r.last_x; i++) {
        for (int64_t j = r.first_y; j <= r.last_y; j++) {
            CellKey key;
            key.x = (int32_t)i;
            key.y = (int32_t)j;
            Cell *pb = _find_cell(key);
            ERR_CONTINUE(!pb);
            Map<Element *, uint32_t, ById> &members = p_static ? pb->static_members : pb->dynamic_members;
            Map<Element *, uint32_t, ById>::Element *C = members.find(p_elem);
            // With p_force the pairs lose a count even in cells the element still occupies,
            // matching the extra attempts of the forced join.
            bool left = p_force;
            if (C && --C->value() == 0) {
                members.erase(C);
                left = true;
            }
            if (left) {
                for (Map<Element *, uint32_t, ById>::Element *M = pb->dynamic_members.front(); M; M = M->next()) {
                    _unpair_attempt(p_elem, M->key());
                }
                if (!p_static) {
                    for (Map<Element *, uint32_t, ById>::Element *M = pb->static_members.front(); M; M = M->next()) {
                        _unpair_attempt(p_elem, M->key());
                    }
                }
            }
            // Empty cells are freed at once, so only occupied cells exist. This has to come after
            // the member loops, which still read the cell.
            if (pb->dynamic_members.size() == 0 && pb->static_members.size() == 0) {
                _free_cell(pb);
            }
        }
    }
    for (Map<Element *, uint32_t, ById>::Element *L = oversized_elements.front(); L; L = L->next()) {
        Element *large = L->key();
        if (large == p_elem || (large->_static && p_static)) {
            continue;
        }
        _unpair_attempt(p_elem, large);
    }
}

// Brings the touching state of each partner in line with the real rectangles and calls a handler
// only when it changes. Here the object's current layers and masks are read, not the copies. The
// pair handler's return value is kept in the record and handed back to the unpair handler.
void BroadPhase2DHashGrid::_refresh_pairs(Element *p_elem) {
    for (Map<Element *, PairRecord *, ById>::Element *P = p_elem->partners.front(); P; P = P->next()) {
        Element *other = P->key();
        PairRecord *pr = P->value();
        const CollisionObject2DSW *a = p_elem->object;
        const CollisionObject2DSW *b = other->object;
        const bool overlaps = rects_overlap(p_elem->aabb, other->aabb) &&
                              ((a->get_collision_layer() & b->get_collision_mask()) ||
                               (b->get_collision_layer() & a->get_collision_mask()));
        if (overlaps && !pr->touching) {
            if (pair_callback) {
                pr->pair_data = pair_callback(p_elem->object, p_elem->subindex, other->object, other->subindex,
                                              nullptr, pair_userdata);
            }
            pr->touching = true;
        } else if (!overlaps && pr->touching) {
            if (unpair_callback) {
                unpair_callback(p_elem->object, p_elem->subindex, other->object, other->subindex, pr->pair_data,
                                unpair_userdata);
                pr->pair_data = nullptr;
            }
            pr->touching = false;
        }
    }
}

// Drops the records whatever their count. Both partners lose their link before the handler runs,
// and the record is freed after it, since the handler is given its data.
void BroadPhase2DHashGrid::_dissolve_all_pairs(Element *p_elem) {
    while (p_elem->partners.front()) {
        Map<Element *, PairRecord *, ById>::Element *P = p_elem->partners.front();
        Element *other = P->key();
        PairRecord *pr = P->value();
        p_elem->partners.erase(P);
        other->partners.erase(p_elem);
        if (pr->touching && unpair_callback) {
            unpair_callback(p_elem->object, p_elem->subindex, other->object, other->subindex, pr->pair_data,
                            unpair_userdata);
        }
        memdelete(pr);
    }
}

// Only registers the element: the rectangle and the static flag are ignored, so it starts dynamic
// and in no cell. The caller has to follow up with set_static() and move(). 0 is the failure
// result and never a valid id.
BroadPhase2DSW::ID BroadPhase2DHashGrid::create(CollisionObject2DSW *p_object, int p_subindex, const Rect2 &,
                                                bool) {
    ERR_FAIL_NULL_V(p_object, 0);
    // Ids are never reused: refuse rather than wrap onto a live one.
    ERR_FAIL_COND_V(last_id == 0xFFFFFFFF, 0);
    last_id++;
    Element &e = elements[last_id];
    e.id = last_id;
    e.object = p_object;
    e.subindex = p_subindex;
    e.mask_copy = p_object->get_collision_mask();
    e.layer_copy = p_object->get_collision_layer();
    return last_id;
}

// Joins the new cells before leaving the old ones, so the count of a pair that shares cells before
// and after does not fall to 0 in between, which would report it lost and found again. p_aabb may
// refer to e.aabb itself, as recheck_pairs() passes it, so e.aabb must stay unchanged until the
// end.
void BroadPhase2DHashGrid::move(ID p_id, const Rect2 &p_aabb) {
    Map<ID, Element>::Element *E = elements.find(p_id);
    ERR_FAIL_COND(!E);
    Element &e = E->value();
    const bool changed =
            e.mask_copy != e.object->get_collision_mask() || e.layer_copy != e.object->get_collision_layer();
    // Even with nothing to recount, the refresh is needed: a partner's layers may have changed
    // since the last comparison.
    if (same_rect(p_aabb, e.aabb) && !changed) {
        _refresh_pairs(&e);
        return;
    }
    const uint32_t old_mask = e.mask_copy;
    const uint32_t old_layer = e.layer_copy;
    if (!is_no_rect(p_aabb)) {
        e.mask_copy = e.object->get_collision_mask();
        e.layer_copy = e.object->get_collision_layer();
        _join_grid(&e, p_aabb, e._static, changed);
    }
    if (!is_no_rect(e.aabb)) {
        // The old copies undo exactly the attempts the old layers made.
        e.mask_copy = old_mask;
        e.layer_copy = old_layer;
        _exit_grid(&e, e.aabb, e._static, changed);
        // The join above counted with the new values, so the next exit needs them in the copies.
        e.mask_copy = e.object->get_collision_mask();
        e.layer_copy = e.object->get_collision_layer();
    }
    e.aabb = p_aabb;
    _refresh_pairs(&e);
}

void BroadPhase2DHashGrid::recheck_pairs(ID p_id) {
    Map<ID, Element>::Element *E = elements.find(p_id);
    ERR_FAIL_COND(!E);
    move(p_id, E->value().aabb);
}

// The exit has to see the old flag, which selects the member map and the pairs to undo, and the
// join the new one. Leaving comes first here, unlike in move(), so a touching pair that outlives
// the switch can be reported as lost and then as made again.
void BroadPhase2DHashGrid::set_static(ID p_id, bool p_static) {
    Map<ID, Element>::Element *E = elements.find(p_id);
    ERR_FAIL_COND(!E);
    Element &e = E->value();
    if (e._static == p_static) {
        return;
    }
    if (is_no_rect(e.aabb)) {
        e._static = p_static;
        return;
    }
    _exit_grid(&e, e.aabb, e._static, false);
    e._static = p_static;
    _join_grid(&e, e.aabb, e._static, false);
    _refresh_pairs(&e);
}

void BroadPhase2DHashGrid::remove(ID p_id) {
    Map<ID, Element>::Element *E = elements.find(p_id);
    ERR_FAIL_COND(!E);
    Element &e = E->value();
    if (!is_no_rect(e.aabb)) {
        _exit_grid(&e, e.aabb, e._static, false);
    }
    // A large element's pair with one that had no rectangle is counted unevenly: whatever pair is
    // left goes now, so that no partner keeps a record of an element that no longer exists.
    _dissolve_all_pairs(&e);
    // Must come before the element is erased: the map orders its keys by the id stored in the
    // element.
    oversized_elements.erase(&e);
    elements.erase(E);
}

// An unknown id prints an error and gives null; is_static() then gives false and get_subindex()
// gives -1.
CollisionObject2DSW *BroadPhase2DHashGrid::get_object(ID p_id) const {
    const Map<ID, Element>::Element *E = elements.find(p_id);
    ERR_FAIL_COND_V(!E, nullptr);
    return E->value().object;
}

bool BroadPhase2DHashGrid::is_static(ID p_id) const {
    const Map<ID, Element>::Element *E = elements.find(p_id);
    ERR_FAIL_COND_V(!E, false);
    return E->value()._static;
}

int BroadPhase2DHashGrid::get_subindex(ID p_id) const {
    const Map<ID, Element>::Element *E = elements.find(p_id);
    ERR_FAIL_COND_V(!E, -1);
    return E->value().subindex;
}

// An element covering four cells is met up to four times in a query; the mark lets p_on see it
// only the first time. Marks live on the elements and are shared by all queries, so one query must
// finish before the next begins.
template <class F> bool BroadPhase2DHashGrid::_collect_cell(const CellKey &p_key, uint64_t p_q, F &p_on) {
    Cell *c = _find_cell(p_key);
    if (!c) {
        return true;
    }
    for (int side = 0; side < 2; side++) {
        Map<Element *, uint32_t, ById> &members = side ? c->static_members : c->dynamic_members;
        for (Map<Element *, uint32_t, ById>::Element *M = members.front(); M; M = M->next()) {
            Element *e = M->key();
            if (e->query_mark == p_q) {
                continue;
            }
            e->query_mark = p_q;
            if (!p_on(e)) {
                return false;
            }
        }
    }
    return true;
}

template <class F> void BroadPhase2DHashGrid::_each_large(uint64_t p_q, F &p_on) {
    for (Map<Element *, uint32_t, ById>::Element *L = oversized_elements.front(); L; L = L->next()) {
        Element *e = L->key();
        if (e->query_mark == p_q) {
            continue;
        }
        e->query_mark = p_q;
        if (!p_on(e)) {
            return;
        }
    }
}

// Steps from cell to cell by always crossing the nearer cell line. With cells of 128, going from
// (10, 10) to (300, 10), next_x starts at 118 and next_y near 1.18e8, so the walk takes cells 0, 1
// and 2 in x and stops there. A segment of zero length visits nothing.
template <class F> void BroadPhase2DHashGrid::_walk_segment(const Vector2 &p_from, const Vector2 &p_to, F &p_on) {
    const uint64_t q = ++query_counter;
    Vector2 d = p_to - p_from;
    if (d.x == 0 && d.y == 0) {
        return;
    }
    if (!Math::is_finite(p_from.x) || !Math::is_finite(p_from.y) || !Math::is_finite(p_to.x) ||
        !Math::is_finite(p_to.y) || !Math::is_finite(d.x) || !Math::is_finite(d.y)) {
        return; // nothing to walk toward
    }
    const float s = (float)cell_size;
    int64_t pos_x = cell_coord(p_from.x, s);
    int64_t pos_y = cell_coord(p_from.y, s);
    const int64_t end_x = cell_coord(p_to.x, s);
    const int64_t end_y = cell_coord(p_to.y, s);
    // Each step enters a neighbour, so the walk needs no more steps than the cells between the
    // ends (plus the overshoot of the last one); longer walks test the elements one by one.
    const int64_t max_steps = (end_x > pos_x ? end_x - pos_x : pos_x - end_x) +
                              (end_y > pos_y ? end_y - pos_y : pos_y - end_y) + 2;
    if (max_steps > MAX_WALK_CELLS) {
        for (Map<ID, Element>::Element *E = elements.front(); E; E = E->next()) {
            Element *e = &E->value();
            e->query_mark = q;
            if (!p_on(e)) {
                return;
            }
        }
        return;
    }

    d.normalize();
    // A zero component would divide by zero below; a tiny one puts the next line on that axis so
    // far off that the other axis is crossed first.
    if (d.x == 0) {
        d.x = 0.000001f;
    }
    if (d.y == 0) {
        d.y = 0.000001f;
    }
    const int step_x = d.x < 0 ? -1 : 1;
    const int step_y = d.y < 0 ? -1 : 1;
    const float delta_x = s / Math::abs(d.x);
    const float delta_y = s / Math::abs(d.y);
    // The distance along the segment to the first cell line. The cell number is widened to double
    // because a float cannot hold each whole number above 16777216, and the +1 could be lost.
    float next_x = (float)(d.x >= 0 ? (((double)pos_x + 1) * s - p_from.x) / d.x : ((double)pos_x * s - p_from.x) / d.x);
    float next_y = (float)(d.y >= 0 ? (((double)pos_y + 1) * s - p_from.y) / d.y : ((double)pos_y * s - p_from.y) / d.y);

    CellKey key;
    key.x = (int32_t)pos_x;
    key.y = (int32_t)pos_y;
    if (!_collect_cell(key, q, p_on)) {
        return;
    }
    bool reached_x = false;
    bool reached_y = false;
    for (int64_t steps = 0; steps < max_steps; steps++) {
        if (next_x < next_y) {
            next_x += delta_x;
            pos_x += step_x;
        } else {
            next_y += delta_y;
            pos_y += step_y;
        }
        // Compared with >= or <= because the walk may step past the end on one axis before it
        // arrives on the other.
        reached_x = reached_x || (step_x > 0 ? pos_x >= end_x : pos_x <= end_x);
        reached_y = reached_y || (step_y > 0 ? pos_y >= end_y : pos_y <= end_y);
        // An overshoot at the border of the 32-bit range can leave it by one, so the key is
        // clamped before the cast.
        key.x = (int32_t)CLAMP(pos_x, (int64_t)INT32_MIN, (int64_t)INT32_MAX);
        key.y = (int32_t)CLAMP(pos_y, (int64_t)INT32_MIN, (int64_t)INT32_MAX);
        if (!_collect_cell(key, q, p_on)) {
            return;
        }
        if (reached_x && reached_y) {
            break;
        }
    }
    _each_large(q, p_on);
}

int BroadPhase2DHashGrid::cull_segment(const Vector2 &p_from, const Vector2 &p_to, CollisionObject2DSW **p_results,
                                       int p_max_results, int *p_result_indices) {
    int n = 0;
    // Returning false once the array is full ends the whole walk. The check comes before the
    // write, so no index reaches p_max_results.
    const auto store = [&](Element *p_e) {
        if (n >= p_max_results) {
            return false;
        }
        if (rect_is_finite(p_e->aabb) && p_e->aabb.intersects_segment(p_from, p_to)) {
            p_results[n] = p_e->object;
            if (p_result_indices) {
                p_result_indices[n] = p_e->subindex;
            }
            n++;
        }
        return true;
    };
    if (p_max_results > 0) {
        _walk_segment(p_from, p_to, store);
    }
    return n;
}

// The visitor returns the fraction of the segment that still matters, and clip can only shrink.
// After it returns 0.4, an element entered at 0.5 is skipped. Elements arrive in cell order, not
// sorted by entry, so the walk goes on and a nearer one can still follow.
void BroadPhase2DHashGrid::visit_segment(const Vector2 &p_from, const Vector2 &p_to, SegmentVisitor p_visit,
                                         void *p_userdata) {
    real_t clip = 1;
    const auto visit = [&](Element *p_e) {
        real_t t;
        if (rect_is_finite(p_e->aabb) && segment_entry(p_e->aabb, p_from, p_to, t) && t <= clip) {
            const real_t wanted = p_visit(p_e->object, p_e->subindex, p_userdata);
            clip = MIN(clip, wanted);
        }
        return true;
    };
    _walk_segment(p_from, p_to, visit);
}

// Uses the strict overlap test, so elements that only share an edge with p_aabb are left out.
// Oversized elements come last and are the first to be missing when the array fills up.
int BroadPhase2DHashGrid::cull_aabb(const Rect2 &p_aabb, CollisionObject2DSW **p_results, int p_max_results,
                                    int *p_result_indices) {
    const uint64_t q = ++query_counter;
    int n = 0;
    if (p_max_results <= 0 || !rect_is_finite(p_aabb)) {
        return 0;
    }
    const auto store = [&](Element *p_e) {
        if (n >= p_max_results) {
            return false;
        }
        if (rects_overlap(p_aabb, p_e->aabb)) {
            p_results[n] = p_e->object;
            if (p_result_indices) {
                p_result_indices[n] = p_e->subindex;
            }
            n++;
        }
        return true;
    };
    const CellRange r = _cells_of(p_aabb);
    if (r.count() > MAX_GRID_CELLS) {
        for (Map<ID, Element>::Element *E = elements.front(); E && n < p_max_results; E = E->next()) {
            E->value().query_mark = q;
            store(&E->value());
        }
        return n;
    }
    for (int64_t i = r.first_x; i <= r.last_x; i++) {
        for (int64_t j = r.first_y; j <= r.last_y; j++) {
            CellKey key;
            key.x = (int32_t)i;
            key.y = (int32_t)j;
            if (!_collect_cell(key, q, store)) {
                return n;
            }
        }
    }
    _each_large(q, store);
    return n;
}

void BroadPhase2DHashGrid::set_pair_callback(PairCallback p_pair_callback, void *p_userdata) {
    pair_callback = p_pair_callback;
    pair_userdata = p_userdata;
}

void BroadPhase2DHashGrid::set_unpair_callback(UnpairCallback p_unpair_callback, void *p_userdata) {
    unpair_callback = p_unpair_callback;
    unpair_userdata = p_userdata;
}

void BroadPhase2DHashGrid::update() {
}

// Each record sits in the partner maps of both its elements, hence the halving.
int BroadPhase2DHashGrid::get_pair_record_count() const {
    int count = 0;
    for (const Map<ID, Element>::Element *E = elements.front(); E; E = E->next()) {
        count += E->value().partners.size();
    }
    return count / 2;
}

int BroadPhase2DHashGrid::get_cell_count() const {
    int count = 0;
    for (uint32_t b = 0; b < bucket_count; b++) {
        for (const Cell *c = buckets[b]; c; c = c->next_in_bucket) {
            count++;
        }
    }
    return count;
}

BroadPhase2DSW *BroadPhase2DHashGrid::create_instance() {
    return memnew(BroadPhase2DHashGrid);
}

BroadPhase2DHashGrid::BroadPhase2DHashGrid() {
    ProjectSettings *settings = ProjectSettings::get_singleton();
    const int64_t table_size = (int64_t)GLOBAL_DEF("physics/2d/bp_hash_table_size", DEFAULT_TABLE_SIZE);
    settings->set_custom_property_info("physics/2d/bp_hash_table_size",
                                       PropertyInfo(Variant::INT, "physics/2d/bp_hash_table_size", PROPERTY_HINT_RANGE,
                                                    "0,8192,1,or_greater"));
    // The largest listed prime must stay above the setting, or the table would get no bucket.
    if (table_size < 0 || table_size >= 1610612741) {
        ERR_PRINT("\"physics/2d/bp_hash_table_size\" must be between 0 and 1610612740; using " +
                  itos(DEFAULT_TABLE_SIZE) + ".");
        bucket_count = Math::larger_prime(DEFAULT_TABLE_SIZE);
    } else {
        bucket_count = Math::larger_prime((uint32_t)table_size);
    }
    // The chains end at null, so each bucket must be cleared before the first lookup.
    buckets = memnew_arr(Cell *, bucket_count);
    for (uint32_t i = 0; i < bucket_count; i++) {
        buckets[i] = nullptr;
    }

    const int64_t size = (int64_t)GLOBAL_DEF("physics/2d/cell_size", DEFAULT_CELL_SIZE);
    settings->set_custom_property_info(
            "physics/2d/cell_size",
            PropertyInfo(Variant::INT, "physics/2d/cell_size", PROPERTY_HINT_RANGE, "0,512,1,or_greater"));
    // The editor hint lets 0 through, but it would be a divisor in _cells_of(), so it falls back
    // to 128 here.
    if (size < 1 || size > INT32_MAX) {
        ERR_PRINT("\"physics/2d/cell_size\" must be 1 or more; using " + itos(DEFAULT_CELL_SIZE) + ".");
        cell_size = DEFAULT_CELL_SIZE;
    } else {
        cell_size = (int32_t)size;
    }
    const int64_t threshold = (int64_t)GLOBAL_DEF("physics/2d/large_object_surface_threshold_in_cells", 512);
    settings->set_custom_property_info("physics/2d/large_object_surface_threshold_in_cells",
                                       PropertyInfo(Variant::INT, "physics/2d/large_object_surface_threshold_in_cells",
                                                    PROPERTY_HINT_RANGE, "0,1024,1,or_greater"));
    // Clamped so that a huge setting does not wrap when narrowed. With 0, even a rectangle the
    // size of one cell counts as large.
    large_threshold = (int32_t)CLAMP(threshold, (int64_t)INT32_MIN, (int64_t)INT32_MAX);
}

// Frees cells and records without calling the unpair handler. The elements are cleared last,
// because the oversized map and the partner maps point into them.
BroadPhase2DHashGrid::~BroadPhase2DHashGrid() {
    for (uint32_t b = 0; b < bucket_count; b++) {
        Cell *c = buckets[b];
        while (c) {
            Cell *next = c->next_in_bucket;
            memdelete(c);
            c = next;
        }
    }
    memdelete_arr(buckets);
    // Every pair record is shared by two partners: the one with the lower id frees it.
    for (Map<ID, Element>::Element *E = elements.front(); E; E = E->next()) {
        for (Map<Element *, PairRecord *, ById>::Element *P = E->value().partners.front(); P; P = P->next()) {
            if (P->key()->id > E->value().id) {
                memdelete(P->value());
            }
        }
    }
    oversized_elements.clear();
    elements.clear();
}
