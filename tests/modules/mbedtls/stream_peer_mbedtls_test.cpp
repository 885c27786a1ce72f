/*
 * The fixture makes one key and certificate for the whole suite and also writes them to disk,
 * because openssl runs as a child process and takes them as paths. A test first sets up a plain
 * TCP connection, then hands it to a StreamPeerSSL. The handshake runs inside connect_to_stream or
 * accept_stream, so the status can be checked as soon as the call returns. The limit on blocking
 * is a static of StreamPeerMbedTLS, shared by all streams, so the fixture saves and restores it
 * around each test.
 */
#include "modules/mbedtls/stream_peer_mbedtls.h"

#include <gtest/gtest.h>

#include <string>

#include "core/io/stream_peer_tcp.h"
#include "core/io/tcp_server.h"
#include "modules/mbedtls/crypto_mbedtls.h"
#include "tests/drivers/unix/loopback.h"
#include "tests/test_utils/child_process.h"
#include "tests/test_utils/report_counter.h"

// The TLS stream against openssl on 127.0.0.1, as client and as server, with a key and a
// self-signed certificate made by the engine at test time: certificates are checked by default,
// a name that does not match fails the handshake, and a silent peer times out.

namespace {

class TlsTest : public LoopbackTest {
protected:
    static Ref<CryptoKey> key;
    static Ref<X509Certificate> cert;
    static std::string key_path, cert_path;

    static void SetUpTestSuite() {
        Ref<Crypto> crypto(Crypto::create());
        ASSERT_TRUE(crypto.is_valid());
        key = crypto->generate_rsa(2048);
        ASSERT_TRUE(key.is_valid());
        // The common name, localhost, is the name the clients check against. The validity bounds
        // are 14 digits each, from the year down to the seconds, and the clock of the test machine
        // must lie between them.
        cert = crypto->generate_self_signed_certificate(key, "CN=localhost,O=Vexel Tests,C=IT", "20200101000000",
                                                        "20400101000000");
        ASSERT_TRUE(cert.is_valid());
        const std::string dir = std::string(getenv("HOME") ? getenv("HOME") : "/tmp");
        key_path = dir + "/tls_test.key";
        cert_path = dir + "/tls_test.crt";
        ASSERT_EQ(key->save(String(key_path.c_str())), OK);
        ASSERT_EQ(cert->save(String(cert_path.c_str())), OK);
    }
    // The references are static, so without this they would be released only at program exit,
    // after the test environments have been torn down.
    static void TearDownTestSuite() {
        key.unref();
        cert.unref();
    }

    uint32_t saved_timeout = 0;
    void SetUp() override {
        LoopbackTest::SetUp();
        // Taken before the test body runs, so a test may lower the timeout and return early on a
        // failed assertion: TearDown still puts the old value back.
        saved_timeout = StreamPeerMbedTLS::blocking_timeout_msec;
    }
    void TearDown() override {
        StreamPeerMbedTLS::blocking_timeout_msec = saved_timeout;
        LoopbackTest::TearDown();
    }

    // openssl s_server answering every line reversed, on a free port; 0 when none started.
    uint16_t start_server(ChildProcess &r_server) {
        // A random port may already be in use, so up to ten are tried, and stop() ends the child
        // of the last attempt before the next start. s_server prints ACCEPT once it listens, so a
        // port is returned only when a client can connect. With -naccept 1 the server takes a
        // single connection, so every connection needs a server of its own.
        for (int attempt = 0; attempt < 10; ++attempt) {
            uint16_t port = random_port();
            ChildProcess &server = r_server;
            server.stop();
            server.start({"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert", cert_path,
                          "-key", key_path, "-rev", "-naccept", "1"});
            if (server.wait_for_output("ACCEPT", 5000)) {
                return port;
            }
        }
        return 0;
    }

    Ref<StreamPeerTCP> connect_tcp(uint16_t p_port) {
        Ref<StreamPeerTCP> tcp;
        tcp.instance();
        EXPECT_EQ(tcp->connect_to_host(IP_Address("127.0.0.1"), p_port), OK);
        // The connection may still be in progress when connect_to_host returns OK. The TLS
        // handshake needs an established one, hence the wait.
        EXPECT_TRUE(wait_until([&] { return tcp->get_status() == StreamPeerTCP::STATUS_CONNECTED; }));
        return tcp;
    }

