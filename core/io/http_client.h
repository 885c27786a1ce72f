#ifndef VEXEL_HTTP_CLIENT_H
#define VEXEL_HTTP_CLIENT_H

// A low-level HTTP/1.1 client: one connection to one server, one request at a time, driven by the
// caller's polling. connect_to_host (or set_connection), poll until STATUS_CONNECTED; then per request:
// request/request_raw, poll until the status leaves STATUS_REQUESTING, and in STATUS_BODY
// read_response_body_chunk (polling between reads) until the status leaves STATUS_BODY. Plain
// requests may go through an HTTP proxy.
//
// What a server sends is bounded: the response head and the trailer of a chunked body to
// MAX_RESPONSE_HEAD_SIZE bytes each (so one poll reads a bounded amount), a chunk to 16 MiB;
// a negative Content-Length is a broken response. Header lines and request targets holding CR or LF
// are refused, so a caller's text cannot add lines to the request.

#include <atomic>

#include "core/io/ip.h"
#include "core/io/stream_peer.h"
#include "core/io/stream_peer_tcp.h"

class HTTPClient : public Reference {
    VXCLASS(HTTPClient, Reference);

public:
    enum ResponseCode : int {
        RESPONSE_CONTINUE = 100,
        RESPONSE_SWITCHING_PROTOCOLS = 101,
        RESPONSE_PROCESSING = 102,
        RESPONSE_OK = 200,
        RESPONSE_CREATED = 201,
        RESPONSE_ACCEPTED = 202,
        RESPONSE_NON_AUTHORITATIVE_INFORMATION = 203,
        RESPONSE_NO_CONTENT = 204,
        RESPONSE_RESET_CONTENT = 205,
        RESPONSE_PARTIAL_CONTENT = 206,
        RESPONSE_MULTI_STATUS = 207,
        RESPONSE_ALREADY_REPORTED = 208,
        RESPONSE_IM_USED = 226,
        RESPONSE_MULTIPLE_CHOICES = 300,
        RESPONSE_MOVED_PERMANENTLY = 301,
        RESPONSE_FOUND = 302,
        RESPONSE_SEE_OTHER = 303,
        RESPONSE_NOT_MODIFIED = 304,
        RESPONSE_USE_PROXY = 305,
        RESPONSE_SWITCH_PROXY = 306,
        RESPONSE_TEMPORARY_REDIRECT = 307,
        RESPONSE_PERMANENT_REDIRECT = 308,
        RESPONSE_BAD_REQUEST = 400,
        RESPONSE_UNAUTHORIZED = 401,
        RESPONSE_PAYMENT_REQUIRED = 402,
        RESPONSE_FORBIDDEN = 403,
        RESPONSE_NOT_FOUND = 404,
        RESPONSE_METHOD_NOT_ALLOWED = 405,
        RESPONSE_NOT_ACCEPTABLE = 406,
        RESPONSE_PROXY_AUTHENTICATION_REQUIRED = 407,
        RESPONSE_REQUEST_TIMEOUT = 408,
        RESPONSE_CONFLICT = 409,
        RESPONSE_GONE = 410,
        RESPONSE_LENGTH_REQUIRED = 411,
        RESPONSE_PRECONDITION_FAILED = 412,
        RESPONSE_REQUEST_ENTITY_TOO_LARGE = 413,
        RESPONSE_REQUEST_URI_TOO_LONG = 414,
        RESPONSE_UNSUPPORTED_MEDIA_TYPE = 415,
        RESPONSE_REQUESTED_RANGE_NOT_SATISFIABLE = 416,
        RESPONSE_EXPECTATION_FAILED = 417,
        RESPONSE_IM_A_TEAPOT = 418,
        RESPONSE_MISDIRECTED_REQUEST = 421,
        RESPONSE_UNPROCESSABLE_ENTITY = 422,
        RESPONSE_LOCKED = 423,
        RESPONSE_FAILED_DEPENDENCY = 424,
        RESPONSE_UPGRADE_REQUIRED = 426,
        RESPONSE_PRECONDITION_REQUIRED = 428,
        RESPONSE_TOO_MANY_REQUESTS = 429,
        RESPONSE_REQUEST_HEADER_FIELDS_TOO_LARGE = 431,
        RESPONSE_UNAVAILABLE_FOR_LEGAL_REASONS = 451,
        RESPONSE_INTERNAL_SERVER_ERROR = 500,
        RESPONSE_NOT_IMPLEMENTED = 501,
        RESPONSE_BAD_GATEWAY = 502,
        RESPONSE_SERVICE_UNAVAILABLE = 503,
        RESPONSE_GATEWAY_TIMEOUT = 504,
        RESPONSE_HTTP_VERSION_NOT_SUPPORTED = 505,
        RESPONSE_VARIANT_ALSO_NEGOTIATES = 506,
        RESPONSE_INSUFFICIENT_STORAGE = 507,
        RESPONSE_LOOP_DETECTED = 508,
        RESPONSE_NOT_EXTENDED = 510,
        RESPONSE_NETWORK_AUTH_REQUIRED = 511,
    };

