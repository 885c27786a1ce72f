/*
 * Plays timed sequences by passing what is left of a frame's time from tweener to tweener. The
 * tween_* functions build a tweener and hand it to append, which places it in the two-level step
 * list and lets it pick up the tween's default curve. On the first running frame step starts the
 * tweeners of step 0; from then on it gives each tweener of the current step the same time, keeps
 * the smallest leftover and carries that into the next step or loop. Targets, bound methods and
 * signal handlers run in the middle of this, so step compares tweeners_version and started after
 * each call-out and leaves when its layout has changed. Interpolation works on a start value and a
 * delta: calculate_delta_value makes the delta and interpolate_variant eases along it.
 */
#include "scene/animation/scene_tree_tween.h"

#include "core/object/class_db.h"
#include "scene/main/node.h"

// Sections: Tweener; PropertyTweener; IntervalTweener; CallbackTweener; MethodTweener;
// SceneTreeTween filling and control; the step; interpolation.

namespace {

// Calls p_method on p_target with p_first (when given) before p_binds; r_text describes a failure.
bool call_target(Object *p_target, const StringName &p_method, const Variant *p_first, const Vector<Variant> &p_binds,
                 String &r_text) {
    // The optional leading value takes slot 0 and the binds follow in order: a value of 0.5 with
    // binds (a, b) makes a call with three arguments, 0.5, a, b. CallbackTweener passes no leading
    // value, MethodTweener passes the current one.
    const int count = p_binds.size() + (p_first ? 1 : 0);
    // Holds pointers only, so p_first and the elements of p_binds have to stay alive until the
    // call and the error description are done.
    LocalVector<const Variant *> args;
    args.resize(count);
    int index = 0;
    if (p_first) {
        args[index++] = p_first;
    }
    for (int i = 0; i < p_binds.size(); i++) {
        args[index++] = &p_binds[i];
    }
    Variant::CallError error;
    (void)p_target->call(p_method, count ? args.ptr() : nullptr, count, error); // the result is not used
    if (error.error == Variant::CallError::CALL_OK) {
        return true;
    }
    // Needs the same argument list as the call, since the description may refer to an argument by
    // its position.
    r_text = Variant::describe_call_error(p_target, p_method, count ? args.ptr() : nullptr, count, error);
    return false;
}

} // namespace

// -- Tweener ----------------------------------------------------------------------------------------

void Tweener::set_tween(const Ref<SceneTreeTween> &p_tween) {
    tween = p_tween;
}

// From here on tween is null, which PropertyTweener and MethodTweener test in step before they ask
// the tween to interpolate; they then return false without touching their target.
void Tweener::clear_tween() {
    tween.unref();
}

// Registered on the base class, so one declaration serves the four tweener classes;
// IntervalTweener binds nothing of its own.
void Tweener::_bind_methods() {
    ClassDB::add_signal("Tweener", MethodInfo("finished"));
}

// -- PropertyTweener --------------------------------------------------------------------------------

PropertyTweener::PropertyTweener(Object *p_target, const NodePath &p_property, const Variant &p_to,
                                 float p_duration) {
    // Dereferences p_target at once, so the caller must have ruled out null, as tween_property
    // does. The value read here as initial_val is the one from_current keeps; otherwise start
    // replaces it. The type of p_to is not compared with the property until start computes the
    // delta.
    target = p_target->get_instance_id();
    property = p_property.get_as_property_path().subname_vector();
    initial_val = p_target->get_indexed(property);
    given_final_val = p_to;
    final_val = p_to;
    duration = p_duration;
}

PropertyTweener::PropertyTweener() {
    ERR_FAIL_MSG("Can't create empty PropertyTweener. Use get_tree().tween_property() or tween_property() instead.");
}

// Clearing reread_initial is what makes the given value last: start would otherwise overwrite it
// with the property's value on each run of the step.
Ref<PropertyTweener> PropertyTweener::from(const Variant &p_value) {
    initial_val = p_value;
    reread_initial = false;
    return Ref<PropertyTweener>(this);
}

// Freezes whatever initial_val holds, normally the reading from construction. If the property was
// 10 when the tweener was made and is 50 when its step begins, the animation still starts at 10,
// and does so again in each loop.
Ref<PropertyTweener> PropertyTweener::from_current() {
    reread_initial = false;
    return Ref<PropertyTweener>(this);
}

// Only sets a flag; the sum is made in start, when the start value is known.
Ref<PropertyTweener> PropertyTweener::as_relative() {
    relative = true;
    return Ref<PropertyTweener>(this);
}

// Takes effect after appending too: set_tween has already filled in the tween's default by the
// time a script receives the tweener, and this replaces it.
Ref<PropertyTweener> PropertyTweener::set_trans(Tween::TransitionType p_trans) {
    trans = p_trans;
    return Ref<PropertyTweener>(this);
}

Ref<PropertyTweener> PropertyTweener::set_ease(Tween::EaseType p_ease) {
    ease = p_ease;
    return Ref<PropertyTweener>(this);
}

Ref<PropertyTweener> PropertyTweener::set_delay(float p_delay) {
    delay = p_delay;
    return Ref<PropertyTweener>(this);
}

