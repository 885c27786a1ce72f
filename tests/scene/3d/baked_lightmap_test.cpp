/*
 * Exercises the baked lightmap node and its data resource, from single property setters up to a
 * bake that gathers its input and then stops for want of a lightmapper. Resource tests add users
 * directly or load them through "user_data", then read them back by index. Node tests call the
 * setters, the bake and the image writer, or put the node in a live tree and look at what reached
 * the visual server. Expected engine errors are collected by a ReportCounter and compared by text.
 * Tests that replace a shared hook, the folder access creator or the PNG saver, put the former one
 * back afterwards.
 */
#include "scene/3d/baked_lightmap.h"

#include <set>

#include <gtest/gtest.h>

#include "drivers/unix/dir_access_unix.h"
#include "scene/3d/light.h"
#include "scene/3d/mesh_instance.h"
#include "scene/resources/material.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// The two textures hold no pixels: the tests only tell them apart by class and compare them by
// reference or RID. One stands for a plain lightmap, the other for an atlas with slices.
class BakedLightmapTest : public SceneTreeTest {
protected:
    Ref<ImageTexture> texture;
    Ref<Texture3D> layered;

    void SetUp() override {
        SceneTreeTest::SetUp();
        texture.instance();
        layered.instance();
    }
    // The cast is unchecked, so the running server must be a VisualServerRaster. The result points
    // at the server's own record, so a test can keep it and see later changes without asking
    // again, as long as the instance lives.
    static const VisualServerScene::Instance *record(RID p_instance) {
        return static_cast<VisualServerRaster *>(VisualServer::get_singleton())->get_instance_record(p_instance);
    }
};

// Slice -1 means a plain Texture, any other slice a layer of a TextureLayered. A user that breaks
// this is reported and not added, so the count stays 0 after three attempts.
TEST_F(BakedLightmapTest, UsersNeedATextureOfTheKindTheirSliceNames) {
    Ref<BakedLightmapData> data;
    data.instance();
    ReportCounter reports;
    // Null would also fail the texture test for slice -1, so the text of the first report shows
    // that null is checked before the kind.
    data->add_user(NodePath("a"), Ref<Resource>(), -1, Rect2(), -1);
    data->add_user(NodePath("a"), layered, -1, Rect2(), -1);
    data->add_user(NodePath("a"), texture, 0, Rect2(), -1);
    EXPECT_EQ(data->get_user_count(), 0);
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Condition \"p_lightmap.is_null()\" is true.");
    EXPECT_EQ(reports.reports()[0].message, "It's not a reference to a valid Texture object.");
    EXPECT_EQ(reports.error(1),
              "Condition \"p_lightmap_slice == -1 && !Object::cast_to<Texture>(p_lightmap.ptr())\" is true.");
    EXPECT_EQ(reports.error(2),
              "Condition \"p_lightmap_slice != -1 && !Object::cast_to<TextureLayered>(p_lightmap.ptr())\" is true.");

    data->add_user(NodePath("plain"), texture, -1, Rect2(0, 0, 0.5f, 0.5f), -1);
    data->add_user(NodePath("atlas"), layered, 2, Rect2(0.5f, 0, 0.5f, 1), 3);
    ASSERT_EQ(data->get_user_count(), 2);
    EXPECT_EQ(data->get_user_lightmap(0), Ref<Resource>(texture));
    EXPECT_EQ(data->get_user_lightmap(1), Ref<Resource>(layered));
    EXPECT_EQ(data->get_user_lightmap_slice(1), 2);
    EXPECT_EQ(data->get_user_lightmap_uv_rect(1), Rect2(0.5f, 0, 0.5f, 1));
    EXPECT_EQ(data->get_user_instance(1), 3);

    // Out of range: the index error and the fallbacks.
    reports.clear();
    EXPECT_EQ(data->get_user_path(-1), NodePath());
    // With two users the valid indices are 0 and 1, so 2 is the first one past the end.
    EXPECT_TRUE(data->get_user_lightmap(2).is_null());
    EXPECT_EQ(data->get_user_lightmap_slice(2), -1);
    // The fallback is the whole UV square, not an empty Rect2, so it equals what a user without an
    // atlas would have.
    EXPECT_EQ(data->get_user_lightmap_uv_rect(5), Rect2(0, 0, 1, 1));
    EXPECT_EQ(data->get_user_instance(-3), -1);
    ASSERT_EQ(reports.count(), 5);
    EXPECT_EQ(reports.error(0), "Index p_user = -1 is out of bounds (users.size() = 2).");
    EXPECT_EQ(reports.error(1), "Index p_user = 2 is out of bounds (users.size() = 2).");
}

