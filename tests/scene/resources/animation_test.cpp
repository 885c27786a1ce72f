/*
 * Exercises Animation from three sides: editing tracks and keys, sampling values and key windows
 * over time, and storing everything through named properties. Each test works on a fresh animation
 * from the base fixture, and two derived fixtures add a track of each kind or a ready transform
 * track. Signals go to a shared event log and error reports to a ReportCounter, so a test can
 * require that a refused call reports once, changes nothing and announces nothing. Expected error
 * texts quote expressions from the implementation, so renaming a parameter or local variable there
 * can fail a test here.
 */
#include "scene/resources/animation.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using Events = std::vector<std::string>;

// Copies the list in order into a vector, so that a result can be compared with a braced list of
// expected indices.
std::vector<int> to_std(const List<int> &p_list) {
    std::vector<int> out;
    for (const List<int>::Element *E = p_list.front(); E; E = E->next()) {
        out.push_back(E->get());
    }
    return out;
}

// Gives each test a new animation and a logger that is not yet connected. Tests that care about
// signals call watch() once their preparation is done.
class AnimationTest : public ::testing::Test {
protected:
    Ref<Animation> anim;
    SignalLogger *logger = nullptr;

    void SetUp() override {
        anim.instance();
        logger = memnew(SignalLogger);
        // The log does not belong to the fixture, so entries left by an earlier test have to be
        // dropped here.
        event_log().clear();
    }
    // The logger comes from memnew and has no other owner. The animation is a member, so the
    // fixture lets go of it only after this has run.
    void TearDown() override { memdelete(logger); }
    // Connects both signals under the short labels that the expected event lists use, then empties
    // the log so that it starts with the next change.
    void watch() {
        logger->watch(anim.ptr(), "changed", "changed");
        logger->watch(anim.ptr(), "tracks_changed", "tracks");
        event_log().clear();
    }
    // A track of the kind with keys at the given times (animation keys, whose payload is a name).
    int animation_track(std::initializer_list<float> p_times) {
        const int t = anim->add_track(Animation::TYPE_ANIMATION);
        for (float time : p_times) {
            (void)anim->animation_track_insert_key(t, time, StringName(String::num(time)));
        }
        return t;
    }
    // Property writes and reads as the resource formats make them: true when the name was taken.
    bool store(const char *p_name, const Variant &p_value) {
        bool valid = false;
        anim->set(p_name, p_value, &valid);
        return valid;
    }
    bool load(const char *p_name, Variant &r_value) const {
        bool valid = false;
        r_value = anim->get(p_name, &valid);
        return valid;
    }
    // Reads the key times in index order, so the result also shows whether the track is sorted.
    std::vector<float> times(int p_track) const {
        std::vector<float> out;
        for (int k = 0; k < anim->track_get_key_count(p_track); k++) {
            out.push_back(anim->track_get_key_time(p_track, k));
        }
        return out;
    }
};

// -- Tracks and keys ---------------------------------------------------------------------------------

TEST_F(AnimationTest, ClipSettings) {
    EXPECT_FLOAT_EQ(anim->get_length(), 1.0f);
    EXPECT_FLOAT_EQ(anim->get_step(), 0.1f);
    EXPECT_FALSE(anim->has_loop());
    // Lengths are raised to a minimum of 0.001, which 0 and -5 both end up at. The step has no
    // such limit and keeps -1.
    anim->set_length(0);
    EXPECT_FLOAT_EQ(anim->get_length(), 0.001f);
    anim->set_length(-5);
    EXPECT_FLOAT_EQ(anim->get_length(), 0.001f);
    anim->set_step(-1);
    EXPECT_FLOAT_EQ(anim->get_step(), -1.0f);

    anim->set_step(0.25f);
    anim->set_loop(true);
    (void)anim->add_track(Animation::TYPE_VALUE);
    // Clearing removes the tracks, switches looping off and takes the length from 0.001 back to 1,
    // but the step stays at the 0.25 set just before.
    anim->clear();
    EXPECT_EQ(anim->get_track_count(), 0);
    EXPECT_FALSE(anim->has_loop());
    EXPECT_FLOAT_EQ(anim->get_length(), 1.0f);
    EXPECT_FLOAT_EQ(anim->get_step(), 0.25f);
}

TEST_F(AnimationTest, TrackPathsOutsideTheTrackListReportAndAreEmpty) {
    (void)anim->add_track(Animation::TYPE_VALUE);
    (void)anim->add_track(Animation::TYPE_METHOD);
    anim->track_set_path(1, NodePath("Player:position"));
    EXPECT_EQ(String(anim->track_get_path(1)), "Player:position");
    // With two tracks the valid indices are 0 and 1, so these are the nearest values outside on
    // either side.
    for (int track : {-1, 2}) {
        SCOPED_TRACE(track);
        // A new counter for each pass, so that report 0 belongs to the index being tried.
        ReportCounter reports;
        EXPECT_TRUE(anim->track_get_path(track).is_empty());
        ASSERT_EQ(reports.count(), 1);
        // The message contains the text of the checked expressions as well as their values, so
        // p_track and tracks.size() are part of what is compared.
        EXPECT_EQ(reports.error(0), "Index p_track = " + std::to_string(track) + " is out of bounds (tracks.size() = 2).");
    }
}

