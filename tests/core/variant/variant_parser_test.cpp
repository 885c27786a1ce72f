/*
 * Checks the reader and writer of Variant text layer by layer: character streams, tokens, single
 * values, number lists, tags, and the line reader that yields tags and assignments in turn. Text
 * enters through a StreamString, whose characters are taken as they are, or through MemoryFile,
 * whose bytes are decoded as UTF-8. Small helpers run one call and return the error code, the
 * result and the message together, so that most tests are a table of inputs and a loop. Failure
 * cases start from a known value to show that it is left alone. Tests that make objects compare
 * the ObjectDB count before and after, so an object left over by a failed parse shows up.
 */
#include "core/variant/variant_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/variant/array.h"
#include "core/object/class_db.h"
#include "core/variant/dictionary.h"
#include "core/config/engine.h"
#include "core/io/file_access_memory.h"
#include "core/io/resource.h"
#include "core/object/object.h"
#include "core/config/project_settings.h"
#include "core/object/reference.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A counted class with the properties "level" (an int) and "child" (any value), set by name from
// Object( ... ) text.
class ParserProbe : public Reference {
    VXCLASS(ParserProbe, Reference);

protected:
    // Each property names its setter and getter as strings, so the methods are bound under those
    // names first.
    static void _bind_methods() {
        ClassDB::bind_method("set_level", &ParserProbe::set_level);
        ClassDB::bind_method("get_level", &ParserProbe::get_level);
        ClassDB::bind_method("set_child", &ParserProbe::set_child);
        ClassDB::bind_method("get_child", &ParserProbe::get_child);
        ClassDB::add_property(get_class_static(), PropertyInfo(Variant::INT, "level"), "set_level", "get_level");
        // NIL as the declared type means no fixed type, so the same property takes a number or a
        // nested object.
        ClassDB::add_property(get_class_static(), PropertyInfo(Variant::NIL, "child"), "set_child", "get_child");
    }

public:
    // Public, so that tests can read what the parser stored without going through the property
    // system they are checking.
    int64_t level = 0;
    Variant child;
    void set_level(int64_t p_level) { level = p_level; }
    int64_t get_level() const { return level; }
    void set_child(const Variant &p_child) { child = p_child; }
    Variant get_child() const { return child; }
};

class VariantParserTest : public testing::Test {
protected:
    // Runs once before the first test of the suite. Object(ParserProbe, ...) can only be made by
    // name after this registration.
    static void SetUpTestSuite() { ClassDB::register_class<ParserProbe>(); }
};

typedef VariantParser VP;

// A file in memory over the bytes of p_bytes, read through a StreamFile.
class MemoryFile {
    // An own copy, because callers pass temporaries and the file is opened over this buffer. It is
    // declared first, so it is destroyed after the file and the stream.
    std::string bytes;
    FileAccessMemory file;

public:
    VP::StreamFile stream;

    // The stream points at the file inside this same object, so the object has to stay in place
    // for as long as the stream is read.
    explicit MemoryFile(const std::string &p_bytes) : bytes(p_bytes) {
        // An ASSERT macro returns from the function and cannot be used in a constructor, so this
        // is an EXPECT.
        EXPECT_EQ(file.open_custom(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()), OK);
        stream.f = &file;
    }
};

// Gives UTF-8, so U+00E9 becomes the bytes C3 A9 in comparisons. The result ends at the first zero
// character, if there is one.
std::string narrow(const String &p_string) {
    return std::string(p_string.utf8().get_data());
}

// What one parse gave: the code, the value, the message and the line reached (counting from 1).
struct Outcome {
    Error error = OK;
    Variant value;
    std::string message;
    // Handed to the parser as the starting line, so it must be 1 before the call.
    int line = 1;
};

// p_initial is in place before the parse. A test that passes 7 and still finds 7 after an error
// knows that the parser did not assign a partial value.
Outcome parse_text(const String &p_text, const Variant &p_initial = Variant()) {
    VP::StreamString stream(p_text);
    Outcome out;
    out.value = p_initial;
    String message;
    out.error = VP::parse(&stream, out.value, message, out.line);
    out.message = narrow(message);
    return out;
}

// Copies element by element with no decoding, so a test sees exactly what the String holds. A code
// such as U+1F600 compares equal only where it takes up a single element.
std::u32string to_u32(const String &p_string) {
    std::u32string out;
    for (int i = 0; i < p_string.length(); i++) {
        out.push_back((char32_t)p_string[i]);
    }
    return out;
}

// Reads tokens until the end or the first error. r_line runs on from the caller's value, and
// r_message, when given, receives the last message.
std::vector<VP::TokenType> token_types(VP::Stream *p_stream, int &r_line, std::string *r_message = nullptr) {
    std::vector<VP::TokenType> types;
    String message;
    // The bound keeps a tokenizer that never reaches the end from hanging the test; the list then
    // comes out too long and the comparison fails.
    for (int guard = 0; guard < 64; guard++) {
        VP::Token token;
        const Error err = VP::get_token(p_stream, token, r_line, message);
        // Stored before the check, so the list also holds the closing TK_EOF or the token of the
        // failed read. Expected lists must include it.
        types.push_back(token.type);
        if (err != OK || token.type == VP::TK_EOF) {
            break;
        }
    }
    if (r_message) {
        *r_message = narrow(message);
    }
    return types;
}

// Reads the first token only. The result code is dropped, so callers check the token's type, and
// whatever follows in the text goes unread.
VP::Token one_token(const String &p_text) {
    VP::StreamString stream(p_text);
    VP::Token token;
    int line = 1;
    String message;
    (void)VP::get_token(&stream, token, line, message);
    return token;
}

// -- Streams -----------------------------------------------------------------------------------------

TEST_F(VariantParserTest, StreamStringReportsTheEndOnlyAfterReadingPastIt) {
    VP::StreamString stream("ab");
    EXPECT_EQ(stream.get_char(), 'a');
    EXPECT_EQ(stream.get_char(), 'b');
    // Taking the last character does not set the end; only a read that finds nothing does. Several
    // error cases further down depend on this difference.
    EXPECT_FALSE(stream.is_eof());
    EXPECT_EQ(stream.get_char(), 0);
    EXPECT_TRUE(stream.is_eof());
    // Reading on past the end stays harmless and keeps giving 0.
    EXPECT_EQ(stream.get_char(), 0);
    EXPECT_FALSE(stream.is_utf8());

    VP::StreamString empty("");
    EXPECT_EQ(empty.get_char(), 0);
    EXPECT_TRUE(empty.is_eof());
}

TEST_F(VariantParserTest, StreamFileZeroExtendsBytes) {
    // Both bytes are above 0x7F. Widened through a signed char, 0xFF would come back as -1 instead
    // of 255.
    MemoryFile file("\xE9\xFF");
    EXPECT_TRUE(file.stream.is_utf8());
    EXPECT_EQ(file.stream.get_char(), 0xE9);
    EXPECT_EQ(file.stream.get_char(), 0xFF);
    EXPECT_FALSE(file.stream.is_eof());
    EXPECT_EQ(file.stream.get_char(), 0);
    EXPECT_TRUE(file.stream.is_eof());

    // A stream with no file attached counts as being at its end.
    VP::StreamFile no_file;
    EXPECT_TRUE(no_file.is_eof());
}

