/*
 * Exercises one settings table from creation to teardown: values go in through set_setting or
 * global_def, and come back through reads, orders, revert checks and property listings. The
 * fixture owns a new table per test, so orders can be asserted as exact numbers counted from the
 * built-in settings. ReportCounter objects capture error reports during a scope, which lets a test
 * check both that an operation refused and what it reported. Path tests swap the file system class
 * for a fake one held in memory. The singleton tests work with whichever table is registered, and
 * the last test runs the table from eight threads before checking it on one.
 */
#include "core/config/project_settings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/variant/dictionary.h"
#include "core/io/dir_access.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Each test gets a fresh settings table. It is the singleton unless start-up already made one;
// the tests that go through the singleton check that.
class ProjectSettingsTest : public testing::Test {
protected:
    // Owned by the fixture: created in SetUp and freed in TearDown, so pointers or lambdas that
    // use it must not outlive the test body.
    ProjectSettings *ps = nullptr;
    void SetUp() override {
        ReportCounter quiet; // a detached instance reports that a singleton exists
        ps = memnew(ProjectSettings);
    }
    void TearDown() override { memdelete(ps); }
    bool is_singleton() const { return ProjectSettings::get_singleton() == ps; }

    // Every table starts with the built-in settings, orders 0 to 45, each first created with a
    // custom order: what tests add comes after them.
    static constexpr int BUILTIN_COUNT = 46;
    // The built-in settings used up the first 46 custom orders before they were given orders 0 to
    // 45, so the first setting a test adds gets the base plus 46. Adding a built-in setting shifts
    // both this and every expected list size.
    static constexpr int FIRST_CUSTOM_ORDER = ProjectSettings::CUSTOM_ORDER_BASE + BUILTIN_COUNT;
};

// Linear search that returns the first entry with the name, or null. The pointer refers to the
// list's own element, so it is valid only while that list lives and keeps the element; callers
// assert it is not null before using it.
const PropertyInfo *find_listed(const List<PropertyInfo> &p_list, const char *p_name) {
    for (const List<PropertyInfo>::Element *e = p_list.front(); e; e = e->next()) {
        if (e->get().name == p_name) {
            return &e->get();
        }
    }
    return nullptr;
}

// Converts to std::string so that expectations compare characters with plain literals and print
// readable text on failure. The returned string is a copy, independent of the temporary UTF-8
// buffer.
std::string text(const String &p_string) {
    return std::string(p_string.utf8().get_data());
}

// A nil value acts as a delete. The counter of custom orders does not step back on erasing: a/b
// gets base + 46, a/c base + 47, and the recreated a/b gets base + 48 rather than its old place.
TEST_F(ProjectSettingsTest, NilErasesAndASetAgainTakesTheNextCustomOrder) {
    ps->set_setting("a/b", 5);
    ps->set_setting("a/c", 6);
    EXPECT_EQ(ps->get_order("a/b"), FIRST_CUSTOM_ORDER);
    EXPECT_EQ(ps->get_order("a/c"), FIRST_CUSTOM_ORDER + 1);

    ps->set_setting("a/b", Variant());
    EXPECT_FALSE(ps->has_setting("a/b"));
    ps->set_setting("a/missing", Variant()); // never fails

    ps->set_setting("a/b", 7);
    EXPECT_EQ(ps->get_order("a/b"), FIRST_CUSTOM_ORDER + 2);
    EXPECT_EQ(int(ps->get_setting("a/b")), 7);
}

// The caller sees only a nil value, so the warning is what tells an absent setting from an empty
// result. It is raised in _get, beneath get_setting, which is why that function name is expected.
TEST_F(ProjectSettingsTest, ReadingAnAbsentNameWarnsAndGivesNil) {
    ReportCounter reports;
    EXPECT_EQ(ps->get_setting("no/such").get_type(), Variant::NIL);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().function, "_get");
    EXPECT_EQ(reports.last().type, ERR_HANDLER_WARNING);
    EXPECT_EQ(reports.last().error, "Property not found: no/such");
}

