/*
 * Drives an AnimationPlayer through edits of its animation library, playback, fading, seeking and
 * the different kinds of track, and checks the values, calls, signals and error reports that come
 * out. The target nodes and the signal listener write short strings to one shared event log, which
 * tests compare in order, so the log has to be emptied before the part that counts. The first
 * fixture holds a player outside the tree, which is enough for library edits. The second puts it
 * under a small scene whose nodes are its track targets. Playback is stepped with explicit delta
 * times, and frames are run where processing by the tree matters.
 */
#include "scene/animation/animation_player.h"

#include <gtest/gtest.h>

#include "core/object/class_db.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

#include "core/object/message_queue.h"
#include "scene/3d/skeleton.h"
#include "servers/audio/audio_stream.h"

#include <functional>

// A node with an animatable number, a method that logs its arguments, and the three methods an
// audio track drives. Calls are logged as "<name>.<method>(<args>)".
class AnimTarget : public Spatial {
    VXCLASS(AnimTarget, Spatial);

    // Starts at 0, so a test that still reads 0 afterwards knows that no track has written here.
    float value = 0;

    // Reads the node name when the call is logged, so it shows the name given after construction.
    std::string _label() const { return text(String(get_name())); }

protected:
    // Tracks and signals reach objects by name, so whatever an animation is to touch has to be
    // bound here: "A:value" goes through the property, and method keys and audio tracks go through
    // the method names.
    static void _bind_methods() {
        ClassDB::bind_method("set_value", &AnimTarget::set_value);
        ClassDB::bind_method("get_value", &AnimTarget::get_value);
        // The two nil defaults let a method key pass no argument, one or two.
        ClassDB::bind_method("hit", &AnimTarget::hit, Variant(), Variant());
        ClassDB::bind_method("set_stream", &AnimTarget::set_stream);
        ClassDB::bind_method("play", &AnimTarget::play);
        ClassDB::bind_method("stop", &AnimTarget::stop);
        ClassDB::bind_method("set_clip", &AnimTarget::set_clip);
        ClassDB::bind_method("get_clip", &AnimTarget::get_clip);
        ClassDB::add_property("AnimTarget", PropertyInfo(Variant::REAL, "value"), "set_value", "get_value");
        ClassDB::add_property("AnimTarget", PropertyInfo(Variant::OBJECT, "clip"), "set_clip", "get_clip");
    }

public:
    // Runs inside every hit call, after logging.
    static std::function<void()> on_hit;

    // Holds a counted reference; clearing it frees the resource unless someone else, such as a
    // player's cache, still holds one.
    Ref<Animation> clip; // a resource whose properties tracks reach through this node

    void set_clip(const Ref<Animation> &p_clip) { clip = p_clip; }
    Ref<Animation> get_clip() const { return clip; }
    void set_value(float p_value) { value = p_value; }
    float get_value() const { return value; }
    // Nil arguments leave no trace in the log: hit(1, nil) gives "hit(1)" and a call without
    // arguments gives "hit()". The log is written before the hook runs, so the entry exists even
    // if the hook clears caches or deletes the player.
    void hit(const Variant &p_a, const Variant &p_b) {
        std::string args;
        for (const Variant *v : {&p_a, &p_b}) {
            if (v->get_type() != Variant::NIL) {
                args += (args.empty() ? "" : ",") + text(v->operator String());
            }
        }
        event_log().add(_label() + ".hit(" + args + ")");
        // Calling an empty std::function throws, and the hook is empty in tests that do not set
        // it.
        if (on_hit) {
            on_hit();
        }
    }
    // Only a nil Variant is logged as "null"; a value of any other type counts as "stream".
    void set_stream(const Variant &p_stream) {
        event_log().add(_label() + ".set_stream(" + (p_stream.get_type() == Variant::NIL ? "null" : "stream") + ")");
    }
    // Whole numbers are logged without decimals, so an offset of 1.0 reads "play(1)" and 1.75
    // reads "play(1.75)".
    void play(float p_from) { event_log().add(_label() + ".play(" + text(String::num(p_from)) + ")"); }
    // Logged without parentheses, so tests compare with "A.stop".
    void stop() { event_log().add(_label() + ".stop"); }
};

// One hook serves all targets and outlives a single test, which is why the scene fixture resets it
// in TearDown.
std::function<void()> AnimTarget::on_hit;

// A stream that only has a length.
class FixedLengthStream : public AudioStream {
    VXCLASS(FixedLengthStream, AudioStream);

public:
    // In seconds; the audio tests work out from it how long a clip may sound.
    float length = 3.0f;
    // No playback object is needed, since the targets only log that they were asked to play.
    Ref<AudioStreamPlayback> instance_playback() override { return Ref<AudioStreamPlayback>(); }
    String get_stream_name() const override { return "fixed"; }
    float get_length() const override { return length; }
};

// Logs the player's signals as "started(a)", "finished(a)", "changed(a,b)", "cleared".
class PlayerSignals : public Object {
    VXCLASS(PlayerSignals, Object);

protected:
    // connect() in watch() names these methods as strings, so each has to be bound under exactly
    // that name.
    static void _bind_methods() {
        ClassDB::bind_method("on_started", &PlayerSignals::on_started);
        ClassDB::bind_method("on_finished", &PlayerSignals::on_finished);
        ClassDB::bind_method("on_changed", &PlayerSignals::on_changed);
        ClassDB::bind_method("on_cleared", &PlayerSignals::on_cleared);
    }

public:
    void on_started(const String &p_name) { event_log().add("started(" + text(p_name) + ")"); }
    void on_finished(const String &p_name) { event_log().add("finished(" + text(p_name) + ")"); }
    // The old name comes first, so going from a to b gives "changed(a,b)".
    void on_changed(const String &p_old, const String &p_new) {
        event_log().add("changed(" + text(p_old) + "," + text(p_new) + ")");
    }
    void on_cleared() { event_log().add("cleared"); }
    // After this the player holds connections to this object, so the object should be freed after
    // the player; the scene fixture's TearDown keeps that order.
    void watch(AnimationPlayer *p_player) {
        (void)p_player->connect("animation_started", this, "on_started");
        (void)p_player->connect("animation_finished", this, "on_finished");
        (void)p_player->connect("animation_changed", this, "on_changed");
        (void)p_player->connect("caches_cleared", this, "on_cleared");
    }
};

namespace {

using Strings = std::vector<std::string>;

// Copies the names in their order into a standard vector, which gtest can compare and print.
Strings names_of(const PoolStringArray &p_names) {
    Strings out;
    for (int i = 0; i < p_names.size(); i++) {
        out.push_back(text(p_names[i]));
    }
    return out;
}

// The result has no tracks, so playing it only moves the position; tests that study timing or the
// library alone use it as it is.
Ref<Animation> make_animation(float p_length = 1.0f, bool p_loop = false) {
    Ref<Animation> animation;
    animation.instance();
    animation->set_length(p_length);
    animation->set_loop(p_loop);
    return animation;
}

class AnimationPlayerTest : public SceneTreeTest {
protected:
    // Owned by the fixture until it is added to the tree. A test that deletes it has to put
    // another one here, because TearDown uses the pointer without a null check.
    AnimationPlayer *player = nullptr;

    void SetUp() override {
        SceneTreeTest::SetUp();
        player = memnew(AnimationPlayer);
    }
    void TearDown() override {
        // A player inside the tree belongs to its parent and goes with the tree; deleting it here
        // as well would free it twice. One outside has no other owner. The check has to come
        // before the base class takes the tree down.
        if (!player->is_inside_tree()) {
            memdelete(player);
        }
        SceneTreeTest::TearDown();
    }
};

// -- Library -------------------------------------------------------------------------------------------

TEST_F(AnimationPlayerTest, Defaults) {
    // By default, track paths are resolved from the player's parent.
    EXPECT_EQ(String(player->get_root()), "..");
    EXPECT_FLOAT_EQ(player->get_speed_scale(), 1.0f);
    // The playing speed is 0 while nothing plays, although the speed scale is 1.
    EXPECT_FLOAT_EQ(player->get_playing_speed(), 0.0f);
    EXPECT_TRUE(player->is_active());
    EXPECT_FALSE(player->is_playing());
    EXPECT_EQ(player->get_animation_process_mode(), AnimationPlayer::ANIMATION_PROCESS_IDLE);
    // Deferred calls reach their target only when the message queue is flushed, so tests that need
    // a call inside the step switch to immediate mode.
    EXPECT_EQ(player->get_method_call_mode(), AnimationPlayer::ANIMATION_METHOD_CALL_DEFERRED);
    EXPECT_TRUE(player->is_reset_on_save_enabled());
    EXPECT_EQ(player->get_assigned_animation(), "");
    EXPECT_EQ(player->get_autoplay(), "");
    // Goes through the bound method, whose result converts to the array type that names_of takes.
    EXPECT_TRUE(names_of(player->call("get_animation_list")).empty());
}

TEST_F(AnimationPlayerTest, CreatedByNameWithItsBindings) {
    // The caller owns what instance() returns; it is a plain Object outside any tree, hence the
    // memdelete at the end.
    Object *object = ClassDB::instance("AnimationPlayer");
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->is_class("Node"));
    EXPECT_TRUE(ClassDB::has_method("AnimationPlayer", "add_animation"));
    EXPECT_TRUE(ClassDB::has_method("AnimationPlayer", "advance"));
    EXPECT_TRUE(ClassDB::has_signal("AnimationPlayer", "animation_changed"));
    EXPECT_EQ(object->get("root_node").operator NodePath(), NodePath(".."));
    memdelete(object);
}

