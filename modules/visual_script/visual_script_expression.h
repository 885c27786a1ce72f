#ifndef VEXEL_MODULES_VISUAL_SCRIPT_VISUAL_SCRIPT_EXPRESSION_H
#define VEXEL_MODULES_VISUAL_SCRIPT_VISUAL_SCRIPT_EXPRESSION_H

// A node that computes one value from a short text over its named inputs, such as a + b * 2. The
// text is parsed into a tree when a runtime object is made from an edited node; every runtime of the
// node walks that one tree at each step.

#include "modules/visual_script/visual_script.h"
#include "modules/visual_script/visual_script_builtin_funcs.h"
#include "modules/visual_script/visual_script_expression_program.h"

class VisualScriptExpression : public VisualScriptNode {
    VXCLASS(VisualScriptExpression, VisualScriptNode);

    friend class VisualScriptNodeInstanceExpression;

public:
    // Nesting past this (brackets, calls, or an operator chain as deep) is a parse error, so that
    // neither the parser nor the evaluator recurses as deep as the text.
    static constexpr int MAX_DEPTH = 1024;

    enum TokenType : int32_t {
        TK_CURLY_BRACKET_OPEN,
        TK_CURLY_BRACKET_CLOSE,
        TK_BRACKET_OPEN,
        TK_BRACKET_CLOSE,
        TK_PARENTHESIS_OPEN,
        TK_PARENTHESIS_CLOSE,
        TK_IDENTIFIER,
        TK_BUILT_IN_FUNC,
        TK_SELF,
        TK_CONSTANT,
        TK_BUILT_IN_TYPE,
        TK_COLON,
        TK_COMMA,
        TK_PERIOD,
        TK_OP_IN,
        TK_OP_EQUAL,
        TK_OP_NOT_EQUAL,
        TK_OP_LESS,
        TK_OP_LESS_EQUAL,
        TK_OP_GREATER,
        TK_OP_GREATER_EQUAL,
        TK_OP_AND,
        TK_OP_OR,
        TK_OP_NOT,
        TK_OP_ADD,
        TK_OP_SUB,
        TK_OP_MUL,
        TK_OP_DIV,
        TK_OP_MOD,
        TK_OP_SHIFT_LEFT,
        TK_OP_SHIFT_RIGHT,
        TK_OP_BIT_AND,
        TK_OP_BIT_OR,
        TK_OP_BIT_XOR,
        TK_OP_BIT_INVERT,
        TK_EOF,
        TK_ERROR,
        TK_MAX
    };

    struct Token {
        TokenType type = TK_EOF;
        Variant value;
    };

    struct ENode {
        enum Type : int32_t {
            TYPE_INPUT,
            TYPE_CONSTANT,
            TYPE_SELF,
            TYPE_OPERATOR,
            TYPE_INDEX,
            TYPE_NAMED_INDEX,
            TYPE_ARRAY,
            TYPE_DICTIONARY,
            TYPE_CONSTRUCTOR,
            TYPE_BUILTIN_FUNC,
            TYPE_CALL
        };

        ENode *next = nullptr; // the next older node of the same parse; freed by the chain's owner
        Type type = TYPE_INPUT;
        int depth = 1; // levels of the subtree this node roots

        explicit ENode(Type p_type) : type(p_type) {}
        virtual ~ENode() {}
    };

