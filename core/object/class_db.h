// ClassDB: the process-wide table of engine classes. One record per class name holds its parent,
// its bound methods, integer constants and enums, signals, properties with their accessors, and
// how to create it. Objects are created by class name through it, inheritance is tested by name,
// and members are found by walking from a class up through its parents (a class's own entry wins).
//
// Life: classes register during start-up, parents first (each class's initialize_class, or one of
// the three kinds that also expose it: register_class, creatable by name; register_virtual_class,
// never created by name; register_custom_instance_class, created by name through a factory that
// another module installs). Records are never removed one by one; cleanup empties the whole table
// at shut-down and must run before the name table closes (unregister_core_types does both, in that
// order). After a cleanup the classes register again on their next use (see
// get_registration_epoch).
//
// Threads: until the table is sealed, one read-write lock (class_lock, not re-entrant) guards the
// class table and the aliases: registrations write, lookups read. Nothing is reported, and no bound
// method, validator or constructor runs, while it is held: what a report or a call needs is copied
// first, the lock released, then the report made or the call run (a reporter, a method or a script
// may take locks of its own, in another order). The three register_*_class kinds and
// bind_vararg_method serialise on the engine's global mutex, which is never taken under class_lock.
//
// Sealing: start-up calls seal() once every layer has registered its classes (register_*_types).
// From then on the table is only read, so lookups take no lock, and a registration (class, method,
// constant, signal, property, alias, extension) fails loudly and changes nothing. cleanup unseals.
// Register every class in its layer's registration function, never lazily on first use.

// Object first, outside the guard: see type_info.h.
#include "core/object/object.h"

#ifndef VEXEL_CLASS_DB_H
#define VEXEL_CLASS_DB_H

#include <atomic>

#include "core/templates/hash_map.h"
#include "core/templates/list.h"
#include "core/templates/local_vector.h"
#include "core/object/method_bind.h"
#include "core/os/rw_lock.h"
#include "core/templates/set.h"
#include "core/string/string_name.h"

class ClassDB {
public:
    // Stamped on each class as it registers.
    enum ApiKind {
        CLASS_API_ENGINE = 0, // registered while the engine registers its own types
        CLASS_API_LATE = 2,   // registered after that (start-up switches once its types are in)
    };

    // How one property is set and read.
    struct PropertyAccessors {
        int index = -1;                    // extra leading argument of the setter and getter; negative: none
        StringName setter;                 // empty: the property cannot be set
        StringName getter;                 // empty: the property cannot be read
        MethodBind *setter_bind = nullptr; // found when the property was added; not owned; may be null
        MethodBind *getter_bind = nullptr;
        Variant::Type type = Variant::NIL;
    };

    // A table built by seal() and dropped by unseal(): open addressing over a power-of-two array at
    // most half full, so a name is found by one short probe run. Read without a lock, since nothing
    // changes it while the table is sealed. The first value put under a name stays; T() is never put
    // (it marks a free slot).
    template <class T> class SealedIndex {
        struct Slot {
            StringName name;
            T value{};
        };
        LocalVector<Slot> slots;

    public:
        // Makes room for p_count names; drops what was put before.
        void reset(uint32_t p_count) {
            uint32_t size = 8;
            while (size < p_count * 2) {
                size <<= 1;
            }
            slots.clear();
            slots.resize(size);
        }
        void put(const StringName &p_name, const T &p_value) {
            const uint32_t mask = slots.size() - 1;
            for (uint32_t i = p_name.hash() & mask;; i = (i + 1) & mask) {
                Slot &slot = slots[i];
                if (slot.value == T()) {
                    slot.name = p_name;
                    slot.value = p_value;
                    return;
                }
                if (slot.name == p_name) {
                    return;
                }
            }
        }
        // The value put under p_name; T() when none (or when the index was never built).
        _FORCE_INLINE_ T get(const StringName &p_name) const {
            const uint32_t size = slots.size();
            if (unlikely(size == 0)) {
                return T();
            }
            const uint32_t mask = size - 1;
            const Slot *table = slots.ptr();
            for (uint32_t i = p_name.hash() & mask;; i = (i + 1) & mask) {
                const Slot &slot = table[i];
                if (slot.name == p_name || slot.value == T()) {
                    return slot.value;
                }
            }
        }
        void clear() { slots.reset(); }
    };

