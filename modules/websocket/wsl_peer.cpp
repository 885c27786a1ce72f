/*
 * Runs an open WebSocket connection by letting wslay pull and push bytes through callbacks, with a
 * PeerData record as the state they share. poll() makes wslay read and then write; finished
 * messages reach wsl_msg_recv_callback, which queues them in the peer for get_packet and tells the
 * owner. Handlers called from there may close or free the peer in the middle of a poll, so the
 * record's polling, destroy and valid flags postpone its release until wslay has returned.
 * put_packet and close queue their frames and try to send at once, and later polls send what is
 * left.
 */
#include "modules/websocket/wsl_peer.h"

#include <sys/random.h>

#include <cstring>

#include "core/crypto/crypto_core.h"
#include "core/os/memory.h"
#include "core/string/print_string.h"

namespace {

// Feeds wslay from the stream. A record whose peer is gone fails at once, which makes wslay end
// the running poll with an error.
ssize_t wsl_recv_callback(wslay_event_context_ptr ctx, uint8_t *data, size_t len, int /*flags*/, void *user_data) {
    WSLPeer::PeerData *peer_data = static_cast<WSLPeer::PeerData *>(user_data);
    if (!peer_data->valid) {
        wslay_event_set_error(ctx, WSLAY_ERR_CALLBACK_FAILURE);
        return -1;
    }
    Ref<StreamPeer> conn = peer_data->conn;
    int read = 0;
    const Error err = conn->get_partial_data(data, len > size_t(INT32_MAX) ? INT32_MAX : int(len), read);
    if (err != OK) {
        print_verbose("Websocket get data error: " + itos(err) + ", read (should be 0!): " + itos(read));
        wslay_event_set_error(ctx, WSLAY_ERR_CALLBACK_FAILURE);
        return -1;
    }
    // No bytes at the moment is not an error: WOULDBLOCK makes wslay stop reading and keep a
    // half-read frame for the next poll. Returning 0 instead would not tell it that.
    if (read == 0) {
        wslay_event_set_error(ctx, WSLAY_ERR_WOULDBLOCK);
        return -1;
    }
    return read;
}

// Hands outgoing bytes to the stream, which may take fewer than offered. wslay keeps the rest, and
// a later send continues from there.
ssize_t wsl_send_callback(wslay_event_context_ptr ctx, const uint8_t *data, size_t len, int /*flags*/,
                          void *user_data) {
    WSLPeer::PeerData *peer_data = static_cast<WSLPeer::PeerData *>(user_data);
    if (!peer_data->valid) {
        wslay_event_set_error(ctx, WSLAY_ERR_CALLBACK_FAILURE);
        return -1;
    }
    Ref<StreamPeer> conn = peer_data->conn;
    int sent = 0;
    const Error err = conn->put_partial_data(data, len > size_t(INT32_MAX) ? INT32_MAX : int(len), sent);
    if (err != OK) {
        wslay_event_set_error(ctx, WSLAY_ERR_CALLBACK_FAILURE);
        return -1;
    }
    if (sent == 0) {
        wslay_event_set_error(ctx, WSLAY_ERR_WOULDBLOCK);
        return -1;
    }
    return sent;
}

int wsl_genmask_callback(wslay_event_context_ptr /*ctx*/, uint8_t *buf, size_t len, void * /*user_data*/) {
    // A fresh mask from the system's strong random source for every frame.
    size_t done = 0;
    // getrandom may return fewer bytes than asked for, so the loop goes on until the whole mask is
    // filled. Returning -1 makes wslay fail the send, so no frame goes out with a partly filled
    // mask.
    while (done < len) {
        const ssize_t got = getrandom(buf + done, len - done, 0);
        if (got <= 0) {
            return -1;
        }
        done += size_t(got);
    }
    return 0;
}

void wsl_msg_recv_callback(wslay_event_context_ptr ctx, const struct wslay_event_on_msg_recv_arg *arg,
                           void *user_data) {
    WSLPeer::PeerData *peer_data = static_cast<WSLPeer::PeerData *>(user_data);
    if (!peer_data->valid) {
        return;
    }
    WSLPeer *peer = peer_data->peer;
    WebSocketMultiplayerPeer *owner = peer_data->owner;

    if (arg->opcode == WSLAY_CONNECTION_CLOSE) {
        // The answer to this side's own close is recorded too: it is what makes the end clean.
        // Messages that come after this side started closing are dropped.
        peer->close_code = arg->status_code;
        peer->close_reason = String();
        // A close message holds a two-byte code and then the optional reason, so a length of 2 or
        // less carries no text. With a length of 7, at most 5 bytes are read as the reason.
        if (arg->msg_length > 2) {
            // The reason follows the two-byte code; decoding stops at a zero byte.
            const char *text = (const char *)arg->msg + 2;
            size_t n = 0;
            while (n < arg->msg_length - 2 && text[n] != 0) {
                n++;
            }
            peer->close_reason = String::utf8(text, int(n));
        }
        // If this side has not sent its close yet, the remote end began the closing and the owner
        // is told. Otherwise this is the answer to this side's own close, and no request is
        // announced.
        if (!wslay_event_get_close_sent(ctx)) {
            if (peer_data->is_server) {
                (void)owner->emit_signal("client_close_request", peer_data->id, peer->close_code, peer->close_reason);
            } else {
                (void)owner->emit_signal("server_close_request", peer->close_code, peer->close_reason);
            }
        }
        return;
    }
    if (peer_data->closing || (arg->opcode != WSLAY_TEXT_FRAME && arg->opcode != WSLAY_BINARY_FRAME)) {
        return; // pings and pongs are wslay's
    }
    peer->store_message(arg->msg, arg->msg_length, arg->opcode == WSLAY_TEXT_FRAME);
    // The owner hears of every message, stored or not.
    const int id = peer_data->id;
    // In multiplayer mode the owner processes the packet right away; otherwise a signal tells the
    // user to fetch it. A client reports its remote end as 1, a server by the record's id.
    // Handlers may free the peer here, so nothing after this point uses it.
    if (owner->is_multiplayer()) {
        owner->_process_multiplayer(owner->get_peer(peer_data->is_server ? id : 1), peer_data->is_server ? id : 1);
    } else if (peer_data->is_server) {
        (void)owner->emit_signal("data_received", id);
    } else {
        (void)owner->emit_signal("data_received");
    }
}

// One table serves all connections; the record passed as user data tells them apart. The three
// null entries are wslay's hooks for single frames, which are not needed because whole messages
// are delivered.
wslay_event_callbacks wsl_callbacks = {
    wsl_recv_callback, wsl_send_callback, wsl_genmask_callback, nullptr, nullptr, nullptr, wsl_msg_recv_callback,
};

// Frees the record itself, so the caller must drop its own pointer afterwards. It must not run
// while wslay is working on this context, which is what the polling flag prevents.
void release_data(WSLPeer::PeerData *p_data) {
    wslay_event_context_free(p_data->ctx);
    p_data->tcp.unref();
    p_data->conn.unref();
    memdelete(p_data);
}

} // namespace

