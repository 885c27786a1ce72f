#ifndef VEXEL_VXSCRIPT_PARSER_H
#define VEXEL_VXSCRIPT_PARSER_H

// The script parser: source text or a compiled token buffer becomes a tree of nodes, one ClassNode
// for the file and one per inner class. The first error of a parse is kept with its line and column;
// nothing is thrown. The parser owns every node it makes and frees them all at once in clear(); links
// between nodes never own.
//
// A parse runs: the class parse (with expressions folded as they are read), inheritance
// resolution, the class-level type checks, then the block checks of every function (which also
// lower `match` statements to conditions). Validation mode loads no resource; dependency listing
// stops after the class parse. The passes after the class parse are in vxscript_analyzer.cpp.
//
// Sections:
//   DataType      the static type record of declarations and expressions
//   Nodes         the twenty node classes and their enumerations
//   Parser        entry points, error record and the parsing operations

#include "core/io/multiplayer_api.h"
#include "core/object/object.h"
#include "core/object/reference.h"
#include "core/object/script_language.h"
#include "core/templates/list.h"
#include "core/templates/local_vector.h"
#include "core/templates/map.h"
#include "core/templates/set.h"
#include "core/templates/vector.h"
#include "core/variant/visit_guard.h"
#include "modules/vxscript/vxscript_functions.h"
#include "modules/vxscript/vxscript_tokenizer.h"

class VXScript;
struct VXScriptDataType;

class VXScriptParser {
public:
    // Nesting of expressions, blocks and classes stops here with a parse error instead of running
    // the stack out on hostile text.
    static const int MAX_NESTING_DEPTH = MAX_RECURSION_DEPTH;

    struct ClassNode;

    // Remote-call modes of functions and members: the networking layer's own.
    typedef MultiplayerAPI::RPCMode RPCMode;

    // -- DataType ---------------------------------------------------------------------------------

    struct DataType {
        enum Kind {
            BUILTIN,    // a built-in Variant type
            NATIVE,     // an engine class
            SCRIPT,     // a script resource of any language
            VXSCRIPT,   // a script resource of this language
            CLASS,      // a class of the file being parsed
            UNRESOLVED, // a written name not looked up yet (native_type holds it)
        };

        Kind kind = UNRESOLVED;
        bool has_type = false;     // false: untyped, any value passes
        bool is_constant = false;  // a constant value; assigning to it is refused
        bool is_meta_type = false; // the value is the type itself (a class used as a value)
        bool infer_type = false;   // declared with ":=": the type comes from the value
        Variant::Type builtin_type = Variant::NIL;
        StringName native_type;
        Ref<Script> script_type;
        ClassNode *class_type = nullptr;

        // The type as messages show it ("int", "Node", a class name, "null" for BUILTIN nil,
        // "var" when untyped).
        String to_string() const;
        bool operator==(const DataType &p_other) const;
        bool operator!=(const DataType &p_other) const { return !(*this == p_other); }
    };

    // -- Nodes ------------------------------------------------------------------------------------

    struct Node {
        enum Type {
            TYPE_CLASS,
            TYPE_FUNCTION,
            TYPE_BUILT_IN_FUNCTION,
            TYPE_BLOCK,
            TYPE_IDENTIFIER,
            TYPE_TYPE,
            TYPE_CONSTANT,
            TYPE_ARRAY,
            TYPE_DICTIONARY,
            TYPE_SELF,
            TYPE_OPERATOR,
            TYPE_CONTROL_FLOW,
            TYPE_LOCAL_VAR,
            TYPE_CAST,
            TYPE_ASSERT,
            TYPE_BREAKPOINT,
            TYPE_NEWLINE,
            TYPE_INTERNAL = 100, // match records: reached only through their owner
        };

        Node *next = nullptr; // allocation chain: the node made just before this one
        int line = 0;
        int column = 0;
        Type type = TYPE_INTERNAL;

        virtual DataType get_datatype() const { return DataType(); }
        virtual void set_datatype(const DataType &) {}
        // The stored type itself, for nodes that keep one (null for the others): read without a copy.
        virtual const DataType *get_datatype_ptr() const { return nullptr; }
        virtual ~Node() {}
    };

    struct FunctionNode;
    struct BlockNode;
    struct ConstantNode;
    struct LocalVarNode;
    struct OperatorNode;

