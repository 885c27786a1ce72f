#ifndef VEXEL_ENET_H
#define VEXEL_ENET_H

// The engine's ENet protocol core: hosts, peers, packets and the ENet 1.3 wire protocol, over the
// engine's socket objects (enet_socket.h). Addresses are 16-byte IPv6 forms (IPv4 mapped).
// Everything runs on the caller's thread and nothing here locks; a host and its peers belong to
// one thread at a time. Int results follow ENet: 0 or a count on success, -1 on failure.
//
// Sections: constants and wire records - lists - records (packet, peer, host, event) - calls.

#include <cstddef>
#include <cstdint>

#include "core/templates/oa_hash_map.h"

// ---- Constants ------------------------------------------------------------------------------

enum : uint32_t {
    ENET_PROTOCOL_MINIMUM_MTU = 576,
    ENET_PROTOCOL_MAXIMUM_MTU = 4096,
    ENET_PROTOCOL_MAXIMUM_PACKET_COMMANDS = 32,
    ENET_PROTOCOL_MINIMUM_WINDOW_SIZE = 4096,
    ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE = 65536,
    ENET_PROTOCOL_MINIMUM_CHANNEL_COUNT = 1,
    ENET_PROTOCOL_MAXIMUM_CHANNEL_COUNT = 255,
    ENET_PROTOCOL_MAXIMUM_PEER_ID = 0xFFF, // "no peer yet"
    ENET_PROTOCOL_MAXIMUM_FRAGMENT_COUNT = 1024 * 1024,
};

enum ENetProtocolCommand : uint8_t {
    ENET_PROTOCOL_COMMAND_NONE = 0,
    ENET_PROTOCOL_COMMAND_ACKNOWLEDGE = 1,
    ENET_PROTOCOL_COMMAND_CONNECT = 2,
    ENET_PROTOCOL_COMMAND_VERIFY_CONNECT = 3,
    ENET_PROTOCOL_COMMAND_DISCONNECT = 4,
    ENET_PROTOCOL_COMMAND_PING = 5,
    ENET_PROTOCOL_COMMAND_SEND_RELIABLE = 6,
    ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE = 7,
    ENET_PROTOCOL_COMMAND_SEND_FRAGMENT = 8,
    ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED = 9,
    ENET_PROTOCOL_COMMAND_BANDWIDTH_LIMIT = 10,
    ENET_PROTOCOL_COMMAND_THROTTLE_CONFIGURE = 11,
    ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT = 12,
    ENET_PROTOCOL_COMMAND_COUNT = 13,
    ENET_PROTOCOL_COMMAND_MASK = 0x0F,

    ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE = 0x80,
    ENET_PROTOCOL_COMMAND_FLAG_UNSEQUENCED = 0x40,
};

enum : uint16_t {
    ENET_PROTOCOL_HEADER_FLAG_COMPRESSED = 0x4000,
    ENET_PROTOCOL_HEADER_FLAG_SENT_TIME = 0x8000,
    ENET_PROTOCOL_HEADER_FLAG_MASK = 0xC000,
    ENET_PROTOCOL_HEADER_SESSION_MASK = 0x3000,
    ENET_PROTOCOL_HEADER_SESSION_SHIFT = 12,
};

enum : uint32_t {
    ENET_HOST_RECEIVE_BUFFER_SIZE = 256 * 1024,
    // A host for many peers asks for this much receive buffer per peer slot (up to the maximum),
    // when that is more than the size above: the acknowledgements of one flush to every peer
    // arrive together, and whatever overflows the socket is lost and sent again after a time-out.
    ENET_HOST_RECEIVE_BUFFER_PER_PEER = 2 * 1024,
    ENET_HOST_RECEIVE_BUFFER_MAXIMUM = 8 * 1024 * 1024,
    ENET_HOST_SEND_BUFFER_SIZE = 256 * 1024,
    ENET_HOST_BANDWIDTH_THROTTLE_INTERVAL = 1000,
    ENET_HOST_DEFAULT_MTU = 1400,
    ENET_HOST_DEFAULT_MAXIMUM_PACKET_SIZE = 32 * 1024 * 1024,
    ENET_HOST_DEFAULT_MAXIMUM_WAITING_DATA = 32 * 1024 * 1024,
    // Partly received fragmented packets of all peers together. Twice one peer's limit: a packet
    // of the largest size still fits while another is half way, and peers that start large packets
    // and never finish them pin no more than this however many they are.
    ENET_HOST_DEFAULT_MAXIMUM_FRAGMENT_DATA = 2 * ENET_HOST_DEFAULT_MAXIMUM_WAITING_DATA,
    ENET_HOST_PACKET_DATA_SIZE = 4096,
    ENET_HOST_RECEIVES_PER_SERVICE = 256,

