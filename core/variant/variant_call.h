#ifndef VEXEL_VARIANT_CALL_H
#define VEXEL_VARIANT_CALL_H

// The registry of built-in methods, constructors and constants of the Variant types. Filled once by
// register_builtin_methods during core start-up, read-only afterwards (no lock on the call road),
// freed by unregister_builtin_methods at shutdown. The method rows live in several files, one per
// family of types; each family has a registration function that register_builtin_methods calls in
// table order.

#include "core/variant/variant.h"

// One method: r_ret (Nil on entry, the caller's), self (changed in place by mutating methods) and at
// least arg_count argument pointers.
typedef decltype(Variant::BuiltinMethod::func) BuiltinMethodThunk;
// One constructor: r_ret (Nil on entry) and exactly arg_count argument pointers.
typedef void (*BuiltinConstructorThunk)(Variant &r_ret, const Variant **p_args);

// One declared argument; the default one (empty name) ends an argument list.
struct DeclaredArgument {
    StringName name;
    Variant::Type type = Variant::NIL;

    DeclaredArgument() {}
    DeclaredArgument(const StringName &p_name, Variant::Type p_type) : name(p_name), type(p_type) {}
};

void add_builtin_method(bool p_const, Variant::Type p_type, Variant::Type p_return, bool p_has_return,
                        const StringName &p_name, BuiltinMethodThunk p_func, const Vector<Variant> &p_defaults,
                        const DeclaredArgument &p_argtype1 = DeclaredArgument(),
                        const DeclaredArgument &p_argtype2 = DeclaredArgument(),
                        const DeclaredArgument &p_argtype3 = DeclaredArgument(),
                        const DeclaredArgument &p_argtype4 = DeclaredArgument(),
                        const DeclaredArgument &p_argtype5 = DeclaredArgument());

void add_builtin_constructor(BuiltinConstructorThunk p_func, const Variant::Type p_type,
                             const String &p_name1 = String(), Variant::Type p_type1 = Variant::NIL,
                             const String &p_name2 = String(), Variant::Type p_type2 = Variant::NIL,
                             const String &p_name3 = String(), Variant::Type p_type3 = Variant::NIL,
                             const String &p_name4 = String(), Variant::Type p_type4 = Variant::NIL);

void add_builtin_value_constant(Variant::Type p_type, const StringName &p_name, const Variant &p_value);
void add_builtin_integer_constant(Variant::Type p_type, const StringName &p_name, int64_t p_value);

// Rows of the math types and Color (variant_call_math.cpp) and of the pool arrays
// (variant_call_pool.cpp); register_builtin_methods calls them at their place in the table.
void register_builtin_math_methods();
void register_builtin_math_constructors();
void register_builtin_pool_methods();

// The byte count p_size as text in binary units ("16.00 KiB"): the String method humanize_size.
String humanize_size(uint64_t p_size);

// Start-up and shutdown of the whole registry (called from register_core_types).
void register_builtin_methods();
void unregister_builtin_methods();

#endif // VEXEL_VARIANT_CALL_H