// Computes the Sec-WebSocket-Accept value for a key: the key followed by the protocol's fixed
// suffix, hashed with SHA-1 and encoded in Base64. The 20 hash bytes give 28 characters. The
// client uses it to check the server's answer.
String WSLPeer::compute_key_response(String p_key) {
    const String key = p_key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    const Vector<uint8_t> sha = key.sha1_buffer();
    return CryptoCore::b64_encode_to_string(sha.ptr(), sha.size());
}

// Returns true if the record was released and its peer still exists, which tells the caller to
// clear its pointer. It returns false both when the connection goes on and when the peer was freed
// during the poll.
bool WSLPeer::_wsl_poll(PeerData *p_data) {
    // While this is set, _wsl_destroy and close_immediately just mark the record, so wslay does
    // not return into a freed context.
    p_data->polling = true;
    int err = wslay_event_recv(p_data->ctx);
    if (err == 0) {
        err = wslay_event_send(p_data->ctx);
    }
    if (err != 0) {
        print_verbose("Websocket (wslay) poll error: " + itos(err));
        p_data->destroy = true;
    }
    p_data->polling = false;

    // Over once both close frames have passed, or once this side's close is out after wslay stopped
    // reading: it does so on a frame that breaks the protocol, and the remote end's answer would
    // never be read.
    const bool close_sent = wslay_event_get_close_sent(p_data->ctx);
    const bool over = close_sent && (wslay_event_get_close_received(p_data->ctx) ||
                                     !wslay_event_get_read_enabled(p_data->ctx));
    if (p_data->destroy || over) {
        // Read before the release, since the flag lives in the record that is about to be freed.
        const bool valid = p_data->valid;
        release_data(p_data);
        return valid;
    }
    return false;
}

