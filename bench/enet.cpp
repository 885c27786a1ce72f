// The engine's ENet beside stock ENet 1.3 (Debian's libenet) doing the same work on 127.0.0.1 in
// one thread: between two hosts, 100,000 reliable 64-byte packets, and 1,000 reliable packets of
// 64 KB (48 fragments each); and a burst into one server from 100 client hosts at once, each
// queueing 50 reliable packets that the server echoes back (timed from the first send to the last
// echo, on the monotonic clock, with fresh hosts each time). The burst loses datagrams to the
// server's socket buffer, so it shows the buffer size the host asks for. Each "vexel/<case>" has a
// "std/<case>" twin; the ratios print at the end.

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "bench/common/stock_enet_pair.h"
#include "core/register_core_types.h"
#include "drivers/unix/net_socket_posix.h"
#include "modules/enet/enet.h"
#include "modules/enet/enet_socket.h"

namespace {

// Drives ENet hosts over loopback by polling them in turn with a zero timeout, so one thread can
// play both ends without blocking. The throughput cases share one connected pair, built on first
// use and kept until the program ends, while each burst iteration builds and destroys its own star
// of hosts. Building the pair also registers the engine core and the socket class, so the burst
// runner asks for it before it makes a star. A failed setup or a timeout comes back as a flag, a
// null or a negative time, which the runners turn into a skipped benchmark.
struct VexelPair {
    ENetHost *server = nullptr;
    ENetHost *client = nullptr;
    ENetPeer *peer = nullptr;
    bool ready = false;

    VexelPair() {
        register_core_types();
        NetSocketPosix::make_default();
        std::mt19937 rng((uint32_t)std::random_device()());
        // Tries up to 50 random ports from 20000 to 59999, since a port may be taken. The client
        // is made only once a server exists, so peer stays null when no port could be bound.
        for (int i = 0; i < 50 && !server; ++i) {
            ENetAddress address;
            enet_address_set_ip(address, IP_Address("127.0.0.1"));
            address.port = uint16_t(20000 + rng() % 40000);
            // Room for 4 peers with 2 channels each; the two zeros leave incoming and outgoing
            // bandwidth unlimited.
            server = enet_host_create(&address, 4, 2, 0, 0);
            if (server) {
                client = enet_host_create(nullptr, 1, 2, 0, 0);
                peer = enet_host_connect(client, &address, 2, 0);
            }
        }
        if (!peer) {
            return;
        }
        bool client_up = false, server_up = false;
        ENetEvent event;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The handshake needs both hosts serviced in turn, and each end reports its own connect
        // event. The pair counts as ready only when both have arrived within five seconds.
        while (!(client_up && server_up) && std::chrono::steady_clock::now() < deadline) {
            while (enet_host_service(client, &event, 0) > 0) {
                client_up |= event.type == ENET_EVENT_TYPE_CONNECT;
            }
            while (enet_host_service(server, &event, 0) > 0) {
                server_up |= event.type == ENET_EVENT_TYPE_CONNECT;
            }
        }
        ready = client_up && server_up;
    }

    // Queues all the packets first, then services both hosts until the server has received p_count
    // of them. Returns false after 60 seconds. It needs a pair whose ready is true, because peer
    // is used unchecked.
    bool transfer(size_t p_size, int p_count, uint32_t p_flags) {
        std::vector<uint8_t> data(p_size, 0x5A);
        for (int i = 0; i < p_count; ++i) {
            (void)enet_peer_send(peer, 0, enet_packet_create(data.data(), data.size(), p_flags));
        }
        int received = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        ENetEvent event;
        while (received < p_count) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            // Servicing the client is what sends its queued packets and takes in the
            // acknowledgements; without it the server would wait for nothing.
            while (enet_host_service(client, &event, 0) > 0) {
                if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                    enet_packet_destroy(event.packet);
                }
            }
            while (enet_host_service(server, &event, 0) > 0) {
                if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                    ++received;
                    // A received packet belongs to the caller of enet_host_service, so it has to
                    // be destroyed here or it would leak.
                    enet_packet_destroy(event.packet);
                }
            }
        }
        return true;
    }
};

// A server with many client hosts, as stock_enet_star_* does it with stock ENet.
struct VexelStar {
    ENetHost *server = nullptr;
    std::vector<ENetHost *> clients;
    std::vector<ENetPeer *> peers;

