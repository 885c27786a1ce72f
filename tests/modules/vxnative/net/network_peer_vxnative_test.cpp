// The network peer bridges over records whose functions are a loopback here: a packet queue, a
// multiplayer peer that keeps what it is told, and a byte stream. Records are bound through the
// network extension 3.1 of the function table, as a library would bind them.
#include "modules/vxnative/net/multiplayer_peer_vxnative.h"
#include "modules/vxnative/net/packet_peer_vxnative.h"
#include "modules/vxnative/net/stream_peer_vxnative.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/object/class_db.h"
#include "modules/vxnative/vexel_api.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A loopback of packets, and the packet the next get hands out instead when `forged` is set.
struct Loopback {
    std::deque<std::vector<uint8_t>> queue;
    // Holds the bytes of the packet handed out last. The pointer given to the caller leads into
    // this vector, so it is valid until the next packet is taken.
    std::vector<uint8_t> current;
    bool forged = false;
    vexel_error forged_error = 0;
    const uint8_t *forged_buffer = nullptr;
    int forged_size = 0;
    // Multiplayer state.
    vexel_int mode = 0, target = 0, polls = 0;
    vexel_bool refusing = false;
    // Stream state, and the count the next partial operation reports.
    std::vector<uint8_t> stream;
    // The marker is -2 because -1 is itself one of the false counts a test reports.
    int forged_count = -2; // -2: report the true count
};

// Hands out the oldest packet, or the forged triple exactly as it was set. With an empty queue it
// returns ERR_UNAVAILABLE and leaves both outputs untouched.
vexel_error get_packet(void *p_data, const uint8_t **r_buffer, int *r_size) {
    Loopback *l = (Loopback *)p_data;
    if (l->forged) {
        *r_buffer = l->forged_buffer;
        *r_size = l->forged_size;
        return l->forged_error;
    }
    if (l->queue.empty()) {
        return ERR_UNAVAILABLE;
    }
    // The packet is copied before the pop, which destroys the queue's own bytes. A pointer into
    // the queue would dangle by the time the caller read it.
    l->current = l->queue.front();
    l->queue.pop_front();
    *r_buffer = l->current.data();
    *r_size = (int)l->current.size();
    return OK;
}
vexel_error put_packet(void *p_data, const uint8_t *p_buffer, int p_size) {
    ((Loopback *)p_data)->queue.emplace_back(p_buffer, p_buffer + p_size);
    return OK;
}
vexel_int available(const void *p_data) { return (vexel_int)((const Loopback *)p_data)->queue.size(); }
// The functions that return a constant give the tests a known answer to look for, such as 1200
// here, 7 for the packet peer and 2 for the status, which must arrive as CONNECTION_CONNECTED.
vexel_int max_size(const void *) { return 1200; }
void set_mode(void *p_data, vexel_int p_mode) { ((Loopback *)p_data)->mode = p_mode; }
vexel_int get_mode(const void *p_data) { return ((const Loopback *)p_data)->mode; }
void set_target(void *p_data, vexel_int p_peer) { ((Loopback *)p_data)->target = p_peer; }
vexel_int packet_peer(const void *) { return 7; }
vexel_bool is_server(const void *) { return true; }
void poll(void *p_data) { ((Loopback *)p_data)->polls++; }
vexel_int unique_id(const void *) { return 1; }
void set_refuse(void *p_data, vexel_bool p_refuse) { ((Loopback *)p_data)->refusing = p_refuse; }
vexel_bool is_refusing(const void *p_data) { return ((const Loopback *)p_data)->refusing; }
vexel_int status(const void *) { return 2; }

