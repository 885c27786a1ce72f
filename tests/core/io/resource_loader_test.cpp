/*
 * Runs the static tables behind resource loading with fake formats, and checks which loader is
 * asked, with which path, and what ends up in the cache. A FakeLoader logs its calls in one shared
 * list and can fail or run a hook in the middle of a load, which is how the tests create cycles,
 * overlapping loads and releases during a reload. The last test uses script formats whose methods
 * live in a global map of functions. Loader and remap tables outlive a test, so the fixtures undo
 * changes in TearDown.
 */
#include "core/io/resource_loader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/config/project_settings.h"
#include "core/io/resource_saver.h"
#include "core/object/script_language.h"
#include "core/object/class_db.h"
#include "core/register_core_types.h"
#include "core/string/translation.h"
#include "tests/core/io/memory_files.h"
#include "tests/test_utils/report_counter.h"

namespace {

std::string text(const String &p_string) {
    return p_string.utf8().get_data();
}

// A format of the extension given; every load is recorded as "tag:path|original". It makes a
// resource named after the file, or nothing when told to fail.
class FakeLoader : public ResourceFormatLoader {
    VXCLASS(FakeLoader, ResourceFormatLoader);

public:
    // One list for all instances, so it shows the order in which several loaders were asked; SetUp
    // empties it.
    static inline std::vector<std::string> calls;

    std::string tag = "a";
    String extension = "fake";
    bool fails = false;
    Error fail_error = ERR_FILE_CORRUPT;
    std::vector<std::string> dependencies;
    std::function<void(const String &)> during_load; // runs inside load, before the resource is made

    // The call is logged and the hook runs before the failure check, so a failing load leaves a
    // trace too. The name is set to the path the loader was given, which after a remap differs
    // from the path asked for and so shows which file was used. The resource's own path is left
    // unset; putting it there and into the cache is the work of ResourceLoader::load.
    Ref<Resource> load(const String &p_path, const String &p_original_path, Error *r_error) override {
        calls.push_back(tag + ":" + text(p_path) + "|" + text(p_original_path));
        if (during_load) {
            during_load(p_path);
        }
        if (fails) {
            if (r_error) {
                *r_error = fail_error;
            }
            return Ref<Resource>();
        }
        if (r_error) {
            *r_error = OK;
        }
        Ref<Resource> made;
        made.instance();
        made->set_name(p_path);
        return made;
    }
    void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back(extension); }
    bool handles_type(const String &) const override { return true; }
    void get_dependencies(const String &, List<String> *p_dependencies, bool) override {
        for (const std::string &dependency : dependencies) {
            p_dependencies->push_back(dependency.c_str());
        }
    }
};

class ResourceLoaderTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ClassDB::register_class<FakeLoader>(); }

    MemoryFileSystem files;
    // Loaders that TearDown must take out of the table. A test that removes one itself also has to
    // drop it here, or the second removal is reported as an error.
    std::vector<Ref<FakeLoader>> added;
    // Loaders present before the test adds its own; the first fake added at the back has this
    // index.
    int base_count = 0;

    void SetUp() override {
        FakeLoader::calls.clear();
        base_count = ResourceLoader::get_loader_count();
    }
    void TearDown() override {
        for (const Ref<FakeLoader> &loader : added) {
            ResourceLoader::remove_resource_format_loader(loader);
        }
        ResourceLoader::drop_locale_remaps();
        ResourceLoader::drop_path_remaps();
    }

    // The added list follows the order of the calls, not of the table: a loader put in front still
    // goes to the end of the list.
    Ref<FakeLoader> add(const std::string &p_tag, bool p_front = false) {
        Ref<FakeLoader> loader;
        loader.instance();
        loader->tag = p_tag;
        ResourceLoader::add_resource_format_loader(loader, p_front);
        added.push_back(loader);
        return loader;
    }
};

