/*
 * Drives Ogg Vorbis streams from encoded bytes to mixed audio frames. A file goes in through
 * set_data, which measures it or refuses it with a report; instance_playback then gives a
 * playback, and start has to come before seek or mix has any effect worth checking. Most files are
 * encoded on the spot with a known rate and frame count, so lengths, positions and loop counts can
 * be worked out exactly. Two tests also open the bytes with stb_vorbis directly, to establish what
 * the decoder itself does before judging the stream built on it.
 */
#include "modules/stb_vorbis/audio_stream_ogg_vorbis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/object/class_db.h"
#include "tests/modules/stb_vorbis/ogg_vorbis_test_files.h"
#include "tests/test_utils/audio_test_driver.h"
#include "tests/test_utils/ogg_vorbis_encoder.h"
#include "tests/test_utils/report_counter.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

namespace {

// The two overloads convert in opposite directions and are picked by argument type. This one feeds
// set_data; the other turns get_data back into a std::vector, which the tests compare with the
// original file.
PoolVector<uint8_t> bytes_of(const std::vector<uint8_t> &p_bytes) {
    PoolVector<uint8_t> out;
    for (uint8_t b : p_bytes) {
        out.push_back(b);
    }
    return out;
}

std::vector<uint8_t> bytes_of(const PoolVector<uint8_t> &p_bytes) {
    std::vector<uint8_t> out;
    for (int i = 0; i < p_bytes.size(); i++) {
        out.push_back(p_bytes[i]);
    }
    return out;
}

// The test framework builds a new fixture for each test, so the rig exists before the test body
// runs and outlives the streams and playbacks that are local to it.
class AudioStreamOGGVorbisTest : public testing::Test {
protected:
    AudioTestRig rig;

    // Doesn't check whether set_data accepted the file; callers find out from the length or from
    // the playback they get.
    static Ref<AudioStreamOGGVorbis> stream_of(const std::vector<uint8_t> &p_file) {
        Ref<AudioStreamOGGVorbis> stream(memnew(AudioStreamOGGVorbis));
        stream->set_data(bytes_of(p_file));
        return stream;
    }
    static Ref<AudioStreamPlaybackOGGVorbis> playback_of(const Ref<AudioStreamOGGVorbis> &p_stream) {
        return Ref<AudioStreamPlaybackOGGVorbis>(p_stream->instance_playback());
    }
    // Output frames at the mix rate (44100, as the file: the resampler steps one frame at a time).
    static std::vector<AudioFrame> mix(const Ref<AudioStreamPlayback> &p_playback, int p_frames) {
        // 9 lies far outside the range of normal samples, so a frame that mix fails to write can't
        // pass for silence or sound.
        std::vector<AudioFrame> out(size_t(p_frames), AudioFrame(9, 9));
        p_playback->mix(out.data(), 1.0f, p_frames);
        return out;
    }
};

TEST_F(AudioStreamOGGVorbisTest, SetDataMeasuresTheFileAndItsDecoderMemory) {
    // 22050 frames at 22050 Hz last exactly one second, so the length can be compared without a
    // tolerance.
    const std::vector<uint8_t> file = encode_ogg_sine(2, 22050, 22050);
    Ref<AudioStreamOGGVorbis> stream = stream_of(file);
    EXPECT_EQ(stream->get_channels(), 2);
    EXPECT_EQ(stream->get_sample_rate(), 22050.0f);
    EXPECT_EQ(stream->get_length(), 1.0f);
    EXPECT_EQ(stream->get_data().size(), int(file.size()));
    EXPECT_EQ(bytes_of(stream->get_data()), file);

    // The first power of two from 1 KiB with which the decoder opens: half of it is too little.
    const int size = stream->get_decode_mem_size();
    // This has to come before the power-of-two check, which 0 would pass as well. For a real power
    // such as 4096, 4096 & 4095 is 0.
    ASSERT_GE(size, 1024);
    EXPECT_EQ(size & (size - 1), 0);
    std::vector<char> buffer(static_cast<size_t>(size));
    for (const int trial : {size / 2, size}) {
        // When the size is already 1024, its half was never a trial size, so nothing is claimed
        // about it.
        if (trial < 1024) {
            continue;
        }
        // The decoder takes its memory from this block instead of the heap. The buffer is large
        // enough for both trials; it is the length given here that makes the smaller one run out.
        stb_vorbis_alloc alloc = {buffer.data(), trial};
        int error = 0;
        stb_vorbis *decoder = stb_vorbis_open_memory(file.data(), int(file.size()), &error, &alloc);
        EXPECT_EQ(decoder != nullptr, trial == size) << trial;
        if (decoder) {
            stb_vorbis_close(decoder);
        }
    }
}

TEST_F(AudioStreamOGGVorbisTest, RefusedDataChangesNothing) {
    Ref<AudioStreamOGGVorbis> stream(memnew(AudioStreamOGGVorbis));
    EXPECT_EQ(stream->get_data().size(), 0);
    {
        // Each counter lives in its own scope, so the counts of one step don't run into the next.
        ReportCounter reports;
        stream->set_data(PoolVector<uint8_t>());
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "Condition \"!ogg_stream\" is true.");
        EXPECT_EQ(reports.last().message,
                  "OGG Vorbis decoding failed. Check that your data is a valid OGG Vorbis audio stream.");
        EXPECT_EQ(reports.last().function, "set_data");
    }
    EXPECT_EQ(stream->get_length(), 0.0f);
    {
        ReportCounter reports;
        EXPECT_TRUE(stream->instance_playback().is_null());
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "Condition \"data == nullptr\" is true. Returned: ovs");
    }

    // From here the stream holds a good file, 4410 / 44100 = 0.1 seconds, so the damaged one that
    // follows must leave both length and bytes as they were.
    const std::vector<uint8_t> file = encode_ogg_sine(1, 44100, 4410);
    stream->set_data(bytes_of(file));
    ASSERT_EQ(stream->get_length(), 0.1f);
    std::vector<uint8_t> damaged = file;
    damaged[0] = 'X'; // no capture pattern: not Ogg at all
    {
        ReportCounter reports;
        stream->set_data(bytes_of(damaged));
        EXPECT_EQ(reports.count(), 1);
    }
    EXPECT_EQ(stream->get_length(), 0.1f);
    EXPECT_EQ(bytes_of(stream->get_data()), file);
}

