/*
 * Wraps another physics server so that threads other than its own can use it through a command
 * queue. With a thread of its own, init() starts a worker that owns the simulation, step() only
 * queues work, and sync() waits for that work to end. Without one, the wrapped server runs on the
 * calling thread, and step() and sync() first run what is queued. Creation from other threads
 * draws on pools of ready-made RIDs, which saves a round trip for most objects when the pool size
 * is large. finish() has to come before destruction, since it stops the worker and frees the
 * unused pool entries.
 */
#include "servers/physics_2d/physics_2d_server_wrap_mt.h"

#include <thread>

#include "core/config/project_settings.h"
#include "core/error/error_macros.h"

// Static because a thread needs a plain entry function; p_wrapper is the wrapper that init()
// passed as this.
void Physics2DServerWrapMT::_thread_callback(void *p_wrapper) {
    static_cast<Physics2DServerWrapMT *>(p_wrapper)->_thread_loop();
}

void Physics2DServerWrapMT::_thread_loop() {
    server_thread_id = Thread::get_caller_id();
    wrapped_server->init();
    // Set only after the server is initialised, because init() spins on this flag and returns to
    // its caller as soon as it is true.
    thread_running = true;
    // The flag is tested only between commands, so a worker asleep in the queue would not notice a
    // change by itself. That is why finish() queues _thread_exit as a command, which also wakes
    // the worker.
    while (!exit_requested.load()) {
        command_queue.wait_and_flush_one();
    }
    // Runs commands queued behind the exit request, so a caller waiting for a result is not left
    // hanging, and does so while the server is still usable.
    command_queue.flush_all();
    wrapped_server->finish();
}

void Physics2DServerWrapMT::_thread_step(float p_step) {
    wrapped_server->step(p_step);
    // One post per step, matched by one wait in sync(). Posting before the step returned would let
    // the main thread read a half-updated world.
    step_done.post();
}

// -- Main-thread queries ---------------------------------------------------------------------------
// The scene asks these between sync and the next step, when no step runs on the server thread.

bool Physics2DServerWrapMT::shape_collide(RID p_shape_A, const Transform2D &p_xform_A, const Vector2 &p_motion_A,
                                          RID p_shape_B, const Transform2D &p_xform_B, const Vector2 &p_motion_B,
                                          Vector2 *r_results, int p_result_max, int &r_result_count) {
    // On the wrong thread the query is refused, not queued: it returns false and leaves r_results
    // and r_result_count untouched.
    ERR_FAIL_COND_V(main_thread != Thread::get_caller_id(), false);
    return wrapped_server->shape_collide(p_shape_A, p_xform_A, p_motion_A, p_shape_B, p_xform_B, p_motion_B,
                                         r_results, p_result_max, r_result_count);
}

Physics2DDirectSpaceState *Physics2DServerWrapMT::space_get_direct_state(RID p_space) {
    // The check covers only this call. The pointer returned leads straight into the wrapped
    // server, so it too should be used only between sync() and the next step().
    ERR_FAIL_COND_V(main_thread != Thread::get_caller_id(), nullptr);
    return wrapped_server->space_get_direct_state(p_space);
}

Vector<Vector2> Physics2DServerWrapMT::space_get_contacts(RID p_space) const {
    ERR_FAIL_COND_V(main_thread != Thread::get_caller_id(), Vector<Vector2>());
    return wrapped_server->space_get_contacts(p_space);
}

int Physics2DServerWrapMT::space_get_contact_count(RID p_space) const {
    // A refused call returns 0, which the caller cannot tell from a space without contacts except
    // by the reported error.
    ERR_FAIL_COND_V(main_thread != Thread::get_caller_id(), 0);
    return wrapped_server->space_get_contact_count(p_space);
}

Physics2DDirectBodyState *Physics2DServerWrapMT::body_get_direct_state(RID p_body) {
    ERR_FAIL_COND_V(main_thread != Thread::get_caller_id(), nullptr);
    return wrapped_server->body_get_direct_state(p_body);
}

// -- Queries that fill a reference -------------------------------------------------------------------

