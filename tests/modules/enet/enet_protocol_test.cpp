#include "modules/enet/enet.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/modules/enet/enet_wire.h"

// The ENet protocol core over an in-memory wire: exact datagram bytes of every command, the
// handshake, fragments out of order, lost and duplicated datagrams, timeouts and bad input.

namespace {

Bytes sent_bytes(ENetHost *p_host, size_t p_index = 0) {
    std::vector<WireDatagram> &sent = static_cast<WireSocket *>(p_host->socket)->sent;
    return p_index < sent.size() ? sent[p_index].data : Bytes();
}

std::string packet_text(const ENetPacket *p_packet) {
    return std::string(reinterpret_cast<const char *>(p_packet->data), p_packet->dataLength);
}

class ENetProtocolTest : public ENetWireTest {
protected:
    ENetHost *client = nullptr;
    ENetHost *server = nullptr;
    ENetPeer *client_peer = nullptr; // the client's slot for the server
    ENetPeer *server_peer = nullptr; // the server's slot for the client

    void connect(size_t p_channels = 2) {
        client = make_host(40000);
        server = make_host(40001);
        client->randomSeed = 0x11223343; // the next connect ID is 0x11223344
        handshake(client, server, p_channels, &client_peer, &server_peer);
    }

    void send(ENetPeer *p_peer, uint8_t p_channel, const std::string &p_data, uint32_t p_flags) {
        ENetPacket *packet = enet_packet_create(p_data.data(), p_data.size(), p_flags);
        ASSERT_EQ(enet_peer_send(p_peer, p_channel, packet), 0);
    }
};

TEST_F(ENetProtocolTest, ConnectAndVerifyConnectDatagramsCarryEveryField) {
    client = make_host(40000);
    server = make_host(40001, 4, 2);
    client->randomSeed = 0x11223343;
    ENetPeer *peer = enet_host_connect(client, &server->address, 8, 0x01020304);
    ASSERT_NE(peer, nullptr);
    enet_host_flush(client);
    const Bytes connect = {
        0x8F, 0xFF, 0x03, 0xE8,                         // no peer yet, sent time 1000
        0x82, 0xFF, 0x00, 0x01,                         // connect, acknowledged, control channel, #1
        0x00, 0x00, 0xFF, 0xFF,                         // our peer slot 0, no sessions yet
        0x00, 0x00, 0x05, 0x78, 0x00, 0x01, 0x00, 0x00, // MTU 1400, window 65536
        0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, // 8 channels, unlimited incoming
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x13, 0x88, // unlimited outgoing, throttle interval 5000
        0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, // acceleration, deceleration
        0x44, 0x33, 0x22, 0x11, 0x01, 0x02, 0x03, 0x04, // connect ID as it lies in memory, data
    };
    EXPECT_EQ(sent_bytes(client), connect);

    now = 1010;
    deliver(client, server);
    EXPECT_TRUE(service(server).empty());
    ASSERT_EQ(server->peers[0].state, ENET_PEER_STATE_ACKNOWLEDGING_CONNECT);
    EXPECT_EQ(server->peers[0].channelCount, 2u); // the server's channel limit
    // The verify connect is the acknowledgement: none is queued while acknowledging a connect.
    const Bytes verify = {
        0x80, 0x00, 0x03, 0xF2,                         // client's slot 0, session 0, sent time 1010
        0x83, 0xFF, 0x00, 0x01,                         // verify connect, #1 of the server's control
        0x00, 0x00, 0x00, 0x00,                         // server slot 0, sessions 0 and 0
        0x00, 0x00, 0x05, 0x78, 0x00, 0x01, 0x00, 0x00, // MTU, window
        0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, // 2 channels, bandwidths
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x13, 0x88, //
        0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, //
        0x44, 0x33, 0x22, 0x11,                         // the connect ID comes back unchanged
    };
    EXPECT_EQ(sent_bytes(server), verify);

    now = 1020;
    deliver(server, client);
    std::vector<ENetEvent> events = service(client);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, ENET_EVENT_TYPE_CONNECT);
    EXPECT_EQ(peer->state, ENET_PEER_STATE_CONNECTED);
    EXPECT_EQ(peer->channelCount, 2u);
    // The connect went with the verify; only the ping below waits for an acknowledgement.
    ASSERT_EQ(enet_list_size(&peer->sentReliableCommands), 1u);
    EXPECT_EQ(static_cast<ENetOutgoingCommand *>(enet_list_front(&peer->sentReliableCommands))->command.header.command,
              0x85);
    // The acknowledgement, and a ping: nothing was received from the server since 0.
    const Bytes acknowledge = {0x80, 0x00, 0x03, 0xFC, 0x01, 0xFF, 0x00, 0x01,
                               0x00, 0x01, 0x03, 0xF2, 0x85, 0xFF, 0x00, 0x02};
    EXPECT_EQ(sent_bytes(client), acknowledge);

