#ifndef VEXEL_TWEEN_H
#define VEXEL_TWEEN_H

// Tween: the curve families and ease types that the tweens of the scene tree and the tween node
// share, with the table of easing equations behind them (scene/animation/easing_equations.h).
// The node's own interpolation list is not built yet: only the curves are.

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

protected:
    static void _bind_methods();
};

VARIANT_ENUM_CAST(Tween::TransitionType);
VARIANT_ENUM_CAST(Tween::EaseType);
VARIANT_ENUM_CAST(Tween::TweenProcessMode);

#endif // VEXEL_TWEEN_H
