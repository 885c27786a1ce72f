/*
 * Checks the by-name method machinery of Variant: dispatch through the tables, a method looked up
 * once and called later, argument defaults, registration, signature queries, construction from
 * arguments, constants, and the thunks of String, NodePath, RID, Dictionary and Array. Most tests
 * walk a table of cases, pass them through the call or construct helper and compare result, error
 * record and reports. The method tables are global: one test frees and rebuilds them, and another
 * adds rows for Nil that remain afterwards. Array and Dictionary values share their body between
 * handles, which several tests use to watch an edit from outside.
 */
#include "core/variant/variant_call.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include <initializer_list>
#include <vector>

#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/math/math_defs.h"
#include "core/object/object.h"
#include "tests/test_utils/report_counter.h"

namespace {

class VariantCallTest : public testing::Test {};

// The pointers lead into p_args, so the caller must keep that vector alive and unchanged for as
// long as they are used; a temporary argument would leave them dangling.
std::vector<const Variant *> pointers_to(const std::vector<Variant> &p_args) {
    std::vector<const Variant *> pointers;
    for (const Variant &arg : p_args) {
        pointers.push_back(&arg);
    }
    return pointers;
}

// Calls p_method on p_self (changed in place by mutating methods) and expects the call to succeed.
Variant call(Variant &p_self, const char *p_method, std::vector<Variant> p_args = {}) {
    std::vector<const Variant *> pointers = pointers_to(p_args);
    Variant::CallError error;
    Variant ret = p_self.call(StringName(p_method), pointers.data(), (int)pointers.size(), error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK) << p_method;
    return ret;
}

// Unlike call, it does not check the error itself, because many tests expect construction to fail
// and read r_error. Strict mode is the default; two tests below show where turning it off matters.
Variant construct(Variant::Type p_type, std::vector<Variant> p_args, Variant::CallError &r_error,
                  bool p_strict = true) {
    std::vector<const Variant *> pointers = pointers_to(p_args);
    return Variant::construct(p_type, pointers.data(), (int)pointers.size(), r_error, p_strict);
}

// Returns a new body on each call. Copies of the result are further handles of that body, so an
// edit through one of them is seen by the others.
Array array_of(std::initializer_list<Variant> p_values) {
    Array array;
    for (const Variant &value : p_values) {
        (void)array.push_back(value);
    }
    return array;
}

// -- Dispatch ----------------------------------------------------------------------------------------

TEST_F(VariantCallTest, CallsRunTheMethodOfTheValuesType) {
    Variant hello = "hello";
    EXPECT_EQ((int64_t)call(hello, "length"), 5);
    // Arguments past the declared ones are ignored.
    EXPECT_EQ((int64_t)call(hello, "length", {1, 2}), 5);
    // No type check on this road: the int is read as its text.
    Variant digits = "a1b1";
    // The number 1 is looked up as the text "1", which first appears at index 1 of "a1b1".
    EXPECT_EQ((int64_t)call(digits, "find", {1}), 1);

    // The first form writes the result only on success.
    Variant ret = "untouched";
    // This form takes a pointer for the result. The text put into ret beforehand shows whether it
    // was written: a call to an unknown method must leave it alone.
    Variant::CallError error;
    Variant v2 = Vector2(1, 2);
    v2.call(StringName("foo"), nullptr, 0, &ret, error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    EXPECT_EQ(ret, Variant("untouched"));
    hello.call(StringName("length"), nullptr, 0, &ret, error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(ret, Variant(5));

    // Numbers, bools and Nil have no methods.
    for (const Variant &plain : {Variant(), Variant(true), Variant(3), Variant(1.5)}) {
        // The queried name is a real method of String, so a lookup that ignored the type would be
        // caught.
        EXPECT_FALSE(plain.has_method(StringName("length")));
    }
}

// A method found once calls as call() does, defaults and errors included, until the tables change.
TEST_F(VariantCallTest, AMethodFoundOnceCallsAsCallDoes) {
    // A type without methods gives a null pointer, not an error.
    EXPECT_EQ(Variant::find_builtin_method(Variant::INT, StringName("length")), nullptr);
    // The record belongs to the method tables, not to a value. The pointer can be used with any
    // String, but only until the tables are freed.
    const Variant::BuiltinMethod *count = Variant::find_builtin_method(Variant::STRING, StringName("count"));
    ASSERT_NE(count, nullptr);
    Variant text = "abcabc";
    const Variant b = "b", two = 2;
    const Variant *args[] = {&b, &two};
    Variant::CallError error;
    // "abcabc" has two "b"; the declared defaults fill in the missing range. Starting from index 2
    // leaves "cabc", which has one.
    EXPECT_EQ(text.call_builtin_method(count, args, 1, error), Variant(2));
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(text.call_builtin_method(count, args, 2, error), Variant(1));
    // Without the required first argument nothing runs and the result is null. error.argument then
    // holds the smallest accepted number of arguments, not an index.
    EXPECT_EQ(text.call_builtin_method(count, nullptr, 0, error), Variant());
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS);
    EXPECT_EQ(error.argument, 1);

    // Freeing and making the tables again changes the generation: what was found is stale.
    const uint64_t before = Variant::get_builtin_method_generation();
    // From here on, count points to a freed record and must not be called. The tables have to be
    // registered again before the test ends, because the other tests in the process use them too.
    unregister_builtin_methods();
    EXPECT_EQ(Variant::find_builtin_method(Variant::STRING, StringName("count")), nullptr);
    register_builtin_methods();
    EXPECT_NE(Variant::get_builtin_method_generation(), before);
    EXPECT_NE(Variant::find_builtin_method(Variant::STRING, StringName("count")), nullptr);
}

// The call of a method found once (in line when every declared argument is there) and the call by
// name agree on results, errors and what the value holds afterwards, on the edge cases of the short
// way: arguments missing or extra, an argument that is the array itself or one of its elements (also
// when the append has to grow the storage), a second handle of the same body, and String arguments
// that hold a String (read in place) or another type (converted).
TEST_F(VariantCallTest, AMethodFoundOnceAndACallByNameAgree) {
    const Variant five_strings = array_of({"a", "b", "c", "d", "e"}); // fills its 128-byte storage
    Dictionary one_key;
    one_key["k"] = 1;
    // One call and everything it should leave behind. The last members have defaults, so a row can
    // stop early when nothing special is expected.
    struct Case {
        const char *what;
        Variant self;
        const char *method;
        std::vector<Variant> args;
        int own_element = -1; // >= 0: the first argument is this element of self instead of args[0]
        Variant::CallError::Error error = Variant::CallError::CALL_OK;
        int error_argument = 0; // the smallest accepted count, for too few arguments
        Variant ret;
        Variant after; // self afterwards
    };
    // Rows with own_element >= 0 hold a placeholder Variant() as their argument, replaced in the
    // loop by a pointer into the receiver's storage. The other rows use their arguments as
    // written: find on "abcb" with "b" from index 2 gives 3, and replace turns each X of "aXa"
    // into b.
    const Case cases[] = {
            {"append", array_of({1, 2}), "append", {7}, -1, Variant::CallError::CALL_OK, 0, Variant(),
             array_of({1, 2, 7})},
            {"push_back, extra argument ignored", array_of({1}), "push_back", {2, 3}, -1,
             Variant::CallError::CALL_OK, 0, Variant(), array_of({1, 2})},
            {"append, no argument", array_of({1}), "append", {}, -1, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS,
             1, Variant(), array_of({1})},
            {"append own element, storage full", five_strings, "append", {Variant()}, 0, Variant::CallError::CALL_OK,
             0, Variant(), array_of({"a", "b", "c", "d", "e", "a"})},
            {"append own element, room left", array_of({"a", "b"}), "append", {Variant()}, 1,
             Variant::CallError::CALL_OK, 0, Variant(), array_of({"a", "b", "b"})},
            {"insert, one argument short", array_of({1}), "insert", {0}, -1,
             Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS, 2, Variant(), array_of({1})},
            {"find, default start", array_of({1, 2, 1}), "find", {1}, -1, Variant::CallError::CALL_OK, 0, Variant(0),
             array_of({1, 2, 1})},
            {"size", array_of({1, 2}), "size", {}, -1, Variant::CallError::CALL_OK, 0, Variant(2), array_of({1, 2})},
            {"length", "abc", "length", {}, -1, Variant::CallError::CALL_OK, 0, Variant(3), "abc"},
            {"find, String argument", "abcb", "find", {"b", 2}, -1, Variant::CallError::CALL_OK, 0, Variant(3),
             "abcb"},
            {"find, number argument converted", "a5b", "find", {5}, -1, Variant::CallError::CALL_OK, 0, Variant(1),
             "a5b"},
            {"replace, NodePath arguments converted", "aXa", "replace", {NodePath("X"), NodePath("b")}, -1,
             Variant::CallError::CALL_OK, 0, Variant("aba"), "aXa"},
            {"has", one_key, "has", {"k"}, -1, Variant::CallError::CALL_OK, 0, Variant(true), one_key},
            {"get, default", one_key, "get", {"x"}, -1, Variant::CallError::CALL_OK, 0, Variant(), one_key},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Looked up by the type of the receiver, once per case, and used for the "found once" run
        // below.
        const Variant::BuiltinMethod *method = Variant::find_builtin_method(c.self.get_type(), StringName(c.method));
        ASSERT_NE(method, nullptr);
        for (const bool found_once : {false, true}) {
            SCOPED_TRACE(found_once ? "found once" : "by name");
            // A plain copy of an Array or Dictionary would share its body with the table, so the
            // first run would change the starting point of the second. duplicate gives each run
            // its own body.
            Variant self = c.self.duplicate();
            Variant handle = self; // an Array or Dictionary handle shares the body
            std::vector<const Variant *> args = pointers_to(c.args);
            Array own;
            // own is a handle on the same body as self, so args[0] points at an element inside the
            // storage being appended to. With five strings the storage is full and moves when it
            // grows; the element must be copied before that, or the append would read freed
            // memory.
            if (c.own_element >= 0) {
                own = self;
                args[0] = &own[c.own_element];
            }
            Variant::CallError error;
            const Variant ret = found_once ? self.call_builtin_method(method, args.data(), (int)args.size(), error)
                                           : self.call(StringName(c.method), args.data(), (int)args.size(), error);
            EXPECT_EQ(error.error, c.error);
            // For other errors the argument member is not compared, so the rows leave it at 0.
            if (c.error == Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS) {
                EXPECT_EQ(error.argument, c.error_argument);
            }
            // The type is compared separately, so the check does not depend on how == treats
            // values of different types.
            EXPECT_EQ(ret.get_type(), c.ret.get_type());
            EXPECT_EQ(ret, c.ret);
            // By the text: dictionaries compare by body.
            EXPECT_EQ(String(self), String(c.after));
            // For an Array or Dictionary the second handle must show the edit, because the body is
            // shared. The String rows call methods that leave the text unchanged, so the same
            // comparison holds for them.
            EXPECT_EQ(String(handle), String(c.after));
        }
    }

    // The array appended to itself: one more element, which is the array (by its body).
    for (const bool found_once : {false, true}) {
        // array and self are two handles on one body, and the argument is self. After the append
        // the body contains a handle to itself, so the check compares body ids and avoids walking
        // the contents, which would never end.
        Array array = array_of({1});
        Variant self = array;
        const Variant *args[] = {&self};
        Variant::CallError error;
        if (found_once) {
            self.call_builtin_method(Variant::find_builtin_method(Variant::ARRAY, StringName("append")), args, 1, error);
        } else {
            self.call(StringName("append"), args, 1, error);
        }
        EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
        ASSERT_EQ(array.size(), 2);
        EXPECT_EQ(Array(array.get(1)).id(), array.id());
        array.clear(); // breaks the cycle, so the body is freed
    }
}

TEST_F(VariantCallTest, MissingArgumentsComeFromTheDefaults) {
    Variant text = "abcabc";
    // count(what, from = 0, to = 0) with only what.
    EXPECT_EQ((int64_t)call(text, "count", {"b"}), 2);
    EXPECT_EQ((int64_t)call(text, "count", {"b", 2}), 1);

    // Holds a marker, so that a refused call which still wrote its result would be noticed.
    Variant ret = "untouched";
    Variant::CallError error;
    text.call(StringName("count"), nullptr, 0, &ret, error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS);
    EXPECT_EQ(error.argument, 1);
    EXPECT_EQ(ret, Variant("untouched"));

    // Dictionary.get(key, default = null) with one argument receives null as its second.
    Dictionary dictionary;
    dictionary["a"] = 1;
    Variant dictionary_value = dictionary;
    EXPECT_EQ(call(dictionary_value, "get", {"missing"}), Variant());
    // The key is absent in both calls; the second one returns the 7 that was passed as the
    // default.
    EXPECT_EQ(call(dictionary_value, "get", {"missing", 7}), Variant(7));
}

TEST_F(VariantCallTest, TooFewArgumentsRunNothing) {
    // Keeps a second handle on the body, so the size can be checked after the refused insert.
    Array array = array_of({1, 2});
    Variant array_value = array;
    Variant position = 0;
    const Variant *args[] = {&position};
    Variant::CallError error;
    // insert(position, value) has no defaults: one argument is refused before the thunk reads a second.
    Variant ret = array_value.call(StringName("insert"), args, 1, error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS);
    // Two is the number of arguments insert needs at least.
    EXPECT_EQ(error.argument, 2);
    EXPECT_EQ(ret, Variant());
    EXPECT_EQ(array.size(), 2);
}

TEST_F(VariantCallTest, ObjectValuesAskTheirObject) {
    // An Object value has no row in the built-in tables; the Variant passes the question and the
    // call on to the object it holds, whose class answers.
    Object *object = memnew(Object);
    Variant value = object;
    EXPECT_TRUE(value.has_method(StringName("get_class")));
    EXPECT_FALSE(value.has_method(StringName("length")));
    EXPECT_EQ(call(value, "get_class"), Variant("Object"));

    // The Variant still refers to the deleted object. The call must notice that and report a null
    // instance instead of using the pointer, and has_method must answer false without a crash.
    memdelete(object);
    Variant::CallError error;
    Variant ret = value.call(StringName("get_class"), nullptr, 0, error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_INSTANCE_IS_NULL);
    EXPECT_EQ(ret, Variant());
    EXPECT_FALSE(value.has_method(StringName("get_class")));
}

// -- Registration and queries -------------------------------------------------------------------------

void probe_thunk(Variant &r_ret, Variant &, const Variant **) {
    r_ret = 1;
}
void second_probe_thunk(Variant &r_ret, Variant &, const Variant **) {
    r_ret = 2;
}

TEST_F(VariantCallTest, RegistrationEndsTheArgumentsAtTheFirstUnnamedOne) {
    const StringName name("probe");
    // Nil has no methods of its own, so a made-up one cannot clash with a real one. The unnamed
    // third argument ends the list: "d" is passed to the registration but not recorded, which
    // leaves the two types checked below. The rows stay in the table after the test.
    add_builtin_method(true, Variant::NIL, Variant::INT, true, name, probe_thunk, varray(),
                       DeclaredArgument(StringName("a"), Variant::INT),
                       DeclaredArgument(StringName("b"), Variant::STRING), DeclaredArgument(),
                       DeclaredArgument(StringName("d"), Variant::REAL));
    Vector<Variant::Type> types = Variant::get_method_argument_types(Variant::NIL, name);
    ASSERT_EQ(types.size(), 2);
    EXPECT_EQ(types[0], Variant::INT);
    EXPECT_EQ(types[1], Variant::STRING);

    // A second registration of the name replaces the first; other types keep their own records.
    add_builtin_method(false, Variant::NIL, Variant::STRING, true, name, second_probe_thunk, varray());
    // Nothing is left of the first record: its two arguments are gone and the return type is now
    // String.
    EXPECT_TRUE(Variant::get_method_argument_types(Variant::NIL, name).empty());
    EXPECT_EQ(Variant::get_method_return_type(Variant::NIL, name), Variant::STRING);
    Variant nil;
    // The result 2 comes from the second probe, so the function was replaced together with the
    // description.
    EXPECT_EQ(call(nil, "probe"), Variant(2));
    // The row belongs to Nil alone; a bool does not see it.
    EXPECT_FALSE(Variant(true).has_method(name));
}

TEST_F(VariantCallTest, QueriesReportTheDeclaredSignature) {
    // front may return a value of any type and push_back returns nothing, and both give NIL as the
    // return type. has_return is what tells the two apart, so a caller must read it before
    // trusting NIL.
    bool has_return = false;
    EXPECT_EQ(Variant::get_method_return_type(Variant::ARRAY, StringName("front"), &has_return), Variant::NIL);
    EXPECT_TRUE(has_return);
    EXPECT_EQ(Variant::get_method_return_type(Variant::ARRAY, StringName("push_back"), &has_return), Variant::NIL);
    EXPECT_FALSE(has_return);
    EXPECT_EQ(Variant::get_method_return_type(Variant::POOL_STRING_ARRAY, StringName("join"), &has_return),
              Variant::STRING);
    EXPECT_TRUE(has_return);

    // As an argument type NIL means that any type is accepted.
    Vector<Variant::Type> get_types = Variant::get_method_argument_types(Variant::DICTIONARY, StringName("get"));
    ASSERT_EQ(get_types.size(), 2);
    EXPECT_EQ(get_types[0], Variant::NIL);
    EXPECT_EQ(get_types[1], Variant::NIL);

    // Only trailing arguments have defaults: count takes three and lists two, in the order in
    // which they are declared. The size of the list is thus the number of arguments a caller may
    // leave out.
    Vector<Variant> count_defaults = Variant::get_method_default_arguments(Variant::STRING, StringName("count"));
    ASSERT_EQ(count_defaults.size(), 2);
    EXPECT_EQ(count_defaults[0], Variant((int64_t)0));
    EXPECT_EQ(count_defaults[1], Variant((int64_t)0));
    EXPECT_EQ(Variant::get_method_default_arguments(Variant::STRING, StringName("find")).size(), 1);
    EXPECT_TRUE(Variant::get_method_default_arguments(Variant::STRING, StringName("length")).empty());
    Vector<Variant> format_defaults = Variant::get_method_default_arguments(Variant::STRING, StringName("format"));
    ASSERT_EQ(format_defaults.size(), 1);
    EXPECT_EQ(format_defaults[0], Variant("{_}"));

    // The same name can differ by type: push_back is not const for Array but is for PoolByteArray.
    // An unknown name also answers false, so false alone does not prove that a method exists.
    EXPECT_FALSE(Variant::is_method_const(Variant::ARRAY, StringName("push_back")));
    EXPECT_TRUE(Variant::is_method_const(Variant::ARRAY, StringName("size")));
    EXPECT_TRUE(Variant::is_method_const(Variant::POOL_BYTE_ARRAY, StringName("push_back")));
    EXPECT_FALSE(Variant::is_method_const(Variant::DICTIONARY, StringName("erase")));
    EXPECT_FALSE(Variant::is_method_const(Variant::STRING, StringName("nope")));
}

TEST_F(VariantCallTest, MethodListDescribesEveryMethodOfTheType) {
    List<MethodInfo> methods;
    Variant(Array()).get_method_list(&methods);
    // Indexed by name so that single methods can be looked up. If the list held a name twice, the
    // map would be smaller than the list.
    std::map<std::string, MethodInfo> by_name;
    for (const List<MethodInfo>::Element *E = methods.front(); E; E = E->next()) {
        by_name[E->get().name.utf8().get_data()] = E->get();
    }
    EXPECT_EQ(by_name.size(), (size_t)methods.size()); // each method once
    // Asserted first because by_name[...] would quietly add an empty record for a missing name,
    // and the checks below would then judge that record.
    ASSERT_EQ(by_name.count("push_back"), 1u);
    EXPECT_EQ(by_name["push_back"].arguments.size(), 1);
    EXPECT_FALSE(by_name["push_back"].flags & METHOD_FLAG_CONST);
    ASSERT_EQ(by_name.count("size"), 1u);
    EXPECT_TRUE(by_name["size"].flags & METHOD_FLAG_CONST);
    EXPECT_EQ(by_name["size"].return_val.type, Variant::INT);

    methods.clear();
    // Default values must be carried over into the MethodInfo as well; for count these are the
    // start and the end of the range.
    Variant(String("x")).get_method_list(&methods);
    bool found_count = false;
    for (const List<MethodInfo>::Element *E = methods.front(); E; E = E->next()) {
        if (E->get().name == "count") {
            found_count = true;
            EXPECT_EQ(E->get().default_arguments.size(), 2);
        }
    }
    EXPECT_TRUE(found_count);

    // Types without built-in methods list nothing (Nil is left out: a test here gives it rows).
    for (const Variant &value : {Variant(true), Variant(3), Variant(1.5)}) {
        // The list is reused and has to be emptied, because get_method_list adds to what is
        // already there.
        methods.clear();
        value.get_method_list(&methods);
        EXPECT_TRUE(methods.empty()) << Variant::get_type_name(value.get_type()).utf8().get_data();
    }
}

TEST_F(VariantCallTest, QueriesRefuseBadInput) {
    // Asking for the defaults of an unknown method is reported, and the caller receives an empty
    // list, which looks the same as a method without defaults.
    ReportCounter reports;
    EXPECT_TRUE(Variant::get_method_default_arguments(Variant::STRING, StringName("nope")).empty());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().function, "get_method_default_arguments");
    EXPECT_EQ(reports.last().error, "Condition \"!E\" is true. Returned: Vector<Variant>()");

    // VARIANT_MAX is 27, so this is the first value past the last real type.
    const Variant::Type bad = Variant::Type(27);
    reports.clear();
    // Each of the four queries checks the type before it touches a table, gives its empty answer
    // and adds one report. The reports are in call order, so entry 0 belongs to the argument types
    // and entry 3 to is_method_const.
    EXPECT_TRUE(Variant::get_method_argument_types(bad, StringName("size")).empty());
    EXPECT_EQ(Variant::get_method_return_type(bad, StringName("size")), Variant::NIL);
    EXPECT_TRUE(Variant::get_method_default_arguments(bad, StringName("size")).empty());
    EXPECT_FALSE(Variant::is_method_const(bad, StringName("size")));
    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.error(0), "Index p_type = 27 is out of bounds (Variant::VARIANT_MAX = 27).");
    EXPECT_EQ(reports.reports()[0].function, "get_method_argument_types");
    EXPECT_EQ(reports.reports()[3].function, "is_method_const");
}

