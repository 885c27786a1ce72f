#include "modules/websocket/wsl_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "modules/websocket/wsl_client.h"
#include "tests/modules/websocket/websocket_fixture.h"
#include "tests/test_utils/child_process.h"
#include "tests/test_utils/report_counter.h"

// A WebSocket server and clients of the engine's own on 127.0.0.1: the upgrade handshake, text and
// binary messages, the closing handshake with its code and reason, requests the server refuses,
// and the multiplayer star with its ids and relaying.

namespace {

Vector<String> strings(std::initializer_list<const char *> p_items) {
    Vector<String> out;
    for (const char *item : p_items) {
        (void)out.push_back(String(item));
    }
    return out;
}

class WebSocketTest : public WebSocketSuite {
protected:
    Ref<WebSocketServer> server;
    std::vector<Ref<WebSocketClient>> clients;
    std::vector<SignalRecorder *> logs;
    uint16_t port = 0;

    void TearDown() override {
        clients.clear();
        server.unref();
        for (SignalRecorder *log : logs) {
            memdelete(log);
        }
        LoopbackTest::TearDown();
    }

    SignalRecorder *watch(Object *p_object, std::initializer_list<const char *> p_signals) {
        SignalRecorder *log = memnew(SignalRecorder);
        for (const char *signal : p_signals) {
            log->watch(p_object, signal);
        }
        logs.push_back(log);
        return log;
    }

    void listen(bool p_multiplayer = false, const Vector<String> &p_protocols = Vector<String>()) {
        server = Ref<WebSocketServer>(WebSocketServer::create());
        ASSERT_TRUE(server.is_valid());
        server->set_bind_ip(IP_Address("127.0.0.1"));
        port = bind_any_port([&](uint16_t p) { return server->listen(p, p_protocols, p_multiplayer); });
        ASSERT_NE(port, 0);
    }

    Ref<WebSocketClient> connect(bool p_multiplayer = false, const Vector<String> &p_protocols = Vector<String>()) {
        Ref<WebSocketClient> client(WebSocketClient::create());
        EXPECT_EQ(client->connect_to_url("ws://127.0.0.1:" + itos(port) + "/game", p_protocols, p_multiplayer), OK);
        clients.push_back(client);
        return client;
    }

    bool pump(const std::function<bool()> &p_done) {
        return wait_until([&] {
            server->poll();
            for (Ref<WebSocketClient> &client : clients) {
                client->poll();
            }
            return p_done();
        });
    }

    static bool has(const SignalRecorder *p_log, const std::string &p_line) {
        for (const std::string &line : p_log->lines) {
            if (line == p_line) {
                return true;
            }
        }
        return false;
    }

    static std::string text_of(const Ref<WebSocketPeer> &p_peer) {
        const uint8_t *data = nullptr;
        int size = 0;
        EXPECT_EQ(p_peer->get_packet(&data, size), OK);
        return std::string((const char *)data, size_t(size));
    }
};

// The clock of the report pacing, stepped by hand while it lives.
struct HandClock {
    static inline uint64_t now = 0;
    uint64_t (*saved)() = ReportLimiter::clock_msec;
    HandClock() {
        now = 100000;
        ReportLimiter::clock_msec = [] { return now; };
    }
    ~HandClock() { ReportLimiter::clock_msec = saved; }
};

} // namespace

