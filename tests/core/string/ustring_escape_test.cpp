/*
 * Compares String's escaping and unescaping results with literal texts: C-style, JSON, XML,
 * percent encoding and property-name quoting. The decoders run over tables that mix complete
 * sequences with broken ones, so what passes through untouched is fixed as firmly as what is
 * decoded. The two percent-encoding pairs share inputs, since they differ in the case of their hex
 * digits and in how they treat broken sequences. In the table loops SCOPED_TRACE puts the row's
 * text into a failure message.
 */
#include "core/string/ustring.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/test_utils/report_counter.h"

// Readable Strings in failure messages.
static void PrintTo(const String &p_str, std::ostream *p_os) {
    *p_os << '"' << p_str.utf8().get_data() << '"';
}

TEST(StringEscape, CEscapeChains) {
    EXPECT_EQ(String("a\\b?").c_escape(), "a\\\\b\\?");
    EXPECT_EQ(String("\a\b\f\n\r\t\v'\"").c_escape(), "\\a\\b\\f\\n\\r\\t\\v\\'\\\"");
    // The text holds ten two-character escapes and must shrink to ten single characters.
    EXPECT_EQ(String("\\a\\b\\f\\n\\r\\t\\v\\'\\\"\\?").c_unescape(), "\a\b\f\n\r\t\v'\"?");
    // The double backslash is resolved last: backslash, backslash, n gives a backslash and a newline.
    EXPECT_EQ(String("\\\\n").c_unescape(), "\\\n");
    // No escape is formed by a backslash and z, so the pair survives the earlier steps and the
    // last one folds it into a single backslash.
    EXPECT_EQ(String("a\\\\z").c_unescape(), "a\\z");
    // Earlier steps see the second backslash first: "\\b" is a backslash and a backspace.
    EXPECT_EQ(String("a\\\\b").c_unescape(), "a\\\b");
    EXPECT_EQ(String("a\"b\\").c_escape_quotes(), "a\\\"b\\\\");
    // Only quotes and backslashes are touched here: the newline stays raw, whereas c_escape writes
    // it as a backslash and an n.
    EXPECT_EQ(String("a\nb").c_escape_quotes(), "a\nb");
}

TEST(StringEscape, JsonEscapeLeavesSlashesAndOtherControls) {
    EXPECT_EQ(String("/").json_escape(), "/");
    EXPECT_EQ(String("\v").json_escape(), "\\v");
    EXPECT_EQ(String("\x01").json_escape(), "\x01");
    // The backslash and the quote after it each gain a backslash, giving three backslashes and a
    // quote. Escaping the quote first would let the backslash step double the one just added.
    EXPECT_EQ(String("a\\\"b\b\f\n\r\t").json_escape(), "a\\\\\\\"b\\b\\f\\n\\r\\t");
    EXPECT_EQ(String("'?").json_escape(), "'?");
}

TEST(StringEscape, XmlEscape) {
    EXPECT_EQ(String("a<b>&\"'").xml_escape(), "a&lt;b&gt;&amp;\"'");
    // With true both kinds of quote are replaced as well, which text placed inside a quoted
    // attribute value needs.
    EXPECT_EQ(String("a<b>&\"'").xml_escape(true), "a&lt;b&gt;&amp;&quot;&apos;");
    EXPECT_EQ(String("&lt;").xml_escape(), "&amp;lt;"); // "&" goes first
}

// A numeric reference needs at least one digit, a closing semicolon and a value from 1 to
// 0x7FFFFFFF; failing that, it is copied through as it stands. In the first row 0x41 gives A, 66
// gives B, and the unknown name stays whole.
TEST(StringEscape, XmlUnescapeEntities) {
    struct Case {
        const CharType *text;
        const CharType *expected;
    };
    const Case cases[] = {
        {L"&#x41;&#66;&amp;&bogus;", L"AB&&bogus;"},
        {L"&lt;&gt;&quot;&apos;", L"<>\"'"},
        {L"&#0;", L"&#0;"},
        {L"&#x;", L"&#x;"},
        {L"&#;", L"&#;"},
        {L"&#X41;", L"&#X41;"}, // only a lower-case x starts the hexadecimal form
        {L"&#x41", L"&#x41"},
        {L"&#65", L"&#65"},
        {L"&#6a;", L"&#6a;"},
        {L"&#x1F600;", L"\U0001F600"},
        {L"&#xe9;&#XE9;", L"\u00e9&#XE9;"},
        {L"&#x7FFFFFF0;", L"\x7FFFFFF0"},
        {L"&#x80000000;", L"&#x80000000;"}, // over 31 bits
        {L"&#2147483647;", L"\x7FFFFFFF"},
        {L"&#2147483648;", L"&#2147483648;"},
        {L"&#99999999999999999999999999;", L"&#99999999999999999999999999;"},
        {L"&&amp;", L"&&"},
        {L"&am", L"&am"},
        {L"&gt", L"&gt"},
        {L"&quot", L"&quot"},
        {L"a&", L"a&"},
        {L"&#", L"&#"},
        {L"&#x4", L"&#x4"},
        {L"", L""},
        {L"plain", L"plain"},
    };
    ReportCounter reports;
    for (const Case &c : cases) {
        const String text(c.text);
        SCOPED_TRACE(text.utf8().get_data());
        const String out = text.xml_unescape();
        EXPECT_EQ(out, String(c.expected));
        // size() counts the terminator, so "AB" must report 3, while an empty string reports 0.
        // This catches a result whose text was shortened without its buffer being resized to
        // match.
        EXPECT_EQ(out.size(), out.empty() ? 0 : out.length() + 1);
    }
    EXPECT_EQ(reports.count(), 0);
}

