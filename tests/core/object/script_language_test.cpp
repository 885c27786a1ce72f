/*
 * Checks how an attached script takes part in an object's calls, properties, notifications and
 * signals, and how the language registry and the debugger's breakpoint table keep their state.
 * Fake scripts and a plain class write what they do to one shared journal, which the tests compare
 * with an expected order, so it has to be cleared after any set-up that may write to it. The
 * registry is global and holds plain pointers to languages that live inside a test, so a test that
 * registers one must remove it before that language goes. Objects are freed by hand, while scripts
 * live as long as a Ref holds them.
 */
#include "core/object/script_language.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/test_utils/report_counter.h"

namespace {

// What the fake scripts and the class below did, in order.
std::vector<std::string> journal;

class FakeScript;

// Runs a FakeScript: one method "speak" (shadowing the class's), one property "mood" (shadowing
// the class's), and the signal "scripted" declared by the script.
class FakeInstance : public ScriptInstance {
public:
    Ref<Script> script;
    Object *owner = nullptr;
    String mood = "calm";
    // Counts across all instances and tests, so a test takes its value beforehand and compares
    // with that plus one, not with a fixed number.
    static inline int destroyed = 0;

    // False means that the name is not the script's. A "mood" is kept here alone and the owner's
    // field of the same name is not touched.
    bool set(const StringName &p_name, const Variant &p_value) override {
        if (p_name != StringName("mood")) {
            return false;
        }
        mood = p_value;
        return true;
    }
    // On false, r_ret is left as it came.
    bool get(const StringName &p_name, Variant &r_ret) const override {
        if (p_name != StringName("mood")) {
            return false;
        }
        r_ret = mood;
        return true;
    }
    // The object lists this entry under its own "Script Variables" heading, which does not come
    // from here.
    void get_property_list(List<PropertyInfo> *p_properties) const override {
        p_properties->push_back(PropertyInfo(Variant::STRING, "mood"));
    }
    void get_method_list(List<MethodInfo> *p_list) const override { p_list->push_back(MethodInfo("speak")); }
    bool has_method(const StringName &p_method) const override { return p_method == StringName("speak"); }
    // The two errors differ in effect: an unknown method lets the class answer, as "get_class"
    // shows, while a wrong argument count ends the whole call. With "speak" and one argument the
    // result is CALL_ERROR_TOO_MANY_ARGUMENTS.
    Variant call(const StringName &p_method, const Variant **p_args, int p_argcount,
                 Variant::CallError &r_error) override {
        (void)p_args;
        if (p_method != StringName("speak")) {
            r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
            return Variant();
        }
        if (p_argcount > 0) {
            r_error.error = Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS;
            r_error.argument = 0;
            return Variant();
        }
        // Written only after both checks have passed, so a refused call leaves the journal empty.
        journal.push_back("script:speak");
        r_error.error = Variant::CallError::CALL_OK;
        return "from script";
    }
    // The "script:" prefix against Actor's "class:" is what lets one journal show who was told
    // first: notification 7 gives "class:7", then "script:7".
    void notification(int p_notification) override { journal.push_back("script:" + std::to_string(p_notification)); }
    // Writes through r_valid without testing it, so the caller has to pass a real pointer. True
    // makes this text stand for the whole object.
    String to_string(bool *r_valid) override {
        *r_valid = true;
        return "<fake>";
    }
    Ref<Script> get_script() const override { return script; }
    // The fakes belong to no language, so the tests that attach scripts work without registering
    // one.
    ScriptLanguage *get_language() override { return nullptr; }
    ~FakeInstance() override { destroyed++; }
};

// A script whose behaviour the tests steer through two public flags. Each attachment creates a
// separate FakeInstance, and that instance holds a reference back to the script.
class FakeScript : public Script {
    VXCLASS(FakeScript, Script);

public:
    // When false, attaching still sets the object's script but leaves it without an instance.
    bool instantiable = true;
    // When false, the method list is empty, which tests that the bound listing then returns an
    // array of size 0.
    bool with_methods = true;

