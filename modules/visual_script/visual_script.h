#ifndef VEXEL_MODULES_VISUAL_SCRIPT_VISUAL_SCRIPT_H
#define VEXEL_MODULES_VISUAL_SCRIPT_VISUAL_SCRIPT_H

// The node-graph script language: a VisualScript holds named functions whose nodes are joined by
// sequence connections (what runs next) and data connections (which output feeds which input),
// plus member variables and custom signals.

#include "core/io/resource.h"
#include "core/math/vector2.h"
#include "core/object/class_db.h"
#include "core/object/script_language.h"
#include "core/os/mutex.h"
#include "core/templates/map.h"
#include "core/templates/set.h"
#include "core/templates/vector.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "modules/visual_script/visual_script_expression_program.h"

class VisualScript;
class VisualScriptInstance;
class VisualScriptNodeInstance;

// A graph node. Keeps one default value per input value port and knows which scripts hold it; a
// change of its ports is announced with "ports_changed", to which every holding script listens.
class VisualScriptNode : public Resource {
    VXCLASS(VisualScriptNode, Resource);

    friend class VisualScript;

    Set<VisualScript *> owner_scripts; // no references held: the scripts drop themselves
    Array default_input_values;

    void _set_default_input_values(Array p_values);
    Array _get_default_input_values() const;

protected:
    static void _bind_methods();

public:
    struct GuessedType {
        Variant::Type type = Variant::NIL;
        StringName class_name;
        Ref<Script> script;
    };

    virtual int get_output_sequence_port_count() const = 0;
    virtual bool has_input_sequence_port() const = 0;
    virtual String get_output_sequence_port_text(int p_port) const = 0;
    virtual bool mixes_input_and_sequence_ports() const { return false; }
    virtual int get_input_value_port_count() const = 0;
    virtual int get_output_value_port_count() const = 0;
    virtual PropertyInfo get_input_value_port_info(int p_idx) const = 0;
    virtual PropertyInfo get_output_value_port_info(int p_idx) const = 0;
    virtual String get_caption() const = 0;
    virtual String get_text() const { return String(); }
    virtual String get_category() const = 0;
    // A new runtime object for that instance, owned by the caller; null on failure.
    virtual VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) = 0;
    virtual GuessedType infer_output_type(const GuessedType *p_inputs, int p_output) const;

    Ref<VisualScript> get_visual_script() const;
    void set_default_input_value(int p_port, const Variant &p_value);
    Variant get_default_input_value(int p_port) const;
    void ports_changed_notify();
    // Pads the defaults to the port count and converts each to its port's declared type.
    void conform_input_defaults();
};

// The runtime object of one node inside one script instance. The run loop reads the tables below.
class VisualScriptNodeInstance {
public:
    enum StartMode {
        START_MODE_BEGIN_SEQUENCE,
        START_MODE_CONTINUE_SEQUENCE,
        START_MODE_RESUME_YIELD,
    };

    enum {
        STEP_SHIFT = 1 << 24,
        STEP_MASK = STEP_SHIFT - 1,
        STEP_PUSH_STACK_BIT = STEP_SHIFT,
        STEP_GO_BACK_BIT = STEP_SHIFT << 1,
        STEP_NO_ADVANCE_BIT = STEP_SHIFT << 2,
        STEP_EXIT_FUNCTION_BIT = STEP_SHIFT << 3,
        STEP_YIELD_BIT = STEP_SHIFT << 4,
    };

    enum {
        INPUT_SHIFT = 1 << 24,
        INPUT_MASK = INPUT_SHIFT - 1,
        INPUT_DEFAULT_VALUE_BIT = INPUT_SHIFT, // the index points into the instance's default inputs
    };

    int32_t node_id = 0;
    int32_t seq_flag_idx = 0;
    VisualScriptNodeInstance **next_nodes = nullptr;
    int32_t sequence_output_count = 0;
    Vector<VisualScriptNodeInstance *> data_deps;
    int32_t *input_addrs = nullptr;
    int32_t input_port_count = 0;
    int32_t *output_slots = nullptr;
    int32_t output_port_count = 0;
    int32_t work_mem_idx = -1;
    int32_t pass_idx = -1;
    VisualScriptNode *graph_node = nullptr;
    // Built once by the instance for every node the run loop can step: the data-only nodes its step
    // needs, each once, in the order the walk of data_deps runs them, so that a step runs a flat list
    // instead of walking the graph. The list stops where that walk would nest too deeply; then
    // dep_overflow names the node at which it stops. A node without a built list (dep_scheduled
    // false) is walked as the graph says.
    Vector<VisualScriptNodeInstance *> dep_schedule;
    VisualScriptNodeInstance *dep_overflow = nullptr;
    bool dep_scheduled = false;
    // Where this node's input and output pointers start in the port tables of a run of its function
    // (the entry node's inputs are the call's arguments).
    int32_t table_inputs = 0;
    int32_t table_outputs = 0;

