#include "core/object/message_queue.h"

#include <alloca.h>

#include <new>
#include <thread>

#include "core/object/class_db.h"
#include "core/object/method_bind.h"
#include "core/object/object_hold.h"
#include "core/templates/map.h"
#include "core/os/memory.h"
#include "core/string/print_string.h"
#include "core/config/project_settings.h"

// Headers and Variants lie back to back, so both must keep each other's alignment.
static_assert(sizeof(MessageQueue::Message) % alignof(Variant) == 0, "a Variant must be aligned after a header");
static_assert(sizeof(Variant) % alignof(MessageQueue::Message) == 0, "a header must be aligned after a Variant");

MessageQueue *MessageQueue::singleton = nullptr;

static const char *const SECOND_QUEUE_MESSAGE = "A MessageQueue singleton already exists.";
static const char *const MAX_SIZE_SETTING = "memory/limits/message_queue/max_size_kb";

static const char *const OUT_OF_MEMORY_MESSAGE =
    "Message queue out of memory. Try increasing 'memory/limits/message_queue/max_size_kb' in project settings.";

// -- Lock -------------------------------------------------------------------------------------------

namespace {
thread_local char queue_thread_marker; // its address tells the threads apart
} // namespace

void MessageQueue::Lock::_wait() {
    for (int spins = 0;; spins++) {
        if (!held.load(std::memory_order_relaxed) && !held.exchange(true, std::memory_order_acquire)) {
            return;
        }
        if (spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#elif defined(__aarch64__)
            asm volatile("yield");
#endif
        } else {
            std::this_thread::yield(); // the holder may be printing, or not running
        }
    }
}

// Every caller is in this file: both inline here.
inline void MessageQueue::Lock::lock() {
    const void *self = &queue_thread_marker;
    if (owner.load(std::memory_order_relaxed) == self) {
        depth++;
        return;
    }
    if (unlikely(held.exchange(true, std::memory_order_acquire))) {
        _wait();
    }
    owner.store(self, std::memory_order_relaxed);
    depth = 1;
}

inline void MessageQueue::Lock::unlock() {
    if (--depth > 0) {
        return;
    }
    owner.store(nullptr, std::memory_order_relaxed);
    held.store(false, std::memory_order_release);
}

// -- Layout -----------------------------------------------------------------------------------------

uint32_t MessageQueue::_message_size(const Message *p_message) {
    if ((p_message->type & MESSAGE_TYPE_BITS) == MESSAGE_NOTIFICATION) {
        return sizeof(Message);
    }
    return sizeof(Message) + sizeof(Variant) * (uint32_t)p_message->args;
}

bool MessageQueue::_has_room(uint32_t p_room) const {
    return (uint64_t)buffer_end.load(std::memory_order_relaxed) + p_room < buffer_max_size;
}

void MessageQueue::_destroy_arguments(Message *p_message) {
    if ((p_message->type & MESSAGE_TYPE_BITS) != MESSAGE_NOTIFICATION) {
        Variant *args = reinterpret_cast<Variant *>(p_message + 1);
        for (int i = 0; i < p_message->args; i++) {
            args[i].~Variant();
        }
    }
}

void MessageQueue::_release_name(Message *p_message) {
    if (unlikely(_owns_name(p_message->target))) {
        memdelete(const_cast<StringName *>(p_message->target));
    }
    p_message->target = nullptr;
}

// -- Names ------------------------------------------------------------------------------------------

const StringName *MessageQueue::_use_name(const StringName &p_name) {
    const uint32_t hash = p_name.hash();
    if (hash == 0 && p_name == StringName()) {
        return &names[NAME_SLOTS];
    }
    for (uint32_t probe = 0; probe < NAME_PROBES; probe++) {
        StringName &slot = names[(hash + probe) & (NAME_SLOTS - 1)];
        if (likely(slot == p_name)) {
            return &slot;
        }
        if (slot == StringName()) {
            slot = p_name;
            names_used++;
            return &slot;
        }
    }
    return memnew(StringName(p_name)); // null, reported, when the copy cannot be made
}

void MessageQueue::_release_names() {
    if (names_used == 0) {
        return;
    }
    for (uint32_t i = 0; i < NAME_SLOTS; i++) {
        names[i] = StringName();
    }
    names_used = 0;
}

// -- Pushing ----------------------------------------------------------------------------------------

