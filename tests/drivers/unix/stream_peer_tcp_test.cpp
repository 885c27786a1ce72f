/*
 * Exercises StreamPeerTCP, TCP_Server and PacketPeerStream with real sockets on the loopback
 * interface. A test first calls listen_on, which fills the shared server and port, and then
 * usually connect_pair, which yields both ends of one connection. Connecting, delivery and closing
 * take time to show, so the tests poll with wait_until instead of expecting a result at once. The
 * polled calls also do work: asking for a status or a packet count is what lets an object notice a
 * change on its socket.
 */
#include "core/io/stream_peer_tcp.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/io/packet_peer.h"
#include "core/io/tcp_server.h"
#include "tests/drivers/unix/loopback.h"
#include "tests/test_utils/report_counter.h"

// TCP streams and servers over the loopback interface.

namespace {

// The helpers return void because the ASSERT macros require it, so results come back through
// members or reference parameters. A failed ASSERT leaves only the helper, not the test that
// called it.
class TcpLoopbackTest : public LoopbackTest {
protected:
    Ref<TCP_Server> server;
    uint16_t port = 0;

    // A server listening on p_address at a free port.
    void listen_on(const char *p_address) {
        server.instance();
        // The lambda makes one listen attempt on the port it is given; a result of 0 means that no
        // port could be had.
        port = bind_any_port([&](uint16_t p_port) { return server->listen(p_port, IP_Address(p_address)); });
        ASSERT_NE(port, 0);
    }

    // A client connected to the server and the server's side of it, both connected.
    void connect_pair(const char *p_host, Ref<StreamPeerTCP> &r_client, Ref<StreamPeerTCP> &r_accepted) {
        r_client.instance();
        ASSERT_EQ(r_client->connect_to_host(IP_Address(p_host), port), OK);
        // connect_to_host returns OK while the connection may still be under way. The server's
        // side is awaited first, then the client's status is polled until it reports the
        // connection as made.
        ASSERT_TRUE(wait_until([&] { return server->is_connection_available(); }));
        r_accepted = server->take_connection();
        ASSERT_TRUE(r_accepted.is_valid());
        EXPECT_EQ(r_accepted->get_status(), StreamPeerTCP::STATUS_CONNECTED);
        ASSERT_TRUE(wait_until([&] { return r_client->get_status() == StreamPeerTCP::STATUS_CONNECTED; }));
        EXPECT_TRUE(r_client->is_connected_to_host());
        // On loopback the client's own address equals the one it dialled, so p_host fits both
        // ends. This holds for the wildcard server too, where an IPv4 client must compare equal to
        // plain 127.0.0.1.
        EXPECT_TRUE(r_accepted->get_connected_host() == IP_Address(p_host));
        EXPECT_EQ(r_client->get_connected_port(), port);
    }