TEST_F(BakedLightmapTest, UserDataTravelsAsOneFlatArray) {
    Ref<BakedLightmapData> data;
    data.instance();
    data->add_user(NodePath("a"), texture, -1, Rect2(0, 0, 0.5f, 0.5f), -1);
    data->add_user(NodePath("b/c"), layered, 1, Rect2(0.5f, 0.5f, 0.5f, 0.5f), 4);
    const Array stored = data->get("user_data");
    // Each user takes five entries, so two users give 10. The second starts at index 5 with its
    // path, and its slice is at 5 + 2 = 7.
    ASSERT_EQ(stored.size(), 10);
    EXPECT_EQ(NodePath(stored[5]), NodePath("b/c"));
    EXPECT_EQ(int(stored[7]), 1);

    Ref<BakedLightmapData> copy;
    copy.instance();
    copy->set("user_data", stored);
    ASSERT_EQ(copy->get_user_count(), 2);
    EXPECT_EQ(copy->get_user_path(1), NodePath("b/c"));
    EXPECT_EQ(copy->get_user_lightmap(1), Ref<Resource>(layered));
    EXPECT_EQ(copy->get_user_lightmap_uv_rect(0), Rect2(0, 0, 0.5f, 0.5f));
    EXPECT_EQ(copy->get_user_instance(1), 4);
    // Two stored users on top of two present ones give 4. To replace the users instead of adding
    // to them, clear_data has to come first.
    copy->set("user_data", stored); // the reader appends
    EXPECT_EQ(copy->get_user_count(), 4);

    // The older form: (path, lightmap, instance) triples, read with slice -1 and the whole UV square.
    Array triples;
    // Six entries cannot be split into fives, so they only make sense as two triples.
    for (const Variant &v : {Variant(NodePath("x")), Variant(texture.ptr()), Variant(2), Variant(NodePath("y")),
                             Variant(texture.ptr()), Variant(-1)}) {
        (void)triples.push_back(v);
    }
    Ref<BakedLightmapData> old;
    old.instance();
    old->set("user_data", triples);
    ASSERT_EQ(old->get_user_count(), 2);
    EXPECT_EQ(old->get_user_lightmap_slice(0), -1);
    EXPECT_EQ(old->get_user_lightmap_uv_rect(0), Rect2(0, 0, 1, 1));
    EXPECT_EQ(old->get_user_instance(0), 2);

    // Fifteen entries pass the first triple test, fail the second, and read as three users.
    Array fifteen = stored;
    // 10 + 5 = 15 entries divide both by 3 and by 5. Read as fives they are three users; read as
    // triples they would be five, with wrong fields.
    for (int i = 0; i < 5; i++) {
        (void)fifteen.push_back(stored[i]);
    }
    Ref<BakedLightmapData> three;
    three.instance();
    three->set("user_data", fifteen);
    EXPECT_EQ(three->get_user_count(), 3);

    ReportCounter reports;
    // Seven entries fit neither form: 7 % 3 is 1 and 7 % 5 is 2. An empty array passes the
    // remainder test, as 0 % 5 is 0, so it needs its own check.
    Array seven = triples;
    (void)seven.push_back(1);
    three->set("user_data", seven);
    three->set("user_data", Array());
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"(p_data.size() % 5) != 0\" is true.");
    EXPECT_EQ(reports.error(1), "Condition \"p_data.size() <= 0\" is true.");
    // Both refused loads leave the three earlier users in place.
    EXPECT_EQ(three->get_user_count(), 3);
}

TEST_F(BakedLightmapTest, ClearDataReplacesTheCapture) {
    Ref<BakedLightmapData> data;
    data.instance();
    data->add_user(NodePath("a"), texture, -1, Rect2(), -1);
    data->set_energy(3);
    data->clear_data();
    EXPECT_EQ(data->get_user_count(), 0);
    // The resource still has a usable RID after clearing, so a node can go on using it as its
    // base.
    EXPECT_TRUE(data->get_rid().is_valid());
    EXPECT_FLOAT_EQ(data->get_energy(), 3); // kept on the resource
    EXPECT_EQ(data->get_base_extension(), "lmbake");
}