    now = 1110;
    deliver(client, server);
    events = service(server);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, ENET_EVENT_TYPE_CONNECT);
    EXPECT_EQ(server->peers[0].roundTripTime, 100u); // the first acknowledgement: 1110 - 1010
    EXPECT_EQ(server->peers[0].roundTripTimeVariance, 50u);
    EXPECT_EQ(events[0].data, 0x01020304u);
}

TEST_F(ENetProtocolTest, SendCommandsHaveTheirExactBytes) {
    connect();
    send(client_peer, 1, "abc", ENET_PACKET_FLAG_RELIABLE);
    enet_host_flush(client);
    EXPECT_EQ(sent_bytes(client), (Bytes{0x80, 0x00, 0x03, 0xE8, 0x86, 0x01, 0x00, 0x01, 0x00, 0x03, 'a', 'b', 'c'}));
    static_cast<WireSocket *>(client->socket)->sent.clear();

    // Without an acknowledged command the header has no sent time.
    send(client_peer, 0, "hi", 0);
    send(client_peer, 1, "u", ENET_PACKET_FLAG_UNSEQUENCED);
    enet_host_flush(client);
    EXPECT_EQ(sent_bytes(client), (Bytes{0x00, 0x00,                                            //
                                         0x07, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 'h', 'i', //
                                         0x49, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 'u'}));
    EXPECT_EQ(client_peer->outgoingUnsequencedGroup, 1);
}

TEST_F(ENetProtocolTest, PacketsAboveTheFragmentLengthAreSplit) {
    connect();
    std::string fits(1372, 'f');
    send(client_peer, 1, fits, ENET_PACKET_FLAG_RELIABLE);
    enet_host_flush(client);
    ASSERT_EQ(static_cast<WireSocket *>(client->socket)->sent.size(), 1u);
    EXPECT_EQ(sent_bytes(client)[4], 0x86);
    static_cast<WireSocket *>(client->socket)->sent.clear();

    std::string split(1373, 's');
    send(client_peer, 1, split, ENET_PACKET_FLAG_RELIABLE);
    enet_host_flush(client);
    ASSERT_EQ(static_cast<WireSocket *>(client->socket)->sent.size(), 2u);
    Bytes first = sent_bytes(client, 0);
    Bytes second = sent_bytes(client, 1);
    const Bytes first_command = {0x88, 0x01, 0x00, 0x02, 0x00, 0x02, 0x05, 0x5C, 0x00, 0x00, 0x00, 0x02,
                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x5D, 0x00, 0x00, 0x00, 0x00};
    const Bytes second_command = {0x88, 0x01, 0x00, 0x03, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02,
                                  0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x05, 0x5D, 0x00, 0x00, 0x05, 0x5C};
    EXPECT_EQ(first.size(), 1400u);
    EXPECT_EQ(Bytes(first.begin() + 4, first.begin() + 28), first_command);
    EXPECT_EQ(second.size(), 4u + 24u + 1u);
    EXPECT_EQ(Bytes(second.begin() + 4, second.begin() + 28), second_command);

    // With a checksum the limit is 4 bytes lower.
    client->checksum = enet_crc32;
    std::string checked(1369, 'c');
    send(client_peer, 1, checked, ENET_PACKET_FLAG_RELIABLE);
    EXPECT_EQ(enet_list_size(&client_peer->outgoingCommands), 2u);
}

