/*
 * Exercises searching, counting, splitting, editing, URL parsing and number formatting on String,
 * largely through tables of inputs and results. Small helpers build key lists and turn Vectors
 * into std::vector, so that a whole split result can be compared at once. Where error reports
 * matter, a ReportCounter is created before the calls under test, and its count shows whether they
 * reported or stayed silent. Positions are counted in code units from zero, and -1 stands for "not
 * found".
 */
#include "core/string/ustring.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/test_utils/report_counter.h"

// Readable Strings in failure messages.
static void PrintTo(const String &p_str, std::ostream *p_os) {
    *p_os << '"' << p_str.utf8().get_data() << '"';
}

namespace {

// Keeps the order of the list; find_any reports a key by its position in it, so reordering items
// changes the expected key index.
Vector<String> strings(std::initializer_list<const char *> p_items) {
    Vector<String> v;
    for (const char *item : p_items) {
        v.push_back(String(item));
    }
    return v;
}

// Goes through UTF-8 and a C string, so a part with an embedded zero would be cut there. The
// temporary from utf8() lives until the end of the statement, long enough for push_back to copy
// the bytes.
std::vector<std::string> to_std(const Vector<String> &p_parts) {
    std::vector<std::string> out;
    for (int i = 0; i < p_parts.size(); i++) {
        out.push_back(p_parts[i].utf8().get_data());
    }
    return out;
}

// Overloaded on the element type, so the integer splits read like the text splits.
std::vector<int> to_std(const Vector<int> &p_values) {
    std::vector<int> out;
    for (int i = 0; i < p_values.size(); i++) {
        out.push_back(p_values[i]);
    }
    return out;
}

} // namespace

TEST(StringSearch, FindWithStringAndBytePatterns) {
    const String abc = "abc";
    // An empty String pattern never matches; an empty byte pattern matches where the search starts.
    EXPECT_EQ(abc.find(String()), -1);
    EXPECT_EQ(abc.find("", 1), 1);
    // A start equal to the length is still accepted for the empty byte pattern; one further is
    // not. An empty String finds nothing, even at 0.
    EXPECT_EQ(abc.find("", 3), 3);
    EXPECT_EQ(abc.find("", 4), -1);
    EXPECT_EQ(String().find(""), -1);
    EXPECT_EQ(String().find(String("a")), -1);
    EXPECT_EQ(abc.find((const char *)nullptr), -1);

    struct Case {
        const char *text;
        const char *what;
        int from;
        int expected;
    };
    // A match must begin at or after the start: "bc" from 2 skips the one at 1 and finds 4. In
    // "aab" the search for "ab" has to restart at index 1 after failing at 0. A negative start
    // finds nothing instead of being clamped. The long text has 36 units, so "z" at 35 tests the
    // very last place and a start of 36 lies past it.
    const Case cases[] = {
        {"abcabc", "bc", 0, 1},  {"abcabc", "bc", 2, 4},    {"abcabc", "c", 5, 5},  {"abcabc", "c", 6, -1},
        {"abcabc", "abc", 3, 3}, {"abcabc", "abcd", 0, -1}, {"abcabc", "x", 0, -1}, {"abcabc", "a", -1, -1},
        {"aab", "ab", 0, 1},     {"ab", "abc", 0, -1},
        // One unit is looked for unit by unit over the first 16 places, then by the wide scan.
        {"0123456789abcdefghijklmnopqrstuvwxyz", "f", 0, 15},
        {"0123456789abcdefghijklmnopqrstuvwxyz", "g", 0, 16},
        {"0123456789abcdefghijklmnopqrstuvwxyz", "h", 1, 17},
        {"0123456789abcdefghijklmnopqrstuvwxyz", "z", 3, 35},
        {"0123456789abcdefghijklmnopqrstuvwxyz", "0", 1, -1},
        {"0123456789abcdefghijklmnopqrstuvwxyz", "z", 36, -1},
        {"0123456789abcdef", "f", 0, 15},
        {"0123456789abcdef", "!", 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.what + " from " + std::to_string(c.from));
        // Both overloads must agree on these rows. Empty patterns are kept out of the table
        // because there the two differ.
        EXPECT_EQ(String(c.text).find(String(c.what), c.from), c.expected);
        EXPECT_EQ(String(c.text).find(c.what, c.from), c.expected);
    }
}

TEST(StringSearch, BytePatternsWidenAsLatin1) {
    // The byte 0xE9 is the code unit 233 (é), for one-byte and longer patterns alike.
    const String text = String(L"x\u00e9y");
    EXPECT_EQ(text.find("\xE9"), 1);
    // The "y" is no hex digit, so the escape ends after E9 and the pattern is two units long.
    EXPECT_EQ(text.find("\xE9y"), 1);
    EXPECT_TRUE(text.begins_with("x\xE9"));
    EXPECT_EQ(text.replace("\xE9", "e"), "xey");
}

