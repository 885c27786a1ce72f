/*
 * Checks a viewport node from two sides: what its settings become in the visual server's record,
 * and where input events go once the tree delivers them. The first half changes the node and then
 * reads the server record or a texture. The second half builds small scenes of probes that append
 * to one shared event log, sends events through the tree, and compares the whole log, so both
 * order and absence are tested. Probes carry hooks that run inside a callback, which is how a test
 * marks an event as handled or moves the focus midway. The log must be cleared before each
 * delivery for the comparison to hold, and deliver() does that.
 */
#include "scene/main/viewport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "scene/2d/node_2d.h"
#include "scene/2d/visibility_notifier_2d.h"
#include "scene/3d/camera.h"
#include "scene/3d/spatial.h"
#include "core/config/engine.h"
#include "core/object/message_queue.h"
#include "core/os/input_map.h"
#include "main/input_default.h"
#include "scene/gui/control.h"
#include "scene/gui/label.h"
#include "servers/visual/visual_server_globals.h"
#include "servers/visual/visual_server_scene.h"
#include "servers/visual/visual_server_viewport.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Goes by RID to the server's own record, so a test sees what was really forwarded and not the
// copy the node keeps. The record belongs to the server: do not use the pointer after the viewport
// is freed.
const VisualServerViewport::Viewport *record_of(const Viewport *p_viewport) {
    return VisualComponents::viewport->viewport_owner.get(p_viewport->get_viewport_rid());
}

// Looks for the viewport's record in the server's active list, where find() gives -1 when it is
// absent.
bool is_active(const Viewport *p_viewport) {
    return VisualComponents::viewport->active_viewports.find(
               VisualComponents::viewport->viewport_owner.get(p_viewport->get_viewport_rid())) != -1;
}

// Logs the world notifications it receives.
class WorldProbe : public Spatial {
    VXCLASS(WorldProbe, Spatial);

protected:
    void _notification(int p_what) {
        // The numbers are the notification codes that Spatial sends: 41 is logged as entering a
        // world and 42 as leaving one. Other notifications are left out of the log.
        if (p_what == 41 || p_what == 42) {
            event_log().add(text(String(get_name())) + (p_what == 41 ? ":ENTER_WORLD" : ":EXIT_WORLD"));
        }
    }
};

class ViewportTest : public SceneTreeTest {
protected:
    void SetUp() override {
        SceneTreeTest::SetUp();
        // The class database outlives a single test, so the class is registered by the first test
        // that needs it and skipped by the rest.
        if (!ClassDB::class_exists("WorldProbe")) {
            ClassDB::register_class<WorldProbe>();
        }
    }
};

TEST_F(ViewportTest, NestedViewportsAttachTheirWorldsWhileInTheTree) {
    Node *holder = memnew(Node);
    Viewport *inner = memnew(Viewport);
    holder->add_child(inner);
    // A viewport has a 2D world even before it enters the tree, so its canvas can be noted now and
    // looked for in the record at each stage.
    const RID canvas = inner->find_world_2d()->get_canvas();
    const VisualServerViewport::Viewport *record = record_of(inner);
    EXPECT_FALSE(is_active(inner));

    // The viewport enters as a child of the added node, not directly, so this also checks that the
    // attachment works at a deeper level.
    root()->add_child(holder);
    EXPECT_TRUE(is_active(inner));
    EXPECT_TRUE(record->canvas_map.has(canvas));
    EXPECT_EQ(record->parent, root()->get_viewport_rid());
    EXPECT_TRUE(inner->is_in_group("_viewports"));
    EXPECT_TRUE(inner->find_world_2d()->get_notifier_index()->has_viewport(inner));
    // No 3D world of its own: the root's, through the parent chain.
    EXPECT_EQ(inner->find_world(), root()->get_world());
    EXPECT_EQ(record->scenario, root()->get_world()->get_scenario());
    // The 2D world is not shared down the parent chain as the 3D one is: the inner viewport keeps
    // its own.
    EXPECT_NE(inner->find_world_2d(), root()->find_world_2d());

    root()->remove_child(holder);
    EXPECT_FALSE(is_active(inner));
    EXPECT_FALSE(record->canvas_map.has(canvas));
    EXPECT_FALSE(record->scenario.is_valid());
    EXPECT_FALSE(inner->is_in_group("_viewports"));
    EXPECT_FALSE(inner->find_world_2d()->get_notifier_index()->has_viewport(inner));
    // Once removed from the root, the branch belongs to the test again. Deleting the holder also
    // frees the inner viewport.
    memdelete(holder);
}

TEST_F(ViewportTest, WorldTwoDRefusesTheParentsAndReplacesNull) {
    Viewport *inner = memnew(Viewport);
    root()->add_child(inner);
    ReportCounter reports;
    // Holding this reference keeps the first world alive after it is replaced, so its canvas can
    // still be asked for below.
    const Ref<World2D> own = inner->get_world_2d();
    inner->set_world_2d(root()->find_world_2d());
    EXPECT_EQ(inner->get_world_2d(), own);
    inner->set_world_2d(Ref<World2D>());
    // The two refusals differ. The parent's world is reported and the old world stays, while a
    // null world is reported and then replaced by a new one, so the viewport is not left without a
    // 2D world.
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
    // Drops the entries written while the branch entered the tree, so that only those caused by
    // the switch are compared.
    event_log().clear();
    vp->set_use_own_world(true);
    // The old world is left before the new one is entered. Far is missing because the viewport
    // between it and the switched one has a world of its own, which did not change.
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"Near:EXIT_WORLD", "Near:ENTER_WORLD"}));
    EXPECT_NE(vp->find_world(), root()->get_world());
    EXPECT_EQ(record_of(vp)->scenario, vp->find_world()->get_scenario());
    memdelete(vp);
}

TEST_F(ViewportTest, OwnWorldIsAPrivateCopy) {
    // Left outside the tree on purpose: with no parent viewport there is no other 3D world that
    // find_world() could fall back on.
    Viewport *vp = memnew(Viewport);
    vp->set_use_own_world(true); // no world: a fresh one
    EXPECT_TRUE(vp->is_using_own_world());
    // get_world() gives back only a world that was assigned, so it stays null. The private one is
    // reached through find_world(), which looks for the world actually in use.
    EXPECT_TRUE(vp->get_world().is_null());
    EXPECT_TRUE(vp->find_world().is_valid());
    vp->set_use_own_world(false);
    EXPECT_FALSE(vp->find_world().is_valid());
    memdelete(vp);
}

TEST_F(ViewportTest, SizeIsFlooredAndNeverNegative) {
    Viewport *vp = memnew(Viewport);
    logger->watch(vp, "size_changed", "size_changed");
    // Floored to whole units before it is stored: 100.7 x 50.2 becomes 100 x 50. The next call,
    // 100.2 x 50.9, gives the same result, so the signal is counted only once.
    vp->set_size(Size2(100.7f, 50.2f));
    EXPECT_EQ(vp->get_size(), Size2(100, 50));
    vp->set_size(Size2(100.2f, 50.9f)); // the same after flooring: nothing
    EXPECT_EQ(event_log().filtered("size_changed").size(), 1u);
    const VisualServerViewport::Viewport *record = record_of(vp);
    EXPECT_EQ(record->size.x, 100);

    ReportCounter reports;
    // A refused size is reported once and changes neither the node nor the server record.
    // Not-a-number and infinity are refused in the same way as a negative value.
    vp->set_size(Size2(-10, 50)); // one negative component is enough to refuse
    vp->set_size(Size2(NAN, 50));
    vp->set_size(Size2(100, INFINITY));
    EXPECT_EQ(reports.count(), 3);
    EXPECT_EQ(vp->get_size(), Size2(100, 50));
    EXPECT_EQ(record->size.x, 100);
    vp->set_size(Size2(1e30f, 50)); // held at the end of the int range on its way to the server
    EXPECT_EQ(record->size.x, 2147483647);
    memdelete(vp);
}

TEST_F(ViewportTest, StretchTransformScalesTheOverrideOntoTheSize) {
    Viewport *vp = memnew(Viewport);
    vp->set_size(Size2(640, 480));
    // The final transform is the size divided by the override on each axis: 640 / 320 = 2 and 480
    // / 240 = 2. The visible rectangle then has the size of the override, not of the viewport.
    vp->set_size_override(true, Size2(320, 240));
    vp->set_size_override_stretch(true);
    const Transform2D final_xform = vp->get_final_transform();
    EXPECT_EQ(final_xform.elements[0], Vector2(2, 0));
    EXPECT_EQ(final_xform.elements[1], Vector2(0, 2));
    EXPECT_EQ(vp->get_visible_rect(), Rect2(0, 0, 320, 240));
    EXPECT_EQ(record_of(vp)->global_transform, final_xform);

    // A zero denominator scales that axis by 1 instead of making an infinite transform.
    vp->set_size_override(true, Size2(0, 240));
    // With an override of 0 x 240, the x axis falls back to 1 and the y axis is still worked out
    // as 480 / 240 = 2.
    const Transform2D degenerate = vp->get_final_transform();
    EXPECT_EQ(degenerate.elements[0], Vector2(1, 0));
    EXPECT_EQ(degenerate.elements[1], Vector2(0, 2));
    vp->set_attach_to_screen_rect(Rect2(10, 10, 0, 0)); // zero size, not all zero
    // The mouse position is converted through the screen rectangle, which has no width or height
    // here, so a plain division would give infinity or not-a-number.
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
    // The override is stored first and enabled afterwards. Until it is enabled the server goes on
    // using the normal canvas transform.
    root()->set_canvas_transform_override(Transform2D(0, Vector2(9, 9)));
    root()->set_canvas_transform_override_enabled(true);
    root()->set_canvas_transform(Transform2D(0, Vector2(6, 0))); // stored, not shown
    EXPECT_EQ(record->canvas_map.find(canvas)->get().transform.elements[2], Vector2(9, 9));
    EXPECT_EQ(root()->get_canvas_transform().elements[2], Vector2(6, 0));
    root()->set_canvas_transform_override_enabled(false);
    // Switching the override off has to send the transform that was stored meanwhile, (6, 0), and
    // not the one shown before the override began, (5, 0).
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
    // The bound is 7, so 0 to 6 are accepted. Both 7 and -1 are reported, and the last good value,
    // 6, stays.
    vp->set_msaa(Viewport::MSAA(7));
    vp->set_msaa(Viewport::MSAA(-1));
    EXPECT_EQ(vp->get_msaa(), Viewport::MSAA(6));
    vp->set_shadow_atlas_quadrant_subdiv(4, Viewport::SHADOW_ATLAS_QUADRANT_SUBDIV_DISABLED);
    vp->set_shadow_atlas_quadrant_subdiv(0, Viewport::SHADOW_ATLAS_QUADRANT_SUBDIV_MAX);
    EXPECT_EQ(vp->get_shadow_atlas_quadrant_subdiv(9), Viewport::SHADOW_ATLAS_QUADRANT_SUBDIV_DISABLED);
    // One report for each refused call: two for the antialiasing modes, one for quadrant 4, one
    // for the subdivision, and one for reading quadrant 9, which answers with the disabled value.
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
    // Compared with the server's own enumerators, since the node has a separate set and a mismatch
    // between the two would otherwise go unnoticed.
    EXPECT_EQ(record->clear_mode, VisualServer::VIEWPORT_CLEAR_NEVER);
    EXPECT_EQ(record->debug_draw, VisualServer::VIEWPORT_DEBUG_DRAW_WIREFRAME);
    EXPECT_EQ(record->update_mode, VisualServer::VIEWPORT_UPDATE_ALWAYS);
    EXPECT_EQ(record->shadow_atlas_size, 1024);
    EXPECT_EQ(record->viewport_to_screen_rect, Rect2(0, 0, 64, 32));
    EXPECT_EQ(vp->get_render_info(Viewport::RENDER_INFO_OBJECTS_IN_FRAME), 0); // never drawn

    // The headless rasterizer is reduced: five settings are hidden from editing, still stored.
    List<PropertyInfo> properties;
    vp->get_property_list(&properties);
    // Counted so that a property missing from the list fails the test. Without the count, the
    // check inside the loop would simply not run for it.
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
    // Taken from the viewport directly, so it is bound without a path. The size it reports is the
    // floored one: 10.7 x 3.2 becomes 10 x 3.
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
    // The path is resolved from this node, so the scene has to be set before the path. No tree is
    // needed for it.
    texture->set_local_scene(scene);
    ReportCounter reports;
    texture->set_viewport_path_in_scene(NodePath("Plain"));
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "ViewportTexture: Path to node does not point to a viewport.");
    // The texture is still unbound after the refused path, so asking for its width gives 0 and a
    // report of its own.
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
    // Each of the two reads above reports once, which shows that both the texture bound by path
    // and the one taken from the viewport were let go.
    EXPECT_EQ(reports.count(), 2);
    // The scene node is already freed, so the texture must not keep referring to it.
    texture->set_local_scene(nullptr);
}

