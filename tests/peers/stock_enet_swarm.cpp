// Many stock ENet 1.3 clients (Debian's libenet) against one multiplayer server on 127.0.0.1, for
// the end-to-end case and the server benchmark: every client connects at once, then sends RATE
// reliable messages a second for SECONDS, each one a multiplayer data packet (source: the
// client's id, target: the server) with a 64-byte payload, and counts the echoes.
//
//   stock_enet_swarm PORT CLIENTS RATE SECONDS [CONNECT_LIMIT]
//
// A client counts as connected once the server echoed its first packet, a greeting it sends as
// soon as ENet reports the connection: then the server's own code has taken it, not only its
// ENet host. Prints, each line flushed at once:
//   connected C of N in S s (limit L s: met|missed)   when all are connected, or after 30 s
//   clients N, connected C, dropped D, sent S, echoed E, lost L
// Dropped: connected clients whose connection ended before the end. Lost: the messages due
// (CLIENTS x RATE x SECONDS) less those echoed, after up to 20 s for the last echoes; a client that
// never connected or was dropped loses what it could not send. Exits 0 when all connected, none was dropped and nothing
// was lost, and all connected within CONNECT_LIMIT seconds (default 30); 1 otherwise. Every wait is bounded: the whole run takes at most SECONDS + 55 s.
//
// The clients are shared among a few threads, each with its own hosts (ENet hosts are not
// shared between threads).

#include <enet/enet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;

constexpr int PAYLOAD = 64;
constexpr uint8_t DATA_CHANNEL = 1; // the multiplayer peer's reliable channel
constexpr size_t CHANNELS = 3;      // the fewest a multiplayer host has
constexpr uint32_t FIRST_ID = 1000; // ids are FIRST_ID + client index

// The greeting's message number; data messages count from 0.
constexpr uint32_t GREETING = 0xFFFFFFFFu;

struct Client {
    ENetHost *host = nullptr;
    ENetPeer *peer = nullptr;
    uint32_t id = 0;
    bool linked = false;    // ENet reported the connection
    bool connected = false; // the greeting came back
    bool dropped = false;
    uint32_t sent = 0;
    uint32_t echoed = 0;
    double phase = 0; // seconds after the start of sending of its first message
};

std::atomic<int> connected_count{0};
std::atomic<uint64_t> echoed_count{0};
std::atomic<size_t> threads_done_sending{0}; // threads whose live clients sent all they had to
std::atomic<bool> sending{false};
std::atomic<bool> stopping{false};
Clock::time_point send_start;

void write_u32(uint8_t *p_to, uint32_t p_value) {
    for (int i = 0; i < 4; i++) {
        p_to[i] = uint8_t(p_value >> (8 * i));
    }
}

uint32_t read_u32(const uint8_t *p_from) {
    return uint32_t(p_from[0]) | uint32_t(p_from[1]) << 8 | uint32_t(p_from[2]) << 16 | uint32_t(p_from[3]) << 24;
}

