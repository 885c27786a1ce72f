/* A native WebRTC library for the WebRTC tests: it registers itself as the default implementation
 * and serves peer connections and data channels that talk to each other inside the process.
 *
 * Pairing stands in for signalling: a connection given a local description with some sdp text is
 * joined by the connection given the same text as its remote description; both then connect at
 * their next poll. A data channel opens once both connections are connected and the other side
 * has a channel of the same label; what one side puts, the other side's channel of that label
 * reads, in order. Closing a connection closes it and its channels; the other side finds itself
 * disconnected at its next poll.
 *
 * It reaches the engine only through the function table. It emits no signal: a signal's name is a
 * String, and the table has no string construction yet. Records live until the library is
 * terminated (the engine never says when an object that uses one goes). The wt_* symbols let the
 * tests steer and watch it. */
#include <stdlib.h>
#include <string.h>

#include "modules/vxnative/include/vexel_webrtc_api.h"

enum { STATE_NEW, STATE_CONNECTING, STATE_CONNECTED, STATE_DISCONNECTED, STATE_FAILED, STATE_CLOSED };
enum { CHANNEL_CONNECTING, CHANNEL_OPEN, CHANNEL_CLOSING, CHANNEL_CLOSED };
enum {
    MAX_QUEUED = 64,
    MAX_CHANNELS = 8,
    ERROR_FAILED = 1,
    ERROR_UNAVAILABLE = 2,
    ERROR_OUT_OF_MEMORY = 6,
    ERROR_ALREADY_IN_USE = 22,
    ERROR_INVALID_PARAMETER = 31
};

typedef struct packet {
    uint8_t *bytes;
    int size;
} packet;

struct connection;

typedef struct channel {
    vexel_net_webrtc_data_channel record;
    struct connection *owner;
    char *label;
    int id;
    int write_mode;
    int closed;
    packet queue[MAX_QUEUED]; /* what the other side put, oldest first */
    int queued;
    packet current; /* the packet handed out last, kept until the next get_packet */
    struct channel *next_allocated;
} channel;

typedef struct connection {
    vexel_net_webrtc_peer_connection record;
    int state;
    char *local_sdp;
    struct connection *remote;
    channel *channels[MAX_CHANNELS];
    int channel_count;
    struct connection *next_allocated;
} connection;

static const vexel_core_api *core = 0;
static const vexel_net_3_2_api_struct *net = 0;
static connection *connections = 0;
static channel *channels = 0;

/* Steering and watching, for the tests. */
int wt_replaced_calls = 0;      /* on_replaced calls of the registered record */
int wt_fail_make = 0;           /* make_peer_connection: 1 attaches then fails, 2 fails without attaching */
int wt_null_channel_after = -1; /* create_data_channel gives null once this many were made (-1: never) */
int wt_without_extension = 0;   /* channels made without the buffered-amount extension */
char wt_last_label[64];         /* the bytes of the last label received */
char wt_label_override[64];     /* when set, every channel's label reads these bytes */

static char *copy_text(const char *p_text) {
    size_t length = p_text ? strlen(p_text) : 0;
    char *out = (char *)malloc(length + 1);
    if (out) {
        memcpy(out, p_text ? p_text : "", length);
        out[length] = 0;
    }
    return out;
}

/* -- Data channels ------------------------------------------------------------------------------ */

static channel *remote_of(const channel *p_channel) {
    const connection *remote = p_channel->owner ? p_channel->owner->remote : 0;
    if (!remote) {
        return 0;
    }
    for (int i = 0; i < remote->channel_count; i++) {
        if (strcmp(remote->channels[i]->label, p_channel->label) == 0) {
            return remote->channels[i];
        }
    }
    return 0;
}

static int channel_state(const void *p_data) {
    const channel *self = (const channel *)p_data;
    if (self->closed) {
        return CHANNEL_CLOSED;
    }
    const channel *remote = remote_of(self);
    if (remote && remote->closed) {
        return CHANNEL_CLOSED;
    }
    if (!remote || self->owner->state != STATE_CONNECTED || remote->owner->state != STATE_CONNECTED) {
        return CHANNEL_CONNECTING;
    }
    return CHANNEL_OPEN;
}

static vexel_error channel_get_packet(void *p_data, const uint8_t **r_buffer, int *r_size) {
    channel *self = (channel *)p_data;
    if (self->queued == 0) {
        return ERROR_UNAVAILABLE;
    }
    free(self->current.bytes);
    self->current = self->queue[0];
    memmove(self->queue, self->queue + 1, sizeof(packet) * (size_t)(self->queued - 1));
    self->queued--;
    *r_buffer = self->current.bytes;
    *r_size = self->current.size;
    return 0;
}

