// 64 MB through a TLS stream (the engine's StreamPeerSSL over mbed TLS, both ends in this thread)
// beside the same 64 MB through the plain TCP stream underneath, on 127.0.0.1. The TCP side
// neither encrypts nor authenticates, so it is labelled as different work: its ratio is the cost
// of TLS over bare TCP, not a like-for-like comparison.

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "core/io/stream_peer_ssl.h"
#include "core/io/stream_peer_tcp.h"
#include "core/io/tcp_server.h"
#include "core/register_core_types.h"
#include "drivers/unix/net_socket_posix.h"
#include "modules/mbedtls/register_types.h"

namespace {

// Times a fixed amount of data sent one way through a connected stream pair, once over TLS and
// once over plain TCP. A single Pairs object, built on first use, opens both loopback connections
// through one listener and runs the TLS handshake over the second; both benchmarks share it and
// skip unless it is ready. Since one thread plays both ends, handshaking and pumping alternate
// between the sides instead of waiting on one.
constexpr int kChunk = 16 * 1024;
constexpr int64_t kTotal = 64 * 1024 * 1024;

struct Pairs {
    Ref<TCP_Server> server;
    Ref<StreamPeerTCP> plain_client, plain_server;
    Ref<StreamPeerTCP> tls_tcp_client, tls_tcp_server;
    // Declared after the TCP streams they run on, so destruction releases them first.
    Ref<StreamPeerSSL> tls_client, tls_server;
    // Stays false after any failed setup step, so a TLS failure makes the plain TCP benchmark skip
    // as well.
    bool ready = false;

    // r_server must come in null, since the loop accepts a connection only while it is. Finishing
    // one pair before starting the next keeps each accepted socket matched to its own client on
    // the shared listener.
    bool connect(uint16_t p_port, Ref<StreamPeerTCP> &r_client, Ref<StreamPeerTCP> &r_server) {
        r_client.instance();
        if (r_client->connect_to_host(IP_Address("127.0.0.1"), p_port) != OK) {
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while ((r_server.is_null() || r_client->get_status() != StreamPeerTCP::STATUS_CONNECTED) &&
               std::chrono::steady_clock::now() < deadline) {
            if (r_server.is_null() && server->is_connection_available()) {
                r_server = server->take_connection();
            }
        }
        return r_server.is_valid() && r_client->get_status() == StreamPeerTCP::STATUS_CONNECTED;
    }

    Pairs() {
        register_core_types();
        register_mbedtls_types();
        NetSocketPosix::make_default();
        server.instance();
        std::mt19937 rng((uint32_t)std::random_device()());
        uint16_t port = 0;
        for (int i = 0; i < 50 && !port; ++i) {
            // Gives 20000 to 59999, which fits uint16_t. If listen fails, port stays 0 and another
            // number is tried, up to 50 times.
            const uint16_t p = uint16_t(20000 + rng() % 40000);
            port = server->listen(p, IP_Address("127.0.0.1")) == OK ? p : 0;
        }
        if (!port || !connect(port, plain_client, plain_server) || !connect(port, tls_tcp_client, tls_tcp_server)) {
            return;
        }
        Ref<Crypto> crypto(Crypto::create());
        Ref<CryptoKey> key = crypto->generate_rsa(2048);
        Ref<X509Certificate> cert = crypto->generate_self_signed_certificate(key, "CN=localhost", "20200101000000", "20400101000000");
        tls_client = Ref<StreamPeerSSL>(StreamPeerSSL::create());
        tls_server = Ref<StreamPeerSSL>(StreamPeerSSL::create());
        // A blocking handshake would wait for an answer that only this same thread can produce.
        tls_client->set_blocking_handshake_enabled(false);
        tls_server->set_blocking_handshake_enabled(false);
        // The client verifies its peer: the self-signed certificate doubles as its trusted one,
        // and the certificate's CN matches the host name given here.
        if (tls_client->connect_to_stream(tls_tcp_client, true, "localhost", cert) != OK ||
            tls_server->accept_stream(tls_tcp_server, key, cert) != OK) {
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (tls_client->get_status() == StreamPeerSSL::STATUS_HANDSHAKING &&
               std::chrono::steady_clock::now() < deadline) {
            tls_client->poll();
            tls_server->poll();
        }
        ready = tls_client->get_status() == StreamPeerSSL::STATUS_CONNECTED;
    }
};

Pairs &pairs() {
    static Pairs p;
    return p;
}

// Moves kTotal bytes from p_from to p_to in chunks, reading as it goes.
bool pump(StreamPeer *p_from, StreamPeer *p_to) {
    // All payload bytes are equal, so after a partial send the next one can start again at the
    // front of out without tracking an offset.
    std::vector<uint8_t> out(kChunk, 0xA5), in(kChunk);
    int64_t sent = 0, received = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (received < kTotal) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // Once everything is sent the loop only reads. A send may take fewer bytes than offered,
        // so sent grows by moved, not size; with 100 bytes left, size is 100.
        if (sent < kTotal) {
            int moved = 0;
            int size = int(kTotal - sent < kChunk ? kTotal - sent : kChunk);
            if (p_from->put_partial_data(out.data(), size, moved) != OK) {
                return false;
            }
            sent += moved;
        }
        int got = 0;
        if (p_to->get_partial_data(in.data(), kChunk, got) != OK) {
            return false;
        }
        received += got;
    }
    // Exactly kTotal bytes went in and came out, so nothing is left in the stream to be counted by
    // the next call.
    return true;
}

void BM_Tls(benchmark::State &state) {
    // The first call builds the pairs, which keeps key generation and handshake outside the timed
    // loop.
    Pairs &p = pairs();
    if (!p.ready) {
        state.SkipWithError("the TLS pair did not connect");
        return;
    }
    for (auto _ : state) {
        if (!pump(p.tls_client.ptr(), p.tls_server.ptr())) {
            state.SkipWithError("the transfer failed");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kTotal);
}

void BM_Tcp(benchmark::State &state) {
    Pairs &p = pairs();
    if (!p.ready) {
        state.SkipWithError("the TCP pair did not connect");
        return;
    }
    for (auto _ : state) {
        if (!pump(p.plain_client.ptr(), p.plain_server.ptr())) {
            state.SkipWithError("the transfer failed");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kTotal);
    state.SetLabel("different work: plain TCP, no encryption or record framing");
}

} // namespace

BENCHMARK(BM_Tls)->Name("vexel/stream_64MB")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Tcp)->Name("std/stream_64MB")->Unit(benchmark::kMillisecond)->Iterations(2);
