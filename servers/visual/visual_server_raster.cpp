/*
 * Routes visual server calls to the component that does the work, found through VisualComponents,
 * and drives the drawing of a frame. Several forwards raise a shared redraw counter, which
 * has_changed() reports and draw() resets. The constructor must run before anything else here,
 * because the forwards dereference the registry pointers unchecked; init() then starts the
 * rasterizer and finish() shuts it down. Frame-drawn requests wait in a queue that draw() empties
 * once the frame has ended.
 */
#include "servers/visual/visual_server_raster.h"

// Sections: forwards whose types differ from the storage's; lights; the frame (draw, sync,
// has_changed, frame-drawn requests); free; whole-server settings; inspection; construction.

#include "core/error/error_macros.h"
#include "core/os/os.h"

// Entry 0 counts low-priority changes and entry 1 high-priority ones, as has_changed() reads them.
// Being static, the counters belong to the class, so the constructor zeroes them again for a new
// server.
int VisualServerRaster::redraw_requests[2] = {0, 0};

// -- Forwards whose types differ from the storage's -------------------------------------------------

void VisualServerRaster::texture_allocate(RID p_texture, int p_width, int p_height, int p_depth, Image::Format p_format,
                                          TextureType p_type, uint32_t p_flags) {
    // Counted as high priority, so has_changed() reports that a new frame is needed until the next
    // draw() resets the counter.
    redraw_requests[1]++;
    VisualComponents::storage->texture_allocate(p_texture, p_width, p_height, p_depth, p_format, p_type, p_flags);
}

Image::Format VisualServerRaster::texture_get_format(RID p_texture) const {
    // The cast carries the number over unchanged, with no mapping table, so the storage's value
    // has to mean the same format in Image::Format. The other casting getters here rely on the
    // same agreement.
    return Image::Format(VisualComponents::storage->texture_get_format(p_texture));
}

VisualServer::TextureType VisualServerRaster::texture_get_type(RID p_texture) const {
    return TextureType(VisualComponents::storage->texture_get_type(p_texture));
}

void VisualServerRaster::mesh_add_surface(RID p_mesh, uint32_t p_format, PrimitiveType p_primitive,
                                          const PoolVector<uint8_t> &p_array, int p_vertex_count,
                                          const PoolVector<uint8_t> &p_index_array, int p_index_count,
                                          const AABB &p_aabb, const Vector<PoolVector<uint8_t>> &p_blend_shapes,
                                          const Vector<AABB> &p_bone_aabbs) {
    redraw_requests[1]++;
    VisualComponents::storage->mesh_add_surface(p_mesh, p_format, p_primitive, p_array, p_vertex_count, p_index_array,
                                                p_index_count, p_aabb, p_blend_shapes, p_bone_aabbs);
}

void VisualServerRaster::mesh_set_blend_shape_mode(RID p_mesh, BlendShapeMode p_mode) {
    redraw_requests[1]++;
    VisualComponents::storage->mesh_set_blend_shape_mode(p_mesh, p_mode);
}

VisualServer::BlendShapeMode VisualServerRaster::mesh_get_blend_shape_mode(RID p_mesh) const {
    return BlendShapeMode(VisualComponents::storage->mesh_get_blend_shape_mode(p_mesh));
}

VisualServer::PrimitiveType VisualServerRaster::mesh_surface_get_primitive_type(RID p_mesh, int p_surface) const {
    return PrimitiveType(VisualComponents::storage->mesh_surface_get_primitive_type(p_mesh, p_surface));
}

// -- Lights -----------------------------------------------------------------------------------------

RID VisualServerRaster::directional_light_create() {
    // The three light kinds share one storage call and differ only in the type constant, so the
    // RID belongs to the storage and free() finds it there first.
    return VisualComponents::storage->light_create(LIGHT_DIRECTIONAL);
}

RID VisualServerRaster::omni_light_create() {
    return VisualComponents::storage->light_create(LIGHT_OMNI);
}

RID VisualServerRaster::spot_light_create() {
    return VisualComponents::storage->light_create(LIGHT_SPOT);
}

void VisualServerRaster::set_physics_interpolation_enabled(bool p_enabled) {
    redraw_requests[1]++;
    VisualComponents::scene->set_physics_interpolation_enabled(p_enabled);
}

// The queue is remembered here and also registered with the scene. The destructor does not delete
// it, so the caller keeps ownership and must keep it alive while it is in use.
void VisualServerRaster::callback_queue_attach(VisualServerCallbacks *p_callbacks) {
    redraw_requests[1]++;
    callbacks = p_callbacks;
    VisualComponents::scene->callbacks_register(p_callbacks);
}

// -- The frame --------------------------------------------------------------------------------------

void VisualServerRaster::black_bars_set_margins(int p_left, int p_top, int p_right, int p_bottom) {
    black_bar_margins[0] = p_left;
    black_bar_margins[1] = p_top;
    black_bar_margins[2] = p_right;
    black_bar_margins[3] = p_bottom;
}

