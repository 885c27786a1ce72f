// The video decoder bridge over a decoder made here: it claims extensions through the function
// table's registration, keeps its position in frames of a fixed length, and answers with the frame
// size, channels, frames and sound the test sets in `fake`.
#include "modules/vxnative/videodecoder/video_stream_vxnative.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/object/class_db.h"
#include "drivers/unix/file_access_unix.h"
#include "modules/vxnative/vexel_api.h"
#include "tests/test_utils/report_counter.h"

namespace {

struct FakeDecoder {
    float frame_length = 0.25f; // how far each fetched frame moves the position; 0 stands still
    float position = 0;
    int frames_left = 1000;
    int fetched = 0;
    int wrong_size_at = -1; // the fetch that hands out a frame of the wrong byte size
    Vector2 size = Vector2(2, 2);
    int channels = 0;
    int audio_answer = -2; // -2: fill the whole request
    std::vector<int> audio_requests;
    bool refuse = false;
    int seeks = 0;
    int track = -1; // the audio track last set
    PoolByteArray frame, wrong_frame;
} fake;

int mix_accept = 1024; // what the mix callback answers, capped by what it is offered
std::vector<std::pair<float, int>> mixed; // first sample and frame count of each callback

void *create_data(vexel_object *) { return &fake; }
void free_data(void *) {}
const char *decoder_name() { return "fake"; }
const char **extension_list(int32_t *r_count) {
    static const char *list[] = {"fakevid"};
    *r_count = 1;
    return list;
}
vexel_bool open(void *, void *) { return !fake.refuse; }
vexel_real length(const void *) { return 10; }
vexel_real position(const void *) { return fake.position; }
void seek(void *, vexel_real p_time) {
    fake.seeks++;
    fake.position = p_time;
}
void set_track(void *, vexel_int p_track) { fake.track = p_track; }
void update(void *, vexel_real) {}
vexel_pool_byte_array *video_frame(void *) {
    if (fake.frames_left-- <= 0) {
        return nullptr;
    }
    fake.position += fake.frame_length;
    PoolByteArray *frame = fake.fetched++ == fake.wrong_size_at ? &fake.wrong_frame : &fake.frame;
    return reinterpret_cast<vexel_pool_byte_array *>(frame);
}
vexel_int audio_frames(void *, float *r_buffer, vexel_int p_max) {
    fake.audio_requests.push_back(p_max);
    const int n = std::min(p_max, 1024) * fake.channels;
    for (int i = 0; i < n; i++) {
        r_buffer[i] = float(i / fake.channels); // sample i of frame i / channels
    }
    return fake.audio_answer == -2 ? p_max : fake.audio_answer;
}
vexel_int channels(const void *) { return fake.channels; }
vexel_int mix_rate(const void *) { return 44100; }
vexel_vector2 frame_size(const void *) {
    vexel_vector2 size;
    memcpy(&size, &fake.size, sizeof(size));
    return size;
}

const vexel_videodecoder_interface decoder = {{0},   create_data, free_data, decoder_name, extension_list,
                                              open,  length,      position,  seek,         set_track,
                                              update, video_frame, audio_frames, channels, mix_rate, frame_size};

int mix(void *, const float *p_data, int p_frames) {
    mixed.emplace_back(p_data[0], p_frames);
    return std::min(mix_accept, p_frames);
}

class VideoStreamVXNativeTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        const vexel_core_api *core = VexelApi::get_core_api();
        for (uint32_t i = 0; i < core->num_extensions; i++) {
            if (core->extensions[i]->type == VEXEL_API_VIDEODECODER) {
                reinterpret_cast<const vexel_videodecoder_api_struct *>(core->extensions[i])
                    ->vexel_videodecoder_register_decoder(&decoder);
            }
        }
    }

    FileAccess::CreateFunc saved_file_func = nullptr;
    std::string path;

    void SetUp() override {
        saved_file_func = FileAccess::get_create_func(FileAccess::ACCESS_FILESYSTEM);
        FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
        fake = FakeDecoder();
        for (int i = 0; i < 16; i++) {
            fake.frame.push_back(uint8_t(i));
        }
        for (int i = 0; i < 15; i++) {
            fake.wrong_frame.push_back(0);
        }
        mix_accept = 1024;
        mixed.clear();
        char pattern[] = "/tmp/video_vxnative_XXXXXX.FAKEVID";
        const int fd = mkstemps(pattern, 8);
        ASSERT_GE(fd, 0);
        close(fd);
        path = pattern;
    }
    void TearDown() override {
        fake = FakeDecoder(); // no pooled arrays left for the exit, after the pools are gone
        unlink(path.c_str());
        FileAccess::set_create_func(FileAccess::ACCESS_FILESYSTEM, saved_file_func);
    }

    Ref<VideoStreamPlaybackVXNative> playback() {
        Ref<VideoStreamVXNative> stream(memnew(VideoStreamVXNative));
        stream->set_file(path.c_str());
        const Ref<VideoStreamPlayback> made = stream->instance_playback();
        if (made.is_null()) {
            return Ref<VideoStreamPlaybackVXNative>();
        }
        return Ref<VideoStreamPlaybackVXNative>(Object::cast_to<VideoStreamPlaybackVXNative>(made.ptr()));
    }
};

