/*
 * Drives the HTTP client over an in-memory stream, so no socket is needed. A request is compared
 * byte for byte with what the client wrote to the stream; a response is fed in as text, polled
 * until its head is read, and its body then taken chunk by chunk. The client's status ties these
 * steps together: connected, requesting, body, then connected again, disconnected or in error.
 * Tests that need a clean client partway through call SetUp again.
 */
#include "core/io/http_client.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/core/io/fed_stream.h"
#include "tests/test_utils/report_counter.h"

// The HTTP client over an in-memory stream: the exact request bytes and the response readers.

namespace {

class HTTPClientTest : public testing::Test {
protected:
    Ref<HTTPClient> client;
    Ref<FedStream> stream;

    // Replaces both objects, so it can be called within a test to drop a failed connection. Giving
    // the client a stream makes it connected at once, without dialling a host.
    void SetUp() override {
        client.instance();
        stream.instance();
        client->set_connection(stream);
        ASSERT_EQ(client->get_status(), HTTPClient::STATUS_CONNECTED);
    }

    // Sends a GET and feeds p_response; polls until the head is read.
    void get(const std::string &p_response, HTTPClient::Method p_method = HTTPClient::METHOD_GET) {
        ASSERT_EQ(client->request(p_method, "/x", Vector<String>()), OK);
        stream->feed(p_response);
        // A complete head ends the loop through the status change. The limit of 10 polls keeps a
        // head that never completes from hanging the test.
        for (int i = 0; i < 10 && client->get_status() == HTTPClient::STATUS_REQUESTING; i++) {
            ASSERT_EQ(client->poll(), OK);
        }
    }

    std::string body_chunk() {
        const PoolByteArray chunk = client->read_response_body_chunk();
        // The read access has to stay alive while the bytes are copied into the string.
        PoolByteArray::Read r = chunk.read();
        return std::string((const char *)r.ptr(), chunk.size());
    }

    std::string whole_body() {
        std::string body;
        // Goes by the status and not by an empty chunk, since an empty read can come before the
        // body is over. The limit of 100 reads ends the loop if the status never changes.
        for (int i = 0; i < 100 && client->get_status() == HTTPClient::STATUS_BODY; i++) {
            body += body_chunk();
        }
        return body;
    }
};

TEST_F(HTTPClientTest, RequestBytesWithTheAutomaticHeaders) {
    ASSERT_EQ(client->request(HTTPClient::METHOD_GET, "/index.html", Vector<String>()), OK);
    // The stream was set directly, so no host or port was given and the Host line reads ":-1". The
    // User-Agent line carries the engine's version and platform, so this text has to change with
    // them.
    EXPECT_EQ(stream->written_text(), "GET /index.html HTTP/1.1\r\n"
                                      "Host: :-1\r\n"
                                      "User-Agent: VexelEngine/3.5.rc8.official (Server)\r\n"
                                      "Accept: */*\r\n"
                                      "\r\n");
    EXPECT_EQ(client->get_status(), HTTPClient::STATUS_REQUESTING);
}

TEST_F(HTTPClientTest, CallerHeadersReplaceAutomaticOnesAndBodiesAreCounted) {
    Vector<String> headers;
    headers.push_back("host: example");
    headers.push_back("X-Host: other");
    headers.push_back("ACCEPT: text/plain");
    // The character 0xE9 is sent as the two UTF-8 bytes C3 A9, so Content-Length is 2: bytes are
    // counted, not characters. Header names are matched without regard to case, so "host" and
    // "ACCEPT" suppress the automatic lines. The caller's lines come first and unchanged.
    ASSERT_EQ(client->request(HTTPClient::METHOD_POST, "/p", headers, String::chr(0xE9)), OK);
    EXPECT_EQ(stream->written_text(), "POST /p HTTP/1.1\r\n"
                                      "host: example\r\n"
                                      "X-Host: other\r\n"
                                      "ACCEPT: text/plain\r\n"
                                      "Content-Length: 2\r\n"
                                      "User-Agent: VexelEngine/3.5.rc8.official (Server)\r\n"
                                      "\r\n"
                                      "\xC3\xA9");
}

TEST_F(HTTPClientTest, RawRequestWithoutBodyHasNoLength) {
    Vector<String> headers;
    headers.push_back("User-Agent: t");
    headers.push_back("Accept: a");
    headers.push_back("Host: h");
    // The caller supplies all three automatic headers and the body is empty, so the client adds
    // nothing, not even a Content-Length of 0.
    ASSERT_EQ(client->request_raw(HTTPClient::METHOD_PUT, "/r", headers, PoolByteArray()), OK);
    EXPECT_EQ(stream->written_text(), "PUT /r HTTP/1.1\r\nUser-Agent: t\r\nAccept: a\r\nHost: h\r\n\r\n");
}

TEST_F(HTTPClientTest, RequestsThatCouldSmuggleLinesAreRefused) {
    ReportCounter reports;
    Vector<String> headers;
    // The line break would end this header and start a second one. In the next call the same trick
    // in the URL would end the request line early.
    headers.push_back("X-Evil: a\r\nHost: b");
    EXPECT_EQ(client->request(HTTPClient::METHOD_GET, "/", headers), ERR_INVALID_PARAMETER);
    EXPECT_EQ(client->request(HTTPClient::METHOD_GET, "/a HTTP/1.1\r\nX: y", Vector<String>()),
              ERR_INVALID_PARAMETER);
    EXPECT_EQ(client->request(HTTPClient::METHOD_GET, "x", Vector<String>()), ERR_INVALID_PARAMETER);
    // 9 equals METHOD_MAX, the first value out of range.
    EXPECT_EQ(client->request((HTTPClient::Method)9, "/", Vector<String>()), ERR_INVALID_PARAMETER);
    EXPECT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.error(3), "Index p_method = 9 is out of bounds (METHOD_MAX = 9).");
    // All four refusals happen before a byte is written, so the connection is still in step and
    // can carry the next request.
    EXPECT_TRUE(stream->written.empty());
    EXPECT_EQ(client->get_status(), HTTPClient::STATUS_CONNECTED);
}

