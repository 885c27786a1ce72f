// WebM playback on videos encoded and muxed by the test: which picture is shown when, catching up
// after a clock jump with and without sound, the sound handed to the receiver (and offered again
// when refused), the end of the data, audio track changes, pictures of another size or layout,
// and the stream resource with its loader.
#include "modules/webm/video_stream_webm.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <cmath>
#include <vector>

#include "core/config/project_settings.h"
#include "core/object/class_db.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/modules/webm/webm_test_files.h"
#include "tests/scene/class_defaults_test_utils.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/webm_encoders.h"
#include "tests/test_utils/webm_muxer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Pictures every 40 ms on track 1; Opus sound (20 ms packets) on the tracks after it.
struct Clip {
    std::vector<Bytes> pictures;
    int width = 32;
    int height = 32;
    bool vp9 = false;
    std::vector<int> sound_channels; // one Opus track per entry, 48 kHz
    int sound_packets = 0;
    bool has_duration = true;
    double duration = 400;
};

Bytes mux(const Clip &p_clip) {
    WebmMuxFile file;
    file.has_duration = p_clip.has_duration;
    file.duration = p_clip.duration;
    WebmMuxTrack picture;
    picture.codec_id = p_clip.vp9 ? "V_VP9" : "V_VP8";
    picture.width = uint64_t(p_clip.width);
    picture.height = uint64_t(p_clip.height);
    file.tracks.push_back(picture);
    std::vector<std::vector<Bytes>> sounds;
    for (size_t i = 0; i < p_clip.sound_channels.size(); i++) {
        WebmMuxTrack sound;
        sound.number = 2 + i;
        sound.type = 2;
        sound.codec_id = "A_OPUS";
        sound.channels = uint64_t(p_clip.sound_channels[i]);
        sound.rate = 48000;
        file.tracks.push_back(sound);
        sounds.push_back(encode_opus(48000, p_clip.sound_channels[i], p_clip.sound_packets));
    }
    // In time order, the picture first at equal times; one cluster per second.
    WebmMuxCluster cluster;
    size_t picture_index = 0;
    size_t sound_index = 0;
    while (picture_index < p_clip.pictures.size() || sound_index < size_t(p_clip.sound_packets)) {
        const int picture_ms = picture_index < p_clip.pictures.size() ? int(40 * picture_index) : 1 << 30;
        const int sound_ms = sound_index < size_t(p_clip.sound_packets) ? int(20 * sound_index) : 1 << 30;
        const int ms = picture_ms <= sound_ms ? picture_ms : sound_ms;
        if (ms / 1000 * 1000 != int(cluster.timecode) && !cluster.blocks.empty()) {
            file.clusters.push_back(cluster);
            cluster.blocks.clear();
        }
        cluster.timecode = uint64_t(ms / 1000 * 1000);
        if (picture_ms <= sound_ms) {
            WebmMuxBlock block;
            block.track = 1;
            block.timecode = int16_t(ms % 1000);
            block.frames = {p_clip.pictures[picture_index++]};
            cluster.blocks.push_back(block);
            continue;
        }
        for (size_t t = 0; t < sounds.size(); t++) {
            WebmMuxBlock block;
            block.track = 2 + t;
            block.timecode = int16_t(ms % 1000);
            block.frames = {sounds[t][sound_index]};
            cluster.blocks.push_back(block);
        }
        sound_index++;
    }
    file.clusters.push_back(cluster);
    return mux_webm(file);
}

// Picture k is grey with luma 16 + 20k.
std::vector<Bytes> greys(int p_count, bool p_vp9 = false) {
    WebmVideoClip clip;
    clip.frames = p_count;
    clip.vp9 = p_vp9;
    return encode_vpx(clip);
}

// Records what it is offered; takes all of it, or at most `accept` frames when that is set.
struct Receiver {
    int accept = -1;
    int frames_taken = 0;
    std::vector<int> offers;
    std::vector<float> first_samples;