TEST_F(ResourceLoaderTest, LoadsThroughTheFirstLoaderThatProducesAndCachesByLocalPath) {
    // Both loaders claim the extension "fake", so the table order decides and "a" is asked first.
    Ref<FakeLoader> failing = add("a");
    failing->fails = true;
    add("b");

    ReportCounter reports;
    Error err = FAILED;
    Ref<Resource> first = ResourceLoader::load("icon.fake", "", false, &err);
    ASSERT_TRUE(first.is_valid());
    EXPECT_EQ(err, OK);
    EXPECT_EQ(reports.count(), 0); // a loader that gives nothing lets the next try, silently
    EXPECT_EQ(FakeLoader::calls, (std::vector<std::string>{"a:res://icon.fake|res://icon.fake",
                                                           "b:res://icon.fake|res://icon.fake"}));
    EXPECT_EQ(text(first->get_path()), "res://icon.fake");
    EXPECT_EQ(ResourceCache::get("res://icon.fake"), first.ptr());

    // A cache hit asks no loader and opens no file (not even the ".remap" beside it).
    FakeLoader::calls.clear();
    MemoryFile::last_fixed_path() = "";
    const int refs = first->get_reference_count();
    Ref<Resource> again = ResourceLoader::load("res://icon.fake");
    EXPECT_EQ(again, first);
    EXPECT_TRUE(FakeLoader::calls.empty());
    EXPECT_EQ(MemoryFile::last_fixed_path(), "");
    EXPECT_EQ(first->get_reference_count(), refs + 1);

    // Without the cache: a new object with the loader's path (none), and the cache keeps the first.
    Ref<Resource> fresh = ResourceLoader::load("res://icon.fake", "", true);
    ASSERT_TRUE(fresh.is_valid());
    EXPECT_NE(fresh, first);
    EXPECT_TRUE(fresh->get_path().empty());
    EXPECT_EQ(ResourceCache::get("res://icon.fake"), first.ptr());

    // The entry leaves with the last reference.
    again.unref();
    first.unref();
    EXPECT_FALSE(ResourceCache::has("res://icon.fake"));
}

TEST_F(ResourceLoaderTest, FailuresSayWhetherALoaderMatched) {
    Error err = OK;
    {
        // A path no loader recognizes gives the general ERR_CANT_OPEN, unlike the matched but
        // failed load below, which passes on the loader's error.
        ReportCounter reports;
        EXPECT_TRUE(ResourceLoader::load("res://a.unknown", "", false, &err).is_null());
        EXPECT_EQ(err, ERR_CANT_OPEN);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Method failed. Returning: Ref<Resource>()");
        EXPECT_EQ(reports.last().message, "No loader found for resource: res://a.unknown.");
        EXPECT_EQ(reports.last().function, "_load");
        EXPECT_EQ(reports.last().file, "core/io/resource_loader.cpp");
    }

    Ref<FakeLoader> failing = add("a");
    failing->fails = true;
    failing->fail_error = ERR_FILE_CORRUPT;
    ReportCounter reports;
    EXPECT_TRUE(ResourceLoader::load("res://b.FAKE", "", false, &err).is_null()); // case is ignored
    EXPECT_EQ(err, ERR_FILE_CORRUPT);                                               // the loader's own
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"found\" is true. Returned: Ref<Resource>()");
    EXPECT_EQ(reports.last().message, "Failed loading resource: res://b.FAKE. Make sure resources have been "
                                      "imported by opening the project in the editor at least once.");
    // The loading set was left clean: the same path can be tried again.
    failing->fails = false;
    EXPECT_TRUE(ResourceLoader::load("res://b.FAKE").is_valid());
}

TEST_F(ResourceLoaderTest, AResourceThatLoadsItselfIsRefusedOnlyOnTheSameThread) {
    Ref<FakeLoader> loader = add("a");
    int depth = 0;
    Ref<Resource> inner;
    // The hook loads its own path again in the first call. The depth counter ends the recursion
    // after one step even if the inner load were let through.
    loader->during_load = [&](const String &p_path) {
        if (depth++ == 0) {
            inner = ResourceLoader::load(p_path);
        }
    };
    ReportCounter reports(ReportCounter::ALL_THREADS); // the report comes from another thread
    Ref<Resource> outer = ResourceLoader::load("res://self.fake");
    EXPECT_TRUE(outer.is_valid()); // the format decides what the outer load does with the failure
    EXPECT_TRUE(inner.is_null());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"!success\" is true. Returned: Ref<Resource>()");
    EXPECT_EQ(reports.last().message, "Resource: 'res://self.fake' is already being loaded. Cyclic reference?");
    outer.unref();

    // The same path on two threads at once is no cycle.
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    // Only the first thread to come in waits here; exchange lets a single caller see false. The
    // main thread's load then passes straight through, finishes first and takes the path.
    loader->during_load = [&](const String &) {
        if (!entered.exchange(true)) {
            while (!release.load()) {
                std::this_thread::yield();
            }
        }
    };
    Ref<Resource> from_thread;
    std::thread other([&] { from_thread = ResourceLoader::load("res://shared.fake"); });
    while (!entered.load()) {
        std::this_thread::yield();
    }
    reports.clear();
    Ref<Resource> here = ResourceLoader::load("res://shared.fake");
    // Released only after the main thread's load has returned. Up to the join the test uses no
    // ASSERT, because an early return would destroy a joinable std::thread and end the program.
    release = true;
    other.join();
    EXPECT_TRUE(here.is_valid());
    EXPECT_EQ(reports.count(), 1); // only the second set_path: the path was taken meanwhile
    from_thread.unref();
}

