#ifndef VEXEL_VXSCRIPT_FUNCTION_H
#define VEXEL_VXSCRIPT_FUNCTION_H

// One compiled script function and the virtual machine that runs it. The code is a vector of 32-bit
// words: an opcode word followed by its operands. An address operand carries its mode in the top 8
// bits and an index in the low 24; every other operand is a raw integer (count, type, operator,
// built-in index, name index or absolute jump target). Bytecode lives in memory only, so these
// numbers are shared by the compiler and the machine alone.

#include <atomic>

#include "core/object/reference.h"
#include "core/object/script_language.h"
#include "core/string/string_name.h"
#include "core/templates/list.h"
#include "core/templates/self_list.h"
#include "core/templates/vector.h"
#include "core/variant/variant.h"

class VXScript;
class VXScriptInstance;
class VXScriptFunctionState;
struct VXScriptFrame;

// What a suspended call needs to go on: the saved frame (stack_size Variant slots, then room for
// the argument pointers), where it stopped, and the value it is resumed with.
struct VXScriptCallState {
    VXScript *script = nullptr;              // the function's own script
    VXScriptInstance *instance = nullptr;    // null for a call without instance
    Vector<uint8_t> stack;                   // the frame, in place
    int stack_size = 0;                      // live Variant slots at the front of stack
    Variant self;
    int ip = 0;
    int line = 0;
    int missing_arguments = 0;
    Variant result; // read by BC_RESUMED_VALUE
};

// The declared type of an argument, return value or typed member, as the machine checks it.
struct VXScriptDataType {
    enum Kind {
        UNINITIALIZED,
        BUILTIN,
        NATIVE,
        SCRIPT,
        VXSCRIPT,
    };

    bool has_type = false;
    Kind kind = UNINITIALIZED;
    Variant::Type builtin_type = Variant::NIL;
    StringName native_type;
    Script *script_type = nullptr;
    Ref<Script> script_type_ref; // keeps script_type alive

    bool is_type(const Variant &p_variant, bool p_allow_implicit_conversion = false) const;
};

class VXScriptFunction {
public:
    enum Opcode {
        BC_EVALUATE,
        BC_IS_INSTANCE_OF,
        BC_HAS_BUILTIN_TYPE,
        BC_STORE_KEYED,
        BC_LOAD_KEYED,
        BC_STORE_ATTRIBUTE,
        BC_LOAD_ATTRIBUTE,
        BC_STORE_OWNER_PROPERTY,
        BC_LOAD_OWNER_PROPERTY,
        BC_COPY,
        BC_COPY_TRUE, // 10
        BC_COPY_FALSE,
        BC_COPY_AS_BUILTIN,
        BC_COPY_AS_NATIVE,
        BC_COPY_AS_SCRIPT,
        BC_CONVERT_BUILTIN,
        BC_CONVERT_NATIVE,
        BC_CONVERT_SCRIPT,
        BC_MAKE_VALUE,
        BC_MAKE_ARRAY,
        BC_MAKE_DICTIONARY, // 20
        BC_INVOKE,
        BC_INVOKE_RESULT,
        BC_INVOKE_BUILTIN,
        BC_RESERVED_STOP,
        BC_INVOKE_BASE,
        BC_SUSPEND,
        BC_SUSPEND_ON_SIGNAL,
        BC_RESUMED_VALUE,
        BC_GOTO,
        BC_GOTO_IF, // 30
        BC_GOTO_UNLESS,
        BC_GOTO_DEFAULTS,
        BC_RETURN,
        BC_LOOP_START,
        BC_LOOP_NEXT,
        BC_RESERVED_SKIP3,
        BC_RESERVED_SKIP1,
        BC_LINE,
        BC_STOP,
        BC_MAX,
    };

    enum Address {
        ADDR_BITS = 24,
        ADDR_MASK = (1 << ADDR_BITS) - 1,
        ADDR_SELF = 0,
        ADDR_SCRIPT = 1,
        ADDR_MEMBER = 2,
        ADDR_SCRIPT_CONSTANT = 3,
        ADDR_FUNCTION_CONSTANT = 4,
        ADDR_TEMPORARY = 5,
        ADDR_VARIABLE = 6,
        ADDR_GLOBAL = 7,
        ADDR_RESERVED = 8,
        ADDR_NIL = 9,
    };

    static int make_address(int p_mode, int p_index) { return (p_mode << ADDR_BITS) | (p_index & ADDR_MASK); }

