// The registry of built-in methods, constructors and constants, the call road into it, and the
// method rows and thunks of String, NodePath, RID, Dictionary and Array.
//
// Sections:
//   1. The three tables (records, storage, registration functions)
//   2. Calls and queries (Variant::call, has_method, the method queries, describe_call_error)
//   3. Construction (Variant::construct, get_constructor_list)
//   4. Constants (lookup, listing, the constant rows)
//   5. String operations the method table needs beyond String's own
//   6. Thunks of String, NodePath, RID, Dictionary and Array
//   7. Method rows and start-up / shutdown
//
// The tables are written only by register_builtin_methods and unregister_builtin_methods, on the
// main thread while nothing else uses Variants; in between they are read without a lock.

#include "core/variant/variant_call.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <limits>

#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/error/error_macros.h"
#include "core/templates/list.h"
#include "core/templates/map.h"
#include "core/object/object.h"
#include "core/os/memory.h"
#include "core/io/resource.h"
#include "core/string/translation.h"

// -- 1. The three tables ---------------------------------------------------------------------------

namespace {

// A built-in method's record: the thunk and argument count that callers keeping a method read
// (Variant::BuiltinMethod), and the rest of its row.
struct BuiltinMethodRecord : Variant::BuiltinMethod {
    // The list lines up with the end of the argument list. With arg_count 3 and two defaults,
    // default_args[0] belongs to argument 1 and default_args[1] to argument 2, while argument 0
    // must be given by the caller.
    Vector<Variant> default_args;             // of the last default_args.size() arguments, in declaration order
    // Holds one entry for each declared argument, so its size equals arg_count. Calls do not check
    // it: the thunk converts whatever it is given, and the list serves the queries.
    Vector<Variant::Type> arg_types;          // NIL: an argument of any type
    Vector<StringName> arg_names;             // registration keeps no names: always empty
    Variant::Type return_type = Variant::NIL; // NIL for no result and for a result of any type
    bool _const = false;
    // Tells the two meanings of a NIL return_type apart. Array's clear and front both carry NIL,
    // but clear has returns false for no result and front has it true for a result of any type.
    bool returns = false;
};

// One way to build a type from arguments. arg_types and arg_names are filled side by side and
// arg_count is taken from their size, so an index below arg_count is valid in both.
struct BuiltinConstructorRecord {
    int32_t arg_count = 0;
    Vector<Variant::Type> arg_types;
    Vector<String> arg_names; // read by get_constructor_list only
    BuiltinConstructorThunk func = nullptr;
};

// The constants of one type, split by kind so that integers are kept as plain numbers. A name may
// stand in both maps; get_constant_value then answers from the integer map.
struct BuiltinConstantTable {
    Map<StringName, int32_t> value;             // the integer constants
    Map<StringName, Variant> variant_constants; // constants of any other type
};

typedef Map<StringName, BuiltinMethodRecord> BuiltinMethodMap;

// One entry per Variant::Type; null outside register_builtin_methods .. unregister_builtin_methods.
BuiltinMethodMap *builtin_method_tables = nullptr;
// A list and not a map, because constructors have no name of their own. Registration order
// matters: construct takes the first entry with the right number of arguments.
List<BuiltinConstructorRecord> *builtin_constructor_lists = nullptr;
BuiltinConstantTable *builtin_constant_tables = nullptr;
// Changes whenever the method tables are filled or freed: a method found before is then stale.
std::atomic<uint64_t> builtin_method_generation{0};

// The record of p_method on p_type, or null (also before start-up). p_type must be in range.
_FORCE_INLINE_ const BuiltinMethodRecord *find_method(Variant::Type p_type, const StringName &p_method) {
    // Queries made before start-up or after shutdown end here and look like an unknown method,
    // instead of reading through a null table pointer.
    if (unlikely(!builtin_method_tables)) {
        return nullptr;
    }
    // The result points into the table itself. Whoever keeps it beyond the current call has to
    // compare the generation counter before using it again.
    const BuiltinMethodMap::Element *E = builtin_method_tables[p_type].find(p_method);
    return E ? &E->value() : nullptr;
}

// Empty as a StringName is empty: no record, or a record holding no text.
bool is_empty_name(const StringName &p_name) {
    // The plain comparison comes first because it is the cheaper test; the text is only fetched
    // for a name that differs from the empty StringName.
    return p_name == StringName() || String(p_name).empty();
}

} // namespace

// Files one method under its type. p_defaults must not hold more values than there are named
// arguments, since call_record_with_defaults subtracts the one count from the other to find how
// many arguments are required.
void add_builtin_method(bool p_const, Variant::Type p_type, Variant::Type p_return, bool p_has_return,
                        const StringName &p_name, BuiltinMethodThunk p_func, const Vector<Variant> &p_defaults,
                        const DeclaredArgument &p_argtype1, const DeclaredArgument &p_argtype2,
                        const DeclaredArgument &p_argtype3, const DeclaredArgument &p_argtype4,
                        const DeclaredArgument &p_argtype5) {
    ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
    // The tables have to be allocated first, so this works only between the allocation in
    // register_builtin_methods and the freeing in unregister_builtin_methods.
    ERR_FAIL_COND(!builtin_method_tables);

    BuiltinMethodRecord record;
    record.func = p_func;
    record.default_args = p_defaults;
    record.return_type = p_return;
    record._const = p_const;
    record.returns = p_has_return;

    // The argument list ends at the first unnamed argument; later ones are not looked at.
    const DeclaredArgument *arguments[5] = {&p_argtype1, &p_argtype2, &p_argtype3, &p_argtype4, &p_argtype5};
    // A row that names only two arguments, such as String's substr with from and len, leaves the
    // loop at the third and ends up with arg_count 2.
    for (const DeclaredArgument *argument : arguments) {
        if (is_empty_name(argument->name)) {
            break;
        }
        record.arg_types.push_back(argument->type);
    }
    // Derived from the collected types and not passed in, so the count that the call path trusts
    // cannot disagree with the list that the queries return.
    record.arg_count = record.arg_types.size();

    // A later registration of the same name replaces the earlier one.
    builtin_method_tables[p_type][p_name] = record;
    // Relaxed order is enough because the counter publishes no other data: the tables are written
    // while nothing else uses Variants, and a reader only compares the number with one it saved.
    builtin_method_generation.fetch_add(1, std::memory_order_relaxed);
}

// Adds an overload for the type. Unlike a method, a second registration does not replace the
// first: both stay in the list, and with equal argument counts construct reaches only the earlier
// one.
void add_builtin_constructor(BuiltinConstructorThunk p_func, const Variant::Type p_type, const String &p_name1,
                             Variant::Type p_type1, const String &p_name2, Variant::Type p_type2, const String &p_name3,
                             Variant::Type p_type3, const String &p_name4, Variant::Type p_type4) {
    ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
    ERR_FAIL_COND(!builtin_constructor_lists);

    BuiltinConstructorRecord record;
    record.func = p_func;
    const String *names[4] = {&p_name1, &p_name2, &p_name3, &p_name4};
    const Variant::Type types[4] = {p_type1, p_type2, p_type3, p_type4};
    for (int i = 0; i < 4; i++) {
        // The name decides whether an argument exists, not its type, because NIL is a legitimate
        // type for an argument. Names after the first empty one are ignored.
        if (names[i]->empty()) {
            break;
        }
        record.arg_names.push_back(*names[i]);
        record.arg_types.push_back(types[i]);
    }
    record.arg_count = record.arg_types.size();
    builtin_constructor_lists[p_type].push_back(record);
}

// Stores a constant as a complete Variant, for values such as vectors and colours that the integer
// map cannot hold. Registering a name again overwrites its value.
void add_builtin_value_constant(Variant::Type p_type, const StringName &p_name, const Variant &p_value) {
    ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
    ERR_FAIL_COND(!builtin_constant_tables);
    builtin_constant_tables[p_type].variant_constants[p_name] = p_value;
}

void add_builtin_integer_constant(Variant::Type p_type, const StringName &p_name, int64_t p_value) {
    ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
    ERR_FAIL_COND(!builtin_constant_tables);
    // The map keeps 32 bits, so a constant has to fit in that range. get_constant_value widens it
    // to 64 bits again when it is read.
    builtin_constant_tables[p_type].value[p_name] = (int32_t)p_value;
}

// -- 2. Calls and queries ----------------------------------------------------------------------------

namespace {

// A call that leaves out declared arguments: the missing trailing ones come from the defaults, or
// the call fails with too few arguments. Allocates nothing: the completed list is a stack array
// and the defaults are passed by address from the record.
void call_record_with_defaults(const BuiltinMethodRecord *record, Variant &p_self, const Variant **p_args,
                               int p_argcount, Variant &r_ret, Variant::CallError &r_error) {
    r_error.error = Variant::CallError::CALL_OK;
    // The index of the first argument that may be left out. Array's slice declares four arguments
    // and has two defaults, so this is 2: begin and end are required, step and deep are optional.
    const int first_default = record->arg_count - record->default_args.size();
    if (p_argcount < first_default) {
        r_error.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
        // For this error the field carries the number of required arguments and not an index.
        // describe_call_error prints it as the expected count.
        r_error.argument = first_default;
        return;
    }
    // At most five declared arguments, so eight slots always suffice. One loop over the few slots:
    // a copy loop of its own would be turned into a memcpy call, dearer than the copy.
    const Variant *completed[8];
    // For a method without defaults this pointer is not used: first_default then equals arg_count,
    // so any call that leaves out an argument has already returned above.
    const Variant *defaults = record->default_args.ptr();
    for (int i = 0; i < record->arg_count; i++) {
        // With slice called as (0, 5, 2), entries 0 to 2 are the caller's pointers and entry 3
        // becomes defaults[3 - 2], which is deep = false. Only addresses are copied, so the thunk
        // must not keep them past the call.
        completed[i] = i < p_argcount ? p_args[i] : &defaults[i - first_default];
    }
    // The list is complete now, so the thunk can read each declared argument without knowing how
    // many the caller really passed.
    record->func(r_ret, p_self, completed);
}

// Runs a built-in method of p_self's own type into r_ret (Nil on entry), as call_builtin_method.
_FORCE_INLINE_ void call_record(const BuiltinMethodRecord *record, Variant &p_self, const Variant **p_args,
                                int p_argcount, Variant &r_ret, Variant::CallError &r_error) {
    // The common case: enough arguments were given, so the caller's own array goes straight to the
    // thunk and no list has to be assembled.
    if (likely(p_argcount >= record->arg_count)) {
        r_error.error = Variant::CallError::CALL_OK;
        record->func(r_ret, p_self, p_args); // arguments past the declared ones are ignored
        return;
    }
    call_record_with_defaults(record, p_self, p_args, p_argcount, r_ret, r_error);
}

// Looks the method up by name and runs it. For an unknown name only the error is set and r_ret
// keeps the value it came with.
_FORCE_INLINE_ void call_builtin(Variant &p_self, const StringName &p_method, const Variant **p_args, int p_argcount,
                                 Variant &r_ret, Variant::CallError &r_error) {
    // The table is chosen by the type p_self holds at this moment. The thunks depend on that,
    // because they read the payload as that type without checking it again.
    const BuiltinMethodRecord *record = find_method(p_self.get_type(), p_method);
    if (unlikely(!record)) {
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
        return;
    }
    call_record(record, p_self, p_args, p_argcount, r_ret, r_error);
}

} // namespace

