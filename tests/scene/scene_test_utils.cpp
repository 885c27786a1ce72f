/*
 * Builds the process the scene tests run in and turns engine callbacks into strings in one shared
 * log. A global environment creates the OS, settings, queue, servers and classes once before the
 * tests and removes them in reverse order afterwards. Probe nodes, signal loggers and script
 * instances append to the log as they are called, so a test can compare the exact order of events.
 * The tree fixture resets the log and the probes' static switches, then runs a fresh SceneTree for
 * each test on top of that set-up.
 */
#include "tests/scene/scene_test_utils.h"

#include "core/config/project_settings.h"
#include "core/object/message_queue.h"
#include "tests/test_utils/test_environment.h"
#include "core/io/resource_loader.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "drivers/png/register_png_driver.h"
#include "scene/register_scene_types.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/visual/visual_server_raster.h"

namespace {

// Null outside the span between the environment's SetUp and TearDown, so scene_test_os() is of use
// only while tests run.
SceneTestOS *test_os = nullptr;

// One set-up for the whole scene test binary, after the core's: whatever order the tests run in,
// the settings, the queue, the OS and the scene classes exist.
class SceneEnvironment : public ::testing::Environment {
    ProjectSettings *settings = nullptr;
    MessageQueue *queue = nullptr;
    VisualServerRaster *visual_server = nullptr;
    PhysicsServerSW *physics_server = nullptr;
    Physics2DServerSW *physics_2d_server = nullptr;

public:
    void SetUp() override {
        test_os = memnew(SceneTestOS);
        settings = memnew(ProjectSettings);
        queue = memnew(MessageQueue);
        // The dummy rasterizer is made current before the visual server is constructed, so it is
        // already in place when the server starts.
        RasterizerDummy::make_current();
        visual_server = memnew(VisualServerRaster);
        physics_server = memnew(PhysicsServerSW);
        physics_server->init();
        physics_2d_server = memnew(Physics2DServerSW);
        physics_2d_server->init();
        register_png_driver(); // as start-up does: the default theme's images are PNG
        register_scene_types();
        // ProbeNode derives from Node, so it is registered after the scene classes.
        ClassDB::register_class<ProbeNode>();
        ClassDB::register_class<SignalLogger>();
    }
    // Mirrors SetUp backwards: classes and drivers go while the servers still exist, each physics
    // server is finished before it is deleted, and the OS goes last.
    void TearDown() override {
        unregister_scene_types();
        unregister_png_driver();
        physics_2d_server->finish();
        memdelete(physics_2d_server);
        physics_server->finish();
        memdelete(physics_server);
        memdelete(visual_server);
        memdelete(queue);
        memdelete(settings);
        memdelete(test_os);
        test_os = nullptr;
    }
};

// The constant exists for its initializer, which runs before main and so registers the environment
// before the tests start.
const bool scene_registered = add_layer_environment(new SceneEnvironment);

// The script side of an object under test: it finds which script levels define a method and logs
// the call instead of running code. The owner is a plain pointer it does not own, while the script
// is held by reference.
class LoggingInstance : public ScriptInstance {
    Object *owner;
    Ref<LoggingScript> script;

    // Levels from the most derived down to the base.
    Vector<LoggingScript *> levels() const {
        // The raw pointers stay valid because script holds the first level and each level holds
        // its base. A base that is not a LoggingScript ends the walk, as the cast gives null.
        Vector<LoggingScript *> out;
        for (LoggingScript *s = script.ptr(); s; s = Object::cast_to<LoggingScript>(s->base.ptr())) {
            out.push_back(s);
        }
        return out;
    }