// There are two policies here. Bounces, atlas size, bias and indirect energy report a bad value
// and keep the old one; cell size and texels per unit store the nearest allowed value.
TEST_F(BakedLightmapTest, SettersRefuseOrClampOutOfRangeValues) {
    BakedLightmap *node = memnew(BakedLightmap);
    ReportCounter reports;
    node->set_bounces(16);
    EXPECT_EQ(node->get_bounces(), 16);
    // The range is 0 to 16 with both ends allowed. 17 and -1 lie just outside it, and the 16 set
    // before survives both.
    node->set_bounces(17);
    node->set_bounces(-1);
    EXPECT_EQ(node->get_bounces(), 16);
    node->set_max_atlas_size(2047);
    // 4096 is the value the node started with. The smallest size accepted is 2048, and 5000 is
    // stored as given, so sizes are not rounded to a power of two.
    EXPECT_EQ(node->get_max_atlas_size(), 4096);
    node->set_max_atlas_size(5000);
    EXPECT_EQ(node->get_max_atlas_size(), 5000);
    node->set_bias(0);
    EXPECT_FLOAT_EQ(node->get_bias(), 0.005f);
    node->set_bias(0.00001f);
    // The check is a strict "less than", so the limit itself is accepted.
    EXPECT_FLOAT_EQ(node->get_bias(), 0.00001f);
    node->set_bounce_indirect_energy(-0.5f);
    EXPECT_FLOAT_EQ(node->get_bounce_indirect_energy(), 1.0f);
    // Two reports come from the bounces and one each from atlas size, bias and energy. That is why
    // the atlas error is at index 2.
    ASSERT_EQ(reports.count(), 5);
    EXPECT_EQ(reports.error(0), "Condition \"p_bounces < 0 || p_bounces > 16\" is true.");
    EXPECT_EQ(reports.error(2), "Condition \"p_size < 2048\" is true.");
    EXPECT_EQ(reports.error(3), "Condition \"p_bias < 0.00001f\" is true.");
    EXPECT_EQ(reports.error(4), "Condition \"p_indirect_energy < 0.0\" is true.");

    node->set_capture_cell_size(0.05f);
    EXPECT_FLOAT_EQ(node->get_capture_cell_size(), 0.1f);
    node->set_default_texels_per_unit(-2);
    EXPECT_FLOAT_EQ(node->get_default_texels_per_unit(), 0.0f);
    node->set_extents(Vector3(1, 2, 3));
    // Extents are half sizes around the node: (1, 2, 3) gives a box that starts at (-1, -2, -3)
    // and is (2, 4, 6) large.
    EXPECT_EQ(node->get_aabb(), AABB(Vector3(-1, -2, -3), Vector3(2, 4, 6)));
    memdelete(node);
}

TEST_F(BakedLightmapTest, PropertiesThatDoNotApplyAreHidden) {
    BakedLightmap *node = memnew(BakedLightmap);
    // A hidden property may still be in the list with usage 0, so those entries are left out here.
    // The set is a snapshot: it must be taken again after a setter changes what applies.
    const auto listed = [node]() {
        std::set<std::string> names;
        List<PropertyInfo> list;
        node->get_property_list(&list);
        for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
            if (E->get().usage != 0) {
                names.insert(text(E->get().name));
            }
        }
        return names;
    };
    node->set_environment_mode(BakedLightmap::ENVIRONMENT_MODE_CUSTOM_COLOR);
    std::set<std::string> names = listed();
    EXPECT_TRUE(names.count("environment_custom_color"));
    EXPECT_TRUE(names.count("environment_custom_energy"));
    EXPECT_FALSE(names.count("environment_custom_sky"));
    EXPECT_FALSE(names.count("environment_custom_sky_rotation_degrees"));
    // The path can still be set from code, as the save path test does, though it is not listed.
    EXPECT_FALSE(names.count("image_path"));
    node->set_environment_mode(BakedLightmap::ENVIRONMENT_MODE_SCENE);
    // Scene mode drops the custom colour and energy, and disabling capture drops the three capture
    // settings. The "capture_enabled" switch itself must stay listed, or it could not be turned on
    // again from the property list.
    node->set_capture_enabled(false);
    names = listed();
    EXPECT_FALSE(names.count("environment_custom_energy"));
    EXPECT_FALSE(names.count("environment_custom_color"));
    EXPECT_TRUE(names.count("capture_enabled"));
    EXPECT_FALSE(names.count("capture_cell_size"));
    EXPECT_FALSE(names.count("capture_quality"));
    EXPECT_FALSE(names.count("capture_propagation"));
    EXPECT_TRUE(names.count("atlas_max_size"));
    memdelete(node);
}

