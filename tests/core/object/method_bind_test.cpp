#include "core/object/method_bind.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/object/class_db.h"
#include "core/object/reference.h"
#include "tests/test_utils/report_counter.h"

namespace {

std::string text(const String &p_string) {
    return p_string.utf8().get_data();
}

template <class Shape> bool is_shape(MethodBind *p_bind) {
    return dynamic_cast<Shape *>(p_bind) != nullptr;
}

class BindCounted : public Reference {
    VXCLASS(BindCounted, Reference);

public:
    static inline int destroyed = 0;
    bool deep = false;
    bool from_derived = false;
    ~BindCounted() override { destroyed++; }
};

// Methods of every shape the tests bind.
class BindProbe : public Object {
    VXCLASS(BindProbe, Object);

protected:
    static void _bind_methods(); // after the enumeration cast below

public:
    enum Mode : int { MODE_FLAT, MODE_ROUND, MODE_SHARP };

    int runs = 0;
    int a = 0, b = 0, c = 0;
    String last_key;
    Variant last_value;
    Mode last_mode = MODE_FLAT;
    bool last_ref_valid = false;
    int last_arg_count = -1;

    int add(int p_a, int p_b) {
        runs++;
        return p_a + p_b;
    }
    void three(int p_a, int p_b, int p_c) {
        runs++;
        a = p_a;
        b = p_b;
        c = p_c;
    }
    void set_entry(const String &p_key, const Variant &p_value) {
        runs++;
        last_key = p_key;
        last_value = p_value;
    }
    String describe(const StringName &p_name, double p_scale) const {
        return String(p_name) + "=" + itos((int64_t)(p_scale * 10));
    }
    void set_mode(Mode p_mode) { last_mode = p_mode; }
    Error check(const String &p_text) const { return p_text.empty() ? ERR_INVALID_PARAMETER : OK; }
    int small() const { return -2; }
    float half(float p_value) { return p_value / 2; }
    bool flip(bool p_value) { return !p_value; }
    Object *echo(Object *p_object) { return p_object; }
    void take_counted(const Ref<BindCounted> &p_ref) { last_ref_valid = p_ref.is_valid(); }
    Ref<BindCounted> make_counted() {
        Ref<BindCounted> ref;
        ref.instance();
        return ref;
    }
    virtual String who() const { return "BindProbe"; }

    int placed_id = 0;
    Vector2 placed_at;
    float placed_weight = 0;
    void place(int p_id, const Vector2 &p_position, float p_weight) {
        placed_id = p_id;
        placed_at = p_position;
        placed_weight = p_weight;
    }
    Vector<String> parsed_names;
    Error parse(const String &p_expression, const Vector<String> &p_names) {
        parsed_names = p_names;
        return p_expression.empty() ? ERR_INVALID_PARAMETER : OK;
    }
    // Derived classes duplicate differently; the bind must reach their version.
    virtual Ref<BindCounted> duplicate_counted(bool p_deep) const {
        Ref<BindCounted> ref;
        ref.instance();
        ref->deep = p_deep;
        return ref;
    }
    bool is_self(const Object *p_object) const { return p_object == this; }

    Variant relay(const Variant **p_args, int p_arg_count, Variant::CallError &r_error) {
        (void)r_error; // leaves the record as the caller set it
        last_arg_count = p_arg_count;
        return p_arg_count > 0 ? *p_args[0] : Variant();
    }
    Variant notify_all(const Variant **p_args, int p_arg_count, Variant::CallError &r_error) {
        (void)p_args;
        (void)p_arg_count;
        (void)r_error;
        return Variant();
    }
};

class BindDerived : public BindProbe {
    VXCLASS(BindDerived, BindProbe);

public:
    String who() const override { return "BindDerived"; }
    Ref<BindCounted> duplicate_counted(bool p_deep) const override {
        Ref<BindCounted> ref = BindProbe::duplicate_counted(p_deep);
        ref->from_derived = true;
        return ref;
    }
};

// Never registered.
class BindStranger : public Object {
    VXCLASS(BindStranger, Object);

public:
    Variant relay(const Variant **p_args, int p_arg_count, Variant::CallError &r_error) {
        (void)p_args;
        (void)p_arg_count;
        (void)r_error;
        return Variant();
    }
};

} // namespace