// This name is a command to the table, not an entry. Splitting "a,,b" gives three tags, "a", ""
// and "b", so the empty tag counts as a feature too.
TEST_F(ProjectSettingsTest, CustomFeaturesKeepEmptyPartsAndCreateNoSetting) {
    ps->set_setting("_custom_features", "a,,b");
    EXPECT_FALSE(ps->has_setting("_custom_features"));
    EXPECT_TRUE(ps->has_custom_feature("a"));
    EXPECT_TRUE(ps->has_custom_feature(""));
    EXPECT_TRUE(ps->has_custom_feature("b"));
    EXPECT_EQ(ps->get_custom_features().size(), 3);
}

// A key of the form name.feature overrides the plain name while that feature is active. Order
// matters here: the same x.y is first set with y inactive and then again after y becomes a custom
// tag, and only the second makes x readable.
TEST_F(ProjectSettingsTest, FeatureOverrides) {
    // Inactive feature: only the suffixed entry exists.
    ps->set_setting("x.y", 1);
    {
        ReportCounter reports;
        EXPECT_EQ(ps->get_setting("x").get_type(), Variant::NIL);
        EXPECT_EQ(reports.count(), 1);
    }

    // Active feature (a custom tag; padding around the suffix is ignored).
    ps->set_setting("_custom_features", "y");
    ps->set_setting("w", 10);
    // The padding is ignored when matching the feature but kept in the stored key. Erasing the
    // override below therefore has to use the same spelling, and the report at the end quotes it
    // with its spaces.
    ps->set_setting("w. y ", 20);
    EXPECT_EQ(int(ps->get_setting("w")), 20);
    EXPECT_FALSE(ps->has_setting("x"));
    ps->set_setting("x.y", 2);
    // Reading x succeeds through the override although has_setting says no, because has_setting
    // looks for the literal key. A false result therefore does not mean that a read will give nil.
    EXPECT_EQ(int(ps->get_setting("x")), 2);
    EXPECT_FALSE(ps->has_setting("x"));

    // The plain entry keeps its own value; disabling overrides reads it.
    ps->set_disable_feature_overrides(true);
    EXPECT_EQ(int(ps->get_setting("w")), 10);
    // Overrides have to be on again for the last part, which checks that w is still led to its
    // erased override. With them off, the read would give 10.
    ps->set_disable_feature_overrides(false);

    // Erasing the override leaves the mapping: the read names the missing key.
    ps->set_setting("w. y ", Variant());
    ReportCounter reports;
    EXPECT_EQ(ps->get_setting("w").get_type(), Variant::NIL);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Property not found: w. y ");
}

// global_def returns the value in force, not the default passed in. A declared setting also moves
// from its custom order to the next built-in number: n gets 46, and m, first created by
// set_setting, gets 47.
TEST_F(ProjectSettingsTest, DeclarationRecordsTheDefaultAndKeepsAnEarlierValue) {
    EXPECT_EQ(int(ps->global_def("n", 1)), 1);
    EXPECT_EQ(int(ps->get_setting("n")), 1);
    EXPECT_EQ(int(ps->property_get_revert("n")), 1);
    EXPECT_EQ(ps->get_order("n"), BUILTIN_COUNT);

    ps->set_setting("m", 7); // as a project file would, before the declaration runs
    EXPECT_EQ(int(ps->global_def("m", 1, true)), 7);
    EXPECT_EQ(int(ps->get_setting("m")), 7);
    EXPECT_EQ(ps->get_order("m"), BUILTIN_COUNT + 1);
    // The value 7 was kept while the recorded default is 1, so there is something to revert to.
    EXPECT_TRUE(ps->property_can_revert("m"));

    // Declaring again overwrites the default and restart flag, keeps the order.
    EXPECT_EQ(int(ps->global_def("n", 3, true)), 1);
    EXPECT_EQ(int(ps->property_get_revert("n")), 3);
    EXPECT_EQ(ps->get_order("n"), BUILTIN_COUNT);
    List<PropertyInfo> list;
    ps->_get_property_list(&list);
    const PropertyInfo *listed = find_listed(list, "n");
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->usage,
              uint32_t(PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_RESTART_IF_CHANGED));
}

