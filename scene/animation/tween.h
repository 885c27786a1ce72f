#ifndef VEXEL_TWEEN_H
#define VEXEL_TWEEN_H

// Tween: a node that moves properties of other objects, or calls their methods with changing
// values, over time; it also runs timed callbacks. Scripts add interpolations (the interpolate_*,
// follow_* and targeting_* builders), call start, and the node advances every record on each idle
// frame or physics step, writing the eased value into its target and reporting progress through
// signals. The curve families and ease types are shared with the tweens of the scene tree
// (scene/animation/easing_equations.h).
//
// Targets are held by instance id and may vanish at any time. Signal handlers and callbacks run
// inside the walk over the records; while a walk runs (update_depth > 0) the builders queue
// themselves for the next frame and start/remove defer themselves, so the list stays intact.
// Main thread only, like every node.

#include "core/templates/list.h"
#include "scene/animation/easing_equations.h"
#include "scene/main/node.h"

class Tween : public Node {
    VXCLASS(Tween, Node);

public:
    // Scripts may pass any int: a fixed underlying type keeps out-of-range values well defined
    // until the callers' range checks refuse them.
    enum TransitionType : int {
        TRANS_LINEAR = 0,
        TRANS_SINE = 1,
        TRANS_QUINT = 2,
        TRANS_QUART = 3,
        TRANS_QUAD = 4,
        TRANS_EXPO = 5,
        TRANS_ELASTIC = 6,
        TRANS_CUBIC = 7,
        TRANS_CIRC = 8,
        TRANS_BOUNCE = 9,
        TRANS_BACK = 10,
        TRANS_COUNT = 11, // not bound: for callers' range checks
    };

    enum EaseType : int {
        EASE_IN = 0,
        EASE_OUT = 1,
        EASE_IN_OUT = 2,
        EASE_OUT_IN = 3,
        EASE_COUNT = 4, // not bound: for callers' range checks
    };

    enum TweenProcessMode : int {
        TWEEN_PROCESS_PHYSICS = 0,
        TWEEN_PROCESS_IDLE = 1,
    };

    // [transition][ease]; the four linear entries are one function. Filled at build time.
    static const easing::Function easing_functions[TRANS_COUNT][EASE_COUNT];

    // The value of the curve at time p_time for start p_initial, change p_delta and duration
    // p_duration (0 gives the end value at once). p_trans and p_ease are not range-checked here:
    // every caller validates them first.
    static float run_equation(TransitionType p_trans, EaseType p_ease, float p_time, float p_initial,
                              float p_delta, float p_duration);

    // One animated value or timed call.
    struct TweenInterpolation {
        enum Kind {
            KIND_PROPERTY = 0,
            KIND_METHOD = 1,
            KIND_FOLLOW_PROPERTY = 2,
            KIND_FOLLOW_METHOD = 3,
            KIND_TARGETING_PROPERTY = 4,
            KIND_TARGETING_METHOD = 5,
            KIND_CALLBACK = 6,
        };
        static constexpr int MAX_ARGS = 8;

        bool active = true;
        Kind kind = KIND_PROPERTY;
        bool finished = false;
        bool deferred = false; // callbacks only: issued through the message queue
        float elapsed = 0;     // seconds since the record started, delay included
        ObjectID object_id;
        Vector<StringName> key; // property sub-names, or the one method name
        StringName key_name;    // the sub-names joined with ":", or the method name
        NodePath key_path;      // the signals' key: no node names, `key` as sub-names (made once)
        Variant initial_val;
        Variant delta_val;
        Variant final_val;
        ObjectID source_object_id; // followed target, or the object that supplies the start value
        Vector<StringName> source_key;
        float duration = 0;
        float delay = 0;
        TransitionType trans_type = TRANS_LINEAR;
        EaseType ease_type = EASE_IN_OUT;
        int arg_count = 0;
        Variant args[MAX_ARGS];
        int uid = 0;

        bool is_property() const { return kind == KIND_PROPERTY || kind == KIND_FOLLOW_PROPERTY ||
                                          kind == KIND_TARGETING_PROPERTY; }
        bool is_method() const { return kind == KIND_METHOD || kind == KIND_FOLLOW_METHOD ||
                                        kind == KIND_TARGETING_METHOD; }
    };

    // A builder call postponed because the list was being walked. Objects are held by id and
    // resolved when the call is replayed, and a command whose object has gone meanwhile is dropped:
    // a pointer kept across frames could name a freed object. It holds every argument of the
    // largest builder (a callback's object, duration, method and eight extras), so a callback added
    // from a signal handler keeps all its arguments.
    struct TweenQueuedCommand {
        static constexpr int MAX_VALUES = 13;
        StringName method;
        int count = 0;
        Variant values[MAX_VALUES];
        ObjectID object_ids[MAX_VALUES] = {}; // set where the value was an object
    };

private:
    TweenProcessMode tween_process_mode = TWEEN_PROCESS_IDLE;
    bool repeat = false;
    float speed_scale = 1.0; // not clamped; negative runs time backwards
    int update_depth = 0;    // raised around every walk over `interpolations`
    int last_uid = 0;        // the first record takes 1
    bool needs_rewind = false; // set by stop_all and on leaving the tree; start seeks to 0 first
    List<TweenInterpolation> interpolations;
    List<TweenQueuedCommand> queued_commands;