TEST(StringSearch, RfindClampsItsStart) {
    const String s = "abcabc";
    // The start is the highest index at which a match may begin, so from 2 only the match at 0
    // qualifies. Both -1 and 99 fall back to the last place where three units fit in six, index 3.
    EXPECT_EQ(s.rfind("abc", 2), 0);
    EXPECT_EQ(s.rfind("abc", -1), 3);
    EXPECT_EQ(s.rfind("abc", 99), 3);
    EXPECT_EQ(s.rfind("abc", 0), 0);
    EXPECT_EQ(s.rfind("c"), 5);
    EXPECT_EQ(s.rfind("abcabcd"), -1);
    EXPECT_EQ(s.rfind(String()), -1);
    EXPECT_EQ(String().rfind(String()), -1);
}

TEST(StringSearch, CaseInsensitiveSearches) {
    const String s = "Hello WORLD hello";
    EXPECT_EQ(s.findn("world"), 6);
    EXPECT_EQ(s.findn("HELLO", 1), 12);
    EXPECT_EQ(s.findn("xyz"), -1);
    EXPECT_EQ(s.findn(String()), -1);
    EXPECT_EQ(s.rfindn("HELLO"), 12);
    // The second "hello" begins at 12, just beyond the start of 11, which leaves the one at 0.
    EXPECT_EQ(s.rfindn("hello", 11), 0);
    EXPECT_EQ(s.countn("HELLO"), 2);
    // The case tables reach past ASCII.
    EXPECT_EQ(String(L"x\u00c4\u0416").findn(String(L"\u00e4\u0436")), 1);
    EXPECT_EQ(s.replacen("HELLO", "bye"), "bye WORLD bye");
}

TEST(StringSearch, FindAnyTriesKeysInOrderAtEachPosition) {
    const String s = "hello world";
    EXPECT_EQ(s.find_any(strings({"xyz", "o"})), 4);
    int key = -1;
    // Position counts before key order: at 4 "wor" fails and "o w" fits, so key 1 is reported.
    // From 5 that place is passed, and "wor" at 6 gives key 0.
    EXPECT_EQ(s.find_any(strings({"wor", "o w"}), 0, &key), 4);
    EXPECT_EQ(key, 1);
    EXPECT_EQ(s.find_any(strings({"wor", "o w"}), 5, &key), 6);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(s.find_any(strings({"xyz", ""}), 3), 3); // an empty key matches at once
    EXPECT_EQ(s.find_any(strings({"ldx"})), -1);       // a key running past the end does not match
    EXPECT_EQ(s.find_any(strings({"o"}), -1), -1);
    EXPECT_EQ(s.find_any(Vector<String>()), -1);
    EXPECT_EQ(String().find_any(strings({""})), -1);
}

TEST(StringSearch, CountIsNonOverlappingInsideARange) {
    const String s = "aaaa";
    // After a match at 0 the count goes on at 2, not at 1, so four units hold two pairs.
    EXPECT_EQ(s.count("aa"), 2);
    // The end is exclusive: indices 1 and 2 are searched.
    EXPECT_EQ(s.count("a", 1, 3), 2);
    EXPECT_EQ(s.count("a", 3, 1), 0);
    // An end of 0 means the end of the text, not an empty range, so all four are counted.
    EXPECT_EQ(s.count("a", 0, 0), 4);
    EXPECT_EQ(s.count("a", 2), 2);
    EXPECT_EQ(s.count("a", 1, 99), 3);
    EXPECT_EQ(s.count("a", -1), 0);
    EXPECT_EQ(s.count("a", 0, -1), 0);
    EXPECT_EQ(s.count(String()), 0);
    EXPECT_EQ(s.count("aaaaa"), 0);
    EXPECT_EQ(String("abAB").countn("ab"), 2);
}