static vexel_error channel_put_packet(void *p_data, const uint8_t *p_buffer, int p_size) {
    channel *self = (channel *)p_data;
    if (channel_state(self) != CHANNEL_OPEN) {
        return ERROR_UNAVAILABLE;
    }
    channel *remote = remote_of(self);
    if (p_size < 0 || remote->queued == MAX_QUEUED) {
        return ERROR_OUT_OF_MEMORY;
    }
    packet copy = {(uint8_t *)malloc((size_t)p_size + 1), p_size};
    if (!copy.bytes) {
        return ERROR_OUT_OF_MEMORY;
    }
    if (p_size) {
        memcpy(copy.bytes, p_buffer, (size_t)p_size);
    }
    remote->queue[remote->queued++] = copy;
    return 0;
}

static vexel_int channel_available(const void *p_data) {
    return ((const channel *)p_data)->queued;
}
static vexel_int channel_max_packet_size(const void *p_data) {
    (void)p_data;
    return 1200;
}
static void channel_set_write_mode(void *p_data, vexel_int p_mode) {
    ((channel *)p_data)->write_mode = p_mode;
}
static vexel_int channel_get_write_mode(const void *p_data) {
    return ((const channel *)p_data)->write_mode;
}
static vexel_bool channel_was_string(const void *p_data) {
    (void)p_data;
    return 0;
}

static const char *channel_label(const void *p_data) {
    return wt_label_override[0] ? wt_label_override : ((const channel *)p_data)->label;
}

static vexel_bool channel_ordered(const void *p_data) {
    (void)p_data;
    return 1;
}
static vexel_int channel_id(const void *p_data) {
    return ((const channel *)p_data)->id;
}
static vexel_int channel_unset(const void *p_data) {
    (void)p_data;
    return -1;
}
static const char *channel_protocol(const void *p_data) {
    (void)p_data;
    return "loopback";
}
static vexel_bool channel_negotiated(const void *p_data) {
    (void)p_data;
    return 1;
}
static vexel_error channel_poll(void *p_data) {
    (void)p_data;
    return 0;
}
static void channel_close(void *p_data) {
    ((channel *)p_data)->closed = 1;
}

/* Bytes waiting on the other side. */
static vexel_int channel_buffered(const void *p_data) {
    const channel *remote = remote_of((const channel *)p_data);
    int total = 0;
    for (int i = 0; remote && i < remote->queued; i++) {
        total += remote->queue[i].size;
    }
    return total;
}

static const vexel_net_webrtc_data_channel_ext channel_extension = {channel_buffered};

static vexel_object *connection_create_channel(void *p_data, const char *p_label, const vexel_dictionary *p_options) {
    (void)p_options; /* the table cannot read dictionaries yet: channels pair by label */
    connection *self = (connection *)p_data;
    strncpy(wt_last_label, p_label ? p_label : "", sizeof(wt_last_label) - 1);
    if (wt_null_channel_after >= 0 && self->channel_count >= wt_null_channel_after) {
        return 0;
    }
    vexel_class_constructor make = core->vexel_get_class_constructor("WebRTCDataChannelVXNative");
    if (!make || self->channel_count == MAX_CHANNELS) {
        return 0;
    }
    channel *made = (channel *)calloc(1, sizeof(channel));
    if (!made) {
        return 0;
    }
    made->next_allocated = channels;
    channels = made;
    made->owner = self;
    made->label = copy_text(p_label);
    made->id = self->channel_count + 1;
    made->write_mode = 1;
    vexel_net_webrtc_data_channel *r = &made->record;
    r->data = made;
    r->get_packet = channel_get_packet;
    r->put_packet = channel_put_packet;
    r->get_available_packet_count = channel_available;
    r->get_max_packet_size = channel_max_packet_size;
    r->set_write_mode = channel_set_write_mode;
    r->get_write_mode = channel_get_write_mode;
    r->was_string_packet = channel_was_string;
    r->get_ready_state = channel_state;
    r->get_label = channel_label;
    r->is_ordered = channel_ordered;
    r->get_id = channel_id;
    r->get_max_packet_life_time = channel_unset;
    r->get_max_retransmits = channel_unset;
    r->get_protocol = channel_protocol;
    r->is_negotiated = channel_negotiated;
    r->poll = channel_poll;
    r->close = channel_close;
    r->next = wt_without_extension ? 0 : &channel_extension;
    self->channels[self->channel_count++] = made;

    vexel_object *object = make();
    net->vexel_net_attach_webrtc_data_channel_interface(object, r);
    return object;
}

/* -- Peer connections --------------------------------------------------------------------------- */

static vexel_int connection_state(const void *p_data) {
    return ((const connection *)p_data)->state;
}

static vexel_error connection_initialize(void *p_data, const vexel_dictionary *p_config) {
    (void)p_data, (void)p_config;
    return 0;
}

static vexel_error connection_create_offer(void *p_data) {
    (void)p_data; /* no signal to carry an offer: the tests pair through the descriptions */
    return 0;
}