// Since nil creates no entry, each later step of the declaration fails separately on the missing
// name. The five reports are one failed read followed by four setters, in the order that
// global_def runs them.
TEST_F(ProjectSettingsTest, DeclaringWithANilDefaultCreatesNothingAndReportsEachStep) {
    ReportCounter reports;
    EXPECT_EQ(ps->global_def("undeclared", Variant()).get_type(), Variant::NIL);
    EXPECT_FALSE(ps->has_setting("undeclared"));
    // A fatal assertion, because the indexing below needs all five reports to exist.
    ASSERT_EQ(reports.count(), 5);
    EXPECT_EQ(reports.reports()[0].error, "Property not found: undeclared");
    const char *functions[] = {"set_initial_value", "set_builtin_order", "set_restart_if_changed",
                               "set_ignore_value_in_docs"};
    for (int i = 0; i < 4; i++) {
        // Index 0 is the failed read, so setter i is found at i + 1.
        EXPECT_EQ(reports.reports()[i + 1].function, functions[i]);
        EXPECT_EQ(reports.reports()[i + 1].message, "Request for nonexistent project setting: undeclared.");
    }
}

TEST_F(ProjectSettingsTest, GlobalDefMacrosGoThroughTheSingleton) {
    // The macros write to the singleton. If that is another table, ps would not contain the two
    // settings and the listing below would say nothing about them.
    if (!is_singleton()) {
        GTEST_SKIP() << "start-up owns the singleton";
    }
    EXPECT_EQ(int(GLOBAL_DEF("macro/plain", 4)), 4);
    EXPECT_EQ(int(GLOBAL_DEF_RST("macro/restart", 5)), 5);
    EXPECT_EQ(int(GLOBAL_GET("macro/plain")), 4);
    List<PropertyInfo> list;
    ps->_get_property_list(&list);
    ASSERT_EQ(list.size(), BUILTIN_COUNT + 2);
    // Built-in orders are handed out in declaration order, 46 to macro/plain and 47 to
    // macro/restart, so the restart entry is the last one listed.
    EXPECT_EQ(list.back()->get().usage & PROPERTY_USAGE_RESTART_IF_CHANGED,
              uint32_t(PROPERTY_USAGE_RESTART_IF_CHANGED));
}

// Only an order in the custom range is replaced. The 3 given to low is below it and stays, even
// though a built-in setting has the same number; 65540 is within it, so high gets 46. Setting an
// order by hand does not use up a built-in number, and next therefore gets 47.
TEST_F(ProjectSettingsTest, BuiltinOrderIsGivenOnceToCustomEntries) {
    ps->set_setting("low", 1);
    ps->set_order("low", 3);
    ps->set_builtin_order("low");
    EXPECT_EQ(ps->get_order("low"), 3);

    ps->set_setting("high", 1);
    ps->set_order("high", 65540);
    ps->set_builtin_order("high");
    EXPECT_EQ(ps->get_order("high"), BUILTIN_COUNT);
    ps->set_setting("next", 1);
    ps->set_builtin_order("next");
    EXPECT_EQ(ps->get_order("next"), BUILTIN_COUNT + 1);
}

TEST_F(ProjectSettingsTest, OperationsOnAnAbsentNameReportAndChangeNothing) {
    // One row per operation: the function expected in the report, the call itself, and the
    // condition text. The get_order row has its own text because that function returns a value,
    // and the report then includes the returned -1.
    struct Case {
        const char *function;
        std::function<void()> call;
        const char *condition;
    };
    const char *plain = "Condition \"!props.has(p_name)\" is true.";
    const std::vector<Case> cases = {
        {"set_initial_value", [&] { ps->set_initial_value("gone", 1); }, plain},
        {"set_restart_if_changed", [&] { ps->set_restart_if_changed("gone", true); }, plain},
        {"set_order", [&] { ps->set_order("gone", 1); }, plain},
        {"get_order", [&] { EXPECT_EQ(ps->get_order("gone"), -1); },
         "Condition \"!props.has(p_name)\" is true. Returned: -1"},
        {"set_builtin_order", [&] { ps->set_builtin_order("gone"); }, plain},
        {"clear", [&] { ps->clear("gone"); }, plain},
    };
    for (const Case &c : cases) {
        // A new counter for each row, so the count of one belongs to this call alone.
        ReportCounter reports;
        c.call();
        ASSERT_EQ(reports.count(), 1) << c.function;
        EXPECT_EQ(reports.last().function, c.function);
        EXPECT_EQ(reports.last().error, c.condition);
        EXPECT_EQ(reports.last().message, "Request for nonexistent project setting: gone.");
        EXPECT_FALSE(ps->has_setting("gone"));
    }

    ReportCounter reports;
    // Kept out of the table because the parameter has another name here, p_prop, and the condition
    // text is built from the source expression. Renaming a parameter in the settings class breaks
    // these expectations.
    ps->set_custom_property_info("gone", PropertyInfo(Variant::INT, "gone"));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"!props.has(p_prop)\" is true.");
    EXPECT_FALSE(ps->property_can_revert("gone"));
    EXPECT_EQ(ps->property_get_revert("gone").get_type(), Variant::NIL);
}

