/*
 * Gives the abstract data channel its buffer limit and its script interface. The constructor
 * copies the limit from the project settings, so a later change reaches only channels made
 * afterwards. The bindings point at virtual methods, so a script's call lands in the
 * implementation's override.
 */
#include "modules/webrtc/webrtc_data_channel.h"

#include "core/config/project_settings.h"
#include "core/object/class_db.h"

WebRTCDataChannel::WebRTCDataChannel() {
    ProjectSettings *settings = ProjectSettings::get_singleton();
    // Without project settings or without this entry, in_buffer_kb keeps its initial 64. The key
    // must match the one register_webrtc_types defines.
    if (settings && settings->has_setting("network/limits/webrtc/max_channel_in_buffer_kb")) {
        in_buffer_kb = settings->get_setting_named("network/limits/webrtc/max_channel_in_buffer_kb");
    }
}

void WebRTCDataChannel::_bind_methods() {
    ClassDB::bind_method("poll", &WebRTCDataChannel::poll);
    ClassDB::bind_method("close", &WebRTCDataChannel::close);
    ClassDB::bind_method("was_string_packet", &WebRTCDataChannel::was_string_packet);
    ClassDB::bind_method("set_write_mode", &WebRTCDataChannel::set_write_mode);
    ClassDB::bind_method("get_write_mode", &WebRTCDataChannel::get_write_mode);
    ClassDB::bind_method("get_ready_state", &WebRTCDataChannel::get_ready_state);
    ClassDB::bind_method("get_label", &WebRTCDataChannel::get_label);
    ClassDB::bind_method("is_ordered", &WebRTCDataChannel::is_ordered);
    ClassDB::bind_method("get_id", &WebRTCDataChannel::get_id);
    ClassDB::bind_method("get_max_packet_life_time", &WebRTCDataChannel::get_max_packet_life_time);
    ClassDB::bind_method("get_max_retransmits", &WebRTCDataChannel::get_max_retransmits);
    ClassDB::bind_method("get_protocol", &WebRTCDataChannel::get_protocol);
    ClassDB::bind_method("is_negotiated", &WebRTCDataChannel::is_negotiated);
    ClassDB::bind_method("get_buffered_amount", &WebRTCDataChannel::get_buffered_amount);

    const StringName cls = get_class_static();
    // The accessors are given by name, so both strings must match methods bound above.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "write_mode", PROPERTY_HINT_ENUM), "set_write_mode",
                          "get_write_mode");

    // The values are the enum positions: 0 and 1 for the write modes, 0 to 3 for the states.
    // Reordering either enum would change the numbers scripts see and the meaning of those the
    // native channel casts.
    ClassDB::bind_integer_constant(cls, "", "WRITE_MODE_TEXT", WRITE_MODE_TEXT);
    ClassDB::bind_integer_constant(cls, "", "WRITE_MODE_BINARY", WRITE_MODE_BINARY);
    ClassDB::bind_integer_constant(cls, "", "STATE_CONNECTING", STATE_CONNECTING);
    ClassDB::bind_integer_constant(cls, "", "STATE_OPEN", STATE_OPEN);
    ClassDB::bind_integer_constant(cls, "", "STATE_CLOSING", STATE_CLOSING);
    ClassDB::bind_integer_constant(cls, "", "STATE_CLOSED", STATE_CLOSED);
}
