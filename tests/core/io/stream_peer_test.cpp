/*
 * Pins down the byte layout and error behaviour of stream peers. The buffer tests write values and
 * inspect the stored bytes, or feed raw bytes and read values back, with position and byte order
 * as the state carried between calls. The last test uses a scripted peer instead, to see what the
 * array-returning script forms ask of a peer and how they pack its error and data. Feeding new
 * bytes also moves reading back to the start, which several tests depend on when they feed more
 * than once.
 */
#include "core/io/stream_peer.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/object/class_db.h"
#include "tests/test_utils/report_counter.h"

namespace {

typedef std::vector<uint8_t> Bytes;

class StreamPeerBufferTest : public testing::Test {
protected:
    Ref<StreamPeerBuffer> buffer;
    void SetUp() override { buffer.instance(); }

    // Copies out the entire contents whatever the current position, so a test can inspect what was
    // written without seeking first.
    Bytes bytes() const {
        const PoolByteArray data = buffer->get_data_array();
        PoolByteArray::Read r = data.read();
        return Bytes(r.ptr(), r.ptr() + data.size());
    }
    // Replaces the contents rather than appending to them.
    void feed(const Bytes &p_bytes) {
        PoolByteArray data;
        for (uint8_t b : p_bytes) {
            data.push_back(b);
        }
        buffer->set_data_array(data);
    }
};

TEST_F(StreamPeerBufferTest, TypedValuesInBothByteOrders) {
    const struct {
        bool big;
        // Lambdas without captures convert to this plain function pointer, and the base class
        // parameter keeps the rows to the general stream interface.
        void (*write)(StreamPeer *);
        // Strings begin with a four-byte count in the chosen byte order. put_string() counts
        // characters and keeps the low byte of each, so 0x20AC is stored as 0xAC;
        // put_utf8_string() counts encoded bytes, so 0xE9 becomes C3 A9 with a count of 2.
        Bytes expected;
    } cases[] = {
        {false, [](StreamPeer *s) { s->put_u32(1); }, {1, 0, 0, 0}},
        {true, [](StreamPeer *s) { s->put_u32(1); }, {0, 0, 0, 1}},
        {false, [](StreamPeer *s) { s->put_16(-2); }, {0xFE, 0xFF}},
        {true, [](StreamPeer *s) { s->put_16(-2); }, {0xFF, 0xFE}},
        {false, [](StreamPeer *s) { s->put_u8((uint8_t)300); }, {0x2C}},
        {false, [](StreamPeer *s) { s->put_8(-1); }, {0xFF}},
        {false, [](StreamPeer *s) { s->put_64(0x0102030405060708ll); }, {8, 7, 6, 5, 4, 3, 2, 1}},
        {true, [](StreamPeer *s) { s->put_u64(0x0102030405060708ull); }, {1, 2, 3, 4, 5, 6, 7, 8}},
        {false, [](StreamPeer *s) { s->put_float(1.0f); }, {0, 0, 0x80, 0x3F}},
        {true, [](StreamPeer *s) { s->put_float(1.0f); }, {0x3F, 0x80, 0, 0}},
        {false, [](StreamPeer *s) { s->put_double(-2.0); }, {0, 0, 0, 0, 0, 0, 0, 0xC0}},
        {false, [](StreamPeer *s) { s->put_string(""); }, {0, 0, 0, 0}},
        {false, [](StreamPeer *s) { s->put_string(String::chr(0xE9)); }, {1, 0, 0, 0, 0xE9}},
        {false, [](StreamPeer *s) { s->put_string(String::chr(0x20AC)); }, {1, 0, 0, 0, 0xAC}},
        {false, [](StreamPeer *s) { s->put_utf8_string(String::chr(0xE9)); }, {2, 0, 0, 0, 0xC3, 0xA9}},
        {true, [](StreamPeer *s) { s->put_utf8_string("a"); }, {0, 0, 0, 1, 'a'}},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        // One buffer serves all rows, so the bytes of the previous row have to go before the next
        // comparison.
        buffer->clear();
        buffer->set_big_endian(cases[i].big);
        cases[i].write(buffer.ptr());
        EXPECT_EQ(bytes(), cases[i].expected) << "case " << i;
    }
}

TEST_F(StreamPeerBufferTest, TypedReadsSignExtendOrNot) {
    // Ten bytes are exactly what the three reads below consume: 1 + 1 + 8.
    feed({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(buffer->get_8(), -1);
    EXPECT_EQ(buffer->get_u8(), 255);
    // With all 64 bits set, the unsigned value turns into -1 when cast, which checks the upper
    // half as well as the lower.
    EXPECT_EQ((int64_t)buffer->get_u64(), -1);
    feed({0x01, 0x02, 0x03, 0x04});
    buffer->set_big_endian(true);
    EXPECT_EQ(buffer->get_u32(), 0x01020304u);
    // Rereads the same bytes in the other order: 01 02 gives 0x0201, and the signed read continues
    // at offset 2 with 03 04.
    buffer->seek(0);
    buffer->set_big_endian(false);
    EXPECT_EQ(buffer->get_u16(), 0x0201);
    EXPECT_EQ(buffer->get_16(), 0x0403);
}

TEST_F(StreamPeerBufferTest, StringsAndTheirLimits) {
    feed({1, 0, 0, 0, 0xE9});
    const String s = buffer->get_string();
    ASSERT_EQ(s.length(), 1);
    // The stored byte 0xE9 is 233, and 233 - 256 = -23.
    EXPECT_EQ((int)s[0], -23); // 8-bit text reads bytes as signed

    feed({0x61, 0x62, 0x00, 0x63, 0x64});
    // A given count means that no prefix is read. The text ends at the zero byte, but all five
    // bytes are consumed, as the position shows.
    EXPECT_EQ(buffer->get_string(5), "ab");
    EXPECT_EQ(buffer->get_position(), 5);

    buffer->clear();
    buffer->put_utf8_string(String::chr(0x20AC) + "x");
    buffer->seek(0);
    EXPECT_EQ(buffer->get_utf8_string(), String::chr(0x20AC) + "x");

    ReportCounter reports;
    // Read as big endian, the prefix is 0x80000000, which is negative as a signed 32-bit count and
    // is refused before any text is read.
    feed({0x80, 0, 0, 0});
    buffer->set_big_endian(true);
    EXPECT_EQ(buffer->get_string(), "");
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_bytes < 0\" is true. Returned: String()");

    // A prefix announcing more than there is fails without reading on.
    reports.clear();
    // In either byte order this prefix announces more than the single byte that follows.
    feed({0, 0, 0, 9, 'a'});
    EXPECT_EQ(buffer->get_utf8_string(), "");
    EXPECT_EQ(reports.count(), 1);
}

TEST_F(StreamPeerBufferTest, VariantsRoundTripAndOnlyThePrefixFollowsTheByteOrder) {
    Array value;
    (void)value.push_back(1);
    (void)value.push_back("two");
    buffer->put_var(value);
    const Bytes little = bytes();
    buffer->seek(0);
    EXPECT_EQ(buffer->get_var(), Variant(value));
    ASSERT_GE(little.size(), 4u);
    // The prefix counts the payload without its own four bytes. Comparing one byte is enough
    // because this payload is shorter than 256 bytes.
    EXPECT_EQ(little[0], little.size() - 4);

    buffer->clear();
    buffer->set_big_endian(true);
    buffer->put_var(value);
    const Bytes big = bytes();
    ASSERT_EQ(big.size(), little.size());
    // The low byte of the length sits last in a big-endian prefix and first in a little-endian
    // one. From offset 4 on, the two encodings must be identical.
    EXPECT_EQ(big[3], little[0]);
    EXPECT_TRUE(std::equal(big.begin() + 4, big.end(), little.begin() + 4));
    buffer->seek(0);
    EXPECT_EQ(buffer->get_var(), Variant(value));

    ReportCounter reports;
    buffer->set_big_endian(false);
    // The two announced bytes are present, so this is no short read; the failure comes from
    // decoding them.
    feed({2, 0, 0, 0, 0xFF, 0xFF});
    EXPECT_EQ(buffer->get_var(), Variant());
    ASSERT_GE(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Error when trying to decode Variant.");
}

TEST_F(StreamPeerBufferTest, HugeAnnouncedLengthsFailOnWhatArrives) {
    ReportCounter reports;
    // The prefix is 0x7FFFFFFF, or 2147483647, the largest positive 32-bit count. It passes a
    // check for negative lengths and can fail only because three bytes follow.
    feed({0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3});
    EXPECT_EQ(buffer->get_var(), Variant());
    feed({0xFF, 0xFF, 0xFF, 0x7F, 'a'});
    EXPECT_EQ(buffer->get_utf8_string(), "");
    feed({0xFF, 0xFF, 0xFF, 0x7F, 'a'});
    EXPECT_EQ(buffer->get_string(), "");
    // One report for each of the three reads.
    EXPECT_EQ(reports.count(), 3);
    EXPECT_EQ(buffer->get_available_bytes(), 0); // what was there is consumed
}

TEST_F(StreamPeerBufferTest, ByteOperationsAndPositions) {
    feed({1, 2, 3});
    uint8_t out[4] = {};
    // Asking for four bytes when three remain is an error, yet the three are delivered and the
    // position moves past them.
    EXPECT_EQ(buffer->get_data(out, 4), ERR_INVALID_PARAMETER);
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(buffer->get_position(), 3);
    // Starting at -1 proves that the call itself writes the 0. Unlike get_data(), a partial read
    // at the end succeeds with nothing.
    int received = -1;
    EXPECT_EQ(buffer->get_partial_data(out, 4, received), OK);
    EXPECT_EQ(received, 0);

    feed({1, 2, 3, 4});
    buffer->seek(2);
    const uint8_t five[] = {9, 9, 9, 9, 9};
    // Writing at offset 2 overwrites the last two bytes and grows the buffer to 2 + 5 = 7.
    EXPECT_EQ(buffer->put_data(five, 5), OK);
    EXPECT_EQ(bytes(), (Bytes{1, 2, 9, 9, 9, 9, 9}));

    ReportCounter reports;
    // The end itself is a valid position, as a following write would append there. The seeks to 8
    // and -1 are reported and leave the position at 7.
    buffer->seek(7);
    EXPECT_EQ(buffer->get_position(), 7);
    buffer->seek(8);
    buffer->seek(-1);
    EXPECT_EQ(buffer->get_position(), 7);
    EXPECT_EQ(reports.count(), 2);

    buffer->resize(3);
    // Shrinking does not pull the position back, so 3 - 7 gives -4. A partial read in that state
    // still answers with 0 bytes instead of a negative count.
    EXPECT_EQ(buffer->get_available_bytes(), -4);
    EXPECT_EQ(buffer->get_partial_data(out, 2, received), OK);
    EXPECT_EQ(received, 0);
}

TEST_F(StreamPeerBufferTest, DuplicateSharesBytesCopyOnWrite) {
    feed({1, 2, 3, 4, 5, 6});
    buffer->set_big_endian(true);
    buffer->seek(5);
    Ref<StreamPeerBuffer> copy = buffer->duplicate();
    // The copy takes over the bytes but neither the position nor the byte order, which start from
    // their defaults.
    EXPECT_EQ(copy->get_position(), 0);
    EXPECT_FALSE(copy->is_big_endian_enabled());
    // The write lands at offset 0 of the copy and must not show through in the original.
    copy->put_u8(42);
    EXPECT_EQ(bytes()[0], 1);
    EXPECT_EQ(copy->get_data_array()[0], 42);
}

TEST_F(StreamPeerBufferTest, ScriptFormsReturnErrorAndData) {
    feed({7, 8, 9});
    Variant::CallError ce;
    const Variant three = 3;
    const Variant *args[] = {&three};
    Array got = buffer->call("get_partial_data", args, 1, ce);
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ((int)got[0], OK);
    EXPECT_EQ(PoolByteArray(got[1]).size(), 3);
    // Two bytes remain after offset 1, so the full read of three fails, while the partial form
    // above got its three from the start.
    buffer->seek(1);
    got = buffer->call("get_data", args, 1, ce);
    EXPECT_EQ((int)got[0], ERR_INVALID_PARAMETER);
    EXPECT_TRUE(ClassDB::can_instance("StreamPeerBuffer"));
    // The base type is known to scripts only as an interface and cannot be instanced by them.
    EXPECT_FALSE(ClassDB::can_instance("StreamPeer"));
}

// A peer that records what the script forms ask of it and answers as told.
class ScriptedPeer : public StreamPeer {
public:
    using StreamPeer::_get_data;
    using StreamPeer::_get_partial_data;
    using StreamPeer::_put_partial_data;

    Error answer = OK;
    int waiting = 0;  // bytes a partial read finds
    int reported = 0; // count a partial send reports
    int calls = 0;
    int last_count = -1; // p_bytes of the last call

    Error put_data(const uint8_t *, int p_bytes) override { return record(p_bytes); }
    Error put_partial_data(const uint8_t *, int p_bytes, int &r_sent) override {
        r_sent = reported;
        return record(p_bytes);
    }
    Error get_data(uint8_t *, int p_bytes) override { return record(p_bytes); }
    Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override {
        // Capped at the requested count, so the loop below stays within the caller's buffer.
        r_received = MIN(waiting, p_bytes);
        for (int i = 0; i < r_received; i++) {
            // Each byte holds its own index, so a test can tell from the last byte that the data
            // arrived in place.
            p_buffer[i] = (uint8_t)i;
        }
        return record(p_bytes);
    }
    int get_available_bytes() const override { return waiting; }

private:
    // Shared by the four transfer methods. Because it returns the scripted answer after counts and
    // data have been filled in, a call can fail and still claim to have moved bytes.
    Error record(int p_bytes) {
        calls++;
        last_count = p_bytes;
        return answer;
    }
};

TEST(StreamPeerScriptForms, ErrorsAndCountsComeBackInTheArray) {
    Ref<ScriptedPeer> peer;
    peer.instance();

    // An empty send never reaches the peer, even a failing one.
    peer->answer = ERR_UNCONFIGURED;
    Array got = peer->_put_partial_data(PoolByteArray());
    EXPECT_EQ((int)got[0], OK);
    EXPECT_EQ((int)got[1], 0);
    EXPECT_EQ(peer->calls, 0);

    // A failed send reports no bytes sent, whatever count the peer gave.
    PoolByteArray five;
    ASSERT_EQ(five.resize(5), OK);
    peer->reported = 3;
    got = peer->_put_partial_data(five);
    EXPECT_EQ((int)got[0], ERR_UNCONFIGURED);
    EXPECT_EQ((int)got[1], 0);

    // A count of 0 still asks the peer, which answers for its own state.
    got = peer->_get_data(0);
    // The failed send left 5 here, so a 0 proves that the read reached the peer.
    EXPECT_EQ(peer->last_count, 0);
    EXPECT_EQ((int)got[0], ERR_UNCONFIGURED);
    EXPECT_EQ(PoolByteArray(got[1]).size(), 0);
    got = peer->_get_partial_data(0);
    EXPECT_EQ(peer->last_count, 0);
    EXPECT_EQ((int)got[0], ERR_UNCONFIGURED);

    // A negative count is refused before the peer is asked.
    const int calls = peer->calls;
    {
        ReportCounter reports; // the byte array reports the negative size
        for (const Array &refused : {peer->_get_data(-1), peer->_get_partial_data(-1)}) {
            // The code stems from the byte array that could not take the negative size, not from
            // the peer, whose scripted answer is a different one.
            EXPECT_EQ((int)refused[0], ERR_OUT_OF_MEMORY);
            EXPECT_EQ(PoolByteArray(refused[1]).size(), 0);
        }
    }
    EXPECT_EQ(peer->calls, calls);

    // A partial read keeps what arrived; a failed one keeps nothing.
    peer->answer = OK;
    peer->waiting = 40;
    got = peer->_get_partial_data(100);
    EXPECT_EQ((int)got[0], OK);
    const PoolByteArray arrived = got[1];
    ASSERT_EQ(arrived.size(), 40);
    // Of 100 requested bytes 40 arrive, and the array is cut to that length; index 39 is the last
    // one filled.
    EXPECT_EQ(arrived[39], 39);
    peer->answer = FAILED;
    got = peer->_get_partial_data(100);
    // The peer again fills in 40 bytes before answering FAILED, so the empty array shows that they
    // are dropped.
    EXPECT_EQ((int)got[0], FAILED);
    EXPECT_EQ(PoolByteArray(got[1]).size(), 0);
    // A blocking read keeps the full length whatever the answer.
    got = peer->_get_data(8);
    EXPECT_EQ((int)got[0], FAILED);
    EXPECT_EQ(PoolByteArray(got[1]).size(), 8);
}

} // namespace
