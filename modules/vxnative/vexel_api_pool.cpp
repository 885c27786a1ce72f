// The pooled-array entries of the native function table: the seven element kinds (core 1.0 slots
// 155-266, 1.2 slots 8-14, 1.3 slots 1-15) and their read and write accesses (core 1.0 slots
// 267-322). One template serves every kind; a traits record says how elements cross the table.
//
// What the table adds to the engine's PoolVector, so a library cannot corrupt storage:
// - a change of length that cannot happen (storage locked by an access, pool exhausted) is refused
//   before any element moves, and reported;
// - an access holds a reference to the storage it points into, so destroying the array first
//   leaves the pointer valid until the access goes;
// - a copy of storage that a write access is open on is a real copy: later writes through the
//   access must not show in it;
// - an index outside the array is reported and reads or writes nothing.
#include "modules/vxnative/vexel_api.h"

#include "core/error/error_macros.h"
#include "core/math/color.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/os/memory.h"
#include "core/os/mutex.h"
#include "core/templates/hash_map.h"
#include "core/templates/pool_vector.h"
#include "core/variant/array.h"
#include "core/variant/variant.h"
#include "modules/vxnative/vexel_api_records.h"

namespace {

// -- Open write accesses -------------------------------------------------------------------------------

// Allocation records with write accesses open on them, with their counts. Looked up by new_copy.
struct WriteRegistry {
    Mutex mutex;
    HashMap<uint64_t, int> open; // keyed by the record's address

