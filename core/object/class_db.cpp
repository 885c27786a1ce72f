/*
 * Keeps the run-time table of engine classes: records found by name and linked to their parents,
 * which lookups walk from a class towards its root. Start-up code registers a parent before its
 * children and a class before its methods, constants, signals and properties, with WriteScope
 * guarding each change. seal() then builds flat indexes and ends registration, after which
 * ReadScope takes no lock; unseal() and cleanup() open the table again. Property access copies the
 * accessors out of the table, releases the lock and only then calls into the object. Property
 * defaults stand apart, under their own mutex, and are worked out on first query from a temporary
 * instance.
 */
#include "core/object/class_db.h"

#include "core/os/mutex.h"

// Sections: static state; classes (registration, creation, parents, listings); methods; constants
// and enums; signals; properties; resource extensions; clean-up.

// -- Static state ------------------------------------------------------------------------------------

HashMap<StringName, ClassDB::ClassRecord> ClassDB::classes;
// Maps a class name to its replacement. The alias is consulted only when the class itself cannot
// serve, so a working class of the same name wins.
HashMap<StringName, StringName> ClassDB::class_aliases;
HashMap<StringName, StringName> ClassDB::resource_extension_bases;
// Guarded by defaults_mutex and not by class_lock, because it goes on changing after the table is
// sealed.
HashMap<StringName, HashMap<StringName, Variant>> ClassDB::property_defaults;
// Classes whose defaults have been worked out. An entry in property_defaults cannot tell this,
// since set_property_default creates one without filling in the rest.
Set<StringName> ClassDB::defaults_filled;
// Stamped on each record as it is registered, so it has to be set before the classes of a layer
// are added.
ClassDB::ApiKind ClassDB::registration_api = ClassDB::CLASS_API_ENGINE;
RWLock ClassDB::class_lock;
std::atomic<uint32_t> ClassDB::registration_epoch{1}; // 0 is "never registered" in initialize_class
std::atomic<bool> ClassDB::sealed{false};
// Counts changes from unsealed to sealed; calling seal() on a sealed table does not raise it.
std::atomic<uint32_t> ClassDB::seal_count{0};
// Holds pointers into classes, not copies. It is usable only while classes stays unchanged, which
// the seal ensures by refusing registrations.
ClassDB::SealedIndex<ClassDB::ClassRecord *> ClassDB::sealed_records;

// Guards a lookup: takes the read lock while registration is open and nothing once the table is
// sealed, when the records no longer change. Pointers into the records found under it should not
// be followed after it ends, which is why callers copy what they need.
class ClassDB::ReadScope {
    // The choice made at construction. The destructor goes by this and not by the current seal
    // state, so a seal that comes in between cannot unbalance the lock.
    bool locked;

public:
    ReadScope() : locked(!ClassDB::is_sealed()) {
        if (locked) {
            class_lock.read_lock();
        }
    }
    ~ReadScope() {
        if (locked) {
            class_lock.read_unlock();
        }
    }
    ReadScope(const ReadScope &) = delete;
    ReadScope &operator=(const ReadScope &) = delete;
};

// Guards a registration. The lock is held for the whole scope when the table is open; when it is
// sealed the lock is given back at once, and the caller must test accepted_registration() before
// it touches a record.
class ClassDB::WriteScope {
    bool accepted;

public:
    WriteScope() {
        class_lock.write_lock();
        // Relaxed order is enough here: seal() and unseal() change the flag under this same lock,
        // and the lock provides the ordering.
        accepted = !sealed.load(std::memory_order_relaxed); // set only under this lock
        if (!accepted) {
            class_lock.write_unlock();
        }
    }
    ~WriteScope() {
        if (accepted) {
            class_lock.write_unlock();
        }
    }
    // False once the table is sealed: the lock is then not held, and nothing may be written.
    bool accepted_registration() const { return accepted; }
    WriteScope(const WriteScope &) = delete;
    WriteScope &operator=(const WriteScope &) = delete;
};

// Reports a check that was made under the lock, with the text of that check, once the lock is
// released: a reporter may take locks of its own.
#define REPORT_CHECK(m_condition_text, m_message)                                                                      \
    _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" m_condition_text "\" is true.", m_message)

// p_what is a verb phrase that completes the sentence: "add signal 'x'" gives "Cannot add signal
// 'x': the class table is sealed...".
String ClassDB::_sealed_message(const String &p_what) {
    return "Cannot " + p_what + ": the class table is sealed once start-up has registered every class. Register it "
           "in its layer's registration function.";
}

// Called by seal() with the write lock held. Flattens each class's chain into one method index, so
// that a lookup after the seal needs neither a lock nor a walk through the parents.
void ClassDB::_build_sealed_indexes() {
    sealed_records.reset(classes.size());
    for (const StringName *k = classes.next(nullptr); k; k = classes.next(k)) {
        ClassRecord *record = classes.getptr(*k);
        sealed_records.put(*k, record);
        // An upper bound, since an overridden name is counted at each level that has it: 3 methods
        // of its own and 5 in the parent give 8, even if one name is shared and only 7 are stored.
        uint32_t method_count = 0;
        for (const ClassRecord *level = record; level; level = level->parent_record) {
            method_count += level->method_map.size();
        }
        record->flat_methods.reset(method_count);
        // The class's own level first: put keeps the first bind of a name, as the walk up the chain
        // finds the nearest one. A name filed without a bind lets the walk go on to the parent.
        for (const ClassRecord *level = record; level; level = level->parent_record) {
            for (const StringName *m = level->method_map.next(nullptr); m; m = level->method_map.next(m)) {
                MethodBind *bind = level->method_map.get(*m);
                if (bind) {
                    record->flat_methods.put(*m, bind);
                }
            }
        }
    }
}

// Expects the sealed flag to be down already, so that new lookups no longer turn to the indexes
// being emptied. The binds themselves are untouched: the indexes only share them with the method
// maps.
void ClassDB::_drop_sealed_indexes() {
    sealed_records.clear();
    for (const StringName *k = classes.next(nullptr); k; k = classes.next(k)) {
        classes.get(*k).flat_methods.clear();
    }
}