    void _advance_interpolations(float p_delta);
    void _run_queued_commands();
    void _queue_command(const StringName &p_method, const Variant **p_values, int p_count);
    template <class... A> void _queue(const StringName &p_method, const A &...p_values) {
        const Variant values[] = {Variant(p_values)...};
        const Variant *ptrs[sizeof...(A)];
        for (size_t i = 0; i < sizeof...(A); i++) {
            ptrs[i] = &values[i];
        }
        _queue_command(p_method, ptrs, int(sizeof...(A)));
    }
    Variant _get_initial_val(const TweenInterpolation &p_data) const;
    Variant _get_final_val(const TweenInterpolation &p_data) const;
    Variant _get_delta_val(TweenInterpolation &p_data);
    Variant _interpolated_value(TweenInterpolation &p_data);
    bool _apply_tween_value(TweenInterpolation &p_data, Variant &value);
    static bool _calc_delta_val(const Variant &p_initial_val, const Variant &p_final_val, Variant &p_delta_val);
    bool _build_interpolation(TweenInterpolation::Kind p_interpolation_type, Object *p_object,
                              const NodePath *p_property, const StringName *p_method, Variant p_initial_val,
                              Variant p_final_val, float p_duration, TransitionType p_trans_type,
                              EaseType p_ease_type, float p_delay);
    bool _interpolate_callback(bool p_deferred, Object *p_object, float p_duration, const String &p_callback,
                               const Variant **p_args);
    void _append(TweenInterpolation &p_data);
    // The record's object when it still exists and is the given one (matching of reset, stop,
    // resume and remove: a vanished object never matches).
    bool _matches(const TweenInterpolation &p_data, Object *p_object, const StringName &p_key) const;

protected:
    void _notification(int p_what);
    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;
    static void _bind_methods();

public:
    bool is_active() const;
    void set_active(bool p_active);
    void set_repeat(bool p_repeat) { repeat = p_repeat; }
    bool is_repeat() const { return repeat; }
    void set_speed_scale(float p_speed) { speed_scale = p_speed; }
    float get_speed_scale() const { return speed_scale; }
    // Does not move the processing flag: a running Tween switched to the other mode stalls.
    void set_tween_process_mode(TweenProcessMode p_mode) { tween_process_mode = p_mode; }
    TweenProcessMode get_tween_process_mode() const { return tween_process_mode; }

    bool start();
    bool reset(Object *p_object, const StringName &p_key = StringName());
    bool reset_all();
    bool stop(Object *p_object, const StringName &p_key = StringName());
    bool stop_all();
    bool resume(Object *p_object, const StringName &p_key = StringName());
    bool resume_all();
    bool remove(Object *p_object, const StringName &p_key = StringName());
    void _remove_by_uid(int p_uid);
    bool remove_all();
    bool seek(float p_time);
    float tell() const;
    float get_runtime() const;

    bool interpolate_property(Object *p_object, const NodePath &p_property, const Variant &p_initial_val,
                              const Variant &p_final_val, float p_duration, TransitionType p_trans_type = TRANS_LINEAR,
                              EaseType p_ease_type = EASE_IN_OUT, float p_delay = 0);
    bool interpolate_method(Object *p_object, const StringName &p_method, const Variant &p_initial_val,
                            const Variant &p_final_val, float p_duration, TransitionType p_trans_type = TRANS_LINEAR,
                            EaseType p_ease_type = EASE_IN_OUT, float p_delay = 0);
    bool interpolate_callback(Object *p_object, float p_duration, const String &p_callback,
                              const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(),
                              const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(),
                              const Variant &p_arg5 = Variant(), const Variant &p_arg6 = Variant(),
                              const Variant &p_arg7 = Variant(), const Variant &p_arg8 = Variant());
    bool interpolate_deferred_callback(Object *p_object, float p_duration, const String &p_callback,
                                       const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(),
                                       const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(),
                                       const Variant &p_arg5 = Variant(), const Variant &p_arg6 = Variant(),
                                       const Variant &p_arg7 = Variant(), const Variant &p_arg8 = Variant());
    bool follow_property(Object *p_object, const NodePath &p_property, Variant p_initial_val,
                         Object *p_target, const NodePath &p_target_property, float p_duration,
                         TransitionType p_trans_type = TRANS_LINEAR, EaseType p_ease_type = EASE_IN_OUT,
                         float p_delay = 0);
    bool follow_method(Object *p_object, const StringName &p_method, Variant p_initial_val, Object *p_target,
                       const StringName &p_target_method, float p_duration, TransitionType p_trans_type = TRANS_LINEAR,
                       EaseType p_ease_type = EASE_IN_OUT, float p_delay = 0);
    bool targeting_property(Object *p_object, const NodePath &p_property, Object *p_initial,
                            const NodePath &p_initial_property, Variant p_final_val, float p_duration,
                            TransitionType p_trans_type = TRANS_LINEAR, EaseType p_ease_type = EASE_IN_OUT,
                            float p_delay = 0);
    bool targeting_method(Object *p_object, const StringName &p_method, Object *p_initial,
                          const StringName &p_initial_method, Variant p_final_val, float p_duration,
                          TransitionType p_trans_type = TRANS_LINEAR, EaseType p_ease_type = EASE_IN_OUT,
                          float p_delay = 0);

    // For tests: the records and queued commands as they stand.
    const List<TweenInterpolation> &get_interpolations() const { return interpolations; }
    int get_queued_command_count() const { return queued_commands.size(); }
};

VARIANT_ENUM_CAST(Tween::TransitionType);
VARIANT_ENUM_CAST(Tween::EaseType);
VARIANT_ENUM_CAST(Tween::TweenProcessMode);

#endif // VEXEL_TWEEN_H
