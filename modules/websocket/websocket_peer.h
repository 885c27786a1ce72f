#ifndef VEXEL_WEBSOCKET_PEER_H
#define VEXEL_WEBSOCKET_PEER_H

// One WebSocket connection carrying whole messages as packets. Abstract: objects come from the
// creation hook the module installs (see register_types), so scripts always get its implementation.

#include "core/io/ip_address.h"
#include "core/io/packet_peer.h"
#include "core/io/report_limiter.h"

class WebSocketPeer : public PacketPeer {
    VXCLASS(WebSocketPeer, PacketPeer);

public:
    enum WriteMode : int {
        WRITE_MODE_TEXT,
        WRITE_MODE_BINARY,
    };

    static WebSocketPeer *(*factory)();
    static WebSocketPeer *create() { return factory ? factory() : nullptr; }

    // Paces the reports of this peer's malformed multiplayer messages; its tripped count is the
    // number of such messages dropped.
    ReportLimiter malformed_reports;
    // Paces the reports of sends refused because the remote end stopped reading (the outgoing
    // queue is full): a game that keeps sending to it would print a line for every one.
    ReportLimiter refused_send_reports;

protected:
    static void _bind_methods();

public:
    virtual int get_current_outbound_buffered_amount() const = 0;
    virtual WriteMode get_write_mode() const = 0;
    virtual void set_write_mode(WriteMode p_mode) = 0;
    virtual void close(int p_code = 1000, String p_reason = "") = 0;
    virtual bool is_connected_to_host() const = 0;
    virtual IP_Address get_connected_host() const = 0;
    virtual uint16_t get_connected_port() const = 0;
    virtual bool was_string_packet() const = 0;
    virtual void set_no_delay(bool p_enabled) = 0;
};

VARIANT_ENUM_CAST(WebSocketPeer::WriteMode)

#endif // VEXEL_WEBSOCKET_PEER_H