    struct ClassNode : public Node {
        bool is_tool = false;
        StringName name; // empty for an unnamed main class
        bool has_extends = false;
        bool has_class_name = false;
        String icon_path; // as written after "class_name"; empty when none
        StringName extends_path;
        Vector<StringName> extends_names;
        DataType base_type;
        Vector<ClassNode *> subclasses;

        struct Member {
            PropertyInfo export_info;
            StringName identifier;
            DataType data_type;
            StringName setter;
            StringName getter;
            int line = 0;
            Node *expression = nullptr;
            OperatorNode *init_assignment = nullptr;
            RPCMode rpc_mode = MultiplayerAPI::RPC_MODE_DISABLED;
        };

        struct Constant {
            Node *expression = nullptr;
            DataType type;
        };

        struct Signal {
            StringName name;
            Vector<StringName> arguments;
            int line = 0;
        };

        Vector<Member> members;
        Map<StringName, Constant> constants;
        Vector<FunctionNode *> functions;
        Vector<FunctionNode *> static_functions;
        Vector<Signal> signals;
        BlockNode *initializer = nullptr;
        BlockNode *ready_block = nullptr;
        ClassNode *outer_class = nullptr;
        int end_line = -1;

        ClassNode() { type = TYPE_CLASS; }
    };

    struct FunctionNode : public Node {
        bool is_static = false;
        RPCMode rpc_mode = MultiplayerAPI::RPC_MODE_DISABLED;
        bool has_yield = false;
        StringName name;
        DataType return_type;
        Vector<StringName> arguments;
        Vector<DataType> argument_types;
        Vector<Node *> default_values; // OP_ASSIGN [argument, value] per trailing defaulted argument
        BlockNode *body = nullptr;

        DataType get_datatype() const override { return return_type; }

        const DataType *get_datatype_ptr() const override { return &return_type; }
        void set_datatype(const DataType &p_type) override { return_type = p_type; }
        FunctionNode() { type = TYPE_FUNCTION; }
    };

    struct BlockNode : public Node {
        ClassNode *parent_class = nullptr;
        BlockNode *parent_block = nullptr;
        Vector<Node *> statements;
        Map<StringName, LocalVarNode *> variables;
        bool has_return = false;   // every path through the block returns
        bool can_break = false;    // a loop body
        bool can_continue = false; // a loop body or the branch container of a match
        Node *if_condition = nullptr;
        List<BlockNode *> nested_blocks;
        int end_line = -1;

        BlockNode() { type = TYPE_BLOCK; }
    };

    struct TypeNode : public Node {
        Variant::Type value_type = Variant::NIL;
        TypeNode() { type = TYPE_TYPE; }
    };

    struct BuiltInFunctionNode : public Node {
        VXScriptFunctions::Function function = VXScriptFunctions::FUNC_MAX;
        BuiltInFunctionNode() { type = TYPE_BUILT_IN_FUNCTION; }
    };

    struct IdentifierNode : public Node {
        StringName name;
        BlockNode *declaring_block = nullptr; // the block that declares it as a local variable
        DataType datatype;
        DataType get_datatype() const override { return datatype; }
        const DataType *get_datatype_ptr() const override { return &datatype; }
        void set_datatype(const DataType &p_type) override { datatype = p_type; }
        IdentifierNode() { type = TYPE_IDENTIFIER; }
    };

    struct LocalVarNode : public Node {
        StringName name;
        Node *initializer = nullptr;
        OperatorNode *assignment = nullptr;
        int assignment_count = 0;
        DataType datatype;
        DataType get_datatype() const override { return datatype; }
        const DataType *get_datatype_ptr() const override { return &datatype; }
        void set_datatype(const DataType &p_type) override { datatype = p_type; }
        LocalVarNode() { type = TYPE_LOCAL_VAR; }
    };

    struct ConstantNode : public Node {
        Variant value;
        DataType datatype;
        DataType get_datatype() const override { return datatype; }
        const DataType *get_datatype_ptr() const override { return &datatype; }
        void set_datatype(const DataType &p_type) override { datatype = p_type; }
        ConstantNode() { type = TYPE_CONSTANT; }
    };