TEST(WebSocketKeyTest, AcceptValueOfTheStandardsExample) {
    EXPECT_EQ(WSLPeer::compute_key_response("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(WebSocketSizesTest, BufferSizesRoundUpToPowersOfTwo) {
    EXPECT_EQ(WSLServer::size_shift(64), 6);
    EXPECT_EQ(WSLServer::size_shift(100), 7);
    EXPECT_EQ(WSLServer::size_shift(1000), 10);
    EXPECT_EQ(WSLServer::size_shift(1), 0);
}

TEST_F(WebSocketTest, MessagesBothWaysAndACleanClose) {
    listen(false, strings({"chat", "game"}));
    SignalRecorder *server_log =
        watch(server.ptr(), {"client_connected", "client_disconnected", "client_close_request", "data_received"});
    Ref<WebSocketClient> client = connect(false, strings({"game"}));
    SignalRecorder *client_log = watch(client.ptr(), {"connection_established", "connection_closed", "data_received",
                                                 "server_close_request", "connection_error"});
    ASSERT_TRUE(pump([&] { return has(client_log, "connection_established(game)") && !server_log->lines.empty(); }));
    ASSERT_EQ(server_log->lines.size(), 1u);
    const int id = int(server_log->last_args[0]);
    EXPECT_EQ(server_log->lines[0], "client_connected(" + std::to_string(id) + ",game)");
    EXPECT_GT(id, 1);
    EXPECT_EQ(server->get_peer_address(id), IP_Address("127.0.0.1"));
    EXPECT_EQ(server->get_max_packet_size(), 65527);

    Ref<WebSocketPeer> to_server = client->get_peer(1);
    to_server->set_write_mode(WebSocketPeer::WRITE_MODE_TEXT);
    ASSERT_EQ(to_server->put_packet((const uint8_t *)"hi", 2), OK);
    ASSERT_TRUE(pump([&] { return has(server_log, "data_received(" + std::to_string(id) + ")"); }));
    Ref<WebSocketPeer> to_client = server->get_peer(id);
    EXPECT_EQ(text_of(to_client), "hi");
    EXPECT_TRUE(to_client->was_string_packet());

    const uint8_t bytes[] = {0, 1, 2, 255};
    ASSERT_EQ(to_client->put_packet(bytes, 4), OK);
    ASSERT_TRUE(pump([&] { return has(client_log, "data_received()"); }));
    EXPECT_EQ(text_of(to_server), std::string("\0\1\2\xff", 4));
    EXPECT_FALSE(to_server->was_string_packet());

    to_server->close(1001, "bye");
    ASSERT_TRUE(pump([&] { return has(client_log, "connection_closed(True)"); }));
    ASSERT_TRUE(pump([&] { return has(server_log, "client_disconnected(" + std::to_string(id) + ",True)"); }));
    EXPECT_TRUE(has(server_log, "client_close_request(" + std::to_string(id) + ",1001,bye)"));
    EXPECT_FALSE(server->has_peer(id));
}

TEST_F(WebSocketTest, RequestsTheServerRefusesGetNoAnswer) {
    listen(false, strings({"chat"}));
    SignalRecorder *server_log = watch(server.ptr(), {"client_connected"});
    ReportCounter reports;
    const std::string requests[] = {
        // A protocol the server does not speak.
        "GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Protocol: mud\r\n\r\n",
        // An old HTTP version.
        "GET / HTTP/1.0\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n",
        // No key.
        "GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n\r\n",
        // Headers that never end within 4096 bytes.
        "GET / HTTP/1.1\r\nX: " + std::string(5000, 'a'),
    };
    for (const std::string &request : requests) {
        Ref<StreamPeerTCP> raw;
        raw.instance();
        ASSERT_EQ(raw->connect_to_host(IP_Address("127.0.0.1"), port), OK);
        ASSERT_TRUE(pump([&] { return raw->get_status() == StreamPeerTCP::STATUS_CONNECTED; }));
        ASSERT_EQ(raw->put_data((const uint8_t *)request.data(), int(request.size())), OK);
        // The server closes the connection without writing a byte.
        uint8_t byte = 0;
        int got = 0;
        Error err = OK;
        ASSERT_TRUE(pump([&] {
            err = raw->get_partial_data(&byte, 1, got);
            return err != OK || got > 0;
        }));
        EXPECT_EQ(got, 0);
        EXPECT_NE(err, OK);
    }
    EXPECT_TRUE(server_log->lines.empty());
    std::vector<std::string> messages;
    for (const Report &report : reports.reports()) {
        messages.push_back(report.message);
    }
    for (const char *expected : {"Invalid method or HTTP version.", "Missing header 'sec-websocket-key'.",
                                 "WebSocket response headers are too big."}) {
        EXPECT_NE(std::find(messages.begin(), messages.end(), expected), messages.end()) << expected;
    }
}

TEST_F(WebSocketTest, TheMultiplayerStarAssignsIdsAndRelays) {
    listen(true);
    Ref<WebSocketClient> a = connect(true);
    Ref<WebSocketClient> b = connect(true);
    SignalRecorder *a_log = watch(a.ptr(), {"connection_succeeded", "peer_connected"});
    SignalRecorder *b_log = watch(b.ptr(), {"connection_succeeded", "peer_connected"});
    ASSERT_TRUE(pump([&] {
        return has(a_log, "connection_succeeded()") && has(b_log, "connection_succeeded()") &&
               a_log->lines.size() >= 3 && b_log->lines.size() >= 3;
    }));
    const int id_a = a->get_unique_id();
    const int id_b = b->get_unique_id();
    EXPECT_GT(id_a, 1);
    EXPECT_GT(id_b, 1);
    EXPECT_TRUE(has(a_log, "peer_connected(" + std::to_string(id_b) + ")"));
    EXPECT_TRUE(has(b_log, "peer_connected(" + std::to_string(id_a) + ")"));

    // a to b goes through the server, which keeps nothing of it.
    a->set_target_peer(id_b);
    ASSERT_EQ(a->put_packet((const uint8_t *)"to b", 4), OK);
    ASSERT_TRUE(pump([&] { return b->get_available_packet_count() == 1; }));
    EXPECT_EQ(b->get_packet_peer(), id_a);
    const uint8_t *data = nullptr;
    int size = 0;
    ASSERT_EQ(b->get_packet(&data, size), OK);
    EXPECT_EQ(std::string((const char *)data, size_t(size)), "to b");
    EXPECT_EQ(server->get_available_packet_count(), 0);

    // To every peer: the server keeps one and relays one to a.
    b->set_target_peer(0);
    ASSERT_EQ(b->put_packet((const uint8_t *)"all", 3), OK);
    ASSERT_TRUE(pump([&] { return a->get_available_packet_count() == 1 && server->get_available_packet_count() == 1; }));
    EXPECT_EQ(server->get_packet_peer(), id_b);
    EXPECT_EQ(a->get_packet_peer(), id_b);

    // An empty payload is a message too: the header alone goes through and arrives as a packet of
    // no bytes.
    a->set_target_peer(id_b);
    ASSERT_EQ(a->put_packet_buffer(PoolByteArray()), OK);
    ASSERT_TRUE(pump([&] { return b->get_available_packet_count() == 1; }));
    EXPECT_EQ(b->get_packet_peer(), id_a);
    PoolByteArray got;
    ASSERT_EQ(got.resize(2), OK);
    ASSERT_EQ(b->get_packet_buffer(got), OK);
    EXPECT_EQ(got.size(), 0);
}

// A client that writes messages shorter than the 9-byte header, or aims at a client that is not
// there: each is counted and dropped, the server reports the first and then at most one a second
// for that peer (on a clock the test steps by hand), and the client stays connected.
TEST_F(WebSocketTest, MalformedMultiplayerMessagesAreCountedAndTheirReportsPaced) {
    HandClock clock;
    listen(true);
    Ref<WebSocketClient> client = connect(true);
    SignalRecorder *log = watch(client.ptr(), {"connection_succeeded"});
    ASSERT_TRUE(pump([&] { return has(log, "connection_succeeded()"); }));
    const int id = client->get_unique_id();
    Ref<WebSocketPeer> wire = client->get_peer(1); // writes raw messages, without the header
    const ReportLimiter &limiter = server->get_peer(id)->malformed_reports;

    ReportCounter reports;
    for (int i = 0; i < 200; i++) {
        const uint8_t bytes[8] = {0, 1, 2, 3, 4, 5, 6, 7};
        ASSERT_EQ(wire->put_packet(bytes, i % 9), OK); // 0 to 8 bytes
    }
    ASSERT_TRUE(pump([&] { return limiter.get_tripped_count() == 200; }));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"size < PROTO_SIZE\" is true.");
    EXPECT_EQ(reports.last().message, "");

    // A whole header aimed at an id nobody has, within the same second: dropped, held back.
    HandClock::now += 999;
    client->set_target_peer(0x7ffffff0);
    ASSERT_EQ(client->put_packet((const uint8_t *)"x", 1), OK);
    ASSERT_TRUE(pump([&] { return limiter.get_tripped_count() == 201; }));
    EXPECT_EQ(reports.count(), 1);

    HandClock::now += 1;
    ASSERT_EQ(wire->put_packet((const uint8_t *)"abc", 3), OK);
    ASSERT_TRUE(pump([&] { return limiter.get_tripped_count() == 202; }));
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(1), "Condition \"size < PROTO_SIZE\" is true.");
    EXPECT_EQ(reports.last().message, "200 similar reports held back since the previous one.");
    EXPECT_EQ(reports.last().file, "modules/websocket/websocket_multiplayer_peer.cpp");

    // The client is still served.
    client->set_target_peer(1);
    ASSERT_EQ(client->put_packet((const uint8_t *)"ok", 2), OK);
    ASSERT_TRUE(pump([&] { return server->get_available_packet_count() == 1; }));
    EXPECT_EQ(server->get_packet_peer(), id);
    EXPECT_EQ(client->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_CONNECTED);
    EXPECT_EQ(reports.count(), 2);
}

