#ifndef VEXEL_MESSAGE_QUEUE_H
#define VEXEL_MESSAGE_QUEUE_H

// MessageQueue: the engine's one queue of deferred work. Calls by name, property sets and
// notifications are addressed to objects by instance id and stored back to back, with their
// argument Variants in place, in a byte buffer allocated once; flush runs them in the order queued.
// A target freed before the flush is looked up again by its id and its messages are dropped.
//
// Threads: any thread may push; the main thread flushes. One recursive mutex guards the buffer
// and its counters. A push holds it for its whole run (its out-of-memory report included); a flush
// holds it except while one message runs, so a running message may push, and messages pushed
// meanwhile, from any thread, run in the same flush. Construction and destruction take no lock.

#include "core/object/object.h"
#include "core/os/mutex.h"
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
        StringName target; // method or property name; empty for a notification
        int16_t type;      // kind | MESSAGE_SHOW_ERROR
        int16_t args;      // argument count (1 for a set), or the notification number
    };

private:
    static MessageQueue *singleton;

    Mutex mutex;
    uint8_t *buffer = nullptr;    // `buffer_max_size` bytes; null when that is 0 or the queue was refused
    uint32_t buffer_end = 0;      // bytes taken by queued messages: the next one is written here
    uint32_t buffer_max_size = 0; // fixed at construction: the buffer never grows
    uint32_t peak_used = 0;       // the largest `buffer_end` seen when a flush started
    uint32_t flush_pos = 0;       // messages before this offset were run and released by the flush under way
    bool flushing = false;

    // The bytes the message at p_message takes, its Variants included.
    static uint32_t _message_size(const Message *p_message);
    // Whether p_room more bytes fit: a message that would fill the buffer to its last byte is refused.
    bool _has_room(uint32_t p_room) const;
    void _call_function(Object *p_target, const StringName &p_method, const Variant *p_args, int p_argcount,
                        bool p_show_error);
    // Takes the singleton's place and allocates the buffer.
    void _allocate(uint32_t p_max_size_kb);
    // Destroys the message's Variants (none for a notification) and its name, in place.
    static void _destroy_message(Message *p_message);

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