TEST_F(ViewportTest, EachStepTellsNotifiersWhatTheCanvasTransformShows) {
    VisibilityNotifier2D *notifier = memnew(VisibilityNotifier2D);
    notifier->set_position(Vector2(720, 110)); // its rectangle: (710, 100) to (730, 120)
    root()->add_child(notifier);
    logger->watch(notifier, "screen_entered", "entered");
    logger->watch(notifier, "screen_exited", "exited");
    // Moving the canvas or the notifier does not send the signals at once. They come with the next
    // frame, hence the frame() after each change.
    frame(); // the 1024 x 600 view holds it
    EXPECT_TRUE(notifier->is_on_screen());
    root()->set_canvas_transform(Transform2D(0, Vector2()).scaled(Vector2(2, 2))); // shows 512 x 300
    frame();
    EXPECT_FALSE(notifier->is_on_screen());
    root()->set_canvas_transform(Transform2D(0, Vector2(-400, 0))); // shows 400 .. 1424
    frame();
    EXPECT_TRUE(notifier->is_on_screen());
    // Over the three frames the notifier enters, leaves and enters again, so two entries and one
    // exit are logged.
    EXPECT_EQ(event_log().filtered("entered").size(), 2u);
    EXPECT_EQ(event_log().filtered("exited").size(), 1u);
    root()->set_canvas_transform(Transform2D());
    memdelete(notifier);
}

TEST_F(ViewportTest, DebuggerCameraOverrideHidesTheCurrentCameraUntilItEnds) {
    const VisualServerViewport::Viewport *record = record_of(root());
    // With no camera: on shows the override camera, off leaves none.
    root()->set_camera_override_enabled(true);
    // This camera is made by the viewport for the override alone. Its RID is kept so that the test
    // can check afterwards that it was freed and not merely detached.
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
    // Becomes the current camera just by being added, as the viewport has none yet. The second
    // camera further down has to call make_current().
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
    // When the override ends, the server is given the camera that holds the role now. That is b,
    // which took it over while the override was shown, and not a, which was shown before.
    EXPECT_EQ(record->camera, b->get_camera_rid());
}

} // namespace

// -- Input routing ----------------------------------------------------------------------------------

namespace {

// Only mouse events have a position to print, so keys and touches give an empty string and their
// log entries carry no "@x,y". The cast to int drops the fraction.
std::string event_text(const Variant &p_event) {
    const InputEvent *ev = Object::cast_to<InputEvent>(p_event.operator Object *());
    if (const InputEventMouse *mouse = Object::cast_to<InputEventMouse>(ev)) {
        const Vector2 pos = mouse->get_position();
        return "@" + std::to_string((int)pos.x) + "," + std::to_string((int)pos.y);
    }
    return "";
}

// Logs its input callbacks ("name:_input"); `hook` lets a test act from inside one.
class InputProbe : public Node {
    VXCLASS(InputProbe, Node);

protected:
    static void _bind_methods() {
        ClassDB::bind_method("_input", &InputProbe::_input);
        ClassDB::bind_method("_unhandled_input", &InputProbe::_unhandled_input);
        ClassDB::bind_method("_unhandled_key_input", &InputProbe::_unhandled_key_input);
    }

public:
    // Called after the entry is logged, with the probe and the name of the callback, so one hook
    // can react to a single stage and let the others pass.
    std::function<void(InputProbe *, const std::string &)> hook;
    void log(const std::string &p_what) {
        event_log().add(text(String(get_name())) + ":" + p_what);
        if (hook) {
            hook(this, p_what);
        }
    }
    void _input(const Variant &) { log("_input"); }
    void _unhandled_input(const Variant &) { log("_unhandled_input"); }
    void _unhandled_key_input(const Variant &) { log("_unhandled_key_input"); }
};

// A control that logs its _gui_input (with the local position of pointer events), its "gui_input"
// signal, its mouse enter and exit and the text it is given.
class GuiProbe : public Control {
    VXCLASS(GuiProbe, Control);

protected:
    static void _bind_methods() {
        ClassDB::bind_method("_gui_input", &GuiProbe::_gui_input);
        ClassDB::bind_method("_on_gui_input", &GuiProbe::_on_gui_input);
        ClassDB::bind_method("set_text", &GuiProbe::set_text);
    }
    // The matching exit and enter are logged in the order they are sent, so a test can see that
    // the old control is left before the new one is entered.
    void _notification(int p_what) {
        if (p_what == NOTIFICATION_MOUSE_ENTER || p_what == NOTIFICATION_MOUSE_EXIT) {
            event_log().add(label() + (p_what == NOTIFICATION_MOUSE_ENTER ? ":enter" : ":exit"));
        }
        if (p_what == NOTIFICATION_FOCUS_ENTER || p_what == NOTIFICATION_FOCUS_EXIT) {
            event_log().add(label() + (p_what == NOTIFICATION_FOCUS_ENTER ? ":focus_enter" : ":focus_exit"));
        }
    }

public:
    // Runs within _gui_input, before the control has finished with the event. Calling
    // accept_event() here shows what is skipped from that point on.
    std::function<void(GuiProbe *, const Variant &)> hook;
    std::string label() const { return text(String(get_name())); }
    void _gui_input(const Variant &p_event) {
        event_log().add(label() + ":_gui_input" + event_text(p_event));
        if (hook) {
            hook(this, p_event);
        }
    }
    void _on_gui_input(const Variant &p_event) { event_log().add(label() + ":gui_input" + event_text(p_event)); }
    // Typed text arrives through a call to set_text by name, which is why the method is bound
    // although it is not part of Control.
    void set_text(const String &p_text) { event_log().add(label() + ":text " + text(p_text)); }
    // Connects the control's signal back to itself, so that the order of signal and callback can
    // be checked. A control that does not call this logs only its callback.
    void watch_signal() { (void)connect("gui_input", this, "_on_gui_input"); }
};

// Gives "payload" as drag data and takes drops of it, logging them.
class DragProbe : public GuiProbe {
    VXCLASS(DragProbe, GuiProbe);

protected:
    // This runs in addition to the handler of GuiProbe, not in place of it, so a DragProbe still
    // logs its hover and focus changes.
    void _notification(int p_what) {
        if (p_what == NOTIFICATION_DRAG_BEGIN || p_what == NOTIFICATION_DRAG_END) {
            event_log().add(label() + (p_what == NOTIFICATION_DRAG_BEGIN ? ":drag_begin" : ":drag_end"));
        }
    }

public:
    // While this is false the control answers with an empty Variant, which means it has nothing to
    // drag.
    bool gives = false;
    Variant get_drag_data(const Point2 &p_pos) override {
        event_log().add(label() + ":get_drag_data@" + std::to_string((int)p_pos.x) + "," + std::to_string((int)p_pos.y));
        return gives ? Variant("payload") : Variant();
    }
    bool can_drop_data(const Point2 &, const Variant &p_data) override { return p_data == Variant("payload"); }
    void drop_data(const Point2 &p_pos, const Variant &p_data) override {
        event_log().add(label() + ":drop " + text(p_data.operator String()) + "@" + std::to_string((int)p_pos.x) + "," +
                        std::to_string((int)p_pos.y));
    }
};

Ref<InputEventKey> key(uint32_t p_scancode, bool p_pressed = true) {
    Ref<InputEventKey> k;
    k.instance();
    k->set_scancode(p_scancode);
    k->set_pressed(p_pressed);
    return k;
}

// Both positions are the same because the event starts at the root. Each control on the way is
// handed the point in its own coordinates, and that is what the probes print.
Ref<InputEventMouseButton> click(const Vector2 &p_pos, int p_button = BUTTON_LEFT, bool p_pressed = true) {
    Ref<InputEventMouseButton> mb;
    mb.instance();
    mb->set_button_index(p_button);
    mb->set_pressed(p_pressed);
    mb->set_position(p_pos);
    mb->set_global_position(p_pos);
    return mb;
}

// The relative travel and the button mask stay at their defaults, so this is a plain hover. The
// drag tests have to set both themselves, as a drag depends on them.
Ref<InputEventMouseMotion> motion(const Vector2 &p_pos) {
    Ref<InputEventMouseMotion> mm;
    mm.instance();
    mm->set_position(p_pos);
    mm->set_global_position(p_pos);
    return mm;
}

class ViewportInputTest : public SceneTreeTest {
protected:
    // The frame counter and the action map the GUI rules read, when the process has none.
    Engine *own_engine = nullptr;
    InputMap *own_input_map = nullptr;
    void SetUp() override {
        // Both singletons are made before the tree is set up, and only when the process has none.
        // A non-null member marks the one that this fixture must free.
        if (!Engine::get_singleton()) {
            own_engine = memnew(Engine);
        }
        if (!InputMap::get_singleton()) {
            own_input_map = memnew(InputMap);
        }
        SceneTreeTest::SetUp();
        if (!ClassDB::class_exists("InputProbe")) {
            ClassDB::register_class<InputProbe>();
            ClassDB::register_class<GuiProbe>();
        }
        // The root takes the tree's deliveries only while attached to the screen.
        root()->set_attach_to_screen_rect(Rect2(0, 0, 1024, 600));
    }

