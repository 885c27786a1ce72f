#ifndef VEXEL_RVO_AVOIDANCE_H
#define VEXEL_RVO_AVOIDANCE_H

// Reciprocal collision avoidance in 3D: every neighbour within range gives one half-space of
// allowed velocities, and a chain of small linear programs picks the allowed velocity nearest to
// the wanted one within the maximum speed. Each agent takes half of the avoidance, trusting the
// other to take the other half.
//
// The neighbour search runs on a k-d tree over the positions of the map's agents as they were at
// its last build; the search itself compares current positions.

#include <utility>

#include "core/math/vector3.h"
#include "core/templates/local_vector.h"

namespace rvo {

// The velocities v with normal · (v - point) >= 0 are allowed. `normal` has unit length.
struct Plane {
    Vector3 point;
    Vector3 normal;
};

class AgentTree;

// What the tree and the solver read and write of one agent.
struct AgentState {
    Vector3 computed_velocity; // the solver's last result; always finite
    Vector3 position;
    Vector3 target_velocity; // the velocity the agent would like to have
    Vector3 velocity;        // its current velocity
    uint64_t max_neighbors = 0; // a negative count from a caller wraps to "no limit"
    float max_speed = 0.0f;
    float neighbor_dist = 0.0f; // largest centre distance at which another agent counts
    float radius = 0.0f;
    float time_horizon = 0.0f; // seconds ahead in which collisions are avoided; <= 0: only overlaps
    LocalVector<std::pair<float, const AgentState *>> neighbors; // ascending squared distance
    LocalVector<Plane> constraint_planes;                        // rebuilt every step
    bool ignore_y = false; // avoid in the horizontal plane only, keeping the target's height speed

    // The new `computed_velocity` from the neighbours found in p_tree, for a step of p_delta
    // seconds. Reads the neighbours' position, velocity and radius; writes only this record.
    void compute_new_velocity(const AgentTree &p_tree, float p_delta);
};

// A k-d tree over a map's agents. Leaves hold at most LEAF_SIZE agents.
class AgentTree {
public:
    static constexpr uint32_t LEAF_SIZE = 10;

    struct Node {
        uint32_t begin = 0; // positions in `agents`, end exclusive
        uint32_t end = 0;
        uint32_t left = 0; // children's node positions; inner nodes only
        uint32_t right = 0;
        Vector3 box_max;
        Vector3 box_min;
    };

private:
    LocalVector<AgentState *> agents; // reordered by the build
    LocalVector<Node> nodes;          // 2m - 1 for m agents

    void build_node(uint32_t p_begin, uint32_t p_end, uint32_t p_node);
    void query_node(AgentState &p_agent, float &r_range_sq, uint32_t p_node) const;

public:
    // Rebuilds over the given agents, in that order.
    void build(const LocalVector<AgentState *> &p_agents);
    // Fills p_agent.neighbors: the nearest max_neighbors agents other than itself within
    // neighbor_dist, nearest first.
    void compute_neighbors(AgentState &p_agent) const;

    const LocalVector<AgentState *> &get_agents() const { return agents; }
    const LocalVector<Node> &get_nodes() const { return nodes; }
};

} // namespace rvo

#endif // VEXEL_RVO_AVOIDANCE_H
