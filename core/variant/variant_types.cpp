/*
 * Binds each listed payload type and its storage kind to a row of plain function pointers, so that
 * a caller knowing just a Variant's type reaches code written for the C++ type inside. Release,
 * copy and assignment work on the Variant itself; the other columns unwrap the payload through
 * value() and let overload resolution pick the function. Containers recurse through Variant's
 * _hash, _hash_compare and _stringify, handing down a chain of VisitGuards that live on the call
 * stack. The operations do not check types: the row used must be that of the type held, and for
 * two operands both must hold it.
 */
#include "core/variant/variant_types.h"

// Variant's per-type operation table, one row per type generated from VEXEL_VARIANT_TYPES: release,
// copy and assignment by storage kind; zero test, hash, key equality, the evaluator's same-type
// equality and text per type. Variant's own functions dispatch through it (variant.cpp, variant_op.cpp).
//
// Sections:
//   1. Helpers of the hashes, key matches and texts
//   2. The operations, by column
//   3. The table

#include <cmath>
#include <cstddef>
#include <type_traits>

#include "core/object/object.h"
#include "core/object/object_rc.h"
#include "core/object/reference.h"
#include "core/templates/hashfuncs.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/variant/variant.h"

// -- 1. Helpers ----------------------------------------------------------------------------------------

namespace {

// One djb2 step over a real: both zeros hash alike, and every NaN.
_FORCE_INLINE_ uint32_t _hash_real(uint32_t p_prev, double p_value) {
    return hash_djb2_one_float(p_value, p_prev);
}

// Folds the reals in array order, each result being the start of the next step. A count of 0 hands
// p_prev back unchanged; p_values must point to at least p_count reals.
_FORCE_INLINE_ uint32_t _hash_reals(uint32_t p_prev, const real_t *p_values, int p_count) {
    uint32_t h = p_prev;
    for (int i = 0; i < p_count; i++) {
        h = _hash_real(h, p_values[i]);
    }
    return h;
}

// The inner call runs first, so x goes in before y. Taking the hash so far as the first parameter
// lets this function serve directly as the step of _hash_pool_elements.
_FORCE_INLINE_ uint32_t _hash_vector2(uint32_t p_prev, const Vector2 &p_v) {
    return _hash_real(_hash_real(p_prev, p_v.x), p_v.y);
}

_FORCE_INLINE_ uint32_t _hash_vector3(uint32_t p_prev, const Vector3 &p_v) {
    return _hash_real(_hash_real(_hash_real(p_prev, p_v.x), p_v.y), p_v.z);
}

_FORCE_INLINE_ uint32_t _hash_color(uint32_t p_prev, const Color &p_c) {
    return _hash_reals(p_prev, p_c.components, 4);
}

// The raw bytes of a pool array's storage, djb2 from 5381; p_empty for a null or empty pool.
template <class T> uint32_t _hash_pool_bytes(const PoolVector<T> &p_pool, uint32_t p_empty) {
    const int count = p_pool.size();
    // An empty pool returns before read(), so no access is opened on a pool that may have no
    // storage.
    if (count == 0) {
        return p_empty;
    }
    typename PoolVector<T>::Read r = p_pool.read();
    // The length is counted in bytes: 3 elements of 4 bytes give 12. r has to stay in scope until
    // the hash is done, since the pointer comes from its read access.
    return hash_djb2_buffer(reinterpret_cast<const uint8_t *>(r.ptr()), count * (int)sizeof(T));
}

// The pool's elements folded one by one into a hash that starts at 5831 (the empty pool's hash).
template <class T, class F> uint32_t _hash_pool_elements(const PoolVector<T> &p_pool, F p_step) {
    uint32_t h = 5831;
    const int count = p_pool.size();
    if (count == 0) {
        return h;
    }
    typename PoolVector<T>::Read r = p_pool.read();
    for (int i = 0; i < count; i++) {
        // Each element starts from the hash of those before it, so the order of the elements
        // counts, as it does in _pool_match.
        h = p_step(h, r[i]);
    }
    return h;
}

// Two reals match as keys when equal or both NaN.
_FORCE_INLINE_ bool _real_match(double p_a, double p_b) {
    // The first test already accepts 0.0 against -0.0. NaN fails it even against itself, so the
    // second test is what lets a NaN key be found again; NaN against 1.0 fails both.
    return p_a == p_b || (std::isnan(p_a) && std::isnan(p_b));
}

_FORCE_INLINE_ bool _reals_match(const real_t *p_a, const real_t *p_b, int p_count) {
    for (int i = 0; i < p_count; i++) {
        if (!_real_match(p_a[i], p_b[i])) {
            return false;
        }
    }
    return true;
}

_FORCE_INLINE_ bool _vector2_match(const Vector2 &p_a, const Vector2 &p_b) {
    return _real_match(p_a.x, p_b.x) && _real_match(p_a.y, p_b.y);
}

_FORCE_INLINE_ bool _vector3_match(const Vector3 &p_a, const Vector3 &p_b) {
    return _real_match(p_a.x, p_b.x) && _real_match(p_a.y, p_b.y) && _real_match(p_a.z, p_b.z);
}

// Pools: the same size and every element matching by p_match.
template <class T, class F> bool _pool_match(const PoolVector<T> &p_a, const PoolVector<T> &p_b, F p_match) {
    const int count = p_a.size();
    // Comparing the sizes first also keeps rb[i] in range below, where the loop runs to the size
    // of p_a alone.
    if (count != p_b.size()) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    typename PoolVector<T>::Read ra = p_a.read();
    typename PoolVector<T>::Read rb = p_b.read();
    for (int i = 0; i < count; i++) {
        if (!p_match(ra[i], rb[i])) {
            return false;
        }
    }
    return true;
}

// Same element count and every element equal by the element type's own == (IEEE for reals).
template <class T> bool _pool_equal(const PoolVector<T> &p_a, const PoolVector<T> &p_b) {
    // There is no shortcut for two pools sharing storage: a real pool holding a NaN is unequal
    // even to itself here, while the key match of the same pool accepts it.
    return _pool_match(p_a, p_b, [](const T &p_x, const T &p_y) { return p_x == p_y; });
}

// Scalar reals and the entries of a Basis both print through here, so their numbers look alike.
String _stringify_real(double p_value) {
    return String::num(p_value);
}

// "[" + texts joined by ", " + "]", each element printed as a Variant of its own type.
template <class T> String _pool_text(const PoolVector<T> &p_pool) {
    String text = "[";
    const int count = p_pool.size();
    if (count > 0) {
        typename PoolVector<T>::Read r = p_pool.read();
        for (int i = 0; i < count; i++) {
            if (i > 0) {
                text += ", ";
            }
            // Wrapping the element in a Variant sends it to the text overload of its own type, so
            // a Vector2 gets its brackets. Strings are not quoted: a pool of "a" and "b" prints as
            // [a, b].
            text += Variant(r[i]).operator String();
        }
    }
    return text + "]";
}

// One printed dictionary entry. Both texts are made before sorting, so the sort compares finished
// strings and does not print a key again for each comparison.
struct _VariantStringPair {
    String key;
    String value;

