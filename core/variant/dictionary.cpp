#include "core/variant/dictionary.h"

// Sections: the body (slots, order, index table); the handle's operations; sharing and lifetime.

#include <cstring>

#include "core/variant/array.h"
#include "core/os/memory.h"
#include "core/templates/safe_refcount.h"
#include "core/variant/variant.h"

// -- The body -------------------------------------------------------------------------------------
//
// Entries live in slots that never move: slot chunks double in size (4, 8, 16... slots) and the
// first one is part of the body, so a dictionary of up to 4 entries is a single block and the
// pointers handed out stay valid until their own entry goes. A doubly linked chain of slot numbers
// gives the insertion order; erased slots are kept on a free chain and taken again before new ones.
// Small dictionaries compare the key's hash with the hashes of their first SMALL_COUNT slots, kept
// side by side in the body; past SMALL_COUNT entries an open-addressing index (hash and slot number
// per bucket, linear probing) finds the slot. Every key is hashed once per operation: the hash is
// kept in the slot and in its bucket.

static constexpr uint32_t NO_SLOT = UINT32_MAX; // end of a chain; an empty bucket

// Variant::hash and Variant::hash_compare of a key, with ints and Strings, the usual keys of
// scripts, answered here instead of through the per-type call. An int hashes as its low 32 bits and
// matches only an equal int; a String hashes as String::hash and matches only an equal String.
static _FORCE_INLINE_ uint32_t key_hash(const Variant &p_key) {
    if (likely(p_key.get_type() == Variant::INT)) {
        return (uint32_t)(uint64_t)p_key.get_int_unchecked();
    }
    if (p_key.get_type() == Variant::STRING) {
        return p_key.get_string_unchecked().hash();
    }
    return p_key.hash();
}
static _FORCE_INLINE_ bool keys_match(const Variant &p_stored, const Variant &p_key) {
    if (likely(p_key.get_type() == Variant::INT)) {
        return p_stored.get_type() == Variant::INT && p_stored.get_int_unchecked() == p_key.get_int_unchecked();
    }
    if (p_key.get_type() == Variant::STRING) {
        return p_stored.get_type() == Variant::STRING && p_stored.get_string_unchecked() == p_key.get_string_unchecked();
    }
    return p_stored.hash_compare(p_key);
}

struct DictionaryEntry {
    Variant key;
    Variant value;
    uint32_t hash = 0;       // Variant::hash of the key when it was inserted
    uint32_t prev = NO_SLOT; // the entry before, in insertion order
    uint32_t next = NO_SLOT; // the entry after; for a free slot, the next free slot
    uint32_t spare = 0;      // padding: an entry is one cache line
};

struct DictionaryBucket {
    uint32_t hash; // the entry's stored hash, compared before its key
    uint32_t slot; // NO_SLOT when the bucket is empty
};

class DictionaryPrivate {
public:
    static constexpr uint32_t FIRST_CHUNK = 4;                                    // slots in the body's own chunk
    static constexpr int MAX_CHUNKS = 29;                                         // 4 << 28 slots in the last one
    static constexpr uint32_t MAX_SLOTS = FIRST_CHUNK * ((1u << MAX_CHUNKS) - 1); // just below 2^31
    static constexpr uint32_t SMALL_COUNT = 12; // up to this many entries, no index: the first two chunks
    static constexpr uint8_t MIN_POWER = 5;     // the smallest index: 32 buckets
    static constexpr uint8_t MAX_POWER = 31;

    SafeRefCount refcount; // handles sharing the body; 1 at creation
    uint32_t count = 0;    // live entries
    uint32_t used = 0;     // slots ever taken, live or free; slots [0, used) are constructed
    uint32_t first = NO_SLOT;
    uint32_t last = NO_SLOT;
    uint32_t free_slot = NO_SLOT;     // head of the free chain
    uint8_t power = 0;                // the index has 2^power buckets; 0 while there is none
    uint32_t small_live = 0;          // bit s set while slot s (< SMALL_COUNT) holds an entry
    uint32_t small_hash[SMALL_COUNT]; // the stored hash of slot s, for the live ones
    DictionaryBucket *index = nullptr;
    // Chunk k holds FIRST_CHUNK << k slots; [0] is first_chunk. Chunk k > 0 exists while used reaches
    // past its first slot; the others are not set. Only the first NEAR_CHUNKS (60 slots) are named
    // in the body, which keeps a small dictionary's body small; the table of the later ones is
    // allocated with the first of them.
    static constexpr int NEAR_CHUNKS = 4;
    DictionaryEntry *chunks[NEAR_CHUNKS];
    DictionaryEntry **far_chunks = nullptr; // chunks NEAR_CHUNKS and on, MAX_CHUNKS - NEAR_CHUNKS of them
    // Slots never taken are handed out from a cursor: fresh is slot `used` while used < fresh_end, the
    // end of the last chunk made; fresh_end is 0 before the first slot is taken.
    DictionaryEntry *fresh = nullptr;
    uint32_t fresh_end = 0;
    alignas(DictionaryEntry) unsigned char first_chunk[FIRST_CHUNK * sizeof(DictionaryEntry)];

