// NativeScript and its instances over classes registered for a real library (built from
// tests/native/nativescript_library.c, which registers nothing itself): the tests fill the library's
// class table with a base class A and a class B extending it, whose callbacks are the functions
// below, and drive the script queries, the instances and the ".vxns" loader and saver.
#include "modules/vxnative/nativescript/nativescript.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/config/project_settings.h"
#include "core/object/class_db.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "drivers/unix/os_unix.h"
#include "scene/main/node.h"
#include "tests/test_utils/report_counter.h"

namespace {

// What the library saw, in order: "create", "destroy <value>", "<Class>.<method> <argc>", "set <v>".
std::vector<std::string> calls;
// What each registered method returns, by "<Class>.<method>"; nil when absent.
std::map<std::string, std::function<Variant(int, const Variant **)>> behaviour;

// One block per script instance, shared by A and B. The value starts at 0, so an instance whose
// properties were never set logs "destroy 0" when it goes.
struct Userdata {
    int64_t value = 0;
};

// Copies the value into the raw bytes of the C struct with placement new. No destructor runs here,
// so whatever the copy holds travels out with the returned struct and belongs to the receiver.
// This needs vexel_variant to be at least as large as Variant, and the alignas gives the buffer
// the alignment Variant needs.
vexel_variant native_value(const Variant &p_value) {
    alignas(Variant) vexel_variant result;
    new (&result) Variant(p_value);
    return result;
}

void *create_userdata(vexel_object *, void *) {
    calls.push_back("create");
    return new Userdata;
}

// The log line is built before the delete because it reads the value out of the block. That value
// lets a test see both that the instance went and what it last held.
void destroy_userdata(vexel_object *, void *, void *p_userdata) {
    Userdata *data = (Userdata *)p_userdata;
    calls.push_back("destroy " + std::to_string(data->value));
    delete data;
}

// One function stands behind every registered method. It learns which one was called from p_data,
// the qualified name that add_method stored, so "A.shared" and "B.shared" can be told apart
// although both are called as "shared". The argument array is viewed as Variants in place, without
// copying.
vexel_variant call_method(vexel_object *, void *p_data, void *, int p_argcount, vexel_variant **p_args) {
    const std::string name = (const char *)p_data;
    calls.push_back(name + " " + std::to_string(p_argcount));
    const auto found = behaviour.find(name);
    return native_value(found == behaviour.end() ? Variant() : found->second(p_argcount, (const Variant **)p_args));
}

// Every property writes to the same slot, because the callback is not told which name was set.
// Setting "a" to 5 stores 5 and logs "set 5". The incoming value is only read through the cast and
// stays the caller's.
void set_value(vexel_object *, void *, void *p_userdata, vexel_variant *p_value) {
    const Variant &value = *(const Variant *)p_value;
    ((Userdata *)p_userdata)->value = int64_t(value);
    calls.push_back("set " + std::string(String(value).utf8().get_data()));
}

// Returns the slot as an integer whatever type the property was declared with, so tests that read
// a value back use the integer property "a".
vexel_variant get_value(vexel_object *, void *, void *p_userdata) {
    return native_value(((Userdata *)p_userdata)->value);
}

// The test framework builds a new fixture for each test, so the language, its class tables and the
// library object start fresh. Members are destroyed in reverse order after TearDown, which means
// the library reference goes before the language and the language before the OS object.
class NativeScriptTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char *name : {"VXNativeLibrary", "VXNative", "NativeScript", "Node"}) {
            // A class can exist without a factory: registering a subclass (another suite's test
            // node) records its parents too. Only one that can be made by name is ready.
            if (ClassDB::get_creation_func(name)) {
                continue;
            }
            // The name is wrapped in a String so that the text is compared; == on two plain
            // character pointers would compare addresses.
            if (String(name) == "VXNativeLibrary") {
                ClassDB::register_class<VXNativeLibrary>();
            } else if (String(name) == "VXNative") {
                ClassDB::register_class<VXNative>();
            } else if (String(name) == "NativeScript") {
                ClassDB::register_class<NativeScript>();
            } else {
                ClassDB::register_class<Node>();
            }
        }
    }

    OS_Unix os;
    NativeScriptLanguage language;
    Ref<VXNativeLibrary> library;
    std::string dir;
    ProjectSettings *owned_settings = nullptr; // the text format localises paths through it
    // The file and directory factories are process-wide, so the ones found at the start are kept
    // here and put back by TearDown for the suites that run afterwards.
    FileAccess::CreateFunc saved_file_func = nullptr;
    DirAccess::CreateFunc saved_dir_func = nullptr;

    void SetUp() override {
        // Settings are made only when no singleton exists. Otherwise owned_settings stays null and
        // TearDown leaves the existing object alone, since another owner will free it.
        if (!ProjectSettings::get_singleton()) {
            owned_settings = memnew(ProjectSettings);
        }
        // Both factories must be read before the make_default calls below, which replace them.
        saved_file_func = FileAccess::get_create_func(FileAccess::ACCESS_FILESYSTEM);
        saved_dir_func = DirAccess::get_create_func(DirAccess::ACCESS_FILESYSTEM);
        FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
        DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);
        VXNative::set_up_registries();
        // The log and the behaviour table are globals that outlive the fixture, so without this a
        // test would see the calls and answers left by the one before it.
        calls.clear();
        behaviour.clear();
        library.instance();
        // This path is also the key under which the language files everything about the library:
        // the class table, the script users and the library handle are all looked up by the same
        // constant.
        library->set("entry/64", VEXEL_NATIVESCRIPT_NATIVE);
        // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/native_script_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        // Libraries still initialised are terminated while the language and its handle map are
        // alive, and before the registries are torn down. A test that dropped its last script may
        // already have had its library closed, hence the check.
        for (Map<String, Ref<VXNative>>::Element *e = language.library_handles.front(); e; e = e->next()) {
            if (e->get()->is_initialized()) {
                (void)e->get()->terminate();
            }
        }
        VXNative::tear_down_registries();
        FileAccess::set_create_func(FileAccess::ACCESS_FILESYSTEM, saved_file_func);
        DirAccess::set_create_func(DirAccess::ACCESS_FILESYSTEM, saved_dir_func);
        if (owned_settings) {
            memdelete(owned_settings);
        }
        const std::string command = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }

    // p_name is the key that callers look up, while p_qualified is what the callback logs and uses
    // to find its behaviour. The p_qualified pointer itself is stored, not its text, so it must
    // outlive the class table; string literals do.
    static void add_method(NativeClassDesc &p_class, const char *p_qualified, const char *p_name, int p_rpc_mode = 0) {
        NativeMethodDesc method;
        method.callback = {call_method, (void *)p_qualified, nullptr};
        method.info = MethodInfo(p_name);
        method.rpc_mode = p_rpc_mode;
        method.documentation = String(p_qualified) + " doc";
        p_class.methods.insert(p_name, method);
    }

    // Setter and getter carry no method data, which is why set_value and get_value cannot tell
    // properties apart. The tests distinguish them by type, default, rset mode and documentation
    // instead.
    static void add_property(NativeClassDesc &p_class, const char *p_name, Variant::Type p_type,
                             const Variant &p_default, int p_rset_mode = 0) {
        NativePropertyDesc property;
        property.setter = {set_value, nullptr, nullptr};
        property.getter = {get_value, nullptr, nullptr};
        property.info = PropertyInfo(p_type, p_name);
        property.default_value = p_default;
        property.rset_mode = p_rset_mode;
        property.documentation = String(p_name) + " doc";
        p_class.properties.set(p_name, property);
    }

    // The arguments are named "arg0", "arg1" and so on. Only their number matters: A's "changed"
    // has one and B's has two, so a listing shows which level an entry came from.
    static void add_signal(NativeClassDesc &p_class, const char *p_name, int p_arguments) {
        NativeSignalDesc signal;
        signal.info = MethodInfo(p_name);
        for (int i = 0; i < p_arguments; i++) {
            signal.info.arguments.push_back(PropertyInfo(Variant::INT, "arg" + itos(i)));
        }
        signal.documentation = String(p_name) + " doc";
        p_class.signals.insert(p_name, signal);
    }

    // A (extends the engine's Reference, or p_engine_base) and B (extends A), as a library would
    // register them from its "nativescript_init".
    void register_classes(const char *p_engine_base = "Reference") {
        // Scripts may be made before their classes are registered, and the tests here do so: a
        // script finds its description when it is asked, not when its class name is set.
        NativeClassTable &table = language.get_class_table(VEXEL_NATIVESCRIPT_NATIVE);
        NativeClassDesc a;
        a.base = p_engine_base;
        a.native_base = p_engine_base;
        a.create = {create_userdata, nullptr, nullptr};
        a.destroy = {destroy_userdata, nullptr, nullptr};
        a.documentation = "A doc";
        add_method(a, "A.shared", "shared");
        add_method(a, "A.only_a", "only_a", 9);
        add_method(a, "A._notification", "_notification");
        add_method(a, "A._get", "_get");
        add_method(a, "A._get_property_list", "_get_property_list");
        add_property(a, "a", Variant::INT, 1);
        add_signal(a, "changed", 1);
        add_signal(a, "only_in_a", 0);
        // The pointer is taken from the element in the table because the local "a" ends with this
        // function. B keeps it as base_desc and is inserted into the same map afterwards, so the
        // address of A's element must survive that insertion.
        NativeClassDesc *a_desc = &table.insert("A", a)->get();

        NativeClassDesc b;
        b.base = "A";
        // base names the direct parent, while native_base stays the engine class at the root of
        // the chain. That is why asking B for its instance base type gives "Reference" and not
        // "A".
        b.native_base = p_engine_base;
        b.base_desc = a_desc;
        // B reuses A's functions, yet an instance of B logs a single "create" and a single
        // "destroy": only the most derived class makes userdata, and it serves both levels.
        b.create = a.create;
        b.destroy = a.destroy;
        b.is_tool = true;
        // Overrides A's "shared" with a different rpc mode, 4 against 0, and below with one
        // argument against none, so a query that stopped at the wrong level would give a visibly
        // different answer.
        add_method(b, "B.shared", "shared", 4);
        b.methods["shared"].info.arguments.push_back(PropertyInfo(Variant::INT, "x"));
        add_method(b, "B._set", "_set");
        add_method(b, "B._notification", "_notification");
        add_method(b, "B._to_string", "_to_string");
        add_property(b, "b", Variant::STRING, "two", 5);
        add_signal(b, "changed", 2);
        table.insert("B", b);
    }

    Ref<NativeScript> script(const char *p_class) {
        Ref<NativeScript> ns;
        ns.instance();
        ns->set_class_name(p_class);
        // Setting the library is what enters the script among that library's users, and on the
        // main thread it happens at once. Each call returns a separate script, and the class name
        // need not exist.
        ns->set_library(library);
        return ns;
    }

    std::string path(const char *p_name) const { return dir + "/" + p_name; }
};

