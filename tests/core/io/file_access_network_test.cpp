#include "core/io/file_access_network.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/config/project_settings.h"
#include "tests/test_utils/report_counter.h"

namespace {

// The clock of the clients whose servers stop answering: it stands still, so no reply that does
// come is ever late however slow the machine, until the server decides to answer no more; from
// then on every reading of it is a second later, and the client's time limit runs out at once.
struct TestClock {
    static std::atomic<int64_t> now;
    static std::atomic<bool> running;
    static int64_t read() { return running.load() ? now += 1000 : now.load(); }
    static void reset() {
        now = 0;
        running = false;
    }
};
std::atomic<int64_t> TestClock::now{0};
std::atomic<bool> TestClock::running{false};

// A file server on a free loopback port, speaking the remote file system protocol to one client.
// It logs every request it reads; `misbehave` makes it answer the first block request with a block
// twice the page size, `hang_up_on_read` makes it close the connection at the first block request.
class FakeFileServer {
public:
    std::map<std::string, std::string> files;
    std::string password = "open sesame";
    bool misbehave = false;
    bool hang_up_on_read = false;
    bool silent_on_read = false;        // block requests get no answer; the connection stays open
    bool silent_handshake = false;      // the password gets no answer
    bool copy_first_page = false;       // the request for page 1 is answered with "XXXX" at offset 0
    bool stray_replies = false;         // every reply follows an unknown reply and a block naming no page
    bool stray_then_hang_up = false;    // an open is answered with an unknown reply, then a hang-up
    uint64_t announced_length = 0;      // when not 0, every open answers this length
    uint32_t page_size = 4;

    int port = 0;

    FakeFileServer() {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, (sockaddr *)&addr, sizeof(addr));
        listen(listener, 1);
        socklen_t length = sizeof(addr);
        getsockname(listener, (sockaddr *)&addr, &length);
        port = ntohs(addr.sin_port);
    }
    ~FakeFileServer() {
        if (conn != -1) {
            shutdown(conn, SHUT_RDWR);
        }
        shutdown(listener, SHUT_RDWR);
        if (worker.joinable()) {
            worker.join();
        }
        close(listener);
        if (conn != -1) {
            close(conn);
        }
    }

    void start() {
        worker = std::thread([this] { serve(); });
    }

    std::vector<std::string> log() {
        std::lock_guard<std::mutex> lock(log_mutex);
        return requests;
    }
    // The log once it holds p_count requests (requests without a reply arrive in their own time).
    // The bound only ends a failing test; a passing one wakes as soon as the request is logged.
    std::vector<std::string> log_of(size_t p_count) {
        std::unique_lock<std::mutex> lock(log_mutex);
        logged.wait_for(lock, std::chrono::seconds(60), [&] { return requests.size() >= p_count; });
        return requests;
    }

private:
    int listener = -1;
    int conn = -1;
    std::thread worker;
    std::mutex log_mutex;
    std::condition_variable logged;
    std::vector<std::string> requests;
    std::map<int32_t, std::string> open_files;
    bool handshake_done = false;

    void note(const std::string &p_text) {
        std::lock_guard<std::mutex> lock(log_mutex);
        requests.push_back(p_text);
        logged.notify_all();
    }
    bool get(void *p_data, size_t p_size) {
        uint8_t *data = (uint8_t *)p_data;
        while (p_size > 0) {
            const ssize_t got = recv(conn, data, p_size, 0);
            if (got <= 0) {
                return false;
            }
            data += got;
            p_size -= (size_t)got;
        }
        return true;
    }
    bool get_32(uint32_t &r_value) { return get(&r_value, 4); } // the test machine is little-endian
    bool get_path(std::string &r_path) {
        uint32_t length = 0;
        if (!get_32(length) || length > 4096) {
            return false;
        }
        r_path.resize(length);
        return get(r_path.data(), length);
    }
    void put(const std::string &p_bytes) {
        if (stray_replies && handshake_done) {
            // An unknown reply code (no body), then a block at an offset that is no page start.
            const std::string stray = p_bytes.substr(0, 4) + bytes<uint32_t>(9) + p_bytes.substr(0, 4) +
                                      bytes<uint32_t>(1) + bytes<uint64_t>(1) + bytes<uint32_t>(2) + "??";
            (void)send(conn, stray.data(), stray.size(), MSG_NOSIGNAL);
        }
        (void)send(conn, p_bytes.data(), p_bytes.size(), MSG_NOSIGNAL);
    }
    template <class T> static std::string bytes(T p_value) { return std::string((const char *)&p_value, sizeof(T)); }
    // Reads and ignores everything until the client hangs up (or the test ends).
    void wait_for_hang_up() {
        char sink[256];
        while (recv(conn, sink, sizeof(sink), 0) > 0) {
        }
    }

