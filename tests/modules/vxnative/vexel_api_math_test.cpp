// The math entries of the function table (colours, vectors, quaternions, bases, planes,
// rectangles, boxes, RIDs and transforms), called through the table as a library calls them.
#include "modules/vxnative/vexel_api.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/math/aabb.h"
#include "core/math/basis.h"
#include "core/math/color.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/rect2.h"
#include "core/math/transform.h"
#include "core/math/transform_2d.h"
#include "modules/vxnative/vexel_api_math.h"
#include "modules/vxnative/vexel_api_records.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Calls the math entries through the function pointers of the table and compares the answers with
// values worked out by hand. Each test turns engine values into plain records with rec and its
// shorthands, passes their addresses to an entry, and turns the record that comes back into an
// engine value with val. The later entries live in two further tables reached by following next
// from the first one. The tests share nothing else, and where a call is expected to be refused a
// ReportCounter counts what it reports.
const vexel_core_api *api = VexelApi::get_core_api();
// The three table pointers must stay in this order: objects at namespace scope in one file are
// initialised from top to bottom, and each of the later two reads next from the one above it.
const vexel_core_1_1_api *api_1_1 = reinterpret_cast<const vexel_core_1_1_api *>(api->next);
const vexel_core_1_2_api *api_1_2 = reinterpret_cast<const vexel_core_1_2_api *>(api_1_1->next);

// R appears only in the return type, so callers must name it, while T is deduced from the engine
// value passed in.
template <class R, class T> R rec(const T &p_value) {
    return vexel_math_out<R>(p_value);
}
// The opposite direction of rec. Taking the record by reference lets the result of an entry be
// passed straight in: the temporary lives until the end of the full expression, and the answer is
// returned by value, so nothing points into it afterwards.
template <class T, class R> T val(const R &p_record) {
    return vexel_math_in<T>(&p_record);
}
vexel_color C(float r, float g, float b, float a = 1) {
    return rec<vexel_color>(Color(r, g, b, a));
}
vexel_vector2 V2(float x, float y) {
    return rec<vexel_vector2>(Vector2(x, y));
}
vexel_vector3 V3(float x, float y, float z) {
    return rec<vexel_vector3>(Vector3(x, y, z));
}
// Takes over a string record returned by the table and destroys it, so a record may be passed here
// only once. The characters are copied into t before the destroy, because afterwards the record no
// longer holds them.
std::string text(vexel_string p_string) {
    const std::string t = vexel_api_value<String>(&p_string).utf8().get_data();
    api->vexel_string_destroy(&p_string);
    return t;
}

// Compares each component within 1e-5. Rotations need this: (float)M_PI / 2 is not exactly a
// quarter turn, so its cosine comes out as a tiny number instead of 0 and an exact comparison
// would fail.
void expect_near(const Vector3 &p_a, const Vector3 &p_b) {
    EXPECT_NEAR(p_a.x, p_b.x, 1e-5);
    EXPECT_NEAR(p_a.y, p_b.y, 1e-5);
    EXPECT_NEAR(p_a.z, p_b.z, 1e-5);
}

