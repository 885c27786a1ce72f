#include "modules/websocket/wsl_peer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/io/report_limiter.h"
#include "modules/websocket/wsl_client.h"
#include "modules/websocket/wsl_server.h"
#include "tests/modules/websocket/websocket_fixture.h"
#include "tests/test_utils/report_counter.h"

// One open WebSocket connection over an in-memory wire, with the bytes of every frame written out:
// masking by side, the length forms, fragments and control frames between them, protocol errors
// and the close codes they send, the closing handshake both ways, and the buffer settings that
// bound what is stored and what may wait to be sent.

namespace {

// The remote end. Bytes put in `incoming` are read by the peer; what it writes lands in `written`,
// unless `writable` is false, when every write would block.
class Wire : public StreamPeer {
public:
    std::string incoming;
    size_t read_at = 0;
    std::string written;
    bool writable = true;

    Error put_data(const uint8_t *p_data, int p_bytes) override {
        int sent = 0;
        return put_partial_data(p_data, p_bytes, sent);
    }
    Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) override {
        r_sent = writable ? p_bytes : 0;
        written.append((const char *)p_data, size_t(r_sent));
        return OK;
    }
    Error get_data(uint8_t *p_buffer, int p_bytes) override {
        int got = 0;
        return get_partial_data(p_buffer, p_bytes, got) == OK && got == p_bytes ? OK : ERR_UNAVAILABLE;
    }
    Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override {
        r_received = int(std::min(size_t(p_bytes), incoming.size() - read_at));
        memcpy(p_buffer, incoming.data() + read_at, size_t(r_received));
        read_at += size_t(r_received);
        return OK; // nothing left reads as "would block", as an open socket does
    }
    int get_available_bytes() const override { return int(incoming.size() - read_at); }

    std::string take_written() {
        std::string out;
        out.swap(written);
        return out;
    }
};

const char RFC_MASK[] = "\x37\xfa\x21\x3d"; // the mask of RFC 6455's examples

// One frame with the given first byte (FIN, opcode) and payload, masked with p_mask as a client
// sends it, or unmasked as a server sends it when p_mask is null.
std::string frame(uint8_t p_first, const std::string &p_payload, const char *p_mask = RFC_MASK) {
    std::string out(1, char(p_first));
    const uint8_t mask_bit = p_mask ? 0x80 : 0;
    const uint64_t size = p_payload.size();
    if (size < 126) {
        out += char(mask_bit | size);
    } else if (size < 65536) {
        out += char(mask_bit | 126);
        out += char(size >> 8);
        out += char(size & 0xff);
    } else {
        out += char(mask_bit | 127);
        for (int shift = 56; shift >= 0; shift -= 8) {
            out += char((size >> shift) & 0xff);
        }
    }
    if (!p_mask) {
        return out + p_payload;
    }
    out.append(p_mask, 4);
    for (size_t i = 0; i < p_payload.size(); i++) {
        out += char(p_payload[i] ^ p_mask[i % 4]);
    }
    return out;
}

// The payload of a masked frame of under 126 bytes that starts p_bytes.
std::string unmask(const std::string &p_bytes) {
    const size_t size = uint8_t(p_bytes[1]) & 0x7f;
    std::string out;
    for (size_t i = 0; i < size && 6 + i < p_bytes.size(); i++) {
        out += char(p_bytes[6 + i] ^ p_bytes[2 + i % 4]);
    }
    return out;
}

class WebSocketFrameTest : public WebSocketSuite {
protected:

    Ref<WebSocketMultiplayerPeer> owner;
    Ref<Wire> wire;
    Ref<WSLPeer> peer;
    SignalRecorder *log = nullptr;