VARIANT_ENUM_CAST(BindProbe::Mode)

namespace {

void BindProbe::_bind_methods() {
    ClassDB::bind_method("add", &BindProbe::add);
    ClassDB::bind_method("add_defaulted", &BindProbe::add, 1, 2, 3); // more defaults than arguments
    ClassDB::bind_method("three", &BindProbe::three, 20, 30);
    ClassDB::bind_method("set_entry", &BindProbe::set_entry);
    ClassDB::bind_method("describe", &BindProbe::describe);
    ClassDB::bind_method("set_mode", &BindProbe::set_mode);
    ClassDB::bind_method("check", &BindProbe::check);
    ClassDB::bind_method("small", &BindProbe::small);
    ClassDB::bind_method("half", &BindProbe::half);
    ClassDB::bind_method("flip", &BindProbe::flip);
    ClassDB::bind_method("echo", &BindProbe::echo);
    ClassDB::bind_method("take_counted", &BindProbe::take_counted);
    ClassDB::bind_method("make_counted", &BindProbe::make_counted);
    ClassDB::bind_method("who", &BindProbe::who);
    ClassDB::bind_method("place", &BindProbe::place, 1.0f);
    ClassDB::bind_method("parse", &BindProbe::parse);
    ClassDB::bind_method("duplicate_counted", &BindProbe::duplicate_counted, false);
    ClassDB::bind_method("is_self", &BindProbe::is_self);
    ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "relay", &BindProbe::relay,
                                MethodInfo("relay", PropertyInfo(Variant::STRING, "method")));
    ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "notify_all", &BindProbe::notify_all,
                                MethodInfo("notify_all", PropertyInfo(Variant::STRING, "signal")), Vector<Variant>(),
                                false);
}

class MethodBindTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ClassDB::register_class<BindDerived>(); }

    void SetUp() override { probe = memnew(BindProbe); }
    void TearDown() override { memdelete(probe); }

    static MethodBind *bind(const char *p_name) {
        MethodBind *method = ClassDB::get_method("BindProbe", p_name);
        EXPECT_NE(method, nullptr) << p_name;
        return method;
    }

    BindProbe *probe = nullptr;
};

TEST_F(MethodBindTest, EachSignatureHasItsShape) {
    EXPECT_TRUE((is_shape<MethodBind2R<int, int, int>>(bind("add"))));
    EXPECT_TRUE((is_shape<MethodBind3<int, int, int>>(bind("three"))));
    EXPECT_TRUE((is_shape<MethodBind2<const String &, const Variant &>>(bind("set_entry"))));
    EXPECT_TRUE((is_shape<MethodBind2RC<String, const StringName &, double>>(bind("describe"))));
    EXPECT_TRUE((is_shape<MethodBind1<BindProbe::Mode>>(bind("set_mode"))));
    EXPECT_TRUE((is_shape<MethodBind1RC<Error, const String &>>(bind("check"))));
    EXPECT_TRUE((is_shape<MethodBind0RC<String>>(bind("who"))));

    MethodBind *describe = bind("describe");
    EXPECT_EQ(text(describe->get_instance_class()), "BindProbe");
    EXPECT_EQ(describe->get_name(), StringName("describe"));
    EXPECT_EQ(describe->get_argument_count(), 2);
    EXPECT_TRUE(describe->has_return());
    EXPECT_FALSE(describe->is_const()); // also for a const member function
    EXPECT_EQ(describe->get_hint_flags(), (uint32_t)METHOD_FLAGS_DEFAULT);
    EXPECT_FALSE(describe->is_vararg());
    const Variant::Type types[] = {Variant::STRING, Variant::STRING, Variant::REAL};
    for (int i = -1; i < 2; i++) {
        EXPECT_EQ(describe->get_argument_type(i), types[i + 1]) << i;
        EXPECT_EQ(describe->_gen_argument_type(i), types[i + 1]) << i;
    }
    EXPECT_EQ(describe->_gen_argument_type(2), Variant::NIL);
    EXPECT_FALSE(bind("three")->has_return());
    EXPECT_EQ(bind("three")->get_argument_type(-1), Variant::NIL);
}