    DictionaryPrivate() { chunks[0] = reinterpret_cast<DictionaryEntry *>(first_chunk); }
    ~DictionaryPrivate() { release_all(); }

    DictionaryPrivate(const DictionaryPrivate &) = delete;
    DictionaryPrivate &operator=(const DictionaryPrivate &) = delete;

    static _FORCE_INLINE_ uint32_t chunk_of(uint32_t p_slot) {
        return 31 - (uint32_t)__builtin_clz((p_slot / FIRST_CHUNK) + 1);
    }
    _FORCE_INLINE_ DictionaryEntry &slot(uint32_t p_slot) const {
        const uint32_t k = chunk_of(p_slot);
        DictionaryEntry *chunk = likely(k < NEAR_CHUNKS) ? chunks[k] : far_chunks[k - NEAR_CHUNKS];
        return chunk[p_slot + FIRST_CHUNK - (FIRST_CHUNK << k)];
    }
    _FORCE_INLINE_ uint32_t home(uint32_t p_hash) const {
        // Fibonacci hashing spreads keys whose hashes differ only in high bits (ints in steps of
        // a power of two) over the whole index.
        return (p_hash * 2654435769u) >> (32 - power);
    }

    // The entry holding p_key (its hash p_hash), or null; r_slot receives its slot. With an index,
    // r_bucket is the bucket of the entry when found, else the empty bucket where it would go.
    // Inlined: it is the whole of a lookup, and its callers then address the entry only once.
    _FORCE_INLINE_ DictionaryEntry *find(const Variant &p_key, uint32_t p_hash, uint32_t *r_bucket = nullptr,
                                         uint32_t *r_slot = nullptr) const {
        if (index) {
            const uint32_t mask = (1u << power) - 1;
            for (uint32_t b = home(p_hash);; b = (b + 1) & mask) {
                const DictionaryBucket &bucket = index[b];
                if (bucket.slot == NO_SLOT) {
                    if (r_bucket) {
                        *r_bucket = b;
                    }
                    return nullptr;
                }
                if (bucket.hash == p_hash) {
                    DictionaryEntry &entry = slot(bucket.slot);
                    if (keys_match(entry.key, p_key)) {
                        if (r_bucket) {
                            *r_bucket = b;
                        }
                        if (r_slot) {
                            *r_slot = bucket.slot;
                        }
                        return &entry;
                    }
                }
            }
        }
        return find_without_index(p_key, p_hash, r_slot);
    }

    DictionaryEntry *find_without_index(const Variant &p_key, uint32_t p_hash, uint32_t *r_slot) const {
        if (used <= SMALL_COUNT) {
            for (uint32_t live = small_live; live; live &= live - 1) {
                const uint32_t s = (uint32_t)__builtin_ctz(live);
                if (small_hash[s] == p_hash) {
                    DictionaryEntry &entry = slot(s);
                    if (keys_match(entry.key, p_key)) {
                        if (r_slot) {
                            *r_slot = s;
                        }
                        return &entry;
                    }
                }
            }
            return nullptr;
        }
        // Large without an index: only after memory ran out for one.
        for (uint32_t s = first; s != NO_SLOT;) {
            DictionaryEntry &entry = slot(s);
            if (entry.hash == p_hash && keys_match(entry.key, p_key)) {
                if (r_slot) {
                    *r_slot = s;
                }
                return &entry;
            }
            s = entry.next;
        }
        return nullptr;
    }