    // A connection whose handshake is done; sizes are exponents, as the owners pass them.
    void open(bool p_as_server, unsigned p_in_buf = 16, unsigned p_in_pkt = 10, unsigned p_out_buf = 0,
              unsigned p_out_pkt = 0) {
        if (p_as_server) {
            owner = Ref<WebSocketMultiplayerPeer>(WSLServer::create());
        } else {
            owner = Ref<WebSocketMultiplayerPeer>(WSLClient::create());
        }
        log = memnew(SignalRecorder);
        log->watch(owner.ptr(), "data_received");
        log->watch(owner.ptr(), p_as_server ? "client_close_request" : "server_close_request");
        wire.instance();
        peer = Ref<WSLPeer>(memnew(WSLPeer));
        WSLPeer::PeerData *data = memnew(WSLPeer::PeerData);
        data->owner = owner.ptr();
        data->conn = wire;
        data->is_server = p_as_server;
        data->id = p_as_server ? 2 : 1;
        peer->make_context(data, p_in_buf, p_in_pkt, p_out_buf, p_out_pkt);
    }

    void close_wire() {
        peer.unref();
        owner.unref();
        if (log) {
            memdelete(log);
            log = nullptr;
        }
    }
    void TearDown() override {
        close_wire();
        LoopbackTest::TearDown();
    }

    void receive(const std::string &p_bytes) {
        wire->incoming += p_bytes;
        peer->poll();
    }

    std::string next_message() {
        const uint8_t *data = nullptr;
        int size = 0;
        if (peer->get_packet(&data, size) != OK) {
            return "<none>";
        }
        return std::string((const char *)data, size_t(size));
    }

    Error send(const std::string &p_bytes, WebSocketPeer::WriteMode p_mode = WebSocketPeer::WRITE_MODE_BINARY) {
        peer->set_write_mode(p_mode);
        return peer->put_packet((const uint8_t *)p_bytes.data(), int(p_bytes.size()));
    }
};

TEST_F(WebSocketFrameTest, AServerReadsMaskedFramesAndWritesUnmaskedOnes) {
    open(true);
    const std::string masked_hello("\x81\x85\x37\xfa\x21\x3d\x7f\x9f\x4d\x51\x58", 11); // RFC 6455 section 5.7
    ASSERT_EQ(frame(0x81, "Hello"), masked_hello);
    receive(masked_hello);
    ASSERT_EQ(peer->get_available_packet_count(), 1);
    EXPECT_EQ(next_message(), "Hello");
    EXPECT_TRUE(peer->was_string_packet());
    receive(frame(0x82, std::string("\0\xff", 2)));
    EXPECT_EQ(next_message(), std::string("\0\xff", 2));
    EXPECT_FALSE(peer->was_string_packet());
    EXPECT_EQ(log->lines, (std::vector<std::string>{"data_received(2)", "data_received(2)"}));

    ASSERT_EQ(send("hi", WebSocketPeer::WRITE_MODE_TEXT), OK);
    EXPECT_EQ(wire->take_written(), "\x81\x02hi");
    ASSERT_EQ(send(std::string("\0\1\2\xff", 4)), OK);
    EXPECT_EQ(wire->take_written(), std::string("\x82\x04\0\1\2\xff", 6));

    // The three length forms: 7 bits, 16 bits after 126, 64 bits after 127.
    const struct {
        size_t size;
        std::string header;
    } lengths[] = {
        {125, std::string("\x82\x7d", 2)},
        {126, std::string("\x82\x7e\x00\x7e", 4)},
        {65535, std::string("\x82\x7e\xff\xff", 4)},
        {65536, std::string("\x82\x7f\0\0\0\0\0\x01\0\0", 10)},
    };
    for (const auto &c : lengths) {
        ASSERT_EQ(send(std::string(c.size, 'x')), OK) << c.size;
        const std::string out = wire->take_written();
        EXPECT_EQ(out.substr(0, c.header.size()), c.header) << c.size;
        EXPECT_EQ(out.size(), c.header.size() + c.size) << c.size;
    }
}