TEST_F(AnimationTest, KeysStaySortedAndOneTimeHoldsOneKey) {
    const int t = anim->add_track(Animation::TYPE_ANIMATION);
    // The return value is the index the key has right after its insertion. 0.5 goes into an empty
    // track at 0, 0.2 goes before it and also gets 0, and 0.9 lands behind both at 2.
    EXPECT_EQ(anim->animation_track_insert_key(t, 0.5f, "a"), 0);
    EXPECT_EQ(anim->animation_track_insert_key(t, 0.2f, "b"), 0);
    EXPECT_EQ(anim->animation_track_insert_key(t, 0.9f, "c"), 2);
    EXPECT_EQ(times(t), (std::vector<float>{ 0.2f, 0.5f, 0.9f }));

    const int tt = anim->add_track(Animation::TYPE_TRANSFORM);
    ASSERT_EQ(anim->transform_track_insert_key(tt, 1.0f, Vector3(1, 0, 0), Quat(), Vector3(1, 1, 1)), 0);
    anim->track_set_key_transition(tt, 0, 2.0f);
    // The time differs by only 0.000005 and counts as equal, so the key at 1.0 takes the new
    // location and scale instead of gaining a neighbour. The transition of 2 set before belongs to
    // the replaced key and survives.
    EXPECT_EQ(anim->transform_track_insert_key(tt, 1.000005f, Vector3(2, 0, 0), Quat(), Vector3(3, 3, 3)), 0);
    EXPECT_EQ(anim->track_get_key_count(tt), 1);
    Dictionary key = anim->track_get_key_value(tt, 0);
    EXPECT_EQ(Vector3(key["location"]), Vector3(2, 0, 0));
    EXPECT_EQ(Vector3(key["scale"]), Vector3(3, 3, 3));
    EXPECT_FLOAT_EQ(anim->track_get_key_transition(tt, 0), 2.0f);
}

TEST_F(AnimationTest, FindKeyIsTheLastAtOrBefore) {
    const int t = animation_track({ 0, 1, 2 });
    // Keys lie at 0, 1 and 2, so 1.5 finds index 1. With the exact flag the time itself must
    // match, which gives -1 for 1.5 and index 1 for 1.0. Before the first key, or on a track
    // without keys, there is nothing to find and the answer is -1.
    EXPECT_EQ(anim->track_find_key(t, 1.5f), 1);
    EXPECT_EQ(anim->track_find_key(t, 1.5f, true), -1);
    EXPECT_EQ(anim->track_find_key(t, 1.0f, true), 1);
    EXPECT_EQ(anim->track_find_key(t, -0.1f), -1);
    EXPECT_EQ(anim->track_find_key(anim->add_track(Animation::TYPE_VALUE), 1.0f), -1);

    ReportCounter reports;
    // Removal by position looks for an exact match. A plain search at 1.5 would return key 1 and
    // delete it; here the call is reported and all three keys remain.
    anim->track_remove_key_at_position(t, 1.5f);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"idx < 0\" is true.");
    EXPECT_EQ(anim->track_get_key_count(t), 3);
}

TEST_F(AnimationTest, MovingAKeyOntoAnotherReplacesItsData) {
    const int t = anim->add_track(Animation::TYPE_VALUE);
    anim->track_insert_key(t, 0, "zero", 1);
    anim->track_insert_key(t, 1, "one", 1);
    anim->track_insert_key(t, 2, "two", 3);
    // The key "zero" leaves time 0 and lands on "two". Two keys remain, "one" at index 0 and the
    // moved one at index 1. It brings its value along but takes over the transition of 3 from the
    // key it replaces.
    anim->track_set_key_time(t, 0, 2.0f);
    ASSERT_EQ(anim->track_get_key_count(t), 2);
    EXPECT_EQ(anim->track_get_key_value(t, 1), Variant("zero"));
    EXPECT_FLOAT_EQ(anim->track_get_key_transition(t, 1), 3.0f);
}

TEST_F(AnimationTest, BezierHandlesAndTransitions) {
    const int t = anim->add_track(Animation::TYPE_BEZIER);
    // An in handle may not point forward in time nor an out handle backward, so the x values 0.3
    // and -0.2 both become 0. The y values are kept.
    ASSERT_EQ(anim->bezier_track_insert_key(t, 0, 1, Vector2(0.3f, 1), Vector2(-0.2f, 1)), 0);
    EXPECT_EQ(anim->bezier_track_get_key_in_handle(t, 0), Vector2(0, 1));
    EXPECT_EQ(anim->bezier_track_get_key_out_handle(t, 0), Vector2(0, 1));
    EXPECT_FLOAT_EQ(anim->track_get_key_transition(t, 99), 1.0f);
    anim->audio_track_set_key_start_offset(t, 0, 1); // another kind: refused
}

TEST_F(AnimationTest, TrackOrderAndItsSignals) {
    (void)anim->add_track(Animation::TYPE_VALUE);
    (void)anim->add_track(Animation::TYPE_METHOD);
    watch();
    // A position beyond the end appends, so 99 yields index 2. Leaving the position out appends as
    // well.
    EXPECT_EQ(anim->add_track(Animation::TYPE_AUDIO, 99), 2);
    EXPECT_EQ(anim->add_track(Animation::TYPE_BEZIER), 3);
    EXPECT_EQ(anim->track_get_type(3), Animation::TYPE_BEZIER);
    // Each addition announces the general change first and the track change second.
    EXPECT_EQ(event_log().events, (Events{ "changed", "tracks", "changed", "tracks" }));

    event_log().clear();
    anim->track_move_up(3); // the last: nothing moves, both signals all the same
    anim->track_move_to(1, 2); // already there: nothing at all
    EXPECT_EQ(event_log().events, (Events{ "changed", "tracks" }));
    // The target is an insertion point counted before the track is taken out. Moving track 0 to 4
    // in a list of four therefore puts it last, at index 3, and the others move down by one. For
    // the same reason, moving track 1 to 2 above leaves it where it is.
    anim->track_move_to(0, 4);
    EXPECT_EQ(anim->track_get_type(3), Animation::TYPE_VALUE);
    EXPECT_EQ(anim->track_get_type(0), Animation::TYPE_METHOD);

    ReportCounter reports;
    // A bad index is reported and answered with TYPE_TRANSFORM, so the return value alone does not
    // tell a failure from a real transform track.
    EXPECT_EQ(anim->track_get_type(-1), Animation::TYPE_TRANSFORM);
    // Drops the entries of the move above, so that the empty log checked below speaks for the
    // refused add_track alone.
    event_log().clear();
    // An unknown kind adds nothing, so there is no position to give and nothing to announce.
    EXPECT_EQ(anim->add_track(Animation::TrackType(7)), -1);
    EXPECT_EQ(anim->get_track_count(), 4);
    EXPECT_TRUE(event_log().events.empty());
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Index p_track = -1 is out of bounds (tracks.size() = 4).");
    EXPECT_EQ(reports.error(1), "Unknown track type");
}

