// The ENet datagram protocol: building and sending datagrams (acknowledgements, resends after
// timeouts, pings, queued commands), handing out events, and handling every received command.
//
// Sections: state changes - events - sending - receiving (header, then one handler per command).

#include "modules/enet/enet.h"

#include <cstring>

// ---- State changes ----------------------------------------------------------------------------

void enet_protocol_change_state(ENetHost * /*p_host*/, ENetPeer *p_peer, ENetPeerState p_state) {
    // Both states count as connected, so going from one to the other calls the connect hook again.
    // Each other target state, ZOMBIE included, calls the disconnect hook.
    if (p_state == ENET_PEER_STATE_CONNECTED || p_state == ENET_PEER_STATE_DISCONNECT_LATER) {
        enet_peer_on_connect(p_peer);
    } else {
        enet_peer_on_disconnect(p_peer);
    }
    // Stored last: while a hook runs, p_peer->state still holds the state being left, which is how
    // the hook can tell what the change means.
    p_peer->state = p_state;
}

// Changes the state and puts the peer in the host's dispatch queue, where enet_host_next_event
// later turns the state into an event. The peer is linked through its own dispatchList node, so it
// can stand in that queue once at most; the flag guards this. A second call before the dispatch
// changes the state alone, and the application then hears of the later state.
void enet_protocol_dispatch_state(ENetHost *p_host, ENetPeer *p_peer, ENetPeerState p_state) {
    enet_protocol_change_state(p_host, p_peer, p_state);
    if (!(p_peer->flags & ENET_PEER_FLAG_NEEDS_DISPATCH)) {
        enet_list_insert(enet_list_end(&p_host->dispatchQueue), &p_peer->dispatchList);
        p_peer->flags |= ENET_PEER_FLAG_NEEDS_DISPATCH;
    }
}

// For a lost connection when no event can be filled on the spot. A zombie is skipped by the send
// loops and its datagrams are dropped, but the slot stays taken until enet_host_next_event has
// reported the disconnect and reset it.
static void enet_host_dispatch_lost_peer(ENetHost *p_host, ENetPeer *p_peer) {
    enet_protocol_dispatch_state(p_host, p_peer, ENET_PEER_STATE_ZOMBIE);
}

// Reports the connection straight through the caller's event instead of the dispatch queue. Used
// where a handshake ends while a datagram is being handled: by handle_acknowledge on the accepting
// side, by handle_verify_connect on the connecting one.
static void enet_protocol_notify_connect(ENetHost *p_host, ENetPeer *p_peer, ENetEvent *p_event) {
    p_host->recalculateBandwidthLimits = 1;
    enet_protocol_change_state(p_host, p_peer, ENET_PEER_STATE_CONNECTED);
    p_event->type = ENET_EVENT_TYPE_CONNECT;
    p_event->peer = p_peer;
    p_event->data = p_peer->eventData;
}

// Reports the end of a disconnect that this side asked for, once the remote has acknowledged it.
// The event data is 0 here, while a zombie's event carries eventData, which can come from the
// remote's disconnect command.
static void enet_protocol_notify_disconnect(ENetHost *p_host, ENetPeer *p_peer, ENetEvent *p_event) {
    p_host->recalculateBandwidthLimits = 1;
    p_event->type = ENET_EVENT_TYPE_DISCONNECT;
    p_event->peer = p_peer;
    p_event->data = 0;
    // The reset comes after the event is filled. The event's peer pointer stays usable as a slot
    // of the host's array, but the slot is free for a new connection from here on.
    enet_peer_reset(p_peer);
}

// ---- Events -----------------------------------------------------------------------------------

int enet_host_next_event(ENetHost *p_host, ENetEvent *p_event) {
    // Takes peers off the queue until one yields an event, and returns 1 with p_event filled, or 0
    // once the queue is empty. Peers that have nothing to report leave the queue on the way.
    while (!enet_list_empty(&p_host->dispatchQueue)) {
        // The cast from list node to peer holds only while dispatchList is the first member of
        // ENetPeer. The send queue's node needs an offset instead, see enet_peer_of_send_node.
        ENetPeer *peer = reinterpret_cast<ENetPeer *>(enet_list_remove(enet_list_begin(&p_host->dispatchQueue)));
        // Cleared as soon as the peer is unlinked, so that a later enet_protocol_dispatch_state
        // can queue it again. A flag left set would keep it out of the queue for good.
        peer->flags &= ~ENET_PEER_FLAG_NEEDS_DISPATCH;
        switch (peer->state) {
            // The handshake is over but the application has not heard of it; the peer becomes
            // CONNECTED at the moment the event is handed out.
            case ENET_PEER_STATE_CONNECTION_PENDING:
            case ENET_PEER_STATE_CONNECTION_SUCCEEDED:
                enet_protocol_change_state(p_host, peer, ENET_PEER_STATE_CONNECTED);
                p_event->type = ENET_EVENT_TYPE_CONNECT;
                p_event->peer = peer;
                p_event->data = peer->eventData;
                return 1;
            case ENET_PEER_STATE_ZOMBIE:
                p_host->recalculateBandwidthLimits = 1;
                p_event->type = ENET_EVENT_TYPE_DISCONNECT;
                p_event->peer = peer;
                // Read before the reset below, which gives the slot back.
                p_event->data = peer->eventData;
                enet_peer_reset(peer);
                return 1;
            case ENET_PEER_STATE_CONNECTED: {
                // A packet that was queued for dispatch can be gone by now. The continue belongs
                // to the while loop, not to the switch, and goes on with the next peer.
                if (enet_list_empty(&peer->dispatchedCommands)) {
                    continue;
                }
                p_event->packet = enet_peer_receive(peer, &p_event->channelID);
                if (p_event->packet == nullptr) {
                    continue;
                }
                p_event->type = ENET_EVENT_TYPE_RECEIVE;
                p_event->peer = peer;
                // One packet per event: a peer with more goes to the back of the queue, so that
                // peers take turns. With three packets at A and one at B, the events come as A, B,
                // A, A.
                if (!enet_list_empty(&peer->dispatchedCommands)) {
                    peer->flags |= ENET_PEER_FLAG_NEEDS_DISPATCH;
                    enet_list_insert(enet_list_end(&p_host->dispatchQueue), &peer->dispatchList);
                }
                return 1;
            }
            // A peer whose state has moved on since it was queued gives no event and just leaves
            // the queue.
            default:
                break;
        }
    }
    return 0;
}

// ---- Sending ----------------------------------------------------------------------------------

static void enet_protocol_add_acknowledgements(ENetHost *p_host, ENetPeer *p_peer) {
    // Moves waiting acknowledgements into the datagram being built, one command and one buffer
    // each. They go in ahead of all other commands. What does not fit stays queued, and
    // continueSending asks for another pass.
    ENetList *queue = &p_peer->acknowledgements;
    while (!enet_list_empty(queue)) {
        // Checks the three limits of a datagram: command slots, buffer slots and bytes. The byte
        // test is an unsigned subtraction, so packetSize must never be let past the mtu, or the
        // room left would look huge.
        if (p_host->commandCount >= ENET_PROTOCOL_MAXIMUM_PACKET_COMMANDS || p_host->bufferCount >= ENET_BUFFER_MAXIMUM ||
            p_peer->mtu - p_host->packetSize < sizeof(ENetProtocolAcknowledge)) {
            p_host->continueSending = 1;
            break;
        }
        ENetAcknowledgement *acknowledgement = static_cast<ENetAcknowledgement *>(enet_list_front(queue));
        ENetProtocol *command = &p_host->commands[p_host->commandCount++];
        ENetBuffer *buffer = &p_host->buffers[p_host->bufferCount++];
        // The buffer points into p_host->commands, so that array must stay untouched until the
        // socket has sent the datagram.
        buffer->data = command;
        buffer->dataLength = sizeof(ENetProtocolAcknowledge);
        p_host->packetSize += sizeof(ENetProtocolAcknowledge);

        // enet_host_handle_datagram turned this number into host order when the command came in,
        // so it is turned back here. The command byte below carries no acknowledge flag: an
        // acknowledgement is not itself acknowledged.
        uint16_t reliable = ENET_HOST_TO_NET_16(acknowledgement->command.header.reliableSequenceNumber);
        command->header.command = ENET_PROTOCOL_COMMAND_ACKNOWLEDGE;
        command->header.channelID = acknowledgement->command.header.channelID;
        command->header.reliableSequenceNumber = reliable;
        command->acknowledge.receivedReliableSequenceNumber = reliable;
        // Echoes the low 16 bits of the sender's clock; from them handle_acknowledge on the other
        // side works out the round trip.
        command->acknowledge.receivedSentTime = ENET_HOST_TO_NET_16(uint16_t(acknowledgement->sentTime));

        // The answer to a disconnect is the last thing this peer has to say. It becomes a zombie
        // now, yet the acknowledgement still leaves with this datagram, because the send loops
        // test the state before a pass and not during it.
        if ((acknowledgement->command.header.command & ENET_PROTOCOL_COMMAND_MASK) == ENET_PROTOCOL_COMMAND_DISCONNECT) {
            enet_host_dispatch_lost_peer(p_host, p_peer);
        }
        // Unlinked before it is destroyed, since the list node lives inside the acknowledgement.
        enet_list_remove(&acknowledgement->acknowledgementList);
        acknowledgement->~ENetAcknowledgement();
        enet_free(acknowledgement);
    }
}