TEST_F(VariantCallTest, DescribesFailedCalls) {
    Object *object = memnew(Object);
    const StringName method("do_it");
    Variant text = "x";
    const Variant *args[] = {&text};
    // The argument member depends on the error: a zero-based index for an argument that cannot be
    // converted, and the expected number of arguments for too many or too few.
    struct Case {
        Variant::CallError::Error error;
        int argument;
        Variant::Type expected;
        const Variant **args;
        int count;
        const char *text;
    };
    // The text counts arguments from 1, so index 0 is printed as "argument 1" and index 3 as
    // "argument 4". Where no argument pointer exists, the type in the message is replaced by a
    // note that it is unknown.
    const Case cases[] = {
        {Variant::CallError::CALL_OK, 0, Variant::NIL, args, 1, "Call OK"},
        {Variant::CallError::CALL_ERROR_INVALID_METHOD, 0, Variant::NIL, args, 1, "'Object::do_it': Method not found."},
        {Variant::CallError::CALL_ERROR_INVALID_ARGUMENT, 0, Variant::INT, args, 1,
         "'Object::do_it': Cannot convert argument 1 from String to int."},
        {Variant::CallError::CALL_ERROR_INVALID_ARGUMENT, 0, Variant::INT, nullptr, 1,
         "'Object::do_it': Cannot convert argument 1 from [missing argptr, type unknown] to int."},
        // An index past the given arguments is never read.
        {Variant::CallError::CALL_ERROR_INVALID_ARGUMENT, 3, Variant::REAL, args, 1,
         "'Object::do_it': Cannot convert argument 4 from [missing argptr, type unknown] to float."},
        {Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS, 2, Variant::NIL, args, 1,
         "'Object::do_it': Method expected 2 arguments, but called with 1."},
        {Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS, 2, Variant::NIL, args, 1,
         "'Object::do_it': Method expected 2 arguments, but called with 1."},
        {Variant::CallError::CALL_ERROR_INSTANCE_IS_NULL, 0, Variant::NIL, args, 1,
         "'Object::do_it': Instance is null"},
    };
    for (const Case &c : cases) {
        // The error is filled in by hand, so each message can be checked without a call that fails
        // in that way.
        Variant::CallError error;
        error.error = c.error;
        error.argument = c.argument;
        error.expected = c.expected;
        EXPECT_EQ(Variant::describe_call_error(object, method, c.args, c.count, error), String(c.text)) << c.text;
    }
    memdelete(object);
}

