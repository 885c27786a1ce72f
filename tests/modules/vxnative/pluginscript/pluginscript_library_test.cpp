// The script language "Tally" of a real shared object (tests/native/pluginscript_language.c): its
// initialisation registers the language through the pluginscript record of the function table, its
// analysis turns source files into the script's tables, and its instances hear of their owner's
// reference count.
#include "modules/vxnative/pluginscript/pluginscript_language.h"
#include "modules/vxnative/pluginscript/pluginscript_loader.h"
#include "modules/vxnative/pluginscript/pluginscript_script.h"
#include "modules/vxnative/pluginscript/register_types.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/object/class_db.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "drivers/unix/os_unix.h"
#include "modules/vxnative/vxnative.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Takes a script language out of a real shared object and runs it the way the engine would. The
// library is initialised through a handle, the language it registers is looked up in the script
// registry and started, and script files written to a temporary directory go through the
// language's own loader. The tests then look at the tables built from the text, at objects running
// the scripts and at the reports made on bad text. What happens inside the library is read, and
// partly steered, through int variables it exports by name.
class TallyLanguageTest : public testing::Test {
protected:
    // The class table outlives a single test and a single suite, so each class is registered only
    // when no creation function is found for it yet.
    static void SetUpTestSuite() {
        if (!ClassDB::get_creation_func("VXNativeLibrary")) {
            ClassDB::register_class<VXNativeLibrary>();
        }
        if (!ClassDB::get_creation_func("VXNative")) {
            ClassDB::register_class<VXNative>();
        }
    }

    OS_Unix os;
    Ref<VXNative> handle;
    // Not owned: the registry's pointer, found anew by each SetUp. It stays null when SetUp stops
    // early at a failed assertion, which is why TearDown tests it.
    PluginScriptLanguage *language = nullptr;
    std::string dir;
    // The creation function is shared by the whole process; it is kept here so that TearDown can
    // put back what was in force before the test.
    FileAccess::CreateFunc saved_file_func = nullptr;

    void SetUp() override {
        saved_file_func = FileAccess::get_create_func(FileAccess::ACCESS_FILESYSTEM);
        FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
        VXNative::set_up_registries();
        ASSERT_EQ(register_pluginscript_types(), OK);
        Ref<VXNativeLibrary> library;
        library.instance();
        library->set("entry/64", VEXEL_PLUGINSCRIPT_NATIVE);
        library->set_load_once(false);
        handle.instance();
        handle->set_library(library);
        ASSERT_TRUE(handle->initialize());
        // Counts down so that the newest registration is met first, and stops at the first match.
        // The registry can hold languages of other kinds, for which the cast gives null.
        for (int i = ScriptRegistry::get_language_count() - 1; i >= 0 && !language; i--) {
            PluginScriptLanguage *found = dynamic_cast<PluginScriptLanguage *>(ScriptRegistry::get_language(i));
            if (found && found->get_name() == "Tally") {
                language = found;
            }
        }
        ASSERT_NE(language, nullptr);
        language->init();
        // The mapping lives on between the tests: start the counters afresh.
        for (const char *name : {"tally_refcount_increments", "tally_refcount_decrements", "tally_keep_owners",
                                 "tally_instance_finishes", "tally_script_inits", "tally_script_finishes"}) {
            counter(name) = 0;
        }
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/tally_language_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    // The order mirrors SetUp backwards. The language's hooks are code inside the library, so the
    // language is finished and unregistered before the handle is terminated, and the registries go
    // after that.
    void TearDown() override {
        if (language) {
            language->finish();
        }
        unregister_pluginscript_types();
        EXPECT_TRUE(handle->terminate());
        VXNative::tear_down_registries();
        FileAccess::set_create_func(FileAccess::ACCESS_FILESYSTEM, saved_file_func);
        const std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }

    // Gives a reference to the library's own variable, so assigning to the result changes what the
    // library sees. A name that is not found fails the test but still yields a valid int, the
    // shared `none`, so the caller can carry on.
    int &counter(const char *p_name) {
        void *address = nullptr;
        EXPECT_EQ(handle->get_symbol(p_name, address, false), OK);
        static int none = 0;
        return address ? *(int *)address : none;
    }

    // The stream is a temporary: it is flushed and closed at the end of its statement, before the
    // loader opens the file. A name used twice overwrites the earlier text. `err` starts as
    // FAILED, so a loader that never sets it is caught.
    Ref<PluginScript> load(const char *p_name, const std::string &p_source) {
        const std::string path = dir + "/" + p_name;
        std::ofstream(path, std::ios::binary) << p_source;
        Error err = FAILED;
        Ref<PluginScript> script = language->get_resource_loader()->load(String::utf8(path.c_str()), "", &err);
        EXPECT_EQ(err, OK);
        return script;
    }

    // The returned Variant is what holds a Reference owner; the object goes when the last such
    // holder does, unless the library keeps it.
    static Variant make(const Ref<PluginScript> &p_script) {
        Variant::CallError error;
        const Variant made = p_script->call("new", nullptr, 0, error);
        EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
        return made;
    }
};

// The comment line and the empty line among the statements must leave no trace in the tables. The
// tables are checked on the script first, then the same names are used through an object that runs
// it.
TEST_F(TallyLanguageTest, TheTextBecomesTheScriptsTables) {
    const Ref<PluginScript> script = load("counter.tally", "# counts\n"
                                                          "extends Reference\n"
                                                          "var count\n"
                                                          "\n"
                                                          "var other\n"
                                                          "remote func add count\n"
                                                          "func bump other\n"
                                                          "signal changed\n");
    ASSERT_TRUE(script.is_valid());
    ASSERT_TRUE(script->can_instance());
    EXPECT_EQ(script->get_instance_base_type(), StringName("Reference"));
    EXPECT_TRUE(script->has_method("add"));
    EXPECT_TRUE(script->has_method("bump"));
    EXPECT_FALSE(script->has_method("count"));
    EXPECT_TRUE(script->has_script_signal("changed"));
    const MethodInfo add = script->get_method_info("add");
    ASSERT_EQ(add.arguments.size(), 1);
    EXPECT_EQ(add.arguments.front()->get().name, "amount");
    EXPECT_EQ(add.arguments.front()->get().type, Variant::INT);
    List<PropertyInfo> properties;
    script->get_script_property_list(&properties);
    EXPECT_EQ(properties.size(), 2);

    const Variant made = make(script);
    Object *owner = made;
    ASSERT_NE(owner, nullptr);
    ScriptInstance *instance = owner->get_script_instance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->get_rpc_mode("add"), 1);  // remote
    EXPECT_EQ(instance->get_rpc_mode("bump"), 0); // disabled