// One track of each kind, its index its type, each with one key at time 0.
class AnimationKindsTest : public AnimationTest {
protected:
    // The base SetUp must run first because it creates the animation and the logger used here.
    void SetUp() override {
        AnimationTest::SetUp();
        for (int type = Animation::TYPE_VALUE; type <= Animation::TYPE_ANIMATION; type++) {
            // The tests use the type constants directly as track indices. That holds only while
            // the enum runs without gaps from 0 in the order of creation, so a mismatch ends the
            // setup.
            ASSERT_EQ(anim->add_track(Animation::TrackType(type)), type);
        }
        anim->track_insert_key(Animation::TYPE_VALUE, 0, 1);
        (void)anim->transform_track_insert_key(Animation::TYPE_TRANSFORM, 0, Vector3(), Quat(), Vector3(1, 1, 1));
        // A method key is a dictionary that needs both "method" and an array under "args";
        // otherwise the insertion is refused and the track would have no key.
        Dictionary call;
        call["method"] = "m";
        call["args"] = Array();
        anim->track_insert_key(Animation::TYPE_METHOD, 0, call);
        (void)anim->bezier_track_insert_key(Animation::TYPE_BEZIER, 0, 1);
        (void)anim->audio_track_insert_key(Animation::TYPE_AUDIO, 0, Ref<Resource>());
        (void)anim->animation_track_insert_key(Animation::TYPE_ANIMATION, 0, "a");
        // Connected last, so the tracks and keys added above leave no events in the log.
        watch();
    }
    // Runs p_call, which must make exactly the one report given and announce nothing.
    void expect_refused(const char *p_function, const std::function<void()> &p_call, const std::string &p_error) {
        SCOPED_TRACE(std::string(p_function) + ": " + p_error);
        ReportCounter reports;
        p_call();
        // Fatal, because the following lines read the report itself, which does not exist if the
        // call reported nothing.
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().function, p_function);
        EXPECT_EQ(reports.error(0), p_error);
        // The log is not emptied by this helper. A caller that has made a successful change must
        // clear it first, or the next refusal would fail on old events.
        EXPECT_TRUE(event_log().events.empty());
    }
};

TEST_F(AnimationKindsTest, KeyIndexChecksNameTheListOfEachKind) {
    // Indexed by track type: value, transform, method, bezier, audio, animation. The entries are
    // the size expressions as they appear in the error texts, and the last two kinds share one
    // spelling.
    const char *lists[] = { "vt->values.size()", "tt->transforms.size()", "mt->methods.size()",
                            "bt->values.size()", "at->values.size()",     "at->values.size()" };
    // track_remove_key spells the last three lists differently from the other functions, so it
    // needs its own table.
    const char *removed_lists[] = { "vt->values.size()", "tt->transforms.size()", "mt->methods.size()",
                                    "bz->values.size()", "ad->values.size()",     "an->values.size()" };
    for (int t = 0; t < 6; t++) {
        const std::string list = lists[t];
        // Every track has one key, so 1 is the first index past the end. The expectation inside
        // the lambda also checks the value returned on refusal, here -1.
        expect_refused("track_get_key_time", [&] { EXPECT_EQ(anim->track_get_key_time(t, 1), -1); },
                       "Index p_key_idx = 1 is out of bounds (" + list + " = 1).");
        // The negative index covers the lower bound; the other calls in this block cover the upper
        // one.
        expect_refused("track_set_key_time", [&] { anim->track_set_key_time(t, -1, 0.5f); },
                       "Index p_key_idx = -1 is out of bounds (" + list + " = 1).");
        expect_refused("track_get_key_value", [&] { EXPECT_EQ(anim->track_get_key_value(t, 1), Variant()); },
                       "Index p_key_idx = 1 is out of bounds (" + list + " = 1).");
        expect_refused("track_set_key_value", [&] { anim->track_set_key_value(t, 1, Variant()); },
                       "Index p_key_idx = 1 is out of bounds (" + list + " = 1).");
        expect_refused("track_remove_key", [&] { anim->track_remove_key(t, 1); },
                       "Index p_idx = 1 is out of bounds (" + std::string(removed_lists[t]) + " = 1).");
        // After five refused calls the key is still there and has not moved from time 0.
        EXPECT_EQ(anim->track_get_key_count(t), 1);
        EXPECT_EQ(anim->track_get_key_time(t, 0), 0.0f);
        // Value, transform and method tracks come first in the enum and are the kinds that store a
        // transition, so the comparison picks out exactly those three.
        if (t <= Animation::TYPE_METHOD) {
            expect_refused("track_get_key_transition", [&] { EXPECT_EQ(anim->track_get_key_transition(t, 1), -1); },
                           "Index p_key_idx = 1 is out of bounds (" + list + " = 1).");
            expect_refused("track_set_key_transition", [&] { anim->track_set_key_transition(t, 1, 2); },
                           "Index p_key_idx = 1 is out of bounds (" + list + " = 1).");
        } else {
            // No easing kept: any key index answers 1, and a write stores nothing but still announces.
            ReportCounter reports;
            EXPECT_EQ(anim->track_get_key_transition(t, 99), 1.0f);
            anim->track_set_key_transition(t, 99, 2);
            EXPECT_EQ(reports.count(), 0);
            EXPECT_EQ(event_log().events, (Events{ "changed" }));
            // Removes the "changed" entry, since expect_refused requires an empty log when the
            // loop reaches the next track.
            event_log().clear();
        }
    }
}

