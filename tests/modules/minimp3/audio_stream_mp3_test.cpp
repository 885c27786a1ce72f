/*
 * Small mp3 files held as byte arrays are given to AudioStreamMP3, and what comes out is checked
 * by length, position and loudness. set_data reads the channels, rate and length from the bytes,
 * and instance_playback then makes a playback that decodes them. start seeks and at once fills a
 * buffer of 256 frames, so the position reported runs ahead of what mix has handed out; the
 * expected positions count that fill. One test drives the minimp3 decoder directly, to check its
 * seeking apart from the stream classes.
 */
#include "modules/minimp3/audio_stream_mp3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "modules/minimp3/minimp3_ex.h"
#include "tests/modules/minimp3/mp3_test_files.h"
#include "tests/test_utils/audio_test_driver.h"
#include "tests/test_utils/report_counter.h"

namespace {

// N is deduced from the array itself, so the length cannot get out of step with the data; a plain
// pointer does not compile here.
template <size_t N> PoolVector<uint8_t> bytes_of(const uint8_t (&p_bytes)[N]) {
    PoolVector<uint8_t> out;
    for (uint8_t b : p_bytes) {
        out.push_back(b);
    }
    return out;
}

std::vector<uint8_t> to_vector(const PoolVector<uint8_t> &p_bytes) {
    std::vector<uint8_t> out;
    for (int i = 0; i < p_bytes.size(); i++) {
        out.push_back(p_bytes[i]);
    }
    return out;
}

class AudioStreamMP3Test : public testing::Test {
protected:
    AudioTestRig rig;

    template <size_t N> static Ref<AudioStreamMP3> stream_of(const uint8_t (&p_file)[N]) {
        Ref<AudioStreamMP3> stream(memnew(AudioStreamMP3));
        stream->set_data(bytes_of(p_file));
        return stream;
    }
    static Ref<AudioStreamPlaybackMP3> playback_of(const Ref<AudioStreamMP3> &p_stream) {
        return Ref<AudioStreamPlaybackMP3>(p_stream->instance_playback());
    }
    // The buffer starts at 9, far outside the normal range of -1 to 1, so a frame that mix left
    // unwritten cannot pass for silence or sound.
    static std::vector<AudioFrame> mix(const Ref<AudioStreamPlayback> &p_playback, int p_frames) {
        std::vector<AudioFrame> out(size_t(p_frames), AudioFrame(9, 9));
        p_playback->mix(out.data(), 1.0f, p_frames);
        return out;
    }
};

TEST_F(AudioStreamMP3Test, SetDataReadsTheFile) {
    Ref<AudioStreamMP3> mono = stream_of(mp3_test_files::mono_mp3);
    EXPECT_EQ(mono->get_channels(), 1);
    EXPECT_EQ(mono->get_sample_rate(), 22050.0f);
    EXPECT_EQ(mono->get_length(), 0.5f); // 11025 samples / (1 x 22050)
    Ref<AudioStreamMP3> stereo = stream_of(mp3_test_files::stereo_mp3);
    EXPECT_EQ(stereo->get_channels(), 2);
    EXPECT_EQ(stereo->get_sample_rate(), 44100.0f);
    EXPECT_EQ(stereo->get_length(), 0.5f); // 44100 samples / (2 x 44100)
    EXPECT_EQ(to_vector(stereo->get_data()),
              std::vector<uint8_t>(std::begin(mp3_test_files::stereo_mp3), std::end(mp3_test_files::stereo_mp3)));
}

TEST_F(AudioStreamMP3Test, RefusedDataChangesNothing) {
    Ref<AudioStreamMP3> stream(memnew(AudioStreamMP3));
    EXPECT_EQ(stream->get_data().size(), 0);
    {
        ReportCounter reports;
        stream->set_data(PoolVector<uint8_t>());
        ASSERT_EQ(reports.count(), 1);
        // The report quotes the condition as it is written in the source, so rewording that
        // condition in set_data changes this text too.
        EXPECT_EQ(reports.error(0), "Condition \"err || mp3d.info.hz == 0\" is true.");
        EXPECT_EQ(reports.last().message, "Failed to decode mp3 file. Make sure it is a valid mp3 audio file.");
    }
    {
        ReportCounter reports;
        // Without data there is nothing to decode: the call returns a null reference and reports
        // once.
        EXPECT_TRUE(stream->instance_playback().is_null());
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "Condition \"data == nullptr\" is true. Returned: mp3s");
    }

