/*
 * Plays named lists of textures as a 2D sprite. SpriteFrames holds the animations with their
 * speed, loop flag and frames; AnimatedSprite keeps a place in one of them: the animation, the
 * frame and the time left on it. The internal process notification spends the elapsed time on that
 * place through _step, and the draw notification looks up the texture there. Frame list edits that
 * emit "changed" reach the sprite through _res_changed, which clamps its frame again. The set must
 * be assigned before an animation is chosen, and the animation before a frame.
 */
#include "scene/2d/animated_sprite.h"

#include <cmath>

#include "core/config/engine.h"
#include "core/math/truncate.h"
#include "core/object/class_db.h"
#include "scene/2d/sprite.h"

// -- SpriteFrames ---------------------------------------------------------------------------------

#define SPRITE_FRAMES_FIND(m_anim, m_fail)                                                                             \
    if (!animations.has(m_anim)) {                                                                                     \
        ERR_PRINT("Animation '" + String(m_anim) + "' doesn't exist.");                                                \
        m_fail;                                                                                                        \
    }

SpriteFrames::SpriteFrames() {
    add_animation("default");
}

// The subscript creates the entry, so the duplicate test has to come first or an existing
// animation would be altered. The companion is the name of another animation that holds the normal
// maps: for "walk" it is "walk_normal", and get_normal_frame looks it up by that name.
void SpriteFrames::add_animation(const StringName &p_anim) {
    ERR_FAIL_COND_MSG(animations.has(p_anim), "SpriteFrames already has animation '" + String(p_anim) + "'.");
    FrameAnimation &anim = animations[p_anim];
    anim.normal_companion = String(p_anim) + "_normal";
}

// The entry is copied out, erased and stored under the new key, with its companion name derived
// again. The companion animation itself is not renamed: after "walk" becomes "run", normal maps
// are looked for in "run_normal", while "walk_normal" stays as it was. Renaming to the same name
// is refused as already existing.
void SpriteFrames::rename_animation(const StringName &p_prev, const StringName &p_next) {
    ERR_FAIL_COND_MSG(!animations.has(p_prev), "SpriteFrames doesn't have animation '" + String(p_prev) + "'.");
    ERR_FAIL_COND_MSG(animations.has(p_next), "Animation '" + String(p_next) + "' already exists.");
    FrameAnimation anim = animations[p_prev];
    animations.erase(p_prev);
    anim.normal_companion = String(p_next) + "_normal";
    animations[p_next] = anim;
}

void SpriteFrames::get_animation_list(List<StringName> *r_animations) const {
    for (const Map<StringName, FrameAnimation>::Element *e = animations.front(); e; e = e->next()) {
        r_animations->push_back(e->key());
    }
}

// Sorts the names as strings, so that the stored form and the editor's list do not depend on the
// order in which the map keeps its keys. get_animation_list gives the map's order instead.
Vector<String> SpriteFrames::get_sorted_animation_names() const {
    Vector<String> names;
    for (const Map<StringName, FrameAnimation>::Element *e = animations.front(); e; e = e->next()) {
        names.push_back(String(e->key()));
    }
    names.sort();
    return names;
}

PoolStringArray SpriteFrames::get_animation_names() const {
    const Vector<String> names = get_sorted_animation_names();
    PoolStringArray result;
    for (int i = 0; i < names.size(); i++) {
        result.push_back(names[i]);
    }
    return result;
}

void SpriteFrames::set_animation_speed(const StringName &p_anim, float p_fps) {
    // This test must precede the next one: NaN compares false with everything and would pass as
    // not negative, and the message below converts the speed to an integer.
    ERR_FAIL_COND(!Math::is_finite(p_fps));
    ERR_FAIL_COND_MSG(p_fps < 0, "Animation speed cannot be negative (" + itos(truncate_to<int32_t>(p_fps)) + ").");
    // Without this check the subscript below would create the missing animation, which is what
    // add_animation uses it for. A speed of 0 is accepted and makes a sprite hold its frame.
    SPRITE_FRAMES_FIND(p_anim, return);
    animations[p_anim].speed = p_fps;
}

