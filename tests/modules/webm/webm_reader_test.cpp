// The WebM frame reader on files written by the test muxer: which tracks it chooses, the frames it
// hands out (order, time, key flag, bytes, buffer reuse), and files that are cut short or broken.
#include "modules/webm/webm_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/modules/webm/webm_test_files.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/webm_muxer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A frame made of one repeated value lets read_all boil it down to that value, while a frame with
// a neighbour's bytes mixed in still stands out.
Bytes filled(size_t p_size, uint8_t p_value) {
    return Bytes(p_size, p_value);
}

WebmMuxTrack video_track(uint64_t p_number, const char *p_codec, uint64_t p_width = 32) {
    WebmMuxTrack track;
    track.number = p_number;
    track.type = 1;
    track.codec_id = p_codec;
    track.width = p_width;
    track.height = 16;
    return track;
}

WebmMuxTrack audio_track(uint64_t p_number, const char *p_codec, uint64_t p_channels = 2) {
    WebmMuxTrack track;
    track.number = p_number;
    track.type = 2;
    track.codec_id = p_codec;
    track.channels = p_channels;
    return track;
}

WebmMuxBlock block(uint64_t p_track, int16_t p_timecode, std::vector<Bytes> p_frames, bool p_key = true) {
    WebmMuxBlock b;
    b.track = p_track;
    // The timecode is signed and counts from the cluster's own time, so the -5 in a cluster at
    // 1000 stands for 995 and the 20 beside it for 1020.
    b.timecode = p_timecode;
    b.key = p_key;
    // Several frames in p_frames share the block's one timecode and one key flag: the 5, 300 and 7
    // byte frames of timed_file come back as three packets, with time 0.0 and key set on all
    // three.
    b.frames = std::move(p_frames);
    return b;
}

// b.key stays true here, but a Matroska block group has no key flag: its frame counts as a key
// frame when it refers to no other. So p_reference true gives key false, as for the 0xD0 frame,
// and p_reference false gives key true, as for 0xE0.
WebmMuxBlock grouped(uint64_t p_track, int16_t p_timecode, Bytes p_frame, bool p_reference) {
    WebmMuxBlock b = block(p_track, p_timecode, {std::move(p_frame)});
    b.in_group = true;
    b.has_reference = p_reference;
    return b;
}

// Video 1 (VP8), audio 2 (Opus, chosen) and 3 (Vorbis, not chosen with index 0).
WebmMuxFile timed_file() {
    WebmMuxFile file;
    file.tracks = {video_track(1, "V_VP8"), audio_track(2, "A_OPUS"), audio_track(3, "A_VORBIS")};
    WebmMuxCluster first;
    first.timecode = 0;
    first.blocks = {
        block(1, 0, {filled(10, 0xA0)}),
        block(2, 0, {filled(5, 0xB1), filled(300, 0xB2), filled(7, 0xB3)}), // Xiph-laced
        block(3, 10, {filled(9, 0xC0)}),
        grouped(1, 40, filled(20, 0xD0), true),
    };
    WebmMuxCluster second;
    second.timecode = 1000;
    second.blocks = {
        grouped(1, -5, filled(30, 0xE0), false),
        block(2, 20, {filled(4, 0xF0)}, false),
    };
    WebmMuxCluster untimed; // a cluster without its time
    untimed.has_timecode = false;
    untimed.blocks = {block(1, 0, {filled(3, 0x90)})};
    file.clusters = {first, second, untimed};
    return file;
}

// The value is the byte the frame is filled with, or 0 when read_all finds differing bytes in it.
// The frames written here use no 0 fill, so a mixed-up frame can't match its expectation.
struct ExpectedFrame {
    bool video;
    double time;
    bool key;
    size_t size;
    uint8_t value;
};

// What reading timed_file must give. The 9-byte frame of track 3 is absent because that track is
// not chosen; times are in seconds, so 1000 - 5 = 995 ms reads as 0.995; and the cluster without a
// time gives its frame -1e-9, which is minus one nanosecond.
const ExpectedFrame timed_frames[] = {
    {true, 0.0, true, 10, 0xA0},   {false, 0.0, true, 5, 0xB1},   {false, 0.0, true, 300, 0xB2},
    {false, 0.0, true, 7, 0xB3},   {true, 0.04, false, 20, 0xD0}, {true, 0.995, true, 30, 0xE0},
    {false, 1.02, false, 4, 0xF0}, {true, -1e-9, true, 3, 0x90},
};

