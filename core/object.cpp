#include "core/object.h"

#include <thread>

#include "core/array.h"
#include "core/dictionary.h"
#include "core/message_queue.h"
#include "core/object_rc.h"
#include "core/os/os.h"
#include "core/print_string.h"

// -- Property and method descriptions --------------------------------------------------------------

PropertyInfo::PropertyInfo(Variant::Type p_type, const String &p_name, PropertyHint p_hint, const String &p_hint_string,
                           uint32_t p_usage, const StringName &p_class_name)
    : type(p_type), name(p_name), hint(p_hint), hint_string(p_hint_string), usage(p_usage) {
    // A resource hint names the class already; the two must not disagree.
    class_name = hint == PROPERTY_HINT_RESOURCE_TYPE ? StringName(hint_string) : p_class_name;
}

PropertyInfo::operator Dictionary() const {
    Dictionary d;
    d["name"] = name;
    d["class_name"] = String(class_name);
    d["type"] = (int)type;
    d["hint"] = (int)hint;
    d["hint_string"] = hint_string;
    d["usage"] = (int64_t)usage;
    return d;
}

PropertyInfo PropertyInfo::from_dict(const Dictionary &p_dict) {
    PropertyInfo pi;
    if (const Variant *type = p_dict.getptr("type")) {
        const int code = *type;
        if (code >= 0 && code < Variant::VARIANT_MAX) { // no other value is a type: it stays Nil
            pi.type = (Variant::Type)code;
        }
    }
    if (const Variant *name = p_dict.getptr("name")) {
        pi.name = *name;
    }
    if (const Variant *class_name = p_dict.getptr("class_name")) {
        pi.class_name = *class_name;
    }
    if (const Variant *hint = p_dict.getptr("hint")) {
        pi.hint = (PropertyHint)(int)*hint;
    }
    if (const Variant *hint_string = p_dict.getptr("hint_string")) {
        pi.hint_string = *hint_string;
    }
    if (const Variant *usage = p_dict.getptr("usage")) {
        pi.usage = (uint32_t)*usage;
    }
    return pi;
}

Array convert_property_list(const List<PropertyInfo> *p_list) {
    Array va;
    for (const List<PropertyInfo>::Element *E = p_list->front(); E; E = E->next()) {
        va.push_back(Dictionary(E->get()));
    }
    return va;
}

MethodInfo::operator Dictionary() const {
    Dictionary d;
    d["name"] = name;
    Array args;
    for (const List<PropertyInfo>::Element *E = arguments.front(); E; E = E->next()) {
        args.push_back(Dictionary(E->get()));
    }
    d["args"] = args;
    Array da;
    for (int i = 0; i < default_arguments.size(); i++) {
        da.push_back(default_arguments[i]);
    }
    d["default_args"] = da;
    d["flags"] = (int64_t)flags;
    d["id"] = id;
    d["return"] = Dictionary(return_val);
    return d;
}

MethodInfo::MethodInfo(const String &p_name) : name(p_name) {}

MethodInfo::MethodInfo(const String &p_name, const PropertyInfo &p_arg1) : name(p_name) {
    arguments.push_back(p_arg1);
}

MethodInfo::MethodInfo(const String &p_name, const PropertyInfo &p_arg1, const PropertyInfo &p_arg2) : name(p_name) {
    arguments.push_back(p_arg1);
    arguments.push_back(p_arg2);
}

MethodInfo::MethodInfo(const String &p_name, const PropertyInfo &p_arg1, const PropertyInfo &p_arg2,
                       const PropertyInfo &p_arg3)
    : name(p_name) {
    arguments.push_back(p_arg1);
    arguments.push_back(p_arg2);
    arguments.push_back(p_arg3);
}

MethodInfo::MethodInfo(const String &p_name, const PropertyInfo &p_arg1, const PropertyInfo &p_arg2,
                       const PropertyInfo &p_arg3, const PropertyInfo &p_arg4)
    : name(p_name) {
    arguments.push_back(p_arg1);
    arguments.push_back(p_arg2);
    arguments.push_back(p_arg3);
    arguments.push_back(p_arg4);
}

MethodInfo::MethodInfo(const String &p_name, const PropertyInfo &p_arg1, const PropertyInfo &p_arg2,
                       const PropertyInfo &p_arg3, const PropertyInfo &p_arg4, const PropertyInfo &p_arg5)
    : name(p_name) {
    arguments.push_back(p_arg1);
    arguments.push_back(p_arg2);
    arguments.push_back(p_arg3);
    arguments.push_back(p_arg4);
    arguments.push_back(p_arg5);
}

