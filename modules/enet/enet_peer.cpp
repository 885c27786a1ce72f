// ENet peers: sending (with fragmenting), numbering of outgoing commands, the incoming queues
// with their in-order release, acknowledgements, throttling, reset and disconnects.

#include "modules/enet/enet.h"

#include <cstring>
#include <new>

// Records start zeroed, so the unused tail of a command's wire form is never garbage.
template <typename T> static T *enet_new() {
    void *memory = enet_malloc(sizeof(T));
    memset(memory, 0, sizeof(T));
    return new (memory) T;
}

// Undoes enet_new in reverse order, destructor first and then the memory, so p_record must not be
// null.
template <typename T> static void enet_delete(T *p_record) {
    p_record->~T();
    enet_free(p_record);
}

// Drops one command's hold on a packet and destroys the packet with the last hold. Null is
// accepted because commands such as pings carry no packet.
static void enet_packet_release_reference(ENetPacket *p_packet, bool p_mark_sent) {
    if (!p_packet) {
        return;
    }
    --p_packet->referenceCount;
    if (p_packet->referenceCount == 0) {
        // Set before the packet is destroyed, so that its free callback can still read the flag.
        if (p_mark_sent) {
            p_packet->flags |= ENET_PACKET_FLAG_SENT;
        }
        enet_packet_destroy(p_packet);
    }
}

void enet_channels_reset(ENetChannel *p_channels, size_t p_count) {
    for (size_t i = 0; i < p_count; ++i) {
        ENetChannel *channel = &p_channels[i];
        // The array is raw memory, so each channel is constructed in place, and its two lists must
        // then be cleared before anything can be inserted or walked. enet_peer_reset_queues later
        // frees the array as one block.
        new (channel) ENetChannel;
        enet_list_clear(&channel->incomingReliableCommands);
        enet_list_clear(&channel->incomingUnreliableCommands);
    }
}

// ---- Throttle and settings --------------------------------------------------------------------

int enet_peer_throttle(ENetPeer *p_peer, uint32_t p_rtt) {
    // Moves the throttle by comparing a new round trip time with the last one, returning 1 for up,
    // -1 for down and 0 otherwise. With a last time of 100 and a variance of 10, a sample of 90
    // raises it, 115 leaves it alone and 121 lowers it. When the variance is at least as large as
    // the time itself, the sample is ignored and the throttle goes to its limit.
    if (p_peer->lastRoundTripTime <= p_peer->lastRoundTripTimeVariance) {
        p_peer->packetThrottle = p_peer->packetThrottleLimit;
    } else if (p_rtt <= p_peer->lastRoundTripTime) {
        p_peer->packetThrottle += p_peer->packetThrottleAcceleration;
        if (p_peer->packetThrottle > p_peer->packetThrottleLimit) {
            p_peer->packetThrottle = p_peer->packetThrottleLimit;
        }
        return 1;
    } else if (p_rtt > p_peer->lastRoundTripTime + 2 * p_peer->lastRoundTripTimeVariance) {
        // The comparison comes before the subtraction because the value is unsigned and would wrap
        // round below zero.
        if (p_peer->packetThrottle > p_peer->packetThrottleDeceleration) {
            p_peer->packetThrottle -= p_peer->packetThrottleDeceleration;
        } else {
            p_peer->packetThrottle = 0;
        }
        return -1;
    }
    return 0;
}

void enet_peer_throttle_configure(ENetPeer *p_peer, uint32_t p_interval, uint32_t p_acceleration,
                                  uint32_t p_deceleration) {
    // The settings take effect here at once, and the same values then travel to the other side in
    // a reliable command so that it can apply them too.
    p_peer->packetThrottleInterval = p_interval;
    p_peer->packetThrottleAcceleration = p_acceleration;
    p_peer->packetThrottleDeceleration = p_deceleration;

    ENetProtocol command;
    command.header.command = ENET_PROTOCOL_COMMAND_THROTTLE_CONFIGURE | ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE;
    // 0xFF stands for the peer itself, not a channel. enet_peer_number_command then takes the
    // number from the peer's own reliable counter.
    command.header.channelID = 0xFF;
    command.throttleConfigure.packetThrottleInterval = ENET_HOST_TO_NET_32(p_interval);
    command.throttleConfigure.packetThrottleAcceleration = ENET_HOST_TO_NET_32(p_acceleration);
    command.throttleConfigure.packetThrottleDeceleration = ENET_HOST_TO_NET_32(p_deceleration);
    enet_peer_queue_outgoing_command(p_peer, &command, nullptr, 0, 0);
}

void enet_peer_timeout(ENetPeer *p_peer, uint32_t p_limit, uint32_t p_minimum, uint32_t p_maximum) {
    // Zero in any of the three arguments selects that setting's default, so zero can't be used to
    // switch a timeout off.
    p_peer->timeoutLimit = p_limit ? p_limit : uint32_t(ENET_PEER_TIMEOUT_LIMIT);
    p_peer->timeoutMinimum = p_minimum ? p_minimum : uint32_t(ENET_PEER_TIMEOUT_MINIMUM);
    p_peer->timeoutMaximum = p_maximum ? p_maximum : uint32_t(ENET_PEER_TIMEOUT_MAXIMUM);
}

void enet_peer_ping_interval(ENetPeer *p_peer, uint32_t p_interval) {
    p_peer->pingInterval = p_interval ? p_interval : uint32_t(ENET_PEER_PING_INTERVAL);
}

void enet_peer_ping(ENetPeer *p_peer) {
    // Outside the connected state the ping is silently skipped, so callers need not test for it.
    if (p_peer->state != ENET_PEER_STATE_CONNECTED) {
        return;
    }
    ENetProtocol command;
    command.header.command = ENET_PROTOCOL_COMMAND_PING | ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE;
    command.header.channelID = 0xFF;
    enet_peer_queue_outgoing_command(p_peer, &command, nullptr, 0, 0);
}

// ---- Sending ----------------------------------------------------------------------------------

int enet_peer_send(ENetPeer *p_peer, uint8_t p_channel_id, ENetPacket *p_packet) {
    return enet_peer_send_packet(p_peer, p_channel_id, p_packet);
}

