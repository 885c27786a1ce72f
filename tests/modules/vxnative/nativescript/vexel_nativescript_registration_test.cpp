// The registration functions a native library calls from "nativescript_init", called here directly
// with a handle of the same kind (a pointer to the library path text).
#include "modules/vxnative/nativescript/vexel_nativescript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

#include "modules/vxnative/nativescript/nativescript.h"
#include "tests/test_utils/report_counter.h"

namespace {

// C-side records may stand at any offset: values go in and out through aligned copies of their bytes.
template <class T, class R> void put(R &r_record, const T &p_value) {
    // The value is built in aligned storage and its bytes are then copied out, because the record
    // itself may be misaligned for T. The local copy is never destroyed, so whatever the value
    // owns now belongs to the record and has to be released by one matching drop. R must be at
    // least sizeof(T) bytes long.
    alignas(T) uint8_t bytes[sizeof(T)];
    new (bytes) T(p_value);
    memcpy(&r_record, bytes, sizeof(T));
}
// Undoes one put: the bytes go back into aligned storage and the destructor runs there. The record
// keeps its old bytes, so a second drop on it would destroy the same value twice.
template <class T, class R> void drop(R &r_record) {
    alignas(T) uint8_t bytes[sizeof(T)];
    memcpy(bytes, &r_record, sizeof(T));
    ((T *)bytes)->~T();
}

// C-side records holding engine values, destroyed with the holder as a library would.
struct CString {
    // Tests copy this member bit by bit into other records, which then share the string without
    // owning it. The holder must therefore outlive the calls that read those records, and it alone
    // destroys the string.
    vexel_string raw;
    explicit CString(const char *p_text) { put<String>(raw, String(p_text)); }
    ~CString() { drop<String>(raw); }
};

// Fills a property record whose rset mode and usage are fixed to MASTER and STORAGE, so that a
// test can look for these two values in the descriptor. The type, hint, hint string and default
// come from the caller.
struct PropertyAttributes {
    vexel_property_attributes raw = {};
    PropertyAttributes(int32_t p_type, int32_t p_hint, const char *p_hint_string, const Variant &p_default) {
        raw.rset_mode = VEXEL_METHOD_RPC_MODE_MASTER;
        raw.type = p_type;
        raw.hint = p_hint;
        raw.usage = PROPERTY_USAGE_STORAGE;
        put<String>(raw.hint_string, String(p_hint_string));
        // The copy made here is the record's own, so the caller's default may be a temporary, such
        // as the one made from a plain 42.
        put<Variant>(raw.default_value, Variant(p_default));
    }
    ~PropertyAttributes() {
        drop<String>(raw.hint_string);
        drop<Variant>(raw.default_value);
    }
};

// Both records are filled whatever count a test later passes with them, so the destructor can drop
// all of their values without knowing that count.
struct SignalArguments {
    vexel_signal_argument raw[2] = {};
    SignalArguments() {
        const char *names[2] = {"amount", "target"};
        for (int i = 0; i < 2; i++) {
            put<String>(raw[i].name, String(names[i]));
            raw[i].type = i == 0 ? Variant::INT : Variant::OBJECT;
            // Both records carry the resource-type hint with a type name, so a test can tell
            // whether signal registration derives a class name from it.
            raw[i].hint = PROPERTY_HINT_RESOURCE_TYPE;
            put<String>(raw[i].hint_string, String("Texture"));
            raw[i].usage = PROPERTY_USAGE_DEFAULT;
            // The two defaults differ in type and value, which shows the record a default was
            // taken from: with a default count of 1 the result is 5, not "second".
            put<Variant>(raw[i].default_value, Variant(i == 0 ? Variant(5) : Variant("second")));
        }
    }
    ~SignalArguments() {
        for (int i = 0; i < 2; i++) {
            drop<String>(raw[i].name);
            drop<String>(raw[i].hint_string);
            drop<Variant>(raw[i].default_value);
        }
    }
};

// The tests create no instances. These callbacks are there for their addresses, which are compared
// with what the descriptors hold.
void *create_instance(vexel_object *, void *) { return nullptr; }
void destroy_instance(vexel_object *, void *, void *) {}
vexel_variant call_method(vexel_object *, void *, void *, int, vexel_variant **) {
    vexel_variant nil;
    // The nil is constructed inside the returned record, so its ownership passes to the caller
    // with the bytes.
    put<Variant>(nil, Variant());
    return nil;
}

class NativeScriptRegistrationTest : public testing::Test {
protected:
    // googletest builds a new fixture for each test, so find() looks in a language object made for
    // that test alone.
    NativeScriptLanguage language;
    String path = "res://lib/classes.so";
    // The handle is the address of the fixture's own string, so it stays valid through the test
    // body. find() searches with the same path, so a class registered under this handle turns up
    // there.
    void *handle = &path;
    // Another string with the same text is the same library.
    String same_path = "res://lib/classes.so";

