/* What a native WebRTC library exchanges with the engine: the library record it registers as the
 * default implementation, the interface records it attaches to each peer connection and data
 * channel object, and the three functions of version 3.2 of the network extension (type
 * VEXEL_API_NET) through which it does so.
 *
 * Every record stays owned by the library: the engine stores its address, never copies, changes
 * or frees it, and is not told when an object using it is destroyed. Every function slot of the two
 * interface records is called with the record's `data` first. Strings to the library are UTF-8,
 * zero-terminated and valid during the call only; strings from the library are read as UTF-8 and
 * stay the library's. Dictionaries are the engine's own, valid during the call only. */
#ifndef VEXEL_WEBRTC_API_H
#define VEXEL_WEBRTC_API_H

#include "vexel_native_api.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    uint8_t _library_bytes[8]; /* not read by the engine */
    /* Called once when another registration replaces this record; the engine no longer uses it. */
    void (*on_replaced)(void);
    /* Called for each new peer connection object; attaches its interface before it returns. */
    vexel_error (*make_peer_connection)(vexel_object *p_connection);
} vexel_net_webrtc_library;

typedef struct {
    uint8_t _library_bytes[8]; /* not read by the engine */
    void *data;
    vexel_int (*get_connection_state)(const void *p_data); /* 0 new .. 5 closed */
    vexel_error (*initialize)(void *p_data, const vexel_dictionary *p_config);
    /* A WebRTCDataChannelVXNative with its interface attached, or null. */
    vexel_object *(*create_data_channel)(void *p_data, const char *p_label, const vexel_dictionary *p_options);
    vexel_error (*create_offer)(void *p_data);
    void *_unused; /* never called by the engine */
    vexel_error (*set_remote_description)(void *p_data, const char *p_type, const char *p_sdp);
    vexel_error (*set_local_description)(void *p_data, const char *p_type, const char *p_sdp);
    vexel_error (*add_ice_candidate)(void *p_data, const char *p_media, vexel_int p_index, const char *p_name);
    vexel_error (*poll)(void *p_data);
    void (*close)(void *p_data);
} vexel_net_webrtc_peer_connection;

typedef struct {
    vexel_int (*get_buffered_amount)(const void *p_data); /* the data of the channel record */
} vexel_net_webrtc_data_channel_ext;

typedef struct {
    uint8_t _library_bytes[8]; /* not read by the engine */
    void *data;
    /* Hands out the next packet: its bytes stay the library's until the next call. */
    vexel_error (*get_packet)(void *p_data, const uint8_t **r_buffer, int *r_size);
    vexel_error (*put_packet)(void *p_data, const uint8_t *p_buffer, int p_size);
    vexel_int (*get_available_packet_count)(const void *p_data);
    vexel_int (*get_max_packet_size)(const void *p_data);
    void (*set_write_mode)(void *p_data, vexel_int p_mode); /* 0 text, 1 binary */
    vexel_int (*get_write_mode)(const void *p_data);
    vexel_bool (*was_string_packet)(const void *p_data);
    vexel_int (*get_ready_state)(const void *p_data); /* 0 connecting, 1 open, 2 closing, 3 closed */
    const char *(*get_label)(const void *p_data);
    vexel_bool (*is_ordered)(const void *p_data);
    vexel_int (*get_id)(const void *p_data);
    vexel_int (*get_max_packet_life_time)(const void *p_data);
    vexel_int (*get_max_retransmits)(const void *p_data);
    const char *(*get_protocol)(const void *p_data);
    vexel_bool (*is_negotiated)(const void *p_data);
    vexel_error (*poll)(void *p_data);
    void (*close)(void *p_data);
    const vexel_net_webrtc_data_channel_ext *next; /* null when the library has no extension */
} vexel_net_webrtc_data_channel;

/* Network extension, type 6, version 3.2 (reached through `next` of version 3.1). */
typedef struct vexel_net_3_2_api_struct {
    VEXEL_API_HEADER;
    /* Makes the record the default implementation (null: none); the record it replaces gets its
     * on_replaced call after the engine stopped using it. Always OK. */
    vexel_error (*vexel_net_register_webrtc_library)(const vexel_net_webrtc_library *p_library);
    /* Store the record in the object, which must be of the named class; a later call replaces it. */
    void (*vexel_net_attach_webrtc_peer_connection_interface)(vexel_object *p_connection,
                                                              const vexel_net_webrtc_peer_connection *p_interface);
    void (*vexel_net_attach_webrtc_data_channel_interface)(vexel_object *p_channel,
                                                           const vexel_net_webrtc_data_channel *p_interface);
} vexel_net_3_2_api_struct;

#define VEXEL_WEBRTC_API_AT(m_record, m_field, m_offset)                                                               \
    VEXEL_API_STATIC_ASSERT(offsetof(m_record, m_field) == (m_offset), #m_field " sits at its offset")

VEXEL_WEBRTC_API_AT(vexel_net_webrtc_library, make_peer_connection, 16);
VEXEL_WEBRTC_API_AT(vexel_net_webrtc_peer_connection, data, 8);
VEXEL_WEBRTC_API_AT(vexel_net_webrtc_peer_connection, set_remote_description, 56);
VEXEL_WEBRTC_API_AT(vexel_net_webrtc_peer_connection, close, 88);
VEXEL_WEBRTC_API_AT(vexel_net_webrtc_data_channel, get_packet, 16);
VEXEL_WEBRTC_API_AT(vexel_net_webrtc_data_channel, get_label, 80);
VEXEL_WEBRTC_API_AT(vexel_net_webrtc_data_channel, close, 144);
VEXEL_WEBRTC_API_AT(vexel_net_webrtc_data_channel, next, 152);
VEXEL_WEBRTC_API_AT(vexel_net_3_2_api_struct, vexel_net_register_webrtc_library, 24);
VEXEL_API_STATIC_ASSERT(sizeof(vexel_net_3_2_api_struct) == 24 + 3 * 8, "net 3.2 is 3 slots");

#undef VEXEL_WEBRTC_API_AT

#ifdef __cplusplus
}
#endif

#endif /* VEXEL_WEBRTC_API_H */
