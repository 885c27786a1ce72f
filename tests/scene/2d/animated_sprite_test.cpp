/*
 * Tests a set of named animations (SpriteFrames) and the node that plays them (AnimatedSprite).
 * The first tests edit, store and read back the set on its own. The later ones put a sprite into a
 * scene tree, advance idle time by chosen amounts and compare the signals logged in each step with
 * the frame index and the time left on the frame. The last ones read the sprite's rectangle, its
 * draw commands and its property hints.
 */
#include "scene/2d/animated_sprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/image.h"
#include "core/object/message_queue.h"
#include "scene/2d/sprite.h"
#include "servers/visual/visual_server_canvas.h"
#include "servers/visual/visual_server_globals.h"
#include "tests/scene/2d/sprite_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Builds a set whose p_anim has p_count blank frames. A new set already holds "default", so the
// name is added only when absent, which avoids the duplicate report. With another name the empty
// "default" stays in the set beside it.
Ref<SpriteFrames> frames_with(const char *p_anim, int p_count, float p_speed, bool p_loop) {
    Ref<SpriteFrames> frames;
    frames.instance();
    if (!frames->has_animation(p_anim)) {
        frames->add_animation(p_anim);
    }
    for (int i = 0; i < p_count; i++) {
        frames->add_frame(p_anim, blank_texture(32, 32));
    }
    frames->set_animation_speed(p_anim, p_speed);
    frames->set_animation_loop(p_anim, p_loop);
    return frames;
}

// Keeps the order of the names, so comparing the result checks the order too.
std::vector<std::string> names_of(const PoolStringArray &p_names) {
    std::vector<std::string> out;
    for (int i = 0; i < p_names.size(); i++) {
        out.push_back(text(p_names[i]));
    }
    return out;
}

TEST(SpriteFramesTest, AnimationRecords) {
    Ref<SpriteFrames> frames;
    frames.instance();
    EXPECT_EQ(names_of(frames->get_animation_names()), std::vector<std::string>{"default"});
    EXPECT_EQ(frames->get_animation_speed("default"), 5.0f);
    EXPECT_TRUE(frames->get_animation_loop("default"));
    EXPECT_EQ(frames->get_frame_count("default"), 0);

    ReportCounter reports;
    frames->add_animation("default");
    EXPECT_EQ(reports.reports().back().message, "SpriteFrames already has animation 'default'.");
    EXPECT_EQ(frames->get_frame_count("missing"), 0);
    EXPECT_EQ(reports.reports().back().error, "Animation 'missing' doesn't exist.");
    // The message shows the speed cut to a whole number: -0.5 prints as 0 and -3.7 as -3. The
    // stored speed stays at 5.
    frames->set_animation_speed("default", -0.5f);
    EXPECT_EQ(reports.reports().back().message, "Animation speed cannot be negative (0).");
    frames->set_animation_speed("missing", -3.7f); // the sign is tested first
    EXPECT_EQ(reports.reports().back().message, "Animation speed cannot be negative (-3).");
    EXPECT_EQ(frames->get_animation_speed("default"), 5.0f);
    EXPECT_EQ(reports.count(), 4);

    // Insertion places: -1, the count and past it append; 0 goes first.
    Ref<Texture> a = blank_texture(1, 1), b = blank_texture(2, 2), c = blank_texture(3, 3), d = blank_texture(4, 4);
    // The list grows as a, then a b (1 equals the count), then a b c (7 is past it), then d a b c.
    // So index 3 holds c, and index 4, the count, reads as null.
    frames->add_frame("default", a, -1);
    frames->add_frame("default", b, 1);
    frames->add_frame("default", c, 7);
    frames->add_frame("default", d, 0);
    EXPECT_EQ(frames->get_frame("default", 0), d);
    EXPECT_EQ(frames->get_frame("default", 3), c);
    EXPECT_TRUE(frames->get_frame("default", 4).is_null());

    reports.clear();
    frames->set_frame("default", 4, a); // at the count: ignored without a message
    EXPECT_EQ(reports.count(), 0);
    // A negative index is reported, unlike one at the count. Neither of them makes the list
    // longer.
    frames->set_frame("default", -1, a);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(frames->get_frame_count("default"), 4);

    // Renaming keeps the record and moves the companion name; walk_normal keeps its name.
    frames->add_animation("walk");
    frames->add_animation("walk_normal");
    frames->add_frame("walk", a);
    frames->add_frame("walk_normal", b);
    frames->set_animation_speed("walk", 12);
    frames->set_animation_loop("walk", false);
    // The normal frame is looked up under the animation's name with "_normal" added, so "walk"
    // finds the texture of "walk_normal".
    EXPECT_EQ(frames->get_normal_frame("walk", 0), b);
    frames->rename_animation("walk", "run");
    EXPECT_FALSE(frames->has_animation("walk"));
    EXPECT_TRUE(frames->has_animation("walk_normal"));
    EXPECT_EQ(frames->get_animation_speed("run"), 12.0f);
    EXPECT_FALSE(frames->get_animation_loop("run"));
    EXPECT_EQ(frames->get_frame("run", 0), a);
    EXPECT_TRUE(frames->get_normal_frame("run", 0).is_null()); // run_normal does not exist
    reports.clear();
    frames->rename_animation("nothing", "x");
    frames->rename_animation("run", "default");
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.reports()[0].message, "SpriteFrames doesn't have animation 'nothing'.");
    EXPECT_EQ(reports.reports()[1].message, "Animation 'default' already exists.");

    // Clearing leaves a set like a new one: an empty "default" is put back.
    frames->clear_all();
    EXPECT_EQ(names_of(frames->get_animation_names()), std::vector<std::string>{"default"});
    EXPECT_EQ(frames->get_frame_count("default"), 0);
}

