/*
 * Turns calls on the Physics2DServer interface into calls on one wrapped server, picking the route
 * by the calling thread and by what the caller needs back. Setters go through _call, methods with
 * a return value through _call_ret, and a void method that fills an out-argument through
 * _call_sync; all three ask _is_direct() first and use command_queue when it says no. Creates
 * without arguments take an RID from pools by way of _pooled_create. The frame methods at the end
 * of the class pass the queue by in part, so they depend on being called in order: init, then
 * step, sync, flush_queries and end_sync, and finish last.
 */
#ifndef VEXEL_PHYSICS_2D_SERVER_WRAP_MT_H
#define VEXEL_PHYSICS_2D_SERVER_WRAP_MT_H

// Physics2DServerWrapMT: a 2D physics server that wraps another one so that any thread may call it,
// and so that the simulation may run on a thread of its own ("physics/2d/thread_model" 2). It holds
// no physics state. A call made on the server thread goes straight to the wrapped server; any other
// call becomes a command of the queue, which the server thread runs in order: a call without result
// is pushed and the caller goes on, a call with a result (or one that fills an out-argument) waits
// for the server thread to have run it.
//
// Without a thread of its own (thread model 1) the server thread is the one that built the wrapper
// (the main thread); commands from other threads run at the next sync. With a thread, init() starts
// it and waits until the wrapped server is initialised there; step() hands the step over, and the
// next sync() waits until it is done.
//
// Objects made off the server thread come from pools the server thread fills in advance
// ("memory/limits/multithreaded_server/rid_pool_prealloc" at a time), so such a caller waits for it
// once per pool's worth of creates. The direct states, the contact list and shape_collide are
// answered only on the main thread, straight from the wrapped server (which hands out the states
// only between sync and end_sync); other threads get an error and an empty result.

#include <atomic>

#include "core/os/command_queue_mt.h"
#include "core/os/mutex.h"
#include "core/os/semaphore.h"
#include "core/os/thread.h"
#include "core/templates/list.h"
#include "servers/physics_2d_server.h"

class Physics2DServerWrapMT : public Physics2DServer {
    Physics2DServer *wrapped_server; // owned
    // Mutable because the const getters must push a command, too, when they are called off the
    // server thread.
    mutable CommandQueueMT command_queue;
    // Atomic because _is_direct() reads it on whichever thread happens to make a call, with no
    // lock held.
    std::atomic<Thread::ID> server_thread_id;
    // Kept apart from server_thread_id: the two name different threads once the server runs on a
    // thread of its own, and the direct states are tied to this one.
    Thread::ID main_thread;
    // Raised by _thread_exit(). Atomic, so that it can be set and read on different threads
    // without a lock.
    std::atomic<bool> exit_requested{false};
    Thread worker;
    std::atomic<bool> thread_running{false};
    // Has no default value, unlike the flags around it, so the constructor has to set it before
    // is_owning_thread() can be asked.
    bool owns_thread;
    Semaphore step_done;
    bool first_sync = true;

    // Pools of objects made in advance by the server thread, one per create operation without
    // arguments, in this order. Guarded by pool_mutex; refilled only while a caller holds it.
    enum PoolKind {
        // The enumerators count up from 0 because they are indices into pools. A new kind must go
        // before POOL_MAX, or its index would lie outside the array.
        POOL_LINE_SHAPE,
        POOL_RAY_SHAPE,
        POOL_SEGMENT_SHAPE,
        POOL_CIRCLE_SHAPE,
        POOL_RECTANGLE_SHAPE,
        POOL_CAPSULE_SHAPE,
        POOL_CONVEX_POLYGON_SHAPE,
        POOL_CONCAVE_POLYGON_SHAPE,
        POOL_SPACE,
        POOL_AREA,
        POOL_BODY,
        // Not a kind but the number of kinds, 11 with the list as it stands; it gives pools its
        // size.
        POOL_MAX,
    };
    Mutex pool_mutex; // recursive
    // At 60, a thread that makes 120 circle shapes waits for the server thread twice instead of
    // 120 times. A larger value means fewer waits but more unused objects held in the wrapped
    // server.
    int pool_size = 60; // objects one refill makes; 0 or less makes each create ask for one
    // Indexed by PoolKind. The RIDs in here already name objects inside the wrapped server
    // although no caller has received them yet, so they have to be freed there like any other
    // object.
    List<RID> pools[POOL_MAX];