    struct ClassRecord {
        ApiKind api_kind = CLASS_API_LATE;
        ClassRecord *parent_record = nullptr;         // into `classes`; null for a root or an unregistered parent
        void *class_marker = nullptr;                 // the class's identity marker, set by register_class
        HashMap<StringName, MethodBind *> method_map; // this class's own binds; owned
        HashMap<StringName, int> constant_map;
        HashMap<StringName, List<StringName>> enum_map; // enum name to its constants in binding order
        HashMap<StringName, MethodInfo> declared_signals;
        List<PropertyInfo> property_list; // properties and group markers in the order added
        HashMap<StringName, PropertyAccessors> property_accessors;
        StringName inherits; // empty for a root class
        StringName name;
        bool disabled = false;                // may not be instanced by name
        bool explicitly_registered = false;   // through one of the register_*_class kinds
        Object *(*creation_func)() = nullptr; // null: cannot be instanced
        // While sealed: every method the class answers to, its own and its ancestors' (the nearest
        // class's bind wins), so that a call by name is one lookup.
        SealedIndex<MethodBind *> flat_methods;
    };

private:
    static HashMap<StringName, ClassRecord> classes;
    static HashMap<StringName, StringName> class_aliases;            // a name instanced as another class
    static HashMap<StringName, StringName> resource_extension_bases; // file extension to resource class
    static HashMap<StringName, HashMap<StringName, Variant>> property_defaults;
    static Set<StringName> defaults_filled; // classes whose defaults were collected from an instance
    static ApiKind registration_api;
    static RWLock class_lock;
    static std::atomic<uint32_t> registration_epoch;
    static std::atomic<bool> sealed;
    static std::atomic<uint32_t> seal_count; // seals so far
    static SealedIndex<ClassRecord *> sealed_records; // every record by name, while sealed

    // The record of p_class, or null. Without the seal the caller holds class_lock.
    static _FORCE_INLINE_ const ClassRecord *_find_record(const StringName &p_class) {
        if (is_sealed()) {
            return sealed_records.get(p_class);
        }
        return classes.getptr(p_class);
    }
    // Builds or drops the sealed indexes; under the write lock.
    static void _build_sealed_indexes();
    static void _drop_sealed_indexes();

    // The table's guards (class_db.cpp): ReadScope takes class_lock for reading until the table is
    // sealed and nothing afterwards; WriteScope takes it for writing and tells whether the table
    // still accepts registrations (reporting a refusal is the caller's, after the scope).
    class ReadScope;
    class WriteScope;

    // Calls p_method of p_object by name with the class's bound method.
    static Variant _call_by_name(Object *p_object, const StringName &p_method, const Variant **p_args, int p_arg_count,
                                 Variant::CallError &r_error);
    static MethodBind *_get_method_locked(const StringName &p_class, const StringName &p_method);

    enum BindOutcome {
        BIND_FILED,
        BIND_SEALED,
        BIND_NO_CLASS,
        BIND_DUPLICATE,
    };
    // Files p_bind under p_name in p_class when the table accepts it; reports nothing (the caller
    // does, after the lock).
    static BindOutcome _file_bind(const StringName &p_class, const StringName &p_name, MethodBind *p_bind);
    // The message of a registration refused after the seal; p_what names it ("register class 'X'").
    static String _sealed_message(const String &p_what);
    static void _set_bind_defaults(MethodBind *p_bind, uint32_t p_flags, const Variant **p_defaults,
                                   int p_default_count);
    static bool _find_accessors(const StringName &p_class, const StringName &p_property, PropertyAccessors &r_accessors,
                                int *r_constant, bool &r_is_constant);

public:
    // -- Classes ----------------------------------------------------------------------------------------