    ENET_PEER_DEFAULT_ROUND_TRIP_TIME = 500,
    ENET_PEER_DEFAULT_PACKET_THROTTLE = 32,
    ENET_PEER_PACKET_THROTTLE_SCALE = 32,
    ENET_PEER_PACKET_THROTTLE_COUNTER = 7,
    ENET_PEER_PACKET_THROTTLE_ACCELERATION = 2,
    ENET_PEER_PACKET_THROTTLE_DECELERATION = 2,
    ENET_PEER_PACKET_THROTTLE_INTERVAL = 5000,
    ENET_PEER_PACKET_LOSS_SCALE = 1 << 16,
    ENET_PEER_PACKET_LOSS_INTERVAL = 10000,
    ENET_PEER_WINDOW_SIZE_SCALE = 64 * 1024,
    ENET_PEER_TIMEOUT_LIMIT = 32,
    ENET_PEER_TIMEOUT_MINIMUM = 5000,
    ENET_PEER_TIMEOUT_MAXIMUM = 30000,
    ENET_PEER_PING_INTERVAL = 500,
    ENET_PEER_UNSEQUENCED_WINDOWS = 64,
    ENET_PEER_UNSEQUENCED_WINDOW_SIZE = 1024,
    ENET_PEER_FREE_UNSEQUENCED_WINDOWS = 32,
    ENET_PEER_RELIABLE_WINDOWS = 16,
    ENET_PEER_RELIABLE_WINDOW_SIZE = 0x1000,
    ENET_PEER_FREE_RELIABLE_WINDOWS = 8,
    ENET_HOST_DEFAULT_DUPLICATE_PEERS = ENET_PROTOCOL_MAXIMUM_PEER_ID,
    ENET_BUFFER_MAXIMUM = 1 + 2 * ENET_PROTOCOL_MAXIMUM_PACKET_COMMANDS,
};

// Two times compare modulo 2^32 with a window of one day.
enum : uint32_t { ENET_TIME_OVERFLOW = 86400000 };
inline bool enet_time_less(uint32_t a, uint32_t b) { return a - b >= ENET_TIME_OVERFLOW; }
inline bool enet_time_greater_equal(uint32_t a, uint32_t b) { return !enet_time_less(a, b); }
inline uint32_t enet_time_difference(uint32_t a, uint32_t b) { return a - b >= ENET_TIME_OVERFLOW ? b - a : a - b; }

inline uint16_t enet_host_to_net_16(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }
inline uint32_t enet_host_to_net_32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
#define ENET_HOST_TO_NET_16(v) enet_host_to_net_16(v)
#define ENET_HOST_TO_NET_32(v) enet_host_to_net_32(v)
#define ENET_NET_TO_HOST_16(v) enet_host_to_net_16(v)
#define ENET_NET_TO_HOST_32(v) enet_host_to_net_32(v)

// ---- Wire records (big-endian fields except the connect ID, an opaque token) -----------------