    // Takes one connection through its life: an empty read, raw bytes, typed values, then a close
    // by the client.
    void exchange(const char *p_host) {
        Ref<StreamPeerTCP> client, accepted;
        connect_pair(p_host, client, accepted);
        client->set_no_delay(true);

        uint8_t buf[100] = {};
        // Starts at -1 so that the 0 expected below proves the call wrote it. With nothing to
        // read, get_partial_data returns OK and 0 bytes instead of waiting.
        int received = -1;
        EXPECT_EQ(accepted->get_partial_data(buf, 100, received), OK);
        EXPECT_EQ(received, 0);

        const uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        ASSERT_EQ(client->put_data(data, 10), OK);
        // TCP may deliver the ten bytes in pieces, and a partial read takes just what has arrived,
        // so all ten are awaited first.
        ASSERT_TRUE(wait_until([&] { return accepted->get_available_bytes() == 10; }));
        EXPECT_EQ(accepted->get_partial_data(buf, 100, received), OK);
        EXPECT_EQ(received, 10);
        EXPECT_EQ(buf[9], 9);

        // Typed values across the wire; get_data waits for the whole value.
        client->put_u32(0xDEADBEEF);
        client->put_utf8_string("hello");
        EXPECT_EQ(accepted->get_u32(), 0xDEADBEEFu);
        EXPECT_EQ(accepted->get_utf8_string(), "hello");

        // The remote end closes: a blocking read reports the end of the stream.
        client->put_u8(1);
        client->disconnect_from_host();
        EXPECT_FALSE(client->get_connected_host().is_valid());
        EXPECT_EQ(client->get_connected_port(), 0);
        // One byte was sent before the close and five are asked for. The read cannot be completed,
        // so it ends with the end-of-file error, and the peer drops its own side as well.
        EXPECT_EQ(accepted->get_data(buf, 5), ERR_FILE_EOF);
        EXPECT_EQ(accepted->get_status(), StreamPeerTCP::STATUS_NONE);
    }
};

TEST_F(TcpLoopbackTest, ConnectExchangeAndCloseOverIPv4) {
    listen_on("127.0.0.1");
    exchange("127.0.0.1");
}

TEST_F(TcpLoopbackTest, ConnectExchangeAndCloseOverIPv6) {
    if (!has_ipv6_loopback()) {
        GTEST_SKIP() << "no IPv6 loopback";
    }
    listen_on("::1");
    exchange("::1");
}

TEST_F(TcpLoopbackTest, AWildcardServerTakesBothFamilies) {
    // One listening socket has to serve IPv4 and IPv6 clients. The IPv6 half runs only where the
    // machine has that loopback address.
    listen_on("*");
    Ref<StreamPeerTCP> client, accepted;
    connect_pair("127.0.0.1", client, accepted);
    if (has_ipv6_loopback()) {
        Ref<StreamPeerTCP> client6, accepted6;
        connect_pair("::1", client6, accepted6);
    }
}

TEST_F(TcpLoopbackTest, StatusSeesAnOrderlyClose) {
    listen_on("127.0.0.1");
    Ref<StreamPeerTCP> client, accepted;
    connect_pair("127.0.0.1", client, accepted);
    accepted->disconnect_from_host();
    // No data is read here: polling the status alone must reveal that the other end has closed.
    // After that a write fails at once.
    EXPECT_TRUE(wait_until([&] { return client->get_status() == StreamPeerTCP::STATUS_NONE; }));
    uint8_t byte = 0;
    EXPECT_EQ(client->put_data(&byte, 1), FAILED);
}

TEST_F(TcpLoopbackTest, ConnectChecks) {
    listen_on("127.0.0.1");
    Ref<StreamPeerTCP> client, accepted;
    connect_pair("127.0.0.1", client, accepted);
    // Created after the pair is connected, so the count of 2 covers just the two refused connects:
    // one while still connected, one with an invalid address.
    ReportCounter reports;
    EXPECT_EQ(client->connect_to_host(IP_Address("127.0.0.1"), port), ERR_ALREADY_IN_USE);
    client->disconnect_from_host();
    EXPECT_EQ(client->connect_to_host(IP_Address(), port), ERR_INVALID_PARAMETER);
    EXPECT_EQ(reports.count(), 2);

    Ref<StreamPeerTCP> idle;
    idle.instance();
    reports.clear();
    idle->set_no_delay(true);
    // An ASSERT, because error(0) on the next line needs a report to exist.
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!is_connected_to_host()\" is true.");
    uint8_t byte = 0;
    EXPECT_EQ(idle->put_data(&byte, 1), FAILED);
    int got = 0;
    EXPECT_EQ(idle->get_partial_data(&byte, 1, got), FAILED);

    // Reconnects after a disconnect.
    EXPECT_EQ(client->connect_to_host(IP_Address("127.0.0.1"), port), OK);
    // The first connection was already taken from the server, so one that is available now must be
    // the new one.
    EXPECT_TRUE(wait_until([&] { return server->is_connection_available(); }));
}

TEST_F(TcpLoopbackTest, ARefusedConnectEndsInError) {
    listen_on("127.0.0.1");
    server->stop(); // nobody listens there now
    Ref<StreamPeerTCP> client;
    client.instance();
    const Error err = client->connect_to_host(IP_Address("127.0.0.1"), port);
    // The refusal can show up in either of two ways: connect_to_host fails directly and the peer
    // stays at STATUS_NONE, or the connect begins and a later status poll ends in STATUS_ERROR.
    if (err == FAILED) {
        EXPECT_EQ(client->get_status(), StreamPeerTCP::STATUS_NONE);
        return;
    }
    ASSERT_EQ(err, OK);
    EXPECT_TRUE(wait_until([&] { return client->get_status() == StreamPeerTCP::STATUS_ERROR; }));
    // Both ways into the error state close the socket: a new connect may start at once.
    listen_on("127.0.0.1");
    // Called without a disconnect in between. If the failed socket were still held, this would be
    // turned down as already in use.
    EXPECT_EQ(client->connect_to_host(IP_Address("127.0.0.1"), port), OK);
}

