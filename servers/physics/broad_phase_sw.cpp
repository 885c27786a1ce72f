#include "servers/physics/broad_phase_sw.h"

#include "core/error/error_macros.h"
#include "servers/physics/shape_sw.h"

BroadPhaseSW::CreateFunction BroadPhaseSW::create_func = nullptr;

namespace {

// Finite, not inside out, and small enough that its products stay finite.
bool aabb_is_sound(const AABB &p_aabb) {
    return vector_is_finite(p_aabb.position) && vector_is_finite(p_aabb.size) && p_aabb.size.x >= 0 &&
           p_aabb.size.y >= 0 && p_aabb.size.z >= 0 && p_aabb.size.length_squared() < 1e30f &&
           p_aabb.position.length_squared() < 1e30f;
}

} // namespace

BroadPhaseSW::PairKey BroadPhaseSW::_pair_key(ID p_a, ID p_b) {
    if (p_a > p_b) {
        SWAP(p_a, p_b);
    }
    return PairKey{p_a, p_b};
}

BroadPhaseSW::ID BroadPhaseSW::create(CollisionObjectSW *p_object, int p_subindex, const AABB &p_aabb,
                                      bool p_static) {
    const ID id = ++last_id;
    Element element;
    element.owner = p_object;
    element.subindex = p_subindex;
    element.is_static = p_static;
    elements.set(id, element);
    move(id, p_aabb);
    return id;
}

void BroadPhaseSW::_unindex(ID p_id, Element &p_element) {
    if (p_element.indexed) {
        _index_remove(p_id);
        p_element.indexed = false;
    }
}

void BroadPhaseSW::move(ID p_id, const AABB &p_aabb) {
    Element *e = elements.getptr(p_id);
    ERR_FAIL_COND(!e);
    if (!aabb_is_sound(p_aabb)) {
        // A box that is not finite would keep the index from ordering anything: the entry keeps
        // no box until it gets a sound one.
        _unindex(p_id, *e);
        e->aabb = AABB();
        _unpair_all(p_id);
        return;
    }
    e->aabb = p_aabb;
    const AABB indexed_box = e->is_static ? p_aabb : p_aabb.grow(margin);
    if (!e->indexed) {
        _index_insert(p_id, indexed_box, e->is_static);
        e->indexed = true;
    } else if (!_index_encloses(p_id, p_aabb)) {
        _index_move(p_id, indexed_box, e->is_static);
    }
    if (!e->moved) {
        e->moved = true;
        moved.push_back(p_id);
    }
}

void BroadPhaseSW::set_static(ID p_id, bool p_static) {
    Element *e = elements.getptr(p_id);
    ERR_FAIL_COND(!e);
    if (e->is_static == p_static) {
        return;
    }
    e->is_static = p_static;
    const AABB box = e->aabb;
    const bool had_box = e->indexed;
    _unindex(p_id, *e);
    if (had_box) {
        move(p_id, box);
    }
}

BroadPhaseSW::Pair BroadPhaseSW::_take_pair(const PairKey &p_key) {
    const Pair pair = pairs.get(p_key);
    pairs.erase(p_key);
    const ID ends[2] = {p_key.a, p_key.b};
    for (int side = 0; side < 2; side++) {
        Element *e = elements.getptr(ends[side]);
        if (!e) {
            continue;
        }
        const ID other = ends[side ^ 1];
        for (uint32_t i = 0; i < e->partners.size(); i++) {
            if (e->partners[i] == other) {
                e->partners.remove_unordered(i);
                break;
            }
        }
    }
    return pair;
}

void BroadPhaseSW::_unpair_all(ID p_id) {
    const Element *e = elements.getptr(p_id);
    if (!e) {
        return;
    }
    LocalVector<ID> ended = e->partners;
    for (uint32_t i = 0; i < ended.size(); i++) {
        const PairKey key = _pair_key(p_id, ended[i]);
        if (!pairs.has(key)) {
            continue; // a handler already ended it
        }
        const Pair pair = _take_pair(key);
        const Element *a = elements.getptr(pair.a);
        const Element *b = elements.getptr(pair.b);
        if (a && b && unpair_callback) {
            unpair_callback(a->owner, a->subindex, b->owner, b->subindex, pair.data, unpair_userdata);
        }
    }
}

void BroadPhaseSW::remove(ID p_id) {
    Element *e = elements.getptr(p_id);
    ERR_FAIL_COND(!e);
    _unpair_all(p_id);
    e = elements.getptr(p_id);
    _unindex(p_id, *e);
    if (e->moved) {
        moved.erase(p_id);
    }
    elements.erase(p_id);
}

CollisionObjectSW *BroadPhaseSW::get_object(ID p_id) const {
    const Element *e = elements.getptr(p_id);
    ERR_FAIL_COND_V(!e, nullptr);
    return e->owner;
}

bool BroadPhaseSW::is_static(ID p_id) const {
    const Element *e = elements.getptr(p_id);
    ERR_FAIL_COND_V(!e, false);
    return e->is_static;
}

