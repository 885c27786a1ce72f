/*
 * Runs servers and clients in one process over loopback sockets and checks their return codes,
 * signals and error reports. The tests drive every exchange by polling in a loop until a condition
 * holds or time runs out. The fixture keeps the peers, signal logs and registered raw ENet hosts,
 * so that one call can step the peers and tear-down can release everything in order. Several tests
 * put a bare ENet host or UDP socket at one end, which lets them choose the ids and bytes on the
 * wire and see exactly which messages arrive.
 */
#include "core/crypto/crypto.h"
#include "core/io/dtls_server.h"
#include "core/io/report_limiter.h"
#include "modules/mbedtls/dtls_server_mbedtls.h"
#include "modules/enet/networked_multiplayer_enet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "modules/enet/enet_socket.h"
#include "tests/core/io/signal_recorder.h"
#include "tests/drivers/unix/loopback.h"
#include "tests/test_utils/report_counter.h"

// NetworkedMultiplayerENet on 127.0.0.1: the star of a server and clients, ids, relaying, system
// messages, compression modes, the argument checks, and peers that misbehave.

namespace {

// Calls close_connection on its peer from a signal handler, as a game script may.
class Closer : public Object {
    VXCLASS(Closer, Object);

protected:
    static void _bind_methods() { ClassDB::bind_method("close", &Closer::close); }

public:
    // Borrowed: the test must keep this peer alive for as long as the signal is connected.
    NetworkedMultiplayerENet *peer = nullptr;
    int calls = 0;
    // Takes the id that peer_disconnected carries and ignores it. The count shows whether closing
    // from inside the handler makes the signal fire again.
    void close(int) {
        ++calls;
        peer->close_connection(0);
    }
};

class ENetMultiplayerTest : public LoopbackTest {
protected:
    static void SetUpTestSuite() {
        // Registered once for the suite, so that ClassDB knows the bound method before a test
        // connects a signal to it.
        ClassDB::register_class<SignalRecorder>();
        ClassDB::register_class<Closer>();
    }

    // In order of creation, which is also the order in which poll_all steps them. Closed peers
    // stay in the list until tear-down.
    std::vector<Ref<NetworkedMultiplayerENet>> peers;
    std::vector<SignalRecorder *> logs;
    std::vector<ENetHost *> raw_hosts;
    // Set when a server starts and read by make_client, so the server has to come first.
    uint16_t port = 0;

    void TearDown() override {
        // Peers close while the logs still exist, because closing may emit signals that the logs
        // are connected to. A peer that a test has already closed can be closed again without
        // harm.
        for (Ref<NetworkedMultiplayerENet> &peer : peers) {
            peer->close_connection(0);
        }
        peers.clear();
        for (SignalRecorder *log : logs) {
            memdelete(log);
        }
        for (ENetHost *host : raw_hosts) {
            enet_host_destroy(host);
        }
        LoopbackTest::TearDown();
    }

    SignalRecorder *watch(const Ref<NetworkedMultiplayerENet> &p_peer) {
        // The log hears only what is emitted after this call, so a test has to attach it before
        // the event it waits for. The fixture owns it, and the returned pointer holds until
        // tear-down.
        SignalRecorder *log = memnew(SignalRecorder);
        for (const char *signal :
             {"peer_connected", "peer_disconnected", "connection_succeeded", "connection_failed", "server_disconnected"}) {
            log->watch(p_peer.ptr(), signal);
        }
        logs.push_back(log);
        return log;
    }

    // The peer comes back idle, so a test can still set its channels or DTLS before it starts a
    // server or client. It is already in the list, so it is polled and closed without further help
    // from the test.
    Ref<NetworkedMultiplayerENet> make_peer(NetworkedMultiplayerENet::CompressionMode p_mode =
                                                    NetworkedMultiplayerENet::COMPRESS_RANGE_CODER) {
        Ref<NetworkedMultiplayerENet> peer;
        peer.instance();
        peer->set_compression_mode(p_mode);
        peer->set_bind_ip(IP_Address("127.0.0.1"));
        peers.push_back(peer);
        return peer;
    }

    Ref<NetworkedMultiplayerENet> make_server(NetworkedMultiplayerENet::CompressionMode p_mode =
                                                      NetworkedMultiplayerENet::COMPRESS_RANGE_CODER) {
        Ref<NetworkedMultiplayerENet> server = make_peer(p_mode);
        // The lambda starts the server on the port it is offered, so when a port comes back the
        // server is already listening there. A result of 0 means that no port worked.
        port = bind_any_port([&](uint16_t p_port) { return server->create_server(p_port, 8); });
        EXPECT_NE(port, 0);
        return server;
    }

    Ref<NetworkedMultiplayerENet> make_client(NetworkedMultiplayerENet::CompressionMode p_mode =
                                                      NetworkedMultiplayerENet::COMPRESS_RANGE_CODER) {
        Ref<NetworkedMultiplayerENet> client = make_peer(p_mode);
        // OK says only that the attempt has begun; the client stays in the connecting state until
        // both ends have been polled.
        EXPECT_EQ(client->create_client("127.0.0.1", port), OK);
        return client;
    }

    void poll_all() {
        for (Ref<NetworkedMultiplayerENet> &peer : peers) {
            // Tests leave closed peers in the list, as the compression test does with two for each
            // mode, so they are passed over here.
            if (peer->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED) {
                peer->poll();
            }
        }
        for (ENetHost *host : raw_hosts) {
            // A flush only sends. Servicing the host here would take events that the test's own
            // loop is waiting for.
            enet_host_flush(host);
        }
    }
    // Each round polls first and asks afterwards, so the condition sees what that round brought.
    // The result is false when time runs out.
    bool poll_until(const std::function<bool()> &p_done) {
        return wait_until([&] {
            poll_all();
            return p_done();
        });
    }

    static bool has_line(const SignalRecorder *p_log, const std::string &p_line) {
        for (const std::string &line : p_log->lines) {
            if (line == p_line) {
                return true;
            }
        }
        return false;
    }

