#include "servers/visual/visual_server_viewport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "servers/arvr/arvr_interface.h"
#include "servers/arvr_server.h"
#include "tests/servers/visual/raster_fixture.h"

namespace {

// A headless back end whose canvas renderer writes down what it is handed.
class RecordingCanvas : public RasterizerCanvasDummy {
public:
    // One call to canvas_render_items. The item pointers are borrowed and serve for identity
    // checks against item(rid), so compare them before the items are freed.
    struct Call {
        int z;
        Vector<const RasterizerCanvas::Item *> items; // the level, in list order
        Vector2 canvas_origin;
    };
    // Static because the server creates the rasterizer through a plain function, which leaves a
    // test no handle on the canvas object that receives the calls.
    static Vector<Call> calls;

    // Follows the next links during the call itself, so the recorded order does not depend on what
    // becomes of the list afterwards. The transform is reduced to its origin, which is enough to
    // tell the canvases of these tests apart.
    void canvas_render_items(Item *p_items, int p_z, const Color &, Light *, const Transform2D &p_transform) override {
        Call call;
        call.z = p_z;
        call.canvas_origin = p_transform.get_origin();
        for (const Item *ci = p_items; ci; ci = ci->next) {
            call.items.push_back(ci);
        }
        calls.push_back(call);
    }
};
Vector<RecordingCanvas::Call> RecordingCanvas::calls;

// Holds the canvas by value, so the pointer from get_canvas is good for as long as the rasterizer
// lives.
class RecordingRasterizer : public RasterizerDummy {
    RecordingCanvas recording_canvas;

public:
    RasterizerCanvas *get_canvas() override { return &recording_canvas; }
    // Static so that it can be passed to Rasterizer::set_create_func. The new object is handed to
    // the caller.
    static Rasterizer *create() { return memnew(RecordingRasterizer); }
};

// Keeps one viewport alive for the whole test. TearDown frees whatever viewport_rid holds, so a
// test that frees the viewport itself must store a new one there.
class VisualServerViewportTest : public RasterFixture {
protected:
    RID viewport_rid;

    // The base set-up comes first because it provides the server that creates the viewport.
    // TearDown runs the other way round for the same reason.
    void SetUp() override {
        RasterFixture::SetUp();
        viewport_rid = vs->viewport_create();
    }
    void TearDown() override {
        vs->free(viewport_rid);
        RasterFixture::TearDown();
    }

    // Looks the record up afresh on each call, so no pointer is kept across a free and re-creation
    // of the viewport.
    VisualServerViewport::Viewport *viewport() const { return viewports()->viewport_owner.get(viewport_rid); }
};

TEST_F(VisualServerViewportTest, ANewViewportIsInactiveWithItsDefaults) {
    // An assertion rather than an expectation, since the lines below dereference the pointer.
    ASSERT_NE(viewport(), nullptr);
    EXPECT_EQ(viewport()->self, viewport_rid);
    EXPECT_EQ(viewport()->update_mode, VisualServer::VIEWPORT_UPDATE_WHEN_VISIBLE);
    EXPECT_EQ(viewport()->clear_mode, VisualServer::VIEWPORT_CLEAR_ALWAYS);
    EXPECT_EQ(viewport()->size, Size2i(0, 0));
    EXPECT_FALSE(viewport()->camera.is_valid());
    EXPECT_FALSE(viewport()->scenario.is_valid());
    EXPECT_TRUE(viewport()->render_target.is_valid());
    EXPECT_EQ(viewports()->active_viewports.size(), 0);
}

// One counter runs through the whole test, so the expected numbers are running totals: 1 after the
// second activation, 3 after two refused sizes, 4 after the unknown render info.
TEST_F(VisualServerViewportTest, ActivationSizeAndRenderInfoAreChecked) {
    ReportCounter reports;
    vs->viewport_set_active(viewport_rid, true);
    vs->viewport_set_active(viewport_rid, true);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Can't make active a Viewport that is already active.");
    EXPECT_EQ(viewports()->active_viewports.size(), 1);
    vs->viewport_set_active(viewport_rid, false);
    vs->viewport_set_active(viewport_rid, false); // inactive already: no error
    EXPECT_EQ(viewports()->active_viewports.size(), 0);

    // A valid size goes in first; that it is still 30 by 100 after the two refusals shows that a
    // refused call changes neither dimension.
    vs->viewport_set_size(viewport_rid, 30, 100);
    vs->viewport_set_size(viewport_rid, -1, 100); // one negative value is enough to refuse
    vs->viewport_set_size(viewport_rid, 100, -1);
    EXPECT_EQ(viewport()->size, Size2i(30, 100));
    EXPECT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.last().error, "Condition \"p_width < 0 || p_height < 0\" is true.");