TEST(StringEscape, PercentEncodingOfUtf8Bytes) {
    const String text = String(L"a b/\u00e9");
    // The last character, U+00E9, is the two bytes C3 A9 in UTF-8, so it becomes two sequences.
    // http_escape writes upper-case hex digits and percent_encode lower-case ones.
    EXPECT_EQ(text.http_escape(), "a%20b%2F%C3%A9");
    EXPECT_EQ(text.percent_encode(), "a%20b%2f%c3%a9");
    EXPECT_EQ(String("AZaz09-._~").http_escape(), "AZaz09-._~");
    EXPECT_EQ(String("+%&?").http_escape(), "%2B%25%26%3F");
    EXPECT_EQ(String().http_escape(), "");

    // Every code point up to U+00FF and beyond goes out as its UTF-8 bytes and comes back whole.
    String all;
    // Starts at 1 because a zero would end the text, as the "a%00b" rows below show.
    for (CharType c = 1; c < 0x120; c++) {
        all += c;
    }
    // This one takes four UTF-8 bytes, against one or two for the code points from the loop.
    all += (CharType)0x1F600;
    EXPECT_EQ(all.http_escape().http_unescape(), all);
    EXPECT_EQ(all.percent_encode().percent_decode(), all);
}

TEST(StringEscape, HttpUnescape) {
    struct Case {
        const CharType *text;
        const CharType *expected;
    };
    const Case cases[] = {
        {L"%41%4", L"A%4"},
        {L"%zz", L"%zz"},
        {L"%4z", L"4z"},
        {L"%c3%a9", L"\u00e9"}, // both cases of hex
                                // digits are read
        {L"%C3%A9", L"\u00e9"},
        {L"%c3%A9", L"\u00e9"},
        {L"a%00b", L"a"},
        {L"\u00e9%41", L"\u00e9A"},
        {L"a+b", L"a+b"},
        {L"%", L"%"},
        {L"%%41", L"%A"},
        {L"", L""},
    };
    for (const Case &c : cases) {
        const String text(c.text);
        SCOPED_TRACE(text.utf8().get_data());
        EXPECT_EQ(text.http_unescape(), String(c.expected));
    }
}

// Unlike http_unescape, percent_decode drops the percent sign from "%zz". Both leave a sequence
// cut off by the end of the text alone, and both keep a plus sign as a plus.
TEST(StringEscape, PercentDecode) {
    struct Case {
        const CharType *text;
        const CharType *expected;
    };
    const Case cases[] = {
        {L"%c3%a9", L"\u00e9"}, {L"%C3%A9", L"\u00e9"}, {L"%zz", L"zz"}, {L"%4z", L"4z"},  {L"\u00e9%41", L"\u00e9A"},
        {L"a%00b", L"a"},       {L"%4", L"%4"},         {L"a%", L"a%"},  {L"a+b", L"a+b"}, {L"", L""},
    };
    for (const Case &c : cases) {
        const String text(c.text);
        SCOPED_TRACE(text.utf8().get_data());
        EXPECT_EQ(text.percent_decode(), String(c.expected));
    }
}

TEST(StringEscape, QuotePropertyName) {
    EXPECT_EQ(String("a b").quote_property_name(), "\"a b\"");
    EXPECT_EQ(String("a_b").quote_property_name(), "a_b");
    EXPECT_EQ(String("a/b:c").quote_property_name(), "a/b:c");
    EXPECT_EQ(String("a\"b").quote_property_name(), "\"a\\\"b\"");
    EXPECT_EQ(String("x=1").quote_property_name(), "\"x=1\"");
    EXPECT_EQ(String("a;b").quote_property_name(), "\"a;b\"");
    EXPECT_EQ(String("[x]").quote_property_name(), "\"[x]\"");
    EXPECT_EQ(String("a\\b\t").quote_property_name(), "\"a\\\\b\t\"");
    EXPECT_EQ(String(L"\u00e9").quote_property_name(), String(L"\"\u00e9\""));
    String negative = "a";
    // A negative character value must count as one that needs quoting: two characters plus two
    // quotes make the length of 4 expected below.
    negative += (CharType)-5;
    EXPECT_EQ(negative.quote_property_name().length(), 4);
    EXPECT_EQ(String().quote_property_name(), "");
}
