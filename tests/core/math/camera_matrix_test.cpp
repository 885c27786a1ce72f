#include "core/math/camera_matrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

bool same(const CameraMatrix &p_a, const CameraMatrix &p_b, float p_tolerance = 0) {
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            if (!(std::fabs(p_a.matrix[c][r] - p_b.matrix[c][r]) <= p_tolerance)) {
                return false;
            }
        }
    }
    return true;
}

// Column-major product with a homogeneous point.
void apply(const CameraMatrix &p_m, const float p_in[4], float r_out[4]) {
    for (int r = 0; r < 4; r++) {
        r_out[r] = 0;
        for (int c = 0; c < 4; c++) {
            r_out[r] += p_m.matrix[c][r] * p_in[c];
        }
    }
}

} // namespace

TEST(CameraMatrix, StartsAsTheIdentity) {
    CameraMatrix m;
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            EXPECT_EQ(m.matrix[c][r], c == r ? 1 : 0);
        }
    }
}

TEST(CameraMatrix, Perspective) {
    CameraMatrix m;
    m.set_perspective(90, 1, 1, 10);
    EXPECT_NEAR(m.matrix[0][0], 1, 1e-6);
    EXPECT_NEAR(m.matrix[1][1], 1, 1e-6);
    EXPECT_FLOAT_EQ(m.matrix[2][2], -11.0f / 9.0f);
    EXPECT_EQ(m.matrix[2][3], -1);
    EXPECT_FLOAT_EQ(m.matrix[3][2], -20.0f / 9.0f);
    EXPECT_EQ(m.matrix[3][3], 0);
    EXPECT_EQ(m.matrix[0][1], 0);

    // The near plane maps to depth -1 and the far plane to +1.
    const float near_point[4] = {0, 0, -1, 1};
    const float far_point[4] = {0, 0, -10, 1};
    float out[4];
    apply(m, near_point, out);
    EXPECT_NEAR(out[2] / out[3], -1, 1e-6);
    apply(m, far_point, out);
    EXPECT_NEAR(out[2] / out[3], 1, 1e-6);

    CameraMatrix wide;
    wide.set_perspective(60, 2, 0.5f, 100);
    EXPECT_NEAR(wide.matrix[0][0] * 2, wide.matrix[1][1], 1e-6); // x scaled down by the aspect
}

TEST(CameraMatrix, PerspectiveRefusesDegenerateInput) {
    CameraMatrix m;
    m.matrix[0][1] = 7; // a marker: the matrix must stay as it was
    const CameraMatrix before = m;
    m.set_perspective(70, 1, 5, 5);
    EXPECT_TRUE(same(m, before));
    m.set_perspective(70, 0, 1, 5);
    EXPECT_TRUE(same(m, before));
    m.set_perspective(0, 1, 1, 5);
    EXPECT_TRUE(same(m, before));
}

TEST(CameraMatrix, FlippedFieldOfViewIsHorizontal) {
    CameraMatrix flipped, vertical;
    flipped.set_perspective(90, 2, 1, 10, true);
    vertical.set_perspective((float)(2 * std::atan(0.5) * 180 / M_PI), 2, 1, 10);
    EXPECT_TRUE(same(flipped, vertical, 1e-5f));
    EXPECT_NEAR(flipped.matrix[0][0], 1, 1e-5); // 90 degrees across
}

TEST(CameraMatrix, Orthogonal) {
    CameraMatrix m;
    m.set_orthogonal(-2, 4, -1, 1, 1, 11);
    EXPECT_FLOAT_EQ(m.matrix[0][0], 2.0f / 6);
    EXPECT_FLOAT_EQ(m.matrix[3][0], -(2.0f / 6));
    EXPECT_FLOAT_EQ(m.matrix[1][1], 1);
    EXPECT_FLOAT_EQ(m.matrix[3][1], 0);
    EXPECT_FLOAT_EQ(m.matrix[2][2], -0.2f);
    EXPECT_FLOAT_EQ(m.matrix[3][2], -1.2f);
    EXPECT_EQ(m.matrix[3][3], 1);

    // By size: the height, unless flipped, when it is the width.
    CameraMatrix by_height, planes;
    by_height.set_orthogonal(4, 2, 1, 11);
    planes.set_orthogonal(-4, 4, -2, 2, 1, 11);
    EXPECT_TRUE(same(by_height, planes));
    CameraMatrix by_width;
    by_width.set_orthogonal(4, 2, 1, 11, true);
    planes.set_orthogonal(-2, 2, -1, 1, 1, 11);
    EXPECT_TRUE(same(by_width, planes));
}
