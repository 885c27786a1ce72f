/*
 * Pins down the binary form of Variants: the bytes that values produce, what the decoder accepts
 * and how it fails. encode() runs the measuring and the writing pass, same() compares decoded
 * values, and layout_cases() supplies a table of values and bytes that the layout, nesting and
 * truncation tests share. Tests of failure usually preset the output and expect it unchanged,
 * count reports with ReportCounter and, where objects are involved, compare object counts before
 * and after. MarshalProbe and MarshalPlainProbe cover the two kinds of ownership: a counted object
 * goes with its last reference, a plain one must be deleted by whoever receives it.
 */
#include "core/io/marshalls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/variant/array.h"
#include "core/object/class_db.h"
#include "core/variant/dictionary.h"
#include "core/config/engine.h"
#include "core/object/object.h"
#include "core/os/memory.h"
#include "core/string/print_string.h"
#include "core/config/project_settings.h"
#include "core/object/reference.h"
#include "tests/test_utils/report_counter.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// A counted and a plain class with one stored property, "level", for objects sent in full. The
// counted one also has "note", shown in the editor but not stored, and "child", an object value.
class MarshalProbe : public Reference {
    VXCLASS(MarshalProbe, Reference);

protected:
    // The order of the add_property calls shows on the wire:
    // FullObjectEncodesItsStoredPropertiesInListOrder expects "level" before "child". Adding a
    // stored property here changes the count and the bytes that test spells out.
    static void _bind_methods() {
        ClassDB::bind_method("set_level", &MarshalProbe::set_level);
        ClassDB::bind_method("get_level", &MarshalProbe::get_level);
        ClassDB::bind_method("set_note", &MarshalProbe::set_note);
        ClassDB::bind_method("get_note", &MarshalProbe::get_note);
        ClassDB::bind_method("set_child", &MarshalProbe::set_child);
        ClassDB::bind_method("get_child", &MarshalProbe::get_child);
        ClassDB::add_property(get_class_static(), PropertyInfo(Variant::INT, "level"), "set_level", "get_level");
        // The usage given here has the editor flag alone, without storage, so the encoder skips
        // the property and a decoded copy keeps the default of 0.
        ClassDB::add_property(get_class_static(),
                              PropertyInfo(Variant::INT, "note", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR),
                              "set_note", "get_note");
        ClassDB::add_property(get_class_static(), PropertyInfo(Variant::OBJECT, "child"), "set_child", "get_child");
    }

public:
    int64_t level = 0;
    int64_t note = 0;
    // A plain object placed here is not owned by the probe. The test that sets it deletes the
    // original and the decoded child separately.
    Variant child;
    void set_level(int64_t p_level) { level = p_level; }
    int64_t get_level() const { return level; }
    void set_note(int64_t p_note) { note = p_note; }
    int64_t get_note() const { return note; }
    void set_child(const Variant &p_child) { child = p_child; }
    Variant get_child() const { return child; }
};

// Has no reference count, so a Variant holding one does not free it. Decoding one successfully
// leaves the test to memdelete it, while a failed decode must free it inside the decoder.
class MarshalPlainProbe : public Object {
    VXCLASS(MarshalPlainProbe, Object);

protected:
    static void _bind_methods() {
        ClassDB::bind_method("set_level", &MarshalPlainProbe::set_level);
        ClassDB::bind_method("get_level", &MarshalPlainProbe::get_level);
        ClassDB::add_property(get_class_static(), PropertyInfo(Variant::INT, "level"), "set_level", "get_level");
    }

public:
    int64_t level = 0;
    void set_level(int64_t p_level) { level = p_level; }
    int64_t get_level() const { return level; }
};

class MarshallsTest : public testing::Test {
protected:
    // Runs once for the whole suite. Decoding a full object looks its class up by name, so both
    // probes must be known to ClassDB before any test asks for them.
    static void SetUpTestSuite() {
        // Made by name below, so registered before the first test.
        ClassDB::register_class<EncodedObjectAsID>();
        ClassDB::register_class<MarshalProbe>();
        ClassDB::register_class<MarshalPlainProbe>();
    }
};

// Both passes: the measured length must be exactly what the writing pass fills. The buffer starts
// as 0xAA so that an unwritten byte shows in the comparison.
Bytes encode(const Variant &p_value, bool p_full_objects = false) {
    int measured = -1;
    EXPECT_EQ(encode_variant(p_value, nullptr, measured, p_full_objects), OK);
    // If the measuring pass fails, measured can still be -1, which as a vector size would turn
    // into a huge unsigned number. The clamp gives an empty buffer instead, and the failed EXPECT
    // above has already marked the test.
    Bytes bytes(measured > 0 ? measured : 0, 0xAA);
    int written = -1;
    EXPECT_EQ(encode_variant(p_value, bytes.data(), written, p_full_objects), OK);
    EXPECT_EQ(written, measured);
    return bytes;
}

// Equal for these tests: same type and equal, NaN matching NaN, containers element by element and
// dictionaries in the same key order.
bool same(const Variant &p_a, const Variant &p_b) {
    // Comparing the types first keeps an int 7 and a float 7.0 apart, so a value that came back as
    // another numeric type counts as a mismatch.
    if (p_a.get_type() != p_b.get_type()) {
        return false;
    }
    if (p_a.get_type() == Variant::ARRAY) {
        const Array a = p_a;
        const Array b = p_b;
        if (a.size() != b.size()) {
            return false;
        }
        for (int i = 0; i < a.size(); i++) {
            if (!same(a[i], b[i])) {
                return false;
            }
        }
        return true;
    }
    if (p_a.get_type() == Variant::DICTIONARY) {
        const Dictionary a = p_a;
        const Dictionary b = p_b;
        // keys() yields an Array, so this goes through the element-by-element branch above and the
        // order of the keys matters. With equal keys in equal order, comparing values() in order
        // pairs each value with its own key.
        if (a.size() != b.size() || !same(a.keys(), b.keys())) {
            return false;
        }
        return same(a.values(), b.values());
    }
    // An ordinary == would reject the NaN row of layout_cases(), since NaN is unequal to itself.
    return p_a.hash_compare(p_b);
}

// The casts keep the low eight bits of each shift, least significant byte first: 0x01020304 gives
// 04 03 02 01, and (uint32_t)-2 gives FE FF FF FF.
Bytes u32(uint32_t p_value) {
    return {(uint8_t)p_value, (uint8_t)(p_value >> 8), (uint8_t)(p_value >> 16), (uint8_t)(p_value >> 24)};
}

