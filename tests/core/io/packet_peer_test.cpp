/*
 * Checks how a packet peer cuts a byte stream into packets and frames outgoing ones. The tests
 * feed raw frames to a FedStream and poll the peer, or put packets and look at the bytes the
 * stream was given. Polling has effects: asking for the packet count also pulls bytes in, so the
 * number and order of calls matter wherever a frame arrives in pieces. Each test starts with a
 * fresh peer already bound to a fresh stream.
 */
#include "core/io/packet_peer.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "core/io/marshalls.h"
#include "tests/core/io/fed_stream.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Builds the wire form: a four-byte length, lowest byte first, then the payload. frame({5}) is 1,
// 0, 0, 0, 5, and an empty payload gives four zero bytes.
Bytes frame(const Bytes &p_payload) {
    Bytes out(4);
    encode_uint32((uint32_t)p_payload.size(), out.data());
    out.insert(out.end(), p_payload.begin(), p_payload.end());
    return out;
}

class PacketPeerStreamTest : public testing::Test {
protected:
    Ref<PacketPeerStream> pps;
    Ref<FedStream> stream;

    void SetUp() override {
        pps.instance();
        stream.instance();
        pps->set_stream_peer(stream);
    }

    // Copies the packet into its own vector, so the result does not depend on the pointer
    // get_packet gave.
    Bytes next_packet() {
        const uint8_t *data = nullptr;
        int size = 0;
        EXPECT_EQ(pps->get_packet(&data, size), OK);
        return Bytes(data, data + size);
    }
};

TEST_F(PacketPeerStreamTest, DefaultSizes) {
    EXPECT_EQ(pps->get_max_packet_size(), 65536);
    EXPECT_EQ(pps->get_input_buffer_max_size(), 65532);
    EXPECT_EQ(pps->get_output_buffer_max_size(), 65532);
    EXPECT_EQ(pps->get_encode_buffer_max_size(), 8388608);
    EXPECT_FALSE(pps->is_object_decoding_allowed());
}

TEST_F(PacketPeerStreamTest, PutFramesPayloadsAndRefusesWhatDoesNotFit) {
    EXPECT_EQ(pps->put_packet(nullptr, 0), OK);
    EXPECT_TRUE(stream->written.empty());

    const uint8_t payload[] = {0xAA, 0xBB};
    EXPECT_EQ(pps->put_packet(payload, 2), OK);
    EXPECT_EQ(stream->written, (Bytes{2, 0, 0, 0, 0xAA, 0xBB}));

    // The boundary from both sides: 65532 + 4 fills the 65536-byte output buffer exactly, and
    // 65533 + 4 = 65537 no longer fits.
    Bytes big(65533);
    stream->written.clear();
    EXPECT_EQ(pps->put_packet(big.data(), 65532), OK);
    EXPECT_EQ(stream->written.size(), 65536u);
    ReportCounter reports;
    EXPECT_EQ(pps->put_packet(big.data(), 65533), ERR_INVALID_PARAMETER);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0),
              "Condition \"p_buffer_size + 4 > output_buffer.size()\" is true. Returned: ERR_INVALID_PARAMETER");
}

TEST_F(PacketPeerStreamTest, FramesArriveWholeOrNotAtAll) {
    Bytes both = frame({1, 2, 3});
    const Bytes second = frame({});
    both.insert(both.end(), second.begin(), second.end());
    stream->feed(both);
    EXPECT_EQ(pps->get_available_packet_count(), 2);
    EXPECT_EQ(next_packet(), (Bytes{1, 2, 3}));
    EXPECT_EQ(next_packet(), Bytes()); // a zero-length frame is an empty packet
    EXPECT_EQ(pps->get_available_packet_count(), 0);

    // Header complete, payload arriving a byte at a time.
    stream->chunk = 1;
    stream->feed(frame({7, 8, 9}));
    ReportCounter reports;
    // frame({7, 8, 9}) is 7 bytes and each call takes in one. Five counts leave two missing, the
    // failed get_packet takes the sixth, and the next count takes the seventh and sees the packet.
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(pps->get_available_packet_count(), 0) << i;
    }
    const uint8_t *data = nullptr;
    int size = 0;
    EXPECT_EQ(pps->get_packet(&data, size), ERR_UNAVAILABLE);
    EXPECT_GE(reports.count(), 1);
    EXPECT_EQ(pps->get_available_packet_count(), 1);
    EXPECT_EQ(next_packet(), (Bytes{7, 8, 9}));
}

TEST_F(PacketPeerStreamTest, AnOversizedFrameDropsTheStreamInsteadOfWedgingIt) {
    ASSERT_EQ(pps->get_stream_peer(), stream);
    Bytes header(4);
    encode_uint32(70000, header.data());
    stream->feed(header);
    stream->feed(Bytes(100, 0));
    ReportCounter reports;
    EXPECT_EQ(pps->get_available_packet_count(), 0);
    EXPECT_GE(reports.count(), 1);
    EXPECT_TRUE(pps->get_stream_peer().is_null());

    // The same through get_packet.
    pps->set_stream_peer(stream);
    stream->incoming.clear();
    // The largest length is -1 as a signed int and wraps to 3 when 4 is added in 32 bits, so the
    // size check has to hold against both.
    encode_uint32(0xFFFFFFFF, header.data());
    stream->feed(header);
    const uint8_t *data = nullptr;
    int size = 0;
    EXPECT_EQ(pps->get_packet(&data, size), ERR_INVALID_DATA);
    EXPECT_TRUE(pps->get_stream_peer().is_null());
}