    void TearDown() override {
        // The reverse of SetUp: the tree is taken down while the engine and the action map still
        // exist, and only the instances made here are freed.
        SceneTreeTest::TearDown();
        if (own_engine) {
            memdelete(own_engine);
        }
        if (own_input_map) {
            memdelete(own_input_map);
        }
    }

    // Adds a probe owned by p_parent and turns on the three input stages one by one. A test that
    // does not want one of them in its log switches it off again.
    InputProbe *input_probe(const char *p_name, Node *p_parent) {
        InputProbe *n = memnew(InputProbe);
        n->set_name(p_name);
        p_parent->add_child(n);
        n->set_process_input(true);
        n->set_process_unhandled_input(true);
        n->set_process_unhandled_key_input(true);
        return n;
    }

    // The signal is watched as well, so each pointer event a control takes gives two entries. The
    // rectangle is relative to the parent, not to the screen.
    GuiProbe *gui_probe(const char *p_name, Node *p_parent, const Rect2 &p_rect) {
        GuiProbe *c = memnew(GuiProbe);
        c->set_name(p_name);
        p_parent->add_child(c);
        c->set_position(p_rect.position);
        c->set_size(p_rect.size);
        c->watch_signal();
        return c;
    }

    // Sends one event through the tree and returns only what it caused, since the log is cleared
    // first. Work that a callback defers is not included, because no frame is run.
    std::vector<std::string> deliver(const Ref<InputEvent> &p_event) {
        event_log().clear();
        tree->input_event(p_event);
        return event_log().events;
    }
};

using Events = std::vector<std::string>;

TEST_F(ViewportInputTest, AKeyVisitsInputThenTheFocusOwnerThenTheUnhandledStagesLastNodeFirst) {
    input_probe("A", root());
    input_probe("B", root());
    GuiProbe *field = gui_probe("Field", root(), Rect2(0, 0, 100, 20));
    field->set_focus_mode(Control::FOCUS_ALL);
    field->grab_focus();

    // For a key the focus owner's callback comes before its signal. For pointer events, in the
    // tests further down, the signal comes first.
    EXPECT_EQ(deliver(key(KEY_X)), (Events{"B:_input", "A:_input", "Field:_gui_input", "Field:gui_input",
                                          "B:_unhandled_input", "A:_unhandled_input", "B:_unhandled_key_input",
                                          "A:_unhandled_key_input"}));
    // A pointer event is no key: no _unhandled_key_input stage.
    EXPECT_EQ(deliver(motion(Vector2(500, 500))),
              (Events{"B:_input", "A:_input", "B:_unhandled_input", "A:_unhandled_input"}));
}

TEST_F(ViewportInputTest, SetInputAsHandledEndsTheChainAtEachStage) {
    struct Case {
        // The log entry at which the event is marked as handled. Each expected list has to end at
        // the last entry that may still follow it.
        std::string stop_at;
        Events expected;
    };
    const Case cases[] = {
        {"B:_input", {"B:_input"}},
        {"A:_input", {"B:_input", "A:_input"}},
        {"Field:_gui_input", {"B:_input", "A:_input", "Field:_gui_input", "Field:gui_input"}},
        {"B:_unhandled_input", {"B:_input", "A:_input", "Field:_gui_input", "Field:gui_input", "B:_unhandled_input"}},
        {"A:_unhandled_input",
         {"B:_input", "A:_input", "Field:_gui_input", "Field:gui_input", "B:_unhandled_input", "A:_unhandled_input"}},
        {"B:_unhandled_key_input",
         {"B:_input", "A:_input", "Field:_gui_input", "Field:gui_input", "B:_unhandled_input", "A:_unhandled_input",
          "B:_unhandled_key_input"}},
    };
    InputProbe *a = input_probe("A", root());
    InputProbe *b = input_probe("B", root());
    GuiProbe *field = gui_probe("Field", root(), Rect2(0, 0, 100, 20));
    field->set_focus_mode(Control::FOCUS_ALL);
    field->grab_focus();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stop_at);
        // Refers to the current case, and the hooks refer to this lambda in turn. Both last for
        // one turn of the loop, so the hooks are installed again for each case.
        auto stop = [&](const std::string &p_who) {
            if (p_who == c.stop_at) {
                root()->set_input_as_handled();
            }
        };
        a->hook = [&](InputProbe *, const std::string &p_what) { stop("A:" + p_what); };
        b->hook = [&](InputProbe *, const std::string &p_what) { stop("B:" + p_what); };
        // Handling the event inside the callback does not hold back the control's own signal. That
        // is why the expected list for this case still ends with "Field:gui_input".
        field->hook = [&](GuiProbe *, const Variant &) { stop("Field:_gui_input"); };
        EXPECT_EQ(deliver(key(KEY_X)), c.expected);
    }
}

TEST_F(ViewportInputTest, ALocalHandledFlagSkipsTheGuiButNotTheOtherInputCallbacks) {
    Viewport *inner = memnew(Viewport);
    root()->add_child(inner);
    ASSERT_TRUE(inner->is_handling_input_locally());
    InputProbe *a = input_probe("A", inner);
    InputProbe *b = input_probe("B", inner);
    GuiProbe *field = gui_probe("Field", inner, Rect2(0, 0, 100, 20));
    field->set_focus_mode(Control::FOCUS_ALL);
    field->grab_focus();
    // The inner viewport keeps its own handled flag, so this call does not set the tree's. A still
    // gets _input, while the GUI of this viewport, which looks at the local flag, is skipped.
    b->hook = [&](InputProbe *, const std::string &p_what) {
        if (p_what == "_input") {
            inner->set_input_as_handled();
        }
    };
    (void)a;

    // Not attached to the screen: the tree's delivery passes the inner viewport by.
    EXPECT_EQ(deliver(key(KEY_X)), Events{});

    event_log().clear();
    // Called on the viewport directly, because the tree's delivery does not reach one that is not
    // attached to the screen.
    inner->input(key(KEY_X));
    EXPECT_EQ(event_log().events, (Events{"B:_input", "A:_input"}));
    EXPECT_TRUE(inner->is_input_handled());
    EXPECT_FALSE(tree->is_input_handled());
    // The unhandled stages follow the tree's flag, which is clear.
    event_log().clear();
    inner->unhandled_input(key(KEY_X));
    EXPECT_EQ(event_log().events, (Events{"B:_unhandled_input", "A:_unhandled_input", "B:_unhandled_key_input",
                                          "A:_unhandled_key_input"}));
}

TEST_F(ViewportInputTest, DisabledInputBlocksTheTreeDeliveryButNotTypedText) {
    input_probe("A", root());
    GuiProbe *field = gui_probe("Field", root(), Rect2(0, 0, 100, 20));
    field->set_focus_mode(Control::FOCUS_ALL);
    field->grab_focus();
    root()->set_disable_input(true);
    // The property name differs from that of the setter. Reading it back through get() checks that
    // the two are tied together.
    EXPECT_TRUE(root()->get("gui_disable_input").operator bool());

    EXPECT_EQ(deliver(key(KEY_X)), Events{});
    event_log().clear();
    // Typed text goes to the focus owner by a path of its own and ignores the switch, so it is
    // still received while keys are not.
    tree->input_text("hi");
    EXPECT_EQ(event_log().events, Events{"Field:text hi"});
}

TEST_F(ViewportInputTest, OutsideTheTreeTheEntriesReportAndDoNothing) {
    Viewport *loose = memnew(Viewport);
    // With local handling off, the handled flag is looked up in the tree. That makes the last two
    // calls fail as well, so all four calls are reported.
    loose->set_handle_input_locally(false);
    ReportCounter reports;
    loose->input(key(KEY_X));
    loose->unhandled_input(key(KEY_X));
    loose->set_input_as_handled();
    EXPECT_FALSE(loose->is_input_handled());
    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.error(0), "Condition \"!is_inside_tree()\" is true.");
    EXPECT_EQ(reports.error(3), "Condition \"!is_inside_tree()\" is true. Returned: false");
    memdelete(loose);
}

TEST_F(ViewportInputTest, OnlyPointerAndKeyEventsAreQueuedForPickingWhileItIsOnAndUnhandled) {
    root()->set_physics_object_picking(true);
    Ref<InputEventJoypadButton> joy;
    joy.instance();
    joy->set_button_index(0);
    joy->set_pressed(true);
    // The joypad button is delivered like the others but is not queued. Only the key and the
    // motion add to the queue, hence the count of 2.
    tree->input_event(joy);
    tree->input_event(key(KEY_X));
    tree->input_event(motion(Vector2(5, 5)));
    EXPECT_EQ(root()->get_picking_queue_size(), 2);

    InputProbe *a = input_probe("A", root());
    // The event is handled in the first stage, before it could be queued, so the count below must
    // not change.
    a->hook = [&](InputProbe *, const std::string &) { root()->set_input_as_handled(); };
    tree->input_event(motion(Vector2(5, 5)));
    EXPECT_EQ(root()->get_picking_queue_size(), 2);

    // The physics step's picking pass consumes the queue.
    a->hook = nullptr;
    tree->input_event(key(KEY_X));
    EXPECT_EQ(root()->get_picking_queue_size(), 3);
    frame();
    EXPECT_EQ(root()->get_picking_queue_size(), 0);

    tree->input_event(key(KEY_X));
    // Switching picking off throws away what is still waiting, so no old events turn up if it is
    // switched on again later.
    root()->set_physics_object_picking(false);
    EXPECT_EQ(root()->get_picking_queue_size(), 0);
}

