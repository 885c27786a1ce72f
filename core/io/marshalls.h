#ifndef VEXEL_MARSHALLS_H
#define VEXEL_MARSHALLS_H

// The binary Variant encoding: one Variant, and everything it holds, as a self-describing
// little-endian byte string, and back. Stored variables, packet peers, remote calls, the debugger
// and the binary project settings all share this one format.
//
// An encoded value is a 32-bit header word (type code in bits 0-7, one type-dependent flag in
// bit 16, every other bit zero) followed by its type's payload. Every value and every item inside it
// starts at a multiple of 4 bytes from the start of the outermost value, so every encoded length is
// a multiple of 4. Numbers are little-endian, reals are IEEE 754 singles unless the header asks for
// a double.
//
// Also here: the fixed-width little-endian readers and writers the format is made of, and
// EncodedObjectAsID, what the reader yields for an object that travelled as its instance id.

#include <cstring>

#include "core/error/error_list.h"
#include "core/object/object_id.h"
#include "core/object/reference.h"
#include "core/typedefs.h"
#include "core/variant/variant.h"

// -- Fixed-width little-endian numbers ------------------------------------------------------------
// Each writer stores its value at p_arr and answers the number of bytes written; each reader takes
// the value from p_arr. The pointers need no alignment.

static inline unsigned int encode_uint16(uint16_t p_uint, uint8_t *p_arr) {
    p_arr[0] = (uint8_t)(p_uint & 0xFF);
    p_arr[1] = (uint8_t)(p_uint >> 8);
    return sizeof(uint16_t);
}

static inline unsigned int encode_uint32(uint32_t p_uint, uint8_t *p_arr) {
    for (int i = 0; i < 4; i++) {
        p_arr[i] = (uint8_t)(p_uint >> (8 * i));
    }
    return sizeof(uint32_t);
}

static inline unsigned int encode_uint64(uint64_t p_uint, uint8_t *p_arr) {
    for (int i = 0; i < 8; i++) {
        p_arr[i] = (uint8_t)(p_uint >> (8 * i));
    }
    return sizeof(uint64_t);
}

static inline unsigned int encode_float(float p_float, uint8_t *p_arr) {
    uint32_t bits;
    memcpy(&bits, &p_float, sizeof(bits));
    return encode_uint32(bits, p_arr);
}

static inline unsigned int encode_double(double p_double, uint8_t *p_arr) {
    uint64_t bits;
    memcpy(&bits, &p_double, sizeof(bits));
    return encode_uint64(bits, p_arr);
}

static inline uint16_t decode_uint16(const uint8_t *p_arr) {
    return (uint16_t)(p_arr[0] | (p_arr[1] << 8));
}

static inline uint32_t decode_uint32(const uint8_t *p_arr) {
    return (uint32_t)p_arr[0] | ((uint32_t)p_arr[1] << 8) | ((uint32_t)p_arr[2] << 16) | ((uint32_t)p_arr[3] << 24);
}

static inline uint64_t decode_uint64(const uint8_t *p_arr) {
    return (uint64_t)decode_uint32(p_arr) | ((uint64_t)decode_uint32(p_arr + 4) << 32);
}

static inline float decode_float(const uint8_t *p_arr) {
    const uint32_t bits = decode_uint32(p_arr);
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

static inline double decode_double(const uint8_t *p_arr) {
    const uint64_t bits = decode_uint64(p_arr);
    double value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// -- Objects sent as instance ids -----------------------------------------------------------------

// The receiving side's stand-in for an object that was sent as its instance id: the id names the
// sender's object, and nothing is created or looked up on this side.
class EncodedObjectAsID : public Reference {
    VXCLASS(EncodedObjectAsID, Reference);

    ObjectID id = 0; // the sender's instance id; 0 until set

protected:
    // set_object_id, get_object_id and the property "object_id".
    static void _bind_methods();

public:
    void set_object_id(ObjectID p_id) { id = p_id; }
    ObjectID get_object_id() const { return id; }
};

// -- The encoding ---------------------------------------------------------------------------------

enum : uint32_t {
    HEADER_TYPE_MASK = 0xFF,         // the Variant::Type code
    HEADER_FLAG_WIDE = 1 << 16,      // int: a 64-bit payload; float: a double payload
    HEADER_FLAG_OBJECT_ID = 1 << 16, // Object: the payload is the instance id, not the full object
};

// Encodes p_variable at r_buffer and sets r_len to the number of bytes it takes. With a null
// r_buffer nothing is written and only the length is worked out: callers measure first, allocate
// that many bytes, then call again with the buffer (the second call writes exactly the measured
// length, provided the value did not change in between).
// p_full_objects: objects travel with their class name and the properties their list marks
// PROPERTY_USAGE_STORAGE, each value read by name and itself encoded in full; otherwise as their
// instance id. A null or freed object is written as a Nil.
// Fails with ERR_OUT_OF_MEMORY past 1024 nested containers or objects (p_depth counts them, 0 for
// the top value) and when the encoding would be longer than 2147483647 bytes. After an error the
// length and the buffer hold a partial result.
Error encode_variant(const Variant &p_variable, uint8_t *r_buffer, int &r_len, bool p_full_objects = false,
                     int p_depth = 0);

// Decodes one value from the first p_len bytes of p_buffer into r_variable; r_len, when given,
// receives the number of bytes the value takes (a byte array's final padding is counted even when
// the buffer ends before it). Nothing past p_len is read and every count is checked against what
// remains before anything is allocated: malformed or truncated input fails with ERR_INVALID_DATA,
// nesting past 1024 levels with ERR_OUT_OF_MEMORY, both reported. A full object is refused with
// ERR_UNAUTHORIZED unless p_allow_objects (decoding one creates an instance of whatever class the
// data names and sets its properties by name; names the object does not have are ignored). A class
// that does not exist, may not be created by name, or is the class of a published engine singleton
// fails with ERR_UNAVAILABLE, and nothing is created. A full object that is not reference-counted is
// handed out by pointer and belongs to the caller. An object sent as an instance id becomes an
// EncodedObjectAsID whatever the flag. On error r_variable and r_len are left as they were, and the
// objects made on the way are freed.
Error decode_variant(Variant &r_variable, const uint8_t *p_buffer, int p_len, int *r_len = nullptr,
                     bool p_allow_objects = false, int p_depth = 0);

#endif // VEXEL_MARSHALLS_H