// -- Tokenizer ---------------------------------------------------------------------------------------

TEST_F(VariantParserTest, BlanksAndCommentsEndInEofCountingLines) {
    struct Case {
        const char *text;
        int lines; // line feeds consumed
    };
    const Case cases[] = {
        {"", 0},
        {"   \t\r  ", 0},
        {" \n ; a comment\n\n", 3},
        {"; a comment without a final line feed", 0},
        {"\n; one\n; two", 2},
    };
    // Blanks and comments yield no token of their own, so the only token is the end. With three
    // line feeds the count goes from 1 to 4, and a comment cut off by the end of input adds none.
    for (const Case &c : cases) {
        VP::StreamString stream(c.text);
        int line = 1;
        EXPECT_EQ(token_types(&stream, line), std::vector<VP::TokenType>{VP::TK_EOF}) << c.text;
        EXPECT_EQ(line, 1 + c.lines) << c.text;
    }
}

// Nothing separates the characters, so each must end its own token without swallowing the next.
TEST_F(VariantParserTest, PunctuationTokens) {
    VP::StreamString stream("{}[]():,.=");
    int line = 1;
    const std::vector<VP::TokenType> expected = {VP::TK_BRACE_OPEN,    VP::TK_BRACE_CLOSE, VP::TK_BRACKET_OPEN,
                                                 VP::TK_BRACKET_CLOSE, VP::TK_PAREN_OPEN,  VP::TK_PAREN_CLOSE,
                                                 VP::TK_COLON,         VP::TK_COMMA,       VP::TK_PERIOD,
                                                 VP::TK_EQUAL,         VP::TK_EOF};
    EXPECT_EQ(token_types(&stream, line), expected);
}

// The expected names are indexed by the enum value, so the order is checked too. These names
// appear in messages such as "Expected value, got ','.", and a type added before TK_MAX leaves a
// null entry here until its name is filled in.
TEST_F(VariantParserTest, DisplayNamesOfTokenTypes) {
    const char *expected[VP::TK_MAX] = {"'{'",    "'}'",   "'['", "']'", "'('", "')'", "identifier", "string",
                                        "number", "color", "':'", "','", "'.'", "'='", "EOF",        "ERROR"};
    for (int i = 0; i < VP::TK_MAX; i++) {
        EXPECT_STREQ(VP::tk_name[i], expected[i]);
    }
}

// A point or an "e" makes the number REAL even when its value is whole: "12" is INT, "12.0" and
// "1e3" are REAL. Missing digits are accepted: "-" alone is the integer 0, "1." is 1 and "2e" is
// 2.
TEST_F(VariantParserTest, NumbersIntegersAndReals) {
    struct Case {
        const char *text;
        Variant::Type type;
        double value;
    };
    const Case cases[] = {
        {"12", Variant::INT, 12},     {"12.0", Variant::REAL, 12}, {"-0", Variant::INT, 0},
        {"1e3", Variant::REAL, 1000}, {"-", Variant::INT, 0},      {"1.", Variant::REAL, 1},
        {"-.5", Variant::REAL, -0.5}, {"2e", Variant::REAL, 2},    {"1.5e-3", Variant::REAL, 0.0015},
    };
    for (const Case &c : cases) {
        const VP::Token token = one_token(c.text);
        EXPECT_EQ(token.type, VP::TK_NUMBER) << c.text;
        // The type is checked on its own, because the comparison as double below cannot tell 12
        // from 12.0.
        ASSERT_EQ(token.value.get_type(), c.type) << c.text;
        EXPECT_EQ((double)token.value, c.value) << c.text;
    }
    // Kept out of the table because a double cannot tell this value from its neighbours. Its
    // magnitude is one more than the largest int64_t, so it cannot be read as a positive integer
    // and then negated.
    EXPECT_EQ((int64_t)one_token("-9223372036854775808").value, std::numeric_limits<int64_t>::min());
}

TEST_F(VariantParserTest, RealsAreReadCorrectlyRounded) {
    // The writer's shortest forms only come back when every digit counts, down to the last bit.
    const double cases[] = {0.1,
                            0.30000000000000004,
                            2.2250738585072014e-308,
                            1.7976931348623157e308,
                            4.9406564584124654e-324,
                            123456789.12345679,
                            9007199254740993.0};
    for (double d : cases) {
        char text[64];
        // Seventeen significant digits are enough to identify any double. Large exponents are
        // printed with a plus sign, as in "e+308", so that form is covered as well.
        snprintf(text, sizeof(text), "%.17g", d);
        // A whole value prints without a point: 9007199254740993.0 is stored as 9007199254740992
        // and printed that way. It would be read as INT, so ".0" is added to keep it REAL.
        if (!strchr(text, '.') && !strchr(text, 'e')) {
            strcat(text, ".0");
        }
        const VP::Token token = one_token(text);
        ASSERT_EQ(token.value.get_type(), Variant::REAL) << text;
        EXPECT_EQ((double)token.value, d) << text;
    }
    // Out-of-range exponents are not errors: too large gives infinity with the sign kept, too
    // small gives zero.
    EXPECT_EQ((double)one_token("1e999").value, std::numeric_limits<double>::infinity());
    EXPECT_EQ((double)one_token("-1e999").value, -std::numeric_limits<double>::infinity());
    EXPECT_EQ((double)one_token("1e-999").value, 0.0);
}

// Only a lower-case "e" starts an exponent, so "1E5" is the number 1 and the identifier E5. A
// second sign ends the number, so "1e+-5" is two numbers. An identifier may contain digits and
// underscores, and a single underscore is one.
TEST_F(VariantParserTest, NumberEndsWhereTheGrammarSays) {
    struct Case {
        const char *text;
        std::vector<VP::TokenType> types;
    };
    const Case cases[] = {
        {"1E5", {VP::TK_NUMBER, VP::TK_IDENTIFIER, VP::TK_EOF}},
        {"1e+-5", {VP::TK_NUMBER, VP::TK_NUMBER, VP::TK_EOF}},
        {"1abc", {VP::TK_NUMBER, VP::TK_IDENTIFIER, VP::TK_EOF}},
        {"abc_1 _", {VP::TK_IDENTIFIER, VP::TK_IDENTIFIER, VP::TK_EOF}},
    };
    for (const Case &c : cases) {
        VP::StreamString stream(c.text);
        int line = 1;
        EXPECT_EQ(token_types(&stream, line), c.types) << c.text;
    }
    // Reads the same text again for its values. "1e+" has no exponent digits and counts as 1, and
    // the "-" that ended it must not be lost, since it starts the next number, -5.
    VP::StreamString stream("1e+-5");
    VP::Token token;
    int line = 1;
    String message;
    (void)VP::get_token(&stream, token, line, message);
    EXPECT_EQ((double)token.value, 1.0);
    (void)VP::get_token(&stream, token, line, message);
    EXPECT_EQ((int64_t)token.value, -5);

    EXPECT_EQ(String(one_token("abc_1").value), "abc_1");
}