// Lets a caller look a method up once and run it many times without another search by name. The
// pointer is good only as long as get_builtin_method_generation returns the same number as at the
// time of the lookup.
const Variant::BuiltinMethod *Variant::find_builtin_method(Type p_type, const StringName &p_method) {
    ERR_FAIL_INDEX_V(p_type, Variant::VARIANT_MAX, nullptr);
    return find_method(p_type, p_method);
}

// Meant to be stored beside a pointer from find_builtin_method. Only a difference has a meaning,
// not its size: start-up alone raises the counter once for each registered method.
uint64_t Variant::get_builtin_method_generation() {
    return builtin_method_generation.load(std::memory_order_relaxed);
}

// The slow half of a call through a kept method. The default values are in the derived record and
// not in BuiltinMethod, hence the cast back to the full record.
void Variant::_call_builtin_method_with_defaults(const BuiltinMethod *p_method, const Variant **p_args,
                                                 int p_argcount, Variant &r_ret, CallError &r_error) {
    // Every BuiltinMethod is a record of the tables: find_builtin_method hands out nothing else.
    call_record_with_defaults(static_cast<const BuiltinMethodRecord *>(p_method), *this, p_args, p_argcount, r_ret,
                              r_error);
}

// Runs a method and hands out its result only on success: after a failure *r_ret still has its
// earlier value. r_ret may be null when the caller does not want the result.
void Variant::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant *r_ret,
                   CallError &r_error) {
    // The result is built in a local and copied out at the end, so r_ret may point at this Variant
    // or at one of the arguments without being overwritten while the method still reads them.
    Variant ret;
    // Objects answer for themselves. Their methods depend on class and script, so the built-in
    // tables are not consulted for them.
    if (type == OBJECT) {
        Object *object = operator Object *();
        if (!object) {
            r_error.error = CallError::CALL_ERROR_INSTANCE_IS_NULL;
            return;
        }
        ret = object->call(p_method, p_args, p_argcount, r_error);
    } else {
        call_builtin(*this, p_method, p_args, p_argcount, ret, r_error);
    }
    if (r_error.error == CallError::CALL_OK && r_ret) {
        *r_ret = ret;
    }
}

// The same dispatch as the overload above, but the result is returned. A failed call gives Nil, so
// the caller has to read r_error to tell a failure from a method that returned Nil.
Variant Variant::call(const StringName &p_method, const Variant **p_args, int p_argcount, CallError &r_error) {
    Variant ret;
    if (type == OBJECT) {
        Object *object = operator Object *();
        if (!object) {
            r_error.error = CallError::CALL_ERROR_INSTANCE_IS_NULL;
            return ret;
        }
        ret = object->call(p_method, p_args, p_argcount, r_error);
        // An object's call may hand back a value together with an error. Dropping it keeps the
        // rule that a failed call gives Nil, as on the built-in path.
        if (r_error.error != CallError::CALL_OK) {
            ret = Variant();
        }
        return ret;
    }
    // A thunk only runs once dispatch succeeded, so a failed call leaves ret Nil.
    call_builtin(*this, p_method, p_args, p_argcount, ret, r_error);
    return ret;
}

// Follows the same split as call: an object is asked directly, other values through their type's
// table. A null object has no methods, so the answer is false and no error is reported.
bool Variant::has_method(const StringName &p_method) const {
    if (type == OBJECT) {
        Object *object = operator Object *();
        return object && object->has_method(p_method);
    }
    return find_method(type, p_method) != nullptr;
}

// An empty list has two meanings, an unknown method or a method without arguments. A caller that
// must know which of them it is needs another query, such as find_builtin_method.
Vector<Variant::Type> Variant::get_method_argument_types(Variant::Type p_type, const StringName &p_method) {
    ERR_FAIL_INDEX_V(p_type, Variant::VARIANT_MAX, Vector<Variant::Type>());
    const BuiltinMethodRecord *record = find_method(p_type, p_method);
    return record ? record->arg_types : Vector<Variant::Type>();
}

// NIL is returned for an unknown method, for a method without a result and for one whose result
// may have any type. r_has_return separates the last two, and is written only if the method
// exists, so set it before the call.
Variant::Type Variant::get_method_return_type(Variant::Type p_type, const StringName &p_method, bool *r_has_return) {
    ERR_FAIL_INDEX_V(p_type, Variant::VARIANT_MAX, Variant::NIL);
    const BuiltinMethodRecord *record = find_method(p_type, p_method);
    if (!record) {
        return Variant::NIL;
    }
    if (r_has_return) {
        *r_has_return = record->returns;
    }
    return record->return_type;
}

// Stricter than the neighbouring queries: an unknown method is reported as an error here, not only
// answered with an empty list. The values belong to the last arguments of the method.
Vector<Variant> Variant::get_method_default_arguments(Variant::Type p_type, const StringName &p_method) {
    ERR_FAIL_INDEX_V(p_type, Variant::VARIANT_MAX, Vector<Variant>());
    const BuiltinMethodRecord *E = find_method(p_type, p_method);
    ERR_FAIL_COND_V(!E, Vector<Variant>());
    return E->default_args;
}

// Returns the flag given at registration. An unknown method counts as not const, so false does not
// prove that the method exists.
bool Variant::is_method_const(Variant::Type p_type, const StringName &p_method) {
    ERR_FAIL_INDEX_V(p_type, Variant::VARIANT_MAX, false);
    const BuiltinMethodRecord *record = find_method(p_type, p_method);
    return record && record->_const;
}

// Appends the built-in methods of this value's type to p_list without clearing it. The order is
// that of the map and not that of registration.
void Variant::get_method_list(List<MethodInfo> *p_list) const {
    ERR_FAIL_NULL(p_list);
    if (!builtin_method_tables) {
        return;
    }
    const BuiltinMethodMap &table = builtin_method_tables[type];
    for (const BuiltinMethodMap::Element *E = table.front(); E; E = E->next()) {
        const BuiltinMethodRecord &record = E->value();
        MethodInfo info;
        info.name = E->key();
        info.return_val.type = record.return_type;
        // Without this flag a reader of the list would take NIL as no result. It is set for
        // Array's front, which can return anything, and not for Array's clear.
        if (record.returns && record.return_type == Variant::NIL) {
            info.return_val.usage |= PROPERTY_USAGE_NIL_IS_VARIANT;
        }
        if (record._const) {
            info.flags |= METHOD_FLAG_CONST;
        }
        for (int i = 0; i < record.arg_types.size(); i++) {
            // Argument names are dropped at registration, so placeholders made from the index
            // stand in for them: arg0, arg1 and so on.
            info.arguments.push_back(PropertyInfo(record.arg_types[i], "arg" + itos(i)));
        }
        info.default_arguments = record.default_args;
        p_list->push_back(info);
    }
}

// Turns a CallError into text for people. The meaning of p_error.argument depends on the kind of
// error: an index for an invalid argument, the required count for a wrong number of arguments.
String Variant::describe_call_error(Object *p_base, const StringName &p_method, const Variant **p_argptrs,
                                    int p_argcount, const CallError &p_error) {
    String message;
    switch (p_error.error) {
    case CallError::CALL_OK:
        return "Call OK";
    case CallError::CALL_ERROR_INVALID_METHOD:
        message = "Method not found.";
        break;
    case CallError::CALL_ERROR_INVALID_ARGUMENT: {
        // An index outside the given arguments is read as a missing argument, never past the array.
        const bool known =
            p_argptrs && p_error.argument >= 0 && p_error.argument < p_argcount && p_argptrs[p_error.argument];
        const String from = known ? Variant::get_type_name(p_argptrs[p_error.argument]->get_type())
                                  : String("[missing argptr, type unknown]");
        // The stored index starts at zero while the message counts from one, so argument 0 reads
        // as argument 1.
        message = "Cannot convert argument " + itos(p_error.argument + 1) + " from " + from + " to " +
                  Variant::get_type_name(p_error.expected) + ".";
    } break;
    case CallError::CALL_ERROR_TOO_MANY_ARGUMENTS:
    case CallError::CALL_ERROR_TOO_FEW_ARGUMENTS:
        // p_error.argument is used without the extra one here, because it already is a count. For
        // slice called with one argument the text reads: Method expected 2 arguments, but called
        // with 1.
        message = "Method expected " + itos(p_error.argument) + " arguments, but called with " + itos(p_argcount) + ".";
        break;
    case CallError::CALL_ERROR_INSTANCE_IS_NULL:
        message = "Instance is null";
        break;
    }

    // Without an object there is no class to name. The error is reported and the message comes
    // back with the method name alone.
    ERR_FAIL_NULL_V(p_base, "'" + String(p_method) + "': " + message);
    String class_name = p_base->get_class();
    const Resource *script = Object::cast_to<Resource>(p_base->get_script().operator Object *());
    if (script) {
        const String path = script->get_path();
        if (path.begins_with("res://") && path.find("::") == -1) { // a resource file, not a sub-resource
            class_name += "(" + path.get_file() + ")";
        }
    }
    return "'" + class_name + "::" + String(p_method) + "': " + message;
}

// -- 3. Construction -----------------------------------------------------------------------------------

