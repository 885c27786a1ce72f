// Fuzzes NetworkedMultiplayerENet's compression modes: a server and a client peer, both in the mode
// the first byte chooses (none, range coder, FastLZ, zlib, Zstandard), connected over an in-memory
// wire on a stepped clock. The rest is a list of chunks, each a kind byte, a 2-byte length and its
// bytes:
//   kind % 3 == 0  a datagram from the client's address, as it stands
//   kind % 3 == 1  a datagram from the client's session with the compressed flag: the bytes are
//                  handed to the mode's decompressor
//   kind % 3 == 2  a packet the client puts, in the transfer mode of kind / 3 % 3; while only such
//                  chunks came before, a reliable one must reach the server byte for byte
// after each of which both peers poll and the server reads every packet.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "drivers/unix/net_socket_posix.h"
#include "modules/enet/enet_socket.h"
#include "modules/enet/networked_multiplayer_enet.h"
#include "modules/enet/register_types.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

typedef std::vector<uint8_t> Bytes;

const uint16_t SERVER_PORT = 40001;
const uint16_t CLIENT_PORT = 40000;

// Keeps what is sent; answers receives from an inbox, every datagram from one sender.
class MemorySocket : public ENetVexelSocket {
public:
    std::deque<Bytes> inbox;
    std::vector<Bytes> sent;
    uint16_t from_port = 0;

    Error bind(IP_Address, uint16_t) override { return OK; }
    Error sendto(const uint8_t *p_buffer, int p_len, int &r_sent, const IP_Address &, uint16_t) override {
        sent.emplace_back(p_buffer, p_buffer + p_len);
        r_sent = p_len;
        return OK;
    }
    Error recvfrom(uint8_t *p_buffer, int p_len, int &r_read, IP_Address &r_ip, uint16_t &r_port) override {
        if (inbox.empty()) {
            return ERR_BUSY;
        }
        const Bytes datagram = inbox.front();
        inbox.pop_front();
        r_read = int(datagram.size() < size_t(p_len) ? datagram.size() : size_t(p_len));
        if (r_read > 0) {
            memcpy(p_buffer, datagram.data(), size_t(r_read));
        }
        r_ip = IP_Address("127.0.0.1");
        r_port = from_port;
        return OK;
    }
    int set_option(int, int) override { return 0; }
    Error wait(uint32_t) override { return ERR_BUSY; }
    void close() override {}
};

uint32_t fuzz_clock = 1000;
uint32_t fuzz_time() {
    return fuzz_clock;
}

MemorySocket *wire(const Ref<NetworkedMultiplayerENet> &p_peer, uint16_t p_from_port) {
    ENetHost *host = p_peer->get_host();
    enet_socket_destroy(host->socket);
    MemorySocket *socket = memnew(MemorySocket);
    socket->from_port = p_from_port;
    host->socket = socket;
    return socket;
}

void pass(MemorySocket *p_from, MemorySocket *p_to) {
    for (Bytes &datagram : p_from->sent) {
        p_to->inbox.push_back(datagram);
    }
    p_from->sent.clear();
}

void fail(const char *p_what) {
    fprintf(stderr, "enet_compression_modes: %s\n", p_what);
    abort();
}

struct Star {
    Ref<NetworkedMultiplayerENet> server;
    Ref<NetworkedMultiplayerENet> client;
    MemorySocket *server_socket = nullptr;
    MemorySocket *client_socket = nullptr;
    std::vector<Bytes> received; // by the server, payloads only

    void step() {
        fuzz_clock += 5;
        pass(client_socket, server_socket);
        if (server->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED) {
            server->poll();
            while (server->get_available_packet_count() > 0) {
                const uint8_t *data = nullptr;
                int size = 0;
                if (server->get_packet(&data, size) != OK) {
                    break;
                }
                received.emplace_back(data, data + size);
            }
        }
        pass(server_socket, client_socket);
        if (client->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED) {
            client->poll();
            while (client->get_available_packet_count() > 0) {
                const uint8_t *data = nullptr;
                int size = 0;
                if (client->get_packet(&data, size) != OK) {
                    break;
                }
            }
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static bool ready = [] {
        fuzz_set_up_core();
        register_enet_types();
        return true;
    }();
    (void)ready;
    if (p_size < 1) {
        return 0;
    }
    NetSocketPosix::make_default();
    enet_time_set_source(fuzz_time);
    fuzz_clock = 1000;

    const NetworkedMultiplayerENet::CompressionMode mode = NetworkedMultiplayerENet::CompressionMode(p_data[0] % 5);
    Star star;
    star.server.instance();
    star.client.instance();
    star.server->set_compression_mode(mode);
    star.client->set_compression_mode(mode);
    star.server->set_bind_ip(IP_Address("127.0.0.1"));
    // Port 0: the system picks one, never taken; the memory wire replaces the socket at once.
    if (star.server->create_server(0, 4) != OK || star.client->create_client("127.0.0.1", SERVER_PORT) != OK) {
        fail("the peers could not be made");
    }
    star.server_socket = wire(star.server, CLIENT_PORT);
    star.client_socket = wire(star.client, SERVER_PORT);
    for (int i = 0; i < 8; ++i) {
        star.step();
    }
    if (star.client->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_CONNECTED) {
        fail("the peers did not connect");
    }
    const ENetPeer &slot = star.server->get_host()->peers[0]; // the client's slot on the server

    bool pristine = true; // only the client's own packets so far
    size_t at = 1;
    while (at + 3 <= p_size) {
        const uint8_t kind = p_data[at];
        size_t length = size_t(p_data[at + 1]) << 8 | p_data[at + 2];
        at += 3;
        if (length > p_size - at) {
            length = p_size - at;
        }
        const Bytes bytes(p_data + at, p_data + at + length);
        at += length;

        if (kind % 3 == 0) {
            pristine = false;
            star.server_socket->inbox.push_back(bytes);
        } else if (kind % 3 == 1) {
            pristine = false;
            const uint16_t peer_word = uint16_t(slot.incomingPeerID | ENET_PROTOCOL_HEADER_FLAG_COMPRESSED |
                                                (uint16_t(slot.incomingSessionID & 3) << ENET_PROTOCOL_HEADER_SESSION_SHIFT));
            Bytes datagram = {uint8_t(peer_word >> 8), uint8_t(peer_word)};
            datagram.insert(datagram.end(), bytes.begin(), bytes.end());
            star.server_socket->inbox.push_back(datagram);
        } else {
            const NetworkedMultiplayerPeer::TransferMode transfer = NetworkedMultiplayerPeer::TransferMode(kind / 3 % 3);
            star.client->set_transfer_mode(transfer);
            star.client->set_target_peer(1);
            star.received.clear();
            const Error err = star.client->put_packet(bytes.data(), int(bytes.size()));
            if (pristine && transfer == NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE) {
                if (err != OK) {
                    fail("a connected client could not put a packet");
                }
                for (int i = 0; i < 8 && star.received.empty(); ++i) {
                    star.step();
                }
                if (star.received.size() != 1 || star.received[0] != bytes) {
                    fail("a reliable packet did not arrive as it was sent");
                }
                continue;
            }
        }
        star.step();
    }
    fuzz_clock += 40000; // past every time-out
    star.step();

    star.client->close_connection(0);
    star.server->close_connection(0);
    enet_time_set_source(nullptr);
    return 0;
}
