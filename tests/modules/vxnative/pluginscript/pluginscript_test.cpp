// PluginScript languages over a description record whose hooks are the functions below: the
// registration check, the language's forwarding and its lifetime, scripts with their manifests,
// loader and saver, and instances. The hooks record what reached them in `seen`.
#include "modules/vxnative/pluginscript/pluginscript_instance.h"
#include "modules/vxnative/pluginscript/pluginscript_language.h"
#include "modules/vxnative/pluginscript/pluginscript_loader.h"
#include "modules/vxnative/pluginscript/pluginscript_script.h"
#include "modules/vxnative/pluginscript/register_types.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object/class_db.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "drivers/unix/os_unix.h"
#include "modules/vxnative/vexel_api_records.h"
#include "scene/main/node.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Drives the plugin script classes without a shared object, through a language record filled with
// plain functions. A test registers the record and starts the language; reloading a script then
// calls fake_script_init, which builds its manifest from `next`, and creating an object calls
// fake_instance_init, whose int becomes the instance's state. Tests steer the hooks by filling
// `next` beforehand and afterwards compare `seen`, where the order of the entries counts as much
// as their text. Both are shared by the whole file and are reset before each test.
std::vector<std::string> seen; // "init", "finish", "script_init", "instance_finish <null|data>", ...

// Only the address matters: fake_init hands it out, and later hooks compare the pointer they get
// with it to show that the language passes its own data back.
int language_data = 1;
// One int per instance, the value behind the property count. Slots are handed out in turn and the
// 65th instance gets the first slot again, so no more than 64 may be alive at once.
int instance_data_store[64];
int next_instance = 0;
// Handed out as the data of each script alike; like language_data it serves by its address, and no
// hook reads the value.
int script_data = 2;

// What the next analysis returns.
struct NextManifest {
    // An analysis does not use these up: they stay in force for each later reload until a test
    // changes them or SetUp assigns a fresh struct.
    Array methods, signals, properties;
    // Names either a native class or the path of a parent script. Left empty, the script's objects
    // are plain References.
    String base;
    Error error = OK;
    // Read when an instance is made, not by the analysis.
    bool refuse_instances = false;
} next;

// Builds the record from a copy of the value, so the caller's own object stays intact. R has to be
// named at the call, T is deduced.
template <class R, class T> R record_of(const T &p_value) { return vexel_api_record<R>(T(p_value)); }

const vexel_string *string_record(const String &p_string) { return reinterpret_cast<const vexel_string *>(&p_string); }

vexel_pluginscript_language_data *fake_init() {
    seen.push_back("init");
    return &language_data;
}
// A wrong pointer is logged under another text, so a test that compares the whole list fails on
// it.
void fake_finish(vexel_pluginscript_language_data *p_data) {
    seen.push_back(p_data == &language_data ? "finish" : "finish <wrong data>");
}
void fake_add_global_constant(vexel_pluginscript_language_data *, const vexel_string *p_name, const vexel_variant *) {
    seen.push_back("constant " + std::string(vexel_api_value<String>(p_name).utf8().get_data()));
}

// Logs the source it was given, then answers from `next` whatever that source says. With
// next.error set it still returns a filled manifest, so the caller has to go by the error and not
// by the contents.
vexel_pluginscript_script_manifest fake_script_init(vexel_pluginscript_language_data *p_data, const vexel_string *,
                                                    const vexel_string *p_source, vexel_error *r_error) {
    seen.push_back(std::string(p_data == &language_data ? "script_init " : "script_init <wrong data> ") +
                   vexel_api_value<String>(p_source).utf8().get_data());
    vexel_pluginscript_script_manifest manifest;
    // Zeroes the whole packed record first, so that members not set below hold no stray bytes.
    memset(&manifest, 0, sizeof(manifest));
    manifest.data = &script_data;
    // The members sit unaligned in the packed record: built aside, then copied in.
    const vexel_string_name name = record_of<vexel_string_name>(StringName("Fake"));
    const vexel_string_name base = record_of<vexel_string_name>(StringName(next.base));
    const vexel_dictionary lines = record_of<vexel_dictionary>(Dictionary());
    // Duplicated to keep the manifest apart from `next`: a test may clear or extend next.methods
    // later without reaching into the lists an earlier analysis returned.
    const vexel_array methods = record_of<vexel_array>(next.methods.duplicate());
    const vexel_array signals = record_of<vexel_array>(next.signals.duplicate());
    const vexel_array properties = record_of<vexel_array>(next.properties.duplicate());
    // The records are plain C data without destructors, so copying the bytes hands the value over:
    // from here the manifest carries it, and the local must not be released as well.
    memcpy(&manifest.name, &name, sizeof(name));
    memcpy(&manifest.base, &base, sizeof(base));
    memcpy(&manifest.member_lines, &lines, sizeof(lines));
    memcpy(&manifest.methods, &methods, sizeof(methods));
    memcpy(&manifest.signals, &signals, sizeof(signals));
    memcpy(&manifest.properties, &properties, sizeof(properties));
    *r_error = next.error;
    return manifest;
}
void fake_script_finish(vexel_pluginscript_script_data *) { seen.push_back("script_finish"); }