namespace {

// The type's default value: what construct gives without arguments.
template <Variant::Type V, class T> Variant default_value() {
    // The choice is made at compile time and the branches not taken are not instantiated. NIL and
    // OBJECT therefore do not need a class that can be built as T().
    if constexpr (V == Variant::NIL) {
        return Variant();
    } else if constexpr (V == Variant::OBJECT) {
        // The cast selects the constructor for object pointers, so the result is a Variant made
        // from a null object and not the plain Nil of the branch above.
        return Variant((Object *)nullptr);
    } else {
        return Variant(T());
    }
}

// p_from as a value of the type, for construct with one argument: through the type's conversion.
template <Variant::Type V, class T> Variant converted_value(const Variant &p_from) {
    // Anything can become Nil, so the argument is simply dropped.
    if constexpr (V == Variant::NIL) {
        return Variant();
    } else if constexpr (V == Variant::OBJECT) {
        return Variant(p_from.operator Object *());
    } else if constexpr (V == Variant::COLOR) {
        // Text as an HTML colour; anything else as the 32-bit hex form of its unsigned reading.
        if (p_from.get_type() == Variant::STRING) {
            return Variant(Color::html(p_from.operator String()));
        }
        return Variant(Color::hex(p_from.operator unsigned int()));
    } else {
        // Calling the conversion operator by name fixes which conversion runs. A cast would leave
        // the choice to overload resolution among Variant's many conversions.
        return Variant(p_from.operator T());
    }
}

} // namespace

// Tries the cheapest way first: no argument gives the default value, one argument of the same type
// is copied, one other argument is converted, and only what is left goes to the registered
// constructors. Each failure returns Nil with r_error set.
Variant Variant::construct(const Variant::Type p_type, const Variant **p_args, int p_argcount, CallError &r_error,
                           bool p_strict) {
    // Set before the index check, because that check returns at once: a type outside the range
    // then already carries an error and does not look like a success.
    r_error.error = CallError::CALL_ERROR_INVALID_METHOD;
    ERR_FAIL_INDEX_V(p_type, VARIANT_MAX, Variant());

    // One entry per type, in the order of the list in core/variant/variant_types.h.
#define VEXEL_VARIANT_DEFAULT(m_type, m_class, m_name, m_storage) &default_value<m_type, m_class>,
#define VEXEL_VARIANT_CONVERTED(m_type, m_class, m_name, m_storage) &converted_value<m_type, m_class>,
    // Each table holds one instantiation per type, picked by index. A type added to the shared
    // list gets its default and its conversion here without a switch to extend.
    static Variant (*const defaults[VARIANT_MAX])() = {VEXEL_VARIANT_TYPES(VEXEL_VARIANT_DEFAULT)};
    static Variant (*const conversions[VARIANT_MAX])(const Variant &) = {VEXEL_VARIANT_TYPES(VEXEL_VARIANT_CONVERTED)};
#undef VEXEL_VARIANT_DEFAULT
#undef VEXEL_VARIANT_CONVERTED

    r_error.error = CallError::CALL_OK;
    if (p_argcount == 0) {
        return defaults[p_type]();
    }
    // Has to come before the conversion, which would take a value of the right type through its
    // conversion operator, and for Color would try to read an existing colour as a number.
    if (p_argcount == 1 && p_args[0]->type == p_type) {
        return *p_args[0];
    }
    // Without p_strict any single argument is converted, however poorly it fits, and the
    // constructor list is not reached. With p_strict an argument that can_convert refuses moves on
    // to the one-argument constructors below.
    if (p_argcount == 1 && (!p_strict || Variant::can_convert(p_args[0]->type, p_type))) {
        return conversions[p_type](*p_args[0]);
    }
    if (p_argcount < 0 || !builtin_constructor_lists) {
        r_error.error = CallError::CALL_ERROR_INVALID_METHOD;
        return Variant();
    }

    // Only the first constructor with this many arguments is tried.
    for (const List<BuiltinConstructorRecord>::Element *E = builtin_constructor_lists[p_type].front(); E;
         E = E->next()) {
        const BuiltinConstructorRecord &constructor = E->get();
        if (constructor.arg_count != p_argcount) {
            continue;
        }
        for (int i = 0; i < p_argcount; i++) {
            // Every argument is checked before func runs, so a mismatch stops the construction
            // before it begins. r_error names the first argument that does not fit, by its
            // zero-based index, and the type it should have had.
            if (!Variant::can_convert(p_args[i]->type, constructor.arg_types[i])) {
                r_error.error = CallError::CALL_ERROR_INVALID_ARGUMENT;
                r_error.argument = i;
                r_error.expected = constructor.arg_types[i];
                return Variant();
            }
        }
        Variant ret;
        constructor.func(ret, p_args);
        return ret;
    }
    // Reached when no constructor of the type takes this many arguments. A wrong argument type has
    // returned above with its own error.
    r_error.error = CallError::CALL_ERROR_INVALID_METHOD;
    return Variant();
}

// Lists what construct accepts, in two parts: the registered constructors, then one entry with a
// single argument called from for each other type that converts to p_type. Entries are appended to
// p_list.
void Variant::get_constructor_list(Variant::Type p_type, List<MethodInfo> *p_list) {
    ERR_FAIL_INDEX(p_type, VARIANT_MAX);
    ERR_FAIL_NULL(p_list);

    const String type_name = Variant::get_type_name(p_type);
    // Before start-up only this first part is missing; the conversions below do not need the
    // tables and are still listed.
    if (builtin_constructor_lists) {
        for (const List<BuiltinConstructorRecord>::Element *E = builtin_constructor_lists[p_type].front(); E;
             E = E->next()) {
            const BuiltinConstructorRecord &constructor = E->get();
            MethodInfo info(type_name);
            info.return_val.type = p_type;
            for (int i = 0; i < constructor.arg_count; i++) {
                info.arguments.push_back(PropertyInfo(constructor.arg_types[i], constructor.arg_names[i]));
            }
            p_list->push_back(info);
        }
    }

    for (int i = 0; i < VARIANT_MAX; i++) {
        // A value of the type itself is left out because construct merely copies it. The remaining
        // test is the one construct applies to a single argument under p_strict, so the list
        // matches the strict rules.
        if (i == p_type || !Variant::can_convert(Variant::Type(i), p_type)) {
            continue;
        }
        MethodInfo info(type_name);
        info.return_val.type = p_type;
        info.arguments.push_back(PropertyInfo(Variant::Type(i), "from"));
        p_list->push_back(info);
    }
}

// -- Members ------------------------------------------------------------------------------------------

void Variant::get_property_list(List<PropertyInfo> *p_list) const {
    ERR_FAIL_NULL(p_list);
    // A fixed member as seen from a script. The tables below are constant and shared by all values
    // of a type, since these members do not depend on what the value holds.
    struct Member {
        const char *name;
        Variant::Type type;
    };
    static const Member vector2[] = {{"x", REAL}, {"y", REAL}};
    static const Member rect2[] = {{"position", VECTOR2}, {"size", VECTOR2}, {"end", VECTOR2}};
    static const Member vector3[] = {{"x", REAL}, {"y", REAL}, {"z", REAL}};
    static const Member transform2d[] = {{"x", VECTOR2}, {"y", VECTOR2}, {"origin", VECTOR2}};
    static const Member plane[] = {{"normal", VECTOR3}, {"x", REAL}, {"y", REAL}, {"z", REAL}, {"d", REAL}};
    static const Member quat[] = {{"x", REAL}, {"y", REAL}, {"z", REAL}, {"w", REAL}};
    static const Member aabb[] = {{"position", VECTOR3}, {"size", VECTOR3}, {"end", VECTOR3}};
    static const Member basis[] = {{"x", VECTOR3}, {"y", VECTOR3}, {"z", VECTOR3}};
    static const Member transform[] = {{"basis", BASIS}, {"origin", VECTOR3}};
    static const Member color[] = {{"r", REAL},  {"g", REAL},  {"b", REAL},  {"a", REAL}, {"h", REAL}, {"s", REAL},
                                   {"v", REAL},  {"r8", INT},  {"g8", INT},  {"b8", INT}, {"a8", INT}};
    const Member *members = nullptr;
    int count = 0;
// The count comes from the size of the array, so a member added to a table is listed without
// another edit. This works only for real arrays, as a pointer would give a wrong size.
#define MEMBERS(m_type, m_table)                                                                                       \
    case m_type:                                                                                                       \
        members = m_table;                                                                                             \
        count = sizeof(m_table) / sizeof(m_table[0]);                                                                  \
        break;
    switch (type) {
        MEMBERS(VECTOR2, vector2)
        MEMBERS(RECT2, rect2)
        MEMBERS(VECTOR3, vector3)
        MEMBERS(TRANSFORM2D, transform2d)
        MEMBERS(PLANE, plane)
        MEMBERS(QUAT, quat)
        MEMBERS(AABB, aabb)
        MEMBERS(BASIS, basis)
        MEMBERS(TRANSFORM, transform)
        MEMBERS(COLOR, color)
    case OBJECT: {
        const Object *object = operator Object *();
        // A null object contributes nothing, and the list stays as the caller passed it.
        if (object) {
            object->get_property_list(p_list);
        }
        return;
    }
    case DICTIONARY: {
        const Dictionary dictionary = operator Dictionary();
        const Array keys = dictionary.keys();
        for (int i = 0; i < keys.size(); i++) {
            // Only keys that are Strings can serve as property names, so a dictionary with the
            // keys "hp" and 3 lists just hp.
            if (keys[i].get_type() == STRING) {
                p_list->push_back(PropertyInfo(STRING, keys[i]));
            }
        }
        return;
    }
    default:
        return;
    }
#undef MEMBERS
    // Reached only by the types with a fixed table. Objects, dictionaries and types without
    // members have returned inside the switch.
    for (int i = 0; i < count; i++) {
        p_list->push_back(PropertyInfo(members[i].type, members[i].name));
    }
}

// -- 4. Constants ----------------------------------------------------------------------------------------

void Variant::get_constants_for_type(Variant::Type p_type, List<StringName> *p_constants) {
    ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
    ERR_FAIL_NULL(p_constants);
    if (!builtin_constant_tables) {
        return;
    }
    const BuiltinConstantTable &table = builtin_constant_tables[p_type];
    // Integer constants come first, then the others. A name registered in both maps would appear
    // twice, although a lookup by that name gives the integer.
    for (const Map<StringName, int32_t>::Element *E = table.value.front(); E; E = E->next()) {
        p_constants->push_back(E->key());
    }
    for (const Map<StringName, Variant>::Element *E = table.variant_constants.front(); E; E = E->next()) {
        p_constants->push_back(E->key());
    }
}

