#ifndef VEXEL_TESTS_DEBUGGER_CLIENT_H
#define VEXEL_TESTS_DEBUGGER_CLIENT_H

// A debugger host for the tests, written from the wire contract alone: it listens on 127.0.0.1,
// takes the game's connection, splits what arrives into packets (a 4-byte little-endian length,
// then one binary-encoded value) and the packets into messages (the name, the count N, then N
// values), and sends commands as one packet holding an Array. It can also stop reading, to play a
// host that has hung.

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/io/marshalls.h"
#include "core/io/tcp_server.h"
#include "tests/drivers/unix/loopback.h"

class DebuggerClient {
public:
    struct Message {
        String name;
        int count = -1;
        Array values;
    };

    Ref<TCP_Server> server;
    Ref<StreamPeerTCP> peer;
    uint16_t port = 0;
    std::vector<uint8_t> inbox; // bytes received, not yet taken as packets
    bool desynchronised = false; // a message did not start with a name and a count

    bool listen() {
        server.instance();
        port = bind_any_port([&](uint16_t p) { return server->listen(p, IP_Address("127.0.0.1")); });
        return port != 0;
    }
    // Takes the connection the game opened (the game's connect returns once the kernel accepted).
    bool accept(int p_ms = 5000) {
        if (!wait_until([&] { return server->is_connection_available(); }, p_ms)) {
            return false;
        }
        peer = server->take_connection();
        return wait_until([&] { return peer->get_status() == StreamPeerTCP::STATUS_CONNECTED; }, p_ms);
    }
    void close() {
        if (peer.is_valid()) {
            peer->disconnect_from_host();
        }
    }

    // Moves what the socket holds into the inbox; never waits.
    void pump() {
        if (peer.is_null()) {
            return;
        }
        uint8_t buf[65536];
        for (;;) {
            int got = 0;
            if (peer->get_partial_data(buf, sizeof(buf), got) != OK || got <= 0) {
                return;
            }
            inbox.insert(inbox.end(), buf, buf + got);
        }
    }

    // Takes one whole packet from the inbox; false when none is complete yet.
    bool take_packet(Variant &r_value) {
        if (inbox.size() < 4) {
            return false;
        }
        const uint32_t len = decode_uint32(inbox.data());
        if (inbox.size() < 4 + size_t(len)) {
            return false;
        }
        const Error err = decode_variant(r_value, inbox.data() + 4, int(len), nullptr, false);
        inbox.erase(inbox.begin(), inbox.begin() + 4 + len);
        if (err != OK) {
            desynchronised = true;
        }
        return true;
    }

    // Counts the whole packets waiting in the inbox without taking them.
    int packets_waiting() const {
        size_t at = 0;
        int count = 0;
        while (at + 4 <= inbox.size()) {
            const uint32_t len = decode_uint32(inbox.data() + at);
            if (at + 4 + len > inbox.size()) {
                break;
            }
            at += 4 + len;
            count++;
        }
        return count;
    }

    // The next whole message; p_drive runs between reads (a frame poll of the game, say) until one
    // is there or p_ms pass.
    bool next_message(Message &r_message, const std::function<void()> &p_drive = {}, int p_ms = 5000) {
        const bool complete = wait_until(
            [&] {
                pump();
                if (_message_ready()) {
                    return true;
                }
                if (p_drive) {
                    p_drive();
                    pump();
                }
                return _message_ready();
            },
            p_ms);
        if (!complete) {
            return false;
        }
        Variant name, count;
        take_packet(name);
        take_packet(count);
        if (name.get_type() != Variant::STRING || count.get_type() != Variant::INT) {
            desynchronised = true;
            return false;
        }
        r_message.name = name;
        r_message.count = count;
        r_message.values = Array(); // a new array: copies of an earlier message share theirs
        for (int i = 0; i < r_message.count; i++) {
            Variant value;
            take_packet(value);
            (void)r_message.values.push_back(value);
        }
        return true;
    }

    // The next message named p_name, skipping others (output, monitors) on the way.
    bool next_named(const String &p_name, Message &r_message, const std::function<void()> &p_drive = {},
                    int p_ms = 5000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(p_ms);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!next_message(r_message, p_drive, p_ms)) {
                return false;
            }
            if (r_message.name == p_name) {
                return true;
            }
        }
        return false;
    }

    // Every whole message that has arrived, after p_drive ran once.
    std::vector<Message> drain(const std::function<void()> &p_drive = {}) {
        if (p_drive) {
            p_drive();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pump();
        std::vector<Message> messages;
        Message m;
        while (_message_ready() && next_message(m, {}, 100)) {
            messages.push_back(m);
        }
        return messages;
    }

    static std::vector<uint8_t> frame(const Variant &p_value) {
        int len = 0;
        (void)encode_variant(p_value, nullptr, len, false);
        std::vector<uint8_t> bytes(4 + size_t(len));
        encode_uint32(uint32_t(len), bytes.data());
        (void)encode_variant(p_value, bytes.data() + 4, len, false);
        return bytes;
    }
    void send_raw(const std::vector<uint8_t> &p_bytes) {
        (void)peer->put_data(p_bytes.data(), int(p_bytes.size()));
    }
    void send_value(const Variant &p_value) { send_raw(frame(p_value)); }
    void send(const String &p_command, const Variant &p_a = Variant(), const Variant &p_b = Variant(),
              const Variant &p_c = Variant(), int p_argc = -1) {
        Array cmd;
        (void)cmd.push_back(p_command);
        const Variant *args[] = {&p_a, &p_b, &p_c};
        for (int i = 0; i < 3; i++) {
            if (p_argc < 0 ? args[i]->get_type() != Variant::NIL : i < p_argc) {
                (void)cmd.push_back(*args[i]);
            }
        }
        send_value(cmd);
    }
    void send_array(const Array &p_command) { send_value(p_command); }

private:
    // Whether the inbox holds a name, a count and all the values the count promises.
    bool _message_ready() const {
        size_t at = 0;
        Variant count;
        for (int i = 0; i < 2; i++) {
            if (at + 4 > inbox.size()) {
                return false;
            }
            const uint32_t len = decode_uint32(inbox.data() + at);
            if (at + 4 + len > inbox.size()) {
                return false;
            }
            if (i == 1 && decode_variant(count, inbox.data() + at + 4, int(len), nullptr, false) != OK) {
                return true; // let next_message see the damage
            }
            at += 4 + len;
        }
        if (count.get_type() != Variant::INT) {
            return true;
        }
        return packets_waiting() >= 2 + int(count);
    }
};

#endif // VEXEL_TESTS_DEBUGGER_CLIENT_H