TEST_F(ViewportInputTest, AClickGoesToTheControlUnderItInLocalCoordinatesAndUpByMouseFilter) {
    struct Case {
        Control::MouseFilter child_filter;
        int button;
        Events expected;
    };
    // The expected lists leave out the entry of the probe "After", which the loop puts in front of
    // each. Within one control the signal comes before the callback, and a child comes before its
    // parent.
    const Case cases[] = {
        {Control::MOUSE_FILTER_STOP, BUTTON_LEFT, {"Child:gui_input@5,6", "Child:_gui_input@5,6"}},
        {Control::MOUSE_FILTER_PASS,
         BUTTON_LEFT,
         {"Child:gui_input@5,6", "Child:_gui_input@5,6", "Panel:gui_input@15,26", "Panel:_gui_input@15,26"}},
        // Ignored: not the target; the panel under the point takes it.
        {Control::MOUSE_FILTER_IGNORE, BUTTON_LEFT, {"Panel:gui_input@15,26", "Panel:_gui_input@15,26"}},
        // A wheel turn is not stopped by a stopping control.
        {Control::MOUSE_FILTER_STOP,
         BUTTON_WHEEL_UP,
         {"Child:gui_input@5,6", "Child:_gui_input@5,6", "Panel:gui_input@15,26", "Panel:_gui_input@15,26"}},
    };
    // The panel starts at (100, 100) and the child at (10, 20) within it, so at (110, 120) on
    // screen. The click at (115, 126) is therefore (5, 6) for the child and (15, 26) for the
    // panel.
    GuiProbe *panel = gui_probe("Panel", root(), Rect2(100, 100, 200, 200));
    GuiProbe *child = gui_probe("Child", panel, Rect2(10, 20, 50, 50));
    InputProbe *after = input_probe("After", root());
    (void)after;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.child_filter) + " button " + std::to_string(c.button));
        child->set_mouse_filter(c.child_filter);
        Events expected = {"After:_input"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(deliver(click(Vector2(115, 126), c.button)), expected); // handled: no unhandled stage
        // The control found at the press stays the owner even when the event goes on to its
        // parent. The release then clears it.
        EXPECT_EQ(root()->_gui_get_mouse_owner(), c.child_filter == Control::MOUSE_FILTER_IGNORE ? panel : child);
        (void)deliver(click(Vector2(115, 126), c.button, false));
        EXPECT_EQ(root()->_gui_get_mouse_owner(), nullptr);
    }
    // A press on no control stays unhandled.
    EXPECT_EQ(deliver(click(Vector2(900, 500))), (Events{"After:_input", "After:_unhandled_input"}));
}

TEST_F(ViewportInputTest, AcceptEventInAPassingControlKeepsItFromItsParent) {
    GuiProbe *panel = gui_probe("Panel", root(), Rect2(100, 100, 200, 200));
    GuiProbe *button = gui_probe("Button", panel, Rect2(10, 20, 50, 50));
    button->set_mouse_filter(Control::MOUSE_FILTER_PASS);
    // Both the passing filter and the wheel would let the event climb to the panel, so the only
    // thing stopping it here is accept_event().
    button->hook = [](GuiProbe *p_control, const Variant &) { p_control->accept_event(); };
    EXPECT_EQ(deliver(click(Vector2(115, 126), BUTTON_WHEEL_DOWN)),
              (Events{"Button:gui_input@5,6", "Button:_gui_input@5,6"}));
    EXPECT_TRUE(tree->is_input_handled());
    (void)panel;
}

TEST_F(ViewportInputTest, TheSecondButtonOfAPressGoesToTheFirstButtonsOwner) {
    GuiProbe *left = gui_probe("Left", root(), Rect2(0, 0, 100, 100));
    GuiProbe *right = gui_probe("Right", root(), Rect2(200, 0, 100, 100));
    (void)deliver(click(Vector2(10, 10)));
    // The point is over Right but is reported in Left's coordinates. Left starts at the origin, so
    // (210, 10) stays as it is, well outside its 100 x 100 rectangle.
    EXPECT_EQ(deliver(click(Vector2(210, 10), BUTTON_RIGHT)),
              (Events{"Left:gui_input@210,10", "Left:_gui_input@210,10"}));
    // Releasing the first button keeps the owner while the second is held.
    (void)deliver(click(Vector2(210, 10), BUTTON_LEFT, false));
    EXPECT_EQ(root()->_gui_get_mouse_owner(), left);
    // The last release over another control moves the hover: exit first, then enter.
    EXPECT_EQ(deliver(click(Vector2(210, 10), BUTTON_RIGHT, false)),
              (Events{"Left:gui_input@210,10", "Left:_gui_input@210,10", "Left:exit", "Right:enter"}));
    EXPECT_EQ(root()->_gui_get_hover_control(), right);
}

TEST_F(ViewportInputTest, AReleaseConsumedByAScriptStillEndsTheHeldButton) {
    gui_probe("Left", root(), Rect2(0, 0, 100, 100));
    GuiProbe *right = gui_probe("Right", root(), Rect2(200, 0, 100, 100));
    InputProbe *eater = input_probe("Eater", root());
    (void)deliver(click(Vector2(10, 10)));
    // The release is consumed in the _input stage, so no control gets it. The viewport still has
    // to note that the button is up, or the next press would count as a second button of the old
    // one.
    eater->hook = [&](InputProbe *, const std::string &) { root()->set_input_as_handled(); };
    (void)deliver(click(Vector2(10, 10), BUTTON_LEFT, false));
    eater->hook = nullptr;
    // No button is held any more: the next press looks up its own owner.
    (void)deliver(click(Vector2(210, 10)));
    EXPECT_EQ(root()->_gui_get_mouse_owner(), right);
}

TEST_F(ViewportInputTest, MotionMovesTheHoverAndOverNothingStaysUnhandled) {
    gui_probe("A", root(), Rect2(0, 0, 100, 100));
    gui_probe("B", root(), Rect2(200, 0, 100, 100));
    EXPECT_EQ(deliver(motion(Vector2(10, 10))), (Events{"A:enter", "A:gui_input@10,10", "A:_gui_input@10,10"}));
    // The order matters: A is left, B is entered, and only then does B get the motion that caused
    // it, at 250 - 200 = 50 in its own coordinates.
    EXPECT_EQ(deliver(motion(Vector2(250, 10))), (Events{"A:exit", "B:enter", "B:gui_input@50,10", "B:_gui_input@50,10"}));
    EXPECT_EQ(deliver(motion(Vector2(500, 500))), (Events{"B:exit"}));
    EXPECT_FALSE(tree->is_input_handled());
}

TEST_F(ViewportInputTest, ALeftPressFocusesTheNearestFocusableControlUnlessAStopperIsInBetween) {
    GuiProbe *panel = gui_probe("Panel", root(), Rect2(0, 0, 300, 300));
    panel->set_focus_mode(Control::FOCUS_CLICK);
    GuiProbe *label = gui_probe("Label", panel, Rect2(0, 0, 50, 50));
    label->set_mouse_filter(Control::MOUSE_FILTER_PASS);
    // Takes no focus and keeps the default filter, which stops the pointer. The search for
    // something to focus ends here and does not reach the panel. The label, which passes, lets the
    // search go on.
    GuiProbe *stopper = gui_probe("Stopper", panel, Rect2(100, 0, 50, 50));
    (void)stopper;

    (void)deliver(click(Vector2(10, 10), BUTTON_RIGHT));
    (void)deliver(click(Vector2(10, 10), BUTTON_RIGHT, false));
    EXPECT_FALSE(panel->has_focus());
    (void)deliver(click(Vector2(110, 10)));
    (void)deliver(click(Vector2(110, 10), BUTTON_LEFT, false));
    EXPECT_FALSE(panel->has_focus());
    (void)deliver(click(Vector2(10, 10)));
    EXPECT_TRUE(panel->has_focus());
}

TEST_F(ViewportInputTest, AKeyThatMovesTheFocusIsNotSignalledAgainByTheNewFocusOwner) {
    GuiProbe *first = gui_probe("First", root(), Rect2(0, 0, 100, 20));
    GuiProbe *second = gui_probe("Second", root(), Rect2(0, 30, 100, 20));
    first->set_focus_mode(Control::FOCUS_ALL);
    second->set_focus_mode(Control::FOCUS_ALL);
    first->grab_focus();
    // Moves the focus while the old owner is still handling the key. Neither control may then send
    // its signal for it, which is why no "gui_input" entry is expected.
    first->hook = [&](GuiProbe *p_control, const Variant &) {
        second->grab_focus();
        p_control->accept_event();
    };
    EXPECT_EQ(deliver(key(KEY_TAB)), (Events{"First:_gui_input", "First:focus_exit", "Second:focus_enter"}));
    EXPECT_TRUE(second->has_focus());
}

TEST_F(ViewportInputTest, FocusIsOneAcrossTheViewportsOfTheTree) {
    Viewport *inner = memnew(Viewport);
    root()->add_child(inner);
    GuiProbe *outer_field = gui_probe("Outer", root(), Rect2(0, 0, 100, 20));
    GuiProbe *inner_field = gui_probe("Inner", inner, Rect2(0, 0, 100, 20));
    outer_field->set_focus_mode(Control::FOCUS_ALL);
    inner_field->set_focus_mode(Control::FOCUS_ALL);
    outer_field->grab_focus();
    logger->watch_node(inner, "gui_focus_changed", "changed");
    event_log().clear();
    inner_field->grab_focus();
    // The old owner, in the outer viewport, loses the focus first. Then the inner viewport
    // announces the change, and only after that is the new owner told.
    EXPECT_EQ(event_log().events, (Events{"Outer:focus_exit", "changed(Inner)", "Inner:focus_enter"}));
    EXPECT_FALSE(outer_field->has_focus());

    // Made unfocusable, the owner drops the focus first.
    event_log().clear();
    inner_field->set_focus_mode(Control::FOCUS_NONE);
    EXPECT_EQ(event_log().events, Events{"Inner:focus_exit"});
    EXPECT_FALSE(inner_field->has_focus());
    inner_field->set_focus_mode(Control::FOCUS_ALL);
    inner_field->grab_focus();

    ReportCounter reports;
    GuiProbe *plain = gui_probe("Plain", root(), Rect2(0, 0, 10, 10));
    // Has no focus mode, so the call is refused with a report, and the current owner keeps the
    // focus.
    plain->grab_focus();
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "This control can't grab focus. Use set_focus_mode() to allow a control to get focus.");
    EXPECT_TRUE(inner_field->has_focus());
}

