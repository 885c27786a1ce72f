#ifndef VEXEL_DICTIONARY_H
#define VEXEL_DICTIONARY_H

// Dictionary: the map from Variant keys to Variant values, kept in insertion order and found by
// hash. A handle to a reference-counted body: copying a Dictionary (or a Variant holding one) shares
// the body, and a change through any handle is seen by all; duplicate() makes an independent copy.
//
// Keys match by Variant::hash and Variant::hash_compare: keys of different types never match (the
// int 1 and the float 1.0 are two keys) and a NaN float key is found again.
//
// Only the count is atomic: every handle of one body must be used by one thread at a time, reads
// included, while another thread writes.

#include "core/error/error_list.h"
#include "core/templates/list.h"
#include "core/typedefs.h"

class Array;
class DictionaryPrivate;
class Variant;

class Dictionary {
    friend class Variant;
    friend class JSON; // hands over the key hashes its tokenizer computes while scanning

    mutable DictionaryPrivate *_p = nullptr; // the body; null after _unref, or when its allocation failed

    // Shares p_from's body, releasing this one's. A body whose count already reached 0 is not taken.
    void _ref(const Dictionary &p_from) const;
    // Drops this handle's count, freeing the body at 0; the handle is then null.
    void _unref() const;
    // duplicate(), counting nesting levels for the depth guard of Variant::duplicate.
    Dictionary _duplicate(bool p_deep, int p_depth) const;
    // operator[] for a key whose Variant::hash the caller already has: p_hash must be exactly
    // p_key.hash().
    Variant &_get_or_insert(const Variant &p_key, uint32_t p_hash);

public:
    // Appends a copy of every key to p_keys, in insertion order.
    void get_key_list(List<Variant> *p_keys) const;

    // The key's value, writable; a missing key is first appended with a Nil value. When the entry
    // cannot be allocated the failure is reported, nothing is inserted and a scratch Variant is
    // returned instead.
    Variant &operator[](const Variant &p_key);

    // The key's value, or null when it is missing. Valid until the key is erased.
    const Variant *getptr(const Variant &p_key) const;
    Variant *getptr(const Variant &p_key);

    // A copy of the key's value, or of p_default when the key is missing.
    Variant get(const Variant &p_key, const Variant &p_default) const;
    // A copy of the key's value, or Nil when the key is missing; inserts nothing and reports nothing.
    Variant value_or_nil(const Variant &p_key) const;

    int size() const;
    bool empty() const;
    void clear();
    // Copies p_dictionary's entries in its order; existing keys keep their place, and their value
    // unless p_overwrite.
    void merge(const Dictionary &p_dictionary, bool p_overwrite = false);

    bool has(const Variant &p_key) const;
    // True when the key was there and has been removed.
    bool erase(const Variant &p_key);

    // Variant::hash of the dictionary.
    uint32_t hash() const;
    // Identity of the body, shared by every copy.
    const void *id() const;

    // The keys / the values, in insertion order.
    Array keys() const;
    Array values() const;

    // Iteration in insertion order: null gives the first key, a key the one after it; the last key,
    // a missing key and an empty dictionary give null.
    const Variant *next(const Variant *p_key = nullptr) const;
    // Entry walk in insertion order that never looks a key up again, so it costs one pass however
    // deeply dictionaries nest and still visits a key that changed after insertion. Start with
    // nullptr; the result is the cursor for the next call, nullptr after the last entry. The
    // pointers stay valid while the dictionary is not changed.
    const void *next_entry(const void *p_cursor, const Variant **r_key, const Variant **r_value) const;

    // A new dictionary with the same order; values copied, or deep-duplicated with p_deep. Keys are
    // copied, never duplicated.
    Dictionary duplicate(bool p_deep = false) const;

    void operator=(const Dictionary &p_dictionary);
    Dictionary(const Dictionary &p_from);
    // A new, empty body with count 1.
    Dictionary();
    ~Dictionary();
};

#endif // VEXEL_DICTIONARY_H
