/*
 * Runs an HTTP/1.1 exchange as a state machine that the caller drives by polling. connect_to_host
 * starts name resolution or the TCP connection, and repeated calls to poll carry it through the
 * resolver, an optional proxy tunnel and the TLS handshake until status is STATUS_CONNECTED. A
 * request is then written in one piece, poll collects and parses the response head, and
 * read_response_body_chunk delivers the body until status leaves STATUS_BODY. The shared state is
 * status, the stream in connection and the body counters; close resets them, so an error status is
 * set after calling it.
 */
#include "core/io/http_client.h"

#include "core/io/stream_peer_ssl.h"
#include "core/object/class_db.h"
#include "core/os/os.h"
#include "core/version.h"

// Indexed by Method, so the order here has to match the enum; _request writes the entry straight
// into the request line.
const char *HTTPClient::_methods[METHOD_MAX] = {
    "GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "TRACE", "CONNECT", "PATCH",
};

namespace {

// _request uses this on the URL and on each header: a CR or LF inside one of them would end its
// line early, and the rest would go out as further header lines or as body.
bool has_line_break(const String &p_text) {
    return p_text.find("\r") >= 0 || p_text.find("\n") >= 0;
}

} // namespace

// -- Connection ---------------------------------------------------------------------------------------

Error HTTPClient::connect_to_host(const String &p_host, int p_port, bool p_ssl, bool p_verify_host) {
    // Ends an earlier connection or resolver query first. It also leaves the status at
    // STATUS_DISCONNECTED, which is what remains if the host is refused below.
    close();

    conn_port = p_port;
    conn_host = p_host;
    ip_candidates.clear();
    ssl = p_ssl;
    ssl_verify_host = p_verify_host;

    const String host_lower = conn_host.to_lower();
    if (host_lower.begins_with("http://")) {
        conn_host = conn_host.substr(7, conn_host.length() - 7);
    } else if (host_lower.begins_with("https://")) {
        ssl = true;
        conn_host = conn_host.substr(8, conn_host.length() - 8);
    }

    ERR_FAIL_COND_V(conn_host.length() < HOST_MIN_LEN, ERR_INVALID_PARAMETER);

    if (conn_port < 0) {
        conn_port = ssl ? 443 : 80;
    }

    // Requests and reads go through connection. For TLS it is replaced by the TLS stream once the
    // handshake starts, while tcp_connection stays underneath.
    connection = tcp_connection;

    // server_host and server_port say where the TCP connection goes, conn_host and conn_port whom
    // the request is for. They differ when a proxy is set (its port is not -1); the Host header,
    // the tunnel target and the TLS host name use the conn_ pair.
    if (ssl && https_proxy_port != -1) {
        proxy_client.instance(); // negotiates the tunnel
        server_host = https_proxy_host;
        server_port = https_proxy_port;
    } else if (!ssl && http_proxy_port != -1) {
        server_host = http_proxy_host;
        server_port = http_proxy_port;
    } else {
        server_host = conn_host;
        server_port = conn_port;
    }

    // ip_candidates stays empty on this path, so poll has no second address to try if the
    // connection fails later.
    if (server_host.is_valid_ip_address()) {
        // Host contains a valid IP address: no need to resolve.
        const Error err = tcp_connection->connect_to_host(IP_Address(server_host), (uint16_t)server_port);
        if (err) {
            status = STATUS_CANT_CONNECT;
            return err;
        }
        status = STATUS_CONNECTING;
        return OK;
    }

    ERR_FAIL_NULL_V_MSG(IP::get_singleton(), ERR_UNCONFIGURED, "Host names need the resolver.");
    // This queues the lookup and returns at once; poll asks for the result by the id kept in
    // resolving, and whoever finishes or abandons the query must erase that id.
    resolving = IP::get_singleton()->resolve_hostname_queue_item(server_host);
    if (resolving == IP::RESOLVER_INVALID_ID) {
        // Every resolver slot is taken: say so now instead of failing later.
        status = STATUS_CANT_RESOLVE;
        return ERR_BUSY;
    }
    status = STATUS_RESOLVING;
    return OK;
}

// Adopts a stream that is already connected and skips the connecting states: the status goes
// straight to STATUS_CONNECTED. The tunnel client in _poll_tls_or_tunnel gets its stream this way.
void HTTPClient::set_connection(const Ref<StreamPeer> &p_connection) {
    ERR_FAIL_COND_MSG(p_connection.is_null(), "Connection is not a reference to a valid StreamPeer object.");
    if (ssl) {
        ERR_FAIL_NULL_MSG(Object::cast_to<StreamPeerSSL>(p_connection.ptr()),
                          "Connection is not a reference to a valid StreamPeerSSL object.");
    }

    // Setting the stream already in use must change nothing, since the close below would throw
    // away the state of a running exchange.
    if (connection == p_connection) {
        return;
    }
    // Has to come before the assignment, because close drops the reference held in connection.
    close();
    connection = p_connection;
    status = STATUS_CONNECTED;
}

// Null after close. During and after a TLS handshake this is the TLS stream, otherwise the TCP
// stream or the one given to set_connection.
Ref<StreamPeer> HTTPClient::get_connection() const {
    return connection;
}

// Returns to the idle state from any status and can be called repeatedly. Host, port, proxies,
// blocking mode and read chunk size survive it; the response code, the stored headers and any
// unread body state do not.
void HTTPClient::close() {
    if (tcp_connection->get_status() != StreamPeerTCP::STATUS_NONE) {
        tcp_connection->disconnect_from_host();
    }

    connection.unref();
    proxy_client.unref();
    status = STATUS_DISCONNECTED;
    head_request = false;
    // The id is cleared even when the resolver singleton is gone, so neither a later close nor the
    // destructor erases the same query twice.
    if (resolving != IP::RESOLVER_INVALID_ID) {
        if (IP::get_singleton()) {
            IP::get_singleton()->erase_resolve_item(resolving);
        }
        resolving = IP::RESOLVER_INVALID_ID;
    }

    ip_candidates.clear();
    response_headers.clear();
    response_str.clear();
    chunk.clear(); // a body cut off inside a chunk must not prefix the next response's chunks
    // -1 stands for "no length known", as opposed to 0 for an empty body.
    body_size = -1;
    body_left = 0;
    chunk_left = 0;
    chunk_trailer_part = false;
    read_until_eof = false;
    response_num = 0;
    handshaking = false;
}

