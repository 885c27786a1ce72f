#ifndef VEXEL_ANIMATION_H
#define VEXEL_ANIMATION_H

// Animation: one clip, a length in seconds, a loop flag, an editing step and an ordered list of
// typed tracks. Each track names its target by a NodePath and keeps keys sorted by time, so a
// lookup by time is a binary search. Players sample tracks (values at a time) and query key
// windows (keys passed between two times) through the operations below.
//
// Stored through dynamic properties "tracks/<i>/<field>": writing a track's "type" one past the
// last track creates it, so stored files list each track's type first and tracks in index order.
//
// Main thread only, like every resource edited by scenes.

#include "core/io/resource.h"
#include "core/math/quat.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/string/node_path.h"
#include "core/templates/list.h"
#include "core/templates/vector.h"

class Animation : public Resource {
    VXCLASS(Animation, Resource);

public:
    // Fixed underlying types: scripts may pass any int, refused by the range checks.
    enum TrackType : int {
        TYPE_VALUE = 0,
        TYPE_TRANSFORM = 1,
        TYPE_METHOD = 2,
        TYPE_BEZIER = 3,
        TYPE_AUDIO = 4,
        TYPE_ANIMATION = 5,
    };

    enum InterpolationType : int {
        INTERPOLATION_NEAREST = 0,
        INTERPOLATION_LINEAR = 1,
        INTERPOLATION_CUBIC = 2,
    };

    enum UpdateMode : int {
        UPDATE_CONTINUOUS = 0,
        UPDATE_DISCRETE = 1,
        UPDATE_TRIGGER = 2,
        UPDATE_CAPTURE = 3,
    };

private:
    struct Track {
        TrackType type = TYPE_VALUE;
        InterpolationType interpolation = INTERPOLATION_LINEAR;
        bool loop_wrap = true;
        NodePath path;
        bool imported = false;
        bool enabled = true;
        explicit Track(TrackType p_type) : type(p_type) {}
        virtual ~Track() {}
    };

    // Every key: the easing of the segment that starts here (1 straight, 0 hold) and its time.
    struct Key {
        float transition = 1;
        float time = 0; // seconds from the start
    };

    struct TransformKey : Key {
        Vector3 location;
        Quat rotation;
        Vector3 scale;
    };
    struct ValueKey : Key {
        Variant value;
    };
    struct MethodKey : Key {
        StringName method;
        Vector<Variant> params;
    };
    struct BezierKey : Key {
        Vector2 in_handle;  // x <= 0 after the clamping inserts and setters
        Vector2 out_handle; // x >= 0 likewise
        float value = 0;
    };
    struct AudioKey : Key {
        Ref<Resource> stream;
        float start_offset = 0; // seconds, >= 0 after the clamping inserts and setters
        float end_offset = 0;
    };
    struct AnimationKey : Key {
        StringName animation;
    };

    struct TransformTrack : Track {
        Vector<TransformKey> transforms;
        TransformTrack() : Track(TYPE_TRANSFORM) {}
    };
    struct ValueTrack : Track {
        UpdateMode update_mode = UPDATE_CONTINUOUS;
        Vector<ValueKey> values;
        ValueTrack() : Track(TYPE_VALUE) {}
    };
    struct MethodTrack : Track {
        Vector<MethodKey> methods;
        MethodTrack() : Track(TYPE_METHOD) {}
    };
    struct BezierTrack : Track {
        Vector<BezierKey> values;
        BezierTrack() : Track(TYPE_BEZIER) {}
    };
    struct AudioTrack : Track {
        Vector<AudioKey> values;
        AudioTrack() : Track(TYPE_AUDIO) {}
    };
    struct AnimationTrack : Track {
        Vector<AnimationKey> values;
        AnimationTrack() : Track(TYPE_ANIMATION) {}
    };

    Vector<Track *> tracks; // owned
    float length = 1;       // seconds, never below 0.001
    float step = 0.1f;      // stored and reported only
    bool loop = false;