    // A good file goes in first, so that the refusal of the noise has a length and bytes to leave
    // untouched.
    stream->set_data(bytes_of(mp3_test_files::mono_mp3));
    // An mp3 frame header begins with a 0xFF byte. None of these 20 bytes is 0xFF, so the decoder
    // can find no frame at all.
    const uint8_t noise[] = {'n', 'o', ' ', 'f', 'r', 'a', 'm', 'e', ' ', 'h', 'e', 'r', 'e', 0, 1, 2, 3, 4, 5, 6};
    {
        ReportCounter reports;
        stream->set_data(bytes_of(noise));
        EXPECT_EQ(reports.count(), 1);
    }
    EXPECT_EQ(stream->get_length(), 0.5f);
    EXPECT_EQ(stream->get_data().size(), int(sizeof(mp3_test_files::mono_mp3)));
}

TEST_F(AudioStreamMP3Test, TheDecoderSeeksToAnExactSample) {
    mp3dec_ex_t dec;
    ASSERT_EQ(mp3dec_ex_open_buf(&dec, mp3_test_files::stereo_mp3, sizeof(mp3_test_files::stereo_mp3),
                                 MP3D_SEEK_TO_SAMPLE),
              0);
    // The decoder counts the samples of both channels: 0.5 s x 44100 x 2 = 44100.
    EXPECT_EQ(dec.samples, 44100u);
    std::vector<float> all;
    mp3d_sample_t *samples = nullptr;
    // At most 2 samples are asked for, which is one left and right pair. samples is set to point
    // at the decoder's own memory, so the values are copied before the next read. A count of 0
    // ends the loop.
    while (size_t count = mp3dec_ex_read_frame(&dec, &samples, nullptr, 2)) {
        ASSERT_EQ(count, 2u);
        all.insert(all.end(), samples, samples + count);
    }
    ASSERT_EQ(all.size(), 44100u);
    // Positions count samples, not frames, and are even so that each starts on a left sample:
    // 10000 is frame 5000, and 44098 is the last pair of 44100. The order makes the decoder seek
    // back as well as forward. Exact equality is wanted, so a seek must give the same values as
    // decoding from the start.
    for (const uint64_t at : {uint64_t(10000), uint64_t(2), uint64_t(44098)}) {
        EXPECT_EQ(mp3dec_ex_seek(&dec, at), 0);
        ASSERT_EQ(mp3dec_ex_read_frame(&dec, &samples, nullptr, 2), 2u) << at;
        EXPECT_EQ(samples[0], all[at]) << at;
        EXPECT_EQ(samples[1], all[at + 1]) << at;
    }
    mp3dec_ex_close(&dec);
    EXPECT_EQ(dec.handle, nullptr);
    // A null decoder and a null buffer are each refused with a non-zero result.
    EXPECT_NE(mp3dec_ex_open_buf(nullptr, mp3_test_files::mono_mp3, 10, MP3D_SEEK_TO_SAMPLE), 0);
    EXPECT_NE(mp3dec_ex_open_buf(&dec, nullptr, 10, MP3D_SEEK_TO_SAMPLE), 0);
}

