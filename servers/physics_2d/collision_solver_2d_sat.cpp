/*
 * Decides whether two convex shapes touch, each possibly moving in a straight line or grown by a
 * margin, and hands out pairs of contact points. sat_2d_calculate_penetration orders the shapes by
 * kind and picks a pair test, which projects both on candidate axes through check_axis and leaves
 * at the first one that separates them. If none does, emit_contacts takes the axis of least
 * overlap, finds the supports facing each other and pairs them for the callback. ContactSink2D
 * holds the state that outlasts a run, so a deep result can request a second run that weighs the
 * history.
 */
#include "servers/physics_2d/collision_solver_2d_sat.h"

#include "core/error/error_macros.h"
#include "core/math/math_funcs.h"
#include "servers/physics_2d/shape_2d_sw.h"

// Sections: the contact sink and contact generation · the per-call test (SeparationTest2D) · the
// fifteen pair tests · the dispatch tables and sat_2d_calculate_penetration.
//
// Each pair test is a template over the two concrete shapes and the flags cast_A (A moves), cast_B
// (B moves) and with_margin, so every one of the 120 instances has its projections inlined and
// tests no flag while it runs.

namespace {

// -- Contact sink and generation -------------------------------------------------------------------

struct ContactSink2D {
    // May be null: the caller then learns only whether the shapes touch.
    ContactCallback2D on_contact = nullptr;
    void *user_data = nullptr;
    // Whether A and B stand in the reverse of the caller's order. It starts as the caller's swap
    // flag, is toggled when the kinds are reordered and again when the supports are, so two
    // toggles cancel out.
    bool flipped = false;
    bool touched = false;
    Vector2 contact_normal; // from B towards A
    // Caller's storage for a separating axis, or null. check_axis writes it when an axis
    // separates, check_cached_axis tries it first on the next call, and emit_contacts zeroes it; a
    // zero vector means that no axis is remembered.
    Vector2 *axis_hint = nullptr;
    ContactHistory2D history; // seen from A
    bool has_history = false;
    // A pair test first runs as if there were no history; only when its least-overlap side comes
    // out deep does it run again with the sides tracked (rare: a body sunk deep in one step).
    bool tracking = false;
    // Set by the first run in place of making contacts, as the request for the second run.
    bool deep = false;