// All or nothing: when fewer bytes are stored than requested, none are removed and the buffer is
// left alone.
vexel_error get_data(void *p_data, uint8_t *p_buffer, int p_bytes) {
    Loopback *l = (Loopback *)p_data;
    if ((int)l->stream.size() < p_bytes) {
        return ERR_UNAVAILABLE;
    }
    std::copy(l->stream.begin(), l->stream.begin() + p_bytes, p_buffer);
    l->stream.erase(l->stream.begin(), l->stream.begin() + p_bytes);
    return OK;
}
// Delivers what is there, up to the request, so an empty stream is a success with a count of 0. A
// forged count changes only the reported number, not the bytes moved.
vexel_error get_partial_data(void *p_data, uint8_t *p_buffer, int p_bytes, int *r_received) {
    Loopback *l = (Loopback *)p_data;
    const int n = std::min(p_bytes, (int)l->stream.size());
    (void)get_data(p_data, p_buffer, n);
    *r_received = l->forged_count != -2 ? l->forged_count : n;
    return OK;
}
// Bytes are appended at the end and read from the front, so values come back in the order they
// were written.
vexel_error put_data(void *p_data, const uint8_t *p_buffer, int p_bytes) {
    Loopback *l = (Loopback *)p_data;
    l->stream.insert(l->stream.end(), p_buffer, p_buffer + p_bytes);
    return OK;
}
// Takes the whole request in every case. Only the reported count can differ from what was stored.
vexel_error put_partial_data(void *p_data, const uint8_t *p_buffer, int p_bytes, int *r_sent) {
    (void)put_data(p_data, p_buffer, p_bytes);
    Loopback *l = (Loopback *)p_data;
    *r_sent = l->forged_count != -2 ? l->forged_count : p_bytes;
    return OK;
}
vexel_int available_bytes(const void *p_data) { return (vexel_int)((const Loopback *)p_data)->stream.size(); }

// Returns the first extension in the function table whose type is the network one, or null when
// there is none, which is why callers assert the result. The cast relies on the network struct
// starting with the header that the table points to.
const vexel_net_api_struct *net_3_1() {
    const vexel_core_api *core = VexelApi::get_core_api();
    for (uint32_t i = 0; i < core->num_extensions; i++) {
        if (core->extensions[i]->type == VEXEL_API_NET) {
            return reinterpret_cast<const vexel_net_api_struct *>(core->extensions[i]);
        }
    }
    return nullptr;
}

// Copies the characters without a terminator, so "hello" gives exactly 5 bytes.
PoolByteArray bytes_of(const std::string &p_text) {
    PoolByteArray bytes;
    for (char c : p_text) {
        bytes.push_back((uint8_t)c);
    }
    return bytes;
}

class NetworkPeerVXNativeTest : public testing::Test {
protected:
    // Runs once for the suite. Each class is registered only if it is still unknown, since other
    // code in the same test program may have registered it before.
    static void SetUpTestSuite() {
        if (!ClassDB::get_creation_func("PacketPeerVXNative")) {
            ClassDB::register_class<PacketPeerVXNative>();
        }
        if (!ClassDB::get_creation_func("MultiplayerPeerVXNative")) {
            ClassDB::register_class<MultiplayerPeerVXNative>();
        }
        if (!ClassDB::get_creation_func("StreamPeerVXNative")) {
            ClassDB::register_class<StreamPeerVXNative>();
        }
    }
    // A failed assertion here keeps the test body from running, so no test binds a record without
    // the network functions registered.
    void SetUp() override { ASSERT_EQ(register_net_api_functions(), OK); }

    Loopback loop;
    const vexel_net_packet_peer packet_record = {{0}, &loop, get_packet, put_packet, available, max_size};
    // The initialisers are positional and must follow the order of the struct's fields. All three
    // records pass the same loop as their data, so the packet peer and the multiplayer peer share
    // one queue.
    const vexel_net_multiplayer_peer multiplayer_record = {
        {0},        &loop,       get_packet, put_packet, available, max_size,   set_mode,   get_mode,
        set_target, packet_peer, is_server,  poll,       unique_id, set_refuse, is_refusing, status};
    const vexel_net_stream_peer stream_record = {{0},      &loop,           get_data, get_partial_data,
                                                 put_data, put_partial_data, available_bytes};
};