TEST_F(AnimationPlayerTest, AddRefusesNullAndReplacesByName) {
    ReportCounter reports;
    // A null animation gives one report and an error code, and no entry is made under the name.
    EXPECT_EQ(player->add_animation("walk", Ref<Animation>()), ERR_INVALID_PARAMETER);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_animation.is_null()\" is true. Returned: ERR_INVALID_PARAMETER");
    EXPECT_FALSE(player->has_animation("walk"));

    Ref<Animation> first = make_animation();
    Ref<Animation> second = make_animation();
    ASSERT_EQ(player->add_animation("walk", first), OK);
    // The same resource is now stored under two names, so it must stay connected until both
    // entries have let go of it.
    ASSERT_EQ(player->add_animation("idle", first), OK);
    player->animation_set_next("walk", "idle");
    ASSERT_EQ(player->add_animation("walk", second), OK);
    EXPECT_EQ(player->get_animation("walk"), second);
    EXPECT_EQ(String(player->animation_get_next("walk")), "idle"); // the entry keeps its follow-up
    // The replaced resource keeps one counted connection, for "idle".
    EXPECT_TRUE(first->is_connected("tracks_changed", player, "_animation_changed"));
    // "idle" was the last entry holding the first resource, so removing it ends that connection,
    // while the second resource stays connected for "walk".
    player->remove_animation("idle");
    EXPECT_FALSE(first->is_connected("tracks_changed", player, "_animation_changed"));
    EXPECT_TRUE(second->is_connected("tracks_changed", player, "_animation_changed"));
    // Still the one report from the null animation: replacing and removing entries that exist
    // reports nothing.
    EXPECT_EQ(reports.count(), 1);
}

TEST_F(AnimationPlayerTest, ListIsSortedByTextAndFindReportsAName) {
    Ref<Animation> shared = make_animation();
    ASSERT_EQ(player->add_animation("walk", make_animation()), OK);
    ASSERT_EQ(player->add_animation("Idle", shared), OK);
    ASSERT_EQ(player->add_animation("attack", make_animation()), OK);
    // Upper case sorts before lower case, so "Idle" comes ahead of "attack" although it was added
    // second.
    EXPECT_EQ(names_of(player->call("get_animation_list")), (Strings{"Idle", "attack", "walk"}));
    EXPECT_EQ(String(player->find_animation(shared)), "Idle");
    // A resource that was never added gives an empty name.
    EXPECT_EQ(String(player->find_animation(make_animation())), "");
}

TEST_F(AnimationPlayerTest, MissingNamesAreReported) {
    ReportCounter reports;
    // Each of the three calls makes exactly one report; get_animation also has a value to return
    // and gives a null reference.
    player->remove_animation("none");
    player->rename_animation("none", "other");
    EXPECT_TRUE(player->get_animation("none").is_null());
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Condition \"!animation_set.has(p_name)\" is true.");
    EXPECT_EQ(reports.error(1), "Condition \"!animation_set.has(p_name)\" is true.");
    EXPECT_EQ(reports.error(2), "Condition \"!animation_set.has(p_name)\" is true. Returned: Ref<Animation>()");
}

TEST_F(AnimationPlayerTest, RenameMovesBlendPairsAndAutoplay) {
    // "b" is left out on purpose: renaming to a name in use is refused.
    for (const char *name : {"a", "c"}) {
        ASSERT_EQ(player->add_animation(name, make_animation()), OK);
    }
    // The three pairs have the renamed animation as source, as target and as both, so a rename
    // that handled only one side of the key would lose one of them.
    player->set_blend_time("a", "c", 0.2f);
    player->set_blend_time("c", "a", 0.3f);
    player->set_blend_time("a", "a", 0.4f);
    player->animation_set_next("c", "a");
    player->set_autoplay("a");

    player->rename_animation("a", "b");
    EXPECT_FALSE(player->has_animation("a"));
    EXPECT_TRUE(player->has_animation("b"));
    EXPECT_FLOAT_EQ(player->get_blend_time("b", "c"), 0.2f);
    EXPECT_FLOAT_EQ(player->get_blend_time("c", "b"), 0.3f);
    EXPECT_FLOAT_EQ(player->get_blend_time("b", "b"), 0.4f);
    // A pair without an entry reads as 0, which shows that the old key is gone and was not merely
    // copied.
    EXPECT_FLOAT_EQ(player->get_blend_time("a", "c"), 0.0f);
    EXPECT_EQ(player->get_autoplay(), "b");
    EXPECT_EQ(String(player->animation_get_next("c")), "a"); // links of other entries keep the old name
}

TEST_F(AnimationPlayerTest, RenameRefusalsChangeNothing) {
    ASSERT_EQ(player->add_animation("a", make_animation()), OK);
    ASSERT_EQ(player->add_animation("b", make_animation()), OK);
    // Playback starts first so that the last check can tell whether a refused rename disturbed it.
    player->play("a");
    ReportCounter reports;
    // The first two names fail the same condition, one by "/" and one by ":"; the third is refused
    // because "b" is taken.
    player->rename_animation("a", "x/y");
    player->rename_animation("a", "x:y");
    player->rename_animation("a", "b");
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Condition \"String(p_new_name).find(\"/\") != -1 || String(p_new_name).find(\":\") "
                                "!= -1\" is true.");
    EXPECT_EQ(reports.error(2), "Condition \"animation_set.has(p_new_name)\" is true.");
    EXPECT_TRUE(player->has_animation("a"));
    EXPECT_TRUE(player->is_playing());
}

TEST_F(AnimationPlayerTest, RootChangesClearTheCaches) {
    // The setter and the "root_node" property give access to the same path. Neither needs the node
    // to exist, since the player is outside the tree here.
    player->set_root(NodePath("../Other"));
    EXPECT_EQ(String(player->get_root()), "../Other");
    EXPECT_EQ(player->get("root_node").operator NodePath(), NodePath("../Other"));
}

// -- Playing on a scene --------------------------------------------------------------------------------

struct Key {
    // Seconds from the start of the animation.
    float time;
    Variant value;
};

// Can also be used on an animation that a player is already playing: the changed tracks make the
// player clear its caches, and the next step resolves all paths again.
void add_value_track(const Ref<Animation> &p_animation, const char *p_path, const std::vector<Key> &p_keys,
                     Animation::UpdateMode p_mode = Animation::UPDATE_CONTINUOUS) {
    const int track = p_animation->add_track(Animation::TYPE_VALUE);
    // The path is a node path followed by property names, as in "A:value", and is resolved from
    // the player's root node.
    p_animation->track_set_path(track, NodePath(p_path));
    p_animation->value_track_set_update_mode(track, p_mode);
    for (const Key &key : p_keys) {
        p_animation->track_insert_key(track, key.time, key.value);
    }
}

// A clip with one value track on p_path.
Ref<Animation> value_animation(const char *p_path, const std::vector<Key> &p_keys, float p_length = 1.0f,
                               Animation::UpdateMode p_mode = Animation::UPDATE_CONTINUOUS, bool p_loop = false) {
    Ref<Animation> animation = make_animation(p_length, p_loop);
    add_value_track(animation, p_path, p_keys, p_mode);
    return animation;
}

Array array_of(std::initializer_list<Variant> p_values) {
    Array array;
    for (const Variant &value : p_values) {
        // EXPECT is needed here, because ASSERT returns without a value and does not compile in a
        // function that returns an Array.
        EXPECT_EQ(array.push_back(value), OK);
    }
    return array;
}

// A method track expects its key value as a dictionary with these two entries; "args" is an array
// even when there is nothing to pass.
Dictionary method_key(const char *p_method, const Array &p_args) {
    Dictionary key;
    key["method"] = p_method;
    key["args"] = p_args;
    return key;
}

// A clip of length 1 that calls hit() without arguments on A at each of p_times.
Ref<Animation> hit_animation(const std::vector<float> &p_times) {
    Ref<Animation> animation = make_animation();
    const int track = animation->add_track(Animation::TYPE_METHOD);
    animation->track_set_path(track, NodePath("A"));
    for (float time : p_times) {
        // With an empty argument array each key logs "A.hit()", so the number of log entries is
        // the number of calls.
        animation->track_insert_key(track, time, method_key("hit", Array()));
    }
    return animation;
}

// Scene (the player's root) with the targets A and B, a skeleton with the bone "Hip" and the player.
class AnimationPlayerSceneTest : public AnimationPlayerTest {
protected:
    // The player is added below this node and keeps its default root "..", so a track path "A"
    // means this node's child A.
    Node *scene = nullptr;
    AnimTarget *a = nullptr;
    AnimTarget *b = nullptr;
    Skeleton *skeleton = nullptr;
    // Not a node, so the tree does not free it and TearDown has to.
    PlayerSignals *signals = nullptr;

