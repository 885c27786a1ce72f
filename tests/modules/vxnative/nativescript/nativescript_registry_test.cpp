// The native class registry: libraries opened per path, script users, unloading with the release of
// the callbacks' data, binding callbacks and type tags. The library is a real shared object built
// from tests/native/nativescript_library.c.
#include "modules/vxnative/nativescript/nativescript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object/class_db.h"
#include "core/os/thread.h"
#include "drivers/unix/os_unix.h"
#include "modules/vxnative/nativescript/vexel_nativescript.h"
#include "tests/test_utils/report_counter.h"

namespace {

// The tests drive a NativeScriptLanguage directly, either with a real library opened by path or
// with class records and binding functions filled in by hand. Callbacks are plain function
// pointers, so what they observe lands in globals such as this one, which must be reset before a
// test relies on them. Library tests hold a separate handle from keeper() to read the library's
// counters after an unload, and terminate it themselves before the fixture removes the registries.
// The binding data tests use no fixture: they register their own language with ScriptRegistry and
// remove it before it goes out of scope.
std::vector<std::string> released; // free_data calls, in order, by the data's text

// The data must be zero-terminated text. It is copied into the log and nothing is deallocated, so
// string literals can be passed.
void release(void *p_data) { released.push_back((const char *)p_data); }

// The fixture gives each test a new language and new VXNative registries. Handles made by keeper()
// are not tracked here, so a test that makes one has to terminate it.
class NativeScriptRegistryTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!ClassDB::class_exists("VXNativeLibrary")) {
            ClassDB::register_class<VXNativeLibrary>();
        }
        if (!ClassDB::class_exists("VXNative")) {
            ClassDB::register_class<VXNative>();
        }
    }

    OS_Unix os;
    NativeScriptLanguage language;
    // Fake scripts: the registry only keys on their addresses.
    int script_a = 0, script_b = 0;
    NativeScript *a = (NativeScript *)&script_a;
    NativeScript *b = (NativeScript *)&script_b;

    void SetUp() override {
        VXNative::set_up_registries();
        ASSERT_EQ(register_nativescript_api_functions(), OK); // the library registers its own classes
        // The log is global and would otherwise still hold the entries of the previous test.
        released.clear();
    }
    void TearDown() override {
        // Close what a test left open, as the language's shutdown would.
        for (Map<String, Ref<VXNative>>::Element *e = language.library_handles.front(); e; e = e->next()) {
            // A handle already closed by an unload must not be terminated a second time.
            if (e->get()->is_initialized()) {
                (void)e->get()->terminate();
            }
        }
        VXNative::tear_down_registries();
    }

    // The two parameters select the behaviour under test: whether the library goes away with its
    // last script, and which file is opened. Each call makes a separate resource, even for the
    // same path.
    static Ref<VXNativeLibrary> description(bool p_reloadable = true, const char *p_file = VEXEL_NATIVESCRIPT_NATIVE) {
        Ref<VXNativeLibrary> library;
        library.instance();
        library->set_reloadable(p_reloadable);
        library->set("entry/64", p_file);
        return library;
    }

    // Keeps the file mapped (a handle of its own, not load-once) so counters outlive an unload.
    static Ref<VXNative> keeper() {
        Ref<VXNativeLibrary> library = description();
        library->set_load_once(false);
        Ref<VXNative> native;
        native.instance();
        native->set_library(library);
        EXPECT_TRUE(native->initialize());
        return native;
    }

    // A missing symbol fails the test and yields -1, a value that none of the expected counts can
    // match.
    static int counter(const Ref<VXNative> &p_native, const char *p_name) {
        void *address = nullptr;
        EXPECT_EQ(p_native->get_symbol(p_name, address, false), OK);
        return address ? *(int *)address : -1;
    }

    // A class whose every callback record frees data named after it.
    static void fill_class(NativeClassTable &p_table, const char *p_class, const char *const p_names[6]) {
        NativeClassDesc desc;
        // Each callback record is a function, its data and the function that frees the data. The
        // function is null because these classes are never instantiated or called.
        desc.create = {nullptr, (void *)p_names[0], release};
        desc.destroy = {nullptr, (void *)p_names[1], release};
        NativeMethodDesc method;
        method.callback = {nullptr, (void *)p_names[2], release};
        desc.methods.insert("m", method);
        NativePropertyDesc property;
        property.getter = {nullptr, (void *)p_names[3], release};
        property.setter = {nullptr, (void *)p_names[4], release};
        desc.properties.set("p", property);
        NativePropertyDesc second;
        second.getter = {nullptr, (void *)p_names[5], nullptr}; // a null free_data is skipped
        desc.properties.set("q", second);
        // The table keeps a copy, since desc is a local that ends with this function.
        p_table.insert(p_class, desc);
    }
};