// -- Construction --------------------------------------------------------------------------------------------

TEST_F(VariantCallTest, ConstructsFromArguments) {
    Variant::CallError error;

    // Without arguments the type's default value is made. For Quat that is the identity (0, 0, 0,
    // 1), not four zeros.
    EXPECT_EQ(construct(Variant::INT, {}, error), Variant((int64_t)0));
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(construct(Variant::QUAT, {}, error), Variant(Quat(0, 0, 0, 1)));
    EXPECT_EQ(construct(Variant::ARRAY, {}, error).get_type(), Variant::ARRAY);

    // Three components leave alpha at 1. In the next line the text "1" is accepted for a number,
    // so component arguments are converted even in strict mode.
    EXPECT_EQ(construct(Variant::COLOR, {1.0, 0.5, 0.25}, error), Variant(Color(1, 0.5, 0.25, 1)));
    EXPECT_EQ(construct(Variant::VECTOR2, {"1", 2}, error), Variant(Vector2(1, 2)));
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK);

    // One argument: a copy, a conversion, or (when it cannot convert) a one-argument constructor.
    EXPECT_EQ(construct(Variant::COLOR, {"ff0000"}, error), Variant(Color(1, 0, 0, 1)));
    // 4278190335 is 0xff0000ff, read as red, green, blue, alpha from the highest byte: opaque red.
    // Strict and non-strict give the same colour because an int converts to Color directly.
    EXPECT_EQ(construct(Variant::COLOR, {(int64_t)4278190335LL}, error), Variant(Color(1, 0, 0, 1)));
    EXPECT_EQ(construct(Variant::COLOR, {(int64_t)4278190335LL}, error, false), Variant(Color(1, 0, 0, 1)));
    EXPECT_EQ(construct(Variant::STRING, {12}, error), Variant("12"));
    // Text becomes true here even though it spells zero; the conversion to bool does not read the
    // number.
    EXPECT_EQ(construct(Variant::BOOL, {"0"}, error), Variant(true));
    // Half a turn about the Y axis: y is the sine of half the angle, sin(pi / 2) = 1, compared
    // with a tolerance because of rounding.
    Variant euler = construct(Variant::QUAT, {Vector3(0, Math_PI, 0)}, error);
    EXPECT_NEAR(((Quat)euler).y, 1.0, 1e-6);
    // Strict mode decides the road taken. Non-strict accepts the plain conversion, which knows no
    // rotation in a Vector3 and gives the identity, so the constructor for Euler angles is not
    // reached.
    EXPECT_EQ(construct(Variant::QUAT, {Vector3(0, Math_PI, 0)}, error, false), Variant(Quat(0, 0, 0, 1)));
}