TEST(VexelApiMathTest, ColorChannelsHueAndPacking) {
    const vexel_color grey = C(0.3f, 0.3f, 0.3f), blue = C(0, 0, 1), rose = C(1, 0, 0.5f);
    // Equal channels have a spread of 0 between largest and smallest, which the hue formula would
    // divide by; the answer has to be 0 and not NaN.
    EXPECT_EQ(api->vexel_color_get_h(&grey), 0);
    EXPECT_FLOAT_EQ(api->vexel_color_get_h(&blue), 4.0f / 6.0f);
    // Red is the largest channel, so the hue is (g - b) / spread = -0.5 sixths. A negative hue is
    // moved up by a whole turn, which gives 1 - 0.5 / 6, about 0.917.
    EXPECT_FLOAT_EQ(api->vexel_color_get_h(&rose), 1 - 0.5f / 6.0f);
    EXPECT_FLOAT_EQ(api->vexel_color_get_s(&rose), 1);
    EXPECT_FLOAT_EQ(api->vexel_color_get_v(&rose), 1);

    const vexel_color red = C(1, 0, 0, 1);
    EXPECT_EQ(api->vexel_color_to_rgba32(&red), (vexel_int)0xff0000ffu);
    // vexel_int is a signed 32-bit type, so a red byte of 0x80 or more in the top position makes
    // the packed number negative.
    EXPECT_LT(api->vexel_color_to_rgba32(&red), 0);
    EXPECT_EQ(api->vexel_color_to_argb32(&red), (vexel_int)0xffff0000u);
    // With red and alpha both full and the other two channels 0, reversing the byte order gives
    // the same number as rgba32.
    EXPECT_EQ(api_1_1->vexel_color_to_abgr32(&red), (vexel_int)0xff0000ffu);
    // Sixteen bits a channel: ffff for red, 0000 for green and for blue, ffff for alpha.
    EXPECT_EQ(api_1_1->vexel_color_to_rgba64(&red), (int64_t)0xffff00000000ffffull);
    // Channels are not clamped before packing. Red gives 2 * 255 = 0x1fe, of which the low byte fe
    // is kept.
    const vexel_color over = C(2, 0, 0, 0);
    EXPECT_EQ(api->vexel_color_to_rgba32(&over), (vexel_int)0xfe000000u); // 510 wraps to 254

    const vexel_color orange = C(1, 0.5f, 0, 1);
    // Green is 0.5 * 255 = 127.5, which rounds up to 128 = 0x80. When alpha is asked for it goes
    // in front of the colour, not behind it.
    EXPECT_EQ(text(api->vexel_color_to_html(&orange, false)), "ff8000");
    EXPECT_EQ(text(api->vexel_color_to_html(&orange, true)), "ffff8000");

    // Hue is circular, so 0 and 1 both have to give pure red. A hue of -0.1 is the same as 0.9, or
    // 5.4 sixths: it lies 0.4 into the last sector, where red stays full, green is 0 and blue has
    // fallen to 1 - 0.4 = 0.6.
    const vexel_color from_zero = api_1_1->vexel_color_from_hsv(&red, 0, 1, 1, 1);
    const vexel_color from_one = api_1_1->vexel_color_from_hsv(&red, 1, 1, 1, 1);
    const vexel_color from_negative = api_1_1->vexel_color_from_hsv(&red, -0.1f, 1, 1, 0.5f);
    EXPECT_EQ(val<Color>(from_zero), Color(1, 0, 0, 1));
    EXPECT_EQ(val<Color>(from_one), Color(1, 0, 0, 1));
    const Color last_row = val<Color>(from_negative); // (v, p, q)
    EXPECT_FLOAT_EQ(last_row.r, 1);
    EXPECT_FLOAT_EQ(last_row.g, 0);
    EXPECT_NEAR(last_row.b, 0.6f, 1e-6);
    EXPECT_FLOAT_EQ(last_row.a, 0.5f);

    vexel_color c;
    api->vexel_color_new_rgb(&c, 0.2f, 0.4f, 0.6f);
    api->vexel_color_set_a(&c, 0.5f);
    EXPECT_EQ(val<Color>(c), Color(0.2f, 0.4f, 0.6f, 0.5f));
    // Alpha is kept as it was. Blue is written as 1 - 0.6f because that difference, computed in
    // float, is not the same number as 0.4f.
    EXPECT_EQ(val<Color>(api->vexel_color_inverted(&c)), Color(0.8f, 0.6f, 1 - 0.6f, 0.5f));
    const vexel_color half = C(1, 1, 1, 0.5f);
    const vexel_color black = C(0, 0, 0, 1);
    // The second colour is laid over the first. Alpha is 0.5 + 1 * (1 - 0.5) = 1, and each channel
    // is 0 * 0.5 + 1 * 0.5 = 0.5.
    EXPECT_EQ(val<Color>(api->vexel_color_blend(&black, &half)), Color(0.5f, 0.5f, 0.5f, 1));
    const vexel_color clear = C(0, 0, 0, 0);
    // Two fully transparent colours give a blended alpha of 0, which the channels would otherwise
    // be divided by, so the result has to be plain zeros.
    EXPECT_EQ(val<Color>(api->vexel_color_blend(&clear, &clear)), Color(0, 0, 0, 0));
    EXPECT_TRUE(api->vexel_color_operator_less(&black, &red));
    EXPECT_FALSE(api->vexel_color_operator_less(&red, &red));
    EXPECT_EQ(text(api->vexel_color_as_string(&red)), "1, 0, 0, 1");

    ReportCounter reports;
    EXPECT_FLOAT_EQ(api->vexel_color_gray(&c), 0.4f);
    EXPECT_FLOAT_EQ(api->vexel_color_gray(&c), 0.4f);
    ASSERT_LE(reports.count(), 1); // once per process, whichever test asked first
    // When an earlier test in the same process has already drawn the warning, the count here is 0
    // and there is no last report to inspect.
    if (reports.count() == 1) {
        EXPECT_EQ(reports.last().type, ERR_HANDLER_WARNING);
        EXPECT_EQ(reports.last().function, "gray");
    }
}

