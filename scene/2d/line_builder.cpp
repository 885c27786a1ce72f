/*
 * Turns a list of points with a width, joints, caps, colours and texture settings into the arrays
 * of one triangle mesh. build() first sums the length where something depends on it, then walks
 * the points once, extending a strip by two triangles per segment and filling the outer side of
 * each bevel or round joint with a fan. The helpers share last_index, the newest vertex on the UP
 * and on the DOWN side, from which the next triangles continue. They append to the vertices,
 * colours and texture coordinates together, so that one index fits all three. For two or more
 * points build() appends without clearing, so it expects empty arrays.
 */
#include "scene/2d/line_builder.h"

#include "core/error/error_macros.h"
#include "core/math/math_funcs.h"
#include "scene/resources/curve.h"
#include "scene/resources/gradient.h"

namespace {

// Whether the edges a_from -> a_to and b_from -> b_to cross, bounds included; nearly parallel
// edges (|div| <= 0.001) count as not crossing.
bool edges_cross(const Vector2 &p_a_from, const Vector2 &p_a_to, const Vector2 &p_b_from, const Vector2 &p_b_to,
                 Vector2 *r_point) {
    // Solves a_from + ab * ua = b_from + cd * ub. For (0, 0) -> (10, 0) and (5, -5) -> (5, 5), div
    // is 100, ua and ub are both 0.5, and the crossing is (5, 0).
    const Vector2 ab = p_a_to - p_a_from;
    const Vector2 cd = p_b_to - p_b_from;
    const Vector2 s = p_a_from - p_b_from;
    const float div = cd.y * ab.x - cd.x * ab.y;
    // The negated test also turns away a NaN. div is the product of both lengths and the sine
    // between them, so very short edges fall under the limit too: two of length 0.03 at a right
    // angle give 0.0009.
    if (!(Math::abs(div) > 0.001f)) {
        return false;
    }
    const float ua = (cd.x * s.y - cd.y * s.x) / div;
    const float ub = (ab.x * s.y - ab.y * s.x) / div;
    if (!(ua >= 0 && ua <= 1 && ub >= 0 && ub <= 1)) {
        return false; // also when either is not a number
    }
    *r_point = p_a_from + ab * ua;
    return true;
}

// Modes outside the list count as no cap, in line with build(), which draws nothing for them.
bool is_cap(Line2D::LineCapMode p_mode) {
    return p_mode == Line2D::LINE_CAP_BOX || p_mode == Line2D::LINE_CAP_ROUND;
}

} // namespace

int LineBuilder::clamp_round_precision(int p_precision) {
    return CLAMP(p_precision, 1, MAX_ROUND_PRECISION);
}