    void serve() {
        conn = accept(listener, nullptr, nullptr);
        if (conn == -1) {
            return;
        }
        std::string given;
        if (!get_path(given)) {
            return;
        }
        note("password " + std::to_string(given.size()));
        if (silent_handshake) {
            TestClock::running = true;
            wait_for_hang_up();
            return;
        }
        if (given != password) {
            put(bytes<uint32_t>(1));
            return;
        }
        put(bytes<uint32_t>(0));
        handshake_done = true;
        bool misbehaved = false;
        while (true) {
            int32_t id = 0;
            uint32_t command = 0;
            if (!get(&id, 4) || !get_32(command)) {
                return;
            }
            std::string path;
            if (command == 0) {
                if (!get_path(path)) {
                    return;
                }
                note("open " + path);
                if (stray_then_hang_up) {
                    const std::string stray = bytes(id) + bytes<uint32_t>(7);
                    (void)send(conn, stray.data(), stray.size(), MSG_NOSIGNAL);
                    shutdown(conn, SHUT_RDWR);
                    return;
                }
                const auto found = files.find(path);
                if (found == files.end()) {
                    put(bytes(id) + bytes<uint32_t>(0) + bytes<uint32_t>(ERR_FILE_NOT_FOUND));
                    continue;
                }
                open_files[id] = found->second;
                const uint64_t length = announced_length ? announced_length : found->second.size();
                put(bytes(id) + bytes<uint32_t>(0) + bytes<uint32_t>(0) + bytes<uint64_t>(length));
            } else if (command == 1) {
                uint64_t offset = 0;
                uint32_t size = 0;
                if (!get(&offset, 8) || !get_32(size)) {
                    return;
                }
                note("read " + std::to_string(offset) + " " + std::to_string(size));
                if (hang_up_on_read) {
                    shutdown(conn, SHUT_RDWR);
                    return;
                }
                if (silent_on_read) {
                    TestClock::running = true;
                    wait_for_hang_up();
                    return;
                }
                if (copy_first_page && offset == page_size) {
                    // A second copy of page 0, which the client already holds, in place of page 1.
                    put(bytes(id) + bytes<uint32_t>(1) + bytes<uint64_t>(0) + bytes<uint32_t>(page_size) +
                        std::string(page_size, 'X'));
                    continue;
                }
                std::string block = open_files[id].substr(std::min<size_t>(offset, open_files[id].size()), size);
                if (misbehave && !misbehaved) {
                    misbehaved = true;
                    block = std::string(page_size * 2, 'X');
                }
                put(bytes(id) + bytes<uint32_t>(1) + bytes<uint64_t>(offset) + bytes<uint32_t>(block.size()) + block);
            } else if (command == 2) {
                note("close");
            } else if (command == 3 || command == 4) {
                if (!get_path(path)) {
                    return;
                }
                const bool exists = files.count(path) != 0;
                if (command == 3) {
                    note("exists " + path);
                    put(bytes(id) + bytes<uint32_t>(2) + bytes<uint32_t>(exists ? 1 : 0));
                } else {
                    note("modtime " + path);
                    put(bytes(id) + bytes<uint32_t>(3) + bytes<uint64_t>(exists ? 1234567 : 0));
                }
            } else {
                return;
            }
        }
    }
};

class FileAccessNetworkTest : public testing::Test {
protected:
    ProjectSettings *settings = nullptr;
    FakeFileServer server;

