/*
 * Answers comparison and logic operators for two Variants whose types are known only at run time.
 * evaluate passes a comparison through _evaluate_comparison to _evaluate_equal or _evaluate_order.
 * Each of these first settles the mixed pairs it accepts, such as INT with REAL or String with
 * NodePath, then requires equal types and switches on them. Whether a pair is supported travels
 * back in a flag separate from the bool, and evaluate reads that flag before it writes the result.
 * Array elements are compared with Variant's own operators, so nesting depth is kept in a
 * per-thread counter shared by equality and ordering.
 */
#include "core/variant.h"

// Variant::evaluate: what an operator means for two dynamic values.
//
// Sections:
//   1. Operator names
//   2. Equality (==, !=)
//   3. Ordering (<, <=, >, >=)
//   4. Dispatch (comparison and logic; the arithmetic, bit, text and containment operators are not
//      handled yet and answer invalid)
//
// The evaluator prints nothing: an unsupported pair clears the validity flag and leaves the result as
// the caller passed it.

#include <cmath>

#include "core/array.h"
#include "core/dictionary.h"
#include "core/error_macros.h"

// Nesting depth of Array comparisons at which the evaluator stops instead of following a cycle.
static constexpr int VARIANT_MAX_COMPARE_DEPTH = 1024;
// Held outside the call chain because the element operators take only two operands and have no
// place to pass a depth. Being per thread, comparisons running on other threads do not add to it.
static thread_local int compare_depth = 0;

// Counts one level of Array comparison for as long as it lives.
struct _CompareDepthGuard {
    // Counts up even when the limit is already passed; the destructor takes the same one off, so
    // every early return inside an element loop leaves the counter balanced.
    _CompareDepthGuard() { compare_depth++; }
    ~_CompareDepthGuard() { compare_depth--; }
    // The guard has already counted itself when this is asked, so 1024 nested Arrays still pass
    // and the 1025th is refused.
    bool exceeded() const { return compare_depth > VARIANT_MAX_COMPARE_DEPTH; }
};

// -- 1. Operator names ----------------------------------------------------------------------------------

static const char *const _op_names[Variant::OP_MAX] = {
    "==",
    "!=",
    "<",
    "<=",
    ">",
    ">=",
    "+",
    "-",
    "*",
    "/",
    "- (negation)",
    "+ (positive)",
    "%",
    "+ (concatenation)",
    "<<",
    ">>",
    "&",
    "|",
    "^",
    "~",
    "and",
    "or",
    "xor",
    "not",
    "in",
};

// The name table is indexed by the enum value, so its entries must stand in Operator order. Its
// length is fixed by OP_MAX: an operator added without a name would leave a null pointer at the
// end of the table, not a compile error.
String Variant::get_operator_name(Operator p_op) {
    ERR_FAIL_INDEX_V(p_op, OP_MAX, String());
    return _op_names[p_op];
}

// -- 2. Equality ---------------------------------------------------------------------------------------

// Same element count and every element equal by the element type's own ==.
template <class T> static bool _pool_equal(const PoolVector<T> &p_a, const PoolVector<T> &p_b) {
    const int count = p_a.size();
    if (count != p_b.size()) {
        return false;
    }
    // Equal counts are known here, so one zero means both are empty, and neither array is opened
    // for reading.
    if (count == 0) {
        return true;
    }
    typename PoolVector<T>::Read ra = p_a.read();
    typename PoolVector<T>::Read rb = p_b.read();
    for (int i = 0; i < count; i++) {
        // Written as a negated == so that the element type needs no != of its own. A NaN in a real
        // array therefore makes the array unequal even to itself.
        if (!(ra[i] == rb[i])) {
            return false;
        }
    }
    return true;
}

