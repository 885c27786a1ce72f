/*
 * Turns remote calls, property sets and raw bytes into packets for a network peer, and received
 * packets back into calls, sets and signals. Input runs from poll through _process_packet to a
 * handler chosen by the first byte; rpcp and rsetp deal with the local side of a call or set and
 * leave the packet to _send_rpc. A node's path is announced to a peer under a number that replaces
 * it once confirmed: path_send_cache holds the sender's half of that agreement, path_get_cache the
 * receiver's. Calls need a connected peer, root_node and node_interface first.
 */
#include "core/io/multiplayer_api.h"

#include <cstring>

#include "core/io/marshalls.h"
#include "core/object/class_db.h"

// One table shared by all instances and null until it is set, so sending and receiving both check
// it before use. Nodes are plain Object pointers here; their paths, masters and modes are asked
// through this table.
const MultiplayerAPI::NodeInterface *MultiplayerAPI::node_interface = nullptr;

namespace {

// UTF-8 text from p_from to the end of the packet, up to the first zero byte.
String packet_text(const uint8_t *p_packet, int p_from, int p_len) {
    // Stops at the packet's end when there is no zero byte. p_from may equal p_len, as for a path
    // announcement of exactly 5 bytes: the loop does not run and the length is 0.
    int end = p_from;
    while (end < p_len && p_packet[end] != 0) {
        end++;
    }
    String text;
    text.parse_utf8((const char *)p_packet + p_from, end - p_from);
    return text;
}

String from_peer(int p_from) {
    return " From peer " + itos(p_from) + ".";
}

const char *const INVALID_SIZE = "Invalid packet received. Size too small.";

} // namespace

// Either switch is enough, and the answer governs both directions. When it is false, outgoing
// objects travel as instance ids, and a received packet holding a full object fails to decode,
// which drops the whole call or set.
bool MultiplayerAPI::_objects_allowed() const {
    return allow_object_decoding || (network_peer.is_valid() && network_peer->is_object_decoding_allowed());
}

// -- Receiving ------------------------------------------------------------------------------------------

void MultiplayerAPI::poll() {
    // Without a peer, or with a disconnected one, polling does nothing and reports nothing.
    if (!network_peer.is_valid() || network_peer->get_connection_status() == NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED) {
        return;
    }
    network_peer->poll();
    if (!network_peer.is_valid()) { // the peer's poll may have dropped it
        return;
    }
    // network_peer is read anew in each round because handlers run inside the loop and may replace
    // it; the loop then goes on with the new peer's packets.
    while (network_peer->get_available_packet_count()) {
        const int sender = network_peer->get_packet_peer();
        const uint8_t *packet = nullptr;
        int len = 0;
        const Error err = network_peer->get_packet(&packet, len);
        if (err != OK) {
            ERR_PRINT("Error getting packet!");
            return; // resumed at the next poll
        }
        // Set while the packet is handled, so that code it runs can tell the sender. The handlers
        // drop a bad packet by returning, so the reset below is reached for those too and the loop
        // goes on.
        rpc_sender_id = sender;
        _process_packet(sender, packet, len);
        rpc_sender_id = 0;
        if (!network_peer.is_valid()) {
            break; // a handler dropped the peer
        }
    }
}

// A call or set holds its type in byte 0, the target in bytes 1 to 4, the member's name from byte
// 5 up to a zero byte, then the values. For a peer that has not confirmed the path number, the
// node's path follows at the very end.
void MultiplayerAPI::_process_packet(int p_from, const uint8_t *p_packet, int p_packet_len) {
    ERR_FAIL_COND_MSG(root_node == nullptr, "Multiplayer root node was not initialized. If you are using custom "
                                            "multiplayer, remember to set the root node via "
                                            "MultiplayerAPI.set_root_node before using it.");
    ERR_FAIL_COND_MSG(p_packet_len < 1, INVALID_SIZE + from_peer(p_from));
    ERR_FAIL_NULL_MSG(node_interface, "The multiplayer API has no access to nodes.");

    const uint8_t packet_type = p_packet[0];
    switch (packet_type) {
    case NETWORK_COMMAND_REMOTE_CALL:
    case NETWORK_COMMAND_REMOTE_SET: {
        // Six bytes are the type, the 4-byte target and the zero byte of an empty name. The check
        // also covers the read of the target in _process_get_node.
        ERR_FAIL_COND_MSG(p_packet_len < 6, INVALID_SIZE + from_peer(p_from));
        Object *node = _process_get_node(p_from, p_packet, p_packet_len);
        ERR_FAIL_COND_MSG(node == nullptr, "Invalid packet received. Requested node was not found." + from_peer(p_from));

        // The name ends at the first zero byte.
        int len_end = 5;
        // For a name of four letters the zero is at index 9 and the values start at 10. That start
        // may equal the packet length when nothing follows, so the handlers check it before
        // reading.
        for (; len_end < p_packet_len; len_end++) {
            if (p_packet[len_end] == 0) {
                break;
            }
        }
        ERR_FAIL_COND_MSG(len_end >= p_packet_len, INVALID_SIZE + from_peer(p_from));

        String name_text;
        name_text.parse_utf8((const char *)&p_packet[5], len_end - 5);
        const StringName name = name_text;
        if (packet_type == NETWORK_COMMAND_REMOTE_CALL) {
            _process_rpc(node, name, p_from, p_packet, p_packet_len, len_end + 1);
        } else {
            _process_rset(node, name, p_from, p_packet, p_packet_len, len_end + 1);
        }
    } break;
    case NETWORK_COMMAND_SIMPLIFY_PATH:
        _process_simplify_path(p_from, p_packet, p_packet_len);
        break;
    case NETWORK_COMMAND_CONFIRM_PATH:
        _process_confirm_path(p_from, p_packet, p_packet_len);
        break;
    case NETWORK_COMMAND_RAW:
        _process_raw(p_from, p_packet, p_packet_len);
        break;
    default:
        break; // unknown types are ignored
    }
}

