// ENet hosts: creation and destruction, connecting, broadcasting, compressors, bandwidth
// limits and throttling, and the service loop over the protocol routines.

#include "modules/enet/enet.h"

#include <cstring>
#include <new>

#include "modules/enet/enet_range_coder.h"
#include "modules/enet/enet_socket.h"

// Builds a host as one UDP socket plus a fixed array of peer slots, and drives it from one polling
// loop. enet_host_create sizes and prepares these, enet_host_connect claims a free slot and queues
// the handshake, and enet_host_service moves data: it throttles, sends, receives, sends again,
// then reports one event or sleeps on the socket. The bandwidth setter only records values and
// raises a flag, which enet_host_bandwidth_throttle acts on during a later service pass. The host
// owns its socket, peers and compressor context until enet_host_dispose releases them.
uint32_t enet_host_receive_buffer_size(size_t p_peer_count) {
    // The product is taken in 64 bits so that a large peer count can't wrap before the result is
    // clamped.
    const uint64_t wanted = uint64_t(p_peer_count) * ENET_HOST_RECEIVE_BUFFER_PER_PEER;
    if (wanted <= ENET_HOST_RECEIVE_BUFFER_SIZE) {
        return ENET_HOST_RECEIVE_BUFFER_SIZE;
    }
    return wanted < ENET_HOST_RECEIVE_BUFFER_MAXIMUM ? uint32_t(wanted) : uint32_t(ENET_HOST_RECEIVE_BUFFER_MAXIMUM);
}

// Returns null when the peer count is too high, the socket can't be created or the bind fails. The
// caller owns the result and releases it with enet_host_destroy or enet_host_dispose.
ENetHost *enet_host_create(const ENetAddress *p_address, size_t p_peer_count, size_t p_channel_limit,
                           uint32_t p_incoming_bandwidth, uint32_t p_outgoing_bandwidth) {
    if (p_peer_count > ENET_PROTOCOL_MAXIMUM_PEER_ID) {
        return nullptr;
    }
    ENetSocket socket = enet_socket_create(0);
    if (socket == nullptr) {
        return nullptr;
    }
    // A null address skips the bind, which suits a host that only connects outwards. On failure
    // the socket is the only thing to release, because the host is allocated later.
    if (p_address != nullptr && enet_socket_bind(socket, p_address) < 0) {
        enet_socket_destroy(socket);
        return nullptr;
    }
    // Results ignored: a socket kind that lacks an option still makes a working host.
    (void)enet_socket_set_option(socket, ENET_SOCKOPT_NONBLOCK, 1);
    (void)enet_socket_set_option(socket, ENET_SOCKOPT_BROADCAST, 1);
    (void)enet_socket_set_option(socket, ENET_SOCKOPT_RCVBUF, int(enet_host_receive_buffer_size(p_peer_count)));
    (void)enet_socket_set_option(socket, ENET_SOCKOPT_SNDBUF, ENET_HOST_SEND_BUFFER_SIZE);

    void *memory = enet_malloc(sizeof(ENetHost));
    memset(memory, 0, sizeof(ENetHost));
    ENetHost *host = new (memory) ENetHost;
    host->socket = socket;
    if (p_address != nullptr) {
        host->address = *p_address;
    }
    // Zero means "as many as the protocol allows", the same rule as in enet_host_channel_limit.
    if (p_channel_limit == 0 || p_channel_limit > ENET_PROTOCOL_MAXIMUM_CHANNEL_COUNT) {
        p_channel_limit = ENET_PROTOCOL_MAXIMUM_CHANNEL_COUNT;
    }
    // Mix the host's own address into the seed so two hosts started together still differ.
    host->randomSeed = uint32_t(reinterpret_cast<uintptr_t>(host) & 0xFFFFFFFFu);
    host->randomSeed += enet_host_random_seed();
    // Swaps the 16-bit halves, so 0x12345678 becomes 0x56781234. enet_host_connect counts up from
    // this value to get connect IDs.
    host->randomSeed = (host->randomSeed << 16) | (host->randomSeed >> 16);
    host->channelLimit = p_channel_limit;
    host->incomingBandwidth = p_incoming_bandwidth;
    host->outgoingBandwidth = p_outgoing_bandwidth;
    host->mtu = ENET_HOST_DEFAULT_MTU;
    host->peerCount = p_peer_count;
    host->receivedAddress = ENetAddress();
    enet_list_clear(&host->dispatchQueue);
    enet_list_clear(&host->sendQueue);

    host->peers = static_cast<ENetPeer *>(enet_malloc(p_peer_count * sizeof(ENetPeer)));
    for (size_t i = 0; i < p_peer_count; ++i) {
        // The array is raw memory, so each peer is constructed in place and its lists are made
        // empty before enet_peer_reset works on it. enet_host_dispose runs the matching
        // destructors by hand.
        ENetPeer *peer = new (&host->peers[i]) ENetPeer;
        peer->host = host;
        // The slot index is the peer's ID for the life of the host. The cast loses nothing as long
        // as the peer count passed the check at the top.
        peer->incomingPeerID = uint16_t(i);
        peer->outgoingSessionID = peer->incomingSessionID = 0xFF;
        peer->data = nullptr;
        enet_list_clear(&peer->acknowledgements);
        enet_list_clear(&peer->sentReliableCommands);
        enet_list_clear(&peer->sentUnreliableCommands);
        enet_list_clear(&peer->outgoingCommands);
        enet_list_clear(&peer->dispatchedCommands);
        enet_peer_reset(peer);
    }
    return host;
}

