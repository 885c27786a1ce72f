#include "scene/3d/baked_lightmap.h"

#include <set>

#include <gtest/gtest.h>

#include "drivers/unix/dir_access_unix.h"
#include "scene/3d/mesh_instance.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

class BakedLightmapTest : public SceneTreeTest {
protected:
    Ref<ImageTexture> texture;
    Ref<Texture3D> layered;

    void SetUp() override {
        SceneTreeTest::SetUp();
        texture.instance();
        layered.instance();
    }
    static const VisualServerScene::Instance *record(RID p_instance) {
        return static_cast<VisualServerRaster *>(VisualServer::get_singleton())->get_instance_record(p_instance);
    }
};

TEST_F(BakedLightmapTest, UsersNeedATextureOfTheKindTheirSliceNames) {
    Ref<BakedLightmapData> data;
    data.instance();
    ReportCounter reports;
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
    EXPECT_TRUE(data->get_user_lightmap(2).is_null());
    EXPECT_EQ(data->get_user_lightmap_slice(2), -1);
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
    copy->set("user_data", stored); // the reader appends
    EXPECT_EQ(copy->get_user_count(), 4);

    // The older form: (path, lightmap, instance) triples, read with slice -1 and the whole UV square.
    Array triples;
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
    for (int i = 0; i < 5; i++) {
        (void)fifteen.push_back(stored[i]);
    }
    Ref<BakedLightmapData> three;
    three.instance();
    three->set("user_data", fifteen);
    EXPECT_EQ(three->get_user_count(), 3);

    ReportCounter reports;
    Array seven = triples;
    (void)seven.push_back(1);
    three->set("user_data", seven);
    three->set("user_data", Array());
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"(p_data.size() % 5) != 0\" is true.");
    EXPECT_EQ(reports.error(1), "Condition \"p_data.size() <= 0\" is true.");
    EXPECT_EQ(three->get_user_count(), 3);
}

TEST_F(BakedLightmapTest, ClearDataReplacesTheCapture) {
    Ref<BakedLightmapData> data;
    data.instance();
    data->add_user(NodePath("a"), texture, -1, Rect2(), -1);
    data->set_energy(3);
    data->clear_data();
    EXPECT_EQ(data->get_user_count(), 0);
    EXPECT_TRUE(data->get_rid().is_valid());
    EXPECT_FLOAT_EQ(data->get_energy(), 3); // kept on the resource
    EXPECT_EQ(data->get_base_extension(), "lmbake");
}

TEST_F(BakedLightmapTest, SettersRefuseOrClampOutOfRangeValues) {
    BakedLightmap *node = memnew(BakedLightmap);
    ReportCounter reports;
    node->set_bounces(16);
    EXPECT_EQ(node->get_bounces(), 16);
    node->set_bounces(17);
    node->set_bounces(-1);
    EXPECT_EQ(node->get_bounces(), 16);
    node->set_max_atlas_size(2047);
    EXPECT_EQ(node->get_max_atlas_size(), 4096);
    node->set_max_atlas_size(5000);
    EXPECT_EQ(node->get_max_atlas_size(), 5000);
    node->set_bias(0);
    EXPECT_FLOAT_EQ(node->get_bias(), 0.005f);
    node->set_bias(0.00001f);
    EXPECT_FLOAT_EQ(node->get_bias(), 0.00001f);
    node->set_bounce_indirect_energy(-0.5f);
    EXPECT_FLOAT_EQ(node->get_bounce_indirect_energy(), 1.0f);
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
    EXPECT_EQ(node->get_aabb(), AABB(Vector3(-1, -2, -3), Vector3(2, 4, 6)));
    memdelete(node);
}

TEST_F(BakedLightmapTest, PropertiesThatDoNotApplyAreHidden) {
    BakedLightmap *node = memnew(BakedLightmap);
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
    EXPECT_FALSE(names.count("image_path"));
    node->set_environment_mode(BakedLightmap::ENVIRONMENT_MODE_SCENE);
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

TEST_F(BakedLightmapTest, BakeChecksRootAndSavePathThenFindsNoLightmapper) {
    BakedLightmap *node = memnew(BakedLightmap);
    EXPECT_EQ(node->bake(), BakedLightmap::BAKE_ERROR_NO_ROOT);
    Spatial *parent = memnew(Spatial);
    parent->add_child(node);
    {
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
        EXPECT_EQ(node->call("bake"), Variant(BakedLightmap::BAKE_ERROR_NO_SAVE_PATH));
        ASSERT_EQ(reports.count(), 2); // the deprecation warning, then the path
        EXPECT_EQ(reports.last().message, "Invalid save path '/nonexistent-vexel-dir/BakedLightmap.lmbake'.");
    }
    // A folder that exists: the path is fine, and there is no lightmapper.
    const DirAccess::CreateFunc saved = DirAccess::get_create_func(DirAccess::ACCESS_FILESYSTEM);
    DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);
    EXPECT_EQ(node->bake(nullptr, "/tmp/x.lmbake"), BakedLightmap::BAKE_ERROR_NO_LIGHTMAPPER);
    DirAccess::set_create_func(DirAccess::ACCESS_FILESYSTEM, saved);
    memdelete(parent);
}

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
    data->add_user(NodePath("../Lit"), texture, -1, Rect2(0, 0, 0.5f, 0.25f), -1);
    data->add_user(NodePath("../Missing"), texture, -1, Rect2(), -1); // skipped, the others still applied
    node->set_light_data(data);
    EXPECT_EQ(node->get_base(), data->get_rid());
    EXPECT_EQ(record(lit->get_instance())->lightmap, RID()); // not in the tree yet

    ReportCounter reports;
    root()->add_child(scene);
    const VisualServerScene::Instance *instance = record(lit->get_instance());
    EXPECT_EQ(instance->lightmap, texture->get_rid());
    EXPECT_EQ(instance->lightmap_capture, node->get_instance());
    EXPECT_EQ(instance->lightmap_uv_rect, Rect2(0, 0, 0.5f, 0.25f));
    ASSERT_GE(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"!vi\" is true. Continuing.");

    root()->remove_child(scene);
    EXPECT_EQ(instance->lightmap, RID());
    EXPECT_EQ(instance->lightmap_slice, -1);
    EXPECT_EQ(instance->lightmap_uv_rect, Rect2(0, 0, 1, 1));
    root()->add_child(scene); // ready again: applied again
    EXPECT_EQ(instance->lightmap, texture->get_rid());

    node->set_light_data(Ref<BakedLightmapData>());
    EXPECT_EQ(instance->lightmap, RID());
    EXPECT_EQ(node->get_base(), RID());
    root()->remove_child(scene);
    memdelete(scene);
}

} // namespace
