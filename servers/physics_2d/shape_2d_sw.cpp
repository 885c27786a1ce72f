/*
 * Stores the geometry of the 2D collision shapes in their own local coordinates and answers the
 * solver's questions about it. Data enters through set_data(), which checks the Variant, fills the
 * fields and ends in configure(); that stores the bounding box and tells the owners, so the fields
 * must be complete by then. The queries are const and read those fields: containment, the one or
 * two farthest points in a direction, the hit of a segment, and the moment of inertia for a scale.
 * The concave polygon also builds a tree of boxes over its segments, which its segment test and
 * cull() walk with a stack of their own instead of recursion.
 */
#include "servers/physics_2d/shape_2d_sw.h"

#include "core/error/error_macros.h"
#include "core/math/math_funcs.h"
#include "core/os/memory.h"
#include "core/templates/sort_array.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"

namespace {

// The crossing of segment a-b with segment c-d, measured along a-b.
bool segment_intersects_segment(const Vector2 &p_from_a, const Vector2 &p_to_a, const Vector2 &p_from_b,
                                const Vector2 &p_to_b, Vector2 *r_result) {
    // The three vectors are taken relative to the start of the first segment, so that this point
    // becomes the origin.
    Vector2 B = p_to_a - p_from_a;
    Vector2 C = p_from_b - p_from_a;
    Vector2 D = p_to_b - p_from_a;

    // The squared length. A first segment without length has no direction to measure along, and
    // would divide by 0 below.
    const real_t ABlen = B.dot(B);
    if (ABlen <= 0) {
        return false;
    }
    // Dividing by the squared length makes x a fraction of the first segment, 0 at its start and 1
    // at its end, and y the side of its line. For (0,0)-(4,0) against (1,-2)-(3,2), Bn is (0.25,
    // 0), C becomes (0.25, -0.5) and D (0.75, 0.5).
    const Vector2 Bn = B / ABlen;
    C = Vector2(C.x * Bn.x + C.y * Bn.y, C.y * Bn.x - C.x * Bn.y);
    D = Vector2(D.x * Bn.x + D.y * Bn.y, D.y * Bn.x - D.x * Bn.y);

    // Both ends of the second segment on one side: no crossing.
    if ((C.y < 0 && D.y < 0) || (C.y >= 0 && D.y >= 0)) {
        // A value of exactly 0 counts with the positive side. Segments on one line are therefore
        // no crossing, and a second segment that just touches the line is one if its other end is
        // on the negative side.
        return false;
    }
    // C.y and D.y have different signs here, so the divisor cannot be 0. In the example this gives
    // 0.75 + (-0.5) * 0.5 / 1 = 0.5, the point (2, 0). Both ends of the first segment count as
    // part of it.
    const real_t ABpos = D.x + (C.x - D.x) * D.y / (D.y - C.y);
    if (ABpos < 0 || ABpos > 1) {
        return false;
    }
    // The result pointer may be null for a caller that needs just the yes or no.
    if (r_result) {
        *r_result = p_from_a + B * ABpos;
    }
    return true;
}

// The entry of the segment into a circle of p_radius at the origin. A segment of zero length has no
// direction to enter along: no hit (its parameter would be 0 / 0).
bool circle_entry(const Vector2 &p_begin, const Vector2 &p_end, real_t p_radius, Vector2 &r_point,
                  Vector2 &r_normal) {
    const Vector2 line_vec = p_end - p_begin;
    const real_t a = line_vec.dot(line_vec);
    // Written as a negation so that NaN is turned away as well as 0.
    if (!(a > 0)) {
        return false;
    }
    // Coefficients of the quadratic equation for the fraction t at which the point begin + t *
    // line_vec is p_radius away from the origin.
    const real_t b = 2 * p_begin.dot(line_vec);
    const real_t c = p_begin.dot(p_begin) - p_radius * p_radius;
    const real_t sqrtterm = b * b - 4 * a * c;
    // No real root: the whole line passes the circle by.
    if (sqrtterm < 0) {
        return false;
    }
    // The smaller root is where the line enters; the exit is not looked at. From (-5,0) to (5,0)
    // with radius 3, a is 100, b is -100 and c is 16, so the root is (100 - 60) / 200 = 0.2 and
    // the hit (-3, 0).
    const real_t res = (-b - Math::sqrt(sqrtterm)) / (2 * a);
    // A segment that starts inside the circle has a negative smaller root and so no hit. The upper
    // limit leaves a little room for rounding at the far end, and the negated test drops NaN.
    if (!(res >= 0) || (double)res > 1.00001) {
        return false;
    }
    r_point = p_begin + line_vec * res;
    r_normal = r_point.normalized();
    return true;
}

// Integers are let through too, so that a radius given as 5 works like 5.0.
bool is_number(const Variant &p_data) {
    return p_data.get_type() == Variant::INT || p_data.get_type() == Variant::REAL;
}

} // namespace

// -- Shape2DSW ------------------------------------------------------------------------------------------