TEST(StringSearch, PrefixAndSuffixTests) {
    const String abc = "abc";
    EXPECT_TRUE(abc.begins_with(String("ab")));
    EXPECT_FALSE(abc.begins_with(String("abcd")));
    EXPECT_TRUE(abc.begins_with(String()));
    EXPECT_TRUE(String().begins_with(String()));
    EXPECT_TRUE(abc.begins_with("ab"));
    EXPECT_FALSE(abc.begins_with("abcd"));
    EXPECT_FALSE(abc.begins_with("b"));
    EXPECT_TRUE(abc.begins_with(""));
    // Differs from the String overload above, which accepts an empty prefix on an empty String.
    EXPECT_FALSE(String().begins_with(""));
    EXPECT_FALSE(abc.begins_with((const char *)nullptr));
    EXPECT_TRUE(abc.ends_with("bc"));
    EXPECT_FALSE(abc.ends_with("ab"));
    EXPECT_FALSE(abc.ends_with("xabc"));
    EXPECT_TRUE(abc.ends_with(String()));
    EXPECT_TRUE(String().ends_with(String()));

    EXPECT_TRUE(String("\"a\"").is_quoted());
    EXPECT_TRUE(String("'a'").is_quoted());
    // Only the first and last units are compared, and in a one-unit String they are the same one,
    // so a lone quote mark counts as quoted.
    EXPECT_TRUE(String("\"").is_quoted());
    EXPECT_FALSE(String("\"a'").is_quoted());
    EXPECT_FALSE(String("a").is_quoted());
    EXPECT_FALSE(String().is_quoted());
}

TEST(StringSearch, SplitFromTheLeft) {
    using V = std::vector<std::string>;
    // The limit counts cuts, not parts: one cut gives two parts, and the second keeps its comma.
    EXPECT_EQ(to_std(String("a,b,c").split(",", true, 1)), (V{"a", "b,c"}));
    EXPECT_EQ(to_std(String("a,b,c").split(",")), (V{"a", "b", "c"}));
    EXPECT_EQ(to_std(String(",a,,b,").split(",", false)), (V{"a", "b"}));
    EXPECT_EQ(to_std(String(",a,,b,").split(",", true)), (V{"", "a", "", "b", ""}));
    EXPECT_EQ(to_std(String("a::b::c").split("::")), (V{"a", "b", "c"}));
    // Skipped empty parts do not count towards maxsplit.
    EXPECT_EQ(to_std(String(",,a,b,c").split(",", false, 1)), (V{"a", "b,c"}));
    EXPECT_EQ(to_std(String().split(",", false)), V{});
    // Empty text still holds one empty part, which is dropped when empty parts are not allowed.
    EXPECT_EQ(to_std(String().split(",", true)), V{""});
    EXPECT_EQ(to_std(String("a,b").split(String())), V{"a,b"});
    EXPECT_EQ(to_std(String("a,b").split(String(), false)), V{"a,b"});
}

TEST(StringSearch, RsplitFromTheRight) {
    using V = std::vector<std::string>;
    // The limit is spent from the right end, but the parts are still returned in left-to-right
    // order.
    EXPECT_EQ(to_std(String("a,b,c").rsplit(",", true, 1)), (V{"a,b", "c"}));
    EXPECT_EQ(to_std(String("a,b,c").rsplit(",")), (V{"a", "b", "c"}));
    EXPECT_EQ(to_std(String(",a,,b,").rsplit(",", false)), (V{"a", "b"}));
    EXPECT_EQ(to_std(String(",a,,b,").rsplit(",", true)), (V{"", "a", "", "b", ""}));
    EXPECT_EQ(to_std(String("a::b::c").rsplit("::", true, 1)), (V{"a::b", "c"}));
    // With an empty delimiter the whole text is returned as one part, even if it is empty and
    // empty parts are not allowed. A real delimiter, as in the next line, drops it.
    EXPECT_EQ(to_std(String().rsplit(String(), false)), V{""});
    EXPECT_EQ(to_std(String().rsplit(",", false)), V{});
    EXPECT_EQ(to_std(String("ab").rsplit(",", false)), V{"ab"});
}

TEST(StringSearch, SplitIntsReadEachPartAlone) {
    using V = std::vector<int>;
    EXPECT_EQ(to_std(String("1,2,,-3").split_ints(",", false)), (V{1, 2, -3}));
    // An empty part that is kept reads as 0, so the positions of the later numbers are preserved.
    EXPECT_EQ(to_std(String("1,2,,-3").split_ints(",", true)), (V{1, 2, 0, -3}));
    // Other characters around the digits are skipped while the sign is respected: "b-2x" reads as
    // -2.
    EXPECT_EQ(to_std(String("a1,b-2x,+7").split_ints(",")), (V{1, -2, 7}));
    EXPECT_EQ(to_std(String("12,34").split_ints(",")), (V{12, 34}));
    // Beyond 32 bits a part is clamped instead of wrapping.
    EXPECT_EQ(to_std(String("99999999999,-99999999999").split_ints(",")), (V{INT32_MAX, INT32_MIN}));
    EXPECT_EQ(to_std(String().split_ints(",", false)), V{});

    EXPECT_EQ(to_std(String("1;2,,3").split_ints_mk(strings({",", ";"}), false)), (V{1, 2, 3}));
    EXPECT_EQ(to_std(String("1;2,,3").split_ints_mk(strings({",", ";"}), true)), (V{1, 2, 0, 3}));
    // The earliest position wins over the order of the keys.
    EXPECT_EQ(to_std(String("1<>2").split_ints_mk(strings({">", "<"}), true)), (V{1, 0, 2}));
    // An empty delimiter would never advance: it is ignored.
    EXPECT_EQ(to_std(String("1,2").split_ints_mk(strings({"", ","}))), (V{1, 2}));
    // With the empty delimiter ignored none is left, so the whole text is a single number.
    EXPECT_EQ(to_std(String("12").split_ints_mk(strings({""}))), V{12});
}