TEST_F(ResourceLoaderTest, TheLoaderTableKeepsItsOrder) {
    add("back");
    add("front", true);
    Ref<Resource> made = ResourceLoader::load("res://order.fake");
    ASSERT_FALSE(FakeLoader::calls.empty());
    EXPECT_EQ(FakeLoader::calls[0], "front:res://order.fake|res://order.fake");

    Ref<FakeLoader> middle = add("middle");
    // The table is now front, the earlier loaders, back, middle. Taking out the first moves the
    // rest down by one, so back sits at base_count and middle right after it.
    ResourceLoader::remove_resource_format_loader(added[1]); // "front"
    EXPECT_EQ(ResourceLoader::get_loader(base_count).ptr(), added[0].ptr());
    EXPECT_EQ(ResourceLoader::get_loader(base_count + 1).ptr(), middle.ptr());
    added.erase(added.begin() + 1);

    ReportCounter reports;
    ResourceLoader::remove_resource_format_loader(added[1]);
    ResourceLoader::remove_resource_format_loader(added[1]); // no longer there
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"i >= loader_count\" is true.");
    added.pop_back();

    ResourceLoader::add_resource_format_loader(Ref<ResourceFormatLoader>());
    EXPECT_EQ(reports.last().error, "Condition \"p_format_loader.is_null()\" is true.");

    reports.clear();
    while (ResourceLoader::get_loader_count() < ResourceLoader::MAX_LOADERS) {
        add("filler");
    }
    // Made by hand rather than through add, because it never enters the table and TearDown would
    // fail to find it.
    Ref<FakeLoader> one_too_many;
    one_too_many.instance();
    ResourceLoader::add_resource_format_loader(one_too_many);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"loader_count >= MAX_LOADERS\" is true.");
    EXPECT_EQ(ResourceLoader::get_loader_count(), (int)ResourceLoader::MAX_LOADERS);
}

TEST_F(ResourceLoaderTest, StepWiseLoadingHoldsItsPathWhileTheLoaderLives) {
    add("a");
    Ref<ResourceInteractiveLoader> step_wise = ResourceLoader::load_interactive("res://steps.fake");
    ASSERT_TRUE(step_wise.is_valid());
    // ERR_FILE_EOF is the sign that loading is complete, not a failure; the resource can be
    // fetched after it.
    EXPECT_EQ(step_wise->wait(), ERR_FILE_EOF);
    Ref<Resource> made = step_wise->get_resource();
    ASSERT_TRUE(made.is_valid());
    // The format's resource keeps the path the format gave it: step-wise loading does not cache.
    EXPECT_FALSE(ResourceCache::has("res://steps.fake"));
    // Setting the path enters the resource in the cache, which the second half of the test relies
    // on.
    made->set_path("res://steps.fake");

    ReportCounter reports;
    // The cache now has this path, yet the load is refused: the living step_wise object still
    // marks it as being loaded on this thread, and that takes precedence.
    EXPECT_TRUE(ResourceLoader::load("res://steps.fake").is_null()); // refused: still "loading" here
    EXPECT_EQ(reports.count(), 1);
    step_wise.unref();

    reports.clear();
    Ref<ResourceInteractiveLoader> cached = ResourceLoader::load_interactive("steps.fake");
    ASSERT_TRUE(cached.is_valid());
    // A cached resource needs no work, so the first poll is already the last: stage 1 of 1, with
    // the cached object as result.
    EXPECT_EQ(cached->poll(), ERR_FILE_EOF);
    EXPECT_EQ(cached->get_stage(), 1);
    EXPECT_EQ(cached->get_stage_count(), 1);
    EXPECT_EQ(cached->get_resource(), made);
    EXPECT_TRUE(ResourceLoader::load_interactive("res://steps.fake").is_null());
    EXPECT_EQ(reports.count(), 1);
    cached.unref();
    EXPECT_TRUE(ResourceLoader::load_interactive("res://steps.fake").is_valid());

    // An unfinished step-wise loader at exit is reported by finalize.
    Ref<ResourceInteractiveLoader> pending = ResourceLoader::load_interactive("res://pending.fake");
    reports.clear();
    ResourceLoader::finalize();
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Exited while resource is being loaded: res://pending.fake");
    EXPECT_EQ(reports.last().function, "finalize");
}

