// The WebM decoders over frame readers of muxed test files: libvpx's threading by processor
// count, pictures out of encoded VP8, and which sound tracks open (rates, channels, Vorbis headers).
#include "modules/webm/webm_decoders.h"

#include <gtest/gtest.h>

#include <vector>

#include "modules/webm/webm_reader.h"
#include "tests/modules/webm/webm_test_files.h"
#include "tests/test_utils/webm_encoders.h"
#include "tests/test_utils/webm_muxer.h"

namespace {

using Bytes = std::vector<uint8_t>;

WebmFrameReader *open_reader(const String &p_path) {
    return memnew(WebmFrameReader(memnew(MkvReader(p_path)), 0, 0));
}

// One track and its frames, one block each in one cluster, 20 ms apart.
Bytes one_track_file(const WebmMuxTrack &p_track, const std::vector<Bytes> &p_frames = {}) {
    WebmMuxFile file;
    file.tracks = {p_track};
    WebmMuxCluster cluster;
    for (size_t i = 0; i < p_frames.size(); i++) {
        WebmMuxBlock block;
        block.track = p_track.number;
        block.timecode = int16_t(20 * i);
        block.frames = {p_frames[i]};
        cluster.blocks.push_back(block);
    }
    file.clusters = {cluster};
    return mux_webm(file);
}

WebmMuxTrack video(const char *p_codec) {
    WebmMuxTrack track;
    track.codec_id = p_codec;
    return track;
}

WebmMuxTrack audio(const char *p_codec, double p_rate, uint64_t p_channels, Bytes p_private = {}) {
    WebmMuxTrack track;
    track.type = 2;
    track.codec_id = p_codec;
    track.rate = p_rate;
    track.channels = p_channels;
    track.codec_private = std::move(p_private);
    return track;
}

TEST(WebmVideoDecoderTest, ThreadsFollowTheProcessorCount) {
    struct Case {
        const char *codec;
        int processors;
        int thread_delay; // VP9 frame threading holds back threads - 1 packets
    };
    const Case cases[] = {
        {"V_VP9", 1, 0}, {"V_VP9", 4, 3},  {"V_VP9", 16, 7},
        {"V_VP9", 0, 0}, {"V_VP9", -1, 7}, // compared unsigned: a negative count is above 8
        {"V_VP8", 4, 0},
    };
    WebmTestFiles files;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.codec) + " with " + std::to_string(c.processors));
        WebmFrameReader *reader = open_reader(files.write(one_track_file(video(c.codec))));
        WebmVideoDecoder decoder(reader, c.processors);
        EXPECT_TRUE(decoder.is_open());
        EXPECT_EQ(decoder.get_thread_delay(), c.thread_delay);
        memdelete(reader);
    }
}

TEST(WebmVideoDecoderTest, GivesOnePicturePerDecodedPacket) {
    WebmVideoClip clip;
    clip.width = 24;
    clip.height = 18;
    clip.frames = 3;
    const std::vector<Bytes> packets = encode_vpx(clip);
    ASSERT_EQ(packets.size(), 3u);
    WebmMuxTrack track = video("V_VP8");
    track.width = 24;
    track.height = 18;
    WebmTestFiles files;
    WebmFrameReader *reader = open_reader(files.write(one_track_file(track, packets)));
    WebmVideoDecoder decoder(reader, 1);
    WebmPacket packet;
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(reader->read_frame(&packet, nullptr));
        ASSERT_TRUE(decoder.decode(packet));
        WebmVideoImage image;
        ASSERT_EQ(decoder.get_image(image), WebmVideoDecoder::IMAGE_OK);
        EXPECT_EQ(image.width, 24);
        EXPECT_EQ(image.height, 18);
        EXPECT_EQ(image.chroma_shift_x, 1);
        EXPECT_EQ(image.chroma_shift_y, 1);
        // Flat grey 16 + 20k: the luma plane carries it.
        EXPECT_NEAR(image.planes[0][image.strides[0] * 9 + 12], 16 + 20 * i, 2);
        EXPECT_NEAR(image.planes[1][0], 128, 2);
        EXPECT_EQ(decoder.get_image(image), WebmVideoDecoder::IMAGE_NONE);
    }
    // A buffer without a size is refused (no buffer and no size would ask libvpx to flush).
    packet.size = 0;
    EXPECT_FALSE(decoder.decode(packet));
    memdelete(reader);

    // An audio-only file opens its reader, but no video decoder.
    reader = open_reader(files.write(one_track_file(audio("A_OPUS", 48000, 2))));
    EXPECT_TRUE(reader->is_open());
    WebmVideoDecoder none(reader, 1);
    EXPECT_FALSE(none.is_open());
    EXPECT_FALSE(none.decode(packet));
    memdelete(reader);
}