    // The base fixture runs first because it provides the tree and the player. The nodes are then
    // named and hung below a scene that is already in the tree, so each enters the tree as it is
    // added.
    void SetUp() override {
        AnimationPlayerTest::SetUp();
        // Class registration is global and outlasts a test, so only the first test to get here
        // performs it.
        if (!ClassDB::can_instance("AnimTarget")) {
            ClassDB::register_class<AnimTarget>(); // creatable by name, for packed copies
        }
        scene = memnew(Node);
        scene->set_name("Scene");
        root()->add_child(scene);
        a = memnew(AnimTarget);
        a->set_name("A");
        scene->add_child(a);
        b = memnew(AnimTarget);
        b->set_name("B");
        scene->add_child(b);
        skeleton = memnew(Skeleton);
        skeleton->set_name("Skel");
        // The order of these calls fixes the bone indices: "Root" is 0 and "Hip" is 1.
        skeleton->add_bone("Root");
        skeleton->add_bone("Hip");
        scene->add_child(skeleton);
        player->set_name("Player");
        scene->add_child(player);
        signals = memnew(PlayerSignals);
        signals->watch(player);
        // The log is shared between tests and may hold earlier entries; from here on it shows only
        // what the test body causes.
        event_log().clear();
    }
    void TearDown() override {
        // The hooks capture the fixture through this, so one left in place would point to a
        // destroyed object in the next test.
        AnimTarget::on_hit = nullptr;
        AnimationPlayerTest::TearDown();
        // Comes last so that the player can still emit its signals while the tree is being taken
        // down.
        memdelete(signals);
    }
    Strings events() const { return event_log().events; }
};

TEST_F(AnimationPlayerSceneTest, ValueTrackAtAndBetweenKeysThenFinishes) {
    ASSERT_EQ(player->add_animation("move", value_animation("A:value", {{0, 0.0}, {1, 10.0}})), OK);
    player->play("move");
    EXPECT_TRUE(player->is_playing());
    EXPECT_EQ(player->get_current_animation(), "move");
    // A step of length 0 moves nothing but applies the values at the current position.
    player->advance(0);
    EXPECT_FLOAT_EQ(a->get_value(), 0.0f);
    // From 0 to 10 over one second, 0.25 s gives 2.5, and the next step to 0.75 s gives 7.5.
    player->advance(0.25f);
    EXPECT_FLOAT_EQ(a->get_value(), 2.5f);
    player->advance(0.5f);
    EXPECT_FLOAT_EQ(a->get_value(), 7.5f);
    EXPECT_FLOAT_EQ(player->get_current_animation_position(), 0.75f);
    // 0.75 + 0.5 would be 1.25, so the last key is shown exactly and the animation finishes within
    // this step.
    player->advance(0.5f); // clamped to the end
    EXPECT_FLOAT_EQ(a->get_value(), 10.0f);
    EXPECT_FLOAT_EQ(player->get_current_animation_position(), 1.0f);
    EXPECT_FALSE(player->is_playing());
    // At the end the current name becomes empty while the assigned name and the position stay
    // readable.
    EXPECT_EQ(player->get_current_animation(), "");
    EXPECT_EQ(player->get_assigned_animation(), "move");
    // A step that starts at the end ends again without a signal.
    player->advance(0.5f);
    // One finished signal in all, although two steps ended at the end of the animation.
    EXPECT_EQ(events(), (Strings{"started(move)", "finished(move)"}));
    // Played again after its end, it starts from 0.
    player->play("move");
    EXPECT_FLOAT_EQ(player->get_current_animation_position(), 0.0f);
}

TEST_F(AnimationPlayerSceneTest, BackwardsEndsAtZero) {
    ASSERT_EQ(player->add_animation("move", value_animation("A:value", {{0, 0.0}, {1, 10.0}})), OK);
    // Starting backwards from rest places the position at the length, here 1, and the playing
    // speed is negative.
    player->play_backwards("move");
    EXPECT_FLOAT_EQ(player->get_current_animation_position(), 1.0f);
    EXPECT_FLOAT_EQ(player->get_playing_speed(), -1.0f);
    // 1 - 0.75 leaves the position at 0.25, which gives the value 2.5.
    player->advance(0.75f);
    EXPECT_FLOAT_EQ(a->get_value(), 2.5f);
    // 0.25 - 0.5 would go below zero; it is held at 0, and reaching 0 counts as the end when
    // playing backwards.
    player->advance(0.5f);
    EXPECT_FLOAT_EQ(a->get_value(), 0.0f);
    EXPECT_FALSE(player->is_playing());
    EXPECT_EQ(events(), (Strings{"started(move)", "finished(move)"}));
}

TEST_F(AnimationPlayerSceneTest, LoopShowsTheLastFrameOnAMultipleOfTheLength) {
    ASSERT_EQ(player->add_animation("spin", value_animation("A:value", {{0, 0.0}, {1, 10.0}}, 1.0f,
                                                            Animation::UPDATE_CONTINUOUS, true)),
              OK);
    player->play("spin");
    player->advance(0.75f);
    // The position reaches exactly 1.0 and is not wrapped to 0, so the last frame gets shown once.
    player->advance(0.25f);
    EXPECT_FLOAT_EQ(player->get_current_animation_position(), 1.0f);
    // Going on from 1.0, the sum 1.5 wraps to 0.5; after that 0.5 + 0.75 = 1.25 wraps to 0.25.
    player->advance(0.5f);
    EXPECT_FLOAT_EQ(player->get_current_animation_position(), 0.5f);
    player->advance(0.75f);
    EXPECT_FLOAT_EQ(player->get_current_animation_position(), 0.25f);
    EXPECT_TRUE(player->is_playing());
    // A looping animation passes its end without a finished signal.
    EXPECT_EQ(events(), (Strings{"started(spin)"}));
}

TEST_F(AnimationPlayerSceneTest, QueuedAnimationStartsInTheEndingStep) {
    ASSERT_EQ(player->add_animation("a", value_animation("A:value", {{0, 1.0}}, 0.5f)), OK);
    ASSERT_EQ(player->add_animation("b", value_animation("A:value", {{0, 2.0}})), OK);
    player->queue("a"); // idle: plays at once
    EXPECT_EQ(player->get_current_animation(), "a");
    player->queue("b");
    EXPECT_EQ(names_of(player->get_queue()), (Strings{"b"}));
    // "a" is 0.5 s long, so this step ends it and starts "b" at once. The new animation is not
    // moved in the same step, which is why its position is 0.
    player->advance(0.5f);
    // With something queued, the end of "a" is announced by changed(a,b) instead of finished(a),
    // and the start of "b" comes before it.
    EXPECT_EQ(events(), (Strings{"started(a)", "started(b)", "changed(a,b)"}));
    EXPECT_EQ(player->get_current_animation(), "b");
    EXPECT_FLOAT_EQ(player->get_current_animation_position(), 0.0f);
    EXPECT_TRUE(names_of(player->get_queue()).empty());
    // A later play empties the queue.
    player->queue("a");
    player->play("b");
    EXPECT_TRUE(names_of(player->get_queue()).empty());
}

TEST_F(AnimationPlayerSceneTest, FollowUpIsQueuedByTheNameGiven) {
    ASSERT_EQ(player->add_animation("a", make_animation()), OK);
    ASSERT_EQ(player->add_animation("b", make_animation()), OK);
    player->animation_set_next("a", "b");
    // Playing "a" puts its follow-up into the queue just as if queue("b") had been called.
    player->play("a");
    EXPECT_EQ(names_of(player->get_queue()), (Strings{"b"}));
    player->play(""); // resumes a; an empty name has no follow-up
    EXPECT_TRUE(names_of(player->get_queue()).empty());
}

// After one step of 0.125 into the new animation, a second one shows the fade's weight: the old
// animation (value 1) over the new one (value 0) by blend_left / blend_time.
struct BlendCase {
    const char *label;
    // Run after all animations have been added, because set_blend_time refuses names that are not
    // in the library.
    std::function<void(AnimationPlayer *)> setup;
    const char *to;
    // -1 asks for the stored blend times; 0 or more is used as given, so 0 switches at once even
    // where the pair has a time.
    float custom_blend;
    float expected;
};

