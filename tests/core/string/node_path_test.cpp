/*
 * Pins down how NodePath builds, prints, compares and hashes a path made of node names, sub-names
 * after ":" and a flag for a leading "/". Paths come from name lists or from parsed text, and many
 * tests check one route against the other. Copies share one body, which the tests observe through
 * the allocation count, and the joined sub-names and the hash are cached for all holders. The
 * empty path has no body: asking it for a name reports an error, while its counts and hash are
 * quietly 0.
 */
#include "core/string/node_path.h"

#include <gtest/gtest.h>

#include <type_traits>

#include <string>
#include <vector>

#include "core/os/memory.h"
#include "core/variant/variant.h"
#include "tests/test_utils/report_counter.h"

namespace {

class NodePathTest : public testing::Test {};

// An empty input gives an empty Vector, so names({}) stands for "no sub-names" in the calls below.
Vector<StringName> names(const std::vector<const char *> &p_texts) {
    Vector<StringName> out;
    for (const char *text : p_texts) {
        out.push_back(StringName(text));
    }
    return out;
}

std::string text_of(const NodePath &p_path) {
    // The characters are copied into the returned std::string before the temporary UTF-8 buffer is
    // destroyed.
    return String(p_path).utf8().get_data();
}

// Printing puts "/" between node names and ":" before each sub-name, even the first; a "/" in
// front comes from the flag alone.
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
    // The flag is passed as true on purpose: without names no body is made, so there is nowhere to
    // keep it and is_absolute() answers false.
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
    // One path is a prefix of the other here, so comparing only the names both have would wrongly
    // call them equal.
    EXPECT_FALSE(NodePath(names({"a"}), names({}), false) == NodePath(names({"a", "b"}), names({}), false));
    // Tried both ways round, because the side without a body can be either operand.
    EXPECT_FALSE(ab == NodePath());
    EXPECT_FALSE(NodePath() == ab);
    EXPECT_TRUE(NodePath() == NodePath());
    EXPECT_TRUE(ab != NodePath(names({"b", "a"}), names({"c"}), false));
}

TEST_F(NodePathTest, NameAccessChecksItsIndex) {
    const NodePath path(names({"a", "b"}), names({"x"}), false);
    EXPECT_EQ(path.get_name(1), StringName("b"));
    EXPECT_EQ(path.get_subname(0), StringName("x"));

    ReportCounter reports;
    EXPECT_EQ(path.get_name(2), StringName());
    EXPECT_EQ(path.get_name(-1), StringName());
    EXPECT_EQ(path.get_subname(1), StringName());
    ASSERT_EQ(reports.count(), 3);
    // The text quotes the checked expression as written in the source, so renaming p_idx or
    // data->path there changes what is expected here.
    EXPECT_EQ(reports.error(0), "Index p_idx = 2 is out of bounds (data->path.size() = 2).");
    EXPECT_EQ(reports.reports()[0].function, "get_name");
    EXPECT_EQ(reports.reports()[0].file, "core/string/node_path.cpp");
    EXPECT_EQ(reports.error(1), "Index p_idx = -1 is out of bounds (data->path.size() = 2).");
    EXPECT_EQ(reports.error(2), "Index p_idx = 1 is out of bounds (data->subpath.size() = 1).");
    EXPECT_EQ(reports.reports()[2].function, "get_subname");

    // Clearing makes the report indexes start at 0 again for the second half.
    reports.clear();
    const NodePath empty;
    EXPECT_EQ(empty.get_name(0), StringName());
    EXPECT_EQ(empty.get_subname(0), StringName());
    ASSERT_EQ(reports.count(), 2);
    // The body is checked before the index, so index 0 on an empty path gives this message and not
    // one about bounds.
    EXPECT_EQ(reports.error(0), "Condition \"!data\" is true. Returned: StringName()");
    EXPECT_EQ(reports.error(1), "Condition \"!data\" is true. Returned: StringName()");
    EXPECT_EQ(reports.last().function, "get_subname");
}

TEST_F(NodePathTest, CopiesShareTheDataUntilTheLastRelease) {
    const Vector<StringName> list = names({"shared", "path"});
    // Taken after the list is built, so that the list's own storage and its names stay out of the
    // difference.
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

        // The holders let go one by one, a through unref() and b by taking an empty path. c still
        // holds the body, so its text survives and the count stays at before + 1.
        a.unref();
        EXPECT_TRUE(a.is_empty());
        b = NodePath();
        EXPECT_TRUE(b.is_empty());
        EXPECT_EQ(text_of(c), "/shared/path");
        EXPECT_EQ(Memory::get_alloc_count(), with_data);
    }
    // c was the last holder and freed the body on leaving the block; list is still alive, so the
    // count returns exactly to its start.
    EXPECT_EQ(Memory::get_alloc_count(), before);
}