// Logs before it decides, so a refused attempt shows up in `seen` too. Null is the way a library
// refuses an instance.
vexel_pluginscript_instance_data *fake_instance_init(vexel_pluginscript_script_data *, vexel_object *) {
    seen.push_back("instance_init");
    if (next.refuse_instances) {
        return nullptr;
    }
    int *data = &instance_data_store[next_instance++ % 64];
    *data = 0;
    return data;
}
void fake_instance_finish(vexel_pluginscript_instance_data *p_data) {
    seen.push_back(p_data ? "instance_finish" : "instance_finish <null>");
}
// False tells the caller that the name is not one of the library's properties; the stored int is
// then left untouched.
vexel_bool fake_set_prop(vexel_pluginscript_instance_data *p_data, const vexel_string *p_name,
                         const vexel_variant *p_value) {
    if (vexel_api_value<String>(p_name) != "count") {
        return false;
    }
    *(int *)p_data = int(int64_t(vexel_api_value<Variant>(p_value)));
    return true;
}
// r_ret is written only when the name is known; on false the caller finds it as it was.
vexel_bool fake_get_prop(vexel_pluginscript_instance_data *p_data, const vexel_string *p_name, vexel_variant *r_ret) {
    if (vexel_api_value<String>(p_name) != "count") {
        return false;
    }
    vexel_api_value<Variant>(r_ret) = int64_t(*(int *)p_data);
    return true;
}
// Knows the one method add with exactly one argument, which it adds to the instance's int; with 40
// stored, add(2) stores and returns 42. A wrong number of arguments is answered like an unknown
// method.
vexel_variant fake_call_method(vexel_pluginscript_instance_data *p_data, const vexel_string_name *p_method,
                               const vexel_variant **p_args, vexel_int p_argcount, vexel_variant_call_error *r_error) {
    const StringName &method = vexel_api_value<StringName>(p_method);
    if (method != StringName("add") || p_argcount != 1) {
        r_error->error = VEXEL_CALL_ERROR_METHOD_NOT_FOUND;
        // The result is returned by value and belongs to the caller, so the failing path has to
        // build a proper nil Variant as well.
        return record_of<vexel_variant>(Variant());
    }
    *(int *)p_data += int(int64_t(vexel_api_value<Variant>(p_args[0])));
    r_error->error = VEXEL_CALL_ERROR_CALL_OK;
    return record_of<vexel_variant>(Variant(int64_t(*(int *)p_data)));
}
void fake_notification(vexel_pluginscript_instance_data *, vexel_int p_what) {
    seen.push_back("notification " + std::to_string(p_what));
}
void fake_refcount_incremented(vexel_pluginscript_instance_data *) { seen.push_back("ref+"); }

// Gives two names but three values on purpose, so that the caller has to cope with lists of
// unequal length.
void fake_locals(vexel_pluginscript_language_data *, vexel_int, vexel_pool_string_array *r_names, vexel_array *r_values,
                 vexel_int, vexel_int) {
    PoolStringArray &names = vexel_api_value<PoolStringArray>(r_names);
    names.push_back("a");
    names.push_back("b");
    Array &values = vexel_api_value<Array>(r_values);
    (void)values.push_back(1);
    (void)values.push_back(2);
    (void)values.push_back(3);
}
// Ignores the text and refuses it with fixed answers, each different from the defaults, so that a
// test can tell that every output made its way through.
vexel_bool fake_validate(vexel_pluginscript_language_data *, const vexel_string *, vexel_int *r_line, vexel_int *r_col,
                         vexel_string *r_error, const vexel_string *, vexel_pool_string_array *r_functions) {
    *r_line = 3;
    *r_col = 7;
    vexel_api_value<String>(r_error) = "bad token";
    vexel_api_value<PoolStringArray>(r_functions).push_back("f:1");
    return false;
}