    void _call_level(LoggingScript *p_level, const StringName &p_method, const Variant **p_args, int p_argcount) {
        // Resources carry scripts too; they have no name, so their class stands in.
        const Node *node = Object::cast_to<Node>(owner);
        const String name = node ? String(node->get_name()) : owner->get_class();
        // A node "A" whose level "base" gets "_ready" logs "A.base._ready"; each argument follows
        // after a space.
        std::string entry = text(name) + "." + p_level->level + "." + text(String(p_method));
        for (int i = 0; i < p_argcount; i++) {
            entry += " " + text(p_args[i]->operator String());
        }
        event_log().add(entry);
    }

public:
    LoggingInstance(Object *p_owner, const Ref<LoggingScript> &p_script) : owner(p_owner), script(p_script) {}

    bool set(const StringName &, const Variant &) override { return false; }
    bool get(const StringName &, Variant &) const override { return false; }
    void get_property_list(List<PropertyInfo> *) const override {}
    void get_method_list(List<MethodInfo> *) const override {}
    bool has_method(const StringName &p_method) const override {
        const Vector<LoggingScript *> chain = levels();
        for (int i = 0; i < chain.size(); i++) {
            if (chain[i]->methods.count(text(String(p_method)))) {
                return true;
            }
        }
        return false;
    }
    // Only the most derived level that defines the method is logged, yet the answer comes from the
    // attached script even if a base level matched. If no level matches, nothing is logged and the
    // error is set to invalid method.
    Variant call(const StringName &p_method, const Variant **p_args, int p_argcount,
                 Variant::CallError &r_error) override {
        const Vector<LoggingScript *> chain = levels();
        for (int i = 0; i < chain.size(); i++) {
            if (chain[i]->methods.count(text(String(p_method)))) {
                _call_level(chain[i], p_method, p_args, p_argcount);
                r_error.error = Variant::CallError::CALL_OK;
                return script->answer;
            }
        }
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
        return Variant();
    }
    // Most derived level first.
    void call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) override {
        const Vector<LoggingScript *> chain = levels();
        for (int i = 0; i < chain.size(); i++) {
            if (chain[i]->methods.count(text(String(p_method)))) {
                _call_level(chain[i], p_method, p_args, p_argcount);
            }
        }
    }
    // Base level first.
    void call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) override {
        const Vector<LoggingScript *> chain = levels();
        for (int i = chain.size() - 1; i >= 0; i--) {
            if (chain[i]->methods.count(text(String(p_method)))) {
                _call_level(chain[i], p_method, p_args, p_argcount);
            }
        }
    }
    void notification(int) override {} // the class handlers log notifications
    // Modes are looked up in the attached script alone, not in its bases; an undeclared name gives
    // 0.
    int get_rpc_mode(const StringName &p_method) const override {
        const auto it = script->rpc_modes.find(text(String(p_method)));
        return it == script->rpc_modes.end() ? 0 : it->second;
    }
    int get_rset_mode(const StringName &p_member) const override {
        const auto it = script->rset_modes.find(text(String(p_member)));
        return it == script->rset_modes.end() ? 0 : it->second;
    }
    Ref<Script> get_script() const override { return script; }
    ScriptLanguage *get_language() override { return nullptr; }
};

} // namespace

// A function-local static is built on first use, so the log can be reached from other static
// initializers, and all callers share the one instance.
EventLog &event_log() {
    static EventLog log;
    return log;
}

SceneTestOS *scene_test_os() {
    return test_os;
}



