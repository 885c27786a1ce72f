/*
 * Runs one HTTP exchange at a time for a scene node and reports its outcome through the
 * request_completed signal. request encodes text and passes it to request_raw, which parses the
 * URL, arms the timeout and starts the connection. _update_connection is then called again and
 * again, by the node's internal process step or by a worker thread, until it returns true.
 * Outcomes are queued with _defer_done, so that _request_done tears the exchange down through
 * cancel_request and then emits the signal on the main thread. The worker uses the client, body,
 * file and response fields without a lock, so cancel_request joins it before touching them.
 */
#include "scene/main/http_request.h"

#include "core/math/math_funcs.h"
#include "core/os/os.h"
#include "scene/main/timer.h"

// Sections: construction; starting and cancelling; the exchange step; script interface.

// -- Construction -----------------------------------------------------------------------------------

HTTPRequest::HTTPRequest() {
    client.instance();
    // The timer is a child node, so it counts only while this node is in the tree. Being one-shot,
    // it fires at most once for each request it is started for.
    timer = memnew(Timer);
    timer->set_one_shot(true);
    (void)timer->connect("timeout", this, "_timeout"); // reported by connect
    add_child(timer);
    // Zero means no timeout: request_raw starts the timer only for values above it.
    timeout = 0;
}

HTTPRequest::~HTTPRequest() {
    // Closing the download file and detaching a worker still attached are the holders' business.
    file.reset();
}

// -- Starting and cancelling ------------------------------------------------------------------------

Error HTTPRequest::_request() {
    return client->connect_to_host(host, port, use_tls, verify_host);
}

// Besides parsing, this resets the state of the exchange, including the redirect count.
// _handle_response, which calls it for an absolute redirect target, therefore has to put its own
// count back afterwards.
Error HTTPRequest::_parse_url(const String &p_url) {
    use_tls = false;
    request_path = "";
    port = 80;
    request_sent = false;
    have_response = false;
    body_len = -1;
    (void)body.resize(0); // emptying frees and never fails
    downloaded.store(0);
    redirections = 0;

    String scheme;
    Error err = p_url.parse_url(scheme, host, port, request_path);
    ERR_FAIL_COND_V_MSG(err != OK, err, "Error parsing URL: " + p_url + ".");

    // The scheme is compared together with its "://" and anything but these two is refused, so
    // use_tls is settled once this block is passed.
    if (scheme == "https://") {
        use_tls = true;
    } else if (scheme != "http://") {
        ERR_FAIL_V_MSG(ERR_INVALID_PARAMETER, "Invalid URL scheme: " + scheme + ".");
    }

    // A port of 0 after parsing stands for the scheme's default: 443 for https, 80 for http.
    if (port == 0) {
        port = use_tls ? 443 : 80;
    }
    // An HTTP request line needs a path, so a URL with only a host asks for the root.
    if (request_path.empty()) {
        request_path = "/";
    }
    return OK;
}

// Encodes the text body and leaves the rest to request_raw. The length is in bytes, not
// characters: "é" gives 2.
Error HTTPRequest::request(const String &p_url, const Vector<String> &p_custom_headers, bool p_ssl_validate_domain,
                           HTTPClient::Method p_method, const String &p_request_data) {
    // UTF-8 without the terminating zero.
    const CharString charstr = p_request_data.utf8();
    const size_t len = charstr.length();
    PoolByteArray raw_data;
    ERR_FAIL_COND_V(raw_data.resize(len) != OK, ERR_OUT_OF_MEMORY);
    // An empty body has nothing to copy. The block also ends the write access to raw_data before
    // the array is passed on.
    if (len > 0) {
        PoolByteArray::Write w = raw_data.write();
        memcpy(w.ptr(), charstr.ptr(), len);
    }
    return request_raw(p_url, p_custom_headers, p_ssl_validate_domain, p_method, raw_data);
}