TEST(VexelApiMathTest, Vectors) {
    const vexel_vector2 zero2 = V2(0, 0), v = V2(3, 4), right = V2(1, 0);
    // A vector of length 0 has no direction to scale along, so clamping and normalizing must both
    // give back zero instead of dividing by the length.
    EXPECT_EQ(val<Vector2>(api->vexel_vector2_clamped(&zero2, 1)), Vector2(0, 0));
    EXPECT_EQ(val<Vector2>(api->vexel_vector2_normalized(&zero2)), Vector2(0, 0));
    EXPECT_EQ(val<Vector2>(api->vexel_vector2_normalized(&v)), Vector2(0.6f, 0.8f));
    EXPECT_FLOAT_EQ(api->vexel_vector2_length(&v), 5);
    // The length is 5 and the limit 2.5, so both components are halved.
    EXPECT_EQ(val<Vector2>(api->vexel_vector2_clamped(&v, 2.5f)), Vector2(1.5f, 2));
    EXPECT_EQ(val<Vector2>(api->vexel_vector2_tangent(&v)), Vector2(4, -3));
    EXPECT_FLOAT_EQ(api->vexel_vector2_dot(&v, &right), 3);
    // reflect keeps the part along the given normal and flips the rest: 2 * 3 * (1, 0) - (3, 4) =
    // (3, -4). slide removes the part along the normal instead: (3, 4) - 3 * (1, 0) = (0, 4).
    EXPECT_EQ(val<Vector2>(api->vexel_vector2_reflect(&v, &right)), Vector2(3, -4));
    EXPECT_EQ(val<Vector2>(api->vexel_vector2_slide(&v, &right)), Vector2(0, 4));
    const vexel_vector2 step = V2(2, 0);
    // 3 lies halfway between the multiples 2 and 4 and goes up to 4. A step of 0 turns snapping
    // off for that axis, so y stays 4.
    EXPECT_EQ(val<Vector2>(api->vexel_vector2_snapped(&v, &step)), Vector2(4, 4));
    // The target is 5 away. A step of 10 must stop on the target and not pass it; a step of 1
    // covers a fifth of the way, (0.6, 0.8).
    EXPECT_EQ(val<Vector2>(api_1_2->vexel_vector2_move_toward(&zero2, &v, 10)), Vector2(3, 4));
    EXPECT_EQ(val<Vector2>(api_1_2->vexel_vector2_move_toward(&zero2, &v, 1)), Vector2(0.6f, 0.8f));
    EXPECT_EQ(val<Vector2>(api_1_2->vexel_vector2_direction_to(&v, &v)), Vector2(0, 0));
    // x is compared first, and 1 < 3 settles it.
    EXPECT_TRUE(api->vexel_vector2_operator_less(&right, &v));
    EXPECT_EQ(text(api->vexel_vector2_as_string(&v)), "3, 4");

    const vexel_vector3 ones = V3(1, 1, 1), a = V3(1, 2, 3), b = V3(4, 5, 6), to = V3(10, 0, 0), zero3 = V3(0, 0, 0);
    // On a tie the smallest axis is reported as the last one, z, and the largest as the first one,
    // x.
    EXPECT_EQ(api->vexel_vector3_min_axis(&ones), 2);
    EXPECT_EQ(api->vexel_vector3_max_axis(&ones), 0);
    // The components are 2*6 - 3*5 = -3, 3*4 - 1*6 = 6 and 1*5 - 2*4 = -3.
    EXPECT_EQ(val<Vector3>(api->vexel_vector3_cross(&a, &b)), Vector3(-3, 6, -3));
    EXPECT_FLOAT_EQ(api->vexel_vector3_dot(&a, &b), 32);
    const Vector3 moved = val<Vector3>(api_1_2->vexel_vector3_move_toward(&zero3, &to, 100));
    EXPECT_EQ(moved, Vector3(10, 0, 0)); // exactly the target
    EXPECT_EQ(val<Vector3>(api->vexel_vector3_normalized(&zero3)), Vector3());
    const Basis outer = val<Basis>(api->vexel_vector3_outer(&a, &b));
    // Row i of the outer product is a[i] * b, so row 1 is 2 * (4, 5, 6).
    EXPECT_EQ(outer.elements[1], Vector3(8, 10, 12));
    EXPECT_TRUE(api->vexel_vector3_operator_less(&a, &b));
    const vexel_vector3 z = V3(0, 0, 1);
    expect_near(val<Vector3>(api->vexel_vector3_rotated(&a, &z, (float)M_PI)), Vector3(-1, -2, 3));

    vexel_vector3 edited = a;
    api->vexel_vector3_set_axis(&edited, VEXEL_VECTOR3_AXIS_Z, 9);
    EXPECT_EQ(api->vexel_vector3_get_axis(&edited, VEXEL_VECTOR3_AXIS_Z), 9);
    ReportCounter reports;
    // The valid axes are 0 to 2. A bad read reports and answers 0, a bad write reports and leaves
    // the vector alone, which the last comparison of this test confirms.
    EXPECT_EQ(api->vexel_vector3_get_axis(&edited, (vexel_vector3_axis)3), 0);
    api->vexel_vector3_set_axis(&edited, (vexel_vector3_axis)-1, 5);
    // An assertion that ends the test, because the lines below index into the reports and need
    // both to be there.
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Index p_axis = 3 is out of bounds (3 = 3).");
    EXPECT_EQ(reports.reports()[0].function, "get_axis");
    EXPECT_EQ(val<Vector3>(edited), Vector3(1, 2, 9));
}