    // An info value outside the enumeration gives -1 and a report, while an empty viewport handle
    // gives 0 and leaves the count at 4.
    EXPECT_EQ(vs->viewport_get_render_info(viewport_rid, VisualServer::ViewportRenderInfo(8)), -1);
    EXPECT_EQ(reports.count(), 4);
    EXPECT_EQ(vs->viewport_get_render_info(RID(), VisualServer::VIEWPORT_RENDER_INFO_OBJECTS_IN_FRAME), 0);
    EXPECT_EQ(reports.count(), 4);
}

// The same render target pointer is read after both calls, so the flags must be rewritten in
// place. The second usage leaves bit 2 alone set, which shows that bits 3 and 4 of the first are
// cleared and not merely added to.
TEST_F(VisualServerViewportTest, UsageSetsTheRenderTargetFlags) {
    const RasterizerStorage::RenderTarget *rt = VisualComponents::storage->get_render_target(viewport()->render_target);
    ASSERT_NE(rt, nullptr);
    vs->viewport_set_usage(viewport_rid, VisualServer::VIEWPORT_USAGE_2D_NO_SAMPLING);
    EXPECT_EQ(rt->flags, (1u << 2) | (1u << 3) | (1u << 4));
    EXPECT_TRUE(viewport()->disable_3d_by_usage);
    vs->viewport_set_usage(viewport_rid, VisualServer::VIEWPORT_USAGE_3D_NO_EFFECTS);
    EXPECT_EQ(rt->flags, 1u << 2);
    EXPECT_FALSE(viewport()->disable_3d_by_usage);
}

TEST_F(VisualServerViewportTest, ADirectToScreenTargetTakesTheScreenRectangleClampedToInts) {
    const RasterizerStorage::RenderTarget *rt = VisualComponents::storage->get_render_target(viewport()->render_target);
    vs->viewport_set_render_direct_to_screen(viewport_rid, true);
    // Converting a float outside the int range is undefined in C++, hence the clamp: -1e30 becomes
    // INT32_MIN and 1e30 becomes INT32_MAX. Values in range lose their fraction, 7.9 to 7 and 20.5
    // to 20.
    vs->viewport_attach_to_screen(viewport_rid, Rect2(-1e30f, 7.9f, 1e30f, 20.5f));
    EXPECT_EQ(rt->x, INT32_MIN);
    EXPECT_EQ(rt->y, 7);
    EXPECT_EQ(rt->width, INT32_MAX);
    EXPECT_EQ(rt->height, 20);
    // Detaching resets the render target's position as well as the viewport's own rectangle.
    vs->viewport_detach(viewport_rid);
    EXPECT_EQ(rt->x, 0);
    EXPECT_EQ(viewport()->viewport_to_screen_rect, Rect2());
}