// Ends registration. Calling it again on a sealed table changes nothing.
void ClassDB::seal() {
    class_lock.write_lock(); // lookups under way finish first
    if (!sealed.load(std::memory_order_relaxed)) {
        _build_sealed_indexes();
        seal_count.fetch_add(1, std::memory_order_relaxed);
        // Comes last, with release order: a thread that sees the flag through an acquiring load
        // also sees the finished indexes.
        sealed.store(true, std::memory_order_release);
    }
    class_lock.write_unlock();
}

// Opens the table for registration again. The write lock waits only for readers that hold the read
// lock; a lookup begun while sealed holds none, so no such lookup may be running on another thread
// when this is called.
void ClassDB::unseal() {
    class_lock.write_lock();
    // The flag goes down before the indexes do: lookups that start from here on take the read
    // lock, and so wait until the indexes are gone.
    sealed.store(false, std::memory_order_release);
    _drop_sealed_indexes();
    class_lock.write_unlock();
}

// -- Classes ---------------------------------------------------------------------------------------

void ClassDB::_add_class2(const StringName &p_class, const StringName &p_inherits) {
    const StringName &name = p_class;
    // The outcome is noted in these flags under the lock and reported after the scope ends,
    // because a reporter may take locks of its own. The same pattern recurs in the registration
    // functions below.
    bool accepted = false;
    bool duplicate = false;
    bool parent_missing = false;
    {
        WriteScope lock;
        accepted = lock.accepted_registration();
        // A second registration leaves the first record as it is. On a sealed table this stays
        // false, so only the seal is reported.
        duplicate = accepted && classes.has(name);
        if (accepted && !duplicate) {
            ClassRecord &ti = classes[name];
            ti.name = name;
            ti.inherits = p_inherits;
            ti.api_kind = registration_api;
            ti.parent_record = nullptr;
            // An empty parent name marks a root class, which has no link and is not an error.
            if (ti.inherits != StringName()) {
                // A missing parent leaves the record without a parent link.
                ti.parent_record = classes.getptr(ti.inherits);
                // The class stays registered even so. Its inherits name is kept, but walks along
                // parent_record end at this class, so it finds no inherited methods, signals or
                // properties.
                parent_missing = !ti.parent_record;
            }
        }
    }
    ERR_FAIL_COND_MSG(!accepted, _sealed_message("register class '" + String(name) + "'"));
    if (duplicate) {
        REPORT_CHECK("classes.has(name)", "Class '" + String(name) + "' already exists.");
        return;
    }
    if (parent_missing) {
        REPORT_CHECK("!classes.has(ti.inherits)", String());
    }
}

// Tells only whether the name has a record; a disabled class, or one that cannot be instantiated,
// counts as existing.
bool ClassDB::class_exists(const StringName &p_class) {
    ReadScope lock;
    return _find_record(p_class) != nullptr;
}

// Neither name has to be registered at this point, as the alias is resolved when it is used. A
// later alias for the same class replaces the earlier one.
void ClassDB::add_class_alias(const StringName &p_class, const StringName &p_replacement) {
    bool accepted = false;
    {
        WriteScope lock;
        accepted = lock.accepted_registration();
        if (accepted) {
            class_aliases[p_class] = p_replacement;
        }
    }
    ERR_FAIL_COND_MSG(!accepted, _sealed_message("add the class alias '" + String(p_class) + "'"));
}

namespace {
// What instance() and its siblings need of a record, copied under the lock so that they can report
// after releasing it.
struct ClassRecordSnapshot {
    bool disabled = false;
    Object *(*creation_func)() = nullptr;
};
} // namespace

// Makes an object of the class, or of its alias when the class is missing, disabled or has no
// creation function. The caller owns the result and destroys it with memdelete, as
// get_property_default does. Null is returned, with an error, when neither name can serve.
Object *ClassDB::instance(const StringName &p_class) {
    ClassRecordSnapshot snapshot;
    // Points at the local snapshot or is null when no record was found; it never points into the
    // table, so it can be read after the lock is released.
    const ClassRecordSnapshot *ti = nullptr;
    {
        ReadScope lock;
        const ClassRecord *record = _find_record(p_class);
        if (!record || record->disabled || !record->creation_func) {
            const StringName *alias = class_aliases.getptr(p_class);
            // The alias takes over completely: if its own class is missing, the lookup fails even
            // though the first name had a disabled record. Only one step is taken, so with A
            // aliased to B and B to C, asking for A tries B and stops there.
            if (alias) {
                record = _find_record(*alias);
            }
        }
        if (record) {
            snapshot.disabled = record->disabled;
            snapshot.creation_func = record->creation_func;
            ti = &snapshot;
        }
    }
    ERR_FAIL_COND_V_MSG(!ti, nullptr, "Cannot get class '" + String(p_class) + "'.");
    ERR_FAIL_COND_V_MSG(ti->disabled, nullptr, "Class '" + String(p_class) + "' is disabled.");
    ERR_FAIL_COND_V_MSG(!ti->creation_func, nullptr,
                        "Class '" + String(p_class) + "' or its base class cannot be instantiated.");
    // Unlocked: the new object's constructor may use the class table itself.
    return ti->creation_func();
}

// Judges the named class alone, without its alias: it can be false for a name that instance()
// would still serve through a replacement. An unknown class gives false and an error.
bool ClassDB::can_instance(const StringName &p_class) {
    ClassRecordSnapshot snapshot;
    const ClassRecordSnapshot *ti = nullptr;
    {
        ReadScope lock;
        const ClassRecord *record = classes.getptr(p_class);
        if (record) {
            snapshot.disabled = record->disabled;
            snapshot.creation_func = record->creation_func;
            ti = &snapshot;
        }
    }
    ERR_FAIL_COND_V_MSG(!ti, false, "Cannot get class '" + String(p_class) + "'.");
    return !ti->disabled && ti->creation_func != nullptr;
}

// Null stands both for an unknown class and for one without a creation function, and no error is
// reported. The disabled flag is not considered, unlike in instance().
ClassDB::CreationFunc ClassDB::get_creation_func(const StringName &p_class) {
    ReadScope lock;
    const ClassRecord *record = _find_record(p_class);
    return record ? record->creation_func : nullptr;
}

// Null for an unknown class, without an error.
void *ClassDB::get_class_marker(const StringName &p_class) {
    ReadScope lock;
    const ClassRecord *record = _find_record(p_class);
    return record ? record->class_marker : nullptr;
}