// The target word is either a number this sender announced earlier or, with FULL_PATH_FLAG set,
// the offset of the path inside this same packet. Both kinds are resolved from root_node; a null
// result makes the caller drop the packet.
Object *MultiplayerAPI::_process_get_node(int p_from, const uint8_t *p_packet, int p_packet_len) {
    const uint32_t target = decode_uint32(&p_packet[1]);
    Object *node = nullptr;

    if (target & FULL_PATH_FLAG) {
        const int ofs = (int)(target & ~FULL_PATH_FLAG);
        // In a packet of 18 bytes, offset 11 leaves 7 bytes for the path and its zero; an offset
        // of 18 or more would start outside the packet.
        ERR_FAIL_COND_V_MSG(ofs >= p_packet_len, nullptr,
                            "Invalid packet received. Size smaller than declared." + from_peer(p_from));
        const String paths = packet_text(p_packet, ofs, p_packet_len);
        node = node_interface->get_node(root_node, NodePath(paths));
        if (!node) {
            ERR_PRINT("Failed to get path from RPC: " + paths + "." + from_peer(p_from));
        }
        return node;
    }

    // Numbers are looked up per sender, since each sender counts its own: number 1 from peer 2 and
    // number 1 from peer 3 may mean different nodes.
    Map<int, ReceivedPathCache>::Element *E = path_get_cache.find(p_from);
    ERR_FAIL_COND_V_MSG(!E, nullptr, "Invalid packet received. Requests invalid peer cache." + from_peer(p_from));
    Map<int, ReceivedNodeInfo>::Element *F = E->get().nodes.find((int)target);
    ERR_FAIL_COND_V_MSG(!F, nullptr,
                        "Invalid packet received. Unabled to find requested cached node." + from_peer(p_from));
    ReceivedNodeInfo &ni = F->get();
    // Resolved anew every time: the node may have gone.
    node = node_interface->get_node(root_node, ni.path);
    if (!node) {
        ERR_PRINT("Failed to get cached path from RPC: " + String(ni.path) + "." + from_peer(p_from));
    }
    return node;
}

// Decides on the receiving side, by this side's view of who the master is. If the node's master is
// peer 1, peer 3 takes a puppet call from 1 and refuses one from 2, while a master call runs only
// on peer 1, whoever sent it.
bool MultiplayerAPI::_can_call(Object *p_node, RPCMode p_mode, int p_from) const {
    switch (p_mode) {
    case RPC_MODE_DISABLED:
        return false;
    case RPC_MODE_REMOTE:
    case RPC_MODE_REMOTESYNC:
        return true;
    case RPC_MODE_MASTER:
    case RPC_MODE_MASTERSYNC:
        return node_interface->is_network_master(p_node);
    case RPC_MODE_PUPPET:
    case RPC_MODE_PUPPETSYNC:
        return !node_interface->is_network_master(p_node) && p_from == node_interface->get_network_master(p_node);
    }
    return false;
}

// Finds the mode, checks permission, decodes the arguments and makes the call, in that order.
// p_offset points at the one-byte argument count, which the encoded arguments follow back to back.
void MultiplayerAPI::_process_rpc(Object *p_node, const StringName &p_name, int p_from, const uint8_t *p_packet,
                                  int p_packet_len, int p_offset) {
    ERR_FAIL_COND_MSG(p_offset >= p_packet_len, INVALID_SIZE + from_peer(p_from));

    RPCMode rpc_mode = RPC_MODE_DISABLED;
    // The mode set on the node wins; the script is asked only when the node has none for this
    // name. A name unknown to both counts as disabled.
    if (!node_interface->get_rpc_config(p_node, p_name, rpc_mode) &&
        !node_interface->get_script_rpc_mode(p_node, p_name, rpc_mode)) {
        rpc_mode = RPC_MODE_DISABLED;
    }
    // Checked before decoding, so a refused packet creates no objects.
    const bool can_call = _can_call(p_node, rpc_mode, p_from);
    ERR_FAIL_COND_MSG(!can_call, "RPC '" + String(p_name) + "' is not allowed on node " +
                                     String(node_interface->get_path(p_node)) + " from: " + itos(p_from) +
                                     ". Mode is " + itos((int)rpc_mode) + ", master is " +
                                     itos(node_interface->get_network_master(p_node)) + ".");

    const int argc = p_packet[p_offset];
    Vector<Variant> args;
    Vector<const Variant *> argp;
    // Both arrays get their final size first: argp keeps the addresses of elements of args, and
    // growing args later could move them.
    ERR_FAIL_COND(args.resize(argc) != OK || argp.resize(argc) != OK);
    p_offset++;

    const bool objects = _objects_allowed();
    for (int i = 0; i < argc; i++) {
        // decode_variant may count padding that lies beyond the packet, so p_offset can exceed the
        // length; this catches it before the next argument is read.
        ERR_FAIL_COND_MSG(p_offset >= p_packet_len, INVALID_SIZE + from_peer(p_from));
        int vlen = 0;
        // Each value is bounded by the rest of the packet, as its own length is known only
        // afterwards from vlen. Bytes after the last argument, such as an appended path, are
        // ignored.
        const Error err =
            decode_variant(args.write[i], &p_packet[p_offset], p_packet_len - p_offset, &vlen, objects);
        ERR_FAIL_COND_MSG(err != OK, "Invalid packet received. Unable to decode RPC argument." + from_peer(p_from));
        argp.write[i] = &args[i];
        p_offset += vlen;
    }

    Variant::CallError ce;
    // The arguments are all decoded by now, so nothing reads the packet once the method has
    // started, whatever it sends in turn.
    p_node->call(p_name, (const Variant **)argp.ptr(), argc, ce);
    if (ce.error != Variant::CallError::CALL_OK) {
        String error = Variant::describe_call_error(p_node, p_name, (const Variant **)argp.ptr(), argc, ce);
        error = "RPC - " + error;
        ERR_PRINT(error);
    }
}