    static int mix(void *p_self, const float *p_data, int p_frames) {
        Receiver *self = static_cast<Receiver *>(p_self);
        self->offers.push_back(p_frames);
        self->first_samples.push_back(p_data[0]);
        const int taken = self->accept < 0 ? p_frames : MIN(self->accept, p_frames);
        self->frames_taken += taken;
        return taken;
    }
};

class VideoStreamWebmTest : public testing::Test {
protected:
    ProjectSettings *own_settings = nullptr;
    VisualServerRaster *vs = nullptr;
    WebmTestFiles files;

    void SetUp() override {
        if (!ProjectSettings::get_singleton()) {
            own_settings = memnew(ProjectSettings);
        }
        ProjectSettings::get_singleton()->set_setting("audio/video_delay_compensation_ms", 0);
        RasterizerDummy::make_current();
        vs = memnew(VisualServerRaster);
        vs->init();
        if (!ClassDB::class_exists("VideoStreamWebm")) {
            ClassDB::register_class<VideoStreamWebm>();
        }
    }
    void TearDown() override {
        vs->finish();
        memdelete(vs);
        if (own_settings) {
            memdelete(own_settings);
        }
    }

    Ref<VideoStreamPlaybackWebm> open(const Bytes &p_file, int p_track = 0) {
        Ref<VideoStreamWebm> stream;
        stream.instance();
        stream->set_file(files.write(p_file));
        stream->set_audio_track(p_track);
        return Ref<VideoStreamPlaybackWebm>(stream->instance_playback());
    }

    // The centre pixel of the picture on the texture; -1s without one.
    static Color centre(const Ref<VideoStreamPlaybackWebm> &p_playback) {
        Ref<Image> image = p_playback->get_texture()->get_data();
        if (image.is_null()) {
            return Color(-1, -1, -1);
        }
        image->lock();
        const Color pixel = image->get_pixel(image->get_width() / 2, image->get_height() / 2);
        image->unlock();
        return pixel;
    }
};

// Grey 16 + 20k expands to 20k x 255 / 219 in each channel.
void expect_grey(const Color &p_colour, int p_picture) {
    const float expected = float(20 * p_picture) / 219.0f;
    EXPECT_NEAR(p_colour.r, expected, 4.0f / 255) << "picture " << p_picture;
    EXPECT_NEAR(p_colour.g, expected, 4.0f / 255) << "picture " << p_picture;
    EXPECT_NEAR(p_colour.b, expected, 4.0f / 255) << "picture " << p_picture;
    EXPECT_EQ(p_colour.a, 1.0f);
}

TEST_F(VideoStreamWebmTest, ShowsThePictureDueAndCatchesUpOnePacketAnUpdate) {
    Clip clip;
    clip.pictures = greys(10); // at 0, 0.04, ... 0.36
    ASSERT_EQ(clip.pictures.size(), 10u);
    Ref<VideoStreamPlaybackWebm> playback = open(mux(clip));
    ASSERT_TRUE(playback.is_valid());
    EXPECT_EQ(playback->get_texture()->get_size(), Size2(32, 32));
    const Ref<Texture> texture = playback->get_texture();

    playback->update(1.0f); // not playing: nothing, not even the clock
    EXPECT_EQ(playback->get_clock(), 0.0);
    playback->play();
    playback->update(0); // picture 0
    expect_grey(centre(playback), 0);
    EXPECT_EQ(playback->get_playback_position(), 0.0f);
    playback->update(0.015625f); // the next picture (0.04) is the first at or after the clock
    expect_grey(centre(playback), 1);
    EXPECT_FLOAT_EQ(playback->get_playback_position(), 0.04f);
    playback->update(0.015625f); // 0.03125: before the picture shown, nothing is read
    EXPECT_EQ(playback->get_queued_packets(), 0);
    EXPECT_FLOAT_EQ(playback->get_playback_position(), 0.04f);
    playback->update(0.015625f); // 0.046875: picture 2 (0.08)
    expect_grey(centre(playback), 2);

    // A jump to 0.296875 without sound: one late packet decoded and dropped an update.
    playback->update(0.25f);
    const float late[] = {0.12f, 0.16f, 0.20f, 0.24f, 0.28f};
    EXPECT_FLOAT_EQ(playback->get_playback_position(), late[0]);
    for (int i = 1; i < 5; i++) {
        playback->update(0);
        EXPECT_FLOAT_EQ(playback->get_playback_position(), late[i]);
        expect_grey(centre(playback), 2);
    }
    playback->update(0);
    EXPECT_FLOAT_EQ(playback->get_playback_position(), 0.32f);
    expect_grey(centre(playback), 8);

    // Past the end: the last packet is dropped, then the playback stops and rewinds.
    playback->update(0.25f);
    EXPECT_TRUE(playback->is_playing());
    playback->update(0);
    EXPECT_FALSE(playback->is_playing());
    EXPECT_EQ(playback->get_playback_position(), 0.0f);
    EXPECT_EQ(playback->get_clock(), 0.0);
    playback->play();
    playback->update(0);
    expect_grey(centre(playback), 0);
    EXPECT_EQ(playback->get_texture(), texture); // one texture for the playback's life
}