// The list ends at the null pointer; no_extensions below begins with it and so is an empty list,
// which registration refuses.
const char *extensions[] = {"fake", nullptr};
const char *no_extensions[] = {nullptr};

// The smallest record that registration accepts. The memset leaves every hook not assigned here
// null, which marks those as optional; tests add some of them or take a required one away.
vexel_pluginscript_language_desc full_desc() {
    vexel_pluginscript_language_desc desc;
    memset(&desc, 0, sizeof(desc));
    desc.name = "Fake";
    desc.type = "FakeScript";
    desc.extension = "fake";
    desc.recognized_extensions = extensions;
    desc.init = fake_init;
    desc.finish = fake_finish;
    desc.add_global_constant = fake_add_global_constant;
    desc.script_desc.init = fake_script_init;
    desc.script_desc.finish = fake_script_finish;
    // A reference into desc itself, not a copy: the assignments below fill the record that is
    // returned.
    vexel_pluginscript_instance_desc &instance = desc.script_desc.instance_desc;
    instance.init = fake_instance_init;
    instance.finish = fake_instance_finish;
    instance.set_prop = fake_set_prop;
    instance.get_prop = fake_get_prop;
    instance.call_method = fake_call_method;
    instance.notification = fake_notification;
    return desc;
}

// The shortest entry for a method or signal table. Keys left out take their defaults, such as
// rpc_mode 0.
Dictionary named(const String &p_name) {
    Dictionary d;
    d["name"] = p_name;
    return d;
}

// Each test registers its own languages; the unregister call in TearDown deletes them, so none is
// left for the next test and no pointer to one may be kept beyond it.
class PluginScriptTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!ClassDB::get_creation_func("PluginScript")) {
            ClassDB::register_class<PluginScript>();
        }
        if (!ClassDB::get_creation_func("Node")) {
            ClassDB::register_class<Node>();
        }
    }

    OS_Unix os;
    std::string dir;
    FileAccess::CreateFunc saved_file_func = nullptr;
    DirAccess::CreateFunc saved_dir_func = nullptr;

    void SetUp() override {
        // Both creation functions are shared by the whole process, so the previous ones are kept
        // and put back in TearDown.
        saved_file_func = FileAccess::get_create_func(FileAccess::ACCESS_FILESYSTEM);
        saved_dir_func = DirAccess::get_create_func(DirAccess::ACCESS_FILESYSTEM);
        FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
        DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);
        seen.clear();
        next = NextManifest();
        char pattern[] = "/tmp/pluginscript_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        unregister_pluginscript_types();
        FileAccess::set_create_func(FileAccess::ACCESS_FILESYSTEM, saved_file_func);
        DirAccess::set_create_func(DirAccess::ACCESS_FILESYSTEM, saved_dir_func);
        const std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }

    // The language registered last, found through the script server.
    static PluginScriptLanguage *registered(const String &p_name = "Fake") {
        // Counting down meets the newest entry first, and other kinds of language fail the cast
        // and are skipped.
        for (int i = ScriptRegistry::get_language_count() - 1; i >= 0; i--) {
            PluginScriptLanguage *language = dynamic_cast<PluginScriptLanguage *>(ScriptRegistry::get_language(i));
            if (language && language->get_name() == p_name) {
                return language;
            }
        }
        return nullptr;
    }

    // The record is a local and ends with this method, which works because registration copies it.
    // `seen` is cleared last, so the "init" entry does not appear in the lists that tests compare.
    // Null comes back if the language was not registered.
    PluginScriptLanguage *register_started() {
        const vexel_pluginscript_language_desc desc = full_desc();
        vexel_pluginscript_register_language(&desc);
        PluginScriptLanguage *language = registered();
        if (language) {
            language->init();
        }
        seen.clear();
        return language;
    }

    // Runs one analysis and expects it to succeed, so `next` has to be filled before the call. It
    // leaves a "script_init" entry in `seen`.
    Ref<PluginScript> reloaded_script(PluginScriptLanguage *p_language, const String &p_source = "text") {
        Ref<PluginScript> script(p_language->create_script());
        script->set_source_code(p_source);
        EXPECT_EQ(script->reload(), OK);
        return script;
    }

    // Takes a std::string and writes in binary mode, so zero bytes and invalid UTF-8 reach the
    // file unchanged. The stream is closed before the path is returned.
    std::string write_file(const std::string &p_name, const std::string &p_bytes) {
        const std::string path = dir + "/" + p_name;
        std::ofstream(path, std::ios::binary) << p_bytes;
        return path;
    }
};

