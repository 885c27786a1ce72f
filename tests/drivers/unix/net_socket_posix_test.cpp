/*
 * Exercises the POSIX sockets through the NetSocket interface: argument checks, calls on a closed
 * socket, UDP and TCP transfers over loopback, and waits interrupted by a signal. Sockets come
 * from NetSocket::create, which makes POSIX ones once the base fixture's SetUp has run. The
 * fixture's helpers open, bind or listen and hand back the port they found; the TCP tests give
 * such a listener to tcp_round_trip, which holds the same conversation over IPv4 and IPv6.
 * Transfers return an error code and put the byte count in an out parameter, so both are checked.
 */
#include "drivers/unix/net_socket_posix.h"

#include <gtest/gtest.h>

#include <csignal>
#include <pthread.h>
#include <string>
#include <thread>

#include "tests/drivers/unix/loopback.h"
#include "tests/test_utils/report_counter.h"

namespace {

class NetSocketPosixTest : public LoopbackTest {
protected:
    // open takes the IP type by reference and may change it; the parameter is a copy, so the
    // caller doesn't see the change. A failed open is recorded but doesn't stop the test.
    Ref<NetSocket> make(NetSocket::Type p_kind, IP::Type p_ip_type) {
        Ref<NetSocket> sock(NetSocket::create());
        EXPECT_EQ(sock->open(p_kind, p_ip_type), OK);
        return sock;
    }

    // An open UDP socket of p_type bound to p_address on a free port (returned in r_port).
    Ref<NetSocket> bound_udp(IP::Type p_type, const IP_Address &p_address, uint16_t &r_port) {
        Ref<NetSocket> sock(NetSocket::create());
        r_port = bind_any_port([&](uint16_t p_port) {
            // A fresh copy for each try, since open may narrow the type it is given.
            IP::Type type = p_type;
            // A failed bind closes the socket, so the next try has to open it again; the first try
            // opens it here as well.
            if (!sock->is_open() && sock->open(NetSocket::TYPE_UDP, type) != OK) {
                return FAILED;
            }
            return sock->bind(p_address, p_port);
        });
        // ASSERT needs a function returning void, so this only records the failure. Callers check
        // the port again with ASSERT to stop there.
        EXPECT_NE(r_port, 0);
        return sock;
    }

    // A listening TCP socket of p_type on p_address; its port in r_port.
    Ref<NetSocket> listening(IP::Type p_type, const IP_Address &p_address, uint16_t &r_port) {
        Ref<NetSocket> sock(NetSocket::create());
        r_port = bind_any_port([&](uint16_t p_port) {
            IP::Type type = p_type;
            if (!sock->is_open() && sock->open(NetSocket::TYPE_TCP, type) != OK) {
                return FAILED;
            }
            Error err = sock->bind(p_address, p_port);
            // A port counts as found only when listening works too. 4 is the number of connections
            // that may wait to be accepted.
            return err == OK ? sock->listen(4) : err;
        });
        EXPECT_NE(r_port, 0);
        return sock;
    }
};

TEST_F(NetSocketPosixTest, OpenChecksItsArguments) {
    Ref<NetSocket> sock(NetSocket::create());
    ASSERT_TRUE(sock.is_valid());
    EXPECT_FALSE(sock->is_open());
    IP::Type type = IP::TYPE_ANY;
    ASSERT_EQ(sock->open(NetSocket::TYPE_UDP, type), OK);
    EXPECT_TRUE(sock->is_open());
    // The type comes back as what was really opened: both protocols, or IPv4 alone where the
    // machine offers no IPv6.
    EXPECT_TRUE(type == IP::TYPE_ANY || type == IP::TYPE_IPV4);

    ReportCounter reports;
    EXPECT_EQ(sock->open(NetSocket::TYPE_UDP, type), ERR_ALREADY_IN_USE);
    // A fresh socket, so that the check of the type is reached and not the refusal of a second
    // open.
    Ref<NetSocket> other(NetSocket::create());
    // 4 lies above IP::TYPE_ANY, which makes the first half of the condition below true.
    IP::Type bad = (IP::Type)4;
    EXPECT_EQ(other->open(NetSocket::TYPE_TCP, bad), ERR_INVALID_PARAMETER);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(1), "Condition \"r_ip_type > IP::TYPE_ANY || r_ip_type < IP::TYPE_NONE\" is true. "
                                "Returned: ERR_INVALID_PARAMETER");
    sock->close();
    EXPECT_FALSE(sock->is_open());
}