TEST_F(ResourceLoaderTest, ExistenceAndDependenciesAskEveryMatchingLoader) {
    Ref<FakeLoader> first = add("a");
    Ref<FakeLoader> second = add("b");
    first->dependencies = {"res://x.png"};
    second->dependencies = {"res://y.png", "res://x.png"};
    List<String> dependencies;
    // The lists are joined in table order and duplicates stay: x from the first loader, then y and
    // x from the second.
    ResourceLoader::get_dependencies("res://scene.fake", &dependencies);
    std::vector<std::string> listed;
    for (const List<String>::Element *E = dependencies.front(); E; E = E->next()) {
        listed.push_back(text(E->get()));
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"res://x.png", "res://y.png", "res://x.png"}));

    EXPECT_FALSE(ResourceLoader::exists("res://gone.fake")); // no file
    files.add("res://gone.fake", bytes_of("x"));
    EXPECT_TRUE(ResourceLoader::exists("res://gone.fake"));
    // held keeps the cache entry alive; without it the resource would go at once and the last
    // check would have neither file nor entry.
    Ref<Resource> held = ResourceLoader::load("res://gone.fake");
    files.remove("res://gone.fake");
    EXPECT_TRUE(ResourceLoader::exists("res://gone.fake")); // cached answers without the file

    List<String> extensions;
    ResourceLoader::get_recognized_extensions_for_type("", &extensions);
    EXPECT_GE(extensions.size(), 2);
}