TEST_F(AnimationKindsTest, PerKindOperationsCheckTheTrackTheKindAndTheKey) {
    // Each row names the function expected in the report, a call that has to be refused, and the
    // complete message. The calls check their own fallback values too. In these texts a failed
    // condition also names the returned value when the function has one, while an index failure
    // does not.
    const struct {
        const char *function;
        std::function<void()> call;
        const char *error;
    } cases[] = {
        { "bezier_track_get_key_in_handle",
          [&] { EXPECT_EQ(anim->bezier_track_get_key_in_handle(Animation::TYPE_VALUE, 0), Vector2()); },
          "Condition \"t->type != TYPE_BEZIER\" is true. Returned: Vector2()" },
        { "bezier_track_get_key_value", [&] { EXPECT_EQ(anim->bezier_track_get_key_value(Animation::TYPE_BEZIER, 1), 0); },
          "Index p_index = 1 is out of bounds (bt->values.size() = 1)." },
        { "bezier_track_set_key_out_handle",
          [&] { anim->bezier_track_set_key_out_handle(Animation::TYPE_VALUE, 0, Vector2(1, 1)); },
          "Condition \"t->type != TYPE_BEZIER\" is true." },
        { "bezier_track_insert_key", [&] { EXPECT_EQ(anim->bezier_track_insert_key(9, 1, 1), -1); },
          "Index p_track = 9 is out of bounds (tracks.size() = 6)." },
        { "audio_track_get_key_stream",
          [&] { EXPECT_TRUE(anim->audio_track_get_key_stream(Animation::TYPE_METHOD, 0).is_null()); },
          "Condition \"t->type != TYPE_AUDIO\" is true. Returned: Ref<Resource>()" },
        { "audio_track_set_key_start_offset", [&] { anim->audio_track_set_key_start_offset(Animation::TYPE_AUDIO, 3, 1); },
          "Index p_key = 3 is out of bounds (at->values.size() = 1)." },
        { "audio_track_get_key_end_offset",
          [&] { EXPECT_EQ(anim->audio_track_get_key_end_offset(Animation::TYPE_AUDIO, -1), 0); },
          "Index p_key = -1 is out of bounds (at->values.size() = 1)." },
        { "audio_track_insert_key",
          [&] { EXPECT_EQ(anim->audio_track_insert_key(Animation::TYPE_ANIMATION, 1, Ref<Resource>()), -1); },
          "Condition \"t->type != TYPE_AUDIO\" is true. Returned: -1" },
        { "animation_track_get_key_animation",
          [&] { EXPECT_EQ(anim->animation_track_get_key_animation(Animation::TYPE_ANIMATION, 1), StringName()); },
          "Index p_key = 1 is out of bounds (at->values.size() = 1)." },
        { "animation_track_set_key_animation",
          [&] { anim->animation_track_set_key_animation(Animation::TYPE_BEZIER, 0, "x"); },
          "Condition \"t->type != TYPE_ANIMATION\" is true." },
        { "animation_track_insert_key",
          [&] { EXPECT_EQ(anim->animation_track_insert_key(Animation::TYPE_TRANSFORM, 1, "x"), -1); },
          "Condition \"t->type != TYPE_ANIMATION\" is true. Returned: -1" },
        { "transform_track_insert_key",
          [&] {
              // Refused insertions return -1, which cannot be mistaken for a key index.
              EXPECT_EQ(anim->transform_track_insert_key(Animation::TYPE_VALUE, 1, Vector3(), Quat(), Vector3()), -1);
          },
          "Condition \"t->type != TYPE_TRANSFORM\" is true. Returned: -1" },
        { "transform_track_interpolate",
          [&] {
              Vector3 loc, scale;
              Quat rot;
              EXPECT_EQ(anim->transform_track_interpolate(Animation::TYPE_VALUE, 0, &loc, &rot, &scale),
                        ERR_INVALID_PARAMETER);
          },
          "Condition \"t->type != TYPE_TRANSFORM\" is true. Returned: ERR_INVALID_PARAMETER" },
        { "method_track_get_params",
          [&] { EXPECT_EQ(anim->method_track_get_params(Animation::TYPE_METHOD, 1).size(), 0); },
          "Index p_key_idx = 1 is out of bounds (pm->methods.size() = 1)." },
        { "method_track_get_name",
          [&] { EXPECT_EQ(anim->method_track_get_name(Animation::TYPE_VALUE, 0), StringName()); },
          "Condition \"t->type != TYPE_METHOD\" is true. Returned: StringName()" },
        { "method_track_get_key_indices",
          [&] {
              List<int> out;
              // The list is passed empty and must stay empty: the kind is checked before anything
              // is added.
              anim->method_track_get_key_indices(Animation::TYPE_VALUE, 0.5f, 1, &out);
              EXPECT_TRUE(out.empty());
          },
          "Condition \"t->type != TYPE_METHOD\" is true." },
        { "value_track_get_key_indices",
          [&] {
              List<int> out;
              anim->value_track_get_key_indices(Animation::TYPE_METHOD, 0.5f, 1, &out);
              EXPECT_TRUE(out.empty());
          },
          "Condition \"t->type != TYPE_VALUE\" is true." },
        { "value_track_get_update_mode",
          [&] { EXPECT_EQ(anim->value_track_get_update_mode(Animation::TYPE_METHOD), Animation::UPDATE_CONTINUOUS); },
          "Condition \"t->type != TYPE_VALUE\" is true. Returned: UPDATE_CONTINUOUS" },
        { "value_track_set_update_mode",
          [&] { anim->value_track_set_update_mode(Animation::TYPE_VALUE, Animation::UpdateMode(4)); },
          "Index (int)p_mode = 4 is out of bounds (4 = 4)." },
    };
    // The last row passes an update mode of 4 where 0 to 3 are valid. Both numbers in its message
    // are 4 because the limit is itself written as a constant.
    for (const auto &c : cases) {
        expect_refused(c.function, c.call, c.error);
    }
    // The refused writes must have left the stored data alone: the offset is still 0, the handle
    // still zero and the animation name still "a".
    EXPECT_EQ(anim->audio_track_get_key_start_offset(Animation::TYPE_AUDIO, 0), 0.0f);
    EXPECT_EQ(anim->bezier_track_get_key_out_handle(Animation::TYPE_BEZIER, 0), Vector2());
    EXPECT_EQ(anim->animation_track_get_key_animation(Animation::TYPE_ANIMATION, 0), StringName("a"));
}