TEST_F(VariantCallTest, ConstructionFailures) {
    Variant::CallError error;

    // Color has constructors for three and four numbers but none for two, so the call fails for
    // want of a constructor and not because of an argument.
    EXPECT_EQ(construct(Variant::COLOR, {1.0, 0.5}, error), Variant());
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);

    // Here the constructor exists and the argument is at fault. error.argument is the zero-based
    // index of the first one that does not convert, and error.expected is the type it should have
    // had.
    EXPECT_EQ(construct(Variant::VECTOR2, {Array(), 2}, error), Variant());
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(error.argument, 0);
    EXPECT_EQ(error.expected, Variant::REAL);

    // The Array is the third of four arguments, hence index 2.
    EXPECT_EQ(construct(Variant::PLANE, {1.0, 2.0, Array(), 4.0}, error), Variant());
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(error.argument, 2);
    EXPECT_EQ(error.expected, Variant::REAL);

    // Two ints match no constructor of INT: a single value can be converted, but there is no form
    // with more.
    EXPECT_EQ(construct(Variant::INT, {1, 2}, error), Variant());
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);

    ReportCounter reports;
    // A type outside the range is reported and also fails as an unknown method, so a caller that
    // looks only at the error still sees the failure.
    EXPECT_EQ(construct(Variant::Type(27), {}, error), Variant());
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().function, "construct");
    EXPECT_EQ(reports.last().error, "Index p_type = 27 is out of bounds (VARIANT_MAX = 27).");
}