float SpriteFrames::get_animation_speed(const StringName &p_anim) const {
    SPRITE_FRAMES_FIND(p_anim, return 0);
    return animations[p_anim].speed;
}

void SpriteFrames::set_animation_loop(const StringName &p_anim, bool p_loop) {
    SPRITE_FRAMES_FIND(p_anim, return);
    animations[p_anim].loop = p_loop;
}

bool SpriteFrames::get_animation_loop(const StringName &p_anim) const {
    SPRITE_FRAMES_FIND(p_anim, return false);
    return animations[p_anim].loop;
}

// Inserts before p_at_pos when that is an existing index, and appends otherwise. With three
// frames, position 1 puts the new one second, while 3 or the script default of -1 puts it last.
void SpriteFrames::add_frame(const StringName &p_anim, const Ref<Texture> &p_frame, int p_at_pos) {
    SPRITE_FRAMES_FIND(p_anim, return);
    Vector<Ref<Texture>> &list = animations[p_anim].frames;
    if (p_at_pos >= 0 && p_at_pos < list.size()) {
        (void)list.insert(p_at_pos, p_frame);
    } else {
        list.push_back(p_frame);
    }
    emit_changed();
}

int SpriteFrames::get_frame_count(const StringName &p_anim) const {
    SPRITE_FRAMES_FIND(p_anim, return 0);
    return animations[p_anim].frames.size();
}

// A negative index is reported as an error, but one past the end quietly gives a null texture. The
// draw code relies on that, as it does not compare the frame with the count itself.
Ref<Texture> SpriteFrames::get_frame(const StringName &p_anim, int p_idx) const {
    SPRITE_FRAMES_FIND(p_anim, return Ref<Texture>());
    ERR_FAIL_COND_V(p_idx < 0, Ref<Texture>());
    const Vector<Ref<Texture>> &list = animations[p_anim].frames;
    if (p_idx >= list.size()) {
        return Ref<Texture>();
    }
    return list[p_idx];
}

// Goes from the animation to its companion's name and takes the frame with the same index there.
// Normal maps are optional, so a missing companion or one with fewer frames gives null without an
// error.
Ref<Texture> SpriteFrames::get_normal_frame(const StringName &p_anim, int p_idx) const {
    SPRITE_FRAMES_FIND(p_anim, return Ref<Texture>());
    ERR_FAIL_COND_V(p_idx < 0, Ref<Texture>());
    const Map<StringName, FrameAnimation>::Element *normals = animations.find(animations[p_anim].normal_companion);
    if (!normals || p_idx >= normals->value().frames.size()) {
        return Ref<Texture>();
    }
    return normals->value().frames[p_idx];
}

void SpriteFrames::set_frame(const StringName &p_anim, int p_idx, const Ref<Texture> &p_frame) {
    SPRITE_FRAMES_FIND(p_anim, return);
    ERR_FAIL_COND(p_idx < 0);
    Vector<Ref<Texture>> &list = animations[p_anim].frames;
    // The list is not extended: an index past the end leaves it unchanged. New frames go in
    // through add_frame.
    if (p_idx >= list.size()) {
        return;
    }
    list.write[p_idx] = p_frame;
}

void SpriteFrames::remove_frame(const StringName &p_anim, int p_idx) {
    SPRITE_FRAMES_FIND(p_anim, return);
    animations[p_anim].frames.remove(p_idx);
    // Emitted after the removal, because a connected sprite reads the new frame count at once in
    // _res_changed to clamp its frame.
    emit_changed();
}

void SpriteFrames::clear(const StringName &p_anim) {
    SPRITE_FRAMES_FIND(p_anim, return);
    animations[p_anim].frames.clear();
    emit_changed();
}

void SpriteFrames::clear_all() {
    animations.clear();
    add_animation("default");
}

// Replaces the whole set, not just one animation: clear_all drops the others and creates the
// "default" entry that the list below refers to.
void SpriteFrames::_set_frames(const Array &p_frames) {
    clear_all();
    Vector<Ref<Texture>> &list = animations["default"].frames;
    for (int i = 0; i < p_frames.size(); i++) {
        list.push_back(Ref<Texture>(p_frames[i]));
    }
}

