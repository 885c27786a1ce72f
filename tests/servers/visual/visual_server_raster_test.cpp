/*
 * Drives a VisualServerRaster through its public calls and checks the bookkeeping around a frame:
 * which calls ask for a redraw, when signals and frame-drawn callbacks run, who answers free(),
 * and what is left after shutdown. The fixture owns the server in vs, and draw() is the step that
 * clears the change count, runs queued callbacks and sends the frame signals. Tests therefore
 * connect or queue first, draw, then read the results. FrameLog is the receiver: the server
 * reaches it by method name and it records what arrived.
 */
#include "servers/visual/visual_server_raster.h"

#include <gtest/gtest.h>

#include "core/object/class_db.h"
#include "tests/servers/visual/raster_fixture.h"

namespace {

// Logs frame-drawn calls and the frame signals in one sequence.
class FrameLog : public Object {
    VXCLASS(FrameLog, Object);

protected:
    // Signals and frame-drawn requests name their target by string, so a handler has to be bound
    // here before the server can call it.
    static void _bind_methods() {
        ClassDB::bind_method("drawn", &FrameLog::drawn);
        ClassDB::bind_method("requeue", &FrameLog::requeue);
        ClassDB::bind_method("pre_draw", &FrameLog::pre_draw);
        ClassDB::bind_method("post_draw", &FrameLog::post_draw);
    }

public:
    // Holds the integers passed to drawn() and the strings "pre" and "post" side by side, so an
    // element's index gives its place in the frame.
    Vector<Variant> calls;
    int requeues = 0;
    RID scenario; // changed by pre_draw / post_draw when set

    void drawn(const Variant &p_userdata) { calls.push_back(p_userdata); }
    // Asks to be called again after the next frame.
    void requeue(const Variant &p_userdata) {
        requeues++;
        // Runs while draw() is still working through its requests, so the queue grows during the
        // walk.
        VisualServer::get_singleton()->request_frame_drawn_callback(this, "requeue", p_userdata);
    }
    void pre_draw() {
        calls.push_back("pre");
        if (scenario.is_valid()) {
            VisualServer::get_singleton()->scenario_set_debug(scenario, VisualServer::SCENARIO_DEBUG_WIREFRAME);
        }
    }
    void post_draw() { calls.push_back("post"); }
};

class VisualServerRasterTest : public RasterFixture {
protected:
    static void SetUpTestSuite() {
        // This static function hides the fixture's own, so the base set-up has to be called
        // explicitly.
        RasterFixture::SetUpTestSuite();
        ClassDB::register_class<FrameLog>();
    }