// Turns to the alias when the class is missing or has no creation function, but not when it is
// merely disabled. A disabled class that can be created thus reports false whatever its alias is.
bool ClassDB::is_class_enabled(const StringName &p_class) {
    ClassRecordSnapshot snapshot;
    const ClassRecordSnapshot *ti = nullptr;
    {
        ReadScope lock;
        const ClassRecord *record = classes.getptr(p_class);
        if (!record || !record->creation_func) {
            const StringName *alias = class_aliases.getptr(p_class);
            if (alias) {
                record = classes.getptr(*alias);
            }
        }
        if (record) {
            snapshot.disabled = record->disabled;
            ti = &snapshot;
        }
    }
    ERR_FAIL_COND_V_MSG(!ti, false, "Cannot get class '" + String(p_class) + "'.");
    return !ti->disabled;
}

// Switches one class on or off. Each record has its own flag, so derived classes stay as they are;
// and because the table must be open, the choice has to be made before seal().
void ClassDB::set_class_enabled(const StringName &p_class, bool p_enable) {
    bool accepted = false;
    bool found = false;
    {
        WriteScope lock;
        accepted = lock.accepted_registration();
        ClassRecord *record = accepted ? classes.getptr(p_class) : nullptr;
        found = record != nullptr;
        if (record) {
            record->disabled = !p_enable;
        }
    }
    ERR_FAIL_COND_MSG(!accepted, _sealed_message("enable or disable class '" + String(p_class) + "'"));
    if (!found) {
        REPORT_CHECK("!classes.has(p_class)", "Request for nonexistent class '" + String(p_class) + "'.");
    }
}

// The caller holds the lock, so nothing is reported here. An empty result means either a root
// class or an unknown one; r_missing, when given, tells the two apart.
StringName ClassDB::_get_parent_class(const StringName &p_class, StringName *r_missing) {
    const ClassRecord *ti = _find_record(p_class);
    if (!ti) {
        // Only the first missing name is kept, so a whole listing that shares one r_missing leads
        // to at most one report.
        if (r_missing && *r_missing == StringName()) {
            *r_missing = p_class; // reported by the caller, once the lock is released
        }
        return StringName();
    }
    // The name as registered, which is returned even if no class of that name exists.
    return ti->inherits;
}

// Call it after the lock is released; an empty name means nothing was missing. The report gives
// _get_parent_class as its function, whichever public call ran into the missing name.
void ClassDB::_report_missing_class(const StringName &p_missing) {
    if (p_missing != StringName()) {
        _err_print_error("_get_parent_class", __FILE__, __LINE__, "Condition \"!ti\" is true. Returned: StringName()",
                         "Cannot get class '" + String(p_missing) + "'.");
    }
}

StringName ClassDB::get_parent_class(const StringName &p_class) {
    StringName missing;
    StringName parent;
    {
        ReadScope lock;
        parent = _get_parent_class(p_class, &missing);
    }
    _report_missing_class(missing);
    return parent;
}

// Walks the chain by name, and a class counts as its own parent. With C deriving from B and B from
// A, asking about C and A compares C, then B, then A. Each name is compared before it is looked
// up, so an unregistered name still matches itself. An empty p_inherits is never matched, since
// the loop ends on the empty name.
bool ClassDB::_is_parent_class(const StringName &p_class, const StringName &p_inherits, StringName *r_missing) {
    StringName inherits = p_class;
    while (inherits != StringName()) {
        if (inherits == p_inherits) {
            return true;
        }
        inherits = _get_parent_class(inherits, r_missing);
    }
    return false;
}

bool ClassDB::is_parent_class(const StringName &p_class, const StringName &p_inherits) {
    StringName missing;
    bool is_parent = false;
    {
        ReadScope lock;
        is_parent = _is_parent_class(p_class, p_inherits, &missing);
    }
    _report_missing_class(missing);
    return is_parent;
}

// Appends the descendants at any depth, not just the direct children, and leaves out the class
// itself. The order is that of the table, not alphabetical.
void ClassDB::get_inheriters_from_class(const StringName &p_class, List<StringName> *p_classes) {
    StringName missing;
    {
        ReadScope lock;
        for (const StringName *k = classes.next(nullptr); k; k = classes.next(k)) {
            // The name test is needed because _is_parent_class counts a class as its own parent.
            if (*k != p_class && _is_parent_class(*k, p_class, &missing)) {
                p_classes->push_back(*k);
            }
        }
    }
    _report_missing_class(missing);
}

void ClassDB::get_class_list(List<StringName> *p_classes) {
    ReadScope lock;
    for (const StringName *k = classes.next(nullptr); k; k = classes.next(k)) {
        p_classes->push_back(*k);
    }
    // Sorts the whole list, including whatever the caller had already put into it.
    p_classes->sort();
}

// An unknown class gives CLASS_API_LATE together with an error, so the value alone does not prove
// that the class exists.
ClassDB::ApiKind ClassDB::get_api_kind(const StringName &p_class) {
    bool found = false;
    ApiKind kind = CLASS_API_LATE;
    {
        ReadScope lock;
        if (const ClassRecord *record = classes.getptr(p_class)) {
            found = true;
            kind = record->api_kind;
        }
    }
    ERR_FAIL_COND_V_MSG(!found, CLASS_API_LATE, "Cannot get class '" + String(p_class) + "'.");
    return kind;
}

uint64_t ClassDB::get_api_hash(ApiKind p_api) {
    (void)p_api;
    return 0;
}

// -- Methods ---------------------------------------------------------------------------------------