    // Each var keeps its own value; a func adds to the var it names.
    owner->set("count", 40);
    Variant::CallError error;
    const Variant two = 2, text = "2";
    const Variant *args[] = {&two};
    // count holds 40 and add names count, so 40 + 2 gives 42. bump names other, which was never
    // set and so counts from zero: 0 + 2 gives 2.
    EXPECT_EQ(owner->call("add", args, 1, error), Variant(42));
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(owner->call("bump", args, 1, error), Variant(2));
    EXPECT_EQ(owner->get("count"), Variant(42));
    EXPECT_EQ(owner->get("other"), Variant(2));

    // Calls the library refuses: the error is its own.
    const Variant *wrong[] = {&text};
    EXPECT_EQ(instance->call("add", wrong, 1, error), Variant());
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(error.argument, 0);
    EXPECT_EQ(error.expected, Variant::INT);
    EXPECT_EQ(instance->call("add", nullptr, 0, error), Variant());
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS);
    // count exists, but as a var: its name must not be callable.
    EXPECT_EQ(instance->call("count", args, 1, error), Variant());
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
}

// A failed analysis is not a failed load: load() still expects OK and a script object, and only
// can_instance() turns false. The library's report has to point into the script file, not into its
// own source.
TEST_F(TallyLanguageTest, TextItCannotReadLoadsAsAnInvalidScript) {
    struct Case {
        const char *source;
        int line;
        const char *message;
    };
    const Case cases[] = {
            {"var count\nfunc add total\n", 2, "Tally: a func names a var that is not declared above it."},
            {"func add count\nvar count\n", 1, "Tally: a func names a var that is not declared above it."},
            {"var count\nvar count\n", 2, "Tally: a var is declared twice."},
            {"# fine\n\nvar count extra\n", 3, "Tally: unknown statement."},
            {"remote signal changed\n", 1, "Tally: unknown statement."},
    };
    for (const Case &c : cases) {
        // Made anew in each pass, so the expected count is 1 for every case and not a running
        // total.
        ReportCounter reports;
        const Ref<PluginScript> script = load("broken.tally", c.source);
        ASSERT_TRUE(script.is_valid()) << c.source;
        EXPECT_FALSE(script->can_instance()) << c.source;
        ASSERT_EQ(reports.count(), 1) << c.source;
        EXPECT_EQ(reports.last().error, c.message) << c.source;
        EXPECT_EQ(reports.last().function, "tally_script_init");
        EXPECT_EQ(reports.last().line, c.line) << c.source;
        EXPECT_EQ(reports.last().file, dir + "/broken.tally");
    }
}