static vexel_error connection_set_local(void *p_data, const char *p_type, const char *p_sdp) {
    (void)p_type;
    connection *self = (connection *)p_data;
    if (self->local_sdp) {
        return ERROR_ALREADY_IN_USE;
    }
    self->local_sdp = copy_text(p_sdp);
    return self->local_sdp ? 0 : ERROR_OUT_OF_MEMORY;
}

static vexel_error connection_set_remote(void *p_data, const char *p_type, const char *p_sdp) {
    (void)p_type;
    connection *self = (connection *)p_data;
    if (self->remote) {
        return ERROR_ALREADY_IN_USE;
    }
    for (connection *other = connections; other; other = other->next_allocated) {
        if (other != self && !other->remote && other->local_sdp && strcmp(other->local_sdp, p_sdp) == 0) {
            self->remote = other;
            other->remote = self;
            self->state = STATE_CONNECTING;
            other->state = STATE_CONNECTING;
            return 0;
        }
    }
    return ERROR_INVALID_PARAMETER;
}

static vexel_error connection_add_candidate(void *p_data, const char *p_media, vexel_int p_index, const char *p_name) {
    (void)p_data, (void)p_media, (void)p_index, (void)p_name;
    return 0;
}

static vexel_error connection_poll(void *p_data) {
    connection *self = (connection *)p_data;
    if (self->state == STATE_CONNECTING && self->remote) {
        self->state = STATE_CONNECTED;
    } else if (self->state == STATE_CONNECTED && self->remote && self->remote->state == STATE_CLOSED) {
        self->state = STATE_DISCONNECTED;
    }
    return 0;
}

static void connection_close(void *p_data) {
    connection *self = (connection *)p_data;
    self->state = STATE_CLOSED;
    for (int i = 0; i < self->channel_count; i++) {
        self->channels[i]->closed = 1;
    }
}

static vexel_error make_peer_connection(vexel_object *p_object) {
    if (wt_fail_make == 2) {
        return ERROR_FAILED;
    }
    connection *made = (connection *)calloc(1, sizeof(connection));
    if (!made) {
        return ERROR_OUT_OF_MEMORY;
    }
    made->next_allocated = connections;
    connections = made;
    vexel_net_webrtc_peer_connection *r = &made->record;
    r->data = made;
    r->get_connection_state = connection_state;
    r->initialize = connection_initialize;
    r->create_data_channel = connection_create_channel;
    r->create_offer = connection_create_offer;
    r->set_remote_description = connection_set_remote;
    r->set_local_description = connection_set_local;
    r->add_ice_candidate = connection_add_candidate;
    r->poll = connection_poll;
    r->close = connection_close;
    net->vexel_net_attach_webrtc_peer_connection_interface(p_object, r);
    return wt_fail_make == 1 ? ERROR_FAILED : 0;
}

static void on_replaced(void) {
    wt_replaced_calls++;
}

static const vexel_net_webrtc_library library = {{0}, on_replaced, make_peer_connection};

/* Registers the library again (the tests call it after registering another one). */
vexel_error wt_register(void) {
    return net->vexel_net_register_webrtc_library(&library);
}

const vexel_net_webrtc_library *wt_library(void) {
    return &library;
}

/* -- Entry points ------------------------------------------------------------------------------- */

void vexel_vxnative_init(vexel_vxnative_init_options *p_options) {
    core = p_options->api_struct;
    for (uint32_t i = 0; core && i < core->num_extensions; i++) {
        const vexel_api_struct *record = core->extensions[i];
        if (record->type != VEXEL_API_NET) {
            continue;
        }
        for (; record; record = record->next) {
            if (record->version.major == 3 && record->version.minor == 2) {
                net = (const vexel_net_3_2_api_struct *)record;
            }
        }
    }
    if (!net || !net->vexel_net_register_webrtc_library) {
        p_options->report_loading_error(p_options->vxn_library, "no WebRTC functions in the table");
        return;
    }
    wt_replaced_calls = 0;
    wt_fail_make = 0;
    wt_null_channel_after = -1;
    wt_without_extension = 0;
    wt_last_label[0] = 0;
    wt_label_override[0] = 0;
    wt_register();
}

void vexel_vxnative_terminate(vexel_vxnative_terminate_options *p_options) {
    (void)p_options;
    if (net && net->vexel_net_register_webrtc_library) {
        net->vexel_net_register_webrtc_library(0); /* the engine must not call into an unloaded library */
    }
    while (channels) {
        channel *next = channels->next_allocated;
        for (int i = 0; i < channels->queued; i++) {
            free(channels->queue[i].bytes);
        }
        free(channels->current.bytes);
        free(channels->label);
        free(channels);
        channels = next;
    }
    while (connections) {
        connection *next = connections->next_allocated;
        free(connections->local_sdp);
        free(connections);
        connections = next;
    }
}
