/*
 * Converts between packets and byte arrays or Variants, and carries packets over a plain byte
 * stream. PacketPeer's helpers all rest on the virtual get_packet and put_packet; PacketPeerStream
 * implements these by putting a 4-byte length before each payload. Arriving bytes go from the
 * stream through input_buffer into ring_buffer and wait there until a frame is complete, while
 * outgoing frames are built in output_buffer. input_buffer also holds the packet handed to the
 * caller, so the next poll may overwrite it. A stream has to be set before packets can be
 * exchanged.
 */
#include "core/io/packet_peer.h"

#include <cstring>

#include "core/config/project_settings.h"
#include "core/io/marshalls.h"
#include "core/io/stream_peer_tcp.h"

// -- PacketPeer --------------------------------------------------------------------------------------

void PacketPeer::set_encode_buffer_max_size(int p_max_size) {
    ERR_FAIL_COND_MSG(p_max_size < 1024, "Max encode buffer must be at least 1024 bytes");
    ERR_FAIL_COND_MSG(p_max_size > 256 * 1024 * 1024, "Max encode buffer cannot exceed 256 MiB");
    // The limit is rounded up, so 3000 becomes 4096. The upper bound is itself a power of two, so
    // rounding cannot pass it. put_var allocates the emptied buffer again when needed.
    encode_buffer_max_size = (int)next_power_of_2((unsigned int)p_max_size);
    (void)encode_buffer.resize(0); // emptying frees and never fails
}

Error PacketPeer::get_packet_buffer(PoolByteArray &r_buffer) {
    const uint8_t *buffer = nullptr;
    int buffer_size = 0;
    const Error err = get_packet(&buffer, buffer_size);
    if (err) {
        return err;
    }
    const Error resized = r_buffer.resize(buffer_size);
    ERR_FAIL_COND_V(resized != OK, resized);
    if (buffer_size > 0) {
        PoolByteArray::Write w = r_buffer.write();
        memcpy(w.ptr(), buffer, buffer_size);
    }
    return OK;
}

Error PacketPeer::put_packet_buffer(const PoolByteArray &p_buffer) {
    const int len = p_buffer.size();
    if (len == 0) {
        // An empty message is still a message for peers that carry them; each peer decides.
        return put_packet(nullptr, 0);
    }
    // r has to stay open until put_packet returns, since the pointer passed on belongs to it.
    PoolByteArray::Read r = p_buffer.read();
    return put_packet(r.ptr(), len);
}

Error PacketPeer::get_var(Variant &r_variant, bool p_allow_objects) {
    const uint8_t *buffer = nullptr;
    int buffer_size = 0;
    const Error err = get_packet(&buffer, buffer_size);
    if (err) {
        return err;
    }
    return decode_variant(r_variant, buffer, buffer_size, nullptr, p_allow_objects || allow_object_decoding);
}

Error PacketPeer::put_var(const Variant &p_packet, bool p_full_objects) {
    int len = 0;
    // This first pass only measures. The writing pass below must use the same object flag, or the
    // length checked and allocated here would not match what is written.
    Error err = encode_variant(p_packet, nullptr, len, p_full_objects || allow_object_decoding);
    if (err) {
        return err;
    }
    if (len == 0) {
        return OK;
    }
    ERR_FAIL_COND_V_MSG(len > encode_buffer_max_size, ERR_OUT_OF_MEMORY,
                        "Failed to encode variant, encode size is bigger then encode_buffer_max_size. Consider "
                        "raising it via 'set_encode_buffer_max_size'.");
    // The buffer is kept between calls and grows only when too small, to a power of two: 5000
    // bytes get 8192. Emptying it first avoids carrying over old contents that are about to be
    // overwritten.
    if (encode_buffer.size() < len) {
        (void)encode_buffer.resize(0); // emptying frees and never fails
        err = encode_buffer.resize((int)next_power_of_2((unsigned int)len));
        ERR_FAIL_COND_V(err != OK, err);
    }
    PoolByteArray::Write w = encode_buffer.write();
    err = encode_variant(p_packet, w.ptr(), len, p_full_objects || allow_object_decoding);
    ERR_FAIL_COND_V_MSG(err != OK, err, "Error when trying to encode Variant.");
    return put_packet(w.ptr(), len);
}