    bool can_instance() const override { return instantiable; }
    Ref<Script> get_base_script() const override { return Ref<Script>(); }
    StringName get_instance_base_type() const override { return "Object"; }
    // The instance's Ref adds one reference of its own, which is why an attached script held by a
    // test counts 3. The object that receives the instance destroys it when the script is
    // detached.
    ScriptInstance *instance_create(Object *p_this) override {
        FakeInstance *instance = memnew(FakeInstance);
        instance->script = Ref<Script>(this);
        instance->owner = p_this;
        return instance;
    }
    // The instance is tested first because an object can hold this script and yet run no instance
    // of it; the answer is then false. The second half tells this script from another one that the
    // object may be running.
    bool instance_has(const Object *p_this) const override {
        return p_this->get_script_instance() != nullptr && p_this->get("script").operator Object *() == this;
    }
    bool has_source_code() const override { return false; }
    String get_source_code() const override { return "source"; }
    void set_source_code(const String &p_code) override { (void)p_code; }
    Error reload(bool p_keep_state) override {
        (void)p_keep_state;
        return OK;
    }
    bool is_tool() const override { return false; }
    ScriptLanguage *get_language() const override { return nullptr; }
    // Has to agree with get_script_signal_list, since the signal test both connects to "scripted"
    // and looks for it in the object's list.
    bool has_script_signal(const StringName &p_signal) const override { return p_signal == StringName("scripted"); }
    void get_script_signal_list(List<MethodInfo> *r_signals) const override {
        r_signals->push_back(MethodInfo("scripted"));
    }
    // For another name r_value stays as it was, and the bound form of this method then returns a
    // NIL value.
    bool get_property_default_value(const StringName &p_property, Variant &r_value) const override {
        if (p_property != StringName("mood")) {
            return false;
        }
        r_value = "calm";
        return true;
    }
    void get_script_method_list(List<MethodInfo> *p_list) const override {
        if (with_methods) {
            p_list->push_back(MethodInfo("speak"));
        }
    }
    void get_script_property_list(List<PropertyInfo> *p_list) const override {
        p_list->push_back(PropertyInfo(Variant::STRING, "mood"));
    }
};

// The class the scripts run on: a bound "speak", a "mood" property and a notification handler.
class Actor : public Object {
    VXCLASS(Actor, Object);

    // Differs from the instance's "calm" and from the "happy" a test sets, so a value read back
    // tells which side it came from.
    String mood = "class";
    void speak() { journal.push_back("class:speak"); }
    void set_mood(const String &p_mood) { mood = p_mood; }
    String get_mood() const { return mood; }
    // Bound below so that "script_changed" can be connected to it by name; one journal entry
    // stands for one emission.
    void note_script_change() { journal.push_back("script_changed"); }

protected:
    // Records whatever number arrives, so a notification sent while an actor is being set up would
    // land in the journal too.
    void _notification(int p_what) { journal.push_back("class:" + std::to_string(p_what)); }
    // The property refers to its setter and getter by name, so both are bound before it is added.
    static void _bind_methods() {
        ClassDB::bind_method("speak", &Actor::speak);
        ClassDB::bind_method("set_mood", &Actor::set_mood);
        ClassDB::bind_method("get_mood", &Actor::get_mood);
        ClassDB::bind_method("note_script_change", &Actor::note_script_change);
        ClassDB::add_property("Actor", PropertyInfo(Variant::STRING, "mood"), "set_mood", "get_mood");
    }

public:
    // Reads the field directly, bypassing the script that shadows it in get("mood").
    String class_mood() const { return mood; }
};

// Has nothing but a name, from which tests read the registry's order. Removal goes by pointer, so
// several languages may share one name.
class FakeLanguage : public ScriptLanguage {
public:
    String name;
    explicit FakeLanguage(const char *p_name) : name(p_name) {}
    String get_name() const override { return name; }
};

class ScriptLanguageTest : public testing::Test {
protected:
    // Runs once, before the first test of the suite, because calls and connections by name depend
    // on the bindings that registration sets up.
    static void SetUpTestSuite() {
        ClassDB::register_class<FakeScript>();
        ClassDB::register_class<Actor>();
    }
    void SetUp() override { journal.clear(); }