    // Values take no part in the order: two entries whose keys print alike, such as the int 1 and
    // the string "1", count as equivalent, and their relative order is not fixed here.
    bool operator<(const _VariantStringPair &p) const { return key < p.key; }
};

} // namespace

// -- 2. The operations ------------------------------------------------------------------------------------

// What each column of the table does, by the storage kind of the type and, where a type really
// differs, by the C++ type of its payload: one overload per type, found by the payload's type.
struct Variant::_Ops {
    // The payload as its C++ type.
    template <class T, VariantStorage S> static _FORCE_INLINE_ T &get(Variant &r_self) {
        // A BLOCK Variant holds a pointer to a T allocated on its own; the other kinds keep the T
        // inside the Variant. S must therefore be the kind the type is listed with, or pointer
        // bytes would be read as a T.
        if constexpr (S == VariantStorage::BLOCK) {
            return *static_cast<T *>(r_self._data._ptr);
        } else {
            return *r_self._as<T>();
        }
    }
    // Read-only twin of the above. The reference points at the payload itself, not at a copy, and
    // is good only while the Variant keeps that payload.
    template <class T, VariantStorage S> static _FORCE_INLINE_ const T &get(const Variant &p_self) {
        if constexpr (S == VariantStorage::BLOCK) {
            return *static_cast<const T *>(p_self._data._ptr);
        } else {
            return *p_self._as<T>();
        }
    }

    // What the list promises of each payload.
    template <class T, VariantStorage S> static constexpr bool fits() {
        if constexpr (S == VariantStorage::BLOCK) {
            return true; // a pointer
        } else if constexpr (S == VariantStorage::PLAIN) {
            // Plain payloads must be trivially copyable because copy() and assign() move the raw
            // _data and run no constructor.
            return sizeof(T) <= sizeof(_data._mem) && std::is_trivially_copyable<T>::value;
        } else {
            // Size is the sole demand here: these payloads are built by placement new and released
            // by destroy(), so they may have constructors and destructors of their own.
            return sizeof(T) <= sizeof(_data._mem);
        }
    }

    // -- Release, copy, assignment