    void SetUp() override {
        TestClock::reset();
        settings = memnew(ProjectSettings);
        settings->set_setting("network/remote_fs/page_size", 4);
        settings->set_setting("network/remote_fs/page_read_ahead", 2);
        settings->set_setting("network/limits/tcp/connect_timeout_seconds", 5);
        // The tests of a server that stops answering shorten this and run their clients on the
        // test clock; every other reply comes.
        settings->set_setting("network/remote_fs/reply_timeout_seconds", 60);
        server.files["res://ten.txt"] = "0123456789";
        server.files["res://empty.txt"] = "";
        server.files["res://other.txt"] = "abcdefgh";
    }
    void TearDown() override { memdelete(settings); }

    std::string read_all(FileAccessNetwork &p_file) {
        std::string text(p_file.get_len(), '\0');
        const uint64_t got = p_file.get_buffer((uint8_t *)text.data(), text.size());
        text.resize(got);
        return text;
    }
};

TEST_F(FileAccessNetworkTest, ARefusedPasswordFailsWithoutShowingIt) {
    server.start();
    RemoteFileClient client;
    ReportCounter reports;
    EXPECT_EQ(client.connect("127.0.0.1", server.port, "wrong guess"), ERR_UNAUTHORIZED);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.reports()[0].message.find("wrong guess"), std::string::npos);
    EXPECT_EQ(reports.error(0).find("wrong guess"), std::string::npos);
    EXPECT_FALSE(client.is_connected());
}

TEST_F(FileAccessNetworkTest, AnUnreachableHostIsReported) {
    // A port that was free a moment ago: nobody listens there.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, (sockaddr *)&addr, sizeof(addr));
    socklen_t length = sizeof(addr);
    getsockname(probe, (sockaddr *)&addr, &length);
    close(probe);

    RemoteFileClient client;
    ReportCounter reports;
    EXPECT_EQ(client.connect("127.0.0.1", ntohs(addr.sin_port), ""), ERR_CANT_CONNECT);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_FALSE(client.is_connected());
}

TEST_F(FileAccessNetworkTest, PagesAreFetchedAheadOfTheReader) {
    server.start();
    RemoteFileClient client;
    ASSERT_EQ(client.connect("127.0.0.1", server.port, "open sesame"), OK);
    {
        FileAccessNetwork file;
        ASSERT_EQ(file.reopen("res://ten.txt", FileAccess::READ), OK);
        EXPECT_EQ(file.get_len(), 10u);
        EXPECT_EQ(file.get_8(), '0');
        EXPECT_EQ(read_all(file), "123456789");
        EXPECT_TRUE(file.eof_reached());
        EXPECT_EQ(file.get_error(), ERR_FILE_EOF);

        file.seek(15);
        EXPECT_TRUE(file.eof_reached());
        EXPECT_EQ(file.get_position(), 10u);
        file.seek(6);
        EXPECT_EQ(file.get_8(), '6'); // cached: nothing asked again
        EXPECT_FALSE(file.eof_reached());
    }
    const std::vector<std::string> expected = {"password 11", "open res://ten.txt", "read 0 4",
                                               "read 4 4",    "read 8 4",           "close"};
    EXPECT_EQ(server.log_of(expected.size()), expected);
}

TEST_F(FileAccessNetworkTest, EmptyMissingAndWritableFiles) {
    server.start();
    RemoteFileClient client;
    ASSERT_EQ(client.connect("127.0.0.1", server.port, "open sesame"), OK);
    FileAccessNetwork file;
    ASSERT_EQ(file.reopen("res://empty.txt", FileAccess::READ), OK);
    uint8_t byte = 7;
    EXPECT_EQ(file.get_buffer(&byte, 1), 0u);
    EXPECT_TRUE(file.eof_reached());

    EXPECT_EQ(file.reopen("res://missing.txt", FileAccess::READ), ERR_FILE_NOT_FOUND);
    EXPECT_FALSE(file.is_open());
    {
        ReportCounter reports;
        EXPECT_EQ(file.reopen("res://ten.txt", FileAccess::WRITE), ERR_UNAVAILABLE);
        EXPECT_EQ(reports.count(), 1);
    }
    EXPECT_TRUE(file.file_exists("res://other.txt"));
    EXPECT_FALSE(file.file_exists("res://nothing.txt"));
    const std::vector<std::string> log = server.log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "open res://ten.txt"), 0); // no traffic for WRITE
}