// Called by poll while the TCP connection is up and TLS is wanted. It first completes the proxy
// tunnel, if there is one, then the handshake, a step per call. The status stays STATUS_CONNECTING
// in between, which is what brings poll back here.
Error HTTPClient::_poll_tls_or_tunnel() {
    if (proxy_client.is_valid()) {
        // A tunnel through an HTTPS proxy: the TLS connection then runs over it.
        Error err = proxy_client->poll();
        // A fresh proxy_client is still disconnected, so its poll answers ERR_UNCONFIGURED: the
        // sign that the tunnel has not been asked for yet. It borrows the TCP stream and sends a
        // CONNECT request for the real target, such as "host:443".
        if (err == ERR_UNCONFIGURED) {
            proxy_client->set_connection(tcp_connection);
            const Vector<String> headers;
            err = proxy_client->request(METHOD_CONNECT, vformat("%s:%d", conn_host, conn_port), headers);
            if (err != OK) {
                status = STATUS_CANT_CONNECT;
                return err;
            }
        } else if (err != OK) {
            status = STATUS_CANT_CONNECT;
            return err;
        }
        // The tunnel client is itself an HTTPClient, so its status tells how far the proxy's
        // answer has come. While it is requesting or has a body, OK is returned and the next poll
        // goes on.
        switch (proxy_client->get_status()) {
        case STATUS_REQUESTING:
            return OK;
        case STATUS_BODY:
            // A body sent by the proxy is read and dropped, since bytes left in the stream would
            // be taken for the start of the TLS handshake.
            proxy_client->read_response_body_chunk();
            return OK;
        case STATUS_CONNECTED:
            // Reaching STATUS_CONNECTED means that the proxy's head and any body are consumed, so
            // the code is final. A code other than RESPONSE_OK, for example 407, means that there
            // is no tunnel.
            if (proxy_client->get_response_code() != RESPONSE_OK) {
                status = STATUS_CANT_CONNECT;
                return ERR_CANT_CONNECT;
            }
            // Dropping the client marks the tunnel as built: the next poll skips this block and
            // starts TLS over the same tcp_connection.
            proxy_client.unref();
            return OK;
        case STATUS_DISCONNECTED:
        case STATUS_RESOLVING:
        case STATUS_CONNECTING:
            status = STATUS_CANT_CONNECT;
            ERR_FAIL_V(ERR_BUG);
        default:
            status = STATUS_CANT_CONNECT;
            return ERR_CANT_CONNECT;
        }
    }
    Ref<StreamPeerSSL> tls;
    if (!handshaking) {
        // The first poll after the TCP connection (or the tunnel) is up starts the handshake.
        tls = Ref<StreamPeerSSL>(StreamPeerSSL::create());
        if (tls.is_null()) {
            // close sets STATUS_DISCONNECTED, so the error status has to be written after it. The
            // same order holds at the other failures in this class that close.
            close();
            status = STATUS_SSL_HANDSHAKE_ERROR;
            ERR_FAIL_V_MSG(ERR_UNAVAILABLE, "TLS is not available in this build.");
        }
        // With a blocking handshake the call below would hold the caller; this way later polls
        // carry it on.
        tls->set_blocking_handshake_enabled(false);
        // The name passed is conn_host, not server_host, so behind a proxy the TLS peer is still
        // the real target.
        if (tls->connect_to_stream(tcp_connection, ssl_verify_host, conn_host) != OK) {
            close();
            status = STATUS_SSL_HANDSHAKE_ERROR;
            return ERR_CANT_CONNECT;
        }
        connection = tls;
        handshaking = true;
    } else {
        // Later polls pick up the stream that the first one stored in connection.
        tls = connection;
        if (tls.is_null()) {
            close();
            status = STATUS_SSL_HANDSHAKE_ERROR;
            ERR_FAIL_V(ERR_BUG);
        }
        tls->poll();
    }
    switch (tls->get_status()) {
    case StreamPeerSSL::STATUS_HANDSHAKING:
        return OK;
    case StreamPeerSSL::STATUS_CONNECTED:
        handshaking = false;
        // The remaining addresses serve as fallbacks for a failed TCP connection. A failed
        // handshake does not try them: close empties the list.
        ip_candidates.clear();
        status = STATUS_CONNECTED;
        return OK;
    default:
        close();
        status = STATUS_SSL_HANDSHAKE_ERROR;
        return ERR_CANT_CONNECT;
    }
}