// Takes the same steps as a received call, but with the set modes, and with one value in place of
// the count and arguments.
void MultiplayerAPI::_process_rset(Object *p_node, const StringName &p_name, int p_from, const uint8_t *p_packet,
                                   int p_packet_len, int p_offset) {
    ERR_FAIL_COND_MSG(p_offset >= p_packet_len, INVALID_SIZE + from_peer(p_from));

    RPCMode rset_mode = RPC_MODE_DISABLED;
    if (!node_interface->get_rset_config(p_node, p_name, rset_mode) &&
        !node_interface->get_script_rset_mode(p_node, p_name, rset_mode)) {
        rset_mode = RPC_MODE_DISABLED;
    }
    const bool can_call = _can_call(p_node, rset_mode, p_from);
    ERR_FAIL_COND_MSG(!can_call, "RSET '" + String(p_name) + "' is not allowed on node " +
                                     String(node_interface->get_path(p_node)) + " from: " + itos(p_from) +
                                     ". Mode is " + itos((int)rset_mode) + ", master is " +
                                     itos(node_interface->get_network_master(p_node)) + ".");

    Variant value;
    const Error err =
        decode_variant(value, &p_packet[p_offset], p_packet_len - p_offset, nullptr, _objects_allowed());
    ERR_FAIL_COND_MSG(err != OK, "Invalid packet received. Unable to decode RSET value." + from_peer(p_from));

    bool valid = false;
    p_node->set(p_name, value, &valid);
    if (!valid) {
        ERR_PRINT("Error setting remote property '" + String(p_name) + "', not found in object of type " +
                  p_node->get_class() + ".");
    }
}

// The receiver's half of the path agreement: stores the path under the sender's number and answers
// with a confirmation. The node is not looked up here, so a path may be announced before its node
// exists on this side.
void MultiplayerAPI::_process_simplify_path(int p_from, const uint8_t *p_packet, int p_packet_len) {
    ERR_FAIL_COND_MSG(p_packet_len < 5, INVALID_SIZE + from_peer(p_from));
    const int id = (int)decode_uint32(&p_packet[1]);
    const String paths = packet_text(p_packet, 5, p_packet_len);
    const NodePath path = paths;

    // A number already known may be announced again even at the limit, and its path is replaced;
    // only a new number is refused once the peer holds MAX_RECEIVED_PATHS_PER_PEER.
    ReceivedPathCache &cache = path_get_cache[p_from];
    ERR_FAIL_COND_MSG(!cache.nodes.has(id) && cache.nodes.size() >= MAX_RECEIVED_PATHS_PER_PEER,
                      "Invalid packet received. Too many node paths announced." + from_peer(p_from));
    ReceivedNodeInfo ni;
    ni.path = path;
    cache.nodes[id] = ni;

    // Acknowledge with the path as stored.
    const CharString pname = String(path).utf8();
    Vector<uint8_t> packet;
    // Type byte, path, zero byte: 8 bytes for a path of 6. The path is sent back and not the
    // number, because the sender's table is keyed by path.
    ERR_FAIL_COND(packet.resize(1 + pname.length() + 1) != OK);
    packet.write[0] = NETWORK_COMMAND_CONFIRM_PATH;
    memcpy(&packet.write[1], pname.get_data(), pname.length());
    packet.write[1 + pname.length()] = 0;

    // Sent reliably because the sender announces a path to a peer only once, and keeps adding the
    // full path to its calls until the confirmation arrives.
    network_peer->set_transfer_mode(NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE);
    network_peer->set_target_peer(p_from);
    (void)network_peer->put_packet(packet.ptr(), packet.size());
}

// The sender's half of the agreement: notes that p_from knows the path, after which _send_rpc can
// use the number alone for that peer.
void MultiplayerAPI::_process_confirm_path(int p_from, const uint8_t *p_packet, int p_packet_len) {
    ERR_FAIL_COND_MSG(p_packet_len < 2, INVALID_SIZE + from_peer(p_from));
    const String paths = packet_text(p_packet, 1, p_packet_len);
    // Converted to NodePath and back so that the text takes the same form as the key, which
    // _send_rpc also makes from a NodePath.
    SentPathInfo *psc = path_send_cache.getptr(String(NodePath(paths)));
    ERR_FAIL_COND_MSG(!psc, "Invalid packet received. Tries to confirm a path which was not found in cache." +
                                from_peer(p_from));
    // Only peers that were told the path have an entry, so a confirmation from another peer is
    // reported and ignored. A repeated one sets true again.
    Map<int, bool>::Element *E = psc->confirmations.find(p_from);
    ERR_FAIL_COND_MSG(!E, "Invalid packet received. Source peer was not found in cache for the given path." +
                              from_peer(p_from));
    E->get() = true;
}

// At least one byte must follow the type, in line with send_bytes, which refuses empty data.
void MultiplayerAPI::_process_raw(int p_from, const uint8_t *p_packet, int p_packet_len) {
    ERR_FAIL_COND_MSG(p_packet_len < 2, INVALID_SIZE + from_peer(p_from));
    PoolByteArray out;
    const int len = p_packet_len - 1;
    ERR_FAIL_COND(out.resize(len) != OK);
    {
        // The write access lasts only for this block, so it is given up before the array goes to
        // the signal.
        PoolByteArray::Write w = out.write();
        memcpy(w.ptr(), &p_packet[1], len);
    }
    (void)emit_signal("network_peer_packet", p_from, out); // failed targets are reported by the emission
}

// -- Sending --------------------------------------------------------------------------------------------