    // Records p_class under p_inherits (empty for a root), stamped with the current ApiKind. A name
    // already present is refused; an unregistered parent is reported and the record kept without a
    // parent link.
    static void _add_class2(const StringName &p_class, const StringName &p_inherits);

    // A new T through the engine's allocator, post-initialised.
    template <class T> static Object *creator() { return memnew(T); }

    // The class that declares T's call by name, and the one that declares its get_direct_method.
    template <class C>
    static C *_call_owner(Variant (C::*)(const StringName &, const Variant **, int, Variant::CallError &));
    template <class C> static C *_direct_method_owner(MethodBind *(C::*)(const StringName &, int) const);
    // Emissions and flushes run the method get_direct_method gives without calling call: a class
    // whose call adds rules of its own must also say which calls may skip it.
    template <class T> static constexpr bool _declares_direct_calls() {
        using CallOwner = decltype(_call_owner(&T::call));
        return std::is_same<CallOwner, Object *>::value ||
               std::is_same<CallOwner, decltype(_direct_method_owner(&T::get_direct_method))>::value;
    }

    // Registers T (parents first, with its bindings) and makes it creatable by name.
    template <class T> static void register_class() {
        static_assert(_declares_direct_calls<T>(), "a class that overrides call overrides get_direct_method too");
        GLOBAL_LOCK_FUNCTION;
        T::initialize_class();
        ClassRecord *t = classes.getptr(StringName(T::get_class_static()));
        ERR_FAIL_COND(!t);
        t->explicitly_registered = true;
        t->creation_func = &creator<T>;
        t->class_marker = T::get_class_ptr_static();
        T::register_custom_data_to_otdb();
    }

    // Registers T (parents first, with its bindings) as abstract: never created by name.
    template <class T> static void register_virtual_class() {
        static_assert(_declares_direct_calls<T>(), "a class that overrides call overrides get_direct_method too");
        GLOBAL_LOCK_FUNCTION;
        T::initialize_class();
        ClassRecord *t = classes.getptr(StringName(T::get_class_static()));
        ERR_FAIL_COND(!t);
        t->explicitly_registered = true;
        t->class_marker = T::get_class_ptr_static();
    }

    // The creator of a class whose objects come from a factory that another module installs: T's
    // static `T *create()`, which calls T's factory pointer (`static T *(*_create_ptr_func)()`) and
    // gives null, reporting when the class has a reason to give, while that pointer is unset.
    template <class T> static Object *custom_creator() { return T::create(); }

    // Registers T (parents first, with its bindings) as created by name through its factory.
    template <class T> static void register_custom_instance_class() {
        static_assert(_declares_direct_calls<T>(), "a class that overrides call overrides get_direct_method too");
        GLOBAL_LOCK_FUNCTION;
        T::initialize_class();
        ClassRecord *t = classes.getptr(StringName(T::get_class_static()));
        ERR_FAIL_COND(!t);
        t->explicitly_registered = true;
        t->creation_func = &custom_creator<T>;
        t->class_marker = T::get_class_ptr_static();
        T::register_custom_data_to_otdb();
    }

    static bool class_exists(const StringName &p_class);
    // instance() of p_class creates p_replacement when p_class itself cannot be created.
    static void add_class_alias(const StringName &p_class, const StringName &p_replacement);
    // A new object of the class, or null with a report (unregistered, disabled or abstract). The
    // reports name p_class also when an alias was followed.
    static Object *instance(const StringName &p_class);
    static bool can_instance(const StringName &p_class);
    // What register_class recorded for p_class itself (no alias followed, nothing reported), read
    // under the class lock: its creation function (null when it cannot be instanced) and its
    // identity marker, the address is_class_ptr compares against. Both null for an unknown class.
    typedef Object *(*CreationFunc)();
    static CreationFunc get_creation_func(const StringName &p_class);
    static void *get_class_marker(const StringName &p_class);
    // Enabled, following an alias as instance() does; an unregistered class is reported as false.
    static bool is_class_enabled(const StringName &p_class);
    // Enables or disables creating the class by name.
    static void set_class_enabled(const StringName &p_class, bool p_enable);

