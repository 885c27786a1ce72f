// A real shared object (tests/native/nativescript_library.c) registers its classes through the
// nativescript records of the function table; the registry then answers lookups along the base
// chain, the records call into the library, and unloading frees the library's callback data.
#include "modules/vxnative/nativescript/vexel_nativescript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "core/object/class_db.h"
#include "core/object/reference.h"
#include "drivers/unix/os_unix.h"
#include "modules/vxnative/nativescript/nativescript.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Each test drives a NativeScriptLanguage against one shared object and reads that library's
// exported counters through keep, a second handle on the same file. The path used as the registry
// key is the one the description names, so init_library, add_script_user and find_class_desc meet
// on the same entry. SetUp creates the VXNative registries and registers the API functions before
// a library is opened; TearDown closes the language's handles, then keep, then the registries.
class NativeScriptLibraryRegistrationTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // ClassDB is shared by the whole process, so another suite may already have registered
        // these classes; the check avoids a second registration.
        if (!ClassDB::class_exists("VXNativeLibrary")) {
            ClassDB::register_class<VXNativeLibrary>();
        }
        if (!ClassDB::class_exists("VXNative")) {
            ClassDB::register_class<VXNative>();
        }
        if (!ClassDB::class_exists("NativeScript")) {
            ClassDB::register_class<NativeScript>();
        }
    }

    OS_Unix os;
    NativeScriptLanguage language;
    Ref<VXNative> keep; // its own mapping of the file: the counters outlive an unload
    int script_a = 0;
    // The int's address serves purely as a key for the registry; it must not be dereferenced as a
    // NativeScript.
    NativeScript *a = (NativeScript *)&script_a;
    const String path = VEXEL_NATIVESCRIPT_NATIVE;

    void SetUp() override {
        VXNative::set_up_registries();
        ASSERT_EQ(register_nativescript_api_functions(), OK);
        Ref<VXNativeLibrary> library = description();
        library->set_load_once(false);
        keep.instance();
        keep->set_library(library);
        ASSERT_TRUE(keep->initialize());
        // Placement new builds the String inside storage exported by the library. It has to happen
        // before init_library, since the library registers its "changed" signal then, and TearDown
        // must run the destructor by hand.
        new (symbol("ns_signal_name")) String("changed");
    }
    void TearDown() override {
        // Handles a test already terminated stay untouched; the others are closed while keep and
        // the registries still exist.
        for (Map<String, Ref<VXNative>>::Element *e = language.library_handles.front(); e; e = e->next()) {
            if (e->get()->is_initialized()) {
                (void)e->get()->terminate();
            }
        }
        ((String *)symbol("ns_signal_name"))->~String();
        memset(symbol("ns_signal_name"), 0, sizeof(vexel_string)); // the empty string again
        // This comes after the last symbol() call, because symbol() resolves names through this
        // handle.
        EXPECT_TRUE(keep->terminate());
        VXNative::tear_down_registries();
    }

    static Ref<VXNativeLibrary> description() {
        Ref<VXNativeLibrary> library;
        library.instance();
        library->set("entry/64", VEXEL_NATIVESCRIPT_NATIVE);
        return library;
    }

    // A failed lookup is recorded with EXPECT because the fatal ASSERT macros cannot be used in a
    // function that returns a value.
    void *symbol(const char *p_name) {
        void *address = nullptr;
        EXPECT_EQ(keep->get_symbol(p_name, address, false), OK);
        return address;
    }
    // The address is looked up and read anew on each call, so a value read after an unload shows
    // what the unload did.
    int counter(const char *p_name) { return *(int *)symbol(p_name); }

    // Calls a method record as an instance would: the engine takes over the returned value.
    static Variant call(const NativeMethodDesc *p_method, void *p_userdata, const Variant &p_argument) {
        const Variant *arguments[1] = {&p_argument};
        vexel_variant result = p_method->callback.call(nullptr, p_method->callback.data, p_userdata, 1,
                                                       (vexel_variant **)arguments);
        // The C struct carries a live Variant that the caller now owns. It is copied first and
        // then destroyed by hand, exactly once.
        Variant *value = (Variant *)&result;
        const Variant copy = *value;
        value->~Variant();
        return copy;
    }
};