    // Assignment that writes an int, float or bool as its own few bytes: a node's step reads values
    // that the previous step has just written, and a copy of the whole payload right behind a
    // narrower write stalls the processor.
    static _FORCE_INLINE_ void copy_value(Variant &r_dst, const Variant &p_src) {
        switch (p_src.get_type()) {
            case Variant::INT:
                r_dst.set_int(p_src.get_int_unchecked());
                break;
            case Variant::REAL:
                r_dst.set_real(p_src.get_real_unchecked());
                break;
            case Variant::BOOL:
                r_dst.set_bool(p_src.get_bool_unchecked());
                break;
            default:
                r_dst = p_src;
                break;
        }
    }

    // The steps of the commonest nodes of a loop body, which the interpreter runs in place instead
    // of through the virtual step (the runtimes' own steps run the same code). Operators and counts
    // are run in place only for ints; anything else goes to the node's step.
    enum QuickStep : uint8_t {
        QUICK_STEP_NONE,
        QUICK_STEP_LOCAL_GET,       // output 0 = working memory 0
        QUICK_STEP_LOCAL_SET,       // working memory 0 = input 0, then output 0 = working memory 0
        QUICK_STEP_BINARY_OPERATOR, // quick_operator on inputs 0 and 1 into output 0
        QUICK_STEP_ITERATOR,        // the next element of a count held in working memory 0 and 1
        QUICK_STEP_EXPRESSION,      // quick_program on the inputs into output 0
    };
    QuickStep quick_step = QUICK_STEP_NONE;
    Variant::Operator quick_operator = Variant::OP_ADD;
    // The expression node's program, which its node remakes at each parse, and the inputs this
    // runtime was made with.
    const VisualScriptExpressionProgram *quick_program = nullptr;
    int32_t quick_input_count = 0;

    static _FORCE_INLINE_ int local_get_step(Variant **p_outputs, const Variant *p_working_mem) {
        copy_value(*p_outputs[0], *p_working_mem);
        return 0;
    }
    static _FORCE_INLINE_ int local_set_step(const Variant **p_inputs, Variant **p_outputs, Variant *p_working_mem) {
        copy_value(*p_working_mem, *p_inputs[0]);
        copy_value(*p_outputs[0], *p_working_mem);
        return 0;
    }
    // Two ints under the operators the evaluator answers first for them, with its results (wrapping
    // arithmetic); false, with nothing written, for anything else.
    static _FORCE_INLINE_ bool int_operator_step(Variant::Operator p_op, const Variant &p_a, const Variant &p_b,
                                                 Variant &r_result) {
        if (p_a.get_type() != Variant::INT || p_b.get_type() != Variant::INT) {
            return false;
        }
        const int64_t a = p_a.get_int_unchecked();
        const int64_t b = p_b.get_int_unchecked();
        switch (p_op) {
            case Variant::OP_ADD:
                r_result.set_int(int64_t(uint64_t(a) + uint64_t(b)));
                return true;
            case Variant::OP_SUBTRACT:
                r_result.set_int(int64_t(uint64_t(a) - uint64_t(b)));
                return true;
            case Variant::OP_MULTIPLY:
                r_result.set_int(int64_t(uint64_t(a) * uint64_t(b)));
                return true;
            case Variant::OP_EQUAL:
                r_result.set_bool(a == b);
                return true;
            case Variant::OP_NOT_EQUAL:
                r_result.set_bool(a != b);
                return true;
            case Variant::OP_LESS:
                r_result.set_bool(a < b);
                return true;
            case Variant::OP_LESS_EQUAL:
                r_result.set_bool(a <= b);
                return true;
            case Variant::OP_GREATER:
                r_result.set_bool(a > b);
                return true;
            case Variant::OP_GREATER_EQUAL:
                r_result.set_bool(a >= b);
                return true;
            default:
                return false;
        }
    }
    // An iterator going on over an int count (its working memory: the count, then the counter): the
    // counter steps up as the general iteration does. False, with nothing changed, for anything else.
    static _FORCE_INLINE_ bool count_next_step(Variant *p_working_mem, Variant **p_outputs, int &r_result) {
        if (p_working_mem[0].get_type() != Variant::INT || p_working_mem[1].get_type() != Variant::INT) {
            return false;
        }
        const int64_t next = p_working_mem[1].get_int_unchecked() + 1;
        if (next >= p_working_mem[0].get_int_unchecked()) {
            r_result = 1; // "exit"
            return true;
        }
        p_working_mem[1].set_int(next);
        p_outputs[0]->set_int(next);
        r_result = 0 | STEP_PUSH_STACK_BIT; // "each", then back here for the next element
        return true;
    }

