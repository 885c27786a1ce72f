#ifndef VEXEL_EASING_EQUATIONS_H
#define VEXEL_EASING_EQUATIONS_H

// The easing curves of the tweens: each family has an in, out, in-out and out-in form taking
//   t: time since the curve started (seconds, not clamped: callers clamp),
//   b: start value, c: change (final minus start), d: duration (seconds, not 0: callers test it),
// and answering the value at t. Pure functions of single-precision numbers; some steps widen to
// double where the curve needs it, rounding once at the end, so results are exact to the bit.
// Reached through Tween::run_equation, which owns the table of them.

namespace easing {

typedef float (*Function)(float t, float b, float c, float d);

namespace linear {
float in(float t, float b, float c, float d); // every ease of the linear family
} // namespace linear

#define VEXEL_EASING_FAMILY(m_name)                                                                  \
    namespace m_name {                                                                               \
    float in(float t, float b, float c, float d);                                                    \
    float out(float t, float b, float c, float d);                                                   \
    float in_out(float t, float b, float c, float d);                                                \
    float out_in(float t, float b, float c, float d);                                                \
    }

VEXEL_EASING_FAMILY(sine)
VEXEL_EASING_FAMILY(quint)
VEXEL_EASING_FAMILY(quart)
VEXEL_EASING_FAMILY(quad)
VEXEL_EASING_FAMILY(expo)
VEXEL_EASING_FAMILY(elastic)
VEXEL_EASING_FAMILY(cubic)
VEXEL_EASING_FAMILY(circ)
VEXEL_EASING_FAMILY(bounce)
VEXEL_EASING_FAMILY(back)

#undef VEXEL_EASING_FAMILY

} // namespace easing

#endif // VEXEL_EASING_EQUATIONS_H