void Shape2DSW::configure(const Rect2 &p_aabb) {
    // The new box is stored before the owners are told, since they may ask for it while they
    // react.
    aabb = p_aabb;
    configured = true;
    // Copy first: an owner's reaction may change the map.
    Vector<ShapeOwner2DSW *> to_tell;
    for (const Map<ShapeOwner2DSW *, int>::Element *e = owners.front(); e; e = e->next()) {
        to_tell.push_back(e->key());
    }
    for (int i = 0; i < to_tell.size(); i++) {
        // An owner told earlier may have caused this one to be removed, and its pointer might then
        // no longer be valid. Each owner is told once, however often it uses the shape.
        if (owners.has(to_tell[i])) {
            to_tell[i]->_shape_data_changed();
        }
    }
}

// Gives the first support even where there are two, so facing a rectangle's side it yields a
// corner and not the middle. A shape that reports no support leaves res[0] as it was constructed.
Vector2 Shape2DSW::get_support(const Vector2 &p_normal) const {
    Vector2 res[2];
    int amount = 0;
    get_supports(p_normal, res, amount);
    return res[0];
}

// One owner may use the same shape several times, so the map counts the uses. Each call needs a
// matching remove_owner().
void Shape2DSW::add_owner(ShapeOwner2DSW *p_owner) {
    Map<ShapeOwner2DSW *, int>::Element *e = owners.find(p_owner);
    if (e) {
        e->get()++;
    } else {
        owners[p_owner] = 1;
    }
}

// The entry goes when the last use goes: after two adds and one remove the count is 1 and the
// owner still hears of changes. For an owner that is not in the map an error is reported and
// nothing changes.
void Shape2DSW::remove_owner(ShapeOwner2DSW *p_owner) {
    Map<ShapeOwner2DSW *, int>::Element *E = owners.find(p_owner);
    ERR_FAIL_COND(!E);
    E->get()--;
    if (E->get() == 0) {
        owners.erase(E);
    }
}

// Owners must have let go of the shape before it is destroyed. The check reports those that remain
// but does not detach them.
Shape2DSW::~Shape2DSW() {
    ERR_FAIL_COND(owners.size());
}

// -- LineShape2DSW -------------------------------------------------------------------------------------

bool LineShape2DSW::contains_point(const Vector2 &p_point) const {
    return normal.dot(p_point) < d;
}

// A half-plane has no end, so no farthest point is reported. Callers have to cope with an amount
// of 0.
void LineShape2DSW::get_supports(const Vector2 &, Vector2 *, int &r_amount) const {
    r_amount = 0;
}

bool LineShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point,
                                      Vector2 &r_normal) const {
    // Taken from end to begin, which makes den positive for a segment that runs against the
    // normal.
    const Vector2 segment = p_begin - p_end;
    const real_t den = normal.dot(segment);
    // A segment nearly parallel to the line has no usable crossing, and the division below would
    // blow up.
    if (Math::abs((double)den) <= 1e-5) {
        return false;
    }
    // The fraction of the way from begin to the line. With normal (0, -1), d 0 and a segment from
    // (0, -2) to (0, 2), den is 4 and dist is 2 / 4 = 0.5, which gives the point (0, 0).
    const real_t dist = (normal.dot(p_begin) - d) / den;
    if ((double)dist < -1e-5 || (double)dist > 1.00001) {
        return false;
    }
    r_point = p_begin + (p_end - p_begin) * dist;
    // The line's own normal is returned from whichever side the segment comes; it is not turned
    // towards p_begin.
    r_normal = normal;
    return true;
}

void LineShape2DSW::set_data(const Variant &p_data) {
    ERR_FAIL_COND(p_data.get_type() != Variant::ARRAY);
    const Array arr = p_data;
    ERR_FAIL_COND(arr.size() != 2);
    normal = arr[0];
    d = arr[1];
    // The half-plane is unbounded but its box has to be finite, so it spans -10000 to 10000 on
    // both axes around the shape's origin.
    configure(Rect2(Vector2(-1e4, -1e4), Vector2(1e4 * 2, 1e4 * 2)));
}

Variant LineShape2DSW::get_data() const {
    Array arr;
    ERR_FAIL_COND_V(arr.push_back(normal) != OK, Variant());
    ERR_FAIL_COND_V(arr.push_back(d) != OK, Variant());
    return arr;
}

// -- RayShape2DSW --------------------------------------------------------------------------------------

void RayShape2DSW::get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const {
    // The ray runs from the origin to (0, length), so one of these two ends is the farthest point.
    // A direction with y of exactly 0 gets the origin.
    r_amount = 1;
    r_supports[0] = (p_normal.y > 0) ? Vector2(0, length) : Vector2();
}

void RayShape2DSW::set_data(const Variant &p_data) {
    const Dictionary d = p_data;
    length = d.get("length", Variant());
    slips_on_slope = d.get("slips_on_slope", Variant());
    // The ray has no width; the 0.001 keeps its box from being empty on the x axis.
    configure(Rect2(0, 0, 0.001, length));
}