    void add(const void *p_alloc) {
        if (!p_alloc) {
            return;
        }
        MutexLock lock(mutex);
        int *count = open.getptr((uint64_t)(uintptr_t)p_alloc);
        if (count) {
            (*count)++;
        } else {
            open.set((uint64_t)(uintptr_t)p_alloc, 1);
        }
    }
    void remove(const void *p_alloc) {
        if (!p_alloc) {
            return;
        }
        MutexLock lock(mutex);
        int *count = open.getptr((uint64_t)(uintptr_t)p_alloc);
        if (count && --(*count) == 0) {
            open.erase((uint64_t)(uintptr_t)p_alloc);
        }
    }
    bool has(const void *p_alloc) {
        if (!p_alloc) {
            return false;
        }
        MutexLock lock(mutex);
        return open.has((uint64_t)(uintptr_t)p_alloc);
    }
};

WriteRegistry &write_registry() {
    static WriteRegistry registry;
    return registry;
}

// The allocation record a PoolVector holds: its only field.
template <class T> const void *alloc_of(const PoolVector<T> &p_array) {
    const void *alloc;
    memcpy(&alloc, (const void *)&p_array, sizeof(alloc));
    return alloc;
}

// -- Element kinds -------------------------------------------------------------------------------------

// Arg: the element as the table passes it; Ret: as the table returns it. from() reads an argument,
// to() makes a result, convert() turns an Array element into the element type.
template <class T, class A, class R> struct ScalarKind {
    typedef A Arg;
    typedef R Ret;
    static T from(A p_value) { return (T)p_value; }
    static R to(const T &p_value) { return (R)p_value; }
};

struct ByteKind : ScalarKind<uint8_t, uint8_t, uint8_t> {
    static uint8_t convert(const Variant &p_value) {
        switch (p_value.get_type()) {
        case Variant::BOOL:
        case Variant::INT:
        case Variant::REAL:
        case Variant::STRING:
            return (uint8_t)(int64_t)p_value;
        default:
            return 0;
        }
    }
};
struct IntKind : ScalarKind<int, vexel_int, vexel_int> {
    static int convert(const Variant &p_value) { return (int)(int64_t)p_value; }
};
struct RealKind : ScalarKind<float, vexel_real, vexel_real> {
    static float convert(const Variant &p_value) { return (float)(double)p_value; }
};

template <class T, class C> struct RecordKind {
    typedef const C *Arg;
    typedef C Ret;
    static T from(const C *p_value) { return *VexelApiIn<T>(p_value); }
    static C to(const T &p_value) { return vexel_api_record<C>(p_value); }
};

struct StringKind : RecordKind<String, vexel_string> {
    static String convert(const Variant &p_value) { return p_value; }
};
struct Vector2Kind : RecordKind<Vector2, vexel_vector2> {
    static Vector2 convert(const Variant &p_value) { return p_value; }
};
struct Vector3Kind : RecordKind<Vector3, vexel_vector3> {
    static Vector3 convert(const Variant &p_value) { return p_value; }
};
struct ColorKind : RecordKind<Color, vexel_color> {
    static Color convert(const Variant &p_value) { return p_value; }
};

// -- Arrays --------------------------------------------------------------------------------------------

// An access record: the engine accessor and a reference to the storage it points into. Members are
// destroyed in reverse order: the accessor's lock goes before the reference.
template <class T, class A> struct AccessRecord {
    PoolVector<T> holder;
    A access;
};

template <class T, class K, class R, class RA, class WA> struct Pool {
    typedef PoolVector<T> P;
    typedef typename K::Arg Arg;
    typedef typename K::Ret Ret;
    typedef AccessRecord<T, typename P::Read> ReadRecord;
    typedef AccessRecord<T, typename P::Write> WriteRecord;

    static void new_empty(R *r_dest) { vexel_api_new<P>(r_dest); }

    static P copy_of(const P &p_source) {
        if (!write_registry().has(alloc_of(p_source))) {
            return p_source; // shares the storage
        }
        // A write access is open on it: what is written through it later is not this copy's.
        P copy;
        const int count = p_source.size();
        if (copy.resize(count) != OK) {
            return P(); // reported by the resize
        }
        typename P::Write w = copy.write();
        typename P::Read r = p_source.read();
        for (int i = 0; i < count; i++) {
            w[i] = r[i];
        }
        return copy;
    }
    static void new_copy(R *r_dest, const R *p_src) { vexel_api_new<P>(r_dest, copy_of(*VexelApiIn<P>(p_src))); }

    static void new_with_array(R *r_dest, const vexel_array *p_a) {
        VexelApiIn<Array> array(p_a);
        P result;
        if (result.resize(array->size()) == OK) {
            for (int i = 0; i < array->size() && i < result.size(); i++) {
                result.set(i, K::convert(array->get(i)));
            }
        }
        vexel_api_new<P>(r_dest, std::move(result));
    }

    // A change of length that would be refused is refused before anything moves: the same-count
    // resize reports a locked storage without changing it.
    static bool can_change_length(P &p_array) { return p_array.resize(p_array.size()) == OK; }

    static void push_back(R *p_self, Arg p_data) {
        VexelApiSelf<P> self(p_self);
        self->push_back(K::from(p_data)); // stops at a failed resize, unchanged
    }
    static void append_array(R *p_self, const R *p_array) {
        const P other = *VexelApiIn<P>(p_array); // held: it may be this very array
        VexelApiSelf<P>(p_self)->append_array(other);
    }
    static vexel_error insert(R *p_self, const vexel_int p_idx, Arg p_data) {
        VexelApiSelf<P> self(p_self);
        return self->insert(p_idx, K::from(p_data));
    }
    static void invert(R *p_self) { VexelApiSelf<P>(p_self)->invert(); }
    static void remove(R *p_self, const vexel_int p_idx) {
        VexelApiSelf<P> self(p_self);
        // The index is checked first (the engine's remove reports a bad one and changes nothing),
        // then whether the length may change at all: the engine's remove shifts the elements
        // before its resize, so a refused resize would leave the last element doubled.
        if (p_idx < 0 || p_idx >= self->size() || can_change_length(*self)) {
            self->remove(p_idx);
        }
    }
    static vexel_error resize(R *p_self, const vexel_int p_size) { return VexelApiSelf<P>(p_self)->resize(p_size); }

    static RA *read(const R *p_self) {
        ReadRecord *record = memnew(ReadRecord);
        ERR_FAIL_NULL_V(record, nullptr); // the allocator reported
        record->holder = *VexelApiIn<P>(p_self);
        record->access = record->holder.read();
        return reinterpret_cast<RA *>(record);
    }
    static WA *write(R *p_self) {
        WriteRecord *record = memnew(WriteRecord);
        ERR_FAIL_NULL_V(record, nullptr);
        VexelApiSelf<P> self(p_self);
        // A failed copy-on-write (reported) leaves the access unbound: no write reaches storage
        // that other arrays share.
        record->access = self->write();
        if (record->access.ptr()) {
            record->holder = *self;
            write_registry().add(alloc_of(record->holder));
        }
        return reinterpret_cast<WA *>(record);
    }

    static void set(R *p_self, const vexel_int p_idx, Arg p_data) {
        VexelApiSelf<P>(p_self)->set(p_idx, K::from(p_data));
    }
    static Ret get(const R *p_self, const vexel_int p_idx) {
        VexelApiIn<P> self(p_self);
        ERR_FAIL_INDEX_V(p_idx, self->size(), K::to(T()));
        return K::to(self->get(p_idx));
    }
    static vexel_int size(const R *p_self) { return VexelApiIn<P>(p_self)->size(); }
    static void destroy(R *p_self) { vexel_api_destroy<P>(p_self); }
    static vexel_bool empty(const R *p_self) { return VexelApiIn<P>(p_self)->empty(); }
    static vexel_bool has(const R *p_self, Arg p_data) { return VexelApiIn<P>(p_self)->has(K::from(p_data)); }
    static void sort(R *p_self) { VexelApiSelf<P>(p_self)->sort(); }

    // -- Accesses --

    template <class Record, class Handle> static Handle *access_copy(const Handle *p_access) {
        const Record *source = reinterpret_cast<const Record *>(p_access);
        Record *record = memnew(Record);
        ERR_FAIL_NULL_V(record, nullptr);
        record->holder = source->holder;
        record->access = source->access; // the same storage, one more lock
        if (std::is_same<Record, WriteRecord>::value && record->access.ptr()) {
            write_registry().add(alloc_of(record->holder));
        }
        return reinterpret_cast<Handle *>(record);
    }
    template <class Record, class Handle> static void access_assign(Handle *p_access, Handle *p_other) {
        Record *self = reinterpret_cast<Record *>(p_access);
        const Record *other = reinterpret_cast<const Record *>(p_other);
        if (alloc_of(self->holder) == alloc_of(other->holder)) {
            return;
        }
        const bool writes = std::is_same<Record, WriteRecord>::value;
        if (writes && self->access.ptr()) {
            write_registry().remove(alloc_of(self->holder));
        }
        self->access = other->access; // lock moves first, then the reference
        self->holder = other->holder;
        if (writes && self->access.ptr()) {
            write_registry().add(alloc_of(self->holder));
        }
    }
    template <class Record, class Handle> static void access_destroy(Handle *p_access) {
        Record *record = reinterpret_cast<Record *>(p_access);
        if (std::is_same<Record, WriteRecord>::value && record->access.ptr()) {
            write_registry().remove(alloc_of(record->holder));
        }
        memdelete(record);
    }

    static RA *read_copy(const RA *p_read) { return access_copy<ReadRecord>(p_read); }
    static const Ret *read_ptr(const RA *p_read) {
        return reinterpret_cast<const Ret *>(reinterpret_cast<const ReadRecord *>(p_read)->access.ptr());
    }
    static void read_assign(RA *p_read, RA *p_other) { access_assign<ReadRecord>(p_read, p_other); }
    static void read_destroy(RA *p_read) { access_destroy<ReadRecord>(p_read); }
    static WA *write_copy(const WA *p_write) { return access_copy<WriteRecord>(p_write); }
    static Ret *write_ptr(const WA *p_write) {
        return reinterpret_cast<Ret *>(reinterpret_cast<const WriteRecord *>(p_write)->access.ptr());
    }
    static void write_assign(WA *p_write, WA *p_other) { access_assign<WriteRecord>(p_write, p_other); }
    static void write_destroy(WA *p_write) { access_destroy<WriteRecord>(p_write); }
};

typedef Pool<uint8_t, ByteKind, vexel_pool_byte_array, vexel_pool_byte_array_read_access,
             vexel_pool_byte_array_write_access>
    BytePool;
typedef Pool<int, IntKind, vexel_pool_int_array, vexel_pool_int_array_read_access, vexel_pool_int_array_write_access>
    IntPool;
typedef Pool<float, RealKind, vexel_pool_real_array, vexel_pool_real_array_read_access,
             vexel_pool_real_array_write_access>
    RealPool;
typedef Pool<String, StringKind, vexel_pool_string_array, vexel_pool_string_array_read_access,
             vexel_pool_string_array_write_access>
    StringPool;
typedef Pool<Vector2, Vector2Kind, vexel_pool_vector2_array, vexel_pool_vector2_array_read_access,
             vexel_pool_vector2_array_write_access>
    Vector2Pool;
typedef Pool<Vector3, Vector3Kind, vexel_pool_vector3_array, vexel_pool_vector3_array_read_access,
             vexel_pool_vector3_array_write_access>
    Vector3Pool;
typedef Pool<Color, ColorKind, vexel_pool_color_array, vexel_pool_color_array_read_access,
             vexel_pool_color_array_write_access>
    ColorPool;

vexel_string string_array_join(const vexel_pool_string_array *p_self, const vexel_string *p_delimiter) {
    return vexel_api_record<vexel_string>(VexelApiIn<PoolStringArray>(p_self)->join(*VexelApiIn<String>(p_delimiter)));
}

} // namespace