int enet_peer_send_packet(ENetPeer *p_peer, uint8_t p_channel_id, ENetPacket *p_packet) {
    // Every failure return in this method comes before the packet's reference count is touched, so
    // after -1 the caller still owns the packet. After 0 the queued commands hold it and will
    // release it.
    if (p_peer->state != ENET_PEER_STATE_CONNECTED || p_channel_id >= p_peer->channelCount ||
        p_packet->dataLength > p_peer->host->maximumPacketSize) {
        return -1;
    }
    ENetChannel *channel = &p_peer->channels[p_channel_id];
    // The payload that fits in one datagram beside the protocol header and a fragment command. The
    // size of the fragment command is used even for packets that end up whole, so the same limit
    // decides whether to split.
    size_t fragment_length = p_peer->mtu - sizeof(ENetProtocolHeader) - sizeof(ENetProtocolSendFragment);
    if (p_peer->host->checksum) {
        // The checksum travels in the datagram too, so its four bytes come off the payload.
        fragment_length -= sizeof(uint32_t);
    }

    if (p_packet->dataLength > fragment_length) {
        // Rounds up: 2500 bytes in fragments of 1000 give (2500 + 999) / 1000 = 3.
        size_t fragment_count = (p_packet->dataLength + fragment_length - 1) / fragment_length;
        if (fragment_count > ENET_PROTOCOL_MAXIMUM_FRAGMENT_COUNT) {
            return -1;
        }
        uint8_t command_number;
        uint16_t start_sequence_number;
        // Fragments go unreliably only if the packet asks for that, is not also marked reliable,
        // and the channel's 16-bit unreliable counter has a number left. At 0xFFFF the packet is
        // sent reliably instead, which also restarts that counter at 0.
        if ((p_packet->flags & (ENET_PACKET_FLAG_RELIABLE | ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT)) ==
                    ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT &&
            channel->outgoingUnreliableSequenceNumber < 0xFFFF) {
            command_number = ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT;
            // Predicts the number that the first fragment will be given in
            // enet_peer_number_command, so nothing else may be numbered on this channel before the
            // fragments are.
            start_sequence_number = ENET_HOST_TO_NET_16(uint16_t(channel->outgoingUnreliableSequenceNumber + 1));
        } else {
            command_number = ENET_PROTOCOL_COMMAND_SEND_FRAGMENT | ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE;
            // Each reliable fragment takes a number of its own, and all of them carry the first
            // one as their common start. The cast wraps 0xFFFF + 1 to 0, just as the counter
            // itself does.
            start_sequence_number = ENET_HOST_TO_NET_16(uint16_t(channel->outgoingReliableSequenceNumber + 1));
        }

        // Build every fragment first so that their numbers are taken in order.
        ENetList fragments;
        enet_list_clear(&fragments);
        uint32_t fragment_number = 0;
        for (size_t offset = 0; offset < p_packet->dataLength; offset += fragment_length, ++fragment_number) {
            // The last fragment carries only the remainder: 2500 bytes in steps of 1000 give
            // lengths of 1000, 1000 and 500.
            size_t length = p_packet->dataLength - offset < fragment_length ? p_packet->dataLength - offset
                                                                            : fragment_length;
            ENetOutgoingCommand *fragment = enet_new<ENetOutgoingCommand>();
            fragment->fragmentOffset = uint32_t(offset);
            fragment->fragmentLength = uint16_t(length);
            fragment->packet = p_packet;
            fragment->command.header.command = command_number;
            fragment->command.header.channelID = p_channel_id;
            fragment->command.sendFragment.startSequenceNumber = start_sequence_number;
            fragment->command.sendFragment.dataLength = ENET_HOST_TO_NET_16(uint16_t(length));
            fragment->command.sendFragment.fragmentCount = ENET_HOST_TO_NET_32(uint32_t(fragment_count));
            fragment->command.sendFragment.fragmentNumber = ENET_HOST_TO_NET_32(fragment_number);
            fragment->command.sendFragment.totalLength = ENET_HOST_TO_NET_32(uint32_t(p_packet->dataLength));
            fragment->command.sendFragment.fragmentOffset = ENET_HOST_TO_NET_32(uint32_t(offset));
            enet_list_insert(enet_list_end(&fragments), fragment);
        }
        // One reference for each fragment, so the packet lives until the last of its commands is
        // released.
        p_packet->referenceCount += fragment_number;
        while (!enet_list_empty(&fragments)) {
            // A node can sit in only one list through these links, so it must leave the local list
            // before enet_peer_number_command appends it to the peer's outgoing commands.
            ENetOutgoingCommand *fragment =
                    static_cast<ENetOutgoingCommand *>(enet_list_remove(enet_list_begin(&fragments)));
            enet_peer_number_command(p_peer, fragment);
        }
        return 0;
    }

    ENetProtocol command;
    command.header.channelID = p_channel_id;
    // Reliable wins when both flags are set. A packet with neither flag goes out unreliably,
    // unless the channel's unreliable counter has run out, in which case it is sent reliably.
    if ((p_packet->flags & (ENET_PACKET_FLAG_RELIABLE | ENET_PACKET_FLAG_UNSEQUENCED)) ==
        ENET_PACKET_FLAG_UNSEQUENCED) {
        command.header.command = ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED | ENET_PROTOCOL_COMMAND_FLAG_UNSEQUENCED;
        command.sendUnsequenced.dataLength = ENET_HOST_TO_NET_16(uint16_t(p_packet->dataLength));
    } else if ((p_packet->flags & ENET_PACKET_FLAG_RELIABLE) || channel->outgoingUnreliableSequenceNumber >= 0xFFFF) {
        command.header.command = ENET_PROTOCOL_COMMAND_SEND_RELIABLE | ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE;
        command.sendReliable.dataLength = ENET_HOST_TO_NET_16(uint16_t(p_packet->dataLength));
    } else {
        command.header.command = ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE;
        command.sendUnreliable.dataLength = ENET_HOST_TO_NET_16(uint16_t(p_packet->dataLength));
    }
    enet_peer_queue_outgoing_command(p_peer, &command, p_packet, 0, uint16_t(p_packet->dataLength));
    return 0;
}