// A viewport and its canvases refer to each other: the viewport's canvas_map is keyed by canvas,
// and each canvas record holds a set of viewports. Freeing the viewport has to clear the canvas
// side too, or the canvases would keep a dead handle.
TEST_F(VisualServerViewportTest, FreeingAViewportDetachesItsCanvasesAndDeactivatesIt) {
    const RID first = vs->canvas_create();
    const RID second = vs->canvas_create();
    vs->viewport_attach_canvas(viewport_rid, first);
    vs->viewport_attach_canvas(viewport_rid, second);
    vs->viewport_set_canvas_stacking(viewport_rid, second, 2, -1);
    EXPECT_EQ(viewport()->canvas_map[second].layer, 2);
    EXPECT_EQ(viewport()->canvas_map[second].sublayer, -1);
    vs->viewport_set_active(viewport_rid, true);

    // Freed while still active and with both canvases attached, so that the clean-up has both
    // kinds of link to undo.
    vs->free(viewport_rid);
    EXPECT_FALSE(vs->get_canvas_record(first)->viewports.has(viewport_rid));
    EXPECT_FALSE(vs->get_canvas_record(second)->viewports.has(viewport_rid));
    EXPECT_EQ(viewports()->active_viewports.size(), 0);
    // Gives TearDown a live viewport to free in place of the one freed above.
    viewport_rid = vs->viewport_create();
    vs->free(first);
    vs->free(second);
}

// Both modes are spent by a single draw: ONCE falls to DISABLED and ONLY_NEXT_FRAME falls to
// NEVER.
TEST_F(VisualServerViewportTest, DrawingSwitchesOneShotModesOff) {
    vs->viewport_set_size(viewport_rid, 16, 16);
    vs->viewport_set_active(viewport_rid, true);
    vs->viewport_set_update_mode(viewport_rid, VisualServer::VIEWPORT_UPDATE_ONCE);
    vs->viewport_set_clear_mode(viewport_rid, VisualServer::VIEWPORT_CLEAR_ONLY_NEXT_FRAME);
    vs->draw();
    EXPECT_EQ(viewport()->update_mode, VisualServer::VIEWPORT_UPDATE_DISABLED);
    EXPECT_EQ(viewport()->clear_mode, VisualServer::VIEWPORT_CLEAR_NEVER);
}

// A stereo headset that writes down the eyes it is asked about.
class EyeRecordingInterface : public ARVRInterface {
public:
    // Depth, texture and commit requests share this one log, so their order across the two eyes
    // can be checked. Each entry ends in the eye's enumeration number.
    std::vector<std::string> calls;
    int processed = 0;

    int get_capabilities() const override { return ARVR_STEREO; }
    bool is_initialized() const override { return true; }
    bool initialize() override { return true; }
    void uninitialize() override {}
    // The fractions are deliberate: a viewport sized from this must come out at 32 by 16, by
    // truncation.
    Size2 get_render_targetsize() override { return Size2(32.9f, 16.2f); }
    bool is_stereo() override { return true; }
    // Kept apart from calls, so that projection requests do not disturb the sequence expected
    // there.
    std::vector<int> projected_eyes;
    // The eyes 1 apart, each looking down -Z with a square field of view of 90 degrees.
    Transform get_transform_for_eye(Eyes p_eye, const Transform &p_cam_transform) override {
        const real_t x = p_eye == EYE_LEFT ? -0.5f : p_eye == EYE_RIGHT ? 0.5f : 0.0f;
        // Multiplying on the right applies the offset in the camera's own space, so the eyes stay
        // to its left and right however it is turned.
        return p_cam_transform * Transform(Basis(), Vector3(x, 0, 0));
    }
    // Ignores the aspect it is given and uses 1, which keeps the view 45 degrees to each side
    // whatever the viewport's size.
    CameraMatrix get_projection_for_eye(Eyes p_eye, real_t, real_t p_z_near, real_t p_z_far) override {
        projected_eyes.push_back(p_eye);
        CameraMatrix projection;
        projection.set_perspective(90, 1, p_z_near, p_z_far);
        return projection;
    }
    unsigned int get_external_depth_for_eye(Eyes p_eye) override {
        calls.push_back("depth " + std::to_string(p_eye));
        return 0;
    }
    unsigned int get_external_texture_for_eye(Eyes p_eye) override {
        calls.push_back("texture " + std::to_string(p_eye));
        return 0;
    }
    void commit_for_eye(Eyes p_eye, RID, const Rect2 &) override { calls.push_back("commit " + std::to_string(p_eye)); }
    void process() override { processed++; }
    void notification(int) override {}
};

