/*
 * Eases properties and method arguments of objects over time, and fires timed callbacks, from a
 * list of elements that builder calls append. Each process step adds scaled time to the active
 * elements, computes values from start, delta and easing curve, writes them to the objects and
 * emits signals. Handlers may call back into the node, so update_depth counts the walks in
 * progress: builder calls then go to a queue replayed at a later step, and starts and removals are
 * deferred. Objects are held by id, since they can be freed between steps.
 */
#include "scene/animation/tween.h"

#include "core/object/class_db.h"
#include "core/object/message_queue.h"

// The four columns stand in the order in, out, in_out, out_in, the same order in which the ease
// constants are bound below.
#define VEXEL_EASING_ROW(m_family)                                                                   \
    { &easing::m_family::in, &easing::m_family::out, &easing::m_family::in_out, &easing::m_family::out_in }

// Indexed directly by transition and then by ease, so a new enum value needs its row at the
// matching place. The linear curve has no ease variants, hence one function in all four columns.
const easing::Function Tween::easing_functions[TRANS_COUNT][EASE_COUNT] = {
    { &easing::linear::in, &easing::linear::in, &easing::linear::in, &easing::linear::in },
    VEXEL_EASING_ROW(sine),
    VEXEL_EASING_ROW(quint),
    VEXEL_EASING_ROW(quart),
    VEXEL_EASING_ROW(quad),
    VEXEL_EASING_ROW(expo),
    VEXEL_EASING_ROW(elastic),
    VEXEL_EASING_ROW(cubic),
    VEXEL_EASING_ROW(circ),
    VEXEL_EASING_ROW(bounce),
    VEXEL_EASING_ROW(back),
};

#undef VEXEL_EASING_ROW

// Gives the eased value at p_time from a start, a total change and a length. A zero duration
// yields the end value without calling the curve: a start of 10 and a change of 5 give 15. The two
// enum values index the table unchecked, so their ranges must have been tested before.
float Tween::run_equation(TransitionType p_trans, EaseType p_ease, float p_time, float p_initial, float p_delta,
                          float p_duration) {
    if (p_duration == 0) {
        return p_initial + p_delta;
    }
    easing::Function func = easing_functions[p_trans][p_ease];
    ERR_FAIL_NULL_V(func, p_initial);
    return func(p_time, p_initial, p_delta, p_duration);
}

// -- Activity and processing ----------------------------------------------------------------------

bool Tween::is_active() const {
    // Activity has no flag of its own; it is the node's internal processing state, in either of
    // the two modes.
    return is_processing_internal() || is_physics_processing_internal();
}

void Tween::set_active(bool p_active) {
    if (is_active() == p_active) {
        return;
    }
    // Only the notification of the current mode is switched, and _notification compares the mode
    // again before it advances anything.
    switch (tween_process_mode) {
        case TWEEN_PROCESS_PHYSICS:
            set_physics_process_internal(p_active);
            break;
        case TWEEN_PROCESS_IDLE:
            set_process_internal(p_active);
            break;
    }
}

void Tween::_notification(int p_what) {
    switch (p_what) {
        // Besides halting the elements, stop_all marks a rewind, so a start after coming back to
        // the tree begins at time 0 instead of going on.
        case NOTIFICATION_EXIT_TREE:
            stop_all();
            break;
        case NOTIFICATION_INTERNAL_PROCESS:
            if (tween_process_mode == TWEEN_PROCESS_IDLE && is_active()) {
                _advance_interpolations(is_inside_tree() ? get_process_delta_time() : 0.0f);
            }
            break;
        case NOTIFICATION_INTERNAL_PHYSICS_PROCESS:
            if (tween_process_mode == TWEEN_PROCESS_PHYSICS && is_active()) {
                _advance_interpolations(is_inside_tree() ? get_physics_process_delta_time() : 0.0f);
            }
            break;
    }
}

// Moves the active elements on by one step, in list order. Each waits out its delay, gets its
// start value, is cut off at its end, then writes its value or makes its call, and is scheduled
// for removal once finished. Queued builder calls run before the speed test, so elements requested
// during an earlier step join the list even while the speed is 0.
void Tween::_advance_interpolations(float p_delta) {
    _run_queued_commands();
    if (speed_scale == 0) {
        return;
    }
    const float step = speed_scale * p_delta;

    // Until the matching decrement, start and the remove methods defer themselves and builders
    // queue, so no element is erased while the loops hold a pointer or reference into the list.
    update_depth++;
    // In repeat mode finished elements stay in the list, and a new round begins only when all of
    // them have finished: an element of 1 second waits for one of 3 seconds. A delayed element
    // keeps its last value until its delay has passed again.
    if (repeat && !interpolations.empty()) {
        bool all_finished = true;
        for (const List<TweenInterpolation>::Element *E = interpolations.front(); E; E = E->next()) {
            all_finished = all_finished && E->get().finished;
        }
        if (all_finished) {
            for (List<TweenInterpolation>::Element *E = interpolations.front(); E; E = E->next()) {
                TweenInterpolation &data = E->get();
                data.elapsed = 0;
                data.finished = false;
                if (data.delay == 0) {
                    _apply_tween_value(data, data.initial_val);
                }
            }
        }
    }

    // all_done uses the finished flags as they were before each element advances. The step that
    // completes the last element therefore still ends with false, and a following one finds
    // nothing left to do and reports the end. With repeat, the rewind above clears the flags
    // first, so the rounds go on.
    bool all_done = true;
    for (List<TweenInterpolation>::Element *E = interpolations.front(); E; E = E->next()) {
        TweenInterpolation &data = E->get();
        Object *object = ObjectDB::get_instance(data.object_id);
        if (data.active && !data.finished && !object) {
            // Its object has gone, so it could never advance: it counts as finished and leaves
            // the list, rather than holding back tween_all_completed for good.
            data.finished = true;
            call_deferred("_remove_by_uid", data.uid);
            continue;
        }
        all_done = all_done && data.finished;
        // A stopped element is left alone, but while unfinished it has already made all_done
        // false, so the node stays active for it.
        if (!data.active || data.finished) {
            continue;
        }

        // With a delay of 0.5 and steps of 0.2, the element waits at 0.2 and 0.4. At 0.6 the delay
        // is over while the previous 0.4 still lies within it, which marks the start.
        const float previous = data.elapsed;
        data.elapsed = previous + step;
        if (data.delay > data.elapsed) {
            continue;
        }
        const NodePath &path = data.key_path;
        if (previous <= data.delay) {
            _apply_tween_value(data, data.initial_val);
            (void)emit_signal("tween_started", object, path);
        }
        // The overshoot is cut so that the last value is computed exactly at the end: a delay of
        // 0.5 and a duration of 1 turn 1.6 into 1.5. The comparison is strict, so an element
        // landing on 1.5 itself finishes in a later step.
        if (data.elapsed > data.delay + data.duration) {
            data.elapsed = data.delay + data.duration;
            data.finished = true;
        }
        // Handlers run synchronously and may free the object: it is looked up again before each use.
        object = ObjectDB::get_instance(data.object_id);
        // A callback writes nothing along the way and fires when its time is up. The pointers in
        // args refer to the element's own storage, which stays in the list during the call.
        if (data.kind == TweenInterpolation::KIND_CALLBACK) {
            if (data.finished && object) {
                const Variant *args[TweenInterpolation::MAX_ARGS];
                for (int i = 0; i < data.arg_count; i++) {
                    args[i] = &data.args[i];
                }
                if (data.deferred) {
                    // The queue's own entry keeps every argument, a Nil between others included.
                    (void)MessageQueue::get_singleton()->push_call(data.object_id, data.key[0], args,
                                                                   data.arg_count);
                } else {
                    Variant::CallError error;
                    (void)object->call(data.key[0], args, data.arg_count, error);
                }
            }
        } else if (object) {
            Variant value = _interpolated_value(data);
            _apply_tween_value(data, value);
            // Writing the value runs code of the object, which may free it, so the signal goes out
            // only if the id still resolves.
            if ((object = ObjectDB::get_instance(data.object_id))) {
                // The pointer form: the engine-code one would stop at a Nil value.
                const Variant object_arg = object, path_arg = path, elapsed_arg = data.elapsed;
                const Variant *step_args[4] = {&object_arg, &path_arg, &elapsed_arg, &value};
                (void)emit_signal("tween_step", step_args, 4);
            }
        }
        // The final value is written as well, so the property ends on it whatever rounding the
        // curve left. For a followed target this reads the target once more.
        if (data.finished) {
            Variant final = _get_final_val(data);
            _apply_tween_value(data, final);
            if ((object = ObjectDB::get_instance(data.object_id))) {
                (void)emit_signal("tween_completed", object, path);
            }
            // Removal goes by uid and is deferred, because the loop still stands on this element.
            // In repeat mode the element is kept for the next round.
            if (!repeat) {
                call_deferred("_remove_by_uid", data.uid);
            }
        }
    }
    update_depth--;

    // With update_depth lowered again, a handler of tween_all_completed can add elements and call
    // start directly. Going inactive must come before the signal, or it would undo a start made in
    // the handler. An empty list also counts as done.
    if (all_done) {
        set_active(false);
        (void)emit_signal("tween_all_completed");
    }
}