// clear removes the entry k.f but not the link from k to it, so reading k gives nil even though k
// itself still holds 1. The listing has one entry beyond the built-in ones, k.
TEST_F(ProjectSettingsTest, ClearLeavesHintAndOverrideMapping) {
    ps->set_setting("_custom_features", "f");
    ps->set_setting("k", 1);
    ps->set_setting("k.f", 2);
    // The hint is stored under the first argument; the name "other" inside the info has no effect,
    // as the listing finds the hint at k.
    ps->set_custom_property_info("k", PropertyInfo(Variant::INT, "other", PROPERTY_HINT_RANGE, "0,10"));
    ps->clear("k.f");
    EXPECT_FALSE(ps->has_setting("k.f"));
    ReportCounter reports;
    EXPECT_EQ(ps->get_setting("k").get_type(), Variant::NIL); // still mapped to k.f
    EXPECT_EQ(reports.count(), 1);
    List<PropertyInfo> list;
    ps->_get_property_list(&list);
    ASSERT_EQ(list.size(), BUILTIN_COUNT + 1);
    ASSERT_NE(find_listed(list, "k"), nullptr);
    EXPECT_EQ(find_listed(list, "k")->hint, PROPERTY_HINT_RANGE);
}

// Equal orders fall back to the name: a/one and b/two share 105, and a/one comes first although it
// was set second. The input/ entry is stored but not shown in the editor, so its usage lacks the
// editor flag.
TEST_F(ProjectSettingsTest, PropertyListSortsByOrderThenNameWithUsageAndHints) {
    ps->set_setting("b/two", 2);
    ps->set_setting("a/one", 1);
    ps->set_setting("input/jump", Dictionary());
    ps->set_setting("c/restart", 1.5);
    ps->set_setting("_custom_features", "pc");
    ps->set_setting("c/restart.pc", 2.5);
    // Above every built-in order, so these five close the list.
    ps->set_order("b/two", 105);
    ps->set_order("a/one", 105);
    ps->set_order("input/jump", 106);
    ps->set_order("c/restart", 107);
    ps->set_order("c/restart.pc", 108);
    ps->set_restart_if_changed("c/restart", true);
    // Only the hint data is taken from this info. The listed name stays c/restart, and the usage
    // is worked out by the table, so the network flag does not appear in the expected values. The
    // override entry borrows the hint but not the restart flag.
    ps->set_custom_property_info(
        "c/restart", PropertyInfo(Variant::REAL, "ignored", PROPERTY_HINT_RANGE, "0,5", PROPERTY_USAGE_NETWORK));

    struct Expected {
        const char *name;
        Variant::Type type;
        uint32_t usage;
        PropertyHint hint;
    };
    const uint32_t shown = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR;
    const Expected expected[] = {
        {"a/one", Variant::INT, shown, PROPERTY_HINT_NONE},
        {"b/two", Variant::INT, shown, PROPERTY_HINT_NONE},
        {"input/jump", Variant::DICTIONARY, PROPERTY_USAGE_STORAGE, PROPERTY_HINT_NONE},
        {"c/restart", Variant::REAL, shown | PROPERTY_USAGE_RESTART_IF_CHANGED, PROPERTY_HINT_RANGE},
        {"c/restart.pc", Variant::REAL, shown, PROPERTY_HINT_RANGE}, // the base name's hint
    };
    List<PropertyInfo> list;
    ps->_get_property_list(&list);
    ASSERT_EQ(list.size(), BUILTIN_COUNT + 5);
    const List<PropertyInfo>::Element *tail = list.front();
    // Steps over the 46 built-in entries. The size assertion above guarantees that exactly five
    // elements remain, which keeps both this walk and the index into expected within bounds.
    for (int skip = 0; skip < BUILTIN_COUNT; skip++) {
        tail = tail->next();
    }
    int i = 0;
    for (const List<PropertyInfo>::Element *e = tail; e; e = e->next(), i++) {
        EXPECT_EQ(text(e->get().name), expected[i].name);
        EXPECT_EQ(e->get().type, expected[i].type) << expected[i].name;
        EXPECT_EQ(e->get().usage, expected[i].usage) << expected[i].name;
        EXPECT_EQ(e->get().hint, expected[i].hint) << expected[i].name;
    }
}