    static Error send(const Ref<NetworkedMultiplayerENet> &p_peer, int p_target, const std::string &p_text) {
        // A target of 0 means everyone, a positive id that peer alone, and a negative id everyone
        // but that peer. The target stays set afterwards, so a later bare put_packet goes to the
        // same place.
        p_peer->set_target_peer(p_target);
        return p_peer->put_packet(reinterpret_cast<const uint8_t *>(p_text.data()), int(p_text.size()));
    }

    // Every packet waiting on p_peer, as "from:text".
    static std::vector<std::string> drain(const Ref<NetworkedMultiplayerENet> &p_peer) {
        std::vector<std::string> out;
        while (p_peer->get_available_packet_count() > 0) {
            // Asked before get_packet, because it describes the packet at the head of the queue,
            // which get_packet then takes away.
            int from = p_peer->get_packet_peer();
            const uint8_t *data = nullptr;
            int size = 0;
            EXPECT_EQ(p_peer->get_packet(&data, size), OK);
            // The bytes are copied into a string at once, so nothing holds the pointer when the
            // next packet is taken.
            out.push_back(std::to_string(from) + ":" + std::string(reinterpret_cast<const char *>(data), size_t(size)));
        }
        return out;
    }

    // Polls until p_peer holds p_count packets (or time runs out); then drains it.
    std::vector<std::string> receive(const Ref<NetworkedMultiplayerENet> &p_peer, int p_count) {
        // A time-out is not reported here; the caller sees it as a vector that is too short. More
        // than p_count packets may come back as well, so comparing the whole vector also catches
        // an extra copy.
        poll_until([&] { return p_peer->get_available_packet_count() >= p_count; });
        return drain(p_peer);
    }
};

TEST_F(ENetMultiplayerTest, ClientsJoinTheStarAndReachEachOtherThroughTheServer) {
    Ref<NetworkedMultiplayerENet> server = make_server();
    SignalRecorder *server_log = watch(server);
    Ref<NetworkedMultiplayerENet> a = make_client();
    SignalRecorder *a_log = watch(a);
    // No poll has run since create_client, so the client is still connecting and has to refuse the
    // packet rather than keep it for later.
    EXPECT_EQ(a->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_CONNECTING);
    EXPECT_EQ(send(a, 0, "early"), ERR_UNCONFIGURED);
    ASSERT_TRUE(poll_until([&] { return a->get_connection_status() == NetworkedMultiplayerPeer::CONNECTION_CONNECTED; }));
    // b starts only once a is in, so the test covers both directions: a is told of a newcomer, and
    // b of someone who was there before it.
    Ref<NetworkedMultiplayerENet> b = make_client();
    SignalRecorder *b_log = watch(b);
    const int id_a = a->get_unique_id();
    const int id_b = b->get_unique_id();
    // 0 and 1 can't be client ids, since 0 addresses everyone and 1 is the server.
    EXPECT_GE(id_a, 2);
    EXPECT_GE(id_b, 2);
    // Both notices must be in before the sends below, because a client refuses a target id that it
    // has not heard of.
    ASSERT_TRUE(poll_until([&] {
        return has_line(a_log, "peer_connected(" + std::to_string(id_b) + ")") &&
               has_line(b_log, "peer_connected(" + std::to_string(id_a) + ")");
    }));
    EXPECT_TRUE(has_line(a_log, "peer_connected(1)"));
    EXPECT_TRUE(has_line(a_log, "connection_succeeded()"));
    EXPECT_TRUE(has_line(server_log, "peer_connected(" + std::to_string(id_a) + ")"));
    EXPECT_TRUE(server->is_server());
    EXPECT_FALSE(a->is_server());
    EXPECT_EQ(server->get_peer_address(id_a), IP_Address("127.0.0.1"));
    EXPECT_NE(server->get_peer_port(id_a), 0);

    const std::string from_a = std::to_string(id_a) + ":";
    // To one client: forwarded by the server with the true sender.
    ASSERT_EQ(send(a, id_b, "direct"), OK);
    EXPECT_EQ(receive(b, 1), (std::vector<std::string>{from_a + "direct"}));
    // To everyone.
    ASSERT_EQ(send(a, 0, "all"), OK);
    EXPECT_EQ(receive(b, 1), (std::vector<std::string>{from_a + "all"}));
    EXPECT_EQ(receive(server, 1), (std::vector<std::string>{from_a + "all"}));
    // To everyone but b: only the server.
    ASSERT_EQ(send(a, -id_b, "not b"), OK);
    EXPECT_EQ(receive(server, 1), (std::vector<std::string>{from_a + "not b"}));
    // The server's own exclusion list.
    ASSERT_EQ(send(server, -id_a, "from the server"), OK);
    // If "not b" had been forwarded to b after all, it would show up here as an extra entry, so
    // this comparison checks that exclusion too.
    EXPECT_EQ(receive(b, 1), (std::vector<std::string>{"1:from the server"}));
    // One more round gives a stray copy the chance to arrive before both queues are found empty.
    poll_all();
    EXPECT_EQ(a->get_available_packet_count(), 0);
    EXPECT_TRUE(drain(b).empty());

    // Nobody targets itself or an unknown id.
    {
        ReportCounter reports;
        // The server's own id is 1, so this is a packet to itself.
        EXPECT_EQ(send(server, 1, "self"), ERR_INVALID_PARAMETER);
        EXPECT_EQ(send(a, -5, "unknown"), ERR_INVALID_PARAMETER);
        ASSERT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.reports().at(0).message, "Invalid target peer: 1");
        EXPECT_EQ(reports.reports().at(1).message, "Invalid target peer: -5");
    }

    // b leaves: the server and a hear of it.
    b->close_connection();
    ASSERT_TRUE(poll_until([&] { return has_line(a_log, "peer_disconnected(" + std::to_string(id_b) + ")"); }));
    // No second wait is needed: a hears of the departure from the server, so the server must have
    // noticed it first.
    EXPECT_TRUE(has_line(server_log, "peer_disconnected(" + std::to_string(id_b) + ")"));
}