// -- Queued builder calls -------------------------------------------------------------------------

void Tween::_queue_command(const StringName &p_method, const Variant **p_values, int p_count) {
    // Records a builder call made during a walk, for _run_queued_commands to replay by method
    // name. More values than a record can hold are refused with a report, and nothing is stored.
    ERR_FAIL_COND(p_count > TweenQueuedCommand::MAX_VALUES);
    TweenQueuedCommand command;
    command.method = p_method;
    // count ends one past the last value that is not Nil. For the values 1, 2, Nil, 3, Nil it
    // becomes 4: the inner Nil keeps its place and the last one is dropped.
    for (int i = 0; i < p_count; i++) {
        if (p_values[i]->get_type() != Variant::NIL) {
            command.count = i + 1; // trailing Nils are left to the bound defaults
        }
    }
    for (int i = 0; i < command.count; i++) {
        const Variant &value = *p_values[i];
        // An object is recorded by id, since it may be freed before the replay and a kept pointer
        // would not show that. A null object has no id and is stored as a plain value.
        Object *object = value.get_type() == Variant::OBJECT ? (Object *)value : nullptr;
        if (object) {
            command.object_ids[i] = object->get_instance_id();
        } else {
            command.values[i] = value;
        }
    }
    queued_commands.push_back(command);
}

// Replays the recorded calls in the order they were made. Their arguments are checked only now,
// since the builder returned true when it queued the call; what the replayed builder returns is
// not passed on.
void Tween::_run_queued_commands() {
    if (queued_commands.empty()) {
        return;
    }
    // Replayed calls run with update_depth at 0, so none queues again; take the list first anyway.
    List<TweenQueuedCommand> commands = queued_commands;
    queued_commands.clear();
    for (List<TweenQueuedCommand>::Element *E = commands.front(); E; E = E->next()) {
        TweenQueuedCommand &command = E->get();
        bool gone = false;
        // Ids are turned back into objects just before the call. One missing object drops its
        // whole command, and the commands after it still run.
        for (int i = 0; i < command.count && !gone; i++) {
            if (command.object_ids[i] != 0) {
                Object *object = ObjectDB::get_instance(command.object_ids[i]);
                gone = object == nullptr;
                command.values[i] = object;
            }
        }
        if (gone) {
            continue; // an object it named was freed meanwhile
        }
        const Variant *args[TweenQueuedCommand::MAX_VALUES];
        for (int i = 0; i < command.count; i++) {
            args[i] = &command.values[i];
        }
        Variant::CallError error;
        (void)call(command.method, args, command.count, error);
    }
}

// -- Values ---------------------------------------------------------------------------------------

namespace {

// The real components of the value types a Tween eases, in the order the easing walks them.
int tween_components(const Variant &p_value, real_t *r_out) {
    // Writes at most 12 components, the count for a Transform, so callers provide 12 slots; the
    // return value tells how many are used. Zero means that a type is not handled by components:
    // bool and int have branches of their own in the callers, and other types cannot be eased.
    switch (p_value.get_type()) {
        case Variant::REAL:
            r_out[0] = real_t(p_value);
            return 1;
        case Variant::VECTOR2: {
            const Vector2 v = p_value;
            r_out[0] = v.x, r_out[1] = v.y;
            return 2;
        }
        case Variant::RECT2: {
            const Rect2 r = p_value;
            r_out[0] = r.position.x, r_out[1] = r.position.y, r_out[2] = r.size.x, r_out[3] = r.size.y;
            return 4;
        }
        case Variant::VECTOR3: {
            const Vector3 v = p_value;
            r_out[0] = v.x, r_out[1] = v.y, r_out[2] = v.z;
            return 3;
        }
        case Variant::TRANSFORM2D: {
            const Transform2D t = p_value;
            for (int i = 0; i < 3; i++) {
                r_out[i * 2] = t.elements[i].x, r_out[i * 2 + 1] = t.elements[i].y;
            }
            return 6;
        }
        case Variant::QUAT: {
            const Quat q = p_value;
            r_out[0] = q.x, r_out[1] = q.y, r_out[2] = q.z, r_out[3] = q.w;
            return 4;
        }
        case Variant::AABB: {
            const AABB b = p_value;
            r_out[0] = b.position.x, r_out[1] = b.position.y, r_out[2] = b.position.z;
            r_out[3] = b.size.x, r_out[4] = b.size.y, r_out[5] = b.size.z;
            return 6;
        }
        case Variant::BASIS: {
            const Basis b = p_value;
            // The flat index splits into two: 5 gives 5 / 3 = 1 and 5 % 3 = 2, so component 5 is
            // elements[1][2].
            for (int i = 0; i < 9; i++) {
                r_out[i] = b.elements[i / 3][i % 3];
            }
            return 9;
        }
        case Variant::TRANSFORM: {
            const Transform t = p_value;
            for (int i = 0; i < 9; i++) {
                r_out[i] = t.basis.elements[i / 3][i % 3];
            }
            r_out[9] = t.origin.x, r_out[10] = t.origin.y, r_out[11] = t.origin.z;
            return 12;
        }
        case Variant::COLOR: {
            const Color c = p_value;
            r_out[0] = c.r, r_out[1] = c.g, r_out[2] = c.b, r_out[3] = c.a;
            return 4;
        }
        default:
            return 0;
    }
}

// Rebuilds a value of p_type from its components (p_type is one tween_components answers).
Variant tween_value(Variant::Type p_type, const real_t *p_c) {
    // Must read the components in exactly the order in which tween_components writes them, or the
    // parts of a value would change places. Differences pass through here too, so a Quat or Basis
    // built here need not be a rotation.
    switch (p_type) {
        case Variant::REAL:
            return p_c[0];
        case Variant::VECTOR2:
            return Vector2(p_c[0], p_c[1]);
        case Variant::RECT2:
            return Rect2(p_c[0], p_c[1], p_c[2], p_c[3]);
        case Variant::VECTOR3:
            return Vector3(p_c[0], p_c[1], p_c[2]);
        case Variant::TRANSFORM2D: {
            Transform2D t;
            for (int i = 0; i < 3; i++) {
                t.elements[i] = Vector2(p_c[i * 2], p_c[i * 2 + 1]);
            }
            return t;
        }
        case Variant::QUAT:
            return Quat(p_c[0], p_c[1], p_c[2], p_c[3]);
        case Variant::AABB:
            return AABB(Vector3(p_c[0], p_c[1], p_c[2]), Vector3(p_c[3], p_c[4], p_c[5]));
        case Variant::BASIS: {
            Basis b;
            for (int i = 0; i < 9; i++) {
                b.elements[i / 3][i % 3] = p_c[i];
            }
            return b;
        }
        case Variant::TRANSFORM: {
            Transform t;
            for (int i = 0; i < 9; i++) {
                t.basis.elements[i / 3][i % 3] = p_c[i];
            }
            t.origin = Vector3(p_c[9], p_c[10], p_c[11]);
            return t;
        }
        case Variant::COLOR:
            return Color(p_c[0], p_c[1], p_c[2], p_c[3]);
        default:
            return Variant();
    }
}

// The key name of a property path; an empty path has none (and asking the path would report).
StringName joined_subnames(const NodePath &p_path) {
    return p_path.get_subname_count() > 0 ? p_path.get_concatenated_subnames() : StringName();
}

// Builders compare types after turning integers into floats, so records never hold integer ends.
Variant int_as_float(const Variant &p_value) {
    // Without this, a tween from 0 to 1.5 would be refused as int against float, and one from 0 to
    // 1 would move in whole numbers.
    return p_value.get_type() == Variant::INT ? Variant(float(int64_t(p_value))) : p_value;
}

} // namespace