// Joins the parts in the order given and adds no padding between them, so each part must already
// be a whole number of 4-byte words where the format needs that.
Bytes cat(std::initializer_list<Bytes> p_parts) {
    Bytes all;
    for (const Bytes &part : p_parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Little-endian IEEE singles of the small values below.
#define F_HALF 0x00, 0x00, 0x00, 0x3F
// 1.0f has the bit pattern 0x3F800000, which stored low byte first is 00 00 80 3F. Each macro
// expands to four comma-separated values, so it only fits inside a braced list of bytes.
#define F_1 0x00, 0x00, 0x80, 0x3F
#define F_2 0x00, 0x00, 0x00, 0x40
#define F_3 0x00, 0x00, 0x40, 0x40
#define F_4 0x00, 0x00, 0x80, 0x40
#define F_5 0x00, 0x00, 0xA0, 0x40
#define F_6 0x00, 0x00, 0xC0, 0x40
#define F_7 0x00, 0x00, 0xE0, 0x40
#define F_8 0x00, 0x00, 0x00, 0x41
#define F_9 0x00, 0x00, 0x10, 0x41
#define F_10 0x00, 0x00, 0x20, 0x41
#define F_11 0x00, 0x00, 0x30, 0x41
#define F_12 0x00, 0x00, 0x40, 0x41

// Builds the path from its parts instead of parsing text, so a test fixes the split between names
// and sub-names and the absolute flag itself. Either list may be empty, as in the path with
// nothing but sub-names in NestedValuesRoundTrip.
NodePath node_path(std::initializer_list<const char *> p_names, std::initializer_list<const char *> p_subnames,
                   bool p_absolute) {
    Vector<StringName> names;
    for (const char *name : p_names) {
        names.push_back(StringName(name));
    }
    Vector<StringName> subnames;
    for (const char *name : p_subnames) {
        subnames.push_back(StringName(name));
    }
    return NodePath(names, subnames, p_absolute);
}

template <class T> PoolVector<T> pool(std::initializer_list<T> p_values) {
    PoolVector<T> result;
    for (const T &value : p_values) {
        result.push_back(value);
    }
    return result;
}

// One row of the table: bytes is the complete encoding of value, header included, and name labels
// the row in failure output.
struct LayoutCase {
    const char *name;
    Variant value;
    Bytes bytes;
};

// A new row is picked up by the layout test, by every_type() and by the truncation test. It
// therefore has to round-trip under same(), and each shortened copy of its bytes has to fail to
// decode, unless it is a byte array, which the truncation test leaves out as a case of its own.
std::vector<LayoutCase> layout_cases() {
    Array array;
    (void)array.push_back(true);
    (void)array.push_back("x");
    // The keys have different types and one value is Nil. Entries go out in insertion order, key
    // then value, so "a" and 1 come before 2 and Nil in the expected bytes.
    Dictionary dictionary;
    dictionary["a"] = 1;
    dictionary[2] = Variant();

    // The first word holds the type in its low byte and, for int and float, a wide flag in bit 16.
    // 2147483647 fits in 32 bits and takes one word; 2147483648 does not, so its header is 02 00
    // 01 00 and eight bytes follow. Likewise 0.5 survives as a single, while 0.1 needs a double. A
    // String's length leaves out its padding, so "abc" counts 3, but in a PoolStringArray the
    // length includes a terminating zero, so the same text counts 4.
    return {
        {"nil", Variant(), {0x00, 0x00, 0x00, 0x00}},
        {"bool true", true, {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}},
        {"bool false", false, {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"int -1", -1, {0x02, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"int max 32-bit", (int64_t)2147483647, {0x02, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"int min 32-bit", (int64_t)-2147483648LL, {0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}},
        {"int past 32-bit",
         (int64_t)2147483648LL,
         {0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00}},
        {"int below 32-bit",
         (int64_t)-2147483649LL,
         {0x02, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"float 0.5", 0.5, {0x03, 0x00, 0x00, 0x00, F_HALF}},
        {"float infinity", std::numeric_limits<double>::infinity(), {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x7F}},
        {"float 0.1", 0.1, {0x03, 0x00, 0x01, 0x00, 0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F}},
        {"float NaN",
         std::numeric_limits<double>::quiet_NaN(),
         {0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x7F}},
        {"float beyond single range", 1e300, {0x03, 0x00, 0x01, 0x00, 0x9C, 0x75, 0x00, 0x88, 0x3C, 0xE4, 0x37, 0x7E}},
        {"empty String", String(), {0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"String abc", "abc", {0x04, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x61, 0x62, 0x63, 0x00}},
        {"String abcd", "abcd", {0x04, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x61, 0x62, 0x63, 0x64}},
        {"String in UTF-8",
         String::utf8("\xC3\xA9"),
         {0x04, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0xC3, 0xA9, 0x00, 0x00}},
        {"Vector2", Vector2(1, 2), {0x05, 0x00, 0x00, 0x00, F_1, F_2}},
        {"Rect2", Rect2(1, 2, 3, 4), {0x06, 0x00, 0x00, 0x00, F_1, F_2, F_3, F_4}},
        {"Vector3", Vector3(1, 2, 3), {0x07, 0x00, 0x00, 0x00, F_1, F_2, F_3}},
        {"Transform2D", Transform2D(1, 2, 3, 4, 5, 6), {0x08, 0x00, 0x00, 0x00, F_1, F_2, F_3, F_4, F_5, F_6}},
        {"Plane", Plane(Vector3(1, 2, 3), 4), {0x09, 0x00, 0x00, 0x00, F_1, F_2, F_3, F_4}},
        {"Quat", Quat(1, 2, 3, 4), {0x0A, 0x00, 0x00, 0x00, F_1, F_2, F_3, F_4}},
        {"AABB", AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)), {0x0B, 0x00, 0x00, 0x00, F_1, F_2, F_3, F_4, F_5, F_6}},
        {"Basis",
         Basis(1, 2, 3, 4, 5, 6, 7, 8, 9),
         {0x0C, 0x00, 0x00, 0x00, F_1, F_2, F_3, F_4, F_5, F_6, F_7, F_8, F_9}},
        {"Transform",
         Transform(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12),
         {0x0D, 0x00, 0x00, 0x00, F_1, F_2, F_3, F_4, F_5, F_6, F_7, F_8, F_9, F_10, F_11, F_12}},
        {"Color", Color(1, 2, 3, 4), {0x0E, 0x00, 0x00, 0x00, F_1, F_2, F_3, F_4}},
        {"NodePath /a/bc:def",
         node_path({"a", "bc"}, {"def"}, true),
         {0x0F, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00,
          0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x61, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
          0x62, 0x63, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x64, 0x65, 0x66, 0x00}},
        {"NodePath relative", node_path({"n"}, {}, false), {0x0F, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x80,
                                                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                            0x01, 0x00, 0x00, 0x00, 0x6E, 0x00, 0x00, 0x00}},
        {"RID", RID(), {0x10, 0x00, 0x00, 0x00}},
        {"null Object", Variant((Object *)nullptr), {0x00, 0x00, 0x00, 0x00}},
        {"Dictionary", dictionary, {0x12, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00,
                                    0x00, 0x00, 0x61, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
                                    0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"Array", array, {0x13, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00,
                          0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x78, 0x00, 0x00, 0x00}},
        {"empty Array", Array(), {0x13, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"PoolByteArray of 5",
         pool<uint8_t>({1, 2, 3, 4, 5}),
         {0x14, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x00, 0x00, 0x00}},
        {"PoolIntArray",
         pool<int>({1, -1}),
         {0x15, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"PoolRealArray", pool<real_t>({0.5f, 2}), {0x16, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, F_HALF, F_2}},
        {"PoolStringArray abc",
         pool<String>({"abc"}),
         {0x17, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x61, 0x62, 0x63, 0x00}},
        {"PoolStringArray of the empty String",
         pool<String>({""}),
         {0x17, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"PoolStringArray ab, abcd",
         pool<String>({"ab", "abcd"}),
         {0x17, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x61, 0x62,
          0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x61, 0x62, 0x63, 0x64, 0x00, 0x00, 0x00, 0x00}},
        {"PoolVector2Array",
         pool<Vector2>({Vector2(1, 2), Vector2(3, 4)}),
         {0x18, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, F_1, F_2, F_3, F_4}},
        {"PoolVector3Array",
         pool<Vector3>({Vector3(1, 2, 3)}),
         {0x19, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, F_1, F_2, F_3}},
        {"PoolColorArray",
         pool<Color>({Color(1, 2, 3, 4)}),
         {0x1A, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, F_1, F_2, F_3, F_4}},
        {"empty PoolColorArray", PoolColorArray(), {0x1A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
}

// -- Byte layout and round trips -----------------------------------------------------------------

TEST_F(MarshallsTest, EveryTypeEncodesByteForByteAndDecodesBack) {
    // Both directions are checked against the same literal bytes. A round trip alone would still
    // pass if encoder and decoder changed the format together, which would break data already
    // written.
    for (const LayoutCase &c : layout_cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode(c.value), c.bytes);

        Variant decoded;
        int used = -1;
        ASSERT_EQ(decode_variant(decoded, c.bytes.data(), (int)c.bytes.size(), &used), OK);
        EXPECT_EQ(used, (int)c.bytes.size());
        // The source Variant has type OBJECT with a null pointer, yet its encoding is the bare Nil
        // header. The type is lost on the way, so same() would fail on it and this row gets a
        // check of its own.
        if (c.value.get_type() == Variant::OBJECT) {
            EXPECT_EQ(decoded.get_type(), Variant::NIL); // a null object travels as a Nil
        } else {
            EXPECT_TRUE(same(decoded, c.value)) << String(decoded).utf8().get_data();
        }
    }
}

TEST_F(MarshallsTest, NestedValuesRoundTrip) {
    // The keys are a String, a Vector2 and an integer, so this also shows that a key goes through
    // the full encoding, just as a value does.
    Dictionary inner;
    inner["name"] = String::utf8("\xF0\x9F\x98\x80 smile"); // outside the BMP
    inner[Vector2(1, 2)] = pool<uint8_t>({9, 8, 7});
    inner[(int64_t)INT64_MIN] = (int64_t)INT64_MAX;
    Array array;
    (void)array.push_back(inner);
    (void)array.push_back(Array());
    (void)array.push_back(0.1);
    (void)array.push_back(-0.0);
    (void)array.push_back(pool<String>({"", "a", String::utf8("\xC3\xA9t\xC3\xA9")}));
    (void)array.push_back(node_path({}, {"only", "subs"}, false));
    (void)array.push_back(Transform(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12));

    const Bytes bytes = encode(array);
    // Items are padded to 4-byte words, the 3-byte pool and the odd-length strings included. A
    // total off that grid would mean that one of them lost its padding and that the items after it
    // were misplaced.
    ASSERT_EQ(bytes.size() % 4, 0u);
    Variant decoded;
    int used = 0;
    ASSERT_EQ(decode_variant(decoded, bytes.data(), (int)bytes.size(), &used), OK);
    EXPECT_EQ(used, (int)bytes.size());
    EXPECT_TRUE(same(decoded, array));
    // A new body, not the sender's.
    EXPECT_NE(((Array)decoded).id(), array.id());
    // Integers keep all 64 bits.
    EXPECT_EQ((int64_t)((Dictionary)((Array)decoded)[0])[(int64_t)INT64_MIN], INT64_MAX);
}

TEST_F(MarshallsTest, FixedWidthHelpersAreLittleEndian) {
    // Eight bytes hold the widest value. Each helper writes at the start and returns the number of
    // bytes written, so the comparisons look at that many bytes and ignore what an earlier, wider
    // call left behind them.
    uint8_t bytes[8] = {};
    EXPECT_EQ(encode_uint16(0x1234, bytes), 2u);
    EXPECT_EQ(Bytes(bytes, bytes + 2), Bytes({0x34, 0x12}));
    EXPECT_EQ(decode_uint16(bytes), 0x1234);
    EXPECT_EQ(encode_uint32(0x89ABCDEF, bytes), 4u);
    EXPECT_EQ(Bytes(bytes, bytes + 4), Bytes({0xEF, 0xCD, 0xAB, 0x89}));
    EXPECT_EQ(decode_uint32(bytes), 0x89ABCDEFu);
    EXPECT_EQ(encode_uint64(0x0102030405060708ULL, bytes), 8u);
    EXPECT_EQ(Bytes(bytes, bytes + 8), Bytes({0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(decode_uint64(bytes), 0x0102030405060708ULL);
    EXPECT_EQ(encode_float(1.0f, bytes), 4u);
    EXPECT_EQ(Bytes(bytes, bytes + 4), Bytes({F_1}));
    EXPECT_EQ(decode_float(bytes), 1.0f);
    EXPECT_EQ(encode_double(0.1, bytes), 8u);
    EXPECT_EQ(Bytes(bytes, bytes + 8), Bytes({0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F}));
    EXPECT_EQ(decode_double(bytes), 0.1);
}

// -- Reading quirks of the format -----------------------------------------------------------------

TEST_F(MarshallsTest, HeaderIgnoresItsUnusedBitsAndRefusesUnknownTypes) {
    // Bits 8-15 and 17-31 set around an int without the wide flag.
    const Bytes noisy = {0x02, 0xFF, 0xFE, 0xFF, 0x07, 0x00, 0x00, 0x00};
    // Read as a word, the header is 0xFFFEFF02: the low byte 02 is int, and the FE leaves bit 16
    // clear, so a 4-byte value follows. Testing the whole upper half for non-zero would wrongly
    // take the 8-byte form and run out of data.
    Variant decoded;
    ASSERT_EQ(decode_variant(decoded, noisy.data(), (int)noisy.size()), OK);
    EXPECT_TRUE(same(decoded, 7));

    // Any non-zero word is true.
    const Bytes bool_word = {0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00};
    // The word is 256, whose low byte is zero. A decoder that looked at the first byte alone would
    // return false.
    ASSERT_EQ(decode_variant(decoded, bool_word.data(), (int)bool_word.size()), OK);
    EXPECT_TRUE(same(decoded, true));

    // The highest type in layout_cases() is PoolColorArray, 0x1A or 26, so 27 is the first number
    // past the table and 0xFF the largest the low byte can hold.
    for (uint8_t type : {27, 0xFF}) {
        const Bytes unknown = {type, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
        ReportCounter reports;
        EXPECT_EQ(decode_variant(decoded, unknown.data(), (int)unknown.size()), ERR_INVALID_DATA);
        ASSERT_EQ(reports.count(), 1);
        // The report carries the text of the failed condition, so renaming a variable or rewriting
        // that check in the decoder also means changing the string here.
        EXPECT_EQ(reports.error(0),
                  "Condition \"(type & 0xFF) >= Variant::VARIANT_MAX\" is true. Returned: ERR_INVALID_DATA");
        EXPECT_EQ(reports.last().function, "decode_variant");
        EXPECT_EQ(reports.last().file, "core/io/marshalls.cpp");
    }
}

TEST_F(MarshallsTest, NodePathFlagsAndTheOldForm) {
    // Flags bit 1: one more sub-name than counted, read as the last one.
    const Bytes extra = {0x0F, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00,
                         0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x61, 0x00,
                         0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x62, 0x00, 0x00, 0x00};
    // The first word, 0x80000001, has bit 31 set for the current form and counts one name. The
    // sub-name count is 0 and the flags are 3: bit 0 makes the path absolute and bit 1 adds a
    // sub-name. Two strings are therefore read, "a" as the name and "b" as the sub-name.
    Variant decoded;
    ASSERT_EQ(decode_variant(decoded, extra.data(), (int)extra.size()), OK);
    EXPECT_TRUE(same(decoded, node_path({"a"}, {"b"}, true)));

    // Here bit 31 of the first word is clear, which marks the old form; the word would then be the
    // length of the text "a". The decoder refuses it and does not try to parse the text.
    const Bytes old_form = {0x0F, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x61, 0x00, 0x00, 0x00};
    ReportCounter reports;
    // A value set beforehand makes the last check meaningful: a refused path must leave the
    // caller's Variant as it was.
    decoded = 5;
    EXPECT_EQ(decode_variant(decoded, old_form.data(), (int)old_form.size()), ERR_INVALID_DATA);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Method failed. Returning: ERR_INVALID_DATA");
    EXPECT_TRUE(same(decoded, 5));
}

TEST_F(MarshallsTest, ContainerCountsIgnoreBit31) {
    const Bytes array = {0x13, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x80,
                         0x02, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
    // The count word is 0x80000001. Without its top bit it is 1, which matches the single int 5
    // that follows; taken as it stands, it would fail the check against the buffer length.
    Variant decoded;
    ASSERT_EQ(decode_variant(decoded, array.data(), (int)array.size()), OK);
    ASSERT_EQ(decoded.get_type(), Variant::ARRAY);
    EXPECT_EQ(((Array)decoded).size(), 1);

    // Also: a repeated key keeps its first place and takes the last value.
    const Bytes dictionary =
        cat({{0x12, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x80},
             {0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00},
             {0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00},
             {0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x1E, 0x00, 0x00, 0x00}});
    // The three entries read are 1 to 10, 2 to 20 and 1 to 30. The third meets an existing key, so
    // the size is 2, key 1 stays in front and its value becomes 30 (0x1E). A decoded dictionary
    // can thus be smaller than the count in its data.
    ASSERT_EQ(decode_variant(decoded, dictionary.data(), (int)dictionary.size()), OK);
    const Dictionary d = decoded;
    ASSERT_EQ(d.size(), 2);
    EXPECT_TRUE(same(d.keys()[0], 1));
    EXPECT_TRUE(same(d.value_or_nil(1), 30));
    EXPECT_TRUE(same(d.value_or_nil(2), 20));
}

TEST_F(MarshallsTest, ByteArrayMayEndWithoutItsPadding) {
    // The 16 bytes are 4 of header, 4 of count, 5 of data and 3 of padding. Lengths 13 to 16 all
    // contain the data; at 12 the last data byte would be missing, and the decode would fail.
    const Bytes full = encode(pool<uint8_t>({1, 2, 3, 4, 5}));
    ASSERT_EQ(full.size(), 16u);
    for (int len : {13, 14, 15, 16}) {
        SCOPED_TRACE(len);
        Variant decoded;
        int used = 0;
        ASSERT_EQ(decode_variant(decoded, full.data(), len, &used), OK);
        // The used length includes the padding even when the buffer ends before it: with len 13 it
        // is still 16. A caller that advances by this number can step past the end of its data and
        // has to allow for that.
        EXPECT_EQ(used, 16);
        EXPECT_TRUE(same(decoded, pool<uint8_t>({1, 2, 3, 4, 5})));
    }

    // The same as the last element of an Array, whose length then counts the padding as well.
    Array array;
    (void)array.push_back(7);
    (void)array.push_back(pool<uint8_t>({1, 2, 3, 4, 5}));
    // The encoding takes 8 bytes for the array's header and count, 8 for the int and 16 for the
    // pool, 32 in all. Cutting 3 leaves 29, and the reported length is 32 again.
    const Bytes nested = encode(array);
    Variant decoded;
    int used = 0;
    ASSERT_EQ(decode_variant(decoded, nested.data(), (int)nested.size() - 3, &used), OK);
    EXPECT_EQ(used, (int)nested.size());
    EXPECT_TRUE(same(decoded, array));
}

TEST_F(MarshallsTest, StringsDecodeAsUtf8) {
    // A zero byte ends the text; the bytes after it are still skipped.
    const Bytes zero = {0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x61, 0x62,
                        0x00, 0x63, 0x64, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    // The length word says 5, so text and padding fill 8 bytes and the item ends at 16. The buffer
    // holds 20 bytes, which shows that the skip follows the stored length and neither the zero
    // byte nor the end of the buffer.
    Variant decoded;
    int used = 0;
    ASSERT_EQ(decode_variant(decoded, zero.data(), (int)zero.size(), &used), OK);
    EXPECT_TRUE(same(decoded, "ab"));
    EXPECT_EQ(used, 16);

    // A leading byte-order mark is dropped.
    const Bytes bom = {0x04, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0xEF, 0xBB, 0xBF, 0x7A};
    // The mark EF BB BF takes up three of the four counted bytes, so only 0x7A, the "z", is left
    // as text.
    ASSERT_EQ(decode_variant(decoded, bom.data(), (int)bom.size()), OK);
    EXPECT_TRUE(same(decoded, "z"));

    // Overlong, surrogate, past U+10FFFF, cut short: each refused by the decoder, which prints its
    // own line, then reported here.
    const Bytes malformed[] = {
        {0x04, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0xC0, 0xAF, 0x00, 0x00},
        {0x04, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0xED, 0xA0, 0x80, 0x00},
        {0x04, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0xF4, 0x90, 0x80, 0x80},
        {0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xC3, 0x00, 0x00, 0x00},
    };
    // The UTF-8 decoder prints a line for each bad string, so lines are muted for the loop. This
    // fixture has no TearDown, unlike the logger tests' one, and so the test saves the switch and
    // puts it back itself.
    const bool printing = _print_line_enabled;
    _print_line_enabled = false;
    // C0 AF is a two-byte spelling of "/", ED A0 80 would be the surrogate U+D800, F4 90 80 80
    // would be U+110000, and C3 announces a second byte that the counted length does not include.
    // The last row's next byte is padding and must not be taken as part of the text.
    for (const Bytes &bytes : malformed) {
        ReportCounter reports;
        decoded = 1;
        EXPECT_EQ(decode_variant(decoded, bytes.data(), (int)bytes.size()), ERR_INVALID_DATA);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0),
                  "Condition \"str.parse_utf8((const char *)buf, strlen)\" is true. Returned: ERR_INVALID_DATA");
        EXPECT_EQ(reports.last().function, "_decode_string");
        EXPECT_TRUE(same(decoded, 1));
    }
    _print_line_enabled = printing;
}

// -- Objects ------------------------------------------------------------------------------------

TEST_F(MarshallsTest, ObjectsTravelAsInstanceIds) {
    // The count is taken outside the inner block, so by the final comparison the sent object and
    // the last decoded Variant have gone out of scope and released what they held.
    const int objects_before = ObjectDB::get_object_count();
    {
        Ref<Reference> sent;
        sent.instance();
        const ObjectID id = sent->get_instance_id();
        const Bytes bytes = encode(Variant(sent.ptr()));
        // Bit 16 of the header marks the id form. The 64-bit id follows with its low word first,
        // so the whole item takes 12 bytes whatever the object's class is.
        EXPECT_EQ(bytes, cat({{0x11, 0x00, 0x01, 0x00}, u32((uint32_t)id), u32((uint32_t)(id >> 32))}));

        // The permission flag makes no difference here: the id form names no class to create, and
        // the decoder just wraps the number in an EncodedObjectAsID. The receiver gets that
        // wrapper and not the object itself.
        for (bool allow_objects : {false, true}) {
            Variant decoded;
            ASSERT_EQ(decode_variant(decoded, bytes.data(), (int)bytes.size(), nullptr, allow_objects), OK);
            EncodedObjectAsID *as_id = Object::cast_to<EncodedObjectAsID>(decoded.operator Object *());
            ASSERT_NE(as_id, nullptr);
            EXPECT_EQ(as_id->get_object_id(), id);
            EXPECT_NE((Object *)as_id, (Object *)sent.ptr());
            EXPECT_EQ(as_id->get_reference_count(), 1); // held by the Variant alone
        }

        // Id 0 is the null object.
        const Bytes zero = {0x11, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
        Variant decoded = 1;
        ASSERT_EQ(decode_variant(decoded, zero.data(), (int)zero.size()), OK);
        // This null keeps the type OBJECT, whereas a null object written by the encoder arrives as
        // Nil. Code that tests for a missing object has to handle both.
        EXPECT_EQ(decoded.get_type(), Variant::OBJECT);
        EXPECT_EQ(decoded.operator Object *(), nullptr);
    }
    EXPECT_EQ(ObjectDB::get_object_count(), objects_before);
}

TEST_F(MarshallsTest, EncodedObjectAsIDIsARegisteredClass) {
    Object *made = ClassDB::instance("EncodedObjectAsID");
    ASSERT_NE(made, nullptr);
    // ClassDB::instance hands back a bare pointer, and the Ref takes over its lifetime. The
    // pointer made stays usable below only because as_id is still in scope.
    Ref<EncodedObjectAsID> as_id(Object::cast_to<EncodedObjectAsID>(made));
    ASSERT_TRUE(as_id.is_valid());
    EXPECT_EQ(as_id->get_object_id(), 0u);

    // 1 << 40 has nothing in its low 32 bits, so an id cut to 32 bits anywhere on the way through
    // the property would come back as 0.
    const int64_t id = (int64_t)1 << 40;
    EXPECT_TRUE(ClassDB::set_property(made, "object_id", id));
    EXPECT_EQ(as_id->get_object_id(), (uint64_t)id);
    Variant value;
    EXPECT_TRUE(ClassDB::get_property(made, "object_id", value));
    EXPECT_TRUE(same(value, id));
}

TEST_F(MarshallsTest, FreedObjectTravelsAsNil) {
    Object *object = memnew(Object);
    // The Variant outlives the object it names. The encoder has to notice that the object is gone
    // before it reads the class or properties; if it followed the stored pointer, it would read
    // freed memory.
    const Variant held(object);
    memdelete(object);
    for (bool full_objects : {false, true}) {
        EXPECT_EQ(encode(held, full_objects), Bytes({0x00, 0x00, 0x00, 0x00}));
    }
}

TEST_F(MarshallsTest, FullObjectsAreRefusedUnlessAllowed) {
    // Class "MarshalProbe" with no properties.
    const Bytes full = {0x11, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 'M',  'a',  'r',  's',
                        'h',  'a',  'l',  'P',  'r',  'o',  'b',  'e',  0x00, 0x00, 0x00, 0x00};
    // Bit 16 is clear in this header, so a class name and a property count follow instead of an
    // id. The 12 letters already fill three words and need no padding, and the last word is the
    // count, 0.
    const int objects_before = ObjectDB::get_object_count();
    Variant decoded = 1;
    {
        ReportCounter reports;
        // The refusal has to come before the class is instanced, since creating an object already
        // runs its constructor. The unchanged object count below checks that order.
        EXPECT_EQ(decode_variant(decoded, full.data(), (int)full.size(), nullptr, false), ERR_UNAUTHORIZED);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "Condition \"!p_allow_objects\" is true. Returned: ERR_UNAUTHORIZED");
        EXPECT_TRUE(same(decoded, 1));
        EXPECT_EQ(ObjectDB::get_object_count(), objects_before); // nothing was made
    }

    ASSERT_EQ(decode_variant(decoded, full.data(), (int)full.size(), nullptr, true), OK);
    MarshalProbe *made = Object::cast_to<MarshalProbe>(decoded.operator Object *());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->level, 0);
    EXPECT_EQ(made->get_reference_count(), 1);
    // Overwriting the Variant drops the only reference, so the counted probe is destroyed here and
    // the object count returns to its starting value.
    decoded = Variant();
    EXPECT_EQ(ObjectDB::get_object_count(), objects_before);

    // An empty class name is the null object.
    const Bytes empty_class = {0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    // These eight bytes are just the header and a zero length. Decoding succeeds without a
    // property count after them, so an empty name ends the item there.
    ASSERT_EQ(decode_variant(decoded, empty_class.data(), (int)empty_class.size(), nullptr, true), OK);
    EXPECT_EQ(decoded.get_type(), Variant::OBJECT);
    EXPECT_EQ(decoded.operator Object *(), nullptr);

    // A class the class table cannot create.
    const Bytes unknown = {0x11, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 'N', 'o', 'p', 'e', 0x00, 0x00, 0x00, 0x00};
    ReportCounter reports;
    EXPECT_EQ(decode_variant(decoded, unknown.data(), (int)unknown.size(), nullptr, true), ERR_UNAVAILABLE);
    // Only the last report is fixed. The check allows earlier ones, because the failed creation
    // may be reported before decode_variant reports its own error.
    ASSERT_GE(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"!obj\" is true. Returned: ERR_UNAVAILABLE");
    EXPECT_EQ(reports.last().function, "decode_variant");
}

// The property "level" set by name; the name "nothing" is not a property and is ignored.
Bytes probe_bytes(const char *p_class) {
    const std::string name = p_class;
    Bytes class_name = u32((uint32_t)name.size());
    class_name.insert(class_name.end(), name.begin(), name.end());
    // Rounds the length word and the name up to whole words with zeros. For MarshalPlainProbe that
    // is 4 + 17 = 21, and (21 + 3) / 4 * 4 = 24; MarshalProbe gives 16 and stays as it is.
    class_name.resize((class_name.size() + 3) / 4 * 4, 0);
    // The parts after the property count take 12 + 8 + 12 + 4 = 36 bytes.
    // FullObjectCutShortIsFreed relies on that number to find the count, so changing a name or
    // value here means changing the 36 there.
    return cat({{0x11, 0x00, 0x00, 0x00},
                class_name,
                {0x02, 0x00, 0x00, 0x00},
                {0x05, 0x00, 0x00, 0x00, 'l', 'e', 'v', 'e', 'l', 0x00, 0x00, 0x00},
                {0x02, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00},
                {0x07, 0x00, 0x00, 0x00, 'n', 'o', 't', 'h', 'i', 'n', 'g', 0x00},
                {0x00, 0x00, 0x00, 0x00}});
}

TEST_F(MarshallsTest, FullObjectIsMadeAndGetsItsProperties) {
    const int objects_before = ObjectDB::get_object_count();
    {
        const Bytes bytes = probe_bytes("MarshalProbe");
        Variant decoded;
        int used = 0;
        ASSERT_EQ(decode_variant(decoded, bytes.data(), (int)bytes.size(), &used, true), OK);
        // Reaching the end shows that the unknown property "nothing" had its value read as well.
        // Skipping the name alone would leave the position inside the object and misread whatever
        // follows it.
        EXPECT_EQ(used, (int)bytes.size());
        MarshalProbe *probe = Object::cast_to<MarshalProbe>(decoded.operator Object *());
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(probe->level, 7);
        EXPECT_EQ(probe->get_reference_count(), 1); // held by the Variant alone
    }
    {
        // A plain object is handed out by pointer: the caller owns it.
        const Bytes bytes = probe_bytes("MarshalPlainProbe");
        Variant decoded;
        ASSERT_EQ(decode_variant(decoded, bytes.data(), (int)bytes.size(), nullptr, true), OK);
        MarshalPlainProbe *probe = Object::cast_to<MarshalPlainProbe>(decoded.operator Object *());
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(probe->level, 7);
        // Variant does not free a plain object, so without this the count after the block would be
        // one too high.
        memdelete(probe);
    }
    EXPECT_EQ(ObjectDB::get_object_count(), objects_before);
}

TEST_F(MarshallsTest, FullObjectCutShortIsFreed) {
    const bool printing = _print_line_enabled;
    _print_line_enabled = false;
    // The two classes need different cleanup in the decoder: dropping a reference is enough for
    // the counted probe, while the plain one has to be deleted explicitly.
    for (const char *name : {"MarshalProbe", "MarshalPlainProbe"}) {
        SCOPED_TRACE(name);
        const Bytes bytes = probe_bytes(name);
        const int objects_before = ObjectDB::get_object_count();
        // Tries each shorter prefix in turn. The early cuts fail before an object exists, the
        // later ones after it was made or even had "level" set, and the count must come back to
        // the same number in each case.
        for (int len = 0; len < (int)bytes.size(); len++) {
            SCOPED_TRACE(len);
            const Bytes cut(bytes.begin(), bytes.begin() + len);
            ReportCounter reports;
            Variant decoded = "untouched";
            EXPECT_EQ(decode_variant(decoded, cut.data(), len, nullptr, true), ERR_INVALID_DATA);
            EXPECT_GE(reports.count(), 1);
            EXPECT_TRUE(same(decoded, "untouched"));
            EXPECT_EQ(ObjectDB::get_object_count(), objects_before);
        }

        // A property count that the bytes cannot hold.
        Bytes hostile(bytes.begin(), bytes.end() - 36); // up to the count
        const Bytes count = u32(0x7FFFFFFF);
        // Overwrites the property count, which is now the last word of the buffer. No bytes are
        // left after it, and a property takes at least 8, a length word for its name and a header
        // for its value, so the limit len / 8 is 0.
        std::copy(count.begin(), count.end(), hostile.end() - 4);
        ReportCounter reports;
        Variant decoded;
        EXPECT_EQ(decode_variant(decoded, hostile.data(), (int)hostile.size(), nullptr, true), ERR_INVALID_DATA);
        // A single report shows that the count itself was refused. Had the decoder started on the
        // first property, the failed read would have been reported too.
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "Condition \"count > (uint32_t)len / 8\" is true. Returned: ERR_INVALID_DATA");
        EXPECT_EQ(ObjectDB::get_object_count(), objects_before);
    }
    _print_line_enabled = printing;
}

// A padded string as the encoding writes it.
Bytes padded(const std::string &p_text) {
    Bytes out = u32((uint32_t)p_text.size());
    out.insert(out.end(), p_text.begin(), p_text.end());
    out.resize((out.size() + 3) / 4 * 4, 0);
    return out;
}

TEST_F(MarshallsTest, FullObjectEncodesItsStoredPropertiesInListOrder) {
    Ref<MarshalProbe> probe;
    probe.instance();
    probe->level = 7;
    probe->note = 9; // not stored: left out
    // Owned by this test from here to the memdelete at its end. The probe's child property only
    // points to it.
    MarshalPlainProbe *plain = memnew(MarshalPlainProbe);
    plain->level = -2;
    probe->child = Variant(plain);

    // The class's own properties first, then those of its bases ("script", Object's).
    const Bytes plain_bytes = cat({{0x11, 0x00, 0x00, 0x00},
                                   padded("MarshalPlainProbe"),
                                   u32(2),
                                   padded("level"),
                                   {0x02, 0x00, 0x00, 0x00},
                                   u32((uint32_t)-2),
                                   padded("script"),
                                   {0x00, 0x00, 0x00, 0x00}});
    // The count is 3 and not 4 because "note" is left out. The child's complete encoding stands
    // where its value belongs, with no length in front of it, so the decoder finds "script" only
    // by reading the child to its end.
    const Bytes expected = cat({{0x11, 0x00, 0x00, 0x00},
                                padded("MarshalProbe"),
                                u32(3),
                                padded("level"),
                                {0x02, 0x00, 0x00, 0x00},
                                u32(7),
                                padded("child"),
                                plain_bytes,
                                padded("script"),
                                {0x00, 0x00, 0x00, 0x00}});
    EXPECT_EQ(encode(Variant(probe.ptr()), true), expected);
    // Without full objects the nested object would travel as its id; with them it is made again.
    const int objects_before = ObjectDB::get_object_count();
    {
        Variant decoded;
        int used = 0;
        ASSERT_EQ(decode_variant(decoded, expected.data(), (int)expected.size(), &used, true), OK);
        EXPECT_EQ(used, (int)expected.size());
        MarshalProbe *copy = Object::cast_to<MarshalProbe>(decoded.operator Object *());
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, probe.ptr());
        EXPECT_EQ(copy->level, 7);
        // The sender had 9 here. The copy has the class default, because a property that isn't
        // stored is never sent.
        EXPECT_EQ(copy->note, 0);
        MarshalPlainProbe *child = Object::cast_to<MarshalPlainProbe>(copy->child.operator Object *());
        ASSERT_NE(child, nullptr);
        EXPECT_NE(child, plain);
        EXPECT_EQ(child->level, -2);
        memdelete(child); // a plain object made by the decoder belongs to the caller
    }
    EXPECT_EQ(ObjectDB::get_object_count(), objects_before);
    memdelete(plain);
}

// A value that fails after a plain object was made inside it hands nothing out, so the object is
// freed: here an Array holding a full plain object, then a cut-off string.
TEST_F(MarshallsTest, PlainObjectsMadeBeforeAFailureAreFreed) {
    // The array's first element is complete, so the plain object exists by the time the second is
    // read. That string claims 40 bytes where 4 are left, which makes the whole decode fail.
    const Bytes bytes = cat({{0x13, 0x00, 0x00, 0x00},
                             u32(2),
                             probe_bytes("MarshalPlainProbe"),
                             {0x04, 0x00, 0x00, 0x00},
                             u32(40),
                             {'c', 'u', 't', 0x00}});
    const int objects_before = ObjectDB::get_object_count();
    ReportCounter reports;
    Variant decoded = "untouched";
    EXPECT_EQ(decode_variant(decoded, bytes.data(), (int)bytes.size(), nullptr, true), ERR_INVALID_DATA);
    EXPECT_GE(reports.count(), 1);
    EXPECT_TRUE(same(decoded, "untouched"));
    EXPECT_EQ(ObjectDB::get_object_count(), objects_before);
}

// Data may name any class: classes that may not be made by name, and the classes of published engine
// singletons, are refused before anything is made, so no singleton is ever created or replaced.
TEST_F(MarshallsTest, FullObjectOfASingletonOrVirtualClassIsRefused) {
    ClassDB::register_virtual_class<ProjectSettings>();
    // Each pointer stays null when the singleton already exists, and the cleanup at the end uses
    // that to delete only what this test created. The engine comes first because the add_singleton
    // calls below go through Engine::get_singleton().
    Engine *engine = Engine::get_singleton() ? nullptr : memnew(Engine);
    ProjectSettings *settings = ProjectSettings::get_singleton() ? nullptr : memnew(ProjectSettings);
    // Published under a name that differs from its class. The cases ask for both "Probe" and
    // "MarshalPlainProbe", so the check has to match the published name as well as the class of
    // the published object.
    MarshalPlainProbe *published = memnew(MarshalPlainProbe);
    Engine::get_singleton()->add_singleton(Engine::Singleton("ProjectSettings", ProjectSettings::get_singleton()));
    Engine::get_singleton()->add_singleton(Engine::Singleton("Probe", published));
    // An unchanged object count alone would miss one instance being swapped for another, so the
    // address of the live settings is compared after each case too.
    const ProjectSettings *live_settings = ProjectSettings::get_singleton();

    struct Case {
        const char *class_name;
        const char *last_report;
    };
    // Three of the rows stop at the singleton check, before anything is created. "Script" is no
    // published singleton, so it gets past that check and fails when creation returns no object.
    const Case cases[] = {
        {"ProjectSettings", "Condition \"Engine::is_singleton_class(class_name)\" is true. Returned: ERR_UNAVAILABLE"},
        {"Probe", "Condition \"Engine::is_singleton_class(class_name)\" is true. Returned: ERR_UNAVAILABLE"},
        {"MarshalPlainProbe",
         "Condition \"Engine::is_singleton_class(class_name)\" is true. Returned: ERR_UNAVAILABLE"},
        {"Script", "Condition \"!obj\" is true. Returned: ERR_UNAVAILABLE"},
    };
    const int objects_before = ObjectDB::get_object_count();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.class_name);
        const Bytes bytes = probe_bytes(c.class_name);
        ReportCounter reports;
        Variant decoded = 1;
        EXPECT_EQ(decode_variant(decoded, bytes.data(), (int)bytes.size(), nullptr, true), ERR_UNAVAILABLE);
        ASSERT_GE(reports.count(), 1);
        EXPECT_EQ(reports.last().error, c.last_report);
        EXPECT_TRUE(same(decoded, 1));
        EXPECT_EQ(ObjectDB::get_object_count(), objects_before);
        EXPECT_EQ(ProjectSettings::get_singleton(), live_settings);
    }

    memdelete(published);
    if (settings) {
        memdelete(settings);
    }
    if (engine) {
        memdelete(engine);
    }
}

TEST_F(MarshallsTest, DictionaryKeyThatLostItsEntryIsWrittenAsMarker) {
    Array key;
    (void)key.push_back(1);
    // Array handles share one body, so the dictionary's key and the variable key are the same
    // array. After the second push_back the stored key reads [1, 2] but still sits where the hash
    // of [1] put it, so looking it up fails even though the entry is still listed.
    Dictionary d;
    d[key] = 5;
    (void)key.push_back(2); // the key's hash changes under the dictionary
    ASSERT_EQ(d.getptr(key), nullptr);

    // The count stays 1, so the encoder must still write one pair for the entry it can't look up:
    // the 16-letter marker text as key and Nil as value. Leaving the pair out would make the
    // decoder read the next item as part of the dictionary.
    const Bytes expected = {0x12, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
                            0x10, 0x00, 0x00, 0x00, '[',  'D',  'e',  'l',  'e',  't',  'e',  'd',
                            ' ',  'O',  'b',  'j',  'e',  'c',  't',  ']',  0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(encode(d), expected);
}

// -- Bad input ------------------------------------------------------------------------------------

// A value of every type, nested, so that cutting it anywhere lands in each kind of item.
Variant every_type() {
    Array all;
    for (const LayoutCase &c : layout_cases()) {
        (void)all.push_back(c.value);
    }
    Dictionary d;
    d["all"] = all;
    d[3] = node_path({"x"}, {"y"}, false);
    // The last element is deliberately no byte array: one at the very end would still decode
    // without its padding, while the truncation test expects each shorter length to fail.
    Array outer;
    (void)outer.push_back(d);
    (void)outer.push_back(pool<String>({"tail", "end"}));
    return outer;
}

TEST_F(MarshallsTest, TruncatedBufferFailsAtEveryLength) {
    struct Case {
        const char *name;
        Variant value;
    };
    std::vector<Case> cases;
    for (const LayoutCase &c : layout_cases()) {
        // A byte array may lose its padding and still decode: its own test covers that.
        if (c.value.get_type() != Variant::POOL_BYTE_ARRAY) {
            cases.push_back({c.name, c.value});
        }
    }
    // Runs the same cuts through an Array, a Dictionary and another Array, so a failure deep
    // inside also has to travel back through the containers without handing out a partial result.
    cases.push_back({"every type nested", every_type()});

    const bool printing = _print_line_enabled;
    _print_line_enabled = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = encode(c.value);
        for (int len = 0; len < (int)bytes.size(); len++) {
            SCOPED_TRACE(len);
            // Copied to a buffer of exactly len bytes, so a read past it shows under the sanitizer.
            const Bytes cut(bytes.begin(), bytes.begin() + len);
            ReportCounter reports;
            // Both outputs start with values that the decoder would not produce here. A failed
            // call must leave them alone, so a caller can't mistake a half-read value or a partial
            // length for a result.
            Variant decoded = "untouched";
            int used = -7;
            EXPECT_EQ(decode_variant(decoded, cut.data(), len, &used, true), ERR_INVALID_DATA);
            EXPECT_GE(reports.count(), 1);
            EXPECT_TRUE(same(decoded, "untouched"));
            EXPECT_EQ(used, -7);
        }
    }
    _print_line_enabled = printing;
}

struct HostileCase {
    const char *name;
    Bytes bytes;
    const char *error; // the first report
};

TEST_F(MarshallsTest, HostileCountsFailBeforeAllocating) {
    // The overflow rows use the first count whose size in bytes reaches 2^31: 0x20000000 ints of 4
    // bytes, 0x10000000 Vector2 of 8, 0x08000000 colors of 16. A String of 2^31-1 bytes needs 1
    // byte of padding, and that sum no longer fits in an int. In "String past the end" 5 + 3 bytes
    // are needed and 7 are left. The NodePath with the extra flag would reach 0xFFFFFFFF + 1,
    // which is 0 in 32 bits, so the sum has to be made in 64.
    const HostileCase cases[] = {
        {"String length -1",
         {0x04, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF},
         "Condition \"((int32_t)pad) < 0 || ((int32_t)strlen) < 0 || ((int32_t)strlen) > 0x7fffffff - "
         "((int32_t)pad)\" is true. Returned: ERR_INVALID_DATA"},
        {"String length 2^31-1",
         {0x04, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x7F},
         "Condition \"((int32_t)pad) < 0 || ((int32_t)strlen) < 0 || ((int32_t)strlen) > 0x7fffffff - "
         "((int32_t)pad)\" is true. Returned: ERR_INVALID_DATA"},
        {"String past the end",
         {0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x61, 0x62, 0x63, 0x64, 0x65, 0x00, 0x00},
         "Condition \"strlen < 0 || strlen + pad > len\" is true. Returned: ERR_INVALID_DATA"},
        {"NodePath with 2^31-1 names",
         {0x0F, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
         "Condition \"name_count + subname_count > (uint64_t)len / 4\" is true. Returned: ERR_INVALID_DATA"},
        {"NodePath sub-name count wrapping with the extra flag",
         {0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00},
         "Condition \"name_count + subname_count > (uint64_t)len / 4\" is true. Returned: ERR_INVALID_DATA"},
        {"Dictionary of 2^31-1 entries",
         {0x12, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x00},
         "Condition \"count > len / 8\" is true. Returned: ERR_INVALID_DATA"},
        {"Array of 2^31-1 elements",
         {0x13, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00},
         "Condition \"count > len / 4\" is true. Returned: ERR_INVALID_DATA"},
        {"PoolByteArray count -1",
         {0x14, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF},
         "Condition \"count < 0 || count > len\" is true. Returned: ERR_INVALID_DATA"},
        {"PoolByteArray past the end",
         {0x14, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04},
         "Condition \"count < 0 || count > len\" is true. Returned: ERR_INVALID_DATA"},
        {"PoolIntArray count overflowing",
         {0x15, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20},
         "Condition \"((int32_t)count) < 0 || ((int32_t)4) <= 0 || ((int32_t)count) > 0x7fffffff / ((int32_t)4)\" "
         "is true. Returned: ERR_INVALID_DATA"},
        {"PoolIntArray count negative",
         {0x15, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF},
         "Condition \"((int32_t)count) < 0 || ((int32_t)4) <= 0 || ((int32_t)count) > 0x7fffffff / ((int32_t)4)\" "
         "is true. Returned: ERR_INVALID_DATA"},
        {"PoolRealArray past the end",
         {0x16, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
         "Condition \"count < 0 || count * 4 > len\" is true. Returned: ERR_INVALID_DATA"},
        {"PoolVector2Array count overflowing",
         {0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10},
         "Condition \"((int32_t)count) < 0 || ((int32_t)4 * 2) <= 0 || ((int32_t)count) > 0x7fffffff / "
         "((int32_t)4 * 2)\" is true. Returned: ERR_INVALID_DATA"},
        {"PoolVector3Array past the end",
         {0x19, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, F_1, F_2},
         "Condition \"count < 0 || count * 4 * 3 > len\" is true. Returned: ERR_INVALID_DATA"},
        {"PoolColorArray count overflowing",
         {0x1A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08},
         "Condition \"((int32_t)count) < 0 || ((int32_t)4 * 4) <= 0 || ((int32_t)count) > 0x7fffffff / "
         "((int32_t)4 * 4)\" is true. Returned: ERR_INVALID_DATA"},
        {"PoolStringArray count -1",
         {0x17, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF},
         "Condition \"count < 0 || count > len / 4\" is true. Returned: ERR_INVALID_DATA"},
        {"PoolStringArray of 2^31-1 strings",
         {0x17, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x00},
         "Condition \"count < 0 || count > len / 4\" is true. Returned: ERR_INVALID_DATA"},
    };
    for (const HostileCase &c : cases) {
        SCOPED_TRACE(c.name);
        ReportCounter reports;
        Variant decoded = "untouched";
        EXPECT_EQ(decode_variant(decoded, c.bytes.data(), (int)c.bytes.size()), ERR_INVALID_DATA);
        // One report per case means that the count was rejected before any element was read. The
        // wording of the report then tells which of the decoder's checks caught it.
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), c.error);
        EXPECT_TRUE(same(decoded, "untouched"));
    }

    // Inside a container the element's report is followed by one per level.
    const Bytes nested = {0x13, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
                          0x04, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    // The bytes are an Array of one String whose length is -1. The string reports first and the
    // array adds its own line, so the original cause is the first report and not the last.
    ReportCounter reports;
    Variant decoded;
    EXPECT_EQ(decode_variant(decoded, nested.data(), (int)nested.size()), ERR_INVALID_DATA);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(1), "Condition \"err != OK\" is true. Returned: err");
    EXPECT_EQ(reports.last().message, "Error when trying to decode Variant.");
}

// Nested arrays that each claim the whole rest of the buffer: each level may only allocate for what
// it has read. Allocating for the claims would take about 1.5 GB here, against a 256 KB buffer.
TEST_F(MarshallsTest, NestedClaimsDoNotAllocateAhead) {
    const int levels = 1000;
    // This is 1000 * 8 + 262144 = 270144 bytes. The outermost array has 270136 bytes after its
    // head and claims a quarter of that, 67534 elements. Each claim is the largest that passes the
    // check count > len / 4, so that check alone can't prevent the allocation.
    const int total = levels * 8 + 256 * 1024;
    Bytes bytes;
    for (int level = 0; level < levels; level++) {
        const Bytes head = cat({{0x13, 0x00, 0x00, 0x00}, u32((uint32_t)(total - 8 * (level + 1)) / 4)});
        bytes.insert(bytes.end(), head.begin(), head.end());
    }
    // The first word after the heads has type 0xFF, which is refused. All 1000 arrays are open at
    // that moment, so reserving space for the claims would have all of it in use at once.
    bytes.resize(total, 0xFF); // not a valid header: the innermost element fails

    // The peak only ever grows; a regression shows as a jump far above anything else the tests hold.
    const uint64_t peak_before = Memory::get_mem_max_usage();
    const uint64_t usage_before = Memory::get_mem_usage();
    ReportCounter reports;
    Variant decoded;
    EXPECT_EQ(decode_variant(decoded, bytes.data(), (int)bytes.size()), ERR_INVALID_DATA);
    // One report comes from the bad header and one from each array on the way out.
    EXPECT_EQ(reports.count(), 1 + levels);
    // The peak covers the whole process, so an earlier test may already have pushed it above this
    // limit. In that case it must simply not rise; otherwise the decode may use up to 64 MiB on
    // top of what was in use before.
    EXPECT_LE(Memory::get_mem_max_usage(), MAX(peak_before, usage_before + ((uint64_t)64 << 20)));
    // Requires that the arrays built on the way down are all freed again once the decode has
    // failed.
    EXPECT_EQ(Memory::get_mem_usage(), usage_before);
}

TEST_F(MarshallsTest, NestingStopsPastDepth1024) {
    // chain(n): n Arrays, each the only element of the one before; the innermost is at depth n - 1.
    auto chain = [](int p_arrays) {
        Array top;
        // Handles share their body, so pushing next and then pointing current at it lets the
        // following round fill the array already nested inside. chain(1) is [] and chain(3) is
        // [[[]]].
        Array current = top;
        for (int i = 1; i < p_arrays; i++) {
            Array next;
            (void)current.push_back(next);
            current = next;
        }
        return top;
    };
    // The bytes that chain() should encode to, 8 for each array: the outer ones have count 1 and
    // the innermost has count 0. chain_bytes(3) is 24 bytes long.
    auto chain_bytes = [](int p_arrays) {
        Bytes bytes;
        for (int i = 0; i < p_arrays - 1; i++) {
            const Bytes level = {0x13, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
            bytes.insert(bytes.end(), level.begin(), level.end());
        }
        const Bytes innermost = {0x13, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
        bytes.insert(bytes.end(), innermost.begin(), innermost.end());
        return bytes;
    };

    // Innermost at depth 1024: fine both ways.
    const Bytes deepest = chain_bytes(1025);
    EXPECT_EQ(encode(chain(1025)), deepest);
    Variant decoded;
    ASSERT_EQ(decode_variant(decoded, deepest.data(), (int)deepest.size()), OK);
    EXPECT_TRUE(same(decoded, chain(1025)));

    // Innermost at depth 1025: refused both ways.
    {
        ReportCounter reports;
        int len = 0;
        EXPECT_EQ(encode_variant(chain(1026), nullptr, len), ERR_OUT_OF_MEMORY);
        // The limit is reported first, where the recursion stops, and the levels above it follow.
        // That is why the checks look at the first two reports and not at the last.
        ASSERT_GE(reports.count(), 1);
        EXPECT_EQ(reports.error(0),
                  "Condition \"p_depth > Variant::MAX_RECURSION_DEPTH\" is true. Returned: ERR_OUT_OF_MEMORY");
        EXPECT_EQ(reports.reports()[0].message, "Potential infinite recursion detected. Bailing.");
        EXPECT_EQ(reports.error(1), "Condition \"err\" is true. Returned: err");
    }
    {
        const Bytes too_deep = chain_bytes(1026);
        ReportCounter reports;
        decoded = 1;
        EXPECT_EQ(decode_variant(decoded, too_deep.data(), (int)too_deep.size()), ERR_OUT_OF_MEMORY);
        // The 1026th array is refused at depth 1025. The arrays at depths 0 to 1024 enclose it,
        // 1025 of them, and each adds a report of its own.
        ASSERT_EQ(reports.count(), 1 + 1025); // the limit, then one per level on the way out
        EXPECT_EQ(reports.reports()[0].message, "Variant is too deep. Bailing.");
        EXPECT_TRUE(same(decoded, 1));
    }

    // An Array holding itself ends at the same limit.
    Array loop;
    (void)loop.push_back(loop);
    {
        // The encoder keeps no record of arrays it has visited, as far as the result shows: the
        // depth limit is what ends the recursion here, in the measuring pass, before a buffer is
        // needed.
        ReportCounter reports;
        int len = 0;
        EXPECT_EQ(encode_variant(loop, nullptr, len), ERR_OUT_OF_MEMORY);
    }
    loop.clear(); // breaks the cycle so the body is freed
}

TEST_F(MarshallsTest, EncodingLongerThanAnIntIsRefused) {
    PoolByteArray megabyte;
    ASSERT_EQ(megabyte.resize(1 << 20), OK);
    Array many;
    // Each element takes 8 bytes of header and count and 1048576 of data, so 2049 of them come to
    // 2148548616 bytes, more than the 2147483647 that an int length can hold. Sharing one pool
    // keeps the memory in use near a megabyte.
    for (int i = 0; i < 2049; i++) {
        (void)many.push_back(megabyte); // shared: the size pass only counts
    }
    ReportCounter reports;
    int len = 0;
    // With a null buffer nothing is written, so the total has to be checked while it is being
    // added up. If it wrapped instead, a caller would allocate from a wrong length before the
    // writing pass.
    EXPECT_EQ(encode_variant(many, nullptr, len), ERR_OUT_OF_MEMORY);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "The encoded value would be longer than 2147483647 bytes.");
}

} // namespace