TEST_F(PacketPeerStreamTest, ChangingTheStreamDropsBufferedBytes) {
    stream->chunk = 2;
    stream->feed(frame({1, 2, 3}));
    EXPECT_EQ(pps->get_available_packet_count(), 0); // two bytes of the header buffered
    pps->set_stream_peer(stream);                     // the same stream keeps them
    stream->chunk = 100;
    EXPECT_EQ(pps->get_available_packet_count(), 1);

    Ref<FedStream> other;
    other.instance();
    // The complete packet is still unread, and binding a different stream discards it.
    pps->set_stream_peer(other);
    EXPECT_EQ(pps->get_available_packet_count(), 0);
}

TEST_F(PacketPeerStreamTest, BufferSizesAndTheirChecks) {
    // The limit plus the four-byte header is rounded up to a power of two: 1000 + 4 becomes 1024,
    // which leaves 1020. At 1021 + 4 = 1025 the next step is 2048, which leaves 2044.
    pps->set_input_buffer_max_size(1000);
    EXPECT_EQ(pps->get_input_buffer_max_size(), 1020);
    pps->set_input_buffer_max_size(1021);
    EXPECT_EQ(pps->get_input_buffer_max_size(), 2044);
    pps->set_output_buffer_max_size(1020);
    EXPECT_EQ(pps->get_max_packet_size(), 1024);

    stream->chunk = 2;
    stream->feed(frame({1}));
    EXPECT_EQ(pps->get_available_packet_count(), 0);
    ReportCounter reports;
    pps->set_input_buffer_max_size(100);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Buffer in use, resizing would cause loss of data.");
    EXPECT_EQ(pps->get_input_buffer_max_size(), 2044);
}

TEST_F(PacketPeerStreamTest, EncodeBufferLimit) {
    // The cases share one peer, so their order counts. Values from 1024 to 268435456 are rounded
    // up to a power of two (3000 to 4096); 1023 and 268435457 lie just outside and leave the
    // earlier 268435456 in place.
    const struct {
        int input;
        int result;
    } cases[] = {{1024, 1024}, {3000, 4096}, {268435456, 268435456}, {1023, 268435456}, {268435457, 268435456}};
    for (const auto &c : cases) {
        pps->set_encode_buffer_max_size(c.input);
        EXPECT_EQ(pps->get_encode_buffer_max_size(), c.result) << c.input;
    }
}

TEST_F(PacketPeerStreamTest, VariantsTravelAsPackets) {
    Dictionary d;
    d["k"] = 5;
    ASSERT_EQ(pps->put_var(d), OK);
    stream->feed(stream->written);
    Variant back;
    ASSERT_EQ(pps->get_var(back), OK);
    ASSERT_EQ(back.get_type(), Variant::DICTIONARY);
    Dictionary got = back;
    EXPECT_EQ(got["k"], Variant(5));

    pps->set_encode_buffer_max_size(1024);
    PoolByteArray large;
    ASSERT_EQ(large.resize(2000), OK);
    ReportCounter reports;
    EXPECT_EQ(pps->put_var(large), ERR_OUT_OF_MEMORY);
    EXPECT_EQ(reports.last().message, "Failed to encode variant, encode size is bigger then encode_buffer_max_size. "
                                      "Consider raising it via 'set_encode_buffer_max_size'.");
}

TEST_F(PacketPeerStreamTest, ScriptReadRecordsTheError) {
    Variant::CallError ce;
    ReportCounter reports;
    // A call by name returns just the byte array, so an empty result cannot tell a failure from an
    // empty packet. The error is kept for get_packet_error, and a later successful read sets it
    // back to OK.
    PoolByteArray got = pps->call("get_packet", nullptr, 0, ce);
    EXPECT_EQ(got.size(), 0);
    EXPECT_EQ((int)pps->call("get_packet_error", nullptr, 0, ce), ERR_UNAVAILABLE);
    stream->feed(frame({5}));
    got = pps->call("get_packet", nullptr, 0, ce);
    EXPECT_EQ(got.size(), 1);
    EXPECT_EQ((int)pps->call("get_packet_error", nullptr, 0, ce), OK);
}

TEST_F(PacketPeerStreamTest, AStreamErrorStopsSends) {
    // It is the read side that fails, yet the put returns that error: put_packet polls the stream
    // before it writes, and nothing is sent after a failed poll.
    stream->fail_reads = ERR_FILE_EOF;
    const uint8_t byte = 1;
    EXPECT_EQ(pps->put_packet(&byte, 1), ERR_FILE_EOF);
    EXPECT_TRUE(stream->written.empty());
}

} // namespace