    struct ArrayNode : public Node {
        Vector<Node *> elements;
        DataType datatype;
        DataType get_datatype() const override { return datatype; }
        const DataType *get_datatype_ptr() const override { return &datatype; }
        void set_datatype(const DataType &p_type) override { datatype = p_type; }
        ArrayNode() {
            type = TYPE_ARRAY;
            datatype.has_type = true;
            datatype.kind = DataType::BUILTIN;
            datatype.builtin_type = Variant::ARRAY;
        }
    };

    struct DictionaryNode : public Node {
        struct Pair {
            Node *key = nullptr;
            Node *value = nullptr;
        };
        Vector<Pair> elements;
        DataType datatype;
        DataType get_datatype() const override { return datatype; }
        const DataType *get_datatype_ptr() const override { return &datatype; }
        void set_datatype(const DataType &p_type) override { datatype = p_type; }
        DictionaryNode() {
            type = TYPE_DICTIONARY;
            datatype.has_type = true;
            datatype.kind = DataType::BUILTIN;
            datatype.builtin_type = Variant::DICTIONARY;
        }
    };

    struct SelfNode : public Node {
        SelfNode() { type = TYPE_SELF; }
    };

    struct OperatorNode : public Node {
        enum Operator {
            OP_CALL,
            OP_PARENT_CALL,
            OP_YIELD,
            OP_IS,
            OP_IS_BUILTIN,
            OP_INDEX,
            OP_INDEX_NAMED,
            OP_NEGATE,
            OP_POSITIVE,
            OP_NOT,
            OP_BIT_NEGATE, // 10
            OP_IN,
            OP_EQUAL,
            OP_NOT_EQUAL,
            OP_LESS,
            OP_LESS_EQUAL,
            OP_GREATER,
            OP_GREATER_EQUAL,
            OP_AND,
            OP_OR,
            OP_ADD, // 20
            OP_SUBTRACT,
            OP_MULTIPLY,
            OP_DIVIDE,
            OP_MODULE,
            OP_SHIFT_LEFT,
            OP_SHIFT_RIGHT,
            OP_INIT_ASSIGN,
            OP_ASSIGN,
            OP_ASSIGN_ADD,
            OP_ASSIGN_SUBTRACT, // 30
            OP_ASSIGN_MULTIPLY,
            OP_ASSIGN_DIVIDE,
            OP_ASSIGN_MODULE,
            OP_ASSIGN_SHIFT_LEFT,
            OP_ASSIGN_SHIFT_RIGHT,
            OP_ASSIGN_BIT_AND,
            OP_ASSIGN_BIT_OR,
            OP_ASSIGN_BIT_XOR,
            OP_BIT_AND,
            OP_BIT_OR, // 40
            OP_BIT_XOR,
            OP_TERNARY_IF,
            OP_TERNARY_ELSE,
        };

        Operator op = OP_CALL;
        Vector<Node *> arguments;
        DataType datatype;
        DataType get_datatype() const override { return datatype; }
        const DataType *get_datatype_ptr() const override { return &datatype; }
        void set_datatype(const DataType &p_type) override { datatype = p_type; }
        OperatorNode() { type = TYPE_OPERATOR; }
    };

    struct PatternNode : public Node {
        enum PatternType {
            PATTERN_CONSTANT,
            PATTERN_BIND,
            PATTERN_DICTIONARY,
            PATTERN_ARRAY,
            PATTERN_IGNORE_REST,
            PATTERN_WILDCARD,
        };
        PatternType pattern_type = PATTERN_CONSTANT;
        Node *constant = nullptr;
        StringName bind_name;
        Map<ConstantNode *, PatternNode *> dictionary;
        Vector<PatternNode *> array;
    };

    struct PatternBranchNode : public Node {
        Vector<PatternNode *> patterns;
        BlockNode *body = nullptr;
    };

    struct MatchNode : public Node {
        Node *subject = nullptr; // the matched value; the compiler stores it once in "#match_value"
        Vector<PatternBranchNode *> branches;

        struct CompiledBranch {
            Node *condition = nullptr;
            BlockNode *body = nullptr;
        };
        Vector<CompiledBranch> compiled_branches; // the branches as conditions, in source order
    };