void LineBuilder::build() {
    if (points.size() < 2) {
        vertices.clear();
        colors.clear();
        uvs.clear();
        indices.clear();
        return;
    }
    // The aspect is a divisor in the tiled coordinates. On refusal nothing has been appended yet.
    ERR_FAIL_COND(tile_aspect <= 0.f);

    // The quotient in double precision, rounded once; counts of rim vertices compare against it.
    step_angle = float(Math_PI / clamp_round_precision(round_precision));

    const float hw = width / 2.f;
    // The suffix 0 marks the start of the segment in hand and 1 its end. f0 is the unit direction
    // and u0 its perpendicular; the UP side lies along +u0, the DOWN side along -u0.
    Vector2 pos0 = points[0];
    Vector2 f0 = (points[1] - pos0).normalized();
    Vector2 u0 = f0.tangent();
    Color color0(0, 0, 0, 1);
    Color color1(0, 0, 0, 1);
    float current_distance0 = 0;
    float total_distance = 0;
    float width_factor = 1;
    float uvx0 = 0;
    float uvx1 = 0;

    interpolate_color = gradient != nullptr;
    const bool retrieve_curve = width_curve != nullptr;
    const bool texture_along = texture_mode == Line2D::LINE_TEXTURE_TILE || texture_mode == Line2D::LINE_TEXTURE_STRETCH;
    // The length pass is skipped when nothing reads it: each division by total_distance below sits
    // behind one of these three conditions.
    const bool distance_required = interpolate_color || retrieve_curve || texture_along;

    if (distance_required) {
        for (int i = 1; i < points.size(); i++) {
            total_distance += points[i].distance_to(points[i - 1]);
        }
        // Caps lengthen the line, so they count towards the total. Points (0, 0) and (100, 0) with
        // width 10 and two round caps give 110, and the last point then sits at 105 / 110 of the
        // way.
        if (is_cap(begin_cap_mode)) {
            total_distance += width * 0.5f * (retrieve_curve ? width_curve->interpolate_baked(0.f) : 1.f);
        }
        if (is_cap(end_cap_mode)) {
            total_distance += width * 0.5f * (retrieve_curve ? width_curve->interpolate_baked(1.f) : 1.f);
        }
    }

    if (interpolate_color) {
        color0 = gradient->get_color(0);
    } else {
        // The only colour pushed without a gradient; the helpers add theirs only when
        // interpolate_color is set.
        colors.push_back(default_color);
    }
    if (retrieve_curve) {
        width_factor = width_curve->interpolate_baked(0.f);
    }

    Vector2 pos_up0 = pos0 + u0 * hw * width_factor;
    Vector2 pos_down0 = pos0 - u0 * hw * width_factor;

    // A box cap has no geometry of its own: the strip simply starts half a width earlier, and the
    // distance already counts that piece.
    if (begin_cap_mode == Line2D::LINE_CAP_BOX) {
        pos_up0 -= f0 * hw * width_factor;
        pos_down0 -= f0 * hw * width_factor;
        current_distance0 = hw * width_factor;
    } else if (begin_cap_mode == Line2D::LINE_CAP_ROUND) {
        if (texture_mode == Line2D::LINE_TEXTURE_TILE) {
            uvx0 = width_factor * 0.5f / tile_aspect;
        } else if (texture_mode == Line2D::LINE_TEXTURE_STRETCH) {
            uvx0 = width * width_factor / total_distance;
        }
        // The sweep of minus half a turn leads from the UP edge to the DOWN edge; the end cap uses
        // plus half a turn, so the two bulge to opposite sides. The rectangle is twice uvx0 wide
        // to put its centre at the coordinate where the strip starts. Tiled with aspect 2 and
        // factor 1, uvx0 is 0.25 and the rectangle runs from 0 to 0.5.
        add_cap_arc(pos0, pos_up0 - pos0, -float(Math_PI), color0, Rect2(0.f, 0.f, uvx0 * 2, 1.f));
        current_distance0 = hw * width_factor;
    }

    start_strip(pos_up0, pos_down0, color0, uvx0);

    // Each inner point closes the segment before it and prepares the start of the next one; with
    // two points the loop does not run.
    for (int i = 1; i < points.size() - 1; i++) {
        const Vector2 pos1 = points[i];
        const Vector2 pos2 = points[i + 1];
        const Vector2 f1 = (pos2 - pos1).normalized();
        const Vector2 u1 = f1.tangent();

        // Names the inner side of the bend, the one the next segment turns towards. A straight
        // continuation gives 0 and counts as DOWN, which does no harm since its edges are parallel
        // and do not cross.
        const Orientation orientation = u0.dot(f1) > 0.f ? UP : DOWN;

        if (distance_required) {
            current_distance0 += pos0.distance_to(pos1);
        }
        if (interpolate_color) {
            color1 = gradient->interpolate(current_distance0 / total_distance);
        }
        if (retrieve_curve) {
            width_factor = width_curve->interpolate_baked(current_distance0 / total_distance);
        }

        Vector2 inner_normal0;
        Vector2 inner_normal1;
        if (orientation == UP) {
            inner_normal0 = u0 * hw * width_factor;
            inner_normal1 = u1 * hw * width_factor;
        } else {
            inner_normal0 = -u0 * hw * width_factor;
            inner_normal1 = -u1 * hw * width_factor;
        }

        Vector2 corner_pos_in;
        // Where the inner edges of both segments meet is the inner corner. For (0, 0), (100, 0),
        // (100, 100) and width 10 they meet at (95, 5), and mirroring that through the middle
        // point gives the outer corner (105, -5).
        const bool crossing = edges_cross(pos0 + inner_normal0, pos1 + inner_normal0, pos1 + inner_normal1,
                                          pos2 + inner_normal1, &corner_pos_in);
        Vector2 corner_pos_out;
        if (crossing) {
            corner_pos_out = 2.f * pos1 - corner_pos_in;
        } else {
            // Without a crossing, as on a straight line or when a segment is too short for the
            // bend, the segment ends square at the point.
            corner_pos_in = pos1 + inner_normal0;
            corner_pos_out = pos1 - inner_normal0;
        }
        Vector2 corner_pos_up;
        Vector2 corner_pos_down;
        if (orientation == UP) {
            corner_pos_up = corner_pos_in;
            corner_pos_down = corner_pos_out;
        } else {
            corner_pos_up = corner_pos_out;
            corner_pos_down = corner_pos_in;
        }

        Line2D::LineJointMode current_joint_mode = joint_mode;
        Vector2 pos_up1;
        Vector2 pos_down1;
        if (crossing) {
            // Compares squares to spare a root. The right angle above has an outer corner at
            // squared distance 50; divided by 25 that is 2, below the 4 of a limit of 2, so the
            // miter stays. With that limit, turns of more than 120 degrees become bevels.
            if (current_joint_mode == Line2D::LINE_JOINT_SHARP &&
                corner_pos_out.distance_squared_to(pos1) / (hw * hw * width_factor * width_factor) >
                        sharp_limit * sharp_limit) {
                current_joint_mode = Line2D::LINE_JOINT_BEVEL;
            }
            if (current_joint_mode == Line2D::LINE_JOINT_SHARP) {
                pos_up1 = corner_pos_up;
                pos_down1 = corner_pos_down;
            } else if (orientation == UP) {
                // Bevel and round (and modes outside the list) keep the inner corner only.
                pos_up1 = corner_pos_up;
                pos_down1 = pos1 - u0 * hw * width_factor;
            } else {
                pos_up1 = pos1 + u0 * hw * width_factor;
                pos_down1 = corner_pos_down;
            }
        } else {
            // Parallel or overshooting inner edges: no miter to draw.
            if (current_joint_mode == Line2D::LINE_JOINT_SHARP) {
                current_joint_mode = Line2D::LINE_JOINT_BEVEL;
            }
            pos_up1 = corner_pos_up;
            pos_down1 = corner_pos_down;
        }

        if (texture_mode == Line2D::LINE_TEXTURE_TILE) {
            uvx1 = current_distance0 / (width * tile_aspect);
        } else if (texture_mode == Line2D::LINE_TEXTURE_STRETCH) {
            uvx1 = current_distance0 / total_distance;
        }

        extend_strip(pos_up1, pos_down1, color1, uvx1);

        // From here on the state describes the next segment; only pos_up0 and pos_down0 still have
        // to be set, depending on the joint.
        color0 = color1;
        u0 = u1;
        f0 = f1;
        pos0 = pos1;

        if (!crossing) {
            pos_up0 = pos1 + u1 * hw * width_factor;
            pos_down0 = pos1 - u1 * hw * width_factor;
        } else if (current_joint_mode != Line2D::LINE_JOINT_SHARP) {
            // The strip goes on from the inner corner already in it: only the outer start is new.
            if (orientation == UP) {
                pos_down0 = pos1 - u1 * hw * width_factor;
            } else {
                pos_up0 = pos1 + u1 * hw * width_factor;
            }
        }

        // Bevel and round geometry lies on the outer side, from the outer vertex just added to the
        // outer start of the next segment.
        if (current_joint_mode == Line2D::LINE_JOINT_BEVEL) {
            add_fan_vertex(orientation == UP ? pos_down0 : pos_up0, orientation);
        } else if (current_joint_mode == Line2D::LINE_JOINT_ROUND) {
            // The signed angle around the point from the outer end of the old segment to the outer
            // start of the new one.
            const Vector2 first = (orientation == UP ? pos_down1 : pos_up1) - pos1;
            const Vector2 last = (orientation == UP ? pos_down0 : pos_up0) - pos1;
            add_joint_arc(pos1, first.angle_to(last), orientation);
        }
        // Has to follow the joint geometry, which hangs on the old pair in last_index; this call
        // replaces that pair and adds no triangles.
        if (!crossing) {
            start_strip(pos_up0, pos_down0, color1, uvx1);
        }
    }

    const Vector2 pos1 = points[points.size() - 1];
    if (distance_required) {
        current_distance0 += pos0.distance_to(pos1);
    }
    // The last colour of the gradient is taken directly, so the end does not depend on rounding in
    // the distance quotient.
    if (interpolate_color) {
        color1 = gradient->get_color(gradient->get_point_count() - 1);
    }
    if (retrieve_curve) {
        width_factor = width_curve->interpolate_baked(1.f);
    }

    Vector2 pos_up1 = pos1 + u0 * hw * width_factor;
    Vector2 pos_down1 = pos1 - u0 * hw * width_factor;
    if (end_cap_mode == Line2D::LINE_CAP_BOX) {
        pos_up1 += f0 * hw * width_factor;
        pos_down1 += f0 * hw * width_factor;
    }

    if (texture_mode == Line2D::LINE_TEXTURE_TILE) {
        uvx1 = current_distance0 / (width * tile_aspect);
    } else if (texture_mode == Line2D::LINE_TEXTURE_STRETCH) {
        uvx1 = current_distance0 / total_distance;
    }

    extend_strip(pos_up1, pos_down1, color1, uvx1);

    // The texture rectangle is centred on the strip's end, and the cap uses its right half. Tiled
    // with aspect 2 and factor 1, it reaches from uvx1 - 0.25 to uvx1 + 0.25.
    if (end_cap_mode == Line2D::LINE_CAP_ROUND) {
        float dist = 0;
        if (texture_mode == Line2D::LINE_TEXTURE_TILE) {
            dist = width_factor / tile_aspect;
        } else if (texture_mode == Line2D::LINE_TEXTURE_STRETCH) {
            dist = width * width_factor / total_distance;
        }
        add_cap_arc(pos1, pos_up1 - pos1, float(Math_PI), color1, Rect2(uvx1 - 0.5f * dist, 0.f, dist, 1.f));
    }
}