TEST_F(NativeScriptLibraryRegistrationTest, TheLibraryRegistersThroughTheTable) {
    language.init_library(description());
    language.add_script_user(path, a);
    // The counter is raised by the library itself, which shows that its init function ran and not
    // just that the file was opened.
    EXPECT_EQ(counter("ns_nativescript_init_calls"), 1);

    NativeClassDesc *base = language.find_class_desc(path, "NativeBase");
    NativeClassDesc *derived = language.find_class_desc(path, "NativeCounter");
    ASSERT_NE(base, nullptr);
    ASSERT_NE(derived, nullptr);
    // NativeBase sits directly on an engine class, so it has no registered parent; the chain walk
    // ends here.
    EXPECT_EQ(base->base_desc, nullptr);
    EXPECT_EQ(base->native_base, StringName("Reference"));
    EXPECT_EQ(derived->base, StringName("NativeBase"));
    EXPECT_EQ(derived->base_desc, base);
    // The engine class is carried down the chain: the direct base is NativeBase, yet native_base
    // is still Reference.
    EXPECT_EQ(derived->native_base, StringName("Reference"));
    EXPECT_FALSE(derived->is_tool);
    // Tags are compared by address, so the expected value is the location of the library's
    // variable and not its content.
    EXPECT_EQ(derived->type_tag, symbol("ns_type_tag"));
    EXPECT_EQ(base->type_tag, nullptr);

    const NativeMethodDesc *add = derived->find_method("add");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->rpc_mode, VEXEL_METHOD_RPC_MODE_REMOTE);
    ASSERT_EQ(add->info.arguments.size(), 1);
    EXPECT_EQ(add->info.arguments.front()->get().type, Variant::INT);
    EXPECT_EQ(add->info.arguments.front()->get().usage, 7u);
    const NativeMethodDesc *base_value = derived->find_method("base_value"); // through the chain
    ASSERT_NE(base_value, nullptr);
    // The inherited lookup yields the base's own record, not a copy. The walk goes towards the
    // base only, so the base cannot see "add".
    EXPECT_EQ(base_value, base->find_method("base_value"));
    EXPECT_EQ(base->find_method("add"), nullptr);

    const NativePropertyDesc *count = derived->find_property("count");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->info.type, Variant::INT);
    EXPECT_EQ(count->info.name, "count");
    EXPECT_EQ(count->info.hint_string, "");
    EXPECT_EQ(count->default_value, Variant(0));

    const NativeSignalDesc *changed = derived->find_signal("changed");
    ASSERT_NE(changed, nullptr);
    ASSERT_EQ(changed->info.arguments.size(), 1);
    EXPECT_EQ(changed->info.arguments.front()->get().type, Variant::INT);
    ASSERT_EQ(changed->info.default_arguments.size(), 1);
    EXPECT_EQ(changed->info.default_arguments[0], Variant(5));

    // The records call into the library with its userdata.
    void *userdata = derived->create.create(nullptr, derived->create.data);
    ASSERT_NE(userdata, nullptr);
    EXPECT_EQ(counter("ns_instances"), 1);
    // The method accumulates in the userdata: 5 gives 5, then 4 gives 9. The second result would
    // be 4 if the calls did not share one instance.
    EXPECT_EQ(call(add, userdata, 5), Variant(5));
    EXPECT_EQ(call(add, userdata, 4), Variant(9));
    EXPECT_EQ(call(base_value, userdata, Variant()), Variant(7));
    // A named variable is needed because the setter takes a pointer to the argument.
    Variant three = 3;
    count->setter.set(nullptr, count->setter.data, userdata, (vexel_variant *)&three);
    vexel_variant got = count->getter.get(nullptr, count->getter.data, userdata);
    EXPECT_EQ(*(Variant *)&got, Variant(3));
    ((Variant *)&got)->~Variant();
    derived->destroy.destroy(nullptr, derived->destroy.data, userdata);
    EXPECT_EQ(counter("ns_instances"), 0);
}

TEST_F(NativeScriptLibraryRegistrationTest, UnloadingFreesEveryRecordOfTheLibrary) {
    language.init_library(description());
    language.add_script_user(path, a);
    EXPECT_EQ(counter("ns_freed"), 0);
    // This was the only user, so removing it unloads the library and runs the free function of its
    // records.
    language.remove_script_user(path, a);
    // NativeBase: create, destroy, base_value; NativeCounter: create, destroy, add, count's getter and
    // setter.
    EXPECT_EQ(counter("ns_freed"), 8);
    EXPECT_FALSE(language.library_handles.has(path));
    EXPECT_FALSE(language.class_registry.has(path));
    EXPECT_EQ(counter("ns_nativescript_terminate_calls"), 0);

    // Named again, it registers again into a fresh table.
    language.init_library(description());
    // The count goes from 1 to 2 instead of restarting, because keep held the file mapped across
    // the unload.
    EXPECT_EQ(counter("ns_nativescript_init_calls"), 2);
    EXPECT_NE(language.find_class_desc(path, "NativeCounter"), nullptr);
}

TEST_F(NativeScriptLibraryRegistrationTest, UserdataAndTypeTagOfAnObjectThroughTheTable) {
    typedef void *(*userdata_of_fn)(vexel_object *);
    typedef const void *(*type_tag_of_fn)(const vexel_object *);
    const userdata_of_fn userdata_of = (userdata_of_fn)symbol("ns_userdata_of");
    const type_tag_of_fn type_tag_of = (type_tag_of_fn)symbol("ns_type_tag_of");

    Ref<NativeScript> script;
    script.instance();
    script->set_class_name("NativeCounter");
    script->set_library(description()); // on the main thread: initialised and used at once
    // The script was never handed the fixture's language, yet its library shows up there.
    ASSERT_NE(language.find_class_desc(path, "NativeCounter"), nullptr);

    // An object without a script has no userdata and no tag; like a null object, it is answered
    // with null.
    Reference plain;
    EXPECT_EQ(userdata_of(&plain), nullptr);
    EXPECT_EQ(type_tag_of(&plain), nullptr);
    EXPECT_EQ(userdata_of(nullptr), nullptr);
    EXPECT_EQ(type_tag_of(nullptr), nullptr);

    {
        Reference owner;
        // Attaching the script creates the instance, and with it the userdata that the library's
        // create callback returns.
        owner.set_script(Variant(static_cast<const Object *>(script.ptr())));
        ASSERT_NE(owner.get_script_instance(), nullptr);
        void *userdata = userdata_of(&owner);
        ASSERT_NE(userdata, nullptr);
        EXPECT_EQ(userdata, static_cast<NativeScriptInstance *>(owner.get_script_instance())->userdata);
        EXPECT_EQ(type_tag_of(&owner), symbol("ns_type_tag"));
    }
    {
        // The base class has no tag of its own; the derived one's is not inherited upwards.
        Ref<NativeScript> base_script;
        base_script.instance();
        base_script->set_class_name("NativeBase");
        base_script->set_library(description());
        Reference owner;
        owner.set_script(Variant(static_cast<const Object *>(base_script.ptr())));
        EXPECT_NE(userdata_of(&owner), nullptr);
        EXPECT_EQ(type_tag_of(&owner), nullptr);
    }
}

} // namespace