    static StringName get_parent_class(const StringName &p_class);
    // As get_parent_class, for a caller that holds class_lock: an unregistered class gives the
    // empty name and, the first time, goes to *r_missing (reported by _report_missing_class once the
    // lock is released).
    static StringName _get_parent_class(const StringName &p_class, StringName *r_missing);
    static void _report_missing_class(const StringName &p_missing);
    // True when p_inherits is p_class or one of its ancestors. Names are compared before they are
    // looked up, so an unregistered parent still matches by name.
    static bool is_parent_class(const StringName &p_class, const StringName &p_inherits);
    // As is_parent_class, for a caller that holds class_lock (see _get_parent_class).
    static bool _is_parent_class(const StringName &p_class, const StringName &p_inherits, StringName *r_missing);
    // Every other class that has p_class among its ancestors, in table order.
    static void get_inheriters_from_class(const StringName &p_class, List<StringName> *p_classes);
    // Appends every class name, then sorts the whole list by name identity (stable within one run,
    // not alphabetical).
    static void get_class_list(List<StringName> *p_classes);

    static ApiKind get_registration_api() { return registration_api; }
    // Classes registered from now on carry p_api.
    static void set_registration_api(ApiKind p_api) { registration_api = p_api; }
    static ApiKind get_api_kind(const StringName &p_class);
    // The hash of the bound interface of one kind: not computed, always 0.
    static uint64_t get_api_hash(ApiKind p_api);

    // Ends registration (see the header comment): once, at the end of start-up. Registering
    // afterwards fails with a report; reads take no lock.
    static void seal();
    static bool is_sealed() { return sealed.load(std::memory_order_acquire); }
    // Grows with every seal: a table found under one count is valid while the count and the seal last.
    static uint32_t get_seal_count() { return seal_count.load(std::memory_order_acquire); }
    // While sealed: the flat method table of p_class (see ClassRecord::flat_methods), null for a class
    // not registered.
    static const SealedIndex<MethodBind *> *get_sealed_methods(const StringName &p_class) {
        const ClassRecord *record = sealed_records.get(p_class);
        return record ? &record->flat_methods : nullptr;
    }
    // Accepts registrations again. Only with no other thread using the table (cleanup does it; tests
    // that seal do it too).
    static void unseal();

    // Changes when cleanup empties the table; a class whose registration is of another epoch
    // registers again.
    static uint32_t get_registration_epoch() { return registration_epoch.load(std::memory_order_acquire); }

    // -- Methods ----------------------------------------------------------------------------------------

    // Files p_bind under p_name (a literal: it is kept, not copied) in the class named by the bind.
    // p_defaults holds p_default_count pointers to the defaults of the trailing arguments, in
    // declaration order. On failure (null bind, unregistered class, name already bound in that
    // class) the bind is deleted, the failure reported and null returned.
    static MethodBind *bind_methodfi(uint32_t p_flags, MethodBind *p_bind, const char *p_name,
                                     const Variant **p_defaults, int p_default_count);

    // Binds p_method under p_name (a literal), with the defaults of its trailing arguments in
    // declaration order.
    template <class M, class... D>
    static MethodBind *bind_method(const char *p_name, M p_method, const D &...p_defaults) {
        MethodBind *bind = make_method_bind(p_method);
        if constexpr (sizeof...(D) == 0) {
            return bind_methodfi(METHOD_FLAGS_DEFAULT, bind, p_name, nullptr, 0);
        } else {
            const Variant defaults[] = {Variant(p_defaults)...};
            const Variant *pointers[sizeof...(D)];
            for (size_t i = 0; i < sizeof...(D); i++) {
                pointers[i] = &defaults[i];
            }
            return bind_methodfi(METHOD_FLAGS_DEFAULT, bind, p_name, pointers, (int)sizeof...(D));
        }
    }