bool Variant::has_constant(Variant::Type p_type, const StringName &p_value) {
    ERR_FAIL_INDEX_V(p_type, Variant::VARIANT_MAX, false);
    if (!builtin_constant_tables) {
        return false;
    }
    const BuiltinConstantTable &table = builtin_constant_tables[p_type];
    return table.value.has(p_value) || table.variant_constants.has(p_value);
}

// An unknown name yields -1, which is also a possible constant, so only r_valid tells the two
// apart. It may be null if the caller already knows from has_constant that the name exists.
Variant Variant::get_constant_value(Variant::Type p_type, const StringName &p_value, bool *r_valid) {
    if (r_valid) {
        *r_valid = false;
    }
    ERR_FAIL_INDEX_V(p_type, Variant::VARIANT_MAX, 0);
    if (!builtin_constant_tables) {
        return -1;
    }
    const BuiltinConstantTable &table = builtin_constant_tables[p_type];

    // Integer constants win over Variant constants of the same name.
    const Map<StringName, int32_t>::Element *E = table.value.find(p_value);
    if (E) {
        if (r_valid) {
            *r_valid = true;
        }
        // The cast to 64 bits picks the integer constructor of Variant that matches the width a
        // script integer has.
        return (int64_t)E->value();
    }
    const Map<StringName, Variant>::Element *F = table.variant_constants.find(p_value);
    if (F) {
        if (r_valid) {
            *r_valid = true;
        }
        return F->value();
    }
    return -1;
}

namespace {

// Fills the constant tables, which must already exist. Integers go to one map and whole values to
// the other, through the two add functions.
void register_builtin_constants() {
    typedef Variant V;

    const Map<String, Color> &colors = Color::get_named_colors();
    // Each named colour becomes a constant of Color under its own name, so the list grows with the
    // colour table and needs no rows here.
    for (const Map<String, Color>::Element *E = colors.front(); E; E = E->next()) {
        add_builtin_value_constant(V::COLOR, StringName(E->key()), E->value());
    }

    const float inf = std::numeric_limits<float>::infinity();

    // The axis numbers are plain integers and therefore go into the integer map, unlike the
    // direction vectors below.
    add_builtin_integer_constant(V::VECTOR3, _scs_create("AXIS_X"), Vector3::AXIS_X);
    add_builtin_integer_constant(V::VECTOR3, _scs_create("AXIS_Y"), Vector3::AXIS_Y);
    add_builtin_integer_constant(V::VECTOR3, _scs_create("AXIS_Z"), Vector3::AXIS_Z);
    add_builtin_value_constant(V::VECTOR3, _scs_create("ZERO"), Vector3(0, 0, 0));
    add_builtin_value_constant(V::VECTOR3, _scs_create("ONE"), Vector3(1, 1, 1));
    add_builtin_value_constant(V::VECTOR3, _scs_create("INF"), Vector3(inf, inf, inf));
    add_builtin_value_constant(V::VECTOR3, _scs_create("LEFT"), Vector3(-1, 0, 0));
    add_builtin_value_constant(V::VECTOR3, _scs_create("RIGHT"), Vector3(1, 0, 0));
    add_builtin_value_constant(V::VECTOR3, _scs_create("UP"), Vector3(0, 1, 0));
    add_builtin_value_constant(V::VECTOR3, _scs_create("DOWN"), Vector3(0, -1, 0));
    // Forward is negative z because the axes are right-handed: with x to the right and y up,
    // positive z points towards the viewer.
    add_builtin_value_constant(V::VECTOR3, _scs_create("FORWARD"), Vector3(0, 0, -1));
    add_builtin_value_constant(V::VECTOR3, _scs_create("BACK"), Vector3(0, 0, 1));

    // Screen axes: y grows downwards, so UP and DOWN are the reverse of Vector3's.
    add_builtin_integer_constant(V::VECTOR2, _scs_create("AXIS_X"), Vector2::AXIS_X);
    add_builtin_integer_constant(V::VECTOR2, _scs_create("AXIS_Y"), Vector2::AXIS_Y);
    add_builtin_value_constant(V::VECTOR2, _scs_create("ZERO"), Vector2(0, 0));
    add_builtin_value_constant(V::VECTOR2, _scs_create("ONE"), Vector2(1, 1));
    add_builtin_value_constant(V::VECTOR2, _scs_create("INF"), Vector2(inf, inf));
    add_builtin_value_constant(V::VECTOR2, _scs_create("LEFT"), Vector2(-1, 0));
    add_builtin_value_constant(V::VECTOR2, _scs_create("RIGHT"), Vector2(1, 0));
    add_builtin_value_constant(V::VECTOR2, _scs_create("UP"), Vector2(0, -1));
    add_builtin_value_constant(V::VECTOR2, _scs_create("DOWN"), Vector2(0, 1));

    add_builtin_value_constant(V::TRANSFORM2D, _scs_create("IDENTITY"), Transform2D());
    // Negates x and leaves the origin at zero, so the point (3, 4) becomes (-3, 4). FLIP_Y does
    // the same for y and gives (3, -4).
    add_builtin_value_constant(V::TRANSFORM2D, _scs_create("FLIP_X"), Transform2D(-1, 0, 0, 1, 0, 0));
    add_builtin_value_constant(V::TRANSFORM2D, _scs_create("FLIP_Y"), Transform2D(1, 0, 0, -1, 0, 0));

    add_builtin_value_constant(V::TRANSFORM, _scs_create("IDENTITY"), Transform());
    // Nine numbers of the basis followed by three of the origin. The single -1 on the diagonal
    // mirrors one axis: (2, 3, 4) becomes (-2, 3, 4).
    add_builtin_value_constant(V::TRANSFORM, _scs_create("FLIP_X"), Transform(-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0));
    add_builtin_value_constant(V::TRANSFORM, _scs_create("FLIP_Y"), Transform(1, 0, 0, 0, -1, 0, 0, 0, 1, 0, 0, 0));
    add_builtin_value_constant(V::TRANSFORM, _scs_create("FLIP_Z"), Transform(1, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 0));

    add_builtin_value_constant(V::BASIS, _scs_create("IDENTITY"), Basis());
    add_builtin_value_constant(V::BASIS, _scs_create("FLIP_X"), Basis(-1, 0, 0, 0, 1, 0, 0, 0, 1));
    add_builtin_value_constant(V::BASIS, _scs_create("FLIP_Y"), Basis(1, 0, 0, 0, -1, 0, 0, 0, 1));
    add_builtin_value_constant(V::BASIS, _scs_create("FLIP_Z"), Basis(1, 0, 0, 0, 1, 0, 0, 0, -1));

    // Each plane is named after the two axes lying in it, and its normal is the remaining one: the
    // YZ plane faces along x. Distance 0 puts it through the origin.
    add_builtin_value_constant(V::PLANE, _scs_create("PLANE_YZ"), Plane(Vector3(1, 0, 0), 0));
    add_builtin_value_constant(V::PLANE, _scs_create("PLANE_XZ"), Plane(Vector3(0, 1, 0), 0));
    add_builtin_value_constant(V::PLANE, _scs_create("PLANE_XY"), Plane(Vector3(0, 0, 1), 0));

    add_builtin_value_constant(V::QUAT, _scs_create("IDENTITY"), Quat(0, 0, 0, 1));
}

// -- 5. String operations the method table needs beyond String's own ------------------------------------
// Free functions named as the methods, so their reports name them.

signed char casecmp_to(const String &p_self, const String &p_str) {
    // Both texts are walked up to their terminating zero, with no length involved. The result is
    // -1, 0 or 1 by the values of the characters, so B (66) comes before a (97).
    const CharType *a = p_self.c_str();
    const CharType *b = p_str.c_str();
    if (p_self.empty()) {
        return p_str.empty() ? 0 : -1;
    }
    if (p_str.empty()) {
        return 1;
    }
    while (true) {
        // The end of the texts is tested before the characters are compared, which makes a prefix
        // sort first: for abc against abcd the fourth step finds only the left text finished and
        // returns -1.
        if (*a == 0 && *b == 0) {
            return 0;
        }
        if (*a == 0) {
            return -1;
        }
        if (*b == 0) {
            return 1;
        }
        if (*a < *b) {
            return -1;
        }
        if (*a > *b) {
            return 1;
        }
        a++;
        b++;
    }
}

String repeat(const String &p_self, int p_count) {
    ERR_FAIL_COND_V_MSG(p_count < 0, "", "Parameter count should be a positive number.");
    // Widened to 64 bits so that the product below cannot wrap: two 32-bit factors always fit in
    // 64 bits.
    const int64_t length = p_self.length();
    if (p_count == 0 || length == 0) {
        return String();
    }
    // String lengths are 32-bit; a larger result is refused instead of wrapping the size.
    const int64_t total = length * (int64_t)p_count;
    // The limit itself is refused as well, because one more character is needed for the terminator
    // and total + 1 must still fit in an int.
    ERR_FAIL_COND_V_MSG(total >= std::numeric_limits<int32_t>::max(), "", "The repeated String would be too long.");

    String result;
    // The size includes the terminating zero. Repeating ab three times gives total 6 and a buffer
    // of 7 characters.
    ERR_FAIL_COND_V(result.resize((int)total + 1) != OK, "");
    CharType *dst = result.ptrw();
    const CharType *src = p_self.ptr();
    for (int64_t i = 0; i < p_count; i++) {
        // Copy i starts at i * length, so for ab repeated three times the pieces land at 0, 2 and
        // 4, and the terminator then goes to position 6.
        memcpy(dst + i * length, src, length * sizeof(CharType));
    }
    dst[total] = 0;
    return result;
}

// Values substituted for placeholders: an Array by index (or [key, value] pairs), a Dictionary by key.
String format(const String &p_self, const Variant &p_values, const String &p_placeholder) {
    // Replacements are applied one after another to the same text. Text inserted by an earlier
    // value is searched again for later placeholders: "{0}" formatted with ["{1}", "x"] first
    // becomes "{1}" and then "x".
    String text = p_self;
    if (p_values.get_type() == Variant::ARRAY) {
        const Array values = p_values;
        // An underscore in the placeholder marks the spot for a key or an index. Without one the
        // placeholders cannot be told apart, so the values are used up in order.
        const bool indexed = p_placeholder.find("_") != -1;
        for (int i = 0; i < values.size(); i++) {
            const Variant &value = values.get(i);
            // An inner array is taken as a [key, value] pair and not as a value to print. One of
            // another size is reported and skipped, and the remaining values are still applied.
            if (value.get_type() == Variant::ARRAY) {
                const Array pair = value;
                if (pair.size() != 2) {
                    ERR_PRINT("STRING.format Inner Array size != 2 ");
                    continue;
                }
                // With the placeholder "{_}" and the pair ["name", "hero"] the pattern is
                // "{name}", and each place where it occurs becomes hero.
                const String pattern = p_placeholder.replace("_", pair.get(0).operator String());
                text = text.replace(pattern, pair.get(1).operator String());
                continue;
            }
            if (indexed) {
                text = text.replace(p_placeholder.replace("_", itos(i)), value.operator String());
            } else {
                // Replaces only the first placeholder still in the text, so "? and ?" with the
                // placeholder "?" and the values [1, 2] turns into "1 and ?" and then "1 and 2".
                text = text.replace_first(p_placeholder, value.operator String());
            }
        }
        return text;
    }
    if (p_values.get_type() == Variant::DICTIONARY) {
        const Dictionary values = p_values;
        const Array keys = values.keys();
        for (int i = 0; i < keys.size(); i++) {
            const Variant &key = keys.get(i);
            const String pattern = p_placeholder.replace("_", key.operator String());
            text = text.replace(pattern, values.get(key, Variant()).operator String());
        }
        return text;
    }
    // Any other type cannot be matched to placeholders, so the error is printed and the text comes
    // back as it was.
    ERR_PRINT("Invalid type: use Array or Dictionary.");
    return text;
}

String lstrip(const String &p_self, const String &p_chars) {
    const int length = p_self.length();
    int begin = 0;
    // p_chars is a set of characters and not a prefix: stripping "xy" from "xxyab" moves begin to
    // 3 and leaves "ab". The length is tested first, so a text made only of such characters ends
    // the loop without reading past its end.
    while (begin < length && p_chars.find(String::chr(p_self[begin])) != -1) {
        begin++;
    }
    return begin == 0 ? p_self : p_self.substr(begin, length - begin);
}

// Lines holding nothing but their line feed stay empty.
String indent(const String &p_self, const String &p_prefix) {
    // Copies the text line by line and puts the prefix in front of each line that has content.
    // With two spaces as prefix, "a\n\nb" becomes "  a\n\n  b".
    String result;
    const int length = p_self.length();
    int line_start = 0;
    for (int i = 0; i < length; i++) {
        if (p_self[i] != '\n') {
            continue;
        }
        if (i == line_start) {
            result += (CharType)'\n';
        } else {
            // The + 1 takes the line feed along with its line, so it needs no separate append.
            result += p_prefix + p_self.substr(line_start, i - line_start + 1);
        }
        line_start = i + 1;
    }
    // Handles a last line without a line feed. If the text ends with one, line_start equals length
    // and no stray prefix is added at the end.
    if (line_start != length) {
        result += p_prefix + p_self.substr(line_start);
    }
    return result;
}

} // namespace