bool MultiplayerAPI::_send_confirm_path(const NodePath &p_path, SentPathInfo *psc, int p_target) {
    // Answers whether every receiver has confirmed the path, and announces it to those never told.
    // p_target is 0 for all, an id for one, or a negative id for all but that one: with peers 2, 3
    // and 4, target -3 means 2 and 4. With no receivers the answer is true.
    bool has_all_peers = true;
    List<int> peers_to_add; // if one is missing, take note to add it

    for (Set<int>::Element *E = connected_peers.front(); E; E = E->next()) {
        if (p_target < 0 && E->get() == -p_target) {
            continue; // excluded
        }
        if (p_target > 0 && E->get() != p_target) {
            continue; // not a receiver
        }
        // No entry means never told, false means told but not confirmed, true means confirmed.
        // Only the first needs an announcement, but the first two both make the answer false.
        Map<int, bool>::Element *F = psc->confirmations.find(E->get());
        if (!F) {
            peers_to_add.push_back(E->get());
            has_all_peers = false;
        } else if (!F->get()) {
            has_all_peers = false;
        }
    }

    if (peers_to_add.empty()) {
        return has_all_peers;
    }
    // Announce the path to those that were never told, in a packet of its own: the call is in packet_cache.
    const CharString pname = String(p_path).utf8();
    Vector<uint8_t> packet;
    const int len = 1 + 4 + pname.length() + 1;
    if (packet.resize(len) != OK) {
        return false;
    }
    packet.write[0] = NETWORK_COMMAND_SIMPLIFY_PATH;
    // The layout _process_simplify_path reads: the number in bytes 1 to 4, the path from byte 5.
    // One packet serves all these peers, since a path has the same number for each of them.
    encode_uint32(psc->id, &packet.write[1]);
    memcpy(&packet.write[5], pname.get_data(), pname.length());
    packet.write[len - 1] = 0;

    for (List<int>::Element *E = peers_to_add.front(); E; E = E->next()) {
        // This changes the peer's target and transfer mode, so the caller has to set its own after
        // this method returns.
        network_peer->set_target_peer(E->get());
        network_peer->set_transfer_mode(NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE);
        (void)network_peer->put_packet(packet.ptr(), packet.size());
        psc->confirmations.insert(E->get(), false); // told, not confirmed yet
    }
    return has_all_peers;
}

