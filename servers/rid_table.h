#ifndef VEXEL_RID_TABLE_H
#define VEXEL_RID_TABLE_H

// The records of one kind that a server hands out as RIDs. An RID that comes back from a caller is
// looked up by address among the live records before it is followed, so a freed or foreign RID
// resolves to null instead of touching released memory. The table owns its records.
//
// Not thread-safe: each server calls its tables from the thread it runs on.

#include "core/os/memory.h"
#include "core/templates/rid.h"
#include "core/templates/set.h"

template <class T> class RIDTable {
    RID_Owner<T> owner;
    Set<const RID_Data *> live; // addresses of the records not yet freed

public:
    // Takes ownership of p_record and names it by a new RID.
    RID make(T *p_record) {
        live.insert(p_record);
        return owner.make_rid(p_record);
    }
    // The record, or null for an RID this table did not make or has freed.
    T *get(const RID &p_rid) const {
        if (!live.has(p_rid.get_data())) {
            return nullptr;
        }
        return static_cast<T *>(p_rid.get_data());
    }
    bool owns(const RID &p_rid) const { return live.has(p_rid.get_data()); }
    // Deletes the record; false when the RID names none of this table's.
    bool free(const RID &p_rid) {
        T *record = get(p_rid);
        if (!record) {
            return false;
        }
        live.erase(record);
        owner.free(p_rid);
        memdelete(record);
        return true;
    }
    int size() const { return live.size(); }
    // Calls p_function with every live record; p_function must not make or free records.
    template <class F> void for_each(F p_function) const {
        for (const typename Set<const RID_Data *>::Element *e = live.front(); e; e = e->next()) {
            p_function(const_cast<T *>(static_cast<const T *>(e->get())));
        }
    }
    // Some live record, or null when there is none (for tearing a table down in order).
    T *any() const {
        return live.front() ? const_cast<T *>(static_cast<const T *>(live.front()->get())) : nullptr;
    }

    RIDTable() {}
    ~RIDTable() {
        for (typename Set<const RID_Data *>::Element *e = live.front(); e; e = e->next()) {
            memdelete(const_cast<T *>(static_cast<const T *>(e->get())));
        }
    }
    RIDTable(const RIDTable &) = delete;
    RIDTable &operator=(const RIDTable &) = delete;
};

#endif // VEXEL_RID_TABLE_H