    const vexel_instance_create_func create = {create_instance, (void *)"create", nullptr};
    const vexel_instance_destroy_func destroy = {destroy_instance, (void *)"destroy", nullptr};
    // The pointer itself is stored as method data and the text is not copied, so later checks on
    // callback.data compare addresses, not characters.
    vexel_instance_method method(const char *p_data) { return {call_method, (void *)p_data, nullptr}; }

    NativeClassDesc *find(const char *p_class) { return language.find_class_desc(path, p_class); }

    // Builds a signal record and registers it. Counts are passed on unchecked so that tests can
    // send negative or excessive ones, while the argument pointer leads to two filled records in
    // either case. The name is destroyed on return, so the registered signal must hold its own
    // copy.
    void register_signal(const char *p_class, const char *p_name, int p_count, int p_default_count,
                         SignalArguments &p_arguments) {
        CString name(p_name);
        vexel_signal signal = {};
        signal.name = name.raw;
        signal.argument_count = p_count;
        signal.arguments = p_arguments.raw;
        signal.default_count = p_default_count;
        vexel_nativescript_register_signal(handle, p_class, &signal);
    }
};

TEST_F(NativeScriptRegistrationTest, ClassWithMethodPropertyAndSignal) {
    vexel_nativescript_register_class(handle, "Player", "Node", create, destroy);
    // Editor is registered after its base, which the link to Player needs, but before Player has
    // any members. The lookups further down can therefore succeed only if they walk to the base
    // when called, rather than use members copied at registration.
    vexel_nativescript_register_tool_class(&same_path, "Editor", "Player", create, destroy);
    vexel_nativescript_register_method(handle, "Player", "jump", {VEXEL_METHOD_RPC_MODE_PUPPET}, method("jump"));
    PropertyAttributes attributes(Variant::INT, PROPERTY_HINT_RANGE, "0,100", 42);
    vexel_nativescript_register_property(handle, "Player", "health", &attributes.raw, {}, {});
    SignalArguments arguments;
    register_signal("Player", "hit", 2, 1, arguments);

    NativeClassDesc *player = find("Player");
    ASSERT_NE(player, nullptr);
    EXPECT_FALSE(player->is_tool);
    // Node is not a class registered by this library, so there is no descriptor to link to and the
    // native base is simply the base name.
    EXPECT_EQ(player->base, StringName("Node"));
    EXPECT_EQ(player->native_base, StringName("Node"));
    EXPECT_EQ(player->base_desc, nullptr);
    EXPECT_EQ(player->create.data, create.data);
    EXPECT_EQ(player->destroy.destroy, destroy.destroy);

    const NativeMethodDesc *jump = player->find_method("jump");
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(jump->info.name, "jump");
    EXPECT_EQ(jump->rpc_mode, VEXEL_METHOD_RPC_MODE_PUPPET);
    EXPECT_EQ(jump->callback.data, (void *)"jump");

    const NativePropertyDesc *health = player->find_property("health");
    ASSERT_NE(health, nullptr);
    EXPECT_EQ(health->info.type, Variant::INT);
    EXPECT_EQ(health->info.name, "health");
    EXPECT_EQ(health->info.hint, PROPERTY_HINT_RANGE);
    EXPECT_EQ(health->info.hint_string, "0,100");
    EXPECT_EQ(health->info.usage, (uint32_t)PROPERTY_USAGE_STORAGE);
    EXPECT_EQ(health->default_value, Variant(42));
    EXPECT_EQ(health->rset_mode, VEXEL_METHOD_RPC_MODE_MASTER);

    // Two arguments, one default value, taken from the first argument record; field by field, so a
    // resource-type hint gives no class name.
    const NativeSignalDesc *hit = player->find_signal("hit");
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->info.name, "hit");
    // The size is asserted first because front() and back() below need a list that is not empty.
    ASSERT_EQ(hit->info.arguments.size(), 2);
    EXPECT_EQ(hit->info.arguments.front()->get().name, "amount");
    EXPECT_EQ(hit->info.arguments.front()->get().type, Variant::INT);
    EXPECT_EQ(hit->info.arguments.front()->get().class_name, StringName());
    EXPECT_EQ(hit->info.arguments.back()->get().name, "target");
    EXPECT_EQ(hit->info.arguments.back()->get().hint_string, "Texture");
    ASSERT_EQ(hit->info.default_arguments.size(), 1);
    EXPECT_EQ(hit->info.default_arguments[0], Variant(5));