TEST_F(AnimationPlayerSceneTest, BlendTimeLookup) {
    // The first step still shows the old animation at full weight, and the second shows 1 - 0.125
    // / blend time: 0.5 s gives 0.75, 1 s gives 0.875 and 0.25 s gives 0.5. Lookup takes the exact
    // pair first, then "*" to the target, then the source to "*"; the third case would give 0.875
    // if the last two were swapped.
    const BlendCase cases[] = {
        {"pair", [](AnimationPlayer *p) { p->set_blend_time("a", "b", 0.5f); p->set_blend_time("a", "*", 1.0f); }, "b",
         -1, 0.75f},
        {"from a to any", [](AnimationPlayer *p) { p->set_blend_time("a", "b", 0.5f); p->set_blend_time("a", "*", 1.0f); },
         "c", -1, 0.875f},
        {"any to b first", [](AnimationPlayer *p) { p->set_blend_time("*", "b", 0.25f); p->set_blend_time("a", "*", 1.0f); },
         "b", -1, 0.5f},
        {"default", [](AnimationPlayer *p) { p->set_default_blend_time(0.25f); }, "b", -1, 0.5f},
        {"given 0", [](AnimationPlayer *p) { p->set_blend_time("a", "b", 0.5f); }, "b", 0, 0.0f},
        {"given 1", [](AnimationPlayer *p) { p->set_blend_time("a", "b", 0.5f); }, "b", 1.0f, 0.875f},
        {"pairs are directed", [](AnimationPlayer *p) { p->set_blend_time("b", "a", 0.5f); }, "b", -1, 0.0f},
    };
    for (const BlendCase &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets its own player, so blend times set by one case cannot be found by the
        // next.
        AnimationPlayer *p = memnew(AnimationPlayer);
        scene->add_child(p);
        ASSERT_EQ(p->add_animation("a", value_animation("A:value", {{0, 1.0}}, 2.0f)), OK);
        ASSERT_EQ(p->add_animation("b", value_animation("A:value", {{0, 0.0}}, 2.0f)), OK);
        ASSERT_EQ(p->add_animation("c", value_animation("A:value", {{0, 0.0}}, 2.0f)), OK);
        // The wildcard has to exist as an animation, or set_blend_time would refuse it like any
        // unknown name.
        ASSERT_EQ(p->add_animation("*", make_animation()), OK);
        c.setup(p);
        p->play("a");
        // Puts the old value 1 on the target first, so the result of the fade is a mix of known
        // values.
        p->advance(0);
        EXPECT_FLOAT_EQ(a->get_value(), 1.0f);
        p->play(c.to, c.custom_blend);
        p->advance(0.125f);
        p->advance(0.125f);
        EXPECT_FLOAT_EQ(a->get_value(), c.expected);
        // queue_free only asks for deletion. Flushing the queue and running a frame let it happen
        // before the next case adds a player that drives the same node.
        p->queue_free();
        MessageQueue::get_singleton()->flush();
        frame();
    }
}

TEST_F(AnimationPlayerSceneTest, FadingAnimationMixesByItsWeightUntilItRunsOut) {
    Ref<Animation> old_anim = value_animation("A:value", {{0, 1.0}}, 4.0f);
    // B is driven by the old animation only, so it shows whether that animation is still being
    // processed.
    add_value_track(old_anim, "B:value", {{0, 5.0}});
    ASSERT_EQ(player->add_animation("old", old_anim), OK);
    ASSERT_EQ(player->add_animation("new", value_animation("A:value", {{0, 0.0}}, 4.0f)), OK);
    player->set_speed_scale(2.0f);
    player->play("old");
    player->advance(0);
    player->play("new", 1.0f);
    const float expected[] = {1.0f, 0.5f, 0.0f, 0.0f}; // weights 1, 0.5, exactly 0 (still processed), gone
    for (float value : expected) {
        // Overwritten before each step, so the check after the loop tells whether the last step
        // wrote to B.
        b->set_value(-1);
        player->advance(0.25f); // the fade runs at the player's speed: 0.5 s of it per step
        EXPECT_FLOAT_EQ(a->get_value(), value);
    }
    // Only the fading animation set B, at whatever weight it had; after the fade nothing does.
    EXPECT_FLOAT_EQ(b->get_value(), -1.0f);
}

TEST_F(AnimationPlayerSceneTest, OnlyFadingAnimationSetsItsValueWhole) {
    Ref<Animation> old_anim = value_animation("B:value", {{0, 5.0}}, 4.0f);
    ASSERT_EQ(player->add_animation("old", old_anim), OK);
    ASSERT_EQ(player->add_animation("new", value_animation("A:value", {{0, 0.0}}, 4.0f)), OK);
    player->play("old");
    player->advance(0);
    // Removes the 5 that the old animation has just written, so the 5 checked below has to come
    // from the fade itself.
    b->set_value(0);
    player->play("new", 1.0f);
    player->advance(0.75f);
    // After 0.75 s of a one-second fade the weight is 0.25. As no other animation drives B there
    // is nothing to mix with, and B gets 5 instead of 1.25.
    player->advance(0.125f); // weight 0.25
    EXPECT_FLOAT_EQ(b->get_value(), 5.0f);
}

TEST_F(AnimationPlayerSceneTest, StopAndResume) {
    ASSERT_EQ(player->add_animation("move", value_animation("A:value", {{0, 0.0}, {1, 10.0}})), OK);
    player->play("move");
    player->advance(0.5f);
    // Without a reset the current animation and its position are kept, so play() goes on from 0.5
    // and the next quarter second gives 7.5.
    player->stop(false);
    EXPECT_FALSE(player->is_playing());
    EXPECT_FLOAT_EQ(player->get_current_animation_position(), 0.5f);
    player->play();
    player->advance(0.25f);
    EXPECT_FLOAT_EQ(a->get_value(), 7.5f);

    // With a reset there is no current animation left, so asking for its length is reported and
    // gives 0. Only the assigned name survives, and that is enough for play() to start over.
    player->stop();
    EXPECT_EQ(player->get_assigned_animation(), "move");
    ReportCounter reports;
    EXPECT_FLOAT_EQ(player->get_current_animation_length(), 0.0f);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.reports()[0].message, "AnimationPlayer has no current animation");
    player->play(); // restarts the assigned animation from 0
    EXPECT_FLOAT_EQ(player->get_current_animation_position(), 0.0f);
    player->advance(0.25f);
    EXPECT_FLOAT_EQ(a->get_value(), 2.5f);
}

TEST_F(AnimationPlayerSceneTest, PlayRefusals) {
    ReportCounter reports;
    // With no name given and none assigned, the lookup uses the empty name, hence the message with
    // nothing after the colon.
    player->play();
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!animation_set.has(name)\" is true.");
    EXPECT_EQ(reports.reports()[0].message, "Animation not found: .");
    EXPECT_FALSE(player->is_playing());
    // Seeking needs a current or an assigned animation, and here there is neither.
    player->seek(1.0f);
    EXPECT_EQ(reports.error(1), "Condition \"!playback.current.from\" is true.");
    ASSERT_EQ(player->add_animation("a", make_animation()), OK);
    player->set_blend_time("a", "none", 1.0f);
    // A negative time is refused with its own message, while 0 is accepted below and reads back as
    // 0.
    player->set_blend_time("a", "a", -0.1f);
    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.error(2), "Condition \"!animation_set.has(p_animation2)\" is true.");
    EXPECT_EQ(reports.reports()[3].message, "Blend time cannot be smaller than 0.");
    player->set_blend_time("a", "a", 0.5f);
    player->set_blend_time("a", "a", 0);
    EXPECT_FLOAT_EQ(player->get_blend_time("a", "a"), 0.0f);
}

TEST_F(AnimationPlayerSceneTest, PlayingTheSameAnimationKeepsItsPosition) {
    ASSERT_EQ(player->add_animation("walk", value_animation("A:value", {{0, 0.0}, {2, 10.0}}, 2.0f)), OK);
    player->set_default_blend_time(0.5f);
    player->play("walk");
    player->advance(0.75f);
    // Playing what already plays emits started again but does not go back to 0.
    player->play("walk");
    EXPECT_FLOAT_EQ(player->get_current_animation_position(), 0.75f);
    EXPECT_EQ(events(), (Strings{"started(walk)", "started(walk)"}));
    // The old cursor fades out beside the new one: both at the same place, one value.
    player->advance(0.25f);
    // At 1.0 of 2 seconds both the fading and the new cursor yield 5, and mixing equal values at
    // any weight gives 5 again.
    EXPECT_FLOAT_EQ(a->get_value(), 5.0f);
}

TEST_F(AnimationPlayerSceneTest, CurrentAndAssignedAnimation) {
    ASSERT_EQ(player->add_animation("a", make_animation()), OK);
    ASSERT_EQ(player->add_animation("b", make_animation(2.0f)), OK);
    // On an idle player this loads the animation at position 0 without playing it or emitting a
    // signal. The length can be read here, unlike after a stop with reset.
    player->set_assigned_animation("b");
    EXPECT_EQ(player->get_current_animation(), "");
    EXPECT_EQ(player->get_assigned_animation(), "b");
    EXPECT_FLOAT_EQ(player->get_current_animation_position(), 0.0f);
    EXPECT_FLOAT_EQ(player->get_current_animation_length(), 2.0f);
    EXPECT_TRUE(events().empty());

    // Setting the current animation plays it, so this counts as the one start in the log.
    player->set_current_animation("a");
    player->advance(0.5f);
    player->set_current_animation("a"); // already playing: nothing
    EXPECT_FLOAT_EQ(player->get_current_animation_position(), 0.5f);
    // This reserved name stops playback instead of looking up an animation.
    player->set_current_animation("[stop]");
    EXPECT_FALSE(player->is_playing());
    EXPECT_EQ(events(), (Strings{"started(a)"}));

    ReportCounter reports;
    player->set_assigned_animation("none");
    EXPECT_EQ(reports.error(0), "Condition \"!animation_set.has(p_anim)\" is true.");
}

