#include "servers/audio/effects/audio_fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(AudioFftTest, SmallSizesAndAnImpulse) {
    // One point: nothing to do.
    std::vector<float> one = {3.0f, -2.0f};
    fft_in_place(one.data(), 1, -1);
    EXPECT_EQ(one, (std::vector<float>{3.0f, -2.0f}));

    // Two points: one butterfly, (a, b) -> (a + b, a - b) in either direction.
    for (int sign : {-1, 1}) {
        std::vector<float> two = {1.0f, 2.0f, 5.0f, -1.0f};
        fft_in_place(two.data(), 2, sign);
        EXPECT_EQ(two, (std::vector<float>{6.0f, 1.0f, -4.0f, 3.0f})) << sign;
    }

    // A unit impulse at index 0 has every bin at (1, 0).
    std::vector<float> impulse(2 * 16, 0.0f);
    impulse[0] = 1.0f;
    fft_in_place(impulse.data(), 16, -1);
    for (int k = 0; k < 16; k++) {
        EXPECT_FLOAT_EQ(impulse[2 * k], 1.0f) << k;
        EXPECT_FLOAT_EQ(impulse[2 * k + 1], 0.0f) << k;
    }
}

TEST(AudioFftTest, ACosineLandsInItsTwoBinsAndTheInverseScalesByN) {
    const int n = 64;
    std::vector<float> data(2 * n);
    std::vector<float> input(2 * n);
    for (int k = 0; k < n; k++) {
        input[2 * k] = (float)cos(2.0 * M_PI * 5.0 * k / n);
        input[2 * k + 1] = (float)sin(0.3 * k); // a non-zero imaginary part for the round trip
    }
    for (int k = 0; k < n; k++) {
        data[2 * k] = input[2 * k];
        data[2 * k + 1] = 0.0f;
    }
    fft_in_place(data.data(), n, -1);
    for (int k = 0; k < n; k++) {
        const float magnitude = std::hypot(data[2 * k], data[2 * k + 1]);
        const float expected = (k == 5 || k == n - 5) ? n / 2.0f : 0.0f;
        EXPECT_NEAR(magnitude, expected, 1e-3f) << k;
    }

    // The sign of the forward transform: X[1] of e^(2 pi i k / N) is N, not 0.
    std::vector<float> rotation(2 * n);
    for (int k = 0; k < n; k++) {
        rotation[2 * k] = (float)cos(2.0 * M_PI * k / n);
        rotation[2 * k + 1] = (float)sin(2.0 * M_PI * k / n);
    }
    fft_in_place(rotation.data(), n, -1);
    EXPECT_NEAR(rotation[2], (float)n, 1e-3f);
    EXPECT_NEAR(rotation[2 * (n - 1)], 0.0f, 1e-3f);

    data = input;
    fft_in_place(data.data(), n, -1);
    fft_in_place(data.data(), n, 1);
    for (int i = 0; i < 2 * n; i++) {
        EXPECT_NEAR(data[i], n * input[i], 1e-3f) << i;
    }
}

} // namespace