    RID _create_on_server(PoolKind p_kind);
    int _refill_pool(PoolKind p_kind);
    RID _pooled_create(PoolKind p_kind);
    void _release_pools();
    // Queued forms of the queries that fill a reference: the caller's variable is written through
    // the pointer while the caller waits.
    bool _body_collide_shape(RID p_body, int p_body_shape, RID p_shape, const Transform2D &p_shape_xform,
                             const Vector2 &p_motion, Vector2 *r_results, int p_result_max, int *r_result_count);
    int _body_test_ray_separation(RID p_body, const Transform2D &p_transform, bool p_infinite_inertia,
                                  Vector2 *r_recover_motion, SeparationResult *r_results, int p_result_max,
                                  float p_margin);

    // Static, with the object passed as a void pointer, because a pointer to a non-static member
    // function cannot serve as a plain thread entry function.
    static void _thread_callback(void *p_wrapper);
    void _thread_loop();
    // Sets the flag and nothing more: it neither wakes the worker nor waits for it. A loop that is
    // asleep or busy learns of the request no sooner than its next look at exit_requested.
    void _thread_exit() { exit_requested = true; }
    void _thread_step(float p_step);

    // Besides saving the detour through the queue, this test prevents a deadlock: if the server
    // thread queued a call and waited for its result, it would wait for a command that it has to
    // run itself. With a thread of its own the main thread gets false here, without one it gets
    // true.
    bool _is_direct() const { return Thread::get_caller_id() == server_thread_id.load(); }

