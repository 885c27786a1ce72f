/*
 * Drives the client end of a WebSocket connection as a state machine whose stage is read from its
 * members: a pending _resolver_id means a name lookup, a non-null _connection means TCP, TLS or
 * the upgrade exchange, and a _peer that holds a record means an open link. connect_to_host builds
 * the request and starts the first stage, and repeated calls to poll() carry it through the rest.
 * Where poll() signals a failure, it first calls disconnect_from_host, which resets the shared
 * state, and then _notify_error, so a signal handler can already call connect_to_host again.
 */
#include "modules/websocket/wsl_client.h"

#include <cstring>

#include "core/config/project_settings.h"
#include "core/crypto/crypto_core.h"
#include "core/math/random_number_generator.h"
#include "core/os/os.h"
#include "modules/websocket/wsl_server.h"

WebSocketClient *WSLClient::create() {
    return memnew(WSLClient);
}

WSLClient::WSLClient() {
    memset(_resp_buf, 0, sizeof(_resp_buf));
    // The sizes are kept as shift counts, not as byte counts. The settings for the two buffers are
    // in kilobytes, so 10 is added to reach bytes: a shift of 6 for 64 KB becomes 16, and 1 << 16
    // is 65536 bytes. The packet limits are plain counts and get no such addition.
    _in_buf_size = WSLServer::size_shift(int(GLOBAL_GET("network/limits/websocket_client/max_in_buffer_kb"))) + 10;
    _in_pkt_size = WSLServer::size_shift(int(GLOBAL_GET("network/limits/websocket_client/max_in_packets")));
    _out_buf_size = WSLServer::size_shift(int(GLOBAL_GET("network/limits/websocket_client/max_out_buffer_kb"))) + 10;
    _out_pkt_size = WSLServer::size_shift(int(GLOBAL_GET("network/limits/websocket_client/max_out_packets")));
    _peer.instance();
    _tcp.instance();
    // Needs _peer and _tcp to exist already, since it closes the one through its reference and
    // replaces the other.
    disconnect_from_host();
}

WSLClient::~WSLClient() {
    _peer->close_immediately();
    disconnect_from_host();
}

// Picks the signal by mode: multiplayer code hears "connection_failed", other users
// "connection_error". Callers reset the connection state beforehand, because a handler runs inside
// this call and may start a new connection.
void WSLClient::_notify_error() {
    (void)emit_signal(_is_multiplayer ? "connection_failed" : "connection_error");
}

// Takes the buffer sizes in kilobytes and the packet limits as counts. The values are read when
// the handshake ends and make_context sizes the peer, so they are refused from the moment an
// attempt is under way.
Error WSLClient::set_buffers(int p_in_buffer, int p_in_packets, int p_out_buffer, int p_out_packets) {
    ERR_FAIL_COND_V_MSG(_connection.is_valid(), FAILED, "Buffers sizes can only be set before listening or connecting.");
    _in_buf_size = WSLServer::size_shift(p_in_buffer) + 10;
    _in_pkt_size = WSLServer::size_shift(p_in_packets);
    _out_buf_size = WSLServer::size_shift(p_out_buffer) + 10;
    _out_pkt_size = WSLServer::size_shift(p_out_packets);
    return OK;
}

