#include "scene/animation/tween.h"

#include "core/object/class_db.h"

#define VEXEL_EASING_ROW(m_family)                                                                   \
    { &easing::m_family::in, &easing::m_family::out, &easing::m_family::in_out, &easing::m_family::out_in }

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

float Tween::run_equation(TransitionType p_trans, EaseType p_ease, float p_time, float p_initial, float p_delta,
                          float p_duration) {
    if (p_duration == 0) {
        return p_initial + p_delta;
    }
    easing::Function func = easing_functions[p_trans][p_ease];
    ERR_FAIL_NULL_V(func, p_initial);
    return func(p_time, p_initial, p_delta, p_duration);
}

void Tween::_bind_methods() {
    const StringName tween = "Tween";
    const StringName transition = "TransitionType";
    const StringName ease = "EaseType";
    const StringName process_mode = "TweenProcessMode";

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