TEST_F(TcpLoopbackTest, ServerListenChecks) {
    Ref<TCP_Server> idle;
    idle.instance();
    EXPECT_FALSE(idle->is_listening());
    EXPECT_FALSE(idle->is_connection_available());
    EXPECT_TRUE(idle->take_connection().is_null());

    listen_on("127.0.0.1");
    EXPECT_TRUE(server->is_listening());
    ReportCounter reports;
    // A second listen is refused and leaves the running server as it was. The same port asked for
    // by another server gives the same error, and that server stays idle.
    EXPECT_EQ(server->listen(port, IP_Address("127.0.0.1")), ERR_ALREADY_IN_USE);
    EXPECT_TRUE(server->is_listening());
    EXPECT_EQ(idle->listen(port, IP_Address("127.0.0.1")), ERR_ALREADY_IN_USE);
    EXPECT_FALSE(idle->is_listening());
    EXPECT_EQ(idle->listen(port, IP_Address()), ERR_INVALID_PARAMETER);

    server->stop();
    EXPECT_FALSE(server->is_listening());
    // stop() has to release the port, or listening on it again would fail.
    EXPECT_EQ(server->listen(port, IP_Address("127.0.0.1")), OK);
}

// Frames over a real connection, written in chunks so the reader sees partial frames.
TEST_F(TcpLoopbackTest, PacketStreamOverTcp) {
    listen_on("127.0.0.1");
    Ref<StreamPeerTCP> client, accepted;
    connect_pair("127.0.0.1", client, accepted);
    Ref<PacketPeerStream> reader, writer;
    reader.instance();
    writer.instance();
    // Reader and writer each wrap one end of the same connection; client and accepted stay usable
    // directly, which the end of the test relies on.
    reader->set_stream_peer(accepted);
    writer->set_stream_peer(client);

    std::vector<uint8_t> payload(3000);
    for (size_t i = 0; i < payload.size(); i++) {
        // The cast keeps the low byte, so the values wrap: index 36 gives 252 and index 37 gives
        // 259 - 256 = 3. Neighbouring bytes differ, which makes lost or swapped data visible.
        payload[i] = (uint8_t)(i * 7);
    }
    ASSERT_EQ(writer->put_packet(payload.data(), (int)payload.size()), OK);
    ASSERT_EQ(writer->put_var(String("after")), OK);
    // Each call takes in what has arrived so far, so polling the count is what gathers the partial
    // frames into two whole packets.
    ASSERT_TRUE(wait_until([&] { return reader->get_available_packet_count() == 2; }));
    const uint8_t *data = nullptr;
    int size = 0;
    ASSERT_EQ(reader->get_packet(&data, size), OK);
    ASSERT_EQ(size, 3000);
    // get_packet hands out a pointer, not a copy, so the bytes are compared before the reader is
    // used again.
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), payload);
    Variant v;
    ASSERT_EQ(reader->get_var(v), OK);
    EXPECT_EQ(v, Variant("after"));

    // A frame that can never fit drops the connection.
    client->put_u32(0x7FFFFFFF);
    ReportCounter reports;
    EXPECT_TRUE(wait_until([&] {
        // Called for its effect alone: it makes the reader look at the stream, find the impossible
        // length that the client wrote past the writer, and let go of its peer.
        reader->get_available_packet_count();
        return reader->get_stream_peer().is_null();
    }));
    // The reader closed this end itself, not merely its reference to it, and the client then sees
    // the close from its side.
    EXPECT_EQ(accepted->get_status(), StreamPeerTCP::STATUS_NONE);
    EXPECT_TRUE(wait_until([&] { return client->get_status() == StreamPeerTCP::STATUS_NONE; }));
}

} // namespace
