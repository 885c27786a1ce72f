#ifndef VEXEL_SCENE_TREE_TWEEN_H
#define VEXEL_SCENE_TREE_TWEEN_H

// SceneTreeTween: a light animation object that the scene tree creates (SceneTree.create_tween,
// Node.create_tween) and advances every frame until it finishes, is killed or loses its bound
// node. A script fills it with tweeners in steps: the tweeners of one step run together, the next
// step starts when all of them are done, and the whole sequence may loop.
//
// Tweeners (PropertyTweener, IntervalTweener, CallbackTweener, MethodTweener) each do one timed
// thing; the tween builds, appends and drives them. The tween and its tweeners hold each other
// (a cycle that `clear` breaks when the tree drops the tween); tweeners name their targets by
// instance id only, so a freed target makes its tweener give up.
//
// Main thread only. Callbacks, called methods and signal handlers run inside `step`.

#include "core/object/reference.h"
#include "core/templates/local_vector.h"
#include "scene/animation/tween.h"

class Node;
class SceneTreeTween;

class Tweener : public Reference {
    VXCLASS(Tweener, Reference);

protected:
    Ref<SceneTreeTween> tween; // null until appended and after clear_tween
    float elapsed_time = 0;    // seconds since the last start, delay included
    bool finished = false;

    static void _bind_methods();

public:
    virtual void set_tween(const Ref<SceneTreeTween> &p_tween);
    // Resets the tweener for a new run of its step (every loop and restart).
    virtual void start() = 0;
    // Consumes time from r_delta. True: still active, all of r_delta used. False: done (now, before
    // or unable to run), r_delta holding what it did not use.
    virtual bool step(float &r_delta) = 0;
    void clear_tween();
};

class PropertyTweener : public Tweener {
    VXCLASS(PropertyTweener, Tweener);

    ObjectID target;
    Vector<StringName> property; // the path as property sub-names (get_indexed / set_indexed)
    Variant initial_val;
    Variant given_final_val;
    Variant final_val; // given_final_val, or the start plus it when relative
    Variant delta_val;
    float duration = 0;
    Tween::TransitionType trans = Tween::TRANS_COUNT; // TRANS_COUNT: unset, the tween's default is taken
    Tween::EaseType ease = Tween::EASE_COUNT;         // EASE_COUNT: unset, likewise
    float delay = 0;
    bool reread_initial = true; // start reads the start value again
    bool relative = false;

protected:
    static void _bind_methods();

public:
    Ref<PropertyTweener> from(const Variant &p_value);
    Ref<PropertyTweener> from_current();
    Ref<PropertyTweener> as_relative();
    Ref<PropertyTweener> set_trans(Tween::TransitionType p_trans);
    Ref<PropertyTweener> set_ease(Tween::EaseType p_ease);
    Ref<PropertyTweener> set_delay(float p_delay);

    void set_tween(const Ref<SceneTreeTween> &p_tween) override;
    void start() override;
    bool step(float &r_delta) override;

    PropertyTweener(Object *p_target, const NodePath &p_property, const Variant &p_to, float p_duration);
    PropertyTweener(); // by class name only: reports, and makes a tweener that no tween can take
};

class IntervalTweener : public Tweener {
    VXCLASS(IntervalTweener, Tweener);

    float duration = 0;

public:
    void start() override;
    bool step(float &r_delta) override;

    explicit IntervalTweener(float p_time);
    IntervalTweener(); // by class name only: reports
};

class CallbackTweener : public Tweener {
    VXCLASS(CallbackTweener, Tweener);

    ObjectID target;
    StringName method;
    Vector<Variant> binds; // the call's arguments
    float delay = 0;

protected:
    static void _bind_methods();

public:
    Ref<CallbackTweener> set_delay(float p_delay);

    void start() override;
    bool step(float &r_delta) override;

    CallbackTweener(Object *p_target, const StringName &p_method, const Vector<Variant> &p_binds);
    CallbackTweener(); // by class name only: reports
};

class MethodTweener : public Tweener {
    VXCLASS(MethodTweener, Tweener);

    float duration = 0;
    float delay = 0;
    Tween::TransitionType trans = Tween::TRANS_COUNT; // unset until appended
    Tween::EaseType ease = Tween::EASE_COUNT;
    Variant initial_val;
    Variant delta_val; // computed once, at construction
    Variant final_val;
    ObjectID target;
    StringName method;
    Vector<Variant> binds; // passed after the value

protected:
    static void _bind_methods();

public:
    Ref<MethodTweener> set_trans(Tween::TransitionType p_trans);
    Ref<MethodTweener> set_ease(Tween::EaseType p_ease);
    Ref<MethodTweener> set_delay(float p_delay);

    void set_tween(const Ref<SceneTreeTween> &p_tween) override;
    void start() override;
    bool step(float &r_delta) override;

    MethodTweener(Object *p_target, const StringName &p_method, const Variant &p_from, const Variant &p_to,
                  float p_duration, const Vector<Variant> &p_binds);
    MethodTweener(); // by class name only: reports
};

