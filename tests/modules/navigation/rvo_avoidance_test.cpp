#include "modules/navigation/rvo_avoidance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A few agents that all see each other, solved one after the other.
struct Crowd {
    std::vector<rvo::AgentState> agents;
    rvo::AgentTree tree;

    rvo::AgentState &add(const Vector3 &p_position, const Vector3 &p_velocity, float p_radius = 0.5f) {
        rvo::AgentState agent;
        agent.position = p_position;
        agent.velocity = p_velocity;
        agent.target_velocity = p_velocity;
        agent.radius = p_radius;
        agent.max_speed = 2.0f;
        agent.neighbor_dist = 10.0f;
        agent.max_neighbors = 10;
        agent.time_horizon = 4.0f;
        agents.push_back(agent);
        return agents.back();
    }
    void solve(float p_delta = 0.1f) {
        LocalVector<rvo::AgentState *> list;
        for (rvo::AgentState &agent : agents) {
            list.push_back(&agent);
        }
        tree.build(list);
        for (rvo::AgentState &agent : agents) {
            agent.compute_new_velocity(tree, p_delta);
        }
    }
};

void expect_vector(const Vector3 &p_actual, const Vector3 &p_expected) {
    EXPECT_NEAR(p_actual.x, p_expected.x, 1e-6);
    EXPECT_NEAR(p_actual.y, p_expected.y, 1e-6);
    EXPECT_NEAR(p_actual.z, p_expected.z, 1e-6);
}

bool is_finite(const Vector3 &p_v) {
    return std::isfinite(p_v.x) && std::isfinite(p_v.y) && std::isfinite(p_v.z);
}

} // namespace

TEST(RvoAvoidance, AloneTheTargetIsKeptWithinTheMaximumSpeed) {
    Crowd crowd;
    crowd.add(Vector3(), Vector3()).target_velocity = Vector3(3, 0, 4);
    crowd.agents[0].max_speed = 1.0f;
    crowd.solve();
    expect_vector(crowd.agents[0].computed_velocity, Vector3(0.6f, 0, 0.8f));
    EXPECT_TRUE(crowd.agents[0].neighbors.empty());
    EXPECT_TRUE(crowd.agents[0].constraint_planes.empty());
}

TEST(RvoAvoidance, NoNeighboursWhenNoneAreAllowed) {
    Crowd crowd;
    crowd.add(Vector3(-2, 0, 0), Vector3(1, 0, 0)).max_neighbors = 0;
    crowd.add(Vector3(2, 0, 0), Vector3(-1, 0, 0));
    crowd.solve();
    EXPECT_TRUE(crowd.agents[0].neighbors.empty());
    expect_vector(crowd.agents[0].computed_velocity, Vector3(1, 0, 0));
    EXPECT_EQ(crowd.agents[1].neighbors.size(), 1u);
}

// Exactly head-on the relative velocity lies on the axis of the cone (w = 0): the nearest way out
// is no single direction, and the plain formula divides 0 by 0. Each agent sidesteps to its own
// right instead. For A: p = (4, 0, 0), v = (2, 0, 0), r = 1, t = 0.5, u = r·t·n = 0.5·(0, 0, 1);
// the plane z >= 0.25 moves the target (1, 0, 0) to (1, 0, 0.25). B mirrors it.
TEST(RvoAvoidance, HeadOnAgentsStepAsideToOppositeSides) {
    Crowd crowd;
    crowd.add(Vector3(-2, 0, 0), Vector3(1, 0, 0));
    crowd.add(Vector3(2, 0, 0), Vector3(-1, 0, 0));
    crowd.solve();
    ASSERT_EQ(crowd.agents[0].constraint_planes.size(), 1u);
    expect_vector(crowd.agents[0].constraint_planes[0].normal, Vector3(0, 0, 1));
    expect_vector(crowd.agents[0].computed_velocity, Vector3(1, 0, 0.25f));
    expect_vector(crowd.agents[1].computed_velocity, Vector3(-1, 0, -0.25f));
}

