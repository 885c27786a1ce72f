#include "scene/main/viewport.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene/2d/node_2d.h"
#include "scene/2d/visibility_notifier_2d.h"
#include "scene/3d/camera.h"
#include "scene/3d/spatial.h"
#include "servers/visual/visual_server_globals.h"
#include "servers/visual/visual_server_scene.h"
#include "servers/visual/visual_server_viewport.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

const VisualServerViewport::Viewport *record_of(const Viewport *p_viewport) {
    return VisualComponents::viewport->viewport_owner.get(p_viewport->get_viewport_rid());
}

bool is_active(const Viewport *p_viewport) {
    return VisualComponents::viewport->active_viewports.find(
               VisualComponents::viewport->viewport_owner.get(p_viewport->get_viewport_rid())) != -1;
}

// Logs the world notifications it receives.
class WorldProbe : public Spatial {
    VXCLASS(WorldProbe, Spatial);

protected:
    void _notification(int p_what) {
        if (p_what == 41 || p_what == 42) {
            event_log().add(text(String(get_name())) + (p_what == 41 ? ":ENTER_WORLD" : ":EXIT_WORLD"));
        }
    }
};

class ViewportTest : public SceneTreeTest {
protected:
    void SetUp() override {
        SceneTreeTest::SetUp();
        if (!ClassDB::class_exists("WorldProbe")) {
            ClassDB::register_class<WorldProbe>();
        }
    }
};

TEST_F(ViewportTest, NestedViewportsAttachTheirWorldsWhileInTheTree) {
    Node *holder = memnew(Node);
    Viewport *inner = memnew(Viewport);
    holder->add_child(inner);
    const RID canvas = inner->find_world_2d()->get_canvas();
    const VisualServerViewport::Viewport *record = record_of(inner);
    EXPECT_FALSE(is_active(inner));

    root()->add_child(holder);
    EXPECT_TRUE(is_active(inner));
    EXPECT_TRUE(record->canvas_map.has(canvas));
    EXPECT_EQ(record->parent, root()->get_viewport_rid());
    EXPECT_TRUE(inner->is_in_group("_viewports"));
    EXPECT_TRUE(inner->find_world_2d()->get_notifier_index()->has_viewport(inner));
    // No 3D world of its own: the root's, through the parent chain.
    EXPECT_EQ(inner->find_world(), root()->get_world());
    EXPECT_EQ(record->scenario, root()->get_world()->get_scenario());
    EXPECT_NE(inner->find_world_2d(), root()->find_world_2d());

    root()->remove_child(holder);
    EXPECT_FALSE(is_active(inner));
    EXPECT_FALSE(record->canvas_map.has(canvas));
    EXPECT_FALSE(record->scenario.is_valid());
    EXPECT_FALSE(inner->is_in_group("_viewports"));
    EXPECT_FALSE(inner->find_world_2d()->get_notifier_index()->has_viewport(inner));
    memdelete(holder);
}

TEST_F(ViewportTest, WorldTwoDRefusesTheParentsAndReplacesNull) {
    Viewport *inner = memnew(Viewport);
    root()->add_child(inner);
    ReportCounter reports;
    const Ref<World2D> own = inner->get_world_2d();
    inner->set_world_2d(root()->find_world_2d());
    EXPECT_EQ(inner->get_world_2d(), own);
    inner->set_world_2d(Ref<World2D>());
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Unable to use parent world as world_2d");
    EXPECT_EQ(reports.error(1), "Invalid world");
    EXPECT_TRUE(inner->get_world_2d().is_valid());
    EXPECT_NE(inner->get_world_2d(), own);
    const VisualServerViewport::Viewport *record = record_of(inner);
    EXPECT_TRUE(record->canvas_map.has(inner->get_world_2d()->get_canvas()));
    EXPECT_FALSE(record->canvas_map.has(own->get_canvas()));
    EXPECT_TRUE(inner->get_world_2d()->get_notifier_index()->has_viewport(inner));
    memdelete(inner);
}

TEST_F(ViewportTest, SwitchingTheThreeDWorldTellsTheSpatialsThatShareIt) {
    Viewport *vp = memnew(Viewport);
    WorldProbe *near = memnew(WorldProbe);
    near->set_name("Near");
    Viewport *own = memnew(Viewport); // has a world of its own: its spatials are not told
    own->set_use_own_world(true);
    WorldProbe *far = memnew(WorldProbe);
    far->set_name("Far");
    vp->add_child(near);
    vp->add_child(own);
    own->add_child(far);
    root()->add_child(vp);
    event_log().clear();
    vp->set_use_own_world(true);
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"Near:EXIT_WORLD", "Near:ENTER_WORLD"}));
    EXPECT_NE(vp->find_world(), root()->get_world());
    EXPECT_EQ(record_of(vp)->scenario, vp->find_world()->get_scenario());
    memdelete(vp);
}