// Builds the stored form that _set_animations reads back: one dictionary for each animation, with
// the keys "name", "speed", "loop" and "frames". A key added here must be read there too, and
// adding it to the required keys would make older data fail the checks.
Array SpriteFrames::_get_animations() const {
    Array result;
    const Vector<String> names = get_sorted_animation_names();
    for (int i = 0; i < names.size(); i++) {
        const FrameAnimation &anim = animations[names[i]];
        Dictionary d;
        d["name"] = names[i];
        d["speed"] = anim.speed;
        d["loop"] = anim.loop;
        Array frames;
        for (int j = 0; j < anim.frames.size(); j++) {
            (void)frames.push_back(Variant(anim.frames[j].ptr()));
        }
        d["frames"] = frames;
        (void)result.push_back(d);
    }
    return result;
}

// Replaces the set with the stored one. An entry that lacks one of the four keys is reported and
// skipped while the rest still load, and of two entries with the same name the later one stays. No
// "default" is added here, unlike in clear_all, so an empty array leaves a set without animations.
void SpriteFrames::_set_animations(const Array &p_animations) {
    animations.clear();
    for (int i = 0; i < p_animations.size(); i++) {
        Dictionary d = p_animations[i];
        ERR_CONTINUE(!d.has("name"));
        ERR_CONTINUE(!d.has("speed"));
        ERR_CONTINUE(!d.has("loop"));
        ERR_CONTINUE(!d.has("frames"));

        FrameAnimation anim;
        anim.speed = d["speed"];
        // Stored data may hold a number in place of a bool; whatever is not zero counts as true.
        anim.loop = !d["loop"].is_zero();
        const Array frames = d["frames"];
        for (int j = 0; j < frames.size(); j++) {
            anim.frames.push_back(Ref<Texture>(frames[j]));
        }
        // Stored forms carry no companion: the name rule of add_animation applies, so that the
        // normal maps of a loaded set are found as those of a built one.
        const StringName name = d["name"];
        anim.normal_companion = String(name) + "_normal";
        animations[name] = anim;
    }
}