// A false result has two meanings: the values differ (r_valid true) or the types cannot be
// compared (r_valid false). Callers have to look at r_valid before they use the result.
bool Variant::_evaluate_equal(const Variant &p_a, const Variant &p_b, bool &r_valid) {
    r_valid = true;

    // Nil against anything: only the null Object equals it.
    if (p_a.type == NIL || p_b.type == NIL) {
        // Picks the operand that may be something other than Nil, so the tests below serve both
        // operand orders. If both are Nil, either choice is Nil.
        const Variant &other = p_a.type == NIL ? p_b : p_a;
        if (other.type == NIL) {
            return true;
        }
        if (other.type == OBJECT) {
            // An object is held through either rc or ref, so it counts as null only when both
            // pointers are null.
            return other._get_obj().rc == nullptr && other._get_obj().ref == nullptr;
        }
        // Still a valid comparison: Nil == 0 answers false with r_valid true, whereas an INT
        // against a String clears the flag.
        return false;
    }

    // Pairs that may mix types. A case that finds no partner type breaks out to the type check
    // below instead of deciding anything itself.
    switch (p_a.type) {
    case INT:
    case REAL: {
        // Two integers are compared as 64-bit values, because a double holds each integer exactly
        // only up to 2^53: 9007199254740993 and 9007199254740992 would turn into the same double
        // and compare equal.
        if (p_b.type == INT && p_a.type == INT) {
            return p_a._data._int == p_b._data._int;
        }
        if (p_b.type != INT && p_b.type != REAL) {
            break;
        }
        // With at least one REAL both sides are widened to double, so 1 == 1.0 is true.
        const double a = p_a.type == INT ? (double)p_a._data._int : p_a._data._real;
        const double b = p_b.type == INT ? (double)p_b._data._int : p_b._data._real;
        return a == b;
    }
    case STRING: {
        if (p_b.type == STRING) {
            return *p_a._as<String>() == *p_b._as<String>();
        }
        // The comparison is made in the left operand's type: here the path becomes text, while the
        // NODE_PATH case below turns the text into a path.
        if (p_b.type == NODE_PATH) {
            return *p_a._as<String>() == String(*p_b._as<NodePath>());
        }
    } break;
    case NODE_PATH: {
        if (p_b.type == NODE_PATH) {
            return *p_a._as<NodePath>() == *p_b._as<NodePath>();
        }
        if (p_b.type == STRING) {
            return *p_a._as<NodePath>() == NodePath(*p_b._as<String>());
        }
    } break;
    default:
        break;
    }

    // Past this point both sides have one type, so the switch below may read both payloads by
    // looking at p_a.type alone. BOOL against INT ends here as invalid.
    if (p_a.type != p_b.type) {
        r_valid = false;
        return false;
    }

    switch (p_a.type) {
    case BOOL:
        return p_a._data._bool == p_b._data._bool;
    case VECTOR2:
        return *p_a._as<Vector2>() == *p_b._as<Vector2>();
    case RECT2:
        return *p_a._as<Rect2>() == *p_b._as<Rect2>();
    case VECTOR3:
        return *p_a._as<Vector3>() == *p_b._as<Vector3>();
    case PLANE:
        return *p_a._as<Plane>() == *p_b._as<Plane>();
    case QUAT:
        return *p_a._as<Quat>() == *p_b._as<Quat>();
    case COLOR:
        return *p_a._as<Color>() == *p_b._as<Color>();
    // The four types from here to TRANSFORM are stored as BLOCK, so the union holds a pointer to
    // the value. The inline types above are reached through _as.
    case TRANSFORM2D:
        return *p_a._data._transform2d == *p_b._data._transform2d;
    case AABB:
        return *p_a._data._aabb == *p_b._data._aabb;
    case BASIS:
        return *p_a._data._basis == *p_b._data._basis;
    case TRANSFORM:
        return *p_a._data._transform == *p_b._data._transform;
    case _RID:
        return *p_a._as<RID>() == *p_b._as<RID>();
    case OBJECT: {
        const ObjData &a = p_a._get_obj();
        const ObjData &b = p_b._get_obj();
        // Objects are equal by identity: whichever of rc and ref is set stands for the object. Two
        // null objects both give a null pointer and so are equal.
        const void *ha = a.rc ? (const void *)a.rc : (const void *)a.ref;
        const void *hb = b.rc ? (const void *)b.rc : (const void *)b.ref;
        return ha == hb;
    }
    case DICTIONARY:
        // Dictionaries also compare by identity of their body: two separately built ones with the
        // same entries are not equal.
        return p_a._as<Dictionary>()->id() == p_b._as<Dictionary>()->id();
    case ARRAY: {
        const Array &a = *p_a._as<Array>();
        const Array &b = *p_b._as<Array>();
        const int count = a.size();
        // Arrays compare by content. Differing sizes settle the answer before a nesting level is
        // counted.
        if (count != b.size()) {
            return false;
        }
        _CompareDepthGuard guard;
        // Too deep a nesting, as in two Arrays that each contain themselves, prints an error and
        // answers unequal. r_valid stays true, so callers see an ordinary false.
        ERR_FAIL_COND_V_MSG(guard.exceeded(), false, "Max recursion reached");
        for (int i = 0; i < count; i++) {
            if (!(a.get(i) == b.get(i))) {
                return false;
            }
        }
        return true;
    }
    case POOL_BYTE_ARRAY:
        return _pool_equal(*p_a._as<PoolByteArray>(), *p_b._as<PoolByteArray>());
    case POOL_INT_ARRAY:
        return _pool_equal(*p_a._as<PoolIntArray>(), *p_b._as<PoolIntArray>());
    case POOL_REAL_ARRAY:
        return _pool_equal(*p_a._as<PoolRealArray>(), *p_b._as<PoolRealArray>());
    case POOL_STRING_ARRAY:
        return _pool_equal(*p_a._as<PoolStringArray>(), *p_b._as<PoolStringArray>());
    case POOL_VECTOR2_ARRAY:
        return _pool_equal(*p_a._as<PoolVector2Array>(), *p_b._as<PoolVector2Array>());
    case POOL_VECTOR3_ARRAY:
        return _pool_equal(*p_a._as<PoolVector3Array>(), *p_b._as<PoolVector3Array>());
    case POOL_COLOR_ARRAY:
        return _pool_equal(*p_a._as<PoolColorArray>(), *p_b._as<PoolColorArray>());
    default:
        r_valid = false;
        return false;
    }
}

