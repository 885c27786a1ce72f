/*
 * Turns one nested value into a flat run of bytes and answers lookups straight from those bytes.
 * pack runs _pack recursively: each container reserves its table first, then appends its children
 * and fills in their positions, so blocks are linked by offsets instead of pointers. Reading
 * starts at an offset, 0 for the container itself or a stored one for a PackedDataContainerRef,
 * and goes through _key_at_ofs or the iteration helpers to _get_at_ofs, which decodes a plain
 * value or makes a new view. Views share the container's data, so replacing it changes what they
 * read.
 */
#include "core/io/packed_data_container.h"

#include "core/object/class_db.h"
#include "core/io/marshalls.h"
#include "core/variant/visit_guard.h"

namespace {


// A dictionary entry while packing: its key and the key's hash, ordered by the hash.
struct KeyHash {
    Variant key;
    uint32_t hash = 0;
    bool operator<(const KeyHash &p_other) const { return hash < p_other.hash; }
};

// Grows p_buffer by p_size bytes; false (reported) when the data would outgrow its 32-bit positions.
bool _grow(Vector<uint8_t> &p_buffer, int64_t p_size, Error &r_error) {
    // The sum is taken in 64 bits and tested before the cast, since a table can pass what an int
    // holds: 200000000 dictionary entries need 200000000 * 12 + 8 = 2400000008 bytes.
    const int64_t new_size = (int64_t)p_buffer.size() + p_size;
    if (new_size > INT32_MAX || p_buffer.resize((int)new_size) != OK) {
        r_error = ERR_OUT_OF_MEMORY;
        ERR_FAIL_V_MSG(false, "Packed data would exceed 2147483647 bytes.");
    }
    return true;
}

} // namespace

// -- Packing ------------------------------------------------------------------------------------------