bool Physics2DServerWrapMT::_body_collide_shape(RID p_body, int p_body_shape, RID p_shape,
                                                const Transform2D &p_shape_xform, const Vector2 &p_motion,
                                                Vector2 *r_results, int p_result_max, int *r_result_count) {
    // Takes the count by pointer so that the queued call writes to the caller's variable, however
    // the queue stores its arguments.
    return wrapped_server->body_collide_shape(p_body, p_body_shape, p_shape, p_shape_xform, p_motion, r_results,
                                              p_result_max, *r_result_count);
}

// Queued like any other query, not called on the caller's thread: with a server thread of its own a
// step may be writing the body's shapes and transform at that moment.
bool Physics2DServerWrapMT::body_collide_shape(RID p_body, int p_body_shape, RID p_shape,
                                               const Transform2D &p_shape_xform, const Vector2 &p_motion,
                                               Vector2 *r_results, int p_result_max, int &r_result_count) {
    if (_is_direct()) {
        return wrapped_server->body_collide_shape(p_body, p_body_shape, p_shape, p_shape_xform, p_motion, r_results,
                                                  p_result_max, r_result_count);
    }
    bool ret = false;
    // ret is read straight afterwards, so this push has to block until the server has run the
    // call. The same wait keeps r_results and the address of r_result_count valid while they are
    // written.
    command_queue.push_call_with_result(this, &Physics2DServerWrapMT::_body_collide_shape, &ret, p_body,
                                        p_body_shape, p_shape, p_shape_xform, p_motion, r_results, p_result_max,
                                        &r_result_count);
    return ret;
}

int Physics2DServerWrapMT::_body_test_ray_separation(RID p_body, const Transform2D &p_transform,
                                                     bool p_infinite_inertia, Vector2 *r_recover_motion,
                                                     SeparationResult *r_results, int p_result_max, float p_margin) {
    return wrapped_server->body_test_ray_separation(p_body, p_transform, p_infinite_inertia, *r_recover_motion,
                                                    r_results, p_result_max, p_margin);
}

int Physics2DServerWrapMT::body_test_ray_separation(RID p_body, const Transform2D &p_transform,
                                                    bool p_infinite_inertia, Vector2 &r_recover_motion,
                                                    SeparationResult *r_results, int p_result_max, float p_margin) {
    if (_is_direct()) {
        return wrapped_server->body_test_ray_separation(p_body, p_transform, p_infinite_inertia, r_recover_motion,
                                                        r_results, p_result_max, p_margin);
    }
    int ret = 0;
    // r_recover_motion travels as an address for the same reason as the count in
    // body_collide_shape(), and ret receives the wrapped server's return value.
    command_queue.push_call_with_result(this, &Physics2DServerWrapMT::_body_test_ray_separation, &ret, p_body,
                                        p_transform, p_infinite_inertia, &r_recover_motion, r_results, p_result_max,
                                        p_margin);
    return ret;
}

// -- Pools -------------------------------------------------------------------------------------------

RID Physics2DServerWrapMT::_create_on_server(PoolKind p_kind) {
    switch (p_kind) {
        case POOL_LINE_SHAPE:
            return wrapped_server->line_shape_create();
        case POOL_RAY_SHAPE:
            return wrapped_server->ray_shape_create();
        case POOL_SEGMENT_SHAPE:
            return wrapped_server->segment_shape_create();
        case POOL_CIRCLE_SHAPE:
            return wrapped_server->circle_shape_create();
        case POOL_RECTANGLE_SHAPE:
            return wrapped_server->rectangle_shape_create();
        case POOL_CAPSULE_SHAPE:
            return wrapped_server->capsule_shape_create();
        case POOL_CONVEX_POLYGON_SHAPE:
            return wrapped_server->convex_polygon_shape_create();
        case POOL_CONCAVE_POLYGON_SHAPE:
            return wrapped_server->concave_polygon_shape_create();
        case POOL_SPACE:
            return wrapped_server->space_create();
        case POOL_AREA:
            return wrapped_server->area_create();
        case POOL_BODY:
            return wrapped_server->body_create();
        // POOL_MAX is the number of kinds, not a kind, and yields an empty RID. With no default
        // label, a compiler can warn when a new kind is added without a case.
        case POOL_MAX:
            break;
    }
    return RID();
}