    enum Method : int {
        METHOD_GET,
        METHOD_HEAD,
        METHOD_POST,
        METHOD_PUT,
        METHOD_DELETE,
        METHOD_OPTIONS,
        METHOD_TRACE,
        METHOD_CONNECT,
        METHOD_PATCH,
        METHOD_MAX,
    };

    enum Status : int {
        STATUS_DISCONNECTED,
        STATUS_RESOLVING,
        STATUS_CANT_RESOLVE,
        STATUS_CONNECTING,
        STATUS_CANT_CONNECT,
        STATUS_CONNECTED,
        STATUS_REQUESTING,
        STATUS_BODY,
        STATUS_CONNECTION_ERROR,
        STATUS_SSL_HANDSHAKE_ERROR,
    };

    enum {
        HOST_MIN_LEN = 4,
        // A response head longer than this is a broken or hostile response.
        MAX_RESPONSE_HEAD_SIZE = 16384,
        MAX_CHUNK_SIZE = 1 << 24,
    };

private:
    static const char *_methods[METHOD_MAX];

    // Atomic: an HTTPRequest's worker drives the client while the main thread may read the status.
    std::atomic<Status> status{STATUS_DISCONNECTED};
    IP::ResolverID resolving = IP::RESOLVER_INVALID_ID;
    Array ip_candidates;
    int conn_port = -1; // the server the requests are meant for
    String conn_host;
    int server_port = -1; // where the TCP connection goes: the server or a proxy
    String server_host;
    int http_proxy_port = -1; // -1: no proxy
    String http_proxy_host;
    int https_proxy_port = -1;
    String https_proxy_host;
    bool ssl = false;
    bool ssl_verify_host = false;
    bool blocking = false;
    bool handshaking = false;
    bool head_request = false;

    Vector<uint8_t> response_str; // the response head so far
    bool chunked = false;
    Vector<uint8_t> chunk;
    int chunk_left = 0; // bytes of the current chunk still to read, its CR LF included
    bool chunk_trailer_part = false;
    int trailer_size = 0; // bytes of the trailer read so far; bounded like the head
    int64_t body_size = -1; // -1: none announced
    int64_t body_left = 0;
    bool read_until_eof = false;

    Ref<StreamPeerTCP> tcp_connection;
    Ref<StreamPeer> connection;
    Ref<HTTPClient> proxy_client; // negotiates the tunnel through an HTTPS proxy

    int response_num = 0;
    Vector<String> response_headers;
    int read_chunk_size = 65536; // 256 to 16 MiB

    Error _get_http_data(uint8_t *p_buffer, int p_bytes, int &r_received);
    Error _request(Method p_method, const String &p_url, const Vector<String> &p_headers, const uint8_t *p_body,
                   int p_body_size);
    // Reads what has arrived of the response head; on the last byte parses it.
    Error _poll_response_head();
    Error _poll_tls_or_tunnel();
    PoolByteArray _read_chunked_body();

    static bool _check_request_url(Method p_method, const String &p_url);

protected:
    static void _bind_methods();

public:
    Error connect_to_host(const String &p_host, int p_port = -1, bool p_ssl = false, bool p_verify_host = true);

    // Takes an already connected stream; refuses a null one.
    void set_connection(const Ref<StreamPeer> &p_connection);
    Ref<StreamPeer> get_connection() const;

    Error request_raw(Method p_method, const String &p_url, const Vector<String> &p_headers,
                      const PoolByteArray &p_body);
    Error request(Method p_method, const String &p_url, const Vector<String> &p_headers,
                  const String &p_body = String());

    void close();

    bool has_response() const;
    bool is_response_chunked() const;
    int get_response_code() const;
    // Both hand the header lines out once.
    PoolStringArray get_response_headers();
    Dictionary get_response_headers_as_dictionary();
    int64_t get_response_body_length() const;

    PoolByteArray read_response_body_chunk();

    void set_blocking_mode(bool p_enable);
    bool is_blocking_mode_enabled() const;

    void set_read_chunk_size(int p_size);
    int get_read_chunk_size() const;

    Status get_status() const;
    Error poll();

    void set_http_proxy(const String &p_host, int p_port);
    void set_https_proxy(const String &p_host, int p_port);

    String query_string_from_dict(const Dictionary &p_dict);

    HTTPClient();
    ~HTTPClient() override;
};

VARIANT_ENUM_CAST(HTTPClient::ResponseCode)
VARIANT_ENUM_CAST(HTTPClient::Method)
VARIANT_ENUM_CAST(HTTPClient::Status)

#endif // VEXEL_HTTP_CLIENT_H