// Adding an interface and making it primary are separate steps, and the test draws after each. An
// added interface is processed in either case, but only the primary one sizes the viewport and is
// asked for its eyes.
TEST_F(VisualServerViewportTest, AnARVRViewportIsSizedAndDrawnByThePrimaryInterface) {
    ARVRServer *arvr = memnew(ARVRServer);
    Ref<EyeRecordingInterface> headset;
    headset.instance();
    arvr->add_interface(headset);
    vs->viewport_set_use_arvr(viewport_rid, true);
    vs->viewport_set_active(viewport_rid, true);
    vs->viewport_set_update_mode(viewport_rid, VisualServer::VIEWPORT_UPDATE_ALWAYS);

    vs->draw(); // no primary interface: processed, but nothing to size the viewport by
    EXPECT_EQ(headset->processed, 1);
    EXPECT_EQ(viewport()->size, Size2i(0, 0));
    EXPECT_TRUE(headset->calls.empty());

    arvr->set_primary_interface(headset);
    vs->draw();
    EXPECT_EQ(headset->processed, 2);
    EXPECT_EQ(viewport()->size, Size2i(32, 16));
    // The left eye is finished, commit included, before the right eye is begun.
    EXPECT_EQ(headset->calls, (std::vector<std::string>{"depth 1", "texture 1", "commit 1", "depth 2", "texture 2",
                                                         "commit 2"}));
    // The frame time is the span from processing to commit. Comparing the three getters with each
    // other keeps the check independent of how long the draw really took.
    EXPECT_EQ(arvr->get_last_frame_usec(), arvr->get_last_commit_usec() - arvr->get_last_process_usec());
    memdelete(arvr);
}

// The scene's render pass number goes up by one per preparation, and an instance found by a
// preparation is stamped with that number. Comparing the two tells how many preparations ran and
// whether the box was found.
TEST_F(VisualServerViewportTest, BothEyesRenderWhatOnePreparationFoundForTheirJointView) {
    ARVRServer *arvr = memnew(ARVRServer);
    Ref<EyeRecordingInterface> headset;
    headset.instance();
    arvr->add_interface(headset);
    arvr->set_primary_interface(headset);
    const RID scenario = vs->scenario_create();
    const RID camera = vs->camera_create();
    vs->camera_set_perspective(camera, 60, 0.1f, 100);
    vs->viewport_attach_camera(viewport_rid, camera);
    vs->viewport_set_scenario(viewport_rid, scenario);
    vs->viewport_set_use_arvr(viewport_rid, true);
    vs->viewport_set_active(viewport_rid, true);
    vs->viewport_set_update_mode(viewport_rid, VisualServer::VIEWPORT_UPDATE_ALWAYS);
    // Seen by the right eye only (43.5 degrees off its axis, 46.4 off the left eye's).
    const RID mesh = vs->mesh_create();
    const RID right_only = vs->instance_create2(mesh, scenario);
    // The mesh has no surfaces, so the box has to be given by hand. It is 0.2 wide and centred on
    // the instance's origin.
    vs->instance_set_custom_aabb(right_only, AABB(Vector3(-0.1f, -0.1f, -0.1f), Vector3(0.2f, 0.2f, 0.2f)));
    // The right eye at x 0.5 sees the centre at 9.5 / 10, inside the slope of 1 that 45 degrees
    // allows. The left eye at -0.5 sees it at 10.5 / 10, outside.
    vs->instance_set_transform(right_only, Transform(Basis(), Vector3(10, 0, -10)));

    const uint64_t passes = scene()->render_pass;
    vs->draw();
    // Both eyes asked for their projection; one preparation served both.
    EXPECT_EQ(headset->projected_eyes, (std::vector<int>{ARVRInterface::EYE_LEFT, ARVRInterface::EYE_RIGHT}));
    EXPECT_EQ(scene()->render_pass, passes + 1);
    EXPECT_EQ(vs->get_instance_record(right_only)->last_render_pass, scene()->render_pass);

    // Without AR/VR the camera's own view is used: the box lies outside its 60 degrees.
    vs->viewport_set_use_arvr(viewport_rid, false);
    // The headset left the viewport at 32 by 16. If the camera's 60 degrees are vertical, that
    // shape would reach sideways to a slope of 2 * tan 30, about 1.15, and take in the box at 1. A
    // square viewport stops at about 0.58.
    vs->viewport_set_size(viewport_rid, 16, 16);
    headset->projected_eyes.clear();
    vs->draw();
    EXPECT_TRUE(headset->projected_eyes.empty());
    EXPECT_EQ(scene()->render_pass, passes + 2);
    // The box still carries the number of an earlier pass, so this preparation did not find it.
    EXPECT_NE(vs->get_instance_record(right_only)->last_render_pass, scene()->render_pass);

    vs->free(right_only);
    vs->free(mesh);
    vs->free(camera);
    vs->free(scenario);
    memdelete(arvr);
}