TEST_F(VariantCallTest, ConstructorListHasTheConstructorsThenTheConversions) {
    // Receives the constructors of Color in a fixed order, which the entries below follow one by
    // one.
    List<MethodInfo> list;
    Variant::get_constructor_list(Variant::COLOR, &list);
    struct Entry {
        int arguments;
        const char *first_name;
        Variant::Type first_type;
    };
    // (r, g, b, a), (r, g, b), then the conversions in type order.
    const Entry expected[] = {
        {4, "r", Variant::REAL}, {3, "r", Variant::REAL}, {1, "from", Variant::INT}, {1, "from", Variant::STRING}};
    // Must be asserted before the walk: the loop moves E on without testing it, so a shorter list
    // would end in a null pointer.
    ASSERT_EQ(list.size(), 4);
    const List<MethodInfo>::Element *E = list.front();
    for (const Entry &entry : expected) {
        EXPECT_EQ(E->get().name, "Color");
        EXPECT_EQ(E->get().return_val.type, Variant::COLOR);
        ASSERT_EQ(E->get().arguments.size(), entry.arguments);
        EXPECT_EQ(E->get().arguments.front()->get().name, entry.first_name);
        EXPECT_EQ(E->get().arguments.front()->get().type, entry.first_type);
        E = E->next();
    }

    // Everything converts to Nil, and Nil has no constructors of its own.
    List<MethodInfo> nil_list;
    Variant::get_constructor_list(Variant::NIL, &nil_list);
    // One conversion for each type except Nil itself, 27 - 1 = 26 in all.
    EXPECT_EQ(nil_list.size(), Variant::VARIANT_MAX - 1);

    // A bad type leaves the caller's list untouched and adds one report.
    ReportCounter reports;
    List<MethodInfo> bad;
    Variant::get_constructor_list(Variant::Type(27), &bad);
    EXPECT_EQ(bad.size(), 0);
    EXPECT_EQ(reports.count(), 1);
}

// -- Constants ------------------------------------------------------------------------------------------------

TEST_F(VariantCallTest, ConstantLookup) {
    // An unknown name, or a type without constants, is expected to give -1 with valid set to
    // false. -1 alone is no proof of failure, so callers should read the flag.
    struct Case {
        Variant::Type type;
        const char *name;
        Variant value;
        bool valid;
    };
    // Names are looked up per type: UP points to negative y for Vector2 and to positive y for
    // Vector3, and AXIS_Z exists only for the latter of the two. Letter case counts, so
    // "ALICEBLUE" is unknown while "aliceblue" is found.
    const Case cases[] = {
        {Variant::VECTOR3, "AXIS_Z", Variant((int64_t)2), true},
        {Variant::VECTOR2, "AXIS_Z", Variant(-1), false},
        {Variant::VECTOR2, "UP", Variant(Vector2(0, -1)), true},
        {Variant::VECTOR3, "UP", Variant(Vector3(0, 1, 0)), true},
        {Variant::COLOR, "aliceblue", Variant(Color::hex(0xf0f8ffff)), true},
        {Variant::COLOR, "transparent", Variant(Color(1, 1, 1, 0)), true},
        {Variant::COLOR, "ALICEBLUE", Variant(-1), false},
        {Variant::COLOR, "gray", Variant(Color::hex(0xbebebeff)), true},
        {Variant::COLOR, "webgreen", Variant(Color::hex(0x008000ff)), true},
        {Variant::TRANSFORM2D, "FLIP_Y", Variant(Transform2D(1, 0, 0, -1, 0, 0)), true},
        {Variant::BASIS, "FLIP_Z", Variant(Basis(1, 0, 0, 0, 1, 0, 0, 0, -1)), true},
        {Variant::PLANE, "PLANE_XZ", Variant(Plane(0, 1, 0, 0)), true},
        {Variant::INT, "UP", Variant(-1), false},
        {Variant::STRING, "UP", Variant(-1), false},
    };
    for (const Case &c : cases) {
        // Starts as the opposite of the expected answer, so a lookup that forgot to set the flag
        // would fail.
        bool valid = !c.valid;
        EXPECT_EQ(Variant::get_constant_value(c.type, StringName(c.name), &valid), c.value) << c.name;
        EXPECT_EQ(valid, c.valid) << c.name;
        EXPECT_EQ(Variant::has_constant(c.type, StringName(c.name)), c.valid) << c.name;
    }
    // Green of 0xf0f8ff is 0xf8 = 248. The expected value is rounded to float in the same way as
    // the stored channel, so the comparison can be exact.
    EXPECT_EQ((float)((Color)Variant::get_constant_value(Variant::COLOR, StringName("aliceblue"))).g,
              (float)(248 / 255.0));

    List<StringName> names;
    Variant::get_constants_for_type(Variant::COLOR, &names);
    EXPECT_EQ(names.size(), 146);
    names.clear();
    Variant::get_constants_for_type(Variant::VECTOR3, &names);
    ASSERT_EQ(names.size(), 12);
    // Integer constants come first.
    const List<StringName>::Element *E = names.front();
    // The three axis numbers come before the nine vectors, in any order among themselves as far as
    // this check goes.
    for (int i = 0; i < 3; i++, E = E->next()) {
        EXPECT_TRUE(String(E->get()).begins_with("AXIS_"));
    }

    ReportCounter reports;
    // Set to true beforehand, so the false below has to come from the call. An invalid type
    // returns 0, unlike the -1 for a name that is not found.
    bool valid = true;
    EXPECT_EQ(Variant::get_constant_value(Variant::Type(27), StringName("UP"), &valid), Variant(0));
    EXPECT_FALSE(valid);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().function, "get_constant_value");
}

