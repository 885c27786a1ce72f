/*
 * Turns values into bytes and back over a peer's put_data and get_data, and implements a peer that
 * keeps its bytes in memory. Numbers go through put_value and get_value, which follow the shared
 * big_endian setting; strings and variants travel as a 32-bit length and then their bytes. The
 * stream carries no marks for numbers or strings, so a reader must ask for the same types in the
 * same order and with the same byte order as the writer. StreamPeerBuffer reads and writes at one
 * shared position, so reading back what was just written needs a seek first.
 */
#include "core/io/stream_peer.h"

#include <cstring>

#include "core/io/marshalls.h"
#include "core/object/class_db.h"

// -- Script byte operations --------------------------------------------------------------------------

Error StreamPeer::_put_data(const PoolByteArray &p_data) {
    const int len = p_data.size();
    // An empty array has no element 0 to point at, so it succeeds here without the peer being
    // asked.
    if (len == 0) {
        return OK;
    }
    PoolByteArray::Read r = p_data.read();
    return put_data(&r[0], len);
}

// Answers scripts with a pair, the error and the count sent, since the count is an output
// parameter in the native call. A pair that cannot be built comes back as an empty array.
Array StreamPeer::_put_partial_data(const PoolByteArray &p_data) {
    Array ret;
    const int len = p_data.size();
    if (len == 0) {
        ERR_FAIL_COND_V(ret.push_back(OK) != OK, Array());
        ERR_FAIL_COND_V(ret.push_back(0) != OK, Array());
        return ret;
    }
    PoolByteArray::Read r = p_data.read();
    int sent = 0;
    const Error err = put_partial_data(&r[0], len, sent);
    ERR_FAIL_COND_V(ret.push_back(err) != OK, Array());
    // A failed call reports 0 sent, whatever count the peer left in the variable.
    ERR_FAIL_COND_V(ret.push_back(err != OK ? 0 : sent) != OK, Array());
    return ret;
}

// Returns the pair of error and bytes. The array is sized before the read and keeps that size when
// the peer fails, so a script must look at the error before it uses the bytes.
Array StreamPeer::_get_data(int p_bytes) {
    Array ret;
    PoolByteArray data;
    // A negative count gets the same answer as a failed allocation: ERR_OUT_OF_MEMORY with an
    // empty array.
    if (p_bytes < 0 || data.resize(p_bytes) != OK) {
        ERR_FAIL_COND_V(ret.push_back(ERR_OUT_OF_MEMORY) != OK, Array());
        ERR_FAIL_COND_V(ret.push_back(PoolByteArray()) != OK, Array());
        return ret;
    }
    // A count of 0 still asks the peer, which answers for its own state (a closed peer fails).
    uint8_t none = 0;
    Error err;
    if (p_bytes > 0) {
        // The write access ends with this block, before the array is handed over.
        PoolByteArray::Write w = data.write();
        err = get_data(w.ptr(), p_bytes);
    } else {
        err = get_data(&none, 0);
    }
    ERR_FAIL_COND_V(ret.push_back(err) != OK, Array());
    ERR_FAIL_COND_V(ret.push_back(data) != OK, Array());
    return ret;
}

// Like _get_data, but a shorter read is a success and the returned array has exactly the length
// received.
Array StreamPeer::_get_partial_data(int p_bytes) {
    Array ret;
    PoolByteArray data;
    if (p_bytes < 0 || data.resize(p_bytes) != OK) {
        ERR_FAIL_COND_V(ret.push_back(ERR_OUT_OF_MEMORY) != OK, Array());
        ERR_FAIL_COND_V(ret.push_back(PoolByteArray()) != OK, Array());
        return ret;
    }
    int received = 0;
    uint8_t none = 0;
    Error err;
    if (p_bytes > 0) {
        PoolByteArray::Write w = data.write();
        err = get_partial_data(w.ptr(), p_bytes, received);
    } else {
        err = get_partial_data(&none, 0, received);
    }
    // Asking for 100 bytes when 30 arrive cuts the array to 30; an error empties it, so no
    // unfilled bytes reach the script.
    if (err != OK) {
        (void)data.resize(0); // emptying frees and never fails
    } else if (received != data.size()) {
        (void)data.resize(received); // a private buffer shrinks in place
    }
    ERR_FAIL_COND_V(ret.push_back(err) != OK, Array());
    ERR_FAIL_COND_V(ret.push_back(data) != OK, Array());
    return ret;
}

