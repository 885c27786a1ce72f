#ifndef VEXEL_TESTS_TEST_UTILS_BIND_SIGNATURE_H
#define VEXEL_TESTS_TEST_UTILS_BIND_SIGNATURE_H

// Bound methods as the class database lists them, one line each, for tables of expected signatures:
//
//     {"RegEx", "search", "3R<Object, String, int, int> = 0, -1"}
//
// the parameter count, R when the method returns, the result type and then the parameter types
// ("Variant" for a Variant argument, "Object" for references), then the defaults in parameter
// order ("null" for a null one). An expected line that ends in " dN" checks only that the last N
// parameters have defaults, for rows whose values another table holds. Whether the member function
// is const does not show: no bind sets the const flag.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object/class_db.h"
#include "core/object/method_bind.h"

inline std::string bind_type_name(Variant::Type p_type) {
    return p_type == Variant::NIL ? std::string("Variant") : std::string(Variant::get_type_name(p_type).utf8().get_data());
}

// p_values false: " dN" in place of the default values.
inline std::string signature_of(const MethodBind *p_bind, bool p_values = true) {
    const int count = p_bind->get_argument_count();
    std::string out = std::to_string(count) + (p_bind->has_return() ? "R" : "");
    std::string types;
    if (p_bind->has_return()) {
        types = bind_type_name(p_bind->get_argument_type(-1));
    }
    for (int i = 0; i < count; i++) {
        types += (types.empty() ? "" : ", ") + bind_type_name(p_bind->get_argument_type(i));
    }
    if (!types.empty()) {
        out += "<" + types + ">";
    }
    const int defaults = p_bind->get_default_argument_count();
    if (!p_values) {
        return defaults ? out + " d" + std::to_string(defaults) : out;
    }
    for (int i = count - defaults; i < count; i++) {
        const Variant value = p_bind->get_default_argument(i);
        const bool null = value.get_type() == Variant::NIL ||
                          (value.get_type() == Variant::OBJECT && value.operator Object *() == nullptr);
        out += (i == count - defaults ? " = " : ", ") +
               (null ? std::string("null") : std::string(String(value).utf8().get_data()));
    }
    return out;
}

struct SignatureCase {
    const char *klass, *method, *signature;
};

inline void expect_signatures(const std::vector<SignatureCase> &p_cases) {
    for (const SignatureCase &c : p_cases) {
        const MethodBind *bind = ClassDB::get_method(c.klass, c.method);
        if (!bind) {
            ADD_FAILURE() << c.klass << "." << c.method << " is not bound";
            continue;
        }
        const std::string expected = c.signature;
        const size_t mark = expected.rfind(" d");
        const bool count_only = mark != std::string::npos && mark + 2 < expected.size() &&
                                expected.find_first_not_of("0123456789", mark + 2) == std::string::npos;
        EXPECT_EQ(signature_of(bind, !count_only), expected) << c.klass << "." << c.method;
    }
}

#endif // VEXEL_TESTS_TEST_UTILS_BIND_SIGNATURE_H
