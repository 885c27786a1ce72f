/*
 * Evaluates one operator on two Variants and reports through a flag whether the pair of types
 * supports it. Control enters at evaluate, which settles common operators on two ints or two
 * floats itself and passes the rest to _evaluate_general. That function switches first on operator
 * and left type together, then on the operator alone for comparisons, logic, text concatenation
 * and membership. Comparisons split into an equality and an ordering path, and membership in an
 * Array calls evaluate again for its elements. The only state kept between calls is a per-thread
 * chain of open array comparisons, which stops self-containing arrays from recursing without end.
 */
#include "core/variant/variant.h"

// Variant::evaluate: what an operator means for two dynamic values.
//
// Sections:
//   1. Operator names
//   2. Equality (==, !=)
//   3. Ordering (<, <=, >, >=)
//   4. Membership (in)
//   5. Concatenation of arrays and pool arrays
//   6. Dispatch: one switch over (operator, left type); each case tests the right type
//
// The evaluator prints nothing: an unsupported pair clears the validity flag and leaves the result as
// the caller passed it. Every result is computed before the result Variant is written, so the result
// may be one of the operands.

#include <cmath>
#include <limits>

#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/error/error_macros.h"
#include "core/object/object.h"
#include "core/object/object_rc.h"
#include "core/object/reference.h"

// Head of the chain of array comparisons in progress on this thread, null when none is open. It
// points at guards that live on the stack, so each scope must put the former head back before its
// guard goes away. Being thread_local, comparisons on different threads do not see each other's
// chains.
thread_local const VisitGuard *Variant::_open_comparison = nullptr;

// Links one array comparison into the chain for as long as the object lives. It has to be a named
// local that outlasts the element loop, because nested comparisons find their ancestors through
// it. Scopes close in the reverse order of opening, which ordinary block lifetime guarantees.
struct Variant::_ComparisonScope {
    VisitGuard visit;

    // The guard is built from the old head first, and only then does the body make it the new
    // head. The other way round the guard would be handed itself as its parent.
    _ComparisonScope(const void *p_a, const void *p_b) : visit(p_a, p_b, _open_comparison) {
        _open_comparison = &visit;
    }
    // Running in the destructor, this restores the chain on each early return of the comparing
    // function, including the ones inside the error macros.
    ~_ComparisonScope() { _open_comparison = visit.parent; }
    // A copy would run the destructor a second time and set the head back to a guard that may
    // already be gone.
    _ComparisonScope(const _ComparisonScope &) = delete;
    _ComparisonScope &operator=(const _ComparisonScope &) = delete;

