/*
 * Checks the Variant value type from the outside: what each constructor stores, what each cast
 * returns, who owns heap blocks and objects, and how values compare, hash and print. Most tests
 * build a Variant and read it back through casts, `hash`, `evaluate` or the `text` helper. The
 * ownership tests compare `Memory::get_alloc_count()` with a baseline taken a few lines earlier,
 * so moving a statement across that baseline changes the expected number. Tests that build
 * containers reaching themselves clear them before leaving, because such a cycle would otherwise
 * keep its bodies alive. Several hash values and texts are pinned exactly, so a change of format
 * or hashing shows up here.
 */
#include "core/variant/variant.h"

#include <gtest/gtest.h>

#include <type_traits>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/object/object.h"
#include "core/object/reference.h"
#include "tests/test_utils/report_counter.h"

namespace {

// An empty fixture that resets nothing between tests, so a test that depends on static state has
// to set it up itself.
class VariantTest : public testing::Test {};

// Makes the release of the last reference observable: once the object is gone it can't be asked
// for its count, but the static tally remains.
class Counted : public Reference {
public:
    // Shared by all tests of the process. A test that reads it sets it to 0 first, otherwise
    // objects from earlier tests would be counted too.
    static inline int destroyed = 0;
    ~Counted() override { destroyed++; }
};

// Returns false both for unequal values and for a pair the evaluator rejects, so a false result
// alone doesn't tell which of the two happened.
bool equal_by_evaluator(const Variant &p_a, const Variant &p_b) {
    Variant result;
    bool valid = false;
    Variant::evaluate(Variant::OP_EQUAL, p_a, p_b, result, valid);
    return valid && (bool)result;
}

// Copies the characters into a std::string within the return statement, while the temporary String
// and its UTF-8 buffer still exist. Returning the raw pointer would leave it dangling.
std::string text(const Variant &p_value) {
    return String(p_value).utf8().get_data();
}

TEST_F(VariantTest, TypeNamesAndLayout) {
    // The position in this list is the numeric value of the type, so the list must follow the
    // enum's order. The loop below is bounded by VARIANT_MAX, not by the length of the list, so
    // the two have to grow together.
    const char *names[] = {"Nil",
                           "bool",
                           "int",
                           "float",
                           "String",
                           "Vector2",
                           "Rect2",
                           "Vector3",
                           "Transform2D",
                           "Plane",
                           "Quat",
                           "AABB",
                           "Basis",
                           "Transform",
                           "Color",
                           "NodePath",
                           "RID",
                           "Object",
                           "Dictionary",
                           "Array",
                           "PoolByteArray",
                           "PoolIntArray",
                           "PoolRealArray",
                           "PoolStringArray",
                           "PoolVector2Array",
                           "PoolVector3Array",
                           "PoolColorArray"};
    for (int i = 0; i < Variant::VARIANT_MAX; i++) {
        EXPECT_EQ(Variant::get_type_name((Variant::Type)i), names[i]) << i;
    }
    EXPECT_EQ(Variant::VARIANT_MAX, 27);
    // One past the last type and one before the first: both sides of the range give an empty name.
    EXPECT_EQ(Variant::get_type_name((Variant::Type)27), "");
    EXPECT_EQ(Variant::get_type_name((Variant::Type)-1), "");
    // Pins the size that each element of a Variant container costs. Types that don't fit, such as
    // Transform, go into a heap block instead of widening every Variant.
    EXPECT_EQ(sizeof(Variant), 24u);
    EXPECT_EQ(Variant().get_type(), Variant::NIL);
}

TEST_F(VariantTest, NumbersAreStoredWideAndBytesZeroExtended) {
    EXPECT_EQ(Variant((unsigned char)0xE9).get_type(), Variant::INT);
    // The byte 0xE9 must arrive as 233. Passing it through a signed char on the way would give
    // -23, which is the right answer only for the signed constructor below.
    EXPECT_EQ((int64_t)Variant((unsigned char)0xE9), 233);
    EXPECT_EQ((int64_t)Variant((signed char)-23), -23);
    EXPECT_EQ((int64_t)Variant((uint32_t)0xFFFFFFFFu), 4294967295LL); // no cut to 32 bits
    EXPECT_EQ((int64_t)Variant(INT64_MIN), INT64_MIN);
    EXPECT_EQ(Variant(1.5f).get_type(), Variant::REAL);
    EXPECT_EQ(Variant(true).get_type(), Variant::BOOL);

    // A byte string widens as Latin-1: 0xE9 is U+00E9, never the code unit -23.
    const String s = Variant("\xE9");
    // An assertion rather than an expectation, so that the test stops before it indexes a string
    // of the wrong length.
    ASSERT_EQ(s.length(), 1);
    EXPECT_EQ(s[0], 233);
    // A null C string still makes a STRING, an empty one, and not a NIL.
    EXPECT_EQ(Variant((const char *)nullptr).get_type(), Variant::STRING);
    EXPECT_TRUE(String(Variant((const char *)nullptr)).empty());
    EXPECT_TRUE(String(Variant("")).empty());
}

TEST_F(VariantTest, ConversionsOfRealsNeverTrap) {
    // Out-of-range and NaN reals saturate or give 0 instead of undefined behaviour.
    EXPECT_EQ((int)Variant(std::nan("")), 0);
    EXPECT_EQ((int64_t)Variant(1e300), INT64_MAX);
    EXPECT_EQ((int64_t)Variant(-1e300), INT64_MIN);
    // A real above INT32_MAX (2147483647) saturates, whereas the integer two lines down is cut to
    // its low 32 bits. The stored type decides which rule applies.
    EXPECT_EQ((int)Variant(3e9), INT32_MAX);
    EXPECT_EQ((int)Variant(-2.9), -2);
    EXPECT_EQ((int)Variant(int64_t(0x100000005LL)), 5); // the low 32 bits
    // 0x1FF is 511; the low byte 0xFF survives and the ninth bit is dropped.
    EXPECT_EQ((unsigned char)Variant(0x1FF), 0xFF);
    // Parsing keeps the leading digits and ignores the rest, so trailing letters don't turn the
    // result into 0.
    EXPECT_EQ((int)Variant("42abc"), 42);
    EXPECT_DOUBLE_EQ((double)Variant("2.5"), 2.5);
    EXPECT_DOUBLE_EQ((double)Variant(true), 1.0);
}

TEST_F(VariantTest, ScalarConversionsKeepTheLowBits) {
    // 2^32 + 65 has 65 in its low 32 bits and also in its low byte, so the int and the unsigned
    // char casts both give 65.
    const Variant big = int64_t((1LL << 32) + 65);
    EXPECT_EQ((int)big, 65);
    EXPECT_EQ((unsigned char)big, 65);
    EXPECT_EQ((unsigned char)Variant(-1), 255);
    EXPECT_EQ((uint64_t)Variant(-1), UINT64_MAX);
    // A negative real wraps like an integer instead of stopping at 0: -1 becomes 2^32 - 1.
    EXPECT_EQ((unsigned int)Variant(-1.0), 4294967295u);
    EXPECT_EQ((int)Variant(-7.9), -7);
    // Reals from 2^63 up are unsigned values of their own, not the signed bound.
    EXPECT_EQ((uint64_t)Variant(9223372036854775808.0), 9223372036854775808ULL);
    // 1.5e19 lies between 2^63 (about 9.2e18) and 2^64 (about 1.8e19). Converting through a signed
    // 64-bit integer would lose it, so this range needs a path of its own.
    EXPECT_EQ((uint64_t)Variant(1.5e19), 15000000000000000000ULL);
    EXPECT_EQ((uint64_t)Variant(1e30), UINT64_MAX);
    EXPECT_EQ((uint64_t)Variant(42.9), 42u);
    EXPECT_EQ((float)Variant(""), 0.0f);
    EXPECT_EQ((double)Variant(""), 0.0);
    EXPECT_EQ((float)Variant(true), 1.0f);
    // NIL, a type with no numeric meaning and a null object all read as 0 rather than failing.
    for (const Variant &none : {Variant(), Variant(Vector2(1, 2)), Variant((const Object *)nullptr)}) {
        EXPECT_EQ((int)none, 0);
        EXPECT_EQ((uint64_t)none, 0u);
        EXPECT_EQ((double)none, 0.0);
    }

    // The integer is read as RGBA from the top byte down: FF red, 00 green, 00 blue, FF alpha.
    EXPECT_EQ((Color)Variant(int64_t(0xFF0000FF)), Color(1, 0, 0, 1));
    // The fallback colour is opaque black, with alpha 1, not four zeros.
    EXPECT_EQ((Color)Variant(), Color(0, 0, 0, 1));
    EXPECT_EQ(String((StringName)Variant(NodePath("node"))), "node");
    EXPECT_EQ(String((StringName)Variant(NodePath("a:b"))), "a:b");
    // A value that is neither a string nor a path is named by its text, so NIL yields the name
    // "Null" and not an empty one.
    EXPECT_EQ(String((StringName)Variant()), "Null");
}

TEST_F(VariantTest, HeapBlocksAreOwnedAndReusedOnSameTypeAssignment) {
    const Transform t(Basis(), Vector3(1, 2, 3));
    // The counter tracks live blocks: it drops again when a block is freed. The baseline is taken
    // after `t` exists, so that only what the Variants allocate is measured.
    const uint64_t before = Memory::get_alloc_count();
    Variant a(t);
    EXPECT_EQ(Memory::get_alloc_count(), before + 1);
    Variant b(Transform(Basis(), Vector3(4, 5, 6)));
    EXPECT_EQ(Memory::get_alloc_count(), before + 2);

    b = a; // copies into the existing block
    EXPECT_EQ(Memory::get_alloc_count(), before + 2);
    // `b` held origin (4, 5, 6) before, so this proves that the contents were overwritten and not
    // merely that the block was kept.
    EXPECT_EQ(((Transform)b).origin, Vector3(1, 2, 3));

    Variant c(a); // a copy has a block of its own
    EXPECT_EQ(Memory::get_alloc_count(), before + 3);
    a = Variant(); // cleared: the block is freed
    EXPECT_EQ(Memory::get_alloc_count(), before + 2);
    // `c` still reads its origin after the block of `a` is gone, which would fail if the two had
    // shared it.
    EXPECT_EQ(((Transform)c).origin, Vector3(1, 2, 3));
    c.clear();
    b.clear();
    EXPECT_EQ(Memory::get_alloc_count(), before);
}

TEST_F(VariantTest, PlainObjectsAreReferredToThroughOneRecord) {
    Object *object = memnew(Object);
    const ObjectID id = object->get_instance_id();
    // Taken after the object is made, so the object's own allocation isn't part of the difference.
    const uint64_t before = Memory::get_alloc_count();

    Variant first(object);
    EXPECT_EQ(Memory::get_alloc_count(), before + 1); // the record
    Variant second(object);
    Variant third = first;
    EXPECT_EQ(Memory::get_alloc_count(), before + 1); // shared by every Variant
    EXPECT_TRUE(first == second);
    EXPECT_EQ(first.hash(), second.hash());
    EXPECT_EQ((Object *)third, object);
    EXPECT_EQ(first.get_object_instance_id(), id);
    EXPECT_FALSE(first.is_zero());

    // Allowed while three Variants still refer to the object, because for a plain Object they hold
    // the record and don't own the object itself.
    memdelete(object);
    // The record outlives the object: the Variants see a dead object instead of freed memory.
    EXPECT_EQ((Object *)first, nullptr);
    // A deleted object is a state of its own: neither zero nor equal to null, and its id can still
    // be read from the record.
    EXPECT_FALSE(first.is_zero());
    EXPECT_TRUE(first.is_invalid_object());
    EXPECT_EQ(second.get_object_instance_id(), id);
    EXPECT_EQ(text(first), "[Deleted Object]");
    EXPECT_FALSE(equal_by_evaluator(first, Variant())); // a dead object is not the null Object

    // A fresh baseline, since deleting the object changed the count. Clearing two of the three
    // holders must free nothing, as `third` still needs the record.
    const uint64_t after_death = Memory::get_alloc_count();
    first.clear();
    second.clear();
    EXPECT_EQ(Memory::get_alloc_count(), after_death);
    third = Variant(); // the last holder frees the record
    EXPECT_EQ(Memory::get_alloc_count(), after_death - 1);
}

TEST_F(VariantTest, ConcurrentVariantsOfOneObjectMakeOneRecord) {
    Object *object = memnew(Object);
    const int threads = 8;
    // Each thread appends to its own inner vector, so no lock is needed. The outer vector gets its
    // full size before any thread starts, because growing it would move the inner ones.
    std::vector<std::vector<Variant>> held(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++) {
        // `t` is captured by value because the loop goes on changing it while the threads run; the
        // object pointer and `held` stay fixed and can be shared by reference.
        workers.emplace_back([&, t]() {
            for (int i = 0; i < 50; i++) {
                // 8 threads times 50 gives 400 Variants, and the first ones compete to create the
                // record. A second record would break the equality check below.
                held[t].push_back(Variant(object));
            }
        });
    }
    // All threads must be finished before `held` is read, and destroying a std::thread that was
    // not joined terminates the program.
    for (std::thread &w : workers) {
        w.join();
    }
    // One record: every Variant holds the same identity handle.
    for (int t = 0; t < threads; t++) {
        for (const Variant &v : held[t]) {
            EXPECT_TRUE(v == held[0][0]);
        }
    }
    held.clear();
    // Dropping the Variants doesn't delete a plain Object, so it has to be deleted by hand.
    memdelete(object);
}

TEST_F(VariantTest, ReferenceCountedObjectsAreKeptAliveByTheVariant) {
    Counted::destroyed = 0;
    // No Ref is taken here, so the Variant below becomes the first holder and the count is 1.
    // There is no matching memdelete: the last Variant does that work.
    Counted *object = memnew(Counted);
    {
        Variant held(object);
        EXPECT_EQ(object->get_reference_count(), 1);
        Variant copy = held;
        EXPECT_EQ(object->get_reference_count(), 2);
        EXPECT_EQ((Object *)copy, object);
        EXPECT_EQ(copy.get_object_instance_id(), 0u); // no record for counted objects
        // Overwriting with an int gives up one reference; `held` still keeps the object alive.
        copy = Variant(5);
        EXPECT_EQ(object->get_reference_count(), 1);
        EXPECT_EQ(Counted::destroyed, 0);
    }
    // Leaving the block destroyed `held`, the last holder, and with it the object. `object`
    // dangles from here on and must not be used.
    EXPECT_EQ(Counted::destroyed, 1);

    const Variant null_object((const Object *)nullptr);
    EXPECT_EQ(null_object.get_type(), Variant::OBJECT);
    EXPECT_TRUE(null_object.is_zero());
    EXPECT_FALSE(null_object == Variant()); // different types
    // The evaluator treats a null object and NIL as equal, while `==` above looks at the type
    // first and keeps them apart.
    EXPECT_TRUE(equal_by_evaluator(null_object, Variant()));
    EXPECT_EQ(text(null_object), "[Object:null]");
}

TEST_F(VariantTest, AssignmentFromAValueTheOldOneOwns) {
    // The container held here is the only owner of the value assigned to it.
    for (const Variant &value :
         {Variant(Transform(Basis(), Vector3(7, 8, 9))), Variant(Array()), Variant(Dictionary()), Variant("text")}) {
        Variant holder;
        {
            // `d` lives in a block of its own, so that after it ends `holder` alone keeps the
            // dictionary and the value in it alive.
            Dictionary d;
            d["x"] = value;
            holder = d;
        }
        // Points into the dictionary's body. The temporary Dictionary made by the cast dies at the
        // end of this statement, but `holder` keeps the body, so the pointer stays valid.
        const Variant *inner = ((Dictionary)holder).getptr("x");
        ASSERT_NE(inner, nullptr);
        // The source lies inside what the target owns. Assignment has to secure the new value
        // before it releases the old dictionary; in the opposite order it would read freed memory.
        holder = *inner;
        EXPECT_EQ(holder.get_type(), value.get_type());
        EXPECT_TRUE(holder.hash_compare(value));
    }
}

TEST_F(VariantTest, EngineVectorsBecomePoolArraysAndArrays) {
    // The element type picks the pool array type, so an empty vector still gets the right one.
    const Variant empty_ints = Vector<int>();
    EXPECT_EQ(empty_ints.get_type(), Variant::POOL_INT_ARRAY);
    EXPECT_EQ(((PoolIntArray)empty_ints).size(), 0);

    Vector<Vector3> points;
    points.push_back(Vector3(1, 2, 3));
    points.push_back(Vector3(4, 5, 6));
    const Variant pool = points;
    EXPECT_EQ(pool.get_type(), Variant::POOL_VECTOR3_ARRAY);
    const Vector<Vector3> back = pool;
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[1], Vector3(4, 5, 6));