    // A slot for a new entry, its key and value Nil, not yet in the order chain, and in r_entry the
    // entry; NO_SLOT when memory ran out (reported).
    uint32_t take_slot(DictionaryEntry *&r_entry) {
        if (free_slot != NO_SLOT) {
            const uint32_t s = free_slot;
            r_entry = &slot(s);
            free_slot = r_entry->next;
            return s;
        }
        if (likely(used < fresh_end)) {
            r_entry = fresh++;
            memnew_placement(r_entry, DictionaryEntry);
            return used++;
        }
        ERR_FAIL_COND_V_MSG(used >= MAX_SLOTS, NO_SLOT, "Too many entries for a dictionary.");
        const uint32_t k = chunk_of(used);
        if (k > 0) { // used is the first slot of chunk k, not made yet
            if (k >= NEAR_CHUNKS && !far_chunks) {
                far_chunks = static_cast<DictionaryEntry **>(
                    Memory::alloc_static(sizeof(DictionaryEntry *) * (MAX_CHUNKS - NEAR_CHUNKS)));
                if (!far_chunks) { // reported by the allocator
                    return NO_SLOT;
                }
            }
            DictionaryEntry *chunk =
                static_cast<DictionaryEntry *>(Memory::alloc_static(sizeof(DictionaryEntry) * (FIRST_CHUNK << k)));
            if (!chunk) { // reported by the allocator
                return NO_SLOT;
            }
            (k < NEAR_CHUNKS ? chunks[k] : far_chunks[k - NEAR_CHUNKS]) = chunk;
        }
        r_entry = &slot(used);
        fresh = r_entry + 1;
        fresh_end = FIRST_CHUNK * ((2u << k) - 1);
        memnew_placement(r_entry, DictionaryEntry);
        return used++;
    }

    // Appends slot p_slot (p_entry), holding a key of hash p_hash, to the order chain and, when there
    // is one, to the index at bucket p_bucket (found empty by find).
    _FORCE_INLINE_ void link(uint32_t p_slot, DictionaryEntry &p_entry, uint32_t p_hash, uint32_t p_bucket) {
        p_entry.hash = p_hash;
        p_entry.prev = last;
        p_entry.next = NO_SLOT;
        if (last != NO_SLOT) {
            slot(last).next = p_slot;
        } else {
            first = p_slot;
        }
        last = p_slot;
        count++;
        if (p_slot < SMALL_COUNT) {
            small_hash[p_slot] = p_hash;
            small_live |= 1u << p_slot;
        }
        if (index) {
            index[p_bucket].hash = p_hash;
            index[p_bucket].slot = p_slot;
        }
        if (unlikely(needs_resize())) {
            check_hash_table();
        }
    }

    // Takes slot p_slot (found in bucket p_bucket when there is an index) out of the order chain and
    // the index. Its key and value are left for the caller to clear.
    void unlink(uint32_t p_slot, uint32_t p_bucket) {
        DictionaryEntry &entry = slot(p_slot);
        if (entry.prev != NO_SLOT) {
            slot(entry.prev).next = entry.next;
        } else {
            first = entry.next;
        }
        if (entry.next != NO_SLOT) {
            slot(entry.next).prev = entry.prev;
        } else {
            last = entry.prev;
        }
        count--;
        if (p_slot < SMALL_COUNT) {
            small_live &= ~(1u << p_slot);
        }
        if (index) {
            remove_bucket(p_bucket);
        }
    }

    // Puts slot p_slot, already unlinked and cleared, on the free chain.
    void free_slot_push(uint32_t p_slot) {
        slot(p_slot).next = free_slot;
        free_slot = p_slot;
    }

    // Empties bucket p_bucket, moving later buckets of the same run back so that no probe stops
    // early (backward-shift deletion: the index needs no tombstones).
    void remove_bucket(uint32_t p_bucket) {
        const uint32_t mask = (1u << power) - 1;
        uint32_t hole = p_bucket;
        uint32_t b = p_bucket;
        while (true) {
            b = (b + 1) & mask;
            if (index[b].slot == NO_SLOT) {
                break;
            }
            const uint32_t wanted = home(index[b].hash);
            // The bucket stays when its home lies cyclically in (hole, b].
            const bool stays = hole <= b ? (hole < wanted && wanted <= b) : (hole < wanted || wanted <= b);
            if (stays) {
                continue;
            }
            index[hole] = index[b];
            hole = b;
        }
        index[hole].slot = NO_SLOT;
    }

    // The smallest index power at which p_count entries fill at most 1/p_per_bucket of the buckets.
    static uint8_t power_for(uint64_t p_count, uint64_t p_per_bucket) {
        uint8_t p = MIN_POWER;
        while (p < MAX_POWER && p_count * p_per_bucket > ((uint64_t)1 << p)) {
            p++;
        }
        return p;
    }