TEST_F(VideoStreamWebmTest, PausedAndDelayedPlayback) {
    Clip clip;
    clip.pictures = greys(10);
    clip.sound_channels = {2};
    clip.sound_packets = 20;
    ProjectSettings::get_singleton()->set_setting("audio/video_delay_compensation_ms", 250);
    Ref<VideoStreamPlaybackWebm> playback = open(mux(clip));
    Receiver receiver;
    playback->set_mix_callback(&Receiver::mix, &receiver);
    playback->play();
    EXPECT_DOUBLE_EQ(playback->get_delay_compensation(), 0.25);
    playback->set_paused(true);
    playback->update(5.0f);
    EXPECT_EQ(playback->get_clock(), 0.0);
    EXPECT_EQ(centre(playback).r, -1.0f);
    EXPECT_TRUE(receiver.offers.empty());

    // 100 ms: the pictures due before clock + 0.1 (0, 0.04 and 0.08) are decoded but not shown;
    // sound packets 0 to 5 come before picture 3 (0.12) and go to the receiver.
    ProjectSettings::get_singleton()->set_setting("audio/video_delay_compensation_ms", 100);
    playback->set_paused(false);
    playback->play();
    playback->update(0);
    expect_grey(centre(playback), 3);
    EXPECT_FLOAT_EQ(playback->get_playback_position(), 0.12f);
    EXPECT_EQ(receiver.frames_taken, 6 * 960);
}

// Without sound the compensation is not applied: with it, every packet would be late by the time
// it is read, and the video would show no picture at all.
TEST_F(VideoStreamWebmTest, DelayCompensationNeedsSound) {
    Clip clip;
    clip.pictures = greys(10);
    ProjectSettings::get_singleton()->set_setting("audio/video_delay_compensation_ms", 100);
    Ref<VideoStreamPlaybackWebm> playback = open(mux(clip));
    playback->play();
    for (int i = 0; i < 4; i++) {
        playback->update(i == 0 ? 0.0f : 0.04f);
        expect_grey(centre(playback), i);
    }
}

TEST_F(VideoStreamWebmTest, WithSoundAJumpIsCaughtUpInOneUpdate) {
    Clip clip;
    clip.pictures = greys(10);
    clip.sound_channels = {2};
    clip.sound_packets = 20; // 0 to 0.38
    Ref<VideoStreamPlaybackWebm> playback = open(mux(clip));
    ASSERT_TRUE(playback.is_valid());
    EXPECT_EQ(playback->get_channels(), 2);
    EXPECT_EQ(playback->get_mix_rate(), 48000);
    Receiver receiver;
    playback->set_mix_callback(&Receiver::mix, &receiver);
    playback->play();
    playback->update(0); // picture 0 is read first and covers the clock: no sound yet
    expect_grey(centre(playback), 0);
    EXPECT_EQ(receiver.frames_taken, 0);

    // To 0.25: reading stops at picture 7 (0.28), the first at or after the clock. Sound packets
    // 0 to 13 (0 to 0.26) come before it, and each is decoded and handed on.
    playback->update(0.25f);
    expect_grey(centre(playback), 7);
    EXPECT_FLOAT_EQ(playback->get_playback_position(), 0.28f);
    EXPECT_EQ(receiver.frames_taken, 14 * 960);
    EXPECT_EQ(receiver.offers, std::vector<int>(14, 960));
}