Variant RayShape2DSW::get_data() const {
    Dictionary d;
    d["length"] = length;
    d["slips_on_slope"] = slips_on_slope;
    return d;
}

// -- SegmentShape2DSW ----------------------------------------------------------------------------------

void SegmentShape2DSW::get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const {
    if (Math::abs((double)p_normal.dot(n)) > 0.99998) {
        r_supports[0] = a;
        r_supports[1] = b;
        r_amount = 2;
        return;
    }
    // The sign tells which end lies farther along the direction. On a tie, a is taken.
    const real_t dp = p_normal.dot(b - a);
    r_supports[0] = dp > 0 ? b : a;
    r_amount = 1;
}

bool SegmentShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point,
                                         Vector2 &r_normal) const {
    if (!segment_intersects_segment(p_begin, p_end, a, b, &r_point)) {
        return false;
    }
    // A segment has two faces, so the normal is turned to the side on which p_begin lies.
    r_normal = n.dot(p_begin) > n.dot(a) ? n : -n;
    return true;
}

// A thin rod about its middle: mass times squared length over 12. Scaling the differences comes to
// the same as scaling both ends. From (0,0) to (6,0) with mass 2 and scale 1 the result is 2 * 36
// / 12 = 6.
real_t SegmentShape2DSW::get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const {
    const real_t dx = (a.x - b.x) * p_scale.x;
    const real_t dy = (a.y - b.y) * p_scale.y;
    return p_mass * (dx * dx + dy * dy) / 12;
}

void SegmentShape2DSW::set_data(const Variant &p_data) {
    ERR_FAIL_COND(p_data.get_type() != Variant::RECT2);
    const Rect2 r = p_data;
    // The Rect2 is just a carrier for two points: size holds the second end point and not an
    // extent. get_data() packs them the same way.
    a = r.position;
    b = r.size;
    n = (b - a).tangent();

    Rect2 aabb;
    aabb.position = a;
    aabb.expand_to(b);
    // A vertical or horizontal segment would give a box without area. (0,0)-(10,0) gets a box of
    // 10 by 0.001.
    if (aabb.size.x == 0) {
        aabb.size.x = 0.001;
    }
    if (aabb.size.y == 0) {
        aabb.size.y = 0.001;
    }
    configure(aabb);
}

Variant SegmentShape2DSW::get_data() const {
    Rect2 r;
    r.position = a;
    r.size = b;
    return r;
}

// -- CircleShape2DSW -----------------------------------------------------------------------------------

bool CircleShape2DSW::contains_point(const Vector2 &p_point) const {
    // Comparing squares saves the square root. A point exactly on the circle is outside.
    return p_point.length_squared() < radius * radius;
}

void CircleShape2DSW::get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const {
    r_amount = 1;
    *r_supports = p_normal * radius;
}

bool CircleShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point,
                                        Vector2 &r_normal) const {
    return circle_entry(p_begin, p_end, radius, r_point, r_normal);
}

// The two scaled radii make this the value of a solid ellipse. For radius 2, mass 3 and scale 1 it
// is 3 * 8 * 0.25 = 6, the same as the usual half of mass times squared radius.
real_t CircleShape2DSW::get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const {
    const real_t a = radius * p_scale.x;
    const real_t b = radius * p_scale.y;
    return p_mass * (a * a + b * b) * 0.25;
}

void CircleShape2DSW::set_data(const Variant &p_data) {
    ERR_FAIL_COND(!is_number(p_data));
    radius = p_data;
    configure(Rect2(-radius, -radius, radius * 2, radius * 2));
}

Variant CircleShape2DSW::get_data() const {
    return radius;
}

// -- RectangleShape2DSW --------------------------------------------------------------------------------

bool RectangleShape2DSW::contains_point(const Vector2 &p_point) const {
    const real_t x = p_point.x;
    const real_t y = p_point.y;
    const real_t edge_x = half_extents.x;
    const real_t edge_y = half_extents.y;
    // The low edges belong to the rectangle and the high ones do not: with a half extent of 5, x =
    // -5 is inside and x = 5 is outside.
    return (x >= -edge_x) && (x < edge_x) && (y >= -edge_y) && (y < edge_y);
}

void RectangleShape2DSW::get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const {
    // First looks for a side that faces the direction, one axis at a time; i ^ 1 is the other
    // axis. For half extents (3, 2) and direction (0, 1) the second round finds the side with the
    // ends (3, 2) and (-3, 2).
    for (int i = 0; i < 2; i++) {
        Vector2 ag;
        ag[i] = 1.0;
        const real_t dp = ag.dot(p_normal);
        // For a direction of length 1 this limit lets about 0.36 degrees of tilt still count as
        // facing the side.
        if (Math::abs((double)dp) < 0.99998) {
            continue;
        }
        const real_t sgn = dp > 0 ? 1.0 : -1.0;
        r_amount = 2;
        r_supports[0][i] = half_extents[i] * sgn;
        r_supports[0][i ^ 1] = half_extents[i ^ 1];
        r_supports[1][i] = half_extents[i] * sgn;
        r_supports[1][i ^ 1] = -half_extents[i ^ 1];
        return;
    }
    // No side faces the direction, so the farthest point is the corner picked by the two signs,
    // with 0 counted as positive.
    r_amount = 1;
    r_supports[0] = Vector2((p_normal.x < 0) ? -half_extents.x : half_extents.x,
                            (p_normal.y < 0) ? -half_extents.y : half_extents.y);
}