TEST_F(ENetProtocolTest, ControlCommandsHaveTheirExactBytes) {
    connect();
    enet_peer_throttle_configure(client_peer, 1000, 3, 4);
    enet_peer_ping(client_peer);
    enet_host_flush(client);
    EXPECT_EQ(sent_bytes(client), (Bytes{0x80, 0x00, 0x03, 0xE8,                         //
                                         0x8B, 0xFF, 0x00, 0x03,                         // throttle configure #3
                                         0x00, 0x00, 0x03, 0xE8, 0x00, 0x00, 0x00, 0x03, //
                                         0x00, 0x00, 0x00, 0x04,                         //
                                         0x85, 0xFF, 0x00, 0x04}));                      // ping #4

    // The limits go out with the next throttle pass; the server asked for no limit of its own.
    enet_host_bandwidth_limit(client, 0x10000, 0x20000);
    now += 1000;
    enet_host_bandwidth_throttle(client);
    static_cast<WireSocket *>(client->socket)->sent.clear();
    enet_host_flush(client);
    Bytes datagram = sent_bytes(client);
    ASSERT_GE(datagram.size(), 16u);
    EXPECT_EQ(Bytes(datagram.begin() + 4, datagram.begin() + 16),
              (Bytes{0x8A, 0xFF, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00}));

    static_cast<WireSocket *>(client->socket)->sent.clear();
    enet_peer_disconnect(client_peer, 0xAABBCCDD);
    enet_host_flush(client);
    // Everything queued before was dropped; an acknowledged disconnect, #6.
    EXPECT_EQ(sent_bytes(client), (Bytes{0x80, 0x00, 0x07, 0xD0, 0x84, 0xFF, 0x00, 0x06, 0xAA, 0xBB, 0xCC, 0xDD}));
}

TEST_F(ENetProtocolTest, SendingToAPeerWithoutAnIdUsesTheBarePeerWord) {
    client = make_host(40000);
    server = make_host(40001);
    enet_host_connect(client, &server->address, 1, 0);
    enet_host_flush(client);
    Bytes datagram = sent_bytes(client);
    ASSERT_GE(datagram.size(), 2u);
    EXPECT_EQ(datagram[0] & 0x7F, 0x0F);
    EXPECT_EQ(datagram[1], 0xFF);
}

TEST_F(ENetProtocolTest, PacketsArriveOnTheirChannelsBothWays) {
    connect(3);
    send(client_peer, 2, "reliable", ENET_PACKET_FLAG_RELIABLE);
    send(client_peer, 1, "unreliable", 0);
    send(client_peer, 0, "unsequenced", ENET_PACKET_FLAG_UNSEQUENCED);
    send(server_peer, 1, "back", ENET_PACKET_FLAG_RELIABLE);
    enet_host_flush(client);
    enet_host_flush(server);
    deliver(client, server);
    deliver(server, client);
    std::vector<ENetEvent> events = service(server);
    ASSERT_EQ(events.size(), 3u);
    std::vector<std::string> texts;
    for (const ENetEvent &event : events) {
        EXPECT_EQ(event.type, ENET_EVENT_TYPE_RECEIVE);
        texts.push_back(std::to_string(event.channelID) + ":" + packet_text(event.packet));
        enet_packet_destroy(event.packet);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"2:reliable", "1:unreliable", "0:unsequenced"}));
    events = service(client);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(packet_text(events[0].packet), "back");
    EXPECT_EQ(events[0].packet->flags & ENET_PACKET_FLAG_RELIABLE, ENET_PACKET_FLAG_RELIABLE);
    enet_packet_destroy(events[0].packet);
}