TEST_F(MethodBindTest, CallConvertsEveryArgumentAndTheResult) {
    const Variant two = 2;
    const Variant forty = "40"; // converts as a String does
    const Variant extra = "ignored";
    const Variant *args[] = {&two, &forty, &extra};
    Variant::CallError ce;
    ce.error = Variant::CallError::CALL_ERROR_INSTANCE_IS_NULL;
    const Variant sum = bind("add")->call(probe, args, 3, ce);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(sum.get_type(), Variant::INT);
    EXPECT_EQ((int)sum, 42);

    const Variant name = "speed"; // a String argument for a StringName parameter
    const Variant scale = 1.5;
    const Variant *describe_args[] = {&name, &scale};
    EXPECT_EQ(text(bind("describe")->call(probe, describe_args, 2, ce)), "speed=15");

    const Variant vector = Vector2(1, 2); // no rule from Vector2 to int: zero
    const Variant *mismatched[] = {&vector, &two};
    EXPECT_EQ((int)bind("add")->call(probe, mismatched, 2, ce), 2);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);

    BindDerived *derived = memnew(BindDerived); // a virtual method resolves on the object
    EXPECT_EQ(text(bind("who")->call(derived, nullptr, 0, ce)), "BindDerived");
    memdelete(derived);
}

TEST_F(MethodBindTest, DefaultsFillTheTrailingArgumentsLastFirst) {
    MethodBind *three = bind("three");
    EXPECT_EQ(three->get_default_argument_count(), 2);
    EXPECT_EQ((int)three->get_default_argument(2), 30);
    EXPECT_EQ((int)three->get_default_argument(1), 20);
    EXPECT_EQ(three->get_default_argument(0).get_type(), Variant::NIL);
    EXPECT_EQ(three->get_default_argument(3).get_type(), Variant::NIL);

    const Variant one = 1, two = 2, three_value = 3;
    const Variant *args[] = {&one, &two, &three_value};
    struct Case {
        int count;
        int a, b, c;
    };
    const Case cases[] = {{3, 1, 2, 3}, {2, 1, 2, 30}, {1, 1, 20, 30}};
    for (const Case &k : cases) {
        Variant::CallError ce;
        three->call(probe, args, k.count, ce);
        EXPECT_EQ(ce.error, Variant::CallError::CALL_OK) << k.count;
        EXPECT_EQ(probe->a, k.a) << k.count;
        EXPECT_EQ(probe->b, k.b) << k.count;
        EXPECT_EQ(probe->c, k.c) << k.count;
    }

    // Three defaults for two arguments: only the last two given apply.
    Variant::CallError ce;
    EXPECT_EQ((int)bind("add_defaulted")->call(probe, nullptr, 0, ce), 5);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
}