// Advances the connection or the response head by one step. OK means "still under way" as well as
// "healthy", so callers look at get_status to see what was reached. The failure states return
// their error on each call until a new connect_to_host, set_connection or close.
Error HTTPClient::poll() {
    switch (status) {
    case STATUS_RESOLVING: {
        ERR_FAIL_COND_V(resolving == IP::RESOLVER_INVALID_ID, ERR_BUG);
        IP *ip = IP::get_singleton();
        ERR_FAIL_NULL_V(ip, ERR_UNCONFIGURED);

        const IP::ResolverStatus rstatus = ip->get_resolve_item_status(resolving);
        switch (rstatus) {
        case IP::RESOLVER_STATUS_WAITING:
            return OK; // still resolving
        case IP::RESOLVER_STATUS_DONE: {
            // The addresses have to be fetched before the item is erased, as the id is given up
            // with it.
            ip_candidates = ip->get_resolve_item_addresses(resolving);
            ip->erase_resolve_item(resolving);
            resolving = IP::RESOLVER_INVALID_ID;

            // Stays in place if the resolver delivered an empty list, so that "no address" counts
            // as a failure and not as a started connection.
            Error err = ERR_BUG;
            // Addresses are tried in order and removed as they are used. With A, B and C, if A
            // fails at once and B starts, C is left for the STATUS_CONNECTING case below, should B
            // fail later.
            while (ip_candidates.size() > 0) {
                err = tcp_connection->connect_to_host(IP_Address(String(ip_candidates.pop_front())),
                                                      (uint16_t)server_port);
                if (err == OK) {
                    break;
                }
            }
            if (err) {
                status = STATUS_CANT_CONNECT;
                return err;
            }
            status = STATUS_CONNECTING;
        } break;
        case IP::RESOLVER_STATUS_NONE:
        case IP::RESOLVER_STATUS_ERROR: {
            // Erased and cleared before close, which would otherwise erase the same id again.
            ip->erase_resolve_item(resolving);
            resolving = IP::RESOLVER_INVALID_ID;
            close();
            status = STATUS_CANT_RESOLVE;
            return ERR_CANT_RESOLVE;
        }
        }
    } break;
    case STATUS_CONNECTING: {
        const StreamPeerTCP::Status s = tcp_connection->get_status();
        switch (s) {
        case StreamPeerTCP::STATUS_CONNECTING:
            return OK;
        case StreamPeerTCP::STATUS_CONNECTED:
            // A TCP connection is not enough for TLS: the status moves on only when the tunnel and
            // handshake are done.
            if (ssl) {
                return _poll_tls_or_tunnel();
            }
            ip_candidates.clear();
            status = STATUS_CONNECTED;
            return OK;
        case StreamPeerTCP::STATUS_ERROR:
        case StreamPeerTCP::STATUS_NONE: {
            // The result when no address is left to try, as after connecting to a literal IP
            // address.
            Error err = ERR_CANT_CONNECT;
            while (ip_candidates.size() > 0) {
                // The failed attempt is dropped first so that the same TCP object can start a new
                // one.
                tcp_connection->disconnect_from_host();
                err = tcp_connection->connect_to_host(IP_Address(String(ip_candidates.pop_front())),
                                                      (uint16_t)server_port);
                if (err == OK) {
                    // The status is still STATUS_CONNECTING, so the next poll judges this new
                    // attempt.
                    return OK;
                }
            }
            close();
            status = STATUS_CANT_CONNECT;
            return err;
        }
        }
    } break;
    case STATUS_BODY:
    case STATUS_CONNECTED: {
        // Check if we are still connected: the stream in use is the one that counts.
        StreamPeerTCP *tcp = Object::cast_to<StreamPeerTCP>(connection.ptr());
        // A stream that is not a StreamPeerTCP, such as a TLS one, offers no TCP status here and
        // counts as connected; its loss shows at the next read or write. A null connection also
        // gets this value and is caught by the is_null test below.
        const StreamPeerTCP::Status tcp_status = tcp ? tcp->get_status() : StreamPeerTCP::STATUS_CONNECTED;
        if (status == STATUS_BODY && read_until_eof && tcp_status == StreamPeerTCP::STATUS_NONE) {
            // The server closed after the last byte (the stream saw the close with nothing left to
            // read): that is how this body ends, as when a read meets the close.
            close();
            status = STATUS_DISCONNECTED;
            return OK;
        }
        // There is no close here, so the code and headers of the last response can still be
        // fetched after the connection is lost.
        if (connection.is_null() || tcp_status != StreamPeerTCP::STATUS_CONNECTED) {
            status = STATUS_CONNECTION_ERROR;
            return ERR_CONNECTION_ERROR;
        }
    } break;
    case STATUS_REQUESTING:
        return _poll_response_head();
    case STATUS_DISCONNECTED:
        return ERR_UNCONFIGURED;
    case STATUS_CONNECTION_ERROR:
    case STATUS_SSL_HANDSHAKE_ERROR:
        return ERR_CONNECTION_ERROR;
    case STATUS_CANT_CONNECT:
        return ERR_CANT_CONNECT;
    case STATUS_CANT_RESOLVE:
        return ERR_CANT_RESOLVE;
    }
    return OK;
}

// The one way in which response bytes are read. Without blocking it makes a single attempt, and OK
// with r_received at 0 means that nothing has arrived yet. With blocking it returns OK only once
// p_bytes are there; on an error r_received still counts the bytes that came before it.
Error HTTPClient::_get_http_data(uint8_t *p_buffer, int p_bytes, int &r_received) {
    if (!blocking) {
        return connection->get_partial_data(p_buffer, p_bytes, r_received);
    }
    r_received = 0;
    if (p_bytes <= 0) {
        return ERR_FILE_EOF;
    }
    // Blocking: the stream's own partial reads, until everything has arrived.
    while (r_received < p_bytes) {
        int read = 0;
        const Error err = connection->get_partial_data(p_buffer + r_received, p_bytes - r_received, read);
        r_received += read;
        if (err != OK) {
            return err;
        }
    }
    return OK;
}

// -- Requests -------------------------------------------------------------------------------------------

bool HTTPClient::_check_request_url(Method p_method, const String &p_url) {
    switch (p_method) {
    case METHOD_CONNECT: {
        // Authority in host:port format.
        const int pos = p_url.find(":");
        // Both sides of the colon must be non-empty: "host:443" passes, ":443" and "host:" do not.
        return pos > 0 && pos < p_url.length() - 1;
    }
    case METHOD_OPTIONS:
        // "*" addresses the server as a whole and is accepted for OPTIONS alone; other OPTIONS
        // targets follow the general rule below.
        if (p_url == "*") {
            return true;
        }
        [[fallthrough]];
    default:
        return p_url.begins_with("/") || p_url.begins_with("http://") || p_url.begins_with("https://");
    }
}

