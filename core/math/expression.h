#ifndef VEXEL_EXPRESSION_H
#define VEXEL_EXPRESSION_H

// Expression: a small language of single expressions that scripts and controls evaluate at run
// time: literals, inputs (by name or as $0, $1 ...), the base object's members and methods (self),
// operators with a fixed precedence, indexing, constructors of the built-in types and 69 built-in
// functions (sin, clamp, str ...).
//
// Use: parse once, then execute any number of times with different inputs and base objects.
//   Ref<Expression> e; e.instance();
//   e->parse("a * 2 + b", names);      // OK, or ERR_INVALID_PARAMETER with get_error_text()
//   Variant v = e->execute(inputs);    // null after a failure; has_execute_failed() tells
//
// A parse keeps its first error only. Nesting (parentheses, brackets, arguments) and the depth of
// the parsed tree are limited to MAX_DEPTH levels, so neither the parser nor the evaluator can run
// out of stack on hostile text; a deeper text fails to parse.
//
// Not thread-safe: one object is used by one thread at a time. Separate objects are independent.
//
// Sections of expression.cpp: built-in function table; built-in function calls; tokenizer; parser;
// evaluator; script interface.

#include "core/variant/array.h"
#include "core/object/reference.h"
#include "core/variant/variant.h"
#include "core/variant/visit_guard.h"

class Expression : public Reference {
    VXCLASS(Expression, Reference);

public:
    // The built-in functions in their fixed order (the index is what the tokenizer hands over).
    enum BuiltinFunc {
        MATH_SIN,
        MATH_COS,
        MATH_TAN,
        MATH_SINH,
        MATH_COSH,
        MATH_TANH,
        MATH_ASIN,
        MATH_ACOS,
        MATH_ATAN,
        MATH_ATAN2,
        MATH_SQRT,
        MATH_FMOD,
        MATH_FPOSMOD,
        MATH_POSMOD,
        MATH_FLOOR,
        MATH_CEIL,
        MATH_ROUND,
        MATH_ABS,
        MATH_SIGN,
        MATH_POW,
        MATH_LOG,
        MATH_EXP,
        MATH_ISNAN,
        MATH_ISINF,
        MATH_EASE,
        MATH_DECIMALS,
        MATH_STEP_DECIMALS,
        MATH_STEPIFY,
        MATH_LERP,
        MATH_LERP_ANGLE,
        MATH_INVERSE_LERP,
        MATH_RANGE_LERP,
        MATH_SMOOTHSTEP,
        MATH_MOVE_TOWARD,
        MATH_DECTIME,
        MATH_RANDOMIZE,
        MATH_RAND,
        MATH_RANDF,
        MATH_RANDOM,
        MATH_SEED,
        MATH_RANDSEED,
        MATH_DEG2RAD,
        MATH_RAD2DEG,
        MATH_LINEAR2DB,
        MATH_DB2LINEAR,
        MATH_POLAR2CARTESIAN,
        MATH_CARTESIAN2POLAR,
        MATH_WRAP,
        MATH_WRAPF,
        LOGIC_MAX,
        LOGIC_MIN,
        LOGIC_CLAMP,
        LOGIC_NEAREST_PO2,
        OBJ_WEAKREF,
        FUNC_FUNCREF,
        TYPE_CONVERT,
        TYPE_OF,
        TYPE_EXISTS,
        TEXT_CHAR,
        TEXT_ORD,
        TEXT_STR,
        TEXT_PRINT,
        TEXT_PRINTERR,
        TEXT_PRINTRAW,
        VAR_TO_STR,
        STR_TO_VAR,
        VAR_TO_BYTES,
        BYTES_TO_VAR,
        COLORN,
        FUNC_MAX // 69
    };

    // Most nested parses open at once, and most levels of the parsed tree. A text past either fails
    // to parse with "Expression nested too deeply (more than 1024 levels)."
    static constexpr int MAX_DEPTH = MAX_RECURSION_DEPTH;

    // The name of a built-in function ("sin" ...); outside the table an index report and "".
    static String get_func_name(BuiltinFunc p_func);