#pragma pack(push, 1)
struct ENetProtocolHeader {
    uint16_t peerID;
    uint16_t sentTime;
};
struct ENetProtocolCommandHeader {
    uint8_t command;
    uint8_t channelID;
    uint16_t reliableSequenceNumber;
};
struct ENetProtocolAcknowledge {
    ENetProtocolCommandHeader header;
    uint16_t receivedReliableSequenceNumber;
    uint16_t receivedSentTime;
};
struct ENetProtocolConnect {
    ENetProtocolCommandHeader header;
    uint16_t outgoingPeerID;
    uint8_t incomingSessionID;
    uint8_t outgoingSessionID;
    uint32_t mtu;
    uint32_t windowSize;
    uint32_t channelCount;
    uint32_t incomingBandwidth;
    uint32_t outgoingBandwidth;
    uint32_t packetThrottleInterval;
    uint32_t packetThrottleAcceleration;
    uint32_t packetThrottleDeceleration;
    uint32_t connectID;
    uint32_t data;
};
struct ENetProtocolVerifyConnect {
    ENetProtocolCommandHeader header;
    uint16_t outgoingPeerID;
    uint8_t incomingSessionID;
    uint8_t outgoingSessionID;
    uint32_t mtu;
    uint32_t windowSize;
    uint32_t channelCount;
    uint32_t incomingBandwidth;
    uint32_t outgoingBandwidth;
    uint32_t packetThrottleInterval;
    uint32_t packetThrottleAcceleration;
    uint32_t packetThrottleDeceleration;
    uint32_t connectID;
};
struct ENetProtocolBandwidthLimit {
    ENetProtocolCommandHeader header;
    uint32_t incomingBandwidth;
    uint32_t outgoingBandwidth;
};
struct ENetProtocolThrottleConfigure {
    ENetProtocolCommandHeader header;
    uint32_t packetThrottleInterval;
    uint32_t packetThrottleAcceleration;
    uint32_t packetThrottleDeceleration;
};
struct ENetProtocolDisconnect {
    ENetProtocolCommandHeader header;
    uint32_t data;
};
struct ENetProtocolPing {
    ENetProtocolCommandHeader header;
};
struct ENetProtocolSendReliable {
    ENetProtocolCommandHeader header;
    uint16_t dataLength;
};
struct ENetProtocolSendUnreliable {
    ENetProtocolCommandHeader header;
    uint16_t unreliableSequenceNumber;
    uint16_t dataLength;
};
struct ENetProtocolSendUnsequenced {
    ENetProtocolCommandHeader header;
    uint16_t unsequencedGroup;
    uint16_t dataLength;
};
struct ENetProtocolSendFragment {
    ENetProtocolCommandHeader header;
    uint16_t startSequenceNumber;
    uint16_t dataLength;
    uint32_t fragmentCount;
    uint32_t fragmentNumber;
    uint32_t totalLength;
    uint32_t fragmentOffset;
};
union ENetProtocol {
    ENetProtocolCommandHeader header;
    ENetProtocolAcknowledge acknowledge;
    ENetProtocolConnect connect;
    ENetProtocolVerifyConnect verifyConnect;
    ENetProtocolDisconnect disconnect;
    ENetProtocolPing ping;
    ENetProtocolSendReliable sendReliable;
    ENetProtocolSendUnreliable sendUnreliable;
    ENetProtocolSendUnsequenced sendUnsequenced;
    ENetProtocolSendFragment sendFragment;
    ENetProtocolBandwidthLimit bandwidthLimit;
    ENetProtocolThrottleConfigure throttleConfigure;
};
#pragma pack(pop)
static_assert(sizeof(ENetProtocol) == 48, "a command fits the largest wire command");

// Fixed size of each command number, header included; 0 for invalid numbers.
size_t enet_protocol_command_size(uint8_t p_command_number);

// ---- Intrusive lists (a sentinel node; records put their node first) ------------------------

struct ENetListNode {
    ENetListNode *next = nullptr;
    ENetListNode *previous = nullptr;
};
typedef ENetListNode *ENetListIterator;

struct ENetList {
    ENetListNode sentinel;
};

inline void enet_list_clear(ENetList *p_list) {
    p_list->sentinel.next = &p_list->sentinel;
    p_list->sentinel.previous = &p_list->sentinel;
}
inline ENetListIterator enet_list_begin(ENetList *p_list) { return p_list->sentinel.next; }
inline ENetListIterator enet_list_end(ENetList *p_list) { return &p_list->sentinel; }
inline bool enet_list_empty(ENetList *p_list) { return enet_list_begin(p_list) == enet_list_end(p_list); }
inline ENetListIterator enet_list_next(ENetListIterator p_it) { return p_it->next; }
inline ENetListIterator enet_list_previous(ENetListIterator p_it) { return p_it->previous; }
inline void *enet_list_front(ENetList *p_list) { return p_list->sentinel.next; }
// Inserts p_data before p_position.
ENetListIterator enet_list_insert(ENetListIterator p_position, void *p_data);
void *enet_list_remove(ENetListIterator p_position);
// Moves [p_first, p_last] before p_position.
ENetListIterator enet_list_move(ENetListIterator p_position, void *p_first, void *p_last);
size_t enet_list_size(ENetList *p_list);

