/*
 * Checks how a node path is built from name lists or from text, printed, compared, indexed and
 * shared between copies. The helper names turns C strings into the name lists a path takes, and
 * text_of prints a path for comparison, so most tests go from lists or text to a path and back to
 * text. The fixture sets up the StringName table before the first test and cleans it up after the
 * last. Failed calls are checked through ReportCounter, and sharing through the allocation count.
 */
#include "core/node_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/os/memory.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Names need the StringName table, so it is set up once for the whole suite. Names and paths made
// in a test must be gone before the clean-up, which holds because they are locals of the test
// bodies.
class NodePathTest : public testing::Test {
protected:
    static void SetUpTestSuite() { StringName::setup(); }
    static void TearDownTestSuite() { StringName::cleanup(); }
};

Vector<StringName> names(const std::vector<const char *> &p_texts) {
    Vector<StringName> out;
    for (const char *text : p_texts) {
        out.push_back(StringName(text));
    }
    return out;
}

std::string text_of(const NodePath &p_path) {
    return String(p_path).utf8().get_data();
}

TEST_F(NodePathTest, TextFormOfNameLists) {
    struct Case {
        std::vector<const char *> path;
        std::vector<const char *> subpath;
        bool absolute;
        const char *text;
    };
    const Case cases[] = {
        {{"a", "b"}, {"c"}, false, "a/b:c"},
        {{"a", "b"}, {"c"}, true, "/a/b:c"},
        {{}, {"position", "x"}, false, ":position:x"}, // sub-names only
        {{"Sprite"}, {}, false, "Sprite"},
        {{"root", "Main"}, {}, true, "/root/Main"},
    };
    for (const Case &c : cases) {
        const NodePath path(names(c.path), names(c.subpath), c.absolute);
        EXPECT_EQ(text_of(path), c.text);
        EXPECT_EQ(path.is_absolute(), c.absolute) << c.text;
        EXPECT_EQ(path.get_name_count(), (int)c.path.size()) << c.text;
        EXPECT_EQ(path.get_subname_count(), (int)c.subpath.size()) << c.text;
        EXPECT_FALSE(path.is_empty()) << c.text;
    }
}

TEST_F(NodePathTest, NoNamesGiveTheEmptyPath) {
    // The absolute flag is dropped when there are no names. The text "/" is different: in the
    // splitting test further down it gives an absolute path that prints as "/".
    const NodePath path(Vector<StringName>(), Vector<StringName>(), true);
    EXPECT_TRUE(path.is_empty());
    EXPECT_FALSE(path.is_absolute());
    EXPECT_EQ(text_of(path), "");
    EXPECT_EQ(path.get_name_count(), 0);
    EXPECT_TRUE(path == NodePath());
}

TEST_F(NodePathTest, EqualityComparesFlagAndNames) {
    const NodePath ab(names({"a", "b"}), names({"c"}), false);
    EXPECT_TRUE(ab == NodePath(names({"a", "b"}), names({"c"}), false)); // separately built
    EXPECT_TRUE(ab == NodePath(String("a/b:c")));                        // slash flag not compared
    EXPECT_FALSE(ab == NodePath(names({"a", "b"}), names({"c"}), true));
    EXPECT_FALSE(ab == NodePath(names({"a", "b"}), names({}), false));
    EXPECT_FALSE(ab == NodePath(names({"a", "b"}), names({"d"}), false));
    EXPECT_FALSE(NodePath(names({"a"}), names({}), false) == NodePath(names({"a", "b"}), names({}), false));
    EXPECT_FALSE(ab == NodePath());
    EXPECT_FALSE(NodePath() == ab);
    EXPECT_TRUE(NodePath() == NodePath());
    EXPECT_TRUE(ab != NodePath(names({"b", "a"}), names({"c"}), false));
}