TEST_F(ENetProtocolTest, FragmentsReassembleInAnyOrderAndOnce) {
    connect();
    for (uint32_t flags : {uint32_t(ENET_PACKET_FLAG_RELIABLE), uint32_t(ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT)}) {
        std::string data(5000, '\0');
        for (size_t i = 0; i < data.size(); ++i) {
            data[i] = char('a' + i % 26);
        }
        send(client_peer, 1, data, flags);
        enet_host_flush(client);
        std::vector<WireDatagram> sent = static_cast<WireSocket *>(client->socket)->sent;
        static_cast<WireSocket *>(client->socket)->sent.clear();
        ASSERT_EQ(sent.size(), 4u);
        // Last first, and the second twice.
        for (int i : {3, 1, 1, 0, 2}) {
            inject(client, server, sent[i].data);
        }
        std::vector<ENetEvent> events = service(server);
        ASSERT_EQ(events.size(), 1u) << "flags " << flags;
        EXPECT_EQ(packet_text(events[0].packet), data);
        enet_packet_destroy(events[0].packet);
    }
    // An unreliable fragmented packet raised the unreliable number once for all its fragments.
    EXPECT_EQ(client_peer->channels[1].outgoingUnreliableSequenceNumber, 1);
}

TEST_F(ENetProtocolTest, LostReliableDatagramsAreResentAndDuplicatesDeliveredOnce) {
    connect();
    send(client_peer, 1, "first", ENET_PACKET_FLAG_RELIABLE);
    enet_host_flush(client);
    static_cast<WireSocket *>(client->socket)->sent.clear(); // lost on the way
    send(client_peer, 1, "second", ENET_PACKET_FLAG_RELIABLE);
    enet_host_flush(client);
    deliver(client, server);
    EXPECT_TRUE(service(server).empty()); // "second" waits for "first"

    now += 1000; // past the round-trip timeout: the client sends "first" again
    service(client);
    ASSERT_FALSE(static_cast<WireSocket *>(client->socket)->sent.empty());
    std::vector<WireDatagram> resent = static_cast<WireSocket *>(client->socket)->sent;
    deliver(client, server);
    for (const WireDatagram &datagram : resent) {
        inject(client, server, datagram.data); // and once more, duplicated
    }
    std::vector<ENetEvent> events = service(server);
    std::vector<std::string> texts;
    for (const ENetEvent &event : events) {
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            texts.push_back(packet_text(event.packet));
            enet_packet_destroy(event.packet);
        }
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "second"}));
    EXPECT_GE(client_peer->packetsLost, 1u);
}

TEST_F(ENetProtocolTest, ASilentPeerTimesOutWithADisconnectEvent) {
    connect();
    send(client_peer, 1, "lost", ENET_PACKET_FLAG_RELIABLE);
    bool disconnected = false;
    for (int step = 0; step < 100 && !disconnected; ++step) {
        now += 1000;
        for (const ENetEvent &event : service(client)) {
            disconnected |= event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer == client_peer;
        }
        static_cast<WireSocket *>(client->socket)->sent.clear();
    }
    EXPECT_TRUE(disconnected);
    EXPECT_EQ(client_peer->state, ENET_PEER_STATE_DISCONNECTED);
    // Not before the timeout minimum.
    EXPECT_GE(now - 1000, uint32_t(ENET_PEER_TIMEOUT_MINIMUM));
}

TEST_F(ENetProtocolTest, DisconnectReachesBothSides) {
    connect();
    enet_peer_disconnect(client_peer, 42);
    EXPECT_EQ(client_peer->state, ENET_PEER_STATE_DISCONNECTING);
    enet_host_flush(client);
    deliver(client, server);
    std::vector<ENetEvent> events = service(server);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, ENET_EVENT_TYPE_DISCONNECT);
    EXPECT_EQ(events[0].data, 42u);
    deliver(server, client);
    events = service(client);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, ENET_EVENT_TYPE_DISCONNECT);
    EXPECT_EQ(client_peer->state, ENET_PEER_STATE_DISCONNECTED);
}