    // What the interpreter calls: the quick steps in place, every other step through step().
    _FORCE_INLINE_ int run_step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
                                Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
        switch (quick_step) {
            case QUICK_STEP_LOCAL_GET:
                return local_get_step(p_outputs, p_working_mem);
            case QUICK_STEP_LOCAL_SET:
                return local_set_step(p_inputs, p_outputs, p_working_mem);
            case QUICK_STEP_BINARY_OPERATOR:
                if (int_operator_step(quick_operator, *p_inputs[0], *p_inputs[1], *p_outputs[0])) {
                    return 0;
                }
                break;
            case QUICK_STEP_ITERATOR:
                if (p_start_mode != START_MODE_BEGIN_SEQUENCE) {
                    int result = 0;
                    if (count_next_step(p_working_mem, p_outputs, result)) {
                        return result;
                    }
                }
                break;
            case QUICK_STEP_EXPRESSION:
                if (quick_program->run(p_inputs, quick_input_count, *p_outputs[0])) {
                    return 0;
                }
                break;
            default:
                break;
        }
        return step(p_inputs, p_outputs, p_start_mode, p_working_mem, r_error, r_error_str);
    }

    virtual int get_working_memory_size() const { return 0; }
    virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
                     Variant::CallError &r_error, String &r_error_str) = 0;

    VisualScriptNodeInstance() {}
    VisualScriptNodeInstance(const VisualScriptNodeInstance &) = delete;
    VisualScriptNodeInstance &operator=(const VisualScriptNodeInstance &) = delete;
    virtual ~VisualScriptNodeInstance();
};

class VisualScript : public Script {
    VXCLASS(VisualScript, Script);

public:
    struct SequenceConnection {
        union {
            struct {
                uint64_t from_node : 24;
                uint64_t from_output : 16;
                uint64_t to_node : 24;
            };
            uint64_t id;
        };
        SequenceConnection() : id(0) {}
        bool operator<(const SequenceConnection &p_other) const { return id < p_other.id; }
    };

    struct DataConnection {
        union {
            struct {
                uint64_t from_node : 24;
                uint64_t from_port : 8;
                uint64_t to_node : 24;
                uint64_t to_port : 8;
            };
            uint64_t id;
        };
        DataConnection() : id(0) {}
        bool operator<(const DataConnection &p_other) const { return id < p_other.id; }
    };

    struct NodeEntry {
        Vector2 position;
        Ref<VisualScriptNode> node;
    };

    struct FunctionRecord {
        Map<int, NodeEntry> nodes;
        Set<SequenceConnection> sequence_connections;
        Set<DataConnection> data_connections;
        int function_id = -1;
        Vector2 scroll;
    };

    struct MemberVariable {
        Map<int, Ref<VisualScriptNode>> nodes;
        PropertyInfo info;
        Variant default_value;
        bool exported = false;
    };

    struct SignalArgument {
        String name;
        Variant::Type type = Variant::NIL;
    };

private:
    friend class VisualScriptInstance;

    StringName base_type;
    bool is_tool_script = false;
    Map<StringName, FunctionRecord> functions;
    Map<StringName, MemberVariable> variables;
    Map<StringName, Vector<SignalArgument>> custom_signals;
    Map<Object *, VisualScriptInstance *> instances; // live instances; guarded by the language's lock

    void _node_ports_changed(int p_id);
    // The whole script as one dictionary: how the resource formats store and load it.
    Dictionary _get_data() const;
    void _set_data(const Dictionary &p_data);
    // Unsubscribes and disowns every node of the function, then drops the record.
    void _release_function(Map<StringName, FunctionRecord>::Element *p_function);
    Dictionary _get_variable_info(const StringName &p_name) const;
    // The "var_name" of a variable get or set node, else the empty name.
    static StringName _variable_of(const Ref<VisualScriptNode> &p_node);

protected:
    static void _bind_methods();

public:
    // -- Functions, nodes and connections --------------------------------------------------------------
    void add_function(const StringName &p_name);
    bool has_function(const StringName &p_name) const;
    void remove_function(const StringName &p_name);
    void rename_function(const StringName &p_name, const StringName &p_new_name);
    void set_function_scroll(const StringName &p_name, const Vector2 &p_scroll);
    Vector2 get_function_scroll(const StringName &p_name) const;
    int get_function_node_id(const StringName &p_name) const;
    void get_function_list(List<StringName> *r_functions) const;

    void add_node(const StringName &p_func, int p_id, const Ref<VisualScriptNode> &p_node,
                  const Point2 &p_pos = Point2());
    void remove_node(const StringName &p_func, int p_id);
    Ref<VisualScriptNode> get_node(const StringName &p_func, int p_id) const;
    bool has_node(const StringName &p_func, int p_id) const;
    void set_node_position(const StringName &p_func, int p_id, const Point2 &p_pos);
    Point2 get_node_position(const StringName &p_func, int p_id) const;
    void get_node_list(const StringName &p_func, List<int> *r_nodes) const;

