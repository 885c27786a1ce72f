/*
 * Compiles patterns with RegEx and checks what searching, substituting and group lookup return,
 * both through direct C++ calls and through calls by name as scripts make them. The fixture holds
 * one RegEx per test; compiled() gives it a new pattern and returns the same object, so later
 * calls on re use the pattern compiled last. Matches are separate objects that keep their own
 * subject and groups. Many tests also count reports, because finding nothing must stay silent
 * while using an invalid RegEx must not.
 */
#include "modules/regex/regex.h"

#include <gtest/gtest.h>

#include <string>

#include "core/object/class_db.h"
#include "core/object/method_bind.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Gives std::string so that a failed comparison prints readable text. The temporary UTF-8 buffer
// lives until the end of the full expression, long enough for the copy.
std::string text(const String &p_text) {
    return std::string(p_text.utf8().get_data());
}

// The quotes keep empty entries visible: the strings b, empty, b give 'b','','b'. An empty array
// gives an empty text.
std::string strings_of(const Array &p_array) {
    std::string out;
    for (int i = 0; i < p_array.size(); i++) {
        out += (i ? "," : "") + std::string("'") + text(p_array[i]) + "'";
    }
    return out;
}

class RegExTest : public testing::Test {
protected:
    // Done once for the whole suite, since the tests that use call(), get() and
    // ClassDB::get_method() find the methods by name.
    static void SetUpTestSuite() {
        ClassDB::register_class<RegExMatch>();
        ClassDB::register_class<RegEx>();
    }
    void SetUp() override { re.instance(); }

    // Uses EXPECT_EQ because the fatal ASSERT macros work only in functions that return void.
    // After a failed compile the test goes on with an invalid RegEx and the pattern is shown in
    // the message.
    Ref<RegEx> compiled(const char *p_pattern) {
        EXPECT_EQ(re->compile(String::utf8(p_pattern)), OK) << p_pattern;
        return re;
    }

    Ref<RegEx> re;
};

// A failed compile reports once, in the form offset, colon, message. The pattern text is kept
// through both a failed compile and clear(), so get_pattern() says nothing about whether the RegEx
// is usable; is_valid() does.
TEST_F(RegExTest, ABadPatternFailsWithItsOffsetAndKeepsItsText) {
    ReportCounter reports;
    EXPECT_EQ(re->compile("("), FAILED);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().function, "compile");
    // PCRE2 places the missing parenthesis at the pattern's end, offset 1.
    EXPECT_EQ(reports.last().error.rfind("1: ", 0), 0u) << reports.last().error;
    // The prefix "1: " is 3 characters long, so a longer text proves that a message follows the
    // offset.
    EXPECT_GT(reports.last().error.size(), 3u);
    EXPECT_FALSE(re->is_valid());
    EXPECT_EQ(text(re->get_pattern()), "(");

    // The same object recovers from the failed compile without a clear() in between.
    EXPECT_EQ(re->compile("a(b)"), OK);
    EXPECT_TRUE(re->is_valid());
    EXPECT_EQ(re->get_group_count(), 1);
    re->clear();
    EXPECT_FALSE(re->is_valid());
    EXPECT_EQ(text(re->get_pattern()), "a(b)");

    Ref<RegEx> fresh;
    fresh.instance();
    EXPECT_EQ(text(fresh->get_pattern()), "");
}

// An empty String holds no buffer at all: PCRE2 must still see a text of length 0, not a null one.
TEST_F(RegExTest, TheEmptyPatternAndTheEmptySubjectAreTexts) {
    ReportCounter reports;
    EXPECT_EQ(re->compile(""), OK);
    EXPECT_TRUE(re->is_valid());
    EXPECT_EQ(re->get_group_count(), 0);
    Ref<RegExMatch> match = re->search("");
    ASSERT_TRUE(match.is_valid());
    EXPECT_EQ(match->get_start(0), 0);
    EXPECT_EQ(match->get_end(0), 0);
    // The empty pattern matches where the search starts, so the match is at 2 and not at 0.
    match = re->search("abc", 2);
    ASSERT_TRUE(match.is_valid());
    EXPECT_EQ(match->get_start(0), 2);
    EXPECT_EQ(text(re->sub("", "y")), "y");
    // Two characters have three empty places, before, between and after them, and each one
    // receives the replacement.
    EXPECT_EQ(text(re->sub("ab", "-", true)), "-a-b-");
    EXPECT_EQ(text(compiled("^$")->sub("", "")), "");
    // The empty match at 0 ends where it began, so search_all stops after one match instead of
    // looping.
    EXPECT_EQ(compiled("^$")->search_all("").size(), 1);
    EXPECT_EQ(compiled("b")->sub("abc", ""), "ac"); // an empty replacement
    EXPECT_EQ(reports.count(), 0);
}