// The MkvReader is handed over with the constructor call: no pointer to it is kept here, and the
// tests delete just the frame reader.
WebmFrameReader *open_reader(const String &p_path, int p_audio_index = 0) {
    return memnew(WebmFrameReader(memnew(MkvReader(p_path)), 0, p_audio_index));
}

// Reads every frame; at most p_limit calls, so a reader that never ends fails instead of hanging.
std::vector<ExpectedFrame> read_all(WebmFrameReader *p_reader, bool p_with_audio, int p_limit = 100) {
    std::vector<ExpectedFrame> frames;
    WebmPacket video;
    WebmPacket audio;
    for (int i = 0; i < p_limit && p_reader->read_frame(&video, p_with_audio ? &audio : nullptr); i++) {
        // A call that returns true has filled one of the two packets, and the video packet's
        // validity tells which; without an audio packet it must be the video one.
        const WebmPacket &packet = video.is_valid() ? video : audio;
        bool uniform = true;
        for (int64_t b = 1; b < packet.size; b++) {
            uniform = uniform && packet.data[b] == packet.data[0];
        }
        frames.push_back(
            {video.is_valid(), packet.time, packet.key, size_t(packet.size), uint8_t(uniform ? packet.data[0] : 0)});
    }
    return frames;
}

void expect_frames(const std::vector<ExpectedFrame> &p_got, const std::vector<ExpectedFrame> &p_expected) {
    // This check has to be fatal, because the loop walks p_expected by the size of p_got. A
    // failing ASSERT leaves just this helper; the test that called it carries on.
    ASSERT_EQ(p_got.size(), p_expected.size());
    for (size_t i = 0; i < p_got.size(); i++) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(p_got[i].video, p_expected[i].video);
        EXPECT_DOUBLE_EQ(p_got[i].time, p_expected[i].time);
        EXPECT_EQ(p_got[i].key, p_expected[i].key);
        EXPECT_EQ(p_got[i].size, p_expected[i].size);
        EXPECT_EQ(p_got[i].value, p_expected[i].value);
    }
}