TEST_F(ResourceLoaderTest, RemapsByLocaleThenByProjectThenByRemapFile) {
    // Both objects have to exist before the remaps are used: the settings supply the tables, and
    // the server supplies the locale they are matched against.
    TranslationServer server;
    ProjectSettings settings;
    ASSERT_EQ(ProjectSettings::get_singleton(), &settings);

    Dictionary locale_remaps;
    Array candidates;
    (void)candidates.push_back("res://a-ru.png:ru");
    (void)candidates.push_back("res://a-ru_RU.png: ru_RU ");
    locale_remaps["res://a.png"] = candidates;
    Array near_only;
    (void)near_only.push_back("res://b-ru.png:ru");
    (void)near_only.push_back("no-colon");
    locale_remaps["res://b.png"] = near_only;
    Array none_fit;
    (void)none_fit.push_back("res://c-de.png:de");
    locale_remaps["res://c.png"] = none_fit;
    settings.set_setting("locale/translation_remaps", locale_remaps);
    // A flat list of pairs, old path then new path, which is why its length must be even.
    PoolStringArray path_remaps;
    path_remaps.push_back("res://b-ru.png");
    path_remaps.push_back("res://b-final.png");
    settings.set_setting("path_remap/remapped_paths", path_remaps);
    ResourceLoader::load_locale_remaps();
    ResourceLoader::load_path_remaps();

    server.set_locale("ru_RU");
    bool remapped = false;
    EXPECT_EQ(text(ResourceLoader::_path_remap("res://a.png", &remapped)), "res://a-ru_RU.png"); // exact wins
    EXPECT_TRUE(remapped);
    // The ru entry serves ru_RU for want of an exact one, giving b-ru.png; the project table then
    // turns that into b-final.png. The candidate without a colon is passed over.
    EXPECT_EQ(text(ResourceLoader::_path_remap("res://b.png")), "res://b-final.png"); // near, then project
    remapped = false;
    // The flag reports an entry in the locale table, not a changed path. c.png offers de alone, so
    // the path stays while the flag is set.
    EXPECT_EQ(text(ResourceLoader::_path_remap("res://c.png", &remapped)), "res://c.png");
    EXPECT_TRUE(remapped); // flagged though no candidate fitted
    remapped = false;
    EXPECT_EQ(text(ResourceLoader::_path_remap("res://d.png", &remapped)), "res://d.png");
    EXPECT_FALSE(remapped);

    // A ".remap" file is read only when neither table changed the path.
    files.add("res://d.png.remap", bytes_of("; a comment\n[remap]\n\npath=\"res://.import/d.stex\"\n"));
    EXPECT_EQ(text(ResourceLoader::_path_remap("res://d.png")), "res://.import/d.stex");
    files.add("res://e.png.remap", bytes_of("[remap]\ntype=\"X\"\npath=\"res://e2.png\"\n"));
    EXPECT_EQ(text(ResourceLoader::_path_remap("res://e.png")), "res://e.png"); // not "path" first
    files.add("res://f.png.remap", bytes_of("[other]\npath=\"res://f2.png\"\n"));
    EXPECT_EQ(text(ResourceLoader::_path_remap("res://f.png")), "res://f.png"); // no "remap" tag first
    files.add("res://g.png.remap", bytes_of("[remap]\npath=\n"));
    ReportCounter reports;
    // An unreadable remap file is reported but not fatal: the path comes back unchanged.
    EXPECT_EQ(text(ResourceLoader::_path_remap("res://g.png")), "res://g.png");
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error.rfind("Parse error: res://g.png.remap:", 0), 0u);

    // An odd count changes nothing.
    ResourceLoader::drop_path_remaps();
    // The third entry has no partner. The whole list is then refused, so even the first pair no
    // longer applies and b-ru.png stays as it is.
    path_remaps.push_back("res://odd.png");
    settings.set_setting("path_remap/remapped_paths", path_remaps);
    reports.clear();
    ResourceLoader::load_path_remaps();
    EXPECT_EQ(reports.last().error, "Condition \"rc & 1\" is true.");
    EXPECT_EQ(text(ResourceLoader::_path_remap("res://b-ru.png")), "res://b-ru.png");
}

TEST_F(ResourceLoaderTest, LocaleRemappedResourcesReloadInPlaceWhenTheLocaleChanges) {
    TranslationServer server;
    ProjectSettings settings;
    Dictionary locale_remaps;
    Array candidates;
    (void)candidates.push_back("res://hello-de.fake:de");
    (void)candidates.push_back("res://hello-fr.fake:fr");
    locale_remaps["res://hello.fake"] = candidates;
    settings.set_setting("locale/translation_remaps", locale_remaps);
    ResourceLoader::load_locale_remaps();
    add("a");

    server.set_locale("de");
    Ref<Resource> hello = ResourceLoader::load("res://hello.fake");
    ASSERT_TRUE(hello.is_valid());
    EXPECT_TRUE(hello->is_locale_remapped());
    EXPECT_EQ(text(hello->get_name()), "res://hello-de.fake");

    // set_locale reloads the remapped resource. The fake names what it makes after the file it was
    // given, so the new name proves that the contents were replaced while the object and its path
    // stayed.
    server.set_locale("fr");
    EXPECT_EQ(text(hello->get_name()), "res://hello-fr.fake"); // same object, new contents
    EXPECT_EQ(text(hello->get_path()), "res://hello.fake");
    EXPECT_EQ(ResourceCache::get("res://hello.fake"), hello.ptr());

    // A resource released by a reload of another stays alive until its own turn is over.
    Ref<Resource> second = ResourceLoader::load("res://hello.fake", "", true);
    ASSERT_TRUE(second.is_valid());
    ASSERT_TRUE(second->is_locale_remapped());
    Ref<FakeLoader> loader = added[0];
    // The hook runs inside the reload and releases the last handle the test has on second. The
    // reload must hold references of its own to the resources it walks through, or it would go on
    // with a destroyed object.
    loader->during_load = [&](const String &) { second.unref(); }; // drops the last outside holder
    server.set_locale("de");
    EXPECT_TRUE(second.is_null());
    EXPECT_EQ(ResourceCache::get("res://hello.fake"), hello.ptr());
    loader->during_load = nullptr;
}

// -- Script-defined formats ------------------------------------------------------------------------