// Stores final minus initial in p_delta_val. False means that the type cannot be eased;
// p_delta_val is then untouched, and a builder that gets false refuses the element.
bool Tween::_calc_delta_val(const Variant &p_initial_val, const Variant &p_final_val, Variant &p_delta_val) {
    const Variant::Type type = p_initial_val.get_type();
    switch (type) {
        case Variant::BOOL:
        case Variant::INT:
            // Unsigned subtraction wraps instead of overflowing, and the cast back gives the
            // signed difference. From true to false it computes 0 - 1, which wraps and reads back
            // as -1.
            p_delta_val = int64_t(int32_t(uint32_t(int64_t(p_final_val)) - uint32_t(int64_t(p_initial_val))));
            return true;
        case Variant::REAL:
            p_delta_val = float(p_final_val) - float(p_initial_val);
            return true;
        default: {
            real_t initial[12] = {}, final[12] = {};
            const int count = tween_components(p_initial_val, initial);
            if (count == 0) {
                ERR_PRINT("Invalid parameter type. Supported types are: bool, int, float, Vector2, Rect2, Vector3, "
                          "Transform2D, Quat, AABB, Basis, Transform, Color.");
                return false;
            }
            // The final value is read as the initial one's type.
            Variant final_as;
            Variant::CallError error;
            const Variant *final_arg = &p_final_val;
            final_as = Variant::construct(type, &final_arg, 1, error, false);
            (void)tween_components(final_as, final);
            // Compound values are subtracted number by number: from Vector2(1, 8) to Vector2(5, 2)
            // the delta is (4, -6). Matrices and quaternions are treated the same way, so they
            // blend by component and not along a rotation.
            for (int i = 0; i < count; i++) {
                final[i] -= initial[i];
            }
            p_delta_val = tween_value(type, final);
            return true;
        }
    }
}

// For the targeting kinds the start is read live from the source object, by property or by call,
// so it can move while the end stays fixed. If the source is gone or the read fails, an error is
// reported and the start stored by the builder is used.
Variant Tween::_get_initial_val(const TweenInterpolation &p_data) const {
    switch (p_data.kind) {
        case TweenInterpolation::KIND_TARGETING_PROPERTY:
        case TweenInterpolation::KIND_TARGETING_METHOD: {
            Object *object = ObjectDB::get_instance(p_data.source_object_id);
            ERR_FAIL_COND_V(object == nullptr, p_data.initial_val);
            Variant initial_val;
            if (p_data.kind == TweenInterpolation::KIND_TARGETING_PROPERTY) {
                bool valid = false;
                initial_val = object->get_indexed(p_data.source_key, &valid);
                ERR_FAIL_COND_V(!valid, p_data.initial_val);
            } else {
                Variant::CallError error;
                initial_val = object->call(p_data.source_key[0], nullptr, 0, error);
                ERR_FAIL_COND_V(error.error != Variant::CallError::CALL_OK, p_data.initial_val);
            }
            return initial_val;
        }
        case TweenInterpolation::KIND_CALLBACK:
            return p_data.delta_val;
        default:
            return p_data.initial_val;
    }
}

// The counterpart of _get_initial_val: for the follow kinds the end is read live from the target,
// with integers turned into floats to match the stored start. The other kinds return the stored
// end.
Variant Tween::_get_final_val(const TweenInterpolation &p_data) const {
    switch (p_data.kind) {
        case TweenInterpolation::KIND_FOLLOW_PROPERTY:
        case TweenInterpolation::KIND_FOLLOW_METHOD: {
            Object *target = ObjectDB::get_instance(p_data.source_object_id);
            ERR_FAIL_COND_V(target == nullptr, p_data.initial_val);
            Variant final_val;
            if (p_data.kind == TweenInterpolation::KIND_FOLLOW_PROPERTY) {
                bool valid = false;
                final_val = target->get_indexed(p_data.source_key, &valid);
                ERR_FAIL_COND_V(!valid, p_data.initial_val);
            } else {
                Variant::CallError error;
                final_val = target->call(p_data.source_key[0], nullptr, 0, error);
                ERR_FAIL_COND_V(error.error != Variant::CallError::CALL_OK, p_data.initial_val);
            }
            return int_as_float(final_val);
        }
        default:
            return p_data.final_val;
    }
}

// A delta computed at build time holds only while both ends are fixed. Where one end is live, the
// delta is computed again on each call and written back into the element, which is why p_data is
// not const.
Variant Tween::_get_delta_val(TweenInterpolation &p_data) {
    switch (p_data.kind) {
        case TweenInterpolation::KIND_PROPERTY:
        case TweenInterpolation::KIND_METHOD:
            return p_data.delta_val;
        case TweenInterpolation::KIND_FOLLOW_PROPERTY:
        case TweenInterpolation::KIND_FOLLOW_METHOD: {
            // The start is fixed and the end is read now: with a start of 2 and a target moving
            // from 10 to 12, the delta grows from 8 to 10.
            Object *target = ObjectDB::get_instance(p_data.source_object_id);
            ERR_FAIL_COND_V(target == nullptr, p_data.initial_val);
            Variant final_val;
            if (p_data.kind == TweenInterpolation::KIND_FOLLOW_PROPERTY) {
                bool valid = false;
                final_val = target->get_indexed(p_data.source_key, &valid);
                ERR_FAIL_COND_V(!valid, p_data.initial_val);
            } else {
                Variant::CallError error;
                final_val = target->call(p_data.source_key[0], nullptr, 0, error);
                ERR_FAIL_COND_V(error.error != Variant::CallError::CALL_OK, p_data.initial_val);
            }
            (void)_calc_delta_val(p_data.initial_val, int_as_float(final_val), p_data.delta_val);
            return p_data.delta_val;
        }
        case TweenInterpolation::KIND_TARGETING_PROPERTY:
        case TweenInterpolation::KIND_TARGETING_METHOD: {
            // Here the end is fixed and the start moves: if the source goes from 0 to 4 with an
            // end of 10, the delta shrinks from 10 to 6.
            const Variant initial_val = int_as_float(_get_initial_val(p_data));
            (void)_calc_delta_val(initial_val, p_data.final_val, p_data.delta_val);
            return p_data.delta_val;
        }
        case TweenInterpolation::KIND_CALLBACK:
        default:
            return p_data.initial_val;
    }
}

