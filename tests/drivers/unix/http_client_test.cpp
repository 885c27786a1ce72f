/*
 * Drives an HTTPClient through connecting, requests, answers and failures, with the server's end
 * played by the same test thread. Neither end runs by itself, so the helpers keep both moving:
 * poll_until polls the client and takes its connection, read_request collects what the client
 * sent, and answer writes a response by hand. The last two work on peer, so a test calls connect
 * first. Later tests skip the HTTP exchange and look at name resolution, a refused connection and
 * the resolver slots a client occupies.
 */
#include "core/io/http_client.h"

#include <gtest/gtest.h>

#include <string>

#include "core/io/tcp_server.h"
#include "tests/drivers/unix/loopback.h"
#include "tests/test_utils/report_counter.h"

// The HTTP client against a small HTTP server run by the test itself on the loopback interface.

namespace {

class HttpLoopbackTest : public LoopbackTest {
protected:
    Ref<TCP_Server> server;
    Ref<StreamPeerTCP> peer; // the server's side of the client's connection
    uint16_t port = 0;
    Ref<HTTPClient> client;

    void SetUp() override {
        // Comes first: it registers the POSIX sockets and the resolver that the server and the
        // client need.
        LoopbackTest::SetUp();
        server.instance();
        // Each try listens on another random port; 0 means that 50 tries failed.
        port = bind_any_port([&](uint16_t p) { return server->listen(p, IP_Address("127.0.0.1")); });
        ASSERT_NE(port, 0);
        client.instance();
    }

    // Polls the client (and accepts its connection) until it reaches p_status.
    bool poll_until(HTTPClient::Status p_status) {
        // The result of poll is dropped because the status decides: a client that fails never
        // reaches p_status and the wait ends in false. peer is taken once only, so a later call on
        // the same connection just polls.
        return wait_until([&] {
            (void)client->poll();
            if (peer.is_null() && server->is_connection_available()) {
                peer = server->take_connection();
            }
            return client->get_status() == p_status;
        });
    }

    // What the client has sent so far, up to the end of a request head (no bodies in these tests).
    std::string read_request() {
        std::string text;
        // A timeout is not reported here. The text received so far is returned, and the caller's
        // comparison then fails and shows it.
        wait_until([&] {
            uint8_t buf[512];
            int got = 0;
            if (peer->get_partial_data(buf, sizeof(buf), got) == OK && got > 0) {
                text.append((const char *)buf, got);
            }
            // A blank line ends a request head. The search covers the whole text, so the mark is
            // found even when it arrives split over two reads.
            return text.find("\r\n\r\n") != std::string::npos;
        });
        return text;
    }

    void answer(const std::string &p_response) {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(peer->put_data((const uint8_t *)p_response.data(), (int)p_response.size()), OK);
    }