bool RectangleShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point,
                                           Vector2 &r_normal) const {
    // The box set by configure() is exactly the rectangle, so it can stand for the shape here.
    return get_aabb().intersects_segment(p_begin, p_end, &r_point, &r_normal);
}

real_t RectangleShape2DSW::get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const {
    // Full width and height after scaling. Half extents (3, 2) give (6, 4), and with mass 3 the
    // result is 3 * 52 / 12 = 13.
    const Vector2 he2 = half_extents * 2 * p_scale;
    return p_mass * he2.dot(he2) / 12.0f;
}

void RectangleShape2DSW::set_data(const Variant &p_data) {
    ERR_FAIL_COND(p_data.get_type() != Variant::VECTOR2);
    half_extents = p_data;
    configure(Rect2(-half_extents, half_extents * 2.0));
}

Variant RectangleShape2DSW::get_data() const {
    return half_extents;
}

// -- CapsuleShape2DSW ----------------------------------------------------------------------------------

bool CapsuleShape2DSW::contains_point(const Vector2 &p_point) const {
    Vector2 p = p_point;
    // Height is the straight part without the caps. Folding y to one half, taking off half the
    // height and clamping at 0 leaves the offset from the middle segment. With radius 2 and height
    // 6, (1, -4) becomes (1, 1), whose squared length 2 is below 4: inside.
    p.y = (real_t)((double)Math::abs(p.y) - (double)height * 0.5);
    if (p.y < 0) {
        p.y = 0;
    }
    return p.length_squared() < radius * radius;
}

void CapsuleShape2DSW::get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const {
    const Vector2 n = p_normal;
    // The direction is practically sideways, so the straight flank faces it and both its ends are
    // returned. Normalising turns x into 1 or -1.
    if (Math::abs((double)n.y) < 2.0000000000020002e-05) {
        const Vector2 side = Vector2(n.x, 0).normalized();
        r_amount = 2;
        r_supports[0] = Vector2(side.x * radius, height * 0.5);
        r_supports[1] = Vector2(side.x * radius, -height * 0.5);
        return;
    }
    // Otherwise the farthest point lies on the cap that the direction points to: the support of a
    // circle, moved by half the height. With radius 2, height 6 and direction (0, 1) it is (0, 2 +
    // 3) = (0, 5).
    const real_t h = (n.y > 0) ? height : -height;
    r_amount = 1;
    r_supports[0] = n * radius;
    r_supports[0].y = (real_t)((double)r_supports[0].y + (double)h * 0.5);
}

bool CapsuleShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point,
                                         Vector2 &r_normal) const {
    const Vector2 dir = (p_end - p_begin).normalized();
    real_t best = 1e10;
    bool collided = false;

    // The capsule is tested as two circles and a rectangle, and the hit with the smallest distance
    // along dir wins. All distances use the same dir, so they can be compared across the three
    // parts.
    for (int i = 0; i < 2; i++) {
        const Vector2 center(0, height * (i == 0 ? 0.5 : -0.5));
        Vector2 point, normal;
        // circle_entry() expects the circle at the origin, so the segment is moved there and the
        // hit moved back afterwards.
        if (!circle_entry(p_begin - center, p_end - center, radius, point, normal)) {
            continue;
        }
        const Vector2 shape_point = point + center;
        const real_t pd = dir.dot(shape_point);
        if (pd < best) {
            r_point = shape_point;
            // point is still relative to the centre of the cap, which makes its direction the
            // outward normal.
            r_normal = point.normalized();
            best = pd;
            collided = true;
        }
    }

    // The straight part alone. Its short edges lie inside the caps, so a segment that comes from
    // outside through a cap meets the cap first and the rectangle's hit loses the comparison.
    const Rect2 rect(-radius, -height * 0.5, radius * 2.0, height);
    Vector2 rpos, rnorm;
    if (rect.intersects_segment(p_begin, p_end, &rpos, &rnorm)) {
        const real_t pd = dir.dot(rpos);
        if (pd < best) {
            r_point = rpos;
            r_normal = rnorm;
            collided = true;
        }
    }
    return collided;
}

real_t CapsuleShape2DSW::get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const {
    // Uses the box around the capsule instead of its exact outline. Radius 1 and height 4 give (2,
    // 6), and with mass 3 the result is 3 * 40 / 12 = 10.
    const Vector2 he2 = Vector2(radius * 2, height + radius * 2) * p_scale;
    return p_mass * he2.dot(he2) / 12.0f;
}

