#ifndef VEXEL_TESTS_MODULES_VISUAL_SCRIPT_NODE_STEPPER_H
#define VEXEL_TESTS_MODULES_VISUAL_SCRIPT_NODE_STEPPER_H

// Helpers for the node tests: step one node instance on hand-made values, count a node's
// "ports_changed" notices, list the properties a class adds, build a graph of real nodes and run
// it in a script instance.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/config/project_settings.h"
#include "core/object/class_db.h"
#include "modules/visual_script/visual_script.h"
#include "modules/visual_script/visual_script_flow_control.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "tests/test_utils/signal_log.h"

namespace vs_test {

using Instance = VisualScriptNodeInstance;
inline constexpr int PUSH = Instance::STEP_PUSH_STACK_BIT;
inline constexpr Instance::StartMode BEGIN = Instance::START_MODE_BEGIN_SEQUENCE;
inline constexpr Instance::StartMode CONTINUE = Instance::START_MODE_CONTINUE_SEQUENCE;

struct InstanceDeleter {
    void operator()(VisualScriptNodeInstance *p_instance) const { memdelete(p_instance); }
};

// One node instance with the value arrays the interpreter would hand it: inputs, outputs and a
// working memory sized as the instance asks. The last step's call error and text stay readable.
class Stepper {
    std::unique_ptr<VisualScriptNodeInstance, InstanceDeleter> instance;

public:
    std::vector<Variant> inputs;
    std::vector<Variant> outputs;
    std::vector<Variant> memory;
    Variant::CallError error;
    String error_text;

    Stepper(VisualScriptNode *p_node, std::vector<Variant> p_inputs, int p_outputs = 0)
        : instance(p_node->create_instance(nullptr)), inputs(std::move(p_inputs)), outputs(p_outputs) {
        memory.resize(instance->get_working_memory_size());
    }

    int step(Instance::StartMode p_mode = BEGIN) {
        std::vector<const Variant *> in;
        for (const Variant &v : inputs) {
            in.push_back(&v);
        }
        std::vector<Variant *> out;
        for (Variant &v : outputs) {
            out.push_back(&v);
        }
        error = Variant::CallError();
        error_text = String();
        return instance->step(in.data(), out.data(), p_mode, memory.data(), error, error_text);
    }
    int working_memory_size() const { return instance->get_working_memory_size(); }
};

// Counts "ports_changed" of one node while alive.
class PortsChanged {
    SignalLog *log = memnew(SignalLog);

public:
    explicit PortsChanged(Object *p_node) { log->listen(p_node, "ports_changed"); }
    ~PortsChanged() { memdelete(log); }
    PortsChanged(const PortsChanged &) = delete;
    PortsChanged &operator=(const PortsChanged &) = delete;
    int count() const { return int(log->entries.size()); }
};

template <class T> Ref<T> make() {
    Ref<T> node;
    node.instance();
    return node;
}

inline Array array_of(std::initializer_list<Variant> p_values) {
    Array a;
    for (const Variant &v : p_values) {
        EXPECT_EQ(a.push_back(v), OK);
    }
    return a;
}

// The properties a class lists under its own category (the object's "script" slot aside).
inline std::vector<std::string> property_names(const Object *p_object) {
    List<PropertyInfo> list;
    p_object->get_property_list(&list);
    std::vector<std::string> names;
    bool own = false;
    for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        if (E->get().usage & PROPERTY_USAGE_CATEGORY) {
            own = E->get().name == p_object->get_class();
            continue;
        }
        if (own && E->get().name != "script") {
            names.push_back(E->get().name.utf8().get_data());
        }
    }
    return names;
}

// One function "f" of a script, built from real nodes by id.
struct GraphBuilder {
    Ref<VisualScript> script;
    StringName func = "f";

    GraphBuilder() {
        script.instance();
        script->add_function(func);
    }
    // The entry node with p_arguments untyped arguments.
    Ref<VisualScriptFunction> entry(int p_id, int p_arguments = 0) {
        Ref<VisualScriptFunction> node = make<VisualScriptFunction>();
        node->set("argument_count", p_arguments);
        script->add_node(func, p_id, node);
        return node;
    }
    template <class T> Ref<T> add(int p_id) {
        Ref<T> node = make<T>();
        script->add_node(func, p_id, node);
        return node;
    }
    Ref<VisualScriptOperator> op(int p_id, Variant::Operator p_op) {
        Ref<VisualScriptOperator> node = add<VisualScriptOperator>(p_id);
        node->set_operator(p_op);
        return node;
    }
    Ref<VisualScriptLocalVar> local(int p_id, const char *p_name) {
        Ref<VisualScriptLocalVar> node = add<VisualScriptLocalVar>(p_id);
        node->set_var_name(p_name);
        return node;
    }
    // A local-variable set whose input, when not connected, is p_value.
    Ref<VisualScriptLocalVarSet> assign(int p_id, const char *p_name, const Variant &p_value = Variant()) {
        Ref<VisualScriptLocalVarSet> node = add<VisualScriptLocalVarSet>(p_id);
        node->set_var_name(p_name);
        node->set_default_input_value(0, p_value);
        return node;
    }
    Ref<VisualScriptReturn> returns(int p_id) {
        Ref<VisualScriptReturn> node = add<VisualScriptReturn>(p_id);
        node->set_enable_return_value(true);
        return node;
    }
    void seq(int p_from, int p_output, int p_to) { script->sequence_connect(func, p_from, p_output, p_to); }
    void data(int p_from, int p_port, int p_to, int p_to_port) {
        script->data_connect(func, p_from, p_port, p_to, p_to_port);
    }
};

// A script instance of a built graph on an owner object, with the language it needs (the call-depth
// limit lives there).
class GraphRun {
    ProjectSettings *owned_settings = ProjectSettings::get_singleton() ? nullptr : memnew(ProjectSettings);
    VisualScriptLanguage *language = VisualScriptLanguage::singleton ? nullptr : memnew(VisualScriptLanguage);
    Object *owner = memnew(Object);
    VisualScriptInstance *instance = memnew(VisualScriptInstance); // goes first: it may use the rest

public:
    Variant::CallError error;

    explicit GraphRun(const GraphBuilder &p_graph) { instance->create(p_graph.script, owner); }
    ~GraphRun() {
        memdelete(instance);
        memdelete(owner);
        if (language) {
            memdelete(language);
        }
        if (owned_settings) {
            memdelete(owned_settings);
        }
    }
    GraphRun(const GraphRun &) = delete;
    GraphRun &operator=(const GraphRun &) = delete;

    Variant call(std::vector<Variant> p_args = {}, const StringName &p_method = "f") {
        std::vector<const Variant *> args;
        for (const Variant &v : p_args) {
            args.push_back(&v);
        }
        error = Variant::CallError();
        return instance->call(p_method, args.data(), int(args.size()), error);
    }
    VisualScriptInstance &get() { return *instance; }
};

} // namespace vs_test

#endif // VEXEL_TESTS_MODULES_VISUAL_SCRIPT_NODE_STEPPER_H