TEST_F(NetSocketPosixTest, EveryOperationOnAClosedSocketIsRefused) {
    Ref<NetSocket> sock(NetSocket::create());
    uint8_t buf[4] = {};
    int count = 0;
    IP_Address ip;
    uint16_t port = 0;
    ReportCounter reports;
    EXPECT_EQ(sock->bind(IP_Address("*"), 1), ERR_UNCONFIGURED);
    EXPECT_EQ(sock->listen(1), ERR_UNCONFIGURED);
    EXPECT_EQ(sock->connect_to_host(IP_Address("127.0.0.1"), 1), ERR_UNCONFIGURED);
    EXPECT_EQ(sock->poll(NetSocket::POLL_TYPE_IN, 0), ERR_UNCONFIGURED);
    EXPECT_EQ(sock->recv(buf, 4, count), ERR_UNCONFIGURED);
    EXPECT_EQ(sock->recvfrom(buf, 4, count, ip, port), ERR_UNCONFIGURED);
    EXPECT_EQ(sock->send(buf, 4, count), ERR_UNCONFIGURED);
    EXPECT_EQ(sock->sendto(buf, 4, count, IP_Address("127.0.0.1"), 1), ERR_UNCONFIGURED);
    EXPECT_TRUE(sock->accept(ip, port).is_null());
    // This call has no error code to return, so -1 stands for the failure.
    EXPECT_EQ(sock->get_available_bytes(), -1);
    EXPECT_EQ(sock->set_broadcasting_enabled(true), ERR_UNCONFIGURED);
    // The plain setters return nothing that could be checked; their refusal shows only in the
    // number of reports below.
    sock->set_blocking_enabled(false);
    sock->set_ipv6_only_enabled(false);
    sock->set_tcp_no_delay_enabled(true);
    sock->set_reuse_address_enabled(true);
    sock->set_reuse_port_enabled(true);
    EXPECT_EQ(sock->join_multicast_group(IP_Address("224.0.0.1"), "lo"), ERR_UNCONFIGURED);
    EXPECT_EQ(sock->leave_multicast_group(IP_Address("224.0.0.1"), "lo"), ERR_UNCONFIGURED);
    EXPECT_EQ(sock->set_receive_buffer_size(4096), ERR_UNCONFIGURED);
    EXPECT_EQ(sock->set_send_buffer_size(4096), ERR_UNCONFIGURED);
    // One report for each call: 8 from bind to sendto, then accept, the available bytes and
    // broadcasting make 11, the 5 plain setters 16, and the multicast and buffer size pairs 20.
    ASSERT_EQ(reports.count(), 20);
    for (int i = 0; i < reports.count(); i++) {
        // rfind with position 0 tests for a prefix. The rest of the text differs with the value
        // each call returns.
        EXPECT_EQ(reports.error(i).rfind("Condition \"!is_open()\" is true.", 0), 0u) << reports.error(i);
    }
}

TEST_F(NetSocketPosixTest, BufferSizesMustBePositive) {
    Ref<NetSocket> sock = make(NetSocket::TYPE_UDP, IP::TYPE_IPV4);
    ReportCounter reports;
    // Two sizes through two setters give the 4 reports expected below; the valid sizes afterwards
    // must add none.
    for (int size : {0, -1}) {
        EXPECT_EQ(sock->set_receive_buffer_size(size), ERR_INVALID_PARAMETER);
        EXPECT_EQ(sock->set_send_buffer_size(size), ERR_INVALID_PARAMETER);
    }
    EXPECT_EQ(reports.count(), 4);
    EXPECT_EQ(sock->set_receive_buffer_size(65536), OK);
    EXPECT_EQ(sock->set_send_buffer_size(65536), OK);
    EXPECT_EQ(reports.count(), 4);
}