    // Parses p_expression; names in p_input_names stand for the inputs of execute in that order.
    // Discards the previous tree first. OK, or ERR_INVALID_PARAMETER with the first error in
    // get_error_text() and no tree. Prints nothing. Text after a complete expression is ignored.
    [[nodiscard]] Error parse(const String &p_expression, const Vector<String> &p_input_names = Vector<String>());
    // Evaluates the last parsed tree; p_base is what self and unknown names refer to (may be null).
    // After a failed or missing parse: reported, null, nothing changes. After an evaluation error:
    // has_execute_failed() is true, get_error_text() holds the message, and the result is null
    // (reported when p_show_error).
    Variant execute(const Array &p_inputs = Array(), Object *p_base = nullptr, bool p_show_error = true);
    // The last execute that got past the parse check failed.
    bool has_execute_failed() const { return execution_failed; }
    // The last message of either operation; a successful parse empties it, a successful execute
    // leaves it.
    String get_error_text() const { return error_text; }

    Expression() {}
    ~Expression() override;

protected:
    static void _bind_methods();

private:
    // -- Tokens ---------------------------------------------------------------------------------------
    // The values are fixed: the operator kinds TOKEN_OP_IN..TOKEN_OP_BIT_INVERT index a table.
    enum TokenType {
        TOKEN_BRACE_OPEN,
        TOKEN_BRACE_CLOSE,
        TOKEN_BRACKET_OPEN,
        TOKEN_BRACKET_CLOSE,
        TOKEN_PAREN_OPEN,
        TOKEN_PAREN_CLOSE,
        TOKEN_IDENTIFIER,
        TOKEN_BUILTIN_FUNC,
        TOKEN_SELF,
        TOKEN_CONSTANT,
        TOKEN_BASIC_TYPE,
        TOKEN_COLON,
        TOKEN_COMMA,
        TOKEN_PERIOD,
        TOKEN_OP_IN,
        TOKEN_OP_EQUAL,
        TOKEN_OP_NOT_EQUAL,
        TOKEN_OP_LESS,
        TOKEN_OP_LESS_EQUAL,
        TOKEN_OP_GREATER,
        TOKEN_OP_GREATER_EQUAL,
        TOKEN_OP_AND,
        TOKEN_OP_OR,
        TOKEN_OP_NOT,
        TOKEN_OP_ADD,
        TOKEN_OP_SUB,
        TOKEN_OP_MUL,
        TOKEN_OP_DIV,
        TOKEN_OP_MOD,
        TOKEN_OP_SHIFT_LEFT,
        TOKEN_OP_SHIFT_RIGHT,
        TOKEN_OP_BIT_AND,
        TOKEN_OP_BIT_OR,
        TOKEN_OP_BIT_XOR,
        TOKEN_OP_BIT_INVERT,
        TOKEN_INPUT,
        TOKEN_EOF,
        TOKEN_ERROR,
        TOKEN_MAX
    };

    struct Token {
        TokenType type = TOKEN_EOF;
        Variant value; // identifier name, built-in index, constant, type number or input index; else null
    };

    // -- Nodes ----------------------------------------------------------------------------------------
    // Every node of a parse is linked into node_list through `next` and owned by it; the child
    // pointers do not own. The chain is released in a loop (_clear_nodes), never by recursion.
    struct ENode {
        enum Type {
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

        ENode *next = nullptr; // the node made before this one; null for the first
        Type type = TYPE_INPUT;
        int depth = 1; // levels of the subtree this node heads (1 for a leaf)

        ENode() {}
        virtual ~ENode() {}
    };

    struct ExpressionItem {
        bool is_op = false;
        Variant::Operator op = Variant::OP_ADD; // when is_op
        ENode *node = nullptr;                  // when not is_op
    };

    struct InputNode : public ENode {
        int input_index = 0;
        InputNode() { type = TYPE_INPUT; }
    };

    struct ConstantNode : public ENode {
        Variant value;
        ConstantNode() { type = TYPE_CONSTANT; }
    };

    struct SelfNode : public ENode {
        SelfNode() { type = TYPE_SELF; }
    };

    struct OperatorNode : public ENode {
        Variant::Operator op = Variant::OP_ADD;
        ENode *operands[2] = {nullptr, nullptr}; // the second is null for a unary operator
        OperatorNode() { type = TYPE_OPERATOR; }
    };

    struct IndexNode : public ENode {
        ENode *base = nullptr;
        ENode *index = nullptr;
        IndexNode() { type = TYPE_INDEX; }
    };

