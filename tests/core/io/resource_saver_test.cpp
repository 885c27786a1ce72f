/*
 * Checks how ResourceSaver chooses a saver, treats the resource's path during a save and keeps its
 * table of savers. The fixture puts fake savers into that static table; a fake logs its call and
 * returns a preset answer, so the log shows which savers ran, in what order, and what path the
 * resource had at that moment. Table and log both outlive a single test, so the log is cleared
 * before each test and the savers the fixture added are removed after it.
 */
#include "core/io/resource_saver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object/class_db.h"
#include "tests/test_utils/report_counter.h"

namespace {

std::string text(const String &p_string) {
    return p_string.utf8().get_data();
}

// Takes every resource for one extension; records "tag:path:resource path at save time".
class FakeSaver : public ResourceFormatSaver {
    VXCLASS(FakeSaver, ResourceFormatSaver);

public:
    // One log for all instances, so the order of calls across different savers can be read from
    // it.
    static inline std::vector<std::string> calls;
    std::string tag = "a";
    // Any value other than OK plays a failed save, after which the search can move on to the next
    // saver.
    Error answer = OK;

    Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t) override {
        calls.push_back(tag + ":" + text(p_path) + ":" + text(p_resource->get_path()));
        return answer;
    }
    // Accepts every resource that is not null, which leaves the extension to decide in these
    // tests.
    bool recognize(const Ref<Resource> &p_resource) const override { return p_resource.is_valid(); }
    void get_recognized_extensions(const Ref<Resource> &, List<String> *p_extensions) const override {
        p_extensions->push_back("tres");
    }
};

class ResourceSaverTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ClassDB::register_class<FakeSaver>(); }
    // TearDown removes exactly these. A test that removes a saver itself must also erase it here,
    // or it would be removed a second time.
    std::vector<Ref<FakeSaver>> added;

    void SetUp() override { FakeSaver::calls.clear(); }
    void TearDown() override {
        for (const Ref<FakeSaver> &saver : added) {
            ResourceSaver::remove_resource_format_saver(saver);
        }
    }
    Ref<FakeSaver> add(const std::string &p_tag) {
        Ref<FakeSaver> saver;
        saver.instance();
        saver->tag = p_tag;
        ResourceSaver::add_resource_format_saver(saver);
        added.push_back(saver);
        return saver;
    }
};

TEST_F(ResourceSaverTest, PicksTheFirstSaverThatTakesResourceAndExtension) {
    Ref<Resource> resource;
    resource.instance();
    EXPECT_EQ(ResourceSaver::save("user://a.tres", resource), ERR_FILE_UNRECOGNIZED); // none registered

    // Registered first and set to fail, so "a" is tried, then "b", and the OK comes from "b". Both
    // log entries end in an empty path because no flag asked for a path change.
    Ref<FakeSaver> failing = add("a");
    failing->answer = ERR_FILE_CANT_WRITE;
    add("b");
    EXPECT_EQ(ResourceSaver::save("user://a.TRES", resource), OK); // the extension's case is ignored
    EXPECT_EQ(FakeSaver::calls, (std::vector<std::string>{"a:user://a.TRES:", "b:user://a.TRES:"}));
    EXPECT_EQ(ResourceSaver::save("user://a.unknown", resource), ERR_FILE_UNRECOGNIZED);
    EXPECT_TRUE(resource->get_path().empty());

    List<String> extensions;
    ResourceSaver::get_recognized_extensions(resource, &extensions);
    int tres = 0;
    for (const List<String>::Element *E = extensions.front(); E; E = E->next()) {
        // The comparison adds 0 or 1, so two savers that both offer "tres" give 2.
        tres += E->get() == "tres";
    }
    EXPECT_EQ(tres, 2); // duplicates stay
}

TEST_F(ResourceSaverTest, ChangePathHoldsTheTargetOnlyWhileTheSaverRuns) {
    Ref<FakeSaver> saver = add("a");
    Ref<Resource> resource;
    resource.instance();
    resource->set_path("res://old.tres");

    ASSERT_EQ(ResourceSaver::save("res://new.tres", resource, ResourceSaver::FLAG_CHANGE_PATH), OK);
    EXPECT_EQ(FakeSaver::calls.back(), "a:res://new.tres:res://new.tres");
    EXPECT_EQ(text(resource->get_path()), "res://old.tres");
    EXPECT_EQ(ResourceCache::get("res://old.tres"), resource.ptr());

    // A failed save puts the old path back too: nothing is cached under a file that was not written.
    saver->answer = ERR_FILE_CANT_WRITE;
    EXPECT_EQ(ResourceSaver::save("res://new.tres", resource, ResourceSaver::FLAG_CHANGE_PATH),
              ERR_FILE_CANT_WRITE);
    EXPECT_EQ(text(resource->get_path()), "res://old.tres");
    EXPECT_FALSE(ResourceCache::has("res://new.tres"));

    saver->answer = OK;
    ASSERT_EQ(ResourceSaver::save("res://plain.tres", resource), OK);
    EXPECT_EQ(FakeSaver::calls.back(), "a:res://plain.tres:res://old.tres");
}

TEST_F(ResourceSaverTest, TheTableRefusesNullAndOverflowAndKeepsOrder) {
    ReportCounter reports;
    ResourceSaver::add_resource_format_saver(Ref<ResourceFormatSaver>());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "It's not a reference to a valid ResourceFormatSaver object.");

    // Indexes are taken relative to the savers already in the table, so the checks don't need it
    // to start empty.
    const int base = ResourceSaver::get_saver_count();
    Ref<FakeSaver> first = add("first");
    Ref<FakeSaver> second = add("second");
    Ref<FakeSaver> third = add("third");
    // Removing the middle entry closes the gap: third moves from base + 2 to base + 1.
    ResourceSaver::remove_resource_format_saver(second);
    added.erase(added.begin() + 1);
    EXPECT_EQ(ResourceSaver::get_saver(base).ptr(), first.ptr());
    EXPECT_EQ(ResourceSaver::get_saver(base + 1).ptr(), third.ptr());

    reports.clear();
    // Fills the table to its limit. The fillers go through add, so TearDown frees their places for
    // later tests.
    while (ResourceSaver::get_saver_count() < ResourceSaver::MAX_SAVERS) {
        add("filler");
    }
    // Not made with add, because a refused saver has no entry for TearDown to remove.
    Ref<FakeSaver> extra;
    extra.instance();
    ResourceSaver::add_resource_format_saver(extra);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"saver_count >= MAX_SAVERS\" is true.");

    // A saver without its own save (and no script) answers ERR_METHOD_NOT_FOUND.
    Ref<ResourceFormatSaver> bare;
    bare.instance();
    Ref<Resource> resource;
    resource.instance();
    EXPECT_EQ(bare->save("user://x.tres", resource), ERR_METHOD_NOT_FOUND);
}

} // namespace