    // An actor running a fresh script; the caller frees the actor.
    Actor *scripted_actor() {
        Actor *actor = memnew(Actor);
        Ref<FakeScript> script;
        script.instance();
        // The local Ref ends with this method; from then on the references held by the actor and
        // its instance keep the script alive.
        actor->set_script(Variant(script.ptr()));
        // Drops what making the actor and attaching the script wrote, "script_changed" or
        // notifications, so that a test sees only its own steps.
        journal.clear();
        return actor;
    }
};

// -- The script instance comes first ----------------------------------------------------------------

TEST_F(ScriptLanguageTest, ScriptMethodsShadowBoundOnes) {
    Actor *actor = scripted_actor();
    Variant::CallError error;
    EXPECT_EQ(String(actor->call("speak", nullptr, 0, error)), "from script");
    EXPECT_EQ(journal, (std::vector<std::string>{"script:speak"}));

    // An argument error ends the call at the script: the class's method is not tried.
    journal.clear();
    const Variant extra = 1;
    const Variant *args[] = {&extra};
    actor->call("speak", args, 1, error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS);
    EXPECT_TRUE(journal.empty());

    journal.clear();
    // Where call stops at the script's version, the multilevel forms run both: this one the
    // script's first, the reversed one the class's first.
    actor->call_multilevel("speak", nullptr, 0);
    EXPECT_EQ(journal, (std::vector<std::string>{"script:speak", "class:speak"}));
    journal.clear();
    actor->call_multilevel_reversed("speak", nullptr, 0);
    EXPECT_EQ(journal, (std::vector<std::string>{"class:speak", "script:speak"}));

    // Methods the script lacks go to the class.
    EXPECT_EQ(String(actor->call("get_class", nullptr, 0, error)), "Actor");
    EXPECT_TRUE(actor->has_method("speak"));
    EXPECT_EQ(actor->to_string(), "<fake>");
    memdelete(actor);
}

TEST_F(ScriptLanguageTest, ScriptPropertiesShadowClassOnes) {
    Actor *actor = scripted_actor();
    bool valid = false;
    actor->set("mood", "happy", &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(String(actor->get("mood")), "happy");
    // The script accepted the value, so the class's setter never ran and its field keeps the
    // initial text.
    EXPECT_EQ(actor->class_mood(), "class");

    List<PropertyInfo> list;
    actor->get_property_list(&list);
    // The script's properties form a block led by a category entry. By default the block closes
    // the list, so it is read from the back: "mood", then its heading.
    EXPECT_EQ(list.back()->get().name, "mood");
    EXPECT_EQ(list.back()->prev()->get().name, "Script Variables");
    EXPECT_EQ(list.back()->prev()->get().usage, (uint32_t)PROPERTY_USAGE_CATEGORY);
    list.clear();
    // With true the script's block opens the list instead, and the heading still comes before its
    // properties.
    actor->get_property_list(&list, true);
    EXPECT_EQ(list.front()->get().name, "Script Variables");
    EXPECT_EQ(list.front()->next()->get().name, "mood");
    memdelete(actor);
}

TEST_F(ScriptLanguageTest, NotificationsReachTheClassFirstThenTheScript) {
    Actor *actor = scripted_actor();
    actor->notification(7);
    // Passing true here does not change the order between the two: the class still hears of it
    // before the script.
    actor->notification(8, true);
    EXPECT_EQ(journal, (std::vector<std::string>{"class:7", "script:7", "class:8", "script:8"}));
    memdelete(actor);
}

TEST_F(ScriptLanguageTest, AttachingAndDetachingScripts) {
    Actor *actor = memnew(Actor);
    ASSERT_EQ(actor->connect("script_changed", actor, "note_script_change"), OK);
    // Cleared after connecting, so that the entries counted below come from changes of script
    // alone.
    journal.clear();
    Ref<FakeScript> script;
    script.instance();
    const int destroyed = FakeInstance::destroyed;

    actor->set_script(Variant(script.ptr()));
    EXPECT_NE(actor->get_script_instance(), nullptr);
    EXPECT_EQ(script->get_reference_count(), 3); // ours, the actor's and its instance's
    EXPECT_TRUE(script->instance_has(actor));
    actor->set_script(Variant(script.ptr())); // already attached: nothing
    EXPECT_EQ(journal, (std::vector<std::string>{"script_changed"}));

    // Setting the "script" property to an empty value detaches. The instance goes with its
    // reference and the actor drops its own, taking the count from 3 to 1, and the signal is
    // emitted a second time.
    actor->set("script", Variant());
    EXPECT_EQ(actor->get_script_instance(), nullptr);
    EXPECT_EQ(FakeInstance::destroyed, destroyed + 1);
    EXPECT_EQ(script->get_reference_count(), 1);
    EXPECT_EQ(journal, (std::vector<std::string>{"script_changed", "script_changed"}));

    // A script that cannot be instanced is attached without an instance.
    script->instantiable = false;
    actor->set_script(Variant(script.ptr()));
    EXPECT_EQ(actor->get_script_instance(), nullptr);
    EXPECT_EQ(actor->get("script").operator Object *(), script.ptr());

    // An instance set directly brings its script along, and no signal.
    journal.clear();
    FakeInstance *instance = memnew(FakeInstance);
    Ref<FakeScript> other;
    other.instance();
    // Must be filled in before the instance is handed over, because the actor reports the script
    // that its instance carries.
    instance->script = Ref<Script>(other.ptr());
    actor->set_script_instance(instance);
    EXPECT_EQ(actor->get_script().operator Object *(), other.ptr());
    EXPECT_TRUE(journal.empty());
    // Taking the instance away also leaves the actor without a script, so get_script gives NIL.
    actor->set_script_instance(nullptr);
    EXPECT_EQ(actor->get_script().get_type(), Variant::NIL);
    memdelete(actor);
}

TEST_F(ScriptLanguageTest, ScriptSignalsAreDeclaredSignals) {
    Actor *actor = scripted_actor();
    // The target has no script, so its "speak" is the bound one and the journal shows
    // "class:speak" although the sender runs a script.
    Actor *target = memnew(Actor);
    // Making the target may have written to the journal after scripted_actor cleared it.
    journal.clear();
    EXPECT_TRUE(actor->has_signal("scripted"));
    EXPECT_EQ(actor->connect("scripted", target, "speak"), OK);
    EXPECT_EQ(actor->emit_signal("scripted"), OK);
    EXPECT_EQ(journal, (std::vector<std::string>{"class:speak"}));
    actor->disconnect("scripted", target, "speak");
    EXPECT_EQ(actor->emit_signal("scripted"), OK); // the entry of a script signal stays

    List<MethodInfo> signals;
    actor->get_signal_list(&signals);
    // At least two, as other signals may follow. This has to stop the test on failure, because the
    // next lines follow the first two elements without checking them.
    ASSERT_GE(signals.size(), 2);
    EXPECT_EQ(signals.front()->get().name, "scripted");
    EXPECT_EQ(signals.front()->next()->get().name, "script_changed");
    memdelete(actor);
    memdelete(target);
}

// -- Script's bindings --------------------------------------------------------------------------------

TEST_F(ScriptLanguageTest, ScriptListingsAsArrays) {
    Ref<FakeScript> script;
    script.instance();
    const Array methods = script->call("get_script_method_list");
    ASSERT_EQ(methods.size(), 1);
    // Each method arrives as a dictionary, and its keys are compared by position, so their order
    // is checked as well as their names.
    const Array keys = Dictionary(methods[0]).keys();
    const char *expected[] = {"name", "args", "default_args", "flags", "id", "return"};
    ASSERT_EQ(keys.size(), 6);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(String(keys[i]), expected[i]);
    }
    script->with_methods = false;
    EXPECT_EQ(Array(script->call("get_script_method_list")).size(), 0);

    EXPECT_EQ(Array(script->call("get_script_signal_list")).size(), 1);
    EXPECT_EQ(String(script->call("get_property_default_value", "mood")), "calm");
    EXPECT_EQ(script->call("get_property_default_value", "none").get_type(), Variant::NIL);
    EXPECT_EQ(String(script->get("source_code")), "source");

    // A script lists no "script" of its own; "source_code" is neither stored nor shown.
    List<PropertyInfo> list;
    script->get_property_list(&list);
    bool found_source = false;
    for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        EXPECT_NE(E->get().name, "script");
        if (E->get().name == "source_code") {
            found_source = true;
            EXPECT_EQ(E->get().usage, 0u);
        }
    }
    EXPECT_TRUE(found_source);
}