// Computes the value for the element's current elapsed time. Time counts from the end of the
// delay, so callers must skip elements that are still waiting, as both _advance_interpolations and
// seek do.
Variant Tween::_interpolated_value(TweenInterpolation &p_data) {
    const Variant initial_val = _get_initial_val(p_data);
    const Variant delta_val = _get_delta_val(p_data);
    const float t = p_data.elapsed - p_data.delay;
    const Variant::Type type = initial_val.get_type();
    const auto ease = [&](real_t p_initial, real_t p_delta) {
        return Tween::run_equation(p_data.trans_type, p_data.ease_type, t, p_initial, p_delta, p_data.duration);
    };
    switch (type) {
        case Variant::BOOL:
            // A bool is eased between 0 and 1 and cut at 0.5. Going linearly from true to false
            // the delta is -1: a quarter of the way gives 0.75, still true, and three quarters
            // give 0.25, false.
            return ease(bool(initial_val) ? 1.0f : 0.0f, float(delta_val)) >= 0.5f;
        case Variant::INT:
            return int64_t(ease(float(int64_t(initial_val)), float(int64_t(delta_val))));
        default: {
            real_t initial[12] = {}, delta[12] = {};
            const int count = tween_components(initial_val, initial);
            // A type without components cannot be eased, so its start value is passed through
            // unchanged.
            if (count == 0) {
                return initial_val;
            }
            Variant::CallError error;
            const Variant *delta_arg = &delta_val;
            (void)tween_components(Variant::construct(type, &delta_arg, 1, error, false), delta);
            // Each component runs through the curve with its own start and delta: from (0, 10)
            // with a delta of (4, -10), halfway on a linear curve gives (2, 5).
            for (int i = 0; i < count; i++) {
                initial[i] = ease(initial[i], delta[i]);
            }
            return tween_value(type, initial);
        }
    }
}

// Writes the value to the element's property, or passes it as the single argument of its method;
// for a Nil the method is called without arguments. The result is false only when the object is
// gone: a rejected property write or a failed call is not passed on.
bool Tween::_apply_tween_value(TweenInterpolation &p_data, Variant &value) {
    Object *object = ObjectDB::get_instance(p_data.object_id);
    ERR_FAIL_COND_V(object == nullptr, false);
    if (p_data.is_property()) {
        bool valid = false;
        object->set_indexed(p_data.key, value, &valid);
    } else if (p_data.is_method()) {
        Variant::CallError error;
        const Variant *arg = &value;
        (void)object->call(p_data.key[0], &arg, value.get_type() == Variant::NIL ? 0 : 1, error);
    }
    return true;
}

// -- Control --------------------------------------------------------------------------------------

bool Tween::_matches(const TweenInterpolation &p_data, Object *p_object, const StringName &p_key) const {
    // An empty key matches every element of the object. An element whose object was freed matches
    // nothing, not even a null p_object.
    Object *object = ObjectDB::get_instance(p_data.object_id);
    return object && object == p_object && (p_key == StringName() || p_data.key_name == p_key);
}

// Activates every element and the node's processing. Without a pending rewind a second start goes
// on from the current times. During a walk the call is deferred, so true is then returned before
// anything has started.
bool Tween::start() {
    ERR_FAIL_COND_V_MSG(!is_inside_tree(), false, "Tween was not added to the SceneTree!");
    if (update_depth > 0) {
        call_deferred("start");
        return true;
    }
    update_depth++;
    for (List<TweenInterpolation>::Element *E = interpolations.front(); E; E = E->next()) {
        E->get().active = true;
    }
    update_depth--;
    set_active(true);
    // stop_all sets this mark. seek(0) writes the value at time 0 for elements without a delay at
    // once, so it shows before the first step.
    if (needs_rewind) {
        seek(0);
    }
    needs_rewind = false;
    return true;
}

// Puts matching elements back to time 0 and writes the start value where no delay comes first; a
// delayed element gets it when its delay ends. The active flags are not changed, and a call
// without a match also returns true.
bool Tween::reset(Object *p_object, const StringName &p_key) {
    update_depth++;
    for (List<TweenInterpolation>::Element *E = interpolations.front(); E; E = E->next()) {
        TweenInterpolation &data = E->get();
        if (_matches(data, p_object, p_key)) {
            data.elapsed = 0;
            data.finished = false;
            if (data.delay == 0) {
                _apply_tween_value(data, data.initial_val);
            }
        }
    }
    update_depth--;
    return true;
}

// Unlike reset this does not look at the object first. For an element without a delay whose object
// was freed, _apply_tween_value reports an error and the loop goes on.
bool Tween::reset_all() {
    update_depth++;
    for (List<TweenInterpolation>::Element *E = interpolations.front(); E; E = E->next()) {
        TweenInterpolation &data = E->get();
        data.elapsed = 0;
        data.finished = false;
        if (data.delay == 0) {
            _apply_tween_value(data, data.initial_val);
        }
    }
    update_depth--;
    return true;
}

// Only pauses: elapsed is kept, and resume goes on from there. The node's processing stays as it
// is, and an unfinished stopped element holds back tween_all_completed until it is resumed or
// removed.
bool Tween::stop(Object *p_object, const StringName &p_key) {
    update_depth++;
    for (List<TweenInterpolation>::Element *E = interpolations.front(); E; E = E->next()) {
        if (_matches(E->get(), p_object, p_key)) {
            E->get().active = false;
        }
    }
    update_depth--;
    return true;
}

// Switches processing off for the whole node, which stop does not do, and makes the next start
// begin from time 0.
bool Tween::stop_all() {
    set_active(false);
    needs_rewind = true;
    update_depth++;
    for (List<TweenInterpolation>::Element *E = interpolations.front(); E; E = E->next()) {
        E->get().active = false;
    }
    update_depth--;
    return true;
}

// Processing is switched on for the whole node even if no element matches. Other elements that
// were stopped stay stopped.
bool Tween::resume(Object *p_object, const StringName &p_key) {
    set_active(true);
    update_depth++;
    for (List<TweenInterpolation>::Element *E = interpolations.front(); E; E = E->next()) {
        if (_matches(E->get(), p_object, p_key)) {
            E->get().active = true;
        }
    }
    update_depth--;
    return true;
}

// Leaves the times and needs_rewind alone, so after stop_all this continues where start would
// begin again.
bool Tween::resume_all() {
    set_active(true);
    update_depth++;
    for (List<TweenInterpolation>::Element *E = interpolations.front(); E; E = E->next()) {
        E->get().active = true;
    }
    update_depth--;
    return true;
}

// Erasing during a walk would take the element from under the loop, so the call is put off until
// update_depth is 0. True means that the request was accepted, not that something matched.
bool Tween::remove(Object *p_object, const StringName &p_key) {
    if (update_depth > 0) {
        call_deferred("remove", p_object, p_key);
        return true;
    }
    for (List<TweenInterpolation>::Element *E = interpolations.front(); E;) {
        // Taken before the erase, because E is no longer valid after it.
        List<TweenInterpolation>::Element *next = E->next();
        if (_matches(E->get(), p_object, p_key)) {
            interpolations.erase(E);
        }
        E = next;
    }
    return true;
}