std::vector<std::string> method_names(const List<MethodInfo> &p_list) {
    std::vector<std::string> names;
    for (const List<MethodInfo>::Element *e = p_list.front(); e; e = e->next()) {
        names.push_back(e->get().name.utf8().get_data());
    }
    return names;
}

std::vector<std::string> property_names(const List<PropertyInfo> &p_list) {
    std::vector<std::string> names;
    for (const List<PropertyInfo>::Element *e = p_list.front(); e; e = e->next()) {
        names.push_back(e->get().name.utf8().get_data());
    }
    return names;
}

TEST_F(NativeScriptTest, QueriesWalkTheClassAndItsBases) {
    Ref<NativeScript> b = script("B");
    Ref<NativeScript> a = script("A");
    // "Other" is never registered. The script is still valid to hold and to pass around, and it
    // stands for a class that cannot be found in the inheritance checks.
    Ref<NativeScript> other = script("Other");
    register_classes();

    EXPECT_TRUE(b->can_instance());
    EXPECT_TRUE(b->has_method("only_a"));
    EXPECT_FALSE(b->has_method("nothing"));
    EXPECT_FALSE(a->has_method("_set"));
    EXPECT_EQ(b->get_method_info("shared").arguments.size(), 1); // B's, not A's
    EXPECT_EQ(b->get_method_info("nothing").name, "");
    EXPECT_TRUE(b->has_script_signal("only_in_a"));
    EXPECT_TRUE(b->is_tool());
    EXPECT_FALSE(a->is_tool());
    EXPECT_EQ(b->get_instance_base_type(), StringName("Reference"));
    EXPECT_EQ(b->get_language(), &language);
    Variant value;
    EXPECT_TRUE(b->get_property_default_value("a", value));
    EXPECT_EQ(value, Variant(1));
    EXPECT_FALSE(b->get_property_default_value("zz", value));

    EXPECT_TRUE(b->inherits_script(a));
    EXPECT_TRUE(b->inherits_script(b));
    EXPECT_FALSE(a->inherits_script(b));
    EXPECT_FALSE(b->inherits_script(other)); // no such class
    const Ref<NativeScript> base = b->get_base_script();
    ASSERT_TRUE(base.is_valid());
    EXPECT_NE(base, a); // a new script every call
    EXPECT_EQ(base->get_class_name(), "A");
    EXPECT_EQ(base->get_library(), library);
    EXPECT_TRUE(base->inherits_script(a));
    // The four users are b, a, other and base. A script counts even when its class is unknown, as
    // other does, and the one made by get_base_script counts as long as the local reference holds
    // it.
    EXPECT_EQ(language.script_users[VEXEL_NATIVESCRIPT_NATIVE].size(), 4);

    // B was registered without documentation, and the class text is not borrowed from A.
    // Documentation of methods and properties does follow the bases, so "only_a" and "a" are found
    // through B below.
    EXPECT_EQ(b->get_class_documentation(), "");
    EXPECT_EQ(a->get_class_documentation(), "A doc");
    EXPECT_EQ(b->get_method_documentation("only_a"), "A.only_a doc");
    EXPECT_EQ(b->get_signal_documentation("changed"), "changed doc");
    EXPECT_EQ(b->get_property_documentation("a"), "a doc");

    // Through the bindings too.
    EXPECT_EQ(b->call("get_method_documentation", StringName("shared")), Variant("B.shared doc"));
    EXPECT_EQ(b->get("class_name"), Variant("B"));
}