MethodBind *ClassDB::bind_methodfi(uint32_t p_flags, MethodBind *p_bind, const char *p_name, const Variant **p_defaults,
                                   int p_default_count) {
    // Takes over p_bind: it ends up either in the class's method map or deleted. Callers must go
    // on with the returned pointer, not with the one they passed in.
    const StringName mdname = _scs_create(p_name);

    ERR_FAIL_COND_V(!p_bind, nullptr);
    p_bind->set_name(mdname);

    // The defaults go in before the bind is filed: once filed, other threads may find it.
    _set_bind_defaults(p_bind, p_flags, p_defaults, p_default_count);

    // The class comes from the bind itself. The name is kept in a local because the messages below
    // need it after the bind has been deleted.
    const String instance_type = p_bind->get_instance_class();
    const BindOutcome outcome = _file_bind(StringName(instance_type), mdname, p_bind);
    if (outcome == BIND_FILED) {
        return p_bind;
    }
    // The bind was refused, so no table refers to it and it is deleted here, before the outcome is
    // reported.
    memdelete(p_bind);
    ERR_FAIL_COND_V_MSG(outcome == BIND_SEALED, nullptr, _sealed_message("bind method '" + String(mdname) + "'"));
    if (outcome == BIND_NO_CLASS) {
        ERR_FAIL_V_MSG(nullptr, "Couldn't bind method '" + String(mdname) + "' for instance '" + instance_type + "'.");
    }
    ERR_FAIL_V_MSG(nullptr, "Method already bound '" + instance_type + "::" + String(mdname) + "'.");
}

// Checks and files in one locked step, so two threads cannot both file the same name. It neither
// reports nor frees anything; bind_methodfi does both according to the outcome.
ClassDB::BindOutcome ClassDB::_file_bind(const StringName &p_class, const StringName &p_name, MethodBind *p_bind) {
    WriteScope lock;
    if (!lock.accepted_registration()) {
        return BIND_SEALED;
    }
    ClassRecord *type = classes.getptr(p_class);
    if (!type) {
        return BIND_NO_CLASS;
    }
    // Looks at this class's own map alone: a method with the same name as one in a parent is
    // accepted and hides it for this class and those below.
    if (type->method_map.has(p_name)) {
        return BIND_DUPLICATE;
    }
    type->method_map[p_name] = p_bind;
    return BIND_FILED;
}

// Fills in a bind that no other thread can see yet, so it needs no lock. With no defaults given,
// an empty list is set.
void ClassDB::_set_bind_defaults(MethodBind *p_bind, uint32_t p_flags, const Variant **p_defaults,
                                 int p_default_count) {
    // Stored last argument first, so that defaults line up with the trailing arguments.
    Vector<Variant> defaults;
    if (p_default_count > 0) {
        ERR_FAIL_COND(defaults.resize(p_default_count) != OK);
        for (int i = 0; i < p_default_count; i++) {
            // For arguments a, b, c with defaults 1 for b and 2 for c, p_defaults is {1, 2} and
            // the stored list becomes {2, 1}: index 0 belongs to the last argument, c.
            defaults.write[i] = *p_defaults[p_default_count - i - 1];
        }
    }
    p_bind->set_default_arguments(defaults);
    p_bind->set_hint_flags(p_flags);
}

// The caller holds the lock. The nearest class with a bind wins, and a name filed without a bind
// is passed over, the same rule by which _build_sealed_indexes fills flat_methods. An unknown
// class gives null without an error.
MethodBind *ClassDB::_get_method_locked(const StringName &p_class, const StringName &p_method) {
    for (const ClassRecord *type = classes.getptr(p_class); type; type = type->parent_record) {
        MethodBind *const *method = type->method_map.getptr(p_method);
        if (method && *method) {
            return *method;
        }
    }
    return nullptr;
}

// The returned bind can be used after the lock is released: a filed bind is neither replaced nor
// deleted until cleanup().
MethodBind *ClassDB::_get_method_unsealed(const StringName &p_class, const StringName &p_method) {
    ReadScope lock;
    return _get_method_locked(p_class, p_method);
}

// Replaces the hint flags of a method bound in this very class; an inherited method is reported as
// missing. The bind is changed in place, so everyone who holds it sees the new flags.
void ClassDB::set_method_flags(const StringName &p_class, const StringName &p_method, uint32_t p_flags) {
    bool accepted = false;
    const ClassRecord *check = nullptr;
    bool has = false;
    {
        WriteScope lock;
        accepted = lock.accepted_registration();
        ClassRecord *record = accepted ? classes.getptr(p_class) : nullptr;
        // Tested only against null after the scope ends; the record itself is not read again
        // without the lock.
        check = record;
        MethodBind **bind = record ? record->method_map.getptr(p_method) : nullptr;
        has = bind != nullptr;
        if (bind) {
            (*bind)->set_hint_flags(p_flags);
        }
    }
    ERR_FAIL_COND_MSG(!accepted, _sealed_message("change the flags of method '" + String(p_method) + "'"));
    if (!check) {
        REPORT_CHECK("!check", String());
    } else if (!has) {
        REPORT_CHECK("!check->method_map.has(p_method)", String());
    }
}

// Goes by the name alone: one filed without a bind counts here, although a method lookup would
// pass over it. With p_no_inheritance the search ends after the class's own level.
bool ClassDB::has_method(const StringName &p_class, const StringName &p_method, bool p_no_inheritance) {
    ReadScope lock;
    for (const ClassRecord *type = classes.getptr(p_class); type; type = type->parent_record) {
        if (type->method_map.has(p_method)) {
            return true;
        }
        if (p_no_inheritance) {
            break;
        }
    }
    return false;
}

// Appends descriptions from the class up to its root. A name that is overridden appears once for
// each level that binds it, the nearest first.
void ClassDB::get_method_list(const StringName &p_class, List<MethodInfo> *p_methods, bool p_no_inheritance) {
    ReadScope lock;
    for (const ClassRecord *type = classes.getptr(p_class); type; type = type->parent_record) {
        // A disabled level is left out, but its parents are still listed unless only the class's
        // own level was asked for.
        if (type->disabled) {
            if (p_no_inheritance) {
                break;
            }
            continue;
        }
        for (const StringName *k = type->method_map.next(nullptr); k; k = type->method_map.next(k)) {
            const MethodBind *m = type->method_map.get(*k);
            MethodInfo minfo;
            minfo.name = m->get_name();
            minfo.id = m->get_method_id();
            const int argument_count = m->get_argument_count();
            for (int i = 0; i < argument_count; i++) {
                minfo.arguments.push_back(m->get_argument_info(i));
            }
            // Index -1 stands for the return value; the arguments are numbered from 0.
            minfo.return_val = m->_gen_argument_type_info(-1);
            minfo.flags = m->get_hint_flags();
            // Const and vararg are properties of the bind itself, added here to whatever hint
            // flags were registered.
            if (m->is_const()) {
                minfo.flags |= METHOD_FLAG_CONST;
            }
            if (m->is_vararg()) {
                minfo.flags |= METHOD_FLAG_VARARG;
            }
            // In declaration order, for the arguments that have one.
            const Vector<Variant> &defaults = m->get_default_arguments();
            for (int i = 0; i < argument_count; i++) {
                // Undoes the reversed storage. With 3 arguments and stored defaults {2, 1}, i = 0
                // gives j = 2, which has no default; i = 1 gives j = 1 and the value 1; i = 2
                // gives j = 0 and the value 2. The result is {1, 2}.
                const int j = argument_count - i - 1;
                if (j >= 0 && j < defaults.size()) {
                    minfo.default_arguments.push_back(defaults[j]);
                }
            }
            p_methods->push_back(minfo);
        }
        if (p_no_inheritance) {
            break;
        }
    }
}