// -- Sampling and key windows -----------------------------------------------------------------------

class AnimationSamplingTest : public AnimationTest {
protected:
    // Index of the transform track, valid once SetUp has run.
    int transform = -1;
    void SetUp() override {
        AnimationTest::SetUp();
        // The keys lie at 0 and 1 with x going from 0 to 10. A length of 2 leaves a second after
        // the last key, which is the stretch the looping checks sample.
        anim->set_length(2);
        transform = anim->add_track(Animation::TYPE_TRANSFORM);
        (void)anim->transform_track_insert_key(transform, 0, Vector3(), Quat(), Vector3(1, 1, 1));
        (void)anim->transform_track_insert_key(transform, 1, Vector3(10, 0, 0), Quat(), Vector3(1, 1, 1));
    }
    // The location at p_time, or (-1, -1, -1) when there is none.
    Vector3 location(float p_time) const {
        Vector3 loc(-1, -1, -1);
        Quat rot;
        Vector3 scale;
        const Error err = anim->transform_track_interpolate(transform, p_time, &loc, &rot, &scale);
        // The marker is returned afresh on failure, so whatever the call may have written to loc
        // cannot pass for a result. Real locations in this fixture have x between 0 and 10.
        return err == OK ? loc : Vector3(-1, -1, -1);
    }
};

TEST_F(AnimationSamplingTest, TransformTracksWithAndWithoutLooping) {
    // Without looping, 0.5 is halfway between the keys and gives 5, any time after the last key
    // holds 10, and a time before the first key has no location at all.
    EXPECT_EQ(location(0.5f), Vector3(5, 0, 0));
    EXPECT_EQ(location(1.5f), Vector3(10, 0, 0));
    EXPECT_EQ(location(-0.5f), Vector3(-1, -1, -1));
    anim->set_loop(true);
    // Key 0 comes round again at time 2, so 1.5 is halfway from x = 10 back to x = 0.
    EXPECT_EQ(location(1.5f), Vector3(5, 0, 0)); // towards key 0 across the loop point
    // Without the wrap the last key holds until the end, as when not looping. A time before the
    // first key is different: while looping is on, it holds key 0 instead of failing.
    anim->track_set_interpolation_loop_wrap(transform, false);
    EXPECT_EQ(location(1.5f), Vector3(10, 0, 0));
    EXPECT_EQ(location(-0.5f), Vector3(0, 0, 0));
    anim->set_loop(false);
    anim->track_set_key_transition(transform, 0, 0); // holds key 0 until key 1
    // A linear transition would give x = 9 here.
    EXPECT_EQ(location(0.9f), Vector3(0, 0, 0));
}

TEST_F(AnimationSamplingTest, ValueTracksByUpdateModeAndInterpolation) {
    const int t = anim->add_track(Animation::TYPE_VALUE);
    // Set to 3 so that the fourth key still lies within the clip; the fixture's length is 2.
    anim->set_length(3);
    anim->track_insert_key(t, 0, 1);
    anim->track_insert_key(t, 1, 2.5f);
    anim->track_insert_key(t, 2, 3);
    anim->track_insert_key(t, 3, 4);
    // Halfway between 2.5 at time 1 and the integer 3 at time 2. Integers and reals mix without
    // falling back to the earlier key.
    EXPECT_EQ(anim->value_track_interpolate(t, 1.5f), Variant(2.75f));
    // Discrete tracks do not blend, so the same time yields the value of the key at 1.
    anim->value_track_set_update_mode(t, Animation::UPDATE_DISCRETE);
    EXPECT_EQ(anim->value_track_interpolate(t, 1.5f), Variant(2.5f));

    anim->value_track_set_update_mode(t, Animation::UPDATE_CONTINUOUS);
    // The cubic form also uses the keys outside the pair, here 1, 2.5, 3 and 4. The terms worked
    // out below come to 0.5 (5 + 1 - 0.625 + 0.1875) = 2.78125.
    anim->track_set_interpolation_type(t, Animation::INTERPOLATION_CUBIC);
    // 0.5 (2 x 2.5 + (3 - 1) 0.5 + (2 - 12.5 + 12 - 4) 0.25 + (-1 + 7.5 - 9 + 4) 0.125)
    EXPECT_EQ(anim->value_track_interpolate(t, 1.5f), Variant(2.78125f));
    // The string belongs to the outer neighbour at time 3, not to the pair around 1.5. Cubic
    // sampling still needs it, so the whole sample falls back to 2.5.
    anim->track_set_key_value(t, 3, "four"); // mixed types: the key at or before
    EXPECT_EQ(anim->value_track_interpolate(t, 1.5f), Variant(2.5f));
}