// Off the axis: A at the origin, B at (4, 0, 0.5) coming straight along x. p = (4, 0, 0.5),
// v = (2, 0, 0): w = v - p/4 points along p, so the cone's side is nearest: a = 16.25, b = 8,
// c = 4 - 1/15.25, t = (b + sqrt(b² - ac))/a = 0.508066, w = v - t·p, n = w/|w| =
// (-0.125996, 0, -0.992031), u = (t - |w|)·n; half of it moves the target (1, 0, 0) onto the plane
// at (0.984125, 0, -0.124992), away from B's side.
TEST(RvoAvoidance, AConeConstraintIsMet) {
    Crowd crowd;
    crowd.add(Vector3(0, 0, 0), Vector3(1, 0, 0));
    crowd.add(Vector3(4, 0, 0.5f), Vector3(-1, 0, 0));
    crowd.solve();
    const rvo::AgentState &a = crowd.agents[0];
    ASSERT_EQ(a.constraint_planes.size(), 1u);
    const rvo::Plane &plane = a.constraint_planes[0];
    EXPECT_NEAR(plane.normal.x, -0.125996, 1e-5);
    EXPECT_NEAR(plane.normal.z, -0.992031, 1e-5);
    EXPECT_NEAR(a.computed_velocity.x, 0.984125, 1e-5);
    EXPECT_EQ(a.computed_velocity.y, 0.0f);
    EXPECT_NEAR(a.computed_velocity.z, -0.124992, 1e-5);
}

// Overlapping agents leave the overlap within the step: 1/Δt, not 1/time_horizon. A at the origin
// and B at (0.5, 0, 0), both still, r = 1, Δt = 0.1: w = -p/Δt = (-5, 0, 0), n = (-1, 0, 0),
// u = (r/Δt - |w|)·n = (-5, 0, 0); the plane x <= -2.5 takes the target 0 to (-2.5, 0, 0).
TEST(RvoAvoidance, OverlappingAgentsSeparateWithinTheStep) {
    Crowd crowd;
    crowd.add(Vector3(0, 0, 0), Vector3()).max_speed = 5.0f;
    crowd.add(Vector3(0.5f, 0, 0), Vector3()).max_speed = 5.0f;
    crowd.solve(0.1f);
    expect_vector(crowd.agents[0].computed_velocity, Vector3(-2.5f, 0, 0));
    expect_vector(crowd.agents[1].computed_velocity, Vector3(2.5f, 0, 0));
}

TEST(RvoAvoidance, IgnoringHeight) {
    // More than twice the combined radius apart in height: they do not see each other.
    Crowd apart;
    apart.add(Vector3(-2, 0, 0), Vector3(1, 0, 0)).ignore_y = true;
    apart.add(Vector3(2, 2.5f, 0), Vector3(-1, 0, 0)).ignore_y = true;
    apart.solve();
    expect_vector(apart.agents[0].computed_velocity, Vector3(1, 0, 0));

    // Closer in height: they avoid in the plane, as if level, keeping the target's vertical speed.
    Crowd near;
    near.add(Vector3(-2, 0, 0), Vector3(1, 0, 0)).ignore_y = true;
    near.add(Vector3(2, 1.5f, 0), Vector3(-1, 0, 0)).ignore_y = true;
    near.agents[0].target_velocity.y = 0.5f;
    near.solve();
    expect_vector(near.agents[0].computed_velocity, Vector3(1, 0.5f, 0.25f));
    expect_vector(near.agents[1].computed_velocity, Vector3(-1, 0, -0.25f));
}

// The cases whose plain formulas divide by zero or take 0/0: every velocity stays finite.
TEST(RvoAvoidance, DegenerateInputsGiveFiniteVelocities) {
    {
        // No horizon: an agent that does not overlap constrains nothing.
        Crowd crowd;
        crowd.add(Vector3(-2, 0, 0), Vector3(1, 0, 0)).time_horizon = 0.0f;
        crowd.add(Vector3(2, 0, 0), Vector3(-1, 0, 0)).time_horizon = 0.0f;
        crowd.solve();
        expect_vector(crowd.agents[0].computed_velocity, Vector3(1, 0, 0));
        expect_vector(crowd.agents[1].computed_velocity, Vector3(-1, 0, 0));
    }
    {
        // Coincident and still: pushed apart along x, one each way, r/Δt = 10 → 5 each.
        Crowd crowd;
        crowd.add(Vector3(1, 0, 1), Vector3()).max_speed = 10.0f;
        crowd.add(Vector3(1, 0, 1), Vector3()).max_speed = 10.0f;
        crowd.solve(0.1f);
        const Vector3 a = crowd.agents[0].computed_velocity;
        const Vector3 b = crowd.agents[1].computed_velocity;
        EXPECT_NEAR(std::fabs(a.x), 5.0, 1e-5);
        EXPECT_FLOAT_EQ(a.x, -b.x);
        EXPECT_EQ(a.y, 0.0f);
        EXPECT_EQ(a.z, 0.0f);
    }
    {
        // Overlapping in a step of no length: no plane can be made; the target is kept.
        Crowd crowd;
        crowd.add(Vector3(0, 0, 0), Vector3(1, 0, 0));
        crowd.add(Vector3(0.5f, 0, 0), Vector3(-1, 0, 0));
        crowd.solve(0.0f);
        expect_vector(crowd.agents[0].computed_velocity, Vector3(1, 0, 0));
    }
    {
        // A NaN velocity poisons the planes of both: the neighbour's plane is never met by
        // comparison, and the agent itself stands still rather than report NaN.
        Crowd crowd;
        crowd.add(Vector3(0, 0, 0), Vector3(1, 0, 0));
        crowd.add(Vector3(1, 0, 0.5f), Vector3(NAN, 0, 0));
        crowd.solve();
        for (const rvo::AgentState &agent : crowd.agents) {
            EXPECT_TRUE(is_finite(agent.computed_velocity));
        }
        expect_vector(crowd.agents[1].computed_velocity, Vector3());
    }
}