    struct ControlFlowNode : public Node {
        enum FlowType {
            FLOW_IF,       // [condition]; an elif is a FLOW_IF alone in else_body
            FLOW_FOR,      // [loop variable, container]
            FLOW_WHILE,    // [condition]
            FLOW_BREAK,
            FLOW_CONTINUE,
            FLOW_RETURN,   // [value] or none
            FLOW_MATCH,    // match_node; body holds the branch bodies
        };
        FlowType flow_type = FLOW_IF;
        Vector<Node *> arguments;
        BlockNode *body = nullptr;
        BlockNode *else_body = nullptr;
        MatchNode *match_node = nullptr;
        ControlFlowNode() { type = TYPE_CONTROL_FLOW; }
    };

    struct CastNode : public Node {
        Node *source = nullptr;
        DataType cast_type;
        DataType result_type;
        DataType get_datatype() const override { return result_type; }
        const DataType *get_datatype_ptr() const override { return &result_type; }
        void set_datatype(const DataType &p_type) override { result_type = p_type; }
        CastNode() { type = TYPE_CAST; }
    };

    struct AssertNode : public Node {
        Node *condition = nullptr;
        Node *message = nullptr;
        AssertNode() { type = TYPE_ASSERT; }
    };

    struct NewLineNode : public Node {
        NewLineNode() { type = TYPE_NEWLINE; }
    };

    struct BreakpointNode : public Node {
        BreakpointNode() { type = TYPE_BREAKPOINT; }
    };

    // -- Parser -----------------------------------------------------------------------------------

    // Parses source text. p_validate_only: preloads are checked for existence, never loaded.
    // p_dependencies_only: stop after the class parse (dependencies and the class declaration).
    Error parse(const String &p_code, const String &p_base_path = "", bool p_validate_only = false,
                const String &p_self_path = "", bool p_dependencies_only = false);
    // Parses a compiled token buffer; a buffer the reader refuses returns the reader's error and
    // leaves the error text empty.
    Error parse_bytecode(const Vector<uint8_t> &p_bytecode, const String &p_base_path = "",
                         const String &p_self_path = "");

    const String &get_error() const { return error; }
    int get_error_line() const { return error_line; }
    int get_error_column() const { return error_column; }
    // The main ClassNode (also after a failed parse); null before the first parse.
    const ClassNode *get_parse_tree() const { return static_cast<const ClassNode *>(head); }
    const List<String> &get_dependencies() const { return dependencies; }

    // Frees every node (newest first) and resets the state.
    void clear();

    VXScriptParser();
    ~VXScriptParser();
    VXScriptParser(const VXScriptParser &) = delete;
    VXScriptParser &operator=(const VXScriptParser &) = delete;

    // The data type of a constant value.
    static DataType _type_from_variant(const Variant &p_value);

    // Where the parse met the completion cursor (U+FFFF), for tools that complete code.
    enum CompletionKind {
        COMPLETION_NONE,
        COMPLETION_IDENTIFIER = 1, // a name being written
        COMPLETION_CALL_ARGUMENTS = 8, // inside the argument list of a call
    };
    struct Completion {
        int kind = COMPLETION_NONE;
        StringName cursor; // the identifier written around the cursor
        ClassNode *class_node = nullptr;
        FunctionNode *function = nullptr;
        BlockNode *block = nullptr;
        int line = 0;
        int argument = 0; // index of the call argument under the cursor
        bool found = false;
        bool identifier_is_call = false; // the completed identifier is followed by "("
    };
    const Completion &get_completion() const { return completion; }

private:
    struct IndentLevel {
        int indent = 0;
        int tab_indent = 0;
        IndentLevel() {}
        IndentLevel(int p_indent, int p_tab_indent) : indent(p_indent), tab_indent(p_tab_indent) {}
        // The orders by width and by tab count disagree.
        bool is_mixed(const IndentLevel &p_other) const {
            return (indent == p_other.indent && tab_indent != p_other.tab_indent) ||
                   (indent > p_other.indent && tab_indent < p_other.tab_indent) ||
                   (indent < p_other.indent && tab_indent > p_other.tab_indent);
        }
    };

    // One entry of the flat operand/operator list of an expression.
    struct ExpressionEntry {
        bool is_op = false;
        OperatorNode::Operator op = OperatorNode::OP_CALL;
        Node *node = nullptr;
    };