TEST(VexelApiMathTest, QuaternionsAndBases) {
    const vexel_vector3 zero = V3(0, 0, 0), z = V3(0, 0, 1), x = V3(1, 0, 0);
    vexel_quat q;
    // An axis of length 0 cannot be normalized, whatever the angle, so the entry gives four zeros.
    api->vexel_quat_new_axis_angle(&q, &zero, 1);
    EXPECT_EQ(val<Quat>(q), Quat(0, 0, 0, 0)); // not the identity
    api->vexel_quat_new_axis_angle(&q, &z, (float)M_PI / 2);
    expect_near(val<Vector3>(api->vexel_quat_xform(&q, &x)), Vector3(0, 1, 0));
    const vexel_quat identity = rec<vexel_quat>(Quat(0, 0, 0, 1)), opposite = rec<vexel_quat>(Quat(0, 0, 0, -1));
    // q and -q stand for the same rotation, so there is nothing to interpolate and the first
    // operand comes back. Mixing the components halfway would give 0.5 * 1 + 0.5 * -1 = 0, which
    // is no rotation at all.
    EXPECT_EQ(val<Quat>(api->vexel_quat_slerpni(&identity, &opposite, 0.5f)), Quat(0, 0, 0, 1));
    // Inverting a unit quaternion negates x, y and z and leaves w.
    EXPECT_EQ(val<Quat>(api->vexel_quat_inverse(&q)).w, val<Quat>(q).w);
    vexel_quat from_euler;
    const vexel_vector3 yaw = V3(0, (float)M_PI / 2, 0);
    api_1_1->vexel_quat_new_euler(&from_euler, &yaw);
    // A quaternion stores the sine of half the angle along its axis, so a turn of pi / 2 about y
    // gives y = sin(pi / 4), about 0.707.
    EXPECT_NEAR(val<Quat>(from_euler).y, std::sin(M_PI / 4), 1e-6);

    vexel_basis basis;
    api->vexel_basis_new_identity(&basis);
    EXPECT_EQ(val<Basis>(basis), Basis());
    const vexel_vector3 r0 = V3(1, 2, 3), r1 = V3(4, 5, 6), r2 = V3(7, 8, 10);
    api->vexel_basis_new_rows(&basis, &r0, &r1, &r2);
    // The basis is built from rows, while an axis is a column: row 1 is (4, 5, 6) and axis 1 takes
    // the middle number of each row, (2, 5, 8).
    EXPECT_EQ(val<Vector3>(api->vexel_basis_get_row(&basis, 1)), Vector3(4, 5, 6));
    EXPECT_EQ(val<Vector3>(api->vexel_basis_get_axis(&basis, 1)), Vector3(2, 5, 8));
    // 1 * (5*10 - 6*8) - 2 * (4*10 - 6*7) + 3 * (4*8 - 5*7) = 2 + 4 - 9 = -3. A last row of (7, 8,
    // 9) would give 0 and leave the basis without an inverse.
    EXPECT_FLOAT_EQ(api->vexel_basis_determinant(&basis), -3);
    EXPECT_FLOAT_EQ(api->vexel_basis_tdotx(&basis, &x), 1);
    // Each row is dotted with the vector, so the x unit vector picks out the first column.
    EXPECT_EQ(val<Vector3>(api->vexel_basis_xform(&basis, &x)), Vector3(1, 4, 7));
    const vexel_basis inverse = api->vexel_basis_inverse(&basis);
    const Basis product = val<Basis>(api->vexel_basis_operator_multiply(&basis, &inverse));
    for (int i = 0; i < 3; i++) {
        expect_near(product.elements[i], Basis().elements[i]);
    }
    // get_elements writes three row records through the pointer, so the destination must have room
    // for all of them.
    vexel_vector3 rows[3];
    api->vexel_basis_get_elements(&basis, rows);
    EXPECT_EQ(val<Vector3>(rows[2]), Vector3(7, 8, 10));

    // Rows and columns outside 0-2 are reported and touch nothing.
    ReportCounter reports;
    const vexel_vector3 nine = V3(9, 9, 9);
    EXPECT_EQ(val<Vector3>(api->vexel_basis_get_row(&basis, 3)), Vector3());
    EXPECT_EQ(val<Vector3>(api->vexel_basis_get_axis(&basis, -1)), Vector3());
    api->vexel_basis_set_row(&basis, -1, &nine);
    api->vexel_basis_set_axis(&basis, 3, &nine);
    // One report for each of the four calls above. Reading back row 2 and the determinant then
    // shows that neither refused write put a 9 anywhere that matters to them.
    EXPECT_EQ(reports.count(), 4);
    EXPECT_EQ(val<Vector3>(api->vexel_basis_get_row(&basis, 2)), Vector3(7, 8, 10));
    EXPECT_FLOAT_EQ(api->vexel_basis_determinant(&basis), -3);

    vexel_basis scaled;
    const vexel_vector3 scale = V3(2, 3, 4);
    // A turn by 0 leaves only the scale, which therefore stands alone on the diagonal.
    api_1_1->vexel_basis_set_axis_angle_scale(&scaled, &z, 0, &scale);
    EXPECT_EQ(val<Basis>(scaled), Basis(2, 0, 0, 0, 3, 0, 0, 0, 4));
    expect_near(val<Vector3>(api->vexel_basis_get_scale(&scaled)), Vector3(2, 3, 4));
}