void CapsuleShape2DSW::set_data(const Variant &p_data) {
    ERR_FAIL_COND(p_data.get_type() != Variant::ARRAY && p_data.get_type() != Variant::VECTOR2);
    // The two accepted forms differ in order: the array has the height first, the vector has the
    // radius first.
    if (p_data.get_type() == Variant::ARRAY) {
        const Array arr = p_data;
        ERR_FAIL_COND(arr.size() != 2);
        height = arr[0];
        radius = arr[1];
    } else {
        const Point2 p = p_data;
        radius = p.x;
        height = p.y;
    }
    // The caps add one radius beyond each end of the straight part: radius 2 and height 6 give
    // half extents of (2, 5).
    const Point2 he(radius, height * 0.5 + radius);
    configure(Rect2(-he, he * 2));
}

Variant CapsuleShape2DSW::get_data() const {
    return Point2(height, radius);
}

// -- ConvexPolygonShape2DSW ----------------------------------------------------------------------------

bool ConvexPolygonShape2DSW::contains_point(const Vector2 &p_point) const {
    bool out = false;
    bool in = false;
    for (int i = 0; i < point_count; i++) {
        const real_t d = points[i].normal.dot(p_point) - points[i].normal.dot(points[i].pos);
        if (d > 0) {
            out = true;
        } else {
            in = true;
        }
    }
    // Inside means on the same side of every edge, whichever side that is, so the points may run
    // in either direction. A point on an edge line counts as in for that edge. Without points both
    // flags stay false and the answer is false.
    return in != out;
}

void ConvexPolygonShape2DSW::get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const {
    int support_idx = -1;
    real_t d = -1e10;
    r_amount = 0;

    for (int i = 0; i < point_count; i++) {
        const real_t ld = p_normal.dot(points[i].pos);
        // The strict comparison keeps the first of several equally far points.
        if (ld > d) {
            support_idx = i;
            d = ld;
        }
        // The edge faces the direction: both its points.
        if ((double)p_normal.dot(points[i].normal) > 0.99998) {
            r_amount = 2;
            r_supports[0] = points[i].pos;
            r_supports[1] = points[(i + 1) % point_count].pos;
            return;
        }
    }

    // Reached without a support when the shape has no points, for instance; r_amount is then still
    // 0.
    ERR_FAIL_COND_MSG(support_idx == -1, "Convex polygon shape support not found.");
    r_amount = 1;
    r_supports[0] = points[support_idx].pos;
}

bool ConvexPolygonShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point,
                                               Vector2 &r_normal) const {
    const Vector2 n = (p_end - p_begin).normalized();
    real_t d = 1e10;
    bool inters = false;

    for (int i = 0; i < point_count; i++) {
        Vector2 res;
        // The modulo joins the last point to the first and so closes the outline.
        if (!segment_intersects_segment(p_begin, p_end, points[i].pos, points[(i + 1) % point_count].pos, &res)) {
            continue;
        }
        // The distance along the segment's direction. An outline can be crossed twice, and the
        // smaller value is where the segment comes in.
        const real_t nd = n.dot(res);
        if (nd < d) {
            d = nd;
            r_point = res;
            r_normal = points[i].normal;
            inters = true;
        }
    }
    // The stored normals may point inwards, depending on the order of the points, so the result is
    // turned to face against the segment.
    if (inters && n.dot(r_normal) > 0) {
        r_normal = -r_normal;
    }
    return inters;
}

real_t ConvexPolygonShape2DSW::get_moment_of_inertia(real_t p_mass, const Size2 &p_scale) const {
    ERR_FAIL_COND_V_MSG(point_count == 0, 0, "Convex polygon shape has no points.");
    Rect2 aabb;
    // The box starts at the first point, since one that started at the origin would wrongly
    // include it. Its inertia stands in for that of the polygon.
    aabb.position = points[0].pos * p_scale;
    for (int i = 0; i < point_count; i++) {
        aabb.expand_to(points[i].pos * p_scale);
    }
    return p_mass * aabb.size.dot(aabb.size) / 12.0f;
}

// Takes ownership of p_points, which must come from memnew_arr because it is released with
// memdelete_arr. The old array is gone afterwards, so no pointer into it may be kept.
void ConvexPolygonShape2DSW::_replace_points(Point *p_points, int p_count) {
    if (points) {
        memdelete_arr(points);
    }
    points = p_points;
    point_count = p_count;
}