TEST_F(ENetProtocolTest, DisconnectingAConnectingPeerSendsUnsequencedAndResets) {
    client = make_host(40000);
    server = make_host(40001);
    ENetPeer *peer = enet_host_connect(client, &server->address, 1, 0);
    enet_peer_disconnect(peer, 5);
    EXPECT_EQ(peer->state, ENET_PEER_STATE_DISCONNECTED);
    Bytes datagram = sent_bytes(client);
    ASSERT_EQ(datagram.size(), 2u + 8u);
    EXPECT_EQ(datagram[2], 0x44);
}

TEST_F(ENetProtocolTest, ConnectSettingsAreClampedAndRepeatsRefused) {
    client = make_host(40000);
    server = make_host(40001);
    enet_host_connect(client, &server->address, 1, 0);
    enet_host_flush(client);
    // The same connect, patched on the wire to ask for MTU 100.
    Bytes datagram = sent_bytes(client);
    datagram[12] = 0;
    datagram[13] = 0;
    datagram[14] = 0;
    datagram[15] = 100;
    inject(client, server, datagram);
    inject(client, server, datagram); // the same connect again takes no second slot
    service(server);
    EXPECT_EQ(server->peers[0].state, ENET_PEER_STATE_ACKNOWLEDGING_CONNECT);
    EXPECT_EQ(server->peers[0].mtu, 576u);
    EXPECT_EQ(server->peers[1].state, ENET_PEER_STATE_DISCONNECTED);

    datagram[12] = 0;
    datagram[13] = 0;
    datagram[14] = 0x23;
    datagram[15] = 0x28; // 9000
    datagram[44] ^= 1;   // another connect ID
    inject(client, server, datagram);
    service(server);
    EXPECT_EQ(server->peers[1].mtu, 4096u);
}

TEST_F(ENetProtocolTest, UnsequencedDuplicatesAndFarGroupsAreIgnored) {
    connect();
    // Datagrams carrying one unsequenced command with group g.
    auto unsequenced = [&](uint16_t p_group) {
        Bytes datagram = {0x00, 0x00, 0x49, 0x00, 0x00, 0x00, uint8_t(p_group >> 8), uint8_t(p_group), 0x00, 0x01, 'x'};
        inject(client, server, datagram);
        size_t received = 0;
        for (const ENetEvent &event : service(server)) {
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                ++received;
                enet_packet_destroy(event.packet);
            }
        }
        return received;
    };
    EXPECT_EQ(unsequenced(1), 1u);
    EXPECT_EQ(unsequenced(1), 0u);     // the same group again
    EXPECT_EQ(unsequenced(32768), 0u); // too far ahead
    EXPECT_EQ(unsequenced(1025), 1u);  // the next window: moves and clears it
    EXPECT_EQ(unsequenced(1025), 0u);
    EXPECT_EQ(server_peer->incomingUnsequencedGroup, 1024);
}

TEST_F(ENetProtocolTest, FragmentsFarAheadAreIgnoredWithoutAcknowledgement) {
    connect();
    // A reliable fragment whose start number is 7 windows ahead of the channel.
    uint16_t start = 7 * 4096;
    Bytes datagram = {0x80, 0x00, 0x00, 0x10, 0x88, 0x01, uint8_t(start >> 8), uint8_t(start), uint8_t(start >> 8),
                      uint8_t(start), 0x00, 0x01, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 'z'};
    inject(client, server, datagram);
    EXPECT_TRUE(service(server).empty());
    EXPECT_TRUE(enet_list_empty(&server_peer->acknowledgements));
    EXPECT_TRUE(enet_list_empty(&server_peer->channels[1].incomingReliableCommands));
}

