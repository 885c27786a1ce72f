/*
 * Exercises Expression in layers: token stream, parse tree, evaluation, the state kept between
 * calls, and the built-in functions. The fixture flattens tokens and trees into strings, so that
 * tables can compare one line of text with another. Its helpers run and failure both parse and
 * then execute silently, one expecting a value and the other an error message. ExpressionTestBase
 * serves as the self object, and ReportCounter catches engine reports where their number or text
 * matters. Several tests keep one Expression through many parse and execute calls, so the order of
 * those calls is part of what they check.
 */
#include "core/math/expression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "core/object/class_db.h"
#include "core/variant/dictionary.h"
#include "core/object/func_ref.h"
#include "core/math/math_funcs.h"
#include "core/variant/variant_parser.h"
#include "tests/test_utils/report_counter.h"

// GoogleTest picks this overload up by name when it prints a Variant, for example as int(7). It
// shows the type next to the text, because values such as 1 and "1" would otherwise look alike in
// a failure message.
static void PrintTo(const Variant &p_value, std::ostream *p_os) {
    *p_os << Variant::get_type_name(p_value.get_type()).utf8().get_data() << "("
          << p_value.operator String().utf8().get_data() << ")";
}

// A base object for self: one property and one method.
class ExpressionTestBase : public Object {
    VXCLASS(ExpressionTestBase, Object);

protected:
    // Registers the names that expression text can reach: twice as a call, and level as a property
    // that goes through its setter and getter.
    static void _bind_methods() {
        ClassDB::bind_method("twice", &ExpressionTestBase::twice);
        ClassDB::bind_method("get_level", &ExpressionTestBase::get_level);
        ClassDB::bind_method("set_level", &ExpressionTestBase::set_level);
        ClassDB::add_property("ExpressionTestBase", PropertyInfo(Variant::INT, "level"), "set_level", "get_level");
    }

public:
    // The self tests count on this start value: level + 1 is 8 and twice(level) is 14.
    int level = 7;
    int twice(int p_value) const { return p_value * 2; }
    int get_level() const { return level; }
    void set_level(int p_level) { level = p_level; }
};

// Reads the tokens and the tree of a parse (friend of Expression).
class ExpressionTest : public testing::Test {
protected:
    // GoogleTest runs this once, before the first test of the suite, so the classes are known by
    // the time a test instances Expression by name or uses members of the self object.
    static void SetUpTestSuite() {
        ClassDB::register_class<Expression>(); // a core singleton class, registered with them at start-up
        ClassDB::register_class<ExpressionTestBase>();
    }

    // The tokens of p_text, one word each: the kind, then ":" and the value's type and text where a
    // value is carried ("id:x", "const:float:0.5"); an error ends the list as "error:<message>".
    static std::string tokens(const String &p_text) {
        // Indexed directly by token.type, so the order must follow the token enum of Expression. A
        // new token kind needs its word at the same position, or the words after it shift.
        static const char *const names[] = {"{",    "}",   "[",  "]",   "(",  ")",  "id",  "fn",   "self", "const",
                                            "type", ":",   ",",  ".",   "in", "==", "!=",  "<",    "<=",   ">",
                                            ">=",   "and", "or", "not", "+",  "-",  "*",   "/",    "%",    "<<",
                                            ">>",   "&",   "|",  "^",   "~",  "$",  "eof", "error"};
        Ref<Expression> e(memnew(Expression));
        // Drives the tokenizer without parse, so the state that parse would prepare is set by
        // hand. Clearing error_set matters because a new object starts with it set.
        e->expression_text = p_text;
        e->read_pos = 0;
        e->error_set = false;
        e->error_text = String();
        std::string out;
        // A bound in case the tokenizer gets stuck and never reaches the end. A text of more than
        // 64 tokens would come back cut off, without its final eof.
        for (int guard = 0; guard < 64; guard++) {
            Expression::Token token;
            e->_get_token(token);
            if (!out.empty()) {
                out += " ";
            }
            out += names[token.type];
            if (token.type == Expression::TOKEN_IDENTIFIER) {
                out += ":" + std::string(String(token.value).utf8().get_data());
            } else if (token.type == Expression::TOKEN_CONSTANT) {
                out += ":" + std::string(Variant::get_type_name(token.value.get_type()).utf8().get_data()) + ":" +
                       String(token.value).utf8().get_data();
            } else if (token.type == Expression::TOKEN_BUILTIN_FUNC || token.type == Expression::TOKEN_BASIC_TYPE ||
                       token.type == Expression::TOKEN_INPUT) {
                // These kinds carry a number: the index of the built-in function, the Variant
                // type, or the input's position, as in "fn:0", "type:5" and "$:12".
                out += ":" + std::to_string((int)token.value);
            }
            if (token.type == Expression::TOKEN_ERROR) {
                // The message is taken from the expression, since that is where the tokenizer
                // stores it.
                out += ":" + std::string(e->error_text.utf8().get_data());
            }
            if (token.type == Expression::TOKEN_EOF || token.type == Expression::TOKEN_ERROR) {
                break;
            }
        }
        return out;
    }