TEST(SpriteFramesTest, OnlyFrameEditsEmitChanged) {
    Ref<SpriteFrames> frames;
    frames.instance();
    int changes = 0;
    SignalLogger *logger = memnew(SignalLogger);
    // Emptied first, so that entries from earlier use are not counted.
    event_log().clear();
    logger->watch(frames.ptr(), "changed", "changed");
    frames->add_animation("a");
    frames->set_animation_speed("a", 3);
    frames->add_frame("a", blank_texture(1, 1));
    frames->add_frame("a", blank_texture(1, 1));
    frames->add_frame("a", blank_texture(1, 1));
    {
        ReportCounter reports;
        frames->remove_frame("a", 3); // refused, still announced
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "Index p_index = 3 is out of bounds (size() = 3).");
    }
    EXPECT_EQ(frames->get_frame_count("a"), 3);
    frames->set_frame("a", 0, Ref<Texture>());
    frames->clear("a");
    frames->rename_animation("a", "b");
    frames->clear_all();
    changes = (int)event_log().filtered("changed").size();
    // One total covers the silent edits as well: a signal from add_animation, the speed,
    // set_frame, the rename or clear_all would push it past 5.
    EXPECT_EQ(changes, 5); // three adds, the refused removal, the clear
    memdelete(logger);
}