TEST_F(AnimationSamplingTest, NothingAtOrBeforeTheEnd) {
    anim->set_length(0.5f);
    // With key 0 gone, all three tracks have their single key at 1, beyond the length of 0.5.
    // Shortening the clip does not delete such keys, but sampling ignores them: the transform call
    // fails, the value is null and the bezier gives 0.
    anim->track_remove_key(transform, 0);
    const int v = anim->add_track(Animation::TYPE_VALUE);
    anim->track_insert_key(v, 1, 5);
    const int b = anim->add_track(Animation::TYPE_BEZIER);
    (void)anim->bezier_track_insert_key(b, 1, 5);
    EXPECT_EQ(location(0.2f), Vector3(-1, -1, -1));
    EXPECT_EQ(anim->value_track_interpolate(v, 0.2f), Variant());
    EXPECT_EQ(anim->bezier_track_interpolate(b, 0.2f), 0.0f);
}

TEST_F(AnimationSamplingTest, BezierCurves) {
    const int b = anim->add_track(Animation::TYPE_BEZIER);
    (void)anim->bezier_track_insert_key(b, 0, 0, Vector2(), Vector2(0.25f, 0));
    (void)anim->bezier_track_insert_key(b, 1, 1, Vector2(-0.25f, 0), Vector2());
    // The handles are relative to their keys and mirror each other, so the curve passes through
    // 0.5 at the middle. The tolerance is there because the curve is evaluated numerically.
    EXPECT_NEAR(anim->bezier_track_interpolate(b, 0.5f), 0.5f, 1e-4);
    // Outside the keys a bezier track holds its nearest end value. Before the first key this
    // differs from the transform track, which has no result there.
    EXPECT_EQ(anim->bezier_track_interpolate(b, 2.0f), 1.0f);
    EXPECT_EQ(anim->bezier_track_interpolate(b, -1.0f), 0.0f);
}

TEST_F(AnimationSamplingTest, KeyWindows) {
    anim->set_length(1);
    const int v = anim->add_track(Animation::TYPE_VALUE);
    // The times are used as values too, and the keys get the indices 0, 1 and 2.
    for (float time : { 0.0f, 0.5f, 1.0f }) {
        anim->track_insert_key(v, time, time);
    }
    // Both helpers pass a time and a delta, and the window reaches back from the time by the
    // delta. A new list for each call keeps the results apart.
    auto value_window = [&](float p_time, float p_delta) {
        List<int> out;
        anim->value_track_get_key_indices(v, p_time, p_delta, &out);
        return to_std(out);
    };
    auto range_window = [&](float p_time, float p_delta) {
        List<int> out;
        anim->track_get_key_indices_in_range(v, p_time, p_delta, &out);
        return to_std(out);
    };
    // The window runs from 0.5 to 1. Its start counts, and its end counts too because it is the
    // end of the clip.
    EXPECT_EQ(range_window(1.0f, 0.5f), (std::vector<int>{ 1, 2 }));
    // Away from the end of the clip the end is left out: 0 to 0.5 holds key 0 but not key 1.
    EXPECT_EQ(range_window(0.5f, 0.5f), (std::vector<int>{ 0 }));
    // With a delta of zero the value window still returns the key at that very time, while the
    // range window is empty.
    EXPECT_EQ(value_window(0.5f, 0), (std::vector<int>{ 1 }));
    EXPECT_EQ(range_window(0.5f, 0), (std::vector<int>{}));
    anim->set_loop(true);
    // The window starts at -0.1, which wraps to 0.9. The part from 0.9 to 1 gives key 2, then the
    // part from 0 to 0.1 gives key 0, in playing order.
    EXPECT_EQ(range_window(0.1f, 0.2f), (std::vector<int>{ 2, 0 }));
    // For value tracks a time equal to the length wraps to 0 when looping, so key 0 joins at the
    // end. The range window does not wrap there and stops at key 2.
    EXPECT_EQ(value_window(1.0f, 0.5f), (std::vector<int>{ 1, 2, 0 }));
    EXPECT_EQ(range_window(1.0f, 0.5f), (std::vector<int>{ 1, 2 }));
}

TEST_F(AnimationSamplingTest, AWindowEndingAtTheEndTakesAKeyJustPastIt) {
    // Value windows stretch the end by a thousandth, the others by a hundredth.
    anim->set_length(1);
    const int v = anim->add_track(Animation::TYPE_VALUE);
    const int m = anim->add_track(Animation::TYPE_METHOD);
    Dictionary call;
    call["method"] = "m";
    call["args"] = Array();
    // The second key lies past the length of 1 and is accepted all the same.
    for (float time : { 0.5f, 1.005f }) {
        anim->track_insert_key(v, time, time);
        anim->track_insert_key(m, time, call);
    }
    List<int> value, method, range;
    anim->value_track_get_key_indices(v, 1.0f, 0.5f, &value);
    anim->method_track_get_key_indices(m, 1.0f, 0.5f, &method);
    anim->track_get_key_indices_in_range(v, 1.0f, 0.5f, &range);
    // The value window ends at 1.001 and misses the key at 1.005. The other two end at 1.01 and
    // take it.
    EXPECT_EQ(to_std(value), (std::vector<int>{ 0 }));
    EXPECT_EQ(to_std(method), (std::vector<int>{ 0, 1 }));
    EXPECT_EQ(to_std(range), (std::vector<int>{ 0, 1 }));
}

// -- Stored properties -------------------------------------------------------------------------------