void send_message(Client &p_client, uint32_t p_number) {
    uint8_t message[8 + PAYLOAD];
    memset(message, 0x5A, sizeof(message));
    write_u32(message, p_client.id);
    write_u32(message + 4, 1);
    write_u32(message + 8, p_number);
    enet_peer_send(p_client.peer, DATA_CHANNEL, enet_packet_create(message, sizeof(message), ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(p_client.host);
}

void handle(Client &p_client, ENetEvent &p_event) {
    switch (p_event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            p_client.linked = true;
            send_message(p_client, GREETING);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            if (p_client.linked && !stopping.load()) {
                p_client.dropped = true;
            }
            p_client.peer = nullptr;
            break;
        case ENET_EVENT_TYPE_RECEIVE: {
            // Channel 0 carries the server's notices of other clients; echoes come on the data
            // channel and carry the message number after the 8-byte header.
            if (p_event.channelID != DATA_CHANNEL || p_event.packet->dataLength != size_t(8 + PAYLOAD)) {
                enet_packet_destroy(p_event.packet);
                break;
            }
            const uint32_t number = read_u32(p_event.packet->data + 8);
            enet_packet_destroy(p_event.packet);
            if (number == GREETING && !p_client.connected) {
                p_client.connected = true;
                connected_count.fetch_add(1);
            } else if (number < p_client.sent && p_client.echoed < p_client.sent) {
                p_client.echoed++;
                echoed_count.fetch_add(1, std::memory_order_relaxed);
            }
        } break;
        default:
            break;
    }
}

void run_thread(std::vector<Client> *p_clients, size_t p_first, size_t p_end, int p_rate, int p_seconds) {
    ENetEvent event;
    const uint32_t due = uint32_t(p_rate * p_seconds);
    bool done_sending = false;
    while (!stopping.load()) {
        bool busy = false;
        bool all_sent = true;
        const bool may_send = sending.load();
        const double now = std::chrono::duration<double>(Clock::now() - send_start).count();
        for (size_t i = p_first; i < p_end; i++) {
            Client &client = (*p_clients)[i];
            while (enet_host_service(client.host, &event, 0) > 0) {
                handle(client, event);
                busy = true;
            }
            if (!may_send || client.peer == nullptr || !client.connected) {
                continue;
            }
            // Every message due by now, each on its own: RATE a second, from the client's phase.
            while (client.sent < due && now >= client.phase + double(client.sent) / p_rate) {
                send_message(client, client.sent);
                client.sent++;
                busy = true;
            }
            all_sent &= client.sent == due;
        }
        if (may_send && all_sent && !done_sending) {
            done_sending = true;
            threads_done_sending.fetch_add(1);
        }
        if (!busy) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    if ((argc != 5 && argc != 6) || enet_initialize() != 0) {
        fprintf(stderr, "usage: stock_enet_swarm PORT CLIENTS RATE SECONDS [CONNECT_LIMIT]\n");
        return 1;
    }
    const int port = atoi(argv[1]);
    const int count = atoi(argv[2]);
    const int rate = atoi(argv[3]);
    const int seconds = atoi(argv[4]);
    const double connect_limit = argc == 6 ? atof(argv[5]) : 30.0;
    if (port <= 0 || port > 65535 || count < 1 || count > 4000 || rate < 1 || seconds < 0 || !(connect_limit > 0)) {
        fprintf(stderr, "stock_enet_swarm: bad arguments\n");
        return 1;
    }

    ENetAddress address;
    enet_address_set_host(&address, "127.0.0.1");
    address.port = enet_uint16(port);
    std::vector<Client> clients(static_cast<size_t>(count));
    for (int i = 0; i < count; i++) {
        Client &client = clients[size_t(i)];
        client.host = enet_host_create(nullptr, 1, CHANNELS, 0, 0);
        if (client.host == nullptr) {
            fprintf(stderr, "stock_enet_swarm: no host for client %d\n", i);
            return 1;
        }
        enet_host_compress_with_range_coder(client.host); // the multiplayer peer's default
        client.id = FIRST_ID + uint32_t(i);
        client.phase = double(i) / count / rate; // spread evenly over one period
    }
    // All at once, as a crowd arriving when a match opens.
    const Clock::time_point start = Clock::now();
    for (Client &client : clients) {
        client.peer = enet_host_connect(client.host, &address, CHANNELS, client.id);
        enet_host_flush(client.host);
    }

    const size_t threads = size_t(std::min(8, std::max(1, count / 125)));
    std::vector<std::thread> workers;
    for (size_t t = 0; t < threads; t++) {
        workers.emplace_back(run_thread, &clients, clients.size() * t / threads, clients.size() * (t + 1) / threads,
                             rate, seconds);
    }

    while (connected_count.load() < count && Clock::now() - start < std::chrono::seconds(30)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double connect_seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const bool in_time = connected_count.load() == count && connect_seconds <= connect_limit;
    printf("connected %d of %d in %.2f s (limit %g s: %s)\n", connected_count.load(), count, connect_seconds,
           connect_limit, in_time ? "met" : "missed");
    if (connected_count.load() < count) {
        int linked = 0; // read racily: only for the report
        for (const Client &client : clients) {
            linked += client.linked;
        }
        printf("not connected: %d with ENet's connection and no answer, %d without\n", linked - connected_count.load(),
               count - linked);
    }
    fflush(stdout);

    send_start = Clock::now();
    sending.store(true);
    const uint64_t due = uint64_t(count) * uint64_t(rate) * uint64_t(seconds);
    // Sending takes SECONDS; then up to 20 s more for the last messages and their echoes.
    const Clock::time_point deadline = send_start + std::chrono::seconds(seconds + 20);
    while (Clock::now() < deadline &&
           !(threads_done_sending.load() == threads && echoed_count.load(std::memory_order_relaxed) >= due)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stopping.store(true);
    for (std::thread &worker : workers) {
        worker.join();
    }

    // Leave politely, so that the server sees every client go; up to 5 s for the acknowledgements.
    for (Client &client : clients) {
        if (client.peer != nullptr) {
            enet_peer_disconnect(client.peer, 0);
        }
    }
    const Clock::time_point leave_start = Clock::now();
    ENetEvent event;
    for (bool waiting = true; waiting && Clock::now() - leave_start < std::chrono::seconds(5);) {
        waiting = false;
        for (Client &client : clients) {
            while (client.peer != nullptr && enet_host_service(client.host, &event, 0) > 0) {
                if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
                    client.peer = nullptr;
                } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                    enet_packet_destroy(event.packet);
                }
            }
            waiting |= client.peer != nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    int connected = 0, dropped = 0;
    uint64_t sent = 0, echoed = 0;
    for (Client &client : clients) {
        connected += client.connected;
        dropped += client.dropped;
        sent += client.sent;
        echoed += client.echoed;
        enet_host_destroy(client.host);
    }
    const uint64_t lost = due - echoed;
    printf("clients %d, connected %d, dropped %d, sent %llu, echoed %llu, lost %llu\n", count, connected, dropped,
           (unsigned long long)sent, (unsigned long long)echoed, (unsigned long long)lost);
    fflush(stdout);
    enet_deinitialize();
    return in_time && connected == count && dropped == 0 && lost == 0 ? 0 : 1;
}