// -- ScriptRegistry ---------------------------------------------------------------------------------

TEST_F(ScriptLanguageTest, LanguagesKeepRegistrationOrderUntilOneLeaves) {
    FakeLanguage first("first"), second("second"), third("third");
    struct Case {
        ScriptLanguage *removed;
        std::vector<std::string> left;
    };
    // The last language fills the gap. Removing first from {first, second, third} moves third to
    // index 0 and gives {third, second}; removing third, already last, merely shortens the list.
    const Case cases[] = {{&first, {"third", "second"}}, {&third, {"first", "second"}}};
    for (const Case &c : cases) {
        ScriptRegistry::register_language(&first);
        ScriptRegistry::register_language(&second);
        ScriptRegistry::register_language(&third);
        ScriptRegistry::remove_language(c.removed);
        std::vector<std::string> left;
        for (int i = 0; i < ScriptRegistry::get_language_count(); i++) {
            left.push_back(ScriptRegistry::get_language(i)->get_name().utf8().get_data());
        }
        EXPECT_EQ(left, c.left);
        // Index 0 is occupied as long as any language is left, so removing it repeatedly empties
        // the registry for the next case.
        while (ScriptRegistry::get_language_count() > 0) {
            ScriptRegistry::remove_language(ScriptRegistry::get_language(0));
        }
    }
    ScriptRegistry::remove_language(&first); // not registered: nothing

    std::vector<FakeLanguage *> many;
    // The registry is empty at this point, so exactly MAX_LANGUAGES fit and the next registration
    // is the first to be refused.
    for (int i = 0; i < ScriptRegistry::MAX_LANGUAGES; i++) {
        many.push_back(new FakeLanguage("l"));
        ScriptRegistry::register_language(many.back());
    }
    // Created after the registry is filled, so the single report counted belongs to the refused
    // language.
    ReportCounter reports;
    ScriptRegistry::register_language(&first);
    EXPECT_EQ(ScriptRegistry::get_language_count(), (int)ScriptRegistry::MAX_LANGUAGES);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"_language_count >= MAX_LANGUAGES\" is true.");
    for (FakeLanguage *language : many) {
        // Removed before it is deleted, or the registry would keep a pointer to freed memory.
        ScriptRegistry::remove_language(language);
        delete language;
    }
    EXPECT_EQ(ScriptRegistry::get_language_count(), 0);
}