// Gives a command its sequence numbers, writes them into the wire header, then appends it to the
// outgoing queue and puts the peer in line for sending. The channel ID must be 0xFF or a valid
// index, since it is used without a check.
void enet_peer_number_command(ENetPeer *p_peer, ENetOutgoingCommand *p_command) {
    uint8_t command_byte = p_command->command.header.command;
    p_peer->outgoingDataTotal +=
            uint32_t(enet_protocol_command_size(command_byte)) + p_command->fragmentLength;

    if (p_command->command.header.channelID == 0xFF) {
        ++p_peer->outgoingReliableSequenceNumber;
        p_command->reliableSequenceNumber = p_peer->outgoingReliableSequenceNumber;
        p_command->unreliableSequenceNumber = 0;
    } else {
        ENetChannel *channel = &p_peer->channels[p_command->command.header.channelID];
        if (command_byte & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE) {
            // Unreliable numbers count from the latest reliable one, so each reliable command
            // restarts them. On a channel at reliable 5, unreliable 2, a reliable send becomes 6/0
            // and the next unreliable one 6/1.
            ++channel->outgoingReliableSequenceNumber;
            channel->outgoingUnreliableSequenceNumber = 0;
            p_command->reliableSequenceNumber = channel->outgoingReliableSequenceNumber;
            p_command->unreliableSequenceNumber = 0;
        } else if (command_byte & ENET_PROTOCOL_COMMAND_FLAG_UNSEQUENCED) {
            // Unsequenced commands stay outside both channel counters and are told apart by a
            // group number kept for the whole peer.
            ++p_peer->outgoingUnsequencedGroup;
            p_command->reliableSequenceNumber = 0;
            p_command->unreliableSequenceNumber = 0;
        } else {
            // The fragments of one unreliable packet share a number, so only the one at offset 0
            // advances the counter. Whole packets are queued with offset 0 and therefore advance
            // it as well.
            if (p_command->fragmentOffset == 0) {
                ++channel->outgoingUnreliableSequenceNumber;
            }
            p_command->reliableSequenceNumber = channel->outgoingReliableSequenceNumber;
            p_command->unreliableSequenceNumber = channel->outgoingUnreliableSequenceNumber;
        }
    }

    // Clears the sending record, so the command starts out as one that has not been tried yet.
    p_command->sendAttempts = 0;
    p_command->sentTime = 0;
    p_command->roundTripTimeout = 0;
    p_command->roundTripTimeoutLimit = 0;
    p_command->command.header.reliableSequenceNumber = ENET_HOST_TO_NET_16(p_command->reliableSequenceNumber);
    // Only these two commands need a second number written after the header. Fragments already
    // received their start number in enet_peer_send_packet.
    switch (command_byte & ENET_PROTOCOL_COMMAND_MASK) {
        case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
            p_command->command.sendUnreliable.unreliableSequenceNumber =
                    ENET_HOST_TO_NET_16(p_command->unreliableSequenceNumber);
            break;
        case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
            p_command->command.sendUnsequenced.unsequencedGroup = ENET_HOST_TO_NET_16(p_peer->outgoingUnsequencedGroup);
            break;
        default:
            break;
    }
    // Must go through enet_peer_link_outgoing and not a bare list insert, or the count of
    // unwindowed commands would drift.
    enet_peer_link_outgoing(p_peer, enet_list_end(&p_peer->outgoingCommands), p_command);
    enet_peer_queue_for_send(p_peer);
}

// True for commands that both need an acknowledgement and carry packet data. Pings, disconnects
// and unreliable data all count as unwindowed.
static bool enet_command_is_windowed(const ENetOutgoingCommand *p_command) {
    return (p_command->command.header.command & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE) && p_command->packet != nullptr;
}

// Together with enet_peer_unlink_outgoing this keeps outgoingUnwindowedCommands equal to the
// number of unwindowed commands in the outgoing queue. The command's flag and packet must not
// change while it is linked, or the two calls would disagree about it.
void enet_peer_link_outgoing(ENetPeer *p_peer, ENetListIterator p_position, ENetOutgoingCommand *p_command) {
    enet_list_insert(p_position, p_command);
    if (!enet_command_is_windowed(p_command)) {
        ++p_peer->outgoingUnwindowedCommands;
    }
}

void enet_peer_unlink_outgoing(ENetPeer *p_peer, ENetOutgoingCommand *p_command) {
    enet_list_remove(&p_command->outgoingCommandList);
    // The test against zero keeps the count from wrapping below it.
    if (!enet_command_is_windowed(p_command) && p_peer->outgoingUnwindowedCommands > 0) {
        --p_peer->outgoingUnwindowedCommands;
    }
}

void enet_peer_queue_for_send(ENetPeer *p_peer) {
    // A non-null link means the peer is already in the host's send queue. Inserting it a second
    // time would corrupt the list.
    if (p_peer->sendList.next != nullptr) {
        return;
    }
    enet_list_insert(enet_list_end(&p_peer->host->sendQueue), &p_peer->sendList);
}

void enet_peer_leave_send_queue(ENetPeer *p_peer) {
    if (p_peer->sendList.next == nullptr) {
        return;
    }
    enet_list_remove(&p_peer->sendList);
    // enet_list_remove leaves the node's links as they were, so they are nulled here. Otherwise
    // enet_peer_queue_for_send would take the peer for queued and not add it again.
    p_peer->sendList.next = nullptr;
    p_peer->sendList.previous = nullptr;
}

// Copies the command, so callers may pass one from their stack, and takes a reference on the
// packet if there is one. The returned record belongs to the peer's outgoing queue and must not be
// freed by the caller.
ENetOutgoingCommand *enet_peer_queue_outgoing_command(ENetPeer *p_peer, const ENetProtocol *p_command,
                                                      ENetPacket *p_packet, uint32_t p_offset, uint16_t p_length) {
    ENetOutgoingCommand *command = enet_new<ENetOutgoingCommand>();
    command->command = *p_command;
    command->fragmentOffset = p_offset;
    command->fragmentLength = p_length;
    command->packet = p_packet;
    if (p_packet) {
        ++p_packet->referenceCount;
    }
    enet_peer_number_command(p_peer, command);
    return command;
}

