// Keyed and named member access, iteration and ordering of Variants.

#include "core/variant/variant.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/object/object.h"
#include "tests/test_utils/report_counter.h"

namespace {

std::string text(const Variant &p_value) {
    return String(p_value).utf8().get_data();
}

// A registered property, for keyed and named access through an object.
class MemberProbe : public Object {
    VXCLASS(MemberProbe, Object);

    int speed = 3;

protected:
    static void _bind_methods() {
        ClassDB::bind_method("set_speed", &MemberProbe::set_speed);
        ClassDB::bind_method("get_speed", &MemberProbe::get_speed);
        ClassDB::add_property("MemberProbe", PropertyInfo(Variant::INT, "speed"), "set_speed", "get_speed");
    }

public:
    void set_speed(int p_speed) { speed = p_speed; }
    int get_speed() const { return speed; }
};

// Iterates 0, 2, 4 ... below its limit through the script iteration methods: the state Array's
// element 0 is the iterator; each element read is the iterator times 10.
class StepCounter : public Object {
    VXCLASS(StepCounter, Object);

protected:
    static void _bind_methods() {
        ClassDB::bind_method("_iter_init", &StepCounter::_iter_init);
        ClassDB::bind_method("_iter_next", &StepCounter::_iter_next);
        ClassDB::bind_method("_iter_get", &StepCounter::_iter_get);
    }

public:
    int limit = 5;
    bool grow_state = false; // the state Array gains an element: the protocol is broken

    bool _iter_init(Array p_state) {
        p_state[0] = 0;
        return limit > 0;
    }
    bool _iter_next(Array p_state) {
        const int next = (int)p_state[0] + 2;
        p_state[0] = next;
        if (grow_state) {
            (void)p_state.push_back(1);
        }
        return next < limit;
    }
    int _iter_get(int p_iter) const { return p_iter * 10; }
};

class VariantMemberTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ClassDB::register_class<MemberProbe>();
        ClassDB::register_class<StepCounter>();
    }
};

// -- Keyed reads -------------------------------------------------------------------------------------

TEST_F(VariantMemberTest, NumericKeysWrapOnceFromTheEnd) {
    struct Case {
        Variant base;
        Variant key;
        bool valid;
        Variant expected;
    };
    const Case cases[] = {
        {Vector2(3, 4), -1, true, 4.0},
        {Vector2(3, 4), -2, true, 3.0},
        {Vector2(3, 4), -3, false, Variant()},
        {Vector2(3, 4), 2, false, Variant()},
        {Vector2(3, 4), 1.9, true, 4.0}, // a float key truncates
        {Vector3(1, 2, 3), 1.0, true, 2.0},
        {Color(0.25, 0.5, 0.75, 1), 1, true, 0.5},
        {Color(0.25, 0.5, 0.75, 1), 1.0, false, Variant()}, // channels take an int key only
        {Color(0.25, 0.5, 0.75, 1), -1, true, 1.0},
        {"abc", 0, true, "a"},
        {"abc", -1, true, "c"},
        {"abc", 3, false, Variant()},
        {"", 0, false, Variant()},
        {"abc", "0", false, Variant()},
        {Variant(int64_t(0x100000001LL)), 0, false, Variant()}, // an int holds no elements
        {Transform2D(1, 2, 3, 4, 5, 6), 2, true, Vector2(5, 6)},
        {Transform(Basis(1, 2, 3, 4, 5, 6, 7, 8, 9), Vector3(10, 11, 12)), 3, true, Vector3(10, 11, 12)},
        {Transform(Basis(1, 2, 3, 4, 5, 6, 7, 8, 9), Vector3(10, 11, 12)), 0, true, Vector3(1, 4, 7)},
        {Transform(Basis(1, 2, 3, 4, 5, 6, 7, 8, 9), Vector3(10, 11, 12)), -4, true, Vector3(1, 4, 7)},
        {Rect2(1, 2, 3, 4), 0, false, Variant()}, // no numeric keys
    };
    for (const Case &c : cases) {
        bool valid = !c.valid;
        const Variant got = c.base.get(c.key, &valid);
        EXPECT_EQ(valid, c.valid) << text(c.base) << " [" << text(c.key) << "]";
        EXPECT_EQ(got.get_type(), c.expected.get_type()) << text(c.base) << " [" << text(c.key) << "]";
        EXPECT_TRUE(got == c.expected) << text(c.base) << " [" << text(c.key) << "] = " << text(got);
    }
    // The low 32 bits of an int key: 2^32 + 1 is index 1.
    bool valid = false;
    EXPECT_EQ((double)Variant(Vector2(3, 4)).get(int64_t(0x100000001LL), &valid), 4.0);
    EXPECT_TRUE(valid);
}