// -- String thunks -----------------------------------------------------------------------------------------

TEST_F(VariantCallTest, StringFormat) {
    // Dictionary entries are placed by key: "name" fills {name}.
    Dictionary names;
    names["name"] = "World";
    struct Case {
        const char *text;
        Variant values;
        const char *placeholder; // null: the default
        const char *result;
    };
    // With the placeholder "%" there is no room for an index, so each value takes the next free
    // mark: 1, 2 and 3 in turn. An element that is itself an array of two works as key and value:
    // {x} becomes 1, and {0} stays because no element is placed by index.
    const Case cases[] = {
        {"Hello {name}", names, nullptr, "Hello World"},
        {"{0} and {1}", array_of({"a", "b"}), nullptr, "a and b"},
        {"% + % = %", array_of({1, 2, 3}), "%", "1 + 2 = 3"},
        {"{x}{0}", array_of({array_of({"x", 1})}), nullptr, "1{0}"},
        // Text put in by one entry is open to the later ones.
        {"{0}{1}", array_of({"{1}", "x"}), nullptr, "xx"},
    };
    for (const Case &c : cases) {
        Variant text = c.text;
        // The placeholder is added only when the row has one; otherwise the argument is left out
        // and the declared default "{_}" applies.
        std::vector<Variant> args = {c.values};
        if (c.placeholder) {
            args.push_back(c.placeholder);
        }
        EXPECT_EQ(call(text, "format", args), Variant(c.result)) << c.text;
    }

    ReportCounter reports;
    Variant text = "{0}-{1}";
    // The first element is an array of three, neither a plain value nor a pair. It is reported and
    // skipped, and the next element still finds its place, which gives "{0}-b".
    EXPECT_EQ(call(text, "format", {array_of({array_of({1, 2, 3}), "b"})}), Variant("{0}-b"));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().function, "format");
    EXPECT_EQ(reports.last().error, "STRING.format Inner Array size != 2 ");
    reports.clear();
    // Neither an int nor a pool array is accepted as the values. The text comes back unchanged
    // with a report, and the call itself still counts as successful.
    EXPECT_EQ(call(text, "format", {5}), Variant("{0}-{1}"));
    EXPECT_EQ(call(text, "format", {PoolStringArray()}), Variant("{0}-{1}"));
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.last().error, "Invalid type: use Array or Dictionary.");
}

TEST_F(VariantCallTest, StringRepeat) {
    Variant ab = "ab";
    Variant empty = "";
    EXPECT_EQ(call(ab, "repeat", {3}), Variant("ababab"));
    // Zero repetitions are a valid request and silent, whereas a negative count further down is
    // reported. Both give an empty string, so the result does not tell them apart.
    EXPECT_EQ(call(ab, "repeat", {0}), Variant(""));
    EXPECT_EQ(call(empty, "repeat", {5}), Variant(""));

    ReportCounter reports;
    EXPECT_EQ(call(ab, "repeat", {-1}), Variant(""));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().function, "repeat");
    EXPECT_EQ(reports.last().error, "Condition \"p_count < 0\" is true. Returned: \"\"");
    EXPECT_EQ(reports.last().message, "Parameter count should be a positive number.");
    // A length past the 32-bit range is refused, not wrapped.
    reports.clear();
    EXPECT_EQ(call(ab, "repeat", {1 << 30}), Variant(""));
    // Two characters times 2^30 make 2^31, one more than the largest 32-bit int.
    EXPECT_EQ(reports.count(), 1);
}

TEST_F(VariantCallTest, StringThunks) {
    // The receiver is a C string, made into a fresh Variant for each row, so no row can influence
    // the next.
    struct Case {
        const char *self;
        const char *method;
        std::vector<Variant> args;
        Variant result;
    };
    // Expected result of splitting "a,b,c" at most once: the rest keeps its comma.
    PoolStringArray two_parts;
    two_parts.push_back("a");
    two_parts.push_back("b,c");
    // Expected result for "1.5,,2": the empty chunk in the middle counts as 0 because empty chunks
    // are kept by default.
    PoolRealArray floats;
    floats.push_back(1.5f);
    floats.push_back(0.0f);
    floats.push_back(2.0f);
    // Some results that are easy to get wrong: "B" sorts before "a" because 66 is less than 97;
    // "?" does not match a dot; a range from 2 to 2 is empty, so nothing is counted; indent leaves
    // blank lines alone. The hash starts at 5381 and takes hash * 33 + character at each step.
    // humanize_size shows fewer decimals for larger numbers, such as 200.0. to_float passes
    // through a float, so it gives 0.1f widened to double and not 0.1.
    const Case cases[] = {
        {"", "casecmp_to", {""}, Variant(0)},
        {"", "casecmp_to", {"a"}, Variant(-1)},
        {"a", "casecmp_to", {""}, Variant(1)},
        {"B", "casecmp_to", {"a"}, Variant(-1)},
        {"", "match", {""}, Variant(false)},
        {"a.b", "match", {"a?b"}, Variant(false)},
        {"abab", "count", {"ab", 2, 2}, Variant(0)},
        {"abab", "count", {"", 0, 0}, Variant(0)},
        {"AbaB", "countn", {"ab"}, Variant(2)},
        {"a,b,c", "split", {",", true, 1}, Variant(two_parts)},
        {"1.5,,2", "split_floats", {","}, Variant(floats)},
        {",", "join", {PoolStringArray()}, Variant("")},
        {",", "join", {array_of({1, "x"})}, Variant("1,x")},
        {"a\n\nb", "indent", {"> "}, Variant("> a\n\n> b")},
        {"xxaxx", "lstrip", {"x"}, Variant("axx")},
        {"", "humanize_size", {0}, Variant("0 B")},
        {"", "humanize_size", {1023}, Variant("1023 B")},
        {"", "humanize_size", {1024}, Variant("1024 B")}, // a unit is taken only once exceeded
        {"", "humanize_size", {1025}, Variant("1.00 KiB")},
        {"", "humanize_size", {1536}, Variant("1.50 KiB")},
        {"", "humanize_size", {2047}, Variant("1.99 KiB")}, // cut, not rounded
        {"", "humanize_size", {1048576}, Variant("1024 KiB")},
        {"", "humanize_size", {1048577}, Variant("1.00 MiB")},
        {"", "humanize_size", {(int64_t)200 * 1024 * 1024}, Variant("200.0 MiB")},
        {"", "humanize_size", {((int64_t)1 << 60) + 1}, Variant("1.00 EiB")},
        {"", "split_floats", {",", false}, Variant(PoolRealArray())},
        {"plain", "is_rel_path", {}, Variant(true)},
        {"/a", "is_rel_path", {}, Variant(false)},
        {"c:/a", "is_rel_path", {}, Variant(false)},
        {"/", "is_rel_path", {}, Variant(false)},
        {"", "is_rel_path", {}, Variant(true)},
        {"0xff", "hex_to_int", {}, Variant(255)},
        {"name.txt", "is_valid_filename", {}, Variant(true)},
        {" name.txt", "is_valid_filename", {}, Variant(false)},
        {"a:b", "is_valid_filename", {}, Variant(false)},
        {"#ff00aa", "is_valid_html_color", {}, Variant(true)},
        {"ff00aa80", "is_valid_html_color", {}, Variant(true)},
        {"fff", "is_valid_html_color", {}, Variant(false)},
        {"", "hash", {}, Variant(5381)},
        {"a", "hash", {}, Variant(5381 * 33 + 97)},
        {"", "empty", {}, Variant(true)},
        {"0.1", "to_float", {}, Variant((double)0.1f)},
        {"abcba", "find_last", {"b"}, Variant(3)},
        {"ab", "ord_at", {1}, Variant((int)'b')},
        {"1.5", "pad_decimals", {3}, Variant("1.500")},
        {"abc", "substr", {1}, Variant("bc")},
        {"a b", "strip_edges", {}, Variant("a b")},
    };
    // Runs each row through the call helper, which also checks that the dispatch succeeded. The
    // message names receiver and method, since the row itself is not visible in a failure.
    for (const Case &c : cases) {
        Variant self = c.self;
        EXPECT_EQ(call(self, c.method, c.args), c.result) << c.self << "." << c.method;
    }
}