TEST_F(WebSocketFrameTest, AClientMasksEveryFrameWithAFreshKey) {
    open(false);
    ASSERT_EQ(send("hi", WebSocketPeer::WRITE_MODE_TEXT), OK);
    ASSERT_EQ(send("hi", WebSocketPeer::WRITE_MODE_TEXT), OK);
    const std::string out = wire->take_written();
    ASSERT_EQ(out.size(), 16u); // two frames of 2 + 4 + 2 bytes
    const std::string first = out.substr(0, 8), second = out.substr(8);
    for (const std::string &f : {first, second}) {
        EXPECT_EQ(f.substr(0, 2), "\x81\x82");
        EXPECT_EQ(unmask(f), "hi");
    }
    EXPECT_NE(first.substr(2, 4), second.substr(2, 4));

    receive(std::string("\x81\x05Hello", 7)); // unmasked, as servers send
    EXPECT_EQ(next_message(), "Hello");
    EXPECT_EQ(log->lines, (std::vector<std::string>{"data_received()"}));
}

TEST_F(WebSocketFrameTest, FragmentsJoinIntoOneMessageWithControlFramesBetween) {
    open(true);
    // Text in two fragments with a ping between them, arriving a byte at a time: the ping is
    // answered at once, the message delivered once, whole, at its last byte.
    const std::string bytes = frame(0x01, "Hel") + frame(0x89, "hi") + frame(0x80, "lo");
    for (size_t i = 0; i + 1 < bytes.size(); i++) {
        receive(bytes.substr(i, 1));
    }
    EXPECT_EQ(peer->get_available_packet_count(), 0);
    EXPECT_EQ(wire->take_written(), "\x8a\x02hi"); // the pong carries the ping's bytes
    receive(bytes.substr(bytes.size() - 1));
    ASSERT_EQ(peer->get_available_packet_count(), 1);
    EXPECT_EQ(next_message(), "Hello");
    EXPECT_TRUE(peer->was_string_packet());
    EXPECT_EQ(log->lines, (std::vector<std::string>{"data_received(2)"}));
    // A binary message in three fragments, the middle one empty; pongs are not messages.
    receive(frame(0x02, "ab") + frame(0x00, "") + frame(0x8a, "") + frame(0x80, "c"));
    EXPECT_EQ(next_message(), "abc");
    EXPECT_FALSE(peer->was_string_packet());
    EXPECT_EQ(peer->get_available_packet_count(), 0);
}

TEST_F(WebSocketFrameTest, EmptyMessagesAreSentAndReceived) {
    // An empty array from a script is one empty frame, in the write mode's type.
    open(true);
    EXPECT_EQ(peer->put_packet_buffer(PoolByteArray()), OK);
    peer->set_write_mode(WebSocketPeer::WRITE_MODE_TEXT);
    EXPECT_EQ(peer->put_packet_buffer(PoolByteArray()), OK);
    EXPECT_EQ(wire->take_written(), std::string("\x82\x00\x81\x00", 4));

    // Received, it is a packet of no bytes, and the array it fills is emptied.
    receive(frame(0x81, "") + frame(0x82, ""));
    ASSERT_EQ(peer->get_available_packet_count(), 2);
    PoolByteArray got;
    ASSERT_EQ(got.resize(3), OK);
    ASSERT_EQ(peer->get_packet_buffer(got), OK);
    EXPECT_EQ(got.size(), 0);
    EXPECT_TRUE(peer->was_string_packet());
    ASSERT_EQ(peer->get_packet_buffer(got), OK);
    EXPECT_FALSE(peer->was_string_packet());
    EXPECT_EQ(log->lines.size(), 2u);
}