TEST_F(PluginScriptTest, RegistrationRefusesTheFirstMissingFieldOnly) {
    struct Case {
        // The report quotes the source text of the check, so these strings must match the
        // conditions in _check_language_desc letter for letter.
        const char *condition;
        // Damages one good record per case; a lambda without captures converts to this plain
        // function pointer.
        void (*spoil)(vexel_pluginscript_language_desc &);
    };
    const Case cases[] = {
        {"!desc->name || desc->name == String()",
         [](vexel_pluginscript_language_desc &d) {
             d.name = "";
             d.type = nullptr; // only the first failure is reported
             d.init = nullptr;
         }},
        {"!desc->type || desc->type == String()", [](vexel_pluginscript_language_desc &d) { d.type = nullptr; }},
        {"!desc->extension || desc->extension == String()",
         [](vexel_pluginscript_language_desc &d) { d.extension = ""; }},
        {"!desc->recognized_extensions || !desc->recognized_extensions[0]",
         [](vexel_pluginscript_language_desc &d) { d.recognized_extensions = no_extensions; }},
        {"!desc->add_global_constant", [](vexel_pluginscript_language_desc &d) { d.add_global_constant = nullptr; }},
        {"!desc->script_desc.finish", [](vexel_pluginscript_language_desc &d) { d.script_desc.finish = nullptr; }},
        {"!desc->script_desc.instance_desc.notification",
         [](vexel_pluginscript_language_desc &d) { d.script_desc.instance_desc.notification = nullptr; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.condition);
        vexel_pluginscript_language_desc desc = full_desc();
        c.spoil(desc);
        const int languages = ScriptRegistry::get_language_count();
        ReportCounter reports;
        vexel_pluginscript_register_language(&desc);
        // One report comes from the check and one from the register function that called it, in
        // that order.
        ASSERT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.error(0), "Condition \"" + std::string(c.condition) + "\" is true. Returned: ERR_BUG");
        EXPECT_EQ(reports.reports()[0].function, "_check_language_desc");
        EXPECT_EQ(reports.error(1), "Method failed.");
        EXPECT_EQ(reports.reports()[1].function, "vexel_pluginscript_register_language");
        EXPECT_EQ(ScriptRegistry::get_language_count(), languages);
    }
}

TEST_F(PluginScriptTest, RegistrationCopiesTheRecordAndAddsLoaderAndSaver) {
    vexel_pluginscript_language_desc desc = full_desc(); // every optional field null
    {
        ReportCounter reports;
        vexel_pluginscript_register_language(&desc);
        EXPECT_EQ(reports.count(), 0);
    }
    // Changing the record after registration shows whether the language kept pointers into it: its
    // extension must still read "fake".
    desc.name = "Overwritten";
    desc.extension = "other";
    PluginScriptLanguage *language = registered();
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(language->get_extension(), "fake");
    EXPECT_EQ(language->get_type(), "PluginScript"); // not the record's type text
    EXPECT_TRUE(seen.empty()); // registration does not start a language during start-up

    List<String> recognized;
    // Asks the resource loader and not the language, which proves that the language's own loader
    // was added to it.
    ResourceLoader::get_recognized_extensions_for_type("Script", &recognized);
    EXPECT_NE(recognized.find("fake"), nullptr);
}

// Registration can still fail after the record has passed its check. With the registry full,
// neither the language nor its loader may stay behind.
TEST_F(PluginScriptTest, AFullScriptServerKeepsNothingOfTheLanguage) {
    struct Filler : ScriptLanguage {
        String get_name() const override { return "Filler"; }
    };
    std::vector<Filler *> fillers;
    // Other languages may be registered already, so this fills up to the limit instead of adding a
    // fixed number.
    while (ScriptRegistry::get_language_count() < ScriptRegistry::MAX_LANGUAGES) {
        fillers.push_back(new Filler);
        ScriptRegistry::register_language(fillers.back());
    }
    List<String> before;
    ResourceLoader::get_recognized_extensions_for_type("Script", &before);
    {
        ReportCounter reports;
        const vexel_pluginscript_language_desc desc = full_desc();
        vexel_pluginscript_register_language(&desc);
        ASSERT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.error(0), "Condition \"_language_count >= MAX_LANGUAGES\" is true.");
    }
    List<String> after;
    ResourceLoader::get_recognized_extensions_for_type("Script", &after);
    EXPECT_EQ(after.size(), before.size()); // no loader for "fake"
    for (Filler *filler : fillers) {
        // The registry is given raw pointers, so each filler is taken out before it is deleted.
        ScriptRegistry::remove_language(filler);
        delete filler;
    }
    EXPECT_EQ(registered(), nullptr);
}