    void sequence_connect(const StringName &p_func, int p_from_node, int p_from_output, int p_to_node);
    void sequence_disconnect(const StringName &p_func, int p_from_node, int p_from_output, int p_to_node);
    bool has_sequence_connection(const StringName &p_func, int p_from_node, int p_from_output, int p_to_node) const;
    void get_sequence_connection_list(const StringName &p_func, List<SequenceConnection> *r_connection) const;

    void data_connect(const StringName &p_func, int p_from_node, int p_from_port, int p_to_node, int p_to_port);
    void data_disconnect(const StringName &p_func, int p_from_node, int p_from_port, int p_to_node, int p_to_port);
    bool has_data_connection(const StringName &p_func, int p_from_node, int p_from_port, int p_to_node,
                             int p_to_port) const;
    void get_data_connection_list(const StringName &p_func, List<DataConnection> *r_connection) const;

    // -- Member variables ------------------------------------------------------------------------------
    void add_variable(const StringName &p_name, const Variant &p_default_value = Variant(), bool p_export = false);
    bool has_variable(const StringName &p_name) const;
    void remove_variable(const StringName &p_name);
    void set_variable_default_value(const StringName &p_name, const Variant &p_value);
    Variant get_variable_default_value(const StringName &p_name) const;
    void set_variable_info(const StringName &p_name, const Dictionary &p_info);
    PropertyInfo get_variable_info(const StringName &p_name) const;
    void set_variable_export(const StringName &p_name, bool p_export);
    bool get_variable_export(const StringName &p_name) const;
    void rename_variable(const StringName &p_name, const StringName &p_new_name);
    // The names of all member variables, sorted by their text.
    void get_variable_list(List<StringName> *r_variables) const;

    // -- Custom signals --------------------------------------------------------------------------------
    void add_custom_signal(const StringName &p_name);
    bool has_custom_signal(const StringName &p_name) const;
    void remove_custom_signal(const StringName &p_name);
    void rename_custom_signal(const StringName &p_name, const StringName &p_new_name);
    void custom_signal_add_argument(const StringName &p_func, Variant::Type p_type, const String &p_name,
                                    int p_index = -1);
    void custom_signal_set_argument_type(const StringName &p_func, int p_argidx, Variant::Type p_type);
    Variant::Type custom_signal_get_argument_type(const StringName &p_func, int p_argidx) const;
    void custom_signal_set_argument_name(const StringName &p_func, int p_argidx, const String &p_name);
    String custom_signal_get_argument_name(const StringName &p_func, int p_argidx) const;
    void custom_signal_remove_argument(const StringName &p_func, int p_argidx);
    int custom_signal_get_argument_count(const StringName &p_func) const;
    void custom_signal_swap_argument(const StringName &p_func, int p_argidx, int p_with_argidx);

    // The engine class instances are built on; refused while instances live.
    void set_instance_base_type(const StringName &p_type);
    String get_base_extension() const override { return "vs"; }
    // Registering the class maps ".vs" files to it, so the binary loader and saver take them.
    static void register_custom_data_to_otdb() { ClassDB::add_resource_base_extension("vs", "VisualScript"); }

    // -- Script interface ------------------------------------------------------------------------------
    bool can_instance() const override { return true; }
    Ref<Script> get_base_script() const override { return Ref<Script>(); }
    // Only the script itself: another script with the same content is not this one.
    bool inherits_script(const Ref<Script> &p_script) const { return p_script.ptr() == this; }
    StringName get_instance_base_type() const override { return base_type; }
    // A new instance on p_this, owned by p_this; it replaces an instance p_this had in the table.
    ScriptInstance *instance_create(Object *p_this) override;
    // Visual scripts make no placeholder instances.
    ScriptInstance *placeholder_instance_create(Object *p_this) { return (void)p_this, nullptr; }
    bool instance_has(const Object *p_this) const override;
    bool has_source_code() const override { return false; }
    String get_source_code() const override { return String(); }
    void set_source_code(const String &p_code) override { (void)p_code; }
    Error reload(bool p_keep_state = false) override { return (void)p_keep_state, OK; }
    bool has_script_method(const StringName &p_method) const { return functions.has(p_method); }
    // The function's name, arguments and const flag (set when it is not sequenced); the default
    // description, with an empty name, for a name that is no function.
    MethodInfo get_script_method_info(const StringName &p_method) const;
    bool is_tool() const override { return is_tool_script; }
    bool is_script_valid() const { return true; }
    ScriptLanguage *get_language() const override;
    bool has_script_signal(const StringName &p_signal) const override { return custom_signals.has(p_signal); }
    // Appends the custom signals in map order.
    void get_script_signal_list(List<MethodInfo> *r_signals) const override;
    // Only member variables have defaults; r_value is left alone for any other name.
    bool get_property_default_value(const StringName &p_property, Variant &r_value) const override;
    // Appends every function that has an entry node, in map order.
    void get_script_method_list(List<MethodInfo> *p_list) const override;
    // Appends every member variable, exported or not, sorted by name.
    void get_script_property_list(List<PropertyInfo> *p_list) const override;
    void get_member_names(Set<StringName> *p_members) const { (void)p_members; }

