#include "servers/physics_2d/physics_2d_server_sw.h"

#include <gtest/gtest.h>

#include "tests/servers/physics_2d/physics_2d_test_fixture.h"
#include "tests/test_utils/report_counter.h"

namespace {

using P = Physics2DServer;

class Physics2DServerSWTest : public Physics2DFixture {};

TEST_F(Physics2DServerSWTest, BoxFallsOntoFloorAndRestsOnIt) {
    const RID floor = body(P::BODY_MODE_STATIC, box_shape(Vector2(100, 10)), Vector2(0, -10));
    const RID box = body(P::BODY_MODE_RIGID, box_shape(Vector2(1, 1)), Vector2(0, 5));
    (void)floor;
    for (int i = 0; i < 240; i++) {
        frame();
    }
    // The floor's top is y = 0, the box's half height 1: it rests at y = 1 (within the allowed
    // penetration of 0.3).
    const Vector2 p = position(box);
    EXPECT_NEAR(p.x, 0, 0.01);
    EXPECT_NEAR(p.y, 1, 0.35);
    EXPECT_GT(p.y, 0.6);
}

} // namespace