TEST_F(NativeScriptRegistryTest, OneInitialisationPerPathSharedByDescriptionsAndScripts) {
    Ref<VXNative> keep = keeper();
    const Ref<VXNativeLibrary> first = description();
    const Ref<VXNativeLibrary> second = description(); // another resource, same file
    language.init_library(first);
    language.add_script_user(first->get_current_library_path(), a);
    // The second description names a path that is already open, so it joins the existing handle
    // and the init count stays at 1.
    language.init_library(second);
    language.add_script_user(second->get_current_library_path(), b);
    language.add_script_user(second->get_current_library_path(), b); // again: nothing changes

    EXPECT_EQ(counter(keep, "ns_nativescript_init_calls"), 1);
    EXPECT_EQ(language.library_handles.size(), 1);
    EXPECT_EQ(language.class_registry.size(), 1);
    ASSERT_TRUE(language.script_users.has(VEXEL_NATIVESCRIPT_NATIVE));
    // Users are a set: a counted once and b added twice make 2, not 3. Removing b once is
    // therefore enough.
    EXPECT_EQ(language.script_users[VEXEL_NATIVESCRIPT_NATIVE].size(), 2);

    // The handle is the path text, and stays valid while the library is loaded.
    void *address = nullptr;
    ASSERT_EQ(keep->get_symbol("ns_last_handle", address, false), OK);
    // The symbol is a variable that holds the handle, so its address is a pointer to a pointer and
    // needs one dereference to reach the String.
    const String *handle = *(const String **)address;
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(*handle, String(VEXEL_NATIVESCRIPT_NATIVE));
    // The test closes its own handle here because TearDown removes the registries without knowing
    // about it.
    EXPECT_EQ(keep->terminate(), true);
}

TEST_F(NativeScriptRegistryTest, ReloadableLibraryUnloadsWithItsLastScript) {
    Ref<VXNative> keep = keeper();
    const Ref<VXNativeLibrary> library = description();
    const String path = library->get_current_library_path();
    language.init_library(library);
    language.add_script_user(path, a);
    language.add_script_user(path, b);
    const char *const one[6] = {"one.create", "one.destroy", "one.m", "one.p.get", "one.p.set", "one.q.get"};
    // The extra class joins those the library registered itself. Their data is freed on unload
    // too, but through the library's own function, so it does not appear in released.
    fill_class(language.get_class_table(path), "One", one);

    language.remove_script_user(path, a);
    EXPECT_TRUE(released.empty()); // b still uses it
    EXPECT_TRUE(language.library_handles.has(path));

    language.remove_script_user(path, b);
    // The order is fixed: properties first, getter before setter, then methods, then create and
    // destroy. "one.q.get" is absent because its record has no free function.
    const std::vector<std::string> expected = {"one.p.get", "one.p.set", "one.m", "one.create", "one.destroy"};
    EXPECT_EQ(released, expected);
    EXPECT_FALSE(language.library_handles.has(path));
    EXPECT_FALSE(language.class_registry.has(path));
    EXPECT_FALSE(language.script_users.has(path));
    EXPECT_FALSE(VXNative::loaded_libraries->has(path)); // the load-once handle terminated
    // The library's general terminate function ran once with the unload, unlike the nativescript
    // one checked next.
    EXPECT_EQ(counter(keep, "ns_terminate_calls"), 1);
    EXPECT_EQ(counter(keep, "ns_nativescript_terminate_calls"), 0); // only at shutdown

    // The next script initialises it again, with fresh tables: only what the library registers.
    language.init_library(library);
    EXPECT_EQ(counter(keep, "ns_nativescript_init_calls"), 2);
    // "One" was put into the old table by hand and went with it; a second init brings back just
    // what the library registers.
    EXPECT_EQ(language.find_class_desc(path, "One"), nullptr);
    EXPECT_NE(language.find_class_desc(path, "NativeCounter"), nullptr);
    EXPECT_EQ(keep->terminate(), true);
}