TEST_F(VariantParserTest, ColourLiteralsIncludingOneAtTheEndOfInput) {
    // With the blank, a following character ends the colour; without it, the end of input does.
    // Both must give the same colour.
    for (const char *text : {"#ff8000 ", "#ff8000"}) {
        const VP::Token token = one_token(text);
        EXPECT_EQ(token.type, VP::TK_COLOR) << text;
        const Color color = token.value;
        EXPECT_EQ(color, Color::html("#ff8000")) << text;
    }
    // The character that ends a colour belongs to the next token, so the bracket must still
    // arrive.
    VP::StreamString stream("#ff8000]");
    int line = 1;
    EXPECT_EQ(token_types(&stream, line), (std::vector<VP::TokenType>{VP::TK_COLOR, VP::TK_BRACKET_CLOSE, VP::TK_EOF}));
}

TEST_F(VariantParserTest, StringEscapes) {
    struct Case {
        String text;
        std::u32string expected;
    };
    const Case cases[] = {
        {"\"a\\u00e9b\"", U"a\u00e9b"},
        {"\"\\u4E2d\"", U"\u4e2d"},
        {"\"\\b\\t\\n\\f\\r\"", U"\b\t\n\f\r"},
        {"\"\\\"\\\\\\'\\a\\?\"", U"\"\\'a?"},
        {"\"\"", U""},
    };
    for (const Case &c : cases) {
        const VP::Token token = one_token(c.text);
        ASSERT_EQ(token.type, VP::TK_STRING) << narrow(c.text);
        const String s = token.value;
        EXPECT_EQ(to_u32(s), c.expected) << narrow(c.text);
    }
}

// The last two cases differ in what stops the hex digits. A closing quote in place of the third
// digit is a malformed constant, while running out of input there is an unterminated string. A
// leading "+" does not start a number.
TEST_F(VariantParserTest, TokenizerErrors) {
    struct Case {
        const char *text;
        const char *message;
    };
    const Case cases[] = {
        {"+1", "Unexpected character."},
        {"!", "Unexpected character."},
        {"\"abc", "Unterminated String"},
        {"\"abc\\", "Unterminated String"},
        {"\"\\u00zz\"", "Malformed hex constant in string"},
        {"\"\\u12\"", "Malformed hex constant in string"},
        {"\"\\u12", "Unterminated String"},
    };
    for (const Case &c : cases) {
        VP::StreamString stream(c.text);
        VP::Token token;
        int line = 1;
        String message;
        EXPECT_EQ(VP::get_token(&stream, token, line, message), ERR_PARSE_ERROR) << c.text;
        EXPECT_EQ(token.type, VP::TK_ERROR) << c.text;
        EXPECT_EQ(narrow(message), c.message) << c.text;
    }
}

TEST_F(VariantParserTest, LineFeedsInsideStringsAreCounted) {
    // The second line feed follows a backslash. It is kept in the text like the first and counted
    // like it, so the line goes from 1 to 3.
    VP::StreamString stream("\"a\nb\\\nc\" x");
    int line = 1;
    VP::Token token;
    String message;
    ASSERT_EQ(VP::get_token(&stream, token, line, message), OK);
    EXPECT_EQ(String(token.value), String("a\nb\nc"));
    EXPECT_EQ(line, 3);
}

// A file's bytes are UTF-8: the text is decoded before escapes are applied, so an escape above U+007F
// keeps its full code.
TEST_F(VariantParserTest, FileStringsDecodeUtf8ThenEscapes) {
    struct Case {
        std::string bytes;
        std::u32string expected;
    };
    // Worked example: F0 9F 98 80 carries the bits 0, 1F, 18 and 0, which join to 0x1F000 + 0x600
    // = U+1F600, one character. When the bytes are not valid UTF-8 the string is still accepted,
    // with one character for each byte.
    const Case cases[] = {
        {"\"\xC3\xA9\"", U"\u00e9"},
        {"\"\\u4e2d\\u00e9\xC3\xA9\"", U"\u4e2d\u00e9\u00e9"},
        {"\"\xF0\x9F\x98\x80\\\"\"", U"\U0001F600\""},
        {"\"\xEF\xBB\xBFx\"", U"\ufeffx"},           // a byte-order mark inside quotes is text
        {"\"\xC3(\"", U"\u00c3("},                   // not UTF-8: the bytes as Latin-1
        {"\"\xC0\x80\"", U"\u00c0\u0080"},           // an overlong form is refused the same way
        {"\"\xED\xA0\x80\"", U"\u00ed\u00a0\u0080"}, // so is a surrogate
    };
    for (const Case &c : cases) {
        MemoryFile file(c.bytes);
        VP::Token token;
        int line = 1;
        String message;
        ASSERT_EQ(VP::get_token(&file.stream, token, line, message), OK) << c.bytes;
        const String s = token.value;
        EXPECT_EQ(to_u32(s), c.expected) << c.bytes;
    }

    // The same two bytes in a String are two characters and stay so.
    String two;
    // Added one character at a time, so that no conversion from a byte string can join the two.
    two += (CharType)'"';
    two += (CharType)0xC3;
    two += (CharType)0xA9;
    two += (CharType)'"';
    EXPECT_EQ(String(one_token(two).value).length(), 2);
}

// -- Values --------------------------------------------------------------------------------------------