    // Writes a subtree in prefix form by calling itself on the children. Grouping becomes visible
    // that way: 1 + 2 * 3 reads (+ 1 (* 2 3)). A bare name that is not an input shows up as
    // self.name, because the parser turns it into a member lookup on self.
    static std::string describe(const Expression::ENode *p_node) {
        // Joins elements or arguments with commas; the separator goes before each item but the
        // first.
        auto list = [](const Vector<Expression::ENode *> &p_nodes) {
            std::string out;
            for (int i = 0; i < p_nodes.size(); i++) {
                out += (i ? ", " : "") + describe(p_nodes[i]);
            }
            return out;
        };
        switch (p_node->type) {
        case Expression::ENode::TYPE_INPUT:
            return "$" + std::to_string(static_cast<const Expression::InputNode *>(p_node)->input_index);
        case Expression::ENode::TYPE_CONSTANT:
            // Constants print as their plain text, so the string 'a' appears as a, without quotes.
            return String(static_cast<const Expression::ConstantNode *>(p_node)->value).utf8().get_data();
        case Expression::ENode::TYPE_SELF:
            return "self";
        case Expression::ENode::TYPE_OPERATOR: {
            const Expression::OperatorNode *op = static_cast<const Expression::OperatorNode *>(p_node);
            std::string out = "(" + std::string(Variant::get_operator_name(op->op).utf8().get_data()) + " " +
                              describe(op->operands[0]);
            // A unary operator leaves the second operand null. Negation has an operator name of
            // its own, which is why -2 prints as (- (negation) 2).
            if (op->operands[1]) {
                out += " " + describe(op->operands[1]);
            }
            return out + ")";
        }
        case Expression::ENode::TYPE_INDEX: {
            const Expression::IndexNode *index = static_cast<const Expression::IndexNode *>(p_node);
            return describe(index->base) + "[" + describe(index->index) + "]";
        }
        case Expression::ENode::TYPE_NAMED_INDEX: {
            const Expression::NamedIndexNode *index = static_cast<const Expression::NamedIndexNode *>(p_node);
            return describe(index->base) + "." + String(index->name).utf8().get_data();
        }
        case Expression::ENode::TYPE_ARRAY:
            return "[" + list(static_cast<const Expression::ArrayNode *>(p_node)->elements) + "]";
        case Expression::ENode::TYPE_DICTIONARY: {
            const Vector<Expression::ENode *> &entries =
                static_cast<const Expression::DictionaryNode *>(p_node)->entries;
            std::string out;
            // Keys and values alternate in one flat list: {1: 2, 3: 4} is stored as 1, 2, 3, 4.
            // The loop therefore moves by two and reads an entry together with its neighbour.
            for (int i = 0; i + 1 < entries.size(); i += 2) {
                out += (i ? ", " : "") + describe(entries[i]) + ": " + describe(entries[i + 1]);
            }
            return "{" + out + "}";
        }
        case Expression::ENode::TYPE_CONSTRUCTOR: {
            const Expression::ConstructorNode *node = static_cast<const Expression::ConstructorNode *>(p_node);
            return std::string(Variant::get_type_name(node->data_type).utf8().get_data()) + "(" +
                   list(node->arguments) + ")";
        }
        case Expression::ENode::TYPE_BUILTIN_FUNC: {
            const Expression::BuiltinFuncNode *node = static_cast<const Expression::BuiltinFuncNode *>(p_node);
            return std::string(Expression::get_func_name(node->func).utf8().get_data()) + "(" + list(node->arguments) +
                   ")";
        }
        case Expression::ENode::TYPE_CALL: {
            const Expression::CallNode *node = static_cast<const Expression::CallNode *>(p_node);
            return describe(node->base) + "." + String(node->method).utf8().get_data() + "(" + list(node->arguments) +
                   ")";
        }
        }
        // Reached only by a node type that has no case above; the question mark makes such a tree
        // fail its comparison.
        return "?";
    }

    // The tree of p_text written out ("(+ 1 (* 2 3))"), or "error:<message>".
    static std::string tree(const String &p_text, const Vector<String> &p_names = Vector<String>()) {
        Ref<Expression> e(memnew(Expression));
        // The tree is read only after a successful parse; a failed one gives its message instead,
        // so a single string comparison serves both outcomes.
        if (e->parse(p_text, p_names) != OK) {
            return "error:" + std::string(e->get_error_text().utf8().get_data());
        }
        return describe(e->root);
    }

    // Follows the chain that links the nodes an expression owns, whatever their place in the tree.
    // For [1, 2, 3] it gives 4: the array and its three constants.
    static int node_count(const Expression &p_expression) {
        int count = 0;
        for (const Expression::ENode *node = p_expression.node_list; node; node = node->next) {
            count++;
        }
        return count;
    }

    // TEST_F bodies are classes derived from the fixture, and C++ friendship is not inherited, so
    // they have to reach private members through helpers like this one.
    static bool fresh_error_set(const Expression &p_expression) { return p_expression.error_set; }

    // Parses (must succeed) and executes silently.
    static Variant run(const String &p_text, const Array &p_inputs = Array(), Object *p_base = nullptr,
                       const Vector<String> &p_names = Vector<String>()) {
        Ref<Expression> e(memnew(Expression));
        // EXPECT and not ASSERT, because the fatal macros need a function that returns void. A
        // failed parse is recorded and execution goes on.
        EXPECT_EQ(e->parse(p_text, p_names), OK)
            << p_text.utf8().get_data() << ": " << e->get_error_text().utf8().get_data();
        const Variant result = e->execute(p_inputs, p_base, false);
        EXPECT_FALSE(e->has_execute_failed())
            << p_text.utf8().get_data() << ": " << e->get_error_text().utf8().get_data();
        return result;
    }

    // Parses (must succeed), executes silently (must fail) and gives the message.
    static std::string failure(const String &p_text, const Array &p_inputs = Array(), Object *p_base = nullptr) {
        Ref<Expression> e(memnew(Expression));
        EXPECT_EQ(e->parse(p_text), OK) << p_text.utf8().get_data() << ": " << e->get_error_text().utf8().get_data();
        // The returned value is dropped on purpose; only the flag and the message count here.
        e->execute(p_inputs, p_base, false);
        EXPECT_TRUE(e->has_execute_failed()) << p_text.utf8().get_data();
        return e->get_error_text().utf8().get_data();
    }

    // Same type and value.
    static void expect_same(const Variant &p_actual, const Variant &p_expected, const char *p_text) {
        // The type is compared on its own, so that an int 7 cannot pass for a real 7.0 however
        // deep_equal treats numbers.
        EXPECT_EQ(p_actual.get_type(), p_expected.get_type()) << p_text;
        EXPECT_TRUE(p_actual.deep_equal(p_expected)) << p_text << ": " << testing::PrintToString(p_actual);
    }