TEST_F(NativeScriptRegistryTest, NonReloadableLibraryStaysWithItsClasses) {
    Ref<VXNative> keep = keeper();
    // False here is the sole difference in setup from the reloadable case.
    const Ref<VXNativeLibrary> library = description(false);
    const String path = library->get_current_library_path();
    language.init_library(library);
    language.add_script_user(path, a);
    const char *const one[6] = {"c", "d", "m", "g", "s", "q"};
    fill_class(language.get_class_table(path), "One", one);

    // The last user leaves, yet no callback data is freed and the handle and class records remain
    // usable.
    language.remove_script_user(path, a);
    EXPECT_TRUE(released.empty());
    EXPECT_TRUE(language.library_handles.has(path));
    EXPECT_NE(language.find_class_desc(path, "One"), nullptr);
    // The path still has its handle, so this call does not run the library's init function again
    // and the count stays at 1.
    language.init_library(library);
    EXPECT_EQ(counter(keep, "ns_nativescript_init_calls"), 1);
    EXPECT_EQ(keep->terminate(), true);
}

TEST_F(NativeScriptRegistryTest, QueuedScriptFreedBeforeTheFrameIsDropped) {
    Ref<VXNative> keep = keeper();
    const Ref<VXNativeLibrary> library = description();
    const String path = library->get_current_library_path();
    // Queueing notes the library and the script without opening the file; the init count is still
    // 0 after both calls.
    language.queue_library_init(library, a);
    language.queue_library_init(library, b);
    EXPECT_TRUE(language.has_pending);
    // Removing a script must also take it out of the queue, otherwise init_pending would record a
    // user that no longer exists.
    language.remove_script_user(path, a);
    EXPECT_EQ(counter(keep, "ns_nativescript_init_calls"), 0);

    // Two entries for one path lead to a single initialisation. The flag and both queues are
    // cleared, so a later frame has nothing left to do.
    language.init_pending();
    EXPECT_FALSE(language.has_pending);
    EXPECT_EQ(counter(keep, "ns_nativescript_init_calls"), 1);
    // This is fatal on failure because the next lines index the map with the same path.
    ASSERT_TRUE(language.script_users.has(path));
    EXPECT_FALSE(language.script_users[path].has(a));
    EXPECT_TRUE(language.script_users[path].has(b));
    EXPECT_TRUE(language.pending_libraries.empty());
    EXPECT_TRUE(language.pending_scripts.empty());
    EXPECT_EQ(keep->terminate(), true);
}

TEST_F(NativeScriptRegistryTest, LibraryHooksReachInitialisedLibraries) {
    Ref<VXNative> keep = keeper();
    language.init_library(description());
    // The hook is addressed by symbol name and is called in the libraries the language has
    // initialised.
    language.call_library_hook(language._frame_call_name);
    language.call_library_hook(language._thread_enter_call_name); // absent: nothing, no report
    EXPECT_EQ(counter(keep, "ns_frame_calls"), 1);
    EXPECT_EQ(keep->terminate(), true);
}

TEST_F(NativeScriptRegistryTest, EngineThreadsCallEachLibrarysThreadHooks) {
    Ref<VXNative> keep = keeper();
    language.init_library(description());
    // The thread reaches the language through ScriptRegistry, so it has to be registered before
    // the thread starts.
    ScriptRegistry::register_language(&language);
    Thread thread;
    // The body is empty: the enter and exit calls come from the engine's thread wrapper and not
    // from the function it runs.
    thread.start([](void *) {}, nullptr);
    // Joining first guarantees that the exit hook has run before the counters are read, and that
    // the thread no longer uses the language when it is removed.
    thread.wait_to_finish();
    ScriptRegistry::remove_language(&language);
    EXPECT_EQ(counter(keep, "ns_thread_enter_calls"), 1);
    EXPECT_EQ(counter(keep, "ns_thread_exit_calls"), 1);
    EXPECT_EQ(keep->terminate(), true);
}