// Where each Ogg page of the file starts, and its granule position (0 on the header pages).
std::vector<std::pair<size_t, uint64_t>> ogg_pages(const std::vector<uint8_t> &p_file) {
    // An Ogg page is a 27-byte fixed header, a table with one length byte per segment, then the
    // body. The walk hops from page to page by those lengths and expects a complete file, since
    // the table is read as soon as the fixed header fits.
    std::vector<std::pair<size_t, uint64_t>> pages;
    size_t at = 0;
    while (at + 27 <= p_file.size()) {
        uint64_t granule = 0;
        // The granule position is little-endian in bytes 6 to 13, so reading starts at the highest
        // byte and shifts the rest in below it.
        for (int b = 7; b >= 0; b--) {
            granule = granule << 8 | p_file[at + 6 + size_t(b)];
        }
        pages.push_back({at, granule});
        const size_t segments = p_file[at + 26];
        size_t body = 0;
        for (size_t i = 0; i < segments; i++) {
            body += p_file[at + 27 + i];
        }
        // With two segments of 255 and 10 bytes, the next page starts 27 + 2 + 265 = 294 bytes
        // further on.
        at += 27 + segments + body;
    }
    return pages;
}

TEST_F(AudioStreamOGGVorbisTest, DataCutBeforeItsFirstAudioPacketIsRefused) {
    // The headers open the decoder; cut there, or inside the first audio page, the file has
    // nothing to play.
    // Noise takes bytes: a few audio pages.
    const std::vector<uint8_t> file = encode_ogg_vorbis(1, 44100, 22050, [](int p_frame, int) {
        // Bits 16 to 31 of the product are scaled to the range from -1 up to just below 1. Frame 0
        // gives -1; frame 1 gives 40503 / 32768 - 1, about 0.236. The noise depends on the frame
        // number alone, so each run encodes the same signal.
        return float((uint32_t(p_frame) * 2654435761u) >> 16 & 0xFFFF) / 32768.0f - 1.0f;
    });
    const std::vector<std::pair<size_t, uint64_t>> pages = ogg_pages(file);
    // 0 can stand for "not found" because the file opens with a header page, so no audio page
    // starts there.
    size_t first_audio = 0;
    for (const auto &page : pages) {
        if (page.second > 0) {
            first_audio = page.first;
            break;
        }
    }
    ASSERT_GT(first_audio, 0u);
    // The first cut leaves the header pages alone; the second keeps 40 bytes of the audio page,
    // which is past its 27-byte fixed header but short of the whole page.
    for (const size_t cut : {first_audio, first_audio + 40}) {
        SCOPED_TRACE(cut);
        Ref<AudioStreamOGGVorbis> stream(memnew(AudioStreamOGGVorbis));
        ReportCounter reports;
        stream->set_data(bytes_of(std::vector<uint8_t>(file.begin(), file.begin() + long(cut))));
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().message, "OGG Vorbis data holds no audio packet the decoder can read.");
        EXPECT_EQ(stream->get_data().size(), 0);
        EXPECT_EQ(stream->get_length(), 0.0f);
    }
    // Cut after its first audio page, what is left plays.
    ASSERT_GE(pages.size(), 2u);
    // This is the start of the last page, whatever the number of audio pages. The check below
    // makes sure that at least the first audio page lies wholly before the cut.
    const size_t second_audio = pages.back().first;
    ASSERT_GT(second_audio, first_audio);
    Ref<AudioStreamOGGVorbis> stream = stream_of(std::vector<uint8_t>(file.begin(), file.begin() + long(second_audio)));
    EXPECT_GT(stream->get_length(), 0.0f);
}

