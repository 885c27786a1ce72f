#ifndef VEXEL_TESTS_SCENE_CLASS_DEFAULTS_TEST_UTILS_H
#define VEXEL_TESTS_SCENE_CLASS_DEFAULTS_TEST_UTILS_H

// Construction defaults as scene files and scripts meet them: each class is created by name
// through the class database and each property read back through `get`, so a default held by a
// constructor but not by the registered property (or the other way round) shows up too.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/object/class_db.h"
#include "core/object/reference.h"
#include "tests/scene/scene_test_utils.h"

struct DefaultCase {
    const char *type;
    const char *property; // "name()" calls a getter that has no property
    Variant expected; // reals written as single-precision literals; Variant() for "none"
};

inline std::string describe_value(const Variant &p_value) {
    return std::string(Variant::get_type_name(p_value.get_type()).utf8().get_data()) + " " +
           text(p_value.operator String());
}

template <class P, class T>
P pool(std::initializer_list<T> p_values) {
    P out;
    for (const T &v : p_values) {
        out.push_back(v);
    }
    return out;
}

// A null object and a nil both mean "none".
inline bool is_none(const Variant &p_value) {
    return p_value.get_type() == Variant::NIL ||
           (p_value.get_type() == Variant::OBJECT && p_value.operator Object *() == nullptr);
}

// Checks every row; the objects are made once per class (rows of one class stay together).
inline void expect_defaults(const std::vector<DefaultCase> &p_cases) {
    Object *object = nullptr;
    Ref<Reference> hold;
    std::string current;
    auto release = [&]() {
        if (object && hold.is_null()) {
            memdelete(object);
        }
        object = nullptr;
        hold.unref();
    };
    for (const DefaultCase &c : p_cases) {
        if (current != c.type) {
            release();
            current = c.type;
            object = ClassDB::instance(c.type);
            if (Reference *reference = Object::cast_to<Reference>(object)) {
                hold = Ref<Reference>(reference);
            }
        }
        ASSERT_NE(object, nullptr) << c.type;
        const std::string where = std::string(c.type) + "." + c.property;
        const std::string name = c.property;
        Variant got;
        if (name.size() > 2 && name.compare(name.size() - 2, 2, "()") == 0) {
            const StringName method(String(name.substr(0, name.size() - 2).c_str()));
            ASSERT_TRUE(object->has_method(method)) << where << " is not a method";
            got = object->call(method);
        } else {
            bool valid = false;
            got = object->get(StringName(c.property), &valid);
            EXPECT_TRUE(valid) << where << " is not a property";
        }
        if (is_none(c.expected)) {
            EXPECT_TRUE(is_none(got)) << where << ": " << describe_value(got);
            continue;
        }
        EXPECT_EQ(got.get_type(), c.expected.get_type()) << where << ": " << describe_value(got);
        EXPECT_TRUE(got == c.expected) << where << ": got " << describe_value(got) << ", expected "
                                       << describe_value(c.expected);
    }
    release();
}

struct ParentCase {
    const char *type;
    const char *parent;
};

// The registration chain: each class is registered under the parent its table gives.
inline void expect_parents(const std::vector<ParentCase> &p_cases) {
    for (const ParentCase &c : p_cases) {
        EXPECT_TRUE(ClassDB::class_exists(c.type)) << c.type;
        EXPECT_EQ(text(ClassDB::get_parent_class(c.type)), c.parent) << c.type;
    }
}

#endif // VEXEL_TESTS_SCENE_CLASS_DEFAULTS_TEST_UTILS_H
