/*
 * Forwards each channel call to a table of functions from a native library, handing the table's
 * data pointer back as the first argument. Without a table, a call reports an error and answers
 * with a fixed fallback. Error codes, modes and states are cast from the library's numbers as they
 * come, so both sides must number them alike.
 */
#include "modules/webrtc/webrtc_data_channel_vxnative.h"

#include "core/object/class_db.h"

namespace {

// A string the library returns: UTF-8 as the records promise. A library that hands out other bytes
// is reported, and its bytes are kept one character each rather than dropped.
String string_from_library(const char *p_text) {
    if (!p_text) {
        return String();
    }
    String text;
    // parse_utf8 answers true on failure, so this branch is the error path.
    if (text.parse_utf8(p_text)) {
        ERR_PRINT("The WebRTC library returned text that is not UTF-8; its bytes are kept as they are.");
        text = String(p_text);
    }
    return text;
}

} // namespace

void WebRTCDataChannelVXNative::_bind_methods() {
    // The same value get_write_mode falls back on, but that call would also report an error on a
    // channel without a table.
    ClassDB::set_property_default(get_class_static(), "write_mode", int(WRITE_MODE_BINARY));
}

int WebRTCDataChannelVXNative::get_available_packet_count() const {
    ERR_FAIL_COND_V(interface == nullptr, 0);
    return interface->get_available_packet_count(interface->data);
}

Error WebRTCDataChannelVXNative::get_packet(const uint8_t **r_buffer, int &r_buffer_size) {
    ERR_FAIL_COND_V(interface == nullptr, ERR_UNCONFIGURED);
    // The library sets the buffer pointer itself and nothing is copied here, so the bytes stay
    // under the library's control.
    return (Error)interface->get_packet(interface->data, r_buffer, &r_buffer_size);
}

Error WebRTCDataChannelVXNative::put_packet(const uint8_t *p_buffer, int p_buffer_size) {
    ERR_FAIL_COND_V(interface == nullptr, ERR_UNCONFIGURED);
    return (Error)interface->put_packet(interface->data, p_buffer, p_buffer_size);
}

int WebRTCDataChannelVXNative::get_max_packet_size() const {
    ERR_FAIL_COND_V(interface == nullptr, 0);
    return interface->get_max_packet_size(interface->data);
}

void WebRTCDataChannelVXNative::set_write_mode(WriteMode p_mode) {
    ERR_FAIL_COND(interface == nullptr);
    interface->set_write_mode(interface->data, p_mode);
}

WebRTCDataChannel::WriteMode WebRTCDataChannelVXNative::get_write_mode() const {
    ERR_FAIL_COND_V(interface == nullptr, WRITE_MODE_BINARY);
    return (WriteMode)interface->get_write_mode(interface->data);
}

bool WebRTCDataChannelVXNative::was_string_packet() const {
    ERR_FAIL_COND_V(interface == nullptr, false);
    return interface->was_string_packet(interface->data);
}

WebRTCDataChannel::ChannelState WebRTCDataChannelVXNative::get_ready_state() const {
    // Without a library the channel counts as closed, so a caller that waits for STATE_OPEN will
    // not start sending.
    ERR_FAIL_COND_V(interface == nullptr, STATE_CLOSED);
    return (ChannelState)interface->get_ready_state(interface->data);
}

String WebRTCDataChannelVXNative::get_label() const {
    ERR_FAIL_COND_V(interface == nullptr, "");
    return string_from_library(interface->get_label(interface->data));
}

bool WebRTCDataChannelVXNative::is_ordered() const {
    ERR_FAIL_COND_V(interface == nullptr, false);
    return interface->is_ordered(interface->data);
}

int WebRTCDataChannelVXNative::get_id() const {
    // -1 because 0 is a valid channel id.
    ERR_FAIL_COND_V(interface == nullptr, -1);
    return interface->get_id(interface->data);
}

int WebRTCDataChannelVXNative::get_max_packet_life_time() const {
    // 0 would read as a real limit here and in get_max_retransmits, so the fallback is -1 in both.
    ERR_FAIL_COND_V(interface == nullptr, -1);
    return interface->get_max_packet_life_time(interface->data);
}

int WebRTCDataChannelVXNative::get_max_retransmits() const {
    ERR_FAIL_COND_V(interface == nullptr, -1);
    return interface->get_max_retransmits(interface->data);
}

String WebRTCDataChannelVXNative::get_protocol() const {
    ERR_FAIL_COND_V(interface == nullptr, "");
    return string_from_library(interface->get_protocol(interface->data));
}

bool WebRTCDataChannelVXNative::is_negotiated() const {
    ERR_FAIL_COND_V(interface == nullptr, false);
    return interface->is_negotiated(interface->data);
}

int WebRTCDataChannelVXNative::get_buffered_amount() const {
    ERR_FAIL_COND_V(interface == nullptr, 0);
    // This function sits in a second table reached through next, which can be null even when the
    // first is there. The 0 then says nothing about how much is really queued.
    ERR_FAIL_COND_V(interface->next == nullptr, 0);
    return interface->next->get_buffered_amount(interface->data);
}

Error WebRTCDataChannelVXNative::poll() {
    ERR_FAIL_COND_V(interface == nullptr, ERR_UNCONFIGURED);
    return (Error)interface->poll(interface->data);
}

void WebRTCDataChannelVXNative::close() {
    ERR_FAIL_COND(interface == nullptr);
    // The interface pointer stays set, so later queries still reach the library instead of the
    // fallbacks.
    interface->close(interface->data);
}
