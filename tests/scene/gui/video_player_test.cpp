// VideoPlayer over a scripted playback: the controls, the stream assignment that builds the sound
// ring, the delivery of decoded frames into it, the mix into the bus with its wait and fade, the
// clock of the internal step and "finished".
#include "scene/gui/video_player.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <vector>

#include "core/object/class_db.h"
#include "core/object/message_queue.h"
#include "tests/scene/2d/sprite_test_utils.h"
#include "tests/scene/audio/audio_test_streams.h"
#include "tests/test_utils/audio_test_driver.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A playback whose sound a test pushes through the player's delivery callback; it stops playing
// after `updates_to_end` updates.
class ScriptedVideoPlayback : public VideoStreamPlayback {
public:
    bool playing = false;
    bool paused = false;
    bool looping = true;
    int channels = 2;
    int mix_rate = 44100;
    int updates_to_end = -1; // -1: never ends
    std::vector<float> updates; // every delta, in order
    std::vector<float> seeks;
    Ref<ImageTexture> texture;
    AudioMixCallback callback = nullptr;
    void *userdata = nullptr;

    void stop() override { playing = false; }
    void play() override { playing = true; }
    bool is_playing() const override { return playing; }
    void set_paused(bool p_paused) override { paused = p_paused; }
    bool is_paused() const override { return paused; }
    void set_loop(bool p_enable) override { looping = p_enable; }
    bool has_loop() const override { return looping; }
    float get_length() const override { return 10; }
    float get_playback_position() const override { return 1.5f; }
    void seek(float p_time) override { seeks.push_back(p_time); }
    void set_audio_track(int) override {}
    Ref<Texture> get_texture() const override { return texture; }
    void update(float p_delta) override {
        updates.push_back(p_delta);
        if (updates_to_end >= 0 && int(updates.size()) >= updates_to_end) {
            playing = false;
        }
    }
    void set_mix_callback(AudioMixCallback p_callback, void *p_userdata) override {
        callback = p_callback;
        userdata = p_userdata;
    }
    int get_channels() const override { return channels; }
    int get_mix_rate() const override { return mix_rate; }

    // p_frames constant frames (p_left, p_right) offered to the player; the frames it took.
    int push(int p_frames, float p_left, float p_right) {
        std::vector<float> data;
        for (int i = 0; i < p_frames; i++) {
            data.push_back(p_left);
            for (int c = 1; c < channels; c++) {
                data.push_back(p_right);
            }
        }
        return callback(userdata, data.data(), p_frames);
    }
};

class ScriptedVideoStream : public VideoStream {
public:
    int channels = 2;
    int mix_rate = 44100;
    std::vector<int> tracks; // every track set, in order
    Ref<ImageTexture> texture;
    Ref<ScriptedVideoPlayback> last;

    void set_audio_track(int p_track) override { tracks.push_back(p_track); }
    Ref<VideoStreamPlayback> instance_playback() override {
        last = Ref<ScriptedVideoPlayback>(memnew(ScriptedVideoPlayback));
        last->channels = channels;
        last->mix_rate = mix_rate;
        last->texture = texture;
        return last;
    }
};

class VideoPlayerTest : public SpriteTreeTest {
protected:
    AudioTestRig rig;
    VideoPlayer *player = nullptr;
    Ref<ScriptedVideoStream> stream;

    void SetUp() override {
        SpriteTreeTest::SetUp();
        player = memnew(VideoPlayer);
        logger->watch(player, "finished", "finished");
        root()->add_child(player);
        stream = Ref<ScriptedVideoStream>(memnew(ScriptedVideoStream));
    }
    int finished() const { return int(event_log().filtered("finished").size()); }
    std::vector<int32_t> mix() { return rig.driver.mix(1024); }
    // One internal step, at least a millisecond after the previous one.
    void step() {
        usleep(1000);
        player->notification(Node::NOTIFICATION_INTERNAL_PROCESS);
    }
};

TEST_F(VideoPlayerTest, ControlsWithoutAStream) {
    EXPECT_EQ(player->get_stream_name(), "<No Stream>");
    EXPECT_EQ(player->get_bus(), StringName("Master"));
    player->set_bus("Nowhere");
    EXPECT_EQ(player->get_bus(), StringName("Master"));
    EXPECT_FALSE(player->is_playing());
    EXPECT_EQ(player->get_stream_position(), 0.0f);
    player->set_stream_position(5); // nothing to seek
    EXPECT_TRUE(player->get_video_texture().is_null());
    player->set_paused(true);
    EXPECT_TRUE(player->is_paused());
    player->play(); // no playback: nothing
    EXPECT_FALSE(player->is_processing_internal());

    struct Case {
        float db, volume, db_back;
    };
    const Case cases[] = {
            {-79.5f, 0.0f, -80.0f},
            {0.0f, 1.0f, 0.0f},
            {-6.0f, 0.50118726f, -6.0f},
    };
    for (const Case &c : cases) {
        player->set_volume_db(c.db);
        EXPECT_NEAR(player->get_volume(), c.volume, 1e-6) << c.db;
        EXPECT_NEAR(player->get_volume_db(), c.db_back, 1e-5) << c.db;
    }

    // Outside the tree play is refused and stop is silent.
    root()->remove_child(player);
    player->set_stream(stream);
    {
        ReportCounter reports;
        player->play();
        player->stop();
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "Condition \"!is_inside_tree()\" is true.");
    }
    EXPECT_FALSE(player->is_playing());
    root()->add_child(player);
}

