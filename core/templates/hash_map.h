#ifndef VEXEL_HASH_MAP_H
#define VEXEL_HASH_MAP_H

// Unordered map: 2^power buckets, each a singly linked chain of elements, newest first.
//
// The table grows when the average chain would pass RELATIONSHIP elements and shrinks when it would
// fall below half of that, never below 2^MIN_HASH_TABLE_POWER buckets; an empty map owns no memory.
// Each element keeps its key's hash: lookups compare hashes before keys, and rebuilding the table
// moves element pointers without hashing again, so element addresses stay valid. A failed rebuild
// is reported and the old table kept; a failed insertion is reported and changes nothing.
//
// Elements live in slabs, plain blocks of a few up to a few hundred elements taken from the
// allocator as the map grows, instead of one block each. A slab is freed as soon as its last
// element goes, so a map gives its blocks back with its elements and an empty map owns none.

#include "core/error/error_macros.h"
#include "core/templates/hashfuncs.h"
#include "core/templates/list.h"
#include "core/os/memory.h"

template <class TKey, class TData, class Hasher = HashMapHasherDefault,
          class Comparator = HashMapComparatorDefault<TKey>, uint8_t MIN_HASH_TABLE_POWER = 3, uint8_t RELATIONSHIP = 8>
class HashMap {
public:
    struct Pair {
        TKey key;
        TData data;

        Pair() {}
        Pair(const TKey &p_key) : key(p_key), data() {}
        Pair(const TKey &p_key, const TData &p_data) : key(p_key), data(p_data) {}
    };

    struct Element {
    private:
        friend class HashMap;

        uint32_t hash;
        uint32_t slot = 0;       // index in its slab (fills the gap before the pointer)
        Element *next = nullptr; // next of the same bucket, or null
        Pair pair;

    public:
        _FORCE_INLINE_ const TKey &key() const { return pair.key; }
        _FORCE_INLINE_ TData &value() { return pair.data; }
        _FORCE_INLINE_ const TData &value() const { return pair.data; }
        _FORCE_INLINE_ TData &get() { return pair.data; }
        _FORCE_INLINE_ const TData &get() const { return pair.data; }
        _FORCE_INLINE_ const Pair &get_pair() const { return pair; }

        Element(const TKey &p_key, uint32_t p_hash) : hash(p_hash), pair(p_key) {}
        Element(const TKey &p_key, const TData &p_data, uint32_t p_hash) : hash(p_hash), pair(p_key, p_data) {}
    };

private:
    // A slab's header, followed by `capacity` element slots.
    struct Slab {
        Slab *open_prev; // slabs with a free slot, newest first
        Slab *open_next;
        void *free_slots;  // released slots, each holding the next one's address; null when none
        uint32_t live;     // elements alive here; the slab goes when this reaches 0
        uint32_t capacity; // slots
        uint32_t used;     // slots handed out at least once; those above come in order
    };
    static constexpr size_t SLAB_HEADER = (sizeof(Slab) + alignof(Element) - 1) / alignof(Element) * alignof(Element);
    // Slabs grow with the map, up to 256 elements or about 16 KiB.
    static constexpr uint32_t MIN_SLAB = 2;
    static constexpr uint32_t MAX_SLAB = sizeof(Element) * 256 <= 16384 ? 256
                                         : 16384 / sizeof(Element) > MIN_SLAB ? (uint32_t)(16384 / sizeof(Element))
                                                                              : MIN_SLAB;

    Element **hash_table = nullptr; // memnew_arr of 2^hash_table_power chain heads; null while empty
    uint8_t hash_table_power = 0;
    uint32_t elements = 0;
    Slab *open_slabs = nullptr; // the first one gives the next element's slot; null when all are full

    static _FORCE_INLINE_ Slab *_slab_of(Element *p_element) {
        return (Slab *)((uint8_t *)p_element - (size_t)p_element->slot * sizeof(Element) - SLAB_HEADER);
    }

