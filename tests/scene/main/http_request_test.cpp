/*
 * Plays the server's side of each HTTP exchange from the main thread and checks what HTTPRequest
 * reports through its completion signal. A test starts a request, serve() steps the tree until the
 * request's headers have arrived and then sends a canned response, and completed() keeps stepping
 * until the log has counted enough signals. Peer indexes and the log's count run on through a
 * whole test, so a second exchange uses serve(1) and completed(2). A followed redirect opens a new
 * connection and so takes an index too.
 */
#include "scene/main/http_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/io/tcp_server.h"
#include "drivers/unix/file_access_unix.h"
#include "core/object/message_queue.h"
#include "tests/drivers/unix/loopback.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

// HTTPRequest against small HTTP servers run by the test on the loopback interface, driven by the
// tree's idle steps (polling mode) or its own worker.

namespace {

// Keeps the last "request_completed".
class CompletionLog : public Object {
    VXCLASS(CompletionLog, Object);

protected:
    static void _bind_methods() { ClassDB::bind_method("done", &CompletionLog::done); }

public:
    // Grows over the whole test and is not reset, while each signal overwrites the fields below.
    int count = 0;
    int result = -1;
    int code = -1;
    PoolStringArray headers;
    std::string body;

    void done(int p_result, int p_code, const PoolStringArray &p_headers, const PoolByteArray &p_body) {
        count++;
        result = p_result;
        code = p_code;
        headers = p_headers;
        // The read access has to live until the copy is done. Passing the length keeps zero bytes
        // inside a body from cutting it short.
        PoolByteArray::Read r = p_body.read();
        body.assign((const char *)r.ptr(), p_body.size());
    }
};

// One listening port and the connections it accepted, in order.
struct LoopbackServer {
    Ref<TCP_Server> server;
    uint16_t port = 0;
    std::vector<Ref<StreamPeerTCP>> peers;
    // Grows together with peers, so one index serves both.
    std::vector<std::string> received; // per peer

    void start() {
        server.instance();
        // Tries ports until listen() succeeds on one; the tests take a port of 0 as failure.
        port = bind_any_port([&](uint16_t p) { return server->listen(p, IP_Address("127.0.0.1")); });
    }
    // Does one round without waiting: takes the connections that are ready, then reads up to 1024
    // bytes from each peer. A longer request is gathered over several calls, so callers have to
    // repeat this until has_request() holds. A peer that has disconnected is skipped but keeps its
    // index.
    void accept() {
        while (server->is_connection_available()) {
            peers.push_back(server->take_connection());
            received.emplace_back();
        }
        for (size_t i = 0; i < peers.size(); i++) {
            uint8_t buf[1024];
            int got = 0;
            if (peers[i]->get_status() == StreamPeerTCP::STATUS_CONNECTED &&
                peers[i]->get_partial_data(buf, sizeof(buf), got) == OK && got > 0) {
                received[i].append((const char *)buf, got);
            }
        }
    }
    // The empty line ends the headers, so this can hold while a request body is still on its way.
    // An index not accepted yet counts as no request.
    bool has_request(size_t p_peer) const {
        return p_peer < received.size() && received[p_peer].find("\r\n\r\n") != std::string::npos;
    }
    void answer(size_t p_peer, const std::string &p_response, bool p_close = false) {
        (void)peers[p_peer]->put_data((const uint8_t *)p_response.data(), (int)p_response.size());
        // Closing marks the end of a body whose length was not announced.
        if (p_close) {
            peers[p_peer]->disconnect_from_host();
        }
    }
};

class HTTPRequestTest : public SceneTreeTest {
protected:
    NetSocket *(*saved_socket_create)() = nullptr;
    // Set only when the fixture had to create the IP singleton itself; null means that it belongs
    // to someone else and TearDown must leave it alone.
    IP_Unix *ip = nullptr;
    LoopbackServer server;
    HTTPRequest *request = nullptr;
    CompletionLog *log = nullptr;

