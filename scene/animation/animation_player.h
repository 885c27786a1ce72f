#ifndef VEXEL_ANIMATION_PLAYER_H
#define VEXEL_ANIMATION_PLAYER_H

// AnimationPlayer: a node that keeps a library of named Animation resources and plays one of them
// at a time on the objects below its root node, fading out the ones it leaves.
//
// Sections of the implementation (animation_player.cpp):
//   1. node caches: tracks resolved once per animation into shared records (targets by object,
//      bone and property), thrown away whenever a resolved node leaves the tree or a track changes;
//   2. processing: one step advances the current cursor and the fading ones, mixes their
//      contributions into the records by weight and writes each record once;
//   3. playback control: play, queue, stop, seek, blend times, process modes;
//   4. library, stored properties and bindings.
//
// Calls out of a step (immediate method calls, nested players, audio nodes, property writes) may
// run scripts that clear the caches, change the library or free the player: the step re-checks
// after each one (see cache_generation) and stops what it was doing rather than touch a stale
// record.
//
// Main thread only, like every node.

#include "core/templates/local_vector.h"
#include "core/templates/map.h"
#include "core/templates/set.h"
#include "scene/main/node.h"
#include "scene/resources/animation.h"

class Spatial;
class Skeleton;

class AnimationPlayer : public Node {
    VXCLASS(AnimationPlayer, Node);

public:
    enum AnimationProcessMode : int {
        ANIMATION_PROCESS_PHYSICS = 0,
        ANIMATION_PROCESS_IDLE = 1,
        ANIMATION_PROCESS_MANUAL = 2,
    };

    enum AnimationMethodCallMode : int {
        ANIMATION_METHOD_CALL_DEFERRED = 0,
        ANIMATION_METHOD_CALL_IMMEDIATE = 1,
    };

    // At most this many transform, value and bezier targets each take contributions in one step.
    static const int NODE_CACHE_UPDATE_MAX = 1024;

private:
    // -- Cache records ---------------------------------------------------------------------------------

    // One animated object: a node, a resource reached through a node, or one bone of a skeleton.
    struct NodeCacheKey {
        ObjectID object_id = 0; // the resource when the path reaches one, else the node (full 64 bits)
        int bone_idx = -1;      // bone of a skeleton, or -1

        bool operator<(const NodeCacheKey &p_right) const {
            if (object_id != p_right.object_id) {
                return object_id < p_right.object_id;
            }
            return bone_idx < p_right.bone_idx;
        }
    };

    struct PropertyTarget {
        Vector<StringName> subpath; // property path inside object
        Object *object = nullptr;   // the resource, else the node
        Variant value_accum;        // mixed value of this step
        uint64_t accum_pass = 0;    // the player's pass when value_accum was last written
        Variant capture;            // captured by capture-mode tracks; nil until read
    };

    struct BezierTarget {
        Vector<StringName> bezier_property;
        Object *object = nullptr;
        float bezier_accum = 0;
        uint64_t accum_pass = 0;
    };

    struct NodeCacheEntry {
        Ref<Resource> resource;        // kept alive while cached
        Node *node = nullptr;
        Spatial *spatial = nullptr;   // set by transform tracks only
        Skeleton *skeleton = nullptr; // set by transform tracks that name a bone
        int bone_idx = -1;
        Vector3 location_accum;
        Quat rotation_accum;
        Vector3 scale_accum;
        uint64_t accum_pass = 0;
        bool audio_playing = false;
        float audio_start = 0;  // animation time the clip was started at
        float audio_length = 0; // seconds after which to stop it; 0 lets it run
        bool animation_playing = false;
        Map<StringName, PropertyTarget> property_targets; // by the track path's joined sub-names
        Map<StringName, BezierTarget> bezier_targets;
    };

    // -- Library and playback records ------------------------------------------------------------------