// Copies the tween's defaults into curve settings that are still unset. This happens once, at
// append time, so a later set_trans or set_ease on the tween does not reach tweeners it already
// has.
void PropertyTweener::set_tween(const Ref<SceneTreeTween> &p_tween) {
    Tweener::set_tween(p_tween);
    if (trans == Tween::TRANS_COUNT) {
        trans = p_tween->get_trans();
    }
    if (ease == Tween::EASE_COUNT) {
        ease = p_tween->get_ease();
    }
}

// Prepares one run of the step: resets the clock, settles the start and end values and derives the
// delta from them. When the target is gone it returns early, and step then finds no target either
// and reports the tweener as done.
void PropertyTweener::start() {
    elapsed_time = 0;
    finished = false;

    Object *target_instance = ObjectDB::get_instance(target);
    if (!target_instance) {
        WARN_PRINT("Target object freed before starting, aborting Tweener.");
        return;
    }
    if (reread_initial) {
        initial_val = target_instance->get_indexed(property);
    }
    // Adds to given_final_val, which is never overwritten, so repeated runs do not pile up
    // offsets. With a start of 10 and an offset of 5 the first run ends at 15; in a loop the start
    // is read again as 15 and the second run ends at 20. After from or from_current the start
    // stays 10 and each run ends at 15.
    if (relative) {
        bool valid = false;
        Variant::evaluate(Variant::OP_ADD, initial_val, given_final_val, final_val, valid); // validity not used
    }
    delta_val = SceneTreeTween::calculate_delta_value(initial_val, final_val);
}

// The early returns leave r_delta as it came in. A tweener that is already finished, or cannot
// run, therefore does not lower the minimum that SceneTreeTween::step takes over the step's
// tweeners.
bool PropertyTweener::step(float &r_delta) {
    if (finished) {
        return false;
    }
    Object *target_instance = ObjectDB::get_instance(target);
    if (!target_instance || tween.is_null()) {
        return false;
    }
    // elapsed_time includes the delay, so the delay is taken off again below. With a delay of 0.5
    // and a duration of 1, an elapsed time of 0.8 gives a curve time of 0.3.
    elapsed_time += r_delta;
    if (delay > elapsed_time) {
        r_delta = 0;
        return true;
    }

    const float time = elapsed_time - delay;
    // Interpolates only while the duration is strictly greater than the curve time, so a duration
    // of zero goes straight to the final value and never reaches the easing equation.
    if (duration > time) {
        bool valid = false;
        const Variant value = tween->interpolate_variant(initial_val, delta_val, time, duration, trans, ease, &valid);
        if (valid) { // a curve out of range was reported; the property keeps its value
            target_instance->set_indexed(property, value);
        }
        r_delta = 0;
        return true;
    }
    // Writes final_val itself instead of the curve's last point, so the end value is exact
    // whatever rounding or curve was used. It is also the only write that changes the value for
    // types interpolate_variant cannot blend.
    target_instance->set_indexed(property, final_val);
    finished = true;
    // Gives back the time past the end: with a delay of 0.5, a duration of 1 and 1.6 elapsed, 0.1
    // is left for the next step. It is worked out, and finished set, before the signal, because
    // handlers run inside the emission and can act on the tween.
    r_delta = elapsed_time - delay - duration;
    (void)emit_signal("finished"); // failed targets are reported by the emission
    return false;
}

void PropertyTweener::_bind_methods() {
    ClassDB::bind_method("from", &PropertyTweener::from);
    ClassDB::bind_method("from_current", &PropertyTweener::from_current);
    ClassDB::bind_method("as_relative", &PropertyTweener::as_relative);
    ClassDB::bind_method("set_trans", &PropertyTweener::set_trans);
    ClassDB::bind_method("set_ease", &PropertyTweener::set_ease);
    ClassDB::bind_method("set_delay", &PropertyTweener::set_delay);
}

// -- IntervalTweener --------------------------------------------------------------------------------

IntervalTweener::IntervalTweener(float p_time) : duration(p_time) {}

IntervalTweener::IntervalTweener() {
    ERR_FAIL_MSG("Can't create empty IntervalTweener. Use get_tree().tween_property() or tween_property() instead.");
}

void IntervalTweener::start() {
    elapsed_time = 0;
    finished = false;
}

// Only measures time and touches no target, so it needs neither the tween nor an instance lookup.
// An interval of 1 with 0.9 elapsed that receives 0.25 ends with 0.15 left over.
bool IntervalTweener::step(float &r_delta) {
    if (finished) {
        return false;
    }
    elapsed_time += r_delta;
    if (duration > elapsed_time) {
        r_delta = 0;
        return true;
    }
    finished = true;
    r_delta = elapsed_time - duration;
    (void)emit_signal("finished"); // failed targets are reported by the emission
    return false;
}

// -- CallbackTweener --------------------------------------------------------------------------------

CallbackTweener::CallbackTweener(Object *p_target, const StringName &p_method, const Vector<Variant> &p_binds) {
    // Keeps the instance id and not the pointer, so step has to look the object up each time. The
    // pointer must not be null here; tween_callback checks it first.
    target = p_target->get_instance_id();
    method = p_method;
    binds = p_binds;
}

