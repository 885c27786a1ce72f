#ifndef VEXEL_ANIMATED_SPRITE_H
#define VEXEL_ANIMATED_SPRITE_H

// SpriteFrames: named animations, each a sequence of textures with a rate in frames per second and
// a loop flag. A new set holds one empty animation, "default". Stored through "animations" (an
// array of dictionaries, names sorted by text); "frames" is a one-animation form accepted when set
// and never stored. The animation named "<name>_normal" supplies the normal maps of <name>.
//
// AnimatedSprite: a Node2D that draws the current frame of one animation of a SpriteFrames and,
// while playing, steps through its frames on the tree's internal idle notification, emitting
// "frame_changed" at every frame step and "animation_finished" at the end of the animation.
//
// Main thread only.

#include "core/templates/map.h"
#include "scene/2d/node_2d.h"
#include "scene/resources/texture.h"

class SpriteFrames : public Resource {
    VXCLASS(SpriteFrames, Resource);

    struct FrameAnimation {
        float speed = 5.0f; // frames per second; set_animation_speed refuses negative values
        bool loop = true;
        Vector<Ref<Texture>> frames; // an entry may be empty and still counts as a frame
        StringName normal_companion; // the animation holding this one's normal maps
    };

    Map<StringName, FrameAnimation> animations;

    void _set_frames(const Array &p_frames);
    Array _get_frames() const { return Array(); }
    void _set_animations(const Array &p_animations);
    Array _get_animations() const;
protected:
    static void _bind_methods();

public:
    void add_animation(const StringName &p_anim);
    bool has_animation(const StringName &p_anim) const { return animations.has(p_anim); }
    void remove_animation(const StringName &p_anim) { animations.erase(p_anim); }
    void rename_animation(const StringName &p_prev, const StringName &p_next);
    void get_animation_list(List<StringName> *r_animations) const;
    PoolStringArray get_animation_names() const;
    // The names sorted by their text.
    Vector<String> get_sorted_animation_names() const;

    void set_animation_speed(const StringName &p_anim, float p_fps);
    float get_animation_speed(const StringName &p_anim) const;
    void set_animation_loop(const StringName &p_anim, bool p_loop);
    bool get_animation_loop(const StringName &p_anim) const;

    void add_frame(const StringName &p_anim, const Ref<Texture> &p_frame, int p_at_pos = -1);
    int get_frame_count(const StringName &p_anim) const;
    Ref<Texture> get_frame(const StringName &p_anim, int p_idx) const;
    Ref<Texture> get_normal_frame(const StringName &p_anim, int p_idx) const;
    void set_frame(const StringName &p_anim, int p_idx, const Ref<Texture> &p_frame);
    void remove_frame(const StringName &p_anim, int p_idx);
    void clear(const StringName &p_anim);
    void clear_all();

    // The hints of a player's "animation" and "frame" properties for p_animation of this set.
    void validate_player_property(const StringName &p_animation, PropertyInfo &r_property) const;
    // Every animation name in list order, in double quotes, for completion.
    void get_quoted_animation_names(List<String> *r_options) const;

    SpriteFrames();
};

class AnimatedSprite : public Node2D {
    VXCLASS(AnimatedSprite, Node2D);

    Ref<SpriteFrames> frames;
    bool playing = false;
    bool backwards = false; // step direction, set by play
    StringName animation = "default";
    int frame = 0;
    float speed_scale = 1.0f; // never negative, never NaN
    bool centered = true;
    Vector2 offset;
    bool end_reached = false; // a non-looping animation reached its end and reported it
    float frame_time_left = 0; // seconds until the next frame step
    bool flip_h = false;
    bool flip_v = false;

    void _res_changed();
    // The current animation's rate times the speed scale; 0 when it is not finite and positive.
    float _get_rate() const;
    float _get_frame_duration() const;
    void _reset_timeout();
    void _step(float p_delta);

protected:
    void _notification(int p_what);
    void _validate_property(PropertyInfo &r_property) const override;
    static void _bind_methods();

public:
    // Frame steps one notification takes at most: a step of many frame durations ends there and
    // leaves the timer at 0 for the next notification.
    static constexpr int MAX_FRAME_STEPS_PER_NOTIFICATION = 4096;

    void set_sprite_frames(const Ref<SpriteFrames> &p_frames);
    Ref<SpriteFrames> get_sprite_frames() const { return frames; }

    void play(const StringName &p_animation = StringName(), bool p_backwards = false);
    void stop();
    void set_playing(bool p_playing);
    bool is_playing() const { return playing; }

    void set_animation(const StringName &p_animation);
    StringName get_animation() const { return animation; }
    void set_frame(int p_frame);
    int get_frame() const { return frame; }
    void set_speed_scale(float p_speed_scale);
    float get_speed_scale() const { return speed_scale; }

    void set_centered(bool p_center);
    bool is_centered() const { return centered; }
    void set_offset(const Vector2 &p_offset);
    Vector2 get_offset() const { return offset; }
    void set_flip_h(bool p_flip);
    bool is_flipped_h() const { return flip_h; }
    void set_flip_v(bool p_flip);
    bool is_flipped_v() const { return flip_v; }

    // The current frame's area in local coordinates; empty when there is nothing to draw.
    Rect2 get_own_rect() const override;
    String get_configuration_warning() const override;
    void get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const override;

    float get_frame_time_left() const { return frame_time_left; }

    AnimatedSprite() {}
};

#endif // VEXEL_ANIMATED_SPRITE_H