    struct InputNode : public ENode {
        int index = 0;
        InputNode() : ENode(TYPE_INPUT) {}
    };
    struct ConstantNode : public ENode {
        Variant value;
        ConstantNode() : ENode(TYPE_CONSTANT) {}
    };
    struct SelfNode : public ENode {
        SelfNode() : ENode(TYPE_SELF) {}
    };
    struct OperatorNode : public ENode {
        Variant::Operator op = Variant::OP_ADD;
        ENode *nodes[2] = {nullptr, nullptr}; // left (the only one of a unary operator), right
        OperatorNode() : ENode(TYPE_OPERATOR) {}
    };
    struct IndexNode : public ENode {
        ENode *base = nullptr;
        ENode *index = nullptr;
        IndexNode() : ENode(TYPE_INDEX) {}
    };
    struct NamedIndexNode : public ENode {
        ENode *base = nullptr;
        StringName name;
        NamedIndexNode() : ENode(TYPE_NAMED_INDEX) {}
    };
    struct ArrayNode : public ENode {
        Vector<ENode *> array;
        ArrayNode() : ENode(TYPE_ARRAY) {}
    };
    struct DictionaryNode : public ENode {
        Vector<ENode *> dict; // key, value, key, value ...
        DictionaryNode() : ENode(TYPE_DICTIONARY) {}
    };
    struct ConstructorNode : public ENode {
        Variant::Type data_type = Variant::NIL;
        Vector<ENode *> arguments;
        ConstructorNode() : ENode(TYPE_CONSTRUCTOR) {}
    };
    struct BuiltinFuncNode : public ENode {
        VisualScriptBuiltinFunc::BuiltinFunc func = VisualScriptBuiltinFunc::MATH_SIN;
        Vector<ENode *> arguments;
        BuiltinFuncNode() : ENode(TYPE_BUILTIN_FUNC) {}
    };
    struct CallNode : public ENode {
        ENode *base = nullptr;
        StringName method;
        Vector<ENode *> arguments;
        CallNode() : ENode(TYPE_CALL) {}
    };

    struct Input {
        Variant::Type type = Variant::NIL;
        String name;
    };

private:
    Vector<Input> inputs;
    Variant::Type output_type = Variant::NIL;
    String expression;
    bool sequenced = false;

    // Parse state; not saved.
    int str_ofs = 0;
    bool expression_dirty = true;
    String error_str;
    bool error_set = true;
    ENode *root = nullptr;
    ENode *nodes = nullptr; // head of the chain that owns every node of the last parse
    int parse_depth = 0;
    // The flat form of the tree, when it has one; made and dropped with the tree. Runtimes read
    // both where they lie, so that every runtime follows the node's last parse.
    VisualScriptExpressionProgram program;
    void _build_program();

    void _set_error(const String &p_err);
    void _get_token(Token &r_token);
    ENode *_parse_expression();
    // Parses the rest of an argument list after its "("; false on failure.
    bool _parse_arguments(Vector<ENode *> &r_arguments);
    void _free_nodes();
    template <class T> T *_alloc_node() {
        T *node = memnew(T);
        node->next = nodes;
        nodes = node;
        return node;
    }
    // Records the subtree's depth and refuses one nested past MAX_DEPTH.
    bool _check_depth(ENode *p_node, const ENode *p_child);
    void _compile();

protected:
    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;

public:
    int get_output_sequence_port_count() const override { return sequenced ? 1 : 0; }
    bool has_input_sequence_port() const override { return sequenced; }
    String get_output_sequence_port_text(int p_port) const override { return (void)p_port, String(); }
    int get_input_value_port_count() const override { return inputs.size(); }
    int get_output_value_port_count() const override { return 1; }
    PropertyInfo get_input_value_port_info(int p_idx) const override;
    PropertyInfo get_output_value_port_info(int p_idx) const override;
    String get_caption() const override;
    String get_text() const override { return expression; }
    String get_category() const override { return "operators"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

    // The parse state, for inspection: the tree of the last successful parse, or null.
    const ENode *get_root() const { return root; }
    const VisualScriptExpressionProgram &get_program() const { return program; }
    bool has_parse_error() const { return error_set; }
    String get_error_text() const { return error_str; }

    // Tokenizes the text from the start, for inspection; stops after the first TK_EOF or TK_ERROR.
    Vector<Token> tokenize(const String &p_text);

    VisualScriptExpression() {}
    ~VisualScriptExpression() override;
};

#endif // VEXEL_MODULES_VISUAL_SCRIPT_VISUAL_SCRIPT_EXPRESSION_H
