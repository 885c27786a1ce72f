#ifndef VEXEL_MESSAGE_QUEUE_H
#define VEXEL_MESSAGE_QUEUE_H

// MessageQueue: the engine's one queue of deferred work. Calls by name, property sets and
// notifications are addressed to objects by instance id and stored back to back, with their
// argument Variants in place, in a byte buffer allocated once; flush runs them in the order queued.
// A target freed before the flush is looked up again by its id and its messages are dropped.
//
// Threads: any thread may push; the main thread flushes. One recursive lock guards the buffer
// and its counters. A push holds it for its whole run (its out-of-memory report included) and
// publishes the message by the end offset, which a flush reads without the lock: the lock is taken
// at the start, once more each time the flush finds nothing further, and to end it, so that
// messages pushed while it runs, from any thread, run in the same flush. Construction and
// destruction take no lock.
//
// Names: a message refers to its method or property name through the queue's table of names in
// use, which holds one reference per name until a flush empties the queue; only when that table
// is full does a message hold its own copy, and that copy is released under the lock.

#include <atomic>

#include "core/object/object.h"
#include "core/string/string_name.h"
#include "core/variant/variant.h"

class MessageQueue {
public:
    enum {
        MESSAGE_CALL = 0,
        MESSAGE_NOTIFICATION = 1,
        MESSAGE_SET = 2,
        MESSAGE_TYPE_BITS = 0x3FFF,  // the kind is the low 14 bits of `type`
        MESSAGE_SHOW_ERROR = 0x4000, // report a failed call when it runs
    };

    enum {
        // The setting's default: 4 MiB of buffer.
        DEFAULT_MAX_SIZE_KB = 4096,
        // `args` is a signed 16-bit field: the most arguments of a call, the highest notification.
        MAX_ARGS = 32767,
    };

    // The header of one queued message; `args` Variants follow it unless it is a notification.
    struct Message {
        ObjectID instance_id;
        const StringName *target; // method or property name (see `names`); null for a notification
        int16_t type;             // kind | MESSAGE_SHOW_ERROR
        int16_t args;             // argument count (1 for a set), or the notification number
    };

private:
    static MessageQueue *singleton;

    enum {
        NAME_SLOTS = 64, // names in use held by the table; a power of two
        NAME_PROBES = 8, // slots tried from a name's hash before a message holds its own copy
    };

    // The queue's lock: recursive (a push that reports prints the statistics, and what prints may
    // push), and held only for a few stores outside those reports, so a waiter spins, then yields.
    // Taking it is one atomic exchange, releasing it a store.
    class Lock {
        std::atomic<bool> held{false};
        std::atomic<const void *> owner{nullptr}; // the holding thread's marker
        uint32_t depth = 0;                       // the holder's nested takes

        void _wait();

    public:
        void lock();
        void unlock();
    };
    class LockScope {
        Lock &lock;

    public:
        explicit LockScope(Lock &p_lock) : lock(p_lock) { lock.lock(); }
        ~LockScope() { lock.unlock(); }
        LockScope(const LockScope &) = delete;
        LockScope &operator=(const LockScope &) = delete;
    };

    Lock queue_lock;
    uint8_t *buffer = nullptr; // `buffer_max_size` bytes; null when that is 0 or the queue was refused
    // Bytes taken by queued messages: the next one is written here. Written under the lock once
    // the message is in place; read without it by the flush.
    std::atomic<uint32_t> buffer_end{0};
    uint32_t buffer_max_size = 0; // fixed at construction: the buffer never grows
    uint32_t peak_used = 0;       // the largest `buffer_end` seen when a flush started
    // Messages before this offset were run, or are running, in the flush under way.
    std::atomic<uint32_t> flush_pos{0};
    bool flushing = false;
    // Names in use, by hash; the last slot stays empty and stands for the empty name. Guarded by
    // the lock; a slot is only emptied when no message is queued.
    StringName names[NAME_SLOTS + 1];
    uint32_t names_used = 0;

    // The table's copy of p_name, or a new copy owned by the message when the table is full; null
    // when that copy cannot be made (reported). Under the lock.
    const StringName *_use_name(const StringName &p_name);
    bool _owns_name(const StringName *p_name) const {
        const uintptr_t address = (uintptr_t)p_name;
        return p_name && (address < (uintptr_t)names || address > (uintptr_t)(names + NAME_SLOTS));
    }
    // Empties the table; no message may be queued.
    void _release_names();

    // The bytes the message at p_message takes, its Variants included.
    static uint32_t _message_size(const Message *p_message);
    // Whether p_room more bytes fit: a message that would fill the buffer to its last byte is refused.
    bool _has_room(uint32_t p_room) const;
    // Calls p_method on p_target; p_direct, when not null, is the bound method to run instead of
    // the call by name (see Object::get_direct_method).
    void _call_function(Object *p_target, const StringName &p_method, const Variant *p_args, int p_argcount,
                        bool p_show_error, MethodBind *p_direct);
    // Takes the singleton's place and allocates the buffer.
    void _allocate(uint32_t p_max_size_kb);
    // Destroys the message's Variants (none for a notification), in place.
    static void _destroy_arguments(Message *p_message);
    // Frees the message's own copy of its name, if it has one.
    void _release_name(Message *p_message);

public:
    static MessageQueue *get_singleton() { return singleton; }

    // Queues a call of p_method with p_argcount copies of *p_args[i]. ERR_INVALID_PARAMETER for a
    // negative count or one above MAX_ARGS; ERR_OUT_OF_MEMORY, with a report, when it does not fit.
    Error push_call(ObjectID p_id, const StringName &p_method, const Variant **p_args, int p_argcount,
                    bool p_show_error = false);
    // The arguments end at the first nil one; a failed call is not reported when it runs.
    Error push_call(Object *p_object, const StringName &p_method, const Variant &p_arg1 = Variant(),
                    const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(),
                    const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant(),
                    const Variant &p_arg6 = Variant(), const Variant &p_arg7 = Variant(),
                    const Variant &p_arg8 = Variant());
    // Queues a notification; numbers outside 0..MAX_ARGS are refused with ERR_INVALID_PARAMETER.
    Error push_notification(ObjectID p_id, int p_notification);
    Error push_set(ObjectID p_id, const StringName &p_property, const Variant &p_value);

    // Runs every queued message, including those queued while it runs, and empties the queue. A
    // flush already under way is reported and left to finish.
    void flush();

    // Prints what is queued: targets gone, bytes in use, counts per set, call and notification.
    void print_contents();

    uint32_t get_peak_used() const { return peak_used; }

    // The buffer holds p_max_size_kb KiB. A second queue is refused with a report and must not be
    // used.
    explicit MessageQueue(uint32_t p_max_size_kb);
    // The size comes from the "memory/limits/message_queue/max_size_kb" setting (defined here when
    // the project settings exist; DEFAULT_MAX_SIZE_KB without them), read once.
    MessageQueue();
    ~MessageQueue();
    MessageQueue(const MessageQueue &) = delete;
    MessageQueue &operator=(const MessageQueue &) = delete;
};

#endif // VEXEL_MESSAGE_QUEUE_H