    // The tool class derives from Player: lookups reach Player's members through the chain.
    NativeClassDesc *editor = find("Editor");
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->is_tool);
    EXPECT_EQ(editor->base_desc, player);
    // The native base is the first name up the chain that is not a registered class: Editor leads
    // to Player, and Player to Node.
    EXPECT_EQ(editor->native_base, StringName("Node"));
    // These compare pointers, so the lookup has to return Player's own descriptors. The empty
    // method map below confirms that Editor holds no copy.
    EXPECT_EQ(editor->find_method("jump"), jump);
    EXPECT_EQ(editor->find_property("health"), health);
    EXPECT_EQ(editor->find_signal("hit"), hit);
    EXPECT_EQ(editor->methods.size(), 0);
}

// The argument count is raised to at least 0, and the default count is then held between 0 and
// that result. For {2, 5} this gives 2 defaults, for {2, -3} none, and for {-1, 1} no arguments
// and so no defaults either.
TEST_F(NativeScriptRegistrationTest, DefaultCountIsClampedToTheArguments) {
    vexel_nativescript_register_class(handle, "Player", "Node", create, destroy);
    SignalArguments arguments;
    const struct {
        int count, default_count, defaults;
    } cases[] = {{2, 5, 2}, {2, -3, 0}, {1, 2, 1}, {0, 2, 0}, {-1, 1, 0}};
    for (const auto &c : cases) {
        // The same signal name is used for each case, so every pass also checks that a new
        // registration replaces the former one instead of adding to its arguments.
        register_signal("Player", "changed", c.count, c.default_count, arguments);
        const NativeSignalDesc *changed = find("Player")->find_signal("changed");
        ASSERT_NE(changed, nullptr);
        EXPECT_EQ(changed->info.arguments.size(), MAX(c.count, 0)) << c.count << " " << c.default_count;
        EXPECT_EQ(changed->info.default_arguments.size(), c.defaults) << c.count << " " << c.default_count;
    }
    // The last case had a count of -1, so the signal still exists but ends with an empty argument
    // list.
    EXPECT_EQ(find("Player")->find_signal("changed")->info.arguments.size(), 0);
}