    bool changed(VisualServer::ChangedPriority p_priority) const { return vs->has_changed(p_priority); }
};

TEST_F(VisualServerRasterTest, ConstructionPublishesTheComponentsAndBecomesTheSingleton) {
    EXPECT_EQ(VisualServer::get_singleton(), vs);
    EXPECT_NE(VisualComponents::canvas, nullptr);
    EXPECT_NE(VisualComponents::viewport, nullptr);
    EXPECT_NE(VisualComponents::scene, nullptr);
    EXPECT_NE(VisualComponents::storage, nullptr);
    EXPECT_TRUE(settings->has_setting("rendering/quality/spatial_partitioning/use_bvh"));
    EXPECT_TRUE(vs->is_render_loop_enabled());
}

TEST_F(VisualServerRasterTest, SettersCountAsHighPriorityRedrawsUntilTheNextDraw) {
    // The baseline: with a change already pending, the checks for true further down would prove
    // nothing.
    EXPECT_FALSE(changed(VisualServer::CHANGED_PRIORITY_ANY));
    EXPECT_FALSE(changed(VisualServer::CHANGED_PRIORITY_LOW));
    EXPECT_FALSE(changed(VisualServer::CHANGED_PRIORITY_HIGH));

    // Creating and reading count nothing.
    const RID scenario = vs->scenario_create();
    const RID viewport = vs->viewport_create();
    (void)vs->viewport_get_texture(viewport);
    EXPECT_FALSE(changed(VisualServer::CHANGED_PRIORITY_ANY));

    vs->scenario_set_reflection_atlas_size(scenario, 2048, 8);
    EXPECT_TRUE(changed(VisualServer::CHANGED_PRIORITY_HIGH));
    EXPECT_TRUE(changed(VisualServer::CHANGED_PRIORITY_ANY));
    EXPECT_TRUE(changed(VisualServer::ChangedPriority(5))); // an unknown priority is "any"
    EXPECT_FALSE(changed(VisualServer::CHANGED_PRIORITY_LOW));
    vs->draw();
    EXPECT_FALSE(changed(VisualServer::CHANGED_PRIORITY_ANY));

    // A setter the component rejects still counts: the count comes first.
    {
        ReportCounter reports;
        vs->scenario_set_debug(viewport, VisualServer::SCENARIO_DEBUG_OVERDRAW); // a viewport, not a scenario
        EXPECT_EQ(reports.count(), 1);
    }
    EXPECT_TRUE(changed(VisualServer::CHANGED_PRIORITY_HIGH));
    // Clears the count left by the rejected setter, so that the next check starts from zero.
    vs->draw();

    // The server's own settings do not count.
    vs->black_bars_set_margins(1, 2, 3, 4);
    vs->set_default_clear_color(Color(1, 0, 0));
    vs->set_shader_time_scale(2);
    EXPECT_FALSE(changed(VisualServer::CHANGED_PRIORITY_ANY));

    vs->free(viewport);
    vs->free(scenario);
}

TEST_F(VisualServerRasterTest, ChangesOfThePreDrawSignalBelongToThatFrame) {
    FrameLog *log = memnew(FrameLog);
    log->scenario = vs->scenario_create();
    ASSERT_EQ(vs->connect("frame_pre_draw", log, "pre_draw"), OK);
    vs->draw();
    // The handler's scenario_set_debug counted a change in the middle of draw(). Nothing is
    // pending afterwards, so the count must be cleared after the signal; clearing it before would
    // leave a redraw pending after each such frame.
    EXPECT_FALSE(changed(VisualServer::CHANGED_PRIORITY_ANY));
    // Shows that the handler really ran; without this, the check above would also pass if the
    // signal were never sent.
    EXPECT_EQ(vs->get_scenario_record(log->scenario)->debug, VisualServer::SCENARIO_DEBUG_WIREFRAME);
    vs->disconnect("frame_pre_draw", log, "pre_draw");
    // Reads the RID out of log, so it has to come before the memdelete.
    vs->free(log->scenario);
    memdelete(log);
}

TEST_F(VisualServerRasterTest, FrameDrawnRequestsRunOnceInOrderBetweenTheFrameAndPostDraw) {
    FrameLog *log = memnew(FrameLog);
    ASSERT_EQ(vs->connect("frame_post_draw", log, "post_draw"), OK);
    vs->request_frame_drawn_callback(log, "drawn", 1);
    vs->request_frame_drawn_callback(log, "drawn", 2);
    vs->request_frame_drawn_callback(log, "drawn", 3);
    vs->draw();
    // An assertion, not an expectation, because the lines below index all four entries: three
    // callbacks and one signal.
    ASSERT_EQ(log->calls.size(), 4);
    EXPECT_EQ(int(log->calls[0]), 1);
    EXPECT_EQ(int(log->calls[1]), 2);
    EXPECT_EQ(int(log->calls[2]), 3);
    EXPECT_EQ(String(log->calls[3]), "post");
    vs->draw();
    EXPECT_EQ(log->calls.size(), 5); // nothing ran again, only the signal
    vs->disconnect("frame_post_draw", log, "post_draw");
    memdelete(log);
}

TEST_F(VisualServerRasterTest, ARequestQueuedByARequestWaitsForTheNextFrame) {
    // A callback that queues itself again must not keep draw() from returning.
    FrameLog *log = memnew(FrameLog);
    vs->request_frame_drawn_callback(log, "requeue", Variant());
    vs->draw();
    EXPECT_EQ(log->requeues, 1);
    vs->draw();
    EXPECT_EQ(log->requeues, 2);
    // The second draw queued a third request, which is still pending when its target goes away.
    memdelete(log);
    vs->draw(); // the pending request's object is gone: dropped silently
}

TEST_F(VisualServerRasterTest, BadFrameDrawnRequestsAreReportedOrDropped) {
    {
        ReportCounter reports;
        vs->request_frame_drawn_callback(nullptr, "drawn", Variant());
        EXPECT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Parameter \"p_where\" is null.");
    }
    // Two requests that fail differently at draw time: this target is deleted first, the other
    // lives but lacks the method. Only the second may be reported, hence a count of 1 below.
    FrameLog *gone = memnew(FrameLog);
    vs->request_frame_drawn_callback(gone, "drawn", 1);
    memdelete(gone);
    FrameLog *log = memnew(FrameLog);
    vs->request_frame_drawn_callback(log, "no_such_method", 1);
    {
        ReportCounter reports;
        vs->draw();
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().function, "draw");
        // rfind with position 0 can match only at the start, so this tests the prefix and leaves
        // the rest of the message open.
        EXPECT_EQ(reports.last().error.rfind("Error calling frame drawn function: ", 0), 0u);
    }
    memdelete(log);
}

