#include "core/math/random_number_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/object/class_db.h"

namespace {

class RandomNumberGeneratorTest : public testing::Test {
protected:
    Ref<RandomNumberGenerator> rng{memnew(RandomNumberGenerator)};

    std::vector<uint32_t> draws(int p_count) {
        std::vector<uint32_t> out;
        for (int i = 0; i < p_count; i++) {
            out.push_back(rng->randi());
        }
        return out;
    }

    Variant call(const char *p_method, const std::vector<Variant> &p_args = {}) {
        std::vector<const Variant *> pointers;
        for (const Variant &arg : p_args) {
            pointers.push_back(&arg);
        }
        Variant::CallError error;
        const Variant result = rng->call(p_method, pointers.data(), (int)pointers.size(), error);
        EXPECT_EQ(error.error, Variant::CallError::CALL_OK) << p_method;
        return result;
    }
};

} // namespace

TEST_F(RandomNumberGeneratorTest, NewObjectDrawsTheUnseededProcessSequence) {
    EXPECT_EQ(rng->get_state(), 12114003972236794897ULL);
    EXPECT_EQ(rng->get_seed(), 12047754176567800795ULL);
    const uint64_t state_before = rng->get_state();
    EXPECT_EQ(draws(3), (std::vector<uint32_t>{3161026589u, 2668139190u, 4134715227u}));

    // A draw overwrites the seed with the state it started from.
    Ref<RandomNumberGenerator> other(memnew(RandomNumberGenerator));
    other->randi();
    EXPECT_EQ(other->get_seed(), state_before);
}

TEST_F(RandomNumberGeneratorTest, SeedsGiveFixedSequences) {
    struct Case {
        uint64_t seed;
        std::vector<uint32_t> draws;
    };
    const Case cases[] = {
        {0, {881477183u, 1327520283u, 692503688u}},
        {12345, {1321476956u, 17539747u, 3348728241u}},
    };
    for (const Case &c : cases) {
        rng->randi(); // seeding must not depend on earlier draws
        rng->set_seed(c.seed);
        EXPECT_EQ(rng->get_seed(), c.seed);
        EXPECT_EQ(draws(3), c.draws) << c.seed;
    }
}

TEST_F(RandomNumberGeneratorTest, RestoredStateReplaysDraws) {
    rng->set_seed(777);
    rng->randi();
    const uint64_t saved = rng->get_state();
    const std::vector<uint32_t> first = draws(5);
    const float first_real = rng->randf();
    rng->set_state(saved);
    EXPECT_EQ(draws(5), first);
    EXPECT_EQ(rng->randf(), first_real);
}

TEST_F(RandomNumberGeneratorTest, RealDrawsFromNewObject) {
    EXPECT_FLOAT_EQ(rng->randf(), 0.621224582195282f);
    EXPECT_FLOAT_EQ(rng->randf(), 0.9789745211601257f);

    Ref<RandomNumberGenerator> normal(memnew(RandomNumberGenerator));
    EXPECT_FLOAT_EQ(normal->randfn(), -0.1491892784833908f);
    Ref<RandomNumberGenerator> shifted(memnew(RandomNumberGenerator));
    EXPECT_FLOAT_EQ(shifted->randfn(10.0f, 2.0f), 9.701621055603027f);
    Ref<RandomNumberGenerator> ranged(memnew(RandomNumberGenerator));
    EXPECT_FLOAT_EQ(ranged->randf_range(-5.0f, 5.0f), 1.2122459411621094f);
}

TEST_F(RandomNumberGeneratorTest, RandfStaysInUnitInterval) {
    rng->set_seed(99);
    for (int i = 0; i < 10000; i++) {
        const float value = rng->randf();
        ASSERT_GE(value, 0.0f);
        ASSERT_LE(value, 1.0f);
    }
    // A zero first draw ends the value at 0.0 and consumes nothing more. State 0 with the default
    // increment draws 0 first.
    rng->set_state(0);
    EXPECT_EQ(rng->randf(), 0.0f);
    EXPECT_EQ(rng->get_state(), PCG32Generator::DEFAULT_INC);
}

