#ifndef VEXEL_OA_HASH_MAP_H
#define VEXEL_OA_HASH_MAP_H

// OpenHashMap: a map from 32-bit integer keys to values (pointers, in practice) by open
// addressing: three parallel slot arrays, linear probing with Robin Hood placement, and removal by
// shifting the following run back, so no slot is ever marked deleted.
//
// Iteration runs in slot order, and the placement rules decide that order: the point graphs rely on
// it to break ties between equally good answers, so the probing below must not change.
//
// The values are not owned: the owner frees what they point to before the map goes. The table grows
// (doubling) before an insertion would push the load above 0.9, and never shrinks.

#include <type_traits>

#include "core/error/error_macros.h"
#include "core/os/memory.h"
#include "core/typedefs.h"

template <class TKey, class TValue> class OpenHashMap {
    static_assert(std::is_integral<TKey>::value && sizeof(TKey) == 4, "OpenHashMap keys are 32-bit integers");

    static constexpr uint32_t EMPTY_HASH = 0;
    static constexpr uint32_t MAX_CAPACITY = 0x80000000u; // doubling past this would wrap to 0

    TValue *values = nullptr;
    TKey *keys = nullptr;
    uint32_t *hashes = nullptr; // EMPTY_HASH marks a free slot

    uint32_t capacity = 0; // never 0 once constructed
    uint32_t num_elements = 0;

    static _FORCE_INLINE_ uint32_t _hash(TKey p_key) {
        uint32_t hash = (uint32_t)p_key;
        return hash == EMPTY_HASH ? 1 : hash; // keys 0 and 1 share hash 1
    }

    _FORCE_INLINE_ uint32_t _get_probe_length(uint32_t p_pos, uint32_t p_hash) const {
        const uint32_t original_pos = p_hash % capacity;
        return (p_pos - original_pos + capacity) % capacity;
    }

    // Slot of p_key, or false when it is absent.
    bool _lookup_pos(TKey p_key, uint32_t &r_pos) const {
        const uint32_t hash = _hash(p_key);
        uint32_t pos = hash % capacity;
        uint32_t distance = 0;

        while (true) {
            if (hashes[pos] == EMPTY_HASH) {
                return false;
            }
            if (distance > _get_probe_length(pos, hashes[pos])) {
                return false; // a Robin Hood table would have placed the key before this slot
            }
            if (hashes[pos] == hash && keys[pos] == p_key) {
                r_pos = pos;
                return true;
            }
            pos = (pos + 1) % capacity;
            distance++;
            if (distance == capacity) {
                return false; // every slot visited: only a full table gets here
            }
        }
    }

    // Places a triple in a table with at least one free slot.
    void _insert_with_hash(uint32_t p_hash, TKey p_key, const TValue &p_value) {
        uint32_t hash = p_hash;
        uint32_t distance = 0;
        uint32_t pos = hash % capacity;
        TKey key = p_key;
        TValue value = p_value;

        while (true) {
            if (hashes[pos] == EMPTY_HASH) {
                hashes[pos] = hash;
                keys[pos] = key;
                new (&values[pos]) TValue(value);
                num_elements++;
                return;
            }

            // Robin Hood: the carried triple takes the slot of an occupant nearer its home.
            const uint32_t existing_probe_len = _get_probe_length(pos, hashes[pos]);
            if (existing_probe_len < distance) {
                SWAP(hash, hashes[pos]);
                SWAP(key, keys[pos]);
                SWAP(value, values[pos]);
                distance = existing_probe_len;
            }

            pos = (pos + 1) % capacity;
            distance++;
        }
    }

    // Allocates the three arrays of p_capacity slots, all free. False (nothing changed) when the
    // allocator failed; it has reported.
    bool _allocate(uint32_t p_capacity, TValue *&r_values, TKey *&r_keys, uint32_t *&r_hashes) {
        r_values = (TValue *)Memory::alloc_static(sizeof(TValue) * (size_t)p_capacity);
        r_keys = (TKey *)Memory::alloc_static(sizeof(TKey) * (size_t)p_capacity);
        r_hashes = (uint32_t *)Memory::alloc_static(sizeof(uint32_t) * (size_t)p_capacity);
        if (!r_values || !r_keys || !r_hashes) {
            if (r_values) {
                Memory::free_static(r_values);
            }
            if (r_keys) {
                Memory::free_static(r_keys);
            }
            if (r_hashes) {
                Memory::free_static(r_hashes);
            }
            r_values = nullptr;
            r_keys = nullptr;
            r_hashes = nullptr;
            return false;
        }
        for (uint32_t i = 0; i < p_capacity; i++) {
            r_hashes[i] = EMPTY_HASH;
        }
        return true;
    }

    void _destroy_values() {
        if (std::is_trivially_destructible<TValue>::value) {
            return;
        }
        for (uint32_t i = 0; i < capacity; i++) {
            if (hashes[i] != EMPTY_HASH) {
                values[i].~TValue();
            }
        }
    }

    // Re-places every element, in old slot order and with its stored hash, into p_new_capacity
    // slots. False, with the table as it was, when the new arrays could not be allocated.
    bool _resize_and_rehash(uint32_t p_new_capacity) {
        TValue *new_values;
        TKey *new_keys;
        uint32_t *new_hashes;
        if (!_allocate(p_new_capacity, new_values, new_keys, new_hashes)) {
            return false;
        }

        TValue *old_values = values;
        TKey *old_keys = keys;
        uint32_t *old_hashes = hashes;
        const uint32_t old_capacity = capacity;

        values = new_values;
        keys = new_keys;
        hashes = new_hashes;
        capacity = p_new_capacity;
        num_elements = 0;

        for (uint32_t i = 0; i < old_capacity; i++) {
            if (old_hashes[i] == EMPTY_HASH) {
                continue;
            }
            _insert_with_hash(old_hashes[i], old_keys[i], old_values[i]);
            old_values[i].~TValue();
        }

        Memory::free_static(old_values);
        Memory::free_static(old_keys);
        Memory::free_static(old_hashes);
        return true;
    }

public:
    _FORCE_INLINE_ uint32_t get_capacity() const { return capacity; }
    _FORCE_INLINE_ uint32_t get_count() const { return num_elements; }
    _FORCE_INLINE_ bool empty() const { return num_elements == 0; }

    // Every slot free; capacity and arrays stay.
    void clear() {
        _destroy_values();
        for (uint32_t i = 0; i < capacity; i++) {
            hashes[i] = EMPTY_HASH;
        }
        num_elements = 0;
    }

    // Adds a key that is not present (a present key would be stored twice). Grows first when the
    // new element would push the load above 0.9. A table that can neither grow nor take one more
    // element refuses with a report.
    void insert(TKey p_key, const TValue &p_value) {
        if ((double)num_elements + 1 > 0.9 * (double)capacity) {
            const bool grown = capacity <= MAX_CAPACITY / 2 && _resize_and_rehash(capacity * 2);
            // Without growth a free slot is still needed, or the placement would never end.
            ERR_FAIL_COND_MSG(!grown && num_elements + 1 >= capacity, "The hash table is full and cannot grow.");
        }
        _insert_with_hash(_hash(p_key), p_key, p_value);
    }

    // Replaces the value of a present key (without a growth check), else inserts.
    void set(TKey p_key, const TValue &p_data) {
        uint32_t pos = 0;
        if (_lookup_pos(p_key, pos)) {
            values[pos] = p_data;
            return;
        }
        insert(p_key, p_data);
    }

    // Whether the key is present; if so r_data receives its value.
    bool lookup(TKey p_key, TValue &r_data) const {
        uint32_t pos = 0;
        if (_lookup_pos(p_key, pos)) {
            r_data = values[pos];
            return true;
        }
        return false;
    }

    // The stored value of a present key, or null. Valid until the table changes.
    TValue *lookup_ptr(TKey p_key) const {
        uint32_t pos = 0;
        if (_lookup_pos(p_key, pos)) {
            return &values[pos];
        }
        return nullptr;
    }

    _FORCE_INLINE_ bool has(TKey p_key) const {
        uint32_t pos = 0;
        return _lookup_pos(p_key, pos);
    }

    // Removes the key if present, shifting the run after it back by one slot.
    void remove(TKey p_key) {
        uint32_t pos = 0;
        if (!_lookup_pos(p_key, pos)) {
            return;
        }

        uint32_t next_pos = (pos + 1) % capacity;
        while (hashes[next_pos] != EMPTY_HASH && _get_probe_length(next_pos, hashes[next_pos]) != 0) {
            SWAP(hashes[next_pos], hashes[pos]);
            SWAP(keys[next_pos], keys[pos]);
            SWAP(values[next_pos], values[pos]);
            pos = next_pos;
            next_pos = (pos + 1) % capacity;
        }

        values[pos].~TValue();
        hashes[pos] = EMPTY_HASH;
        num_elements--;
    }

    // Rehashes into exactly p_new_capacity slots. A capacity below the current one is refused: it
    // could leave no free slot, and placement would then never end.
    void reserve(uint32_t p_new_capacity) {
        ERR_FAIL_COND_MSG(p_new_capacity < capacity, "A hash table cannot be reserved smaller than it is.");
        _resize_and_rehash(p_new_capacity);
    }

    // Slot-order iteration: for (Iterator it = map.iter(); it.valid; it = map.next_iter(it)).
    // Any insertion or removal ends the validity of an iterator.
    struct Iterator {
        bool valid = false;
        const TKey *key = nullptr;
        TValue *value = nullptr;

    private:
        uint32_t pos = 0;
        friend class OpenHashMap;
    };

    Iterator iter() const {
        Iterator it;
        it.pos = 0;
        return next_iter_from(it, 0);
    }

    Iterator next_iter(const Iterator &p_iter) const {
        if (!p_iter.valid) {
            return p_iter;
        }
        return next_iter_from(p_iter, p_iter.pos + 1);
    }

private:
    Iterator next_iter_from(Iterator p_iter, uint32_t p_from) const {
        for (uint32_t i = p_from; i < capacity; i++) {
            if (hashes[i] != EMPTY_HASH) {
                p_iter.valid = true;
                p_iter.key = &keys[i];
                p_iter.value = &values[i];
                p_iter.pos = i;
                return p_iter;
            }
        }
        p_iter.valid = false;
        p_iter.key = nullptr;
        p_iter.value = nullptr;
        p_iter.pos = capacity;
        return p_iter;
    }

public:
    OpenHashMap(const OpenHashMap &) = delete; // the arrays have one owner
    OpenHashMap &operator=(const OpenHashMap &) = delete;

    // A capacity of 0 would leave no home slot for any key: it is reported and raised to 1.
    explicit OpenHashMap(uint32_t p_initial_capacity = 64) {
        if (unlikely(p_initial_capacity == 0)) {
            ERR_PRINT("A hash table needs at least one slot.");
            p_initial_capacity = 1;
        }
        // Without its arrays the table cannot work at all; the allocator has reported.
        CRASH_COND_MSG(!_allocate(p_initial_capacity, values, keys, hashes), "Out of memory");
        capacity = p_initial_capacity;
    }

    ~OpenHashMap() {
        _destroy_values();
        Memory::free_static(values);
        Memory::free_static(keys);
        Memory::free_static(hashes);
    }
};

#endif // VEXEL_OA_HASH_MAP_H
