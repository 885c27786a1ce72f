#include "scene/2d/audio_stream_player_2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scene/2d/area_2d.h"
#include "scene/main/viewport.h"
#include "tests/scene/2d/physics_2d_test_utils.h"
#include "tests/scene/audio/audio_test_streams.h"
#include "tests/test_utils/audio_test_driver.h"
#include "tests/test_utils/report_counter.h"

namespace {

// The root viewport is 1024 x 600 and listens to 2D sound; without a Listener2D or a canvas
// transform the listener is the screen centre, (512, 300).
class AudioStreamPlayer2DTest : public Physics2DTreeTest {
protected:
    AudioTestRig rig;
    AudioStreamPlayer2D *player = nullptr;
    Ref<ConstantStream> stream;

    void SetUp() override {
        Physics2DTreeTest::SetUp();
        player = memnew(AudioStreamPlayer2D);
        logger->watch(player, "finished", "finished");
        stream = Ref<ConstantStream>(memnew(ConstantStream));
        root()->add_child(player);
        player->set_stream(stream);
    }
    int finished() const { return int(event_log().filtered("finished").size()); }
    std::vector<int32_t> mix() { return rig.driver.mix(1024); }
    // The records one physics step makes for the player at p_position.
    void hear_at(const Vector2 &p_position) {
        player->set_global_position(p_position);
        player->play();
        physics_frame();
    }
};

TEST_F(AudioStreamPlayer2DTest, LevelFallsWithDistanceAndPansAcrossTheScreen) {
    struct Case {
        Vector2 position;
        float volume_db, attenuation;
        int outputs;
        float left, right;
    };
    const float half_at_minus_6 = 0.5f * std::exp(-6.0f * 0.115129255f);
    const Case cases[] = {
            {{512, 300}, 0, 1, 1, 0.5f, 0.5f},                   // at the listener: half on each side
            {{1012, 300}, 0, 1, 1, 0.75f * (12 / 1024.0f), 0.75f * (1012 / 1024.0f)},
            {{1512, 300}, 0, 1, 1, 0.0f, 0.5f},                  // half a screen or more: one side only
            {{-488, 300}, 0, 1, 1, 0.5f, 0.0f},
            {{512, 1300}, 0, 2, 1, 0.125f, 0.125f},              // (1 - 1000/2000)^2
            {{512, 1300}, 0, 0, 1, 0.5f, 0.5f},                  // no falloff within range
            {{512, 300}, -6, 1, 1, half_at_minus_6, half_at_minus_6},
            {{512, 2300}, 0, 1, 1, 0.0f, 0.0f},                  // at max_distance: heard, silent
            {{512, 2301}, 0, 1, 0, 0.0f, 0.0f},                  // beyond it: no record
    };
    for (const Case &c : cases) {
        player->set_volume_db(c.volume_db);
        player->set_attenuation(c.attenuation);
        hear_at(c.position);
        ASSERT_TRUE(player->is_output_ready());
        ASSERT_EQ(player->get_output_count(), c.outputs) << c.position.x << "," << c.position.y;
        if (c.outputs) {
            const AudioStreamPlayer2D::Output &out = player->get_output(0);
            EXPECT_NEAR(out.vol.l, c.left, 1e-6) << c.position.x << "," << c.position.y;
            EXPECT_NEAR(out.vol.r, c.right, 1e-6) << c.position.x << "," << c.position.y;
            EXPECT_EQ(out.bus_index, 0);
            EXPECT_EQ(out.viewport, root());
        }
        (void)mix(); // uses the records: the next step makes new ones
    }
}

TEST_F(AudioStreamPlayer2DTest, MixesEachListenerAndRampsBetweenSteps) {
    stream->value = AudioFrame(0.25f, 0.25f);
    hear_at(Vector2(1012, 300));
    const float from_l = 0.75f * (12 / 1024.0f), from_r = 0.75f * (1012 / 1024.0f);
    // A new listener starts at its level at once.
    std::vector<int32_t> out = mix();
    EXPECT_NEAR(level(out, 0), 0.25f * from_l, 2e-6);
    EXPECT_NEAR(level(out, 1), 0.25f * from_r, 2e-6);
    EXPECT_NEAR(level(out, 2 * 1023 + 1), 0.25f * from_r, 2e-6);
    EXPECT_EQ(player->get_playback_position(), 1024 / 44100.0f);

    // Moved to the listener: the next chunk ramps from the old pair to (0.5, 0.5).
    player->set_global_position(Vector2(512, 300));
    physics_frame();
    out = mix();
    for (int j : {0, 512, 1023}) {
        EXPECT_NEAR(level(out, 2 * j), 0.25f * (from_l + j * (0.5f - from_l) / 1024), 2e-6) << j;
        EXPECT_NEAR(level(out, 2 * j + 1), 0.25f * (from_r + j * (0.5f - from_r) / 1024), 2e-6) << j;
    }

    // Surround: the same pair in every speaker pair of the bus.
    rig.driver.speaker_mode = AudioDriver::SPEAKER_SURROUND_51;
    physics_frame();
    out = rig.driver.mix(1024);
    for (int k = 0; k < 6; k++) {
        EXPECT_NEAR(level(out, k), 0.125f, 2e-6) << k;
    }
}

TEST_F(AudioStreamPlayer2DTest, FinishesAfterTheStreamsLength) {
    stream->last->length = 1500; // the playback set_stream made
    player->play();
    EXPECT_TRUE(player->is_playing());
    EXPECT_FALSE(player->call("_is_active").operator bool()); // active from the next physics step
    physics_frame();
    EXPECT_TRUE(player->call("_is_active").operator bool());
    EXPECT_EQ(player->get_playback_position(), 0.0f); // the start is still pending
    (void)mix();
    EXPECT_EQ(player->get_playback_position(), 1024 / 44100.0f);
    physics_frame();
    (void)mix(); // 476 frames, then the playback stops itself
    EXPECT_EQ(stream->last->position, 1500);
    EXPECT_EQ(finished(), 0);
    physics_frame();
    EXPECT_EQ(finished(), 1);
    EXPECT_FALSE(player->is_playing());
    physics_frame();
    EXPECT_EQ(finished(), 1);

    // Without any listener the playback still runs out and finishes.
    root()->set_as_audio_listener_2d(false);
    player->play();
    physics_frame();
    EXPECT_EQ(player->get_output_count(), 0);
    (void)mix();
    (void)mix();
    physics_frame();
    physics_frame();
    EXPECT_EQ(finished(), 2);
    root()->set_as_audio_listener_2d(true);

    // stop ends at once and says nothing.
    player->play();
    physics_frame();
    player->stop();
    EXPECT_FALSE(player->is_playing());
    physics_frame();
    EXPECT_EQ(finished(), 2);
}

TEST_F(AudioStreamPlayer2DTest, PauseFadesOutAndResumeRampsUp) {
    stream->value = AudioFrame(0.25f, 0.25f);
    hear_at(Vector2(512, 300));
    (void)mix();
    physics_frame();
    player->set_stream_paused(true);
    std::vector<int32_t> out = mix(); // one chunk of 128 frames to silence
    EXPECT_NEAR(level(out, 0), 0.125f, 2e-6);
    EXPECT_NEAR(level(out, 2 * 64), 0.125f * (1.0f - 64 / 128.0f), 2e-6);
    EXPECT_EQ(out[2 * 128], 0);
    EXPECT_EQ(stream->last->position, 1024 + 128);
    physics_frame();
    (void)mix();
    EXPECT_EQ(stream->last->position, 1024 + 128); // held

    player->set_stream_paused(false);
    physics_frame();
    out = mix();
    EXPECT_NEAR(level(out, 2 * 512), 0.125f * 512 / 1024, 2e-6);
    EXPECT_EQ(stream->last->position, 1024 + 128 + 1024);
}

TEST_F(AudioStreamPlayer2DTest, AnAudioBusAreaDivertsTheSound) {
    rig.server->set_bus_count(3);
    rig.server->set_bus_name(1, "Sfx");
    rig.server->set_bus_name(2, "Music");
    player->set_bus("Music");
    Area2D *area = with_rectangle(memnew(Area2D), Vector2(50, 50), Vector2(512, 300));
    root()->add_child(area);
    area->set_audio_bus_override(true);
    area->set_audio_bus_name("Sfx");
    physics_frame(); // the area enters the space
    (void)mix();
    hear_at(Vector2(520, 310));
    ASSERT_EQ(player->get_output_count(), 1);
    EXPECT_EQ(player->get_output(0).bus_index, 1);
    (void)mix();
    hear_at(Vector2(800, 310)); // outside the area: its own bus
    EXPECT_EQ(player->get_output(0).bus_index, 2);
    // An area outside the searched layers is not asked.
    player->set_area_mask(2);
    (void)mix();
    hear_at(Vector2(520, 310));
    EXPECT_EQ(player->get_output(0).bus_index, 2);
}

TEST_F(AudioStreamPlayer2DTest, SettersRefuseWhatCannotBe) {
    ReportCounter reports;
    player->set_pitch_scale(0.0f);
    player->set_max_distance(0.0f);
    player->set_max_distance(-5.0f);
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Condition \"p_pitch_scale <= 0.0\" is true.");
    EXPECT_EQ(reports.error(1), "Condition \"p_pixels <= 0.0\" is true.");
    EXPECT_EQ(player->get_pitch_scale(), 1.0f);
    EXPECT_EQ(player->get_max_distance(), 2000.0f);
    player->set_max_distance(100.0f);
    EXPECT_EQ(player->get_max_distance(), 100.0f);
    EXPECT_EQ(String(player->get_bus()), "Master");
    EXPECT_TRUE(rig.server->is_connected("bus_layout_changed", player, "_bus_layout_changed"));

    // A stream without a playback leaves the player empty; play does nothing then.
    stream->refuse = true;
    player->set_stream(stream);
    EXPECT_TRUE(player->get_stream().is_null());
    player->play();
    EXPECT_FALSE(player->is_playing());
    EXPECT_EQ(reports.count(), 3);
}

} // namespace