MethodInfo::MethodInfo(Variant::Type p_return_type, const String &p_name, const PropertyInfo &p_arg1) : name(p_name) {
    return_val.type = p_return_type;
    arguments.push_back(p_arg1);
}

MethodInfo::MethodInfo(Variant::Type p_return_type, const String &p_name, const PropertyInfo &p_arg1,
                       const PropertyInfo &p_arg2)
    : name(p_name) {
    return_val.type = p_return_type;
    arguments.push_back(p_arg1);
    arguments.push_back(p_arg2);
}

// -- Class identity ---------------------------------------------------------------------------------

void Object::_bind_methods() {}

void Object::initialize_class() {
    static std::atomic<uint32_t> registered_epoch{0}; // the class table generation Object registered in
    const uint32_t epoch = ClassDB::get_registration_epoch();
    if (registered_epoch.load(std::memory_order_acquire) == epoch) {
        return;
    }
    _GlobalLock global_lock_scope; // the first objects may be made on several threads
    if (registered_epoch.load(std::memory_order_relaxed) == epoch) {
        return;
    }
    ClassDB::_add_class2(_scs_create("Object"), StringName());
    _bind_methods();
    registered_epoch.store(epoch, std::memory_order_release);
}

const StringName *Object::_get_class_namev() const {
    if (_class_name == "") {
        _class_name = _scs_create("Object");
    }
    return &_class_name;
}

StringName Object::get_class_name() const {
    if (!_class_ptr) {
        return *_get_class_namev();
    }
    return *_class_ptr;
}

String Object::to_string() {
    return "[" + get_class() + ":" + String::num_uint64(_instance_id) + "]";
}

// -- Calls and properties by name -------------------------------------------------------------------

Variant Object::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
    // Bound methods are all an object has as long as no script can be attached to it.
    MethodBind *method = ClassDB::get_method(get_class_name(), p_method);
    if (!method) {
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
        r_error.argument = 0;
        r_error.expected = Variant::NIL;
        return Variant();
    }
    return method->call(this, p_args, p_argcount, r_error);
}

void Object::set(const StringName &p_name, const Variant &p_value, bool *r_valid) {
    bool valid = false;
    const bool found = ClassDB::set_property(this, p_name, p_value, &valid);
    if (r_valid) {
        *r_valid = found && valid;
    }
}

void Object::call_deferred(const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2,
                           const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5, const Variant &p_arg6,
                           const Variant &p_arg7, const Variant &p_arg8) {
    MessageQueue *queue = MessageQueue::get_singleton();
    ERR_FAIL_NULL(queue);
    queue->push_call(this, p_method, p_arg1, p_arg2, p_arg3, p_arg4, p_arg5, p_arg6, p_arg7, p_arg8);
}

// -- Life -------------------------------------------------------------------------------------------

Object::Object() {
    _instance_id = ObjectDB::add_instance(this);
}

void Object::_postinitialize() {
    _class_ptr = _get_class_namev();
    _initialize_classv();
    notification(NOTIFICATION_POSTINITIALIZE);
}

void Object::notification(int p_notification, bool p_reversed) {
    _notificationv(p_notification, p_reversed);
}

bool Object::_predelete() {
    _predelete_ok = 1;
    notification(NOTIFICATION_PREDELETE, true);
    if (_predelete_ok) {
        _class_ptr = nullptr; // get_class_name falls back to the class-level cache
    }
    return _predelete_ok;
}

Error Object::_free() {
    ERR_FAIL_COND_V_MSG(_is_held(), ERR_LOCKED,
                        "Can't free a Reference while references to it are held; release them instead.");
    memdelete(this);
    return OK;
}

ObjectRC *Object::_use_rc() {
    ObjectRC *rc = nullptr;
    if (_rc.compare_exchange_strong(rc, OBJECT_RC_CREATING, std::memory_order_acq_rel, std::memory_order_acquire)) {
        // This thread makes the record: the object's share and the caller's.
        rc = memnew(ObjectRC(this, _instance_id));
        // Nobody can ever take the marker away again: the failure has been reported, stop here.
        CRASH_COND(!rc);
        _rc.store(rc, std::memory_order_release);
        return rc;
    }
    while (rc == OBJECT_RC_CREATING) {
        std::this_thread::yield(); // another thread is publishing the record
        rc = _rc.load(std::memory_order_acquire);
    }
    rc->increment();
    return rc;
}

