#include "scene/3d/audio_stream_player_3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/config/engine.h"
#include "scene/3d/camera.h"
#include "scene/3d/listener.h"
#include "scene/main/viewport.h"
#include "tests/scene/3d/physics_test_utils.h"
#include "tests/scene/audio/audio_test_streams.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/audio_test_driver.h"
#include "tests/test_utils/report_counter.h"

namespace {

const float SQRT_HALF = std::sqrt(0.5f);

// A camera at the origin looking along -Z is the root viewport's listener.
class AudioStreamPlayer3DTest : public SceneTreeTest {
protected:
    AudioTestRig rig;
    AudioStreamPlayer3D *player = nullptr;
    Camera *camera = nullptr;
    Ref<ConstantStream> stream;

    void SetUp() override {
        SceneTreeTest::SetUp();
        camera = memnew(Camera);
        root()->add_child(camera);
        player = memnew(AudioStreamPlayer3D);
        logger->watch(player, "finished", "finished");
        root()->add_child(player);
        stream = Ref<ConstantStream>(memnew(ConstantStream));
        player->set_stream(stream);
    }
    int finished() const { return int(event_log().filtered("finished").size()); }
    std::vector<int32_t> mix() { return rig.driver.mix(1024); }
    void step() { physics_frame(tree); }
    void hear_at(const Vector3 &p_position) {
        player->set_translation(p_position);
        player->play();
        step();
    }
};

TEST_F(AudioStreamPlayer3DTest, LevelByDistanceInEachModel) {
    struct Case {
        AudioStreamPlayer3D::AttenuationModel model;
        float unit_db, max_db, distance, expected;
    };
    using P = AudioStreamPlayer3D;
    const Case cases[] = {
            {P::ATTENUATION_INVERSE_DISTANCE, 0, 3, 0, 3.0f}, // 100 dB at the listener, capped
            {P::ATTENUATION_INVERSE_DISTANCE, 0, 3, 1, -8.6858462e-5f},
            {P::ATTENUATION_INVERSE_DISTANCE, 0, 3, 2, -6.0206433f},
            {P::ATTENUATION_INVERSE_DISTANCE, -10, 3, 1, -10.0000869f},
            {P::ATTENUATION_INVERSE_SQUARE_DISTANCE, 0, 3, 2, -12.0412215f},
            {P::ATTENUATION_LOGARITHMIC, 0, 3, 2, -13.8630436f},
            {P::ATTENUATION_DISABLED, 2, 3, 500, 2.0f},
            {P::ATTENUATION_DISABLED, 5, 3, 500, 3.0f},
    };
    for (const Case &c : cases) {
        player->set_attenuation_model(c.model);
        player->set_unit_db(c.unit_db);
        player->set_max_db(c.max_db);
        EXPECT_NEAR(player->get_attenuation_db(c.distance), c.expected, 2e-5) << int(c.model) << " " << c.distance;
    }
}

TEST_F(AudioStreamPlayer3DTest, SpeakerGainsFollowTheDirection) {
    struct Case {
        AudioDriver::SpeakerMode mode;
        Vector3 source;
        std::vector<float> pairs; // left, right of every pair of the mode
    };
    const Case cases[] = {
            {AudioDriver::SPEAKER_MODE_STEREO, Vector3(0, 0, -1), {SQRT_HALF, SQRT_HALF}},
            {AudioDriver::SPEAKER_MODE_STEREO, Vector3(), {SQRT_HALF, SQRT_HALF}},
            {AudioDriver::SPEAKER_MODE_STEREO, Vector3(1, 0, 0), {0.00086655f, 0.99999962f}},
            {AudioDriver::SPEAKER_SURROUND_31, Vector3(-1, 0, 0), {0.99623712f, 0.00086329f, 0.08666517f, 1.0f}},
            {AudioDriver::SPEAKER_SURROUND_51, Vector3(0, 0, 1),
             {0.00043841f, 0.00043841f, 0.0f, 1.0f, 0.70710665f, 0.70710665f}},
    };
    for (const Case &c : cases) {
        AudioFrame vol[AudioStreamPlayer3D::MAX_PAIRS];
        AudioStreamPlayer3D::compute_speaker_gains(c.mode, c.source, vol);
        for (size_t k = 0; k < c.pairs.size(); k++) {
            const float got = k % 2 ? vol[k / 2].r : vol[k / 2].l;
            EXPECT_NEAR(got, c.pairs[k], 1e-6) << int(c.mode) << " " << k;
        }
        for (size_t k = c.pairs.size() / 2; k < AudioStreamPlayer3D::MAX_PAIRS; k++) {
            EXPECT_EQ(vol[k].l, 0.0f);
            EXPECT_EQ(vol[k].r, 0.0f);
        }
    }
}

TEST_F(AudioStreamPlayer3DTest, OneRecordPerListeningCamera) {
    hear_at(Vector3(0, 0, -2)); // straight ahead, twice the unit size: about -6 dB
    ASSERT_TRUE(player->is_output_ready());
    ASSERT_EQ(player->get_output_count(), 1);
    const AudioStreamPlayer3D::Output &out = player->get_output(0);
    const float m = std::exp(-6.0206433f * 0.115129255f);
    EXPECT_NEAR(out.vol[0].l, SQRT_HALF * m, 1e-6);
    EXPECT_NEAR(out.vol[0].r, SQRT_HALF * m, 1e-6);
    EXPECT_NEAR(out.filter_gain, std::exp((1.0f - m) * -24.0f * 0.115129255f), 1e-6);
    EXPECT_EQ(out.pitch_scale, 1.0f);
    EXPECT_EQ(out.bus_index, 0);
    EXPECT_EQ(out.reverb_bus_index, -1);
    EXPECT_EQ(out.viewport, root());
    (void)mix();

    // Beyond max_distance the listener still has a record, silent.
    player->set_max_distance(10.0f);
    hear_at(Vector3(0, 0, -20));
    ASSERT_EQ(player->get_output_count(), 1);
    EXPECT_EQ(player->get_output(0).vol[0].l, 0.0f);
    EXPECT_EQ(player->get_output(0).vol[0].r, 0.0f);
    (void)mix();

    // The emission cone: a listener behind the player gets the extra shelf cut.
    player->set_max_distance(0.0f);
    player->set_emission_angle_enabled(true);
    hear_at(Vector3(0, 0, -1)); // the player's -Z faces away from the camera
    const float at_unit = std::exp(-8.6858462e-5f * 0.115129255f);
    EXPECT_NEAR(player->get_output(0).filter_gain,
                std::exp(((1.0f - at_unit) * -24.0f - 12.0f) * 0.115129255f), 1e-6);
    (void)mix();
}

TEST_F(AudioStreamPlayer3DTest, MixesTheListenersCopyAndFinishes) {
    stream->value = AudioFrame(0.25f, 0.25f);
    stream->last->length = 1500;
    player->set_attenuation_model(AudioStreamPlayer3D::ATTENUATION_DISABLED);
    player->set_max_db(0.0f);
    player->set_attenuation_filter_db(0.0f); // the shelf at unity passes the sound as it is
    hear_at(Vector3(0, 0, -5));
    std::vector<int32_t> out = mix();
    EXPECT_NEAR(level(out, 0), 0.25f * SQRT_HALF, 1e-5);
    EXPECT_NEAR(level(out, 2 * 1023 + 1), 0.25f * SQRT_HALF, 1e-5);
    EXPECT_EQ(player->get_playback_position(), 1024 / 44100.0f);
    step();
    (void)mix();
    EXPECT_EQ(stream->last->position, 1500);
    EXPECT_EQ(finished(), 0);
    step();
    EXPECT_EQ(finished(), 1);
    EXPECT_FALSE(player->is_playing());

    // With no listener: paused out of range it holds, mixed out of range it runs out.
    root()->set_as_audio_listener(false);
    player->set_out_of_range_mode(AudioStreamPlayer3D::OUT_OF_RANGE_PAUSE);
    player->play();
    step();
    EXPECT_EQ(player->get_output_count(), 0);
    (void)mix();
    (void)mix();
    EXPECT_EQ(stream->last->position, 0);
    player->set_out_of_range_mode(AudioStreamPlayer3D::OUT_OF_RANGE_MIX);
    (void)mix();
    (void)mix();
    EXPECT_EQ(stream->last->position, 1500);
    step();
    EXPECT_EQ(finished(), 2);
}

TEST_F(AudioStreamPlayer3DTest, SettersRefuseWhatCannotBe) {
    ReportCounter reports;
    player->set_pitch_scale(0.0f);
    player->set_max_distance(-1.0f);
    player->set_emission_angle(91.0f);
    player->set_attenuation_model(AudioStreamPlayer3D::AttenuationModel(4));
    player->set_out_of_range_mode(AudioStreamPlayer3D::OutOfRangeMode(-1));
    ASSERT_EQ(reports.count(), 5);
    EXPECT_EQ(reports.error(0), "Condition \"p_pitch_scale <= 0.0\" is true.");
    EXPECT_EQ(reports.error(1), "Condition \"p_metres < 0.0\" is true.");
    EXPECT_EQ(reports.error(2), "Condition \"p_angle < 0 || p_angle > 90\" is true.");
    EXPECT_EQ(reports.error(3), "Index (int)p_model = 4 is out of bounds (4 = 4).");
    EXPECT_EQ(reports.error(4), "Index (int)p_mode = -1 is out of bounds (2 = 2).");
    EXPECT_EQ(player->get_attenuation_model(), AudioStreamPlayer3D::ATTENUATION_INVERSE_DISTANCE);
    EXPECT_EQ(player->get_out_of_range_mode(), AudioStreamPlayer3D::OUT_OF_RANGE_MIX);
    EXPECT_EQ(player->get_emission_angle(), 45.0f);
    EXPECT_EQ(player->get_max_distance(), 0.0f);
    EXPECT_TRUE(player->get_velocity_tracker().is_valid());
    EXPECT_TRUE(rig.server->is_connected("bus_layout_changed", player, "_bus_layout_changed"));
}

// Doppler: the factor 343 / (343 + |v| x approach) from the velocity of the source less the
// listener's, seen in the listener's frame, with approach the cosine between that velocity and the
// direction to the source; clamped to 0.125 .. 8, and the mean of the listeners scales the mix rate.
class AudioStreamPlayer3DDopplerTest : public AudioStreamPlayer3DTest {
protected:
    Engine *own_engine = nullptr;

