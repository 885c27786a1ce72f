#ifndef VEXEL_STREAM_PEER_H
#define VEXEL_STREAM_PEER_H

// StreamPeer: an abstract byte stream. Concrete streams implement the four byte operations and the
// byte count; the typed layer on top (integers, floats, strings, Variants, with 32-bit length
// prefixes) is shared, so what one stream writes any other reads. Little-endian unless big_endian is
// set, which reverses typed values and length prefixes but never payload bytes.
//
// StreamPeerBuffer: the in-memory stream over a copy-on-write byte array with one read/write position.

#include "core/object/reference.h"
#include "core/templates/pool_vector.h"

class StreamPeer : public Reference {
    VXCLASS(StreamPeer, Reference);

protected:
    static void _bind_methods();

    // Script forms: Error, or an Array of the Error and the count / bytes.
    Error _put_data(const PoolByteArray &p_data);
    Array _put_partial_data(const PoolByteArray &p_data);
    Array _get_data(int p_bytes);
    Array _get_partial_data(int p_bytes);

    bool big_endian = false;

public:
    // Sends all p_bytes or fails; may block.
    virtual Error put_data(const uint8_t *p_data, int p_bytes) = 0;
    // Sends what it can without blocking; r_sent says how much.
    virtual Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) = 0;
    // Fills all p_bytes or fails; may block.
    virtual Error get_data(uint8_t *p_buffer, int p_bytes) = 0;
    // Reads what is there without blocking; r_received says how much.
    virtual Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) = 0;
    virtual int get_available_bytes() const = 0;

    void set_big_endian(bool p_big_endian) { big_endian = p_big_endian; }
    bool is_big_endian_enabled() const { return big_endian; }

    // Typed writers keep the low bits of the value; none reports a failed write (the byte operation
    // reports its own). Typed readers give 0 for bytes that could not be read.
    void put_8(int8_t p_val);
    void put_u8(uint8_t p_val);
    void put_16(int16_t p_val);
    void put_u16(uint16_t p_val);
    void put_32(int32_t p_val);
    void put_u32(uint32_t p_val);
    void put_64(int64_t p_val);
    void put_u64(uint64_t p_val);
    void put_float(float p_val);
    void put_double(double p_val);
    // Low 8 bits of each character, after a u32 count.
    void put_string(const String &p_string);
    // UTF-8 bytes after a u32 byte count.
    void put_utf8_string(const String &p_string);
    // The binary encoding after an i32 length.
    void put_var(const Variant &p_variant, bool p_full_objects = false);

    uint8_t get_u8();
    int8_t get_8();
    uint16_t get_u16();
    int16_t get_16();
    uint32_t get_u32();
    int32_t get_32();
    uint64_t get_u64();
    int64_t get_64();
    float get_float();
    double get_double();
    // p_bytes < 0: a u32 prefix gives the count. Empty on any failure.
    String get_string(int p_bytes = -1);
    String get_utf8_string(int p_bytes = -1);
    // Nil on any failure.
    Variant get_var(bool p_allow_objects = false);
};

class StreamPeerBuffer : public StreamPeer {
    VXCLASS(StreamPeerBuffer, StreamPeer);

    PoolByteArray data;
    int pointer = 0; // 0 <= pointer <= data.size(), except after a shrinking resize

protected:
    static void _bind_methods();

public:
    Error put_data(const uint8_t *p_data, int p_bytes) override;
    Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) override;
    // ERR_INVALID_PARAMETER on a short read, after consuming what was there.
    Error get_data(uint8_t *p_buffer, int p_bytes) override;
    Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override;
    int get_available_bytes() const override;

    void seek(int p_pos);
    int get_size() const;
    int get_position() const;
    // The position stays where it was, possibly beyond the new end.
    void resize(int p_size);

    void set_data_array(const PoolByteArray &p_data);
    PoolByteArray get_data_array() const;

    void clear();

    // Shares the bytes copy-on-write; position 0, little-endian.
    Ref<StreamPeerBuffer> duplicate() const;
};

#endif // VEXEL_STREAM_PEER_H