TEST(VexelApiMathTest, RectanglesAndBoxesAtTheirEdges) {
    const vexel_rect2 left = rec<vexel_rect2>(Rect2(0, 0, 1, 1)), right = rec<vexel_rect2>(Rect2(1, 0, 1, 1));
    // Sharing the edge x = 1 does not count as overlapping, and clipping to a rectangle that does
    // not overlap gives an empty one.
    EXPECT_FALSE(api->vexel_rect2_intersects(&left, &right));
    EXPECT_EQ(val<Rect2>(api->vexel_rect2_clip(&left, &right)), Rect2());
    EXPECT_TRUE(api->vexel_rect2_encloses(&left, &left));
    const vexel_vector2 far_edge = V2(1, 0.5f);
    // The far edges are outside: a point at x = position + size does not belong to the rectangle,
    // while a rectangle still encloses itself.
    EXPECT_FALSE(api->vexel_rect2_has_point(&left, &far_edge));
    EXPECT_EQ(val<Rect2>(api->vexel_rect2_merge(&left, &right)), Rect2(0, 0, 2, 1));
    const vexel_vector2 outside = V2(-1, 3);
    // The left edge moves out to -1 and the far y edge to 3, so the rectangle runs from (-1, 0) to
    // (1, 3).
    EXPECT_EQ(val<Rect2>(api->vexel_rect2_expand(&left, &outside)), Rect2(-1, 0, 2, 3));
    // Margin 1 is the side of smallest y: growing it by 2 moves the position to y = -2 and the
    // height to 3. A number that is no side, such as 7, leaves the rectangle unchanged.
    EXPECT_EQ(val<Rect2>(api_1_1->vexel_rect2_grow_margin(&left, 1, 2)), Rect2(0, -2, 1, 3));
    EXPECT_EQ(val<Rect2>(api_1_1->vexel_rect2_grow_margin(&left, 7, 2)), Rect2(0, 0, 1, 1));
    const vexel_rect2 negative = rec<vexel_rect2>(Rect2(5, 5, -2, 3));
    // A negative width reaches back from x = 5 to x = 3, and that becomes the new position so that
    // the same area is covered.
    EXPECT_EQ(val<Rect2>(api_1_1->vexel_rect2_abs(&negative)), Rect2(3, 5, 2, 3));

    const vexel_aabb low = rec<vexel_aabb>(AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)));
    const vexel_aabb high = rec<vexel_aabb>(AABB(Vector3(0, 0, 1), Vector3(1, 1, 1)));
    // Boxes follow other edge rules than rectangles. Boxes that only touch do not intersect, yet
    // their intersection is the shared face with a depth of 0; a box does not enclose itself; and
    // a point on the far face is inside.
    EXPECT_FALSE(api->vexel_aabb_intersects(&low, &high));
    EXPECT_EQ(val<AABB>(api->vexel_aabb_intersection(&low, &high)).position, Vector3(0, 0, 1));
    EXPECT_EQ(val<AABB>(api->vexel_aabb_intersection(&low, &high)).size, Vector3(1, 1, 0));
    EXPECT_FALSE(api->vexel_aabb_encloses(&low, &low));
    const vexel_vector3 far_face = V3(1, 0.5f, 0.5f);
    EXPECT_TRUE(api->vexel_aabb_has_point(&low, &far_face));
    const vexel_aabb cube = rec<vexel_aabb>(AABB(Vector3(), Vector3(2, 2, 2)));
    const vexel_aabb tall = rec<vexel_aabb>(AABB(Vector3(1, 2, 3), Vector3(1, 2, 2)));
    // The sizes are compared in the order x, y, z and an equal one does not displace the earlier:
    // the cube answers x, and the sizes (1, 2, 2) answer y.
    EXPECT_EQ(val<Vector3>(api->vexel_aabb_get_longest_axis(&cube)), Vector3(1, 0, 0));
    EXPECT_EQ(val<Vector3>(api->vexel_aabb_get_longest_axis(&tall)), Vector3(0, 1, 0));
    EXPECT_EQ(api->vexel_aabb_get_shortest_axis_index(&tall), 0);
    const vexel_vector3 dir = V3(1, -1, 0);
    // The corner returned is the one farthest against dir. The box runs from (1, 2, 3) to (2, 4,
    // 5): a positive x picks the near end 1, a negative y the far end 4, and a 0 in z also the far
    // end 5.
    EXPECT_EQ(val<Vector3>(api->vexel_aabb_get_support(&tall, &dir)), Vector3(1, 4, 5));
    // The corner number works as three bits, one an axis. 5 is binary 101, so x and z are at their
    // far ends and y stays at its near end. Numbers outside 0 to 7 are reported and give a zero
    // vector.
    EXPECT_EQ(val<Vector3>(api->vexel_aabb_get_endpoint(&tall, 5)), Vector3(2, 2, 5));
    ReportCounter reports;
    EXPECT_EQ(val<Vector3>(api->vexel_aabb_get_endpoint(&tall, 8)), Vector3());
    EXPECT_EQ(val<Vector3>(api->vexel_aabb_get_endpoint(&tall, -1)), Vector3());
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Method failed. Returning: Vector3()");
    EXPECT_EQ(reports.last().function, "get_endpoint");
}