TEST_F(HTTPClientTest, SizedBodyThenKeepAlive) {
    get("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Type: text/plain\r\n\r\nhello");
    EXPECT_EQ(client->get_status(), HTTPClient::STATUS_BODY);
    EXPECT_EQ(client->get_response_code(), 200);
    EXPECT_EQ(client->get_response_body_length(), 5);
    EXPECT_TRUE(client->has_response());
    Dictionary headers = client->get_response_headers_as_dictionary();
    EXPECT_EQ(headers["Content-Type"], Variant("text/plain"));
    // Fetching the headers hands them over and clears them in the client, so they can be fetched
    // once per response.
    EXPECT_FALSE(client->has_response());
    EXPECT_EQ(whole_body(), "hello");
    EXPECT_EQ(client->get_status(), HTTPClient::STATUS_CONNECTED);

    // The same connection takes the next request; a head ending in LF LF is accepted.
    get("HTTP/1.1 404 Not Found\nContent-Length: 0\n\n");
    EXPECT_EQ(client->get_response_code(), 404);
    EXPECT_EQ(whole_body(), "");
    EXPECT_EQ(client->get_status(), HTTPClient::STATUS_CONNECTED);
}

TEST_F(HTTPClientTest, ChunkedBody) {
    get("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n3\r\nabc\r\n0\r\nX-T: 1\r\n\r\n");
    EXPECT_TRUE(client->is_response_chunked());
    // Each read returns one chunk, even though the whole body is already waiting in the stream.
    EXPECT_EQ(body_chunk(), "hello");
    EXPECT_EQ(body_chunk(), "abc");
    EXPECT_EQ(body_chunk(), ""); // the zero chunk
    // The zero chunk gives an empty result while the trailer is still unread. Only the read that
    // takes the trailer and its blank line frees the connection, so callers have to look at the
    // status to know that the body is over.
    EXPECT_EQ(client->get_status(), HTTPClient::STATUS_BODY);
    EXPECT_EQ(body_chunk(), ""); // the trailer
    EXPECT_EQ(client->get_status(), HTTPClient::STATUS_CONNECTED);
}

TEST_F(HTTPClientTest, MalformedChunksEndTheBody) {
    // In order: a chunk extension, which is not accepted; a size of hexadecimal 1000001, which is
    // 16777217 bytes; a size line that is too long although its value is 5; and data not followed
    // by a line break. In the last case the two good bytes are not handed out either.
    const char *cases[] = {
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1000001\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n000000000000000000000000000000005\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabXY",
    };
    for (const char *response : cases) {
        SetUp();
        get(response);
        ReportCounter reports;
        EXPECT_EQ(body_chunk(), "") << response;
        EXPECT_EQ(client->get_status(), HTTPClient::STATUS_CONNECTION_ERROR) << response;
        EXPECT_EQ(reports.count(), 1) << response;
    }
}

TEST_F(HTTPClientTest, ATrailerThatNeverEndsIsCutAtTheHeadLimit) {
    // One endless field, and endless short fields: either way one read takes a bounded amount.
    for (const std::string &field : {std::string(1 << 20, 'A'), std::string("X: 1\r\n")}) {
        SetUp();
        get("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n");
        std::string trailer;
        // Appends whole fields until there is at least 1 MiB: the long field once, the six-byte
        // one 174763 times, giving 1048578 bytes.
        while (trailer.size() < (1u << 20)) {
            trailer += field;
        }
        stream->feed(trailer);
        EXPECT_EQ(body_chunk(), "ok");
        EXPECT_EQ(body_chunk(), ""); // the zero chunk
        ReportCounter reports;
        EXPECT_EQ(body_chunk(), "");
        EXPECT_EQ(client->get_status(), HTTPClient::STATUS_CONNECTION_ERROR);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.reports()[0].message, "The response trailer is longer than 16384 bytes.");
        // The limit covers the trailer as a whole, not each line. The client stops at byte 16385,
        // so with the single long field 1048576 - 16385 = 1032191 bytes stay unread.
        EXPECT_EQ(stream->get_available_bytes(), (int)trailer.size() - 16385); // read up to the first byte too many
    }
}