TEST_F(TallyLanguageTest, TheOwnersCountChangesReachTheInstance) {
    const Ref<PluginScript> script = load("counter.tally", "var count\n");
    ASSERT_TRUE(script->can_instance());
    Variant made = make(script); // a Reference held once, by this Variant
    Reference *owner = Object::cast_to<Reference>(made.operator Object *());
    ASSERT_NE(owner, nullptr);
    // Kept so that the object can be looked up later by id; the raw pointer adds no reference and
    // could not tell whether the object is still there.
    const ObjectID id = owner->get_instance_id();
    // Making it passed it from hand to hand already (the instance heard that too): count from here.
    EXPECT_EQ(counter("tally_refcount_increments"), counter("tally_refcount_decrements"));
    counter("tally_refcount_increments") = counter("tally_refcount_decrements") = 0;
    {
        Ref<Reference> second(owner); // 1 -> 2
        EXPECT_EQ(counter("tally_refcount_increments"), 1);
        EXPECT_EQ(counter("tally_refcount_decrements"), 0);
    } // 2 -> 1
    EXPECT_EQ(counter("tally_refcount_decrements"), 1);

    // The library keeps its owner when the last holder lets go: the object lives on.
    counter("tally_keep_owners") = 1;
    made = Variant();
    EXPECT_EQ(counter("tally_refcount_decrements"), 2);
    EXPECT_EQ(ObjectDB::get_instance(id), owner);
    EXPECT_EQ(counter("tally_instance_finishes"), 0);
    // No reference is left to free the object, so the test has to do it; only now does the
    // instance finish, and exactly once.
    memdelete(owner);
    EXPECT_EQ(counter("tally_instance_finishes"), 1);
}

TEST_F(TallyLanguageTest, AReloadReadsTheNewText) {
    // The object below lives only inside the inner block. Its end drops the last reference,
    // without which the second reload would be refused like the first.
    const Ref<PluginScript> script = load("counter.tally", "var count\nfunc add count\n");
    {
        Variant made = make(script);
        ASSERT_NE(made.operator Object *(), nullptr);
        ReportCounter reports;
        EXPECT_EQ(script->reload(true), ERR_ALREADY_IN_USE); // while an object runs it
    }
    // Only the text held by the script changes, the file does not; reload analyses the held text.
    script->set_source_code("var other\nfunc bump other\n");
    ASSERT_EQ(script->reload(false), OK);
    EXPECT_TRUE(script->has_method("bump"));
    Variant made = make(script);
    Object *owner = made;
    ASSERT_NE(owner, nullptr);
    Variant::CallError error;
    const Variant three = 3;
    const Variant *args[] = {&three};
    EXPECT_EQ(owner->call("bump", args, 1, error), Variant(3));
    // What only the first text declared is gone, from the tables and from the library.
    EXPECT_FALSE(script->has_method("add"));
    EXPECT_EQ(owner->get_script_instance()->call("add", args, 1, error), Variant());
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    EXPECT_EQ(owner->get("count"), Variant());
}

// Each analysis makes library data that must be given back exactly once, whether the script is
// accepted or not, so the two counters have to meet after each refusal.
TEST_F(TallyLanguageTest, ARefusedParentHandsTheAnalysisBack) {
    {
        ReportCounter reports;
        const Ref<PluginScript> missing = load("a.tally", "extends res://missing.tally\nvar x\n");
        ASSERT_TRUE(missing.is_valid());
        EXPECT_FALSE(missing->can_instance());
        // The library made its data for the analysis; refused, the engine gives it back at once.
        EXPECT_EQ(counter("tally_script_inits"), 1);
        EXPECT_EQ(counter("tally_script_finishes"), 1);
    }
    const std::string self = dir + "/self.tally";
    ReportCounter reports;
    const Ref<PluginScript> script = load("self.tally", "var x\n");
    // Gives the script the very path its next text extends, so that it names itself as its parent.
    script->set_path(String::utf8(self.c_str()));
    script->set_source_code(String::utf8(("extends " + self + "\n").c_str()));
    EXPECT_EQ(script->reload(false), ERR_PARSE_ERROR); // its own parent
    // One analysis for a.tally, one for the first text of self.tally and one for the text that
    // extends itself: 1 + 1 + 1 = 3.
    EXPECT_EQ(counter("tally_script_inits"), 3);
    EXPECT_EQ(counter("tally_script_finishes"), 3); // the first text's data and the refused one
}

} // namespace