    VisualScript();
    ~VisualScript() override;
};

// The state of one visual script on one object (its owner), and the interpreter of its functions.
// create compiles every function graph once into the tables below; a call then only indexes them.
// The tables never change afterwards: the script refuses graph edits while it has instances.
//
// Index: construction (create), calls (call, the run loop _call_internal, _dependency_step), the
// object interface (members, methods, notifications).
class VisualScriptInstance : public ScriptInstance {
public:
    // One node step of a compiled function. A data-only node's instruction runs and falls through
    // to the next; a flow instruction (the last of its block) also decides where the run goes on.
    struct Instruction {
        VisualScriptNodeInstance *node = nullptr;
        int32_t table_inputs = 0;  // where its port pointers start in the run's port tables
        int32_t table_outputs = 0;
        int32_t work_mem_idx = -1;
        int32_t node_id = 0;
        int32_t seq_flag_idx = 0;
        int32_t successors = 0;    // flow only: its first entry of the function's successors
        int32_t sequence_output_count = 0;
        VisualScriptNodeInstance::QuickStep kind = VisualScriptNodeInstance::QUICK_STEP_NONE;
        Variant::Operator op = Variant::OP_ADD;
        bool flow = false;
        const VisualScriptExpressionProgram *program = nullptr;
        int32_t program_inputs = 0;
        // A count loop whose body is one node that leads nowhere: the pcs of the body's block and
        // of its flow instruction, else -1.
        int32_t round_body = -1;
        int32_t round_flow = -1;
    };
    // Where a sequence output leads: the pc of the target's block and of its flow instruction, both
    // -1 when the output is not connected.
    struct Successor {
        int32_t block = -1;
        int32_t flow = -1;
    };

    // The runtime record of one function.
    struct FunctionRuntime {
        int32_t node = -1;          // id of the entry node
        int32_t stack_slots = 0;    // Variant slots of the value stack
        int32_t trash_slot = 0;     // receives every unconnected output
        int32_t flow_depth = 0;     // entries of the flow stack; 0 when the function is stackless
        int32_t pass_count = 0;     // one pass counter per data-only node another node reads
        int32_t node_count = 0;     // node runtimes of the function, one sequence flag each
        int32_t argument_count = 0;
        // The function's node runtimes in ascending id (by seq_flag_idx): where the run loop finds
        // the node a flow-stack entry names.
        Vector<VisualScriptNodeInstance *> nodes;
        // The same runtimes by id - id_base, with gaps, when the ids lie close enough together.
        Vector<VisualScriptNodeInstance *> nodes_by_id;
        int32_t id_base = 0;
        // Sizes of the port tables: every node's input pointers, and every node's output pointers.
        int32_t table_input_count = 0;
        int32_t table_output_count = 0;

        // The function compiled for the fast run loop (_run_code); empty when it runs on the general
        // loop only. Every node the loop can step has a block: the data-only nodes its step needs,
        // in the order they run, then the node itself.
        Vector<Instruction> code;
        Vector<Successor> successors;   // per flow instruction, one per sequence output
        Vector<int32_t> block_of_node;  // by seq_flag_idx: the pc of the node's block, or -1
        Vector<int32_t> block_by_id;    // beside nodes_by_id: the same by node id - id_base
    };

    // Byte offsets of the areas of a call frame, one contiguous block: the value stack (at 0),
    // the sequence flags, the input and output pointers, the flow stack and the pass counters.
    // Pointer areas are aligned to 8 bytes; the same layout serves a frame resumed after a yield.
    struct FrameLayout {
        size_t sequence_flags = 0;
        size_t input_pointers = 0;
        size_t output_pointers = 0;
        size_t flow_stack = 0;
        size_t pass_counters = 0;
        size_t size = 0;
    };

    enum {
        FLOW_NODE_MASK = 0x3FFFFFFF,   // a flow-stack entry's node id
        FLOW_PUSHED_BIT = 0x40000000, // the node asked to be returned to
    };

    // Limits on what one function's settings and one thread's calls may take of the machine.
    static constexpr int MAX_FLOW_DEPTH = 100000;          // "stack/size" beyond it is cut to it
    static constexpr int MAX_CALL_DEPTH = 4096;            // nested calls, whatever the setting says
    static constexpr size_t MAX_NATIVE_FRAME_BYTES = 4096; // larger frames live on the heap
    static constexpr size_t NATIVE_FRAME_BUDGET = 256 * 1024; // per thread, for all nested frames
    static constexpr int MAX_DEPENDENCY_DEPTH = 1024;      // data-only nodes feeding each other
    // Entries of all prepared dependency lists of one instance; nodes past it walk the graph instead.
    static constexpr int64_t MAX_DEPENDENCY_SCHEDULE = 1 << 20;
    // Instructions of one compiled function; a larger one runs on the general loop.
    static constexpr int MAX_CODE_SIZE = 1 << 16;
    // Port tables larger than this are not made: such a function points each step's ports afresh.
    static constexpr size_t MAX_PORT_TABLE_BYTES = 16384;
    // Flow steps one run of a function may take before it ends with a script error: room for a loop
    // of several million rounds (a round of an iterator and one node in its body is two steps), yet
    // an endless one ends within about a second instead of holding its frame for ever. Fuzz builds,
    // instrumented many times slower, end one sooner so that a looping input does not stall the run.
#ifdef VEXEL_FUZZ_BUDGET
    static constexpr int64_t MAX_RUN_STEPS = 100000;
#else
    static constexpr int64_t MAX_RUN_STEPS = 10000000;
#endif

private:
    friend class VisualScriptLanguage;
    friend class VisualScript;
    friend class VisualScriptFunctionState;