// Starts an attempt and returns before it is complete: OK means that a lookup is pending or that
// TCP accepted an address, not that the server has answered. The request is built here in full and
// sent later by _do_handshake. The send and read positions are not reset here; this relies on
// disconnect_from_host having left them at zero.
Error WSLClient::connect_to_host(String p_host, String p_path, uint16_t p_port, bool p_ssl,
                                 const Vector<String> p_protocols, const Vector<String> p_custom_headers) {
    ERR_FAIL_COND_V(_connection.is_valid(), ERR_ALREADY_IN_USE);
    ERR_FAIL_COND_V(p_path.empty(), ERR_INVALID_PARAMETER);

    // Each attempt gets a new peer, because make_context refuses one that still has a record, and
    // because close_code must start again at -1. A previous peer that was still waiting for its
    // close answer is let go here.
    _peer = Ref<WSLPeer>(memnew(WSLPeer));

    if (p_host.is_valid_ip_address()) {
        (void)_ip_candidates.push_back(IP_Address(p_host));
    } else {
        _resolver_id = IP::get_singleton()->resolve_hostname_queue_item(p_host);
        ERR_FAIL_COND_V(_resolver_id == IP::RESOLVER_INVALID_ID, ERR_INVALID_PARAMETER);
        // A lookup that is already finished is used at once, and its queue item is given back.
        // Otherwise _resolver_id stays set, and poll() collects the addresses.
        if (IP::get_singleton()->get_resolve_item_status(_resolver_id) == IP::RESOLVER_STATUS_DONE) {
            _ip_candidates = IP::get_singleton()->get_resolve_item_addresses(_resolver_id);
            IP::get_singleton()->erase_resolve_item(_resolver_id);
            _resolver_id = IP::RESOLVER_INVALID_ID;
        }
    }

    // With a lookup pending there are no addresses yet, so the loop is skipped and the result
    // stays OK. With no lookup pending the result starts as FAILED, so an empty address list
    // counts as a failure.
    Error err = _resolver_id != IP::RESOLVER_INVALID_ID ? OK : FAILED;
    while (_ip_candidates.size() > 0) {
        const Variant first = _ip_candidates.pop_front();
        err = _tcp->connect_to_host(IP_Address(String(first)), p_port);
        if (err == OK) {
            break;
        }
    }
    if (err != OK) {
        _tcp->disconnect_from_host();
        _notify_error();
        return err;
    }
    // Set even while the lookup is still pending: it marks the client as busy, which makes a
    // second connect_to_host or a set_buffers call fail.
    _connection = _tcp;
    _use_ssl = p_ssl;
    _host = p_host;
    _port = p_port;
    _protocols.clear();
    for (int i = 0; i < p_protocols.size(); i++) {
        // Stored without surrounding spaces, because _verify_headers compares these entries with a
        // header value that has been stripped in the same way.
        _protocols.push_back(p_protocols[i].strip_edges());
    }

    Ref<RandomNumberGenerator> rng;
    rng.instance();
    rng->set_seed(WSLServer::unix_time());
    uint8_t key[16];
    for (int i = 0; i < 16; i++) {
        key[i] = uint8_t(rng->randi_range(0, 255));
    }
    _key = CryptoCore::b64_encode_to_string(key, 16);

    String request = "GET " + p_path + " HTTP/1.1\r\n";
    String port;
    // The port is left out of the Host header when it is the default of the scheme. Port 80
    // without TLS gives the bare host, while port 443 without TLS gives ":443" and port 80 with
    // TLS gives ":80".
    if ((p_port != 80 && !p_ssl) || (p_port != 443 && p_ssl)) {
        port = ":" + itos(p_port);
    }
    request += "Host: " + p_host + port + "\r\n";
    request += "Upgrade: websocket\r\n";
    request += "Connection: Upgrade\r\n";
    request += "Sec-WebSocket-Key: " + _key + "\r\n";
    request += "Sec-WebSocket-Version: 13\r\n";
    if (p_protocols.size() > 0) {
        request += "Sec-WebSocket-Protocol: ";
        for (int i = 0; i < p_protocols.size(); i++) {
            if (i != 0) {
                request += ",";
            }
            request += p_protocols[i];
        }
        request += "\r\n";
    }
    for (int i = 0; i < p_custom_headers.size(); i++) {
        request += p_custom_headers[i] + "\r\n";
    }
    // The empty line ends the request head; without it the server would go on waiting for more
    // headers.
    request += "\r\n";
    _request = request.utf8();
    return OK;
}