    template <class K> int _insert_key(float p_time, Vector<K> &p_keys, const K &p_key);
    // The typed inserts' end: _insert_key, announcing a key that went in.
    template <class K> int _insert_new_key(float p_time, Vector<K> &p_keys, const K &p_key);
    template <class K> static int _find_key(const Vector<K> &p_keys, float p_time);
    template <class K> static void _sort_keys(Vector<K> &p_keys);
    // Calls p_f with the key list of p_track's kind, as const as the track, and returns its result.
    template <class TrackT, class F> static auto _with_keys(TrackT *p_track, F p_f);
    static int _key_count(const Track *p_track);
    // One window of a key list: the keys with p_from <= time < p_to, a window ending at the clip's end
    // stretched by p_end_stretch so that a key exactly there is in it; with p_point, a zero-width
    // window holds a key exactly at its time.
    template <class K>
    void _track_get_key_indices_in_range(const Vector<K> &p_keys, float p_from, float p_to, List<int> *p_indices,
                                         double p_end_stretch, bool p_point) const;
    // The keys of p_track in the window p_time - p_delta .. p_time, split where a looping clip wraps.
    // p_value_window: the value tracks' form (both bounds of a looping clip wrapped, the end stretched
    // less, zero-width windows holding a key).
    void _window_key_indices(const Track *p_track, float p_time, float p_delta, bool p_value_window,
                             List<int> *p_indices) const;
    template <class T>
    bool _choose_segment(const Vector<T> &p_keys, const Track *p_track, float p_time, int &r_idx, int &r_next,
                         float &r_c, bool &r_hold) const;
    // Writes the key data ("tracks/<i>/keys") of one track; false (reported) when refused.
    bool _set_keys(int p_track, const Variant &p_value);
    Variant _get_keys(int p_track) const;

    Array _transform_track_interpolate(int p_track, float p_time) const;
    PoolIntArray _value_track_get_key_indices(int p_track, float p_time, float p_delta) const;
    PoolIntArray _method_track_get_key_indices(int p_track, float p_time, float p_delta) const;
    void _emit_tracks_changed();

protected:
    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;
    static void _bind_methods();

public:
    String get_base_extension() const override { return "anim"; }
    static void register_custom_data_to_otdb() { ClassDB::add_resource_base_extension("anim", "Animation"); }

    // Tracks. Indices are checked ("p_track" against "tracks.size()"); failures change nothing.
    int add_track(TrackType p_type, int p_at_pos = -1); // -1 (reported) for an unknown type
    void remove_track(int p_track);
    int get_track_count() const { return tracks.size(); }
    TrackType track_get_type(int p_track) const;
    void track_set_path(int p_track, const NodePath &p_path);
    NodePath track_get_path(int p_track) const;
    int find_track(const NodePath &p_path) const;
    void track_move_up(int p_track);
    void track_move_down(int p_track);
    void track_move_to(int p_track, int p_to_index);
    void track_swap(int p_track, int p_with_track);
    void track_set_imported(int p_track, bool p_imported);
    bool track_is_imported(int p_track) const;
    void track_set_enabled(int p_track, bool p_enabled);
    bool track_is_enabled(int p_track) const;
    void track_set_interpolation_type(int p_track, InterpolationType p_interp);
    InterpolationType track_get_interpolation_type(int p_track) const;
    void track_set_interpolation_loop_wrap(int p_track, bool p_enable);
    bool track_get_interpolation_loop_wrap(int p_track) const;
    void value_track_set_update_mode(int p_track, UpdateMode p_mode);
    UpdateMode value_track_get_update_mode(int p_track) const;

