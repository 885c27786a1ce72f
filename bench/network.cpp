// Loopback traffic through the engine's peers beside the plain system calls on sockets of the same
// kind: TCP bytes through StreamPeerTCP against send/recv, and UDP datagrams through PacketPeerUDP
// against sendto/recvfrom. Each "vexel/<case>" has a "std/<case>" twin; the ratios print at the end.
// Only 127.0.0.1 is used.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "core/io/packet_peer_udp.h"
#include "core/io/stream_peer_tcp.h"
#include "core/io/tcp_server.h"
#include "core/register_core_types.h"
#include "drivers/unix/net_socket_posix.h"

namespace {

// Each chunk is written in full before the same thread reads any of it, so a chunk has to fit in
// the socket buffers; with a much larger one a blocking send would wait for a reader that never
// runs.
constexpr int kTcpChunk = 16 * 1024;
constexpr int kTcpChunksPerIteration = 64; // 1 MiB per iteration
constexpr int kUdpPayload = 64;

// Gives 20000 to 59999, since the remainder is at most 39999, so the result fits 16 bits and is
// never 0, which the callers use to mean that no port is bound yet.
uint16_t random_port() {
    static std::mt19937 rng((uint32_t)std::random_device()());
    return (uint16_t)(20000 + rng() % 40000);
}

// A connected TCP pair and a UDP pair of each kind, made once for the whole run.
struct Fixture {
    Ref<TCP_Server> server;
    Ref<StreamPeerTCP> tcp_client;
    Ref<StreamPeerTCP> tcp_server_side;
    Ref<PacketPeerUDP> udp_server;
    Ref<PacketPeerUDP> udp_client;
    int raw_tcp_client = -1;
    int raw_tcp_server_side = -1;
    int raw_udp_server = -1;
    int raw_udp_client = -1;
    // Holds port 0 until getsockname fills in the bound one, then serves as the sendto
    // destination.
    sockaddr_in raw_udp_address = {};
    bool ready = false;

    // Core types are registered before the first Ref is instanced, and the raw pairs are tried
    // only once the engine pairs are up. A failure leaves ready false, which each benchmark tests
    // before touching a peer.
    Fixture() {
        register_core_types();
        NetSocketPosix::make_default();
        ready = make_engine_pairs() && make_raw_pairs();
    }

    bool make_engine_pairs() {
        server.instance();
        uint16_t port = 0;
        // A failed listen leaves port at 0 and draws another number, up to 50 times; the first
        // success stores its port and ends the loop.
        for (int i = 0; i < 50 && !port; i++) {
            const uint16_t p = random_port();
            port = server->listen(p, IP_Address("127.0.0.1")) == OK ? p : 0;
        }
        tcp_client.instance();
        if (!port || tcp_client->connect_to_host(IP_Address("127.0.0.1"), port) != OK) {
            return false;
        }
        // Up to 3000 polls with a 1 ms sleep give the accept about three seconds. The client's own
        // status is polled separately below, because connect_to_host returning OK is not taken to
        // mean connected.
        for (int i = 0; i < 3000 && tcp_server_side.is_null(); i++) {
            tcp_server_side = server->take_connection();
            usleep(1000);
        }
        for (int i = 0; i < 3000 && tcp_client->get_status() != StreamPeerTCP::STATUS_CONNECTED; i++) {
            usleep(1000);
        }
        if (tcp_server_side.is_null() || tcp_server_side->get_status() != StreamPeerTCP::STATUS_CONNECTED) {
            return false;
        }
        tcp_client->set_no_delay(true);

        udp_server.instance();
        uint16_t udp_port = 0;
        for (int i = 0; i < 50 && !udp_port; i++) {
            const uint16_t p = random_port();
            udp_port = udp_server->listen(p, IP_Address("127.0.0.1"), 1 << 22) == OK ? p : 0;
        }
        udp_client.instance();
        return udp_port && udp_client->connect_to_host(IP_Address("127.0.0.1"), udp_port) == OK;
    }

    bool make_raw_pairs() {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        // sin_port stays 0, so bind lets the kernel pick a free port and getsockname writes it
        // back into address for the connect; no retry loop is needed here.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (listener < 0 || bind(listener, (sockaddr *)&address, sizeof(address)) != 0 || listen(listener, 1) != 0 ||
            getsockname(listener, (sockaddr *)&address, &length) != 0) {
            return false;
        }
        raw_tcp_client = socket(AF_INET, SOCK_STREAM, 0);
        // The kernel completes this blocking connect from the listen backlog, before accept is
        // called, which is why one thread can make both ends.
        if (connect(raw_tcp_client, (sockaddr *)&address, sizeof(address)) != 0) {
            return false;
        }
        raw_tcp_server_side = accept(listener, nullptr, nullptr);
        close(listener);
        const int one = 1;
        // Only the client end sends, so it alone gets TCP_NODELAY, as its engine twin does; a
        // short last segment then goes out without waiting for an acknowledgement.
        setsockopt(raw_tcp_client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));