// A method, a property and a signal sent to an unknown class must each produce one report and
// leave nothing behind for a later registration of that class.
TEST_F(NativeScriptRegistrationTest, MembersOfAMissingClassAreRefused) {
    PropertyAttributes attributes(Variant::INT, 0, "", 0);
    SignalArguments arguments;
    ReportCounter reports;
    vexel_nativescript_register_method(handle, "Ghost", "walk", {}, method("walk"));
    vexel_nativescript_register_property(handle, "Ghost", "speed", &attributes.raw, {}, {});
    register_signal("Ghost", "seen", 0, 0, arguments);
    // Asserted rather than expected, because the loop and the checks below index the first three
    // reports.
    ASSERT_EQ(reports.count(), 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(reports.error(i), "Condition \"!E\" is true.");
    }
    EXPECT_EQ(reports.reports()[0].message, "Attempted to register method on non-existent class.");
    EXPECT_EQ(reports.reports()[0].function, "vexel_nativescript_register_method");
    EXPECT_EQ(reports.reports()[0].file, "modules/vxnative/nativescript/vexel_nativescript.cpp");
    EXPECT_EQ(reports.reports()[1].function, "vexel_nativescript_register_property");

    // Registering the class afterwards does not bring them back.
    vexel_nativescript_register_class(handle, "Ghost", "Node", create, destroy);
    EXPECT_EQ(find("Ghost")->methods.size(), 0);
    EXPECT_EQ(find("Ghost")->properties.size(), 0);
    EXPECT_EQ(find("Ghost")->signals.size(), 0);
}

// Registers a method, a property and finally the class a second time, and checks what each keeps.
// Everything is set to a recognisable value first, so that a reset can be told from a value that
// was never there.
TEST_F(NativeScriptRegistrationTest, RegisteringAgainReplacesInPlace) {
    vexel_nativescript_register_class(handle, "Base", "Node", create, destroy);
    vexel_nativescript_register_class(handle, "Player", "Base", create, destroy);
    // This pointer is used through the whole test, across the second registration of the class. It
    // stays usable only because the descriptor is updated in place and not replaced by a new one.
    NativeClassDesc *base = find("Base");
    vexel_nativescript_register_method(handle, "Base", "walk", {VEXEL_METHOD_RPC_MODE_REMOTE}, method("first"));
    vexel_method_arg argument = {};
    CString argument_name("speed");
    argument.name = argument_name.raw;
    argument.type = Variant::REAL;
    vexel_nativescript_set_method_argument_information(handle, "Base", "walk", 1, &argument);
    CString text("Walks.");
    vexel_nativescript_set_method_documentation(handle, "Base", "walk", text.raw);
    PropertyAttributes attributes(Variant::INT, 0, "", 1);
    vexel_nativescript_register_property(handle, "Base", "a", &attributes.raw, {}, {});
    vexel_nativescript_register_property(handle, "Base", "b", &attributes.raw, {}, {});
    vexel_nativescript_set_property_documentation(handle, "Base", "a", text.raw);
    SignalArguments arguments;
    register_signal("Base", "moved", 0, 0, arguments);
    // Only the address matters. It is a non-null value that the second class registration must
    // clear.
    int tag = 0;
    vexel_nativescript_set_type_tag(handle, "Base", &tag);

    // A method registered twice: the second record wins, argument descriptions and documentation go.
    vexel_nativescript_register_method(handle, "Base", "walk", {VEXEL_METHOD_RPC_MODE_MASTER}, method("second"));
    // Looked up after the second registration, so the checks read the record that is in force now.
    const NativeMethodDesc *walk = base->find_method("walk");
    EXPECT_EQ(walk->callback.data, (void *)"second");
    EXPECT_EQ(walk->rpc_mode, VEXEL_METHOD_RPC_MODE_MASTER);
    EXPECT_EQ(walk->info.arguments.size(), 0);
    EXPECT_EQ(walk->documentation, "");

    // A property registered twice keeps its place and loses its documentation.
    PropertyAttributes again(Variant::STRING, 0, "", "x");
    vexel_nativescript_register_property(handle, "Base", "a", &again.raw, {}, {});
    // The size stays 2 and "a" stays at index 0, ahead of "b", although "a" was registered last.
    // Only its contents have changed, from INT to STRING.
    ASSERT_EQ(base->properties.size(), 2);
    EXPECT_EQ(base->properties.get_name(0), StringName("a"));
    EXPECT_EQ(base->properties.get(0).info.type, Variant::STRING);
    EXPECT_EQ(base->properties.get(0).documentation, "");

    // The class registered twice: the same descriptor, properties kept, methods and signals gone.
    vexel_nativescript_register_tool_class(handle, "Base", "Object", create, destroy);
    EXPECT_EQ(find("Base"), base);
    // Player was linked to Base before the second registration, and its link still holds because
    // the descriptor's address did not change.
    EXPECT_EQ(find("Player")->base_desc, base);
    EXPECT_EQ(base->properties.size(), 2);
    EXPECT_EQ(base->methods.size(), 0);
    EXPECT_EQ(base->signals.size(), 0);
    EXPECT_EQ(base->type_tag, nullptr);
    EXPECT_TRUE(base->is_tool);
    EXPECT_EQ(base->native_base, StringName("Object"));
}

