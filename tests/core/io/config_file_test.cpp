/*
 * Exercises a store of sections, keys and Variant values, filled either by set_value or by parsing
 * text. The fixture gives each test a fresh ConfigFile, but within a test the contents build up,
 * since parsing merges into what is already held. The tests fix the text rules, the order in which
 * names are listed, and the error code and report for each kind of misuse or broken text.
 */
#include "core/io/config_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_utils/report_counter.h"

namespace {

class ConfigFileTest : public testing::Test {
protected:
    Ref<ConfigFile> cf;
    void SetUp() override { cf.instance(); }
};

// The std::string copies the characters before the temporary that utf8() returns is destroyed.
std::string utf8(const String &p_text) {
    return p_text.utf8().get_data();
}

// Keeps the order of the array, so comparisons check the order of the names as well as their
// presence.
std::vector<std::string> names(const PoolStringArray &p_array) {
    std::vector<std::string> out;
    for (int i = 0; i < p_array.size(); i++) {
        out.push_back(utf8(p_array[i]));
    }
    return out;
}

typedef std::vector<std::string> Names;

TEST_F(ConfigFileTest, ParseFollowsTheLineRules) {
    ASSERT_EQ(cf->parse("a = 1\n[s]\nb = 2\n"), OK);
    // Keys ahead of the first header go into the section with the empty name.
    EXPECT_EQ(names(cf->get_sections()), (Names{"", "s"}));
    EXPECT_EQ((int64_t)cf->get_value("", "a"), 1);
    EXPECT_EQ((int64_t)cf->get_value("s", "b"), 2);

    // Blanks and line breaks inside key text vanish; blanks around a header name are trimmed;
    // comments are skipped; an empty header keeps the current section.
    ASSERT_EQ(cf->parse("[  t  ]\nmy key = 1\nsplit\nkey = \"x\" ; note\n; whole line\n[ ]\nc = true\n"), OK);
    // "my key" becomes mykey, and the line break in "split\nkey" disappears to give splitkey. c
    // still lands in t because the empty header did not change the section.
    EXPECT_EQ(names(cf->get_section_keys("t")), (Names{"mykey", "splitkey", "c"}));
    EXPECT_EQ(utf8(cf->get_value("t", "splitkey")), "x");

    // A quoted key holds what a bare one cannot; null erases a key set before or earlier.
    ASSERT_EQ(cf->parse("[s]\n\"x=y \\\"q\\\"\" = 3\nb = null\n"), OK);
    EXPECT_EQ((int64_t)cf->get_value("s", "x=y \"q\""), 3);
    // b was set to 2 by the first parse of this test, so the null here removes a key from an
    // earlier load.
    EXPECT_FALSE(cf->has_section_key("s", "b"));

    // Values of every shape read in their text form.
    ASSERT_EQ(cf->parse("[v]\nlist = [1, \"two\", Vector2(3, 4)]\nmap = {\"k\": 1.5}\n"), OK);
    EXPECT_EQ(cf->get_value("v", "list").get_type(), Variant::ARRAY);
    EXPECT_EQ(cf->get_value("v", "map").get_type(), Variant::DICTIONARY);
}

TEST_F(ConfigFileTest, LoadingMergesIntoWhatIsHeld) {
    cf->set_value("s", "keep", 1);
    cf->set_value("s", "replace", 2);
    ASSERT_EQ(cf->parse("[s]\nreplace = 20\nnew = 3\n"), OK);
    // replace keeps its place between the other two although its value came from the text, and
    // only new is added at the end.
    EXPECT_EQ(names(cf->get_section_keys("s")), (Names{"keep", "replace", "new"}));
    EXPECT_EQ((int64_t)cf->get_value("s", "replace"), 20);
}

TEST_F(ConfigFileTest, OrderFollowsFirstInsertion) {
    cf->set_value("b", "x", 1);
    cf->set_value("a", "y", 1);
    cf->set_value("a", "z", 1);
    cf->set_value("a", "y", 2); // replaced in place
    EXPECT_EQ(names(cf->get_sections()), (Names{"b", "a"}));
    EXPECT_EQ(names(cf->get_section_keys("a")), (Names{"y", "z"}));

    cf->erase_section_key("a", "y");
    cf->set_value("a", "y", 3); // back at the end
    EXPECT_EQ(names(cf->get_section_keys("a")), (Names{"z", "y"}));

    List<String> keys;
    keys.push_back("first");
    // The list overload appends without clearing, so "first" stays in front and the size is 1 + 2.
    cf->get_section_keys("a", &keys);
    ASSERT_EQ(keys.size(), 3);
    EXPECT_EQ(utf8(keys.back()->get()), "y");

    // Null on the last key drops the section; erase_section_key leaves it empty.
    cf->set_value("b", "x", Variant());
    EXPECT_FALSE(cf->has_section("b"));
    cf->erase_section_key("a", "z");
    cf->erase_section_key("a", "y");
    // The two ways of removing a key differ here: b vanished with its last key, while a survives
    // with none.
    EXPECT_TRUE(cf->has_section("a"));
    EXPECT_EQ(cf->get_section_keys("a").size(), 0);

    cf->erase_section("a");
    cf->set_value("", "", 1); // the empty name is valid at both levels
    EXPECT_TRUE(cf->has_section_key("", ""));
    cf->clear();
    EXPECT_EQ(cf->get_sections().size(), 0);
}

TEST_F(ConfigFileTest, MissingNamesAreReported) {
    ReportCounter reports;
    EXPECT_EQ((int64_t)cf->get_value("s", "k", 7), 7);
    // A default that is not null turns a missing key into a normal answer with no report.
    EXPECT_EQ(reports.count(), 0);

    EXPECT_EQ(cf->get_value("s", "k").get_type(), Variant::NIL);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"p_default.get_type() == Variant::NIL\" is true. Returned: Variant()");
    EXPECT_EQ(reports.last().message, "Couldn't find the given section \"s\" and key \"k\", and no default was given.");