// -- 3. Ordering ---------------------------------------------------------------------------------------

// a op b for one pair of ordered values.
template <class T> static _FORCE_INLINE_ bool _order(Variant::Operator p_op, const T &p_a, const T &p_b) {
    switch (p_op) {
    case Variant::OP_LESS:
        return p_a < p_b;
    case Variant::OP_LESS_EQUAL:
        return p_a <= p_b;
    case Variant::OP_GREATER:
        return p_a > p_b;
    // Stands for OP_GREATER_EQUAL, so callers must pass only the four ordering operators; any
    // other would be treated as >=.
    default:
        return p_a >= p_b;
    }
}

// Lexicographic over the components: the first one before the last that differs decides strictly,
// else the last one decides with the operator itself. A NaN component never equals anything.
static bool _order_components(Variant::Operator p_op, const real_t *p_a, const real_t *p_b, int p_count) {
    // Only the direction matters before the last component, since components that differ give the
    // same answer for < and <=. For example (1, 5) <= (2, 0) is true by 1 < 2, and (1, 5) <= (1,
    // 5) reaches the last pair and is true by 5 <= 5. p_count must be at least 1.
    const bool less = p_op == Variant::OP_LESS || p_op == Variant::OP_LESS_EQUAL;
    for (int i = 0; i < p_count - 1; i++) {
        // A NaN on either side counts as a difference and then fails both < and >, so all four
        // operators answer false.
        if (!(p_a[i] == p_b[i])) {
            return less ? p_a[i] < p_b[i] : p_a[i] > p_b[i];
        }
    }
    return _order(p_op, p_a[p_count - 1], p_b[p_count - 1]);
}

// < and > of two pool arrays of one type, as the pool ordering defines them: a longer right side or
// any differing element makes a < b; a > b needs a left side no longer than the right and a
// differing element. Only the common prefix is read.
template <class T> static bool _pool_order(Variant::Operator p_op, const PoolVector<T> &p_a, const PoolVector<T> &p_b) {
    const int na = p_a.size();
    const int nb = p_b.size();
    if (p_op == Variant::OP_LESS && na < nb) {
        return true;
    }
    if (p_op == Variant::OP_GREATER && na > nb) {
        return false;
    }
    const int common = MIN(na, nb);
    if (common == 0) {
        return false;
    }
    typename PoolVector<T>::Read ra = p_a.read();
    typename PoolVector<T>::Read rb = p_b.read();
    for (int i = 0; i < common; i++) {
        if (!(ra[i] == rb[i])) {
            return true;
        }
    }
    return false;
}

