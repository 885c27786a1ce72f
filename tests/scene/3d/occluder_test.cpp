/*
 * Drives Occluder nodes through a live scene tree and compares them with the records that
 * VisualServerScene keeps for their instances. The base fixture turns a node or a world into its
 * server record, so the tests can read scenario, linked shape, active flag and transform directly.
 * The culling fixture adds a camera and a target mesh and judges an occluder by whether the mesh
 * is still reported as seen. The last test does the same with a scene read from disk, then saves
 * it and compares the bytes. Moves reach the server only after transform notifications are
 * flushed, so the tests flush before they read a changed position.
 */
#include "scene/3d/occluder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/io/dir_access.h"
#include "core/io/file_access.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "scene/3d/mesh_instance.h"
#include "scene/resources/primitive_meshes.h"
#include "servers/visual/visual_server_globals.h"
#include "servers/visual/visual_server_scene.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

class OccluderTest : public SceneTreeTest {
protected:
    // Looks the node's RID up in the server's owner table. The record belongs to that table and
    // goes when the node is freed, so a pointer kept by a test must not be read after the node's
    // memdelete.
    VisualServerScene::OccluderInstance *record(const Occluder *p_node) {
        return VisualComponents::scene->occluder_instance_owner.get(p_node->get_occluder_instance());
    }
    RID scenario() { return root()->get_world()->get_scenario(); }
    VisualServerScene::Scenario *scenario_record() {
        return VisualComponents::scene->scenario_owner.get(scenario());
    }
    // A sphere travels as a Plane: the normal holds the centre and d the radius, so
    // sphere(Vector3(), 2) stores Plane((0, 0, 0), 2).
    static Ref<OccluderShapeSphere> sphere(const Vector3 &p_centre, float p_radius) {
        Ref<OccluderShapeSphere> shape;
        shape.instance();
        Vector<Plane> spheres;
        spheres.push_back(Plane(p_centre, p_radius));
        shape->set_spheres(spheres);
        return shape;
    }
    // Whether the shape's change notification still reaches p_node ("resource_changed" of a script
    // on it logs the call).
    static bool hears_changes(Occluder *p_node, const Ref<OccluderShape> &p_shape) {
        // Emptied first, so that only calls caused by this one notification can count. The node
        // needs a script that logs "resource_changed"; without one the answer is false whether or
        // not the node is an owner.
        event_log().clear();
        p_shape->notify_change_to_owners();
        // The log entry starts with the node's name, so a node called "Occ" is looked for as
        // "Occ.base.resource_changed" and other owners of the same shape do not match.
        const std::string expected = text(String(p_node->get_name())) + ".base.resource_changed";
        const std::vector<std::string> calls = event_log().filtered(expected);
        return !calls.empty();
    }
};

TEST_F(OccluderTest, ANewOccluderOwnsAnInstanceAndHasNoShape) {
    // Made by class name instead of memnew, which also shows that the class is registered;
    // otherwise the assertion below ends the test before the pointer is used.
    Object *made = ClassDB::instance("Occluder");
    Occluder *occluder = Object::cast_to<Occluder>(made);
    ASSERT_NE(occluder, nullptr);
    EXPECT_TRUE(occluder->is_class("Spatial"));
    EXPECT_EQ(String(occluder->get_class()), "Occluder");
    EXPECT_TRUE(occluder->get_occluder_instance().is_valid());
    VisualServerScene::OccluderInstance *oi = record(occluder);
    ASSERT_NE(oi, nullptr);
    EXPECT_EQ(oi->scenario, nullptr);
    EXPECT_FALSE(oi->resource.is_valid());
    EXPECT_TRUE(occluder->get_shape().is_null());
    EXPECT_TRUE(occluder->is_transform_notification_enabled());
    EXPECT_EQ(occluder->get_configuration_warning(), String()); // nothing inherited: no separator
    memdelete(occluder);
}