// ---- Addresses, buffers, sockets ------------------------------------------------------------

struct ENetAddress {
    uint8_t host[16] = {}; // IPv6 bytes in network order; IPv4 as ::ffff:a.b.c.d
    uint16_t port = 0;     // host order
    uint8_t wildcard = 0;  // nonzero: every local address (binding only)
};

struct ENetBuffer {
    void *data = nullptr;
    size_t dataLength = 0;
};

class ENetVexelSocket;
typedef ENetVexelSocket *ENetSocket; // owned by the host that created it

// ---- Packets --------------------------------------------------------------------------------

enum ENetPacketFlag : uint32_t {
    ENET_PACKET_FLAG_RELIABLE = 1 << 0,
    ENET_PACKET_FLAG_UNSEQUENCED = 1 << 1,
    ENET_PACKET_FLAG_NO_ALLOCATE = 1 << 2, // data is the caller's: neither copied nor freed
    ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT = 1 << 3,
    ENET_PACKET_FLAG_SENT = 1 << 8,
};

struct ENetPacket;
typedef void (*ENetPacketFreeCallback)(ENetPacket *);

// Reference-counted: owned by its creator until enet_peer_send accepts it, then destroyed when
// the last command that holds it is done. A received packet belongs to the receiver.
struct ENetPacket {
    size_t referenceCount = 0;
    uint32_t flags = 0;
    uint8_t *data = nullptr;
    size_t dataLength = 0;
    ENetPacketFreeCallback freeCallback = nullptr;
    void *userData = nullptr;
};

// ---- Peers ----------------------------------------------------------------------------------

struct ENetAcknowledgement {
    ENetListNode acknowledgementList;
    uint32_t sentTime = 0;
    ENetProtocol command; // header fields in host order
};

struct ENetOutgoingCommand {
    ENetListNode outgoingCommandList;
    uint16_t reliableSequenceNumber = 0;
    uint16_t unreliableSequenceNumber = 0;
    uint32_t sentTime = 0;
    uint32_t roundTripTimeout = 0;
    uint32_t roundTripTimeoutLimit = 0;
    uint32_t fragmentOffset = 0;
    uint16_t fragmentLength = 0;
    uint16_t sendAttempts = 0;
    bool inSentList = false; // in sentReliableCommands, not in outgoingCommands
    ENetProtocol command; // wire form
    ENetPacket *packet = nullptr; // null for commands without data
};

// The key of a reliable command among those in flight: its channel and reliable number.
inline uint32_t enet_reliable_key(uint8_t p_channel_id, uint16_t p_reliable) {
    return uint32_t(p_channel_id) << 16 | p_reliable;
}

struct ENetIncomingCommand {
    ENetListNode incomingCommandList;
    uint16_t reliableSequenceNumber = 0;
    uint16_t unreliableSequenceNumber = 0;
    ENetProtocol command; // reliable number in host order
    uint32_t fragmentCount = 0;
    uint32_t fragmentsRemaining = 0;
    uint32_t *fragments = nullptr; // one bit per fragment received; null without fragments
    ENetPacket *packet = nullptr;
};

enum ENetPeerState : int {
    ENET_PEER_STATE_DISCONNECTED = 0,
    ENET_PEER_STATE_CONNECTING = 1,
    ENET_PEER_STATE_ACKNOWLEDGING_CONNECT = 2,
    ENET_PEER_STATE_CONNECTION_PENDING = 3,
    ENET_PEER_STATE_CONNECTION_SUCCEEDED = 4,
    ENET_PEER_STATE_CONNECTED = 5,
    ENET_PEER_STATE_DISCONNECT_LATER = 6,
    ENET_PEER_STATE_DISCONNECTING = 7,
    ENET_PEER_STATE_ACKNOWLEDGING_DISCONNECT = 8,
    ENET_PEER_STATE_ZOMBIE = 9, // lost: its disconnect waits to be dispatched
};