TEST_F(ENetMultiplayerTest, TransferModesAndChannels) {
    Ref<NetworkedMultiplayerENet> server = make_peer();
    // Five channels are numbered 0 to 4, and the last case needs 4, which the default count of
    // three does not offer. The count has to be set before the server starts, since a running one
    // refuses the change.
    server->set_channel_count(5);
    server->set_bind_ip(IP_Address("127.0.0.1"));
    port = bind_any_port([&](uint16_t p_port) { return server->create_server(p_port); });
    Ref<NetworkedMultiplayerENet> client = make_peer();
    client->set_channel_count(5);
    ASSERT_EQ(client->create_client("127.0.0.1", port), OK);
    ASSERT_TRUE(poll_until([&] { return client->get_connection_status() == NetworkedMultiplayerPeer::CONNECTION_CONNECTED; }));

    // transfer_channel is what the client asks for, with -1 leaving the choice to the mode, and
    // channel is what the server has to see. The two unreliable modes share channel 2, while an
    // explicit channel overrides the mode's own.
    struct Case {
        NetworkedMultiplayerPeer::TransferMode mode;
        int transfer_channel;
        int channel;
    } cases[] = {
        {NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE, -1, 1},
        {NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE, -1, 2},
        {NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE_ORDERED, -1, 2},
        {NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE, 4, 4},
    };
    for (const Case &c : cases) {
        client->set_transfer_mode(c.mode);
        client->set_transfer_channel(c.transfer_channel);
        ASSERT_EQ(send(client, 1, "x"), OK);
        ASSERT_TRUE(poll_until([&] { return server->get_available_packet_count() > 0; }));
        // get_packet_channel speaks of the packet still waiting and get_last_packet_channel of the
        // one just taken, so the same number is checked on both sides of get_packet.
        EXPECT_EQ(server->get_packet_channel(), c.channel);
        const uint8_t *data;
        int size;
        ASSERT_EQ(server->get_packet(&data, size), OK);
        EXPECT_EQ(server->get_last_packet_channel(), c.channel);
    }
    // An empty payload is a packet of the bare header, also when a script sends an empty array.
    ASSERT_EQ(client->put_packet(nullptr, 0), OK);
    // The empty packets go out by put_packet without the send helper. They reach the server
    // because the target is still 1 from the loop, whose last case also left the mode reliable on
    // channel 4.
    const std::string from_client = std::to_string(client->get_unique_id()) + ":";
    // Nothing follows the colon: the header has been taken off and zero bytes remain.
    EXPECT_EQ(receive(server, 1), std::vector<std::string>{from_client});
    // Going through call takes the path of a script, where the payload is an array and not a
    // pointer with a size.
    EXPECT_EQ(int(client->call("put_packet", PoolByteArray())), int(OK));
    EXPECT_EQ(receive(server, 1), std::vector<std::string>{from_client});
}

TEST_F(ENetMultiplayerTest, EveryCompressionModeTalksToItself) {
    for (NetworkedMultiplayerENet::CompressionMode mode :
         {NetworkedMultiplayerENet::COMPRESS_NONE, NetworkedMultiplayerENet::COMPRESS_RANGE_CODER,
          NetworkedMultiplayerENet::COMPRESS_FASTLZ, NetworkedMultiplayerENet::COMPRESS_ZLIB,
          NetworkedMultiplayerENet::COMPRESS_ZSTD}) {
        Ref<NetworkedMultiplayerENet> server = make_server(mode);
        Ref<NetworkedMultiplayerENet> client = make_client(mode);
        ASSERT_TRUE(poll_until([&] {
            return client->get_connection_status() == NetworkedMultiplayerPeer::CONNECTION_CONNECTED;
        })) << "mode " << mode;
        // 3000 bytes exceed ENet's default datagram size, so the packet crosses in fragments, and
        // a run of one letter gives every compressor something to shrink.
        std::string big(3000, 'z');
        ASSERT_EQ(send(client, 1, big), OK);
        std::vector<std::string> got = receive(server, 1);
        // Exactly one packet has to come out, which means the fragments were joined again before
        // delivery.
        ASSERT_EQ(got.size(), 1u) << "mode " << mode;
        EXPECT_EQ(got[0], std::to_string(client->get_unique_id()) + ":" + big);
        // Both ends close before the next mode starts, so poll_all steps only the new pair from
        // then on.
        client->close_connection(0);
        server->close_connection(0);
    }
}

// The clock of the report pacing, stepped by hand while it lives.
struct PacingClock {
    // Static, because the hook is a plain function pointer and the lambda given to it can capture
    // nothing.
    static inline uint64_t now = 0;
    // Initialised before the constructor's body runs, so it holds the earlier clock and not the
    // one installed there.
    uint64_t (*saved)() = ReportLimiter::clock_msec;
    PacingClock() {
        now = 50000;
        ReportLimiter::clock_msec = [] { return now; };
    }
    ~PacingClock() { ReportLimiter::clock_msec = saved; }
};

