/*
 * Checks the calls that take a String apart, by position, delimiter, whitespace or word boundary,
 * and join, which puts parts back together. Text results are compared by value, while comparing
 * ptr() shows that a call returned existing storage rather than an equal copy. Several edge cases
 * give an empty String, which can mean an empty slice as well as an index out of range.
 */
#include "core/string/ustring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

Vector<String> strings(std::initializer_list<const char *> p_items) {
    Vector<String> v;
    for (const char *item : p_items) {
        v.push_back(item);
    }
    return v;
}

// Converts to standard types so that a whole result is compared at once, including its number of
// parts.
std::vector<std::string> list(const Vector<String> &p_items) {
    std::vector<std::string> out;
    for (int i = 0; i < p_items.size(); i++) {
        out.push_back(p_items[i].utf8().get_data());
    }
    return out;
}

using Words = std::vector<std::string>;

} // namespace

TEST(StringSlice, Substr) {
    const String hello = "hello";
    EXPECT_EQ(hello.substr(1, 3), "ell");
    EXPECT_EQ(hello.substr(3, 10), "lo");
    EXPECT_EQ(hello.substr(0, -1).ptr(), hello.ptr()); // the whole String shares its storage
    EXPECT_EQ(hello.substr(0, 99).ptr(), hello.ptr());
    EXPECT_EQ(hello.substr(5), "");
    // A negative start gives nothing; it is not moved up to 0.
    EXPECT_EQ(hello.substr(-1, 2), "");
    EXPECT_EQ(hello.substr(1, 0), "");
    EXPECT_EQ(String().substr(0), "");
}

TEST(StringSlice, SliceAtACodeUnit) {
    const String s = "a,b,,c";
    // The text has slices 0 to 3. Slice 2 is the empty one between the two adjacent commas, while
    // index 4 is past the end and looks the same.
    const char *expected[] = {"a", "b", "", "c", ""};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(s.get_slicec(',', i), expected[i]) << i;
    }
    EXPECT_EQ(s.get_slicec(',', -1), "");
    EXPECT_EQ(String("abc").get_slicec(',', 0), "abc");
    EXPECT_EQ(String("abc").get_slicec(',', 1), "");
    EXPECT_EQ(String("a,").get_slicec(',', 1), "");
    EXPECT_EQ(String("abc").get_slicec(0, 0), "abc"); // 0 never matches
    EXPECT_EQ(String().get_slicec(',', 0), "");
}

TEST(StringSlice, SliceAtAString) {
    const String s = "a::b::::c";
    EXPECT_EQ(s.get_slice("::", 0), "a");
    EXPECT_EQ(s.get_slice("::", 1), "b");
    EXPECT_EQ(s.get_slice("::", 2), "");
    EXPECT_EQ(s.get_slice("::", 3), "c");
    EXPECT_EQ(s.get_slice("::", 4), "");
    // Three delimiters give four slices, the empty one included, matching the indices 0 to 3
    // above.
    EXPECT_EQ(s.get_slice_count("::"), 4);

    const String ab = "a,b";
    EXPECT_EQ(ab.get_slice(";", 5), "a,b"); // never found: the whole String for any slice
    EXPECT_EQ(ab.get_slice(",", 2), "");
    EXPECT_EQ(ab.get_slice(",", -1), "");
    EXPECT_EQ(ab.get_slice("", 0), "");
    EXPECT_EQ(String().get_slice(",", 0), "");

    EXPECT_EQ(ab.get_slice_count(";"), 1);
    EXPECT_EQ(ab.get_slice_count(""), 0);
    EXPECT_EQ(String().get_slice_count(","), 0);
    // Matches at 0 and 2 make two delimiters, hence three slices.
    EXPECT_EQ(String("aaaa").get_slice_count("aa"), 3); // non-overlapping
}

TEST(StringSlice, SplitSpaces) {
    // Runs of separators act as one, and those at either end produce no empty words.
    const Vector<String> words = String("  one\ttwo\nthree  ").split_spaces();
    EXPECT_EQ(list(words), (Words{"one", "two", "three"}));
    EXPECT_EQ(String("   ").split_spaces().size(), 0);
    EXPECT_EQ(String().split_spaces().size(), 0);
    EXPECT_EQ(list(String("end").split_spaces()), Words{"end"});

    String negative = "a";
    negative += (CharType)-1; // signed: a negative code unit separates words
    negative += "b";
    EXPECT_EQ(list(negative.split_spaces()), (Words{"a", "b"}));
}

TEST(StringSlice, Join) {
    EXPECT_EQ(String(", ").join(strings({"a", "b", "c"})), "a, b, c");
    EXPECT_EQ(String(", ").join(Vector<String>()), "");
    // The delimiter stands between parts even when both are empty: two parts, one dash.
    EXPECT_EQ(String("-").join(strings({"", ""})), "-");

    const Vector<String> one = strings({"single"});
    EXPECT_EQ(String(", ").join(one).ptr(), one[0].ptr()); // no copy for one part
}

TEST(StringSlice, CamelcaseToUnderscore) {
    // In a run of capitals the last one starts the next word if a lower-case letter follows, so
    // "XMLParser" splits before "P". A digit starts a new part, but a capital after it stays
    // attached: "Vector2D" gives "vector_2d". A lower-case letter after a digit does split, as in
    // "v_2_beta".
    struct Case {
        const char *text;
        bool lowercase;
        const char *expected;
    } cases[] = {
        {"CamelCase", true, "camel_case"},
        {"XMLParser", true, "xml_parser"},
        {"Vector2D", true, "vector_2d"},
        {"v2beta", true, "v_2_beta"},
        {"already_lower", true, "already_lower"},
        {"CamelCase", false, "Camel_Case"},
        {"getHTTPResponseCode", true, "get_http_response_code"},
        {"Node2DTransform", false, "Node_2D_Transform"},
        {"", true, ""},
        {"A", true, "a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(String(c.text).camelcase_to_underscore(c.lowercase), c.expected);
    }
    EXPECT_EQ(String("Camel").camelcase_to_underscore(), "camel");
}