// Errors returned from the checks and the URL parsing come without a signal. Once requesting is
// set, the outcome arrives through request_completed, unless cancel_request ends the exchange
// first.
Error HTTPRequest::request_raw(const String &p_url, const Vector<String> &p_custom_headers,
                               bool p_ssl_validate_domain, HTTPClient::Method p_method,
                               const PoolByteArray &p_request_data_raw) {
    // The timer and the internal process step both depend on the tree, so a request outside it
    // could neither advance nor time out.
    ERR_FAIL_COND_V(!is_inside_tree(), ERR_UNCONFIGURED);
    ERR_FAIL_COND_V_MSG(requesting, ERR_BUSY,
                        "HTTPRequest is processing a request. Wait for completion or cancel it before attempting a "
                        "new one.");

    method = p_method;

    Error err = _parse_url(p_url);
    if (err) {
        return err;
    }

    // Armed only for a URL that can be requested: a rejected one must not time out later.
    if (timeout > 0) {
        timer->stop();
        timer->start((float)timeout);
    }

    // Kept in members because they are used after this call returns: by the worker, by later steps
    // and again for each redirect.
    verify_host = p_ssl_validate_domain;
    request_headers = p_custom_headers;
    request_body = p_request_data_raw;

    requesting = true;

    if (use_threads.load()) {
        // Both flags are reset before the thread starts. A quit flag left over from an earlier
        // cancel would end the new worker's loop before its first step.
        thread_done.store(false);
        thread_request_quit.store(false);
        // The worker polls a non-blocking client: a blocking read would hold it inside one pass
        // while a silent server sends nothing, and cancel_request (the timeout, leaving the tree)
        // would wait for it for ever on the main thread.
        client->set_blocking_mode(false);
        thread.start(_thread_func, this);
        return OK;
    }

    client->set_blocking_mode(false);
    err = _request();
    if (err != OK) {
        // The caller gets the error and the signal both. requesting stays true until the queued
        // _request_done runs, so a new request made before then is answered with ERR_BUSY.
        _defer_done(RESULT_CANT_CONNECT, 0, PoolStringArray(), PoolByteArray());
        return ERR_CANT_CONNECT;
    }
    // From now on each internal process frame performs one step through _notification.
    set_process_internal(true);
    return OK;
}

// Body of the worker: connects, then steps the exchange until it finishes or is told to quit. It
// never emits the signal itself; results go through the deferred call, and the thread is joined
// when _request_done calls cancel_request.
void HTTPRequest::_thread_func(void *p_userdata) {
    HTTPRequest *hr = static_cast<HTTPRequest *>(p_userdata);

    const Error err = hr->_request();
    if (err != OK) {
        hr->_defer_done(RESULT_CANT_CONNECT, 0, PoolStringArray(), PoolByteArray());
    } else {
        // The quit flag is looked at between steps only, so a cancel waits for the step in
        // progress to end.
        while (!hr->thread_request_quit.load()) {
            if (hr->_update_connection()) {
                break;
            }
            // Gives the processor up briefly between polls instead of spinning.
            OS::get_singleton()->delay_usec(1);
        }
    }
    hr->thread_done.store(true);
}

// Ends the exchange without emitting anything; it serves callers who give up as well as
// _request_done and _timeout. The timer is stopped even when idle, and calling it with no request
// running does no harm.
void HTTPRequest::cancel_request() {
    timer->stop();

    if (!requesting) {
        return;
    }

    if (!use_threads.load()) {
        set_process_internal(false);
    } else {
        // Set before the join, as a worker with an unfinished exchange leaves its loop only on
        // this flag. The members below may be changed only after the join, since the worker uses
        // them unlocked.
        thread_request_quit.store(true);
        thread.wait_to_finish();
    }

    // Lets go of the download file before _request_done emits, so that a handler finds it closed.
    file.reset();
    client->close();
    (void)body.resize(0); // emptying frees and never fails
    have_response = false;
    response_code = -1;
    request_sent = false;
    // Cleared last, once everything is back in the idle state and a new request may start.
    requesting = false;
}