// Datagrams whose compressed body is not a zlib stream, from a socket that is no peer: each is
// dropped, and the reports they cause are paced (the first, then one a second with the count held
// back), so a hostile sender cannot fill the log. The server goes on serving its client.
TEST_F(ENetMultiplayerTest, CorruptCompressedDatagramsAreDroppedWithPacedReports) {
    PacingClock clock;

    Ref<NetworkedMultiplayerENet> server = make_server(NetworkedMultiplayerENet::COMPRESS_ZLIB);
    Ref<NetworkedMultiplayerENet> client = make_client(NetworkedMultiplayerENet::COMPRESS_ZLIB);
    ASSERT_TRUE(poll_until(
        [&] { return client->get_connection_status() == NetworkedMultiplayerPeer::CONNECTION_CONNECTED; }));

    // A plain UDP socket and not an ENet host, because the test has to write the datagram's bytes
    // itself.
    const int raw = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(raw, 0);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The highest peer id is what ENet uses for a sender that has no peer yet, so the server looks
    // none up. The flag makes it treat everything after the header as compressed, and the word
    // travels in network byte order.
    const uint16_t word = htons(ENET_PROTOCOL_MAXIMUM_PEER_ID | ENET_PROTOCOL_HEADER_FLAG_COMPRESSED);
    uint8_t datagram[32];
    // The whole buffer is filled first and the two-byte header is then laid over its start, which
    // leaves 30 bytes of body. A zlib stream has 8 in the low four bits of its first byte and 0xA5
    // has 5, so the body cannot begin one.
    memset(datagram, 0xA5, sizeof(datagram));
    memcpy(datagram, &word, sizeof(word));
    const auto send_corrupt = [&](int p_count) {
        for (int i = 0; i < p_count; i++) {
            EXPECT_EQ(sendto(raw, datagram, sizeof(datagram), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)),
                      ssize_t(sizeof(datagram)));
        }
    };

    // Made after the handshake, so that only what the corrupt datagrams cause is counted.
    ReportCounter reports;
    send_corrupt(20);
    // The client's packet reaches the server's socket after them, so once it is received the
    // server has read all twenty.
    ASSERT_EQ(send(client, 1, "after"), OK);
    EXPECT_EQ(receive(server, 1).size(), 1u);
    // Twenty datagrams give one report: the clock has not moved, so the first is reported and the
    // other 19 are only counted.
    EXPECT_EQ(reports.count(), 1);

    // One second later the first of the next five is reported and carries the 19 from before. The
    // remaining four fall into the same second and are held back again, so the total is 2.
    PacingClock::now += 1000;
    send_corrupt(5);
    ASSERT_EQ(send(client, 1, "later"), OK);
    EXPECT_EQ(receive(server, 1).size(), 1u);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_NE(reports.error(1).find("19 similar reports held back"), std::string::npos)
        << reports.error(1);
    close(raw);
}

TEST_F(ENetMultiplayerTest, AHandlerThatClosesOnDisconnectFreesEachIdOnce) {
    Ref<NetworkedMultiplayerENet> server = make_server();
    SignalRecorder *log = watch(server);
    Ref<NetworkedMultiplayerENet> a = make_client();
    Ref<NetworkedMultiplayerENet> b = make_client();
    // Both connected on the server's side too (a client connects one acknowledgement earlier).
    ASSERT_TRUE(poll_until([&] { return log->lines.size() == 2; }));
    Closer *closer = memnew(Closer);
    // A raw pointer is enough here, because the server reference lives to the end of the test,
    // past the closer.
    closer->peer = server.ptr();
    ASSERT_EQ(server->connect("peer_disconnected", closer, "close"), OK);
    a->close_connection();
    // The signal is emitted while the server is inside poll, so its host goes away in the middle
    // of handling an event. After the signal returns, poll must not use that host or its peers
    // again.
    ASSERT_TRUE(poll_until([&] { return closer->calls > 0; }));
    // b is still connected when the handler closes the server. A count of 2 would mean that the
    // close had emitted the signal again, for a or for b.
    EXPECT_EQ(closer->calls, 1);
    EXPECT_EQ(server->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);
    EXPECT_EQ(server->get_host(), nullptr);
    memdelete(closer);
}

TEST_F(ENetMultiplayerTest, TheServerRefusesBadProposedIds) {
    Ref<NetworkedMultiplayerENet> server = make_server();
    SignalRecorder *log = watch(server);
    // Eight slots leave room for the five connections below, all from one host, and three channels
    // match the default of the class.
    ENetHost *raw = enet_host_create(nullptr, 8, 3, 0, 0);
    ASSERT_NE(raw, nullptr);
    raw_hosts.push_back(raw);
    enet_host_compress_with_range_coder(raw); // the server's default
    ENetAddress address;
    enet_address_set_ip(address, IP_Address("127.0.0.1"));
    address.port = port;
    // 0 and 1 are taken by nobody and the server; 2^31 would turn into a negative id.
    for (uint32_t id : {0u, 1u, 0x80000000u, 0xFFFFFFFFu}) {
        // The number passed with the connect request is the id that the client proposes for
        // itself.
        ASSERT_NE(enet_host_connect(raw, &address, 3, id), nullptr);
    }
    // A valid id from the same host still has to get in beside the refused ones, and its signal is
    // what ends the wait.
    ENetPeer *good = enet_host_connect(raw, &address, 3, 77);
    ASSERT_NE(good, nullptr);
    ENetEvent event;
    ASSERT_TRUE(poll_until([&] {
        // The events themselves do not matter; servicing the raw host is what answers the server
        // and moves the handshakes on.
        while (enet_host_service(raw, &event, 0) > 0) {
        }
        return has_line(log, "peer_connected(77)");
    }));
    // One more round for a bad id that might be let in late. The log is then compared as a whole,
    // so any second line fails the test.
    poll_all();
    EXPECT_EQ(log->lines, (std::vector<std::string>{"peer_connected(77)"}));
}