// 1 when the peer is gone (reset or dispatched as lost, or p_event filled), else 0.
static int enet_protocol_check_timeouts(ENetHost *p_host, ENetPeer *p_peer, ENetEvent *p_event) {
    // Taken once, before anything is moved: each timed-out command is linked in at the old front
    // of the outgoing list. So resends go ahead of commands never sent and keep their own order.
    // With 5, 6, 7 timed out and 8, 9 waiting, the list becomes 5, 6, 7, 8, 9.
    ENetListIterator insert_position = enet_list_begin(&p_peer->outgoingCommands);
    ENetListIterator current = enet_list_begin(&p_peer->sentReliableCommands);
    while (current != enet_list_end(&p_peer->sentReliableCommands)) {
        ENetOutgoingCommand *command = reinterpret_cast<ENetOutgoingCommand *>(current);
        // Steps on before the command is touched, because it may be moved to the other list below.
        current = enet_list_next(current);
        if (enet_time_difference(p_host->serviceTime, command->sentTime) < command->roundTripTimeout) {
            continue;
        }
        // earliestTimeout is the send time of the oldest command that has timed out since the last
        // acknowledgement; 0 means none has. handle_acknowledge sets it back to 0, so it measures
        // how long the remote has been silent.
        if (p_peer->earliestTimeout == 0 || enet_time_less(command->sentTime, p_peer->earliestTimeout)) {
            p_peer->earliestTimeout = command->sentTime;
        }
        uint32_t since_earliest = enet_time_difference(p_host->serviceTime, p_peer->earliestTimeout);
        // The peer is given up in two cases: nothing was acknowledged for timeoutMaximum, or this
        // command has backed off to its limit and timeoutMinimum has passed too. For example, a
        // first timeout of 100 with a limit of 3200 doubles five times, so the sixth expiry meets
        // the limit, 6300 after the first send if each resend left at once.
        if (p_peer->earliestTimeout != 0 &&
            (since_earliest >= p_peer->timeoutMaximum ||
             (command->roundTripTimeout >= command->roundTripTimeoutLimit && since_earliest >= p_peer->timeoutMinimum))) {
            // Compares by the order of the enum values: states from CONNECTION_PENDING on take
            // part in the bandwidth sharing, which must be worked out again without this peer.
            if (p_peer->state >= ENET_PEER_STATE_CONNECTION_PENDING) {
                p_host->recalculateBandwidthLimits = 1;
            }
            // In these states the application was never told of a connection, so the slot is reset
            // without an event. The return value is still 1, and the caller looks at p_event to
            // tell the two cases apart.
            if (p_peer->state == ENET_PEER_STATE_DISCONNECTED || p_peer->state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT ||
                p_peer->state == ENET_PEER_STATE_CONNECTION_PENDING) {
                enet_peer_reset(p_peer);
            } else if (p_event != nullptr) {
                p_event->type = ENET_EVENT_TYPE_DISCONNECT;
                p_event->peer = p_peer;
                p_event->data = 0;
                enet_peer_reset(p_peer);
            } else {
                // Without an event to fill, the loss is kept as a queued zombie for
                // enet_host_next_event to report.
                p_peer->eventData = 0;
                enet_host_dispatch_lost_peer(p_host, p_peer);
            }
            return 1;
        }
        // reliableDataInTransit covers what is in the sent list. The bytes come off here and are
        // added again when enet_peer_gather_commands resends the command; otherwise each timeout
        // would shrink the usable window for good.
        if (command->packet != nullptr) {
            p_peer->reliableDataInTransit -= command->fragmentLength;
        }
        ++p_peer->packetsLost;
        // Each expiry doubles the wait. The value stays nonzero, so the resend keeps it instead of
        // working out a new timeout from the round trip time.
        command->roundTripTimeout *= 2;
        enet_list_remove(&command->outgoingCommandList);
        // take_sent_reliable reads this flag to know which list the command is in and whether its
        // bytes count as in transit, so it must change together with the list.
        command->inSentList = false;
        enet_peer_link_outgoing(p_peer, insert_position, command);
        enet_peer_queue_for_send(p_peer);
        // nextTimeout belongs to the front of the sent list. When the command just moved was the
        // front, the next one takes over. An empty list needs no value: the next reliable send
        // into it sets one.
        if (current == enet_list_begin(&p_peer->sentReliableCommands) && !enet_list_empty(&p_peer->sentReliableCommands)) {
            ENetOutgoingCommand *next = reinterpret_cast<ENetOutgoingCommand *>(current);
            p_peer->nextTimeout = next->sentTime + next->roundTripTimeout;
        }
    }
    return 0;
}

// Gives up one command and its share of the packet. The fragments of a packet share it by
// reference count, and the last one destroys it. p_mark_sent sets the SENT flag first, so that a
// packet that went out can be told from a dropped one. The command must be off its list already.
static void enet_release_outgoing(ENetOutgoingCommand *p_command, bool p_mark_sent) {
    if (p_command->packet != nullptr) {
        --p_command->packet->referenceCount;
        if (p_command->packet->referenceCount == 0) {
            if (p_mark_sent) {
                p_command->packet->flags |= ENET_PACKET_FLAG_SENT;
            }
            enet_packet_destroy(p_command->packet);
        }
    }
    p_command->~ENetOutgoingCommand();
    enet_free(p_command);
}

// Walks the outgoing list and adds to the datagram whatever the windows, the throttle and the room
// allow. Reliable commands move to the sent list until they are acknowledged, unreliable ones go
// out once. Returns 1 if no reliable command got as far as the size check, which means a ping may
// be needed, and 0 otherwise.
int enet_peer_gather_commands(ENetHost *p_host, ENetPeer *p_peer) {
    // Both flags stay set for the rest of the walk. Once one reliable command is held back, later
    // ones of its kind are held too, even if they would fit, so that they do not overtake it.
    bool window_wrap = false;
    bool window_exceeded = false;
    int can_ping = 1;
    // Commands ahead that a full window does not hold back; with none left, the walk is over.
    uint32_t unwindowed_ahead = p_peer->outgoingUnwindowedCommands;
    ENetListIterator current = enet_list_begin(&p_peer->outgoingCommands);
    while (current != enet_list_end(&p_peer->outgoingCommands)) {
        // Behind a closed window the walk goes on only for commands the window does not hold.
        // Without this stop, a long backlog of reliable packets would be walked in full on each
        // pass.
        if ((window_exceeded || window_wrap) && unwindowed_ahead == 0) {
            break;
        }
        ENetOutgoingCommand *command = reinterpret_cast<ENetOutgoingCommand *>(current);
        uint8_t command_byte = command->command.header.command;
        // Counts off each visited command that is not a reliable one with a packet, the kind that
        // the data window never holds back.
        if (!((command_byte & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE) && command->packet != nullptr) &&
            unwindowed_ahead > 0) {
            --unwindowed_ahead;
        }
        ENetChannel *channel = nullptr;
        // The 16-bit sequence space is cut into equal windows. If a window holds 4096 numbers,
        // number 8192 falls in window 8192 / 4096 = 2.
        uint16_t window = command->reliableSequenceNumber / ENET_PEER_RELIABLE_WINDOW_SIZE;

        if (command_byte & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE) {
            // Connection commands use channel 0xFF, which is no real channel. For them channel
            // stays null, and they skip the sequence windows.
            if (command->command.header.channelID < p_peer->channelCount) {
                channel = &p_peer->channels[command->command.header.channelID];
            }
            if (channel != nullptr) {
                // Asked when a command never sent before opens a new window, that is when its
                // number divides evenly. It must wait if the window before it is still entirely
                // unacknowledged, or if one of the windows from here on is still in use. Otherwise
                // sequence numbers could come round while old ones are in flight, and the receiver
                // could not tell them apart.
                if (!window_wrap && command->sendAttempts < 1 &&
                    !(command->reliableSequenceNumber % ENET_PEER_RELIABLE_WINDOW_SIZE) &&
                    (channel->reliableWindows[(window + ENET_PEER_RELIABLE_WINDOWS - 1) % ENET_PEER_RELIABLE_WINDOWS] >=
                             ENET_PEER_RELIABLE_WINDOW_SIZE ||
                     (channel->usedReliableWindows &
                      uint16_t((((1u << (ENET_PEER_FREE_RELIABLE_WINDOWS + 2)) - 1) << window) |
                               (((1u << (ENET_PEER_FREE_RELIABLE_WINDOWS + 2)) - 1) >> (ENET_PEER_RELIABLE_WINDOWS - window)))))) {
                    window_wrap = true;
                }
                // Skipped and not ended: unreliable commands further back may still go.
                if (window_wrap) {
                    current = enet_list_next(current);
                    continue;
                }
            }
            if (command->packet != nullptr) {
                if (!window_exceeded) {
                    // The throttle scales the window down: 16 of 32 on a window of 65536 leaves
                    // 32768. The limit is never less than one mtu, so reliable data keeps moving
                    // even at throttle 0.
                    uint32_t window_size = (p_peer->packetThrottle * p_peer->windowSize) / ENET_PEER_PACKET_THROTTLE_SCALE;
                    uint32_t limit = window_size > p_peer->mtu ? window_size : p_peer->mtu;
                    // Counts the bytes sent and not yet acknowledged plus this fragment. Reliable
                    // commands without a packet never come here, so pings and disconnects pass a
                    // full data window.
                    if (p_peer->reliableDataInTransit + command->fragmentLength > limit) {
                        window_exceeded = true;
                    }
                }
                if (window_exceeded) {
                    current = enet_list_next(current);
                    continue;
                }
            }
            // A reliable command shows by its acknowledgement that the link is alive, so no ping
            // is needed. This holds even if the command turns out not to fit below, since another
            // pass then follows.
            can_ping = 0;
        }

        size_t command_size = enet_protocol_command_size(command_byte);
        // A command with a packet takes two buffers, one for itself and one for the data, hence
        // the + 1. If something does not fit, the walk ends with the command still in the list,
        // and continueSending brings another datagram that starts with it.
        if (p_host->commandCount >= ENET_PROTOCOL_MAXIMUM_PACKET_COMMANDS || p_host->bufferCount + 1 >= ENET_BUFFER_MAXIMUM ||
            p_peer->mtu - p_host->packetSize < command_size ||
            (command->packet != nullptr &&
             uint16_t(p_peer->mtu - p_host->packetSize) < uint16_t(command_size + command->fragmentLength))) {
            p_host->continueSending = 1;
            break;
        }
        // Steps on before the command leaves the list, since below it is moved to another list or
        // freed.
        current = enet_list_next(current);

        if (command_byte & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE) {
            // Counted on the first send only. take_sent_reliable takes the count off once per
            // acknowledged command, so counting resends would leave the window marked as used
            // forever.
            if (channel != nullptr && command->sendAttempts < 1) {
                channel->usedReliableWindows |= uint16_t(1u << window);
                ++channel->reliableWindows[window];
            }
            // The index lets an acknowledgement find its command without a search. The entry stays
            // through timeouts and resends until take_sent_reliable removes it.
            if (command->sendAttempts < 1) {
                p_peer->reliableInFlight.insert(
                        enet_reliable_key(command->command.header.channelID, command->reliableSequenceNumber), command);
            }
            ++command->sendAttempts;
            // First send: the timeout is the mean round trip plus four times its variance. A mean
            // of 100 and a variance of 20 give 180; with a timeoutLimit of 32 the back-off limit
            // is 5760. A resend arrives with its doubled timeout and keeps it.
            if (command->roundTripTimeout == 0) {
                command->roundTripTimeout = p_peer->roundTripTime + 4 * p_peer->roundTripTimeVariance;
                command->roundTripTimeoutLimit = p_peer->timeoutLimit * command->roundTripTimeout;
            }
            // Tested before the command is inserted: into an empty list it becomes the front, and
            // nextTimeout follows the front.
            if (enet_list_empty(&p_peer->sentReliableCommands)) {
                p_peer->nextTimeout = p_host->serviceTime + command->roundTripTimeout;
            }
            enet_peer_unlink_outgoing(p_peer, command);
            enet_list_insert(enet_list_end(&p_peer->sentReliableCommands), command);
            command->inSentList = true;
            command->sentTime = p_host->serviceTime;
            // The receiver has to echo the send time in its acknowledgement.
            // enet_host_handle_datagram stops at a command that wants one when the header has no
            // time.
            p_host->headerFlags |= ENET_PROTOCOL_HEADER_FLAG_SENT_TIME;
            p_peer->reliableDataInTransit += command->fragmentLength;
        } else {
            // The throttle is asked once per packet, at its first fragment, so that a packet goes
            // or is dropped as a whole; a packet with missing fragments would be useless to the
            // receiver.
            if (command->packet != nullptr && command->fragmentOffset == 0) {
                // Spreads the drops evenly. With a step of 7, a scale of 32 and a throttle of 16,
                // the counter runs 7, 14, 21, 28, 3, 10: the packets at 21 and 28 are dropped and
                // the others go. At a throttle of 32 none is dropped, since the counter stays
                // below 32.
                p_peer->packetThrottleCounter += ENET_PEER_PACKET_THROTTLE_COUNTER;
                p_peer->packetThrottleCounter %= ENET_PEER_PACKET_THROTTLE_SCALE;
                if (p_peer->packetThrottleCounter > p_peer->packetThrottle) {
                    // Throttled: drop this packet with all its fragments.
                    uint16_t reliable = command->reliableSequenceNumber;
                    uint16_t unreliable = command->unreliableSequenceNumber;
                    for (;;) {
                        enet_peer_unlink_outgoing(p_peer, command);
                        enet_release_outgoing(command, false);
                        if (current == enet_list_end(&p_peer->outgoingCommands)) {
                            break;
                        }
                        // On entry current stands just behind the freed command. It moves on only
                        // when this command belongs to the dropped packet, so after the loop it
                        // points at the first command of another packet, which the walk then
                        // handles normally.
                        command = reinterpret_cast<ENetOutgoingCommand *>(current);
                        if (command->reliableSequenceNumber != reliable || command->unreliableSequenceNumber != unreliable) {
                            break;
                        }
                        current = enet_list_next(current);
                    }
                    continue;
                }
            }
            // A command with a packet is kept until the datagram is out, because the buffer made
            // below points at the packet's data. enet_protocol_remove_sent_unreliable frees it
            // after the send.
            enet_peer_unlink_outgoing(p_peer, command);
            if (command->packet != nullptr) {
                enet_list_insert(enet_list_end(&p_peer->sentUnreliableCommands), command);
            }
        }

        // The command is copied to the host's array, so an unreliable one without a packet can be
        // freed below, before the send.
        ENetProtocol *wire = &p_host->commands[p_host->commandCount++];
        ENetBuffer *buffer = &p_host->buffers[p_host->bufferCount++];
        *wire = command->command;
        buffer->data = wire;
        buffer->dataLength = command_size;
        p_host->packetSize += command_size;
        if (command->packet != nullptr) {
            ENetBuffer *data = &p_host->buffers[p_host->bufferCount++];
            // The payload is not copied: the socket call, the compressor and the checksum all read
            // it from the packet, which must live until the send is over.
            data->data = command->packet->data + command->fragmentOffset;
            data->dataLength = command->fragmentLength;
            p_host->packetSize += command->fragmentLength;
        } else if (!(command_byte & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE)) {
            enet_release_outgoing(command, false);
        }
        // Counts commands, resends among them, and not datagrams. Set against packetsLost, which
        // counts timeouts, it gives the loss rate.
        ++p_peer->packetsSent;
    }

    // A delayed disconnect starts once nothing is left to send or to be acknowledged.
    // enet_protocol_remove_sent_unreliable and handle_acknowledge make this test too, because the
    // last command may go there instead.
    if (p_peer->state == ENET_PEER_STATE_DISCONNECT_LATER && enet_list_empty(&p_peer->outgoingCommands) &&
        enet_list_empty(&p_peer->sentReliableCommands) && enet_list_empty(&p_peer->sentUnreliableCommands)) {
        enet_peer_request_disconnect(p_peer, p_peer->eventData);
    }
    return can_ping;
}

