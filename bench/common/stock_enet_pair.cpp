/*
 * Connects ENet hosts over the loopback address inside one process, either one client and a server
 * or a server with many clients, and pushes packets through them for timing. ENet has no thread of
 * its own, so handshakes, sends and acknowledgements move only while the loops here service both
 * ends in turn. A create function returns a connected object or null, the transfer and burst
 * functions need such an object, and destroy closes the hosts and then the library.
 */
#include "bench/common/stock_enet_pair.h"

#include <chrono>
#include <vector>

#include <enet/enet.h>

struct StockENetPair {
    ENetHost *server = nullptr;
    ENetHost *client = nullptr;
    // Lives inside the client host and stands for the server there, so it is never freed on its
    // own.
    ENetPeer *peer = nullptr;
};

StockENetPair *stock_enet_pair_create() {
    if (enet_initialize() != 0) {
        return nullptr;
    }
    StockENetPair *pair = new StockENetPair;
    ENetAddress address;
    enet_address_set_host(&address, "127.0.0.1");
    // Port 0 lets the system pick a free port, which is why the bound address is read back from
    // the socket before connecting.
    address.port = 0;
    pair->server = enet_host_create(&address, 4, 2, 0, 0);
    pair->client = enet_host_create(nullptr, 1, 2, 0, 0);
    if (!pair->server || !pair->client) {
        // Works on a half-made pair, since the members start as null and destroy skips a null
        // host.
        stock_enet_pair_destroy(pair);
        return nullptr;
    }
    ENetAddress bound;
    enet_socket_get_address(pair->server->socket, &bound);
    enet_address_set_host(&bound, "127.0.0.1");
    pair->peer = enet_host_connect(pair->client, &bound, 2, 0);
    bool client_up = false, server_up = false;
    ENetEvent event;
    // Both ends must report the connect. The client is polled without waiting and the server waits
    // up to 1 ms, so 5,000 idle rounds give up after about 5 seconds.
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
    // Balances the enet_initialize in create, and comes last because the hosts still hold sockets
    // until they are destroyed.
    enet_deinitialize();
}

// Sending only queues packets on the client's peer; servicing the client puts them on the wire and
// takes in acknowledgements. Without the reliable flag a packet may be lost, and the count then
// stays short until the deadline returns false.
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

struct StockENetStar {
    ENetHost *server = nullptr;
    std::vector<ENetHost *> clients;
    std::vector<ENetPeer *> peers; // each client's peer for the server
};

void stock_enet_star_destroy(StockENetStar *p_star) {
    if (!p_star) {
        return;
    }
    for (ENetHost *client : p_star->clients) {
        enet_host_destroy(client);
    }
    if (p_star->server) {
        enet_host_destroy(p_star->server);
    }
    delete p_star;
    enet_deinitialize();
}

// Services every host once; receives go to p_on_receive (the host, the event), then are freed.
template <typename F>
static void stock_service_all(StockENetStar *p_star, F p_on_receive) {
    ENetEvent event;
    ENetHost *hosts_first = p_star->server;
    // Index 0 is the server and index i is client i - 1, so three clients take rounds 0 to 3. Each
    // host is drained before the next gets its turn.
    for (size_t i = 0; i <= p_star->clients.size(); ++i) {
        ENetHost *host = i == 0 ? hosts_first : p_star->clients[i - 1];
        while (enet_host_service(host, &event, 0) > 0) {
            p_on_receive(host, event);
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                enet_packet_destroy(event.packet);
            }
        }
    }
}

StockENetStar *stock_enet_star_create(int p_peers) {
    if (enet_initialize() != 0) {
        return nullptr;
    }
    StockENetStar *star = new StockENetStar;
    ENetAddress address;
    enet_address_set_host(&address, "127.0.0.1");
    address.port = 0;
    star->server = enet_host_create(&address, size_t(p_peers), 1, 0, 0);
    if (!star->server) {
        stock_enet_star_destroy(star);
        return nullptr;
    }
    ENetAddress bound;
    enet_socket_get_address(star->server->socket, &bound);
    enet_address_set_host(&bound, "127.0.0.1");
    for (int i = 0; i < p_peers; ++i) {
        ENetHost *client = enet_host_create(nullptr, 1, 1, 0, 0);
        if (!client) {
            stock_enet_star_destroy(star);
            return nullptr;
        }
        // Stored before connecting, so that destroy finds this host if a later client fails.
        star->clients.push_back(client);
        star->peers.push_back(enet_host_connect(client, &bound, 1, 0));
    }
    // A connection raises one connect event at each end, so 3 clients must give 6.
    int connects = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (connects < 2 * p_peers && std::chrono::steady_clock::now() < deadline) {
        stock_service_all(star, [&](ENetHost *, ENetEvent &p_event) { connects += p_event.type == ENET_EVENT_TYPE_CONNECT; });
    }
    if (connects < 2 * p_peers) {
        stock_enet_star_destroy(star);
        return nullptr;
    }
    return star;
}

double stock_enet_star_burst(StockENetStar *p_star, size_t p_size, int p_count) {
    std::vector<uint8_t> data(p_size, 0x5A);
    // Started before the queueing, so the result includes the time spent making packets.
    const auto start = std::chrono::steady_clock::now();
    for (ENetPeer *peer : p_star->peers) {
        for (int i = 0; i < p_count; ++i) {
            enet_peer_send(peer, 0, enet_packet_create(data.data(), data.size(), ENET_PACKET_FLAG_RELIABLE));
        }
    }
    const int expected = p_count * int(p_star->peers.size());
    int echoed = 0;
    const auto deadline = start + std::chrono::seconds(60);
    while (echoed < expected) {
        if (std::chrono::steady_clock::now() > deadline) {
            return -1.0;
        }
        stock_service_all(p_star, [&](ENetHost *p_host, ENetEvent &p_event) {
            if (p_event.type != ENET_EVENT_TYPE_RECEIVE) {
                return;
            }
            // An arrival at a client is a finished echo. An arrival at the server goes back to its
            // sender as a new packet, because stock_service_all frees the received one after this
            // callback.
            if (p_host != p_star->server) {
                ++echoed;
                return;
            }
            enet_peer_send(p_event.peer, 0,
                           enet_packet_create(p_event.packet->data, p_event.packet->dataLength, ENET_PACKET_FLAG_RELIABLE));
        });
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
