#ifndef VEXEL_HTTP_REQUEST_H
#define VEXEL_HTTP_REQUEST_H

// HTTPRequest: a node that performs one HTTP(S) request at a time through an HTTPClient of its own
// and reports every outcome through "request_completed" (result, response code, headers, body).
// It follows 301/302 redirects, can cap the body, write it to a file, and give up after a timeout.
// The exchange runs one step per idle frame (internal processing), or on a worker thread of its
// own when use_threads is set.
//
// Every outcome reaches the main thread as a deferred call of _request_done: the signal is always
// emitted at a message-queue flush, with the node idle again.
//
// Redirects to another host, port or scheme drop the caller's Authorization and Cookie headers,
// so credentials never travel to a server they were not meant for. Body sizes and counts are
// 64-bit.
//
// Threads: with use_threads the worker runs the exchange and touches only the exchange fields, the
// client and the download file; the main thread reads the counters and may cancel, which waits for
// the worker.

#include <atomic>

#include "core/io/file_access.h"
#include "core/io/http_client.h"
#include "core/os/thread.h"
#include "scene/main/node.h"

class Timer;

class HTTPRequest : public Node {
    VXCLASS(HTTPRequest, Node);

public:
    enum Result : int {
        RESULT_SUCCESS = 0,
        RESULT_CHUNKED_BODY_SIZE_MISMATCH = 1,
        RESULT_CANT_CONNECT = 2,
        RESULT_CANT_RESOLVE = 3,
        RESULT_CONNECTION_ERROR = 4,
        RESULT_SSL_HANDSHAKE_ERROR = 5,
        RESULT_NO_RESPONSE = 6,
        RESULT_BODY_SIZE_LIMIT_EXCEEDED = 7,
        RESULT_REQUEST_FAILED = 8, // never produced; for scripts
        RESULT_DOWNLOAD_FILE_CANT_OPEN = 9,
        RESULT_DOWNLOAD_FILE_WRITE_ERROR = 10,
        RESULT_REDIRECT_LIMIT_REACHED = 11,
        RESULT_TIMEOUT = 12,
    };

private:
    bool requesting = false; // a request is under way (until its outcome runs, or a cancel)

    String request_path; // path and query of the request line; "/" when the URL has none
    String host;         // lower case
    int port = 80;
    Vector<String> request_headers;
    bool verify_host = false;
    bool use_tls = false;
    HTTPClient::Method method = HTTPClient::METHOD_GET;
    PoolByteArray request_body;

    bool request_sent = false; // handed to the client on the current connection
    Ref<HTTPClient> client;
    PoolByteArray body;
    std::atomic<bool> use_threads{false};

    bool have_response = false; // the current exchange's code and headers were taken
    int response_code = 0;
    PoolStringArray response_headers;

    String download_file; // empty: the body goes to `body`
    FileAccessRef file;   // the open download file

    int64_t body_len = -1;                    // announced body length; -1 when none
    std::atomic<int64_t> downloaded{0};       // body bytes of the current exchange
    int64_t body_size_limit = -1;             // negative: no limit

    int redirections = 0;
    int max_redirects = 8; // negative: no limit

    double timeout = 0; // seconds for a whole request; 0: none

    std::atomic<bool> thread_done{false};
    std::atomic<bool> thread_request_quit{false};
    Thread thread;

    Timer *timer = nullptr; // a child; one-shot

    Error _parse_url(const String &p_url);
    Error _request();
    bool _update_connection();
    bool _handle_response(bool *r_ret);
    void _defer_done(int p_status, int p_code, const PoolStringArray &p_headers, const PoolByteArray &p_data);
    void _timeout();
    void _redirect_request(const String &p_new_url) { (void)p_new_url; }
    static void _thread_func(void *p_userdata);

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    // Starts a request: ERR_UNCONFIGURED outside the tree, ERR_BUSY while one is under way,
    // ERR_INVALID_PARAMETER for a URL that is not http(s); ERR_CANT_CONNECT when the connection
    // cannot start (polling mode; the signal follows as well).
    Error request(const String &p_url, const Vector<String> &p_custom_headers = Vector<String>(),
                  bool p_ssl_validate_domain = true, HTTPClient::Method p_method = HTTPClient::METHOD_GET,
                  const String &p_request_data = "");
    Error request_raw(const String &p_url, const Vector<String> &p_custom_headers = Vector<String>(),
                      bool p_ssl_validate_domain = true, HTTPClient::Method p_method = HTTPClient::METHOD_GET,
                      const PoolByteArray &p_request_data_raw = PoolByteArray());
    // Stops the request without a signal.
    void cancel_request();
    HTTPClient::Status get_http_client_status() const;

    // The guarded setters refuse while a request runs.
    void set_use_threads(bool p_use);
    bool is_using_threads() const { return use_threads.load(); }
    void set_download_file(const String &p_file);
    String get_download_file() const { return download_file; }
    void set_download_chunk_size(int p_chunk_size);
    int get_download_chunk_size() const;
    void set_body_size_limit(int64_t p_bytes);
    int64_t get_body_size_limit() const { return body_size_limit; }
    void set_max_redirects(int p_max) { max_redirects = p_max; }
    int get_max_redirects() const { return max_redirects; }
    int64_t get_downloaded_bytes() const { return downloaded.load(); }
    int64_t get_body_size() const { return body_len; }
    // Seconds; within 0.00001 of 0 means none, negative values are refused.
    void set_timeout(double p_timeout);
    double get_timeout() const { return timeout; }
    void set_http_proxy(const String &p_host, int p_port);
    void set_https_proxy(const String &p_host, int p_port);

    // The deferred end of every request: cancels what is left, then emits "request_completed".
    void _request_done(int p_status, int p_code, const PoolStringArray &p_headers, const PoolByteArray &p_data);

    HTTPRequest();
    ~HTTPRequest() override;
};

VARIANT_ENUM_CAST(HTTPRequest::Result);

#endif // VEXEL_HTTP_REQUEST_H