    void SetUp() override {
        AudioStreamPlayer3DTest::SetUp();
        if (!Engine::get_singleton()) {
            own_engine = memnew(Engine);
        }
        Engine::get_singleton()->set_iterations_per_second(60);
    }
    void TearDown() override {
        AudioStreamPlayer3DTest::TearDown();
        if (own_engine) {
            memdelete(own_engine);
        }
    }
    // Four physics steps moving p_node by p_velocity units per second, each followed by a mix.
    void move(Spatial *p_node, const Vector3 &p_velocity) {
        for (int i = 0; i < 4; i++) {
            Engine::get_singleton()->_advance_physics_frames();
            p_node->set_translation(p_node->get_translation() + p_velocity / 60.0f);
            step();
            if (i < 3) {
                (void)mix();
            }
        }
    }
    float pitch() const { return player->get_output(0).pitch_scale; }
};

TEST_F(AudioStreamPlayer3DDopplerTest, TheFactorFollowsTheTrackedVelocities) {
    player->set_doppler_tracking(AudioStreamPlayer3D::DOPPLER_TRACKING_PHYSICS_STEP);
    player->set_translation(Vector3(0, 0, -5));
    player->play();
    step();
    ASSERT_EQ(player->get_output_count(), 1);
    EXPECT_EQ(pitch(), 1.0f); // at rest
    (void)mix();

    struct Case {
        const char *what;
        Vector3 velocity;
        float expected;
    };
    const Case cases[] = {
            {"receding at the speed of sound", Vector3(0, 0, -343), 0.5f},
            {"approaching at half of it", Vector3(0, 0, 171.5f), 2.0f},
            {"crossing the line of sight", Vector3(343, 0, 0), 1.0f},
            {"approaching at 320, clamped", Vector3(0, 0, 320), 8.0f},
    };
    for (const Case &c : cases) {
        // Each run ends straight ahead at 5 units, so the direction is the line of sight.
        player->set_translation(Vector3(0, 0, -5) - c.velocity * (4.0f / 60.0f));
        player->set_doppler_tracking(AudioStreamPlayer3D::DOPPLER_TRACKING_DISABLED);
        player->set_doppler_tracking(AudioStreamPlayer3D::DOPPLER_TRACKING_PHYSICS_STEP); // resets the history
        move(player, c.velocity);
        EXPECT_NEAR(pitch(), c.expected, 2e-4) << c.what;
        (void)mix();
        EXPECT_NEAR(stream->last->last_rate, c.expected, 2e-4) << c.what; // one listener: its factor
    }

    // Tracking off: 1 whatever the motion.
    player->set_doppler_tracking(AudioStreamPlayer3D::DOPPLER_TRACKING_DISABLED);
    move(player, Vector3(0, 0, -343));
    EXPECT_EQ(pitch(), 1.0f);
    (void)mix();
}

TEST_F(AudioStreamPlayer3DDopplerTest, TheListenersVelocityIsSeenInItsOwnFrame) {
    player->set_doppler_tracking(AudioStreamPlayer3D::DOPPLER_TRACKING_PHYSICS_STEP);
    player->set_translation(Vector3(0, 0, -5));
    player->play();
    step();
    (void)mix();

    // A camera moving away from a still source at 343 hears it as a receding one.
    camera->set_doppler_tracking(Camera::DOPPLER_TRACKING_PHYSICS_STEP);
    move(camera, Vector3(0, 0, 343));
    EXPECT_NEAR(pitch(), 0.5f, 2e-4);
    (void)mix();
    camera->set_doppler_tracking(Camera::DOPPLER_TRACKING_DISABLED);
    camera->set_translation(Vector3());

    // A camera turned to look along -X: a source ahead of it receding along -X, in world terms.
    camera->set_rotation(Vector3(0, Math_PI / 2, 0));
    player->set_translation(Vector3(-5, 0, 0) - Vector3(-343, 0, 0) * (4.0f / 60.0f));
    player->set_doppler_tracking(AudioStreamPlayer3D::DOPPLER_TRACKING_DISABLED);
    player->set_doppler_tracking(AudioStreamPlayer3D::DOPPLER_TRACKING_PHYSICS_STEP);
    move(player, Vector3(-343, 0, 0));
    EXPECT_NEAR(pitch(), 0.5f, 2e-4);
    (void)mix();
    camera->set_rotation(Vector3());

    // A current Listener hears in the camera's place and counts as still, however the camera moves.
    Listener *listener = memnew(Listener);
    root()->add_child(listener);
    listener->make_current();
    player->set_translation(Vector3(0, 0, -5));
    player->set_doppler_tracking(AudioStreamPlayer3D::DOPPLER_TRACKING_DISABLED);
    player->set_doppler_tracking(AudioStreamPlayer3D::DOPPLER_TRACKING_PHYSICS_STEP);
    camera->set_doppler_tracking(Camera::DOPPLER_TRACKING_PHYSICS_STEP);
    move(camera, Vector3(0, 0, 343));
    EXPECT_EQ(pitch(), 1.0f);
    (void)mix();
}

} // namespace
