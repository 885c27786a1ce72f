// NodePath normalization.
#include <gtest/gtest.h>

#include <string>

#include "core/string/node_path.h"

namespace {

std::string text(const NodePath &p_path) {
    return String(p_path).utf8().get_data();
}

// A "." disappears and a ".." removes the name before it: "a/b/../../c" loses b, then a, and
// leaves "c". A ".." with nothing before it to remove stays, and a path left without node names
// becomes ".", not the empty path.
TEST(NodePathNormalizeTest, FoldsDotsAndParents) {
    const struct {
        const char *before;
        const char *after;
    } cases[] = {
        {"a/./b", "a/b"},        {"./a", "a"},    {"./.", "."}, {"a/..", "."}, {"a/b/../../c", "c"}, {"../a", "../a"},
        {"../..", "../.."},      {"a/./..", "."}, {".", "."},   {"..", ".."},  {"/a/..", "/."},      {"a/..:x", ".:x"},
        {"a/b/../c:d", "a/c:d"},
    };
    for (const auto &c : cases) {
        NodePath path = NodePath(String(c.before));
        path.normalize();
        EXPECT_EQ(text(path), c.after) << c.before;
    }
    NodePath empty;
    empty.normalize();
    EXPECT_TRUE(empty.is_empty());
}

TEST(NodePathNormalizeTest, SharedPathsKeepTheirNames) {
    const NodePath stored = NodePath(String("a/./b"));
    EXPECT_EQ(text(stored.normalized()), "a/b");
    EXPECT_EQ(text(stored), "a/./b");
    NodePath copy = stored;
    // normalize() works in place while copies share one body, so it must detach first; otherwise
    // stored would change along with copy.
    copy.normalize();
    EXPECT_EQ(text(copy), "a/b");
    EXPECT_EQ(text(stored), "a/./b");
    EXPECT_EQ(copy, NodePath(String("a/b")));
    EXPECT_EQ(copy.cached_hash(), NodePath(String("a/b")).cached_hash());
}

} // namespace