TEST_F(VariantParserTest, LiteralsAndConstructors) {
    struct Case {
        const char *text;
        Variant expected;
    };
    // The numbers fill elements in the order they are written, two to a vector: elements[0] gets 1
    // and 2, elements[1] gets 3 and 4, elements[2] gets 5 and 6.
    Transform2D m32;
    m32.elements[0] = Vector2(1, 2);
    m32.elements[1] = Vector2(3, 4);
    m32.elements[2] = Vector2(5, 6);
    // A Basis takes its nine numbers elements[0] first, then elements[1] and elements[2]. A
    // Transform takes the same nine and then three for the origin, here 10, 11 and 12.
    Basis basis;
    basis.elements[0] = Vector3(1, 2, 3);
    basis.elements[1] = Vector3(4, 5, 6);
    basis.elements[2] = Vector3(7, 8, 9);
    Transform xform(basis, Vector3(10, 11, 12));
    // Matrix32, Rect3 and Matrix3 are second names for Transform2D, AABB and Basis. RID( ... )
    // gives back the plain number, and its type follows the way it is written: 5 is an integer and
    // 2.5 a real.
    const Case cases[] = {
        {"true", true},
        {"false", false},
        {"null", Variant()},
        {"nil", Variant()},
        {"inf", std::numeric_limits<double>::infinity()},
        {"inf_neg", -std::numeric_limits<double>::infinity()},
        {"\"text\"", "text"},
        {"-7", -7},
        {"Vector2( 1, 2 )", Vector2(1, 2)},
        {"Rect2( 1, 2, 3, 4 )", Rect2(1, 2, 3, 4)},
        {"Vector3( 1, 2.5, -3 )", Vector3(1, 2.5, -3)},
        {"Transform2D( 1, 2, 3, 4, 5, 6 )", m32},
        {"Matrix32( 1, 2, 3, 4, 5, 6 )", m32},
        {"Plane( 1, 2, 3, 4 )", Plane(1, 2, 3, 4)},
        {"Quat( 1, 2, 3, 4 )", Quat(1, 2, 3, 4)},
        {"AABB( 1, 2, 3, 4, 5, 6 )", AABB(Vector3(1, 2, 3), Vector3(4, 5, 6))},
        {"Rect3( 1, 2, 3, 4, 5, 6 )", AABB(Vector3(1, 2, 3), Vector3(4, 5, 6))},
        {"Basis( 1, 2, 3, 4, 5, 6, 7, 8, 9 )", basis},
        {"Matrix3( 1, 2, 3, 4, 5, 6, 7, 8, 9 )", basis},
        {"Transform( 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 )", xform},
        {"Color( 1, 0, 0, 1 )", Color(1, 0, 0, 1)},
        {"NodePath(\"a/b:c\")", NodePath("a/b:c")},
        {"RID( 5 )", 5},
        {"RID( 2.5 )", 2.5},
    };
    for (const Case &c : cases) {
        const Outcome out = parse_text(c.text);
        ASSERT_EQ(out.error, OK) << c.text << ": " << out.message;
        // Checked apart from equality, which could hold between an integer and a real of the same
        // value.
        EXPECT_EQ(out.value.get_type(), c.expected.get_type()) << c.text;
        EXPECT_TRUE(out.value == c.expected) << c.text;
    }

    // Tested outside the table because nan is not equal to itself. The words inf and nan are
    // accepted as arguments as well as on their own.
    const Outcome extremes = parse_text("Vector2( inf, nan )");
    ASSERT_EQ(extremes.error, OK);
    const Vector2 v = extremes.value;
    EXPECT_EQ(v.x, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(v.y));
    EXPECT_TRUE(std::isnan((double)parse_text("nan").value));
}

TEST_F(VariantParserTest, PoolArrays) {
    // Numbers are grouped by element and an incomplete group at the end is dropped without an
    // error: 3 numbers make one Vector2 and the third is ignored.
    const Outcome vec2 = parse_text("PoolVector2Array( 1, 2, 3 )");
    ASSERT_EQ(vec2.error, OK);
    const PoolVector2Array v2 = vec2.value;
    ASSERT_EQ(v2.size(), 1);
    EXPECT_EQ(v2[0], Vector2(1, 2));

    // Values are cut to a byte, not clamped: 256 wraps to 0, -1 to 255, and 1.9 loses its
    // fraction.
    const Outcome bytes = parse_text("PoolByteArray( 256, -1, 1.9 )");
    ASSERT_EQ(bytes.error, OK);
    const PoolByteArray b = bytes.value;
    ASSERT_EQ(b.size(), 3);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1], 255);
    EXPECT_EQ(b[2], 1);

    // An empty list is valid and still gives the typed array, not an empty value.
    const Outcome ints = parse_text("PoolIntArray( )");
    ASSERT_EQ(ints.error, OK);
    EXPECT_EQ(ints.value.get_type(), Variant::POOL_INT_ARRAY);
    EXPECT_EQ(PoolIntArray(ints.value).size(), 0);

    // 4294967297 is 2^32 + 1, which leaves 1 in the low 32 bits. Passing through a float would
    // round it to 2^32 and leave 0, so the test also shows that integers keep their precision.
    const Outcome big = parse_text("IntArray( 4294967297, -2 )");
    ASSERT_EQ(big.error, OK);
    const PoolIntArray i = big.value;
    ASSERT_EQ(i.size(), 2);
    EXPECT_EQ(i[0], 1); // the low 32 bits
    EXPECT_EQ(i[1], -2);

    // String lists accept a trailing comma, which number lists refuse: "(1,)" is an error in
    // FloatLists.
    const Outcome strings = parse_text("PoolStringArray( \"a\", )");
    ASSERT_EQ(strings.error, OK);
    const PoolStringArray s = strings.value;
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0], String("a"));
    EXPECT_EQ(PoolStringArray(parse_text("PackedStringArray()").value).size(), 0);

    // Four numbers make a colour, so the second one starts at the fifth number.
    const Outcome colors = parse_text("ColorArray( 1, 0, 0, 1, 0, 1, 0, 1 )");
    ASSERT_EQ(colors.error, OK);
    const PoolColorArray c = colors.value;
    ASSERT_EQ(c.size(), 2);
    EXPECT_EQ(c[1], Color(0, 1, 0, 1));

    const Outcome reals = parse_text("PackedFloat64Array( 0.5, inf_neg )");
    ASSERT_EQ(reals.error, OK);
    const PoolRealArray r = reals.value;
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0], 0.5f);
    EXPECT_EQ(r[1], -std::numeric_limits<float>::infinity());

    // The same rule as for Vector2: 4 / 3 = 1 element, and the fourth number is dropped.
    const Outcome vec3 = parse_text("Vector3Array( 1, 2, 3, 4 )");
    ASSERT_EQ(vec3.error, OK);
    EXPECT_EQ(PoolVector3Array(vec3.value).size(), 1);
}

TEST_F(VariantParserTest, ArraysAndDictionaries) {
    // The trailing commas add no element: the outer array has 4 and the last inner one has 1.
    const Outcome arr = parse_text("[ 1, \"a\", [ ], [ 2, ], ]");
    ASSERT_EQ(arr.error, OK);
    const Array a = arr.value;
    ASSERT_EQ(a.size(), 4);
    EXPECT_EQ((int)a[0], 1);
    EXPECT_EQ(String(a[1]), String("a"));
    EXPECT_EQ(Array(a[2]).size(), 0);
    EXPECT_EQ(Array(a[3]).size(), 1);

    // Four pairs are written but 1 appears twice as a key, so three remain. Any value can be a
    // key, here also a vector.
    const Outcome dict = parse_text("{ 1: 2, 1: 3, \"k\": [ 4 ], Vector2( 1, 2 ): { }, }");
    ASSERT_EQ(dict.error, OK) << dict.message;
    Dictionary d = dict.value;
    ASSERT_EQ(d.size(), 3);
    EXPECT_EQ((int)d.keys()[0], 1); // a repeated key keeps its place and takes the later value
    EXPECT_EQ((int)d[1], 3);
    EXPECT_EQ(Array(d["k"]).size(), 1);
    EXPECT_EQ(d[Vector2(1, 2)].get_type(), Variant::DICTIONARY);
}