    Object *owner = nullptr; // not owned
    Ref<VisualScript> script; // keeps the graph nodes alive for the instance's whole life
    Map<StringName, Variant> member_values;
    Map<int, VisualScriptNodeInstance *> instances; // owned; every function's, by graph node id
    Map<StringName, FunctionRuntime> functions;
    Vector<Variant> default_inputs; // of all unconnected inputs, shared by every call
    int max_inputs = 0;  // largest input count of a runtime, or argument count of a function
    int max_outputs = 0; // largest output count of a runtime
    // Unique per instance for the life of the process: a function state checks it before it
    // resumes, so a new instance at a freed one's address is never mistaken for it.
    uint64_t serial = 0;

    // One per run of a function, in a chain per thread, innermost first. A step can free the owner
    // and with it this instance (a call node whose callee frees it): the destructor marks this
    // instance's runs on its thread, which then stop without reading the instance or its nodes again.
    struct RunGuard {
        VisualScriptInstance *instance = nullptr;
        RunGuard *outer = nullptr;
        bool freed = false;
        // Given to the outermost run when the instance goes during it: what a step still running
        // reads of its node (the runtimes, the shared defaults, the graph), released as that run ends.
        Vector<VisualScriptNodeInstance *> orphans;
        Vector<Variant> orphan_defaults;
        Ref<VisualScript> orphan_script;
    };
    static thread_local RunGuard *thread_runs; // this thread's chain

    enum RunEnd {
        RUN_FINISHED, // the return value is set (nil unless a node exited with one)
        RUN_FAILED,   // the error and the failing node's id are set
        RUN_YIELDED,  // the frame now belongs to the returned function state
        RUN_GONE,     // a step freed this instance
    };
    // The fast run loop over a compiled function's code; the same steps, flow stack, sequence flags
    // and errors as the general loop in _call_internal, without a debugger's call level.
    RunEnd _run_code(const FunctionRuntime &p_function, const StringName &p_method, void *p_stack, int p_stack_size,
                     const Variant **p_in_table, Variant **p_out_table, int p_pc, int p_flow_stack_pos, int p_pass,
                     bool p_resuming_yield, const RunGuard &p_guard, Variant::CallError &r_error, String &r_error_str,
                     Variant &r_result, int &r_node_id);
    // Hands the frame to the function state a yielding node left in its first working memory slot:
    // true with the state in r_state, or false with the error set.
    bool _suspend_call(const FunctionRuntime &p_function, const StringName &p_method, void *p_stack, int p_stack_size,
                       VisualScriptNodeInstance *p_node, Variant *p_working_mem, int p_flow_stack_pos, int p_pass,
                       Variant::CallError &r_error, String &r_error_str, Variant &r_state);
    // Lays out p_function's code when every node it steps can run from a prepared dependency list.
    static void _compile_function(FunctionRuntime &p_function);

    // Fills p_node's dep_schedule by the walk _dependency_step makes, with an explicit stack;
    // p_marks (one entry per pass counter) records the nodes the walk has met, stamped p_stamp. False,
    // with no list, when the list would pass p_budget entries.
    static bool _build_dependency_schedule(VisualScriptNodeInstance *p_node, Vector<int32_t> &p_marks, int32_t p_stamp,
                                           int64_t &p_budget);
    static VisualScriptNodeInstance *_search_function_node(const FunctionRuntime &p_function, int p_id);
    // The runtime a flow-stack entry names, among the function's own: a frame only ever indexes its
    // own function's slots.
    static _FORCE_INLINE_ VisualScriptNodeInstance *_find_function_node(const FunctionRuntime &p_function, int p_id) {
        const int table_size = p_function.nodes_by_id.size();
        if (likely(table_size)) {
            const int64_t index = int64_t(p_id) - p_function.id_base;
            return index >= 0 && index < table_size ? p_function.nodes_by_id.ptr()[index] : nullptr;
        }
        return _search_function_node(p_function, p_id);
    }
    VisualScriptNodeInstance *_flow_node(const FunctionRuntime &p_function, int p_id) const {
        return _find_function_node(p_function, p_id);
    }
    void _dependency_step(VisualScriptNodeInstance *p_node, int p_pass, int *p_pass_stack,
                          const Variant **p_input_args, Variant **p_output_args, Variant *p_variant_stack,
                          Variant::CallError &r_error, String &r_error_str, VisualScriptNodeInstance **r_error_node,
                          int p_depth, const RunGuard &p_guard);

public:
    // Builds the runtime of every function of the script for the owner, and turns on the owner's
    // processing callbacks the script defines. Called once, right after construction.
    void create(const Ref<VisualScript> &p_script, Object *p_owner);