// Must run after the socket call, when no buffer points into these packets any more. Nothing waits
// for an acknowledgement here, so the packets count as sent and are released at once.
static void enet_protocol_remove_sent_unreliable(ENetPeer *p_peer) {
    if (enet_list_empty(&p_peer->sentUnreliableCommands)) {
        return;
    }
    while (!enet_list_empty(&p_peer->sentUnreliableCommands)) {
        ENetOutgoingCommand *command = static_cast<ENetOutgoingCommand *>(
                enet_list_remove(enet_list_begin(&p_peer->sentUnreliableCommands)));
        enet_release_outgoing(command, true);
    }
    // The sent unreliable list is not tested because the loop above has emptied it.
    if (p_peer->state == ENET_PEER_STATE_DISCONNECT_LATER && enet_list_empty(&p_peer->outgoingCommands) &&
        enet_list_empty(&p_peer->sentReliableCommands)) {
        enet_peer_request_disconnect(p_peer, p_peer->eventData);
    }
}

// Builds and sends the datagrams of one peer for this pass. 1 when p_event was filled (the peer
// timed out), -1 when the socket failed, else 0.
static int enet_protocol_send_to_peer(ENetHost *p_host, ENetPeer *p_peer, ENetEvent *p_event, int p_check_timeouts) {
    // Leaves room for the checksum behind the header. How much of it is used depends on the flags,
    // so the length is settled only once the commands are gathered.
    uint8_t header_data[sizeof(ENetProtocolHeader) + sizeof(uint32_t)];
    ENetProtocolHeader *header = reinterpret_cast<ENetProtocolHeader *>(header_data);
    ENetPeer *peer = p_peer;

    // These four fields describe the datagram being built and are shared with the functions called
    // below. Buffer 0 is kept for the header, which is why the count starts at 1. The size counts
    // a whole header even if the sent time is left out in the end.
    p_host->headerFlags = 0;
    p_host->commandCount = 0;
    p_host->bufferCount = 1;
    p_host->packetSize = sizeof(ENetProtocolHeader);

    if (!enet_list_empty(&peer->acknowledgements)) {
        enet_protocol_add_acknowledgements(p_host, peer);
    }
    // nextTimeout spares the walk over the sent list while nothing is due. A peer that is given up
    // ends the pass, and whatever was gathered for it so far is not sent.
    if (p_check_timeouts && !enet_list_empty(&peer->sentReliableCommands) &&
        enet_time_greater_equal(p_host->serviceTime, peer->nextTimeout) &&
        enet_protocol_check_timeouts(p_host, peer, p_event) == 1) {
        // The type tells a reported loss from a silent reset, so p_event must come in with type
        // NONE.
        return p_event != nullptr && p_event->type != ENET_EVENT_TYPE_NONE ? 1 : 0;
    }
    // The gathering happens inside this condition and has to stay ahead of the other tests. A ping
    // is added when the datagram has nothing reliable, nothing reliable awaits an acknowledgement,
    // no acknowledgement came for pingInterval, and there is room for it.
    if ((enet_list_empty(&peer->outgoingCommands) || enet_peer_gather_commands(p_host, peer)) &&
        enet_list_empty(&peer->sentReliableCommands) &&
        enet_time_difference(p_host->serviceTime, peer->lastReceiveTime) >= peer->pingInterval &&
        peer->mtu - p_host->packetSize >= sizeof(ENetProtocolPing)) {
        enet_peer_ping(peer);
        // Puts the ping just queued into this same datagram. Its result no longer matters.
        enet_peer_gather_commands(p_host, peer);
    }
    // No command means no datagram. Headers are not sent alone.
    if (p_host->commandCount == 0) {
        return 0;
    }
    // 0 means that no interval has begun. The first datagram starts it, and later ones close it
    // once it has run its length and something was sent, which also keeps the division below from
    // dividing by zero.
    if (peer->packetLossEpoch == 0) {
        peer->packetLossEpoch = p_host->serviceTime;
    } else if (enet_time_difference(p_host->serviceTime, peer->packetLossEpoch) >= ENET_PEER_PACKET_LOSS_INTERVAL &&
               peer->packetsSent > 0) {
        // Worked out in 64 bits, because the lost count times the scale could overflow 32. With a
        // scale of 65536, 5 lost of 100 sent give 3276.
        uint32_t loss = uint32_t((uint64_t(peer->packetsLost) * ENET_PEER_PACKET_LOSS_SCALE) / peer->packetsSent);
        uint32_t change = loss > peer->packetLoss ? loss - peer->packetLoss : peer->packetLoss - loss;
        // The variance moves a quarter of the way and the loss an eighth. The change is measured
        // against the old loss, so the loss is updated second. From 0 and 0, a measured 3276 gives
        // a variance of 819 and a loss of 409.
        peer->packetLossVariance = (peer->packetLossVariance * 3 + change) / 4;
        peer->packetLoss = (peer->packetLoss * 7 + loss) / 8;
        peer->packetLossEpoch = p_host->serviceTime;
        peer->packetsSent = 0;
        peer->packetsLost = 0;
    }

    p_host->buffers[0].data = header_data;
    if (p_host->headerFlags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) {
        // Only the low 16 bits travel; handle_acknowledge puts the high half back from its own
        // clock.
        header->sentTime = ENET_HOST_TO_NET_16(uint16_t(p_host->serviceTime & 0xFFFF));
        p_host->buffers[0].dataLength = sizeof(ENetProtocolHeader);
    } else {
        // sentTime is the last header field, so a header without it is simply cut short. The
        // receiver sees from the flag how long it is.
        p_host->buffers[0].dataLength = offsetof(ENetProtocolHeader, sentTime);
    }

    size_t compressed_size = 0;
    if (p_host->compressor.context != nullptr && p_host->compressor.compress != nullptr) {
        // The header stays uncompressed, since the receiver needs its flags before it can unpack
        // anything. So only what follows it is counted and handed over.
        size_t original_size = p_host->packetSize - sizeof(ENetProtocolHeader);
        size_t result = p_host->compressor.compress(p_host->compressor.context, &p_host->buffers[1],
                                                    p_host->bufferCount - 1, original_size,
                                                    p_host->packetData[1], original_size);
        // The result is used only if it saves bytes; 0 stands for failure. The buffers are not
        // swapped yet, because the checksum further down must cover the uncompressed commands: the
        // receiver unpacks first and checks afterwards.
        if (result > 0 && result < original_size) {
            p_host->headerFlags |= ENET_PROTOCOL_HEADER_FLAG_COMPRESSED;
            compressed_size = result;
        }
    }

    // Until the remote has told its peer id there is no agreed session, and the maximum id marks
    // the datagram as coming from a peer without a slot.
    if (peer->outgoingPeerID < ENET_PROTOCOL_MAXIMUM_PEER_ID) {
        p_host->headerFlags |= uint16_t(peer->outgoingSessionID << ENET_PROTOCOL_HEADER_SESSION_SHIFT);
    }
    // One 16-bit word holds the peer id, the session bits and the flags, so the flags must be
    // final here.
    header->peerID = ENET_HOST_TO_NET_16(uint16_t(peer->outgoingPeerID | p_host->headerFlags));
    if (p_host->checksum != nullptr) {
        // The checksum field follows directly behind the header, with or without the sent time,
        // and so may be unaligned; memcpy is used for that reason.
        uint32_t *checksum = reinterpret_cast<uint32_t *>(header_data + p_host->buffers[0].dataLength);
        // The field first holds the connect ID, is summed along with the rest and is then
        // overwritten by the sum. The connect ID itself is not sent, yet a datagram from another
        // connection fails the check. A connect request uses 0, since the receiver has no peer to
        // look the ID up in.
        uint32_t seed = peer->outgoingPeerID < ENET_PROTOCOL_MAXIMUM_PEER_ID ? peer->connectID : 0;
        memcpy(checksum, &seed, sizeof(seed));
        p_host->buffers[0].dataLength += sizeof(uint32_t);
        uint32_t sum = p_host->checksum(p_host->buffers, p_host->bufferCount);
        memcpy(checksum, &sum, sizeof(sum));
    }
    // Now the compressed block takes the place of all the command and data buffers.
    if (compressed_size > 0) {
        p_host->buffers[1].data = p_host->packetData[1];
        p_host->buffers[1].dataLength = compressed_size;
        p_host->bufferCount = 2;
    }

    peer->lastSendTime = p_host->serviceTime;
    int sent = enet_socket_send(p_host->socket, &peer->address, p_host->buffers, p_host->bufferCount);
    // Done even when the send failed: unreliable commands get one try. Reliable ones are in the
    // sent list and come back through their timeout.
    enet_protocol_remove_sent_unreliable(peer);
    if (sent < 0) {
        return -1;
    }
    p_host->totalSentData += uint32_t(sent);
    ++p_host->totalSentPackets;
    return 0;
}