    template <class T, VariantStorage S> static void destroy(Variant &r_self) {
        // Releases the payload but leaves r_self.type and the stored bytes as they were. The
        // caller must set a new type or payload before the Variant is read or released again.
        if constexpr (S == VariantStorage::BLOCK) {
            memdelete(&get<T, S>(r_self));
        } else if constexpr (S == VariantStorage::SHARED) {
            // The T lives inside the Variant, so its destructor is called by hand and no memory is
            // freed for it.
            get<T, S>(r_self).~T();
        } else {
            static_assert(S == VariantStorage::OBJECT, "plain types have nothing to release");
            ObjData &obj = r_self._get_obj();
            // An Object payload is expected to hold one handle at most, rc or ref: if both were
            // set, only the share in rc would be given back here.
            if (obj.rc) {
                // A true result means the last share is gone, so the counter block itself is
                // deleted. The object it points to is not deleted here.
                if (obj.rc->decrement()) {
                    memdelete(obj.rc);
                }
            } else if (obj.ref) {
                if (obj.ref->unreference()) {
                    memdelete(obj.ref);
                }
            }
        }
    }
    // A function without parameters that returns a pointer to a void function taking a Variant &.
    // Plain types get a null entry, so callers have to test the destroy column before calling
    // through it.
    template <class T, VariantStorage S> static constexpr void (*destroy_of())(Variant &) {
        if constexpr (S == VariantStorage::PLAIN) {
            return nullptr;
        } else {
            // Naming destroy only in this branch keeps it from being instantiated for plain types,
            // where its static_assert would stop the build.
            return &destroy<T, S>;
        }
    }

    // Builds a new payload in r_dst, which must own nothing at this point: whatever it held is
    // overwritten, not released. Returns false only when a block could not be allocated.
    template <Type V, class T, VariantStorage S> static bool copy(Variant &r_dst, const Variant &p_src) {
        if constexpr (S == VariantStorage::PLAIN) {
            r_dst._data = p_src._data;
        } else if constexpr (S == VariantStorage::BLOCK) {
            T *block = memnew(T(get<T, S>(p_src)));
            // Tested before r_dst is touched, so after a failed allocation its type and data are
            // what they were.
            if (!block) {
                return false; // reported by the allocator
            }
            r_dst._data._ptr = block;
        } else if constexpr (S == VariantStorage::SHARED) {
            // Runs T's copy constructor on raw memory inside the Variant. Assigning instead would
            // treat the bytes already there as a live T.
            memnew_placement(r_dst._data._mem, T(get<T, S>(p_src)));
        } else {
            const ObjData &src = p_src._get_obj();
            ObjData obj = {src.rc, src.ref};
            // reference() is what takes the copy's share, and it can refuse. The copy then still
            // succeeds and keeps the Object type, with no handle in it, so destroy() has nothing
            // to give back.
            if (obj.ref && !obj.ref->reference()) {
                obj.ref = nullptr; // already being deleted: hold the null Object
            }
            if (obj.rc) {
                obj.rc->increment();
            }
            memnew_placement(r_dst._data._mem, ObjData(obj));
        }
        // Written last, once the payload is in place, so the type does not announce a payload that
        // was never built.
        r_dst.type = V;
        return true;
    }

    // The owned blocks are overwritten in place: nothing is allocated.
    template <class T, VariantStorage S> static void assign(Variant &r_dst, const Variant &p_src) {
        // Both Variants must already hold type T: the payload changes here and the type tag is
        // left alone.
        if constexpr (S == VariantStorage::PLAIN) {
            r_dst._data = p_src._data;
        } else if constexpr (S == VariantStorage::OBJECT) {
            ObjData &obj = r_dst._get_obj();
            const ObjData &src = p_src._get_obj();
            // The handles are taken into locals because src refers into p_src, which may be gone
            // once the old shares are dropped.
            ObjectRC *new_rc = src.rc;
            Reference *new_ref = src.ref;
            // Take the new shares before dropping the old ones: the old object may own p_src.
            if (new_rc) {
                new_rc->increment();
            }
            // When both sides hold the same ref no share is taken, and the matching test below
            // drops none. For an rc the count goes up and down instead: assigning a sole owner to
            // itself runs 1, 2, 1, whereas dropping first would reach 0 and delete it.
            if (new_ref != obj.ref && new_ref && !new_ref->reference()) {
                new_ref = nullptr;
            }
            ObjectRC *old_rc = obj.rc;
            Reference *old_ref = obj.ref;
            // The new handles are stored before anything is released, so code run by a deletion
            // below finds r_dst complete. Neither obj nor src is used after this point, as the
            // deleted object may own either Variant.
            obj.rc = new_rc;
            obj.ref = new_ref;
            if (old_rc && old_rc->decrement()) {
                memdelete(old_rc);
            }
            // If reference() refused above, new_ref is null here, so the old share is still
            // dropped and r_dst ends up as the null Object.
            if (old_ref && old_ref != new_ref && old_ref->unreference()) {
                memdelete(old_ref);
            }
        } else {
            // BLOCK and SHARED payloads both go through T's own assignment, which looks after
            // whatever T shares or owns.
            get<T, S>(r_dst) = get<T, S>(p_src);
        }
    }