TEST_F(NetSocketPosixTest, UdpOverIPv4Loopback) {
    uint16_t port = 0;
    Ref<NetSocket> server = bound_udp(IP::TYPE_IPV4, IP_Address("127.0.0.1"), port);
    ASSERT_NE(port, 0);
    // Without this the recvfrom on the empty socket below would block the test instead of
    // returning ERR_BUSY.
    server->set_blocking_enabled(false);
    Ref<NetSocket> client = make(NetSocket::TYPE_UDP, IP::TYPE_IPV4);

    uint8_t buf[64] = {};
    int count = 0;
    IP_Address from;
    uint16_t from_port = 0;
    // A time of 0 only asks for the state and returns at once.
    EXPECT_EQ(server->poll(NetSocket::POLL_TYPE_IN, 0), ERR_BUSY);
    EXPECT_EQ(server->recvfrom(buf, sizeof(buf), count, from, from_port), ERR_BUSY);
    // The count is set on failure too, so a caller must look at the error before using it as a
    // length.
    EXPECT_EQ(count, -1);

    const uint8_t hello[] = {'h', 'e', 'l', 'l', 'o'};
    // The client was never bound. The system gives it a port at the first send, which is why the
    // test can only check that from_port isn't 0.
    ASSERT_EQ(client->sendto(hello, 5, count, IP_Address("127.0.0.1"), port), OK);
    EXPECT_EQ(count, 5);
    ASSERT_EQ(server->poll(NetSocket::POLL_TYPE_IN, 3000), OK);
    EXPECT_EQ(server->get_available_bytes(), 5);

    // The last argument makes this a peek: the datagram stays queued and the next call reads the
    // same 5 bytes.
    ASSERT_EQ(server->recvfrom(buf, sizeof(buf), count, from, from_port, true), OK);
    EXPECT_EQ(count, 5);
    ASSERT_EQ(server->recvfrom(buf, sizeof(buf), count, from, from_port), OK);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(std::string((const char *)buf, 5), "hello");
    EXPECT_TRUE(from.is_valid());
    EXPECT_TRUE(from.is_ipv4());
    EXPECT_EQ(String(from), "127.0.0.1");
    EXPECT_NE(from_port, 0);

    // The reply goes back to the sender's port.
    ASSERT_EQ(server->sendto(buf, 5, count, from, from_port), OK);
    client->set_blocking_enabled(false);
    ASSERT_EQ(client->poll(NetSocket::POLL_TYPE_IN, 3000), OK);
    ASSERT_EQ(client->recvfrom(buf, sizeof(buf), count, from, from_port), OK);
    // The reply must come from the port the client sent to, as the server answers through its
    // bound socket.
    EXPECT_EQ(from_port, port);
}

TEST_F(NetSocketPosixTest, DualStackUdpSeesIPv4SendersMapped) {
    uint16_t port = 0;
    // A socket for both protocols sees an IPv4 sender as ::ffff:127.0.0.1. It must still count as
    // IPv4 and print without the prefix.
    Ref<NetSocket> server = bound_udp(IP::TYPE_ANY, IP_Address("*"), port);
    ASSERT_NE(port, 0);
    Ref<NetSocket> client = make(NetSocket::TYPE_UDP, IP::TYPE_IPV4);
    const uint8_t byte = 7;
    int count = 0;
    ASSERT_EQ(client->sendto(&byte, 1, count, IP_Address("127.0.0.1"), port), OK);
    ASSERT_EQ(server->poll(NetSocket::POLL_TYPE_IN, 3000), OK);
    uint8_t buf[4];
    IP_Address from;
    uint16_t from_port = 0;
    ASSERT_EQ(server->recvfrom(buf, sizeof(buf), count, from, from_port), OK);
    EXPECT_TRUE(from.is_valid());
    EXPECT_TRUE(from.is_ipv4());
    EXPECT_EQ(String(from), "127.0.0.1");

    // The IPv4 half has run by now; only the IPv6 sender is left out, though the test as a whole
    // is then listed as skipped.
    if (!has_ipv6_loopback()) {
        GTEST_SKIP() << "no IPv6 loopback";
    }
    Ref<NetSocket> client6 = make(NetSocket::TYPE_UDP, IP::TYPE_IPV6);
    ASSERT_EQ(client6->sendto(&byte, 1, count, IP_Address("::1"), port), OK);
    ASSERT_EQ(server->poll(NetSocket::POLL_TYPE_IN, 3000), OK);
    ASSERT_EQ(server->recvfrom(buf, sizeof(buf), count, from, from_port), OK);
    EXPECT_FALSE(from.is_ipv4());
    // Addresses print in full, as eight groups without leading zeros, and not in the short form
    // ::1.
    EXPECT_EQ(String(from), "0:0:0:0:0:0:0:1");
}