TEST_F(OccluderTest, EnteringAWorldPlacesTheInstanceWithItsShape) {
    const Ref<OccluderShapeSphere> shape = sphere(Vector3(), 2);
    Occluder *occluder = memnew(Occluder);
    occluder->set_shape(shape); // outside any world: linked on entry
    EXPECT_FALSE(record(occluder)->resource.is_valid());
    // Set before the node has a world, so the record can hold this position later only if entering
    // the tree sends it.
    occluder->set_translation(Vector3(1, 2, 3));
    // Counting starts right before the node enters, so a report can only come from the entry
    // itself.
    ReportCounter reports;
    root()->add_child(occluder);
    EXPECT_EQ(reports.count(), 0); // the scenario came before the link, the flag and the transform
    VisualServerScene::OccluderInstance *oi = record(occluder);
    EXPECT_EQ(oi->scenario, scenario_record());
    EXPECT_EQ(oi->resource, shape->get_rid());
    EXPECT_TRUE(oi->active);
    EXPECT_EQ(oi->transform.origin, Vector3(1, 2, 3));

    // Without a shape the same is sent, less the link.
    Occluder *bare = memnew(Occluder);
    root()->add_child(bare);
    EXPECT_EQ(record(bare)->scenario, scenario_record());
    EXPECT_FALSE(record(bare)->resource.is_valid());

    root()->remove_child(occluder);
    // Leaving the world clears the scenario but keeps the instance, which is why the record can
    // still be read here. It is freed only with the node in the next step.
    EXPECT_EQ(oi->scenario, nullptr);
    memdelete(occluder);
    memdelete(bare);
}

TEST_F(OccluderTest, SettingAShapeMovesTheNodeBetweenOwnerSets) {
    const Ref<OccluderShapeSphere> a = sphere(Vector3(), 1);
    const Ref<OccluderShapeSphere> b = sphere(Vector3(), 3);
    Occluder *occluder = memnew(Occluder);
    occluder->set_name("Occ");
    // The logging script is what makes owner notifications visible to hears_changes.
    occluder->set_script(Variant(make_script({"resource_changed"}).ptr()));
    root()->add_child(occluder);

    occluder->set_shape(a);
    EXPECT_EQ(record(occluder)->resource, a->get_rid()); // in a world: linked at once
    EXPECT_TRUE(hears_changes(occluder, a));
    // Guards against a setter that drops the node from the owner set and fails to add it back when
    // old and new shape are the same.
    occluder->set_shape(a); // the same shape again: no change
    EXPECT_TRUE(hears_changes(occluder, a));

    occluder->set_shape(b);
    EXPECT_EQ(record(occluder)->resource, b->get_rid());
    EXPECT_FALSE(hears_changes(occluder, a));
    EXPECT_TRUE(hears_changes(occluder, b));

    // A null shape leaves b and sends nothing: the instance keeps its last link.
    occluder->set_shape(Ref<OccluderShape>());
    EXPECT_FALSE(hears_changes(occluder, b));
    EXPECT_EQ(record(occluder)->resource, b->get_rid());
    EXPECT_TRUE(occluder->get_shape().is_null());
    memdelete(occluder);
}

TEST_F(OccluderTest, TheWarningAddsAnEmptyEntryWithoutAShape) {
    Occluder *occluder = memnew(Occluder);
    Ref<LoggingScript> script = make_script({"_get_configuration_warning"});
    script->tool = true;
    script->answer = String("inherited");
    occluder->set_script(Variant(script.ptr()));
    // The node has no shape yet, so the inherited text is followed by the separator and an entry
    // with no words. With a shape set, only the inherited text remains.
    EXPECT_EQ(occluder->get_configuration_warning(), "inherited\n\n");
    occluder->set_shape(sphere(Vector3(), 1));
    EXPECT_EQ(occluder->get_configuration_warning(), "inherited");
    memdelete(occluder);
}