TEST_F(WebSocketTest, SettersAndUrlChecks) {
    ReportCounter reports;
    Ref<WebSocketServer> fresh(WebSocketServer::create());
    EXPECT_EQ(String(fresh->get_bind_ip()), "*");
    EXPECT_EQ(fresh->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);
    EXPECT_FLOAT_EQ(fresh->get_handshake_timeout(), 3.0f);
    fresh->set_handshake_timeout(1.5f);
    EXPECT_FLOAT_EQ(fresh->get_handshake_timeout(), 1.5f);
    fresh->set_handshake_timeout(0.0f); // refused
    EXPECT_FLOAT_EQ(fresh->get_handshake_timeout(), 1.5f);

    Ref<WebSocketClient> client(WebSocketClient::create());
    EXPECT_TRUE(client->is_verify_ssl_enabled());
    EXPECT_EQ(client->get_class(), "WebSocketClient");
    EXPECT_EQ(client->connect_to_url("ws://127.0.0.1:0/x", Vector<String>(), true), ERR_INVALID_PARAMETER);
    EXPECT_TRUE(client->is_multiplayer()); // set before the URL was checked
    EXPECT_EQ(client->connect_to_url("ws://[::1/x"), ERR_INVALID_PARAMETER);
    EXPECT_EQ(ClassDB::instance("WebSocketMultiplayerPeer"), nullptr); // reported by the class table
    EXPECT_EQ(reports.count(), 4);
}

