// Theora playback on videos made by libtheora's encoder: which frame is shown when, its colour,
// the sound handed to the receiver, and the ends of the file, cut short or whole.
#include "modules/theora/video_stream_theora.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "core/config/project_settings.h"
#include "core/object/class_db.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/test_utils/ogg_theora_encoder.h"
#include "tests/test_utils/report_counter.h"

namespace {

class VideoStreamTheoraTest : public testing::Test {
protected:
    ProjectSettings *own_settings = nullptr;
    VisualServerRaster *vs = nullptr;
    std::string dir;
    int files = 0;

    void SetUp() override {
        if (!ProjectSettings::get_singleton()) {
            own_settings = memnew(ProjectSettings);
        }
        ProjectSettings::get_singleton()->set_setting("audio/video_delay_compensation_ms", 0);
        RasterizerDummy::make_current();
        vs = memnew(VisualServerRaster);
        vs->init();
        char templ[] = "/tmp/vexel_theora_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
    }
    void TearDown() override {
        for (int i = 0; i < files; i++) {
            unlink(path(i).c_str());
        }
        rmdir(dir.c_str());
        vs->finish();
        memdelete(vs);
        if (own_settings) {
            memdelete(own_settings);
        }
    }
    std::string path(int p_index) const { return dir + "/clip" + std::to_string(p_index) + ".ogv"; }
    String write(const std::vector<uint8_t> &p_bytes) {
        const std::string name = path(files++);
        FILE *f = fopen(name.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f) {
            if (!p_bytes.empty()) { // an empty vector has no data pointer to hand over
                fwrite(p_bytes.data(), 1, p_bytes.size(), f);
            }
            fclose(f);
        }
        return String(name.c_str());
    }
    Ref<VideoStreamPlaybackTheora> open(const TheoraClip &p_clip, int p_track = 0) {
        Ref<VideoStreamTheora> stream;
        stream.instance();
        stream->set_file(write(encode_ogg_theora(p_clip)));
        stream->set_audio_track(p_track);
        return Ref<VideoStreamPlaybackTheora>(stream->instance_playback());
    }
    // Red, green, blue of the centre pixel of the frame on the texture.
    static Color centre(const Ref<VideoStreamPlaybackTheora> &p_playback) {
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

// Frame k has luma 16 + 20k, grey: its red is (20k) × 255 / 219 after the studio-range expansion.
TheoraClip greys(int p_frames = 10) {
    TheoraClip clip;
    clip.frames = p_frames;
    clip.colour = [](int p_frame, uint8_t &r_y, uint8_t &r_u, uint8_t &r_v) {
        r_y = uint8_t(16 + 20 * p_frame);
        r_u = 128;
        r_v = 128;
    };
    return clip;
}

void expect_grey(const Color &p_colour, int p_frame) {
    const float expected = float(20 * p_frame) * 255.0f / 219.0f / 255.0f;
    EXPECT_NEAR(p_colour.r, expected, 3.0f / 255) << "frame " << p_frame;
    EXPECT_NEAR(p_colour.g, expected, 3.0f / 255) << "frame " << p_frame;
    EXPECT_NEAR(p_colour.b, expected, 3.0f / 255) << "frame " << p_frame;
    EXPECT_EQ(p_colour.a, 1.0f);
}

TEST_F(VideoStreamTheoraTest, EachUpdateShowsTheFirstFrameNotOlderThanTheClock) {
    Ref<VideoStreamPlaybackTheora> playback = open(greys());
    ASSERT_TRUE(playback.is_valid());
    EXPECT_EQ(playback->get_texture()->get_size(), Size2(32, 32));
    EXPECT_EQ(playback->get_channels(), 0);
    EXPECT_EQ(playback->get_length(), 0.0f);
    playback->play();
    playback->update(0); // frame 0, due until 1/30
    EXPECT_NEAR(playback->get_frame_time(), 1.0 / 30, 1e-9);
    expect_grey(centre(playback), 0);
    playback->update(0.02f); // 0.02: still frame 0
    EXPECT_NEAR(playback->get_frame_time(), 1.0 / 30, 1e-9);
    playback->update(0.02f); // 0.04: frame 1 (time 2/30)
    EXPECT_NEAR(playback->get_frame_time(), 2.0 / 30, 1e-9);
    expect_grey(centre(playback), 1);
    // A long step to 0.29: frames 2..7 decoded and dropped, frame 8 (time 0.3) shown.
    playback->update(0.25f);
    EXPECT_NEAR(playback->get_frame_time(), 9.0 / 30, 1e-9);
    expect_grey(centre(playback), 8);
    EXPECT_NEAR(playback->get_playback_position(), 0.29f, 1e-6);

    // Past the last frame the playback stops itself and rewinds.
    playback->update(1.0f);
    EXPECT_FALSE(playback->is_playing());
    EXPECT_EQ(playback->get_playback_position(), 0.0f);
    playback->play();
    playback->update(0);
    EXPECT_NEAR(playback->get_frame_time(), 1.0 / 30, 1e-9);
    expect_grey(centre(playback), 0);
}

TEST_F(VideoStreamTheoraTest, RepeatedPicturesKeepThePlaybackGoing) {
    // The same picture ten times: every frame after the first is coded as a repeat of it.
    TheoraClip still;
    Ref<VideoStreamPlaybackTheora> playback = open(still);
    ASSERT_TRUE(playback.is_valid());
    playback->play();
    playback->update(0);
    EXPECT_NEAR(playback->get_frame_time(), 1.0 / 30, 1e-9);
    playback->update(0.09f); // frame 2 (time 3/30) is due: a repeat, still a frame of the video
    EXPECT_TRUE(playback->is_playing());
    EXPECT_NEAR(playback->get_frame_time(), 3.0 / 30, 1e-6);
    playback->update(0.25f); // 0.34: past the last frame (time 10/30)
    EXPECT_FALSE(playback->is_playing());
}

TEST_F(VideoStreamTheoraTest, PausedDelayedAndFailedPlaybacks) {
    ProjectSettings::get_singleton()->set_setting("audio/video_delay_compensation_ms", 100);
    Ref<VideoStreamPlaybackTheora> playback = open(greys());
    playback->play();
    playback->update(0.1f);
    EXPECT_NEAR(playback->get_playback_position(), 0.0f, 1e-6);
    playback->set_paused(true);
    playback->update(5.0f); // no clock while paused
    EXPECT_NEAR(playback->get_playback_position(), 0.0f, 1e-6);
    EXPECT_TRUE(playback->is_playing());

    ReportCounter reports;
    Ref<VideoStreamPlaybackTheora> missing;
    missing.instance();
    missing->set_file("/nonexistent/clip.ogv");
    EXPECT_EQ(reports.last().message, "Cannot open file '/nonexistent/clip.ogv'.");
    missing->play();
    missing->update(1.0f); // nothing open: nothing happens
    EXPECT_TRUE(missing->is_playing());
    EXPECT_NEAR(missing->get_playback_position(), -0.1f, 1e-6); // the clock at 0, less the delay

    // seek warns once in the whole run, whatever the playback.
    playback->seek(1);
    missing->seek(2);
    int warnings = 0;
    for (int i = 0; i < reports.count(); i++) {
        warnings += reports.error(i) ==
                    "Seeking in Theora and WebM videos is not implemented yet (it's only supported for "
                    "VXNative-provided video streams).";
    }
    EXPECT_LE(warnings, 1);
}

TEST_F(VideoStreamTheoraTest, StudioRangeExtremesAndChromaLayouts) {
    struct Case {
        th_pixel_fmt format;
        uint8_t y;
        Color rgb;
    };
    const Case cases[] = {
        {TH_PF_420, 235, Color(1, 1, 1)},
        {TH_PF_420, 16, Color(0, 0, 0)},
        {TH_PF_444, 235, Color(1, 1, 1)},
        {TH_PF_422, 16, Color(0, 0, 0)},
    };
    for (const Case &c : cases) {
        TheoraClip clip;
        clip.frames = 2;
        clip.pixel_format = c.format;
        const uint8_t luma = c.y;
        clip.colour = [luma](int, uint8_t &r_y, uint8_t &r_u, uint8_t &r_v) {
            r_y = luma;
            r_u = 128;
            r_v = 128;
        };
        Ref<VideoStreamPlaybackTheora> playback = open(clip);
        playback->play();
        playback->update(0);
        const Color shown = centre(playback);
        EXPECT_NEAR(shown.r, c.rgb.r, 2.0f / 255) << int(c.format) << " " << int(c.y);
        EXPECT_NEAR(shown.g, c.rgb.g, 2.0f / 255) << int(c.format) << " " << int(c.y);
        EXPECT_NEAR(shown.b, c.rgb.b, 2.0f / 255) << int(c.format) << " " << int(c.y);
    }
}

// Two sound streams: the audio track picks one; past the last there is no sound. A second
// picture stream is ignored.
TEST_F(VideoStreamTheoraTest, TheAudioTrackPicksASoundStreamAndASecondPictureStreamIsIgnored) {
    TheoraClip clip = greys(4);
    clip.sounds = {{1, 22050, 22050}, {2, 44100, 44100}};
    clip.second_picture_stream = true;
    Ref<VideoStreamPlaybackTheora> first = open(clip, 0);
    EXPECT_EQ(first->get_channels(), 1);
    EXPECT_EQ(first->get_mix_rate(), 22050);
    Ref<VideoStreamPlaybackTheora> second = open(clip, 1);
    EXPECT_EQ(second->get_channels(), 2);
    EXPECT_EQ(second->get_mix_rate(), 44100);
    Ref<VideoStreamPlaybackTheora> none = open(clip, 2);
    EXPECT_EQ(none->get_channels(), 0);
    EXPECT_EQ(none->get_mix_rate(), 0);
    second->play();
    second->update(0.05f); // frame 1 (time 2/30) shown: grey, not the black second stream
    expect_grey(centre(second), 1);
}

struct Receiver {
    int calls = 0;
    int offered = 0;
    int largest = 0;
    int taken = 0;
    bool take_half = false;

    static int receive(void *p_self, const float *, int p_frames) {
        Receiver *self = static_cast<Receiver *>(p_self);
        self->calls++;
        self->offered += p_frames;
        self->largest = MAX(self->largest, p_frames);
        const int take = self->take_half ? p_frames / 2 : p_frames;
        self->taken += take;
        return take;
    }
};

// Sound is decoded ahead of the frame shown; without a receiver it is dropped at the same pace.
TEST_F(VideoStreamTheoraTest, SoundIsHandedOnInChunksUpToTheFrameTime) {
    TheoraClip clip = greys(10);
    clip.sounds = {{2, 44100, 44100}};
    Ref<VideoStreamPlaybackTheora> silent = open(clip);
    silent->play();
    silent->update(0.1f); // frame 3 (time 4/30) shown: the sound covers past it
    EXPECT_GT(silent->get_audio_frames_sent(), int(44100 * 4 / 30));

    Ref<VideoStreamPlaybackTheora> heard = open(clip);
    Receiver receiver;
    heard->set_mix_callback(&Receiver::receive, &receiver);
    heard->play();
    heard->update(0.1f);
    EXPECT_EQ(receiver.taken, heard->get_audio_frames_sent());
    EXPECT_GT(receiver.taken, int(44100 * 4 / 30));
    EXPECT_LE(receiver.largest, 2048); // 4096 floats of stereo

    // A receiver that takes half: the rest is offered again before newer sound.
    Ref<VideoStreamPlaybackTheora> half = open(clip);
    Receiver halves;
    halves.take_half = true;
    half->set_mix_callback(&Receiver::receive, &halves);
    half->play();
    half->update(0.1f);
    EXPECT_EQ(halves.taken, half->get_audio_frames_sent());
    EXPECT_GT(halves.offered, halves.taken);
}

// The decode loop has no end of its own when the data runs out before its condition holds: a
// file cut short, or one with sound and no pictures. The playback ends instead of spinning.
TEST_F(VideoStreamTheoraTest, AFileThatRunsOutEndsThePlayback) {
    std::vector<uint8_t> bytes = encode_ogg_theora(greys(10));
    // Without its last page, which carries the picture stream's end.
    const uint8_t capture[4] = {'O', 'g', 'g', 'S'};
    size_t last_page = bytes.size() - 4;
    while (last_page > 0 && memcmp(bytes.data() + last_page, capture, 4) != 0) {
        last_page--;
    }
    bytes.resize(last_page);
    Ref<VideoStreamTheora> stream;
    stream.instance();
    stream->set_file(write(bytes));
    Ref<VideoStreamPlaybackTheora> cut(stream->instance_playback());
    cut->play();
    cut->update(10.0f);
    EXPECT_FALSE(cut->is_playing());

    TheoraClip sound_only;
    sound_only.picture_stream = false;
    sound_only.sounds = {{1, 22050, 2205}};
    Ref<VideoStreamPlaybackTheora> no_pictures = open(sound_only);
    EXPECT_EQ(no_pictures->get_channels(), 1);
    no_pictures->play();
    no_pictures->update(1.0f);
    EXPECT_FALSE(no_pictures->is_playing());
}

// Clean-up after a failed open releases only what the open set up: a picture too large is refused
// once every header is in, the sound's included, before the sound decoder is made; a file cut
// inside its headers leaves one stream or both with fewer than three.
TEST_F(VideoStreamTheoraTest, AFailedOpenCleansUpOnlyWhatItMade) {
    TheoraClip wide = greys(1);
    wide.width = 16400;
    wide.height = 16;
    wide.sounds = {{1, 22050, 2205}};
    ReportCounter reports;
    Ref<VideoStreamPlaybackTheora> refused = open(wide);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Theora picture size 16400x16 is out of range.");
    EXPECT_EQ(refused->get_channels(), 0);
    refused->play();
    refused->update(1.0f);
    EXPECT_EQ(centre(refused), Color(-1, -1, -1));

    TheoraClip clip = greys(2);
    clip.sounds = {{2, 22050, 2205}};
    const std::vector<uint8_t> whole = encode_ogg_theora(clip);
    int shown = 0;
    for (size_t length = 0; length < whole.size(); length += 97) {
        SCOPED_TRACE("cut at " + std::to_string(length));
        Ref<VideoStreamTheora> stream;
        stream.instance();
        stream->set_file(write(std::vector<uint8_t>(whole.begin(), whole.begin() + long(length))));
        Ref<VideoStreamPlaybackTheora> cut(stream->instance_playback());
        cut->play();
        cut->update(0);
        shown += centre(cut) != Color(-1, -1, -1);
        cut->stop();
    }
    EXPECT_GT(shown, 0); // the cuts past the headers still show a picture
}

TEST_F(VideoStreamTheoraTest, TheLoaderNamesTheFileWithoutReadingIt) {
    ResourceFormatLoaderTheora loader;
    List<String> extensions;
    loader.get_recognized_extensions(&extensions);
    ASSERT_EQ(extensions.size(), 1);
    EXPECT_EQ(extensions.front()->get(), "ogv");
    EXPECT_EQ(loader.get_resource_type("a/b.OGV"), "VideoStreamTheora");
    EXPECT_EQ(loader.get_resource_type("a/b.ogg"), "");

    Error err = OK;
    EXPECT_TRUE(loader.load("/nonexistent/x.ogv", "", &err).is_null());
    EXPECT_EQ(err, ERR_CANT_OPEN);
    const String garbage = write({1, 2, 3});
    Ref<VideoStreamTheora> stream = loader.load(garbage, "", &err);
    EXPECT_EQ(err, OK);
    ASSERT_TRUE(stream.is_valid());
    EXPECT_EQ(stream->get_file(), garbage);
    EXPECT_EQ(stream->get_save_class(), "VideoStream");
    // The classes are known once a stream exists, whichever test runs first.
    EXPECT_TRUE(loader.handles_type("VideoStream"));
    EXPECT_TRUE(loader.handles_type("VideoStreamTheora"));
    EXPECT_FALSE(loader.handles_type("Resource"));
}

} // namespace
