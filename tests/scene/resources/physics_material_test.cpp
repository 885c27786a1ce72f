/*
 * Checks the values of a fresh material, the sign encoding of its two flags and its change signal.
 * The plain getters return what was stored, while the effective getters fold the rough or
 * absorbent flag in by negating the value, so that one number carries both. The signal test counts
 * entries in a shared event log.
 */
#include "scene/resources/physics_material.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/scene/scene_test_utils.h"

namespace {

TEST(PhysicsMaterialTest, DefaultsMatchABodyWithoutAMaterial) {
    Ref<PhysicsMaterial> material;
    material.instance();
    EXPECT_EQ(material->get_friction(), 1.0f);
    EXPECT_EQ(material->get_bounce(), 0.0f);
    EXPECT_FALSE(material->is_rough());
    EXPECT_FALSE(material->is_absorbent());
    EXPECT_EQ(material->effective_friction(), 1.0f);
    EXPECT_EQ(material->effective_bounce(), 0.0f);
    EXPECT_EQ(material->get_base_extension(), "phymat");
    List<String> extensions;
    ClassDB::get_extensions_for_type("PhysicsMaterial", &extensions);
    EXPECT_NE(extensions.find("phymat"), nullptr);
}

TEST(PhysicsMaterialTest, RoughAndAbsorbentTravelAsTheSign) {
    Ref<PhysicsMaterial> material;
    material.instance();
    material->set_friction(0.8f);
    material->set_rough(true);
    EXPECT_EQ(material->get_friction(), 0.8f);
    EXPECT_EQ(material->effective_friction(), -0.8f);
    material->set_friction(0);
    // Negative zero compares equal to zero, so an equality check would pass even if the flag were
    // lost. At zero friction only the sign bit still tells rough from smooth.
    EXPECT_TRUE(std::signbit(material->effective_friction()));

    material->set_bounce(-1.0f); // stored unchanged: the range is an editor hint
    material->set_absorbent(true);
    EXPECT_EQ(material->get_bounce(), -1.0f);
    EXPECT_EQ(material->effective_bounce(), 1.0f);
    material->set_friction(2.5f);
    EXPECT_EQ(material->get_friction(), 2.5f);
}

TEST(PhysicsMaterialTest, EverySetAnnouncesAChange) {
    Ref<PhysicsMaterial> material;
    material.instance();
    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(material.ptr(), "changed", "changed");
    // Emptied after the logger is attached so that the counts start from zero: four direct sets
    // give 4, and two more through call() bring it to 6.
    event_log().clear();
    material->set_friction(1.0f); // the same value
    material->set_rough(false);
    material->set_bounce(0.0f);
    material->set_absorbent(false);
    EXPECT_EQ(event_log().events.size(), 4u);
    // Stored as given: no range is imposed.
    material->call("set_friction", -2.5);
    material->call("set_rough", true);
    EXPECT_EQ(event_log().events.size(), 6u);
    EXPECT_EQ(material->get_friction(), -2.5f);
    EXPECT_TRUE(material->is_rough());
    memdelete(logger);
}

} // namespace