    // -- Zero test: the type's zero value (Nil, false, 0, empty, identity, the null Object ...)

    static bool zero(std::nullptr_t) { return true; }
    static bool zero(bool p_value) { return !p_value; }
    static bool zero(int64_t p_value) { return p_value == 0; }
    // -0.0 counts as zero and NaN does not.
    static bool zero(double p_value) { return p_value == 0.0; }
    static bool zero(const String &p_value) { return p_value.empty(); }
    // Alpha counts: opaque black is the zero Color, while (0, 0, 0, 0) is not.
    static bool zero(const Color &p_value) { return p_value == Color(0, 0, 0, 1); }
    static bool zero(const NodePath &p_value) { return p_value.is_empty(); }
    static bool zero(const RID &p_value) { return p_value.is_null(); }
    // Looks at the handles only. A Variant still holding the rc of a deleted object is not zero,
    // in line with text(), which tells a deleted object from a null one.
    static bool zero(const ObjData &p_value) { return p_value.rc == nullptr && p_value.ref == nullptr; }
    static bool zero(const Dictionary &p_value) { return p_value.empty(); }
    static bool zero(const Array &p_value) { return p_value.empty(); }
    template <class E> static bool zero(const PoolVector<E> &p_value) { return p_value.size() == 0; }
    // The math types: equal to their default (identity for the rotations and transforms).
    template <class T> static bool zero(const T &p_value) { return p_value == T(); }

    // -- Hash of hash maps keyed by Variants. A container met again inside itself, and nesting deeper
    // than the limit, is reported and cut off there (the cut-off part hashes as nothing).

