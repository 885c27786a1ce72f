#ifndef VEXEL_ARRAY_H
#define VEXEL_ARRAY_H

// Array: the script-visible list of Variants. A handle to a shared, reference-counted body: copying
// an Array never copies elements, and a change through any copy is seen by all (duplicate() makes an
// independent one). The body's element Vector is itself copy-on-write, so a Vector<Variant> taken from
// it stays unchanged when the Array is written afterwards.
//
// The count is atomic: handles of one body may be copied and dropped on different threads. The
// elements are not locked; a body read and written from several threads needs the caller's lock.
// Arrays that contain each other keep each other alive: counting never frees such a cycle.

#include "core/error/error_list.h"
#include "core/typedefs.h"
#include "core/templates/vector.h"

class ArrayPrivate;
class Object;
class StringName;
class Variant;

class Array {
    friend class Variant;

    mutable ArrayPrivate *_p = nullptr; // the body; null only when its allocation failed (reported)

    // Shares p_from's body, releasing this one's.
    void _ref(const Array &p_from) const;
    // Drops this handle's count, freeing the body at 0; the handle is then empty.
    void _unref() const;
    // duplicate(), counting nesting levels for the depth guard of Variant::duplicate.
    Array _duplicate(bool p_deep, int p_depth) const;

public:
    // Writable element; the element storage is made private first when shared. Outside 0..size-1:
    // fatal.
    Variant &operator[](int p_idx);
    const Variant &operator[](int p_idx) const;
    // Read-only element, without touching the sharing of the storage. Outside 0..size-1: fatal.
    const Variant &get(int p_idx) const;
    // Outside 0..size-1: reported, nothing changes.
    void set(int p_idx, const Variant &p_value);

    int size() const;
    bool empty() const;
    void clear();

    // Appends a copy; a failed growth is reported and leaves the array unchanged.
    Error push_back(const Variant &p_value);
    // New elements are Nil. A failed growth is reported and leaves the array unchanged.
    Error resize(int p_new_size);

    // Index of the last element at or before p_from that equals p_value (same type and equal); a
    // negative p_from counts from the end. -1 when none.
    int rfind(const Variant &p_value, int p_from = -1) const;

    // By the less-than operator; pairs it cannot compare count as not less. Returns this array.
    Array &sort();
    // Random permutation drawn from the global random generator.
    void shuffle();
    // Insertion index of p_value in an array sorted as by sort(): the first possible one with
    // p_before, else the last.
    int bsearch(const Variant &p_value, bool p_before = true);
    // By p_obj's method p_function(a, b), true when a comes first; a failed call counts as not
    // first. A contradictory order is reported and the sort still ends. Returns this array.
    Array &sort_custom(Object *p_obj, const StringName &p_function);
    // As bsearch, with the order of sort_custom.
    int bsearch_custom(const Variant &p_value, Object *p_obj, const StringName &p_function, bool p_before = true);

    // Element edits of the script methods. Indices outside the array are reported and change
    // nothing; front and back of an empty array are reported and give Nil.
    Error insert(int p_pos, const Variant &p_value);
    void remove(int p_index);
    Variant front() const;
    Variant back() const;
    Variant pop_at(int p_pos);
    // First index at or after p_from holding a value of p_what's type that the evaluator calls equal;
    // a negative p_from finds nothing.
    int find(const Variant &p_what, int p_from) const;
    int count(const Variant &p_value) const;
    bool has(const Variant &p_value) const;
    void erase(const Variant &p_value);
    void push_front(const Variant &p_value);
    Variant pop_back();
    void fill(const Variant &p_value);
    void invert();
    // The elements are taken first, so appending an array to itself doubles it once.
    Error append_array(const Vector<Variant> &p_elements);
    // Copy of element 0, removed; Nil for an empty array.
    Variant pop_front();
    // The smallest / largest element (the earlier one on ties); Nil when empty or when two elements
    // cannot be compared.
    Variant min() const;
    Variant max() const;

    // A new array with copies of the elements; with p_deep nested arrays and dictionaries are
    // duplicated too.
    Array duplicate(bool p_deep = false) const;
    // Every p_step-th element from p_begin to p_end inclusive (negative indices count from the end, a
    // negative step walks backwards), copied or deep-duplicated. A zero step is reported and gives an
    // empty array.
    Array slice(int p_begin, int p_end, int p_step = 1, bool p_deep = false) const;

    // Variant::hash of the array.
    uint32_t hash() const;
    // Identity of the body, shared by every copy.
    const void *id() const;

    void operator=(const Array &p_array);
    Array(const Array &p_from);
    // A new, empty body with count 1.
    Array();
    ~Array();
};

#endif // VEXEL_ARRAY_H
