// MethodBind: one bound engine method, callable by name with Variant arguments (call) or with its
// native arguments behind untyped pointers (ptrcall), and described for listings (argument and
// result types, defaults, flags).
//
// A class's _bind_methods makes one bind per method with make_method_bind and files it with
// ClassDB::bind_methodfi (or ClassDB::bind_method), which names it and stores its defaults; the class
// database owns it from then on and it never changes again, so any thread may call it and read it
// without a lock. Methods that take any number of Variants are bound as MethodBindVarArg through
// ClassDB::bind_vararg_method.
//
// Fixed-signature binds are one template per shape (MethodBindT: constness, result, argument types),
// with the usual names as aliases: MethodBind<argument count>[R][C]<result, arguments...>, for
// example MethodBind2RC<bool, StringName const&, bool>. The owning class is not a parameter: the
// member-function pointer is kept as bytes next to a thunk made for its class, so one instance serves
// every class with that signature.
//
// Defaults apply to the trailing arguments and are stored last argument first. A call fills absent
// trailing arguments from them, and an argument with neither value nor default converts from Nil
// (0, an empty value, a null object): a call never fails on its argument count, and a caller that
// wants the count checked checks it first. Extra arguments are ignored, and every argument
// converts to its declared type whatever it holds (see VariantCaster in type_info.h).

// Object first, outside the guard: see type_info.h.
#include "core/object/object.h"

#ifndef VEXEL_METHOD_BIND_H
#define VEXEL_METHOD_BIND_H

#include <cstring>
#include <type_traits>
#include <utility>

#include "core/variant/type_info.h"

class MethodBind {
    int method_id;
    uint32_t hint_flags = METHOD_FLAGS_DEFAULT;
    StringName name;                   // empty until filed
    Vector<Variant> default_arguments; // of the trailing arguments, the last argument's first
    int default_argument_count = 0;
    int argument_count = 0;
    bool _const = false; // no bind sets it; listings add METHOD_FLAG_CONST when set
    bool _returns = false;

    static int last_method_id; // the id the next bind takes; binds are made on one thread (registration)

protected:
    // argument_count + 1 codes: the result's (Nil without one), then one per argument. Owned.
    Variant::Type *argument_types = nullptr;

    void _set_const(bool p_const) { _const = p_const; }
    void _set_returns(bool p_returns) { _returns = p_returns; }
    void set_argument_count(int p_count) { argument_count = p_count; }
    // Sets the count and fills argument_types from _gen_argument_type.
    void _generate_argument_types(int p_count);

    // The value a call uses for argument p_argument when the caller gave none: its default, or Nil.
    const Variant &_get_default_argument_ref(int p_argument) const;

public:
    // Type code of argument p_argument, -1 for the result (Nil without one); Nil for other indices.
    virtual Variant::Type _gen_argument_type(int p_argument) const = 0;
    // Description of argument p_argument, -1 for the result; the empty description for other
    // indices (and for the result of a method without one).
    virtual PropertyInfo _gen_argument_type_info(int p_argument) const = 0;
    // Name of the class that owns the method; empty until set.
    virtual String get_instance_class() const = 0;
    // Runs the method on p_object, which must be of the owning class or derive from it (not checked).
    // r_error says whether it ran; the result is Nil for methods without one and on failure.
    virtual Variant call(Object *p_object, const Variant **p_args, int p_arg_count, Variant::CallError &r_error) = 0;
    // Runs the method with every argument given in its native form (see PtrToArg); no defaults
    // apply. The result is written behind r_ret when the method has one.
    virtual void ptrcall(Object *p_object, const void **p_args, void *r_ret) = 0;
    virtual bool is_vararg() const { return false; }

    // The stored type code of argument p_argument (-1: the result); Nil outside the arguments.
    Variant::Type get_argument_type(int p_argument) const {
        if (p_argument < -1 || p_argument >= argument_count || !argument_types) {
            return Variant::NIL;
        }
        return argument_types[p_argument + 1];
    }
    // Description of argument p_argument; an index error and the empty description outside them.
    PropertyInfo get_argument_info(int p_argument) const;
    PropertyInfo get_return_info() const { return _gen_argument_type_info(-1); }