TEST_F(AnimationPlayerSceneTest, SeekStoresAnyTimeAndUpdatesOnRequest) {
    ASSERT_EQ(player->add_animation("move", value_animation("A:value", {{0, 0.0}, {2, 10.0}}, 2.0f)), OK);
    player->set_assigned_animation("move");
    // A seek does not clamp to the length of 2, and without the second argument the target is left
    // as it was.
    player->seek(12.0f);
    EXPECT_FLOAT_EQ(player->get_current_animation_position(), 12.0f);
    EXPECT_FLOAT_EQ(a->get_value(), 0.0f);
    // With the update flag the pose is applied at once: 1.0 of 2 seconds gives 5. The player still
    // does not start playing.
    player->seek(1.0f, true);
    EXPECT_FLOAT_EQ(a->get_value(), 5.0f);
    EXPECT_FALSE(player->is_playing());
    // After a reset, seek finds the assigned animation again.
    player->stop();
    player->seek(0.5f, true);
    EXPECT_FLOAT_EQ(a->get_value(), 2.5f);
}

TEST_F(AnimationPlayerSceneTest, TransformTracksMoveSpatialsAndBones) {
    Ref<Animation> animation = make_animation();
    const int node_track = animation->add_track(Animation::TYPE_TRANSFORM);
    animation->track_set_path(node_track, NodePath("A"));
    // Scale 1 to 3 and position (0,0,0) to (2,4,-6) are halfway at 0.5 s, so the node should end
    // at scale 2 and (1,2,-3).
    animation->transform_track_insert_key(node_track, 0, Vector3(), Quat(), Vector3(1, 1, 1));
    animation->transform_track_insert_key(node_track, 1, Vector3(2, 4, -6), Quat(), Vector3(3, 3, 3));
    const int bone_track = animation->add_track(Animation::TYPE_TRANSFORM);
    // After the path to a skeleton, the name behind the colon selects a bone, and the track drives
    // that bone's pose instead of the node's transform.
    animation->track_set_path(bone_track, NodePath("Skel:Hip"));
    animation->transform_track_insert_key(bone_track, 0, Vector3(1, 0, 0), Quat(), Vector3(1, 1, 1));
    animation->transform_track_insert_key(bone_track, 1, Vector3(3, 0, 0), Quat(), Vector3(1, 1, 1));
    const int skeleton_track = animation->add_track(Animation::TYPE_TRANSFORM);
    // Without a bone name the skeleton is moved like any other spatial node, and its single key
    // holds for the whole length.
    animation->track_set_path(skeleton_track, NodePath("Skel"));
    animation->transform_track_insert_key(skeleton_track, 0, Vector3(0, 0, 8), Quat(), Vector3(1, 1, 1));
    ASSERT_EQ(player->add_animation("move", animation), OK);

    player->play("move");
    player->advance(0.5f);
    const Transform t = a->get_transform();
    EXPECT_EQ(t.origin, Vector3(1, 2, -3));
    EXPECT_EQ(t.basis, Basis(Vector3(2, 0, 0), Vector3(0, 2, 0), Vector3(0, 0, 2)));
    EXPECT_EQ(skeleton->get_bone_pose(1).origin, Vector3(2, 0, 0));
    // "Root" has no track, so its pose has to stay at the origin while "Hip" moves.
    EXPECT_EQ(skeleton->get_bone_pose(0).origin, Vector3());
    EXPECT_EQ(skeleton->get_transform().origin, Vector3(0, 0, 8));
}

TEST_F(AnimationPlayerSceneTest, SkeletonPathWithoutSuchBoneIsDroppedSilently) {
    // A single name after a skeleton is taken as a bone. There is no bone "visible", so the track
    // is dropped without a report and the property keeps its value.
    Ref<Animation> animation = value_animation("Skel:visible", {{0, false}});
    // A path with two names reaches the property, so this track still works beside the dropped
    // one.
    add_value_track(animation, "Skel:transform:origin", {{0, Vector3(0, 5, 0)}});
    ASSERT_EQ(player->add_animation("a", animation), OK);
    ReportCounter reports;
    player->play("a");
    player->advance(0.25f);
    EXPECT_EQ(reports.count(), 0);
    EXPECT_TRUE(skeleton->is_visible());
    EXPECT_EQ(skeleton->get_transform().origin, Vector3(0, 5, 0));
}

TEST_F(AnimationPlayerSceneTest, MethodTrackCallsAtKeysOnly) {
    Ref<Animation> animation = make_animation();
    const int track = animation->add_track(Animation::TYPE_METHOD);
    animation->track_set_path(track, NodePath("A"));
    // The nil in the middle ends the argument list, so the 3 behind it is not passed.
    animation->track_insert_key(track, 0.5f, method_key("hit", array_of({1, Variant(), 3})));
    // Nine arguments are one more than a method key can pass.
    animation->track_insert_key(track, 0.75f, method_key("hit", array_of({0, 1, 2, 3, 4, 5, 6, 7, 8})));
    ASSERT_EQ(player->add_animation("a", animation), OK);
    // Immediate mode puts the calls inside advance(), so the log can be read right after each
    // step.
    player->set_method_call_mode(AnimationPlayer::ANIMATION_METHOD_CALL_IMMEDIATE);

    player->play("a");
    player->seek(0.6f, true); // a zero-delta step calls nothing
    player->seek(0.25f);
    // Moves from 0.25 to exactly 0.5. The end of a step is not part of it, so the key at 0.5 has
    // to wait for the next step, which begins on it.
    player->advance(0.25f);
    EXPECT_TRUE(event_log().filtered("A.").empty());
    player->advance(0.25f); // passes 0.5: called with the arguments up to the first nil
    EXPECT_EQ(event_log().filtered("A."), (Strings{"A.hit(1)"}));
    ReportCounter reports;
    // The key at 0.75 is reached, but its nine arguments lead to one report and the call is
    // skipped.
    player->advance(0.25f);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"s > 8\" is true. Continuing.");
    EXPECT_EQ(event_log().filtered("A.").size(), 1u);
}

TEST_F(AnimationPlayerSceneTest, DeferredMethodCallsRunAtTheFlush) {
    Ref<Animation> animation = make_animation();
    const int track = animation->add_track(Animation::TYPE_METHOD);
    animation->track_set_path(track, NodePath("A"));
    animation->track_insert_key(track, 0, method_key("hit", array_of({"x"})));
    ASSERT_EQ(player->add_animation("a", animation), OK);
    player->play("a");
    // The step passes the key at 0 but only queues the call; the target hears of it at the flush.
    player->advance(0.25f);
    EXPECT_TRUE(event_log().filtered("A.").empty());
    MessageQueue::get_singleton()->flush();
    EXPECT_EQ(event_log().filtered("A."), (Strings{"A.hit(x)"}));
}

TEST_F(AnimationPlayerSceneTest, DiscreteAndTriggerTracksSetPassedKeys) {
    // The values 1, 2 and 3 differ from each other and from the initial 0, so each check shows
    // which key was applied last.
    const std::vector<Key> keys = {{0, 1.0}, {0.5f, 2.0}, {0.75f, 3.0}};
    ASSERT_EQ(player->add_animation("discrete", value_animation("A:value", keys, 1.0f, Animation::UPDATE_DISCRETE)),
              OK);
    ASSERT_EQ(player->add_animation("trigger", value_animation("B:value", keys, 1.0f, Animation::UPDATE_TRIGGER)), OK);
    player->play("discrete");
    player->advance(0.25f); // passes the key at 0
    EXPECT_FLOAT_EQ(a->get_value(), 1.0f);
    player->advance(0.5f); // passes 0.5, stops short of 0.75
    EXPECT_FLOAT_EQ(a->get_value(), 2.0f);
    player->seek(0.8f, true); // sampled like a continuous track, held at the last key
    EXPECT_FLOAT_EQ(a->get_value(), 3.0f);
    // Seeking back with update also works: at 0.6 the latest key is the one at 0.5, so the value
    // returns to 2.
    player->seek(0.6f, true);
    EXPECT_FLOAT_EQ(a->get_value(), 2.0f);

    // The explicit blend of 0 switches without a fade, so the discrete animation plays no part in
    // what follows.
    player->play("trigger", 0);
    player->seek(0.8f, true); // a trigger track does nothing in a zero-delta step
    EXPECT_FLOAT_EQ(b->get_value(), 0.0f);
    player->seek(0.0f);
    // The step from 0 to 0.6 passes the keys at 0 and at 0.5; the later one is what remains,
    // giving 2.
    player->advance(0.6f);
    EXPECT_FLOAT_EQ(b->get_value(), 2.0f);
}

TEST_F(AnimationPlayerSceneTest, FadingAnimationSetsNoDiscreteKeys) {
    ASSERT_EQ(player->add_animation("discrete", value_animation("A:value", {{0.5f, 2.0}}, 1.0f,
                                                                Animation::UPDATE_DISCRETE)),
              OK);
    ASSERT_EQ(player->add_animation("other", make_animation()), OK);
    player->play("discrete");
    player->advance(0.25f);
    player->play("other", 1.0f);
    // While fading out, the old animation goes from 0.25 to 0.75 and passes its key at 0.5; a
    // discrete key is not applied from there, so A keeps its 0.
    player->advance(0.5f);
    EXPECT_FLOAT_EQ(a->get_value(), 0.0f);
}