uint32_t PackedDataContainer::_pack(const Variant &p_data, Vector<uint8_t> &r_buffer,
                                    Map<String, uint32_t> &r_string_cache, Error &r_error, int p_depth) {
    // An error raised deeper down stops the remaining work. The 0 returned with an error is not a
    // position, so callers look at r_error before they store the result.
    if (r_error != OK) {
        return 0;
    }
    switch (p_data.get_type()) {
    case Variant::STRING: {
        const String text = p_data;
        const Map<String, uint32_t>::Element *cached = r_string_cache.find(text);
        if (cached) {
            return cached->get();
        }
        // The position is recorded before the bytes exist, because the code below appends the text
        // exactly at the present end of the buffer. Should the encoding fail, r_error makes pack
        // discard the whole buffer, so the early entry does no harm.
        r_string_cache[text] = (uint32_t)r_buffer.size();
        [[fallthrough]];
    }
    case Variant::NIL:
    case Variant::BOOL:
    case Variant::INT:
    case Variant::REAL:
    case Variant::VECTOR2:
    case Variant::RECT2:
    case Variant::VECTOR3:
    case Variant::TRANSFORM2D:
    case Variant::PLANE:
    case Variant::QUAT:
    case Variant::AABB:
    case Variant::BASIS:
    case Variant::TRANSFORM:
    case Variant::COLOR:
    case Variant::NODE_PATH:
    case Variant::POOL_BYTE_ARRAY:
    case Variant::POOL_INT_ARRAY:
    case Variant::POOL_REAL_ARRAY:
    case Variant::POOL_STRING_ARRAY:
    case Variant::POOL_VECTOR2_ARRAY:
    case Variant::POOL_VECTOR3_ARRAY:
    case Variant::POOL_COLOR_ARRAY: {
        const uint32_t pos = (uint32_t)r_buffer.size();
        int len = 0;
        // The encoder runs twice: with a null buffer it only gives the length, then it writes at
        // pos once the buffer has grown by that much. The write pointer is fetched after _grow,
        // because growing may move the buffer.
        Error err = encode_variant(p_data, nullptr, len, false);
        if (err != OK) {
            r_error = err;
            ERR_FAIL_V_MSG(0, "Error when trying to encode Variant.");
        }
        if (!_grow(r_buffer, len, r_error)) {
            return 0;
        }
        err = encode_variant(p_data, r_buffer.ptrw() + pos, len, false);
        if (err != OK) {
            r_error = err;
            ERR_FAIL_V_MSG(0, "Error when trying to encode Variant.");
        }
        return pos;
    }
    case Variant::_RID:
    case Variant::OBJECT:
        // A nil is packed in its place, so the parent's table still has a position to store and
        // its count stays right. The depth is passed on unchanged, as no container is entered.
        return _pack(Variant(), r_buffer, r_string_cache, r_error, p_depth);
    case Variant::DICTIONARY: {
        // The top value has depth 0, so containers at depths 0 to 1023 are packed and one at depth
        // 1024 fails. Without the limit, a dictionary that contains itself would recurse until the
        // stack ran out.
        if (p_depth >= MAX_RECURSION_DEPTH) {
            r_error = ERR_OUT_OF_MEMORY;
            ERR_FAIL_V_MSG(0, "Packed data nests deeper than 1024 levels.");
        }
        const Dictionary dictionary = p_data;
        const uint32_t pos = (uint32_t)r_buffer.size();
        const int count = dictionary.size();
        // The whole table is reserved before any child is packed, which keeps the entries side by
        // side. Two entries take 2 * 12 + 8 = 32 bytes, so the first key goes to pos + 32 unless
        // it is a string already stored elsewhere.
        if (!_grow(r_buffer, (int64_t)count * 12 + 8, r_error)) {
            return 0;
        }
        encode_uint32(PACKED_TAG_DICTIONARY, r_buffer.ptrw() + pos);
        encode_uint32((uint32_t)count, r_buffer.ptrw() + pos + 4);

        List<Variant> keys;
        dictionary.get_key_list(&keys);
        Vector<KeyHash> entries;
        for (const List<Variant>::Element *e = keys.front(); e; e = e->next()) {
            KeyHash entry;
            entry.key = e->get();
            entry.hash = entry.key.hash();
            entries.push_back(entry);
        }
        // _key_at_ofs gives up at the end of a run of equal hashes, so without this sort it could
        // miss a key that shares its hash with another. Keys with equal hashes may end up in
        // either order, which the lookup allows for.
        entries.sort();

        // The buffer moves while children are packed: address it by position after each step.
        for (int i = 0; i < entries.size(); i++) {
            // Entry i has its hash at pos + 8 + 12 * i, its key position 4 bytes further and its
            // value position 8 bytes further; for i = 1 these are pos + 20, pos + 24 and pos + 28.
            encode_uint32(entries[i].hash, r_buffer.ptrw() + pos + 8 + 12 * i);
            const uint32_t key_pos = _pack(entries[i].key, r_buffer, r_string_cache, r_error, p_depth + 1);
            if (r_error != OK) {
                return 0;
            }
            encode_uint32(key_pos, r_buffer.ptrw() + pos + 12 + 12 * i);
            const uint32_t value_pos =
                _pack(dictionary.get(entries[i].key, Variant()), r_buffer, r_string_cache, r_error, p_depth + 1);
            if (r_error != OK) {
                return 0;
            }
            encode_uint32(value_pos, r_buffer.ptrw() + pos + 16 + 12 * i);
        }
        return pos;
    }
    case Variant::ARRAY: {
        if (p_depth >= MAX_RECURSION_DEPTH) {
            r_error = ERR_OUT_OF_MEMORY;
            ERR_FAIL_V_MSG(0, "Packed data nests deeper than 1024 levels.");
        }
        const Array array = p_data;
        const uint32_t pos = (uint32_t)r_buffer.size();
        const int count = array.size();
        // Elements need no hash, so a slot is a single word: three elements take 3 * 4 + 8 = 20
        // bytes, and element 2 has its slot at pos + 16.
        if (!_grow(r_buffer, (int64_t)count * 4 + 8, r_error)) {
            return 0;
        }
        encode_uint32(PACKED_TAG_ARRAY, r_buffer.ptrw() + pos);
        encode_uint32((uint32_t)count, r_buffer.ptrw() + pos + 4);
        for (int i = 0; i < count; i++) {
            const uint32_t element_pos = _pack(array[i], r_buffer, r_string_cache, r_error, p_depth + 1);
            if (r_error != OK) {
                return 0;
            }
            encode_uint32(element_pos, r_buffer.ptrw() + pos + 8 + 4 * i);
        }
        return pos;
    }
    default:
        break;
    }
    return 0;
}

// Packing goes to a local buffer and data is assigned last, after every step that can fail; this
// is what keeps the old bytes intact on an error. Views handed out earlier hold just an offset, so
// after a successful call they read the new bytes at the old position and have to be fetched
// again.
Error PackedDataContainer::pack(const Variant &p_value) {
    Vector<uint8_t> buffer;
    Map<String, uint32_t> string_cache;
    Error err = OK;
    _pack(p_value, buffer, string_cache, err);
    if (err != OK) {
        return err;
    }

    PoolByteArray packed;
    err = packed.resize(buffer.size());
    ERR_FAIL_COND_V(err != OK, err);
    if (buffer.size()) {
        PoolByteArray::Write w = packed.write();
        memcpy(w.ptr(), buffer.ptr(), buffer.size());
    }
    data = packed;
    datalen = buffer.size();
    return OK;
}

