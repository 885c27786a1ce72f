#ifndef VEXEL_HASH_MAP_H
#define VEXEL_HASH_MAP_H

// Unordered map: 2^power buckets, each a singly linked chain of elements, newest first.
//
// The table grows when the average chain would pass RELATIONSHIP elements and shrinks when it would
// fall below half of that, never below 2^MIN_HASH_TABLE_POWER buckets; an empty map owns no memory.
// Each element keeps its key's hash: lookups compare hashes before keys, and rebuilding the table
// moves element pointers without hashing again, so element addresses stay valid. A failed rebuild
// is reported and the old table kept; a failed insertion is reported and changes nothing.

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
    Element **hash_table = nullptr; // memnew_arr of 2^hash_table_power chain heads; null while empty
    uint8_t hash_table_power = 0;
    uint32_t elements = 0;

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
        Element *e = memnew(Element(p_key, Hasher::hash(p_key)));
        if (!e) { // reported by the allocator
            if (elements == 0) {
                _free_table();
            }
            return nullptr;
        }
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
                Element *le = memnew(Element(e->pair.key, e->pair.data, e->hash));
                if (!le) { // reported by the allocator
                    clear();
                    return false;
                }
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
                memdelete(e);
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
                memdelete(e);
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
    }

    HashMap(const HashMap &p_map) { _copy_from(p_map); }

    HashMap() {}

    ~HashMap() { clear(); }
};

#endif // VEXEL_HASH_MAP_H