// Takes the address of the pointer so that it can clear it after the release. During a poll the
// pointer is left as it is.
void WSLPeer::_wsl_destroy(PeerData **p_data) {
    if (!p_data || !*p_data) {
        return;
    }
    PeerData *data = *p_data;
    if (data->polling) {
        data->destroy = true; // the running poll releases it
        return;
    }
    release_data(data);
    *p_data = nullptr;
}

// Takes ownership of p_data, which must come from memnew, and frees it itself if the context
// cannot be created. The sizes are shift counts: 16 for the input buffer means 1 << 16, or 65536
// bytes. The record is filled in before wslay receives it as user data.
void WSLPeer::make_context(PeerData *p_data, unsigned int p_in_buf_size, unsigned int p_in_pkt_size,
                           unsigned int p_out_buf_size, unsigned int p_out_pkt_size) {
    ERR_FAIL_COND(_data != nullptr);
    ERR_FAIL_COND(p_data == nullptr);
    _in_buffer.resize(int(p_in_pkt_size), int(p_in_buf_size));
    (void)_packet_buffer.resize(1 << p_in_buf_size);
    _out_buf_size = int(p_out_buf_size);
    _out_pkt_size = int(p_out_pkt_size);

    _data = p_data;
    _data->peer = this;
    _data->valid = true;
    // The role matters to wslay: a client context masks the frames it sends, while a server
    // context expects masked frames and sends its own unmasked.
    if (_data->is_server) {
        wslay_event_context_server_init(&(_data->ctx), &wsl_callbacks, _data);
    } else {
        wslay_event_context_client_init(&(_data->ctx), &wsl_callbacks, _data);
    }
    if (!_data->ctx) {
        // No memory for the library's context: the connection cannot run.
        _data->valid = false;
        _data->tcp.unref();
        _data->conn.unref();
        memdelete(_data);
        _data = nullptr;
        ERR_FAIL_MSG("Couldn't create the WebSocket context.");
    }
    // The same limit as the size of _packet_buffer, so a message that wslay accepts also fits the
    // buffer get_packet reads into.
    wslay_event_config_set_max_recv_msg_length(_data->ctx, (1ULL << p_in_buf_size));
}

void WSLPeer::store_message(const uint8_t *p_msg, size_t p_length, bool p_text) {
    // Stored beside the message, so each queued packet keeps its own text flag until get_packet
    // reads it back into _is_string.
    const uint8_t info = p_text ? 1 : 0;
    (void)_in_buffer.write_packet(p_msg, uint32_t(p_length), &info); // a full queue reports and drops it
}

void WSLPeer::poll() {
    if (!_data) {
        return;
    }
    // If this returns false, a handler may have freed this peer during the poll, so no member may
    // be touched after it.
    if (_wsl_poll(_data)) {
        _data = nullptr;
    }
}

// Queues one message and tries to send it at once; what the stream does not take goes out in later
// polls. wslay copies the bytes, so the caller's buffer need not outlive the call.
Error WSLPeer::put_packet(const uint8_t *p_buffer, int p_buffer_size) {
    ERR_FAIL_COND_V(!is_connected_to_host(), FAILED);
    // A shift of 0 turns either limit off. With a packet shift of 10, a message is refused once
    // 1024 are waiting. With a buffer shift of 16, 60000 waiting bytes plus a message of 5536
    // reach 65536 and are refused, while 5535 would still pass.
    ERR_FAIL_COND_V_PACED(_out_pkt_size && (wslay_event_get_queued_msg_count(_data->ctx) >= (1ULL << _out_pkt_size)),
                          ERR_OUT_OF_MEMORY, refused_send_reports);
    ERR_FAIL_COND_V_PACED(_out_buf_size && (wslay_event_get_queued_msg_length(_data->ctx) + p_buffer_size >=
                                            (1ULL << _out_buf_size)),
                          ERR_OUT_OF_MEMORY, refused_send_reports);

    struct wslay_event_msg msg;
    msg.opcode = write_mode == WRITE_MODE_TEXT ? WSLAY_TEXT_FRAME : WSLAY_BINARY_FRAME;
    msg.msg = p_buffer;
    msg.msg_length = size_t(p_buffer_size);

    if (wslay_event_queue_msg(_data->ctx, &msg) != 0 || wslay_event_send(_data->ctx) != 0) {
        close_immediately();
        return FAILED;
    }
    return OK;
}