    _FORCE_INLINE_ void _open_slab(Slab *p_slab) {
        p_slab->open_prev = nullptr;
        p_slab->open_next = open_slabs;
        if (open_slabs) {
            open_slabs->open_prev = p_slab;
        }
        open_slabs = p_slab;
    }

    _FORCE_INLINE_ void _close_slab(Slab *p_slab) {
        if (p_slab->open_prev) {
            p_slab->open_prev->open_next = p_slab->open_next;
        } else {
            open_slabs = p_slab->open_next;
        }
        if (p_slab->open_next) {
            p_slab->open_next->open_prev = p_slab->open_prev;
        }
    }

    // Memory for a new element, its slot index in r_index; null when no slab could be made
    // (reported by the allocator).
    void *_take_slot(uint32_t *r_index) {
        Slab *slab = open_slabs;
        if (unlikely(!slab)) {
            const uint32_t capacity = CLAMP(elements, MIN_SLAB, MAX_SLAB);
            slab = (Slab *)Memory::alloc_static(SLAB_HEADER + (size_t)capacity * sizeof(Element));
            if (!slab) {
                return nullptr;
            }
            slab->free_slots = nullptr;
            slab->live = 0;
            slab->capacity = capacity;
            slab->used = 0;
            _open_slab(slab);
        }
        uint32_t index;
        void *memory;
        if (slab->free_slots) {
            memory = slab->free_slots;
            slab->free_slots = *(void **)memory;
            index = (uint32_t)(((uint8_t *)memory - (uint8_t *)slab - SLAB_HEADER) / sizeof(Element));
        } else {
            index = slab->used++;
            memory = (uint8_t *)slab + SLAB_HEADER + (size_t)index * sizeof(Element);
        }
        if (++slab->live == slab->capacity) {
            _close_slab(slab);
        }
        *r_index = index;
        return memory;
    }

    // Destroys an element (data, then key) and gives its slot back; the slab goes with its last one.
    void _delete_element(Element *p_element) {
        Slab *slab = _slab_of(p_element);
        p_element->~Element();
        const bool was_full = slab->live == slab->capacity;
        if (--slab->live == 0) {
            if (!was_full) {
                _close_slab(slab);
            }
            Memory::free_static(slab);
            return;
        }
        *(void **)p_element = slab->free_slots;
        slab->free_slots = p_element;
        if (was_full) {
            _open_slab(slab);
        }
    }

    _FORCE_INLINE_ uint32_t _mask() const { return (1u << hash_table_power) - 1; }

    // Buckets needed for p_count elements: grows or shrinks the power by the chain-length rule.
    static uint8_t _power_for(uint32_t p_count, uint8_t p_power) {
        uint8_t new_power = p_power;
        if ((uint64_t)p_count > ((uint64_t)RELATIONSHIP << p_power)) {
            do {
                new_power++;
            } while ((uint64_t)p_count > ((uint64_t)RELATIONSHIP << new_power));
        } else if (p_power > MIN_HASH_TABLE_POWER && (uint64_t)p_count < ((uint64_t)RELATIONSHIP << (p_power - 1))) {
            do {
                new_power--;
            } while (new_power > MIN_HASH_TABLE_POWER &&
                     (uint64_t)p_count < ((uint64_t)RELATIONSHIP << (new_power - 1)));
        }
        return new_power;
    }

    bool _make_table() {
        hash_table = memnew_arr(Element *, (size_t)1 << MIN_HASH_TABLE_POWER);
        ERR_FAIL_COND_V(!hash_table, false);
        hash_table_power = MIN_HASH_TABLE_POWER;
        elements = 0;
        for (int i = 0; i < (1 << MIN_HASH_TABLE_POWER); i++) {
            hash_table[i] = nullptr;
        }
        return true;
    }

    void _free_table() {
        memdelete_arr(hash_table);
        hash_table = nullptr;
        hash_table_power = 0;
        elements = 0;
    }