// Called by name from the step when an element finishes or has lost its object. Elements in the
// list have distinct uids, so the search can end at the first hit; without a hit nothing changes.
void Tween::_remove_by_uid(int p_uid) {
    if (update_depth > 0) {
        call_deferred("_remove_by_uid", p_uid);
        return;
    }
    for (List<TweenInterpolation>::Element *E = interpolations.front(); E; E = E->next()) {
        if (E->get().uid == p_uid) {
            interpolations.erase(E);
            return;
        }
    }
}

// Processing goes off together with the elements, so no step follows that would find the list
// empty and emit tween_all_completed.
bool Tween::remove_all() {
    if (update_depth > 0) {
        call_deferred("remove_all");
        return true;
    }
    set_active(false);
    interpolations.clear();
    last_uid = 0;
    return true;
}

// Places every element at p_time, active or not, and writes the matching value without emitting
// the tween signals. With a delay of 1 and a duration of 2, time 0.5 leaves the property alone,
// time 2 is halfway, and time 5 is cut to 3 and marks the element finished.
bool Tween::seek(float p_time) {
    update_depth++;
    for (List<TweenInterpolation>::Element *E = interpolations.front(); E; E = E->next()) {
        TweenInterpolation &data = E->get();
        data.elapsed = p_time;
        if (data.delay > p_time) {
            data.finished = false;
            continue;
        }
        if (p_time >= data.delay + data.duration) {
            data.elapsed = data.delay + data.duration;
            data.finished = true;
        } else {
            data.finished = false;
        }
        // A callback has no value to write, and moving the time does not fire it.
        if (data.kind != TweenInterpolation::KIND_CALLBACK) {
            Variant value = _interpolated_value(data);
            _apply_tween_value(data, value);
        }
    }
    update_depth--;
    return true;
}

// The element with the largest elapsed time sets the position, its delay included; an empty list
// gives 0.
float Tween::tell() const {
    float pos = 0;
    for (const List<TweenInterpolation>::Element *E = interpolations.front(); E; E = E->next()) {
        pos = MAX(pos, E->get().elapsed);
    }
    return pos;
}

// The end of the element that finishes last, scaled to real time: elements of 0.5 + 1 and 0 + 2
// seconds at double speed give 1. At speed 0 no element would ever end, hence infinity.
float Tween::get_runtime() const {
    if (speed_scale == 0) {
        return INFINITY;
    }
    float runtime = 0;
    for (const List<TweenInterpolation>::Element *E = interpolations.front(); E; E = E->next()) {
        runtime = MAX(runtime, E->get().delay + E->get().duration);
    }
    return runtime / speed_scale;
}

// -- Builders -------------------------------------------------------------------------------------

void Tween::_append(TweenInterpolation &p_data) {
    // All builders end here once their checks have passed. The uid is what later removal goes by,
    // and key_path is built once because the steps hand it to the signals again and again.
    update_depth++;
    p_data.uid = ++last_uid;
    p_data.key_path = NodePath(Vector<StringName>(), p_data.key, false);
    interpolations.push_back(p_data);
    update_depth--;
}

// Common part of interpolate_property and interpolate_method; one of p_property and p_method is
// given and the other is null. All checks come before _append, so a refused call leaves the list
// unchanged.
bool Tween::_build_interpolation(TweenInterpolation::Kind p_interpolation_type, Object *p_object,
                                 const NodePath *p_property, const StringName *p_method, Variant p_initial_val,
                                 Variant p_final_val, float p_duration, TransitionType p_trans_type,
                                 EaseType p_ease_type, float p_delay) {
    ERR_FAIL_COND_V_MSG(p_object == nullptr, false, "Invalid object provided to Tween.");
    // The delta is built in the type of the start, so both ends must agree. The callers have
    // already turned integers into floats: int against float passes, float against Vector2 does
    // not.
    ERR_FAIL_COND_V_MSG(p_initial_val.get_type() != p_final_val.get_type(), false,
                        "Initial value type '" + Variant::get_type_name(p_initial_val.get_type()) +
                                "' does not match final value type '" +
                                Variant::get_type_name(p_final_val.get_type()) + "'.");
    ERR_FAIL_COND_V_MSG(p_duration < 0, false, "Only non-negative duration values allowed in Tweens.");
    ERR_FAIL_COND_V_MSG(p_delay < 0, false, "Only non-negative delay values allowed in Tweens.");
    // Bound and queued calls pass these values as plain ints, so one outside the enum can arrive
    // here, and run_equation would index past its table with it.
    ERR_FAIL_COND_V_MSG(p_trans_type < 0 || p_trans_type >= TRANS_COUNT, false,
                        "Invalid transition type provided to Tween.");
    ERR_FAIL_COND_V_MSG(p_ease_type < 0 || p_ease_type >= EASE_COUNT, false, "Invalid easing type provided to Tween.");

    TweenInterpolation data;
    data.kind = p_interpolation_type;
    if (p_property) {
        // Reading the property is the test that it exists; the value itself is not used.
        bool prop_valid = false;
        (void)p_object->get_indexed(p_property->subname_vector(), &prop_valid);
        ERR_FAIL_COND_V_MSG(!prop_valid, false,
                            "Tween target object has no property named: " +
                                    String(joined_subnames(*p_property)) + ".");
        data.key = p_property->subname_vector();
        data.key_name = joined_subnames(*p_property);
    }
    if (p_method) {
        ERR_FAIL_COND_V_MSG(!p_object->has_method(*p_method), false,
                            "Tween target object has no method named: " + String(*p_method) + ".");
        data.key.push_back(*p_method);
        data.key_name = *p_method;
    }
    // Two Nil ends pass the type comparison above and are refused here, as are other types that
    // cannot be eased.
    if (!_calc_delta_val(p_initial_val, p_final_val, data.delta_val)) {
        return false;
    }
    data.object_id = p_object->get_instance_id();
    data.initial_val = p_initial_val;
    data.final_val = p_final_val;
    data.duration = p_duration;
    data.delay = p_delay;
    data.trans_type = p_trans_type;
    data.ease_type = p_ease_type;
    _append(data);
    return true;
}

// A Nil start stands for the current value of the property. A call made during a walk is queued,
// so its start is read at the replay and not at the moment of the call.
bool Tween::interpolate_property(Object *p_object, const NodePath &p_property, const Variant &p_initial_val,
                                 const Variant &p_final_val, float p_duration, TransitionType p_trans_type,
                                 EaseType p_ease_type, float p_delay) {
    if (update_depth > 0) {
        _queue("interpolate_property", p_object, p_property, p_initial_val, p_final_val, p_duration,
               int(p_trans_type), int(p_ease_type), p_delay);
        return true;
    }
    ERR_FAIL_COND_V_MSG(p_object == nullptr, false,
                        vformat("The Tween \"%s\"'s target node is `null`. Is the node reference correct?",
                                get_name()));
    // The key is taken from the subnames of the path alone, so the path is first brought into its
    // property form.
    const NodePath property = p_property.get_as_property_path();
    Variant initial_val = p_initial_val;
    if (initial_val.get_type() == Variant::NIL) {
        initial_val = p_object->get_indexed(property.subname_vector());
    }
    return _build_interpolation(TweenInterpolation::KIND_PROPERTY, p_object, &property, nullptr,
                                int_as_float(initial_val), int_as_float(p_final_val), p_duration, p_trans_type,
                                p_ease_type, p_delay);
}

