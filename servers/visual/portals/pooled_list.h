#ifndef VEXEL_POOLED_LIST_H
#define VEXEL_POOLED_LIST_H

// Pools of records addressed by slot number. A slot keeps its number while it is in use; freed
// slots are handed out again, most recently freed first, with their old contents (callers reset
// what they use). ActivePooledList also keeps the live slots in a list for walking.

#include "core/error/error_macros.h"
#include "core/templates/local_vector.h"

template <class T> class PooledList {
    LocalVector<T> list;
    LocalVector<uint32_t> freelist;
    uint32_t used_size = 0;

public:
    // A slot, reused when one is free, else a default record appended at the end.
    T *request(uint32_t &r_id) {
        used_size++;
        if (freelist.size()) {
            r_id = freelist[freelist.size() - 1];
            freelist.resize(freelist.size() - 1);
            return &list[r_id];
        }
        r_id = list.size();
        list.resize(r_id + 1);
        return &list[r_id];
    }
    void free(const uint32_t &p_id) {
        ERR_FAIL_UNSIGNED_INDEX(p_id, list.size());
        ERR_FAIL_COND_MSG(!used_size, "_used_size has become out of sync, have you double freed an item?");
        freelist.push_back(p_id);
        used_size--;
    }
    uint32_t size() const { return list.size(); }
    uint32_t used_size_count() const { return used_size; }
    T &operator[](uint32_t p_index) { return list[p_index]; }
    const T &operator[](uint32_t p_index) const { return list[p_index]; }
    void clear() {
        list.clear();
        freelist.clear();
        used_size = 0;
    }
};

template <class T> class ActivePooledList {
    PooledList<T> pool;
    LocalVector<uint32_t> active;
    LocalVector<uint32_t> active_map; // slot -> position in active

public:
    T *request(uint32_t &r_id) {
        T *item = pool.request(r_id);
        if (active_map.size() <= r_id) {
            active_map.resize(r_id + 1);
        }
        active_map[r_id] = active.size();
        active.push_back(r_id);
        return item;
    }
    void free(const uint32_t &p_id) {
        ERR_FAIL_UNSIGNED_INDEX(p_id, active_map.size());
        const uint32_t position = active_map[p_id];
        ERR_FAIL_UNSIGNED_INDEX(position, active.size());
        ERR_FAIL_COND(active[position] != p_id);
        pool.free(p_id);
        active.remove_unordered(position);
        if (position < active.size()) {
            active_map[active[position]] = position;
        }
    }
    uint32_t active_size() const { return active.size(); }
    uint32_t get_active_id(uint32_t p_index) const { return active[p_index]; }
    uint32_t size() const { return pool.size(); }
    T &operator[](uint32_t p_index) { return pool[p_index]; }
    const T &operator[](uint32_t p_index) const { return pool[p_index]; }
};

#endif // VEXEL_POOLED_LIST_H