// The bytes are taken as they are; the reading methods test positions and counts when they meet
// them. datalen must change together with data, because _get_at_ofs limits decoding by it.
void PackedDataContainer::_set_data(const PoolByteArray &p_data) {
    data = p_data;
    datalen = data.size();
}

PoolByteArray PackedDataContainer::_get_data() const {
    return data;
}

// -- Reading ------------------------------------------------------------------------------------------

bool PackedDataContainer::_read_word(const uint8_t *p_buffer, uint64_t p_pos, uint32_t &r_word) const {
    // The position is 64 bits wide, so adding 4 to an offset near 4294967295 cannot wrap round and
    // pass the test.
    if (!p_buffer || p_pos + 4 > (uint64_t)data.size()) {
        return false;
    }
    r_word = decode_uint32(p_buffer + p_pos);
    return true;
}

// Once this returns true, the caller may read any slot below r_count without a further check. The
// table size is worked out in 64 bits: an array count of 1073741824 claims 4294967296 bytes, which
// 32 bits would turn into 0 and accept. On failure r_count is left untouched.
bool PackedDataContainer::_block_count(const uint8_t *p_buffer, uint64_t p_ofs, uint32_t p_tag,
                                       uint32_t &r_count) const {
    uint32_t count = 0;
    const bool has_count = _read_word(p_buffer, p_ofs + 4, count);
    const uint64_t entry_size = p_tag == PACKED_TAG_DICTIONARY ? 12 : 4;
    const bool table_fits = has_count && p_ofs + 8 + entry_size * count <= (uint64_t)data.size();
    ERR_FAIL_COND_V_MSG(!table_fits, false, "Packed data is corrupt: a block's table lies beyond the data.");
    r_count = count;
    return true;
}

// p_buf is the start of the data, not of the value, and the caller's Read has to stay open during
// the call. A nested block is not unpacked: the view takes the offset and a counted reference to
// this container, so fetching it costs the same whatever its size.
Variant PackedDataContainer::_get_at_ofs(uint64_t p_ofs, const uint8_t *p_buf, bool &r_err) const {
    ERR_FAIL_COND_V(p_ofs + 4 > (uint32_t)data.size(), Variant());
    const uint32_t type = decode_uint32(p_buf + p_ofs);
    if (type == PACKED_TAG_ARRAY || type == PACKED_TAG_DICTIONARY) {
        Ref<PackedDataContainerRef> ref;
        ref.instance();
        ref->offset = (uint32_t)p_ofs;
        ref->from = Ref<PackedDataContainer>(const_cast<PackedDataContainer *>(this));
        return Variant(ref.ptr());
    }

    Variant value;
    // The decoder is told how many bytes remain after p_ofs, so it can refuse a value that claims
    // more: with 24 bytes of data and p_ofs 16 it gets 8.
    const int available = datalen > (int64_t)p_ofs ? datalen - (int)p_ofs : 0;
    const Error err = decode_variant(value, p_buf + p_ofs, available, nullptr, false);
    if (err != OK) {
        r_err = true;
    }
    ERR_FAIL_COND_V_MSG(err != OK, Variant(), "Error when trying to decode Variant.");
    return value;
}

uint32_t PackedDataContainer::_type_at_ofs(uint64_t p_ofs) const {
    ERR_FAIL_COND_V(p_ofs + 4 > (uint32_t)data.size(), 0);
    PoolByteArray::Read rd = data.read();
    ERR_FAIL_COND_V(!rd.ptr(), 0);
    return decode_uint32(rd.ptr() + p_ofs);
}

int PackedDataContainer::_size(uint64_t p_ofs) const {
    ERR_FAIL_COND_V(p_ofs + 4 > (uint32_t)data.size(), 0);
    PoolByteArray::Read rd = data.read();
    ERR_FAIL_COND_V(!rd.ptr(), 0);
    const uint32_t type = decode_uint32(rd.ptr() + p_ofs);
    if (type != PACKED_TAG_ARRAY && type != PACKED_TAG_DICTIONARY) {
        return -1;
    }
    uint32_t count = 0;
    // A block whose table is cut off counts as empty, which keeps the iteration helpers from
    // reading its slots.
    if (!_block_count(rd.ptr(), p_ofs, type, count) || count > (uint32_t)INT32_MAX) {
        return 0;
    }
    return (int)count;
}