// Starts from the chain C, B, A, Node. A base that leads back to the class itself must be refused,
// since a lookup that walks the chain would otherwise never reach its end.
TEST_F(NativeScriptRegistrationTest, BasesThatCloseALoopAreRefused) {
    vexel_nativescript_register_class(handle, "A", "Node", create, destroy);
    vexel_nativescript_register_class(handle, "B", "A", create, destroy);
    vexel_nativescript_register_class(handle, "C", "B", create, destroy);
    vexel_nativescript_register_method(handle, "A", "kept", {}, method("kept"));

    ReportCounter reports;
    // The three refused shapes are a class based on itself, then A on C, which would close A, C,
    // B, A, and then B on C, which would close B, C, B.
    vexel_nativescript_register_class(handle, "A", "A", create, destroy);
    vexel_nativescript_register_class(handle, "A", "C", create, destroy);
    vexel_nativescript_register_class(handle, "B", "C", create, destroy);
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.reports()[0].message, "Attempted to register a class with itself or a subclass as base.");
    EXPECT_EQ(find("A")->base_desc, nullptr);
    // An accepted second registration would have cleared A's methods, so finding "kept" shows that
    // the refusal came before anything was changed.
    EXPECT_NE(find("A")->find_method("kept"), nullptr);
    EXPECT_EQ(find("B")->base_desc, find("A"));
    // C has no methods of its own, so this lookup passes through B to A and shows that the whole
    // chain is intact.
    EXPECT_NE(find("C")->find_method("kept"), nullptr);

    // Re-basing onto an unrelated class is fine; a derived class registered before its base is not
    // linked to it.
    vexel_nativescript_register_class(handle, "Early", "Late", create, destroy);
    vexel_nativescript_register_class(handle, "Late", "Node2D", create, destroy);
    vexel_nativescript_register_class(handle, "B", "Late", create, destroy);
    // The count is still the three earlier refusals, so neither the missing base of Early nor the
    // new base of B was reported.
    EXPECT_EQ(reports.count(), 3);
    EXPECT_EQ(find("B")->base_desc, find("Late"));
    EXPECT_EQ(find("B")->native_base, StringName("Node2D"));
    EXPECT_EQ(find("Early")->base_desc, nullptr);
    // Late was unknown when Early was registered, so its name was taken as the native base.
    // Registering Late afterwards does not update that.
    EXPECT_EQ(find("Early")->native_base, StringName("Late"));
}

