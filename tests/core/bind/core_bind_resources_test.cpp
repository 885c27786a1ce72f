// The script-facing resource loader and saver, called by name as scripts call them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bind/core_bind.h"
#include "core/io/resource.h"
#include "core/io/resource_saver.h"
#include "core/object/class_db.h"
#include "tests/test_utils/report_counter.h"

namespace {

std::string text(const String &p_string) {
    return p_string.utf8().get_data();
}

// Takes the target as an argument, so the loader and the saver tests share it. The argument
// pointers last as long as the caller's list, which covers the call.
Variant call(Object *p_object, const char *p_method, std::initializer_list<Variant> p_args = {}) {
    std::vector<const Variant *> args;
    for (const Variant &arg : p_args) {
        args.push_back(&arg);
    }
    Variant::CallError error;
    const Variant ret = p_object->call(p_method, args.data(), (int)args.size(), error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK) << p_method;
    return ret;
}

// Takes every resource and offers two extensions.
class ScriptSaver : public ResourceFormatSaver {
    VXCLASS(ScriptSaver, ResourceFormatSaver);

public:
    // Static, so it counts for the whole process: a save through this format in an earlier test
    // would upset the check for 0 below.
    static inline int saves = 0;
    Error save(const String &, const Ref<Resource> &, uint32_t) override {
        saves++;
        return OK;
    }
    // Without this check the format would also claim a null reference.
    bool recognize(const Ref<Resource> &p_resource) const override { return p_resource.is_valid(); }
    // The saver test relies on this order.
    void get_recognized_extensions(const Ref<Resource> &, List<String> *p_extensions) const override {
        p_extensions->push_back("scr");
        p_extensions->push_back("scrb");
    }
};

TEST(CoreBindResourcesTest, LoaderReportsFailuresAndAsksTheCache) {
    Object *loader = _ResourceLoader::get_singleton();
    ASSERT_NE(loader, nullptr);
    ReportCounter reports;
    EXPECT_EQ((Object *)call(loader, "load", {"res://missing.tres"}), nullptr);
    // The report quotes the failed condition and the returned expression as source text, so
    // renaming a variable in the binding changes what is expected here.
    EXPECT_EQ(reports.last().error, "Condition \"err != OK\" is true. Returned: ret");
    EXPECT_EQ(reports.last().message, "Error loading resource: 'res://missing.tres'.");

    Ref<Resource> cached;
    cached.instance();
    // Setting the path is what enters the resource in the cache; no file is involved.
    cached->set_path("res://held.tres");
    reports.clear();
    EXPECT_TRUE(call(loader, "has_cached", {"res://held.tres"}).booleanize());
    EXPECT_TRUE(call(loader, "has", {"res://held.tres"}).booleanize());
    EXPECT_FALSE(call(loader, "has", {"res://other.tres"}).booleanize());
    // One for each has call; has_cached gives none.
    ASSERT_EQ(reports.count(), 2); // the deprecation warning on every call
    EXPECT_EQ(reports.last().type, ERR_HANDLER_WARNING);
    // Drops the sole reference, which frees the resource and takes it out of the cache. With no
    // file under that path either, exists is false too.
    cached.unref();
    EXPECT_FALSE(call(loader, "has_cached", {"res://held.tres"}).booleanize());
    EXPECT_FALSE(call(loader, "exists", {"res://held.tres"}).booleanize());
}

TEST(CoreBindResourcesTest, SaverRefusesNullResources) {
    ClassDB::register_class<ScriptSaver>();
    Ref<ScriptSaver> format;
    format.instance();
    // The table is shared by the whole process, so the format is removed again at the end of the
    // test.
    ResourceSaver::add_resource_format_saver(format);
    Object *saver = _ResourceSaver::get_singleton();
    ASSERT_NE(saver, nullptr);

    ReportCounter reports;
    // A nil resource is turned down before a format is asked, which the untouched save counter
    // confirms.
    EXPECT_EQ((int)call(saver, "save", {"res://a.scr", Variant()}), (int)ERR_INVALID_PARAMETER);
    EXPECT_EQ(reports.last().message, "Can't save empty resource to path 'res://a.scr'.");
    EXPECT_EQ(ScriptSaver::saves, 0);
    // The same refusal, but here the result is an empty list and the reason is in the report.
    EXPECT_EQ(PoolStringArray(call(saver, "get_recognized_extensions", {Variant()})).size(), 0);
    EXPECT_EQ(reports.last().message, "It's not a reference to a valid Resource object.");

    Ref<Resource> resource;
    resource.instance();
    EXPECT_EQ((int)call(saver, "save", {"res://a.scr", Variant(resource.ptr())}), (int)OK);
    EXPECT_EQ(ScriptSaver::saves, 1);
    const PoolStringArray extensions = call(saver, "get_recognized_extensions", {Variant(resource.ptr())});
    // Ours come last: the savers are asked in table order.
    ASSERT_GE(extensions.size(), 2);
    // Other savers may offer extensions of their own, so ours are counted from the end.
    EXPECT_EQ(text(extensions[extensions.size() - 2]), "scr");
    EXPECT_EQ(text(extensions[extensions.size() - 1]), "scrb");
    EXPECT_EQ(ClassDB::get_integer_constant("_ResourceSaver", "FLAG_REPLACE_SUBRESOURCE_PATHS"), 64);
    ResourceSaver::remove_resource_format_saver(format);
}

} // namespace
