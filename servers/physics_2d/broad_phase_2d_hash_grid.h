#ifndef VEXEL_BROAD_PHASE_2D_HASH_GRID_H
#define VEXEL_BROAD_PHASE_2D_HASH_GRID_H

// The hashed-grid broad phase ("physics/2d/use_bvh" false). The plane is cut into square cells of
// "physics/2d/cell_size"; only occupied cells exist, chained in a fixed prime-sized bucket table.
// An element belongs to every cell its rectangle covers, and two elements sharing a cell form a
// pair (reference-counted per shared cell); a pair "touches", and the handlers hear of it, only
// while the rectangles overlap. An element too big for the grid (above the surface threshold,
// spanning more than MAX_GRID_CELLS cells, or not finite) stays out of it and pairs with every
// element. All pair work happens in move(); update() does nothing.
//
// Settings outside their sound range fall back to the defaults with an error: a cell size below 1
// (it divides every cell computation) and a table size outside the prime list (the table would
// have no bucket). Cell coordinates are clamped to 32 bits and walked with 64-bit counters; a query
// over more cells than a fixed bound tests the elements one by one instead.

#include "core/templates/map.h"
#include "servers/physics_2d/broad_phase_2d_sw.h"

class BroadPhase2DHashGrid : public BroadPhase2DSW {
public:
    // Rectangles spanning more cells than this are kept out of the grid; queries spanning more
    // cells than this, or segment walks longer than MAX_WALK_CELLS, test every element instead.
    static constexpr int64_t MAX_GRID_CELLS = 1 << 16;
    static constexpr int64_t MAX_WALK_CELLS = 1 << 20;

private:
    struct Element;
    // Maps of elements run in id order, so that a scene pairs (and so steps) the same way on every
    // run, wherever the records happen to be allocated.
    struct ById {
        _FORCE_INLINE_ bool operator()(const Element *p_a, const Element *p_b) const;
    };

    struct PairRecord {
        bool touching = false;
        uint32_t ref_count = 1;
        void *pair_data = nullptr;
    };

    struct Element {
        ID id = 0;
        CollisionObject2DSW *object = nullptr;
        bool _static = false;
        Rect2 aabb; // all zero: no rectangle, in no cell
        uint32_t mask_copy = 0;
        uint32_t layer_copy = 0;
        int subindex = 0;
        uint64_t query_mark = 0;
        Map<Element *, PairRecord *, ById> partners;
    };

    friend struct ById;

    struct CellKey {
        int32_t x = 0;
        int32_t y = 0;
        _FORCE_INLINE_ uint64_t key() const { return (uint64_t)(uint32_t)x | ((uint64_t)(uint32_t)y << 32); }
        _FORCE_INLINE_ uint32_t hash() const;
    };

    struct Cell {
        CellKey key;
        Map<Element *, uint32_t, ById> dynamic_members;
        Map<Element *, uint32_t, ById> static_members;
        Cell *next_in_bucket = nullptr;
    };

    struct CellRange {
        int64_t first_x, first_y, last_x, last_y;
        int64_t count() const { return (last_x - first_x + 1) * (last_y - first_y + 1); }
    };

    Map<ID, Element> elements;
    Map<Element *, uint32_t, ById> oversized_elements;
    ID last_id = 0;
    uint64_t query_counter = 1;
    int32_t cell_size = 128;
    int32_t large_threshold = 512;
    uint32_t bucket_count = 0;
    Cell **buckets = nullptr;

    PairCallback pair_callback = nullptr;
    void *pair_userdata = nullptr;
    UnpairCallback unpair_callback = nullptr;
    void *unpair_userdata = nullptr;

    CellRange _cells_of(const Rect2 &p_rect) const;
    bool _is_large(const Rect2 &p_rect) const;
    Cell *_find_cell(const CellKey &p_key) const;
    Cell *_make_cell(const CellKey &p_key);
    void _free_cell(Cell *p_cell);

    void _pair_attempt(Element *p_elem, Element *p_with);
    void _unpair_attempt(Element *p_elem, Element *p_with);
    void _join_grid(Element *p_elem, const Rect2 &p_rect, bool p_static, bool p_force);
    void _exit_grid(Element *p_elem, const Rect2 &p_rect, bool p_static, bool p_force);
    void _refresh_pairs(Element *p_elem);
    void _dissolve_all_pairs(Element *p_elem);

    // Calls p_on (element) for each element in the cell not yet seen by query p_q; false from it
    // stops the collection.
    template <class F> bool _collect_cell(const CellKey &p_key, uint64_t p_q, F &p_on);
    template <class F> void _walk_segment(const Vector2 &p_from, const Vector2 &p_to, F &p_on);
    template <class F> void _each_large(uint64_t p_q, F &p_on);

public:
    ID create(CollisionObject2DSW *p_object, int p_subindex, const Rect2 &p_aabb, bool p_static) override;
    void move(ID p_id, const Rect2 &p_aabb) override;
    void recheck_pairs(ID p_id) override;
    void set_static(ID p_id, bool p_static) override;
    void remove(ID p_id) override;

    CollisionObject2DSW *get_object(ID p_id) const override;
    bool is_static(ID p_id) const override;
    int get_subindex(ID p_id) const override;

    int cull_segment(const Vector2 &p_from, const Vector2 &p_to, CollisionObject2DSW **p_results, int p_max_results,
                     int *p_result_indices = nullptr) override;
    void visit_segment(const Vector2 &p_from, const Vector2 &p_to, SegmentVisitor p_visit, void *p_userdata) override;
    int cull_aabb(const Rect2 &p_aabb, CollisionObject2DSW **p_results, int p_max_results,
                  int *p_result_indices = nullptr) override;

    void set_pair_callback(PairCallback p_pair_callback, void *p_userdata) override;
    void set_unpair_callback(UnpairCallback p_unpair_callback, void *p_userdata) override;

    void update() override;

    // For tests: what the table was built with, how many pair records and cells exist.
    uint32_t get_bucket_count() const { return bucket_count; }
    int32_t get_cell_size() const { return cell_size; }
    int get_pair_record_count() const;
    int get_cell_count() const;

    static BroadPhase2DSW *create_instance();
    BroadPhase2DHashGrid();
    ~BroadPhase2DHashGrid();
};

bool BroadPhase2DHashGrid::ById::operator()(const Element *p_a, const Element *p_b) const {
    return p_a->id < p_b->id;
}

#endif // VEXEL_BROAD_PHASE_2D_HASH_GRID_H