int BroadPhaseSW::get_subindex(ID p_id) const {
    const Element *e = elements.getptr(p_id);
    ERR_FAIL_COND_V(!e, -1);
    return e->subindex;
}

bool BroadPhaseSW::_test_pair(const Element &p_a, const Element &p_b) const {
    if (p_a.owner == p_b.owner || (p_a.is_static && p_b.is_static) || !p_a.indexed || !p_b.indexed) {
        return false;
    }
    return p_a.aabb.intersects_inclusive(p_b.aabb);
}

int BroadPhaseSW::_fill(const AABB *p_box, CollisionObjectSW **p_results, int p_max_results, int *p_result_indices) {
    int count = 0;
    for (uint32_t i = 0; i < scratch.size() && count < p_max_results; i++) {
        const Element &e = elements.get(scratch[i]);
        if (p_box && !e.aabb.intersects_inclusive(*p_box)) {
            continue;
        }
        p_results[count] = e.owner;
        if (p_result_indices) {
            p_result_indices[count] = e.subindex;
        }
        count++;
    }
    return count;
}

int BroadPhaseSW::cull_aabb(const AABB &p_aabb, CollisionObjectSW **p_results, int p_max_results,
                            int *p_result_indices) {
    if (p_max_results <= 0 || !aabb_is_sound(p_aabb)) {
        return 0;
    }
    scratch.clear();
    _index_cull(p_aabb, scratch);
    return _fill(&p_aabb, p_results, p_max_results, p_result_indices);
}

int BroadPhaseSW::cull_point(const Vector3 &p_point, CollisionObjectSW **p_results, int p_max_results,
                             int *p_result_indices) {
    return cull_aabb(AABB(p_point, Vector3()), p_results, p_max_results, p_result_indices);
}

int BroadPhaseSW::cull_segment(const Vector3 &p_from, const Vector3 &p_to, CollisionObjectSW **p_results,
                               int p_max_results, int *p_result_indices) {
    if (p_max_results <= 0 || !vector_is_finite(p_from) || !vector_is_finite(p_to)) {
        return 0;
    }
    scratch.clear();
    _index_cull_segment(p_from, p_to, scratch);
    // The index tested the segment against the boxes it holds; the exact boxes are tested by the
    // shapes themselves.
    return _fill(nullptr, p_results, p_max_results, p_result_indices);
}

void BroadPhaseSW::update() {
    _index_update();
    // Ended pairs first: any pair with a moved entry whose boxes no longer overlap, found through
    // the moved entries' partners (a pair of two moved entries once, from its lower id).
    LocalVector<PairKey> ended;
    for (uint32_t m = 0; m < moved.size(); m++) {
        const ID id = moved[m];
        const Element *e = elements.getptr(id);
        if (!e) {
            continue;
        }
        for (uint32_t i = 0; i < e->partners.size(); i++) {
            const ID other_id = e->partners[i];
            const Element &other = elements.get(other_id);
            if (other.moved && other_id < id) {
                continue;
            }
            if (!_test_pair(*e, other)) {
                ended.push_back(_pair_key(id, other_id));
            }
        }
    }
    for (uint32_t i = 0; i < ended.size(); i++) {
        if (!pairs.has(ended[i])) {
            continue; // a handler already ended it
        }
        const Pair pair = _take_pair(ended[i]);
        const Element *a = elements.getptr(pair.a);
        const Element *b = elements.getptr(pair.b);
        if (a && b && unpair_callback) {
            unpair_callback(a->owner, a->subindex, b->owner, b->subindex, pair.data, unpair_userdata);
        }
    }

    // New pairs of the moved entries, in the order they moved.
    LocalVector<ID> moved_now;
    SWAP(moved_now, moved);
    LocalVector<ID> found;
    for (uint32_t m = 0; m < moved_now.size(); m++) {
        const ID id = moved_now[m];
        Element *e = elements.getptr(id);
        if (!e) {
            continue;
        }
        e->moved = false;
        if (!e->indexed) {
            continue;
        }
        found.clear();
        _index_cull(e->aabb, found, e->is_static);
        for (uint32_t f = 0; f < found.size(); f++) {
            const ID other_id = found[f];
            if (other_id == id) {
                continue;
            }
            Element *other = elements.getptr(other_id);
            if (!other) {
                continue;
            }
            // Paired already: the shorter partner list tells (a wide static floor has many).
            const bool own_shorter = e->partners.size() <= other->partners.size();
            if ((own_shorter ? e->partners.find(other_id) : other->partners.find(id)) >= 0) {
                continue;
            }
            const PairKey key = _pair_key(id, other_id);
            const Element &a = key.a == id ? *e : *other;
            const Element &b = key.a == id ? *other : *e;
            if (!_test_pair(a, b)) {
                continue;
            }
            Pair pair;
            pair.a = key.a;
            pair.b = key.b;
            pair.data = pair_callback ? pair_callback(a.owner, a.subindex, b.owner, b.subindex, pair_userdata) : nullptr;
            pairs.set(key, pair);
            e->partners.push_back(other_id);
            other->partners.push_back(id);
        }
    }
}