    struct NamedIndexNode : public ENode {
        ENode *base = nullptr;
        StringName name;
        NamedIndexNode() { type = TYPE_NAMED_INDEX; }
    };

    struct ArrayNode : public ENode {
        Vector<ENode *> elements;
        ArrayNode() { type = TYPE_ARRAY; }
    };

    struct DictionaryNode : public ENode {
        Vector<ENode *> entries; // key and value alternating
        DictionaryNode() { type = TYPE_DICTIONARY; }
    };

    struct ConstructorNode : public ENode {
        Variant::Type data_type = Variant::NIL;
        Vector<ENode *> arguments;
        ConstructorNode() { type = TYPE_CONSTRUCTOR; }
    };

    struct BuiltinFuncNode : public ENode {
        BuiltinFunc func = MATH_SIN;
        Vector<ENode *> arguments;
        BuiltinFuncNode() { type = TYPE_BUILTIN_FUNC; }
    };

    struct CallNode : public ENode {
        ENode *base = nullptr;
        StringName method;
        Vector<ENode *> arguments;
        CallNode() { type = TYPE_CALL; }
    };

    // -- State ----------------------------------------------------------------------------------------
    String expression_text;     // the text of the last parse
    int read_pos = 0;           // the tokenizer's next character
    String error_text;          // first error of the last parse, or the last failed execution's message
    bool error_set = true;      // the last parse failed, or none has run yet
    ENode *root = nullptr;      // tree of the last successful parse; null otherwise
    ENode *node_list = nullptr; // every node of the last parse, newest first; owns them
    Vector<String> input_names; // input names of the last parse
    bool execution_failed = false;
    int parse_depth = 0; // nested _parse_expression calls open

    // Keeps the first error of a parse: later calls do nothing until the next parse.
    void _record_error(const String &p_text);

    CharType _take_char();
    CharType _peek_char() const;
    void _get_token(Token &r_token);
    // A number or a name whose first character was just taken; the character that ends it is left
    // unread.
    void _read_number(Token &r_token);
    void _read_name(Token &r_token);
    // A string constant after its opening quote p_quote.
    void _read_string(CharType p_quote, Token &r_token);

    template <class T> T *_new_node() {
        T *node = memnew(T);
        if (!node) {
            _record_error("Out of memory."); // the allocator has reported it
            return nullptr;
        }
        node->next = node_list;
        node_list = node;
        return node;
    }
    // Raises p_parent's depth to cover p_child; false (and the nesting error recorded) when the tree
    // would grow past MAX_DEPTH levels.
    bool _adopt(ENode *p_parent, const ENode *p_child);
    // Releases every node of node_list, one after the other.
    void _clear_nodes();

    // The list loop of arrays, dictionaries and argument lists: expressions up to p_closer.
    bool _parse_list(ENode *p_owner, Vector<ENode *> &r_list, TokenType p_closer, const char *p_separator_error,
                     bool p_pairs);
    ENode *_parse_expression();
    // The parts of one expression: an operand from its first token (prefix operators are read by
    // the caller), then the indexing, members and calls after it. Null when the parse failed.
    ENode *_parse_operand(Token &r_token);
    ENode *_parse_name(const String &p_identifier);
    ENode *_parse_postfix(ENode *p_expr);
    // Folds the operands and operators read into one tree, the tightest-binding operator first, the
    // leftmost among equals. FOLD_BUG: the items cannot come from the reader (recorded; reported by
    // the caller).
    enum FoldResult { FOLD_DONE, FOLD_FAILED, FOLD_BUG };
    FoldResult _fold_operators(Vector<ExpressionItem> &r_expression);
    bool _fold_prefix_run(Vector<ExpressionItem> &r_expression, int p_first);

    bool _execute(const Array &p_inputs, Object *p_instance, ENode *p_node, Variant &r_ret, String &r_error_str);

    static BuiltinFunc _find_builtin(const String &p_string);
    static int _builtin_argument_count(BuiltinFunc p_func);
    static void _call_builtin(BuiltinFunc p_func, const Variant **p_inputs, Variant *r_return,
                              Variant::CallError &r_error, String &r_error_str);

    Expression(const Expression &) = delete;
    Expression &operator=(const Expression &) = delete;

    friend class ExpressionTest; // reads the tokens and the tree of a parse
};

#endif // VEXEL_EXPRESSION_H