// Against Debian's python3-websockets as the outside peer: its server answers our client with a
// sub-protocol, echoes a text message and ends the closing handshake cleanly.
TEST_F(WebSocketTest, TalksToAnOutsideImplementation) {
    const char *python_server = R"(
import asyncio, websockets
async def echo(ws, path):
    async for m in ws:
        await ws.send(("echo " + m) if isinstance(m, str) else (b"echo " + m))
async def main():
    async with websockets.serve(echo, "127.0.0.1", 0, subprotocols=["chat"]) as server:
        print(server.sockets[0].getsockname()[1], flush=True)
        await asyncio.Future()
asyncio.run(main())
)";
    ChildProcess outside;
    ASSERT_TRUE(outside.start({"/usr/bin/python3", "-c", python_server}));
    ASSERT_TRUE(outside.wait_for_output("\n"));
    port = uint16_t(std::stoi(outside.output()));

    server = Ref<WebSocketServer>(WebSocketServer::create()); // idle, so pump() can poll it
    Ref<WebSocketClient> client = connect(false, strings({"chat"}));
    SignalRecorder *client_log = watch(client.ptr(), {"connection_established", "data_received", "connection_closed"});
    ASSERT_TRUE(pump([&] { return has(client_log, "connection_established(chat)"); }));
    Ref<WebSocketPeer> peer = client->get_peer(1);
    peer->set_write_mode(WebSocketPeer::WRITE_MODE_TEXT);
    ASSERT_EQ(peer->put_packet((const uint8_t *)"hi", 2), OK);
    ASSERT_TRUE(pump([&] { return has(client_log, "data_received()"); }));
    EXPECT_EQ(text_of(peer), "echo hi");
    EXPECT_TRUE(peer->was_string_packet());
    peer->close(1000, "done");
    EXPECT_TRUE(pump([&] { return has(client_log, "connection_closed(True)"); }));
    outside.stop();
}

