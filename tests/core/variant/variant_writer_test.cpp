/*
 * Tests the text VariantWriter produces and whether VariantParser reads it back to the same value.
 * Some tests compare exact output through text_of(); others write a value, parse the text and
 * compare the result using same(). expect_round_trip() parses twice, once from a string and once
 * from UTF-8 bytes in a memory file. Exact text and round trips complement each other: a round
 * trip alone would still pass if writer and reader changed their format together. WriterProbe
 * supplies an object with stored, editor-only and script properties, and the fixture registers it
 * with ClassDB before the tests run.
 */
#include "core/variant/variant_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/variant/array.h"
#include "core/object/class_db.h"
#include "core/variant/dictionary.h"
#include "core/io/file_access_memory.h"
#include "core/object/object.h"
#include "core/io/resource.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Properties of every kind the writer chooses from: "level" stored, "note" shown in the editor only,
// and from the class hooks a script variable "score" and a stored property whose name needs escapes.
class WriterProbe : public Reference {
    VXCLASS(WriterProbe, Reference);

public:
    // Five characters: a, quote, b, backslash, c. In object text the quote and the backslash must
    // each gain a backslash, so the key is written as "a\"b\\c".
    static inline const char *odd_name = "a\"b\\c";
    int64_t level = 0;
    int64_t note = 0;
    int64_t score = 0;
    String odd;
    void set_level(int64_t p_level) { level = p_level; }
    int64_t get_level() const { return level; }
    void set_note(int64_t p_note) { note = p_note; }
    int64_t get_note() const { return note; }

protected:
    // Accepts the two names that have no bound setter. Returning false for other names reports
    // them as not handled here; "level" and "note" have setters bound in _bind_methods().
    bool _set(const StringName &p_name, const Variant &p_value) {
        if (p_name == StringName("score")) {
            score = p_value;
            return true;
        }
        if (p_name == StringName(odd_name)) {
            odd = p_value;
            return true;
        }
        return false;
    }
    // Must answer the same names as _set() and _get_property_list(); a name listed but not
    // answered here would leave the writer without a value for it.
    bool _get(const StringName &p_name, Variant &r_value) const {
        if (p_name == StringName("score")) {
            r_value = score;
            return true;
        }
        if (p_name == StringName(odd_name)) {
            r_value = odd;
            return true;
        }
        return false;
    }
    // "score" carries only the script variable flag and no storage flag, so its presence in the
    // written text shows that either flag is enough for the writer.
    void _get_property_list(List<PropertyInfo> *p_list) const {
        p_list->push_back(PropertyInfo(Variant::INT, "score", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_SCRIPT_VARIABLE));
        p_list->push_back(PropertyInfo(Variant::STRING, odd_name, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE));
    }
    // "level" keeps the default usage and is written. "note" is limited to the editor usage, so
    // the writer must leave it out even though it has a working getter.
    static void _bind_methods() {
        ClassDB::bind_method("set_level", &WriterProbe::set_level);
        ClassDB::bind_method("get_level", &WriterProbe::get_level);
        ClassDB::bind_method("set_note", &WriterProbe::set_note);
        ClassDB::bind_method("get_note", &WriterProbe::get_note);
        ClassDB::add_property(get_class_static(), PropertyInfo(Variant::INT, "level"), "set_level", "get_level");
        ClassDB::add_property(get_class_static(),
                              PropertyInfo(Variant::INT, "note", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR),
                              "set_note", "get_note");
    }
};

class VariantWriterTest : public testing::Test {
protected:
    // Runs once, before the first test of this suite. The text of an object names its class, so
    // WriterProbe has to be known to ClassDB by the time that text is parsed.
    static void SetUpTestSuite() { ClassDB::register_class<WriterProbe>(); }
};

std::string narrow(const String &p_string) {
    return std::string(p_string.utf8().get_data());
}

// A failed write is recorded with EXPECT, which does not leave the function, so the caller still
// gets the text written so far and compares it too.
std::string text_of(const Variant &p_value) {
    String text;
    EXPECT_EQ(VariantWriter::write_to_string(p_value, text), OK);
    return narrow(text);
}

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