TEST_F(VariantParserTest, ValueErrorsWithMessagesAndLines) {
    struct Case {
        const char *text;
        Error error;
        const char *message;
        int line;
    };
    // A trailing blank changes the error. In "[ 1" the number itself reads past the end, so the
    // array finds the stream finished and reports ERR_FILE_CORRUPT. In "[ 1 " the blank ends the
    // number, the end is not yet noticed, and the next token is simply not a comma. The dictionary
    // cases work the same way.
    const Case cases[] = {
        {"Vector2( 1 )", ERR_PARSE_ERROR, "Expected 2 arguments for constructor", 1},
        {"Vector2( 1 2 )", ERR_PARSE_ERROR, "Expected ',' or ')' in constructor", 1},
        {"Vector2 1", ERR_PARSE_ERROR, "Expected '(' in constructor", 1},
        {"Vector2( 1, )", ERR_PARSE_ERROR, "Expected float in constructor", 1},
        {"Vector2( 1, x )", ERR_PARSE_ERROR, "Expected float in constructor", 1},
        {"Vector3( 1, 2 )", ERR_PARSE_ERROR, "Expected 3 arguments for constructor", 1},
        {"Quat( 1 )", ERR_PARSE_ERROR, "Expected 4 arguments for constructor", 1},
        {"AABB( 1 )", ERR_PARSE_ERROR, "Expected 6 arguments for constructor", 1},
        {"Basis( 1 )", ERR_PARSE_ERROR, "Expected 9 arguments for constructor", 1},
        {"Transform(\n1 )", ERR_PARSE_ERROR, "Expected 12 arguments for constructor", 2},
        {"[ 1", ERR_FILE_CORRUPT, "Unexpected End of File while parsing array", 1},
        {"[ 1 ", ERR_PARSE_ERROR, "Expected ','", 1},
        {"[ , ]", ERR_PARSE_ERROR, "Expected value, got ','.", 1},
        {"[\n1,\n+2 ]", ERR_PARSE_ERROR, "Unexpected character.", 3},
        {"{ 1: 2", ERR_FILE_CORRUPT, "Unexpected End of File while parsing dictionary", 1},
        {"{ 1: 2 ", ERR_PARSE_ERROR, "Expected '}' or ','", 1},
        {"{ 1 2 }", ERR_PARSE_ERROR, "Expected ':'", 1},
        {"{ 1: }", ERR_PARSE_ERROR, "Expected value, got '}'.", 1},
        {")", ERR_PARSE_ERROR, "Expected value, got ')'.", 1},
        {"foo", ERR_PARSE_ERROR, "Unexpected identifier: 'foo'.", 1},
        {"NodePath( 1 )", ERR_PARSE_ERROR, "Expected string as argument for NodePath()", 1},
        {"NodePath \"a\"", ERR_PARSE_ERROR, "Expected '('", 1},
        {"NodePath( \"a\" ", ERR_PARSE_ERROR, "Expected ')'", 1},
        {"RID( \"x\" )", ERR_PARSE_ERROR, "Expected number as argument", 1},
        {"PoolStringArray \"a\"", ERR_PARSE_ERROR, "Expected '('", 1},
        {"PoolStringArray( 1 )", ERR_PARSE_ERROR, "Expected string", 1},
        {"PoolStringArray( \"a\" \"b\" )", ERR_PARSE_ERROR, "Expected ',' or ')'", 1},
        {"PoolIntArray( 1, \"a\" )", ERR_PARSE_ERROR, "Expected float in constructor", 1},
        {"Object Node", ERR_PARSE_ERROR, "Expected '('", 1},
        {"Object( 1 )", ERR_PARSE_ERROR, "Expected identifier with type of object", 1},
        {"ExtResource 1", ERR_PARSE_ERROR, "Expected '('", 1},
    };
    for (const Case &c : cases) {
        const Outcome out = parse_text(c.text, 7);
        EXPECT_EQ(out.error, c.error) << c.text;
        EXPECT_EQ(out.message, c.message) << c.text;
        // The line is the one reached when the error was found: in "[\n1,\n+2 ]" two line feeds
        // precede the "+", so it is 3.
        EXPECT_EQ(out.line, c.line) << c.text;
        EXPECT_EQ((int)out.value, 7) << c.text << ": the value is assigned only when complete";
    }
}

TEST_F(VariantParserTest, EmptyInputIsTheEndNotAValue) {
    // All three texts hold no token. They get a code of their own, so a caller that reads value
    // after value can tell a normal end from a syntax error.
    for (const char *text : {"", "  \n ", "; only a comment"}) {
        const Outcome out = parse_text(text, 7);
        EXPECT_EQ(out.error, ERR_FILE_EOF) << text;
        EXPECT_EQ((int)out.value, 7) << text;
    }
    // A failure in the very first token keeps the tokenizer's own code and message and is not
    // turned into the end of input.
    VP::StreamString stream("\"abc");
    Variant value;
    String message;
    int line = 1;
    EXPECT_EQ(VP::parse_stream_value(&stream, value, message, line), ERR_PARSE_ERROR);
    EXPECT_EQ(message, String("Unterminated String"));
}

TEST_F(VariantParserTest, ReadsExactlyOneValue) {
    // The first call must stop right after "]" and leave the rest in the stream, or the second
    // call would not find 2. The third call then reports the end.
    VP::StreamString stream("[ 1 ] 2");
    Variant value;
    String message;
    int line = 1;
    ASSERT_EQ(VP::parse(&stream, value, message, line), OK);
    ASSERT_EQ(VP::parse(&stream, value, message, line), OK);
    EXPECT_EQ((int)value, 2);
    EXPECT_EQ(VP::parse(&stream, value, message, line), ERR_FILE_EOF);
}

// Hostile nesting stops with an error instead of exhausting the stack.
TEST_F(VariantParserTest, NestingDeeperThanTheLimitFails) {
    // Writes all the openings and then all the closings, with nothing in between: two levels of
    // "[" and "]" give "[[]]". The innermost dictionary form therefore lacks a value, but the
    // depth limit is met before that matters.
    auto nested = [](const char *p_open, const char *p_close, int p_levels) {
        String text;
        for (int i = 0; i < p_levels; i++) {
            text += p_open;
        }
        for (int i = 0; i < p_levels; i++) {
            text += p_close;
        }
        return text;
    };
    // The outermost array is at depth 0: 1025 arrays put the innermost at the limit.
    const Outcome deepest = parse_text(nested("[", "]", VP::MAX_DEPTH + 1));
    EXPECT_EQ(deepest.error, OK) << deepest.message;

    // Depth counts in keys as well as values. The last form opens a dictionary and, as its key, an
    // array at every step, so MAX_DEPTH steps make twice as many levels.
    for (const String &text : {nested("[", "]", VP::MAX_DEPTH + 2), nested("{ 1: ", "}", VP::MAX_DEPTH + 2),
                               nested("{ [", "]: 1 }", VP::MAX_DEPTH)}) {
        const Outcome out = parse_text(text);
        EXPECT_EQ(out.error, ERR_PARSE_ERROR);
        // The number is part of the message text, so a change of MAX_DEPTH has to be matched here.
        EXPECT_EQ(out.message, "Values nest deeper than 1024 levels");
    }
    // None of these arrays is closed. The parser has to give up at the limit and must not recurse
    // 200000 levels to look for the end.
    String hostile;
    for (int i = 0; i < 200000; i++) {
        hostile += "[";
    }
    EXPECT_EQ(parse_text(hostile).error, ERR_PARSE_ERROR);
}