// Builds and sends one call or set; running it on this side is left to rpcp and rsetp. p_to is 0
// for all peers, an id for one, or a negative id for all but that one. With p_set, p_arg[0] is the
// value and no count is written.
void MultiplayerAPI::_send_rpc(Object *p_from, int p_to, bool p_unreliable, bool p_set, const StringName &p_name,
                               const Variant **p_arg, int p_argcount) {
    ERR_FAIL_COND_MSG(network_peer.is_null(), "Attempt to remote call/set when networking is not active in SceneTree.");
    ERR_FAIL_COND_MSG(network_peer->get_connection_status() == NetworkedMultiplayerPeer::CONNECTION_CONNECTING,
                      "Attempt to remote call/set when networking is not connected yet in SceneTree.");
    ERR_FAIL_COND_MSG(network_peer->get_connection_status() == NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED,
                      "Attempt to remote call/set when networking is disconnected.");
    // The count travels in a single byte, which holds 255 at most.
    ERR_FAIL_COND_MSG(p_argcount > 255, "Too many arguments >255.");

    // A negative id must name a connected peer as well: excluding an unknown one is an error, not
    // a call to everyone.
    if (p_to != 0 && !connected_peers.has(ABS(p_to))) {
        ERR_FAIL_COND_MSG(p_to == network_peer->get_unique_id(),
                          "Attempt to remote call/set yourself! unique ID: " + itos(network_peer->get_unique_id()) + ".");
        ERR_FAIL_MSG("Attempt to remote call unexisting ID: " + itos(p_to) + ".");
    }
    ERR_FAIL_NULL_MSG(root_node, "Unable to send RPC. The multiplayer root node is not set.");
    ERR_FAIL_NULL_MSG(node_interface, "The multiplayer API has no access to nodes.");

    // The receiver starts from its own root_node, so the two roots may sit at different places as
    // long as the tree below them matches.
    const NodePath from_path = node_interface->get_path_to(root_node, p_from);
    ERR_FAIL_COND_MSG(from_path.is_empty(), "Unable to send RPC. Relative path is empty. THIS IS LIKELY A BUG IN THE ENGINE!");

    // See if the path is cached.
    const String path_key = String(from_path);
    SentPathInfo *psc = path_send_cache.getptr(path_key);
    if (!psc) {
        // Path is not cached, create.
        SentPathInfo info;
        // A path gets one number for all peers and keeps it until clear. The new entry has no
        // confirmations, which makes _send_confirm_path announce it.
        info.path = from_path;
        info.id = last_send_cache_id++;
        path_send_cache[path_key] = info;
        // Fetched again so that psc points into the table and not at the local copy; confirmations
        // written through it must be found by later calls.
        psc = path_send_cache.getptr(path_key);
    }

    const bool objects = _objects_allowed();
    auto make_room = [this](int p_size) {
        // The buffer only grows and is reused, so it may be longer than the packet: ofs is the
        // length that counts. Growing may move the bytes, so addresses into the buffer are taken
        // only after make_room.
        if (packet_cache.size() < p_size) {
            return packet_cache.resize(p_size) == OK;
        }
        return true;
    };

    // The base packet: type, cache id, name, then the values.
    int ofs = 0;
    ERR_FAIL_COND(!make_room(1));
    packet_cache.write[0] = p_set ? NETWORK_COMMAND_REMOTE_SET : NETWORK_COMMAND_REMOTE_CALL;
    ofs += 1;

    ERR_FAIL_COND(!make_room(ofs + 4));
    // Stands as written when all receivers know the number; otherwise these 4 bytes are rewritten
    // for each receiver below.
    encode_uint32(psc->id, &packet_cache.write[ofs]);
    ofs += 4;

    const CharString name = String(p_name).utf8();
    ERR_FAIL_COND(!make_room(ofs + name.length() + 1));
    memcpy(&packet_cache.write[ofs], name.get_data(), name.length());
    packet_cache.write[ofs + name.length()] = 0;
    ofs += name.length() + 1;

    if (p_set) {
        // Set argument.
        int len = 0;
        // The first pass, with a null buffer, only measures. Room is then made for that many bytes
        // before the second pass writes them, as encode_variant is given no buffer size to stop
        // at.
        Error err = encode_variant(*p_arg[0], nullptr, len, objects);
        ERR_FAIL_COND_MSG(err != OK, "Unable to encode RSET value. THIS IS LIKELY A BUG IN THE ENGINE!");
        ERR_FAIL_COND(!make_room(ofs + len));
        err = encode_variant(*p_arg[0], &packet_cache.write[ofs], len, objects);
        ERR_FAIL_COND(err != OK);
        ofs += len;
    } else {
        // Call arguments.
        ERR_FAIL_COND(!make_room(ofs + 1));
        // For a name of four letters and no arguments, the type takes 1 byte, the number 4, the
        // name with its zero 5 and this count 1, so ofs ends at 11.
        packet_cache.write[ofs] = (uint8_t)p_argcount;
        ofs += 1;
        for (int i = 0; i < p_argcount; i++) {
            int len = 0;
            // An argument that cannot be encoded ends the call before anything is sent, the path
            // announcement included.
            Error err = encode_variant(*p_arg[i], nullptr, len, objects);
            ERR_FAIL_COND_MSG(err != OK, "Unable to encode RPC argument. THIS IS LIKELY A BUG IN THE ENGINE!");
            ERR_FAIL_COND(!make_room(ofs + len));
            err = encode_variant(*p_arg[i], &packet_cache.write[ofs], len, objects);
            ERR_FAIL_COND(err != OK);
            ofs += len;
        }
    }

    // When every receiver has confirmed the path, one packet with the cache id reaches them all.
    const bool has_all_peers = _send_confirm_path(from_path, psc, p_to);

    // Has to come after _send_confirm_path, which leaves the peer in reliable mode when it
    // announces something. An unreliable call still has its path announced reliably.
    network_peer->set_transfer_mode(p_unreliable ? NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE
                                                 : NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE);

    if (has_all_peers) {
        network_peer->set_target_peer(p_to);
        (void)network_peer->put_packet(packet_cache.ptr(), ofs);
        return;
    }

    // Otherwise peer by peer; those that have not confirmed get the path at the end.
    const CharString pname = path_key.utf8();
    const int path_len = pname.length() + 1;
    // ofs is not moved: it is the packet length for peers that know the number and the offset of
    // the path for the others. With 11 bytes of call and a path of 6 bytes, the short packet has
    // 11 bytes and the long one 18.
    ERR_FAIL_COND(!make_room(ofs + path_len));
    memcpy(&packet_cache.write[ofs], pname.get_data(), pname.length());
    packet_cache.write[ofs + pname.length()] = 0;

    for (Set<int>::Element *E = connected_peers.front(); E; E = E->next()) {
        if (p_to < 0 && E->get() == -p_to) {
            continue; // excluded
        }
        if (p_to > 0 && E->get() != p_to) {
            continue; // not a receiver
        }
        Map<int, bool>::Element *F = psc->confirmations.find(E->get());
        if (!F) {
            continue; // Not announced (cannot happen: announced above).
        }
        network_peer->set_target_peer(E->get()); // To this one specifically.
        if (F->get()) {
            // Written anew for each peer, as the one before may have left the flagged offset here.
            encode_uint32(psc->id, &packet_cache.write[1]);
            (void)network_peer->put_packet(packet_cache.ptr(), ofs);
        } else {
            // _process_get_node on the other side takes the flag off and reads the path at that
            // offset.
            encode_uint32(FULL_PATH_FLAG | (uint32_t)ofs, &packet_cache.write[1]);
            (void)network_peer->put_packet(packet_cache.ptr(), ofs + path_len);
        }
    }
}

namespace {

// Whether a member of this mode runs on the calling side, and whether sending is then left out.
void local_rule(MultiplayerAPI::RPCMode p_mode, bool p_is_master, bool &r_call_local, bool &r_skip_send) {
    // Results are only ever set to true, so what the caller decided before stays. On the master, a
    // master member runs here and is not sent; elsewhere it is only sent. A puppet member runs
    // here unless this side is the master. The sync modes always run here, and MASTERSYNC is not
    // sent from the master. Other modes change nothing.
    switch (p_mode) {
    case MultiplayerAPI::RPC_MODE_MASTER:
        if (p_is_master) {
            r_skip_send = true; // This one is for me.
            r_call_local = true;
        }
        break;
    case MultiplayerAPI::RPC_MODE_PUPPET:
        if (!p_is_master) {
            r_call_local = true;
        }
        break;
    case MultiplayerAPI::RPC_MODE_REMOTESYNC:
    case MultiplayerAPI::RPC_MODE_PUPPETSYNC:
        r_call_local = true;
        break;
    case MultiplayerAPI::RPC_MODE_MASTERSYNC:
        if (p_is_master) {
            r_skip_send = true;
        }
        r_call_local = true;
        break;
    default:
        break;
    }
}

} // namespace