void enet_host_destroy(ENetHost *p_host) {
    enet_host_dispose(p_host);
}

// Accepts null. Peers are reset while the host still exists, since each one points back to it, and
// the memory goes last.
void enet_host_dispose(ENetHost *p_host) {
    if (p_host == nullptr) {
        return;
    }
    enet_socket_destroy(p_host->socket);
    p_host->socket = nullptr;
    for (size_t i = 0; i < p_host->peerCount; ++i) {
        enet_peer_reset(&p_host->peers[i]);
    }
    if (p_host->compressor.context != nullptr && p_host->compressor.destroy != nullptr) {
        p_host->compressor.destroy(p_host->compressor.context);
    }
    for (size_t i = 0; i < p_host->peerCount; ++i) {
        // enet_free only returns memory, so objects made with placement new need their destructors
        // called first.
        p_host->peers[i].~ENetPeer();
    }
    enet_free(p_host->peers);
    p_host->~ENetHost();
    enet_free(p_host);
}

// Derives a window from a bandwidth, where 0 means unlimited and gives the maximum. With a scale
// of 65536 and a minimum of 4096, for example, 1000000 gives 15 * 4096 = 61440, while 50000
// divides to 0 and is raised to 4096. Dividing first also keeps the product small.
static uint32_t enet_window_size_for(uint32_t p_bandwidth) {
    uint32_t window = p_bandwidth == 0 ? uint32_t(ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE)
                                       : (p_bandwidth / ENET_PEER_WINDOW_SIZE_SCALE) * ENET_PROTOCOL_MINIMUM_WINDOW_SIZE;
    if (window < ENET_PROTOCOL_MINIMUM_WINDOW_SIZE) {
        window = ENET_PROTOCOL_MINIMUM_WINDOW_SIZE;
    } else if (window > ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE) {
        window = ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE;
    }
    return window;
}