TEST_F(NativeScriptRegistryTest, FinishReleasesCallbacksAndTerminatesLibrariesStillOpen) {
    Ref<VXNative> keep = keeper();
    // The library is not reloadable and has no script user, so no unload can free the records
    // before finish() does.
    const Ref<VXNativeLibrary> library = description(false);
    const String path = library->get_current_library_path();
    language.init_library(library);
    const char *const one[6] = {"c", "d", "m", "g", "s", "q"};
    fill_class(language.get_class_table(path), "One", one);

    language.finish();
    // The order is the same as for an unload: getter, setter, method, create, destroy. "q" is
    // missing because its free function is null.
    EXPECT_EQ(released, (std::vector<std::string>{"g", "s", "m", "c", "d"}));
    // Here the nativescript terminate function does run, while an unload after the last script
    // leaves it uncalled.
    EXPECT_EQ(counter(keep, "ns_nativescript_terminate_calls"), 1);
    EXPECT_TRUE(language.class_registry.empty());
    EXPECT_TRUE(language.library_handles.has(path)); // closed by the destructor, not here
    EXPECT_EQ(keep->terminate(), true);
}

TEST_F(NativeScriptRegistryTest, LanguageAnswersWithoutALibrary) {
    // The value -1 tells the caller that the language offers no stack information.
    EXPECT_EQ(language.debug_get_stack_level_count(), -1);
    EXPECT_EQ(language.debug_get_stack_level_line(0), -1);
    // The template takes the class name and leaves the library unset, so the script also has an
    // empty library path.
    const Ref<NativeScript> from_template = language.script_template("Counter", "Node");
    ASSERT_TRUE(from_template.is_valid());
    EXPECT_EQ(from_template->get_class_name(), "Counter");
    EXPECT_TRUE(from_template->get_library().is_null());
    EXPECT_EQ(from_template->get_lib_path(), "");
    // Wrapping the new script in a Ref takes ownership, so it is freed at the end of the
    // statement.
    EXPECT_TRUE(Ref<NativeScript>(language.new_script()).is_valid());
    List<String> extensions;
    language.get_recognized_extensions(&extensions);
    ASSERT_EQ(extensions.size(), 1);
    EXPECT_EQ(extensions.front()->get(), "vxns");
    EXPECT_TRUE(language.handles_class_type_name("NativeScript"));
    EXPECT_FALSE(language.handles_class_type_name("Script"));
    // Both outputs start with a marker text, which shows that the call leaves them untouched and
    // does not merely clear them.
    String base = "kept", icon = "kept";
    EXPECT_EQ(language.get_global_class_name("", &base, &icon), "");
    EXPECT_EQ(base, "kept");
    EXPECT_EQ(icon, "kept");
}

TEST_F(NativeScriptRegistryTest, DescriptionsWithoutALibraryOrEntryPoint) {
    Ref<VXNativeLibrary> elsewhere;
    elsewhere.instance();
    elsewhere->set_name("Elsewhere");
    // The entry's tag matches no platform, so the resolved path is empty although the file itself
    // exists.
    elsewhere->set("entry/no_such_tag", VEXEL_NATIVESCRIPT_NATIVE);
    {
        ReportCounter reports;
        language.init_library(elsewhere);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "Condition \"lib_path.length() == 0\" is true.");
        EXPECT_EQ(reports.reports()[0].message, "Elsewhere does not have a library for the current platform.");
        // The refusal comes before anything is stored, so no handle is left under an empty path.
        EXPECT_EQ(language.library_handles.size(), 0);
    }
    // A library without "nativescript_init" is reported once and stays registered, empty.
    const Ref<VXNativeLibrary> plain = description(true, VEXEL_SAMPLE_NATIVE);
    // One counter spans both init_library calls, so it can show that the second adds no report.
    ReportCounter reports;
    language.init_library(plain);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), std::string("No nativescript_init in \"") + VEXEL_SAMPLE_NATIVE + "\" found");
    // The first call kept the handle despite the missing entry point. That is why this one finds
    // the path already open and stays silent.
    language.init_library(plain);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_TRUE(language.library_handles.has(VEXEL_SAMPLE_NATIVE));
    EXPECT_TRUE(language.class_registry.has(VEXEL_SAMPLE_NATIVE));
}