    void connect(const String &p_host) {
        ASSERT_EQ(client->connect_to_host(p_host, port), OK);
        ASSERT_TRUE(poll_until(HTTPClient::STATUS_CONNECTED));
        // The system completes the handshake before the server takes the connection, so the client
        // can be connected while peer is still null.
        ASSERT_TRUE(wait_until([&] {
            if (peer.is_null() && server->is_connection_available()) {
                peer = server->take_connection();
            }
            return peer.is_valid() && peer->get_status() == StreamPeerTCP::STATUS_CONNECTED;
        }));
    }
};

TEST_F(HttpLoopbackTest, RequestBytesAndKeepAliveOverOneConnection) {
    connect("127.0.0.1");
    ASSERT_EQ(client->request(HTTPClient::METHOD_GET, "/first", Vector<String>()), OK);
    EXPECT_EQ(read_request(), "GET /first HTTP/1.1\r\n"
                              "Host: 127.0.0.1:" +
                                  std::to_string(port) +
                                  "\r\n"
                                  "User-Agent: VexelEngine/3.5.rc8.official (Server)\r\n"
                                  "Accept: */*\r\n"
                                  "\r\n");
    answer("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\none");
    ASSERT_TRUE(poll_until(HTTPClient::STATUS_BODY));
    std::string body;
    // A read may return nothing yet, so the loop ends on the status and not on an empty chunk.
    ASSERT_TRUE(wait_until([&] {
        const PoolByteArray chunk = client->read_response_body_chunk();
        for (int i = 0; i < chunk.size(); i++) {
            body += (char)chunk[i];
        }
        return client->get_status() != HTTPClient::STATUS_BODY;
    }));
    EXPECT_EQ(body, "one");
    // Back to connected rather than disconnected, which lets the next request use the same
    // connection.
    EXPECT_EQ(client->get_status(), HTTPClient::STATUS_CONNECTED);

    // The same connection, a redirect answer: the client reports it, the caller follows it.
    ASSERT_EQ(client->request(HTTPClient::METHOD_GET, "/old", Vector<String>()), OK);
    // 17 characters of request line, 2 of line end and the first letter of the next header make
    // 20.
    EXPECT_EQ(read_request().substr(0, 20), "GET /old HTTP/1.1\r\nH");
    answer("HTTP/1.1 301 Moved Permanently\r\nLocation: /new\r\nContent-Length: 0\r\n\r\n");
    // An answer with a length of 0 still passes through the body status; one empty read takes the
    // client out of it.
    ASSERT_TRUE(poll_until(HTTPClient::STATUS_BODY));
    EXPECT_EQ(client->get_response_code(), 301);
    Dictionary headers = client->get_response_headers_as_dictionary();
    EXPECT_EQ(headers["Location"], Variant("/new"));
    EXPECT_EQ(client->read_response_body_chunk().size(), 0);
    EXPECT_EQ(client->get_status(), HTTPClient::STATUS_CONNECTED);

    // Chunked, in blocking mode.
    client->set_blocking_mode(true);
    ASSERT_EQ(client->request(HTTPClient::METHOD_GET, "/new", Vector<String>()), OK);
    read_request();
    // Written before the client polls: both ends share this thread, so nobody could answer a poll
    // that waits. The body is one chunk of 4 bytes, then the chunk of size 0 that ends it.
    answer("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n0\r\n\r\n");
    ASSERT_EQ(client->poll(), OK);
    ASSERT_EQ(client->get_status(), HTTPClient::STATUS_BODY);
    EXPECT_EQ(client->read_response_body_chunk().size(), 4);
    // The data comes first and alone; the reads after it return nothing while the end of the body
    // is taken in.
    EXPECT_EQ(client->read_response_body_chunk().size(), 0);
    EXPECT_EQ(client->read_response_body_chunk().size(), 0);
    EXPECT_EQ(client->get_status(), HTTPClient::STATUS_CONNECTED);

    // The server goes away: the liveness check notices.
    peer->disconnect_from_host();
    // Polled repeatedly, as the disconnect may take a moment to arrive.
    EXPECT_TRUE(wait_until([&] { return client->poll() == ERR_CONNECTION_ERROR; }));
    EXPECT_EQ(client->get_status(), HTTPClient::STATUS_CONNECTION_ERROR);
    client->close();
    EXPECT_EQ(client->poll(), ERR_UNCONFIGURED);
}

TEST_F(HttpLoopbackTest, HostNamesGoThroughTheResolver) {
    ASSERT_EQ(client->connect_to_host("localhost", port), OK);
    // Without a resolver thread the query is answered at once.
    EXPECT_TRUE(client->get_status() == HTTPClient::STATUS_RESOLVING);
    ASSERT_TRUE(poll_until(HTTPClient::STATUS_CONNECTED));
}

TEST_F(HttpLoopbackTest, NobodyListening) {
    server->stop();
    ASSERT_EQ(client->connect_to_host("127.0.0.1", port), OK);
    // Starting the connection succeeds even with no listener; the refusal shows only in a later
    // poll.
    EXPECT_TRUE(wait_until([&] { return client->poll() == ERR_CANT_CONNECT; }));
    EXPECT_EQ(client->get_status(), HTTPClient::STATUS_CANT_CONNECT);
}

TEST_F(HttpLoopbackTest, AFullResolverQueueIsReportedAtOnce) {
    // Answered queries keep their slots until erased, so this fills the queue.
    for (int i = 0; i < IP::RESOLVER_MAX_QUERIES; i++) {
        ASSERT_NE(ip->resolve_hostname_queue_item("127.0.0.1"), IP::RESOLVER_INVALID_ID);
    }
    ReportCounter reports;
    EXPECT_EQ(client->connect_to_host("localhost", port), ERR_BUSY);
    EXPECT_EQ(client->get_status(), HTTPClient::STATUS_CANT_RESOLVE);
    EXPECT_EQ(client->poll(), ERR_CANT_RESOLVE);
    // Ids are slot numbers from 0. The resolver may outlive this test, so each slot is given back.
    for (int i = 0; i < IP::RESOLVER_MAX_QUERIES; i++) {
        ip->erase_resolve_item(i);
    }
}

TEST_F(HttpLoopbackTest, ADestroyedClientFreesItsResolverSlot) {
    // Without a resolver thread the query is answered at once, but its slot stays taken until erased.
    {
        Ref<HTTPClient> transient;
        transient.instance();
        // The only reference ends with this block, which destroys the client while it still holds
        // its query.
        ASSERT_EQ(transient->connect_to_host("localhost", port), OK);
    }
    // Slot 0 is free again.
    const IP::ResolverID id = ip->resolve_hostname_queue_item("127.0.0.1");
    // A slot kept by the destroyed client would give another number here.
    EXPECT_EQ(id, 0);
    ip->erase_resolve_item(id);
}

} // namespace