ENetAcknowledgement *enet_peer_queue_acknowledgement(ENetPeer *p_peer, const ENetProtocol *p_command,
                                                     uint16_t p_sent_time) {
    // Peer-level commands, sent on 0xFF, have no channel window to check and go straight to being
    // acknowledged.
    if (p_command->header.channelID < p_peer->channelCount) {
        ENetChannel *channel = &p_peer->channels[p_command->header.channelID];
        uint16_t window = p_command->header.reliableSequenceNumber / ENET_PEER_RELIABLE_WINDOW_SIZE;
        uint16_t current_window = channel->incomingReliableSequenceNumber / ENET_PEER_RELIABLE_WINDOW_SIZE;
        // A number below the channel's current one is read as having wrapped round, so its window
        // is moved up by a full cycle. If, say, there were 16 windows of 4096 numbers, a channel
        // at 65000 is in window 15, and number 10 would count as window 16, one ahead.
        if (p_command->header.reliableSequenceNumber < channel->incomingReliableSequenceNumber) {
            window += ENET_PEER_RELIABLE_WINDOWS;
        }
        // Numbers this far ahead would be discarded by enet_peer_queue_incoming_command, so no
        // acknowledgement is given that would tell the sender they had arrived. Numbers from just
        // behind land near the top of the cycle and are still acknowledged, which lets a sender
        // stop repeating a command it has already delivered.
        if (window >= current_window + ENET_PEER_FREE_RELIABLE_WINDOWS - 1 &&
            window <= current_window + ENET_PEER_FREE_RELIABLE_WINDOWS) {
            return nullptr;
        }
    }
    ENetAcknowledgement *acknowledgement = enet_new<ENetAcknowledgement>();
    // Acknowledgements count towards the outgoing total just as commands do in
    // enet_peer_number_command.
    p_peer->outgoingDataTotal += sizeof(ENetProtocolAcknowledge);
    acknowledgement->sentTime = p_sent_time;
    acknowledgement->command = *p_command;
    enet_list_insert(enet_list_end(&p_peer->acknowledgements), acknowledgement);
    enet_peer_queue_for_send(p_peer);
    return acknowledgement;
}

// ---- Receiving --------------------------------------------------------------------------------

ENetPacket *enet_peer_receive(ENetPeer *p_peer, uint8_t *r_channel_id) {
    // Takes the oldest released packet, or returns null when none is ready. Ordering has already
    // been settled by the dispatch methods, so this only has to read from the front.
    if (enet_list_empty(&p_peer->dispatchedCommands)) {
        return nullptr;
    }
    ENetIncomingCommand *command =
            static_cast<ENetIncomingCommand *>(enet_list_remove(enet_list_begin(&p_peer->dispatchedCommands)));
    if (r_channel_id) {
        *r_channel_id = command->command.header.channelID;
    }
    ENetPacket *packet = command->packet;
    // The queue's reference is dropped by hand, because enet_packet_release_reference would
    // destroy the packet at zero. The caller takes the packet over and has to destroy it.
    --packet->referenceCount;
    enet_free(command->fragments);
    enet_delete(command);
    // Subtracts no more than is there, so the total stops at 0 and cannot wrap.
    p_peer->totalWaitingData -= p_peer->totalWaitingData < packet->dataLength ? p_peer->totalWaitingData
                                                                             : packet->dataLength;
    return packet;
}

void enet_host_release_partial_fragments(ENetHost *p_host, size_t p_length) {
    // Clamped in the same way: releasing 500 from a count of 300 leaves 0.
    p_host->partialFragmentData -= p_length < p_host->partialFragmentData ? p_length : p_host->partialFragmentData;
}

static void enet_peer_queue_for_dispatch(ENetPeer *p_peer) {
    // The flag records that the peer is in the host's dispatch queue, so a peer with several
    // released packets is still linked only once. Whoever unlinks the peer must clear the flag
    // too.
    if (!(p_peer->flags & ENET_PEER_FLAG_NEEDS_DISPATCH)) {
        enet_list_insert(enet_list_end(&p_peer->host->dispatchQueue), &p_peer->dispatchList);
        p_peer->flags |= ENET_PEER_FLAG_NEEDS_DISPATCH;
    }
}

// Fragmented packets that were never completed leave the host's count of partial data here.
static void enet_peer_remove_incoming_commands(ENetPeer *p_peer, ENetListIterator p_start, ENetListIterator p_end,
                                               ENetIncomingCommand *p_excluded) {
    for (ENetListIterator it = p_start; it != p_end;) {
        ENetIncomingCommand *command = reinterpret_cast<ENetIncomingCommand *>(it);
        // Steps on before the command is unlinked and freed, since its links are gone afterwards.
        it = enet_list_next(it);
        // The excluded command is the one enet_peer_queue_incoming_command has just made and is
        // about to return, so it must survive this sweep.
        if (command == p_excluded) {
            continue;
        }
        // Fragments still outstanding mean the packet's full length is counted in the host's
        // partial data and has to be given back.
        if (command->fragmentsRemaining > 0 && command->packet != nullptr) {
            enet_host_release_partial_fragments(p_peer->host, command->packet->dataLength);
        }
        enet_list_remove(&command->incomingCommandList);
        enet_packet_release_reference(command->packet, false);
        enet_free(command->fragments);
        enet_delete(command);
    }
}

static void enet_peer_reset_incoming_commands(ENetPeer *p_peer, ENetList *p_queue) {
    enet_peer_remove_incoming_commands(p_peer, enet_list_begin(p_queue), enet_list_end(p_queue), nullptr);
}

static void enet_peer_reset_outgoing_commands(ENetList *p_queue) {
    while (!enet_list_empty(p_queue)) {
        ENetOutgoingCommand *command = static_cast<ENetOutgoingCommand *>(enet_list_remove(enet_list_begin(p_queue)));
        // Several commands may share one packet when it was split, so the packet goes only when
        // the last of them has been released.
        enet_packet_release_reference(command->packet, false);
        enet_delete(command);
    }
}