// Server thread, while the caller that queued it holds pool_mutex and waits: takes no lock itself.
int Physics2DServerWrapMT::_refill_pool(PoolKind p_kind) {
    // At least one, so that the waiting caller always finds a handle of a new object.
    const int count = MAX(pool_size, 1);
    // With a pool size of 10, the creation that found the pool empty takes one handle and the next
    // nine need no wait. A size of 0 or -3 makes one handle, so each pooled creation waits for the
    // server.
    for (int i = 0; i < count; i++) {
        pools[p_kind].push_back(_create_on_server(p_kind));
    }
    // The value means nothing; it gives push_call_with_result something to return, and so
    // something to wait for.
    return 0;
}

RID Physics2DServerWrapMT::_pooled_create(PoolKind p_kind) {
    // A direct caller must not go through the queue: if it is the thread that empties the queue,
    // it would wait for itself.
    if (_is_direct()) {
        return _create_on_server(p_kind);
    }
    // Held across the check, the refill and the pop. Otherwise two threads could both see one
    // remaining handle and both try to take it.
    MutexLock lock(pool_mutex);
    if (pools[p_kind].empty()) {
        int ignored = 0;
        command_queue.push_call_with_result(this, &Physics2DServerWrapMT::_refill_pool, &ignored, p_kind);
    }
    const RID rid = pools[p_kind].front()->get();
    pools[p_kind].pop_front();
    return rid;
}

// Frees handles that were made in advance but never given out. It takes no lock, so no other
// thread may still be creating objects.
void Physics2DServerWrapMT::_release_pools() {
    for (int k = 0; k < POOL_MAX; k++) {
        while (!pools[k].empty()) {
            wrapped_server->free(pools[k].front()->get());
            pools[k].pop_front();
        }
    }
}

void Physics2DServerWrapMT::init() {
    if (!owns_thread) {
        wrapped_server->init();
        return;
    }
    worker.start(_thread_callback, this);
    // Waits until the worker has recorded its thread id and initialised the server, so calls made
    // after init() find both in place.
    while (!thread_running.load()) {
        std::this_thread::yield();
    }
}

void Physics2DServerWrapMT::step(float p_step) {
    if (owns_thread) {
        // Returns at once; the results of the step may be read only after the next sync().
        command_queue.push(this, &Physics2DServerWrapMT::_thread_step, p_step);
        return;
    }
    command_queue.flush_all(); // what other threads asked for runs before the step
    wrapped_server->step(p_step);
}

void Physics2DServerWrapMT::sync() {
    if (owns_thread) {
        // A frame calls sync() before step(), so the first sync would wait for a post that no step
        // has made. From then on the order is step, sync, step, sync, with one post for each wait.
        if (first_sync) {
            first_sync = false; // no step has been handed over yet
        } else {
            step_done.wait();
        }
    } else {
        command_queue.flush_all();
    }
    wrapped_server->sync();
}

void Physics2DServerWrapMT::finish() {
    if (owns_thread) {
        // Without a started worker there is nothing to stop. Otherwise the exit command goes in
        // first and the join follows; the worker itself calls finish() on the wrapped server
        // before it ends.
        if (worker.is_started()) {
            command_queue.push(this, &Physics2DServerWrapMT::_thread_exit);
            worker.wait_to_finish();
        }
    } else {
        wrapped_server->finish();
    }
    // No step can run any more: the objects nobody took are freed from here.
    _release_pools();
}

// Has to run on the main thread, since the calling thread is recorded as the one allowed to make
// the direct queries. The wrapper takes ownership of p_wrapped_server. With a separate worker the
// server thread id stays unassigned until that worker fills it in.
Physics2DServerWrapMT::Physics2DServerWrapMT(Physics2DServer *p_wrapped_server, bool p_create_thread)
    : wrapped_server(p_wrapped_server), command_queue(p_create_thread),
      server_thread_id(p_create_thread ? Thread::UNASSIGNED_ID : Thread::get_caller_id()),
      main_thread(Thread::get_caller_id()), owns_thread(p_create_thread) {
    const ProjectSettings *settings = ProjectSettings::get_singleton();
    const String prealloc = "memory/limits/multithreaded_server/rid_pool_prealloc";
    // Without project settings, or without this entry, pool_size keeps its default. The value is
    // not range-checked here because _refill_pool() raises anything below 1.
    if (settings && settings->has_setting(prealloc)) {
        pool_size = settings->get_setting(prealloc);
    }
}

Physics2DServerWrapMT::~Physics2DServerWrapMT() {
    // Only deletes the server and does not stop the worker, so finish() must already have joined
    // it.
    memdelete(wrapped_server);
}