// For tests of what reaches the canvas renderer. It creates no viewport of its own; each test
// makes one and frees it.
class VisualServerViewportDrawTest : public RasterFixture {
protected:
    // Replaces the base set-up instead of extending it, because the recording rasterizer must be
    // registered before the server is constructed. It fills the same settings and vs members, so
    // the base TearDown still fits.
    void SetUp() override {
        settings = memnew(ProjectSettings);
        Rasterizer::set_create_func(RecordingRasterizer::create);
        vs = memnew(VisualServerRaster);
        vs->init();
        RecordingCanvas::calls.clear();
    }
    void TearDown() override {
        RasterFixture::TearDown();
        // The creation function is global state. Putting the plain dummy back keeps later tests
        // from drawing into the recorder.
        RasterizerDummy::make_current();
    }

    // A canvas at p_layer.p_sublayer of p_viewport, whose origin in the viewport is (p_x, 0), with one
    // item drawing a rectangle.
    RID canvas_with_item(RID p_viewport, int p_layer, int p_sublayer, float p_x, RID *r_item) {
        const RID canvas_rid = vs->canvas_create();
        vs->viewport_attach_canvas(p_viewport, canvas_rid);
        vs->viewport_set_canvas_stacking(p_viewport, canvas_rid, p_layer, p_sublayer);
        vs->viewport_set_canvas_transform(p_viewport, canvas_rid, Transform2D(0, Vector2(p_x, 0)));
        *r_item = vs->canvas_item_create();
        vs->canvas_item_set_parent(*r_item, canvas_rid);
        vs->canvas_item_add_rect(*r_item, Rect2(0, 0, 4, 4), Color(1, 1, 1));
        return canvas_rid;
    }
};