TEST_F(MethodBindTest, AbsentArgumentsTakeTheirDefaultOrNil) {
    // No argument check: every absent parameter without a default converts from Nil (0 for an
    // int, "Null" for a String, Nil for a Variant), the method runs and the call reports CALL_OK.
    Variant::CallError ce;
    const int runs = probe->runs;
    bind("three")->call(probe, nullptr, 0, ce);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(probe->a, 0);
    EXPECT_EQ(probe->b, 20);
    EXPECT_EQ(probe->c, 30);

    const Variant seven = 7;
    const Variant *one[] = {&seven};
    EXPECT_EQ((int)bind("add")->call(probe, one, 1, ce), 7);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
    EXPECT_EQ((int)bind("add")->call(probe, nullptr, 0, ce), 0);

    const Variant key = "k";
    const Variant *args[] = {&key};
    probe->last_value = 5;
    bind("set_entry")->call(probe, args, 1, ce);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(probe->last_key, "k");
    EXPECT_EQ(probe->last_value.get_type(), Variant::NIL);
    bind("set_entry")->call(probe, nullptr, 0, ce);
    EXPECT_EQ(probe->last_key, "Null");

    probe->last_mode = BindProbe::MODE_SHARP;
    bind("set_mode")->call(probe, nullptr, 0, ce);
    EXPECT_EQ(probe->last_mode, BindProbe::MODE_FLAT);
    EXPECT_EQ(probe->runs, runs + 5);
}

TEST_F(MethodBindTest, EnumerationsTravelAsIntegers) {
    MethodBind *set_mode = bind("set_mode");
    const PropertyInfo info = set_mode->_gen_argument_type_info(0);
    EXPECT_EQ(info.type, Variant::INT);
    EXPECT_EQ(info.class_name, StringName("BindProbe.Mode"));
    EXPECT_EQ(info.usage, 262151u); // default usage and the class-is-enum bit
    EXPECT_EQ(info.name, "");
    EXPECT_EQ(set_mode->_gen_argument_type_info(-1).usage, (uint32_t)PROPERTY_USAGE_DEFAULT);
    EXPECT_EQ(set_mode->_gen_argument_type_info(-1).type, Variant::NIL);

    const Variant round = 1;
    const Variant *args[] = {&round};
    Variant::CallError ce;
    set_mode->call(probe, args, 1, ce);
    EXPECT_EQ(probe->last_mode, BindProbe::MODE_ROUND);
    const Variant unnamed = 3; // no name, but a value of the enumeration's range
    args[0] = &unnamed;
    set_mode->call(probe, args, 1, ce);
    EXPECT_EQ((int)probe->last_mode, 3);

    const PropertyInfo error_info = bind("check")->get_return_info();
    EXPECT_EQ(error_info.type, Variant::INT);
    EXPECT_EQ(error_info.class_name, StringName("Error"));
    const Variant empty = "";
    args[0] = &empty;
    const Variant result = bind("check")->call(probe, args, 1, ce);
    EXPECT_EQ(result.get_type(), Variant::INT);
    EXPECT_EQ((int)result, (int)ERR_INVALID_PARAMETER);
}

// Any number reaches the method as a value for its range check to refuse: one outside the
// enumeration stays itself, and one beyond 32 bits becomes the nearest 32-bit limit rather than
// the value its low bits make (0x100000001 is not MODE_ROUND).
TEST_F(MethodBindTest, EnumerationArgumentsOutsideTheRangeStayOutside) {
    struct Case {
        int64_t given;
        int64_t arrives;
    };
    const Case cases[] = {
        {10, 10},
        {-1, -1},
        {0x100000001LL, INT32_MAX},
        {-0x100000000LL + 2, INT32_MIN},
        {INT32_MAX, INT32_MAX},
        {INT32_MIN, INT32_MIN},
    };
    MethodBind *set_mode = bind("set_mode");
    for (const Case &c : cases) {
        const Variant value = c.given;
        const Variant *args[] = {&value};
        Variant::CallError ce;
        set_mode->call(probe, args, 1, ce);
        EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
        EXPECT_EQ(int64_t(probe->last_mode), c.arrives) << c.given;
    }
}