// Calls p_method on the peers p_peer_id selects and, where the mode asks for it, on this side. A
// disabled or unknown method is still sent to other peers; the refusal happens where it arrives.
void MultiplayerAPI::rpcp(Object *p_node, int p_peer_id, bool p_unreliable, const StringName &p_method,
                          const Variant **p_arg, int p_argcount) {
    ERR_FAIL_COND_MSG(!network_peer.is_valid(), "Trying to call an RPC while no network peer is active.");
    ERR_FAIL_NULL_MSG(node_interface, "The multiplayer API has no access to nodes.");
    ERR_FAIL_COND_MSG(!node_interface->is_inside_tree(p_node), "Trying to call an RPC on a node which is not inside SceneTree.");
    ERR_FAIL_COND_MSG(network_peer->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_CONNECTED,
                      "Trying to call an RPC via a network peer which is not connected.");

    const int node_id = network_peer->get_unique_id();
    // A call to this side's own id never goes over the network; only a local run is left, if the
    // mode gives one.
    bool skip_rpc = node_id == p_peer_id;
    bool call_local_native = false;
    bool call_local_script = false;
    const bool is_master = node_interface->is_network_master(p_node);

    // True when this side is among the receivers. With own id 2, the targets 0, 2 and -3 include
    // it, while 3 and -2 do not.
    if (p_peer_id == 0 || p_peer_id == node_id || (p_peer_id < 0 && p_peer_id != -node_id)) {
        RPCMode mode;
        if (node_interface->get_rpc_config(p_node, p_method, mode)) {
            local_rule(mode, is_master, call_local_native, skip_rpc);
        }
        // The script's mode is also asked when the node has a mode that gave no local run, and it
        // can add a skip of its own.
        if (!call_local_native && node_interface->get_script_rpc_mode(p_node, p_method, mode)) {
            local_rule(mode, is_master, call_local_script, skip_rpc);
        }
    }

    // Sent before the local run, so the arguments are encoded before the method can change
    // anything, and an error in the method does not hold the packet back.
    if (!skip_rpc) {
        _send_rpc(p_node, p_peer_id, p_unreliable, false, p_method, p_arg, p_argcount);
    }

    if (call_local_native || call_local_script) {
        // rpcp may be called from inside a received call, while rpc_sender_id names the remote
        // peer. Restoring it lets the rest of that outer method still see its sender.
        const int temp_id = rpc_sender_id;
        rpc_sender_id = get_network_unique_id();
        Variant::CallError ce;
        p_node->call(p_method, p_arg, p_argcount, ce);
        rpc_sender_id = temp_id;
        if (ce.error != Variant::CallError::CALL_OK) {
            const String error = Variant::describe_call_error(p_node, p_method, p_arg, p_argcount, ce);
            ERR_PRINT(String(call_local_native ? "rpc() aborted in local call:  - "
                                               : "rpc() aborted in script local call:  - ") +
                      error + ".");
            return;
        }
    }

    // Reached with nothing sent and nothing run: the call was for this side alone and the mode
    // gives no local run.
    ERR_FAIL_COND_MSG(skip_rpc && !(call_local_native || call_local_script),
                      "RPC '" + String(p_method) + "' on yourself is not allowed by selected mode.");
}

// Does for a property what rpcp does for a method, but in the other order: the local set comes
// first, and if it fails nothing is sent.
void MultiplayerAPI::rsetp(Object *p_node, int p_peer_id, bool p_unreliable, const StringName &p_property,
                           const Variant &p_value) {
    ERR_FAIL_COND_MSG(!network_peer.is_valid(), "Trying to RSET while no network peer is active.");
    ERR_FAIL_NULL_MSG(node_interface, "The multiplayer API has no access to nodes.");
    ERR_FAIL_COND_MSG(!node_interface->is_inside_tree(p_node), "Trying to RSET on a node which is not inside SceneTree.");
    ERR_FAIL_COND_MSG(network_peer->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_CONNECTED,
                      "Trying to send an RSET via a network peer which is not connected.");

    const int node_id = network_peer->get_unique_id();
    const bool is_master = node_interface->is_network_master(p_node);
    bool skip_rset = node_id == p_peer_id;
    bool set_local = false;

    if (p_peer_id == 0 || p_peer_id == node_id || (p_peer_id < 0 && p_peer_id != -node_id)) {
        RPCMode mode;
        if (node_interface->get_rset_config(p_node, p_property, mode)) {
            local_rule(mode, is_master, set_local, skip_rset);
        }
        if (set_local) {
            bool valid = false;
            const int temp_id = rpc_sender_id;
            rpc_sender_id = get_network_unique_id();
            p_node->set(p_property, p_value, &valid);
            rpc_sender_id = temp_id;
            ERR_FAIL_COND_MSG(!valid, "rset() aborted in local set, property not found:  - " + String(p_property) + ".");
        } else if (node_interface->get_script_rset_mode(p_node, p_property, mode)) {
            // Only reached when the node's own mode gave no local set, so the property is set here
            // at most once.
            local_rule(mode, is_master, set_local, skip_rset);
            if (set_local) {
                bool valid = false;
                const int temp_id = rpc_sender_id;
                rpc_sender_id = get_network_unique_id();
                p_node->set(p_property, p_value, &valid);
                rpc_sender_id = temp_id;
                ERR_FAIL_COND_MSG(!valid, "rset() aborted in local script set, property not found:  - " +
                                              String(p_property) + ".");
            }
        }
    }

    // set_local tells two cases apart: the value was set here and needs no sending, or it was
    // meant for this side alone and the mode does not allow that.
    if (skip_rset) {
        ERR_FAIL_COND_MSG(!set_local, "RSET for '" + String(p_property) + "' on yourself is not allowed by selected mode.");
        return;
    }

    const Variant *vptr = &p_value;
    _send_rpc(p_node, p_peer_id, p_unreliable, true, p_property, &vptr, 1);
}

