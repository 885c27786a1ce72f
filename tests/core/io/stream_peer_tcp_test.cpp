/*
 * Drives a TCP stream through its connection states without a network. The fixture installs a
 * factory for scripted sockets, and a static result decides how their connects answer; asking the
 * stream for its status repeats a pending connect, so changing that result between two calls moves
 * the state. Time comes from a hand-moved clock where the limit matters. The factory must be in
 * place before a stream is instanced, because the stream creates its socket at that point.
 */
#include "core/io/stream_peer_tcp.h"

#include <gtest/gtest.h>

#include "core/config/project_settings.h"
#include "core/object/class_db.h"
#include "core/os/os.h"
#include "tests/test_utils/report_counter.h"

// The TCP stream's status machine over a scripted socket: connects that stay busy, time out, are
// refused later, or complete.

namespace {

// A socket whose connect answers what the test says; every other operation is inert.
class ScriptedSocket : public NetSocket {
public:
    // Static because the stream makes its socket through the factory and the test never holds the
    // instance. The value is shared by all scripted sockets and outlives a test, so SetUp() puts
    // it back to ERR_BUSY.
    static Error connect_result;
    bool open_flag = false;

    Error open(Type, IP::Type &) override {
        open_flag = true;
        return OK;
    }
    void close() override { open_flag = false; }
    Error bind(IP_Address, uint16_t) override { return OK; }
    Error listen(int) override { return OK; }
    Error connect_to_host(IP_Address, uint16_t) override {
        // OK and ERR_BUSY leave the socket open, the latter so that the same socket can be asked
        // again. Other results mean refusal.
        if (connect_result != OK && connect_result != ERR_BUSY) {
            open_flag = false; // a refused connect closes the socket
        }
        return connect_result;
    }
    Error poll(PollType, int) const override { return ERR_BUSY; }
    Error recv(uint8_t *, int, int &r_read) override {
        // No byte count is available when the read would block, so the count is -1 alongside
        // ERR_BUSY.
        r_read = -1;
        return ERR_BUSY;
    }
    Error recvfrom(uint8_t *, int, int &r_read, IP_Address &, uint16_t &, bool) override {
        r_read = -1;
        return ERR_BUSY;
    }
    Error send(const uint8_t *, int p_len, int &r_sent) override {
        // Claims the whole buffer was sent, so a write that reaches the socket never has to wait
        // or retry.
        r_sent = p_len;
        return OK;
    }
    Error sendto(const uint8_t *, int p_len, int &r_sent, IP_Address, uint16_t) override {
        r_sent = p_len;
        return OK;
    }
    Ref<NetSocket> accept(IP_Address &, uint16_t &) override { return Ref<NetSocket>(); }
    bool is_open() const override { return open_flag; }
    int get_available_bytes() const override { return 0; }
    Error set_broadcasting_enabled(bool) override { return OK; }
    void set_blocking_enabled(bool) override {}
    void set_ipv6_only_enabled(bool) override {}
    void set_tcp_no_delay_enabled(bool) override {}
    void set_reuse_address_enabled(bool) override {}
    Error set_receive_buffer_size(int) override { return OK; }
    Error set_send_buffer_size(int) override { return OK; }
    Error join_multicast_group(const IP_Address &, String) override { return OK; }
    Error leave_multicast_group(const IP_Address &, String) override { return OK; }
    void set_reuse_port_enabled(bool) override {}
};

Error ScriptedSocket::connect_result = ERR_BUSY;

NetSocket *make_scripted() {
    return memnew(ScriptedSocket);
}

class StreamPeerTCPStatusTest : public testing::Test {
protected:
    // The factory found at the start, put back in TearDown() so that later tests in the process
    // get their usual sockets, even after a test has set it to null.
    NetSocket *(*saved)() = nullptr;
    void SetUp() override {
        saved = NetSocket::get_create_func();
        NetSocket::set_create_func(&make_scripted);
        ScriptedSocket::connect_result = ERR_BUSY;
    }
    void TearDown() override { NetSocket::set_create_func(saved); }
};

// An OS whose clock only the test moves, so the connect limit passes exactly when the test says.
class ClockOS : public OS {
public:
    // Five seconds in microseconds. The value is only a starting point; the tests depend on the
    // differences added to it.
    uint64_t ticks_usec = 5000000;
    uint64_t get_ticks_usec() const override { return ticks_usec; }
};

TEST_F(StreamPeerTCPStatusTest, ABusyConnectTimesOutIntoError) {
    // Neither the clock nor the settings are handed to the stream; they take effect through
    // process-wide state. Both therefore exist before the connect and are deleted at the end of
    // the test.
    ClockOS *os = memnew(ClockOS);
    ProjectSettings *settings = memnew(ProjectSettings);
    settings->set_setting("network/limits/tcp/connect_timeout_seconds", 1);
    Ref<StreamPeerTCP> tcp;
    tcp.instance();
    ASSERT_EQ(tcp->connect_to_host(IP_Address("127.0.0.1"), 9), OK);
    // True although the connect is still pending: this query covers the connecting state too, and
    // turns false once the attempt has failed.
    EXPECT_TRUE(tcp->is_connected_to_host());
    // Writes while connecting send nothing and succeed.
    const uint8_t byte = 1;
    EXPECT_EQ(tcp->put_data(&byte, 1), OK);
    os->ticks_usec += 1000000; // the limit itself: still connecting
    EXPECT_EQ(tcp->get_status(), StreamPeerTCP::STATUS_CONNECTING);
    // The connect began at 5000000 with a limit of 1 s. At 6000000 the stream still waits, and one
    // millisecond later, at 6001000, it gives up, so the limit itself is not yet a timeout.
    os->ticks_usec += 1000;
    EXPECT_EQ(tcp->get_status(), StreamPeerTCP::STATUS_ERROR);
    EXPECT_FALSE(tcp->is_connected_to_host());
    // The socket is closed: a new connect may start at once.
    EXPECT_EQ(tcp->connect_to_host(IP_Address("127.0.0.1"), 9), OK);
    memdelete(settings);
    memdelete(os);
}

TEST_F(StreamPeerTCPStatusTest, ConnectsLaterOrIsRefusedLater) {
    Ref<StreamPeerTCP> tcp;
    tcp.instance();
    ASSERT_EQ(tcp->connect_to_host(IP_Address("127.0.0.1"), 9), OK);
    EXPECT_EQ(tcp->get_status(), StreamPeerTCP::STATUS_CONNECTING); // 30 s by default
    // Nothing notifies the stream of this change; the next get_status() repeats the connect and
    // sees the new result.
    ScriptedSocket::connect_result = OK;
    EXPECT_EQ(tcp->get_status(), StreamPeerTCP::STATUS_CONNECTED);

    Ref<StreamPeerTCP> refused;
    refused.instance();
    // The first half left OK in the shared result, which would connect this second stream
    // immediately.
    ScriptedSocket::connect_result = ERR_BUSY;
    ASSERT_EQ(refused->connect_to_host(IP_Address("127.0.0.1"), 9), OK);
    ScriptedSocket::connect_result = FAILED;
    // A refusal found while polling ends in STATUS_ERROR, whereas a refusal within
    // connect_to_host() itself returns the error and leaves STATUS_NONE, as the last part checks.
    EXPECT_EQ(refused->get_status(), StreamPeerTCP::STATUS_ERROR);

    // Refused at once: reported, closed, no connection state left.
    Ref<StreamPeerTCP> at_once;
    at_once.instance();
    // Created only now, so the count of 1 covers the immediate refusal and not the later one
    // above. The shared result is still FAILED.
    ReportCounter reports;
    EXPECT_EQ(at_once->connect_to_host(IP_Address("127.0.0.1"), 9), FAILED);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Connection to remote host failed!");
    EXPECT_EQ(at_once->get_status(), StreamPeerTCP::STATUS_NONE);
    EXPECT_FALSE(at_once->get_connected_host().is_valid());
}

TEST_F(StreamPeerTCPStatusTest, WithoutSocketsEverythingIsRefused) {
    NetSocket::set_create_func(nullptr);
    ReportCounter reports;
    Ref<StreamPeerTCP> tcp;
    tcp.instance();
    // The report comes from instancing the stream, before any operation is called on it.
    EXPECT_EQ(reports.last().error, "Unable to create network socket, platform not supported");
    EXPECT_EQ(tcp->connect_to_host(IP_Address("127.0.0.1"), 9), ERR_UNAVAILABLE);
    const uint8_t byte = 1;
    EXPECT_EQ(tcp->put_data(&byte, 1), ERR_UNAVAILABLE);
    // -1 tells a missing socket apart from an open one with nothing to read, which gives 0.
    EXPECT_EQ(tcp->get_available_bytes(), -1);
    EXPECT_EQ(tcp->get_status(), StreamPeerTCP::STATUS_NONE);
}

TEST_F(StreamPeerTCPStatusTest, ScriptsSeePlainConstantsAndTheHostAsText) {
    // The status constants stand without an enumeration name.
    for (const char *name : {"STATUS_NONE", "STATUS_CONNECTING", "STATUS_CONNECTED", "STATUS_ERROR"}) {
        // The flag separates a constant that is missing from one whose value happens to be 0.
        bool valid = false;
        ClassDB::get_integer_constant("StreamPeerTCP", name, &valid);
        EXPECT_TRUE(valid) << name;
        EXPECT_EQ(ClassDB::get_integer_constant_enum("StreamPeerTCP", name), StringName()) << name;
    }

    Ref<StreamPeerTCP> tcp;
    tcp.instance();
    const Variant host("127.0.0.1"), port(4242);
    const Variant *args[] = {&host, &port};
    Variant::CallError ce;
    EXPECT_EQ((int)tcp->call("connect_to_host", args, 2, ce), OK);
    // The socket still answers ERR_BUSY, so host and port are known from the start of the attempt
    // and do not wait for its completion.
    const Variant connected = tcp->call("get_connected_host", nullptr, 0, ce);
    EXPECT_EQ(connected.get_type(), Variant::STRING);
    EXPECT_EQ(String(connected), "127.0.0.1");
    EXPECT_EQ((int)tcp->call("get_connected_port", nullptr, 0, ce), 4242);
}

} // namespace