TEST_F(VideoStreamWebmTest, RefusedSoundIsOfferedAgainFirst) {
    Clip clip;
    clip.pictures = greys(10);
    clip.sound_channels = {1};
    clip.sound_packets = 20;
    Ref<VideoStreamPlaybackWebm> playback = open(mux(clip));
    Receiver receiver;
    receiver.accept = 0;
    playback->set_mix_callback(&Receiver::mix, &receiver);
    playback->play();
    playback->update(0);
    playback->update(0.25f); // sound packet 0 is refused whole: reading stops
    EXPECT_EQ(receiver.offers, std::vector<int>{960});
    EXPECT_EQ(playback->get_pending_offset(), 0);
    expect_grey(centre(playback), 0);

    receiver.accept = 500;
    playback->update(0); // the same frames first; 460 of them stay
    ASSERT_EQ(receiver.offers.size(), 2u);
    EXPECT_EQ(receiver.offers[1], 960);
    EXPECT_EQ(receiver.first_samples[1], receiver.first_samples[0]);
    EXPECT_EQ(playback->get_pending_offset(), 500);

    receiver.accept = -1;
    playback->update(0); // the rest of packet 0, then on to picture 7
    ASSERT_GE(receiver.offers.size(), 3u);
    EXPECT_EQ(receiver.offers[2], 460);
    EXPECT_EQ(playback->get_pending_offset(), -1);
    EXPECT_EQ(receiver.frames_taken, 14 * 960);
    expect_grey(centre(playback), 7);
}

TEST_F(VideoStreamWebmTest, SoundWithoutReceiverOrWithoutTrack) {
    Clip silent;
    silent.pictures = greys(3);
    Ref<VideoStreamPlaybackWebm> playback = open(mux(silent));
    EXPECT_EQ(playback->get_channels(), 0);
    EXPECT_EQ(playback->get_mix_rate(), 0);
    Receiver receiver;
    playback->set_mix_callback(&Receiver::mix, &receiver);
    playback->play();
    for (int i = 0; i < 10 && playback->is_playing(); i++) {
        playback->update(0.04f);
    }
    EXPECT_FALSE(playback->is_playing());
    EXPECT_TRUE(receiver.offers.empty());

    // Sound but no receiver: the sound packets are read past, the pictures play to the end.
    Clip sound = silent;
    sound.sound_channels = {2};
    sound.sound_packets = 6;
    playback = open(mux(sound));
    EXPECT_EQ(playback->get_channels(), 2);
    playback->play();
    playback->update(0);
    playback->update(0.04f);
    expect_grey(centre(playback), 1);
    playback->update(0.04f);
    expect_grey(centre(playback), 2);
    playback->update(0.04f);
    EXPECT_FALSE(playback->is_playing());
}

TEST_F(VideoStreamWebmTest, AudioTrackChangesAtTheNextReopen) {
    Clip clip;
    clip.pictures = greys(2);
    clip.sound_channels = {1, 2};
    clip.sound_packets = 4;
    Ref<VideoStreamPlaybackWebm> playback = open(mux(clip));
    EXPECT_EQ(playback->get_channels(), 1);
    playback->set_audio_track(1);
    EXPECT_EQ(playback->get_channels(), 1);
    playback->play(); // was not playing: nothing reopened
    EXPECT_EQ(playback->get_channels(), 1);
    playback->play(); // was playing: stopped and reopened
    EXPECT_EQ(playback->get_channels(), 2);

    EXPECT_EQ(open(mux(clip), 1)->get_channels(), 2);
}

