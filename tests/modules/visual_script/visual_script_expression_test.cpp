/*
 * Tests the expression node stage by stage: text to tokens, tokens to a tree, the tree to a value,
 * and the numbered properties that edit its inputs. describe() and render() turn tokens and trees
 * into short strings, so most tests are tables of a text and what it should give. The text is
 * parsed when a runtime is made from the node, not when it is set; parse() makes one just for
 * that, while run() makes one through a Stepper and steps it once.
 */
#include "modules/visual_script/visual_script_expression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/modules/visual_script/node_stepper.h"
#include "tests/test_utils/report_counter.h"

namespace {

using namespace vs_test;
typedef VisualScriptExpression E;

// A node with the named untyped inputs and the text.
Ref<VisualScriptExpression> expression(const char *p_text, std::vector<const char *> p_inputs = {"a", "b", "c"}) {
    Ref<VisualScriptExpression> node = make<VisualScriptExpression>();
    // The count goes first, because naming an input beyond it is refused.
    node->set("input_count", int(p_inputs.size()));
    for (size_t i = 0; i < p_inputs.size(); i++) {
        node->set("input_" + itos(i) + "/name", p_inputs[i]);
    }
    // This only stores the text. Errors and the tree appear once an instance is made.
    node->set("expression", p_text);
    return node;
}

// The tree in prefix form: (op left right), (. base name), (call base method args), ([] base index).
std::string render(const E::ENode *p_node, const Ref<VisualScriptExpression> &p_owner) {
    if (!p_node) {
        return "<none>";
    }
    // Puts a space before each item, so an empty array renders as "[ ]" and one with two items as
    // "[ 1 2 ]".
    auto list = [&](const Vector<E::ENode *> &p_nodes) {
        std::string out;
        for (int i = 0; i < p_nodes.size(); i++) {
            out += " " + render(p_nodes[i], p_owner);
        }
        return out;
    };
    switch (p_node->type) {
    case E::ENode::TYPE_INPUT:
        // The tree holds an input's index, not its name, so the name is looked up in the node.
        // p_owner must therefore be the node the tree was parsed from.
        return p_owner->get_input_value_port_info(static_cast<const E::InputNode *>(p_node)->index).name.utf8().get_data();
    case E::ENode::TYPE_CONSTANT:
        return String(static_cast<const E::ConstantNode *>(p_node)->value).utf8().get_data();
    case E::ENode::TYPE_SELF:
        return "self";
    case E::ENode::TYPE_OPERATOR: {
        const E::OperatorNode *op = static_cast<const E::OperatorNode *>(p_node);
        // Negation gets its own word, so that it can't be taken for a subtraction in the output.
        const char *name = op->op == Variant::OP_NEGATE ? "neg" : nullptr;
        std::string text = "(" + std::string(name ? name : Variant::get_operator_name(op->op).utf8().get_data()) + " " +
                           render(op->nodes[0], p_owner);
        // A unary operator has no second operand, and its slot is null.
        if (op->nodes[1]) {
            text += " " + render(op->nodes[1], p_owner);
        }
        return text + ")";
    }
    case E::ENode::TYPE_INDEX: {
        const E::IndexNode *index = static_cast<const E::IndexNode *>(p_node);
        return "([] " + render(index->base, p_owner) + " " + render(index->index, p_owner) + ")";
    }
    case E::ENode::TYPE_NAMED_INDEX: {
        const E::NamedIndexNode *index = static_cast<const E::NamedIndexNode *>(p_node);
        return "(. " + render(index->base, p_owner) + " " + String(index->name).utf8().get_data() + ")";
    }
    case E::ENode::TYPE_ARRAY:
        return "[" + list(static_cast<const E::ArrayNode *>(p_node)->array) + " ]";
    case E::ENode::TYPE_DICTIONARY:
        // Keys and values lie in turn in one list, so {1: a} renders as "{ 1 a }".
        return "{" + list(static_cast<const E::DictionaryNode *>(p_node)->dict) + " }";
    case E::ENode::TYPE_CONSTRUCTOR: {
        const E::ConstructorNode *c = static_cast<const E::ConstructorNode *>(p_node);
        return std::string(Variant::get_type_name(c->data_type).utf8().get_data()) + "(" + list(c->arguments) + " )";
    }
    case E::ENode::TYPE_BUILTIN_FUNC: {
        const E::BuiltinFuncNode *f = static_cast<const E::BuiltinFuncNode *>(p_node);
        return std::string(VisualScriptBuiltinFunc::get_func_name(f->func).utf8().get_data()) + "(" +
               list(f->arguments) + " )";
    }
    case E::ENode::TYPE_CALL: {
        const E::CallNode *c = static_cast<const E::CallNode *>(p_node);
        return "(call " + render(c->base, p_owner) + " " + String(c->method).utf8().get_data() + list(c->arguments) +
               ")";
    }
    }
    return "?";
}

// Parses as instancing does and renders the tree; the error text when the parse failed.
std::string parse(const char *p_text) {
    Ref<VisualScriptExpression> node = expression(p_text);
    // No script instance is needed, since the runtime is made only to trigger the parse and is
    // never stepped.
    VisualScriptNodeInstance *instance = node->create_instance(nullptr);
    // The tree belongs to the node, not to the runtime, so it can still be rendered after this.
    memdelete(instance);
    if (node->has_parse_error()) {
        return "error: " + std::string(node->get_error_text().utf8().get_data());
    }
    return render(node->get_root(), node);
}

std::string describe(const Vector<E::Token> &p_tokens) {
    // Indexed by token type, so the entries have to stay in the order of the enum. A new token
    // type needs its string at the same place, or all later ones print wrongly.
    static const char *const kinds[E::TK_MAX] = {
        "{", "}", "[", "]", "(", ")", "id", "func", "self", "const", "type", ":", ",", ".", "in", "==", "!=", "<",
        "<=", ">", ">=", "and", "or", "not", "+", "-", "*", "/", "%", "<<", ">>", "&", "|", "^", "~", "eof", "error",
    };
    std::string out;
    for (int i = 0; i < p_tokens.size(); i++) {
        const E::Token &tk = p_tokens[i];
        out += (i ? " " : "") + std::string(kinds[tk.type]);
        // These four kinds print their value and its type, so "12" gives "const:int=12" and "1.5"
        // gives "const:float=1.5". The others are fully described by their kind.
        if (tk.type == E::TK_IDENTIFIER || tk.type == E::TK_CONSTANT || tk.type == E::TK_BUILT_IN_FUNC ||
            tk.type == E::TK_BUILT_IN_TYPE) {
            out += ":" + std::string(Variant::get_type_name(tk.value.get_type()).utf8().get_data()) + "=" +
                   String(tk.value).utf8().get_data();
        }
    }
    return out;
}

TEST(VisualScriptExpressionTest, TokenizerReadsNumbersNamesStringsAndOperators) {
    // A number takes one decimal point, so "1.2.3" is 1.2, a dot and 3. Names are case-sensitive:
    // "sin" is a function, "Sin" an input name. Type and function tokens hold the number of the
    // type or function. A bad text ends in "error" with no "eof" after it.
    const struct {
        const char *text;
        const char *tokens;
    } cases[] = {
        {"a+b", "id:String=a + id:String=b eof"},
        {"12", "const:int=12 eof"},
        {"1.5", "const:float=1.5 eof"},
        {"2e-3", "const:float=0.002 eof"},
        {"1e5", "const:float=100000 eof"},
        {"1.2.3", "const:float=1.2 . const:int=3 eof"},
        {"int Vector2 PoolColorArray", "type:int=2 type:int=5 type:int=26 eof"},
        {"sin Sin ord", "func:int=0 id:String=Sin func:int=67 eof"},
        {"self null true PI", "self const:Nil=Null const:bool=True const:float=3.141593 eof"},
        {"a<=b<<c>>d>=e!=f==g", "id:String=a <= id:String=b << id:String=c >> id:String=d >= id:String=e != "
                                "id:String=f == id:String=g eof"},
        {"x&&y||z&w|v^u~!t", "id:String=x and id:String=y or id:String=z & id:String=w | id:String=v ^ "
                             "id:String=u ~ not id:String=t eof"},
        {"x in not and or", "id:String=x in not and or eof"},
        {"\"\\u0041\\t\\\"q\"", "const:String=A\t\"q eof"},
        {"a = 1", "id:String=a error"},
        {"\"\\u00g1\"", "error"},
        {"\"\\u00", "error"},
        {"\"open", "error"},
        {"#", "error"},
    };
    for (const auto &c : cases) {
        // A new node for each row keeps the error text of one row out of the next.
        Ref<VisualScriptExpression> node = make<VisualScriptExpression>();
        EXPECT_EQ(describe(node->tokenize(c.text)), c.tokens) << c.text;
    }
    // The bad texts again, this time for the message, which the token list doesn't show.
    const struct {
        const char *text;
        const char *error;
    } errors[] = {
        {"a = 1", "Expected '='"},
        {"\"\\u00g1\"", "Malformed hex constant in string"},
        {"\"\\u00", "Unterminated String"},
        {"\"open", "Unterminated String"},
        {"#", "Unexpected character."},
    };
    for (const auto &c : errors) {
        Ref<VisualScriptExpression> node = make<VisualScriptExpression>();
        (void)node->tokenize(c.text);
        EXPECT_EQ(node->get_error_text(), c.error) << c.text;
    }
}

TEST(VisualScriptExpressionTest, ParserBindsByPriorityFromTheLeft) {
    // Each row fixes one rule of binding. Equal operators group from the left, so a - b - c is (a
    // - b) - c. "in" and "not" bind more loosely than "==", while a minus sign binds tighter than
    // "*" but looser than an index. A comma may follow the last item of a list. Parsing ends at
    // the first complete expression, so "a b" gives just "a".
    const struct {
        const char *text;
        const char *tree;
    } cases[] = {
        {"2 + 3 * 4", "(+ 2 (* 3 4))"},
        {"(2 + 3) * 4", "(* (+ 2 3) 4)"},
        {"a - b - c", "(- (- a b) c)"},
        {"a and b or c", "(or (and a b) c)"},
        {"a or b and c", "(or a (and b c))"},
        {"a | b ^ c & a", "(| a (^ b (& c a)))"},
        {"a << 1 + 2", "(<< a (+ 1 2))"},
        {"a in b == c", "(in a (== b c))"},
        {"- - a", "(neg (neg a))"},
        {"not -a", "(not (neg a))"},
        {"-a * b", "(* (neg a) b)"},
        {"-a.x", "(neg (. a x))"},
        {"not a == b", "(not (== a b))"},
        {"a and not b", "(and a (not b))"},
        {"self.name", "(. self name)"},
        {"self.get_name()", "(call self get_name)"},
        {"a[b][0].x", "(. ([] ([] a b) 0) x)"},
        {"a.call(1, b)", "(call a call 1 b)"},
        {"[1, 2,]", "[ 1 2 ]"},
        {"[]", "[ ]"},
        {"{1: a, \"k\": [b]}", "{ 1 a k [ b ] }"},
        {"max(1, 2,)", "max( 1 2 )"},
        {"Vector2(1, a)", "Vector2( 1 a )"},
        {"a b", "a"},
        {"a)", "a"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(parse(c.text), c.tree) << c.text;
    }
}

TEST(VisualScriptExpressionTest, ParseErrorsKeepTheFirstText) {
    // There is no unary plus, and "~" isn't accepted as a prefix either. "a and not b" is fine,
    // but in "a * not b" the "*" binds tighter than "not" and would need its right side before
    // "not" has been applied. For "a = b" and the open string, the tokenizer's message is the one
    // that stays, not a later one from the parser.
    const struct {
        const char *text;
        const char *error;
    } cases[] = {
        {"", "Expected expression."},
        {"+a", "Expected expression."},
        {"~a", "Expected expression."},
        {"a * not b", "Unexpected two consecutive operators."},
        {"a == not b", "Unexpected two consecutive operators."},
        {"[1 2]", "Expected ',' or ']'"},
        {"{1: 2 3}", "Expected ',' or '}'"},
        {"{1 2}", "Expected ':'"},
        {"max(1 2)", "Expected ',' or ')'"},
        {"(a", "Expected ')'"},
        {"a[1", "Expected ']' at end of index."},
        {"a.sin", "Expected identifier after '.'"},
        {"a.int", "Expected identifier after '.'"},
        {"Vector2", "Expected '('"},
        {"sin", "Expected '('"},
        {"sin(1, 2)", "Builtin func 'sin' expects 1 arguments."},
        {"q + 1", "Invalid input identifier 'q'. For script variables, use self (locals are for inputs).q"},
        {"a = b", "Expected '='"},
        {"a + \"x", "Unterminated String"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(parse(c.text), std::string("error: ") + c.error) << c.text;
    }
    {
        // Here "~" follows an operand, where the parser has no use for it. That path also raises
        // an error report, which this counter picks up.
        ReportCounter reports;
        EXPECT_EQ(parse("a ~ b"), "error: Yet another parser bug....");
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().function, "_parse_expression");
    }
    // Names the tokenizer keeps for itself can never name an input.
    Ref<VisualScriptExpression> reserved = expression("sin + in", {"sin", "in"});
    memdelete(reserved->create_instance(nullptr));
    EXPECT_TRUE(reserved->has_parse_error());
}

// The limit is on the depth of the tree as well as of the brackets, because code that walks the
// tree calls itself once per level, as render() does.
TEST(VisualScriptExpressionTest, NestingDeeperThanTheLimitIsAParseError) {
    const std::string deep_parens = std::string(5000, '(') + "a" + std::string(5000, ')');
    const std::string deep_negation = std::string(5000, '-') + "a";
    // The text is flat, but sums group from the left: a+a+a is ((a+a)+a), so 3000 additions make a
    // tree about 3000 levels deep.
    std::string long_sum = "a";
    for (int i = 0; i < 3000; i++) {
        long_sum += "+a";
    }
    // Each ".x" wraps all that stands before it, so a chain of names grows just as deep.
    std::string deep_index = "a";
    for (int i = 0; i < 3000; i++) {
        deep_index += ".x";
    }
    for (const std::string &text : {deep_parens, deep_negation, long_sum, deep_index}) {
        EXPECT_EQ(parse(text.c_str()), "error: Expression is nested too deeply.") << text.substr(0, 20);
    }
    // Within the limit the tree stands.
    const std::string fine = std::string(100, '(') + "a" + std::string(100, ')');
    // Brackets add no node of their own, so a hundred pairs around "a" still render as "a".
    EXPECT_EQ(parse(fine.c_str()), "a");
}

// What one step left behind. If kind isn't CALL_OK, look at text; value is then no result.
struct Evaluated {
    Variant value;
    Variant::CallError::Error kind;
    std::string text;
};

// Evaluates the text once with a, b and c as inputs, in the order given.
Evaluated run(const char *p_text, std::vector<Variant> p_inputs) {
    Ref<VisualScriptExpression> node = expression(p_text);
    // The node has three inputs, so missing values are filled up with Nil; a row needs to give
    // only those that its text reads.
    p_inputs.resize(3);
    Stepper stepper(node.ptr(), p_inputs, 1);
    // A step returns 0 even when the evaluation fails, so success has to be read from kind.
    EXPECT_EQ(stepper.step(), 0);
    return {stepper.outputs[0], stepper.error.error, stepper.error_text.utf8().get_data()};
}

TEST(VisualScriptExpressionTest, EvaluationComputesTheTree) {
    EXPECT_EQ(run("a + b * 2", {2, 3}).value, Variant(8));
    // Two ints divide as ints, so 2 / 3 is 0.
    EXPECT_EQ(run("a / b", {2, 3}).value, Variant(0));
    // (2 + 3) * 2 is 10, and taking away -1 gives 11.
    EXPECT_EQ(run("(a + b) * 2 - -1", {2, 3}).value, Variant(11));
    // 2 % 3 is 2, so the comparison holds, and "not false" makes the right side true too.
    EXPECT_EQ(run("a % b == 2 and not false", {2, 3}).value, Variant(true));
    EXPECT_EQ(run("sqrt(a)", {4}).value, Variant(2.0));
    EXPECT_EQ(run("max(a, b)", {4, 9}).value, Variant(9));
    // The ints are accepted as constructor arguments, but the vector holds reals, so .y comes back
    // as 2.0.
    EXPECT_EQ(run("Vector2(a, b).y", {1, 2}).value, Variant(2.0));
    EXPECT_EQ(run("a[1]", {array_of({10, 20, 30})}).value, Variant(20));
    EXPECT_EQ(run("b in a", {array_of({1, 2}), 2}).value, Variant(true));
    EXPECT_EQ(run("\"x\".length()", {}).value, Variant(1));
    EXPECT_EQ(run("PI * 0", {}).value, Variant(0.0));

    const Evaluated array = run("[a, b + 1]", {1, 2});
    EXPECT_TRUE(array.value == Variant(array_of({1, 3})));
    // Both pairs have the key 1. They are stored in the order written, so the later one wins and a
    // single entry is left.
    const Evaluated dict = run("{1: a, 1: b}", {"first", "second"});
    ASSERT_EQ(dict.value.get_type(), Variant::DICTIONARY);
    Dictionary d = dict.value;
    EXPECT_EQ(d.size(), 1);
    EXPECT_EQ(d[1], Variant("second"));
}

TEST(VisualScriptExpressionTest, NumberTreesAnswerAsTheTreeDoes) {
    // The flat program of a tree of inputs, number constants and operators gives the tree's value,
    // type included; values it has no way for (Strings here) still get the tree's answer.
    const int64_t big = int64_t(1) << 62;
    const std::string divide = Variant::get_operator_name(Variant::OP_DIVIDE).utf8().get_data();
    // The last column tells whether the text yields a flat program. That hangs on the text alone:
    // "a + b" has one even when given Strings, while "a.x + 1" has none because of the index. The
    // row with big multiplies 2 to the power 62 by 4, which is 2 to the power 64 and leaves 0 in
    // 64 bits.
    const struct {
        const char *text;
        std::vector<Variant> inputs;
        Variant value;
        bool flat;
    } cases[] = {
        {"a * b + c", {3, 4, 5}, Variant(17), true},
        {"a * b + c", {3.0, 4, 5}, Variant(17.0), true},
        {"a * 2 - c", {3, 0, 5}, Variant(1), true},
        {"(a + b) * (c - a)", {1, 2, 5}, Variant(12), true},
        {"a - -b", {5, 2}, Variant(7), true},
        {"a * b", {big, 4}, Variant(0), true}, // wraps as the evaluator does
        {"a / b", {7, 2}, Variant(3), true},
        {"a / b", {7.0, 2.0}, Variant(3.5), true},
        {"a < b", {1, 2.5}, Variant(true), true},
        {"a + 1 > b and c", {1, 1, true}, Variant(true), true},
        {"a + b", {"x", "y"}, Variant("xy"), true},
        {"a.x + 1", {Vector2(2, 0)}, Variant(3.0), false},
    };
    for (const auto &c : cases) {
        Ref<VisualScriptExpression> node = expression(c.text);
        std::vector<Variant> inputs = c.inputs;
        // expression() names three inputs by default, so each row is filled up to three values.
        inputs.resize(3);
        Stepper stepper(node.ptr(), inputs, 1); // parses the text
        // Can be asked only now, since the program is built when the Stepper makes its runtime.
        EXPECT_EQ(node->get_program().empty(), !c.flat) << c.text;
        EXPECT_EQ(stepper.step(), 0) << c.text;
        EXPECT_EQ(stepper.error.error, Variant::CallError::CALL_OK) << c.text;
        const Variant &value = stepper.outputs[0];
        // The type is compared on its own, so that 17 in place of 17.0 would fail with a clear
        // message.
        EXPECT_EQ(value.get_type(), c.value.get_type()) << c.text;
        EXPECT_TRUE(value == c.value) << c.text << " gave " << String(value).utf8().get_data();
    }
    // A refused operator is reported by the tree, with its text.
    const Evaluated by_zero = run("a * 1 / b", {1, 0});
    EXPECT_EQ(by_zero.kind, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    EXPECT_EQ(by_zero.text, "Invalid operands to operator " + divide + ": int and int.");
}

TEST(VisualScriptExpressionTest, EvaluationFailuresNameWhatFailed) {
    // Operator names are asked from Variant, so the expected messages use the same spelling as the
    // evaluator.
    const std::string add = Variant::get_operator_name(Variant::OP_ADD).utf8().get_data();
    // Most failures of an operator, index or method give INVALID_METHOD, while arguments that a
    // constructor or built-in function can't take give INVALID_ARGUMENT. A built-in function's own
    // explanation, if it has one, follows "Builtin Call Failed. ", as the convert() row shows.
    const struct {
        const char *text;
        std::vector<Variant> inputs;
        Variant::CallError::Error kind;
        std::string error;
    } cases[] = {
        {"a + b", {"s", 1}, Variant::CallError::CALL_ERROR_INVALID_METHOD,
         "Invalid operands to operator " + add + ": String and int."},
        {"a[5]", {array_of({1})}, Variant::CallError::CALL_ERROR_INVALID_METHOD,
         "Invalid index of type int for base of type Array."},
        {"a.q", {Vector2()}, Variant::CallError::CALL_ERROR_INVALID_METHOD,
         "Invalid index 'q' for base of type Vector2."},
        // "and" does not short-circuit: b.x is read although a is false.
        {"a and b.x", {false, 5}, Variant::CallError::CALL_ERROR_INVALID_METHOD,
         "Invalid index 'x' for base of type int."},
        {"Vector2(a, [])", {"x"}, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT,
         "Invalid arguments to construct 'Vector2'."},
        {"sqrt(a)", {"x"}, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT, "Builtin Call Failed. "},
        {"convert(a, 99)", {1}, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT,
         "Builtin Call Failed. Invalid type argument to convert(), use TYPE_* constants."},
        {"a.nope()", {Vector2()}, Variant::CallError::CALL_ERROR_INVALID_METHOD, "On call to 'nope':"},
    };
    for (const auto &c : cases) {
        const Evaluated e = run(c.text, c.inputs);
        EXPECT_EQ(e.kind, c.kind) << c.text;
        EXPECT_EQ(e.text, c.error) << c.text;
    }

    // Never parsed successfully: every step fails with the parse error.
    Ref<VisualScriptExpression> fresh = make<VisualScriptExpression>();
    // The text was never set, and an empty text is a parse error too. Making the runtime still
    // works; the failure shows at the step.
    Stepper stepper(fresh.ptr(), {}, 1);
    EXPECT_EQ(stepper.step(), 0);
    EXPECT_EQ(stepper.error.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    EXPECT_EQ(stepper.error_text, "Expected expression.");
}

TEST(VisualScriptExpressionTest, ARuntimeMadeBeforeAnEditNeverReadsPastItsInputs) {
    Ref<VisualScriptExpression> node = expression("a", {"a"});
    // This runtime gets one value for one input, and that number stays with it whatever happens to
    // the node later.
    Stepper old_runtime(node.ptr(), {7}, 1);
    EXPECT_EQ(old_runtime.step(), 0);
    EXPECT_EQ(old_runtime.outputs[0], Variant(7));

    // The edit adds an input the new text reads; the next runtime re-parses the shared tree.
    node->set("input_count", 2);
    node->set("expression", "b");
    // Making this runtime parses "b" and replaces the tree that old_runtime still reads from the
    // same node.
    Stepper new_runtime(node.ptr(), {1, 2}, 1);
    EXPECT_EQ(new_runtime.step(), 0);
    EXPECT_EQ(new_runtime.outputs[0], Variant(2));

    // The old runtime was given one input: the tree's input 1 is refused, not read.
    old_runtime.outputs[0] = Variant();
    // "b" is input 1, but this runtime has only input 0. The index is checked against the
    // runtime's own count, not the node's, so the step ends in an error instead of reading past
    // the list.
    EXPECT_EQ(old_runtime.step(), 0);
    EXPECT_EQ(old_runtime.error.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    EXPECT_EQ(old_runtime.error_text, "Expression refers to input 1 of a runtime made with 1 inputs.");
}

TEST(VisualScriptExpressionTest, InputsAreEditedThroughNumberedProperties) {
    Ref<VisualScriptExpression> node = make<VisualScriptExpression>();
    // Counts the node's signals about changed ports from here on.
    PortsChanged changed(node.ptr());
    EXPECT_EQ(property_names(node.ptr()),
              (std::vector<std::string>{"expression", "out_type", "input_count", "sequenced"}));
    // New inputs are named by letter, so the third is "c". Their type is NIL, the node's output
    // type at this point.
    node->set("input_count", 3);
    ASSERT_EQ(node->get_input_value_port_count(), 3);
    EXPECT_EQ(node->get_input_value_port_info(2).name, "c");
    EXPECT_EQ(node->get_input_value_port_info(2).type, Variant::NIL);
    node->set("out_type", int(Variant::INT));
    node->set("input_count", 4);
    // A new input takes the type of the last one, not the output's.
    EXPECT_EQ(node->get_input_value_port_info(3).type, Variant::NIL);
    // The node has a single output and answers the same for any port number, even 7.
    EXPECT_EQ(node->get_output_value_port_info(7).name, "result");
    EXPECT_EQ(node->get_output_value_port_info(0).type, Variant::INT);
    // Setting the count to 3, the output type and the count to 4 each gave one signal.
    EXPECT_EQ(changed.count(), 3);

    Ref<VisualScriptExpression> typed = make<VisualScriptExpression>();
    // Set while there are no inputs. The first new input has no earlier one to copy, so it takes
    // the output's type, INT, and the second follows it.
    typed->set("out_type", int(Variant::INT));
    typed->set("input_count", 2);
    EXPECT_EQ(typed->get_input_value_port_info(1).type, Variant::INT);
    typed->set("input_1/type", int(Variant::STRING));
    typed->set("input_1/name", "text");
    EXPECT_EQ(typed->get("input_1/type"), Variant(int(Variant::STRING)));
    EXPECT_EQ(typed->get("input_1/name"), Variant("text"));
    // Each input adds a type and a name property after the four fixed ones, so the list has to be
    // asked for again after the count changes.
    EXPECT_EQ(property_names(typed.ptr()),
              (std::vector<std::string>{"expression", "out_type", "input_count", "sequenced", "input_0/type",
                                        "input_0/name", "input_1/type", "input_1/name"}));
    typed->set("sequenced", true);
    EXPECT_TRUE(typed->has_input_sequence_port());
    EXPECT_EQ(typed->get_output_sequence_port_count(), 1);

    ReportCounter reports;
    // Starts as true, so the false below must come from the failed set.
    bool valid = true;
    typed->set("input_5/name", "x", &valid);
    EXPECT_FALSE(valid);
    EXPECT_EQ(reports.error(0), "Index idx = 5 is out of bounds (inputs.size() = 2).");
    // Counts and types from a file are bounded: no list past the value ports, no type past the types.
    typed->set("input_count", -1);
    typed->set("input_count", 100000);
    // The types run from 0 to 26, the number of PoolColorArray in the tokenizer test, so 27 is the
    // first one past the end.
    typed->set("input_0/type", 27);
    typed->set("out_type", -3);
    EXPECT_EQ(typed->get_input_value_port_count(), 2);
    EXPECT_EQ(typed->get_input_value_port_info(0).type, Variant::INT);
    EXPECT_EQ(typed->get_output_value_port_info(0).type, Variant::INT);
    // One report for input 5 and one for each of the four refused values.
    EXPECT_EQ(reports.count(), 5);
}

TEST(VisualScriptExpressionTest, SelfIsTheObjectTheScriptRunsOn) {
    GraphBuilder graph;
    graph.entry(0);
    // Left unsequenced, so it has no place in the run order and is evaluated when the return node
    // needs its value.
    Ref<VisualScriptExpression> self = graph.add<VisualScriptExpression>(1);
    self->set("expression", "self");
    graph.returns(2);
    // The sequence goes from the entry straight to the return node; node 1 is joined by the data
    // connection only.
    graph.seq(0, 0, 2);
    graph.data(1, 0, 2, 0);
    GraphRun run(graph);
    const Variant result = run.call();
    EXPECT_EQ(run.error.error, Variant::CallError::CALL_OK);
    // Compares the object pointers, so "self" has to be the very owner of the running instance and
    // not just something equal to it.
    EXPECT_EQ(result.operator Object *(), run.get().get_owner_ptr());
}

} // namespace
