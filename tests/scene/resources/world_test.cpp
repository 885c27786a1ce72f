/*
 * Checks that each World gets its own physics space, visual scenario and navigation map, set up
 * from the project settings when the world is created and freed with its last reference. The tests
 * build worlds through Ref and read the outcome back from the servers. Where navigation matters, a
 * recording server on the test's stack stands in, declared before the worlds so that it outlives
 * them. Settings and the event log are shared by the process, so tests restore the former and
 * clear the latter before counting.
 */
#include "scene/resources/world.h"

#include <gtest/gtest.h>

#include "core/config/project_settings.h"
#include "scene/resources/box_shape.h"
#include "servers/navigation_server.h"
#include "servers/physics_server.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A navigation server that keeps what the world sends to its maps.
class RecordingNavigationServer : public NavigationServer {
public:
    Vector3 up;
    // Starting at -1 makes a setter that was not called show up, since the expected values are
    // 0.25.
    float cell_size = -1, cell_height = -1, edge_margin = -1;
    int frees = 0;
    // The four setters record without calling the base class and ignore the RID, so a second world
    // overwrites what the first one sent. Creating and activating maps is not overridden, which is
    // why map_is_active still answers from the base class.
    void map_set_up(RID, const Vector3 &p_up) override { up = p_up; }
    void map_set_cell_size(RID, float p_size) override { cell_size = p_size; }
    void map_set_cell_height(RID, float p_height) override { cell_height = p_height; }
    void map_set_edge_connection_margin(RID, float p_margin) override { edge_margin = p_margin; }
    // Unlike the setters, this one forwards, so the map is counted and released as well.
    void free(RID p_rid) override {
        frees++;
        NavigationServer::free(p_rid);
    }
};

// Sets a project setting for the scope of a test and puts the old value back.
class SettingOverride {
    String name;
    Variant old;

public:
    SettingOverride(const char *p_name, const Variant &p_value) : name(p_name) {
        // The old value has to be read before the new one is written, or the destructor would
        // restore the override itself.
        old = ProjectSettings::get_singleton()->get_setting(name);
        ProjectSettings::get_singleton()->set_setting(name, p_value);
    }
    ~SettingOverride() { ProjectSettings::get_singleton()->set_setting(name, old); }
};

TEST(WorldTest, OwnsItsOwnSpaceScenarioAndMapConfiguredFromTheSettings) {
    RecordingNavigationServer navigation;
    PhysicsServer *physics = PhysicsServer::get_singleton();
    Ref<World> a;
    a.instance();
    Ref<World> b;
    b.instance();
    EXPECT_TRUE(a->get_space().is_valid());
    EXPECT_TRUE(a->get_scenario().is_valid());
    EXPECT_TRUE(a->get_navigation_map().is_valid());
    EXPECT_NE(a->get_space(), b->get_space());
    EXPECT_NE(a->get_scenario(), b->get_scenario());
    EXPECT_NE(a->get_navigation_map(), b->get_navigation_map());
    EXPECT_NE(a->get_notifier_index(), nullptr);
    EXPECT_NE(a->get_notifier_index(), b->get_notifier_index());

    EXPECT_TRUE(physics->space_is_active(a->get_space()));
    // The cast narrows the value to float, because 9.8f and the double 9.8 are different numbers
    // and would not compare equal.
    EXPECT_EQ(float(physics->area_get_param(a->get_space(), PhysicsServer::AREA_PARAM_GRAVITY)), 9.8f);
    EXPECT_EQ(physics->area_get_param(a->get_space(), PhysicsServer::AREA_PARAM_GRAVITY_VECTOR),
              Variant(Vector3(0, -1, 0)));
    EXPECT_EQ(float(physics->area_get_param(a->get_space(), PhysicsServer::AREA_PARAM_LINEAR_DAMP)), 0.1f);
    EXPECT_EQ(float(physics->area_get_param(a->get_space(), PhysicsServer::AREA_PARAM_ANGULAR_DAMP)), 0.1f);
    EXPECT_TRUE(navigation.map_is_active(a->get_navigation_map()));
    EXPECT_EQ(navigation.up, Vector3(0, 1, 0));
    EXPECT_EQ(navigation.cell_size, 0.25f);
    EXPECT_EQ(navigation.cell_height, 0.25f);
    EXPECT_EQ(navigation.edge_margin, 0.25f);

    ProjectSettings *settings = ProjectSettings::get_singleton();
    EXPECT_EQ(settings->get_setting("physics/3d/default_gravity"), Variant(9.8));
    EXPECT_EQ(settings->get_setting("navigation/3d/default_edge_connection_margin"), Variant(0.25));
    EXPECT_FALSE(settings->property_can_revert("physics/3d/default_gravity"));
    List<PropertyInfo> list;
    settings->get_property_list(&list);
    // Stays false both when the property is missing from the list and when its hint differs, so
    // one check covers the two failures.
    bool described = false;
    for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        const PropertyInfo &info = E->get();
        if (info.name == "physics/3d/default_angular_damp") {
            described = info.hint == PROPERTY_HINT_RANGE && info.hint_string == "-1,100,0.001,or_greater";
        }
    }
    EXPECT_TRUE(described);

    // The RIDs are copied first because a holds the only reference: unref destroys the world, and
    // the servers can then be asked only by RID.
    const RID space = a->get_space();
    const RID scenario = a->get_scenario();
    a.unref();
    ReportCounter reports; // the freed space is reported by the server
    EXPECT_EQ(physics->space_get_direct_state(space), nullptr);
    EXPECT_EQ(reports.count(), 1);
    const VisualServerRaster *visual = static_cast<VisualServerRaster *>(VisualServer::get_singleton());
    EXPECT_EQ(visual->get_scenario_record(scenario), nullptr);
    // World b is still alive here, so the single free is the map of a.
    EXPECT_EQ(navigation.frees, 1);
    b.unref();
}

