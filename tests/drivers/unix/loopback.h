#ifndef VEXEL_TESTS_LOOPBACK_H
#define VEXEL_TESTS_LOOPBACK_H

// Helpers for socket tests. They talk to 127.0.0.1 and ::1 only, wait at most a few seconds for
// anything and pick their ports at random from a high range, trying again where one is taken.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "core/io/net_socket.h"
#include "drivers/unix/ip_unix.h"
#include "drivers/unix/net_socket_posix.h"

// Registers the POSIX sockets for a test's scope, and a resolver without its thread unless the
// start-up already made one; `ip` is the resolver in use either way.
class LoopbackTest : public ::testing::Test {
protected:
    NetSocket *(*saved_socket_create)() = nullptr;

    IP_Unix *own_ip = nullptr; // made here, deleted at the end
    IP *ip = nullptr;

    void SetUp() override {
        saved_socket_create = NetSocket::get_create_func();
        NetSocketPosix::make_default();
        if (!IP::get_singleton()) {
            own_ip = memnew(IP_Unix(false));
        }
        ip = IP::get_singleton();
    }
    void TearDown() override {
        if (own_ip) {
            memdelete(own_ip);
            own_ip = nullptr;
        }
        ip = nullptr;
        NetSocket::set_create_func(saved_socket_create);
    }

    static bool has_ipv6_loopback() {
        Ref<NetSocket> sock(NetSocket::create());
        IP::Type type = IP::TYPE_IPV6;
        if (sock->open(NetSocket::TYPE_UDP, type) != OK) {
            return false;
        }
        return sock->bind(IP_Address("::1"), 0) == OK;
    }
};

// A port from 20000 to 59999.
inline uint16_t random_port() {
    static std::mt19937 rng((uint32_t)std::random_device()());
    return (uint16_t)(20000 + rng() % 40000);
}

// Tries p_bind with random ports until one is free (at most 50 tries); 0 when none was.
inline uint16_t bind_any_port(const std::function<Error(uint16_t)> &p_bind) {
    for (int i = 0; i < 50; i++) {
        const uint16_t port = random_port();
        if (p_bind(port) == OK) {
            return port;
        }
    }
    return 0;
}

// Calls p_check until it is true or about p_ms milliseconds have passed; its last answer. The bound
// only ends a failing test, so it is generous: a loaded machine must not fail a passing one.
inline bool wait_until(const std::function<bool()> &p_check, int p_ms = 30000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(p_ms);
    while (!p_check()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

#endif // VEXEL_TESTS_LOOPBACK_H