    // The index power count needs: none while the dictionary is small and has none; at most half of
    // the buckets in use, else the index grows; under an eighth, it shrinks to a quarter (never below
    // MIN_POWER).
    uint8_t wanted_power() const {
        if (!index) {
            return count <= SMALL_COUNT ? 0 : power_for(count, 2);
        }
        const uint64_t size = (uint64_t)1 << power;
        if ((uint64_t)count * 2 > size) {
            return power_for(count, 2);
        }
        if (power > MIN_POWER && (uint64_t)count * 8 < size) {
            return power_for(count, 4);
        }
        return power;
    }

    // Calls p_visit(entry) for every entry in insertion order, reading an entry's next link after
    // its visit. The entry in the next slot of the same chunk, as in a dictionary filled in order, is
    // reached by pointer without addressing its slot.
    template <class F> _FORCE_INLINE_ void for_each(F p_visit) const {
        uint32_t s = first;
        if (s == NO_SLOT) {
            return;
        }
        DictionaryEntry *entry = &slot(s);
        while (true) {
            p_visit(*entry);
            const uint32_t next = entry->next;
            if (next == NO_SLOT) {
                return;
            }
            // A chunk starts at a slot s with s + FIRST_CHUNK a power of two.
            const bool adjacent = next == s + 1 && ((next + FIRST_CHUNK) & (next + FIRST_CHUNK - 1)) != 0;
            entry = adjacent ? entry + 1 : &slot(next);
            s = next;
        }
    }

    // Whether check_hash_table has anything to do: wanted_power differs from power, or the index is
    // too full to keep (which implies more than half of the buckets in use).
    _FORCE_INLINE_ bool needs_resize() const {
        if (!index) {
            return count > SMALL_COUNT;
        }
        const uint64_t size = (uint64_t)1 << power;
        return (uint64_t)count * 2 > size || (power > MIN_POWER && (uint64_t)count * 8 < size);
    }

    // Grows or shrinks the index to what count needs. When the new index cannot be allocated the
    // failure is reported and the old one kept; an index too full to keep is dropped, and lookups
    // walk the order chain until a later insertion builds one again.
    void check_hash_table() {
        const uint8_t new_power = wanted_power();
        if (new_power == power) {
            if (index && (uint64_t)count * 4 >= ((uint64_t)3 << power)) {
                drop_index(); // at the largest index already: probes must always meet an empty bucket
            }
            return;
        }
        DictionaryBucket *new_hash_table =
            static_cast<DictionaryBucket *>(Memory::alloc_static(sizeof(DictionaryBucket) << new_power));
        if (unlikely(!new_hash_table) && index && (uint64_t)count * 4 >= ((uint64_t)3 << power)) {
            drop_index();
        }
        ERR_FAIL_COND_MSG(!new_hash_table, "Out of memory.");
        DictionaryBucket *const old_index = index;
        const uint32_t old_size = old_index ? 1u << power : 0;
        index = new_hash_table;
        power = new_power;
        const uint32_t size = 1u << power;
        for (uint32_t b = 0; b < size; b++) {
            index[b].slot = NO_SLOT;
        }
        if (old_index) {
            // The old buckets hold every hash and slot: reading them in order touches no entry, and
            // since a home is the top bits of the spread hash, bucket order is nearly home order in
            // the new index too, so its writes run forward instead of scattering.
            for (uint32_t b = 0; b < old_size; b++) {
                if (old_index[b].slot != NO_SLOT) {
                    place(old_index[b]);
                }
            }
            Memory::free_static(old_index);
            return;
        }
        for (uint32_t s = first; s != NO_SLOT;) {
            const DictionaryEntry &entry = slot(s);
            place({entry.hash, s});
            s = entry.next;
        }
    }

    // Puts p_bucket in the first empty bucket from its home on; the index has one.
    _FORCE_INLINE_ void place(const DictionaryBucket &p_bucket) {
        const uint32_t mask = (1u << power) - 1;
        uint32_t b = home(p_bucket.hash);
        while (index[b].slot != NO_SLOT) {
            b = (b + 1) & mask;
        }
        index[b] = p_bucket;
    }

    void drop_index() {
        if (index) {
            Memory::free_static(index);
        }
        index = nullptr;
        power = 0;
    }

    static _FORCE_INLINE_ void release(Variant &p_variant) {
        const Variant::Type type = p_variant.get_type();
        if (type == Variant::NIL) {
            return;
        }
        if (type <= Variant::REAL) { // bool, int, float own nothing: made Nil in line
            p_variant = Variant();
            return;
        }
        p_variant.clear();
    }