TEST(VexelApiMathTest, PlanesAndRids) {
    vexel_plane plane;
    const vexel_vector3 p1 = V3(0, 0, 0), p2 = V3(1, 1, 1), p3 = V3(2, 2, 2);
    // The three points lie on one line, so the cross product of their differences is 0 and there
    // is no normal to build a plane from.
    api->vexel_plane_new_points(&plane, &p1, &p2, &p3);
    EXPECT_EQ(val<Plane>(plane), Plane(0, 0, 0, 0));
    api->vexel_plane_new_reals(&plane, 0, 1, 0, 2); // y = 2
    const vexel_vector3 above = V3(0, 3, 0), up = V3(0, 1, 0), down = V3(0, -1, 0);
    EXPECT_TRUE(api->vexel_plane_is_point_over(&plane, &above));
    // The distance is the dot product with the normal minus the plane's own distance: 3 - 2 = 1.
    // Projecting takes that 1 back along the normal, to y = 2.
    EXPECT_FLOAT_EQ(api->vexel_plane_distance_to(&plane, &above), 1);
    EXPECT_EQ(val<Vector3>(api->vexel_plane_project(&plane, &above)), Vector3(0, 2, 0));
    // Starts with values no intersection here could give, so that a miss which wrote to the output
    // would show.
    vexel_vector3 hit = V3(7, 7, 7);
    EXPECT_FALSE(api->vexel_plane_intersects_ray(&plane, &hit, &above, &up)); // pointing away
    EXPECT_EQ(val<Vector3>(hit), Vector3(7, 7, 7));
    EXPECT_TRUE(api->vexel_plane_intersects_ray(&plane, &hit, &above, &down));
    EXPECT_EQ(val<Vector3>(hit), Vector3(0, 2, 0));
    EXPECT_EQ(text(api->vexel_plane_as_string(&plane)), "0, 1, 0, 2");

    vexel_rid none, other;
    api->vexel_rid_new(&none);
    api->vexel_rid_new(&other);
    EXPECT_EQ(api->vexel_rid_get_id(&none), 0);
    // Two empty RIDs are equal and neither is less than the other. Building one from a null
    // resource also gives an empty RID.
    EXPECT_TRUE(api->vexel_rid_operator_equal(&none, &other));
    EXPECT_FALSE(api->vexel_rid_operator_less(&none, &other));
    api->vexel_rid_new_resource(&other, nullptr);
    EXPECT_TRUE(api->vexel_rid_operator_equal(&none, &other));
}