// Covers the two stored properties. "animations" is an array of dictionaries with the keys name,
// speed, loop and frames; "frames" is a plain list of textures that can be set but reads back
// empty.
TEST(SpriteFramesTest, StoredForms) {
    Ref<SpriteFrames> frames;
    frames.instance();
    Ref<Texture> a = blank_texture(1, 1), b = blank_texture(2, 2);
    frames->add_animation("b");
    frames->add_animation("A");
    frames->add_animation("a");
    frames->remove_animation("default");
    frames->remove_animation("gone"); // absent: silent
    frames->add_frame("a", a);
    frames->add_frame("a", Ref<Texture>());
    frames->set_animation_speed("a", 2.5f);
    frames->set_animation_loop("a", false);

    const Array stored = frames->get("animations");
    ASSERT_EQ(stored.size(), 3);
    // Stored in sorted order with the capital first, not in the order of adding, which was b, A,
    // a.
    const char *order[] = {"A", "a", "b"};
    for (int i = 0; i < 3; i++) {
        const Dictionary d = stored[i];
        EXPECT_EQ(text(d.get("name", Variant())), order[i]);
        EXPECT_EQ(d.keys().size(), 4);
    }
    const Dictionary second = stored[1];
    EXPECT_EQ(float(second.get("speed", Variant())), 2.5f);
    EXPECT_EQ(bool(second.get("loop", Variant())), false);
    const Array second_frames = second.get("frames", Variant());
    ASSERT_EQ(second_frames.size(), 2);
    EXPECT_EQ(second_frames[0].operator Object *(), a.ptr());
    // An empty frame is stored as an OBJECT holding null, so it keeps its place in the list.
    EXPECT_EQ(second_frames[1].get_type(), Variant::OBJECT);
    EXPECT_EQ(second_frames[1].operator Object *(), nullptr);
    EXPECT_TRUE(Array(frames->get("frames")).empty()); // never stored

    // Reading back: the last of two names wins; a record lacking a key is skipped with a report.
    Array form;
    Dictionary first, again, broken;
    first["name"] = "walk";
    first["speed"] = 1;
    first["loop"] = true;
    first["frames"] = Array();
    again["name"] = "walk";
    again["speed"] = 8;
    // A number is accepted for the flag: 0 reads back as a loop of false.
    again["loop"] = 0;
    Array again_frames;
    (void)again_frames.push_back(Variant(b.ptr()));
    (void)again_frames.push_back(7); // not a texture: an empty frame
    (void)again_frames.push_back(Variant(a.ptr()));
    again["frames"] = again_frames;
    broken["name"] = "broken";
    broken["loop"] = true;
    broken["frames"] = Array();
    (void)form.push_back(first);
    (void)form.push_back(broken);
    (void)form.push_back(again);
    (void)form.push_back(12); // not a dictionary: lacks "name"
    {
        ReportCounter reports;
        frames->set("animations", form);
        // One report for the missing "speed" and one for the entry 12. A bad record is passed over
        // by itself, so the good one standing between these two is still read.
        ASSERT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.error(0), "Condition \"!d.has(\"speed\")\" is true. Continuing.");
        EXPECT_EQ(reports.error(1), "Condition \"!d.has(\"name\")\" is true. Continuing.");
    }
    EXPECT_EQ(names_of(frames->get_animation_names()), std::vector<std::string>{"walk"});
    EXPECT_EQ(frames->get_animation_speed("walk"), 8.0f);
    EXPECT_FALSE(frames->get_animation_loop("walk"));
    // These are the three frames of the second "walk"; the first had none. The 7 keeps its slot as
    // a null frame between b and a.
    EXPECT_EQ(frames->get_frame_count("walk"), 3);
    EXPECT_TRUE(frames->get_frame("walk", 1).is_null());

    // Setting the property replaces the whole set. Unlike clear_all(), an empty array does not
    // bring "default" back.
    frames->set("animations", Array());
    EXPECT_EQ(frames->get_animation_names().size(), 0);

    Array one;
    (void)one.push_back(Variant(a.ptr()));
    (void)one.push_back("text");
    (void)one.push_back(Variant(b.ptr()));
    // The plain list goes into "default", which is made here because the set is empty. The text
    // entry becomes a null frame instead of being dropped, so b stays at index 2.
    frames->set("frames", one);
    EXPECT_EQ(names_of(frames->get_animation_names()), std::vector<std::string>{"default"});
    EXPECT_EQ(frames->get_frame_count("default"), 3);
    EXPECT_EQ(frames->get_frame("default", 2), b);
    EXPECT_TRUE(frames->get_frame("default", 1).is_null());
}

// Holds one sprite under the tree's root and logs its two signals. The base class supplies root()
// and the logger, so its SetUp runs first; on the way out the sprite is deleted before the base
// takes its part down.
class AnimatedSpriteTest : public SpriteTreeTest {
protected:
    AnimatedSprite *sprite = nullptr;
    void SetUp() override {
        SpriteTreeTest::SetUp();
        sprite = memnew(AnimatedSprite);
        root()->add_child(sprite);
        logger->watch(sprite, "frame_changed", "frame_changed");
        logger->watch(sprite, "animation_finished", "animation_finished");
    }
    void TearDown() override {
        memdelete(sprite);
        SpriteTreeTest::TearDown();
    }
    // The argument is the idle time alone; the other time given to frame() stays at 1/60 s.
    void idle(float p_seconds) { frame(1.0f / 60, p_seconds); }
    // The signals of one idle step, and the frame after it.
    std::vector<std::string> step(float p_seconds) {
        // Drops what earlier calls logged, so the result holds just the signals of this step. It
        // is returned as a copy, which the next step's clear leaves intact.
        event_log().clear();
        idle(p_seconds);
        return event_log().events;
    }
};