    // Clears every key, then every value, in insertion order, and frees all storage: the body is
    // empty afterwards.
    void release_all() {
        for_each([](DictionaryEntry &p_entry) { release(p_entry.key); });
        for_each([](DictionaryEntry &p_entry) {
            release(p_entry.value);
            release(p_entry.key); // Nil unless a release above inserted this entry meanwhile
        });
        drop_index();
        // Every slot holds Nil key and value now, which own nothing: the chunks are freed without
        // destroying them one by one.
        const uint32_t chunk_count = used ? chunk_of(used - 1) + 1 : 0;
        for (uint32_t k = 1; k < chunk_count; k++) {
            Memory::free_static(k < NEAR_CHUNKS ? chunks[k] : far_chunks[k - NEAR_CHUNKS]);
        }
        if (far_chunks) {
            Memory::free_static(far_chunks);
            far_chunks = nullptr;
        }
        count = 0;
        used = 0;
        fresh = nullptr;
        fresh_end = 0;
        small_live = 0;
        first = NO_SLOT;
        last = NO_SLOT;
        free_slot = NO_SLOT;
    }
};

static_assert(sizeof(DictionaryEntry) == 64, "an entry fills one cache line");

// -- Operations -----------------------------------------------------------------------------------

void Dictionary::get_key_list(List<Variant> *p_keys) const {
    if (!_p) {
        return;
    }
    _p->for_each([p_keys](const DictionaryEntry &p_entry) { p_keys->push_back(p_entry.key); });
}

Variant &Dictionary::operator[](const Variant &p_key) {
    return _get_or_insert(p_key, key_hash(p_key));
}

Variant &Dictionary::_get_or_insert(const Variant &p_key, uint32_t p_hash) {
    DEV_ASSERT(p_hash == p_key.hash());
    // Where the value goes when no entry could be made: the failure is reported and the caller's
    // write lands in this scratch value instead of the dictionary.
    static thread_local Variant scratch;

    if (unlikely(!_p)) {
        ERR_PRINT("The dictionary has no body: the value is not stored.");
        scratch = Variant();
        return scratch;
    }

    const uint32_t hash = p_hash;
    uint32_t bucket = 0;
    DictionaryEntry *found = _p->find(p_key, hash, &bucket);
    if (found) {
        return found->value;
    }
    // p_key may live in this dictionary: slots never move, so it stays valid while one is taken.
    DictionaryEntry *entry = nullptr;
    const uint32_t s = _p->take_slot(entry);
    if (unlikely(s == NO_SLOT)) { // reported; nothing was inserted
        scratch = Variant();
        return scratch;
    }
    if (likely(p_key.get_type() == Variant::STRING)) {
        // The usual key of files and scripts, shared into the Nil key without the general copy.
        memnew_placement(&entry->key, Variant(p_key.get_string_unchecked()));
    } else {
        entry->key = p_key;
    }
    _p->link(s, *entry, hash, bucket);
    return entry->value;
}

const Variant *Dictionary::getptr(const Variant &p_key) const {
    if (!_p) {
        return nullptr;
    }
    DictionaryEntry *entry = _p->find(p_key, key_hash(p_key));
    return entry ? &entry->value : nullptr;
}

Variant *Dictionary::getptr(const Variant &p_key) {
    if (!_p) {
        return nullptr;
    }
    DictionaryEntry *entry = _p->find(p_key, key_hash(p_key));
    return entry ? &entry->value : nullptr;
}

Variant Dictionary::get(const Variant &p_key, const Variant &p_default) const {
    const Variant *value = getptr(p_key);
    return value ? *value : p_default;
}

Variant Dictionary::value_or_nil(const Variant &p_key) const {
    const Variant *value = getptr(p_key);
    return value ? *value : Variant();
}

int Dictionary::size() const {
    return _p ? (int)_p->count : 0;
}

bool Dictionary::empty() const {
    return size() == 0;
}

void Dictionary::clear() {
    if (!_p) {
        return;
    }
    _p->release_all();
}

void Dictionary::merge(const Dictionary &p_dictionary, bool p_overwrite) {
    if (!_p || !p_dictionary._p) {
        return;
    }
    const DictionaryPrivate *from = p_dictionary._p;
    for (uint32_t s = from->first; s != NO_SLOT;) {
        const DictionaryEntry &entry = from->slot(s);
        if (p_overwrite || !has(entry.key)) {
            (*this)[entry.key] = entry.value;
        }
        s = entry.next;
    }
}

