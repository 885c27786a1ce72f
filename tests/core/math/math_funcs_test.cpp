/*
 * Pins the exact results of the scalar math helpers and of the shared random generator.
 * Math::rand, randf and rand_range advance one global generator, so their tests run in a fixture
 * that resets it before and restores it after each test. The other tests are mostly tables or
 * single calls at the edges: zero, negative, NaN, infinite and out-of-range input. Where a helper
 * reports an error or warning, a ReportCounter created before the call collects it.
 */
#include "core/math/math_funcs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/test_utils/report_counter.h"

namespace {

// Puts the shared generator back where an unseeded process starts, and restores it afterwards.
class SharedGeneratorTest : public testing::Test {
protected:
    PCG32Generator saved;
    void SetUp() override {
        saved = Math::shared_generator;
        Math::shared_generator = PCG32Generator();
    }
    void TearDown() override { Math::shared_generator = saved; }

    // Each draw advances the shared generator, so a second call continues the sequence unless the
    // generator is seeded in between.
    static std::vector<uint32_t> draws(int p_count) {
        std::vector<uint32_t> out;
        for (int i = 0; i < p_count; i++) {
            out.push_back(Math::rand());
        }
        return out;
    }
};

} // namespace

TEST_F(SharedGeneratorTest, UnseededSequenceIsFixed) {
    // The static start values are those that seeding with the default seed gives.
    PCG32Generator seeded;
    seeded.seed_with(PCG32Generator::DEFAULT_SEED);
    EXPECT_EQ(seeded.state, Math::shared_generator.state);
    EXPECT_EQ(seeded.inc, Math::shared_generator.inc);

    EXPECT_EQ(draws(3), (std::vector<uint32_t>{3161026589u, 2668139190u, 4134715227u}));
}

TEST_F(SharedGeneratorTest, SeedRestartsTheSequence) {
    Math::seed(0);
    EXPECT_EQ(draws(3), (std::vector<uint32_t>{881477183u, 1327520283u, 692503688u}));
    Math::seed(12345);
    EXPECT_EQ(Math::shared_generator.seed, 12345u);
    EXPECT_EQ(draws(3), (std::vector<uint32_t>{1321476956u, 17539747u, 3348728241u}));
    // The stream must survive a reseed, since the values drawn depend on it as well as on the
    // seed.
    EXPECT_EQ(Math::shared_generator.stream, PCG32Generator::DEFAULT_STREAM); // seeding keeps the stream
}

TEST_F(SharedGeneratorTest, RandSeedUsesAThrowawayGenerator) {
    const uint64_t state = Math::shared_generator.state;
    uint64_t seed = 0;
    // The seed is both input and output: seed 0 gives the same first value as Math::seed(0), and
    // the variable is then overwritten so that the next call can continue from it.
    EXPECT_EQ(Math::rand_seed(&seed), 881477183u);
    EXPECT_EQ(seed, 10116158231463745938ull);
    seed = 1;
    EXPECT_EQ(Math::rand_from_seed(&seed), 1811587497u);
    EXPECT_EQ(seed, 16480294455310538943ull);
    EXPECT_EQ(Math::shared_generator.state, state);
}

TEST_F(SharedGeneratorTest, RandfReachesOneAtTheTop) {
    // A state whose draw is 0xFFFFFFFF: rounded to single precision it becomes 2^32.
    Math::shared_generator.state = (1ull << 59) - (1ull << 41);
    EXPECT_EQ(Math::randf(), 1.0f);
    for (int i = 0; i < 1000; i++) {
        const float f = Math::randf();
        EXPECT_GE(f, 0.0f);
        EXPECT_LE(f, 1.0f);
    }
}

TEST_F(SharedGeneratorTest, RandRangeDrawsOneOrThree) {
    Math::shared_generator.state = 0; // the draw of state 0 is 0
    EXPECT_EQ(Math::rand_range(2.5, 7.0), 2.5);
    // The step multiplies the state by a constant and adds inc, so from state 0 a single step
    // leaves exactly inc.
    EXPECT_EQ(Math::shared_generator.state, Math::shared_generator.inc); // one draw only

    Math::shared_generator = PCG32Generator();
    const double v = Math::rand_range(-1.0, 1.0);
    EXPECT_GE(v, -1.0);
    EXPECT_LE(v, 1.0);
    // A second generator with the same start is advanced three times. Equal states prove how many
    // draws an ordinary call takes, which matters to code that relies on a repeatable sequence.
    PCG32Generator three;
    three.rand();
    three.rand();
    three.rand();
    EXPECT_EQ(Math::shared_generator.state, three.state);

    EXPECT_EQ(Math::rand_range(4.0, 4.0), 4.0);
}