TEST_F(HTTPClientTest, ChunkedWordIsCaseSensitiveAndBodylessResponsesAreDone) {
    get("HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n");
    // "Chunked" with a capital is not recognised, and no length is given. An HTTP/1.1 connection
    // stays open by default, so the response counts as having no body and the client is ready
    // again without a body read.
    EXPECT_FALSE(client->is_response_chunked());
    EXPECT_EQ(client->get_status(), HTTPClient::STATUS_CONNECTED);
}

TEST_F(HTTPClientTest, UntilCloseBodyEndsDisconnected) {
    get("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nabc");
    // Closing the stream leaves the bytes already fed readable, so "abc" still arrives. The close
    // itself marks the end of the body, which is why the client finishes disconnected and cannot
    // be reused.
    stream->closed = true;
    EXPECT_EQ(client->get_status(), HTTPClient::STATUS_BODY);
    EXPECT_EQ(whole_body(), "abc");
    EXPECT_EQ(client->get_status(), HTTPClient::STATUS_DISCONNECTED);
}

TEST_F(HTTPClientTest, Http10BodyWithoutLengthEndsAtClose) {
    get("HTTP/1.0 200 OK\r\nServer: old\r\n\r\nabc");
    stream->closed = true;
    EXPECT_EQ(client->get_status(), HTTPClient::STATUS_BODY);
    EXPECT_EQ(whole_body(), "abc");
    EXPECT_EQ(client->get_status(), HTTPClient::STATUS_DISCONNECTED);

    // One that asks to stay open and announces no body has none, as with HTTP/1.1.
    SetUp();
    get("HTTP/1.0 204 No Content\r\nConnection: keep-alive\r\n\r\n");
    EXPECT_EQ(client->get_status(), HTTPClient::STATUS_CONNECTED);
}

TEST_F(HTTPClientTest, HeadResponseHasNoBody) {
    // Whatever the head announces, the next request can follow at once.
    for (const char *announced : {"Content-Length: 1000", "Transfer-Encoding: chunked"}) {
        SCOPED_TRACE(announced);
        get(std::string("HTTP/1.1 200 OK\r\n") + announced + "\r\n\r\n", HTTPClient::METHOD_HEAD);
        // A HEAD response still passes through the body state, with length 0, and one empty read
        // completes it. There is no SetUp between the two rounds, so the second request also
        // proves that the first left the connection usable.
        EXPECT_EQ(client->get_status(), HTTPClient::STATUS_BODY);
        EXPECT_EQ(client->get_response_body_length(), 0);
        EXPECT_FALSE(client->is_response_chunked());
        EXPECT_EQ(body_chunk(), "");
        EXPECT_EQ(client->get_status(), HTTPClient::STATUS_CONNECTED);
    }
}