Variant PacketPeer::_bnd_get_var(bool p_allow_objects) {
    Variant var;
    const Error err = get_var(var, p_allow_objects);
    // Scripts receive the value alone, so a failure is reported and looks like a packed nil to
    // them.
    ERR_FAIL_COND_V(err != OK, Variant());
    return var;
}

Error PacketPeer::_put_packet(const PoolByteArray &p_buffer) {
    return put_packet_buffer(p_buffer);
}

// The error is kept for get_packet_error because the return value is taken by the bytes. Reading
// with get_var leaves it unchanged.
PoolByteArray PacketPeer::_get_packet() {
    PoolByteArray raw;
    last_get_error = get_packet_buffer(raw);
    return raw;
}

Error PacketPeer::_get_packet_error() const {
    return last_get_error;
}

void PacketPeer::_bind_methods() {
    ClassDB::bind_method("get_var", &PacketPeer::_bnd_get_var, false);
    ClassDB::bind_method("put_var", &PacketPeer::put_var, false);
    ClassDB::bind_method("get_packet", &PacketPeer::_get_packet);
    ClassDB::bind_method("put_packet", &PacketPeer::_put_packet);
    ClassDB::bind_method("get_packet_error", &PacketPeer::_get_packet_error);
    ClassDB::bind_method("get_available_packet_count", &PacketPeer::get_available_packet_count);
    ClassDB::bind_method("set_allow_object_decoding", &PacketPeer::set_allow_object_decoding);
    ClassDB::bind_method("is_object_decoding_allowed", &PacketPeer::is_object_decoding_allowed);
    ClassDB::bind_method("get_encode_buffer_max_size", &PacketPeer::get_encode_buffer_max_size);
    ClassDB::bind_method("set_encode_buffer_max_size", &PacketPeer::set_encode_buffer_max_size);

    ClassDB::add_property(get_class_static(), PropertyInfo(Variant::INT, "encode_buffer_max_size"),
                          "set_encode_buffer_max_size", "get_encode_buffer_max_size");
    ClassDB::add_property(get_class_static(), PropertyInfo(Variant::BOOL, "allow_object_decoding"),
                          "set_allow_object_decoding", "is_object_decoding_allowed");
}

// -- PacketPeerStream --------------------------------------------------------------------------------

namespace {

// "network/limits/packet_peer_stream/max_buffer_po2", 16 without settings; kept to 2^0..2^30.
int buffer_po2_setting() {
    const char *name = "network/limits/packet_peer_stream/max_buffer_po2";
    ProjectSettings *settings = ProjectSettings::get_singleton();
    if (!settings || !settings->has_setting(name)) {
        return 16;
    }
    const int po2 = settings->get_setting(name);
    // The upper bound keeps 1 << po2 within a signed int.
    return CLAMP(po2, 0, 30);
}

} // namespace

PacketPeerStream::PacketPeerStream() {
    const int po2 = buffer_po2_setting();
    ring_buffer.resize(po2);
    (void)input_buffer.resize(1 << po2);
    (void)output_buffer.resize(1 << po2);
}

int PacketPeerStream::_max_frame_payload() const {
    // A frame must fit the ring together with its 4-byte header and then fit input_buffer, into
    // which it is copied. With both at 65536 bytes the limit is 65531.
    return MIN(ring_buffer.size() - 5, input_buffer.size());
}

// An oversized frame could never become complete in the ring, and without reading past it the
// start of the next one is unknown, so everything received is discarded. With peer cleared,
// get_packet and put_packet fail with ERR_UNCONFIGURED until a new stream is set.
void PacketPeerStream::_drop_stream(uint32_t p_len) const {
    ERR_PRINT(vformat("Packet stream frame of %d bytes is larger than the buffer allows (%d bytes): dropping the "
                      "connection.",
                      (int64_t)p_len, _max_frame_payload()));
    ring_buffer.advance_read_to_write();
    StreamPeerTCP *tcp = Object::cast_to<StreamPeerTCP>(peer.ptr());
    if (tcp) {
        tcp->disconnect_from_host();
    }
    peer.unref();
}