TEST_F(AudioStreamMP3Test, StartSeekLoopAndEnd) {
    Ref<AudioStreamMP3> stereo = stream_of(mp3_test_files::stereo_mp3);
    Ref<AudioStreamPlaybackMP3> playback = playback_of(stereo);
    ASSERT_TRUE(playback.is_valid());
    playback->seek(0.25f); // inactive: nothing
    EXPECT_EQ(playback->get_playback_position(), 0.0f);
    playback->start(0.25f); // frame 11025, then the first fill of 256
    EXPECT_EQ(playback->get_playback_position(), (11025 + 256) / 44100.0f);
    playback->seek(0.5f); // at the length: the start
    // seek moves the position without filling the buffer, so it reads exactly 0 and not 256 frames
    // further, as it does after start.
    EXPECT_EQ(playback->get_playback_position(), 0.0f);

    // Without a loop: 441 frames left, then silence, and the playback ends.
    playback->start(0.49f);
    // 0.49 x 44100 is frame 21609 of 22050. Asking for 2048 frames runs well past the end, and the
    // last one must have been overwritten with 0. The position stays at the end, 22050 / 44100 =
    // 0.5.
    const std::vector<AudioFrame> out = mix(playback, 2048);
    EXPECT_FALSE(playback->is_playing());
    EXPECT_EQ(out[2047].l, 0.0f);
    EXPECT_EQ(playback->get_playback_position(), 0.5f);

    // With a loop the fill goes on from the loop offset: 111 frames to the end, then 145 from 0.
    Ref<AudioStreamMP3> mono = stream_of(mp3_test_files::mono_mp3);
    mono->set_loop(true);
    Ref<AudioStreamPlaybackMP3> looping = playback_of(mono);
    looping->start(0.495f); // frame 10914
    // 0.495 x 22050 is 10914.75, cut to 10914. The first fill of 256 already crosses the end at
    // 11025, so a loop is counted before anything is mixed.
    EXPECT_EQ(looping->get_loop_count(), 1);
    EXPECT_EQ(looping->get_playback_position(), 145 / 22050.0f);
    // The offset is changed on the stream after the playback was made, and the playback still
    // follows it.
    mono->set_loop_offset(0.1f); // frame 2205
    looping->start(0.495f);
    EXPECT_EQ(looping->get_playback_position(), (2205 + 145) / 22050.0f);
    EXPECT_TRUE(looping->is_playing());
}

TEST_F(AudioStreamMP3Test, PlayingGoesOnAfterDamagedFrames) {
    // The stereo file (0.5 s; frames of 208 or 209 bytes, 1152 frames of sound each) damaged two
    // ways: noise that reads as a frame of another format, and a run of 0xFF longer than the
    // decoder's usual resync window.
    const struct {
        const char *name;
        size_t from, to;
        bool noise;
        float min_length; // seconds
    } cases[] = {
        {"noise in the middle", 2298, 2898, true, 0.49f}, // every frame is still found
        {"1600 bytes of 0xFF", 1000, 2600, false, 0.28f}, // about 8 frames lost of 22
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file(std::begin(mp3_test_files::stereo_mp3), std::end(mp3_test_files::stereo_mp3));
        for (size_t i = c.from; i < c.to; i++) {
            // The noise is computed from the index, so every run damages the file in the same way:
            // at 2298, 2298 x 91 + 7 = 209125, whose low byte is 229.
            file[i] = c.noise ? uint8_t(i * 91 + 7) : 0xFF;
        }
        PoolVector<uint8_t> bytes;
        for (uint8_t b : file) {
            bytes.push_back(b);
        }
        Ref<AudioStreamMP3> stream(memnew(AudioStreamMP3));
        stream->set_data(bytes);
        EXPECT_GE(stream->get_length(), c.min_length);
        // Up to two frames before the end the sine still plays.
        Ref<AudioStreamPlaybackMP3> playback = playback_of(stream);
        playback->start(0.0f);
        // The length found for the damaged file is used, not the original one. For a full 0.5 s
        // this gives 22050 - 2304 = 19746 frames: the first mix passes over 18722 and the second
        // keeps the last 1024.
        const int frames = int(stream->get_length() * 44100) - 2 * 1152;
        (void)mix(playback, frames - 1024);
        const std::vector<AudioFrame> tail = mix(playback, 1024);
        EXPECT_TRUE(playback->is_playing());
        float peak = 0.0f;
        for (const AudioFrame &frame : tail) {
            peak = std::max(peak, std::fabs(frame.l));
        }
        // The sine has an amplitude of 16000 / 32768, about 0.488. Silence would fall below the
        // allowed band, and a loud burst from badly decoded bytes would rise above it.
        EXPECT_NEAR(peak, 16000 / 32768.0f, 0.05f);
    }
}