// Each rejected call must give exactly one report and leave the setting without a hint. The checks
// run in order: name key, type key, existing setting, then type range.
TEST_F(ProjectSettingsTest, AddPropertyInfoChecksKeysSettingAndType) {
    ps->set_setting("s", 1);
    struct Case {
        Dictionary info;
        // Null marks the rows with a type out of range, 27 and -1. For those only parts of the
        // message are compared, not the whole text.
        const char *error;
    };
    auto dict = [](std::initializer_list<std::pair<const char *, Variant>> p_pairs) {
        Dictionary d;
        for (const auto &pair : p_pairs) {
            d[pair.first] = pair.second;
        }
        return d;
    };
    const std::vector<Case> cases = {
        {dict({{"type", 2}}), "Condition \"!p_info.has(\"name\")\" is true."},
        {dict({{"name", "s"}}), "Condition \"!p_info.has(\"type\")\" is true."},
        {dict({{"name", "t"}, {"type", 2}}), "Condition \"!props.has(pinfo.name)\" is true."},
        {dict({{"name", "s"}, {"type", 27}}), nullptr},
        {dict({{"name", "s"}, {"type", -1}}), nullptr},
    };
    for (const Case &c : cases) {
        ReportCounter reports;
        Variant arg = c.info;
        const Variant *args[] = {&arg};
        Variant::CallError error;
        // Goes through the bound method by name, the way a script would, so the binding is tested
        // together with the checks. The arguments are passed as pointers, so arg has to outlive
        // the call.
        ps->call("add_property_info", args, 1, error);
        ASSERT_EQ(reports.count(), 1);
        if (c.error) {
            EXPECT_EQ(reports.last().error, c.error);
        } else {
            EXPECT_NE(reports.last().error.find("pinfo.type"), std::string::npos) << reports.last().error;
            EXPECT_NE(reports.last().error.find("Variant::VARIANT_MAX"), std::string::npos);
        }
    }
    List<PropertyInfo> list;
    ps->_get_property_list(&list);
    ASSERT_NE(find_listed(list, "s"), nullptr);
    EXPECT_EQ(find_listed(list, "s")->hint, PROPERTY_HINT_NONE);

    ps->_add_property_info_bind(dict({{"name", "s"}, {"type", 2}, {"hint", 1}, {"hint_string", "0,9"}}));
    // find_listed returns the first match, so the old entries must go or the check could see the
    // listing made before the hint was added.
    list.clear();
    ps->_get_property_list(&list);
    ASSERT_NE(find_listed(list, "s"), nullptr);
    EXPECT_EQ(find_listed(list, "s")->hint, PROPERTY_HINT_RANGE);
    EXPECT_EQ(text(find_listed(list, "s")->hint_string), "0,9");
}

// The integer 1 and the real 1.0 are equal in value but differ in type, which is enough to count
// as changed. With an integer default of 1 there is nothing to revert until the value becomes 2.
TEST_F(ProjectSettingsTest, CanRevertComparesTypesFirst) {
    ps->set_setting("v", 1);
    ps->set_initial_value("v", 1.0);
    EXPECT_TRUE(ps->property_can_revert("v"));
    ps->set_initial_value("v", 1);
    EXPECT_FALSE(ps->property_can_revert("v"));
    ps->set_setting("v", 2);
    EXPECT_TRUE(ps->property_can_revert("v"));
}