    void SetUp() override {
        SceneTreeTest::SetUp();
        // The socket factory is shared by the whole process, so the previous one is kept for
        // TearDown. The POSIX one has to be in place before the server and the request open
        // sockets.
        saved_socket_create = NetSocket::get_create_func();
        NetSocketPosix::make_default();
        if (!IP::get_singleton()) {
            ip = memnew(IP_Unix(false));
        }
        ClassDB::register_class<CompletionLog>();
        log = memnew(CompletionLog);
        server.start();
        ASSERT_NE(server.port, 0);
        request = memnew(HTTPRequest);
        root()->add_child(request);
        (void)request->connect("request_completed", log, "done");
    }
    void TearDown() override {
        // The request goes before the log that its signal is connected to. The IP singleton and
        // the old socket factory are dealt with only after the tree is gone.
        root()->remove_child(request);
        memdelete(request);
        memdelete(log);
        server.peers.clear();
        server.server.unref();
        SceneTreeTest::TearDown();
        if (ip) {
            memdelete(ip);
        }
        NetSocket::set_create_func(saved_socket_create);
    }

    String url(const std::string &p_path) const {
        return String(("http://127.0.0.1:" + std::to_string(server.port) + p_path).c_str());
    }
    // Runs idle frames (and the server) until p_check holds; false after about 3 s.
    bool run_until(const std::function<bool()> &p_check) {
        // Each round steps the client, then the server, then checks, which lets one thread drive
        // both ends. The tree is told that 1 ms has passed per round, so a request timeout of 0.05
        // s needs about 50 rounds, however long they really take.
        return wait_until([&] {
            tree->idle(0.001f);
            server.accept();
            return p_check();
        });
    }
    // Returns false if the request never arrives, and then sends nothing. p_peer counts
    // connections in the order they were accepted.
    bool serve(size_t p_peer, const std::string &p_response, bool p_close = false) {
        if (!run_until([&] { return server.has_request(p_peer); })) {
            return false;
        }
        server.answer(p_peer, p_response, p_close);
        return true;
    }
    // p_count is the total since the start of the test, not the number of new signals.
    bool completed(int p_count = 1) {
        return run_until([&] { return log->count >= p_count; });
    }
};

TEST_F(HTTPRequestTest, SizedBodyCompletesWithHeadersInOrder) {
    ASSERT_EQ(request->request(url("/hello")), OK);
    ASSERT_TRUE(serve(0, "HTTP/1.1 200 OK\r\nX-One: 1\r\nContent-Length: 5\r\nX-Two: 2\r\n\r\nhello"));
    ASSERT_TRUE(completed());
    EXPECT_EQ(log->result, HTTPRequest::RESULT_SUCCESS);
    EXPECT_EQ(log->code, 200);
    EXPECT_EQ(log->body, "hello");
    // Three lines: the status line is not counted among the headers, while Content-Length is.
    ASSERT_EQ(log->headers.size(), 3);
    EXPECT_EQ(log->headers[0], "X-One: 1");
    EXPECT_EQ(server.received[0].substr(0, 20), "GET /hello HTTP/1.1\r");
    EXPECT_EQ(request->get_body_size(), 5);
    EXPECT_EQ(request->get_downloaded_bytes(), 5);
    // The server left its side open, so it is the client that ended the connection.
    EXPECT_EQ(request->get_http_client_status(), HTTPClient::STATUS_DISCONNECTED);
}

TEST_F(HTTPRequestTest, BodyUntilCloseAndBodySizeLimit) {
    ASSERT_EQ(request->request(url("/")), OK);
    // No length is announced, so only the close ends the body, and the body size stays at -1.
    ASSERT_TRUE(serve(0, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nstreamed", true));
    ASSERT_TRUE(completed());
    EXPECT_EQ(log->result, HTTPRequest::RESULT_SUCCESS);
    EXPECT_EQ(log->body, "streamed");
    EXPECT_EQ(request->get_body_size(), -1);

    // The next response announces five bytes against this limit of four. The signal still carries
    // the code 200, but no body.
    request->set_body_size_limit(4);
    ASSERT_EQ(request->request(url("/")), OK);
    ASSERT_TRUE(serve(1, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"));
    ASSERT_TRUE(completed(2));
    EXPECT_EQ(log->result, HTTPRequest::RESULT_BODY_SIZE_LIMIT_EXCEEDED);
    EXPECT_EQ(log->code, 200);
    EXPECT_EQ(log->body, "");
}

TEST_F(HTTPRequestTest, RedirectsFollowLocationAndDropCredentialsOnAnotherServer) {
    LoopbackServer other;
    other.start();
    ASSERT_NE(other.port, 0);
    Vector<String> headers;
    headers.push_back("Authorization: Bearer secret");
    headers.push_back("Cookie: id=1");
    headers.push_back("X-Keep: yes");
    // The first redirect writes its header name in lower case and pads the value with spaces; the
    // client must still find the plain path /second and resolve it against the current server.
    ASSERT_EQ(request->request(url("/start"), headers), OK);
    // Same server first: the credentials stay.
    ASSERT_TRUE(serve(0, "HTTP/1.1 302 Found\r\nlocation:   /second  \r\nContent-Length: 0\r\n\r\n"));
    // The host is the same and only the port differs, which is already enough to count as another
    // server.
    ASSERT_TRUE(serve(1, "HTTP/1.1 301 Moved\r\nLocation: http://127.0.0.1:" + std::to_string(other.port) +
                             "/third\r\nContent-Length: 0\r\n\r\n"));
    // run_until() serves only the fixture's own server, so the second one has to be stepped here.
    ASSERT_TRUE(run_until([&] {
        other.accept();
        return other.has_request(0);
    }));
    other.answer(0, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    ASSERT_TRUE(completed());
    EXPECT_EQ(log->result, HTTPRequest::RESULT_SUCCESS);
    EXPECT_EQ(log->body, "ok");

    EXPECT_NE(server.received[1].find("GET /second HTTP/1.1"), std::string::npos);
    EXPECT_NE(server.received[1].find("Authorization: Bearer secret"), std::string::npos);
    const std::string &third = other.received[0];
    EXPECT_NE(third.find("GET /third HTTP/1.1"), std::string::npos);
    EXPECT_EQ(third.find("Authorization"), std::string::npos);
    EXPECT_EQ(third.find("Cookie"), std::string::npos);
    // An ordinary header survives the hop, so just the credentials are filtered and not the whole
    // list.
    EXPECT_NE(third.find("X-Keep: yes"), std::string::npos);
}

TEST_F(HTTPRequestTest, RedirectLimitAndUnfollowedCodes) {
    // With a limit of 0 the very first redirect ends the request, and the signal still reports its
    // 302.
    request->set_max_redirects(0);
    ASSERT_EQ(request->request(url("/")), OK);
    ASSERT_TRUE(serve(0, "HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n"));
    ASSERT_TRUE(completed());
    EXPECT_EQ(log->result, HTTPRequest::RESULT_REDIRECT_LIMIT_REACHED);
    EXPECT_EQ(log->code, 302);

    ASSERT_EQ(request->request(url("/")), OK);
    // The limit is still 0, yet this ends in success: a 307 is handed to the caller as a normal
    // response and does not count as a redirect.
    ASSERT_TRUE(serve(1, "HTTP/1.1 307 Temporary\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n"));
    ASSERT_TRUE(completed(2));
    EXPECT_EQ(log->result, HTTPRequest::RESULT_SUCCESS);
    EXPECT_EQ(log->code, 307);
}

TEST_F(HTTPRequestTest, StartChecks) {
    ReportCounter reports;
    HTTPRequest *outside = memnew(HTTPRequest);
    // A request node has to be inside the tree before it can start.
    EXPECT_EQ(outside->request(url("/")), ERR_UNCONFIGURED);
    memdelete(outside);

    // Without "://" there is no scheme to read, so the message below has nothing between the colon
    // and the full stop.
    EXPECT_EQ(request->request("127.0.0.1/"), ERR_INVALID_PARAMETER);
    EXPECT_EQ(reports.last().message, "Invalid URL scheme: .");
    EXPECT_EQ(request->request("ftp://127.0.0.1/"), ERR_INVALID_PARAMETER);

    // The server is not stepped in this test, so this request gets no answer and stays pending for
    // the checks that follow.
    ASSERT_EQ(request->request(url("/")), OK);
    EXPECT_EQ(request->request(url("/")), ERR_BUSY);
    EXPECT_EQ(reports.last().message, "HTTPRequest is processing a request. Wait for completion or cancel it "
                                      "before attempting a new one.");
    request->set_use_threads(true); // refused while requesting
    EXPECT_FALSE(request->is_using_threads());
    request->cancel_request();
    // Gives a signal that was wrongly left behind by the cancelled request a chance to show up.
    tree->idle(0.01f);
    EXPECT_EQ(log->count, 0); // cancelled: no signal
}

// A rejected URL must not arm the timeout: no signal may come for a request that never started.
TEST_F(HTTPRequestTest, TimeoutIsArmedOnlyForAValidUrl) {
    request->set_timeout(0.05);
    {
        ReportCounter reports;
        EXPECT_EQ(request->request("nope://x"), ERR_INVALID_PARAMETER);
    }
    // Five steps of 0.05 s make 0.25 s of idle time, five times the timeout; a timer that had been
    // armed would have fired by now.
    for (int i = 0; i < 5; i++) {
        tree->idle(0.05f);
    }
    EXPECT_EQ(log->count, 0);

    // No one accepts or answers this connection, so the timeout is the only way it can end.
    ASSERT_EQ(request->request(url("/slow")), OK);
    // One step already covers the 0.05 s; the other two leave room for the timer to fire and the
    // signal to arrive. Flushing the queue delivers a completion that was deferred.
    for (int i = 0; i < 3 && log->count == 0; i++) {
        tree->idle(0.05f);
        MessageQueue::get_singleton()->flush();
    }
    ASSERT_EQ(log->count, 1);
    EXPECT_EQ(log->result, HTTPRequest::RESULT_TIMEOUT);
}

TEST_F(HTTPRequestTest, SettersAndTheirGuards) {
    // A negative value this close to zero is stored as 0, while the -1 further down is refused
    // with one report and leaves 0.5 in place.
    request->set_timeout(-0.000001);
    EXPECT_EQ(request->get_timeout(), 0);
    ReportCounter reports;
    request->set_timeout(0.5);
    request->set_timeout(-1);
    EXPECT_EQ(request->get_timeout(), 0.5);
    EXPECT_EQ(reports.count(), 1);
    // Unlike the timeout, a negative redirect limit is stored as given.
    request->set_max_redirects(-5);
    EXPECT_EQ(request->get_max_redirects(), -5);
    // 255 is too small and is refused, so the value stays at 65536.
    request->set_download_chunk_size(255);
    EXPECT_EQ(request->get_download_chunk_size(), 65536);
    // 5 << 32 is 21474836480. Its lower 32 bits are all zero, so a limit cut to 32 bits would read
    // back as 0.
    request->set_body_size_limit(int64_t(5) << 32); // 64-bit sizes
    EXPECT_EQ(request->get_body_size_limit(), int64_t(5) << 32);
}

TEST_F(HTTPRequestTest, ChunkedBodiesAndDownloadFiles) {
    ASSERT_EQ(request->request(url("/c")), OK);
    // Chunks of 3 and 2 bytes, then the empty one that ends the body: five bytes in all. The total
    // is not known in advance, hence the body size of -1.
    ASSERT_TRUE(serve(0, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"));
    ASSERT_TRUE(completed());
    EXPECT_EQ(log->result, HTTPRequest::RESULT_SUCCESS);
    EXPECT_EQ(log->body, "abcde");
    EXPECT_EQ(request->get_body_size(), -1);

    // The body goes to the file; the signal's body stays empty.
    const FileAccess::CreateFunc saved = FileAccess::get_create_func(FileAccess::ACCESS_FILESYSTEM);
    // The download has to reach the real disk, because the test reads it back with fopen(). This
    // factory is shared too, so the saved one is put back at the end.
    FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
    // HOME must be set and name a writable folder.
    const std::string path = std::string(getenv("HOME")) + "/download.bin";
    request->set_download_file(String(path.c_str()));
    ASSERT_EQ(request->request(url("/f")), OK);
    ASSERT_TRUE(serve(1, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nfile"));
    ASSERT_TRUE(completed(2));
    EXPECT_EQ(log->result, HTTPRequest::RESULT_SUCCESS);
    EXPECT_EQ(log->body, "");
    EXPECT_EQ(request->get_downloaded_bytes(), 4);
    FILE *f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buf[8] = {};
    // Asks for up to 8 bytes, so anything written after the 4 expected ones would change the
    // count.
    EXPECT_EQ(fread(buf, 1, sizeof(buf), f), 4u);
    fclose(f);
    EXPECT_EQ(std::string(buf, 4), "file");

    // A folder that does not exist: refused when the body phase begins.
    request->set_download_file(String((std::string(getenv("HOME")) + "/no/such/dir/x").c_str()));
    // Starting still succeeds; the failure arrives later through the signal, together with the
    // code 200 that had already been read.
    ASSERT_EQ(request->request(url("/g")), OK);
    ASSERT_TRUE(serve(2, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nfile"));
    {
        ReportCounter reports;
        ASSERT_TRUE(completed(3));
    }
    EXPECT_EQ(log->result, HTTPRequest::RESULT_DOWNLOAD_FILE_CANT_OPEN);
    EXPECT_EQ(log->code, 200);
    FileAccess::set_create_func(FileAccess::ACCESS_FILESYSTEM, saved);
}

TEST_F(HTTPRequestTest, WorkerThreadDeliversOnTheMainThread) {
    // Has to come before request(), as the mode cannot change while one is running. The log's
    // fields are plain variables that completed() reads on the main thread, so the signal must be
    // delivered there as well.
    request->set_use_threads(true);
    ASSERT_EQ(request->request(url("/t")), OK);
    ASSERT_TRUE(serve(0, "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc"));
    ASSERT_TRUE(completed());
    EXPECT_EQ(log->result, HTTPRequest::RESULT_SUCCESS);
    EXPECT_EQ(log->body, "abc");
}

TEST_F(HTTPRequestTest, WorkerGivesUpOnASilentServerAtTheTimeout) {
    // A server that never answers and one that stops in the middle of the body: the timeout must
    // stop the worker, not wait with the main thread for bytes that never come.
    const std::vector<std::string> answers = {"", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"};
    std::atomic<bool> finished(false);
    // If the main thread hangs waiting for the worker, no check in this test can run any more.
    // This thread then ends the process after 1000 sleeps of 10 ms, about 10 s.
    std::thread watchdog([&] {
        for (int i = 0; i < 1000 && !finished.load(); i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!finished.load()) {
            fprintf(stderr, "HTTPRequest's worker did not stop at the timeout\n");
            std::abort();
        }
    });
    request->set_use_threads(true);
    request->set_timeout(0.05);
    // The first round gets no answer at all; the second announces 10 bytes but sends only 3. Each
    // round opens one connection, so i is also the peer index.
    for (size_t i = 0; i < answers.size(); i++) {
        SCOPED_TRACE(i);
        ASSERT_EQ(request->request(url("/slow")), OK);
        if (!answers[i].empty()) {
            // Wait for the request without idling the tree: the timer runs on idle time, and on a
            // busy machine it could fire before the worker has sent anything.
            ASSERT_TRUE(wait_until([&] {
                server.accept();
                return server.has_request(i);
            }));
            server.answer(i, answers[i], false);
        }
        // The main thread reads the status while the worker drives the client (a race checker's case).
        ASSERT_TRUE(run_until([&] {
            // STATUS_DISCONNECTED is the lowest status, so the first comparison holds anyway and
            // is there to read the status in each round. The log's count is what ends the wait.
            return request->get_http_client_status() >= HTTPClient::STATUS_DISCONNECTED && log->count >= (int)i + 1;
        }));
        EXPECT_EQ(log->result, HTTPRequest::RESULT_TIMEOUT);
        EXPECT_EQ(request->get_http_client_status(), HTTPClient::STATUS_DISCONNECTED);
    }
    // Must be set before the join, or the watchdog would run its full time and abort.
    finished.store(true);
    watchdog.join();
}

// A body without an announced length ends when the server closes the connection. Here the close
// comes after the client has read every byte, so the client meets the end while polling, not while
// reading: that used to end the request with RESULT_CONNECTION_ERROR and no body.
TEST_F(HTTPRequestTest, ABodyEndedByTheServersCloseCompletesWhenTheCloseComesLate) {
    const std::string json = "{\"id\":17}";
    // None of these heads announces a length. HTTP/1.1 says "Connection: close" to mark that the
    // close ends the body, while HTTP/1.0 closes by default and needs no such header. The last
    // case repeats the first one on the worker.
    const struct {
        const char *head;
        bool threads;
    } cases[] = {
        {"HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n", false},
        {"HTTP/1.0 201 Created\r\nContent-Type: application/json\r\n\r\n", false},
        {"HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n", true},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        SCOPED_TRACE(i);
        // Allowed here because the previous round waited for its request to complete.
        request->set_use_threads(cases[i].threads);
        ASSERT_EQ(request->request(url("/items"), Vector<String>(), true, HTTPClient::METHOD_POST, "{\"name\":\"x\"}"),
                  OK);
        ASSERT_TRUE(serve(i, cases[i].head + json));
        // Waits until the client has counted all 9 bytes while the connection is still open.
        // Closing before that could let the client find the end while it is still reading, which
        // is a different path.
        ASSERT_TRUE(run_until([&] { return request->get_downloaded_bytes() == int64_t(json.size()); }));
        server.peers[i]->disconnect_from_host();
        // The close alone has to complete the request, with the body read before it intact.
        ASSERT_TRUE(completed(int(i) + 1));
        EXPECT_EQ(log->result, HTTPRequest::RESULT_SUCCESS);
        EXPECT_EQ(log->code, 201);
        EXPECT_EQ(log->body, json);
    }
}

} // namespace