    _FORCE_INLINE_ void report(const Vector2 &p_point_A, const Vector2 &p_point_B) {
        if (flipped) {
            on_contact(p_point_B, p_point_A, user_data);
        } else {
            on_contact(p_point_A, p_point_B, user_data);
        }
    }
};

typedef void (*GenerateContactsFunc)(const Vector2 *, int, const Vector2 *, int, ContactSink2D *);

void contacts_point_point(const Vector2 *p_points_A, int, const Vector2 *p_points_B, int, ContactSink2D *p_sink) {
    p_sink->report(*p_points_A, *p_points_B);
}

void contacts_point_segment(const Vector2 *p_points_A, int, const Vector2 *p_points_B, int,
                            ContactSink2D *p_sink) {
    const Vector2 p = p_points_A[0];
    const Vector2 s0 = p_points_B[0];
    const Vector2 d = p_points_B[1] - s0;
    // Squared edge length, which turns the projection into a fraction of the edge. For p (3, 1)
    // and the edge (0, 0) to (2, 0) the fraction is 6 / 4 = 1.5 and the foot is (3, 0), past the
    // edge's end. An edge of almost no length would make the division blow up, so its first end is
    // used instead.
    const real_t l = d.dot(d);
    // The foot on the line through the edge, not clamped to it.
    const Vector2 closest = l < 1e-20 ? s0 : s0 + d * ((p - s0).dot(d) / l);
    p_sink->report(p, closest);
}

// An end of either edge with its position along the contact tangent, so that the ends of both
// edges can be sorted together and still be traced back to their points.
struct ProjectedEnd2D {
    bool from_a;
    int index;
    real_t offset;
};

void contacts_segment_segment(const Vector2 *p_points_A, int, const Vector2 *p_points_B, int,
                              ContactSink2D *p_sink) {
    // Finds the stretch the two edges share along the tangent. After the sort the two middle ends
    // bound it: A at 0 and 4 with B at 1 and 7 sorts to 0, 1, 4, 7, so the contacts sit at B's end
    // 1 and A's end 4.
    const Vector2 n = p_sink->contact_normal;
    const Vector2 t = n.tangent();
    // Each edge is treated as level across the normal, with its first point giving the height. An
    // edge that is slightly tilted is still met at that one height by both contacts.
    const real_t dA = n.dot(p_points_A[0]);
    const real_t dB = n.dot(p_points_B[0]);

    ProjectedEnd2D ends[4] = {
        {true, 0, t.dot(p_points_A[0])},
        {true, 1, t.dot(p_points_A[1])},
        {false, 0, t.dot(p_points_B[0])},
        {false, 1, t.dot(p_points_B[1])},
    };
    // A stable insertion sort of four: equal offsets keep A0, A1, B0, B1.
    for (int i = 1; i < 4; i++) {
        const ProjectedEnd2D e = ends[i];
        int j = i - 1;
        while (j >= 0 && ends[j].offset > e.offset) {
            ends[j + 1] = ends[j];
            j--;
        }
        ends[j + 1] = e;
    }

    for (int i = 1; i <= 2; i++) {
        Vector2 a, b;
        if (ends[i].from_a) {
            a = p_points_A[ends[i].index];
            // The partner is the same point slid along the normal to the other edge's height, so
            // the two points of a contact differ only along n.
            b = a - n * (n.dot(a) - dB);
        } else {
            b = p_points_B[ends[i].index];
            a = b - n * (n.dot(b) - dA);
        }
        // n points from B to A, so A has sunk into B where its point lies lower along n. Pairs
        // with no more than about 0.00001 of depth are dropped, which means two edges that merely
        // meet can count as touching without giving a contact.
        if ((double)n.dot(a) > (double)n.dot(b) - 0.00001) {
            continue;
        }
        p_sink->report(a, b);
    }
}

void _generate_contacts_from_supports(const Vector2 *p_points_A, int p_point_count_A, const Vector2 *p_points_B,
                                      int p_point_count_B, ContactSink2D *p_sink) {
    // A side without supports (a polygon without points) makes no contact; the table covers counts
    // 1 and 2 only.
    if (p_point_count_A < 1 || p_point_count_B < 1) {
        return;
    }
    // The table is filled for the smaller count first, so the sides trade places when A has more
    // supports. Negating the normal keeps it pointing from the second side to the first, and
    // toggling flipped lets report restore the caller's order.
    if (p_point_count_A > p_point_count_B) {
        p_sink->flipped = !p_sink->flipped;
        p_sink->contact_normal = -p_sink->contact_normal;
        SWAP(p_point_count_A, p_point_count_B);
        SWAP(p_points_A, p_points_B);
    }
    static const GenerateContactsFunc generate_funcs[2][2] = {
        {contacts_point_point, contacts_point_segment},
        {nullptr, contacts_segment_segment},
    };
    const int pointcount_B = MIN(p_point_count_B, 2);
    const int pointcount_A = MIN(p_point_count_A, 2);
    const GenerateContactsFunc contacts_func = generate_funcs[pointcount_A - 1][pointcount_B - 1];
    ERR_FAIL_COND(!contacts_func);
    contacts_func(p_points_A, pointcount_A, p_points_B, pointcount_B, p_sink);
}

// -- SeparationTest2D ------------------------------------------------------------------------------

template <class ShapeA, class ShapeB, bool cast_A, bool cast_B, bool with_margin> class SeparationTest2D {
    // Borrowed for the length of one pair test: the constructor stores the addresses of the
    // transforms it is given, so they must outlive this object.
    const ShapeA *a_shape;
    const ShapeB *b_shape;
    const Transform2D *a_xform;
    const Transform2D *b_xform;
    // Starts far above ordinary overlaps so that the first axis tested replaces it. While
    // min_overlap_axis is still zero, no overlap has been recorded.
    real_t min_overlap = 1e15;
    Vector2 min_overlap_axis;
    // With a history: how deep the least-overlap side already was before the last step, the
    // thinner of the two spans across it, the side held last step and the side crossed last.
    real_t min_overlap_before = 0;
    real_t min_overlap_span = 0;
    Vector2 held_axis;
    real_t held_overlap = 0;
    real_t latest_entry = -1; // fraction of the step at which the entry side began to overlap
    Vector2 entry_axis;
    real_t entry_overlap = 0;
    Vector2 a_motion;
    Vector2 b_motion;
    real_t a_margin;
    real_t b_margin;
    ContactSink2D *sink;

    // The world supports of a shape moving by p_motion, seen along p_normal.
    template <class S>
    _FORCE_INLINE_ static void swept_supports(const S *p_shape, const Vector2 &p_motion, const Vector2 &p_normal,
                                              const Transform2D &p_xform, Vector2 *r_points, int &r_count) {
        // The direction is carried into the shape's own space and the supports are brought back to
        // the world. r_points needs room for two points even when the shape gives one, as the
        // motion may add the second.
        p_shape->get_supports(p_xform.basis_xform_inv(p_normal).normalized(), r_points, r_count);
        for (int i = 0; i < r_count; i++) {
            r_points[i] = p_xform.xform(r_points[i]);
        }
        // Parallel means that the motion runs along the supporting face, square to the normal to
        // within 0.00002. Such a motion widens the support instead of carrying it forward.
        const bool parallel = Math::abs((double)p_normal.dot(p_motion.normalized())) < (1.0 - 0.99998);
        if (r_count == 1) {
            if (parallel) {
                // A corner moving along the face sweeps out an edge: (0, 0) moved by (5, 0) gives
                // the supports (0, 0) and (5, 0).
                r_count = 2;
                r_points[1] = r_points[0] + p_motion;
            } else if (p_motion.dot(p_normal) > 0) {
                // The end of the motion lies further along the normal and so becomes the support.
                // A motion the other way leaves the start as the furthest position, and the point
                // stays as it is.
                r_points[0] += p_motion;
            }
        } else if (r_count == 2) {
            if (parallel) {
                // Stretch the edge at the end that leads in the motion: x 0 and 2 moved by 5
                // become 0 and 7. Moving the other end would give 5 and 2 and lose part of the
                // swept face.
                if ((r_points[1] - r_points[0]).dot(p_motion) > 0) {
                    r_points[1] += p_motion;
                } else {
                    r_points[0] += p_motion;
                }
            } else if (p_motion.dot(p_normal) > 0) {
                r_points[0] += p_motion;
                r_points[1] += p_motion;
            }
        }
    }

public:
    _FORCE_INLINE_ bool check_axis(const Vector2 &p_axis) {
        // Returns false when the axis separates the shapes; otherwise it records the overlap and
        // returns true. The axis is expected at unit length, because margins and overlaps are
        // added and compared as distances along it.
        Vector2 axis = p_axis;
        // Two coincident points give a zero direction, on which both shapes would project to a
        // single value and seem to overlap by nothing, winning as the least overlap. A fixed axis
        // takes its place.
        if (Math::abs(axis.x) < 0.00001f && Math::abs(axis.y) < 0.00001f) {
            axis = Vector2(0.0, 1.0);
        }

        real_t min_A, max_A, min_B, max_B;
        if (cast_A) {
            a_shape->project_range_swept(a_motion, axis, *a_xform, min_A, max_A);
        } else {
            a_shape->project_range(axis, *a_xform, min_A, max_A);
        }
        if (cast_B) {
            b_shape->project_range_swept(b_motion, axis, *b_xform, min_B, max_B);
        } else {
            b_shape->project_range(axis, *b_xform, min_B, max_B);
        }
        if (with_margin) {
            // Widening by the same amount on every unit axis is the same as growing the shape by a
            // disc, which rounds its corners. That is why the margin variants of the pair tests
            // add axes that run through corners.
            min_A -= a_margin;
            max_A += a_margin;
            min_B -= b_margin;
            max_B += b_margin;
        }

        const real_t span_A = max_A - min_A;
        const real_t sum_A = min_A + max_A;
        const double half = (double)span_A * 0.5;
        const double mid = (double)sum_A * 0.5;
        // lo comes to min_B - max_A and hi to max_B - min_A. With A from 0 to 4 and B from 3 to 9,
        // half and mid are both 2, so lo is -1 and hi is 9. The casts fix where rounding takes
        // place, so a shorter form may differ in the last bits.
        real_t lo = (real_t)((double)(real_t)((double)min_B - half) - mid);
        const real_t hi = (real_t)((double)(real_t)((double)max_B + half) - mid);

        // B lies wholly above A when lo is positive and wholly below when hi is negative. Ranges
        // that just meet give 0 and count as overlapping. The separating axis is remembered for
        // the next call.
        if (lo > 0 || hi < 0) {
            if (sink && sink->axis_hint) {
                *sink->axis_hint = axis;
            }
            return false;
        }

        // Both values are now distances by which A can leave: hi along the axis, lo against it.
        // The shorter one competes for the least overlap, with its axis turned to the way A must
        // move. In the example above A leaves by 1 along -axis.
        lo = Math::abs(lo);
        if (hi < lo) {
            if (hi < min_overlap) {
                min_overlap = hi;
                min_overlap_axis = axis;
                note_least_side(axis, hi, span_A, max_B - min_B);
            }
        } else if (lo < min_overlap) {
            min_overlap = lo;
            min_overlap_axis = -axis;
            note_least_side(-axis, lo, span_A, max_B - min_B);
        }
        // Both directions are noted, not just the shorter, because the side A came in through need
        // not be the one with the least overlap.
        if (sink && sink->tracking) {
            note_side(axis, hi);
            note_side(-axis, lo);
        }
        return true;
    }

    _FORCE_INLINE_ void note_least_side(const Vector2 &p_normal, real_t p_overlap, real_t p_span_A, real_t p_span_B) {
        min_overlap_span = MIN(p_span_A, p_span_B);
        if (sink && sink->tracking) {
            // The overlap this side had before the last step. Negative means that A crossed this
            // very side during the step, which choose_contact_side takes as reason enough to keep
            // it.
            min_overlap_before = p_overlap + sink->history.approach.dot(p_normal);
        }
    }

    // A least-overlap side a quarter of the thinner shape across it deep or more is no resting
    // contact: with a history, the contacts may belong on another side.
    _FORCE_INLINE_ bool is_deep() const { return min_overlap >= min_overlap_span * (real_t)0.25; }

    // A leaves the side facing p_normal by moving p_overlap along it. Before the step A was
    // p_overlap + approach . p_normal into it: a negative value means A crossed that side during
    // the step, at the fraction where the overlap began.
    _FORCE_INLINE_ void note_side(const Vector2 &p_normal, real_t p_overlap) {
        // Reads the history without a null check on the sink, so it may be called only while
        // tracking.
        const ContactHistory2D &h = sink->history;
        // Of the sides facing the held way (a face of each shape), the shallower, as by least overlap.
        if (h.held_normal != Vector2() && p_normal.dot(h.held_normal) > (real_t)0.9999 &&
            (held_axis == Vector2() || p_overlap < held_overlap)) {
            held_axis = p_normal;
            held_overlap = p_overlap;
        }
        const real_t before = p_overlap + h.approach.dot(p_normal);
        if (before >= 0) {
            return;
        }
        // The overlap is taken to grow evenly over the step. With 3 now and an approach of -4
        // along the normal, it was -1 before, so it began at 1 / (3 + 1) = 0.25 of the step. The
        // divisor is positive, since before is negative and the overlap is not.
        const real_t entered = -before / (p_overlap - before);
        // Shapes begin to overlap when the last gap between them closes, so the side with the
        // latest start is the one they came in through.
        if (entered > latest_entry) {
            latest_entry = entered;
            entry_axis = p_normal;
            entry_overlap = p_overlap;
        }
    }

    // The side the contacts are made on (ContactHistory2D): the least-overlap side, unless it is
    // deep and the pair came in another way.
    _FORCE_INLINE_ void choose_contact_side() {
        if (!is_deep()) {
            return;
        }
        if (held_axis != Vector2()) {
            if (min_overlap_axis.dot(sink->history.held_normal) > (real_t)0.9999) {
                return; // still held the same way
            }
            // Last step's side still overlaps, so the contacts stay on it although another way out
            // is shorter. Otherwise a deeply sunk shape could be pushed out through a different
            // side from one step to the next.
            min_overlap_axis = held_axis;
            min_overlap = held_overlap;
            return;
        }
        // A side that the step's motion pushed A into is as good a way in as any.
        if (latest_entry < 0 || min_overlap_before < 0) {
            return;
        }
        // Here A already overlapped the least side's range before the step and crossed another
        // side during it. A body that drops deep into a floor close to its edge is one case: the
        // shortest way out is sideways, but it came from above.
        min_overlap_axis = entry_axis;
        min_overlap = entry_overlap;
    }

    _FORCE_INLINE_ bool check_cached_axis() {
        // An axis that separated the pair last time often still does, and then one projection
        // settles the test. If it no longer does, it simply counts as one more candidate for the
        // least overlap.
        if (sink && sink->axis_hint && *sink->axis_hint != Vector2()) {
            return check_axis(*sink->axis_hint);
        }
        return true;
    }

    _FORCE_INLINE_ bool check_motion_axes() {
        // A swept outline gains straight sides along the motion, and the tangent is their normal;
        // the motion's own direction is tried as well. The flags are set for nonzero motions only,
        // so there is a direction to normalise.
        if (cast_A) {
            const Vector2 na = a_motion.normalized();
            if (!check_axis(na)) {
                return false;
            }
            if (!check_axis(na.tangent())) {
                return false;
            }
        }
        if (cast_B) {
            const Vector2 nb = b_motion.normalized();
            if (!check_axis(nb)) {
                return false;
            }
            if (!check_axis(nb.tangent())) {
                return false;
            }
        }
        return true;
    }

    _FORCE_INLINE_ bool check_point_axes(const Vector2 &p_a, const Vector2 &p_b) {
        // Handles two corners or centres that act as round: the axis that matters runs from one to
        // the other. With motion the far ends count too, which makes up to four axes. For a at (0,
        // 0) moving by (4, 0) and b at (4, 3), they are (-0.8, -0.6) and (0, -1).
        if (!check_axis((p_a - p_b).normalized())) {
            return false;
        }
        if (cast_A && !check_axis((p_a + a_motion - p_b).normalized())) {
            return false;
        }
        if (cast_B && !check_axis((p_a - (p_b + b_motion)).normalized())) {
            return false;
        }
        if (cast_A && cast_B && !check_axis((p_a + a_motion - (p_b + b_motion)).normalized())) {
            return false;
        }
        return true;
    }

    _FORCE_INLINE_ void emit_contacts() {
        // No axis has recorded an overlap, as can happen with two polygons without points, whose
        // loops test nothing. The pair then counts as not touching.
        if (min_overlap_axis == Vector2()) {
            return;
        }
        if (sink && sink->has_history) {
            if (!sink->tracking) {
                // With a thinner span of 8, an overlap of 2 is deep and one of 1.9 is not.
                // Returning before touched is set and before contacts are made keeps the second
                // run from reporting anything twice.
                if (is_deep()) {
                    sink->deep = true; // run again, tracking the sides
                    return;
                }
            } else {
                choose_contact_side();
            }
        }
        if (!sink) {
            return;
        }
        // Set before the callback is looked at, so that a caller without one still gets its answer
        // and skips the work on supports.
        sink->touched = true;
        if (!sink->on_contact) {
            return;
        }

        Vector2 supports_A[2];
        int support_count_A = 0;
        // min_overlap_axis points from B towards A, so the part of A that faces B is found by
        // looking against it, and the part of B that faces A by looking along it.
        const Vector2 dir_A = -min_overlap_axis;
        if (cast_A) {
            swept_supports(a_shape, a_motion, dir_A, *a_xform, supports_A, support_count_A);
        } else {
            a_shape->get_supports(a_xform->basis_xform_inv(dir_A).normalized(), supports_A, support_count_A);
            for (int i = 0; i < support_count_A; i++) {
                supports_A[i] = a_xform->xform(supports_A[i]);
            }
        }
        if (with_margin) {
            // Push the supports out by the margin that check_axis added to the ranges, so that the
            // depth between the contact points agrees with the overlap that was found.
            for (int i = 0; i < support_count_A; i++) {
                supports_A[i] += dir_A * a_margin;
            }
        }

        Vector2 supports_B[2];
        int support_count_B = 0;
        const Vector2 dir_B = min_overlap_axis;
        if (cast_B) {
            swept_supports(b_shape, b_motion, dir_B, *b_xform, supports_B, support_count_B);
        } else {
            b_shape->get_supports(b_xform->basis_xform_inv(dir_B).normalized(), supports_B, support_count_B);
            for (int i = 0; i < support_count_B; i++) {
                supports_B[i] = b_xform->xform(supports_B[i]);
            }
        }
        if (with_margin) {
            for (int i = 0; i < support_count_B; i++) {
                supports_B[i] += dir_B * b_margin;
            }
        }

        // Has to be set before the contacts are generated: the edge against edge case takes its
        // tangent and its depths from it.
        sink->contact_normal = min_overlap_axis;
        _generate_contacts_from_supports(supports_A, support_count_A, supports_B, support_count_B, sink);
        // The remembered axis has just failed to separate the pair, so it is forgotten and the
        // next call goes straight to the regular axes.
        if (sink->axis_hint && *sink->axis_hint != Vector2()) {
            *sink->axis_hint = Vector2();
        }
    }

    _FORCE_INLINE_ SeparationTest2D(const ShapeA *p_shape_A, const Transform2D &p_transform_a,
                                    const ShapeB *p_shape_B, const Transform2D &p_transform_b,
                                    ContactSink2D *p_sink, const Vector2 &p_motion_A = Vector2(),
                                    const Vector2 &p_motion_B = Vector2(), real_t p_margin_A = 0,
                                    real_t p_margin_B = 0)
        : a_shape(p_shape_A), b_shape(p_shape_B), a_xform(&p_transform_a), b_xform(&p_transform_b),
          a_motion(p_motion_A), b_motion(p_motion_B), a_margin(p_margin_A), b_margin(p_margin_B), sink(p_sink) {}
};

// -- Pair tests --------------------------------------------------------------------------------------

#define PAIR_TEST_ARGS                                                                                                 \
    const Shape2DSW *p_a, const Transform2D &p_transform_a, const Shape2DSW *p_b, const Transform2D &p_transform_b,    \
        ContactSink2D *p_sink, const Vector2 &p_motion_a, const Vector2 &p_motion_b, real_t p_margin_A,                 \
        real_t p_margin_B

// One signature for every pair test lets them share a table. The concrete shape types are
// recovered by the casts in MAKE_TEST.
typedef void (*PairTestFunc)(PAIR_TEST_ARGS);

// Common opening of the pair tests. The casts are unchecked and rely on each test's place in
// PairTable matching the kinds of its shapes. It returns from the enclosing test when the
// remembered axis or a motion axis separates the pair, which leaves touched false.
#define MAKE_TEST(m_shape_A, m_shape_B, m_var_A, m_var_B, m_test)                                                      \
    const m_shape_A *m_var_A = static_cast<const m_shape_A *>(p_a);                                                    \
    const m_shape_B *m_var_B = static_cast<const m_shape_B *>(p_b);                                                    \
    SeparationTest2D<m_shape_A, m_shape_B, cast_A, cast_B, with_margin> m_test(                                        \
        m_var_A, p_transform_a, m_var_B, p_transform_b, p_sink, p_motion_a, p_motion_b, p_margin_A, p_margin_B);       \
    if (!m_test.check_cached_axis()) {                                                                                 \
        return;                                                                                                        \
    }                                                                                                                  \
    if ((cast_A || cast_B) && !m_test.check_motion_axes()) {                                                           \
        return;                                                                                                        \
    }

// Leaves the pair test at the first separating axis, before emit_contacts can mark the pair as
// touching.
#define CHECK(m_expr)                                                                                                  \
    if (!(m_expr)) {                                                                                                   \
        return;                                                                                                        \
    }

// The capsule's two end-circle centres, always from the unmoved transform.
_FORCE_INLINE_ Vector2 capsule_end(const CapsuleShape2DSW *p_capsule, const Transform2D &p_xform, real_t p_side) {
    // Column 1 of the transform is the capsule's long axis. With a height of 10 and no scale the
    // centres lie 5 to either side of the origin; p_side is 0.5 or -0.5.
    return p_xform.get_origin() + p_xform[1] * (p_capsule->get_height() * p_side);
}

template <bool cast_A, bool cast_B, bool with_margin> void collide_segment_segment(PAIR_TEST_ARGS) {
    MAKE_TEST(SegmentShape2DSW, SegmentShape2DSW, segment_A, segment_B, test)
    CHECK(test.check_axis(segment_A->get_xformed_normal(p_transform_a)))
    CHECK(test.check_axis(segment_B->get_xformed_normal(p_transform_b)))
    if (with_margin) {
        // The margins round the ends of both segments, so the directions between their four pairs
        // of ends become candidates beside the two normals.
        const Vector2 a0 = p_transform_a.xform(segment_A->get_a());
        const Vector2 a1 = p_transform_a.xform(segment_A->get_b());
        const Vector2 b0 = p_transform_b.xform(segment_B->get_a());
        const Vector2 b1 = p_transform_b.xform(segment_B->get_b());
        CHECK(test.check_point_axes(a0, b0))
        CHECK(test.check_point_axes(a0, b1))
        CHECK(test.check_point_axes(a1, b0))
        CHECK(test.check_point_axes(a1, b1))
    }
    test.emit_contacts();
}

template <bool cast_A, bool cast_B, bool with_margin> void collide_segment_circle(PAIR_TEST_ARGS) {
    MAKE_TEST(SegmentShape2DSW, CircleShape2DSW, segment_A, circle_B, test)
    (void)circle_B;
    // The circle may be nearest to the segment's side or to one of its ends, hence the normal and
    // the two directions from an end to the centre. check_point_axes adds the motions itself.
    CHECK(test.check_axis(segment_A->get_xformed_normal(p_transform_a)))
    CHECK(test.check_point_axes(p_transform_a.xform(segment_A->get_a()), p_transform_b.get_origin()))
    CHECK(test.check_point_axes(p_transform_a.xform(segment_A->get_b()), p_transform_b.get_origin()))
    test.emit_contacts();
}

template <bool cast_A, bool cast_B, bool with_margin> void collide_segment_rectangle(PAIR_TEST_ARGS) {
    MAKE_TEST(SegmentShape2DSW, RectangleShape2DSW, segment_A, rectangle_B, test)
    CHECK(test.check_axis(segment_A->get_xformed_normal(p_transform_a)))
    CHECK(test.check_axis(p_transform_b[0].normalized()))
    CHECK(test.check_axis(p_transform_b[1].normalized()))
    if (with_margin) {
        // With margins the rectangle's corners and the segment's ends are round. get_circle_axis
        // treats each end as the centre of a circle and supplies the axis to test against the
        // rectangle.
        const Transform2D inv = p_transform_b.affine_inverse();
        const Vector2 a = p_transform_a.xform(segment_A->get_a());
        const Vector2 b = p_transform_a.xform(segment_A->get_b());
        CHECK(test.check_axis(rectangle_B->get_circle_axis(p_transform_b, inv, a)))
        CHECK(test.check_axis(rectangle_B->get_circle_axis(p_transform_b, inv, b)))
        if (cast_A) {
            CHECK(test.check_axis(rectangle_B->get_circle_axis(p_transform_b, inv, a + p_motion_a)))
            CHECK(test.check_axis(rectangle_B->get_circle_axis(p_transform_b, inv, b + p_motion_a)))
        }
        if (cast_B) {
            // A rectangle moving by m sees a still point as moving by -m, so one inverse serves
            // for every case. With m (3, 0), a point at (5, 0) is tested at (2, 0).
            CHECK(test.check_axis(rectangle_B->get_circle_axis(p_transform_b, inv, a - p_motion_b)))
            CHECK(test.check_axis(rectangle_B->get_circle_axis(p_transform_b, inv, b - p_motion_b)))
        }
        if (cast_A && cast_B) {
            CHECK(test.check_axis(rectangle_B->get_circle_axis(p_transform_b, inv, a - p_motion_b + p_motion_a)))
            CHECK(test.check_axis(rectangle_B->get_circle_axis(p_transform_b, inv, b - p_motion_b + p_motion_a)))
        }
    }
    test.emit_contacts();
}

template <bool cast_A, bool cast_B, bool with_margin> void collide_segment_capsule(PAIR_TEST_ARGS) {
    MAKE_TEST(SegmentShape2DSW, CapsuleShape2DSW, segment_A, capsule_B, test)
    CHECK(test.check_axis(segment_A->get_xformed_normal(p_transform_a)))
    CHECK(test.check_axis(p_transform_b[0].normalized()))
    const Vector2 a = p_transform_a.xform(segment_A->get_a());
    const Vector2 b = p_transform_a.xform(segment_A->get_b());
    // The capsule's caps are round even without a margin, so each end of the segment is tried
    // against both cap centres in every variant. The capsule's own transform supplies just the
    // normal of its flat sides.
    CHECK(test.check_point_axes(a, capsule_end(capsule_B, p_transform_b, 0.5)))
    CHECK(test.check_point_axes(a, capsule_end(capsule_B, p_transform_b, -0.5)))
    CHECK(test.check_point_axes(b, capsule_end(capsule_B, p_transform_b, 0.5)))
    CHECK(test.check_point_axes(b, capsule_end(capsule_B, p_transform_b, -0.5)))
    test.emit_contacts();
}

template <bool cast_A, bool cast_B, bool with_margin> void collide_segment_convex_polygon(PAIR_TEST_ARGS) {
    MAKE_TEST(SegmentShape2DSW, ConvexPolygonShape2DSW, segment_A, convex_B, test)
    CHECK(test.check_axis(segment_A->get_xformed_normal(p_transform_a)))
    for (int i = 0; i < convex_B->get_point_count(); i++) {
        CHECK(test.check_axis(convex_B->get_xformed_segment_normal(p_transform_b, i)))
        if (with_margin) {
            // Corners matter here only once margins round them; without margins the edge normals
            // and the segment's normal are the candidates.
            const Vector2 p = p_transform_b.xform(convex_B->get_point(i));
            CHECK(test.check_point_axes(p_transform_a.xform(segment_A->get_a()), p))
            CHECK(test.check_point_axes(p_transform_a.xform(segment_A->get_b()), p))
        }
    }
    test.emit_contacts();
}

template <bool cast_A, bool cast_B, bool with_margin> void collide_circle_circle(PAIR_TEST_ARGS) {
    MAKE_TEST(CircleShape2DSW, CircleShape2DSW, circle_A, circle_B, test)
    (void)circle_A;
    (void)circle_B;
    // Two circles are closest along the line between their centres, so this is the only candidate
    // apart from the motion axes and a remembered one. Equal centres fall back to the fixed axis
    // in check_axis.
    CHECK(test.check_point_axes(p_transform_a.get_origin(), p_transform_b.get_origin()))
    test.emit_contacts();
}

template <bool cast_A, bool cast_B, bool with_margin> void collide_circle_rectangle(PAIR_TEST_ARGS) {
    MAKE_TEST(CircleShape2DSW, RectangleShape2DSW, circle_A, rectangle_B, test)
    (void)circle_A;
    // The columns of the placement are the directions of the rectangle's sides. They are
    // normalised because the placement may carry a scale.
    CHECK(test.check_axis(p_transform_b[0].normalized()))
    CHECK(test.check_axis(p_transform_b[1].normalized()))
    const Transform2D binv = p_transform_b.affine_inverse();
    const Vector2 c = p_transform_a.get_origin();
    // Needed with or without a margin, since the circle itself is round. This test therefore
    // inverts the rectangle's placement in each variant, and sat_2d_calculate_penetration checks
    // that placement beforehand.
    CHECK(test.check_axis(rectangle_B->get_circle_axis(p_transform_b, binv, c)))
    if (cast_A) {
        CHECK(test.check_axis(rectangle_B->get_circle_axis(p_transform_b, binv, c + p_motion_a)))
    }
    if (cast_B) {
        CHECK(test.check_axis(rectangle_B->get_circle_axis(p_transform_b, binv, c - p_motion_b)))
    }
    if (cast_A && cast_B) {
        CHECK(test.check_axis(rectangle_B->get_circle_axis(p_transform_b, binv, c - p_motion_b + p_motion_a)))
    }
    test.emit_contacts();
}

template <bool cast_A, bool cast_B, bool with_margin> void collide_circle_capsule(PAIR_TEST_ARGS) {
    MAKE_TEST(CircleShape2DSW, CapsuleShape2DSW, circle_A, capsule_B, test)
    (void)circle_A;
    // The normal of the capsule's flat sides; the two caps are covered by the directions from the
    // circle's centre to their centres.
    CHECK(test.check_axis(p_transform_b[0].normalized()))
    CHECK(test.check_point_axes(p_transform_a.get_origin(), capsule_end(capsule_B, p_transform_b, 0.5)))
    CHECK(test.check_point_axes(p_transform_a.get_origin(), capsule_end(capsule_B, p_transform_b, -0.5)))
    test.emit_contacts();
}

template <bool cast_A, bool cast_B, bool with_margin> void collide_circle_convex_polygon(PAIR_TEST_ARGS) {
    MAKE_TEST(CircleShape2DSW, ConvexPolygonShape2DSW, circle_A, convex_B, test)
    (void)circle_A;
    for (int i = 0; i < convex_B->get_point_count(); i++) {
        // The circle can rest against a corner or an edge, so each step of the loop tries one of
        // each.
        CHECK(test.check_point_axes(p_transform_a.get_origin(), p_transform_b.xform(convex_B->get_point(i))))
        CHECK(test.check_axis(convex_B->get_xformed_segment_normal(p_transform_b, i)))
    }
    test.emit_contacts();
}

template <bool cast_A, bool cast_B, bool with_margin> void collide_rectangle_rectangle(PAIR_TEST_ARGS) {
    MAKE_TEST(RectangleShape2DSW, RectangleShape2DSW, rectangle_A, rectangle_B, test)
    CHECK(test.check_axis(p_transform_a[0].normalized()))
    CHECK(test.check_axis(p_transform_a[1].normalized()))
    CHECK(test.check_axis(p_transform_b[0].normalized()))
    CHECK(test.check_axis(p_transform_b[1].normalized()))
    if (with_margin) {
        // Without margins the four side directions are the candidates. Margins round the corners,
        // and get_box_axis supplies a further axis for a given placement of the two boxes.
        const Transform2D invA = p_transform_a.affine_inverse();
        const Transform2D invB = p_transform_b.affine_inverse();
        CHECK(test.check_axis(rectangle_A->get_box_axis(p_transform_a, invA, rectangle_B, p_transform_b, invB)))
        if (cast_A || cast_B) {
            Transform2D aofs = p_transform_a;
            // elements[2] is the origin, so this puts the box at the end of its motion. The moved
            // placements need inverses of their own, and the tests below cover the pairings of
            // start and end that the flags call for.
            aofs.elements[2] += p_motion_a;
            Transform2D bofs = p_transform_b;
            bofs.elements[2] += p_motion_b;
            const Transform2D aofsinv = aofs.affine_inverse();
            const Transform2D bofsinv = bofs.affine_inverse();
            if (cast_A) {
                CHECK(test.check_axis(rectangle_A->get_box_axis(aofs, aofsinv, rectangle_B, p_transform_b, invB)))
            }
            if (cast_B) {
                CHECK(test.check_axis(rectangle_A->get_box_axis(p_transform_a, invA, rectangle_B, bofs, bofsinv)))
            }
            if (cast_A && cast_B) {
                CHECK(test.check_axis(rectangle_A->get_box_axis(aofs, aofsinv, rectangle_B, bofs, bofsinv)))
            }
        }
    }
    test.emit_contacts();
}

template <bool cast_A, bool cast_B, bool with_margin> void collide_rectangle_capsule(PAIR_TEST_ARGS) {
    MAKE_TEST(RectangleShape2DSW, CapsuleShape2DSW, rectangle_A, capsule_B, test)
    CHECK(test.check_axis(p_transform_a[0].normalized()))
    CHECK(test.check_axis(p_transform_a[1].normalized()))
    CHECK(test.check_axis(p_transform_b[0].normalized()))
    const Transform2D boxinv = p_transform_a.affine_inverse();
    for (int i = 0; i < 2; i++) {
        const Vector2 capsule_endpoint = capsule_end(capsule_B, p_transform_b, i == 0 ? 0.5 : -0.5);
        CHECK(test.check_axis(rectangle_A->get_circle_axis(p_transform_a, boxinv, capsule_endpoint)))
        if (cast_A) {
            // The rectangle is A here, so the signs are the reverse of the tests where it is B:
            // its own motion is subtracted from the point and the capsule's motion is added.
            CHECK(test.check_axis(rectangle_A->get_circle_axis(p_transform_a, boxinv, capsule_endpoint - p_motion_a)))
        }
        if (cast_B) {
            CHECK(test.check_axis(rectangle_A->get_circle_axis(p_transform_a, boxinv, capsule_endpoint + p_motion_b)))
        }
        if (cast_A && cast_B) {
            CHECK(test.check_axis(
                rectangle_A->get_circle_axis(p_transform_a, boxinv, capsule_endpoint - p_motion_a + p_motion_b)))
        }
    }
    test.emit_contacts();
}

template <bool cast_A, bool cast_B, bool with_margin> void collide_rectangle_convex_polygon(PAIR_TEST_ARGS) {
    MAKE_TEST(RectangleShape2DSW, ConvexPolygonShape2DSW, rectangle_A, convex_B, test)
    CHECK(test.check_axis(p_transform_a[0].normalized()))
    CHECK(test.check_axis(p_transform_a[1].normalized()))
    Transform2D boxinv;
    // Only the margin variants use the inverse. A rectangle flattened to zero width is let through
    // when there is no margin, and inverting its placement would then divide by zero.
    if (with_margin) {
        boxinv = p_transform_a.affine_inverse();
    }
    for (int i = 0; i < convex_B->get_point_count(); i++) {
        CHECK(test.check_axis(convex_B->get_xformed_segment_normal(p_transform_b, i)))
        if (with_margin) {
            // A margin makes each polygon corner act as a small circle, tested against the
            // rectangle at the start and, where something moves, at the ends of the motions.
            const Vector2 p = p_transform_b.xform(convex_B->get_point(i));
            CHECK(test.check_axis(rectangle_A->get_circle_axis(p_transform_a, boxinv, p)))
            if (cast_A) {
                CHECK(test.check_axis(rectangle_A->get_circle_axis(p_transform_a, boxinv, p - p_motion_a)))
            }
            if (cast_B) {
                CHECK(test.check_axis(rectangle_A->get_circle_axis(p_transform_a, boxinv, p + p_motion_b)))
            }
            if (cast_A && cast_B) {
                CHECK(test.check_axis(rectangle_A->get_circle_axis(p_transform_a, boxinv, p + p_motion_b - p_motion_a)))
            }
        }
    }
    test.emit_contacts();
}

template <bool cast_A, bool cast_B, bool with_margin> void collide_capsule_capsule(PAIR_TEST_ARGS) {
    MAKE_TEST(CapsuleShape2DSW, CapsuleShape2DSW, capsule_A, capsule_B, test)
    CHECK(test.check_axis(p_transform_b[0].normalized()))
    CHECK(test.check_axis(p_transform_a[0].normalized()))
    for (int i = 0; i < 2; i++) {
        // The two side normals come first, then the four pairs of cap centres, because the caps
        // may meet end to end or one beside the other.
        const Vector2 capsule_endpoint_A = capsule_end(capsule_A, p_transform_a, i == 0 ? 0.5 : -0.5);
        for (int j = 0; j < 2; j++) {
            const Vector2 capsule_endpoint_B = capsule_end(capsule_B, p_transform_b, j == 0 ? 0.5 : -0.5);
            CHECK(test.check_point_axes(capsule_endpoint_A, capsule_endpoint_B))
        }
    }
    test.emit_contacts();
}

template <bool cast_A, bool cast_B, bool with_margin> void collide_capsule_convex_polygon(PAIR_TEST_ARGS) {
    MAKE_TEST(CapsuleShape2DSW, ConvexPolygonShape2DSW, capsule_A, convex_B, test)
    CHECK(test.check_axis(p_transform_a[0].normalized()))
    for (int i = 0; i < convex_B->get_point_count(); i++) {
        // The caps are round in every variant, so each polygon corner is tried against both cap
        // centres whether or not there is a margin.
        const Vector2 cpoint = p_transform_b.xform(convex_B->get_point(i));
        CHECK(test.check_point_axes(capsule_end(capsule_A, p_transform_a, 0.5), cpoint))
        CHECK(test.check_point_axes(capsule_end(capsule_A, p_transform_a, -0.5), cpoint))
        CHECK(test.check_axis(convex_B->get_xformed_segment_normal(p_transform_b, i)))
    }
    test.emit_contacts();
}

template <bool cast_A, bool cast_B, bool with_margin> void collide_convex_polygon_convex_polygon(PAIR_TEST_ARGS) {
    MAKE_TEST(ConvexPolygonShape2DSW, ConvexPolygonShape2DSW, convex_A, convex_B, test)
    for (int i = 0; i < convex_A->get_point_count(); i++) {
        CHECK(test.check_axis(convex_A->get_xformed_segment_normal(p_transform_a, i)))
    }
    for (int i = 0; i < convex_B->get_point_count(); i++) {
        CHECK(test.check_axis(convex_B->get_xformed_segment_normal(p_transform_b, i)))
    }
    if (with_margin) {
        // Rounded corners can be nearest to each other, so every pair of them is tried. Polygons
        // with 4 and 5 points give 20 pairs after 9 edge normals, and four axes a pair when both
        // move. Testing the normals first lets many separated pairs leave before this loop.
        for (int i = 0; i < convex_A->get_point_count(); i++) {
            for (int j = 0; j < convex_B->get_point_count(); j++) {
                CHECK(test.check_point_axes(p_transform_a.xform(convex_A->get_point(i)),
                                            p_transform_b.xform(convex_B->get_point(j))))
            }
        }
    }
    test.emit_contacts();
}

#undef CHECK
#undef MAKE_TEST

// -- Dispatch ----------------------------------------------------------------------------------------

// The 5 x 5 table of one variant; the lower triangle is empty because the pair is ordered by kind.
template <bool cast_A, bool cast_B, bool with_margin> struct PairTable {
    // Rows and columns run in the order segment, circle, rectangle, capsule, convex polygon,
    // indexed by the shape type minus SHAPE_SEGMENT. The order must match the enum, because the
    // pair tests cast to their concrete types without checking.
    static constexpr PairTestFunc funcs[5][5] = {
        {collide_segment_segment<cast_A, cast_B, with_margin>, collide_segment_circle<cast_A, cast_B, with_margin>,
         collide_segment_rectangle<cast_A, cast_B, with_margin>,
         collide_segment_capsule<cast_A, cast_B, with_margin>,
         collide_segment_convex_polygon<cast_A, cast_B, with_margin>},
        {nullptr, collide_circle_circle<cast_A, cast_B, with_margin>,
         collide_circle_rectangle<cast_A, cast_B, with_margin>, collide_circle_capsule<cast_A, cast_B, with_margin>,
         collide_circle_convex_polygon<cast_A, cast_B, with_margin>},
        {nullptr, nullptr, collide_rectangle_rectangle<cast_A, cast_B, with_margin>,
         collide_rectangle_capsule<cast_A, cast_B, with_margin>,
         collide_rectangle_convex_polygon<cast_A, cast_B, with_margin>},
        {nullptr, nullptr, nullptr, collide_capsule_capsule<cast_A, cast_B, with_margin>,
         collide_capsule_convex_polygon<cast_A, cast_B, with_margin>},
        {nullptr, nullptr, nullptr, nullptr, collide_convex_polygon_convex_polygon<cast_A, cast_B, with_margin>},
    };
};

PairTestFunc pick_pair_test(int p_row, int p_column, bool p_cast_A, bool p_cast_B, bool p_with_margin) {
    // Turns the three run-time flags into template arguments, so each combination needs its own
    // branch. The row must not exceed the column, or the answer is null.
    if (p_with_margin) {
        if (p_cast_A && p_cast_B) {
            return PairTable<true, true, true>::funcs[p_row][p_column];
        }
        if (p_cast_A) {
            return PairTable<true, false, true>::funcs[p_row][p_column];
        }
        if (p_cast_B) {
            return PairTable<false, true, true>::funcs[p_row][p_column];
        }
        return PairTable<false, false, true>::funcs[p_row][p_column];
    }
    if (p_cast_A && p_cast_B) {
        return PairTable<true, true, false>::funcs[p_row][p_column];
    }
    if (p_cast_A) {
        return PairTable<true, false, false>::funcs[p_row][p_column];
    }
    if (p_cast_B) {
        return PairTable<false, true, false>::funcs[p_row][p_column];
    }
    return PairTable<false, false, false>::funcs[p_row][p_column];
}

bool is_convex_kind(Physics2DServer::ShapeType p_type) {
    // Depends on the convex kinds standing together in the enum, from segment to convex polygon,
    // just as the table indices do.
    return p_type >= Physics2DServer::SHAPE_SEGMENT && p_type <= Physics2DServer::SHAPE_CONVEX_POLYGON;
}

bool is_finite_transform(const Transform2D &p_xform) {
    for (int i = 0; i < 3; i++) {
        // Checks finiteness alone: a placement squashed to zero size passes, since most pair tests
        // do not need its inverse.
        if (!Math::is_finite(p_xform.elements[i].x) || !Math::is_finite(p_xform.elements[i].y)) {
            return false;
        }
    }
    return true;
}

// Whether the pair test of the ordered kinds inverts the rectangle's placement: circle-rectangle
// and rectangle-capsule always do, the other rectangle pairs only in their margin variants.
bool pair_test_inverts_rectangle(Physics2DServer::ShapeType p_type_A, Physics2DServer::ShapeType p_type_B,
                                 bool p_with_margin) {
    typedef Physics2DServer P;
    // Keep this in step with the pair tests: one that starts to call affine_inverse on a
    // rectangle's placement in another variant has to be listed here too.
    if ((p_type_A == P::SHAPE_CIRCLE && p_type_B == P::SHAPE_RECTANGLE) ||
        (p_type_A == P::SHAPE_RECTANGLE && p_type_B == P::SHAPE_CAPSULE)) {
        return true;
    }
    return p_with_margin && (p_type_A == P::SHAPE_RECTANGLE || p_type_B == P::SHAPE_RECTANGLE);
}

} // namespace

