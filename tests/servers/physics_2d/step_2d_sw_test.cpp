#include "servers/physics_2d/step_2d_sw.h"
#include <vector>

#include "tests/servers/physics_2d/physics_2d_test_fixture.h"

namespace {

// Boxes of side 32 under 9.80665 x 32 units/s^2 (one metre = 32 units) on a wide static floor whose
// top is y = 0, stepped for 10 s of 1/60 s steps with the server's default 8 solver passes. A pile stands when its top box has
// moved less than 1% of the pile's height from where it was placed.
class Step2DSWStackTest : public Physics2DFixture {
protected:
    static constexpr real_t SIDE = 32;

    void SetUp() override {
        Physics2DFixture::SetUp();
        ps->area_set_param(space, Physics2DServer::AREA_PARAM_GRAVITY, 9.80665 * SIDE);
        ps->area_set_param(space, Physics2DServer::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, -1));
        body(Physics2DServer::BODY_MODE_STATIC, box_shape(Vector2(40, 1) * SIDE), Vector2(0, -SIDE));
        box = box_shape(Vector2(SIDE, SIDE) * 0.5);
    }

    // Rows of p_bottom_row, p_bottom_row - 1, ... boxes (or one box per row when p_pyramid is
    // false), 5% of a side apart; returns the top box.
    RID build(int p_rows, bool p_pyramid) {
        RID top;
        for (int row = 0; row < p_rows; row++) {
            const int count = p_pyramid ? p_rows - row : 1;
            for (int i = 0; i < count; i++) {
                const real_t x = (i - (count - 1) * 0.5f) * SIDE * 1.05f;
                top = body(Physics2DServer::BODY_MODE_RIGID, box, Vector2(x, (0.5f + row) * SIDE));
                ps->body_set_param(top, Physics2DServer::BODY_PARAM_FRICTION, 0.6);
                boxes.push_back(top);
            }
        }
        return top;
    }

    // How far the top box has moved after 10 s.
    real_t top_moved_after_ten_seconds(RID p_top) {
        const Vector2 start = position(p_top);
        for (int i = 0; i < 600; i++) {
            frame();
        }
        return position(p_top).distance_to(start);
    }

    RID box;
    std::vector<RID> boxes;
};

TEST_F(Step2DSWStackTest, FiveBoxTowerStands) {
    const RID top = build(5, false);
    EXPECT_LT(top_moved_after_ten_seconds(top), 5 * SIDE * 0.01f);
    EXPECT_TRUE(ps->body_get_state(top, Physics2DServer::BODY_STATE_SLEEPING).operator bool());
}

// The weight of 210 boxes reaches the floor in 8 passes only when the passes sweep the island's
// constraints in a coherent order; in the island fill's order the pyramid slid apart.
TEST_F(Step2DSWStackTest, TwentyRowPyramidStandsAndSleeps) {
    const RID top = build(20, true);
    EXPECT_LT(top_moved_after_ten_seconds(top), 20 * SIDE * 0.01f);
    EXPECT_TRUE(ps->body_get_state(top, Physics2DServer::BODY_STATE_SLEEPING).operator bool());
}

} // namespace