// Walks the language through its whole life. Before init and after finish a call has to be
// reported and must not reach the library, and a repeated init or finish must have no effect.
TEST_F(PluginScriptTest, HooksWaitForInitAndStopAfterFinish) {
    const vexel_pluginscript_language_desc desc = full_desc();
    vexel_pluginscript_register_language(&desc);
    PluginScriptLanguage *language = registered();
    ASSERT_NE(language, nullptr);
    {
        ReportCounter reports;
        language->add_global_constant("ANSWER", 42);
        Ref<PluginScript> script(language->create_script());
        EXPECT_EQ(script->reload(), ERR_UNCONFIGURED);
        // One report from add_global_constant and one from reload, which the unstarted language
        // refuses.
        EXPECT_EQ(reports.count(), 2);
        EXPECT_TRUE(seen.empty());
    }
    language->init();
    language->init(); // once
    language->add_global_constant("ANSWER", 42);
    language->finish();
    language->finish(); // once
    {
        ReportCounter reports;
        language->add_global_constant("LATE", 1);
        EXPECT_EQ(reports.count(), 1);
    }
    // Neither the constant given too early nor the one given too late is in the list, and init and
    // finish are there once each in spite of the double calls.
    EXPECT_EQ(seen, (std::vector<std::string>{"init", "constant ANSWER", "finish"}));
    EXPECT_EQ(language->get_language_data(), nullptr);
}

TEST_F(PluginScriptTest, LanguageQueriesWithoutOptionalHooksAndWithThem) {
    vexel_pluginscript_language_desc desc = full_desc();
    desc.name = "Bare";
    vexel_pluginscript_register_language(&desc);
    PluginScriptLanguage *bare = registered("Bare");
    ASSERT_NE(bare, nullptr);
    bare->init();
    int line = 0, col = 0;
    String error;
    // Without a validate hook there is nothing to object, so any text counts as valid.
    EXPECT_TRUE(bare->validate("x", line, col, error));
    EXPECT_EQ(bare->locate_function("f", "code"), -1);
    EXPECT_EQ(bare->function_stub("C", "f", PoolStringArray()), "");
    List<String> options;
    bool force = false;
    String hint;
    EXPECT_EQ(bare->complete_code("c", "p", nullptr, &options, force, hint), ERR_UNAVAILABLE);
    EXPECT_EQ(bare->debug_get_stack_level_count(), 1);
    EXPECT_EQ(bare->debug_get_stack_level_line(0), 1);
    EXPECT_EQ(bare->debug_get_error(), "Nothing");
    EXPECT_EQ(bare->debug_get_stack_level_source(0), "Nothing");
    // Without a template hook the caller still gets a usable script object, only with empty
    // source.
    Ref<Script> from_template = bare->script_template("A", "Node");
    ASSERT_TRUE(from_template.is_valid());
    EXPECT_EQ(from_template->get_source_code(), "");

    // The same variable can be filled again because the first language holds its own copy. The new
    // name keeps the two languages apart for registered().
    desc = full_desc();
    desc.name = "Full";
    desc.validate = fake_validate;
    desc.debug_get_stack_level_locals = fake_locals;
    vexel_pluginscript_register_language(&desc);
    PluginScriptLanguage *full = registered("Full");
    ASSERT_NE(full, nullptr);
    full->init();
    List<String> functions;
    EXPECT_FALSE(full->validate("x", line, col, error, "res://a.fake", &functions));
    EXPECT_EQ(line, 3);
    EXPECT_EQ(col, 7);
    EXPECT_EQ(error, "bad token");
    ASSERT_EQ(functions.size(), 1);
    EXPECT_EQ(functions.front()->get(), "f:1");
    // Two names and three values: only the two pairs arrive, in step.
    List<String> names;
    List<Variant> values;
    full->debug_get_stack_level_locals(0, &names, &values);
    ASSERT_EQ(names.size(), 2);
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(names.back()->get(), "b");
    EXPECT_EQ(int64_t(values.back()->get()), 2);
}