void ConvexPolygonShape2DSW::set_data(const Variant &p_data) {
    ERR_FAIL_COND(p_data.get_type() != Variant::POOL_VECTOR2_ARRAY &&
                  p_data.get_type() != Variant::POOL_REAL_ARRAY);

    // Everything is checked and built before the old polygon goes: a rejected array leaves the
    // shape as it was.
    Point *new_points = nullptr;
    int new_count = 0;
    if (p_data.get_type() == Variant::POOL_VECTOR2_ARRAY) {
        const PoolVector<Vector2> arr = p_data;
        ERR_FAIL_COND(arr.size() == 0);
        const int count = arr.size();
        new_points = memnew_arr(Point, count);
        ERR_FAIL_NULL(new_points);
        PoolVector<Vector2>::Read r = arr.read();
        for (int i = 0; i < count; i++) {
            new_points[i].pos = r[i];
        }
        // A second pass, because the normal of an edge needs the next point, and that of the last
        // edge needs the first one.
        for (int i = 0; i < count; i++) {
            const Vector2 p = new_points[i].pos;
            const Vector2 pn = new_points[(i + 1) % count].pos;
            new_points[i].normal = (pn - p).tangent().normalized();
        }
        new_count = count;
    } else {
        const PoolVector<real_t> dvr = p_data;
        // This form holds four numbers per point, the position and then the normal, which is taken
        // as given. A remainder is ignored: 10 numbers make 2 points.
        const int point_count_new = dvr.size() / 4;
        ERR_FAIL_COND(point_count_new == 0);
        new_points = memnew_arr(Point, point_count_new);
        ERR_FAIL_NULL(new_points);
        PoolVector<real_t>::Read r = dvr.read();
        for (int i = 0; i < point_count_new; i++) {
            const int idx = i << 2;
            new_points[i].pos = Vector2(r[idx + 0], r[idx + 1]);
            new_points[i].normal = Vector2(r[idx + 2], r[idx + 3]);
        }
        new_count = point_count_new;
    }
    _replace_points(new_points, new_count);

    Rect2 aabb;
    // Safe to read because both branches above have refused an empty array.
    aabb.position = points[0].pos;
    for (int i = 1; i < point_count; i++) {
        aabb.expand_to(points[i].pos);
    }
    configure(aabb);
}

// Returns positions alone. Normals given in the four-number form are not part of it, and would be
// computed anew if this result were set again.
Variant ConvexPolygonShape2DSW::get_data() const {
    PoolVector<Vector2> dvr;
    Error err = dvr.resize(point_count);
    ERR_FAIL_COND_V(err != OK, Variant());
    PoolVector<Vector2>::Write w = dvr.write();
    for (int i = 0; i < point_count; i++) {
        w[i] = points[i].pos;
    }
    return dvr;
}

ConvexPolygonShape2DSW::~ConvexPolygonShape2DSW() {
    if (points) {
        memdelete_arr(points);
    }
}

// -- ConcavePolygonShape2DSW ---------------------------------------------------------------------------

namespace {

// Orders boxes by their centre and not by their near edge, so that long and short segments are
// split by where they mainly lie.
struct BVHCmpX {
    template <class T> bool operator()(const T &p_left, const T &p_right) const {
        return (double)p_left.aabb.position.x + (double)p_left.aabb.size.x * 0.5 <
               (double)p_right.aabb.position.x + (double)p_right.aabb.size.x * 0.5;
    }
};

struct BVHCmpY {
    template <class T> bool operator()(const T &p_left, const T &p_right) const {
        return (double)p_left.aabb.position.y + (double)p_left.aabb.size.y * 0.5 <
               (double)p_right.aabb.position.y + (double)p_right.aabb.size.y * 0.5;
    }
};

} // namespace

// Builds the subtree for p_len boxes, appends it to bvh and returns the index of its root. p_len
// must be at least 1. The boxes are reordered in place, which does no harm since each leaf carries
// its own segment index. Three segments make five nodes, three leaves and two inner ones.
int ConcavePolygonShape2DSW::_generate_bvh(BVH *p_bvh, int p_len, int p_depth) {
    if (p_len == 1) {
        bvh_depth = MAX(p_depth, bvh_depth);
        bvh.push_back(*p_bvh);
        return bvh.size() - 1;
    }

    Rect2 global_aabb = p_bvh[0].aabb;
    for (int i = 1; i < p_len; i++) {
        global_aabb = global_aabb.merge(p_bvh[i].aabb);
    }

    // Splitting across the longer side keeps the two halves compact, which lets the walks skip
    // more of the tree.
    if (global_aabb.size.x > global_aabb.size.y) {
        SortArray<BVH, BVHCmpX> sort;
        sort.sort(p_bvh, p_len);
    } else {
        SortArray<BVH, BVHCmpY> sort;
        sort.sort(p_bvh, p_len);
    }

    // At least two boxes are left here, so both halves are non-empty and the recursion ends: 5
    // boxes split into 2 and 3.
    const int median = p_len / 2;
    BVH node;
    node.aabb = global_aabb;
    const int node_idx = bvh.size();
    // The parent is added before its children, which puts the root of the whole tree at index 0,
    // where the walks start.
    bvh.push_back(node);

    const int l = _generate_bvh(p_bvh, median, p_depth + 1);
    const int r = _generate_bvh(&p_bvh[median], p_len - median, p_depth + 1);
    // Written by index after both calls, because the array may have moved while the children were
    // being appended.
    bvh.write[node_idx].left = l;
    bvh.write[node_idx].right = r;
    return node_idx;
}