TEST_F(ViewportTest, OwnWorldIsAPrivateCopy) {
    Viewport *vp = memnew(Viewport);
    vp->set_use_own_world(true); // no world: a fresh one
    EXPECT_TRUE(vp->is_using_own_world());
    EXPECT_TRUE(vp->get_world().is_null());
    EXPECT_TRUE(vp->find_world().is_valid());
    vp->set_use_own_world(false);
    EXPECT_FALSE(vp->find_world().is_valid());
    memdelete(vp);
}

TEST_F(ViewportTest, SizeIsFlooredAndNeverNegative) {
    Viewport *vp = memnew(Viewport);
    logger->watch(vp, "size_changed", "size_changed");
    vp->set_size(Size2(100.7f, 50.2f));
    EXPECT_EQ(vp->get_size(), Size2(100, 50));
    vp->set_size(Size2(100.2f, 50.9f)); // the same after flooring: nothing
    EXPECT_EQ(event_log().filtered("size_changed").size(), 1u);
    const VisualServerViewport::Viewport *record = record_of(vp);
    EXPECT_EQ(record->size.x, 100);

    ReportCounter reports;
    vp->set_size(Size2(-10, 50)); // one negative component is enough to refuse
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(vp->get_size(), Size2(100, 50));
    EXPECT_EQ(record->size.x, 100);
    memdelete(vp);
}

TEST_F(ViewportTest, StretchTransformScalesTheOverrideOntoTheSize) {
    Viewport *vp = memnew(Viewport);
    vp->set_size(Size2(640, 480));
    vp->set_size_override(true, Size2(320, 240));
    vp->set_size_override_stretch(true);
    const Transform2D final_xform = vp->get_final_transform();
    EXPECT_EQ(final_xform.elements[0], Vector2(2, 0));
    EXPECT_EQ(final_xform.elements[1], Vector2(0, 2));
    EXPECT_EQ(vp->get_visible_rect(), Rect2(0, 0, 320, 240));
    EXPECT_EQ(record_of(vp)->global_transform, final_xform);

    // A zero denominator scales that axis by 1 instead of making an infinite transform.
    vp->set_size_override(true, Size2(0, 240));
    const Transform2D degenerate = vp->get_final_transform();
    EXPECT_EQ(degenerate.elements[0], Vector2(1, 0));
    EXPECT_EQ(degenerate.elements[1], Vector2(0, 2));
    vp->set_attach_to_screen_rect(Rect2(10, 10, 0, 0)); // zero size, not all zero
    EXPECT_TRUE(std::isfinite(vp->get_mouse_position().x));

    // Only the margin changed: nothing happens.
    vp->set_size_override(true, Size2(320, 240));
    vp->set_size_override(true, Size2(320, 240), Vector2(4, 4));
    EXPECT_EQ(vp->get_final_transform().elements[2], Vector2());
    memdelete(vp);
}

TEST_F(ViewportTest, CanvasTransformOverrideHidesTheCameraTransform) {
    const RID canvas = root()->find_world_2d()->get_canvas();
    const VisualServerViewport::Viewport *record = record_of(root());
    root()->set_canvas_transform(Transform2D(0, Vector2(5, 0)));
    EXPECT_EQ(record->canvas_map.find(canvas)->get().transform.elements[2], Vector2(5, 0));
    root()->set_canvas_transform_override(Transform2D(0, Vector2(9, 9)));
    root()->set_canvas_transform_override_enabled(true);
    root()->set_canvas_transform(Transform2D(0, Vector2(6, 0))); // stored, not shown
    EXPECT_EQ(record->canvas_map.find(canvas)->get().transform.elements[2], Vector2(9, 9));
    EXPECT_EQ(root()->get_canvas_transform().elements[2], Vector2(6, 0));
    root()->set_canvas_transform_override_enabled(false);
    EXPECT_EQ(record->canvas_map.find(canvas)->get().transform.elements[2], Vector2(6, 0));
    root()->set_canvas_transform(Transform2D());
}