// Only the first ":" ends the node names. After it "/" is an ordinary character, which is why
// "a:b/c" has the single sub-name "b/c".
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
        {"a:", {"a"}, {}, false, "a"},
        {"//a:b", {"a"}, {"b"}, true, "/a:b"},
    };
    for (const Case &c : cases) {
        const NodePath path{String(c.text)};
        EXPECT_EQ(text_of(path), c.printed);
        // The "/" row is left out: with two empty lists the constructor gives the empty path,
        // which is not the root. Its flag and counts are still checked below.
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
    EXPECT_TRUE(NodePath(String()).is_empty());
    // The only sub-name is empty and stands at the end, so it is dropped without a report, and
    // nothing remains.
    EXPECT_TRUE(NodePath(String(":")).is_empty());
    EXPECT_EQ(reports.count(), 0);

    // An empty sub-name between two ":" is an error that discards the whole path, including the
    // valid a in front.
    const NodePath bad{String("a::b")};
    EXPECT_TRUE(bad.is_empty());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Method failed.");
    EXPECT_EQ(reports.last().message, "Invalid NodePath 'a::b'.");
    EXPECT_EQ(reports.last().function, "NodePath");
    EXPECT_EQ(reports.last().file, "core/string/node_path.cpp");

    reports.clear();
    EXPECT_TRUE(NodePath(String("/a/b:x::")).is_empty()); // the empty sub-name is not the last one
    EXPECT_TRUE(NodePath(String("::")).is_empty());
    // One report for each of the two texts, as parsing stops at the first empty sub-name.
    EXPECT_EQ(reports.count(), 2);
}

TEST_F(NodePathTest, CountsOfNamesAndSubNames) {
    const NodePath empty;
    EXPECT_EQ(empty.get_name_count(), 0);
    EXPECT_EQ(empty.get_subname_count(), 0);
    const NodePath path{String("a/b:c:d")};
    EXPECT_EQ(path.get_name_count(), 2);
    EXPECT_EQ(path.get_subname_count(), 2);
    const NodePath root{String("/")};
    // The root has a body but no names, so is_empty() cannot be replaced by a test for zero
    // counts.
    EXPECT_FALSE(root.is_empty());
    EXPECT_EQ(root.get_name_count(), 0);
    EXPECT_EQ(root.get_subname_count(), 0);
}

TEST_F(NodePathTest, BuiltFromNodeNamesOnly) {
    const NodePath path(names({"root", "a"}), true);
    EXPECT_EQ(text_of(path), "/root/a");
    EXPECT_EQ(path.get_subname_count(), 0);
    EXPECT_TRUE(path == NodePath(String("/root/a")));
    EXPECT_EQ(text_of(NodePath(names({"a"}), false)), "a");

    // No names is the empty path whatever the flag says: the root is only made from "/".
    const NodePath none(Vector<StringName>(), true);
    EXPECT_TRUE(none.is_empty());
    EXPECT_FALSE(none.is_absolute());
}

TEST_F(NodePathTest, ConcatenatedSubNamesAreJoinedOnceAndShared) {
    const NodePath path{String(":position:x")};
    EXPECT_EQ(path.get_name_count(), 0);
    const StringName joined = path.get_concatenated_subnames();
    // The joined form has ":" between the sub-names but none in front, unlike the printed path
    // ":position:x".
    EXPECT_EQ(joined, StringName("position:x"));

    // Copies share the cache; a separately parsed equal path interns the same name.
    const NodePath copy(path);
    EXPECT_EQ(copy.get_concatenated_subnames(), joined);
    EXPECT_EQ(NodePath(String("a/b:position:x")).get_concatenated_subnames(), joined);
    EXPECT_EQ(NodePath(String("n:single")).get_concatenated_subnames(), StringName("single"));

    ReportCounter reports;
    // A path with a body but no sub-names gives the empty name silently; only a path without a
    // body reports.
    EXPECT_EQ(NodePath(String("a/b")).get_concatenated_subnames(), StringName()); // nothing to join
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(NodePath().get_concatenated_subnames(), StringName());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"!data\" is true. Returned: StringName()");
    EXPECT_EQ(reports.last().function, "get_concatenated_subnames");
    EXPECT_EQ(reports.last().file, "core/string/node_path.cpp");
}

// Node names are joined with "/" into one name that goes before the existing sub-names:
// "/root/a:b" turns into the two sub-names "root/a" and "b", with no node names left.
TEST_F(NodePathTest, PropertyPathMovesTheNodeNamesIntoTheFirstSubName) {
    struct Case {
        const char *text;
        std::vector<const char *> subpath;
        const char *printed;
    };
    const Case cases[] = {
        {"/root/a:b", {"root/a", "b"}, ":root/a:b"}, // the leading "/" is dropped
        {"a/b:c", {"a/b", "c"}, ":a/b:c"},
        {"Sprite", {"Sprite"}, ":Sprite"},
    };
    for (const Case &c : cases) {
        const NodePath property = NodePath(String(c.text)).get_as_property_path();
        EXPECT_EQ(text_of(property), c.printed);
        EXPECT_FALSE(property.is_absolute()) << c.text;
        EXPECT_EQ(property.get_name_count(), 0) << c.text;
        EXPECT_TRUE(property == NodePath(Vector<StringName>(), names(c.subpath), false)) << c.text;
    }

    // Without node names the path is already a property path: returned as it is.
    const NodePath sub_only{String(":b")};
    EXPECT_TRUE(sub_only.get_as_property_path() == sub_only);
    const NodePath root{String("/")};
    EXPECT_TRUE(root.get_as_property_path() == root);
    // The root has no node names to move, so it comes back unchanged and keeps its flag, unlike
    // the absolute path in the table.
    EXPECT_TRUE(root.get_as_property_path().is_absolute());
    EXPECT_TRUE(NodePath().get_as_property_path().is_empty());
}