// Each call gets one step further than the one before: first the root is missing, then the save
// path, then the lightmapper. The order of these checks decides which error a caller sees.
TEST_F(BakedLightmapTest, BakeChecksRootAndSavePathThenFindsNoLightmapper) {
    BakedLightmap *node = memnew(BakedLightmap);
    // Without an argument the parent serves as the root, and this node has none yet. Adding a
    // parent is enough to pass the check, even though that parent is not in the tree.
    EXPECT_EQ(node->bake(), BakedLightmap::BAKE_ERROR_NO_ROOT);
    Spatial *parent = memnew(Spatial);
    parent->add_child(node);
    {
        // Each block has its own counter, so its numbers cover only the calls in that block.
        ReportCounter reports;
        EXPECT_EQ(node->bake(), BakedLightmap::BAKE_ERROR_NO_SAVE_PATH); // silently
        EXPECT_EQ(reports.count(), 0);
    }
    {
        ReportCounter reports;
        EXPECT_EQ(node->bake(nullptr, "/nonexistent-vexel-dir/x.lmbake"), BakedLightmap::BAKE_ERROR_NO_SAVE_PATH);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Method failed. Returning: BAKE_ERROR_NO_SAVE_PATH");
        EXPECT_EQ(reports.last().message, "Invalid save path '/nonexistent-vexel-dir/x.lmbake'.");
    }
    {
        ReportCounter reports;
        node->set_image_path("/nonexistent-vexel-dir");
        // Called by name, the bake uses the folder from the image path and appends a file name:
        // "/nonexistent-vexel-dir" becomes "/nonexistent-vexel-dir/BakedLightmap.lmbake".
        EXPECT_EQ(node->call("bake"), Variant(BakedLightmap::BAKE_ERROR_NO_SAVE_PATH));
        ASSERT_EQ(reports.count(), 2); // the deprecation warning, then the path
        EXPECT_EQ(reports.last().message, "Invalid save path '/nonexistent-vexel-dir/BakedLightmap.lmbake'.");
    }
    // A folder that exists: the path is fine, and there is no lightmapper.
    const DirAccess::CreateFunc saved = DirAccess::get_create_func(DirAccess::ACCESS_FILESYSTEM);
    // The creator is shared by the whole process, so it is replaced only around this one call and
    // restored right after it.
    DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);
    EXPECT_EQ(node->bake(nullptr, "/tmp/x.lmbake"), BakedLightmap::BAKE_ERROR_NO_LIGHTMAPPER);
    DirAccess::set_create_func(DirAccess::ACCESS_FILESYSTEM, saved);
    // Deleting the parent also deletes the lightmap node below it.
    memdelete(parent);
}

// A unit triangle at p_offset with normals and, when asked, a second UV set.
Ref<ArrayMesh> lit_triangle(const Vector3 &p_offset, bool p_uv2 = true) {
    PoolVector<Vector3> points;
    PoolVector<Vector3> normals;
    PoolVector<Vector2> uv2;
    // The second UVs come from the corner before the offset is added, so they stay within 0 to 1
    // wherever the triangle is moved.
    for (const Vector3 &v : {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)}) {
        (void)points.push_back(v + p_offset);
        (void)normals.push_back(Vector3(0, 0, 1));
        (void)uv2.push_back(Vector2(v.x, v.y));
    }
    Array arrays;
    (void)arrays.resize(Mesh::ARRAY_MAX);
    arrays[Mesh::ARRAY_VERTEX] = points;
    arrays[Mesh::ARRAY_NORMAL] = normals;
    // Left unset, this slot gives a surface without a second UV set, which the bake has to pass
    // over.
    if (p_uv2) {
        arrays[Mesh::ARRAY_TEX_UV2] = uv2;
    }
    Ref<ArrayMesh> mesh;
    mesh.instance();
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays, Array(), 0);
    return mesh;
}