// Called from poll() once the stream can carry data, as often as needed. It first sends the
// request, piece by piece, and then collects the response head. _requested and _resp_pos keep the
// progress between calls, so a short write or read resumes where it stopped.
void WSLClient::_do_handshake() {
    if (_requested < _request.length()) {
        int sent = 0;
        const Error err = _connection->put_partial_data((const uint8_t *)_request.get_data() + _requested,
                                                        _request.length() - _requested, sent);
        if (err != OK) {
            disconnect_from_host();
            _notify_error();
            return;
        }
        _requested += sent;
        return;
    }
    int read = 0;
    while (true) {
        // Checked before the read, since _resp_pos is the index the next byte goes to and 4096 is
        // already past the end of the buffer.
        if (_resp_pos >= WSL_MAX_HEADER_SIZE) {
            disconnect_from_host();
            _notify_error();
            ERR_FAIL_MSG("Response headers too big.");
        }
        // Read one byte at a time so that nothing beyond the blank line is taken. The server may
        // send frames right after its response head, and those bytes must stay in the stream for
        // the peer.
        const Error err = _connection->get_partial_data(&_resp_buf[_resp_pos], 1, read);
        if (err != OK) {
            disconnect_from_host();
            _notify_error();
            return;
        }
        if (read != 1) {
            return; // the rest comes with a later poll
        }
        const char *r = (const char *)_resp_buf;
        const int l = _resp_pos;
        // l is the index of the byte just read, so this looks for the blank line that ends the
        // head, CR LF CR LF, in the last four bytes.
        if (l > 3 && r[l] == '\n' && r[l - 1] == '\r' && r[l - 2] == '\n' && r[l - 3] == '\r') {
            // Ends the text before the last header's own line break. Splitting it at line breaks
            // then leaves no empty entries at the end, which _verify_headers would reject as
            // headers without a colon.
            _resp_buf[l - 3] = '\0';
            String protocol;
            if (!_verify_headers(protocol)) {
                disconnect_from_host();
                _notify_error();
                ERR_FAIL_MSG("Invalid response headers.");
            }
            // The peer takes over this record and frees it later. It shares the stream with this
            // client by reference, so it can go on to finish a close after disconnect_from_host
            // has dropped the client's own references. The raw TCP stream is passed as well
            // because conn may be the TLS stream, and address, port and no-delay are asked of TCP.
            WSLPeer::PeerData *data = memnew(WSLPeer::PeerData);
            data->owner = this;
            data->conn = _connection;
            data->tcp = _tcp;
            data->is_server = false;
            data->id = 1;
            _peer->make_context(data, _in_buf_size, _in_pkt_size, _out_buf_size, _out_pkt_size);
            _peer->set_no_delay(true);
            if (!_is_multiplayer) {
                (void)emit_signal("connection_established", protocol);
            }
            return;
        }
        _resp_pos += 1;
    }
}