    // An Array met again inside itself, or nesting past the limit: the comparison stops here.
    bool is_cycle_or_too_deep() const { return visit.is_cycle_or_too_deep(); }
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

// The enum value is the index into the table, so a new operator needs its text at the same
// position as in the enum. The table is sized by OP_MAX: a text left out at the end would still
// compile and leave a null pointer there. A value out of range gives the empty String.
String Variant::get_operator_name(Operator p_op) {
    ERR_FAIL_INDEX_V(p_op, OP_MAX, String());
    return _op_names[p_op];
}

// -- 2. Equality ---------------------------------------------------------------------------------------

bool Variant::_array_equal(const Array &p_a, const Array &p_b) {
    // Sizes are compared before the scope is opened, so arrays of different length are settled
    // without touching the chain or any element. Two empty arrays pass the loop untouched and are
    // equal.
    const int count = p_a.size();
    if (count != p_b.size()) {
        return false;
    }
    const _ComparisonScope scope(p_a.id(), p_b.id());
    // A cycle answers false instead of descending again, so two arrays that contain themselves are
    // not reported equal through this path.
    ERR_FAIL_COND_V_MSG(scope.is_cycle_or_too_deep(), false, "Max recursion reached");
    for (int i = 0; i < count; i++) {
        // Elements are compared with Variant's own ==, so an element that is itself an Array can
        // lead back here one level deeper. That is why the scope above must stay open during the
        // loop.
        if (!(p_a.get(i) == p_b.get(i))) {
            return false;
        }
    }
    return true;
}

// Settles the pairs that have a meaning across types first: Nil with anything, int with float,
// String with NodePath. Whatever remains must have equal types and goes to the per-type table.
// r_valid is written on every path, and false is returned along with an invalid pair.
bool Variant::_evaluate_equal(const Variant &p_a, const Variant &p_b, bool &r_valid) {
    r_valid = true;

    // Nil against anything: only the null Object equals it.
    if (p_a.type == NIL || p_b.type == NIL) {
        const Variant &other = p_a.type == NIL ? p_b : p_a;
        if (other.type == NIL) {
            return true;
        }
        // Both pointers must be null. An Object value that still carries an rc is unequal to Nil
        // even if that rc no longer leads to an object.
        if (other.type == OBJECT) {
            return other._get_obj().rc == nullptr && other._get_obj().ref == nullptr;
        }
        // Nil against any other type is a valid comparison with the answer false, not an
        // unsupported pair.
        return false;
    }

    switch (p_a.type) {
    case INT:
    case REAL: {
        // Two ints are compared as 64-bit values, since double cannot tell all of them apart:
        // 9007199254740993 and 9007199254740992 become the same double.
        if (p_b.type == INT && p_a.type == INT) {
            return p_a._data._int == p_b._data._int;
        }
        // A number against a non-number leaves the switch and is turned down below, because the
        // types then differ.
        if (p_b.type != INT && p_b.type != REAL) {
            break;
        }
        // In a mixed pair the int is converted to double, so 1 == 1.0 holds, while an int beyond
        // 2^53 may be rounded before the test.
        const double a = p_a.type == INT ? (double)p_a._data._int : p_a._data._real;
        const double b = p_b.type == INT ? (double)p_b._data._int : p_b._data._real;
        return a == b;
    }
    case STRING: {
        if (p_b.type == STRING) {
            return *p_a._as<String>() == *p_b._as<String>();
        }
        // The left type picks the common form: here the path is turned into text, while with the
        // NodePath on the left the text is parsed into a path. The two orders therefore run
        // different comparisons.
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

    // Past this check both operands share one type, which the table entry relies on when it reads
    // both of them as that type.
    if (p_a.type != p_b.type) {
        r_valid = false;
        return false;
    }
    return _type_ops[p_a.type].equal(p_a, p_b);
}

// -- 3. Ordering ---------------------------------------------------------------------------------------

// a op b for one pair of ordered values.
template <class T> static _FORCE_INLINE_ bool _order(Variant::Operator p_op, const T &p_a, const T &p_b) {
    // Expects one of the four ordering operators, as the default branch takes whatever is left for
    // >=. With a NaN on either side all four give false.
    switch (p_op) {
    case Variant::OP_LESS:
        return p_a < p_b;
    case Variant::OP_LESS_EQUAL:
        return p_a <= p_b;
    case Variant::OP_GREATER:
        return p_a > p_b;
    default:
        return p_a >= p_b;
    }
}

// Lexicographic over the components: the first one before the last that differs decides strictly,
// else the last one decides with the operator itself. A NaN component never equals anything.
static bool _order_components(Variant::Operator p_op, const real_t *p_a, const real_t *p_b, int p_count) {
    // p_count must be at least 1, since the last component is read unconditionally. For (1, 5) <=
    // (2, 0) the first components differ and 1 < 2 gives true without looking at y. For (1, 5) <=
    // (1, 5) the loop finds no difference and the last pair gives 5 <= 5, also true.
    const bool less = p_op == Variant::OP_LESS || p_op == Variant::OP_LESS_EQUAL;
    for (int i = 0; i < p_count - 1; i++) {
        if (!(p_a[i] == p_b[i])) {
            // The strict test is enough for <= and >= as well, because the two components are
            // already known not to be equal.
            return less ? p_a[i] < p_b[i] : p_a[i] > p_b[i];
        }
    }
    return _order(p_op, p_a[p_count - 1], p_b[p_count - 1]);
}

// Lexicographic order of two pool arrays of one type: the first index at which one element is less
// than the other decides; when the shorter one is a prefix of the longer, the shorter is less. Only
// indices both arrays have are read. Elements that are unordered against each other (a NaN) count as
// equal here.
template <class T> static bool _pool_less(const PoolVector<T> &p_a, const PoolVector<T> &p_b) {
    const int na = p_a.size();
    const int nb = p_b.size();
    // Bounding the loop by the shorter size keeps both reads in range. When either array is empty
    // no Read is taken and the sizes alone decide.
    const int common = MIN(na, nb);
    if (common > 0) {
        typename PoolVector<T>::Read ra = p_a.read();
        typename PoolVector<T>::Read rb = p_b.read();
        for (int i = 0; i < common; i++) {
            // Only < is used, asked in both directions, so the element type needs no other
            // operator. When neither direction holds, the scan moves to the next index.
            if (ra[i] < rb[i]) {
                return true;
            }
            if (rb[i] < ra[i]) {
                return false;
            }
        }
    }
    // Reached when the shared part shows no difference. [1, 2] against [1, 2, 0] gives 2 < 3,
    // true; two arrays of equal size give false, as a strict order must.
    return na < nb;
}

// The same lexicographic order over two Arrays, the elements ordered by Variant::operator< (values of
// different types order by type).
static bool _array_less(const Array &p_a, const Array &p_b) {
    const int na = p_a.size();
    const int nb = p_b.size();
    const int common = MIN(na, nb);
    // Opens no scope of its own: the caller has to hold one, since comparing nested Arrays can
    // lead back into the ordering code.
    for (int i = 0; i < common; i++) {
        const Variant &a = p_a.get(i);
        const Variant &b = p_b.get(i);
        if (a < b) {
            return true;
        }
        if (b < a) {
            return false;
        }
    }
    return na < nb;
}

// Works in two stages. The first switch handles pairs that may mix types, numbers with each other
// and a String with a NodePath. Anything left must have equal types and goes to the second switch.
// A case that breaks out of the second switch ends at the invalid return at the bottom, which is
// how a type turns down an operator it does not support.
bool Variant::_evaluate_order(Operator p_op, const Variant &p_a, const Variant &p_b, bool &r_valid) {
    r_valid = true;
    // True for < and > only. The types that define no <= or >= test it and give up when it is
    // false.
    const bool strict = p_op == OP_LESS || p_op == OP_GREATER;

    switch (p_a.type) {
    case INT:
    case REAL: {
        // Kept in 64 bits for the same reason as in equality: large neighbouring ints would
        // collapse into one double and order as equal.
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
        // A copy is held because the right side may be a NodePath, whose text exists only as a
        // temporary. A NodePath on the left has no case here, so ordering it against a String is
        // invalid although the reverse is supported.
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
        case OP_GREATER:
            // > and >= are answered by swapping the operands, so only String's < and <= are
            // needed.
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
        // Only < and > are defined for bools. The one pair for which < holds is false < true.
        if (!strict) {
            break;
        }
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
        // Objects are ordered by address: that of the rc when there is one, else the plain object
        // pointer. The null Object counts as 0 and so comes before every other. The order says
        // nothing about the objects' contents and can differ from run to run.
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
        // Stays open until the return expression has been computed, so an element comparison that
        // comes back to this case finds its ancestors in the chain.
        const _ComparisonScope scope(a.id(), b.id());
        // Returns with r_valid still true, so a cycle counts as a supported comparison whose
        // answer is false.
        ERR_FAIL_COND_V_MSG(scope.is_cycle_or_too_deep(), false, "Max recursion reached");
        // a > b is computed as b < a, which lets one routine serve both operators. With [1, 3] >
        // [1, 2] the call sees [1, 2] first, finds 2 < 3 at index 1 and returns true.
        return p_op == OP_LESS ? _array_less(a, b) : _array_less(b, a);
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
        // a > b is b < a.
        const Variant &left = p_op == OP_LESS ? p_a : p_b;
        // Swapping the sides does not disturb the casts below, because both operands were already
        // checked to have the same type.
        const Variant &right = p_op == OP_LESS ? p_b : p_a;
        switch (p_a.type) {
        case POOL_BYTE_ARRAY:
            return _pool_less(*left._as<PoolByteArray>(), *right._as<PoolByteArray>());
        case POOL_INT_ARRAY:
            return _pool_less(*left._as<PoolIntArray>(), *right._as<PoolIntArray>());
        case POOL_REAL_ARRAY:
            return _pool_less(*left._as<PoolRealArray>(), *right._as<PoolRealArray>());
        case POOL_STRING_ARRAY:
            return _pool_less(*left._as<PoolStringArray>(), *right._as<PoolStringArray>());
        case POOL_VECTOR2_ARRAY:
            return _pool_less(*left._as<PoolVector2Array>(), *right._as<PoolVector2Array>());
        case POOL_VECTOR3_ARRAY:
            return _pool_less(*left._as<PoolVector3Array>(), *right._as<PoolVector3Array>());
        // Only POOL_COLOR_ARRAY can arrive here, as the outer case labels admit no other type. A
        // pool type added to those labels needs its own case above, or it would be read as
        // colours.
        default:
            return _pool_less(*left._as<PoolColorArray>(), *right._as<PoolColorArray>());
        }
    }
    default:
        break;
    }

    r_valid = false;
    return false;
}

// Routes the six comparison operators and stores the answer last, so r_ret may be p_a or p_b.
// r_valid is only ever cleared here, which means the caller must have set it to true beforehand.
void Variant::_evaluate_comparison(Operator p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret,
                                   bool &r_valid) {
    bool valid = true;
    bool result;
    if (p_op == OP_EQUAL || p_op == OP_NOT_EQUAL) {
        result = _evaluate_equal(p_a, p_b, valid);
        // Inequality is always the negation of equality, so a float NaN is unequal to itself. For
        // an invalid pair the inverted value is thrown away by the check below.
        if (p_op == OP_NOT_EQUAL) {
            result = !result;
        }
    } else {
        result = _evaluate_order(p_op, p_a, p_b, valid);
    }
    if (!valid) {
        r_valid = false;
        return; // the result stays as passed
    }
    _set_bool(r_ret, result);
}

// -- 4. Membership -------------------------------------------------------------------------------------

// Some element of the pool equals p_value by the element type's ==.
template <class T> static bool _pool_has(const PoolVector<T> &p_pool, const T &p_value) {
    // A linear scan, so its cost grows with the pool. As it depends on the element's ==, a NaN is
    // not found in a pool of floats even when one is stored there.
    const int count = p_pool.size();
    if (count == 0) {
        return false;
    }
    typename PoolVector<T>::Read r = p_pool.read();
    for (int i = 0; i < count; i++) {
        if (r[i] == p_value) {
            return true;
        }
    }
    return false;
}

// p_b is the container and p_a the value sought. Returning false with r_valid true means the value
// is absent; breaking out of the switch means this container cannot be asked about that type of
// value. Only Dictionary and Array take a left operand of any type without a further condition.
bool Variant::_evaluate_in(const Variant &p_a, const Variant &p_b, bool &r_valid) {
    r_valid = true;
    const bool number = p_a.type == INT || p_a.type == REAL;

    switch (p_b.type) {
    case STRING: {
        if (p_a.type != STRING) {
            break;
        }
        return p_b._as<String>()->find(*p_a._as<String>()) != -1; // an empty needle is never found
    }
    case OBJECT: {
        const ObjData &obj = p_b._get_obj();
        // With an rc the object is fetched through it, otherwise ref is used directly. Either way
        // the pointer can be null and has to be tested before the calls below.
        const Object *object = obj.rc ? obj.rc->get_ptr() : obj.ref;
        if (!object) {
            // Ends as invalid rather than as a plain false, so a script can tell a missing object
            // from a missing property.
            break; // the null Object, or one that died
        }
        // A String asks whether the object has that property (a script's member, a name its _get
        // answers, a bound property); any other key whether the class answers a keyed read. The
        // value read is dropped.
        bool has = false;
        if (p_a.type == STRING) {
            (void)object->get(StringName(*p_a._as<String>()), &has);
        } else {
            (void)object->getvar(p_a, &has);
        }
        return has;
    }
    case DICTIONARY:
        return p_b._as<Dictionary>()->has(p_a);
    case ARRAY: {
        const Array &array = *p_b._as<Array>();
        const int count = array.size();
        for (int i = 0; i < count; i++) {
            // The element on the left: 1 in [1.0] compares 1.0 == 1. An invalid comparison leaves
            // Nil, which is no match.
            Variant result;
            bool valid = true;
            evaluate(OP_EQUAL, array.get(i), p_a, result, valid);
            if (result.booleanize()) {
                return true;
            }
        }
        // Reached for an empty Array as well; the answer is then a valid false.
        return false;
    }
    case POOL_BYTE_ARRAY: {
        if (!number) {
            break;
        }
        // Read as a 32-bit int (a float truncated toward zero) and matched against the bytes 0..255.
        const int value = p_a;
        // Has to come before the cast to uint8_t, which would wrap: 256 would become 0 and match a
        // zero byte.
        if (value < 0 || value > 255) {
            return false;
        }
        return _pool_has(*p_b._as<PoolByteArray>(), (uint8_t)value);
    }
    case POOL_INT_ARRAY: {
        if (!number) {
            break;
        }
        return _pool_has(*p_b._as<PoolIntArray>(), (int)p_a);
    }
    case POOL_REAL_ARRAY: {
        if (!number) {
            break;
        }
        // The value is rounded to float before the search. The double 0.1 then matches an element
        // that was itself rounded to single precision from 0.1, which it would not do at full
        // double precision.
        return _pool_has(*p_b._as<PoolRealArray>(), (real_t)(float)p_a);
    }
    case POOL_STRING_ARRAY: {
        // The typed pools accept exactly their element type. A NodePath is not looked up in a
        // string pool, even though it can equal a String under ==.
        if (p_a.type != STRING) {
            break;
        }
        return _pool_has(*p_b._as<PoolStringArray>(), *p_a._as<String>());
    }
    case POOL_VECTOR2_ARRAY: {
        if (p_a.type != VECTOR2) {
            break;
        }
        return _pool_has(*p_b._as<PoolVector2Array>(), *p_a._as<Vector2>());
    }
    case POOL_VECTOR3_ARRAY: {
        if (p_a.type != VECTOR3) {
            break;
        }
        return _pool_has(*p_b._as<PoolVector3Array>(), *p_a._as<Vector3>());
    }
    case POOL_COLOR_ARRAY: {
        if (p_a.type != COLOR) {
            break;
        }
        return _pool_has(*p_b._as<PoolColorArray>(), *p_a._as<Color>());
    }
    default:
        break;
    }

    r_valid = false;
    return false;
}

// -- 5. Concatenation ----------------------------------------------------------------------------------

// A new Array of a's elements then b's, sized once; elements are Variant copies (containers inside
// stay shared). False, with nothing built, when the sum does not fit an Array.
static bool _array_concat(const Array &p_a, const Array &p_b, Array &r_result) {
    const int na = p_a.size();
    const int nb = p_b.size();
    // Tests the sum without computing it: na is never negative, so the subtraction cannot
    // overflow, whereas na + nb could. With na at the int maximum and nb = 1 the test reads 1 > 0
    // and refuses.
    if (nb > std::numeric_limits<int>::max() - na) {
        return false;
    }
    Array result;
    // resize is skipped for two empty operands, which yields an empty Array without asking for
    // storage.
    if (na + nb > 0 && result.resize(na + nb) != OK) {
        return false; // reported by the allocation
    }
    for (int i = 0; i < na; i++) {
        result[i] = p_a.get(i);
    }
    // Continues where the first loop stopped: with na = 2 and nb = 3 the second operand fills
    // indices 2 to 4.
    for (int i = 0; i < nb; i++) {
        result[na + i] = p_b.get(i);
    }
    // r_result is assigned only once the whole array is built, so a failure leaves it as it was.
    r_result = result;
    return true;
}

// a's elements then b's. The result starts out sharing a's storage and copies it only when b adds
// something, so neither operand changes.
template <class T> static PoolVector<T> _pool_concat(const PoolVector<T> &p_a, const PoolVector<T> &p_b) {
    // append_array works on the local copy. Writing to p_a instead would change a value the script
    // still holds.
    PoolVector<T> result = p_a;
    result.append_array(p_b);
    return result;
}

// -- 6. Dispatch ---------------------------------------------------------------------------------------

// The switch key of an (operator, left type) pair: one indexed jump finds the handler.
static constexpr int _op_key(Variant::Operator p_op, Variant::Type p_type) {
    // Every type is below VARIANT_MAX, so two different pairs cannot share a key: operator 2 with
    // type 1 gives 2 * VARIANT_MAX + 1, and the next operator starts a full VARIANT_MAX higher. It
    // is constexpr because the results serve as case labels.
    return (int)p_op * (int)Variant::VARIANT_MAX + (int)p_type;
}

// Builds the whole value before assigning it, so m_value may read an operand that is also r_ret.
// The return inside ends the handler, which is why the cases using it need no break. The do/while
// wrapper makes it a single statement after an if.
#define RETURN_VALUE(m_value)                                                                                          \
    do {                                                                                                               \
        r_ret = Variant(m_value);                                                                                      \
        return;                                                                                                        \
    } while (0)

// Leaves r_ret alone and returns, so code after it in the same case runs only for supported pairs.
#define RETURN_INVALID()                                                                                               \
    do {                                                                                                               \
        r_valid = false;                                                                                               \
        return;                                                                                                        \
    } while (0)

// Scalars that scale the math types, in single precision: an int rounded to the nearest float, a float
// (double) rounded likewise.
#define NUMBER_AS_REAL(m_variant)                                                                                      \
    ((m_variant).type == INT ? (real_t)(m_variant)._data._int : (real_t)(m_variant)._data._real)
// Names its argument several times, so pass a plain variable and not an expression with side
// effects. It assumes the type is already known to be INT or REAL: anything other than INT is read
// as a double.
#define NUMBER_AS_DOUBLE(m_variant) ((m_variant).type == INT ? (double)(m_variant)._data._int : (m_variant)._data._real)
#define IS_NUMBER(m_variant) ((m_variant).type == INT || (m_variant).type == REAL)

// Two ints or two floats: the operators scripts use most, answered before the general dispatch so
// this path stays a small leaf function. Everything else, these pairs' other operators included, goes
// through the general dispatch, which handles them the same way.
void Variant::evaluate(const Operator &p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid) {
    // Set here once, because _evaluate_general does not initialise the flag and most of its
    // handlers touch it only to clear it.
    r_valid = true;
    if (p_a.type == INT && p_b.type == INT) {
        // Both operands are copied out before r_ret is written, so a = a + b with one Variant in
        // two roles works.
        const int64_t a = p_a._data._int;
        const int64_t b = p_b._data._int;
        switch (p_op) {
        case OP_ADD:
            // Unsigned arithmetic makes overflow wrap instead of being undefined: the highest int
            // plus 1 gives the lowest.
            _set_int(r_ret, (int64_t)((uint64_t)a + (uint64_t)b));
            return;
        case OP_SUBTRACT:
            _set_int(r_ret, (int64_t)((uint64_t)a - (uint64_t)b));
            return;
        case OP_MULTIPLY:
            _set_int(r_ret, (int64_t)((uint64_t)a * (uint64_t)b));
            return;
        case OP_EQUAL:
            _set_bool(r_ret, a == b);
            return;
        case OP_NOT_EQUAL:
            _set_bool(r_ret, a != b);
            return;
        case OP_LESS:
            _set_bool(r_ret, a < b);
            return;
        case OP_LESS_EQUAL:
            _set_bool(r_ret, a <= b);
            return;
        case OP_GREATER:
            _set_bool(r_ret, a > b);
            return;
        case OP_GREATER_EQUAL:
            _set_bool(r_ret, a >= b);
            return;
        // Division and modulo are left out on purpose of this path's simple form: they need checks
        // on the divisor, which the general dispatch makes.
        default:
            break;
        }
    } else if (p_a.type == REAL && p_b.type == REAL) {
        const double a = p_a._data._real;
        const double b = p_b._data._real;
        switch (p_op) {
        case OP_ADD:
            _set_real(r_ret, a + b);
            return;
        case OP_SUBTRACT:
            _set_real(r_ret, a - b);
            return;
        case OP_MULTIPLY:
            _set_real(r_ret, a * b);
            return;
        case OP_DIVIDE:
            // Floating division needs no check: under IEEE rules 1.0 / 0.0 is infinity and 0.0 /
            // 0.0 is NaN, and the result stays valid.
            _set_real(r_ret, a / b);
            return;
        case OP_EQUAL:
            _set_bool(r_ret, a == b);
            return;
        case OP_NOT_EQUAL:
            _set_bool(r_ret, a != b);
            return;
        case OP_LESS:
            _set_bool(r_ret, a < b);
            return;
        case OP_LESS_EQUAL:
            _set_bool(r_ret, a <= b);
            return;
        case OP_GREATER:
            _set_bool(r_ret, a > b);
            return;
        case OP_GREATER_EQUAL:
            _set_bool(r_ret, a >= b);
            return;
        default:
            break;
        }
    }
    _evaluate_general(p_op, p_a, p_b, r_ret, r_valid);
}

// Kept out of line, so evaluate's own path needs no frame of this size.
[[gnu::noinline]] void Variant::_evaluate_general(Operator p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret,
                                                  bool &r_valid) {
    // The cast to unsigned turns a negative operator into a huge number, so one test covers both
    // ends of the range before the value is used to form a key.
    if (unlikely((unsigned int)p_op >= (unsigned int)OP_MAX)) {
        RETURN_INVALID();
    }

    // Cases here that also cover two ints or two floats must agree with the shortcuts in evaluate;
    // a change to one has to be made in both. Each case returns by itself, so only pairs without a
    // case reach the second switch.
    switch (_op_key(p_op, p_a.type)) {
    // -- + -----------------------------------------------------------------------------------------
    case _op_key(OP_ADD, INT):
        if (p_b.type == INT) {
            // Wraps modulo 2^64: computed unsigned, where overflow is defined.
            _set_int(r_ret, (int64_t)((uint64_t)p_a._data._int + (uint64_t)p_b._data._int));
            return;
        }
        if (p_b.type == REAL) {
            _set_real(r_ret, (double)p_a._data._int + p_b._data._real);
            return;
        }
        RETURN_INVALID();
    case _op_key(OP_ADD, REAL):
        if (IS_NUMBER(p_b)) {
            _set_real(r_ret, p_a._data._real + NUMBER_AS_DOUBLE(p_b));
            return;
        }
        RETURN_INVALID();
    case _op_key(OP_ADD, STRING):
        if (p_b.type == STRING) {
            RETURN_VALUE(*p_a._as<String>() + *p_b._as<String>());
        }
        if (p_b.type == NODE_PATH) {
            RETURN_VALUE(*p_a._as<String>() + String(*p_b._as<NodePath>()));
        }
        RETURN_INVALID();
    case _op_key(OP_ADD, VECTOR2):
        if (p_b.type == VECTOR2) {
            RETURN_VALUE(*p_a._as<Vector2>() + *p_b._as<Vector2>());
        }
        RETURN_INVALID();
    case _op_key(OP_ADD, VECTOR3):
        if (p_b.type == VECTOR3) {
            RETURN_VALUE(*p_a._as<Vector3>() + *p_b._as<Vector3>());
        }
        RETURN_INVALID();
    case _op_key(OP_ADD, QUAT):
        if (p_b.type == QUAT) {
            RETURN_VALUE(*p_a._as<Quat>() + *p_b._as<Quat>());
        }
        RETURN_INVALID();
    case _op_key(OP_ADD, COLOR):
        if (p_b.type == COLOR) {
            RETURN_VALUE(*p_a._as<Color>() + *p_b._as<Color>());
        }
        RETURN_INVALID();
    case _op_key(OP_ADD, ARRAY): {
        Array result;
        // The type test comes first and short-circuits, so p_b is read as an Array only when it is
        // one. A wrong type and a sum too large for an Array end the same way, as invalid.
        if (p_b.type != ARRAY || !_array_concat(*p_a._as<Array>(), *p_b._as<Array>(), result)) {
            RETURN_INVALID();
        }
        RETURN_VALUE(result);
    }
// Both sides must be the same pool type; an int pool plus a real pool is invalid, with no
// conversion attempted.
#define POOL_CONCAT_CASE(m_type, m_pool)                                                                               \
    case _op_key(OP_ADD, m_type):                                                                                      \
        if (p_b.type == m_type) {                                                                                      \
            RETURN_VALUE(_pool_concat(*p_a._as<m_pool>(), *p_b._as<m_pool>()));                                        \
        }                                                                                                              \
        RETURN_INVALID();
        POOL_CONCAT_CASE(POOL_BYTE_ARRAY, PoolByteArray)
        POOL_CONCAT_CASE(POOL_INT_ARRAY, PoolIntArray)
        POOL_CONCAT_CASE(POOL_REAL_ARRAY, PoolRealArray)
        POOL_CONCAT_CASE(POOL_STRING_ARRAY, PoolStringArray)
        POOL_CONCAT_CASE(POOL_VECTOR2_ARRAY, PoolVector2Array)
        POOL_CONCAT_CASE(POOL_VECTOR3_ARRAY, PoolVector3Array)
        POOL_CONCAT_CASE(POOL_COLOR_ARRAY, PoolColorArray)
#undef POOL_CONCAT_CASE

    // -- - -----------------------------------------------------------------------------------------
    case _op_key(OP_SUBTRACT, INT):
        if (p_b.type == INT) {
            _set_int(r_ret, (int64_t)((uint64_t)p_a._data._int - (uint64_t)p_b._data._int));
            return;
        }
        if (p_b.type == REAL) {
            _set_real(r_ret, (double)p_a._data._int - p_b._data._real);
            return;
        }
        RETURN_INVALID();
    case _op_key(OP_SUBTRACT, REAL):
        if (IS_NUMBER(p_b)) {
            _set_real(r_ret, p_a._data._real - NUMBER_AS_DOUBLE(p_b));
            return;
        }
        RETURN_INVALID();
    case _op_key(OP_SUBTRACT, VECTOR2):
        if (p_b.type == VECTOR2) {
            RETURN_VALUE(*p_a._as<Vector2>() - *p_b._as<Vector2>());
        }
        RETURN_INVALID();
    case _op_key(OP_SUBTRACT, VECTOR3):
        if (p_b.type == VECTOR3) {
            RETURN_VALUE(*p_a._as<Vector3>() - *p_b._as<Vector3>());
        }
        RETURN_INVALID();
    case _op_key(OP_SUBTRACT, QUAT):
        if (p_b.type == QUAT) {
            RETURN_VALUE(*p_a._as<Quat>() - *p_b._as<Quat>());
        }
        RETURN_INVALID();
    case _op_key(OP_SUBTRACT, COLOR):
        if (p_b.type == COLOR) {
            RETURN_VALUE(*p_a._as<Color>() - *p_b._as<Color>());
        }
        RETURN_INVALID();

    // -- * -----------------------------------------------------------------------------------------
    case _op_key(OP_MULTIPLY, INT):
    case _op_key(OP_MULTIPLY, REAL):
        // With a number on the left the right type decides. Inside the INT case p_a can be only
        // INT or REAL, so the line after the int branch may read it as a float.
        switch (p_b.type) {
        case INT:
            if (p_a.type == INT) {
                _set_int(r_ret, (int64_t)((uint64_t)p_a._data._int * (uint64_t)p_b._data._int));
                return;
            }
            _set_real(r_ret, p_a._data._real * (double)p_b._data._int);
            return;
        case REAL:
            _set_real(r_ret, NUMBER_AS_DOUBLE(p_a) * p_b._data._real);
            return;
        case VECTOR2:
            // The operands are swapped so that the vector's own scaling operator does the work.
            RETURN_VALUE(*p_b._as<Vector2>() * NUMBER_AS_REAL(p_a));
        case VECTOR3:
            RETURN_VALUE(*p_b._as<Vector3>() * NUMBER_AS_REAL(p_a));
        // Scaling a Color or a Quat works only with the number on the right: 2 * colour lands here
        // and is invalid, while colour * 2 has its own case.
        default:
            RETURN_INVALID();
        }
    case _op_key(OP_MULTIPLY, VECTOR2):
        if (IS_NUMBER(p_b)) {
            RETURN_VALUE(*p_a._as<Vector2>() * NUMBER_AS_REAL(p_b));
        }
        if (p_b.type == VECTOR2) {
            RETURN_VALUE(*p_a._as<Vector2>() * *p_b._as<Vector2>());
        }
        RETURN_INVALID();
    case _op_key(OP_MULTIPLY, VECTOR3):
        if (IS_NUMBER(p_b)) {
            RETURN_VALUE(*p_a._as<Vector3>() * NUMBER_AS_REAL(p_b));
        }
        if (p_b.type == VECTOR3) {
            RETURN_VALUE(*p_a._as<Vector3>() * *p_b._as<Vector3>());
        }
        RETURN_INVALID();
    case _op_key(OP_MULTIPLY, TRANSFORM2D):
        if (p_b.type == VECTOR2) {
            RETURN_VALUE(p_a._data._transform2d->xform(*p_b._as<Vector2>()));
        }
        if (p_b.type == TRANSFORM2D) {
            // The product is formed in a copy because *= changes its left side, and p_a must stay
            // as it was.
            Transform2D product = *p_a._data._transform2d;
            product *= *p_b._data._transform2d;
            RETURN_VALUE(product);
        }
        RETURN_INVALID();
    case _op_key(OP_MULTIPLY, QUAT):
        if (p_b.type == REAL) { // an int does not scale a Quat
            RETURN_VALUE(*p_a._as<Quat>() * (real_t)p_b._data._real);
        }
        if (p_b.type == VECTOR3) {
            RETURN_VALUE(p_a._as<Quat>()->xform(*p_b._as<Vector3>()));
        }
        if (p_b.type == QUAT) {
            RETURN_VALUE(*p_a._as<Quat>() * *p_b._as<Quat>());
        }
        RETURN_INVALID();
    case _op_key(OP_MULTIPLY, BASIS):
        if (p_b.type == VECTOR3) {
            RETURN_VALUE(p_a._data._basis->xform(*p_b._as<Vector3>()));
        }
        if (p_b.type == BASIS) {
            RETURN_VALUE(*p_a._data._basis * *p_b._data._basis);
        }
        RETURN_INVALID();
    case _op_key(OP_MULTIPLY, TRANSFORM):
        if (p_b.type == VECTOR3) {
            RETURN_VALUE(p_a._data._transform->xform(*p_b._as<Vector3>()));
        }
        if (p_b.type == TRANSFORM) {
            Transform product = *p_a._data._transform;
            product *= *p_b._data._transform;
            RETURN_VALUE(product);
        }
        RETURN_INVALID();
    case _op_key(OP_MULTIPLY, COLOR):
        if (IS_NUMBER(p_b)) {
            RETURN_VALUE(*p_a._as<Color>() * NUMBER_AS_REAL(p_b));
        }
        if (p_b.type == COLOR) {
            RETURN_VALUE(*p_a._as<Color>() * *p_b._as<Color>());
        }
        RETURN_INVALID();

    // -- / -----------------------------------------------------------------------------------------
    case _op_key(OP_DIVIDE, INT):
        if (p_b.type == INT) {
            const int64_t a = p_a._data._int;
            const int64_t b = p_b._data._int;
            // The two quotients the machine cannot give: invalid, as a script error, never a trap.
            if (b == 0 || (b == -1 && a == std::numeric_limits<int64_t>::min())) {
                RETURN_INVALID();
            }
            // Integer division truncates toward zero: -7 / 2 gives -3.
            _set_int(r_ret, a / b);
            return;
        }
        if (p_b.type == REAL) {
            // A float divisor follows IEEE rules, so 1 / 0.0 is a valid infinity while 1 / 0 with
            // two ints is invalid.
            _set_real(r_ret, (double)p_a._data._int / p_b._data._real);
            return;
        }
        RETURN_INVALID();
    case _op_key(OP_DIVIDE, REAL):
        if (IS_NUMBER(p_b)) {
            _set_real(r_ret, p_a._data._real / NUMBER_AS_DOUBLE(p_b));
            return;
        }
        RETURN_INVALID();
    case _op_key(OP_DIVIDE, VECTOR2):
        if (IS_NUMBER(p_b)) {
            RETURN_VALUE(*p_a._as<Vector2>() / NUMBER_AS_REAL(p_b));
        }
        if (p_b.type == VECTOR2) {
            RETURN_VALUE(*p_a._as<Vector2>() / *p_b._as<Vector2>());
        }
        RETURN_INVALID();
    case _op_key(OP_DIVIDE, VECTOR3):
        if (IS_NUMBER(p_b)) {
            RETURN_VALUE(*p_a._as<Vector3>() / NUMBER_AS_REAL(p_b));
        }
        if (p_b.type == VECTOR3) {
            RETURN_VALUE(*p_a._as<Vector3>() / *p_b._as<Vector3>());
        }
        RETURN_INVALID();
    case _op_key(OP_DIVIDE, QUAT):
        if (p_b.type == REAL) {
            RETURN_VALUE(*p_a._as<Quat>() / (real_t)p_b._data._real); // times the reciprocal
        }
        RETURN_INVALID();
    case _op_key(OP_DIVIDE, COLOR):
        if (IS_NUMBER(p_b)) {
            RETURN_VALUE(*p_a._as<Color>() / NUMBER_AS_REAL(p_b));
        }
        if (p_b.type == COLOR) {
            RETURN_VALUE(*p_a._as<Color>() / *p_b._as<Color>());
        }
        RETURN_INVALID();

    // -- % -----------------------------------------------------------------------------------------
    case _op_key(OP_MODULE, INT):
        if (p_b.type == INT) {
            const int64_t a = p_a._data._int;
            const int64_t b = p_b._data._int;
            // The lowest int modulo -1 would be 0 mathematically, but C++ leaves it undefined
            // because the matching quotient does not fit, so it is refused along with zero.
            if (b == 0 || (b == -1 && a == std::numeric_limits<int64_t>::min())) {
                RETURN_INVALID();
            }
            // -7 % 3 gives -1, not 2, which matches the truncating division above: -2 * 3 + -1 is
            // -7.
            _set_int(r_ret, a % b); // the sign of a
            return;
        }
        RETURN_INVALID();
    case _op_key(OP_MODULE, STRING): {
        // Text formatting: an Array is the value list, any other value the only value. A template
        // that does not fit is invalid, with the formatter's error text as the result.
        bool error = false;
        String text;
        if (p_b.type == ARRAY) {
            text = p_a._as<String>()->sprintf(*p_b._as<Array>(), &error);
        } else {
            Array values;
            error = values.push_back(p_b) != OK; // reported by the array
            if (!error) {
                text = p_a._as<String>()->sprintf(values, &error);
            }
        }
        // Unlike most handlers, this one writes r_ret on failure too. If the value list could not
        // be built, that text is an empty String.
        r_valid = !error;
        r_ret = text;
        return;
    }

    // -- Unary - and + (b is never looked at) ---------------------------------------------------------
    case _op_key(OP_NEGATE, INT):
        _set_int(r_ret, (int64_t)(0 - (uint64_t)p_a._data._int)); // the lowest int stays itself
        return;
    case _op_key(OP_NEGATE, REAL):
        _set_real(r_ret, -p_a._data._real);
        return;
    case _op_key(OP_NEGATE, VECTOR2):
        RETURN_VALUE(-*p_a._as<Vector2>());
    case _op_key(OP_NEGATE, VECTOR3):
        RETURN_VALUE(-*p_a._as<Vector3>());
    case _op_key(OP_NEGATE, PLANE):
        RETURN_VALUE(-*p_a._as<Plane>());
    case _op_key(OP_NEGATE, QUAT):
        RETURN_VALUE(-*p_a._as<Quat>());
    case _op_key(OP_NEGATE, COLOR):
        RETURN_VALUE(-*p_a._as<Color>()); // the inverted colour, alpha inverted too
    case _op_key(OP_POSITIVE, INT):
    case _op_key(OP_POSITIVE, REAL):
    case _op_key(OP_POSITIVE, VECTOR2):
    case _op_key(OP_POSITIVE, VECTOR3):
    case _op_key(OP_POSITIVE, PLANE):
    case _op_key(OP_POSITIVE, QUAT): {
        // The copy keeps the value independent of r_ret, which may be the very Variant p_a refers
        // to.
        const Variant copy = p_a;
        r_ret = copy;
        return;
    }

    // -- Bits: int with int only -------------------------------------------------------------------------
    case _op_key(OP_SHIFT_LEFT, INT):
        // Counts of 0 to 63 are the ones C++ defines for a 64-bit shift. The type test stands
        // first, so the int field is read only when p_b holds an int.
        if (p_b.type != INT || (uint64_t)p_b._data._int > 63) {
            RETURN_INVALID(); // a negative count reads as a huge one
        }
        // Shifting the unsigned form lets bits fall off the top without undefined behaviour: 1 <<
        // 63 gives the lowest int.
        _set_int(r_ret, (int64_t)((uint64_t)p_a._data._int << p_b._data._int));
        return;
    case _op_key(OP_SHIFT_RIGHT, INT):
        if (p_b.type != INT || (uint64_t)p_b._data._int > 63) {
            RETURN_INVALID();
        }
        // The signed value is shifted, so -8 >> 1 is -4 and -1 stays -1 for any allowed count.
        _set_int(r_ret, p_a._data._int >> p_b._data._int); // arithmetic: the sign is copied in
        return;
    case _op_key(OP_BIT_AND, INT):
        if (p_b.type != INT) {
            RETURN_INVALID();
        }
        _set_int(r_ret, p_a._data._int & p_b._data._int);
        return;
    case _op_key(OP_BIT_OR, INT):
        if (p_b.type != INT) {
            RETURN_INVALID();
        }
        _set_int(r_ret, p_a._data._int | p_b._data._int);
        return;
    case _op_key(OP_BIT_XOR, INT):
        if (p_b.type != INT) {
            RETURN_INVALID();
        }
        _set_int(r_ret, p_a._data._int ^ p_b._data._int);
        return;
    case _op_key(OP_BIT_NEGATE, INT):
        // In two's complement this equals -a - 1, so ~5 is -6.
        _set_int(r_ret, ~p_a._data._int);
        return;

    default:
        break;
    }

    // The operators that take every left type, and the comparisons the cases above did not finish.
    switch (p_op) {
    case OP_EQUAL:
    case OP_NOT_EQUAL:
    case OP_LESS:
    case OP_LESS_EQUAL:
    case OP_GREATER:
    case OP_GREATER_EQUAL:
        // Pairs such as 1 < 1.5 arrive here, as do all comparisons of non-numeric types; no case
        // in the first switch handles a comparison.
        _evaluate_comparison(p_op, p_a, p_b, r_ret, r_valid);
        return;
    // Logic: every pair is valid; both operands are always examined.
    case OP_AND: {
        // Both truth values are taken before the && below, so there is no short-circuit at this
        // level: skipping the right operand would be up to whoever calls evaluate.
        const bool a = p_a.booleanize();
        const bool b = p_b.booleanize();
        _set_bool(r_ret, a && b);
        return;
    }
    case OP_OR: {
        const bool a = p_a.booleanize();
        const bool b = p_b.booleanize();
        _set_bool(r_ret, a || b);
        return;
    }
    case OP_XOR: {
        const bool a = p_a.booleanize();
        const bool b = p_b.booleanize();
        // On two bools != is exclusive or. Comparing the raw values would go wrong: 1 and 2 differ
        // although both are true.
        _set_bool(r_ret, a != b);
        return;
    }
    case OP_NOT:
        // Asks is_zero where the other logic operators ask booleanize, and does not look at p_b.
        _set_bool(r_ret, p_a.is_zero());
        return;
    case OP_STRING_CONCAT: {
        // The right operand's text first, then the left's (an object's text may run its code).
        const String right = p_b;
        const String left = p_a;
        // The texts are locals made before r_ret is written, and they are joined in reading order
        // even though the right one was converted first.
        RETURN_VALUE(left + right);
    }
    case OP_IN: {
        bool valid = true;
        // The search finishes before r_ret is written, so the result may replace the container
        // that was searched.
        const bool found = _evaluate_in(p_a, p_b, valid);
        r_valid = valid;
        _set_bool(r_ret, found); // false on a failure too
        return;
    }
    default:
        // Arithmetic and bit operators on pairs without a handler.
        RETURN_INVALID();
    }
}

#undef RETURN_VALUE
#undef RETURN_INVALID
#undef NUMBER_AS_REAL
#undef NUMBER_AS_DOUBLE
#undef IS_NUMBER
