#include "core/variant/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/object/object.h"
#include "core/io/resource.h"
#include "core/object/reference.h"
#include "core/templates/rid.h"
#include "tests/test_utils/report_counter.h"

namespace {

class VariantConversionTest : public testing::Test {};

// Answers "get_rid" by name, as the scene's bodies and canvas items do; `answer` is what it returns.
class RidHolder : public Object {
    VXCLASS(RidHolder, Object);

protected:
    static void _bind_methods() { ClassDB::bind_method("get_rid", &RidHolder::get_rid); }

public:
    Variant answer;
    Variant get_rid() const { return answer; }
};

class RidResource : public Resource {
    VXCLASS(RidResource, Resource);

public:
    RID rid;
    RID get_rid() const override { return rid; }
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string text(const Variant &p_value) {
    return String(p_value).utf8().get_data();
}

template <class T> Variant pool(std::initializer_list<T> p_items) {
    PoolVector<T> p;
    for (const T &v : p_items) {
        p.push_back(v);
    }
    return p;
}

TEST_F(VariantConversionTest, ConvertibilityTables) {
    using V = Variant;
    struct Case {
        V::Type from, to;
        bool loose, strict; // can_convert, can_convert_strict
    };
    const Case cases[] = {
        {V::INT, V::INT, true, true},
        {V::VECTOR2, V::NIL, true, true},
        {V::NIL, V::OBJECT, true, true},
        {V::NIL, V::INT, false, false},
        {V::NIL, V::STRING, false, false},
        {V::OBJECT, V::STRING, false, false},
        {V::INT, V::STRING, true, false},
        {V::NODE_PATH, V::STRING, true, true},
        {V::STRING, V::INT, true, false},
        {V::STRING, V::BOOL, true, false},
        {V::REAL, V::BOOL, true, true},
        {V::BOOL, V::REAL, true, true},
        {V::INT, V::COLOR, true, true},
        {V::REAL, V::COLOR, false, false},
        {V::STRING, V::COLOR, true, true},
        {V::STRING, V::NODE_PATH, true, true},
        {V::VECTOR3, V::VECTOR2, false, false},
        {V::VECTOR3, V::BASIS, true, true},
        {V::QUAT, V::BASIS, true, true},
        {V::BASIS, V::QUAT, true, true},
        {V::TRANSFORM, V::QUAT, false, false},
        {V::TRANSFORM, V::TRANSFORM2D, true, true},
        {V::TRANSFORM2D, V::TRANSFORM, true, true},
        {V::BASIS, V::TRANSFORM, true, true},
        {V::OBJECT, V::_RID, true, true},
        {V::INT, V::DICTIONARY, false, false},
        {V::POOL_REAL_ARRAY, V::ARRAY, true, true},
        {V::POOL_REAL_ARRAY, V::POOL_INT_ARRAY, false, false},
        {V::ARRAY, V::POOL_VECTOR3_ARRAY, true, true},
        {V::DICTIONARY, V::ARRAY, false, false},
        {V::INT, (V::Type)27, false, false},
        {(V::Type)27, V::INT, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(V::can_convert(c.from, c.to), c.loose) << c.from << " -> " << c.to;
        EXPECT_EQ(V::can_convert_strict(c.from, c.to), c.strict) << c.from << " -> " << c.to;
    }
}

TEST_F(VariantConversionTest, MathTypesAndTheirDefaults) {
    const Quat quarter_z(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)); // a quarter turn about z
    const Basis rotation(quarter_z);
    const Transform moved(rotation, Vector3(1, 2, 3));

    EXPECT_EQ((Basis)Variant(quarter_z), rotation);
    EXPECT_EQ((Basis)Variant(moved), rotation);
    EXPECT_EQ((Basis)Variant(Vector3(0, 0, 0)), Basis());
    EXPECT_TRUE(((Basis)Variant(Vector3(0.1f, 0.2f, 0.3f))).is_equal_approx(Basis(Vector3(0.1f, 0.2f, 0.3f))));
    EXPECT_TRUE(((Quat)Variant(rotation)).is_equal_approx(quarter_z));
    EXPECT_TRUE(((Quat)Variant(moved)).is_equal_approx(quarter_z));
    EXPECT_EQ((Transform)Variant(quarter_z), Transform(rotation, Vector3()));
    EXPECT_EQ((Transform)Variant(rotation), Transform(rotation, Vector3()));
    EXPECT_EQ((Transform)Variant(moved), moved);

    // Anything else gives the target's default, silently.
    ReportCounter reports;
    const Variant other = "text";
    EXPECT_EQ((Vector2)other, Vector2());
    EXPECT_EQ((Vector3)other, Vector3());
    EXPECT_EQ((Rect2)Variant(Vector2(1, 2)), Rect2());
    EXPECT_EQ((Plane)other, Plane());
    EXPECT_EQ((AABB)Variant(Rect2(1, 2, 3, 4)), AABB());
    EXPECT_EQ((Basis)other, Basis());
    EXPECT_EQ((Quat)Variant(Vector3(1, 2, 3)), Quat());
    EXPECT_EQ((Transform)other, Transform());
    EXPECT_EQ((Transform2D)Variant(rotation), Transform2D());
    EXPECT_EQ((Color)Variant(1.5), Color(0, 0, 0, 1));
    EXPECT_EQ((Object *)other, nullptr);
    EXPECT_EQ(((Array)other).size(), 0);
    EXPECT_EQ(((PoolVector2Array)other).size(), 0);
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(VariantConversionTest, ObjectsAndRIDs) {
    ReportCounter reports;
    Object *object = memnew(Object);
    const Variant held(object);
    EXPECT_EQ((Object *)held, object);
    EXPECT_EQ((RID)held, RID()); // a plain Object has no RID
    memdelete(object);
    EXPECT_EQ((Object *)held, nullptr);
    EXPECT_FALSE(held.is_zero());
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ((RID)held, RID());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Attempted get RID on a deleted object.");
    EXPECT_EQ(reports.last().function, "operator RID");

    reports.clear();
    Ref<Reference> counted;
    counted.instance();
    const Variant counted_variant(counted.ptr());
    EXPECT_EQ((RID)counted_variant, RID()); // not a Resource: no RID, no report
    EXPECT_EQ((Object *)counted_variant, counted.ptr());
    EXPECT_EQ((RID)Variant((const Object *)nullptr), RID());
    EXPECT_EQ((RID)Variant(7), RID());
    EXPECT_EQ(reports.count(), 0);

    Array rids;
    (void)rids.push_back(RID());
    (void)rids.push_back(5);
    const Vector<RID> as_vector = Variant(rids);
    EXPECT_EQ(as_vector.size(), 2);
    EXPECT_EQ(((Vector<RID>)Variant(7)).size(), 0);
}

TEST_F(VariantConversionTest, ObjectsGiveTheRIDTheyOwn) {
    RID_Owner<RID_Data> owner;
    RID_Data record;
    const RID rid = owner.make_rid(&record);
    ReportCounter reports;

    RidHolder *holder = memnew(RidHolder);
    holder->answer = rid;
    EXPECT_EQ((RID)Variant(holder), rid);
    // Only an RID answer counts: an object answered (here the holder itself) is not asked again.
    holder->answer = Variant(holder);
    EXPECT_EQ((RID)Variant(holder), RID());
    holder->answer = 5;
    EXPECT_EQ((RID)Variant(holder), RID());
    memdelete(holder);

    Ref<RidResource> resource;
    resource.instance();
    resource->rid = rid;
    EXPECT_EQ((RID)Variant(resource.ptr()), rid);
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(VariantConversionTest, ContainersShareOrCopy) {
    Dictionary d;
    d[1] = 2;
    EXPECT_EQ(((Dictionary)Variant(d)).id(), d.id());
    Array a;
    (void)a.push_back(1);
    EXPECT_EQ(((Array)Variant(a)).id(), a.id());

    // Pool arrays become Arrays of their elements' own types; bytes are 0..255.
    struct ElementCase {
        Variant pool;
        Variant::Type element_type;
        const char *text;
    };
    const ElementCase cases[] = {
        {pool<uint8_t>({0, 0xE9, 255}), Variant::INT, "[0, 233, 255]"},
        {pool<int>({-1, 7}), Variant::INT, "[-1, 7]"},
        {pool<real_t>({0.5f, -2}), Variant::REAL, "[0.5, -2]"},
        {pool<String>({"a", "b"}), Variant::STRING, "[a, b]"},
        {pool<Vector2>({Vector2(1, 2)}), Variant::VECTOR2, "[(1, 2)]"},
        {pool<Vector3>({Vector3(1, 2, 3)}), Variant::VECTOR3, "[(1, 2, 3)]"},
        {pool<Color>({Color(1, 0, 0, 1)}), Variant::COLOR, "[1,0,0,1]"},
    };
    for (const ElementCase &c : cases) {
        const Array elements = c.pool;
        ASSERT_GT(elements.size(), 0);
        EXPECT_EQ(elements[0].get_type(), c.element_type);
        EXPECT_EQ(text(elements), c.text);
        EXPECT_EQ(text(c.pool), c.text); // the pool prints its elements the same way
    }

    // Element by element between kinds.
    Array mixed;
    (void)mixed.push_back(1);
    (void)mixed.push_back("2");
    (void)mixed.push_back(Vector2(3, 4));
    EXPECT_EQ(text((PoolIntArray)Variant(mixed)), "[1, 2, 0]");
    EXPECT_EQ(text((PoolStringArray)Variant(mixed)), "[1, 2, (3, 4)]");
    const Variant reals = pool<real_t>({-1.7f});
    EXPECT_EQ(text((PoolIntArray)reals), "[-1]");
    EXPECT_EQ(text((PoolByteArray)reals), "[255]");
    EXPECT_EQ(text((PoolColorArray)pool<int>({-1})), "[1,1,1,1]");
    EXPECT_EQ(text((PoolColorArray)pool<uint8_t>({255})), "[0,0,0,1]");
    const Variant points = pool<Vector3>({Vector3(1, 2, 3)});
    const PoolVector2Array flat = points;
    EXPECT_EQ(text(flat), "[(1, 2)]");
    EXPECT_EQ(text((PoolVector3Array)Variant(flat)), "[(1, 2, 0)]");
    EXPECT_EQ(((PoolIntArray)Variant(Dictionary())).size(), 0);

    // The same pool type shares its storage.
    const PoolIntArray ints = pool<int>({1, 2});
    const PoolIntArray same = Variant(ints);
    EXPECT_EQ(same.read().ptr(), ints.read().ptr());
}

TEST_F(VariantConversionTest, ZeroValues) {
    Object *object = memnew(Object);
    Object *dead = memnew(Object);
    const Variant dead_object(dead);
    memdelete(dead);
    struct ZeroCase {
        Variant value;
        bool zero;
    };
    const ZeroCase cases[] = {
        {Variant(), true},
        {Variant(false), true},
        {Variant(true), false},
        {Variant(0), true},
        {Variant(-1), false},
        {Variant(0.0), true},
        {Variant(-0.0), true},
        {Variant(kNaN), false},
        {Variant(""), true},
        {Variant(" "), false},
        {Variant(Vector2()), true},
        {Variant(Vector2(0, 1)), false},
        {Variant(Rect2(0, 0, 0, 1)), false},
        {Variant(Vector3(-0.0f, 0, 0)), true},
        {Variant(Plane()), true},
        {Variant(Quat(0, 0, 0, 0)), false},
        {Variant(Quat(0, 0, 0, 1)), true},
        {Variant(Color(0, 0, 0, 1)), true},
        {Variant(Color(0, 0, 0, 0)), false},
        {Variant(Transform2D()), true},
        {Variant(Transform2D(1, 0, 0, 1, 0, 1)), false},
        {Variant(Basis()), true},
        {Variant(Basis(2, 0, 0, 0, 1, 0, 0, 0, 1)), false},
        {Variant(Transform()), true},
        {Variant(Transform(Basis(), Vector3(0, 0, 1))), false},
        {Variant(AABB()), true},
        {Variant(NodePath()), true},
        {Variant(NodePath("a")), false},
        {Variant(RID()), true},
        {Variant((const Object *)nullptr), true},
        {Variant(object), false},
        {dead_object, false}, // the record is still held
        {Variant(Dictionary()), true},
        {Variant(Array()), true},
        {Variant(PoolByteArray()), true},
        {pool<uint8_t>({0}), false},
        {pool<Color>({}), true},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        EXPECT_EQ(cases[i].value.is_zero(), cases[i].zero) << "case " << i << ": " << text(cases[i].value);
        EXPECT_EQ(cases[i].value.booleanize(), !cases[i].zero) << "case " << i;
    }
    memdelete(object);
}

TEST_F(VariantConversionTest, PrintedForms) {
    Object *object = memnew(Object);
    Array nested;
    (void)nested.push_back(1);
    (void)nested.push_back("two");
    (void)nested.push_back(Array());
    Dictionary keyed;
    keyed["b"] = Vector2(1, 2);
    keyed["a"] = nested;
    struct TextCase {
        Variant value;
        std::string expected;
    };
    const TextCase cases[] = {
        {Variant(false), "False"},
        {Variant(int64_t(-9223372036854775807LL - 1)), "-9223372036854775808"},
        {Variant(-0.25), "-0.25"},
        {Variant(1e20), "100000000000000000000"},
        {Variant("quoted? no"), "quoted? no"},
        {Variant(Rect2(1, 2, 3, 4)), "(1, 2, 3, 4)"},
        {Variant(Vector3(1, 2.5, -3)), "(1, 2.5, -3)"},
        {Variant(Quat(0, 0, 0, 1)), "(0, 0, 0, 1)"},
        {Variant(AABB(Vector3(1, 2, 3), Vector3(4, 5, 6))), "1, 2, 3 - 4, 5, 6"},
        {Variant(Transform2D(1, 2, 3, 4, 5, 6)), "((1, 2), (3, 4), (5, 6))"},
        {Variant(Basis(1, 2, 3, 4, 5, 6, 7, 8, 9)), "((1, 2, 3), (4, 5, 6), (7, 8, 9))"},
        {Variant(Transform(Basis(), Vector3(1, 2, 3))), "1, 0, 0, 0, 1, 0, 0, 0, 1 - 1, 2, 3"},
        {Variant(Color(0.25, 0.5, 0.75, 1)), "0.25,0.5,0.75,1"},
        {Variant(NodePath("/root/a:b")), "/root/a:b"},
        {Variant((const Object *)nullptr), "[Object:null]"},
        {Variant(nested), "[1, two, []]"},
        {Variant(keyed), "{a:[1, two, []], b:(1, 2)}"},
        {Variant(Dictionary()), "{}"},
        {pool<String>({"x", ""}), "[x, ]"},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        EXPECT_EQ(text(cases[i].value), cases[i].expected) << "case " << i;
    }
    EXPECT_EQ(text(Variant(object)), text(object->to_string()));
    memdelete(object);
}

} // namespace