Error MessageQueue::push_call(ObjectID p_id, const StringName &p_method, const Variant **p_args, int p_argcount,
                              bool p_show_error) {
    LockScope scope(queue_lock);
    // The count is stored in 16 bits: a larger one would be cut and the walk over the buffer derailed.
    ERR_FAIL_COND_V_MSG(p_argcount < 0 || p_argcount > MAX_ARGS, ERR_INVALID_PARAMETER,
                        "A deferred call takes at most 32767 arguments.");
    ERR_FAIL_COND_V(p_argcount > 0 && !p_args, ERR_INVALID_PARAMETER);

    const uint32_t room = sizeof(Message) + sizeof(Variant) * (uint32_t)p_argcount;
    if (!_has_room(room)) {
        const Object *object = ObjectDB::get_instance(p_id);
        const String type = object ? object->get_class() : String();
        print_line("Failed method: " + type + ":" + String(p_method) + " target ID: " + String::num_uint64(p_id));
        print_contents();
        ERR_FAIL_V_MSG(ERR_OUT_OF_MEMORY, OUT_OF_MEMORY_MESSAGE);
    }

    const StringName *name = _use_name(p_method);
    ERR_FAIL_NULL_V(name, ERR_OUT_OF_MEMORY);
    uint32_t end = buffer_end.load(std::memory_order_relaxed);
    new (buffer + end)
        Message{p_id, name, (int16_t)(MESSAGE_CALL | (p_show_error ? MESSAGE_SHOW_ERROR : 0)), (int16_t)p_argcount};
    end += sizeof(Message);

    for (int i = 0; i < p_argcount; i++) {
        new (buffer + end) Variant(*p_args[i]);
        end += sizeof(Variant);
    }
    buffer_end.store(end, std::memory_order_release); // a flush may read it now
    return OK;
}

Error MessageQueue::push_call(Object *p_object, const StringName &p_method, const Variant &p_arg1,
                              const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4,
                              const Variant &p_arg5, const Variant &p_arg6, const Variant &p_arg7,
                              const Variant &p_arg8) {
    ERR_FAIL_NULL_V(p_object, ERR_INVALID_PARAMETER);
    const Variant *args[8] = {&p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5, &p_arg6, &p_arg7, &p_arg8};
    int argcount = 0;
    while (argcount < 8 && args[argcount]->get_type() != Variant::NIL) {
        argcount++;
    }
    return push_call(p_object->get_instance_id(), p_method, args, argcount, false);
}

Error MessageQueue::push_notification(ObjectID p_id, int p_notification) {
    LockScope scope(queue_lock);
    ERR_FAIL_COND_V(p_notification < 0, ERR_INVALID_PARAMETER);
    // The number is stored in 16 bits: a larger one would reach the object as another notification.
    ERR_FAIL_COND_V_MSG(p_notification > MAX_ARGS, ERR_INVALID_PARAMETER,
                        "A deferred notification number must be at most 32767.");

    if (!_has_room(sizeof(Message))) {
        print_line("Failed notification: " + itos(p_notification) + " target ID: " + String::num_uint64(p_id));
        print_contents();
        ERR_FAIL_V_MSG(ERR_OUT_OF_MEMORY, OUT_OF_MEMORY_MESSAGE);
    }

    const uint32_t end = buffer_end.load(std::memory_order_relaxed);
    new (buffer + end) Message{p_id, nullptr, MESSAGE_NOTIFICATION, (int16_t)p_notification};
    buffer_end.store(end + sizeof(Message), std::memory_order_release);
    return OK;
}

Error MessageQueue::push_set(ObjectID p_id, const StringName &p_property, const Variant &p_value) {
    LockScope scope(queue_lock);
    if (!_has_room(sizeof(Message) + sizeof(Variant))) {
        const Object *object = ObjectDB::get_instance(p_id);
        const String type = object ? object->get_class() : String();
        print_line("Failed set: " + type + ":" + String(p_property) + " target ID: " + String::num_uint64(p_id));
        print_contents();
        ERR_FAIL_V_MSG(ERR_OUT_OF_MEMORY, OUT_OF_MEMORY_MESSAGE);
    }

    const StringName *name = _use_name(p_property);
    ERR_FAIL_NULL_V(name, ERR_OUT_OF_MEMORY);
    const uint32_t end = buffer_end.load(std::memory_order_relaxed);
    new (buffer + end) Message{p_id, name, MESSAGE_SET, 1};
    new (buffer + end + sizeof(Message)) Variant(p_value);
    buffer_end.store(end + sizeof(Message) + sizeof(Variant), std::memory_order_release);
    return OK;
}

// -- Statistics -------------------------------------------------------------------------------------