TEST_F(VariantParserTest, ObjectsByClassName) {
    // Taken before anything is made and compared at the end, so every object of this test has to
    // be gone by then, whether deleted by hand, released by its count or freed by the parser.
    const int objects_before = ObjectDB::get_object_count();

    const Outcome plain = parse_text("Object(Object,)\n");
    ASSERT_EQ(plain.error, OK) << plain.message;
    Object *obj = plain.value;
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->get_class(), String("Object"));
    memdelete(obj); // a plain object read from text belongs to the caller

    {
        const Outcome counted = parse_text("Object(Reference,)");
        ASSERT_EQ(counted.error, OK) << counted.message;
        EXPECT_TRUE(Object::cast_to<Reference>((Object *)counted.value) != nullptr);
    } // the value held the only count

    struct Case {
        const char *text;
        Error error;
        const char *message;
    };
    // The later cases fail after objects were already made: inside an array, as a dictionary
    // value, and as a property of an outer object. Plain objects have no count to release them, so
    // the parser itself must find and free them wherever they sit. The final case ends on a number
    // at the very end of input, hence ERR_FILE_CORRUPT.
    const Case cases[] = {
        {"Object(Object)", ERR_PARSE_ERROR, "Expected ',' after object type"},
        {"Object(Object, 1 )", ERR_PARSE_ERROR, "Expected property name as string"},
        {"Object(Object, \"a\" 1 )", ERR_PARSE_ERROR, "Expected ':'"},
        {"Object(Reference, \"a\": )", ERR_PARSE_ERROR, "Expected value, got ')'."},
        {"Object(Object,", ERR_PARSE_ERROR, "Expected property name as string"},
        {"Object(Object, +", ERR_PARSE_ERROR, "Unexpected character."},
        {"[ Object(Object,), { 1: Object(Object,) }, Object(Reference,), +", ERR_PARSE_ERROR, "Unexpected character."},
        {"Object(ParserProbe, \"child\": Object(Object,), \"level\": +", ERR_PARSE_ERROR, "Unexpected character."},
        {"Object(ParserProbe, \"level\": 1 \"child\": 2 )", ERR_PARSE_ERROR, "Expected '}' or ','"},
        {"Object(ParserProbe, \"level\": 1", ERR_FILE_CORRUPT, "Unexpected End of File while parsing Object()"},
    };
    for (const Case &c : cases) {
        const Outcome out = parse_text(c.text, 7);
        EXPECT_EQ(out.error, c.error) << c.text;
        EXPECT_EQ(out.message, c.message) << c.text;
        EXPECT_EQ((int)out.value, 7) << c.text;
    }
    // Objects made for a value that failed are freed: nobody receives them.
    EXPECT_EQ(ObjectDB::get_object_count(), objects_before);
}

TEST_F(VariantParserTest, UnknownClassesAreRefused) {
    ReportCounter reports; // the class database reports the unknown name itself
    // Any identifier passes as a type name in the grammar, so this fails only when the object is
    // to be made, with a message of its own.
    const Outcome out = parse_text("Object(NoSuchClass,)", 7);
    EXPECT_EQ(out.error, ERR_PARSE_ERROR);
    EXPECT_EQ(out.message, "Can't instance Object() of type: NoSuchClass");
    EXPECT_EQ((int)out.value, 7);
}

TEST_F(VariantParserTest, ObjectPropertiesAreSetByName) {
    const int objects_before = ObjectDB::get_object_count();
    {
        // Names the object does not have are ignored; a trailing comma is accepted.
        const Outcome out = parse_text("Object(ParserProbe,\"level\":7,\"nothing\":1,\"child\":Object(ParserProbe,\n"
                                       "\"level\":-3),)\n");
        ASSERT_EQ(out.error, OK) << out.message;
        ParserProbe *probe = Object::cast_to<ParserProbe>((Object *)out.value);
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(probe->level, 7);
        // The nested object is counted and held by the child property alone, so it lives as long
        // as the outer one and goes with it.
        ParserProbe *child = Object::cast_to<ParserProbe>((Object *)probe->child);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->level, -3);
        // The text has two line feeds, but the value ends at the ")" before the second, which
        // stays unread: 1 + 1 = 2.
        EXPECT_EQ(out.line, 2);
    }
    EXPECT_EQ(ObjectDB::get_object_count(), objects_before);
}

// Text may name any class: classes that may not be made by name, and the classes of published
// engine singletons, are refused before anything is made, so no singleton is created or replaced.
TEST_F(VariantParserTest, SingletonAndVirtualClassesAreRefused) {
    ClassDB::register_virtual_class<ProjectSettings>();
    // Another test may already have made these singletons. They are created only when missing, and
    // the pointer stays null otherwise, so the end of the test deletes just what was made here.
    Engine *engine = Engine::get_singleton() ? nullptr : memnew(Engine);
    ProjectSettings *settings = ProjectSettings::get_singleton() ? nullptr : memnew(ProjectSettings);
    // Published under the name "Probe", which differs from its class name. The refusal of
    // ParserProbe below thus has to go by the class of the published object, not by the name it
    // was given.
    Ref<ParserProbe> published;
    published.instance();
    Engine::get_singleton()->add_singleton(Engine::Singleton("ProjectSettings", ProjectSettings::get_singleton()));
    Engine::get_singleton()->add_singleton(Engine::Singleton("Probe", published.ptr()));
    const ProjectSettings *live_settings = ProjectSettings::get_singleton();

    // Taken after the singletons and the published object exist, so only objects made by the
    // parses can change it.
    const int objects_before = ObjectDB::get_object_count();
    // ParserProbe is an ordinary registered class that other tests make freely; here the published
    // instance is what bars it.
    for (const char *type : {"ProjectSettings", "Probe", "ParserProbe", "Script"}) {
        ReportCounter reports; // the class database reports the classes it refuses itself
        const Outcome out = parse_text(String("Object(") + type + ", \"level\": 1 )", 7);
        EXPECT_EQ(out.error, ERR_PARSE_ERROR) << type;
        EXPECT_EQ(out.message, std::string("Can't instance Object() of type: ") + type);
        EXPECT_EQ((int)out.value, 7) << type;
        EXPECT_EQ(ObjectDB::get_object_count(), objects_before) << type;
        // Comparing the pointer shows that the parse neither replaced nor cleared the live
        // singleton.
        EXPECT_EQ(ProjectSettings::get_singleton(), live_settings) << type;
    }

    // Deleted in the reverse order of creation, settings before engine.
    if (settings) {
        memdelete(settings);
    }
    if (engine) {
        memdelete(engine);
    }
}