// Makes binding data for every object that asks (one int each, kept here) and records what it is
// asked to free.
class BindingLanguage : public FakeLanguage {
public:
    // Each int is allocated separately, so pointers already given out stay valid when the vector
    // grows.
    std::vector<std::unique_ptr<int>> made;
    std::vector<void *> freed;
    using FakeLanguage::FakeLanguage;
    void *alloc_instance_binding_data(Object *) override {
        // The value is the number made before this one: 0 for the first, 1 for the second.
        made.push_back(std::make_unique<int>(int(made.size())));
        return made.back().get();
    }
    // Only notes the pointer; the memory stays with made until the language is destroyed, so the
    // test can go on comparing addresses.
    void free_instance_binding_data(void *p_data) override { freed.push_back(p_data); }
};

// Objects keep binding data by language index, and the last language takes a leaving one's index:
// the data must follow the languages, each freed once by the language that made it.
TEST_F(ScriptLanguageTest, BindingDataFollowsItsLanguageWhenAnotherLeaves) {
    struct Case {
        const char *leaving;
        bool finished; // languages finished (shut-down): nobody is called to free
    };
    // When first leaves, second moves from index 1 to 0 and its data has to move along; when
    // second leaves, nothing moves. The last case repeats the move with freeing switched off.
    const Case cases[] = {{"first", false}, {"second", false}, {"first", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.leaving) + (c.finished ? " finished" : ""));
        // Made afresh for every case, so the counts in made and freed start at zero.
        BindingLanguage first("first"), second("second"), newcomer("newcomer");
        BindingLanguage &leaving = std::string(c.leaving) == "first" ? first : second;
        BindingLanguage &staying = &leaving == &first ? second : first;
        ScriptRegistry::register_language(&first);
        ScriptRegistry::register_language(&second);
        Object *object = memnew(Object);
        // The first request for an index makes the data through the language registered there;
        // later requests return the same pointer.
        void *const first_data = object->get_script_instance_binding(0);
        void *const second_data = object->get_script_instance_binding(1);
        void *const leaving_data = &leaving == &first ? first_data : second_data;
        void *const staying_data = &staying == &first ? first_data : second_data;

        // Set around the removal only. It has to be false again before the object is freed, since
        // the languages that remain are then expected to get their data back.
        ScriptRegistry::set_languages_finished(c.finished);
        ScriptRegistry::remove_language(&leaving);
        ScriptRegistry::set_languages_finished(false);
        // Whichever language leaves, the other ends up at index 0.
        ASSERT_EQ(ScriptRegistry::get_language(0), &staying);
        EXPECT_EQ(object->get_script_instance_binding(0), staying_data);
        EXPECT_EQ(staying.made.size(), 1u); // its data was found, not made again
        EXPECT_EQ(leaving.freed, c.finished ? std::vector<void *>{} : std::vector<void *>{leaving_data});
        // The vacated index has to be empty, or the newcomer would be given data that another
        // language made.
        EXPECT_FALSE(object->has_script_instance_binding(1));

        // A language registered at the freed index makes its own data.
        ScriptRegistry::register_language(&newcomer);
        void *const newcomer_data = object->get_script_instance_binding(1);
        EXPECT_EQ(newcomer.made.size(), 1u);
        // A reliable comparison, because the leaving language still holds its allocation and the
        // address cannot have been used again.
        EXPECT_NE(newcomer_data, leaving_data);

        // Freed while both languages are still registered, so each is handed its own data once.
        // The leaving one gets nothing more: its count stays 1, or 0 if it left while finished was
        // set.
        memdelete(object);
        EXPECT_EQ(staying.freed, std::vector<void *>{staying_data});
        EXPECT_EQ(newcomer.freed, std::vector<void *>{newcomer_data});
        EXPECT_EQ(leaving.freed.size(), c.finished ? 0u : 1u);
        ScriptRegistry::remove_language(&newcomer);
        ScriptRegistry::remove_language(&staying);
    }
}