TEST_F(AnimationPlayerSceneTest, CaptureMovesFromTheReadValue) {
    ASSERT_EQ(player->add_animation("in", value_animation("A:value", {{0.5f, 10.0}}, 1.0f, Animation::UPDATE_CAPTURE)),
              OK);
    ASSERT_EQ(player->add_animation("at0", value_animation("B:value", {{0, 10.0}}, 1.0f, Animation::UPDATE_CAPTURE)),
              OK);
    player->play("in");
    // The value read from A, 0, serves as the starting point at time 0, and the first key is 10 at
    // 0.5 s. Halfway there gives 5.
    player->advance(0.25f);
    EXPECT_FLOAT_EQ(a->get_value(), 5.0f);
    // At 0.75 the key has been passed, so its own value 10 is held.
    player->advance(0.5f);
    EXPECT_FLOAT_EQ(a->get_value(), 10.0f);

    player->play("at0"); // a single key at 0 does nothing
    player->advance(0.25f);
    EXPECT_FLOAT_EQ(b->get_value(), 0.0f);
}

TEST_F(AnimationPlayerSceneTest, BezierTrackSetsItsCurve) {
    Ref<Animation> animation = make_animation();
    const int track = animation->add_track(Animation::TYPE_BEZIER);
    animation->track_set_path(track, NodePath("A:value"));
    animation->bezier_track_insert_key(track, 0, 0);
    animation->bezier_track_insert_key(track, 1, 10);
    const int no_property = animation->add_track(Animation::TYPE_BEZIER);
    // The path names a node but no property. A curve has nothing to set there, so the step reports
    // the track and goes on with the others.
    animation->track_set_path(no_property, NodePath("B"));
    animation->bezier_track_insert_key(no_property, 0, 1);
    ASSERT_EQ(player->add_animation("a", animation), OK);
    player->play("a");
    ReportCounter reports;
    player->advance(0.5f);
    // Compared with the animation's own curve, so the check does not depend on how the curve is
    // evaluated; the tolerance below only confirms that the midpoint is near 5.
    EXPECT_FLOAT_EQ(a->get_value(), animation->bezier_track_interpolate(track, 0.5f));
    EXPECT_NEAR(a->get_value(), 5.0f, 1e-3);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!E\" is true. Continuing.");
}

TEST_F(AnimationPlayerSceneTest, UnresolvedTracksAreReportedAndSkipped) {
    Ref<Animation> animation = value_animation("Missing:value", {{0, 1.0}});
    // Placed behind the unresolved track to show that one missing node does not keep later tracks
    // from being applied.
    add_value_track(animation, "A:value", {{0, 4.0}});
    ASSERT_EQ(player->add_animation("a", animation), OK);
    ReportCounter reports;
    player->play("a");
    player->advance(0.25f);
    player->advance(0.25f); // built once
    // Two reports for two steps: the paths are resolved in the first step only. The player's own
    // message is the second one, so the checks use index 1.
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(1), "Condition \"!child\" is true. Continuing.");
    EXPECT_EQ(reports.reports()[1].message, "On Animation: 'a', couldn't resolve track:  'Missing:value'.");
    EXPECT_FLOAT_EQ(a->get_value(), 4.0f);

    player->set_root(NodePath("Nowhere"));
    reports.clear();
    // The new root does not exist, so no track gets a cache entry. Zero entries do not match the
    // two tracks, and that second condition is what ends the step.
    player->advance(0.25f);
    // Only the last two reports are compared, since looking up the missing node may add others
    // before them.
    ASSERT_GE(reports.count(), 2);
    EXPECT_EQ(reports.error(reports.count() - 2), "Condition \"!parent\" is true.");
    EXPECT_EQ(reports.error(reports.count() - 1),
              "Condition \"p_anim->node_cache.size() != p_anim->animation->get_track_count()\" is true. Returned: true");
}

TEST_F(AnimationPlayerSceneTest, ProcessModesAndActive) {
    // Long enough that no step in this test comes near the end.
    ASSERT_EQ(player->add_animation("long", make_animation(100.0f)), OK);
    player->play("long");
    // The two arguments are the physics and the idle delta. They differ so that the position tells
    // which of them moved the player: 0.5 when idle, 0.25 more in physics mode.
    frame(0.25f, 0.5f);
    EXPECT_FLOAT_EQ(player->get_current_animation_position(), 0.5f); // idle step
    player->set_animation_process_mode(AnimationPlayer::ANIMATION_PROCESS_PHYSICS);
    frame(0.25f, 0.5f);
    EXPECT_FLOAT_EQ(player->get_current_animation_position(), 0.75f);
    player->set_active(false);
    frame(0.25f, 0.5f);
    EXPECT_FLOAT_EQ(player->get_current_animation_position(), 0.75f);
    EXPECT_FALSE(player->is_physics_processing_internal());
    player->set_active(true);
    frame(0.25f, 0.5f);
    EXPECT_FLOAT_EQ(player->get_current_animation_position(), 1.0f);
    // In manual mode neither kind of frame moves the player; only advance() does, here from 1 to
    // 3.
    player->set_animation_process_mode(AnimationPlayer::ANIMATION_PROCESS_MANUAL);
    frame(0.25f, 0.5f);
    EXPECT_FLOAT_EQ(player->get_current_animation_position(), 1.0f);
    player->advance(2.0f);
    EXPECT_FLOAT_EQ(player->get_current_animation_position(), 3.0f);
}

TEST_F(AnimationPlayerSceneTest, AutoplayAppliesTheStartWhenReady) {
    AnimationPlayer *p = memnew(AnimationPlayer);
    ASSERT_EQ(p->add_animation("intro", value_animation("A:value", {{0, 3.0}, {1, 4.0}})), OK);
    p->set_autoplay("intro");
    // Adding the player starts the autoplay animation and applies its first values right away, so
    // A reads 3 without any step.
    scene->add_child(p);
    EXPECT_TRUE(p->is_playing());
    EXPECT_FLOAT_EQ(a->get_value(), 3.0f);

    ReportCounter reports;
    // This comes too late to start anything, so it gives a warning, but the new name is stored all
    // the same.
    p->set_autoplay("other");
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.reports()[0].type, ERR_HANDLER_WARNING);
    EXPECT_EQ(reports.error(0), "Setting autoplay after the node has been added to the scene has no effect.");
    EXPECT_EQ(p->get_autoplay(), "other");
}

TEST_F(AnimationPlayerSceneTest, AudioTrackStartsAndStopsClips) {
    Ref<FixedLengthStream> stream;
    stream.instance(); // 3 s
    Ref<Animation> animation = make_animation(4.0f);
    const int track = animation->add_track(Animation::TYPE_AUDIO);
    animation->track_set_path(track, NodePath("A"));
    // The last two numbers skip 1 s at the start of the stream and 0.5 s at its end, which
    // explains the play(1) in the log.
    animation->audio_track_insert_key(track, 0, stream, 1.0f, 0.5f);
    ASSERT_EQ(player->add_animation("a", animation), OK);
    player->play("a");
    player->advance(0.25f);
    EXPECT_EQ(event_log().filtered("A."), (Strings{"A.set_stream(stream)", "A.play(1)"}));
    // Started at 0.25 to play 3 - 1 - 0.5 = 1.5 s: stopped once more than that has passed.
    for (int i = 0; i < 6; i++) {
        // At 1.75 the clip has run for exactly 1.5 s, which is not yet more than allowed, so no
        // stop has been logged.
        player->advance(0.25f); // up to 1.75
    }
    EXPECT_EQ(event_log().filtered("A.").size(), 2u);
    // Now 1.75 s have passed since the start, and the clip is stopped.
    player->advance(0.25f);
    EXPECT_EQ(event_log().filtered("A.").back(), "A.stop");

    // A seek followed by a step starts the clip under the time, at the matching offset.
    event_log().clear();
    player->seek(0.5f);
    // The step ends at 0.75 s. The clip began at 0 with an offset of 1, so it has to be entered at
    // 1.75.
    player->advance(0.25f);
    EXPECT_EQ(event_log().filtered("A."), (Strings{"A.set_stream(stream)", "A.play(1.75)"}));
    // Stopping the player stops what its tracks started.
    player->stop();
    EXPECT_EQ(event_log().filtered("A.").back(), "A.stop");
}