Variant PackedDataContainer::_key_at_ofs(uint64_t p_ofs, const Variant &p_key, bool &r_err) const {
    ERR_FAIL_COND_V(p_ofs + 4 > (uint32_t)data.size(), Variant());
    PoolByteArray::Read rd = data.read();
    if (!rd.ptr()) {
        r_err = true;
        ERR_FAIL_COND_V(!rd.ptr(), Variant());
    }
    const uint8_t *buf = rd.ptr();
    const uint32_t type = decode_uint32(buf + p_ofs);

    if (type == PACKED_TAG_ARRAY) {
        if (p_key.get_type() != Variant::INT && p_key.get_type() != Variant::REAL) {
            r_err = true;
            return Variant();
        }
        uint32_t count = 0;
        if (!_block_count(buf, p_ofs, type, count)) {
            r_err = true;
            return Variant();
        }
        // Indices keep 64 bits; a float index is truncated toward zero (-0.5 reads element 0).
        int64_t index = 0;
        if (p_key.get_type() == Variant::INT) {
            index = p_key;
        } else {
            const double real_index = p_key;
            // The range is tested before the cast, because converting a double that does not fit
            // an int64_t is undefined. Written as a negated "inside" test it also refuses NaN, for
            // which both comparisons are false. With count 3, 2.9 reads element 2 and 3.0 is
            // refused.
            if (!(real_index > -1.0 && real_index < (double)count)) {
                r_err = true;
                return Variant();
            }
            index = (int64_t)real_index;
        }
        if (index < 0 || index >= (int64_t)count) {
            r_err = true;
            return Variant();
        }
        // The slot lies in the checked table, but the position it holds is still untested;
        // _get_at_ofs tests it before use.
        const uint32_t element_ofs = decode_uint32(buf + p_ofs + 8 + 4 * index);
        return _get_at_ofs(element_ofs, buf, r_err);
    }

    if (type == PACKED_TAG_DICTIONARY) {
        uint32_t count = 0;
        if (!_block_count(buf, p_ofs, type, count) || count == 0) {
            r_err = true;
            return Variant();
        }
        // This hash is compared with hashes stored when the data was packed, so a change to
        // Variant::hash would make keys in saved data impossible to find.
        const uint32_t hash = p_key.hash();
        bool hash_met = false;
        // With stored hashes 5, 9, 9, 12 and a key hashing to 9, entry 0 is passed over and entry
        // 1 has its key decoded and compared. If that key differs, entry 2 is tried; if it differs
        // too, the 12 ends the search. Keys with other hashes are never decoded.
        for (uint32_t i = 0; i < count; i++) {
            const uint8_t *entry = buf + p_ofs + 8 + 12 * (uint64_t)i;
            const uint32_t entry_hash = decode_uint32(entry);
            if (entry_hash == hash) {
                bool key_err = false;
                const Variant key = _get_at_ofs(decode_uint32(entry + 4), buf, key_err);
                if (key_err) {
                    // A damaged key ends the search, since it may have been the one asked for.
                    r_err = true;
                    return Variant();
                }
                if (key == p_key) {
                    return _get_at_ofs(decode_uint32(entry + 8), buf, r_err);
                }
                hash_met = true; // a collision: the run of equal hashes may hold the key further on
                continue;
            }
            if (hash_met) {
                break; // the run of equal hashes is over
            }
        }
        r_err = true;
        return Variant();
    }

    // A plain value has no keys.
    r_err = true;
    return Variant();
}

Variant PackedDataContainer::getvar(const Variant &p_key, bool *r_valid) const {
    bool err = false;
    const Variant ret = _key_at_ofs(0, p_key, err);
    if (r_valid) {
        *r_valid = !err;
    }
    return ret;
}

int PackedDataContainer::size() const {
    return _size(0);
}

// -- Iteration ----------------------------------------------------------------------------------------

Variant PackedDataContainer::_iter_init_ofs(const Array &p_iter, uint32_t p_offset) {
    // ref shares its elements with p_iter, so the index written below is the one the caller hands
    // to the next step.
    Array ref = p_iter;
    const int size = _size(p_offset);
    if (size == 0 || ref.size() != 1) {
        return false;
    }
    ref[0] = 0;
    return true;
}

Variant PackedDataContainer::_iter_next_ofs(const Array &p_iter, uint32_t p_offset) {
    Array ref = p_iter;
    const int size = _size(p_offset);
    if (ref.size() != 1) {
        return false;
    }
    const int64_t index = ref[0];
    // This also ends the loop when the block is empty or is a plain value, where size is 0 or -1.
    if (index < 0 || index >= size) {
        return false;
    }
    // The index moves on even at the end: with size 3, the calls turn 0 into 1 and 1 into 2 and
    // answer true, then turn 2 into 3 and answer false.
    ref[0] = index + 1;
    return index + 1 != size;
}