TEST_F(ViewportInputTest, RootControlsReorderedInTheTreeStillLeaveTheirOwnEntries) {
    GuiProbe *a = gui_probe("A", root(), Rect2(0, 0, 100, 100));
    GuiProbe *b = gui_probe("B", root(), Rect2(200, 0, 100, 100));
    root()->move_child(b, a->get_index()); // B now comes first: the next lookup sorts the roots
    (void)deliver(click(Vector2(10, 10)));
    (void)deliver(click(Vector2(10, 10), BUTTON_LEFT, false));
    root()->remove_child(a);
    memdelete(a);
    // A took its own entry with it, not B's.
    EXPECT_EQ(deliver(click(Vector2(210, 10))), (Events{"B:gui_input@10,10", "B:_gui_input@10,10"}));
    // Checks the list itself too, because a wrong entry left behind would point at the control
    // that was just freed.
    const List<Control *> &roots = root()->_gui_get_root_controls();
    ASSERT_EQ(roots.size(), 1);
    EXPECT_EQ(roots.front()->get(), b);
}

TEST_F(ViewportInputTest, AHiddenSubwindowLeavesBesideAShownOneWithoutAReport) {
    GuiProbe *shown = gui_probe("Shown", root(), Rect2(0, 0, 100, 100));
    shown->set_as_toplevel(true);
    GuiProbe *hidden = gui_probe("Hidden", root(), Rect2(200, 0, 100, 100));
    hidden->set_as_toplevel(true);
    hidden->hide();
    ReportCounter reports;
    root()->remove_child(hidden);
    EXPECT_EQ(reports.count(), 0);
    memdelete(hidden);
    // The shown one still takes the clicks.
    EXPECT_EQ(deliver(click(Vector2(10, 10))), (Events{"Shown:gui_input@10,10", "Shown:_gui_input@10,10"}));
}

// Sets up a large control with a subwindow on top of it. The point (10, 10) lies on Below and
// outside Popup, which covers 100 to 200 on each axis, so the tests use it as the click outside.
class ViewportModalTest : public ViewportInputTest {
protected:
    GuiProbe *below = nullptr;
    GuiProbe *popup = nullptr;
    void SetUp() override {
        ViewportInputTest::SetUp();
        below = gui_probe("Below", root(), Rect2(0, 0, 1000, 500));
        popup = gui_probe("Popup", root(), Rect2(100, 100, 100, 100));
        popup->set_as_toplevel(true); // a subwindow
    }
    // Moves the frame counter on without drawing. A click in the same frame in which a control was
    // shown as modal does not close it, so tests that expect it to close call this first.
    static void next_frame() { Engine::get_singleton()->increment_frames_drawn(); }
};

TEST_F(ViewportModalTest, AClickOutsideClosesTheModalControlAndIsConsumedUnlessItPassesOn) {
    struct Case {
        bool exclusive;
        bool same_frame;
        int button;
        bool pass_on;
        bool closes;
        Events expected;
    };
    // The last three cases each have a single reason to keep the control open: it is exclusive, it
    // was shown in this same frame, or the button is the wheel. All three allow the click to pass
    // on, yet Below gets nothing.
    const Case cases[] = {
        {false, false, BUTTON_LEFT, false, true, {"Popup:modal_closed"}},
        {false, false, BUTTON_LEFT, true, true, {"Popup:modal_closed", "Below:gui_input@10,10", "Below:_gui_input@10,10"}},
        {true, false, BUTTON_LEFT, true, false, {}},
        {false, true, BUTTON_LEFT, true, false, {}},
        {false, false, BUTTON_WHEEL_UP, true, false, {}},
    };
    logger->watch(popup, "modal_closed", "Popup:modal_closed");
    for (const Case &c : cases) {
        // The distance of the case from the start of the array is its index, which is enough to
        // find it when a check fails.
        SCOPED_TRACE(std::to_string(&c - cases));
        popup->set_pass_on_modal_close_click(c.pass_on);
        popup->show_modal(c.exclusive);
        EXPECT_TRUE(root()->gui_has_modal_stack());
        if (!c.same_frame) {
            next_frame();
        }
        EXPECT_EQ(deliver(click(Vector2(10, 10), c.button)), c.expected);
        // True for each case, also for those where nobody received the click: while a modal
        // control is up, a click outside it does not fall through to the unhandled stage.
        EXPECT_TRUE(tree->is_input_handled());
        EXPECT_EQ(popup->is_visible(), !c.closes);
        EXPECT_EQ(root()->gui_has_modal_stack(), !c.closes);
        (void)deliver(click(Vector2(10, 10), c.button, false));
        // Closes the control in the cases that left it open, so that the next one starts with an
        // empty modal stack.
        popup->hide();
        EXPECT_FALSE(root()->gui_has_modal_stack());
    }
}

TEST_F(ViewportModalTest, AMainLoopIterationThatDrawsNothingEndsTheFrameToo) {
    logger->watch(popup, "modal_closed", "Popup:modal_closed");
    popup->set_pass_on_modal_close_click(false);
    popup->show_modal();
    Engine::get_singleton()->_advance_idle_frames(); // a headless iteration: no frame is drawn
    EXPECT_EQ(deliver(click(Vector2(10, 10))), (Events{"Popup:modal_closed"}));
    EXPECT_FALSE(popup->is_visible());
    (void)deliver(click(Vector2(10, 10), BUTTON_LEFT, false));
}

TEST_F(ViewportModalTest, AClickInsideTheModalControlReachesIt) {
    popup->show_modal();
    next_frame();
    EXPECT_EQ(root()->get_modal_stack_top(), popup);
    // The click at (110, 120) is (10, 20) inside the control, which starts at (100, 100). It is
    // handled as an ordinary click, and the modal control stays open.
    EXPECT_EQ(deliver(click(Vector2(110, 120))), (Events{"Popup:gui_input@10,20", "Popup:_gui_input@10,20"}));
    EXPECT_TRUE(popup->is_visible());
    // Nothing outside it is hovered meanwhile.
    (void)deliver(click(Vector2(110, 120), BUTTON_LEFT, false));
    EXPECT_EQ(deliver(motion(Vector2(10, 10))), (Events{"Popup:exit"}));
}

TEST_F(ViewportModalTest, CancelClosesAModalControlThatIsNotExclusiveAndGivesTheFocusBack) {
    below->set_focus_mode(Control::FOCUS_ALL);
    below->grab_focus();
    popup->set_focus_mode(Control::FOCUS_ALL);
    // The exclusive case comes first: the cancel action must neither close the control nor be used
    // up, so other code can still react to it.
    popup->show_modal(true);
    popup->grab_focus();
    // The action map may be one that the process already had, so the action is added only if it is
    // missing.
    if (!InputMap::get_singleton()->has_action("ui_cancel")) {
        InputMap::get_singleton()->add_action("ui_cancel");
    }
    Ref<InputEventAction> cancel;
    cancel.instance();
    cancel->set_action("ui_cancel");
    cancel->set_pressed(true);
    tree->input_event(cancel);
    EXPECT_FALSE(tree->is_input_handled());
    EXPECT_TRUE(popup->is_visible());

    popup->hide();
    popup->show_modal(false);
    popup->grab_focus();
    tree->input_event(cancel);
    EXPECT_TRUE(tree->is_input_handled());
    EXPECT_FALSE(popup->is_visible());
    EXPECT_TRUE(below->has_focus());
}

TEST_F(ViewportModalTest, ShowModalNeedsASubwindow) {
    ReportCounter reports;
    // Below was never made top level, so it has no subwindow entry. The call is refused before
    // anything is put on the modal stack.
    below->show_modal();
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!data.SI\" is true.");
    EXPECT_FALSE(root()->gui_has_modal_stack());
}

TEST_F(ViewportInputTest, TouchesGoToTheControlUnderThemAndOnlyTheFirstReleaseToTheLastOwner) {
    gui_probe("Pad", root(), Rect2(100, 100, 100, 100));
    InputProbe *after = input_probe("After", root());
    // Turned off so that "After" logs only what the GUI did not take.
    after->set_process_input(false);
    Ref<InputEventScreenTouch> touch;
    touch.instance();
    touch->set_position(Vector2(150, 160));
    touch->set_pressed(true);
    EXPECT_EQ(deliver(touch), (Events{"Pad:gui_input", "Pad:_gui_input"}));
    (void)deliver(click(Vector2(150, 160)));
    (void)deliver(click(Vector2(150, 160), BUTTON_LEFT, false));
    touch->set_pressed(false);
    // Both releases are at the same point over Pad. The one with index 1 goes past the GUI to the
    // unhandled stage, and the one with index 0 goes to the control that last owned the pointer.
    touch->set_index(1);
    EXPECT_EQ(deliver(touch), (Events{"After:_unhandled_input"}));
    touch->set_index(0);
    EXPECT_EQ(deliver(touch), (Events{"Pad:gui_input", "Pad:_gui_input"}));
}

TEST_F(ViewportInputTest, TabMovesTheFocusThroughTheBranchAndWrapsUnlessTheOwnerAcceptsIt) {
    InputMap *map = InputMap::get_singleton();
    for (const char *action : {"ui_focus_next", "ui_focus_prev"}) {
        if (!map->has_action(action)) {
            map->add_action(action);
        }
    }
    Ref<InputEventKey> tab = key(KEY_TAB);
    Ref<InputEventKey> shift_tab = key(KEY_TAB);
    shift_tab->set_shift(true);
    // The same key is bound to both actions and only shift tells them apart, so a press with shift
    // must count as the second action and not as the first.
    map->action_add_event("ui_focus_next", tab);
    map->action_add_event("ui_focus_prev", shift_tab);

    GuiProbe *panel = gui_probe("Panel", root(), Rect2(0, 0, 300, 300));
    GuiProbe *a = gui_probe("A", panel, Rect2(0, 0, 10, 10));
    GuiProbe *b = gui_probe("B", panel, Rect2(0, 20, 10, 10));
    GuiProbe *c = gui_probe("C", panel, Rect2(0, 40, 10, 10));
    a->set_focus_mode(Control::FOCUS_ALL);
    c->set_focus_mode(Control::FOCUS_ALL);
    (void)b; // not focusable: passed over
    a->grab_focus();

    tree->input_event(key(KEY_TAB));
    EXPECT_TRUE(c->has_focus());
    EXPECT_TRUE(tree->is_input_handled());
    tree->input_event(key(KEY_TAB));
    EXPECT_TRUE(a->has_focus()); // wrapped through the panel
    // Goes backwards from A, which is the first in the branch, so it wraps to the end. B cannot
    // take the focus, so C is next.
    tree->input_event(shift_tab);
    EXPECT_TRUE(c->has_focus());

    // The owner sees the key before the focus is moved. Once the owner accepts the key, the
    // viewport leaves the focus where it is.
    c->hook = [](GuiProbe *p_control, const Variant &) { p_control->accept_event(); };
    tree->input_event(key(KEY_TAB));
    EXPECT_TRUE(c->has_focus());
}