// Starts a connection and returns at once with the peer in the CONNECTING state; the handshake
// proceeds while the host is serviced. Returns null if no slot is DISCONNECTED.
ENetPeer *enet_host_connect(ENetHost *p_host, const ENetAddress *p_address, size_t p_channel_count, uint32_t p_data) {
    if (p_channel_count < ENET_PROTOCOL_MINIMUM_CHANNEL_COUNT) {
        p_channel_count = ENET_PROTOCOL_MINIMUM_CHANNEL_COUNT;
    } else if (p_channel_count > ENET_PROTOCOL_MAXIMUM_CHANNEL_COUNT) {
        p_channel_count = ENET_PROTOCOL_MAXIMUM_CHANNEL_COUNT;
    }
    ENetPeer *peer = nullptr;
    for (size_t i = 0; i < p_host->peerCount; ++i) {
        if (p_host->peers[i].state == ENET_PEER_STATE_DISCONNECTED) {
            peer = &p_host->peers[i];
            break;
        }
    }
    if (peer == nullptr) {
        return nullptr;
    }
    peer->channels = static_cast<ENetChannel *>(enet_malloc(p_channel_count * sizeof(ENetChannel)));
    enet_channels_reset(peer->channels, p_channel_count);
    peer->channelCount = p_channel_count;
    peer->state = ENET_PEER_STATE_CONNECTING;
    peer->address = *p_address;
    // Incremented before use, so successive attempts from this host carry different IDs even when
    // they reuse a slot.
    peer->connectID = ++p_host->randomSeed;
    peer->windowSize = enet_window_size_for(p_host->outgoingBandwidth);

    ENetProtocol command;
    memset(&command, 0, sizeof(command));
    command.header.command = ENET_PROTOCOL_COMMAND_CONNECT | ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE;
    command.header.channelID = 0xFF;
    // The names are from the receiver's side: our incoming ID is what the remote must put on
    // packets it sends to us.
    command.connect.outgoingPeerID = ENET_HOST_TO_NET_16(peer->incomingPeerID);
    command.connect.incomingSessionID = peer->incomingSessionID;
    command.connect.outgoingSessionID = peer->outgoingSessionID;
    command.connect.mtu = ENET_HOST_TO_NET_32(peer->mtu);
    command.connect.windowSize = ENET_HOST_TO_NET_32(peer->windowSize);
    command.connect.channelCount = ENET_HOST_TO_NET_32(uint32_t(p_channel_count));
    command.connect.incomingBandwidth = ENET_HOST_TO_NET_32(p_host->incomingBandwidth);
    command.connect.outgoingBandwidth = ENET_HOST_TO_NET_32(p_host->outgoingBandwidth);
    command.connect.packetThrottleInterval = ENET_HOST_TO_NET_32(peer->packetThrottleInterval);
    command.connect.packetThrottleAcceleration = ENET_HOST_TO_NET_32(peer->packetThrottleAcceleration);
    command.connect.packetThrottleDeceleration = ENET_HOST_TO_NET_32(peer->packetThrottleDeceleration);
    // Copied without the byte swap its neighbours get. Swapping it here alone would change the
    // bytes on the wire.
    command.connect.connectID = peer->connectID;
    command.connect.data = ENET_HOST_TO_NET_32(p_data);
    enet_peer_queue_outgoing_command(peer, &command, nullptr, 0, 0);
    return peer;
}

// Takes over an unreferenced packet: the caller must not touch it afterwards unless it holds a
// reference of its own.
void enet_host_broadcast(ENetHost *p_host, uint8_t p_channel_id, ENetPacket *p_packet) {
    for (size_t i = 0; i < p_host->peerCount; ++i) {
        // Peers in DISCONNECT_LATER are passed over, although the bandwidth code still counts them
        // as connected.
        if (p_host->peers[i].state != ENET_PEER_STATE_CONNECTED) {
            continue;
        }
        (void)enet_peer_send(&p_host->peers[i], p_channel_id, p_packet);
    }
    // A count of zero means no peer kept the packet, for instance because none was connected, so
    // nobody else would free it.
    if (p_packet->referenceCount == 0) {
        enet_packet_destroy(p_packet);
    }
}

// Copies the struct and takes over its context, which is destroyed on the next replacement or with
// the host. Passing null turns compression off.
void enet_host_compress(ENetHost *p_host, const ENetCompressor *p_compressor) {
    // The old context goes first, so the one already installed must not be passed in again.
    if (p_host->compressor.context != nullptr && p_host->compressor.destroy != nullptr) {
        p_host->compressor.destroy(p_host->compressor.context);
    }
    if (p_compressor) {
        p_host->compressor = *p_compressor;
    } else {
        // Clearing the context is enough to stop a second destroy, because both places that call
        // it test the context first.
        p_host->compressor.context = nullptr;
    }
}

int enet_host_compress_with_range_coder(ENetHost *p_host) {
    ENetCompressor compressor;
    compressor.context = enet_range_coder_create();
    compressor.compress = enet_range_coder_compress;
    compressor.decompress = enet_range_coder_decompress;
    compressor.destroy = enet_range_coder_destroy;
    enet_host_compress(p_host, &compressor);
    return 0;
}

// Changes only the host's own value; the channelCount of existing peers stays as it is.
void enet_host_channel_limit(ENetHost *p_host, size_t p_channel_limit) {
    if (p_channel_limit == 0 || p_channel_limit > ENET_PROTOCOL_MAXIMUM_CHANNEL_COUNT) {
        p_channel_limit = ENET_PROTOCOL_MAXIMUM_CHANNEL_COUNT;
    }
    p_host->channelLimit = p_channel_limit;
}