// Checks everything before a byte is sent, so a refused request leaves the connection usable. It
// needs STATUS_CONNECTED, which means that the body of the previous response must have been read
// to its end first. The body is copied, so p_body need not outlive the call.
Error HTTPClient::_request(Method p_method, const String &p_url, const Vector<String> &p_headers,
                           const uint8_t *p_body, int p_body_size) {
    // Also guards the index into _methods.
    ERR_FAIL_INDEX_V(p_method, METHOD_MAX, ERR_INVALID_PARAMETER);
    ERR_FAIL_COND_V(!_check_request_url(p_method, p_url), ERR_INVALID_PARAMETER);
    ERR_FAIL_COND_V_MSG(has_line_break(p_url), ERR_INVALID_PARAMETER, "The request URL holds a line break.");
    for (int i = 0; i < p_headers.size(); i++) {
        ERR_FAIL_COND_V_MSG(has_line_break(p_headers[i]), ERR_INVALID_PARAMETER,
                            "Header " + itos(i) + " holds a line break.");
    }
    ERR_FAIL_COND_V(status != STATUS_CONNECTED, ERR_INVALID_PARAMETER);
    ERR_FAIL_COND_V(connection.is_null(), ERR_INVALID_DATA);

    String uri = p_url;
    if (!ssl && http_proxy_port != -1) {
        uri = vformat("http://%s:%d%s", conn_host, conn_port, p_url);
    }

    String request = String(_methods[p_method]) + " " + uri + " HTTP/1.1\r\n";
    // Each default header is added unless the caller supplies its own. A match has to be at index
    // 0, in any letter case and with the colon, so "X-Host: a" does not replace Host and
    // "Accept-Encoding: b" does not replace Accept.
    bool add_host = true;
    // A request without a body gets no automatic Content-Length.
    bool add_clen = p_body_size > 0;
    bool add_uagent = true;
    bool add_accept = true;
    for (int i = 0; i < p_headers.size(); i++) {
        request += p_headers[i] + "\r\n";
        if (add_host && p_headers[i].findn("Host:") == 0) {
            add_host = false;
        }
        if (add_clen && p_headers[i].findn("Content-Length:") == 0) {
            add_clen = false;
        }
        if (add_uagent && p_headers[i].findn("User-Agent:") == 0) {
            add_uagent = false;
        }
        if (add_accept && p_headers[i].findn("Accept:") == 0) {
            add_accept = false;
        }
    }
    if (add_host) {
        // conn_host is set by connect_to_host; a client that merely received its stream through
        // set_connection has none, and for CONNECT the uri is already in host:port form.
        if (p_method == METHOD_CONNECT && conn_host.empty()) {
            request += "Host: " + uri + "\r\n"; // a tunnel client names its target
        } else if ((ssl && conn_port == 443) || (!ssl && conn_port == 80)) {
            // Don't append the standard ports.
            request += "Host: " + conn_host + "\r\n";
        } else {
            // For example, TLS on port 8443 gives "Host: host:8443".
            request += "Host: " + conn_host + ":" + itos(conn_port) + "\r\n";
        }
    }
    if (add_clen) {
        request += "Content-Length: " + itos(p_body_size) + "\r\n";
    }
    if (add_uagent) {
        const String os_name = OS::get_singleton() ? OS::get_singleton()->get_name() : String("Server");
        request += "User-Agent: VexelEngine/" + String(VERSION_FULL_CONFIG) + " (" + os_name + ")\r\n";
    }
    if (add_accept) {
        request += "Accept: */*\r\n";
    }
    // The empty line ends the head; what follows is the body.
    request += "\r\n";

    const CharString cs = request.utf8();
    Vector<uint8_t> data;
    // Sizes are in UTF-8 bytes, and length leaves out the terminating zero, so none is sent. Head
    // and body share one buffer and go out with a single put_data.
    Error err = data.resize(cs.length() + MAX(p_body_size, 0));
    ERR_FAIL_COND_V(err != OK, err);
    memcpy(data.ptrw(), cs.get_data(), cs.length());
    if (p_body_size > 0) {
        memcpy(data.ptrw() + cs.length(), p_body, p_body_size);
    }

    err = connection->put_data(data.ptr(), data.size());
    // Part of the request may already have gone out, and the server could not tell where the next
    // one starts, so the connection is given up.
    if (err) {
        close();
        status = STATUS_CONNECTION_ERROR;
        return err;
    }

    status = STATUS_REQUESTING;
    // The response does not show that it answers a HEAD request, so _poll_response_head has to be
    // told.
    head_request = p_method == METHOD_HEAD;
    return OK;
}

Error HTTPClient::request_raw(Method p_method, const String &p_url, const Vector<String> &p_headers,
                              const PoolByteArray &p_body) {
    // The read access has to live until _request returns, as it keeps the pointer valid.
    PoolByteArray::Read r = p_body.read();
    return _request(p_method, p_url, p_headers, r.ptr(), p_body.size());
}

Error HTTPClient::request(Method p_method, const String &p_url, const Vector<String> &p_headers,
                          const String &p_body) {
    // The body is sent and measured as UTF-8: a single "é" gives a Content-Length of 2.
    const CharString body = p_body.utf8();
    return _request(p_method, p_url, p_headers, (const uint8_t *)body.get_data(), body.length());
}

// -- Response --------------------------------------------------------------------------------------------

