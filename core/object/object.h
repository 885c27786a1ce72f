#ifndef VEXEL_OBJECT_H
#define VEXEL_OBJECT_H

// Object: the root of every engine class, and ObjectDB, the process-wide table of live objects.
//
// Life of an object: memnew runs the constructor (which registers the object in ObjectDB under a new
// instance id), then _postinitialize (class name, one-time class registration, NOTIFICATION_
// POSTINITIALIZE). memdelete runs _predelete first (NOTIFICATION_PREDELETE, most derived class
// first); a handler may cancel the deletion with cancel_free and the object then stays allocated.
// Otherwise the destructors run: Object's detaches the Variants' record, drops every connection
// from and to the object and removes it from ObjectDB. An object the engine is running code for
// (object_hold.h) is detached in the same way at once, and destroyed when that code has ended.
//
// Anything that remembers an object beyond the current call (deferred calls, signal targets, a
// Variant's record) remembers its instance id and finds the object again with
// ObjectDB::get_instance. Ids are never reused, so a null answer always means the object is gone,
// even if a new object now lives at the same address.
//
// Classes below Object declare themselves with VXCLASS(Class, Parent) at the top of their body. A
// class that handles notifications declares `void _notification(int p_what)`, a class that binds
// methods `static void _bind_methods()` and one that lists run-time properties
// `void _get_property_list(List<PropertyInfo> *p_list) const`, all protected (the scheme takes
// their addresses).
//
// Threads: ObjectDB is locked (lookups read, registration and removal write); the reference record
// pointer is atomic. Every other field belongs to the thread that owns the object.

#include <atomic>
#include <optional>
#include <type_traits>

#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/templates/hash_map.h"
#include "core/templates/list.h"
#include "core/object/object_id.h"
#include "core/os/memory.h"
#include "core/os/rw_lock.h"
#include "core/string/string_name.h"
#include "core/typedefs.h"
#include "core/string/ustring.h"
#include "core/variant/variant.h"
#include "core/templates/vector.h"

class ClassDB;
class MethodBind;
class NodePath;
class ObjectHold;
class ScriptInstance;
struct ObjectRC;

// -- Descriptions of properties, arguments and methods ----------------------------------------------

// How an editor edits a property; hint_string says the rest (for PROPERTY_HINT_RESOURCE_TYPE: the
// resource class). Scripts see these values as constants; other values pass through untouched.
enum PropertyHint : int32_t {
    PROPERTY_HINT_NONE = 0,
    PROPERTY_HINT_RANGE = 1,
    PROPERTY_HINT_EXP_RANGE = 2,
    PROPERTY_HINT_ENUM = 3,
    PROPERTY_HINT_EXP_EASING = 4,
    PROPERTY_HINT_LENGTH = 5,
    PROPERTY_HINT_KEY_ACCEL = 7,
    PROPERTY_HINT_FLAGS = 8,
    PROPERTY_HINT_LAYERS_2D_RENDER = 9,
    PROPERTY_HINT_LAYERS_2D_PHYSICS = 10,
    PROPERTY_HINT_LAYERS_2D_NAVIGATION = 11,
    PROPERTY_HINT_LAYERS_3D_RENDER = 12,
    PROPERTY_HINT_LAYERS_3D_PHYSICS = 13,
    PROPERTY_HINT_LAYERS_3D_NAVIGATION = 14,
    PROPERTY_HINT_FILE = 15,
    PROPERTY_HINT_DIR = 16,
    PROPERTY_HINT_GLOBAL_FILE = 17,
    PROPERTY_HINT_GLOBAL_DIR = 18,
    PROPERTY_HINT_RESOURCE_TYPE = 19,
    PROPERTY_HINT_MULTILINE_TEXT = 20,
    PROPERTY_HINT_PLACEHOLDER_TEXT = 21,
    PROPERTY_HINT_COLOR_NO_ALPHA = 22,
    PROPERTY_HINT_IMAGE_COMPRESS_LOSSY = 23,
    PROPERTY_HINT_IMAGE_COMPRESS_LOSSLESS = 24,
    PROPERTY_HINT_OBJECT_ID = 25, // the value is an object's instance id; the hint string its class
    PROPERTY_HINT_ELEMENT_TYPE = 26,
    PROPERTY_HINT_OBJECT_TOO_BIG = 36, // the value was too large to send and went as nil
    PROPERTY_HINT_NODE_PATH_VALID_TYPES = 37, // the hint string lists the node classes a path may name
    PROPERTY_HINT_ENUM_SUGGESTION = 39,
};

// Where a property is used; bits.
enum PropertyUsageFlags {
    PROPERTY_USAGE_STORAGE = 1,
    PROPERTY_USAGE_EDITOR = 2,
    PROPERTY_USAGE_NETWORK = 4,
    PROPERTY_USAGE_EDITOR_HELPER = 8,
    PROPERTY_USAGE_CHECKABLE = 16,
    PROPERTY_USAGE_CHECKED = 32,
    PROPERTY_USAGE_INTERNATIONALIZED = 64,
    PROPERTY_USAGE_GROUP = 128,    // a group marker, not a property: hint_string is the members' prefix
    PROPERTY_USAGE_CATEGORY = 256, // a class's heading in a property list
    PROPERTY_USAGE_NO_INSTANCE_STATE = 2048,
    PROPERTY_USAGE_RESTART_IF_CHANGED = 4096,
    PROPERTY_USAGE_SCRIPT_VARIABLE = 8192,
    PROPERTY_USAGE_CLASS_IS_ENUM = 1 << 18,  // an int whose class_name names an enumeration ("Image.Format")
    PROPERTY_USAGE_NIL_IS_VARIANT = 1 << 19, // type Nil means any value, Nil included
    PROPERTY_USAGE_INTERNAL = 1 << 20,       // stored, never shown
    PROPERTY_USAGE_DO_NOT_SHARE_ON_DUPLICATE = 1 << 21, // a resource copied even by a shallow duplicate
    PROPERTY_USAGE_RESOURCE_NOT_PERSISTENT = 1 << 24,   // a resource stored inside its owner's file