// Opening again replaces what the first open made: the engine's count of live blocks stays where it
// was instead of growing by one reader and its decoders per open. The count is the whole process's,
// so a block or two that another test's thread frees meanwhile is allowed for: a leak would add at
// least one block per open.
TEST_F(VideoStreamWebmTest, OpeningAgainReleasesTheFirstOpen) {
    Clip clip;
    clip.pictures = greys(2);
    clip.sound_channels = {2};
    clip.sound_packets = 4;
    const String path = files.write(mux(clip));
    Ref<VideoStreamPlaybackWebm> playback;
    playback.instance();
    ASSERT_TRUE(playback->open_file(path));
    const int64_t after_first = int64_t(Memory::get_alloc_count());
    const int reopens = 8;
    for (int i = 0; i < reopens; i++) {
        ASSERT_TRUE(playback->open_file(path));
    }
    EXPECT_LT(int64_t(Memory::get_alloc_count()) - after_first, reopens / 2);
    EXPECT_EQ(playback->get_channels(), 2);
    playback->play();
    playback->update(0);
    expect_grey(centre(playback), 0);
}

// A stop reopens the file for the next play; when it has gone, the playback is left inert.
TEST_F(VideoStreamWebmTest, AStopWhoseReopenFailsLeavesThePlaybackInert) {
    Clip clip;
    clip.pictures = greys(4);
    const String path = files.write(mux(clip));
    Ref<VideoStreamPlaybackWebm> playback;
    playback.instance();
    ASSERT_TRUE(playback->open_file(path));
    playback->play();
    playback->update(0);
    ASSERT_EQ(std::remove(path.utf8().get_data()), 0);
    playback->stop(); // the reopen fails
    EXPECT_FALSE(playback->is_playing());
    playback->play();
    playback->update(0.1f);
    playback->update(0.1f);
    EXPECT_EQ(playback->get_channels(), 0);
    EXPECT_FLOAT_EQ(playback->get_length(), 0.0f);
    playback.unref(); // nothing is freed twice
}

TEST_F(VideoStreamWebmTest, LengthFromTheHeader) {
    Clip clip;
    clip.pictures = greys(2);
    clip.duration = 2500;
    EXPECT_FLOAT_EQ(open(mux(clip))->get_length(), 2.5f);
    clip.has_duration = false;
    EXPECT_FLOAT_EQ(open(mux(clip))->get_length(), float(-1e-9));
}

TEST_F(VideoStreamWebmTest, PicturesOfAnotherSizeAreNeverShown) {
    WebmVideoClip small;
    small.vp9 = true;
    small.frames = 3;
    WebmVideoClip large = small;
    large.width = 48;
    large.height = 48;
    large.colour = [](int p_index, uint8_t &r_y, uint8_t &r_u, uint8_t &r_v) {
        r_y = uint8_t(16 + 20 * (p_index + 3));
        r_u = 128;
        r_v = 128;
    };
    Clip clip;
    clip.vp9 = true;
    clip.pictures = encode_vpx(small);
    const std::vector<Bytes> rest = encode_vpx(large);
    clip.pictures.insert(clip.pictures.end(), rest.begin(), rest.end());
    ASSERT_EQ(clip.pictures.size(), 6u);
    Ref<VideoStreamPlaybackWebm> playback = open(mux(clip));
    ASSERT_TRUE(playback.is_valid());
    playback->play();
    for (int i = 0; i < 6; i++) {
        playback->update(i == 0 ? 0.0f : 0.04f);
        SCOPED_TRACE(i);
        EXPECT_NEAR(playback->get_playback_position(), 0.04f * float(i), 1e-6);
        expect_grey(centre(playback), MIN(i, 2));
    }
}