    // Shares p_defaults (trailing arguments, the last argument's first).
    void set_default_arguments(const Vector<Variant> &p_defaults);
    const Vector<Variant> &get_default_arguments() const { return default_arguments; }
    // The default of argument p_argument, or Nil when it has none.
    Variant get_default_argument(int p_argument) const { return _get_default_argument_ref(p_argument); }
    int get_default_argument_count() const { return default_argument_count; }

    int get_method_id() const { return method_id; }
    uint32_t get_hint_flags() const { return hint_flags; }
    void set_hint_flags(uint32_t p_flags) { hint_flags = p_flags; }
    const StringName &get_name() const { return name; }
    void set_name(const StringName &p_name) { name = p_name; }
    int get_argument_count() const { return argument_count; }
    bool is_const() const { return _const; }
    bool has_return() const { return _returns; }

    MethodBind();
    virtual ~MethodBind();
    MethodBind(const MethodBind &) = delete;
    MethodBind &operator=(const MethodBind &) = delete;
};

// -- Fixed signatures -------------------------------------------------------------------------------

// The bytes of a member-function pointer of some class; only the thunk made for that class reads it
// back, as the type it was.
struct MethodPointerStorage {
    alignas(void *) unsigned char bytes[2 * sizeof(void *)];
};

// A bind of a member function taking P... and returning R (void: nothing), const when C.
template <bool C, class R, class... P> class MethodBindT : public MethodBind {
    static_assert((!(std::is_lvalue_reference<P>::value && !std::is_const<std::remove_reference_t<P>>::value) && ...),
                  "bound methods take their arguments by value or by const reference");

    static constexpr int ARGUMENT_COUNT = (int)sizeof...(P);
    static constexpr bool RETURNS = !std::is_void<R>::value;

    using Invoker = R (*)(Object *, const MethodPointerStorage &, P...);

    StringName instance_class; // the owning class; empty until set_method
    MethodPointerStorage method;
    Invoker invoker = nullptr; // calls `method` on an object of the owning class

    template <class T, class M> static R _invoke(Object *p_object, const MethodPointerStorage &p_method, P... p_args) {
        M member;
        memcpy(&member, p_method.bytes, sizeof(M));
        return (static_cast<T *>(p_object)->*member)(std::forward<P>(p_args)...);
    }

    static Variant::Type _result_type() {
        if constexpr (RETURNS) {
            return GetTypeInfo<TypeInfoBase<R>>::VARIANT_TYPE;
        } else {
            return Variant::NIL;
        }
    }

    _FORCE_INLINE_ const Variant &_argument(int p_index, const Variant **p_args, int p_arg_count) const {
        return p_index < p_arg_count ? *p_args[p_index] : _get_default_argument_ref(p_index);
    }

    template <size_t... I>
    Variant _call(Object *p_object, const Variant **p_args, int p_arg_count, std::index_sequence<I...>) {
        (void)p_args;
        (void)p_arg_count;
        if constexpr (RETURNS) {
            return VariantReturn<TypeInfoBase<R>>::make(
                invoker(p_object, method, VariantCaster<TypeInfoBase<P>>::cast(_argument(I, p_args, p_arg_count))...));
        } else {
            invoker(p_object, method, VariantCaster<TypeInfoBase<P>>::cast(_argument(I, p_args, p_arg_count))...);
            return Variant();
        }
    }

    template <size_t... I>
    void _ptrcall(Object *p_object, const void **p_args, void *r_ret, std::index_sequence<I...>) {
        (void)p_args;
        if constexpr (RETURNS) {
            PtrToArg<TypeInfoBase<R>>::encode(
                invoker(p_object, method, PtrToArg<TypeInfoBase<P>>::convert(p_args[I])...), r_ret);
        } else {
            (void)r_ret;
            invoker(p_object, method, PtrToArg<TypeInfoBase<P>>::convert(p_args[I])...);
        }
    }

public:
    Variant::Type _gen_argument_type(int p_argument) const override {
        if (p_argument == -1) {
            return _result_type();
        }
        const Variant::Type types[] = {GetTypeInfo<TypeInfoBase<P>>::VARIANT_TYPE..., Variant::NIL};
        return (p_argument >= 0 && p_argument < ARGUMENT_COUNT) ? types[p_argument] : Variant::NIL;
    }

    PropertyInfo _gen_argument_type_info(int p_argument) const override {
        if (p_argument == -1) {
            if constexpr (RETURNS) {
                return type_property_info<R>();
            }
            return PropertyInfo();
        }
        PropertyInfo info;
        int index = 0;
        ((index++ == p_argument ? (void)(info = type_property_info<P>()) : (void)0), ...);
        (void)index;
        return info;
    }

    String get_instance_class() const override { return instance_class; }

    Variant call(Object *p_object, const Variant **p_args, int p_arg_count, Variant::CallError &r_error) override {
        r_error.error = Variant::CallError::CALL_OK;
        return _call(p_object, p_args, p_arg_count, std::index_sequence_for<P...>());
    }

    void ptrcall(Object *p_object, const void **p_args, void *r_ret) override {
        _ptrcall(p_object, p_args, r_ret, std::index_sequence_for<P...>());
    }

    // Binds p_method, a member function of T (T's own or one it inherits, called as T's), and names
    // T as the owning class.
    template <class T, class M> void set_method(M p_method) {
        static_assert(sizeof(M) <= sizeof(MethodPointerStorage::bytes), "member-function pointer too large");
        static_assert(std::is_trivially_copyable<M>::value, "a member-function pointer copies as bytes");
        memcpy(method.bytes, &p_method, sizeof(M));
        invoker = &MethodBindT::_invoke<T, M>;
        instance_class = StringName(T::get_class_static());
    }

    MethodBindT() {
        _set_returns(RETURNS);
        set_argument_count(ARGUMENT_COUNT);
        argument_types = memnew_arr(Variant::Type, ARGUMENT_COUNT + 1); // a failure is reported by the allocator
        if (argument_types) {
            argument_types[0] = _result_type();
            const Variant::Type types[] = {GetTypeInfo<TypeInfoBase<P>>::VARIANT_TYPE..., Variant::NIL};
            for (int i = 0; i < ARGUMENT_COUNT; i++) {
                argument_types[i + 1] = types[i];
            }
        }
    }
};

