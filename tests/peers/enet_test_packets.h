#ifndef VEXEL_TESTS_ENET_TEST_PACKETS_H
#define VEXEL_TESTS_ENET_TEST_PACKETS_H

// The packets the ENet interoperability tests send both ways, shared by the stock peer and the
// engine's tests: every kind of send on several channels and one packet of 100 KB in fragments.
// Flags are ENet's packet flags (1 reliable, 2 unsequenced), the same in both implementations.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct TestPacket {
    uint8_t channel;
    uint32_t flags;
    std::vector<uint8_t> data;
};

inline std::vector<TestPacket> enet_test_packets() {
    auto text = [](const char *p_text) { return std::vector<uint8_t>(p_text, p_text + strlen(p_text)); };
    std::vector<uint8_t> large(100 * 1024);
    for (size_t i = 0; i < large.size(); ++i) {
        large[i] = uint8_t(i * 31 + 7);
    }
    return {
        {0, 1, text("reliable on 0")},
        {1, 0, text("unreliable on 1")},
        {2, 1, large},
        {3, 2, text("unsequenced on 3")},
        {1, 1, text("reliable on 1")},
    };
}

// The index of the packet with this channel and content; -1 when none.
inline int enet_test_packet_match(const std::vector<TestPacket> &p_packets, uint8_t p_channel, const uint8_t *p_data,
                                  size_t p_length) {
    for (size_t i = 0; i < p_packets.size(); ++i) {
        const TestPacket &packet = p_packets[i];
        if (packet.channel == p_channel && packet.data.size() == p_length &&
            memcmp(packet.data.data(), p_data, p_length) == 0) {
            return int(i);
        }
    }
    return -1;
}

#endif // VEXEL_TESTS_ENET_TEST_PACKETS_H