TEST_F(VideoStreamWebmTest, FullColourPicturesByColourSpace) {
    // Y, U, V planes at 200, 50, 100: sRGB holds them as G, B, R; otherwise they are Y'CbCr.
    struct Case {
        int colour_space;
        int r, g, b;
    };
    const Case cases[] = {
        {7, 100, 200, 50},
        // 1.164 (200 - 16) = 214.2; R + 1.596 (-28), G - 0.813 (-28) - 0.391 (-78), B + 2.018 (-78)
        {0, 170, 255, 57},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.colour_space);
        WebmVideoClip picture;
        picture.vp9 = true;
        picture.yuv444 = true;
        picture.colour_space = c.colour_space;
        picture.frames = 1;
        picture.colour = [](int, uint8_t &r_y, uint8_t &r_u, uint8_t &r_v) {
            r_y = 200;
            r_u = 50;
            r_v = 100;
        };
        Clip clip;
        clip.vp9 = true;
        clip.pictures = encode_vpx(picture);
        ASSERT_EQ(clip.pictures.size(), 1u);
        Ref<VideoStreamPlaybackWebm> playback = open(mux(clip));
        ASSERT_TRUE(playback.is_valid());
        playback->play();
        playback->update(0);
        const Color pixel = centre(playback);
        EXPECT_NEAR(pixel.r * 255, c.r, 4);
        EXPECT_NEAR(pixel.g * 255, c.g, 4);
        EXPECT_NEAR(pixel.b * 255, c.b, 4);
    }
}

TEST_F(VideoStreamWebmTest, SeekWarnsOnceInTheWholeRun) {
    Clip clip;
    clip.pictures = greys(1);
    Ref<VideoStreamPlaybackWebm> first = open(mux(clip));
    Ref<VideoStreamPlaybackWebm> second = open(mux(clip));
    ReportCounter reports;
    first->seek(5.0f);
    second->seek(5.0f);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Seeking in Theora and WebM videos is not implemented yet (it's only supported "
                                    "for VXNative-provided video streams).");
    EXPECT_EQ(first->get_playback_position(), 0.0f);
}

TEST_F(VideoStreamWebmTest, StreamAndLoader) {
    expect_parents({{"VideoStreamWebm", "VideoStream"}});
    expect_defaults({{"VideoStreamWebm", "file", String()}});

    Ref<ResourceFormatLoaderWebm> loader;
    loader.instance();
    EXPECT_EQ(loader->get_resource_type("clip.WEBM"), "VideoStreamWebm");
    EXPECT_EQ(loader->get_resource_type("clip.webm.ogv"), "");
    EXPECT_TRUE(loader->handles_type("VideoStream"));
    EXPECT_TRUE(loader->handles_type("VideoStreamWebm"));
    EXPECT_FALSE(loader->handles_type("Texture"));
    List<String> extensions;
    loader->get_recognized_extensions(&extensions);
    ASSERT_EQ(extensions.size(), 1);
    EXPECT_EQ(extensions.front()->get(), "webm");

    Error error = OK;
    EXPECT_TRUE(loader->load(files.absent(), "", &error).is_null());
    EXPECT_EQ(error, ERR_CANT_OPEN);
    const String path = files.write(Bytes{1, 2, 3}, ".WEBM"); // only tested for existence here
    Ref<VideoStreamWebm> stream = loader->load(path, "", &error);
    ASSERT_TRUE(stream.is_valid());
    EXPECT_EQ(error, OK);
    EXPECT_EQ(stream->get_file(), path);

    // Playbacks of files that are no playable WebM: empty references; only a missing file reports.
    EXPECT_TRUE(stream->instance_playback().is_null());
    ReportCounter reports;
    stream->set_file(files.absent());
    EXPECT_TRUE(stream->instance_playback().is_null());
    EXPECT_EQ(reports.count(), 1);
    WebmMuxFile file;
    WebmMuxTrack track;
    track.type = 2;
    track.codec_id = "A_OPUS";
    file.tracks = {track};
    stream->set_file(files.write(mux_webm(file)));
    EXPECT_TRUE(stream->instance_playback().is_null());
    EXPECT_EQ(reports.count(), 1);
}

} // namespace