void SpriteFrames::_bind_methods() {
    ClassDB::bind_method("add_animation", &SpriteFrames::add_animation);
    ClassDB::bind_method("has_animation", &SpriteFrames::has_animation);
    ClassDB::bind_method("remove_animation", &SpriteFrames::remove_animation);
    ClassDB::bind_method("rename_animation", &SpriteFrames::rename_animation);
    ClassDB::bind_method("get_animation_names", &SpriteFrames::get_animation_names);
    ClassDB::bind_method("set_animation_speed", &SpriteFrames::set_animation_speed);
    ClassDB::bind_method("get_animation_speed", &SpriteFrames::get_animation_speed);
    ClassDB::bind_method("set_animation_loop", &SpriteFrames::set_animation_loop);
    ClassDB::bind_method("get_animation_loop", &SpriteFrames::get_animation_loop);
    ClassDB::bind_method("add_frame", &SpriteFrames::add_frame, -1);
    ClassDB::bind_method("get_frame_count", &SpriteFrames::get_frame_count);
    ClassDB::bind_method("get_frame", &SpriteFrames::get_frame);
    ClassDB::bind_method("set_frame", &SpriteFrames::set_frame);
    ClassDB::bind_method("remove_frame", &SpriteFrames::remove_frame);
    ClassDB::bind_method("clear", &SpriteFrames::clear);
    ClassDB::bind_method("clear_all", &SpriteFrames::clear_all);
    ClassDB::bind_method("_set_frames", &SpriteFrames::_set_frames);
    ClassDB::bind_method("_get_frames", &SpriteFrames::_get_frames);
    ClassDB::bind_method("_set_animations", &SpriteFrames::_set_animations);
    ClassDB::bind_method("_get_animations", &SpriteFrames::_get_animations);

    const StringName frames_class = "SpriteFrames";
    // Registered with a usage of 0, unlike "animations" below, which carries the usage flags and
    // the complete set.
    ClassDB::add_property(frames_class, PropertyInfo(Variant::ARRAY, "frames", PROPERTY_HINT_NONE, "", 0),
                          "_set_frames", "_get_frames");
    ClassDB::add_property(frames_class,
                          PropertyInfo(Variant::ARRAY, "animations", PROPERTY_HINT_NONE, "",
                                       PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
                          "_set_animations", "_get_animations");
}

// -- AnimatedSprite -------------------------------------------------------------------------------

float AnimatedSprite::_get_rate() const {
    if (frames.is_null() || !frames->has_animation(animation)) {
        return 0;
    }
    const float rate = frames->get_animation_speed(animation) * speed_scale;
    // Stored sets may hold any speed: a negative, infinite or NaN one would never let a step end.
    if (!(rate > 0) || !std::isfinite(rate)) {
        return 0;
    }
    return rate;
}

float AnimatedSprite::_get_frame_duration() const {
    const float rate = _get_rate();
    return rate > 0 ? 1.0f / rate : 0.0f;
}

// Fills in the editor hints for a player's "animation" and "frame" properties; others pass through
// unchanged. The names become an enum such as "idle,run". If the current name is not in the set it
// is put in front, as in "walk,idle,run", so that the list still contains the value in use. An
// animation of 4 frames gives the frame range "0,3,1".
void SpriteFrames::validate_player_property(const StringName &p_animation, PropertyInfo &r_property) const {
    if (r_property.name == "animation") {
        r_property.hint = PROPERTY_HINT_ENUM;
        const Vector<String> names = get_sorted_animation_names();
        String hint;
        bool current_found = false;
        for (int i = 0; i < names.size(); i++) {
            if (i > 0) {
                hint += ",";
            }
            hint += names[i];
            current_found = current_found || names[i] == String(p_animation);
        }
        if (!current_found) {
            hint = hint.empty() ? String(p_animation) : String(p_animation) + "," + hint;
        }
        r_property.hint_string = hint;
    } else if (r_property.name == "frame") {
        r_property.hint = PROPERTY_HINT_RANGE;
        if (has_animation(p_animation) && get_frame_count(p_animation) > 1) {
            r_property.hint_string = "0," + itos(get_frame_count(p_animation) - 1) + ",1";
        }
        r_property.usage |= PROPERTY_USAGE_KEYING_INCREMENTS;
    }
}

// The quotes make each option a string literal that can be inserted into a script as an argument.
// Options are appended, so entries already in the list stay.
void SpriteFrames::get_quoted_animation_names(List<String> *r_options) const {
    List<StringName> names;
    get_animation_list(&names);
    for (const List<StringName>::Element *e = names.front(); e; e = e->next()) {
        r_options->push_back("\"" + String(e->get()) + "\"");
    }
}

// Gives the current frame its full duration and allows "animation_finished" to be emitted again.
// It does nothing while stopped, so callers that start playback must set playing first.
void AnimatedSprite::_reset_timeout() {
    if (!playing) {
        return;
    }
    frame_time_left = _get_frame_duration();
    end_reached = false;
}

// Spends p_delta on the current frame and moves on as often as the time allows. At 5 frames a
// second a frame lasts 0.2 s: with no time left and a delta of 0.25, the first pass advances and
// uses 0.2, and the second advances again and uses 0.05, leaving 0.15 for the next notification.
void AnimatedSprite::_step(float p_delta) {
    if (frames.is_null() || !frames->has_animation(animation) || frame < 0) {
        return;
    }
    float remaining = p_delta;
    int frame_steps = 0;
    while (remaining != 0 || std::isnan(remaining)) {
        // Asked again on every pass, because a signal handler run in the previous pass may have
        // set the speed to 0.
        if (_get_rate() == 0) {
            return;
        }
        if (frame_time_left <= 0) {
            // A rate so high that its duration vanishes against the step would never use the
            // step up: the count of frame steps ends the notification instead.
            if (frame_steps == MAX_FRAME_STEPS_PER_NOTIFICATION) {
                frame_time_left = 0;
                return;
            }
            frame_steps++;
            frame_time_left = _get_frame_duration();
            // With 4 frames last is 3. Forward play goes from 3 to 0 when looping and otherwise
            // stays at 3; backward play goes from 0 to 3 or stays at 0.
            const int last = frames->get_frame_count(animation) - 1;
            const bool loop = frames->get_animation_loop(animation);
            // Taken before the signals, since a handler may delete this node. The id can then be
            // looked up without touching a member of the deleted object.
            const ObjectID self_id = get_instance_id();
            bool finished = false;
            if (backwards && frame > 0) {
                frame--;
            } else if (!backwards && frame < last) {
                frame++;
            } else if (loop) {
                frame = backwards ? last : 0;
                // A looping animation finishes once a lap, and the handler already sees the frame
                // on which the next lap starts.
                finished = true;
            } else {
                frame = backwards ? 0 : last;
                // Time keeps running at the end of an animation that does not loop, so this pass
                // comes round again. The flag limits the signal to the first arrival until
                // _reset_timeout or play clears it.
                if (!end_reached) {
                    end_reached = true;
                    finished = true;
                }
            }
            if (finished) {
                (void)emit_signal("animation_finished");
                if (!ObjectDB::get_instance(self_id)) {
                    return;
                }
            }
            update();
            (void)emit_signal("frame_changed");
            if (!ObjectDB::get_instance(self_id)) {
                return;
            }
            // A handler may have changed the set or the frame.
            if (frames.is_null() || !frames->has_animation(animation) || frame < 0) {
                return;
            }
        }
        // When both are equal the other branch uses up the time and leaves 0, so the frame changes
        // at the next notification and not in this one.
        if (remaining > frame_time_left) {
            remaining -= frame_time_left;
            frame_time_left = 0;
        } else {
            frame_time_left -= remaining;
            remaining = 0;
        }
    }
}

void AnimatedSprite::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_INTERNAL_PROCESS: {
            _step(get_process_delta_time());
        } break;
        case NOTIFICATION_DRAW: {
            if (frames.is_null() || frame < 0 || !frames->has_animation(animation)) {
                return;
            }
            const Ref<Texture> texture = frames->get_frame(animation, frame);
            if (texture.is_null()) {
                return;
            }
            const Ref<Texture> normal = frames->get_normal_frame(animation, frame);
            const Size2 size = texture->get_size();
            // A centred 64x32 texture with no offset starts at (-32, -16). Odd sizes give half
            // pixels: a width of 5 starts at -2.5, which the snap below moves to -3.
            Point2 position = offset;
            if (centered) {
                position -= size * 0.5f;
            }
            if (Engine::get_singleton()->get_use_gpu_pixel_snap()) {
                position = position.floor();
            }
            Rect2 dst(position, size);
            // Mirroring is passed on as a negative size; the position stays that of the unflipped
            // rectangle.
            if (flip_h) {
                dst.size.x = -dst.size.x;
            }
            if (flip_v) {
                dst.size.y = -dst.size.y;
            }
            texture->draw_rect_region(get_canvas_item(), dst, Rect2(Point2(), size), Color(1, 1, 1), false, normal,
                                      true);
        } break;
        default:
            break;
    }
}