template <class T> PoolVector<T> pool(std::initializer_list<T> p_values) {
    PoolVector<T> out;
    for (const T &v : p_values) {
        out.push_back(v);
    }
    return out;
}

// Builds p_before + p_char + p_after for a character that a C literal cannot carry, above all
// zero. For ("a", 0, "b"), at is 1, the string grows to 3 slots, slot 1 takes the zero and slot 2
// the terminator, and appending "b" gives a length of 3.
String with_char(const char *p_before, CharType p_char, const char *p_after) {
    String s = p_before;
    const int at = s.length();
    EXPECT_EQ(s.resize(at + 2), OK);
    // ptrw() is asked for only after resize(), as growing the string may move its buffer.
    s.ptrw()[at] = p_char;
    s.ptrw()[at + 1] = 0;
    return s + p_after;
}

// -- Exact output per type ---------------------------------------------------------------------------

TEST_F(VariantWriterTest, ScalarsAndStrings) {
    struct Case {
        Variant value;
        const char *text;
    };
    // A plain string escapes the quote, the backslash and the zero character. The newline stays a
    // real line break in the output, and characters above ASCII go out unescaped: U+00E9 becomes
    // the two UTF-8 bytes C3 A9. Pool strings follow other rules, see PoolArrays.
    const Case cases[] = {
        {Variant(), "null"},
        {true, "true"},
        {false, "false"},
        {0, "0"},
        {(int64_t)std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
        {(int64_t)std::numeric_limits<int64_t>::max(), "9223372036854775807"},
        {"", "\"\""},
        {"a\n\"b\"\\", "\"a\n\\\"b\\\"\\\\\""},
        {"\t\x07\x0b'?", "\"\t\x07\x0b'?\""}, // control characters go through raw
        {String(L"\u00e9\U0001F600"), "\"\xC3\xA9\xF0\x9F\x98\x80\""},
        {with_char("a", 0, "b"), "\"a\\u0000b\""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(text_of(c.value), c.text);
    }
}

// Doubles are written with the fewest digits that read back to the same double; values of up to six
// significant digits keep the classic "%g" text.
TEST_F(VariantWriterTest, Reals) {
    struct Case {
        double value;
        const char *text;
    };
    // A whole number gets ".0" so that it reads back as a real and not as an integer. 1000000.0
    // has one significant digit and takes the "%g" form 1e+06, while 1234567.0 needs seven digits
    // and is written in full. 0.1 + 0.2 needs 17 digits to differ from 0.3. Negative zero loses
    // its sign.
    const Case cases[] = {
        {1.0, "1.0"},
        {0.5, "0.5"},
        {0.0, "0.0"},
        {-0.0, "0.0"},
        {-2.0, "-2.0"},
        {100000.0, "100000.0"},
        {1000000.0, "1e+06"},
        {0.1, "0.1"},
        {1.5e-7, "1.5e-07"},
        {3.14159265, "3.14159265"},
        {1234567.0, "1234567.0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3.0, "0.3333333333333333"},
        {123456789012.0, "123456789012.0"},
        {1e100, "1e+100"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {-1.0e-5, "-1e-05"},
        {0.0001, "0.0001"},
        {123456.5, "123456.5"},
        {kInf, "inf"},
        {-kInf, "inf_neg"},
        {kNaN, "nan"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(text_of(c.value), c.text) << c.value;
    }
}

// Components are floats, so the shortest digits are chosen for single precision: 1.0f / 3.0f gives
// 0.33333334, not the sixteen digits of the double. No ".0" is added, as the type name already
// tells the reader what the numbers are.
TEST_F(VariantWriterTest, MathTypesWriteSinglePrecisionComponents) {
    // Distinct consecutive values make the order visible: the writer goes through elements[0], [1]
    // and [2], and x before y in each, which yields 1 to 6.
    Transform2D m;
    m.elements[0] = Vector2(1, 2);
    m.elements[1] = Vector2(3, 4);
    m.elements[2] = Vector2(5, 6);
    Basis b;
    b.elements[0] = Vector3(1, 2, 3);
    b.elements[1] = Vector3(4, 5, 6);
    b.elements[2] = Vector3(7, 8, 9);
    struct Case {
        Variant value;
        const char *text;
    };
    // Composite types are flattened into one list of numbers. A Transform writes the nine basis
    // numbers first and the origin last, so the origin (10, 11, 12) ends the list.
    const Case cases[] = {
        {Vector2(1, 2), "Vector2( 1, 2 )"},
        {Vector2(0.1f, 0), "Vector2( 0.1, 0 )"},
        {Vector2(1.0f / 3.0f, 1234567.0f), "Vector2( 0.33333334, 1234567 )"},
        {Vector2(std::numeric_limits<float>::infinity(), NAN), "Vector2( inf, nan )"},
        {Rect2(1, 2, 3, 4), "Rect2( 1, 2, 3, 4 )"},
        {Vector3(-1.5f, 1e-10f, 1e10f), "Vector3( -1.5, 1e-10, 1e+10 )"},
        {m, "Transform2D( 1, 2, 3, 4, 5, 6 )"},
        {Plane(1, 2, 3, 4), "Plane( 1, 2, 3, 4 )"},
        {Quat(1, 2, 3, 4), "Quat( 1, 2, 3, 4 )"},
        {AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)), "AABB( 1, 2, 3, 4, 5, 6 )"},
        {b, "Basis( 1, 2, 3, 4, 5, 6, 7, 8, 9 )"},
        {Transform(b, Vector3(10, 11, 12)), "Transform( 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 )"},
        {Color(1, 0.5f, 0, 1), "Color( 1, 0.5, 0, 1 )"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(text_of(c.value), c.text);
    }
}

TEST_F(VariantWriterTest, PathsRidsAndObjects) {
    EXPECT_EQ(text_of(NodePath("a/b:c")), "NodePath(\"a/b:c\")");
    EXPECT_EQ(text_of(NodePath()), "NodePath(\"\")");
    EXPECT_EQ(text_of(RID()), "RID( 0 )");
    // A null object pointer gives the same text as an empty Variant, so the reader cannot tell the
    // two apart.
    EXPECT_EQ(text_of(Variant((Object *)nullptr)), "null");

    // A plain Object is not reference counted, so the test deletes it itself once the text is
    // made. The text of an object ends with a newline, and the "script" property is written even
    // when it is null.
    Object *obj = memnew(Object);
    EXPECT_EQ(text_of(Variant(obj)), "Object(Object,\"script\":null)\n");
    memdelete(obj);
}

TEST_F(VariantWriterTest, ContainersAndSortedKeys) {
    // The opening "[ " and the closing " ]" each bring their own space, so an empty array shows
    // two spaces between the brackets.
    EXPECT_EQ(text_of(Array()), "[  ]");
    Array a;
    (void)a.push_back(1);
    (void)a.push_back("a");
    EXPECT_EQ(text_of(a), "[ 1, \"a\" ]");

    EXPECT_EQ(text_of(Dictionary()), "{\n}");
    Dictionary d;
    // Key 2 goes in before key 1, so the expected text can only come from sorting and not from
    // insertion order.
    d[2] = "b";
    d[1] = "a";
    EXPECT_EQ(text_of(d), "{\n1: \"a\",\n2: \"b\"\n}");

    Dictionary nested;
    nested["k"] = d;
    Array inner;
    (void)inner.push_back(Array());
    nested["a"] = inner;
    // Sorting applies at the outer level too: "a" comes out before "k" although it was added
    // later. Inner containers are written with no indentation.
    EXPECT_EQ(text_of(nested), "{\n\"a\": [ [  ] ],\n\"k\": {\n1: \"a\",\n2: \"b\"\n}\n}");
}

TEST_F(VariantWriterTest, PoolArrays) {
    struct Case {
        Variant value;
        const char *text;
    };
    const Case cases[] = {
        {PoolByteArray(), "PoolByteArray(  )"},
        {pool<uint8_t>({0, 255, 7}), "PoolByteArray( 0, 255, 7 )"},
        {pool<int>({-1, 2147483647}), "PoolIntArray( -1, 2147483647 )"},
        {pool<real_t>({1, 0.5f, 0.1f}), "PoolRealArray( 1, 0.5, 0.1 )"},
        {pool<String>({"a\"b", "\\", "\x07\x0b\n'?"}),
         "PoolStringArray( \"a\\\"b\", \"\\\\\", \"\\u0007\\u000b\\n\\'\\?\" )"},
        {pool<Vector2>({Vector2(1, 2), Vector2(3, 4)}), "PoolVector2Array( 1, 2, 3, 4 )"},
        {pool<Vector3>({Vector3(1, 2, 3)}), "PoolVector3Array( 1, 2, 3 )"},
        {pool<Color>({Color(1, 0, 0, 1)}), "PoolColorArray( 1, 0, 0, 1 )"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(text_of(c.value), c.text);
    }
}

// write_to_string() drops the old content of its target, while write() with append_to_string adds
// to it. A caller that builds a larger text from several values therefore needs the second form.
TEST_F(VariantWriterTest, WriteToStringEmptiesTheTargetFirst) {
    String text = "old";
    ASSERT_EQ(VariantWriter::write_to_string(5, text), OK);
    EXPECT_EQ(text, String("5"));

    String appended = "x = ";
    ASSERT_EQ(VariantWriter::write(5, VariantWriter::append_to_string, &appended), OK);
    EXPECT_EQ(appended, String("x = 5"));
}

// A sink that fails after a number of stores: the writer stops there and returns the failure.
struct FailingSink {
    int allowed; // fragments stored before the failures begin
    int calls = 0;
    String text;
    explicit FailingSink(int p_allowed) : allowed(p_allowed) {}
    // Static because the writer takes a plain function pointer; the sink arrives through the user
    // pointer. The refused call is counted too, but its fragment is not kept.
    static Error store(void *p_ud, const String &p_string) {
        FailingSink *self = static_cast<FailingSink *>(p_ud);
        self->calls++;
        if (self->calls > self->allowed) {
            return ERR_FILE_CANT_WRITE;
        }
        self->text += p_string;
        return OK;
    }
};

TEST_F(VariantWriterTest, AFailedStoreStopsTheWriting) {
    Array a;
    for (int i = 0; i < 10; i++) {
        (void)a.push_back(i);
    }
    // Three fragments are accepted and make up "[ 0, "; the fourth is refused. A count of exactly
    // 4 shows that the writer makes no further call after the failure, not even to close the
    // bracket.
    FailingSink sink(3);
    EXPECT_EQ(VariantWriter::write(a, FailingSink::store, &sink), ERR_FILE_CANT_WRITE);
    EXPECT_EQ(sink.calls, 4);
    EXPECT_EQ(sink.text, String("[ 0, "));
}

// Arrays share their body, so pushing a into itself makes a real cycle and not a copy. The writer
// has to give up by itself and return an error.
TEST_F(VariantWriterTest, AContainerHoldingItselfFailsInsteadOfRecursingForever) {
    Array a;
    (void)a.push_back(1);
    (void)a.push_back(a);
    String text;
    ReportCounter reports;
    EXPECT_EQ(VariantWriter::write_to_string(a, text), ERR_OUT_OF_MEMORY);
    // One report for the whole attempt: the levels that return after the bail-out pass the error
    // on without reporting it again.
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Potential infinite recursion detected. Bailing.");
    a.clear(); // breaks the cycle so the body is freed
}

// -- Round trip: what the writer writes, the reader reads back to the same value ---------------------

// Equality of values with NaN equal to NaN; dictionaries compare their entries whatever their order.
bool same(const Variant &p_a, const Variant &p_b) {
    // Types are compared first, so an integer 1 and a real 1.0 count as different. This is what
    // catches a real written without its ".0".
    if (p_a.get_type() != p_b.get_type()) {
        return false;
    }
    switch (p_a.get_type()) {
    // Elements go through same() again instead of one comparison of the whole arrays, so the rules
    // for NaN and for dictionary order also hold at deeper levels.
    case Variant::ARRAY: {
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
    case Variant::DICTIONARY: {
        const Dictionary a = p_a;
        const Dictionary b = p_b;
        if (a.size() != b.size()) {
            return false;
        }
        // Looking up the keys of one side is enough, because the sizes are already equal and keys
        // are unique: if each key of a is found in b, then b has no room for another. {1: x}
        // against {2: x} passes the size check and fails at the lookup.
        List<Variant> keys;
        a.get_key_list(&keys);
        for (const List<Variant>::Element *E = keys.front(); E; E = E->next()) {
            const Variant *value = b.getptr(E->get());
            if (!value || !same(*a.getptr(E->get()), *value)) {
                return false;
            }
        }
        return true;
    }
    default:
        // hash_compare is used in place of ==, under which NaN would differ from itself and a
        // correct round trip would be taken for a failure.
        return p_a.hash_compare(p_b);
    }
}

// Parses the text from memory. A parse error is recorded along with the text and the parser's
// message, and the value is still returned, so the caller's own comparison runs as well. r_message
// may be null when the caller has no use for the message.
Variant read_back(const String &p_text, std::string *r_message = nullptr) {
    VariantParser::StreamString stream(p_text);
    Variant value;
    String message;
    int line = 1;
    const Error err = VariantParser::parse(&stream, value, message, line);
    EXPECT_EQ(err, OK) << narrow(p_text) << ": " << narrow(message);
    if (r_message) {
        *r_message = narrow(message);
    }
    return value;
}

// The same through a file: the text stored as UTF-8 bytes, read back through a StreamFile.
Variant read_back_from_file(const String &p_text) {
    // Kept in a named variable declared before the file and the stream: the file is given a
    // pointer into this buffer, and locals are destroyed in reverse order, so the bytes outlive
    // both.
    const CharString bytes = p_text.utf8();
    FileAccessMemory file;
    // The length counts bytes, not characters, and leaves out the terminator. The reader has to
    // put characters back together: U+00E9 is one character but two bytes here.
    EXPECT_EQ(file.open_custom(reinterpret_cast<const uint8_t *>(bytes.get_data()), bytes.length()), OK);
    VariantParser::StreamFile stream(&file);
    Variant value;
    String message;
    int line = 1;
    EXPECT_EQ(VariantParser::parse(&stream, value, message, line), OK) << narrow(p_text) << ": " << narrow(message);
    return value;
}

// The two readings can differ, since one stream delivers characters and the other bytes that need
// decoding. The ASSERT leaves only this helper, so a caller carries on with its next value after a
// failed write.
void expect_round_trip(const Variant &p_value) {
    String text;
    ASSERT_EQ(VariantWriter::write_to_string(p_value, text), OK);
    EXPECT_TRUE(same(read_back(text), p_value)) << narrow(text);
    EXPECT_TRUE(same(read_back_from_file(text), p_value)) << narrow(text) << " (from a file)";
}

class RandomValues {
    // The seed is fixed, so the generator gives the same sequence on each run and a failing value
    // can be found again. Adding a draw shifts the values of the draws after it.
    std::mt19937_64 rng{20240521};

public:
    // Any finite double or an infinity or NaN, from random bits.
    double real() {
        // Copying raw bits reaches denormals, huge exponents and NaN patterns, which a uniform
        // distribution over a range would hardly ever give. memcpy is the well-defined way to
        // reinterpret them.
        const uint64_t bits = rng();
        double d;
        memcpy(&d, &bits, sizeof(d));
        return d;
    }
    float single() {
        const uint32_t bits = (uint32_t)rng();
        float f;
        memcpy(&f, &bits, sizeof(f));
        return f;
    }
    int64_t integer() { return (int64_t)rng(); }
    String text() {
        // Every kind of character the writer must escape or pass raw, and some beyond the BMP.
        static const CharType alphabet[] = {'a', 'Z', '0', ' ', '"', '\\', '\'', '?',    '\n',   '\r',    '\t',
                                            7,   8,   11,  12,  1,   0x7F, 0xE9, 0x4E2D, 0xFEFF, 0x1F600, 0};
        String s;
        // Lengths run from 0 to 11, so empty strings turn up too, both as values and as dictionary
        // keys.
        const int len = (int)(rng() % 12);
        for (int i = 0; i < len; i++) {
            // The "- 1" leaves out the final 0 of the table: it has 22 entries and the index runs
            // from 0 to 20. The zero character is tested apart, by means of with_char().
            s += alphabet[rng() % (sizeof(alphabet) / sizeof(alphabet[0]) - 1)];
        }
        return s;
    }
};

TEST_F(VariantWriterTest, RoundTripOfEveryValueType) {
    // elements[1] is left at its default. The other values need many digits or sit near the ends
    // of the float range, where a shortened text is most likely to miss the exact value.
    Transform2D m;
    m.elements[0] = Vector2(0.1f, -2);
    m.elements[2] = Vector2(1e-20f, 3.4e38f);
    Basis b;
    b.elements[1] = Vector3(1.0f / 3.0f, 2.0f / 3.0f, NAN);
    // 1e-45f rounds to the smallest denormal float. 16777217 is 2^24 + 1, which a float cannot
    // hold, so the component is really 16777216.
    Transform t(b, Vector3(-0.0f, 1e-45f, 16777217.0f));
    Dictionary dict;
    dict[1] = "one";
    dict["k"] = Vector2(1, 2);
    dict[Vector3(1, 2, 3)] = Array();
    // A NaN key can only be found again if the dictionary lookup treats NaN as equal to NaN;
    // same() depends on that here.
    dict[kNaN] = kInf;

    // Covers the edges of each type: integer limits, the largest and smallest doubles, both
    // infinities, empty containers and strings with every escape. Negative zero is written as 0.0,
    // so its case passes because same() takes the two zeros as equal. 9007199254740993 is 2^53 + 1
    // and is already rounded to 9007199254740992 in the literal.
    const Variant values[] = {
        Variant(),
        true,
        false,
        0,
        -1,
        (int64_t)std::numeric_limits<int64_t>::min(),
        (int64_t)std::numeric_limits<int64_t>::max(),
        0.1,
        1.0 / 3.0,
        1e-300,
        1e300,
        std::numeric_limits<double>::max(),
        std::numeric_limits<double>::min(),
        std::numeric_limits<double>::denorm_min(),
        -0.0,
        1234567.0,
        9007199254740993.0,
        kInf,
        -kInf,
        kNaN,
        "",
        "plain",
        "quote\" backslash\\ \\\" end",
        "\x07\x08\x0b\x0c\n\r\t'?",
        String(L"\u00e9\u4e2d\U0001F600\ufeff"),
        with_char("", 0, "after a zero"),
        Vector2(0.1f, 1.0f / 3.0f),
        Rect2(1e-30f, -1e30f, 0.2f, 16777216.0f),
        Vector3(std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(), -kInf),
        m,
        Plane(0.6f, 0.8f, 0, -7.25f),
        Quat(0.70710677f, 0, 0, 0.70710677f),
        AABB(Vector3(-1, -2, -3), Vector3(0.3f, 0.3f, 0.3f)),
        b,
        t,
        Color(0.2f, 0.4f, 0.6f, 0.8f),
        NodePath("a/b:c"),
        NodePath("/root/x"),
        NodePath(".."),
        NodePath(),
        dict,
        Array(),
        Dictionary(),
        pool<uint8_t>({0, 1, 255}),
        pool<int>({std::numeric_limits<int>::min(), 0, std::numeric_limits<int>::max()}),
        pool<real_t>({0.1f, -0.0f, std::numeric_limits<float>::infinity(), NAN}),
        pool<String>({"", "a\"b", "\\", String("\x07\x0b\x08\x0c\n\r\t'?") + String(L"\u00e9")}),
        pool<Vector2>({Vector2(0.1f, 0.2f)}),
        pool<Vector3>({Vector3(0.1f, 0.2f, 0.3f), Vector3()}),
        pool<Color>({Color(0.1f, 0.2f, 0.3f, 0.4f)}),
        PoolByteArray(),
        PoolStringArray(),
    };
    for (const Variant &v : values) {
        // Adds the type name to a failure message, as the loop would otherwise not say which entry
        // was being checked.
        SCOPED_TRACE(Variant::get_type_name(v.get_type()).utf8().get_data());
        expect_round_trip(v);
    }
}

TEST_F(VariantWriterTest, RoundTripOfNestedContainers) {
    Array leaf;
    (void)leaf.push_back(PoolVector2Array(pool<Vector2>({Vector2(1, 2)})));
    (void)leaf.push_back(Dictionary());
    (void)leaf.push_back(0.1);
    // Mixes key types in one dictionary: a string, an array and a color. The writer has to sort
    // them together, and the reader has to accept a bracketed list or a constructor where a key is
    // expected.
    Dictionary mid;
    mid["leaf"] = leaf;
    Array key; // keys match by content for arrays, by identity for dictionaries: no dictionary in it
    (void)key.push_back(0.1);
    (void)key.push_back("k");
    mid[key] = "an array as a key";
    mid[Color(1, 0, 0, 1)] = NodePath("x");
    Array top;
    (void)top.push_back(mid);
    (void)top.push_back(leaf);
    (void)top.push_back(Array());
    // leaf appears both inside mid and directly in top. That is sharing and not a cycle, so the
    // writer must write it out twice without an error.
    expect_round_trip(top);

    // The deepest chain the reader takes.
    Variant chain = 1;
    // Wraps the integer 1 in one more array per pass; a limit of 2 would give [ [ 1 ] ]. The
    // writer's own recursion limit must not be lower than this depth, or the write would fail
    // before anything is read.
    for (int i = 0; i < VariantParser::MAX_DEPTH; i++) {
        Array a;
        (void)a.push_back(chain);
        chain = a;
    }
    expect_round_trip(chain);
}

TEST_F(VariantWriterTest, RoundTripOfRandomValues) {
    RandomValues random;
    // Each row is written as one text, so a value whose text ends wrongly also upsets the values
    // after it. The ASSERTs stop at the first bad row and print its text.
    for (int i = 0; i < 4000; i++) {
        Array row;
        (void)row.push_back(random.real());
        (void)row.push_back(random.integer());
        (void)row.push_back(random.text());
        (void)row.push_back(Vector2(random.single(), random.single()));
        (void)row.push_back(Color(random.single(), random.single(), random.single(), random.single()));
        (void)row.push_back(pool<real_t>({random.single(), random.single()}));
        (void)row.push_back(pool<String>({random.text(), random.text()}));
        // One string key and one integer key cannot collide, so the dictionary has two entries in
        // each row.
        Dictionary d;
        d[random.text()] = random.real();
        d[random.integer()] = random.text();
        (void)row.push_back(d);
        String text;
        ASSERT_EQ(VariantWriter::write_to_string(row, text), OK);
        const Variant back = read_back(text);
        ASSERT_TRUE(same(back, row)) << narrow(text);
        ASSERT_TRUE(same(read_back_from_file(text), row)) << narrow(text);
    }
}

// Dictionary keys come back in the written, sorted order.
TEST_F(VariantWriterTest, RoundTripSortsDictionaryKeys) {
    Dictionary d;
    d["b"] = 1;
    d["a"] = 2;
    String text;
    ASSERT_EQ(VariantWriter::write_to_string(d, text), OK);
    // same() ignores the order of entries, so this test looks at the key list itself. "b" was
    // added first, yet "a" has to come back first.
    const Dictionary back = read_back(text);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(String(back.keys()[0]), String("a"));
}

TEST_F(VariantWriterTest, ObjectsRoundTripByClass) {
    Object *obj = memnew(Object);
    String text;
    ASSERT_EQ(VariantWriter::write_to_string(Variant(obj), text), OK);
    // The original is gone before the text is parsed, so what comes back can only be a new object
    // built from the class name.
    memdelete(obj);
    const Variant back = read_back(text);
    Object *copy = back;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->get_class(), String("Object"));
    // A Variant does not own a plain Object, so the copy made by the parser has to be deleted by
    // hand.
    memdelete(copy);
}

TEST_F(VariantWriterTest, ObjectsWriteStoredAndScriptPropertiesAndReadBack) {
    Ref<WriterProbe> probe;
    probe.instance();
    probe->level = 7;
    probe->note = 9; // editor only: not written
    probe->score = -4;
    probe->odd = "x";
    const std::string text = text_of(Variant(probe.ptr()));
    // Bound properties come first, then the ones from _get_property_list(), and "script" last.
    // "note" is missing, and the odd name appears in its escaped form.
    EXPECT_EQ(text, "Object(WriterProbe,\"level\":7,\"score\":-4,\"a\\\"b\\\\c\":\"x\",\"script\":null)\n");

    const Variant back = read_back(String::utf8(text.c_str()));
    // The copy is reference counted, so nothing is deleted by hand; back stays in scope for as
    // long as the raw pointer is used.
    WriterProbe *copy = Object::cast_to<WriterProbe>((Object *)back);
    ASSERT_NE(copy, nullptr);
    // A different address proves that the reader made its own instance, so the checks below do not
    // just look at probe again.
    EXPECT_NE(copy, probe.ptr());
    EXPECT_EQ(copy->level, 7);
    // The original held 9. The copy keeps the default 0 because the value never reached the text.
    EXPECT_EQ(copy->note, 0);
    EXPECT_EQ(copy->score, -4);
    EXPECT_EQ(copy->odd, String("x"));
}

// The caller's hook writes its own reference form; without text from it a resource is written field
// by field, as a path reference would need a loader to read back.
TEST_F(VariantWriterTest, ResourcesAskTheHookFirst) {
    Ref<Resource> resource;
    resource.instance();
    struct Hook {
        // The user pointer carries a counter, so the test can tell how often the writer asked,
        // apart from what it was told.
        static String sub_resource(void *p_ud, const Ref<Resource> &p_resource) {
            *static_cast<int *>(p_ud) += 1;
            return p_resource.is_valid() ? "SubResource( 1 )" : "";
        }
        static String nothing(void *p_ud, const Ref<Resource> &) {
            *static_cast<int *>(p_ud) += 1;
            return String();
        }
    };
    // Inside an array, so the hook must be passed down through the containers and not only tried
    // on the top value.
    Array a;
    (void)a.push_back(Variant(resource.ptr()));
    int asked = 0;
    String text;
    ASSERT_EQ(VariantWriter::write_to_string(a, text, Hook::sub_resource, &asked), OK);
    EXPECT_EQ(narrow(text), "[ SubResource( 1 ) ]");
    EXPECT_EQ(asked, 1);

    asked = 0;
    ASSERT_EQ(VariantWriter::write_to_string(Variant(resource.ptr()), text, Hook::nothing, &asked), OK);
    EXPECT_EQ(asked, 1);
    // rfind() with start position 0 can match only at the beginning, so this is a "starts with"
    // test. The property list that follows is left open.
    EXPECT_EQ(narrow(text).rfind("Object(Resource,", 0), 0u) << narrow(text);
    const Variant back = read_back(text);
    EXPECT_TRUE(Object::cast_to<Resource>((Object *)back) != nullptr);

    // Plain objects never reach the hook.
    asked = 0;
    // The hook would return "SubResource( 1 )" if it were asked, so a count of 0 shows that the
    // check for a resource comes before the call.
    Object *plain = memnew(Object);
    ASSERT_EQ(VariantWriter::write_to_string(Variant(plain), text, Hook::sub_resource, &asked), OK);
    EXPECT_EQ(asked, 0);
    memdelete(plain);
}

// An RID names a record of this run only: its text keeps the id and the surrounding text stays
// readable.
TEST_F(VariantWriterTest, RidsWriteTheirIdAndKeepContainersReadable) {
    Array a;
    (void)a.push_back(RID());
    (void)a.push_back(2);
    String text;
    ASSERT_EQ(VariantWriter::write_to_string(a, text), OK);
    EXPECT_EQ(text, String("[ RID( 0 ), 2 ]"));
    const Array back = read_back(text);
    ASSERT_EQ(back.size(), 2);
    // The RID is not restored as a handle; the check only asks for something that converts to 0.
    // The 2 after it shows that the reader consumed the whole "RID( 0 )" and went on at the right
    // place.
    EXPECT_EQ((int)back[0], 0);
    EXPECT_EQ((int)back[1], 2);
}

} // namespace