// -- Typed values ------------------------------------------------------------------------------------

namespace {

// Reads exactly p_bytes into r_data, growing it only as the bytes arrive: a length announced by the
// other end is never allocated on trust.
Error read_announced(StreamPeer *p_peer, int p_bytes, Vector<uint8_t> &r_data) {
    // An announced 150000 bytes is read as 65536, 65536 and 18928. If the peer fails in the second
    // round, only 131072 bytes were ever allocated.
    const int step = 65536;
    int have = 0;
    while (have < p_bytes) {
        const int chunk = MIN(step, p_bytes - have);
        Error err = r_data.resize(have + chunk);
        if (err != OK) {
            return err;
        }
        // The pointer is fetched anew in each round because the resize above may have moved the
        // storage.
        err = p_peer->get_data(r_data.ptrw() + have, chunk);
        if (err != OK) {
            return err;
        }
        have += chunk;
    }
    return OK;
}

// Builds the bytes with shifts, so the result does not depend on the machine's own byte order. For
// the 16-bit value 0x1234, big endian shifts by 8 and then 0 and sends 12 34; little endian shifts
// by 0 and then 8 and sends 34 12.
template <class T> void put_value(StreamPeer *p_peer, T p_value, bool p_big_endian) {
    uint8_t buf[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); i++) {
        const size_t shift = 8 * (p_big_endian ? sizeof(T) - 1 - i : i);
        buf[i] = (uint8_t)((uint64_t)p_value >> shift);
    }
    (void)p_peer->put_data(buf, sizeof(T));
}

template <class T> T get_value(StreamPeer *p_peer, bool p_big_endian) {
    // Zeroed because the result of the read is not looked at: when the peer delivers nothing, the
    // value is 0.
    uint8_t buf[sizeof(T)] = {};
    (void)p_peer->get_data(buf, sizeof(T));
    uint64_t value = 0;
    for (size_t i = 0; i < sizeof(T); i++) {
        const size_t shift = 8 * (p_big_endian ? sizeof(T) - 1 - i : i);
        // Widened before the shift, which reaches 56 for a 64-bit value and would not fit an int.
        value |= (uint64_t)buf[i] << shift;
    }
    return (T)value;
}

} // namespace

void StreamPeer::put_u8(uint8_t p_val) {
    put_value<uint8_t>(this, p_val, big_endian);
}
// Signed values are sent as the unsigned type of the same width, which keeps their two's
// complement bits: put_16(-2) sends 0xFFFE, and get_16 casts it back to -2.
void StreamPeer::put_8(int8_t p_val) {
    put_value<uint8_t>(this, (uint8_t)p_val, big_endian);
}
void StreamPeer::put_u16(uint16_t p_val) {
    put_value<uint16_t>(this, p_val, big_endian);
}
void StreamPeer::put_16(int16_t p_val) {
    put_value<uint16_t>(this, (uint16_t)p_val, big_endian);
}
void StreamPeer::put_u32(uint32_t p_val) {
    put_value<uint32_t>(this, p_val, big_endian);
}
void StreamPeer::put_32(int32_t p_val) {
    put_value<uint32_t>(this, (uint32_t)p_val, big_endian);
}
void StreamPeer::put_u64(uint64_t p_val) {
    put_value<uint64_t>(this, p_val, big_endian);
}
void StreamPeer::put_64(int64_t p_val) {
    put_value<uint64_t>(this, (uint64_t)p_val, big_endian);
}

// Sends the bit pattern as an integer, so that big_endian applies to it as well: 1.0 is 0x3F800000
// and goes out as 3F 80 00 00 in big endian. memcpy copies the bits without converting the value.
void StreamPeer::put_float(float p_val) {
    uint32_t bits;
    memcpy(&bits, &p_val, 4);
    put_u32(bits);
}

void StreamPeer::put_double(double p_val) {
    uint64_t bits;
    memcpy(&bits, &p_val, 8);
    put_u64(bits);
}