// The shape of a member-function pointer, and the bind that serves it.
template <class M> struct MethodBindShape;

template <class T, class R, class... P> struct MethodBindShape<R (T::*)(P...)> {
    using Bind = MethodBindT<false, R, P...>;
    using Class = T;
};

template <class T, class R, class... P> struct MethodBindShape<R (T::*)(P...) const> {
    using Bind = MethodBindT<true, R, P...>;
    using Class = T;
};

// A new bind of p_method, owned by the caller until ClassDB::bind_methodfi files it; null when
// the allocation failed (reported by the allocator).
template <class M> MethodBind *make_method_bind(M p_method) {
    using Shape = MethodBindShape<M>;
    typename Shape::Bind *bind = memnew(typename Shape::Bind);
    if (!bind) {
        return nullptr;
    }
    bind->template set_method<typename Shape::Class>(p_method);
    return bind;
}

// -- Any number of arguments ------------------------------------------------------------------------

// A bind of `Variant T::method(const Variant **p_args, int p_arg_count, Variant::CallError &r_error)`,
// which receives the call's arguments as they come and checks them itself. Its description is the
// MethodInfo given at registration; arguments beyond the described ones read as any value.
template <class T> class MethodBindVarArg : public MethodBind {
public:
    typedef Variant (T::*NativeCall)(const Variant **, int, Variant::CallError &);

private:
    NativeCall call_method = nullptr;
    MethodInfo method_info;

public:
    Variant::Type _gen_argument_type(int p_argument) const override { return _gen_argument_type_info(p_argument).type; }

    PropertyInfo _gen_argument_type_info(int p_argument) const override {
        if (p_argument < 0) {
            return method_info.return_val;
        }
        if (p_argument < method_info.arguments.size()) {
            const List<PropertyInfo>::Element *E = method_info.arguments.front();
            for (int i = 0; i < p_argument; i++) {
                E = E->next();
            }
            return E->get();
        }
        return PropertyInfo(Variant::NIL, "arg_" + itos(p_argument), PROPERTY_HINT_NONE, String(),
                            PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_NIL_IS_VARIANT);
    }

    String get_instance_class() const override { return T::get_class_static(); }

    // Hands the arguments, their count and r_error to the method as they are: it does every check.
    Variant call(Object *p_object, const Variant **p_args, int p_arg_count, Variant::CallError &r_error) override {
        T *instance = static_cast<T *>(p_object);
        return (instance->*call_method)(p_args, p_arg_count, r_error);
    }

    void ptrcall(Object *p_object, const void **p_args, void *r_ret) override {
        (void)p_object;
        (void)p_args;
        (void)r_ret;
        ERR_FAIL(); // no native form: these methods take Variants only
    }

    bool is_vararg() const override { return true; }

    // The description; with p_return_nil_is_variant a Nil result means any value.
    void set_method_info(const MethodInfo &p_info, bool p_return_nil_is_variant) {
        method_info = p_info;
        if (p_return_nil_is_variant) {
            method_info.return_val.usage |= PROPERTY_USAGE_NIL_IS_VARIANT;
        }
        if (argument_types) {
            memdelete_arr(argument_types);
            argument_types = nullptr;
        }
        const int count = method_info.arguments.size();
        set_argument_count(count);
        argument_types = memnew_arr(Variant::Type, count + 1); // a failure is reported by the allocator
        if (!argument_types) {
            return;
        }
        argument_types[0] = method_info.return_val.type;
        int i = 1;
        for (const List<PropertyInfo>::Element *E = method_info.arguments.front(); E; E = E->next()) {
            argument_types[i++] = E->get().type;
        }
    }
    const MethodInfo &get_method_info() const { return method_info; }

    void set_method(NativeCall p_method) { call_method = p_method; }

    MethodBindVarArg() { _set_returns(true); }
};