TEST_F(FileAccessNetworkTest, ABlockLongerThanAPageIsDroppedAndThePeerStaysUp) {
    server.misbehave = true;
    server.start();
    RemoteFileClient client;
    ASSERT_EQ(client.connect("127.0.0.1", server.port, "open sesame"), OK);
    FileAccessNetwork file;
    ASSERT_EQ(file.reopen("res://ten.txt", FileAccess::READ), OK);
    ReportCounter reports(ReportCounter::ALL_THREADS); // the report comes from another thread
    uint8_t buffer[4] = {};
    EXPECT_EQ(file.get_buffer(buffer, 4), 0u);
    EXPECT_EQ(file.get_error(), ERR_FILE_CANT_READ);
    EXPECT_GE(reports.count(), 1);

    // The connection still serves: another file reads whole.
    FileAccessNetwork other;
    ASSERT_EQ(other.reopen("res://other.txt", FileAccess::READ), OK);
    EXPECT_EQ(read_all(other), "abcdefgh");
}

TEST_F(FileAccessNetworkTest, ALostConnectionEndsReadsInsteadOfHanging) {
    server.hang_up_on_read = true;
    server.start();
    RemoteFileClient client;
    ASSERT_EQ(client.connect("127.0.0.1", server.port, "open sesame"), OK);
    FileAccessNetwork file;
    ASSERT_EQ(file.reopen("res://ten.txt", FileAccess::READ), OK);
    uint8_t buffer[10] = {};
    EXPECT_EQ(file.get_buffer(buffer, 10), 0u);
    EXPECT_EQ(file.get_error(), ERR_FILE_CANT_READ);
    EXPECT_FALSE(client.is_connected());
    // Later calls fail at once.
    EXPECT_EQ(file.reopen("res://other.txt", FileAccess::READ), ERR_CONNECTION_ERROR);
    EXPECT_FALSE(file.file_exists("res://other.txt"));
}

TEST_F(FileAccessNetworkTest, ASecondCopyOfAHeldPageIsDroppedAndTheReadEndsInTime) {
    server.copy_first_page = true;
    server.start();
    settings->set_setting("network/remote_fs/reply_timeout_seconds", 1);
    RemoteFileClient client;
    client.set_time_source(&TestClock::read);
    ASSERT_EQ(client.connect("127.0.0.1", server.port, "open sesame"), OK);
    FileAccessNetwork file;
    ASSERT_EQ(file.reopen("res://ten.txt", FileAccess::READ), OK);
    ReportCounter reports(ReportCounter::ALL_THREADS);
    // Page 1 never comes: the test clock runs once the client has read and dropped the copy that
    // came in its place (sent after page 0, it may still be on its way when the server is done).
    struct ClockStarter {
        ErrorHandlerList handler;
        ClockStarter() {
            handler.errfunc = [](void *, const char *, const char *, int, const char *p_error, const char *,
                                 ErrorHandlerType) {
                if (std::string(p_error).find("arrived again") != std::string::npos) {
                    TestClock::running = true;
                }
            };
            add_error_handler(&handler);
        }
        ~ClockStarter() { remove_error_handler(&handler); }
    } clock_starter;
    // The read returns what page 0 held, and page 0 kept its bytes.
    std::string text(10, '\0');
    EXPECT_EQ(file.get_buffer((uint8_t *)text.data(), 10), 4u);
    EXPECT_EQ(text.substr(0, 4), "0123");
    EXPECT_EQ(file.get_error(), ERR_FILE_CANT_READ);
    file.seek(1);
    EXPECT_EQ(file.get_8(), '1');
    EXPECT_FALSE(client.is_connected());
    const std::vector<Report> seen = reports.reports();
    const auto mentions = [&](const char *p_text) {
        return std::any_of(seen.begin(), seen.end(),
                           [&](const Report &p_report) { return p_report.error.find(p_text) != std::string::npos; });
    };
    EXPECT_TRUE(mentions("Remote file block for page 0 arrived again; dropped."));
    EXPECT_TRUE(mentions("The remote file system did not answer within 1 s; its files can no longer be read."));
}