struct ENetChannel {
    uint16_t outgoingReliableSequenceNumber = 0;
    uint16_t outgoingUnreliableSequenceNumber = 0;
    uint16_t usedReliableWindows = 0; // one bit per window with commands in flight
    uint16_t reliableWindows[ENET_PEER_RELIABLE_WINDOWS] = {};
    uint16_t incomingReliableSequenceNumber = 0;
    uint16_t incomingUnreliableSequenceNumber = 0;
    ENetList incomingReliableCommands;
    ENetList incomingUnreliableCommands;
};

enum ENetPeerFlag : uint16_t {
    ENET_PEER_FLAG_NEEDS_DISPATCH = 1 << 0,
};

struct ENetHost;

struct ENetPeer {
    ENetListNode dispatchList;
    // In the host's send queue while it may have commands or acknowledgements to send; both links
    // null when it is in no list. A flush visits only the peers of that queue.
    ENetListNode sendList;
    ENetHost *host = nullptr;
    uint16_t outgoingPeerID = ENET_PROTOCOL_MAXIMUM_PEER_ID; // 0xFFF until the remote side assigns one
    uint16_t incomingPeerID = 0; // index in the host
    uint32_t connectID = 0;
    uint8_t outgoingSessionID = 0xFF;
    uint8_t incomingSessionID = 0xFF;
    ENetAddress address;
    void *data = nullptr; // the user's; never touched by ENet, not cleared by a reset
    ENetPeerState state = ENET_PEER_STATE_DISCONNECTED;
    ENetChannel *channels = nullptr;
    size_t channelCount = 0;
    uint32_t incomingBandwidth = 0; // bytes per second; 0 unlimited
    uint32_t outgoingBandwidth = 0;
    uint32_t incomingBandwidthThrottleEpoch = 0;
    uint32_t outgoingBandwidthThrottleEpoch = 0;
    uint32_t incomingDataTotal = 0;
    uint32_t outgoingDataTotal = 0;
    uint32_t lastSendTime = 0;
    uint32_t lastReceiveTime = 0;
    uint32_t nextTimeout = 0;
    uint32_t earliestTimeout = 0;
    uint32_t packetLossEpoch = 0;
    uint32_t packetsSent = 0;
    uint32_t packetsLost = 0;
    uint32_t packetLoss = 0; // mean packet loss of reliable packets, scaled by 65536
    uint32_t packetLossVariance = 0;
    uint32_t packetThrottle = 0;
    uint32_t packetThrottleLimit = 0;
    uint32_t packetThrottleCounter = 0;
    uint32_t packetThrottleEpoch = 0;
    uint32_t packetThrottleAcceleration = 0;
    uint32_t packetThrottleDeceleration = 0;
    uint32_t packetThrottleInterval = 0;
    uint32_t pingInterval = 0;
    uint32_t timeoutLimit = 0;
    uint32_t timeoutMinimum = 0;
    uint32_t timeoutMaximum = 0;
    uint32_t lastRoundTripTime = 0;
    uint32_t lowestRoundTripTime = 0;
    uint32_t lastRoundTripTimeVariance = 0;
    uint32_t highestRoundTripTimeVariance = 0;
    uint32_t roundTripTime = 0; // mean round-trip time of reliable packets, milliseconds
    uint32_t roundTripTimeVariance = 0;
    uint32_t mtu = 0;
    uint32_t windowSize = 0;
    uint32_t reliableDataInTransit = 0;
    uint16_t outgoingReliableSequenceNumber = 0; // of the control channel 0xFF
    // Commands in outgoingCommands that no window can hold back (all but reliable ones with data):
    // once the window is full and none of these is left, the rest of the queue waits.
    uint32_t outgoingUnwindowedCommands = 0;
    // Every acknowledged command sent at least once and not yet acknowledged (in the sent list, or
    // back in the outgoing one after a time-out), by enet_reliable_key: an acknowledgement finds
    // its command at once, and one for a command no longer in flight is dropped at once, however
    // many are in flight.
    OpenHashMap<uint32_t, ENetOutgoingCommand *> reliableInFlight{8};
    ENetList acknowledgements;
    ENetList sentReliableCommands;
    ENetList sentUnreliableCommands;
    ENetList outgoingCommands;
    ENetList dispatchedCommands;
    uint16_t flags = 0;
    uint16_t incomingUnsequencedGroup = 0;
    uint16_t outgoingUnsequencedGroup = 0;
    uint32_t unsequencedWindow[ENET_PEER_UNSEQUENCED_WINDOW_SIZE / 32] = {};
    uint32_t eventData = 0;
    size_t totalWaitingData = 0;
};