TEST_F(ScriptLanguageTest, GlobalClassesLeadToTheirNativeBase) {
    ScriptRegistry::add_global_class("X", "Y", "Fake", "res://x.fake");
    ScriptRegistry::add_global_class("Y", "Node", "Fake", "res://y.fake");
    // The lookup follows the bases until a name that is not a global class: X leads to Y, Y to
    // Node, and Node was never added.
    EXPECT_EQ(ScriptRegistry::get_global_class_native_base("X"), StringName("Node"));
    EXPECT_EQ(ScriptRegistry::get_global_class_native_base("Y"), StringName("Node"));
    EXPECT_EQ(ScriptRegistry::get_global_class_path("X"), "res://x.fake");

    ReportCounter reports;
    EXPECT_EQ(ScriptRegistry::get_global_class_path("Z"), "");
    EXPECT_EQ(ScriptRegistry::get_global_class_native_base("Z"), StringName());
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"!global_classes.has(p_class)\" is true. Returned: String()");
    EXPECT_EQ(reports.reports()[1].function, "get_global_class_native_base");

    // A cycle that slipped past the start-up check ends with a report instead of looping.
    reports.clear();
    // Adding Y again replaces its base, so X now leads to Y and Y back to X.
    ScriptRegistry::add_global_class("Y", "X", "Fake", "res://y.fake");
    EXPECT_EQ(ScriptRegistry::get_global_class_native_base("X"), StringName());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Cyclic inheritance in script class.");

    // The table of global classes is shared by the whole process, so the entries must not outlast
    // this test.
    ScriptRegistry::clear_global_classes();
    EXPECT_FALSE(ScriptRegistry::is_global_class("X"));
}