    // Binds a method that takes any number of Variants, described by p_info (result and leading
    // arguments). With p_return_nil_is_variant a Nil result means any value. Null on failure.
    template <class T>
    static MethodBind *bind_vararg_method(uint32_t p_flags, const StringName &p_name,
                                          Variant (T::*p_method)(const Variant **, int, Variant::CallError &),
                                          const MethodInfo &p_info = MethodInfo(),
                                          const Vector<Variant> &p_default_args = Vector<Variant>(),
                                          bool p_return_nil_is_variant = true) {
        GLOBAL_LOCK_FUNCTION;
        MethodBindVarArg<T> *bind = memnew(MethodBindVarArg<T>);
        if (!bind) {
            return nullptr; // reported by the allocator
        }
        bind->set_method(p_method);
        bind->set_method_info(p_info, p_return_nil_is_variant);
        bind->set_name(p_name);
        bind->set_default_arguments(p_default_args);
        bind->set_hint_flags(p_flags);

        const String instance_type = bind->get_instance_class();
        const BindOutcome outcome = _file_bind(StringName(instance_type), p_name, bind);
        if (outcome == BIND_FILED) {
            return bind;
        }
        memdelete(bind);
        ERR_FAIL_COND_V_MSG(outcome == BIND_SEALED, nullptr, _sealed_message("bind method '" + String(p_name) + "'"));
        if (outcome == BIND_NO_CLASS) {
            _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!type\" is true. Returned: nullptr");
            return nullptr;
        }
        ERR_FAIL_V_MSG(nullptr, "Method already bound: " + instance_type + "::" + String(p_name) + ".");
    }

    // The bind of p_method in p_class or its nearest ancestor that has one; null when none.
    static _FORCE_INLINE_ MethodBind *get_method(const StringName &p_class, const StringName &p_method) {
        if (likely(is_sealed())) {
            const ClassRecord *record = sealed_records.get(p_class);
            return record ? record->flat_methods.get(p_method) : nullptr;
        }
        return _get_method_unsealed(p_class, p_method);
    }
    static MethodBind *_get_method_unsealed(const StringName &p_class, const StringName &p_method);
    // Replaces the hint flags of a method bound in p_class itself.
    static void set_method_flags(const StringName &p_class, const StringName &p_method, uint32_t p_flags);
    // Whether p_class (or, unless p_no_inheritance, an ancestor) binds p_method.
    static bool has_method(const StringName &p_class, const StringName &p_method, bool p_no_inheritance = false);
    // Descriptions of the bound methods, class by class up the chain; disabled classes give none.
    static void get_method_list(const StringName &p_class, List<MethodInfo> *p_methods, bool p_no_inheritance = false);
    // Checks that the class exists; script-overridable methods are not recorded.
    static void add_virtual_method(const StringName &p_class, const MethodInfo &p_method, bool p_virtual = true);
    // Checks that the class exists; adds nothing.
    static void get_virtual_methods(const StringName &p_class, List<MethodInfo> *p_methods,
                                    bool p_no_inheritance = false);

    // -- Constants and enums ----------------------------------------------------------------------------

    // Binds p_name = p_value in p_class, listed under p_enum when it is not empty ("Class.Enum" files
    // under "Enum"). A name the class already binds is refused.
    static void bind_integer_constant(const StringName &p_class, const StringName &p_enum, const StringName &p_name,
                                      int p_value);
    // The constant's value from the class or its nearest ancestor; 0 and *p_success false when none.
    static int get_integer_constant(const StringName &p_class, const StringName &p_name, bool *p_success = nullptr);
    static void get_integer_constant_list(const StringName &p_class, List<String> *p_constants,
                                          bool p_no_inheritance = false);
    static bool has_enum(const StringName &p_class, const StringName &p_name, bool p_no_inheritance = false);
    // The enumeration names of the class, then of each ancestor (table order).
    static void get_enum_list(const StringName &p_class, List<StringName> *p_enums, bool p_no_inheritance = false);
    // The constants of enumeration p_enum in binding order; without p_no_inheritance the lists of
    // every class on the chain that declares it, the class's own first.
    static void get_enum_constants(const StringName &p_class, const StringName &p_enum, List<StringName> *p_constants,
                                   bool p_no_inheritance = false);
    // The enumeration that lists constant p_name, searching the class, then its ancestors; empty
    // when none does.
    static StringName get_integer_constant_enum(const StringName &p_class, const StringName &p_name,
                                                bool p_no_inheritance = false);
    // Categories are not kept: the empty name; an unregistered class is reported.
    static StringName get_category(const StringName &p_node);

    // -- Signals ----------------------------------------------------------------------------------------

    // Declares a signal of p_class; a later one of the same name replaces it.
    static void add_signal(const StringName &p_class, const MethodInfo &p_signal);
    static bool has_signal(const StringName &p_class, const StringName &p_signal);
    // Copies the signal's description into *r_signal when found (r_signal may be null).
    static bool get_signal(const StringName &p_class, const StringName &p_signal, MethodInfo *r_signal);
    // Appends the signals level by level from p_class up; each level in table order.
    static void get_signal_list(const StringName &p_class, List<MethodInfo> *p_signals, bool p_no_inheritance = false);

    // -- Properties -------------------------------------------------------------------------------------

    // Adds a property set by p_setter and read by p_getter (either may be empty), which take p_index
    // as their first argument when it is not negative. Their binds are looked up now, up the chain,
    // and called directly later.
    static void add_property(const StringName &p_class, const PropertyInfo &p_info, const StringName &p_setter,
                             const StringName &p_getter, int p_index = -1);
    // Appends a group marker: the properties after it whose names start with p_prefix.
    static void add_property_group(const StringName &p_class, const String &p_name, const String &p_prefix = "");
    // Appends copies of the registered entries of p_class, then its ancestors' unless
    // p_no_inheritance. With a validator each copy goes through its _validate_property first (after
    // the lock is released). An unregistered class appends nothing.
    static void get_property_list(const StringName &p_class, List<PropertyInfo> *p_list, bool p_no_inheritance = false,
                                  const Object *p_validator = nullptr);

    // Sets a registered property of the object through its setter. False when the class chain has no
    // such property; otherwise true, with *r_valid (may be null) telling whether the setter ran.
    static bool set_property(Object *p_object, const StringName &p_property, const Variant &p_value,
                             bool *r_valid = nullptr);
    // Reads a registered property through its getter, or a constant of that name. False when
    // neither exists. A property without getter answers true and leaves r_value alone.
    static bool get_property(Object *p_object, const StringName &p_property, Variant &r_value);
    static Variant::Type get_property_type(const StringName &p_class, const StringName &p_property,
                                           bool *r_is_valid = nullptr);
    static StringName get_property_getter(const StringName &p_class, const StringName &p_property);

    static void set_property_default(const StringName &p_class, const StringName &p_property, const Variant &p_value);
    // The value a new object of the class has for the property. The first query of a class reads every
    // stored or edited property of a temporary instance (when the class can be instanced); values set
    // with set_property_default stay as they are.
    static Variant get_property_default(const StringName &p_class, const StringName &p_property,
                                        bool *r_valid = nullptr);

    // -- Resources --------------------------------------------------------------------------------------

    // Files of extension p_extension load as p_class; the first class recorded for an extension stays.
    static void add_resource_base_extension(const StringName &p_extension, const StringName &p_class);
    // Every recorded extension, in table order.
    static void get_resource_base_extensions(List<String> *p_extensions);
    // The extensions recorded for p_class or one of its ancestors, in table order.
    static void get_extensions_for_type(const StringName &p_class, List<String> *p_extensions);
    // The extensions whose class is p_class, an ancestor of it, or one of its descendants.
    static void get_extensions_related_to_type(const StringName &p_class, List<String> *p_extensions);

    // Destroys every bind and record, and forgets aliases, extensions and property defaults. Once, at
    // shut-down, before the name table closes, with no other thread using the table.
    static void cleanup();
};

#endif // VEXEL_CLASS_DB_H
