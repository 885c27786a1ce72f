#include "servers/physics_2d/body_pair_2d_sw.h"

#include <gtest/gtest.h>

#include "tests/servers/physics_2d/physics_2d_test_fixture.h"

namespace {

using P = Physics2DServer;
using BodyPair2DSWTest = Physics2DFixture;

// Tiles of 64 whose tops are y = 0, with seams at x = 0 (two static bodies) and x = 1000 (two
// shapes of one body, as a tile map builds them). A box of 32 (or a ball of 32), 1 above a seam
// and falling fast, sinks in one step deeper than its half width, by which it overlaps each tile
// sideways: the tiles must hold it on their tops, as a whole floor would, not push it apart
// sideways from both sides at once and let it through. Every speed stays under 64 a step, the
// thickness a step may cross without continuous collision.
TEST_F(BodyPair2DSWTest, AFastBodyLandingOnASeamBetweenTilesStaysOnTop) {
    const RID tile = box_shape(Vector2(32, 32));
    body(P::BODY_MODE_STATIC, tile, Vector2(-32, -32));
    body(P::BODY_MODE_STATIC, tile, Vector2(32, -32));
    const RID map = ps->body_create();
    ps->body_set_mode(map, P::BODY_MODE_STATIC);
    ps->body_add_shape(map, tile, Transform2D(0, Vector2(968, -32)));
    ps->body_add_shape(map, tile, Transform2D(0, Vector2(1032, -32)));
    ps->body_set_space(map, space);

    struct Case {
        float seam;
        bool ball;
        float speed; // a step of 1/60 s carries the body speed / 60 down: 1 to the top, the rest in
    };
    const Case cases[] = {
            {0, false, 1200}, {0, false, 2400}, {0, false, 3600}, {0, true, 2400},
            {1000, false, 1200}, {1000, false, 3600}, {1000, true, 2400},
    };
    const RID box = box_shape(Vector2(16, 16));
    const RID ball = circle_shape(16);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "seam " << c.seam << (c.ball ? " ball" : " box") << " at " << c.speed);
        const RID b = body(P::BODY_MODE_RIGID, c.ball ? ball : box, Vector2(c.seam, 17));
        ps->body_set_state(b, P::BODY_STATE_LINEAR_VELOCITY, Vector2(0, -c.speed));
        for (int i = 0; i < 60; i++) {
            frame();
        }
        // At rest on the tops, sunk at most the allowed penetration (0.3).
        EXPECT_NEAR(position(b).y, 16 - 0.3f, 0.5f);
        EXPECT_NEAR(position(b).x, c.seam, 1.0f);
        ps->free(b);
    }
}

} // namespace