TEST_F(FileAccessNetworkTest, RepliesNobodyAskedForAreReadPast) {
    server.stray_replies = true;
    server.start();
    RemoteFileClient client;
    ASSERT_EQ(client.connect("127.0.0.1", server.port, "open sesame"), OK);
    ReportCounter reports(ReportCounter::ALL_THREADS);
    FileAccessNetwork file;
    ASSERT_EQ(file.reopen("res://ten.txt", FileAccess::READ), OK);
    EXPECT_EQ(read_all(file), "0123456789");
    EXPECT_TRUE(file.file_exists("res://other.txt"));
    EXPECT_EQ(file.reopen("res://missing.txt", FileAccess::READ), ERR_FILE_NOT_FOUND);
    EXPECT_TRUE(client.is_connected());
    EXPECT_GE(reports.count(), 1); // the blocks that name no page
}

// Each case ends in a bounded time with the call failed, where it used to wait for ever.
TEST_F(FileAccessNetworkTest, AServerThatStopsAnsweringFailsTheCall) {
    settings->set_setting("network/remote_fs/reply_timeout_seconds", 1);
    {
        SCOPED_TRACE("a silent handshake");
        FakeFileServer silent;
        silent.silent_handshake = true;
        silent.start();
        RemoteFileClient client;
        client.set_time_source(&TestClock::read);
        ReportCounter reports;
        EXPECT_EQ(client.connect("127.0.0.1", silent.port, "open sesame"), ERR_CONNECTION_ERROR);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.reports()[0].message, "The remote file system did not answer within 1 s.");
    }
    {
        SCOPED_TRACE("a block request without an answer");
        FakeFileServer silent;
        silent.files["res://ten.txt"] = "0123456789";
        silent.silent_on_read = true;
        silent.start();
        TestClock::reset();
        RemoteFileClient client;
        client.set_time_source(&TestClock::read);
        ASSERT_EQ(client.connect("127.0.0.1", silent.port, "open sesame"), OK);
        FileAccessNetwork file;
        ASSERT_EQ(file.reopen("res://ten.txt", FileAccess::READ), OK);
        ReportCounter reports(ReportCounter::ALL_THREADS);
        uint8_t buffer[10] = {};
        EXPECT_EQ(file.get_buffer(buffer, 10), 0u);
        EXPECT_EQ(file.get_error(), ERR_FILE_CANT_READ);
        EXPECT_EQ(reports.count(), 1);
        EXPECT_EQ(file.reopen("res://ten.txt", FileAccess::READ), ERR_CONNECTION_ERROR);
    }
    {
        SCOPED_TRACE("an unknown reply, then a hang-up");
        FakeFileServer stray;
        stray.files["res://ten.txt"] = "0123456789";
        stray.stray_then_hang_up = true;
        stray.start();
        RemoteFileClient client;
        ASSERT_EQ(client.connect("127.0.0.1", stray.port, "open sesame"), OK);
        FileAccessNetwork file;
        EXPECT_EQ(file.reopen("res://ten.txt", FileAccess::READ), ERR_CONNECTION_ERROR);
        EXPECT_FALSE(client.is_connected());
    }
}

TEST_F(FileAccessNetworkTest, ALengthNearTwoToTheSixtyFourIsRefused) {
    // Rounding it up to pages used to wrap to no pages at all, and a read waited for a page that
    // was never asked for.
    server.announced_length = UINT64_MAX;
    server.start();
    RemoteFileClient client;
    ASSERT_EQ(client.connect("127.0.0.1", server.port, "open sesame"), OK);
    FileAccessNetwork file;
    ReportCounter reports(ReportCounter::ALL_THREADS);
    EXPECT_EQ(file.reopen("res://ten.txt", FileAccess::READ), ERR_FILE_CORRUPT);
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(reports.count(), 1);
    EXPECT_TRUE(client.is_connected());
}

} // namespace