Error HTTPClient::_poll_response_head() {
    // Reads one byte at a time so that nothing behind the empty line is taken: those bytes belong
    // to the body. A head that is still incomplete waits in response_str for the next poll.
    while (true) {
        uint8_t byte;
        int rec = 0;
        const Error err = _get_http_data(&byte, 1, rec);
        if (err != OK) {
            close();
            status = STATUS_CONNECTION_ERROR;
            return ERR_CONNECTION_ERROR;
        }
        if (rec == 0) {
            return OK; // still requesting, keep trying!
        }
        // Tested before the byte is stored, so response_str does not grow beyond the limit.
        if (response_str.size() >= MAX_RESPONSE_HEAD_SIZE) {
            close();
            status = STATUS_CONNECTION_ERROR;
            ERR_FAIL_V_MSG(ERR_CONNECTION_ERROR, "The response head is longer than " +
                                                     itos(MAX_RESPONSE_HEAD_SIZE) + " bytes.");
        }
        response_str.push_back(byte);

        const int rs = response_str.size();
        // The head ends at an empty line, written either as two bare line feeds or as CR LF CR LF.
        const bool end_lf = rs >= 2 && response_str[rs - 2] == '\n' && response_str[rs - 1] == '\n';
        const bool end_crlf = rs >= 4 && response_str[rs - 4] == '\r' && response_str[rs - 3] == '\n' &&
                              response_str[rs - 2] == '\r' && response_str[rs - 1] == '\n';
        if (!end_lf && !end_crlf) {
            continue;
        }

        // End of response head: parse it.
        String response;
        response.parse_utf8((const char *)response_str.ptr(), response_str.size());
        const Vector<String> responses = response.split("\n");
        // On a kept-alive connection these still describe the previous response, so they are reset
        // before the new head is read into them.
        body_size = -1;
        body_left = 0;
        chunk_left = 0;
        chunk_trailer_part = false;
        read_until_eof = false;
        chunked = false;
        chunk.clear();
        response_str.clear();
        response_headers.clear();
        // The code that stays if the first line is not a status line.
        response_num = RESPONSE_OK;

        // HTTP/1.1 makes keep-alive the default. An HTTP/1.0 server closes after the response
        // unless it says otherwise, and a body without a length then ends at the close: taking
        // such a response as bodiless would drop the body.
        bool keep_alive = true;
        bool http_1_0 = false;
        bool http_1_0_keep_alive = false;
        bool bad_length = false;

        for (int i = 0; i < responses.size(); i++) {
            // Splitting at the line feed leaves a CR at the end of each line, which strip_edges
            // removes. The lower-case copy is for matching names; the stored header keeps its
            // original case.
            const String header = responses[i].strip_edges();
            const String s = header.to_lower();
            if (s.length() == 0) {
                continue;
            }
            if (s.begins_with("content-length:")) {
                // If the header is repeated, the last value counts, but a negative one anywhere is
                // remembered in bad_length.
                body_size = s.substr(s.find(":") + 1, s.length()).strip_edges().to_int64();
                body_left = body_size;
                bad_length = bad_length || body_size < 0;
            } else if (s.begins_with("transfer-encoding:")) {
                const String encoding = header.substr(header.find(":") + 1, header.length()).strip_edges();
                if (encoding == "chunked") {
                    chunked = true;
                }
            } else if (s.begins_with("connection: close")) {
                keep_alive = false;
            } else if (s.begins_with("connection: keep-alive")) {
                http_1_0_keep_alive = true;
            }

            // "HTTP/1.1 404 Not Found" is cut at the spaces, and slice 1 is "404". A first line
            // that does not begin with "HTTP" is stored with the headers instead.
            if (i == 0 && responses[i].begins_with("HTTP")) {
                http_1_0 = responses[i].begins_with("HTTP/1.0");
                const String num = responses[i].get_slicec(' ', 1);
                response_num = num.to_int();
            } else {
                response_headers.push_back(header);
            }
        }

        if (http_1_0 && !http_1_0_keep_alive) {
            keep_alive = false;
        }

        // body_size uses -1 for "no length", so an announced -1 would pass for a missing header if
        // it were not refused here.
        if (bad_length) {
            close();
            status = STATUS_CONNECTION_ERROR;
            ERR_FAIL_V_MSG(ERR_CONNECTION_ERROR, "The response announces a negative Content-Length.");
        }

        if (head_request) {
            // HEAD requests have no body, even if a length or a chunked encoding is announced:
            // waiting for chunks that never come would wedge the connection.
            body_size = 0;
            body_left = 0;
            chunked = false;
        }
        // Chooses how the body ends: by a length or by chunks, else by the close of the
        // connection, else there is none. A length of 0, which HEAD responses get too, also enters
        // STATUS_BODY, and one call to read_response_body_chunk is needed to reach
        // STATUS_CONNECTED.
        if (body_size != -1 || chunked) {
            status = STATUS_BODY;
        } else if (!keep_alive) {
            read_until_eof = true;
            status = STATUS_BODY;
        } else {
            status = STATUS_CONNECTED;
        }
        return OK;
    }
}

// Works through three phases: a size line in hex, the data with its CR LF, and after the chunk of
// size 0 the trailer. All three collect in chunk, so a call can stop at any byte and the next one
// resumes. For "3", "abc", "0" and an empty line, the calls return "abc", then an empty array,
// then an empty array with STATUS_CONNECTED. An empty result alone therefore does not mean the
// end.
PoolByteArray HTTPClient::_read_chunked_body() {
    PoolByteArray ret;
    while (true) {
        if (chunk_trailer_part) {
            // We need to consume the trailer part too or keep-alive will break.
            uint8_t b;
            int rec = 0;
            const Error err = _get_http_data(&b, 1, rec);
            if (err != OK || rec == 0) {
                if (err != OK) {
                    close();
                    status = err == ERR_FILE_EOF ? STATUS_DISCONNECTED : STATUS_CONNECTION_ERROR;
                }
                return ret;
            }
            // chunk is emptied after each trailer field, so its size cannot serve as the total;
            // trailer_size counts across fields and calls.
            if (++trailer_size > MAX_RESPONSE_HEAD_SIZE) {
                // A trailer that never ends would hold the caller's poll and grow without bound.
                close();
                status = STATUS_CONNECTION_ERROR;
                ERR_FAIL_V_MSG(ret, "The response trailer is longer than " + itos(MAX_RESPONSE_HEAD_SIZE) +
                                        " bytes.");
            }
            chunk.push_back(b);
            const int cs = chunk.size();
            // A line of just CR LF is the empty line that ends the trailer, after which the
            // connection can take another request.
            if (cs >= 2 && chunk[cs - 2] == '\r' && chunk[cs - 1] == '\n') {
                if (cs == 2) {
                    // The end of the trailer.
                    chunk_trailer_part = false;
                    status = STATUS_CONNECTED;
                    chunk.clear();
                    return ret;
                }
                chunk.clear(); // a trailer field: dropped
            }
            continue;
        }

        // 0 means that no chunk is open. The size line is read byte by byte so that no chunk data
        // is swallowed with it.
        if (chunk_left == 0) {
            // Reading the chunk size.
            uint8_t b;
            int rec = 0;
            const Error err = _get_http_data(&b, 1, rec);
            if (err != OK || rec == 0) {
                if (err != OK) {
                    close();
                    status = err == ERR_FILE_EOF ? STATUS_DISCONNECTED : STATUS_CONNECTION_ERROR;
                }
                return ret;
            }
            chunk.push_back(b);
            // The 32 bytes include CR LF, which leaves room for 30 digits.
            if (chunk.size() > 32) {
                ERR_PRINT("HTTP Invalid chunk hex len");
                status = STATUS_CONNECTION_ERROR;
                return ret;
            }
            const int cs = chunk.size();
            // More than two bytes are required so that at least one digit stands before the line
            // end.
            if (cs > 2 && chunk[cs - 2] == '\r' && chunk[cs - 1] == '\n') {
                int len = 0;
                for (int i = 0; i < cs - 2; i++) {
                    const uint8_t c = chunk[i];
                    int v = 0;
                    if (c >= '0' && c <= '9') {
                        v = c - '0';
                    } else if (c >= 'a' && c <= 'f') {
                        v = c - 'a' + 10;
                    } else if (c >= 'A' && c <= 'F') {
                        v = c - 'A' + 10;
                    } else {
                        ERR_PRINT("HTTP Chunk len not in hex!!");
                        status = STATUS_CONNECTION_ERROR;
                        return ret;
                    }
                    // Each digit shifts the earlier ones up by four bits: "1A" gives 1, then 16 +
                    // 10 = 26.
                    len <<= 4;
                    len |= v;
                    // Tested after every digit, so a long row of digits is stopped before the
                    // shift can overflow.
                    if (len > MAX_CHUNK_SIZE) {
                        ERR_PRINT("HTTP Chunk too big!! >16mb");
                        status = STATUS_CONNECTION_ERROR;
                        return ret;
                    }
                }
                if (len == 0) {
                    // End reached!
                    chunk_trailer_part = true;
                    trailer_size = 0;
                    chunk.clear();
                    return ret;
                }
                // The CR LF behind the data is read with it, so a size of 26 asks for 28 bytes.
                // The resized buffer is filled from index 0, over the text of the size line.
                chunk_left = len + 2;
                (void)chunk.resize(chunk_left);
            }
            continue;
        }

        // Reading the chunk data.
        int rec = 0;
        // The index is the number of bytes already there: with 28 expected and 18 still missing,
        // writing goes on at 10.
        const Error err = _get_http_data(&chunk.write[chunk.size() - chunk_left], chunk_left, rec);
        if (err != OK) {
            close();
            status = err == ERR_FILE_EOF ? STATUS_DISCONNECTED : STATUS_CONNECTION_ERROR;
            return ret;
        }
        if (rec == 0) {
            return ret;
        }
        chunk_left -= rec;
        // A partly received chunk is kept back; the caller gets an empty array until it is
        // complete.
        if (chunk_left > 0) {
            return ret;
        }
        const int cs = chunk.size();
        // Anything other than CR LF here means that size and data do not agree, and the next size
        // line could not be found.
        if (chunk[cs - 2] != '\r' || chunk[cs - 1] != '\n') {
            ERR_PRINT("HTTP Invalid chunk terminator (not \\r\\n)");
            status = STATUS_CONNECTION_ERROR;
            return ret;
        }
        (void)ret.resize(cs - 2);
        {
            PoolByteArray::Write w = ret.write();
            memcpy(w.ptr(), chunk.ptr(), cs - 2);
        }
        // chunk_left is already 0, so with an empty buffer the next call starts on a size line.
        chunk.clear();
        return ret;
    }
}