TEST_F(VisualServerRasterTest, FreeAsksEachOwnerAndIgnoresWhatNobodyOwns) {
    const RID mesh = vs->mesh_create();
    const RID canvas = vs->canvas_create();
    const RID item = vs->canvas_item_create();
    const RID viewport = vs->viewport_create();
    const RID scenario = vs->scenario_create();
    const RID instance = vs->instance_create();
    const RID camera = vs->camera_create();
    // Created before the loop so that it covers every free() below, including the repeated and the
    // empty RID. For the mesh, whose record is not looked up here, the zero count is the only
    // check.
    ReportCounter reports;
    for (const RID &rid : {mesh, canvas, item, viewport, scenario, instance, camera}) {
        vs->free(rid);
    }
    EXPECT_EQ(vs->get_canvas_record(canvas), nullptr);
    EXPECT_EQ(vs->get_canvas_item_record(item), nullptr);
    EXPECT_EQ(vs->get_viewport_record(viewport), nullptr);
    EXPECT_EQ(vs->get_scenario_record(scenario), nullptr);
    EXPECT_EQ(vs->get_instance_record(instance), nullptr);
    EXPECT_EQ(vs->get_camera_record(camera), nullptr);
    vs->free(canvas); // already freed: nobody owns it
    vs->free(RID());
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(VisualServerRasterTest, ShutDownFreesWhatWasNeverFreed) {
    // Records left alive by the caller go with the server. The second of two identical runs must
    // give back all it took (the first may leave lazily made, process-wide state behind).
    auto run_server = [this]() {
        vs = memnew(VisualServerRaster);
        vs->init();
        const RID canvas = vs->canvas_create();
        const RID item = vs->canvas_item_create();
        vs->canvas_item_set_parent(item, canvas);
        vs->canvas_item_add_rect(item, Rect2(0, 0, 4, 4), Color(1, 1, 1));
        vs->canvas_item_set_copy_to_backbuffer(item, true, Rect2());
        const RID viewport = vs->viewport_create();
        vs->viewport_attach_canvas(viewport, canvas);
        vs->viewport_set_active(viewport, true);
        const RID scenario = vs->scenario_create();
        // The mesh's RID is not kept, so only the server can still release it; the same goes for
        // the light, occluder and polygon below.
        vs->instance_create2(vs->mesh_create(), scenario);
        vs->canvas_light_set_shadow_enabled(vs->canvas_light_create(), true);
        vs->canvas_light_occluder_set_polygon(vs->canvas_light_occluder_create(), vs->canvas_occluder_polygon_create());
        // No draw follows, so this request is still queued when finish() runs, with the server
        // itself as its target.
        vs->request_frame_drawn_callback(vs, "sync", Variant());
        vs->finish();
        memdelete(vs);
    };
    // The fixture's server goes first, so that two servers never exist at once.
    vs->finish();
    memdelete(vs);
    run_server();
    // Taken between the runs, so memory kept by the first is already part of the baseline.
    const uint64_t before = Memory::get_mem_usage();
    run_server();
    EXPECT_EQ(Memory::get_mem_usage(), before);
    // Gives the fixture a live server again in place of the deleted one.
    vs = memnew(VisualServerRaster);
    vs->init();
}

} // namespace