    static uint32_t hash(std::nullptr_t, const VisitGuard *) { return 0; }
    static uint32_t hash(bool p_value, const VisitGuard *) { return p_value ? 1 : 0; }
    // Keeps the low 32 bits: 4294967301 (2^32 + 5) hashes to 5, as 5 does, and -1 to 4294967295.
    // Such collisions are settled by match(), which compares all 64 bits.
    static uint32_t hash(int64_t p_value, const VisitGuard *) { return (uint32_t)(uint64_t)p_value; }
    static uint32_t hash(double p_value, const VisitGuard *) { return _hash_real(5381, p_value); }
    static uint32_t hash(const String &p_value, const VisitGuard *) { return p_value.hash(); }
    static uint32_t hash(const Vector2 &p_value, const VisitGuard *) { return _hash_vector2(5381, p_value); }
    static uint32_t hash(const Rect2 &p_value, const VisitGuard *) {
        // Position goes in before size, each x before y. The result of the first call is the start
        // of the second, so all four reals form one chain.
        return _hash_vector2(_hash_vector2(5381, p_value.position), p_value.size);
    }
    static uint32_t hash(const Vector3 &p_value, const VisitGuard *) { return _hash_vector3(5381, p_value); }
    static uint32_t hash(const Transform2D &p_value, const VisitGuard *) {
        uint32_t h = 5831;
        for (int i = 0; i < 3; i++) {
            h = _hash_vector2(h, p_value.elements[i]);
        }
        return h;
    }
    static uint32_t hash(const Plane &p_value, const VisitGuard *) {
        return _hash_real(_hash_vector3(5381, p_value.normal), p_value.d);
    }
    static uint32_t hash(const Quat &p_value, const VisitGuard *) {
        return _hash_real(_hash_real(_hash_real(_hash_real(5381, p_value.x), p_value.y), p_value.z), p_value.w);
    }
    static uint32_t hash(const ::AABB &p_value, const VisitGuard *) {
        uint32_t h = 5831;
        for (int i = 0; i < 3; i++) {
            // Position and size alternate by axis: position x, size x, position y and so on. The
            // order is free to choose but must be the same for every AABB, or equal boxes would
            // hash apart.
            h = _hash_real(h, p_value.position[i]);
            h = _hash_real(h, p_value.size[i]);
        }
        return h;
    }
    static uint32_t hash(const Basis &p_value, const VisitGuard *) {
        uint32_t h = 5831;
        for (int i = 0; i < 3; i++) {
            h = _hash_vector3(h, p_value.elements[i]);
        }
        return h;
    }
    static uint32_t hash(const Transform &p_value, const VisitGuard *) {
        uint32_t h = 5831;
        for (int i = 0; i < 3; i++) {
            h = _hash_vector3(h, p_value.basis.elements[i]);
            // Each basis row is followed by one component of the origin, so a translation changes
            // the hash even when the rotation is the same.
            h = _hash_real(h, p_value.origin[i]);
        }
        return h;
    }
    static uint32_t hash(const Color &p_value, const VisitGuard *) { return _hash_color(5381, p_value); }
    static uint32_t hash(const NodePath &p_value, const VisitGuard *) { return p_value.cached_hash(); }
    static uint32_t hash(const RID &p_value, const VisitGuard *) {
        return 177573 + p_value.get_id(); // 0 for the empty RID
    }
    static uint32_t hash(const ObjData &p_value, const VisitGuard *) {
        // Follows the choice made in equal(): rc if there is one, otherwise ref. The object's
        // contents play no part, so changing an object leaves its hash alone. Both handles null
        // gives 177573.
        const void *handle = p_value.rc ? (const void *)p_value.rc : (const void *)p_value.ref;
        return 177573 + (uint32_t)(uintptr_t)handle;
    }
    // Hashes the contents although match() goes by identity: a Dictionary matches only itself, so
    // differing entry orders do no harm. Changing its entries generally changes its hash, even
    // though its identity stays.
    static uint32_t hash(const Dictionary &p_value, const VisitGuard *p_visit) {
        uint32_t h = 177591;
        if (p_value.empty()) {
            return h;
        }
        // The guard joins this container to those around it, and its address goes down to the
        // children, so it has to stay alive for the whole loop.
        const VisitGuard visit(p_value.id(), nullptr, p_visit);
        // Returns the starting value, the same as for an empty Dictionary, so a hash is still
        // produced after the error is reported.
        ERR_FAIL_COND_V_MSG(visit.is_cycle_or_too_deep(), h, "Max recursion reached");
        const Variant *key;
        const Variant *value;
        // next_entry(nullptr) begins the walk and a null result ends it; each call that finds an
        // entry also points key and value at it.
        for (const void *e = p_value.next_entry(nullptr, &key, &value); e; e = p_value.next_entry(e, &key, &value)) {
            h = hash_djb2_one_32(key->_hash(&visit), h);
            h = hash_djb2_one_32(value->_hash(&visit), h);
        }
        return h;
    }
    static uint32_t hash(const Array &p_value, const VisitGuard *p_visit) {
        uint32_t h = 177573;
        const int count = p_value.size();
        if (count == 0) {
            return h;
        }
        const VisitGuard visit(p_value.id(), nullptr, p_visit);
        ERR_FAIL_COND_V_MSG(visit.is_cycle_or_too_deep(), h, "Max recursion reached");
        for (int i = 0; i < count; i++) {
            // Elements go in by index, so [1, 2] and [2, 1] normally hash apart, as they must be
            // able to since match() treats them as different.
            h = hash_djb2_one_32(p_value.get(i)._hash(&visit), h);
        }
        return h;
    }
    static uint32_t hash(const PoolByteArray &p_value, const VisitGuard *) { return _hash_pool_bytes(p_value, 177573); }
    static uint32_t hash(const PoolIntArray &p_value, const VisitGuard *) { return _hash_pool_bytes(p_value, 177573); }
    static uint32_t hash(const PoolRealArray &p_value, const VisitGuard *) {
        return _hash_pool_bytes(p_value, 720197712);
    }
    static uint32_t hash(const PoolStringArray &p_value, const VisitGuard *) {
        // A String's own hash is used, as the bytes stored in the pool are not its characters. The
        // lambda also swaps the arguments: hash_djb2_one_32 takes the new value first, the pool
        // step takes the hash so far first.
        return _hash_pool_elements(p_value, [](uint32_t h, const String &e) { return hash_djb2_one_32(e.hash(), h); });
    }
    static uint32_t hash(const PoolVector2Array &p_value, const VisitGuard *) {
        return _hash_pool_elements(p_value, _hash_vector2);
    }
    static uint32_t hash(const PoolVector3Array &p_value, const VisitGuard *) {
        return _hash_pool_elements(p_value, _hash_vector3);
    }
    static uint32_t hash(const PoolColorArray &p_value, const VisitGuard *) {
        return _hash_pool_elements(p_value, _hash_color);
    }

    // -- The evaluator's equality of two values of one type (==): IEEE for reals, identity for
    // Dictionaries and objects, element by element for Arrays and pool arrays.