void LineBuilder::start_strip(const Vector2 &p_up, const Vector2 &p_down, const Color &p_color, float p_uvx) {
    const int vi = vertices.size();
    vertices.push_back(p_up);
    vertices.push_back(p_down);
    if (interpolate_color) {
        colors.push_back(p_color);
        colors.push_back(p_color);
    }
    // The first coordinate runs along the line, the second across it, from 0 on the UP side to 1
    // on the DOWN side; add_cap_arc() keeps to the same layout.
    if (texture_mode != Line2D::LINE_TEXTURE_NONE) {
        uvs.push_back(Vector2(p_uvx, 0.f));
        uvs.push_back(Vector2(p_uvx, 1.f));
    }
    last_index[UP] = vi;
    last_index[DOWN] = vi + 1;
}

void LineBuilder::extend_strip(const Vector2 &p_up, const Vector2 &p_down, const Color &p_color, float p_uvx) {
    // The indices name vertices that start_strip() appends only afterwards: UP becomes vi and DOWN
    // vi + 1. After the pair 0, 1 this writes the triangles 0, 3, 1 and 0, 2, 3. The old indices
    // have to be read before that call overwrites them.
    const int vi = vertices.size();
    indices.push_back(last_index[UP]);
    indices.push_back(vi + 1);
    indices.push_back(last_index[DOWN]);
    indices.push_back(last_index[UP]);
    indices.push_back(vi);
    indices.push_back(vi + 1);
    start_strip(p_up, p_down, p_color, p_uvx); // the same appends, and the new pair is the strip's end
}