TEST_F(VideoPlayerTest, TheStreamMakesThePlaybackTextureAndRing) {
    stream->texture = blank_texture(320, 240);
    stream->set_name("intro");
    player->set_audio_track(3);
    player->set_paused(true);
    player->set_stream(stream);
    EXPECT_EQ(player->get_stream_name(), "intro");
    EXPECT_EQ(stream->tracks, std::vector<int>{3});
    const Ref<ScriptedVideoPlayback> playback = stream->last;
    ASSERT_TRUE(playback.is_valid());
    EXPECT_FALSE(playback->looping);
    EXPECT_TRUE(playback->paused);
    EXPECT_FALSE(playback->playing); // set_stream leaves it stopped
    EXPECT_EQ(player->get_video_texture(), Ref<Texture>(stream->texture));
    EXPECT_EQ(player->get_stream_position(), 1.5f);
    player->set_stream_position(5);
    EXPECT_EQ(playback->seeks, std::vector<float>{5});

    // 500 ms of 44100 Hz: 22050 frames, the ring of 32768.
    EXPECT_TRUE(player->get_resampler().is_ready());
    EXPECT_EQ(player->get_resampler().get_ring_length(), 32768u);
    EXPECT_EQ(playback->userdata, player);

    // The minimum size follows the video only without expand.
    EXPECT_EQ(player->get_minimum_size(), Size2());
    player->set_expand(false);
    EXPECT_EQ(player->get_minimum_size(), Size2(320, 240));

    // The track and the buffering apply at the next assignment only.
    player->set_buffering_msec(1);
    player->set_audio_track(1);
    EXPECT_EQ(player->get_resampler().get_ring_length(), 32768u);
    stream->mix_rate = 7000; // 1 ms: 7 frames, a ring of 8
    player->set_stream(stream);
    EXPECT_EQ(stream->tracks, (std::vector<int>{3, 1}));
    EXPECT_EQ(player->get_resampler().get_ring_length(), 8u);

    // No stream: no playback, no texture, no ring.
    player->set_stream(Ref<VideoStream>());
    EXPECT_TRUE(player->get_video_texture().is_null());
    EXPECT_FALSE(player->get_resampler().is_ready());
    EXPECT_EQ(player->get_minimum_size(), Size2());
}

TEST_F(VideoPlayerTest, DeliveryTakesWhatTheRingHasRoomFor) {
    player->set_buffering_msec(1);
    stream->mix_rate = 7000; // a ring of 8: 7 frames of room
    player->set_stream(stream);
    const Ref<ScriptedVideoPlayback> playback = stream->last;
    EXPECT_EQ(playback->push(10, 0.5f, 0.25f), 7);
    EXPECT_EQ(player->get_resampler().get_write_position(), 7);
    EXPECT_EQ(playback->push(1, 0.5f, 0.25f), 0);

    ReportCounter reports;
    EXPECT_EQ(playback->callback(nullptr, nullptr, 1), 0);
    EXPECT_EQ(playback->callback(player, nullptr, 1), 0);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Parameter \"p_udata\" is null.");
    EXPECT_EQ(reports.error(1), "Parameter \"p_data\" is null.");

    // stop() empties the ring.
    player->play();
    player->stop();
    EXPECT_EQ(player->get_resampler().get_write_position(), 0);
    EXPECT_EQ(player->get_resampler().get_reader_space(), 0);
}

TEST_F(VideoPlayerTest, ARefusedChannelCountPlaysWithoutSound) {
    stream->channels = 6; // a ring of six-float frames first
    player->set_stream(stream);
    ASSERT_TRUE(player->get_resampler().is_ready());
    stream->channels = 3;
    {
        ReportCounter reports;
        player->set_stream(stream);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "Condition \"p_channels != 1 && p_channels != 2 && p_channels != 4 && "
                                    "p_channels != 6\" is true. Returned: ERR_INVALID_PARAMETER");
    }
    EXPECT_FALSE(player->get_resampler().is_ready()); // not the six-channel ring of before
    const Ref<ScriptedVideoPlayback> playback = stream->last;
    ASSERT_NE(playback->callback, nullptr); // still handed over
    ReportCounter reports;
    EXPECT_EQ(playback->push(16, 0.5f, 0.5f), 0);
    EXPECT_EQ(reports.count(), 0);

    // Without sound the playback gets no callback at all.
    stream->channels = 0;
    player->set_stream(stream);
    EXPECT_EQ(stream->last->callback, nullptr);
}