// A file system of known directories, for localize_path.
class FakeDirAccess : public DirAccess {
    String cwd = "/";

public:
    // Static because DirAccess creates the instances itself through its create function, so a test
    // has no object to fill in. It is shared by all instances and keeps its contents until
    // assigned again.
    static inline std::set<std::string> dirs;
    Error list_dir_begin() override { return ERR_UNAVAILABLE; }
    String get_next() override { return String(); }
    bool current_is_dir() const override { return false; }
    bool current_is_hidden() const override { return false; }
    void list_dir_end() override {}
    int get_drive_count() override { return 0; }
    String get_drive(int) override { return String(); }
    // Matches the whole string against the known directories: "/p" succeeds, while "/p/" would
    // not. On failure the current directory stays as it was.
    Error change_dir(String p_dir) override {
        if (!dirs.count(text(p_dir))) {
            return ERR_INVALID_PARAMETER;
        }
        cwd = p_dir;
        return OK;
    }
    String get_current_dir() override { return cwd; }
    Error make_dir(String) override { return ERR_UNAVAILABLE; }
    bool file_exists(String) override { return false; }
    bool dir_exists(String p_dir) override { return dirs.count(text(p_dir)) != 0; }
    uint64_t get_space_left() override { return 0; }
    Error rename(String, String) override { return ERR_UNAVAILABLE; }
    Error remove(String) override { return ERR_UNAVAILABLE; }
    bool is_link(String) override { return false; }
    String read_link(String p_file) override { return p_file; }
    Error create_link(String, String) override { return ERR_UNAVAILABLE; }
    String get_filesystem_type() const override { return "FAKE"; }
};