TEST_F(MethodBindTest, PtrcallUsesTheNativeForms) {
    int64_t first = 40, second = 2, sum = 0;
    const void *add_args[] = {&first, &second};
    bind("add")->ptrcall(probe, add_args, &sum);
    EXPECT_EQ(sum, 42);

    unsigned char wide[8];
    memset(wide, 0xAB, sizeof(wide));
    bind("small")->ptrcall(probe, nullptr, wide); // an int result fills 64 bits, sign-extended
    int64_t small;
    memcpy(&small, wide, sizeof(small));
    EXPECT_EQ(small, -2);

    unsigned char narrow[8];
    memset(narrow, 0xAB, sizeof(narrow));
    const String empty;
    const void *check_args[] = {&empty};
    bind("check")->ptrcall(probe, check_args, narrow); // an enumeration writes 32 bits
    int32_t error;
    memcpy(&error, narrow, sizeof(error));
    EXPECT_EQ(error, (int32_t)ERR_INVALID_PARAMETER);
    for (int i = 4; i < 8; i++) {
        EXPECT_EQ(narrow[i], 0xAB) << i;
    }

    const String name = "speed"; // a StringName travels as its text
    const double scale = 2.0;
    const void *describe_args[] = {&name, &scale};
    String described;
    bind("describe")->ptrcall(probe, describe_args, &described);
    EXPECT_EQ(text(described), "speed=20");

    double halved = 0; // float as double
    const double whole = 3.0;
    const void *half_args[] = {&whole};
    bind("half")->ptrcall(probe, half_args, &halved);
    EXPECT_EQ(halved, 1.5);

    bool flipped = true;
    const bool no = false;
    const void *flip_args[] = {&no};
    bind("flip")->ptrcall(probe, flip_args, &flipped);
    EXPECT_TRUE(flipped);

    Object *echoed = nullptr;
    const void *echo_args[] = {static_cast<Object *>(probe)}; // the pointer itself is the object
    bind("echo")->ptrcall(probe, echo_args, &echoed);
    EXPECT_EQ(echoed, probe);

    const String key = "k";
    const Variant value = 7;
    const void *entry_args[] = {&key, &value};
    int64_t untouched = 99;
    bind("set_entry")->ptrcall(probe, entry_args, &untouched);
    EXPECT_EQ(text(probe->last_key), "k");
    EXPECT_EQ((int)probe->last_value, 7);
    EXPECT_EQ(untouched, 99); // nothing is written without a result
}

TEST_F(MethodBindTest, ObjectsAndReferences) {
    MethodBind *take = bind("take_counted");
    const PropertyInfo ref_info = take->get_argument_info(0);
    EXPECT_EQ(ref_info.type, Variant::OBJECT);
    EXPECT_EQ(ref_info.hint, PROPERTY_HINT_RESOURCE_TYPE);
    EXPECT_EQ(text(ref_info.hint_string), "BindCounted");
    EXPECT_EQ(ref_info.class_name, StringName("BindCounted"));
    const PropertyInfo pointer_info = bind("echo")->get_return_info();
    EXPECT_EQ(pointer_info.type, Variant::OBJECT);
    EXPECT_EQ(pointer_info.class_name, StringName("Object"));
    EXPECT_EQ(pointer_info.hint, PROPERTY_HINT_NONE);

    Variant::CallError ce;
    const Variant other = probe; // an object of another class: a null reference
    const Variant *args[] = {&other};
    probe->last_ref_valid = true;
    take->call(probe, args, 1, ce);
    EXPECT_FALSE(probe->last_ref_valid);

    const int destroyed = BindCounted::destroyed;
    {
        const Variant made = bind("make_counted")->call(probe, nullptr, 0, ce);
        ASSERT_EQ(made.get_type(), Variant::OBJECT);
        EXPECT_EQ(((Object *)made)->get_class(), "BindCounted");
        args[0] = &made;
        take->call(probe, args, 1, ce);
        EXPECT_TRUE(probe->last_ref_valid);
        EXPECT_EQ(BindCounted::destroyed, destroyed); // the Variant holds it
    }
    EXPECT_EQ(BindCounted::destroyed, destroyed + 1);

    const Variant *echo_args[] = {&other};
    EXPECT_EQ((Object *)bind("echo")->call(probe, echo_args, 1, ce), probe);
}