    // The machine's own forms of the frequent instructions, made by finalize() in its copy of the
    // code once every operand, length and jump target of the function was checked; never in code.
    // Same lengths as the instructions they stand for, so that every position stays where it was.
    enum PreparedOpcode {
        BCP_ADD = BC_MAX, // EVALUATE of one operator on plain operands (see _prepare)
        BCP_SUBTRACT,
        BCP_MULTIPLY,
        BCP_EQUAL,
        BCP_NOT_EQUAL,
        BCP_LESS,
        BCP_LESS_EQUAL,
        BCP_GREATER,
        BCP_GREATER_EQUAL,
        BCP_EVALUATE, // any other operator
        BCP_COPY,
        BCP_GOTO,
        BCP_GOTO_IF,
        BCP_GOTO_UNLESS,
        BCP_GOTO_IF_RESULT, // a GOTO_IF on the result of the comparison just before it
        BCP_GOTO_UNLESS_RESULT,
        BCP_RETURN,
        BCP_LOOP_NEXT,
        BCP_STORE_KEYED,
        BCP_LOAD_KEYED,
        BCP_INVOKE,
        BCP_INVOKE_RESULT,
        BCP_LINE,
        // The forms of the hottest instructions whose operand kinds are known from the opcode, so
        // that their handlers decode none: _SS two stack slots, _SI a stack slot and an int
        // constant that fits in 32 bits, held in the operand word itself. The written operand is a
        // stack slot in every form.
        BCP_ADD_SS,
        BCP_ADD_SI,
        BCP_SUBTRACT_SS,
        BCP_SUBTRACT_SI,
        BCP_MULTIPLY_SS,
        BCP_MULTIPLY_SI,
        BCP_EQUAL_SS,
        BCP_EQUAL_SI,
        BCP_NOT_EQUAL_SS,
        BCP_NOT_EQUAL_SI,
        BCP_LESS_SS,
        BCP_LESS_SI,
        BCP_LESS_EQUAL_SS,
        BCP_LESS_EQUAL_SI,
        BCP_GREATER_SS,
        BCP_GREATER_SI,
        BCP_GREATER_EQUAL_SS,
        BCP_GREATER_EQUAL_SI,
        BCP_COPY_SS,    // a stack slot into a stack slot
        BCP_RETURN_S,   // a stack slot, moved out
        BCP_LOOP_NEXT_S, // the container a stack slot, counter and element two different slots
        // Instructions with members of the call's instance among their operands (written ones too),
        // the others plain: each use checks the instance as the general instructions do.
        BCP_EVALUATE_MEMBER,
        BCP_COPY_MEMBER,
        BCP_RETURN_MEMBER,
        BCP_MAX,
    };

    struct ScopeEvent {
        int line = 0;
        int pos = 0;
        bool added = false;
        StringName identifier;
    };

    StringName source;
    Variant nil;
    Vector<Variant> constants;
    Vector<StringName> global_names;
    Vector<int> default_arguments;
    int default_argument_count = 0;
    Vector<int> code;
    int argument_count = 0;
    int stack_size = 0;
    int max_call_arguments = 0;
    int initial_line = 0;
    bool is_static = false;
    int rpc_mode = 0;
    VXScript *script = nullptr;
    StringName name = "<anonymous>";
    Vector<VXScriptDataType> argument_types;
    VXScriptDataType return_type;
    List<ScopeEvent> scope_events;

    VXScriptDataType get_argument_type(int p_idx) const;

    // Runs the function on p_instance (null: no self). Argument count and declared types are
    // checked into r_err; a failure inside the code is reported as a script error with this
    // function's source and line, ends the call with nil and leaves r_err at CALL_OK. With p_state
    // the call continues where it was suspended (instance and arguments come from the state). A
    // call that yields returns its VXScriptFunctionState.
    Variant call(VXScriptInstance *p_instance, const Variant **p_args, int p_argcount, Variant::CallError &r_err,
                 VXScriptCallState *p_state = nullptr);

    // The call-depth limit, from "debug/settings/vxscript/max_call_stack" (set by the language).
    static void set_max_call_stack(int p_depth) { max_call_stack = p_depth; }
#ifdef VEXEL_FUZZ_BUDGET
    // Fuzz builds only: instructions left for the input (-1: no limit; at 0 every function ends at
    // its next instruction) and the allocator's usage in bytes above which they end too (0: none).
    static int64_t fuzz_instruction_budget;
    static uint64_t fuzz_memory_budget;
#endif
    static int get_max_call_stack() { return max_call_stack; }

    // Whether a call of this function is on some thread's stack now: its script must not be rebuilt
    // (which frees this record) until the call has returned.
    bool is_running() const { return running_calls.load(std::memory_order_relaxed) > 0; }

    // Call sites remember which function a name found on a script; whoever changes what a script's
    // methods are (its method map, its base) calls this, which forgets every remembered answer.
    static void methods_changed() { method_generation.fetch_add(1, std::memory_order_relaxed); }
    static uint64_t get_method_generation() { return method_generation.load(std::memory_order_relaxed); }

    // Frees p_function; while a call of it is still on the stack (its script went during the call,
    // as when a method replaces its object's script), the end of that call frees it.
    static void release(VXScriptFunction *p_function);

    // Caches the raw pointers and facts the machine reads; the compiler calls it once the record is
    // complete (and whoever changes the record afterwards calls it again).
    void finalize();

    // The text the machine composes for a failed call: "Invalid call to function 'f'. ...".
    static String call_error_text(const Variant::CallError &p_err, const String &p_subject, const Variant **p_args);

private:
    std::atomic<int> running_calls{0};
    std::atomic<bool> retired{false}; // released while running: the last call to end frees it
    static int max_call_stack;
    static std::atomic<uint64_t> method_generation;