TEST_F(OccluderTest, VisibilityAndTransformFollowTheParent) {
    Spatial *parent = memnew(Spatial);
    root()->add_child(parent);
    Occluder *occluder = memnew(Occluder);
    // The local offset differs from the parent's later move, so the expected origin (5, 0, 0) +
    // (0, 0, 1) = (5, 0, 1) shows that the global transform is sent, not the local one.
    occluder->set_translation(Vector3(0, 0, 1));
    parent->add_child(occluder);
    VisualServerScene::OccluderInstance *oi = record(occluder);
    parent->hide();
    EXPECT_FALSE(oi->active);
    parent->show();
    EXPECT_TRUE(oi->active);
    parent->set_translation(Vector3(5, 0, 0));
    // Moving the parent only queues the child's notification; the record is compared after the
    // queue has been worked off.
    tree->flush_transform_notifications();
    EXPECT_EQ(oi->transform.origin, Vector3(5, 0, 1));
    memdelete(parent);
}

TEST_F(OccluderTest, FreeingTheNodeFreesItsInstanceAndLeavesTheShape) {
    const Ref<OccluderShapeSphere> shape = sphere(Vector3(), 1);
    Occluder *occluder = memnew(Occluder);
    occluder->set_shape(shape);
    root()->add_child(occluder);
    // Copied out beforehand, since the node can no longer be asked for it once it is deleted.
    const RID instance = occluder->get_occluder_instance();
    memdelete(occluder);
    EXPECT_FALSE(VisualComponents::scene->occluder_instance_owner.owns(instance));
    ReportCounter reports;
    shape->notify_change_to_owners(); // a freed owner still listed would be reported here
    EXPECT_EQ(reports.count(), 0);
    // Only the test's own reference is left, so the node gave up the one it held.
    EXPECT_EQ(shape->get_reference_count(), 1);
}