TEST_F(MethodBindTest, DescriptionsOfTypes) {
    struct Case {
        PropertyInfo info;
        Variant::Type type;
        uint32_t usage;
    };
    const Case cases[] = {
        {type_property_info<Rect2>(), Variant::RECT2, 7},
        {type_property_info<const Transform2D &>(), Variant::TRANSFORM2D, 7},
        {type_property_info<Color>(), Variant::COLOR, 7},
        {type_property_info<PoolIntArray>(), Variant::POOL_INT_ARRAY, 7},
        {type_property_info<PoolVector2Array>(), Variant::POOL_VECTOR2_ARRAY, 7},
        {type_property_info<PoolColorArray>(), Variant::POOL_COLOR_ARRAY, 7},
        {type_property_info<const StringName &>(), Variant::STRING, 7},
        {type_property_info<Vector<Variant>>(), Variant::ARRAY, 7},
        {type_property_info<const Variant &>(), Variant::NIL, 524295},
        {type_property_info<Error>(), Variant::INT, 262151},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(k.info.type, k.type) << Variant::get_type_name(k.type).utf8().get_data();
        EXPECT_EQ(k.info.usage, k.usage) << Variant::get_type_name(k.type).utf8().get_data();
        EXPECT_EQ(k.info.hint, PROPERTY_HINT_NONE);
        EXPECT_EQ(k.info.name, "");
    }
    EXPECT_EQ(type_property_info<Error>().class_name, StringName("Error"));
    EXPECT_EQ(type_property_info<BindProbe *>().class_name, StringName("BindProbe"));
    EXPECT_EQ(type_property_info<Rect2>().class_name, StringName());
    EXPECT_EQ(type_property_info<Ref<BindCounted>>().class_name, StringName("BindCounted"));
}

TEST_F(MethodBindTest, DescriptionsOutsideTheArgumentsAreEmpty) {
    MethodBind *add = bind("add");
    for (int index : {2, 100, -2}) {
        const PropertyInfo info = add->_gen_argument_type_info(index);
        EXPECT_EQ(info.type, Variant::NIL) << index;
        EXPECT_EQ(info.usage, 7u) << index;
        EXPECT_EQ(info.class_name, StringName()) << index;
    }
    EXPECT_EQ(bind("three")->get_return_info().usage, 7u);
    EXPECT_EQ(bind("three")->get_return_info().type, Variant::NIL);

    ReportCounter reports;
    const PropertyInfo beyond = add->get_argument_info(2);
    EXPECT_EQ(beyond.type, Variant::NIL);
    EXPECT_EQ(beyond.usage, 7u);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Index p_argument = 2 is out of bounds (get_argument_count() = 2).");
    EXPECT_EQ(reports.last().function, "get_argument_info");
    EXPECT_EQ(add->get_argument_info(1).type, Variant::INT);
}

TEST_F(MethodBindTest, EachBindTakesTheNextId) {
    MethodBind *first = make_method_bind(&BindProbe::add);
    MethodBind *second = make_method_bind(&BindProbe::add); // one instance, two binds
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->get_method_id(), first->get_method_id() + 1);
    EXPECT_EQ(first->get_name(), StringName());
    EXPECT_EQ(first->get_default_argument_count(), 0);
    memdelete(first);
    memdelete(second);
    EXPECT_LT(bind("add")->get_method_id(), bind("add_defaulted")->get_method_id()); // in binding order
}

TEST_F(MethodBindTest, ACallAllocatesNothingBeyondItsResult) {
    MethodBind *add = bind("add");
    const Variant one = 1, two = 2;
    const Variant *args[] = {&one, &two};
    Variant::CallError ce;
    const uint64_t before = Memory::get_alloc_count();
    const Variant sum = add->call(probe, args, 2, ce);
    EXPECT_EQ(Memory::get_alloc_count(), before);
    EXPECT_EQ((int)sum, 3);
}