// There is no current value to read from a method, so unlike in interpolate_property a Nil start
// is not filled in, and it fails the type check against any end that is not Nil.
bool Tween::interpolate_method(Object *p_object, const StringName &p_method, const Variant &p_initial_val,
                               const Variant &p_final_val, float p_duration, TransitionType p_trans_type,
                               EaseType p_ease_type, float p_delay) {
    if (update_depth > 0) {
        _queue("interpolate_method", p_object, p_method, p_initial_val, p_final_val, p_duration, int(p_trans_type),
               int(p_ease_type), p_delay);
        return true;
    }
    ERR_FAIL_COND_V_MSG(p_object == nullptr, false,
                        vformat("The Tween \"%s\"'s target node is `null`. Is the node reference correct?",
                                get_name()));
    return _build_interpolation(TweenInterpolation::KIND_METHOD, p_object, nullptr, &p_method,
                                int_as_float(p_initial_val), int_as_float(p_final_val), p_duration, p_trans_type,
                                p_ease_type, p_delay);
}

// Common body of the direct and the deferred callback; p_args must hold MAX_ARGS valid pointers,
// with Nil for unused arguments. The element gets no start or end value, only a duration after
// which the step makes the call.
bool Tween::_interpolate_callback(bool p_deferred, Object *p_object, float p_duration, const String &p_callback,
                                  const Variant **p_args) {
    if (update_depth > 0) {
        const Variant object = p_object, duration = p_duration, callback = p_callback;
        // Object, duration and name come first, in the parameter order of the bound methods,
        // because the replay passes the values by position.
        const Variant *values[3 + TweenInterpolation::MAX_ARGS] = {&object, &duration, &callback};
        for (int i = 0; i < TweenInterpolation::MAX_ARGS; i++) {
            values[3 + i] = p_args[i];
        }
        _queue_command(p_deferred ? "interpolate_deferred_callback" : "interpolate_callback", values,
                       3 + TweenInterpolation::MAX_ARGS);
        return true;
    }
    ERR_FAIL_COND_V(p_object == nullptr, false);
    ERR_FAIL_COND_V(p_duration < 0, false);
    ERR_FAIL_COND_V_MSG(!p_object->has_method(p_callback), false, "Object has no callback named: " + p_callback + ".");

    TweenInterpolation data;
    data.kind = TweenInterpolation::KIND_CALLBACK;
    data.deferred = p_deferred;
    data.object_id = p_object->get_instance_id();
    data.key.push_back(p_callback);
    data.key_name = p_callback;
    data.duration = p_duration;
    data.delay = 0;
    for (int i = 0; i < TweenInterpolation::MAX_ARGS; i++) {
        // The arguments 5, Nil, 7 followed by Nils give an arg_count of 3: the method receives the
        // inner Nil but not the trailing ones.
        data.args[i] = *p_args[i];
        if (data.args[i].get_type() != Variant::NIL) {
            data.arg_count = i + 1;
        }
    }
    _append(data);
    return true;
}

// The method is called inside the step that ends the duration, so builder calls it makes on this
// tween are queued.
bool Tween::interpolate_callback(Object *p_object, float p_duration, const String &p_callback, const Variant &p_arg1,
                                 const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4,
                                 const Variant &p_arg5, const Variant &p_arg6, const Variant &p_arg7,
                                 const Variant &p_arg8) {
    const Variant *args[TweenInterpolation::MAX_ARGS] = {&p_arg1, &p_arg2, &p_arg3, &p_arg4,
                                                         &p_arg5, &p_arg6, &p_arg7, &p_arg8};
    return _interpolate_callback(false, p_object, p_duration, p_callback, args);
}

// The step that ends the duration only pushes the call to the message queue, so the method does
// not run inside the loop over the elements.
bool Tween::interpolate_deferred_callback(Object *p_object, float p_duration, const String &p_callback,
                                          const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3,
                                          const Variant &p_arg4, const Variant &p_arg5, const Variant &p_arg6,
                                          const Variant &p_arg7, const Variant &p_arg8) {
    const Variant *args[TweenInterpolation::MAX_ARGS] = {&p_arg1, &p_arg2, &p_arg3, &p_arg4,
                                                         &p_arg5, &p_arg6, &p_arg7, &p_arg8};
    return _interpolate_callback(true, p_object, p_duration, p_callback, args);
}

// The start is fixed and the end is read from the target as the tween runs, so the object still
// arrives when the target moves. No final value or delta is stored here. Both properties are read
// once to prove that they exist and hold the same type.
bool Tween::follow_property(Object *p_object, const NodePath &p_property, Variant p_initial_val,
                            Object *p_target, const NodePath &p_target_property, float p_duration,
                            TransitionType p_trans_type, EaseType p_ease_type, float p_delay) {
    if (update_depth > 0) {
        _queue("follow_property", p_object, p_property, p_initial_val, p_target, p_target_property, p_duration,
               int(p_trans_type), int(p_ease_type), p_delay);
        return true;
    }
    ERR_FAIL_NULL_V(p_object, false);
    ERR_FAIL_NULL_V(p_target, false);
    const NodePath property = p_property.get_as_property_path();
    const NodePath target_property = p_target_property.get_as_property_path();
    if (p_initial_val.get_type() == Variant::NIL) {
        p_initial_val = p_object->get_indexed(property.subname_vector());
    }
    p_initial_val = int_as_float(p_initial_val);
    ERR_FAIL_COND_V(p_duration < 0, false);
    ERR_FAIL_COND_V(p_trans_type < 0 || p_trans_type >= TRANS_COUNT, false);
    ERR_FAIL_COND_V(p_ease_type < 0 || p_ease_type >= EASE_COUNT, false);
    ERR_FAIL_COND_V(p_delay < 0, false);
    bool prop_valid = false;
    (void)p_object->get_indexed(property.subname_vector(), &prop_valid);
    ERR_FAIL_COND_V(!prop_valid, false);
    bool target_prop_valid = false;
    const Variant target_val = int_as_float(p_target->get_indexed(target_property.subname_vector(), &target_prop_valid));
    ERR_FAIL_COND_V(!target_prop_valid, false);
    // The types are compared only at build time; later _calc_delta_val reads the target's value as
    // the type of the start.
    ERR_FAIL_COND_V(target_val.get_type() != p_initial_val.get_type(), false);

    TweenInterpolation data;
    data.kind = TweenInterpolation::KIND_FOLLOW_PROPERTY;
    data.object_id = p_object->get_instance_id();
    data.key = property.subname_vector();
    data.key_name = joined_subnames(property);
    data.initial_val = p_initial_val;
    data.source_object_id = p_target->get_instance_id();
    data.source_key = target_property.subname_vector();
    data.duration = p_duration;
    data.trans_type = p_trans_type;
    data.ease_type = p_ease_type;
    data.delay = p_delay;
    _append(data);
    return true;
}