TEST_F(AudioStreamOGGVorbisTest, TheCommentHeaderIsCheckedBeforeTheDecoderTrustsIt) {
    // 300 comments need more room for their list than the first trial sizes give; the decoder
    // would then read its list through a null pointer while cleaning up.
    const std::vector<uint8_t> file = encode_ogg_vorbis(
            1, 22050, 2205, [](int p_frame, int) { return 0.25f * std::sin(0.1f * float(p_frame)); }, 0.4f, 300);
    Ref<AudioStreamOGGVorbis> stream = stream_of(file);
    EXPECT_EQ(stream->get_length(), 0.1f);
    EXPECT_TRUE(playback_of(stream).is_valid());

    // A vendor length past the end of its packet would have the decoder write past its block.
    std::vector<uint8_t> forged = file;
    // The comment header packet opens with type byte 3 and "vorbis", seven bytes in all; the four
    // bytes after them are the vendor length.
    const uint8_t comment_magic[] = {3, 'v', 'o', 'r', 'b', 'i', 's'};
    const auto at = std::search(forged.begin(), forged.end(), std::begin(comment_magic), std::end(comment_magic));
    ASSERT_NE(at, forged.end());
    const size_t vendor = size_t(at - forged.begin()) + 7;
    // The first is the largest signed 32-bit value, the second reads as -1 when signed, and 60000
    // is an ordinary number that is still too long for this packet.
    for (const uint32_t length : {0x7FFFFFFFu, 0xFFFFFFFFu, 60000u}) {
        for (int b = 0; b < 4; b++) {
            // Written little-endian: 60000 is 0xEA60, so the bytes are 0x60, 0xEA, 0, 0.
            forged[vendor + size_t(b)] = uint8_t(length >> (8 * b));
        }
        Ref<AudioStreamOGGVorbis> refused(memnew(AudioStreamOGGVorbis));
        ReportCounter reports;
        refused->set_data(bytes_of(forged));
        EXPECT_EQ(reports.count(), 1) << length;
        EXPECT_EQ(refused->get_data().size(), 0) << length;
    }
}