// Accepts the response only if the status line, the upgrade headers, the key answer and the
// protocol choice all fit the request. On success r_protocol holds the protocol the server chose,
// or stays empty if none was offered.
bool WSLClient::_verify_headers(String &r_protocol) {
    const String s = (const char *)_resp_buf; // one character per byte
    const Vector<String> psa = s.split("\r\n");
    const int len = psa.size();
    // The least that can pass is the status line plus the connection, upgrade and
    // sec-websocket-accept headers, which makes four lines.
    ERR_FAIL_COND_V_MSG(len < 4, false, "Not enough response headers, got: " + itos(len) + ", expected >= 4.");

    const Vector<String> req = psa[0].split(" ", false);
    ERR_FAIL_COND_V_MSG(req.size() < 2, false, "Invalid protocol or status code.");
    ERR_FAIL_COND_V_MSG(req[0] != "HTTP/1.1" || req[1] != "101", false, "Invalid protocol or status code.");

    Map<String, String> headers;
    for (int i = 1; i < len; i++) {
        // Splits at the first colon alone, so a value may contain more of them: "X: a:80" gives
        // "X" and "a:80". Names are lowered because header names ignore case.
        const Vector<String> header = psa[i].split(":", false, 1);
        ERR_FAIL_COND_V_MSG(header.size() != 2, false, "Invalid header -> " + psa[i] + ".");
        const String name = header[0].to_lower();
        const String value = header[1].strip_edges();
        if (headers.has(name)) {
            // A repeated header is joined with commas. Two connection headers of "upgrade" become
            // "upgrade,upgrade", which fails the exact comparison below.
            headers[name] += "," + value;
        } else {
            headers[name] = value;
        }
    }
    ERR_FAIL_COND_V_MSG(!headers.has("connection") || headers["connection"].to_lower() != "upgrade", false,
                        "Missing or invalid header 'connection'. Expected value 'upgrade'.");
    ERR_FAIL_COND_V_MSG(!headers.has("upgrade") || headers["upgrade"].to_lower() != "websocket", false,
                        "Missing or invalid header 'upgrade'. Expected value 'websocket'.");
    // The server must derive this value from the key sent in the request, which shows that it
    // understood this upgrade. Base64 distinguishes case, so the value is not lowered as the two
    // before it are.
    ERR_FAIL_COND_V_MSG(!headers.has("sec-websocket-accept") ||
                            headers["sec-websocket-accept"] != WSLPeer::compute_key_response(_key),
                        false,
                        "Missing or invalid header 'sec-websocket-accept'. Expected value '" +
                            WSLPeer::compute_key_response(_key) + "'.");
    if (_protocols.empty()) {
        ERR_FAIL_COND_V(headers.has("sec-websocket-protocol"), false); // none was asked for
        return true;
    }
    // Once protocols were offered, the server must name exactly one of them; a missing header or a
    // list of several fails.
    ERR_FAIL_COND_V(!headers.has("sec-websocket-protocol"), false);
    r_protocol = headers["sec-websocket-protocol"];
    for (int i = 0; i < _protocols.size(); i++) {
        if (_protocols[i] == r_protocol) {
            return true;
        }
    }
    return false;
}

// Advances the connection by as much as is possible without waiting. An open peer is served first
// and alone; the TCP, TLS and handshake stages below run while no peer is attached.
void WSLClient::poll() {
    if (_resolver_id != IP::RESOLVER_INVALID_ID) {
        const IP::ResolverStatus status = IP::get_singleton()->get_resolve_item_status(_resolver_id);
        if (status == IP::RESOLVER_STATUS_WAITING) {
            return;
        }
        if (status != IP::RESOLVER_STATUS_DONE) {
            IP::get_singleton()->erase_resolve_item(_resolver_id);
            _resolver_id = IP::RESOLVER_INVALID_ID;
            disconnect_from_host();
            _notify_error();
            return;
        }
        _ip_candidates = IP::get_singleton()->get_resolve_item_addresses(_resolver_id);
        IP::get_singleton()->erase_resolve_item(_resolver_id);
        // Cleared once the item has been erased, so that disconnect_from_host does not erase it a
        // second time.
        _resolver_id = IP::RESOLVER_INVALID_ID;
        Error err = FAILED;
        while (_ip_candidates.size() > 0) {
            const Variant next = _ip_candidates.pop_front();
            err = _tcp->connect_to_host(IP_Address(String(next)), _port);
            if (err == OK) {
                break;
            }
        }
        if (err != OK) {
            disconnect_from_host();
            _notify_error();
            return;
        }
    }

    if (_peer->is_connected_to_host()) {
        _peer->poll();
        if (!_peer->is_connected_to_host()) {
            // The peer's stream has ended, so the client's state is cleared before the signal.
            // _peer itself is kept, and its close_code tells the two endings apart: -1 means that
            // no close frame arrived.
            disconnect_from_host();
            if (_is_multiplayer) {
                (void)emit_signal("connection_failed");
            } else {
                (void)emit_signal("connection_closed", _peer->close_code != -1);
            }
        }
        return;
    }

    if (_connection.is_null()) {
        return;
    }

    switch (_tcp->get_status()) {
        case StreamPeerTCP::STATUS_NONE:
            disconnect_from_host();
            _notify_error();
            break;
        case StreamPeerTCP::STATUS_CONNECTING:
            break;
        case StreamPeerTCP::STATUS_ERROR:
            // An address can be accepted by connect_to_host and still fail later, so the remaining
            // ones are tried here. The failed socket is closed before it is used again, and the
            // outcome of the new try is seen in a later poll.
            while (_ip_candidates.size() > 0) {
                _tcp->disconnect_from_host();
                const Variant next = _ip_candidates.pop_front();
                if (_tcp->connect_to_host(IP_Address(String(next)), _port) == OK) {
                    return;
                }
            }
            disconnect_from_host();
            _notify_error();
            break;
        case StreamPeerTCP::STATUS_CONNECTED: {
            // One address has answered, so the others are dropped: a failure in TLS or in the
            // upgrade ends the attempt instead of moving on to the next address.
            _ip_candidates.clear();
            if (_use_ssl) {
                Ref<StreamPeerSSL> ssl;
                // While _connection is still the bare TCP stream, TLS has not been started.
                // Afterwards it holds the TLS stream, so later polls take the other branch and
                // carry the TLS handshake on.
                if (_connection == _tcp) {
                    StreamPeerSSL *made = StreamPeerSSL::create();
                    ERR_FAIL_COND_MSG(!made, "SSL is not available in this build.");
                    ssl = Ref<StreamPeerSSL>(made);
                    ssl->set_blocking_handshake_enabled(false);
                    if (ssl->connect_to_stream(_tcp, verify_ssl, _host, ssl_cert) != OK) {
                        disconnect_from_host();
                        _notify_error();
                        return;
                    }
                    _connection = ssl;
                } else {
                    ssl = _connection;
                    ERR_FAIL_COND(ssl.is_null());
                    ssl->poll();
                }
                if (ssl->get_status() == StreamPeerSSL::STATUS_HANDSHAKING) {
                    return;
                }
                if (ssl->get_status() != StreamPeerSSL::STATUS_CONNECTED) {
                    disconnect_from_host();
                    _notify_error();
                    return;
                }
            }
            _do_handshake();
        } break;
    }
}