TEST_F(NativeScriptTest, ListingsKeepTheMostDerivedEntry) {
    Ref<NativeScript> b = script("B");
    register_classes();

    List<MethodInfo> methods;
    b->get_script_method_list(&methods);
    // MethodInfo order: ids are all 0, so names by code units ("_" sorts before lower case).
    const std::vector<std::string> expected_methods = {"_get", "_get_property_list", "_notification", "_set",
                                                       "_to_string", "only_a", "shared"};
    EXPECT_EQ(method_names(methods), expected_methods);
    for (const List<MethodInfo>::Element *e = methods.front(); e; e = e->next()) {
        if (e->get().name == "shared") {
            EXPECT_EQ(e->get().arguments.size(), 1);
        }
    }

    List<MethodInfo> signals;
    // An entry already in the list must survive, and the script's own signals follow it. "changed"
    // exists on both levels but may appear only once, with B's two arguments.
    signals.push_back(MethodInfo("kept"));
    b->get_script_signal_list(&signals);
    const std::vector<std::string> expected_signals = {"kept", "changed", "only_in_a"};
    EXPECT_EQ(method_names(signals), expected_signals);
    EXPECT_EQ(signals.front()->next()->get().arguments.size(), 2); // B's "changed"

    List<PropertyInfo> properties;
    b->get_script_property_list(&properties);
    // The order depends on what the list held before the call. Into an empty list B's property
    // comes before A's; after an existing entry the same two come out as "a", "b". Both orders are
    // pinned here, so a change to how entries are inserted shows up.
    EXPECT_EQ(property_names(properties), (std::vector<std::string>{"b", "a"}));
    properties.clear();
    properties.push_back(PropertyInfo(Variant::INT, "X"));
    b->get_script_property_list(&properties);
    EXPECT_EQ(property_names(properties), (std::vector<std::string>{"X", "a", "b"}));
}