// Zero means unlimited in either direction. Peers are told later, when
// enet_host_bandwidth_throttle sees the flag.
void enet_host_bandwidth_limit(ENetHost *p_host, uint32_t p_incoming, uint32_t p_outgoing) {
    p_host->incomingBandwidth = p_incoming;
    p_host->outgoingBandwidth = p_outgoing;
    p_host->recalculateBandwidthLimits = 1;
}

static bool enet_peer_is_connected(const ENetPeer *p_peer) {
    return p_peer->state == ENET_PEER_STATE_CONNECTED || p_peer->state == ENET_PEER_STATE_DISCONNECT_LATER;
}

// Shares the outgoing bandwidth among peers by setting packetThrottleLimit, a fraction of
// ENET_PEER_PACKET_THROTTLE_SCALE. Peers whose own incoming limit is the tighter one are settled
// first, then the rest split what is left. If limits were changed, it then works out the incoming
// shares and announces them.
void enet_host_bandwidth_throttle(ENetHost *p_host) {
    uint32_t time_current = enet_time_get();
    // Unsigned subtraction gives the right interval even if the clock wrapped in between.
    uint32_t elapsed = time_current - p_host->bandwidthThrottleEpoch;
    uint32_t peers_remaining = uint32_t(p_host->connectedPeers);
    // Both start at the same huge value, so with no outgoing limit the total never exceeds the
    // bandwidth and the throttle stays at full scale. Each settled peer lowers both equally.
    uint32_t data_total = ~0u;
    uint32_t bandwidth = ~0u;
    uint32_t throttle = 0;
    uint32_t bandwidth_limit = 0;
    bool needs_adjustment = p_host->bandwidthLimitedPeers > 0;

    // Returning here leaves recalculateBandwidthLimits set, so a pending change waits for a later
    // call.
    if (elapsed < ENET_HOST_BANDWIDTH_THROTTLE_INTERVAL) {
        return;
    }
    p_host->bandwidthThrottleEpoch = time_current;
    if (peers_remaining == 0) {
        return;
    }
    if (p_host->outgoingBandwidth != 0) {
        data_total = 0;
        // Bytes the host may send in the elapsed milliseconds, to compare with what the peers were
        // given to send over that time.
        bandwidth = uint32_t((uint64_t(p_host->outgoingBandwidth) * elapsed) / 1000);
        for (size_t i = 0; i < p_host->peerCount; ++i) {
            if (enet_peer_is_connected(&p_host->peers[i])) {
                data_total += p_host->peers[i].outgoingDataTotal;
            }
        }
    }

    while (peers_remaining > 0 && needs_adjustment) {
        needs_adjustment = false;
        // With a scale of 32, a bandwidth of 10000 and a total of 40000 give 8, a quarter of full
        // rate.
        throttle = data_total <= bandwidth ? uint32_t(ENET_PEER_PACKET_THROTTLE_SCALE)
                                           : uint32_t((uint64_t(bandwidth) * ENET_PEER_PACKET_THROTTLE_SCALE) / data_total);
        for (size_t i = 0; i < p_host->peerCount; ++i) {
            ENetPeer *peer = &p_host->peers[i];
            if (!enet_peer_is_connected(peer) || peer->incomingBandwidth == 0 ||
                peer->outgoingBandwidthThrottleEpoch == time_current) {
                continue;
            }
            uint32_t peer_bandwidth = uint32_t((uint64_t(peer->incomingBandwidth) * elapsed) / 1000);
            // Continuing that example, a peer with 20000 bytes would still get 5000. If it can
            // take only 2000, its limit becomes 2000 * 32 / 20000 = 3, and 8000 of bandwidth
            // against a total of 38000 is left for the next pass.
            if ((uint64_t(throttle) * peer->outgoingDataTotal) / ENET_PEER_PACKET_THROTTLE_SCALE <= peer_bandwidth) {
                continue;
            }
            peer->packetThrottleLimit = peer->outgoingDataTotal
                                                ? uint32_t((uint64_t(peer_bandwidth) * ENET_PEER_PACKET_THROTTLE_SCALE) /
                                                           peer->outgoingDataTotal)
                                                : 0;
            // Rounding down can give 0, which would shut the peer off entirely.
            if (peer->packetThrottleLimit == 0) {
                peer->packetThrottleLimit = 1;
            }
            if (peer->packetThrottle > peer->packetThrottleLimit) {
                peer->packetThrottle = peer->packetThrottleLimit;
            }
            // Stamping the current time marks the peer as settled, so later passes and the final
            // split skip it.
            peer->outgoingBandwidthThrottleEpoch = time_current;
            peer->incomingDataTotal = 0;
            peer->outgoingDataTotal = 0;
            // Settling a peer changes the ratio for the others, so they need another pass. The
            // loop ends once a pass settles none.
            needs_adjustment = true;
            --peers_remaining;
            bandwidth -= peer_bandwidth;
            data_total -= peer_bandwidth;
        }
    }

    if (peers_remaining > 0) {
        throttle = data_total <= bandwidth ? uint32_t(ENET_PEER_PACKET_THROTTLE_SCALE)
                                           : uint32_t((uint64_t(bandwidth) * ENET_PEER_PACKET_THROTTLE_SCALE) / data_total);
        for (size_t i = 0; i < p_host->peerCount; ++i) {
            ENetPeer *peer = &p_host->peers[i];
            if (!enet_peer_is_connected(peer) || peer->outgoingBandwidthThrottleEpoch == time_current) {
                continue;
            }
            peer->packetThrottleLimit = throttle;
            if (peer->packetThrottle > peer->packetThrottleLimit) {
                peer->packetThrottle = peer->packetThrottleLimit;
            }
            peer->incomingDataTotal = 0;
            peer->outgoingDataTotal = 0;
        }
    }

    if (!p_host->recalculateBandwidthLimits) {
        return;
    }
    p_host->recalculateBandwidthLimits = 0;
    peers_remaining = uint32_t(p_host->connectedPeers);
    bandwidth = p_host->incomingBandwidth;
    needs_adjustment = true;
    if (bandwidth == 0) {
        bandwidth_limit = 0;
    } else {
        // Peers that send less than an even share keep their own rate and free the remainder. With
        // 9000 among peers sending 1000, 5000 and 5000, the first share is 3000, which settles the
        // first peer; the next is 8000 / 2 = 4000, which settles none, so the other two are sent
        // 4000.
        while (peers_remaining > 0 && needs_adjustment) {
            needs_adjustment = false;
            bandwidth_limit = bandwidth / peers_remaining;
            for (size_t i = 0; i < p_host->peerCount; ++i) {
                ENetPeer *peer = &p_host->peers[i];
                if (!enet_peer_is_connected(peer) || peer->incomingBandwidthThrottleEpoch == time_current) {
                    continue;
                }
                // A peer with an outgoing bandwidth of 0 gets past this test and is settled
                // without using up any of the share.
                if (peer->outgoingBandwidth > 0 && peer->outgoingBandwidth >= bandwidth_limit) {
                    continue;
                }
                peer->incomingBandwidthThrottleEpoch = time_current;
                needs_adjustment = true;
                --peers_remaining;
                bandwidth -= peer->outgoingBandwidth;
            }
        }
    }
    for (size_t i = 0; i < p_host->peerCount; ++i) {
        ENetPeer *peer = &p_host->peers[i];
        if (!enet_peer_is_connected(peer)) {
            continue;
        }
        ENetProtocol command;
        memset(&command, 0, sizeof(command));
        command.header.command = ENET_PROTOCOL_COMMAND_BANDWIDTH_LIMIT | ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE;
        command.header.channelID = 0xFF;
        command.bandwidthLimit.outgoingBandwidth = ENET_HOST_TO_NET_32(p_host->outgoingBandwidth);
        // Settled peers are sent their own outgoing rate back, the others the even share. It is 0
        // when the host has no incoming limit.
        command.bandwidthLimit.incomingBandwidth = ENET_HOST_TO_NET_32(
                peer->incomingBandwidthThrottleEpoch == time_current ? peer->outgoingBandwidth : bandwidth_limit);
        enet_peer_queue_outgoing_command(peer, &command, nullptr, 0, 0);
    }
}