TEST_F(ViewportInputTest, ALeftDragFartherThanTenStartsADragThatDropsWhereItIsReleased) {
    if (!ClassDB::class_exists("DragProbe")) {
        ClassDB::register_class<DragProbe>();
    }
    // Does not watch the signal as gui_probe() does, so the lists below hold only the callback
    // entries.
    auto drag_probe = [&](const char *p_name, const Rect2 &p_rect) {
        DragProbe *c = memnew(DragProbe);
        c->set_name(p_name);
        root()->add_child(c);
        c->set_position(p_rect.position);
        c->set_size(p_rect.size);
        return c;
    };
    DragProbe *source = drag_probe("Source", Rect2(0, 0, 100, 100));
    DragProbe *target = drag_probe("Target", Rect2(200, 0, 100, 100));
    source->gives = true;
    // The travel of a drag is added up from the relative motion, not from the positions, and
    // counts only while the left button is in the mask. Both are therefore set here.
    auto drag_to = [&](const Vector2 &p_pos, const Vector2 &p_relative) {
        Ref<InputEventMouseMotion> mm = motion(p_pos);
        mm->set_relative(p_relative);
        mm->set_button_mask(BUTTON_MASK_LEFT);
        return deliver(mm);
    };
    (void)deliver(click(Vector2(10, 10)));
    // Ten units of travel are not enough.
    EXPECT_EQ(drag_to(Vector2(20, 10), Vector2(10, 0)), (Events{"Source:enter", "Source:_gui_input@20,10"}));
    // Asked at the press position: the travel is taken back off the pointer.
    EXPECT_EQ(drag_to(Vector2(21, 10), Vector2(1, 0)),
              (Events{"Source:get_drag_data@10,10", "Source:drag_begin", "Target:drag_begin",
                      "Source:_gui_input@21,10"}));
    // The travel is now 10 + 1 = 11, which is more than 10, so the drag has begun. Taking 11 off
    // the pointer at (21, 10) gives (10, 10), the point of the press.
    EXPECT_TRUE(root()->gui_is_dragging());
    // The control that was pressed gives up its hold on the pointer once the drag starts. Without
    // that, the next motion would go to Source and not to the control below the pointer.
    EXPECT_EQ(root()->_gui_get_mouse_owner(), nullptr);
    EXPECT_EQ(drag_to(Vector2(250, 10), Vector2(229, 0)),
              (Events{"Source:exit", "Target:enter", "Target:_gui_input@50,10"}));
    // The drop comes before the end of the drag, so the target gets the data while the drag is
    // still on. Both probes hear of the end, whichever of them took part.
    EXPECT_EQ(deliver(click(Vector2(250, 10), BUTTON_LEFT, false)),
              (Events{"Target:drop payload@50,10", "Source:drag_end", "Target:drag_end"}));
    EXPECT_TRUE(root()->gui_is_drag_successful());
    EXPECT_FALSE(root()->gui_is_dragging());
    EXPECT_EQ(root()->gui_get_drag_data(), Variant());
    (void)target;
}

// -- Tooltips ---------------------------------------------------------------------------------------

// A control whose tooltip may depend on the position ("at x,y") and that may build its own popup.
class TipProbe : public Control {
    VXCLASS(TipProbe, Control);

public:
    bool by_position = false;
    bool custom = false;
    String get_tooltip(const Point2 &p_pos) const override {
        if (by_position) {
            return "at " + itos((int64_t)p_pos.x) + "," + itos((int64_t)p_pos.y);
        }
        return Control::get_tooltip(p_pos);
    }
    // Null means that the viewport builds its standard tooltip. Otherwise the new control is
    // handed over, and the viewport puts it in the tree and frees it later. The text is kept as
    // its own tooltip so that a test can read what was offered.
    Control *make_custom_tooltip(const String &p_text) const override {
        if (!custom) {
            return nullptr;
        }
        Control *popup = memnew(Control);
        popup->set_name("Custom");
        popup->set_tooltip(p_text);
        return popup;
    }
};

class ViewportTooltipTest : public ViewportInputTest {
protected:
    void SetUp() override {
        ViewportInputTest::SetUp();
        if (!ClassDB::class_exists("TipProbe")) {
            ClassDB::register_class<TipProbe>();
        }
    }
    // Adds a control with a tooltip text. It is owned by p_parent, and the rectangle is relative
    // to it.
    TipProbe *tip(const char *p_name, Node *p_parent, const Rect2 &p_rect, const String &p_tooltip) {
        TipProbe *c = memnew(TipProbe);
        c->set_name(p_name);
        p_parent->add_child(c);
        c->set_position(p_rect.position);
        c->set_size(p_rect.size);
        c->set_tooltip(p_tooltip);
        return c;
    }
    Control *popup() const { return root()->_gui_get_tooltip_popup(); }
    // Lets the given time pass in a single frame, so the tooltip countdown moves by that amount
    // and the test does not have to wait.
    void rest(float p_seconds) { frame(1.0f / 60, p_seconds); }
};

TEST_F(ViewportTooltipTest, TheLookupClimbsUntilATextAStopperOrATopLevelControl) {
    struct Case {
        const char *what;
        Control::MouseFilter child_filter;
        const char *child_tip;
        bool child_top_level;
        const char *text;
        const char *owner;
    };
    // In the last two cases the search ends at the child with no text, and the child is still
    // named as the owner. An empty text alone therefore does not mean that no control was found.
    const Case cases[] = {
            {"own text", Control::MOUSE_FILTER_PASS, "child tip", false, "child tip", "Child"},
            {"passing child without text", Control::MOUSE_FILTER_PASS, "", false, "parent tip", "Parent"},
            {"ignoring child without text", Control::MOUSE_FILTER_IGNORE, "", false, "parent tip", "Parent"},
            {"stopping child", Control::MOUSE_FILTER_STOP, "", false, "", "Child"},
            {"top-level child", Control::MOUSE_FILTER_PASS, "", true, "", "Child"},
    };
    for (const Case &c : cases) {
        // Each case builds its own pair of controls. They are deleted at the end of the turn, so
        // the names are free again for the next one.
        SCOPED_TRACE(c.what);
        TipProbe *parent = tip("Parent", root(), Rect2(0, 0, 100, 100), "parent tip");
        parent->set_mouse_filter(Control::MOUSE_FILTER_PASS);
        TipProbe *child = tip("Child", parent, Rect2(10, 20, 30, 30), c.child_tip);
        child->set_mouse_filter(c.child_filter);
        child->set_as_toplevel(c.child_top_level);
        Control *owner = nullptr;
        EXPECT_EQ(text(Viewport::find_tooltip(child, Vector2(1, 2), &owner)), c.text);
        ASSERT_NE(owner, nullptr);
        EXPECT_EQ(text(String(owner->get_name())), c.owner);
        memdelete(parent);
    }
    // The parent is asked at the point in its own coordinates.
    TipProbe *parent = tip("Parent", root(), Rect2(0, 0, 100, 100), "");
    parent->by_position = true;
    TipProbe *child = tip("Child", parent, Rect2(10, 20, 30, 30), "");
    child->set_mouse_filter(Control::MOUSE_FILTER_PASS);
    // The child sits at (10, 20) in the parent, so its point (1, 2) is the parent's point (11,
    // 22).
    EXPECT_EQ(text(Viewport::find_tooltip(child, Vector2(1, 2))), "at 11,22");
    // No control: nothing, and the owner is left alone.
    Control *untouched = child;
    EXPECT_EQ(Viewport::find_tooltip(nullptr, Vector2(), &untouched), String());
    EXPECT_EQ(untouched, child);
}

