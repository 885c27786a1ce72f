#include "servers/physics_2d/physics_2d_server_wrap_mt.h"

#include <thread>

#include "core/error/error_macros.h"

void Physics2DServerWrapMT::_thread_callback(void *p_wrapper) {
    static_cast<Physics2DServerWrapMT *>(p_wrapper)->_thread_loop();
}

void Physics2DServerWrapMT::_thread_loop() {
    server_thread_id = Thread::get_caller_id();
    wrapped_server->init();
    thread_running = true;
    while (!exit_requested.load()) {
        command_queue.wait_and_flush_one();
    }
    command_queue.flush_all();
    wrapped_server->finish();
}

void Physics2DServerWrapMT::_thread_step(float p_step) {
    wrapped_server->step(p_step);
    step_done.post();
}

Physics2DDirectSpaceState *Physics2DServerWrapMT::space_get_direct_state(RID p_space) {
    // The state is used on the caller's thread; the wrapped server refuses it outside a sync.
    ERR_FAIL_COND_V(owns_thread && Thread::get_caller_id() != main_thread, nullptr);
    return wrapped_server->space_get_direct_state(p_space);
}

Physics2DDirectBodyState *Physics2DServerWrapMT::body_get_direct_state(RID p_body) {
    ERR_FAIL_COND_V(owns_thread && Thread::get_caller_id() != main_thread, nullptr);
    return wrapped_server->body_get_direct_state(p_body);
}

void Physics2DServerWrapMT::init() {
    if (!owns_thread) {
        wrapped_server->init();
        return;
    }
    worker.start(_thread_callback, this);
    while (!thread_running.load()) {
        std::this_thread::yield();
    }
}

void Physics2DServerWrapMT::step(float p_step) {
    if (owns_thread) {
        command_queue.push(this, &Physics2DServerWrapMT::_thread_step, p_step);
        return;
    }
    command_queue.flush_all(); // what other threads asked for runs before the step
    wrapped_server->step(p_step);
}

void Physics2DServerWrapMT::sync() {
    if (owns_thread) {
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
        if (worker.is_started()) {
            command_queue.push(this, &Physics2DServerWrapMT::_thread_exit);
            worker.wait_to_finish();
        }
        return;
    }
    wrapped_server->finish();
}

Physics2DServerWrapMT::Physics2DServerWrapMT(Physics2DServer *p_wrapped_server, bool p_create_thread)
    : wrapped_server(p_wrapped_server), command_queue(p_create_thread),
      server_thread_id(p_create_thread ? Thread::UNASSIGNED_ID : Thread::get_caller_id()),
      main_thread(Thread::get_caller_id()), owns_thread(p_create_thread) {}

Physics2DServerWrapMT::~Physics2DServerWrapMT() {
    memdelete(wrapped_server);
}