// Each reload has to rebuild the tables from nothing. The second analysis drops the method old,
// the signal and the rpc_mode of add, and none of them may linger from the first.
TEST_F(PluginScriptTest, ScriptTablesComeFromTheLatestAnalysisOnly) {
    PluginScriptLanguage *language = register_started();
    ASSERT_NE(language, nullptr);
    Dictionary add = named("add");
    add["rpc_mode"] = 1;
    (void)next.methods.push_back(add);
    (void)next.methods.push_back(named("old"));
    (void)next.signals.push_back(named("changed"));
    Dictionary count;
    count["name"] = "count";
    count["type"] = int64_t(Variant::INT);
    count["rset_mode"] = 2;
    (void)next.properties.push_back(count);
    Ref<PluginScript> script = reloaded_script(language);
    EXPECT_TRUE(script->can_instance());
    EXPECT_TRUE(script->has_method("add"));
    EXPECT_TRUE(script->has_method("old"));
    EXPECT_EQ(script->get_rpc_mode("add"), 1);
    EXPECT_EQ(script->get_rpc_mode("old"), 0); // absent: disabled
    EXPECT_EQ(script->get_rset_mode("count"), 2);
    EXPECT_TRUE(script->has_script_signal("changed"));

    next.methods.clear();
    (void)next.methods.push_back(named("add"));
    next.signals.clear();
    ASSERT_EQ(script->reload(), OK);
    EXPECT_TRUE(script->has_method("add"));
    EXPECT_FALSE(script->has_method("old"));
    // add is in both analyses, but the second gives no rpc_mode: the 1 of the first must not be
    // carried over.
    EXPECT_EQ(script->get_rpc_mode("add"), 0);
    EXPECT_FALSE(script->has_script_signal("changed"));
    // The data of the first analysis is finished before the second one starts, so the library
    // never holds two sets for one script.
    EXPECT_EQ(seen, (std::vector<std::string>{"script_init text", "script_finish", "script_init text"}));

    // A refused analysis leaves the script invalid, its data released before the attempt.
    next.error = ERR_PARSE_ERROR;
    EXPECT_EQ(script->reload(), ERR_PARSE_ERROR);
    EXPECT_FALSE(script->can_instance());
    seen.clear();
    script.unref();
    EXPECT_TRUE(seen.empty()); // no data left to finish
}

// Instances rely on the data of the analysis that made them, so a reload is refused as long as one
// is alive, whether or not state is to be kept. A refused reload must leave the script as usable
// as before.
TEST_F(PluginScriptTest, ReloadIsRefusedWhileInstancesLive) {
    PluginScriptLanguage *language = register_started();
    ASSERT_NE(language, nullptr);
    Ref<PluginScript> script = reloaded_script(language);
    Variant::CallError err;
    Variant made = script->_new(nullptr, 0, err);
    ASSERT_EQ(err.error, Variant::CallError::CALL_OK);
    Object *owner = made;
    ASSERT_NE(owner, nullptr);
    EXPECT_TRUE(script->instance_has(owner));
    for (bool keep_state : {false, true}) {
        ReportCounter reports;
        EXPECT_EQ(script->reload(keep_state), ERR_ALREADY_IN_USE);
        EXPECT_EQ(reports.count(), 1);
        EXPECT_TRUE(script->can_instance());
    }
    EXPECT_EQ(language->_lock.try_lock(), OK); // left free
    language->_lock.unlock();
    made = Variant(); // the Reference owner goes with its last reference
    // The owner's end has to take it off the script's list of instances; otherwise the reload
    // below would be refused for good.
    EXPECT_FALSE(script->instance_has(owner));
    EXPECT_EQ(script->reload(true), OK);
}