// Has the same contract as _evaluate_equal: the result means something only while r_valid is true.
// Nil has no order here, and neither has a NodePath on the left, even against another NodePath.
bool Variant::_evaluate_order(Operator p_op, const Variant &p_a, const Variant &p_b, bool &r_valid) {
    r_valid = true;
    // BOOL, ARRAY and the pool arrays are ordered only by < and >; with <= or >= they break out to
    // the invalid answer at the end.
    const bool strict = p_op == OP_LESS || p_op == OP_GREATER;

    switch (p_a.type) {
    case INT:
    case REAL: {
        if (p_b.type == INT && p_a.type == INT) {
            return _order(p_op, p_a._data._int, p_b._data._int);
        }
        if (p_b.type != INT && p_b.type != REAL) {
            break;
        }
        const double a = p_a.type == INT ? (double)p_a._data._int : p_a._data._real;
        const double b = p_b.type == INT ? (double)p_b._data._int : p_b._data._real;
        return _order(p_op, a, b);
    }
    case STRING: {
        const String &a = *p_a._as<String>();
        // Holds the right side as text whichever of the two types it has, so one set of string
        // comparisons serves both.
        String b_text;
        if (p_b.type == STRING) {
            b_text = *p_b._as<String>();
        } else if (p_b.type == NODE_PATH) {
            b_text = String(*p_b._as<NodePath>());
        } else {
            break;
        }
        switch (p_op) {
        case OP_LESS:
            return a < b_text;
        case OP_LESS_EQUAL:
            return a <= b_text;
        // The two greater operators are the lesser ones with the operands swapped, so only < and
        // <= of String are used.
        case OP_GREATER:
            return b_text < a;
        default:
            return b_text <= a;
        }
    }
    default:
        break;
    }

    if (p_a.type != p_b.type) {
        r_valid = false;
        return false;
    }

    switch (p_a.type) {
    case BOOL: {
        if (!strict) {
            break;
        }
        // False stands before true: only false < true and true > false hold.
        return p_op == OP_LESS ? (!p_a._data._bool && p_b._data._bool) : (p_a._data._bool && !p_b._data._bool);
    }
    case VECTOR2: {
        const Vector2 *a = p_a._as<Vector2>();
        const Vector2 *b = p_b._as<Vector2>();
        const real_t ca[2] = {a->x, a->y};
        const real_t cb[2] = {b->x, b->y};
        return _order_components(p_op, ca, cb, 2);
    }
    case VECTOR3: {
        const Vector3 *a = p_a._as<Vector3>();
        const Vector3 *b = p_b._as<Vector3>();
        const real_t ca[3] = {a->x, a->y, a->z};
        const real_t cb[3] = {b->x, b->y, b->z};
        return _order_components(p_op, ca, cb, 3);
    }
    case _RID:
        return _order(p_op, p_a._as<RID>()->get_id(), p_b._as<RID>()->get_id());
    case OBJECT: {
        const ObjData &a = p_a._get_obj();
        const ObjData &b = p_b._get_obj();
        // Objects are ordered by address, which is consistent while both live but says nothing
        // about their contents and can differ from run to run.
        const uintptr_t ha = a.rc ? (uintptr_t)a.rc : (uintptr_t)a.ref;
        const uintptr_t hb = b.rc ? (uintptr_t)b.rc : (uintptr_t)b.ref;
        return _order(p_op, ha, hb);
    }
    case ARRAY: {
        if (!strict) {
            break;
        }
        const Array &a = *p_a._as<Array>();
        const Array &b = *p_b._as<Array>();
        const int sa = a.size();
        const int sb = b.size();
        _CompareDepthGuard guard;
        ERR_FAIL_COND_V_MSG(guard.exceeded(), false, "Max recursion reached");
        if (p_op == OP_LESS) {
            // Not lexicographic: any element that is not less makes the whole less.
            if (sa > sb || sa == 0) {
                return false;
            }
            // The size test above leaves sa no larger than sb, so index i exists on both sides.
            for (int i = 0; i < sa; i++) {
                if (!(a.get(i) < b.get(i))) {
                    return true;
                }
            }
            return false;
        }
        if (sa < sb) {
            return false;
        }
        if (sa == 0) {
            return true;
        }
        for (int i = 0; i < sb; i++) { // the right side may be shorter: read only what it has
            if (a.get(i) < b.get(i)) {
                return false;
            }
        }
        return true;
    }
    case POOL_BYTE_ARRAY:
    case POOL_INT_ARRAY:
    case POOL_REAL_ARRAY:
    case POOL_STRING_ARRAY:
    case POOL_VECTOR2_ARRAY:
    case POOL_VECTOR3_ARRAY:
    case POOL_COLOR_ARRAY: {
        if (!strict) {
            break;
        }
        switch (p_a.type) {
        case POOL_BYTE_ARRAY:
            return _pool_order(p_op, *p_a._as<PoolByteArray>(), *p_b._as<PoolByteArray>());
        case POOL_INT_ARRAY:
            return _pool_order(p_op, *p_a._as<PoolIntArray>(), *p_b._as<PoolIntArray>());
        case POOL_REAL_ARRAY:
            return _pool_order(p_op, *p_a._as<PoolRealArray>(), *p_b._as<PoolRealArray>());
        case POOL_STRING_ARRAY:
            return _pool_order(p_op, *p_a._as<PoolStringArray>(), *p_b._as<PoolStringArray>());
        case POOL_VECTOR2_ARRAY:
            return _pool_order(p_op, *p_a._as<PoolVector2Array>(), *p_b._as<PoolVector2Array>());
        case POOL_VECTOR3_ARRAY:
            return _pool_order(p_op, *p_a._as<PoolVector3Array>(), *p_b._as<PoolVector3Array>());
        // The outer case labels leave only POOL_COLOR_ARRAY for this branch. A pool type added to
        // those labels needs its own case here, or it would be read as colours.
        default:
            return _pool_order(p_op, *p_a._as<PoolColorArray>(), *p_b._as<PoolColorArray>());
        }
    }
    default:
        break;
    }

    // Reached both by types with no order at all and by the cases above that broke out because the
    // operator was not strict.
    r_valid = false;
    return false;
}