    // Plane has no pool array, so the vector becomes a general Array whose elements are PLANE
    // Variants.
    Vector<Plane> planes;
    planes.push_back(Plane(Vector3(0, 1, 0), 2));
    const Variant plane_array = planes;
    ASSERT_EQ(plane_array.get_type(), Variant::ARRAY);
    EXPECT_EQ(((Array)plane_array)[0].get_type(), Variant::PLANE);

    // The list ends at the first NIL argument. Here the second one is NIL, so only the 1 is kept
    // and the 3 after it is dropped as well.
    const Vector<Variant> args = make_variant_vector(1, Variant(), 3, Variant(), Variant());
    ASSERT_EQ(args.size(), 1);
    EXPECT_EQ((int)args[0], 1);
    EXPECT_EQ(make_variant_vector().size(), 0);
    EXPECT_EQ(varray(1, "a").size(), 2);
}

TEST_F(VariantTest, ContainerAndMathConversions) {
    EXPECT_EQ((Vector2)Variant(Vector3(1, 2, 3)), Vector2(1, 2));
    // Going up a dimension fills z with 0; going down, as above, simply drops it.
    EXPECT_EQ((Vector3)Variant(Vector2(1, 2)), Vector3(1, 2, 0));

    // The arguments are the x axis (1, 2), the y axis (3, 4) and the origin (5, 6). The 3D basis
    // is stored by rows, so the axes become columns and row 0 reads (1, 3, 0).
    const Transform2D t2(1, 2, 3, 4, 5, 6);
    const Transform t3 = Variant(t2);
    EXPECT_EQ(t3.basis.elements[0], Vector3(1, 3, 0));
    EXPECT_EQ(t3.basis.elements[1], Vector3(2, 4, 0));
    EXPECT_EQ(t3.basis.elements[2], Vector3(0, 0, 1));
    EXPECT_EQ(t3.origin, Vector3(5, 6, 0));
    EXPECT_EQ((Transform2D)Variant(t3), t2);

    PoolByteArray bytes;
    // 255 must come back as 255; a signed byte would give -1.
    bytes.push_back(255);
    const Array from_bytes = Variant(bytes);
    EXPECT_EQ((int64_t)from_bytes[0], 255);
    PoolIntArray ints;
    ints.push_back(-1);
    EXPECT_EQ((int64_t)((Array)Variant(ints))[0], -1);

    // Every other type gives a new empty dictionary each time.
    const Dictionary d1 = Variant(1);
    const Dictionary d2 = Variant(1);
    EXPECT_TRUE(d1.empty());
    // Distinct ids mean distinct bodies, so writing into one result can't show up in the other.
    EXPECT_NE(d1.id(), d2.id());

    EXPECT_EQ((Color)Variant(int64_t(0xFF0000FF)), Color(1, 0, 0, 1));
    EXPECT_EQ((StringName)Variant(NodePath("abc")), StringName("abc"));
}