    // The target a value or bezier track resolved to, found once with its entry rather than by
    // name on every step; null for other kinds and for a track without one.
    struct TrackTarget {
        PropertyTarget *property = nullptr;
        BezierTarget *bezier = nullptr;
    };

    struct AnimationEntry {
        String name;                        // equals the key
        StringName next;                    // follow-up queued by play; empty for none
        Vector<NodeCacheEntry *> node_cache; // one slot per track (null: unresolved); empty until built
        Vector<TrackTarget> track_targets;  // built and emptied with node_cache, one per track
        Ref<Animation> animation;           // never null while in the library
    };

    struct PlaybackCursor {
        AnimationEntry *from = nullptr; // null: nothing assigned
        float position = 0;             // seconds
        float speed_scale = 1;          // negative plays backwards
    };

    struct BlendEntry {
        PlaybackCursor cursor;
        float blend_time = 0; // total fade seconds
        float blend_left = 0; // fade seconds still to go
    };

    struct BlendPair {
        StringName from;
        StringName to;
        bool operator<(const BlendPair &p_right) const {
            if (from == p_right.from) {
                return String(to) < String(p_right.to);
            }
            return String(from) < String(p_right.from);
        }
    };

    struct Playback {
        LocalVector<BlendEntry> blend; // fading cursors, oldest first
        PlaybackCursor current;
        StringName assigned;
        bool seek_pending = false;  // the position was set from outside since the last step
        bool start_pending = false; // play started an animation not yet stepped
    };

    // -- Fields ----------------------------------------------------------------------------------------

    Map<NodeCacheKey, NodeCacheEntry> node_cache_map; // owns the entries, at stable addresses
    NodeCacheEntry *cache_update[NODE_CACHE_UPDATE_MAX];
    int cache_update_size = 0;
    PropertyTarget *cache_update_prop[NODE_CACHE_UPDATE_MAX];
    int cache_update_prop_size = 0;
    BezierTarget *cache_update_bezier[NODE_CACHE_UPDATE_MAX];
    int cache_update_bezier_size = 0;
    Set<NodeCacheEntry *> playing_media; // entries whose audio or nested player a track started
    uint64_t accum_pass = 1;             // raised at the start of every step
    // Raised by every clear_caches: a step that sees it change across a call out stops using
    // the records it held.
    uint64_t cache_generation = 0;
    bool in_step = false; // inside _animation_process: nested tracks skip a player that is stepping

    float speed_scale = 1;
    float default_blend_time = 0;
    Map<StringName, AnimationEntry> animation_set;
    Map<BlendPair, float> blend_times; // never 0 or negative
    Playback playback;
    List<StringName> queued;
    bool end_reached = false;
    bool emit_end_signal = false;
    String autoplay;
    bool reset_on_save = true;
    AnimationProcessMode animation_process_mode = ANIMATION_PROCESS_IDLE;
    AnimationMethodCallMode method_call_mode = ANIMATION_METHOD_CALL_DEFERRED;
    bool processing = false; // the player asked for per-step processing
    bool active = true;
    NodePath root = NodePath("..");
    bool playing = false;

    // -- Caches ----------------------------------------------------------------------------------------
    void _ensure_node_caches(AnimationEntry *p_anim);
    void _node_removed(Node *p_node);
    void _animation_changed();

    // -- Processing ------------------------------------------------------------------------------------
    void _animation_process(float p_delta);
    // False when the player was freed by a call out: callers return at once without touching it.
    bool _animation_process_data(PlaybackCursor &p_cursor, bool p_is_current, float p_delta, float p_weight,
                                 bool p_seeked, bool p_started);
    bool _animation_process_animation(AnimationEntry *p_anim, bool p_is_current, bool p_seeked, bool p_started,
                                      float p_time, float p_delta, float p_weight);
    bool _animation_update_transforms();
    void _stop_playing_media();

    // -- Playback --------------------------------------------------------------------------------------
    void _set_process(bool p_process, bool p_force = false);