TEST_F(NativeScriptTest, WithoutItsClassTheScriptAnswersEmptyAndNewFails) {
    Ref<NativeScript> missing = script("NotRegistered");
    register_classes();
    ReportCounter reports;
    EXPECT_FALSE(missing->can_instance());
    EXPECT_EQ(missing->get_base_script(), Ref<Script>());
    EXPECT_EQ(missing->get_instance_base_type(), StringName());
    Reference owner;
    EXPECT_EQ(missing->instance_create(&owner), nullptr);
    List<MethodInfo> methods;
    missing->get_script_method_list(&methods);
    EXPECT_TRUE(methods.empty());
    // Plain queries on a script without its class give empty answers silently. Only the
    // documentation getters, tested next, report an error.
    EXPECT_EQ(reports.count(), 0);

    EXPECT_EQ(missing->get_class_documentation(), "");
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!script_data\" is true. Returned: \"\"");
    EXPECT_EQ(reports.last().message, "Attempt to get class documentation on invalid NativeScript.");

    Ref<NativeScript> b = script("B");
    EXPECT_EQ(b->get_method_documentation("nothing"), "");
    EXPECT_EQ(reports.last().error, "Method failed. Returning: \"\"");
    EXPECT_EQ(reports.last().message, "Attempt to get method documentation for non-existent method.");
    EXPECT_EQ(b->get_signal_documentation("nothing"), "");
    EXPECT_EQ(reports.last().message, "Attempt to get signal documentation for non-existent signal.");
    EXPECT_EQ(b->get_property_documentation("nothing"), "");
    // One report came from the class documentation of the missing class and three from unknown
    // member names on B, whose class does exist: 1 + 3 = 4.
    EXPECT_EQ(reports.count(), 4);

    // Three ways for "new" to find no class: a name nobody registered, no name at all, and a
    // registered name without a library to look it up in. Each has to end in the same call error.
    struct Case {
        Ref<NativeScript> script;
        const char *what;
    };
    Ref<NativeScript> no_class;
    no_class.instance();
    no_class->set_library(library);
    Ref<NativeScript> no_library;
    no_library.instance();
    no_library->set_class_name("B");
    for (const Case &c : {Case{missing, "unregistered"}, Case{no_class, "no class name"},
                          Case{no_library, "no library"}}) {
        Variant::CallError err;
        EXPECT_EQ(c.script->call("new", nullptr, 0, err), Variant()) << c.what;
        EXPECT_EQ(err.error, Variant::CallError::CALL_ERROR_INSTANCE_IS_NULL) << c.what;
    }
    EXPECT_TRUE(calls.empty()); // nothing was created
    // Still 4 after three failed calls: "new" tells its caller through the CallError and adds no
    // report of its own.
    EXPECT_EQ(reports.count(), 4);
}