TEST_F(AudioStreamMP3Test, ChannelsReachBothSides) {
    Ref<AudioStreamPlaybackMP3> mono = playback_of(stream_of(mp3_test_files::mono_mp3));
    Ref<AudioStreamPlaybackMP3> stereo = playback_of(stream_of(mp3_test_files::stereo_mp3));
    mono->start(0.1f);
    stereo->start(0.1f);
    const std::vector<AudioFrame> a = mix(mono, 1024);
    const std::vector<AudioFrame> b = mix(stereo, 1024);
    float peak_a = 0.0f, peak_b = 0.0f, peak_b_right = 0.0f;
    for (size_t i = 0; i < 1024; i++) {
        // A mono file must give the very same value on both sides, so the comparison is exact.
        EXPECT_EQ(a[i].l, a[i].r) << i;
        peak_a = std::max(peak_a, std::fabs(a[i].l));
        peak_b = std::max(peak_b, std::fabs(b[i].l));
        peak_b_right = std::max(peak_b_right, std::fabs(b[i].r));
    }
    EXPECT_NEAR(peak_a, 16000 / 32768.0f, 0.05f);
    EXPECT_NEAR(peak_b, 16000 / 32768.0f, 0.05f);
    // The stereo file has its sine on the left and next to nothing on the right. A swap or a mix
    // of the channels would show here or in the left peak.
    EXPECT_LT(peak_b_right, 0.02f);
}

TEST_F(AudioStreamMP3Test, APlaybackKeepsItsBytesWhenTheStreamDataIsReplaced) {
    Ref<AudioStreamMP3> stream = stream_of(mp3_test_files::stereo_mp3);
    Ref<AudioStreamPlaybackMP3> playback = playback_of(stream);
    playback->start(0.1f);
    stream->set_data(bytes_of(mp3_test_files::mono_mp3));
    // 4096 frames are far more than the 256 filled by start, so most of them must be decoded after
    // the data was replaced. From 0.1 s they end at about 0.19 s, well before the end of the old
    // file.
    const std::vector<AudioFrame> out = mix(playback, 4096);
    EXPECT_TRUE(playback->is_playing());
    // A sine may pass through zero at one frame but not at two neighbouring ones, so the sum of
    // both is tested.
    EXPECT_GT(std::fabs(out[4000].l) + std::fabs(out[4001].l), 0.0f);
    // A float differs from itself only when it is NaN, which is what this comparison catches.
    EXPECT_EQ(out[4000].r, out[4000].r); // decoded, not garbage
    EXPECT_EQ(stream->get_channels(), 1);
}

TEST_F(AudioStreamMP3Test, RegisteredAsAnAudioStream) {
    Ref<AudioStreamMP3> stream(memnew(AudioStreamMP3));
    EXPECT_EQ(stream->get_save_class(), "AudioStream");
    EXPECT_EQ(stream->get_base_extension(), "mp3str");
    EXPECT_EQ(stream->get_class(), "AudioStreamMP3");
    // A stream that was never given data still answers these calls: no loop, offset 0 and length
    // 0.
    EXPECT_FALSE(stream->has_loop());
    EXPECT_EQ(stream->get_loop_offset(), 0.0f);
    EXPECT_EQ(stream->get_length(), 0.0f);
    ASSERT_TRUE(playback_of(stream_of(mp3_test_files::mono_mp3)).is_valid());
    EXPECT_TRUE(ClassDB::is_parent_class("AudioStreamPlaybackMP3", "AudioStreamPlaybackResampled"));
}

} // namespace