// Before it finds no lightmapper, a bake gathers the lit meshes and the baked lights under its
// start node, in this node's space: meshes that bake light, carry normals and a second UV set
// and reach the box; pairs of a node's "get_bake_meshes"; lights that bake. Nodes without an
// owner are not entered.
TEST_F(BakedLightmapTest, BakeGathersTheMeshesAndLightsFirst) {
    Spatial *level = memnew(Spatial);
    level->set_name("Level");
    root()->add_child(level);
    BakedLightmap *node = memnew(BakedLightmap);
    node->set_name("Lightmap");
    // The node is off the origin so that a transform in its space differs from one in the level's.
    // Every expected z below is therefore 5 less than in the level.
    node->set_translation(Vector3(0, 0, 5));
    level->add_child(node);
    // A node can only be owned by one of its ancestors, so it is added before the owner is set.
    // Without the owner the bake would not enter it.
    const auto add = [level](Node *p_node, const char *p_name, Node *p_parent = nullptr) {
        p_node->set_name(p_name);
        (p_parent ? p_parent : level)->add_child(p_node);
        p_node->set_owner(level);
    };
    // This is a mesh that the bake accepts as it stands. The rejected cases below each change one
    // thing about it, so each tests one condition.
    const auto lit = [](const Ref<Mesh> &p_mesh, const Vector3 &p_at) {
        MeshInstance *mi = memnew(MeshInstance);
        mi->set_mesh(p_mesh);
        mi->set_translation(p_at);
        mi->set_flag(GeometryInstance::FLAG_USE_BAKED_LIGHT, true);
        return mi;
    };
    Ref<SpatialMaterial> red;
    red.instance();
    Ref<SpatialMaterial> blue;
    blue.instance();

    MeshInstance *wall = lit(lit_triangle(Vector3()), Vector3(1, 0, 0));
    // Scale, material and shadow setting all differ from the defaults, so the values read back
    // later must come from this node.
    wall->set_lightmap_scale(GeometryInstance::LIGHTMAP_SCALE_4X);
    wall->set_surface_material(0, red);
    wall->set_cast_shadows_setting(GeometryInstance::SHADOW_CASTING_SETTING_OFF);
    add(wall, "Wall");
    MeshInstance *floor = lit(lit_triangle(Vector3()), Vector3(0, -1, 0));
    floor->set_surface_material(0, red);
    floor->set_material_override(blue); // the override stands for every surface
    // This does not keep the floor out of the list. It is gathered like the wall, with only
    // bakes_lightmap turned off.
    floor->set_generate_lightmap(false);
    add(floor, "Floor");
    MeshInstance *unlit = lit(lit_triangle(Vector3()), Vector3());
    unlit->set_flag(GeometryInstance::FLAG_USE_BAKED_LIGHT, false);
    add(unlit, "Unlit");
    add(lit(lit_triangle(Vector3(), false), Vector3()), "NoUV2");
    add(lit(lit_triangle(Vector3()), Vector3(100, 0, 0)), "Far");
    MeshInstance *hidden = lit(lit_triangle(Vector3()), Vector3());
    hidden->hide();
    add(hidden, "Hidden");
    Spatial *unowned = memnew(Spatial); // neither it nor what is below it is entered
    unowned->set_name("Unowned");
    level->add_child(unowned);
    // This mesh does have an owner. Its absence from the result shows that the walk stops at the
    // parent and does not look below it.
    add(lit(lit_triangle(Vector3()), Vector3()), "BelowUnowned", unowned);

    // A node with several meshes: the second pair has no mesh, the third lies outside the box.
    Spatial *props = memnew(Spatial);
    props->set_translation(Vector3(0, 2, 0));
    Ref<LoggingScript> script = make_script({"get_bake_meshes"});
    const Ref<ArrayMesh> near_mesh = lit_triangle(Vector3());
    const Ref<ArrayMesh> far_mesh = lit_triangle(Vector3());
    const Ref<ArrayMesh> last_mesh = lit_triangle(Vector3());
    Array pairs;
    // The array is flat, with a mesh and then its transform relative to the props node. Four pairs
    // are given, and the first and last are expected to be found.
    for (const Variant &entry : {Variant(near_mesh.ptr()), Variant(Transform(Basis(), Vector3(0, 0, 1))), Variant(),
                                 Variant(Transform()), Variant(far_mesh.ptr()),
                                 Variant(Transform(Basis(), Vector3(50, 0, 0))), Variant(last_mesh.ptr()),
                                 Variant(Transform(Basis(), Vector3(-1, 0, 0)))}) {
        ASSERT_EQ(pairs.push_back(entry), OK);
    }
    // This array is what the scripted "get_bake_meshes" returns to the bake.
    script->answer = pairs;
    props->set_script(Variant(script.ptr()));
    add(props, "Props");

    OmniLight *lamp = memnew(OmniLight);
    lamp->set_translation(Vector3(0, 3, 5));
    add(lamp, "Lamp");
    OmniLight *dynamic_lamp = memnew(OmniLight);
    // With baking disabled this light must not be gathered, which leaves the lamp as the only one.
    dynamic_lamp->set_bake_mode(Light::BAKE_DISABLED);
    add(dynamic_lamp, "DynamicLamp");

    const DirAccess::CreateFunc saved = DirAccess::get_create_func(DirAccess::ACCESS_FILESYSTEM);
    DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);
    EXPECT_EQ(node->bake(nullptr, "/tmp/x.lmbake"), BakedLightmap::BAKE_ERROR_NO_LIGHTMAPPER);
    DirAccess::set_create_func(DirAccess::ACCESS_FILESYSTEM, saved);

    // The failed bake leaves its lists on the node. These references point into it, so they must
    // not be used after the level is deleted.
    const Vector<BakedLightmap::FoundMesh> &meshes = node->get_found_meshes();
    ASSERT_EQ(meshes.size(), 4);
    // Depth first in child order: the wall, the floor, then the two pairs of the props.
    EXPECT_EQ(meshes[0].node_path, NodePath("../Wall"));
    EXPECT_EQ(meshes[0].transform, Transform(Basis(), Vector3(1, 0, -5)));
    // -1 marks a mesh that belongs to the node itself. A mesh from "get_bake_meshes" has the index
    // of its pair instead.
    EXPECT_EQ(meshes[0].pair_index, -1);
    EXPECT_EQ(meshes[0].mesh, wall->get_mesh());
    EXPECT_EQ(meshes[0].lightmap_scale, 4);
    ASSERT_EQ(meshes[0].surface_materials.size(), 1);
    EXPECT_EQ(meshes[0].surface_materials[0], Ref<Material>(red));
    EXPECT_FALSE(meshes[0].casts_shadows);
    EXPECT_TRUE(meshes[0].bakes_lightmap);

    EXPECT_EQ(meshes[1].node_path, NodePath("../Floor"));
    EXPECT_EQ(meshes[1].lightmap_scale, 1);
    // The floor has red on its surface and blue as override, and blue is what the bake gets.
    EXPECT_EQ(meshes[1].surface_materials[0], Ref<Material>(blue));
    EXPECT_TRUE(meshes[1].casts_shadows);
    EXPECT_FALSE(meshes[1].bakes_lightmap);

    EXPECT_EQ(meshes[2].node_path, NodePath("../Props"));
    EXPECT_EQ(meshes[2].pair_index, 0);
    // Pair, props and lightmap node combine: (0, 0, 1) + (0, 2, 0) - (0, 0, 5) = (0, 2, -4).
    EXPECT_EQ(meshes[2].transform, Transform(Basis(), Vector3(0, 2, -4)));
    EXPECT_EQ(meshes[2].mesh, Ref<Mesh>(near_mesh));
    EXPECT_TRUE(meshes[2].casts_shadows); // not a geometry instance
    EXPECT_TRUE(meshes[2].bakes_lightmap);
    ASSERT_EQ(meshes[2].surface_materials.size(), 1);
    // There is one entry per surface even when it has no material, so the entry exists and is
    // null.
    EXPECT_TRUE(meshes[2].surface_materials[0].is_null());
    // The index counts the pairs as given, so the two that were passed over still count and the
    // last one keeps 3.
    EXPECT_EQ(meshes[3].pair_index, 3);
    EXPECT_EQ(meshes[3].mesh, Ref<Mesh>(last_mesh));
    EXPECT_EQ(meshes[3].transform, Transform(Basis(), Vector3(-1, 2, -5)));

    const Vector<BakedLightmap::FoundLight> &lights = node->get_found_lights();
    ASSERT_EQ(lights.size(), 1);
    EXPECT_EQ(lights[0].light, lamp);
    // The lamp is at (0, 3, 5) in the level, and taking off the node's z of 5 leaves (0, 3, 0).
    EXPECT_EQ(lights[0].transform, Transform(Basis(), Vector3(0, 3, 0)));
    memdelete(level);
}

