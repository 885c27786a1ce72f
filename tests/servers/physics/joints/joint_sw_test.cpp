/*
 * Checks the maths under the joints without a server or a body: two vectors perpendicular to a
 * direction, a fast arc tangent, and the denominator a Jacobian entry computes as it is
 * constructed. Each case passes plain vectors and compares the result with a worked value. A
 * ReportCounter collects the errors raised while it lives, so a zero denominator is checked both
 * by its value and by its report.
 */
#include "servers/physics/joints/joint_sw.h"

#include <gtest/gtest.h>

#include "tests/test_utils/report_counter.h"

namespace {

TEST(JointSWTest, PlaneSpaceGivesTwoPerpendicularUnitVectors) {
    struct Case {
        Vector3 n, p, q;
    };
    // In both rows q is n cross p, which fixes the handedness. A flipped p or q would fail here
    // but pass the length and dot checks below.
    const Case cases[] = {
        {Vector3(0, 0, 1), Vector3(0, -1, 0), Vector3(1, 0, 0)}, // |n.z| above 1/sqrt(2)
        {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)},
    };
    for (const Case &c : cases) {
        Vector3 p, q;
        JointSW::plane_space(c.n, p, q);
        EXPECT_TRUE(p.is_equal_approx(c.p)) << String(p).utf8().get_data();
        EXPECT_TRUE(q.is_equal_approx(c.q)) << String(q).utf8().get_data();
    }
    // Any other direction: both unit and perpendicular to it and to each other.
    const Vector3 n = Vector3(1, 2, 3).normalized();
    Vector3 p, q;
    JointSW::plane_space(n, p, q);
    EXPECT_NEAR(p.length(), 1.0f, 1e-5f);
    EXPECT_NEAR(q.length(), 1.0f, 1e-5f);
    EXPECT_NEAR(p.dot(n), 0.0f, 1e-5f);
    EXPECT_NEAR(q.dot(n), 0.0f, 1e-5f);
    EXPECT_NEAR(p.dot(q), 0.0f, 1e-5f);
}

TEST(JointSWTest, FastArcTangent) {
    EXPECT_FLOAT_EQ(JointSW::atan2_fast(0, 1), 0.0f);
    EXPECT_FLOAT_EQ(JointSW::atan2_fast(1, 0), 1.5707964f);  // c1 - c1 * (-1)
    EXPECT_FLOAT_EQ(JointSW::atan2_fast(0, -1), 3.1415927f); // c2 - c1 * (-1)
    // The result is odd in y. The x values cover both signs and zero, so both formulas above are
    // used.
    for (float x : {-2.0f, -0.3f, 0.0f, 0.7f, 5.0f}) {
        EXPECT_FLOAT_EQ(JointSW::atan2_fast(-0.6f, x), -JointSW::atan2_fast(0.6f, x)) << x;
    }
    // A zero vector (a swing axis left zero) has no angle rather than 0 / 0.
    EXPECT_EQ(JointSW::atan2_fast(0, 0), 0.0f);
}

TEST(JointSWTest, JacobianEntryWithoutMassReportsItsZeroDenominator) {
    struct Case {
        const char *name;
        float inv_mass;
        Vector3 inv_inertia;
        float adiag;
        int reports;
    };
    // Offset (0, 1, 0) along X: the angular term is (rel x axis) = (0, 0, -1) for A and its
    // inertia's z component, the same for B.
    const Case cases[] = {
        {"no mass", 0.0f, Vector3(), 0.0f, 1},
        {"mass and inertia", 0.5f, Vector3(1, 2, 3), 0.5f + 3.0f + 0.5f + 3.0f, 0},
    };
    for (const Case &c : cases) {
        // A fresh counter per case keeps one case's report out of the next count.
        ReportCounter reports;
        const JacobianEntrySW linear(Basis(), Basis(), Vector3(0, 1, 0), Vector3(0, 1, 0), Vector3(1, 0, 0),
                                     c.inv_inertia, c.inv_mass, c.inv_inertia, c.inv_mass);
        EXPECT_FLOAT_EQ(linear.m_Adiag, c.adiag) << c.name;
        ASSERT_EQ(reports.count(), c.reports) << c.name;
        if (c.reports) {
            EXPECT_EQ(reports.last().function, "JacobianEntrySW");
            EXPECT_EQ(reports.last().error, "Condition \"m_Adiag <= real_t(0.0)\" is true.");
            EXPECT_EQ(reports.last().file, "servers/physics/joints/jacobian_entry_sw.cpp");
        }
    }
    ReportCounter reports;
    // This constructor takes no masses: only the inertias along the axis count, here the y
    // components 2 and 5. The linear axis stays zero.
    const JacobianEntrySW angular(Vector3(0, 1, 0), Basis(), Basis(), Vector3(1, 2, 3), Vector3(4, 5, 6));
    EXPECT_FLOAT_EQ(angular.m_Adiag, 2.0f + 5.0f);
    EXPECT_EQ(angular.m_axis, Vector3());
    EXPECT_EQ(reports.count(), 0);
    // The same counter read 0 just above, so the 1 comes from this entry alone.
    const JacobianEntrySW none(Vector3(0, 1, 0), Basis(), Basis(), Vector3(), Vector3());
    EXPECT_EQ(reports.count(), 1);
}

} // namespace