// A peer without a record must report each call and still return a value the caller can work with.
// The reports are numbered by call: 0 for put_packet, 1 for the packet count, 2 for refusing, 3
// for the status, 4 for the transfer mode, 5 for poll and 6 for the available bytes.
TEST_F(NetworkPeerVXNativeTest, UnboundPeersReportAndAnswerNeutrally) {
    Ref<PacketPeerVXNative> packet(memnew(PacketPeerVXNative));
    Ref<MultiplayerPeerVXNative> multiplayer(memnew(MultiplayerPeerVXNative));
    Ref<StreamPeerVXNative> stream(memnew(StreamPeerVXNative));
    ReportCounter reports;
    const uint8_t byte = 1;
    EXPECT_EQ(packet->put_packet(&byte, 1), ERR_UNCONFIGURED);
    EXPECT_EQ(reports.error(0), "Condition \"interface == nullptr\" is true. Returned: ERR_UNCONFIGURED");
    EXPECT_EQ(packet->get_available_packet_count(), 0);
    // The fallback here is true, unlike the zeros elsewhere: a peer with nothing behind it counts
    // as refusing connections.
    EXPECT_TRUE(multiplayer->is_refusing_new_connections());
    EXPECT_EQ(reports.error(2), "Condition \"interface == nullptr\" is true. Returned: true");
    EXPECT_EQ(multiplayer->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);
    EXPECT_EQ(multiplayer->get_transfer_mode(), NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE);
    multiplayer->poll();
    EXPECT_EQ(reports.error(5), "Condition \"interface == nullptr\" is true.");
    EXPECT_EQ(stream->get_available_bytes(), 0);
    EXPECT_EQ(reports.count(), 7);
}

// Binds each peer through the function table and sends values through the loopback and back, then
// takes one binding away again.
TEST_F(NetworkPeerVXNativeTest, BoundPeersRoundTripThroughTheLibrary) {
    const vexel_net_api_struct *net = net_3_1();
    ASSERT_NE(net, nullptr);
    Ref<PacketPeerVXNative> packet(memnew(PacketPeerVXNative));
    net->vexel_net_bind_packet_peer(packet.ptr(), &packet_record);
    // The byte-array and Variant forms are the base's, over the forwarded calls.
    EXPECT_EQ(packet->put_packet_buffer(bytes_of("hello")), OK);
    EXPECT_EQ(packet->put_var(Variant(42)), OK);
    EXPECT_EQ(packet->get_available_packet_count(), 2);
    PoolByteArray got;
    // Packets leave in the order they came, so the byte array has to be read before the Variant.
    EXPECT_EQ(packet->get_packet_buffer(got), OK);
    EXPECT_EQ(got.size(), 5);
    Variant value;
    EXPECT_EQ(packet->get_var(value), OK);
    EXPECT_EQ(int64_t(value), 42);
    EXPECT_EQ(packet->get_max_packet_size(), 1200);

    Ref<MultiplayerPeerVXNative> multiplayer(memnew(MultiplayerPeerVXNative));
    net->vexel_net_bind_multiplayer_peer(multiplayer.ptr(), &multiplayer_record);
    multiplayer->set_transfer_mode(NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE);
    multiplayer->set_target_peer(5);
    multiplayer->set_refuse_new_connections(true);
    multiplayer->poll();
    EXPECT_EQ(multiplayer->get_transfer_mode(), NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE);
    EXPECT_EQ(loop.target, 5);
    EXPECT_TRUE(multiplayer->is_refusing_new_connections());
    EXPECT_EQ(loop.polls, 1);
    EXPECT_EQ(multiplayer->get_packet_peer(), 7);
    EXPECT_EQ(multiplayer->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_CONNECTED);
    EXPECT_EQ(multiplayer->put_packet_buffer(bytes_of("to 5")), OK);
    // Both earlier packets have been taken from the shared queue by now, so this reads the
    // multiplayer peer's own packet of 4 bytes.
    EXPECT_EQ(multiplayer->get_packet_buffer(got), OK);
    EXPECT_EQ(got.size(), 4);

    Ref<StreamPeerVXNative> stream(memnew(StreamPeerVXNative));
    net->vexel_net_bind_stream_peer(stream.ptr(), &stream_record);
    stream->put_32(0x01020304);
    stream->put_utf8_string("a stream");
    EXPECT_EQ(stream->get_32(), 0x01020304);
    EXPECT_EQ(stream->get_utf8_string(), "a stream");

    // A null record unbinds.
    net->vexel_net_bind_packet_peer(packet.ptr(), nullptr);
    ReportCounter reports;
    // The same call gave 1200 while bound. It now falls back to 0 with one report.
    EXPECT_EQ(packet->get_max_packet_size(), 0);
    EXPECT_EQ(reports.count(), 1);
}

