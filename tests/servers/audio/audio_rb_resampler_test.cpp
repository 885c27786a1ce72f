// The video sound ring: its length, the free and stored frame counts, the linear rate conversion
// with the cursor one step ahead, and the fade when the writer falls behind.
#include "servers/audio/audio_rb_resampler.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/test_utils/report_counter.h"

namespace {

// Writes p_count frames whose channel c of frame k is p_first + k + 1000 c.
void write_ramp(AudioRBResampler &r_ring, int p_count, int p_channels, float p_first = 0) {
    float *staging = r_ring.get_write_buffer();
    for (int k = 0; k < p_count; k++) {
        for (int c = 0; c < p_channels; c++) {
            staging[k * p_channels + c] = p_first + float(k) + 1000.0f * float(c);
        }
    }
    r_ring.write(p_count);
}

TEST(AudioRBResamplerTest, SetupSizesTheRingToThePowerOfTwoAboveTheBufferTime) {
    struct Case {
        int msec, rate, minimum;
        uint32_t length;
    };
    const Case cases[] = {
            {500, 44100, 0, 32768}, // 22050 frames
            {0, 44100, 0, 1},
            {1000, 8, 0, 16}, // exactly 8 wanted: strictly above
            {1000, 7, 0, 8},
            {10, 44100, 1000, 1024}, // the minimum wins over 441
    };
    for (const Case &c : cases) {
        AudioRBResampler ring;
        ASSERT_EQ(ring.setup(2, c.rate, 44100, c.msec, c.minimum), OK);
        EXPECT_EQ(ring.get_ring_length(), c.length) << c.msec << " " << c.rate;
        EXPECT_EQ(ring.get_ring_mask(), c.length - 1);
        EXPECT_TRUE(ring.is_ready());
        EXPECT_EQ(ring.get_channel_count(), 2);
    }
}

TEST(AudioRBResamplerTest, ASecondSetupKeepsTheArraysButEmptiesThem) {
    AudioRBResampler ring;
    ASSERT_EQ(ring.setup(2, 44100, 44100, 500, 0), OK);
    const float *first = ring.get_ring();
    write_ramp(ring, 10, 2, 1);
    EXPECT_EQ(ring.get_write_position(), 10);
    ASSERT_EQ(ring.setup(2, 44100, 44100, 500, 0), OK);
    EXPECT_EQ(ring.get_ring(), first);
    EXPECT_EQ(ring.get_write_position(), 0);
    EXPECT_EQ(ring.get_reader_space(), 0);
    EXPECT_EQ(ring.get_ring()[2], 0.0f);

    // Another channel count makes new arrays.
    ASSERT_EQ(ring.setup(1, 44100, 44100, 500, 0), OK);
    EXPECT_EQ(ring.get_channel_count(), 1);
}

TEST(AudioRBResamplerTest, RefusedSetupsChangeNothing) {
    AudioRBResampler ring;
    {
        ReportCounter reports;
        EXPECT_EQ(ring.setup(3, 44100, 44100, 500, 0), ERR_INVALID_PARAMETER);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "Condition \"p_channels != 1 && p_channels != 2 && p_channels != 4 && "
                                    "p_channels != 6\" is true. Returned: ERR_INVALID_PARAMETER");
    }
    EXPECT_FALSE(ring.is_ready());
    ASSERT_EQ(ring.setup(2, 44100, 44100, 500, 0), OK);
    {
        ReportCounter reports;
        EXPECT_EQ(ring.setup(5, 44100, 44100, 500, 0), ERR_INVALID_PARAMETER);
        // A rate read from a file asking for a ring the cursor cannot address (and gigabytes).
        EXPECT_EQ(ring.setup(2, 2000000000, 44100, 500, 0), ERR_INVALID_PARAMETER);
        EXPECT_EQ(reports.count(), 2);
    }
    EXPECT_EQ(ring.get_ring_length(), 32768u);
    EXPECT_EQ(ring.get_channel_count(), 2);
    // 2^19 frames is the longest ring.
    EXPECT_EQ(ring.setup(1, 524287, 44100, 1000, 0), OK);
    EXPECT_EQ(ring.get_ring_length(), 524288u);
}

TEST(AudioRBResamplerTest, WriterAndReaderSpacesKeepOneFrameFree) {
    AudioRBResampler ring;
    ASSERT_EQ(ring.setup(2, 7, 7, 1000, 0), OK); // length 8, capacity 7
    EXPECT_EQ(ring.get_writer_space(), 7);
    EXPECT_EQ(ring.get_reader_space(), 0);
    write_ramp(ring, 5, 2);
    EXPECT_EQ(ring.get_writer_space(), 2);
    EXPECT_EQ(ring.get_reader_space(), 5);
    AudioFrame out[8];
    ASSERT_TRUE(ring.mix(out, 2)); // equal rates: one source frame per output frame
    EXPECT_EQ(ring.get_read_position(), 2);
    EXPECT_EQ(ring.get_writer_space(), 4); // r = 2, w = 5
    write_ramp(ring, 4, 2);                // w wraps to 1
    EXPECT_EQ(ring.get_write_position(), 1);
    EXPECT_EQ(ring.get_reader_space(), 7);
    EXPECT_EQ(ring.get_writer_space(), 0);
    ASSERT_TRUE(ring.mix(out, 3)); // r = 5, w = 1
    EXPECT_EQ(ring.get_writer_space(), 3);
    EXPECT_EQ(ring.get_reader_space(), 4);

    ReportCounter reports;
    ring.write(8);
    ring.write(-1);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"p_frames >= rb_len\" is true.");
    EXPECT_EQ(ring.get_write_position(), 1);

    // A 0 ms ring holds nothing and mixes silence.
    AudioRBResampler empty;
    ASSERT_EQ(empty.setup(2, 44100, 44100, 0, 0), OK);
    EXPECT_EQ(empty.get_writer_space(), 0);
    AudioFrame silent[4] = {AudioFrame(9, 9), AudioFrame(9, 9), AudioFrame(9, 9), AudioFrame(9, 9)};
    EXPECT_TRUE(empty.mix(silent, 4));
    for (const AudioFrame &f : silent) {
        EXPECT_EQ(f, AudioFrame(0, 0));
    }
}

