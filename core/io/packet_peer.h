#ifndef VEXEL_PACKET_PEER_H
#define VEXEL_PACKET_PEER_H

// PacketPeer: the abstract base of every packet connection. A packet is a counted run of bytes that
// arrives whole or not at all. The base adds byte-array and Variant forms of the four operations,
// keeps the error of the last script-level read and owns the reusable encode buffer of put_var.
//
// PacketPeerStream: packets over any StreamPeer, each a 4-byte little-endian payload length and the
// payload. Received bytes collect in a power-of-two ring until a whole frame is there. A frame that
// announces more than the buffers can ever hold is a protocol error: the buffered bytes are dropped
// and the stream is let go (a TCP stream is disconnected), instead of waiting for ever.

#include "core/io/stream_peer.h"
#include "core/object/class_db.h"
#include "core/templates/ring_buffer.h"

class PacketPeer : public Reference {
    VXCLASS(PacketPeer, Reference);

    Variant _bnd_get_var(bool p_allow_objects = false);

    Error _put_packet(const PoolByteArray &p_buffer);
    PoolByteArray _get_packet();
    Error _get_packet_error() const;

    mutable Error last_get_error = OK;
    int encode_buffer_max_size = 8 * 1024 * 1024; // a power of two, 1 KiB to 256 MiB
    PoolByteArray encode_buffer;

protected:
    static void _bind_methods();

    bool allow_object_decoding = false;

public:
    virtual int get_available_packet_count() const = 0;
    // The bytes stay valid until the next call on the peer that reads or polls.
    virtual Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) = 0;
    virtual Error put_packet(const uint8_t *p_buffer, int p_buffer_size) = 0;
    virtual int get_max_packet_size() const = 0;

    // On failure the array is left as it was.
    virtual Error get_packet_buffer(PoolByteArray &r_buffer);
    // An empty array goes to put_packet as a null buffer of size 0.
    virtual Error put_packet_buffer(const PoolByteArray &p_buffer);

    // Objects decode in full when p_allow_objects or allow_object_decoding is set.
    virtual Error get_var(Variant &r_variant, bool p_allow_objects = false);
    virtual Error put_var(const Variant &p_packet, bool p_full_objects = false);

    void set_allow_object_decoding(bool p_enable) { allow_object_decoding = p_enable; }
    bool is_object_decoding_allowed() const { return allow_object_decoding; }

    // Refused below 1024 and above 256 MiB; rounded up to a power of two; releases the buffer.
    void set_encode_buffer_max_size(int p_max_size);
    int get_encode_buffer_max_size() const { return encode_buffer_max_size; }

    PacketPeer() {}
    ~PacketPeer() override {}
};

class PacketPeerStream : public PacketPeer {
    VXCLASS(PacketPeerStream, PacketPeer);

    // The bytes of get_packet live in input_buffer: valid until the next call that polls.
    mutable Ref<StreamPeer> peer;
    mutable RingBuffer<uint8_t> ring_buffer;
    mutable Vector<uint8_t> input_buffer;
    mutable Vector<uint8_t> output_buffer;

    Error _poll_buffer() const;
    // The largest payload the buffers can ever deliver.
    int _max_frame_payload() const;
    // Drops what is buffered and lets the stream go, after a frame that can never be delivered.
    void _drop_stream(uint32_t p_len) const;

protected:
    static void _bind_methods();

public:
    int get_available_packet_count() const override;
    Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) override;
    Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override;
    // The output buffer's size (headers included).
    int get_max_packet_size() const override;

    // Another stream (null included) drops the unread bytes; the same one keeps them.
    void set_stream_peer(const Ref<StreamPeer> &p_peer);
    Ref<StreamPeer> get_stream_peer() const;
    // Refused while bytes are buffered; the ring and input buffer become the power of two >= p_max_size + 4.
    void set_input_buffer_max_size(int p_max_size);
    int get_input_buffer_max_size() const;
    void set_output_buffer_max_size(int p_max_size);
    int get_output_buffer_max_size() const;

    PacketPeerStream();
};

#endif // VEXEL_PACKET_PEER_H