PoolByteArray HTTPClient::read_response_body_chunk() {
    // Valid only while a body is pending. The status after the call tells how it went: STATUS_BODY
    // for more to come, STATUS_CONNECTED for a body finished by length or chunks,
    // STATUS_DISCONNECTED when the connection ended.
    ERR_FAIL_COND_V(status != STATUS_BODY, PoolByteArray());

    if (chunked) {
        return _read_chunked_body();
    }

    PoolByteArray ret;
    // With a known length no more than the rest is asked for, so the read stays within this
    // response: 100000 bytes at a chunk size of 65536 come as 65536 and then 34464. Up to a close
    // there is no such bound, and a full chunk is requested each time.
    const int to_read = !read_until_eof ? (int)MIN(body_left, (int64_t)read_chunk_size) : read_chunk_size;
    Error err = ret.resize(to_read);
    ERR_FAIL_COND_V(err != OK, PoolByteArray());
    int _offset = 0;
    err = OK;
    // Keeps reading until the chunk is full or the stream has nothing more for now, so a
    // non-blocking call may return a short or empty array.
    while (to_read > _offset) {
        int rec = 0;
        {
            // The write access is confined to this block so that it is released before the array
            // is resized below.
            PoolByteArray::Write w = ret.write();
            err = _get_http_data(w.ptr() + _offset, to_read - _offset, rec);
        }
        if (rec <= 0) { // Ended up reading less
            (void)ret.resize(_offset); // a private buffer shrinks in place
            break;
        }
        _offset += rec;
        if (!read_until_eof) {
            body_left -= rec;
        }
        // Bytes that arrived together with the error are kept and returned; the error is dealt
        // with after the loop.
        if (err != OK) {
            (void)ret.resize(_offset); // a private buffer shrinks in place
            break;
        }
    }

    if (err != OK) {
        // The array already holds its data, but close clears the headers and the response code, so
        // a caller who needs them fetches them before the read that meets the end. ERR_FILE_EOF is
        // the normal end of a body that runs until the close.
        close();
        status = err == ERR_FILE_EOF ? STATUS_DISCONNECTED : STATUS_CONNECTION_ERROR;
    } else if (body_left == 0 && !chunked && !read_until_eof) {
        status = STATUS_CONNECTED;
    }
    return ret;
}

// Judged by the stored headers, so it turns false once one of the header getters has taken them.
bool HTTPClient::has_response() const {
    return response_headers.size() != 0;
}

bool HTTPClient::is_response_chunked() const {
    return chunked;
}

int HTTPClient::get_response_code() const {
    // 0 after a close or before the first response head.
    return response_num;
}

int64_t HTTPClient::get_response_body_length() const {
    // -1 when the response gave no length; 0 for the answer to a HEAD request.
    return body_size;
}

// Hands the headers over and forgets them: a second call, in this form or as a dictionary, returns
// nothing.
PoolStringArray HTTPClient::get_response_headers() {
    PoolStringArray ret;
    for (int i = 0; i < response_headers.size(); i++) {
        ret.push_back(response_headers[i]);
    }
    response_headers.clear();
    return ret;
}

Dictionary HTTPClient::get_response_headers_as_dictionary() {
    Dictionary ret;
    for (int i = 0; i < response_headers.size(); i++) {
        const String &s = response_headers[i];
        const int sp = s.find(":");
        if (sp == -1) {
            continue;
        }
        const String key = s.substr(0, sp).strip_edges();
        const String value = s.substr(sp + 1, s.length()).strip_edges();
        ret[key] = value;
    }
    response_headers.clear();
    return ret;
}

HTTPClient::Status HTTPClient::get_status() const {
    return status;
}