    FrameLayout get_frame_layout(const FunctionRuntime &p_function) const;
    // The runtime record of a function, or null when the function was not built.
    const FunctionRuntime *get_function_runtime(const StringName &p_name) const;
    // The runtime of a graph node, or null.
    VisualScriptNodeInstance *get_node_instance(int p_id) const;
    const Vector<Variant> &get_default_inputs() const { return default_inputs; }
    int get_max_inputs() const { return max_inputs; }
    int get_max_outputs() const { return max_outputs; }

    // Runs a function from p_node in a frame laid out as get_frame_layout says, p_stack_size bytes
    // long, whose value stack holds live values. The run destroys them when it ends or fails; when
    // it yields, it hands them to the returned VisualScriptFunctionState instead. A yielded call goes
    // on by calling this again on the state's frame copy with the saved node, flow position and
    // pass, and p_resuming_yield set.
    Variant _call_internal(const StringName &p_method, void *p_stack, int p_stack_size,
                           VisualScriptNodeInstance *p_node, int p_flow_stack_pos, int p_pass,
                           bool p_resuming_yield, Variant::CallError &r_error);

    // Member variables, for the nodes that read and write them: false when there is none of the name.
    bool set_variable(const StringName &p_variable, const Variant &p_value) {
        Map<StringName, Variant>::Element *E = member_values.find(p_variable);
        if (!E) {
            return false;
        }
        E->get() = p_value;
        return true;
    }
    bool get_variable(const StringName &p_variable, Variant *r_variable) const {
        const Map<StringName, Variant>::Element *E = member_values.find(p_variable);
        if (!E) {
            return false;
        }
        *r_variable = E->get();
        return true;
    }
    Object *get_owner_ptr() const { return owner; }
    Object *get_owner() override { return owner; }
    VisualScript *get_script_ptr() const { return script.ptr(); }

    // -- Object interface -----------------------------------------------------------------------------
    // Member variables, also those that are not exported; no type check on writes.
    bool set(const StringName &p_name, const Variant &p_value) override;
    bool get(const StringName &p_name, Variant &r_ret) const override;
    // The exported member variables only.
    void get_property_list(List<PropertyInfo> *p_properties) const override;
    // The declared type of a member variable; NIL, reported, for any other name.
    Variant::Type get_property_type(const StringName &p_name, bool *r_is_valid = nullptr) const;
    void get_method_list(List<MethodInfo> *p_list) const override;
    bool has_method(const StringName &p_method) const override;
    Variant call(const StringName &p_method, const Variant **p_args, int p_argcount,
                 Variant::CallError &r_error) override;
    // Forwarded to the script's "_notification"; a script without one ignores it.
    void notification(int p_notification) override;
    // The script's "_to_string", which must return a String.
    String to_string(bool *r_valid) override;
    int get_rpc_mode(const StringName &p_method) const override;
    int get_rset_mode(const StringName &p_member) const override { return (void)p_member, 0; }
    Ref<Script> get_script() const override;
    ScriptLanguage *get_language() override;

    VisualScriptInstance();
    ~VisualScriptInstance() override;
};

// A call suspended by a yielding node, resumed once: directly, or by the emission of a signal it
// was connected to. Holds the call's whole frame, whose values it owns until the resume.
class VisualScriptFunctionState : public Reference {
    VXCLASS(VisualScriptFunctionState, Reference);

    friend class VisualScriptInstance;

    ObjectID owner_id = 0;  // checked before a resume: the owner may be gone
    ObjectID script_id = 0;
    uint64_t instance_serial = 0;
    VisualScriptInstance *instance = nullptr; // not owned; only used once the ids above check out
    StringName function;                      // empty before the yield and once spent
    Vector<uint8_t> frame_bytes;              // the frame; its first stack_slots Variants are live
    int work_mem_idx = 0;
    int stack_slots = 0;
    VisualScriptNodeInstance *resume_node = nullptr; // not owned
    int flow_pos = 0;
    int pass = 0;

    // Empties frame_bytes, destroying the live values it holds.
    void _release_frame();
    // The instance, when the owner, the script and the instance of the yield are all still there.
    VisualScriptInstance *_live_instance() const;
    Variant _run(const Array &p_args, Variant::CallError &r_error);

protected:
    static void _bind_methods();

public:
    // Takes over a frame that a yield left: the values in its first p_stack_slots slots now belong
    // to the state.
    void suspend(VisualScriptInstance *p_instance, const StringName &p_function, const void *p_frame, int p_frame_size,
                 int p_work_mem_idx, int p_stack_slots, VisualScriptNodeInstance *p_resume_node, int p_flow_pos,
                 int p_pass);