// -- Shape names ------------------------------------------------------------------------------------

// MethodBind<N>, MethodBind<N>C, MethodBind<N>R<R, ...>, MethodBind<N>RC<R, ...> for N = 0 to 13.
using MethodBind0 = MethodBindT<false, void>;
using MethodBind0C = MethodBindT<true, void>;
template <class R> using MethodBind0R = MethodBindT<false, R>;
template <class R> using MethodBind0RC = MethodBindT<true, R>;
template <class P1> using MethodBind1 = MethodBindT<false, void, P1>;
template <class P1> using MethodBind1C = MethodBindT<true, void, P1>;
template <class R, class P1> using MethodBind1R = MethodBindT<false, R, P1>;
template <class R, class P1> using MethodBind1RC = MethodBindT<true, R, P1>;
template <class P1, class P2> using MethodBind2 = MethodBindT<false, void, P1, P2>;
template <class P1, class P2> using MethodBind2C = MethodBindT<true, void, P1, P2>;
template <class R, class P1, class P2> using MethodBind2R = MethodBindT<false, R, P1, P2>;
template <class R, class P1, class P2> using MethodBind2RC = MethodBindT<true, R, P1, P2>;
template <class P1, class P2, class P3> using MethodBind3 = MethodBindT<false, void, P1, P2, P3>;
template <class P1, class P2, class P3> using MethodBind3C = MethodBindT<true, void, P1, P2, P3>;
template <class R, class P1, class P2, class P3> using MethodBind3R = MethodBindT<false, R, P1, P2, P3>;
template <class R, class P1, class P2, class P3> using MethodBind3RC = MethodBindT<true, R, P1, P2, P3>;
template <class P1, class P2, class P3, class P4> using MethodBind4 = MethodBindT<false, void, P1, P2, P3, P4>;
template <class P1, class P2, class P3, class P4> using MethodBind4C = MethodBindT<true, void, P1, P2, P3, P4>;
template <class R, class P1, class P2, class P3, class P4> using MethodBind4R = MethodBindT<false, R, P1, P2, P3, P4>;
template <class R, class P1, class P2, class P3, class P4> using MethodBind4RC = MethodBindT<true, R, P1, P2, P3, P4>;
template <class P1, class P2, class P3, class P4, class P5>
using MethodBind5 = MethodBindT<false, void, P1, P2, P3, P4, P5>;
template <class P1, class P2, class P3, class P4, class P5>
using MethodBind5C = MethodBindT<true, void, P1, P2, P3, P4, P5>;
template <class R, class P1, class P2, class P3, class P4, class P5>
using MethodBind5R = MethodBindT<false, R, P1, P2, P3, P4, P5>;
template <class R, class P1, class P2, class P3, class P4, class P5>
using MethodBind5RC = MethodBindT<true, R, P1, P2, P3, P4, P5>;
template <class P1, class P2, class P3, class P4, class P5, class P6>
using MethodBind6 = MethodBindT<false, void, P1, P2, P3, P4, P5, P6>;
template <class P1, class P2, class P3, class P4, class P5, class P6>
using MethodBind6C = MethodBindT<true, void, P1, P2, P3, P4, P5, P6>;
template <class R, class P1, class P2, class P3, class P4, class P5, class P6>
using MethodBind6R = MethodBindT<false, R, P1, P2, P3, P4, P5, P6>;
template <class R, class P1, class P2, class P3, class P4, class P5, class P6>
using MethodBind6RC = MethodBindT<true, R, P1, P2, P3, P4, P5, P6>;
template <class P1, class P2, class P3, class P4, class P5, class P6, class P7>
using MethodBind7 = MethodBindT<false, void, P1, P2, P3, P4, P5, P6, P7>;
template <class P1, class P2, class P3, class P4, class P5, class P6, class P7>
using MethodBind7C = MethodBindT<true, void, P1, P2, P3, P4, P5, P6, P7>;
template <class R, class P1, class P2, class P3, class P4, class P5, class P6, class P7>
using MethodBind7R = MethodBindT<false, R, P1, P2, P3, P4, P5, P6, P7>;
template <class R, class P1, class P2, class P3, class P4, class P5, class P6, class P7>
using MethodBind7RC = MethodBindT<true, R, P1, P2, P3, P4, P5, P6, P7>;
template <class P1, class P2, class P3, class P4, class P5, class P6, class P7, class P8>
using MethodBind8 = MethodBindT<false, void, P1, P2, P3, P4, P5, P6, P7, P8>;
template <class P1, class P2, class P3, class P4, class P5, class P6, class P7, class P8>
using MethodBind8C = MethodBindT<true, void, P1, P2, P3, P4, P5, P6, P7, P8>;
template <class R, class P1, class P2, class P3, class P4, class P5, class P6, class P7, class P8>
using MethodBind8R = MethodBindT<false, R, P1, P2, P3, P4, P5, P6, P7, P8>;
template <class R, class P1, class P2, class P3, class P4, class P5, class P6, class P7, class P8>
using MethodBind8RC = MethodBindT<true, R, P1, P2, P3, P4, P5, P6, P7, P8>;
template <class P1, class P2, class P3, class P4, class P5, class P6, class P7, class P8, class P9>
using MethodBind9 = MethodBindT<false, void, P1, P2, P3, P4, P5, P6, P7, P8, P9>;
template <class P1, class P2, class P3, class P4, class P5, class P6, class P7, class P8, class P9>
using MethodBind9C = MethodBindT<true, void, P1, P2, P3, P4, P5, P6, P7, P8, P9>;
template <class R, class P1, class P2, class P3, class P4, class P5, class P6, class P7, class P8, class P9>
using MethodBind9R = MethodBindT<false, R, P1, P2, P3, P4, P5, P6, P7, P8, P9>;
template <class R, class P1, class P2, class P3, class P4, class P5, class P6, class P7, class P8, class P9>
using MethodBind9RC = MethodBindT<true, R, P1, P2, P3, P4, P5, P6, P7, P8, P9>;
template <class P1, class P2, class P3, class P4, class P5, class P6, class P7, class P8, class P9, class P10>
using MethodBind10 = MethodBindT<false, void, P1, P2, P3, P4, P5, P6, P7, P8, P9, P10>;
template <class P1, class P2, class P3, class P4, class P5, class P6, class P7, class P8, class P9, class P10>
using MethodBind10C = MethodBindT<true, void, P1, P2, P3, P4, P5, P6, P7, P8, P9, P10>;
template <class R, class P1, class P2, class P3, class P4, class P5, class P6, class P7, class P8, class P9, class P10>
using MethodBind10R = MethodBindT<false, R, P1, P2, P3, P4, P5, P6, P7, P8, P9, P10>;
template <class R, class P1, class P2, class P3, class P4, class P5, class P6, class P7, class P8, class P9, class P10>
using MethodBind10RC = MethodBindT<true, R, P1, P2, P3, P4, P5, P6, P7, P8, P9, P10>;
template <class P1, class P2, class P3, class P4, class P5, class P6, class P7, class P8, class P9, class P10,
          class P11>
