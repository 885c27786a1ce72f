// Fuzzes the ENet core's handling of received datagrams: a server host with the range coder, a
// peer already connected to it, and the input cut into datagrams (a 2-byte length before each)
// that arrive from that peer's address, followed by servicing and event draining.

#include <cstring>
#include <deque>
#include <vector>

#include "drivers/unix/net_socket_posix.h"
#include "modules/enet/enet.h"
#include "modules/enet/enet_socket.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

class MemorySocket : public ENetVexelSocket {
public:
    std::deque<std::vector<uint8_t>> inbox;
    std::vector<std::vector<uint8_t>> sent;
    IP_Address from = IP_Address("127.0.0.1");
    uint16_t from_port = 40000;

    Error bind(IP_Address, uint16_t) override { return OK; }
    Error sendto(const uint8_t *p_buffer, int p_len, int &r_sent, const IP_Address &, uint16_t) override {
        sent.emplace_back(p_buffer, p_buffer + p_len);
        r_sent = p_len;
        return OK;
    }
    Error recvfrom(uint8_t *p_buffer, int p_len, int &r_read, IP_Address &r_ip, uint16_t &r_port) override {
        // Busy, not a zero-length read, marks an empty inbox, because a queued datagram may itself
        // be empty.
        if (inbox.empty()) {
            return ERR_BUSY;
        }
        std::vector<uint8_t> datagram = inbox.front();
        inbox.pop_front();
        // A datagram longer than the buffer is cut to p_len; the rest is lost, as it has already
        // left the inbox.
        r_read = int(datagram.size() < size_t(p_len) ? datagram.size() : size_t(p_len));
        if (r_read > 0) { // an empty datagram has no data pointer to copy from
            memcpy(p_buffer, datagram.data(), size_t(r_read));
        }
        r_ip = from;
        r_port = from_port;
        return OK;
    }
    int set_option(int, int) override { return 0; }
    void close() override {}
};

uint32_t fuzz_clock = 1000;
uint32_t fuzz_time() {
    return fuzz_clock;
}

// The host is created without an address, so it is filled in by hand: the client connects to
// server->address, and pass() reads the port.
ENetHost *memory_host(uint16_t p_port) {
    ENetHost *host = enet_host_create(nullptr, 2, 4, 0, 0);
    enet_socket_destroy(host->socket);
    MemorySocket *socket = memnew(MemorySocket);
    host->socket = socket;
    enet_address_set_ip(host->address, IP_Address("127.0.0.1"));
    host->address.port = p_port;
    enet_host_compress_with_range_coder(host);
    return host;
}

// A received packet belongs to the caller and must be destroyed here. The cap of 64 events bounds
// the work per call.
void drain(ENetHost *p_host) {
    ENetEvent event;
    for (int i = 0; i < 64 && enet_host_service(p_host, &event, 0) > 0; ++i) {
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            enet_packet_destroy(event.packet);
        }
    }
}

void pass(ENetHost *p_from, ENetHost *p_to) {
    MemorySocket *from = static_cast<MemorySocket *>(p_from->socket);
    MemorySocket *to = static_cast<MemorySocket *>(p_to->socket);
    for (std::vector<uint8_t> &datagram : from->sent) {
        to->inbox.push_back(datagram);
    }
    from->sent.clear();
    // This outlasts the handshake: the server keeps seeing port 40000, so the input's datagrams
    // match the connected client.
    to->from_port = p_from->address.port;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static bool ready = fuzz_set_up_core();
    (void)ready;
    NetSocketPosix::make_default();
    enet_time_set_source(fuzz_time);
    // Restarting the clock gives each input the same timing, whatever ran before.
    fuzz_clock = 1000;

    ENetHost *client = memory_host(40000);
    ENetHost *server = memory_host(40001);
    enet_host_connect(client, &server->address, 4, 0);
    enet_host_flush(client);
    // The flush above put the connect request in sent. Round one delivers it and returns the
    // server's answer; round two brings the client's acknowledgement.
    for (int round = 0; round < 3; ++round) {
        pass(client, server);
        drain(server);
        pass(server, client);
        drain(client);
    }

    MemorySocket *socket = static_cast<MemorySocket *>(server->socket);
    size_t at = 0;
    while (at + 2 <= p_size) {
        // High byte first: 01 02 means 258 bytes, cut below to what remains.
        size_t length = size_t(p_data[at]) << 8 | p_data[at + 1];
        at += 2;
        if (length > p_size - at) {
            length = p_size - at;
        }
        socket->inbox.emplace_back(p_data + at, p_data + at + length);
        at += length;
        fuzz_clock += 7;
        drain(server);
    }
    fuzz_clock += 40000; // past every timeout
    drain(server);

    enet_host_destroy(client);
    enet_host_destroy(server);
    enet_time_set_source(nullptr);
    return 0;
}
