/*
 * Holds the JSON reader and printer to exact results, first apart and then together. The reader
 * returns an error code and fills in a value, a message and a line counted from zero; the tests
 * check what each of these holds after success and after failure. The printer is compared with
 * whole strings, while a report counter catches what it says when it cuts off a container that
 * contains itself or nests too deep. The closing test prints a value, reads the text back and
 * prints it again.
 */
#include "core/io/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>

#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "tests/test_utils/report_counter.h"

namespace {

class JSONTest : public testing::Test {};

// Gives the test framework text it can compare with narrow literals and show in a failure message.
std::string utf8(const String &p_text) {
    return p_text.utf8().get_data();
}

Array arr(std::initializer_list<Variant> p_items) {
    Array a;
    for (const Variant &item : p_items) {
        (void)a.push_back(item);
    }
    return a;
}

// Entries keep the order of the list, and a repeated key would keep its place and take the later
// value, since each one is assigned through operator[].
Dictionary dict(std::initializer_list<std::pair<Variant, Variant>> p_entries) {
    Dictionary d;
    for (const auto &entry : p_entries) {
        d[entry.first] = entry.second;
    }
    return d;
}

// The innermost array is empty, so a depth of 2 gives "[[]]" and the text is 2 * p_depth
// characters long.
String nested_arrays(int p_depth) {
    String text;
    for (int i = 0; i < p_depth; i++) {
        text += "[";
    }
    for (int i = 0; i < p_depth; i++) {
        text += "]";
    }
    return text;
}

// Without indent and with the keys left in insertion order.
String compact(const Variant &p_value) {
    return JSON::print(p_value, "", false);
}

// -- Reading --------------------------------------------------------------------------------------

TEST_F(JSONTest, ParsesValues) {
    const double inf = std::numeric_limits<double>::infinity();
    // Each text is read as a complete document. Expected numbers are written as doubles because
    // the reader produces reals even for whole numbers, and the type is checked along with the
    // value.
    const struct {
        const CharType *text;
        Variant expected;
    } cases[] = {
        {L"1", 1.0}, // a real, never an int
        {L"-2.5", -2.5},
        {L"1e3", 1000.0},
        {L"2E-2", 0.02},
        {L"1.", 1.0},
        {L"-0", -0.0},
        {L"0.1", 0.1}, // the nearest double, not a neighbour
        {L"3.14159265358979323846264338327950288", 3.141592653589793},
        {L"2.2250738585072011e-308", 2.2250738585072011e-308},
        {L"1e400", inf},
        {L"-1e400", -inf},
        {L"1e-400", 0.0},
        {L"-.5", -0.5},
        {L"00012.50", 12.5},                                 // leading zeros are not significant
        {L"0.0000000000000000000000123e22", 0.123},          // nor those after the point
        {L"12345678901234567890123", 1.2345678901234568e22}, // more digits than an integer holds
        {L"true", true},
        {L"false", false},
        {L"null", Variant()},
        {L"\"\"", String()},
        {L"\"a\\nb\\t\\\"\\\\\\/\\b\\f\\r\"", String(L"a\nb\t\"\\/\b\f\r")},
        {L"\"\\q\"", String("q")}, // any other escaped character stands for itself
        {L"\"\\u0041\\u00e9\\u20AC\"", String(L"A\u00e9\u20ac")},
        {L"\"\\ud83d\\ude00\"", String(L"\U0001F600")}, // a surrogate pair is one character
        {L"\"caf\u00e9 \U0001F600\"", String(L"caf\u00e9 \U0001F600")},
        {L" \t\r\n 7 \n\n", 7.0},
        {L"\x01\x1f 8", 8.0}, // every control character is skipped
        {L"{\"a\": [1, -2.5e3]}", dict({{"a", arr({1.0, -2500.0})}})},
        {L"[]", Array()},
        {L"[1,]", arr({1.0})},
        {L"{}", Dictionary()},
        {L"{\"a\": [1, 2.5, true, null]}", dict({{"a", arr({1.0, 2.5, true, Variant()})}})},
        {L"{\"a\":1,\"b\":2,\"a\":3,}", dict({{"a", 3.0}, {"b", 2.0}})}, // the first place, the later value
        {L"[{\"k\":[[]]},\"x\"]", arr({dict({{"k", arr({Array()})}}), "x"})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(utf8(c.text));
        Variant value;
        String error;
        int line = -1;
        // Stops the test at the first text that is refused, since the value could not be compared
        // after that.
        ASSERT_EQ(JSON::parse(c.text, value, error, line), OK) << utf8(error);
        EXPECT_TRUE(value.deep_equal(c.expected)) << utf8(JSON::print(value, "", false));
        // Compared separately, so an int in place of a real fails even if the two count as equal.
        EXPECT_EQ(value.get_type(), c.expected.get_type());
    }
    // Signs of zero survive, which deep_equal does not look at.
    Variant value;
    String error;
    int line = 0;
    ASSERT_EQ(JSON::parse("-0", value, error, line), OK);
    // The sign bit tells -0.0 from 0.0, which == treats as equal.
    EXPECT_TRUE(std::signbit((double)value));
}

// Strings met once, strings met again and again, long ones and escaped ones, as keys and as values:
// the reader shares the repeated ones, and every key is found again by its plain String.
TEST_F(JSONTest, KeysAndStringsOfEveryKindAreFoundAgain) {
    const String long_key = "a_key_longer_than_the_shared_ones";
    String text = "[";
    // Each record mixes strings that repeat in all 600 ("k", "same", the long key), strings that
    // occur in one record ("u12", "v12"), and a value that cycles through seven texts, from tag_0
    // to tag_6. A mistake in sharing would give some record the text of another.
    for (int i = 0; i < 600; i++) {
        text += String(i ? "," : "") + "{\"k\":\"same\",\"u" + itos(i) + "\":\"v" + itos(i) + "\",\"" + long_key +
                "\":" + itos(i) + ",\"caf\\u00e9\\n\":\"tag_" + itos(i % 7) + "\",\"z\\u0000z\":null}";
    }
    text += "]";
    Variant value;
    String error;
    int line = 0;
    ASSERT_EQ(JSON::parse(text, value, error, line), OK) << utf8(error);
    const Array records = value;
    ASSERT_EQ(records.size(), 600);
    for (int i = 0; i < records.size(); i++) {
        SCOPED_TRACE(i);
        const Dictionary record = records[i];
        ASSERT_EQ(record.size(), 5);
        EXPECT_EQ(String(record.get("k", Variant())), "same");
        EXPECT_EQ(String(record.get("u" + itos(i), Variant())), "v" + itos(i));
        EXPECT_EQ(double(record.get(long_key, Variant())), (double)i);
        // The key was written with escapes in the JSON text and is looked up here with the decoded
        // characters, so both spellings have to lead to the same key.
        EXPECT_EQ(String(record.get(String(L"caf\u00e9\n"), Variant())), "tag_" + itos(i % 7));
        // Found again by the key's own hash, computed afresh.
        EXPECT_TRUE(record.has(record.keys().get(4)));
        // The three characters are z, the zero and z; a key cut at the zero would have length 1.
        EXPECT_EQ(String(record.keys().get(4)).length(), 3); // the \u0000 stays in the key
    }
}

// Arrays long enough that the elements of the outer ones wait while inner ones are read: every
// element lands in its own array, in order.
TEST_F(JSONTest, LongNestedArraysKeepTheirElements) {
    String text = "[";
    Array expected;
    // The text and the expected value grow side by side, so the comparison at the end covers each
    // element of each array.
    for (int i = 0; i < 100; i++) {
        Array inner;
        text += i ? ",[" : "[";
        for (int j = 0; j < 100; j++) {
            // The numbers are unique across the whole document: array 3 holds 307 at position 7.
            // An element that lands in another array or another place therefore changes the
            // result.
            text += (j ? "," : "") + itos(i * 100 + j);
            (void)inner.push_back((double)(i * 100 + j));
        }
        text += ",{\"s\":\"" + itos(i) + "\"}]";
        // A dictionary as the last element makes the reader open another container while both the
        // inner and the outer array are unfinished.
        Dictionary last;
        last["s"] = itos(i);
        (void)inner.push_back(last);
        (void)expected.push_back(inner);
    }
    text += "]";
    Variant value;
    String error;
    int line = 0;
    ASSERT_EQ(JSON::parse(text, value, error, line), OK) << utf8(error);
    EXPECT_TRUE(value.deep_equal(expected));
}

TEST_F(JSONTest, ReportsErrorsWithMessageAndLine) {
    // The message depends on where the text stops. "[1" ends right after a value and misses the
    // bracket, while "[1 " has a space after it and misses the comma. In the same way "{" asks for
    // the closing brace and "{ " for a key.
    const struct {
        const CharType *text;
        const char *message;
        int line;
    } cases[] = {
        {L"", "", 0}, // refused without a message
        {L"   ", "Expected value, got EOF.", 0},
        {L"1 2", "Expected 'EOF'", 0},
        {L"[,1]", "Expected value, got ','.", 0},
        {L"}", "Expected value, got '}'.", 0},
        {L"[1", "Expected ']'", 0},
        {L"[1 ", "Expected ','", 0},
        {L"[1, ", "Expected value, got EOF.", 0},
        {L"[1 2]", "Expected ','", 0},
        {L"{", "Expected '}'", 0},
        {L"{ ", "Expected key", 0},
        {L"{1:2}", "Expected key", 0},
        {L"{\"a\" 1}", "Expected ':'", 0},
        {L"{\"a\":", "Expected '}'", 0},
        {L"{\"a\":1", "Expected '}'", 0},
        {L"{\"a\":1,", "Expected '}'", 0},
        {L"{\"a\":1 ", "Expected '}' or ','", 0},
        {L"{\"a\":1 \"b\":2}", "Expected '}' or ','", 0},
        {L"tru", "Expected 'true','false' or 'null', got 'tru'.", 0},
        {L"nan", "Expected 'true','false' or 'null', got 'nan'.", 0},
        {L"@", "Unexpected character.", 0},
        {L"_", "Unexpected character.", 0},
        {L"[true_]", "Unexpected character.", 0},
        // A word is letters only: "true1" is the word true, then the number 1.
        {L"true1", "Expected 'EOF'", 0},
        {L"[true1]", "Expected ','", 0},
        {L"\u00e9", "Unexpected character.", 0},
        {L".5", "Unexpected character.", 0},
        {L"-", "Unexpected character.", 0},
        {L"[-]", "Unexpected character.", 0},
        {L"\"abc", "Unterminated String", 0},
        {L"\"abc\\", "Unterminated String", 0},
        {L"\"\\u12", "Unterminated String", 0},
        {L"\"\\u12\"", "Malformed hex constant in string", 0},
        {L"\"\\uzzzz\"", "Malformed hex constant in string", 0},
        {L"\"\\ud800\"", "Unpaired surrogate in string", 0},
        {L"\"\\ud800x\"", "Unpaired surrogate in string", 0},
        {L"\"\\ud800\\u0041\"", "Unpaired surrogate in string", 0},
        {L"\"\\ude00\\ud800\"", "Unpaired surrogate in string", 0},
        {L"\"\\ud800\\u12\"", "Malformed hex constant in string", 0},
        {L"\"\\ud800\\", "Unterminated String", 0},
        // Lines count the line feeds read before the failure, inside strings too.
        {L"[\n1,\n@]", "Unexpected character.", 2},
        {L"\"a\nb", "Unterminated String", 1},
        {L"\"a\nb\\u00zz\"", "Malformed hex constant in string", 1},
        {L"{\n\"a\"\n:\n", "Expected value, got EOF.", 3},
        {L"[1]\n\n2", "Expected 'EOF'", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(utf8(c.text));
        Variant value = 5;
        String error;
        int line = -1;
        EXPECT_EQ(JSON::parse(c.text, value, error, line), ERR_PARSE_ERROR);
        // The whole message is compared, which includes the empty one for empty text.
        EXPECT_EQ(utf8(error), c.message);
        EXPECT_EQ(line, c.line);
    }
}

TEST_F(JSONTest, FailureKeepsTheValueExceptAfterACompleteOne) {
    // A marker that no text below produces: if it is still there after a failure, the reader did
    // not write to the value.
    Variant value = 5;
    String error;
    int line = 0;
    // Two elements have been read when the text ends. The unfinished array is not handed out.
    EXPECT_EQ(JSON::parse("[1, 2", value, error, line), ERR_PARSE_ERROR);
    EXPECT_EQ(value, Variant(5));
    EXPECT_EQ(JSON::parse("{\"a\": [1, ?]}", value, error, line), ERR_PARSE_ERROR);
    EXPECT_EQ(value, Variant(5));

    // The value was read before the junk after it: it is dropped.
    EXPECT_EQ(JSON::parse("[1] [2]", value, error, line), ERR_PARSE_ERROR);
    EXPECT_EQ(utf8(error), "Expected 'EOF'");
    EXPECT_EQ(value.get_type(), Variant::NIL);
}

TEST_F(JSONTest, NestingStopsAt1024Levels) {
    Variant value;
    String error;
    int line = 0;
    ASSERT_EQ(JSON::parse(nested_arrays(1024), value, error, line), OK) << utf8(error);
    int depth = 0;
    // Follows the first element down and counts the arrays. For "[[]]" depth becomes 1 at the
    // outer array and 2 at the inner one; that one is empty, so level turns into a null and the
    // loop ends.
    for (Variant level = value; level.get_type() == Variant::ARRAY; depth++) {
        // Holds the current array while level is overwritten with its first element.
        const Array a = level;
        level = a.empty() ? Variant() : a.get(0);
    }
    EXPECT_EQ(depth, 1024);

    // One level more, or a hostile text far deeper, fails instead of exhausting the stack.
    for (int levels : {1025, 200000}) {
        // Set again for each depth, because the successful parse above has replaced it.
        value = 5;
        EXPECT_EQ(JSON::parse(nested_arrays(levels), value, error, line), ERR_PARSE_ERROR);
        EXPECT_EQ(utf8(error), "Values nest deeper than 1024 levels");
        EXPECT_EQ(value, Variant(5));
    }
    String objects;
    for (int i = 0; i < 1025; i++) {
        // The objects are left open and without a value. Getting the depth message here shows that
        // the limit is checked before the missing end is noticed, and that objects count as levels
        // just as arrays do.
        objects += "{\"a\":";
    }
    EXPECT_EQ(JSON::parse(objects, value, error, line), ERR_PARSE_ERROR);
    EXPECT_EQ(utf8(error), "Values nest deeper than 1024 levels");
}

// Every cut of a document, each ending at a different construct, fails cleanly or reads a value.
TEST_F(JSONTest, EveryPrefixOfADocumentIsReadSafely) {
    // Puts an escaped key, a negative exponent, words, a surrogate pair and a nested object in one
    // line, so the cuts fall inside each of these. The escapes are doubled, which means a cut can
    // also split an escape sequence.
    const String document = L"{\"k\\u00e9y\": [-1.5e-3, true, null, \"\\ud83d\\ude00\\n\"], \"b\": {\"c\": 12}}";
    // Stops one short of the full length; the whole document is read after the loop and has to
    // succeed.
    for (int length = 0; length < document.length(); length++) {
        const String prefix = document.substr(0, length);
        SCOPED_TRACE(utf8(prefix));
        Variant value;
        String error;
        int line = 0;
        const Error err = JSON::parse(prefix, value, error, line);
        // Empty text fails without a message, so the check for a message below has to skip it.
        if (length == 0) {
            EXPECT_EQ(err, ERR_PARSE_ERROR);
            continue;
        }
        // A shorter text lacks at least the outer closing brace, so none of these can succeed.
        EXPECT_EQ(err, ERR_PARSE_ERROR);
        EXPECT_FALSE(error.empty());
    }
    Variant value;
    String error;
    int line = 0;
    EXPECT_EQ(JSON::parse(document, value, error, line), OK) << utf8(error);
}

// The reader skips plain text several code units at a time: a quote, an escape, a line feed or
// another control character must be seen wherever it falls in that stride, and a string cut off
// at the end of the text must fail there, in values and in keys alike.
TEST_F(JSONTest, StringsReadTheSameWhereverTheirSpecialCharactersFall) {
    // A raw line feed counts towards the line, but the escape \n, which decodes to the same
    // character, does not. Space, ! and # have the codes 0x20, 0x21 and 0x23: they lie next to the
    // control characters and the quote at 0x22 and must be read as plain text.
    const struct {
        const CharType *raw;
        const CharType *decoded;
        int line_feeds;
    } specials[] = {
        {L"\\n", L"\n", 0},
        {L"\n", L"\n", 1},
        {L"\\\"", L"\"", 0},
        {L"\\u00e9", L"\u00e9", 0},
        {L"\\ud83d\\ude00", L"\U0001F600", 0},
        {L"\x01", L"\x01", 0},
        {L" ", L" ", 0},
        {L"!", L"!", 0},
        {L"#", L"#", 0},
    };
    for (const auto &special : specials) {
        // Puts the special character at each position of strings from 1 to 11 characters, which
        // makes 66 placements for each of the nine specials. The lengths run past a stride of
        // eight, so the character also falls in the remainder after it.
        for (int length = 1; length <= 11; length++) {
            for (int at = 0; at < length; at++) {
                String raw;
                String decoded;
                for (int i = 0; i < length; i++) {
                    // The letter depends on the position, so a lost, doubled or moved one shows.
                    // With length 3 and at 1, the special stands between a and c.
                    raw += i == at ? String(special.raw) : String::chr('a' + i);
                    decoded += i == at ? String(special.decoded) : String::chr('a' + i);
                }
                SCOPED_TRACE(utf8(raw));
                Variant value;
                String error;
                int line = 0;
                // As a value, followed by a failure whose line counts the string's line feeds.
                EXPECT_EQ(JSON::parse("[\"" + raw + "\", @]", value, error, line), ERR_PARSE_ERROR);
                EXPECT_EQ(utf8(error), "Unexpected character.");
                EXPECT_EQ(line, special.line_feeds);
                ASSERT_EQ(JSON::parse("[\"" + raw + "\"]", value, error, line), OK) << utf8(error);
                // Compares the complete decoded text, so the plain letters before and after the
                // special character are checked as well.
                EXPECT_EQ(String(Array(value).get(0)), decoded);
                // As a key, found again by its decoded text.
                ASSERT_EQ(JSON::parse("{\"" + raw + "\": 1}", value, error, line), OK) << utf8(error);
                EXPECT_TRUE(Dictionary(value).has(decoded));
                // Cut off before its closing quote, at the very end of the text.
                EXPECT_EQ(JSON::parse("\"" + raw, value, error, line), ERR_PARSE_ERROR);
                EXPECT_EQ(utf8(error), "Unterminated String");
                EXPECT_EQ(line, special.line_feeds);
            }
        }
    }

    // A 0 ends the text inside a string wherever it falls; a code unit that is negative as
    // CharType is plain text.
    for (int at = 0; at < 9; at++) {
        String text = "\"abcdefghi\"";
        // Copied before the zero is written, so each of the two texts carries a single changed
        // character.
        String negative = text;
        // The 1 skips the opening quote, so at runs over the nine letters between the quotes.
        text.set(1 + at, 0);
        // Where CharType is signed, a plain comparison with the space character would take this
        // value for a control character.
        negative.set(1 + at, (CharType)-5);
        Variant value;
        String error;
        int line = 0;
        EXPECT_EQ(JSON::parse(text, value, error, line), ERR_PARSE_ERROR) << at;
        EXPECT_EQ(utf8(error), "Unterminated String");
        ASSERT_EQ(JSON::parse(negative, value, error, line), OK) << at;
        // Dropping the quote on either side leaves the nine characters as they were written, the
        // negative one included.
        EXPECT_EQ(String(value), negative.substr(1, 9));
    }
}

// -- Printing -------------------------------------------------------------------------------------

TEST_F(JSONTest, PrintsCompactAndIndented) {
    // Two levels, so the indented forms show the indent once and twice. With an indent a space
    // follows each colon; without one there is no white space at all.
    const Dictionary value = dict({{"a", 1}, {"b", arr({true, Variant()})}});
    EXPECT_EQ(utf8(JSON::print(value, "", false)), "{\"a\":1,\"b\":[true,null]}");
    EXPECT_EQ(utf8(JSON::print(value, "  ", false)), "{\n  \"a\": 1,\n  \"b\": [\n    true,\n    null\n  ]\n}");
    EXPECT_EQ(utf8(JSON::print(value, "\t", false)), "{\n\t\"a\": 1,\n\t\"b\": [\n\t\ttrue,\n\t\tnull\n\t]\n}");

    EXPECT_EQ(utf8(JSON::print(Array(), "", false)), "[]");
    // A line break follows the opening bracket and another precedes the closing one, so an empty
    // container leaves an empty line between them. When it is nested, as in the last case here,
    // its closing bracket takes the indent of its own level.
    EXPECT_EQ(utf8(JSON::print(Array(), "  ", false)), "[\n\n]");
    EXPECT_EQ(utf8(JSON::print(Dictionary(), "", false)), "{}");
    EXPECT_EQ(utf8(JSON::print(Dictionary(), "  ", false)), "{\n\n}");
    EXPECT_EQ(utf8(JSON::print(arr({Array(), Dictionary()}), " ", false)), "[\n [\n\n ],\n {\n\n }\n]");
}

TEST_F(JSONTest, KeysAreStringsInInsertionOrderOrSorted) {
    // Mixes String keys with an int key. The int 2 has to come out in quotes, as JSON allows
    // nothing but strings for keys.
    const Dictionary value = dict({{"b", 1}, {"1", 2}, {2, 3}, {"a", 4}});
    EXPECT_EQ(utf8(JSON::print(value, "", false)), "{\"b\":1,\"1\":2,\"2\":3,\"a\":4}");
    // Sorted by Variant order: the int key before the String keys, which go by their text.
    EXPECT_EQ(utf8(JSON::print(value, "", true)), "{\"2\":3,\"1\":2,\"a\":4,\"b\":1}");
    // Sorting reaches nested dictionaries.
    EXPECT_EQ(utf8(JSON::print(arr({dict({{"z", 1}, {"y", 2}})}), "", true)), "[{\"y\":2,\"z\":1}]");
}

TEST_F(JSONTest, PrintsNumbers) {
    const double inf = std::numeric_limits<double>::infinity();
    // Reals are printed with the digits needed to read back the same double and without an
    // exponent: 0.1 stays short, while 0.1 + 0.2 needs 17 digits to differ from 0.3. A whole real
    // loses its point. nan comes out as a bare word, which the reader refuses.
    const struct {
        Variant value;
        const char *text;
    } cases[] = {
        {0, "0"},
        {-42, "-42"},
        {(int64_t)INT64_MIN, "-9223372036854775808"},
        {1.0, "1"},
        {0.5, "0.5"},
        {-0.0, "-0"},
        {0.1, "0.1"},
        {1e-7, "0.0000001"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123456.789, "123456.789"},
        {1e20, "100000000000000000000"},
        {std::nan(""), "nan"},
        {inf, "inf"},
        {-inf, "-inf"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(utf8(compact(c.value)), c.text);
    }
}

TEST_F(JSONTest, EscapesStringsAsJSONRequires) {
    const struct {
        const CharType *value;
        const char *text;
    } cases[] = {
        {L"", "\"\""},
        {L"say \"hi\"\\ \n", "\"say \\\"hi\\\"\\\\ \\n\""},
        {L"\b\f\r\t", "\"\\b\\f\\r\\t\""},
        {L"\v", "\"\\u000b\""}, // JSON has no \v
        {L"\x01\x1f", "\"\\u0001\\u001f\""},
        {L"/\x7f", "\"/\x7f\""},
        {L"caf\u00e9 \U0001F600", "\"caf\u00e9 \U0001F600\""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(utf8(compact(String(c.value))), c.text);
    }
}

TEST_F(JSONTest, PrintsOtherTypesAsTheirStringForm) {
    PoolIntArray ints;
    ints.push_back(1);
    ints.push_back(-2);
    PoolStringArray strings;
    strings.push_back("a");
    PoolByteArray bytes;
    bytes.push_back(7);
    // Integer and string pools print as JSON arrays, element by element, while the byte pool below
    // becomes one quoted string.
    EXPECT_EQ(utf8(compact(ints)), "[1,-2]");
    EXPECT_EQ(utf8(compact(strings)), "[\"a\"]");
    // The expected text comes from the Variant's own conversion, so a change to that string form
    // doesn't break this test.
    EXPECT_EQ(utf8(compact(bytes)), "\"" + utf8(Variant(bytes)) + "\"");
    EXPECT_EQ(utf8(compact(Vector2(1, 2))), "\"" + utf8(Variant(Vector2(1, 2))) + "\"");
    EXPECT_EQ(utf8(compact(arr({Vector2(1, 2)}))), "[\"" + utf8(Variant(Vector2(1, 2))) + "\"]");
}

TEST_F(JSONTest, CutsOffContainersThatContainThemselves) {
    Array inner = arr({1});
    // The same array appears twice. The printer marks the containers it is inside of and has to
    // unmark inner once it is printed, or the second one would be cut off as a cycle.
    Array repeated = arr({inner, inner}); // side by side, not inside itself: printed in full
    {
        ReportCounter reports;
        EXPECT_EQ(utf8(compact(repeated)), "[[1],[1]]");
        EXPECT_EQ(reports.count(), 0);
    }

    // Arrays share their contents when copied, so pushing a into itself stores a reference to the
    // same container and closes a cycle.
    Array a = arr({1});
    (void)a.push_back(a);
    Dictionary d;
    d["self"] = d;
    d["list"] = a;
    {
        ReportCounter reports;
        // The placeholder is a quoted string, so the output remains valid JSON. The outer array is
        // printed as usual and just its second occurrence is replaced.
        EXPECT_EQ(utf8(compact(a)), "[1,\"[...]\"]");
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().function, "_print_var");
        EXPECT_EQ(reports.last().file, "core/io/json.cpp");
        // The raw string needs the x delimiter, because the expected text itself has a closing
        // parenthesis followed by a quote after a.id().
        EXPECT_EQ(reports.last().error, R"x(Condition "p_markers.has(a.id())" is true. Returned: "\"[...]\"")x");
        EXPECT_EQ(reports.last().message, "Converting circular structure to JSON.");

        reports.clear();
        // d is cut where it meets itself under "self". Then a is printed under "list" and cut at
        // its own second element, which makes two reports in the order of printing.
        EXPECT_EQ(utf8(compact(d)), "{\"self\":\"{...}\",\"list\":[1,\"[...]\"]}");
        ASSERT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.error(0), R"x(Condition "p_markers.has(d.id())" is true. Returned: "\"{...}\"")x");
        EXPECT_EQ(reports.error(1), R"x(Condition "p_markers.has(a.id())" is true. Returned: "\"[...]\"")x");
    }
    // Counting never frees a cycle: break them.
    a.clear();
    d.clear();
}

TEST_F(JSONTest, PrintingStopsAt1024Levels) {
    Array outer;
    // Shares its contents with outer, so what is pushed through level extends the chain that hangs
    // from outer.
    Array level = outer;
    // Starts at 1 because outer is the first level; 1023 further arrays make 1024.
    for (int i = 1; i < 1024; i++) {
        Array next;
        (void)level.push_back(next);
        level = next;
    }
    {
        ReportCounter reports;
        EXPECT_EQ(JSON::print(outer, "", false), nested_arrays(1024));
        EXPECT_EQ(reports.count(), 0);
    }

    (void)level.push_back(Array()); // level 1025
    String expected;
    // The array at level 1025 is replaced by the quoted placeholder, and the 1024 arrays around it
    // are still closed, so the brackets stay balanced.
    for (int i = 0; i < 1024; i++) {
        expected += "[";
    }
    expected += "\"[...]\"";
    for (int i = 0; i < 1024; i++) {
        expected += "]";
    }
    ReportCounter reports;
    EXPECT_EQ(JSON::print(outer, "", false), expected);
    ASSERT_EQ(reports.count(), 1);
    // The depth counts from zero: the array at level 1024 has 1023 and passes, and the one at
    // level 1025 has 1024 and is cut off.
    EXPECT_EQ(reports.last().error, R"x(Condition "p_cur_indent >= MAX_DEPTH" is true. Returned: "\"[...]\"")x");
    EXPECT_EQ(reports.last().message, "Values nest deeper than 1024 levels.");
}

TEST_F(JSONTest, IndentTextRepeatsTheIndent) {
    EXPECT_EQ(utf8(JSON::indent_text("\t", 3)), "\t\t\t");
    EXPECT_EQ(utf8(JSON::indent_text("ab", 2)), "abab");
    EXPECT_EQ(utf8(JSON::indent_text("", 5)), "");
    EXPECT_EQ(utf8(JSON::indent_text("  ", 0)), "");
    // A negative count acts like zero and gives empty text.
    EXPECT_EQ(utf8(JSON::indent_text("  ", -3)), "");
}

// -- Both ways ------------------------------------------------------------------------------------

TEST_F(JSONTest, PrintedTextReadsBackToTheSameValue) {
    const Variant value = dict({
        {"reals", arr({0.1, 1.0 / 3.0, 1e-7, -2.5e-300, 5e-324, 1.7976931348623157e308, 1e20, 12.0, -0.0})},
        {"text", String(L"quote \" backslash \\ \b\f\n\r\t\v \x01 caf\u00e9 \U0001F600")},
        {"nested", arr({dict({{"empty", Array()}, {"none", Variant()}}), arr({true, false, Dictionary()})})},
        {"", String()},
    });
    // Indented text puts line breaks, spaces and tabs between the tokens, so the reader also has
    // to skip what the printer adds.
    for (const char *indent : {"", "  ", "\t"}) {
        SCOPED_TRACE(indent);
        const String text = JSON::print(value, indent, false);
        Variant back;
        String error;
        int line = 0;
        ASSERT_EQ(JSON::parse(text, back, error, line), OK) << utf8(error) << "\n" << utf8(text);
        EXPECT_TRUE(back.deep_equal(value)) << utf8(text);
        // Catches what deep_equal overlooks. If -0.0 came back as 0.0, the values would still
        // count as equal, but this second print would give 0 where the first gave -0.
        EXPECT_EQ(JSON::print(back, indent, false), text);
    }
}

} // namespace