// Argument information can only be attached to a method that is already registered. It then
// replaces the argument list and leaves the method's name and callback alone.
TEST_F(NativeScriptRegistrationTest, ArgumentInformation) {
    vexel_nativescript_register_class(handle, "Player", "Node", create, destroy);
    vexel_method_arg arguments[2] = {};
    CString first("texture"), hint("Texture"), second("count");
    arguments[0].name = first.raw;
    arguments[0].type = Variant::OBJECT;
    arguments[0].hint = PROPERTY_HINT_RESOURCE_TYPE;
    arguments[0].hint_string = hint.raw;
    arguments[1].name = second.raw;
    arguments[1].type = Variant::INT;
    // Both arguments share the bytes of one string, which the hint holder alone destroys. The
    // second is an INT without the resource-type hint, so the same text must not become a class
    // name there.
    arguments[1].hint_string = hint.raw;
    {
        ReportCounter reports;
        // Player exists at this point but "load" does not, while the next call fails earlier, at
        // the class. The two reports therefore carry different messages.
        vexel_nativescript_set_method_argument_information(handle, "Player", "load", 2, arguments);
        vexel_nativescript_set_method_argument_information(handle, "Ghost", "load", 2, arguments);
        ASSERT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.error(0), "Condition \"!method\" is true.");
        EXPECT_EQ(reports.reports()[0].message, "Attempted to add argument information to non-existent method.");
        EXPECT_EQ(reports.reports()[1].message,
                  "Attempted to add argument information for a method on a non-existent class.");
    }
    vexel_nativescript_register_method(handle, "Player", "load", {}, method("load"));
    vexel_nativescript_set_method_argument_information(handle, "Player", "load", 2, arguments);
    const NativeMethodDesc *load = find("Player")->find_method("load");
    ASSERT_EQ(load->info.arguments.size(), 2);
    const PropertyInfo &texture = load->info.arguments.front()->get();
    EXPECT_EQ(texture.name, "texture");
    EXPECT_EQ(texture.class_name, StringName("Texture")); // the resource-type rule applies here
    // The record never sets a usage, so this value is supplied by the function that reads it.
    EXPECT_EQ(texture.usage, 7u);
    EXPECT_EQ(load->info.arguments.back()->get().class_name, StringName());
    EXPECT_EQ(load->info.name, "load");
    EXPECT_EQ(load->callback.data, (void *)"load");

    // A negative count with a null pointer is taken as no arguments. It empties the list that held
    // two, and the descriptor fetched before the call shows the change because it is modified in
    // place.
    vexel_nativescript_set_method_argument_information(handle, "Player", "load", -1, nullptr);
    EXPECT_EQ(load->info.arguments.size(), 0);
}

