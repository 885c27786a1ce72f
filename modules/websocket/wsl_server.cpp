/*
 * Serves WebSocket clients over TCP, with TLS when a key and a certificate are set, as a state
 * machine that moves on when poll() is called. Each poll() first runs the live peers in _peer_map
 * and drops those found disconnected, then steps the handshakes of the connections waiting in
 * _pending, and last takes new connections, whose first handshake step comes with the next poll().
 * A finished handshake hands its streams to a WSLPeer under a generated id. Buffer sizes have to
 * be set before listen(), and stop() lets go of peers and waiting connections alike.
 */
#include "modules/websocket/wsl_server.h"

#include <cstring>

#include "core/config/project_settings.h"
#include "core/os/os.h"
#include "core/string/print_string.h"

#include <chrono>
#include <ctime>

namespace {

// The engine's clocks, or the system's where no OS layer runs (tools and tests).
uint64_t ticks_msec() {
    if (OS::get_singleton()) {
        return OS::get_singleton()->get_ticks_msec();
    }
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

} // namespace

uint64_t WSLServer::ticks_usec() {
    if (OS::get_singleton()) {
        return OS::get_singleton()->get_ticks_usec();
    }
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

uint64_t WSLServer::unix_time() {
    return OS::get_singleton() ? OS::get_singleton()->get_unix_time() : uint64_t(time(nullptr));
}

// A size between two powers rounds up: 64 gives 63, which has six bits, so 6; 65 gives 64, which
// has seven, so 7. Values of 1 or less give 0, which also keeps a negative number from becoming a
// huge unsigned one.
int WSLServer::size_shift(int p_value) {
    // The significant bits of v - 1 are the exponent of the smallest power of two at least v.
    return p_value <= 1 ? 0 : nearest_shift(unsigned(p_value - 1));
}

// Checks the upgrade request held in request_buffer and takes client_key and selected_protocol
// from it. do_handshake() has to cut the text before its closing blank line first, because an
// empty last line would fail the header check. False ends the connection without any answer to the
// client.
bool WSLServer::PendingPeer::_parse_request(const Vector<String> &p_protocols) {
    const String s = (const char *)request_buffer;
    const Vector<String> psa = s.split("\r\n");
    const int len = psa.size();
    ERR_FAIL_COND_V_MSG(len < 4, false, "Not enough response headers, got: " + itos(len) + ", expected >= 4.");

    const Vector<String> req = psa[0].split(" ", false);
    ERR_FAIL_COND_V_MSG(req.size() < 3, false, "Invalid protocol or status code.");
    // The path in req[1] is not looked at, so a request is accepted on any path.
    ERR_FAIL_COND_V_MSG(req[0] != "GET" || req[2] != "HTTP/1.1", false, "Invalid method or HTTP version.");

    Map<String, String> headers;
    for (int i = 1; i < len; i++) {
        // At most one split, so a value with colons of its own stays whole: "Host: localhost:8080"
        // gives "Host" and " localhost:8080".
        const Vector<String> header = psa[i].split(":", false, 1);
        ERR_FAIL_COND_V_MSG(header.size() != 2, false, "Invalid header -> " + psa[i]);
        const String name = header[0].to_lower();
        const String value = header[1].strip_edges();
        // A repeated header becomes one comma-separated list, which is the form the protocol
        // search below splits again.
        if (headers.has(name)) {
            headers[name] += "," + value;
        } else {
            headers[name] = value;
        }
    }
// Both macros return false from this function. Names are given in lower case because the map's
// keys are, and VALUE too, because the received value is lowered first: "WebSocket" passes as
// "websocket".
#define WSL_CHECK(NAME, VALUE)                                                                                         \
    ERR_FAIL_COND_V_MSG(!headers.has(NAME) || headers[NAME].to_lower() != VALUE, false,                                \
                        "Missing or invalid header '" + String(NAME) + "'. Expected value '" + VALUE + "'.");
#define WSL_CHECK_EX(NAME)                                                                                             \
    ERR_FAIL_COND_V_MSG(!headers.has(NAME), false, "Missing header '" + String(NAME) + "'.");
    WSL_CHECK("upgrade", "websocket");
    WSL_CHECK("sec-websocket-version", "13");
    WSL_CHECK_EX("sec-websocket-key");
    // The value is not compared, so "keep-alive, Upgrade" passes just as "Upgrade" does.
    WSL_CHECK_EX("connection");
#undef WSL_CHECK_EX
#undef WSL_CHECK
    client_key = headers["sec-websocket-key"];
    if (headers.has("sec-websocket-protocol")) {
        // The client's order decides: with "chat, superchat" requested and superchat, chat served,
        // the result is chat. The outer loop stops at the first match so that a later one cannot
        // replace it.
        const Vector<String> protos = headers["sec-websocket-protocol"].split(",");
        for (int i = 0; i < protos.size(); i++) {
            const String proto = protos[i].strip_edges();
            for (int j = 0; j < p_protocols.size(); j++) {
                if (proto == p_protocols[j]) {
                    selected_protocol = proto;
                    break;
                }
            }
            if (!selected_protocol.empty()) {
                break;
            }
        }
        // This also refuses a client that names protocols when p_protocols is empty.
        if (selected_protocol.empty()) {
            return false; // none of the client's protocols is served here
        }
    } else if (p_protocols.size() > 0) {
        return false; // this server speaks only its protocols
    }
    return true;
}

// One step of the handshake, called again on each poll() while it returns ERR_BUSY; OK means the
// whole answer has been sent, and any other result makes poll() drop the connection. Progress
// lives in req_pos, request_parsed and response_offset, so a call resumes where the last one
// stopped. The time-out is in milliseconds from acceptance and so includes the TLS phase.
Error WSLServer::PendingPeer::do_handshake(const Vector<String> &p_protocols, uint64_t p_timeout,
                                           const Vector<String> &p_extra_headers) {
    const uint64_t now = uint64_t(uint32_t(ticks_msec()));
    if (now - accepted_msec > p_timeout) {
        print_verbose(vformat("WebSocket handshake timed out after %.3f seconds.", p_timeout * 0.001));
        return ERR_TIMEOUT;
    }
    if (uses_tls) {
        Ref<StreamPeerSSL> ssl = stream;
        if (ssl.is_null()) {
            ERR_FAIL_V_MSG(ERR_BUG, "Couldn't get StreamPeerSSL for WebSocket handshake.");
        }
        // The TLS handshake advances only through this call; no request byte is read before it
        // reports a connected state.
        ssl->poll();
        if (ssl->get_status() == StreamPeerSSL::STATUS_HANDSHAKING) {
            return ERR_BUSY;
        }
        if (ssl->get_status() != StreamPeerSSL::STATUS_CONNECTED) {
            print_verbose(vformat("WebSocket SSL connection error during handshake (StreamPeerSSL status code %d).",
                                  int(ssl->get_status())));
            return FAILED;
        }
    }
    if (!request_parsed) {
        int read = 0;
        while (true) {
            // Tested before the read, so the last index written is 4095. A request whose blank
            // line ends exactly there still passes.
            ERR_FAIL_COND_V_MSG(req_pos >= 4096, ERR_OUT_OF_MEMORY, "WebSocket response headers are too big.");
            // Reading one byte at a time stops right behind the blank line. Anything the client
            // sent after it stays in the stream for the WSLPeer that takes over.
            const Error err = stream->get_partial_data(&request_buffer[req_pos], 1, read);
            if (err != OK) {
                print_verbose(vformat("WebSocket error while getting partial data (StreamPeer error code %d).",
                                      int(err)));
                return FAILED;
            }
            if (read != 1) {
                return ERR_BUSY;
            }
            const char *r = (const char *)request_buffer;
            const int l = req_pos;
            if (l > 3 && r[l] == '\n' && r[l - 1] == '\r' && r[l - 2] == '\n' && r[l - 3] == '\r') {
                // Ends the text in front of the final "\r\n\r\n", so the parser sees neither a
                // trailing line end nor an empty line.
                request_buffer[l - 3] = '\0';
                if (!_parse_request(p_protocols)) {
                    return FAILED;
                }
                String s = "HTTP/1.1 101 Switching Protocols\r\n";
                s += "Upgrade: websocket\r\n";
                s += "Connection: Upgrade\r\n";
                // The client compares this value with one it computes from its own key, so it must
                // come from the key just parsed.
                s += "Sec-WebSocket-Accept: " + WSLPeer::compute_key_response(client_key) + "\r\n";
                if (!selected_protocol.empty()) {
                    s += "Sec-WebSocket-Protocol: " + selected_protocol + "\r\n";
                }
                // Extra headers are given without a line end; one that brought its own would form
                // a blank line and end the answer early.
                for (int i = 0; i < p_extra_headers.size(); i++) {
                    s += p_extra_headers[i] + "\r\n";
                }
                s += "\r\n";
                response_bytes = s.utf8();
                request_parsed = true;
                break;
            }
            req_pos += 1;
        }
    }
    // The stream may take only part of the answer. If 100 of 129 bytes go out, response_offset
    // becomes 100 and the next call sends the remaining 29.
    if (request_parsed && response_offset < response_bytes.length()) {
        int sent = 0;
        const Error err = stream->put_partial_data((const uint8_t *)response_bytes.get_data() + response_offset,
                                                   response_bytes.length() - response_offset, sent);
        if (err != OK) {
            print_verbose(vformat("WebSocket error while putting partial data (StreamPeer error code %d).", int(err)));
            return err;
        }
        response_offset += sent;
    }
    return response_offset < response_bytes.length() ? ERR_BUSY : OK;
}

WebSocketServer *WSLServer::create() {
    return memnew(WSLServer);
}

WSLServer::WSLServer() {
    _peer_id = 1;
    _server.instance();
    // The settings are in KiB and 10 more bits turn them into bytes: 64 gives 6 + 10 = 16, a
    // buffer of 65536 bytes. The packet limits are plain counts and get no such addition.
    _in_buf_size = size_shift(int(GLOBAL_GET("network/limits/websocket_server/max_in_buffer_kb"))) + 10;
    _in_pkt_size = size_shift(int(GLOBAL_GET("network/limits/websocket_server/max_in_packets")));
    _out_buf_size = size_shift(int(GLOBAL_GET("network/limits/websocket_server/max_out_buffer_kb"))) + 10;
    _out_pkt_size = size_shift(int(GLOBAL_GET("network/limits/websocket_server/max_out_packets")));
}

WSLServer::~WSLServer() {
    stop();
}

// Takes KiB and packet counts like the constructor's settings and overrides them. The exponents
// are read when poll() builds a peer, so refusing the change while listening gives the clients of
// one listening period equal buffers.
Error WSLServer::set_buffers(int p_in_buffer, int p_in_packets, int p_out_buffer, int p_out_packets) {
    ERR_FAIL_COND_V_MSG(_server->is_listening(), FAILED, "Buffers sizes can only be set before listening or connecting.");
    _in_buf_size = size_shift(p_in_buffer) + 10;
    _in_pkt_size = size_shift(p_in_packets);
    _out_buf_size = size_shift(p_out_buffer) + 10;
    _out_pkt_size = size_shift(p_out_packets);
    return OK;
}

Error WSLServer::listen(int p_port, const Vector<String> p_protocols, bool p_multiplayer_api) {
    ERR_FAIL_COND_V(is_listening(), ERR_ALREADY_IN_USE);
    _is_multiplayer = p_multiplayer_api;
    _protocols.clear();
    for (int i = 0; i < p_protocols.size(); i++) {
        // The client's names are stripped before the exact comparison in the handshake, so these
        // have to be stripped too.
        _protocols.push_back(p_protocols[i].strip_edges());
    }
    return _server->listen(uint16_t(p_port), bind_ip);
}

// Closes the peers without emitting disconnect signals. Buffer sizes and extra headers are kept
// for the next listen(), whereas the protocols are given anew there.
void WSLServer::stop() {
    _server->stop();
    for (Map<int, Ref<WebSocketPeer>>::Element *E = _peer_map.front(); E; E = E->next()) {
        Ref<WSLPeer> peer = E->get();
        if (peer.is_valid()) {
            peer->close_immediately();
        }
    }
    _pending.clear();
    _peer_map.clear();
    _protocols.clear();
}

bool WSLServer::is_listening() const {
    return _server->is_listening();
}

// Mixes clocks, the data folder and addresses into a number from 2 to 2147483647. 1 is the
// server's own id and 0 is refused too; another turn differs because the microsecond clock moves
// on. Results can repeat, so the caller checks them against _peer_map.
int WSLServer::_gen_unique_id() const {
    uint32_t hash = 0;
    while (hash == 0 || hash == 1) {
        hash = 5381;
        hash = hash * 33 + uint32_t(ticks_usec());
        hash = hash * 33 + uint32_t(unix_time());
        hash = hash * 33 + uint32_t(OS::get_singleton() ? OS::get_singleton()->get_user_data_dir().hash64() : 0);
        hash = hash * 33 + uint32_t(uintptr_t(this));
        hash = hash * 33 + uint32_t(uintptr_t(&hash));
        // Without the top bit the value stays non-negative as an int.
        hash = hash & 0x7FFFFFFF;
    }
    return int(hash);
}

// The peer must already be in _peer_map. In multiplayer mode, when 12 joins 5 and 9, it is sent
// its own id 12, then the additions 1 (the server), 5 and 9, while 5 and 9 each learn of 12.
void WSLServer::_notify_peer_connected(int p_id, const String &p_protocol) {
    if (_is_multiplayer) {
        Ref<WebSocketPeer> peer = _peer_map[p_id];
        _send_sys(peer, SYS_ID, p_id);
        _send_sys(peer, SYS_ADD, 1);
        for (Map<int, Ref<WebSocketPeer>>::Element *E = _peer_map.front(); E; E = E->next()) {
            if (E->key() == p_id) {
                continue;
            }
            _send_sys(E->get(), SYS_ADD, p_id);
            _send_sys(peer, SYS_ADD, E->key());
        }
        (void)emit_signal("peer_connected", p_id);
    } else {
        (void)emit_signal("client_connected", p_id, p_protocol);
    }
}

// Runs while the departed peer is still in the map, hence the skip of its own id.
void WSLServer::_notify_peer_disconnected(int p_id, bool p_was_clean) {
    if (_is_multiplayer) {
        for (Map<int, Ref<WebSocketPeer>>::Element *E = _peer_map.front(); E; E = E->next()) {
            if (E->key() == p_id) {
                continue;
            }
            _send_sys(E->get(), SYS_DEL, p_id);
        }
        (void)emit_signal("peer_disconnected", p_id);
    } else {
        (void)emit_signal("client_disconnected", p_id, p_was_clean);
    }
}

void WSLServer::poll() {
    // Ids are collected and erased after the loop, because erasing the current element would break
    // the step to the next one.
    List<int> remove_ids;
    for (Map<int, Ref<WebSocketPeer>>::Element *E = _peer_map.front(); E; E = E->next()) {
        Ref<WSLPeer> peer = E->get();
        peer->poll();
        if (!peer->is_connected_to_host()) {
            // A close code other than -1 is what counts as a clean disconnect.
            _notify_peer_disconnected(E->key(), peer->close_code != -1);
            remove_ids.push_back(E->key());
        }
    }
    for (List<int>::Element *E = remove_ids.front(); E; E = E->next()) {
        _peer_map.erase(E->get());
    }

    List<Ref<PendingPeer>> remove_peers;
    for (List<Ref<PendingPeer>>::Element *E = _pending.front(); E; E = E->next()) {
        Ref<PendingPeer> ppeer = E->get();
        const Error err = ppeer->do_handshake(_protocols, handshake_timeout, _extra_headers);
        if (err == ERR_BUSY) {
            continue;
        }
        remove_peers.push_back(ppeer);
        if (err != OK) {
            continue;
        }
        // A new id must not replace a live client's entry.
        int32_t id = _gen_unique_id();
        while (_peer_map.has(id)) {
            id = _gen_unique_id();
        }
        WSLPeer::PeerData *data = memnew(WSLPeer::PeerData);
        data->owner = this;
        data->conn = ppeer->stream;
        // Keeps the TCP socket at hand even where conn is the TLS stream laid over it.
        data->tcp = ppeer->tcp_stream;
        data->is_server = true;
        data->id = id;
        Ref<WSLPeer> ws_peer(memnew(WSLPeer));
        ws_peer->make_context(data, _in_buf_size, _in_pkt_size, _out_buf_size, _out_pkt_size);
        ws_peer->set_no_delay(true);
        // Stored before the notification, which looks the peer up by its id.
        _peer_map[id] = ws_peer;
        _notify_peer_connected(id, ppeer->selected_protocol);
    }
    for (List<Ref<PendingPeer>>::Element *E = remove_peers.front(); E; E = E->next()) {
        _pending.erase(E->get());
    }

    if (!_server->is_listening()) {
        return;
    }
    while (_server->is_connection_available()) {
        // Taken before the refusal test: a connection left in the queue would keep this loop
        // running forever.
        Ref<StreamPeerTCP> conn = _server->take_connection();
        if (is_refusing_new_connections()) {
            continue; // dropping the last reference closes it
        }
        Ref<PendingPeer> peer(memnew(PendingPeer));
        peer->tcp_stream = conn;
        peer->stream = conn;
        if (private_key.is_valid() && ssl_cert.is_valid()) {
            StreamPeerSSL *made = StreamPeerSSL::create();
            if (!made) {
                continue; // no TLS in this build: the connection cannot be served
            }
            Ref<StreamPeerSSL> ssl(made);
            // A blocking handshake would hold up poll() for every other client; do_handshake()
            // advances it instead.
            ssl->set_blocking_handshake_enabled(false);
            (void)ssl->accept_stream(conn, private_key, ssl_cert, ca_chain); // a failure shows in the handshake
            peer->stream = ssl;
            peer->uses_tls = true;
        }
        peer->accepted_msec = uint64_t(uint32_t(ticks_msec()));
        _pending.push_back(peer);
    }
}

Ref<WebSocketPeer> WSLServer::get_peer(int p_id) const {
    ERR_FAIL_COND_V(!has_peer(p_id), nullptr);
    return _peer_map[p_id];
}

IP_Address WSLServer::get_peer_address(int p_peer_id) const {
    ERR_FAIL_COND_V(!has_peer(p_peer_id), IP_Address());
    return _peer_map[p_peer_id]->get_connected_host();
}

int WSLServer::get_peer_port(int p_peer_id) const {
    ERR_FAIL_COND_V(!has_peer(p_peer_id), 0);
    return _peer_map[p_peer_id]->get_connected_port();
}

// Begins the close only. The entry stays in _peer_map until poll() finds the peer disconnected and
// reports it.
void WSLServer::disconnect_peer(int p_peer_id, int p_code, String p_reason) {
    ERR_FAIL_COND(!has_peer(p_peer_id));
    get_peer(p_peer_id)->close(p_code, p_reason);
}