using MethodBind11 = MethodBindT<false, void, P1, P2, P3, P4, P5, P6, P7, P8, P9, P10, P11>;
template <class P1, class P2, class P3, class P4, class P5, class P6, class P7, class P8, class P9, class P10,
          class P11>
using MethodBind11C = MethodBindT<true, void, P1, P2, P3, P4, P5, P6, P7, P8, P9, P10, P11>;
template <class R, class P1, class P2, class P3, class P4, class P5, class P6, class P7, class P8, class P9, class P10,
          class P11>
using MethodBind11R = MethodBindT<false, R, P1, P2, P3, P4, P5, P6, P7, P8, P9, P10, P11>;
template <class R, class P1, class P2, class P3, class P4, class P5, class P6, class P7, class P8, class P9, class P10,
          class P11>
using MethodBind11RC = MethodBindT<true, R, P1, P2, P3, P4, P5, P6, P7, P8, P9, P10, P11>;
template <class P1, class P2, class P3, class P4, class P5, class P6, class P7, class P8, class P9, class P10,
          class P11, class P12>
using MethodBind12 = MethodBindT<false, void, P1, P2, P3, P4, P5, P6, P7, P8, P9, P10, P11, P12>;
template <class P1, class P2, class P3, class P4, class P5, class P6, class P7, class P8, class P9, class P10,
          class P11, class P12>
