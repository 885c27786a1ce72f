#ifndef VEXEL_RID_TABLE_H
#define VEXEL_RID_TABLE_H

// The records of one kind that a server hands out as RIDs, and owns. An RID that comes back from a
// caller resolves through its owner, which answers null for a freed or foreign RID (one whose
// record is gone, or whose memory now holds another record) without touching released memory. The
// table also lists its live records, to walk them and to delete what is left when it goes.
//
// Not thread-safe: each server calls its tables from the thread it runs on.

#include "core/os/memory.h"
#include "core/templates/rid.h"
#include "core/templates/set.h"

template <class T> class RIDTable {
    RID_Owner<T> owner;
    Set<const RID_Data *> live; // addresses of the records not yet freed, for walks and teardown

public:
    // Takes ownership of p_record and names it by a new RID.
    RID make(T *p_record) {
        live.insert(p_record);
        return owner.make_rid(p_record);
    }
    // The record, or null for an RID this table did not make or has freed.
    T *get(const RID &p_rid) const { return owner.getornull(p_rid); }
    bool owns(const RID &p_rid) const { return owner.owns(p_rid); }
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