TEST_F(ViewportTooltipTest, ATooltipShowsOnceTheMouseRestsAndSitsBesideIt) {
    TipProbe *box = tip("Box", root(), Rect2(0, 0, 200, 100), "Hello");
    (void)deliver(motion(Vector2(20, 20)));
    rest(0.3f);
    (void)deliver(motion(Vector2(21, 20))); // moving on restarts the countdown
    // Altogether 0.6 seconds have passed, but only 0.3 since the last motion, so nothing shows
    // yet. The next 0.3 seconds bring it to 0.6 after that motion, and the tooltip appears.
    rest(0.3f);
    EXPECT_EQ(popup(), nullptr);
    rest(0.3f);
    Control *shown = popup();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(text(shown->get_class()), "TooltipPanel");
    EXPECT_TRUE(shown->is_class("Control"));
    EXPECT_FALSE(ClassDB::can_instance("TooltipPanel"));
    EXPECT_EQ(shown->get_parent(), box);
    EXPECT_TRUE(shown->is_set_as_toplevel());
    ASSERT_EQ(shown->get_child_count(), 1);
    Label *label = Object::cast_to<Label>(shown->get_child(0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(text(label->get_class()), "TooltipLabel");
    EXPECT_EQ(text(label->get_text()), "Hello");
    // The anchor plus the default offset (10, 10), at its minimum size.
    EXPECT_EQ(shown->get_global_position(), Vector2(31, 30));
    EXPECT_EQ(shown->get_size(), shown->get_minimum_size());

    // More motion over the same text keeps the popup; a press hides it (its deletion is deferred).
    (void)deliver(motion(Vector2(25, 22)));
    EXPECT_EQ(popup(), shown);
    // The deletion is deferred, so the pointer goes stale at some point in the next frame. Asking
    // for the id is the way to check this without touching freed memory.
    const ObjectID shown_id = shown->get_instance_id();
    (void)deliver(click(Vector2(25, 22)));
    EXPECT_EQ(popup(), nullptr);
    EXPECT_NE(ObjectDB::get_instance(shown_id), nullptr);
    rest(0.01f);
    EXPECT_EQ(ObjectDB::get_instance(shown_id), nullptr);
    (void)deliver(click(Vector2(25, 22), BUTTON_LEFT, false));
}

TEST_F(ViewportTooltipTest, NearTheRightEdgeTheTooltipEndsAtTheEdge) {
    tip("Box", root(), Rect2(900, 0, 124, 100), "A tooltip that is long enough");
    (void)deliver(motion(Vector2(1010, 20)));
    rest(0.6f);
    Control *shown = popup();
    ASSERT_NE(shown, nullptr);
    // The usual place would start at 1010 + 10 = 1020, which leaves only 4 units before the edge
    // at 1024. A width of more than 4 proves that the tooltip had to be moved.
    EXPECT_GT(shown->get_size().x, 4);
    EXPECT_FLOAT_EQ(shown->get_global_position().x + shown->get_size().x, 1024);
    // Only x is adjusted. The vertical place is still the pointer plus the offset: 20 + 10 = 30.
    EXPECT_EQ(shown->get_global_position().y, 30);
}

TEST_F(ViewportTooltipTest, BlankTextShowsNothingAndACustomTooltipIsUsedAsGiven) {
    // Has nothing but blanks, line breaks and tabs, so after stripping there is no text left and
    // no popup is made.
    TipProbe *blank = tip("Blank", root(), Rect2(0, 0, 100, 100), "  \n\t ");
    (void)deliver(motion(Vector2(20, 20)));
    rest(0.6f);
    EXPECT_EQ(popup(), nullptr);
    memdelete(blank);

    TipProbe *own = tip("Own", root(), Rect2(0, 0, 100, 100), " Mine ");
    own->custom = true;
    (void)deliver(motion(Vector2(20, 20)));
    rest(0.6f);
    Control *shown = popup();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(text(String(shown->get_name())), "Custom");
    EXPECT_EQ(text(shown->_get_tooltip()), "Mine"); // stripped before it is offered
    EXPECT_EQ(shown->get_parent(), own);
    // It offers no text to compare: every motion counts it as not shown and starts again.
    const ObjectID first_id = shown->get_instance_id();
    (void)deliver(motion(Vector2(21, 20)));
    rest(0.6f);
    // No frame has to pass for the deferred queue here: by the time the new tooltip is up, the old
    // one is already gone.
    EXPECT_EQ(ObjectDB::get_instance(first_id), nullptr); // replaced at once
    ASSERT_NE(popup(), nullptr);
}

// -- Focus neighbours --------------------------------------------------------------------------------

class ViewportNeighbourTest : public ViewportInputTest {
protected:
    void SetUp() override {
        ViewportInputTest::SetUp();
        InputMap *map = InputMap::get_singleton();
        const struct {
            const char *action;
            uint32_t scancode;
        } actions[] = {{"ui_left", KEY_LEFT}, {"ui_right", KEY_RIGHT}, {"ui_up", KEY_UP}, {"ui_down", KEY_DOWN}};
        for (const auto &a : actions) {
            if (!map->has_action(a.action)) {
                map->add_action(a.action);
            }
            map->action_add_event(a.action, key(a.scancode));
        }
    }
    GuiProbe *button(const char *p_name, Node *p_parent, const Rect2 &p_rect) {
        GuiProbe *c = gui_probe(p_name, p_parent, p_rect);
        c->set_focus_mode(Control::FOCUS_ALL);
        return c;
    }
    // Sends one key press and names the control that has the focus afterwards. It returns "none"
    // when there is no owner, and the old name when the key moved nothing.
    std::string focus_after(uint32_t p_scancode, bool p_shift = false) {
        Ref<InputEventKey> k = key(p_scancode);
        k->set_shift(p_shift);
        tree->input_event(k);
        Control *owner = root()->_gui_get_focus_owner();
        return owner ? text(String(owner->get_name())) : "none";
    }
};

TEST_F(ViewportNeighbourTest, ArrowsGoToTheNearestControlWhollyBeyondInThatDirection) {
    Control *panel = gui_probe("Panel", root(), Rect2(0, 0, 600, 600));
    GuiProbe *from = button("From", panel, Rect2(100, 100, 50, 50));
    // To the right: Near's left edge is 30 away but it sits lower; Aligned is level but 60 away.
    button("Near", panel, Rect2(180, 170, 50, 50));
    button("Aligned", panel, Rect2(210, 100, 50, 50));
    // Overlapping From horizontally: never a candidate to the right.
    button("Overlap", panel, Rect2(140, 300, 50, 50));
    button("Above", panel, Rect2(100, 0, 50, 50));
    from->grab_focus();
    // From ends at (150, 150) and Near starts at (180, 170). The corners are 30 and 20 apart,
    // about 36 in a straight line, which beats the 60 to Aligned. Overlap starts at 140, left of
    // the edge at 150, so it does not count.
    EXPECT_EQ(focus_after(KEY_RIGHT), "Near");
    from->grab_focus();
    EXPECT_EQ(focus_after(KEY_UP), "Above");
    EXPECT_TRUE(tree->is_input_handled());
    from->grab_focus();
    EXPECT_EQ(focus_after(KEY_LEFT), "From"); // nothing there: the focus stays
    EXPECT_FALSE(tree->is_input_handled());
    EXPECT_EQ(focus_after(KEY_RIGHT, true), "From"); // a held modifier moves nowhere
}

TEST_F(ViewportNeighbourTest, NeighbourPathsComeFirstAndAreFollowedThroughControlsThatCannotFocus) {
    Control *panel = gui_probe("Panel", root(), Rect2(0, 0, 600, 600));
    GuiProbe *from = button("From", panel, Rect2(100, 100, 50, 50));
    button("Right", panel, Rect2(160, 100, 50, 50));
    GuiProbe *far = button("Far", panel, Rect2(500, 500, 50, 50));
    GuiProbe *hidden = button("Hidden", panel, Rect2(0, 0, 10, 10));
    hidden->hide();
    // Right is only 10 units away and would win a search by position. The path is looked at first,
    // so the focus goes to the distant control.
    from->set_focus_neighbour(MARGIN_RIGHT, from->get_path_to(far));
    from->grab_focus();
    EXPECT_EQ(focus_after(KEY_RIGHT), "Far");

    // Through a hidden control without a path of its own: the search runs from its corners.
    from->set_focus_neighbour(MARGIN_RIGHT, from->get_path_to(hidden));
    from->grab_focus();
    EXPECT_EQ(focus_after(KEY_RIGHT), "From"); // the nearest control right of Hidden is From itself
    // Hidden now ends at x = 460, so From and Right are no longer beyond it. Far starts at 500 and
    // is the control that is left in that direction.
    hidden->set_position(Vector2(450, 500));
    from->grab_focus();
    EXPECT_EQ(focus_after(KEY_RIGHT), "Far");

    // A ring of hidden controls pointing at each other ends after the step bound.
    GuiProbe *a = button("RingA", panel, Rect2(0, 300, 10, 10));
    GuiProbe *b = button("RingB", panel, Rect2(0, 320, 10, 10));
    a->hide();
    b->hide();
    a->set_focus_neighbour(MARGIN_LEFT, a->get_path_to(b));
    b->set_focus_neighbour(MARGIN_LEFT, b->get_path_to(a));
    from->set_focus_neighbour(MARGIN_LEFT, from->get_path_to(a));
    // Neither of the two can take the focus and each sends the search on to the other, so without
    // a bound on the steps this call would not return.
    EXPECT_EQ(from->_get_focus_neighbour(MARGIN_LEFT), nullptr);

    // A path to something that is no control is refused with a report.
    Node *plain = memnew(Node);
    plain->set_name("Plain");
    panel->add_child(plain);
    from->set_focus_neighbour(MARGIN_TOP, from->get_path_to(plain));
    ReportCounter reports;
    EXPECT_EQ(from->_get_focus_neighbour(MARGIN_TOP), nullptr);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_NE(reports.last().message.find("Neighbor focus node is not a control: Plain."), std::string::npos);
}

TEST_F(ViewportNeighbourTest, TabFollowsFocusNextBeforeTheTreeWalk) {
    Control *panel = gui_probe("Panel", root(), Rect2(0, 0, 600, 600));
    GuiProbe *a = button("A", panel, Rect2(0, 0, 10, 10));
    button("B", panel, Rect2(0, 20, 10, 10));
    GuiProbe *c = button("C", panel, Rect2(0, 40, 10, 10));
    GuiProbe *hidden = button("Hidden", panel, Rect2(0, 60, 10, 10));
    hidden->hide();
    a->set_focus_next(a->get_path_to(c));
    // B is next in the tree, so getting C here shows that the path was used.
    EXPECT_EQ(a->find_next_valid_focus(), c);
    a->set_focus_next(a->get_path_to(hidden)); // cannot take it: the walk decides
    EXPECT_EQ(text(String(a->find_next_valid_focus()->get_name())), "B");
    c->set_focus_previous(c->get_path_to(a));
    EXPECT_EQ(c->find_prev_valid_focus(), a);
}

// -- Drag preview ------------------------------------------------------------------------------------

TEST_F(ViewportInputTest, ADragPreviewFollowsTheMouseAndIsFreedWhenTheDragEnds) {
    if (!ClassDB::class_exists("DragProbe")) {
        ClassDB::register_class<DragProbe>();
    }
    Control *panel = gui_probe("Panel", root(), Rect2(0, 0, 600, 600));
    panel->set_mouse_filter(Control::MOUSE_FILTER_PASS);
    DragProbe *source = memnew(DragProbe);
    source->set_name("Source");
    panel->add_child(source);
    source->set_size(Vector2(100, 100));

    ReportCounter reports;
    Control *loose = memnew(Control);
    // Reported, and the control is not taken over. It still belongs to the test, which frees it at
    // the end.
    source->set_drag_preview(loose); // no drag yet
    EXPECT_EQ(reports.count(), 1);

    Control *preview = memnew(Control);
    preview->set_size(Vector2(50, 50));
    // Starts a drag without a held button or any travel. Such a drag has no release to wait for,
    // so it ends in a different way from one begun with the mouse.
    source->force_drag("payload", preview);
    EXPECT_TRUE(root()->gui_is_dragging());
    EXPECT_EQ(preview->get_parent(), panel); // the root control of the branch holds it, last
    EXPECT_EQ(panel->get_child(panel->get_child_count() - 1), preview);
    EXPECT_TRUE(preview->is_set_as_toplevel());
    (void)deliver(motion(Vector2(30, 40)));
    EXPECT_EQ(preview->get_position(), Vector2(30, 40));
    // The pointer finds what lies below the preview, never the preview.
    EXPECT_EQ(root()->_gui_get_hover_control(), source);

    // Errors of installing one: in the tree already, or with a parent.
    source->set_drag_preview(panel);
    Control *parented = memnew(Control);
    Control *holder = memnew(Control);
    holder->add_child(parented);
    source->set_drag_preview(parented);
    EXPECT_EQ(reports.count(), 3);
    EXPECT_EQ(root()->_gui_get_drag_preview(), preview);

    // A new preview replaces the old one at once.
    const ObjectID old_id = preview->get_instance_id();
    Control *second = memnew(Control);
    source->set_drag_preview(second);
    // Checked by id, since the old pointer must not be used any more. No frame has run in between,
    // so the old preview was freed during the call and not deferred.
    EXPECT_EQ(ObjectDB::get_instance(old_id), nullptr);
    const ObjectID second_id = second->get_instance_id();
    // A forced drag ends at the next left press, the preview with it.
    (void)deliver(click(Vector2(30, 40)));
    EXPECT_FALSE(root()->gui_is_dragging());
    EXPECT_EQ(ObjectDB::get_instance(second_id), nullptr);
    (void)deliver(click(Vector2(30, 40), BUTTON_LEFT, false));
    memdelete(loose);
    // Frees the refused preview as well, which is still its child.
    memdelete(holder);
}

TEST_F(ViewportInputTest, APreviewFreedByAScriptIsReportedOnceAndForgotten) {
    Control *panel = gui_probe("Panel", root(), Rect2(0, 0, 600, 600));
    Control *preview = memnew(Control);
    panel->force_drag("payload", preview);
    // Deletes the preview behind the viewport's back. The viewport has to notice this by itself at
    // the next lookup, without following a pointer to the freed control.
    memdelete(preview);
    ReportCounter reports;
    EXPECT_EQ(root()->_gui_get_drag_preview(), nullptr);
    EXPECT_EQ(root()->_gui_get_drag_preview(), nullptr);
    // The first lookup reports and forgets the preview, so the second finds none set and stays
    // quiet.
    EXPECT_EQ(reports.count(), 1);
    EXPECT_NE(reports.last().message.find("Don't free the control set as drag preview."), std::string::npos);
    (void)deliver(click(Vector2(10, 10)));
    (void)deliver(click(Vector2(10, 10), BUTTON_LEFT, false));
}

// -- Click focus, drag forwarding and warping -------------------------------------------------------

// grab_click_focus hands the held buttons to another control: the old owner is released at the
// last mouse position, the grabber pressed there (in its own coordinates) on the next flush. A
// press without any motion before it is that position.
TEST_F(ViewportInputTest, GrabClickFocusMovesTheHeldButtonsAtTheLastMousePosition) {
    GuiProbe *a = gui_probe("A", root(), Rect2(0, 0, 100, 100));
    GuiProbe *b = gui_probe("B", root(), Rect2(200, 0, 100, 100));
    GuiProbe *focused = gui_probe("Focused", root(), Rect2(400, 0, 10, 10));
    focused->set_focus_mode(Control::FOCUS_ALL);
    focused->grab_focus();
    (void)deliver(click(Vector2(10, 10)));
    (void)deliver(click(Vector2(12, 14), BUTTON_RIGHT)); // joins the held left button
    ASSERT_EQ(root()->_gui_get_mouse_owner(), a);

    event_log().clear();
    b->grab_click_focus();
    b->grab_click_focus(); // the later call replaces the earlier one: one hand-over
    EXPECT_TRUE(event_log().events.empty()); // deferred
    MessageQueue::get_singleton()->flush();
    // Two entries for each control because two buttons are held: A gets both releases and B both
    // presses. The last position, (12, 14), is (-188, 14) for B, which starts at x = 200. No
    // "gui_input" entries appear, as the hand-over does not send the signal.
    EXPECT_EQ(event_log().events, (Events{"A:_gui_input@12,14", "A:_gui_input@12,14", "B:_gui_input@-188,14",
                                          "B:_gui_input@-188,14"}));
    EXPECT_EQ(root()->_gui_get_mouse_owner(), b);
    EXPECT_TRUE(focused->has_focus()); // the keyboard focus stays

    // The buttons stay held: their releases now go to the grabber.
    EXPECT_EQ(deliver(click(Vector2(250, 20), BUTTON_LEFT, false)),
              (Events{"B:gui_input@50,20", "B:_gui_input@50,20"}));

    ReportCounter reports;
    Control *loose = memnew(Control);
    loose->grab_click_focus();
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"!is_inside_tree()\" is true.");
    memdelete(loose);
}

// Answers the drag questions of the controls that forward to it, logging who asked.
class ForwardTarget : public Control {
    VXCLASS(ForwardTarget, Control);

protected:
    static void _bind_methods() {
        // The forwarding finds these methods by name and passes the asking control as the last
        // argument, so both the names and the order of the parameters have to stay as they are.
        ClassDB::bind_method("get_drag_data_fw", &ForwardTarget::get_drag_data_fw);
        ClassDB::bind_method("can_drop_data_fw", &ForwardTarget::can_drop_data_fw);
        ClassDB::bind_method("drop_data_fw", &ForwardTarget::drop_data_fw);
    }

public:
    // Builds the common part of the log entries: the question, the point in whole units, and the
    // name of the control that forwarded it. A source that is null or no node is logged as
    // "nothing".
    static std::string asked(const char *p_what, const Point2 &p_pos, Object *p_from) {
        const Node *from = Object::cast_to<Node>(p_from);
        return std::string(p_what) + "@" + std::to_string((int)p_pos.x) + "," + std::to_string((int)p_pos.y) +
               " from " + (from ? text(String(from->get_name())) : "nothing");
    }
    Variant get_drag_data_fw(const Point2 &p_pos, Object *p_from) {
        event_log().add(asked("get_drag_data_fw", p_pos, p_from));
        return "payload";
    }
    bool can_drop_data_fw(const Point2 &p_pos, const Variant &p_data, Object *p_from) {
        event_log().add(asked("can_drop_data_fw", p_pos, p_from));
        return p_data == Variant("payload");
    }
    void drop_data_fw(const Point2 &p_pos, const Variant &p_data, Object *p_from) {
        event_log().add(asked("drop_data_fw", p_pos, p_from) + " " + text(p_data.operator String()));
    }
};

TEST_F(ViewportInputTest, ADragForwardedToAnotherControlIsAnsweredByItsHooks) {
    if (!ClassDB::class_exists("ForwardTarget")) {
        ClassDB::register_class<ForwardTarget>();
    }
    GuiProbe *source = gui_probe("Source", root(), Rect2(0, 0, 100, 100));
    ForwardTarget *target = memnew(ForwardTarget);
    target->set_name("Target");
    root()->add_child(target);
    // Placed far from the pointer, so the entries below can only come from forwarding and not from
    // the target being under the mouse.
    target->set_position(Vector2(500, 500));
    source->set_drag_forwarding(target);

    (void)deliver(click(Vector2(10, 10)));
    Ref<InputEventMouseMotion> far = motion(Vector2(30, 10));
    // A single motion of 20 is already past the limit of 10, so the drag starts at once. Taking it
    // off (30, 10) gives the press position (10, 10).
    far->set_relative(Vector2(20, 0));
    far->set_button_mask(BUTTON_MASK_LEFT);
    event_log().clear();
    tree->input_event(far);
    // Asked where the press was, with the source as the one forwarding.
    ASSERT_FALSE(event_log().events.empty());
    EXPECT_EQ(event_log().events[0], "get_drag_data_fw@10,10 from Source");
    EXPECT_TRUE(root()->gui_is_dragging());
    // The target is asked whether it takes the data before the data is dropped. Both questions
    // name Source, because the release is over Source and the target only answers for it.
    EXPECT_EQ(deliver(click(Vector2(40, 20), BUTTON_LEFT, false)),
              (Events{"can_drop_data_fw@40,20 from Source", "drop_data_fw@40,20 from Source payload"}));
    EXPECT_TRUE(root()->gui_is_drag_successful());

    // A target that is gone is no forwarding: the source answers for itself (it gives nothing).
    memdelete(target);
    event_log().clear();
    EXPECT_EQ(source->get_drag_data(Vector2(1, 1)), Variant());
    // With the target gone, the control's own answers apply: it gives no data, accepts none and
    // ignores a drop. The empty log shows that no call went to the freed object.
    EXPECT_FALSE(source->can_drop_data(Vector2(1, 1), "payload"));
    source->drop_data(Vector2(1, 1), "payload");
    EXPECT_TRUE(event_log().events.empty());
}

// warp_mouse takes a position in the control's coordinates to the screen: through the control's
// global transform, then back through the viewport's input transform.
TEST_F(ViewportInputTest, WarpMouseGoesFromTheControlToTheScreen) {
    // The 1024 x 600 root shown in a 512 x 300 rectangle at (10, 20): a screen point s is the
    // viewport point 2 * (s - (10, 20)), so the viewport point v is on screen at v / 2 + (10, 20).
    root()->set_attach_to_screen_rect(Rect2(10, 20, 512, 300));
    // Attaching to a smaller rectangle only scales the picture. The root keeps its size, and that
    // is where the factor of 2 comes from.
    ASSERT_EQ(root()->get_size(), Size2(1024, 600));
    Control *panel = gui_probe("Panel", root(), Rect2(100, 50, 200, 200));
    Control *inner = gui_probe("Inner", panel, Rect2(4, 6, 50, 50));
    // The warp goes through the input singleton to the platform layer, which records it in the
    // test. The instance is needed only for this call and is freed right after.
    InputDefault *input = memnew(InputDefault);
    scene_test_os()->warps.clear();
    inner->warp_mouse(Vector2(1, 3)); // the viewport point (105, 59)
    ASSERT_EQ(scene_test_os()->warps.size(), 1u);
    // The viewport point (105, 59) is halved to (52.5, 29.5) and then moved by (10, 20), which
    // gives (62.5, 49.5).
    EXPECT_EQ(scene_test_os()->warps[0], Vector2(62.5, 49.5));
    memdelete(input);

    ReportCounter reports;
    Control *loose = memnew(Control);
    loose->warp_mouse(Vector2());
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"!is_inside_tree()\" is true.");
    memdelete(loose);
    scene_test_os()->warps.clear();
}

} // namespace
