/*
 * Declares the WebRTC module's register and unregister entry points.
 */
#ifndef VEXEL_WEBRTC_REGISTER_TYPES_H
#define VEXEL_WEBRTC_REGISTER_TYPES_H

void register_webrtc_types();
void unregister_webrtc_types();

#endif // VEXEL_WEBRTC_REGISTER_TYPES_H