// There is no resource loader yet: references without a caller's reader are refused rather than
// misread.
Error read_named_resource(void *, VP::Stream *p_stream, Ref<Resource> &r_res, int &r_line, String &r_err_str) {
    // The hook is entered with the opening parenthesis already consumed. It has to read its own
    // arguments and the closing parenthesis, or the stream would be left in the middle of the
    // reference.
    VP::Token token;
    (void)VP::get_token(p_stream, token, r_line, r_err_str); // the id
    (void)VP::get_token(p_stream, token, r_line, r_err_str); // ")"
    // The id is not looked at: a new resource is made for any reference, and its name lets the
    // test see that it came from here.
    r_res.instance();
    r_res->set_name("from the hook");
    return OK;
}

TEST_F(VariantParserTest, ResourceReferencesLoadThroughTheLoaderOrTheHooks) {
    // Without a hook the path is loaded: a cached resource comes back, a missing one fails.
    Ref<Resource> cached;
    cached.instance();
    cached->set_path("res://cached.tres");
    Outcome out = parse_text("Resource( \"res://cached.tres\" )");
    ASSERT_EQ(out.error, OK) << out.message;
    // The same object must come back, not a copy with equal contents.
    EXPECT_EQ(((Object *)out.value), cached.ptr());

    ReportCounter reports;
    out = parse_text("Resource( \"res://missing.tres\" )", 7);
    EXPECT_EQ(out.error, ERR_PARSE_ERROR);
    EXPECT_EQ(out.message, "Can't load resource at path: 'res://missing.tres'.");
    // Without a hook a SubResource is read like a Resource, whose argument is a path, so the
    // number is refused and the message speaks of Resource().
    out = parse_text("SubResource( 1 )", 7);
    EXPECT_EQ(out.error, ERR_PARSE_ERROR);
    EXPECT_EQ(out.message, "Expected string as argument for Resource().");

    VP::ResourceParser hooks;
    hooks.sub_resource_func = &read_named_resource;
    VP::StreamString stream("SubResource( 1 )");
    Variant value;
    String message;
    int line = 1;
    // parse_value expects the first token of the value to have been read already, unlike parse,
    // which fetches it itself. Only parse_value is given the hooks here.
    VP::Token first;
    ASSERT_EQ(VP::get_token(&stream, first, line, message), OK);
    ASSERT_EQ(VP::parse_value(first, value, &stream, line, message, &hooks), OK) << narrow(message);
    Ref<Resource> made(value);
    ASSERT_TRUE(made.is_valid());
    EXPECT_EQ(narrow(made->get_name()), "from the hook");

    // The writer refers to a resource file by its path; one without a file goes field by field.
    String text;
    ASSERT_EQ(VariantWriter::write_to_string(Variant(cached.ptr()), text), OK);
    // Compared character by character, so the blank after "(" and the lack of one before ")" are
    // part of the expected form.
    EXPECT_EQ(narrow(text), "Resource( \"res://cached.tres\")");
    Ref<Resource> loose;
    loose.instance();
    ASSERT_EQ(VariantWriter::write_to_string(Variant(loose.ptr()), text), OK);
    // A search that may only start at position 0 is a test for a prefix; the properties that
    // follow are left open.
    EXPECT_EQ(narrow(text).rfind("Object(Resource,", 0), 0u);
}

// -- Number lists ----------------------------------------------------------------------------------

TEST_F(VariantParserTest, FloatLists) {
    // An empty list is valid, but a comma must be followed by a number. Values read before an
    // error stay in the vector, so its size says nothing about success and callers have to check
    // the code.
    struct Case {
        const char *text;
        Error error;
        const char *message;
        int count; // values appended, also on failure
    };
    const Case cases[] = {
        {"(1, inf_neg, nan)", OK, "", 3},
        {"()", OK, "", 0},
        {"(1,)", ERR_PARSE_ERROR, "Expected float in constructor", 1},
        {"(1 2)", ERR_PARSE_ERROR, "Expected ',' or ')' in constructor", 1},
        {"[1]", ERR_PARSE_ERROR, "Expected '(' in constructor", 0},
        {"", ERR_PARSE_ERROR, "Expected '(' in constructor", 0},
    };
    for (const Case &c : cases) {
        VP::StreamString stream(c.text);
        Vector<float> values;
        String message;
        int line = 1;
        EXPECT_EQ(VP::parse_float_list(&stream, values, line, message), c.error) << c.text;
        EXPECT_EQ(narrow(message), c.message) << c.text;
        EXPECT_EQ(values.size(), c.count) << c.text;
    }
    // The list is read again for its values, since nan cannot be compared with an expected number.
    VP::StreamString stream("(1, inf_neg, nan)");
    Vector<float> values;
    String message;
    int line = 1;
    ASSERT_EQ(VP::parse_float_list(&stream, values, line, message), OK);
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[1], -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(values[2]));
}

// -- Tags --------------------------------------------------------------------------------------------

struct TagOutcome {
    Error error = OK;
    VP::Tag tag;
    std::string message;
};

TagOutcome parse_tag_text(const String &p_text, bool p_simple) {
    VP::StreamString stream(p_text);
    TagOutcome out;
    // A marker, so that a test can tell a message the parser left alone from one it set to
    // something else.
    String message = "untouched";
    int line = 1;
    // The null pointer means that no resource hooks are given. The last argument chooses between a
    // simple tag, taken as raw text, and a full one with a name and fields.
    out.error = VP::parse_tag(&stream, line, message, out.tag, nullptr, p_simple);
    out.message = narrow(message);
    return out;
}

TEST_F(VariantParserTest, FullTags) {
    const TagOutcome node = parse_tag_text("[node name=\"a\" parent=\".\"]", false);
    ASSERT_EQ(node.error, OK) << node.message;
    EXPECT_EQ(node.tag.name, String("node"));
    ASSERT_EQ(node.tag.fields.size(), 2);
    EXPECT_EQ(String(node.tag.fields["name"]), String("a"));
    EXPECT_EQ(String(node.tag.fields["parent"]), String("."));

    // The name is put together from the tokens a . b : c. The field x is given twice and the later
    // value replaces the number. The first "]" closes the array and only the second one the tag.
    const TagOutcome parts = parse_tag_text("[a.b:c x=1 x=[ 2 ]]", false);
    ASSERT_EQ(parts.error, OK) << parts.message;
    EXPECT_EQ(parts.tag.name, String("a.b:c"));
    ASSERT_EQ(parts.tag.fields.size(), 1);
    EXPECT_EQ(parts.tag.fields["x"].get_type(), Variant::ARRAY); // the later value
}

