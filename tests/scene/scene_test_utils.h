#ifndef VEXEL_TESTS_SCENE_TEST_UTILS_H
#define VEXEL_TESTS_SCENE_TEST_UTILS_H

// Shared helpers of the scene tests: the process set-up (core, settings, message queue, an OS with
// a window size, the scene classes), an event log, nodes that log their notifications, a logger
// object to connect signals to, a script whose instances log their callbacks, and a print
// capture.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/object/script_language.h"
#include "core/os/os.h"
#include "core/string/print_string.h"
#include "scene/main/node.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"

inline std::string text(const String &p_string) {
    return p_string.utf8().get_data();
}

// The usage a property lists with, after the class's validation hook.
inline uint32_t usage_of(const Object *p_object, const char *p_property) {
    List<PropertyInfo> list;
    p_object->get_property_list(&list);
    for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        if (E->get().name == p_property) {
            return E->get().usage;
        }
    }
    ADD_FAILURE() << "no property " << p_property;
    return 0;
}

// Events in the order they happened, "who:what".
struct EventLog {
    std::vector<std::string> events;
    bool enabled = true;
    void add(const std::string &p_event) {
        if (enabled) {
            events.push_back(p_event);
        }
    }
    void clear() { events.clear(); }
    // Only the events that begin with p_prefix, in order.
    std::vector<std::string> filtered(const std::string &p_prefix) const {
        std::vector<std::string> out;
        for (const std::string &e : events) {
            if (e.compare(0, p_prefix.size(), p_prefix) == 0) {
                out.push_back(e);
            }
        }
        return out;
    }
};

EventLog &event_log();

// The name of a notification as the tests write it.
std::string notification_name(int p_what);

// A node that logs the notifications it receives ("name:ENTER_TREE"), skipping the processing
// ones unless asked to.
class ProbeNode : public Node {
    VXCLASS(ProbeNode, Node);

protected:
    void _notification(int p_what);

public:
    static bool log_processing;
    // Called after logging, for every notification: lets a test act from inside a pass.
    static std::function<void(ProbeNode *, int)> hook;
    std::string label() const { return text(String(get_name())); }
};

// A signal target: each method logs its tag (bound at connection) and the arguments.
class SignalLogger : public Object {
    VXCLASS(SignalLogger, Object);

protected:
    static void _bind_methods();

public:
    void on0(const String &p_tag);
    void on1(const Variant &p_arg, const String &p_tag);

    // Connects a no-argument signal of p_source, logging p_tag.
    void watch(Object *p_source, const char *p_signal, const std::string &p_tag);
    // Connects a one-argument (node) signal of p_source, logging p_tag and the node's name.
    void watch_node(Object *p_source, const char *p_signal, const std::string &p_tag);
};

// A script level with the methods it defines. Instances log every call of a defined method
// ("name.level.method") and call base levels for call_multilevel.
class LoggingScript : public Script {
public:
    std::string level = "base";
    std::set<std::string> methods;
    Ref<Script> base;
    bool tool = false;
    Variant answer; // returned by every call
    std::map<std::string, int> rpc_modes;  // declared multiplayer modes of methods
    std::map<std::string, int> rset_modes; // and of members

    bool can_instance() const override { return true; }
    Ref<Script> get_base_script() const override { return base; }
    StringName get_instance_base_type() const override { return "Node"; }
    ScriptInstance *instance_create(Object *p_this) override;
    bool instance_has(const Object *) const override { return false; }
    bool has_source_code() const override { return false; }
    String get_source_code() const override { return String(); }
    void set_source_code(const String &) override {}
    Error reload(bool) override { return OK; }
    bool is_tool() const override { return tool; }
    ScriptLanguage *get_language() const override { return nullptr; }
    bool has_script_signal(const StringName &) const override { return false; }
    void get_script_signal_list(List<MethodInfo> *) const override {}
    bool get_property_default_value(const StringName &, Variant &) const override { return false; }
    void get_script_method_list(List<MethodInfo> *p_list) const override;
    void get_script_property_list(List<PropertyInfo> *) const override {}
};

// Makes a script for the given methods (comma-free list), optionally derived from p_base.
Ref<LoggingScript> make_script(const std::vector<std::string> &p_methods, const std::string &p_level = "base",
                               const Ref<LoggingScript> &p_base = Ref<LoggingScript>());

// A packed scene whose instances are a Timer named "Made".
Ref<PackedScene> make_fake_scene();

// While alive, paths ending in ".fakescn" load as that scene.
class FakeSceneFormat {
    Ref<Reference> loader;

public:
    FakeSceneFormat();
    ~FakeSceneFormat();
};

// Lines printed with print_line while it is alive.
class PrintCapture {
    PrintHandlerList handler;

    static void _on_print(void *p_self, const String &p_string, bool p_error) {
        if (!p_error) {
            static_cast<PrintCapture *>(p_self)->lines.push_back(text(p_string));
        }
    }

public:
    std::vector<std::string> lines;
    PrintCapture() {
        handler.printfunc = &PrintCapture::_on_print;
        handler.userdata = this;
        add_print_handler(&handler);
    }
    ~PrintCapture() { remove_print_handler(&handler); }
    PrintCapture(const PrintCapture &) = delete;
    PrintCapture &operator=(const PrintCapture &) = delete;
};

// The window the tests' OS reports, and an exit code a test can reset.
class SceneTestOS : public OS {
    int exit_code = 0;
    bool exit_code_set = false;

public:
    Size2 window_size = Size2(1024, 600);
    bool primary_clipboard = false; // whether the "primary_clipboard" feature is claimed
    Size2 get_window_size() const override { return window_size; }
    bool check_platform_feature(const String &p_feature) const override {
        return primary_clipboard && p_feature == "primary_clipboard";
    }
    // The input method's uncommitted text and its selection (x: first character, y: count).
    String ime_text;
    Point2 ime_selection;
    String get_ime_text() const override { return ime_text; }
    Point2 get_ime_selection() const override { return ime_selection; }
    String user_data_dir = "."; // where "user://" points
    String get_user_data_dir() const override { return user_data_dir; }
    int get_exit_code() const override { return exit_code; }
    void set_exit_code(int p_code) override {
        exit_code = p_code;
        exit_code_set = true;
    }
    bool is_custom_exit_code() override { return exit_code_set; }
    std::vector<Vector2> warps; // every position the mouse was warped to, in order
    void warp_mouse_position(const Point2 &p_to) override { warps.push_back(p_to); }
    void reset_exit_code() {
        exit_code = 0;
        exit_code_set = false;
    }
};

SceneTestOS *scene_test_os();

// A fixture with a running tree: init done, finished and deleted at the end.
class SceneTreeTest : public ::testing::Test {
protected:
    SceneTree *tree = nullptr;
    SignalLogger *logger = nullptr;

    void SetUp() override;
    void TearDown() override;

    Viewport *root() const;
    // A ProbeNode with the given name.
    static ProbeNode *probe(const char *p_name);
    // One physics step then one idle step.
    void frame(float p_physics = 1.0f / 60, float p_idle = 1.0f / 60);
};

#endif // VEXEL_TESTS_SCENE_TEST_UTILS_H