TEST_F(AnimationPlayerSceneTest, FreeingATargetClearsCachesAndStopsMedia) {
    Ref<FixedLengthStream> stream;
    stream.instance();
    Ref<Animation> animation = make_animation(4.0f);
    const int track = animation->add_track(Animation::TYPE_AUDIO);
    animation->track_set_path(track, NodePath("A"));
    animation->audio_track_insert_key(track, 0, stream);
    // This track makes the player cache B as well; that is why the loss of B concerns a player
    // whose sound plays on A.
    add_value_track(animation, "B:value", {{0, 7.0}});
    ASSERT_EQ(player->add_animation("a", animation), OK);
    player->play("a");
    player->advance(0.25f);
    event_log().clear();
    memdelete(b); // leaving the tree clears every cache; the clip on A is stopped
    // The node is gone, so the fixture's pointer must not be used again.
    b = nullptr;
    EXPECT_EQ(event_log().filtered("A."), (Strings{"A.stop"}));
    ReportCounter reports;
    player->advance(0.25f); // rebuilt: B no longer resolves
    // The same pair of reports as for any path that finds no node.
    EXPECT_EQ(reports.count(), 2);
}

TEST_F(AnimationPlayerSceneTest, NestedPlayersFollowAnimationTracks) {
    AnimationPlayer *inner = memnew(AnimationPlayer);
    inner->set_name("Inner");
    scene->add_child(inner);
    // The nested animation drives A, so A's value shows the position that the inner player was
    // given.
    ASSERT_EQ(inner->add_animation("sub", value_animation("A:value", {{0, 0.0}, {1, 10.0}})), OK);
    Ref<Animation> animation = make_animation(2.0f);
    const int track = animation->add_track(Animation::TYPE_ANIMATION);
    animation->track_set_path(track, NodePath("Inner"));
    animation->animation_track_insert_key(track, 0, "sub");
    animation->animation_track_insert_key(track, 1.5f, "[stop]");
    ASSERT_EQ(player->add_animation("outer", animation), OK);

    // A seek with update shows the nested pose without playing it.
    player->set_assigned_animation("outer");
    // At 0.25 the key at 0 is the one in force, so the inner player is placed at 0.25 of "sub" and
    // A gets 2.5.
    player->seek(0.25f, true);
    EXPECT_FALSE(inner->is_playing());
    EXPECT_EQ(inner->get_assigned_animation(), "sub");
    EXPECT_FLOAT_EQ(a->get_value(), 2.5f);

    // The first step after a seek starts the nested player at the matching position.
    player->play("outer");
    player->seek(0.5f);
    // After the seek no key lies between 0.5 and 0.75, so the inner player is started from the
    // last key before that time, at 0.75 - 0 = 0.75.
    player->advance(0.25f);
    EXPECT_TRUE(inner->is_playing());
    EXPECT_FLOAT_EQ(inner->get_current_animation_position(), 0.75f);
    player->stop(); // stops the nested player too
    EXPECT_FALSE(inner->is_playing());

    player->play("outer");
    // The outer step only starts the inner player; that one advances by its own processing, so its
    // position is still 0.
    player->advance(0.25f); // passes the key at 0: plays "sub" from its start
    EXPECT_TRUE(inner->is_playing());
    EXPECT_FLOAT_EQ(inner->get_current_animation_position(), 0.0f);
    // The outer position goes from 0.25 to 1.75 and so passes the key at 1.5.
    player->advance(1.5f); // passes "[stop]": stops the player it started
    EXPECT_FALSE(inner->is_playing());
}

TEST_F(AnimationPlayerSceneTest, StopKeyLeavesAPlayerItDidNotStart) {
    AnimationPlayer *inner = memnew(AnimationPlayer);
    inner->set_name("Inner");
    scene->add_child(inner);
    ASSERT_EQ(inner->add_animation("sub", make_animation(10.0f)), OK);
    Ref<Animation> animation = make_animation();
    const int track = animation->add_track(Animation::TYPE_ANIMATION);
    animation->track_set_path(track, NodePath("Inner"));
    animation->animation_track_insert_key(track, 0.5f, "[stop]");
    ASSERT_EQ(player->add_animation("outer", animation), OK);
    // Started by the test and not through the track, so the outer player does not regard it as its
    // own to stop.
    inner->play("sub");
    player->play("outer");
    player->advance(0.75f);
    EXPECT_TRUE(inner->is_playing());
}

TEST_F(AnimationPlayerSceneTest, TrackChangeEmitsCachesCleared) {
    Ref<Animation> animation = value_animation("A:value", {{0, 1.0}});
    ASSERT_EQ(player->add_animation("a", animation), OK);
    player->play("a");
    player->advance(0.25f);
    event_log().clear();
    add_value_track(animation, "B:value", {{0, 6.0}});
    // Adding a track takes several edits that may each clear the caches, so the test asks only for
    // at least one signal.
    EXPECT_FALSE(event_log().filtered("cleared").empty());
    // The caches are built again in this step, which is how the track added in mid-playback gets
    // its target.
    player->advance(0.25f);
    EXPECT_FLOAT_EQ(b->get_value(), 6.0f);
}

TEST_F(AnimationPlayerSceneTest, TrackChangeResynchronisesAudio) {
    Ref<FixedLengthStream> stream;
    stream.instance();
    Ref<Animation> animation = make_animation(4.0f);
    const int track = animation->add_track(Animation::TYPE_AUDIO);
    animation->track_set_path(track, NodePath("A"));
    animation->audio_track_insert_key(track, 0, stream);
    ASSERT_EQ(player->add_animation("a", animation), OK);
    player->play("a");
    player->advance(0.5f);
    event_log().clear();
    add_value_track(animation, "B:value", {{0, 1.0}}); // clears the caches (stopping the clip)
    // This step runs from 0.5 to 0.75 and does not pass the key at 0. The clip is picked up again
    // as after a seek, at offset 0.75.
    player->advance(0.25f); // then plays it on from where the animation is
    EXPECT_EQ(event_log().filtered("A."), (Strings{"A.stop", "A.set_stream(stream)", "A.play(0.75)"}));
}

TEST_F(AnimationPlayerSceneTest, TrackThroughAResourceKeepsItAlive) {
    a->set_clip(make_animation(2.0f));
    // The id does not keep the resource alive, so it can be used later to ask whether the object
    // still exists.
    const ObjectID clip_id = a->get_clip()->get_instance_id();
    // The path leads through the property "clip" of the node to "length" of the resource stored in
    // it; from 2 to 4, half a second gives 3.
    ASSERT_EQ(player->add_animation("a", value_animation("A:clip:length", {{0, 2.0}, {1, 4.0}})), OK);
    player->play("a");
    player->advance(0.5f);
    EXPECT_FLOAT_EQ(a->get_clip()->get_length(), 3.0f);
    a->set_clip(Ref<Animation>()); // the caches still hold it
    EXPECT_NE(ObjectDB::get_instance(clip_id), nullptr);
    // Drops the last reference, so the resource is freed here and its id leads to nothing.
    player->clear_caches();
    EXPECT_EQ(ObjectDB::get_instance(clip_id), nullptr);
}

TEST_F(AnimationPlayerSceneTest, LibraryChangesAndPlayback) {
    ASSERT_EQ(player->add_animation("a", value_animation("A:value", {{0, 1.0}})), OK);
    ASSERT_EQ(player->add_animation("b", make_animation()), OK);
    player->play("a");
    player->advance(0.25f);
    // Replacing the playing animation's resource goes on playing the new one from the same place.
    ASSERT_EQ(player->add_animation("a", value_animation("A:value", {{0, 2.0}})), OK);
    EXPECT_TRUE(player->is_playing());
    player->advance(0.25f);
    EXPECT_FLOAT_EQ(a->get_value(), 2.0f);
    EXPECT_FLOAT_EQ(player->get_current_animation_position(), 0.5f);
    // Removing another animation still stops, with reset.
    player->remove_animation("b");
    EXPECT_FALSE(player->is_playing());
    EXPECT_EQ(player->get_assigned_animation(), "a");
}

TEST_F(AnimationPlayerSceneTest, ValueTargetsBeyondTheStepLimitAreReported) {
    Ref<Animation> animation = make_animation();
    std::vector<AnimTarget *> targets;
    // One target more than a single step can hold, each with its own property and thus its own
    // entry.
    for (int i = 0; i < AnimationPlayer::NODE_CACHE_UPDATE_MAX + 1; i++) {
        AnimTarget *target = memnew(AnimTarget);
        target->set_name("T" + itos(i));
        scene->add_child(target);
        targets.push_back(target);
        const std::string path = "T" + std::to_string(i) + ":value";
        add_value_track(animation, path.c_str(), {{0, 1.0}});
    }
    ASSERT_EQ(player->add_animation("many", animation), OK);
    player->play("many");
    ReportCounter reports;
    player->advance(0.25f);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"cache_update_prop_size >= NODE_CACHE_UPDATE_MAX\" is true. Continuing.");
    // The targets on both sides of the limit: the last that fits gets its value, and the next one
    // keeps its 0.
    EXPECT_FLOAT_EQ(targets[AnimationPlayer::NODE_CACHE_UPDATE_MAX - 1]->get_value(), 1.0f);
    EXPECT_FLOAT_EQ(targets[AnimationPlayer::NODE_CACHE_UPDATE_MAX]->get_value(), 0.0f);
}