void ConcavePolygonShape2DSW::set_data(const Variant &p_data) {
    ERR_FAIL_COND(p_data.get_type() != Variant::POOL_VECTOR2_ARRAY && p_data.get_type() != Variant::POOL_REAL_ARRAY);
    // The real-array form carries nothing this shape can read: refused, so a caller does not take
    // an emptied shape for a filled one.
    ERR_FAIL_COND_MSG(p_data.get_type() == Variant::POOL_REAL_ARRAY,
                      "A concave polygon takes a PoolVector2Array of segment end points.");

    const PoolVector<Vector2> p2arr = p_data;
    const int len = p2arr.size();
    // Two points make a segment, so an odd count is refused while the old data is still intact.
    ERR_FAIL_COND(len % 2);

    Rect2 aabb;
    segments.clear();
    points.clear();
    bvh.clear();
    bvh_depth = 1;

    // An empty array is valid and empties the shape. It must stop here, as the code below reads
    // the first point and builds a tree from at least one segment.
    if (len == 0) {
        configure(aabb);
        return;
    }

    PoolVector<Vector2>::Read arr = p2arr.read();
    // End points shared by segments are stored once. The segments A-B and B-C get the indices 0, 1
    // and 1, 2, so three points are kept instead of four.
    Map<Point2, int> pointmap;
    for (int i = 0; i < len; i += 2) {
        const Point2 p1 = arr[i];
        const Point2 p2 = arr[i + 1];
        int idx_p1, idx_p2;

        if (pointmap.has(p1)) {
            idx_p1 = pointmap[p1];
        } else {
            // The size has to be read before the insertion in the next line makes it grow.
            idx_p1 = pointmap.size();
            pointmap[p1] = idx_p1;
        }
        if (pointmap.has(p2)) {
            idx_p2 = pointmap[p2];
        } else {
            idx_p2 = pointmap.size();
            pointmap[p2] = idx_p2;
        }
        Segment s;
        s.points[0] = idx_p1;
        s.points[1] = idx_p2;
        segments.push_back(s);
    }

    Error err = points.resize(pointmap.size());
    ERR_FAIL_COND(err != OK);
    aabb.position = pointmap.front()->key();
    for (Map<Point2, int>::Element *E = pointmap.front(); E; E = E->next()) {
        aabb.expand_to(E->key());
        // The map runs in the order of its keys, so the stored index and not the loop decides
        // where each point goes.
        points.write[E->get()] = E->key();
    }

    Vector<BVH> main_vbh;
    err = main_vbh.resize(segments.size());
    ERR_FAIL_COND(err != OK);
    for (int i = 0; i < main_vbh.size(); i++) {
        main_vbh.write[i].aabb.position = points[segments[i].points[0]];
        main_vbh.write[i].aabb.expand_to(points[segments[i].points[1]]);
        // A left of -1 marks a leaf, and right then holds the index of a segment instead of a
        // node. Both walks rely on this.
        main_vbh.write[i].left = -1;
        main_vbh.write[i].right = i;
    }

    _generate_bvh(main_vbh.ptrw(), main_vbh.size(), 1);
    // The median split halves every level: a depth beyond the walk's stack needs more segments
    // than memory holds.
    DEV_ASSERT(bvh_depth <= MAX_TREE_DEPTH);
    configure(aabb);
}

Variant ConcavePolygonShape2DSW::get_data() const {
    PoolVector<Vector2> rsegments;
    Error err = rsegments.resize(segments.size() * 2);
    ERR_FAIL_COND_V(err != OK, Variant());
    PoolVector<Vector2>::Write w = rsegments.write();
    for (int i = 0; i < segments.size(); i++) {
        // Each segment is written out with both ends again, in the order in which it was set, so
        // shared points appear more than once.
        w[(i << 1) + 0] = points[segments[i].points[0]];
        w[(i << 1) + 1] = points[segments[i].points[1]];
    }
    return rsegments;
}

void ConcavePolygonShape2DSW::get_supports(const Vector2 &p_normal, Vector2 *r_supports, int &r_amount) const {
    // Nothing is written when nothing is found: report no support rather than one unset point.
    r_amount = 0;
    real_t d = -1e10;
    int idx = -1;
    // Goes through all distinct points without the tree and yields a single point even where a
    // segment faces the direction.
    for (int i = 0; i < points.size(); i++) {
        const real_t ld = p_normal.dot(points[i]);
        if (ld > d) {
            d = ld;
            idx = i;
        }
    }
    ERR_FAIL_COND(idx == -1);
    r_amount = 1;
    r_supports[0] = points[idx];
}

namespace {

// What remains to be done for a node on the stack. A node is looked at again each time one of its
// children is finished, and its state tells where to go on.
enum {
    TEST_AABB,
    VISIT_LEFT,
    VISIT_RIGHT,
    VISIT_DONE,
};

struct WalkEntry {
    int node;
    int state;
};

} // namespace

