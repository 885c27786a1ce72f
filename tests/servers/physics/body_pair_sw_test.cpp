#include "servers/physics/body_pair_sw.h"

#include <gtest/gtest.h>

#include "servers/physics/shape_sw.h"
#include "servers/physics/space_sw.h"

namespace {

// A box that counts how often the separating-axis test projects it: one projection per tested
// axis, so the count tells how many axes a test needed.
class CountingBoxShapeSW : public BoxShapeSW {
public:
    mutable int projections = 0;
    void project_range(const Vector3 &p_normal, const Transform &p_transform, float &r_min,
                       float &r_max) const override {
        projections++;
        BoxShapeSW::project_range(p_normal, p_transform, r_min, r_max);
    }
};

// A static unit box (half extents 1) at the origin and a rigid one beside it along z. The pairs
// are made by hand and never stepped, so only their own setup runs.
class BodyPairSWTest : public testing::Test {
protected:
    SpaceSW space;
    CountingBoxShapeSW box;
    BodySW wall;
    BodySW block;

    void SetUp() override {
        box.set_data(Vector3(1, 1, 1));
        wall.set_mode(PhysicsServer::BODY_MODE_STATIC);
        wall.add_shape(&box);
        wall.set_space(&space);
        block.add_shape(&box);
        block.set_space(&space);
        place_block(1.99f); // 0.01 deep
    }
    void TearDown() override {
        wall.set_space(nullptr);
        block.set_space(nullptr);
        wall.remove_shape(&box);
        block.remove_shape(&box);
    }
    void place_block(float p_z) { block.set_state(PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(0, 0, p_z))); }
};

TEST_F(BodyPairSWTest, KeepsTheAxisOfCollisionAndTriesItFirstAfterASeparation) {
    BodyPairSW pair(&wall, 0, &block, 0);
    EXPECT_EQ(pair.get_separating_axis(), Vector3());

    ASSERT_TRUE(pair.setup(1.0f / 60.0f));
    const Vector3 axis = pair.get_separating_axis();
    EXPECT_NEAR(Math::abs(axis.z), 1.0f, 1e-5f);
    EXPECT_NEAR(axis.x, 0.0f, 1e-5f);
    EXPECT_NEAR(axis.y, 0.0f, 1e-5f);

    // Resting: the next step finds the same axis again.
    ASSERT_TRUE(pair.setup(1.0f / 60.0f));
    EXPECT_EQ(pair.get_separating_axis(), axis);

    // Drawn 0.5 apart along z: the kept axis alone separates them (both boxes projected once), and
    // a separation does not overwrite it.
    place_block(2.5f);
    box.projections = 0;
    EXPECT_FALSE(pair.setup(1.0f / 60.0f));
    EXPECT_FALSE(pair.is_colliding());
    EXPECT_EQ(box.projections, 2);
    EXPECT_EQ(pair.get_separating_axis(), axis);

    // A pair with nothing kept walks the wall's face axes x and y (both overlap) before z.
    BodyPairSW fresh(&wall, 0, &block, 0);
    box.projections = 0;
    EXPECT_FALSE(fresh.setup(1.0f / 60.0f));
    EXPECT_EQ(box.projections, 6);
    EXPECT_EQ(fresh.get_separating_axis(), Vector3());

    // Back in contact: the contacts are the kept axis's again, and the pair collides.
    place_block(1.99f);
    ASSERT_TRUE(pair.setup(1.0f / 60.0f));
    EXPECT_EQ(pair.get_contact_count(), 4);
    EXPECT_EQ(pair.get_separating_axis(), axis);
}

} // namespace