// The canvases are added in the order top, bottom, middle with origins 3, 1 and 2, so a correct
// sort shows up as origins 1, 2, 3. The bottom canvas has the highest sublayer, 5, which must not
// outweigh its layer of -1.
TEST_F(VisualServerViewportDrawTest, CanvasesAreDrawnByLayerThenSublayerAndLevelsByZ) {
    const RID viewport = vs->viewport_create();
    vs->viewport_set_size(viewport, 64, 64);
    vs->viewport_set_update_mode(viewport, VisualServer::VIEWPORT_UPDATE_ALWAYS);
    vs->viewport_set_active(viewport, true);

    RID top_item, bottom_item, middle_item;
    const RID top = canvas_with_item(viewport, 2, 0, 3, &top_item);
    const RID bottom = canvas_with_item(viewport, -1, 5, 1, &bottom_item);
    const RID middle = canvas_with_item(viewport, 2, -1, 2, &middle_item);
    // In the bottom canvas: a child above its parent in z, and one drawn behind it.
    const RID above = vs->canvas_item_create();
    vs->canvas_item_set_parent(above, bottom_item);
    vs->canvas_item_add_rect(above, Rect2(0, 0, 4, 4), Color(1, 1, 1));
    vs->canvas_item_set_z_index(above, 3);
    const RID behind = vs->canvas_item_create();
    vs->canvas_item_set_parent(behind, bottom_item);
    vs->canvas_item_add_rect(behind, Rect2(0, 0, 4, 4), Color(1, 1, 1));
    vs->canvas_item_set_draw_behind_parent(behind, true);

    vs->draw();
    const Vector<RecordingCanvas::Call> &calls = RecordingCanvas::calls;
    // Two levels in the bottom canvas plus one in each of the others.
    ASSERT_EQ(calls.size(), 4);
    // Layer -1 first: its z 0 level (the behind child, then the item), then its z 3 level.
    EXPECT_EQ(calls[0].canvas_origin, Vector2(1, 0));
    EXPECT_EQ(calls[0].z, 0);
    ASSERT_EQ(calls[0].items.size(), 2);
    EXPECT_EQ(calls[0].items[0], item(behind));
    EXPECT_EQ(calls[0].items[1], item(bottom_item));
    EXPECT_EQ(calls[1].z, 3);
    EXPECT_EQ(calls[1].items[0], item(above));
    // Then layer 2: sublayer -1 before sublayer 0.
    EXPECT_EQ(calls[2].canvas_origin, Vector2(2, 0));
    EXPECT_EQ(calls[3].canvas_origin, Vector2(3, 0));

    for (const RID &rid : {above, behind, top_item, bottom_item, middle_item, top, bottom, middle, viewport}) {
        vs->free(rid);
    }
}

// The parent at alpha 0.01 is still drawn and the child at a combined 0.005 is not, so the cut
// lies between the two values. Hiding the parent removes the child as well, although the child
// itself stays visible.
TEST_F(VisualServerViewportDrawTest, InvisibleOrFadedItemsAndTheirChildrenAreLeftOut) {
    const RID viewport = vs->viewport_create();
    vs->viewport_set_size(viewport, 64, 64);
    vs->viewport_set_update_mode(viewport, VisualServer::VIEWPORT_UPDATE_ALWAYS);
    vs->viewport_set_active(viewport, true);
    RID parent;
    const RID canvas_rid = canvas_with_item(viewport, 0, 0, 0, &parent);
    const RID child = vs->canvas_item_create();
    vs->canvas_item_set_parent(child, parent);
    vs->canvas_item_add_rect(child, Rect2(0, 0, 4, 4), Color(1, 1, 1));

    // Clears the record, draws once and adds up the items of each call, because items may be
    // spread over several levels.
    auto drawn_items = [this]() {
        RecordingCanvas::calls.clear();
        vs->draw();
        int count = 0;
        for (int i = 0; i < RecordingCanvas::calls.size(); i++) {
            count += RecordingCanvas::calls[i].items.size();
        }
        return count;
    };
    vs->canvas_item_set_modulate(parent, Color(1, 1, 1, 0.01f));
    vs->canvas_item_set_modulate(child, Color(1, 1, 1, 0.5f)); // 0.005 in all: below the cut
    EXPECT_EQ(drawn_items(), 1);                               // the parent only

    vs->canvas_item_set_modulate(parent, Color(1, 1, 1, 1));
    vs->canvas_item_set_self_modulate(child, Color(1, 1, 1, 0)); // self-modulate alone keeps it
    EXPECT_EQ(drawn_items(), 2);
    vs->canvas_item_set_visible(parent, false);
    EXPECT_EQ(drawn_items(), 0);

    for (const RID &rid : {child, parent, canvas_rid, viewport}) {
        vs->free(rid);
    }
}