// Documents one item of each kind, then sends the same setters a missing class and, where there is
// a member, a missing member.
TEST_F(NativeScriptRegistrationTest, DocumentationAndItsRefusals) {
    vexel_nativescript_register_class(handle, "Player", "Node", create, destroy);
    vexel_nativescript_register_method(handle, "Player", "jump", {}, method("jump"));
    PropertyAttributes attributes(Variant::INT, 0, "", 0);
    vexel_nativescript_register_property(handle, "Player", "health", &attributes.raw, {}, {});
    SignalArguments arguments;
    register_signal("Player", "hit", 0, 0, arguments);

    // The same string is passed to all the setters below and destroyed once by its holder, so each
    // descriptor must keep a copy of its own.
    CString text("Documented.");
    vexel_nativescript_set_class_documentation(handle, "Player", text.raw);
    vexel_nativescript_set_method_documentation(handle, "Player", "jump", text.raw);
    vexel_nativescript_set_property_documentation(handle, "Player", "health", text.raw);
    vexel_nativescript_set_signal_documentation(handle, "Player", "hit", text.raw);
    NativeClassDesc *player = find("Player");
    EXPECT_EQ(player->documentation, "Documented.");
    EXPECT_EQ(player->find_method("jump")->documentation, "Documented.");
    EXPECT_EQ(player->find_property("health")->documentation, "Documented.");
    EXPECT_EQ(player->find_signal("hit")->documentation, "Documented.");

    // Counting starts only after the successful calls, so report 0 belongs to the first refused
    // one.
    ReportCounter reports;
    vexel_nativescript_set_class_documentation(handle, "Ghost", text.raw);
    vexel_nativescript_set_method_documentation(handle, "Ghost", "jump", text.raw);
    vexel_nativescript_set_method_documentation(handle, "Player", "fly", text.raw);
    vexel_nativescript_set_property_documentation(handle, "Ghost", "health", text.raw);
    vexel_nativescript_set_property_documentation(handle, "Player", "mana", text.raw);
    vexel_nativescript_set_signal_documentation(handle, "Ghost", "hit", text.raw);
    vexel_nativescript_set_signal_documentation(handle, "Player", "missed", text.raw);
    vexel_nativescript_set_type_tag(handle, "Ghost", &text);
    // The rows follow the order of the eight calls above. The error texts quote the failed
    // conditions, including the variable names used in the implementation, so renaming one of
    // those variables breaks this test.
    const struct {
        const char *error, *message;
    } expected[] = {
        {"Condition \"!E\" is true.", "Attempted to add documentation to a non-existent class."},
        {"Condition \"!E\" is true.", "Attempted to add documentation to a method on a non-existent class."},
        {"Condition \"!method\" is true.", "Attempted to add documentation to non-existent method."},
        {"Condition \"!E\" is true.", "Attempted to add documentation to a property on a non-existent class."},
        {"Condition \"!property\" is true.", "Attempted to add documentation to non-existent property."},
        {"Condition \"!E\" is true.", "Attempted to add documentation to a signal on a non-existent class."},
        {"Condition \"!signal\" is true.", "Attempted to add documentation to non-existent signal."},
        {"Condition \"!E\" is true.", "Attempted to set type tag on a non-existent class."},
    };
    ASSERT_EQ(reports.count(), 8);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(reports.error(i), expected[i].error) << i;
        EXPECT_EQ(reports.reports()[i].message, expected[i].message) << i;
    }
    // The tag meant for Ghost must not have ended up on the class that does exist.
    EXPECT_EQ(player->type_tag, nullptr);
}

// Covers tags set on a class, global tags kept per index and type name, and the numbering of
// binding slots.
TEST_F(NativeScriptRegistrationTest, TypeTagsAndBindingSlots) {
    vexel_nativescript_register_class(handle, "Player", "Node", create, destroy);
    int tag = 0;
    vexel_nativescript_set_type_tag(handle, "Player", &tag);
    EXPECT_EQ(find("Player")->type_tag, &tag);

    EXPECT_EQ(vexel_nativescript_get_global_type_tag(2, "Node"), nullptr);
    vexel_nativescript_set_global_type_tag(2, "Node", &tag);
    EXPECT_EQ(vexel_nativescript_get_global_type_tag(2, "Node"), &tag);
    // The same index with another type name finds nothing, so setting a tag for Node does not
    // spread to Object.
    EXPECT_EQ(vexel_nativescript_get_global_type_tag(2, "Object"), nullptr);

    const vexel_instance_binding_functions functions = {};
    EXPECT_EQ(vexel_nativescript_register_instance_binding_data_functions(functions), 0);
    EXPECT_EQ(vexel_nativescript_register_instance_binding_data_functions(functions), 1);
    EXPECT_EQ(vexel_nativescript_register_instance_binding_data_functions(functions), 2);
    // Slots 0, 1 and 2 are taken here. Once 1 is freed, the next registration must return 1 again
    // and not go on to 3.
    vexel_nativescript_unregister_instance_binding_data_functions(1);
    EXPECT_EQ(vexel_nativescript_register_instance_binding_data_functions(functions), 1);
}

} // namespace