TEST(WebmFrameReaderTest, ChoosesOneVideoAndOneAudioTrackByIndex) {
    // The rule behind the table: the track at the index is taken if its codec is supported,
    // otherwise the last supported one of its kind. Unsupported tracks still count: with AV1, VP9
    // and VP8 and index 0, position 0 is the AV1 track, so the choice falls to VP8 of width 40 and
    // not to VP9 of width 24.
    struct Case {
        const char *name;
        std::vector<WebmMuxTrack> tracks;
        int audio_index;
        bool open;
        WebmFrameReader::VideoCodec video;
        int64_t width; // tells the chosen video track
        WebmFrameReader::AudioCodec audio;
        int channels; // tells the chosen audio track
    };
    // With index 1 this track shows whether it is counted. If it were, position 1 would be the
    // Opus track 2; the case expects the Vorbis track 3, so counting begins at track 2.
    WebmMuxTrack unnamed = audio_track(1, "", 1);
    unnamed.has_codec_id = false;
    const Case cases[] = {
        {"video and audio",
         {video_track(1, "V_VP8", 16), audio_track(2, "A_OPUS", 1)},
         0,
         true,
         WebmFrameReader::VIDEO_CODEC_VP8,
         16,
         WebmFrameReader::AUDIO_CODEC_OPUS,
         1},
        {"first audio",
         {audio_track(1, "A_VORBIS", 1), audio_track(2, "A_OPUS", 2)},
         0,
         true,
         WebmFrameReader::VIDEO_CODEC_NONE,
         0,
         WebmFrameReader::AUDIO_CODEC_VORBIS,
         1},
        {"second audio",
         {audio_track(1, "A_VORBIS", 1), audio_track(2, "A_OPUS", 2)},
         1,
         true,
         WebmFrameReader::VIDEO_CODEC_NONE,
         0,
         WebmFrameReader::AUDIO_CODEC_OPUS,
         2},
        {"index past the tracks",
         {audio_track(1, "A_VORBIS", 1), audio_track(2, "A_OPUS", 2)},
         5,
         true,
         WebmFrameReader::VIDEO_CODEC_NONE,
         0,
         WebmFrameReader::AUDIO_CODEC_OPUS,
         2},
        {"unsupported around",
         {audio_track(1, "A_AAC", 1), audio_track(2, "A_OPUS", 2), audio_track(3, "A_AAC", 3)},
         0,
         true,
         WebmFrameReader::VIDEO_CODEC_NONE,
         0,
         WebmFrameReader::AUDIO_CODEC_OPUS,
         2},
        {"first video unsupported: the last supported",
         {video_track(1, "V_AV1", 16), video_track(2, "V_VP9", 24), video_track(3, "V_VP8", 40)},
         0,
         true,
         WebmFrameReader::VIDEO_CODEC_VP8,
         40,
         WebmFrameReader::AUDIO_CODEC_NONE,
         0},
        {"first video supported",
         {video_track(1, "V_VP9", 24), video_track(2, "V_VP8", 40)},
         0,
         true,
         WebmFrameReader::VIDEO_CODEC_VP9,
         24,
         WebmFrameReader::AUDIO_CODEC_NONE,
         0},
        {"index 0 keeps the first supported",
         {audio_track(1, "A_OPUS", 2), audio_track(2, "A_VORBIS", 3), audio_track(3, "A_OPUS", 4)},
         0,
         true,
         WebmFrameReader::VIDEO_CODEC_NONE,
         0,
         WebmFrameReader::AUDIO_CODEC_OPUS,
         2},
        {"index 1 takes the second",
         {audio_track(1, "A_OPUS", 2), audio_track(2, "A_VORBIS", 3), audio_track(3, "A_OPUS", 4)},
         1,
         true,
         WebmFrameReader::VIDEO_CODEC_NONE,
         0,
         WebmFrameReader::AUDIO_CODEC_VORBIS,
         3},
        {"a track without codec ID is not counted",
         {unnamed, audio_track(2, "A_OPUS", 2), audio_track(3, "A_VORBIS", 3)},
         1,
         true,
         WebmFrameReader::VIDEO_CODEC_NONE,
         0,
         WebmFrameReader::AUDIO_CODEC_VORBIS,
         3},
        {"nothing supported",
         {video_track(1, "V_AV1"), audio_track(2, "A_AAC")},
         0,
         false,
         WebmFrameReader::VIDEO_CODEC_NONE,
         0,
         WebmFrameReader::AUDIO_CODEC_NONE,
         0},
        {"codec IDs are case-sensitive",
         {video_track(1, "v_vp8"), audio_track(2, "A_OPUS ")},
         0,
         false,
         WebmFrameReader::VIDEO_CODEC_NONE,
         0,
         WebmFrameReader::AUDIO_CODEC_NONE,
         0},
    };
    WebmTestFiles files;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WebmMuxFile file;
        file.tracks = c.tracks;
        WebmFrameReader *reader = open_reader(files.write(mux_webm(file)), c.audio_index);
        // One supported track, video or audio, is enough to open; a kind without a chosen track
        // reads as codec NONE with width or channels 0.
        EXPECT_EQ(reader->is_open(), c.open);
        EXPECT_EQ(reader->get_video_codec(), c.video);
        EXPECT_EQ(reader->get_width(), c.width);
        EXPECT_EQ(reader->get_audio_codec(), c.audio);
        EXPECT_EQ(reader->get_channels(), c.channels);
        memdelete(reader);
    }
}

TEST(WebmFrameReaderTest, HandsOutFramesInFileOrderWithTheirTimes) {
    WebmTestFiles files;
    const String path = files.write(mux_webm(timed_file()));

    WebmFrameReader *reader = open_reader(path);
    ASSERT_TRUE(reader->is_open());
    expect_frames(read_all(reader, true), std::vector<ExpectedFrame>(std::begin(timed_frames), std::end(timed_frames)));
    EXPECT_TRUE(reader->is_end_of_stream());
    WebmPacket video;
    EXPECT_FALSE(reader->read_frame(&video, nullptr));
    memdelete(reader);

    // Without an audio packet the sound frames are passed over.
    reader = open_reader(path);
    std::vector<ExpectedFrame> pictures;
    for (const ExpectedFrame &frame : timed_frames) {
        if (frame.video) {
            pictures.push_back(frame);
        }
    }
    expect_frames(read_all(reader, false), pictures);
    memdelete(reader);

    // Neither packet wanted: nothing is read, and the stream is not at its end.
    reader = open_reader(path);
    EXPECT_FALSE(reader->read_frame(nullptr, nullptr));
    EXPECT_FALSE(reader->is_end_of_stream());
    memdelete(reader);
}