    VXScriptTokenizer *tokenizer = nullptr; // set for the duration of one parse
    Node *head = nullptr;                   // the first node made: the main class
    Node *node_list = nullptr;              // the newest node of the allocation chain
    bool validate_only = false;
    int parenthesis_depth = 0; // newlines do not end expressions while above 0
    bool has_error = false;
    String error;
    int error_line = 0;
    int error_column = 0;
    bool dependencies_only = false;
    List<String> dependencies;
    int pending_newline_line = -1;
    LocalVector<IndentLevel> indent_stack; // innermost last, never empty while parsing
    String base_path;
    String self_path;
    ClassNode *current_class = nullptr;
    FunctionNode *current_function = nullptr;
    BlockNode *current_block = nullptr;
    bool cursor_found = false;
    Completion completion;
    PropertyInfo current_export;
    RPCMode rpc_mode = MultiplayerAPI::RPC_MODE_DISABLED;
    int nesting_depth = 0; // open expressions, blocks and classes (see MAX_NESTING_DEPTH)
    bool autoloads_read = false;
    Map<StringName, String> autoload_paths; // autoload name -> script path, read on first use

    // Node memory: blocks carved in order from large chunks, all returned at once by clear() after
    // the nodes' destructors ran. A parse makes tens of thousands of small nodes.
    enum { ARENA_CHUNK_SIZE = 64 * 1024 };
    LocalVector<uint8_t *> arena_chunks;
    uint32_t arena_used = ARENA_CHUNK_SIZE; // bytes taken from the newest chunk
    void *_arena_allocate(size_t p_size);

    // The operand/operator lists of the open expressions, innermost last: each parse works on its
    // own tail, so nested parses share one buffer instead of allocating their own.
    LocalVector<ExpressionEntry> expression_stack;

    // Scratch of the list reduction, reused by every expression (the reduction never nests).
    struct ReduceLink {
        int prev = -1; // neighbours among the entries still in the list; -1 at an end
        int next = -1;
        int priority = -3; // of an operator entry (-3: an operand)
        bool alive = true;
    };
    LocalVector<ReduceLink> reduce_links;
    LocalVector<int> reduce_order; // operator entries in the order they are reduced
    // The open links of the operator chains being folded, innermost last (see _reduce_operator).
    LocalVector<OperatorNode *> reduce_chain;
    // The same for the type reduction, with the type of the link just done: its parent takes it
    // from here instead of reducing it again (see _reduce_node_type).
    LocalVector<OperatorNode *> type_chain;
    Node *typed_link = nullptr;
    DataType typed_link_type;

    struct NestingScope;

    template <class T> T *alloc_node();
    void _set_error(const String &p_error, int p_line = -1, int p_column = -1);
    bool _recover_from_cursor();

    // Helpers shared by the expression, statement and class parsers.
    bool _end_statement();
    bool _enter_indent_block(BlockNode *p_block = nullptr);
    void _set_end_statement_error(const String &p_name);
    bool _parse_call_arguments(Node *p_parent, Vector<Node *> &r_args, bool p_static, bool p_parsing_constant);
    bool _get_completable_identifier(StringName &r_identifier, int p_kind = COMPLETION_IDENTIFIER);
    void _mark_completion_call(int p_argument);
    bool _parse_type(DataType &r_type, bool p_can_be_void = false);
    Node *_get_default_value_for_type(const DataType &p_type, int p_line = -1);

    // Expressions.
    Node *_parse_expression(Node *p_parent, bool p_static, bool p_allow_assign = false,
                            bool p_parsing_constant = false);
    Node *_parse_preload(Node *p_parent, bool p_static);
    Node *_parse_yield(Node *p_parent, bool p_static);
    Node *_parse_node_path();
    Node *_parse_built_in_member(bool p_static, bool p_parsing_constant);
    Node *_parse_call(bool p_static, bool p_parsing_constant);
    Node *_parse_name(bool p_parsing_constant);
    Node *_parse_array_literal(Node *p_parent, bool p_static, bool p_allow_assign, bool p_parsing_constant);
    Node *_parse_dictionary_literal(Node *p_parent, bool p_static, bool p_allow_assign, bool p_parsing_constant);
    Node *_parse_parent_call(bool p_static, bool p_parsing_constant);
    Node *_reduce_expression_list(uint32_t p_base, int p_line);
    Node *_reduce_expression(Node *p_node, bool p_to_const = false);
    Node *_reduce_operator(OperatorNode *p_op, bool p_to_const);
    // Reduces the arguments from p_reduced on (those before it are reduced already), then folds.
    Node *_fold_operator(OperatorNode *p_op, int p_reduced, bool p_to_const);
    Node *_parse_and_reduce_expression(Node *p_parent, bool p_static, bool p_reduce_constants = false,
                                       bool p_allow_assign = false);
    ConstantNode *_make_constant(const Variant &p_value);