TEST_F(ViewportTest, RenderSettingsAreCheckedStoredAndForwarded) {
    Viewport *vp = memnew(Viewport);
    EXPECT_EQ(vp->get_shadow_atlas_quadrant_subdiv(0), Viewport::SHADOW_ATLAS_QUADRANT_SUBDIV_4);
    EXPECT_EQ(vp->get_shadow_atlas_quadrant_subdiv(3), Viewport::SHADOW_ATLAS_QUADRANT_SUBDIV_64);
    EXPECT_EQ(vp->get_usage(), Viewport::USAGE_3D);
    EXPECT_EQ(vp->get_update_mode(), Viewport::UPDATE_WHEN_VISIBLE);

    ReportCounter reports;
    vp->set_msaa(Viewport::MSAA(6)); // the server's second extension mode: accepted
    vp->set_msaa(Viewport::MSAA(7));
    vp->set_msaa(Viewport::MSAA(-1));
    EXPECT_EQ(vp->get_msaa(), Viewport::MSAA(6));
    vp->set_shadow_atlas_quadrant_subdiv(4, Viewport::SHADOW_ATLAS_QUADRANT_SUBDIV_DISABLED);
    vp->set_shadow_atlas_quadrant_subdiv(0, Viewport::SHADOW_ATLAS_QUADRANT_SUBDIV_MAX);
    EXPECT_EQ(vp->get_shadow_atlas_quadrant_subdiv(9), Viewport::SHADOW_ATLAS_QUADRANT_SUBDIV_DISABLED);
    ASSERT_EQ(reports.count(), 5);
    EXPECT_EQ(reports.error(0), "Index p_msaa = 7 is out of bounds (7 = 7).");
    EXPECT_EQ(reports.error(2), "Index p_quadrant = 4 is out of bounds (4 = 4).");
    EXPECT_EQ(reports.error(3),
              "Index p_subdiv = 7 is out of bounds (SHADOW_ATLAS_QUADRANT_SUBDIV_MAX = 7).");

    vp->set_clear_mode(Viewport::CLEAR_MODE_NEVER);
    vp->set_debug_draw(Viewport::DEBUG_DRAW_WIREFRAME);
    vp->set_update_mode(Viewport::UPDATE_ALWAYS);
    vp->set_shadow_atlas_size(1024);
    vp->set_attach_to_screen_rect(Rect2(0, 0, 64, 32));
    const VisualServerViewport::Viewport *record = record_of(vp);
    EXPECT_EQ(record->clear_mode, VisualServer::VIEWPORT_CLEAR_NEVER);
    EXPECT_EQ(record->debug_draw, VisualServer::VIEWPORT_DEBUG_DRAW_WIREFRAME);
    EXPECT_EQ(record->update_mode, VisualServer::VIEWPORT_UPDATE_ALWAYS);
    EXPECT_EQ(record->shadow_atlas_size, 1024);
    EXPECT_EQ(record->viewport_to_screen_rect, Rect2(0, 0, 64, 32));
    EXPECT_EQ(vp->get_render_info(Viewport::RENDER_INFO_OBJECTS_IN_FRAME), 0); // never drawn

    // The headless rasterizer is reduced: five settings are hidden from editing, still stored.
    List<PropertyInfo> properties;
    vp->get_property_list(&properties);
    int hidden = 0;
    for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
        const String &name = E->get().name;
        if (name == "hdr" || name == "use_32_bpc_depth" || name == "debanding" || name == "sharpen_intensity" ||
            name == "debug_draw") {
            EXPECT_EQ(E->get().usage, 0x100005u) << text(name);
            hidden++;
        }
        if (name == "render_direct_to_screen") {
            EXPECT_EQ(E->get().usage, (uint32_t)PROPERTY_USAGE_DEFAULT);
        }
    }
    EXPECT_EQ(hidden, 5);
    memdelete(vp);
}