// Sends one byte per character, so the count is both characters and bytes. Only the low 8 bits of
// a character survive: U+20AC is sent as AC. Text beyond 8 bits needs put_utf8_string.
void StreamPeer::put_string(const String &p_string) {
    const int len = p_string.length();
    if (len == 0) {
        put_u32(0);
        return;
    }
    // The bytes are ready before the count goes out: a count without its bytes would corrupt the
    // stream for the reader.
    Vector<uint8_t> bytes;
    ERR_FAIL_COND(bytes.resize(len) != OK);
    put_u32((uint32_t)len);
    uint8_t *w = bytes.ptrw();
    for (int i = 0; i < len; i++) {
        w[i] = (uint8_t)p_string[i];
    }
    (void)put_data(bytes.ptr(), len);
}

void StreamPeer::put_utf8_string(const String &p_string) {
    const CharString cs = p_string.utf8();
    // The count is of encoded bytes, not characters: a single U+00E9 announces 2.
    put_u32((uint32_t)cs.length());
    if (cs.length() > 0) {
        (void)put_data((const uint8_t *)cs.get_data(), cs.length());
    }
}

// Encodes twice: the first pass has no buffer and only measures, the second fills a buffer of that
// size. The byte order setting reaches the length alone, as the encoder is not told of it.
void StreamPeer::put_var(const Variant &p_variant, bool p_full_objects) {
    int len = 0;
    Vector<uint8_t> buf;
    if (encode_variant(p_variant, nullptr, len, p_full_objects) != OK) {
        return;
    }
    if (buf.resize(len) != OK) {
        return;
    }
    put_32(len);
    if (encode_variant(p_variant, buf.ptrw(), len, p_full_objects) != OK) {
        return;
    }
    (void)put_data(buf.ptr(), buf.size());
}

uint8_t StreamPeer::get_u8() {
    return get_value<uint8_t>(this, big_endian);
}
int8_t StreamPeer::get_8() {
    return (int8_t)get_value<uint8_t>(this, big_endian);
}
uint16_t StreamPeer::get_u16() {
    return get_value<uint16_t>(this, big_endian);
}
int16_t StreamPeer::get_16() {
    return (int16_t)get_value<uint16_t>(this, big_endian);
}
uint32_t StreamPeer::get_u32() {
    return get_value<uint32_t>(this, big_endian);
}
int32_t StreamPeer::get_32() {
    return (int32_t)get_value<uint32_t>(this, big_endian);
}
uint64_t StreamPeer::get_u64() {
    return get_value<uint64_t>(this, big_endian);
}
int64_t StreamPeer::get_64() {
    return (int64_t)get_value<uint64_t>(this, big_endian);
}