    void check_hash_table() {
        uint8_t new_hash_table_power = _power_for(elements, hash_table_power);
        if (new_hash_table_power == hash_table_power) {
            return;
        }

        Element **new_hash_table = memnew_arr(Element *, (size_t)1 << new_hash_table_power);
        ERR_FAIL_COND_MSG(!new_hash_table, "Out of memory.");

        const uint32_t new_size = 1u << new_hash_table_power;
        const uint32_t new_mask = new_size - 1;
        for (uint32_t i = 0; i < new_size; i++) {
            new_hash_table[i] = nullptr;
        }

        const uint32_t old_size = 1u << hash_table_power;
        for (uint32_t i = 0; i < old_size; i++) {
            while (hash_table[i]) {
                Element *se = hash_table[i];
                hash_table[i] = se->next;
                int new_pos = se->hash & new_mask;
                se->next = new_hash_table[new_pos];
                new_hash_table[new_pos] = se;
            }
        }

        memdelete_arr(hash_table);
        hash_table = new_hash_table;
        hash_table_power = new_hash_table_power;
    }

    Element *_get_element(const TKey &p_key) const {
        if (!hash_table) {
            return nullptr;
        }
        uint32_t hash = Hasher::hash(p_key);
        for (Element *e = hash_table[hash & _mask()]; e; e = e->next) {
            // The hash first: key comparisons (text, for String keys) only on equal hashes.
            if (e->hash == hash && Comparator::compare(e->pair.key, p_key)) {
                return e;
            }
        }
        return nullptr;
    }

    // A new element for a key that is not in the map; null (reported) when it cannot be made.
    Element *_create_element(const TKey &p_key) {
        if (!hash_table && !_make_table()) {
            return nullptr;
        }
        uint32_t slot;
        void *memory = _take_slot(&slot);
        if (!memory) { // reported by the allocator
            if (elements == 0) {
                _free_table();
            }
            return nullptr;
        }
        Element *e = new (memory) Element(p_key, Hasher::hash(p_key));
        e->slot = slot;
        uint32_t index = e->hash & _mask();
        e->next = hash_table[index];
        hash_table[index] = e;
        elements++;
        check_hash_table();
        return e;
    }

    // Builds a copy of p_map's table into this empty map, chain order kept. False when memory runs
    // out (reported by the allocator); this map is then left empty.
    bool _copy_from(const HashMap &p_map) {
        if (!p_map.hash_table) {
            return true;
        }
        const uint32_t size = 1u << p_map.hash_table_power;
        hash_table = memnew_arr(Element *, size);
        ERR_FAIL_COND_V(!hash_table, false);
        hash_table_power = p_map.hash_table_power;
        for (uint32_t i = 0; i < size; i++) {
            hash_table[i] = nullptr;
        }
        for (uint32_t i = 0; i < size; i++) {
            Element **tail = &hash_table[i];
            for (const Element *e = p_map.hash_table[i]; e; e = e->next) {
                uint32_t slot;
                void *memory = _take_slot(&slot);
                if (!memory) { // reported by the allocator
                    clear();
                    return false;
                }
                Element *le = new (memory) Element(e->pair.key, e->pair.data, e->hash);
                le->slot = slot;
                *tail = le;
                tail = &le->next;
                elements++;
            }
        }
        return true;
    }

public:
    // Inserts or replaces. The element, or null when it could not be made (map unchanged).
    Element *set(const TKey &p_key, const TData &p_data) {
        Element *e = _get_element(p_key);
        if (!e) {
            e = _create_element(p_key);
            if (!e) {
                return nullptr;
            }
        }
        e->pair.data = p_data;
        return e;
    }

    Element *set(const Pair &p_pair) { return set(p_pair.key, p_pair.data); }

    bool has(const TKey &p_key) const { return _get_element(p_key) != nullptr; }

    // A missing key is a programming error here: fatal.
    const TData &get(const TKey &p_key) const {
        const TData *res = getptr(p_key);
        CRASH_COND_MSG(!res, "Map key not found.");
        return *res;
    }

    TData &get(const TKey &p_key) {
        TData *res = getptr(p_key);
        CRASH_COND_MSG(!res, "Map key not found.");
        return *res;
    }