void MessageQueue::print_contents() {
    LockScope scope(queue_lock); // already held by a push that reports; recursive
    Map<StringName, int> set_count;
    Map<StringName, int> call_count;
    Map<int, int> notify_count;
    int null_count = 0;

    // A flush under way has already released what it ran: only what waits is read. Headers and
    // names stay as they are while the lock is held; the flush may meanwhile release the
    // arguments of what it runs, which are not read here.
    uint32_t read_pos = flushing ? flush_pos.load(std::memory_order_acquire) : 0;
    const uint32_t end = buffer_end.load(std::memory_order_relaxed);
    while (read_pos < end) {
        const Message *message = reinterpret_cast<const Message *>(buffer + read_pos);
        read_pos += _message_size(message);
        if (!ObjectDB::get_instance(message->instance_id)) {
            print_line("Object was deleted while awaiting a callback");
            null_count++;
            continue;
        }
        Map<StringName, int> *counts = nullptr;
        switch (message->type & MESSAGE_TYPE_BITS) {
        case MESSAGE_CALL:
            counts = &call_count;
            break;
        case MESSAGE_SET:
            counts = &set_count;
            break;
        case MESSAGE_NOTIFICATION: {
            Map<int, int>::Element *e = notify_count.find(message->args);
            if (e) {
                e->get()++;
            } else {
                notify_count.insert(message->args, 1);
            }
        } break;
        }
        if (counts) {
            Map<StringName, int>::Element *e = counts->find(*message->target);
            if (e) {
                e->get()++;
            } else {
                counts->insert(*message->target, 1);
            }
        }
    }

    print_line("TOTAL BYTES: " + itos(end));
    print_line("NULL count: " + itos(null_count));
    for (const Map<StringName, int>::Element *e = set_count.front(); e; e = e->next()) {
        print_line("SET " + String(e->key()) + ": " + itos(e->get()));
    }
    for (const Map<StringName, int>::Element *e = call_count.front(); e; e = e->next()) {
        print_line("CALL " + String(e->key()) + ": " + itos(e->get()));
    }
    for (const Map<int, int>::Element *e = notify_count.front(); e; e = e->next()) {
        print_line("NOTIFY " + itos(e->key()) + ": " + itos(e->get()));
    }
}

// -- Flushing ---------------------------------------------------------------------------------------

void MessageQueue::_call_function(Object *p_target, const StringName &p_method, const Variant *p_args, int p_argcount,
                                  bool p_show_error, MethodBind *p_direct) {
    const ObjectHold hold(p_target); // the call may free it; the report below still names it
    // At most 32767 pointers: small enough for the stack, and a flush must not allocate.
    const Variant **argptrs = p_argcount > 0 ? (const Variant **)alloca(sizeof(Variant *) * p_argcount) : nullptr;
    for (int i = 0; i < p_argcount; i++) {
        argptrs[i] = &p_args[i];
    }

    Variant::CallError ce;
    // The result is dropped here.
    if (p_direct) {
        p_direct->call(p_target, argptrs, p_argcount, ce);
    } else {
        p_target->call(p_method, argptrs, p_argcount, ce);
    }
    if (p_show_error && ce.error != Variant::CallError::CALL_OK) {
        ERR_PRINT("Error calling deferred method: " +
                  Variant::describe_call_error(p_target, p_method, argptrs, p_argcount, ce) + ".");
    }
}