TEST_F(VariantCallTest, SplitFloatsReadsEachChunkToTheEndOfItsNumber) {
    // The splitter finds where a chunk starts, but the number is read from there in the whole text
    // and ends where the digits end. In "152" split by "5" the first chunk starts at index 0 and
    // reads 152; the second starts after the 5 and reads 2.
    struct Case {
        const char *self;
        const char *splitter;
        bool allow_empty;
        std::vector<float> expected;
    };
    // allow_empty decides whether an empty chunk counts as 0 or is left out. That includes the one
    // behind a trailing splitter, and also the empty text, which gives {0} or nothing.
    const Case cases[] = {
        {"1,2,,3", ",", false, {1, 2, 3}},
        {"1,2,,3", ",", true, {1, 2, 0, 3}},
        {"1,2,", ",", false, {1, 2}},
        {"1,2,", ",", true, {1, 2, 0}},
        {"", ",", false, {}},
        {"", ",", true, {0}},
        {"152", "5", false, {152, 2}}, // the first chunk is read across the splitter
    };
    for (const Case &c : cases) {
        Variant self = c.self;
        const PoolRealArray got = call(self, "split_floats", {c.splitter, c.allow_empty});
        // Copied into a std::vector, so that a row is compared as a whole, size and order
        // included.
        std::vector<float> values;
        for (int i = 0; i < got.size(); i++) {
            values.push_back(got[i]);
        }
        EXPECT_EQ(values, c.expected) << c.self << " by " << c.splitter << " allow_empty " << c.allow_empty;
    }
}

TEST_F(VariantCallTest, StringByteConversions) {
    // One character, U+00E9, whose size depends on the encoding: two bytes in UTF-8, four as a
    // wide character, and one in to_ascii, which keeps the value 0xe9 instead of replacing it.
    Variant text = String::utf8("\xc3\xa9");
    EXPECT_EQ(((PoolByteArray)call(text, "to_utf8")).size(), 2);
    EXPECT_EQ(((PoolByteArray)call(text, "to_wchar")).size(), 4);
    PoolByteArray ascii = call(text, "to_ascii");
    ASSERT_EQ(ascii.size(), 1);
    EXPECT_EQ(ascii[0], 0xe9);
    Variant empty = "";
    // The type is checked as well as the size: an empty text must still give a byte array, and
    // converting null to one could look just as empty.
    for (const char *method : {"to_ascii", "to_utf8", "to_wchar"}) {
        Variant bytes = call(empty, method);
        EXPECT_EQ(bytes.get_type(), Variant::POOL_BYTE_ARRAY);
        EXPECT_EQ(((PoolByteArray)bytes).size(), 0);
    }
}

TEST_F(VariantCallTest, StringEraseChangesOnlyTheCalledValue) {
    // Removes three characters from index 1: "hello" loses "ell" and becomes "ho". The edit is
    // made in the called Variant and nothing is returned. copy shared the text until then and must
    // keep it, because strings are values, unlike arrays and dictionaries.
    Variant text = "hello";
    Variant copy = text;
    EXPECT_EQ(call(text, "erase", {1, 3}), Variant());
    EXPECT_EQ(text, Variant("ho"));
    EXPECT_EQ(copy, Variant("hello"));
}

// -- NodePath and RID thunks ------------------------------------------------------------------------------

TEST_F(VariantCallTest, NodePathAndRidThunks) {
    // Two names, root and node, and two subnames, prop and sub. The leading slash makes the path
    // absolute and is not a name.
    Variant path = NodePath("/root/node:prop:sub");
    EXPECT_EQ(call(path, "is_absolute"), Variant(true));
    EXPECT_EQ(call(path, "get_name_count"), Variant(2));
    EXPECT_EQ(call(path, "get_name", {1}), Variant("node"));
    EXPECT_EQ(call(path, "get_subname", {0}), Variant("prop"));
    EXPECT_EQ(call(path, "get_concatenated_subnames"), Variant("prop:sub"));
    // The property path has no names left: they are joined into one leading subname, which with
    // prop and sub makes three.
    Variant property_path = call(path, "get_as_property_path");
    ASSERT_EQ(property_path.get_type(), Variant::NODE_PATH);
    EXPECT_EQ(call(property_path, "get_name_count"), Variant(0));
    EXPECT_EQ(call(property_path, "get_subname_count"), Variant(3));

    // The queries answer quietly for an empty path, but get_name with an index that does not exist
    // gives an empty text and one report.
    Variant empty = NodePath();
    EXPECT_EQ(call(empty, "is_empty"), Variant(true));
    EXPECT_EQ(call(empty, "is_absolute"), Variant(false));
    EXPECT_EQ(call(empty, "get_name_count"), Variant(0));
    ReportCounter reports;
    EXPECT_EQ(call(empty, "get_name", {0}), Variant(""));
    EXPECT_EQ(reports.count(), 1);

    // A RID that refers to nothing has the id 0.
    Variant rid = RID();
    EXPECT_EQ(call(rid, "get_id"), Variant(0));
}

// -- Dictionary and Array thunks --------------------------------------------------------------------------