TEST(WorldTest, SettingsPassAsStoredAndLaterChangesMissExistingWorlds) {
    RecordingNavigationServer navigation;
    PhysicsServer *physics = PhysicsServer::get_singleton();
    Ref<World> world;
    {
        // Both values differ in type from what the world needs: the integer 10 reads back as 10.0,
        // and Vector2(0, 1) arrives as Vector3(0, 1, 0) with z filled by zero.
        SettingOverride gravity("physics/3d/default_gravity", 10);
        SettingOverride up("navigation/3d/default_map_up", Vector2(0, 1));
        world.instance();
        EXPECT_EQ(float(physics->area_get_param(world->get_space(), PhysicsServer::AREA_PARAM_GRAVITY)), 10.0f);
        EXPECT_EQ(navigation.up, Vector3(0, 1, 0));
    }
    // The setting is back to 9.8: the world keeps what it was built with.
    EXPECT_EQ(float(physics->area_get_param(world->get_space(), PhysicsServer::AREA_PARAM_GRAVITY)), 10.0f);

    SettingOverride up("navigation/3d/default_map_up", "up");
    Ref<World> other;
    // The string does not convert to a vector, so zero is sent. The recorder held (0, 1, 0) from
    // the first world, so reading zero proves that this world made the call.
    other.instance();
    EXPECT_EQ(navigation.up, Vector3());
}

TEST(WorldTest, EnvironmentSettersSkipTheHeldValue) {
    Ref<World> world;
    world.instance();
    EXPECT_TRUE(world->get_environment().is_null());
    EXPECT_TRUE(world->get_fallback_environment().is_null());

    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(world.ptr(), "changed", "changed");
    // Earlier tests may have left events in the shared log, and the sizes below are totals: 0
    // after null over null, 1 and 2 after each pair of equal sets, 3 after clearing.
    event_log().clear();
    world->set_environment(Ref<Resource>()); // null over null
    EXPECT_TRUE(event_log().events.empty());
    Ref<Resource> environment;
    environment.instance();
    world->set_environment(environment);
    world->set_environment(environment);
    EXPECT_EQ(event_log().events.size(), 1u);
    world->set_fallback_environment(environment);
    world->set_fallback_environment(environment);
    EXPECT_EQ(event_log().events.size(), 2u);
    EXPECT_EQ(world->get_fallback_environment(), environment);
    // Going back to null is a change, so it emits, and it drops one of the world's two references
    // to the resource.
    world->set_environment(Ref<Resource>());
    EXPECT_EQ(event_log().events.size(), 3u);
    memdelete(logger);
    EXPECT_EQ(environment->get_reference_count(), 2); // ours and the fallback
}

TEST(WorldTest, EnvironmentsReachTheScenario) {
    Ref<World> world;
    world.instance();
    // Any resource with an RID stands for an environment here: the scenario only keeps the RID.
    Ref<BoxShape> environment;
    environment.instance();
    const VisualServerRaster *visual = static_cast<VisualServerRaster *>(VisualServer::get_singleton());
    world->set_environment(environment);
    world->set_fallback_environment(environment);
    EXPECT_EQ(visual->get_scenario_record(world->get_scenario())->environment, environment->get_rid());
    EXPECT_EQ(visual->get_scenario_record(world->get_scenario())->fallback_environment, environment->get_rid());
    // A null environment must reach the scenario as an invalid RID, or the record would keep the
    // old one.
    world->set_environment(Ref<Resource>());
    EXPECT_FALSE(visual->get_scenario_record(world->get_scenario())->environment.is_valid());
}

TEST(WorldTest, OnlyTheEnvironmentsAreStored) {
    Ref<World> world;
    world.instance();
    EXPECT_EQ(world->get_base_extension(), "world");
    List<PropertyInfo> list;
    world->get_property_list(&list);
    std::vector<std::string> stored, unstored;
    for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        const PropertyInfo &info = E->get();
        // Category entries are headings in the list, not properties.
        if (info.usage & PROPERTY_USAGE_CATEGORY) {
            continue;
        }
        const std::string name = text(info.name);
        if (name == "environment" || name == "fallback_environment" || name == "space" || name == "scenario" ||
            name == "navigation_map" || name == "direct_space_state") {
            (info.usage & PROPERTY_USAGE_STORAGE ? stored : unstored).push_back(name);
        }
    }
    // Both vectors are compared in listing order, so reordering the property registrations also
    // fails here.
    EXPECT_EQ(stored, (std::vector<std::string>{"environment", "fallback_environment"}));
    EXPECT_EQ(unstored, (std::vector<std::string>{"space", "scenario", "navigation_map", "direct_space_state"}));
    EXPECT_NE(world->get_direct_space_state(), nullptr);
    EXPECT_EQ(world->call("get_space"), Variant(world->get_space()));
}

} // namespace