bool sat_2d_transform_is_usable(const Transform2D &p_xform) {
    for (int i = 0; i < 3; i++) {
        if (!Math::is_finite(p_xform.elements[i].x) || !Math::is_finite(p_xform.elements[i].y)) {
            return false;
        }
    }
    // An inverse divides by the determinant, so its reciprocal has to be finite as well. In single
    // precision a determinant of 1e-40 is not zero, yet 1 / 1e-40 overflows to infinity and the
    // placement is refused.
    const real_t det = p_xform.basis_determinant();
    return det != 0 && Math::is_finite(det) && Math::is_finite(1.0f / det);
}

bool sat_2d_calculate_penetration(const Shape2DSW *p_shape_A, const Transform2D &p_transform_A,
                                  const Vector2 &p_motion_A, const Shape2DSW *p_shape_B,
                                  const Transform2D &p_transform_B, const Vector2 &p_motion_B,
                                  ContactCallback2D p_result_callback, void *p_userdata, bool p_swap,
                                  Vector2 *r_sep_axis, real_t p_margin_A, real_t p_margin_B,
                                  const ContactHistory2D *p_history) {
    Physics2DServer::ShapeType type_A = p_shape_A->get_type();
    // Lines and concave shapes are refused with an error: the tests below handle bounded convex
    // shapes only.
    ERR_FAIL_COND_V(type_A == Physics2DServer::SHAPE_LINE, false);
    ERR_FAIL_COND_V(p_shape_A->is_concave(), false);
    Physics2DServer::ShapeType type_B = p_shape_B->get_type();
    ERR_FAIL_COND_V(type_B == Physics2DServer::SHAPE_LINE, false);
    ERR_FAIL_COND_V(p_shape_B->is_concave(), false);
    // Rays and shapes of no kind have no row in the tables.
    ERR_FAIL_COND_V(!is_convex_kind(type_A), false);
    ERR_FAIL_COND_V(!is_convex_kind(type_B), false);

    // A placement that is not finite would feed NaN into every axis and contact.
    if (!is_finite_transform(p_transform_A) || !is_finite_transform(p_transform_B)) {
        return false;
    }

    ContactSink2D sink;
    sink.on_contact = p_result_callback;
    sink.user_data = p_userdata;
    sink.flipped = p_swap;
    sink.axis_hint = r_sep_axis;
    if (p_history) {
        // A copy, so that turning it round for a reordered pair leaves the caller's history alone.
        sink.history = *p_history;
        sink.has_history = true;
    }

    const Shape2DSW *A = p_shape_A;
    const Shape2DSW *B = p_shape_B;
    const Transform2D *transform_A = &p_transform_A;
    const Transform2D *transform_B = &p_transform_B;
    const Vector2 *motion_A = &p_motion_A;
    const Vector2 *motion_B = &p_motion_B;
    real_t margin_A = p_margin_A, margin_B = p_margin_B;

    // The tables hold each pair once, with the lower kind first, so a capsule given against a
    // circle becomes circle against capsule. Everything tied to a side has to trade places
    // together. The history is seen from A, so its approach and held normal change sign, and
    // flipped makes report hand the points back in the caller's order.
    if (type_A > type_B) {
        SWAP(A, B);
        SWAP(transform_A, transform_B);
        SWAP(type_A, type_B);
        SWAP(motion_A, motion_B);
        SWAP(margin_A, margin_B);
        sink.flipped = !sink.flipped;
        sink.history.approach = -sink.history.approach;
        sink.history.held_normal = -sink.history.held_normal;
    }

    // Exact comparison with zero: a tiny motion or margin already selects the fuller variant, and
    // a zero one selects the variant whose code leaves it out.
    const bool with_margin = margin_A != 0 || margin_B != 0;
    const bool cast_A = motion_A->x != 0 || motion_A->y != 0;
    const bool cast_B = motion_B->x != 0 || motion_B->y != 0;
    // A pair test that inverts a singular rectangle placement would divide by its zero
    // determinant: that pair touches nothing. Every other pair is tested as usual.
    if (pair_test_inverts_rectangle(type_A, type_B, with_margin)) {
        const Transform2D &rectangle_xform =
            type_A == Physics2DServer::SHAPE_RECTANGLE ? *transform_A : *transform_B;
        // The first check covers the one rectangle of a mixed pair, or A of two. The kinds can be
        // equal in this branch only for two rectangles, and then B's placement is inverted as well
        // and needs its own check.
        if (!sat_2d_transform_is_usable(rectangle_xform) ||
            (type_A == type_B && !sat_2d_transform_is_usable(*transform_B))) {
            return false;
        }
    }
    const PairTestFunc collision_func =
        pick_pair_test(type_A - Physics2DServer::SHAPE_SEGMENT, type_B - Physics2DServer::SHAPE_SEGMENT, cast_A,
                       cast_B, with_margin);
    ERR_FAIL_COND_V(!collision_func, false);

    collision_func(A, *transform_A, B, *transform_B, &sink, *motion_A, *motion_B, margin_A, margin_B);
    // The first run stopped before making contacts, so the same test is repeated with each side's
    // overlap and entry noted. Shallow pairs, and pairs without a history, are settled by a single
    // run.
    if (sink.deep) {
        sink.tracking = true;
        collision_func(A, *transform_A, B, *transform_B, &sink, *motion_A, *motion_B, margin_A, margin_B);
    }
    // True as soon as no axis separated the shapes and an overlap was recorded, even if no contact
    // point was handed out.
    return sink.touched;
}