TEST(StringSearch, InsertLeftRight) {
    const String s = "abcd";
    EXPECT_EQ(s.insert(99, "x"), "abcdx");
    // A negative position leaves the text alone, whereas one past the end appends.
    EXPECT_EQ(s.insert(-1, "x"), "abcd");
    EXPECT_EQ(s.insert(0, "x"), "xabcd");
    EXPECT_EQ(s.insert(2, "xy"), "abxycd");
    EXPECT_EQ(s.insert(2, String()), "abcd");
    EXPECT_EQ(String().insert(0, "x"), "x");
    // The argument is the position where the kept tail starts, not the number of units to keep;
    // left() does take a count.
    EXPECT_EQ(s.right(1), "bcd");
    EXPECT_EQ(s.right(4), "");
    EXPECT_EQ(s.right(-2), "abcd");
    EXPECT_EQ(s.left(-3), "");
    EXPECT_EQ(s.left(2), "ab");
    EXPECT_EQ(s.left(9), "abcd");
}

TEST(StringSearch, EraseRemovesOnlyWhatLiesInside) {
    struct Case {
        int pos;
        int chars;
        const char *expected;
    };
    // The range is cut to the text before anything goes: from -1 with a count of 2 it covers -1
    // and 0, so just "a" is removed. From 1 with INT32_MAX, adding position and count would
    // overflow an int, yet the result must be "a".
    const Case cases[] = {
        {1, 2, "ad"},   {0, 4, ""},          {2, 99, "ab"},
        {-1, 2, "bcd"}, {2, -1, "abcd"}, // a negative count erases nothing
        {4, 1, "abcd"}, {1, INT32_MAX, "a"}, {INT32_MIN, 1, "abcd"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.pos) + ", " + std::to_string(c.chars));
        // erase changes the String in place, so each row needs a fresh one.
        String s = "abcd";
        s.erase(c.pos, c.chars);
        EXPECT_EQ(s, c.expected);
    }
}

TEST(StringSearch, OrdAtReportsOutsideTheText) {
    const String s = "abc";
    EXPECT_EQ(s.ord_at(2), 'c');
    ReportCounter reports;
    EXPECT_EQ(s.ord_at(3), 0);
    EXPECT_EQ(s.ord_at(-1), 0);
    // Stops the test if a report is missing, since the checks below read the last one. That is the
    // report for index -1, the second bad call.
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.last().function, "ord_at");
    EXPECT_EQ(reports.last().file, "core/string/ustring.cpp");
    EXPECT_NE(reports.last().error.find("Index p_idx = -1 is out of bounds (length() = 3)."), std::string::npos);
    EXPECT_EQ(reports.last().type, ERR_HANDLER_ERROR);
}

TEST(StringSearch, ReplaceForms) {
    const String s = "a-b-c";
    EXPECT_EQ(s.replace("-", "+"), "a+b+c");
    // Inserted text is not searched again; otherwise "--" would keep matching "-".
    EXPECT_EQ(s.replace(String("-"), String("--")), "a--b--c");
    EXPECT_EQ(s.replace(String("-b-"), String()), "ac");
    // Matches are taken from the left: the first two units become "b" and the third stays.
    EXPECT_EQ(String("aaa").replace(String("aa"), String("b")), "ba");
    EXPECT_EQ(String("aaa").replace("aa", "b"), "ba");
    // Nothing replaced: the same storage comes back.
    EXPECT_EQ(s.replace(String("x"), String("y")).ptr(), s.ptr());
    EXPECT_EQ(s.replace(String(), String("y")).ptr(), s.ptr());
    EXPECT_EQ(s.replace("", "y").ptr(), s.ptr());
    EXPECT_EQ(s.replace((const char *)nullptr, "y"), s);
    // A null replacement deletes the matches, while a null pattern above changes nothing.
    EXPECT_EQ(s.replace("-", nullptr), "abc");
    EXPECT_EQ(s.replace_first("-", "+"), "a+b-c");
    EXPECT_EQ(s.replace_first("c", "+"), "a-b-+");
    EXPECT_EQ(s.replace_first("x", "+").ptr(), s.ptr());
}

