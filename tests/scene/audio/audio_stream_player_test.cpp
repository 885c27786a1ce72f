/*
 * Plays streams through AudioStreamPlayer into a test driver that mixes on request, and compares
 * the output samples with computed gains. A test makes requests on the player, calls mix for a
 * chunk of 1024 frames, then frame for one idle frame. The mix carries the requests out and the
 * idle frame after it emits finished, so that order matters. ConstantStream gives a steady level
 * and its last playback records starts, rate and position, so fades can be read straight from the
 * output.
 */
#include "scene/audio/audio_stream_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "scene/resources/audio_stream_sample.h"
#include "tests/scene/audio/audio_test_streams.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/audio_test_driver.h"
#include "tests/test_utils/report_counter.h"

namespace {

// SetUp leaves the player outside the tree so that a test can configure it first. Each test then
// has to call add, directly or through start_playing, because from there on the tree owns the
// player.
class AudioStreamPlayerTest : public SceneTreeTest {
protected:
    AudioTestRig rig;
    AudioStreamPlayer *player = nullptr;
    Ref<ConstantStream> stream;

    void SetUp() override {
        SceneTreeTest::SetUp();
        player = memnew(AudioStreamPlayer);
        // Connected before any request is made, so no finished signal can be missed.
        logger->watch(player, "finished", "finished");
        stream = Ref<ConstantStream>(memnew(ConstantStream));
    }
    void add() { root()->add_child(player); }
    // Counts from the start of the test, so a second play that ends gives 2.
    int finished() const { return int(event_log().filtered("finished").size()); }
    // Samples are interleaved. In stereo the left sample of frame i is at index 2 * i and the
    // right one follows it, so one chunk returns 2048 samples.
    std::vector<int32_t> mix() { return rig.driver.mix(1024); }
    // A stream already playing one full chunk at 0 dB.
    void start_playing() {
        // Leaves the playback at frame 1024 with one start at 0.0 recorded, the base from which
        // the calling tests count positions and starts.
        add();
        player->set_stream(stream);
        player->play();
        const std::vector<int32_t> out = mix();
        // A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_NEAR(level(out, 0), 0.25f, 1e-5);
    }
};

TEST_F(AudioStreamPlayerTest, ASamplePlaysToItsEndAndFinishesOnTheNextIdleFrame) {
    // 2048 frames of 16384 at 44100 Hz: two mix steps of sound.
    std::vector<int16_t> samples(2048, 16384);
    PoolVector<uint8_t> bytes;
    // The size is in bytes: 2048 samples of two bytes each.
    ASSERT_EQ(bytes.resize(4096), OK);
    memcpy(bytes.write().ptr(), samples.data(), 4096);
    Ref<AudioStreamSample> sample;
    sample.instance();
    sample->set_format(AudioStreamSample::FORMAT_16_BITS);
    sample->set_data(bytes);
    // Full scale is 32767, so this is about 0.500015. The difference from 0.5 is larger than the
    // 1e-5 tolerance, so plain 0.5 would not do.
    const float expected = float(16384 / 32767.0);

    add();
    player->set_stream(sample);
    EXPECT_FALSE(player->is_playing());
    player->play();
    EXPECT_TRUE(player->is_playing());
    EXPECT_EQ(player->get_playback_position(), 0.0f);

    std::vector<int32_t> out = mix();
    EXPECT_NEAR(level(out, 0), expected, 1e-5);
    // Index 2047 is the right channel of the last frame, so this also shows that the one-channel
    // sample reaches both sides.
    EXPECT_NEAR(level(out, 2047), expected, 1e-5);
    EXPECT_FLOAT_EQ(player->get_playback_position(), 1024 / 44100.0f);
    frame();
    out = mix();
    EXPECT_NEAR(level(out, 2047), expected, 1e-5);
    EXPECT_FLOAT_EQ(player->get_playback_position(), 2048 / 44100.0f);
    frame();
    EXPECT_EQ(finished(), 0); // the playback only notices its end in the next mix
    EXPECT_TRUE(player->is_playing());

    // This third mix finds no sound left and gives silence, and the idle frame after it emits
    // finished.
    out = mix();
    EXPECT_EQ(out[0], 0);
    frame();
    EXPECT_EQ(finished(), 1);
    EXPECT_FALSE(player->is_playing());
    frame();
    // A further idle frame must not emit finished again.
    EXPECT_EQ(finished(), 1);

    // Twice the pitch runs through the same sample in one step.
    player->set_pitch_scale(2.0f);
    player->play();
    (void)mix();
    // At pitch 2 the 1024 output frames use up 2048 sample frames, so the position is at the end
    // after one mix.
    EXPECT_FLOAT_EQ(player->get_playback_position(), 2048 / 44100.0f);
    out = mix();
    EXPECT_EQ(out[0], 0);
    frame();
    EXPECT_EQ(finished(), 2);
}

TEST_F(AudioStreamPlayerTest, AVolumeChangeRampsAcrossTheNextChunk) {
    start_playing();
    player->set_volume_db(-6.0f);
    const float to = gain(-6.0f);
    std::vector<int32_t> out = mix();
    // The gain moves in a straight line from 1 to about 0.501, one step per frame. At frame 512 it
    // is halfway, about 0.7506, which gives a level near 0.1876. The target itself is reached at
    // the first frame of the next chunk.
    for (int i : {0, 256, 512, 1023}) {
        EXPECT_NEAR(level(out, 2 * i), 0.25f * (1.0f + i * (to - 1.0f) / 1024), 1e-5) << i;
    }
    out = mix();
    EXPECT_NEAR(level(out, 0), 0.25f * to, 1e-5);
    // Changing the volume leaves the playback rate alone.
    EXPECT_EQ(stream->last->last_rate, 1.0f);
}

TEST_F(AudioStreamPlayerTest, PlayingAgainFadesTheOldPositionUnderTheNewStart) {
    start_playing();
    player->play(0.5f);
    player->play(1.0f); // only the last request starts
    // The requested position is reported at once, before a mix has started it.
    EXPECT_EQ(player->get_playback_position(), 1.0f);
    const std::vector<int32_t> out = mix();
    // 128 frames ramping from full to silence, plus the new start at full level, both from frame 0.
    const float step = (0.0001f - 1.0f) / 128;
    // Old and new sound add up during the fade. At frame 64 the old part is at gain 0.50005, so
    // the level is about 0.25 + 0.125 = 0.375. The fade heads for 0.0001 rather than zero.
    for (int i : {0, 64, 127}) {
        EXPECT_NEAR(level(out, 2 * i), 0.25f + 0.25f * (1.0f + i * step), 1e-5) << i;
    }
    EXPECT_NEAR(level(out, 2 * 128), 0.25f, 1e-5);
    // The start at 0.5 never reached the playback, because the second request replaced it before
    // the mix.
    EXPECT_EQ(stream->last->starts, (std::vector<float>{0.0f, 1.0f}));
    EXPECT_FLOAT_EQ(player->get_playback_position(), (44100 + 1024) / 44100.0f);
}

TEST_F(AudioStreamPlayerTest, StopFadesOutAndFinishes) {
    start_playing();
    player->stop();
    // The player answers that it has stopped right away, although the sound fades out in the mix
    // that follows.
    EXPECT_FALSE(player->is_playing());
    const std::vector<int32_t> out = mix();
    const float step = (0.0001f - 1.0f) / 128;
    EXPECT_NEAR(level(out, 0), 0.25f, 1e-5);
    // After 100 of the 128 fade frames the gain is about 0.219, which gives a level near 0.0547.
    EXPECT_NEAR(level(out, 2 * 100), 0.25f * (1.0f + 100 * step), 1e-5);
    // The fade covers frames 0 to 127, so frame 128 is exactly silent.
    EXPECT_EQ(out[2 * 128], 0);
    EXPECT_FALSE(stream->last->playing);
    frame();
    EXPECT_EQ(finished(), 1);

    // stop then play before a mix: the stop is carried out, then the start in the same mix.
    player->play();
    (void)mix();
    player->stop();
    player->play(0.25f);
    (void)mix();
    // The first 0.0 comes from start_playing, the second from the play after the fade-out, and
    // 0.25 from the play that followed the stop.
    EXPECT_EQ(stream->last->starts, (std::vector<float>{0.0f, 0.0f, 0.25f}));
    EXPECT_TRUE(stream->last->playing);
}

// A stop does not cancel a start that is still waiting. The first mix carries out the stop and
// stays silent, and the second one starts the stream. On a player that is already sounding, stop
// then play share one mix.
TEST_F(AudioStreamPlayerTest, PlayThenStopBeforeAMixOnlyDelaysTheStart) {
    add();
    player->set_stream(stream);
    player->play();
    player->stop();
    std::vector<int32_t> out = mix();
    EXPECT_EQ(out[0], 0);
    EXPECT_TRUE(stream->last->starts.empty());
    frame();
    EXPECT_EQ(finished(), 0); // the start is still pending
    out = mix();
    EXPECT_EQ(stream->last->starts, std::vector<float>{0.0f});
    EXPECT_NEAR(level(out, 0), 0.25f, 1e-5);
}

TEST_F(AudioStreamPlayerTest, ReplacingTheStreamFadesTheOldTailAndLeavesThePlayerIdle) {
    start_playing();
    // Keeps a reference to the first playback so that its position can still be read after the
    // player has moved on to another.
    Ref<ConstantPlayback> old = stream->last;
    player->set_stream(stream);
    // Setting the same stream again still creates a new playback, and that one is idle.
    EXPECT_NE(stream->last, old);
    EXPECT_EQ(player->get_stream().ptr(), stream.ptr());
    EXPECT_EQ(player->get_stream_playback().ptr(), stream->last.ptr());
    EXPECT_FALSE(player->is_playing());
    // set_stream itself reads 512 more frames from the old playback for the fading tail, before
    // any mix runs.
    EXPECT_EQ(old->position, 1024 + 512);

    const std::vector<int32_t> out = mix();
    // The replaced tail fades over 512 frames, four times as long as the fade of a stop. At frame
    // 256 the level is about 0.125.
    const float step = (0.0001f - 1.0f) / 512;
    for (int i : {0, 256, 511}) {
        EXPECT_NEAR(level(out, 2 * i), 0.25f * (1.0f + i * step), 1e-5) << i;
    }
    EXPECT_EQ(out[2 * 512], 0);
    EXPECT_EQ(mix()[0], 0); // the tail is added once
    EXPECT_TRUE(stream->last->starts.empty());
    frame();
    // Replacing a playing stream ends that play, so it counts as one finished.
    EXPECT_EQ(finished(), 1);

    // An empty stream clears the player; a stream without playbacks leaves it empty.
    player->set_stream(Ref<AudioStream>());
    EXPECT_TRUE(player->get_stream_playback().is_null());
    // With refuse set the stream hands out no playback, and the player then drops the stream as
    // well instead of keeping one it cannot play.
    stream->refuse = true;
    player->set_stream(stream);
    EXPECT_TRUE(player->get_stream().is_null());
    // Without a playback the requests below have to do nothing and report nothing.
    ReportCounter reports;
    player->play();
    player->seek(1);
    player->stop();
    EXPECT_FALSE(player->is_playing());
    EXPECT_EQ(player->get_playback_position(), 0.0f);
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(AudioStreamPlayerTest, PausingFadesOutAndResumingRampsUpFromSilence) {
    start_playing();
    player->set_stream_paused(true);
    std::vector<int32_t> out = mix();
    EXPECT_NEAR(level(out, 0), 0.25f, 1e-5);
    EXPECT_EQ(out[2 * 128], 0);
    EXPECT_EQ(mix()[0], 0);
    // The playback was read for the 128 fade frames and no further, although two chunks were mixed
    // while paused. Resuming therefore continues where the fade ended.
    EXPECT_EQ(stream->last->position, 1024 + 128);
    frame();
    // A pause is not an end, so finished is not emitted.
    EXPECT_EQ(finished(), 0);

    player->set_stream_paused(false);
    out = mix();
    // The ramp begins at a gain of 0.0001, the same level that the fades head for, and takes a
    // whole chunk: at frame 512 the level is about 0.125.
    const float from = gain(-80.0f);
    for (int i : {0, 512, 1023}) {
        EXPECT_NEAR(level(out, 2 * i), 0.25f * (from + i * (1.0f - from) / 1024), 1e-5) << i;
    }
}

TEST_F(AudioStreamPlayerTest, PausingTheTreePausesTheStream) {
    start_playing();
    tree->set_pause(true);
    // Pausing the tree shows up in the stream's own pause flag, and the fade-out is the same as
    // for a direct pause.
    EXPECT_TRUE(player->get_stream_paused());
    std::vector<int32_t> out = mix();
    EXPECT_NEAR(level(out, 0), 0.25f, 1e-5);
    EXPECT_EQ(out[2 * 128], 0);
    tree->set_pause(false);
    EXPECT_FALSE(player->get_stream_paused());
    out = mix();
    EXPECT_NEAR(level(out, 2 * 1023), 0.25f * (gain(-80.0f) + 1023 * (1.0f - gain(-80.0f)) / 1024), 1e-5);
    // One chunk before the pause, 128 frames of fade and one chunk after it; the paused time reads
    // nothing more.
    EXPECT_EQ(stream->last->position, 1024 + 128 + 1024);
}

TEST_F(AudioStreamPlayerTest, MixTargetsBySpeakerMode) {
    struct Case {
        AudioDriver::SpeakerMode mode;
        AudioStreamPlayer::MixTarget target;
        std::vector<float> first_frame; // every output channel of frame 0
    };
    // The two sides differ so that swapped channels would show.
    const float l = 0.25f, r = 0.125f;
    // Channels come in pairs: two for stereo, four for 3.1, six for 5.1 and eight for 7.1. The
    // center target uses the second pair in 3.1 but falls back to the single pair in stereo, and
    // the surround target repeats the sound on every pair.
    const Case cases[] = {
        {AudioDriver::SPEAKER_MODE_STEREO, AudioStreamPlayer::MIX_TARGET_CENTER, {l, r}},
        {AudioDriver::SPEAKER_SURROUND_31, AudioStreamPlayer::MIX_TARGET_SURROUND, {l, r, l, r}},
        {AudioDriver::SPEAKER_SURROUND_31, AudioStreamPlayer::MIX_TARGET_CENTER, {0, 0, l, r}},
        {AudioDriver::SPEAKER_SURROUND_51, AudioStreamPlayer::MIX_TARGET_STEREO, {l, r, 0, 0, 0, 0}},
        {AudioDriver::SPEAKER_SURROUND_71, AudioStreamPlayer::MIX_TARGET_SURROUND, {l, r, l, r, l, r, l, r}},
    };
    stream->value = AudioFrame(l, r);
    add();
    for (const Case &c : cases) {
        // Set before the play and the mix, because the mode decides how many channels a mixed
        // frame has.
        rig.driver.speaker_mode = c.mode;
        player->set_mix_target(c.target);
        player->set_stream(stream);
        player->play();
        const std::vector<int32_t> out = mix();
        // k is used as the index without doubling: it runs over all the channels of frame 0.
        for (size_t k = 0; k < c.first_frame.size(); k++) {
            EXPECT_NEAR(level(out, int(k)), c.first_frame[k], 1e-5) << int(c.mode) << "/" << int(c.target) << " " << k;
        }
        // Ended before the next case, so that no replaced tail is mixed into it.
        player->stop();
        (void)mix();
        frame();
    }
}

TEST_F(AudioStreamPlayerTest, BusNamesAndTheirChoices) {
    rig.server->set_bus_count(2); // Master, New Bus
    EXPECT_TRUE(rig.server->is_connected("bus_layout_changed", player, "_bus_layout_changed"));
    EXPECT_EQ(String(player->get_bus()), "Master"); // empty
    player->set_bus("Nowhere");
    // A name that matches no bus reads back as the master, just as an unset one does.
    EXPECT_EQ(String(player->get_bus()), "Master");
    player->set_bus("New Bus");
    EXPECT_EQ(String(player->get_bus()), "New Bus");

    List<PropertyInfo> properties;
    player->get_property_list(&properties);
    // This starting value makes the comparison fail if the bus property is absent from the list.
    String choices = "missing";
    for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
        if (E->get().name == "bus") {
            choices = E->get().hint_string;
        }
    }
    EXPECT_EQ(choices, "Master,New Bus");
    // The playing property carries the editor flag alone.
    EXPECT_EQ(usage_of(player, "playing"), uint32_t(PROPERTY_USAGE_EDITOR));

    rig.server->get_bus_for_edit(1)->mute = true; // proves the sound goes through bus 1
    add();
    player->set_stream(stream);
    player->play();
    EXPECT_EQ(mix()[0], 0);
    player->set_bus("Nowhere"); // unknown: the master
    player->play();
    // past the 128 frames in which the restart's fade-out overlaps the new start
    EXPECT_NEAR(level(mix(), 2 * 200), 0.25f, 1e-5);
}

TEST_F(AudioStreamPlayerTest, PitchScaleMustBePositive) {
    ReportCounter reports;
    // Zero and negative values are each reported and leave the scale at 1.0.
    player->set_pitch_scale(0.0f);
    player->set_pitch_scale(-1.0f);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"p_pitch_scale <= 0.0\" is true.");
    EXPECT_EQ(reports.reports()[1].function, "set_pitch_scale");
    EXPECT_EQ(player->get_pitch_scale(), 1.0f);
    player->set_pitch_scale(4.0f);
    EXPECT_EQ(player->get_pitch_scale(), 4.0f);