CallbackTweener::CallbackTweener() {
    ERR_FAIL_MSG("Can't create empty CallbackTweener. Use get_tree().tween_callback() instead.");
}

Ref<CallbackTweener> CallbackTweener::set_delay(float p_delay) {
    delay = p_delay;
    return Ref<CallbackTweener>(this);
}

void CallbackTweener::start() {
    elapsed_time = 0;
    finished = false;
}

// Waits out the delay, then makes a single call. Without a delay the call happens on the first
// step after start and uses none of the frame's time, so the following step of the tween can begin
// in the same frame.
bool CallbackTweener::step(float &r_delta) {
    if (finished) {
        return false;
    }
    Object *target_instance = ObjectDB::get_instance(target);
    if (!target_instance) {
        return false;
    }
    elapsed_time += r_delta;
    if (elapsed_time < delay) {
        r_delta = 0;
        return true;
    }

    String error_text;
    if (!call_target(target_instance, method, nullptr, binds, error_text)) {
        ERR_FAIL_V_MSG(false, "Error calling method from CallbackTweener: " + error_text);
    }
    // Prevents a second call while a longer tweener in the same step is still active, since the
    // tween goes on stepping each tweener of the step, finished ones too.
    finished = true;
    r_delta = elapsed_time - delay;
    (void)emit_signal("finished"); // failed targets are reported by the emission
    return false;
}

void CallbackTweener::_bind_methods() {
    ClassDB::bind_method("set_delay", &CallbackTweener::set_delay);
}

// -- MethodTweener ----------------------------------------------------------------------------------

MethodTweener::MethodTweener(Object *p_target, const StringName &p_method, const Variant &p_from,
                             const Variant &p_to, float p_duration, const Vector<Variant> &p_binds) {
    // Both ends are given by the caller, so the delta is computed once here and start has nothing
    // to read again. A type mismatch between p_from and p_to is thus reported at creation, not
    // when the step begins.
    initial_val = p_from;
    delta_val = SceneTreeTween::calculate_delta_value(p_from, p_to);
    final_val = p_to;
    duration = p_duration;
    target = p_target->get_instance_id();
    method = p_method;
    binds = p_binds;
}

MethodTweener::MethodTweener() {
    ERR_FAIL_MSG("Can't create empty MethodTweener. Use get_tree().tween_method() instead.");
}

Ref<MethodTweener> MethodTweener::set_trans(Tween::TransitionType p_trans) {
    trans = p_trans;
    return Ref<MethodTweener>(this);
}

Ref<MethodTweener> MethodTweener::set_ease(Tween::EaseType p_ease) {
    ease = p_ease;
    return Ref<MethodTweener>(this);
}

Ref<MethodTweener> MethodTweener::set_delay(float p_delay) {
    delay = p_delay;
    return Ref<MethodTweener>(this);
}

// Settles unset curve settings at append time, by the same rule as PropertyTweener::set_tween.
void MethodTweener::set_tween(const Ref<SceneTreeTween> &p_tween) {
    Tweener::set_tween(p_tween);
    if (trans == Tween::TRANS_COUNT) {
        trans = p_tween->get_trans();
    }
    if (ease == Tween::EASE_COUNT) {
        ease = p_tween->get_ease();
    }
}

void MethodTweener::start() {
    elapsed_time = 0;
    finished = false;
}

// Calls the target method once per frame after the delay, with the eased value first, and a last
// time with final_val. For a duration of 1 and frames of 0.4 the calls come at 0.4, 0.8 and 1.2;
// the third passes final_val and leaves 0.2 over.
bool MethodTweener::step(float &r_delta) {
    if (finished) {
        return false;
    }
    Object *target_instance = ObjectDB::get_instance(target);
    if (!target_instance || tween.is_null()) {
        return false;
    }
    elapsed_time += r_delta;
    if (delay > elapsed_time) {
        r_delta = 0;
        return true;
    }

    const float time = elapsed_time - delay;
    Variant value;
    if (duration > time) {
        bool valid = false;
        value = tween->interpolate_variant(initial_val, delta_val, time, duration, trans, ease, &valid);
        if (!valid) { // a curve out of range was reported; no call this frame
            r_delta = 0;
            return true;
        }
    } else {
        value = final_val;
    }

    String error_text;
    if (!call_target(target_instance, method, &value, binds, error_text)) {
        ERR_FAIL_V_MSG(false, "Error calling method from MethodTweener: " + error_text);
    }
    // The method is called before this test so that the finishing frame makes its call as well;
    // only then does the tweener either stay active or finish.
    if (duration > time) {
        r_delta = 0;
        return true;
    }
    finished = true;
    r_delta = elapsed_time - delay - duration;
    (void)emit_signal("finished"); // failed targets are reported by the emission
    return false;
}

void MethodTweener::_bind_methods() {
    ClassDB::bind_method("set_trans", &MethodTweener::set_trans);
    ClassDB::bind_method("set_ease", &MethodTweener::set_ease);
    ClassDB::bind_method("set_delay", &MethodTweener::set_delay);
}