void ClassDB::add_virtual_method(const StringName &p_class, const MethodInfo &p_method, bool p_virtual) {
    (void)p_method;
    (void)p_virtual;
    if (!class_exists(p_class)) {
        REPORT_CHECK("!classes.has(p_class)", "Request for nonexistent class '" + String(p_class) + "'.");
    }
}

void ClassDB::get_virtual_methods(const StringName &p_class, List<MethodInfo> *p_methods, bool p_no_inheritance) {
    (void)p_methods;
    (void)p_no_inheritance;
    if (!class_exists(p_class)) {
        REPORT_CHECK("!classes.has(p_class)", "Request for nonexistent class '" + String(p_class) + "'.");
    }
}

Variant ClassDB::_call_by_name(Object *p_object, const StringName &p_method, const Variant **p_args, int p_arg_count,
                               Variant::CallError &r_error) {
    // Bound methods are the only ones objects have as long as no script is attached to them.
    MethodBind *method = get_method(p_object->get_class_name(), p_method);
    // The search starts at the object's actual class, so a method bound in a derived class is
    // found before one of the same name in its parent. p_object must not be null; both callers
    // have checked it.
    if (!method) {
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
        return Variant();
    }
    return method->call(p_object, p_args, p_arg_count, r_error);
}

// -- Constants and enums ---------------------------------------------------------------------------

void ClassDB::bind_integer_constant(const StringName &p_class, const StringName &p_enum, const StringName &p_name,
                                    int p_value) {
    // An empty p_enum is allowed: the constant is then filed on its own and belongs to no enum.
    String enum_name = p_enum;
    if (enum_name.find(".") != -1) {
        enum_name = enum_name.get_slicec('.', 1); // "Class.Enum" files under "Enum"
    }
    const StringName enum_key = enum_name;

    bool accepted = false;
    const ClassRecord *found = nullptr;
    bool duplicate = false;
    {
        WriteScope lock;
        accepted = lock.accepted_registration();
        ClassRecord *type = accepted ? classes.getptr(p_class) : nullptr;
        found = type;
        // Constants share one set of names per class, whichever enum they belong to. A parent may
        // already have the name: lookups then find the nearer value.
        duplicate = type && type->constant_map.has(p_name);
        if (type && !duplicate) {
            type->constant_map[p_name] = p_value;
            if (enum_key != StringName()) {
                // The list keeps the constants in the order in which they were bound, and the
                // first constant of an enum creates it.
                List<StringName> *constants = type->enum_map.getptr(enum_key);
                if (constants) {
                    constants->push_back(p_name);
                } else {
                    List<StringName> new_list;
                    new_list.push_back(p_name);
                    type->enum_map[enum_key] = new_list;
                }
            }
        }
    }
    ERR_FAIL_COND_MSG(!accepted, _sealed_message("bind constant '" + String(p_name) + "'"));
    const ClassRecord *type = found;
    ERR_FAIL_COND(!type);
    if (duplicate) {
        ERR_FAIL();
    }
}

// The nearest class that has the name decides. As 0 is also a valid constant, only p_success tells
// a missing name from a zero; it may be null when the caller does not care.
int ClassDB::get_integer_constant(const StringName &p_class, const StringName &p_name, bool *p_success) {
    ReadScope lock;
    for (const ClassRecord *type = classes.getptr(p_class); type; type = type->parent_record) {
        const int *constant = type->constant_map.getptr(p_name);
        if (constant) {
            if (p_success) {
                *p_success = true;
            }
            return *constant;
        }
    }
    if (p_success) {
        *p_success = false;
    }
    return 0;
}

// Names from the class come first, then those of its parents. A name bound at two levels is listed
// twice.
void ClassDB::get_integer_constant_list(const StringName &p_class, List<String> *p_constants, bool p_no_inheritance) {
    ReadScope lock;
    for (const ClassRecord *type = classes.getptr(p_class); type; type = type->parent_record) {
        for (const StringName *k = type->constant_map.next(nullptr); k; k = type->constant_map.next(k)) {
            p_constants->push_back(*k);
        }
        if (p_no_inheritance) {
            break;
        }
    }
}

bool ClassDB::has_enum(const StringName &p_class, const StringName &p_name, bool p_no_inheritance) {
    ReadScope lock;
    for (const ClassRecord *type = classes.getptr(p_class); type; type = type->parent_record) {
        if (type->enum_map.has(p_name)) {
            return true;
        }
        if (p_no_inheritance) {
            break;
        }
    }
    return false;
}

void ClassDB::get_enum_list(const StringName &p_class, List<StringName> *p_enums, bool p_no_inheritance) {
    // RWLockRead takes the lock whether or not the table is sealed, unlike ReadScope, so this must
    // not be called by code that already holds the write lock.
    RWLockRead lock(class_lock);
    for (const ClassRecord *type = classes.getptr(p_class); type; type = type->parent_record) {
        for (const StringName *k = type->enum_map.next(nullptr); k; k = type->enum_map.next(k)) {
            p_enums->push_back(*k);
        }
        if (p_no_inheritance) {
            break;
        }
    }
}