TEST_F(AnimatedSpriteTest, NewNodeAndFrameClamping) {
    EXPECT_TRUE(sprite->get_sprite_frames().is_null());
    EXPECT_EQ(text(sprite->get_animation()), "default");
    EXPECT_EQ(sprite->get_frame(), 0);
    EXPECT_EQ(sprite->get_speed_scale(), 1.0f);
    EXPECT_TRUE(sprite->is_centered());
    EXPECT_FALSE(sprite->is_playing());

    sprite->set_frame(5); // no frame set: nothing at all
    EXPECT_EQ(sprite->get_frame(), 0);
    EXPECT_TRUE(event_log().events.empty());

    sprite->set_sprite_frames(frames_with("default", 3, 5, true));
    // With three frames the range is 0 to 2. 5 becomes 2 and emits, 2 again changes nothing and is
    // silent, and -4 becomes 0 and emits, which makes the two signals below.
    sprite->set_frame(5);
    EXPECT_EQ(sprite->get_frame(), 2);
    sprite->set_frame(2);
    sprite->set_frame(-4);
    EXPECT_EQ(sprite->get_frame(), 0);
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"frame_changed", "frame_changed"}));

    ReportCounter reports;
    sprite->set_animation("nope");
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.reports()[0].message, "There is no animation with name 'nope'.");
    EXPECT_EQ(text(sprite->get_animation()), "default");
}

// Speed 4: a frame lasts 0.25 s, exact in binary, and each idle step of 0.25 s uses one frame up.
// The first step only runs the first frame's timer down to 0: its frame step comes with the next.
TEST_F(AnimatedSpriteTest, NonLoopingAnimationEndsOnce) {
    sprite->set_sprite_frames(frames_with("default", 3, 4, false));
    sprite->play();
    EXPECT_TRUE(sprite->is_playing());
    EXPECT_TRUE(step(0.25f).empty());
    EXPECT_EQ(step(0.25f), std::vector<std::string>{"frame_changed"});
    EXPECT_EQ(sprite->get_frame(), 1);
    EXPECT_EQ(step(0.25f), std::vector<std::string>{"frame_changed"});
    EXPECT_EQ(sprite->get_frame(), 2);
    // Frame 2 has used up its time. The end is announced before "frame_changed", and without
    // looping the index stays where it is.
    EXPECT_EQ(step(0.25f), (std::vector<std::string>{"animation_finished", "frame_changed"}));
    EXPECT_EQ(sprite->get_frame(), 2);
    // The timer goes on running on the last frame, so "frame_changed" still comes, but the end is
    // not announced again.
    EXPECT_EQ(step(0.25f), std::vector<std::string>{"frame_changed"});
    EXPECT_EQ(sprite->get_frame(), 2);
}

TEST_F(AnimatedSpriteTest, LoopingAnimationWrapsAtEveryPass) {
    sprite->set_sprite_frames(frames_with("default", 3, 4, true));
    sprite->play();
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass);
        // Only the first pass has the silent step that runs the first timer down. After that a
        // pass of three frames takes exactly three steps, and the wrap back to 0 is itself one of
        // them.
        if (pass == 0) {
            EXPECT_TRUE(step(0.25f).empty());
        }
        EXPECT_EQ(step(0.25f), std::vector<std::string>{"frame_changed"});
        EXPECT_EQ(step(0.25f), std::vector<std::string>{"frame_changed"});
        EXPECT_EQ(sprite->get_frame(), 2);
        EXPECT_EQ(step(0.25f), (std::vector<std::string>{"animation_finished", "frame_changed"}));
        EXPECT_EQ(sprite->get_frame(), 0);
    }
}

TEST_F(AnimatedSpriteTest, StepTimeCarriesAcrossFrames) {
    sprite->set_sprite_frames(frames_with("default", 4, 5, true));
    sprite->play();
    // At speed 5 a frame lasts 0.2 s. The 0.5 s use up frames 0 and 1 and then 0.1 s of frame 2,
    // giving two changes and leaving 0.1 s on the timer.
    EXPECT_EQ(step(0.5f).size(), 2u);
    EXPECT_EQ(sprite->get_frame(), 2);
    EXPECT_NEAR(sprite->get_frame_time_left(), 0.1f, 1e-6);

    // Choosing a frame refills the timer with a whole 1 / 5 = 0.2 s; the 0.1 s left over is
    // dropped.
    sprite->set_frame(0);
    EXPECT_FLOAT_EQ(sprite->get_frame_time_left(), 0.2f);
    EXPECT_TRUE(step(0.1f).empty());
    EXPECT_TRUE(step(0.1f).empty()); // the timer runs out exactly as the step ends
    EXPECT_EQ(sprite->get_frame_time_left(), 0.0f);
    // The change that was due at the end of the last step is made as soon as there is time to
    // spend again.
    EXPECT_EQ(step(0.1f).size(), 1u);
    EXPECT_EQ(sprite->get_frame(), 1);
}