    PoolStringArray _get_animation_list() const;

protected:
    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;
    void _validate_property(PropertyInfo &r_property) const override;
    void _notification(int p_what);
    static void _bind_methods();

public:
    // -- Library ---------------------------------------------------------------------------------------
    // A name already present gets the new resource in its entry (follow-up and playback kept).
    Error add_animation(const StringName &p_name, const Ref<Animation> &p_animation);
    // Both stop playback with reset, whichever animation plays.
    void remove_animation(const StringName &p_name);
    void rename_animation(const StringName &p_name, const StringName &p_new_name);
    bool has_animation(const StringName &p_name) const;
    // Null (reported) when absent.
    Ref<Animation> get_animation(const StringName &p_name) const;
    // Sorted by text.
    void get_animation_list(List<StringName> *p_animations) const;
    // The name of an entry holding p_animation, empty when none.
    StringName find_animation(const Ref<Animation> &p_animation) const;

    // -- Playback --------------------------------------------------------------------------------------
    void animation_set_next(const StringName &p_animation, const StringName &p_next);
    StringName animation_get_next(const StringName &p_animation) const;

    // p_time 0 removes the pair; both names must be in the library.
    void set_blend_time(const StringName &p_animation1, const StringName &p_animation2, float p_time);
    float get_blend_time(const StringName &p_animation1, const StringName &p_animation2) const;
    void set_default_blend_time(float p_default) { default_blend_time = p_default; }
    float get_default_blend_time() const { return default_blend_time; }

    // An empty name resumes or restarts the assigned animation. p_custom_blend < 0 looks the blend
    // time up for the pair.
    void play(const StringName &p_name = StringName(), float p_custom_blend = -1, float p_custom_scale = 1.0,
              bool p_from_end = false);
    void play_backwards(const StringName &p_name = StringName(), float p_custom_blend = -1);
    void queue(const StringName &p_name);
    PoolStringArray get_queue();
    void clear_queue() { queued.clear(); }
    void stop(bool p_reset = true);
    bool is_playing() const { return playing; }
    void set_current_animation(const String &p_anim);
    String get_current_animation() const;
    void set_assigned_animation(const String &p_anim);
    String get_assigned_animation() const { return playback.assigned; }
    void seek(float p_time, bool p_update = false);
    void advance(float p_time) { _animation_process(p_time); }

    void set_active(bool p_active);
    bool is_active() const { return active; }
    void set_speed_scale(float p_speed) { speed_scale = p_speed; }
    float get_speed_scale() const { return speed_scale; }
    float get_playing_speed() const;
    void set_autoplay(const String &p_name);
    String get_autoplay() const { return autoplay; }
    void set_reset_on_save_enabled(bool p_enabled) { reset_on_save = p_enabled; }
    bool is_reset_on_save_enabled() const { return reset_on_save; }
    void set_animation_process_mode(AnimationProcessMode p_mode);
    AnimationProcessMode get_animation_process_mode() const { return animation_process_mode; }
    void set_method_call_mode(AnimationMethodCallMode p_mode) { method_call_mode = p_mode; }
    AnimationMethodCallMode get_method_call_mode() const { return method_call_mode; }

    // 0 (reported) with nothing assigned.
    float get_current_animation_position() const;
    float get_current_animation_length() const;

    // -- Caches ----------------------------------------------------------------------------------------
    void set_root(const NodePath &p_root);
    NodePath get_root() const { return root; }
    // Stops the media tracks started and forgets every resolved target.
    void clear_caches();

    void get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const override;

    AnimationPlayer() {}
    ~AnimationPlayer() override;
};

VARIANT_ENUM_CAST(AnimationPlayer::AnimationProcessMode);
VARIANT_ENUM_CAST(AnimationPlayer::AnimationMethodCallMode);

#endif // VEXEL_ANIMATION_PLAYER_H