TEST_F(ViewportTest, TexturesFollowTheirViewport) {
    Viewport *vp = memnew(Viewport);
    vp->set_size(Size2(10.7f, 3.2f));
    Ref<ViewportTexture> own = vp->get_texture();
    ASSERT_TRUE(own.is_valid());
    EXPECT_EQ(own->get_width(), 10);
    EXPECT_EQ(own->get_height(), 3);
    EXPECT_FALSE(own->has_alpha());

    // A texture of a scene names its viewport by path from the scene's root.
    Node *scene = memnew(Node);
    Node *plain = memnew(Node);
    plain->set_name("Plain");
    vp->set_name("View");
    scene->add_child(plain);
    scene->add_child(vp);
    Ref<ViewportTexture> texture;
    texture.instance();
    texture->set_local_scene(scene);
    ReportCounter reports;
    texture->set_viewport_path_in_scene(NodePath("Plain"));
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "ViewportTexture: Path to node does not point to a viewport.");
    EXPECT_EQ(texture->get_width(), 0);
    EXPECT_EQ(reports.last().message, "Viewport Texture must be set to use it.");
    texture->set_viewport_path_in_scene(NodePath("View"));
    EXPECT_EQ(texture->get_size(), Size2(10, 3));
    texture->set_flags(Texture::FLAG_FILTER);
    EXPECT_EQ(own->get_flags(), 0u); // each texture keeps its own flags

    memdelete(scene); // the viewport goes: its textures are unbound, not left dangling
    reports.clear();
    EXPECT_EQ(texture->get_size(), Size2());
    EXPECT_EQ(own->get_width(), 0);
    EXPECT_EQ(reports.count(), 2);
    texture->set_local_scene(nullptr);
}

TEST_F(ViewportTest, EachStepTellsNotifiersWhatTheCanvasTransformShows) {
    VisibilityNotifier2D *notifier = memnew(VisibilityNotifier2D);
    notifier->set_position(Vector2(720, 110)); // its rectangle: (710, 100) to (730, 120)
    root()->add_child(notifier);
    logger->watch(notifier, "screen_entered", "entered");
    logger->watch(notifier, "screen_exited", "exited");
    frame(); // the 1024 x 600 view holds it
    EXPECT_TRUE(notifier->is_on_screen());
    root()->set_canvas_transform(Transform2D(0, Vector2()).scaled(Vector2(2, 2))); // shows 512 x 300
    frame();
    EXPECT_FALSE(notifier->is_on_screen());
    root()->set_canvas_transform(Transform2D(0, Vector2(-400, 0))); // shows 400 .. 1424
    frame();
    EXPECT_TRUE(notifier->is_on_screen());
    EXPECT_EQ(event_log().filtered("entered").size(), 2u);
    EXPECT_EQ(event_log().filtered("exited").size(), 1u);
    root()->set_canvas_transform(Transform2D());
    memdelete(notifier);
}

TEST_F(ViewportTest, DebuggerCameraOverrideHidesTheCurrentCameraUntilItEnds) {
    const VisualServerViewport::Viewport *record = record_of(root());
    // With no camera: on shows the override camera, off leaves none.
    root()->set_camera_override_enabled(true);
    const RID override_camera = record->camera;
    EXPECT_TRUE(override_camera.is_valid());
    EXPECT_TRUE(root()->is_camera_override_enabled());
    root()->set_camera_override_enabled(false);
    EXPECT_EQ(record->camera, RID());
    EXPECT_EQ(VisualComponents::scene->camera_owner.get(override_camera), nullptr); // freed

    // Setters do nothing while it is off.
    root()->set_camera_override_transform(Transform(Basis(), Vector3(1, 2, 3)));
    EXPECT_EQ(root()->get_camera_override_transform(), Transform());

    Camera *a = memnew(Camera);
    root()->add_child(a);
    EXPECT_EQ(record->camera, a->get_camera_rid());
    root()->set_camera_override_enabled(true);
    VisualServerScene::Camera *shown = VisualComponents::scene->camera_owner.get(record->camera);
    ASSERT_NE(shown, nullptr);
    Camera *b = memnew(Camera);
    root()->add_child(b);
    b->make_current(); // the role moves, the server keeps showing the override
    EXPECT_EQ(root()->get_camera(), b);
    EXPECT_EQ(VisualComponents::scene->camera_owner.get(record->camera), shown);

    root()->set_camera_override_orthogonal(8, 1, 30);
    EXPECT_EQ(shown->type, VisualServerScene::Camera::ORTHOGONAL);
    EXPECT_EQ(shown->size, 8.0f);
    shown->size = 0; // a marker: the same call again sends nothing
    root()->set_camera_override_orthogonal(8, 1, 30);
    EXPECT_EQ(shown->size, 0.0f);
    root()->set_camera_override_perspective(60, 0.5f, 40);
    EXPECT_EQ(shown->type, VisualServerScene::Camera::PERSPECTIVE);
    EXPECT_EQ(shown->fov, 60.0f);
    root()->set_camera_override_transform(Transform(Basis(), Vector3(1, 2, 3)));
    EXPECT_EQ(shown->transform.origin, Vector3(1, 2, 3));

    root()->set_camera_override_enabled(false);
    EXPECT_EQ(record->camera, b->get_camera_rid());
}

} // namespace