std::string notification_name(int p_what) {
    switch (p_what) {
        case Node::NOTIFICATION_ENTER_TREE:
            return "ENTER_TREE";
        case Node::NOTIFICATION_EXIT_TREE:
            return "EXIT_TREE";
        case Node::NOTIFICATION_MOVED_IN_PARENT:
            return "MOVED_IN_PARENT";
        case Node::NOTIFICATION_READY:
            return "READY";
        case Node::NOTIFICATION_PAUSED:
            return "PAUSED";
        case Node::NOTIFICATION_UNPAUSED:
            return "UNPAUSED";
        case Node::NOTIFICATION_PHYSICS_PROCESS:
            return "PHYSICS_PROCESS";
        case Node::NOTIFICATION_PROCESS:
            return "PROCESS";
        case Node::NOTIFICATION_PARENTED:
            return "PARENTED";
        case Node::NOTIFICATION_UNPARENTED:
            return "UNPARENTED";
        case Node::NOTIFICATION_PATH_CHANGED:
            return "PATH_CHANGED";
        case Node::NOTIFICATION_INTERNAL_PROCESS:
            return "INTERNAL_PROCESS";
        case Node::NOTIFICATION_INTERNAL_PHYSICS_PROCESS:
            return "INTERNAL_PHYSICS_PROCESS";
        case Node::NOTIFICATION_POST_ENTER_TREE:
            return "POST_ENTER_TREE";
        case Node::NOTIFICATION_RESET_PHYSICS_INTERPOLATION:
            return "RESET_PHYSICS_INTERPOLATION";
        case Object::NOTIFICATION_POSTINITIALIZE:
            return "POSTINITIALIZE";
        case Object::NOTIFICATION_PREDELETE:
            return "PREDELETE";
        default:
            // Notifications without a name here are logged as their number, so they still show in
            // the log.
            return std::to_string(p_what);
    }
}

// Both statics are shared by all probes, so a value left by one test would affect the next; the
// fixture resets them.
bool ProbeNode::log_processing = false;
std::function<void(ProbeNode *, int)> ProbeNode::hook;

void ProbeNode::_notification(int p_what) {
    if (p_what == NOTIFICATION_POSTINITIALIZE) {
        // Returning here skips the hook too, so a hook does not see this notification.
        return; // before the test could name the node
    }
    const bool processing = p_what == NOTIFICATION_PROCESS || p_what == NOTIFICATION_PHYSICS_PROCESS ||
                            p_what == NOTIFICATION_INTERNAL_PROCESS ||
                            p_what == NOTIFICATION_INTERNAL_PHYSICS_PROCESS;
    // The filter affects only the log: processing notifications still reach the hook when they are
    // not logged.
    if (!processing || log_processing) {
        event_log().add(label() + ":" + notification_name(p_what));
    }
    if (hook) {
        hook(this, p_what);
    }
}

void SignalLogger::_bind_methods() {
    // The names must match the strings that watch and watch_node pass to connect.
    ClassDB::bind_method("on0", &SignalLogger::on0);
    ClassDB::bind_method("on1", &SignalLogger::on1);
}

void SignalLogger::on0(const String &p_tag) {
    event_log().add(text(p_tag));
}

void SignalLogger::on1(const Variant &p_arg, const String &p_tag) {
    // A node is logged by name and other values by their text: with the tag "added", a node "Made"
    // gives "added(Made)" and the number 5 gives "added(5)".
    Node *node = Object::cast_to<Node>(p_arg.operator Object *());
    event_log().add(text(p_tag) + "(" + (node ? text(String(node->get_name())) : text(p_arg.operator String())) +
                    ")");
}

void SignalLogger::watch(Object *p_source, const char *p_signal, const std::string &p_tag) {
    // Bound values are passed after the signal's own arguments. A signal without arguments
    // therefore calls on0 with the tag alone, which is why signals with an argument need
    // watch_node.
    Vector<Variant> binds;
    binds.push_back(String(p_tag.c_str()));
    (void)p_source->connect(p_signal, this, "on0", binds);
}

void SignalLogger::watch_node(Object *p_source, const char *p_signal, const std::string &p_tag) {
    Vector<Variant> binds;
    binds.push_back(String(p_tag.c_str()));
    (void)p_source->connect(p_signal, this, "on1", binds);
}

Ref<PackedScene> make_fake_scene() {
    Timer *node = memnew(Timer);
    node->set_name("Made");
    Ref<PackedScene> scene;
    scene.instance();
    // Packing stores a description of the node, not the node itself, so the timer can be deleted
    // before the scene is returned.
    EXPECT_EQ(scene->pack(node), OK);
    memdelete(node);
    return scene;
}