TEST_F(ProjectSettingsTest, LocalizePath) {
    // The create function is shared by the whole process, so it is saved here and put back at the
    // end. The checks in between are EXPECT, which carry on after a failure; an ASSERT could
    // return early and leave the fake installed for later tests.
    const DirAccess::CreateFunc previous = DirAccess::get_create_func(DirAccess::ACCESS_FILESYSTEM);
    DirAccess::make_default<FakeDirAccess>(DirAccess::ACCESS_FILESYSTEM);
    FakeDirAccess::dirs = {"/p", "/p/scenes", "/project2"};

    // Without a project folder every path is only simplified.
    EXPECT_EQ(text(ps->localize_path("/p/scenes/../a.tscn")), "/p/a.tscn");

    ps->set_resource_path("/p");
    struct Case {
        const char *path;
        const char *expected;
    };
    const Case cases[] = {
        {"user://a/../b.txt", "user://b.txt"},
        {"res://x/./y.tscn", "res://x/y.tscn"},
        {"/elsewhere/a.tscn", "/elsewhere/a.tscn"},
        {"/p/scenes/../a.tscn", "res://a.tscn"}, // the file itself is no directory
        {"/p/scenes", "res://scenes/"},
        {"/p", "res://"},
        {"/project2/a.tscn", "/project2/a.tscn"}, // a sibling whose name begins like the project's
        {"/p\\scenes\\b.tscn", "res://scenes/b.tscn"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(text(ps->localize_path(c.path)), c.expected) << c.path;
    }
    DirAccess::set_create_func(DirAccess::ACCESS_FILESYSTEM, previous);
}

TEST_F(ProjectSettingsTest, GlobalizePath) {
    EXPECT_EQ(text(ps->globalize_path("res://a.tscn")), "a.tscn");
    ps->set_resource_path("/p");
    EXPECT_EQ(text(ps->globalize_path("res://a/b.tscn")), "/p/a/b.tscn");
    EXPECT_EQ(text(ps->globalize_path("/abs/c")), "/abs/c");
    EXPECT_TRUE(ps->globalize_path("user://save.dat").ends_with("save.dat"));
    EXPECT_FALSE(ps->globalize_path("user://save.dat").begins_with("user://"));
}

// A change sets the countdown to 2 instead of adding to it. The tick from 2 to 1 returns true, the
// one from 1 to 0 returns false, and at 0 it stays, so two changes before a tick give one
// notification.
TEST_F(ProjectSettingsTest, ChangeCountdownFiresOncePerBurstOfChanges) {
    EXPECT_TRUE(ps->_tick_change_countdown()); // the first idle frame after start
    EXPECT_FALSE(ps->_tick_change_countdown());
    EXPECT_FALSE(ps->_tick_change_countdown()); // at zero: stays there
    ps->set_setting("a", 1);
    ps->set_setting("b", 2);
    EXPECT_EQ(ps->get_change_countdown(), 2);
    EXPECT_TRUE(ps->_tick_change_countdown());
    EXPECT_EQ(ps->get_change_countdown(), 1);
}

// Uses whichever table is registered, as that need not be the fixture's own. Creating a second one
// gives one report, and deleting it must not reset the pointer to the first.
TEST_F(ProjectSettingsTest, AnotherInstanceNeitherReplacesNorClearsTheSingleton) {
    ProjectSettings *live = ProjectSettings::get_singleton();
    ASSERT_NE(live, nullptr);
    {
        ReportCounter reports;
        ProjectSettings *other = memnew(ProjectSettings);
        EXPECT_EQ(reports.count(), 1);
        EXPECT_EQ(ProjectSettings::get_singleton(), live);
        memdelete(other);
    }
    EXPECT_EQ(ProjectSettings::get_singleton(), live);
}

TEST_F(ProjectSettingsTest, ScriptsCannotCreateItByName) {
    // Registering the class as virtual makes its name known to ClassDB without letting it be
    // created by name, so the failure below comes from that rule and not from an unknown class.
    ClassDB::register_virtual_class<ProjectSettings>();
    ProjectSettings *live = ProjectSettings::get_singleton();
    ReportCounter reports;
    EXPECT_EQ(ClassDB::instance("ProjectSettings"), nullptr);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_FALSE(ClassDB::can_instance("ProjectSettings"));
    EXPECT_EQ(ProjectSettings::get_singleton(), live);
}

// Readers, writers and declarations on eight threads, on names of their own and on names they all
// share, with listings in between: every operation holds the lock, so no entry is lost and no
// order is handed out twice. Run under the thread sanitizer to see races.
TEST_F(ProjectSettingsTest, ConcurrentSetsReadsAndDeclarationsKeepTheTableConsistent) {
    constexpr int threads = 8;
    constexpr int per_thread = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++) {
        // t is captured by value because the loop changes it while earlier workers are running.
        // Capturing this is fine as long as all workers are joined before the test ends.
        workers.emplace_back([this, t] {
            for (int i = 0; i < per_thread; i++) {
                const String name = "t" + itos(t) + "/" + itos(i);
                ps->set_setting(name, i);
                (void)ps->get_setting(name);
                (void)ps->global_def("shared/" + itos(i), i);
                // All threads write the same eight names, so the final value depends on timing.
                // The checks below look only at the orders of these entries, not at their values.
                ps->set_setting("contended/" + itos(i % 8), t);
                (void)ps->get_setting("contended/" + itos((i + t) % 8));
                ps->set_initial_value(name, 0);
                (void)ps->property_can_revert(name);
                (void)ps->get_order(name);
                // Lists the table at i = 0, 50, 100 and 150, four times per thread, so that
                // listings overlap with insertions without dominating the run time.
                if (i % 50 == 0) {
                    List<PropertyInfo> listed;
                    ps->get_property_list(&listed);
                }
            }
        });
    }
    // The checks start only after every worker has finished, so they see the final table and need
    // no timing allowances.
    for (std::thread &worker : workers) {
        worker.join();
    }

    std::set<int> orders;
    for (int t = 0; t < threads; t++) {
        for (int i = 0; i < per_thread; i++) {
            const String name = "t" + itos(t) + "/" + itos(i);
            ASSERT_TRUE(ps->has_setting(name));
            EXPECT_EQ(int(ps->get_setting(name)), i);
            orders.insert(ps->get_order(name));
        }
    }
    for (int i = 0; i < per_thread; i++) {
        orders.insert(ps->get_order("shared/" + itos(i)));
    }
    for (int i = 0; i < 8; i++) {
        orders.insert(ps->get_order("contended/" + itos(i)));
    }
    // The set drops duplicates, so its size matches only if all orders differ: 8 * 200 own names,
    // 200 shared and 8 contended make 1808. A lost entry would show up as well, since absent names
    // all give -1.
    EXPECT_EQ(orders.size(), size_t(threads * per_thread + per_thread + 8));
}

} // namespace