// -- SceneTreeTween: filling and control ------------------------------------------------------------

Ref<PropertyTweener> SceneTreeTween::tween_property(Object *p_target, const NodePath &p_property,
                                                    const Variant &p_to, float p_duration) {
    // The null check has to come before the constructor, which dereferences the target. The other
    // two refuse tweens that are cleared or not made by the tree, and tweens in mid-run, where an
    // append would move current_step, the same cursor that playback uses.
    ERR_FAIL_NULL_V(p_target, nullptr);
    ERR_FAIL_COND_V_MSG(!valid, nullptr, "SceneTreeTween invalid. Either finished or created outside scene tree.");
    ERR_FAIL_COND_V_MSG(started, nullptr, "Can't append to a SceneTreeTween that has started. Use stop() first.");

    Ref<PropertyTweener> tweener = Ref<PropertyTweener>::adopt(
        memnew(PropertyTweener(p_target, p_property, p_to, p_duration)));
    // Appending before returning means the tweener already carries the tween's defaults when the
    // caller chains set_trans, set_ease or from on it.
    append(tweener);
    return tweener;
}

Ref<IntervalTweener> SceneTreeTween::tween_interval(float p_time) {
    ERR_FAIL_COND_V_MSG(!valid, nullptr, "SceneTreeTween invalid. Either finished or created outside scene tree.");
    ERR_FAIL_COND_V_MSG(started, nullptr, "Can't append to a SceneTreeTween that has started. Use stop() first.");

    Ref<IntervalTweener> tweener = Ref<IntervalTweener>::adopt(memnew(IntervalTweener(p_time)));
    append(tweener);
    return tweener;
}

Ref<CallbackTweener> SceneTreeTween::tween_callback(Object *p_target, const StringName &p_method,
                                                    const Array &p_binds) {
    ERR_FAIL_NULL_V(p_target, nullptr);
    ERR_FAIL_COND_V_MSG(!valid, nullptr, "SceneTreeTween invalid. Either finished or created outside scene tree.");
    ERR_FAIL_COND_V_MSG(started, nullptr, "Can't append to a SceneTreeTween that has started. Use stop() first.");

    // The Array goes through Variant to become the Vector<Variant> that the constructor takes.
    Ref<CallbackTweener> tweener = Ref<CallbackTweener>::adopt(
        memnew(CallbackTweener(p_target, p_method, Variant(p_binds))));
    append(tweener);
    return tweener;
}

Ref<MethodTweener> SceneTreeTween::tween_method(Object *p_target, const StringName &p_method,
                                                const Variant &p_from, const Variant &p_to, float p_duration,
                                                const Array &p_binds) {
    ERR_FAIL_NULL_V(p_target, nullptr);
    ERR_FAIL_COND_V_MSG(!valid, nullptr, "SceneTreeTween invalid. Either finished or created outside scene tree.");
    ERR_FAIL_COND_V_MSG(started, nullptr, "Can't append to a SceneTreeTween that has started. Use stop() first.");

    Ref<MethodTweener> tweener = Ref<MethodTweener>::adopt(
        memnew(MethodTweener(p_target, p_method, p_from, p_to, p_duration, Variant(p_binds))));
    append(tweener);
    return tweener;
}

// Places a tweener at the cursor, or one step further when it is not parallel. Starting from -1,
// appending A, then parallel() and B, then C moves the cursor to 0, 0 and 1 and gives the steps
// [A, B] and [C].
void SceneTreeTween::append(const Ref<Tweener> &p_tweener) {
    if (p_tweener.is_null()) {
        return; // a failed allocation was reported by the allocator
    }
    p_tweener->set_tween(Ref<SceneTreeTween>(this));

    if (parallel_enabled) {
        // A parallel first append finds the cursor at -1 and has no step to join, so it is raised
        // to step 0.
        current_step = MAX(current_step, 0);
    } else {
        current_step++;
    }
    // Makes parallel() and chain() count for one append only; after it the mode chosen with
    // set_parallel applies again.
    parallel_enabled = default_parallel;

    // Steps past the cursor are dropped with their tweeners.
    tweeners.resize(current_step + 1);
    tweeners[current_step].push_back(p_tweener);
    tweeners_version++;
}

// Returns a copy of the references, so the tweeners outlive changes to the list. An index outside
// the list, such as the initial -1, gives an empty list, which step takes as nothing to play this
// frame.
LocalVector<Ref<Tweener>> SceneTreeTween::_held_step(int p_step) const {
    if (p_step < 0 || p_step >= (int)tweeners.size()) {
        return LocalVector<Ref<Tweener>>();
    }
    return tweeners[p_step];
}

void SceneTreeTween::start_tweeners() {
    if (tweeners.size() == 0) {
        // With dead set, the next step returns false and the tree drops the tween.
        dead = true;
        ERR_FAIL_MSG("SceneTreeTween without commands, aborting");
    }
    // Iterates over a held copy because start reads the target's property, and that access goes
    // out to the object.
    const LocalVector<Ref<Tweener>> step_tweeners = _held_step(current_step);
    for (uint32_t i = 0; i < step_tweeners.size(); i++) {
        step_tweeners[i]->start();
    }
}

