/*
 * Builds short clips of known samples, mixes them through their playbacks and compares the output
 * with values worked out by hand. Most tests go the same way: fill an AudioStreamSample, ask it
 * for a playback, call start, then mix a block and check the frames, position or playing state. A
 * playback is silent until start is called, and its position carries over from one mix to the
 * next, so the order of calls within a test matters. Expected values assume that a rate of 1
 * advances one sample frame per output frame.
 */
#include "scene/resources/audio_stream_sample.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/test_utils/audio_test_driver.h"
#include "tests/test_utils/report_counter.h"

namespace {

class AudioStreamSampleTest : public testing::Test {
protected:
    // Google Test builds a new fixture for each test, so the rig is set up before the test body
    // runs and torn down after it.
    AudioTestRig rig;

    // Packs 16-bit values into a sample's byte data. For stereo the values are interleaved, left
    // then right, so {10, -10, 20, -20} makes two frames.
    Ref<AudioStreamSample> sample_16(const std::vector<int16_t> &p_samples, bool p_stereo = false) {
        PoolVector<uint8_t> bytes;
        // EXPECT rather than ASSERT: Google Test's fatal assertions return without a value, so
        // they only compile in functions returning void.
        EXPECT_EQ(bytes.resize(int(p_samples.size() * 2)), OK);
        {
            // The inner scope ends the Write access, and with it the lock on the pool block,
            // before the bytes are handed to set_data.
            PoolVector<uint8_t>::Write w = bytes.write();
            memcpy(w.ptr(), p_samples.data(), p_samples.size() * 2);
        }
        Ref<AudioStreamSample> sample;
        sample.instance();
        sample->set_format(AudioStreamSample::FORMAT_16_BITS);
        sample->set_stereo(p_stereo);
        sample->set_data(bytes);
        return sample;
    }
    // The left channel of p_frames mixed frames, in sample units.
    std::vector<int> left_of(const Ref<AudioStreamPlayback> &p_playback, int p_frames, float p_rate = 1.0f) {
        // Filled with 9, far outside the normal range, so a frame that mix fails to write shows up
        // as 294903 instead of passing for silence.
        std::vector<AudioFrame> out(p_frames, AudioFrame(9, 9));
        p_playback->mix(out.data(), p_rate, p_frames);
        std::vector<int> left;
        for (const AudioFrame &f : out) {
            // Undoes the division by 32767 done in mixing. Rounding rather than truncating keeps a
            // tiny float error from turning 200 into 199.
            left.push_back(int(lrint(f.l * 32767.0)));
        }
        return left;
    }
};

TEST_F(AudioStreamSampleTest, DataLengthAndSeek) {
    Ref<AudioStreamSample> sample = sample_16({100, 200, 300, 400});
    EXPECT_EQ(sample->get_frame_count(), 4);
    EXPECT_FLOAT_EQ(sample->get_length(), 4 / 44100.0f);
    PoolVector<uint8_t> data = sample->get_data();
    EXPECT_EQ(data.size(), 8);
    // Byte 2 is the first byte of the second sample, so this expects the low byte first.
    EXPECT_EQ(data[2], 200 & 0xff);

    ReportCounter reports;
    // A rate of 0 is refused with one report, and the previous rate stays in force.
    sample->set_mix_rate(0);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(sample->get_mix_rate(), 44100);

    Ref<AudioStreamPlayback> playback = sample->instance_playback();
    EXPECT_FALSE(playback->is_playing());
    EXPECT_EQ(left_of(playback, 3), (std::vector<int>{0, 0, 0})); // not started
    playback->start(0);
    playback->seek(-1);
    EXPECT_EQ(playback->get_playback_position(), 0.0f);
    playback->seek(10);
    EXPECT_EQ(playback->get_playback_position(), 0.0f); // 1 ms before the end of 0.09 ms: 0
}

TEST_F(AudioStreamSampleTest, PlaysOnceThenStopsWithinTheCall) {
    Ref<AudioStreamSample> sample = sample_16({100, 200, 300, 400});
    Ref<AudioStreamPlayback> playback = sample->instance_playback();
    playback->start(0);
    // frames 0 to 3, then the frame on the end (the trailing zeros), then silence
    EXPECT_EQ(left_of(playback, 8), (std::vector<int>{100, 200, 300, 400, 0, 0, 0, 0}));
    EXPECT_FALSE(playback->is_playing());

    playback->start(0);
    // At half rate the positions are 0, 0.5 and 1, and the middle one is interpolated: (100 + 200)
    // / 2 = 150.
    EXPECT_EQ(left_of(playback, 3, 0.5f), (std::vector<int>{100, 150, 200}));
}

TEST_F(AudioStreamSampleTest, PositionAfterMixes) {
    std::vector<int16_t> samples(44100, 1);
    Ref<AudioStreamSample> sample = sample_16(samples);
    Ref<AudioStreamPlayback> playback = sample->instance_playback();
    playback->start(0);
    std::vector<AudioFrame> out(1024);
    for (int i = 0; i < 10; i++) {
        playback->mix(out.data(), 1.0f, 1024);
    }
    EXPECT_FLOAT_EQ(playback->get_playback_position(), 10240 / 44100.0f);
    // The position must carry on from the first loop: 10240 + 10 * 1024 * 2 = 30720 frames, still
    // short of the 44100 in the clip.
    for (int i = 0; i < 10; i++) {
        playback->mix(out.data(), 2.0f, 1024);
    }
    EXPECT_FLOAT_EQ(playback->get_playback_position(), 30720 / 44100.0f);
    EXPECT_TRUE(playback->is_playing());
    EXPECT_EQ(playback->get_loop_count(), 0);
}

TEST_F(AudioStreamSampleTest, LoopModes) {
    Ref<AudioStreamSample> sample = sample_16({100, 200, 300, 400, 500, 600});
    sample->set_loop_begin(1);
    // With the loop at 1 to 3, forward play reaches 4, one past the end, and lands on 1 + 1 = 2,
    // hence 300 after 400. Ping-pong turns 4 into 3 - 1 = 2, and later 0 into 1 + 1 = 2. Backward
    // play starts at 0, one below the beginning, and lands on 3 - 1 = 2.
    sample->set_loop_end(3);
    struct Case {
        AudioStreamSample::LoopMode mode;
        std::vector<int> expected;
    };
    const Case cases[] = {
        // the end frame is played, then the position wraps by its overshoot
        {AudioStreamSample::LOOP_FORWARD, {100, 200, 300, 400, 300, 400, 300, 400}},
        // reflected at the end, then at the beginning
        {AudioStreamSample::LOOP_PING_PONG, {100, 200, 300, 400, 300, 200, 300, 400}},
        // backward from the start: wraps at once below the loop's beginning
        {AudioStreamSample::LOOP_BACKWARD, {300, 200, 300, 200, 300, 200, 300, 200}},
    };
    for (const Case &c : cases) {
        sample->set_loop_mode(c.mode);
        // A new playback for each case, so no direction or position is left over from the previous
        // mode.
        Ref<AudioStreamPlayback> playback = sample->instance_playback();
        playback->start(0);
        EXPECT_EQ(left_of(playback, 8), c.expected) << int(c.mode);
        EXPECT_TRUE(playback->is_playing());
    }
}

TEST_F(AudioStreamSampleTest, LoopPointsOutsideTheDataStayInsideTheBlock) {
    Ref<AudioStreamSample> sample = sample_16({100, 200, 300, 400});
    sample->set_loop_mode(AudioStreamSample::LOOP_FORWARD);
    sample->set_loop_begin(-50);
    sample->set_loop_end(1000000);
    Ref<AudioStreamPlayback> playback = sample->instance_playback();
    playback->start(0);
    // as a loop over the whole data: 0..3, the end frame, then round again
    EXPECT_EQ(left_of(playback, 10), (std::vector<int>{100, 200, 300, 400, 0, 200, 300, 400, 0, 200}));

    // The existing playback must pick up loop points changed on the sample after it was created;
    // start then puts it back at frame 0.
    sample->set_loop_begin(3); // after the end: the loop shrinks to its end point
    sample->set_loop_end(1);
    playback->start(0);
    EXPECT_EQ(left_of(playback, 6), (std::vector<int>{100, 200, 200, 200, 200, 200}));

    sample->set_loop_mode(AudioStreamSample::LOOP_BACKWARD);
    sample->set_loop_begin(2);
    sample->set_loop_end(-7);
    playback->start(0);
    const std::vector<int> backward = left_of(playback, 6, 100.0f); // a step far past the loop
    EXPECT_EQ(backward.size(), 6u);
}

TEST_F(AudioStreamSampleTest, UndefinedRatesGiveTheSmallestStep) {
    // Equal samples keep the expected value at 8192 wherever between two frames the position
    // falls.
    Ref<AudioStreamSample> sample = sample_16({8192, 8192, 8192, 8192});
    Ref<AudioStreamPlayback> playback = sample->instance_playback();
    playback->start(0);
    EXPECT_EQ(left_of(playback, 2, NAN), (std::vector<int>{8192, 8192}));
    EXPECT_EQ(left_of(playback, 2, -3.0f), (std::vector<int>{8192, 8192}));
    rig.driver.mix_rate = 0; // an infinite ratio: held to a finite step
    const std::vector<int> out = left_of(playback, 4);
    EXPECT_EQ(out.size(), 4u);
    // The huge step runs past the four frames within this call, which ends playback.
    EXPECT_FALSE(playback->is_playing());
}

TEST_F(AudioStreamSampleTest, EightBitAndStereo) {
    PoolVector<uint8_t> bytes;
    (void)bytes.push_back(uint8_t(-128));
    (void)bytes.push_back(64);
    Ref<AudioStreamSample> sample;
    sample.instance();
    // No format or channel count is set, so this relies on the defaults being 8-bit and mono.
    // Bytes are read as signed and scaled by 256: -128 becomes -32768 and 64 becomes 16384. Mono
    // goes to both sides, so one check reads left and the other right.
    sample->set_data(bytes);
    Ref<AudioStreamPlayback> playback = sample->instance_playback();
    playback->start(0);
    std::vector<AudioFrame> out(2);
    playback->mix(out.data(), 1.0f, 2);
    EXPECT_EQ(out[0].l, float(-32768 / 32767.0));
    EXPECT_EQ(out[1].r, float(16384 / 32767.0));

    Ref<AudioStreamSample> stereo = sample_16({10, -10, 20, -20}, true);
    playback = stereo->instance_playback();
    playback->start(0);
    playback->mix(out.data(), 1.0f, 2);
    EXPECT_EQ(out[1], AudioFrame(float(20 / 32767.0), float(-20 / 32767.0)));
}

// Every 16-bit value, played at the mix rate, comes out as that value over 32767, to the bit.
TEST_F(AudioStreamSampleTest, EverySixteenBitValueConvertsExactly) {
    std::vector<int16_t> values;
    // The counter is an int because an int16_t could never exceed 32767 and the loop would not
    // end.
    for (int v = -32768; v <= 32767; v++) {
        values.push_back(int16_t(v));
    }
    values.push_back(0); // the last value needs a next one to stand alone
    // The Ref to the sample is a temporary that ends with this statement, so the playback has to
    // keep the data alive itself.
    Ref<AudioStreamPlayback> playback = sample_16(values)->instance_playback();
    playback->start(0);
    std::vector<AudioFrame> out(65536);
    playback->mix(out.data(), 1.0f, 65536);
    // Mismatches are counted and checked once, so a broken conversion gives one failure instead of
    // thousands.
    int wrong = 0;
    for (int i = 0; i < 65536; i++) {
        const float expected = float((i - 32768) / 32767.0);
        wrong += out[i].l != expected || out[i].r != expected;
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(AudioStreamSampleTest, ImaAdpcmDecodesForward) {
    // nibbles 7 then 0: step 7 -> diff 7>>3 + 7>>2 + 7>>1 + 7 = 0 + 1 + 3 + 7 = 11; index 0 + 8 = 8
    // then nibble 0 with step 16: diff 2, predictor 13
    PoolVector<uint8_t> bytes;
    (void)bytes.push_back(0x07);
    Ref<AudioStreamSample> sample;
    sample.instance();
    sample->set_format(AudioStreamSample::FORMAT_IMA_ADPCM);
    sample->set_data(bytes);
    // Each byte holds two 4-bit samples, low nibble first, so 0x07 gives 7, then 0.
    EXPECT_EQ(sample->get_frame_count(), 2);
    Ref<AudioStreamPlayback> playback = sample->instance_playback();
    playback->start(5); // ignored: ADPCM starts at frame 0
    EXPECT_EQ(left_of(playback, 2), (std::vector<int>{11, 13}));
}

TEST_F(AudioStreamSampleTest, LengthByFormatAndChannelsAndSeekPosition) {
    struct Case {
        AudioStreamSample::Format format;
        bool stereo;
        int bytes;
        float length;
    };
    // Lengths are frames over the default rate of 44100. 16-bit stereo takes 4 bytes a frame, so
    // 176400 bytes make 44100 frames; 8-bit mono takes 1, making 176400; IMA-ADPCM packs two
    // frames in a byte, so 22050 bytes make 44100. 176403 / 4 leaves 3 bytes over, which are
    // dropped.
    const Case cases[] = {
            {AudioStreamSample::FORMAT_16_BITS, true, 176400, 1.0f},
            {AudioStreamSample::FORMAT_8_BITS, false, 176400, 4.0f},
            {AudioStreamSample::FORMAT_IMA_ADPCM, false, 22050, 1.0f},
            {AudioStreamSample::FORMAT_16_BITS, true, 176403, 1.0f}, // the odd bytes make no frame
    };
    for (const Case &c : cases) {
        PoolVector<uint8_t> bytes;
        // Only the size counts here: nothing is mixed, so the contents are never heard.
        ASSERT_EQ(bytes.resize(c.bytes), OK);
        Ref<AudioStreamSample> sample;
        sample.instance();
        sample->set_format(c.format);
        sample->set_stereo(c.stereo);
        sample->set_data(bytes);
        EXPECT_EQ(sample->get_length(), c.length) << int(c.format) << " " << c.bytes;

        Ref<AudioStreamPlayback> playback = sample->instance_playback();
        playback->start(0.0f);
        // Half a second lies well inside even the shortest clip of one second, so the limit near
        // the end does not affect the result.
        playback->seek(0.5f);
        // IMA-ADPCM is decoded forward only: seeking leaves it at the start.
        EXPECT_EQ(playback->get_playback_position(),
                  c.format == AudioStreamSample::FORMAT_IMA_ADPCM ? 0.0f : 22050 / 44100.0f);
        playback->stop();
        EXPECT_FALSE(playback->is_playing());
    }
}

} // namespace