TEST_F(NodePathTest, NameAccessChecksItsIndex) {
    const NodePath path(names({"a", "b"}), names({"x"}), false);
    EXPECT_EQ(path.get_name(1), StringName("b"));
    EXPECT_EQ(path.get_subname(0), StringName("x"));

    // Three bad indices follow: one past the end, a negative one, and one that would fit the names
    // but not the single sub-name. Each gives an empty name and one report that quotes the size of
    // the list that was asked.
    ReportCounter reports;
    EXPECT_EQ(path.get_name(2), StringName());
    EXPECT_EQ(path.get_name(-1), StringName());
    EXPECT_EQ(path.get_subname(1), StringName());
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Index p_idx = 2 is out of bounds (data->path.size() = 2).");
    EXPECT_EQ(reports.reports()[0].function, "get_name");
    EXPECT_EQ(reports.reports()[0].file, "core/node_path.cpp");
    EXPECT_EQ(reports.error(1), "Index p_idx = -1 is out of bounds (data->path.size() = 2).");
    EXPECT_EQ(reports.error(2), "Index p_idx = 1 is out of bounds (data->subpath.size() = 1).");
    EXPECT_EQ(reports.reports()[2].function, "get_subname");

    reports.clear();
    // A path without names holds no data, and that is checked before the index, so the report
    // names the missing data rather than a bound.
    const NodePath empty;
    EXPECT_EQ(empty.get_name(0), StringName());
    EXPECT_EQ(empty.get_subname(0), StringName());
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"!data\" is true. Returned: StringName()");
    EXPECT_EQ(reports.error(1), "Condition \"!data\" is true. Returned: StringName()");
    EXPECT_EQ(reports.last().function, "get_subname");
}

TEST_F(NodePathTest, CopiesShareTheDataUntilTheLastRelease) {
    // Built before the first count is read, so the allocations for the list and its names are not
    // part of the difference measured below.
    const Vector<StringName> list = names({"shared", "path"});
    const uint64_t before = Memory::get_alloc_count();
    {
        NodePath a(list, Vector<StringName>(), true);
        const uint64_t with_data = Memory::get_alloc_count();
        EXPECT_EQ(with_data, before + 1); // the data only: the name list itself is shared

        NodePath b(a);
        NodePath c;
        c = b;
        c = c; // keeps its data
        EXPECT_EQ(Memory::get_alloc_count(), with_data);
        EXPECT_EQ(text_of(c), "/shared/path");

        // Two of the three holders let go here, by unref and by assignment. The path c still
        // prints the full text and the count does not drop; that happens when c leaves the scope.
        a.unref();
        EXPECT_TRUE(a.is_empty());
        b = NodePath();
        EXPECT_TRUE(b.is_empty());
        EXPECT_EQ(text_of(c), "/shared/path");
        EXPECT_EQ(Memory::get_alloc_count(), with_data);
    }
    EXPECT_EQ(Memory::get_alloc_count(), before);
}

TEST_F(NodePathTest, TextIsSplitIntoNamesAndSubNames) {
    struct Case {
        const char *text;
        std::vector<const char *> path;
        std::vector<const char *> subpath;
        bool absolute;
        const char *printed;
    };
    const Case cases[] = {
        {"a/b:c", {"a", "b"}, {"c"}, false, "a/b:c"},
        {"/root/Main", {"root", "Main"}, {}, true, "/root/Main"},
        {":position:x", {}, {"position", "x"}, false, ":position:x"},
        {"Sprite", {"Sprite"}, {}, false, "Sprite"},
        {"a//b/", {"a", "b"}, {}, false, "a/b"}, // runs of "/" count as one
        {"a:b:", {"a"}, {"b"}, false, "a:b"},    // a ":" at the end adds nothing
        {"a:b/c", {"a"}, {"b/c"}, false, "a:b/c"},
        {"/", {}, {}, true, "/"}, // the root itself
    };
    for (const Case &c : cases) {
        const NodePath path{String(c.text)};
        EXPECT_EQ(text_of(path), c.printed);
        // The text "/" has no names, and a path built from two empty lists would be the empty,
        // non-absolute one, so that case is checked by its text, flag and counts alone.
        if (!c.path.empty() || !c.subpath.empty()) {
            EXPECT_TRUE(path == NodePath(names(c.path), names(c.subpath), c.absolute)) << c.text;
        }
        EXPECT_EQ(path.is_absolute(), c.absolute) << c.text;
        EXPECT_EQ(path.get_name_count(), (int)c.path.size()) << c.text;
        EXPECT_EQ(path.get_subname_count(), (int)c.subpath.size()) << c.text;
    }
}

TEST_F(NodePathTest, TextWithoutNamesOrWithAnEmptySubNameGivesTheEmptyPath) {
    ReportCounter reports;
    // A missing text or a lone ":" gives the empty path without a report. An empty sub-name
    // between two colons, as in "a::b" below, is an error and is reported.
    EXPECT_TRUE(NodePath(String()).is_empty());
    EXPECT_TRUE(NodePath(String(":")).is_empty());
    EXPECT_EQ(reports.count(), 0);

    const NodePath bad{String("a::b")};
    EXPECT_TRUE(bad.is_empty());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Method failed.");
    EXPECT_EQ(reports.last().message, "Invalid NodePath 'a::b'.");
}

} // namespace