// A script whose methods answer through the table of answers it is given; instances run on the
// format object it is attached to.
class FormatScript;
// Method name to answer. A name that is absent counts as a method the script lacks, so a test can
// add or change methods on formats that are already installed. Shared by all instances and emptied
// in SetUp.
std::map<std::string, std::function<Variant(const Variant **, int)>> script_methods;

// Stands for a script attached to a format object. It has no state beyond the script reference:
// has_method and call both look in script_methods at the time of the call, so they agree with each
// other.
class FormatInstance : public ScriptInstance {
public:
    Ref<Script> script;
    bool set(const StringName &, const Variant &) override { return false; }
    bool get(const StringName &, Variant &) const override { return false; }
    void get_property_list(List<PropertyInfo> *) const override {}
    void get_method_list(List<MethodInfo> *) const override {}
    bool has_method(const StringName &p_method) const override {
        return script_methods.count(text(p_method)) != 0;
    }
    Variant call(const StringName &p_method, const Variant **p_args, int p_argcount,
                 Variant::CallError &r_error) override {
        auto method = script_methods.find(text(p_method));
        // The error code has to be set in both branches, since a missing method and a method that
        // answers nil return the same empty Variant.
        if (method == script_methods.end()) {
            r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
            return Variant();
        }
        r_error.error = Variant::CallError::CALL_OK;
        return method->second(p_args, p_argcount);
    }
    void notification(int) override {}
    Ref<Script> get_script() const override { return script; }
    ScriptLanguage *get_language() override { return nullptr; }
};

// A script without source. base is the native class it claims to extend, and the installers use
// that to decide whether it is a loader, a saver or neither.
class FormatScript : public Script {
    VXCLASS(FormatScript, Script);

public:
    StringName base = "ResourceFormatLoader";
    bool can_instance() const override { return true; }
    Ref<Script> get_base_script() const override { return Ref<Script>(); }
    StringName get_instance_base_type() const override { return base; }
    ScriptInstance *instance_create(Object *) override {
        FormatInstance *instance = memnew(FormatInstance);
        instance->script = Ref<Script>(this);
        return instance;
    }
    bool instance_has(const Object *) const override { return false; }
    bool has_source_code() const override { return false; }
    String get_source_code() const override { return String(); }
    void set_source_code(const String &) override {}
    Error reload(bool) override { return OK; }
    bool is_tool() const override { return false; }
    ScriptLanguage *get_language() const override { return nullptr; }
    bool has_script_signal(const StringName &) const override { return false; }
    void get_script_signal_list(List<MethodInfo> *) const override {}
    bool get_property_default_value(const StringName &, Variant &) const override { return false; }
    void get_script_method_list(List<MethodInfo> *) const override {}
    void get_script_property_list(List<PropertyInfo> *) const override {}
};

// Loads "*.fmtscript" files as FormatScripts (the base class from the file name).
class FormatScriptLoader : public ResourceFormatLoader {
    VXCLASS(FormatScriptLoader, ResourceFormatLoader);

public:
    // Never opens the file, so the paths need not exist. The name picks the base: saver.fmtscript
    // extends the saver class, node.fmtscript plain Object, and other names keep the loader class.
    Ref<Resource> load(const String &p_path, const String &, Error *r_error) override {
        if (r_error) {
            *r_error = OK;
        }
        Ref<FormatScript> script;
        script.instance();
        if (p_path.find("saver") != -1) {
            script->base = "ResourceFormatSaver";
        } else if (p_path.find("node") != -1) {
            script->base = "Object";
        }
        return Ref<Resource>(script.ptr());
    }
    void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back("fmtscript"); }
    bool handles_type(const String &) const override { return true; }
};

class ScriptFormatTest : public ResourceLoaderTest {
protected:
    // This function hides the one of the base class, so the call is needed to register FakeLoader
    // as well.
    static void SetUpTestSuite() {
        ResourceLoaderTest::SetUpTestSuite();
        ClassDB::register_class<FormatScript>();
        ClassDB::register_class<FormatScriptLoader>();
    }
    Ref<FormatScriptLoader> script_loader;
    void SetUp() override {
        ResourceLoaderTest::SetUp();
        script_methods.clear();
        script_loader.instance();
        ResourceLoader::add_resource_format_loader(script_loader);
    }
    // The installed script formats go first, then the loader that supplied their scripts, then the
    // registry; the base class clears up last, in the reverse of SetUp.
    void TearDown() override {
        ResourceLoader::uninstall_script_loaders();
        ResourceSaver::uninstall_script_savers();
        ResourceLoader::remove_resource_format_loader(script_loader);
        ScriptRegistry::clear_global_classes();
        ResourceLoaderTest::TearDown();
    }
};

