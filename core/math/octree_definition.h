/*
 * Keeps boxes in a tree of cubes and serves two uses from it: overlap queries, and a running
 * account of which boxes meet. Elements and pair records live in two maps and are tied to each
 * other and to the octants by raw pointers, so an octant's lists, an element's octant_owners and
 * its pair_list have to change together. Changes go through _insert_element and the removal
 * helpers, which only adjust meeting counts; _element_check_pairs then compares the real boxes and
 * runs the callbacks. Removal has to cover the octants that insertion counted, or a record would
 * outlive its meetings. Queries share one walk, _cull, which takes a box test and a receiver for
 * the hits.
 */
#ifndef VEXEL_OCTREE_DEFINITION_H
#define VEXEL_OCTREE_DEFINITION_H

// Octree: a loose octree of boxes with owners that also tracks which elements may pair.
//
// An element goes down from the root into every child its box touches until the octant's edge is
// less than four times its largest extent, so it sits in at most eight octants of one level.
// Elements that share octants (or that meet in a subtree) get a pair record whose count is the
// number of such meetings; the record goes at zero. The pair callback runs when a record's boxes
// start to intersect (checked on insertion and on every move), the unpair callback when they stop
// or when an intersecting record goes. A 64-bit pass counter stamps elements and octants so each
// walk visits each once without clearing flags.
//
// Boxes that no root under 1e15 can enclose (NaN, infinite or huge) are refused after a report:
// the element then stays out of the tree and has no pairs.

#include "core/error/error_macros.h"
#include "core/math/aabb.h"
#include "core/math/geometry.h"
#include "core/os/memory.h"
#include "core/templates/list.h"
#include "core/templates/local_vector.h"
#include "core/templates/map.h"