        raw_udp_server = socket(AF_INET, SOCK_DGRAM, 0);
        raw_udp_address = {};
        raw_udp_address.sin_family = AF_INET;
        raw_udp_address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // getsockname reads the size and overwrites it, so it is set again before the second use.
        length = sizeof(raw_udp_address);
        const int buffer = 1 << 22;
        setsockopt(raw_udp_server, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer));
        if (bind(raw_udp_server, (sockaddr *)&raw_udp_address, sizeof(raw_udp_address)) != 0 ||
            getsockname(raw_udp_server, (sockaddr *)&raw_udp_address, &length) != 0) {
            return false;
        }
        raw_udp_client = socket(AF_INET, SOCK_DGRAM, 0);
        return raw_tcp_server_side >= 0 && raw_udp_client >= 0;
    }

    ~Fixture() {
        for (int fd : {raw_tcp_client, raw_tcp_server_side, raw_udp_server, raw_udp_client}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        // The Refs are dropped by hand because members are destroyed after this body, which would
        // be after unregister_core_types.
        server.unref();
        tcp_client.unref();
        tcp_server_side.unref();
        udp_server.unref();
        udp_client.unref();
        NetSocketPosix::cleanup();
        unregister_core_types();
    }
};

Fixture &fixture() {
    // Built by the first benchmark that runs, ahead of its timed loop, then shared by the others
    // and destroyed at exit.
    static Fixture f;
    return f;
}

void vexel_tcp_throughput(benchmark::State &state) {
    Fixture &f = fixture();
    if (!f.ready) {
        state.SkipWithError("no loopback pair");
        return;
    }
    std::vector<uint8_t> out(kTcpChunk, 0x5A);
    std::vector<uint8_t> in(kTcpChunk);
    for (auto _ : state) {
        for (int i = 0; i < kTcpChunksPerIteration; i++) {
            if (f.tcp_client->put_data(out.data(), kTcpChunk) != OK ||
                f.tcp_server_side->get_data(in.data(), kTcpChunk) != OK) {
                state.SkipWithError("transfer failed");
                return;
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * kTcpChunk * kTcpChunksPerIteration);
}
BENCHMARK(vexel_tcp_throughput)->Name("vexel/tcp_throughput")->Unit(benchmark::kMillisecond);

// Blocking send/recv of the same chunks on a raw pair.
void std_tcp_throughput(benchmark::State &state) {
    Fixture &f = fixture();
    if (!f.ready) {
        state.SkipWithError("no loopback pair");
        return;
    }
    std::vector<uint8_t> out(kTcpChunk, 0x5A);
    std::vector<uint8_t> in(kTcpChunk);
    for (auto _ : state) {
        for (int i = 0; i < kTcpChunksPerIteration; i++) {
            int sent = 0;
            // send may accept less than asked: after 10,000 of 16,384 bytes the next call starts
            // at offset 10,000 with 6,384 left.
            while (sent < kTcpChunk) {
                // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that
                // would end the process.
                const ssize_t n = send(f.raw_tcp_client, out.data() + sent, kTcpChunk - sent, MSG_NOSIGNAL);
                if (n <= 0) {
                    state.SkipWithError("send failed");
                    return;
                }
                sent += (int)n;
            }
            int got = 0;
            while (got < kTcpChunk) {
                const ssize_t n = recv(f.raw_tcp_server_side, in.data() + got, kTcpChunk - got, 0);
                // 0 means the peer closed the stream; it has to count as failure, or got would
                // stop growing and the loop would not end.
                if (n <= 0) {
                    state.SkipWithError("recv failed");
                    return;
                }
                got += (int)n;
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * kTcpChunk * kTcpChunksPerIteration);
}
BENCHMARK(std_tcp_throughput)->Name("std/tcp_throughput")->Unit(benchmark::kMillisecond);

// One datagram out and back in per iteration: send, then read it from the queue.
void vexel_udp_packets(benchmark::State &state) {
    Fixture &f = fixture();
    if (!f.ready) {
        state.SkipWithError("no loopback pair");
        return;
    }
    uint8_t payload[kUdpPayload] = {};
    for (auto _ : state) {
        if (f.udp_client->put_packet(payload, kUdpPayload) != OK) {
            state.SkipWithError("send failed");
            return;
        }
        const uint8_t *data = nullptr;
        int size = 0;
        // Polls without sleeping, so that no sleep is timed. get_packet points data at the payload
        // instead of filling a caller's buffer, unlike recvfrom in the twin.
        while (f.udp_server->get_packet(&data, size) != OK) {
        }
        benchmark::DoNotOptimize(data);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(vexel_udp_packets)->Name("vexel/udp_packets");

void std_udp_packets(benchmark::State &state) {
    Fixture &f = fixture();
    if (!f.ready) {
        state.SkipWithError("no loopback pair");
        return;
    }
    uint8_t payload[kUdpPayload] = {};
    // Larger than a UDP datagram can be, so recvfrom never truncates one.
    uint8_t in[65536];
    for (auto _ : state) {
        if (sendto(f.raw_udp_client, payload, kUdpPayload, 0, (const sockaddr *)&f.raw_udp_address,
                   sizeof(f.raw_udp_address)) != kUdpPayload) {
            state.SkipWithError("sendto failed");
            return;
        }
        sockaddr_storage from;
        socklen_t length = sizeof(from);
        benchmark::DoNotOptimize(recvfrom(f.raw_udp_server, in, sizeof(in), 0, (sockaddr *)&from, &length));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(std_udp_packets)->Name("std/udp_packets");

} // namespace