TEST_F(ENetProtocolTest, MalformedDatagramsAreDroppedAndThePeerStays) {
    connect();
    const Bytes cases[] = {
        {0x80},                                                       // shorter than a peer word
        {0x80, 0x00, 0x03},                                           // sent-time flag, but no sent time
        {0x00, 0x00, 0x86, 0x01, 0x00, 0x01, 0x00, 0x10, 'a'},        // data length past the end
        {0x00, 0x00, 0x0D, 0x00, 0x00, 0x00},                         // command 13
        {0x00, 0x00, 0x88, 0x01, 0x00, 0x01, 0x00, 0x01},             // a fragment cut short
        {0x00, 0x00, 0x86, 0x09, 0x00, 0x01, 0x00, 0x01, 'a'},        // channel 9 of 2
        {0x8F, 0xFF, 0x00, 0x00, 0x85, 0xFF, 0x00, 0x01},             // a ping without a peer
        {0x00, 0x05, 0x85, 0xFF, 0x00, 0x01},                         // peer 5 is not connected
        {0x40, 0x00, 0x01, 0x02, 0x03},                               // compressed, no compressor
    };
    for (const Bytes &datagram : cases) {
        inject(client, server, datagram);
        EXPECT_TRUE(service(server).empty());
        EXPECT_EQ(server_peer->state, ENET_PEER_STATE_CONNECTED);
    }
    // A fragment whose offset lies past its total length fails its datagram.
    Bytes bad_offset = {0x80, 0x00, 0x00, 0x10, 0x88, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0, 0, 0, 2,
                        0,    0,    0,    0,    0,    0,    0,    2,    0,    0,    0,    3,    'z'};
    inject(client, server, bad_offset);
    EXPECT_TRUE(service(server).empty());
    EXPECT_TRUE(enet_list_empty(&server_peer->channels[1].incomingReliableCommands));
    EXPECT_EQ(server_peer->state, ENET_PEER_STATE_CONNECTED);
}

TEST_F(ENetProtocolTest, AnAcknowledgementFromTheFutureIsIgnored) {
    connect();
    send(client_peer, 1, "x", ENET_PACKET_FLAG_RELIABLE);
    enet_host_flush(client);
    wire(client)->sent.clear();
    size_t in_flight = enet_list_size(&client_peer->sentReliableCommands);
    // Acknowledges #1 of channel 1 as sent at 2000, later than the client's time.
    Bytes ack = {0x80, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x01, 0x00, 0x01, 0x07, 0xD0};
    inject(server, client, ack);
    service(client);
    EXPECT_EQ(enet_list_size(&client_peer->sentReliableCommands), in_flight);
}

TEST_F(ENetProtocolTest, TheSixtyFiveThousandthUnreliablePacketGoesReliable) {
    connect();
    client_peer->channels[0].outgoingUnreliableSequenceNumber = 0xFFFF;
    send(client_peer, 0, "x", 0);
    ENetOutgoingCommand *command = static_cast<ENetOutgoingCommand *>(enet_list_front(&client_peer->outgoingCommands));
    EXPECT_EQ(command->command.header.command, 0x86);
}

TEST_F(ENetProtocolTest, RefusedSendsLeaveThePacketToTheCaller) {
    connect();
    ENetPacket *packet = enet_packet_create("x", 1, ENET_PACKET_FLAG_RELIABLE);
    EXPECT_EQ(enet_peer_send(client_peer, 2, packet), -1); // channel 2 of 2
    client->maximumPacketSize = 0;
    EXPECT_EQ(enet_peer_send(client_peer, 0, packet), -1);
    EXPECT_EQ(packet->referenceCount, 0u);
    enet_packet_destroy(packet);
}