TEST(MathFuncs, StepDecimals) {
    struct Case {
        double step;
        int decimals;
    };
    // The result is the place of the first non-zero fractional digit, not the number of digits
    // needed to print the step: 0.25 gives 1 and 1.05 gives 2. The sign does not matter, and a
    // fraction too small to be counted, such as 1e-11, gives 0.
    const Case cases[] = {
        {1.0, 0},     {0.5, 1},   {0.25, 1}, {0.01, 2}, {1.05, 2},
        {0.00001, 5}, {1e-11, 0}, {-0.1, 1}, {NAN, 0},  {3e9, 0}, // beyond 2^31 the truncation saturates
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Math::step_decimals(c.step), c.decimals) << c.step;
    }
    // For a range, a step of zero or less means no fixed step, so the answer is 16 decimals and
    // not 0.
    EXPECT_EQ(Math::step_decimals_for_range(0), 16);
    EXPECT_EQ(Math::step_decimals_for_range(-1), 16);
    EXPECT_EQ(Math::step_decimals_for_range(0.1), 1);
}

TEST(MathFuncs, StepifyRoundsHalvesUp) {
    // The quotient plus a half is rounded down: 7.3 / 2 + 0.5 = 4.15 gives 4 steps, which is 8.
    // For -2.5 the sum is -2, so the half goes up and not away from zero.
    EXPECT_EQ(Math::stepify(7.3, 2), 8);
    EXPECT_EQ(Math::stepify(-2.5, 1), -2);
    // A step of zero, of either sign, returns the value as it is and avoids a division by zero.
    EXPECT_EQ(Math::stepify(1.23, 0), 1.23);
    EXPECT_EQ(Math::stepify(1.23, -0.0), 1.23);
}

TEST(MathFuncs, Ease) {
    struct Case {
        double x, curve, result;
    };
    // x is first limited to 0..1. A curve below 1 eases out: 1 - (1 - 0.5)^2 = 0.75. A negative
    // curve eases in and out, each half on its own: for x = 0.25 and curve -2, (2 * 0.25)^2 / 2 =
    // 0.125.
    const Case cases[] = {
        {0.5, 2, 0.25}, {0.5, 0.5, 0.75}, {0.5, -2, 0.5}, {0.25, -2, 0.125}, {0.75, 0, 0}, {2, 1, 1}, {-1, 3, 0},
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(Math::ease(c.x, c.curve), c.result) << c.x << ", " << c.curve;
    }
    EXPECT_EQ(Math::ease(0.5, NAN), 0);
}

TEST(MathFuncs, DectimeWarnsOnce) {
    ReportCounter reports;
    EXPECT_EQ(Math::dectime(5, 1, 2), 3);
    EXPECT_EQ(Math::dectime(-5, 1, 2), -3);
    EXPECT_EQ(Math::dectime(1, 1, 2), 0);
    EXPECT_TRUE(std::signbit(Math::dectime(-1, 1, 2))); // a negative value reaching 0 keeps its sign
    // Four calls leave one warning. The assertion has to stop the test here, since last() needs an
    // entry to read.
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().type, ERR_HANDLER_WARNING);
    EXPECT_EQ(reports.last().function, "dectime");
    EXPECT_EQ(reports.last().error, "This method has been deprecated and will be removed in the future.");
    EXPECT_EQ(reports.last().message, "The `dectime()` function has been deprecated and will be removed in Vexel "
                                      "4.0. Use `move_toward()` instead.");
}

TEST(MathFuncs, LargerPrime) {
    EXPECT_EQ(Math::larger_prime(0), 5u);
    EXPECT_EQ(Math::larger_prime(5), 13u); // strictly greater
    // The largest entry of the table can still be returned; asking for more than it gives 0 and an
    // error.
    EXPECT_EQ(Math::larger_prime(1610612740u), 1610612741u);

    ReportCounter reports;
    EXPECT_EQ(Math::larger_prime(1610612741u), 0u);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"primes[idx] == 0\" is true. Returned: 0");
}

TEST(MathFuncs, ApproximateEqualityScalesWithTheReceiver) {
    // The tolerance is 0.00001 times the first value, here 0.01, and the difference is 0.005.
    EXPECT_TRUE(Math::is_equal_approx(1000.0f, 1000.005f));
    EXPECT_FALSE(Math::is_equal_approx(0.0f, 0.00002f));
    EXPECT_TRUE(Math::is_equal_approx(0.0f, 0.000009f)); // the floor of 0.00001
    // The tolerance comes from the first argument.
    EXPECT_TRUE(Math::is_equal_approx(100000.0f, 100000.9f));
    EXPECT_FALSE(Math::is_equal_approx(1.0f, 1.00002f));
    // Infinity minus infinity is NaN, so equal infinities pass only because plain equality is
    // accepted as well.
    EXPECT_TRUE(Math::is_equal_approx(INFINITY, INFINITY));
    EXPECT_FALSE(Math::is_equal_approx(NAN, NAN));
}

TEST(MathFuncs, FposmodTakesTheDivisorsSign) {
    // The plain remainder of -3 by 2 is -1. Its sign differs from the divisor's, so the divisor is
    // added, which gives 1.
    EXPECT_EQ(Math::fposmod(-3.0f, 2.0f), 1.0f);
    EXPECT_EQ(Math::fposmod(3.0f, -2.0f), -1.0f);
    EXPECT_FALSE(std::signbit(Math::fposmod(-4.0f, 2.0f))); // -0 comes back as +0
    EXPECT_TRUE(std::isnan(Math::fposmod(1.0f, 0.0f)));
    EXPECT_EQ(Math::fposmod(-7.5, 3.0), 1.5);
}