// A poll takes every datagram that waits, not one connect a frame: 40 clients that connect at
// once and send a packet each are all in after a few polls (one, unless the machine stalls one
// past its reading budget).
TEST_F(ENetMultiplayerTest, APollTakesEveryWaitingConnectAndPacket) {
    const int clients = 40;
    Ref<NetworkedMultiplayerENet> server = make_peer();
    // 64 places for 40 clients, so that none is turned away for lack of room.
    port = bind_any_port([&](uint16_t p_port) { return server->create_server(p_port, 64); });
    ASSERT_NE(port, 0);
    SignalRecorder *log = watch(server);
    // One host holds all forty client ends, so a single flush puts all their connect requests on
    // the wire together.
    ENetHost *raw = enet_host_create(nullptr, clients, 3, 0, 0);
    ASSERT_NE(raw, nullptr);
    raw_hosts.push_back(raw);
    enet_host_compress_with_range_coder(raw);
    ENetAddress address;
    enet_address_set_ip(address, IP_Address("127.0.0.1"));
    address.port = port;
    std::vector<ENetPeer *> links;
    for (int i = 0; i < clients; ++i) {
        // The proposed ids run from 100 to 139, and the packets below use the same numbers as
        // their sender.
        links.push_back(enet_host_connect(raw, &address, 3, uint32_t(100 + i)));
        ASSERT_NE(links.back(), nullptr);
    }
    enet_host_flush(raw);
    ENetEvent event;
    int connected = 0;
    ASSERT_TRUE(wait_until([&] {
        server->poll();
        while (enet_host_service(raw, &event, 0) > 0) {
            // The comparison adds 1 for a connect event and 0 for any other.
            connected += event.type == ENET_EVENT_TYPE_CONNECT;
        }
        return connected == clients;
    }));
    // The raw side sent its acknowledgements; each client's packet for the server goes too.
    for (int i = 0; i < clients; ++i) {
        // Two little-endian words make the header, the sender's id and then the target 1, followed
        // by one byte of payload. For i = 2 the bytes are 102, 0, 0, 0, 1, 0, 0, 0, 2. One byte is
        // enough for the id, since the highest is 139.
        uint8_t data[9] = {uint8_t(100 + i), 0, 0, 0, 1, 0, 0, 0, uint8_t(i)};
        ASSERT_EQ(enet_peer_send(links[size_t(i)], 1, enet_packet_create(data, sizeof(data), ENET_PACKET_FLAG_RELIABLE)), 0);
    }
    enet_host_flush(raw);
    // Gives the datagrams time to reach the server's socket before the first counted poll, so the
    // count measures how much a poll reads and not how long the wire takes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int polls = 0;
    // Five polls is the ceiling. A server that took one event a poll would still have most of the
    // 40 packets unread by then.
    while (polls < 5 && server->get_available_packet_count() < clients) {
        server->poll();
        ++polls;
    }
    EXPECT_EQ(server->get_available_packet_count(), clients) << "after " << polls << " polls";
    int joined = 0;
    for (const std::string &line : log->lines) {
        // rfind with a start of 0 can match only at the beginning, so this is a test for the
        // prefix.
        joined += line.rfind("peer_connected(", 0) == 0;
    }
    EXPECT_EQ(joined, clients);
}

// The server's ENet peer that stands for the client with id p_id; null when there is none.
static ENetPeer *server_side_peer(const Ref<NetworkedMultiplayerENet> &p_server, int p_id) {
    ENetHost *host = p_server->get_host();
    // A closed server has no host, so the loop does not run and the result is null.
    for (size_t i = 0; host && i < host->peerCount; ++i) {
        ENetPeer *peer = &host->peers[i];
        // Only a connected slot counts. Its data points at the id as an int, and it may be null,
        // so it is checked before it is read.
        if (peer->state == ENET_PEER_STATE_CONNECTED && peer->data && *static_cast<int *>(peer->data) == p_id) {
            return peer;
        }
    }
    return nullptr;
}

// The reliable commands on p_channel that ENet holds for p_peer, sent or not. Commands of the
// protocol itself (pings, bandwidth limits after a join) travel on channel 0xFF.
static size_t commands_on_channel(ENetPeer *p_peer, uint8_t p_channel) {
    size_t count = 0;
    // A reliable command moves from the first list to the second when it is sent and leaves that
    // one when it is acknowledged, so the sum covers what is queued and what is in flight.
    for (ENetList *list : {&p_peer->outgoingCommands, &p_peer->sentReliableCommands}) {
        for (ENetListIterator it = enet_list_begin(list); it != enet_list_end(list); it = enet_list_next(it)) {
            // The list node is the first member of an ENet command, so a pointer to the node is
            // also a pointer to the command.
            count += reinterpret_cast<ENetOutgoingCommand *>(it)->command.header.channelID == p_channel;
        }
    }
    return count;
}

// What a raw ENet host received, in order: "connect", "add:ID", "remove:ID" (channel 0) or
// "ch1:TEXT" (data, after its 8-byte header).
static void service_into(ENetHost *p_host, std::vector<std::string> &r_events) {
    ENetEvent event;
    while (enet_host_service(p_host, &event, 0) > 0) {
        if (event.type == ENET_EVENT_TYPE_CONNECT) {
            r_events.push_back("connect");
        } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            const uint8_t *data = event.packet->data;
            const uint32_t word = uint32_t(data[4]) | uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16;
            // Exactly eight bytes on channel 0 is a system message, one word for its kind and one
            // for the id it concerns.
            if (event.channelID == 0 && event.packet->dataLength == 8) {
                // The first byte gives the kind: the bytes 0, 0, 0, 0, 200, 0, 0, 0 become
                // "add:200", and a first byte of 1 would make it "remove:200".
                r_events.push_back(std::string(data[0] == 0 ? "add:" : "remove:") + std::to_string(word));
            } else if (event.packet->dataLength >= 8) {
                r_events.push_back("ch" + std::to_string(event.channelID) + ":" +
                                   std::string(reinterpret_cast<const char *>(data) + 8, event.packet->dataLength - 8));
            }
            // A received packet belongs to whoever took the event, and its text has been copied by
            // now.
            enet_packet_destroy(event.packet);
        }
    }
}