float StreamPeer::get_float() {
    const uint32_t bits = get_u32();
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

double StreamPeer::get_double() {
    const uint64_t bits = get_u64();
    double d;
    memcpy(&d, &bits, 8);
    return d;
}

// A negative p_bytes means that the count stands in the stream, as put_string writes it; otherwise
// the caller names the count and no prefix is read.
String StreamPeer::get_string(int p_bytes) {
    if (p_bytes < 0) {
        p_bytes = (int)get_u32();
    }
    // An announced count above INT32_MAX, such as 0x80000000, turns negative in the cast and is
    // refused here before anything is allocated.
    ERR_FAIL_COND_V(p_bytes < 0, String());

    Vector<uint8_t> buf;
    const Error err = read_announced(this, p_bytes, buf);
    ERR_FAIL_COND_V(err != OK, String());
    // 8-bit text: one character per byte up to the first zero, read as a signed byte.
    String ret;
    // Bytes after the first zero are dropped from the text but have already been taken from the
    // stream, so the next read starts after the full count.
    for (int i = 0; i < p_bytes && buf[i] != 0; i++) {
        ret += (CharType)(signed char)buf[i];
    }
    return ret;
}

// Takes its count as get_string does, and the count is in bytes: p_bytes must not cut a multi-byte
// character in half.
String StreamPeer::get_utf8_string(int p_bytes) {
    if (p_bytes < 0) {
        p_bytes = (int)get_u32();
    }
    ERR_FAIL_COND_V(p_bytes < 0, String());

    Vector<uint8_t> buf;
    const Error err = read_announced(this, p_bytes, buf);
    ERR_FAIL_COND_V(err != OK, String());
    String ret;
    ret.parse_utf8((const char *)buf.ptr(), buf.size());
    return ret;
}

// Reads what put_var wrote. The length is signed, so a negative one is turned into an error
// without reading further.
Variant StreamPeer::get_var(bool p_allow_objects) {
    const int len = get_32();
    Vector<uint8_t> var;
    Error err = len < 0 ? ERR_INVALID_DATA : read_announced(this, len, var);
    ERR_FAIL_COND_V(err != OK, Variant());
    Variant ret;
    // The decoder gets the exact length received, which bounds what it may read from the buffer.
    err = decode_variant(ret, var.ptr(), len, nullptr, p_allow_objects);
    ERR_FAIL_COND_V_MSG(err != OK, Variant(), "Error when trying to decode Variant.");
    return ret;
}

// Scripts get the array versions under the plain names, because the native ones take raw pointers
// and output parameters. The trailing arguments are defaults: -1 makes the string readers take the
// count from the stream, and false leaves p_full_objects and p_allow_objects off.
void StreamPeer::_bind_methods() {
    ClassDB::bind_method("put_data", &StreamPeer::_put_data);
    ClassDB::bind_method("put_partial_data", &StreamPeer::_put_partial_data);
    ClassDB::bind_method("get_data", &StreamPeer::_get_data);
    ClassDB::bind_method("get_partial_data", &StreamPeer::_get_partial_data);
    ClassDB::bind_method("get_available_bytes", &StreamPeer::get_available_bytes);

    ClassDB::bind_method("set_big_endian", &StreamPeer::set_big_endian);
    ClassDB::bind_method("is_big_endian_enabled", &StreamPeer::is_big_endian_enabled);

    ClassDB::bind_method("put_8", &StreamPeer::put_8);
    ClassDB::bind_method("put_u8", &StreamPeer::put_u8);
    ClassDB::bind_method("put_16", &StreamPeer::put_16);
    ClassDB::bind_method("put_u16", &StreamPeer::put_u16);
    ClassDB::bind_method("put_32", &StreamPeer::put_32);
    ClassDB::bind_method("put_u32", &StreamPeer::put_u32);
    ClassDB::bind_method("put_64", &StreamPeer::put_64);
    ClassDB::bind_method("put_u64", &StreamPeer::put_u64);
    ClassDB::bind_method("put_float", &StreamPeer::put_float);
    ClassDB::bind_method("put_double", &StreamPeer::put_double);
    ClassDB::bind_method("put_string", &StreamPeer::put_string);
    ClassDB::bind_method("put_utf8_string", &StreamPeer::put_utf8_string);
    ClassDB::bind_method("put_var", &StreamPeer::put_var, false);

    ClassDB::bind_method("get_8", &StreamPeer::get_8);
    ClassDB::bind_method("get_u8", &StreamPeer::get_u8);
    ClassDB::bind_method("get_16", &StreamPeer::get_16);
    ClassDB::bind_method("get_u16", &StreamPeer::get_u16);
    ClassDB::bind_method("get_32", &StreamPeer::get_32);
    ClassDB::bind_method("get_u32", &StreamPeer::get_u32);
    ClassDB::bind_method("get_64", &StreamPeer::get_64);
    ClassDB::bind_method("get_u64", &StreamPeer::get_u64);
    ClassDB::bind_method("get_float", &StreamPeer::get_float);
    ClassDB::bind_method("get_double", &StreamPeer::get_double);
    ClassDB::bind_method("get_string", &StreamPeer::get_string, -1);
    ClassDB::bind_method("get_utf8_string", &StreamPeer::get_utf8_string, -1);
    ClassDB::bind_method("get_var", &StreamPeer::get_var, false);

    ClassDB::add_property(get_class_static(), PropertyInfo(Variant::BOOL, "big_endian"), "set_big_endian",
                          "is_big_endian_enabled");
}

// -- StreamPeerBuffer --------------------------------------------------------------------------------

Error StreamPeerBuffer::put_data(const uint8_t *p_data, int p_bytes) {
    if (p_bytes <= 0) {
        return OK;
    }
    ERR_FAIL_COND_V(pointer < 0, ERR_INVALID_PARAMETER);
    // The sum is made in 64 bits, since two large ints could overflow; a result that no int size
    // can express is refused before the resize.
    if ((int64_t)pointer + p_bytes > data.size()) {
        ERR_FAIL_COND_V((int64_t)pointer + p_bytes > INT32_MAX, ERR_OUT_OF_MEMORY);
        const Error err = data.resize(pointer + p_bytes);
        ERR_FAIL_COND_V(err != OK, err);
    }
    // Access is taken only after the resize, which may move the bytes. The failing paths above
    // return before the position changes.
    PoolByteArray::Write w = data.write();
    memcpy(&w[pointer], p_data, p_bytes);
    pointer += p_bytes;
    return OK;
}

// Memory takes everything or fails, so the full count is set up front; it means something only
// when the result is OK.
Error StreamPeerBuffer::put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) {
    r_sent = p_bytes;
    return put_data(p_data, p_bytes);
}