TEST_F(AnimationTest, TracksAreCreatedByTheirTypeOneAfterTheLast) {
    ASSERT_TRUE(store("tracks/0/type", "value"));
    EXPECT_TRUE(store("tracks/1/type", "value"));
    ReportCounter reports;
    // Only the next free index may create a track. With two tracks that is 2, so 3 is refused with
    // a report.
    EXPECT_FALSE(store("tracks/3/type", "value"));
    // A track keeps the type it was created with, and an unknown type name creates nothing. Both
    // are refused without a report, which is why one report is expected in all.
    EXPECT_FALSE(store("tracks/0/type", "method"));
    EXPECT_FALSE(store("tracks/2/type", "sound"));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Index track = 3 is out of bounds (tracks.size() = 2).");
    EXPECT_EQ(anim->get_track_count(), 2);
    EXPECT_EQ(anim->track_get_type(0), Animation::TYPE_VALUE);

    List<PropertyInfo> list;
    anim->get_property_list(&list);
    int tracked = 0;
    for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        if (String(E->get().name).begins_with("tracks/")) {
            EXPECT_EQ(E->get().usage, 1048581u);
            tracked++;
        }
    }
    // Both tracks are of the same kind and list seven properties each.
    EXPECT_EQ(tracked, 14);
}

TEST_F(AnimationTest, ValueKeyDataAndUpdateModes) {
    ASSERT_TRUE(store("tracks/0/type", "value"));
    Dictionary d;
    PoolRealArray times;
    times.push_back(0);
    times.push_back(0.5f);
    times.push_back(1);
    Array values;
    ASSERT_EQ(values.push_back(1), OK);
    ASSERT_EQ(values.push_back(2), OK);
    ASSERT_EQ(values.push_back(3), OK);
    d["times"] = times;
    d["values"] = values;
    // Without an "update" entry the older "cont" flag decides, and false means discrete.
    d["cont"] = false;
    ASSERT_TRUE(store("tracks/0/keys", d));
    EXPECT_EQ(anim->value_track_get_update_mode(0), Animation::UPDATE_DISCRETE);
    // An "update" entry takes precedence over "cont", which is still false in this dictionary. Its
    // number is limited to the valid modes: 7 becomes the highest, capture, and -1 further down
    // the lowest, continuous.
    d["update"] = 7;
    ASSERT_TRUE(store("tracks/0/key_values", d));
    EXPECT_EQ(anim->value_track_get_update_mode(0), Animation::UPDATE_CAPTURE);
    d["update"] = -1;
    ASSERT_TRUE(store("tracks/0/keys", d));
    EXPECT_EQ(anim->value_track_get_update_mode(0), Animation::UPDATE_CONTINUOUS);
    Variant unread;
    // "key_values" is accepted for writing in place of "keys", but it cannot be read back.
    EXPECT_FALSE(load("tracks/0/key_values", unread));

    // Two keys without transitions over three: the first two keep theirs.
    anim->track_set_key_transition(0, 1, 4.0f);
    Dictionary two;
    PoolRealArray two_times;
    two_times.push_back(0.1f);
    two_times.push_back(0.2f);
    Array two_values;
    ASSERT_EQ(two_values.push_back("a"), OK);
    ASSERT_EQ(two_values.push_back("b"), OK);
    two["times"] = two_times;
    two["values"] = two_values;
    // The track shrinks from three keys to two. Times and values are replaced, while the
    // transition of 4 set on key 1 stays because the data brings none.
    ASSERT_TRUE(store("tracks/0/keys", two));
    ASSERT_EQ(anim->track_get_key_count(0), 2);
    EXPECT_FLOAT_EQ(anim->track_get_key_transition(0, 1), 4.0f);

    // Empty data leaves the keys; transitions of the wrong size are refused before anything changes.
    Dictionary empty;
    empty["times"] = PoolRealArray();
    empty["values"] = Array();
    // Reported as taken although nothing was written; an empty dictionary is no way to clear a
    // value track.
    EXPECT_TRUE(store("tracks/0/keys", empty));
    EXPECT_EQ(anim->track_get_key_count(0), 2);
    PoolRealArray one;
    one.push_back(9);
    // d still has three times and three values, so a single transition does not match.
    d["transitions"] = one;
    ReportCounter reports;
    EXPECT_FALSE(store("tracks/0/keys", d));
    EXPECT_EQ(reports.error(0), "Condition \"transitions.size() != valcount\" is true. Returned: false");
    EXPECT_EQ(anim->track_get_key_count(0), 2);
    // The value "a" shows that the old keys are intact, not merely that their number is unchanged.
    EXPECT_EQ(anim->track_get_key_value(0, 0), Variant("a"));
}

TEST_F(AnimationTest, RefusedMethodDataKeepsTheKeys) {
    ASSERT_TRUE(store("tracks/0/type", "method"));
    Dictionary key;
    key["method"] = "jump";
    key["args"] = Array();
    anim->track_insert_key(0, 0.5f, key);
    ASSERT_EQ(anim->track_get_key_count(0), 1);

    Dictionary d;
    PoolRealArray times;
    times.push_back(0);
    d["times"] = times;
    // One time against no values: the sizes differ, so the write is refused before the existing
    // "jump" key is touched.
    d["values"] = Array();
    ReportCounter reports;
    EXPECT_FALSE(store("tracks/0/keys", d));
    EXPECT_EQ(reports.error(0), "Condition \"times.size() != values.size()\" is true. Returned: false");
    EXPECT_EQ(anim->track_get_key_count(0), 1);

    Dictionary bad;
    bad["method"] = "x";
    bad["args"] = 5;
    anim->track_insert_key(0, 1, bad);
    // The counter has been running since the refused write above, so this second report has index
    // 1.
    EXPECT_EQ(reports.error(1), "Condition \"!d.has(\"args\") || !is_array(d[\"args\"])\" is true.");
    Dictionary pooled;
    pooled["method"] = "y";
    // A pool array passes as an array for "args". This key is taken, which makes two together with
    // "jump"; the one with the number 5 was not.
    pooled["args"] = PoolStringArray();
    anim->track_insert_key(0, 1, pooled);
    EXPECT_EQ(anim->track_get_key_count(0), 2);
}