Variant PackedDataContainer::_iter_get_ofs(const Variant &p_iter, uint32_t p_offset) {
    const int size = _size(p_offset);
    const int64_t index = p_iter;
    if (index < 0 || index >= size) {
        return Variant();
    }

    PoolByteArray::Read rd = data.read();
    const uint8_t *buf = rd.ptr();
    // _size found the block and its whole table within the data, so the reads below fit.
    const uint32_t type = decode_uint32(buf + p_offset);
    // err is not passed on: a value that fails to decode is reported by _get_at_ofs and comes out
    // as nil.
    bool err = false;
    if (type == PACKED_TAG_ARRAY) {
        const uint32_t element_ofs = decode_uint32(buf + p_offset + 8 + 4 * index);
        return _get_at_ofs(element_ofs, buf, err);
    }
    if (type == PACKED_TAG_DICTIONARY) {
        // The extra 4 steps over the entry's hash to the key position; for index 1 of a block at 0
        // that is 8 + 12 + 4 = 24.
        const uint32_t key_ofs = decode_uint32(buf + p_offset + 8 + 12 * index + 4);
        return _get_at_ofs(key_ofs, buf, err);
    }
    ERR_FAIL_V(Variant());
}

Variant PackedDataContainer::_iter_init(const Array &p_iter) {
    return _iter_init_ofs(p_iter, 0);
}

Variant PackedDataContainer::_iter_next(const Array &p_iter) {
    return _iter_next_ofs(p_iter, 0);
}

Variant PackedDataContainer::_iter_get(const Variant &p_iter) {
    return _iter_get_ofs(p_iter, 0);
}

void PackedDataContainer::_bind_methods() {
    ClassDB::bind_method("_set_data", &PackedDataContainer::_set_data);
    ClassDB::bind_method("_get_data", &PackedDataContainer::_get_data);
    ClassDB::bind_method("_iter_init", &PackedDataContainer::_iter_init);
    ClassDB::bind_method("_iter_get", &PackedDataContainer::_iter_get);
    ClassDB::bind_method("_iter_next", &PackedDataContainer::_iter_next);
    ClassDB::bind_method("pack", &PackedDataContainer::pack);
    ClassDB::bind_method("size", &PackedDataContainer::size);

    // This property carries the bytes in and out of the stored resource, so renaming it would cut
    // existing saved data off from _set_data.
    ClassDB::add_property(get_class_static(), PropertyInfo(Variant::POOL_BYTE_ARRAY, "__data__"), "_set_data",
                          "_get_data");
}

// -- PackedDataContainerRef ---------------------------------------------------------------------------

int PackedDataContainerRef::size() const {
    return from.is_valid() ? from->_size(offset) : 0;
}

// A view with no container is not a dictionary, and neither is one whose offset lies outside the
// data: _type_at_ofs then gives 0, which differs from the tag.
bool PackedDataContainerRef::_is_dictionary() const {
    return from.is_valid() && from->_type_at_ofs(offset) == PackedDataContainer::PACKED_TAG_DICTIONARY;
}

Variant PackedDataContainerRef::_iter_init(const Array &p_iter) {
    return from.is_valid() ? from->_iter_init_ofs(p_iter, offset) : Variant(false);
}

Variant PackedDataContainerRef::_iter_next(const Array &p_iter) {
    return from.is_valid() ? from->_iter_next_ofs(p_iter, offset) : Variant(false);
}

Variant PackedDataContainerRef::_iter_get(const Variant &p_iter) {
    return from.is_valid() ? from->_iter_get_ofs(p_iter, offset) : Variant();
}

Variant PackedDataContainerRef::getvar(const Variant &p_key, bool *r_valid) const {
    bool err = false;
    const Variant ret = from.is_valid() ? from->_key_at_ofs(offset, p_key, err) : Variant();
    // from is tested again because err stays false when there was no container to look in.
    if (r_valid) {
        *r_valid = from.is_valid() && !err;
    }
    return ret;
}

void PackedDataContainerRef::_bind_methods() {
    ClassDB::bind_method("size", &PackedDataContainerRef::size);
    ClassDB::bind_method("_iter_init", &PackedDataContainerRef::_iter_init);
    ClassDB::bind_method("_iter_get", &PackedDataContainerRef::_iter_get);
    ClassDB::bind_method("_iter_next", &PackedDataContainerRef::_iter_next);
    ClassDB::bind_method("_is_dictionary", &PackedDataContainerRef::_is_dictionary);
}