TEST_F(NodePathTest, HashIsTheXorOfTheFlagAndAllNames) {
    const uint32_t a = StringName("a").hash();
    const uint32_t b = StringName("b").hash();
    // If the two hashes were equal, a ^ b would be 0, the hash of the empty path, and the checks
    // below would prove little.
    ASSERT_NE(a, b);
    ASSERT_NE(a ^ b, 0u);

    EXPECT_EQ(NodePath().cached_hash(), 0u);
    EXPECT_EQ(NodePath(String("a")).cached_hash(), a);
    // The flag adds a 1 to the xor, so "/" alone hashes to 1 while the empty path hashes to 0.
    EXPECT_EQ(NodePath(String("/a")).cached_hash(), a ^ 1u);
    EXPECT_EQ(NodePath(String("/")).cached_hash(), 1u);
    // Order and the split between names and sub-names do not count; a name twice cancels out.
    EXPECT_EQ(NodePath(String("a/b")).cached_hash(), a ^ b);
    EXPECT_EQ(NodePath(String("b/a")).cached_hash(), a ^ b);
    EXPECT_EQ(NodePath(String("a:b")).cached_hash(), a ^ b);
    EXPECT_EQ(NodePath(String("b:a")).cached_hash(), a ^ b);
    // The same value as the empty path: equal hashes do not mean equal paths, so a lookup must
    // still compare them.
    EXPECT_EQ(NodePath(String("a/a")).cached_hash(), 0u);

    // Computed once per shared body: copies read the same cache, and repeated calls agree.
    const NodePath path(names({"a", "b"}), names({"c"}), true);
    const uint32_t first = path.cached_hash();
    EXPECT_EQ(first, a ^ b ^ StringName("c").hash() ^ 1u);
    EXPECT_EQ(path.cached_hash(), first);
    EXPECT_EQ(NodePath(path).cached_hash(), first);
    // A refill has to start afresh; xoring the names into the old value again would cancel them
    // out.
    path.compute_hash_cache(); // refilling gives the same value
    EXPECT_EQ(path.cached_hash(), first);
    NodePath().compute_hash_cache(); // nothing to fill
}

TEST_F(NodePathTest, VariantHashIsThePathHash) {
    const NodePath path{String("/root/a:b")};
    EXPECT_EQ(Variant(path).hash(), path.cached_hash());
    // The order-blind result carries over, which shows that Variant adds nothing of its own to the
    // path's hash.
    EXPECT_EQ(Variant(NodePath(String("a/b"))).hash(), Variant(NodePath(String("b/a"))).hash());
    EXPECT_EQ(Variant(NodePath()).hash(), 0u);
}

TEST_F(NodePathTest, SubNameVectorSharesTheStorage) {
    const NodePath path{String("a/b:c:d")};
    // Counted after parsing, which allocates the body and its lists.
    const uint64_t before = Memory::get_alloc_count();
    const Vector<StringName> subnames = path.subname_vector();
    EXPECT_EQ(Memory::get_alloc_count(), before); // no copy of the names
    ASSERT_EQ(subnames.size(), 2);
    EXPECT_EQ(subnames[0], StringName("c"));
    EXPECT_EQ(subnames[1], StringName("d"));
    // Two calls return the same address, so both vectors view the path's own storage.
    EXPECT_EQ(subnames.ptr(), path.subname_vector().ptr());

    EXPECT_EQ(NodePath().subname_vector().size(), 0);
    EXPECT_EQ(NodePath(String("a/b")).subname_vector().size(), 0);
}

TEST_F(NodePathTest, MovesLeaveTheSourceEmptyAndUsable) {
    // Standard containers such as std::vector move elements when they grow only if the move cannot
    // throw; otherwise they copy those that can be copied.
    static_assert(std::is_nothrow_move_constructible<NodePath>::value, "");
    NodePath a(String("/root/a:b"));
    NodePath b(std::move(a));
    EXPECT_EQ(String(b), "/root/a:b");
    EXPECT_TRUE(a.is_empty());
    a = NodePath(String("c"));
    EXPECT_EQ(String(a), "c");
    // b already holds a path here, so the move must replace "/root/a:b" with "c" and again leave a
    // empty.
    b = std::move(a);
    EXPECT_EQ(String(b), "c");
    EXPECT_TRUE(a.is_empty());
    EXPECT_EQ(String(a), "");
}

} // namespace