TEST_F(VariantParserTest, TagErrors) {
    struct Case {
        const char *text;
        Error error;
        const char *message;
    };
    // Empty input is the normal end and leaves the message alone, while any other start than "["
    // is an error. A period extends the name only until the first field, so ".y" after x=1 is
    // refused. "[a x=1" ends on a number that reads past the end, which the tag reports as a
    // cut-off file.
    const Case cases[] = {
        {"", ERR_FILE_EOF, "untouched"},
        {"x", ERR_PARSE_ERROR, "Expected '['"},
        {"[1]", ERR_PARSE_ERROR, "Expected identifier (tag name)"},
        {"[a.1]", ERR_PARSE_ERROR, "Expected Identifier"},
        {"[a x=1 .y=2]", ERR_PARSE_ERROR, "Expected Identifier"},
        {"[a b 1]", ERR_PARSE_ERROR, "untouched"}, // a key without "=": the text is left as it was
        {"[a x=1", ERR_FILE_CORRUPT, "Unexpected End of File while parsing tag: a"},
        {"[a x=foo]", ERR_PARSE_ERROR, "Unexpected identifier: 'foo'."},
    };
    for (const Case &c : cases) {
        const TagOutcome out = parse_tag_text(c.text, false);
        EXPECT_EQ(out.error, c.error) << c.text;
        EXPECT_EQ(out.message, c.message) << c.text;
    }
}

TEST_F(VariantParserTest, SimpleTags) {
    // Blanks and tabs are trimmed at both ends but kept between the words.
    const TagOutcome spaced = parse_tag_text("[  my section \t]", true);
    ASSERT_EQ(spaced.error, OK);
    EXPECT_EQ(spaced.tag.name, String("my section"));

    const TagOutcome open = parse_tag_text("[abc", true);
    EXPECT_EQ(open.error, ERR_PARSE_ERROR);
    EXPECT_EQ(open.message, "Unexpected EOF while parsing simple tag");

    // The file holds two bytes for the last letter, and the name must hold one character, so
    // simple tags are decoded although they do not pass through a quoted string.
    MemoryFile file("[caf\xC3\xA9]");
    VP::Tag tag;
    String message;
    int line = 1;
    ASSERT_EQ(VP::parse_tag(&file.stream, line, message, tag, nullptr, true), OK);
    EXPECT_EQ(tag.name, String(L"caf\u00e9"));
}

// -- The line reader ---------------------------------------------------------------------------------

struct Entry {
    // One result of the line reader. An empty key marks a tag or the final entry, and line is the
    // position after the read.
    Error error;
    std::string tag; // the tag name after a tag
    std::string key; // the key after an assignment
    Variant value;
    int line;
};

std::vector<Entry> read_lines(const std::string &p_bytes, bool p_full) {
    MemoryFile file(p_bytes);
    std::vector<Entry> entries;
    int line = 1;
    // Bounds the loop in case the reader never reports an end or an error.
    for (int guard = 0; guard < 32; guard++) {
        // New for every round, so an entry cannot show a tag, key or value left from the one
        // before.
        VP::Tag tag;
        String key;
        Variant value;
        String message;
        // The two overloads differ in the last argument. Passing one for the resource hooks, even
        // null, makes the reader parse full tags; leaving it out gives simple tags.
        const Error err = p_full ? VP::read_tag_or_assignment(&file.stream, line, message, tag, key, value, nullptr)
                                 : VP::read_tag_or_assignment(&file.stream, line, message, tag, key, value);
        // Stored before the error check, so the last entry is the failed or final read and the
        // result is not empty, which makes [0] valid for callers.
        entries.push_back({err, key.empty() ? narrow(tag.name) : "", narrow(key), value, line});
        if (err != OK) {
            break;
        }
    }
    return entries;
}

TEST_F(VariantParserTest, LineReaderAlternatesTagsAndAssignments) {
    const std::vector<Entry> entries = read_lines("; header\n"
                                                  "[section]\n"
                                                  "key = 12\n"
                                                  "\"my key\" = 1\n"
                                                  "x\"y\" = 2\n"
                                                  "a b = 3\n"
                                                  "key[0] = 4\n"
                                                  "caf\xC3\xA9 = \"\xC3\xA9\"\n"
                                                  "; last comment",
                                                  false);
    // One tag, six assignments and the end of the file; the comments yield no entry.
    ASSERT_EQ(entries.size(), 8u);
    EXPECT_EQ(entries[0].tag, "section");
    EXPECT_EQ(entries[0].key, "");
    // How a key is gathered: blanks are dropped, so "a b" becomes "ab". A quoted string replaces
    // what came before it, so x"y" becomes "y". A bracket inside a key does not start a tag.
    const char *keys[] = {"key", "my key", "y", "ab", "key[0]", "caf\xC3\xA9"};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(entries[i + 1].error, OK) << keys[i];
        EXPECT_EQ(entries[i + 1].key, keys[i]);
    }
    EXPECT_EQ((int)entries[1].value, 12);
    // entries[0] is the tag, so entries[5] belongs to keys[4], "key[0]".
    EXPECT_EQ((int)entries[5].value, 4);
    EXPECT_EQ(String(entries[6].value), String(L"\u00e9"));
    EXPECT_EQ(entries[7].error, ERR_FILE_EOF);
    // Eight line feeds come before the last comment, and 1 + 8 = 9.
    EXPECT_EQ(entries[7].line, 9);
}

TEST_F(VariantParserTest, LineReaderFullTagsAndFailures) {
    const std::vector<Entry> full = read_lines("[node name=\"a\"]\nv = Vector2( 1, 2 )\n", true);
    // The tag, the assignment and the end. The name is only "node" here because the full form
    // splits off the fields.
    ASSERT_EQ(full.size(), 3u);
    EXPECT_EQ(full[0].tag, "node");
    EXPECT_EQ(full[1].key, "v");
    EXPECT_EQ(Vector2(full[1].value), Vector2(1, 2));
    EXPECT_EQ(full[2].error, ERR_FILE_EOF);

    // Plain form: a simple tag keeps its raw text.
    const std::vector<Entry> simple = read_lines("[node name=\"a\"]", false);
    EXPECT_EQ(simple[0].tag, "node name=\"a\"");

    EXPECT_EQ(read_lines("", false)[0].error, ERR_FILE_EOF);
    // A quoted key that is never closed is an error, not the end of the file, although the input
    // runs out.
    EXPECT_EQ(read_lines("\"open = 1", false)[0].error, ERR_PARSE_ERROR);

    MemoryFile file("\n\nkey = [ 1");
    VP::Tag tag;
    String key;
    Variant value;
    String message;
    int line = 1;
    EXPECT_EQ(VP::parse_tag_assign_eof(&file.stream, line, message, tag, key, value), ERR_FILE_CORRUPT);
    EXPECT_EQ(message, String("Unexpected End of File while parsing array"));
    EXPECT_EQ(line, 3);
}

} // namespace