TEST_F(AnimatedSpriteTest, BackwardsStartsAtTheLastFrame) {
    sprite->set_sprite_frames(frames_with("run", 4, 4, true));
    sprite->play("run", true);
    // play() moves the index to the last frame, 4 - 1 = 3. Left at 0, a backward run would reach
    // its end with the first frame step.
    EXPECT_EQ(sprite->get_frame(), 3);
    (void)step(0.25f); // the timer reaches 0
    (void)step(0.25f);
    EXPECT_EQ(sprite->get_frame(), 2);
    (void)step(0.25f);
    (void)step(0.25f);
    EXPECT_EQ(sprite->get_frame(), 0);
    // Stepping back from 0 ends a backward pass, so the end is announced here and the index wraps
    // to 3.
    EXPECT_EQ(step(0.25f), (std::vector<std::string>{"animation_finished", "frame_changed"}));
    EXPECT_EQ(sprite->get_frame(), 3);

    // Stopped and played again: forwards from where it stopped, with a whole frame on the timer.
    sprite->stop();
    EXPECT_TRUE(step(0.25f).empty());
    sprite->play();
    EXPECT_EQ(sprite->get_frame_time_left(), 0.25f);
    (void)step(0.3f);
    // The 0.3 s cover the whole 0.25 s frame and 0.05 s more, which is enough for one change.
    EXPECT_EQ(sprite->get_frame(), 0); // forwards from 3 wraps
}