// Switches running on for the length of one step, since step does nothing while it is off.
bool SceneTreeTween::custom_step(float p_delta) {
    const bool was_running = running;
    running = true;
    const bool result = step(p_delta);
    // A tween that was paused is paused again, and one that was paused, stopped, killed or
    // finished during the step stays that way, because running is then already false.
    running = running && was_running;
    return result;
}

// Clears dead as well, so a finished or killed tween can be played again. The step list stays, and
// current_step is left alone because step sets it to 0 at the next start.
void SceneTreeTween::stop() {
    started = false;
    running = false;
    dead = false;
    total_time = 0;
}

void SceneTreeTween::pause() {
    running = false;
}

void SceneTreeTween::play() {
    ERR_FAIL_COND_MSG(!valid, "SceneTreeTween invalid. Either finished or created outside scene tree.");
    ERR_FAIL_COND_MSG(dead, "Can't play finished SceneTreeTween, use stop() first to reset its state.");
    running = true;
}

// Leaves the tweeners and their references in place. The next step returns false, and the cycle is
// broken when the tree then calls clear.
void SceneTreeTween::kill() {
    running = false;
    dead = true;
}

// Stores the id only, so binding does not keep the node alive. A null node is reported and leaves
// an earlier binding as it was.
Ref<SceneTreeTween> SceneTreeTween::bind_node(Node *p_node) {
    ERR_FAIL_NULL_V(p_node, Ref<SceneTreeTween>(this));
    bound_node = p_node->get_instance_id();
    is_bound = true;
    return Ref<SceneTreeTween>(this);
}

// A null result has two meanings, which r_bound separates: false means no node was bound, true
// means the bound node no longer exists.
Node *SceneTreeTween::get_bound_node(bool &r_bound) const {
    r_bound = is_bound;
    return is_bound ? Object::cast_to<Node>(ObjectDB::get_instance(bound_node)) : nullptr;
}

Ref<SceneTreeTween> SceneTreeTween::set_process_mode(Tween::TweenProcessMode p_mode) {
    process_mode = p_mode;
    return Ref<SceneTreeTween>(this);
}

Ref<SceneTreeTween> SceneTreeTween::set_pause_mode(TweenPauseMode p_mode) {
    pause_mode = p_mode;
    return Ref<SceneTreeTween>(this);
}

// Sets the lasting mode and also the mode of the very next append, which would otherwise still
// follow the old setting.
Ref<SceneTreeTween> SceneTreeTween::set_parallel(bool p_parallel) {
    default_parallel = p_parallel;
    parallel_enabled = p_parallel;
    return Ref<SceneTreeTween>(this);
}

Ref<SceneTreeTween> SceneTreeTween::set_loops(int p_loops) {
    loops = p_loops;
    return Ref<SceneTreeTween>(this);
}

// A scale of zero or below leaves step no positive time to hand out, so the tweeners stand still
// although the tween remains in the tree's list.
Ref<SceneTreeTween> SceneTreeTween::set_speed_scale(float p_speed) {
    speed_scale = p_speed;
    return Ref<SceneTreeTween>(this);
}

Ref<SceneTreeTween> SceneTreeTween::set_trans(Tween::TransitionType p_trans) {
    default_transition = p_trans;
    return Ref<SceneTreeTween>(this);
}

Ref<SceneTreeTween> SceneTreeTween::set_ease(Tween::EaseType p_ease) {
    default_ease = p_ease;
    return Ref<SceneTreeTween>(this);
}

// Applies to the next append only, which joins the step of the previous one.
Ref<SceneTreeTween> SceneTreeTween::parallel() {
    parallel_enabled = true;
    return Ref<SceneTreeTween>(this);
}

// The counterpart of parallel() for a tween set to parallel by default: the next append opens a
// new step.
Ref<SceneTreeTween> SceneTreeTween::chain() {
    parallel_enabled = false;
    return Ref<SceneTreeTween>(this);
}

void SceneTreeTween::clear() {
    valid = false;
    // Takes the list out of the member first, so the loop below uses only a local. The tweeners'
    // references may be the last ones to this tween, and no member is touched once they start to
    // let go.
    LocalVector<LocalVector<Ref<Tweener>>> dropped = std::move(tweeners);
    tweeners = LocalVector<LocalVector<Ref<Tweener>>>();
    // Tells a step that is still running, when clear is reached from a call-out, to return instead
    // of going on with the old layout.
    tweeners_version++;
    for (uint32_t s = 0; s < dropped.size(); s++) {
        for (uint32_t i = 0; i < dropped[s].size(); i++) {
            dropped[s][i]->clear_tween();
        }
    }
}

// -- The step ---------------------------------------------------------------------------------------