    start_playing();
    // The pitch scale reaches the playback as its mixing rate.
    EXPECT_EQ(stream->last->last_rate, 4.0f);
}

TEST_F(AudioStreamPlayerTest, AutoplayAndThePlayingProperty) {
    player->set_stream(stream);
    player->set_autoplay(true);
    // Entering the tree is what triggers autoplay, so the stream and the flag have to be set
    // before this.
    add();
    EXPECT_TRUE(player->is_playing());
    EXPECT_EQ(player->get("playing"), Variant(true));
    (void)mix();
    EXPECT_EQ(stream->last->starts, std::vector<float>{0.0f});
    player->set("playing", false);
    EXPECT_FALSE(player->is_playing());
    EXPECT_EQ(player->call("_is_active"), Variant(true)); // until the mix carries the stop out
    (void)mix();
    frame();
    EXPECT_EQ(finished(), 1);
    // Active ends with the idle frame that emits finished, later than is_playing, which turned
    // false at the request.
    EXPECT_EQ(player->call("_is_active"), Variant(false));
}

// The request members only record what the next mix and idle frame carry out: each case calls them
// through their binds on a fresh player, reads what they answer at once, then lets one mix run.
TEST_F(AudioStreamPlayerTest, RequestsAnswerAtOnceAndTheNextMixCarriesThemOut) {
    struct Call {
        const char *method;
        Variant argument; // Nil: called without one, so the bind's default applies
    };
    struct Case {
        const char *name;
        bool playing_first; // one mix of a play() from 0 before the requests
        std::vector<Call> requests;
        bool playing, active;
        // Read before the mix: the position of a waiting start or seek if there is one, otherwise
        // the place the playback has reached.
        float position;
        std::vector<float> starts; // after the next mix
        bool sounding;
    };
    const float one_chunk = 1024 / 44100.0f;
    add(); // the fixture's player idles beside the case players and goes with the tree
    // seek(1) while idle answers 1.0 but starts nothing. A negative seek takes back a waiting
    // start: after play(1.5), seek(-1), a fresh player reads 0 and stays silent, while one already
    // playing goes on from 1024 / 44100 without a new start.
    const Case cases[] = {
        {"play(1.5)", false, {{"play", 1.5}}, true, true, 1.5f, {1.5f}, true},
        {"play()", false, {{"play", Variant()}}, true, true, 0.0f, {0.0f}, true},
        {"seek(1) while idle", false, {{"seek", 1.0}}, false, false, 1.0f, {}, false},
        {"seek(1) then play(0.5)", false, {{"seek", 1.0}, {"play", 0.5}}, true, true, 0.5f, {0.5f}, true},
        {"stop() while idle", false, {{"stop", Variant()}}, false, false, 0.0f, {}, false},
        {"stop() while idle, then play()",
         false,
         {{"stop", Variant()}, {"play", Variant()}},
         true,
         true,
         0.0f,
         {0.0f},
         true},
        {"_set_playing(true)", false, {{"_set_playing", true}}, true, true, 0.0f, {0.0f}, true},
        {"play(1.5) then seek(-1)", false, {{"play", 1.5}, {"seek", -1.0}}, true, true, 0.0f, {}, false},
        {"playing: play(1.5) then seek(-1)",
         true,
         {{"play", 1.5}, {"seek", -1.0}},
         true,
         true,
         one_chunk,
         {0.0f},
         true},
        {"playing: stop()", true, {{"stop", Variant()}}, false, true, one_chunk, {0.0f}, false},
        {"playing: _set_playing(false)", true, {{"_set_playing", false}}, false, true, one_chunk, {0.0f}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AudioStreamPlayer *p = memnew(AudioStreamPlayer);
        root()->add_child(p);
        // All players share one stream, but set_stream creates a new playback, so stream->last
        // belongs to this case's player.
        p->set_stream(stream);
        if (c.playing_first) {
            p->play();
            (void)mix();
        }
        ReportCounter reports;
        for (const Call &call : c.requests) {
            // Calling without the argument, rather than passing Nil, is what exercises the bind's
            // default.
            if (call.argument.get_type() == Variant::NIL) {
                p->call(call.method);
            } else {
                p->call(call.method, call.argument);
            }
        }
        // These answers have to be read before the mix, which changes them by carrying the
        // requests out.
        EXPECT_EQ(p->is_playing(), c.playing);
        EXPECT_EQ(p->call("_is_active"), Variant(c.active));
        EXPECT_FLOAT_EQ(p->get_playback_position(), c.position);
        (void)mix();
        EXPECT_EQ(stream->last->starts, c.starts);
        EXPECT_EQ(stream->last->playing, c.sounding);
        EXPECT_EQ(reports.count(), 0);
        // Taken out and deleted so that this player adds no sound or requests to the next case.
        root()->remove_child(p);
        memdelete(p);
    }
}

// A position that is no number starts nothing: the play ends on the next idle frame instead of
// waiting for a start that never comes, and a seek to it leaves a running play alone.
TEST_F(AudioStreamPlayerTest, APositionOfNoNumberIsNoPendingStart) {
    add();
    player->set_stream(stream);
    // Called by name, so NAN goes through a Variant and the bind as it would from a script.
    player->call("play", NAN);
    EXPECT_EQ(player->get_playback_position(), 0.0f);
    (void)mix();
    frame();
    EXPECT_TRUE(stream->last->starts.empty());
    EXPECT_EQ(finished(), 1);
    EXPECT_FALSE(player->is_playing());

    player->play();
    (void)mix();
    player->call("seek", NAN);
    // The running play stays at the end of its first chunk; the seek did not become a waiting
    // position.
    EXPECT_FLOAT_EQ(player->get_playback_position(), 1024 / 44100.0f);
    (void)mix();
    frame();
    EXPECT_EQ(stream->last->starts, std::vector<float>{0.0f});
    EXPECT_TRUE(stream->last->playing);
    // Still the one from the first play: the ignored seek ends nothing.
    EXPECT_EQ(finished(), 1);
}

// Calls go through the binds and have to be silent, with no report, while no stream is set.
TEST_F(AudioStreamPlayerTest, WithoutAStreamTheRequestsChangeNothing) {
    add();
    ReportCounter reports;
    player->call("play", 1.5);
    player->call("seek", 1.0);
    player->call("_set_playing", true);
    EXPECT_FALSE(player->is_playing());
    EXPECT_EQ(player->call("_is_active"), Variant(false));
    EXPECT_EQ(player->call("get_playback_position"), Variant(0.0));
    player->call("stop");
    EXPECT_EQ(reports.count(), 0);
    // A stream set afterwards starts idle: nothing was left pending.
    player->set_stream(stream);
    // If play(1.5) or seek(1.0) had been remembered, the position would show it here and the mix
    // below might start the stream.
    EXPECT_EQ(player->get_playback_position(), 0.0f);
    (void)mix();
    EXPECT_TRUE(stream->last->starts.empty());
}

} // namespace