// Reads up to 256 datagrams; 1 with an event, 0 when the socket has nothing more or the 256 were
// read (receiveLimitReached tells which), -1 on failure.
static int enet_host_receive_datagrams(ENetHost *p_host, ENetEvent *p_event) {
    p_host->receiveLimitReached = 0;
    // The cap keeps a steady flood of datagrams from holding up sending and throttling.
    for (uint32_t count = 0; count < ENET_HOST_RECEIVES_PER_SERVICE; ++count) {
        ENetBuffer buffer;
        buffer.data = p_host->packetData[0];
        buffer.dataLength = sizeof(p_host->packetData[0]);
        int received = enet_socket_receive(p_host->socket, &p_host->receivedAddress, &buffer, 1);
        if (received < 0) {
            return -1;
        }
        if (received == 0) {
            return 0;
        }
        // Points into the one buffer that is reused for each datagram, so the contents last only
        // until the next receive.
        p_host->receivedData = p_host->packetData[0];
        p_host->receivedDataLength = size_t(received);
        p_host->totalReceivedData += uint32_t(received);
        ++p_host->totalReceivedPackets;
        // Only 1 ends the loop. With other results the next datagram is read.
        if (enet_host_handle_datagram(p_host, p_event) == 1) {
            return 1;
        }
    }
    p_host->receiveLimitReached = 1;
    return 0;
}