TEST_F(ENetProtocolTest, NextEventOnAnEmptyQueueLeavesTheRecord) {
    client = make_host(40000);
    ENetEvent event;
    event.type = ENET_EVENT_TYPE_RECEIVE;
    event.data = 99;
    EXPECT_EQ(enet_host_next_event(client, &event), 0);
    EXPECT_EQ(event.type, ENET_EVENT_TYPE_RECEIVE);
    EXPECT_EQ(event.data, 99u);
}

TEST_F(ENetProtocolTest, ChecksummedHostsTalk) {
    client = make_host(40000);
    server = make_host(40001);
    client->checksum = enet_crc32;
    server->checksum = enet_crc32;
    handshake(client, server, 1, &client_peer, &server_peer);
    send(client_peer, 0, "sum", ENET_PACKET_FLAG_RELIABLE);
    enet_host_flush(client);
    std::vector<WireDatagram> sent = wire(client)->sent;
    ASSERT_EQ(sent.size(), 1u);
    Bytes corrupt = sent[0].data;
    corrupt.back() ^= 0xFF;
    wire(client)->sent.clear();
    inject(client, server, corrupt);
    EXPECT_TRUE(service(server).empty());
    inject(client, server, sent[0].data);
    std::vector<ENetEvent> events = service(server);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(packet_text(events[0].packet), "sum");
    enet_packet_destroy(events[0].packet);
}

} // namespace

// A flush visits only the peers that have something queued: it sends all of it, over as many
// datagrams as it takes, and leaves idle peers alone even when their ping is due.
TEST_F(ENetProtocolTest, AFlushSendsOnlyToPeersWithQueuedCommands) {
    connect();
    ENetHost *second = make_host(40002);
    ENetHost *idle = make_host(40003);
    ENetPeer *second_client_peer = nullptr, *second_peer = nullptr, *idle_client_peer = nullptr, *idle_peer = nullptr;
    handshake(second, server, 2, &second_client_peer, &second_peer);
    handshake(idle, server, 2, &idle_client_peer, &idle_peer);
    wire(server)->sent.clear();
    now += 600; // past every peer's ping interval
    for (int i = 0; i < 40; ++i) {
        send(server_peer, 1, "a", ENET_PACKET_FLAG_RELIABLE);
    }
    send(second_peer, 1, "b", ENET_PACKET_FLAG_RELIABLE);
    enet_host_flush(server);

    std::vector<size_t> commands_to; // commands in each datagram to 40000
    size_t to_second = 0;
    for (const WireDatagram &datagram : wire(server)->sent) {
        ASSERT_NE(datagram.to_port, 40003) << "the idle peer was visited";
        if (datagram.to_port == 40002) {
            ++to_second;
            continue;
        }
        commands_to.push_back((datagram.data.size() - 4) / (6 + 1)); // reliable header, one byte
    }
    EXPECT_EQ(commands_to, (std::vector<size_t>{32, 8})); // 32 commands at most in a datagram
    EXPECT_EQ(to_second, 1u);
    EXPECT_TRUE(enet_list_empty(&server->sendQueue));
    EXPECT_TRUE(enet_list_empty(&server_peer->outgoingCommands));

    // The idle peer's ping still goes with the next service, which visits every peer.
    wire(server)->sent.clear();
    service(server);
    size_t to_idle = 0;
    for (const WireDatagram &datagram : wire(server)->sent) {
        to_idle += datagram.to_port == 40003;
    }
    EXPECT_EQ(to_idle, 1u);
}

