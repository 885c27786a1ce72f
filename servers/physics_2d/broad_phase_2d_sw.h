#ifndef VEXEL_BROAD_PHASE_2D_SW_H
#define VEXEL_BROAD_PHASE_2D_SW_H

// The broad phase of a 2D space: one element per enabled shape of each collision object, found by
// box. When two elements' boxes start to overlap the pair handler is called and its result kept as
// the pair's datum; when they stop (or one is removed) the unpair handler gets that datum back.
// Ids start at 1; 0 names no element.

#include "core/math/rect2.h"
#include "core/math/vector2.h"
#include "core/typedefs.h"

class CollisionObject2DSW;

class BroadPhase2DSW {
public:
    typedef BroadPhase2DSW *(*CreateFunction)();
    static CreateFunction create_func;

    typedef uint32_t ID;

    typedef void *(*PairCallback)(CollisionObject2DSW *p_object_A, int p_subindex_A, CollisionObject2DSW *p_object_B,
                                  int p_subindex_B, void *p_pair_data, void *p_user_data);
    typedef void (*UnpairCallback)(CollisionObject2DSW *p_object_A, int p_subindex_A,
                                   CollisionObject2DSW *p_object_B, int p_subindex_B, void *p_pair_data,
                                   void *p_user_data);

    // 0 when the element cannot be made (reported).
    virtual ID create(CollisionObject2DSW *p_object, int p_subindex, const Rect2 &p_aabb, bool p_static) = 0;
    virtual void move(ID p_id, const Rect2 &p_aabb) = 0;
    virtual void recheck_pairs(ID p_id) = 0;
    virtual void set_static(ID p_id, bool p_static) = 0;
    virtual void remove(ID p_id) = 0;

    virtual CollisionObject2DSW *get_object(ID p_id) const = 0;
    virtual bool is_static(ID p_id) const = 0;
    virtual int get_subindex(ID p_id) const = 0;

    // Static elements first; at most p_max_results entries.
    virtual int cull_segment(const Vector2 &p_from, const Vector2 &p_to, CollisionObject2DSW **p_results,
                             int p_max_results, int *p_result_indices = nullptr) = 0;
    virtual int cull_aabb(const Rect2 &p_aabb, CollisionObject2DSW **p_results, int p_max_results,
                          int *p_result_indices = nullptr) = 0;

    // Calls p_visit for each element whose box the segment reaches, static elements first, with
    // no cap on their number. p_visit answers the fraction of the segment (0 at p_from, 1 at p_to)
    // beyond which nothing more is wanted: elements whose boxes begin beyond the smallest answer
    // so far are skipped. A nearest-hit query answers its best hit's fraction; 1 keeps everything.
    typedef real_t (*SegmentVisitor)(CollisionObject2DSW *p_object, int p_subindex, void *p_userdata);
    virtual void visit_segment(const Vector2 &p_from, const Vector2 &p_to, SegmentVisitor p_visit,
                               void *p_userdata) = 0;

    virtual void set_pair_callback(PairCallback p_pair_callback, void *p_userdata) = 0;
    virtual void set_unpair_callback(UnpairCallback p_unpair_callback, void *p_userdata) = 0;

    // Reports the pairs of the elements moved since the last update.
    virtual void update() = 0;

    virtual ~BroadPhase2DSW() {}
};

#endif // VEXEL_BROAD_PHASE_2D_SW_H