// Each query on a RegEx that was never compiled returns an empty result and reports the failed
// condition. The running count shows that no query stays silent or reports twice.
TEST_F(RegExTest, AnInvalidRegExRefusesEveryQuery) {
    ReportCounter reports;
    EXPECT_TRUE(re->search("abc").is_null());
    EXPECT_EQ(reports.last().error, "Condition \"!is_valid()\" is true. Returned: nullptr");
    EXPECT_EQ(re->search_all("abc").size(), 0);
    EXPECT_EQ(reports.count(), 2); // search_all reports once, through search
    EXPECT_EQ(text(re->sub("abc", "x")), "");
    EXPECT_EQ(reports.last().error, "Condition \"!is_valid()\" is true. Returned: String()");
    EXPECT_EQ(re->get_group_count(), 0);
    EXPECT_EQ(reports.last().error, "Condition \"!is_valid()\" is true. Returned: 0");
    EXPECT_EQ(re->get_names().size(), 0);
    EXPECT_EQ(reports.last().error, "Condition \"!is_valid()\" is true. Returned: result");
    // One report each from search, search_all, sub, get_group_count and get_names.
    EXPECT_EQ(reports.count(), 5);
}

// The end is exclusive and the offset inclusive. In "abcdef" with end 3, the 'd' at 3 is out of
// reach while the 'b' at 1 is found.
TEST_F(RegExTest, TheSearchSeesTheSubjectOnlyUpToItsEnd) {
    ReportCounter reports; // finding nothing is no error
    EXPECT_TRUE(compiled("d")->search("abcdef", 0, 3).is_null());
    Ref<RegExMatch> match = compiled("b")->search("abcdef", 0, 3);
    ASSERT_TRUE(match.is_valid());
    EXPECT_EQ(text(match->get_subject()), "abcdef"); // the whole subject, not cut at the end
    EXPECT_EQ(match->get_start(0), 1);
    EXPECT_EQ(match->get_end(0), 2);

    // Offsets outside the subject, negative ones included, find nothing.
    EXPECT_TRUE(re->search("abcb", 5).is_null());
    EXPECT_TRUE(re->search("abcb", -1).is_null());
    // The search starts at 2, past the 'b' at 1, yet the position is counted from the start of the
    // subject, which gives 3.
    EXPECT_EQ(re->search("abcb", 2)->get_start(0), 3);
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(RegExTest, OffsetsCountCharactersNotBytes) {
    // The literal is split before "b" because b is a hex digit and would be read as part of the
    // escape \xA9. Each accented letter takes two bytes in UTF-8, so the match ends at character
    // 3, where a byte count would say 5.
    Ref<RegExMatch> match = compiled("\xC3\xA9+")->search(String::utf8("a\xC3\xA9\xC3\xA9" "b"));
    ASSERT_TRUE(match.is_valid());
    EXPECT_EQ(match->get_start(0), 1);
    EXPECT_EQ(match->get_end(0), 3);
    EXPECT_EQ(match->get_string(0), String::utf8("\xC3\xA9\xC3\xA9"));
}

// The second alternative matched, so group 1 took no part. It still counts as a group and keeps
// its slot in the strings, which lets callers index them by group number.
TEST_F(RegExTest, GroupsThatTookNoPartAreEmptyAndMinusOne) {
    Ref<RegExMatch> match = compiled("(a)|(b)")->search("b");
    ASSERT_TRUE(match.is_valid());
    EXPECT_EQ(match->get_group_count(), 2);
    EXPECT_EQ(strings_of(match->get_strings()), "'b','','b'");
    EXPECT_EQ(match->get_start(1), -1);
    EXPECT_EQ(match->get_end(1), -1);
    EXPECT_EQ(text(match->get_string(1)), "");
    EXPECT_EQ(match->get_start(2), 0);
}

// A group can be named by an integer, a real number or a string. Any key that names no group gives
// an empty string or -1 and the lookup does not fail.
TEST_F(RegExTest, GroupLookupByNumberOrName) {
    Ref<RegExMatch> match = compiled("(?<first>b)(c)")->search("abcd");
    ASSERT_TRUE(match.is_valid());
    EXPECT_EQ(text(match->get_string("first")), "b");
    EXPECT_EQ(match->get_start("first"), 1);
    EXPECT_EQ(text(match->get_string(1.9)), "b"); // a real number is cut to its integer part
    EXPECT_EQ(text(match->get_string(2)), "c");
    // An unknown name gives the same empty text as a group that took no part.
    EXPECT_EQ(text(match->get_string("nope")), "");
    EXPECT_EQ(match->get_start(99), -1);
    EXPECT_EQ(match->get_end(-1), -1);
    // An array is neither a number nor a name, so it names no group.
    EXPECT_EQ(match->get_start(Variant(Array())), -1);
    // Numbers past 32 bits name no group; cut to 32 bits, these would be groups 1 and 2
    // (2^32 + 1 and -2^32 + 2).
    EXPECT_EQ(match->get_start(Variant(int64_t(1) << 32 | 1)), -1);
    EXPECT_EQ(text(match->get_string(Variant(int64_t(-4294967294)))), "");
    EXPECT_EQ(match->get_end(4294967298.0), -1);
    // The dictionary maps names to group numbers; group 2 has no name and is left out.
    Dictionary names = match->get_names();
    EXPECT_EQ(names.size(), 1);
    EXPECT_EQ(int(names["first"]), 1);

    // A match made by a script is empty.
    Ref<RegExMatch> blank;
    blank.instance();
    EXPECT_EQ(blank->get_group_count(), 0);
    EXPECT_EQ(blank->get_strings().size(), 0);
    EXPECT_EQ(text(blank->get_string()), "");
    EXPECT_EQ(blank->get_start(), -1);
}

// PCRE2 refuses duplicate names unless an option allows them, so the pattern compiling at all
// depends on that option. The name x stands for groups 1 and 2, and in "b" only group 2 took part,
// so x must lead to 2.
TEST_F(RegExTest, DuplicateNamesTakeTheGroupThatMatched) {
    Ref<RegExMatch> match = compiled("(?<x>a)|(?<x>b)")->search("b");
    ASSERT_TRUE(match.is_valid());
    Dictionary names = match->get_names();
    EXPECT_EQ(names.size(), 1);
    EXPECT_EQ(int(names["x"]), 2);
    EXPECT_EQ(text(match->get_string("x")), "b");
    // Both groups are called x, but the RegEx lists the name once.
    EXPECT_EQ(strings_of(re->get_names()), "'x'");

    EXPECT_EQ(strings_of(compiled("(?<b>1)(?<a>2)")->get_names()), "'a','b'"); // the table is sorted by name
}

// Each search starts where the last match ended. In "baaa" the first match of a* is empty at 0,
// the next search would start at 0 again, and so the search ends there and the later run of 'a' is
// not reached.
TEST_F(RegExTest, SearchAllStopsWhereAnEmptyMatchStandsStill) {
    Array all = compiled("a*")->search_all("baaa");
    ASSERT_EQ(all.size(), 1);
    Ref<RegExMatch> only(all[0]);
    EXPECT_EQ(only->get_start(0), 0);
    EXPECT_EQ(only->get_end(0), 0);

    // Offset 2 skips the '1' at position 1 and leaves "22" and "333".
    all = compiled("[0-9]+")->search_all("a1b22c333", 2);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(text(Ref<RegExMatch>(all[0])->get_string()), "22");
    EXPECT_EQ(text(Ref<RegExMatch>(all[1])->get_string()), "333");
    // End 5 cuts the view to "a1b22", so "333" is out of reach.
    EXPECT_EQ(compiled("[0-9]+")->search_all("a1b22c333", 0, 5).size(), 2); // "1" and "22"
}

// The searches of one search_all share their match block: each match still holds only its own
// groups and names, as a search from the same place gives them.
TEST_F(RegExTest, SearchAllGivesWhatSearchesFromEachEndGive) {
    // The subject splits into five runs that alternate between the two groups, so a group left
    // over from the previous match in the shared block would show at once.
    const String subject = "ab12cd3e";
    const Array all = compiled("(?<d>[0-9]+)|(?<w>[a-z]+)")->search_all(subject);
    ASSERT_EQ(all.size(), 5);
    const char *const expected[] = {"w:ab", "d:12", "w:cd", "d:3", "w:e"};
    // Takes the values 0, 2, 4, 6 and 7, the end of the match before.
    int from = 0;
    for (int i = 0; i < all.size(); i++) {
        SCOPED_TRACE(i);
        const Ref<RegExMatch> match(all[i]);
        const Ref<RegExMatch> alone = re->search(subject, from);
        ASSERT_TRUE(alone.is_valid());
        Dictionary names = match->get_names();
        // Only the group that took part has its name listed, although the pattern has two names.
        ASSERT_EQ(names.size(), 1);
        const String name = names.keys()[0];
        EXPECT_EQ(text(name + ":" + match->get_string(name)), expected[i]);
        EXPECT_EQ(strings_of(match->get_strings()), strings_of(alone->get_strings()));
        EXPECT_EQ(match->get_start(name == "d" ? 2 : 1), -1); // the other group took no part
        EXPECT_EQ(int(names[name]), name == "d" ? 1 : 2);
        EXPECT_EQ(alone->get_names().size(), 1);
        EXPECT_EQ(int(alone->get_names()[name]), int(names[name]));
        from = match->get_end();
    }
}

// In the replacement, $0 is the whole match, $2 a numbered group, ${w} a named group and $$ a
// plain dollar sign.
TEST_F(RegExTest, Substitution) {
    compiled("b");
    // Text before the offset is kept and text after the end is dropped: offset 2 gives "ab"
    // followed by "c<b>", while end 2 gives only "a<b>". A bad offset gives an empty string, not
    // the subject.
    const struct {
        bool all;
        int offset, end;
        const char *expected;
    } cases[] = {
            {true, 0, -1, "a<b>c<b>"}, // longer than the subject + 1: substituted again with a larger buffer
            {false, 0, -1, "a<b>cb"},
            {true, 0, 2, "a<b>"}, // the text after the end is dropped
            {true, 2, -1, "abc<b>"},
            {true, 9, -1, ""}, // a bad offset
    };
    for (const auto &c : cases) {
        EXPECT_EQ(text(re->sub("abcb", "<$0>", c.all, c.offset, c.end)), c.expected)
                << c.all << " " << c.offset << " " << c.end;
    }
    EXPECT_EQ(text(compiled("z")->sub("abcb", "x", true, 0, 2)), "ab"); // no match: the subject up to the end
    EXPECT_EQ(text(compiled("(?<w>\\w+)@(\\w+)")->sub("me@host", "${w} at $2 $$")), "me at host $");
    // With no match in an empty subject, the replacement must not appear.
    EXPECT_EQ(text(compiled("x")->sub("", "y")), "");
}

// A match must not borrow from its RegEx or from the last search. The second search leaves the
// first match's subject alone, and both stay readable after the RegEx is cleared and released.
TEST_F(RegExTest, AMatchOutlivesItsRegEx) {
    Ref<RegExMatch> first = compiled("o+")->search("foo");
    Ref<RegExMatch> second = re->search("boo!");
    re->clear();
    re.unref();
    EXPECT_EQ(text(first->get_subject()), "foo");
    EXPECT_EQ(text(second->get_subject()), "boo!");
    EXPECT_EQ(text(second->get_string()), "oo");
}

// Scripts pass 64-bit integers: an offset or end past 2^32 lies past any subject. Cut to its low 32
// bits, 2^32 + 5 would be offset 5 and 2^32 + 2 end 2.
TEST_F(RegExTest, OffsetsAndEndsPastThirtyTwoBitsReachTheMethodsWhole) {
    const Variant subject = String("abcdefgb");
    const Variant past_offset = int64_t(4294967301); // 2^32 + 5
    const Variant past_end = int64_t(4294967298);    // 2^32 + 2
    const Variant zero = 0;
    Variant::CallError error;

    compiled("b");
    // The third argument of call() is the number of arguments passed, so the end keeps its default
    // here.
    const Variant *offset_args[] = {&subject, &past_offset};
    EXPECT_TRUE(Ref<RegExMatch>(re->call("search", offset_args, 2, error)).is_null()); // not the 'b' at 7
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(Array(re->call("search_all", offset_args, 2, error)).size(), 0);

    // The 'g' stands at 6. With the end cut to 2, only "ab" would be seen and nothing found.
    compiled("g");
    const Variant *end_args[] = {&subject, &zero, &past_end};
    Ref<RegExMatch> match(re->call("search", end_args, 3, error)); // the whole subject is seen
    ASSERT_TRUE(match.is_valid());
    EXPECT_EQ(match->get_start(0), 6);
    EXPECT_EQ(Array(re->call("search_all", end_args, 3, error)).size(), 1);

    const Variant replacement = String("<$0>");
    const Variant all = true;
    const Variant *sub_end_args[] = {&subject, &replacement, &all, &zero, &past_end};
    // An end cut to 2 would give "ab" here, with no 'g' to replace.
    EXPECT_EQ(text(re->call("sub", sub_end_args, 5, error)), "abcdef<g>b");
    const Variant *sub_offset_args[] = {&subject, &replacement, &all, &past_offset};
    // With the offset cut to 5, the 'g' at 6 would be replaced and the text would not be empty.
    EXPECT_EQ(text(re->call("sub", sub_offset_args, 4, error)), ""); // a bad offset
}

// A RegEx on the stack has no Ref that holds it, so compile and search must work without one. The
// match is still a counted object of its own.
TEST_F(RegExTest, EngineCodeMayHoldARegExByValue) {
    RegEx local;
    ASSERT_EQ(local.compile("[a-z]+"), OK);
    Ref<RegExMatch> match = local.search("12ab3");
    ASSERT_TRUE(match.is_valid());
    EXPECT_EQ(text(match->get_string()), "ab");
}

TEST_F(RegExTest, ScriptsReachTheBoundMethodsAndProperties) {
    // The casts compare the exact bound types, so narrowing an offset or end to 32 bits makes them
    // null. The extra parentheses stop the commas in the template arguments from splitting the
    // macro's argument.
    EXPECT_TRUE((dynamic_cast<MethodBind3RC<Ref<RegExMatch>, const String &, int64_t, int64_t> *>(
                         ClassDB::get_method("RegEx", "search")) != nullptr));
    EXPECT_TRUE((dynamic_cast<MethodBind3RC<Array, const String &, int64_t, int64_t> *>(
                         ClassDB::get_method("RegEx", "search_all")) != nullptr));
    EXPECT_TRUE((dynamic_cast<MethodBind5RC<String, const String &, const String &, bool, int64_t, int64_t> *>(
                         ClassDB::get_method("RegEx", "sub")) != nullptr));
    EXPECT_TRUE((dynamic_cast<MethodBind1RC<String, const Variant &> *>(ClassDB::get_method("RegExMatch", "get_string")) !=
                 nullptr));

    Variant::CallError error;
    const Variant pattern = String("(\\d)(\\d)");
    const Variant *compile_args[] = {&pattern};
    EXPECT_EQ(int(re->call("compile", compile_args, 1, error)), OK);
    const Variant subject = String("x12y34");
    const Variant *search_args[] = {&subject};
    // Passing only the subject makes the call use the bound defaults, so the whole text is
    // searched from its start.
    const Variant found = re->call("search", search_args, 1, error); // offset and end by default
    ASSERT_EQ(error.error, Variant::CallError::CALL_OK);
    Ref<RegExMatch> match(found);
    ASSERT_TRUE(match.is_valid());
    EXPECT_EQ(strings_of(match->get("strings")), "'12','1','2'");
    EXPECT_EQ(text(match->get("subject")), "x12y34");
    const Array all = re->call("search_all", search_args, 1, error);
    EXPECT_EQ(all.size(), 2);
    const Variant replacement = String("[$2$1]");
    const Variant yes = true;
    const Variant *sub_args[] = {&subject, &replacement, &yes};
    // The groups are swapped in both matches: 12 becomes [21] and 34 becomes [43].
    EXPECT_EQ(text(re->call("sub", sub_args, 3, error)), "x[21]y[43]");
}

} // namespace