TEST_F(MethodBindTest, ArgumentsConvertWithoutChecksAndExtrasAreIgnored) {
    MethodBind *place = bind("place");
    EXPECT_TRUE((is_shape<MethodBind3<int, const Vector2 &, float>>(place)));
    const Variant id = 7, where = Vector3(1.5, -2, 9), weight = 0.25, extra = "ignored";
    const Variant *args[] = {&id, &where, &weight, &extra};
    Variant::CallError ce;
    place->call(probe, args, 4, ce);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(probe->placed_id, 7);
    EXPECT_EQ(probe->placed_at, Vector2(1.5, -2)); // a Vector3 gives its x and y
    EXPECT_EQ(probe->placed_weight, 0.25f);

    place->call(probe, args, 2, ce); // the weight takes its default
    EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(probe->placed_weight, 1.0f);
}

TEST_F(MethodBindTest, BoundVirtualsReachTheOverrideAlsoByPointer) {
    MethodBind *duplicate = bind("duplicate_counted");
    EXPECT_TRUE((is_shape<MethodBind1RC<Ref<BindCounted>, bool>>(duplicate)));
    BindDerived *derived = memnew(BindDerived);
    Variant::CallError ce;
    const Variant made = duplicate->call(derived, nullptr, 0, ce); // deep defaults to false
    BindCounted *counted = Object::cast_to<BindCounted>((Object *)made);
    ASSERT_NE(counted, nullptr);
    EXPECT_TRUE(counted->from_derived);
    EXPECT_FALSE(counted->deep);

    // By pointer the result arrives as a Ref<Reference>.
    const bool deep = true;
    const void *args[] = {&deep};
    Ref<Reference> result;
    duplicate->ptrcall(derived, args, &result);
    counted = Object::cast_to<BindCounted>(result.ptr());
    ASSERT_NE(counted, nullptr);
    EXPECT_TRUE(counted->from_derived);
    EXPECT_TRUE(counted->deep);
    EXPECT_EQ(counted->get_reference_count(), 1); // only `result` holds it
    memdelete(derived);
}

TEST_F(MethodBindTest, PtrcallTakesObjectPointersAndCopiesStringArrays) {
    // A reference argument is the object pointer, held for the call only.
    const int destroyed = BindCounted::destroyed;
    BindCounted *loose = memnew(BindCounted);
    const void *ref_args[] = {static_cast<Object *>(loose)};
    probe->last_ref_valid = false;
    bind("take_counted")->ptrcall(probe, ref_args, nullptr);
    EXPECT_TRUE(probe->last_ref_valid);
    EXPECT_EQ(BindCounted::destroyed, destroyed + 1); // the call's reference was the only one

    ReportCounter reports;
    const void *null_args[] = {nullptr}; // an empty reference, silently
    probe->last_ref_valid = true;
    bind("take_counted")->ptrcall(probe, null_args, nullptr);
    EXPECT_FALSE(probe->last_ref_valid);
    EXPECT_EQ(reports.count(), 0);

    bool self = false;
    const void *self_args[] = {static_cast<const Object *>(probe)};
    bind("is_self")->ptrcall(probe, self_args, &self);
    EXPECT_TRUE(self);

    PoolStringArray names;
    names.push_back("x");
    names.push_back("y");
    names.push_back("z");
    const String expression = "x + y";
    const void *parse_args[] = {&expression, &names};
    int32_t error = -1;
    bind("parse")->ptrcall(probe, parse_args, &error);
    EXPECT_EQ(error, (int32_t)OK);
    ASSERT_EQ(probe->parsed_names.size(), 3);
    EXPECT_EQ(text(probe->parsed_names[2]), "z");
    EXPECT_EQ(bind("parse")->get_argument_type(1), Variant::POOL_STRING_ARRAY);
}