TEST(AudioRBResamplerTest, EqualRatesGiveTheNextStoredFrame) {
    AudioRBResampler ring;
    ASSERT_EQ(ring.setup(2, 44100, 44100, 500, 0), OK);
    write_ramp(ring, 600, 2);
    EXPECT_EQ(ring.get_ready_frames(), 600);
    std::vector<AudioFrame> out(512);
    ASSERT_TRUE(ring.mix(out.data(), 512));
    for (int i = 0; i < 512; i++) {
        ASSERT_EQ(out[i], AudioFrame(float(i + 1), 1000.0f + float(i + 1))) << i;
    }
    EXPECT_EQ(ring.get_read_position(), 512);
    EXPECT_EQ(ring.get_ready_frames(), 88);
}

TEST(AudioRBResamplerTest, HalfTheRateInterpolatesBetweenFrames) {
    AudioRBResampler ring;
    ASSERT_EQ(ring.setup(1, 22050, 44100, 500, 0), OK); // increment 4096: half a frame a step
    write_ramp(ring, 100, 1, 10);
    EXPECT_EQ(ring.get_ready_frames(), 200);
    AudioFrame out[6];
    ASSERT_TRUE(ring.mix(out, 6));
    // Cursor at 0.5, 1, 1.5, 2, 2.5, 3 frames; a mono frame plays on both sides.
    const float expected[] = {10.5f, 11, 11.5f, 12, 12.5f, 13};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(out[i], AudioFrame(expected[i], expected[i])) << i;
    }
    EXPECT_EQ(ring.get_read_position(), 3);
}

TEST(AudioRBResamplerTest, AWriterBehindIsFadedOutAndPaddedWithSilence) {
    AudioRBResampler ring;
    ASSERT_EQ(ring.setup(2, 44100, 44100, 500, 0), OK);
    write_ramp(ring, 100, 2, 1);
    std::vector<AudioFrame> out(512, AudioFrame(5, 5));
    ASSERT_TRUE(ring.mix(out.data(), 512));
    for (int i = 0; i < 100; i++) {
        // Frame i interpolates stored frame i + 1; the slot after the last written one is silent.
        const float left = i < 99 ? float(i + 2) : 0.0f;
        const float right = i < 99 ? 1000.0f + float(i + 2) : 0.0f;
        ASSERT_EQ(out[i].l, left * float(100 - i) / 100.0f) << i;
        ASSERT_EQ(out[i].r, right * float(100 - i) / 100.0f) << i;
    }
    for (int i = 100; i < 512; i++) {
        ASSERT_EQ(out[i], AudioFrame(0, 0)) << i;
    }
    EXPECT_EQ(ring.get_read_position(), 100); // no further than stored
    EXPECT_EQ(ring.get_reader_space(), 0);
}

TEST(AudioRBResamplerTest, SixChannelsMixTheirFrontPair) {
    AudioRBResampler ring;
    ASSERT_EQ(ring.setup(6, 44100, 44100, 100, 0), OK);
    write_ramp(ring, 10, 6);
    AudioFrame out[4];
    ASSERT_TRUE(ring.mix(out, 4));
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(out[i], AudioFrame(float(i + 1), 1000.0f + float(i + 1)));
    }
}

TEST(AudioRBResamplerTest, NotReadyOrRatesOfZeroProduceNothing) {
    AudioRBResampler ring;
    AudioFrame out[2] = {AudioFrame(3, 3), AudioFrame(3, 3)};
    EXPECT_FALSE(ring.mix(out, 2));
    EXPECT_EQ(out[0], AudioFrame(3, 3)); // untouched
    EXPECT_EQ(ring.get_ready_frames(), 0);
    EXPECT_EQ(ring.get_channel_count(), 0);

    ASSERT_EQ(ring.setup(2, 0, 44100, 500, 10), OK); // a zero step: no ready frame
    EXPECT_EQ(ring.get_ready_frames(), 0);
    ASSERT_EQ(ring.setup(2, 44100, 0, 500, 0), OK); // a zero target rate: no division
    write_ramp(ring, 4, 2);
    EXPECT_EQ(ring.get_ready_frames(), 0);
    EXPECT_TRUE(ring.mix(out, 2));
    EXPECT_EQ(out[1], AudioFrame(0, 0));

    // clear() frees the ring; flush() only empties it.
    ASSERT_EQ(ring.setup(2, 44100, 44100, 500, 0), OK);
    write_ramp(ring, 4, 2);
    ring.flush();
    EXPECT_TRUE(ring.is_ready());
    EXPECT_EQ(ring.get_reader_space(), 0);
    ring.clear();
    EXPECT_FALSE(ring.is_ready());
    EXPECT_EQ(ring.get_write_buffer(), nullptr);
    ring.write(4); // a stale length: nothing stored, nothing reported
    EXPECT_EQ(ring.get_write_position(), 0);
}

} // namespace