// The single way to report an outcome. Deferring makes it usable from the worker, and keeps
// cancel_request from joining the worker on the worker itself.
void HTTPRequest::_defer_done(int p_status, int p_code, const PoolStringArray &p_headers,
                              const PoolByteArray &p_data) {
    call_deferred("_request_done", p_status, p_code, p_headers, p_data);
}

void HTTPRequest::_request_done(int p_status, int p_code, const PoolStringArray &p_headers,
                                const PoolByteArray &p_data) {
    // The teardown comes before the signal, so a handler may start the next request directly:
    // requesting is already false.
    cancel_request();
    // Failed targets are reported by the emission.
    (void)emit_signal("request_completed", p_status, p_code, p_headers, p_data);
}

// Stops the exchange first, then reports it through the same deferred path as the other outcomes.
// Code 0 and the empty arrays say that no response is delivered, even if part of one had arrived.
void HTTPRequest::_timeout() {
    cancel_request();
    _defer_done(RESULT_TIMEOUT, 0, PoolStringArray(), PoolByteArray());
}

void HTTPRequest::_notification(int p_what) {
    if (p_what == NOTIFICATION_INTERNAL_PROCESS) {
        // With a worker running, stepping here as well would drive the client from two threads.
        if (use_threads.load()) {
            return;
        }
        if (_update_connection()) {
            // A finished exchange must not be stepped again before _request_done runs, or it would
            // queue a second result.
            set_process_internal(false);
        }
    }
    // Leaving the tree drops the request silently: cancel_request emits no signal.
    if (p_what == NOTIFICATION_EXIT_TREE && requesting) {
        cancel_request();
    }
}

// -- The exchange step ------------------------------------------------------------------------------

namespace {

// The header's name, lower case, without the colon; empty for a line without one.
String _header_name(const String &p_line) {
    // "Cookie: a=1" gives "cookie", so the comparison in _handle_response does not depend on case
    // or on spaces around the name.
    const int colon = p_line.find(":");
    return colon < 0 ? String() : p_line.substr(0, colon).strip_edges().to_lower();
}

} // namespace

// Takes in the response head and follows redirects. True means the caller must return *r_ret at
// once: true after a result was queued, false after a redirect was started. False means the
// response is to be processed as it is, and *r_ret is then left unset.
bool HTTPRequest::_handle_response(bool *r_ret) {
    if (!client->has_response()) {
        _defer_done(RESULT_NO_RESPONSE, 0, PoolStringArray(), PoolByteArray());
        *r_ret = true;
        return true;
    }

    have_response = true;
    response_code = client->get_response_code();
    response_headers = client->get_response_headers();
    downloaded.store(0);

    // Only these two codes are followed. Any other one, error codes included, goes on as an
    // ordinary response.
    if (response_code != 301 && response_code != 302) {
        return false;
    }
    // redirections counts those already followed. With a limit of 2 the third redirect is refused
    // (2 >= 2), with 0 the first one; a negative limit allows any number.
    if (max_redirects >= 0 && redirections >= max_redirects) {
        _defer_done(RESULT_REDIRECT_LIMIT_REACHED, response_code, response_headers, PoolByteArray());
        *r_ret = true;
        return true;
    }

    // The last "Location:" line wins.
    String new_request;
    for (int i = 0; i < response_headers.size(); i++) {
        const String line = response_headers[i];
        if (line.to_lower().begins_with("location: ")) {
            // "location:" is 9 characters long, so "Location: /new" leaves " /new", and stripping
            // gives "/new". The original line is cut, not the lower-cased copy, because paths can
            // depend on case.
            new_request = line.substr(9, line.length()).strip_edges();
        }
    }
    // A redirect code without a target cannot be followed and is handed on as the final response.
    if (new_request.empty()) {
        return false;
    }

    client->close();
    // Worked out before _parse_url, which sets redirections to 0; without this the limit would
    // never be reached. The old host, port and TLS flag are saved for the same reason.
    const int new_redirs = redirections + 1;
    const String old_host = host;
    const int old_port = port;
    const bool old_tls = use_tls;
    if (new_request.begins_with("http")) {
        // A rejected target leaves the fields as the failed parse left them; the connection
        // start below decides.
        (void)_parse_url(new_request);
    } else {
        // A target without a scheme replaces the path alone; host, port and TLS stay as they were.
        request_path = new_request;
    }

    // Credentials are the original server's: they do not follow the request elsewhere.
    if (host != old_host || port != old_port || use_tls != old_tls) {
        Vector<String> kept;
        for (int i = 0; i < request_headers.size(); i++) {
            const String name = _header_name(request_headers[i]);
            if (name == "authorization" || name == "cookie") {
                continue;
            }
            kept.push_back(request_headers[i]);
        }
        request_headers = kept;
    }

    if (_request() != OK) {
        return false;
    }
    // The new connection has neither sent its request nor received a head. Clearing these flags
    // makes the next steps send the request again and read the new response from its start.
    request_sent = false;
    have_response = false;
    body_len = -1;
    (void)body.resize(0); // emptying frees and never fails
    downloaded.store(0);
    redirections = new_redirs;
    *r_ret = false;
    return true;
}