template <class T> class Octree {
public:
    // Ids are handed out from next_id, which starts at 1, so 0 stays free as create's failure
    // answer until the 32-bit counter wraps.
    typedef uint32_t OctreeElementID;
    // The returned pointer is stored in the pair record and passed on to the unpair callback and
    // to visit_overlapping_pairs. The octree neither reads through it nor frees it.
    typedef void *(*PairCallback)(void *p_userdata, OctreeElementID p_id_a, T *p_owner_a, int p_subindex_a,
                                  OctreeElementID p_id_b, T *p_owner_b, int p_subindex_b);
    typedef void (*UnpairCallback)(void *p_userdata, OctreeElementID p_id_a, T *p_owner_a, int p_subindex_a,
                                   OctreeElementID p_id_b, T *p_owner_b, int p_subindex_b, void *p_pair_data);

private:
    struct OctreeElement;
    struct OctreePair;

    // children_count mirrors the filled slots of children, and parent_index is the slot this
    // octant fills in its parent, -1 for a root. Unlinking an empty octant depends on both being
    // right.
    struct Octant {
        AABB aabb; // a cube
        uint64_t last_pass = 0;
        Octant *parent = nullptr;
        Octant *children[8] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
        int children_count = 0;
        int parent_index = -1;
        // The lists are separate because a static element is compared with pairable_elements only:
        // two static elements never get a record, whatever their masks say.
        List<OctreeElement *> pairable_elements;
        List<OctreeElement *> static_elements;
    };

    // E is the element's node in the octant's list, so leaving the octant needs no search. Which
    // of the two lists it belongs to follows from the element's pairable flag.
    struct OctantOwner {
        Octant *octant = nullptr;
        typename List<OctreeElement *>::Element *E = nullptr;
    };

    struct OctreeElement {
        Octree *octree = nullptr;
        T *owner = nullptr;
        int subindex = 0;
        // Decides which octant list holds the element, so it may change only while octant_owners
        // is empty.
        bool pairable = false;
        // One direction is enough for a pair: an element of type 2 and mask 0 pairs with one of
        // type 1 and mask 2, because 2 & 2 is not zero.
        uint32_t pair_mask = 0;
        uint32_t pair_type = 0;
        uint64_t last_pass = 0;
        OctreeElementID _id = 0;
        // The lowest octant that has all of the element's octants at or below it; with a single
        // octant it is that octant. A move that changes octants starts its climb here.
        Octant *common_parent = nullptr;
        AABB aabb;
        // The union of the boxes of the element's octants. While a moved box stays inside it, the
        // element keeps its octants.
        AABB container_aabb;
        List<OctreePair *> pair_list;
        List<OctantOwner> octant_owners;
    };

    // One record stands for both orders of the two elements. It can exist while the boxes are
    // apart, and intersecting holds the state last reported. eA and eB are the record's nodes in
    // the two pair_lists, for unlinking without a search.
    struct OctreePair {
        int ref_count = 0;
        bool intersecting = false;
        OctreeElement *A = nullptr;
        OctreeElement *B = nullptr;
        void *pair_data = nullptr;
        typename List<OctreePair *>::Element *eA = nullptr;
        typename List<OctreePair *>::Element *eB = nullptr;
    };

    typedef uint64_t OctreePairKey;

    // Octants and pair records keep pointers to the values in these two maps, so a value must not
    // change its address before it is erased.
    Map<OctreeElementID, OctreeElement> elements_by_id;
    Map<OctreePairKey, OctreePair> pairs_by_key;
    PairCallback pair_callback = nullptr;
    UnpairCallback unpair_callback = nullptr;
    void *callback_userdata = nullptr;
    OctreeElementID next_id = 1;
    // Raised before a walk and never reset. Stamps start at 0 and the counter at 1, so new
    // elements and octants count as not yet visited.
    uint64_t pass = 1;
    float unit_size = 1.0f;
    Octant *root = nullptr;
    int octant_count = 0;
    // Counts the records whose intersecting flag is set, not all records.
    int pair_count = 0;
    int element_limit = 0;

    // The larger id goes into the high 32 bits, so the order of the arguments does not matter: ids
    // 3 and 7 give (7 << 32) | 3 either way.
    static OctreePairKey _pair_key(OctreeElementID p_a, OctreeElementID p_b) {
        return p_a > p_b ? ((uint64_t)p_a << 32) | p_b : ((uint64_t)p_b << 32) | p_a;
    }

    OctreeElement *_find(OctreeElementID p_id) {
        typename Map<OctreeElementID, OctreeElement>::Element *E = elements_by_id.find(p_id);
        return E ? &E->value() : nullptr;
    }
    const OctreeElement *_find(OctreeElementID p_id) const {
        const typename Map<OctreeElementID, OctreeElement>::Element *E = elements_by_id.find(p_id);
        return E ? &E->value() : nullptr;
    }

    // Bits 0, 1 and 2 of the index choose the upper half on x, y and z. In a cube of edge 8 at the
    // origin, index 5 (binary 101) gives a cube of edge 4 at (4, 0, 4). The child knows its parent
    // but is not yet in the parent's children, so the caller has to link or delete it.
    Octant *_child_of(Octant *p_octant, int p_index) {
        Octant *child = memnew(Octant);
        const float half = p_octant->aabb.size.x * 0.5f;
        child->aabb.position = p_octant->aabb.position;
        child->aabb.size = Vector3(half, half, half);
        for (int axis = 0; axis < 3; axis++) {
            if (p_index & (1 << axis)) {
                child->aabb.position[axis] += half;
            }
        }
        child->parent = p_octant;
        child->parent_index = p_index;
        return child;
    }

    // Returns whether the root now encloses the box; it cannot for NaN or boxes beyond 1e15.
    bool _ensure_valid_root(const AABB &p_aabb) {
        if (!root) {
            // The first root is grown as a plain box and made once at its final size, so no chain
            // of empty octants comes with it.
            AABB base(Vector3(), Vector3(unit_size, unit_size, unit_size));
            while (!base.encloses(p_aabb)) {
                // No cube encloses a NaN box, so the loop needs this cap to end. The root is still
                // made at the size reached, and the false result lets _place clear it away through
                // _optimize.
                if ((double)base.size.x > 1e15) {
                    ERR_PRINT("Condition \"base.size.x > 1e15\" is true. Octree upper size limit reached, does the "
                              "AABB supplied contain NAN?");
                    break;
                }
                // Doubles upward when the far end is no farther from zero than the near corner,
                // else downward, so the cube spreads to both sides by turns. From 0..1 it becomes
                // -1..1, then -1..3, then -5..3.
                if (Math::abs(base.position.x + base.size.x) <= Math::abs(base.position.x)) {
                    base.size *= 2.0f;
                } else {
                    base.position -= base.size;
                    base.size *= 2.0f;
                }
            }
            root = memnew(Octant);
            root->aabb = base;
            octant_count++;
            return base.encloses(p_aabb);
        }
        AABB base = root->aabb;
        while (!base.encloses(p_aabb)) {
            if ((double)base.size.x > 1e15) {
                ERR_PRINT("Condition \"base.size.x > 1e15\" is true. Octree upper size limit reached, does the AABB "
                          "supplied contain NAN?");
                return false;
            }
            // The old root becomes a child of the new one, so octant pointers held by elements
            // stay good. Growing upward leaves it in the low corner, slot 0; growing downward
            // leaves it in the high corner, slot 7, with all three axis bits set.
            Octant *grown = memnew(Octant);
            if (Math::abs(base.position.x + base.size.x) <= Math::abs(base.position.x)) {
                base.size *= 2.0f;
                grown->children[0] = root;
                root->parent_index = 0;
            } else {
                base.position -= base.size;
                base.size *= 2.0f;
                grown->children[7] = root;
                root->parent_index = 7;
            }
            grown->aabb = base;
            grown->children_count = 1;
            root->parent = grown;
            root = grown;
            octant_count++;
        }
        return true;
    }

    // Counts one meeting and makes the record on the first. No boxes are compared here: a new
    // record starts as not intersecting, and _element_check_pairs has to run afterwards to report
    // it.
    void _pair_reference(OctreeElement *p_A, OctreeElement *p_B) {
        // Elements of the same owner do not pair. A null owner is exempt, so two elements without
        // owners can.
        if (p_A == p_B || (p_A->owner && p_A->owner == p_B->owner)) {
            return;
        }
        if (!(p_A->pair_type & p_B->pair_mask) && !(p_B->pair_type & p_A->pair_mask)) {
            return;
        }
        const OctreePairKey key = _pair_key(p_A->_id, p_B->_id);
        typename Map<OctreePairKey, OctreePair>::Element *E = pairs_by_key.find(key);
        if (E) {
            E->value().ref_count++;
            return;
        }
        E = pairs_by_key.insert(key, OctreePair());
        ERR_FAIL_COND(!E);
        OctreePair &pair = E->value();
        pair.ref_count = 1;
        pair.A = p_A;
        pair.B = p_B;
        pair.eA = p_A->pair_list.push_back(&pair);
        pair.eB = p_B->pair_list.push_back(&pair);
    }

    // p_A is the element being moved or removed: it comes first in the unpair report.
    void _pair_unreference(OctreeElement *p_A, OctreeElement *p_B) {
        // Owner and masks need no test here: a pair that was refused on insertion has no record,
        // so the lookup finds nothing and the call has no effect.
        if (p_A == p_B) {
            return;
        }
        typename Map<OctreePairKey, OctreePair>::Element *E = pairs_by_key.find(_pair_key(p_A->_id, p_B->_id));
        if (!E) {
            return;
        }
        OctreePair &pair = E->value();
        pair.ref_count--;
        if (pair.ref_count > 0) {
            return;
        }
        _dissolve(E, p_A, p_B);
    }

    // The callback runs while the record is still linked, and the record is used again after it,
    // so the callback must not change the octree. It can also run in the middle of a _pair_element
    // walk; a cull started from it would raise pass, and elements already done would be uncounted
    // again.
    void _dissolve(typename Map<OctreePairKey, OctreePair>::Element *p_E, OctreeElement *p_first,
                   OctreeElement *p_second) {
        OctreePair &pair = p_E->value();
        if (pair.intersecting) {
            if (unpair_callback) {
                unpair_callback(callback_userdata, p_first->_id, p_first->owner, p_first->subindex, p_second->_id,
                                p_second->owner, p_second->subindex, pair.pair_data);
            }
            pair_count--;
        }
        pair.A->pair_list.erase(pair.eA);
        pair.B->pair_list.erase(pair.eB);
        pairs_by_key.erase(p_E);
    }

    // Compares each record's boxes with the state last reported, so a callback runs only on a
    // change. The next node is read after the callback, which therefore must not add or drop
    // records. It has to follow every change of the element's box or octants, or the reports go
    // stale.
    void _element_check_pairs(OctreeElement *p_element) {
        for (typename List<OctreePair *>::Element *E = p_element->pair_list.front(); E; E = E->next()) {
            OctreePair *pair = E->get();
            const bool meet = pair->A->aabb.intersects_inclusive(pair->B->aabb);
            if (meet && !pair->intersecting) {
                if (pair_callback) {
                    pair->pair_data = pair_callback(callback_userdata, pair->A->_id, pair->A->owner,
                                                    pair->A->subindex, pair->B->_id, pair->B->owner,
                                                    pair->B->subindex);
                }
                pair_count++;
                pair->intersecting = true;
            } else if (!meet && pair->intersecting) {
                if (unpair_callback) {
                    // The sides come in the record's order here, while _dissolve puts the leaving
                    // element first. An unpair callback can thus see them swapped against the pair
                    // call.
                    unpair_callback(callback_userdata, pair->A->_id, pair->A->owner, pair->A->subindex, pair->B->_id,
                                    pair->B->owner, pair->B->subindex, pair->pair_data);
                }
                pair_count--;
                pair->intersecting = false;
            }
        }
    }

    // Pairs (or unpairs) the element with every element of the subtree once, by the pass stamp.
    void _pair_element(OctreeElement *p_element, Octant *p_octant, bool p_reference) {
        // The stamp holds an element that spans several octants of this subtree to one count. That
        // agrees with the opposite order of arrival: a smaller element coming later passes the
        // octant above this subtree once and counts one meeting there. The caller has to raise
        // pass first.
        for (int which = 0; which < 2; which++) {
            if (which == 1 && !p_element->pairable) {
                break;
            }
            List<OctreeElement *> &list = which == 0 ? p_octant->pairable_elements : p_octant->static_elements;
            for (typename List<OctreeElement *>::Element *E = list.front(); E; E = E->next()) {
                OctreeElement *other = E->get();
                if (other->last_pass == pass) {
                    continue;
                }
                if (other != p_element) {
                    if (p_reference) {
                        _pair_reference(p_element, other);
                    } else {
                        _pair_unreference(p_element, other);
                    }
                }
                other->last_pass = pass;
            }
        }
        p_octant->last_pass = pass;
        for (int i = 0; i < 8; i++) {
            if (p_octant->children[i]) {
                _pair_element(p_element, p_octant->children[i], p_reference);
            }
        }
    }

    // Needs no stamps, because an octant lists an element at most once. The element itself may be
    // in the list; both pair functions ignore it.
    void _pair_with_lists(OctreeElement *p_element, Octant *p_octant, bool p_reference) {
        for (int which = 0; which < 2; which++) {
            if (which == 1 && !p_element->pairable) {
                break;
            }
            List<OctreeElement *> &list = which == 0 ? p_octant->pairable_elements : p_octant->static_elements;
            for (typename List<OctreeElement *>::Element *E = list.front(); E; E = E->next()) {
                if (p_reference) {
                    _pair_reference(p_element, E->get());
                } else {
                    _pair_unreference(p_element, E->get());
                }
            }
        }
    }

    // Lists the element here or sends it on to the children it touches, counting the meetings of
    // each octant it passes. A null common_parent on the first call marks that no octant holds the
    // element yet.
    void _insert_element(OctreeElement *p_element, Octant *p_octant) {
        // The 1.01 keeps an exact fit from sinking one level too far. With a longest extent of 1,
        // edge 8 gives 1.01 > 2, false, so it goes down; edge 4 gives 1.01 > 1, true, so it stays.
        // An octant reached by this size test has an edge of at least 2.02 extents, so the box
        // touches at most two per axis, eight in all.
        const float element_size = (float)((double)p_element->aabb.get_longest_axis_size() * 1.01);
        List<OctreeElement *> &list = p_element->pairable ? p_octant->pairable_elements : p_octant->static_elements;
        // An octant of edge 0 (halved past the smallest float) takes any element, which bounds the descent.
        if (list.size() < element_limit || element_size > (p_octant->aabb.size.x * 0.25f) ||
            p_octant->aabb.size.x <= 0.0f) {
            OctantOwner owner;
            owner.octant = p_octant;
            owner.E = list.push_back(p_element);
            p_element->octant_owners.push_back(owner);
            // The first octant sets both fields afresh; later ones only widen the container.
            if (!p_element->common_parent) {
                p_element->common_parent = p_octant;
                p_element->container_aabb = p_octant->aabb;
            } else {
                p_element->container_aabb.merge_with(p_octant->aabb);
            }
            // Elements already below came down through this octant before this one was listed, so
            // they are counted now. Each owning octant gets its own pass, because an element
            // reaching into two of them counts once for each.
            if (p_octant->children_count > 0) {
                pass++;
                for (int i = 0; i < 8; i++) {
                    if (p_octant->children[i]) {
                        _pair_element(p_element, p_octant->children[i], true);
                    }
                }
            }
        } else {
            // Has to be read before the recursion, which sets common_parent. Only octants on the
            // way to the first placement see null. As the calls return, the highest of these that
            // split writes last, so common_parent ends up above all of the element's octants.
            const bool candidate = p_element->common_parent == nullptr;
            int splits = 0;
            for (int i = 0; i < 8; i++) {
                if (p_octant->children[i]) {
                    if (p_octant->children[i]->aabb.intersects_inclusive(p_element->aabb)) {
                        _insert_element(p_element, p_octant->children[i]);
                        splits++;
                    }
                    continue;
                }
                // The child is built to get its box and dropped again if the element does not
                // touch it, so octants appear only on the way to an element.
                Octant *child = _child_of(p_octant, i);
                if (!child->aabb.intersects_inclusive(p_element->aabb)) {
                    memdelete(child);
                    continue;
                }
                p_octant->children[i] = child;
                p_octant->children_count++;
                octant_count++;
                _insert_element(p_element, child);
                splits++;
            }
            if (candidate && splits > 1) {
                p_element->common_parent = p_octant;
            }
        }
        // Runs for octants the element merely passes through as well, which is how it meets larger
        // elements held higher up.
        _pair_with_lists(p_element, p_octant, true);
    }

    // Climbs from p_octant to just below p_limit, or through the root when that is null, taking
    // back the meetings of each octant and freeing empty ones. The element must already be off
    // p_octant's list. A true result means p_octant itself is gone, since a parent cannot be empty
    // before its child has left.
    bool _remove_element_pair_and_remove_empty_octants(OctreeElement *p_element, Octant *p_octant,
                                                       Octant *p_limit = nullptr) {
        bool deleted = false;
        while (p_octant && p_octant != p_limit) {
            bool unpaired = false;
            // Two octants of one element can share ancestors; the stamp lets each be uncounted
            // once in a pass.
            if (p_octant->last_pass != pass) {
                _pair_with_lists(p_element, p_octant, false);
                p_octant->last_pass = pass;
                unpaired = true;
            }
            Octant *parent = p_octant->parent;
            bool removed = false;
            if (p_octant->children_count == 0 && p_octant->pairable_elements.empty() &&
                p_octant->static_elements.empty()) {
                if (p_octant == root) {
                    root = nullptr;
                } else {
                    ERR_FAIL_INDEX_V(p_octant->parent_index, 8, deleted);
                    parent->children[p_octant->parent_index] = nullptr;
                    parent->children_count--;
                }
                memdelete(p_octant);
                octant_count--;
                removed = true;
                deleted = true;
            }
            // An octant already handled in this pass ends the climb, unless it was just freed.
            // Then its parent may have lost its last child and has to be looked at again.
            if (!unpaired && !removed) {
                break;
            }
            p_octant = parent;
        }
        return deleted;
    }

    // Empties the subtree counts below each octant first, then climbs from it. As every octant
    // starts a new pass, a shared ancestor can be uncounted more than once; the record then goes
    // sooner, and later calls find none. That works only because the element leaves entirely,
    // whereas move needs exact counts.
    void _remove_element(OctreeElement *p_element) {
        pass++;
        for (typename List<OctantOwner>::Element *I = p_element->octant_owners.front(); I; I = I->next()) {
            Octant *o = I->get().octant;
            pass++;
            for (int i = 0; i < 8; i++) {
                if (o->children[i]) {
                    _pair_element(p_element, o->children[i], false);
                }
            }
            (p_element->pairable ? o->pairable_elements : o->static_elements).erase(I->get().E);
            _remove_element_pair_and_remove_empty_octants(p_element, o);
        }
        p_element->octant_owners.clear();
        const bool remaining = !p_element->pair_list.empty();
        ERR_FAIL_COND(remaining);
    }

    // Undoes root growth: a root that lists nothing and has one child gives way to that child,
    // again and again, and one with no child leaves an empty tree. An element's common_parent is
    // not lost this way, since it lists the element or has two children leading to it.
    void _optimize() {
        while (root && root->children_count < 2 && root->pairable_elements.empty() && root->static_elements.empty()) {
            Octant *new_root = nullptr;
            if (root->children_count == 1) {
                for (int i = 0; i < 8; i++) {
                    if (root->children[i]) {
                        new_root = root->children[i];
                        root->children[i] = nullptr;
                        break;
                    }
                }
                ERR_FAIL_COND(!new_root);
                // Climbs stop at a null parent, so the new root must not keep a pointer to the
                // freed one.
                new_root->parent = nullptr;
                new_root->parent_index = -1;
            }
            memdelete(root);
            octant_count--;
            root = new_root;
        }
    }

    // Puts an element with a box into the tree, or leaves it out when no root can hold the box.
    void _place(OctreeElement *p_element) {
        // The reset makes _insert_element start a new common_parent and container. If the box is
        // refused, _optimize takes back the levels the root grew for nothing.
        p_element->common_parent = nullptr;
        if (!_ensure_valid_root(p_element->aabb)) {
            _optimize();
            return;
        }
        _insert_element(p_element, root);
        _element_check_pairs(p_element);
    }

    // The walk behind the culls: each element once per pass, static before pairable, children 0 to 7.
    template <class Test, class Emit> bool _cull(Octant *p_octant, const Test &p_test, uint32_t p_mask, const Emit &p_emit) {
        // An octant's box is tested before its subtree is entered, except for the starting octant.
        // An element whose pair_type is 0 shares no bit with any mask, so no cull finds it, and 0
        // is create's default type.
        for (int which = 0; which < 2; which++) {
            List<OctreeElement *> &list = which == 0 ? p_octant->static_elements : p_octant->pairable_elements;
            for (typename List<OctreeElement *>::Element *E = list.front(); E; E = E->next()) {
                OctreeElement *e = E->get();
                if (e->last_pass == pass || !(e->pair_type & p_mask) || !p_test(e->aabb)) {
                    continue;
                }
                e->last_pass = pass;
                // A false from p_emit ends the whole walk, since each level of the recursion
                // passes it on.
                if (!p_emit(e)) {
                    return false;
                }
            }
        }
        for (int i = 0; i < 8; i++) {
            if (p_octant->children[i] && p_test(p_octant->children[i]->aabb) &&
                !_cull(p_octant->children[i], p_test, p_mask, p_emit)) {
                return false;
            }
        }
        return true;
    }

    // Writes owners, so an owner with several elements can appear several times. A result equal to
    // p_result_max may mean that further hits were left out. Culls write the shared stamps, so two
    // of them must not run at once on one octree.
    template <class Test>
    int _cull_into(const Test &p_test, T **p_result_array, int p_result_max, int *p_subindex_array, uint32_t p_mask) {
        if (!root || p_result_max <= 0) {
            return 0;
        }
        pass++;
        int count = 0;
        _cull(root, p_test, p_mask, [&](OctreeElement *e) {
            p_result_array[count] = e->owner;
            if (p_subindex_array) {
                p_subindex_array[count] = e->subindex;
            }
            // Stops as soon as the array is full: with a limit of 2, the second hit gives 2 < 2,
            // false, and no third is written.
            return ++count < p_result_max;
        });
        return count;
    }

    // Appends to r_ids without clearing it first.
    template <class Test> void _cull_ids(const Test &p_test, LocalVector<OctreeElementID> &r_ids) {
        if (!root) {
            return;
        }
        pass++;
        _cull(root, p_test, 0xFFFFFFFF, [&](OctreeElement *e) {
            r_ids.push_back(e->_id);
            return true;
        });
    }

    // Both ends are inclusive, so a point on a face shared by two boxes is in both.
    static bool _has_point(const AABB &p_aabb, const Vector3 &p_point) {
        const Vector3 end = p_aabb.position + p_aabb.size;
        return p_aabb.position.x <= p_point.x && p_point.x <= end.x && p_aabb.position.y <= p_point.y &&
               p_point.y <= end.y && p_aabb.position.z <= p_point.z && p_point.z <= end.z;
    }

public:
    // A box without surface gives an element that is known by its id but is in no octant, and so
    // has no pairs and no hits until move gives it a box. The pair callback can run inside this
    // call, before the caller has the id.
    OctreeElementID create(T *p_owner, const AABB &p_aabb = AABB(), int p_subindex = 0, bool p_pairable = false,
                           uint32_t p_pairable_type = 0, uint32_t p_pairable_mask = 1) {
        const OctreeElementID id = next_id++;
        typename Map<OctreeElementID, OctreeElement>::Element *E = elements_by_id.insert(id, OctreeElement());
        ERR_FAIL_COND_V(!E, 0);
        OctreeElement &e = E->value();
        e.octree = this;
        e._id = id;
        e.owner = p_owner;
        e.subindex = p_subindex;
        e.pairable = p_pairable;
        e.pair_type = p_pairable_type;
        e.pair_mask = p_pairable_mask;
        e.aabb = p_aabb;
        if (!p_aabb.has_no_surface()) {
            _place(&e);
        }
        return id;
    }

    // Leaving the tree, entering it and staying in the same octants each end early. Only a change
    // of octants needs the steps from the root check on.
    void move(OctreeElementID p_id, const AABB &p_aabb) {
        OctreeElement *E = _find(p_id);
        ERR_FAIL_COND(!E);
        OctreeElement &e = *E;
        // "In the tree" stands for "has a surface" so that a refused box counts as none.
        const bool old_has_surf = !e.octant_owners.empty();
        const bool new_has_surf = !p_aabb.has_no_surface();

        if (old_has_surf && !new_has_surf) {
            _remove_element(&e);
            e.common_parent = nullptr;
            // The stored box becomes the default one, not p_aabb, and get_aabb answers it from
            // then on.
            e.aabb = AABB();
            _optimize();
            return;
        }
        if (!old_has_surf) {
            if (new_has_surf) {
                e.aabb = p_aabb;
                _place(&e);
            }
            return;
        }
        // The octants still cover the box, so only the overlaps can have changed. A box that
        // shrinks in place therefore stays in its larger octants.
        if (e.container_aabb.encloses(p_aabb)) {
            e.aabb = p_aabb;
            _element_check_pairs(&e);
            return;
        }

        AABB combined = e.aabb;
        combined.merge_with(p_aabb);
        // Growth adds octants above the old root, so it has to come before the climb along the
        // parent links.
        _ensure_valid_root(combined);

        ERR_FAIL_COND(e.octant_owners.front() == nullptr);
        // The old places are copied because the insertion below fills octant_owners anew.
        List<OctantOwner> owners = e.octant_owners;
        Octant *common_parent = e.common_parent;
        ERR_FAIL_COND(!common_parent);

        pass++;
        // Starting at the first ancestor that encloses the new box leaves the counts from octants
        // above it untouched.
        while (common_parent && !common_parent->aabb.encloses(p_aabb)) {
            common_parent = common_parent->parent;
        }
        ERR_FAIL_COND(!common_parent);

        e.octant_owners.clear();
        e.common_parent = nullptr;
        e.aabb = p_aabb;
        // The new places are taken before the old ones are given up. A pair that meets in both
        // goes from 1 to 2 and back to 1, so its record and pair data survive. Removing first
        // would drop it to 0 and send an unpair and a new pair.
        _insert_element(&e, common_parent);

        // One pass covers all the old octants, so an ancestor they share is uncounted once, just
        // as it was counted once.
        pass++;
        for (typename List<OctantOwner>::Element *F = owners.front(); F;) {
            typename List<OctantOwner>::Element *N = F->next();
            Octant *o = F->get().octant;
            (e.pairable ? o->pairable_elements : o->static_elements).erase(F->get().E);
            // The insertion began at common_parent, so the climb includes it and stops before its
            // parent. common_parent is not freed, as the new places are in or below it. Octants
            // that are freed leave the list, because the next loop reads those that remain.
            if (_remove_element_pair_and_remove_empty_octants(&e, o, common_parent->parent)) {
                owners.erase(F);
            }
            F = N;
        }
        for (typename List<OctantOwner>::Element *F = owners.front(); F; F = F->next()) {
            Octant *o = F->get().octant;
            // Gives back the meetings with elements below an old octant, with a pass for each
            // octant as on insertion.
            pass++;
            for (int i = 0; i < 8; i++) {
                if (o->children[i]) {
                    _pair_element(&e, o->children[i], false);
                }
            }
        }
        _element_check_pairs(&e);
        _optimize();
    }

    // A real change takes the element out and puts it back, so a pair that intersects before and
    // after gets an unpair and then a new pair call.
    void set_pairable(OctreeElementID p_id, bool p_pairable = false, uint32_t p_pairable_type = 0,
                      uint32_t p_pairable_mask = 0) {
        OctreeElement *E = _find(p_id);
        ERR_FAIL_COND(!E);
        OctreeElement &e = *E;
        if (p_pairable == e.pairable && e.pair_type == p_pairable_type && e.pair_mask == p_pairable_mask) {
            return;
        }
        // Has to come before the new values are stored: removal uses pairable to pick the list the
        // element is in.
        if (!e.octant_owners.empty()) {
            _remove_element(&e);
        }
        e.pairable = p_pairable;
        e.pair_type = p_pairable_type;
        e.pair_mask = p_pairable_mask;
        e.common_parent = nullptr;
        if (!e.aabb.has_no_surface()) {
            _place(&e);
        }
    }

    void erase(OctreeElementID p_id) {
        typename Map<OctreeElementID, OctreeElement>::Element *E = elements_by_id.find(p_id);
        ERR_FAIL_COND(!E);
        OctreeElement &e = E->value();
        if (!e.octant_owners.empty()) {
            _remove_element(&e);
        }
        // Records that outlived the removal would point at a freed element: dissolve them now.
        while (!e.pair_list.empty()) {
            OctreePair *pair = e.pair_list.front()->get();
            OctreeElement *other = pair->A == &e ? pair->B : pair->A;
            _dissolve(pairs_by_key.find(_pair_key(pair->A->_id, pair->B->_id)), &e, other);
        }
        // Comes after the records are gone, because dissolving them reads this element's id, owner
        // and subindex.
        elements_by_id.erase(E);
        _optimize();
    }

    T *get(OctreeElementID p_id) const {
        const OctreeElement *E = _find(p_id);
        ERR_FAIL_COND_V(!E, nullptr);
        return E->owner;
    }
    bool is_pairable(OctreeElementID p_id) const {
        const OctreeElement *E = _find(p_id);
        ERR_FAIL_COND_V(!E, false);
        return E->pairable;
    }
    int get_subindex(OctreeElementID p_id) const {
        const OctreeElement *E = _find(p_id);
        ERR_FAIL_COND_V(!E, -1);
        return E->subindex;
    }
    AABB get_aabb(OctreeElementID p_id) const {
        const OctreeElement *E = _find(p_id);
        ERR_FAIL_COND_V(!E, AABB());
        return E->aabb;
    }
    bool has(OctreeElementID p_id) const { return _find(p_id) != nullptr; }

    // Calls p_visit(owner A, subindex A, owner B, subindex B, pair data) for each pair of the
    // element whose boxes overlap, A being the element whose insertion made the record; the visitor
    // may replace the pair data, and must not change the octree. Nothing for an unknown id.
    template <class F> void visit_overlapping_pairs(OctreeElementID p_id, F p_visit) {
        OctreeElement *E = _find(p_id);
        if (!E) {
            return;
        }
        for (typename List<OctreePair *>::Element *I = E->pair_list.front(); I; I = I->next()) {
            OctreePair *pair = I->get();
            if (pair->intersecting) {
                p_visit(pair->A->owner, pair->A->subindex, pair->B->owner, pair->B->subindex, pair->pair_data);
            }
        }
    }

    int cull_aabb(const AABB &p_aabb, T **p_result_array, int p_result_max, int *p_subindex_array = nullptr,
                  uint32_t p_mask = 0xFFFFFFFF) {
        return _cull_into([&](const AABB &b) { return b.intersects_inclusive(p_aabb); }, p_result_array,
                          p_result_max, p_subindex_array, p_mask);
    }
    int cull_segment(const Vector3 &p_from, const Vector3 &p_to, T **p_result_array, int p_result_max,
                     int *p_subindex_array = nullptr, uint32_t p_mask = 0xFFFFFFFF) {
        return _cull_into([&](const AABB &b) { return b.intersects_segment(p_from, p_to); }, p_result_array,
                          p_result_max, p_subindex_array, p_mask);
    }
    int cull_point(const Vector3 &p_point, T **p_result_array, int p_result_max, int *p_subindex_array = nullptr,
                   uint32_t p_mask = 0xFFFFFFFF) {
        return _cull_into([&](const AABB &b) { return _has_point(b, p_point); }, p_result_array, p_result_max,
                          p_subindex_array, p_mask);
    }
    // Boxes that meet the convex: behind no plane, and not wholly past the convex's corner points
    // on one axis. No corner points (an open or empty plane set) finds nothing.
    int cull_convex(const Vector<Plane> &p_convex, T **p_result_array, int p_result_max,
                    uint32_t p_mask = 0xFFFFFFFF) {
        if (p_convex.size() == 0) {
            return 0;
        }
        // The corner points are worked out once and used for every box test of the walk.
        const Vector<Vector3> points = Geometry::convex_points_from_planes(p_convex.ptr(), p_convex.size(), 1e-5f);
        if (points.size() == 0) {
            return 0;
        }
        return _cull_into(
            [&](const AABB &b) { return b.intersects_convex(p_convex.ptr(), p_convex.size(), points.ptr(), points.size()); },
            p_result_array, p_result_max, nullptr, p_mask);
    }
    // The same walks, answering element ids without a cap.
    void cull_aabb_ids(const AABB &p_aabb, LocalVector<OctreeElementID> &r_ids) {
        _cull_ids([&](const AABB &b) { return b.intersects_inclusive(p_aabb); }, r_ids);
    }
    void cull_segment_ids(const Vector3 &p_from, const Vector3 &p_to, LocalVector<OctreeElementID> &r_ids) {
        _cull_ids([&](const AABB &b) { return b.intersects_segment(p_from, p_to); }, r_ids);
    }

    // One userdata serves both callbacks, so the pointer given last, here or in
    // set_unpair_callback, reaches both. Pairs that already intersect are not reported to a
    // callback set later.
    void set_pair_callback(PairCallback p_callback, void *p_userdata) {
        pair_callback = p_callback;
        callback_userdata = p_userdata;
    }
    void set_unpair_callback(UnpairCallback p_callback, void *p_userdata) {
        unpair_callback = p_callback;
        callback_userdata = p_userdata;
    }
    // An octant takes elements of any size while the list concerned is shorter than this; 0 leaves
    // the choice to size. It affects later insertions only.
    void set_element_limit(int p_limit) { element_limit = p_limit; }
    int get_element_limit() const { return element_limit; }

    int get_octant_count() const { return octant_count; }
    int get_pair_count() const { return pair_count; }
    // Includes records whose boxes do not meet, so it can exceed get_pair_count.
    int get_pair_record_count() const { return pairs_by_key.size(); }
    // The root's box, all zeros without a root.
    AABB get_root_aabb() const { return root ? root->aabb : AABB(); }
    // The octants holding the element, as boxes (for tests of the placement).
    void get_octant_boxes(OctreeElementID p_id, LocalVector<AABB> &r_boxes) const {
        const OctreeElement *E = _find(p_id);
        ERR_FAIL_COND(!E);
        for (const typename List<OctantOwner>::Element *I = E->octant_owners.front(); I; I = I->next()) {
            r_boxes.push_back(I->get().octant->aabb);
        }
    }

    // Zero, negative and NaN sizes fail the comparison and become 1, since doubling needs a
    // positive edge to start from.
    explicit Octree(float p_unit_size = 1.0f) : unit_size(p_unit_size > 0.0f ? p_unit_size : 1.0f) {}

    // Only octants need freeing by hand; elements and records go with their maps. Pair data of
    // intersecting pairs is not handed back, so a user who must release it has to erase the
    // elements first.
    ~Octree() {
        // Depth first, with an explicit stack; no callback runs.
        LocalVector<Octant *> stack;
        if (root) {
            stack.push_back(root);
        }
        while (stack.size()) {
            Octant *o = stack[stack.size() - 1];
            stack.resize(stack.size() - 1);
            for (int i = 0; i < 8; i++) {
                if (o->children[i]) {
                    stack.push_back(o->children[i]);
                }
            }
            memdelete(o);
        }
    }

    // Elements, records and octants point at each other inside this object, so a member-wise copy
    // would share its octants and free them twice.
    Octree(const Octree &) = delete;
    Octree &operator=(const Octree &) = delete;
};

#endif // VEXEL_OCTREE_DEFINITION_H