    // Statements and blocks.
    bool _parse_newline();
    void _parse_block(BlockNode *p_block, bool p_static);
    BlockNode *_make_nested_block(BlockNode *p_parent);
    bool _open_body(BlockNode *p_body, bool p_static);
    void _parse_if(BlockNode *p_block, bool p_static, const IndentLevel &p_level);
    void _parse_var(BlockNode *p_block, bool p_static);
    void _parse_for(BlockNode *p_block, bool p_static);
    void _parse_assert(BlockNode *p_block, bool p_static);
    Node *_rewrite_range(OperatorNode *p_call);

    // Match statements.
    void _parse_match(BlockNode *p_block, bool p_static);
    PatternNode *_parse_pattern(bool p_static);
    bool _parse_rest_pattern(PatternNode *p_pattern, VXScriptTokenizer::TokenCode p_close, const char *p_container);
    void _transform_match_statement(MatchNode *p_match);

    // Classes.
    void _parse_class(ClassNode *p_class);
    void _parse_extends(ClassNode *p_class);
    bool _parse_class_name(ClassNode *p_class);
    bool _parse_inner_class(ClassNode *p_class);
    bool _parse_signal(ClassNode *p_class);
    bool _parse_function(ClassNode *p_class);
    bool _parse_rpc_keyword();
    bool _parse_member(ClassNode *p_class);
    bool _parse_export(ClassNode *p_class);
    bool _parse_export_type_hint(ClassNode *p_class, Variant::Type p_type);
    bool _parse_export_range(bool p_exponential, String &r_hint_string);
    bool _parse_constant(ClassNode *p_class);
    bool _parse_enum(ClassNode *p_class);
    bool _check_exportable_value(const Variant &p_value, int p_line);
    ClassNode *_make_class(ClassNode *p_outer);

    // Later passes: inheritance, types and checks.
    void _set_first_error(const String &p_error, int p_line);
    String _autoload_path(const StringName &p_name);
    void _determine_inheritance(ClassNode *p_class, bool p_recursive = true);
    bool _find_base_type(ClassNode *p_class, DataType &r_base);
    static void _script_base_type(VXScript *p_script, DataType &r_base);
    DataType _resolve_type(const DataType &p_source, int p_line);
    bool _is_type_compatible(const DataType &p_container, const DataType &p_expression,
                             bool p_allow_implicit_conversion = false) const;
    static DataType _type_from_property(const PropertyInfo &p_property, bool p_nil_is_variant = true);
    static DataType _type_from_vxtype(const VXScriptDataType &p_type);
    DataType _reduce_node_type(Node *p_node);
    DataType _reduce_operator_type(OperatorNode *p_op);
    DataType _reduce_index_type(OperatorNode *p_op);
    DataType _find_identifier_type(const DataType *p_base_type, const StringName &p_identifier, int p_line,
                                   bool p_is_indexing);
    DataType _evaluate_operation_type(Variant::Operator p_op, const DataType &p_a, const DataType &p_b,
                                      bool &r_valid) const;
    DataType _reduce_function_call_type(OperatorNode *p_call);
    bool _get_function_signature(DataType p_base_type, const StringName &p_function, DataType &r_return_type);
    bool _get_member_type(const DataType &p_base_type, const StringName &p_member, DataType &r_member_type,
                          bool *r_is_const = nullptr);
    static bool _get_native_member_type(const StringName &p_class, const StringName &p_member, bool p_properties,
                                        DataType &r_member_type);
    static bool _get_native_method_type(const StringName &p_class, const StringName &p_function,
                                        DataType &r_return_type);
    void _check_class_level_types(ClassNode *p_class);
    void _check_function_types(FunctionNode *p_function);
    void _check_block_types(BlockNode *p_block);
    void _check_class_blocks(ClassNode *p_class);
    Node *_make_conversion(Node *p_value, Variant::Type p_type, int p_line);
    void _build_pattern_condition(PatternNode *p_pattern, Node *p_node_to_match, Node *&r_condition,
                                  Map<StringName, Node *> &r_bindings);

    Error _parse(const String &p_base_path);
};

#endif // VEXEL_VXSCRIPT_PARSER_H