TEST_F(AudioStreamOGGVorbisTest, SamplesThatDecodeToNoNumberPlayAsSilence) {
    using namespace ogg_vorbis_test_files;
    std::vector<uint8_t> file(std::begin(tone_mono_ogg), std::end(tone_mono_ogg));
    file[DAMAGED_BYTE] ^= 1;
    // The decoder itself hands out infinities or NaN for this file.
    std::vector<float> decoded(2 * 11025);
    int error = 0;
    stb_vorbis *decoder = stb_vorbis_open_memory(file.data(), int(file.size()), &error, nullptr);
    ASSERT_NE(decoder, nullptr);
    // The last argument counts floats, while the result counts frames, hence the 2 * frames
    // samples searched below.
    const int frames = stb_vorbis_get_samples_float_interleaved(decoder, 2, decoded.data(), int(decoded.size()));
    stb_vorbis_close(decoder);
    ASSERT_GT(frames, 0);
    const auto not_finite = std::count_if(decoded.begin(), decoded.begin() + 2 * frames,
                                          [](float p_sample) { return !std::isfinite(p_sample); });
    // Without this the test could pass on a file that has nothing to silence.
    ASSERT_GT(not_finite, 0);

    // Played, those samples are silence: every frame the mix gets is a number.
    Ref<AudioStreamOGGVorbis> stream = stream_of(file);
    ASSERT_EQ(stream->get_length(), 0.5f);
    Ref<AudioStreamPlaybackOGGVorbis> playback = playback_of(stream);
    ASSERT_TRUE(playback.is_valid());
    playback->start(0.0f);
    int silenced = 0;
    // At 44100 Hz, 22050 frames cover the whole half second, so the damaged part is sure to be
    // played.
    for (const AudioFrame &frame : mix(playback, 22050)) {
        ASSERT_TRUE(std::isfinite(frame.l) && std::isfinite(frame.r));
        silenced += frame.l == 0.0f;
    }
    EXPECT_GT(silenced, 0);
}

TEST_F(AudioStreamOGGVorbisTest, LoopingWrapsWithinOneFill) {
    Ref<AudioStreamOGGVorbis> stream = stream_of(encode_ogg_sine(1, 44100, 100));
    ASSERT_EQ(stream->get_length(), 100 / 44100.0f);
    stream->set_loop(true);
    Ref<AudioStreamPlaybackOGGVorbis> playback = playback_of(stream);
    ASSERT_TRUE(playback.is_valid());
    playback->start(0.0f); // the first fill asks for 256 frames: the file twice, then 56 frames
    EXPECT_EQ(playback->get_loop_count(), 2);
    EXPECT_EQ(playback->get_playback_position(), 56 / 44100.0f);
    EXPECT_TRUE(playback->is_playing());

    // A loop offset at or past the length, or before the start, resumes at the beginning.
    for (const float offset : {1.0f, -3.0f}) {
        // The file lasts about 0.0023 seconds, so 1.0 lies far past its end. The loop count is 2
        // again rather than 4 because start counts afresh.
        stream->set_loop_offset(offset);
        playback->start(0.0f);
        EXPECT_EQ(playback->get_loop_count(), 2) << offset;
        EXPECT_EQ(playback->get_playback_position(), 56 / 44100.0f) << offset;
    }
}

TEST_F(AudioStreamOGGVorbisTest, StartSeekAndTheEndOfTheData) {
    Ref<AudioStreamOGGVorbis> stream = stream_of(encode_ogg_sine(2, 44100, 88200));
    Ref<AudioStreamPlaybackOGGVorbis> playback = playback_of(stream);
    ASSERT_TRUE(playback.is_valid());

    playback->seek(1.0f); // inactive: nothing
    EXPECT_EQ(playback->get_playback_position(), 0.0f);
    // 1.5 * 44100 = 66150. The position runs ahead of what has been heard, since start already
    // decodes 256 frames for the resampler.
    playback->start(1.5f); // frame 66150, then the first fill of 256
    EXPECT_EQ(playback->get_playback_position(), (66150 + 256) / 44100.0f);
    EXPECT_EQ(playback->get_loop_count(), 0);
    // Unlike start, seek decodes nothing ahead, so the position is exactly 0.
    playback->seek(2.0f); // at the length: back to the start
    EXPECT_EQ(playback->get_playback_position(), 0.0f);
    playback->seek(-1.0f);
    EXPECT_EQ(playback->get_playback_position(), 0.0f);

    // Without a loop the rest of the file, then silence, and the playback ends.
    playback->start(2.0f - 1000 / 44100.0f);
    ASSERT_TRUE(playback->is_playing());
    const std::vector<AudioFrame> out = mix(playback, 2048);
    EXPECT_FALSE(playback->is_playing());
    // The tail has to be written as zeros; frames left untouched would still hold 9.
    EXPECT_EQ(out[2047].l, 0.0f);
    EXPECT_EQ(out[2047].r, 0.0f);
    EXPECT_EQ(playback->get_playback_position(), 88200 / 44100.0f);
    playback->stop();
    EXPECT_FALSE(playback->is_playing());
}