    template <typename F>
    void service_all(F p_on_receive) {
        ENetEvent event;
        for (size_t i = 0; i <= clients.size(); ++i) {
            // Index 0 is the server and index i is client i - 1, so 100 clients make 101 hosts a
            // round.
            ENetHost *host = i == 0 ? server : clients[i - 1];
            while (enet_host_service(host, &event, 0) > 0) {
                p_on_receive(host, event);
                // The packet is destroyed after the callback returns, so a callback must neither
                // destroy it nor keep a pointer to its data.
                if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                    enet_packet_destroy(event.packet);
                }
            }
        }
    }

    // Binds the server, starts all the connections, then services the hosts until they are up. The
    // server must allow p_peers connections, one for each client host.
    explicit VexelStar(int p_peers) {
        std::mt19937 rng((uint32_t)std::random_device()());
        ENetAddress address;
        enet_address_set_ip(address, IP_Address("127.0.0.1"));
        for (int i = 0; i < 50 && !server; ++i) {
            address.port = uint16_t(20000 + rng() % 40000);
            server = enet_host_create(&address, size_t(p_peers), 1, 0, 0);
        }
        if (!server) {
            return;
        }
        for (int i = 0; i < p_peers; ++i) {
            clients.push_back(enet_host_create(nullptr, 1, 1, 0, 0));
            peers.push_back(enet_host_connect(clients.back(), &address, 1, 0));
        }
        int connects = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // A connection raises one event at the client and one at the server, so 100 peers are
        // complete at 200 events.
        while (connects < 2 * p_peers && std::chrono::steady_clock::now() < deadline) {
            service_all([&](ENetHost *, ENetEvent &p_event) { connects += p_event.type == ENET_EVENT_TYPE_CONNECT; });
        }
        if (connects < 2 * p_peers) {
            // An empty peers list is how ready() learns of an incomplete setup. The clients stay
            // listed so that the destructor can still destroy them.
            peers.clear();
        }
    }
    // Peers live inside their hosts, so destroying the hosts is enough and the pointers in peers
    // are not freed separately.
    ~VexelStar() {
        for (ENetHost *client : clients) {
            enet_host_destroy(client);
        }
        enet_host_destroy(server);
    }

    bool ready() const { return server && !peers.empty(); }

    // Seconds from the first send to the last echo; negative when not all were back in 60 s.
    double burst(size_t p_size, int p_count) {
        std::vector<uint8_t> data(p_size, 0x5A);
        const auto start = std::chrono::steady_clock::now();
        // All the packets are queued before any host is serviced, which is what lets the clients'
        // traffic reach the server as one burst. The clock is already running, so queueing is part
        // of the result.
        for (ENetPeer *peer : peers) {
            for (int i = 0; i < p_count; ++i) {
                (void)enet_peer_send(peer, 0, enet_packet_create(data.data(), data.size(), ENET_PACKET_FLAG_RELIABLE));
            }
        }
        // With 100 peers and 50 packets each, 5,000 echoes must return.
        const int expected = p_count * int(peers.size());
        int echoed = 0;
        const auto deadline = start + std::chrono::seconds(60);
        while (echoed < expected) {
            if (std::chrono::steady_clock::now() > deadline) {
                return -1.0;
            }
            service_all([&](ENetHost *p_host, ENetEvent &p_event) {
                if (p_event.type != ENET_EVENT_TYPE_RECEIVE) {
                    return;
                }
                // The receiving host tells the direction: a packet at a client is a finished echo,
                // and one at the server still has to be sent back to the peer it came from.
                if (p_host != server) {
                    ++echoed;
                    return;
                }
                (void)enet_peer_send(p_event.peer, 0,
                                     enet_packet_create(p_event.packet->data, p_event.packet->dataLength,
                                                        ENET_PACKET_FLAG_RELIABLE));
            });
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

// The static is constructed on the first call, handshake included, and later calls reuse the same
// connection.
VexelPair &vexel_pair() {
    static VexelPair pair;
    return pair;
}

// A null result is kept as well, so a failed connection is not tried again by the next stock case.
StockENetPair *stock_pair() {
    static StockENetPair *pair = stock_enet_pair_create();
    return pair;
}

void run_vexel(benchmark::State &state, size_t p_size, int p_count) {
    VexelPair &pair = vexel_pair();
    if (!pair.ready) {
        state.SkipWithError("the engine's ENet hosts did not connect");
        return;
    }
    for (auto _ : state) {
        // The 1 is ENet's reliable flag; transfer() waits for every packet, so a lost one must be
        // sent again.
        if (!pair.transfer(p_size, p_count, 1)) {
            state.SkipWithError("packets went missing");
            return;
        }
    }
    // Counts payload only, in one direction: 64 bytes times 100,000 packets is 6.4 MB an
    // iteration. The cast comes first so that the product is computed in 64 bits.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p_size) * p_count);
}

void run_stock(benchmark::State &state, size_t p_size, int p_count) {
    StockENetPair *pair = stock_pair();
    if (!pair) {
        state.SkipWithError("the stock ENet hosts did not connect");
        return;
    }
    for (auto _ : state) {
        if (!stock_enet_pair_transfer(pair, p_size, p_count, 1)) {
            state.SkipWithError("packets went missing");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p_size) * p_count);
}

const int BURST_PEERS = 100;
const int BURST_PACKETS = 50;

void run_vexel_burst(benchmark::State &state, size_t p_size) {
    // Called for what its construction sets up; the pair itself takes no part in the burst, so its
    // ready flag is not checked.
    vexel_pair(); // the core and the POSIX sockets
    for (auto _ : state) {
        // Connecting and tearing down the 101 hosts happen inside the loop but stay out of the
        // result, because only the time burst() returns is reported.
        VexelStar star(BURST_PEERS);
        if (!star.ready()) {
            state.SkipWithError("the engine's ENet hosts did not connect");
            return;
        }
        const double seconds = star.burst(p_size, BURST_PACKETS);
        if (seconds < 0) {
            state.SkipWithError("echoes went missing");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

void run_stock_burst(benchmark::State &state, size_t p_size) {
    for (auto _ : state) {
        StockENetStar *star = stock_enet_star_create(BURST_PEERS);
        if (!star) {
            state.SkipWithError("the stock ENet hosts did not connect");
            return;
        }
        const double seconds = stock_enet_star_burst(star, p_size, BURST_PACKETS);
        // Destroyed before the result is checked, so the timeout path releases the hosts too.
        stock_enet_star_destroy(star);
        if (seconds < 0) {
            state.SkipWithError("echoes went missing");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_VexelReliableSmall(benchmark::State &state) {
    run_vexel(state, 64, 100000);
}
void BM_StockReliableSmall(benchmark::State &state) {
    run_stock(state, 64, 100000);
}
void BM_VexelFragmented(benchmark::State &state) {
    run_vexel(state, 64 * 1024, 1000);
}
void BM_StockFragmented(benchmark::State &state) {
    run_stock(state, 64 * 1024, 1000);
}

void BM_VexelBurst64(benchmark::State &state) {
    run_vexel_burst(state, 64);
}
void BM_StockBurst64(benchmark::State &state) {
    run_stock_burst(state, 64);
}
// Four times the payload with the same packet count: 5,000 packets carry 1.28 MB each way instead
// of 320,000 bytes.
void BM_VexelBurst256(benchmark::State &state) {
    run_vexel_burst(state, 256);
}
void BM_StockBurst256(benchmark::State &state) {
    run_stock_burst(state, 256);
}

} // namespace

// The iteration count is fixed at 3, so the library does not search for one by itself with these
// long passes.
BENCHMARK(BM_VexelReliableSmall)->Name("vexel/reliable_64B_x100000")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StockReliableSmall)->Name("std/reliable_64B_x100000")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_VexelFragmented)->Name("vexel/fragmented_64KB_x1000")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StockFragmented)->Name("std/fragmented_64KB_x1000")->Unit(benchmark::kMillisecond)->Iterations(3);
// Manual time makes the library use the seconds given to SetIterationTime in place of its own
// clock, which would include the connecting.
BENCHMARK(BM_VexelBurst64)->Name("vexel/burst_100peers_x50_64B")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StockBurst64)->Name("std/burst_100peers_x50_64B")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_VexelBurst256)->Name("vexel/burst_100peers_x50_256B")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StockBurst256)->Name("std/burst_100peers_x50_256B")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