TEST(WebmFrameReaderTest, PacketBuffersGrowToTheLargestFrameOnly) {
    WebmTestFiles files;
    WebmFrameReader *reader = open_reader(files.write(mux_webm(timed_file())));
    // The same two packets serve the whole loop; fresh ones per call would show just the size of
    // the frame at hand.
    WebmPacket video;
    WebmPacket audio;
    std::vector<int64_t> video_capacity;
    std::vector<int64_t> audio_capacity;
    while (reader->read_frame(&video, &audio)) {
        (video.is_valid() ? video_capacity : audio_capacity)
            .push_back(video.is_valid() ? video.capacity : audio.capacity);
    }
    // Video frames of 10, 20, 30 and 3 bytes: the buffer grows to the exact size asked for, and
    // the 3-byte frame fits the 30 bytes already there. The audio frames of 5, 300, 7 and 4 bytes
    // grow it once, to 300.
    EXPECT_EQ(video_capacity, (std::vector<int64_t>{10, 20, 30, 30}));
    EXPECT_EQ(audio_capacity, (std::vector<int64_t>{5, 300, 300, 300}));
    memdelete(reader);
}

TEST(WebmFrameReaderTest, LengthComesFromTheDurationAndScale) {
    WebmTestFiles files;
    WebmMuxFile file;
    file.tracks = {video_track(1, "V_VP8")};
    // One tick is 500000 ns, so 3000.7 ticks make 1.50035 s. A reader that ignored the scale and
    // took a tick as 1 ms would say 3.0007 s.
    file.timecode_scale = 500000;
    file.duration = 3000.7; // truncated to whole ns: 1500350000 ns
    WebmFrameReader *reader = open_reader(files.write(mux_webm(file)));
    EXPECT_DOUBLE_EQ(reader->get_length(), 1.50035);
    memdelete(reader);

    file.has_duration = false;
    reader = open_reader(files.write(mux_webm(file)));
    // Without a duration the length is minus one nanosecond, the same mark that a frame of an
    // untimed cluster carries.
    EXPECT_DOUBLE_EQ(reader->get_length(), -1e-9);
    memdelete(reader);
}

TEST(WebmFrameReaderTest, AbsentFileIsReportedAndNeverReads) {
    WebmTestFiles files;
    ReportCounter reports;
    MkvReader *mkv = memnew(MkvReader(files.absent()));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message,
              "Failed loading resource: '" + std::string(files.absent().utf8().get_data()) + "'.");
    EXPECT_EQ(reports.last().error, "Condition \"!file\" is true.");
    uint8_t byte = 0;
    // Set to 7 beforehand so that a failed Length can be seen to leave its output alone.
    long long total = 7;
    EXPECT_EQ(mkv->Read(0, 1, &byte), -1);
    EXPECT_EQ(mkv->Length(&total, nullptr), -1);
    EXPECT_EQ(total, 7);
    WebmFrameReader reader(mkv, 0, 0);
    EXPECT_FALSE(reader.is_open());
    WebmPacket video;
    EXPECT_FALSE(reader.read_frame(&video, nullptr));
}

// Every cut of a good file: cut inside the headers it does not open; cut later it gives the frames
// that lie wholly before the cut, unchanged and in order, and then ends.
TEST(WebmFrameReaderTest, FileCutAnywhereGivesTheFramesBeforeTheCut) {
    WebmTestFiles files;
    const Bytes whole = mux_webm(timed_file());
    const std::vector<ExpectedFrame> all(std::begin(timed_frames), std::end(timed_frames));
    size_t opened = 0;
    // The length stops one short of the whole file, so at least the last frame is damaged in each
    // round and the strict less-than below can hold.
    for (size_t length = 0; length < whole.size(); length++) {
        SCOPED_TRACE("cut at " + std::to_string(length));
        WebmFrameReader *reader = open_reader(files.write(Bytes(whole.begin(), whole.begin() + long(length))));
        if (reader->is_open()) {
            opened++;
            const std::vector<ExpectedFrame> got = read_all(reader, true);
            ASSERT_LT(got.size(), all.size());
            expect_frames(got, std::vector<ExpectedFrame>(all.begin(), all.begin() + long(got.size())));
            EXPECT_TRUE(reader->is_end_of_stream());
            if (length == whole.size() - 1) {
                EXPECT_EQ(got.size(), all.size() - 1); // only the last frame is cut
            }
        }
        memdelete(reader);
    }
    // Without this check the test would also pass if no cut file opened, and then no frame would
    // have been compared.
    EXPECT_GT(opened, 0u);
}