TEST_F(AnimatedSpriteTest, SpeedScaleCarriesTheShownPart) {
    sprite->set_sprite_frames(frames_with("default", 4, 5, true));
    sprite->play();
    (void)step(0.1f); // halfway through a 0.2 s frame
    // The time already shown, 0.1 s, is carried over as seconds, not as a share of the frame. At
    // scale 2 a frame lasts 1 / (5 * 2) = 0.1 s, so nothing is left and the short step below
    // changes the frame.
    sprite->set_speed_scale(2);
    EXPECT_NEAR(sprite->get_frame_time_left(), 0.0f, 1e-6);
    EXPECT_EQ(step(0.01f).size(), 1u);

    // Negative scales and NaN are stored as 0, which holds the animation: a whole second brings no
    // signal.
    sprite->set_speed_scale(-2);
    EXPECT_EQ(sprite->get_speed_scale(), 0.0f);
    EXPECT_TRUE(step(1.0f).empty());
    sprite->set_speed_scale(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(sprite->get_speed_scale(), 0.0f);
}

// Stored frame sets may carry any speed: the step must end whatever it is.
TEST_F(AnimatedSpriteTest, StoredSpeedsNeverStallTheStep) {
    struct Case {
        const char *name;
        double speed;
        size_t signals; // for one idle step of 1 s
    } cases[] = {
        {"negative", -5.0, 0},
        {"infinite", std::numeric_limits<double>::infinity(), 0},
        {"nan", std::numeric_limits<double>::quiet_NaN(), 0},
        // Two frames: every other frame step wraps and adds "animation_finished".
        {"huge", 1e30, size_t(AnimatedSprite::MAX_FRAME_STEPS_PER_NOTIFICATION) / 2 * 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Dictionary d;
        // Built in the stored form because set_animation_speed() refuses a negative speed, so that
        // case could not be set up through it.
        d["name"] = "default";
        d["speed"] = c.speed;
        d["loop"] = true;
        Array textures;
        (void)textures.push_back(Variant(blank_texture(8, 8).ptr()));
        (void)textures.push_back(Variant(blank_texture(8, 8).ptr()));
        d["frames"] = textures;
        Array form;
        (void)form.push_back(d);
        Ref<SpriteFrames> frames;
        frames.instance();
        frames->set("animations", form);
        sprite->set_sprite_frames(frames);
        // The sprite is shared by the cases. Stopping first makes play() a new start, with a timer
        // filled for this case's speed.
        sprite->stop();
        sprite->play();
        const std::vector<std::string> events = step(1.0f);
        // At the huge speed a frame takes next to no time, so the cap on frame steps is what ends
        // the loop. Two steps give two "frame_changed" and one "animation_finished": a cap of 4,
        // say, would log 4 / 2 * 3 = 6 signals.
        EXPECT_EQ(events.size(), c.signals);
    }
}

TEST_F(AnimatedSpriteTest, OwnRectAndDrawing) {
    EXPECT_EQ(sprite->get_own_rect(), Rect2());
    // Frame 0 is 32 x 32, frame 1 has a texture of no size and frame 2 has no texture. The
    // companion animation holds one frame, for frame 0.
    Ref<SpriteFrames> frames = frames_with("default", 1, 5, true);
    frames->add_frame("default", blank_texture(0, 0));
    frames->add_frame("default", Ref<Texture>());
    frames->add_animation("default_normal");
    Ref<Texture> normal = blank_texture(32, 32);
    frames->add_frame("default_normal", normal);
    sprite->set_sprite_frames(frames);
    // When centred, the corner lies half the size back, at -32 / 2 = -16. With centring off, the
    // corner is the offset itself.
    EXPECT_EQ(sprite->get_own_rect(), Rect2(-16, -16, 32, 32));
    sprite->set_centered(false);
    sprite->set_offset(Vector2(4, 6));
    EXPECT_EQ(sprite->get_own_rect(), Rect2(4, 6, 32, 32));
    // A texture of no size still gets a 1 x 1 rectangle, while a frame without a texture gives an
    // empty one.
    sprite->set_frame(1);
    EXPECT_EQ(sprite->get_own_rect(), Rect2(4, 6, 1, 1)); // a 0 x 0 texture
    sprite->set_frame(2);
    EXPECT_EQ(sprite->get_own_rect(), Rect2()); // an empty frame

    sprite->set_frame(0);
    sprite->set_flip_h(true);
    // Redrawing is deferred through the message queue. Without the flush, the commands read next
    // would not show the changes made above.
    MessageQueue::get_singleton()->flush();
    const std::vector<const RasterizerCanvas::Item::CommandRect *> rects = rect_commands(sprite);
    ASSERT_EQ(rects.size(), 1u);
    const RasterizerCanvas::Item::CommandRect *rect = rects[0];
    EXPECT_EQ(rect->rect, Rect2(4, 6, 32, 32)); // the same place, mirrored
    // Mirroring travels as a flag, so the rectangle keeps its positive size.
    EXPECT_TRUE(rect->flags & RasterizerCanvas::Item::RECT_FLAG_FLIP_H);
    EXPECT_TRUE(rect->flags & RasterizerCanvas::Item::RECT_FLAG_CLIP_UV);
    EXPECT_EQ(rect->normal_map, normal->get_rid());

    // Removing the shown animation stops stepping and drawing without a message.
    sprite->play();
    // The sprite still names "default" and is still playing, so both the step and get_own_rect()
    // have to cope with a name that the set no longer has.
    frames->remove_animation("default");
    ReportCounter reports;
    EXPECT_TRUE(step(1.0f).empty());
    EXPECT_EQ(sprite->get_own_rect(), Rect2());
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(AnimatedSpriteTest, PropertyHints) {
    Ref<SpriteFrames> frames = frames_with("run", 4, 5, true);
    frames->add_animation("idle");
    frames->remove_animation("default");
    sprite->set_sprite_frames(frames);
    sprite->set_animation("run");
    // Asks for the list anew on each call, since the hints change with the set and the current
    // animation. The match is returned as a copy because the list ends with the call; an unknown
    // name gives a default PropertyInfo.
    auto find = [&](const char *p_name) {
        List<PropertyInfo> list;
        sprite->get_property_list(&list);
        for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
            const PropertyInfo &p = e->get();
            if (p.name == p_name) {
                return p;
            }
        }
        return PropertyInfo();
    };
    // Four frames give the indices 0 to 3, in steps of 1.
    EXPECT_EQ(text(find("frame").hint_string), "0,3,1");
    EXPECT_EQ(find("frame").usage, PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_KEYING_INCREMENTS);
    EXPECT_EQ(text(find("animation").hint_string), "idle,run");
    // The sprite does not follow the rename and keeps "run". That name is put ahead of the sorted
    // names of the set, so the hint still includes the value in use.
    frames->rename_animation("run", "walk"); // the current name is no longer in the set
    EXPECT_EQ(text(find("animation").hint_string), "run,idle,walk");
    sprite->set_animation("idle");
    EXPECT_EQ(find("frame").hint, PROPERTY_HINT_RANGE);
    // "idle" has no frames and so no last index; the hint stays a range but its limits are left
    // empty.
    EXPECT_EQ(text(find("frame").hint_string), "");

    List<String> options;
    sprite->get_argument_options("play", 0, &options);
    // The set now holds "idle" and "walk". Each name comes in double quotes, in the form of a
    // string literal for the argument.
    ASSERT_EQ(options.size(), 2);
    for (const List<String>::Element *e = options.front(); e; e = e->next()) {
        const String &option = e->get();
        EXPECT_TRUE(option.begins_with("\"") && option.ends_with("\""));
    }
}

} // namespace