    PROPERTY_USAGE_DEFAULT = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_NETWORK,
    PROPERTY_USAGE_DEFAULT_INTL = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_INTERNATIONALIZED,
    PROPERTY_USAGE_NOEDITOR = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK,
};

// Describes one property, argument or result.
struct PropertyInfo {
    Variant::Type type = Variant::NIL;
    String name;
    StringName class_name; // class of an object value; empty otherwise
    PropertyHint hint = PROPERTY_HINT_NONE;
    String hint_string;
    uint32_t usage = PROPERTY_USAGE_DEFAULT;

    // Keys in this order: "name", "class_name", "type", "hint", "hint_string", "usage".
    operator Dictionary() const;
    // Reads the keys that are present; the others keep their defaults. The class name comes from
    // "class_name" only.
    static PropertyInfo from_dict(const Dictionary &p_dict);

    PropertyInfo() {}
    // With PROPERTY_HINT_RESOURCE_TYPE the class name is the hint string and p_class_name is ignored.
    PropertyInfo(Variant::Type p_type, const String &p_name, PropertyHint p_hint = PROPERTY_HINT_NONE,
                 const String &p_hint_string = String(), uint32_t p_usage = PROPERTY_USAGE_DEFAULT,
                 const StringName &p_class_name = StringName());
};

// One Dictionary per entry, in list order.
Array convert_property_list(const List<PropertyInfo> *p_list);

enum MethodFlags {
    METHOD_FLAG_NORMAL = 1,
    METHOD_FLAG_EDITOR = 2,
    METHOD_FLAG_NOSCRIPT = 4,
    METHOD_FLAG_CONST = 8,
    METHOD_FLAG_REVERSE = 16,
    METHOD_FLAG_VIRTUAL = 32,
    METHOD_FLAG_FROM_SCRIPT = 64,
    METHOD_FLAG_VARARG = 128,
    METHOD_FLAGS_DEFAULT = METHOD_FLAG_NORMAL,
};

// Describes one method or signal.
struct MethodInfo {
    String name;
    PropertyInfo return_val; // the empty description for a method without result
    uint32_t flags = METHOD_FLAGS_DEFAULT;
    int id = 0;
    List<PropertyInfo> arguments;
    Vector<Variant> default_arguments; // of the trailing arguments, in declaration order

    // Keys in this order: "name", "args", "default_args", "flags", "id", "return".
    operator Dictionary() const;
    // The description a script back end gives as a Dictionary: "name", "args" (argument
    // descriptions), "default_args", "return" and "flags", each only when present.
    static MethodInfo from_dict(const Dictionary &p_dict);

    MethodInfo() {}
    MethodInfo(const String &p_name);
    MethodInfo(const String &p_name, const PropertyInfo &p_arg1);
    MethodInfo(const String &p_name, const PropertyInfo &p_arg1, const PropertyInfo &p_arg2);
    MethodInfo(const String &p_name, const PropertyInfo &p_arg1, const PropertyInfo &p_arg2,
               const PropertyInfo &p_arg3);
    MethodInfo(const String &p_name, const PropertyInfo &p_arg1, const PropertyInfo &p_arg2, const PropertyInfo &p_arg3,
               const PropertyInfo &p_arg4);
    MethodInfo(const String &p_name, const PropertyInfo &p_arg1, const PropertyInfo &p_arg2, const PropertyInfo &p_arg3,
               const PropertyInfo &p_arg4, const PropertyInfo &p_arg5);
    MethodInfo(Variant::Type p_return_type, const String &p_name, const PropertyInfo &p_arg1);
    MethodInfo(Variant::Type p_return_type, const String &p_name, const PropertyInfo &p_arg1,
               const PropertyInfo &p_arg2);
};

// -- Class identity ---------------------------------------------------------------------------------

// The class identity of an engine class m_class derived from m_inherits: its names, its identity
// marker, the class-level virtual operations and its one-time registration with ClassDB.
#define VXCLASS(m_class, m_inherits)                                                                                   \
private:                                                                                                               \
    mutable StringName _class_name; /* empty until _get_class_namev fills it */                                        \
    friend class ::ClassDB;                                                                                            \
                                                                                                                       \