bool SceneTreeTween::step(float p_delta) {
    // The order of these checks decides whether the tree keeps the tween: dead returns false and
    // drops it, a pause returns true and keeps it, a freed bound node drops it, and a node outside
    // the tree only makes it wait.
    if (dead) {
        return false;
    }
    if (!running) {
        return true;
    }
    if (is_bound) {
        Node *node = Object::cast_to<Node>(ObjectDB::get_instance(bound_node));
        if (!node) {
            return false;
        }
        if (!node->is_inside_tree()) {
            return true; // waits for its node to come back
        }
    }

    // Handlers may drop every other reference to this tween; it lives until the step returns.
    const Ref<SceneTreeTween> hold(this);

    // Starting is put off to the first running frame, so a script can fill the tween after
    // creating it. current_step still marks the last append at this point and has to go back to 0
    // before the tweeners are started.
    if (!started) {
        ERR_FAIL_COND_V_MSG(tweeners.size() == 0, false, "SceneTreeTween started, but has no Tweeners.");
        loops_done = 0;
        total_time = 0;
        current_step = 0;
        start_tweeners();
        started = true;
    }

    float rem_delta = p_delta * speed_scale;
    // Counts scaled time: a frame of 0.016 at a speed scale of 2 adds 0.032.
    total_time += rem_delta;
    // Written as a negation so that a NaN delta ends the frame too.
    if (!(rem_delta > 0)) {
        return true;
    }

    // A loop over steps that take no time (unlimited loops of zero-length tweeners) would never
    // use up the frame: a whole pass over the steps, wrap to wrap, that consumed nothing ends the
    // call (the next loop goes on in the next frame).
    bool whole_pass = false;
    float rem_at_pass_start = 0;

    // Each turn plays one step with the time the previous one left. A pause() or kill() from a
    // call-out is noticed here, after the current turn, and the rest of the frame's time is
    // dropped.
    while (running) {
        // Read anew for each turn, before anything can call out, so the comparisons below cover
        // exactly this turn.
        const uint32_t version = tweeners_version;
        const LocalVector<Ref<Tweener>> step_tweeners = _held_step(current_step);
        if (step_tweeners.size() == 0) {
            return true; // the step list changed under a call-out (a restart, or steps dropped)
        }

        float step_delta = rem_delta;
        bool step_active = false;
        for (uint32_t i = 0; i < step_tweeners.size(); i++) {
            // Each tweener gets its own copy of the full remaining time, because the tweeners of a
            // step run side by side and not after one another.
            float temp_delta = rem_delta;
            // The call stands on the left of the || on purpose: the other way round, one active
            // tweener would keep those after it from being stepped.
            step_active = step_tweeners[i]->step(temp_delta) || step_active;
            // The slowest tweener decides what is left. With 0.6 to spend on durations of 0.3 and
            // 0.5 the leftovers are 0.3 and 0.1, and 0.1 goes on to the next step. An active
            // tweener brings the minimum to 0.
            step_delta = MIN(temp_delta, step_delta);
            // Both tests are needed: stop() clears started without changing the version, while
            // append and clear change the version.
            if (version != tweeners_version || !started) {
                return true; // stopped, restarted or refilled by a call-out: go on from there next frame
            }
        }
        rem_delta = step_delta;

        if (step_active) {
            if (rem_delta > 0) {
                continue;
            }
            return true;
        }

        (void)emit_signal("step_finished", current_step); // failed targets are reported by the emission
        if (version != tweeners_version || !started) {
            return true;
        }
        current_step++;

        if (current_step == (int)tweeners.size()) {
            loops_done++;
            // loops_done is at least 1 here, so a loops value of 0 or less never matches and the
            // tween repeats. The default of 1 ends it after the first pass.
            if (loops_done == loops) {
                running = false;
                // Set before the signal, so a handler can undo it with stop() and play() to run
                // the tween again. For that reason this call still returns true; if nothing
                // revives the tween, the next one returns false.
                dead = true;
                (void)emit_signal("finished"); // failed targets are reported by the emission
                return true;
            }
            (void)emit_signal("loop_finished", loops_done); // failed targets are reported by the emission
            if (version != tweeners_version || !started) {
                return true;
            }
            current_step = 0;
            start_tweeners();
            // Compares only from one wrap to the next, since a call may begin in the middle of the
            // list. An endless loop over one callback without delay runs twice in a call: the
            // first wrap records the remaining time, the second finds it unchanged and returns.
            if (whole_pass && !(rem_delta < rem_at_pass_start)) {
                return true;
            }
            whole_pass = true;
            rem_at_pass_start = rem_delta;
        } else if (current_step < (int)tweeners.size()) {
            // Runs even when no time is left, so the next step has its start values settled now
            // and receives its first time in the next frame.
            start_tweeners();
        }

        if (!(rem_delta > 0)) {
            return true;
        }
    }
    return true;
}

// -- Interpolation ----------------------------------------------------------------------------------

