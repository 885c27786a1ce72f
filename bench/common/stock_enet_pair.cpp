#include "bench/common/stock_enet_pair.h"

#include <chrono>
#include <vector>

#include <enet/enet.h>

struct StockENetPair {
    ENetHost *server = nullptr;
    ENetHost *client = nullptr;
    ENetPeer *peer = nullptr;
};

StockENetPair *stock_enet_pair_create() {
    if (enet_initialize() != 0) {
        return nullptr;
    }
    StockENetPair *pair = new StockENetPair;
    ENetAddress address;
    enet_address_set_host(&address, "127.0.0.1");
    address.port = 0;
    pair->server = enet_host_create(&address, 4, 2, 0, 0);
    pair->client = enet_host_create(nullptr, 1, 2, 0, 0);
    if (!pair->server || !pair->client) {
        stock_enet_pair_destroy(pair);
        return nullptr;
    }
    ENetAddress bound;
    enet_socket_get_address(pair->server->socket, &bound);
    enet_address_set_host(&bound, "127.0.0.1");
    pair->peer = enet_host_connect(pair->client, &bound, 2, 0);
    bool client_up = false, server_up = false;
    ENetEvent event;
    for (int i = 0; i < 5000 && !(client_up && server_up); ++i) {
        while (enet_host_service(pair->client, &event, 0) > 0) {
            client_up |= event.type == ENET_EVENT_TYPE_CONNECT;
        }
        while (enet_host_service(pair->server, &event, 1) > 0) {
            server_up |= event.type == ENET_EVENT_TYPE_CONNECT;
        }
    }
    if (!(client_up && server_up)) {
        stock_enet_pair_destroy(pair);
        return nullptr;
    }
    return pair;
}

void stock_enet_pair_destroy(StockENetPair *p_pair) {
    if (!p_pair) {
        return;
    }
    if (p_pair->client) {
        enet_host_destroy(p_pair->client);
    }
    if (p_pair->server) {
        enet_host_destroy(p_pair->server);
    }
    delete p_pair;
    enet_deinitialize();
}

bool stock_enet_pair_transfer(StockENetPair *p_pair, size_t p_size, int p_count, uint32_t p_flags) {
    std::vector<uint8_t> data(p_size, 0x5A);
    for (int i = 0; i < p_count; ++i) {
        enet_peer_send(p_pair->peer, 0, enet_packet_create(data.data(), data.size(), p_flags));
    }
    int received = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    ENetEvent event;
    while (received < p_count) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        while (enet_host_service(p_pair->client, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                enet_packet_destroy(event.packet);
            }
        }
        while (enet_host_service(p_pair->server, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                ++received;
                enet_packet_destroy(event.packet);
            }
        }
    }
    return true;
}