Rect2 AnimatedSprite::get_own_rect() const {
    if (frames.is_null() || !frames->has_animation(animation) || frame < 0 ||
        frame >= frames->get_frame_count(animation) || String(animation).empty()) {
        return Rect2();
    }
    const Ref<Texture> texture = frames->get_frame(animation, frame);
    if (texture.is_null()) {
        return Rect2();
    }
    Size2 size = texture->get_size();
    Point2 position = offset;
    if (centered) {
        position -= size * 0.5f;
    }
    // Tested after the position is worked out, so a texture without a size still gives a rectangle
    // of 1x1 at its place instead of an empty one.
    if (size == Size2(0, 0)) {
        size = Size2(1, 1);
    }
    return Rect2(position, size);
}

void AnimatedSprite::set_sprite_frames(const Ref<SpriteFrames> &p_frames) {
    // The old set must be disconnected before the reference is replaced, or its later edits would
    // still call this sprite.
    if (frames.is_valid()) {
        frames->disconnect("changed", this, "_res_changed");
    }
    frames = p_frames;
    if (frames.is_valid()) {
        (void)frames->connect("changed", this, "_res_changed");
        // The new set may have fewer frames, so the current index is clamped against it. The
        // animation name is kept even if the set lacks it; nothing is then drawn or advanced until
        // a valid one is chosen.
        set_frame(frame);
    } else {
        frame = 0;
    }
    _reset_timeout();
    update();
}

