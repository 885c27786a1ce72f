#include "modules/navigation/rvo_avoidance.h"

#include <cmath>

// Sections: the tree build; the neighbour query; the linear programs; one agent's velocity.

namespace rvo {

namespace {

// Near-parallel and near-zero tests of the linear programs.
constexpr float EPSILON = 0.00001f;

inline float sqr(float p_value) {
    return p_value * p_value;
}

inline bool is_finite(const Vector3 &p_v) {
    return std::isfinite(p_v.x) && std::isfinite(p_v.y) && std::isfinite(p_v.z);
}

// p_v / |p_v|; the caller has checked that |p_v| is not 0.
inline Vector3 unit(const Vector3 &p_v) {
    return p_v / p_v.length();
}

struct Line {
    Vector3 direction;
    Vector3 point;
};

} // namespace

// -- The tree build ------------------------------------------------------------------------------------

void AgentTree::build(const LocalVector<AgentState *> &p_agents) {
    agents = p_agents;
    if (agents.empty()) {
        return;
    }
    nodes.resize(2 * agents.size() - 1);
    build_node(0, agents.size(), 0);
}

void AgentTree::build_node(uint32_t p_begin, uint32_t p_end, uint32_t p_node) {
    Node &node = nodes[p_node];
    node.begin = p_begin;
    node.end = p_end;
    node.box_min = node.box_max = agents[p_begin]->position;
    for (uint32_t i = p_begin + 1; i < p_end; i++) {
        const Vector3 &p = agents[i]->position;
        node.box_max = Vector3(MAX(node.box_max.x, p.x), MAX(node.box_max.y, p.y), MAX(node.box_max.z, p.z));
        node.box_min = Vector3(MIN(node.box_min.x, p.x), MIN(node.box_min.y, p.y), MIN(node.box_min.z, p.z));
    }
    if (p_end - p_begin <= LEAF_SIZE) {
        return;
    }

    const Vector3 extent = node.box_max - node.box_min;
    int axis = 2;
    if (extent.x > extent.y && extent.x > extent.z) {
        axis = 0;
    } else if (extent.y > extent.z) {
        axis = 1;
    }
    const float split = 0.5f * (node.box_max[axis] + node.box_min[axis]);

    uint32_t left = p_begin;
    uint32_t right = p_end;
    while (left < right) {
        while (left < right && agents[left]->position[axis] < split) {
            left++;
        }
        while (right > left && agents[right - 1]->position[axis] >= split) {
            right--;
        }
        if (left < right) {
            SWAP(agents[left], agents[right - 1]);
            left++;
            right--;
        }
    }
    if (left == p_begin) {
        left++; // the left part takes the first agent: both parts must be non-empty
    }

    const uint32_t left_node = p_node + 1;
    const uint32_t right_node = p_node + 2 * (left - p_begin);
    node.left = left_node;
    node.right = right_node; // `node` is not used past the recursion: the vector does not move
    build_node(p_begin, left, left_node);
    build_node(left, p_end, right_node);
}

// -- The neighbour query -------------------------------------------------------------------------------

void AgentTree::compute_neighbors(AgentState &p_agent) const {
    p_agent.neighbors.clear();
    if (p_agent.max_neighbors == 0 || agents.empty()) {
        return;
    }
    float range_sq = sqr(p_agent.neighbor_dist);
    query_node(p_agent, range_sq, 0);
}

namespace {

inline float box_distance_sq(const AgentTree::Node &p_node, const Vector3 &p_point) {
    return sqr(MAX(0.0f, p_node.box_min.x - p_point.x)) + sqr(MAX(0.0f, p_point.x - p_node.box_max.x)) +
           sqr(MAX(0.0f, p_node.box_min.y - p_point.y)) + sqr(MAX(0.0f, p_point.y - p_node.box_max.y)) +
           sqr(MAX(0.0f, p_node.box_min.z - p_point.z)) + sqr(MAX(0.0f, p_point.z - p_node.box_max.z));
}

} // namespace

void AgentTree::query_node(AgentState &p_agent, float &r_range_sq, uint32_t p_node) const {
    const Node &node = nodes[p_node];
    if (node.end - node.begin <= LEAF_SIZE) {
        LocalVector<std::pair<float, const AgentState *>> &list = p_agent.neighbors;
        for (uint32_t i = node.begin; i < node.end; i++) {
            const AgentState *other = agents[i];
            if (other == &p_agent) {
                continue;
            }
            const float dist_sq = p_agent.position.distance_squared_to(other->position);
            if (!(dist_sq < r_range_sq)) {
                continue;
            }
            if (list.size() < p_agent.max_neighbors) {
                list.push_back(std::make_pair(dist_sq, other));
            }
            // Shift farther entries back; when the list was full the farthest one falls off.
            uint32_t at = list.size() - 1;
            while (at != 0 && dist_sq < list[at - 1].first) {
                list[at] = list[at - 1];
                at--;
            }
            list[at] = std::make_pair(dist_sq, other);
            if (list.size() == p_agent.max_neighbors) {
                r_range_sq = list[list.size() - 1].first;
            }
        }
        return;
    }

    const float left_sq = box_distance_sq(nodes[node.left], p_agent.position);
    const float right_sq = box_distance_sq(nodes[node.right], p_agent.position);
    if (left_sq < right_sq) {
        if (left_sq < r_range_sq) {
            query_node(p_agent, r_range_sq, node.left);
        }
        if (right_sq < r_range_sq) {
            query_node(p_agent, r_range_sq, node.right);
        }
        return;
    }
    if (right_sq < r_range_sq) {
        query_node(p_agent, r_range_sq, node.right);
    }
    if (left_sq < r_range_sq) {
        query_node(p_agent, r_range_sq, node.left);
    }
}

// -- The linear programs -------------------------------------------------------------------------------

namespace {

// The best point on the line within the sphere of radius p_radius and the planes before
// p_plane_count; false when there is none.
bool linear_program_1(const LocalVector<Plane> &p_planes, uint32_t p_plane_count, const Line &p_line, float p_radius,
                      const Vector3 &p_opt, bool p_direction_opt, Vector3 &r_result) {
    const float dot = p_line.point.dot(p_line.direction);
    const float discriminant = sqr(dot) + sqr(p_radius) - p_line.point.length_squared();
    if (discriminant < 0.0f) {
        return false; // the line misses the sphere
    }
    const float sqrt_discriminant = std::sqrt(discriminant);
    float t_left = -dot - sqrt_discriminant;
    float t_right = -dot + sqrt_discriminant;

    for (uint32_t i = 0; i < p_plane_count; i++) {
        const float numerator = (p_planes[i].point - p_line.point).dot(p_planes[i].normal);
        const float denominator = p_line.direction.dot(p_planes[i].normal);
        if (sqr(denominator) <= EPSILON) {
            if (numerator > 0.0f) {
                return false; // parallel and outside
            }
            continue;
        }
        const float t = numerator / denominator;
        if (denominator >= 0.0f) {
            t_left = MAX(t_left, t);
        } else {
            t_right = MIN(t_right, t);
        }
        if (t_left > t_right) {
            return false;
        }
    }

    if (p_direction_opt) {
        r_result = p_line.point + p_line.direction * (p_opt.dot(p_line.direction) > 0.0f ? t_right : t_left);
        return true;
    }
    const float t = CLAMP(p_line.direction.dot(p_opt - p_line.point), t_left, t_right);
    r_result = p_line.point + p_line.direction * t;
    return true;
}

// The best point on plane p_plane_no within the sphere and the planes before it.
bool linear_program_2(const LocalVector<Plane> &p_planes, uint32_t p_plane_no, float p_radius, const Vector3 &p_opt,
                      bool p_direction_opt, Vector3 &r_result) {
    const Plane &plane = p_planes[p_plane_no];
    const float plane_dist = plane.point.dot(plane.normal);
    const float plane_dist_sq = sqr(plane_dist);
    const float radius_sq = sqr(p_radius);
    if (plane_dist_sq > radius_sq) {
        return false; // the plane misses the sphere
    }
    const float plane_radius_sq = radius_sq - plane_dist_sq;
    const Vector3 plane_center = plane.normal * plane_dist;

    if (p_direction_opt) {
        const Vector3 plane_opt = p_opt - plane.normal * p_opt.dot(plane.normal);
        const float plane_opt_length_sq = plane_opt.length_squared();
        if (plane_opt_length_sq <= EPSILON) {
            r_result = plane_center;
        } else {
            r_result = plane_center + plane_opt * std::sqrt(plane_radius_sq / plane_opt_length_sq);
        }
    } else {
        r_result = p_opt + plane.normal * (plane.point - p_opt).dot(plane.normal);
        if (r_result.length_squared() > radius_sq) {
            const Vector3 plane_result = r_result - plane_center;
            r_result = plane_center + plane_result * std::sqrt(plane_radius_sq / plane_result.length_squared());
        }
    }

    for (uint32_t i = 0; i < p_plane_no; i++) {
        const Plane &earlier = p_planes[i];
        if (earlier.normal.dot(earlier.point - r_result) <= 0.0f) {
            continue;
        }
        const Vector3 cross = earlier.normal.cross(plane.normal);
        if (cross.length_squared() <= EPSILON) {
            return false; // parallel planes that exclude each other
        }
        Line line;
        line.direction = unit(cross);
        const Vector3 line_normal = line.direction.cross(plane.normal);
        line.point = plane.point +
                     line_normal * (((earlier.point - plane.point).dot(earlier.normal)) / line_normal.dot(earlier.normal));
        if (!linear_program_1(p_planes, i, line, p_radius, p_opt, p_direction_opt, r_result)) {
            return false;
        }
    }
    return true;
}

// Satisfies the planes in order; answers the number of planes, or the first one that failed
// (r_result then holds the best point before it).
uint32_t linear_program_3(const LocalVector<Plane> &p_planes, float p_radius, const Vector3 &p_opt,
                          bool p_direction_opt, Vector3 &r_result) {
    if (p_direction_opt) {
        r_result = p_opt * p_radius;
    } else if (p_opt.length_squared() > sqr(p_radius)) {
        r_result = unit(p_opt) * p_radius;
    } else {
        r_result = p_opt;
    }
    for (uint32_t i = 0; i < p_planes.size(); i++) {
        if (p_planes[i].normal.dot(p_planes[i].point - r_result) <= 0.0f) {
            continue;
        }
        const Vector3 kept = r_result;
        if (!linear_program_2(p_planes, i, p_radius, p_opt, p_direction_opt, r_result)) {
            r_result = kept;
            return i;
        }
    }
    return p_planes.size();
}

// The velocity that violates the planes from p_begin_plane on the least.
void linear_program_4(const LocalVector<Plane> &p_planes, uint32_t p_begin_plane, float p_radius, Vector3 &r_result) {
    // Reused by every agent this thread solves: emptied, never freed.
    static thread_local LocalVector<Plane> projected;
    float distance = 0.0f;
    for (uint32_t i = p_begin_plane; i < p_planes.size(); i++) {
        const Plane &plane = p_planes[i];
        if (plane.normal.dot(plane.point - r_result) <= distance) {
            continue;
        }
        projected.clear();
        for (uint32_t j = 0; j < i; j++) {
            const Plane &earlier = p_planes[j];
            Plane projected_plane;
            const Vector3 cross = earlier.normal.cross(plane.normal);
            if (cross.length_squared() <= EPSILON) {
                if (plane.normal.dot(earlier.normal) > 0.0f) {
                    continue; // same direction
                }
                projected_plane.point = (plane.point + earlier.point) * 0.5f;
            } else {
                const Vector3 line_normal = cross.cross(plane.normal);
                projected_plane.point =
                    plane.point +
                    line_normal * (((earlier.point - plane.point).dot(earlier.normal)) / line_normal.dot(earlier.normal));
            }
            projected_plane.normal = unit(earlier.normal - plane.normal);
            projected.push_back(projected_plane);
        }
        const Vector3 kept = r_result;
        if (linear_program_3(projected, p_radius, plane.normal, true, r_result) < projected.size()) {
            // Fails only by rounding: the result lies in the feasible region of the program.
            r_result = kept;
        }
        distance = plane.normal.dot(plane.point - r_result);
    }
}

// The unit direction in which to leave when the relative velocity sits exactly on the axis of the
// obstacle (head-on, or coincident without relative motion), where the nearest way out is no
// single direction. A sideways direction, the opposite one for the other agent, so that the two
// pass each other instead of both standing still.
Vector3 sidestep_normal(const Vector3 &p_relative_position, const AgentState *p_self, const AgentState *p_other) {
    Vector3 side = p_relative_position.cross(Vector3(0, 1, 0));
    if (side.length_squared() > 0.0f) {
        return unit(side);
    }
    side = p_relative_position.cross(Vector3(1, 0, 0));
    if (side.length_squared() > 0.0f) {
        return unit(side);
    }
    return Vector3(p_self < p_other ? 1.0f : -1.0f, 0, 0); // coincident: split them along x
}

} // namespace

// -- One agent's velocity ------------------------------------------------------------------------------

void AgentState::compute_new_velocity(const AgentTree &p_tree, float p_delta) {
    p_tree.compute_neighbors(*this);
    constraint_planes.clear();

    // A horizon of 0 (or less, or NaN) leaves no time to look ahead: only agents that already
    // overlap constrain the velocity. Likewise an overlap cannot be resolved in a step of no length.
    const bool has_horizon = time_horizon > 0.0f;
    const float inv_time_horizon = has_horizon ? 1.0f / time_horizon : 0.0f;
    const bool has_step = p_delta > 0.0f && std::isfinite(1.0f / p_delta);
    const float inv_time_step = has_step ? 1.0f / p_delta : 0.0f;

    for (uint32_t i = 0; i < neighbors.size(); i++) {
        const AgentState *other = neighbors[i].second;
        Vector3 relative_position = other->position - position;
        Vector3 relative_velocity = velocity - other->velocity;
        const float combined_radius = radius + other->radius;
        if (ignore_y) {
            if (Math::abs(relative_position.y) > combined_radius * 2.0f) {
                continue;
            }
            relative_position.y = 0.0f;
            relative_velocity.y = 0.0f;
        }
        const float dist_sq = relative_position.length_squared();
        const float combined_radius_sq = sqr(combined_radius);

        Vector3 w;
        float w_length = 0.0f;
        float boundary = 0.0f; // how far the boundary lies from the relative velocity along the normal
        if (dist_sq > combined_radius_sq) {
            if (!has_horizon) {
                continue;
            }
            w = relative_velocity - relative_position * inv_time_horizon;
            const float w_length_sq = w.length_squared();
            const float dot = w.dot(relative_position);
            if (dot < 0.0f && sqr(dot) > combined_radius_sq * w_length_sq) {
                // Nearest to the cut-off sphere.
                w_length = std::sqrt(w_length_sq);
                boundary = combined_radius * inv_time_horizon - w_length;
            } else {
                // Nearest to the cone's side.
                const float a = dist_sq;
                const float b = relative_position.dot(relative_velocity);
                const float c = relative_velocity.length_squared() -
                                relative_position.cross(relative_velocity).length_squared() /
                                    (dist_sq - combined_radius_sq);
                // Rounding can take the discriminant of a grazing velocity just below 0.
                const float t = (b + std::sqrt(MAX(0.0f, sqr(b) - a * c))) / a;
                w = relative_velocity - relative_position * t;
                w_length = w.length();
                boundary = combined_radius * t - w_length;
            }
        } else {
            if (!has_step) {
                continue;
            }
            // Already overlapping: leave the overlap within this step.
            w = relative_velocity - relative_position * inv_time_step;
            w_length = w.length();
            boundary = combined_radius * inv_time_step - w_length;
        }

        Plane plane;
        plane.normal = w_length > 0.0f ? w / w_length : sidestep_normal(relative_position, this, other);
        plane.point = velocity + plane.normal * (0.5f * boundary); // half the avoidance is this agent's
        constraint_planes.push_back(plane);
    }

    const uint32_t plane_fail = linear_program_3(constraint_planes, max_speed, target_velocity, false, computed_velocity);
    if (plane_fail < constraint_planes.size()) {
        linear_program_4(constraint_planes, plane_fail, max_speed, computed_velocity);
    }
    if (ignore_y) {
        computed_velocity.y = target_velocity.y;
    }
    if (!is_finite(computed_velocity)) {
        computed_velocity = Vector3(); // bad input (a NaN position or speed, say): stand still
    }
}

} // namespace rvo