Variant SceneTreeTween::interpolate_variant(const Variant &p_initial, const Variant &p_delta, float p_time,
                                            float p_duration, Tween::TransitionType p_trans, Tween::EaseType p_ease,
                                            bool *r_valid) const {
    // Stays false through the range checks, which return early, so a caller can tell a refused
    // curve from a real result.
    if (r_valid) {
        *r_valid = false;
    }
    ERR_FAIL_INDEX_V(p_trans, Tween::TRANS_COUNT, Variant());
    ERR_FAIL_INDEX_V(p_ease, Tween::EASE_COUNT, Variant());
    if (r_valid) {
        *r_valid = true;
    }

    // Eases one number from p_start by p_change, with time, duration and curve fixed for the whole
    // call. The cases below apply it to each component on its own, including the quaternion and
    // matrix ones.
    auto ease = [&](real_t p_start, real_t p_change) -> real_t {
        return Tween::run_equation(p_trans, p_ease, p_time, p_start, p_change, p_duration);
    };

    // Chosen by the start value's type; p_delta must have the matching form that
    // calculate_delta_value produces.
    switch (p_initial.get_type()) {
        case Variant::BOOL:
            // Flips around the middle: from false to true the values are start 0 and delta 1, so a
            // linear curve turns true at half the duration.
            return ease(p_initial.operator real_t(), p_delta.operator real_t()) >= 0.5;
        case Variant::INT:
            // The cast cuts off the fraction: a linear run from 0 to 10 gives 5 at 59 percent. The
            // tweeners reach the end value by passing final_val themselves.
            return (int64_t)ease(p_initial.operator real_t(), p_delta.operator real_t());
        case Variant::REAL:
            return ease(p_initial.operator real_t(), p_delta.operator real_t());
        case Variant::VECTOR2: {
            const Vector2 i = p_initial, d = p_delta;
            return Vector2(ease(i.x, d.x), ease(i.y, d.y));
        }
        case Variant::RECT2: {
            const Rect2 i = p_initial, d = p_delta;
            return Rect2(ease(i.position.x, d.position.x), ease(i.position.y, d.position.y),
                         ease(i.size.x, d.size.x), ease(i.size.y, d.size.y));
        }
        case Variant::VECTOR3: {
            const Vector3 i = p_initial, d = p_delta;
            return Vector3(ease(i.x, d.x), ease(i.y, d.y), ease(i.z, d.z));
        }
        case Variant::TRANSFORM2D: {
            const Transform2D i = p_initial, d = p_delta;
            Transform2D r;
            for (int c = 0; c < 3; c++) {
                r.elements[c].x = ease(i.elements[c].x, d.elements[c].x);
                r.elements[c].y = ease(i.elements[c].y, d.elements[c].y);
            }
            return r;
        }
        case Variant::QUAT: {
            const Quat i = p_initial, d = p_delta;
            return Quat(ease(i.x, d.x), ease(i.y, d.y), ease(i.z, d.z), ease(i.w, d.w));
        }
        case Variant::AABB: {
            const AABB i = p_initial, d = p_delta;
            return AABB(Vector3(ease(i.position.x, d.position.x), ease(i.position.y, d.position.y),
                                ease(i.position.z, d.position.z)),
                        Vector3(ease(i.size.x, d.size.x), ease(i.size.y, d.size.y), ease(i.size.z, d.size.z)));
        }
        case Variant::BASIS: {
            const Basis i = p_initial, d = p_delta;
            Basis r;
            for (int row = 0; row < 3; row++) {
                for (int col = 0; col < 3; col++) {
                    r.elements[row][col] = ease(i.elements[row][col], d.elements[row][col]);
                }
            }
            return r;
        }
        case Variant::TRANSFORM: {
            const Transform i = p_initial, d = p_delta;
            Transform r;
            for (int row = 0; row < 3; row++) {
                for (int col = 0; col < 3; col++) {
                    r.basis.elements[row][col] = ease(i.basis.elements[row][col], d.basis.elements[row][col]);
                }
            }
            r.origin = Vector3(ease(i.origin.x, d.origin.x), ease(i.origin.y, d.origin.y), ease(i.origin.z, d.origin.z));
            return r;
        }
        case Variant::COLOR: {
            const Color i = p_initial, d = p_delta;
            return Color(ease(i.r, d.r), ease(i.g, d.g), ease(i.b, d.b), ease(i.a, d.a));
        }
        default:
            // Types without a blend keep their start value for the whole duration, and the
            // tweener's final write then switches them to the end value.
            return p_initial;
    }
}

Variant SceneTreeTween::_interpolate_value(const Variant &p_initial, const Variant &p_delta, float p_time,
                                           float p_duration, Tween::TransitionType p_trans,
                                           Tween::EaseType p_ease) const {
    // Leaves out the r_valid pointer, so this form can be bound for scripts.
    return interpolate_variant(p_initial, p_delta, p_time, p_duration, p_trans, p_ease);
}