// Sends the bytes after a type byte, with no path or mode involved. Unlike for calls and sets, the
// result of put_packet is returned to the caller.
Error MultiplayerAPI::send_bytes(PoolByteArray p_data, int p_to, NetworkedMultiplayerPeer::TransferMode p_mode) {
    ERR_FAIL_COND_V_MSG(p_data.size() < 1, ERR_INVALID_DATA, "Trying to send an empty raw packet.");
    ERR_FAIL_COND_V_MSG(!network_peer.is_valid(), ERR_UNCONFIGURED,
                        "Trying to send a raw packet while no network peer is active.");
    ERR_FAIL_COND_V_MSG(network_peer->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_CONNECTED,
                        ERR_UNCONFIGURED, "Trying to send a raw packet via a network peer which is not connected.");

    // The shared buffer may be longer than this message, so the length sent below comes from
    // p_data and not from packet_cache.
    if (packet_cache.size() < p_data.size() + 1) {
        const Error err = packet_cache.resize(p_data.size() + 1);
        ERR_FAIL_COND_V(err != OK, err);
    }
    {
        PoolByteArray::Read r = p_data.read();
        packet_cache.write[0] = NETWORK_COMMAND_RAW;
        memcpy(&packet_cache.write[1], &r[0], p_data.size());
    }
    network_peer->set_target_peer(p_to);
    network_peer->set_transfer_mode(p_mode);
    return network_peer->put_packet(packet_cache.ptr(), p_data.size() + 1);
}

// -- Peer and state -------------------------------------------------------------------------------------

void MultiplayerAPI::clear() {
    // Forgets everything agreed with the peers but keeps network_peer itself. Numbers start again
    // at 1, so path_send_cache must be emptied along with the count, or an old path and a new one
    // could share a number.
    connected_peers.clear();
    path_get_cache.clear();
    path_send_cache.clear();
    packet_cache.clear();
    last_send_cache_id = 1;
}

// A null p_peer just drops the current one. Assigning the same peer again keeps the caches, and a
// disconnected peer is refused with the old one left in place.
void MultiplayerAPI::set_network_peer(const Ref<NetworkedMultiplayerPeer> &p_peer) {
    if (p_peer == network_peer) {
        return;
    }
    ERR_FAIL_COND_MSG(p_peer.is_valid() &&
                          p_peer->get_connection_status() == NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED,
                      "Supplied NetworkedMultiplayerPeer must be connecting or connected.");

    // The old peer is disconnected first, or its signals would go on changing connected_peers. The
    // caches hold agreements with its peers, so they are cleared as well.
    if (network_peer.is_valid()) {
        network_peer->disconnect("peer_connected", this, "_add_peer");
        network_peer->disconnect("peer_disconnected", this, "_del_peer");
        network_peer->disconnect("connection_succeeded", this, "_connected_to_server");
        network_peer->disconnect("connection_failed", this, "_connection_failed");
        network_peer->disconnect("server_disconnected", this, "_server_disconnected");
        clear();
    }

    network_peer = p_peer;

    // connected_peers is filled only through peer_connected, so a peer whose signal came before
    // this point is not known here.
    if (network_peer.is_valid()) {
        (void)network_peer->connect("peer_connected", this, "_add_peer");
        (void)network_peer->connect("peer_disconnected", this, "_del_peer");
        (void)network_peer->connect("connection_succeeded", this, "_connected_to_server");
        (void)network_peer->connect("connection_failed", this, "_connection_failed");
        (void)network_peer->connect("server_disconnected", this, "_server_disconnected");
    }
}

Ref<NetworkedMultiplayerPeer> MultiplayerAPI::get_network_peer() const {
    return network_peer;
}

// The tables are updated before the signal goes out, so a handler can already send calls to p_id.
void MultiplayerAPI::_add_peer(int p_id) {
    connected_peers.insert(p_id);
    path_get_cache.insert(p_id, ReceivedPathCache());
    (void)emit_signal("network_peer_connected", p_id); // failed targets are reported by the emission
}

void MultiplayerAPI::_del_peer(int p_id) {
    connected_peers.erase(p_id);
    path_get_cache.erase(p_id);
    List<String> keys;
    path_send_cache.get_key_list(&keys);
    for (List<String>::Element *E = keys.front(); E; E = E->next()) {
        // If the id is used again later, the newcomer has none of the numbers and must be told
        // each path anew. The entry and its number stay for the other peers.
        SentPathInfo *psc = path_send_cache.getptr(E->get());
        psc->confirmations.erase(p_id);
    }
    (void)emit_signal("network_peer_disconnected", p_id); // failed targets are reported by the emission
}

// Like the next two methods, only passes the signal on; connected_peers and the caches are left
// alone.
void MultiplayerAPI::_connected_to_server() {
    (void)emit_signal("connected_to_server"); // failed targets are reported by the emission
}

void MultiplayerAPI::_connection_failed() {
    (void)emit_signal("connection_failed"); // failed targets are reported by the emission
}

void MultiplayerAPI::_server_disconnected() {
    (void)emit_signal("server_disconnected"); // failed targets are reported by the emission
}

// Returns 0 with an error when there is no peer. rpcp and rsetp use the result as the sender id
// during a local run.
int MultiplayerAPI::get_network_unique_id() const {
    ERR_FAIL_COND_V_MSG(!network_peer.is_valid(), 0, "No network peer is assigned. Unable to get unique network ID.");
    return network_peer->get_unique_id();
}

bool MultiplayerAPI::is_network_server() const {
    return network_peer.is_valid() && network_peer->is_server();
}

void MultiplayerAPI::set_refuse_new_network_connections(bool p_refuse) {
    ERR_FAIL_COND_MSG(!network_peer.is_valid(), "No network peer is assigned. Unable to set 'refuse_new_connections'.");
    network_peer->set_refuse_new_connections(p_refuse);
}

bool MultiplayerAPI::is_refusing_new_network_connections() const {
    ERR_FAIL_COND_V_MSG(!network_peer.is_valid(), false,
                        "No network peer is assigned. Unable to get 'refuse_new_connections'.");
    return network_peer->is_refusing_new_connections();
}