class SceneTreeTween : public Reference {
    VXCLASS(SceneTreeTween, Reference);

public:
    enum TweenPauseMode : int {
        TWEEN_PAUSE_BOUND = 0,   // as its bound node processes; as STOP when unbound or the node is gone
        TWEEN_PAUSE_STOP = 1,    // only while the tree is not paused
        TWEEN_PAUSE_PROCESS = 2, // always
    };

private:
    Tween::TweenProcessMode process_mode = Tween::TWEEN_PROCESS_IDLE;
    TweenPauseMode pause_mode = TWEEN_PAUSE_BOUND;
    Tween::TransitionType default_transition = Tween::TRANS_LINEAR;
    Tween::EaseType default_ease = Tween::EASE_IN_OUT;
    ObjectID bound_node; // meaningful while is_bound

    LocalVector<LocalVector<Ref<Tweener>>> tweeners; // steps of tweeners, in append order
    // Bumped whenever the step list changes, so that a step that called out can tell its layout
    // went away under it.
    uint32_t tweeners_version = 0;
    float total_time = 0;
    int current_step = -1; // the step playing; while filling, the step of the last append
    int loops = 1;         // 0 or less: repeat until stopped
    int loops_done = 0;
    float speed_scale = 1;
    bool is_bound = false;
    bool started = false;
    bool running = true;
    bool dead = false;
    bool valid = false; // true only for tweens the scene tree made; false again once cleared
    bool default_parallel = false;
    bool parallel_enabled = false;

    void append(const Ref<Tweener> &p_tweener);
    void start_tweeners();
    // The tweeners of step p_step, held, so that call-outs can change the step list meanwhile.
    LocalVector<Ref<Tweener>> _held_step(int p_step) const;
    Variant _interpolate_value(const Variant &p_initial, const Variant &p_delta, float p_time, float p_duration,
                               Tween::TransitionType p_trans, Tween::EaseType p_ease) const;

protected:
    static void _bind_methods();

public:
    Ref<PropertyTweener> tween_property(Object *p_target, const NodePath &p_property, const Variant &p_to,
                                        float p_duration);
    Ref<IntervalTweener> tween_interval(float p_time);
    Ref<CallbackTweener> tween_callback(Object *p_target, const StringName &p_method, const Array &p_binds);
    Ref<MethodTweener> tween_method(Object *p_target, const StringName &p_method, const Variant &p_from,
                                    const Variant &p_to, float p_duration, const Array &p_binds);

    // Advances by p_delta also while paused; answers as step does.
    bool custom_step(float p_delta);
    void stop();
    void pause();
    void play();
    void kill();

    float get_total_elapsed_time() const { return total_time; }
    bool is_running() const { return running; }
    bool is_valid() const { return valid; }

    Ref<SceneTreeTween> bind_node(Node *p_node);
    Ref<SceneTreeTween> set_process_mode(Tween::TweenProcessMode p_mode);
    Tween::TweenProcessMode get_process_mode() const { return process_mode; }
    Ref<SceneTreeTween> set_pause_mode(TweenPauseMode p_mode);
    TweenPauseMode get_pause_mode() const { return pause_mode; }
    Ref<SceneTreeTween> set_parallel(bool p_parallel);
    Ref<SceneTreeTween> set_loops(int p_loops);
    Ref<SceneTreeTween> set_speed_scale(float p_speed);
    Ref<SceneTreeTween> set_trans(Tween::TransitionType p_trans);
    Tween::TransitionType get_trans() const { return default_transition; }
    Ref<SceneTreeTween> set_ease(Tween::EaseType p_ease);
    Tween::EaseType get_ease() const { return default_ease; }
    Ref<SceneTreeTween> parallel();
    Ref<SceneTreeTween> chain();

    // The bound node when bound and it still exists (else null); r_bound tells whether it is bound.
    Node *get_bound_node(bool &r_bound) const;

    // One frame: true keeps the tween in the tree's list, false asks the tree to drop it.
    bool step(float p_delta);
    // Called by the tree when it drops the tween: invalid from then on, cycle with tweeners broken.
    void clear();

    // The per-type eased value between p_initial and p_initial + p_delta; Nil (reported) for a
    // transition or ease out of range, with r_valid false when given.
    Variant interpolate_variant(const Variant &p_initial, const Variant &p_delta, float p_time, float p_duration,
                                Tween::TransitionType p_trans, Tween::EaseType p_ease, bool *r_valid = nullptr) const;
    static Variant calculate_delta_value(const Variant &p_intial_val, const Variant &p_final_val);

    SceneTreeTween() {}
    // Made by the scene tree: valid.
    explicit SceneTreeTween(bool p_valid) : valid(p_valid) {}
};

VARIANT_ENUM_CAST(SceneTreeTween::TweenPauseMode);

#endif // VEXEL_SCENE_TREE_TWEEN_H