// Walks the channel's unreliable queue and moves what can be delivered to the dispatched list.
// From start up to current lies the run that is ready but not yet moved. Whatever still stands
// before dropped at the end is deleted. With packets 1 and 2 complete, 3 incomplete and 4
// complete, the walk releases 1 and 2, then 4, and deletes 3 because a later packet has overtaken
// it, unless 3 is p_queued.
void enet_peer_dispatch_incoming_unreliable_commands(ENetPeer *p_peer, ENetChannel *p_channel,
                                                     ENetIncomingCommand *p_queued) {
    ENetList *queue = &p_channel->incomingUnreliableCommands;
    ENetListIterator dropped = enet_list_begin(queue);
    ENetListIterator start = dropped;
    ENetListIterator current = dropped;

    for (; current != enet_list_end(queue); current = enet_list_next(current)) {
        ENetIncomingCommand *command = reinterpret_cast<ENetIncomingCommand *>(current);
        if ((command->command.header.command & ENET_PROTOCOL_COMMAND_MASK) == ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED) {
            continue; // released with the run it sits in
        }
        // Unreliable packets are ready only while the channel stands at the reliable number they
        // were sent after.
        if (command->reliableSequenceNumber == p_channel->incomingReliableSequenceNumber) {
            if (command->fragmentsRemaining == 0) {
                // Raising this number makes enet_peer_queue_incoming_command discard any
                // unreliable packet that arrives later with an equal or lower one.
                p_channel->incomingUnreliableSequenceNumber = command->unreliableSequenceNumber;
                continue;
            }
            // An incomplete unreliable packet: release what lies before it and wait.
            if (start != current) {
                enet_list_move(enet_list_end(&p_peer->dispatchedCommands), start, enet_list_previous(current));
                enet_peer_queue_for_dispatch(p_peer);
                dropped = current;
            } else if (dropped != current) {
                // With nothing ready in between, the incomplete packet just before this one is
                // kept and those further back are given up. Of three incomplete packets in a row,
                // the first is deleted and the other two go on waiting.
                dropped = enet_list_previous(current);
            }
        } else {
            uint16_t window = command->reliableSequenceNumber / ENET_PEER_RELIABLE_WINDOW_SIZE;
            uint16_t current_window = p_channel->incomingReliableSequenceNumber / ENET_PEER_RELIABLE_WINDOW_SIZE;
            if (command->reliableSequenceNumber < p_channel->incomingReliableSequenceNumber) {
                window += ENET_PEER_RELIABLE_WINDOWS;
            }
            // A command slightly ahead still waits, and so does everything behind it in the queue.
            // One whose reliable number has already been passed was moved up a full cycle above,
            // falls outside this range and is dropped.
            if (window >= current_window && window < current_window + ENET_PEER_FREE_RELIABLE_WINDOWS - 1) {
                break; // waits for its reliable predecessor
            }
            // Places the outdated command itself inside the part to be deleted. The ready run
            // before it is moved out next, so the sweep does not take it.
            dropped = enet_list_next(current);
            if (start != current) {
                enet_list_move(enet_list_end(&p_peer->dispatchedCommands), start, enet_list_previous(current));
                enet_peer_queue_for_dispatch(p_peer);
            }
        }
        // The current command was not ready, so the next run can begin only after it.
        start = enet_list_next(current);
    }
    // Releases the last run, which no unready command has closed. Everything before current has
    // then been either moved or overtaken, so dropped advances to match.
    if (start != current) {
        enet_list_move(enet_list_end(&p_peer->dispatchedCommands), start, enet_list_previous(current));
        enet_peer_queue_for_dispatch(p_peer);
        dropped = current;
    }
    enet_peer_remove_incoming_commands(p_peer, enet_list_begin(queue), dropped, p_queued);
}

// Releases the unbroken run of complete reliable packets at the head of the queue. With the
// channel at 4 and the queue holding 5, a packet of three fragments starting at 6, then 9 and 11,
// the channel number goes to 5, 8 and 9, and 11 stays because 10 has not come.
void enet_peer_dispatch_incoming_reliable_commands(ENetPeer *p_peer, ENetChannel *p_channel,
                                                   ENetIncomingCommand *p_queued) {
    ENetList *queue = &p_channel->incomingReliableCommands;
    ENetListIterator current = enet_list_begin(queue);
    for (; current != enet_list_end(queue); current = enet_list_next(current)) {
        ENetIncomingCommand *command = reinterpret_cast<ENetIncomingCommand *>(current);
        // The cast makes 0 follow 65535. Without it the sum would be 65536, match no 16-bit number
        // and stall the channel at the wrap.
        if (command->fragmentsRemaining > 0 ||
            command->reliableSequenceNumber != uint16_t(p_channel->incomingReliableSequenceNumber + 1)) {
            break;
        }
        p_channel->incomingReliableSequenceNumber = command->reliableSequenceNumber;
        if (command->fragmentCount > 0) {
            // A fragmented packet uses one reliable number per fragment and is queued under the
            // first, so the channel has to skip to the last.
            p_channel->incomingReliableSequenceNumber += uint16_t(command->fragmentCount - 1);
        }
    }
    if (current == enet_list_begin(queue)) {
        return;
    }
    // Mirrors the sender, whose unreliable counter restarts with every reliable command. Keeping
    // the old value would discard the first unreliable packets that follow.
    p_channel->incomingUnreliableSequenceNumber = 0;
    enet_list_move(enet_list_end(&p_peer->dispatchedCommands), enet_list_begin(queue), enet_list_previous(current));
    enet_peer_queue_for_dispatch(p_peer);
    // Unreliable packets may have been waiting for exactly this reliable number. They are released
    // after the reliable run was moved, so they are delivered behind it.
    if (!enet_list_empty(&p_channel->incomingUnreliableCommands)) {
        enet_peer_dispatch_incoming_unreliable_commands(p_peer, p_channel, p_queued);
    }
}

