#include "core/variant/array.h"

#include "core/math/math_funcs.h"
#include "core/object/object.h"
#include "core/os/memory.h"
#include "core/templates/safe_refcount.h"
#include "core/templates/sort_array.h"
#include "core/variant/variant.h"
#include "core/templates/vector.h"

class ArrayPrivate {
public:
    SafeRefCount refcount; // handles sharing the body; 1 at creation
    Vector<Variant> array;
};

void Array::_ref(const Array &p_from) const {
    ArrayPrivate *_fp = p_from._p;
    ERR_FAIL_COND(!_fp);
    if (_p == _fp) {
        return; // already shared
    }
    // Raise the new body first: the old one may hold the Array that p_from lives in.
    bool success = _fp->refcount.ref();
    ERR_FAIL_COND(!success);
    _unref();
    _p = _fp;
}

void Array::_unref() const {
    if (!_p) {
        return;
    }
    ArrayPrivate *p = _p;
    _p = nullptr;
    if (p->refcount.unref()) {
        memdelete(p);
    }
}

Variant &Array::operator[](int p_idx) {
    static Variant empty; // never reached: CRASH_BAD_INDEX stops first
    if (unlikely(!_p)) {
        CRASH_BAD_INDEX(p_idx, 0);
        return empty;
    }
    return _p->array.write[p_idx];
}

const Variant &Array::operator[](int p_idx) const {
    return get(p_idx);
}

const Variant &Array::get(int p_idx) const {
    static const Variant empty; // never reached: CRASH_BAD_INDEX stops first
    if (unlikely(!_p)) {
        CRASH_BAD_INDEX(p_idx, 0);
        return empty;
    }
    const Vector<Variant> &elements = _p->array; // the const access: no copy-on-write
    return elements[p_idx];
}

void Array::set(int p_idx, const Variant &p_value) {
    ERR_FAIL_INDEX(p_idx, size());
    _p->array.set(p_idx, p_value);
}

int Array::size() const {
    return _p ? _p->array.size() : 0;
}

bool Array::empty() const {
    return size() == 0;
}

void Array::clear() {
    if (_p) {
        _p->array.clear();
    }
}

Error Array::push_back(const Variant &p_value) {
    ERR_FAIL_COND_V(!_p, ERR_UNCONFIGURED);
    // A failed growth is reported by the vector and changes nothing.
    return _p->array.push_back(p_value) ? ERR_OUT_OF_MEMORY : OK;
}

Error Array::resize(int p_new_size) {
    ERR_FAIL_COND_V(!_p, ERR_OUT_OF_MEMORY);
    return _p->array.resize(p_new_size);
}

// Equal for rfind: the same type and equal by the equality operator.
static _FORCE_INLINE_ bool _element_equal(const Variant &p_a, const Variant &p_b) {
    return p_a.get_type() == p_b.get_type() && p_a == p_b;
}

int Array::rfind(const Variant &p_value, int p_from) const {
    const int count = size();
    if (count == 0) {
        return -1;
    }
    if (p_from < 0) {
        p_from = count + p_from; // -1 is the last element
    }
    if (p_from < 0 || p_from >= count) {
        p_from = count - 1;
    }
    for (int i = p_from; i >= 0; i--) {
        if (_element_equal(_p->array[i], p_value)) {
            return i;
        }
    }
    return -1;
}

// a < b when the evaluator's less-than is valid for the pair and true.
struct _ArrayVariantSort {
    _FORCE_INLINE_ bool operator()(const Variant &p_l, const Variant &p_r) const {
        bool valid = false;
        Variant res;
        Variant::evaluate(Variant::OP_LESS, p_l, p_r, res, valid);
        return valid && res.booleanize();
    }
};

Array &Array::sort() {
    if (size() == 0) {
        return *this;
    }
    _p->array.sort_custom<_ArrayVariantSort>(); // makes the storage private first
    return *this;
}

void Array::shuffle() {
    const int count = size();
    if (count < 2) {
        return;
    }
    Variant *data = _p->array.ptrw();
    ERR_FAIL_COND(!data); // the private copy could not be made (reported)
    for (int i = count - 1; i >= 1; i--) {
        const int j = (int)(Math::rand() % (uint32_t)(i + 1));
        SWAP(data[j], data[i]);
    }
}