// The other way round: python3-websockets as the client of our server. It asks for a protocol,
// sends a text, a long text and a binary message, prints what came back and closes with a code and
// a reason; our server echoes every message in its own frame type.
TEST_F(WebSocketTest, AnOutsideClientTalksToOurServer) {
    listen(false, strings({"chat"}));
    SignalRecorder *server_log = watch(server.ptr(), {"client_connected", "client_close_request", "client_disconnected"});
    const char *python_client = R"(
import asyncio, sys, websockets
async def main():
    async with websockets.connect(sys.argv[1], subprotocols=["chat"]) as ws:
        print("protocol", ws.subprotocol)
        await ws.send("hi")
        print("text", await ws.recv())
        await ws.send("x" * 60000)
        print("long", len(await ws.recv()))
        await ws.send(b"\x00\x01\xff")
        print("binary", (await ws.recv()).hex())
        await ws.close(1001, "bye")
        print("closed", ws.close_code, ws.close_reason)
asyncio.run(main())
)";
    ChildProcess outside;
    ASSERT_TRUE(outside.start({"/usr/bin/python3", "-u", "-c", python_client, "ws://127.0.0.1:" + std::to_string(port) + "/"}));
    int echoed = 0;
    ASSERT_TRUE(pump([&] {
        // Echo whatever arrived, in the frame type it came in.
        if (!server_log->lines.empty()) {
            const int id = int(server_log->last_args[0]);
            if (server->has_peer(id)) {
                Ref<WebSocketPeer> peer = server->get_peer(id);
                while (peer->get_available_packet_count() > 0) {
                    const uint8_t *data = nullptr;
                    int size = 0;
                    EXPECT_EQ(peer->get_packet(&data, size), OK);
                    peer->set_write_mode(peer->was_string_packet() ? WebSocketPeer::WRITE_MODE_TEXT
                                                                   : WebSocketPeer::WRITE_MODE_BINARY);
                    EXPECT_EQ(peer->put_packet(data, size), OK);
                    echoed++;
                }
            }
        }
        return outside.wait_for_output("closed", 0) && server_log->lines.size() >= 3;
    })) << "the client printed: " << outside.output();
    int status = -1;
    ASSERT_TRUE(outside.wait_exit(status));
    EXPECT_EQ(status, 0);
    // print() writes "closed", the code and the reason one by one: the loop above may have stopped
    // between them, so the rest of the output is read before it is compared.
    EXPECT_TRUE(outside.read_to_end());
    EXPECT_EQ(outside.output(), "protocol chat\ntext hi\nlong 60000\nbinary 0001ff\nclosed 1001 bye\n");
    EXPECT_EQ(echoed, 3);
    const std::string id = std::to_string(int(server_log->last_args[0]));
    EXPECT_EQ(server_log->lines, (std::vector<std::string>{"client_connected(" + id + ",chat)",
                                                            "client_close_request(" + id + ",1001,bye)",
                                                            "client_disconnected(" + id + ",True)"}));
}

// A burst: python3-websockets opens 200 connections to our server at once (all started in one
// turn of its event loop, with no time-out of its own) and prints how long it took until every one
// was open. The server is polled once a frame, as a game does; the listen queue must take the
// burst, not make most of it retry. The bound only ends a stuck run: a burst that has to wait for
// the system's connection retries takes far longer than it.
TEST_F(WebSocketTest, ABurstOfTwoHundredClientsAllConnect) {
    listen();
    SignalRecorder *server_log = watch(server.ptr(), {"client_connected"});
    const char *python_burst = R"(
import asyncio, sys, time, websockets
async def main():
    start = time.monotonic()
    opened = await asyncio.gather(*[websockets.connect(sys.argv[1], open_timeout=None) for _ in range(200)],
                                  return_exceptions=True)
    ok = [ws for ws in opened if not isinstance(ws, Exception)]
    print("connected %d in %.2f s" % (len(ok), time.monotonic() - start))
    await asyncio.get_running_loop().run_in_executor(None, sys.stdin.read)
asyncio.run(main())
)";
    ChildProcess outside; // stopped when the test ends, its connections with it
    ASSERT_TRUE(outside.start({"/usr/bin/python3", "-u", "-c", python_burst, "ws://127.0.0.1:" + std::to_string(port) + "/"}));
    auto frame = [&](const std::function<bool()> &p_done) {
        return wait_until(
            [&] {
                server->poll();
                std::this_thread::sleep_for(std::chrono::milliseconds(16));
                return p_done();
            },
            20000);
    };
    EXPECT_TRUE(frame([&] { return server_log->lines.size() >= 200; })) << server_log->lines.size() << " connected";
    EXPECT_EQ(server_log->lines.size(), 200u);
    ASSERT_TRUE(frame([&] { return outside.wait_for_output("\n", 0); }));
    EXPECT_EQ(outside.output().rfind("connected 200 in ", 0), 0u) << outside.output();
    RecordProperty("burst", outside.output()); // the time it took, for whoever reads the results
}