TEST_F(VariantCallTest, DictionaryThunks) {
    // Keys of different types can live side by side; the order in which they are added is the
    // order that keys returns below.
    Dictionary dictionary;
    dictionary["a"] = 1;
    dictionary[2] = "b";
    Variant value = dictionary;
    // Having all of no keys is true, even for an empty dictionary. One missing key, such as the 3
    // below, makes the whole answer false.
    EXPECT_EQ(call(value, "has_all", {Array()}), Variant(true));
    EXPECT_EQ(call(value, "has_all", {array_of({"a", 2})}), Variant(true));
    EXPECT_EQ(call(value, "has_all", {array_of({"a", 3})}), Variant(false));
    Variant empty = Dictionary();
    EXPECT_EQ(call(empty, "has_all", {Array()}), Variant(true));
    EXPECT_EQ(call(empty, "has_all", {array_of({1})}), Variant(false));

    EXPECT_EQ(call(value, "keys"), Variant(array_of({"a", 2})));
    // Returns whether the key was there.
    EXPECT_EQ(call(value, "erase", {"a"}), Variant(true));
    EXPECT_EQ(dictionary.size(), 1); // the body is shared with the called value
    call(value, "clear");
    EXPECT_TRUE(dictionary.empty());
}

TEST_F(VariantCallTest, ArrayInsertAndRemove) {
    Array array = array_of({1, 2});
    Variant value = array;
    // Position 2 equals the size, which appends.
    call(value, "insert", {2, 3});
    EXPECT_EQ(value, Variant(array_of({1, 2, 3})));
    call(value, "remove", {1});
    EXPECT_EQ(value, Variant(array_of({1, 3})));

    ReportCounter reports;
    // The array now has two elements, so insert accepts 0 to 2 and remove 0 to 1. Negative
    // positions are refused here, while pop_at counts them from the end. Both failures are silent
    // in the call's error record and show up as reports alone.
    call(value, "insert", {3, 0});
    call(value, "remove", {-1});
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Index p_pos = 3 is out of bounds (size() + 1 = 3).");
    EXPECT_EQ(reports.reports()[0].function, "insert");
    EXPECT_EQ(reports.error(1), "Index p_index = -1 is out of bounds (size() = 2).");
    EXPECT_EQ(reports.reports()[1].function, "remove");
    EXPECT_EQ(value, Variant(array_of({1, 3})));
}

TEST_F(VariantCallTest, ArraySearches) {
    // The array is built anew for each row; the searches do not change it.
    struct Case {
        Array array;
        const char *method;
        std::vector<Variant> args;
        Variant result;
    };
    // Searches compare the type as well as the value: the int 1 does not match 1.0 or "1", so just
    // one element of {1, "1", 1.0} is counted. find with a negative start finds nothing and does
    // not count from the end, while rfind walks back from its start and reaches the 1 at index 0.
    const Case cases[] = {
        {array_of({1, 2, 1}), "find", {1, 1}, Variant(2)},
        {array_of({1, 2}), "find", {1, -1}, Variant(-1)},
        {array_of({1.0}), "find", {1}, Variant(-1)},
        {array_of({1, "1", 1.0}), "count", {1}, Variant(1)},
        {array_of({1, "1", 1.0}), "has", {"1"}, Variant(true)},
        {array_of({1, 2, 1}), "find_last", {1}, Variant(2)},
        {array_of({1, 2, 1}), "rfind", {1, 1}, Variant(0)},
    };
    for (const Case &c : cases) {
        Variant value = c.array;
        EXPECT_EQ(call(value, c.method, c.args), c.result) << c.method;
    }
}

TEST_F(VariantCallTest, ArrayEdits) {
    // Edits go through value and are read through other, so each check also shows that the body
    // was changed in place and not replaced.
    Array array = array_of({1, 2, 1, 3});
    Variant value = array;
    Variant other = value; // shares the body

    // erase takes a value, not an index, and removes its first occurrence: the second 1 stays.
    call(value, "erase", {1});
    EXPECT_EQ(other, Variant(array_of({2, 1, 3})));
    call(value, "push_front", {0});
    EXPECT_EQ(other, Variant(array_of({0, 2, 1, 3})));
    call(value, "invert");
    EXPECT_EQ(other, Variant(array_of({3, 1, 2, 0})));
    // The two pops take the 0 and the 3 from {3, 1, 2, 0} and leave {1, 2}. Appending the array to
    // itself must add those two once and then stop, although the source grows with the target.
    EXPECT_EQ(call(value, "pop_back"), Variant(0));
    EXPECT_EQ(call(value, "pop_front"), Variant(3));
    call(value, "append_array", {value});
    EXPECT_EQ(other, Variant(array_of({1, 2, 1, 2})));
    call(value, "fill", {7});
    EXPECT_EQ(other, Variant(array_of({7, 7, 7, 7})));
    // Cut to one element first, so that slice can show its inclusive end: from 0 to 0 gives one
    // element, not none.
    call(value, "resize", {1});
    EXPECT_EQ(call(value, "slice", {0, 0}), Variant(array_of({7})));
    call(value, "clear");
    EXPECT_EQ(array.size(), 0);

    // Empty arrays: pop_back and pop_front are silent, front and back report.
    ReportCounter reports;
    EXPECT_EQ(call(value, "pop_back"), Variant());
    EXPECT_EQ(call(value, "pop_front"), Variant());
    EXPECT_EQ(reports.count(), 0);
    // pop_back and pop_front treat an empty array as normal, but front and back report it. Both
    // kinds return null, so a caller cannot tell an empty array from a stored null by the result.
    EXPECT_EQ(call(value, "front"), Variant());
    EXPECT_EQ(call(value, "back"), Variant());
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.reports()[0].function, "front");
    EXPECT_EQ(reports.error(0), "Condition \"_p->array.size() == 0\" is true. Returned: Variant()");
    EXPECT_EQ(reports.reports()[0].message, "Can't take value from empty array.");
    EXPECT_EQ(reports.reports()[1].function, "back");
}

TEST_F(VariantCallTest, ArrayPopAt) {
    Variant value = array_of({1, 2, 3});
    // -1 counts from the end and takes the last element, index 3 - 1 = 2.
    EXPECT_EQ(call(value, "pop_at", {-1}), Variant(3));
    EXPECT_EQ(value, Variant(array_of({1, 2})));

    Variant three = array_of({1, 2, 3});
    ReportCounter reports;
    // Adding the size to -4 gives -4 + 3 = -1, which is still out of range. The report names this
    // calculated index and not the one passed in. 3 is not adjusted and is one past the end.
    EXPECT_EQ(call(three, "pop_at", {-4}), Variant());
    EXPECT_EQ(call(three, "pop_at", {3}), Variant());
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.reports()[0].function, "pop_at");
    EXPECT_EQ(reports.error(0), "Index p_pos = -1 is out of bounds (_p->array.size() = 3).");
    EXPECT_EQ(reports.reports()[0].message, "The calculated index -1 is out of bounds (the array has 3 elements). "
                                            "Leaving the array untouched and returning `null`.");
    EXPECT_EQ(three, Variant(array_of({1, 2, 3})));

    reports.clear();
    // An empty array returns null silently for any position, so the emptiness is checked before
    // the range.
    Variant empty = Array();
    EXPECT_EQ(call(empty, "pop_at", {0}), Variant());
    EXPECT_EQ(reports.count(), 0);
}

} // namespace