TEST(StringSearch, ParseUrl) {
    struct Case {
        const char *url;
        Error err;
        const char *scheme;
        const char *host;
        int port;
        const char *path;
    };
    // Scheme and host come back in lower case, and the part up to "@" is dropped. An IPv6 host
    // needs brackets, which are stripped, and without them its colons make the URL invalid. Port 0
    // in an OK row means none was given, whereas an explicit 0 is refused. Refused rows list
    // outputs too: 65536 is still handed back, and a larger number is clamped to INT32_MAX.
    const Case cases[] = {
        {"HTTPS://user:pa:ss@Example.COM:8443/a/b?q=1", OK, "https://", "example.com", 8443, "/a/b?q=1"},
        {"ws://[FE80::1]:80/chat", OK, "ws://", "fe80::1", 80, "/chat"},
        {"[::1]", OK, "", "::1", 0, ""},
        {"example.com", OK, "", "example.com", 0, ""},
        {"://host", OK, "://", "host", 0, ""},
        {"http://host:1", OK, "http://", "host", 1, ""},
        {"http://host:65535/", OK, "http://", "host", 65535, "/"},
        {"http://[::1/x", ERR_INVALID_PARAMETER, "http://", "", 0, "/x"},
        {"http://fe80::1/x", ERR_INVALID_PARAMETER, "http://", "", 0, "/x"},
        {"host:0", ERR_INVALID_PARAMETER, "", "host", 0, ""},
        {"host:65536", ERR_INVALID_PARAMETER, "", "host", 65536, ""},
        {"host:99999999999", ERR_INVALID_PARAMETER, "", "host", INT32_MAX, ""},
        {"host:-1", ERR_INVALID_PARAMETER, "", "host", -1, ""},
        {"host:http", ERR_INVALID_PARAMETER, "", "host", 0, ""},
        {"host:", ERR_INVALID_PARAMETER, "", "host", 0, ""},
        {"/path/only", ERR_INVALID_PARAMETER, "", "", 0, "/path/only"},
        {"", ERR_INVALID_PARAMETER, "", "", 0, ""},
    };
    ReportCounter reports;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        // Stale values that no row expects, so an output that parse_url leaves unwritten fails the
        // comparison, on errors as well.
        String scheme = "old", host = "old", path = "old";
        int port = -7;
        EXPECT_EQ(String(c.url).parse_url(scheme, host, port, path), c.err);
        EXPECT_EQ(scheme, c.scheme);
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(path, c.path);
    }
    // Outside text: bad ports are refused without reports.
    EXPECT_EQ(reports.count(), 0);
}

TEST(StringSearch, UnsignedAndHexFormatting) {
    EXPECT_EQ(String::num_uint64(255, 16), "ff");
    EXPECT_EQ(String::num_uint64(0, 2), "0");
    EXPECT_EQ(String::num_uint64(5, 2), "101");
    // Lies above INT64_MAX, so passing through a signed value would show up as a wrong number.
    EXPECT_EQ(String::num_uint64(UINT64_MAX), "18446744073709551615");
    EXPECT_EQ(String::num_uint64(UINT64_MAX, 16), "ffffffffffffffff");
    EXPECT_EQ(String::num_uint64(35, 36), "z");
    EXPECT_EQ(String::num_uint64(36, 36), "10");
    {
        // Base 0 would divide by zero and base 1 never end.
        ReportCounter reports;
        EXPECT_EQ(String::num_uint64(7, 0), "");
        EXPECT_EQ(String::num_uint64(7, 1), "");
        // The digits run from 0 to 9 and a to z, which makes 36 the largest base.
        EXPECT_EQ(String::num_uint64(7, 37), "");
        EXPECT_EQ(reports.count(), 3);
    }

    // The small bytes 0x00 and 0x01 check that a leading zero is written, and those from 0x80 up
    // that no sign is carried into the digits.
    const uint8_t digest[16] = {0x00, 0x01, 0xAB, 0xFF, 0x10, 0x20, 0x30, 0x40,
                                0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0};
    const String hex = String::hex_encode_buffer(digest, 16);
    EXPECT_EQ(hex, "0001abff102030405060708090a0b0c0");
    EXPECT_EQ(hex.length(), 32);
    EXPECT_EQ(String::hex_encode_buffer(digest, 0), "");
}