public:                                                                                                                \
    String get_class() const override {                                                                                \
        return String(#m_class);                                                                                       \
    }                                                                                                                  \
    const StringName *_get_class_namev() const override {                                                              \
        if (_class_name == "") {                                                                                       \
            static StringName::Cached class_name; /* one lookup per class, not one per object */                       \
            _class_name = class_name.get(#m_class);                                                                    \
        }                                                                                                              \
        return &_class_name;                                                                                           \
    }                                                                                                                  \
    static _FORCE_INLINE_ void *get_class_ptr_static() {                                                               \
        static int ptr;                                                                                                \
        return &ptr;                                                                                                   \
    }                                                                                                                  \
    static _FORCE_INLINE_ String get_class_static() {                                                                  \
        return String(#m_class);                                                                                       \
    }                                                                                                                  \
    static _FORCE_INLINE_ String get_parent_class_static() {                                                           \
        return m_inherits::get_class_static();                                                                         \
    }                                                                                                                  \
    static _FORCE_INLINE_ String inherits_static() {                                                                   \
        return String(#m_inherits);                                                                                    \
    }                                                                                                                  \
    bool is_class(const String &p_class) const override {                                                              \
        return (p_class == #m_class) ? true : m_inherits::is_class(p_class);                                           \
    }                                                                                                                  \
    bool is_class_ptr(void *p_ptr) const override {                                                                    \
        return (p_ptr == get_class_ptr_static()) ? true : m_inherits::is_class_ptr(p_ptr);                             \
    }                                                                                                                  \
    /* Registers the parent chain, then this class, then its bindings; once per class table. */                        \
    static void initialize_class() {                                                                                   \
        /* The class table generation this class registered in; 0 before the first time. */                            \
        static std::atomic<uint32_t> registered_epoch{0};                                                              \
        const uint32_t epoch = ClassDB::get_registration_epoch();                                                      \
        if (registered_epoch.load(std::memory_order_acquire) == epoch) {                                               \
            return;                                                                                                    \
        }                                                                                                              \
        _GlobalLock global_lock_scope; /* the first objects of a class may be made on several threads */               \
        if (registered_epoch.load(std::memory_order_relaxed) == epoch) {                                               \
            return;                                                                                                    \
        }                                                                                                              \
        m_inherits::initialize_class();                                                                                \
        ClassDB::_add_class2(_scs_create(#m_class), _scs_create(#m_inherits));                                         \
        if (&m_class::_bind_methods != &m_inherits::_bind_methods) {                                                   \
            m_class::_bind_methods();                                                                                  \
        }                                                                                                              \
        registered_epoch.store(epoch, std::memory_order_release);                                                      \
    }                                                                                                                  \
                                                                                                                       \
protected:                                                                                                             \
    void _initialize_classv() override {                                                                               \
        initialize_class();                                                                                            \
    }                                                                                                                  \
    void _notificationv(int p_notification, bool p_reversed) override {                                                \
        /* Only a handler declared by this very class runs at this level. One that frees the object */                 \
        /* (or a level before it that does) ends the chain: nothing after it touches the object. */                    \
        if constexpr (std::is_same<decltype(&m_class::_notification), void (m_class::*)(int)>::value) {                \
            const ObjectID self_id = get_instance_id();                                                                \
            const uint64_t removals = ObjectDB::get_removal_count();                                                   \
            if (!p_reversed) {                                                                                         \
                m_inherits::_notificationv(p_notification, p_reversed);                                                \
                if (Object::_is_freed(this, self_id, removals)) {                                                      \
                    return;                                                                                            \
                }                                                                                                      \
            }                                                                                                          \
            m_class::_notification(p_notification);                                                                    \
            if (p_reversed && !Object::_is_freed(this, self_id, removals)) {                                           \
                m_inherits::_notificationv(p_notification, p_reversed);                                                \
            }                                                                                                          \
        } else {                                                                                                       \
            m_inherits::_notificationv(p_notification, p_reversed);                                                    \
        }                                                                                                              \
    }                                                                                                                  \
    /* Class-level property hooks: _setv asks the root class first, _getv the most derived first; */                   \
    /* only a _set or _get declared by this very class runs at its level. */                                           \
    bool _setv(const StringName &p_name, const Variant &p_property) override {                                         \
        if (m_inherits::_setv(p_name, p_property)) {                                                                   \
            return true;                                                                                               \
        }                                                                                                              \
        if constexpr (std::is_same<decltype(&m_class::_set),                                                           \
                                   bool (m_class::*)(const StringName &, const Variant &)>::value) {                   \
            return m_class::_set(p_name, p_property);                                                                  \
        }                                                                                                              \
        return false;                                                                                                  \
    }                                                                                                                  \
    bool _getv(const StringName &p_name, Variant &r_property) const override {                                         \
        if constexpr (std::is_same<decltype(&m_class::_get),                                                           \
                                   bool (m_class::*)(const StringName &, Variant &) const>::value) {                   \
            if (m_class::_get(p_name, r_property)) {                                                                   \
                return true;                                                                                           \
            }                                                                                                          \
        }                                                                                                              \
        return m_inherits::_getv(p_name, r_property);                                                                  \
    }                                                                                                                  \
    /* This class's part of the property list: its category entry, its registered properties (each */                  \
    /* through _validate_property) and those of its own _get_property_list. */                                         \
    void _get_property_listv(List<PropertyInfo> *p_list, bool p_reversed) const override {                             \
        if (!p_reversed) {                                                                                             \
            m_inherits::_get_property_listv(p_list, p_reversed);                                                       \
        }                                                                                                              \
        p_list->push_back(                                                                                             \
            PropertyInfo(Variant::NIL, get_class_static(), PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_CATEGORY));    \
        ClassDB::get_property_list(_scs_create(#m_class), p_list, true, this);                                         \
        if constexpr (std::is_same<decltype(&m_class::_get_property_list),                                             \
                                   void (m_class::*)(List<PropertyInfo> *) const>::value) {                            \
            m_class::_get_property_list(p_list);                                                                       \
        }                                                                                                              \
        if (p_reversed) {                                                                                              \
            m_inherits::_get_property_listv(p_list, p_reversed);                                                       \
        }                                                                                                              \
    }                                                                                                                  \
                                                                                                                       \
private:

class Object {
public:
    enum {
        NOTIFICATION_POSTINITIALIZE = 0,
        NOTIFICATION_PREDELETE = 1,
    };

    enum ConnectFlags {
        CONNECT_DEFERRED = 1,          // the call goes through the message queue
        CONNECT_PERSIST = 2,           // kept when the scene is saved; only stored here
        CONNECT_ONESHOT = 4,           // removed after its first emission
        CONNECT_REFERENCE_COUNTED = 8, // connected n times, removed by the n-th disconnection
    };

    // One connection of a signal of `source` to a method of `target`. The pointers are for
    // listings; emission and the deferred queue find the target again by its instance id.
    struct ConnectionRecord {
        Object *source = nullptr; // the emitter
        StringName signal;
        Object *target = nullptr;
        StringName method;
        uint32_t flags = 0;    // ConnectFlags
        Vector<Variant> binds; // appended after the emitted arguments; shared, not copied

        // "signal", "method", "source", "target", "binds", "flags", in this order.
        operator Variant() const;
        // By source instance id, then signal, then target instance id, then method; names by
        // identity, not alphabetically. A record without an object sorts as id 0.
        bool operator<(const ConnectionRecord &p_other) const;
    };

private:
    // The key of a connection within one signal: target instance id, then method name by
    // identity (not alphabetical). Deliveries follow this order.
    struct SignalTarget {
        ObjectID id = 0;
        StringName method;

        _FORCE_INLINE_ bool operator<(const SignalTarget &p_other) const {
            return id == p_other.id ? method < p_other.method : id < p_other.id;
        }
        _FORCE_INLINE_ bool operator==(const SignalTarget &p_other) const {
            return id == p_other.id && method == p_other.method;
        }
    };

    struct SignalSlot {
        SignalTarget target;
        int32_t reference_count = 0; // 0 for an ordinary connection; >= 1 with CONNECT_REFERENCE_COUNTED
        ConnectionRecord connection;
        List<ConnectionRecord>::Element *incoming_entry = nullptr; // the copy in the target's `connections`
        // What the target's get_direct_method gave for direct_argcount arguments under the class
        // table's seal count direct_seal (null: call by name). Kept by emissions, which read the
        // block through a const pointer; 0 and -1 until the first one.
        mutable MethodBind *direct_method = nullptr;
        mutable uint32_t direct_seal = 0;
        mutable int32_t direct_argcount = -1;
    };

    // The slots of one signal, sorted by key in one copy-on-write vector and searched by halving.
    // An emission walks the current block in place. An edit while emissions run on this thread
    // first keeps a share of a block one of them walks, so that the write copies it: every
    // emission delivers the connections it started with, and the kept blocks are released when the
    // outermost emission of the thread ends.
    class SlotMap {
        Vector<SignalSlot> slots;
        bool walked = false; // an emission began on the current block since it was last kept

        // Emissions under way on this thread, of every object, nested ones counted.
        static thread_local uint32_t emission_depth;
        // Blocks those emissions walk that were edited or dropped meanwhile; null while none is.
        static thread_local Vector<Vector<SignalSlot>> *kept_blocks;

        void _keep_walked_block();
        _FORCE_INLINE_ void _before_write() {
            if (unlikely(walked) && emission_depth > 0) {
                _keep_walked_block();
            }
        }

    public:
        SlotMap() = default;
        SlotMap(const SlotMap &) = delete;
        SlotMap &operator=(const SlotMap &) = delete;
        // Dropping a walked block keeps it for the emissions under way.
        ~SlotMap() { _before_write(); }

        // The slot's index, or the index where it would go (negated minus one) when absent.
        int find(const SignalTarget &p_key) const;
        bool has(const SignalTarget &p_key) const { return find(p_key) >= 0; }
        int size() const { return slots.size(); }
        bool empty() const { return slots.empty(); }
        const SignalSlot &operator[](int p_index) const { return slots[p_index]; }
        SignalSlot &getw(int p_index) {
            _before_write();
            return slots.write[p_index];
        }
        // At the sorted place; false when the storage could not grow (reported).
        bool insert(const SignalSlot &p_slot);
        void remove(int p_index) {
            _before_write();
            slots.remove(p_index);
        }

        // An emission's walk: the slots stay as they are until end_walk, whatever is edited or freed.
        _FORCE_INLINE_ const SignalSlot *begin_walk() {
            walked = true;
            emission_depth++;
            return slots.ptr();
        }
        static _FORCE_INLINE_ void end_walk() {
            if (--emission_depth == 0 && unlikely(kept_blocks != nullptr)) {
                _release_kept_blocks();
            }
        }
        static void _release_kept_blocks();
    };

    struct SignalRecord {
        MethodInfo user; // a user signal's declaration; empty name for an entry made by connect
        SlotMap slot_map;
    };

    HashMap<StringName, SignalRecord> signal_map; // connected signals and user signals
    List<ConnectionRecord> connections;           // a copy of every connection whose target is this object
    ScriptInstance *script_instance = nullptr;    // owned; made by the script's instance_create
    Variant script;                               // the attached script (one count held), or nil
    // Keeps insertion order. Made by the first write, or by a read of "__meta__" (which shares it):
    // most objects never have any, and an empty Dictionary costs an allocation.
    mutable std::optional<Dictionary> metadata;
    // 0 constructed or deletion cancelled, 1 predelete ran (or runs), 2 destroyed, PREDELETE_FREED_HELD
    // freed while held: detached and out of ObjectDB, destroyed when its last hold ends.
    int32_t _predelete_ok = 0;
    static constexpr int32_t PREDELETE_FREED_HELD = 3;
    ObjectID _instance_id = 0;                    // from ObjectDB; 0 after destruction
    // The Variants' record of this object: null until a Variant first refers to it, OBJECT_RC_CREATING
    // while one is making it (never dereferenced), then the record. Not owned: see _use_rc.
    std::atomic<ObjectRC *> _rc{nullptr};
    bool _block_signals = false;                    // emit_signal does nothing while set
    bool _can_translate = true;                     // tr translates while set
    uint32_t _emitting = 0; // direct signal calls made by this object now running (nested emissions count)
    mutable StringName _class_name;                 // "Object" once _get_class_namev filled it
    mutable const StringName *_class_ptr = nullptr; // most derived class's name cache; set from
                                                    // _postinitialize until the predelete step
    // The flat method table of the class (a ClassDB::SealedIndex<MethodBind *>), kept by the first
    // call by name once the class table is sealed, with the seal count it belongs to (0: none kept).
    // Atomic so that calls from several threads may fill it at once.
    mutable std::atomic<const void *> _method_table{nullptr};
    mutable std::atomic<uint32_t> _method_table_seal{0};
    // Binding data of script languages by language index, each made by that language's
    // alloc_instance_binding_data on first request and freed by it when the object is destroyed.
    // Null until the first request.
    void **_script_instance_bindings = nullptr;
    std::atomic<uint32_t> _instance_binding_count{0}; // non-null entries of _script_instance_bindings

    // The bind a call by name runs when no script answers it.
    MethodBind *_bound_method(const StringName &p_method) const;

    friend void postinitialize_handler(Object *p_object);
    friend bool predelete_handler(Object *p_object);
    friend class ClassDB; // calls _validate_property while listing properties
    friend class ObjectHold;

    void _postinitialize();
    // The predelete step: NOTIFICATION_PREDELETE, reversed. True when the deletion may go ahead;
    // false when a handler cancelled it, when the object is being freed already, and when it is
    // held: it is then detached here and destroyed by the end of its hold.
    bool _predelete();
    // What a free of a held object does at once: the script instance goes, Variants see a dead
    // object, the connections go and the object leaves ObjectDB.
    void _detach_freed();
    // Drops every connection from and to the object; no target is called.
    void _drop_connections();
    // The deletion a hold's end finishes: the destructors, then the memory.
    static void _destroy_freed(Object *p_object);
    // Whether the class chain or the attached script declares p_signal (user signals aside).
    bool _is_declared_signal(const StringName &p_signal) const;

    // Script-facing forms of the operations below (bound in _bind_methods).
    Variant _emit_signal(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
    Variant _call_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
    Variant _call_deferred_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
    void _add_user_signal(const String &p_name, const Array &p_arguments = Array());
    void _set_bind(const String &p_name, const Variant &p_value);
    Variant _get_bind(const String &p_name) const;
    void _set_indexed_bind(const NodePath &p_path, const Variant &p_value);
    Variant _get_indexed_bind(const NodePath &p_path) const;
    Array _get_property_list_bind() const;
    Array _get_method_list_bind() const;
    Array _get_signal_list() const;
    Array _get_signal_connection_list(const String &p_signal) const;
    Array _get_incoming_connections() const;
    Error _connect_bind(const StringName &p_signal, Object *p_to_object, const StringName &p_method,
                        const Array &p_binds = Array(), uint32_t p_flags = 0);
    void _set_deferred(const StringName &p_property, const Variant &p_value);
    void _property_list_changed_notify() {}

protected:
    // Class-level operations the VXCLASS scheme overrides in every class; Object's own do nothing.
    virtual void _initialize_classv() { initialize_class(); }
    // Class-level property hooks: true when a class of the chain took the write or answered the
    // read (see VXCLASS). A class declares `bool _set(const StringName &, const Variant &)` and
    // `bool _get(const StringName &, Variant &) const` to take part.
    virtual bool _setv(const StringName &p_name, const Variant &p_property) {
        (void)p_name;
        (void)p_property;
        return false;
    }
    virtual bool _getv(const StringName &p_name, Variant &r_property) const {
        (void)p_name;
        (void)r_property;
        return false;
    }
    bool _set(const StringName &p_name, const Variant &p_property) {
        (void)p_name;
        (void)p_property;
        return false;
    }
    bool _get(const StringName &p_name, Variant &r_property) const {
        (void)p_name;
        (void)r_property;
        return false;
    }
    // Delivers a notification along the class chain: root class first, or most derived first when
    // p_reversed.
    virtual void _notificationv(int p_notification, bool p_reversed) {
        (void)p_notification;
        (void)p_reversed;
    }
    void _notification(int p_notification) { (void)p_notification; }
    static void _bind_methods();
    // Appends the property entries of the class chain: root class first, or most derived first when
    // p_reversed. Object itself lists nothing.
    virtual void _get_property_listv(List<PropertyInfo> *p_list, bool p_reversed) const {
        (void)p_list;
        (void)p_reversed;
    }
    // A class's own run-time properties, listed after its registered ones (see VXCLASS).
    void _get_property_list(List<PropertyInfo> *p_list) const { (void)p_list; }
    // May adjust a registered property's entry (its usage, say) as this object lists it; the
    // class database's record stays as it is.
    virtual void _validate_property(PropertyInfo &r_property) const { (void)r_property; }

    // True while holders count the object (a Reference with holders): freeing it on request would
    // leave them pointing at freed memory. Plain objects are never held.
    virtual bool _is_held() const { return false; }

    // Set by Reference's constructor: holders decide the object's life. Lets a Variant tell a
    // Reference from a plain object without a dynamic cast.
    bool _reference_counted = false;

public:
    bool is_reference_counted() const { return _reference_counted; }

    // Set by whoever queues the object for deletion (the scene tree); only read here.
    bool _is_queued_for_deletion = false;
    bool is_queued_for_deletion() const { return _is_queued_for_deletion; }

    // -- Class identity ---------------------------------------------------------------------------------
    static void *get_class_ptr_static() {
        static int ptr;
        return &ptr;
    }
    static String get_class_static() { return String("Object"); }
    static String get_parent_class_static() { return String(); }
    // Registers Object with ClassDB, once per class table (see ClassDB::get_registration_epoch).
    static void initialize_class();
    // Extra registration of a class registered by ClassDB::register_class; a class with file
    // extensions of its own hides this one.
    static void register_custom_data_to_otdb() {}

    virtual String get_class() const { return String("Object"); }
    virtual String get_save_class() const { return get_class(); }
    // True for the name of the object's class or of any of its ancestors.
    virtual bool is_class(const String &p_class) const { return p_class == "Object"; }
    virtual bool is_class_ptr(void *p_ptr) const { return get_class_ptr_static() == p_ptr; }
    // The most derived class's name cache, filled on first use.
    virtual const StringName *_get_class_namev() const;
    // The class name used for every ClassDB lookup of this object.
    StringName get_class_name() const;

    // The script instance's text when its script defines one, else "[Class:id]".
    virtual String to_string();

    // -- Calls by name ------------------------------------------------------------------------------------

    // Runs p_method: "free" deletes the object (a held Reference is refused: CALL_ERROR_INVALID_METHOD
    // with a report); then the script instance, which ends the call unless it lacks the method;
    // then the bound method of the class or its nearest ancestor. Without one, r_error says
    // CALL_ERROR_INVALID_METHOD. Prints nothing of its own: callers word failures.
    virtual Variant call(const StringName &p_method, const Variant **p_args, int p_argcount,
                         Variant::CallError &r_error);
    // The bound method that call(p_method, ...) with p_argcount arguments would run, when running it
    // is all that call would do (no script instance, not "free", the class table sealed); null
    // otherwise. Callers that repeat one call (an emission's connection, a flush's run of messages)
    // keep it and run it directly while can_call_direct() holds and the class table keeps the seal
    // count it was taken under. The answer may depend on the class, the name, the count and whether
    // a script is attached, nothing else: a class whose call adds rules of its own overrides this
    // too (ClassDB refuses to register one that overrides only call).
    virtual MethodBind *get_direct_method(const StringName &p_method, int p_argcount) const;
    // Whether a method kept from get_direct_method may still run directly on this object: no script
    // attached meanwhile, and not being deleted.
    _FORCE_INLINE_ bool can_call_direct() const { return script_instance == nullptr && _class_ptr != nullptr; }
    // Engine-code form: the arguments end at the first nil one; the call error is dropped.
    Variant call(const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(),
                 const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(),
                 const Variant &p_arg5 = Variant(), const Variant &p_arg6 = Variant(),
                 const Variant &p_arg7 = Variant(), const Variant &p_arg8 = Variant());
    // Runs the method on every level: the script instance's levels, then the bound method. Results
    // and errors are dropped; "free" deletes the object as call does.
    virtual void call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount);
    void call_multilevel(const StringName &p_method, const Variant &p_arg1 = Variant(),
                         const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(),
                         const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant(),
                         const Variant &p_arg6 = Variant(), const Variant &p_arg7 = Variant(),
                         const Variant &p_arg8 = Variant());
    // As call_multilevel, the bound method first, then the script instance's levels.
    virtual void call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount);
    // call with the array's elements as arguments; a failure is reported and gives nil.
    Variant callv(const StringName &p_method, const Array &p_args);
    bool has_method(const StringName &p_method) const;
    // Queues a call of p_method on this object in the message queue (which must exist). The arguments
    // end at the first nil one; a failed call is not reported when it runs.
    void call_deferred(const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(),
                       const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(),
                       const Variant &p_arg5 = Variant(), const Variant &p_arg6 = Variant(),
                       const Variant &p_arg7 = Variant(), const Variant &p_arg8 = Variant());
    // The message's translation while translation is on and a translator exists, else p_message.
    StringName tr(const StringName &p_message) const;
    void set_message_translation(bool p_enable) { _can_translate = p_enable; }
    bool can_translate_messages() const { return _can_translate; }

    // -- Properties and metadata --------------------------------------------------------------------------

    // Writes a property: the script instance, the class's registered setter, "script", "__meta__",
    // the class hooks (_setv), then setvar. *r_valid (may be null) tells whether one took it.
    // Prints nothing.
    void set(const StringName &p_name, const Variant &p_value, bool *r_valid = nullptr);
    // Reads a property in the same order; nil and *r_valid false when nothing answers.
    Variant get(const StringName &p_name, bool *r_valid = nullptr) const;
    // Nested access along member names (["position", "x"]): members are value copies, written back
    // level by level. Stops at the first invalid step.
    void set_indexed(const Vector<StringName> &p_names, const Variant &p_value, bool *r_valid = nullptr);
    Variant get_indexed(const Vector<StringName> &p_names, bool *r_valid = nullptr) const;
    // The class chain's entries, "script", "__meta__" when there is metadata, and the script's
    // variables (first with p_reversed, else last).
    void get_property_list(List<PropertyInfo> *p_list, bool p_reversed = false) const;
    // Keyed access of objects that act as containers; Object has no keys (invalid, nil).
    virtual Variant getvar(const Variant &p_key, bool *r_valid = nullptr) const;
    virtual void setvar(const Variant &p_key, const Variant &p_value, bool *r_valid = nullptr);
    // Completion hints for argument p_idx of method p_function (appended); Object offers none.
    virtual void get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const;
    // The non-empty texts of the translatable properties.
    virtual void get_translatable_strings(List<String> *p_strings) const;

    // A nil value removes the key.
    void set_meta(const String &p_name, const Variant &p_value);
    void remove_meta(const String &p_name);
    // The stored value; else p_default when it is not nil; else nil with a report.
    Variant get_meta(const String &p_name, const Variant &p_default = Variant()) const;
    bool has_meta(const String &p_name) const;
    PoolStringArray get_meta_list() const;

    // -- Script ---------------------------------------------------------------------------------------------

    // Attaches a script (a Script resource, or nil to detach): the old instance is destroyed and,
    // when the script can be instanced, a new one made. Emits "script_changed" unless p_script was
    // attached already.
    void set_script(const Variant &p_script);
    Variant get_script() const { return script; }
    // Takes ownership of p_instance (the old one is destroyed) and attaches its script; no signal.
    void set_script_instance(ScriptInstance *p_instance);
    ScriptInstance *get_script_instance() const { return script_instance; }
    // The language's binding data for this object, made by the language on first request (null when
    // the language makes none, or for an index outside the registered languages).
    void *get_script_instance_binding(int p_script_language_index);
    bool has_script_instance_binding(int p_script_language_index) const;
    // For the script registry when a language leaves its table: empties the entry at p_index and
    // answers what it held (null for none; the caller frees it), then moves the entry at
    // p_moved_from, the language that takes the index, into it.
    void *_release_script_instance_binding(int p_index, int p_moved_from);

    // -- Signals --------------------------------------------------------------------------------------------

    // Connects p_signal of this object to p_method of p_to_object. ERR_INVALID_PARAMETER, with a
    // report, for a null target, an undeclared signal, or a pair already connected without
    // CONNECT_REFERENCE_COUNTED (which counts repeats instead). ERR_UNAVAILABLE, silently, when
    // either object was freed while held (object_hold.h): nothing connects to a freed object.
    Error connect(const StringName &p_signal, Object *p_to_object, const StringName &p_method,
                  const Vector<Variant> &p_binds = Vector<Variant>(), uint32_t p_flags = 0);
    // Lowers the connection's count and removes it at zero, or at once with p_force. Reports a
    // connection that does not exist, unless either object was freed while held: its connections
    // went at its free, and the destructors that disconnect run later.
    void _disconnect(const StringName &p_signal, Object *p_to_object, const StringName &p_method, bool p_force = false);
    void disconnect(const StringName &p_signal, Object *p_to_object, const StringName &p_method) {
        _disconnect(p_signal, p_to_object, p_method);
    }
    bool is_connected(const StringName &p_signal, Object *p_to_object, const StringName &p_method) const;
    // Calls every connected method, in key order (target id, then method), with the arguments and
    // the connection's binds. ERR_CANT_ACQUIRE_RESOURCE while blocked, ERR_UNAVAILABLE without an
    // entry for the signal, ERR_METHOD_NOT_FOUND when a direct call failed (each one reported).
    // Targets connected or freed meanwhile are seen as they are when their turn comes; when a
    // target frees this object the emission ends there.
    Error emit_signal(const StringName &p_name, const Variant **p_args, int p_argcount);
    // Engine-code form: the arguments end at the first nil one.
    Error emit_signal(const StringName &p_name, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(),
                      const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(),
                      const Variant &p_arg5 = Variant(), const Variant &p_arg6 = Variant(),
                      const Variant &p_arg7 = Variant(), const Variant &p_arg8 = Variant());
    void add_user_signal(const MethodInfo &p_signal);
    bool has_user_signal(const StringName &p_name) const;
    bool has_signal(const StringName &p_name) const;
    // The script's signals, the class chain's, then the user signals.
    void get_signal_list(List<MethodInfo> *p_signals) const;
    // Every connection of every signal: signals in table order, each in key order.
    void get_all_signal_connections(List<ConnectionRecord> *p_connections) const;
    // Every connection whose target is this object, in the order they were made.
    void get_incoming_connections(List<ConnectionRecord> *p_connections) const;
    void set_block_signals(bool p_block) { _block_signals = p_block; }
    bool is_blocking_signals() const { return _block_signals; }

    // -- Life ---------------------------------------------------------------------------------------------
    ObjectID get_instance_id() const { return _instance_id; }

    // Delivers a notification through the class chain (see _notificationv), then to the script
    // instance, in both directions. A handler that frees the object ends the delivery there.
    void notification(int p_notification, bool p_reversed = false);

    // True when p_object, whose id was p_id while the removal count read p_removals, has been freed
    // since. It never reads the object: a handler may have freed it.
    static bool _is_freed(const Object *p_object, ObjectID p_id, uint64_t p_removals);

    // Called by a NOTIFICATION_PREDELETE handler to keep the object alive: the deletion under way
    // stops and nothing is destroyed or freed.
    void cancel_free() { _predelete_ok = 0; }

    // The deletion that free() asks for (scripts, the scene). An object that holders still count (a
    // Reference with holders) is refused with a report and ERR_LOCKED: they would be left pointing at
    // freed memory. Otherwise the object goes through memdelete (whose handlers may still cancel it)
    // and is not touched afterwards.
    Error _free();

    // The record through which a Variant refers to this object, with one share taken for the
    // caller, who drops it with ObjectRC::decrement (freeing the record with memdelete on true).
    // The first caller makes the record; callers on other threads meanwhile wait for it. The object
    // must not be destroyed while a call runs.
    ObjectRC *_use_rc();

    // The object as a T when it is one (or derives from one), else null; null stays null.
    template <class T> static T *cast_to(Object *p_object) { return dynamic_cast<T *>(p_object); }
    template <class T> static const T *cast_to(const Object *p_object) { return dynamic_cast<const T *>(p_object); }

    Object();
    virtual ~Object();
    Object(const Object &) = delete;
    Object &operator=(const Object &) = delete;
};

// The table of live objects, by instance id and by address.
//
// Two open-addressing tables of one capacity (a power of two, kept at most half full), probed
// linearly in Robin Hood order (see object.cpp) and closed up on removal, so registering and
// removing an object allocate nothing but the occasional resize. Ids come from a 64-bit counter,
// so they stay unique for the process's life whatever the tables do.
class ObjectDB {
    // The tables' lock: any number of readers or one writer, preferring readers as the system's
    // read-write lock does (a thread may read again while it reads). Uncontended, taking and
    // releasing cost one atomic operation each; a waiter spins a little, then yields. A thread that
    // asks for it while it writes ends the process, as the system lock's reported deadlock does.
    class TableLock {
        static constexpr uint32_t WRITER = 1u << 31;
        std::atomic<uint32_t> state{0};            // WRITER while written, plus readers (some on their way out)
        std::atomic<const void *> writer{nullptr}; // the writing thread's marker; null while nobody writes

        void _read_lock_slow();
        void _write_lock_slow();

    public:
        _FORCE_INLINE_ void read_lock() {
            if (unlikely(state.fetch_add(1, std::memory_order_acquire) & WRITER)) {
                _read_lock_slow();
            }
        }
        _FORCE_INLINE_ void read_unlock() { state.fetch_sub(1, std::memory_order_release); }
        void write_lock();
        void write_unlock();
    };
    struct ReadScope {
        explicit ReadScope(TableLock &p_lock) : lock(p_lock) { lock.read_lock(); }
        ~ReadScope() { lock.read_unlock(); }
        TableLock &lock;
    };
    struct WriteScope {
        explicit WriteScope(TableLock &p_lock) : lock(p_lock) { lock.write_lock(); }
        ~WriteScope() { lock.write_unlock(); }
        TableLock &lock;
    };

    struct InstanceSlot {
        ObjectID id = 0; // 0: free
        Object *object = nullptr;
    };

    static InstanceSlot *instances;   // by id; null until the first object
    static Object **instance_checks;  // by address, null entries free; same capacity as instances
    static uint32_t capacity;         // slots of each table; 0 while there are none
    static uint32_t hash_bits;        // log2(capacity); 0 while there are no tables
    static uint32_t object_count;     // live objects in the tables
    static ObjectID instance_counter; // the last id handed out; ids start at 1
    static TableLock rw_lock;         // guards both tables and the counter
    static std::atomic<uint64_t> removals; // objects removed so far; see get_removal_count

    // Keys made one after another (ids, and objects allocated side by side) take slots side by
    // side, so they share cache lines and never collide; the higher bits are folded in so that keys
    // a multiple of the capacity apart do not all want one slot.
    static _FORCE_INLINE_ uint32_t _slot_of(uint64_t p_key) {
        return uint32_t(p_key + (p_key >> hash_bits) + (p_key >> (2 * hash_bits))) & (capacity - 1);
    }
    // Objects are far larger than 64 bytes: the address's lower bits only tell allocations apart.
    static _FORCE_INLINE_ uint64_t _address_key(const Object *p_object) { return uint64_t(uintptr_t(p_object)) >> 6; }
    static uint32_t _find_id(ObjectID p_id);             // its slot, or capacity when absent
    static uint32_t _find_object(const Object *p_object); // the same for the address table
    // Both tables moved to p_capacity slots; false (reported) when the memory is not there.
    static bool _resize(uint32_t p_capacity);
    static void _free_tables();
    struct IdTraits;
    struct AddressTraits;
    struct TablesOwner;
    static TablesOwner tables_owner;

    friend class Object;

    // Registers a new object and answers its id.
    static ObjectID add_instance(Object *p_object);
    static void remove_instance(Object *p_object);

public:
    typedef void (*DebugFunc)(Object *p_object);

    // The live object with that id, or null (always for 0).
    static Object *get_instance(ObjectID p_instance_id);
    // True when the pointer is a live object.
    static bool instance_validate(Object *p_object);
    // Grows each time an object leaves the table. Pointers to objects that were live when it was
    // read are all still valid while it reads the same: a caller that holds many of them (an
    // emission, across the calls it makes) checks this instead of looking each one up.
    static _FORCE_INLINE_ uint64_t get_removal_count() { return removals.load(std::memory_order_acquire); }
    static int get_object_count();
    // Calls p_func for every live object, under the read lock: p_func must not make or free objects.
    static void debug_objects(DebugFunc p_func);

    // At shut-down: warns when objects are still alive (listing them when the output is verbose)
    // and forgets them without touching them.
    static void cleanup();
};

inline bool Object::_is_freed(const Object *p_object, ObjectID p_id, uint64_t p_removals) {
    // No object left the table: every pointer that was live is live still.
    return unlikely(ObjectDB::get_removal_count() != p_removals) && ObjectDB::get_instance(p_id) != p_object;
}

// Last: every class body that expands VXCLASS calls into ClassDB, and ClassDB's declarations need
// the descriptions above.
#include "core/object/class_db.h"

#endif // VEXEL_OBJECT_H