// Commands held back by the peer's window leave the send queue, so flushes do not walk them
// again and again; the acknowledgement that makes room puts the peer back.
TEST_F(ENetProtocolTest, CommandsWaitingForTheWindowGoWhenAnAcknowledgementMakesRoom) {
    connect();
    service(client);
    wire(client)->sent.clear();
    wire(server)->sent.clear();
    server_peer->packetThrottle = 0; // the window is one MTU: 1400 bytes in flight
    const std::string data(1000, 'w');
    for (int i = 0; i < 3; ++i) {
        send(server_peer, 1, data, ENET_PACKET_FLAG_RELIABLE);
    }
    enet_host_flush(server);
    EXPECT_EQ(wire(server)->sent.size(), 1u);
    EXPECT_EQ(enet_list_size(&server_peer->outgoingCommands), 2u);
    EXPECT_TRUE(enet_list_empty(&server->sendQueue));
    enet_host_flush(server);
    EXPECT_EQ(wire(server)->sent.size(), 1u);

    deliver(server, client);
    std::vector<ENetEvent> events = service(client);
    ASSERT_EQ(events.size(), 1u);
    enet_packet_destroy(events[0].packet);
    deliver(client, server);
    ENetEvent event;
    EXPECT_EQ(enet_host_service_incoming(server, &event), 0); // reads the acknowledgement, sends nothing
    EXPECT_TRUE(wire(server)->sent.empty());
    EXPECT_FALSE(enet_list_empty(&server->sendQueue));
    enet_host_flush(server);
    EXPECT_FALSE(wire(server)->sent.empty());
    EXPECT_LT(enet_list_size(&server_peer->outgoingCommands), 2u); // the acknowledgement widened the window too
}

// Partly received fragmented packets of all peers together stay under the host's bound; a start
// over it is refused like one over the peer's own limit (its datagram fails, nothing is
// acknowledged), and the room comes back when a packet completes or its peer goes.
TEST_F(ENetProtocolTest, PartlyReceivedPacketsOfAllPeersStayUnderTheHostsBound) {
    EXPECT_EQ(size_t(ENET_HOST_DEFAULT_MAXIMUM_FRAGMENT_DATA), size_t(64) * 1024 * 1024);
    connect();
    ENetHost *second = make_host(40002);
    ENetPeer *second_client_peer = nullptr, *second_peer = nullptr;
    handshake(second, server, 2, &second_client_peer, &second_peer);
    service(client);
    service(second);
    wire(client)->sent.clear();
    wire(second)->sent.clear();
    server->maximumFragmentData = 6000;

    const std::string data(5000, 'f'); // 4 fragments
    send(client_peer, 1, data, ENET_PACKET_FLAG_RELIABLE);
    send(second_client_peer, 1, data, ENET_PACKET_FLAG_RELIABLE);
    enet_host_flush(client);
    enet_host_flush(second);
    std::vector<WireDatagram> first_fragments = wire(client)->sent;
    std::vector<WireDatagram> second_fragments = wire(second)->sent;
    ASSERT_EQ(first_fragments.size(), 4u);
    ASSERT_EQ(second_fragments.size(), 4u);

    inject(client, server, first_fragments[0].data);
    EXPECT_TRUE(service(server).empty());
    EXPECT_EQ(server->partialFragmentData, 5000u);

    inject(second, server, second_fragments[0].data);
    EXPECT_TRUE(service(server).empty());
    EXPECT_EQ(server->partialFragmentData, 5000u);
    EXPECT_TRUE(enet_list_empty(&second_peer->channels[1].incomingReliableCommands));
    EXPECT_TRUE(enet_list_empty(&second_peer->acknowledgements));
    EXPECT_EQ(second_peer->state, ENET_PEER_STATE_CONNECTED);

    for (size_t i = 1; i < first_fragments.size(); ++i) {
        inject(client, server, first_fragments[i].data);
    }
    std::vector<ENetEvent> events = service(server);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(packet_text(events[0].packet), data);
    enet_packet_destroy(events[0].packet);
    EXPECT_EQ(server->partialFragmentData, 0u);

    // The refused start is accepted now; a reset of its peer gives its room back.
    inject(second, server, second_fragments[0].data);
    EXPECT_TRUE(service(server).empty());
    EXPECT_EQ(server->partialFragmentData, 5000u);
    enet_peer_reset(second_peer);
    EXPECT_EQ(server->partialFragmentData, 0u);
}
