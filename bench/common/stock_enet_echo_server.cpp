// The counterpart of the engine's echo server script (tests/projects/net_enet_swarm/project), written
// against stock ENet 1.3 (Debian's libenet) as a game server in C would be: a host for 4095 peers
// with 3 channels and the range coder, serviced until empty once a frame, every packet sent back to
// its sender with a multiplayer header (source 1, target the sender's id), the replies leaving with
// the next service (stock ENet's flush walks every peer slot: a flush per reply would cost the
// square of the crowd, so a server written against it does not). Its frames follow the engine's headless loop: a frame every 6.9 ms
// at most, physics steps due at 60 a second (empty here, only counted).
//
//   stock_enet_echo_server clients=N port_file=PATH port_base=P limit=S stats
//
// The same arguments, lines and exit status as the script: "server: listening", then
// "server: joined J, left L, echoed E" and, with stats, the frame times.

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;

constexpr auto FRAME = std::chrono::microseconds(6900); // the engine's headless frame delay
constexpr int PHYSICS_FPS = 60;

uint64_t usec_since(Clock::time_point p_start) {
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - p_start).count());
}

} // namespace

int main(int argc, char **argv) {
    int expected = 0;
    int port_base = 62100;
    int limit_seconds = 60;
    bool stats = false;
    std::string port_file;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg.rfind("clients=", 0) == 0) {
            expected = atoi(arg.c_str() + 8);
        } else if (arg.rfind("port_file=", 0) == 0) {
            port_file = arg.substr(10);
        } else if (arg.rfind("port_base=", 0) == 0) {
            port_base = atoi(arg.c_str() + 10);
        } else if (arg.rfind("limit=", 0) == 0) {
            limit_seconds = atoi(arg.c_str() + 6);
        } else if (arg == "stats") {
            stats = true;
        }
    }
    if (enet_initialize() != 0) {
        return 1;
    }
    ENetHost *host = nullptr;
    int port = 0;
    for (int p = port_base; p < port_base + 30 && host == nullptr; p++) {
        ENetAddress address;
        enet_address_set_host(&address, "127.0.0.1");
        address.port = enet_uint16(p);
        host = enet_host_create(&address, 4095, 3, 0, 0);
        port = p;
    }
    if (host == nullptr) {
        printf("server: no port\n");
        return 1;
    }
    enet_host_compress_with_range_coder(host);
    if (!port_file.empty()) {
        const std::string temporary = port_file + ".tmp";
        FILE *file = fopen(temporary.c_str(), "w");
        if (file == nullptr) {
            return 1;
        }
        fprintf(file, "%d\n", port);
        fclose(file);
        rename(temporary.c_str(), port_file.c_str());
    }
    printf("server: listening\n");
    fflush(stdout);

    const Clock::time_point start = Clock::now();
    std::vector<uint32_t> ids(4095, 0); // by incoming peer id
    int joined = 0, left = 0;
    uint64_t echoed = 0;
    std::vector<uint64_t> frame_usec;
    uint64_t last_frame = 0;
    uint64_t physics_frames = 0; // run since the first
    uint64_t physics_behind = 0;
    uint64_t physics_start = 0;
    bool first_physics = true;
    Clock::time_point next_frame = Clock::now();
    int status = 1;
    for (;;) {
        // Physics steps due by now, at most 8 a frame as in the engine's loop (beyond that the
        // engine drops them, and the lateness stays).
        const uint64_t now = usec_since(start);
        if (first_physics) {
            first_physics = false;
            physics_start = now;
        }
        const uint64_t due = (now - physics_start) * PHYSICS_FPS / 1000000;
        for (int steps = 0; physics_frames < due && steps < 8; steps++) {
            physics_frames++;
            const uint64_t step_due = (usec_since(start) - physics_start) * PHYSICS_FPS / 1000000;
            physics_behind = std::max(physics_behind, step_due > physics_frames ? step_due - physics_frames : 0);
        }

        // The idle frame.
        if (last_frame > 0) {
            frame_usec.push_back(now - last_frame);
        }
        last_frame = now;
        ENetEvent event;
        while (enet_host_service(host, &event, 0) > 0) {
            switch (event.type) {
                case ENET_EVENT_TYPE_CONNECT:
                    ids[event.peer->incomingPeerID] = event.data;
                    joined++;
                    break;
                case ENET_EVENT_TYPE_DISCONNECT:
                    ids[event.peer->incomingPeerID] = 0;
                    left++;
                    break;
                case ENET_EVENT_TYPE_RECEIVE: {
                    const uint32_t id = ids[event.peer->incomingPeerID];
                    if (event.packet->dataLength >= 8 && id != 0) {
                        ENetPacket *echo = enet_packet_create(event.packet->data, event.packet->dataLength,
                                                              ENET_PACKET_FLAG_RELIABLE);
                        const uint32_t header[2] = {1, id}; // little-endian on this machine
                        memcpy(echo->data, header, sizeof(header));
                        if (enet_peer_send(event.peer, event.channelID, echo) < 0) {
                            enet_packet_destroy(echo);
                        }
                        echoed++;
                    }
                    enet_packet_destroy(event.packet);
                } break;
                default:
                    break;
            }
        }
        enet_host_flush(host); // the last replies of the frame
        if (expected > 0 && joined >= expected && left >= joined) {
            status = 0;
            break;
        }
        if (usec_since(start) > uint64_t(limit_seconds) * 1000000) {
            break;
        }
        next_frame += FRAME;
        const Clock::time_point current = Clock::now();
        if (next_frame > current) {
            std::this_thread::sleep_until(next_frame);
        } else {
            next_frame = current; // late: the next frame starts now, as the engine's does
        }
    }

    printf("server: joined %d, left %d, echoed %llu\n", joined, left, (unsigned long long)echoed);
    if (stats) {
        std::vector<uint64_t> sorted = frame_usec;
        std::sort(sorted.begin(), sorted.end());
        uint64_t total = 0;
        for (uint64_t usec : sorted) {
            total += usec;
        }
        const size_t count = std::max<size_t>(sorted.size(), 1);
        const uint64_t p99 = sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
        const uint64_t longest = sorted.empty() ? 0 : sorted.back();
        printf("stats: frames %zu, frame ms mean %.2f p99 %.2f max %.2f, physics frames behind %llu\n", sorted.size(),
               double(total) / 1000.0 / double(count), double(p99) / 1000.0, double(longest) / 1000.0,
               (unsigned long long)physics_behind);
    }
    fflush(stdout);
    enet_host_destroy(host);
    enet_deinitialize();
    return status;
}