TEST_F(VariantTest, ConvertibilityAndZeroValues) {
    struct Case {
        Variant::Type from, to;
        bool expected;
    };
    // `can_convert` is stricter than the casts: VECTOR3 to VECTOR2 and NIL to STRING are refused
    // here, although both casts deliver a value in other tests. Pool arrays convert to and from
    // ARRAY in these rows, while one pool type to another is refused.
    const Case cases[] = {
        {Variant::NIL, Variant::OBJECT, true},
        {Variant::NIL, Variant::STRING, false},
        {Variant::OBJECT, Variant::STRING, false},
        {Variant::VECTOR3, Variant::VECTOR2, false},
        {Variant::POOL_REAL_ARRAY, Variant::POOL_INT_ARRAY, false},
        {Variant::POOL_REAL_ARRAY, Variant::ARRAY, true},
        {Variant::ARRAY, Variant::POOL_COLOR_ARRAY, true},
        {Variant::INT, Variant::NIL, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Variant::can_convert(c.from, c.to), c.expected) << c.from << " -> " << c.to;
    }

    // Zero means equal to the type's default, not all components 0. For Quat that is the identity
    // (0, 0, 0, 1) and for Color opaque black, so the all-zero values of both count as non-zero.
    EXPECT_FALSE(Variant(Quat(0, 0, 0, 0)).is_zero());
    EXPECT_TRUE(Variant(Quat(0, 0, 0, 1)).is_zero());
    EXPECT_TRUE(Variant(Color(0, 0, 0, 1)).is_zero());
    EXPECT_FALSE(Variant(Color(0, 0, 0, 0)).is_zero());
    EXPECT_FALSE(Variant(std::nan("")).is_zero());
    EXPECT_TRUE(Variant(-0.0).is_zero());
    EXPECT_TRUE(Variant(Transform()).is_zero());
    EXPECT_TRUE(Variant(RID()).is_zero());
}