TEST_F(AnimationTest, DirectlyWrittenKeysAreSortedByTime) {
    ASSERT_TRUE(store("tracks/0/type", "transform"));
    PoolRealArray data;
    // Given in descending order on purpose, because stored data does not go through the sorted
    // insertion.
    for (float time : { 1.0f, 0.5f }) {
        // Twelve numbers for each key: time, transition, three for the location, four for the
        // rotation and three for the scale.
        const float key[12] = { time, 1, time, 0, 0, 0, 0, 0, 1, 1, 1, 1 };
        for (float v : key) {
            data.push_back(v);
        }
    }
    ASSERT_TRUE(store("tracks/0/keys", data));
    EXPECT_EQ(times(0), (std::vector<float>{ 0.5f, 1.0f }));
    // The lookup depends on sorted times. 0.7 lies between the keys at 0.5 and 1, so the answer is
    // index 0.
    EXPECT_EQ(anim->track_find_key(0, 0.7f), 0);

    ReportCounter reports;
    // Makes 25 numbers, which is not a multiple of twelve. The write is refused as a whole and
    // both keys stay.
    data.push_back(0);
    EXPECT_FALSE(store("tracks/0/keys", data));
    EXPECT_EQ(reports.error(0), "Condition \"vcount % 12\" is true. Returned: false");
    EXPECT_EQ(anim->track_get_key_count(0), 2);
    // An empty array has a valid size and clears the transform track, unlike the empty dictionary
    // on a value track.
    EXPECT_TRUE(store("tracks/0/keys", PoolRealArray()));
    EXPECT_EQ(anim->track_get_key_count(0), 0);
}

TEST_F(AnimationTest, KeyDataOfEveryKindRoundTrips) {
    Ref<Resource> stream;
    stream.instance();
    const int v = anim->add_track(Animation::TYPE_VALUE);
    // Most keys here carry values other than the defaults, such as this transition of 0.5, so that
    // anything lost on the way shows in the comparison.
    anim->track_insert_key(v, 0.25f, Vector2(1, 2), 0.5f);
    const int m = anim->add_track(Animation::TYPE_METHOD);
    Dictionary call;
    call["method"] = "hit";
    Array args;
    ASSERT_EQ(args.push_back(3), OK);
    call["args"] = args;
    anim->track_insert_key(m, 0.5f, call, 2);
    const int b = anim->add_track(Animation::TYPE_BEZIER);
    (void)anim->bezier_track_insert_key(b, 0.1f, 4, Vector2(-0.1f, 1), Vector2(0.2f, -1));
    const int a = anim->add_track(Animation::TYPE_AUDIO);
    (void)anim->audio_track_insert_key(a, 0.3f, stream, 0.1f, 0.2f);
    const int n = anim->add_track(Animation::TYPE_ANIMATION);
    (void)anim->animation_track_insert_key(n, 0.4f, "walk");
    const int t = anim->add_track(Animation::TYPE_TRANSFORM);
    (void)anim->transform_track_insert_key(t, 0.6f, Vector3(1, 2, 3), Quat(0, 0, 0, 1), Vector3(2, 2, 2));

    Ref<Animation> copy;
    copy.instance();
    List<PropertyInfo> list;
    anim->get_property_list(&list);
    // Writes the properties in the order they are listed. Writing a type creates the track, so it
    // has to come before the keys of the same track.
    for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        if (E->get().usage & PROPERTY_USAGE_STORAGE) {
            copy->set(E->get().name, anim->get(E->get().name));
        }
    }
    ASSERT_EQ(copy->get_track_count(), 6);
    for (int track = 0; track < 6; track++) {
        EXPECT_EQ(copy->track_get_type(track), anim->track_get_type(track));
        ASSERT_EQ(copy->track_get_key_count(track), 1) << track;
        EXPECT_EQ(copy->track_get_key_time(track, 0), anim->track_get_key_time(track, 0)) << track;
        // Dictionaries compare by identity: their text forms show the contents.
        EXPECT_EQ(text(copy->track_get_key_value(track, 0)), text(anim->track_get_key_value(track, 0))) << track;
        EXPECT_EQ(copy->track_get_key_transition(track, 0), anim->track_get_key_transition(track, 0)) << track;
    }
    // Compares references: the copy must point to the same stream object, not to a duplicate.
    EXPECT_EQ(copy->audio_track_get_key_stream(a, 0), stream);

    // Source and target are the same animation here. The copy is appended as track 6 with its key
    // data and its transition of 2.
    anim->copy_track(m, anim);
    ASSERT_EQ(anim->get_track_count(), 7);
    EXPECT_EQ(text(anim->track_get_key_value(6, 0)), text(anim->track_get_key_value(m, 0)));
    EXPECT_FLOAT_EQ(anim->track_get_key_transition(6, 0), 2.0f);
}

TEST_F(AnimationTest, AnIncompleteAudioClipIsDropped) {
    ASSERT_TRUE(store("tracks/0/type", "audio"));
    Dictionary d;
    PoolRealArray clip_times;
    clip_times.push_back(0.1f);
    clip_times.push_back(0.2f);
    Array clips;
    Dictionary lacking;
    lacking["start_offset"] = 0;
    lacking["end_offset"] = 0;
    // Dictionaries share their contents on assignment, so without duplicate() adding "stream"
    // would complete the lacking one too.
    Dictionary whole = lacking.duplicate();
    // The entry has to be present but may be null.
    whole["stream"] = Variant();
    ASSERT_EQ(clips.push_back(lacking), OK);
    ASSERT_EQ(clips.push_back(whole), OK);
    d["times"] = clip_times;
    d["clips"] = clips;
    // The write succeeds although one clip is skipped. The remaining clip keeps its own time, 0.2,
    // rather than moving to that of the dropped one.
    ASSERT_TRUE(store("tracks/0/keys", d));
    EXPECT_EQ(times(0), (std::vector<float>{ 0.2f }));
}

} // namespace
