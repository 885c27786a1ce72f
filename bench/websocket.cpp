// 100,000 small messages (32 bytes) echoed through the engine's WebSocketServer by a
// WebSocketClient, beside the same messages echoed over a plain TCP stream with the engine's
// length-prefixed packets (PacketPeerStream over StreamPeerTCP). Both run in this thread on
// 127.0.0.1, in rounds of 100 messages in flight, and both servers echo from where a game would:
// the WebSocket one from its "data_received" signal, the stream one after polling. The WebSocket
// figure prints beside the stream's with its ratio.

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <random>

#include "core/config/project_settings.h"
#include "core/io/packet_peer.h"
#include "core/io/stream_peer_tcp.h"
#include "core/io/tcp_server.h"
#include "core/object/class_db.h"
#include "core/register_core_types.h"
#include "drivers/unix/net_socket_posix.h"
#include "modules/websocket/register_types.h"
#include "modules/websocket/websocket_client.h"
#include "modules/websocket/websocket_server.h"

namespace {

constexpr int kMessages = 100000;
constexpr int kInFlight = 100;
constexpr int kMessageSize = 32;

uint16_t random_port() {
    static std::mt19937 rng((uint32_t)std::random_device()());
    return uint16_t(20000 + rng() % 40000);
}

// The WebSocket server's game code: echoes every message back to its sender at once.
class EchoHandler : public Object {
    VXCLASS(EchoHandler, Object);

public:
    WebSocketServer *server = nullptr;
    int client_id = 0;

    void on_connected(int p_id, const String &) { client_id = p_id; }
    void on_data(int p_id) {
        Ref<WebSocketPeer> peer = server->get_peer(p_id);
        const uint8_t *data = nullptr;
        int size = 0;
        while (peer->get_available_packet_count() > 0 && peer->get_packet(&data, size) == OK) {
            (void)peer->put_packet(data, size);
        }
    }

protected:
    static void _bind_methods() {
        ClassDB::bind_method("on_connected", &EchoHandler::on_connected);
        ClassDB::bind_method("on_data", &EchoHandler::on_data);
    }
};

void set_up_engine() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    register_core_types();
    NetSocketPosix::make_default();
}

bool wait_for(const std::function<bool()> &p_done, int p_seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(p_seconds);
    while (!p_done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
    }
    return true;
}

// Reads every message waiting on p_peer; how many were echoes.
int take_echoes(PacketPeer *p_peer) {
    const uint8_t *data = nullptr;
    int size = 0;
    int echoes = 0;
    while (p_peer->get_available_packet_count() > 0 && p_peer->get_packet(&data, size) == OK) {
        echoes += size == kMessageSize ? 1 : 0;
    }
    return echoes;
}

struct WebSocketPair {
    Ref<WebSocketServer> server;
    Ref<WebSocketClient> client;
    EchoHandler *handler = nullptr;
    bool ready = false;

    WebSocketPair() {
        set_up_engine();
        if (!ProjectSettings::get_singleton()) {
            (void)memnew(ProjectSettings); // the buffer limits are settings; kept for the program's life
        }
        register_websocket_types();
        ClassDB::register_class<EchoHandler>();
        server = Ref<WebSocketServer>(WebSocketServer::create());
        client = Ref<WebSocketClient>(WebSocketClient::create());
        handler = memnew(EchoHandler);
        handler->server = server.ptr();
        (void)server->connect("client_connected", handler, "on_connected");
        (void)server->connect("data_received", handler, "on_data");
        server->set_bind_ip(IP_Address("127.0.0.1"));
        uint16_t port = 0;
        for (int i = 0; i < 50 && !port; ++i) {
            const uint16_t p = random_port();
            port = server->listen(p) == OK ? p : 0;
        }
        if (!port || client->connect_to_url("ws://127.0.0.1:" + itos(port) + "/") != OK) {
            return;
        }
        ready = wait_for(
            [&] {
                server->poll();
                client->poll();
                return handler->client_id != 0 &&
                       client->get_connection_status() == NetworkedMultiplayerPeer::CONNECTION_CONNECTED;
            },
            5);
    }

    // One message to the server.
    bool send_one() {
        static const uint8_t message[kMessageSize] = {};
        return client->get_peer(1)->put_packet(message, kMessageSize) == OK;
    }
    // Moves the traffic on once; the echoes that came back.
    int step() {
        server->poll();
        client->poll();
        Ref<WebSocketPeer> peer = client->get_peer(1);
        return take_echoes(peer.ptr());
    }
};

struct StreamPair {
    Ref<TCP_Server> listener;
    Ref<StreamPeerTCP> client_tcp, server_tcp;
    Ref<PacketPeerStream> client, server;
    bool ready = false;

    StreamPair() {
        set_up_engine();
        listener.instance();
        uint16_t port = 0;
        for (int i = 0; i < 50 && !port; ++i) {
            const uint16_t p = random_port();
            port = listener->listen(p, IP_Address("127.0.0.1")) == OK ? p : 0;
        }
        client_tcp.instance();
        if (!port || client_tcp->connect_to_host(IP_Address("127.0.0.1"), port) != OK) {
            return;
        }
        if (!wait_for(
                [&] {
                    if (server_tcp.is_null() && listener->is_connection_available()) {
                        server_tcp = listener->take_connection();
                    }
                    return server_tcp.is_valid() && client_tcp->get_status() == StreamPeerTCP::STATUS_CONNECTED;
                },
                5)) {
            return;
        }
        client_tcp->set_no_delay(true); // as the WebSocket client does
        server_tcp->set_no_delay(true);
        client.instance();
        server.instance();
        client->set_stream_peer(client_tcp);
        server->set_stream_peer(server_tcp);
        ready = true;
    }

    bool send_one() {
        static const uint8_t message[kMessageSize] = {};
        return client->put_packet(message, kMessageSize) == OK;
    }
    int step() {
        const uint8_t *data = nullptr;
        int size = 0;
        while (server->get_available_packet_count() > 0 && server->get_packet(&data, size) == OK) {
            (void)server->put_packet(data, size);
        }
        return take_echoes(client.ptr());
    }
};

// kMessages in rounds of kInFlight: each round sends its messages, then moves the traffic on until
// all of them came back.
template <class Pair> bool echo_all(Pair &p_pair) {
    for (int done = 0; done < kMessages; done += kInFlight) {
        for (int i = 0; i < kInFlight; ++i) {
            if (!p_pair.send_one()) {
                return false;
            }
        }
        int back = 0;
        if (!wait_for([&] { return (back += p_pair.step()) == kInFlight; }, 30)) {
            return false;
        }
    }
    return true;
}

// The same rounds through either pair, each made once for the program.
template <class Pair> void echo_benchmark(benchmark::State &state) {
    static Pair pair;
    if (!pair.ready) {
        state.SkipWithError("the pair did not connect");
        return;
    }
    for (auto _ : state) {
        if (!echo_all(pair)) {
            state.SkipWithError("an echo went missing");
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMessages);
}

} // namespace

BENCHMARK(echo_benchmark<WebSocketPair>)->Name("vexel/echo_32B_x100000")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(echo_benchmark<StreamPair>)->Name("tcp_stream/echo_32B_x100000")->Unit(benchmark::kMillisecond)->Iterations(3);