Error PacketPeerStream::_poll_buffer() const {
    ERR_FAIL_COND_V(peer.is_null(), ERR_UNCONFIGURED);

    int read = 0;
    // No more is requested than the ring can take, so the write below must store every byte.
    // input_buffer therefore has to be at least as large as the ring's free space.
    ERR_FAIL_COND_V(input_buffer.size() < ring_buffer.space_left(), ERR_UNAVAILABLE);
    const Error err = peer->get_partial_data(input_buffer.ptrw(), ring_buffer.space_left(), read);
    if (err) {
        return err;
    }
    if (read == 0) {
        return OK;
    }
    const int w = ring_buffer.write(input_buffer.ptr(), read);
    ERR_FAIL_COND_V(w != read, ERR_BUG);
    return OK;
}

int PacketPeerStream::get_available_packet_count() const {
    if (peer.is_valid()) {
        (void)_poll_buffer();
    }

    uint32_t remaining = ring_buffer.data_left();
    int ofs = 0;
    int count = 0;
    // Frames are counted by peeking, so nothing is consumed. With 33 bytes waiting, a 10-byte
    // payload uses 14 and leaves 19; a second header announcing 20 leaves 15, too few, so the
    // count is 1.
    while (remaining >= 4) {
        uint8_t lbuf[4];
        if (ring_buffer.peek(lbuf, ofs, 4) < 4) {
            break;
        }
        const uint32_t len = decode_uint32(lbuf);
        // Only the first frame is judged, so complete packets ahead of an oversized one can still
        // be read; it is caught when it reaches the front.
        if (ofs == 0 && len > (uint32_t)_max_frame_payload()) {
            _drop_stream(len);
            return 0;
        }
        remaining -= 4;
        ofs += 4;
        if (len > remaining) {
            break;
        }
        remaining -= len;
        ofs += len;
        count++;
    }
    return count;
}

Error PacketPeerStream::get_packet(const uint8_t **r_buffer, int &r_buffer_size) {
    ERR_FAIL_COND_V(peer.is_null(), ERR_UNCONFIGURED);
    (void)_poll_buffer();

    int remaining = ring_buffer.data_left();
    ERR_FAIL_COND_V(remaining < 4, ERR_UNAVAILABLE);
    uint8_t lbuf[4];
    // The header is only peeked at, so an incomplete frame stays whole in the ring for a later
    // call. The length is checked while unsigned, before the casts to int below.
    ring_buffer.peek(lbuf, 0, 4);
    remaining -= 4;
    const uint32_t len = decode_uint32(lbuf);
    if (len > (uint32_t)_max_frame_payload()) {
        _drop_stream(len);
        return ERR_INVALID_DATA;
    }
    ERR_FAIL_COND_V(remaining < (int)len, ERR_UNAVAILABLE);
    ERR_FAIL_COND_V(input_buffer.size() < (int)len, ERR_UNAVAILABLE);
    ring_buffer.read(lbuf, 4); // the header
    // The caller gets a pointer into input_buffer, not a copy, and has to use it before the next
    // call that polls.
    ring_buffer.read(input_buffer.ptrw(), len);

    *r_buffer = input_buffer.ptr();
    r_buffer_size = len;
    return OK;
}

Error PacketPeerStream::put_packet(const uint8_t *p_buffer, int p_buffer_size) {
    ERR_FAIL_COND_V(peer.is_null(), ERR_UNCONFIGURED);
    // Polling may overwrite input_buffer, so p_buffer must not be the pointer get_packet returned.
    const Error err = _poll_buffer();
    if (err != OK) {
        return err;
    }
    // An empty packet succeeds without writing a frame, so the other side receives nothing for it.
    if (p_buffer_size == 0) {
        return OK;
    }
    ERR_FAIL_COND_V(p_buffer_size < 0, ERR_INVALID_PARAMETER);
    ERR_FAIL_COND_V(p_buffer_size + 4 > output_buffer.size(), ERR_INVALID_PARAMETER);

    encode_uint32(p_buffer_size, output_buffer.ptrw());
    uint8_t *dst = &output_buffer.write[4];
    memcpy(dst, p_buffer, p_buffer_size);
    return peer->put_data(output_buffer.ptr(), p_buffer_size + 4);
}

