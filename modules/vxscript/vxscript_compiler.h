#ifndef VEXEL_VXSCRIPT_COMPILER_H
#define VEXEL_VXSCRIPT_COMPILER_H

// Turns a parsed script tree into a VXScript: its class tables and one VXScriptFunction per
// function, plus the implicit initialiser of each class level. Every step answers an Error or an
// operand address that is negative on failure; the first failure keeps its message and line.

#include "modules/vxscript/vxscript.h"
#include "modules/vxscript/vxscript_parser.h"

class VXScriptCompiler {
    typedef VXScriptParser P;

    struct CodeGen {
        VXScript *script = nullptr;
        const P::ClassNode *class_node = nullptr;
        const P::FunctionNode *function_node = nullptr;

        Map<StringName, int> stack_identifiers;
        List<Map<StringName, int>> stack_id_stack;
        Vector<Variant> constants;
        Map<StringName, int> name_map;
        Vector<int> opcodes;
        int stack_max = 0;
        int call_max = 0;
        int current_line = 0;

        // Open loops and match branches: where break and continue go.
        struct JumpScope {
            Vector<int> break_patches;
            Vector<int> continue_patches;
            int continue_target = -1; // known target, or -1 to patch later
        };
        List<JumpScope> jump_scopes;

        // Where each named local lives over which lines, for the debugger's locals listing.
        List<VXScriptFunction::ScopeEvent> scope_events;

        void push_stack_identifiers() { stack_id_stack.push_back(stack_identifiers); }
        void pop_stack_identifiers() {
            _record_scope_exits(stack_id_stack.back()->get());
            stack_identifiers = stack_id_stack.back()->get();
            stack_id_stack.pop_back();
        }
        void add_stack_identifier(const StringName &p_name, int p_slot) {
            stack_identifiers[p_name] = p_slot;
            _record_scope_event(p_name, p_slot, true, current_line);
        }
        void _record_scope_event(const StringName &p_name, int p_slot, bool p_added, int p_line);
        void _record_scope_exits(const Map<StringName, int> &p_outer);
        void alloc_stack(int p_level) {
            if (p_level >= stack_max) {
                stack_max = p_level + 1;
            }
        }
        void alloc_call(int p_args) {
            if (p_args > call_max) {
                call_max = p_args;
            }
        }
        int get_name_map_pos(const StringName &p_name);
        int get_constant_pos(const Variant &p_value);
        int pos() const { return opcodes.size(); }
        void add(int p_word) { opcodes.push_back(p_word); }
    };

    const P *parser = nullptr;
    String error;
    int err_line = 0;
    int err_column = 0;
    String source;
    Map<const P::ClassNode *, VXScript *> class_scripts;
    Set<const P::ClassNode *> parsed_classes;  // class level compiled
    Set<const P::ClassNode *> parsing_classes; // class level under way

    bool _set_error(const String &p_error, const P::Node *p_node);
    static Variant::Operator _variant_operator(P::OperatorNode::Operator p_op);
    VXScriptDataType _vxtype_from_datatype(const P::DataType &p_type) const;
    int _class_address(CodeGen &codegen, VXScript *p_class);

    int _temp(CodeGen &codegen, int p_level);
    int _parse_arguments(CodeGen &codegen, const Vector<P::Node *> &p_args, int p_from, int &r_level,
                         Vector<int> &r_addrs);
    int _parse_identifier(CodeGen &codegen, const P::IdentifierNode *p_id, int p_stack_level);
    int _parse_assign(CodeGen &codegen, const P::OperatorNode *p_op, int p_stack_level);
    int _parse_expression(CodeGen &codegen, const P::Node *p_expression, int p_stack_level, bool p_root = false);
    int _parse_operator_chain(CodeGen &codegen, const P::OperatorNode *p_op, int p_stack_level, bool p_root);
    // The deeper link of an operator chain, compiled just before its parent asks for it.
    const P::Node *compiled_link = nullptr;
    int compiled_link_address = -1;
    int compiled_link_level = 0;
    Error _parse_block(CodeGen &codegen, const P::BlockNode *p_block, int p_stack_level);
    Error _parse_function(VXScript *p_script, const P::ClassNode *p_class, const P::FunctionNode *p_func,
                          const P::BlockNode *p_implicit_block = nullptr, bool p_ready = false);
    Error _parse_class(VXScript *p_script, const P::ClassNode *p_class);
    Error _parse_class_levels(VXScript *p_script, const P::ClassNode *p_class);
    void _make_inner_class_scripts(VXScript *p_script, const P::ClassNode *p_class, bool p_keep_state);
    // An inner script taken again (kept across the reload or found among the orphans) is compiled
    // anew under its live instances: their member values are kept by name.
    void _reuse_inner_script(VXScript *p_script);
    Error _compile_class_functions(VXScript *p_script, const P::ClassNode *p_class);

    struct ReusedScript {
        Ref<VXScript> script;
        Vector<VXScript::KeptInstance> kept;
    };
    Vector<ReusedScript> reused_scripts;
    Vector<Ref<VXScript>> dropped_scripts; // inner classes this compile let go

public:
    // p_keep_state: the inner scripts of the same names are taken again (a reload under live
    // instances), so the objects that refer to them stay valid.
    Error compile(const VXScriptParser *p_parser, VXScript *p_script, bool p_keep_state = false);
    const String &get_error() const { return error; }
    int get_error_line() const { return err_line; }
    int get_error_column() const { return err_column; }
};

#endif // VEXEL_VXSCRIPT_COMPILER_H
