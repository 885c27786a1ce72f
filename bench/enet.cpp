// The engine's ENet beside stock ENet 1.3 (Debian's libenet) doing the same work between two hosts
// on 127.0.0.1 in one thread: 100,000 reliable 64-byte packets, and 1,000 reliable packets of
// 64 KB (48 fragments each). Each "vexel/<case>" has a "std/<case>" twin; the ratios print at the end.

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

struct VexelPair {
    ENetHost *server = nullptr;
    ENetHost *client = nullptr;
    ENetPeer *peer = nullptr;
    bool ready = false;

    VexelPair() {
        register_core_types();
        NetSocketPosix::make_default();
        std::mt19937 rng((uint32_t)std::random_device()());
        for (int i = 0; i < 50 && !server; ++i) {
            ENetAddress address;
            enet_address_set_ip(address, IP_Address("127.0.0.1"));
            address.port = uint16_t(20000 + rng() % 40000);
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
            while (enet_host_service(client, &event, 0) > 0) {
                if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                    enet_packet_destroy(event.packet);
                }
            }
            while (enet_host_service(server, &event, 0) > 0) {
                if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                    ++received;
                    enet_packet_destroy(event.packet);
                }
            }
        }
        return true;
    }
};

VexelPair &vexel_pair() {
    static VexelPair pair;
    return pair;
}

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
        if (!pair.transfer(p_size, p_count, 1)) {
            state.SkipWithError("packets went missing");
            return;
        }
    }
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

} // namespace

BENCHMARK(BM_VexelReliableSmall)->Name("vexel/reliable_64B_x100000")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StockReliableSmall)->Name("std/reliable_64B_x100000")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_VexelFragmented)->Name("vexel/fragmented_64KB_x1000")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StockFragmented)->Name("std/fragmented_64KB_x1000")->Unit(benchmark::kMillisecond)->Iterations(3);