void AnimatedSprite::_res_changed() {
    set_frame(frame);
    update();
}

// Clamps the index to the current animation: with 3 frames, 7 becomes 2 and -1 becomes 0. An empty
// animation gives -1 from the upper limit, which the second test turns into 0. Setting the frame
// already shown neither restarts its time nor emits the signal.
void AnimatedSprite::set_frame(int p_frame) {
    if (frames.is_null()) {
        return;
    }
    if (frames->has_animation(animation)) {
        const int limit = frames->get_frame_count(animation);
        if (p_frame >= limit) {
            p_frame = limit - 1;
        }
    }
    if (p_frame < 0) {
        p_frame = 0;
    }
    if (p_frame == frame) {
        return;
    }
    frame = p_frame;
    _reset_timeout();
    update();
    (void)emit_signal("frame_changed");
}

// Refuses a name the set does not have, leaving the current animation running. Choosing the
// current animation again does not restart it.
void AnimatedSprite::set_animation(const StringName &p_animation) {
    const String message = vformat("There is no animation with name '%s'.", String(p_animation));
    ERR_FAIL_COND_MSG(frames.is_null(), message);
    ERR_FAIL_COND_MSG(frames->get_animation_names().find(p_animation) == -1, message);
    if (animation == p_animation) {
        return;
    }
    animation = p_animation;
    // Needed besides the reset in set_frame, which returns early when the frame is already 0 and
    // would leave the old animation's remaining time in place.
    _reset_timeout();
    set_frame(0);
    update();
}

// Without a name it continues the current animation from its frame and only sets the direction.
// With a name, backward play that finds itself on frame 0 starts from the last frame, since it
// would otherwise be at its end at once. If playback is already running, the time left on the
// frame is kept unless the calls above reset it.
void AnimatedSprite::play(const StringName &p_animation, bool p_backwards) {
    backwards = p_backwards;
    if (p_animation != StringName()) {
        set_animation(p_animation);
        if (frames.is_valid() && backwards && frame == 0) {
            set_frame(frames->get_frame_count(p_animation) - 1);
        }
    }
    end_reached = false;
    if (!playing) {
        playing = true;
        _reset_timeout();
        set_process_internal(true);
    }
}

// Keeps the frame where it is. Starting again gives that frame its full duration, as play and
// set_playing refill the time.
void AnimatedSprite::stop() {
    if (!playing) {
        return;
    }
    playing = false;
    set_process_internal(false);
}

void AnimatedSprite::set_playing(bool p_playing) {
    if (playing == p_playing) {
        return;
    }
    // Assigned before the reset, which looks at this flag and would skip a sprite that is about to
    // start.
    playing = p_playing;
    _reset_timeout();
    set_process_internal(p_playing);
}

// During playback, the seconds already spent on the frame are carried over to the new duration. At
// 5 frames a second with 0.15 s left, 0.05 s have passed; doubling the scale makes the duration
// 0.1 s and leaves 0.05 s. A result below 0 makes the next step advance at once.
void AnimatedSprite::set_speed_scale(float p_speed_scale) {
    const float elapsed = _get_frame_duration() - frame_time_left;
    speed_scale = p_speed_scale > 0 ? p_speed_scale : 0.0f; // NaN fails the test too
    _reset_timeout();
    frame_time_left -= elapsed;
}

void AnimatedSprite::set_centered(bool p_center) {
    centered = p_center;
    update();
    // get_own_rect depends on centering and offset, so their setters report a changed rectangle as
    // well as a redraw. The flips do not enter into it and need the redraw alone.
    item_rect_changed();
}

void AnimatedSprite::set_offset(const Vector2 &p_offset) {
    offset = p_offset;
    update();
    item_rect_changed();
}

void AnimatedSprite::set_flip_h(bool p_flip) {
    flip_h = p_flip;
    update();
}

void AnimatedSprite::set_flip_v(bool p_flip) {
    flip_v = p_flip;
    update();
}

void AnimatedSprite::_validate_property(PropertyInfo &r_property) const {
    if (frames.is_valid()) {
        frames->validate_player_property(animation, r_property);
    }
}