// The lightmap writer: min light, then grey for HDR without colour, then sRGB; L8 or RH without
// colour; a PNG through the saver when not HDR.
Ref<Image> saved_image;
String saved_path;
// Takes the place of the PNG writer: it records its arguments in the two globals above, writes
// nothing to disk and reports success. A plain function cannot hold state of its own, hence the
// globals.
Error capture_png(const String &p_path, const Ref<Image> &p_image) {
    saved_path = p_path;
    saved_image = p_image;
    return OK;
}

// The writer changes the image in place and appends the extension to the path it is given. Each
// case therefore starts with a new image and a new path.
TEST_F(BakedLightmapTest, LightmapImagesAreWrittenAsTheSettingsSay) {
    BakedLightmap *node = memnew(BakedLightmap);
    node->set_environment_min_light(Color(0.25, 0.5, 0, 1));
    // A float format keeps values such as 0.001 that eight bits would lose. The second pixel has
    // that value in blue to reach the linear part of the sRGB curve. Pixels may only be read or
    // written between lock and unlock.
    const auto image = [] {
        Ref<Image> img;
        img.instance();
        img->create(2, 1, false, Image::FORMAT_RGBAF);
        img->lock();
        img->set_pixel(0, 0, Color(0.1, 0.2, 0.8, 0.5));
        img->set_pixel(1, 0, Color(1, 1, 0.001, 1));
        img->unlock();
        return img;
    };
    const auto pixel = [](const Ref<Image> &p_img, int p_x) {
        p_img->lock();
        const Color c = p_img->get_pixel(p_x, 0);
        p_img->unlock();
        return c;
    };
    // The expected values are rounded to about four digits, so channels are compared with a
    // tolerance. The label tells in a failure message which case broke.
    const auto expect_color = [](const Color &p_actual, const Color &p_expected, const char *p_what) {
        EXPECT_NEAR(p_actual.r, p_expected.r, 1e-3) << p_what;
        EXPECT_NEAR(p_actual.g, p_expected.g, 1e-3) << p_what;
        EXPECT_NEAR(p_actual.b, p_expected.b, 1e-3) << p_what;
        EXPECT_NEAR(p_actual.a, p_expected.a, 1e-3) << p_what;
    };
    SavePNGFunc previous = Image::_save_png_func;
    Image::_save_png_func = &capture_png;

    // HDR in colour: raised to the minimum only; no EXR writer.
    Ref<Image> hdr = image();
    String path = "res://lightmaps/wall";
    // The missing writer is only noticed at the end, so the path already has its extension and the
    // pixels are already raised.
    EXPECT_EQ(node->save_lightmap_image(path, hdr, false), ERR_UNAVAILABLE);
    EXPECT_EQ(path, "res://lightmaps/wall.exr");
    // Red goes from 0.1 to 0.25 and green from 0.2 to 0.5, while blue at 0.8 is above its minimum
    // of 0. Alpha stays 0.5 although the minimum colour has alpha 1.
    expect_color(pixel(hdr, 0), Color(0.25, 0.5, 0.8, 0.5), "hdr");
    EXPECT_TRUE(saved_path.empty());

    // HDR without colour: the largest channel in red, alpha 1, kept as RH.
    node->set_use_color(false);
    Ref<Image> grey = image();
    path = "res://wall";
    (void)node->save_lightmap_image(path, grey, false);
    EXPECT_EQ(grey->get_format(), Image::FORMAT_RH);
    // After the minimum light the first pixel is (0.25, 0.5, 0.8), so its grey is 0.8. The second
    // has 1 as its largest channel.
    EXPECT_NEAR(pixel(grey, 0).r, 0.8, 1e-3);
    EXPECT_NEAR(pixel(grey, 1).r, 1.0, 1e-3);

    // Not HDR, in sRGB (1.055 c^(1/2.4) - 0.055): 0.1 -> 0.3492, 0.2 -> 0.4845, 0.8 -> 0.9063,
    // 1 -> 1, and 0.001, below 0.0031308, -> 0.001 * 12.92; alpha untouched. Then a PNG.
    node->set_use_hdr(false);
    node->set_use_color(true);
    // A black minimum raises nothing, so the next results show the sRGB conversion alone.
    node->set_environment_min_light(Color(0, 0, 0, 1));
    Ref<Image> srgb = image();
    path = "res://wall";
    EXPECT_EQ(node->save_lightmap_image(path, srgb, true), OK);
    EXPECT_EQ(path, "res://wall.png");
    EXPECT_EQ(saved_path, "res://wall.png");
    EXPECT_EQ(saved_image, srgb);
    expect_color(pixel(srgb, 0), Color(0.3492, 0.4845, 0.9063, 0.5), "srgb low");
    expect_color(pixel(srgb, 1), Color(1, 1, 0.01292, 1), "srgb high");

    // Not HDR and without colour: L8.
    node->set_use_color(false);
    Ref<Image> l8 = image();
    path = "res://wall";
    EXPECT_EQ(node->save_lightmap_image(path, l8, false), OK);
    EXPECT_EQ(l8->get_format(), Image::FORMAT_L8);

    // The saver hook outlives this test, so it is restored. The global reference is dropped too,
    // or the image would be kept until the program ends.
    Image::_save_png_func = previous;
    saved_image.unref();
    memdelete(node);
}