TEST_F(NativeScriptTest, NewMakesTheEngineBaseWithAnInstance) {
    {
        Ref<NativeScript> b = script("B");
        register_classes();
        const Variant one = 1, two = 2, three = 3;
        const Variant *args[3] = {&one, &two, &three};
        Variant::CallError err;
        Variant made = b->call("new", args, 3, err); // the arguments are not used
        EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
        // A plain pointer that does not keep the object alive, so "made" remains its only holder.
        // Once that is cleared, the pointer serves only as an address for the instance_has check
        // and must not be followed.
        Object *object = made;
        ASSERT_NE(object, nullptr);
        EXPECT_TRUE(object->is_class("Reference"));
        EXPECT_TRUE(b->instance_has(object));
        ASSERT_NE(object->get_script_instance(), nullptr);
        EXPECT_EQ(object->get_script_instance()->get_script(), Ref<Script>(b));
        EXPECT_EQ(calls, (std::vector<std::string>{"create"}));
        made = Variant(); // the only holder: the object and its instance go, told first
        // The deletion notification goes to the most derived level first and then to its base,
        // each with one argument, and the userdata is destroyed only after both have seen it.
        EXPECT_EQ(calls, (std::vector<std::string>{"create", "B._notification 1", "A._notification 1", "destroy 0"}));
        EXPECT_FALSE(b->instance_has(object));
    }
    // Classes go with the library when its last script goes (reloadable by default).
    EXPECT_FALSE(language.class_registry.has(VEXEL_NATIVESCRIPT_NATIVE));

    Ref<NativeScript> node_script = script("B");
    calls.clear();
    // The same classes over Node, which is not reference counted: dropping the Variant would not
    // free the object, so the test has to delete it itself. The log expected afterwards is the
    // same as for Reference.
    register_classes("Node");
    Variant::CallError err;
    const Variant made = node_script->call("new", nullptr, 0, err);
    Object *node = made;
    ASSERT_NE(Object::cast_to<Node>(node), nullptr); // a plain object value: the caller frees it
    EXPECT_TRUE(node_script->instance_has(node));
    memdelete(node);
    EXPECT_FALSE(node_script->instance_has(node));
    EXPECT_EQ(calls, (std::vector<std::string>{"create", "B._notification 1", "A._notification 1", "destroy 0"}));
}

TEST_F(NativeScriptTest, InstanceRoutesPropertiesToTheLibrary) {
    Ref<NativeScript> b = script("B");
    register_classes();
    // Declared after the script on purpose of lifetime: locals go in reverse order, so the owner
    // and its instance are destroyed while the script and its classes still exist.
    Reference owner;
    owner.set_script(Variant(static_cast<const Object *>(b.ptr())));
    NativeScriptInstance *instance = (NativeScriptInstance *)owner.get_script_instance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->owner, &owner);

    // A property: its setter, never "_set".
    EXPECT_TRUE(instance->set("a", 5));
    EXPECT_EQ(calls.back(), "set 5");
    Variant value;
    EXPECT_TRUE(instance->get("a", value));
    EXPECT_EQ(value, Variant(5));
    EXPECT_EQ(owner.get("a"), Variant(5));

    // Any other name: B's "_set" with the name as a String; a false answer goes on to A (none).
    behaviour["B._set"] = [](int p_argcount, const Variant **p_args) {
        return Variant(p_argcount == 2 && p_args[0]->get_type() == Variant::STRING && *p_args[0] == Variant("x"));
    };
    calls.clear();
    EXPECT_TRUE(instance->set("x", 1));
    EXPECT_FALSE(instance->set("y", 1));
    // Both names reach B's "_set" with two arguments, name and value. For "y" the answer is false
    // and A has no "_set" to try next, so the set as a whole fails.
    EXPECT_EQ(calls, (std::vector<std::string>{"B._set 2", "B._set 2"}));

    // "_get": nil is not handled.
    behaviour["A._get"] = [](int, const Variant **p_args) {
        return *p_args[0] == Variant("known") ? Variant(7) : Variant();
    };
    // Only A has "_get", so the lookup passes B and goes on to the base. "known" gives 7, while
    // the nil returned for "unknown" counts as not found.
    EXPECT_TRUE(instance->get("known", value));
    EXPECT_EQ(value, Variant(7));
    EXPECT_FALSE(instance->get("unknown", value));

    bool valid = false;
    EXPECT_EQ(instance->get_property_type("b", &valid), Variant::STRING);
    EXPECT_TRUE(valid);
    valid = false;
    EXPECT_EQ(instance->get_property_type("x", &valid), Variant::NIL);
    EXPECT_FALSE(valid);

    // B's mode 4 hides the 0 that A registered for the same name. A registered number is not
    // always passed through: 9 comes back as 0, the same answer that an unknown name gets for its
    // rset mode.
    EXPECT_EQ(instance->get_rpc_mode("shared"), 4);
    EXPECT_EQ(instance->get_rpc_mode("only_a"), 0); // registered as 9
    EXPECT_EQ(instance->get_rset_mode("b"), 5);
    EXPECT_EQ(instance->get_rset_mode("nothing"), 0);
}

