/*
 * Runs one register and unregister cycle against a live Engine: the generator must appear as an
 * engine singleton with its script bindings, then vanish from both the engine and its own
 * accessor.
 */
#include "modules/navigation/register_types.h"

#include <gtest/gtest.h>

#include "core/config/engine.h"
#include "core/object/class_db.h"
#include "core/object/method_bind.h"
#include "modules/navigation/navigation_mesh_generator.h"

namespace {

TEST(NavigationRegisterTypes, PublishesTheGeneratorAndBindsTheMeshOperationsForScripts) {
    // Stays null when an Engine already exists, so the end of the test deletes only an instance
    // created here.
    Engine *owned_engine = Engine::get_singleton() ? nullptr : memnew(Engine);
    Engine *engine = Engine::get_singleton();
    register_navigation_types();
    EXPECT_TRUE(engine->has_singleton("NavigationMeshGenerator"));
    EXPECT_EQ(engine->get_singleton_object("NavigationMeshGenerator"), NavigationMeshGenerator::get_singleton());
    EXPECT_TRUE(ClassDB::can_instance("NavigationMeshGenerator"));
    for (const char *method : {"bake", "clear"}) {
        EXPECT_NE(ClassDB::get_method("NavigationMeshGenerator", method), nullptr) << method;
    }
    // Scripts reach them on the interface, as they reach every other server operation.
    MethodBind *set_navmesh = ClassDB::get_method("NavigationServer", "region_set_navmesh");
    MethodBind *bake_navmesh = ClassDB::get_method("NavigationServer", "region_bake_navmesh");
    // The pointer is tested first, so a missing binding fails the expectation instead of being
    // dereferenced.
    EXPECT_TRUE(set_navmesh && set_navmesh->get_argument_count() == 2);
    EXPECT_TRUE(bake_navmesh && bake_navmesh->get_argument_count() == 2);

    unregister_navigation_types();
    EXPECT_FALSE(engine->has_singleton("NavigationMeshGenerator"));
    EXPECT_EQ(NavigationMeshGenerator::get_singleton(), nullptr);
    // Deleted last, because the checks after unregistering still query the engine.
    if (owned_engine) {
        memdelete(owned_engine);
    }
}

} // namespace