// Follows one object from creation to its end and checks at each step that the owner's set, get,
// call and notification arrive in the library's hooks.
TEST_F(PluginScriptTest, InstancesForwardToTheLibraryAndFreeTheirOwner) {
    PluginScriptLanguage *language = register_started();
    ASSERT_NE(language, nullptr);
    Dictionary count;
    count["name"] = "count";
    count["type"] = int64_t(Variant::INT);
    (void)next.properties.push_back(count);
    (void)next.methods.push_back(named("add"));
    Ref<PluginScript> script = reloaded_script(language);
    seen.clear();

    Variant::CallError err;
    const Variant a = int64_t(1), b = int64_t(2);
    const Variant *args[] = {&a, &b};
    // Declared outside the block because it is the object's only reference and the object has to
    // outlive the report counter.
    Variant made;
    {
        ReportCounter reports;
        // Arguments to new draw a warning only; the object is made all the same.
        made = script->_new(args, 2, err);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.reports()[0].type, ERR_HANDLER_WARNING);
    }
    Object *owner = made;
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->get_class(), "Reference");
    // Taken while the object is alive: after the last reference goes, the pointer may not be
    // followed, but the id can still be looked up.
    const ObjectID id = owner->get_instance_id();
    owner->set("count", 40);
    EXPECT_EQ(int64_t(owner->get("count")), 40);
    const Variant two = int64_t(2);
    const Variant *add_args[] = {&two};
    // 40 was stored through the set hook; add(2) works on the same int and gives 42.
    EXPECT_EQ(int64_t(owner->call("add", add_args, 1, err)), 42);
    EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
    ScriptInstance *instance = owner->get_script_instance();
    // Starts as true so that the lookup of "missing" has to clear it, and the lookup of "count"
    // then has to set it again.
    bool valid = true;
    EXPECT_EQ(static_cast<PluginScriptInstance *>(instance)->get_property_type("missing", &valid), Variant::NIL);
    EXPECT_FALSE(valid);
    EXPECT_EQ(static_cast<PluginScriptInstance *>(instance)->get_property_type("count", &valid), Variant::INT);
    EXPECT_TRUE(valid);
    owner->notification(13);

    // The instance does not hold its owner: dropping the last reference frees both (the library
    // sees the predelete notification, 1, then its finish).
    made = Variant();
    EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"instance_init", "notification 13", "notification 1", "instance_finish"}));
}

// When the library returns null for the instance data, the half-made instance must be dropped
// without a finish call, since there is nothing to finish. The caller sees nil and an
// instance-is-null error.
TEST_F(PluginScriptTest, RefusedInstanceIsNotFinishedAndNewReportsNull) {
    PluginScriptLanguage *language = register_started();
    ASSERT_NE(language, nullptr);
    Ref<PluginScript> script = reloaded_script(language);
    seen.clear();
    next.refuse_instances = true;
    ReportCounter reports;
    Variant::CallError err;
    const Variant made = script->_new(nullptr, 0, err);
    EXPECT_EQ(made.get_type(), Variant::NIL);
    EXPECT_EQ(err.error, Variant::CallError::CALL_ERROR_INSTANCE_IS_NULL);
    EXPECT_EQ(seen, (std::vector<std::string>{"instance_init"})); // no finish of null data
    ASSERT_GE(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"_data == nullptr\" is true. Returned: false");
}

TEST_F(PluginScriptTest, ParentsByClassAndByScript) {
    PluginScriptLanguage *language = register_started();
    ASSERT_NE(language, nullptr);
    next.base = "Node";
    Ref<PluginScript> script = reloaded_script(language);
    EXPECT_EQ(script->get_instance_base_type(), StringName("Node"));
    Reference *plain = memnew(Reference);
    // Holds the reference that keeps the plain object alive while the refusal is checked.
    Ref<Reference> hold(plain);
    {
        ReportCounter reports;
        // The script extends Node and the object is a Reference, so it must be turned away before
        // any instance is attached.
        EXPECT_EQ(script->instance_create(plain), nullptr);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.reports()[0].message,
                  "Script inherits from native type 'Node', so it can't be instanced in object of type: 'Reference'");
    }

    // A parent path that does not load is refused with the path named.
    next.base = String(dir.c_str()) + "/missing.fake";
    {
        ReportCounter reports;
        EXPECT_EQ(script->reload(), ERR_PARSE_ERROR);
        ASSERT_GE(reports.count(), 1);
        EXPECT_NE(reports.last().message.find("has an invalid parent '" + std::string(next.base.utf8().get_data())),
                  std::string::npos);
    }
}

TEST_F(PluginScriptTest, ACycleOfParentScriptsIsRefused) {
    PluginScriptLanguage *language = register_started();
    ASSERT_NE(language, nullptr);
    // a.fake names b.fake as its parent and b.fake names a.fake: loading a reaches b, whose reload
    // meets a again.
    const std::string a = write_file("a.fake", "a");
    const std::string b = write_file("b.fake", "b");
    Ref<PluginScript> script_a(language->create_script());
    ASSERT_EQ(script_a->load_source_code(a.c_str()), OK);
    // With its path set the script can be found in the cache, so naming this path as a parent
    // leads to this very object and not to a second one read from the file.
    script_a->set_path(a.c_str());
    next.base = b.c_str();
    // b's analysis (run by the loader) names a, which is cached: a chain back to b's parent a.
    Ref<PluginScript> script_b(language->create_script());
    ASSERT_EQ(script_b->load_source_code(b.c_str()), OK);
    script_b->set_path(b.c_str());
    next.base = a.c_str();
    ASSERT_EQ(script_b->reload(), OK); // b's parent a has no parent yet
    next.base = b.c_str();
    ReportCounter reports;
    // This reload closes the ring: b already has a as its parent and a now asks for b. Without the
    // refusal, a walk up the parents would go round for ever.
    EXPECT_EQ(script_a->reload(), ERR_PARSE_ERROR); // a -> b -> a
    EXPECT_FALSE(script_a->can_instance());
    EXPECT_EQ(script_a->get_instance_base_type(), StringName()); // the walk ends
    // Compares with an unrelated script, so the walk up b's parents finds no match and has to come
    // to an end by itself.
    EXPECT_FALSE(script_b->inherits_script(Ref<Script>(memnew(PluginScript))));
}