TEST_F(ENetMultiplayerTest, NoticesWaitWhileTheirPeerHasSomeInFlightAndComeBeforeWhatFollows) {
    const int joiners = 40;
    Ref<NetworkedMultiplayerENet> server = make_peer();
    port = bind_any_port([&](uint16_t p_port) { return server->create_server(p_port, 64); });
    ASSERT_NE(port, 0);
    SignalRecorder *log = watch(server);
    ENetAddress address;
    enet_address_set_ip(address, IP_Address("127.0.0.1"));
    address.port = port;
    // One client whose host stops answering, and a host for the crowd that joins after it.
    ENetHost *watcher = enet_host_create(nullptr, 1, 3, 0, 0);
    ENetHost *crowd = enet_host_create(nullptr, size_t(joiners), 3, 0, 0);
    ASSERT_NE(watcher, nullptr);
    ASSERT_NE(crowd, nullptr);
    raw_hosts.push_back(watcher);
    raw_hosts.push_back(crowd);
    enet_host_compress_with_range_coder(watcher);
    enet_host_compress_with_range_coder(crowd);
    std::vector<std::string> seen;
    ASSERT_NE(enet_host_connect(watcher, &address, 3, 100), nullptr);
    // Two things have to be true: the server has announced the watcher, and the watcher has seen
    // its own connect event. From here on the watcher is not serviced until the crowd is in.
    ASSERT_TRUE(wait_until([&] {
        server->poll();
        service_into(watcher, seen);
        return has_line(log, "peer_connected(100)") && !seen.empty();
    }));
    ENetPeer *watched = server_side_peer(server, 100);
    ASSERT_NE(watched, nullptr);

    // The crowd joins one at a time while the watcher reads nothing: its first notice stays
    // unacknowledged, so the later ones wait on the server instead of piling up in ENet.
    std::vector<std::string> ignored;
    for (int i = 0; i < joiners; ++i) {
        const std::string joined = "peer_connected(" + std::to_string(200 + i) + ")";
        // The next client connects only after the server has announced the one before. That fixes
        // the order of the notices at 200 to 239, which the expected list relies on.
        ASSERT_NE(enet_host_connect(crowd, &address, 3, uint32_t(200 + i)), nullptr);
        ASSERT_TRUE(wait_until([&] {
            server->poll();
            // The crowd's events are thrown away, but its host has to be serviced, or the joiners
            // would never finish their handshakes or acknowledge their own notices.
            service_into(crowd, ignored);
            return has_line(log, joined);
        }));
    }
    // Forty notices are due to the watcher and ENet holds one, so the server itself is keeping the
    // other 39.
    EXPECT_EQ(commands_on_channel(watched, NetworkedMultiplayerENet::SYSCH_CONFIG), 1u);

    // A packet for the watcher goes after every notice it has waiting.
    ASSERT_EQ(send(server, 100, "after"), OK);
    // Now the watcher reads and acknowledges again, and the held notices can follow. ENet keeps
    // order only within a channel, and the packet is on channel 1 while the notices are on 0, so
    // the server has to hold the packet back until they have gone.
    ASSERT_TRUE(wait_until([&] {
        server->poll();
        service_into(watcher, seen);
        return !seen.empty() && seen.back() == "ch1:after";
    }));
    // 42 entries in all: the connect, the forty notices and the packet. Comparing the whole list
    // catches a notice that is lost, doubled or out of order.
    std::vector<std::string> expected = {"connect"};
    for (int i = 0; i < joiners; ++i) {
        expected.push_back("add:" + std::to_string(200 + i));
    }
    expected.push_back("ch1:after");
    EXPECT_EQ(seen, expected);
}