// Affects how response bytes are read. Connecting and the TLS handshake still advance by poll.
void HTTPClient::set_blocking_mode(bool p_enable) {
    blocking = p_enable;
}

bool HTTPClient::is_blocking_mode_enabled() const {
    return blocking;
}

void HTTPClient::set_read_chunk_size(int p_size) {
    // 1 << 24 is 16777216; the range given with the property in _bind_methods states the same
    // limits. A value outside them is reported and the old size stays.
    ERR_FAIL_COND(p_size < 256 || p_size > (1 << 24));
    read_chunk_size = p_size;
}

int HTTPClient::get_read_chunk_size() const {
    return read_chunk_size;
}

// An empty host or port -1 switches the proxy off, and both fields are then reset, so a test of
// the port is enough elsewhere. Besides connect_to_host, _request reads the port too, so a change
// between connecting and requesting alters the request line.
void HTTPClient::set_http_proxy(const String &p_host, int p_port) {
    if (p_host.empty() || p_port == -1) {
        http_proxy_host = "";
        http_proxy_port = -1;
    } else {
        http_proxy_host = p_host;
        http_proxy_port = p_port;
    }
}

// Same rule for switching off. This proxy is looked at in connect_to_host when TLS is on, so a
// change applies from the next connection.
void HTTPClient::set_https_proxy(const String &p_host, int p_port) {
    if (p_host.empty() || p_port == -1) {
        https_proxy_host = "";
        https_proxy_port = -1;
    } else {
        https_proxy_host = p_host;
        https_proxy_port = p_port;
    }
}

// Each pair is added with a leading "&", and the first one is cut off at the end. {a: 1, b: [2,
// 3], c: null} gives "a=1&b=2&b=3&c"; an empty array adds nothing.
String HTTPClient::query_string_from_dict(const Dictionary &p_dict) {
    String query = "";
    Array keys = p_dict.keys();
    for (int i = 0; i < keys.size(); ++i) {
        const String encoded_key = String(keys[i]).http_escape();
        const Variant value = p_dict.get(keys[i], Variant());
        switch (value.get_type()) {
        case Variant::ARRAY: {
            // Repeat the key with every values
            const Array values = value;
            for (int j = 0; j < values.size(); ++j) {
                query += "&" + encoded_key + "=" + String(values[j]).http_escape();
            }
        } break;
        case Variant::NIL: {
            // Add the key with no value
            query += "&" + encoded_key;
        } break;
        default: {
            // Add the key-value pair
            query += "&" + encoded_key + "=" + String(value).http_escape();
        }
        }
    }
    return query.substr(1, query.length());
}