// p_orientation is the side that stays put as the pivot of the fan. The new vertex goes to the
// opposite side and becomes its end, so that repeated calls, and then the next segment, continue
// from it.
void LineBuilder::add_fan_vertex(const Vector2 &p_position, Orientation p_orientation) {
    const int vi = vertices.size();
    const Orientation o = opposite(p_orientation);
    vertices.push_back(p_position);
    if (interpolate_color) {
        // Reads the newest colour, so a colour must already be present; build() ensures this by
        // calling extend_strip() before any joint.
        const Color last = colors[colors.size() - 1];
        colors.push_back(last);
    }
    if (texture_mode != Line2D::LINE_TEXTURE_NONE) {
        const Vector2 uv = uvs[last_index[o]];
        uvs.push_back(uv);
    }
    indices.push_back(last_index[o]);
    indices.push_back(vi);
    indices.push_back(last_index[p_orientation]);
    last_index[o] = vi;
}

void LineBuilder::add_joint_arc(const Vector2 &p_center, float p_angle, Orientation p_orientation) {
    const Orientation o = opposite(p_orientation);
    // The radius and the starting angle come from the outer vertex already in the strip, so the
    // arc needs no start argument and extend_strip() must have run first.
    const Vector2 vbegin = vertices[last_index[o]] - p_center;
    const float radius = vbegin.length();
    float angle_step = step_angle;
    const float steps = Math::abs(p_angle) / angle_step;
    if (p_angle < 0.f) {
        angle_step = -angle_step;
    }
    float t = Math::atan2(vbegin.y, vbegin.x);
    const float end_angle = t + p_angle;
    // At most MAX_ROUND_PRECISION steps per half turn; a NaN angle gives none.
    for (int ti = 0; float(ti) < steps; ti++) {
        add_fan_vertex(p_center + Vector2(Math::cos(t), Math::sin(t)) * radius, p_orientation);
        t += angle_step;
    }
    // Placed at the exact end angle rather than at the sum of the steps, so that the arc ends
    // where the next segment's outer edge begins, even when the angle is no multiple of the step.
    add_fan_vertex(p_center + Vector2(Math::cos(end_angle), Math::sin(end_angle)) * radius, p_orientation);
}