// ---- Hosts ----------------------------------------------------------------------------------

struct ENetCompressor {
    void *context = nullptr;
    // Returns the compressed size, or 0 to send uncompressed.
    size_t (*compress)(void *context, const ENetBuffer *inBuffers, size_t inBufferCount, size_t inLimit,
                       uint8_t *outData, size_t outLimit) = nullptr;
    // Returns the decompressed size, or 0 to drop the datagram.
    size_t (*decompress)(void *context, const uint8_t *inData, size_t inLimit, uint8_t *outData,
                         size_t outLimit) = nullptr;
    void (*destroy)(void *context) = nullptr;
};

typedef uint32_t (*ENetChecksumCallback)(const ENetBuffer *buffers, size_t bufferCount);

struct ENetHost {
    ENetSocket socket = nullptr;
    ENetAddress address; // the local address given at creation
    uint32_t incomingBandwidth = 0;
    uint32_t outgoingBandwidth = 0;
    uint32_t bandwidthThrottleEpoch = 0;
    uint32_t mtu = ENET_HOST_DEFAULT_MTU;
    uint32_t randomSeed = 0;
    int recalculateBandwidthLimits = 0;
    ENetPeer *peers = nullptr;
    size_t peerCount = 0;
    size_t channelLimit = 0;
    uint32_t serviceTime = 0;
    ENetList dispatchQueue;
    ENetList sendQueue; // peers through their sendList: those a flush has to visit
    int continueSending = 0;
    size_t packetSize = 0;
    uint16_t headerFlags = 0;
    ENetProtocol commands[ENET_PROTOCOL_MAXIMUM_PACKET_COMMANDS];
    size_t commandCount = 0;
    ENetBuffer buffers[ENET_BUFFER_MAXIMUM];
    size_t bufferCount = 0;
    ENetChecksumCallback checksum = nullptr;
    ENetCompressor compressor;
    uint8_t packetData[2][ENET_HOST_PACKET_DATA_SIZE];
    ENetAddress receivedAddress;
    uint8_t *receivedData = nullptr;
    size_t receivedDataLength = 0;
    uint32_t totalSentData = 0;
    uint32_t totalSentPackets = 0;
    uint32_t totalReceivedData = 0;
    uint32_t totalReceivedPackets = 0;
    size_t connectedPeers = 0;
    size_t bandwidthLimitedPeers = 0;
    size_t duplicatePeers = ENET_HOST_DEFAULT_DUPLICATE_PEERS;
    size_t maximumPacketSize = ENET_HOST_DEFAULT_MAXIMUM_PACKET_SIZE;
    size_t maximumWaitingData = ENET_HOST_DEFAULT_MAXIMUM_WAITING_DATA;
    size_t partialFragmentData = 0; // bytes of every fragmented packet still being received
    // Set when the last read stopped at ENET_HOST_RECEIVES_PER_SERVICE datagrams with the socket
    // not yet empty; clear when it stopped at an event or an empty socket.
    int receiveLimitReached = 0;
    size_t maximumFragmentData = ENET_HOST_DEFAULT_MAXIMUM_FRAGMENT_DATA;
};

enum ENetEventType : int {
    ENET_EVENT_TYPE_NONE = 0,
    ENET_EVENT_TYPE_CONNECT = 1,
    ENET_EVENT_TYPE_DISCONNECT = 2,
    ENET_EVENT_TYPE_RECEIVE = 3,
};