// Performs one step according to the client's state. True means the exchange is over and one
// result has been queued; false asks for another step. Only one thread may call it during an
// exchange.
bool HTTPRequest::_update_connection() {
    switch (client->get_status()) {
        // The connection was started before the first step, so finding the client disconnected
        // here means it was not established or did not last. The body phase handles a normal close
        // itself, before this case can see it.
        case HTTPClient::STATUS_DISCONNECTED: {
            _defer_done(RESULT_CANT_CONNECT, 0, PoolStringArray(), PoolByteArray());
            return true;
        }
        case HTTPClient::STATUS_RESOLVING:
        case HTTPClient::STATUS_CONNECTING:
        case HTTPClient::STATUS_REQUESTING: {
            (void)client->poll();
            return false;
        }
        case HTTPClient::STATUS_CANT_RESOLVE: {
            _defer_done(RESULT_CANT_RESOLVE, 0, PoolStringArray(), PoolByteArray());
            return true;
        }
        case HTTPClient::STATUS_CANT_CONNECT: {
            _defer_done(RESULT_CANT_CONNECT, 0, PoolStringArray(), PoolByteArray());
            return true;
        }
        case HTTPClient::STATUS_CONNECTED: {
            // This state is met twice: before the request is sent, and again after the response.
            // request_sent tells the two apart.
            if (request_sent) {
                if (!have_response) {
                    // Back to connected after the head, with no body phase.
                    bool ret_value;
                    if (_handle_response(&ret_value)) {
                        return ret_value;
                    }
                    _defer_done(RESULT_SUCCESS, response_code, response_headers, PoolByteArray());
                    return true;
                }
                if (body_len < 0) {
                    // A chunked body, now complete.
                    _defer_done(RESULT_SUCCESS, response_code, response_headers, body);
                    return true;
                }
                // Back to connected before the announced length arrived.
                _defer_done(RESULT_CHUNKED_BODY_SIZE_MISMATCH, response_code, response_headers, PoolByteArray());
                return true;
            }
            if (client->request_raw(method, request_path, request_headers, request_body) != OK) {
                _defer_done(RESULT_CONNECTION_ERROR, 0, PoolStringArray(), PoolByteArray());
                return true;
            }
            // Keeps the request from being sent again in the following steps; a redirect clears
            // the flag for its new connection.
            request_sent = true;
            return false;
        }
        case HTTPClient::STATUS_BODY: {
            // The head is processed once, in the first step of the body phase; later steps go
            // straight to reading.
            if (!have_response) {
                bool ret_value;
                if (_handle_response(&ret_value)) {
                    return ret_value;
                }
                // No bytes will follow an announced length of 0, so the exchange ends here and no
                // download file is opened. A chunked response is excluded because its size is not
                // known from the head.
                if (!client->is_response_chunked() && client->get_response_body_length() == 0) {
                    _defer_done(RESULT_SUCCESS, response_code, response_headers, PoolByteArray());
                    return true;
                }

                body_len = client->get_response_body_length();
                // Refuses an announced size before reading any of it: with a limit of 1000, a
                // length of 5000 fails here. An unannounced length, -1, passes and is held to the
                // limit while reading.
                if (body_size_limit >= 0 && body_len > body_size_limit) {
                    _defer_done(RESULT_BODY_SIZE_LIMIT_EXCEEDED, response_code, response_headers, PoolByteArray());
                    return true;
                }

                // Opened only now, so redirects, empty responses and refused sizes leave an
                // existing file untouched.
                if (!download_file.empty()) {
                    file = FileAccess::open(download_file, FileAccess::WRITE);
                    if (!file) {
                        _defer_done(RESULT_DOWNLOAD_FILE_CANT_OPEN, response_code, response_headers,
                                    PoolByteArray());
                        return true;
                    }
                }
            }

            (void)client->poll();
            if (client->get_status() != HTTPClient::STATUS_BODY) {
                // Without this test the next step would meet the disconnected state and report
                // RESULT_CANT_CONNECT for a complete body.
                if (body_len < 0 && client->get_status() == HTTPClient::STATUS_DISCONNECTED) {
                    // The poll met the close that ends a body of no announced length, after its
                    // last byte was read.
                    _defer_done(RESULT_SUCCESS, response_code, response_headers, body);
                    return true;
                }
                // Whatever other state the poll led to is dealt with by its own case in the next
                // step.
                return false;
            }

            const PoolByteArray chunk = client->read_response_body_chunk();
            if (chunk.size()) {
                downloaded.fetch_add(chunk.size());
                // Data written to the file is not kept in body, so a successful download to a file
                // delivers an empty body with the signal.
                if (file) {
                    PoolByteArray::Read r = chunk.read();
                    file->store_buffer(r.ptr(), chunk.size());
                    // Tested after each chunk, so that a full disk, for instance, ends the
                    // exchange early instead of leaving a short file reported as success.
                    if (file->get_error() != OK) {
                        _defer_done(RESULT_DOWNLOAD_FILE_WRITE_ERROR, response_code, response_headers,
                                    PoolByteArray());
                        return true;
                    }
                } else {
                    body.append_array(chunk);
                }
            }

            // Covers bodies whose length was not announced. A limit of 1000 lets exactly 1000
            // bytes through and fails at 1001; as the test follows each chunk, the count exceeds
            // the limit by no more than one chunk.
            if (body_size_limit >= 0 && downloaded.load() > body_size_limit) {
                _defer_done(RESULT_BODY_SIZE_LIMIT_EXCEEDED, response_code, response_headers, PoolByteArray());
                return true;
            }

            if (body_len >= 0) {
                // With a length of 10, chunks of 4 and 6 bytes finish the exchange at the second
                // one, without waiting for the server to close the connection.
                if (downloaded.load() == body_len) {
                    _defer_done(RESULT_SUCCESS, response_code, response_headers, body);
                    return true;
                }
            } else if (client->get_status() == HTTPClient::STATUS_DISCONNECTED) {
                // The server closed the connection to end a body of no announced length.
                _defer_done(RESULT_SUCCESS, response_code, response_headers, body);
                return true;
            }
            return false;
        }
        case HTTPClient::STATUS_CONNECTION_ERROR: {
            _defer_done(RESULT_CONNECTION_ERROR, 0, PoolStringArray(), PoolByteArray());
            return true;
        }
        case HTTPClient::STATUS_SSL_HANDSHAKE_ERROR: {
            _defer_done(RESULT_SSL_HANDSHAKE_ERROR, 0, PoolStringArray(), PoolByteArray());
            return true;
        }
    }
    ERR_FAIL_V(false);
}