bool ConcavePolygonShape2DSW::intersect_segment(const Vector2 &p_begin, const Vector2 &p_end, Vector2 &r_point,
                                                Vector2 &r_normal) const {
    if (segments.size() == 0 || points.size() == 0) {
        return false;
    }
    const Vector2 n = (p_end - p_begin).normalized();
    real_t d = 1e10;
    bool inters = false;

    // Holds the path from the root to the current node, so its size needs to cover the depth of
    // the tree and not the number of nodes.
    WalkEntry stack[MAX_TREE_DEPTH];
    int level = 0;
    stack[0] = {0, TEST_AABB};
    const BVH *bvhptr = bvh.ptr();
    const Segment *segmentptr = segments.ptr();
    const Vector2 *pointptr = points.ptr();

    while (true) {
        WalkEntry &e = stack[level];
        const BVH &b = bvhptr[e.node];
        switch (e.state) {
            case TEST_AABB: {
                // If the segment misses the box, it misses everything below, and the whole subtree
                // is skipped.
                if (!b.aabb.intersects_segment(p_begin, p_end)) {
                    e.state = VISIT_DONE;
                    continue;
                }
                if (b.left < 0) {
                    const Segment &s = segmentptr[b.right];
                    const Vector2 a = pointptr[s.points[0]];
                    const Vector2 bb = pointptr[s.points[1]];
                    Vector2 res;
                    if (segment_intersects_segment(p_begin, p_end, a, bb, &res)) {
                        const real_t nd = n.dot(res);
                        // The children are not visited in order of distance, so the walk goes on
                        // after a hit and keeps the nearest one.
                        if (nd < d) {
                            d = nd;
                            r_point = res;
                            r_normal = (bb - a).tangent().normalized();
                            inters = true;
                        }
                    }
                    e.state = VISIT_DONE;
                    continue;
                }
                e.state = VISIT_LEFT;
                continue;
            }
            case VISIT_LEFT:
                // The state moves on before the descent, so that coming back to this node leads to
                // the right child and not to the left one again.
                e.state = VISIT_RIGHT;
                stack[level + 1] = {b.left, TEST_AABB};
                level++;
                continue;
            case VISIT_RIGHT:
                e.state = VISIT_DONE;
                stack[level + 1] = {b.right, TEST_AABB};
                level++;
                continue;
            default:
                // Finishing the root ends the walk; finishing another node goes back to its
                // parent. The normal is turned against the segment once, here, after the nearest
                // hit is known.
                if (level == 0) {
                    if (inters && n.dot(r_normal) > 0) {
                        r_normal = -r_normal;
                    }
                    return inters;
                }
                level--;
                continue;
        }
    }
}

// Hands the callback a temporary segment shape for each segment whose box overlaps p_local_aabb,
// given in the shape's own coordinates. Just the boxes are compared: the segment (0,0)-(10,10) is
// reported for an area from (8,0) to (10,2), although it does not pass through it.
void ConcavePolygonShape2DSW::cull(const Rect2 &p_local_aabb, QueryCallback p_callback, void *p_userdata) const {
    if (segments.size() == 0 || points.size() == 0 || bvh.size() == 0) {
        return;
    }
    WalkEntry stack[MAX_TREE_DEPTH];
    int level = 0;
    stack[0] = {0, TEST_AABB};
    const BVH *bvhptr = bvh.ptr();
    const Segment *segmentptr = segments.ptr();
    const Vector2 *pointptr = points.ptr();

    while (true) {
        WalkEntry &e = stack[level];
        const BVH &b = bvhptr[e.node];
        switch (e.state) {
            case TEST_AABB: {
                if (!p_local_aabb.intersects(b.aabb)) {
                    e.state = VISIT_DONE;
                    continue;
                }
                if (b.left < 0) {
                    const Segment &s = segmentptr[b.right];
                    const Vector2 a = pointptr[s.points[0]];
                    const Vector2 bb = pointptr[s.points[1]];
                    // Lives on this stack frame for one callback, so the callback must not keep
                    // the pointer.
                    SegmentShape2DSW ss(a, bb, (bb - a).tangent().normalized());
                    // A callback that returns true ends the whole walk, so a caller that has what
                    // it needs can stop early.
                    if (p_callback(p_userdata, &ss)) {
                        return;
                    }
                    e.state = VISIT_DONE;
                    continue;
                }
                e.state = VISIT_LEFT;
                continue;
            }
            case VISIT_LEFT:
                e.state = VISIT_RIGHT;
                stack[level + 1] = {b.left, TEST_AABB};
                level++;
                continue;
            case VISIT_RIGHT:
                // Marked as done before going down, so the return from the right child leads
                // straight on to the parent.
                e.state = VISIT_DONE;
                stack[level + 1] = {b.right, TEST_AABB};
                level++;
                continue;
            default:
                if (level == 0) {
                    return;
                }
                level--;
                continue;
        }
    }
}