// The size in the largest binary unit it exceeds (1024 B stays "1024 B"): two decimals below 100
// units, one below 1024; decimals are cut, not rounded. The unit names are translated.
String humanize_size(uint64_t p_size) {
    static const char *const units[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    uint64_t divisor = 1;
    int unit = 0;
    // The unit test comes first and keeps the index inside the table. It also bounds the product:
    // the largest one computed is 1024 to the sixth, which is 2 to the 60th and fits in 64 bits.
    while (unit < 6 && divisor * 1024 < p_size) {
        divisor *= 1024;
        unit++;
    }
    // Bytes are whole, so they are printed without decimals and without going through floating
    // point.
    if (unit == 0) {
        return itos((int64_t)p_size) + " " + RTR(units[0]);
    }
    const double amount = (double)p_size / (double)divisor;
    const uint64_t whole = p_size / divisor;
    // The comparison in the loop is strict, so 1048576 stays in KiB with whole = 1024 and takes
    // the last case: 1024 KiB without decimals. 1536 gives whole = 1 and is written as 1.50 KiB.
    const int digits = whole < 100 ? 2 : (whole < 1024 ? 1 : 0);
    return String::num(amount).pad_decimals(digits) + " " + RTR(units[unit]);
}

namespace {

// Walks from one separator to the next and reads a number at the start of each piece. With "1,2.5"
// and a comma, the first piece is read at 0 and the second at 2, after which end equals length and
// the loop stops.
Vector<real_t> split_floats(const String &p_self, const String &p_splitter, bool p_allow_empty) {
    Vector<real_t> result;
    const int length = p_self.length();
    const CharType *text = p_self.c_str();
    int from = 0;
    while (true) {
        int end = p_self.find(p_splitter, from);
        if (end < 0) {
            end = length;
        }
        // An empty piece, as between two separators in a row, is counted as a value only when
        // p_allow_empty is set. Otherwise it leaves no trace in the result.
        if (p_allow_empty || end > from) {
            // The piece is not cut out first: the number is read from its first character up to
            // the first one that cannot belong to a number, such as a comma.
            result.push_back((real_t)built_in_strtod(text + from));
        }
        if (end == length) {
            break;
        }
        from = end + p_splitter.length();
    }
    return result;
}

bool is_valid_filename(const String &p_self) {
    const String stripped = p_self.strip_edges();
    // A name with white space at either end is refused and not trimmed, because the caller would
    // go on using the untrimmed text.
    if (p_self != stripped || stripped.empty()) {
        return false;
    }
    static const char *const forbidden[] = {":", "/", "\\", "?", "*", "\"", "|", "%", "<", ">"};
    for (const char *character : forbidden) {
        if (stripped.find(character) != -1) {
            return false;
        }
    }
    return true;
}

// Copies raw bytes into a new pool array. p_bytes may be null if p_count is zero, since the
// function returns before touching it.
PoolByteArray bytes_to_pool(const char *p_bytes, int p_count) {
    PoolByteArray result;
    if (p_count <= 0) {
        return result;
    }
    ERR_FAIL_COND_V(result.resize(p_count) != OK, PoolByteArray());
    PoolByteArray::Write w = result.write();
    // The array's memory is reachable only through this write access, so a failed access gives an
    // empty array instead of a copy to a null address.
    ERR_FAIL_COND_V(!w.ptr(), PoolByteArray());
    memcpy(w.ptr(), p_bytes, p_count);
    return result;
}

// -- 6. Thunks ----------------------------------------------------------------------------------------------
// Self is read as the type whose table chose the method; each argument through the Variant
// conversion to its declared type.

} // namespace

// Self's payload in place: the table that chose the method guarantees its type, and reading it
// without a copy keeps shared bodies' counts untouched on the call road.
struct _VariantCall {
    // Does not check the type. It may be used only where the type is already known, as in a thunk
    // reached through the table of that type.
    template <class T> static _FORCE_INLINE_ T &self(Variant &p_self) { return *p_self._as<T>(); }
    // Null tells the caller that the Variant holds something else and a conversion is needed.
    static _FORCE_INLINE_ const String *string_or_null(const Variant &p_value) {
        return p_value.get_type() == Variant::STRING ? p_value._as<String>() : nullptr;
    }
};

namespace {

// A String argument: the argument's own String when it holds one, read in place (a copy would
// change its text's count twice on every call), else its conversion, kept for the call. Lives
// until the end of the thunk's statement; no String method changes self through its argument.
class StringArgument {
    String converted; // empty unless the argument is no String
    const String *text;

public:
    explicit StringArgument(const Variant &p_value) : text(_VariantCall::string_or_null(p_value)) {
        if (unlikely(!text)) {
            // The converted text is stored in the object so that the reference handed out stays
            // valid while the method runs. A temporary would be gone by then.
            converted = p_value.operator String();
            text = &converted;
        }
    }
    // Copying is ruled out because text may point at this object's own converted member, and a
    // copy would still point into the object it came from.
    StringArgument(const StringArgument &) = delete;
    StringArgument &operator=(const StringArgument &) = delete;
    _FORCE_INLINE_ operator const String &() const { return *text; }
};

// An argument as its declared type.
template <class T> struct Argument {
    static _FORCE_INLINE_ T get(const Variant &p_value) { return p_value.operator T(); }
};
template <> struct Argument<String> {
    // Returned by value although copying is deleted: since C++17 the object is built directly in
    // the caller's expression, so it lives until the whole call has finished.
    static _FORCE_INLINE_ StringArgument get(const Variant &p_value) { return StringArgument(p_value); }
};

// This and ARG use the parameter names that THUNK declares, so they work only inside a thunk body.
#define SELF(m_type) _VariantCall::self<m_type>(p_self)

// The function name is put together from class and method. ROW pastes the same parts to find it,
// so a row whose thunk does not exist fails to compile.
#define THUNK(m_type, m_method)                                                                                        \
    void _call_##m_type##_##m_method(Variant &r_ret, Variant &p_self, const Variant **p_args)
// The index must be below the arg_count of the method's row. The call path guarantees entries only
// up to there, filling omitted ones from the defaults.
#define ARG(m_type, m_index) Argument<m_type>::get(*p_args[m_index])

// A method of the held value, its result stored as a Variant.
#define CALL_0(m_type, m_method)                                                                                       \
    THUNK(m_type, m_method) {                                                                                          \
        (void)p_args;                                                                                                  \
        r_ret = Variant(SELF(m_type).m_method());                                                                      \
    }
#define CALL_1(m_type, m_method, m_arg1)                                                                               \
    THUNK(m_type, m_method) {                                                                                          \
        r_ret = Variant(SELF(m_type).m_method(ARG(m_arg1, 0)));                                                        \
    }
// C++ does not fix the order in which the two arguments are converted, so neither conversion may
// rely on the other having run.
#define CALL_2(m_type, m_method, m_arg1, m_arg2)                                                                       \
    THUNK(m_type, m_method) {                                                                                          \
        r_ret = Variant(SELF(m_type).m_method(ARG(m_arg1, 0), ARG(m_arg2, 1)));                                        \
    }
#define CALL_3(m_type, m_method, m_arg1, m_arg2, m_arg3)                                                               \
    THUNK(m_type, m_method) {                                                                                          \
        r_ret = Variant(SELF(m_type).m_method(ARG(m_arg1, 0), ARG(m_arg2, 1), ARG(m_arg3, 2)));                        \
    }

// String ------------------------------------------------------------------------------------------------

THUNK(String, casecmp_to) {
    // Calls the free function of section 5, not a method of String. The result is a signed char,
    // and the cast makes it an ordinary integer for the Variant.
    r_ret = (int)casecmp_to(SELF(String), ARG(String, 0));
}
THUNK(String, nocasecmp_to) {
    r_ret = (int)SELF(String).nocasecmp_to(ARG(String, 0));
}
THUNK(String, naturalnocasecmp_to) {
    r_ret = (int)SELF(String).naturalnocasecmp_to(ARG(String, 0));
}
// Methods that can be called directly with converted arguments need no more than such a line.
// Those with a differing name, a result to convert or no result at all have a written body.
CALL_0(String, length)
CALL_2(String, substr, int, int)
CALL_2(String, get_slice, String, int)
CALL_2(String, find, String, int)
CALL_3(String, count, String, int, int)
CALL_3(String, countn, String, int, int)
THUNK(String, find_last) {
    // Passes no start position and leaves it to String's own default, so this is rfind without the
    // optional argument.
    r_ret = SELF(String).rfind(ARG(String, 0));
}
CALL_2(String, findn, String, int)
CALL_2(String, rfind, String, int)
CALL_2(String, rfindn, String, int)
CALL_1(String, match, String)
CALL_1(String, matchn, String)
CALL_1(String, begins_with, String)
CALL_1(String, ends_with, String)
CALL_1(String, is_subsequence_of, String)
CALL_1(String, is_subsequence_ofi, String)
CALL_0(String, bigrams)
CALL_1(String, similarity, String)
THUNK(String, format) {
    // The values are handed over as the Variant itself, because format decides by their type how
    // to read them.
    r_ret = format(SELF(String), *p_args[0], ARG(String, 1));
}
CALL_2(String, replace, String, String)
CALL_2(String, replacen, String, String)
THUNK(String, repeat) {
    r_ret = repeat(SELF(String), ARG(int, 0));
}
CALL_2(String, insert, int, String)
CALL_0(String, capitalize)
CALL_3(String, split, String, bool, int)
CALL_3(String, rsplit, String, bool, int)
THUNK(String, split_floats) {
    r_ret = split_floats(SELF(String), ARG(String, 0), ARG(bool, 1));
}
THUNK(String, join) {
    // The row declares a pool string array while join works on a Vector, so the conversion here
    // bridges the two.
    r_ret = SELF(String).join(ARG(Vector<String>, 0));
}
CALL_0(String, to_upper)
CALL_0(String, to_lower)
CALL_1(String, left, int)
CALL_1(String, right, int)
CALL_2(String, strip_edges, bool, bool)
CALL_0(String, strip_escapes)
THUNK(String, lstrip) {
    r_ret = lstrip(SELF(String), ARG(String, 0));
}
CALL_1(String, rstrip, String)
CALL_0(String, get_extension)
CALL_0(String, get_basename)
CALL_1(String, plus_file, String)
THUNK(String, ord_at) {
    r_ret = (int)SELF(String).ord_at(ARG(int, 0));
}
THUNK(String, indent) {
    r_ret = indent(SELF(String), ARG(String, 0));
}
CALL_0(String, dedent)
THUNK(String, erase) {
    (void)r_ret;
    // Changes the text held by the Variant in place. There is no result, so r_ret keeps the Nil it
    // came with.
    SELF(String).erase(ARG(int, 0), ARG(int, 1));
}
THUNK(String, hash) {
    (void)p_args;
    r_ret = (uint32_t)SELF(String).hash(); // zero-extended
}
CALL_0(String, md5_text)
CALL_0(String, sha1_text)
CALL_0(String, sha256_text)
CALL_0(String, md5_buffer)
CALL_0(String, sha1_buffer)
CALL_0(String, sha256_buffer)
CALL_0(String, empty)
THUNK(String, humanize_size) {
    (void)p_self;
    // The text the method is called on plays no part; only the argument is formatted.
    r_ret = humanize_size(ARG(uint64_t, 0));
}
CALL_0(String, is_abs_path)
CALL_0(String, simplify_path)
CALL_0(String, is_rel_path)
CALL_0(String, get_base_dir)
CALL_0(String, get_file)
CALL_0(String, xml_escape)
CALL_0(String, xml_unescape)
CALL_0(String, http_escape)
CALL_0(String, http_unescape)
CALL_0(String, c_escape)
CALL_0(String, c_unescape)
CALL_0(String, json_escape)
CALL_0(String, percent_encode)
CALL_0(String, percent_decode)
CALL_0(String, validate_node_name)
CALL_0(String, is_valid_identifier)
CALL_0(String, is_valid_integer)
CALL_0(String, is_valid_float)
CALL_1(String, is_valid_hex_number, bool)
THUNK(String, is_valid_html_color) {
    (void)p_args;
    r_ret = Color::html_is_valid(SELF(String));
}
CALL_0(String, is_valid_ip_address)
THUNK(String, is_valid_filename) {
    (void)p_args;
    r_ret = is_valid_filename(SELF(String));
}
THUNK(String, to_int) {
    (void)p_args;
    // Uses the 64-bit reading, since a script integer is that wide and a shorter one would cut
    // large numbers.
    r_ret = SELF(String).to_int64();
}
THUNK(String, to_float) {
    (void)p_args;
    r_ret = SELF(String).to_float();
}
THUNK(String, hex_to_int) {
    (void)p_args;
    r_ret = SELF(String).hex_to_int64(true);
}
CALL_1(String, pad_decimals, int)
CALL_1(String, pad_zeros, int)
CALL_1(String, trim_prefix, String)
CALL_1(String, trim_suffix, String)
THUNK(String, to_ascii) {
    (void)p_args;
    // Kept in a local variable because get_data points into it and must stay valid during the
    // copy. Its length leaves out the terminating zero, so the array holds only the text.
    const CharString bytes = SELF(String).ascii();
    r_ret = bytes_to_pool(bytes.get_data(), bytes.length());
}
THUNK(String, to_utf8) {
    (void)p_args;
    const CharString bytes = SELF(String).utf8();
    // The count is taken from the encoded bytes and not from the text, as one character outside
    // ASCII takes several bytes in UTF-8.
    r_ret = bytes_to_pool(bytes.get_data(), bytes.length());
}
THUNK(String, to_wchar) {
    (void)p_args;
    // The code units as stored: four bytes each, in the machine's byte order.
    const String &text = SELF(String);
    // Three characters give twelve bytes, without a terminator. For an empty text the count is 0
    // and bytes_to_pool does not read the pointer.
    r_ret = bytes_to_pool((const char *)text.ptr(), text.length() * (int)sizeof(CharType));
}

// NodePath ----------------------------------------------------------------------------------------------

CALL_0(NodePath, is_absolute)
CALL_0(NodePath, get_name_count)
THUNK(NodePath, get_name) {
    // Names are kept as StringName. The conversion makes the result a String, which is the type
    // the row declares.
    r_ret = String(SELF(NodePath).get_name(ARG(int, 0)));
}
CALL_0(NodePath, get_subname_count)
THUNK(NodePath, get_subname) {
    r_ret = String(SELF(NodePath).get_subname(ARG(int, 0)));
}
THUNK(NodePath, get_concatenated_subnames) {
    (void)p_args;
    r_ret = String(SELF(NodePath).get_concatenated_subnames());
}
CALL_0(NodePath, get_as_property_path)
CALL_0(NodePath, is_empty)

// RID ---------------------------------------------------------------------------------------------------

THUNK(RID, get_id) {
    (void)p_args;
    r_ret = (uint32_t)SELF(RID).get_id(); // zero-extended
}

// Dictionary --------------------------------------------------------------------------------------------
// Dictionary and Array handles share the body with self, so a change through them is self's.

CALL_0(Dictionary, size)
CALL_0(Dictionary, empty)
THUNK(Dictionary, clear) {
    (void)r_ret;
    (void)p_args;
    SELF(Dictionary).clear();
}
THUNK(Dictionary, merge) {
    (void)r_ret;
    SELF(Dictionary).merge(ARG(Dictionary, 0), ARG(bool, 1));
}
THUNK(Dictionary, has) {
    // A key is passed on as the Variant that was given, without conversion, so it is looked up
    // with its own type.
    r_ret = SELF(Dictionary).has(*p_args[0]);
}
THUNK(Dictionary, has_all) {
    const Dictionary &dictionary = SELF(Dictionary);
    // Holds a handle for the length of the loop, so the array is converted once and not again for
    // each key.
    const Array keys = ARG(Array, 0);
    for (int i = 0; i < keys.size(); i++) {
        if (!dictionary.has(keys.get(i))) {
            r_ret = false;
            return;
        }
    }
    // Reached when no key was missing, which includes an empty list of keys: has_all([]) is true.
    r_ret = true;
}
THUNK(Dictionary, erase) {
    // Gives back the dictionary's answer, unlike Array's erase, which is registered without a
    // result.
    r_ret = SELF(Dictionary).erase(*p_args[0]);
}
THUNK(Dictionary, hash) {
    (void)p_args;
    r_ret = (uint32_t)SELF(Dictionary).hash();
}
CALL_0(Dictionary, keys)
CALL_0(Dictionary, values)
CALL_1(Dictionary, duplicate, bool)
THUNK(Dictionary, get) {
    // The second argument is the value for a missing key. If the caller leaves it out, the row's
    // default supplies Nil, so p_args[1] is there in both cases.
    r_ret = SELF(Dictionary).get(*p_args[0], *p_args[1]);
}

// Array -------------------------------------------------------------------------------------------------

CALL_0(Array, size)
CALL_0(Array, empty)
THUNK(Array, clear) {
    (void)r_ret;
    (void)p_args;
    SELF(Array).clear();
}
THUNK(Array, hash) {
    (void)p_args;
    r_ret = (uint32_t)SELF(Array).hash();
}
THUNK(Array, push_back) {
    (void)r_ret;
    (void)SELF(Array).push_back(*p_args[0]); // reported by the array; the script method returns nothing
}
THUNK(Array, push_front) {
    (void)r_ret;
    SELF(Array).push_front(*p_args[0]);
}
THUNK(Array, fill) {
    (void)r_ret;
    SELF(Array).fill(*p_args[0]);
}
THUNK(Array, append) {
    (void)r_ret;
    (void)SELF(Array).push_back(*p_args[0]); // reported by the array; the script method returns nothing
}
THUNK(Array, append_array) {
    (void)r_ret;
    (void)SELF(Array).append_array(ARG(Vector<Variant>, 0)); // reported by the array; the script method returns nothing
}
THUNK(Array, resize) {
    (void)r_ret;
    (void)SELF(Array).resize(ARG(int, 0)); // reported by the array; the script method returns nothing
}
THUNK(Array, insert) {
    (void)r_ret;
    (void)SELF(Array).insert(ARG(int, 0), *p_args[1]); // reported by the array; the script method returns nothing
}
THUNK(Array, remove) {
    (void)r_ret;
    SELF(Array).remove(ARG(int, 0));
}
THUNK(Array, erase) {
    (void)r_ret;
    SELF(Array).erase(*p_args[0]);
}
THUNK(Array, front) {
    (void)p_args;
    r_ret = SELF(Array).front();
}
THUNK(Array, back) {
    (void)p_args;
    r_ret = SELF(Array).back();
}
THUNK(Array, find) {
    // The value searched for goes through unconverted, while the start index is read as an
    // integer.
    r_ret = SELF(Array).find(*p_args[0], ARG(int, 1));
}
THUNK(Array, rfind) {
    r_ret = SELF(Array).rfind(*p_args[0], ARG(int, 1));
}
THUNK(Array, find_last) {
    // Starts at -1, the same value that the row of rfind gives as its default, so both methods
    // give the same result when rfind gets only one argument.
    r_ret = SELF(Array).rfind(*p_args[0], -1);
}
THUNK(Array, count) {
    r_ret = SELF(Array).count(*p_args[0]);
}
THUNK(Array, has) {
    r_ret = SELF(Array).has(*p_args[0]);
}
THUNK(Array, pop_back) {
    (void)p_args;
    // Both changes the array and returns a value, which is why its row is written with ROW: FUNC
    // would mark it const and PROC would drop the result.
    r_ret = SELF(Array).pop_back();
}
THUNK(Array, pop_front) {
    (void)p_args;
    r_ret = SELF(Array).pop_front();
}
THUNK(Array, pop_at) {
    r_ret = SELF(Array).pop_at(ARG(int, 0));
}
THUNK(Array, sort) {
    (void)r_ret;
    (void)p_args;
    SELF(Array).sort();
}
THUNK(Array, sort_custom) {
    (void)r_ret;
    // The row declares the method name as STRING, and it is converted to a StringName here because
    // that is what the array takes.
    SELF(Array).sort_custom(ARG(Object *, 0), ARG(StringName, 1));
}
THUNK(Array, shuffle) {
    (void)r_ret;
    (void)p_args;
    SELF(Array).shuffle();
}
THUNK(Array, bsearch) {
    r_ret = SELF(Array).bsearch(*p_args[0], ARG(bool, 1));
}
THUNK(Array, bsearch_custom) {
    r_ret = SELF(Array).bsearch_custom(*p_args[0], ARG(Object *, 1), ARG(StringName, 2), ARG(bool, 3));
}
THUNK(Array, invert) {
    (void)r_ret;
    (void)p_args;
    SELF(Array).invert();
}
CALL_1(Array, duplicate, bool)
THUNK(Array, slice) {
    r_ret = SELF(Array).slice(ARG(int, 0), ARG(int, 1), ARG(int, 2), ARG(bool, 3));
}
CALL_0(Array, max)
CALL_0(Array, min)

#undef SELF
#undef CALL_0
#undef CALL_1
#undef CALL_2
#undef CALL_3

// -- 7. Method rows and start-up / shutdown ---------------------------------------------------------------

typedef DeclaredArgument Arg;
typedef Variant V;

// Makes one argument of a row. The name matters mostly by not being empty: add_builtin_method ends
// the list at the first empty name and does not store the others.
Arg arg(const char *p_name, Variant::Type p_type) {
    return Arg(_scs_create(p_name), p_type);
}

// One row: const flag, result (m_returns false: none), the defaults and up to four arguments.
#define ROW(m_const, m_type, m_class, m_name, m_returns, m_ret, m_defaults, ...)                                       \
    add_builtin_method(m_const, V::m_type, V::m_ret, m_returns, _scs_create(#m_name), _call_##m_class##_##m_name,      \
                       m_defaults, ##__VA_ARGS__)
// A const method with a result of type m_ret (NIL: any type).
#define FUNC(m_type, m_class, m_name, m_ret, ...)                                                                      \
    ROW(true, m_type, m_class, m_name, true, m_ret, varray(), ##__VA_ARGS__)
// The _D form adds defaults for the last arguments. The list must not be longer than the arguments
// that follow it in the row.
#define FUNC_D(m_type, m_class, m_name, m_ret, m_defaults, ...)                                                        \
    ROW(true, m_type, m_class, m_name, true, m_ret, m_defaults, ##__VA_ARGS__)
// A method without a result.
#define PROC(m_const, m_type, m_class, m_name, ...)                                                                    \
    ROW(m_const, m_type, m_class, m_name, false, NIL, varray(), ##__VA_ARGS__)

// Fills the table of String. Arguments that several rows share are created once at the top, and
// the rows refer to thunks by name, so the order of the rows has no influence on calls.
void register_string_methods() {
    const Arg what = arg("what", V::STRING);
    const Arg text = arg("text", V::STRING);
    const Arg expr = arg("expr", V::STRING);
    const Arg from = arg("from", V::INT);
    const Arg to = arg("to", V::INT);
    const Arg delimiter = arg("delimiter", V::STRING);
    const Arg allow_empty = arg("allow_empty", V::BOOL);
    const Arg maxsplit = arg("maxsplit", V::INT);
    const Arg position = arg("position", V::INT);
    const Arg digits = arg("digits", V::INT);
    // The cast is needed because a bare 0 also converts to a null pointer and would not clearly
    // mean the integer Variant.
    const Vector<Variant> zero = varray((int64_t)0);
    const Vector<Variant> minus_one = varray((int64_t)-1);
    // Serves count and countn, where it fills from and to. The first argument, what, has no
    // default and must be given.
    const Vector<Variant> two_zeros = varray((int64_t)0, (int64_t)0);

    FUNC(STRING, String, casecmp_to, INT, arg("to", V::STRING));
    FUNC(STRING, String, nocasecmp_to, INT, arg("to", V::STRING));
    FUNC(STRING, String, naturalnocasecmp_to, INT, arg("to", V::STRING));
    FUNC(STRING, String, length, INT);
    // Two arguments and one default, so only len is optional: substr(3) runs as substr(3, -1).
    FUNC_D(STRING, String, substr, STRING, minus_one, from, arg("len", V::INT));
    FUNC(STRING, String, get_slice, STRING, delimiter, arg("slice", V::INT));
    FUNC_D(STRING, String, find, INT, zero, what, from);
    FUNC_D(STRING, String, count, INT, two_zeros, what, from, to);
    FUNC_D(STRING, String, countn, INT, two_zeros, what, from, to);
    FUNC(STRING, String, find_last, INT, what);
    FUNC_D(STRING, String, findn, INT, zero, what, from);
    FUNC_D(STRING, String, rfind, INT, minus_one, what, from);
    FUNC_D(STRING, String, rfindn, INT, minus_one, what, from);
    FUNC(STRING, String, match, BOOL, expr);
    FUNC(STRING, String, matchn, BOOL, expr);
    FUNC(STRING, String, begins_with, BOOL, text);
    FUNC(STRING, String, ends_with, BOOL, text);
    FUNC(STRING, String, is_subsequence_of, BOOL, text);
    FUNC(STRING, String, is_subsequence_ofi, BOOL, text);
    FUNC(STRING, String, bigrams, POOL_STRING_ARRAY);
    FUNC(STRING, String, similarity, REAL, text);
    // Values may have any type as far as the row is concerned; format itself accepts arrays and
    // dictionaries. With the default placeholder, index 0 is written as {0} in the text.
    FUNC_D(STRING, String, format, STRING, varray(String("{_}")), arg("values", V::NIL), arg("placeholder", V::STRING));
    FUNC(STRING, String, replace, STRING, what, arg("forwhat", V::STRING));
    FUNC(STRING, String, replacen, STRING, what, arg("forwhat", V::STRING));
    FUNC(STRING, String, repeat, STRING, arg("count", V::INT));
    FUNC(STRING, String, insert, STRING, position, what);
    FUNC(STRING, String, capitalize, STRING);
    // The two defaults belong to allow_empty and maxsplit in that order, so split(",") runs as
    // split(",", true, 0). Swapping them would give each argument the value meant for the other.
    FUNC_D(STRING, String, split, POOL_STRING_ARRAY, varray(true, (int64_t)0), delimiter, allow_empty, maxsplit);
    FUNC_D(STRING, String, rsplit, POOL_STRING_ARRAY, varray(true, (int64_t)0), delimiter, allow_empty, maxsplit);
    FUNC_D(STRING, String, split_floats, POOL_REAL_ARRAY, varray(true), delimiter, allow_empty);
    FUNC(STRING, String, join, STRING, arg("parts", V::POOL_STRING_ARRAY));
    FUNC(STRING, String, to_upper, STRING);
    FUNC(STRING, String, to_lower, STRING);
    FUNC(STRING, String, left, STRING, position);
    FUNC(STRING, String, right, STRING, position);
    // As many defaults as arguments makes the required count 0, so strip_edges() is valid and
    // strips both sides.
    FUNC_D(STRING, String, strip_edges, STRING, varray(true, true), arg("left", V::BOOL), arg("right", V::BOOL));
    FUNC(STRING, String, strip_escapes, STRING);
    FUNC(STRING, String, lstrip, STRING, arg("chars", V::STRING));
    FUNC(STRING, String, rstrip, STRING, arg("chars", V::STRING));
    FUNC(STRING, String, get_extension, STRING);
    FUNC(STRING, String, get_basename, STRING);
    FUNC(STRING, String, plus_file, STRING, arg("file", V::STRING));
    FUNC(STRING, String, ord_at, INT, arg("at", V::INT));
    FUNC(STRING, String, indent, STRING, arg("prefix", V::STRING));
    FUNC(STRING, String, dedent, STRING);
    PROC(true, STRING, String, erase, position, arg("chars", V::INT));
    FUNC(STRING, String, hash, INT);
    FUNC(STRING, String, md5_text, STRING);
    FUNC(STRING, String, sha1_text, STRING);
    FUNC(STRING, String, sha256_text, STRING);
    FUNC(STRING, String, md5_buffer, POOL_BYTE_ARRAY);
    FUNC(STRING, String, sha1_buffer, POOL_BYTE_ARRAY);
    FUNC(STRING, String, sha256_buffer, POOL_BYTE_ARRAY);
    FUNC(STRING, String, empty, BOOL);
    FUNC(STRING, String, humanize_size, STRING, arg("size", V::INT));
    FUNC(STRING, String, is_abs_path, BOOL);
    FUNC(STRING, String, simplify_path, STRING);
    FUNC(STRING, String, is_rel_path, BOOL);
    FUNC(STRING, String, get_base_dir, STRING);
    FUNC(STRING, String, get_file, STRING);
    FUNC(STRING, String, xml_escape, STRING);
    FUNC(STRING, String, xml_unescape, STRING);
    FUNC(STRING, String, http_escape, STRING);
    FUNC(STRING, String, http_unescape, STRING);
    FUNC(STRING, String, c_escape, STRING);
    FUNC(STRING, String, c_unescape, STRING);
    FUNC(STRING, String, json_escape, STRING);
    FUNC(STRING, String, percent_encode, STRING);
    FUNC(STRING, String, percent_decode, STRING);
    FUNC(STRING, String, validate_node_name, STRING);
    FUNC(STRING, String, is_valid_identifier, BOOL);
    FUNC(STRING, String, is_valid_integer, BOOL);
    FUNC(STRING, String, is_valid_float, BOOL);
    FUNC_D(STRING, String, is_valid_hex_number, BOOL, varray(false), arg("with_prefix", V::BOOL));
    FUNC(STRING, String, is_valid_html_color, BOOL);
    FUNC(STRING, String, is_valid_ip_address, BOOL);
    FUNC(STRING, String, is_valid_filename, BOOL);
    FUNC(STRING, String, to_int, INT);
    FUNC(STRING, String, to_float, REAL);
    FUNC(STRING, String, hex_to_int, INT);
    FUNC(STRING, String, pad_decimals, STRING, digits);
    FUNC(STRING, String, pad_zeros, STRING, digits);
    FUNC(STRING, String, trim_prefix, STRING, arg("prefix", V::STRING));
    FUNC(STRING, String, trim_suffix, STRING, arg("suffix", V::STRING));
    FUNC(STRING, String, to_ascii, POOL_BYTE_ARRAY);
    FUNC(STRING, String, to_utf8, POOL_BYTE_ARRAY);
    FUNC(STRING, String, to_wchar, POOL_BYTE_ARRAY);
}

void register_rid_methods() {
    FUNC(_RID, RID, get_id, INT);
}

void register_node_path_methods() {
    const Arg idx = arg("idx", V::INT);
    FUNC(NODE_PATH, NodePath, is_absolute, BOOL);
    FUNC(NODE_PATH, NodePath, get_name_count, INT);
    FUNC(NODE_PATH, NodePath, get_name, STRING, idx);
    FUNC(NODE_PATH, NodePath, get_subname_count, INT);
    FUNC(NODE_PATH, NodePath, get_subname, STRING, idx);
    FUNC(NODE_PATH, NodePath, get_concatenated_subnames, STRING);
    FUNC(NODE_PATH, NodePath, get_as_property_path, NODE_PATH);
    FUNC(NODE_PATH, NodePath, is_empty, BOOL);
}

void register_dictionary_methods() {
    // NIL stands for any type here, since dictionary keys are not limited to one.
    const Arg key = arg("key", V::NIL);
    FUNC(DICTIONARY, Dictionary, size, INT);
    FUNC(DICTIONARY, Dictionary, empty, BOOL);
    PROC(false, DICTIONARY, Dictionary, clear);
    // Written with ROW because it has a default but no result, and PROC always passes an empty
    // list of defaults. merge(other) therefore runs with overwrite set to false.
    ROW(false, DICTIONARY, Dictionary, merge, false, NIL, varray(false), arg("dictionary", V::DICTIONARY),
        arg("overwrite", V::BOOL));
    FUNC(DICTIONARY, Dictionary, has, BOOL, key);
    FUNC(DICTIONARY, Dictionary, has_all, BOOL, arg("keys", V::ARRAY));
    // Not const, as it changes the dictionary, yet it has a result. FUNC would wrongly mark it
    // const, so the row is spelled out.
    ROW(false, DICTIONARY, Dictionary, erase, true, BOOL, varray(), key);
    FUNC(DICTIONARY, Dictionary, hash, INT);
    FUNC(DICTIONARY, Dictionary, keys, ARRAY);
    FUNC(DICTIONARY, Dictionary, values, ARRAY);
    FUNC_D(DICTIONARY, Dictionary, duplicate, DICTIONARY, varray(false), arg("deep", V::BOOL));
    // The default list holds one Nil and is not empty. That single entry makes get(key) valid: 2
    // arguments less 1 default leaves 1 required.
    FUNC_D(DICTIONARY, Dictionary, get, NIL, varray(Variant()), key, arg("default", V::NIL));
}

// Fills the table of Array. Methods that change the array are entered as not const, and those that
// also return something use ROW directly.
void register_array_methods() {
    const Arg value = arg("value", V::NIL);
    const Arg position = arg("position", V::INT);
    const Arg what = arg("what", V::NIL);
    const Arg obj = arg("obj", V::OBJECT);
    const Arg func = arg("func", V::STRING);
    const Arg before = arg("before", V::BOOL);
    const Arg deep = arg("deep", V::BOOL);

    FUNC(ARRAY, Array, size, INT);
    FUNC(ARRAY, Array, empty, BOOL);
    PROC(false, ARRAY, Array, clear);
    FUNC(ARRAY, Array, hash, INT);
    PROC(false, ARRAY, Array, push_back, value);
    PROC(false, ARRAY, Array, push_front, value);
    PROC(false, ARRAY, Array, fill, value);
    PROC(false, ARRAY, Array, append, value);
    // Declared as ARRAY for callers and queries, although the thunk reads the argument as a Vector
    // of Variants.
    PROC(false, ARRAY, Array, append_array, arg("array", V::ARRAY));
    PROC(false, ARRAY, Array, resize, arg("size", V::INT));
    PROC(false, ARRAY, Array, insert, position, value);
    PROC(false, ARRAY, Array, remove, position);
    PROC(false, ARRAY, Array, erase, value);
    FUNC(ARRAY, Array, front, NIL);
    FUNC(ARRAY, Array, back, NIL);
    FUNC_D(ARRAY, Array, find, INT, varray((int64_t)0), what, arg("from", V::INT));
    FUNC_D(ARRAY, Array, rfind, INT, varray((int64_t)-1), what, arg("from", V::INT));
    FUNC(ARRAY, Array, find_last, INT, value);
    FUNC(ARRAY, Array, count, INT, value);
    FUNC(ARRAY, Array, has, BOOL, value);
    ROW(false, ARRAY, Array, pop_back, true, NIL, varray());
    ROW(false, ARRAY, Array, pop_front, true, NIL, varray());
    ROW(false, ARRAY, Array, pop_at, true, NIL, varray(), position);
    PROC(false, ARRAY, Array, sort);
    PROC(false, ARRAY, Array, sort_custom, obj, func);
    PROC(false, ARRAY, Array, shuffle);
    FUNC_D(ARRAY, Array, bsearch, INT, varray(true), value, before);
    // Three of the four arguments are required; only before falls back to true.
    FUNC_D(ARRAY, Array, bsearch_custom, INT, varray(true), value, obj, func, before);
    PROC(false, ARRAY, Array, invert);
    FUNC_D(ARRAY, Array, duplicate, ARRAY, varray(false), deep);
    // The defaults are step 1 and deep false, so slice(2, 4) runs as slice(2, 4, 1, false).
    FUNC_D(ARRAY, Array, slice, ARRAY, varray((int64_t)1, false), arg("begin", V::INT), arg("end", V::INT),
           arg("step", V::INT), deep);
    FUNC(ARRAY, Array, max, NIL);
    FUNC(ARRAY, Array, min, NIL);
}

#undef PROC
#undef FUNC_D
#undef FUNC
#undef ROW
#undef THUNK
#undef ARG

} // namespace

// Start-up: allocates the three tables, then fills them. It must run before the first built-in
// call, and a second run is refused until unregister_builtin_methods has reset the tables.
void register_builtin_methods() {
    ERR_FAIL_COND_MSG(builtin_method_tables, "The built-in method tables are already registered.");

    // One entry for each type, indexed by the type's number. All three arrays have to exist before
    // the calls below, because the add functions give up with an error when their table is null.
    builtin_method_tables = memnew_arr(BuiltinMethodMap, Variant::VARIANT_MAX);
    builtin_constructor_lists = memnew_arr(List<BuiltinConstructorRecord>, Variant::VARIANT_MAX);
    builtin_constant_tables = memnew_arr(BuiltinConstantTable, Variant::VARIANT_MAX);

    // Methods in table order: String, the math types and Color, RID, NodePath, Dictionary, Array, the
    // pool arrays.
    register_string_methods();
    register_builtin_math_methods();
    register_rid_methods();
    register_node_path_methods();
    register_dictionary_methods();
    register_array_methods();
    register_builtin_pool_methods();

    register_builtin_math_constructors();

    // Depends only on the constant tables allocated above and not on the methods or constructors.
    register_builtin_constants();
}

// Shutdown: frees the tables and returns to the state before start-up. It may be called without an
// earlier start-up, as each pointer is tested first, and register_builtin_methods may be run again
// afterwards.
void unregister_builtin_methods() {
    // Marks every method found earlier as stale, since the records behind those pointers are freed
    // in the next step.
    builtin_method_generation.fetch_add(1, std::memory_order_relaxed);
    if (builtin_method_tables) {
        memdelete_arr(builtin_method_tables);
        // Set to null so that lookups answer as if the method did not exist instead of reading
        // freed memory, and so that the check in register_builtin_methods lets a new start-up
        // pass.
        builtin_method_tables = nullptr;
    }
    if (builtin_constructor_lists) {
        memdelete_arr(builtin_constructor_lists);
        builtin_constructor_lists = nullptr;
    }
    if (builtin_constant_tables) {
        memdelete_arr(builtin_constant_tables);
        builtin_constant_tables = nullptr;
    }
}