TEST_F(VariantTest, HashesAndKeyEquality) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Both zeros compare equal, so they have to hash alike, or a dictionary would miss a key
    // stored under the other sign.
    EXPECT_EQ(Variant(0.0).hash(), 720197712u);
    EXPECT_EQ(Variant(-0.0).hash(), 720197712u);
    EXPECT_EQ(Variant(nan).hash(), 891729828u);
    EXPECT_EQ(Variant(0).hash(), 0u);
    // NIL and the integer 0 share a hash. An equal hash therefore doesn't make two keys equal; the
    // type is still compared.
    EXPECT_EQ(Variant().hash(), 0u);
    EXPECT_EQ(Variant(Dictionary()).hash(), 177591u);
    EXPECT_EQ(Variant(Array()).hash(), 177573u);
    EXPECT_EQ(Variant(PoolRealArray()).hash(), 720197712u);
    // With no elements nothing is mixed in and the start value 5831 comes out unchanged.
    EXPECT_EQ(Variant(PoolStringArray()).hash(), 5831u);
    EXPECT_EQ(Variant(PoolByteArray()).hash(), 177573u);
    EXPECT_EQ(Variant(RID()).hash(), 177573u);
    {
        // Element by element from 5831: pinned, stored dictionaries of pool keys depend on them.
        PoolStringArray strings;
        strings.push_back("a");
        strings.push_back("bc");
        PoolVector2Array v2;
        v2.push_back(Vector2(1, 2));
        v2.push_back(Vector2(-3.5, 0));
        PoolVector3Array v3;
        v3.push_back(Vector3(1, 2, 3));
        PoolColorArray colors;
        colors.push_back(Color(0.25, 0.5, 0.75, 1));
        EXPECT_EQ(Variant(strings).hash(), 18076311u);
        EXPECT_EQ(Variant(v2).hash(), 2066217260u);
        EXPECT_EQ(Variant(v3).hash(), 2945844561u);
        EXPECT_EQ(Variant(colors).hash(), 2021787429u);
    }

    // As keys, two NaNs match, unlike in the evaluator, where NaN equals nothing. Otherwise an
    // entry stored under NaN could not be found again.
    EXPECT_TRUE(Variant(nan).hash_compare(Variant(nan)));
    EXPECT_FALSE(Variant(1).hash_compare(Variant(1.0)));
    EXPECT_TRUE(Variant("a").hash_compare(Variant("a")));

    PoolVector2Array a;
    a.push_back(Vector2(1, 2));
    PoolVector2Array b;
    b.push_back(Vector2(1, 3));
    EXPECT_FALSE(Variant(a).hash_compare(Variant(b)));
    // The end index is inclusive, so (0, 0) yields one element. The comparison goes by contents: a
    // separate array with the same element matches.
    EXPECT_TRUE(Variant(a).hash_compare(Variant(a.subarray(0, 0))));

    Array nested;
    (void)nested.push_back(nan);
    Array same;
    (void)same.push_back(nan);
    // The NaN rule for keys also holds inside an Array, and the equal hashes below are needed to
    // go with it.
    EXPECT_TRUE(Variant(nested).hash_compare(Variant(same)));
    EXPECT_EQ(Variant(nested).hash(), Variant(same).hash());
}