TEST_F(VariantMemberTest, MemberNamesOfTheMathTypes) {
    const Transform2D t2(1, 2, 3, 4, 5, 6);
    Basis basis(1, 2, 3, 4, 5, 6, 7, 8, 9);
    struct Case {
        Variant base;
        const char *name;
        Variant expected;
    };
    const Case cases[] = {
        {Vector2(3, 4), "y", 4.0},
        {Rect2(1, 1, 2, 3), "end", Vector2(3, 4)},
        {Rect2(1, 1, 2, 3), "size", Vector2(2, 3)},
        {Vector3(1, 2, 3), "z", 3.0},
        {t2, "x", Vector2(1, 2)},
        {t2, "origin", Vector2(5, 6)},
        {Plane(1, 2, 3, 4), "d", 4.0},
        {Plane(1, 2, 3, 4), "normal", Vector3(1, 2, 3)},
        {Quat(1, 2, 3, 4), "w", 4.0},
        {::AABB(Vector3(1, 1, 1), Vector3(2, 3, 4)), "end", Vector3(3, 4, 5)},
        {basis, "y", Vector3(2, 5, 8)}, // axis 1: the second column
        {Transform(basis, Vector3(7, 8, 9)), "origin", Vector3(7, 8, 9)},
        {Color(0.5, 0.25, 1, 0), "r8", int64_t(128)}, // 127.5 rounds up
        {Color(0.5, 0.25, 1, 0), "g8", int64_t(64)},
        {Color(0.5, 0.25, 1, 0), "a8", int64_t(0)},
        {Color(1, 0, 0, 1), "s", 1.0},
        {Color(0, 0.5, 0, 1), "v", 0.5},
    };
    for (const Case &c : cases) {
        bool keyed_valid = false;
        bool named_valid = false;
        const Variant keyed = c.base.get(c.name, &keyed_valid);
        const Variant named = c.base.get_named(StringName(c.name), &named_valid);
        EXPECT_TRUE(keyed_valid && named_valid) << text(c.base) << "." << c.name;
        EXPECT_TRUE(keyed == c.expected) << text(c.base) << "." << c.name << " = " << text(keyed);
        EXPECT_TRUE(named == c.expected) << text(c.base) << "." << c.name << " = " << text(named);
    }

    // Names outside the type's row: invalid, Nil, nothing printed.
    ReportCounter reports;
    bool valid = true;
    EXPECT_EQ(Variant(Vector3(1, 2, 3)).get_named("w", &valid).get_type(), Variant::NIL);
    EXPECT_FALSE(valid);
    valid = true;
    EXPECT_EQ(Variant(Vector2(1, 2)).get("position", &valid).get_type(), Variant::NIL);
    EXPECT_FALSE(valid);
    valid = true;
    Variant(Color()).get_named("x", &valid);
    EXPECT_FALSE(valid);
    EXPECT_EQ(Variant(Vector2(1, 2)).get_named("nope").get_type(), Variant::NIL); // no flag asked
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(VariantMemberTest, ContainersPoolsAndObjects) {
    Dictionary d;
    d["size"] = 7;
    d[1] = "one";
    const Variant dict = d;
    bool valid = false;
    EXPECT_EQ((int)dict.get_named("size", &valid), 7); // the String key "size"
    EXPECT_TRUE(valid);
    EXPECT_EQ(text(dict.get(1, &valid)), "one");
    EXPECT_TRUE(valid);
    dict.get(1.0, &valid); // a float key is another key
    EXPECT_FALSE(valid);
    valid = true;
    Variant(Dictionary()).get("x", &valid);
    EXPECT_FALSE(valid);

    Array a;
    (void)a.push_back(1);
    (void)a.push_back("two");
    EXPECT_EQ(text(Variant(a).get(-1, &valid)), "two");
    EXPECT_TRUE(valid);

    PoolByteArray bytes;
    bytes.push_back(200);
    const Variant byte_value = Variant(bytes).get(0, &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(byte_value.get_type(), Variant::INT);
    EXPECT_EQ((int)byte_value, 200);
    PoolColorArray colors;
    colors.push_back(Color(1, 0, 0, 1));
    EXPECT_TRUE(Variant(colors).get(-1, &valid) == Variant(Color(1, 0, 0, 1)));
    Variant(colors).get(1, &valid);
    EXPECT_FALSE(valid);

    MemberProbe *probe = memnew(MemberProbe);
    Variant object = probe;
    EXPECT_EQ((int)object.get("speed", &valid), 3);
    EXPECT_TRUE(valid);
    EXPECT_EQ((int)object.get_named("speed", &valid), 3);
    EXPECT_TRUE(valid);
    object.get("missing", &valid);
    EXPECT_FALSE(valid);
    valid = true;
    object.get(0, &valid); // the base object answers no other key
    EXPECT_FALSE(valid);
    object.set("speed", 9, &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(probe->get_speed(), 9);
    object.set_named("speed", 11, &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(probe->get_speed(), 11);
    object.set(0, 1, &valid);
    EXPECT_FALSE(valid);

    // A freed object behaves as an absent one.
    memdelete(probe);
    valid = true;
    EXPECT_EQ(object.get("speed", &valid).get_type(), Variant::NIL);
    EXPECT_FALSE(valid);
    valid = true;
    object.get_named("speed", &valid);
    EXPECT_FALSE(valid);
    valid = true;
    object.set_named("speed", 1, &valid);
    EXPECT_FALSE(valid);
    valid = true;
    object.set("speed", 1, &valid);
    EXPECT_FALSE(valid);
}

// -- Keyed and named writes ------------------------------------------------------------------------

TEST_F(VariantMemberTest, StringElementWrites) {
    struct Case {
        Variant key;
        Variant value;
        bool valid;
        const char *expected;
    };
    const Case cases[] = {
        {1, "XY", true, "aXYc"}, {1, 65, true, "aAc"},         {1, 66.7, true, "aBc"}, {-1, "", true, "ab"},
        {0, "", true, "bc"},     {1, Vector2(), false, "abc"}, {3, "x", false, "abc"}, {"1", "x", false, "abc"},
    };
    for (const Case &c : cases) {
        Variant s = "abc";
        bool valid = !c.valid;
        s.set(c.key, c.value, &valid);
        EXPECT_EQ(valid, c.valid) << text(c.key) << " <- " << text(c.value);
        EXPECT_EQ(text(s), c.expected) << text(c.key) << " <- " << text(c.value);
    }
}

TEST_F(VariantMemberTest, MathMemberWrites) {
    bool valid = false;

    Variant rect = Rect2(1, 1, 2, 2);
    rect.set("end", Vector2(5, 5), &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ((Rect2)rect, Rect2(1, 1, 4, 4));
    rect.set_named("end", Vector2(5, 6), &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ((Rect2)rect, Rect2(1, 1, 4, 5));
    rect.set("size", 3, &valid); // a Vector2 only
    EXPECT_FALSE(valid);
    EXPECT_EQ((Rect2)rect, Rect2(1, 1, 4, 5));

    Variant v2 = Vector2(1, 2);
    v2.set_named("x", "5", &valid); // a String is no number
    EXPECT_FALSE(valid);
    v2.set_named("z", 5.0, &valid);
    EXPECT_FALSE(valid);
    EXPECT_EQ((Vector2)v2, Vector2(1, 2));
    v2.set(-1, 7, &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ((Vector2)v2, Vector2(1, 7));
    v2.set(2, 7, &valid);
    EXPECT_FALSE(valid);

    // Plane's "d": the keyed write converts any value, the named one takes a number only.
    Variant plane = Plane(1, 0, 0, 0);
    plane.set("d", "2.5", &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(((Plane)plane).d, 2.5f);
    plane.set("x", "2.5", &valid);
    EXPECT_FALSE(valid);
    plane.set_named("d", "3.5", &valid);
    EXPECT_FALSE(valid);
    EXPECT_EQ(((Plane)plane).d, 2.5f);
    plane.set_named("normal", Vector3(0, 1, 0), &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(((Plane)plane).normal, Vector3(0, 1, 0));

    // Basis "x" is the first column: the rows start 1, 2, 3.
    Variant basis = Basis();
    basis.set_named("x", Vector3(1, 2, 3), &valid);
    EXPECT_TRUE(valid);
    const Basis b = basis;
    EXPECT_EQ(b.elements[0], Vector3(1, 0, 0));
    EXPECT_EQ(b.elements[1], Vector3(2, 1, 0));
    EXPECT_EQ(b.elements[2], Vector3(3, 0, 1));

    Variant xform = Transform();
    xform.set(3, Vector3(4, 5, 6), &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(((Transform)xform).origin, Vector3(4, 5, 6));
    xform.set("basis", Vector3(), &valid);
    EXPECT_FALSE(valid);
    xform.set_named("basis", Basis(Vector3(0, 0, 1), 0), &valid);
    EXPECT_TRUE(valid);

    Variant t2 = Transform2D();
    t2.set_named("origin", Vector2(8, 9), &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(((Transform2D)t2).elements[2], Vector2(8, 9));

    Variant quat = Quat();
    quat.set_named("w", 0.5, &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(((Quat)quat).w, 0.5f);
}

TEST_F(VariantMemberTest, ColorMemberWrites) {
    bool valid = false;
    Variant color = Color(0, 0, 0, 0.5);
    color.set_named("r8", 255, &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(((Color)color).r, 1.0f);
    color.set("g8", 51, &valid);
    EXPECT_TRUE(valid);
    EXPECT_FLOAT_EQ(((Color)color).g, 0.2f);

    // "h" rebuilds r, g, b from hue with saturation and value kept, and keeps alpha.
    Variant red = Color(1, 0, 0, 0.25);
    red.set_named("h", 1.0 / 3.0, &valid);
    EXPECT_TRUE(valid);
    const Color green = red;
    EXPECT_NEAR(green.r, 0, 1e-5);
    EXPECT_NEAR(green.g, 1, 1e-5);
    EXPECT_NEAR(green.b, 0, 1e-5);
    EXPECT_EQ(green.a, 0.25f);

    Variant dim = Color(1, 0, 0, 1);
    dim.set("v", 0.5, &valid);
    EXPECT_TRUE(valid);
    EXPECT_NEAR(((Color)dim).r, 0.5, 1e-5);

    color.set(1.0, 0.5, &valid); // channels take an int key only
    EXPECT_FALSE(valid);
    color.set(3, 0.75, &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(((Color)color).a, 0.75f);
    color.set_named("a", Vector2(), &valid);
    EXPECT_FALSE(valid);
}

TEST_F(VariantMemberTest, ContainerWritesAndRefusedTypes) {
    bool valid = false;

    // A named write on a Dictionary stores under the String key; keyed writes add any key.
    Variant dict = Dictionary();
    dict.set_named("speed", 4, &valid);
    EXPECT_TRUE(valid);
    dict.set(Vector2(1, 1), "v", &valid);
    EXPECT_TRUE(valid);
    const Dictionary d = dict;
    EXPECT_EQ((int)d.value_or_nil("speed"), 4);
    EXPECT_EQ(text(d.value_or_nil(Vector2(1, 1))), "v");

    // The array never grows; its body is shared with every copy.
    Array a;
    (void)a.push_back(1);
    Variant array = a;
    array.set(0, "x", &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(text(a[0]), "x");
    array.set(1, "y", &valid);
    EXPECT_FALSE(valid);
    EXPECT_EQ(a.size(), 1);

    // Pool arrays take values of their element's kind, through copy-on-write.
    PoolIntArray ints;
    ints.push_back(5);
    Variant pool = ints;
    pool.set(0, 7.9, &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(((PoolIntArray)pool)[0], 7);
    EXPECT_EQ(ints[0], 5); // the other holder keeps its element
    pool.set(0, "8", &valid);
    EXPECT_FALSE(valid);
    PoolStringArray strings;
    strings.push_back("a");
    Variant string_pool = strings;
    string_pool.set(-1, 3, &valid);
    EXPECT_FALSE(valid);
    string_pool.set(-1, "b", &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(text(string_pool), "[b]");

    for (const Variant &refused : {Variant(), Variant(true), Variant(3), Variant(2.5), Variant(NodePath("a/b"))}) {
        Variant target = refused;
        valid = true;
        target.set(0, 1, &valid);
        EXPECT_FALSE(valid) << text(refused);
        valid = true;
        target.set_named("x", 1, &valid);
        EXPECT_FALSE(valid) << text(refused);
        EXPECT_TRUE(target == refused);
    }
}

// -- Iteration ---------------------------------------------------------------------------------------

// The elements a loop over p_container visits, as text; "!" when iteration is refused.
std::string visit(const Variant &p_container) {
    Variant iter;
    bool valid = false;
    std::string out;
    int guard = 0;
    for (bool more = p_container.iter_init(iter, valid); more && guard < 100;
         more = p_container.iter_next(iter, valid)) {
        bool read_valid = false;
        const Variant element = p_container.iter_get(iter, read_valid);
        if (!read_valid) {
            return out + "!get";
        }
        out += (out.empty() ? "" : " ") + text(element);
        guard++;
    }
    return valid ? out : out + "!";
}

TEST_F(VariantMemberTest, IterationVisitsRangesAndContainers) {
    Dictionary d;
    d["b"] = 1;
    d["a"] = 2;
    d[3] = 3;
    Array a;
    (void)a.push_back(1);
    (void)a.push_back("x");
    PoolByteArray bytes;
    bytes.push_back(200);
    bytes.push_back(1);
    PoolVector2Array points;
    points.push_back(Vector2(1, 2));

    struct Case {
        Variant container;
        const char *visited;
    };
    const Case cases[] = {
        {3, "0 1 2"},
        {0, ""},
        {-2, ""},
        {2.5, "0 1 2"},
        {0.0, ""},
        {"abc", "a b c"},
        {"", ""},
        {Vector2(2, 5), "2 3 4"},
        {Vector2(5, 2), ""},
        {Vector2(-1.9, 1.9), "-1 0"}, // bounds truncate toward zero
        {Vector3(10, 0, -3), "10 7 4 1"},
        {Vector3(0, 10, 4), "0 4 8"},
        {Vector3(0, 10, 0), ""},
        {Vector3(5, 5, 1), ""},
        {Vector3(0, 10, -1), ""},
        {d, "b a 3"}, // keys in insertion order
        {Dictionary(), ""},
        {a, "1 x"},
        {Array(), ""},
        {bytes, "200 1"}, // bytes are unsigned
        {points, "(1, 2)"},
        {PoolIntArray(), ""},
        {Variant(), "!"},
        {true, "!"},
        {Rect2(), "!"},
        {Color(), "!"},
        {NodePath("a"), "!"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(visit(c.container), c.visited) << text(c.container);
    }
}

TEST_F(VariantMemberTest, IterGetOfEachKind) {
    bool valid = false;
    EXPECT_EQ(text(Variant("abc").iter_get(1, valid)), "b");
    EXPECT_TRUE(valid);
    Variant key = "k";
    EXPECT_EQ(text(Variant(Dictionary()).iter_get(key, valid)), "k"); // the key itself
    EXPECT_TRUE(valid);

    PoolRealArray reals;
    reals.push_back(0.5f);
    const Variant real = Variant(reals).iter_get(0, valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(real.get_type(), Variant::REAL);
    PoolIntArray ints;
    ints.push_back(-5);
    EXPECT_EQ((int64_t)Variant(ints).iter_get(0, valid), -5);

    // No element to read: invalid and Nil, nothing printed.
    ReportCounter reports;
    for (const Variant &receiver : {Variant(Rect2()), Variant(Color()), Variant(), Variant(Basis()), Variant(RID())}) {
        valid = true;
        EXPECT_EQ(receiver.iter_get(0, valid).get_type(), Variant::NIL) << text(receiver);
        EXPECT_FALSE(valid) << text(receiver);
    }
    valid = true;
    Variant("abc").iter_get(3, valid); // an iterator outside the container
    EXPECT_FALSE(valid);
    valid = true;
    Variant(Array()).iter_get(0, valid);
    EXPECT_FALSE(valid);
    valid = true;
    Variant(ints).iter_get(-1, valid);
    EXPECT_FALSE(valid);
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(VariantMemberTest, ObjectsIterateThroughTheirMethods) {
    StepCounter *counter = memnew(StepCounter);
    const Variant container = counter;
    EXPECT_EQ(visit(container), "0 20 40");

    counter->limit = 0;
    EXPECT_EQ(visit(container), "");

    // The state Array must keep exactly one element.
    counter->limit = 10;
    counter->grow_state = true;
    Variant iter;
    bool valid = false;
    EXPECT_TRUE(container.iter_init(iter, valid));
    EXPECT_FALSE(container.iter_next(iter, valid));
    EXPECT_FALSE(valid);

    // An object without the methods refuses; so does a freed one.
    MemberProbe *plain = memnew(MemberProbe);
    const Variant other = plain;
    EXPECT_FALSE(other.iter_init(iter, valid));
    EXPECT_FALSE(valid);
    valid = true;
    other.iter_get(0, valid);
    EXPECT_FALSE(valid);
    memdelete(plain);
    memdelete(counter);
    valid = true;
    EXPECT_FALSE(container.iter_init(iter, valid));
    EXPECT_FALSE(valid);
    valid = true;
    EXPECT_FALSE(container.iter_next(iter, valid));
    EXPECT_FALSE(valid);
    valid = true;
    container.iter_get(0, valid);
    EXPECT_FALSE(valid);
}

// -- Duplication and ordering --------------------------------------------------------------------------

TEST_F(VariantMemberTest, DuplicateSharesOrCopiesInnerArrays) {
    Array inner;
    (void)inner.push_back(1);
    Array outer;
    (void)outer.push_back(inner);
    const Variant value = outer;

    const Array shallow = value.duplicate(false);
    const Array deep = value.duplicate(true);
    (void)inner.push_back(2);
    EXPECT_EQ(((Array)shallow[0]).size(), 2); // shared
    EXPECT_EQ(((Array)deep[0]).size(), 1);    // copied
    EXPECT_NE(shallow.id(), outer.id());
}

TEST_F(VariantMemberTest, ListsSortByTypeThenValue) {
    List<Variant> small;
    small.push_back(2);
    small.push_back("a");
    small.push_back(1.5);
    small.push_back(1);
    small.sort();
    std::vector<std::string> got;
    for (const List<Variant>::Element *e = small.front(); e; e = e->next()) {
        got.push_back(text(e->get()));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"1", "2", "1.5", "a"}));

    // Past the 16 elements the insertion pass handles alone.
    List<Variant> mixed;
    const Variant items[] = {"b",       3, Variant(), 2.5, true,          "a",  1, Vector2(2, 0), 0.5,  false,
                             Variant(), 7, "c",       -1,  Vector2(1, 0), 10.0, 2, "aa",          true, -0.5};
    for (const Variant &item : items) {
        mixed.push_back(item);
    }
    mixed.sort();
    got.clear();
    for (const List<Variant>::Element *e = mixed.front(); e; e = e->next()) {
        got.push_back(text(e->get()));
    }
    EXPECT_EQ(got,
              (std::vector<std::string>{"Null", "Null", "False", "True", "True", "-1", "1", "2", "3",      "7",
                                        "-0.5", "0.5",  "2.5",   "10",   "a",    "aa", "b", "c", "(1, 0)", "(2, 0)"}));
}

// -- Member listings ----------------------------------------------------------------------------------

std::vector<std::string> member_names(const Variant &p_value, std::vector<Variant::Type> *r_types = nullptr) {
    List<PropertyInfo> list;
    p_value.get_property_list(&list);
    std::vector<std::string> names;
    for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        names.push_back(E->get().name.utf8().get_data());
        EXPECT_EQ(E->get().usage, (uint32_t)PROPERTY_USAGE_DEFAULT);
        if (r_types) {
            r_types->push_back(E->get().type);
        }
    }
    return names;
}

TEST(VariantMemberList, BuiltInValuesListTheirMembers) {
    std::vector<Variant::Type> types;
    EXPECT_EQ(member_names(Color(), &types),
              std::vector<std::string>({"r", "g", "b", "a", "h", "s", "v", "r8", "g8", "b8", "a8"}));
    EXPECT_EQ(types[6], Variant::REAL);
    EXPECT_EQ(types[7], Variant::INT);
    EXPECT_EQ(types[10], Variant::INT);
    EXPECT_EQ(member_names(Plane()), std::vector<std::string>({"normal", "x", "y", "z", "d"}));
    EXPECT_EQ(member_names(Rect2()), std::vector<std::string>({"position", "size", "end"}));
    EXPECT_EQ(member_names(Transform()), std::vector<std::string>({"basis", "origin"}));
    for (const Variant &none : {Variant(), Variant(1), Variant("text"), Variant(NodePath("a")), Variant(Array()),
                                Variant(PoolByteArray()), Variant((Object *)nullptr)}) {
        EXPECT_TRUE(member_names(none).empty()) << Variant::get_type_name(none.get_type()).utf8().get_data();
    }
}

TEST(VariantMemberList, DictionariesListTheirStringKeysAsStrings) {
    Dictionary d;
    d["speed"] = 3;
    d[7] = "seven";
    d["name"] = Vector2();
    std::vector<Variant::Type> types;
    EXPECT_EQ(member_names(d, &types), std::vector<std::string>({"speed", "name"}));
    EXPECT_EQ(types, std::vector<Variant::Type>({Variant::STRING, Variant::STRING}));
}

TEST(VariantMemberList, ObjectsListTheirOwnPropertiesAfterWhatIsThere) {
    Object object;
    List<PropertyInfo> expected;
    object.get_property_list(&expected);
    List<PropertyInfo> list;
    list.push_back(PropertyInfo(Variant::INT, "earlier"));
    Variant(&object).get_property_list(&list);
    ASSERT_EQ(list.size(), expected.size() + 1);
    EXPECT_EQ(list.front()->get().name, String("earlier"));
}

} // namespace