// When a parent has an enum of the same name, its constants are appended after the class's own,
// rather than being hidden by them.
void ClassDB::get_enum_constants(const StringName &p_class, const StringName &p_enum, List<StringName> *p_constants,
                                 bool p_no_inheritance) {
    RWLockRead lock(class_lock);
    for (const ClassRecord *type = classes.getptr(p_class); type; type = type->parent_record) {
        const List<StringName> *constants = type->enum_map.getptr(p_enum);
        if (constants) {
            for (const List<StringName>::Element *E = constants->front(); E; E = E->next()) {
                p_constants->push_back(E->get());
            }
        }
        if (p_no_inheritance) {
            break;
        }
    }
}

// Searches the enum lists for the constant. An empty result covers an unknown class, an unknown
// constant and a constant bound without an enum.
StringName ClassDB::get_integer_constant_enum(const StringName &p_class, const StringName &p_name,
                                              bool p_no_inheritance) {
    RWLockRead lock(class_lock);
    for (const ClassRecord *type = classes.getptr(p_class); type; type = type->parent_record) {
        // The order of the enums does not matter: bind_integer_constant refuses a second constant
        // of the same name in a class, so at most one of its enums holds it.
        for (const StringName *k = type->enum_map.next(nullptr); k; k = type->enum_map.next(k)) {
            const List<StringName> *constants = type->enum_map.getptr(*k);
            if (constants && constants->find(p_name)) {
                return *k;
            }
        }
        if (p_no_inheritance) {
            break;
        }
    }
    return StringName();
}

StringName ClassDB::get_category(const StringName &p_node) {
    RWLockRead lock(class_lock);
    ERR_FAIL_COND_V(!classes.has(p_node), StringName());
    return StringName();
}

// -- Signals ---------------------------------------------------------------------------------------

void ClassDB::add_signal(const StringName &p_class, const MethodInfo &p_signal) {
    const StringName name = p_signal.name;
    bool accepted = false;
    const ClassRecord *found = nullptr;
    {
        WriteScope lock;
        accepted = lock.accepted_registration();
        ClassRecord *type = accepted ? classes.getptr(p_class) : nullptr;
        found = type;
        if (type) {
            // Declaring a signal again in the same class replaces the earlier description.
            type->declared_signals[name] = p_signal;
        }
    }
    ERR_FAIL_COND_MSG(!accepted, _sealed_message("add signal '" + String(name) + "'"));
    const ClassRecord *type = found;
    ERR_FAIL_COND(!type);
}

bool ClassDB::has_signal(const StringName &p_class, const StringName &p_signal) {
    ReadScope lock;
    for (const ClassRecord *type = classes.getptr(p_class); type; type = type->parent_record) {
        if (type->declared_signals.has(p_signal)) {
            return true;
        }
    }
    return false;
}

// Gives the description from the nearest class that declares the signal. r_signal may be null for
// a plain test, and is left untouched when nothing is found.
bool ClassDB::get_signal(const StringName &p_class, const StringName &p_signal, MethodInfo *r_signal) {
    ReadScope lock;
    for (const ClassRecord *type = classes.getptr(p_class); type; type = type->parent_record) {
        const MethodInfo *signal = type->declared_signals.getptr(p_signal);
        if (signal) {
            if (r_signal) {
                *r_signal = *signal;
            }
            return true;
        }
    }
    return false;
}

// Appends the signals of the class and then those of its parents; a name declared at two levels
// appears twice. An unknown class is reported.
void ClassDB::get_signal_list(const StringName &p_class, List<MethodInfo> *p_signals, bool p_no_inheritance) {
    bool found = false;
    {
        ReadScope lock;
        const ClassRecord *type = classes.getptr(p_class);
        // Noted before the loop, which moves type up the chain and can leave it null for a known
        // class too.
        found = type != nullptr;
        for (; type; type = type->parent_record) {
            for (const StringName *k = type->declared_signals.next(nullptr); k; k = type->declared_signals.next(k)) {
                p_signals->push_back(type->declared_signals.get(*k));
            }
            if (p_no_inheritance) {
                break;
            }
        }
    }
    const bool type = found;
    ERR_FAIL_COND(!type);
}

// -- Properties ------------------------------------------------------------------------------------

void ClassDB::add_property(const StringName &p_class, const PropertyInfo &p_info, const StringName &p_setter,
                           const StringName &p_getter, int p_index) {
    // This check and the method lookups below may each take the lock themselves, so they have to
    // be finished before the WriteScope further down begins.
    const bool type = class_exists(p_class);
    ERR_FAIL_COND(!type);

    // The binds are resolved once, at registration, through the parents too. A method bound only
    // after its property leaves a null here, and each access then falls back to a search by name;
    // bind the methods first to avoid that.
    MethodBind *setter_bind = nullptr;
    if (p_setter != StringName()) {
        setter_bind = get_method(p_class, p_setter);
    }
    MethodBind *getter_bind = nullptr;
    if (p_getter != StringName()) {
        getter_bind = get_method(p_class, p_getter);
    }

    PropertyAccessors accessors;
    // A negative index means a plain property. From 0 up, the index is passed to the setter and
    // getter as their first argument, so several properties can share one pair.
    accessors.index = p_index;
    accessors.setter = p_setter;
    accessors.getter = p_getter;
    accessors.setter_bind = setter_bind;
    accessors.getter_bind = getter_bind;
    accessors.type = p_info.type;
    const StringName name = p_info.name;

    bool accepted = false;
    {
        WriteScope lock;
        accepted = lock.accepted_registration();
        // Found again under this lock: a registration in between may have moved the record.
        ClassRecord *record = accepted ? classes.getptr(p_class) : nullptr;
        if (record) {
            // The list keeps the order of registration, which listings follow, while the accessors
            // are keyed by name for access.
            record->property_list.push_back(p_info);
            record->property_accessors[name] = accessors;
        }
    }
    ERR_FAIL_COND_MSG(!accepted, _sealed_message("add property '" + String(name) + "'"));
}

void ClassDB::add_property_group(const StringName &p_class, const String &p_name, const String &p_prefix) {
    bool accepted = false;
    const ClassRecord *found = nullptr;
    {
        WriteScope lock;
        accepted = lock.accepted_registration();
        ClassRecord *record = accepted ? classes.getptr(p_class) : nullptr;
        found = record;
        if (record) {
            // A group is an entry in the same list, with its prefix stored as the hint string, so
            // its place among the properties is kept. It gets no accessors, so it cannot be read
            // or written as a property.
            record->property_list.push_back(
                PropertyInfo(Variant::NIL, p_name, PROPERTY_HINT_NONE, p_prefix, PROPERTY_USAGE_GROUP));
        }
    }
    ERR_FAIL_COND_MSG(!accepted, _sealed_message("add property group '" + p_name + "'"));
    const ClassRecord *type = found;
    ERR_FAIL_COND(!type);
}