// TLS against an outside server: python3-websockets over an ssl context, with a key and a
// self-signed certificate that openssl makes for this test. Our client trusts that certificate
// through its setting and talks over wss; under a host name the certificate does not carry, the
// handshake fails and no connection is made.
TEST_F(WebSocketTest, OverTlsToAnOutsideServerWithItsOwnCertificate) {
    char dir_template[] = "/tmp/vexel_wss_XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template, key_path = dir + "/server.key", cert_path = dir + "/server.crt";
    struct RemoveDir {
        std::string dir;
        ~RemoveDir() {
            for (const char *name : {"/server.key", "/server.crt"}) {
                (void)unlink((dir + name).c_str());
            }
            (void)rmdir(dir.c_str());
        }
    } remove_dir{dir};
    {
        ChildProcess openssl;
        ASSERT_TRUE(openssl.start({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key_path,
                                   "-out", cert_path, "-days", "2", "-subj", "/CN=localhost"}));
        int status = -1;
        ASSERT_TRUE(openssl.wait_exit(status, 30000));
        ASSERT_EQ(status, 0);
    }
    Ref<X509Certificate> cert(X509Certificate::create());
    ASSERT_TRUE(cert.is_valid());
    ASSERT_EQ(cert->load(String(cert_path.c_str())), OK);

    const char *python_server = R"(
import asyncio, ssl, sys, websockets
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
async def echo(ws, path):
    async for m in ws:
        await ws.send("secure " + m)
async def main():
    async with websockets.serve(echo, "127.0.0.1", 0, ssl=context) as server:
        print(server.sockets[0].getsockname()[1], flush=True)
        await asyncio.Future()
asyncio.run(main())
)";
    ChildProcess outside;
    ASSERT_TRUE(outside.start({"/usr/bin/python3", "-u", "-c", python_server, cert_path, key_path}));
    ASSERT_TRUE(outside.wait_for_output("\n"));
    port = uint16_t(std::stoi(outside.output()));
    server = Ref<WebSocketServer>(WebSocketServer::create()); // idle, so pump() can poll it

    Ref<WebSocketClient> client(WebSocketClient::create());
    EXPECT_TRUE(client->is_verify_ssl_enabled());
    client->set_trusted_ssl_certificate(cert);
    clients.push_back(client);
    SignalRecorder *log = watch(client.ptr(), {"connection_established", "connection_error", "data_received"});
    ASSERT_EQ(client->connect_to_url("wss://localhost:" + itos(port) + "/"), OK);
    ASSERT_TRUE(pump([&] { return !log->lines.empty(); }));
    ASSERT_EQ(log->lines[0], "connection_established()");
    Ref<WebSocketPeer> peer = client->get_peer(1);
    peer->set_write_mode(WebSocketPeer::WRITE_MODE_TEXT);
    ASSERT_EQ(peer->put_packet((const uint8_t *)"hi", 2), OK);
    ASSERT_TRUE(pump([&] { return has(log, "data_received()"); }));
    EXPECT_EQ(text_of(peer), "secure hi");
    client->disconnect_from_host();

    // The same trusted certificate under an address it was not made for.
    Ref<WebSocketClient> mismatch(WebSocketClient::create());
    mismatch->set_trusted_ssl_certificate(cert);
    clients.push_back(mismatch);
    SignalRecorder *mismatch_log = watch(mismatch.ptr(), {"connection_established", "connection_error"});
    ReportCounter reports;
    ASSERT_EQ(mismatch->connect_to_url("wss://127.0.0.1:" + itos(port) + "/"), OK);
    ASSERT_TRUE(pump([&] { return !mismatch_log->lines.empty(); }));
    EXPECT_EQ(mismatch_log->lines, (std::vector<std::string>{"connection_error()"}));
    EXPECT_GE(reports.count(), 1);
    EXPECT_EQ(mismatch->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);
    outside.stop();
}