    static bool equal(std::nullptr_t, std::nullptr_t) { return true; }
    static bool equal(const ObjData &p_a, const ObjData &p_b) {
        // The same handle choice as in hash(), so equal Objects hash alike. Handles are compared,
        // not the objects behind them, so two null Objects are equal and a deleted object still
        // equals itself.
        const void *ha = p_a.rc ? (const void *)p_a.rc : (const void *)p_a.ref;
        const void *hb = p_b.rc ? (const void *)p_b.rc : (const void *)p_b.ref;
        return ha == hb;
    }
    // Two Dictionaries with the same entries are unequal unless they share one id. Key matching
    // ends up here as well, through the generic match().
    static bool equal(const Dictionary &p_a, const Dictionary &p_b) { return p_a.id() == p_b.id(); }
    static bool equal(const Array &p_a, const Array &p_b) { return _array_equal(p_a, p_b); }
    template <class E> static bool equal(const PoolVector<E> &p_a, const PoolVector<E> &p_b) {
        return _pool_equal(p_a, p_b);
    }
    template <class T> static bool equal(const T &p_a, const T &p_b) { return p_a == p_b; }

    // -- Key equality of hash maps keyed by Variants: reals match when equal or both NaN, containers
    // element by element (a container met again inside itself is reported and never matches); the
    // types without reals compare as the evaluator does.

    static bool match(double p_a, double p_b, const VisitGuard *) { return _real_match(p_a, p_b); }
    // Types holding reals need overloads like these. Falling through to the generic match() would
    // compare them with ==, and a key with a NaN component could then be stored but not found.
    static bool match(const Vector2 &p_a, const Vector2 &p_b, const VisitGuard *) { return _vector2_match(p_a, p_b); }
    static bool match(const Rect2 &p_a, const Rect2 &p_b, const VisitGuard *) {
        return _vector2_match(p_a.position, p_b.position) && _vector2_match(p_a.size, p_b.size);
    }
    static bool match(const Vector3 &p_a, const Vector3 &p_b, const VisitGuard *) { return _vector3_match(p_a, p_b); }
    static bool match(const Transform2D &p_a, const Transform2D &p_b, const VisitGuard *) {
        for (int i = 0; i < 3; i++) {
            if (!_vector2_match(p_a.elements[i], p_b.elements[i])) {
                return false;
            }
        }
        return true;
    }
    static bool match(const Plane &p_a, const Plane &p_b, const VisitGuard *) {
        return _vector3_match(p_a.normal, p_b.normal) && _real_match(p_a.d, p_b.d);
    }
    static bool match(const Quat &p_a, const Quat &p_b, const VisitGuard *) {
        return _real_match(p_a.x, p_b.x) && _real_match(p_a.y, p_b.y) && _real_match(p_a.z, p_b.z) &&
               _real_match(p_a.w, p_b.w);
    }
    static bool match(const ::AABB &p_a, const ::AABB &p_b, const VisitGuard *) {
        return _vector3_match(p_a.position, p_b.position) && _vector3_match(p_a.size, p_b.size);
    }
    static bool match(const Basis &p_a, const Basis &p_b, const VisitGuard *) {
        for (int i = 0; i < 3; i++) {
            if (!_vector3_match(p_a.elements[i], p_b.elements[i])) {
                return false;
            }
        }
        return true;
    }
    static bool match(const Transform &p_a, const Transform &p_b, const VisitGuard *p_guard) {
        // The basis goes through its own overload above, so its rows follow the same NaN rule as
        // the origin.
        return match(p_a.basis, p_b.basis, p_guard) && _vector3_match(p_a.origin, p_b.origin);
    }
    static bool match(const Color &p_a, const Color &p_b, const VisitGuard *) {
        return _reals_match(p_a.components, p_b.components, 4);
    }
    static bool match(const Array &p_a, const Array &p_b, const VisitGuard *p_visit) {
        const int count = p_a.size();
        if (count != p_b.size()) {
            return false;
        }
        // An Array sharing its id with the other matches without a walk, so one that contains
        // itself still matches itself and reports nothing.
        if (count == 0 || p_a.id() == p_b.id()) {
            return true;
        }
        // The guard carries both ids because the two Arrays are walked in step, one pair of
        // elements at a time.
        const VisitGuard visit(p_a.id(), p_b.id(), p_visit);
        ERR_FAIL_COND_V_MSG(visit.is_cycle_or_too_deep(), false, "Max recursion reached");
        for (int i = 0; i < count; i++) {
            // _hash_compare applies the key rules to the elements too: a NaN inside an Array
            // matches a NaN at the same index, and nested Dictionaries go by identity.
            if (!p_a.get(i)._hash_compare(p_b.get(i), &visit)) {
                return false;
            }
        }
        return true;
    }
    static bool match(const PoolRealArray &p_a, const PoolRealArray &p_b, const VisitGuard *) {
        // Overrides the generic pool comparison, where a NaN element would make the whole array
        // fail to match.
        return _pool_match(p_a, p_b, [](real_t a, real_t b) { return _real_match(a, b); });
    }
    static bool match(const PoolVector2Array &p_a, const PoolVector2Array &p_b, const VisitGuard *) {
        return _pool_match(p_a, p_b, _vector2_match);
    }
    static bool match(const PoolVector3Array &p_a, const PoolVector3Array &p_b, const VisitGuard *) {
        return _pool_match(p_a, p_b, _vector3_match);
    }
    static bool match(const PoolColorArray &p_a, const PoolColorArray &p_b, const VisitGuard *) {
        return _pool_match(p_a, p_b, [](const Color &a, const Color &b) { return _reals_match(a.components, b.components, 4); });
    }
    // Nil, bool, int, String, NodePath, RID, Object, Dictionary and the byte, int and string pools.
    template <class T> static bool match(const T &p_a, const T &p_b, const VisitGuard *) { return equal(p_a, p_b); }

