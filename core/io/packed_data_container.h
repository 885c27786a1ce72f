#ifndef VEXEL_PACKED_DATA_CONTAINER_H
#define VEXEL_PACKED_DATA_CONTAINER_H

// PackedDataContainer: one nested value (typically a large dictionary or array of constant data)
// packed into a single byte array that is read in place. Scripts index and iterate it like the
// value it holds; a nested dictionary or array comes out as a PackedDataContainerRef over the
// same bytes, and plain values are decoded on access.
//
// Layout (u32 words, little-endian; positions are byte offsets into the data, the top value at 0;
// every block and value starts at a multiple of 4):
//   dictionary  PACKED_TAG_DICTIONARY, n, then n entries {key hash, key position, value position}
//               in ascending hash order (equal hashes adjacent)
//   array       PACKED_TAG_ARRAY, n, then n element positions
//   other       one value in the binary Variant encoding (objects and RIDs stored as nil)
// A block's children follow it depth first, in table order. Each distinct String is stored once.
//
// The bytes may come from a file: every word read is checked against the data's size, so corrupt
// bytes yield reports and nil, never a read past the end.
//
// Threads: reads take the byte array's read access only; use a container from one thread at a time.

#include "core/templates/map.h"
#include "core/object/reference.h"
#include "core/io/resource.h"
#include "core/variant/variant.h"
#include "core/templates/vector.h"

class PackedDataContainer : public Resource {
    VXCLASS(PackedDataContainer, Resource);

public:
    enum : uint32_t {
        PACKED_TAG_DICTIONARY = 0xFFFFFFFF,
        PACKED_TAG_ARRAY = 0xFFFFFFFE,
    };

private:
    PoolByteArray data; // the packed bytes: the property "__data__"
    int datalen = 0;    // bytes values may be decoded from; data.size() after pack and _set_data

    friend class PackedDataContainerRef;

    // Appends p_data's block or encoded value to r_buffer and answers its position. r_string_cache
    // maps each String packed so far to its position. r_error is set (with a report) when the value
    // nests deeper than 1024 containers (a container holding itself does) or cannot be encoded.
    uint32_t _pack(const Variant &p_data, Vector<uint8_t> &r_buffer, Map<String, uint32_t> &r_string_cache,
                   Error &r_error, int p_depth = 0);

    // The word at p_pos, when four bytes fit there; false otherwise (no report).
    bool _read_word(const uint8_t *p_buffer, uint64_t p_pos, uint32_t &r_word) const;
    // The entry count of the block at p_ofs (tag p_tag), reported as corrupt and false when the
    // count or the table it claims lies beyond the data.
    bool _block_count(const uint8_t *p_buffer, uint64_t p_ofs, uint32_t p_tag, uint32_t &r_count) const;

    Variant _iter_init_ofs(const Array &p_iter, uint32_t p_offset);
    Variant _iter_next_ofs(const Array &p_iter, uint32_t p_offset);
    Variant _iter_get_ofs(const Variant &p_iter, uint32_t p_offset);

protected:
    static void _bind_methods();

public:
    // The script iteration protocol over the top value: p_iter holds one element, the current
    // index. A dictionary yields its keys, in hash order.
    Variant _iter_init(const Array &p_iter);
    Variant _iter_next(const Array &p_iter);
    Variant _iter_get(const Variant &p_iter);

    // The resource's stored form: exactly the packed bytes.
    void _set_data(const PoolByteArray &p_data);
    PoolByteArray _get_data() const;

    // The value at p_ofs: a new PackedDataContainerRef for a dictionary or array, else the decoded
    // value. A decoding failure sets r_err and reports; nil either way on failure.
    Variant _get_at_ofs(uint64_t p_ofs, const uint8_t *p_buf, bool &r_err) const;
    // The word at p_ofs (a tag, or a value's header); 0 after a report when it lies outside the data.
    uint32_t _type_at_ofs(uint64_t p_ofs) const;
    // The entry count of the block at p_ofs; -1 for a plain value; 0 after a report when outside.
    int _size(uint64_t p_ofs) const;
    // The value under p_key of the block at p_ofs (an int or float index for an array). r_err is
    // set when there is none; an offset outside the data is reported and leaves r_err alone.
    Variant _key_at_ofs(uint64_t p_ofs, const Variant &p_key, bool &r_err) const;

    // Replaces the data with p_value packed. On failure (reported) the data stays as it was.
    Error pack(const Variant &p_value);
    int size() const;

    // Indexed read of the top value; *r_valid is false when the key has no value.
    Variant getvar(const Variant &p_key, bool *r_valid = nullptr) const override;

    PackedDataContainer() {}
    ~PackedDataContainer() override {}
};

// A view of one nested dictionary or array of a container; keeps the container alive.
class PackedDataContainerRef : public Reference {
    VXCLASS(PackedDataContainerRef, Reference);

    friend class PackedDataContainer;
    uint32_t offset = 0; // position of the dictionary or array block in from's data
    Ref<PackedDataContainer> from;

protected:
    static void _bind_methods();

public:
    // The container's iteration protocol at this view's block.
    Variant _iter_init(const Array &p_iter);
    Variant _iter_next(const Array &p_iter);
    Variant _iter_get(const Variant &p_iter);
    bool _is_dictionary() const;
    int size() const;
    Variant getvar(const Variant &p_key, bool *r_valid = nullptr) const override;

    PackedDataContainerRef() {}
    ~PackedDataContainerRef() override {}
};

#endif // VEXEL_PACKED_DATA_CONTAINER_H