    // Creates s, so that the erase of "nope" inside it below reaches the key check and not the
    // section check.
    cf->set_value("s", "k", 1);
    reports.clear();
    EXPECT_EQ(cf->get_section_keys("nope").size(), 0);
    cf->erase_section("nope");
    cf->erase_section_key("nope", "k");
    cf->erase_section_key("s", "nope");
    cf->set_value("nope", "k", Variant()); // silent
    // Five calls but four reports, because setting null on a missing name has nothing to erase and
    // counts as done.
    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.error(0), "Condition \"!values.has(p_section)\" is true.");
    EXPECT_EQ(reports.reports()[0].message, "Cannot get keys from nonexistent section \"nope\".");
    EXPECT_EQ(reports.reports()[1].message, "Cannot erase nonexistent section \"nope\".");
    EXPECT_EQ(reports.reports()[2].message, "Cannot erase key \"k\" from nonexistent section \"nope\".");
    EXPECT_EQ(reports.error(3), "Condition \"!values[p_section].has(p_key)\" is true.");
    EXPECT_EQ(reports.reports()[3].message, "Cannot erase nonexistent key \"nope\" from section \"s\".");
}

TEST_F(ConfigFileTest, SectionNamesThatBreakTheHeaderAreRefused) {
    // Written out as a header, the first name would read back as section a, a key, and section b.
    // Brackets and line breaks of either kind are therefore refused, and the value is dropped with
    // one report.
    for (const char *name : {"a]\nkey=1\n[b", "a[b", "a\nb", "x\r"}) {
        SCOPED_TRACE(name);
        ReportCounter reports;
        cf->set_value(name, "k", 1);
        EXPECT_FALSE(cf->has_section(name));
        EXPECT_EQ(reports.count(), 1);
    }
    // Text cannot bring one in either: a header spanning lines is a parse error.
    ReportCounter reports;
    EXPECT_EQ(cf->parse("[a\nb]\nk = 1\n"), ERR_PARSE_ERROR);
    EXPECT_EQ(cf->get_sections().size(), 0);
}

struct ParseErrorCase {
    // A null report means that only the error code and the number of reports are checked.
    const char *text;
    Error error;
    const char *report;
};

TEST_F(ConfigFileTest, ParseErrorsNameTheSourceLineAndCause) {
    const ParseErrorCase cases[] = {
        {"[open", ERR_PARSE_ERROR, "ConfigFile parse error at <string>:0: Unexpected EOF while parsing simple tag."},
        {"a = 1\nb = 2\nc = (\n", ERR_PARSE_ERROR, nullptr},
        {"k =", ERR_PARSE_ERROR, "ConfigFile parse error at <string>:0: Expected value, got EOF.."},
        {"\"unterminated = 1", ERR_INVALID_DATA, "ConfigFile parse error at <string>:0: Error reading quoted string."},
        {"x = Vector2(1, 2", ERR_PARSE_ERROR, nullptr},
    };
    for (const ParseErrorCase &c : cases) {
        SCOPED_TRACE(c.text);
        // A new object for each case, so nothing parsed earlier can affect the next result.
        Ref<ConfigFile> fresh;
        fresh.instance();
        ReportCounter reports;
        EXPECT_EQ(fresh->parse(c.text), c.error);
        ASSERT_EQ(reports.count(), 1);
        if (c.report) {
            EXPECT_EQ(reports.last().error, c.report);
        }
    }
    // What came before the error stays; the third line is line 2.
    ReportCounter reports;
    EXPECT_EQ(cf->parse("a = 1\nb = 2\nc = (\n"), ERR_PARSE_ERROR);
    // Lines are counted from 0. rfind with position 0 can match only at the start, which makes
    // this a prefix test that leaves the rest of the message open.
    EXPECT_EQ(reports.last().error.rfind("ConfigFile parse error at <string>:2: ", 0), 0u) << reports.last().error;
    EXPECT_TRUE(cf->has_section_key("", "b"));
}

TEST_F(ConfigFileTest, EndOfTextEndsTheParseQuietly) {
    ReportCounter reports;
    // A bare key cut off by the end of the text is dropped without an error, unlike "k =" above,
    // where the equals sign makes a value compulsory.
    for (const char *text : {"", "key", "; comment", "[s]\nkey", "[s]\n  \n"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(cf->parse(text), OK);
    }
    EXPECT_EQ(reports.count(), 0);
    EXPECT_FALSE(cf->has_section_key("s", "key"));
}

TEST_F(ConfigFileTest, DeepNestingFailsInsteadOfOverflowing) {
    std::string deep = "k = ";
    // Each bracket opens another nested array. The parser has to give up at some depth, because
    // recursion through all 100000 levels could exhaust the stack.
    deep += std::string(100000, '[');
    ReportCounter reports;
    EXPECT_EQ(cf->parse(deep.c_str()), ERR_PARSE_ERROR);
    // The value failed before it could be stored, so not even the unnamed section was created.
    EXPECT_FALSE(cf->has_section(""));
}

} // namespace