// Returns a copy, so the caller's list does not change when peers come and go.
Vector<int> MultiplayerAPI::get_network_connected_peers() const {
    ERR_FAIL_COND_V_MSG(!network_peer.is_valid(), Vector<int>(),
                        "No network peer is assigned. Assume no peers are connected.");
    Vector<int> ret;
    for (Set<int>::Element *E = connected_peers.front(); E; E = E->next()) {
        ret.push_back(E->get());
    }
    return ret;
}

void MultiplayerAPI::_bind_methods() {
    ClassDB::bind_method("set_root_node", &MultiplayerAPI::set_root_node);
    ClassDB::bind_method("get_root_node", &MultiplayerAPI::get_root_node);
    // The trailing values are defaults: a caller who leaves them out sends to target 0 in reliable
    // mode.
    ClassDB::bind_method("send_bytes", &MultiplayerAPI::send_bytes, 0,
                         NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE);
    ClassDB::bind_method("has_network_peer", &MultiplayerAPI::has_network_peer);
    ClassDB::bind_method("get_network_peer", &MultiplayerAPI::get_network_peer);
    ClassDB::bind_method("get_network_unique_id", &MultiplayerAPI::get_network_unique_id);
    ClassDB::bind_method("is_network_server", &MultiplayerAPI::is_network_server);
    ClassDB::bind_method("get_rpc_sender_id", &MultiplayerAPI::get_rpc_sender_id);
    // The methods with a leading underscore are registered because set_network_peer connects
    // signals to them by name; a new name has to be changed in both places.
    ClassDB::bind_method("_add_peer", &MultiplayerAPI::_add_peer);
    ClassDB::bind_method("_del_peer", &MultiplayerAPI::_del_peer);
    ClassDB::bind_method("set_network_peer", &MultiplayerAPI::set_network_peer);
    ClassDB::bind_method("poll", &MultiplayerAPI::poll);
    ClassDB::bind_method("clear", &MultiplayerAPI::clear);
    ClassDB::bind_method("_connected_to_server", &MultiplayerAPI::_connected_to_server);
    ClassDB::bind_method("_connection_failed", &MultiplayerAPI::_connection_failed);
    ClassDB::bind_method("_server_disconnected", &MultiplayerAPI::_server_disconnected);
    ClassDB::bind_method("get_network_connected_peers", &MultiplayerAPI::get_network_connected_peers);
    ClassDB::bind_method("set_refuse_new_network_connections", &MultiplayerAPI::set_refuse_new_network_connections);
    ClassDB::bind_method("is_refusing_new_network_connections", &MultiplayerAPI::is_refusing_new_network_connections);
    ClassDB::bind_method("set_allow_object_decoding", &MultiplayerAPI::set_allow_object_decoding);
    ClassDB::bind_method("is_object_decoding_allowed", &MultiplayerAPI::is_object_decoding_allowed);

    const StringName cls = get_class_static();
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "allow_object_decoding"), "set_allow_object_decoding",
                          "is_object_decoding_allowed");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "refuse_new_network_connections"),
                          "set_refuse_new_network_connections", "is_refusing_new_network_connections");
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::OBJECT, "network_peer", PROPERTY_HINT_RESOURCE_TYPE,
                                       "NetworkedMultiplayerPeer", 0),
                          "set_network_peer", "get_network_peer");
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "root_node", PROPERTY_HINT_RESOURCE_TYPE, "Node", 0),
                          "set_root_node", "get_root_node");
    // Matches what the getter returns without a peer, a case in which it also reports an error.
    ClassDB::set_property_default(cls, "refuse_new_network_connections", false);

    // These names and parameters have to agree with the emit_signal calls above, which refer to
    // the signals by name.
    ClassDB::add_signal(cls, MethodInfo("network_peer_connected", PropertyInfo(Variant::INT, "id")));
    ClassDB::add_signal(cls, MethodInfo("network_peer_disconnected", PropertyInfo(Variant::INT, "id")));
    ClassDB::add_signal(cls, MethodInfo("network_peer_packet", PropertyInfo(Variant::INT, "id"),
                                        PropertyInfo(Variant::POOL_BYTE_ARRAY, "packet")));
    ClassDB::add_signal(cls, MethodInfo("connected_to_server"));
    ClassDB::add_signal(cls, MethodInfo("connection_failed"));
    ClassDB::add_signal(cls, MethodInfo("server_disconnected"));

    ClassDB::bind_integer_constant(cls, "", "RPC_MODE_DISABLED", RPC_MODE_DISABLED);
    ClassDB::bind_integer_constant(cls, "", "RPC_MODE_REMOTE", RPC_MODE_REMOTE);
    ClassDB::bind_integer_constant(cls, "", "RPC_MODE_MASTER", RPC_MODE_MASTER);
    ClassDB::bind_integer_constant(cls, "", "RPC_MODE_PUPPET", RPC_MODE_PUPPET);
    ClassDB::bind_integer_constant(cls, "", "RPC_MODE_SLAVE", RPC_MODE_SLAVE);
    ClassDB::bind_integer_constant(cls, "", "RPC_MODE_REMOTESYNC", RPC_MODE_REMOTESYNC);
    ClassDB::bind_integer_constant(cls, "", "RPC_MODE_SYNC", RPC_MODE_SYNC);
    ClassDB::bind_integer_constant(cls, "", "RPC_MODE_MASTERSYNC", RPC_MODE_MASTERSYNC);
    ClassDB::bind_integer_constant(cls, "", "RPC_MODE_PUPPETSYNC", RPC_MODE_PUPPETSYNC);
}

// Also gives last_send_cache_id its starting value, so the first path sent gets the number 1.
MultiplayerAPI::MultiplayerAPI() {
    clear();
}

MultiplayerAPI::~MultiplayerAPI() {
    clear();
}