struct ENetEvent {
    ENetEventType type = ENET_EVENT_TYPE_NONE;
    ENetPeer *peer = nullptr;
    uint8_t channelID = 0;
    uint32_t data = 0;
    ENetPacket *packet = nullptr; // receive only; then the receiver's
};

// ---- Calls ----------------------------------------------------------------------------------

// Memory of the core; a failed allocation ends the process.
void *enet_malloc(size_t p_size);
void enet_free(void *p_memory);

// Socket layer (enet_socket.cpp).
ENetSocket enet_socket_create(int p_type);
int enet_socket_bind(ENetSocket p_socket, const ENetAddress *p_address);
int enet_socket_set_option(ENetSocket p_socket, int p_option, int p_value);
int enet_socket_send(ENetSocket p_socket, const ENetAddress *p_address, const ENetBuffer *p_buffers,
                     size_t p_buffer_count);
int enet_socket_receive(ENetSocket p_socket, ENetAddress *p_address, ENetBuffer *p_buffers, size_t p_buffer_count);
// Waits at most p_timeout milliseconds for a datagram: 1 when one may be waiting, 0 when the time
// ran out, -1 when the socket failed.
int enet_socket_wait(ENetSocket p_socket, uint32_t p_timeout);
void enet_socket_destroy(ENetSocket p_socket);
uint32_t enet_time_get();
uint32_t enet_host_random_seed();

// Packets.
ENetPacket *enet_packet_create(const void *p_data, size_t p_length, uint32_t p_flags);
void enet_packet_destroy(ENetPacket *p_packet);
uint32_t enet_crc32(const ENetBuffer *p_buffers, size_t p_buffer_count);

// Hosts. A null address makes an unbound client socket; null when the peer count is above 4095
// or the socket cannot be made or bound.
ENetHost *enet_host_create(const ENetAddress *p_address, size_t p_peer_count, size_t p_channel_limit,
                           uint32_t p_incoming_bandwidth, uint32_t p_outgoing_bandwidth);
// The receive buffer a host for p_peer_count peers asks its socket for (the system may cap it).
uint32_t enet_host_receive_buffer_size(size_t p_peer_count);
void enet_host_destroy(ENetHost *p_host);
void enet_host_dispose(ENetHost *p_host);
ENetPeer *enet_host_connect(ENetHost *p_host, const ENetAddress *p_address, size_t p_channel_count, uint32_t p_data);
// 1 with an event, 0 without, -1 on a socket failure. Without an event at hand it waits on the
// socket up to p_timeout milliseconds for one (0: never blocks).
int enet_host_service(ENetHost *p_host, ENetEvent *p_event, uint32_t p_timeout);
int enet_host_check_events(ENetHost *p_host, ENetEvent *p_event);
// The receiving half of a service: hands out an event already queued, or reads waiting datagrams
// (as many as a service reads) until one makes an event. Sends nothing, so that what the events
// queue (acknowledgements, replies) leaves together with the next flush or service. 1 with an
// event, 0 without, -1 on a socket failure; never blocks.
int enet_host_service_incoming(ENetHost *p_host, ENetEvent *p_event);
// Sends now what the peers in the send queue have queued (and pings those due); no receiving, no
// time-out checks. Peers with nothing queued are not visited, so a flush costs what it sends.
void enet_host_flush(ENetHost *p_host);
void enet_host_broadcast(ENetHost *p_host, uint8_t p_channel_id, ENetPacket *p_packet);
void enet_host_compress(ENetHost *p_host, const ENetCompressor *p_compressor);
int enet_host_compress_with_range_coder(ENetHost *p_host);
void enet_host_channel_limit(ENetHost *p_host, size_t p_channel_limit);
void enet_host_bandwidth_limit(ENetHost *p_host, uint32_t p_incoming, uint32_t p_outgoing);
void enet_host_bandwidth_throttle(ENetHost *p_host);