// A camera at the origin looking down -Z, the box of a mesh 20 units ahead and, between them, a
// sphere of radius 2 at 10 units: the sphere covers about 11 degrees, the box under 6.
class OccluderCullTest : public OccluderTest {
protected:
    RID camera;
    MeshInstance *target = nullptr;
    // The base set-up runs first because root() is needed below. The camera is given no transform
    // and so stays at the origin; its far distance of 100 leaves the target at 20 well in range.
    void SetUp() override {
        OccluderTest::SetUp();
        VisualServer *vs = VisualServer::get_singleton();
        camera = vs->camera_create();
        vs->camera_set_perspective(camera, 60, 0.05, 100);
        target = memnew(MeshInstance);
        Ref<CubeMesh> cube;
        cube.instance();
        cube->set_size(Vector3(1, 1, 1));
        target->set_mesh(cube);
        target->set_translation(Vector3(0, 0, -20));
        root()->add_child(target);
        // The headless storage derives no mesh bounds: the box is given.
        VisualServer::get_singleton()->instance_set_custom_aabb(target->get_instance(),
                                                                AABB(Vector3(-0.5, -0.5, -0.5), Vector3(1, 1, 1)));
    }
    void TearDown() override {
        VisualServer::get_singleton()->free(camera);
        memdelete(target);
        OccluderTest::TearDown();
    }
    // Flushes pending moves so the server culls with current positions, then searches the returned
    // object IDs for the target's own.
    bool target_seen() {
        tree->flush_transform_notifications();
        const Vector<ObjectID> seen = VisualComponents::scene->camera_cull(camera, scenario(), 1.0);
        for (int i = 0; i < seen.size(); i++) {
            if (seen[i] == target->get_instance_id()) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(OccluderCullTest, ASphereBetweenCameraAndMeshHidesIt) {
    // Without this baseline the later "not seen" results could come from a mesh that was never
    // visible at all.
    ASSERT_TRUE(target_seen());
    Occluder *occluder = memnew(Occluder);
    occluder->set_shape(sphere(Vector3(), 2));
    occluder->set_translation(Vector3(0, 0, -10));
    root()->add_child(occluder);
    EXPECT_FALSE(target_seen());

    // With radius 2 the sphere now spans x from 6 to 10, clear of the line from the camera to the
    // box around x = 0.
    occluder->set_translation(Vector3(8, 0, -10)); // moved aside
    EXPECT_TRUE(target_seen());
    occluder->set_translation(Vector3(0, 0, -10));
    EXPECT_FALSE(target_seen());
    // The position is unchanged here, so only the visibility flag can bring the mesh back.
    occluder->hide();
    EXPECT_TRUE(target_seen());
    occluder->show();
    EXPECT_FALSE(target_seen());
    memdelete(occluder);
    EXPECT_TRUE(target_seen());
}

// The end-to-end case's scene: the file loads into an occluder that hides the mesh behind it, and
// saved again it gives the same bytes.
// Real files for the one test that reads and writes them; the others keep the set-up they had.
class RealFiles {
    // Member initialisers run before the constructor body, so these two hold the functions that
    // were in force before the body replaces them.
    FileAccess::CreateFunc file_func = FileAccess::get_create_func(FileAccess::ACCESS_FILESYSTEM);
    DirAccess::CreateFunc dir_func = DirAccess::get_create_func(DirAccess::ACCESS_FILESYSTEM);

public:
    RealFiles() {
        FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
        DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);
    }
    // Runs on every way out of the test, including the early return of a failed ASSERT, so later
    // tests get their own file access back.
    ~RealFiles() {
        FileAccess::set_create_func(FileAccess::ACCESS_FILESYSTEM, file_func);
        DirAccess::set_create_func(DirAccess::ACCESS_FILESYSTEM, dir_func);
    }
    // A copy would put the saved functions back a second time, at the end of its own life.
    RealFiles(const RealFiles &) = delete;
    RealFiles &operator=(const RealFiles &) = delete;
};

TEST_F(OccluderCullTest, TheStoredSceneLoadsSavesBackAndOccludes) {
    // Declared first so that loading, saving and both byte reads below all happen while real file
    // access is in force.
    RealFiles files;
    const String path = String(VEXEL_TEST_PROJECTS_DIR) + "/occluder_scene_saved/project/wall.tscn";
    const Ref<PackedScene> packed = ResourceLoader::load(path);
    ASSERT_TRUE(packed.is_valid());
    Node *wall = packed->instance();
    ASSERT_NE(wall, nullptr);
    Occluder *occluder = Object::cast_to<Occluder>(wall->get_node(NodePath("Occluder")));
    ASSERT_NE(occluder, nullptr);
    const Ref<OccluderShapeSphere> shape = occluder->get_shape();
    ASSERT_TRUE(shape.is_valid());
    ASSERT_EQ(shape->get_spheres().size(), 1);
    EXPECT_EQ(shape->get_spheres()[0], Plane(Vector3(0, 0, 0), 2));

    root()->add_child(wall);
    EXPECT_FALSE(target_seen());
    occluder->set_translation(Vector3(8, 0, -10));
    EXPECT_TRUE(target_seen());
    // Moved back before packing, because pack stores the node's current position and the saved
    // bytes would otherwise differ from the loaded file.
    occluder->set_translation(Vector3(0, 0, -10));

    root()->remove_child(wall);
    Ref<PackedScene> again;
    again.instance();
    ASSERT_EQ(again->pack(wall), OK);
    memdelete(wall);
    // A writable array, since mkdtemp replaces the X characters in place with the name it has
    // chosen.
    char folder[] = "/tmp/vexel_occluder_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const String saved = String(folder).plus_file("wall.tscn");
    ASSERT_EQ(ResourceSaver::save(saved, again), OK);
    const Vector<uint8_t> stored = FileAccess::get_file_as_array(path);
    const Vector<uint8_t> written = FileAccess::get_file_as_array(saved);
    // Two failed reads would both be empty and compare equal; this keeps that from passing.
    EXPECT_GT(stored.size(), 0);
    EXPECT_EQ(std::string(written.ptr(), written.ptr() + written.size()),
              std::string(stored.ptr(), stored.ptr() + stored.size()));
    // The file goes first, as rmdir removes only an empty folder.
    std::remove(text(saved).c_str());
    rmdir(folder);
}

} // namespace