void MessageQueue::flush() {
    queue_lock.lock();
    const uint32_t queued = buffer_end.load(std::memory_order_relaxed);
    if (queued > peak_used) {
        peak_used = queued;
    }
    if (flushing) {
        // Reported with the lock held: `flushing` is only read under it.
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"flushing\" is true.");
        queue_lock.unlock();
        return;
    }
    flushing = true;
    queue_lock.unlock();

    // The last target found, reused for the next message to the same id while no object has left
    // the table since it was looked up (see ObjectDB::get_removal_count).
    ObjectID last_id = 0;
    Object *last_target = nullptr;
    uint64_t last_removals = 0;
    // The bound method of the last call, for the next call of the same method with as many arguments
    // on the same object (ids are never reused), while the class table keeps its seal count. The
    // name is the table's copy, which holds each name once and stays until the flush ends; a name
    // the message owns is never kept.
    ObjectID direct_id = 0;
    const StringName *direct_name = nullptr;
    int direct_argcount = -1;
    uint32_t direct_seal = 0;
    MethodBind *direct_method = nullptr;

    uint32_t read_pos = 0;
    for (;;) {
        // The end is read again after every message: messages queued while one runs run in this
        // flush. The buffer never moves or compacts during a flush, so a message stays where it is
        // while other threads append behind it.
        if (read_pos >= buffer_end.load(std::memory_order_acquire)) {
            queue_lock.lock();
            if (read_pos >= buffer_end.load(std::memory_order_relaxed)) {
                break; // with the lock held: nothing more can be queued before the queue is emptied
            }
            queue_lock.unlock();
        }

        Message *message = reinterpret_cast<Message *>(buffer + read_pos);
        read_pos += _message_size(message);
        flush_pos.store(read_pos, std::memory_order_release);

        Object *target;
        const uint64_t removals = ObjectDB::get_removal_count();
        if (message->instance_id == last_id && removals == last_removals) {
            target = last_target;
        } else {
            target = ObjectDB::get_instance(message->instance_id);
            last_id = message->instance_id;
            last_target = target;
            last_removals = removals; // read before the lookup: a removal during it is seen next time
        }
        if (target) {
            Variant *args = reinterpret_cast<Variant *>(message + 1);
            switch (message->type & MESSAGE_TYPE_BITS) {
            case MESSAGE_CALL: {
                MethodBind *direct = nullptr;
                if (target->can_call_direct() && likely(ClassDB::is_sealed())) {
                    const uint32_t seal = ClassDB::get_seal_count();
                    if (message->instance_id != direct_id || message->target != direct_name ||
                        message->args != direct_argcount || seal != direct_seal) {
                        direct_method = target->get_direct_method(*message->target, message->args);
                        direct_id = _owns_name(message->target) ? 0 : message->instance_id;
                        direct_name = message->target;
                        direct_argcount = message->args;
                        direct_seal = seal;
                    }
                    direct = direct_method;
                }
                _call_function(target, *message->target, args, message->args,
                               (message->type & MESSAGE_SHOW_ERROR) != 0, direct);
            } break;
            case MESSAGE_NOTIFICATION:
                target->notification(message->args);
                break;
            case MESSAGE_SET:
                target->set(*message->target, args[0]);
                break;
            }
        }
        _destroy_arguments(message);
        if (unlikely(_owns_name(message->target))) {
            // A statistics print on another thread may be reading this header.
            LockScope scope(queue_lock);
            _release_name(message);
        }
    }

    buffer_end.store(0, std::memory_order_relaxed);
    flush_pos.store(0, std::memory_order_relaxed);
    flushing = false;
    _release_names();
    queue_lock.unlock();
}

// -- Life -------------------------------------------------------------------------------------------

void MessageQueue::_allocate(uint32_t p_max_size_kb) {
    singleton = this;

    // Capped so that the byte count fits the 32-bit counters.
    const uint64_t bytes = (uint64_t)p_max_size_kb * 1024;
    buffer_max_size = bytes > 0xFFFFFC00u ? 0xFFFFFC00u : (uint32_t)bytes;
    if (buffer_max_size > 0) {
        buffer = memnew_arr(uint8_t, buffer_max_size);
        if (!buffer) {
            buffer_max_size = 0; // reported by the allocator; every push then fails as out of memory
        }
    }
}

MessageQueue::MessageQueue(uint32_t p_max_size_kb) {
    ERR_FAIL_COND_MSG(singleton != nullptr, SECOND_QUEUE_MESSAGE);
    _allocate(p_max_size_kb);
}

MessageQueue::MessageQueue() {
    ERR_FAIL_COND_MSG(singleton != nullptr, SECOND_QUEUE_MESSAGE);
    int64_t max_size_kb = DEFAULT_MAX_SIZE_KB;
    if (ProjectSettings::get_singleton()) {
        max_size_kb = (int64_t)GLOBAL_DEF_RST(MAX_SIZE_SETTING, (int)DEFAULT_MAX_SIZE_KB);
        ProjectSettings::get_singleton()->set_custom_property_info(
            MAX_SIZE_SETTING,
            PropertyInfo(Variant::INT, MAX_SIZE_SETTING, PROPERTY_HINT_RANGE, "1024,4096,1,or_greater"));
    }
    // A negative setting would wrap around to a huge buffer.
    _allocate(max_size_kb < 0 ? 0 : (uint32_t)MIN(max_size_kb, (int64_t)UINT32_MAX));
}

MessageQueue::~MessageQueue() {
    if (singleton != this) {
        return; // a refused second queue owns nothing
    }
    uint32_t read_pos = 0;
    const uint32_t end = buffer_end.load(std::memory_order_relaxed);
    while (read_pos < end) {
        Message *message = reinterpret_cast<Message *>(buffer + read_pos);
        read_pos += _message_size(message);
        _destroy_arguments(message);
        _release_name(message);
    }
    buffer_end.store(0, std::memory_order_relaxed);
    _release_names();
    singleton = nullptr;
    if (buffer) {
        memdelete_arr(buffer);
        buffer = nullptr;
    }
}
