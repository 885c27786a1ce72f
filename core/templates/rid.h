#ifndef VEXEL_RID_H
#define VEXEL_RID_H

// RID: the handle through which servers name their objects. An RID holds the address of its record,
// an RID_Data, or null for the empty RID; copying an RID copies the address and owns nothing.
//
// RID_Data: the base of every record named by an RID. It carries the owner that made the RID (cleared
// when the owner frees it) and a 32-bit id from one process-wide counter, so RIDs order and hash by
// id, the empty RID as 0.
//
// RID_Owner<T>: one per kind of server record. It keeps no list, map or lock of its own: making an
// RID stamps the record with this owner and a fresh id; resolving reads the record back. The server
// deletes its records itself, after free(); an RID of a deleted record must not be resolved again
// (the record's memory is gone), so servers drop their RIDs together with the record.

#include <atomic>

#include "core/typedefs.h"

class RID_OwnerBase;

class RID_Data {
    friend class RID_OwnerBase;

    RID_OwnerBase *_owner = nullptr; // the owner that made the RID; null before and after
    uint32_t _id = 0;                // 0 until an owner made the RID; never 0 afterwards

public:
    _FORCE_INLINE_ uint32_t get_id() const { return _id; }

    RID_Data() {}
    RID_Data(const RID_Data &) = delete;
    RID_Data &operator=(const RID_Data &) = delete;
    virtual ~RID_Data();
};

class RID {
    friend class RID_OwnerBase;

    RID_Data *_data = nullptr; // the record; null for the empty RID

public:
    _FORCE_INLINE_ RID_Data *get_data() const { return _data; }

    // Equal when they name the same record.
    _FORCE_INLINE_ bool operator==(const RID &p_rid) const { return _data == p_rid._data; }
    _FORCE_INLINE_ bool operator!=(const RID &p_rid) const { return _data != p_rid._data; }
    // By id, the empty RID as 0: the order of sets and maps keyed by RID.
    _FORCE_INLINE_ bool operator<(const RID &p_rid) const { return get_id() < p_rid.get_id(); }
    _FORCE_INLINE_ bool operator<=(const RID &p_rid) const { return get_id() <= p_rid.get_id(); }
    _FORCE_INLINE_ bool operator>(const RID &p_rid) const { return get_id() > p_rid.get_id(); }
    _FORCE_INLINE_ bool operator>=(const RID &p_rid) const { return get_id() >= p_rid.get_id(); }

    _FORCE_INLINE_ bool is_valid() const { return _data != nullptr; }
    _FORCE_INLINE_ bool is_null() const { return _data == nullptr; }
    // The record's id; 0 for the empty RID.
    _FORCE_INLINE_ uint32_t get_id() const { return _data ? _data->get_id() : 0; }

    _FORCE_INLINE_ RID() {}
};

class RID_OwnerBase {
    static std::atomic<uint32_t> id_counter; // the last id handed out; 1 after init_rid

protected:
    // Stamps p_data with this owner and the next id, and points p_rid at it.
    void _set_data(RID &p_rid, RID_Data *p_data) {
        p_data->_owner = this;
        p_data->_id = _gen_id();
        p_rid._data = p_data;
    }

    _FORCE_INLINE_ bool _is_owner(const RID &p_rid) const { return p_rid._data && p_rid._data->_owner == this; }

    _FORCE_INLINE_ void _remove_owner(const RID &p_rid) {
        if (p_rid._data) {
            p_rid._data->_owner = nullptr;
        }
    }

public:
    // The next value of the process-wide id counter, skipping 0 when it wraps.
    static uint32_t _gen_id();

    // Start-up: the counter restarts at 1, so the first id handed out is 2.
    static void init_rid();

    virtual ~RID_OwnerBase() {}
};

template <class T> class RID_Owner : public RID_OwnerBase {
public:
    // A new RID naming p_data, which now records this owner and a fresh id.
    _FORCE_INLINE_ RID make_rid(T *p_data) {
        RID rid;
        _set_data(rid, p_data);
        return rid;
    }

    // The record, without checking its kind; null for the empty RID.
    _FORCE_INLINE_ T *get(const RID &p_rid) { return static_cast<T *>(p_rid.get_data()); }

    // The record when this owner made the RID and has not freed it; null otherwise.
    _FORCE_INLINE_ T *getornull(const RID &p_rid) {
        return _is_owner(p_rid) ? static_cast<T *>(p_rid.get_data()) : nullptr;
    }

    _FORCE_INLINE_ T *getptr(const RID &p_rid) { return get(p_rid); }

    // True when this owner made the RID and has not freed it.
    _FORCE_INLINE_ bool owns(const RID &p_rid) const { return _is_owner(p_rid); }

    // Forgets the RID: the record no longer resolves through this owner. The caller deletes it.
    void free(const RID &p_rid) { _remove_owner(p_rid); }
};

#endif // VEXEL_RID_H
