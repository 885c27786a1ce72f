#ifndef VEXEL_STRING_NAME_H
#define VEXEL_STRING_NAME_H

// StringName: interned text. Every distinct text is stored once, in a record of the global name
// table; a StringName is one counted pointer to that record, or null for the empty name. Equal texts
// share one record, so equality, ordering and hashing are pointer operations.
//
// The table lives from StringName::setup (core start-up) to StringName::cleanup (core shut-down).
// Outside that span every constructor reports and yields the empty name, and releasing a name
// reports (and still lets go of its record). Names may be made, copied and dropped on any thread; one StringName
// object is not locked.
//
// Ordering (operator<) is by record address: stable while the record lives, but not by text and
// not the same from one run to the next. Use StringName::AlphabeticalLess to sort for display.

#include <atomic>

#include "core/templates/hashfuncs.h"
#include "core/templates/safe_refcount.h"
#include "core/typedefs.h"
#include "core/string/ustring.h"

// An 8-bit text that outlives every use of names (a string literal). Interning it keeps the
// pointer and copies nothing.
struct StaticCString {
    const char *ptr = nullptr;

    static StaticCString create(const char *p_ptr) {
        StaticCString scs;
        scs.ptr = p_ptr;
        return scs;
    }
};

class StringName {
    enum {
        STRING_TABLE_BITS = 12,
        STRING_TABLE_LEN = 1 << STRING_TABLE_BITS, // 4096 chains; the table never grows
        STRING_TABLE_MASK = STRING_TABLE_LEN - 1,
    };

    // One interned text. Allocated as a plain block; never moved, so its address orders names.
    struct _Data {
        SafeRefCount refcount; // holders; 0 only while the record is being removed
        const char *cname;     // static text owned elsewhere, or null
        String name;           // the text when cname is null; empty otherwise
        uint32_t idx;          // bucket: hash & STRING_TABLE_MASK
        uint32_t hash;         // djb2 of the text, bytes taken as Latin-1
        _Data *prev;           // neighbours in the bucket's chain; null at the ends
        _Data *next;

        String get_name() const { return cname ? String(cname) : name; }
    };

    static _Data *_table[STRING_TABLE_LEN];
    static std::atomic<bool> configured;

    _Data *_data = nullptr;

    // Takes a reference on p_data (a record held by someone else) unless it is being removed.
    void _share(_Data *p_data) {
        if (p_data && p_data->refcount.ref()) {
            _data = p_data;
        }
    }
    // Takes a reference on the record of p_name, which holds one itself: the count is not zero.
    _FORCE_INLINE_ void _share_held(const StringName &p_name) {
        if (p_name._data) {
            p_name._data->refcount.ref_held();
            _data = p_name._data;
        }
    }
    // The release of the last reference: takes the record out of the table and frees it.
    static void _remove_record(_Data *p_data);
    // A release outside the table's life, or of the empty name then: the release and its report.
    void _unref_unconfigured();
    // A copy outside the table's life: reported, and the copy stays empty.
    static void _report_copy_unconfigured();

    // Finds a live record for the text in its bucket and takes a reference on it, or answers null.
    // The table mutex must be held. T is the input's form (String or 8-bit text).
    template <class T> static _Data *_find_and_ref(uint32_t p_hash, const T &p_text);
    // Makes a record with count 1 at the head of its bucket's chain. The table mutex must be held.
    static _Data *_add_record(uint32_t p_hash, const char *p_cname, const String &p_name);

public:
    // Text order, code unit by code unit (static texts' bytes as Latin-1); a proper prefix sorts
    // first and the empty name reads as "". For sorted lists shown to people or saved to files.
    struct AlphabeticalLess {
        bool operator()(const StringName &p_a, const StringName &p_b) const;
    };

    bool operator==(const String &p_name) const;
    bool operator==(const char *p_name) const; // null reads as ""
    bool operator!=(const String &p_name) const { return !(*this == p_name); }
    bool operator!=(const char *p_name) const { return !(*this == p_name); }

