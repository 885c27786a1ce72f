// Feeds the remote debugger the packets a debugger host sends. The input is a run of chunks, each a
// 16-bit little-endian length and that many bytes; every chunk goes to the game as one packet (the
// bytes as the encoded value), followed by a "continue" command and an end marker. The game serves
// them in its frame poll and, after any "break", in its break loop (with a stopped language whose
// stack has two levels), while the host reads everything the game sends. Whatever the packets hold,
// the game must not crash, read outside a command, or fall out of step with its own messages.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/io/marshalls.h"
#include "core/io/tcp_server.h"
#include "drivers/unix/net_socket_posix.h"
#include "scene/debugger/script_debugger_remote.h"
#include "tests/fuzz/scene/scene_fuzz.h"

namespace {

class FuzzLanguage : public ScriptLanguage {
public:
    String get_name() const override { return "Fuzz"; }
    String debug_get_error() const override { return "Breakpoint"; }
    int debug_get_stack_level_count() const override { return 2; }
    int debug_get_stack_level_line(int p_level) const override { return 10 + p_level; }
    String debug_get_stack_level_function(int p_level) const override { return "f" + itos(p_level); }
    String debug_get_stack_level_source(int) const override { return "res://fuzz.vx"; }
    void debug_get_stack_level_locals(int p_level, List<String> *p_names, List<Variant> *p_values, int,
                                      int) override {
        if (p_level < 0 || p_level >= 2) {
            __builtin_trap(); // the debugger must check the host's level first
        }
        p_names->push_back("x");
        p_values->push_back(p_level);
    }
};

class FuzzDebugger : public ScriptDebuggerRemote {
protected:
    void idle_wait() override {} // the host's packets are already on their way
};

struct Session {
    Ref<TCP_Server> server;
    Ref<StreamPeerTCP> host;
    FuzzDebugger *debugger = nullptr;
    FuzzLanguage language;
    int end_marker = 0;

    bool open() {
        close();
        server.instance();
        uint16_t port = 0;
        for (uint16_t p = 47000; p < 47100; p++) {
            if (server->listen(p, IP_Address("127.0.0.1")) == OK) {
                port = p;
                break;
            }
        }
        if (!port) {
            return false;
        }
        debugger = memnew(FuzzDebugger);
        if (debugger->connect_to_host("127.0.0.1", port) != OK) {
            return false;
        }
        debugger->set_breakpoints_skipped(false);
        debugger->set_break_language(&language);
        for (int i = 0; i < 1000 && !server->is_connection_available(); i++) {
            OS::get_singleton()->delay_usec(1000);
        }
        if (!server->is_connection_available()) {
            return false;
        }
        host = server->take_connection();
        return true;
    }
    void close() {
        if (debugger) {
            memdelete(debugger);
            debugger = nullptr;
        }
        host.unref();
        server.unref();
    }
    void read_all() {
        uint8_t buf[65536];
        int got = 0;
        while (host->get_partial_data(buf, sizeof(buf), got) == OK && got > 0) {
        }
    }
};

Session *session = nullptr;

void put_packet(const uint8_t *p_bytes, int p_size) {
    uint8_t head[4];
    encode_uint32(uint32_t(p_size), head);
    (void)session->host->put_data(head, 4);
    if (p_size > 0) {
        (void)session->host->put_data(p_bytes, p_size);
    }
}

void put_command(const Array &p_command) {
    int len = 0;
    (void)encode_variant(p_command, nullptr, len);
    std::vector<uint8_t> bytes(static_cast<size_t>(len));
    (void)encode_variant(p_command, bytes.data(), len);
    put_packet(bytes.data(), len);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = [] {
        fuzz_set_up_scene();
        NetSocketPosix::make_default();
        session = new Session;
        ScriptRegistry::register_language(&session->language);
        atexit([] {
            ScriptRegistry::remove_language(&session->language);
            session->close();
        });
        return true;
    }();
    (void)ready;
    if (p_size > 60000) {
        return 0;
    }
    if (!session->debugger || !session->host.is_valid() ||
        session->host->get_status() != StreamPeerTCP::STATUS_CONNECTED) {
        if (!session->open()) {
            return 0;
        }
    }

    size_t at = 0;
    while (at + 2 <= p_size) {
        const size_t len = MIN(size_t(p_data[at] | (p_data[at + 1] << 8)), p_size - at - 2);
        put_packet(p_data + at + 2, int(len));
        at += 2 + len;
    }
    Array resume;
    (void)resume.push_back("continue");
    put_command(resume);
    const int marker = ++session->end_marker;
    Array end;
    (void)end.push_back("breakpoint");
    (void)end.push_back("res://end.vx");
    (void)end.push_back(marker);
    (void)end.push_back(true);
    put_command(end);

    for (int i = 0; i < 2000 && !session->debugger->is_breakpoint(marker, "res://end.vx"); i++) {
        session->debugger->poll_frame();
        session->read_all();
        if (!session->host.is_valid() || session->host->get_status() != StreamPeerTCP::STATUS_CONNECTED) {
            session->close();
            break;
        }
        OS::get_singleton()->delay_usec(50);
    }
    if (session->debugger) {
        session->debugger->clear_all_breakpoints(); // what the input added, too
        session->debugger->set_breakpoints_skipped(false);
        session->debugger->set_lines_left(-1);
        session->debugger->set_depth(-1);
    }
    return 0;
}