int Array::bsearch(const Variant &p_value, bool p_before) {
    _ArrayVariantSort less;
    int lo = 0;
    int hi = size();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        // Read afresh at every step.
        const Variant &element = get(mid);
        if (p_before ? less(element, p_value) : !less(p_value, element)) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

// a before b when the comparator's method says so without failing. The object is found again by
// its id for every comparison: a comparator may free it (a script can), and a freed comparator
// makes every later comparison answer false and marks the search as failed.
struct _ArrayVariantSortCustom {
    ObjectID id = 0;
    StringName func;
    mutable bool gone = false;

    _FORCE_INLINE_ bool operator()(const Variant &p_l, const Variant &p_r) const {
        Object *obj = gone ? nullptr : ObjectDB::get_instance(id);
        if (unlikely(!obj)) {
            gone = true;
            return false;
        }
        const Variant *args[2] = {&p_l, &p_r};
        Variant::CallError err;
        const Variant res = obj->call(func, args, 2, err);
        return err.error == Variant::CallError::CALL_OK && res.booleanize();
    }
};

Array &Array::sort_custom(Object *p_obj, const StringName &p_function) {
    ERR_FAIL_NULL_V(p_obj, *this);
    if (size() == 0) {
        return *this;
    }
    // Sorted in a private copy: a comparator that changes the array (which it must not) cannot
    // pull the storage from under the sort.
    Vector<Variant> elements = _p->array;
    Variant *data = elements.ptrw();
    ERR_FAIL_COND_V(!data, *this); // the private copy could not be made (reported)
    SortArray<Variant, _ArrayVariantSortCustom, true> sorter;
    sorter.compare.id = p_obj->get_instance_id();
    sorter.compare.func = p_function;
    sorter.sort(data, elements.size());
    // A half-done order is not kept: the array stays as it was.
    ERR_FAIL_COND_V_MSG(sorter.compare.gone, *this, "The object comparing the elements was freed during the sort.");
    _p->array = elements;
    return *this;
}

int Array::bsearch_custom(const Variant &p_value, Object *p_obj, const StringName &p_function, bool p_before) {
    ERR_FAIL_NULL_V(p_obj, 0);
    _ArrayVariantSortCustom less;
    less.id = p_obj->get_instance_id();
    less.func = p_function;
    int lo = 0;
    int hi = size();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const Variant element = get(mid); // read afresh, and held: the comparator may change the array
        const bool after = p_before ? less(element, p_value) : !less(p_value, element);
        ERR_FAIL_COND_V_MSG(less.gone, 0, "The object comparing the elements was freed during the search.");
        if (after) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

Error Array::insert(int p_pos, const Variant &p_value) {
    ERR_FAIL_INDEX_V(p_pos, size() + 1, ERR_INVALID_PARAMETER);
    Variant value = p_value; // p_value may live in this array
    const int count = size();
    const Error err = resize(count + 1);
    ERR_FAIL_COND_V(err != OK, err);
    // Private after the growth. Variants shift by their bytes over the new last element (a Nil,
    // nothing to release), and the value moves into the freed slot.
    Variant *data = _p->array.ptrw();
    memmove((void *)(data + p_pos + 1), (void *)(data + p_pos), (count - p_pos) * sizeof(Variant));
    new ((void *)(data + p_pos)) Variant(std::move(value));
    return OK;
}

void Array::remove(int p_index) {
    ERR_FAIL_INDEX(p_index, size());
    _p->array.remove(p_index); // destroys the one element and shifts the rest by their bytes
}

Variant Array::front() const {
    ERR_FAIL_COND_V_MSG(_p->array.size() == 0, Variant(), "Can't take value from empty array.");
    return get(0);
}

Variant Array::back() const {
    ERR_FAIL_COND_V_MSG(_p->array.size() == 0, Variant(), "Can't take value from empty array.");
    return get(size() - 1);
}

Variant Array::pop_at(int p_pos) {
    if (size() == 0) {
        return Variant();
    }
    if (p_pos < 0) {
        p_pos += size();
    }
    ERR_FAIL_INDEX_V_MSG(p_pos, _p->array.size(), Variant(),
                         "The calculated index " + itos(p_pos) + " is out of bounds (the array has " + itos(size()) +
                             " elements). Leaving the array untouched and returning `null`.");
    const Variant value = get(p_pos);
    remove(p_pos);
    return value;
}

int Array::find(const Variant &p_what, int p_from) const {
    if (p_from < 0 || size() == 0) {
        return -1;
    }
    for (int i = p_from; i < size(); i++) {
        const Variant &element = get(i);
        if (element.get_type() != p_what.get_type()) {
            continue;
        }
        Variant equal;
        bool valid = false;
        Variant::evaluate(Variant::OP_EQUAL, element, p_what, equal, valid);
        if (valid && equal.booleanize()) {
            return i;
        }
    }
    return -1;
}

int Array::count(const Variant &p_value) const {
    int found = 0;
    for (int i = 0; i < size(); i++) {
        if (get(i) == p_value) {
            found++;
        }
    }
    return found;
}

bool Array::has(const Variant &p_value) const {
    for (int i = 0; i < size(); i++) {
        if (get(i) == p_value) {
            return true;
        }
    }
    return false;
}

void Array::erase(const Variant &p_value) {
    for (int i = 0; i < size(); i++) {
        if (get(i) == p_value) {
            remove(i);
            return;
        }
    }
}

void Array::push_front(const Variant &p_value) {
    (void)insert(0, p_value); // reported by the array
}

Variant Array::pop_back() {
    const int count = size();
    if (count == 0) {
        return Variant();
    }
    const Variant value = get(count - 1);
    ERR_FAIL_COND_V(resize(count - 1) != OK, Variant());
    return value;
}

void Array::fill(const Variant &p_value) {
    const Variant value = p_value; // p_value may live in this array
    for (int i = 0; i < size(); i++) {
        (*this)[i] = value;
    }
}

void Array::invert() {
    const int count = size();
    for (int i = 0; i < count / 2; i++) {
        const Variant swap = get(i);
        (*this)[i] = get(count - 1 - i);
        (*this)[count - 1 - i] = swap;
    }
}

Error Array::append_array(const Vector<Variant> &p_elements) {
    if (p_elements.empty()) {
        return OK;
    }
    const Vector<Variant> elements = p_elements; // p_elements may be this array's own vector
    const int count = size();
    const Error err = resize(count + elements.size());
    ERR_FAIL_COND_V(err != OK, err);
    for (int i = 0; i < elements.size(); i++) {
        (*this)[count + i] = elements[i];
    }
    return OK;
}

Variant Array::pop_front() {
    if (size() == 0) {
        return Variant();
    }
    Variant front = _p->array[0];
    _p->array.remove(0);
    return front;
}

// The element that no later one beats by p_op (less-than for min, greater-than for max); Nil when
// empty or as soon as a pair cannot be compared.
static Variant _array_extreme(const Array &p_array, Variant::Operator p_op) {
    const int count = p_array.size();
    if (count == 0) {
        return Variant();
    }
    Variant best = p_array.get(0);
    for (int i = 1; i < count; i++) {
        const Variant &element = p_array.get(i);
        bool valid = false;
        Variant res;
        Variant::evaluate(p_op, element, best, res, valid);
        if (!valid) {
            return Variant();
        }
        if (res.booleanize()) {
            best = element;
        }
    }
    return best;
}

Variant Array::min() const {
    return _array_extreme(*this, Variant::OP_LESS);
}

Variant Array::max() const {
    return _array_extreme(*this, Variant::OP_GREATER);
}

Array Array::duplicate(bool p_deep) const {
    return _duplicate(p_deep, 0);
}

Array Array::_duplicate(bool p_deep, int p_depth) const {
    Array copy;
    const int count = size();
    if (count == 0 || copy.resize(count) != OK) {
        return copy;
    }
    Variant *dst = copy._p->array.ptrw();
    for (int i = 0; i < count; i++) {
        dst[i] = p_deep ? get(i)._duplicate(true, p_depth) : get(i);
    }
    return copy;
}

Array Array::slice(int p_begin, int p_end, int p_step, bool p_deep) const {
    Array new_arr;

    ERR_FAIL_COND_V_MSG(p_step == 0, new_arr, "Array slice step size cannot be zero.");

    const int s = size();
    if (s == 0) {
        return new_arr;
    }
    if (p_step > 0 && (p_begin >= s || p_end < -s)) {
        return new_arr;
    }
    if (p_step < 0 && (p_begin < -s || p_end >= s)) {
        return new_arr;
    }

    // Work in 64 bits: the distances below may leave the 32-bit range for extreme arguments.
    int64_t begin = CLAMP((int64_t)p_begin, (int64_t)-s, (int64_t)s - 1);
    int64_t end = CLAMP((int64_t)p_end, (int64_t)-s, (int64_t)s - 1);
    if (begin < 0) {
        begin += s;
    }
    if (end < 0) {
        end += s;
    }
    const int64_t step = p_step;

    const int64_t new_arr_size = MAX((int64_t)0, (end - begin + step) / step);
    if (new_arr_size == 0 || new_arr.resize((int)new_arr_size) != OK) {
        return new_arr;
    }

    Variant *dst = new_arr._p->array.ptrw();
    int64_t dest_idx = 0;
    for (int64_t idx = begin; step > 0 ? idx <= end : idx >= end; idx += step) {
        ERR_FAIL_COND_V_MSG(dest_idx < 0 || dest_idx >= new_arr_size, Array(), "Bug in Array slice()");
        const Variant &element = get((int)idx);
        dst[dest_idx++] = p_deep ? element.duplicate(true) : element;
    }
    return new_arr;
}

uint32_t Array::hash() const {
    return Variant(*this).hash();
}

const void *Array::id() const {
    return _p;
}

void Array::operator=(const Array &p_array) {
    _ref(p_array);
}

Array::Array(const Array &p_from) {
    _ref(p_from);
}

Array::Array() {
    _p = memnew(ArrayPrivate);
    if (_p) { // a failed allocation was reported by the allocator: the array stays without a body
        _p->refcount.init();
    }
}

Array::~Array() {
    _unref();
}
