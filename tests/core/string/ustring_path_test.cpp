/*
 * Pins how String treats path text: literals go through simplify_path, the directory, file and
 * extension getters, plus_file and the relative-path builders, and the resulting text is compared
 * whole. The longer lists are tables, and SCOPED_TRACE puts the row's input into the failure
 * message. Both "/" and "\" occur in the inputs, and the rows show where a separator is kept,
 * converted or ignored. The tests share no state.
 */
#include "core/string/ustring.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// Readable Strings in failure messages.
static void PrintTo(const String &p_str, std::ostream *p_os) {
    *p_os << '"' << p_str.utf8().get_data() << '"';
}

namespace {

struct PathCase {
    const char *path;
    const char *expected;
};

} // namespace

TEST(StringPath, SimplifyPathKeepsTheRoot) {
    const PathCase cases[] = {
        {"res://a/./b/../c", "res://a/c"},
        {"a\\b//c/", "a/b/c"},
        {"../x", "x"},
        {"C:/../x", "C:/x"},
        {"C:\\..\\x", "x"}, // no drive without a "/"
        {"C:\\a/b", "C:\\a/b"},
        {"res://../a", "res://a"},
        {"user://a/../../b", "user://b"},
        {"local://./a", "local://a"},
        {"/../a", "/a"},
        {"\\a\\.\\b", "\\a/b"},
        {"//server/share/../x", "//server/x"},
        {"a/b/../../..", ""},
        {"a/./././b", "a/b"},
        {"a////b", "a/b"},
        {"", ""},
    };
    for (const PathCase &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(String(c.path).simplify_path(), c.expected);
    }
}

TEST(StringPath, AbsoluteRelativeAndResource) {
    EXPECT_TRUE(String("user://x").is_abs_path());
    EXPECT_TRUE(String("res://x").is_abs_path());
    EXPECT_TRUE(String("/x").is_abs_path());
    EXPECT_TRUE(String("\\").is_abs_path());
    EXPECT_TRUE(String("/").is_abs_path());
    EXPECT_TRUE(String("C:\\x").is_abs_path());
    // A colon alone makes no drive; "C:\x" above passes because a separator follows it.
    EXPECT_FALSE(String("a:b").is_abs_path());
    EXPECT_FALSE(String("a").is_abs_path());
    EXPECT_FALSE(String().is_abs_path());
    EXPECT_TRUE(String().is_rel_path());
    EXPECT_TRUE(String("a/b").is_rel_path());
    EXPECT_FALSE(String("/a").is_rel_path());

    EXPECT_TRUE(String("res://a.tscn").is_resource_file());
    EXPECT_FALSE(String("res://a.tscn::1").is_resource_file());
    EXPECT_FALSE(String("user://a.tscn").is_resource_file());
}

TEST(StringPath, BaseDirAndFile) {
    const PathCase base_dirs[] = {
        {"res://a/b.txt", "res://a"},
        {"res://b.txt", "res://"},
        {"/a", "/"},
        {"/a/b", "/a"},
        {"a.txt", ""},
        {"a/b/c", "a/b"},
        {"C:\\a\\b", "C:\\a"},
        {"C:/a", "C:/"},
        {"//server/share/a/b", "//server/share/a"},
        {"\\\\server\\share\\a", "\\\\server\\share\\"},
        {"//server", "/"},
        {"", ""},
    };
    for (const PathCase &c : base_dirs) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(String(c.path).get_base_dir(), c.expected);
    }
    const PathCase files[] = {
        {"res://a/b.txt", "b.txt"}, {"a\\b", "b"}, {"a/b\\c", "c"}, {"a/", ""}, {"name", "name"}, {"", ""},
    };
    for (const PathCase &c : files) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(String(c.path).get_file(), c.expected);
    }
}

TEST(StringPath, ExtensionAndBasename) {
    struct Case {
        const char *path;
        const char *extension;
        const char *basename;
    };
    // Only a dot after the last separator counts, so "a.b/c" has no extension. A closing dot gives
    // an empty extension yet still leaves the basename: "a." becomes "a".
    const Case cases[] = {
        {"a.b/c", "", "a.b/c"},
        {"dir/.cfg", "cfg", "dir/"},
        {"res://x/a.tar.gz", "gz", "res://x/a.tar"},
        {"a.b\\c", "", "a.b\\c"},
        {"a.", "", "a"},
        {"noext", "", "noext"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(String(c.path).get_extension(), c.extension);
        EXPECT_EQ(String(c.path).get_basename(), c.basename);
    }
}

TEST(StringPath, PlusFile) {
    EXPECT_EQ(String("a").plus_file(""), "a/");
    // With a slash on both sides neither is removed; only the single-slash and no-slash cases come
    // out with exactly one.
    EXPECT_EQ(String("a/").plus_file("/b"), "a//b");
    EXPECT_EQ(String("a").plus_file("b"), "a/b");
    EXPECT_EQ(String("a/").plus_file("b"), "a/b");
    EXPECT_EQ(String("a").plus_file("/b"), "a/b");
    EXPECT_EQ(String("a\\").plus_file("b"), "a\\/b"); // only "/" is looked at
    EXPECT_EQ(String().plus_file("b"), "b");
}

TEST(StringPath, RelativePaths) {
    struct Case {
        const char *from;
        const char *to;
        const char *expected;
    };
    // Both ends are read as directories, so relative results end in "/". From "C:\x\y" to "C:/z"
    // only the drive is shared: two steps up and one down give "../../z/". Between different
    // drives no relative path exists, and the target comes back without an added slash.
    const Case cases[] = {
        {"res://a/b", "res://a/c", "../c/"},
        {"res://a", "res://a", "./"},
        {"res://a/b/", "res://a", "../"},
        {"C:/x", "D:/y", "D:/y"},
        {"C:/x", "C:/x/y", "y/"},
        {"C:\\x\\y", "C:/z", "../../z/"},
        {"/usr/lib", "/usr/share/doc", "../share/doc/"},
        {"user://a", "user://b", "../b/"},
        // From the root itself: nothing to climb.
        {"res://", "res://a/b", "a/b/"},
        {"res://a", "res://", "../"},
        {"/", "/x", "x/"},
        {"res://", "res://", "./"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        EXPECT_EQ(String(c.from).relative_path_to(c.to), c.expected);
    }

    EXPECT_EQ(String("res://a").relative_path_to_file("res://b/c.png"), "../b/c.png");
    // The file's directory is the goal and its name comes last: the same directory gives "./",
    // then "c.png".
    EXPECT_EQ(String("res://a").relative_path_to_file("res://a/c.png"), "./c.png");
    EXPECT_EQ(String("res://").relative_path_to_file("res://x/c.png"), "x/c.png");
    EXPECT_EQ(String("C:/a").relative_path_to_file("D:/b/c.png"), "D:/b/c.png");
    EXPECT_EQ(String("C:/a").relative_path_to_file("C:\\a\\d\\c.png"), "d/c.png");
}