    // -- Text. p_open: the containers being printed, innermost first; one met again prints as "[...]"
    // or "{...}".

    static String text(std::nullptr_t, const VisitGuard *) { return "Null"; }
    static String text(bool p_value, const VisitGuard *) { return p_value ? "True" : "False"; }
    static String text(int64_t p_value, const VisitGuard *) { return itos(p_value); }
    static String text(double p_value, const VisitGuard *) { return _stringify_real(p_value); }
    // Returned as it is, without quotes or escapes, also when the String is an element of a
    // container.
    static String text(const String &p_value, const VisitGuard *) { return p_value; }
    static String text(const Vector2 &p_value, const VisitGuard *) { return "(" + p_value.operator String() + ")"; }
    static String text(const Rect2 &p_value, const VisitGuard *) { return "(" + p_value.operator String() + ")"; }
    static String text(const Vector3 &p_value, const VisitGuard *) { return "(" + p_value.operator String() + ")"; }
    static String text(const Transform2D &p_value, const VisitGuard *) {
        // Each element prints as a Vector2 Variant and brings its own brackets, giving three
        // bracketed pairs inside an outer pair.
        return "(" + Variant(p_value.elements[0]).operator String() + ", " +
               Variant(p_value.elements[1]).operator String() + ", " + Variant(p_value.elements[2]).operator String() +
               ")";
    }
    static String text(const Plane &p_value, const VisitGuard *) { return p_value.operator String(); }
    static String text(const Quat &p_value, const VisitGuard *) { return "(" + p_value.operator String() + ")"; }
    static String text(const ::AABB &p_value, const VisitGuard *) { return p_value.operator String(); }
    static String text(const Basis &p_value, const VisitGuard *) {
        String result = "(";
        for (int i = 0; i < 3; i++) {
            if (i > 0) {
                result += ", ";
            }
            result += "(";
            for (int j = 0; j < 3; j++) {
                if (j > 0) {
                    result += ", ";
                }
                // Rows a, b and c come out as ((a0, a1, a2), (b0, b1, b2), (c0, c1, c2)).
                result += _stringify_real(p_value.elements[i][j]);
            }
            result += ")";
        }
        return result + ")";
    }
    static String text(const Transform &p_value, const VisitGuard *) { return p_value.operator String(); }
    static String text(const Color &p_value, const VisitGuard *) {
        // Unlike the vectors, a Color prints as r,g,b,a with no brackets and no spaces.
        return String::num(p_value.r) + "," + String::num(p_value.g) + "," + String::num(p_value.b) + "," +
               String::num(p_value.a);
    }
    static String text(const NodePath &p_value, const VisitGuard *) { return p_value.operator String(); }
    static String text(const RID &, const VisitGuard *) { return "[RID]"; }
    static String text(const ObjData &p_value, const VisitGuard *) {
        if (p_value.rc) {
            // The rc can outlast its object, and get_ptr() then gives null. This has to be tested
            // before to_string() is called on the result.
            Object *object = p_value.rc->get_ptr();
            if (!object) {
                return "[Deleted Object]";
            }
            return object->to_string();
        }
        if (p_value.ref) {
            return p_value.ref->to_string();
        }
        return "[Object:null]";
    }
    // Entries sorted by their key's text.
    static String text(const Dictionary &p_value, const VisitGuard *p_open) {
        const VisitGuard visit(p_value.id(), p_open);
        // A cycle is an ordinary case here and prints quietly; only excessive depth, tested next,
        // reports an error. The chain holds just the enclosing containers, so one that appears
        // twice side by side is printed in full both times.
        if (visit.is_cycle()) {
            return "{...}";
        }
        ERR_FAIL_COND_V_MSG(visit.is_too_deep(), "{...}", "Max recursion reached");

        Vector<_VariantStringPair> pairs;
        const Variant *key;
        const Variant *value;
        for (const void *e = p_value.next_entry(nullptr, &key, &value); e; e = p_value.next_entry(e, &key, &value)) {
            _VariantStringPair pair;
            // Key and value both print under this Dictionary's guard, so either of them leading
            // back to it is caught.
            pair.key = key->_stringify(&visit);
            pair.value = value->_stringify(&visit);
            pairs.push_back(pair);
        }
        // Sorting makes the text independent of the order of insertion. The order is that of text,
        // not of number: the int keys 9 and 10 print as {10:..., 9:...}.
        pairs.sort();

        String result = "{";
        for (int i = 0; i < pairs.size(); i++) {
            if (i > 0) {
                result += ", ";
            }
            // No space follows the colon: key 1 with value 2 prints as {1:2}. An empty Dictionary
            // skips the loop and prints as {}.
            result += pairs[i].key + ":" + pairs[i].value;
        }
        result += "}";
        return result;
    }
    static String text(const Array &p_value, const VisitGuard *p_open) {
        const VisitGuard visit(p_value.id(), p_open);
        if (visit.is_cycle()) {
            return "[...]";
        }
        // Past the depth limit the text is the same as for a cycle; the reported error is what
        // tells the two apart.
        ERR_FAIL_COND_V_MSG(visit.is_too_deep(), "[...]", "Max recursion reached");
        String result = "[";
        for (int i = 0; i < p_value.size(); i++) {
            if (i > 0) {
                result += ", ";
            }
            // Passing &visit rather than p_open is what puts this Array on the chain; otherwise an
            // Array containing itself would go unnoticed at this level.
            result += p_value.get(i)._stringify(&visit);
        }
        result += "]";
        return result;
    }
    // Pool elements are never containers, so no guard is needed and the parameter goes unused.
    template <class E> static String text(const PoolVector<E> &p_value, const VisitGuard *) { return _pool_text(p_value); }