TEST_F(ENetMultiplayerTest, AnAcknowledgementThatCameBetweenPollsSendsNothingAgain) {
    Ref<NetworkedMultiplayerENet> server = make_server();
    SignalRecorder *log = watch(server);
    ENetHost *raw = enet_host_create(nullptr, 1, 3, 0, 0);
    ASSERT_NE(raw, nullptr);
    raw_hosts.push_back(raw);
    enet_host_compress_with_range_coder(raw);
    ENetAddress address;
    enet_address_set_ip(address, IP_Address("127.0.0.1"));
    address.port = port;
    ASSERT_NE(enet_host_connect(raw, &address, 3, 100), nullptr);
    std::vector<std::string> seen;
    ASSERT_TRUE(wait_until([&] {
        server->poll();
        service_into(raw, seen);
        return has_line(log, "peer_connected(100)") && !seen.empty();
    }));
    ENetPeer *peer = server_side_peer(server, 100);
    ASSERT_NE(peer, nullptr);
    // ENet raises this counter when a reliable command times out and has to be sent again, so an
    // unchanged value means that there was no resend.
    const uint32_t lost_before = peer->packetsLost;

    // The client acknowledges at once; the server's next poll comes long after the time-out the
    // loopback's round trips give (a slow frame): the acknowledgement is read before the check.
    ASSERT_EQ(send(server, 100, "once"), OK);
    // The server is not polled in this wait. So the send itself must have put the packet on the
    // wire, and the client's acknowledgement stays unread in the server's socket.
    ASSERT_TRUE(wait_until([&] {
        service_into(raw, seen);
        return seen.back() == "ch1:once";
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    server->poll();
    // Had the poll checked for time-outs before reading the socket, the packet would have counted
    // as lost although its acknowledgement was already there.
    EXPECT_EQ(peer->packetsLost, lost_before);
    // Nothing is left on the channel, neither queued nor in flight, so the acknowledgement was
    // matched to the packet.
    EXPECT_EQ(commands_on_channel(peer, NetworkedMultiplayerENet::SYSCH_RELIABLE), 0u);
}

TEST_F(ENetMultiplayerTest, AClientIgnoresSystemMessagesAboutTheServerOrItself) {
    // A raw ENet server that greets its client with messages naming 1 and the client's own id.
    ENetHost *raw = nullptr;
    // A random port may be taken, in which case the host comes back null and another port is
    // tried, up to 50 times. The last one tried is kept in port, where make_client looks for it.
    for (int attempt = 0; attempt < 50 && raw == nullptr; ++attempt) {
        ENetAddress address;
        enet_address_set_ip(address, IP_Address("127.0.0.1"));
        address.port = random_port();
        raw = enet_host_create(&address, 2, 3, 0, 0);
        port = address.port;
    }
    ASSERT_NE(raw, nullptr);
    raw_hosts.push_back(raw);
    enet_host_compress_with_range_coder(raw);
    Ref<NetworkedMultiplayerENet> client = make_client();
    SignalRecorder *log = watch(client);
    ENetPeer *raw_peer = nullptr;
    ENetEvent event;
    ASSERT_TRUE(poll_until([&] {
        // The raw host has to be serviced in every round, because poll_all only flushes it and the
        // client's handshake needs its answers.
        while (enet_host_service(raw, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) {
                raw_peer = event.peer;
            }
        }
        return raw_peer != nullptr && client->get_connection_status() == NetworkedMultiplayerPeer::CONNECTION_CONNECTED;
    }));
    const uint32_t own = uint32_t(client->get_unique_id());
    // Each pair is a kind, 0 for add and 1 for remove, and an id. The first four name the server
    // or the client itself and have to be refused. The last is an ordinary newcomer, there to show
    // when the others have been handled.
    const uint32_t messages[][2] = {{1, 1}, {0, 1}, {0, own}, {1, own}, {0, 9}};
    for (const auto &message : messages) {
        uint8_t bytes[8] = {uint8_t(message[0]), 0, 0, 0, uint8_t(message[1]), uint8_t(message[1] >> 8),
                            uint8_t(message[1] >> 16), uint8_t(message[1] >> 24)};
        ASSERT_EQ(enet_peer_send(raw_peer, 0, enet_packet_create(bytes, 8, ENET_PACKET_FLAG_RELIABLE)), 0);
    }
    {
        ReportCounter reports;
        // The messages travel on one reliable channel and so arrive in order: once 9 is announced,
        // the four before it have been dealt with, each with one report.
        ASSERT_TRUE(poll_until([&] { return has_line(log, "peer_connected(9)"); }));
        EXPECT_EQ(reports.count(), 4);
    }
    EXPECT_FALSE(has_line(log, "peer_disconnected(1)"));
    // Traffic still reaches the server.
    ASSERT_EQ(send(client, 1, "still here"), OK);
    bool received = false;
    ASSERT_TRUE(poll_until([&] {
        while (enet_host_service(raw, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                // Eight bytes of header and the ten characters of "still here".
                received = event.packet->dataLength == 8 + 10;
                enet_packet_destroy(event.packet);
            }
        }
        return received;
    }));
}

TEST_F(ENetMultiplayerTest, ArgumentChecksReportAndChangeNothing) {
    Ref<NetworkedMultiplayerENet> peer = make_peer();
    struct Case {
        // Held as a function, so that each call runs inside the loop, under a report counter of
        // its own.
        std::function<Error()> call;
        Error error;
        const char *message;
    } cases[] = {
        {[&] { return peer->create_server(-1); }, ERR_INVALID_PARAMETER,
         "The port number must be set between 0 and 65535 (inclusive)."},
        {[&] { return peer->create_server(1, 4096); }, ERR_INVALID_PARAMETER,
         "The number of clients must be set between 1 and 4095 (inclusive)."},
        {[&] { return peer->create_server(1, 4, -1); }, ERR_INVALID_PARAMETER,
         "The incoming bandwidth limit must be greater than or equal to 0 (0 disables the limit)."},
        {[&] { return peer->create_client("127.0.0.1", 70000); }, ERR_INVALID_PARAMETER,
         "The server port number must be set between 0 and 65535 (inclusive)."},
        {[&] { return peer->create_client("127.0.0.1", 1, 0, -1); }, ERR_INVALID_PARAMETER,
         "The outgoing bandwidth limit must be greater than or equal to 0 (0 disables the limit)."},
    };
    for (const Case &c : cases) {
        ReportCounter reports;
        EXPECT_EQ(c.call(), c.error);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.reports().at(0).message, c.message);
        // A refused call has to leave the peer idle, also because the next case uses the same one.
        EXPECT_EQ(peer->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);
    }
    {
        ReportCounter reports;
        peer->set_transfer_channel(0);
        peer->set_transfer_channel(3);
        peer->set_channel_count(2);
        peer->set_bind_ip(IP_Address());
        // Each of the four calls is refused with one report: the reserved channel, a channel past
        // the last, a count below three and an address that is not valid. The getters below show
        // that the defaults of -1 and 3 are untouched.
        EXPECT_EQ(reports.count(), 4);
        EXPECT_EQ(reports.reports().at(0).message, "The channel 0 is reserved.");
        EXPECT_EQ(reports.reports().at(1).message, "The transfer channel must be set between 0 and 2, inclusive (got 3).");
        EXPECT_EQ(peer->get_transfer_channel(), -1);
        EXPECT_EQ(peer->get_channel_count(), 3);
    }
    {
        ReportCounter reports;
        const uint8_t *data;
        int size;
        EXPECT_EQ(peer->get_packet(&data, size), ERR_UNAVAILABLE);
        EXPECT_EQ(peer->get_unique_id(), 0);
        peer->close_connection(); // idle: silent
        // get_packet and get_unique_id each report on an idle peer, and close_connection does not,
        // which makes two.
        EXPECT_EQ(reports.count(), 2);
    }
    Ref<NetworkedMultiplayerENet> server = make_server();
    {
        ReportCounter reports;
        EXPECT_EQ(server->create_server(port), ERR_ALREADY_IN_USE);
        server->set_channel_count(4);
        server->set_server_relay_enabled(false);
        server->disconnect_peer(5);
        server->set_peer_timeout(5, 0, 0, 0);
        // Five calls, one report each: a second start, two settings that are fixed while the
        // server runs, and two calls that name an unknown peer. Index 3 is therefore the report of
        // disconnect_peer.
        EXPECT_EQ(reports.count(), 5);
        EXPECT_EQ(reports.reports().at(3).message, "Peer ID 5 not found in the list of peers.");
    }
}

} // namespace

TEST_F(ENetMultiplayerTest, ServerAndClientTalkOverDtls) {
    Ref<Crypto> crypto(Crypto::create());
    ASSERT_TRUE(crypto.is_valid());
    const Ref<CryptoKey> key = crypto->generate_rsa(2048);
    const Ref<X509Certificate> cert =
        crypto->generate_self_signed_certificate(key, "CN=game.test,O=Vexel Tests", "20200101000000", "20400101000000");
    ASSERT_TRUE(cert.is_valid());

    ReportCounter reports;
    Ref<NetworkedMultiplayerENet> server = make_peer();
    server->set_dtls_enabled(true);
    EXPECT_EQ(server->create_server(1234, 8), ERR_INVALID_PARAMETER); // no key and certificate yet
    server->set_dtls_key(key);
    server->set_dtls_certificate(cert);
    port = bind_any_port([&](uint16_t p_port) { return server->create_server(p_port, 8); });
    ASSERT_NE(port, 0);
    server->set_dtls_key(Ref<CryptoKey>()); // refused while active
    // One report for starting without key and certificate and one for changing the key on a
    // running server. The count is still 2 at the end, so the whole DTLS exchange has to pass
    // without a report.
    EXPECT_EQ(reports.count(), 2);

    // The client checks the server's certificate under the name it was asked for.
    Ref<NetworkedMultiplayerENet> client = make_peer();
    client->set_dtls_enabled(true);
    // The certificate is self-signed, so the client has to be given that same certificate as the
    // one to trust.
    client->set_dtls_certificate(cert);
    client->set_dtls_hostname("game.test");
    ASSERT_EQ(client->create_client("127.0.0.1", port), OK);
    ASSERT_TRUE(poll_until([&] { return client->get_connection_status() == NetworkedMultiplayerPeer::CONNECTION_CONNECTED; }));
    const int client_id = client->get_unique_id();
    // Attaching the log this late still works. The server was made first and is polled first in a
    // round, so when the client turns connected the server has not yet read its acknowledgement
    // and has the signal still to emit.
    SignalRecorder *server_log = watch(server);
    ASSERT_TRUE(poll_until([&] { return has_line(server_log, "peer_connected(" + std::to_string(client_id) + ")"); }));

    ASSERT_EQ(send(client, 1, "over dtls"), OK);
    EXPECT_EQ(receive(server, 1), std::vector<std::string>{std::to_string(client_id) + ":over dtls"});
    ASSERT_EQ(send(server, client_id, "and back"), OK);
    EXPECT_EQ(receive(client, 1), std::vector<std::string>{"1:and back"});
    client->close_connection(0); // first, so its close notify finds the server still there
    EXPECT_EQ(reports.count(), 2);
}

TEST_F(ENetMultiplayerTest, ADtlsServerWithoutItsBackEndIsNotCreated) {
    Ref<Crypto> crypto(Crypto::create());
    const Ref<CryptoKey> key = crypto->generate_rsa(1024);
    const Ref<X509Certificate> cert =
        crypto->generate_self_signed_certificate(key, "CN=x", "20200101000000", "20400101000000");
    ASSERT_TRUE(cert.is_valid());
    ReportCounter reports;
    Ref<NetworkedMultiplayerENet> server = make_peer();
    server->set_dtls_enabled(true);
    server->set_dtls_key(key);
    server->set_dtls_certificate(cert);
    // Without a DTLS server to hand clients to, a server would run and take nobody.
    DTLSServer::set_create_hook(nullptr);
    // The lambda accepts the first port offered and binds nothing, so this only picks a number for
    // the call.
    const Error err = server->create_server(bind_any_port([](uint16_t) { return OK; }), 8);
    // Put back before the checks, because the hook is shared by the whole process and later DTLS
    // tests depend on it.
    DTLSServerMbedTLS::initialize_dtls_server();
    EXPECT_EQ(err, ERR_UNAVAILABLE);
    EXPECT_EQ(server->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);
    EXPECT_EQ(reports.count(), 1);
}

// A DTLS client that cannot trust the server (a certificate it does not hold, or a name the
// certificate does not carry) fails once, with connection_failed, and stops; a client that loses
// its DTLS connection later hears server_disconnected. Its socket would fail every later service,
// and no ENet time-out would ever end the attempt.
TEST_F(ENetMultiplayerTest, AFailedDtlsConnectionEndsTheClientOnce) {
    Ref<Crypto> crypto(Crypto::create());
    const Ref<CryptoKey> key = crypto->generate_rsa(2048);
    const Ref<X509Certificate> cert =
        crypto->generate_self_signed_certificate(key, "CN=game.test,O=Vexel Tests", "20200101000000", "20400101000000");
    ASSERT_TRUE(cert.is_valid());
    Ref<NetworkedMultiplayerENet> server = make_peer();
    server->set_dtls_enabled(true);
    server->set_dtls_key(key);
    server->set_dtls_certificate(cert);
    port = bind_any_port([&](uint16_t p_port) { return server->create_server(p_port, 8); });
    ASSERT_NE(port, 0);

    for (const char *hostname : {"another.test", ""}) {
        SCOPED_TRACE(hostname);
        Ref<NetworkedMultiplayerENet> client = make_peer();
        client->set_dtls_enabled(true);
        if (*hostname) {
            client->set_dtls_certificate(cert);
            client->set_dtls_hostname(hostname);
        } // else: no certificate of its own, so the system's trusted set, which lacks this one
        // Attached before create_client, so that a failure can't slip by unrecorded.
        SignalRecorder *log = watch(client);
        ReportCounter reports;
        ASSERT_EQ(client->create_client("127.0.0.1", port), OK);
        // Waits for a line of any kind, so a wrong signal ends the wait as well and is caught by
        // the comparison.
        ASSERT_TRUE(poll_until([&] { return !log->lines.empty(); }));
        EXPECT_EQ(log->lines, std::vector<std::string>{"connection_failed()"});
        EXPECT_EQ(client->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);
        // One report of the host service (beside the handshake's own), then silence.
        for (int i = 0; i < 5; i++) {
            poll_all();
        }
        const int reported = reports.count();
        for (int i = 0; i < 20; i++) {
            poll_all();
        }
        EXPECT_EQ(log->lines.size(), 1u);
        EXPECT_EQ(reports.count(), reported);
        int service_errors = 0;
        for (const Report &report : reports.reports()) {
            // Only this message is counted, because the handshake adds reports of its own.
            service_errors += report.message == "Enet host service error" ? 1 : 0;
        }
        EXPECT_EQ(service_errors, 1);
    }

    // The same server is still running after two failed clients, and one with the right
    // certificate and name has to get in.
    Ref<NetworkedMultiplayerENet> client = make_peer();
    client->set_dtls_enabled(true);
    client->set_dtls_certificate(cert);
    client->set_dtls_hostname("game.test");
    SignalRecorder *log = watch(client);
    ASSERT_EQ(client->create_client("127.0.0.1", port), OK);
    ASSERT_TRUE(poll_until([&] { return client->get_connection_status() == NetworkedMultiplayerPeer::CONNECTION_CONNECTED; }));
    server->close_connection(0); // its DTLS peers send their close notify
    // poll_all passes over the closed server, so the client has only what was sent during the
    // close to learn from.
    ASSERT_TRUE(poll_until([&] { return has_line(log, "server_disconnected()"); }));
    EXPECT_EQ(client->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);
}