TEST_F(VariantTest, RecursiveWalksStopOnValuesThatContainThemselves) {
    Array loop;
    (void)loop.push_back(loop); // the array holds its own body
    ReportCounter reports;
    (void)Variant(loop).hash();
    // Hashing has no list of visited containers; it descends until the depth limit and reports
    // once.
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Max recursion reached");

    reports.clear();
    const Array copy = loop.duplicate(true);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(copy.size(), 1);
    // Printing works differently: it recognises an array that is already being printed and writes
    // [...] in its place.
    EXPECT_EQ(text(loop), "[[...]]");

    reports.clear();
    // Both sides nest past the depth limit, so the comparison gives up with one report and answers
    // "not equal".
    EXPECT_FALSE(Variant(loop) == Variant(copy));
    EXPECT_EQ(reports.count(), 1);
    loop.clear(); // breaks the cycle so the body is freed
}

TEST_F(VariantTest, ComparisonWrappersOrderDifferentTypesByType) {
    EXPECT_FALSE(Variant(1) == Variant(1.0));
    EXPECT_TRUE(Variant(1) != Variant(1.0));
    // The numbers are equal, so the type decides: INT comes before REAL in the enum. This keeps
    // exactly one of `<` in either direction true for values of different types.
    EXPECT_TRUE(Variant(1) < Variant(1.0));
    EXPECT_FALSE(Variant(1.0) < Variant(1));
    EXPECT_TRUE(Variant("a") < Variant("b"));
}

TEST_F(VariantTest, EvaluatorComparisons) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Returns a finished Variant so that a table row can hold it. Elements are Variants, which
    // lets {1} and {1.0} keep their different types.
    auto arr = [](std::initializer_list<Variant> p_items) {
        Array a;
        for (const Variant &v : p_items) {
            (void)a.push_back(v);
        }
        return Variant(a);
    };
    auto ints = [](std::initializer_list<int> p_items) {
        PoolIntArray a;
        for (int v : p_items) {
            a.push_back(v);
        }
        return Variant(a);
    };
    struct Case {
        Variant::Operator op;
        Variant a, b;
        // `result` has no meaning in rows where `valid` is false.
        bool valid, result;
    };
    // Rows that are easy to misread: 1 equals 1.0, but [1] and [1.0] differ because elements must
    // also match in type. String < NodePath is valid, the reverse is not. Bools accept < and > but
    // not <=. Two empty dictionaries are unequal since identity counts. Vector2 compares x first,
    // so (1, NaN) < (1, 2) rests on y and is false. For [1] > [2, 3] the first index decides, and
    // for [1, 2] < [1] the tie goes to the length. NOT ignores its second operand.
    const Case cases[] = {
        {Variant::OP_EQUAL, Variant(), Variant(), true, true},
        {Variant::OP_NOT_EQUAL, Variant(), Variant(), true, false},
        {Variant::OP_EQUAL, Variant(), Variant(0), true, false},
        {Variant::OP_EQUAL, Variant(Array()), Variant(), true, false},
        {Variant::OP_LESS, Variant(), Variant(1), false, false},
        {Variant::OP_EQUAL, Variant(1), Variant(1.0), true, true},
        {Variant::OP_EQUAL, arr({1}), arr({1.0}), true, false},
        {Variant::OP_EQUAL, Variant(nan), Variant(nan), true, false},
        {Variant::OP_NOT_EQUAL, Variant(nan), Variant(nan), true, true},
        {Variant::OP_LESS, Variant(nan), Variant(1.0), true, false},
        {Variant::OP_GREATER_EQUAL, Variant(nan), Variant(1.0), true, false},
        {Variant::OP_GREATER, Variant("b"), Variant("a"), true, true},
        {Variant::OP_LESS, Variant("ab"), Variant("b"), true, true},
        {Variant::OP_EQUAL, Variant("a/b"), Variant(NodePath("a/b")), true, true},
        {Variant::OP_EQUAL, Variant(NodePath("a/b")), Variant("a/b"), true, true},
        {Variant::OP_LESS, Variant("a"), Variant(NodePath("b")), true, true},
        {Variant::OP_LESS, Variant(NodePath("a")), Variant("b"), false, false},
        {Variant::OP_LESS, Variant(Vector2(1, 5)), Variant(Vector2(2, 0)), true, true},
        {Variant::OP_LESS_EQUAL, Variant(Vector2(1, 5)), Variant(Vector2(1, 5)), true, true},
        {Variant::OP_LESS, Variant(Vector2(1, 5)), Variant(Vector2(1, 5)), true, false},
        {Variant::OP_LESS, Variant(Vector2(1, nan)), Variant(Vector2(1, 2)), true, false},
        {Variant::OP_LESS, Variant(false), Variant(true), true, true},
        {Variant::OP_GREATER, Variant(true), Variant(false), true, true},
        {Variant::OP_LESS_EQUAL, Variant(false), Variant(true), false, false},
        // Arrays and pool arrays order lexicographically, reading only indices both sides have.
        {Variant::OP_LESS, arr({1}), arr({2}), true, true},
        {Variant::OP_LESS, arr({2}), arr({1}), true, false},
        {Variant::OP_LESS, arr({}), arr({1}), true, true},
        {Variant::OP_GREATER, arr({}), arr({}), true, false},
        {Variant::OP_LESS, arr({1, 2}), arr({1}), true, false},
        {Variant::OP_GREATER, arr({1, 2}), arr({1}), true, true},
        {Variant::OP_LESS, ints({1}), ints({2}), true, true},
        {Variant::OP_LESS, ints({2}), ints({1}), true, false},
        {Variant::OP_GREATER, ints({1, 2}), ints({1}), true, true},
        {Variant::OP_GREATER, ints({1}), ints({1, 2}), true, false},
        {Variant::OP_GREATER, ints({1}), ints({2, 3}), true, false},
        {Variant::OP_LESS, ints({1, 2}), ints({1}), true, false},
        {Variant::OP_EQUAL, Variant(Dictionary()), Variant(Dictionary()), true, false},
        {Variant::OP_AND, Variant(1), Variant("x"), true, true},
        {Variant::OP_XOR, Variant(0), Variant(), true, false},
        {Variant::OP_NOT, Variant(), Variant(5), true, true},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        const Case &c = cases[i];
        // Both outputs start with the wrong answer: a string as the result and the opposite of the
        // expected validity. An evaluator that forgets to write one of them can't pass by
        // accident.
        Variant result = "untouched";
        bool valid = !c.valid;
        Variant::evaluate(c.op, c.a, c.b, result, valid);
        EXPECT_EQ(valid, c.valid) << "case " << i;
        if (c.valid) {
            EXPECT_EQ(result.get_type(), Variant::BOOL) << "case " << i;
            EXPECT_EQ((bool)result, c.result) << "case " << i;
        } else {
            // A rejected operation must leave the caller's result as it was.
            EXPECT_EQ(text(result), "untouched") << "case " << i;
        }
    }

    // The result may be an operand.
    Variant a = 3;
    bool valid = false;
    // `a` is operand and result at once, so the 3 must be read before the answer is written over
    // it.
    Variant::evaluate(Variant::OP_LESS, a, Variant(4), a, valid);
    EXPECT_TRUE(valid);
    EXPECT_TRUE((bool)a);
}