    // -- The columns: each reads the payload as its type and calls the overload for it.

    // Nil has no payload to read.
    template <class T, VariantStorage S> static _FORCE_INLINE_ decltype(auto) value(const Variant &p_self) {
        // decltype(auto) yields a nullptr_t by value for Nil and a const T & for the rest. Plain
        // auto would copy the payload on every call, taking and dropping shares just to read it.
        if constexpr (std::is_same<T, std::nullptr_t>::value) {
            return nullptr;
        } else {
            return get<T, S>(p_self);
        }
    }
    template <class T, VariantStorage S> static bool zero_of(const Variant &p_self) { return zero(value<T, S>(p_self)); }
    template <class T, VariantStorage S> static uint32_t hash_of(const Variant &p_self, const VisitGuard *p_visit) {
        return hash(value<T, S>(p_self), p_visit);
    }
    // Both Variants are read as the same T, so the caller must have found their types equal first.
    template <class T, VariantStorage S> static bool match_of(const Variant &p_a, const Variant &p_b,
                                                              const VisitGuard *p_visit) {
        return match(value<T, S>(p_a), value<T, S>(p_b), p_visit);
    }
    // Takes no guard, unlike match_of; the equal() overloads receive the two payloads and nothing
    // else.
    template <class T, VariantStorage S> static bool equal_of(const Variant &p_a, const Variant &p_b) {
        return equal(value<T, S>(p_a), value<T, S>(p_b));
    }
    template <class T, VariantStorage S> static String text_of(const Variant &p_self, const VisitGuard *p_open) {
        return text(value<T, S>(p_self), p_open);
    }

    // V only tells copy() which type tag to write. The row's place in the table comes from its
    // position in the list, which must therefore follow the order of Type. Being constexpr, the
    // row can be part of a constant initialiser.
    template <Type V, class T, VariantStorage S> static constexpr _TypeOps row(const char *p_name) {
        static_assert(fits<T, S>(), "inline payloads fit in 16 bytes, and plain ones are copied as bytes");
        // The values fill _TypeOps by position, so they must stand in the order of its fields.
        // Each function here has a different signature, so swapping two of them fails to compile.
        return {p_name,          destroy_of<T, S>(), &copy<V, T, S>,  &assign<T, S>, &zero_of<T, S>,
                &hash_of<T, S>, &match_of<T, S>,     &equal_of<T, S>, &text_of<T, S>};
    }
};

// -- 3. The table ---------------------------------------------------------------------------------------

// Constant-initialised: Variants made during static initialisation elsewhere already find it filled.
const Variant::_TypeOps Variant::_type_ops[VARIANT_MAX] = {
#define VEXEL_VARIANT_TYPE_ROW(m_type, m_class, m_name, m_storage)                                                     \
    _Ops::row<m_type, m_class, VariantStorage::m_storage>(m_name),
    VEXEL_VARIANT_TYPES(VEXEL_VARIANT_TYPE_ROW)
#undef VEXEL_VARIANT_TYPE_ROW
};