    // One-shot: the next emission of the signal resumes the call with the signal's values followed
    // by p_binds. The connection holds a reference to the state until then.
    void connect_to_signal(Object *p_obj, const String &p_signal, Array p_binds);
    // Runs the call on; the yielding node gets p_args. The function's result, or a new state when
    // it yields again; nil, reported, when the state is spent or its instance is gone.
    Variant resume(Array p_args = Array());
    bool is_valid() const { return function != StringName(); }
    Variant _signal_callback(const Variant **p_args, int p_argcount, Variant::CallError &r_error);

    VisualScriptFunctionState() {}
    ~VisualScriptFunctionState() override;
};

typedef Ref<VisualScriptNode> (*VisualScriptNodeRegisterFunc)(const String &p_type);

// The language's entry in the script registry: one exists while the module is registered.
class VisualScriptLanguage : public ScriptLanguage {
public:
    // One recorded call level; every field points into the frame of a running call.
    struct DebugCallFrame {
        Variant *stack = nullptr;
        Variant **working_memory = nullptr;
        const StringName *function_name = nullptr;
        VisualScriptInstance *instance = nullptr;
        int *current_node_id = nullptr;
    };

private:
    Map<String, VisualScriptNodeRegisterFunc> register_funcs;

public:
    static VisualScriptLanguage *singleton;

    int _debug_parse_error_node = -1;
    String _debug_parse_error_file;
    String _debug_error;
    int _debug_call_stack_pos = 0;
    int _debug_max_call_stack = 0;
    DebugCallFrame *_call_stack = nullptr;

    StringName notification_name;
    StringName step_name;
    StringName subcall_name;

    Mutex lock; // guards every visual script's table of live instances
    // Calls nested on one thread, from "debug/settings/visual_script/max_call_stack" cut to
    // 1..VisualScriptInstance::MAX_CALL_DEPTH so that no setting lets calls exhaust the machine stack.
    int max_call_depth = 1024;

    void add_register_func(const String &p_name, VisualScriptNodeRegisterFunc p_func);
    // Break into an attached script debugger, when the caller is the main thread; false (and
    // nothing done) otherwise. A parse break names node 0 of the script at p_file.
    bool debug_break(const String &p_error, bool p_allow_continue = true);
    void debug_break_parse(const String &p_file, const String &p_error);
    // Records a call level for the debugger to inspect at a break: only while a debugger exists,
    // only on the main thread, and only below the level limit. False when nothing was recorded.
    bool debug_enter_call(Variant *p_stack, Variant **p_working_memory, const StringName *p_function,
                          VisualScriptInstance *p_instance, int *p_current_node_id);
    void debug_exit_call() { _debug_call_stack_pos--; }

    String debug_get_error() const override { return _debug_error; }
    int debug_get_stack_level_count() const override;
    int debug_get_stack_level_line(int p_level) const override;
    String debug_get_stack_level_function(int p_level) const override;
    String debug_get_stack_level_source(int p_level) const override;
    // "node_name", then "input/"..., "output/"... and "working_mem/mem_"... of the level's node.
    void debug_get_stack_level_locals(int p_level, List<String> *p_locals, List<Variant> *p_values,
                                      int p_max_subitems = -1, int p_max_depth = -1) override;
    // "variables/" + name for each member variable with a value, in name order.
    void debug_get_stack_level_members(int p_level, List<String> *p_members, List<Variant> *p_values,
                                       int p_max_subitems = -1, int p_max_depth = -1) override;
    // The creator registered under the name, or null.
    VisualScriptNodeRegisterFunc get_register_func(const String &p_name) const {
        const Map<String, VisualScriptNodeRegisterFunc>::Element *E = register_funcs.find(p_name);
        return E ? E->get() : nullptr;
    }

    String get_name() const override { return "VisualScript"; }
    String get_type() const { return "VisualScript"; }
    String get_extension() const { return "vs"; }
    void get_recognized_extensions(List<String> *p_extensions) const { p_extensions->push_back("vs"); }
    Error execute_file(const String &p_path) { return (void)p_path, OK; }

    Ref<Script> script_template(const String &p_class_name, const String &p_base_class_name) const override;
    void apply_template(const String &p_class_name, const String &p_base_class_name,
                        const Ref<Script> &p_script) const override;
    bool validate(const String &p_script, int &r_line_error, int &r_col_error, String &r_test_error,
                  const String &p_path = "", List<String> *r_functions = nullptr) const override;
    Ref<Script> new_script() const override;

    VisualScriptLanguage();
    ~VisualScriptLanguage() override;
};

#endif // VEXEL_MODULES_VISUAL_SCRIPT_VISUAL_SCRIPT_H