// Queues one arriving packet in sequence order and releases whatever it makes ready. Returns the
// new record, the shared placeholder for a whole packet that is dropped, or null when a limit is
// reached or a fragmented packet is dropped. The placeholder is static, so callers must not free
// it or store anything in it. The header's reliable number must already be in host order.
ENetIncomingCommand *enet_peer_queue_incoming_command(ENetPeer *p_peer, const ENetProtocol *p_command,
                                                      const void *p_data, size_t p_length, uint32_t p_flags,
                                                      uint32_t p_fragment_count) {
    // Accepted but dropped (a duplicate or out of window): the caller treats it as handled.
    static ENetIncomingCommand placeholder;

    // The channel ID is used as an index without a check, so the caller must have made sure it is
    // one of the peer's channels.
    ENetChannel *channel = &p_peer->channels[p_command->header.channelID];
    uint16_t reliable_sequence_number = 0;
    uint16_t unreliable_sequence_number = 0;
    ENetListIterator position = nullptr;
    uint8_t number = p_command->header.command & ENET_PROTOCOL_COMMAND_MASK;

    // A peer that is only finishing its outgoing data takes in no more.
    if (p_peer->state == ENET_PEER_STATE_DISCONNECT_LATER) {
        goto discard;
    }
    if (number != ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED) {
        reliable_sequence_number = p_command->header.reliableSequenceNumber;
        uint16_t window = reliable_sequence_number / ENET_PEER_RELIABLE_WINDOW_SIZE;
        uint16_t current_window = channel->incomingReliableSequenceNumber / ENET_PEER_RELIABLE_WINDOW_SIZE;
        if (reliable_sequence_number < channel->incomingReliableSequenceNumber) {
            window += ENET_PEER_RELIABLE_WINDOWS;
        }
        // Only numbers from the current window up to a fixed distance ahead are accepted. Older
        // ones were moved up a full cycle above, so they fall beyond the upper bound and are
        // discarded as well.
        if (window < current_window || window >= current_window + ENET_PEER_FREE_RELIABLE_WINDOWS - 1) {
            goto discard;
        }
    }

    switch (number) {
        case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
        case ENET_PROTOCOL_COMMAND_SEND_RELIABLE: {
            // Equal to the last number released, so this packet has already been delivered.
            if (reliable_sequence_number == channel->incomingReliableSequenceNumber) {
                goto discard;
            }
            ENetList *queue = &channel->incomingReliableCommands;
            // Searches from the tail, because a packet that arrives in order belongs there and is
            // placed after one comparison. The loop stops on the node to insert behind, or on the
            // list's end when the packet belongs at the head.
            for (position = enet_list_previous(enet_list_end(queue)); position != enet_list_end(queue);
                 position = enet_list_previous(position)) {
                ENetIncomingCommand *command = reinterpret_cast<ENetIncomingCommand *>(position);
                // Numbers below the channel's current one have wrapped and sort after those above
                // it. With the channel at 65530 and 65532 and 3 queued, 65534 skips over 3 and
                // goes behind 65532, while 1 stops at 65532 and lands in front of 3.
                if (reliable_sequence_number >= channel->incomingReliableSequenceNumber) {
                    if (command->reliableSequenceNumber < channel->incomingReliableSequenceNumber) {
                        continue;
                    }
                } else if (command->reliableSequenceNumber >= channel->incomingReliableSequenceNumber) {
                    break;
                }
                if (command->reliableSequenceNumber <= reliable_sequence_number) {
                    if (command->reliableSequenceNumber < reliable_sequence_number) {
                        break;
                    }
                    goto discard; // a duplicate
                }
            }
        } break;
        case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
        case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT: {
            unreliable_sequence_number = ENET_NET_TO_HOST_16(p_command->sendUnreliable.unreliableSequenceNumber);
            // This packet is not newer than the last unreliable one released after the same
            // reliable number, so it is too late to deliver in order.
            if (reliable_sequence_number == channel->incomingReliableSequenceNumber &&
                unreliable_sequence_number <= channel->incomingUnreliableSequenceNumber) {
                goto discard;
            }
            ENetList *queue = &channel->incomingUnreliableCommands;
            for (position = enet_list_previous(enet_list_end(queue)); position != enet_list_end(queue);
                 position = enet_list_previous(position)) {
                ENetIncomingCommand *command = reinterpret_cast<ENetIncomingCommand *>(position);
                // Unsequenced packets share this queue but have no place in its order, so the
                // search passes over them.
                if ((command->command.header.command & ENET_PROTOCOL_COMMAND_MASK) ==
                    ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED) {
                    continue;
                }
                if (reliable_sequence_number >= channel->incomingReliableSequenceNumber) {
                    if (command->reliableSequenceNumber < channel->incomingReliableSequenceNumber) {
                        continue;
                    }
                } else if (command->reliableSequenceNumber >= channel->incomingReliableSequenceNumber) {
                    break;
                }
                // Sorted by reliable number first. The unreliable numbers are compared only when
                // the reliable ones are equal, since they restart with each reliable command.
                if (command->reliableSequenceNumber < reliable_sequence_number) {
                    break;
                }
                if (command->reliableSequenceNumber > reliable_sequence_number) {
                    continue;
                }
                if (command->unreliableSequenceNumber <= unreliable_sequence_number) {
                    if (command->unreliableSequenceNumber < unreliable_sequence_number) {
                        break;
                    }
                    goto discard;
                }
            }
        } break;
        case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
            // The insert below goes behind this position, and what follows the list's end is its
            // head. The packet therefore lands in front, where no incomplete or waiting packet can
            // hold it back.
            position = enet_list_end(&channel->incomingUnreliableCommands);
            break;
        default:
            goto discard;
    }

    {
        // Tested before the new packet is counted, so the total may pass the limit by up to one
        // packet.
        if (p_peer->totalWaitingData >= p_peer->host->maximumWaitingData) {
            return nullptr;
        }
        // The host's bound on partly received packets is refused like the peer's own.
        ENetHost *host = p_peer->host;
        // The first comparison keeps the subtraction in the second from wrapping, and subtracting
        // avoids a sum that could overflow. With a limit of 1000 and 700 in use, a packet of 300
        // is taken and one of 301 refused.
        if (p_fragment_count > 0 && (host->partialFragmentData > host->maximumFragmentData ||
                                     p_length > host->maximumFragmentData - host->partialFragmentData)) {
            return nullptr;
        }
        ENetPacket *packet = enet_packet_create(p_data, p_length, p_flags);
        ENetIncomingCommand *incoming = enet_new<ENetIncomingCommand>();
        incoming->reliableSequenceNumber = p_command->header.reliableSequenceNumber;
        incoming->unreliableSequenceNumber = unreliable_sequence_number;
        incoming->command = *p_command;
        incoming->fragmentCount = p_fragment_count;
        // Stays above zero until the last fragment is in. Both dispatch methods read it to hold an
        // incomplete packet back.
        incoming->fragmentsRemaining = p_fragment_count;
        incoming->packet = packet;
        if (p_fragment_count > 0) {
            // One bit for each fragment, rounded up to whole words: 32 fragments need (32 + 31) /
            // 32 = 1 word and 33 need 2.
            size_t words = (p_fragment_count + 31) / 32;
            incoming->fragments = static_cast<uint32_t *>(enet_malloc(words * sizeof(uint32_t)));
            memset(incoming->fragments, 0, words * sizeof(uint32_t));
        }
        // The queue's own reference, which enet_peer_receive or a removal gives back.
        ++packet->referenceCount;
        p_peer->totalWaitingData += packet->dataLength;
        if (p_fragment_count > 0) {
            // The full length is reserved with the first fragment to arrive, not piece by piece,
            // so later fragments of this packet need no further check against the limit.
            host->partialFragmentData += packet->dataLength;
        }
        enet_list_insert(enet_list_next(position), incoming);

        if (number == ENET_PROTOCOL_COMMAND_SEND_FRAGMENT || number == ENET_PROTOCOL_COMMAND_SEND_RELIABLE) {
            // The new record may move to the dispatched list during this call, but it is not
            // freed, so returning it below is still valid.
            enet_peer_dispatch_incoming_reliable_commands(p_peer, channel, incoming);
        } else {
            enet_peer_dispatch_incoming_unreliable_commands(p_peer, channel, incoming);
        }
        return incoming;
    }

discard:
    // A fragmented packet needs a record with a packet and a bitmap to fill. The placeholder has
    // neither, so null is returned in its place.
    if (p_fragment_count > 0) {
        return nullptr;
    }
    return &placeholder;
}

