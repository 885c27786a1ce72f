#ifndef VEXEL_RID_H
#define VEXEL_RID_H

// RID: the handle through which servers name their objects. An RID holds its record's 32-bit id and
// the record's slot in the process-wide RID table; copying an RID copies both and owns nothing. RIDs
// order, hash and compare by id (the empty RID as 0) without reading the record, so a set or map that
// still holds the RID of a freed record keeps its order.
//
// RID_Data: the base of every record named by an RID. It carries the owner that made the RID (cleared
// when the owner frees it), its id from one process-wide counter and its table slot.
//
// The RID table: one entry per live record. Resolving an RID reads its slot and answers the record
// there only when the record's id is the RID's, so an RID whose record was freed (its slot empty, or
// reused by a later record with another id) resolves to null instead of reading released memory.
// Slots are taken and given back under one lock; resolving takes none (constant time: two loads and
// a compare). A record leaves the table when its owner frees it or, at the latest, when it is
// destroyed.
//
// RID_Owner<T>: one per kind of server record. It keeps no list, map or lock of its own: making an
// RID stamps the record with this owner, a fresh id and a table slot; resolving checks the record's
// owner. The server deletes its records itself, after free().

#include <atomic>

#include "core/typedefs.h"

class RID_OwnerBase;

class RID_Data {
    friend class RID_OwnerBase;
    friend class RID;

    RID_OwnerBase *_owner = nullptr; // the owner that made the RID; null before and after
    uint32_t _id = 0;                // 0 until an owner made the RID; never 0 afterwards
    uint32_t _slot = 0;              // the record's table slot while listed; 0 when not listed

public:
    _FORCE_INLINE_ uint32_t get_id() const { return _id; }

    RID_Data() {}
    RID_Data(const RID_Data &) = delete;
    RID_Data &operator=(const RID_Data &) = delete;
    virtual ~RID_Data(); // takes the record out of the table if its owner did not
};

class RID {
    friend class RID_OwnerBase;

    uint32_t _id = 0;   // the record's id; 0 for the empty RID
    uint32_t _slot = 0; // the record's table slot; 0 for the empty RID

    // The record listed at p_slot, or null. Lock-free: the table's pages never move.
    static RID_Data *_listed(uint32_t p_slot);

public:
    // The live record this RID names; null for the empty RID and once the record was freed.
    _FORCE_INLINE_ RID_Data *get_data() const {
        RID_Data *data = _id ? _listed(_slot) : nullptr;
        return data && data->_id == _id ? data : nullptr;
    }

    // Equal when they name the same record.
    _FORCE_INLINE_ bool operator==(const RID &p_rid) const { return _id == p_rid._id && _slot == p_rid._slot; }
    _FORCE_INLINE_ bool operator!=(const RID &p_rid) const { return !(*this == p_rid); }
    // By id, the empty RID as 0: the order of sets and maps keyed by RID.
    _FORCE_INLINE_ bool operator<(const RID &p_rid) const { return _id < p_rid._id; }
    _FORCE_INLINE_ bool operator<=(const RID &p_rid) const { return _id <= p_rid._id; }
    _FORCE_INLINE_ bool operator>(const RID &p_rid) const { return _id > p_rid._id; }
    _FORCE_INLINE_ bool operator>=(const RID &p_rid) const { return _id >= p_rid._id; }

    // Not the empty RID (whether or not its record is still alive).
    _FORCE_INLINE_ bool is_valid() const { return _id != 0; }
    _FORCE_INLINE_ bool is_null() const { return _id == 0; }
    // The record's id; 0 for the empty RID. Read from the RID itself: safe after the record is gone.
    _FORCE_INLINE_ uint32_t get_id() const { return _id; }

    _FORCE_INLINE_ RID() {}
};

class RID_OwnerBase {
    static std::atomic<uint32_t> id_counter; // the last id handed out; 1 after init_rid

    // Lists p_data in a free slot of the table; false when every slot is taken (reported).
    static bool _list(RID_Data *p_data);

protected:
    // Stamps p_data with this owner and the next id, lists it, and points p_rid at it. A record
    // made again keeps its slot under the new id: RIDs of the old id no longer resolve.
    void _set_data(RID &p_rid, RID_Data *p_data) {
        p_data->_owner = this;
        p_data->_id = _gen_id();
        if (!p_data->_slot && !_list(p_data)) {
            p_data->_owner = nullptr;
            return; // p_rid stays empty
        }
        p_rid._id = p_data->_id;
        p_rid._slot = p_data->_slot;
    }

    // The live record of p_rid when this owner made it and has not freed it; null otherwise.
    _FORCE_INLINE_ RID_Data *_owned(const RID &p_rid) const {
        RID_Data *data = p_rid.get_data();
        return data && data->_owner == this ? data : nullptr;
    }

    // Clears the record's owner and takes it out of the table: the RID no longer resolves.
    void _remove_owner(const RID &p_rid);

public:
    // Takes p_data out of the table, if listed; its RIDs no longer resolve.
    static void _unlist(RID_Data *p_data);

    // The next value of the process-wide id counter, skipping 0 when it wraps.
    static uint32_t _gen_id();

    // Start-up: the counter restarts at 1, so the first id handed out is 2.
    static void init_rid();

    virtual ~RID_OwnerBase() {}
};

template <class T> class RID_Owner : public RID_OwnerBase {
public:
    // A new RID naming p_data, which now records this owner and a fresh id. Empty (with a report)
    // only when the table has no free slot left.
    _FORCE_INLINE_ RID make_rid(T *p_data) {
        RID rid;
        _set_data(rid, p_data);
        return rid;
    }

    // The live record, without checking its kind; null for the empty RID and a freed one.
    _FORCE_INLINE_ T *get(const RID &p_rid) const { return static_cast<T *>(p_rid.get_data()); }

    // The record when this owner made the RID and has not freed it; null otherwise.
    _FORCE_INLINE_ T *getornull(const RID &p_rid) const { return static_cast<T *>(_owned(p_rid)); }

    _FORCE_INLINE_ T *getptr(const RID &p_rid) const { return get(p_rid); }

    // True when this owner made the RID and has not freed it.
    _FORCE_INLINE_ bool owns(const RID &p_rid) const { return _owned(p_rid) != nullptr; }

    // Forgets the RID: the record no longer resolves, through this owner or any. The caller
    // deletes it.
    void free(const RID &p_rid) { _remove_owner(p_rid); }
};

#endif // VEXEL_RID_H