    _FORCE_INLINE_ bool operator==(const StringName &p_name) const { return _data == p_name._data; }
    _FORCE_INLINE_ bool operator!=(const StringName &p_name) const { return _data != p_name._data; }
    // By record address; the empty name sorts first.
    _FORCE_INLINE_ bool operator<(const StringName &p_name) const { return (uintptr_t)_data < (uintptr_t)p_name._data; }

    // The stored hash of the text; 0 for the empty name.
    _FORCE_INLINE_ uint32_t hash() const { return _data ? _data->hash : 0; }

    // The text: the static text widened, or a shared copy of the stored String; empty for the
    // empty name.
    operator String() const;

    // Drops the reference (freeing the record at the last one); the name becomes empty.
    _FORCE_INLINE_ void unref() {
        if (unlikely(!configured.load(std::memory_order_relaxed))) {
            _unref_unconfigured();
            return;
        }
        _Data *d = _data;
        _data = nullptr;
        if (d && d->refcount.unref()) {
            _remove_record(d);
        }
    }

    _FORCE_INLINE_ void operator=(const StringName &p_name) {
        if (this == &p_name) {
            return;
        }
        unref();
        _share_held(p_name);
    }

    StringName() {}
    _FORCE_INLINE_ StringName(const StringName &p_name) {
        if (unlikely(!configured.load(std::memory_order_relaxed))) {
            _report_copy_unconfigured();
            return;
        }
        _share_held(p_name);
    }
    // A move hands the reference over: the table is not touched and the source becomes empty.
    StringName(StringName &&p_name) noexcept : _data(p_name._data) { p_name._data = nullptr; }
    void operator=(StringName &&p_name) noexcept {
        if (this != &p_name) {
            _Data *taken = p_name._data; // taken first: the source may be freed with the old name
            p_name._data = nullptr;
            unref();
            _data = taken;
        }
    }
    StringName(const String &p_name);                 // the empty String gives the empty name
    StringName(const char *p_name);                   // null or "" gives the empty name
    StringName(const StaticCString &p_static_string); // reports a null or empty text
    ~StringName() { unref(); }

    // Start and end of the table's life, run by the core type registration; start-up cycles in one
    // process are supported. setup refuses to run twice. cleanup lists the records still held (when
    // the output is verbose) and closes the table to new names; those records stay alive while
    // they have holders, so a name that outlives a shut-down stays valid, reports when released
    // while the table is closed, and equals a new name of its text after the next setup.
    static void setup();
    static void cleanup();

    // The name of one static text, interned at first use and kept for every later use until cleanup
    // lets it go (the first use after the next setup interns it again). Only for static storage:
    // constant-initialised and never destroyed, so it is valid in static constructors and
    // destructors too. A use copies the kept name: one count raised, no table lookup.
    class Cached {
        friend class StringName;
        std::atomic<_Data *> data{nullptr}; // one count held while set
        Cached *next = nullptr;             // the kept caches, for cleanup; under the table lock

    public:
        constexpr Cached() {}
        // p_text must be the same static text at every call.
        _FORCE_INLINE_ StringName get(const char *p_text) {
            StringName name;
            _Data *kept = data.load(std::memory_order_acquire);
            if (likely(kept)) {
                kept->refcount.ref_held();
                name._data = kept;
                return name;
            }
            return StringName::_fill(*this, p_text);
        }
    };

private:
    // The slow path of Cached::get: interns p_text and keeps it in r_cache.
    static StringName _fill(Cached &r_cache, const char *p_text);
};

// A name of a static text: the literal itself is kept, nothing is copied. "" gives the empty name.
_FORCE_INLINE_ StringName _scs_create(const char *p_chr) {
    return (p_chr && p_chr[0]) ? StringName(StaticCString::create(p_chr)) : StringName();
}

inline uint32_t HashMapHasherDefault::hash(const StringName &p_string_name) {
    return p_string_name.hash();
}

#endif // VEXEL_STRING_NAME_H