// -- Script interface -------------------------------------------------------------------------------

HTTPClient::Status HTTPRequest::get_http_client_status() const {
    return client->get_status();
}

// cancel_request uses this flag to choose between joining the worker and stopping the process
// step, so it must keep its value from the start of a request to its teardown.
void HTTPRequest::set_use_threads(bool p_use) {
    ERR_FAIL_COND(get_http_client_status() != HTTPClient::STATUS_DISCONNECTED);
    // The client is still disconnected before a worker's first step: the request itself says.
    ERR_FAIL_COND_MSG(requesting, "Can't change the threading mode while a request runs.");
    use_threads.store(p_use);
}

void HTTPRequest::set_download_file(const String &p_file) {
    ERR_FAIL_COND(get_http_client_status() != HTTPClient::STATUS_DISCONNECTED);
    download_file = p_file;
}

void HTTPRequest::set_download_chunk_size(int p_chunk_size) {
    ERR_FAIL_COND(get_http_client_status() != HTTPClient::STATUS_DISCONNECTED);
    client->set_read_chunk_size(p_chunk_size);
}

int HTTPRequest::get_download_chunk_size() const {
    return client->get_read_chunk_size();
}

// A negative value turns off both size checks, as they require a limit of at least 0. The steps
// read the value without a lock, which is why an open connection blocks the change.
void HTTPRequest::set_body_size_limit(int64_t p_bytes) {
    ERR_FAIL_COND(get_http_client_status() != HTTPClient::STATUS_DISCONNECTED);
    body_size_limit = p_bytes;
}