int PacketPeerStream::get_max_packet_size() const {
    return output_buffer.size();
}

void PacketPeerStream::set_stream_peer(const Ref<StreamPeer> &p_peer) {
    // Setting the same stream again keeps the received bytes, which may end in half a frame.
    if (p_peer.ptr() != peer.ptr()) {
        ring_buffer.advance_read_to_write(); // the old stream's bytes mean nothing on the new one
    }
    peer = p_peer;
}

Ref<StreamPeer> PacketPeerStream::get_stream_peer() const {
    return peer;
}

void PacketPeerStream::set_input_buffer_max_size(int p_max_size) {
    ERR_FAIL_COND_MSG(p_max_size < 0, "Max size of input buffer size cannot be smaller than 0.");
    // WARNING: resizing a ring with content in it would lose data.
    ERR_FAIL_COND_MSG(ring_buffer.data_left(), "Buffer in use, resizing would cause loss of data.");
    ERR_FAIL_COND_MSG(p_max_size > (1 << 30) - 4, "Max size of input buffer cannot exceed 1 GiB.");
    // Room for the header is added before rounding, so 65536 becomes 65540 and then 131072. The
    // ring and input_buffer get the same size, as _poll_buffer relies on.
    const unsigned int size = next_power_of_2((unsigned int)p_max_size + 4);
    ring_buffer.resize(get_shift_from_power_of_2(size));
    (void)input_buffer.resize(size);
}

int PacketPeerStream::get_input_buffer_max_size() const {
    return input_buffer.size() - 4;
}

void PacketPeerStream::set_output_buffer_max_size(int p_max_size) {
    // Below -4 there is nothing sensible to make: an empty buffer, like -4.
    ERR_FAIL_COND_MSG(p_max_size > (1 << 30) - 4, "Max size of output buffer cannot exceed 1 GiB.");
    (void)output_buffer.resize(p_max_size < -4 ? 0 : (int)next_power_of_2((unsigned int)(p_max_size + 4)));
}

int PacketPeerStream::get_output_buffer_max_size() const {
    // This gives the rounded size less the header: after setting 1000, the buffer has 1024 bytes
    // and the answer is 1020.
    return output_buffer.size() - 4;
}

void PacketPeerStream::_bind_methods() {
    ClassDB::bind_method("set_stream_peer", &PacketPeerStream::set_stream_peer);
    ClassDB::bind_method("get_stream_peer", &PacketPeerStream::get_stream_peer);
    ClassDB::bind_method("set_input_buffer_max_size", &PacketPeerStream::set_input_buffer_max_size);
    ClassDB::bind_method("set_output_buffer_max_size", &PacketPeerStream::set_output_buffer_max_size);
    ClassDB::bind_method("get_input_buffer_max_size", &PacketPeerStream::get_input_buffer_max_size);
    ClassDB::bind_method("get_output_buffer_max_size", &PacketPeerStream::get_output_buffer_max_size);

    ClassDB::add_property(get_class_static(), PropertyInfo(Variant::INT, "input_buffer_max_size"),
                          "set_input_buffer_max_size", "get_input_buffer_max_size");
    ClassDB::add_property(get_class_static(), PropertyInfo(Variant::INT, "output_buffer_max_size"),
                          "set_output_buffer_max_size", "get_output_buffer_max_size");
    ClassDB::add_property(get_class_static(),
                          PropertyInfo(Variant::OBJECT, "stream_peer", PROPERTY_HINT_RESOURCE_TYPE, "StreamPeer", 0),
                          "set_stream_peer", "get_stream_peer");
}
