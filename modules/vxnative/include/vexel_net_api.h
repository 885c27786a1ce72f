/* What a native library binds to the engine's network peer bridges: the records of function
 * addresses behind a PacketPeerVXNative, a MultiplayerPeerVXNative and a StreamPeerVXNative, and
 * the three functions of version 3.1 of the network extension (type VEXEL_API_NET). Version 3.2
 * (WebRTC) is declared in vexel_webrtc_api.h.
 *
 * Records stay owned by the library, which keeps them in place and unchanged while an object uses
 * them; the engine stores their address only and is not told when such an object is destroyed.
 * Every function is called with the record's `data` first. */
#ifndef VEXEL_NET_API_H
#define VEXEL_NET_API_H

#include "vexel_native_api.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    uint8_t _library_bytes[8]; /* not read by the engine */
    void *data;
    /* On OK: *r_buffer the packet's bytes (the library's until its next call), *r_size its length
     * (0 or more; a null buffer only with length 0). */
    vexel_error (*get_packet)(void *p_data, const uint8_t **r_buffer, int *r_size);
    vexel_error (*put_packet)(void *p_data, const uint8_t *p_buffer, int p_size);
    vexel_int (*get_available_packet_count)(const void *p_data);
    vexel_int (*get_max_packet_size)(const void *p_data);
} vexel_net_packet_peer;

typedef struct {
    uint8_t _library_bytes[8]; /* not read by the engine */
    void *data;
    vexel_error (*get_packet)(void *p_data, const uint8_t **r_buffer, int *r_size); /* as above */
    vexel_error (*put_packet)(void *p_data, const uint8_t *p_buffer, int p_size);
    vexel_int (*get_available_packet_count)(const void *p_data);
    vexel_int (*get_max_packet_size)(const void *p_data);
    void (*set_transfer_mode)(void *p_data, vexel_int p_mode); /* 0 unreliable, 1 ordered, 2 reliable */
    vexel_int (*get_transfer_mode)(const void *p_data);
    void (*set_target_peer)(void *p_data, vexel_int p_peer); /* 0 broadcast, 1 server, else a peer id */
    vexel_int (*get_packet_peer)(const void *p_data);
    vexel_bool (*is_server)(const void *p_data);
    void (*poll)(void *p_data);
    vexel_int (*get_unique_id)(const void *p_data);
    void (*set_refuse_new_connections)(void *p_data, vexel_bool p_refuse);
    vexel_bool (*is_refusing_new_connections)(const void *p_data);
    vexel_int (*get_connection_status)(const void *p_data); /* 0 disconnected, 1 connecting, 2 connected */
} vexel_net_multiplayer_peer;

typedef struct {
    uint8_t _library_bytes[8]; /* not read by the engine */
    void *data;
    /* Exactly p_bytes bytes, or an error. */
    vexel_error (*get_data)(void *p_data, uint8_t *p_buffer, int p_bytes);
    /* Up to p_bytes bytes; *r_received (0 .. p_bytes) tells how many. */
    vexel_error (*get_partial_data)(void *p_data, uint8_t *p_buffer, int p_bytes, int *r_received);
    vexel_error (*put_data)(void *p_data, const uint8_t *p_buffer, int p_bytes);
    /* *r_sent (0 .. p_bytes) tells how many were taken. */
    vexel_error (*put_partial_data)(void *p_data, const uint8_t *p_buffer, int p_bytes, int *r_sent);
    vexel_int (*get_available_bytes)(const void *p_data);
} vexel_net_stream_peer;

/* Network extension, type 6, version 3.1. Each stores the record in the object, which must be of
 * the named class (another object is refused with a report); a null record unbinds, and a later
 * call replaces the record without telling the old one. */
typedef struct vexel_net_api_struct {
    VEXEL_API_HEADER;
    void (*vexel_net_bind_stream_peer)(vexel_object *p_obj, const vexel_net_stream_peer *p_interface);
    void (*vexel_net_bind_packet_peer)(vexel_object *p_obj, const vexel_net_packet_peer *p_interface);
    void (*vexel_net_bind_multiplayer_peer)(vexel_object *p_obj, const vexel_net_multiplayer_peer *p_interface);
} vexel_net_api_struct;

VEXEL_API_STATIC_ASSERT(offsetof(vexel_net_packet_peer, get_packet) == 16, "packet functions from 16");
VEXEL_API_STATIC_ASSERT(offsetof(vexel_net_multiplayer_peer, set_transfer_mode) == 48, "multiplayer from 48");
VEXEL_API_STATIC_ASSERT(offsetof(vexel_net_multiplayer_peer, get_connection_status) == 120, "status at 120");
VEXEL_API_STATIC_ASSERT(offsetof(vexel_net_stream_peer, get_available_bytes) == 48, "stream functions to 48");
VEXEL_API_STATIC_ASSERT(sizeof(vexel_net_api_struct) == 24 + 3 * 8, "net 3.1 is 3 slots");

#ifdef __cplusplus
}
#endif

#endif /* VEXEL_NET_API_H */