TEST_F(VariantTest, OperatorNames) {
    EXPECT_EQ(Variant::get_operator_name(Variant::OP_IN), "in");
    EXPECT_EQ(Variant::get_operator_name(Variant::OP_NEGATE), "- (negation)");
    ReportCounter reports;
    // OP_MAX is the number of operators and not one itself, so it is the first invalid index: it
    // reports an error and returns an empty name.
    EXPECT_EQ(Variant::get_operator_name(Variant::OP_MAX), "");
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Index p_op = 25 is out of bounds (OP_MAX = 25).");
}

TEST_F(VariantTest, TextForms) {
    // A dictionary that contains itself, used to check the {...} form; it is cleared at the end of
    // the test.
    Dictionary self;
    self["k"] = self;
    // Inserted as 2, then 1, so the expected text {1:a, 2:b} can come only from sorting and not
    // from insertion order.
    Dictionary sorted;
    sorted[2] = "b";
    sorted[1] = "a";
    struct Case {
        Variant value;
        const char *expected;
    };
    // Real numbers print with limited decimals, so 0.0000001 becomes "0". Color and Plane have no
    // parentheses, while vectors do. Strings inside containers carry no quotes.
    const Case cases[] = {
        {Variant(), "Null"},
        {Variant(true), "True"},
        {Variant(-12), "-12"},
        {Variant(2.5), "2.5"},
        {Variant(0.0000001), "0"},
        {Variant(Color(1, 0.5, 0, 1)), "1,0.5,0,1"},
        {Variant(Vector2(1, 2)), "(1, 2)"},
        {Variant(Transform2D()), "((1, 0), (0, 1), (0, 0))"},
        {Variant(Basis()), "((1, 0, 0), (0, 1, 0), (0, 0, 1))"},
        {Variant(Plane(Vector3(0, 1, 0), 2)), "0, 1, 0, 2"},
        {Variant(RID()), "[RID]"},
        {Variant(sorted), "{1:a, 2:b}"},
        {Variant(self), "{k:{...}}"},
        {Variant(Vector<uint8_t>()), "[]"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(text(c.value), c.expected);
    }
    PoolByteArray bytes;
    bytes.push_back(200);
    bytes.push_back(1);
    EXPECT_EQ(text(bytes), "[200, 1]");
    PoolVector2Array points;
    points.push_back(Vector2(1.5, 2));
    EXPECT_EQ(text(points), "[(1.5, 2)]");
    PoolColorArray colors;
    colors.push_back(Color(1, 0, 0, 1));
    EXPECT_EQ(text(colors), "[1,0,0,1]");
    Array nested;
    (void)nested.push_back(1);
    (void)nested.push_back(Array());
    (void)nested.push_back("a");
    EXPECT_EQ(text(nested), "[1, [], a]");

    // The visited list is empty again after each conversion: the same text twice.
    EXPECT_EQ(text(self), text(self));

    // Entries sort by their key's text, not its value, whatever their number.
    Dictionary numbers;
    numbers[9] = "nine";
    numbers[10] = "ten";
    // As text "10" precedes "9", because the character 1 comes before 9.
    EXPECT_EQ(text(numbers), "{10:ten, 9:nine}");
    Dictionary many;
    std::string expected;
    // Inserts the keys from t down to a, the reverse of the expected order, with enough entries to
    // exercise the sort beyond a trivial pair.
    for (int i = 19; i >= 0; i--) {
        many[String::chr('a' + i)] = i;
    }
    for (int i = 0; i < 20; i++) {
        // Builds "{a:0, b:1, ..." up to "t:19"; the first entry brings the opening brace, the
        // others a separator.
        expected += (i ? ", " : "{") + std::string(1, (char)('a' + i)) + ":" + std::to_string(i);
    }
    EXPECT_EQ(text(many), expected + "}");
    self.clear(); // breaks the cycle so the body is freed
}

// Every type through the operations that only forward to the held type: a sample value's text and
// hash, its copy, same-type and cross-type assignment, key equality, release, and the type's
// default value. "block" types copy into a heap block of their own; the others copy without one.
TEST_F(VariantTest, EveryTypeThroughItsPerTypeOperations) {
    PoolByteArray bytes;
    bytes.push_back(7);
    bytes.push_back(200);
    PoolIntArray ints;
    ints.push_back(-3);
    ints.push_back(40000);
    PoolRealArray reals;
    reals.push_back(0.5);
    reals.push_back(-2);
    PoolStringArray strings;
    strings.push_back("a");
    strings.push_back("bc");
    PoolVector2Array v2;
    v2.push_back(Vector2(1, -2));
    PoolVector3Array v3;
    v3.push_back(Vector3(1, 2, 3));
    PoolColorArray colors;
    colors.push_back(Color(0.25, 0.5, 0.75, 1));
    Array array;
    (void)array.push_back(1);
    (void)array.push_back("x");
    Dictionary dict;
    dict["k"] = 2;
    RID_Owner<RID_Data> owner;
    RID_Data record;
    const RID rid = owner.make_rid(&record);
    Ref<Counted> object;
    object.instance();
    // The instance id is known only at run time, so this text can't be a literal in the table. The
    // class shown is Reference, as Counted declares no class name of its own.
    const std::string object_text = "[Reference:" + std::to_string(object->get_instance_id()) + "]";

    struct Row {
        Variant sample;
        bool block;
        std::string text;
        // Wider than the 32-bit hash, so that -1 stays free as a marker: the hash of -12 is
        // 4294967284, which is 2^32 - 12.
        int64_t hash; // -1: the value depends on the run (an address or a counter)
        const char *default_text;
    };
    // Rows must follow the enum, since the row index is used as the type. Each sample except NIL
    // has to differ from its type's default, because the loop expects `is_zero` to be false for
    // it. The hashes of the string, Vector3 and colour arrays repeat those in
    // HashesAndKeyEquality, so they change together.
    const Row rows[] = {
        {Variant(), false, "Null", 0, "Null"},
        {Variant(true), false, "True", 1, "False"},
        {Variant(-12), false, "-12", 4294967284, "0"},
        {Variant(2.5), false, "2.5", 1350001999, "0"},
        {Variant("text"), false, "text", 2090756362, ""},
        {Variant(Vector2(1.5, -2)), false, "(1.5, -2)", 2998420217, "(0, 0)"},
        {Variant(Rect2(1, 2, 3, 4)), false, "(1, 2, 3, 4)", 2726970714, "(0, 0, 0, 0)"},
        {Variant(Vector3(1, 2, 3)), false, "(1, 2, 3)", 2929672911, "(0, 0, 0)"},
        {Variant(Transform2D(2, 0, 0, 3, 5, 6)), true, "((2, 0), (0, 3), (5, 6))", 2589820486, "((1, 0), (0, 1), (0, 0))"},
        {Variant(Plane(Vector3(0, 1, 0), 2)), false, "0, 1, 0, 2", 1633234192, "0, 0, 0, 0"},
        {Variant(Quat(0, 0, 0.6, 0.8)), false, "(0, 0, 0.6, 0.8)", 2928266479, "(0, 0, 0, 1)"},
        {Variant(::AABB(Vector3(1, 2, 3), Vector3(4, 5, 6))), true, "1, 2, 3 - 4, 5, 6", 1183223312,
         "0, 0, 0 - 0, 0, 0"},
        {Variant(Basis(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9))), true,
         "((1, 2, 3), (4, 5, 6), (7, 8, 9))", 2830253977, "((1, 0, 0), (0, 1, 0), (0, 0, 1))"},
        {Variant(Transform(Basis(), Vector3(1, 2, 3))), true, "1, 0, 0, 0, 1, 0, 0, 0, 1 - 1, 2, 3", 1621800978,
         "1, 0, 0, 0, 1, 0, 0, 0, 1 - 0, 0, 0"},
        {Variant(Color(1, 0.5, 0, 1)), false, "1,0.5,0,1", 2463774148, "0,0,0,1"},
        {Variant(NodePath("a/b:c")), false, "a/b:c", 177673, ""},
        {Variant(rid), false, "[RID]", -1, "[RID]"},
        {Variant(object.ptr()), false, object_text, -1, "[Object:null]"},
        {Variant(dict), false, "{k:2}", 199260041, "{}"},
        {Variant(array), false, "[1, x]", 193554723, "[]"},
        {Variant(bytes), false, "[7, 200]", 5860340, "[]"},
        {Variant(ints), false, "[-3, 40000]", 184861019, "[]"},
        {Variant(reals), false, "[0.5, -2]", 2150060676, "[]"},
        {Variant(strings), false, "[a, bc]", 18076311, "[]"},
        {Variant(v2), false, "[(1, -2)]", 3102953286, "[]"},
        {Variant(v3), false, "[(1, 2, 3)]", 2945844561, "[]"},
        {Variant(colors), false, "[0.25,0.5,0.75,1]", 2021787429, "[]"},
    };
    // Catches a missing or extra row at compile time; a row in the wrong place is caught by the
    // type assertion in the loop.
    static_assert(sizeof(rows) / sizeof(rows[0]) == Variant::VARIANT_MAX, "one row per type");

    for (int i = 0; i < Variant::VARIANT_MAX; i++) {
        const Row &row = rows[i];
        const Variant &sample = row.sample;
        // Adds the type's name to every failure in this round, which would otherwise show only the
        // shared line.
        SCOPED_TRACE(Variant::get_type_name((Variant::Type)i).utf8().get_data());
        ASSERT_EQ(sample.get_type(), i);
        EXPECT_EQ(text(sample), row.text);
        if (row.hash >= 0) {
            EXPECT_EQ(sample.hash(), (uint32_t)row.hash);
        }
        EXPECT_EQ(sample.is_zero(), i == Variant::NIL);

        const uint64_t allocations = Memory::get_alloc_count();
        {
            Variant copy(sample);
            // Checked right after the copy, before any other value is built that could hold a
            // block too.
            EXPECT_EQ(Memory::get_alloc_count(), allocations + (row.block ? 1 : 0));
            EXPECT_EQ(copy.get_type(), i);
            EXPECT_TRUE(copy == sample);
            EXPECT_FALSE(copy != sample);
            EXPECT_TRUE(copy.hash_compare(sample));
            EXPECT_EQ(copy.hash(), sample.hash());
            EXPECT_EQ(text(copy), row.text);

            Variant::CallError error;
            // Constructing with no arguments gives the type's default, which has to be zero in the
            // sense of `is_zero`.
            Variant same_type = Variant::construct((Variant::Type)i, nullptr, 0, error);
            EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
            EXPECT_EQ(same_type.get_type(), i);
            EXPECT_TRUE(same_type.is_zero());
            EXPECT_EQ(text(same_type), row.default_text);
            EXPECT_EQ(same_type == sample, i == Variant::NIL);
            same_type = sample; // in place
            EXPECT_TRUE(same_type == sample);

            // Assigning over a String covers the change of type where the old value has something
            // to release; the int below covers the case where it doesn't.
            Variant from_string("old");
            from_string = sample;
            EXPECT_EQ(from_string.get_type(), i);
            EXPECT_TRUE(from_string.hash_compare(sample));
            Variant from_int(5);
            from_int = sample;
            EXPECT_TRUE(from_int == sample);
            from_int = 6; // back to a plain value: the copy is released
            EXPECT_EQ((int)from_int, 6);
        }
        // All Variants of the block are gone by now, so a difference here means a leaked block or
        // one freed twice.
        EXPECT_EQ(Memory::get_alloc_count(), allocations); // every copy released
    }
    // The Variants only carried the handle, so the RID is released here, while its owner and
    // `record` still exist.
    owner.free(rid);
}