    // Keys of any kind.
    void track_insert_key(int p_track, float p_time, const Variant &p_key, float p_transition = 1);
    void track_set_key_value(int p_track, int p_key_idx, const Variant &p_value);
    Variant track_get_key_value(int p_track, int p_key_idx) const;
    void track_set_key_transition(int p_track, int p_key_idx, float p_transition);
    float track_get_key_transition(int p_track, int p_key_idx) const;
    // Moves the key, keeping the list sorted; landing on another key replaces that key's data.
    void track_set_key_time(int p_track, int p_key_idx, float p_time);
    float track_get_key_time(int p_track, int p_key_idx) const;
    int track_get_key_count(int p_track) const;
    // The last key at or before p_time (with p_exact: at exactly p_time), or -1.
    int track_find_key(int p_track, float p_time, bool p_exact = false) const;
    void track_remove_key(int p_track, int p_idx);
    void track_remove_key_at_position(int p_track, float p_pos);
    void copy_track(int p_track, Ref<Animation> p_to_animation);

    // Per kind.
    int transform_track_insert_key(int p_track, float p_time, const Vector3 &p_loc, const Quat &p_rot,
                                   const Vector3 &p_scale);
    // OK with the three outputs written; ERR_UNAVAILABLE when the track has nothing at p_time.
    Error transform_track_interpolate(int p_track, float p_time, Vector3 *r_loc, Quat *r_rot, Vector3 *r_scale) const;
    Variant value_track_interpolate(int p_track, float p_time) const;
    // Key windows from p_time - p_delta to p_time: indices appended to p_indices, never cleared.
    void value_track_get_key_indices(int p_track, float p_time, float p_delta, List<int> *p_indices) const;
    void method_track_get_key_indices(int p_track, float p_time, float p_delta, List<int> *p_indices) const;
    void track_get_key_indices_in_range(int p_track, float p_time, float p_delta, List<int> *p_indices) const;
    StringName method_track_get_name(int p_track, int p_key_idx) const;
    Vector<Variant> method_track_get_params(int p_track, int p_key_idx) const;

    int bezier_track_insert_key(int p_track, float p_time, float p_value, const Vector2 &p_in_handle = Vector2(),
                                const Vector2 &p_out_handle = Vector2());
    void bezier_track_set_key_value(int p_track, int p_index, float p_value);
    void bezier_track_set_key_in_handle(int p_track, int p_index, const Vector2 &p_handle);
    void bezier_track_set_key_out_handle(int p_track, int p_index, const Vector2 &p_handle);
    float bezier_track_get_key_value(int p_track, int p_index) const;
    Vector2 bezier_track_get_key_in_handle(int p_track, int p_index) const;
    Vector2 bezier_track_get_key_out_handle(int p_track, int p_index) const;
    float bezier_track_interpolate(int p_track, float p_time) const;

    int audio_track_insert_key(int p_track, float p_time, const Ref<Resource> &p_stream, float p_start_offset = 0,
                               float p_end_offset = 0);
    void audio_track_set_key_stream(int p_track, int p_key, const Ref<Resource> &p_stream);
    void audio_track_set_key_start_offset(int p_track, int p_key, float p_offset);
    void audio_track_set_key_end_offset(int p_track, int p_key, float p_offset);
    Ref<Resource> audio_track_get_key_stream(int p_track, int p_key) const;
    float audio_track_get_key_start_offset(int p_track, int p_key) const;
    float audio_track_get_key_end_offset(int p_track, int p_key) const;

    int animation_track_insert_key(int p_track, float p_time, const StringName &p_animation);
    void animation_track_set_key_animation(int p_track, int p_key, const StringName &p_animation);
    StringName animation_track_get_key_animation(int p_track, int p_key) const;

    // The clip.
    void set_length(float p_length); // below 0.001 stores 0.001
    float get_length() const { return length; }
    void set_loop(bool p_enabled);
    bool has_loop() const { return loop; }
    void set_step(float p_step);
    float get_step() const { return step; }
    // No tracks, no loop, length 1; the step stays.
    void clear();

    Animation() {}
    ~Animation();
};

VARIANT_ENUM_CAST(Animation::TrackType);
VARIANT_ENUM_CAST(Animation::InterpolationType);
VARIANT_ENUM_CAST(Animation::UpdateMode);

#endif // VEXEL_ANIMATION_H