TEST_F(NativeScriptTest, PropertyListMergesWhatEachLevelReports) {
    Ref<NativeScript> b = script("B");
    register_classes();
    // B also reports properties at run time: both levels are asked, B first.
    NativeClassDesc *b_desc = language.find_class_desc(VEXEL_NATIVESCRIPT_NATIVE, "B");
    add_method(*b_desc, "B._get_property_list", "_get_property_list");
    behaviour["B._get_property_list"] = [](int, const Variant **) {
        Array entries;
        Dictionary real;
        real["name"] = "real";
        real["type"] = 3;
        (void)entries.push_back(real);
        Dictionary bad_type;
        bad_type["name"] = "bad";
        bad_type["type"] = 27;
        (void)entries.push_back(bad_type);
        Dictionary no_name;
        no_name["type"] = 1;
        (void)entries.push_back(no_name);
        (void)entries.push_back(5);
        // Has the key, so it passes the check for a missing name and is caught by the later one
        // for an empty name. The two checks give different reports.
        Dictionary empty_name;
        empty_name["name"] = "";
        empty_name["type"] = 1;
        (void)entries.push_back(empty_name);
        Dictionary text_type;
        text_type["name"] = "texted";
        // The type is given as text and is expected to convert to the number 2, which the check
        // below reads as INT. Hint, hint string and usage are all filled in here, in contrast to
        // "real", which leaves them to their defaults.
        text_type["type"] = "2";
        text_type["hint"] = 1;
        text_type["hint_string"] = "0,10";
        text_type["usage"] = 1;
        (void)entries.push_back(text_type);
        return Variant(entries);
    };
    behaviour["A._get_property_list"] = [](int, const Variant **) {
        Array entries;
        Dictionary from_a;
        from_a["name"] = "from_a";
        from_a["type"] = 2;
        (void)entries.push_back(from_a);
        return Variant(entries);
    };
    Reference owner;
    owner.set_script(Variant(static_cast<const Object *>(b.ptr())));
    ScriptInstance *instance = owner.get_script_instance();

    ReportCounter reports;
    List<PropertyInfo> list;
    instance->get_property_list(&list);
    // Registered properties come first, then what each level reports at run time. Of B's six
    // entries only "real" and "texted" survive; a bad entry is skipped without ending the list, so
    // A is still asked.
    EXPECT_EQ(property_names(list), (std::vector<std::string>{"b", "a", "real", "texted", "from_a"}));
    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.error(0), "Condition \"info.type < 0 || info.type >= Variant::VARIANT_MAX\" is true. Continuing.");
    EXPECT_EQ(reports.error(1), "Condition \"!d.has(\"name\")\" is true. Continuing.");
    // This report belongs to the bare 5. An entry that is not a dictionary behaves like one
    // without keys and fails the same name check as the entry before it.
    EXPECT_EQ(reports.error(2), "Condition \"!d.has(\"name\")\" is true. Continuing.");
    EXPECT_EQ(reports.error(3), "Condition \"info.name == \"\"\" is true. Continuing.");
    const PropertyInfo real = list.front()->next()->next()->get();
    EXPECT_EQ(real.type, Variant::REAL);
    EXPECT_EQ(real.hint, PROPERTY_HINT_NONE);
    EXPECT_EQ(real.hint_string, "");
    EXPECT_EQ(real.usage, (uint32_t)PROPERTY_USAGE_DEFAULT);
    const PropertyInfo texted = list.front()->next()->next()->next()->get();
    EXPECT_EQ(texted.type, Variant::INT);
    EXPECT_EQ(texted.hint, PROPERTY_HINT_RANGE);
    EXPECT_EQ(texted.hint_string, "0,10");
    EXPECT_EQ(texted.usage, 1u);

    // A level that reports something else than an array stops the listing there.
    behaviour["B._get_property_list"] = [](int, const Variant **) { return Variant(); };
    reports.clear();
    list.clear();
    instance->get_property_list(&list);
    // A would still report "from_a", but B's nil ends the walk before A is asked. The registered
    // properties were added earlier and stay in the list.
    EXPECT_EQ(property_names(list), (std::vector<std::string>{"b", "a"}));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "_get_property_list must return an array of dictionaries.");
    EXPECT_EQ(reports.last().function, "get_property_list");
}