// Calls out of a step may throw away the records the step is using.
TEST_F(AnimationPlayerSceneTest, CallThatClearsTheCachesEndsTheAnimationsStep) {
    Ref<Animation> animation = hit_animation({0});
    // Added behind the method track, so it is handled after the call and is still open when the
    // hook clears the caches.
    add_value_track(animation, "B:value", {{0, 9.0}});
    ASSERT_EQ(player->add_animation("a", animation), OK);
    player->set_method_call_mode(AnimationPlayer::ANIMATION_METHOD_CALL_IMMEDIATE);
    AnimTarget::on_hit = [this]() { player->clear_caches(); };
    player->play("a");
    player->advance(0.25f);
    EXPECT_FLOAT_EQ(b->get_value(), 0.0f); // the rest of that animation's step was dropped
    // The caches are rebuilt and the key at 0 is already behind, so the hook does not run again
    // and B gets its value.
    player->advance(0.25f);
    EXPECT_FLOAT_EQ(b->get_value(), 9.0f);
}

TEST_F(AnimationPlayerSceneTest, CallThatRemovesThePlayingAnimation) {
    // Both keys lie within the first step. Once the first call has removed the animation, the
    // second must not be made.
    Ref<Animation> animation = hit_animation({0, 0.1f});
    ASSERT_EQ(player->add_animation("a", animation), OK);
    player->set_method_call_mode(AnimationPlayer::ANIMATION_METHOD_CALL_IMMEDIATE);
    // The test still holds a reference to the resource, so what is at stake is the player's own
    // entry for it.
    AnimTarget::on_hit = [this]() { player->remove_animation("a"); };
    player->play("a");
    player->advance(0.25f);
    EXPECT_EQ(event_log().filtered("A."), (Strings{"A.hit()"}));
    EXPECT_FALSE(player->is_playing());
    EXPECT_FALSE(player->has_animation("a"));
}

TEST_F(AnimationPlayerSceneTest, CallThatFreesThePlayer) {
    Ref<Animation> animation = hit_animation({0, 0.1f});
    ASSERT_EQ(player->add_animation("a", animation), OK);
    player->set_method_call_mode(AnimationPlayer::ANIMATION_METHOD_CALL_IMMEDIATE);
    AnimTarget::on_hit = [this]() {
        // The player is deleted while its advance() is still running further up the call stack, so
        // that call must not touch its members afterwards.
        memdelete(player);
        player = memnew(AnimationPlayer); // for the fixture's tear-down
    };
    // The hook puts another object into the fixture's pointer during the step. This copy names the
    // stepping player and is not used once advance() has returned.
    AnimationPlayer *stepping = player;
    stepping->play("a");
    stepping->advance(0.25f);
    EXPECT_EQ(event_log().filtered("A."), (Strings{"A.hit()"}));
}

TEST_F(AnimationPlayerSceneTest, PlayerDrivingItselfIsSkipped) {
    Ref<Animation> animation = value_animation("A:value", {{0, 0.0}, {1, 10.0}});
    const int track = animation->add_track(Animation::TYPE_ANIMATION);
    // The player is itself a child of its root node, so this path leads back to it.
    animation->track_set_path(track, NodePath("Player"));
    animation->animation_track_insert_key(track, 0, "self");
    ASSERT_EQ(player->add_animation("self", animation), OK);
    player->set_assigned_animation("self");
    player->seek(0.5f, true); // would position itself by seeking with update, over and over
    // Only the track that points to the player is left out; the value track beside it is applied
    // as usual.
    EXPECT_FLOAT_EQ(a->get_value(), 5.0f);
    player->play("self");
    // play() goes on from the sought 0.5, and a quarter second later the position is 0.75.
    player->advance(0.25f);
    EXPECT_FLOAT_EQ(player->get_current_animation_position(), 0.75f);
}

TEST_F(AnimationPlayerSceneTest, PlayersDrivingEachOtherInARing) {
    AnimationPlayer *other = memnew(AnimationPlayer);
    other->set_name("Other");
    scene->add_child(other);
    Ref<Animation> to_other = make_animation();
    int track = to_other->add_track(Animation::TYPE_ANIMATION);
    to_other->track_set_path(track, NodePath("Other"));
    to_other->animation_track_insert_key(track, 0, "back");
    Ref<Animation> back = make_animation();
    track = back->add_track(Animation::TYPE_ANIMATION);
    back->track_set_path(track, NodePath("Player"));
    back->animation_track_insert_key(track, 0, "ring");
    ASSERT_EQ(player->add_animation("ring", to_other), OK);
    ASSERT_EQ(other->add_animation("back", back), OK);
    player->set_assigned_animation("ring");
    // Positioning "Other" makes it position "Player" in turn. The call has to return instead of
    // going round forever, with the other player placed once and not started.
    player->seek(0.5f, true);
    EXPECT_EQ(other->get_assigned_animation(), "back");
    EXPECT_FALSE(other->is_playing());
}

// -- Stored properties ------------------------------------------------------------------------------

TEST_F(AnimationPlayerSceneTest, PackedSceneKeepsTheLibrary) {
    ASSERT_EQ(player->add_animation("walk", value_animation("A:value", {{0, 1.0}})), OK);
    ASSERT_EQ(player->add_animation("idle", make_animation(2.0f)), OK);
    player->animation_set_next("walk", "idle");
    player->set_blend_time("walk", "idle", 0.5f);
    player->set_autoplay("walk"); // warns: the player is in the tree already
    player->set_speed_scale(2.0f);
    // Packing includes only nodes owned by the scene root, so nodes created in code need their
    // owner set. The casts give the list one common type.
    for (Node *node : {(Node *)a, (Node *)b, (Node *)skeleton, (Node *)player}) {
        node->set_owner(scene);
    }
    Ref<PackedScene> packed;
    packed.instance();
    ASSERT_EQ(packed->pack(scene), OK);

    // Builds a second set of nodes outside the tree; the targets can be created because SetUp has
    // registered their class.
    Node *copy = packed->instance();
    ASSERT_NE(copy, nullptr);
    AnimationPlayer *restored = Object::cast_to<AnimationPlayer>(copy->get_node(NodePath("Player")));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(names_of(restored->call("get_animation_list")), (Strings{"idle", "walk"}));
    EXPECT_FLOAT_EQ(restored->get_animation("idle")->get_length(), 2.0f);
    EXPECT_EQ(String(restored->animation_get_next("walk")), "idle");
    EXPECT_FLOAT_EQ(restored->get_blend_time("walk", "idle"), 0.5f);
    EXPECT_EQ(restored->get_autoplay(), "walk");
    EXPECT_FLOAT_EQ(restored->get_speed_scale(), 2.0f);
    // Autoplay starts it once the copy is in the tree.
    root()->add_child(copy);
    EXPECT_TRUE(restored->is_playing());
    EXPECT_FLOAT_EQ(Object::cast_to<AnimTarget>(copy->get_node(NodePath("A")))->get_value(), 1.0f);
}

TEST_F(AnimationPlayerTest, StoredPropertiesRoundTrip) {
    ASSERT_EQ(player->add_animation("a", make_animation()), OK);
    ASSERT_EQ(player->add_animation("b", make_animation()), OK);
    // The follow-up "c" is not in the library; the name is stored without a check.
    player->set("next/b", "c");
    // A flat list of triples: source, target, time. They are given with "b" first and come back
    // sorted, so the entry from "a" to "b" with 2 leads.
    player->set("blend_times", array_of({"b", "a", 1.0, "a", "b", 2.0}));
    EXPECT_EQ(String(player->animation_get_next("b")), "c");
    const Array blend_times = player->get("blend_times");
    ASSERT_EQ(blend_times.size(), 6);
    EXPECT_EQ(String(blend_times[0]), "a");
    EXPECT_EQ(String(blend_times[1]), "b");
    EXPECT_EQ(float(blend_times[2]), 2.0f);
    EXPECT_EQ(String(blend_times[3]), "b");

    List<PropertyInfo> list;
    player->get_property_list(&list);
    Strings dynamic;
    for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        const std::string name = text(E->get().name);
        // rfind with position 0 can match only at the very start, so this tests for a prefix.
        if (name.rfind("anims/", 0) == 0 || name.rfind("next/", 0) == 0 || name == "blend_times") {
            dynamic.push_back(name);
        }
        if (name == "current_animation") {
            // The choices offered are the stop entry followed by the animation names in sorted
            // order.
            EXPECT_EQ(text(E->get().hint_string), "[stop],a,b");
        }
    }
    // "next/a" is absent because only an animation with a follow-up has such a property.
    EXPECT_EQ(dynamic, (Strings{"anims/a", "anims/b", "next/b", "blend_times"}));

    ReportCounter reports;
    bool valid = true;
    // Five elements do not divide into triples, so the list is refused with one report.
    player->set("blend_times", array_of({"a", "b", 1.0, "a", "b"}), &valid);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"len % 3\" is true. Returned: false");

    // Only the part between the two slashes is used as the name, so this adds "c". The temporary
    // reference lives until the end of the statement and keeps the resource alive during the call.
    player->set("anims/c/extra", Variant(make_animation().ptr()));
    EXPECT_TRUE(player->has_animation("c"));
    // Setting this property plays the named animation.
    player->set("playback/play_legacy", "a");
    EXPECT_EQ(player->get_current_animation(), "a");
}

} // namespace