// sendList is not the first member of ENetPeer, so the node's offset is subtracted. A plain cast,
// as the dispatch queue uses, would give a wrong address.
static ENetPeer *enet_peer_of_send_node(ENetListNode *p_node) {
    return reinterpret_cast<ENetPeer *>(reinterpret_cast<uint8_t *>(p_node) - offsetof(ENetPeer, sendList));
}

// Sends what one peer has for this pass; true in r_full when a datagram filled up before its
// queues were empty, so that another pass is due. Whatever else stays queued waits for its window
// (the reliable data in flight, the reliable sequence windows): the acknowledgement, time-out or
// new command that can free it puts the peer in the send queue again.
static int enet_protocol_send_pass(ENetHost *p_host, ENetPeer *p_peer, ENetEvent *p_event, int p_check_timeouts,
                                   bool *r_full) {
    // Cleared for each pass; enet_protocol_add_acknowledgements and enet_peer_gather_commands set
    // it when a datagram has no room left.
    p_host->continueSending = 0;
    const int result = enet_protocol_send_to_peer(p_host, p_peer, p_event, p_check_timeouts);
    *r_full = p_host->continueSending != 0;
    return result;
}

int enet_host_send_pending(ENetHost *p_host, ENetEvent *p_event, int p_check_timeouts) {
    // Goes round all peers with one datagram each, and round again while some datagram filled up,
    // so a peer with a long queue does not hold up the others. Returns early with 1 for a filled
    // event or -1 for a socket failure.
    for (bool again = true; again;) {
        again = false;
        // Walks all peers and not the send queue, because timeouts and pings fall due for peers
        // that have nothing queued.
        for (size_t i = 0; i < p_host->peerCount; ++i) {
            ENetPeer *peer = &p_host->peers[i];
            if (peer->state == ENET_PEER_STATE_DISCONNECTED || peer->state == ENET_PEER_STATE_ZOMBIE) {
                continue;
            }
            // Out of the send queue while it sends: what the pass queues (a disconnect once its
            // last command went) puts it back, and so does a full datagram.
            enet_peer_leave_send_queue(peer);
            bool full = false;
            const int result = enet_protocol_send_pass(p_host, peer, p_event, p_check_timeouts, &full);
            if (full) {
                again = true;
                enet_peer_queue_for_send(peer);
            }
            // Comes after the peer was queued again, so a full datagram's remainder is not
            // forgotten when the loop is left. Peers not reached yet keep their place in the send
            // queue.
            if (result != 0) {
                return result;
            }
        }
    }
    return 0;
}

void enet_host_flush(ENetHost *p_host) {
    // Refreshed because the sent times, and from them the timeouts and round trips, are taken from
    // this clock.
    p_host->serviceTime = enet_time_get();
    // Each pass takes the queue as it stands. A peer goes back in only when a datagram filled up
    // (for the next pass); commands waiting for their window are not walked again by every flush.
    ENetList batch;
    while (!enet_list_empty(&p_host->sendQueue)) {
        bool again = false;
        enet_list_clear(&batch);
        // Moves the whole queue, first node to last, into the local list in one step. Peers queued
        // during the pass land in the emptied send queue and not in this batch.
        enet_list_move(enet_list_end(&batch), enet_list_front(&p_host->sendQueue),
                       enet_list_previous(enet_list_end(&p_host->sendQueue)));
        while (!enet_list_empty(&batch)) {
            ENetPeer *peer = enet_peer_of_send_node(enet_list_begin(&batch));
            // Also takes the peer out of the batch, since the same node links it there. The loop
            // ends through this call, so it must come before the skip below.
            enet_peer_leave_send_queue(peer);
            if (peer->state == ENET_PEER_STATE_DISCONNECTED || peer->state == ENET_PEER_STATE_ZOMBIE) {
                continue;
            }
            bool full = false;
            // Without an event and without timeout checks no disconnect can be reported, so the
            // result here is 0 or -1.
            const int result = enet_protocol_send_pass(p_host, peer, nullptr, 0, &full);
            if (full) {
                again = true;
                enet_peer_queue_for_send(peer);
            }
            if (result < 0) {
                // The rest stay queued for the next send.
                while (!enet_list_empty(&batch)) {
                    ENetPeer *rest = enet_peer_of_send_node(enet_list_begin(&batch));
                    // Leaving comes first: the node is still linked into the local batch, which
                    // goes away on return.
                    enet_peer_leave_send_queue(rest);
                    enet_peer_queue_for_send(rest);
                }
                return;
            }
        }
        // With no datagram full the flush is over, even if a pass queued something else meanwhile,
        // such as a disconnect; that goes with the next send.
        if (!again) {
            return;
        }
    }
}

// ---- Receiving --------------------------------------------------------------------------------