#define FILL_POOL(m_family, m_pool)                                                                                    \
    c.vexel_pool_##m_family##_array_new = m_pool::new_empty;                                                           \
    c.vexel_pool_##m_family##_array_new_copy = m_pool::new_copy;                                                       \
    c.vexel_pool_##m_family##_array_new_with_array = m_pool::new_with_array;                                           \
    c.vexel_pool_##m_family##_array_append = m_pool::push_back;                                                        \
    c.vexel_pool_##m_family##_array_append_array = m_pool::append_array;                                               \
    c.vexel_pool_##m_family##_array_insert = m_pool::insert;                                                           \
    c.vexel_pool_##m_family##_array_invert = m_pool::invert;                                                           \
    c.vexel_pool_##m_family##_array_push_back = m_pool::push_back;                                                     \
    c.vexel_pool_##m_family##_array_remove = m_pool::remove;                                                           \
    c.vexel_pool_##m_family##_array_resize = m_pool::resize;                                                           \
    c.vexel_pool_##m_family##_array_read = m_pool::read;                                                               \
    c.vexel_pool_##m_family##_array_write = m_pool::write;                                                             \
    c.vexel_pool_##m_family##_array_set = m_pool::set;                                                                 \
    c.vexel_pool_##m_family##_array_get = m_pool::get;                                                                 \
    c.vexel_pool_##m_family##_array_size = m_pool::size;                                                               \
    c.vexel_pool_##m_family##_array_destroy = m_pool::destroy;                                                         \
    c.vexel_pool_##m_family##_array_read_access_copy = m_pool::read_copy;                                              \
    c.vexel_pool_##m_family##_array_read_access_ptr = m_pool::read_ptr;                                                \
    c.vexel_pool_##m_family##_array_read_access_operator_assign = m_pool::read_assign;                                 \
    c.vexel_pool_##m_family##_array_read_access_destroy = m_pool::read_destroy;                                        \
    c.vexel_pool_##m_family##_array_write_access_copy = m_pool::write_copy;                                            \
    c.vexel_pool_##m_family##_array_write_access_ptr = m_pool::write_ptr;                                              \
    c.vexel_pool_##m_family##_array_write_access_operator_assign = m_pool::write_assign;                               \
    c.vexel_pool_##m_family##_array_write_access_destroy = m_pool::write_destroy;                                      \
    r_tables.core_1_2.vexel_pool_##m_family##_array_empty = m_pool::empty;                                             \
    r_tables.core_1_3.vexel_pool_##m_family##_array_has = m_pool::has;                                                 \
    r_tables.core_1_3.vexel_pool_##m_family##_array_sort = m_pool::sort

void vexel_api_fill_pool(VexelApiTables &r_tables) {
    vexel_core_api &c = r_tables.core_1_0;
    FILL_POOL(byte, BytePool);
    FILL_POOL(int, IntPool);
    FILL_POOL(real, RealPool);
    FILL_POOL(string, StringPool);
    FILL_POOL(vector2, Vector2Pool);
    FILL_POOL(vector3, Vector3Pool);
    FILL_POOL(color, ColorPool);
    r_tables.core_1_3.vexel_pool_string_array_join = string_array_join;
}
