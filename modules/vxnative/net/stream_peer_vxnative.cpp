/*
 * Forwards stream reads and writes to a bound record of native callbacks. The two partial
 * transfers also pass the library's byte count through checked_count, since their callers rely on
 * it; the other calls return the library's answer directly.
 */
#include "modules/vxnative/net/stream_peer_vxnative.h"

#include "core/error/error_macros.h"

namespace {

// The library says how much of p_bytes it moved: callers read that many bytes of their buffer.
Error checked_count(Error p_error, int p_count, int p_bytes, int &r_count) {
    // Zero first, so a refused count never reaches the caller. With p_bytes at 100, a count of 120
    // or -1 gives ERR_INVALID_DATA in place of the library's own result.
    r_count = 0;
    ERR_FAIL_COND_V_MSG(p_count < 0 || p_count > p_bytes, ERR_INVALID_DATA,
                        "The native stream peer reported " + itos(p_count) + " of " + itos(p_bytes) + " bytes.");
    // A count in range is kept even when p_error is not OK: 40 of 100 bytes moved before a failure
    // are reported together with that error.
    r_count = p_count;
    return p_error;
}

} // namespace

Error StreamPeerVXNative::put_data(const uint8_t *p_data, int p_bytes) {
    ERR_FAIL_COND_V(interface == nullptr, ERR_UNCONFIGURED);
    return (Error)interface->put_data(interface->data, p_data, p_bytes);
}

Error StreamPeerVXNative::put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) {
    ERR_FAIL_COND_V(interface == nullptr, ERR_UNCONFIGURED);
    // Starts at 0 so that a callback that fails without setting it reports nothing sent.
    int sent = 0;
    const Error err = (Error)interface->put_partial_data(interface->data, p_data, p_bytes, &sent);
    return checked_count(err, sent, p_bytes, r_sent);
}

Error StreamPeerVXNative::get_data(uint8_t *p_buffer, int p_bytes) {
    ERR_FAIL_COND_V(interface == nullptr, ERR_UNCONFIGURED);
    return (Error)interface->get_data(interface->data, p_buffer, p_bytes);
}

Error StreamPeerVXNative::get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) {
    ERR_FAIL_COND_V(interface == nullptr, ERR_UNCONFIGURED);
    int received = 0;
    const Error err = (Error)interface->get_partial_data(interface->data, p_buffer, p_bytes, &received);
    return checked_count(err, received, p_bytes, r_received);
}

int StreamPeerVXNative::get_available_bytes() const {
    ERR_FAIL_COND_V(interface == nullptr, 0);
    return interface->get_available_bytes(interface->data);
}