// ---- Reset and disconnect ---------------------------------------------------------------------

void enet_peer_on_connect(ENetPeer *p_peer) {
    // Has to run before the state is changed, because the old state shows whether the peer is
    // already counted. A second call on a connected peer then adds nothing.
    if (p_peer->state != ENET_PEER_STATE_CONNECTED && p_peer->state != ENET_PEER_STATE_DISCONNECT_LATER) {
        if (p_peer->incomingBandwidth != 0) {
            ++p_peer->host->bandwidthLimitedPeers;
        }
        ++p_peer->host->connectedPeers;
    }
}

void enet_peer_on_disconnect(ENetPeer *p_peer) {
    // The counterpart of enet_peer_on_connect. It reads the old state and incomingBandwidth, so it
    // must run before either of them is overwritten.
    if (p_peer->state == ENET_PEER_STATE_CONNECTED || p_peer->state == ENET_PEER_STATE_DISCONNECT_LATER) {
        if (p_peer->incomingBandwidth != 0) {
            --p_peer->host->bandwidthLimitedPeers;
        }
        --p_peer->host->connectedPeers;
    }
}

// Frees all that the peer has queued in both directions, along with its channels, and takes it off
// the host's queues. It leaves the connection state alone, so a disconnect command can still be
// queued afterwards.
void enet_peer_reset_queues(ENetPeer *p_peer) {
    if (p_peer->flags & ENET_PEER_FLAG_NEEDS_DISPATCH) {
        enet_list_remove(&p_peer->dispatchList);
        p_peer->flags &= ~ENET_PEER_FLAG_NEEDS_DISPATCH;
    }
    enet_peer_leave_send_queue(p_peer);
    while (!enet_list_empty(&p_peer->acknowledgements)) {
        enet_delete(static_cast<ENetAcknowledgement *>(enet_list_remove(enet_list_begin(&p_peer->acknowledgements))));
    }
    enet_peer_reset_outgoing_commands(&p_peer->sentReliableCommands);
    enet_peer_reset_outgoing_commands(&p_peer->sentUnreliableCommands);
    enet_peer_reset_outgoing_commands(&p_peer->outgoingCommands);
    // The lists above were emptied without enet_peer_unlink_outgoing, so the count has to be
    // zeroed by hand.
    p_peer->outgoingUnwindowedCommands = 0;
    p_peer->reliableInFlight.clear();
    enet_peer_reset_incoming_commands(p_peer, &p_peer->dispatchedCommands);
    // The channels are already null when the queues were reset before, as happens when a
    // disconnect is followed by a full reset.
    if (p_peer->channels) {
        for (size_t i = 0; i < p_peer->channelCount; ++i) {
            enet_peer_reset_incoming_commands(p_peer, &p_peer->channels[i].incomingReliableCommands);
            enet_peer_reset_incoming_commands(p_peer, &p_peer->channels[i].incomingUnreliableCommands);
        }
        // The lists must be emptied first, since their heads live inside this block.
        enet_free(p_peer->channels);
    }
    p_peer->channels = nullptr;
    // With no channels left, enet_peer_send_packet refuses every channel ID and does not reach the
    // null array.
    p_peer->channelCount = 0;
}