TEST_F(NetSocketPosixTest, AddressesMustSuitTheSocket) {
    ReportCounter reports;
    Ref<NetSocket> v4 = make(NetSocket::TYPE_UDP, IP::TYPE_IPV4);
    EXPECT_EQ(v4->bind(IP_Address("::1"), random_port()), ERR_INVALID_PARAMETER);
    // A default address is invalid, which is not the same as the wildcard "*".
    EXPECT_EQ(v4->bind(IP_Address(), random_port()), ERR_INVALID_PARAMETER);
    // The wildcard can be bound to, but it names no host to connect to.
    EXPECT_EQ(v4->connect_to_host(IP_Address("*"), 1), ERR_INVALID_PARAMETER);
    EXPECT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Condition \"!_can_use_ip(p_addr, true)\" is true. Returned: ERR_INVALID_PARAMETER");
    // A refused argument leaves the socket open, unlike a bind that the system itself turns down.
    EXPECT_TRUE(v4->is_open());

    Ref<NetSocket> v6 = make(NetSocket::TYPE_UDP, IP::TYPE_IPV6);
    EXPECT_EQ(v6->bind(IP_Address("127.0.0.1"), random_port()), ERR_INVALID_PARAMETER);
    // IPv6 has no broadcast.
    EXPECT_EQ(v6->set_broadcasting_enabled(true), ERR_UNAVAILABLE);
    // An IPv4 destination on an IPv6-only socket is refused when the address is converted.
    reports.clear();
    const uint8_t byte = 0;
    int count = 0;
    // Here the result is the general FAILED. The number of reports on this path is left open, so
    // one or more will do.
    EXPECT_EQ(v6->sendto(&byte, 1, count, IP_Address("127.0.0.1"), 9), FAILED);
    EXPECT_GE(reports.count(), 1);

    // The same call works on the IPv4 socket, so the refusal above comes from the protocol.
    EXPECT_EQ(v4->set_broadcasting_enabled(true), OK);
}

TEST_F(NetSocketPosixTest, BindingATakenPortFailsAndCloses) {
    uint16_t port = 0;
    // first has to stay alive through the test, as it is what keeps the port taken.
    Ref<NetSocket> first = bound_udp(IP::TYPE_IPV4, IP_Address("127.0.0.1"), port);
    ASSERT_NE(port, 0);
    Ref<NetSocket> second = make(NetSocket::TYPE_UDP, IP::TYPE_IPV4);
    EXPECT_EQ(second->bind(IP_Address("127.0.0.1"), port), ERR_UNAVAILABLE);
    // After a failed bind the socket must be opened again before another try; bound_udp relies on
    // this.
    EXPECT_FALSE(second->is_open());
}

TEST_F(NetSocketPosixTest, MulticastNeedsAKnownInterface) {
    Ref<NetSocket> sock = make(NetSocket::TYPE_UDP, IP::TYPE_IPV4);
    ReportCounter reports;
    // The group itself is valid, so the refusal comes from the interface name, for which no
    // address is found.
    EXPECT_EQ(sock->join_multicast_group(IP_Address("224.0.0.251"), "no-such-interface"), ERR_INVALID_PARAMETER);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!if_ip.is_valid()\" is true. Returned: ERR_INVALID_PARAMETER");
    // The reverse case: a real interface with an invalid group address.
    EXPECT_EQ(sock->join_multicast_group(IP_Address(), "lo"), ERR_INVALID_PARAMETER);
}

