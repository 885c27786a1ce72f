// Runs the remote file system client against a scripted server: a loopback server accepts the
// password, then sends the input (after two bytes that choose the page size and the read-ahead)
// as its whole reply stream and hangs up. The client opens a file, reads it through in chunks,
// seeks, and asks whether files exist. Whatever the replies hold (unknown codes, blocks at any
// offset, of any length, pages sent twice, cut-off replies), the client must not read freed or
// foreign memory, allocate on trust, or wait for ever: every call returns.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "core/config/project_settings.h"
#include "core/io/file_access_network.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

ProjectSettings *settings = nullptr;
int listener = -1;
int port = 0;

void tear_down() {
    close(listener);
    memdelete(settings);
    unregister_core_types();
}

bool set_up() {
    fuzz_os = new OS;
    register_core_types();
    settings = memnew(ProjectSettings);
    // A hang-up ends every wait; the limit only guards against a fault in the client.
    settings->set_setting("network/remote_fs/reply_timeout_seconds", 5);
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, (sockaddr *)&addr, sizeof(addr)) != 0 || listen(listener, 4) != 0) {
        abort();
    }
    socklen_t length = sizeof(addr);
    getsockname(listener, (sockaddr *)&addr, &length);
    port = ntohs(addr.sin_port);
    atexit(tear_down);
    _print_line_enabled = false;
    _print_error_enabled = false;
    return true;
}

bool read_exactly(int p_fd, void *p_data, size_t p_size) {
    uint8_t *data = (uint8_t *)p_data;
    while (p_size > 0) {
        const ssize_t got = recv(p_fd, data, p_size, 0);
        if (got <= 0) {
            return false;
        }
        data += got;
        p_size -= (size_t)got;
    }
    return true;
}

void serve(const uint8_t *p_replies, size_t p_size) {
    const int conn = accept(listener, nullptr, nullptr);
    if (conn == -1) {
        return;
    }
    uint32_t password_length = 0;
    std::vector<uint8_t> password;
    if (read_exactly(conn, &password_length, 4) && password_length < 64) {
        password.resize(password_length);
        if (read_exactly(conn, password.data(), password_length)) {
            const uint32_t accepted = 0;
            (void)send(conn, &accepted, 4, MSG_NOSIGNAL);
            (void)send(conn, p_replies, p_size, MSG_NOSIGNAL);
        }
    }
    shutdown(conn, SHUT_WR);
    // Takes the client's requests until it hangs up, so it never meets a full send buffer.
    uint8_t sink[512];
    while (recv(conn, sink, sizeof(sink), 0) > 0) {
    }
    close(conn);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = set_up();
    (void)ready;
    if (p_size < 2 || p_size > (1 << 16)) {
        return 0;
    }
    settings->set_setting("network/remote_fs/page_size", 1 + p_data[0]);
    settings->set_setting("network/remote_fs/page_read_ahead", p_data[1] % 5);
    std::thread server(serve, p_data + 2, p_size - 2);
    {
        RemoteFileClient client;
        if (client.connect("127.0.0.1", port, "fuzz") == OK) {
            FileAccessNetwork file;
            if (file.reopen("res://fuzz.bin", FileAccess::READ) == OK) {
                uint8_t chunk[300];
                const uint64_t length = MIN(file.get_len(), (uint64_t)1 << 16);
                for (uint64_t at = 0; at < length && file.get_error() == OK; at += sizeof(chunk)) {
                    const uint64_t got = file.get_buffer(chunk, sizeof(chunk));
                    if (got > sizeof(chunk)) {
                        __builtin_trap();
                    }
                }
                file.seek(0);
                (void)file.get_8();
            }
            (void)file.file_exists("res://other.bin");
        }
    }
    server.join();
    return 0;
}