    const int *_code_ptr = nullptr; // the machine's copy of code (see _prepare)
    int _code_size = 0;
    int _opcode_limit = BC_MAX; // BCP_MAX while the prepared copy runs
    Vector<int> _prepared;
    Vector<uint8_t> _boundaries; // with the prepared copy: 1 where an instruction starts
    const Variant *_constants_ptr = nullptr;
    int _constant_count = 0;
    const StringName *_global_names_ptr = nullptr;
    int _global_name_count = 0;
    const int *_default_arg_ptr = nullptr;
    int _default_arg_count = 0;
    bool _has_typed_arguments = false; // some argument declares a type: the entry checks them
    // What the common entry (see _enter) reads, fixed by finalize().
    bool _fast_entry = false; // code, untyped arguments, counts that are not negative
    int _min_arguments = 0; // argument_count - default_argument_count
    // Bit n set: a call with n arguments from prepared code enters by _push (the code is prepared,
    // _fast_entry, n a count it takes). Counts of 64 and more take the general road.
    uint64_t _prepared_push_counts = 0;
    size_t _frame_bytes = 0; // stack_size slots and max_call_arguments pointers
    size_t _block_bytes = 0; // the frame header and _frame_bytes, as taken from the frame stack

    // Makes the prepared copy of code, or none when some instruction is malformed (that code runs
    // as it is, through the checked instructions that report it).
    void _prepare();
    // call, where p_counted false skips the count of running calls: for a call made by a running
    // call of this same function, whose count keeps the record.
    Variant _call(VXScriptInstance *p_instance, const Variant **p_args, int p_argcount, Variant::CallError &r_err,
                  VXScriptCallState *p_state, bool p_counted);
    // Starts a call of this function on a new frame above p_caller (null: a new activation). Null
    // when the call does not run: no code, arguments refused (r_err says why), the call-depth limit
    // or no memory for the frame (both reported); a call that does not run gives nil.
    VXScriptFrame *_enter(VXScriptInstance *p_instance, const Variant **p_args, int p_argcount,
                          Variant::CallError &r_err, VXScriptCallState *p_state, bool p_counted,
                          VXScriptFrame *p_caller);
    VXScriptFrame *_enter_slow(VXScriptInstance *p_instance, const Variant **p_args, int p_argcount,
                               Variant::CallError &r_err, VXScriptCallState *p_state, bool p_counted,
                               VXScriptFrame *p_caller);
    void _begin(VXScriptFrame *p_frame, bool p_counted);
    bool _can_push(int p_argcount) const;
    bool _can_push_prepared(int p_argcount) const;
    // What a frame made by _push holds on its instance (see _push).
    enum PushHolds {
        PUSH_OWN_HOLDS, // what _take_instance_holds takes (also without an instance)
        PUSH_ON_HOLDER, // nothing: the caller holds the instance for longer than the call
        PUSH_OWNER_KEPT, // the life record only: a slot of the caller keeps the owner
    };
    template <PushHolds H, class A>
    VXScriptFrame *_push(VXScriptInstance *p_instance, const A &p_arg, int p_argcount, bool p_counted,
                         VXScriptFrame *p_caller);
    // Ends the call of p_frame: its slots, holds and frame go (its result is the machine's to move).
    static void _leave(VXScriptFrame *p_frame);
    // Runs the activation whose first frame is p_frame until that frame returns, into r_result.
    // Script-to-script calls push and pop frames here, without a machine call of their own.
    static void _run(VXScriptFrame *p_frame, Variant &r_result);
    void _report(const String &p_text, int p_line) const;
    // The Variant an address operand names in p_frame (self and the script value are made on first
    // use), or null when the address is bad.
    Variant *_resolve(int p_address, VXScriptFrame *p_frame) const;
};

// A suspended call, as scripts see it: "resume" goes on with it, a yield on a signal resumes it
// when the signal comes, and the call's first state emits "completed" with the final result. The
// script and the instance keep the states of their calls on lists (under the language lock) and
// cut them loose when they go, so a state never runs code that no longer exists.
class VXScriptFunctionState : public Reference {
    VXCLASS(VXScriptFunctionState, Reference);

    friend class VXScriptFunction;
    friend class VXScript;
    friend class VXScriptInstance;

    VXScriptFunction *function = nullptr; // null once resumed
    VXScriptCallState state;
    Ref<VXScriptFunctionState> first_state; // the call's first suspension, for the later ones
    SelfList<VXScriptFunctionState> script_link;
    SelfList<VXScriptFunctionState> instance_link;

protected:
    static void _bind_methods();

public:
    Variant resume(const Variant &p_arg = Variant());
    bool is_valid(bool p_extended_check = false) const;
    // Signal arguments first, the bound state last.
    Variant _signal_callback(const Variant **p_args, int p_argcount, Variant::CallError &r_error);

    // Releases the saved slots; the owner lists run it on every state they cut loose.
    void _clear_saved_slots();

    VXScriptFunctionState();
    ~VXScriptFunctionState() override;
};

#endif // VEXEL_VXSCRIPT_FUNCTION_H