TEST_F(ScriptFormatTest, GlobalScriptClassesBecomeFormatsAfterTheBuiltInOnes) {
    ScriptRegistry::add_global_class("CustomLoader", "ResourceFormatLoader", "fake", "res://loader.fmtscript");
    ScriptRegistry::add_global_class("CustomSaver", "ResourceFormatSaver", "fake", "res://saver.fmtscript");
    ScriptRegistry::add_global_class("NotAFormat", "Object", "fake", "res://node.fmtscript");
    // These counts are also the indexes the newly installed formats will get at the back of each
    // table.
    const int loaders = ResourceLoader::get_loader_count();
    const int savers = ResourceSaver::get_saver_count();
    ResourceLoader::install_script_loaders();
    ResourceLoader::install_script_loaders(); // the same script again: not installed twice
    ResourceSaver::install_script_savers();
    // One more, although two installs ran and two other classes were registered: the repeated
    // script, the saver class and the Object class are passed over.
    EXPECT_EQ(ResourceLoader::get_loader_count(), loaders + 1);
    EXPECT_EQ(ResourceSaver::get_saver_count(), savers + 1);
    ASSERT_NE(ResourceLoader::get_loader(loaders)->get_script_instance(), nullptr);

    // Without "get_recognized_extensions" the script matches nothing.
    ReportCounter reports;
    EXPECT_TRUE(ResourceLoader::load("res://a.custom").is_null());

    script_methods["get_recognized_extensions"] = [](const Variant **, int) {
        PoolStringArray extensions;
        extensions.push_back("custom");
        return Variant(extensions);
    };
    // An int from "load" is the error; the caller sees it when no later loader succeeds.
    script_methods["load"] = [](const Variant **, int) { return Variant((int64_t)ERR_FILE_CORRUPT); };
    Error err = OK;
    EXPECT_TRUE(ResourceLoader::load("res://a.custom", "", false, &err).is_null());
    EXPECT_EQ(err, ERR_FILE_CORRUPT);

    std::vector<std::string> seen;
    // The path is logged twice because load receives the path and the original path, and nothing
    // was remapped.
    script_methods["load"] = [&](const Variant **p_args, int p_count) {
        for (int i = 0; i < p_count; i++) {
            seen.push_back(text(*p_args[i]));
        }
        Ref<Resource> made;
        made.instance();
        made->set_name("scripted");
        return Variant(made.ptr());
    };
    Ref<Resource> loaded = ResourceLoader::load("a.custom");
    ASSERT_TRUE(loaded.is_valid());
    EXPECT_EQ(text(loaded->get_name()), "scripted");
    EXPECT_EQ(seen, (std::vector<std::string>{"res://a.custom", "res://a.custom"}));

    // A saver script without "save" gives ERR_METHOD_NOT_FOUND, and the table goes on.
    script_methods["recognize"] = [](const Variant **, int) { return Variant(true); };
    // Asked directly and then through the table, with the same result; recognize answers true so
    // that the table picks this saver.
    Ref<ResourceFormatSaver> saver = ResourceSaver::get_saver(savers);
    EXPECT_EQ(saver->save("user://x.custom", loaded), ERR_METHOD_NOT_FOUND);
    EXPECT_EQ(ResourceSaver::save("user://x.custom", loaded), ERR_METHOD_NOT_FOUND);

    ResourceLoader::uninstall_script_loaders();
    ResourceSaver::uninstall_script_savers();
    EXPECT_EQ(ResourceLoader::get_loader_count(), loaders);
    EXPECT_EQ(ResourceSaver::get_saver_count(), savers);

    // A class whose native base is not a format is not installed; a script that is not a format
    // class is refused when asked for by path.
    EXPECT_FALSE(ResourceLoader::add_custom_resource_format_loader("res://node.fmtscript"));
    EXPECT_EQ(reports.last().message, "Script does not inherit a CustomResourceLoader: res://node.fmtscript.");
}

} // namespace