// -- Stored property state --------------------------------------------------------------------------

// Lists an editor-only entry, a stored one that get refuses, then two stored ones it answers.
class StateInstance : public FakeInstance {
public:
    void get_property_list(List<PropertyInfo> *p_properties) const override {
        p_properties->push_back(PropertyInfo(Variant::INT, "editor_only", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR));
        p_properties->push_back(PropertyInfo(Variant::INT, "refused"));
        p_properties->push_back(PropertyInfo(Variant::STRING, "mood"));
        p_properties->push_back(PropertyInfo(Variant::INT, "level", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE));
    }
    bool get(const StringName &p_name, Variant &r_ret) const override {
        // "editor_only" is answered as well, so its absence from the stored state can only be due
        // to its usage flags and not to a refusal.
        if (p_name == StringName("level") || p_name == StringName("editor_only")) {
            r_ret = 3;
            return true;
        }
        // Answers "mood" and refuses everything else, which is how "refused" gets dropped despite
        // being listed as stored.
        return FakeInstance::get(p_name, r_ret);
    }
};

TEST(ScriptInstanceState, StoredPropertiesThatAnswerAreAppendedInListOrder) {
    StateInstance instance;
    List<Pair<StringName, Variant>> state;
    // An entry that is there beforehand shows that the call adds to the list without clearing it.
    state.push_back(Pair<StringName, Variant>(StringName("kept"), Variant()));
    instance.get_stored_properties(state);
    instance.get_stored_properties(state); // appends again
    // One entry from before plus two from each of the two calls: 1 + 2 + 2 = 5.
    ASSERT_EQ(state.size(), 5);
    const char *names[] = {"kept", "mood", "level", "mood", "level"};
    int i = 0;
    for (const List<Pair<StringName, Variant>>::Element *E = state.front(); E; E = E->next(), i++) {
        EXPECT_EQ(String(E->get().first), String(names[i]));
    }
    EXPECT_EQ(state[1].second, Variant("calm"));
    EXPECT_EQ(state[2].second, Variant(3));
}

} // namespace

TEST_F(ScriptLanguageTest, LanguageIndexOutsideTheRegistryIsReported) {
    FakeLanguage only("only");
    ScriptRegistry::register_language(&only);
    // With one language registered, these are the nearest invalid indices on either side: -1 lies
    // below the range and 1 equals the count.
    for (int index : {-1, 1}) {
        // A new counter for each index, so that report 0 belongs to the index being tried.
        ReportCounter reports;
        EXPECT_EQ(ScriptRegistry::get_language(index), nullptr);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "Index p_idx = " + std::to_string(index) + " is out of bounds (_language_count = 1).");
    }
    EXPECT_EQ(ScriptRegistry::get_language(0), &only);
    ScriptRegistry::remove_language(&only);
}