Object::~Object() {
    // Variants holding the record now see a dead object. A record still being made is waited for,
    // never dereferenced as the marker.
    ObjectRC *rc = _rc.load(std::memory_order_acquire);
    while (rc == OBJECT_RC_CREATING) {
        std::this_thread::yield();
        rc = _rc.load(std::memory_order_acquire);
    }
    if (rc) {
        rc->object.store(nullptr, std::memory_order_release);
        if (rc->decrement()) {
            memdelete(rc);
        }
        _rc.store(nullptr, std::memory_order_release);
    }

    if (_emitting) {
        ERR_PRINT("Object " + to_string() +
                  " was freed or unreferenced while a signal is being emitted from it. Try connecting to the signal "
                  "using 'CONNECT_DEFERRED' flag, or use queue_free() to free the object (if this object is a Node) "
                  "to avoid this error and potential crashes.");
    }

    // Outgoing connections: the targets lose their copies silently; nothing is called.
    while (const StringName *signal_name = signal_map.next(nullptr)) {
        Signal *signal = signal_map.getptr(*signal_name);
        Signal::Slot *slots = signal->slot_map.ptrw(); // private from here on
        for (int i = 0; i < signal->slot_map.size(); i++) {
            slots[i].conn.target->connections.erase(slots[i].incoming);
        }
        signal_map.erase(*signal_name);
    }

    // Incoming connections: each source drops its slot, and with it this list's element.
    while (List<Connection>::Element *first = connections.front()) {
        const Connection incoming = first->get();
        incoming.source->_remove_incoming_slot(incoming.signal, _instance_id, incoming.method);
        if (connections.front() == first) {
            connections.erase(first); // the source had no slot for it: never leave it behind
        }
    }

    ObjectDB::remove_instance(this);
    _instance_id = 0;
    _predelete_ok = 2;
}

void Object::_remove_incoming_slot(const StringName &p_signal, ObjectID p_target_id, const StringName &p_method) {
    Signal *signal = signal_map.getptr(p_signal);
    if (!signal) {
        return;
    }
    for (int i = 0; i < signal->slot_map.size(); i++) {
        const Signal::Slot &slot = signal->slot_map[i];
        if (slot.target_id != p_target_id || slot.method != p_method) {
            continue;
        }
        slot.conn.target->connections.erase(slot.incoming);
        signal->slot_map.remove(i);
        return;
    }
}

void postinitialize_handler(Object *p_object) {
    p_object->_postinitialize();
}

bool predelete_handler(Object *p_object) {
    return p_object->_predelete();
}

// -- ObjectDB ---------------------------------------------------------------------------------------

HashMap<ObjectID, Object *> ObjectDB::instances;
HashMap<Object *, ObjectID, ObjectDB::ObjectPtrHasher> ObjectDB::instance_checks;
ObjectID ObjectDB::instance_counter = 0;
RWLock ObjectDB::rw_lock;

ObjectID ObjectDB::add_instance(Object *p_object) {
    RWLockWrite write(rw_lock);
    const ObjectID id = ++instance_counter;
    instances[id] = p_object;
    instance_checks[p_object] = id;
    return id;
}

void ObjectDB::remove_instance(Object *p_object) {
    RWLockWrite write(rw_lock);
    instances.erase(p_object->get_instance_id());
    instance_checks.erase(p_object);
}

Object *ObjectDB::get_instance(ObjectID p_instance_id) {
    RWLockRead read(rw_lock);
    Object **object = instances.getptr(p_instance_id);
    return object ? *object : nullptr;
}

bool ObjectDB::instance_validate(Object *p_object) {
    RWLockRead read(rw_lock);
    return instance_checks.has(p_object);
}

int ObjectDB::get_object_count() {
    RWLockRead read(rw_lock);
    return (int)instances.size();
}

void ObjectDB::debug_objects(DebugFunc p_func) {
    RWLockRead read(rw_lock);
    for (const ObjectID *id = instances.next(nullptr); id; id = instances.next(id)) {
        p_func(instances.get(*id));
    }
}

void ObjectDB::cleanup() {
    RWLockWrite write(rw_lock);
    if (instances.size()) {
        WARN_PRINT("ObjectDB instances leaked at exit (run with --verbose for details).");
        const OS *os = OS::get_singleton();
        if (os && os->is_stdout_verbose()) {
            // Node names and Resource paths join these lines once those classes bind their getters.
            for (const ObjectID *id = instances.next(nullptr); id; id = instances.next(id)) {
                Object *object = instances.get(*id);
                print_line("Leaked instance: " + object->get_class() + ":" + String::num_uint64(*id));
            }
            print_line("Hint: Leaked instances typically happen when nodes are removed from the scene tree (with "
                       "`remove_child()`) but not freed (with `free()` or `queue_free()`).");
        }
    }
    instances.clear();
    instance_checks.clear();
}