// Follows one user through the whole cycle: data set outside the tree, applied on entry, taken
// back on exit, applied again on return, and taken back once more when the data is removed.
TEST_F(BakedLightmapTest, LightDataIsAppliedWhileInTheTree) {
    Spatial *scene = memnew(Spatial);
    BakedLightmap *node = memnew(BakedLightmap);
    node->set_name("Lightmap");
    scene->add_child(node);
    MeshInstance *lit = memnew(MeshInstance);
    lit->set_name("Lit");
    scene->add_child(lit);

    Ref<BakedLightmapData> data;
    data.instance();
    // User paths are relative to the lightmap node, so a sibling is reached through "..".
    data->add_user(NodePath("../Lit"), texture, -1, Rect2(0, 0, 0.5f, 0.25f), -1);
    data->add_user(NodePath("../Missing"), texture, -1, Rect2(), -1); // skipped, the others still applied
    node->set_light_data(data);
    // The base is set at once, in or out of the tree. The users have to wait, since their nodes
    // are looked up on entry.
    EXPECT_EQ(node->get_base(), data->get_rid());
    EXPECT_EQ(record(lit->get_instance())->lightmap, RID()); // not in the tree yet

    // The counter must exist before the scene is added, because the missing user is reported
    // during that call.
    ReportCounter reports;
    root()->add_child(scene);
    const VisualServerScene::Instance *instance = record(lit->get_instance());
    EXPECT_EQ(instance->lightmap, texture->get_rid());
    EXPECT_EQ(instance->lightmap_capture, node->get_instance());
    EXPECT_EQ(instance->lightmap_uv_rect, Rect2(0, 0, 0.5f, 0.25f));
    ASSERT_GE(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"!vi\" is true. Continuing.");

    root()->remove_child(scene);
    // Leaving the tree resets the instance to no lightmap, slice -1 and the whole UV square. The
    // record is still valid because the mesh node is only removed, not deleted.
    EXPECT_EQ(instance->lightmap, RID());
    EXPECT_EQ(instance->lightmap_slice, -1);
    EXPECT_EQ(instance->lightmap_uv_rect, Rect2(0, 0, 1, 1));
    root()->add_child(scene); // ready again: applied again
    EXPECT_EQ(instance->lightmap, texture->get_rid());

    // Removing the data while in the tree takes the lightmap off its users and also clears the
    // node's own base.
    node->set_light_data(Ref<BakedLightmapData>());
    EXPECT_EQ(instance->lightmap, RID());
    EXPECT_EQ(node->get_base(), RID());
    root()->remove_child(scene);
    memdelete(scene);
}

} // namespace