TEST_F(NativeScriptRegistryTest, LookupsFollowTheBaseChainOfOneLibrary) {
    // "lib" is just a key here: no file is opened and the table is filled by hand.
    NativeClassTable &table = language.get_class_table("lib");
    NativeClassDesc base;
    NativeMethodDesc method;
    method.info.name = "base_method";
    base.methods.insert("base_method", method);
    NativeSignalDesc signal;
    base.signals.insert("base_signal", signal);
    base.properties.set("base_property", NativePropertyDesc());
    // The pointer must refer to the table's copy and not to the local base. It also has to stay
    // valid when "Derived" is inserted, because the derived record stores it.
    NativeClassDesc *base_desc = &table.insert("Base", base)->get();
    NativeClassDesc derived;
    derived.base_desc = base_desc;
    NativeClassDesc *derived_desc = &table.insert("Derived", derived)->get();

    EXPECT_EQ(language.find_class_desc("lib", "Derived"), derived_desc);
    EXPECT_EQ(language.find_class_desc("lib", "Missing"), nullptr);
    // Classes are kept per path, so the same class name under another path is not found.
    EXPECT_EQ(language.find_class_desc("other", "Derived"), nullptr);
    EXPECT_TRUE(language.class_registry.has("other")); // a lookup makes an empty table
    EXPECT_NE(derived_desc->find_method("base_method"), nullptr);
    EXPECT_NE(derived_desc->find_signal("base_signal"), nullptr);
    EXPECT_NE(derived_desc->find_property("base_property"), nullptr);
    // The walk from Derived to Base ends at a null base_desc, and the answer is then null.
    EXPECT_EQ(derived_desc->find_method("nothing"), nullptr);
    EXPECT_EQ(base_desc->find_method("base_method")->info.name, "base_method");
}

TEST_F(NativeScriptRegistryTest, PropertiesKeepTheOrderOfFirstRegistration) {
    NativePropertyMap properties;
    NativePropertyDesc property;
    // Setting b, then a, then b again leaves two entries in the order b, a. The second set
    // replaces the record at index 0 without moving it.
    properties.set("b", property);
    properties.set("a", property);
    property.documentation = "again";
    properties.set("b", property);
    ASSERT_EQ(properties.size(), 2);
    EXPECT_EQ(properties.get_name(0), StringName("b"));
    EXPECT_EQ(properties.get(0).documentation, "again");
    EXPECT_EQ(properties.get_name(1), StringName("a"));
}

// This adds up the values of the freed bindings instead of counting calls, so it also shows which
// binding was freed.
int freed_bindings = 0;
int freed_binding_data = 0;
// A binding here points to an int. With the value 10, one free gives 10 and a second would give
// 20.
void free_binding(void *, void *p_binding) { freed_bindings += *(int *)p_binding; }
void free_binding_data(void *) { freed_binding_data++; }

TEST_F(NativeScriptRegistryTest, BindingSlotsAreReusedAndFreedOnce) {
    // The counters are global, so they start from zero here whatever ran before.
    freed_bindings = freed_binding_data = 0;
    vexel_instance_binding_functions functions = {};
    functions.free_binding = free_binding;
    functions.free_data = free_binding_data;
    EXPECT_EQ(language.register_binding_functions(functions), 0);
    EXPECT_EQ(language.register_binding_functions(functions), 1);
    EXPECT_EQ(language.register_binding_functions(functions), 2);

    // One object with binding data at index 1, one whose vector is too short.
    int data = 10;
    // An object's vector is indexed by binding index, with null where it has no data. This one
    // covers indexes 0 and 1.
    Vector<void *> object_one;
    ASSERT_EQ(object_one.resize(2), OK);
    object_one.write[0] = nullptr;
    object_one.write[1] = &data;
    // The vector stays empty, so unregistering index 1 must check the size before it looks at the
    // slot.
    Vector<void *> object_two;
    // The language stores the addresses of these vectors, so changes made through object_one later
    // in the test are visible to it.
    language.binding_data_vectors.insert(&object_one);
    language.binding_data_vectors.insert(&object_two);

    // Each object's binding at the index is freed first with free_binding; free_data runs once for
    // the slot as a whole, not once per object.
    language.unregister_binding_functions(1);
    EXPECT_EQ(freed_bindings, 10);
    EXPECT_EQ(freed_binding_data, 1);
    // The entry is cleared after the free, so the stale pointer cannot be freed again with the
    // object.
    EXPECT_EQ(object_one[1], nullptr);

    // Unregistering a free slot again is refused: nothing is freed twice.
    {
        ReportCounter reports;
        // The pointer is put back on purpose: the refusal must rest on the slot being
        // unregistered, not on the object's entry being null.
        object_one.write[1] = &data;
        language.unregister_binding_functions(1);
        EXPECT_EQ(reports.count(), 1);
        EXPECT_EQ(freed_bindings, 10);
        EXPECT_EQ(freed_binding_data, 1);
    }
    {
        ReportCounter reports;
        // Three slots exist, so 0 to 2 are valid; 3 tests the upper bound and -1 the lower one.
        language.unregister_binding_functions(3);
        language.unregister_binding_functions(-1);
        ASSERT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.error(0), "Index p_idx = 3 is out of bounds (binding_functions.size() = 3).");
        EXPECT_EQ(reports.reports()[0].function, "unregister_binding_functions");
    }
    // The freed slot 1 is handed out again before the list grows; with 0, 1 and 2 in use, the next
    // index is 3.
    EXPECT_EQ(language.register_binding_functions(functions), 1);
    EXPECT_EQ(language.register_binding_functions(functions), 3);
}