// Mirroring repeats the whole render call. An offset along one axis gives the original and one
// copy; offsets along both give four calls: the original, one along x, one along y and one along
// both.
TEST_F(VisualServerViewportDrawTest, MirroredItemsAreDrawnAgainAtTheirOffsets) {
    const RID viewport = vs->viewport_create();
    vs->viewport_set_size(viewport, 64, 64);
    vs->viewport_set_update_mode(viewport, VisualServer::VIEWPORT_UPDATE_ALWAYS);
    vs->viewport_set_active(viewport, true);
    RID item_rid;
    const RID canvas_rid = canvas_with_item(viewport, 0, 0, 0, &item_rid);
    vs->canvas_set_item_mirroring(canvas_rid, item_rid, Vector2(10, 0));
    vs->draw();
    EXPECT_EQ(RecordingCanvas::calls.size(), 2);
    RecordingCanvas::calls.clear();
    vs->canvas_set_item_mirroring(canvas_rid, item_rid, Vector2(10, 20));
    vs->draw();
    EXPECT_EQ(RecordingCanvas::calls.size(), 4);
    vs->free(item_rid);
    vs->free(canvas_rid);
    vs->free(viewport);
}

// Of the six items made here, five are drawn: the group is left out. Their heights in the sorter's
// space are 5 for top, 10 and 10.00005 for the two on the line, and 30 for low.
TEST_F(VisualServerViewportDrawTest, YSortedChildrenAreDrawnByTheirYAndWalkOrderOnALine) {
    const RID viewport = vs->viewport_create();
    vs->viewport_set_size(viewport, 64, 64);
    vs->viewport_set_update_mode(viewport, VisualServer::VIEWPORT_UPDATE_ALWAYS);
    vs->viewport_set_active(viewport, true);
    RID sorter;
    const RID canvas_rid = canvas_with_item(viewport, 0, 0, 0, &sorter);
    vs->canvas_item_set_sort_children_by_y(sorter, true);
    auto child_at = [&](RID p_parent, float p_y) {
        const RID child = vs->canvas_item_create();
        vs->canvas_item_set_parent(child, p_parent);
        vs->canvas_item_set_transform(child, Transform2D(0, Vector2(0, p_y)));
        vs->canvas_item_add_rect(child, Rect2(0, 0, 4, 4), Color(1, 1, 1));
        return child;
    };
    // Made first but drawn last, so creation order alone cannot give the expected result.
    const RID low = child_at(sorter, 30);
    const RID first_on_line = child_at(sorter, 10.0f);
    const RID second_on_line = child_at(sorter, 10.00005f);
    // A y-sorting child is a group: its own rectangle is not drawn, its children join the sort.
    const RID group = child_at(sorter, 20);
    vs->canvas_item_set_sort_children_by_y(group, true);
    // The group stands at 20 and this child at -15 within it, so it sorts at 5, ahead of items
    // made before it.
    const RID top = child_at(group, -15); // at 5 in the sorter's space

    vs->draw();
    // The items share z 0, so they arrive as one list in a single call.
    ASSERT_EQ(RecordingCanvas::calls.size(), 1);
    const Vector<const RasterizerCanvas::Item *> &items = RecordingCanvas::calls[0].items;
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0], item(sorter));
    EXPECT_EQ(items[1], item(top));
    EXPECT_EQ(items[2], item(first_on_line));
    EXPECT_EQ(items[3], item(second_on_line));
    EXPECT_EQ(items[4], item(low));

    // Children come before their parents, then the canvas, and the viewport last.
    for (const RID &rid : {top, group, second_on_line, first_on_line, low, sorter, canvas_rid, viewport}) {
        vs->free(rid);
    }
}

} // namespace