void VisualServerRaster::black_bars_set_images(RID p_left, RID p_top, RID p_right, RID p_bottom) {
    black_bar_images[0] = p_left;
    black_bar_images[1] = p_top;
    black_bar_images[2] = p_right;
    black_bar_images[3] = p_bottom;
}

void VisualServerRaster::request_frame_drawn_callback(Object *p_where, const StringName &p_method,
                                                      const Variant &p_userdata) {
    // A null target is rejected before its id is read, and nothing is queued.
    ERR_FAIL_NULL(p_where);
    FrameDrawnRequest request;
    // The id is stored instead of the pointer, so an object destroyed before the frame ends is
    // noticed when draw() looks it up. Requests are not merged: the same one queued twice runs
    // twice.
    request.object_id = p_where->get_instance_id();
    request.method = p_method;
    request.userdata = p_userdata;
    frame_drawn_requests.push_back(request);
}

void VisualServerRaster::draw(bool p_swap_buffers, double p_frame_step) {
    // Nobody may listen: an emission without connections is not an error here.
    (void)emit_signal("frame_pre_draw");

    // Changes made by "frame_pre_draw" handlers belong to this frame.
    redraw_requests[0] = 0;
    // Resetting before the drawing starts means that a counted change made later in this call, for
    // example by a frame-drawn callback, survives and makes has_changed() true for the next frame.
    redraw_requests[1] = 0;

    VisualComponents::rasterizer->frame_begin(p_frame_step);
    VisualComponents::scene->flush_instance_updates(); // current bounds before any viewport draws
    VisualComponents::viewport->draw_viewports();
    VisualComponents::scene->step_probes();
    // Drawn after the viewports so that the bars end up on top of them, and before frame_end()
    // closes the frame.
    VisualComponents::canvas_renderer->draw_black_bars(black_bar_margins, black_bar_images);
    VisualComponents::rasterizer->frame_end(p_swap_buffers);

    // Only the requests queued before this point run now: one a callback queues waits for the next
    // frame, so a callback that queues itself again cannot keep this loop going forever.
    for (int pending = frame_drawn_requests.size(); pending > 0 && frame_drawn_requests.front(); pending--) {
        // Copied by value because pop_front() destroys the list node. Popping before the call also
        // keeps the queue consistent if the callback adds a request. With A and B queued, pending
        // starts at 2; if A queues itself again the list becomes B, A, then B runs, pending
        // reaches 0 and A stays for the next frame.
        const FrameDrawnRequest request = frame_drawn_requests.front()->get();
        frame_drawn_requests.pop_front();
        Object *object = ObjectDB::get_instance(request.object_id);
        // The target is gone, so its request is dropped silently and the rest still run.
        if (!object) {
            continue;
        }
        Variant::CallError ce;
        // Points into the local copy, which outlives the call; the callback receives the user data
        // as its single argument.
        const Variant *args[1] = {&request.userdata};
        object->call(request.method, args, 1, ce);
        // A failed call is printed, not fatal, and the loop goes on to the next request.
        if (ce.error != Variant::CallError::CALL_OK) {
            const String err = Variant::describe_call_error(object, request.method, args, 1, ce);
            ERR_PRINT("Error calling frame drawn function: " + err);
        }
    }

    (void)emit_signal("frame_post_draw");
}

// Nothing to wait for: the forwards here call the components directly instead of queuing commands.
void VisualServerRaster::sync() {}

// Tells whether changes were counted since the last reset. After one texture_allocate() following
// a draw(), the counters are 0 and 1: low priority gives false, high gives true, and any other
// value checks both and gives true.
bool VisualServerRaster::has_changed(ChangedPriority p_priority) const {
    switch (p_priority) {
    case CHANGED_PRIORITY_LOW:
        return redraw_requests[0] > 0;
    case CHANGED_PRIORITY_HIGH:
        return redraw_requests[1] > 0;
    default:
        return redraw_requests[0] > 0 || redraw_requests[1] > 0;
    }
}

void VisualServerRaster::init() {
    VisualComponents::rasterizer->start_up();
}

void VisualServerRaster::finish() {
    // The cube must go while the rasterizer is still running, since freeing it goes through the
    // storage. Clearing the RID keeps a second finish() from freeing it twice.
    if (test_cube.is_valid()) {
        free(test_cube);
        test_cube = RID();
    }
    VisualComponents::rasterizer->shut_down();
}

void VisualServerRaster::interpolation_tick() {
    // While interpolation is switched off the scene gets neither ticks nor frame updates, so
    // callers may call both methods unconditionally.
    if (VisualComponents::scene->is_physics_interpolation_enabled()) {
        VisualComponents::scene->interpolation_tick();
    }
}

void VisualServerRaster::interpolation_frame(bool p_will_draw) {
    if (VisualComponents::scene->is_physics_interpolation_enabled()) {
        VisualComponents::scene->interpolation_frame(p_will_draw);
    }
}

// -- Free -------------------------------------------------------------------------------------------