// Offers the animation names for the first argument of play, then lets the base class add its own
// options in either case.
void AnimatedSprite::get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const {
    if (p_function == "play" && p_idx == 0 && frames.is_valid()) {
        frames->get_quoted_animation_names(r_options);
    }
    Node::get_argument_options(p_function, p_idx, r_options);
}

String AnimatedSprite::get_configuration_warning() const {
    String warning = Node2D::get_configuration_warning();
    if (frames.is_null() && !warning.empty()) {
        warning += "\n\n";
    }
    return warning;
}

void AnimatedSprite::_bind_methods() {
    ClassDB::bind_method("set_sprite_frames", &AnimatedSprite::set_sprite_frames);
    ClassDB::bind_method("get_sprite_frames", &AnimatedSprite::get_sprite_frames);
    ClassDB::bind_method("set_animation", &AnimatedSprite::set_animation);
    ClassDB::bind_method("get_animation", &AnimatedSprite::get_animation);
    ClassDB::bind_method("set_playing", &AnimatedSprite::set_playing);
    ClassDB::bind_method("is_playing", &AnimatedSprite::is_playing);
    ClassDB::bind_method("play", &AnimatedSprite::play, StringName(), false);
    ClassDB::bind_method("stop", &AnimatedSprite::stop);
    ClassDB::bind_method("set_centered", &AnimatedSprite::set_centered);
    ClassDB::bind_method("is_centered", &AnimatedSprite::is_centered);
    ClassDB::bind_method("set_offset", &AnimatedSprite::set_offset);
    ClassDB::bind_method("get_offset", &AnimatedSprite::get_offset);
    ClassDB::bind_method("set_flip_h", &AnimatedSprite::set_flip_h);
    ClassDB::bind_method("is_flipped_h", &AnimatedSprite::is_flipped_h);
    ClassDB::bind_method("set_flip_v", &AnimatedSprite::set_flip_v);
    ClassDB::bind_method("is_flipped_v", &AnimatedSprite::is_flipped_v);
    ClassDB::bind_method("set_frame", &AnimatedSprite::set_frame);
    ClassDB::bind_method("get_frame", &AnimatedSprite::get_frame);
    ClassDB::bind_method("set_speed_scale", &AnimatedSprite::set_speed_scale);
    ClassDB::bind_method("get_speed_scale", &AnimatedSprite::get_speed_scale);
    // Bound because set_sprite_frames connects to it by name.
    ClassDB::bind_method("_res_changed", &AnimatedSprite::_res_changed);

    const StringName sprite_class = "AnimatedSprite";
    ClassDB::add_signal(sprite_class, MethodInfo("frame_changed"));
    ClassDB::add_signal(sprite_class, MethodInfo("animation_finished"));

    // The order of the first three matters when values are assigned in sequence: set_animation
    // refuses a name while there is no set, and it moves to frame 0, so a frame assigned before it
    // would be lost.
    ClassDB::add_property(sprite_class,
                          PropertyInfo(Variant::OBJECT, "frames", PROPERTY_HINT_RESOURCE_TYPE, "SpriteFrames"),
                          "set_sprite_frames", "get_sprite_frames");
    ClassDB::add_property(sprite_class, PropertyInfo(Variant::STRING, "animation"), "set_animation", "get_animation");
    ClassDB::add_property(sprite_class, PropertyInfo(Variant::INT, "frame"), "set_frame", "get_frame");
    ClassDB::add_property(sprite_class, PropertyInfo(Variant::REAL, "speed_scale"), "set_speed_scale",
                          "get_speed_scale");
    ClassDB::add_property(sprite_class, PropertyInfo(Variant::BOOL, "playing"), "set_playing", "is_playing");
    ClassDB::add_property(sprite_class, PropertyInfo(Variant::BOOL, "centered"), "set_centered", "is_centered");
    ClassDB::add_property(sprite_class, PropertyInfo(Variant::VECTOR2, "offset"), "set_offset", "get_offset");
    ClassDB::add_property(sprite_class, PropertyInfo(Variant::BOOL, "flip_h"), "set_flip_h", "is_flipped_h");
    ClassDB::add_property(sprite_class, PropertyInfo(Variant::BOOL, "flip_v"), "set_flip_v", "is_flipped_v");
}
