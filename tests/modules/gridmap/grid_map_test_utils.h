#ifndef VEXEL_TESTS_MODULES_GRIDMAP_GRID_MAP_TEST_UTILS_H
#define VEXEL_TESTS_MODULES_GRIDMAP_GRID_MAP_TEST_UTILS_H

// The engine around a grid map, as the server runs a project: settings, the message queue, the
// visual server over the dummy back end, the built-in 3D physics server, a navigation server that
// records its regions, the scene classes and a started tree. The module binary has no scene
// start-up of its own, so the suite brings it up and takes it down again.
//
// A library of three items: 1 a box mesh with a box shape (offset up by 0.5), 3 a box mesh with a
// navigation mesh, 5 a shape only (no mesh).

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/config/project_settings.h"
#include "core/object/class_db.h"
#include "core/object/message_queue.h"
#include "core/os/os.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "modules/gridmap/grid_map.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "drivers/png/register_png_driver.h"
#include "scene/register_scene_types.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/navigation_mesh.h"
#include "scene/resources/primitive_meshes.h"
#include "servers/navigation_server.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/visual/visual_server_globals.h"
#include "servers/visual/visual_server_raster.h"
#include "servers/visual/visual_server_scene.h"
#include "tests/test_utils/signal_log.h"

inline std::string text(const String &p_string) {
    return p_string.utf8().get_data();
}

// Keeps every region it makes with what it was told, so tests can see where regions went.
class RecordingNavigationServer : public NavigationServer {
public:
    struct Region : public RID_Data {
        RID map;
        Transform transform;
        uint32_t layers = 0;
        Ref<NavigationMesh> navmesh;
    };
    RIDTable<Region> regions;
    int created = 0;
    int freed = 0;

    RID region_create() override {
        created++;
        return regions.make(memnew(Region));
    }
    void region_set_map(RID p_region, RID p_map) override {
        if (Region *r = regions.get(p_region)) {
            r->map = p_map;
        }
    }
    RID region_get_map(RID p_region) const override {
        const Region *r = regions.get(p_region);
        return r ? r->map : RID();
    }
    void region_set_transform(RID p_region, const Transform &p_transform) override {
        if (Region *r = regions.get(p_region)) {
            r->transform = p_transform;
        }
    }
    void region_set_navigation_layers(RID p_region, uint32_t p_layers) override {
        if (Region *r = regions.get(p_region)) {
            r->layers = p_layers;
        }
    }
    void region_set_navmesh(RID p_region, const Ref<NavigationMesh> &p_mesh) override {
        if (Region *r = regions.get(p_region)) {
            r->navmesh = p_mesh;
        }
    }
    void free(RID p_rid) override {
        if (regions.free(p_rid)) {
            freed++;
            return;
        }
        NavigationServer::free(p_rid);
    }
    int live() const { return created - freed; }
};

// Counts the deferred updates the message queue delivers: the same method name, bound on the
// subclass, is found before the grid map's own.
class CountingGridMap : public GridMap {
    VXCLASS(CountingGridMap, GridMap);

protected:
    static void _bind_methods() { ClassDB::bind_method("_update_octants_callback", &CountingGridMap::counted_update); }

public:
    int updates = 0;
    void counted_update() {
        updates++;
        _update_octants_callback();
    }
};

class GridMapTestOS : public OS {
public:
    MainLoop *main_loop = nullptr;
    MainLoop *get_main_loop() const override { return main_loop; }
};

class GridMapTest : public ::testing::Test {
    static inline ProjectSettings *owned_settings = nullptr;
    static inline MessageQueue *owned_queue = nullptr;
    static inline GridMapTestOS *owned_os = nullptr;

protected:
    static inline VisualServerRaster *visual_server = nullptr;
    static inline PhysicsServerSW *physics_server = nullptr;
    static inline RecordingNavigationServer *navigation_server = nullptr;
    SceneTree *tree = nullptr;
    Ref<MeshLibrary> library;

    static void SetUpTestSuite() {
        if (!OS::get_singleton()) {
            owned_os = memnew(GridMapTestOS);
        }
        if (!ProjectSettings::get_singleton()) {
            owned_settings = memnew(ProjectSettings);
        }
        if (!MessageQueue::get_singleton()) {
            owned_queue = memnew(MessageQueue);
        }
        RasterizerDummy::make_current();
        visual_server = memnew(VisualServerRaster);
        visual_server->init();
        physics_server = memnew(PhysicsServerSW);
        physics_server->init();
        navigation_server = memnew(RecordingNavigationServer);
        register_png_driver(); // as start-up does: the default theme's images are PNG
        register_scene_types();
        ClassDB::register_class<GridMap>();
        ClassDB::register_class<CountingGridMap>();
        ClassDB::register_class<SignalLog>();
    }
    static void TearDownTestSuite() {
        MessageQueue::get_singleton()->flush();
        unregister_scene_types();
        unregister_png_driver();
        memdelete(navigation_server);
        navigation_server = nullptr;
        physics_server->finish();
        memdelete(physics_server);
        physics_server = nullptr;
        visual_server->finish();
        memdelete(visual_server);
        visual_server = nullptr;
        if (owned_queue) {
            memdelete(owned_queue);
            owned_queue = nullptr;
        }
        if (owned_settings) {
            memdelete(owned_settings);
            owned_settings = nullptr;
        }
        if (owned_os) {
            memdelete(owned_os);
            owned_os = nullptr;
        }
    }

    void SetUp() override {
        tree = memnew(SceneTree);
        tree->init();
        if (owned_os) {
            owned_os->main_loop = tree;
        }
        library = make_library();
    }
    void TearDown() override {
        library.unref();
        tree->finish();
        if (owned_os) {
            owned_os->main_loop = nullptr;
        }
        memdelete(tree);
        MessageQueue::get_singleton()->flush();
    }

    Viewport *root() const { return tree->get_root(); }
    static void flush() { MessageQueue::get_singleton()->flush(); }

    static Ref<MeshLibrary> make_library() {
        Ref<MeshLibrary> lib;
        lib.instance();
        Ref<CubeMesh> cube;
        cube.instance();
        Ref<BoxShape> box;
        box.instance();
        Ref<NavigationMesh> navmesh;
        navmesh.instance();

        lib->create_item(1);
        lib->set_item_mesh(1, cube);
        Vector<MeshLibrary::ShapeData> shapes;
        MeshLibrary::ShapeData shape;
        shape.shape = box;
        shape.local_transform.origin = Vector3(0, 0.5, 0);
        (void)shapes.push_back(shape);
        lib->set_item_shapes(1, shapes);

        lib->create_item(3);
        lib->set_item_mesh(3, cube);
        lib->set_item_navmesh(3, navmesh);
        lib->set_item_navmesh_transform(3, Transform(Basis(), Vector3(0, 1, 0)));

        lib->create_item(5);
        lib->set_item_shapes(5, shapes);
        return lib;
    }

    static const VisualServerScene::Instance *server_instance(RID p_instance) {
        return VisualComponents::scene->instance_owner.get(p_instance);
    }
};

#endif // VEXEL_TESTS_MODULES_GRIDMAP_GRID_MAP_TEST_UTILS_H