TEST_F(RandomNumberGeneratorTest, IntegerRanges) {
    // Draws of a new object: 3161026589, 2668139190, 4134715227.
    EXPECT_EQ(rng->randi_range(1, 10), 10);
    EXPECT_EQ(rng->randi_range(1, 10), 1);
    EXPECT_EQ(rng->randi_range(1, 10), 8);

    Ref<RandomNumberGenerator> reversed(memnew(RandomNumberGenerator));
    EXPECT_EQ(reversed->randi_range(10, 1), 10);
    EXPECT_EQ(reversed->randi_range(10, 1), 1);
    EXPECT_EQ(reversed->randi_range(10, 1), 8);

    Ref<RandomNumberGenerator> around_zero(memnew(RandomNumberGenerator));
    EXPECT_EQ(around_zero->randi_range(-3, 3), -3);
    EXPECT_EQ(around_zero->randi_range(-3, 3), 0);
    EXPECT_EQ(around_zero->randi_range(-3, 3), 3);

    // One value still consumes a draw.
    Ref<RandomNumberGenerator> single(memnew(RandomNumberGenerator));
    EXPECT_EQ(single->randi_range(5, 5), 5);
    EXPECT_EQ(single->randi(), 2668139190u);

    // The full 32-bit range: its span wraps to 0 in 32 bits; the value is the lower bound plus the
    // draw, wrapping (3161026589 - 2^31, 2668139190 - 2^31).
    Ref<RandomNumberGenerator> full(memnew(RandomNumberGenerator));
    EXPECT_EQ(full->randi_range(INT32_MIN, INT32_MAX), 1013542941);
    EXPECT_EQ(full->randi_range(INT32_MAX, INT32_MIN), 520655542);
}

TEST_F(RandomNumberGeneratorTest, RandomizeReseedsOnTheSameStream) {
    const uint64_t inc = PCG32Generator::DEFAULT_INC;
    rng->randomize();
    EXPECT_NE(rng->get_seed(), PCG32Generator::DEFAULT_SEED);
    // The stream is unchanged: the state follows from the new seed by the seeding rule.
    const uint64_t seed = rng->get_seed();
    EXPECT_EQ(rng->get_state(), (seed + inc) * PCG32Generator::MULTIPLIER + inc);
}

TEST_F(RandomNumberGeneratorTest, ScriptInterface) {
    // 64-bit values travel bit for bit: the default seed reads as a negative integer.
    EXPECT_EQ((int64_t)call("get_seed"), -6398989897141750821LL);
    call("set_seed", {Variant((int64_t)-1)});
    EXPECT_EQ(rng->get_seed(), ~0ULL);

    bool valid = false;
    rng->set("state", Variant((int64_t)-6398989897141750821LL), &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(rng->get_state(), 12047754176567800795ULL);
    Variant state;
    ASSERT_TRUE(ClassDB::get_property(rng.ptr(), "state", state));
    EXPECT_EQ((int64_t)state, -6398989897141750821LL);

    rng->set_seed(0);
    EXPECT_EQ((int64_t)call("randi"), 881477183);
    rng->set_seed(12345);
    EXPECT_EQ((int64_t)call("randi_range", {Variant(1), Variant(10)}), 1321476956 % 10 + 1);

    // randfn's defaults are mean 0 and deviation 1.
    Ref<RandomNumberGenerator> other(memnew(RandomNumberGenerator));
    rng->set_seed(5);
    other->set_seed(5);
    EXPECT_EQ((double)call("randfn"), (double)other->randfn(0.0f, 1.0f));

    // The class records 0 as both defaults, whatever a new object holds.
    bool default_valid = false;
    EXPECT_EQ((int64_t)ClassDB::get_property_default("RandomNumberGenerator", "seed", &default_valid), 0);
    EXPECT_TRUE(default_valid);
    EXPECT_EQ((int64_t)ClassDB::get_property_default("RandomNumberGenerator", "state", &default_valid), 0);
    EXPECT_TRUE(default_valid);

    Object *made = ClassDB::instance("RandomNumberGenerator");
    ASSERT_NE(made, nullptr);
    Ref<RandomNumberGenerator> held(Object::cast_to<RandomNumberGenerator>(made));
    EXPECT_EQ(held->randi(), 3161026589u);
}