TEST_F(AudioStreamOGGVorbisTest, ChannelsReachBothSides) {
    // Mono plays the same value on both sides; stereo keeps its channels apart (right is silent).
    Ref<AudioStreamOGGVorbis> mono = stream_of(encode_ogg_sine(1, 44100, 4410));
    Ref<AudioStreamOGGVorbis> stereo = stream_of(encode_ogg_vorbis(2, 44100, 4410, [](int p_frame, int p_channel) {
        // A step of 0.0627 radians makes a cycle of about 100 frames, so the 1024 frames mixed
        // hold some ten cycles and are sure to reach the peak of 0.5.
        return p_channel == 0 ? 0.5f * std::sin(0.0627f * float(p_frame)) : 0.0f;
    }));
    Ref<AudioStreamPlaybackOGGVorbis> a = playback_of(mono);
    Ref<AudioStreamPlaybackOGGVorbis> b = playback_of(stereo);
    a->start(0.0f);
    b->start(0.0f);
    const std::vector<AudioFrame> out_a = mix(a, 1024);
    const std::vector<AudioFrame> out_b = mix(b, 1024);
    float peak_a = 0.0f, peak_b = 0.0f, peak_b_right = 0.0f;
    for (int i = 0; i < 1024; i++) {
        EXPECT_EQ(out_a[size_t(i)].l, out_a[size_t(i)].r) << i;
        peak_a = std::max(peak_a, std::fabs(out_a[size_t(i)].l));
        peak_b = std::max(peak_b, std::fabs(out_b[size_t(i)].l));
        peak_b_right = std::max(peak_b_right, std::fabs(out_b[size_t(i)].r));
    }
    // Vorbis is lossy, so peaks are compared with a margin, while the two sides of the mono file
    // must match exactly.
    EXPECT_NEAR(peak_a, 0.5f, 0.05f);
    EXPECT_NEAR(peak_b, 0.5f, 0.05f);
    EXPECT_LT(peak_b_right, 0.01f);
}

TEST_F(AudioStreamOGGVorbisTest, APlaybackKeepsItsBytesWhenTheStreamDataIsReplaced) {
    Ref<AudioStreamOGGVorbis> stream = stream_of(encode_ogg_sine(2, 44100, 44100));
    Ref<AudioStreamPlaybackOGGVorbis> playback = playback_of(stream);
    playback->start(0.0f);
    // The new file differs in channels, rate and length. Its 100 frames would run out early in the
    // 4096 mixed below, so a playback that is still going must be using the old bytes.
    stream->set_data(bytes_of(encode_ogg_sine(1, 22050, 100)));
    // The old decoder goes on over the old bytes (released only with it): a full chunk of sound.
    const std::vector<AudioFrame> out = mix(playback, 4096);
    EXPECT_TRUE(playback->is_playing());
    // Two neighbouring frames are added up, so a single sample that happens to cross zero doesn't
    // look like silence.
    EXPECT_GT(std::fabs(out[4000].l) + std::fabs(out[4001].l), 0.0f);
    // Letting go of the playback releases the old decoder; the length check after it shows the
    // stream still has its new data.
    playback.unref();
    EXPECT_EQ(stream->get_length(), 100 / 22050.0f);
}

TEST_F(AudioStreamOGGVorbisTest, RegisteredAsAnAudioStream) {
    Ref<AudioStreamOGGVorbis> stream(memnew(AudioStreamOGGVorbis));
    EXPECT_EQ(stream->get_save_class(), "AudioStream");
    EXPECT_EQ(stream->get_base_extension(), "oggstr");
    EXPECT_EQ(stream->get_class(), "AudioStreamOGGVorbis");
    EXPECT_FALSE(stream->has_loop());
    EXPECT_EQ(stream->get_loop_offset(), 0.0f);
    Ref<AudioStreamPlaybackOGGVorbis> playback = playback_of(stream_of(encode_ogg_sine(1, 8000, 800)));
    ASSERT_TRUE(playback.is_valid());
    EXPECT_TRUE(ClassDB::is_parent_class("AudioStreamPlaybackOGGVorbis", "AudioStreamPlaybackResampled"));
    List<PropertyInfo> properties;
    ClassDB::get_property_list("AudioStreamOGGVorbis", &properties, true);
    std::vector<std::string> listed;
    for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
        // Joining name and usage flags lets a single comparison cover which properties exist,
        // their order and their flags.
        listed.push_back(std::string(String(E->get().name).utf8().get_data()) + ":" + std::to_string(E->get().usage));
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"data:5", "loop:7", "loop_offset:7"}));
}

} // namespace