TEST_F(NativeScriptRegistryTest, GlobalTypeTagsByIndexAndClass) {
    int tag = 0, other = 0;
    EXPECT_EQ(language.get_global_type_tag(0, "Node"), nullptr);
    language.set_global_type_tag(0, "Node", &tag);
    EXPECT_EQ(language.get_global_type_tag(0, "Node"), &tag);
    // A tag set for Node does not reach its ancestor Object, and it is not visible under another
    // index either.
    EXPECT_EQ(language.get_global_type_tag(0, "Object"), nullptr);
    EXPECT_EQ(language.get_global_type_tag(1, "Node"), nullptr);
    // Setting a tag again for the same index and class replaces the earlier one.
    language.set_global_type_tag(0, "Node", &other);
    EXPECT_EQ(language.get_global_type_tag(0, "Node"), &other);
}

} // namespace

namespace {

// The callbacks share this record through functions.data. The address of value doubles as the
// binding they hand out, so the record must outlive the object.
struct BindingLog {
    int created = 0;
    int freed = 0;
    const void *last_tag = nullptr;
    int value = 0;
};

// Each call returns the same address, whichever index asked, so a repeated creation shows up in
// created and not in the returned pointer.
void *create_binding(void *p_data, const void *p_tag, vexel_object *) {
    BindingLog *log = (BindingLog *)p_data;
    log->created++;
    log->last_tag = p_tag;
    return &log->value;
}

// The first argument is the data given at registration, the second the binding itself, which needs
// no release because it lies inside the log.
void count_freed_binding(void *p_data, void *) { ((BindingLog *)p_data)->freed++; }

TEST(NativeScriptBindingDataTest, MadeOncePerObjectAndIndexAndFreedWithTheObject) {
    NativeScriptLanguage language;
    ScriptRegistry::register_language(&language);
    // The language was appended last, so its position is the count minus one. It is set by hand
    // and must match, since objects keep their binding data per language index.
    language.language_index = ScriptRegistry::get_language_count() - 1;
    BindingLog log;
    vexel_instance_binding_functions functions = {};
    functions.create_binding = create_binding;
    functions.free_binding = count_freed_binding;
    functions.data = &log;
    const int first = language.register_binding_functions(functions);
    const int second = language.register_binding_functions(functions);
    int tag = 0;
    // The tag is set for the second index alone, so creation under the first has to receive null.
    language.set_global_type_tag(second, "Object", &tag);

    Object *object = memnew(Object);
    EXPECT_EQ(language.get_instance_binding_data(second, object), &log.value);
    // The second request returns the stored binding without calling create_binding, so created
    // stays at 1.
    EXPECT_EQ(language.get_instance_binding_data(second, object), &log.value);
    EXPECT_EQ(log.created, 1);
    EXPECT_EQ(log.last_tag, &tag);
    // The set holds one vector per object, however many indexes that object uses.
    EXPECT_EQ(language.binding_data_vectors.size(), 1);
    EXPECT_EQ(language.get_instance_binding_data(first, object), &log.value);
    EXPECT_EQ(log.created, 2);
    EXPECT_EQ(log.last_tag, nullptr); // no tag under the first index

    // Unregistered: its data are freed, and later requests are refused.
    language.unregister_binding_functions(first);
    // Only the binding under the first index goes; the one under the second stays with the object.
    EXPECT_EQ(log.freed, 1);
    {
        ReportCounter reports;
        EXPECT_EQ(language.get_instance_binding_data(first, object), nullptr);
        // Index 7 was never handed out, while first is in range but unregistered. Both requests
        // are refused with a report and null.
        EXPECT_EQ(language.get_instance_binding_data(7, object), nullptr);
        ASSERT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.error(0), "Condition \"!binding_functions[p_idx].first\" is true. Returned: nullptr");
        EXPECT_EQ(reports.reports()[0].message,
                  "Tried to get binding data for a nativescript binding that does not exist.");
        EXPECT_EQ(reports.reports()[1].function, "get_instance_binding_data");
    }