// Appends the properties of the class, then those of its parents. p_validator may be null;
// otherwise it can alter each entry before the caller gets it. An unknown class adds nothing and
// is not reported.
void ClassDB::get_property_list(const StringName &p_class, List<PropertyInfo> *p_list, bool p_no_inheritance,
                                const Object *p_validator) {
    // A private copy, so what the validator changes affects this listing alone and not the table.
    List<PropertyInfo> found;
    {
        ReadScope lock;
        for (const ClassRecord *type = classes.getptr(p_class); type; type = type->parent_record) {
            for (const List<PropertyInfo>::Element *E = type->property_list.front(); E; E = E->next()) {
                found.push_back(E->get());
            }
            if (p_no_inheritance) {
                break;
            }
        }
    }
    // The validator is the object's own code: it runs with the lock released.
    for (List<PropertyInfo>::Element *E = found.front(); E; E = E->next()) {
        if (p_validator) {
            p_validator->_validate_property(E->get());
        }
        p_list->push_back(E->get());
    }
}

// The accessors of p_property in the class chain of p_class, copied (a setter or getter runs with
// the lock released), or the value of a constant of that name when r_constant is given.
bool ClassDB::_find_accessors(const StringName &p_class, const StringName &p_property, PropertyAccessors &r_accessors,
                              int *r_constant, bool &r_is_constant) {
    ReadScope lock;
    r_is_constant = false;
    for (const ClassRecord *type = classes.getptr(p_class); type; type = type->parent_record) {
        // Within one class a property comes before a constant of the same name, but a constant in
        // a nearer class comes before a property further up.
        const PropertyAccessors *psg = type->property_accessors.getptr(p_property);
        if (psg) {
            r_accessors = *psg;
            return true;
        }
        // get_property passes r_constant, set_property does not: constants can be read as
        // properties but never written.
        if (r_constant) {
            const int *constant = type->constant_map.getptr(p_property);
            if (constant) {
                *r_constant = *constant;
                r_is_constant = true;
                return true;
            }
        }
    }
    return false;
}

// The return value tells whether the property exists, and r_valid whether the write succeeded. A
// read-only property thus gives true with r_valid false; for an unknown property r_valid is not
// touched.
bool ClassDB::set_property(Object *p_object, const StringName &p_property, const Variant &p_value, bool *r_valid) {
    ERR_FAIL_NULL_V(p_object, false);
    PropertyAccessors accessors;
    bool is_constant = false;
    if (!_find_accessors(p_object->get_class_name(), p_property, accessors, nullptr, is_constant)) {
        return false;
    }
    const PropertyAccessors *psg = &accessors;
    if (psg->setter == StringName()) {
        if (r_valid) {
            *r_valid = false; // read-only
        }
        return true;
    }

    const Variant index = psg->index;
    const Variant *args[2] = {&index, &p_value};
    // With index 3 the setter is called with (3, value). With index -1 the array is entered one
    // place later, so the setter gets (value) alone.
    const Variant **call_args = psg->index >= 0 ? args : args + 1;
    const int argument_count = psg->index >= 0 ? 2 : 1;
    Variant::CallError ce;
    // The stored bind belongs to the class that registered the property, or to a parent of it. The
    // search by name, used when there is none, starts at the object's actual class instead.
    if (psg->setter_bind) {
        psg->setter_bind->call(p_object, call_args, argument_count, ce);
    } else {
        _call_by_name(p_object, psg->setter, call_args, argument_count, ce);
    }
    if (r_valid) {
        *r_valid = ce.error == Variant::CallError::CALL_OK;
    }
    return true;
}

// True means that the name was found as a property or constant. With false, r_value is left as it
// was.
bool ClassDB::get_property(Object *p_object, const StringName &p_property, Variant &r_value) {
    ERR_FAIL_NULL_V(p_object, false);
    PropertyAccessors accessors;
    int constant = 0;
    bool is_constant = false;
    if (!_find_accessors(p_object->get_class_name(), p_property, accessors, &constant, is_constant)) {
        return false;
    }
    if (is_constant) {
        r_value = constant;
        return true;
    }
    const PropertyAccessors *psg = &accessors;
    if (psg->getter == StringName()) {
        return true; // write-only: the value is left as it was
    }
    Variant::CallError ce;
    // An indexed getter is looked up by name at each read and takes the index as its only
    // argument; a plain getter uses the stored bind when there is one.
    if (psg->index >= 0) {
        const Variant index = psg->index;
        const Variant *args[1] = {&index};
        r_value = _call_by_name(p_object, psg->getter, args, 1, ce);
    } else if (psg->getter_bind) {
        r_value = psg->getter_bind->call(p_object, nullptr, 0, ce);
    } else {
        r_value = _call_by_name(p_object, psg->getter, nullptr, 0, ce);
    }
    return true;
}

// The type given at registration, not that of the current value. NIL is also the answer for an
// unknown property, so r_is_valid is what tells them apart.
Variant::Type ClassDB::get_property_type(const StringName &p_class, const StringName &p_property, bool *r_is_valid) {
    ReadScope lock;
    for (const ClassRecord *type = classes.getptr(p_class); type; type = type->parent_record) {
        const PropertyAccessors *psg = type->property_accessors.getptr(p_property);
        if (psg) {
            if (r_is_valid) {
                *r_is_valid = true;
            }
            return psg->type;
        }
    }
    if (r_is_valid) {
        *r_is_valid = false;
    }
    return Variant::NIL;
}

// Empty for an unknown property and for a write-only one alike, with no error. Constants are not
// considered.
StringName ClassDB::get_property_getter(const StringName &p_class, const StringName &p_property) {
    ReadScope lock;
    for (const ClassRecord *type = classes.getptr(p_class); type; type = type->parent_record) {
        const PropertyAccessors *psg = type->property_accessors.getptr(p_property);
        if (psg) {
            return psg->getter;
        }
    }
    return StringName();
}