TEST(WebmAudioDecoderTest, OpensOnlyTracksItCanDecode) {
    const WebmVorbisTrack vorbis = encode_vorbis(44100, 2, 4410);
    ASSERT_FALSE(vorbis.codec_private.empty());
    Bytes wrong_count = vorbis.codec_private;
    wrong_count[0] = 3;
    struct Case {
        const char *name;
        WebmMuxTrack track;
        bool open;
        int buffer_samples;
    };
    const Case cases[] = {
        {"Opus 48 kHz stereo", audio("A_OPUS", 48000, 2), true, 2880},
        {"Opus 24 kHz mono", audio("A_OPUS", 24000, 1), true, 1440},
        {"Opus 44.1 kHz", audio("A_OPUS", 44100, 2), false, 0},
        {"Opus with 6 channels", audio("A_OPUS", 48000, 6), false, 0},
        {"Vorbis", audio("A_VORBIS", 44100, 2, vorbis.codec_private), true, 2048},
        {"Vorbis with a track rate unlike its header's", audio("A_VORBIS", 48000, 2, vorbis.codec_private), false, 0},
        {"Vorbis with channels unlike its header's", audio("A_VORBIS", 44100, 1, vorbis.codec_private), false, 0},
        {"Vorbis private not of three packets", audio("A_VORBIS", 44100, 2, wrong_count), false, 0},
        {"Vorbis lacing runs to the end", audio("A_VORBIS", 44100, 2, {2, 255, 255}), false, 0},
        {"Vorbis sizes past the data", audio("A_VORBIS", 44100, 2, {2, 200, 30, 1, 2, 3}), false, 0},
        {"Vorbis without private data", audio("A_VORBIS", 44100, 2), false, 0},
        {"Vorbis headers that are not Vorbis", audio("A_VORBIS", 44100, 2, {2, 3, 3, 1, 2, 3, 4, 5, 6, 7}), false, 0},
    };
    WebmTestFiles files;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WebmFrameReader *reader = open_reader(files.write(one_track_file(c.track)));
        ASSERT_TRUE(reader->is_open());
        WebmAudioDecoder decoder(reader);
        EXPECT_EQ(decoder.is_open(), c.open);
        if (c.open) {
            EXPECT_EQ(decoder.get_buffer_samples(), c.buffer_samples);
        }
        memdelete(reader);
    }
}

// Decodes every packet of the track; answers the frames per call.
std::vector<int> decode_track(const Bytes &p_file, int *r_buffer_samples) {
    WebmTestFiles files;
    WebmFrameReader *reader = open_reader(files.write(p_file));
    WebmAudioDecoder decoder(reader);
    std::vector<int> frames;
    *r_buffer_samples = decoder.get_buffer_samples();
    if (decoder.is_open()) {
        std::vector<float> buffer(size_t(decoder.get_buffer_samples() * reader->get_channels()));
        WebmPacket packet;
        while (reader->read_frame(nullptr, &packet)) {
            int count = -1;
            EXPECT_TRUE(decoder.decode_to_float(packet, buffer.data(), &count));
            frames.push_back(count);
        }
    }
    memdelete(reader);
    return frames;
}

TEST(WebmAudioDecoderTest, DecodesPacketsIntoTheCallersBuffer) {
    // Opus: 20 ms a packet, 960 frames at 48 kHz.
    int buffer_samples = 0;
    const std::vector<int> opus =
        decode_track(one_track_file(audio("A_OPUS", 48000, 2), encode_opus(48000, 2, 5)), &buffer_samples);
    EXPECT_EQ(opus, (std::vector<int>{960, 960, 960, 960, 960}));

    // Vorbis: the first packet only primes the decoder; the rest add up to the encoded length
    // (the last block may carry up to one block of padding), never more than the buffer a call.
    const WebmVorbisTrack vorbis = encode_vorbis(44100, 2, 8820);
    const std::vector<int> frames = decode_track(
        one_track_file(audio("A_VORBIS", 44100, 2, vorbis.codec_private), vorbis.packets), &buffer_samples);
    ASSERT_EQ(frames.size(), vorbis.packets.size());
    EXPECT_EQ(frames[0], 0);
    int total = 0;
    for (int count : frames) {
        EXPECT_LE(count, buffer_samples);
        total += count;
    }
    EXPECT_GE(total, 8820 - 2048);
    EXPECT_LE(total, 8820 + 2048);
}

} // namespace