    // Destroying the object frees what is left, once.
    memdelete(object);
    // One free came from unregistering the first index and one from destroying the object with the
    // second: 1 + 1 = 2. The first is not freed again.
    EXPECT_EQ(log.freed, 2);
    EXPECT_EQ(language.binding_data_vectors.size(), 0);
    // The registry holds a pointer to this local language, so it is removed before the scope ends.
    ScriptRegistry::remove_language(&language);
}

// Reference count changes of an object reach the bindings that have data for it, in index order;
// the first that answers false keeps the object and the later ones are not asked.
int binding_increments[2] = {0, 0};
int binding_decrements[2] = {0, 0};
// True for an index makes that binding object to the release of the object.
bool binding_keeps[2] = {false, false};

// The registered data is returned as the binding, so the callbacks below can read their own index
// from it.
void *make_binding(void *p_data, const void *, vexel_object *) { return p_data; }
void binding_incremented(void *p_binding, vexel_object *) { binding_increments[*(int *)p_binding]++; }
// The return value says whether the object may be freed: with binding_keeps set the answer is
// false and the object stays alive.
vexel_bool binding_decremented(void *p_binding, vexel_object *) {
    const int index = *(int *)p_binding;
    binding_decrements[index]++;
    return !binding_keeps[index];
}

TEST(NativeScriptBindingDataTest, ReferenceCountChangesReachTheBindings) {
    // The arrays are global, so both entries are reset before use.
    for (int i = 0; i < 2; i++) {
        binding_increments[i] = binding_decrements[i] = 0;
        binding_keeps[i] = false;
    }
    NativeScriptLanguage language;
    ScriptRegistry::register_language(&language);
    language.language_index = ScriptRegistry::get_language_count() - 1;
    int indexes[2] = {0, 1};
    // The loop variable is a reference because its address is stored as the binding data. A copy
    // would be gone after each pass, while the elements of indexes live until the end of the test.
    for (int &index : indexes) {
        vexel_instance_binding_functions functions = {};
        functions.create_binding = make_binding;
        functions.refcount_incremented = binding_incremented;
        functions.refcount_decremented = binding_decremented;
        functions.data = &index;
        // The slots are handed out as 0 and then 1, which fixes the order in which the bindings
        // are asked later.
        EXPECT_EQ(language.register_binding_functions(functions), index);
    }

    Ref<Reference> held;
    held.instance();
    Reference *object = held.ptr();
    {
        Ref<Reference> copy = held; // no binding data yet: nothing is told
    }
    EXPECT_EQ(binding_increments[0] + binding_decrements[0], 0);
    // Asking for the data creates it, and from here on the object's reference changes are passed
    // on to this binding.
    ASSERT_EQ(language.get_instance_binding_data(0, object), &indexes[0]);
    ASSERT_EQ(language.get_instance_binding_data(1, object), &indexes[1]);
    {
        // The copy raises the count once and lowers it again at the end of the scope, so each
        // binding is told of one increment and one decrement.
        Ref<Reference> copy = held;
        EXPECT_EQ(binding_increments[0], 1);
        EXPECT_EQ(binding_increments[1], 1);
    }
    EXPECT_EQ(binding_decrements[0], 1);
    EXPECT_EQ(binding_decrements[1], 1);

    // Up to now both bindings agreed to a release; from here the first refuses.
    binding_keeps[0] = true;
    // The id is taken while the object is certainly alive, so the later lookup does not depend on
    // the raw pointer being valid.
    const ObjectID id = object->get_instance_id();
    held.unref(); // the first binding keeps it: the second is not asked
    // The first binding goes from 1 to 2 and answers false; the second stays at 1 because the
    // round stops there.
    EXPECT_EQ(binding_decrements[0], 2);
    EXPECT_EQ(binding_decrements[1], 1);
    EXPECT_EQ(ObjectDB::get_instance(id), object);
    // No Ref holds the object any more and the binding kept it alive, so it has to be deleted by
    // hand, while the language is still registered.
    memdelete(object);
    ScriptRegistry::remove_language(&language);
}

} // namespace
