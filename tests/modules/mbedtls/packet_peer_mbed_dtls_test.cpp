#include "modules/mbedtls/packet_peer_mbed_dtls.h"

#include <gtest/gtest.h>

#include <string>

#include "core/io/dtls_server.h"
#include "core/io/udp_server.h"
#include "modules/mbedtls/crypto_mbedtls.h"
#include "tests/drivers/unix/loopback.h"
#include "tests/test_utils/report_counter.h"

// DTLS between the engine's own client and server on 127.0.0.1, with a self-signed certificate
// made at test time: the cookie exchange, the handshake driven by polls, packets both ways and
// the close notify.

namespace {

class DtlsTest : public LoopbackTest {
protected:
    static Ref<CryptoKey> key;
    static Ref<X509Certificate> cert;

    static void SetUpTestSuite() {
        Ref<Crypto> crypto(Crypto::create());
        ASSERT_TRUE(crypto.is_valid());
        key = crypto->generate_rsa(2048);
        cert = crypto->generate_self_signed_certificate(key, "CN=localhost,O=Vexel Tests,C=IT", "20200101000000",
                                                        "20400101000000");
        ASSERT_TRUE(cert.is_valid());
    }
    static void TearDownTestSuite() {
        key.unref();
        cert.unref();
    }

    Ref<UDPServer> udp_server;
    Ref<DTLSServer> dtls_server;
    Ref<PacketPeerUDP> client_udp;
    Ref<PacketPeerDTLS> client;
    Ref<PacketPeerUDP> server_udp; // the server's peer for the client's address and port
    Ref<PacketPeerDTLS> server;
    uint16_t port = 0;

    void SetUp() override {
        LoopbackTest::SetUp();
        udp_server.instance();
        port = bind_any_port([this](uint16_t p) { return udp_server->listen(p, IP_Address("127.0.0.1")); });
        ASSERT_NE(port, 0);
        dtls_server = Ref<DTLSServer>(DTLSServer::create());
        ASSERT_TRUE(dtls_server.is_valid());
        ASSERT_EQ(dtls_server->setup(key, cert), OK);
        client_udp.instance();
        ASSERT_EQ(client_udp->connect_to_host(IP_Address("127.0.0.1"), port), OK);
        client = Ref<PacketPeerDTLS>(PacketPeerDTLS::create());
        ASSERT_TRUE(client.is_valid());
    }
    void TearDown() override {
        server.unref();
        client.unref();
        server_udp.unref();
        client_udp.unref();
        dtls_server.unref();
        udp_server.unref();
        LoopbackTest::TearDown();
    }

    // The server's side of one round: new senders are taken, and the current connection (or a new
    // one, after the cookie exchange ended the last) steps on.
    void serve() {
        ASSERT_EQ(udp_server->poll(), OK);
        if (udp_server->is_connection_available()) {
            server_udp = udp_server->take_connection();
        }
        if (server_udp.is_null()) {
            return;
        }
        if (server.is_null() || server->get_status() == PacketPeerDTLS::STATUS_ERROR) {
            if (server_udp->get_available_packet_count() > 0) {
                server = dtls_server->take_connection(server_udp);
            }
            return;
        }
        server->poll();
    }

    bool handshake() {
        EXPECT_EQ(client->connect_to_peer(client_udp, false), OK);
        EXPECT_EQ(client->get_status(), PacketPeerDTLS::STATUS_HANDSHAKING);
        return wait_until([this]() {
            serve();
            client->poll();
            return client->get_status() == PacketPeerDTLS::STATUS_CONNECTED && server.is_valid() &&
                   server->get_status() == PacketPeerDTLS::STATUS_CONNECTED;
        });
    }

    static std::string received(const Ref<PacketPeerDTLS> &p_peer, const std::function<void()> &p_pump) {
        std::string text;
        wait_until([&]() {
            p_pump();
            p_peer->poll();
            if (p_peer->get_status() != PacketPeerDTLS::STATUS_CONNECTED) {
                return true;
            }
            if (p_peer->get_available_packet_count() == 0) {
                return false;
            }
            const uint8_t *data = nullptr;
            int size = 0;
            EXPECT_EQ(p_peer->get_packet(&data, size), OK);
            text.assign((const char *)data, size_t(size));
            return size > 0;
        });
        return text;
    }
};

Ref<CryptoKey> DtlsTest::key;
Ref<X509Certificate> DtlsTest::cert;

} // namespace