// Moves the oldest message into _packet_buffer and returns a pointer into it. The caller does not
// own that memory: the next get_packet overwrites it, and close() empties the buffer. On failure
// the size is 0 and r_buffer is left unset.
Error WSLPeer::get_packet(const uint8_t **r_buffer, int &r_buffer_size) {
    r_buffer_size = 0;
    ERR_FAIL_COND_V(!is_connected_to_host(), FAILED);
    if (_in_buffer.packets_left() == 0) {
        return ERR_UNAVAILABLE;
    }
    PoolVector<uint8_t>::Write rw = _packet_buffer.write();
    int read = 0;
    const Error err = _in_buffer.read_packet(rw.ptr(), _packet_buffer.size(), &_is_string, read);
    ERR_FAIL_COND_V(err != OK, err);
    *r_buffer = rw.ptr();
    r_buffer_size = read;
    return OK;
}

int WSLPeer::get_available_packet_count() const {
    if (!is_connected_to_host()) {
        return 0;
    }
    return _in_buffer.packets_left();
}

int WSLPeer::get_current_outbound_buffered_amount() const {
    ERR_FAIL_COND_V(!_data, 0);
    return int(wslay_event_get_queued_msg_length(_data->ctx));
}

// Sends a close frame if none went out yet, but does not wait for the answer: the record is
// released now, or at the end of the poll that is running.
void WSLPeer::close_immediately() {
    close();
    if (_data) {
        if (_data->polling) {
            _data->destroy = true; // the running poll releases it, and poll() then clears _data
        } else {
            _wsl_destroy(&_data);
        }
    }
}

// Starts the closing handshake. The record stays attached, and the peer counts as connected, until
// a poll sees the remote end's answer or an error. Once the close frame is out, further calls send
// nothing more.
void WSLPeer::close(int p_code, String p_reason) {
    if (_data && !wslay_event_get_close_sent(_data->ctx)) {
        const CharString reason = p_reason.utf8();
        // The reason's bytes alone, without the text's terminating zero. A control frame carries at
        // most 125 bytes, the code's two among them: a longer reason is cut at a character boundary,
        // since wslay refuses the whole frame otherwise and the remote end would wait for it.
        size_t length = size_t(reason.length());
        if (length > MAX_CLOSE_REASON_BYTES) {
            ERR_PRINT("Close reason longer than 123 bytes; it is cut to its first whole characters.");
            length = MAX_CLOSE_REASON_BYTES;
            // Bytes of the form 10xxxxxx continue a UTF-8 character. If a two-byte character fills
            // positions 122 and 123, byte 123 is a continuation, so the length drops to 122, where
            // the character's first byte ends the loop and the whole character is left out.
            while (length > 0 && (uint8_t(reason[length]) & 0xc0) == 0x80) {
                length--; // back off a continuation byte
            }
        }
        (void)wslay_event_queue_close(_data->ctx, uint16_t(p_code), (const uint8_t *)reason.get_data(), length);
        (void)wslay_event_send(_data->ctx);
        _data->closing = true;
    }
    // Received messages that were not fetched are dropped, whether or not a connection is
    // attached, so users must read them before closing.
    _in_buffer.clear();
    (void)_packet_buffer.resize(0);
}

IP_Address WSLPeer::get_connected_host() const {
    ERR_FAIL_COND_V(!is_connected_to_host() || _data->tcp.is_null(), IP_Address());
    return _data->tcp->get_connected_host();
}

uint16_t WSLPeer::get_connected_port() const {
    ERR_FAIL_COND_V(!is_connected_to_host() || _data->tcp.is_null(), 0);
    return _data->tcp->get_connected_port();
}

// Acts on the TCP stream even when conn is a TLS stream on top of it. With no-delay on, small
// frames are not held back to be merged with later data.
void WSLPeer::set_no_delay(bool p_enabled) {
    ERR_FAIL_COND(!is_connected_to_host() || _data->tcp.is_null());
    _data->tcp->set_no_delay(p_enabled);
}

WSLPeer::~WSLPeer() {
    // Comes before valid is cleared, because the send callback refuses to work for an invalid
    // record and the close frame would not go out.
    close();
    if (_data) {
        _data->valid = false;
    }
    _wsl_destroy(&_data);
    // Needed when the peer is freed inside its own poll: _wsl_destroy then leaves the pointer set,
    // and the running _wsl_poll releases the record.
    _data = nullptr;
}