TEST_F(NativeScriptTest, CallsNotificationsAndReferenceCounts) {
    Ref<NativeScript> b = script("B");
    register_classes();
    Reference owner;
    owner.set_script(Variant(static_cast<const Object *>(b.ptr())));
    ScriptInstance *instance = owner.get_script_instance();

    // Any number of arguments goes through unchecked; the first level with the name answers.
    behaviour["B.shared"] = [](int p_argcount, const Variant **) { return Variant(int64_t(p_argcount) * 10); };
    const Variant one = 1;
    const Variant *args[4] = {&one, &one, &one, &one};
    Variant::CallError err;
    // The behaviour multiplies the argument count by ten, so 40 proves that all four arguments
    // arrived, and 20 below proves the same for two arguments sent through the owner.
    EXPECT_EQ(instance->call("shared", args, 4, err), Variant(40));
    EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(instance->call("nothing", args, 1, err), Variant());
    EXPECT_EQ(err.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    EXPECT_EQ(owner.call("shared", 1, 2), Variant(20));
    EXPECT_TRUE(instance->has_method("only_a"));

    calls.clear();
    instance->notification(13);
    instance->call_multilevel_reversed("_notification", args, 1);
    // The first pair comes from notification, which goes from derived to base, and the second from
    // the reversed call, which goes from base to derived. Each call carries one argument.
    EXPECT_EQ(calls, (std::vector<std::string>{"B._notification 1", "A._notification 1", "A._notification 1",
                                               "B._notification 1"}));

    bool valid = false;
    behaviour["B._to_string"] = [](int, const Variant **) { return Variant("I am B"); };
    EXPECT_EQ(instance->to_string(&valid), "I am B");
    EXPECT_TRUE(valid);
    behaviour["B._to_string"] = [](int, const Variant **) { return Variant(3); };
    ReportCounter reports;
    // A result that is not a String is not converted: the text is empty, valid turns false and one
    // error is reported.
    EXPECT_EQ(instance->to_string(&valid), "");
    EXPECT_FALSE(valid);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Wrong type for _to_string, must be a String.");

    // Without "_refcount_decremented" the owner may go; B is given one that keeps it.
    EXPECT_TRUE(instance->refcount_decremented());
    instance->refcount_incremented();
    NativeClassDesc *b_desc = language.find_class_desc(VEXEL_NATIVESCRIPT_NATIVE, "B");
    add_method(*b_desc, "B._refcount_decremented", "_refcount_decremented");
    behaviour["B._refcount_decremented"] = [](int, const Variant **) { return Variant(false); };
    EXPECT_FALSE(instance->refcount_decremented());
    // The count is still the one from "_to_string", so neither the missing reference count methods
    // nor the false answer is treated as an error.
    EXPECT_EQ(reports.count(), 1);
}

// The owner leaves the script's set even when its class is gone by then, so a later object at the
// same address is never taken for an instance.
TEST_F(NativeScriptTest, DestroyedInstancesAlwaysLeaveTheOwnerSet) {
    Ref<NativeScript> b = script("B");
    register_classes();
    // Made on the heap so that the test decides when it goes, which must be after the class is
    // erased and before the last checks.
    Reference *owner = memnew(Reference);
    owner->set_script(Variant(static_cast<const Object *>(b.ptr())));
    ASSERT_TRUE(b->instance_has(owner));
    // Fetched while the instance is alive, because the pointer is lost with it. With B erased, the
    // destroy function can no longer be found to free this block.
    Userdata *userdata = (Userdata *)((NativeScriptInstance *)owner->get_script_instance())->userdata;
    language.get_class_table(VEXEL_NATIVESCRIPT_NATIVE).erase("B");
    calls.clear();
    memdelete(owner);
    EXPECT_TRUE(calls.empty()); // without its class nothing reaches the library
    EXPECT_FALSE(b->instance_has(owner));
    delete userdata; // the library's, which its destroy function would have freed
}

TEST_F(NativeScriptTest, SecondLibraryIsRefusedWithAWarning) {
    Ref<NativeScript> b = script("B");
    Ref<VXNativeLibrary> other;
    other.instance();
    ReportCounter reports;
    b->set_library(other);
    b->set_library(library);
    // script() had already set the library, so both calls are refused. Setting the very same
    // library again warns just as a different one does, and the first one stays in place.
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.last().error, "Library in NativeScript already set. Do nothing.");
    EXPECT_EQ(reports.last().type, ERR_HANDLER_WARNING);
    EXPECT_EQ(b->get_library(), library);
}