TEST_F(WebSocketFrameTest, BrokenFramesEndTheConnectionWithTheirCloseCode) {
    const struct {
        const char *name;
        bool as_server;
        std::string bytes;
        std::string close_body; // of the close frame this side sends; empty: it ends without one
    } cases[] = {
        {"unmasked frame to a server", true, std::string("\x81\x05Hello", 7), "\x03\xea"},
        {"masked frame to a client", false, frame(0x81, "Hello"), "\x03\xea"},
        {"reserved opcode", true, frame(0x83, "x"), "\x03\xea"},
        {"reserved bit", true, frame(0xc1, "x"), "\x03\xea"},
        {"fragmented ping", true, frame(0x09, "x"), ""},
        {"ping of 126 bytes", true, frame(0x89, std::string(126, 'x')), ""},
        {"continuation without a start", true, frame(0x80, "x"), "\x03\xea"},
        {"new message inside a fragmented one", true, frame(0x01, "a") + frame(0x81, "b"), "\x03\xea"},
        {"text that is not UTF-8", true, frame(0x81, "\xc3\x28"), "\x03\xef"},
        {"close code never sent on the wire", true, frame(0x88, "\x03\xed"), "\x03\xea"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        close_wire();
        open(c.as_server);
        receive(c.bytes);
        EXPECT_EQ(peer->get_available_packet_count(), 0);
        // The connection is over once the close frame is out: the remote end's answer is not waited for.
        EXPECT_FALSE(peer->is_connected_to_host());
        EXPECT_EQ(peer->close_code, -1); // not a clean end
        const std::string out = wire->take_written();
        if (c.close_body.empty()) {
            EXPECT_EQ(out, ""); // a broken frame header: wslay gives up at once
        } else if (c.as_server) {
            EXPECT_EQ(out, "\x88\x02" + c.close_body);
        } else {
            ASSERT_EQ(out.size(), 8u);
            EXPECT_EQ(out.substr(0, 2), "\x88\x82");
            EXPECT_EQ(unmask(out), c.close_body);
        }
        EXPECT_TRUE(log->lines.empty());
    }
}

TEST_F(WebSocketFrameTest, ClosingHandshakesCarryTheirCodeAndReason) {
    // The remote end closes: its code and reason are kept, one request is signalled, wslay answers
    // with the same code and reason, and the connection ends.
    open(true);
    receive(frame(0x88, "\x03\xe9" "bye"));
    EXPECT_EQ(peer->close_code, 1001);
    EXPECT_EQ(peer->close_reason, "bye");
    EXPECT_EQ(log->lines, (std::vector<std::string>{"client_close_request(2,1001,bye)"}));
    EXPECT_EQ(wire->take_written(), "\x88\x05\x03\xe9" "bye");
    EXPECT_FALSE(peer->is_connected_to_host());

    // This side closes: the code, then the reason's bytes alone (no terminating zero). A code of 0
    // sends no body. 123 bytes is the longest reason a close frame carries; a longer one is cut at
    // a character boundary, with a report, and the frame still goes out.
    std::string e_acute_62; // 62 two-byte characters: 124 bytes, cut to 61 of them
    for (int i = 0; i < 62; i++) {
        e_acute_62 += "\xc3\xa9";
    }
    const struct {
        int code;
        std::string reason;
        std::string written;
        int reports;
    } closes[] = {
        {1000, "", std::string("\x88\x02\x03\xe8", 4), 0},
        {1001, "bye", std::string("\x88\x05\x03\xe9" "bye", 7), 0},
        {0, "x", std::string("\x88\x00", 2), 0},
        {4000, std::string(123, 'r'), std::string("\x88\x7d\x0f\xa0", 4) + std::string(123, 'r'), 0},
        {4000, std::string(124, 'r'), std::string("\x88\x7d\x0f\xa0", 4) + std::string(123, 'r'), 1},
        {4000, e_acute_62, std::string("\x88\x7c\x0f\xa0", 4) + e_acute_62.substr(0, 122), 1},
    };
    for (const auto &c : closes) {
        SCOPED_TRACE(c.reason.size());
        close_wire();
        open(true);
        receive(frame(0x82, "unread"));
        ReportCounter reports;
        peer->close(c.code, String::utf8(c.reason.c_str()));
        EXPECT_EQ(reports.count(), c.reports);
        EXPECT_EQ(wire->take_written(), c.written);
        EXPECT_TRUE(peer->is_connected_to_host()); // until the answer arrives
        EXPECT_EQ(peer->get_available_packet_count(), 0);
        EXPECT_EQ(peer->get_max_packet_size(), 0);
    }

    // The answer to this side's close ends the connection cleanly without a request signal, and
    // messages that came after this side's close are dropped.
    close_wire();
    open(true);
    peer->close(1000, "");
    (void)wire->take_written();
    receive(frame(0x82, "late") + frame(0x88, "\x03\xe8"));
    EXPECT_FALSE(peer->is_connected_to_host());
    EXPECT_EQ(peer->close_code, 1000);
    EXPECT_TRUE(log->lines.empty());
    EXPECT_EQ(wire->take_written(), "");
}

TEST_F(WebSocketFrameTest, BufferSettingsBoundWhatIsStoredAndWhatWaits) {
    // 2^6 bytes and 2^2 records: 63 bytes and 3 messages can wait to be read.
    open(true, 6, 2);
    EXPECT_EQ(peer->get_max_packet_size(), 64);
    {
        ReportCounter reports;
        receive(frame(0x82, std::string(63, 'a')));
        EXPECT_EQ(next_message(), std::string(63, 'a'));
        receive(frame(0x82, std::string(64, 'b'))); // passes wslay, not the byte ring
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0),
                  "Condition \"p_payload && (uint32_t)_payload.space_left() < p_size\" is true. Returned: ERR_OUT_OF_MEMORY");
        for (const char *text : {"1", "2", "3", "4"}) {
            receive(frame(0x82, text));
        }
        ASSERT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.error(1), "Condition \"p_info && _packets.space_left() < 1\" is true. Returned: ERR_OUT_OF_MEMORY");
    }
    EXPECT_EQ(log->lines.size(), 6u); // the owner hears of dropped messages too
    EXPECT_EQ(next_message(), "1");
    EXPECT_EQ(next_message(), "2");
    EXPECT_EQ(next_message(), "3");
    EXPECT_EQ(next_message(), "<none>");
    EXPECT_TRUE(peer->is_connected_to_host());
    EXPECT_EQ(wire->take_written(), "");

    // Longer than 2^6 bytes, in one frame or in fragments: wslay closes with 1009.
    for (const std::string &bytes : {frame(0x82, std::string(65, 'c')),
                                     frame(0x02, std::string(40, 'c')) + frame(0x80, std::string(40, 'c'))}) {
        close_wire();
        open(true, 6, 2);
        receive(bytes);
        EXPECT_EQ(wire->take_written(), "\x88\x02\x03\xf1");
        EXPECT_EQ(peer->get_available_packet_count(), 0);
    }

    // Outgoing, while the stream takes nothing: at most 2^2 messages wait, and fewer than 2^6 bytes.
    close_wire();
    open(true, 16, 10, 0, 2);
    wire->writable = false;
    for (int i = 0; i < 4; i++) {
        ASSERT_EQ(send("m"), OK);
    }
    {
        // A remote end that stopped reading: every further send is refused, its reports paced.
        static uint64_t now = 5000;
        uint64_t (*saved_clock)() = ReportLimiter::clock_msec;
        ReportLimiter::clock_msec = [] { return now; };
        ReportCounter reports;
        for (int i = 0; i < 100; i++) {
            EXPECT_EQ(send("m"), ERR_OUT_OF_MEMORY);
        }
        EXPECT_EQ(reports.count(), 1);
        now += 1000;
        EXPECT_EQ(send("m"), ERR_OUT_OF_MEMORY);
        ReportLimiter::clock_msec = saved_clock;
        ASSERT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.reports().at(1).message, "99 similar reports held back since the previous one.");
        EXPECT_EQ(peer->refused_send_reports.get_tripped_count(), 101u);
    }
    close_wire();
    open(true, 16, 10, 6, 0);
    wire->writable = false;
    ASSERT_EQ(send(std::string(40, 'x')), OK);
    {
        ReportCounter reports;
        EXPECT_EQ(send(std::string(24, 'x')), ERR_OUT_OF_MEMORY);
        EXPECT_EQ(reports.count(), 1);
    }
    ASSERT_EQ(send(std::string(23, 'x')), OK);
    EXPECT_EQ(peer->get_current_outbound_buffered_amount(), 63);
    EXPECT_TRUE(peer->is_connected_to_host());
    // Once the stream takes bytes again, both go out in order.
    wire->writable = true;
    peer->poll();
    EXPECT_EQ(wire->take_written(), "\x82\x28" + std::string(40, 'x') + "\x82\x17" + std::string(23, 'x'));
}

} // namespace