    // Position in the list is the input index: the first name reads inputs[0].
    static Vector<String> names(std::initializer_list<const char *> p_names) {
        Vector<String> out;
        for (const char *name : p_names) {
            out.push_back(name);
        }
        return out;
    }

    // Builds the long texts of the nesting test: repeat("(", 3) is "(((".
    static String repeat(const char *p_text, int p_count) {
        String out;
        for (int i = 0; i < p_count; i++) {
            out += p_text;
        }
        return out;
    }
};

// -- Object record -----------------------------------------------------------------------------------

TEST_F(ExpressionTest, NewObjectBehavesLikeAFailedParse) {
    Ref<Expression> e(memnew(Expression));
    // The error flag is set before any parse, which is what makes execute refuse to run without a
    // tree.
    EXPECT_TRUE(fresh_error_set(*e));
    EXPECT_EQ(e->get_error_text(), "");
    EXPECT_FALSE(e->has_execute_failed());

    ReportCounter reports;
    EXPECT_EQ(e->execute().get_type(), Variant::NIL);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().function, "execute");
    EXPECT_EQ(reports.last().file, "core/math/expression.cpp");
    EXPECT_EQ(reports.last().error, "Condition \"error_set\" is true. Returned: Variant()");
    // No parse has failed yet, so the message slot between the colon and the full stop is empty.
    EXPECT_EQ(reports.last().message, "There was previously a parse error: .");
    // The refusal comes before evaluation, so it counts neither as a failed execute nor as a new
    // error text.
    EXPECT_FALSE(e->has_execute_failed());
    EXPECT_EQ(e->get_error_text(), "");
}

// tree returns whatever message is left at the end, so a later error that overwrote the first
// would show up here.
TEST_F(ExpressionTest, OnlyTheFirstErrorOfAParseIsKept) {
    // The tokenizer records "Expected '='" first; the parser's later failure leaves it.
    EXPECT_EQ(tree("a = b"), "error:Expected '='");
    // The separator error comes first; the missing closer that follows does not replace it.
    EXPECT_EQ(tree("f(1 2"), "error:Expected ',' or ')'");
}

// -- Tokenizer ---------------------------------------------------------------------------------------