namespace {

enum HandlerResult {
    HANDLED,  // accepted or ignored: go on with the next command
    REJECTED,   // stop the whole datagram
};

// Works out how many bytes may be in flight from the bandwidths of both ends, where 0 means no
// limit: with both 0 the maximum applies, with one 0 the other end decides, otherwise the smaller.
// With a scale of 65536 and a minimum of 4096, 131072 gives 2 * 4096 = 8192, while 50000 divides
// to 0 and is raised to 4096.
uint32_t window_size_between(uint32_t p_a, uint32_t p_b) {
    uint32_t window;
    if (p_a == 0 && p_b == 0) {
        window = ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE;
    } else if (p_a == 0 || p_b == 0) {
        window = ((p_a > p_b ? p_a : p_b) / ENET_PEER_WINDOW_SIZE_SCALE) * ENET_PROTOCOL_MINIMUM_WINDOW_SIZE;
    } else {
        window = ((p_a < p_b ? p_a : p_b) / ENET_PEER_WINDOW_SIZE_SCALE) * ENET_PROTOCOL_MINIMUM_WINDOW_SIZE;
    }
    if (window < ENET_PROTOCOL_MINIMUM_WINDOW_SIZE) {
        window = ENET_PROTOCOL_MINIMUM_WINDOW_SIZE;
    } else if (window > ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE) {
        window = ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE;
    }
    return window;
}

uint32_t clamp_u32(uint32_t p_value, uint32_t p_min, uint32_t p_max) {
    return p_value < p_min ? p_min : (p_value > p_max ? p_max : p_value);
}

// A peer waiting for a delayed disconnect still counts: its queues must drain first, so it goes on
// taking data and pings.
bool peer_is_connected(const ENetPeer *p_peer) {
    return p_peer->state == ENET_PEER_STATE_CONNECTED || p_peer->state == ENET_PEER_STATE_DISCONNECT_LATER;
}

// Removes an acknowledged command; returns its command number, 0 when none matched.
uint8_t take_sent_reliable(ENetPeer *p_peer, uint16_t p_reliable, uint8_t p_channel_id) {
    // The command is in the sent list, or back in the outgoing one after a time-out (ahead of
    // every command never sent): the in-flight index holds exactly those.
    const uint32_t key = enet_reliable_key(p_channel_id, p_reliable);
    ENetOutgoingCommand *command = nullptr;
    // An acknowledgement that arrives twice, or for a number never sent, finds nothing and changes
    // nothing.
    if (!p_peer->reliableInFlight.lookup(key, command)) {
        return ENET_PROTOCOL_COMMAND_NONE;
    }
    // Removed before the command is freed, so that the index never holds a dangling pointer.
    p_peer->reliableInFlight.remove(key);
    // Saved now, as it decides both the list to unlink from and whether the bytes are still
    // counted as in transit.
    const bool was_sent = command->inSentList;

    // Undoes the count made at the first send. When the last command of a window is acknowledged
    // its bit is cleared, and that is what lets enet_peer_gather_commands open new windows again.
    // Commands on channel 0xFF were never counted.
    if (p_channel_id < p_peer->channelCount) {
        ENetChannel *channel = &p_peer->channels[p_channel_id];
        uint16_t window = p_reliable / ENET_PEER_RELIABLE_WINDOW_SIZE;
        if (channel->reliableWindows[window] > 0) {
            --channel->reliableWindows[window];
            if (!channel->reliableWindows[window]) {
                channel->usedReliableWindows &= uint16_t(~(1u << window));
            }
        }
    }
    uint8_t number = command->command.header.command & ENET_PROTOCOL_COMMAND_MASK;
    if (was_sent) {
        enet_list_remove(&command->outgoingCommandList);
    } else {
        enet_peer_unlink_outgoing(p_peer, command);
    }
    if (command->packet != nullptr) {
        // A command back in the outgoing list had its bytes taken off when it timed out. Taking
        // them off twice would wrap the unsigned counter and close the window.
        if (was_sent) {
            p_peer->reliableDataInTransit -= command->fragmentLength;
        }
        --command->packet->referenceCount;
        // The last fragment to be acknowledged completes the packet, which then counts as sent.
        if (command->packet->referenceCount == 0) {
            command->packet->flags |= ENET_PACKET_FLAG_SENT;
            enet_packet_destroy(command->packet);
        }
    }
    command->~ENetOutgoingCommand();
    enet_free(command);

    // The front may have been the command just removed, so the next timeout is read again from the
    // list.
    if (!enet_list_empty(&p_peer->sentReliableCommands)) {
        ENetOutgoingCommand *front = static_cast<ENetOutgoingCommand *>(enet_list_front(&p_peer->sentReliableCommands));
        p_peer->nextTimeout = front->sentTime + front->roundTripTimeout;
    }
    return number;
}

// What the handlers of one datagram share. peer is null for a sender without a slot until
// handle_connect gives it one; the commands that follow then belong to that peer.
struct Datagram {
    ENetHost *host;
    ENetEvent *event;
    ENetPeer *peer;
    const uint8_t *end; // one past the last received byte
};

// Measures the round trip from the echoed time, feeds the throttle, frees the acknowledged command
// and then moves a handshake or a disconnect forward, depending on which command it was.
HandlerResult handle_acknowledge(Datagram &d, const ENetProtocol *p_command) {
    ENetHost *host = d.host;
    ENetPeer *peer = d.peer;
    if (peer->state == ENET_PEER_STATE_DISCONNECTED || peer->state == ENET_PEER_STATE_ZOMBIE) {
        return HANDLED;
    }
    // Rebuilds a 32-bit time from 16 bits, using the high half of the local clock. If the echoed
    // low half has its top bit set and the clock's does not, the clock has wrapped since. At clock
    // 0x00020010 an echo of 0xFFF0 becomes 0x0002FFF0, then 0x0001FFF0, a round trip of 32.
    uint32_t sent_time = ENET_NET_TO_HOST_16(p_command->acknowledge.receivedSentTime);
    sent_time |= host->serviceTime & 0xFFFF0000u;
    if ((sent_time & 0x8000) > (host->serviceTime & 0x8000)) {
        sent_time -= 0x10000;
    }
    // A time still in the future cannot be an echo of ours; the acknowledgement is ignored and the
    // command stays in flight.
    if (enet_time_less(host->serviceTime, sent_time)) {
        return HANDLED;
    }
    uint32_t rtt = enet_time_difference(host->serviceTime, sent_time);
    if (rtt < 1) {
        rtt = 1;
    }
    // lastReceiveTime is 0 until the first acknowledgement. That one sets the mean and the
    // variance outright, and later ones blend in. The throttle sees the new value before the mean
    // changes.
    if (peer->lastReceiveTime > 0) {
        enet_peer_throttle(peer, rtt);
        // The variance gives up a quarter and takes a quarter of the new deviation; the mean moves
        // an eighth of the way. With mean 100, variance 20 and a round trip of 180, the variance
        // becomes 15 + 20 = 35 and the mean 110.
        peer->roundTripTimeVariance -= peer->roundTripTimeVariance / 4;
        if (rtt >= peer->roundTripTime) {
            uint32_t diff = rtt - peer->roundTripTime;
            peer->roundTripTimeVariance += diff / 4;
            peer->roundTripTime += diff / 8;
        } else {
            uint32_t diff = peer->roundTripTime - rtt;
            peer->roundTripTimeVariance += diff / 4;
            peer->roundTripTime -= diff / 8;
        }
    } else {
        peer->roundTripTime = rtt;
        peer->roundTripTimeVariance = (rtt + 1) / 2;
    }
    // The lowest mean and the highest variance are gathered over one throttle interval.
    if (peer->roundTripTime < peer->lowestRoundTripTime) {
        peer->lowestRoundTripTime = peer->roundTripTime;
    }
    if (peer->roundTripTimeVariance > peer->highestRoundTripTimeVariance) {
        peer->highestRoundTripTimeVariance = peer->roundTripTimeVariance;
    }
    // At the end of an interval the extremes become the last known figures, and the gathering
    // starts over from the current values. The variance is kept at 1 or more.
    if (peer->packetThrottleEpoch == 0 ||
        enet_time_difference(host->serviceTime, peer->packetThrottleEpoch) >= peer->packetThrottleInterval) {
        peer->lastRoundTripTime = peer->lowestRoundTripTime;
        peer->lastRoundTripTimeVariance =
                peer->highestRoundTripTimeVariance > 1 ? peer->highestRoundTripTimeVariance : 1;
        peer->lowestRoundTripTime = peer->roundTripTime;
        peer->highestRoundTripTimeVariance = peer->roundTripTimeVariance;
        peer->packetThrottleEpoch = host->serviceTime;
    }
    // Kept above 0, because 0 means that no acknowledgement has come yet. This is also the time
    // that the ping interval is counted from.
    peer->lastReceiveTime = host->serviceTime > 1 ? host->serviceTime : 1;
    // Any acknowledgement shows that the remote is alive, so the give-up clock in
    // enet_protocol_check_timeouts starts afresh.
    peer->earliestTimeout = 0;

    uint16_t received = ENET_NET_TO_HOST_16(p_command->acknowledge.receivedReliableSequenceNumber);
    uint8_t number = take_sent_reliable(peer, received, p_command->header.channelID);
    // Less in flight, and a new throttle: commands waiting for their window may go now.
    if (!enet_list_empty(&peer->outgoingCommands)) {
        enet_peer_queue_for_send(peer);
    }
    switch (peer->state) {
        // The accepting side waits for its verify command to be acknowledged; that ends the
        // handshake. An acknowledgement of something else stops the datagram.
        case ENET_PEER_STATE_ACKNOWLEDGING_CONNECT:
            if (number != ENET_PROTOCOL_COMMAND_VERIFY_CONNECT) {
                return REJECTED;
            }
            enet_protocol_notify_connect(host, peer, d.event);
            break;
        case ENET_PEER_STATE_DISCONNECTING:
            // Only the acknowledgement of our own disconnect ends this state.
            if (number != ENET_PROTOCOL_COMMAND_DISCONNECT) {
                return REJECTED;
            }
            enet_protocol_notify_disconnect(host, peer, d.event);
            break;
        // This may have been the last command in flight, so the delayed disconnect can start here.
        case ENET_PEER_STATE_DISCONNECT_LATER:
            if (enet_list_empty(&peer->outgoingCommands) && enet_list_empty(&peer->sentReliableCommands)) {
                enet_peer_request_disconnect(peer, peer->eventData);
            }
            break;
        default:
            break;
    }
    return HANDLED;
}

// Takes a free slot for a new remote, settles the session numbers, the mtu and the windows, and
// queues a verify command with the outcome. The connection counts as made only when that command
// is acknowledged, in handle_acknowledge.
HandlerResult handle_connect(Datagram &d, const ENetProtocol *p_command) {
    ENetHost *host = d.host;
    uint32_t channel_count = ENET_NET_TO_HOST_32(p_command->connect.channelCount);
    // Tested before a slot is touched and before the count is used as an allocation size.
    if (channel_count < ENET_PROTOCOL_MINIMUM_CHANNEL_COUNT || channel_count > ENET_PROTOCOL_MAXIMUM_CHANNEL_COUNT) {
        return REJECTED;
    }
    ENetPeer *peer = nullptr;
    size_t duplicates = 0;
    // One walk finds the first free slot and counts the connections from the same address. Our own
    // attempts towards that address, in state CONNECTING, do not count.
    for (size_t i = 0; i < host->peerCount; ++i) {
        ENetPeer *candidate = &host->peers[i];
        if (candidate->state == ENET_PEER_STATE_DISCONNECTED) {
            if (peer == nullptr) {
                peer = candidate;
            }
        } else if (candidate->state != ENET_PEER_STATE_CONNECTING &&
                   memcmp(candidate->address.host, host->receivedAddress.host, 16) == 0) {
            // Same address, port and connect ID means the remote repeated its request because no
            // answer had reached it. A second slot must not be taken; the verify command already
            // queued is resent by its own timeout.
            if (candidate->address.port == host->receivedAddress.port &&
                candidate->connectID == p_command->connect.connectID) {
                return REJECTED; // a repeated connect
            }
            ++duplicates;
        }
    }
    if (peer == nullptr || duplicates >= host->duplicatePeers) {
        return REJECTED;
    }
    // Asking for too many channels is no error: the count is cut, and the verify command tells the
    // remote the result.
    if (channel_count > host->channelLimit) {
        channel_count = uint32_t(host->channelLimit);
    }
    peer->channels = static_cast<ENetChannel *>(enet_malloc(channel_count * sizeof(ENetChannel)));
    enet_channels_reset(peer->channels, channel_count);
    peer->channelCount = channel_count;
    peer->state = ENET_PEER_STATE_ACKNOWLEDGING_CONNECT;
    peer->connectID = p_command->connect.connectID;
    peer->address = host->receivedAddress;
    // The slot number at the remote, which heads each datagram sent to it from now on.
    peer->outgoingPeerID = ENET_NET_TO_HOST_16(p_command->connect.outgoingPeerID);
    peer->incomingBandwidth = ENET_NET_TO_HOST_32(p_command->connect.incomingBandwidth);
    peer->outgoingBandwidth = ENET_NET_TO_HOST_32(p_command->connect.outgoingBandwidth);
    peer->packetThrottleInterval = ENET_NET_TO_HOST_32(p_command->connect.packetThrottleInterval);
    peer->packetThrottleAcceleration = ENET_NET_TO_HOST_32(p_command->connect.packetThrottleAcceleration);
    peer->packetThrottleDeceleration = ENET_NET_TO_HOST_32(p_command->connect.packetThrottleDeceleration);
    peer->eventData = ENET_NET_TO_HOST_32(p_command->connect.data);

    // Session numbers tell datagrams of this connection from late ones of an earlier connection in
    // the same slot. 0xFF means the remote has no earlier number, so the slot's own is used. It is
    // raised by one within the mask, and once more if that gives the slot's last number: with two
    // bits, a last number of 2 and a request of 1 give 2, then 3.
    uint8_t session = p_command->connect.incomingSessionID == 0xFF ? peer->outgoingSessionID
                                                                   : p_command->connect.incomingSessionID;
    session = (session + 1) & (ENET_PROTOCOL_HEADER_SESSION_MASK >> ENET_PROTOCOL_HEADER_SESSION_SHIFT);
    if (session == peer->outgoingSessionID) {
        session = (session + 1) & (ENET_PROTOCOL_HEADER_SESSION_MASK >> ENET_PROTOCOL_HEADER_SESSION_SHIFT);
    }
    uint8_t incoming_session = session;
    peer->outgoingSessionID = session;

    // The same for the other direction. The names cross over: what is outgoing for the remote is
    // incoming here.
    session = p_command->connect.outgoingSessionID == 0xFF ? peer->incomingSessionID
                                                           : p_command->connect.outgoingSessionID;
    session = (session + 1) & (ENET_PROTOCOL_HEADER_SESSION_MASK >> ENET_PROTOCOL_HEADER_SESSION_SHIFT);
    if (session == peer->incomingSessionID) {
        session = (session + 1) & (ENET_PROTOCOL_HEADER_SESSION_MASK >> ENET_PROTOCOL_HEADER_SESSION_SHIFT);
    }
    uint8_t outgoing_session = session;
    peer->incomingSessionID = session;

    // A value outside the protocol's range is moved to the nearest bound instead of being refused.
    peer->mtu = clamp_u32(ENET_NET_TO_HOST_32(p_command->connect.mtu), ENET_PROTOCOL_MINIMUM_MTU, ENET_PROTOCOL_MAXIMUM_MTU);
    // Limits what this side sends: our outgoing bandwidth against the remote's incoming one.
    peer->windowSize = window_size_between(host->outgoingBandwidth, peer->incomingBandwidth);

    // Limits what the remote sends: it follows from our incoming bandwidth, is cut to what the
    // remote asked for, and travels back in the verify command. It is not stored here.
    uint32_t window = host->incomingBandwidth == 0
                              ? uint32_t(ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE)
                              : (host->incomingBandwidth / ENET_PEER_WINDOW_SIZE_SCALE) * ENET_PROTOCOL_MINIMUM_WINDOW_SIZE;
    uint32_t asked = ENET_NET_TO_HOST_32(p_command->connect.windowSize);
    if (window > asked) {
        window = asked;
    }
    window = clamp_u32(window, ENET_PROTOCOL_MINIMUM_WINDOW_SIZE, ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE);

    ENetProtocol verify;
    // Cleared so that no leftover stack bytes go out in fields that are not set.
    memset(&verify, 0, sizeof(verify));
    verify.header.command = ENET_PROTOCOL_COMMAND_VERIFY_CONNECT | ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE;
    // The handshake belongs to no channel; 0xFF keeps it out of the channels' sequence windows.
    verify.header.channelID = 0xFF;
    // Our slot number, which the remote puts in its headers so that enet_host_handle_datagram
    // finds this peer.
    verify.verifyConnect.outgoingPeerID = ENET_HOST_TO_NET_16(peer->incomingPeerID);
    verify.verifyConnect.incomingSessionID = incoming_session;
    verify.verifyConnect.outgoingSessionID = outgoing_session;
    verify.verifyConnect.mtu = ENET_HOST_TO_NET_32(peer->mtu);
    verify.verifyConnect.windowSize = ENET_HOST_TO_NET_32(window);
    verify.verifyConnect.channelCount = ENET_HOST_TO_NET_32(channel_count);
    verify.verifyConnect.incomingBandwidth = ENET_HOST_TO_NET_32(host->incomingBandwidth);
    verify.verifyConnect.outgoingBandwidth = ENET_HOST_TO_NET_32(host->outgoingBandwidth);
    verify.verifyConnect.packetThrottleInterval = ENET_HOST_TO_NET_32(peer->packetThrottleInterval);
    verify.verifyConnect.packetThrottleAcceleration = ENET_HOST_TO_NET_32(peer->packetThrottleAcceleration);
    verify.verifyConnect.packetThrottleDeceleration = ENET_HOST_TO_NET_32(peer->packetThrottleDeceleration);
    // Sent back without byte swapping, as it came: both ends only compare it for equality.
    verify.verifyConnect.connectID = peer->connectID;
    enet_peer_queue_outgoing_command(peer, &verify, nullptr, 0, 0);

    // Further commands of this datagram now find their peer. Its state keeps the connect command
    // from being acknowledged on its own, since the verify command is the answer to it.
    d.peer = peer;
    return HANDLED;
}

// The remote's answer to our connect request. It also stands for the acknowledgement of that
// request, which went out as reliable number 1 on channel 0xFF and is taken out of flight here so
// that it is not resent.
HandlerResult handle_verify_connect(Datagram &d, const ENetProtocol *p_command) {
    ENetPeer *peer = d.peer;
    // A repeated verify changes nothing but counts as handled, so it is acknowledged again; the
    // earlier acknowledgement may have been lost.
    if (peer->state != ENET_PEER_STATE_CONNECTING) {
        return HANDLED;
    }
    uint32_t channel_count = ENET_NET_TO_HOST_32(p_command->verifyConnect.channelCount);
    // The remote has to return our throttle settings and connect ID unchanged. If not, the attempt
    // ends and is reported as a disconnect with data 0.
    if (channel_count < ENET_PROTOCOL_MINIMUM_CHANNEL_COUNT || channel_count > ENET_PROTOCOL_MAXIMUM_CHANNEL_COUNT ||
        ENET_NET_TO_HOST_32(p_command->verifyConnect.packetThrottleInterval) != peer->packetThrottleInterval ||
        ENET_NET_TO_HOST_32(p_command->verifyConnect.packetThrottleAcceleration) != peer->packetThrottleAcceleration ||
        ENET_NET_TO_HOST_32(p_command->verifyConnect.packetThrottleDeceleration) != peer->packetThrottleDeceleration ||
        p_command->verifyConnect.connectID != peer->connectID) {
        peer->eventData = 0;
        enet_host_dispatch_lost_peer(d.host, peer);
        return REJECTED;
    }
    (void)take_sent_reliable(peer, 1, 0xFF);
    // The count may only shrink, because the channel array was made for the number first asked
    // for.
    if (channel_count < peer->channelCount) {
        peer->channelCount = channel_count;
    }
    peer->outgoingPeerID = ENET_NET_TO_HOST_16(p_command->verifyConnect.outgoingPeerID);
    peer->incomingSessionID = p_command->verifyConnect.incomingSessionID;
    peer->outgoingSessionID = p_command->verifyConnect.outgoingSessionID;
    uint32_t mtu = clamp_u32(ENET_NET_TO_HOST_32(p_command->verifyConnect.mtu), ENET_PROTOCOL_MINIMUM_MTU,
                             ENET_PROTOCOL_MAXIMUM_MTU);
    // The mtu and the window follow the same rule: the smaller of both ends' values holds.
    if (mtu < peer->mtu) {
        peer->mtu = mtu;
    }
    uint32_t window = clamp_u32(ENET_NET_TO_HOST_32(p_command->verifyConnect.windowSize),
                                ENET_PROTOCOL_MINIMUM_WINDOW_SIZE, ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE);
    if (window < peer->windowSize) {
        peer->windowSize = window;
    }
    peer->incomingBandwidth = ENET_NET_TO_HOST_32(p_command->verifyConnect.incomingBandwidth);
    peer->outgoingBandwidth = ENET_NET_TO_HOST_32(p_command->verifyConnect.outgoingBandwidth);
    // This side is connected from here on, so the verify command is acknowledged on return, and
    // that acknowledgement completes the connection at the other end.
    enet_protocol_notify_connect(d.host, peer, d.event);
    return HANDLED;
}

// The remote is leaving. What happens depends on what the application knows: a connection it has
// heard of or asked for ends with an event, any other with a silent reset.
HandlerResult handle_disconnect(Datagram &d, const ENetProtocol *p_command) {
    ENetHost *host = d.host;
    ENetPeer *peer = d.peer;
    if (peer->state == ENET_PEER_STATE_DISCONNECTED || peer->state == ENET_PEER_STATE_ZOMBIE ||
        peer->state == ENET_PEER_STATE_ACKNOWLEDGING_DISCONNECT) {
        return HANDLED;
    }
    // Queued data is dropped first. The acknowledgement of this disconnect is queued after the
    // handler returns, so it is not lost here.
    enet_peer_reset_queues(peer);
    if (peer->state == ENET_PEER_STATE_CONNECTION_SUCCEEDED || peer->state == ENET_PEER_STATE_DISCONNECTING ||
        peer->state == ENET_PEER_STATE_CONNECTING) {
        enet_host_dispatch_lost_peer(host, peer);
    } else if (!peer_is_connected(peer)) {
        // A pending connection already took part in the bandwidth sharing, although the
        // application had not been told.
        if (peer->state == ENET_PEER_STATE_CONNECTION_PENDING) {
            host->recalculateBandwidthLimits = 1;
        }
        enet_peer_reset(peer);
    } else if (p_command->header.command & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE) {
        enet_protocol_change_state(host, peer, ENET_PEER_STATE_ACKNOWLEDGING_DISCONNECT);
    } else {
        enet_host_dispatch_lost_peer(host, peer);
    }
    // Kept for the disconnect event. A slot that was just reset is left alone, so that no old data
    // passes to its next user.
    if (peer->state != ENET_PEER_STATE_DISCONNECTED) {
        peer->eventData = ENET_NET_TO_HOST_32(p_command->disconnect.data);
    }
    return HANDLED;
}

// The data of a send command, checked to lie inside the datagram; null when it does not.
const uint8_t *command_data(Datagram &d, const uint8_t *p_data, size_t p_length) {
    // The position is tested before the subtraction, which would otherwise turn a negative
    // distance into a huge size. Comparing with the bytes left avoids adding an unchecked length
    // to a pointer.
    if (p_length > d.host->maximumPacketSize || p_data > d.end || size_t(d.end - p_data) < p_length) {
        return nullptr;
    }
    return p_data;
}

// Takes in a whole packet. The cursor is moved past the payload before the packet is judged,
// because the next command starts there even if this packet is ignored.
HandlerResult handle_send(Datagram &d, const ENetProtocol *p_command, const uint8_t **r_cursor) {
    ENetPeer *peer = d.peer;
    if (p_command->header.channelID >= peer->channelCount || !peer_is_connected(peer)) {
        return REJECTED;
    }
    uint8_t number = p_command->header.command & ENET_PROTOCOL_COMMAND_MASK;
    size_t length;
    uint32_t flags;
    switch (number) {
        case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
            length = ENET_NET_TO_HOST_16(p_command->sendReliable.dataLength);
            flags = ENET_PACKET_FLAG_RELIABLE;
            break;
        case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
            length = ENET_NET_TO_HOST_16(p_command->sendUnreliable.dataLength);
            flags = 0;
            break;
        default:
            // The dispatcher sends three command numbers here, so this is the unsequenced one.
            length = ENET_NET_TO_HOST_16(p_command->sendUnsequenced.dataLength);
            flags = ENET_PACKET_FLAG_UNSEQUENCED;
            break;
    }
    const uint8_t *data = command_data(d, *r_cursor, length);
    if (data == nullptr) {
        return REJECTED;
    }
    *r_cursor += length;

    if (number != ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED) {
        return enet_peer_queue_incoming_command(peer, p_command, data, length, flags, 0) ? HANDLED : REJECTED;
    }

    // Unsequenced packets may arrive in any order, but each group is taken once. One bit per group
    // marks what has arrived in the current window: with 1024 groups per window and a base of
    // 1024, group 1500 has index 476, which is bit 28 of word 14.
    uint32_t group = ENET_NET_TO_HOST_16(p_command->sendUnsequenced.unsequencedGroup);
    uint32_t index = group % ENET_PEER_UNSEQUENCED_WINDOW_SIZE;
    // A number below the base is taken as one that has wrapped. With a base of 64512, group 5
    // becomes 65541, which is 1029 ahead.
    if (group < peer->incomingUnsequencedGroup) {
        group += 0x10000;
    }
    // Too far ahead, which is also how an old group looks after the step above. With a base of
    // 1024 and 32 free windows, group 1000 becomes 66536, past the end at 33792, and is ignored.
    if (group >= uint32_t(peer->incomingUnsequencedGroup) +
                         ENET_PEER_FREE_UNSEQUENCED_WINDOWS * ENET_PEER_UNSEQUENCED_WINDOW_SIZE) {
        return HANDLED;
    }
    group &= 0xFFFF;
    // A group of a later window moves the base there and clears the bits. Groups of the window
    // left behind then count as old.
    if (group - index != peer->incomingUnsequencedGroup) {
        peer->incomingUnsequencedGroup = uint16_t(group - index);
        memset(peer->unsequencedWindow, 0, sizeof(peer->unsequencedWindow));
    } else if (peer->unsequencedWindow[index / 32] & (1u << (index % 32))) {
        return HANDLED; // a duplicate
    }
    if (enet_peer_queue_incoming_command(peer, p_command, data, length, flags, 0) == nullptr) {
        return REJECTED;
    }
    // Marked only after the packet was queued, so one that could not be taken is not later
    // mistaken for a duplicate.
    peer->unsequencedWindow[index / 32] |= 1u << (index % 32);
    return HANDLED;
}

// Collects the fragments of a large packet in one incoming command, sized for the whole packet,
// whichever fragment comes first. When the last gap closes, the channel may deliver it.
HandlerResult handle_fragment(Datagram &d, const ENetProtocol *p_command, const uint8_t **r_cursor) {
    ENetPeer *peer = d.peer;
    if (p_command->header.channelID >= peer->channelCount || !peer_is_connected(peer)) {
        return REJECTED;
    }
    bool reliable = (p_command->header.command & ENET_PROTOCOL_COMMAND_MASK) == ENET_PROTOCOL_COMMAND_SEND_FRAGMENT;
    size_t fragment_length = ENET_NET_TO_HOST_16(p_command->sendFragment.dataLength);
    const uint8_t *data = command_data(d, *r_cursor, fragment_length);
    if (data == nullptr) {
        return REJECTED;
    }
    *r_cursor += fragment_length;

    ENetChannel *channel = &peer->channels[p_command->header.channelID];
    uint16_t start = ENET_NET_TO_HOST_16(p_command->sendFragment.startSequenceNumber);
    // A reliable packet is known by the number of its first fragment. An unreliable one is known
    // by the reliable number it follows, with its start as the unreliable number.
    uint16_t reliable_number = reliable ? start : p_command->header.reliableSequenceNumber;
    uint16_t window = reliable_number / ENET_PEER_RELIABLE_WINDOW_SIZE;
    uint16_t current_window = channel->incomingReliableSequenceNumber / ENET_PEER_RELIABLE_WINDOW_SIZE;
    // A number below the last delivered one is taken as wrapped. With windows of 4096 numbers and
    // 65000 delivered, number 100 falls in window 0 + 16, just after window 15. With 5000
    // delivered, an old 4000 also lands in window 16, too far from window 1, and is ignored below.
    if (reliable_number < channel->incomingReliableSequenceNumber) {
        window += ENET_PEER_RELIABLE_WINDOWS;
    }
    if (window < current_window || window >= current_window + ENET_PEER_FREE_RELIABLE_WINDOWS - 1) {
        return HANDLED;
    }
    // An unreliable packet that the channel has already passed is ignored.
    if (!reliable && reliable_number == channel->incomingReliableSequenceNumber &&
        start <= channel->incomingUnreliableSequenceNumber) {
        return HANDLED;
    }

    uint32_t fragment_number = ENET_NET_TO_HOST_32(p_command->sendFragment.fragmentNumber);
    uint32_t fragment_count = ENET_NET_TO_HOST_32(p_command->sendFragment.fragmentCount);
    uint32_t fragment_offset = ENET_NET_TO_HOST_32(p_command->sendFragment.fragmentOffset);
    uint32_t total_length = ENET_NET_TO_HOST_32(p_command->sendFragment.totalLength);
    // All four values come from the network and are checked together before they index or copy
    // anything. The offset is tested against the total before it is subtracted from it, so the
    // last comparison cannot wrap. The limit on the count bounds the bit field of arrived
    // fragments.
    if (fragment_count > ENET_PROTOCOL_MAXIMUM_FRAGMENT_COUNT || fragment_number >= fragment_count ||
        total_length > d.host->maximumPacketSize || fragment_offset >= total_length ||
        fragment_length > total_length - fragment_offset) {
        return REJECTED;
    }

    ENetIncomingCommand *start_command = nullptr;
    ENetList *queue = reliable ? &channel->incomingReliableCommands : &channel->incomingUnreliableCommands;
    uint8_t expected = reliable ? ENET_PROTOCOL_COMMAND_SEND_FRAGMENT : ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT;
    // Searched from the back, since the packet being collected is usually among the newest.
    for (ENetListIterator it = enet_list_previous(enet_list_end(queue)); it != enet_list_end(queue);
         it = enet_list_previous(it)) {
        ENetIncomingCommand *command = reinterpret_cast<ENetIncomingCommand *>(it);
        // After a wrap the queue holds high numbers first and small ones behind them. If our
        // number has not wrapped, the wrapped commands at the back are stepped over; if it has,
        // the first command before the wrap ends the search.
        if (reliable_number >= channel->incomingReliableSequenceNumber) {
            if (command->reliableSequenceNumber < channel->incomingReliableSequenceNumber) {
                continue;
            }
        } else if (command->reliableSequenceNumber >= channel->incomingReliableSequenceNumber) {
            break;
        }
        bool matches;
        if (reliable) {
            if (command->reliableSequenceNumber > start) {
                continue;
            }
            if (command->reliableSequenceNumber < start) {
                break;
            }
            matches = true;
        } else {
            if (command->reliableSequenceNumber < reliable_number) {
                break;
            }
            if (command->reliableSequenceNumber > reliable_number) {
                continue;
            }
            if (command->unreliableSequenceNumber > start) {
                continue;
            }
            if (command->unreliableSequenceNumber < start) {
                break;
            }
            matches = true;
        }
        if (matches) {
            // The same number with another kind, length or fragment count cannot belong to this
            // packet, and copying into it could go past its end.
            if ((command->command.header.command & ENET_PROTOCOL_COMMAND_MASK) != expected ||
                total_length != command->packet->dataLength || fragment_count != command->fragmentCount) {
                return REJECTED;
            }
            start_command = command;
            break;
        }
    }

    // The first fragment to arrive makes the command, with an empty packet of the full length and
    // a bit for each fragment.
    if (start_command == nullptr) {
        ENetProtocol host_command = *p_command;
        if (reliable) {
            // Changed in a copy. The queue needs the number of the first fragment to find the
            // command again, while the acknowledgement must name the number this fragment was sent
            // with, which stays in p_command.
            host_command.header.reliableSequenceNumber = start;
        }
        start_command = enet_peer_queue_incoming_command(
                peer, &host_command, nullptr, total_length,
                reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT, fragment_count);
        if (start_command == nullptr) {
            return REJECTED;
        }
    }

    // One bit per fragment, so fragment 37 is bit 5 of word 1. A fragment that comes twice is not
    // counted down again, or the packet would look complete too early.
    if ((start_command->fragments[fragment_number / 32] & (1u << (fragment_number % 32))) == 0) {
        --start_command->fragmentsRemaining;
        start_command->fragments[fragment_number / 32] |= 1u << (fragment_number % 32);
        if (fragment_offset + fragment_length > start_command->packet->dataLength) {
            fragment_length = start_command->packet->dataLength - fragment_offset;
        }
        memcpy(start_command->packet->data + fragment_offset, data, fragment_length);
        // Complete: its length no longer counts as partial for the host, and the channel can now
        // hand out this packet and those that waited behind it.
        if (start_command->fragmentsRemaining == 0) {
            enet_host_release_partial_fragments(d.host, start_command->packet->dataLength);
            if (reliable) {
                enet_peer_dispatch_incoming_reliable_commands(peer, channel, nullptr);
            } else {
                enet_peer_dispatch_incoming_unreliable_commands(peer, channel, nullptr);
            }
        }
    }
    return HANDLED;
}

HandlerResult handle_bandwidth_limit(Datagram &d, const ENetProtocol *p_command) {
    ENetPeer *peer = d.peer;
    if (!peer_is_connected(peer)) {
        return REJECTED;
    }
    // bandwidthLimitedPeers counts the peers with a nonzero incoming bandwidth. The old value is
    // taken out and the new one put in, which is right for each change between limited and
    // unlimited.
    if (peer->incomingBandwidth != 0) {
        --d.host->bandwidthLimitedPeers;
    }
    peer->incomingBandwidth = ENET_NET_TO_HOST_32(p_command->bandwidthLimit.incomingBandwidth);
    peer->outgoingBandwidth = ENET_NET_TO_HOST_32(p_command->bandwidthLimit.outgoingBandwidth);
    if (peer->incomingBandwidth != 0) {
        ++d.host->bandwidthLimitedPeers;
    }
    peer->windowSize = window_size_between(peer->incomingBandwidth, d.host->outgoingBandwidth);
    if (!enet_list_empty(&peer->outgoingCommands)) {
        enet_peer_queue_for_send(peer); // a wider window may let waiting commands go
    }
    return HANDLED;
}

HandlerResult handle_throttle_configure(Datagram &d, const ENetProtocol *p_command) {
    ENetPeer *peer = d.peer;
    if (!peer_is_connected(peer)) {
        return REJECTED;
    }
    // The remote decides how our throttle reacts to it. The interval is used the next time
    // handle_acknowledge closes a measuring period.
    peer->packetThrottleInterval = ENET_NET_TO_HOST_32(p_command->throttleConfigure.packetThrottleInterval);
    peer->packetThrottleAcceleration = ENET_NET_TO_HOST_32(p_command->throttleConfigure.packetThrottleAcceleration);
    peer->packetThrottleDeceleration = ENET_NET_TO_HOST_32(p_command->throttleConfigure.packetThrottleDeceleration);
    return HANDLED;
}

// Nothing here clears the type, so the caller has to pass an event of type NONE; an old type would
// be reported as a new event.
int event_result(const ENetEvent *p_event) {
    return p_event->type != ENET_EVENT_TYPE_NONE ? 1 : 0;
}

} // namespace