// Away from the main thread the library waits for the language's next frame.
TEST_F(NativeScriptTest, LibrarySetOnAnotherThreadWaitsForTheMainThread) {
    Ref<NativeScript> b;
    b.instance();
    b->set_class_name("B");
    // Carries both arguments through the single pointer a thread function receives. The script
    // pointer does not own anything; b keeps the script alive until the worker has been joined.
    struct Job {
        NativeScript *script;
        Ref<VXNativeLibrary> library;
    } job = {b.ptr(), library};
    Thread worker;
    worker.start([](void *p_job) { ((Job *)p_job)->script->set_library(((Job *)p_job)->library); }, &job);
    // The join has to come before the checks, as they read language state that the worker changed.
    worker.wait_to_finish();
    EXPECT_TRUE(language.has_pending);
    EXPECT_TRUE(language.library_handles.empty());
    EXPECT_FALSE(b->can_instance());

    language.frame(); // initialises the library before its frame entry point runs
    ASSERT_TRUE(language.library_handles.has(VEXEL_NATIVESCRIPT_NATIVE));
    void *frames = nullptr;
    ASSERT_EQ(language.library_handles[VEXEL_NATIVESCRIPT_NATIVE]->get_symbol("ns_frame_calls", frames, false), OK);
    // The counter lives in the library and reads 1 after a single frame, so the library was opened
    // early enough in that frame to receive the frame call as well.
    EXPECT_EQ(*(int *)frames, 1);
    EXPECT_FALSE(language.has_pending);
    ASSERT_TRUE(language.script_users.has(VEXEL_NATIVESCRIPT_NATIVE));
    EXPECT_TRUE(language.script_users[VEXEL_NATIVESCRIPT_NATIVE].has(b.ptr()));
    register_classes();
    EXPECT_TRUE(b->can_instance());
}

TEST_F(NativeScriptTest, VxnsFilesRoundTripThroughTheTextFormat) {
    Ref<NativeScript> b = script("B");
    b->set_script_class_name("Mine");
    b->set_script_class_icon_path("res://icon.png");
    const String file = String::utf8(path("b.vxns").c_str());
    ResourceFormatSaverNativeScript saver;
    ASSERT_EQ(saver.save(file, b), OK);
    EXPECT_NE(access((path("b.vxns") + ".tmp").c_str(), F_OK), 0); // written beside it, then renamed

    std::ifstream in(path("b.vxns"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("[vx_resource type=\"NativeScript\""), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("class_name = \"B\""), std::string::npos) << text.str();

    ResourceFormatLoaderNativeScript loader;
    Error err = FAILED;
    Ref<NativeScript> loaded = loader.load(file, file, &err);
    ASSERT_EQ(err, OK);
    ASSERT_TRUE(loaded.is_valid());
    EXPECT_EQ(loaded->get_class_name(), "B");
    EXPECT_EQ(loaded->get_script_class_name(), "Mine");
    EXPECT_EQ(loaded->get_script_class_icon_path(), "res://icon.png");
    ASSERT_TRUE(loaded->get_library().is_valid());
    // The library comes back with its path for this platform, so the saved file carries the
    // library along with the class name and the icon path.
    EXPECT_EQ(loaded->get_library()->get_current_library_path(), VEXEL_NATIVESCRIPT_NATIVE);
    EXPECT_EQ(loaded->get_lib_path(), VEXEL_NATIVESCRIPT_NATIVE);
    register_classes();
    EXPECT_TRUE(loaded->can_instance());

    ReportCounter reports;
    // The class name's string is never closed, so parsing has to fail and give a null script with
    // an error. The stream is a temporary that closes at the end of the statement, so the file is
    // completely written before it is loaded.
    std::ofstream(path("bad.vxns")) << "[vx_resource type=\"NativeScript\" format=2]\n\n[resource]\nclass_name = \"B";
    const String bad = String::utf8(path("bad.vxns").c_str());
    EXPECT_TRUE(loader.load(bad, bad, &err).is_null());
    EXPECT_NE(err, OK);
}

TEST_F(NativeScriptTest, FormatRecognition) {
    ResourceFormatLoaderNativeScript loader;
    struct Case {
        const char *path;
        const char *type;
    };
    // The extension is matched without regard to case and only at the end of the path: "a.vxns/b"
    // merely has it in a directory name and gets an empty type.
    for (const Case &c : {Case{"res://a.vxns", "NativeScript"}, Case{"res://a.VXNS", "NativeScript"},
                          Case{"res://a.vxns/b", ""}, Case{"res://a.tres", ""}}) {
        EXPECT_EQ(loader.get_resource_type(c.path), c.type) << c.path;
    }
    EXPECT_TRUE(loader.handles_type("Script"));
    EXPECT_TRUE(loader.handles_type("NativeScript"));
    EXPECT_FALSE(loader.handles_type("Resource"));
    List<String> extensions;
    loader.get_recognized_extensions(&extensions);
    EXPECT_EQ(extensions.size(), 1);
    EXPECT_EQ(extensions.front()->get(), "vxns");

    ResourceFormatSaverNativeScript saver;
    Ref<NativeScript> ns;
    ns.instance();
    EXPECT_TRUE(saver.recognize(ns));
    // The library is a resource too, but not a script, so the saver must turn it down, and a null
    // reference as well. For the same library it also leaves the extension list untouched.
    EXPECT_FALSE(saver.recognize(library));
    EXPECT_FALSE(saver.recognize(Ref<Resource>()));
    extensions.clear();
    saver.get_recognized_extensions(library, &extensions);
    EXPECT_TRUE(extensions.empty());
    saver.get_recognized_extensions(ns, &extensions);
    EXPECT_EQ(extensions.size(), 1);
}

} // namespace
