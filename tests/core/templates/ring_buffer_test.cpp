#include "core/templates/ring_buffer.h"

#include <gtest/gtest.h>

TEST(RingBuffer, HoldsOneLessThanItsSizeAndWraps) {
    RingBuffer<uint8_t> ring(3); // 8 bytes, 7 usable
    EXPECT_EQ(ring.size(), 8);
    EXPECT_EQ(ring.space_left(), 7);
    const uint8_t in[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(ring.write(in, 10), 7);
    EXPECT_EQ(ring.data_left(), 7);
    uint8_t out[10] = {};
    EXPECT_EQ(ring.read(out, 5), 5);
    EXPECT_EQ(out[4], 4);
    EXPECT_EQ(ring.write(in, 5), 5); // wraps
    EXPECT_EQ(ring.peek(out, 2, 10), 5);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[4], 4);
    EXPECT_EQ(ring.discard(3), 3);
    EXPECT_EQ(ring.data_left(), 4);
}

TEST(RingBuffer, GrowingKeepsWrappedContent) {
    RingBuffer<uint8_t> ring(2); // 4 bytes
    const uint8_t in[3] = {1, 2, 3};
    uint8_t out[8] = {};
    ring.write(in, 3);
    ring.read(out, 2);
    ring.write(in, 2); // content 3,1,2 wrapped
    ring.resize(4);
    EXPECT_EQ(ring.data_left(), 3);
    EXPECT_EQ(ring.read(out, 8), 3);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[2], 2);
}