// -- ScriptDebugger ---------------------------------------------------------------------------------

namespace {

// Its overrides do nothing, so the tests see only the state that ScriptDebugger keeps itself.
class BareDebugger : public ScriptDebugger {
public:
    void debug(ScriptLanguage *, bool, bool) override {}
    void send_custom_message(const String &, const Array &) override {}
    void send_error_report(const String &, const String &, int, const String &, const String &, ErrorHandlerType,
                           const Vector<StackFrameInfo> &) override {}
    bool is_profiler_active() const override { return false; }
    void add_profiler_frame_data(const StringName &, const Array &) override {}
    void begin_profiling() override {}
    void end_profiling() override {}
    void set_profiler_frame_times(float, float, float, float) override {}
};

// Line -> sources, in the table's order.
std::vector<std::pair<int, std::vector<std::string>>> table_of(const ScriptDebugger &p_debugger) {
    std::vector<std::pair<int, std::vector<std::string>>> table;
    for (const auto *E = p_debugger.get_breakpoints().front(); E; E = E->next()) {
        std::vector<std::string> sources;
        for (const auto *S = E->get().front(); S; S = S->next()) {
            sources.push_back(String(S->get()).utf8().get_data());
        }
        std::sort(sources.begin(), sources.end()); // the set is ordered by name identity, not text
        // A line without sources is kept with an empty list, so that tests can tell it from a line
        // missing from the table.
        table.push_back({E->key(), sources});
    }
    return table;
}

} // namespace

TEST(ScriptDebuggerTest, ADebuggerIsCurrentWhileItLives) {
    // Holds only if no other debugger is alive, so a debugger created elsewhere must be gone
    // before this test runs.
    EXPECT_EQ(ScriptDebugger::get_singleton(), nullptr);
    {
        BareDebugger debugger;
        EXPECT_EQ(ScriptDebugger::get_singleton(), &debugger);
        EXPECT_EQ(debugger.get_lines_left(), -1);
        EXPECT_EQ(debugger.get_depth(), -1);
        EXPECT_EQ(debugger.get_break_language(), nullptr);
        EXPECT_TRUE(debugger.get_breakpoints().empty());
        EXPECT_FALSE(debugger.is_remote_debugger());
    }
    // Leaving the block destroyed the debugger, and that cleared the singleton.
    EXPECT_EQ(ScriptDebugger::get_singleton(), nullptr);
}

TEST(ScriptDebuggerTest, BreakpointTableKeepsNoEmptyLine) {
    using Table = std::vector<std::pair<int, std::vector<std::string>>>;
    BareDebugger debugger;
    debugger.add_breakpoint(12, "res://b.vx");
    debugger.add_breakpoint(3, "res://a.vx");
    debugger.add_breakpoint(12, "res://a.vx");
    debugger.add_breakpoint(12, "res://a.vx"); // already there
    EXPECT_EQ(table_of(debugger), (Table{{3, {"res://a.vx"}}, {12, {"res://a.vx", "res://b.vx"}}}));
    EXPECT_TRUE(debugger.is_breakpoint(12, "res://b.vx"));
    EXPECT_FALSE(debugger.is_breakpoint(3, "res://b.vx"));

    debugger.erase_breakpoint(3, "res://b.vx"); // not there: nothing
    debugger.erase_breakpoint(99, "res://a.vx");
    debugger.erase_breakpoint(3, "res://a.vx"); // the line's last source: the line goes
    debugger.erase_breakpoint(12, "res://b.vx");
    EXPECT_EQ(table_of(debugger), (Table{{12, {"res://a.vx"}}}));

    // Asking for a line's sources files the line, empty.
    EXPECT_TRUE(debugger.breakpoint_lines(7).empty());
    EXPECT_EQ(table_of(debugger), (Table{{7, {}}, {12, {"res://a.vx"}}}));
    debugger.clear_all_breakpoints();
    EXPECT_TRUE(debugger.get_breakpoints().empty());
}