// Reads the header, finds the peer, unpacks and checks the datagram, then runs its commands in
// order. Returns 1 when p_event was filled and 0 otherwise; a datagram that fails a check is
// dropped with 0 as well.
int enet_host_handle_datagram(ENetHost *p_host, ENetEvent *p_event) {
    // The first word must be there before it can be read. It says how long the rest of the header
    // is.
    if (p_host->receivedDataLength < offsetof(ENetProtocolHeader, sentTime)) {
        return 0;
    }
    const ENetProtocolHeader *header = reinterpret_cast<const ENetProtocolHeader *>(p_host->receivedData);
    uint16_t peer_word = ENET_NET_TO_HOST_16(header->peerID);
    uint8_t session = uint8_t((peer_word & ENET_PROTOCOL_HEADER_SESSION_MASK) >> ENET_PROTOCOL_HEADER_SESSION_SHIFT);
    uint16_t flags = peer_word & ENET_PROTOCOL_HEADER_FLAG_MASK;
    uint16_t peer_id = peer_word & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
    size_t header_size = (flags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? sizeof(ENetProtocolHeader)
                                                                        : offsetof(ENetProtocolHeader, sentTime);
    // The checksum is the last part of the header, so the commands start behind it.
    if (p_host->checksum != nullptr) {
        header_size += sizeof(uint32_t);
    }
    // A datagram too short for its own header would be read past its end.
    if (p_host->receivedDataLength < header_size) {
        return 0;
    }

    ENetPeer *peer = nullptr;
    // The maximum id marks a sender that has no slot yet. Any other id must be a slot of this
    // host.
    if (peer_id != ENET_PROTOCOL_MAXIMUM_PEER_ID) {
        if (peer_id >= p_host->peerCount) {
            return 0;
        }
        peer = &p_host->peers[peer_id];
        // The id alone is not enough: the slot must be in use, and address, port and session must
        // match, which keeps out late datagrams of an earlier connection. The session is not
        // compared before the remote's id is known, because until then none was agreed on.
        if (peer->state == ENET_PEER_STATE_DISCONNECTED || peer->state == ENET_PEER_STATE_ZOMBIE ||
            memcmp(peer->address.host, p_host->receivedAddress.host, 16) != 0 ||
            peer->address.port != p_host->receivedAddress.port ||
            (peer->outgoingPeerID < ENET_PROTOCOL_MAXIMUM_PEER_ID && session != peer->incomingSessionID)) {
            return 0;
        }
    }

    if (flags & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) {
        if (p_host->compressor.context == nullptr || p_host->compressor.decompress == nullptr) {
            return 0;
        }
        // The commands are unpacked behind a gap of header size, and the header is copied into the
        // gap. The rest of the function then sees a plain datagram in one piece.
        size_t room = sizeof(p_host->packetData[1]) - header_size;
        size_t original = p_host->compressor.decompress(p_host->compressor.context, p_host->receivedData + header_size,
                                                        p_host->receivedDataLength - header_size,
                                                        p_host->packetData[1] + header_size, room);
        if (original == 0 || original > room) {
            return 0;
        }
        memcpy(p_host->packetData[1], p_host->receivedData, header_size);
        p_host->receivedData = p_host->packetData[1];
        p_host->receivedDataLength = header_size + original;
    }

    if (p_host->checksum != nullptr) {
        // Repeats what the sender did: the connect ID, or 0 without a peer, is put in the field
        // before summing. This runs after unpacking because the sender summed the uncompressed
        // commands.
        uint8_t *checksum_at = p_host->receivedData + header_size - sizeof(uint32_t);
        uint32_t desired;
        memcpy(&desired, checksum_at, sizeof(desired));
        uint32_t seed = peer != nullptr ? peer->connectID : 0;
        memcpy(checksum_at, &seed, sizeof(seed));
        ENetBuffer buffer;
        buffer.data = p_host->receivedData;
        buffer.dataLength = p_host->receivedDataLength;
        if (p_host->checksum(&buffer, 1) != desired) {
            return 0;
        }
    }

    // Only now, with all checks passed, does the datagram count for the peer.
    if (peer != nullptr) {
        peer->address = p_host->receivedAddress;
        peer->incomingDataTotal += uint32_t(p_host->receivedDataLength);
    }

    Datagram d;
    d.host = p_host;
    d.event = p_event;
    d.peer = peer;
    d.end = p_host->receivedData + p_host->receivedDataLength;

    const uint8_t *cursor = p_host->receivedData + header_size;
    // Commands follow one another without gaps. A handler that takes a payload moves the cursor
    // past it, so the loop stands at the next command each time.
    while (cursor < d.end) {
        if (size_t(d.end - cursor) < sizeof(ENetProtocolCommandHeader)) {
            break;
        }
        // The upper bits of this byte are flags, so they are masked off before the number selects
        // a size and a handler.
        uint8_t number = cursor[0] & ENET_PROTOCOL_COMMAND_MASK;
        if (number == ENET_PROTOCOL_COMMAND_NONE || number >= ENET_PROTOCOL_COMMAND_COUNT) {
            break;
        }
        size_t size = enet_protocol_command_size(number);
        if (size_t(d.end - cursor) < size) {
            break;
        }
        // Commands are copied out: the datagram holds them unaligned and back to back.
        ENetProtocol command;
        // Copies only the bytes of this command's kind. The rest of the union stays unset, so a
        // handler may read only its own member.
        memcpy(&command, cursor, size);
        cursor += size;
        if (d.peer == nullptr && number != ENET_PROTOCOL_COMMAND_CONNECT) {
            break;
        }
        // The one field swapped here, for all handlers. They swap the others themselves, and the
        // acknowledgement turns this one back.
        command.header.reliableSequenceNumber = ENET_NET_TO_HOST_16(command.header.reliableSequenceNumber);

        HandlerResult result = HANDLED;
        switch (number) {
            case ENET_PROTOCOL_COMMAND_ACKNOWLEDGE:
                result = handle_acknowledge(d, &command);
                break;
            case ENET_PROTOCOL_COMMAND_CONNECT:
                // A sender that already has a slot cannot connect again within it.
                result = d.peer != nullptr ? REJECTED : handle_connect(d, &command);
                break;
            case ENET_PROTOCOL_COMMAND_VERIFY_CONNECT:
                result = handle_verify_connect(d, &command);
                break;
            case ENET_PROTOCOL_COMMAND_DISCONNECT:
                result = handle_disconnect(d, &command);
                break;
            case ENET_PROTOCOL_COMMAND_PING:
                // A ping does nothing itself; its whole use is the acknowledgement queued below.
                result = peer_is_connected(d.peer) ? HANDLED : REJECTED;
                break;
            case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
            case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
            case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
                result = handle_send(d, &command, &cursor);
                break;
            case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
            case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT:
                result = handle_fragment(d, &command, &cursor);
                break;
            case ENET_PROTOCOL_COMMAND_BANDWIDTH_LIMIT:
                result = handle_bandwidth_limit(d, &command);
                break;
            case ENET_PROTOCOL_COMMAND_THROTTLE_CONFIGURE:
                result = handle_throttle_configure(d, &command);
                break;
            default:
                break;
        }
        // Ends the datagram before the acknowledgement is queued, so a rejected reliable command
        // stays unconfirmed and its sender will try again.
        if (result == REJECTED) {
            break;
        }
        if (d.peer == nullptr || !(command.header.command & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE)) {
            continue;
        }
        // Without a sent time there is nothing to echo, and the sender could not measure the round
        // trip.
        if (!(flags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME)) {
            break;
        }
        uint16_t sent_time = ENET_NET_TO_HOST_16(header->sentTime);
        // Looks at the state the handler left behind. A peer that was reset, is a zombie or is
        // still in the handshake gets no acknowledgement queued.
        switch (d.peer->state) {
            case ENET_PEER_STATE_DISCONNECTING:
            case ENET_PEER_STATE_ACKNOWLEDGING_CONNECT:
            case ENET_PEER_STATE_DISCONNECTED:
            case ENET_PEER_STATE_ZOMBIE:
                break;
            // After a disconnect nothing but the disconnect itself is confirmed. Writing that
            // acknowledgement is what turns the peer into a zombie.
            case ENET_PEER_STATE_ACKNOWLEDGING_DISCONNECT:
                if (number == ENET_PROTOCOL_COMMAND_DISCONNECT) {
                    (void)enet_peer_queue_acknowledgement(d.peer, &command, sent_time);
                }
                break;
            default:
                (void)enet_peer_queue_acknowledgement(d.peer, &command, sent_time);
                break;
        }
    }
    return event_result(p_event);
}