TEST_F(VideoPlayerTest, TheMixAddsTheRingIntoTheBusWaitingTwoPeriodsForMore) {
    player->set_stream(stream);
    const Ref<ScriptedVideoPlayback> playback = stream->last;
    player->play();
    player->set_volume(0.5f);
    ASSERT_EQ(playback->push(1100, 0.5f, 0.25f), 1100);

    // A full period is ready: frame i is stored frame i + 1, at half volume.
    std::vector<int32_t> out = mix();
    EXPECT_NEAR(level(out, 0), 0.25f, 2e-6);
    EXPECT_NEAR(level(out, 1), 0.125f, 2e-6);
    EXPECT_NEAR(level(out, 2 * 1023), 0.25f, 2e-6);

    // 76 frames left: two silent periods, then what is ready, faded, then silence.
    out = mix();
    EXPECT_EQ(level(out, 0), 0.0f);
    out = mix();
    EXPECT_EQ(level(out, 0), 0.0f);
    out = mix();
    EXPECT_NEAR(level(out, 0), 0.25f, 2e-6);
    EXPECT_NEAR(level(out, 2), 0.25f * 75.0f / 76.0f, 2e-6);
    EXPECT_EQ(level(out, 2 * 75), 0.0f); // the slot after the last stored frame
    EXPECT_EQ(level(out, 2 * 100), 0.0f);
    EXPECT_EQ(player->get_resampler().get_reader_space(), 0);

    // Paused, nothing is mixed.
    ASSERT_EQ(playback->push(1100, 0.5f, 0.25f), 1100);
    player->set_paused(true);
    out = mix();
    EXPECT_EQ(level(out, 0), 0.0f);
    EXPECT_EQ(player->get_resampler().get_reader_space(), 1100);
    player->set_paused(false);

    // Out of the tree the mix callback is gone, though the playback plays on.
    root()->remove_child(player);
    EXPECT_TRUE(player->is_playing());
    out = mix();
    EXPECT_EQ(level(out, 0), 0.0f);
    EXPECT_EQ(player->get_resampler().get_reader_space(), 1100);
    root()->add_child(player);
    out = mix();
    EXPECT_NEAR(level(out, 0), 0.25f, 2e-6);
}

TEST_F(VideoPlayerTest, TheInternalStepAdvancesByTheClockAndSaysFinished) {
    player->set_stream(stream);
    const Ref<ScriptedVideoPlayback> playback = stream->last;
    playback->updates_to_end = 2;
    player->play();
    EXPECT_TRUE(player->is_processing_internal());
    step(); // the first step only starts the clock
    EXPECT_TRUE(playback->updates.empty());
    step();
    ASSERT_EQ(playback->updates.size(), 1u);
    EXPECT_GT(playback->updates[0], 0.0f);
    EXPECT_LT(playback->updates[0], 1.0f);
    EXPECT_EQ(finished(), 0);
    step();
    EXPECT_EQ(finished(), 1);
    step(); // stopped: nothing more
    EXPECT_EQ(playback->updates.size(), 2u);
    EXPECT_EQ(finished(), 1);

    // Pausing stops the internal steps; resuming restarts the clock.
    player->play();
    player->set_paused(true);
    EXPECT_FALSE(player->is_processing_internal());
    EXPECT_TRUE(playback->paused);
    player->set_paused(false);
    EXPECT_TRUE(player->is_processing_internal());
    playback->updates.clear();
    playback->updates_to_end = -1;
    step();
    EXPECT_TRUE(playback->updates.empty());
    player->stop();
    EXPECT_FALSE(player->is_processing_internal());

    // A bus of the name is kept.
    rig.server->add_bus();
    rig.server->set_bus_name(1, "Music");
    player->set_bus("Music");
    EXPECT_EQ(player->get_bus(), StringName("Music"));
}

TEST_F(VideoPlayerTest, AutoplayStartsOnEnteringTheTree) {
    root()->remove_child(player);
    player->set_autoplay(true);
    player->set_stream(stream);
    EXPECT_FALSE(stream->last->playing);
    root()->add_child(player);
    EXPECT_TRUE(stream->last->playing);
}

TEST_F(VideoPlayerTest, TheFrameIsDrawnAtTheControlsOrItsOwnSize) {
    stream->texture = blank_texture(320, 240);
    player->set_stream(stream);
    player->set_size(Size2(100, 50));
    const auto drawn = [this]() {
        MessageQueue::get_singleton()->flush();
        const Vector<RasterizerCanvas::Item::Command *> &commands =
                VisualComponents::canvas->canvas_item_owner.get(player->get_canvas_item())->commands;
        EXPECT_EQ(commands.size(), 1);
        return commands.size() == 1 ? static_cast<RasterizerCanvas::Item::CommandRect *>(commands[0])->rect : Rect2();
    };
    EXPECT_EQ(drawn(), Rect2(0, 0, 100, 50));
    player->set_expand(false);
    EXPECT_EQ(drawn(), Rect2(0, 0, 320, 240));
}

} // namespace