    static Ref<StreamPeerSSL> make_tls() { return Ref<StreamPeerSSL>(StreamPeerSSL::create()); }
};

Ref<CryptoKey> TlsTest::key;
Ref<X509Certificate> TlsTest::cert;
std::string TlsTest::key_path;
std::string TlsTest::cert_path;

TEST_F(TlsTest, AClientTrustingTheCertificateTalksToOpenssl) {
    ChildProcess server;
    uint16_t port = start_server(server);
    ASSERT_NE(port, 0);
    Ref<StreamPeerSSL> tls = make_tls();
    ASSERT_TRUE(tls.is_valid());
    // The certificate is self-signed, so it is its own issuer: passing it as the trusted one is
    // enough for the chain to verify, and "localhost" matches its common name.
    ASSERT_EQ(tls->connect_to_stream(connect_tcp(port), true, "localhost", cert), OK);
    EXPECT_EQ(tls->get_status(), StreamPeerSSL::STATUS_CONNECTED);
    const std::string line = "hello tls\n";
    ASSERT_EQ(tls->put_data(reinterpret_cast<const uint8_t *>(line.data()), int(line.size())), OK);
    // The line has 9 characters before its newline. The server reverses those and keeps the
    // newline last, so reading 9 bytes gives the whole reversed text and leaves the newline
    // unread.
    uint8_t reply[9] = {};
    ASSERT_EQ(tls->get_data(reply, 9), OK);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(reply), 9), "slt olleh");
    tls->disconnect_from_stream();
    EXPECT_EQ(tls->get_status(), StreamPeerSSL::STATUS_DISCONNECTED);
}

TEST_F(TlsTest, CertificatesAreCheckedByDefault) {
    // The two rows separate the two checks: the first fails for want of a trusted certificate, the
    // second trusts the certificate but asks for a name it does not carry.
    struct Case {
        const char *name;
        bool trust_the_certificate;
        const char *host;
    } cases[] = {
        {"self-signed, not trusted", false, "localhost"},
        {"trusted, another host name", true, "another.example"},
    };
    for (const Case &c : cases) {
        ChildProcess server;
        uint16_t port = start_server(server);
        ASSERT_NE(port, 0);
        Ref<StreamPeerSSL> tls = make_tls();
        ReportCounter reports;
        // validate is the default: not given here.
        Error err = c.trust_the_certificate ? tls->connect_to_stream(connect_tcp(port), true, c.host, cert)
                                            : tls->connect_to_stream(connect_tcp(port));
        EXPECT_EQ(err, FAILED) << c.name;
        // This status does not stand for wrong names alone: the untrusted certificate ends in it
        // too, and so does the handshake that times out in a later test.
        EXPECT_EQ(tls->get_status(), StreamPeerSSL::STATUS_ERROR_HOSTNAME_MISMATCH) << c.name;
        EXPECT_GE(reports.count(), 1) << c.name;
    }
}

TEST_F(TlsTest, AServerServesOpensslClients) {
    Ref<TCP_Server> listener;
    listener.instance();
    uint16_t port = bind_any_port([&](uint16_t p_port) { return listener->listen(p_port, IP_Address("127.0.0.1")); });
    ASSERT_NE(port, 0);
    ChildProcess client;
    // The client trusts the certificate file as its authority, and -verify_return_error makes it
    // break off the handshake when the check fails. A completed handshake therefore shows that
    // openssl accepted the certificate sent by accept_stream.
    ASSERT_TRUE(client.start({"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(port), "-servername",
                              "localhost", "-CAfile", cert_path, "-verify_return_error", "-quiet"}));
    ASSERT_TRUE(wait_until([&] { return listener->is_connection_available(); }));
    Ref<StreamPeerTCP> accepted = listener->take_connection();
    Ref<StreamPeerSSL> tls = make_tls();
    ASSERT_EQ(tls->accept_stream(accepted, key, cert), OK);
    EXPECT_EQ(tls->get_status(), StreamPeerSSL::STATUS_CONNECTED);
    client.write_input("ping\n");
    uint8_t got[5] = {};
    // get_data waits until all 5 bytes are there: "ping" and its newline.
    ASSERT_EQ(tls->get_data(got, 5), OK);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(got), 5), "ping\n");
    const std::string answer = "pong from vexel\n";
    ASSERT_EQ(tls->put_data(reinterpret_cast<const uint8_t *>(answer.data()), int(answer.size())), OK);
    EXPECT_TRUE(client.wait_for_output("pong from vexel"));
    tls->disconnect_from_stream();
}