    // Pointer to the data of p_key, or null; valid until the key is erased.
    _FORCE_INLINE_ TData *getptr(const TKey &p_key) {
        Element *e = _get_element(p_key);
        return e ? &e->pair.data : nullptr;
    }

    _FORCE_INLINE_ const TData *getptr(const TKey &p_key) const {
        const Element *e = _get_element(p_key);
        return e ? &e->pair.data : nullptr;
    }

    bool erase(const TKey &p_key) {
        if (!hash_table) {
            return false;
        }
        uint32_t hash = Hasher::hash(p_key);
        uint32_t index = hash & _mask();

        Element *e = hash_table[index];
        Element *p = nullptr;
        while (e) {
            if (e->hash == hash && Comparator::compare(e->pair.key, p_key)) {
                if (p) {
                    p->next = e->next;
                } else {
                    hash_table[index] = e->next; // the bucket head
                }
                _delete_element(e);
                elements--;
                if (elements == 0) {
                    _free_table();
                } else {
                    check_hash_table();
                }
                return true;
            }
            p = e;
            e = e->next;
        }
        return false;
    }

    // The data of p_key, inserted default-constructed when missing. Running out of memory is fatal:
    // no reference could be returned.
    inline TData &operator[](const TKey &p_key) {
        Element *e = _get_element(p_key);
        if (!e) {
            e = _create_element(p_key);
        }
        CRASH_COND(!e);
        return e->pair.data;
    }

    inline const TData &operator[](const TKey &p_key) const { return get(p_key); }

    // Iteration: null gives the first key, a key the one after it, null after the last. The order is
    // bucket order, then chain order, and changes when the table is rebuilt.
    const TKey *next(const TKey *p_key) const {
        if (!hash_table) {
            return nullptr;
        }
        const uint32_t size = 1u << hash_table_power;
        if (!p_key) {
            for (uint32_t i = 0; i < size; i++) {
                if (hash_table[i]) {
                    return &hash_table[i]->pair.key;
                }
            }
            return nullptr;
        }

        const Element *e = _get_element(*p_key);
        ERR_FAIL_COND_V_MSG(!e, nullptr, "Invalid key supplied.");
        if (e->next) {
            return &e->next->pair.key;
        }
        for (uint32_t i = (e->hash & _mask()) + 1; i < size; i++) {
            if (hash_table[i]) {
                return &hash_table[i]->pair.key;
            }
        }
        return nullptr;
    }

    inline unsigned int size() const { return elements; }
    inline bool empty() const { return elements == 0; }

    void clear() {
        if (!hash_table) {
            return;
        }
        const uint32_t size = 1u << hash_table_power;
        for (uint32_t i = 0; i < size; i++) {
            while (hash_table[i]) {
                Element *e = hash_table[i];
                hash_table[i] = e->next;
                _delete_element(e);
            }
        }
        _free_table();
    }

    // Appends every key to p_keys (not cleared first), in iteration order.
    void get_key_list(List<TKey> *p_keys) const {
        if (!hash_table) {
            return;
        }
        const uint32_t size = 1u << hash_table_power;
        for (uint32_t i = 0; i < size; i++) {
            for (const Element *e = hash_table[i]; e; e = e->next) {
                p_keys->push_back(e->pair.key);
            }
        }
    }

    // On failure (reported) the target keeps its old contents.
    void operator=(const HashMap &p_map) {
        if (&p_map == this) {
            return;
        }
        HashMap copy;
        if (!copy._copy_from(p_map)) {
            return;
        }
        clear();
        SWAP(hash_table, copy.hash_table);
        SWAP(hash_table_power, copy.hash_table_power);
        SWAP(elements, copy.elements);
        SWAP(open_slabs, copy.open_slabs);
    }

    HashMap(const HashMap &p_map) { _copy_from(p_map); }

    HashMap() {}

    ~HashMap() { clear(); }
};

#endif // VEXEL_HASH_MAP_H