TEST_F(MethodBindTest, AnUnfiledBindHasNoClassNameOrDefaults) {
    MethodBind2R<int, int, int> raw;
    EXPECT_EQ(text(raw.get_instance_class()), "");
    EXPECT_EQ(raw.get_name(), StringName());
    EXPECT_EQ(raw.get_hint_flags(), (uint32_t)METHOD_FLAGS_DEFAULT);
    EXPECT_EQ(raw.get_default_argument_count(), 0);
    EXPECT_TRUE(raw.has_return());
    EXPECT_EQ(raw.get_argument_type(-1), Variant::INT);
}

// -- Any number of arguments -----------------------------------------------------------------------

TEST_F(MethodBindTest, VarargBindsDescribeTheirLeadingArguments) {
    MethodBind *relay = bind("relay");
    EXPECT_TRUE(relay->is_vararg());
    EXPECT_TRUE(relay->has_return());
    EXPECT_EQ(relay->get_argument_count(), 1);
    EXPECT_EQ(relay->get_argument_type(-1), Variant::NIL);
    EXPECT_EQ(relay->get_argument_type(0), Variant::STRING);
    EXPECT_EQ(text(relay->get_instance_class()), "BindProbe");
    EXPECT_EQ(text(relay->get_argument_info(0).name), "method");

    const PropertyInfo fifth = relay->_gen_argument_type_info(5);
    EXPECT_EQ(fifth.type, Variant::NIL);
    EXPECT_EQ(text(fifth.name), "arg_5");
    EXPECT_EQ(fifth.usage, 0x80007u);
    EXPECT_EQ(relay->get_return_info().usage, 0x80007u);        // any value
    EXPECT_EQ(bind("notify_all")->get_return_info().usage, 7u); // as given

    List<MethodInfo> methods;
    ClassDB::get_method_list("BindProbe", &methods, true);
    for (const List<MethodInfo>::Element *E = methods.front(); E; E = E->next()) {
        const bool vararg = E->get().name == "relay" || E->get().name == "notify_all";
        EXPECT_EQ((E->get().flags & METHOD_FLAG_VARARG) != 0, vararg) << text(E->get().name);
    }
}

TEST_F(MethodBindTest, VarargCallsHandEverythingToTheMethod) {
    MethodBind *relay = bind("relay");
    const Variant a = "first", b = 2, c = 3;
    const Variant *args[] = {&a, &b, &c};
    Variant::CallError ce;
    ce.error = Variant::CallError::CALL_ERROR_INSTANCE_IS_NULL; // not reset: the method owns the record
    EXPECT_EQ(text(relay->call(probe, args, 3, ce)), "first");
    EXPECT_EQ(probe->last_arg_count, 3);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_INSTANCE_IS_NULL);
    relay->call(probe, nullptr, 0, ce); // fewer than described: the method decides
    EXPECT_EQ(probe->last_arg_count, 0);

    ReportCounter reports;
    int64_t untouched = 5;
    relay->ptrcall(probe, nullptr, &untouched);
    EXPECT_EQ(untouched, 5);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Method failed.");
    EXPECT_EQ(reports.last().function, "ptrcall");
}

TEST_F(MethodBindTest, VarargBindingRefusesWhatItCannotFile) {
    ReportCounter reports;
    EXPECT_EQ(ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "relay", &BindProbe::relay), nullptr);
    EXPECT_EQ(ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "relay", &BindStranger::relay), nullptr);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Method failed. Returning: nullptr");
    EXPECT_EQ(reports.reports()[0].message, "Method already bound: BindProbe::relay.");
    EXPECT_EQ(reports.error(1), "Condition \"!type\" is true. Returned: nullptr");
    for (const Report &report : reports.reports()) {
        EXPECT_EQ(report.function, "bind_vararg_method");
    }
    EXPECT_EQ(bind("relay")->get_argument_count(), 1); // the first stays
}

} // namespace