using MethodBind12C = MethodBindT<true, void, P1, P2, P3, P4, P5, P6, P7, P8, P9, P10, P11, P12>;
template <class R, class P1, class P2, class P3, class P4, class P5, class P6, class P7, class P8, class P9, class P10,
          class P11, class P12>
using MethodBind12R = MethodBindT<false, R, P1, P2, P3, P4, P5, P6, P7, P8, P9, P10, P11, P12>;
template <class R, class P1, class P2, class P3, class P4, class P5, class P6, class P7, class P8, class P9, class P10,
          class P11, class P12>
using MethodBind12RC = MethodBindT<true, R, P1, P2, P3, P4, P5, P6, P7, P8, P9, P10, P11, P12>;
template <class P1, class P2, class P3, class P4, class P5, class P6, class P7, class P8, class P9, class P10,
          class P11, class P12, class P13>
using MethodBind13 = MethodBindT<false, void, P1, P2, P3, P4, P5, P6, P7, P8, P9, P10, P11, P12, P13>;
template <class P1, class P2, class P3, class P4, class P5, class P6, class P7, class P8, class P9, class P10,
          class P11, class P12, class P13>
using MethodBind13C = MethodBindT<true, void, P1, P2, P3, P4, P5, P6, P7, P8, P9, P10, P11, P12, P13>;
template <class R, class P1, class P2, class P3, class P4, class P5, class P6, class P7, class P8, class P9, class P10,
          class P11, class P12, class P13>
using MethodBind13R = MethodBindT<false, R, P1, P2, P3, P4, P5, P6, P7, P8, P9, P10, P11, P12, P13>;
template <class R, class P1, class P2, class P3, class P4, class P5, class P6, class P7, class P8, class P9, class P10,
          class P11, class P12, class P13>
using MethodBind13RC = MethodBindT<true, R, P1, P2, P3, P4, P5, P6, P7, P8, P9, P10, P11, P12, P13>;

#endif // VEXEL_METHOD_BIND_H