void HTTPRequest::set_timeout(double p_timeout) {
    // Values close to zero, tiny negative ones included, become exactly 0 and switch the timeout
    // off. Other negative values are refused and the previous timeout stays. A change applies from
    // the next request, since the timer is started there.
    if (Math::is_zero_approx(p_timeout)) {
        timeout = 0;
        return;
    }
    ERR_FAIL_COND(p_timeout < 0.0);
    timeout = p_timeout;
}

void HTTPRequest::set_http_proxy(const String &p_host, int p_port) {
    client->set_http_proxy(p_host, p_port);
}

void HTTPRequest::set_https_proxy(const String &p_host, int p_port) {
    client->set_https_proxy(p_host, p_port);
}

void HTTPRequest::_bind_methods() {
    ClassDB::bind_method("request_raw", &HTTPRequest::request_raw, Vector<String>(), true, HTTPClient::METHOD_GET,
                         PoolByteArray());
    ClassDB::bind_method("request", &HTTPRequest::request, Vector<String>(), true, HTTPClient::METHOD_GET,
                         String());
    ClassDB::bind_method("cancel_request", &HTTPRequest::cancel_request);
    ClassDB::bind_method("get_http_client_status", &HTTPRequest::get_http_client_status);
    ClassDB::bind_method("set_use_threads", &HTTPRequest::set_use_threads);
    ClassDB::bind_method("is_using_threads", &HTTPRequest::is_using_threads);
    ClassDB::bind_method("set_body_size_limit", &HTTPRequest::set_body_size_limit);
    ClassDB::bind_method("get_body_size_limit", &HTTPRequest::get_body_size_limit);
    ClassDB::bind_method("set_max_redirects", &HTTPRequest::set_max_redirects);
    ClassDB::bind_method("get_max_redirects", &HTTPRequest::get_max_redirects);
    ClassDB::bind_method("set_download_file", &HTTPRequest::set_download_file);
    ClassDB::bind_method("get_download_file", &HTTPRequest::get_download_file);
    ClassDB::bind_method("get_downloaded_bytes", &HTTPRequest::get_downloaded_bytes);
    ClassDB::bind_method("get_body_size", &HTTPRequest::get_body_size);
    ClassDB::bind_method("_redirect_request", &HTTPRequest::_redirect_request);
    // Called by name from _defer_done, so it has to stay bound under exactly this name; the same
    // holds for _timeout below, which the timer's signal is connected to.
    ClassDB::bind_method("_request_done", &HTTPRequest::_request_done);
    ClassDB::bind_method("set_timeout", &HTTPRequest::set_timeout);
    ClassDB::bind_method("get_timeout", &HTTPRequest::get_timeout);
    ClassDB::bind_method("set_download_chunk_size", &HTTPRequest::set_download_chunk_size);
    ClassDB::bind_method("get_download_chunk_size", &HTTPRequest::get_download_chunk_size);
    ClassDB::bind_method("set_http_proxy", &HTTPRequest::set_http_proxy);
    ClassDB::bind_method("set_https_proxy", &HTTPRequest::set_https_proxy);
    ClassDB::bind_method("_timeout", &HTTPRequest::_timeout);

    const StringName cls = "HTTPRequest";
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "download_file", PROPERTY_HINT_FILE), "set_download_file",
                          "get_download_file");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "download_chunk_size", PROPERTY_HINT_RANGE, "256,16777216"),
                          "set_download_chunk_size", "get_download_chunk_size");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "use_threads"), "set_use_threads", "is_using_threads");
    // The -1 at the low end of the range means no limit, here and for max_redirects.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "body_size_limit", PROPERTY_HINT_RANGE, "-1,2000000000"),
                          "set_body_size_limit", "get_body_size_limit");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "max_redirects", PROPERTY_HINT_RANGE, "-1,64"),
                          "set_max_redirects", "get_max_redirects");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "timeout", PROPERTY_HINT_RANGE, "0,3600,0.1,or_greater"),
                          "set_timeout", "get_timeout");

    // The arguments must keep the order in which _request_done emits them.
    ClassDB::add_signal(cls, MethodInfo("request_completed", PropertyInfo(Variant::INT, "result"),
                                        PropertyInfo(Variant::INT, "response_code"),
                                        PropertyInfo(Variant::POOL_STRING_ARRAY, "headers"),
                                        PropertyInfo(Variant::POOL_BYTE_ARRAY, "body")));

    // Makes the result codes available to scripts by name; a newly added code needs a row here as
    // well.
    const struct {
        const char *name;
        int value;
    } results[] = {
        {"RESULT_SUCCESS", RESULT_SUCCESS},
        {"RESULT_CHUNKED_BODY_SIZE_MISMATCH", RESULT_CHUNKED_BODY_SIZE_MISMATCH},
        {"RESULT_CANT_CONNECT", RESULT_CANT_CONNECT},
        {"RESULT_CANT_RESOLVE", RESULT_CANT_RESOLVE},
        {"RESULT_CONNECTION_ERROR", RESULT_CONNECTION_ERROR},
        {"RESULT_SSL_HANDSHAKE_ERROR", RESULT_SSL_HANDSHAKE_ERROR},
        {"RESULT_NO_RESPONSE", RESULT_NO_RESPONSE},
        {"RESULT_BODY_SIZE_LIMIT_EXCEEDED", RESULT_BODY_SIZE_LIMIT_EXCEEDED},
        {"RESULT_REQUEST_FAILED", RESULT_REQUEST_FAILED},
        {"RESULT_DOWNLOAD_FILE_CANT_OPEN", RESULT_DOWNLOAD_FILE_CANT_OPEN},
        {"RESULT_DOWNLOAD_FILE_WRITE_ERROR", RESULT_DOWNLOAD_FILE_WRITE_ERROR},
        {"RESULT_REDIRECT_LIMIT_REACHED", RESULT_REDIRECT_LIMIT_REACHED},
        {"RESULT_TIMEOUT", RESULT_TIMEOUT},
    };
    for (const auto &result : results) {
        ClassDB::bind_integer_constant(cls, StringName(), result.name, result.value);
    }
}