// All or an error, but a short read still consumes: with 10 bytes and the position at 8, asking
// for 4 copies 2, moves the position to 10 and returns ERR_INVALID_PARAMETER.
Error StreamPeerBuffer::get_data(uint8_t *p_buffer, int p_bytes) {
    int recv = 0;
    (void)get_partial_data(p_buffer, p_bytes, recv);
    if (recv != p_bytes) {
        return ERR_INVALID_PARAMETER;
    }
    return OK;
}

// Running short is not an error here: the caller gets OK with a smaller count, and 0 at the end of
// the data.
Error StreamPeerBuffer::get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) {
    if (p_bytes <= 0) {
        r_received = 0;
        return OK;
    }
    if ((int64_t)pointer + p_bytes > data.size()) {
        r_received = data.size() - pointer;
        // The difference is negative when resize has cut the data below the position; that counts
        // as the end too, and the position stays.
        if (r_received <= 0) {
            r_received = 0;
            return OK;
        }
    } else {
        r_received = p_bytes;
    }
    PoolByteArray::Read r = data.read();
    memcpy(p_buffer, r.ptr() + pointer, r_received);
    pointer += r_received;
    return OK;
}

int StreamPeerBuffer::get_available_bytes() const {
    return data.size() - pointer;
}

void StreamPeerBuffer::seek(int p_pos) {
    ERR_FAIL_COND(p_pos < 0);
    // The position may equal the size: that is the end, where the next write appends. A refused
    // seek leaves the position as it was.
    ERR_FAIL_COND(p_pos > data.size());
    pointer = p_pos;
}

int StreamPeerBuffer::get_size() const {
    return data.size();
}

int StreamPeerBuffer::get_position() const {
    return pointer;
}

// Changes the length only; the position stays even when the new end lies before it.
void StreamPeerBuffer::resize(int p_size) {
    ERR_FAIL_COND(p_size < 0);
    (void)data.resize(p_size);
}

void StreamPeerBuffer::set_data_array(const PoolByteArray &p_data) {
    data = p_data;
    // Rewinds, as the old position belongs to the old data and may lie past the new end.
    pointer = 0;
}

// Gives the whole content from the first byte, wherever the position is.
PoolByteArray StreamPeerBuffer::get_data_array() const {
    return data;
}

void StreamPeerBuffer::clear() {
    (void)data.resize(0); // emptying frees and never fails
    pointer = 0;
}

// Only the content is carried over; the position and the byte order setting of this buffer are
// not.
Ref<StreamPeerBuffer> StreamPeerBuffer::duplicate() const {
    Ref<StreamPeerBuffer> spb;
    spb.instance();
    spb->data = data;
    return spb;
}

void StreamPeerBuffer::_bind_methods() {
    ClassDB::bind_method("seek", &StreamPeerBuffer::seek);
    ClassDB::bind_method("get_size", &StreamPeerBuffer::get_size);
    ClassDB::bind_method("get_position", &StreamPeerBuffer::get_position);
    ClassDB::bind_method("resize", &StreamPeerBuffer::resize);
    ClassDB::bind_method("set_data_array", &StreamPeerBuffer::set_data_array);
    ClassDB::bind_method("get_data_array", &StreamPeerBuffer::get_data_array);
    ClassDB::bind_method("clear", &StreamPeerBuffer::clear);
    ClassDB::bind_method("duplicate", &StreamPeerBuffer::duplicate);

    ClassDB::add_property(get_class_static(), PropertyInfo(Variant::POOL_BYTE_ARRAY, "data_array"), "set_data_array",
                          "get_data_array");
}