// A client has a single remote end, the server, whose id is 1.
Ref<WebSocketPeer> WSLClient::get_peer(int p_peer_id) const {
    ERR_FAIL_COND_V(p_peer_id != 1, nullptr);
    return _peer;
}

// The peer is asked first, so the status stays connected after disconnect_from_host for as long as
// the peer still waits for the answer to its close frame.
NetworkedMultiplayerPeer::ConnectionStatus WSLClient::get_connection_status() const {
    if (_peer->is_connected_to_host()) {
        return CONNECTION_CONNECTED;
    }
    if (_tcp->is_connected_to_host() || _resolver_id != IP::RESOLVER_INVALID_ID) {
        return CONNECTION_CONNECTING;
    }
    return CONNECTION_DISCONNECTED;
}

// Starts the close and returns the client to its idle state. An open peer keeps its record, and
// poll() goes on serving it until the close is finished and "connection_closed" can be emitted.
// With nothing open this is a plain reset, which the constructor and the error paths rely on.
void WSLClient::disconnect_from_host(int p_code, String p_reason) {
    _peer->close(p_code, p_reason);
    _connection = Ref<StreamPeer>();
    // A new object takes the place of the old stream, which is not closed here: the peer's record
    // may still need it to send the close frame and read the answer.
    _tcp.instance();
    _key = "";
    _host = "";
    _protocols.clear();
    _use_ssl = false;
    _request = CharString();
    // The next attempt counts on these positions being zero; a leftover value would skip the start
    // of its request or of its response.
    _requested = 0;
    memset(_resp_buf, 0, sizeof(_resp_buf));
    _resp_pos = 0;
    if (_resolver_id != IP::RESOLVER_INVALID_ID) {
        IP::get_singleton()->erase_resolve_item(_resolver_id);
        _resolver_id = IP::RESOLVER_INVALID_ID;
    }
    _ip_candidates.clear();
}

IP_Address WSLClient::get_connected_host() const {
    ERR_FAIL_COND_V(!_peer->is_connected_to_host(), IP_Address());
    return _peer->get_connected_host();
}

uint16_t WSLClient::get_connected_port() const {
    ERR_FAIL_COND_V(!_peer->is_connected_to_host(), 0);
    return _peer->get_connected_port();
}