TEST_F(TlsTest, ASilentPeerEndsTheBlockingHandshakeAfterTheTimeout) {
    Ref<TCP_Server> listener;
    listener.instance();
    uint16_t port = bind_any_port([&](uint16_t p_port) { return listener->listen(p_port, IP_Address("127.0.0.1")); });
    ASSERT_NE(port, 0);
    // The system completes the TCP connection for a listening socket, so this succeeds before
    // take_connection is called.
    Ref<StreamPeerTCP> tcp = connect_tcp(port);
    ASSERT_TRUE(wait_until([&] { return listener->is_connection_available(); }));
    // The reference must live to the end of the test. Dropping it would close the socket, and the
    // handshake would then fail through the lost connection instead of the timeout.
    Ref<StreamPeerTCP> silent = listener->take_connection(); // accepts and never answers
    // Must be set before connect_to_stream, which blocks for the whole handshake; 200 ms keeps the
    // test short.
    StreamPeerMbedTLS::blocking_timeout_msec = 200;
    Ref<StreamPeerSSL> tls = make_tls();
    ReportCounter reports;
    EXPECT_EQ(tls->connect_to_stream(tcp, true, "localhost", cert), FAILED);
    EXPECT_EQ(tls->get_status(), StreamPeerSSL::STATUS_ERROR_HOSTNAME_MISMATCH);
    ASSERT_GE(reports.count(), 1);
    // The status is shared with other failures, so the text of the first report is what proves
    // that the timeout ended the handshake.
    EXPECT_EQ(reports.error(0), "TLS handshake timed out.");
}

TEST_F(TlsTest, StreamsRefuseWorkWhileDisconnected) {
    Ref<StreamPeerSSL> tls = make_tls();
    ReportCounter reports;
    uint8_t byte = 0;
    int moved = 0;
    EXPECT_EQ(tls->put_partial_data(&byte, 1, moved), ERR_UNCONFIGURED);
    EXPECT_EQ(tls->get_data(&byte, 1), ERR_UNCONFIGURED);
    EXPECT_EQ(tls->get_available_bytes(), 0);
    EXPECT_EQ(tls->connect_to_stream(Ref<StreamPeer>()), ERR_INVALID_PARAMETER);
    tls->disconnect_from_stream(); // silent
    // The four refused calls report once each. get_available_bytes is among them, although its
    // result of 0 looks like an ordinary answer.
    EXPECT_EQ(reports.count(), 4);
}

TEST_F(TlsTest, KeysAndCertificatesRoundTripThroughFiles) {
    Ref<CryptoKey> loaded(CryptoKey::create());
    ASSERT_EQ(loaded->load(String(key_path.c_str())), OK);
    EXPECT_FALSE(loaded->is_public_only());
    // Equal text on both sides shows that the whole key came back from the file, not just that
    // something loaded.
    EXPECT_EQ(loaded->save_to_string(), key->save_to_string());
    Ref<X509Certificate> chain(X509Certificate::create());
    ASSERT_EQ(chain->load(String(cert_path.c_str())), OK);

    // A failed save keeps the old file: here the folder of the target does not exist.
    ReportCounter reports;
    EXPECT_NE(key->save("/nonexistent-folder/k.key"), OK);
    // A self-signed certificate with a bad validity is refused, not returned empty.
    Ref<Crypto> crypto(Crypto::create());
    // "2020" is too short for the 14-digit form, while the name and the end date are acceptable,
    // so the start date is what gets refused.
    EXPECT_TRUE(crypto->generate_self_signed_certificate(key, "CN=x", "2020", "20400101000000").is_null());
    // A file that does not load gives no resource and sets the error.
    Error err = OK;
    // err starts as OK, so any other value afterwards was set by the loader.
    EXPECT_TRUE(ResourceLoader::load("/nonexistent-folder/missing.crt", "", false, &err).is_null());
    EXPECT_NE(err, OK);
}

} // namespace