// Works like follow_property with a getter on the target. The getter is called without arguments
// once here and again as the tween runs, so any side effect it has is repeated.
bool Tween::follow_method(Object *p_object, const StringName &p_method, Variant p_initial_val,
                          Object *p_target, const StringName &p_target_method, float p_duration,
                          TransitionType p_trans_type, EaseType p_ease_type, float p_delay) {
    if (update_depth > 0) {
        _queue("follow_method", p_object, p_method, p_initial_val, p_target, p_target_method, p_duration,
               int(p_trans_type), int(p_ease_type), p_delay);
        return true;
    }
    p_initial_val = int_as_float(p_initial_val);
    ERR_FAIL_COND_V(p_object == nullptr, false);
    ERR_FAIL_COND_V(p_target == nullptr, false);
    ERR_FAIL_COND_V(p_duration < 0, false);
    ERR_FAIL_COND_V(p_trans_type < 0 || p_trans_type >= TRANS_COUNT, false);
    ERR_FAIL_COND_V(p_ease_type < 0 || p_ease_type >= EASE_COUNT, false);
    ERR_FAIL_COND_V(p_delay < 0, false);
    ERR_FAIL_COND_V_MSG(!p_object->has_method(p_method), false, "Object has no method named: " + String(p_method) + ".");
    ERR_FAIL_COND_V_MSG(!p_target->has_method(p_target_method), false,
                        "Target has no method named: " + String(p_target_method) + ".");
    Variant::CallError error;
    const Variant target_val = int_as_float(p_target->call(p_target_method, nullptr, 0, error));
    // A method that exists can still need arguments, which shows only in the call error.
    ERR_FAIL_COND_V(error.error != Variant::CallError::CALL_OK, false);
    ERR_FAIL_COND_V(target_val.get_type() != p_initial_val.get_type(), false);

    TweenInterpolation data;
    data.kind = TweenInterpolation::KIND_FOLLOW_METHOD;
    data.object_id = p_object->get_instance_id();
    data.key.push_back(p_method);
    data.key_name = p_method;
    data.initial_val = p_initial_val;
    data.source_object_id = p_target->get_instance_id();
    data.source_key.push_back(p_target_method);
    data.duration = p_duration;
    data.trans_type = p_trans_type;
    data.ease_type = p_ease_type;
    data.delay = p_delay;
    _append(data);
    return true;
}

// The reverse of follow_property: the end is fixed and the start is read from p_initial as the
// tween runs. The object leaves from wherever the source is at the moment and still ends on
// p_final_val.
bool Tween::targeting_property(Object *p_object, const NodePath &p_property, Object *p_initial,
                               const NodePath &p_initial_property, Variant p_final_val, float p_duration,
                               TransitionType p_trans_type, EaseType p_ease_type, float p_delay) {
    if (update_depth > 0) {
        _queue("targeting_property", p_object, p_property, p_initial, p_initial_property, p_final_val, p_duration,
               int(p_trans_type), int(p_ease_type), p_delay);
        return true;
    }
    const NodePath property = p_property.get_as_property_path();
    const NodePath initial_property = p_initial_property.get_as_property_path();
    p_final_val = int_as_float(p_final_val);
    ERR_FAIL_COND_V(p_object == nullptr, false);
    ERR_FAIL_COND_V(p_initial == nullptr, false);
    ERR_FAIL_COND_V(p_duration < 0, false);
    ERR_FAIL_COND_V(p_trans_type < 0 || p_trans_type >= TRANS_COUNT, false);
    ERR_FAIL_COND_V(p_ease_type < 0 || p_ease_type >= EASE_COUNT, false);
    ERR_FAIL_COND_V(p_delay < 0, false);
    bool prop_valid = false;
    (void)p_object->get_indexed(property.subname_vector(), &prop_valid);
    ERR_FAIL_COND_V(!prop_valid, false);
    bool initial_prop_valid = false;
    const Variant initial_val =
            int_as_float(p_initial->get_indexed(initial_property.subname_vector(), &initial_prop_valid));
    ERR_FAIL_COND_V(!initial_prop_valid, false);
    ERR_FAIL_COND_V(initial_val.get_type() != p_final_val.get_type(), false);

    TweenInterpolation data;
    data.kind = TweenInterpolation::KIND_TARGETING_PROPERTY;
    data.object_id = p_object->get_instance_id();
    data.key = property.subname_vector();
    data.key_name = joined_subnames(property);
    data.source_object_id = p_initial->get_instance_id();
    data.source_key = initial_property.subname_vector();
    // Kept as the value that _get_initial_val falls back on when the source can no longer be read.
    data.initial_val = initial_val;
    data.final_val = p_final_val;
    data.duration = p_duration;
    data.trans_type = p_trans_type;
    data.ease_type = p_ease_type;
    data.delay = p_delay;
    // The steps compute this delta afresh, so the call serves mainly to refuse types that cannot
    // be eased before the element joins the list.
    if (!_calc_delta_val(data.initial_val, data.final_val, data.delta_val)) {
        return false;
    }
    _append(data);
    return true;
}

// Works like targeting_property with methods: p_initial_method is called without arguments for the
// start, and p_method receives the eased values.
bool Tween::targeting_method(Object *p_object, const StringName &p_method, Object *p_initial,
                             const StringName &p_initial_method, Variant p_final_val, float p_duration,
                             TransitionType p_trans_type, EaseType p_ease_type, float p_delay) {
    if (update_depth > 0) {
        _queue("targeting_method", p_object, p_method, p_initial, p_initial_method, p_final_val, p_duration,
               int(p_trans_type), int(p_ease_type), p_delay);
        return true;
    }
    p_final_val = int_as_float(p_final_val);
    ERR_FAIL_COND_V(p_object == nullptr, false);
    ERR_FAIL_COND_V(p_initial == nullptr, false);
    ERR_FAIL_COND_V(p_duration < 0, false);
    ERR_FAIL_COND_V(p_trans_type < 0 || p_trans_type >= TRANS_COUNT, false);
    ERR_FAIL_COND_V(p_ease_type < 0 || p_ease_type >= EASE_COUNT, false);
    ERR_FAIL_COND_V(p_delay < 0, false);
    ERR_FAIL_COND_V_MSG(!p_object->has_method(p_method), false, "Object has no method named: " + String(p_method) + ".");
    ERR_FAIL_COND_V_MSG(!p_initial->has_method(p_initial_method), false,
                        "Initial Object has no method named: " + String(p_initial_method) + ".");
    Variant::CallError error;
    const Variant initial_val = int_as_float(p_initial->call(p_initial_method, nullptr, 0, error));
    ERR_FAIL_COND_V(error.error != Variant::CallError::CALL_OK, false);
    // Integers are floats on both sides by now, so a getter that returns 3 goes with a final value
    // of 7.5.
    ERR_FAIL_COND_V(initial_val.get_type() != p_final_val.get_type(), false);

    TweenInterpolation data;
    data.kind = TweenInterpolation::KIND_TARGETING_METHOD;
    data.object_id = p_object->get_instance_id();
    data.key.push_back(p_method);
    data.key_name = p_method;
    data.source_object_id = p_initial->get_instance_id();
    data.source_key.push_back(p_initial_method);
    data.initial_val = initial_val;
    data.final_val = p_final_val;
    data.duration = p_duration;
    data.trans_type = p_trans_type;
    data.ease_type = p_ease_type;
    data.delay = p_delay;
    if (!_calc_delta_val(data.initial_val, data.final_val, data.delta_val)) {
        return false;
    }
    _append(data);
    return true;
}

// -- Stored properties ----------------------------------------------------------------------------

bool Tween::_set(const StringName &p_name, const Variant &p_value) {
    // These names are not among the properties bound below, so they are compared as text here. The
    // bare name speed is accepted for writing only; _get does not answer it. False tells the
    // caller that the name is not one of these.
    const String name = p_name;
    if (name == "playback/active") {
        // This switches processing only; the elements keep their own active flags, which start and
        // the resume methods set.
        set_active(p_value.booleanize());
    } else if (name == "playback/repeat") {
        repeat = p_value.booleanize();
    } else if (name == "playback/speed" || name == "speed") {
        speed_scale = float(p_value);
    } else {
        return false;
    }
    return true;
}

bool Tween::_get(const StringName &p_name, Variant &r_ret) const {
    const String name = p_name;
    if (name == "playback/active") {
        r_ret = is_active();
    } else if (name == "playback/repeat") {
        r_ret = repeat;
    } else if (name == "playback/speed") {
        r_ret = speed_scale;
    } else {
        return false;
    }
    return true;
}