TEST_F(VariantTest, MovesTakeThePayloadAndLeaveTheSourceNil) {
    // std::vector moves its elements when it grows only if the move can't throw; otherwise it
    // copies them, which here would mean extra blocks and reference counting.
    static_assert(std::is_nothrow_move_constructible<Variant>::value && std::is_nothrow_move_assignable<Variant>::value,
                  "");
    Counted::destroyed = 0;
    {
        Ref<Counted> object;
        object.instance();
        Variant a = Variant(object.ptr());
        EXPECT_EQ(object->get_reference_count(), 2);
        Variant b(std::move(a));
        EXPECT_EQ(object->get_reference_count(), 2); // handed over, not shared
        EXPECT_EQ(a.get_type(), Variant::NIL);
        // A moved-from Variant is an ordinary NIL and can be assigned again.
        a = 5;
        EXPECT_EQ((int)a, 5);

        Variant c = String("text");
        c = std::move(b); // releases the String
        EXPECT_EQ(c.get_type(), Variant::OBJECT);
        EXPECT_EQ(b.get_type(), Variant::NIL);
        // Still the Ref and one Variant. A move that also took a reference would give 3, one that
        // dropped it would give 1.
        EXPECT_EQ(object->get_reference_count(), 2);
        c = std::move(c); // a self-move keeps the value
        EXPECT_EQ(c.get_type(), Variant::OBJECT);

        Array holder;
        (void)holder.push_back(Transform2D());
        Variant d = holder;
        Variant inner = std::move(d); // a heap block inside an Array, moved with the Array
        EXPECT_EQ(((Array)inner).size(), 1);
        // Reuses `b` after its value was moved away, this time with a type that lives in a heap
        // block, so the next move hands over that block.
        b = Transform2D();
        Variant e(std::move(b));
        EXPECT_EQ(e.get_type(), Variant::TRANSFORM2D);
        EXPECT_EQ(b.get_type(), Variant::NIL);
        b = String("usable");
        EXPECT_EQ(text(b), "usable");
    }
    // The Ref and `c` both let go at the end of the block. Exactly one destruction shows that the
    // moves neither lost a reference nor released one twice.
    EXPECT_EQ(Counted::destroyed, 1);
}

} // namespace