// Many agents around one point of a plane overconstrain it: the fallback program still finds a
// finite velocity within the maximum speed.
TEST(RvoAvoidance, AnOverconstrainedAgentGetsTheLeastBadVelocity) {
    Crowd crowd;
    crowd.add(Vector3(0, 0, 0), Vector3()).target_velocity = Vector3(1, 0, 0);
    for (int k = 0; k < 8; k++) {
        const float angle = float(k) * float(Math_PI) / 4.0f;
        const Vector3 at(std::cos(angle) * 1.2f, 0, std::sin(angle) * 1.2f);
        crowd.add(at, -at); // all heading for the middle
    }
    crowd.solve();
    const rvo::AgentState &middle = crowd.agents[0];
    EXPECT_EQ(middle.constraint_planes.size(), 8u);
    EXPECT_TRUE(is_finite(middle.computed_velocity));
    EXPECT_LE(middle.computed_velocity.length(), 2.0f + 1e-5f);
}

TEST(RvoAgentTree, TenAgentsMakeALeafElevenASplit) {
    std::vector<rvo::AgentState> agents(11);
    for (size_t i = 0; i < agents.size(); i++) {
        agents[i].position = Vector3(float(i), 0, 0);
    }
    LocalVector<rvo::AgentState *> list;
    for (size_t i = 0; i < 10; i++) {
        list.push_back(&agents[i]);
    }
    rvo::AgentTree tree;
    tree.build(list);
    EXPECT_EQ(tree.get_nodes().size(), 19u);
    EXPECT_EQ(tree.get_nodes()[0].end - tree.get_nodes()[0].begin, 10u);

    list.push_back(&agents[10]);
    tree.build(list);
    ASSERT_EQ(tree.get_nodes().size(), 21u);
    const rvo::AgentTree::Node &root = tree.get_nodes()[0];
    EXPECT_EQ(root.left, 1u);
    // Split at x = 5 along x (the only extent): 0..4 left, 5..10 right, right child at 1 + 2·5 - 1.
    const rvo::AgentTree::Node &left = tree.get_nodes()[root.left];
    const rvo::AgentTree::Node &right = tree.get_nodes()[root.right];
    EXPECT_EQ(root.right, 10u);
    EXPECT_EQ(left.end - left.begin, 5u);
    EXPECT_EQ(right.end - right.begin, 6u);
    EXPECT_EQ(left.box_max.x, 4.0f);
    EXPECT_EQ(right.box_min.x, 5.0f);
}

// The tree's answer is the brute-force one: the nearest max_neighbors within range, nearest first.
TEST(RvoAgentTree, NeighboursAreTheNearestInRange) {
    std::vector<rvo::AgentState> agents(300);
    uint32_t seed = 7;
    const auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24) * 40.0f;
    };
    LocalVector<rvo::AgentState *> list;
    for (rvo::AgentState &agent : agents) {
        agent.position = Vector3(next(), next() * 0.1f, next());
        agent.neighbor_dist = 6.0f;
        agent.max_neighbors = 7;
        list.push_back(&agent);
    }
    rvo::AgentTree tree;
    tree.build(list);
    for (size_t i = 0; i < agents.size(); i++) {
        rvo::AgentState &agent = agents[i];
        tree.compute_neighbors(agent);
        std::vector<float> expected;
        for (size_t j = 0; j < agents.size(); j++) {
            const float d = agent.position.distance_squared_to(agents[j].position);
            if (j != i && d < 36.0f) {
                expected.push_back(d);
            }
        }
        std::sort(expected.begin(), expected.end());
        expected.resize(std::min<size_t>(expected.size(), 7));
        ASSERT_EQ(agent.neighbors.size(), expected.size()) << i;
        for (size_t k = 0; k < expected.size(); k++) {
            EXPECT_EQ(agent.neighbors[k].first, expected[k]) << i;
        }
    }
}
