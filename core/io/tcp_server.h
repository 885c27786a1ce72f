#ifndef VEXEL_TCP_SERVER_H
#define VEXEL_TCP_SERVER_H

// A listening TCP socket that never blocks: poll is_connection_available from your own loop and take
// each pending connection as a StreamPeerTCP. The socket object lives as long as the server; stop
// only closes it, so listen may be called again.

#include "core/io/ip.h"
#include "core/io/net_socket.h"
#include "core/io/stream_peer_tcp.h"

class TCP_Server : public Reference {
    VXCLASS(TCP_Server, Reference);

protected:
    enum {
        // The listen backlog: connections the system completes before they are taken. A burst of
        // clients (a lobby opening, a reconnect after a restart) must fit, or the ones that do not
        // wait for the system's retries, seconds apart. The system may cap it (somaxconn).
        MAX_PENDING_CONNECTIONS = 128,
    };

    Ref<NetSocket> _sock; // null when the platform registered no sockets
    static void _bind_methods();

public:
    // p_bind_address "*" listens on every address of both families.
    Error listen(uint16_t p_port, const IP_Address &p_bind_address = IP_Address("*"));
    bool is_listening() const;
    bool is_connection_available() const;
    // Null when none is waiting or the accept fails.
    Ref<StreamPeerTCP> take_connection();

    void stop();

    TCP_Server();
    ~TCP_Server() override;
};

#endif // VEXEL_TCP_SERVER_H