bool Variant::_evaluate_comparison(Operator p_op, const Variant &p_a, const Variant &p_b, bool &r_valid) {
    if (p_op == OP_EQUAL || p_op == OP_NOT_EQUAL) {
        const bool equal = _evaluate_equal(p_a, p_b, r_valid);
        // For an unsupported pair equal is false, so != yields true here; only r_valid tells the
        // caller to discard it.
        return p_op == OP_EQUAL ? equal : !equal;
    }
    return _evaluate_order(p_op, p_a, p_b, r_valid);
}

// -- 4. Dispatch -------------------------------------------------------------------------------------------

void Variant::evaluate(const Operator &p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
    r_valid = true;
    switch (p_op) {
    case OP_EQUAL:
    case OP_NOT_EQUAL:
    case OP_LESS:
    case OP_LESS_EQUAL:
    case OP_GREATER:
    case OP_GREATER_EQUAL: {
        bool valid = true;
        // The answer is complete in a local before r_ret is assigned, so r_ret may be the same
        // Variant as one of the operands.
        const bool result = _evaluate_comparison(p_op, p_a, p_b, valid);
        if (!valid) {
            r_valid = false;
            return; // the result stays as passed
        }
        r_ret = result;
    } break;
    // Logic: every pair is valid; both operands are always examined.
    case OP_AND: {
        const bool result = p_a.booleanize() && p_b.booleanize();
        r_ret = result;
    } break;
    case OP_OR: {
        const bool result = p_a.booleanize() || p_b.booleanize();
        r_ret = result;
    } break;
    case OP_XOR: {
        const bool result = p_a.booleanize() != p_b.booleanize();
        r_ret = result;
    } break;
    case OP_NOT: {
        // Unary: p_b is ignored, and any Variant may be passed for it.
        const bool result = p_a.is_zero();
        r_ret = result;
    } break;
    default: {
        r_valid = false;
    } break;
    }
}