namespace {

// A container that reaches itself through a nested value (not directly): every walk still ends,
// with the depth report where it gives up, and appending a container to itself copies what it held.
TEST_F(VariantTest, ContainersThatReachThemselvesThroughANestedValue) {
    Array outer;
    Array inner;
    (void)outer.push_back(1);
    (void)outer.push_back(inner);
    (void)inner.push_back(outer); // outer -> inner -> outer

    Dictionary dict;
    Array list;
    // The entry shares its body with `list`, so the dictionary appended to `list` afterwards is
    // reachable through it and closes the cycle.
    dict["list"] = list;
    (void)list.push_back(dict); // dict -> list -> dict

    ReportCounter reports;
    // Printing goes outer, inner, then meets `outer` again while it is still open, and that is
    // where [...] appears.
    EXPECT_EQ(text(outer), "[1, [[...]]]");
    EXPECT_EQ(text(dict), "{list:[{...}]}");
    // Printing stops by recognising open containers, so it doesn't reach the depth limit and
    // reports nothing.
    EXPECT_EQ(reports.count(), 0);
    (void)Variant(outer).hash();
    (void)Variant(dict).hash();
    EXPECT_EQ(reports.count(), 2); // each walk stopped at the depth limit, once
    reports.clear();
    const Array copy = outer.duplicate(true);
    EXPECT_EQ(copy.size(), 2);
    // Only a lower bound: the test asks that the deep copy ends and says so, not how often it
    // reports.
    EXPECT_GE(reports.count(), 1);

    // An array appended to a nested value of itself: a cycle again, and the walks still end.
    Array holder;
    Array slot;
    (void)holder.push_back(slot);
    (void)slot.push_back(holder);
    (void)slot.push_back(holder);
    // `slot` holds `holder` twice, and each occurrence gets its own [...].
    EXPECT_EQ(text(holder), "[[[...], [...]]]");
    // Cuts the link from `slot` back to `holder`, so both bodies can be freed.
    slot.clear();

    inner.clear(); // break the cycles so the bodies are freed
    list.clear();
}

} // namespace