// Lists exactly the names that _get answers, so the speed alias of _set does not appear.
void Tween::_get_property_list(List<PropertyInfo> *p_list) const {
    p_list->push_back(PropertyInfo(Variant::BOOL, "playback/active"));
    p_list->push_back(PropertyInfo(Variant::BOOL, "playback/repeat"));
    p_list->push_back(PropertyInfo(Variant::REAL, "playback/speed", PROPERTY_HINT_RANGE, "-64,64,0.01"));
}


// These names serve more than scripts: start, remove, remove_all and _remove_by_uid are reached by
// name through call_deferred, and the queue replays the builders by name. Renaming or unbinding
// one of them breaks those calls.
void Tween::_bind_methods() {
    ClassDB::bind_method("is_active", &Tween::is_active);
    ClassDB::bind_method("set_active", &Tween::set_active);
    ClassDB::bind_method("is_repeat", &Tween::is_repeat);
    ClassDB::bind_method("set_repeat", &Tween::set_repeat);
    ClassDB::bind_method("set_speed_scale", &Tween::set_speed_scale);
    ClassDB::bind_method("get_speed_scale", &Tween::get_speed_scale);
    ClassDB::bind_method("set_tween_process_mode", &Tween::set_tween_process_mode);
    ClassDB::bind_method("get_tween_process_mode", &Tween::get_tween_process_mode);
    ClassDB::bind_method("start", &Tween::start);
    // The default key is empty, which _matches takes as every key of the object. stop, resume and
    // remove rely on the same default.
    ClassDB::bind_method("reset", &Tween::reset, String());
    ClassDB::bind_method("reset_all", &Tween::reset_all);
    ClassDB::bind_method("stop", &Tween::stop, String());
    ClassDB::bind_method("stop_all", &Tween::stop_all);
    ClassDB::bind_method("resume", &Tween::resume, String());
    ClassDB::bind_method("resume_all", &Tween::resume_all);
    ClassDB::bind_method("remove", &Tween::remove, String());
    ClassDB::bind_method("_remove_by_uid", &Tween::_remove_by_uid);
    ClassDB::bind_method("remove_all", &Tween::remove_all);
    ClassDB::bind_method("seek", &Tween::seek);
    ClassDB::bind_method("tell", &Tween::tell);
    ClassDB::bind_method("get_runtime", &Tween::get_runtime);
    // The defaults cover the last parameters, so a short call gets the linear curve, ease in-out
    // and no delay.
    ClassDB::bind_method("interpolate_property", &Tween::interpolate_property, int(TRANS_LINEAR), int(EASE_IN_OUT),
                         0.0f);
    ClassDB::bind_method("interpolate_method", &Tween::interpolate_method, int(TRANS_LINEAR), int(EASE_IN_OUT), 0.0f);
    // One Nil default for each of the eight optional arguments. The queue drops trailing Nils from
    // its records and counts on these defaults to fill them in at the replay.
    ClassDB::bind_method("interpolate_callback", &Tween::interpolate_callback, Variant(), Variant(), Variant(),
                         Variant(), Variant(), Variant(), Variant(), Variant());
    ClassDB::bind_method("interpolate_deferred_callback", &Tween::interpolate_deferred_callback, Variant(), Variant(),
                         Variant(), Variant(), Variant(), Variant(), Variant(), Variant());
    ClassDB::bind_method("follow_property", &Tween::follow_property, int(TRANS_LINEAR), int(EASE_IN_OUT), 0.0f);
    ClassDB::bind_method("follow_method", &Tween::follow_method, int(TRANS_LINEAR), int(EASE_IN_OUT), 0.0f);
    ClassDB::bind_method("targeting_property", &Tween::targeting_property, int(TRANS_LINEAR), int(EASE_IN_OUT), 0.0f);
    ClassDB::bind_method("targeting_method", &Tween::targeting_method, int(TRANS_LINEAR), int(EASE_IN_OUT), 0.0f);

    const StringName tween = "Tween";
    // The same pair opens the three signals that concern a single element; the step passes the
    // object and its key_path there.
    const PropertyInfo object_arg(Variant::OBJECT, "object");
    const PropertyInfo key_arg(Variant::NODE_PATH, "key");
    ClassDB::add_signal(tween, MethodInfo("tween_started", object_arg, key_arg));
    ClassDB::add_signal(tween, MethodInfo("tween_step", object_arg, key_arg, PropertyInfo(Variant::REAL, "elapsed"),
                                          PropertyInfo(Variant::OBJECT, "value")));
    ClassDB::add_signal(tween, MethodInfo("tween_completed", object_arg, key_arg));
    ClassDB::add_signal(tween, MethodInfo("tween_all_completed"));

    ClassDB::add_property(tween, PropertyInfo(Variant::BOOL, "repeat"), "set_repeat", "is_repeat");
    // The names in the hint must stand in the order of the mode values, or the editor would show
    // one mode and set the other.
    ClassDB::add_property(tween, PropertyInfo(Variant::INT, "playback_process_mode", PROPERTY_HINT_ENUM, "Physics,Idle"),
                          "set_tween_process_mode", "get_tween_process_mode");
    ClassDB::add_property(tween, PropertyInfo(Variant::REAL, "playback_speed", PROPERTY_HINT_RANGE, "-64,64,0.01"),
                          "set_speed_scale", "get_speed_scale");


    const StringName transition = "TransitionType";
    const StringName ease = "EaseType";
    const StringName process_mode = "TweenProcessMode";

    // The builders take their curve and ease as plain ints through the bindings; these constants
    // give scripts names for the values.
    ClassDB::bind_integer_constant(tween, transition, "TRANS_LINEAR", TRANS_LINEAR);
    ClassDB::bind_integer_constant(tween, transition, "TRANS_SINE", TRANS_SINE);
    ClassDB::bind_integer_constant(tween, transition, "TRANS_QUINT", TRANS_QUINT);
    ClassDB::bind_integer_constant(tween, transition, "TRANS_QUART", TRANS_QUART);
    ClassDB::bind_integer_constant(tween, transition, "TRANS_QUAD", TRANS_QUAD);
    ClassDB::bind_integer_constant(tween, transition, "TRANS_EXPO", TRANS_EXPO);
    ClassDB::bind_integer_constant(tween, transition, "TRANS_ELASTIC", TRANS_ELASTIC);
    ClassDB::bind_integer_constant(tween, transition, "TRANS_CUBIC", TRANS_CUBIC);
    ClassDB::bind_integer_constant(tween, transition, "TRANS_CIRC", TRANS_CIRC);
    ClassDB::bind_integer_constant(tween, transition, "TRANS_BOUNCE", TRANS_BOUNCE);
    ClassDB::bind_integer_constant(tween, transition, "TRANS_BACK", TRANS_BACK);

    ClassDB::bind_integer_constant(tween, ease, "EASE_IN", EASE_IN);
    ClassDB::bind_integer_constant(tween, ease, "EASE_OUT", EASE_OUT);
    ClassDB::bind_integer_constant(tween, ease, "EASE_IN_OUT", EASE_IN_OUT);
    ClassDB::bind_integer_constant(tween, ease, "EASE_OUT_IN", EASE_OUT_IN);

    ClassDB::bind_integer_constant(tween, process_mode, "TWEEN_PROCESS_PHYSICS", TWEEN_PROCESS_PHYSICS);
    ClassDB::bind_integer_constant(tween, process_mode, "TWEEN_PROCESS_IDLE", TWEEN_PROCESS_IDLE);
}