TEST_F(VideoStreamVXNativeTest, FramesCatchUpWithTheClock) {
    ResourceFormatLoaderVideoStreamVXNative loader;
    EXPECT_EQ(loader.get_resource_type(path.c_str()), "VideoStreamVXNative"); // upper-case extension
    List<String> extensions;
    loader.get_recognized_extensions(&extensions);
    EXPECT_NE(extensions.find("fakevid"), nullptr);

    Ref<VideoStreamPlaybackVXNative> p = playback();
    ASSERT_TRUE(p.is_valid());
    EXPECT_EQ(p->get_texture()->get_width(), 2);
    p->play();
    EXPECT_EQ(fake.seeks, 0); // play on a stopped playback does not seek
    p->update(0.5f);
    EXPECT_EQ(fake.fetched, 2); // 0 -> 0.25 -> 0.5, the clock reached
    p->seek(0.25f); // backwards: the next update fetches one frame first
    p->update(0);
    EXPECT_EQ(fake.fetched, 3);
    fake.frames_left = 0;
    p->update(1);
    EXPECT_FALSE(p->is_playing()); // the end of the stream
}

TEST_F(VideoStreamVXNativeTest, UnusableFilesAreRefusedAtOpen) {
    struct Case {
        Vector2 size;
        int channels;
    };
    const Case cases[] = {
        {Vector2(0, 4), 0}, {Vector2(-2, -2), 0}, {Vector2(NAN, 4), 0}, {Vector2(INFINITY, 4), 0},
        {Vector2(1e9f, 4), 0}, {Vector2(4, 4), 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(String(c.size).utf8().get_data());
        fake.size = c.size;
        fake.channels = c.channels;
        ReportCounter reports;
        EXPECT_TRUE(playback().is_null());
        EXPECT_EQ(reports.count(), 1);
    }
    fake = FakeDecoder();
    fake.refuse = true;
    ReportCounter reports;
    EXPECT_TRUE(playback().is_null());
    EXPECT_EQ(reports.count(), 0); // the decoder's own refusal is quiet
}

TEST_F(VideoStreamVXNativeTest, DecoderAnswersAreBoundedInUpdate) {
    // A frame of the wrong byte size is skipped with a report; the next one is shown.
    fake.wrong_size_at = 0;
    Ref<VideoStreamPlaybackVXNative> p = playback();
    ASSERT_TRUE(p.is_valid());
    p->play();
    {
        ReportCounter reports;
        p->update(0.5f);
        EXPECT_EQ(reports.count(), 1);
        EXPECT_EQ(fake.fetched, 2);
    }
    // A position that stands still ends the catch-up after one frame.
    fake.frame_length = 0;
    {
        ReportCounter reports;
        p->update(1);
        EXPECT_EQ(fake.fetched, 3);
        EXPECT_EQ(reports.count(), 1);
    }
    // A clock far ahead is caught up a bounded number of frames per update.
    fake.frame_length = 0.001f;
    p->update(100);
    EXPECT_EQ(fake.fetched, 3 + VideoStreamPlaybackVXNative::MAX_FRAMES_PER_UPDATE);
}

TEST_F(VideoStreamVXNativeTest, RefusedSoundWaitsAndCountsStayInTheBuffer) {
    fake.channels = 2;
    Ref<VideoStreamPlaybackVXNative> p = playback();
    ASSERT_TRUE(p.is_valid());
    p->set_mix_callback(mix, nullptr);
    p->play();
    mix_accept = 300;
    p->update(0.25f);
    mix_accept = 1024;
    p->update(0.25f); // the 724 left from frame 300 first, then a new block
    ASSERT_EQ(mixed.size(), 3u);
    EXPECT_EQ(mixed[0], std::make_pair(0.0f, 1024));
    EXPECT_EQ(mixed[1], std::make_pair(300.0f, 724));
    EXPECT_EQ(mixed[2], std::make_pair(0.0f, 1024));
    EXPECT_EQ(fake.audio_requests, (std::vector<int>{1024, 1024}));

    // A decoder claiming more frames than the buffer holds, or fewer than none, is held to 0..1024.
    mixed.clear();
    fake.audio_answer = 5000;
    p->update(0.25f);
    fake.audio_answer = -3;
    p->update(0.25f);
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(mixed[0].second, 1024);
    EXPECT_EQ(mixed[1].second, 0);
}

// The queries go to the decoder's table with its data, or are reported without a decoder.
TEST_F(VideoStreamVXNativeTest, QueriesAnswerForTheDecoderOrReportWithoutOne) {
    fake.channels = 2;
    Ref<VideoStreamVXNative> stream(memnew(VideoStreamVXNative));
    stream->set_file(path.c_str());
    stream->set_audio_track(2);
    Ref<VideoStreamPlaybackVXNative> p(Object::cast_to<VideoStreamPlaybackVXNative>(stream->instance_playback().ptr()));
    ASSERT_TRUE(p.is_valid());
    EXPECT_EQ(fake.track, 2); // the stream's track, given before the file opens
    ReportCounter reports;
    EXPECT_FLOAT_EQ(p->get_length(), 10.0f);
    fake.position = 3.5f;
    EXPECT_FLOAT_EQ(p->get_playback_position(), 3.5f);
    p->set_audio_track(5);
    EXPECT_EQ(fake.track, 5);
    EXPECT_EQ(p->get_channels(), 2);
    EXPECT_EQ(p->get_mix_rate(), 44100);
    p->seek(6);
    EXPECT_EQ(fake.seeks, 1);
    EXPECT_FLOAT_EQ(p->get_playback_position(), 6.0f);
    EXPECT_EQ(reports.count(), 0);

    Ref<VideoStreamPlaybackVXNative> bare(memnew(VideoStreamPlaybackVXNative));
    EXPECT_FLOAT_EQ(bare->get_length(), 0.0f);
    EXPECT_FLOAT_EQ(bare->get_playback_position(), 0.0f);
    EXPECT_EQ(bare->get_channels(), 0);
    EXPECT_EQ(bare->get_mix_rate(), 0);
    bare->set_audio_track(1);
    bare->seek(1);
    ASSERT_EQ(reports.count(), 6);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(reports.error(i), "Condition \"interface == nullptr\" is true. Returned: 0") << i;
    }
    EXPECT_EQ(reports.error(4), "Condition \"interface == nullptr\" is true.");
    EXPECT_EQ(reports.error(5), "Condition \"interface == nullptr\" is true.");
    EXPECT_EQ(reports.reports()[0].function, "get_length");
    EXPECT_EQ(fake.track, 5); // nothing reached the decoder
}

} // namespace