void HTTPClient::_bind_methods() {
    // The trailing values are the defaults for port, TLS and host verification; a port of -1
    // selects 80 or 443.
    ClassDB::bind_method("connect_to_host", &HTTPClient::connect_to_host, -1, false, true);
    ClassDB::bind_method("set_connection", &HTTPClient::set_connection);
    ClassDB::bind_method("get_connection", &HTTPClient::get_connection);
    ClassDB::bind_method("request_raw", &HTTPClient::request_raw);
    ClassDB::bind_method("request", &HTTPClient::request, String());
    ClassDB::bind_method("close", &HTTPClient::close);

    ClassDB::bind_method("has_response", &HTTPClient::has_response);
    ClassDB::bind_method("is_response_chunked", &HTTPClient::is_response_chunked);
    ClassDB::bind_method("get_response_code", &HTTPClient::get_response_code);
    ClassDB::bind_method("get_response_headers", &HTTPClient::get_response_headers);
    ClassDB::bind_method("get_response_headers_as_dictionary", &HTTPClient::get_response_headers_as_dictionary);
    ClassDB::bind_method("get_response_body_length", &HTTPClient::get_response_body_length);
    ClassDB::bind_method("read_response_body_chunk", &HTTPClient::read_response_body_chunk);
    ClassDB::bind_method("set_read_chunk_size", &HTTPClient::set_read_chunk_size);
    ClassDB::bind_method("get_read_chunk_size", &HTTPClient::get_read_chunk_size);

    ClassDB::bind_method("set_blocking_mode", &HTTPClient::set_blocking_mode);
    ClassDB::bind_method("is_blocking_mode_enabled", &HTTPClient::is_blocking_mode_enabled);

    ClassDB::bind_method("get_status", &HTTPClient::get_status);
    ClassDB::bind_method("poll", &HTTPClient::poll);

    ClassDB::bind_method("set_http_proxy", &HTTPClient::set_http_proxy);
    ClassDB::bind_method("set_https_proxy", &HTTPClient::set_https_proxy);

    ClassDB::bind_method("query_string_from_dict", &HTTPClient::query_string_from_dict);

    // The properties below name their setters and getters by the strings bound above, so a renamed
    // method has to be changed in both places.
    const StringName cls = get_class_static();
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "blocking_mode_enabled"), "set_blocking_mode",
                          "is_blocking_mode_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "connection", PROPERTY_HINT_RESOURCE_TYPE, "StreamPeer", 0),
                          "set_connection", "get_connection");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "read_chunk_size", PROPERTY_HINT_RANGE, "256,16777216"),
                          "set_read_chunk_size", "get_read_chunk_size");

    // The index is the value that gets bound, so the names must follow the order of Method. The
    // loop includes METHOD_MAX, which needs a name of its own at the end.
    static const char *method_names[] = {"METHOD_GET",     "METHOD_HEAD",  "METHOD_POST",
                                         "METHOD_PUT",     "METHOD_DELETE", "METHOD_OPTIONS",
                                         "METHOD_TRACE",   "METHOD_CONNECT", "METHOD_PATCH",
                                         "METHOD_MAX"};
    for (int i = 0; i <= METHOD_MAX; i++) {
        ClassDB::bind_integer_constant(cls, "", method_names[i], i);
    }
    // Bound by index as well: the order must be that of Status, with STATUS_SSL_HANDSHAKE_ERROR as
    // the last value.
    static const char *status_names[] = {"STATUS_DISCONNECTED", "STATUS_RESOLVING",   "STATUS_CANT_RESOLVE",
                                         "STATUS_CONNECTING",   "STATUS_CANT_CONNECT", "STATUS_CONNECTED",
                                         "STATUS_REQUESTING",   "STATUS_BODY",         "STATUS_CONNECTION_ERROR",
                                         "STATUS_SSL_HANDSHAKE_ERROR"};
    for (int i = 0; i <= STATUS_SSL_HANDSHAKE_ERROR; i++) {
        ClassDB::bind_integer_constant(cls, "", status_names[i], i);
    }

    // Response codes have gaps, so name and value are stored in pairs instead of being counted.
    // The macro makes both from one identifier, which keeps them from drifting apart.
    static const struct {
        const char *name;
        int code;
    } codes[] = {
#define RESPONSE_CODE(m_name) {#m_name, m_name}
        RESPONSE_CODE(RESPONSE_CONTINUE),
        RESPONSE_CODE(RESPONSE_SWITCHING_PROTOCOLS),
        RESPONSE_CODE(RESPONSE_PROCESSING),
        RESPONSE_CODE(RESPONSE_OK),
        RESPONSE_CODE(RESPONSE_CREATED),
        RESPONSE_CODE(RESPONSE_ACCEPTED),
        RESPONSE_CODE(RESPONSE_NON_AUTHORITATIVE_INFORMATION),
        RESPONSE_CODE(RESPONSE_NO_CONTENT),
        RESPONSE_CODE(RESPONSE_RESET_CONTENT),
        RESPONSE_CODE(RESPONSE_PARTIAL_CONTENT),
        RESPONSE_CODE(RESPONSE_MULTI_STATUS),
        RESPONSE_CODE(RESPONSE_ALREADY_REPORTED),
        RESPONSE_CODE(RESPONSE_IM_USED),
        RESPONSE_CODE(RESPONSE_MULTIPLE_CHOICES),
        RESPONSE_CODE(RESPONSE_MOVED_PERMANENTLY),
        RESPONSE_CODE(RESPONSE_FOUND),
        RESPONSE_CODE(RESPONSE_SEE_OTHER),
        RESPONSE_CODE(RESPONSE_NOT_MODIFIED),
        RESPONSE_CODE(RESPONSE_USE_PROXY),
        RESPONSE_CODE(RESPONSE_SWITCH_PROXY),
        RESPONSE_CODE(RESPONSE_TEMPORARY_REDIRECT),
        RESPONSE_CODE(RESPONSE_PERMANENT_REDIRECT),
        RESPONSE_CODE(RESPONSE_BAD_REQUEST),
        RESPONSE_CODE(RESPONSE_UNAUTHORIZED),
        RESPONSE_CODE(RESPONSE_PAYMENT_REQUIRED),
        RESPONSE_CODE(RESPONSE_FORBIDDEN),
        RESPONSE_CODE(RESPONSE_NOT_FOUND),
        RESPONSE_CODE(RESPONSE_METHOD_NOT_ALLOWED),
        RESPONSE_CODE(RESPONSE_NOT_ACCEPTABLE),
        RESPONSE_CODE(RESPONSE_PROXY_AUTHENTICATION_REQUIRED),
        RESPONSE_CODE(RESPONSE_REQUEST_TIMEOUT),
        RESPONSE_CODE(RESPONSE_CONFLICT),
        RESPONSE_CODE(RESPONSE_GONE),
        RESPONSE_CODE(RESPONSE_LENGTH_REQUIRED),
        RESPONSE_CODE(RESPONSE_PRECONDITION_FAILED),
        RESPONSE_CODE(RESPONSE_REQUEST_ENTITY_TOO_LARGE),
        RESPONSE_CODE(RESPONSE_REQUEST_URI_TOO_LONG),
        RESPONSE_CODE(RESPONSE_UNSUPPORTED_MEDIA_TYPE),
        RESPONSE_CODE(RESPONSE_REQUESTED_RANGE_NOT_SATISFIABLE),
        RESPONSE_CODE(RESPONSE_EXPECTATION_FAILED),
        RESPONSE_CODE(RESPONSE_IM_A_TEAPOT),
        RESPONSE_CODE(RESPONSE_MISDIRECTED_REQUEST),
        RESPONSE_CODE(RESPONSE_UNPROCESSABLE_ENTITY),
        RESPONSE_CODE(RESPONSE_LOCKED),
        RESPONSE_CODE(RESPONSE_FAILED_DEPENDENCY),
        RESPONSE_CODE(RESPONSE_UPGRADE_REQUIRED),
        RESPONSE_CODE(RESPONSE_PRECONDITION_REQUIRED),
        RESPONSE_CODE(RESPONSE_TOO_MANY_REQUESTS),
        RESPONSE_CODE(RESPONSE_REQUEST_HEADER_FIELDS_TOO_LARGE),
        RESPONSE_CODE(RESPONSE_UNAVAILABLE_FOR_LEGAL_REASONS),
        RESPONSE_CODE(RESPONSE_INTERNAL_SERVER_ERROR),
        RESPONSE_CODE(RESPONSE_NOT_IMPLEMENTED),
        RESPONSE_CODE(RESPONSE_BAD_GATEWAY),
        RESPONSE_CODE(RESPONSE_SERVICE_UNAVAILABLE),
        RESPONSE_CODE(RESPONSE_GATEWAY_TIMEOUT),
        RESPONSE_CODE(RESPONSE_HTTP_VERSION_NOT_SUPPORTED),
        RESPONSE_CODE(RESPONSE_VARIANT_ALSO_NEGOTIATES),
        RESPONSE_CODE(RESPONSE_INSUFFICIENT_STORAGE),
        RESPONSE_CODE(RESPONSE_LOOP_DETECTED),
        RESPONSE_CODE(RESPONSE_NOT_EXTENDED),
        RESPONSE_CODE(RESPONSE_NETWORK_AUTH_REQUIRED),
#undef RESPONSE_CODE
    };
    for (const auto &c : codes) {
        ClassDB::bind_integer_constant(cls, "", c.name, c.code);
    }
}

HTTPClient::HTTPClient() {
    // Made once and reused for each connection; close and connect_to_host use it without a null
    // check.
    tcp_connection.instance();
}

HTTPClient::~HTTPClient() {
    // A pending resolver query would otherwise hold its slot for good.
    if (resolving != IP::RESOLVER_INVALID_ID && IP::get_singleton()) {
        IP::get_singleton()->erase_resolve_item(resolving);
    }
}