    // M is a pointer to a member of Physics2DServer. Calling through such a pointer still
    // dispatches virtually, so naming the base class method reaches the wrapped server's override.
    // The arguments are forwarded on one path or the other.
    template <class M, class... A> void _call(M p_method, A &&...p_args) const {
        // A direct call does not empty the queue first, so it overtakes commands that other
        // threads have pushed and that still wait. Without a server thread, a body_set_mode pushed
        // by a loader thread is not yet visible to a body_get_mode on the main thread before the
        // next sync.
        if (_is_direct()) {
            (wrapped_server->*p_method)(std::forward<A>(p_args)...);
            // Falling through here would run the call a second time, with arguments that the first
            // call may already have moved from.
            return;
        }
        // The caller goes on before the command has run. Whatever a pointer argument points to
        // must therefore stay alive until the server thread gets to it, and an error found by the
        // wrapped server cannot reach the caller.
        command_queue.push(wrapped_server, p_method, std::forward<A>(p_args)...);
    }
    // For calls that fill an out-argument: the caller waits.
    template <class M, class... A> void _call_sync(M p_method, A &&...p_args) const {
        // On the server thread the out-argument is filled when the plain call returns, so there is
        // nothing to wait for.
        if (_is_direct()) {
            (wrapped_server->*p_method)(std::forward<A>(p_args)...);
            return;
        }
        // Waiting is what makes it possible to pass a pointer to a caller's local variable: the
        // variable cannot go out of scope while the server thread writes to it.
        command_queue.push_and_sync(wrapped_server, p_method, std::forward<A>(p_args)...);
    }
    // The return type is worked out from the method itself. The decay strips references and const,
    // so that the result is a plain value that can be held in a local variable. wrapped_server has
    // to be declared above this point, since a trailing return type sees just the members declared
    // before it.
    template <class M, class... A>
    auto _call_ret(M p_method, A &&...p_args) const -> std::decay_t<decltype((wrapped_server->*p_method)(p_args...))> {
        // The same type as in the signature, named so that the local variable below can be
        // declared with it.
        typedef std::decay_t<decltype((wrapped_server->*p_method)(p_args...))> R;
        if (_is_direct()) {
            return (wrapped_server->*p_method)(std::forward<A>(p_args)...);
        }
        // Lives on the caller's stack and is written by the server thread, which works because the
        // next call blocks until that is done. The braces require a result type that can be built
        // without arguments, and start numbers at 0 and bool at false.
        R ret{};
        command_queue.push_call_with_result(wrapped_server, p_method, &ret, std::forward<A>(p_args)...);
        return ret;
    }

public:
    // This and the other creates without arguments differ in the pool kind alone. A wrong kind
    // would still compile, and would hand back an RID of another type of object, so the kind must
    // match the method's name.
    RID line_shape_create() override { return _pooled_create(POOL_LINE_SHAPE); }
    RID ray_shape_create() override { return _pooled_create(POOL_RAY_SHAPE); }
    RID segment_shape_create() override { return _pooled_create(POOL_SEGMENT_SHAPE); }
    RID circle_shape_create() override { return _pooled_create(POOL_CIRCLE_SHAPE); }
    RID rectangle_shape_create() override { return _pooled_create(POOL_RECTANGLE_SHAPE); }
    RID capsule_shape_create() override { return _pooled_create(POOL_CAPSULE_SHAPE); }
    RID convex_polygon_shape_create() override { return _pooled_create(POOL_CONVEX_POLYGON_SHAPE); }
    RID concave_polygon_shape_create() override { return _pooled_create(POOL_CONCAVE_POLYGON_SHAPE); }
    // The setters from here on return the void result of _call, which C++ allows. Off the server
    // thread, returning from one means that the change is queued and not that it has been made.
    void shape_set_data(RID p_shape, const Variant &p_data) override { return _call(&Physics2DServer::shape_set_data, p_shape, p_data); }
    void shape_set_custom_solver_bias(RID p_shape, float p_bias) override { return _call(&Physics2DServer::shape_set_custom_solver_bias, p_shape, p_bias); }
    // Off the server thread a getter waits behind the commands already queued, so a thread that
    // sets a value and then asks for it gets the new value back. The price is a wait for each
    // getter, which adds up when many are called in a loop.
    ShapeType shape_get_type(RID p_shape) const override { return _call_ret(&Physics2DServer::shape_get_type, p_shape); }
    Variant shape_get_data(RID p_shape) const override { return _call_ret(&Physics2DServer::shape_get_data, p_shape); }
    float shape_get_custom_solver_bias(RID p_shape) const override { return _call_ret(&Physics2DServer::shape_get_custom_solver_bias, p_shape); }
    bool shape_collide(RID p_shape_A, const Transform2D &p_xform_A, const Vector2 &p_motion_A, RID p_shape_B, const Transform2D &p_xform_B, const Vector2 &p_motion_B, Vector2 *r_results, int p_result_max, int &r_result_count) override;
    RID space_create() override { return _pooled_create(POOL_SPACE); }
    void space_set_active(RID p_space, bool p_active) override { return _call(&Physics2DServer::space_set_active, p_space, p_active); }
    bool space_is_active(RID p_space) const override { return _call_ret(&Physics2DServer::space_is_active, p_space); }
    void space_set_param(RID p_space, SpaceParameter p_param, float p_value) override { return _call(&Physics2DServer::space_set_param, p_space, p_param, p_value); }
    float space_get_param(RID p_space, SpaceParameter p_param) const override { return _call_ret(&Physics2DServer::space_get_param, p_space, p_param); }
    void space_set_debug_contacts(RID p_space, int p_max_contacts) override { return _call(&Physics2DServer::space_set_debug_contacts, p_space, p_max_contacts); }
    Vector<Vector2> space_get_contacts(RID p_space) const override;
    int space_get_contact_count(RID p_space) const override;
    RID area_create() override { return _pooled_create(POOL_AREA); }
    void area_set_space(RID p_area, RID p_space) override { return _call(&Physics2DServer::area_set_space, p_area, p_space); }
    RID area_get_space(RID p_area) const override { return _call_ret(&Physics2DServer::area_get_space, p_area); }
    void area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) override { return _call(&Physics2DServer::area_set_space_override_mode, p_area, p_mode); }
    AreaSpaceOverrideMode area_get_space_override_mode(RID p_area) const override { return _call_ret(&Physics2DServer::area_get_space_override_mode, p_area); }
    void area_add_shape(RID p_area, RID p_shape, const Transform2D &p_transform, bool p_disabled) override { return _call(&Physics2DServer::area_add_shape, p_area, p_shape, p_transform, p_disabled); }
    // The index is looked up when the command runs, so it must fit the shape list as the commands
    // before it leave it. After a queued area_add_shape on an area with two shapes, index 2 can be
    // used at once by the same thread.
    void area_set_shape(RID p_area, int p_shape_idx, RID p_shape) override { return _call(&Physics2DServer::area_set_shape, p_area, p_shape_idx, p_shape); }
    void area_set_shape_transform(RID p_area, int p_shape_idx, const Transform2D &p_transform) override { return _call(&Physics2DServer::area_set_shape_transform, p_area, p_shape_idx, p_transform); }
    int area_get_shape_count(RID p_area) const override { return _call_ret(&Physics2DServer::area_get_shape_count, p_area); }
    RID area_get_shape(RID p_area, int p_shape_idx) const override { return _call_ret(&Physics2DServer::area_get_shape, p_area, p_shape_idx); }
    Transform2D area_get_shape_transform(RID p_area, int p_shape_idx) const override { return _call_ret(&Physics2DServer::area_get_shape_transform, p_area, p_shape_idx); }
    void area_remove_shape(RID p_area, int p_shape_idx) override { return _call(&Physics2DServer::area_remove_shape, p_area, p_shape_idx); }
    void area_clear_shapes(RID p_area) override { return _call(&Physics2DServer::area_clear_shapes, p_area); }
    void area_set_shape_disabled(RID p_area, int p_shape_idx, bool p_disabled) override { return _call(&Physics2DServer::area_set_shape_disabled, p_area, p_shape_idx, p_disabled); }
    void area_attach_object_instance_id(RID p_area, ObjectID p_id) override { return _call(&Physics2DServer::area_attach_object_instance_id, p_area, p_id); }
    ObjectID area_get_object_instance_id(RID p_area) const override { return _call_ret(&Physics2DServer::area_get_object_instance_id, p_area); }
    void area_attach_canvas_instance_id(RID p_area, ObjectID p_id) override { return _call(&Physics2DServer::area_attach_canvas_instance_id, p_area, p_id); }
    ObjectID area_get_canvas_instance_id(RID p_area) const override { return _call_ret(&Physics2DServer::area_get_canvas_instance_id, p_area); }
    void area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) override { return _call(&Physics2DServer::area_set_param, p_area, p_param, p_value); }
    void area_set_transform(RID p_area, const Transform2D &p_transform) override { return _call(&Physics2DServer::area_set_transform, p_area, p_transform); }
    Variant area_get_param(RID p_area, AreaParameter p_param) const override { return _call_ret(&Physics2DServer::area_get_param, p_area, p_param); }
    Transform2D area_get_transform(RID p_area) const override { return _call_ret(&Physics2DServer::area_get_transform, p_area); }
    void area_set_collision_mask(RID p_area, uint32_t p_mask) override { return _call(&Physics2DServer::area_set_collision_mask, p_area, p_mask); }
    void area_set_collision_layer(RID p_area, uint32_t p_layer) override { return _call(&Physics2DServer::area_set_collision_layer, p_area, p_layer); }
    void area_set_monitorable(RID p_area, bool p_monitorable) override { return _call(&Physics2DServer::area_set_monitorable, p_area, p_monitorable); }
    void area_set_pickable(RID p_area, bool p_pickable) override { return _call(&Physics2DServer::area_set_pickable, p_area, p_pickable); }
    // The receiver crosses the queue as a bare pointer, so the object must still exist when the
    // server thread reaches the command.
    void area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override { return _call(&Physics2DServer::area_set_monitor_callback, p_area, p_receiver, p_method); }
    void area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override { return _call(&Physics2DServer::area_set_area_monitor_callback, p_area, p_receiver, p_method); }
    RID body_create() override { return _pooled_create(POOL_BODY); }
    void body_set_space(RID p_body, RID p_space) override { return _call(&Physics2DServer::body_set_space, p_body, p_space); }
    RID body_get_space(RID p_body) const override { return _call_ret(&Physics2DServer::body_get_space, p_body); }
    void body_set_mode(RID p_body, BodyMode p_mode) override { return _call(&Physics2DServer::body_set_mode, p_body, p_mode); }
    BodyMode body_get_mode(RID p_body) const override { return _call_ret(&Physics2DServer::body_get_mode, p_body); }
    void body_add_shape(RID p_body, RID p_shape, const Transform2D &p_transform, bool p_disabled) override { return _call(&Physics2DServer::body_add_shape, p_body, p_shape, p_transform, p_disabled); }
    void body_set_shape(RID p_body, int p_shape_idx, RID p_shape) override { return _call(&Physics2DServer::body_set_shape, p_body, p_shape_idx, p_shape); }
    void body_set_shape_transform(RID p_body, int p_shape_idx, const Transform2D &p_transform) override { return _call(&Physics2DServer::body_set_shape_transform, p_body, p_shape_idx, p_transform); }
    void body_set_shape_metadata(RID p_body, int p_shape_idx, const Variant &p_metadata) override { return _call(&Physics2DServer::body_set_shape_metadata, p_body, p_shape_idx, p_metadata); }
    int body_get_shape_count(RID p_body) const override { return _call_ret(&Physics2DServer::body_get_shape_count, p_body); }
    RID body_get_shape(RID p_body, int p_shape_idx) const override { return _call_ret(&Physics2DServer::body_get_shape, p_body, p_shape_idx); }
    Transform2D body_get_shape_transform(RID p_body, int p_shape_idx) const override { return _call_ret(&Physics2DServer::body_get_shape_transform, p_body, p_shape_idx); }
    Variant body_get_shape_metadata(RID p_body, int p_shape_idx) const override { return _call_ret(&Physics2DServer::body_get_shape_metadata, p_body, p_shape_idx); }
    void body_set_shape_disabled(RID p_body, int p_shape_idx, bool p_disabled) override { return _call(&Physics2DServer::body_set_shape_disabled, p_body, p_shape_idx, p_disabled); }
    void body_set_shape_as_one_way_collision(RID p_body, int p_shape_idx, bool p_enable, float p_margin) override { return _call(&Physics2DServer::body_set_shape_as_one_way_collision, p_body, p_shape_idx, p_enable, p_margin); }
    void body_remove_shape(RID p_body, int p_shape_idx) override { return _call(&Physics2DServer::body_remove_shape, p_body, p_shape_idx); }
    void body_clear_shapes(RID p_body) override { return _call(&Physics2DServer::body_clear_shapes, p_body); }
    void body_attach_object_instance_id(RID p_body, ObjectID p_id) override { return _call(&Physics2DServer::body_attach_object_instance_id, p_body, p_id); }
    ObjectID body_get_object_instance_id(RID p_body) const override { return _call_ret(&Physics2DServer::body_get_object_instance_id, p_body); }
    void body_attach_canvas_instance_id(RID p_body, ObjectID p_id) override { return _call(&Physics2DServer::body_attach_canvas_instance_id, p_body, p_id); }
    ObjectID body_get_canvas_instance_id(RID p_body) const override { return _call_ret(&Physics2DServer::body_get_canvas_instance_id, p_body); }
    void body_set_continuous_collision_detection_mode(RID p_body, CCDMode p_mode) override { return _call(&Physics2DServer::body_set_continuous_collision_detection_mode, p_body, p_mode); }
    CCDMode body_get_continuous_collision_detection_mode(RID p_body) const override { return _call_ret(&Physics2DServer::body_get_continuous_collision_detection_mode, p_body); }
    void body_set_collision_layer(RID p_body, uint32_t p_layer) override { return _call(&Physics2DServer::body_set_collision_layer, p_body, p_layer); }
    uint32_t body_get_collision_layer(RID p_body) const override { return _call_ret(&Physics2DServer::body_get_collision_layer, p_body); }
    void body_set_collision_mask(RID p_body, uint32_t p_mask) override { return _call(&Physics2DServer::body_set_collision_mask, p_body, p_mask); }
    uint32_t body_get_collision_mask(RID p_body) const override { return _call_ret(&Physics2DServer::body_get_collision_mask, p_body); }
    void body_set_param(RID p_body, BodyParameter p_param, float p_value) override { return _call(&Physics2DServer::body_set_param, p_body, p_param, p_value); }
    float body_get_param(RID p_body, BodyParameter p_param) const override { return _call_ret(&Physics2DServer::body_get_param, p_body, p_param); }
    void body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) override { return _call(&Physics2DServer::body_set_state, p_body, p_state, p_variant); }
    Variant body_get_state(RID p_body, BodyState p_state) const override { return _call_ret(&Physics2DServer::body_get_state, p_body, p_state); }
    void body_set_applied_force(RID p_body, const Vector2 &p_force) override { return _call(&Physics2DServer::body_set_applied_force, p_body, p_force); }
    Vector2 body_get_applied_force(RID p_body) const override { return _call_ret(&Physics2DServer::body_get_applied_force, p_body); }
    void body_set_applied_torque(RID p_body, float p_torque) override { return _call(&Physics2DServer::body_set_applied_torque, p_body, p_torque); }
    float body_get_applied_torque(RID p_body) const override { return _call_ret(&Physics2DServer::body_get_applied_torque, p_body); }
    void body_add_central_force(RID p_body, const Vector2 &p_force) override { return _call(&Physics2DServer::body_add_central_force, p_body, p_force); }
    void body_add_force(RID p_body, const Vector2 &p_offset, const Vector2 &p_force) override { return _call(&Physics2DServer::body_add_force, p_body, p_offset, p_force); }
    void body_add_torque(RID p_body, float p_torque) override { return _call(&Physics2DServer::body_add_torque, p_body, p_torque); }
    void body_apply_central_impulse(RID p_body, const Vector2 &p_impulse) override { return _call(&Physics2DServer::body_apply_central_impulse, p_body, p_impulse); }
    void body_apply_torque_impulse(RID p_body, float p_torque) override { return _call(&Physics2DServer::body_apply_torque_impulse, p_body, p_torque); }
    void body_apply_impulse(RID p_body, const Vector2 &p_offset, const Vector2 &p_impulse) override { return _call(&Physics2DServer::body_apply_impulse, p_body, p_offset, p_impulse); }
    void body_set_axis_velocity(RID p_body, const Vector2 &p_axis_velocity) override { return _call(&Physics2DServer::body_set_axis_velocity, p_body, p_axis_velocity); }
    void body_add_collision_exception(RID p_body, RID p_body_b) override { return _call(&Physics2DServer::body_add_collision_exception, p_body, p_body_b); }
    void body_remove_collision_exception(RID p_body, RID p_body_b) override { return _call(&Physics2DServer::body_remove_collision_exception, p_body, p_body_b); }
    // Returns nothing but fills the caller's list, hence _call_sync. With _call the caller could
    // read the list before the server thread had filled it, or while it was doing so.
    void body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) override { return _call_sync(&Physics2DServer::body_get_collision_exceptions, p_body, p_exceptions); }
    void body_set_max_contacts_reported(RID p_body, int p_contacts) override { return _call(&Physics2DServer::body_set_max_contacts_reported, p_body, p_contacts); }
    int body_get_max_contacts_reported(RID p_body) const override { return _call_ret(&Physics2DServer::body_get_max_contacts_reported, p_body); }
    void body_set_contacts_reported_depth_threshold(RID p_body, float p_threshold) override { return _call(&Physics2DServer::body_set_contacts_reported_depth_threshold, p_body, p_threshold); }
    float body_get_contacts_reported_depth_threshold(RID p_body) const override { return _call_ret(&Physics2DServer::body_get_contacts_reported_depth_threshold, p_body); }
    void body_set_omit_force_integration(RID p_body, bool p_omit) override { return _call(&Physics2DServer::body_set_omit_force_integration, p_body, p_omit); }
    bool body_is_omitting_force_integration(RID p_body) const override { return _call_ret(&Physics2DServer::body_is_omitting_force_integration, p_body); }
    void body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method, const Variant &p_udata) override { return _call(&Physics2DServer::body_set_force_integration_callback, p_body, p_receiver, p_method, p_udata); }
    // Its count comes back through a reference, so it does not use _call_ret on the public method
    // as its neighbours do: the queued form _body_collide_shape takes the count as a pointer.
    bool body_collide_shape(RID p_body, int p_body_shape, RID p_shape, const Transform2D &p_shape_xform, const Vector2 &p_motion, Vector2 *r_results, int p_result_max, int &r_result_count) override;
    void body_set_pickable(RID p_body, bool p_pickable) override { return _call(&Physics2DServer::body_set_pickable, p_body, p_pickable); }
    // Both the returned bool and r_result are filled by the server thread. Waiting for the bool
    // covers r_result as well, and keeps p_exclude, a reference to the caller's set, alive for the
    // length of the call.
    bool body_test_motion(RID p_body, const Transform2D &p_from, const Vector2 &p_motion, bool p_infinite_inertia, float p_margin, MotionResult *r_result, bool p_exclude_raycast_shapes, const Set<RID> &p_exclude) override { return _call_ret(&Physics2DServer::body_test_motion, p_body, p_from, p_motion, p_infinite_inertia, p_margin, r_result, p_exclude_raycast_shapes, p_exclude); }
    // r_recover_motion is a reference that gets written, so this one has a pointer form, too:
    // _body_test_ray_separation.
    int body_test_ray_separation(RID p_body, const Transform2D &p_transform, bool p_infinite_inertia, Vector2 &r_recover_motion, SeparationResult *r_results, int p_result_max, float p_margin) override;
    void joint_set_param(RID p_joint, JointParam p_param, float p_value) override { return _call(&Physics2DServer::joint_set_param, p_joint, p_param, p_value); }
    float joint_get_param(RID p_joint, JointParam p_param) const override { return _call_ret(&Physics2DServer::joint_get_param, p_joint, p_param); }
    void joint_disable_collisions_between_bodies(RID p_joint, bool p_disable) override { return _call(&Physics2DServer::joint_disable_collisions_between_bodies, p_joint, p_disable); }
    bool joint_is_disabled_collisions_between_bodies(RID p_joint) const override { return _call_ret(&Physics2DServer::joint_is_disabled_collisions_between_bodies, p_joint); }
    // The joints have no pool because their creation takes anchors and bodies, which nobody knows
    // in advance. Off the server thread each create is a round trip of its own: three joints cost
    // three waits. Commands queued before it, such as those that set up the two bodies, have run
    // by then.
    RID pin_joint_create(const Vector2 &p_anchor, RID p_body_a, RID p_body_b) override { return _call_ret(&Physics2DServer::pin_joint_create, p_anchor, p_body_a, p_body_b); }
    RID groove_joint_create(const Vector2 &p_a_groove1, const Vector2 &p_a_groove2, const Vector2 &p_b_anchor, RID p_body_a, RID p_body_b) override { return _call_ret(&Physics2DServer::groove_joint_create, p_a_groove1, p_a_groove2, p_b_anchor, p_body_a, p_body_b); }
    RID damped_spring_joint_create(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, RID p_body_a, RID p_body_b) override { return _call_ret(&Physics2DServer::damped_spring_joint_create, p_anchor_a, p_anchor_b, p_body_a, p_body_b); }
    void pin_joint_set_param(RID p_joint, PinJointParam p_param, float p_value) override { return _call(&Physics2DServer::pin_joint_set_param, p_joint, p_param, p_value); }
    float pin_joint_get_param(RID p_joint, PinJointParam p_param) const override { return _call_ret(&Physics2DServer::pin_joint_get_param, p_joint, p_param); }
    void damped_string_joint_set_param(RID p_joint, DampedStringParam p_param, float p_value) override { return _call(&Physics2DServer::damped_string_joint_set_param, p_joint, p_param, p_value); }
    float damped_string_joint_get_param(RID p_joint, DampedStringParam p_param) const override { return _call_ret(&Physics2DServer::damped_string_joint_get_param, p_joint, p_param); }
    JointType joint_get_type(RID p_joint) const override { return _call_ret(&Physics2DServer::joint_get_type, p_joint); }
    // Queued like a setter, so commands that the same thread pushed earlier still find the object,
    // and those pushed later do not. The object goes back to the wrapped server and not into a
    // pool, even if it came from one.
    void free(RID p_rid) override { return _call(&Physics2DServer::free, p_rid); }
    // Takes its place in the queue, so for a caller off the server thread the simulation is
    // switched after the commands pushed before it.
    void set_active(bool p_active) override { return _call(&Physics2DServer::set_active, p_active); }
    void set_collision_iterations(int p_iterations) override { return _call(&Physics2DServer::set_collision_iterations, p_iterations); }

    // Calls made on the returned state do not pass through this class, so the queue cannot put
    // them in order with the work of the server thread. That is why both states are bound to one
    // thread and one part of the frame.
    Physics2DDirectSpaceState *space_get_direct_state(RID p_space) override;
    Physics2DDirectBodyState *body_get_direct_state(RID p_body) override;

    void init() override;
    void step(float p_step) override;
    void sync() override;
    // Runs on the calling thread, whichever it is. It relies on sync() having waited for the step:
    // called earlier with a server thread at work, it would put two threads into the wrapped
    // server at once.
    void flush_queries() override { wrapped_server->flush_queries(); }
    // Direct for the same reason as flush_queries(), and therefore due before the next step()
    // gives the server thread work again.
    void end_sync() override { wrapped_server->end_sync(); }
    void finish() override;
    // Answered without the queue, so code called back during a flush can ask it without waiting
    // for another thread.
    bool is_flushing_queries() const override { return wrapped_server->is_flushing_queries(); }
    // Does not wait for the queue: commands that have been pushed but not run are not yet
    // reflected in the figure.
    int get_process_info(ProcessInfo p_info) override { return wrapped_server->get_process_info(p_info); }

    // Ownership stays here, so the caller must not delete the result. Calls made through it skip
    // the thread test and the queue.
    Physics2DServer *get_wrapped_server() const { return wrapped_server; }
    // Can be true while is_thread_running() is still false, because init() and not the constructor
    // starts the thread.
    bool is_owning_thread() const { return owns_thread; }
    bool is_thread_running() const { return thread_running.load(); }

    // Takes ownership of p_wrapped_server and becomes the 2D singleton in its place.
    Physics2DServerWrapMT(Physics2DServer *p_wrapped_server, bool p_create_thread);
    ~Physics2DServerWrapMT() override;
    // A copy would own the same wrapped server a second time, while the worker thread kept working
    // with the first wrapper through its pointer.
    Physics2DServerWrapMT(const Physics2DServerWrapMT &) = delete;
    Physics2DServerWrapMT &operator=(const Physics2DServerWrapMT &) = delete;
};

#endif // VEXEL_PHYSICS_2D_SERVER_WRAP_MT_H