// Connects a client to the listening p_server, sends 3 bytes, closes the client and checks what
// the accepted side sees. p_host is also the address expected for the client, since a loopback
// connection has the same address at both ends.
void tcp_round_trip(NetSocketPosixTest *p_test, Ref<NetSocket> p_server, IP::Type p_type, const IP_Address &p_host,
                    uint16_t p_port) {
    Ref<NetSocket> client(NetSocket::create());
    IP::Type type = p_type;
    ASSERT_EQ(client->open(NetSocket::TYPE_TCP, type), OK);
    client->set_blocking_enabled(false);
    Error err = client->connect_to_host(p_host, p_port);
    // A connect that doesn't block usually returns while the handshake is under way, which reads
    // as ERR_BUSY; over loopback it may also be finished at once.
    EXPECT_TRUE(err == OK || err == ERR_BUSY) << err;

    ASSERT_EQ(p_server->poll(NetSocket::POLL_TYPE_IN, 3000), OK);
    IP_Address peer;
    uint16_t peer_port = 0;
    Ref<NetSocket> accepted = p_server->accept(peer, peer_port);
    ASSERT_TRUE(accepted.is_valid());
    EXPECT_TRUE(peer == p_host);
    EXPECT_NE(peer_port, 0);

    // Calling connect_to_host again asks how the pending connection stands and gives OK once it is
    // up.
    ASSERT_TRUE(wait_until([&] { return client->connect_to_host(p_host, p_port) == OK; }));
    client->set_tcp_no_delay_enabled(true);

    uint8_t buf[16] = {};
    int count = 0;
    // Accepted sockets come non-blocking.
    EXPECT_EQ(accepted->recv(buf, sizeof(buf), count), ERR_BUSY);
    EXPECT_EQ(count, -1);

    const uint8_t data[] = {1, 2, 3};
    ASSERT_EQ(client->send(data, 3, count), OK);
    EXPECT_EQ(count, 3);
    ASSERT_EQ(accepted->poll(NetSocket::POLL_TYPE_IN, 3000), OK);
    ASSERT_EQ(accepted->recv(buf, sizeof(buf), count), OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(buf[2], 3);

    // An orderly close reads as 0 bytes; sending to the closed peer fails without a signal.
    client->close();
    ASSERT_EQ(accepted->poll(NetSocket::POLL_TYPE_IN, 3000), OK);
    // OK with a count of 0 means that the other side has closed, whereas an empty but open
    // connection gives ERR_BUSY and -1.
    ASSERT_EQ(accepted->recv(buf, sizeof(buf), count), OK);
    EXPECT_EQ(count, 0);
    (void)p_test;
    // The first send can still succeed, because the system learns that the peer is gone only from
    // its answer. So the send is repeated until it fails.
    EXPECT_TRUE(wait_until([&] {
        int sent = 0;
        return accepted->send(data, 3, sent) == FAILED;
    }));
}

TEST_F(NetSocketPosixTest, TcpOverIPv4Loopback) {
    uint16_t port = 0;
    Ref<NetSocket> server = listening(IP::TYPE_IPV4, IP_Address("127.0.0.1"), port);
    ASSERT_NE(port, 0);
    tcp_round_trip(this, server, IP::TYPE_IPV4, IP_Address("127.0.0.1"), port);
}

TEST_F(NetSocketPosixTest, TcpOverIPv6Loopback) {
    // Checked before the listener is made, as binding to ::1 would otherwise fail the test on a
    // machine without IPv6.
    if (!has_ipv6_loopback()) {
        GTEST_SKIP() << "no IPv6 loopback";
    }
    uint16_t port = 0;
    Ref<NetSocket> server = listening(IP::TYPE_IPV6, IP_Address("::1"), port);
    ASSERT_NE(port, 0);
    tcp_round_trip(this, server, IP::TYPE_IPV6, IP_Address("::1"), port);
}

TEST_F(NetSocketPosixTest, ConnectionRefusedIsAFailure) {
    // A port that was just free and has no listener.
    uint16_t port = 0;
    {
        // The listener closes at the end of this block and leaves a port number that nobody
        // listens on.
        Ref<NetSocket> probe = listening(IP::TYPE_IPV4, IP_Address("127.0.0.1"), port);
    }
    Ref<NetSocket> client = make(NetSocket::TYPE_TCP, IP::TYPE_IPV4);
    // This socket blocks, so one call gives the final result and ERR_BUSY is no possible answer.
    EXPECT_EQ(client->connect_to_host(IP_Address("127.0.0.1"), port), FAILED);
    EXPECT_FALSE(client->is_open());
}

// The empty body is enough. The default action of SIGUSR1 would end the process, and an ignored
// signal would not interrupt a wait.
void ignore_signal(int) {}

TEST_F(NetSocketPosixTest, ASignalDoesNotEndAWait) {
    // A handler installed without restarting (as the debugger's break handler is) makes a blocking
    // poll return early with EINTR: the wait must go on, to the data or to the end of its time.
    struct sigaction action = {}, saved = {};
    action.sa_handler = ignore_signal;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &saved), 0);
    uint16_t port = 0;
    Ref<NetSocket> receiver = bound_udp(IP::TYPE_IPV4, IP_Address("127.0.0.1"), port);
    ASSERT_NE(port, 0);
    Ref<NetSocket> sender = make(NetSocket::TYPE_UDP, IP::TYPE_IPV4);
    // Taken before the threads start: inside their lambdas pthread_self would name the helper
    // thread, and the signal would miss the one waiting in poll.
    const pthread_t waiting = pthread_self();

    // Interrupted, then no data: busy at the end of the time, not before.
    std::thread interrupter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pthread_kill(waiting, SIGUSR1);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(receiver->poll(NetSocket::POLL_TYPE_IN, 150), ERR_BUSY);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The signal comes after about 20 ms, so a wait it had ended would fall far short. 140 instead
    // of 150 leaves room for rounding.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 140);
    interrupter.join();

    // Interrupted without limit, then data.
    std::thread feeder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pthread_kill(waiting, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const uint8_t byte = 7;
        int sent = 0;
        (void)sender->sendto(&byte, 1, sent, IP_Address("127.0.0.1"), port);
    });
    // -1 waits without limit. The signal comes after about 20 ms and the byte after about 40, so
    // OK shows that the wait outlived the signal.
    EXPECT_EQ(receiver->poll(NetSocket::POLL_TYPE_IN, -1), OK);
    feeder.join();
    // Both threads are joined by now, so no late SIGUSR1 can meet the restored handler.
    sigaction(SIGUSR1, &saved, nullptr);
}

} // namespace