namespace {

class FakeSceneLoader : public ResourceFormatLoader {
public:
    // The path is ignored and each load packs a new scene, so two loads reaching this loader do
    // not share a resource. Callers may pass no error pointer.
    Ref<Resource> load(const String &, const String &, Error *r_error) override {
        if (r_error) {
            *r_error = OK;
        }
        return Ref<Resource>(make_fake_scene());
    }
    void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back("fakescn"); }
    bool handles_type(const String &p_type) const override { return p_type == "PackedScene" || p_type == "Resource"; }
    String get_resource_type(const String &) const override { return "PackedScene"; }
};

} // namespace

FakeSceneFormat::FakeSceneFormat() {
    Ref<FakeSceneLoader> format(memnew(FakeSceneLoader));
    // The member has the general Reference type, which keeps the loader class out of the header;
    // the destructor converts it back to remove the same object.
    loader = format;
    ResourceLoader::add_resource_format_loader(format, true);
}

FakeSceneFormat::~FakeSceneFormat() {
    ResourceLoader::remove_resource_format_loader(Ref<ResourceFormatLoader>(loader));
}

ScriptInstance *LoggingScript::instance_create(Object *p_this) {
    // The count lives inside the script, so a new Ref made from this joins the existing references
    // and keeps the script alive as long as the instance.
    return memnew(LoggingInstance(p_this, Ref<LoggingScript>(this)));
}

void LoggingScript::get_script_method_list(List<MethodInfo> *p_list) const {
    // Lists this level's own methods without those of its base, in alphabetical order because the
    // set is sorted.
    for (const std::string &m : methods) {
        p_list->push_back(MethodInfo(String(m.c_str())));
    }
}

Ref<LoggingScript> make_script(const std::vector<std::string> &p_methods, const std::string &p_level,
                               const Ref<LoggingScript> &p_base) {
    Ref<LoggingScript> script;
    script.instance();
    script->level = p_level;
    script->methods.insert(p_methods.begin(), p_methods.end());
    script->base = p_base;
    return script;
}

// Resets what an earlier test may have changed before the tree starts, so the tree sees the
// standard window size. Other fields of the test OS, such as the exit code and the warps, are not
// reset here.
void SceneTreeTest::SetUp() {
    event_log().clear();
    event_log().enabled = true;
    ProbeNode::log_processing = false;
    ProbeNode::hook = nullptr;
    scene_test_os()->window_size = Size2(1024, 600);
    tree = memnew(SceneTree);
    tree->init();
    logger = memnew(SignalLogger);
}

void SceneTreeTest::TearDown() {
    // Deleting the tree notifies its nodes, and a hook may refer to locals of a test body that has
    // already ended. The log is switched off for the same stretch, so teardown adds no events.
    ProbeNode::hook = nullptr;
    event_log().enabled = false;
    // The visual server outlives the tree: it must not go on interpolating for the next test. It is
    // told directly, since another tree built from settings may have switched it on and gone.
    tree->set_physics_interpolation_enabled(false);
    if (VisualServer::get_singleton()) {
        VisualServer::get_singleton()->set_physics_interpolation_enabled(false);
    }
    tree->finish();
    memdelete(tree);
    memdelete(logger);
    // Calls still queued are dealt with now, so they do not run inside the next test.
    MessageQueue::get_singleton()->flush();
    // Tests without this fixture use the same log and expect it to record.
    event_log().enabled = true;
}

Viewport *SceneTreeTest::root() const {
    return tree->get_root();
}

ProbeNode *SceneTreeTest::probe(const char *p_name) {
    ProbeNode *node = memnew(ProbeNode);
    // The earlier state is saved because a test may have switched the log off itself. The caller
    // owns the returned node until it is added to a tree.
    const bool was_enabled = event_log().enabled;
    event_log().enabled = false; // naming is set-up, not an event of the test
    node->set_name(p_name);
    event_log().enabled = was_enabled;
    return node;
}

// Keeps the main loop's order: the physics step, its end, then idle, so physics events come before
// idle ones in the log.
void SceneTreeTest::frame(float p_physics, float p_idle) {
    tree->iteration(p_physics);
    tree->iteration_end();
    tree->idle(p_idle);
}