void VisualServerRaster::free(RID p_rid) {
    if (VisualComponents::storage->free(p_rid)) {
        return;
    }
    if (VisualComponents::canvas->free(p_rid)) {
        return;
    }
    if (VisualComponents::viewport->free(p_rid)) {
        return;
    }
    if (VisualComponents::scene->free(p_rid)) {
        return;
    }
    if (VisualComponents::scene_renderer->free(p_rid)) {
        return;
    }
}

// -- Whole-server settings --------------------------------------------------------------------------

uint64_t VisualServerRaster::get_render_info(RenderInfo p_info) {
    return VisualComponents::storage->get_render_info(p_info);
}

String VisualServerRaster::get_video_adapter_name() const {
    return VisualComponents::storage->get_video_adapter_name();
}

String VisualServerRaster::get_video_adapter_vendor() const {
    return VisualComponents::storage->get_video_adapter_vendor();
}

RID VisualServerRaster::get_test_cube() {
    // Created on first request and cached, so later calls return the same RID. The server owns it
    // and releases it in finish(); callers should not free it.
    if (!test_cube.is_valid()) {
        test_cube = mesh_create();
    }
    return test_cube;
}

void VisualServerRaster::set_boot_image(const Ref<Image> &p_image, const Color &p_color, bool p_scale,
                                        bool p_use_filter) {
    (void)p_image;
    redraw_requests[1]++;
    VisualComponents::rasterizer->set_boot_image(p_color, p_scale, p_use_filter);
}

void VisualServerRaster::set_default_clear_color(const Color &p_color) {
    VisualComponents::viewport->set_default_clear_color(p_color);
}

void VisualServerRaster::set_shader_time_scale(float p_scale) {
    VisualComponents::rasterizer->set_shader_time_scale(p_scale);
}

bool VisualServerRaster::has_feature(Features p_feature) const {
    (void)p_feature;
    return false;
}

bool VisualServerRaster::has_os_feature(const String &p_feature) const {
    return VisualComponents::storage->has_os_feature(p_feature);
}

void VisualServerRaster::set_debug_generate_wireframes(bool p_generate) {
    VisualComponents::storage->set_debug_generate_wireframes(p_generate);
}

void VisualServerRaster::forward_use_vsync(bool p_enable) {
    // Without an OS singleton the request is ignored.
    if (OS *os = OS::get_singleton()) {
        os->apply_use_vsync(p_enable);
    }
}

bool VisualServerRaster::is_low_end() const {
    return VisualComponents::rasterizer->is_low_end();
}

// -- Inspection -------------------------------------------------------------------------------------

const VisualServerRaster::Canvas *VisualServerRaster::get_canvas_record(RID p_canvas) const {
    // This and the following getters expose a component's own record as const, for reading only.
    // Ownership stays with the component, so the pointer must not be kept past the freeing of its
    // RID.
    return VisualComponents::canvas->canvas_owner.get(p_canvas);
}

const VisualServerRaster::Viewport *VisualServerRaster::get_viewport_record(RID p_viewport) const {
    return VisualComponents::viewport->viewport_owner.get(p_viewport);
}

const VisualServerRaster::Scenario *VisualServerRaster::get_scenario_record(RID p_scenario) const {
    return VisualComponents::scene->scenario_owner.get(p_scenario);
}

const VisualServerCanvas::Item *VisualServerRaster::get_canvas_item_record(RID p_item) const {
    return VisualComponents::canvas->canvas_item_owner.get(p_item);
}

const VisualServerScene::Instance *VisualServerRaster::get_instance_record(RID p_instance) const {
    return VisualComponents::scene->instance_owner.get(p_instance);
}

const VisualServerScene::Camera *VisualServerRaster::get_camera_record(RID p_camera) const {
    return VisualComponents::scene->camera_owner.get(p_camera);
}

// -- Construction -----------------------------------------------------------------------------------

VisualServerRaster::VisualServerRaster() {
    // These three are built while the rasterizer, storage and renderer pointers are not yet set,
    // so their constructors must not use them.
    VisualComponents::canvas = memnew(VisualServerCanvas);
    VisualComponents::viewport = memnew(VisualServerViewport);
    VisualComponents::scene = memnew(VisualServerScene);
    VisualComponents::rasterizer = Rasterizer::create();
    // Stops the process here, because the next lines dereference the rasterizer.
    CRASH_COND_MSG(!VisualComponents::rasterizer, "The visual server needs a rasterizer back end.");
    // The storage and both renderers are obtained from the rasterizer, so they must be fetched
    // after it exists. The destructor deletes the rasterizer but not these three.
    VisualComponents::storage = VisualComponents::rasterizer->get_storage();
    VisualComponents::canvas_renderer = VisualComponents::rasterizer->get_canvas();
    VisualComponents::scene_renderer = VisualComponents::rasterizer->get_scene();
    redraw_requests[0] = 0;
    redraw_requests[1] = 0;
}

VisualServerRaster::~VisualServerRaster() {
    memdelete(VisualComponents::canvas);
    memdelete(VisualComponents::viewport);
    memdelete(VisualComponents::rasterizer);
    memdelete(VisualComponents::scene);
}