Variant SceneTreeTween::calculate_delta_value(const Variant &p_intial_val, const Variant &p_final_val) {
    // Both values must have the same type, so an integer start with a real end is reported and the
    // start value comes back in place of a difference.
    ERR_FAIL_COND_V_MSG(p_intial_val.get_type() != p_final_val.get_type(), p_intial_val,
                        "Type mismatch between initial and final value: " +
                            Variant::get_type_name(p_intial_val.get_type()) + " and " +
                            Variant::get_type_name(p_final_val.get_type()));

    switch (p_intial_val.get_type()) {
        case Variant::BOOL:
            // Goes through integers so the difference can be negative: true to false gives -1,
            // which interpolate_variant adds to a start of 1.
            return (int64_t)p_final_val - (int64_t)p_intial_val;
        case Variant::RECT2: {
            const Rect2 i = p_intial_val, f = p_final_val;
            return Rect2(f.position - i.position, f.size - i.size);
        }
        case Variant::TRANSFORM2D: {
            const Transform2D i = p_intial_val, f = p_final_val;
            Transform2D r;
            for (int c = 0; c < 3; c++) {
                // The result is a plain difference stored in the same type so that it can be added
                // back element by element; it is not a usable transform in itself. The same holds
                // for the basis and 3D transform cases.
                r.elements[c] = f.elements[c] - i.elements[c];
            }
            return r;
        }
        case Variant::AABB: {
            const AABB i = p_intial_val, f = p_final_val;
            return AABB(f.position - i.position, f.size - i.size);
        }
        case Variant::BASIS: {
            const Basis i = p_intial_val, f = p_final_val;
            Basis r;
            for (int row = 0; row < 3; row++) {
                r.elements[row] = f.elements[row] - i.elements[row];
            }
            return r;
        }
        case Variant::TRANSFORM: {
            const Transform i = p_intial_val, f = p_final_val;
            Transform r;
            for (int row = 0; row < 3; row++) {
                r.basis.elements[row] = f.basis.elements[row] - i.basis.elements[row];
            }
            r.origin = f.origin - i.origin;
            return r;
        }
        // Numbers, vectors, quaternions and colors use Variant's own subtraction, end minus start.
        // For a type that interpolate_variant does not blend, the result plays no part, since the
        // delta is ignored there.
        default: {
            Variant result;
            bool valid = false;
            Variant::evaluate(Variant::OP_SUBTRACT, p_final_val, p_intial_val, result, valid);
            return result;
        }
    }
}

void SceneTreeTween::_bind_methods() {
    ClassDB::bind_method("tween_property", &SceneTreeTween::tween_property);
    ClassDB::bind_method("tween_interval", &SceneTreeTween::tween_interval);
    // The trailing Array() is the default for p_binds, so scripts may leave the extra arguments
    // out; C++ callers have to pass them.
    ClassDB::bind_method("tween_callback", &SceneTreeTween::tween_callback, Array());
    ClassDB::bind_method("tween_method", &SceneTreeTween::tween_method, Array());

    ClassDB::bind_method("custom_step", &SceneTreeTween::custom_step);
    ClassDB::bind_method("stop", &SceneTreeTween::stop);
    ClassDB::bind_method("pause", &SceneTreeTween::pause);
    ClassDB::bind_method("play", &SceneTreeTween::play);
    ClassDB::bind_method("kill", &SceneTreeTween::kill);
    ClassDB::bind_method("get_total_elapsed_time", &SceneTreeTween::get_total_elapsed_time);
    ClassDB::bind_method("is_running", &SceneTreeTween::is_running);
    ClassDB::bind_method("is_valid", &SceneTreeTween::is_valid);

    ClassDB::bind_method("bind_node", &SceneTreeTween::bind_node);
    ClassDB::bind_method("set_process_mode", &SceneTreeTween::set_process_mode);
    ClassDB::bind_method("set_pause_mode", &SceneTreeTween::set_pause_mode);
    ClassDB::bind_method("set_parallel", &SceneTreeTween::set_parallel, true);
    // The default of 0 means that set_loops() without an argument repeats until stopped, unlike a
    // tween on which it is never called, which plays once.
    ClassDB::bind_method("set_loops", &SceneTreeTween::set_loops, 0);
    ClassDB::bind_method("set_speed_scale", &SceneTreeTween::set_speed_scale);
    ClassDB::bind_method("set_trans", &SceneTreeTween::set_trans);
    ClassDB::bind_method("set_ease", &SceneTreeTween::set_ease);
    ClassDB::bind_method("parallel", &SceneTreeTween::parallel);
    ClassDB::bind_method("chain", &SceneTreeTween::chain);
    ClassDB::bind_method("interpolate_value", &SceneTreeTween::_interpolate_value);

    const StringName tween = "SceneTreeTween";
    ClassDB::add_signal(tween, MethodInfo("step_finished", PropertyInfo(Variant::INT, "idx")));
    ClassDB::add_signal(tween, MethodInfo("loop_finished", PropertyInfo(Variant::INT, "loop_count")));
    ClassDB::add_signal(tween, MethodInfo("finished"));

    const StringName pause_mode_enum = "TweenPauseMode";
    ClassDB::bind_integer_constant(tween, pause_mode_enum, "TWEEN_PAUSE_BOUND", TWEEN_PAUSE_BOUND);
    ClassDB::bind_integer_constant(tween, pause_mode_enum, "TWEEN_PAUSE_STOP", TWEEN_PAUSE_STOP);
    ClassDB::bind_integer_constant(tween, pause_mode_enum, "TWEEN_PAUSE_PROCESS", TWEEN_PAUSE_PROCESS);
}