// Receives without sending, throttling or waiting. Requires an event, and reports one that is
// already queued before it touches the socket.
int enet_host_service_incoming(ENetHost *p_host, ENetEvent *p_event) {
    if (p_event == nullptr) {
        return -1;
    }
    p_event->type = ENET_EVENT_TYPE_NONE;
    p_event->peer = nullptr;
    p_event->packet = nullptr;
    p_host->receiveLimitReached = 0;
    if (enet_host_next_event(p_host, p_event) == 1) {
        return 1;
    }
    p_host->serviceTime = enet_time_get();
    const int result = enet_host_receive_datagrams(p_host, p_event);
    if (result != 0) {
        return result;
    }
    // Handling a datagram can queue an event without returning 1, so the queue is checked once
    // more.
    return enet_host_next_event(p_host, p_event);
}

// Only takes from the events already queued and leaves the socket alone.
int enet_host_check_events(ENetHost *p_host, ENetEvent *p_event) {
    if (p_event == nullptr) {
        return -1;
    }
    p_event->type = ENET_EVENT_TYPE_NONE;
    p_event->peer = nullptr;
    p_event->packet = nullptr;
    return enet_host_next_event(p_host, p_event);
}

// Returns 1 with an event, 0 when time runs out and -1 on failure. A null event is allowed;
// traffic is then handled until the timeout, and queued events are not taken here.
int enet_host_service(ENetHost *p_host, ENetEvent *p_event, uint32_t p_timeout) {
    p_host->receiveLimitReached = 0;
    if (p_event != nullptr) {
        p_event->type = ENET_EVENT_TYPE_NONE;
        p_event->peer = nullptr;
        p_event->packet = nullptr;
        if (enet_host_next_event(p_host, p_event) == 1) {
            return 1;
        }
    }
    p_host->serviceTime = enet_time_get();
    // The sum may wrap, which is why it is compared only through the enet_time helpers and not
    // with plain operators.
    const uint32_t deadline = p_host->serviceTime + p_timeout;
    for (;;) {
        if (enet_time_difference(p_host->serviceTime, p_host->bandwidthThrottleEpoch) >=
            ENET_HOST_BANDWIDTH_THROTTLE_INTERVAL) {
            enet_host_bandwidth_throttle(p_host);
        }
        int result = enet_host_send_pending(p_host, p_event, 1);
        if (result != 0) {
            return result;
        }
        result = enet_host_receive_datagrams(p_host, p_event);
        if (result != 0) {
            return result;
        }
        // Sends what the received datagrams gave rise to, such as acknowledgements, now instead of
        // after the wait below.
        result = enet_host_send_pending(p_host, p_event, 1);
        if (result != 0) {
            return result;
        }
        if (p_event != nullptr) {
            result = enet_host_next_event(p_host, p_event);
            if (result != 0) {
                return result;
            }
        }
        // Nothing to report yet: sleep on the socket until a datagram arrives or time is up,
        // instead of making the caller spin.
        p_host->serviceTime = enet_time_get();
        // With a timeout of 0 this ends the call after a single full pass.
        if (enet_time_greater_equal(p_host->serviceTime, deadline)) {
            return 0;
        }
        const int ready = enet_socket_wait(p_host->socket, enet_time_difference(deadline, p_host->serviceTime));
        if (ready < 0) {
            return -1;
        }
        p_host->serviceTime = enet_time_get();
        // The wait covered all the time that was left, so there is no further pass. A positive
        // result goes round again to read the datagram.
        if (ready == 0) {
            return 0;
        }
    }
}