TEST_F(HTTPClientTest, StatusLineAndHeaderLines) {
    get("HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 2\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(client->get_response_code(), 302);
    // Content-Length appears twice, first 2 and then 0, and the later value is used. Both lines
    // stay in the header list, which does not include the status line, hence three entries.
    EXPECT_EQ(client->get_response_body_length(), 0);
    const PoolStringArray headers = client->get_response_headers();
    ASSERT_EQ(headers.size(), 3);
    EXPECT_EQ(headers[0], "Location: /elsewhere");
    EXPECT_EQ(client->get_response_headers().size(), 0);

    SetUp();
    get("garbage\r\nA: b\r\n\r\n");
    // A first line that is not a status line leaves the code at 200 and is kept as a header, so
    // the list holds "garbage" and "A: b".
    EXPECT_EQ(client->get_response_code(), 200);
    EXPECT_EQ(client->get_response_headers().size(), 2);
}

TEST_F(HTTPClientTest, HostileResponsesAreRefused) {
    ReportCounter reports;
    // Sent by hand because the get helper expects each poll to succeed, while here the poll itself
    // has to fail.
    ASSERT_EQ(client->request(HTTPClient::METHOD_GET, "/", Vector<String>()), OK);
    stream->feed(std::string("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n"));
    EXPECT_EQ(client->poll(), ERR_CONNECTION_ERROR);
    EXPECT_EQ(client->get_status(), HTTPClient::STATUS_CONNECTION_ERROR);
    EXPECT_EQ(reports.count(), 1);

    // A head that never ends stops at the bound.
    SetUp();
    ASSERT_EQ(client->request(HTTPClient::METHOD_GET, "/", Vector<String>()), OK);
    // The status line with its line break takes 17 bytes, so the head passes the limit by 17
    // without ever reaching a blank line.
    stream->feed(std::string("HTTP/1.1 200 OK\r\n") + std::string(HTTPClient::MAX_RESPONSE_HEAD_SIZE, 'a'));
    reports.clear();
    EXPECT_EQ(client->poll(), ERR_CONNECTION_ERROR);
    EXPECT_EQ(client->get_status(), HTTPClient::STATUS_CONNECTION_ERROR);
    EXPECT_EQ(reports.count(), 1);
}

TEST_F(HTTPClientTest, ACutChunkDoesNotLeakIntoTheNextResponse) {
    get("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1");
    // The size digit "1" has been read, but its line is unfinished, so the client holds a partial
    // size. If it survived the close, the next size "2" would be read as hexadecimal 12, that is
    // 18, and "ok" would not come out as a chunk.
    EXPECT_EQ(body_chunk(), "");
    client->close();
    client->set_connection(stream);
    get("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n");
    EXPECT_EQ(body_chunk(), "ok");
}

TEST_F(HTTPClientTest, SettingsAndChecks) {
    ReportCounter reports;
    client->set_read_chunk_size(255);
    client->set_read_chunk_size(16777217);
    // 255 and 16777217 are both refused with a report and leave the former value of 65536 in
    // place; 256 is accepted.
    EXPECT_EQ(client->get_read_chunk_size(), 65536);
    client->set_read_chunk_size(256);
    EXPECT_EQ(client->get_read_chunk_size(), 256);
    EXPECT_EQ(reports.count(), 2);

    // The same stream again changes nothing.
    client->set_connection(stream);
    EXPECT_EQ(client->get_status(), HTTPClient::STATUS_CONNECTED);
    reports.clear();
    client->set_connection(Ref<StreamPeer>());
    EXPECT_EQ(reports.count(), 1);

    EXPECT_EQ(client->read_response_body_chunk().size(), 0);

    Ref<HTTPClient> fresh;
    fresh.instance();
    EXPECT_EQ(fresh->poll(), ERR_UNCONFIGURED);
    reports.clear();
    // Refused as a bad argument before any connection attempt, so the status stays disconnected
    // and does not turn into an error.
    EXPECT_EQ(fresh->connect_to_host("http://abc"), ERR_INVALID_PARAMETER);
    EXPECT_EQ(fresh->get_status(), HTTPClient::STATUS_DISCONNECTED);
    EXPECT_EQ(reports.count(), 1);

    Dictionary query;
    query["a b"] = 1;
    Array many;
    (void)many.push_back("x");
    (void)many.push_back("y");
    query["m"] = many;
    query["n"] = Variant();
    // The space in a key becomes %20, an array repeats its key for each element, and a null value
    // gives the bare key without an equals sign.
    EXPECT_EQ(client->query_string_from_dict(query), "a%20b=1&m=x&m=y&n");
}

TEST_F(HTTPClientTest, ThroughAnHttpProxyTheTargetIsAbsolute) {
    Ref<HTTPClient> proxied;
    proxied.instance();
    proxied->set_http_proxy("127.0.0.1", 1);
    {
        ReportCounter reports; // no sockets in the core's tests: the dial fails, the target stays
        (void)proxied->connect_to_host("127.0.0.1", 80);
    }
    // Drops the failed attempt but keeps the host, port and proxy setting, which the next request
    // needs for its target.
    proxied->close();
    Ref<FedStream> s;
    s.instance();
    proxied->set_connection(s);
    ASSERT_EQ(proxied->request(HTTPClient::METHOD_GET, "/", Vector<String>()), OK);
    // The 33 characters cover exactly the request line. The port is written out even though 80 is
    // the default for http.
    EXPECT_EQ(s->written_text().substr(0, 33), "GET http://127.0.0.1:80/ HTTP/1.1");
}

TEST_F(HTTPClientTest, ScriptConstants) {
    // Scripts look these up by name, so the class has to be registered with ClassDB and the
    // numbers must not shift when values are added to the enums.
    EXPECT_EQ(ClassDB::get_integer_constant("HTTPClient", "METHOD_MAX"), 9);
    EXPECT_EQ(ClassDB::get_integer_constant("HTTPClient", "STATUS_SSL_HANDSHAKE_ERROR"), 9);
    EXPECT_EQ(ClassDB::get_integer_constant("HTTPClient", "RESPONSE_NETWORK_AUTH_REQUIRED"), 511);
    EXPECT_TRUE(ClassDB::can_instance("HTTPClient"));
}

} // namespace