// Builds a fan around a centre vertex of its own and leaves last_index alone, so it can run before
// the strip is started as well as after its end.
void LineBuilder::add_cap_arc(const Vector2 &p_center, const Vector2 &p_start, float p_angle, const Color &p_color,
                              const Rect2 &p_texture_rect) {
    const float radius = p_start.length();
    float angle_step = step_angle;
    const float steps = Math::abs(p_angle) / angle_step;
    if (p_angle < 0.f) {
        angle_step = -angle_step;
    }
    float t = Math::atan2(p_start.y, p_start.x);
    const float end_angle = t + p_angle;
    const bool textured = texture_mode != Line2D::LINE_TEXTURE_NONE;
    const float half_pi = float(Math_PI / 2);
    // Starting at minus a quarter turn gives the second coordinate 0, the UP edge. A negative
    // sweep then passes through the left half of the rectangle, a positive one through the right
    // half, and both end at 1, the DOWN edge.
    float tt_begin = -half_pi; // the texture angle runs over the rectangle's half disc
    const int center_index = vertices.size();

    vertices.push_back(p_center);
    if (interpolate_color) {
        colors.push_back(p_color);
    }
    if (textured) {
        uvs.push_back(p_texture_rect.position + p_texture_rect.size * 0.5f);
    }

    // Declared outside the loop because the number of rim vertices placed is also the number of
    // triangles below.
    int ti = 0;
    for (; float(ti) < steps; ti++) {
        vertices.push_back(p_center + Vector2(Math::cos(t), Math::sin(t)) * radius);
        if (interpolate_color) {
            colors.push_back(p_color);
        }
        if (textured) {
            const Vector2 tsc(Math::cos(tt_begin), Math::sin(tt_begin));
            // Maps the unit circle, -1 to 1 on each axis, onto the rectangle.
            uvs.push_back(p_texture_rect.position + (tsc + Vector2(1.f, 1.f)) * 0.5f * p_texture_rect.size);
            tt_begin += angle_step;
        }
        t += angle_step;
    }

    vertices.push_back(p_center + Vector2(Math::cos(end_angle), Math::sin(end_angle)) * radius);
    if (interpolate_color) {
        colors.push_back(p_color);
    }
    if (textured) {
        const float tt = p_angle - half_pi;
        const Vector2 tsc(Math::cos(tt), Math::sin(tt));
        uvs.push_back(p_texture_rect.position + (tsc + Vector2(1.f, 1.f)) * 0.5f * p_texture_rect.size);
    }

    // The rim has ti + 1 vertices with the closing one, hence ti triangles. A precision of 8 gives
    // 9 rim vertices, center_index + 1 to center_index + 9, and 8 triangles.
    for (int c = 0; c < ti; c++) {
        indices.push_back(center_index);
        indices.push_back(center_index + 1 + c);
        indices.push_back(center_index + 2 + c);
    }
}