namespace {
// The property defaults are filled on first query, from any thread and after the seal too: they
// have a lock of their own (recursive: filling one class makes an object, whose code may ask).
union DefaultsMutex {
    Mutex mutex;
    // Being constexpr, it allows the mutex to be initialised before any dynamic initialiser runs,
    // so code that runs during static start-up can already lock it.
    constexpr DefaultsMutex() : mutex() {}
    // A union does not destroy its members by itself, so with this empty body the mutex stays
    // usable while other static objects are being destroyed at exit.
    ~DefaultsMutex() {}
};
DefaultsMutex defaults_mutex;
} // namespace

// Does not mark the class as filled: a later query still works out the other defaults and keeps
// this one. Set after that query, it replaces the value worked out there.
void ClassDB::set_property_default(const StringName &p_class, const StringName &p_property, const Variant &p_value) {
    MutexLock lock(defaults_mutex.mutex);
    property_defaults[p_class][p_property] = p_value;
}

Variant ClassDB::get_property_default(const StringName &p_class, const StringName &p_property, bool *r_valid) {
    // Held across the calls below that take the class lock, which fixes the order: this mutex
    // first, then the class lock. Code holding the class lock must therefore not ask for a
    // default.
    MutexLock lock(defaults_mutex.mutex);
    if (!defaults_filled.has(p_class)) {
        HashMap<StringName, Variant> &defaults = property_defaults[p_class];
        // Testing first avoids the error that instance() would report for a class that is disabled
        // or has no creation function. Such a class keeps just the defaults that were set
        // explicitly.
        Object *c = can_instance(p_class) ? instance(p_class) : nullptr;
        if (c) {
            List<PropertyInfo> plist;
            c->_get_property_listv(&plist, false);
            for (const List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
                const PropertyInfo &pi = E->get();
                // Properties that are neither stored nor shown in the editor get no default, so a
                // query for one ends with r_valid false unless it was set explicitly.
                if (!(pi.usage & (PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR))) {
                    continue;
                }
                const StringName name = pi.name;
                if (defaults.has(name)) {
                    continue; // set explicitly: kept
                }
                Variant value;
                // What the fresh object returns is the default. If there is nothing to read, as
                // with a write-only property, value stays an empty Variant and is recorded as
                // such.
                get_property(c, name, value);
                defaults[name] = value;
            }
            memdelete(c);
        }
        // Marked even when no object could be made, so the attempt is made once per class and not
        // again at each query.
        defaults_filled.insert(p_class);
    }

    const HashMap<StringName, Variant> *defaults = property_defaults.getptr(p_class);
    const Variant *value = defaults ? defaults->getptr(p_property) : nullptr;
    if (r_valid) {
        *r_valid = value != nullptr;
    }
    // Returned as a copy, made while the mutex is still held.
    return value ? *value : Variant();
}

// -- Resource extensions ---------------------------------------------------------------------------

void ClassDB::add_resource_base_extension(const StringName &p_extension, const StringName &p_class) {
    bool accepted = false;
    {
        WriteScope lock;
        accepted = lock.accepted_registration();
        // The first class recorded for an extension stays.
        if (accepted && !resource_extension_bases.has(p_extension)) {
            resource_extension_bases[p_extension] = p_class;
        }
    }
    ERR_FAIL_COND_MSG(!accepted, _sealed_message("add the resource extension '" + String(p_extension) + "'"));
}

void ClassDB::get_resource_base_extensions(List<String> *p_extensions) {
    ReadScope lock;
    for (const StringName *k = resource_extension_bases.next(nullptr); k; k = resource_extension_bases.next(k)) {
        p_extensions->push_back(*k);
    }
}

// Lists the extensions whose base class is p_class or one of its parents. With T deriving from R,
// an extension filed under R is listed for T, but one filed under T is not listed for R.
void ClassDB::get_extensions_for_type(const StringName &p_class, List<String> *p_extensions) {
    StringName missing;
    {
        ReadScope lock;
        for (const StringName *k = resource_extension_bases.next(nullptr); k; k = resource_extension_bases.next(k)) {
            const StringName &base = resource_extension_bases.get(*k);
            if (_is_parent_class(p_class, base, &missing)) {
                p_extensions->push_back(*k);
            }
        }
    }
    _report_missing_class(missing);
}

void ClassDB::get_extensions_related_to_type(const StringName &p_class, List<String> *p_extensions) {
    StringName missing;
    {
        ReadScope lock;
        for (const StringName *k = resource_extension_bases.next(nullptr); k; k = resource_extension_bases.next(k)) {
            const StringName &base = resource_extension_bases.get(*k);
            // The test runs in both directions, so extensions of derived classes count too: with T
            // deriving from R, one filed under T is listed for R as well. An extension is a key of
            // the map, so it appears once even if both tests hold.
            if (_is_parent_class(p_class, base, &missing) || _is_parent_class(base, p_class, &missing)) {
                p_extensions->push_back(*k);
            }
        }
    }
    _report_missing_class(missing);
}

// -- Clean-up --------------------------------------------------------------------------------------

void ClassDB::cleanup() {
    // A new start-up registers again; the sealed indexes go before the records they point at.
    sealed.store(false, std::memory_order_release);
    // No lock is taken in this function, so it may run only when no other thread uses the table
    // any more.
    _drop_sealed_indexes();
    for (const StringName *k = classes.next(nullptr); k; k = classes.next(k)) {
        ClassRecord &ti = classes.get(*k);
        for (const StringName *m = ti.method_map.next(nullptr); m; m = ti.method_map.next(m)) {
            // The method maps own their binds. Each bind is filed under one class and is deleted
            // once, here; flat_methods held the same pointers, and the stored property accessors
            // may too, but neither owns them.
            memdelete(ti.method_map.get(*m));
        }
    }
    classes.clear();
    resource_extension_bases.clear();
    class_aliases.clear();
    // The defaults hold names and values too: none may outlive the name table.
    property_defaults.clear();
    // Has to go together with the values: a class still marked as filled would not be worked out
    // again after the next start-up, and its defaults would be missing.
    defaults_filled.clear();
    // An epoch value remembered from before this point no longer matches, which tells an earlier
    // registration from one made for the emptied table.
    registration_epoch.fetch_add(1, std::memory_order_acq_rel);
}