TEST(VexelApiMathTest, Transforms) {
    vexel_transform t;
    const vexel_basis basis = rec<vexel_basis>(Basis(Vector3(0, 0, 1), (float)M_PI / 2));
    const vexel_vector3 origin = V3(1, 2, 3), point = V3(1, 0, 0);
    api->vexel_transform_new(&t, &basis, &origin);
    const vexel_vector3 moved = api->vexel_transform_xform_vector3(&t, &point);
    // The quarter turn about z takes (1, 0, 0) to (0, 1, 0), and the origin is added after it: (1,
    // 2, 3) + (0, 1, 0).
    expect_near(val<Vector3>(moved), Vector3(1, 3, 3));
    expect_near(val<Vector3>(api->vexel_transform_xform_inv_vector3(&t, &moved)), Vector3(1, 0, 0));
    const vexel_transform inverse = api->vexel_transform_inverse(&t);
    const Transform round_trip = val<Transform>(api->vexel_transform_operator_multiply(&t, &inverse));
    expect_near(round_trip.origin, Vector3());
    // The basis is a pure rotation, so the affine inverse has to undo the transform just as
    // xform_inv and the plain inverse do.
    const vexel_transform affine = api->vexel_transform_affine_inverse(&t);
    expect_near(val<Vector3>(api->vexel_transform_xform_vector3(&affine, &moved)), Vector3(1, 0, 0));
    const vexel_vector3 offset = V3(1, 0, 0);
    // The offset is given in the transform's own axes: it is turned to (0, 1, 0) before it is
    // added to the origin.
    expect_near(val<Transform>(api->vexel_transform_translated(&t, &offset)).origin, Vector3(1, 3, 3));

    const vexel_aabb box = rec<vexel_aabb>(AABB(Vector3(0, 0, 0), Vector3(2, 1, 1)));
    // The turn sends x 0..2 to y 0..2 and y 0..1 to x -1..0. Adding the origin gives x 0..1, y
    // 2..4 and z 3..4. Quarter turns keep the box tight, which is why the way back restores the
    // original size.
    const AABB turned = val<AABB>(api->vexel_transform_xform_aabb(&t, &box));
    expect_near(turned.position, Vector3(0, 2, 3));
    expect_near(turned.size, Vector3(1, 2, 1));
    const vexel_aabb turned_record = rec<vexel_aabb>(turned);
    const AABB back = val<AABB>(api->vexel_transform_xform_inv_aabb(&t, &turned_record));
    expect_near(back.position, Vector3(0, 0, 0));
    expect_near(back.size, Vector3(2, 1, 1));

    // new_quat writes the origin too, whatever the destination held.
    vexel_transform from_quat = t;
    const vexel_quat identity = rec<vexel_quat>(Quat(0, 0, 0, 1));
    api_1_1->vexel_transform_new_quat(&from_quat, &identity);
    EXPECT_EQ(val<Transform>(from_quat), Transform());

    vexel_transform2d mirror;
    const vexel_vector2 x_axis = V2(1, 0), y_axis = V2(0, -2), o = V2(5, 6);
    api->vexel_transform2d_new_axes_origin(&mirror, &x_axis, &y_axis, &o);
    // The axes have a determinant of 1 * -2, and the mirroring shows as a negative sign on the y
    // scale.
    EXPECT_EQ(val<Vector2>(api->vexel_transform2d_get_scale(&mirror)), Vector2(1, -2));
    const vexel_vector2 p = V2(1, 1);
    // (5, 6) + 1 * (1, 0) + 1 * (0, -2) = (6, 4).
    EXPECT_EQ(val<Vector2>(api->vexel_transform2d_xform_vector2(&mirror, &p)), Vector2(6, 4));
    const vexel_transform2d undo = api->vexel_transform2d_affine_inverse(&mirror);
    const vexel_vector2 mapped = api->vexel_transform2d_xform_vector2(&mirror, &p);
    EXPECT_EQ(val<Vector2>(api->vexel_transform2d_xform_vector2(&undo, &mapped)), Vector2(1, 1));
    const vexel_rect2 unit = rec<vexel_rect2>(Rect2(0, 0, 1, 1));
    // The y axis points down from 6 to 4, so the corners have to be sorted again: the position
    // becomes (5, 4) and the size stays positive.
    EXPECT_EQ(val<Rect2>(api->vexel_transform2d_xform_rect2(&mirror, &unit)), Rect2(5, 4, 1, 2));
    vexel_transform2d rotation;
    const vexel_vector2 at = V2(0, 0);
    api->vexel_transform2d_new(&rotation, (float)M_PI / 2, &at);
    EXPECT_NEAR(api->vexel_transform2d_get_rotation(&rotation), M_PI / 2, 1e-6);
}

} // namespace