TEST_F(DtlsTest, TheCookieExchangeComesFirstThenPacketsGoBothWays) {
    ASSERT_EQ(client->connect_to_peer(client_udp, false), OK);
    // The client's first hello carries no cookie: its connection object ends quietly.
    ASSERT_TRUE(wait_until([this]() {
        serve();
        return server.is_valid();
    }));
    EXPECT_EQ(server->get_status(), PacketPeerDTLS::STATUS_ERROR);
    client->disconnect_from_peer();

    ASSERT_TRUE(handshake());
    EXPECT_EQ(client->get_max_packet_size(), 488);

    const std::string hello = "hello over DTLS";
    ASSERT_EQ(client->put_packet((const uint8_t *)hello.data(), (int)hello.size()), OK);
    EXPECT_EQ(received(server, [this]() { EXPECT_EQ(udp_server->poll(), OK); }), hello);
    // Stopping the server ends no connection it already handed out.
    dtls_server->stop();
    const std::string again = "still there";
    ASSERT_EQ(client->put_packet((const uint8_t *)again.data(), (int)again.size()), OK);
    EXPECT_EQ(received(server, [this]() { EXPECT_EQ(udp_server->poll(), OK); }), again);
    const std::string answer = "and back";
    ASSERT_EQ(server->put_packet((const uint8_t *)answer.data(), (int)answer.size()), OK);
    EXPECT_EQ(received(client, []() {}), answer);

    // Nothing waiting: a read gives no bytes and no error; an empty packet sends nothing.
    const uint8_t *data = nullptr;
    int size = -1;
    EXPECT_EQ(client->get_packet(&data, size), OK);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(client->put_packet(nullptr, 0), OK);

    // The close notify ends the other side's connection as an orderly end.
    client->disconnect_from_peer();
    EXPECT_EQ(client->get_status(), PacketPeerDTLS::STATUS_DISCONNECTED);
    ASSERT_TRUE(wait_until([this]() {
        EXPECT_EQ(udp_server->poll(), OK);
        server->poll();
        return server->get_status() != PacketPeerDTLS::STATUS_CONNECTED;
    }));
    EXPECT_EQ(server->get_status(), PacketPeerDTLS::STATUS_DISCONNECTED);
}

TEST_F(DtlsTest, AValidatingClientRefusesAnUntrustedServer) {
    ReportCounter reports;
    EXPECT_EQ(client->connect_to_peer(client_udp, true, "localhost"), OK);
    ASSERT_TRUE(wait_until([this]() {
        serve();
        client->poll();
        return client->get_status() != PacketPeerDTLS::STATUS_HANDSHAKING;
    }));
    EXPECT_EQ(client->get_status(), PacketPeerDTLS::STATUS_ERROR);
    EXPECT_GE(reports.count(), 1);

    // Trusting the server's certificate, under its own name, the handshake completes.
    client = Ref<PacketPeerDTLS>(PacketPeerDTLS::create());
    server.unref();
    EXPECT_EQ(client->connect_to_peer(client_udp, true, "localhost", cert), OK);
    EXPECT_TRUE(wait_until([this]() {
        serve();
        client->poll();
        return client->get_status() == PacketPeerDTLS::STATUS_CONNECTED;
    }));
}

TEST_F(DtlsTest, MisuseIsRefused) {
    ReportCounter reports;
    Ref<PacketPeerUDP> unconnected;
    unconnected.instance();
    EXPECT_EQ(client->connect_to_peer(unconnected), ERR_INVALID_PARAMETER);
    EXPECT_EQ(client->get_status(), PacketPeerDTLS::STATUS_DISCONNECTED);
    EXPECT_EQ(client->put_packet((const uint8_t *)"x", 1), ERR_UNCONFIGURED);
    EXPECT_EQ(client->get_available_packet_count(), 0);
    EXPECT_EQ(client->get_max_packet_size(), 488);

    // A server set up twice, or stopped, takes no connection.
    EXPECT_EQ(dtls_server->setup(key, cert), ERR_ALREADY_IN_USE);
    dtls_server->stop();
    Ref<PacketPeerDTLS> none = dtls_server->take_connection(client_udp);
    ASSERT_TRUE(none.is_valid());
    EXPECT_EQ(none->get_status(), PacketPeerDTLS::STATUS_DISCONNECTED);
    EXPECT_EQ(dtls_server->take_connection(Ref<PacketPeerUDP>())->get_status(), PacketPeerDTLS::STATUS_DISCONNECTED);
    EXPECT_EQ(dtls_server->setup(key, cert), OK); // again after stop
    EXPECT_GE(reports.count(), 6);
}
