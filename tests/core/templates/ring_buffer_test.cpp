/*
 * Checks RingBuffer's wrapping, its limits when full and empty, and its use by one writer and one
 * reader on separate threads. A shift passed to the constructor or to resize() gives a
 * power-of-two number of slots, one of which stays unused, so data_left() and space_left() add up
 * to size() - 1. Transfers may be partial: each returns the number of elements it handled, and a
 * caller with more to move has to loop on that number.
 */
#include "core/templates/ring_buffer.h"

#include <thread>

#include <gtest/gtest.h>

#include "tests/test_utils/report_counter.h"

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
    // The write index is 7 and the read index 5, so these go to slots 7, 0, 1, 2 and 3 and fill
    // the ring again.
    EXPECT_EQ(ring.write(in, 5), 5); // wraps
    // Offset 2 skips the unread 5 and 6, leaving five of the seven elements to copy. Peeking
    // consumes nothing, as the count after discard() shows: 7 - 3 = 4.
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
    // Here 3 and 1 lie in slots 2 and 3, and 2 in slot 0. With 16 slots, slot 0 no longer follows
    // slot 3, so the wrapped part must be carried over in reading order.
    ring.resize(4);
    EXPECT_EQ(ring.data_left(), 3);
    EXPECT_EQ(ring.read(out, 8), 3);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[2], 2);
}

TEST(RingBuffer, DefaultHoldsNothing) {
    RingBuffer<int> ring;
    // Shift 0 still means one slot, and that is the one kept unused, so the ring is empty and full
    // at once.
    EXPECT_EQ(ring.size(), 1);
    EXPECT_EQ(ring.data_left(), 0);
    EXPECT_EQ(ring.space_left(), 0);
    const int v = 5;
    EXPECT_EQ(ring.write(&v, 1), 0);
    EXPECT_EQ(ring.data_left(), 0);
}

TEST(RingBuffer, FullAndPartlyReadCapacityEight) {
    RingBuffer<int> ring(3);
    const int in[8] = {10, 11, 12, 13, 14, 15, 16, 17};
    EXPECT_EQ(ring.write(in, 7), 7);
    EXPECT_EQ(ring.space_left(), 0);
    EXPECT_EQ(ring.write(in + 7, 1), 0);
    int out[10] = {};
    EXPECT_EQ(ring.read(out, 3), 3);
    EXPECT_EQ(ring.space_left(), 3);
    EXPECT_EQ(ring.data_left(), 4);
    // Asking for more than is there copies what is there.
    EXPECT_EQ(ring.read(out, 10), 4);
    EXPECT_EQ(out[0], 13);
    EXPECT_EQ(out[3], 16);
    EXPECT_EQ(ring.data_left() + ring.space_left(), 7);
}

TEST(RingBuffer, WriteWrapsFromSlotSixToThree) {
    RingBuffer<int> ring(3);
    const int first[6] = {0, 1, 2, 3, 4, 5};
    int out[8] = {};
    ASSERT_EQ(ring.write(first, 6), 6);
    ASSERT_EQ(ring.read(out, 4), 4); // read index 4, write index 6
    EXPECT_EQ(ring.space_left(), 5);
    const int second[5] = {20, 21, 22, 23, 24};
    EXPECT_EQ(ring.write(second, 5), 5); // slots 6, 7, 0, 1, 2
    EXPECT_EQ(ring.space_left(), 0);
    EXPECT_EQ(ring.data_left(), 7);
    EXPECT_EQ(ring.read(out, 8), 7);
    const int expected[7] = {4, 5, 20, 21, 22, 23, 24};
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(out[i], expected[i]) << i;
    }
    // The write index was left at 3: the next element lands there and reads back alone.
    const int one = 99;
    EXPECT_EQ(ring.write(&one, 1), 1);
    EXPECT_EQ(ring.peek(out, 0, 8), 1);
    EXPECT_EQ(out[0], 99);
}

TEST(RingBuffer, DiscardAllEmptiesFromTheReaderSide) {
    RingBuffer<int> ring(4);
    const int in[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(ring.write(in, 5), 5);
    ring.discard(ring.data_left());
    EXPECT_EQ(ring.data_left(), 0);
    EXPECT_EQ(ring.space_left(), 15);
    EXPECT_EQ(ring.discard(3), 0);
}

TEST(RingBuffer, ResizeOutOfRangeIsRefused) {
    RingBuffer<int> ring(2);
    ReportCounter reports;
    // A shift of 31 would mean 2^31 slots, one more than an int can count. Both refusals leave the
    // ring at 4 slots.
    ring.resize(31);
    ring.resize(-1);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(ring.size(), 4);
}

TEST(RingBuffer, CapacityShift) {
    // The expected shift is the smallest whose power of two is greater than count, which leaves
    // the unused slot free: 3 elements fit in 4 slots, but 16384 need 32768.
    const struct {
        int count;
        int shift;
    } cases[] = {
        {0, 0}, {1, 1}, {2, 2}, {3, 2}, {11025, 14}, {16384, 15}, {22050, 15}, {1073741823, 30}, {1073741824, 31},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(capacity_shift(c.count), c.shift) << c.count;
    }
}

// A writer and a reader on two threads: every element arrives once, in order, whole.
TEST(RingBuffer, OneWriterOneReaderAcrossThreads) {
    // The two halves carry opposite signs of one number, so a frame read half-written shows up as
    // a mismatch.
    struct Frame {
        float l;
        float r;
    };
    // Only 63 frames fit, fewer than two chunks of 37, so the indexes wrap often and either side
    // may have to wait. Totals up to 200000 are exact in a float.
    RingBuffer<Frame> ring(6);
    constexpr int total = 200000;
    std::thread writer([&ring]() {
        Frame chunk[37];
        int next = 0;
        while (next < total) {
            const int n = MIN(37, total - next);
            for (int i = 0; i < n; i++) {
                chunk[i] = {float(next + i), -float(next + i)};
            }
            int done = 0;
            while (done < n) {
                done += ring.write(chunk + done, n - done);
                if (done < n) {
                    std::this_thread::yield();
                }
            }
            next += n;
        }
    });
    int expected = 0;
    int faults = 0;
    Frame out[50];
    // The loop ends on the number received. An empty ring may only mean that the writer is behind.
    while (expected < total) {
        const int n = ring.read(out, 50);
        for (int i = 0; i < n; i++, expected++) {
            if (out[i].l != float(expected) || out[i].r != -float(expected)) {
                faults++;
            }
        }
        if (n == 0) {
            std::this_thread::yield();
        }
    }
    writer.join();
    EXPECT_EQ(faults, 0);
    EXPECT_EQ(ring.data_left(), 0);
}