TEST_F(ExpressionTest, TokenizerReadsEveryKind) {
    struct Case {
        const char *text;
        const char *tokens;
    };
    // Things that are easy to break: the symbol and word forms of and, or and not give the same
    // token; prefixes and exponents are lower case only, so 0X1 is the number 0 followed by the
    // name X1; a dot before a digit starts a number, so x.5 is two operands and not a member
    // lookup; names are case sensitive, so Sin is an identifier while sin is a function.
    const Case cases[] = {
        {"", "eof"},
        {" \t\r\n ", "eof"},
        {"{}[](),:", "{ } [ ] ( ) , : eof"},
        {"a==b", "id:a == id:b eof"},
        {"! != < <= << > >= >> & && | || ^ ~ + - * / %", "not != < <= << > >= >> & and | or ^ ~ + - * / % eof"},
        {"x or", "id:x or eof"},
        {"in and or not self", "in and or not self eof"},
        {"null true false", "const:Nil:Null const:bool:True const:bool:False eof"},
        {"$12 $0", "$:12 $:0 eof"},
        {"x.y", "id:x . id:y eof"},
        {"x.5", "id:x const:float:0.5 eof"},
        {"1.", "const:float:1 eof"},
        {"0x1F 0b101 .5 5. 1e3", "const:int:31 const:int:5 const:float:0.5 const:float:5 const:float:1000 eof"},
        {"1e-3 2.5e+2", "const:float:0.001 const:float:250 eof"},
        {"0X1", "const:int:0 id:X1 eof"},
        {"0B1", "const:int:0 id:B1 eof"},
        {"1E3", "const:int:1 id:E3 eof"},
        {"0x", "const:int:0 eof"},
        {"0xg", "const:int:0 id:g eof"},
        {"0b2", "const:int:0 const:int:2 eof"},
        {"int Vector2 PoolColorArray Nil", "type:2 type:5 type:26 type:0 eof"},
        {"sin max str color_named", "fn:0 fn:49 fn:60 fn:68 eof"},
        {"_a1 Sin", "id:_a1 id:Sin eof"},
        {"'say \"hi\"' \"it's\"", "const:String:say \"hi\" const:String:it's eof"},
        {"'a\\tb\\\\c\\'d\\/'", "const:String:a\tb\\c'd/ eof"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(tokens(c.text), c.tokens) << c.text;
    }
}

TEST_F(ExpressionTest, TokenizerConstantsAndEscapes) {
    Ref<Expression> e(memnew(Expression));
    ASSERT_EQ(e->parse("\"a\\u00e9b\""), OK);
    const String text = e->execute();
    // One character each for a, the escape and b. This has to hold before index 1 is read.
    ASSERT_EQ(text.length(), 3);
    EXPECT_EQ(text[1], 0xE9);

    EXPECT_EQ((double)run("PI"), 3.141592653589793);
    EXPECT_EQ((double)run("TAU"), 6.283185307179586);
    EXPECT_TRUE(std::isinf((double)run("INF")));
    const double nan = run("NAN");
    uint64_t bits;
    // NaN differs from itself, so an equality test cannot check it. Copying the bits pins the
    // exact pattern, including the clear sign bit.
    memcpy(&bits, &nan, sizeof(bits));
    EXPECT_EQ(bits, 0x7FF8000000000000ULL);
}

TEST_F(ExpressionTest, TokenizerErrors) {
    struct Case {
        const char *text;
        const char *tokens;
    };
    const Case cases[] = {
        {"a=b", "id:a error:Expected '='"},          {"=", "error:Expected '='"},
        {"$ 1", "error:Expected number after '$'"},  {"$a", "error:Expected number after '$'"},
        {"$", "error:Expected number after '$'"},    {"$99999999999", "error:Input number after '$' is too large."},
        {"'abc", "error:Unterminated String"},       {"'abc\\", "error:Unterminated String"},
        {"\"\\u12", "error:Unterminated String"},    {"\"\\u12g4\"", "error:Malformed hex constant in string"},
        {"#", "error:Unexpected character."},        {"1 ? 2", "const:int:1 error:Unexpected character."},
        {"\xc3\xa9", "error:Unexpected character."},
    };
    for (const Case &c : cases) {
        String text;
        // Decoding as UTF-8 hands the tokenizer the two bytes of the last case as one character
        // outside ASCII.
        text.parse_utf8(c.text);
        EXPECT_EQ(tokens(text), c.tokens) << c.text;
    }
}

// -- Parser ------------------------------------------------------------------------------------------

TEST_F(ExpressionTest, ParserFoldsByPrecedence) {
    struct Case {
        const char *text;
        const char *tree;
    };
    // Equal operators fold from the left, so 2 - 3 - 4 is (2 - 3) - 4. Minus binds tighter than *,
    // but not binds looser than ==, so not a == b negates the whole comparison. A trailing comma
    // adds no element. In "2 3" the parser stops after the first complete expression and leaves
    // the rest unread, without an error.
    const Case cases[] = {
        {"1 + 2 * 3", "(+ 1 (* 2 3))"},
        {"2 - 3 - 4", "(- (- 2 3) 4)"},
        {"a < b == c", "(== (< self.a self.b) self.c)"},
        {"-2 * 3", "(* (- (negation) 2) 3)"},
        {"- - 2", "(- (negation) (- (negation) 2))"},
        {"~5", "(~ 5)"},
        {"not a == b", "(not (== self.a self.b))"},
        {"a and not b", "(and self.a (not self.b))"},
        {"1 | 2 ^ 3 & 4 << 5", "(| 1 (^ 2 (& 3 (<< 4 5))))"},
        {"1 in [1] or 2 % 3 and 4", "(or (in 1 [1]) (and (% 2 3) 4))"},
        {"(1 + 2) * 3", "(* (+ 1 2) 3)"},
        {"2 3", "2"},
        {"a[0][1].b", "self.a[0][1].b"},
        {"z(1)", "self.z(1)"},
        {"v.x", "self.v.x"},
        {"v.length()", "self.v.length()"},
        {"f()", "self.f()"},
        {"f(1,)", "self.f(1)"},
        {"[1, 2,]", "[1, 2]"},
        {"{1: 2,}", "{1: 2}"},
        {"{'a': [1, {}], 2: 3}", "{a: [1, {}], 2: 3}"},
        {"randi()", "randi()"},
        {"Vector2(1, 2).x", "Vector2(1, 2).x"},
        {"$3 + self", "(+ $3 self)"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(tree(c.text), c.tree) << c.text;
    }
    // x and y are found in the name list and become inputs 0 and 1; z is not listed and falls back
    // to a member of self.
    EXPECT_EQ(tree("x + y * z", names({"x", "y"})), "(+ $0 (* $1 self.z))");
    EXPECT_EQ(tree("x + x", names({"x", "x"})), "(+ $0 $0)"); // the first equal name wins
}

TEST_F(ExpressionTest, ParserErrors) {
    struct Case {
        const char *text;
        const char *message;
    };
    // There is no unary plus, so +5 lacks an operand. v.floor() fails because floor is read as a
    // built-in function token and not as an identifier, whereas v.length() parses. Argument counts
    // of built-ins are checked while parsing, so sin(1, 2) does not get as far as execution.
    const Case cases[] = {
        {"", "Expected expression."},
        {"1 +", "Expected expression."},
        {"+5", "Expected expression."},
        {"f(,1)", "Expected expression."},
        {"a + not b", "Unexpected two consecutive operators."},
        {"-", "Expected expression."},
        {"(1", "Expected ')'"},
        {"f(1 2)", "Expected ',' or ')'"},
        {"[1 2]", "Expected ',' or ']'"},
        {"{1 2}", "Expected ':'"},
        {"{1: 2 3}", "Expected ',' or '}'"},
        {"a[1", "Expected ']' at end of index."},
        {"v.floor()", "Expected identifier after '.'"},
        {"v.'x'", "Expected identifier after '.'"},
        {"sin", "Expected '('"},
        {"Vector2", "Expected '('"},
        {"sin(1, 2)", "Builtin func 'sin' expects 1 arguments."},
        {"randi(1)", "Builtin func 'randi' expects 0 arguments."},
        {"range_lerp(1)", "Builtin func 'range_lerp' expects 5 arguments."},
        {"1 + sin", "Expected '('"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(tree(c.text), std::string("error:") + c.message) << c.text;
    }
}

TEST_F(ExpressionTest, OperandsWithoutOperatorReportAParserBug) {
    // Both operators are unary, so nothing joins a to b and folding has no binary operator to work
    // with. Unlike ordinary syntax errors, this one also raises an engine report.
    for (const char *text : {"a not b", "a ~ b"}) {
        ReportCounter reports;
        EXPECT_EQ(tree(text), "error:Yet another parser bug....") << text;
        ASSERT_EQ(reports.count(), 1) << text;
        EXPECT_EQ(reports.last().function, "_parse_expression");
        EXPECT_EQ(reports.last().file, "core/math/expression.cpp");
        EXPECT_EQ(reports.last().error, "Method failed. Returning: nullptr");
    }
}

TEST_F(ExpressionTest, NestingIsLimitedAndLongTreesAreReleased) {
    const std::string nesting = "error:Expression nested too deeply (more than 1024 levels).";
    // The whole text is the first level: 1023 parentheses fit.
    EXPECT_EQ((int64_t)run(repeat("(", 1023) + "1" + repeat(")", 1023)), 1);
    // One parenthesis more than the case above: with the whole text as the first level this would
    // be level 1025.
    EXPECT_EQ(tree(repeat("(", 1024) + "1" + repeat(")", 1024)), nesting);
    // None of these brackets is closed, yet the depth message is expected: the limit has to stop
    // the descent long before the end of the text is reached.
    EXPECT_EQ(tree(repeat("[", 100000)), nesting);
    EXPECT_EQ(tree(repeat("f(", 100000)), nesting);

    // Trees without nested parses: operator chains, prefix runs, postfix chains.
    EXPECT_EQ((int64_t)run("0" + repeat(" + 1", 1023)), 1023); // 1024 levels
    // Each addition wraps the tree built so far in another operator, so 1024 of them above the
    // innermost constant make 1025 levels, even though the text has no brackets.
    EXPECT_EQ(tree("0" + repeat(" + 1", 1024)), nesting);
    EXPECT_EQ(tree(repeat("-", 100000) + "1"), nesting);
    // Postfix chains deepen the tree in the same way: each .b becomes the parent of what stands
    // before it.
    EXPECT_EQ(tree("a" + repeat(".b", 5000)), nesting);
    EXPECT_EQ(tree("a" + repeat("[0]", 5000)), nesting);

    // A wide tree is fine, and its 100,001 nodes are released one after another.
    Ref<Expression> e(memnew(Expression));
    // The limit is on depth and not on size: this tree has two levels, with one array node above
    // 100,000 constants. The comma after the last element is allowed.
    ASSERT_EQ(e->parse("[" + repeat("1,", 100000) + "]"), OK);
    EXPECT_EQ(node_count(*e), 100001);
    EXPECT_EQ(Array(e->execute()).size(), 100000);
    ASSERT_EQ(e->parse("1"), OK);
    // Parsing again has to release the old nodes, so only the new constant is left.
    EXPECT_EQ(node_count(*e), 1);
}

TEST_F(ExpressionTest, FailedParseKeepsNoNodes) {
    Ref<Expression> e(memnew(Expression));
    // The error comes after the last plus, when nodes for the elements already exist, so the zero
    // count below shows that a failed parse frees what it had built.
    EXPECT_EQ(e->parse("[1, 2, 3 +]"), ERR_INVALID_PARAMETER);
    EXPECT_EQ(node_count(*e), 0);
    // Without a release on each parse the count would grow to 400 over these rounds; it has to
    // stay at the 4 nodes of the last tree.
    for (int i = 0; i < 100; i++) {
        ASSERT_EQ(e->parse("[1, 2, 3]"), OK);
    }
    EXPECT_EQ(node_count(*e), 4);
}

// -- Evaluator ---------------------------------------------------------------------------------------

TEST_F(ExpressionTest, EvaluatesValues) {
    expect_same(run("1 + 2 * 3"), 7, "1 + 2 * 3");
    // Two ints divide as ints and drop the fraction; one real operand, as in the next line, makes
    // the result real.
    expect_same(run("7 / 2"), 3, "7 / 2");
    expect_same(run("7 / 2.0"), 3.5, "7 / 2.0");
    // The shift binds tighter than the bar: 1 << 4 is 16, and 16 | 1 is 17.
    expect_same(run("1 << 4 | 1"), 17, "1 << 4 | 1");
    expect_same(run("'ab' + 'c'"), "abc", "strings");
    expect_same(run("2 in [1, 2] and not false"), true, "in");
    Array nested;
    (void)nested.push_back(2);
    Array array;
    (void)array.push_back(1);
    (void)array.push_back("a");
    (void)array.push_back(nested);
    expect_same(run("[1, 'a', [2]]"), array, "array");
    // A negative index counts from the end, so -1 is the last element.
    expect_same(run("[1, 2][-1]"), 2, "negative index");
    expect_same(run("'abc'[1]"), "b", "character");

    // The key 1 appears twice: the later value 3 replaces 2, and two entries are left.
    Dictionary d = run("{1: 2, 1: 3, 'k': [4]}");
    EXPECT_EQ(d.size(), 2);
    EXPECT_EQ((int)d[1], 3);

    Array inputs;
    (void)inputs.push_back(5);
    (void)inputs.push_back(Vector2(3, 4));
    expect_same(run("$0 * $0", inputs), 25, "$0 * $0");
    // The names map a to input 0, which is 5, and v to input 1, the vector (3, 4). So v.x + a is 3
    // + 5, and the result is real because the vector's component is.
    expect_same(run("v.x + a", inputs, nullptr, names({"a", "v"})), 8.0, "named inputs");
    EXPECT_EQ(inputs.size(), 2);
    EXPECT_EQ((int)inputs[0], 5); // reading leaves the inputs as they were
}

TEST_F(ExpressionTest, EvaluationErrors) {
    Array five;
    (void)five.push_back(5);
    // Input 0 is there and input 1 is not; the message names the missing position.
    EXPECT_EQ(failure("$0 + $1", five), "Invalid input 1 (not passed) in expression");
    EXPECT_EQ(failure("$0"), "Invalid input 0 (not passed) in expression");
    EXPECT_EQ(failure("self"), "self can't be used because instance is null (not passed)");
    // A bare name is a lookup on self, so without a base object it gives the same error as self
    // does.
    EXPECT_EQ(failure("x"), "self can't be used because instance is null (not passed)");
    EXPECT_EQ(failure("1 + 'a'"), "Invalid operands to operator +, int and String.");
    // Negation has a single operand; the message fills the second place with Nil.
    EXPECT_EQ(failure("-'a'"), "Invalid operands to operator - (negation), String and Nil.");
    EXPECT_EQ(failure("1 / 0"), "Invalid operands to operator /, int and int.");
    EXPECT_EQ(failure("[1][5]"), "Invalid index of type int for base type Array");
    EXPECT_EQ(failure("[1].foo"), "Invalid named index 'foo' for base type Array");
    // The message ends after the prefix and its space, because this built-in adds no detail of its
    // own.
    EXPECT_EQ(failure("sqrt('a')"), "Builtin Call Failed. ");
    // `and` evaluates both operands: the second fails although the first is false.
    EXPECT_EQ(failure("false and x"), "self can't be used because instance is null (not passed)");
}

// -- Script interface --------------------------------------------------------------------------------

TEST_F(ExpressionTest, ParseAndExecuteStates) {
    Ref<Expression> e(memnew(Expression));
    EXPECT_EQ(e->parse(""), ERR_INVALID_PARAMETER);
    EXPECT_EQ(e->get_error_text(), "Expected expression.");
    {
        ReportCounter reports;
        EXPECT_EQ(e->execute().get_type(), Variant::NIL);
        ASSERT_EQ(reports.count(), 1);
        // Two full stops in a row: one ends the stored parse error, the other belongs to the
        // report around it.
        EXPECT_EQ(reports.last().message, "There was previously a parse error: Expected expression..");
    }

    // The same object is parsed again after a failure. The error state must be gone, and the
    // unread 3 does not stop execution.
    ASSERT_EQ(e->parse("2 3"), OK);
    EXPECT_EQ(e->get_error_text(), "");
    expect_same(e->execute(), 2, "2 3");

    ASSERT_EQ(e->parse("a + b", names({"a", "b"})), OK);
    Array both;
    (void)both.push_back(2);
    (void)both.push_back(3);
    expect_same(e->execute(both), 5, "a + b");

    Array one;
    (void)one.push_back(2);
    {
        ReportCounter reports;
        // With p_show_error false the failure is left only in the flag and the message, and
        // nothing is reported.
        EXPECT_EQ(e->execute(one, nullptr, false).get_type(), Variant::NIL);
        EXPECT_EQ(reports.count(), 0);
    }
    EXPECT_TRUE(e->has_execute_failed());
    EXPECT_EQ(e->get_error_text(), "Invalid input 1 (not passed) in expression");
    {
        ReportCounter reports;
        // The same failure with the default argument: the result is still Nil, but now the message
        // goes out as a report.
        EXPECT_EQ(e->execute(one).get_type(), Variant::NIL);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().function, "execute");
        EXPECT_EQ(reports.last().error, "Condition \"p_show_error\" is true. Returned: Variant()");
        EXPECT_EQ(reports.last().message, "Invalid input 1 (not passed) in expression");
    }

    // A successful execute clears the failure flag and keeps the message.
    expect_same(e->execute(both), 5, "again");
    EXPECT_FALSE(e->has_execute_failed());
    EXPECT_EQ(e->get_error_text(), "Invalid input 1 (not passed) in expression");

    // A successful parse empties the message and keeps the flag until the next execute.
    e->execute(one, nullptr, false);
    ASSERT_EQ(e->parse("1"), OK);
    EXPECT_EQ(e->get_error_text(), "");
    // The flag describes the last execute and not the last parse, so it can still be set when a
    // fresh, valid tree is waiting.
    EXPECT_TRUE(e->has_execute_failed());
}

TEST_F(ExpressionTest, SelfMembersAndCalls) {
    // The test owns this object and execute only borrows it, so it is deleted after the last use
    // below.
    ExpressionTestBase *base = memnew(ExpressionTestBase);
    expect_same(run("level + 1", Array(), base), 8, "property");
    expect_same(run("self.level", Array(), base), 7, "self.level");
    expect_same(run("twice(level)", Array(), base), 14, "call on self");
    expect_same(run("self.twice(3)", Array(), base), 6, "self.twice");
    // No base is needed, since the call is on a value: the square root of 9 + 16 is 5.
    expect_same(run("Vector2(3, 4).length()"), 5.0f, "built-in method");
    EXPECT_EQ(failure("foo()", Array(), base), "On call to 'foo':");
    EXPECT_EQ(failure("missing", Array(), base), "Invalid named index 'missing' for base type Object");
    memdelete(base);

    EXPECT_EQ(failure("Vector2('a', [])"), "Invalid arguments to construct 'Vector2'");
}

TEST_F(ExpressionTest, BoundThroughClassDB) {
    Object *object = ClassDB::instance("Expression");
    ASSERT_NE(object, nullptr);
    // From here on the Variant keeps the reference-counted object alive; the raw pointer stays
    // usable for as long as holder exists.
    Variant holder(object); // takes the reference
    EXPECT_TRUE(object->is_class("Expression"));
    EXPECT_TRUE(object->is_class("Reference"));

    Variant::CallError error;
    const Variant text("6 * 7");
    // call takes an array of pointers to Variants, so the text has to outlive the call.
    const Variant *parse_args[] = {&text};
    EXPECT_EQ((int)object->call("parse", parse_args, 1, error), (int)OK);
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
    // No arguments are passed, so the binding has to supply the defaults for inputs, base and
    // error display.
    EXPECT_EQ((int)object->call("execute", nullptr, 0, error), 42);
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
    EXPECT_FALSE((bool)object->call("has_execute_failed", nullptr, 0, error));
    EXPECT_EQ(String(object->call("get_error_text", nullptr, 0, error)), "");
}

// -- Built-in functions ------------------------------------------------------------------------------

TEST_F(ExpressionTest, BuiltinResults) {
    struct Case {
        const char *text;
        // Kept as a Variant so that the type is compared along with the value: max(1, 2) must stay
        // an int, and max(1, 2.5) must be real.
        Variant expected;
    };
    // Some results need working out. abs(0.1) passes through a float and gives 0.1f widened again,
    // not 0.1. round takes halves away from zero, so -2.5 becomes -3. posmod follows the sign of
    // the divisor: 7 % -3 is 1, and 1 - 3 is -2. wrapi has an exclusive upper end: 5 in the range
    // 0 to 3 becomes 5 - 3 = 2, and an empty range returns its start. nearest_po2 gives 0 for
    // inputs it cannot round up within 32 bits.
    const Case cases[] = {
        {"sin(0)", 0.0},
        {"cos(0)", 1.0},
        {"atan2(1, 0)", Math_PI / 2},
        {"sqrt(16)", 4.0},
        {"fmod(7, 3)", 1.0},
        {"pow(2, 10)", 1024.0},
        {"abs(-3)", 3},
        {"abs(-2.5)", 2.5},
        {"abs(0.1)", (double)0.1f},
        {"sign(-7)", -1},
        {"sign(0)", 0},
        {"sign(-0.5)", -1.0},
        {"sign(NAN)", 0.0},
        {"round(-2.5)", -3.0},
        {"floor(-1.5)", -2.0},
        {"is_nan(NAN)", true},
        {"is_inf(-INF)", true},
        {"max(1, 2)", 2},
        {"max(1, 2.5)", 2.5},
        {"min(1, 2)", 1},
        {"min(0.1, 2)", (double)0.1f},
        {"clamp(5, 0, 3)", 3},
        {"clamp(5, 0, 3.0)", 3.0},
        {"clamp(-1, 0, 3)", 0},
        {"posmod(-7, 3)", 2},
        {"posmod(7, -3)", -2},
        {"fposmod(-7, 3)", 2.0},
        {"wrapi(5, 0, 3)", 2},
        {"wrapi(-1, 0, 3)", 2},
        {"wrapi(4, 2, 2)", 2},
        {"wrapi(5, -9223372036854775807 - 1, 9223372036854775807)", 5}, // a range past 64 bits
        {"wrapf(3.0, 0, 3.0)", 0.0},
        {"wrapf(-1, 0, 3)", 2.0},
        {"nearest_po2(0)", 0},
        {"nearest_po2(5)", 8},
        {"nearest_po2(8)", 8},
        {"nearest_po2(-1)", 0},
        {"nearest_po2(2147483649)", 0},
        {"move_toward(0, 10, 3)", 3.0},
        {"move_toward(0, 10, 30)", 10.0},
        {"move_toward(5, 5, -1)", 4.0},
        {"smoothstep(1, 1, 5)", 1.0},
        {"smoothstep(0, 2, 1)", 0.5},
        {"inverse_lerp(0, 10, 5)", 0.5},
        {"range_lerp(5, 0, 10, 0, 100)", 50.0},
        {"lerp(0, 10, 0.25)", 2.5},
        {"lerp_angle(0, 1, 0.5)", 0.5},
        {"deg2rad(180)", 180 * 3.141592653589793 / 180},
        {"rad2deg(PI)", 3.141592653589793 * 180 / 3.141592653589793},
        {"linear2db(1)", 0.0},
        {"db2linear(0)", 1.0},
        {"decimals(0.25)", 1},
        {"step_decimals(0.001)", 3},
        {"stepify(7, 5)", 5.0},
        {"ease(0.5, 1)", 0.5},
        {"polar2cartesian(2, 0)", Vector2(2, 0)},
        {"cartesian2polar(0, 3)", Vector2(3, (real_t)(Math_PI / 2))},
        {"typeof(null)", 0},
        {"typeof(1.5)", 3},
        {"typeof([])", 19},
        {"type_exists('Object')", true},
        {"type_exists('NoSuchClass')", false},
        {"char(65)", "A"},
        {"char(0)", ""},
        {"ord('A')", 65},
        {"str(1.5)", "1.5"},
        {"str([1, 'a'])", "[1, a]"},
        {"str2var('12')", 12},
        {"bytes2var(var2bytes([1, 'x'], false), false)", Array(run("[1, 'x']"))},
        {"color_named('red', 0.5)", String(Color(1, 0, 0, 0.5))},
        {"convert(1, 3)", 1.0},
        {"convert('5', 2)", 5},
    };
    for (const Case &c : cases) {
        expect_same(run(c.text), c.expected, c.text);
    }
    // A negative zero comes back positive.
    const double zero = run("fposmod(-0.0, 3)");
    // Zero and negative zero compare equal, so the sign bit needs its own check.
    EXPECT_EQ(zero, 0.0);
    EXPECT_FALSE(std::signbit(zero));

    String text;
    // The expected text comes from VariantWriter itself, which ties var2str to the writer's format
    // without repeating that format here.
    ASSERT_EQ(VariantWriter::write_to_string(Vector2(1, 2), text), OK);
    expect_same(run("var2str(Vector2(1, 2))"), text, "var2str");
}

TEST_F(ExpressionTest, BuiltinRandomFunctions) {
    // Math::rand_seed returns a draw and moves the seed on through the pointer; the script
    // function returns both as a pair, so the direct call supplies the expected values.
    uint64_t seed = 0;
    const uint32_t draw = Math::rand_seed(&seed);
    const Array pair = run("rand_seed(0)");
    ASSERT_EQ(pair.size(), 2);
    // The cast through int32_t reproduces the sign wrap: a draw of 3000000000 would appear as
    // -1294967296.
    expect_same(pair[0], (int64_t)(int32_t)draw, "draw");
    expect_same(pair[1], (int64_t)seed, "seed");

    // The first element is the draw as a signed 32-bit value: find a seed whose draw is 2^31 or more.
    for (uint64_t s = 1; s < 64; s++) {
        // A copy, because the draw changes its argument, while the unchanged s is still needed for
        // the expression text.
        uint64_t state = s;
        if (Math::rand_seed(&state) >= 2147483648u) {
            EXPECT_LT((int64_t)Array(run("rand_seed(" + itos((int64_t)s) + ")"))[0], 0);
            break;
        }
    }

    run("seed(5)");
    const Variant first = run("randi()");
    // Setting the same seed again restarts the sequence, so the next draw must repeat the first.
    run("seed(5)");
    expect_same(run("randi()"), first, "seeded");
    // The full unsigned 32-bit range, both halves of it reached.
    bool high_half = false;
    // Each draw sets one of the two flags. With 256 draws, missing a half by chance is practically
    // impossible, so a result limited to 31 bits would be noticed.
    bool low_half = false;
    for (int i = 0; i < 256; i++) {
        const int64_t value = run("randi()");
        EXPECT_GE(value, 0);
        EXPECT_LE(value, (int64_t)UINT32_MAX);
        (value > (int64_t)INT32_MAX ? high_half : low_half) = true;
    }
    EXPECT_TRUE(high_half);
    EXPECT_TRUE(low_half);
    const double f = run("randf()");
    // Both ends count as valid here, and the same goes for rand_range below.
    EXPECT_TRUE(f >= 0.0 && f <= 1.0);
    const double r = run("rand_range(2, 3)");
    EXPECT_TRUE(r >= 2.0 && r <= 3.0);
    EXPECT_EQ(run("randomize()").get_type(), Variant::NIL);
}

TEST_F(ExpressionTest, BuiltinFailures) {
    struct Case {
        const char *text;
        const char *message;
    };
    // The text after the prefix is whatever the built-in supplied, and many supply none. Type
    // numbers outside the valid range, 99 and -1 alike, give a message, whereas a valid type with
    // no conversion, as from an array to an int, fails without one. A zero divisor in posmod is an
    // ordinary failure.
    const Case cases[] = {
        {"sin(true)", "Builtin Call Failed. "},
        {"max('a', 1)", "Builtin Call Failed. "},
        {"clamp(1, 2, 'x')", "Builtin Call Failed. "},
        {"posmod(1, 0)", "Builtin Call Failed. "},
        {"convert(1, 99)", "Builtin Call Failed. Invalid type argument to convert(), use TYPE_* constants."},
        {"convert(1, -1)", "Builtin Call Failed. Invalid type argument to convert(), use TYPE_* constants."},
        {"convert([], 2)", "Builtin Call Failed. "},
        {"ord('ab')", "Builtin Call Failed. Expected a string of length 1 (a character)."},
        {"ord(5)", "Builtin Call Failed. "},
        {"str2var('')", "Builtin Call Failed. "},
        {"str2var('[1,')", "Builtin Call Failed. "},
        {"str2var(5)", "Builtin Call Failed. "},
        {"bytes2var('x', false)", "Builtin Call Failed. "},
        {"bytes2var(PoolByteArray([1, 2]), false)",
         "Builtin Call Failed. Not enough bytes for decoding bytes, or invalid format."},
        {"weakref(5)", "Builtin Call Failed. "},
        {"funcref(5, 'f')", "Builtin Call Failed. "},
        {"color_named('red', 'x')", "Builtin Call Failed. "},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(failure(c.text), c.message) << c.text;
    }

    // A silent execute hands back what the failed built-in left: str2var's parse-error text.
    Ref<Expression> e(memnew(Expression));
    // Parsing succeeds because the broken text is only a string argument; the error arises when
    // str2var reads it.
    ASSERT_EQ(e->parse("str2var('[1,')"), OK);
    const String left = e->execute(Array(), nullptr, false);
    // Only the start is compared, which leaves the parser free to word the rest.
    EXPECT_TRUE(left.begins_with("Parse error at line 1: ")) << left.utf8().get_data();
}

TEST_F(ExpressionTest, BuiltinObjectFunctions) {
    ExpressionTestBase *base = memnew(ExpressionTestBase);
    const Variant weak = run("weakref(self)", Array(), base);
    // The type is confirmed before the cast, and the Variant has to stay in scope: weak_ref is a
    // plain pointer to the object it holds.
    ASSERT_EQ(weak.get_type(), Variant::OBJECT);
    WeakRef *weak_ref = Object::cast_to<WeakRef>(weak.operator Object *());
    ASSERT_NE(weak_ref, nullptr);
    EXPECT_EQ(weak_ref->get_ref().operator Object *(), base);

    const Variant func = run("funcref(self, 'twice')", Array(), base);
    FuncRef *func_ref = Object::cast_to<FuncRef>(func.operator Object *());
    ASSERT_NE(func_ref, nullptr);
    EXPECT_EQ(String(func_ref->get_function()), "twice");
    // Validity is asked while the target is still alive, so the delete has to come after this
    // check.
    EXPECT_TRUE(func_ref->is_valid());
    memdelete(base);

    // A null object is a valid argument, unlike the 5 in the failure table: weakref gives Nil, and
    // run confirms that execution did not fail.
    Array null_object;
    (void)null_object.push_back(Variant((Object *)nullptr));
    EXPECT_EQ(run("weakref($0)", null_object).get_type(), Variant::NIL);
}

TEST_F(ExpressionTest, FunctionTable) {
    EXPECT_EQ(Expression::get_func_name(Expression::MATH_SIN), "sin");
    EXPECT_EQ(Expression::get_func_name(Expression::COLORN), "color_named");
    // Ties the name table to the tokenizer: a name that is misspelt, repeated or out of order in
    // either place would read back with another index or as a plain identifier.
    for (int i = 0; i < Expression::FUNC_MAX; i++) {
        // Every name reads back as its own built-in token.
        EXPECT_EQ(tokens(Expression::get_func_name(Expression::BuiltinFunc(i))), "fn:" + std::to_string(i) + " eof");
    }
    ReportCounter reports;
    // FUNC_MAX is one past the last function, so it is the first invalid index: the name comes
    // back empty, with a single report.
    EXPECT_EQ(Expression::get_func_name(Expression::FUNC_MAX), "");
    EXPECT_EQ(reports.count(), 1);
}