bool Dictionary::has(const Variant &p_key) const {
    return _p && _p->find(p_key, key_hash(p_key)) != nullptr;
}

bool Dictionary::erase(const Variant &p_key) {
    if (!_p) {
        return false;
    }
    uint32_t bucket = 0;
    uint32_t s = NO_SLOT;
    DictionaryEntry *entry = _p->find(p_key, key_hash(p_key), &bucket, &s);
    if (!entry) {
        return false;
    }
    // Out of the chain and the index before anything is released: the value or key may be the
    // last hold on an object whose deletion reads this dictionary, or p_key itself.
    _p->unlink(s, bucket);
    entry->value.clear();
    entry->key.clear();
    if (_p->count == 0) {
        _p->release_all(); // frees the index and the chunks
    } else {
        _p->free_slot_push(s);
        _p->check_hash_table(); // may shrink the index
    }
    return true;
}

uint32_t Dictionary::hash() const {
    return Variant(*this).hash();
}

const void *Dictionary::id() const {
    return _p;
}

Array Dictionary::keys() const {
    Array array;
    const int count = size();
    if (count == 0 || array.resize(count) != OK) {
        return array;
    }
    int i = 0;
    _p->for_each([&array, &i](const DictionaryEntry &p_entry) { array[i++] = p_entry.key; });
    return array;
}

Array Dictionary::values() const {
    Array array;
    const int count = size();
    if (count == 0 || array.resize(count) != OK) {
        return array;
    }
    int i = 0;
    _p->for_each([&array, &i](const DictionaryEntry &p_entry) { array[i++] = p_entry.value; });
    return array;
}

const void *Dictionary::next_entry(const void *p_cursor, const Variant **r_key, const Variant **r_value) const {
    if (!_p) {
        return nullptr;
    }
    uint32_t s = _p->first;
    if (p_cursor) {
        s = static_cast<const DictionaryEntry *>(p_cursor)->next;
    }
    if (s == NO_SLOT) {
        return nullptr;
    }
    const DictionaryEntry &entry = _p->slot(s);
    *r_key = &entry.key;
    *r_value = &entry.value;
    return &entry;
}

const Variant *Dictionary::next(const Variant *p_key) const {
    if (!_p) {
        return nullptr;
    }
    if (!p_key) {
        return _p->first != NO_SLOT ? &_p->slot(_p->first).key : nullptr;
    }
    const DictionaryEntry *entry = _p->find(*p_key, key_hash(*p_key));
    if (!entry) {
        return nullptr;
    }
    const uint32_t after = entry->next;
    return after != NO_SLOT ? &_p->slot(after).key : nullptr;
}

Dictionary Dictionary::duplicate(bool p_deep) const {
    return _duplicate(p_deep, 0);
}

Dictionary Dictionary::_duplicate(bool p_deep, int p_depth) const {
    Dictionary copy;
    if (!_p || !copy._p) {
        return copy;
    }
    for (uint32_t s = _p->first; s != NO_SLOT;) {
        const DictionaryEntry &entry = _p->slot(s);
        // Keys are hashed again, as any insertion does: a key changed after its insertion is found
        // by its new value in the copy.
        copy[entry.key] = p_deep ? entry.value._duplicate(true, p_depth) : entry.value;
        s = entry.next;
    }
    return copy;
}

// -- Sharing and lifetime -------------------------------------------------------------------------

void Dictionary::_ref(const Dictionary &p_from) const {
    DictionaryPrivate *from = p_from._p;
    ERR_FAIL_COND(!from);
    if (_p == from) {
        return; // already shared
    }
    // A body whose count reached 0 is being freed by its last holder: never take it back. The new
    // body is raised before the old one goes, since the old one may hold p_from.
    if (!from->refcount.ref()) {
        return;
    }
    if (_p) {
        _unref();
    }
    _p = from;
}

void Dictionary::_unref() const {
    ERR_FAIL_COND(!_p);
    DictionaryPrivate *p = _p;
    _p = nullptr;
    if (p->refcount.unref()) {
        memdelete(p);
    }
}

void Dictionary::operator=(const Dictionary &p_dictionary) {
    _ref(p_dictionary);
}

Dictionary::Dictionary(const Dictionary &p_from) {
    _ref(p_from);
}

Dictionary::Dictionary() {
    _p = memnew(DictionaryPrivate);
    if (_p) { // a failed allocation was reported by the allocator: the dictionary stays without a body
        _p->refcount.init();
    }
}

Dictionary::~Dictionary() {
    if (_p) {
        _unref();
    }
}