TEST(WebmFrameReaderTest, MalformedFilesAreRefused) {
    WebmMuxFile good;
    good.tracks = {video_track(1, "V_VP8")};
    good.tracks[0].codec_private = {1, 2, 3};
    const Bytes valid = mux_webm(good);
    // The codec private element's size says 1 GiB.
    Bytes oversized = valid;
    // The bound keeps the last byte written, i + 9, inside the file. A size that starts with 0x01
    // is eight bytes long, so the value sits in i + 3 to i + 9; the first three of these are not
    // set here and must already be zero for the total to be 2^30.
    for (size_t i = 0; i + 9 < oversized.size(); i++) {
        if (oversized[i] == 0x63 && oversized[i + 1] == 0xA2) {
            oversized[i + 2] = 0x01;
            oversized[i + 6] = 0x40; // 0x01 00 00 00 40 00 00 00: 2^30
            oversized[i + 7] = 0;
            oversized[i + 8] = 0;
            oversized[i + 9] = 0;
            break;
        }
    }
    size_t segment_start = 0;
    // Looks for the segment's four-byte ID. If it were missing, the walk would stop four bytes
    // before the end and the check for 134 would fail.
    while (segment_start + 4 < valid.size() &&
           !(valid[segment_start] == 0x18 && valid[segment_start + 1] == 0x53 && valid[segment_start + 2] == 0x80 &&
             valid[segment_start + 3] == 0x67)) {
        segment_start++;
    }
    ASSERT_EQ(segment_start, 134u); // the EBML header: 12 bytes of ID and size, 122 of body
    const std::string text = "this is not a WebM file at all";
    struct Case {
        const char *name;
        Bytes bytes;
    };
    // The third and the last case are the two parts of one good file, split at byte 134: neither
    // may open without the other.
    const Case cases[] = {
        {"empty", {}},
        {"text", Bytes(text.begin(), text.end())},
        {"EBML header without a segment", Bytes(valid.begin(), valid.begin() + long(segment_start))},
        {"an element larger than the file", oversized},
        {"a segment first", Bytes(valid.begin() + long(segment_start), valid.end())},
    };
    WebmTestFiles files;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WebmFrameReader *reader = open_reader(files.write(c.bytes));
        EXPECT_FALSE(reader->is_open());
        WebmPacket video;
        EXPECT_FALSE(reader->read_frame(&video, nullptr));
        memdelete(reader);
    }
}

TEST(WebmFrameReaderTest, BrokenClusterEndsTheStreamWithAReport) {
    WebmMuxFile file;
    file.tracks = {video_track(1, "V_VP8")};
    WebmMuxCluster first;
    first.blocks = {block(1, 0, {filled(10, 0xA0)})};
    WebmMuxCluster second;
    second.timecode = 40;
    second.blocks = {block(1, 0, {filled(10, 0xA1)}), block(1, 40, {filled(10, 0xA2)})};
    file.clusters = {first, second};
    Bytes bytes = mux_webm(file);
    // The second cluster's second block loses its ID: a zero byte is no element ID.
    size_t simple_blocks = 0;
    // The last block takes 1 byte of ID, 8 of size, 4 of track, time and flags and 10 of data, 23
    // together, so the last 30 bytes hold its ID but not that of the block before. Its data is
    // 0xA2, which can't be taken for the ID 0xA3.
    for (size_t i = bytes.size() - 30; i < bytes.size(); i++) {
        if (bytes[i] == 0xA3 && bytes[i + 1] == 0x01) {
            simple_blocks++;
            bytes[i] = 0x00;
            break;
        }
    }
    ASSERT_EQ(simple_blocks, 1u);
    WebmTestFiles files;
    WebmFrameReader *reader = open_reader(files.write(bytes));
    ASSERT_TRUE(reader->is_open());
    ReportCounter reports;
    const std::vector<ExpectedFrame> got = read_all(reader, false);
    // The damage costs the frame it hits; the one before it in the same cluster still comes out,
    // at 40 + 0 = 40 ms.
    expect_frames(got, {{true, 0.0, true, 10, 0xA0}, {true, 0.04, true, 10, 0xA1}});
    EXPECT_TRUE(reader->is_end_of_stream());
    ASSERT_EQ(reports.count(), 1);
    const std::string error = reports.last().error;
    // rfind with position 0 can match at the start alone, which makes it a starts-with test; the
    // byte number that follows is left open.
    EXPECT_EQ(error.rfind("Malformed WebM data before byte ", 0), 0u) << error;
    EXPECT_NE(error.find("; the video ends there."), std::string::npos) << error;
    memdelete(reader);
}

} // namespace