// Protocol routines the host's service calls (enet_protocol.cpp).
int enet_host_send_pending(ENetHost *p_host, ENetEvent *p_event, int p_check_timeouts);
int enet_host_next_event(ENetHost *p_host, ENetEvent *p_event);
int enet_host_handle_datagram(ENetHost *p_host, ENetEvent *p_event);
int enet_peer_gather_commands(ENetHost *p_host, ENetPeer *p_peer);

// Peers.
int enet_peer_send(ENetPeer *p_peer, uint8_t p_channel_id, ENetPacket *p_packet);
int enet_peer_send_packet(ENetPeer *p_peer, uint8_t p_channel_id, ENetPacket *p_packet);
ENetPacket *enet_peer_receive(ENetPeer *p_peer, uint8_t *r_channel_id);
void enet_peer_ping(ENetPeer *p_peer);
void enet_peer_ping_interval(ENetPeer *p_peer, uint32_t p_interval);
void enet_peer_timeout(ENetPeer *p_peer, uint32_t p_limit, uint32_t p_minimum, uint32_t p_maximum);
void enet_peer_reset(ENetPeer *p_peer);
void enet_peer_disconnect(ENetPeer *p_peer, uint32_t p_data);
void enet_peer_request_disconnect(ENetPeer *p_peer, uint32_t p_data);
void enet_peer_disconnect_now(ENetPeer *p_peer, uint32_t p_data);
void enet_peer_disconnect_later(ENetPeer *p_peer, uint32_t p_data);
void enet_peer_throttle_configure(ENetPeer *p_peer, uint32_t p_interval, uint32_t p_acceleration,
                                  uint32_t p_deceleration);

// Internal peer routines shared by the protocol code.
int enet_peer_throttle(ENetPeer *p_peer, uint32_t p_rtt);
void enet_peer_reset_queues(ENetPeer *p_peer);
// A fragmented packet of p_length bytes was completed or dropped: it leaves partialFragmentData.
void enet_host_release_partial_fragments(ENetHost *p_host, size_t p_length);
// Links a command into the peer's outgoing commands before p_position, or unlinks it from them,
// keeping outgoingUnwindowedCommands.
void enet_peer_link_outgoing(ENetPeer *p_peer, ENetListIterator p_position, ENetOutgoingCommand *p_command);
void enet_peer_unlink_outgoing(ENetPeer *p_peer, ENetOutgoingCommand *p_command);
// Puts the peer in its host's send queue unless it is there already.
void enet_peer_queue_for_send(ENetPeer *p_peer);
// Takes the peer out of whichever send list holds it; nothing when it is in none.
void enet_peer_leave_send_queue(ENetPeer *p_peer);
void enet_peer_number_command(ENetPeer *p_peer, ENetOutgoingCommand *p_command);
ENetOutgoingCommand *enet_peer_queue_outgoing_command(ENetPeer *p_peer, const ENetProtocol *p_command,
                                                      ENetPacket *p_packet, uint32_t p_offset, uint16_t p_length);
ENetIncomingCommand *enet_peer_queue_incoming_command(ENetPeer *p_peer, const ENetProtocol *p_command,
                                                      const void *p_data, size_t p_length, uint32_t p_flags,
                                                      uint32_t p_fragment_count);
ENetAcknowledgement *enet_peer_queue_acknowledgement(ENetPeer *p_peer, const ENetProtocol *p_command,
                                                     uint16_t p_sent_time);
void enet_peer_dispatch_incoming_unreliable_commands(ENetPeer *p_peer, ENetChannel *p_channel,
                                                     ENetIncomingCommand *p_queued);
void enet_peer_dispatch_incoming_reliable_commands(ENetPeer *p_peer, ENetChannel *p_channel,
                                                   ENetIncomingCommand *p_queued);
void enet_peer_on_connect(ENetPeer *p_peer);
void enet_peer_on_disconnect(ENetPeer *p_peer);
void enet_protocol_change_state(ENetHost *p_host, ENetPeer *p_peer, ENetPeerState p_state);
void enet_protocol_dispatch_state(ENetHost *p_host, ENetPeer *p_peer, ENetPeerState p_state);
void enet_channels_reset(ENetChannel *p_channels, size_t p_count);

#endif // VEXEL_ENET_H