void enet_peer_reset(ENetPeer *p_peer) {
    // Comes first because the host's counts depend on the state and bandwidth that are cleared
    // just below.
    enet_peer_on_disconnect(p_peer);
    p_peer->outgoingPeerID = ENET_PROTOCOL_MAXIMUM_PEER_ID;
    p_peer->connectID = 0;
    p_peer->state = ENET_PEER_STATE_DISCONNECTED;
    p_peer->incomingBandwidth = 0;
    p_peer->outgoingBandwidth = 0;
    p_peer->incomingBandwidthThrottleEpoch = 0;
    p_peer->outgoingBandwidthThrottleEpoch = 0;
    p_peer->incomingDataTotal = 0;
    p_peer->outgoingDataTotal = 0;
    p_peer->lastSendTime = 0;
    p_peer->lastReceiveTime = 0;
    p_peer->nextTimeout = 0;
    p_peer->earliestTimeout = 0;
    p_peer->packetLossEpoch = 0;
    p_peer->packetsSent = 0;
    p_peer->packetsLost = 0;
    p_peer->packetLoss = 0;
    p_peer->packetLossVariance = 0;
    // From here the tuning values go back to their defaults, so settings made for one connection
    // do not carry over to the next one in this slot.
    p_peer->packetThrottle = ENET_PEER_DEFAULT_PACKET_THROTTLE;
    p_peer->packetThrottleLimit = ENET_PEER_PACKET_THROTTLE_SCALE;
    p_peer->packetThrottleCounter = 0;
    p_peer->packetThrottleEpoch = 0;
    p_peer->packetThrottleAcceleration = ENET_PEER_PACKET_THROTTLE_ACCELERATION;
    p_peer->packetThrottleDeceleration = ENET_PEER_PACKET_THROTTLE_DECELERATION;
    p_peer->packetThrottleInterval = ENET_PEER_PACKET_THROTTLE_INTERVAL;
    p_peer->pingInterval = ENET_PEER_PING_INTERVAL;
    p_peer->timeoutLimit = ENET_PEER_TIMEOUT_LIMIT;
    p_peer->timeoutMinimum = ENET_PEER_TIMEOUT_MINIMUM;
    p_peer->timeoutMaximum = ENET_PEER_TIMEOUT_MAXIMUM;
    p_peer->lastRoundTripTime = ENET_PEER_DEFAULT_ROUND_TRIP_TIME;
    p_peer->lowestRoundTripTime = ENET_PEER_DEFAULT_ROUND_TRIP_TIME;
    p_peer->lastRoundTripTimeVariance = 0;
    p_peer->highestRoundTripTimeVariance = 0;
    p_peer->roundTripTime = ENET_PEER_DEFAULT_ROUND_TRIP_TIME;
    p_peer->roundTripTimeVariance = 0;
    // Returns to the host's own value, since the peer's may have been changed for the old
    // connection.
    p_peer->mtu = p_peer->host->mtu;
    p_peer->reliableDataInTransit = 0;
    p_peer->outgoingReliableSequenceNumber = 0;
    p_peer->windowSize = ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE;
    p_peer->incomingUnsequencedGroup = 0;
    p_peer->outgoingUnsequencedGroup = 0;
    p_peer->eventData = 0;
    p_peer->totalWaitingData = 0;
    p_peer->flags = 0;
    memset(p_peer->unsequencedWindow, 0, sizeof(p_peer->unsequencedWindow));
    enet_peer_reset_queues(p_peer);
}

void enet_peer_disconnect(ENetPeer *p_peer, uint32_t p_data) {
    enet_peer_request_disconnect(p_peer, p_data);
}

// Starts an orderly disconnect. Data still queued is thrown away, so callers who want it delivered
// should use enet_peer_disconnect_later. A peer that is already leaving or gone is left as it is.
void enet_peer_request_disconnect(ENetPeer *p_peer, uint32_t p_data) {
    if (p_peer->state == ENET_PEER_STATE_DISCONNECTING || p_peer->state == ENET_PEER_STATE_DISCONNECTED ||
        p_peer->state == ENET_PEER_STATE_ACKNOWLEDGING_DISCONNECT || p_peer->state == ENET_PEER_STATE_ZOMBIE) {
        return;
    }
    enet_peer_reset_queues(p_peer);

    ENetProtocol command;
    // The channels have just been freed, so only a peer-level command can be numbered now.
    command.header.channelID = 0xFF;
    command.disconnect.data = ENET_HOST_TO_NET_32(p_data);
    bool connected =
            p_peer->state == ENET_PEER_STATE_CONNECTED || p_peer->state == ENET_PEER_STATE_DISCONNECT_LATER;
    command.header.command = ENET_PROTOCOL_COMMAND_DISCONNECT |
                             (connected ? ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE : ENET_PROTOCOL_COMMAND_FLAG_UNSEQUENCED);
    enet_peer_queue_outgoing_command(p_peer, &command, nullptr, 0, 0);

    if (connected) {
        // Takes the peer off the host's counts while the state still says connected. The later
        // enet_peer_reset then finds the disconnecting state and does not subtract again.
        enet_peer_on_disconnect(p_peer);
        p_peer->state = ENET_PEER_STATE_DISCONNECTING;
    } else {
        // The command must leave before the reset, which frees everything still queued.
        enet_host_flush(p_peer->host);
        enet_peer_reset(p_peer);
    }
}

void enet_peer_disconnect_now(ENetPeer *p_peer, uint32_t p_data) {
    if (p_peer->state == ENET_PEER_STATE_DISCONNECTED) {
        return;
    }
    // In these two states the peer skips the notice and goes straight to the reset. In the others,
    // one unacknowledged notice is sent at once, and the peer is reset without waiting for a
    // reply.
    if (p_peer->state != ENET_PEER_STATE_ZOMBIE && p_peer->state != ENET_PEER_STATE_DISCONNECTING) {
        enet_peer_reset_queues(p_peer);
        ENetProtocol command;
        command.header.command = ENET_PROTOCOL_COMMAND_DISCONNECT | ENET_PROTOCOL_COMMAND_FLAG_UNSEQUENCED;
        command.header.channelID = 0xFF;
        command.disconnect.data = ENET_HOST_TO_NET_32(p_data);
        enet_peer_queue_outgoing_command(p_peer, &command, nullptr, 0, 0);
        enet_host_flush(p_peer->host);
    }
    enet_peer_reset(p_peer);
}

// Postpones the disconnect while commands are still unsent or reliable ones unacknowledged. In the
// meantime enet_peer_send_packet refuses new packets and arriving ones are discarded, so the
// queues can only drain. If nothing is pending, the disconnect starts right away.
void enet_peer_disconnect_later(ENetPeer *p_peer, uint32_t p_data) {
    if ((p_peer->state == ENET_PEER_STATE_CONNECTED || p_peer->state == ENET_PEER_STATE_DISCONNECT_LATER) &&
        !(enet_list_empty(&p_peer->outgoingCommands) && enet_list_empty(&p_peer->sentReliableCommands))) {
        p_peer->state = ENET_PEER_STATE_DISCONNECT_LATER;
        // Kept for the disconnect that follows once the queues are empty. Calling again before
        // then replaces the value.
        p_peer->eventData = p_data;
        return;
    }
    enet_peer_request_disconnect(p_peer, p_data);
}