// The library's error is looked at first, then the length and pointer. That is why {ERR_BUSY,
// nullptr, -9} returns ERR_BUSY without a report, although its length alone would be refused.
TEST_F(NetworkPeerVXNativeTest, PacketsTheLibraryHandsOutAreChecked) {
    Ref<PacketPeerVXNative> packet(memnew(PacketPeerVXNative));
    packet->set_native_packet_peer(&packet_record);
    Ref<MultiplayerPeerVXNative> multiplayer(memnew(MultiplayerPeerVXNative));
    multiplayer->set_native_multiplayer_peer(&multiplayer_record);
    const uint8_t bytes[3] = {1, 2, 3};
    struct Case {
        vexel_error error;
        const uint8_t *buffer;
        int size;
        Error expected;
        int reports;
        int size_out;
    };
    const Case cases[] = {
        {OK, bytes, 3, OK, 0, 3},
        {OK, nullptr, 0, OK, 0, 0},                  // an empty packet needs no bytes
        {OK, bytes, -1, ERR_INVALID_DATA, 1, 0},      // a negative length
        {OK, nullptr, 5, ERR_INVALID_DATA, 1, 0},     // a length without bytes
        {ERR_BUSY, nullptr, -9, ERR_BUSY, 0, 0},      // the library's own error passes unchanged
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        loop.forged = true;
        loop.forged_error = c.error;
        loop.forged_buffer = c.buffer;
        loop.forged_size = c.size;
        // Both peers read the same forged packet, so the two classes are held to the same checks.
        // The casts give the list one element type.
        for (PacketPeer *peer : {static_cast<PacketPeer *>(packet.ptr()), static_cast<PacketPeer *>(multiplayer.ptr())}) {
            ReportCounter reports;
            // The outputs start with a valid pointer and 99, so a size that is never written
            // cannot pass for the expected 0 or 3.
            const uint8_t *out = bytes;
            int size_out = 99;
            EXPECT_EQ(peer->get_packet(&out, size_out), c.expected);
            EXPECT_EQ(size_out, c.size_out);
            EXPECT_EQ(reports.count(), c.reports);
        }
    }
}

// For a request of 4 bytes a count from 0 to 4 is possible, so -1 and 5 are the nearest values
// outside on either side. Both must be reported, and the count set to 0 so that the caller does
// not act on the false number.
TEST_F(NetworkPeerVXNativeTest, StreamCountsOutsideTheRequestAreRefused) {
    Ref<StreamPeerVXNative> stream(memnew(StreamPeerVXNative));
    stream->set_native_stream_peer(&stream_record);
    uint8_t buffer[4] = {};
    int count = 99;
    for (int forged : {-1, 5}) {
        SCOPED_TRACE(forged);
        loop.forged_count = forged;
        ReportCounter reports;
        EXPECT_EQ(stream->put_partial_data(buffer, 4, count), ERR_INVALID_DATA);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(stream->get_partial_data(buffer, 4, count), ERR_INVALID_DATA);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(reports.count(), 2);
    }
}

// A record bound to an object of another class, or to no object, must be reported and dropped.
TEST_F(NetworkPeerVXNativeTest, BindingRefusesObjectsOfAnotherClass) {
    const vexel_net_api_struct *net = net_3_1();
    ASSERT_NE(net, nullptr);
    Ref<PacketPeerVXNative> packet(memnew(PacketPeerVXNative));
    ReportCounter reports;
    net->vexel_net_bind_multiplayer_peer(packet.ptr(), &multiplayer_record); // a packet peer is not one
    net->vexel_net_bind_stream_peer(packet.ptr(), &stream_record);
    net->vexel_net_bind_packet_peer(nullptr, &packet_record);
    EXPECT_EQ(reports.count(), 3);
    // Clearing separates the three refused bindings from the one report that the still unbound
    // peer adds below.
    reports.clear();
    EXPECT_EQ(packet->get_max_packet_size(), 0); // still unbound
    EXPECT_EQ(reports.count(), 1);
}

} // namespace