TEST_F(PluginScriptTest, LoaderAndSaverOfSourceFiles) {
    PluginScriptLanguage *language = register_started();
    ASSERT_NE(language, nullptr);
    Ref<ResourceFormatLoaderPluginScript> loader = language->get_resource_loader();
    EXPECT_EQ(loader->get_resource_type("res://x/A.FAKE"), "PluginScript");
    EXPECT_EQ(loader->get_resource_type("res://x.fake/a"), "");

    // Text ends at a zero byte; UTF-8 is decoded.
    const std::string path = write_file("z.fake", std::string("h\xc3\xa9llo\0rest", 10));
    Error err = FAILED;
    Ref<PluginScript> script = loader->load(path.c_str(), "", &err);
    ASSERT_TRUE(script.is_valid());
    EXPECT_EQ(err, OK);
    EXPECT_EQ(script->get_source_code(), String::utf8("h\xc3\xa9llo"));
    EXPECT_TRUE(script->can_instance());

    // Invalid UTF-8 keeps the previous text.
    const std::string bad = write_file("bad.fake", "\xff\xfe");
    {
        ReportCounter reports;
        EXPECT_EQ(script->load_source_code(bad.c_str()), ERR_INVALID_DATA);
        EXPECT_EQ(reports.count(), 1);
    }
    EXPECT_EQ(script->get_source_code(), String::utf8("h\xc3\xa9llo"));
    // A failed analysis still loads, invalid; an unreadable file does not.
    next.error = ERR_PARSE_ERROR;
    // next.error stays set, so this analysis fails, yet the loader returns a script, which can
    // then be opened and corrected.
    EXPECT_FALSE(Ref<PluginScript>(loader->load(path.c_str())).is_null());
    {
        ReportCounter reports;
        EXPECT_TRUE(loader->load((dir + "/none.fake").c_str(), "", &err).is_null());
        EXPECT_EQ(err, ERR_FILE_CANT_OPEN);
    }

    Ref<ResourceFormatSaverPluginScript> saver = language->get_resource_saver();
    script->set_source_code("saved text");
    const std::string out = dir + "/out.fake";
    ASSERT_EQ(saver->save(out.c_str(), script), OK);
    // Read back with the standard streams, so the check does not depend on the file classes that
    // did the writing.
    std::ifstream in(out, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "saved text");
    ReportCounter reports;
    // A Resource that is not a plugin script has no source to write and is refused.
    EXPECT_EQ(saver->save(out.c_str(), Ref<Resource>(memnew(Resource))), ERR_INVALID_PARAMETER);
}

// The language is deleted here while a script and an object made from it are still held. Both have
// to remain usable as empty shells: calls fail with an error, and nothing may go to hooks of a
// language that is gone.
TEST_F(PluginScriptTest, ScriptsOutliveTheirLanguageDetached) {
    PluginScriptLanguage *language = register_started();
    ASSERT_NE(language, nullptr);
    Ref<PluginScript> script = reloaded_script(language);
    Variant::CallError err;
    Variant made = script->_new(nullptr, 0, err);
    ASSERT_NE(made.get_type(), Variant::NIL);
    seen.clear();
    // TearDown makes this call a second time, so it also has to work when the language has already
    // been deleted.
    unregister_pluginscript_types(); // deletes the language
    EXPECT_EQ(script->get_language(), nullptr);
    EXPECT_FALSE(script->can_instance());
    Object *owner = made;
    const Variant two = int64_t(2);
    const Variant *args[] = {&two};
    (void)owner->call("add", args, 1, err);
    EXPECT_EQ(err.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    // The owner goes first and its script after it; neither may call its finish hook any more,
    // which the empty list below confirms.
    made = Variant();
    script.unref();
    EXPECT_TRUE(seen.empty()); // nothing reached the library after its language was gone
}

} // namespace
