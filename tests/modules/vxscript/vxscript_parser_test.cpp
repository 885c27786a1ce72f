/*
 * Feeds source text or compiled token buffers to the VXScript parser and checks what comes back:
 * error text with line and column, the parse tree, the dependency list and the completion point.
 * Many tests print a tree as a short string and compare it with the expected text;
 * expression_tree() does this for code inside a function and constant_tree() for values folded
 * while parsing. Table-driven tests build a fresh parser for each row, while several others parse
 * repeatedly with one object and so also check that a new parse drops the old state. Node pointers
 * lead into the tree of the parser that made them, so a parser has to outlive their use and they
 * are stale after its next parse.
 */
#include "modules/vxscript/vxscript_parser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/config/project_settings.h"
#include "core/io/dir_access.h"
#include "core/io/file_access.h"
#include "core/io/resource_saver.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "tests/test_utils/report_counter.h"

namespace {

typedef VXScriptParser P;
typedef VXScriptParser::OperatorNode ON;

// Shared fixture without per-test state. The set-up runs once before the first test of the suite,
// because the file and directory classes it registers are process-wide defaults.
class VXScriptParserTest : public testing::Test {
protected:
    // Preloads are checked against real files.
    static void SetUpTestSuite() {
        // Only plain filesystem access is registered here, which fits the /tmp paths of the
        // preload test. Both lines are needed: one covers files, the other folders.
        FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
        DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);
    }
};

// Converts an engine string to std::string so that gtest can compare and print it. The UTF-8
// buffer is a temporary, but the returned string copies its bytes before the buffer goes away at
// the end of the statement.
std::string str(const String &p_text) {
    return p_text.utf8().get_data();
}

// Gives the short name that tree() prints for an operator. The enum value is used directly as the
// table index, so the 44 entries have to stand in the same order as the enum. An operator inserted
// in the middle of the enum shifts all later names until its own entry is added here.
const char *op_name(ON::Operator p_op) {
    static const char *const names[] = {
        "call",  "parent_call", "yield", "is",   "is_builtin", "index", "named", "neg",  "pos",  "not",  "bitnot",
        "in",    "eq",          "ne",    "lt",   "le",         "gt",    "ge",    "and",  "or",   "add",  "sub",
        "mul",   "div",         "mod",   "shl",  "shr",        "init",  "set",   "set+", "set-", "set*", "set/",
        "set%",  "set<<",       "set>>", "set&", "set|",       "set^",  "band",  "bor",  "bxor", "if",   "else",
    };
    return names[p_op];
}

// A compact text of an expression tree: operators as name(args), names bare, constants by value.
std::string tree(const P::Node *p_node) {
    // A missing node becomes text as well, so a comparison fails with a readable mismatch instead
    // of reading through a null pointer.
    if (!p_node) {
        return "<null>";
    }
    switch (p_node->type) {
        case P::Node::TYPE_IDENTIFIER:
            return str(static_cast<const P::IdentifierNode *>(p_node)->name);
        case P::Node::TYPE_CONSTANT: {
            // The text keeps the value's type visible. Strings get quotes and other constants a
            // type prefix, so the string "3", the integer int:3 and the float float:3 all differ
            // in an expected tree.
            const Variant &v = static_cast<const P::ConstantNode *>(p_node)->value;
            if (v.get_type() == Variant::STRING) {
                return "\"" + str(v) + "\"";
            }
            return str(Variant::get_type_name(v.get_type())) + ":" + str(v);
        }
        case P::Node::TYPE_SELF:
            return "self";
        case P::Node::TYPE_TYPE:
            return "type:" + str(Variant::get_type_name(static_cast<const P::TypeNode *>(p_node)->value_type));
        case P::Node::TYPE_BUILT_IN_FUNCTION:
            // The explicit std::string makes this a concatenation; two plain character pointers
            // could not be added.
            return std::string("func:") +
                   VXScriptFunctions::get_func_name(static_cast<const P::BuiltInFunctionNode *>(p_node)->function);
        case P::Node::TYPE_ARRAY: {
            std::string out = "[";
            const P::ArrayNode *an = static_cast<const P::ArrayNode *>(p_node);
            // The separator goes before all elements but the first, so an empty array prints as []
            // and two ones as [int:1, int:1].
            for (int i = 0; i < an->elements.size(); i++) {
                out += (i ? ", " : "") + tree(an->elements[i]);
            }
            return out + "]";
        }
        case P::Node::TYPE_DICTIONARY: {
            std::string out = "{";
            const P::DictionaryNode *dn = static_cast<const P::DictionaryNode *>(p_node);
            // Entries print in the order in which the node stores them. This is an unfolded
            // literal; a folded dictionary is a constant node and prints as Dictionary: followed
            // by its value.
            for (int i = 0; i < dn->elements.size(); i++) {
                out += (i ? ", " : "") + tree(dn->elements[i].key) + ": " + tree(dn->elements[i].value);
            }
            return out + "}";
        }
        case P::Node::TYPE_CAST:
            // Only the operand is printed, not the target type, so a tree comparison shows where a
            // cast applies but not what it casts to.
            return "cast(" + tree(static_cast<const P::CastNode *>(p_node)->source) + ")";
        case P::Node::TYPE_OPERATOR: {
            // Arguments print in stored order, which is not always source order: a conditional
            // keeps its condition first, so "a if c else b" prints as if(c, a, b).
            const ON *op = static_cast<const ON *>(p_node);
            std::string out = std::string(op_name(op->op)) + "(";
            for (int i = 0; i < op->arguments.size(); i++) {
                out += (i ? ", " : "") + tree(op->arguments[i]);
            }
            return out + ")";
        }
        default:
            // Statement nodes such as control flow and local variables end up here. The number is
            // enough to see in a failed comparison that something other than an expression was
            // found.
            return "<node " + std::to_string(p_node->type) + ">";
    }
}

// The statements of the first function of a parsed script, line markers left out.
std::vector<const P::Node *> body_of(const P &p_parser, int p_function = 0) {
    // Stays empty when there is no tree or no function with that index, so callers that index the
    // result rely on an earlier successful parse or check the size first. The vector holds bare
    // pointers into the parser's tree and owns nothing.
    std::vector<const P::Node *> out;
    const P::ClassNode *cls = p_parser.get_parse_tree();
    if (!cls || cls->functions.size() <= p_function) {
        return out;
    }
    const Vector<P::Node *> &statements = cls->functions[p_function]->body->statements;
    for (int i = 0; i < statements.size(); i++) {
        // Line markers sit between the real statements in the list. Dropping them lets tests count
        // and index statements without caring how the source was broken into lines.
        if (statements[i]->type != P::Node::TYPE_NEWLINE) {
            out.push_back(statements[i]);
        }
    }
    return out;
}

// The tree of the expression statement in «func f():\n\t<expression>».
std::string expression_tree(const std::string &p_expression) {
    // The wrapper function declares a to e, x and y as parameters, since an undeclared name would
    // fail the parse. Its own name f gives calls such as f(x) a target. A parse failure returns as
    // text starting with "error: ", so tables can expect errors and trees in the same column.
    P parser;
    String code = String::utf8(("func f(a, b, c, d, e, x, y):\n\t" + p_expression + "\n").c_str());
    Error err = parser.parse(code);
    if (err != OK) {
        return "error: " + str(parser.get_error());
    }
    std::vector<const P::Node *> body = body_of(parser);
    // Exactly one statement is expected. Any other count is returned as text, which then shows up
    // in the failed comparison. The tree is turned into a string here because the local parser and
    // its nodes are gone after the return.
    return body.size() == 1 ? tree(body[0]) : "<" + std::to_string(body.size()) + " statements>";
}

// The folded value of «const C = <expression>» as the tree text, or the error.
std::string constant_tree(const std::string &p_expression) {
    // A constant needs a value known at parse time, so this goes down the path that folds arrays,
    // dictionaries and function calls too. The same expression can therefore give a different tree
    // here than in expression_tree().
    P parser;
    Error err = parser.parse(String::utf8(("const C = " + p_expression + "\n").c_str()));
    if (err != OK) {
        return "error: " + str(parser.get_error());
    }
    // The lookup relies on the constant being there, which holds because the parse of its
    // declaration has just succeeded.
    return tree(parser.get_parse_tree()->constants["C"].expression);
}

// One script with its expected outcome. Lines and columns count from 1 and a tab is one column
// wide, so in "\tbreak" the keyword stands in column 2. Rows that parse carry 0, 0, which the
// loops skip over.
struct ErrorCase {
    const char *source;
    const char *message; // null: the script parses
    int line;
    int column;
};

} // namespace

// -- Entry and error reporting --------------------------------------------------------------------

TEST_F(VXScriptParserTest, EmptySourceGivesAnEmptyMainClass) {
    // Even without any source there is a main class with its two blocks, so code walking the tree
    // needs no special case for an empty script. The end line is 1, as line counting starts there.
    P parser;
    ASSERT_EQ(parser.parse(""), OK);
    const P::ClassNode *cls = parser.get_parse_tree();
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->type, P::Node::TYPE_CLASS);
    EXPECT_EQ(cls->initializer->statements.size(), 0);
    EXPECT_EQ(cls->ready_block->statements.size(), 0);
    EXPECT_EQ(cls->end_line, 1);
    EXPECT_EQ(parser.get_error(), String());
}

// Compares message, line and column exactly, so a change in wording or in the moment a token is
// consumed shows up here. Whether the column lies at the offending token or just past it depends
// on how far the parser had read: "x y" is reported at the y in column 4, but "{1 2}" in column 6,
// after the 2.
TEST_F(VXScriptParserTest, ScriptsWithTheirExactErrors) {
    // Rows without a message mark the borders of the rules next to them. "enum {A, A}" fails
    // because unnamed entries become class constants, while "enum E {A, A}" passes because named
    // entries go into one dictionary. Likewise {"a": 1, a = 2} is a duplicate, since "a =" also
    // makes the string key "a", but the integer key 1 and the float key 1.0 count as different.
    const ErrorCase cases[] = {
        // tokenizer errors replace the parser's own complaint
        {"var s = \"open", "Parse error: Unterminated String", 1, 9},
        {"func f():\n\tvar x = 1.2.3", "Parse error: Invalid numeric constant at '.'", 2, 10},
        // class level
        {";", "Unexpected token: ';':", 1, 1},
        {"foo", "Unexpected token: Identifier:foo", 1, 1},
        {"5", "Unexpected constant of type: int", 1, 2},
        {"\"doc string\"\nvar a", nullptr, 0, 0},
        {"var a\nextends Node", "\"extends\" must be used before anything else.", 2, 1},
        {"signal s\nstatic func f(): pass\nextends Reference", nullptr, 0, 0},
        {"extends Node\nextends Node", "\"extends\" can only be present once per script.", 2, 1},
        {"extends int", "Invalid \"extends\" syntax, expected string constant (path) and/or identifier (parent class).", 1, 9},
        {"extends 5", "\"extends\" constant must be a string.", 1, 10},
        {"extends Node var x", "Expected end of statement (\"extends\"), got var instead.", 1, 14},
        {"class_name Foo \"icon.png\"", "The class icon must be separated by a comma.", 1, 25},
        {"class_name Foo, 5", "The optional parameter after \"class_name\" must be a string constant file path to an icon.", 1, 18},
        {"class_name Foo, \"icon.png\"\nvar a", nullptr, 0, 0},
        {"class A:\n\tclass_name B", "\"class_name\" is only valid for the main class namespace.", 2, 2},
        {"class_name Reference", "The class \"Reference\" shadows a native class.", 1, 1},
        {"class Reference:\n\tpass", "The class \"Reference\" shadows a native class.", 1, 16},
        {"class A:\n\tclass A:\n\t\tpass", "Another class named \"A\" already exists in this scope (at line 1).", 2, 9},
        {"tool\ntool", "The \"tool\" keyword can only be present once per script.", 2, 1},
        {"remote remote func f(): pass", "Expected \"var\" or \"func\".", 1, 8},
        {"export(int) remote func f(): pass", "Expected \"var\".", 1, 20},
        {"onready func f(): pass", "Expected \"var\".", 1, 9},
        {"static var x", "Expected \"func\".", 1, 8},
        // functions
        {"func f(a, b = 1, c):\n\tpass", "Default parameter expected.", 1, 19},
        {"func f(a, a):\n\tpass", "The argument name \"a\" is defined multiple times.", 1, 11},
        {"func f(a, ):\n\tpass", "Expected an identifier for an argument.", 1, 11},
        {"func f(var a):\n\tpass", nullptr, 0, 0},
        {"func f() -> 5:\n\tpass", "Expected a return type for the function.", 1, 14},
        {"func f()\n\tpass", "':' expected at end of line.", 1, 8},
        {"func f():\npass", "Indented block expected after declaration of \"f\" function.", 2, 1},
        {"func f():\n\tpass\nfunc f():\n\tpass", "The function \"f\" already exists in this class (at line 1).", 3, 7},
        {"func _init().():\n\tpass", "Parent constructor call found for a class without inheritance.", 1, 13},
        {"static func _init():\n\tpass", "The constructor cannot be static.", 1, 20},
        {"func ():\n\tpass", "Expected an identifier after \"func\" (syntax: \"func <identifier>([arguments]):\").", 1, 6},
        {"func f:\n\tpass", "Expected \"(\" after the identifier (syntax: \"func <identifier>([arguments]):\" ).", 1, 7},
        // signals
        {"signal s\nsignal s", "The signal \"s\" already exists in this class (at line: 1).", 2, 8},
        {"signal s(a, b,)\nsignal t()", nullptr, 0, 0},
        {"signal s(a b)", "Expected \",\" or \")\" after a \"signal\" parameter identifier.", 1, 12},
        // statements
        {"func f():\n\treturn 1 2", "Expected end of statement (\"return\"), got Constant instead.", 2, 12},
        {"func f():\n\tvar x = 1 y", "Expected end of statement (\"var\"), got Identifier (\"y\") instead.", 2, 12},
        {"func f():\n\tx := 1", "Unexpected ':=', use '=' instead. Expected end of statement after expression.", 2, 4},
        {"func f():\n\tx y", "Expected end of statement after expression, got Identifier instead.", 2, 4},
        {"func f():\n\tpass x", "Expected \";\" or a line break.", 2, 2},
        {"func f():\n\tbreak", "Unexpected keyword \"break\" outside a loop.", 2, 2},
        {"func f():\n\tcontinue", "Unexpected keyword \"continue\" outside a loop.", 2, 2},
        {"func f():\n\tif true:\n\tpass", "Expected an indented block after \"if\".", 3, 1},
        {"func f():\n\tif true:", "Expected an indented block after \"if\".", 2, 10},
        {"func f():\n\twhile true:\n\tpass", "Expected an indented block after \"while\".", 3, 1},
        {"func f():\n\tfor i in x:\n\tpass", "Expected indented block after \"for\".", 3, 1},
        {"func f():\n\tfor in x:\n\t\tpass", "Identifier expected after \"for\".", 2, 6},
        {"func f():\n\tfor i x:\n\t\tpass", "\"in\" expected after identifier.", 2, 8},
        {"func f(a):\n\tvar a = 1", "Variable \"a\" already defined in the scope (at line 1).", 2, 6},
        {"func f():\n\tvar a = 1\n\tif true:\n\t\tvar a = 2", "Variable \"a\" already defined in the scope (at line 2).", 4, 7},
        {"func f():\n\tvar 5", "Expected an identifier for the local variable name.", 2, 7},
        {"func f():\n\tvar a: 5", "Expected a type for the variable.", 2, 10},
        {"func f():\n\tassert x", "Expected '(' after assert", 2, 9},
        {"func f():\n\tassert()", "Wrong number of arguments, expected 1 or 2", 2, 10},
        {"func f():\n\t\tx\n\ty", "Unindent does not match any outer indentation level.", 3, 1},
        {"func f():\n\tx\n\t\ty", "Unexpected indentation.", 3, 1},
        {"func f():\n        x\n\ty", "Mixed tabs and spaces in indentation.", 3, 1},
        {"func f():\n    if x:\n\tpass", "Mixed tabs and spaces in indentation.", 3, 1},
        {"func f():\n\tif x:\n\t\tpass\n\t  elif y:\n\t\tpass", "Mixed tabs and spaces in indentation.", 4, 1},
        // expressions
        {"func f():\n\ta + not b", "Unexpected two consecutive operators.", 2, 11},
        {"func f():\n\t- not a", "Misplaced 'not'.", 2, 4},
        {"func f():\n\tx = is int", "Expected identifier before 'is' operator", 2, 6},
        {"func f():\n\ta if c", "Expected else after ternary if.", 2, 8},
        {"func f():\n\ta else b", "Unexpected operator", 2, 10},
        {"func f():\n\ta = b = c", "Unexpected assign.", 2, 8},
        {"func f():\n\ta as Node = b", "Unexpected assign.", 2, 12},
        {"func f():\n\tvar x = a += 1", "Unexpected assign.", 2, 12},
        {"func f():\n\t[, 1]", "expression or ']' expected", 2, 3},
        {"func f():\n\t[1 2]", "',' or ']' expected", 2, 6},
        {"func f():\n\t{1 2}", "':' expected", 2, 6},
        {"func f():\n\t{1: 2 3}", "',' or '}' expected", 2, 9},
        {"func f():\n\t{, 1}", "key or '}' expected", 2, 3},
        {"func f():\n\t{:1}", "key or '}' expected", 2, 3},
        {"func f():\n\t{1, 2}", "':' expected", 2, 4},
        {"func f():\n\t{1}", "':' expected", 2, 4},
        {"func f():\n\t{1: , 2}", "value expected", 2, 6},
        {"func f():\n\t{1:}", "value expected", 2, 5},
        {"func f():\n\t{1: 2: 3}", "',' or '}' expected", 2, 7},
        {"func f():\n\t{1: 2,\n\t\t3: 4,}", nullptr, 0, 0},
        {"func f():\n\t{\"a\": 1, a = 2}", "Duplicate key found in Dictionary literal", 2, 16},
        {"func f():\n\t{1: 0, 1.0: 0}", nullptr, 0, 0},
        {"func f():\n\t$\n", "Path expected after $.", 3, 1},
        {"func f():\n\t$A/1", "Expected string constant or identifier after '$' or '/'.", 2, 6},
        {"func f():\n\tyield(a)", "Expected \",\" after the first argument of \"yield\".", 2, 9},
        {"var x = yield()", "\"yield()\" can only be used inside function blocks.", 1, 9},
        {"func f():\n\tVector2.FOO", "Static constant  'FOO' not present in built-in type Vector2.", 2, 13},
        {"func f():\n\tint", "Error parsing expression, misplaced: Built-In Type", 2, 2},
        {"func f():\n\t.foo", "Expected '(' for parent function call.", 2, 6},
        {"func f():\n\tf(1 2)", "Expected ',' or ')'", 2, 7},
        {"func f():\n\tf(1,)", "Expression expected", 2, 5},
        {"static func f():\n\tself", "\"self\" isn't allowed in a static function or constant expression.", 2, 2},
        {"func f(a):\n\ta.if\n\ta.class\n\t$match", nullptr, 0, 0},
        {"func f():\n\tx as", "Expected type after 'as'.", 2, 6},
        {"func f():\n\tvar x: A.", "Expected a subclass identifier.", 2, 11},
        {"func f():\n\tvar x: A..B", "Unexpected \".\".", 2, 11},
        {"func f():\n\t5 = x", "Can't assign to constant", 2, 7},
        {"func f():\n\tself = x", "Can't assign to self.", 2, 10},
        {"func f():\n\ta + b = c", "Can't assign to an expression", 2, 11},
        {"func f(a):\n\ta[0] = 1\n\ta.b = 1", nullptr, 0, 0},
        {"const A = 1 + \"a\"", "Invalid operands for operator", 1, 18},
        {"const A = -\"a\"", "Invalid operand for unary operator", 1, 15},
        {"const A = [1, 2][5]", "invalid index in constant expression", 1, 20},
        {"const A = Vector2().foo", "invalid index 'foo' in constant expression", 1, 24},
        {"const A = Vector2(1, 2, 3, 4)", "Invalid arguments for 'Vector2' constructor.", 1, 30},
        // members, constants, enums
        {"const A", "Constants must be assigned immediately.", 1, 8},
        {"const A = f()", "Expected a constant expression.", 1, 14},
        {"var A\nconst A = 1", "A variable named \"A\" already exists in this class (at line 1).", 2, 7},
        {"const A = 1\nvar A", "A constant named \"A\" already exists in this class (at line: 1).", 2, 5},
        {"var A\nvar A", "Variable \"A\" already exists in this class (at line: 1).", 2, 5},
        {"const A = 1\nconst A = 2", "Constant \"A\" already exists in this class (at line 1).", 2, 7},
        {"enum {A B}", "Unexpected identifier.", 1, 9},
        {"enum {A,}", nullptr, 0, 0},
        {"enum {A = 1.5}", "Expected an integer value for \"enum\".", 1, 14},
        {"enum {A, A}", "A constant named \"A\" already exists in this class (at line 1).", 1, 11},
        {"enum E {A, A}", nullptr, 0, 0},
        {"enum {A", "Unexpected end of file.", 1, 8},
        {"var n = $X", "Use \"onready var n = get_node(...)\" instead.", 1, 11},
        {"onready var n = $X", nullptr, 0, 0},
        {"export var a", "Type-less export needs a constant expression assigned to infer type.", 1, 13},
        {"export var a = null", "Can't accept a null constant expression for inferring export type.", 1, 20},
        {"export var a: Node", "Invalid export type. Only built-in and native resource types can be exported.", 1, 19},
        {"export(bool, 1) var b", "Type \"bool\" can't take hints.", 1, 15},
        {"export(String, FILE, GLOBAL) var f", "Global filesystem hints may only be used in tool scripts.", 1, 22},
        {"export(int)\nvar a", "Expected \"var\", \"onready\", \"remote\", \"master\", \"puppet\", \"sync\", \"remotesync\", \"mastersync\", \"puppetsync\".", 2, 1},
        {"export(Color, HSV) var c", "Color type hint expects RGB or RGBA as hints.", 1, 15},
        {"export(Object) var o", "Can't export raw object type.", 1, 8},
        {"export(Reference) var r", "The export hint isn't a resource type.", 1, 17},
        {"export(PackedDataContainer) var r", nullptr, 0, 0},
        {"var a setget", "Expected an identifier for the setter function after \"setget\".", 1, 13},
    };
    // A new parser per row keeps the rows independent. The checks are EXPECT, not ASSERT, so one
    // failing row is reported with its source and the remaining rows still run.
    for (const ErrorCase &c : cases) {
        P parser;
        ReportCounter reports;
        Error err = parser.parse(String::utf8(c.source));
        // A successful row has no position to compare, so the loop moves on before the expected
        // line and column are read.
        if (!c.message) {
            EXPECT_EQ(err, OK) << c.source << "\n  got: " << str(parser.get_error());
            continue;
        }
        EXPECT_EQ(err, ERR_PARSE_ERROR) << c.source;
        EXPECT_EQ(str(parser.get_error()), c.message) << c.source;
        EXPECT_EQ(parser.get_error_line(), c.line) << c.source;
        EXPECT_EQ(parser.get_error_column(), c.column) << c.source;
    }
}

TEST_F(VXScriptParserTest, OnlyTheFirstErrorCountsAndAReparseStartsClean) {
    P parser;
    EXPECT_EQ(parser.parse("func f():\n\tbreak\nfunc g():\n\tcontinue"), ERR_PARSE_ERROR);
    EXPECT_EQ(str(parser.get_error()), "Unexpected keyword \"break\" outside a loop.");
    EXPECT_EQ(parser.get_error_line(), 2);
    EXPECT_EQ(parser.parse("var a"), OK);
    EXPECT_EQ(parser.get_error(), String());
    EXPECT_EQ(parser.get_parse_tree()->members.size(), 1);
}

// Runs the same script once as text and once as a compiled token buffer, then compares the trees
// at a few points: a folded constant, a setter name, the function lines and a condition.
TEST_F(VXScriptParserTest, CompiledBuffersParseLikeTheirSource) {
    // The script mixes features whose data must survive the buffer: numbers and names, a typed
    // member, a default argument, a negative return value and nested indentation. The functions
    // keep their order, so index 0 is f and index 1 is set_b.
    const char *source = "extends Reference\nconst A = 2 * 3\nvar b: int = A setget set_b\n"
                         "func f(x = 1):\n\tif x > 1:\n\t\treturn x\n\treturn -1\n"
                         "func set_b(value: int):\n\tb = value\n";
    P from_text;
    ASSERT_EQ(from_text.parse(source), OK);
    P from_buffer;
    ASSERT_EQ(from_buffer.parse_bytecode(VXScriptTokenizerBuffer::parse_code_string(source)), OK);
    const P::ClassNode *a = from_text.get_parse_tree();
    const P::ClassNode *b = from_buffer.get_parse_tree();
    EXPECT_EQ(tree(a->constants["A"].expression), "int:6");
    EXPECT_EQ(tree(b->constants["A"].expression), "int:6");
    ASSERT_EQ(b->members.size(), 1);
    EXPECT_EQ(str(b->members[0].setter), "set_b");
    ASSERT_EQ(b->functions.size(), 2);
    // Function lines must match as well, which means the buffer has to carry line numbers along
    // with the tokens.
    EXPECT_EQ(b->functions[0]->line, a->functions[0]->line);
    // The node type is checked before the cast, because reading arguments through the wrong node
    // type would be undefined behaviour. With another type, tree() receives null and the
    // comparison fails with "<null>".
    EXPECT_EQ(tree(body_of(from_buffer)[0]->type == P::Node::TYPE_CONTROL_FLOW
                       ? static_cast<const P::ControlFlowNode *>(body_of(from_buffer)[0])->arguments[0]
                       : nullptr),
              "gt(x, int:1)");

    // A buffer the reader refuses: its error, no parse error text.
    ReportCounter reports;
    Vector<uint8_t> short_buffer;
    ASSERT_EQ(short_buffer.resize(10), OK);
    // The refusal has its own error code, distinct from ERR_PARSE_ERROR. Callers that only look at
    // the error text would miss it, so the return value has to be checked.
    EXPECT_EQ(from_buffer.parse_bytecode(short_buffer), ERR_INVALID_DATA);
    EXPECT_EQ(from_buffer.get_error(), String());
}

// -- Expressions ----------------------------------------------------------------------------------

TEST_F(VXScriptParserTest, OperatorsGroupByPriority) {
    // Operands are mostly names, so the shape of the tree stays visible. Equal priority groups
    // from the left, as in "a - b - c", except for conditionals, which group from the right. Both
    // "is" and "as" bind tighter than +, so "a + b as int" casts only b. In "x += 1 << 2 >> y" the
    // two literals first fold to 4, which leaves shr(int:4, y).
    struct Case {
        const char *expression;
        const char *tree;
    } cases[] = {
        {"a + b * c", "add(a, mul(b, c))"},
        {"a - b - c", "sub(sub(a, b), c)"},
        {"a & b | c ^ d", "bor(band(a, b), bxor(c, d))"},
        {"-a * b", "mul(neg(a), b)"},
        {"-a.b", "neg(named(a, b))"},
        {"- ~a", "neg(bitnot(a))"},
        {"not a == b", "not(eq(a, b))"},
        {"not a in b", "not(in(a, b))"},
        {"not a and b", "and(not(a), b)"},
        {"not not a", "not(not(a))"},
        {"x is int", "is_builtin(x, type:int)"},
        {"x is Reference", "is(x, Reference)"},
        {"not x is Reference", "not(is(x, Reference))"},
        {"a + x is int", "add(a, is_builtin(x, type:int))"},
        {"a if c else b if d else e", "if(c, a, if(d, b, e))"},
        {"a or b and c", "or(a, and(b, c))"},
        {"a < b == c", "eq(lt(a, b), c)"},
        {"x = a if c else b", "set(x, if(c, a, b))"},
        {"x += 1 << 2 >> y", "set+(x, shr(int:4, y))"},
        {"a.b.c(1, 2)[3]", "index(call(named(a, b), c, int:1, int:2), int:3)"},
        {"f(x)", "call(self, f, x)"},
        {"len(x)", "call(func:len, x)"},
        {"Vector2(x, 1)", "call(type:Vector2, x, int:1)"},
        {"Array()", "[]"},
        {"Dictionary()", "{}"},
        {".f(1)", "parent_call(f, int:1)"},
        {"$Path/To/\"Some Node\"", "call(self, get_node, NodePath:Path/To/Some Node)"},
        {"a + b as int", "add(a, cast(b))"},
        {"(a + b) * c", "mul(add(a, b), c)"},
        {"[1, 2,]", "[int:1, int:2]"},
        {"{a = 1, \"b\": 2}", "{\"a\": int:1, \"b\": int:2}"},
        {"(a +\n\tb)", "add(a, b)"},
        {"Vector3.AXIS_X", "int:0"},
        {"PI", "float:3.141593"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(expression_tree(c.expression), c.tree) << c.expression;
    }
    // «f()(x)» is not one expression.
    EXPECT_EQ(expression_tree("f()(x)"), "error: Expected end of statement after expression, got '(' instead.");
}

TEST_F(VXScriptParserTest, ConstantsFoldAtParseTime) {
    // In a constant, operators, indexing, conditionals, container literals and listed functions
    // such as len() all reduce to one value. In "{1 + 1: 0, 2: 1}" both keys become 2 and the
    // later entry wins, giving {2:1}. One float argument turns the result of clamp(5, 0, 3.0) into
    // the float 3. The largest signed 64-bit integer must come out digit for digit, which a detour
    // through a double would not allow.
    struct Case {
        const char *expression;
        const char *tree;
    } cases[] = {
        {"1 + 2 * 3", "int:7"},
        {"\"a\" + \"b\"", "\"ab\""},
        {"-(2)", "int:-2"},
        {"not true", "bool:False"},
        {"~0", "int:-1"},
        {"2 << 3", "int:16"},
        {"5 in [1, 5]", "bool:True"},
        {"Vector2(1.0, 2.0).x", "float:1"},
        {"\"abc\"[1]", "\"b\""},
        {"1 if true else 2", "int:1"},
        {"{1 + 1: 0, 2: 1}", "Dictionary:{2:1}"},
        {"9223372036854775807", "int:9223372036854775807"},
        {"[1, [2]]", "Array:[1, [2]]"},
        {"TYPE_INT + 1", "int:3"}, // the engine's named constants fold like literals
        {"len(\"abc\")", "int:3"},
        {"deg2rad(180.0)", "float:3.141593"},
        {"max(1, 2)", "int:2"},
        {"clamp(5, 0, 3.0)", "float:3"},
        {"str(1, \"a\")", "\"1a\""},
        {"Color8(255, 0, 0)", "Color:1,0,0,1"},
        {"nearest_po2(3)", "int:4"},
        {"convert(\"12\", TYPE_INT)", "int:12"},
        {"OK", "int:0"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(constant_tree(c.expression), c.tree) << c.expression;
    }
    // The calls are evaluated during the parse, so a wrong number or type of arguments is already
    // a parse error here. The argument number in the message counts from 1.
    EXPECT_EQ(constant_tree("len()"), "error: Too few arguments for 'len' intrinsic function.");
    EXPECT_EQ(constant_tree("sin(1, 2)"), "error: Too many arguments for 'sin' intrinsic function.");
    EXPECT_EQ(constant_tree("sin(\"a\")"), "error: Invalid argument (#1) for 'sin' intrinsic function.");
    EXPECT_EQ(constant_tree("len(5)"), "error: Invalid argument (#1) for 'len' intrinsic function.");
    EXPECT_EQ(expression_tree("x = randi()"), "set(x, call(func:randi))"); // not foldable
    // The argument is constant, yet the call stays in the tree: folding it would mean printing
    // during the parse instead of when the script runs.
    EXPECT_EQ(expression_tree("print(1)"), "call(func:print, int:1)");
    // Outside a constant, literals stay literals and only pure operators fold.
    EXPECT_EQ(expression_tree("x = 5 in [1, 5]"), "set(x, in(int:5, [int:1, int:5]))");
    // The comparison "1 > 0" folds to true, but the conditional itself stays with both of its
    // branches, even though its outcome is already known.
    EXPECT_EQ(expression_tree("x = true if 1 > 0 else y"), "set(x, if(bool:True, bool:True, y))");
    // Under a cast even a sum of two literals stays an operator node, unlike the folded shift in
    // the operator table.
    EXPECT_EQ(expression_tree("x = (1 + 2) as int"), "set(x, cast(add(int:1, int:2)))");
}

// -- Statements -----------------------------------------------------------------------------------

TEST_F(VXScriptParserTest, BlocksFollowIndentation) {
    // The first line holds a single-line body: the if owns only "return 1", and the part after the
    // semicolon is again a statement of the function. The blank line below the second if must not
    // end its block or count as a change of indentation.
    P parser;
    ASSERT_EQ(parser.parse("func f(x):\n"
                           "\tif x: return 1; x += 1\n"
                           "\tif x:\n"
                           "\n"
                           "\t\treturn 2\n"
                           "\telif x > 2:\n"
                           "\t\treturn 3\n"
                           "\telse:\n"
                           "\t\treturn 4\n"),
              OK)
        << str(parser.get_error());
    std::vector<const P::Node *> body = body_of(parser);
    // Three statements remain: the single-line if, the "x += 1" behind it and the whole
    // if/elif/else chain as one. The size is asserted because the lines below index into the list.
    ASSERT_EQ(body.size(), 3u);
    const P::ControlFlowNode *single = static_cast<const P::ControlFlowNode *>(body[0]);
    EXPECT_EQ(single->flow_type, P::ControlFlowNode::FLOW_IF);
    EXPECT_TRUE(single->body->has_return);
    EXPECT_EQ(tree(body[1]), "set+(x, int:1)"); // after the single-line body
    // An elif has no node kind of its own. It is stored as an if inside the else body of the one
    // before it, so the final else hangs on the inner node and not on the chain's first one.
    const P::ControlFlowNode *chain = static_cast<const P::ControlFlowNode *>(body[2]);
    ASSERT_NE(chain->else_body, nullptr);
    const P::ControlFlowNode *elif = static_cast<const P::ControlFlowNode *>(chain->else_body->statements[0]);
    EXPECT_EQ(tree(elif->arguments[0]), "gt(x, int:2)");
    ASSERT_NE(elif->else_body, nullptr);
    // The function counts as returning because all three branches of the chain return. The
    // single-line if above it does not decide this, as it has no else.
    EXPECT_TRUE(parser.get_parse_tree()->functions[0]->body->has_return);

    // The same parser gets a new script here, so body, single, chain and elif from above point
    // into the old tree and must not be used any more.
    ASSERT_EQ(parser.parse("func f(x):\n\treturn 1\n\tif x:\n\t\treturn 2\n"), OK);
    EXPECT_FALSE(parser.get_parse_tree()->functions[0]->body->has_return); // an if without else clears it
}

TEST_F(VXScriptParserTest, LocalVariablesAndLoops) {
    // The loops come last so that their names resolve to the locals above them. Inside the for, a
    // single-line "if i: continue" is followed by a break, which also shows that both keywords are
    // accepted there.
    P parser;
    ASSERT_EQ(parser.parse("func f():\n"
                           "\tvar a := 5\n"
                           "\tvar b: int\n"
                           "\tvar c = a\n"
                           "\tfor i in range(3):\n"
                           "\t\tif i: continue\n"
                           "\t\tbreak\n"
                           "\twhile a:\n"
                           "\t\ta -= 1\n"),
              OK)
        << str(parser.get_error());
    std::vector<const P::Node *> body = body_of(parser);
    // Each var yields two statements, the declaration and an assignment, even when no value is
    // written. So a takes 0 and 1, b takes 2 and 3, c takes 4 and 5, the for is 6 and the while is
    // 7.
    ASSERT_EQ(body.size(), 8u);
    const P::LocalVarNode *a = static_cast<const P::LocalVarNode *>(body[0]);
    EXPECT_EQ(a->datatype.builtin_type, Variant::INT); // inferred from the value
    EXPECT_EQ(a->assignment_count, 1);
    EXPECT_EQ(tree(body[3]), "set(b, int:0)"); // the default of int
    // Entry 5 is the assignment "c = a". Argument 0 is the target and argument 1 the value, so
    // this picks the place where a is read.
    const P::IdentifierNode *use = static_cast<const P::IdentifierNode *>(
        static_cast<const ON *>(body[5])->arguments[1]);
    EXPECT_NE(use->declaring_block, nullptr); // «a» resolved to the local variable
    const P::ControlFlowNode *loop = static_cast<const P::ControlFlowNode *>(body[6]);
    EXPECT_EQ(loop->flow_type, P::ControlFlowNode::FLOW_FOR);
    // A range with one constant bound is replaced by the bare number, so the tree holds no call to
    // range here.
    EXPECT_EQ(tree(loop->arguments[1]), "int:3");
    // The loop variable is known to be an integer, although the source gives it no type.
    EXPECT_EQ(static_cast<const P::IdentifierNode *>(loop->arguments[0])->datatype.builtin_type, Variant::INT);
}

TEST_F(VXScriptParserTest, RangeLoopsKeepSixtyFourBitBounds) {
    // Constant bounds are packed into a value: one becomes an int, two a Vector2, three a Vector3.
    // So range(2.7) loops over 2, with the fraction cut off. Bounds known only at run time stay
    // calls, and so does 10000000001, which a vector would have to narrow, while a single bound of
    // 10000000000 fits because it stays a 64-bit integer. Without arguments the call is left as it
    // is.
    struct Case {
        const char *call;
        const char *container;
    } cases[] = {
        {"range(3)", "int:3"},
        {"range(2.7)", "int:2"},
        {"range(1, n)", "call(func:range, int:1, n)"}, // a vector would narrow run-time bounds
        {"range(n)", "call(type:int, n)"},
        {"range(1, 5)", "Vector2:(1, 5)"},
        {"range(0, 10, 2)", "Vector3:(0, 10, 2)"},
        {"range(10000000000)", "int:10000000000"},
        {"range(0, 10000000001)", "call(func:range, int:0, int:10000000001)"},
        {"range()", "call(func:range)"},
    };
    for (const Case &c : cases) {
        P parser;
        std::string source = std::string("func f(n):\n\tfor i in ") + c.call + ":\n\t\tpass\n";
        // Asserted, because the next line takes the first statement without checking that there is
        // one.
        ASSERT_EQ(parser.parse(source.c_str()), OK) << c.call << ": " << str(parser.get_error());
        const P::ControlFlowNode *loop = static_cast<const P::ControlFlowNode *>(body_of(parser)[0]);
        EXPECT_EQ(tree(loop->arguments[1]), c.container) << c.call;
        // The type of the loop variable must not depend on which container form was chosen, so it
        // is checked for all rows.
        EXPECT_EQ(static_cast<const P::IdentifierNode *>(loop->arguments[0])->datatype.builtin_type, Variant::INT);
    }
}

TEST_F(VXScriptParserTest, MatchBranchesAndPatterns) {
    // Five branches cover the kinds of pattern: several constants, an array with a binding and an
    // open end, a dictionary with a wildcard value, a constant looked up by name, and the
    // catch-all.
    P parser;
    ASSERT_EQ(parser.parse("const A = {\"B\": 1}\n"
                           "func f(x):\n"
                           "\tmatch x:\n"
                           "\t\t1, 2: return 1\n"
                           "\t\t[1, var y, ..]: return y\n"
                           "\t\t{\"k\": _, ..}: return 2\n"
                           "\t\tA.B: return 3\n"
                           "\t\t_:\n"
                           "\t\t\treturn 4\n"),
              OK)
        << str(parser.get_error());
    // A match is stored as a control flow node whose match_node holds the branches. The flow type
    // is asserted first, since match_node is only read for that kind.
    const P::ControlFlowNode *cf = static_cast<const P::ControlFlowNode *>(body_of(parser)[0]);
    ASSERT_EQ(cf->flow_type, P::ControlFlowNode::FLOW_MATCH);
    const P::MatchNode *m = cf->match_node;
    ASSERT_EQ(m->branches.size(), 5);
    EXPECT_EQ(m->branches[0]->patterns.size(), 2);
    const P::PatternNode *arr = m->branches[1]->patterns[0];
    EXPECT_EQ(arr->pattern_type, P::PatternNode::PATTERN_ARRAY);
    // The open end ".." is an entry of its own, so "[1, var y, ..]" has three: the constant, the
    // binding and the rest marker.
    ASSERT_EQ(arr->array.size(), 3);
    EXPECT_EQ(arr->array[1]->pattern_type, P::PatternNode::PATTERN_BIND);
    EXPECT_EQ(arr->array[2]->pattern_type, P::PatternNode::PATTERN_IGNORE_REST);
    // The bound name is declared as a variable of the branch body. That is how "return y" in this
    // branch resolves, and why the name belongs to this branch alone.
    EXPECT_TRUE(m->branches[1]->body->variables.has("y"));
    EXPECT_EQ(m->branches[2]->patterns[0]->pattern_type, P::PatternNode::PATTERN_DICTIONARY);
    // The pattern stays the operator tree named(A, B) although A is a constant dictionary. It is
    // not folded to 1 at this point.
    EXPECT_EQ(tree(m->branches[3]->patterns[0]->constant), "named(A, B)");
    EXPECT_EQ(m->branches[4]->patterns[0]->pattern_type, P::PatternNode::PATTERN_WILDCARD);
    EXPECT_TRUE(cf->body->has_return); // every branch returns and one catches all
    EXPECT_TRUE(parser.get_parse_tree()->functions[0]->body->has_return);

    // Several of these errors are noticed only once the whole pattern has been read: "1, var y" is
    // reported in column 11, at the colon. The last row is a rule that differs from ordinary
    // blocks: continue is accepted in a match branch even without a loop around it.
    const ErrorCase errors[] = {
        {"func f(x):\n\tmatch x:\n\t\t1, var y: pass", "Cannot use bindings with multipattern.", 3, 11},
        {"func f(x):\n\tmatch x:\n\t\t[.., 1]: pass", "'..' pattern only allowed at the end of an array pattern", 3, 6},
        {"func f(x):\n\tmatch x:\n\t\t{.., 1}: pass", "'..' pattern only allowed at the end of a dictionary pattern", 3, 6},
        {"func f(x):\n\tmatch x:\n\t\t[var a, var a]: pass", "Binding name of 'a' is already declared in this scope.", 3, 15},
        {"func f(x):\n\tmatch x:\n\t\ta + b: pass", "Invalid operator in pattern. Only index (`A.B`) is allowed", 3, 8},
        {"func f(x):\n\tmatch x:\n\t\t{a: 1}: pass", "Not a constant expression as key", 3, 5},
        {"func f(x):\n\tmatch x:\n\t\t[1 2]: pass", "Not a valid pattern", 3, 7},
        {"func f(x):\n\tmatch x:\n\t\t1\n", "':' expected at end of line.", 3, 4},
        {"func f(x):\n\tmatch x:\n\tpass", "Expected indented pattern matching block after \"match\".", 3, 1},
        {"func f(x):\n\tmatch x:\n\t\t1: continue", nullptr, 0, 0},
    };
    // As in the large error table, rows run independently. Here the return code is not compared
    // for failing rows; the error text and position stand for it.
    for (const ErrorCase &c : errors) {
        P p;
        Error err = p.parse(c.source);
        if (!c.message) {
            EXPECT_EQ(err, OK) << c.source << ": " << str(p.get_error());
            continue;
        }
        EXPECT_EQ(str(p.get_error()), c.message) << c.source;
        EXPECT_EQ(p.get_error_line(), c.line) << c.source;
        EXPECT_EQ(p.get_error_column(), c.column) << c.source;
    }
}

// -- Classes and members --------------------------------------------------------------------------

TEST_F(VXScriptParserTest, ClassDeclarations) {
    // One script declares most kinds of class-level items at once. The arguments after the source
    // are the folder for relative paths, the validation switch, the script's own path and the
    // dependencies-only switch.
    P parser;
    ASSERT_EQ(parser.parse("tool\n"
                           "extends \"base.vx\".Inner\n"
                           "class_name Thing\n"
                           "signal hit(a, b)\n"
                           "remote func r(): pass\n"
                           "puppet var p\n"
                           "sync func s(): pass\n"
                           "func _init(a := 2).(a, 3):\n"
                           "\tpass\n"
                           "static func make() -> void:\n"
                           "\tpass\n"
                           "class Inner extends Node:\n"
                           "\tvar x = 1\n"
                           "\tclass Deep:\n"
                           "\t\tpass\n"
                           "var after\n",
                           "res://a", false, "", true), // the declarations alone: base scripts are not loaded
              OK)
        << str(parser.get_error());
    const P::ClassNode *cls = parser.get_parse_tree();
    EXPECT_TRUE(cls->is_tool);
    EXPECT_EQ(str(cls->name), "Thing");
    EXPECT_EQ(str(cls->extends_path), "base.vx");
    ASSERT_EQ(cls->extends_names.size(), 1);
    EXPECT_EQ(str(cls->extends_names[0]), "Inner");
    ASSERT_EQ(parser.get_dependencies().size(), 1);
    EXPECT_EQ(str(parser.get_dependencies().front()->get()), "res://a/base.vx");
    ASSERT_EQ(cls->signals.size(), 1);
    EXPECT_EQ(cls->signals[0].arguments.size(), 2);
    // Static functions are kept in a list of their own, so this one holds r, s and _init in source
    // order and make is missing from it. The indexes below depend on that split.
    ASSERT_EQ(cls->functions.size(), 3);
    EXPECT_EQ(cls->functions[0]->rpc_mode, MultiplayerAPI::RPC_MODE_REMOTE);
    EXPECT_EQ(cls->functions[1]->rpc_mode, MultiplayerAPI::RPC_MODE_REMOTESYNC);
    EXPECT_EQ(cls->members[0].rpc_mode, MultiplayerAPI::RPC_MODE_PUPPET);
    const P::FunctionNode *init = cls->functions[2];
    // With ":=" the argument is only marked for inference. The parse ends after the declarations,
    // so the flag is what can be checked here rather than a finished type.
    EXPECT_TRUE(init->argument_types[0].infer_type);
    EXPECT_EQ(init->default_values.size(), 1);
    // The call to the parent constructor, written as ".(a, 3)" after the arguments, becomes the
    // first statement of the body. It therefore runs before anything the constructor itself
    // contains.
    EXPECT_EQ(tree(init->body->statements[0]), "parent_call(_init, a, int:3)");
    ASSERT_EQ(cls->static_functions.size(), 1);
    // A void return type is stored as a built-in type with the null variant type. Code that tests
    // for void has to look at both fields.
    EXPECT_EQ(cls->static_functions[0]->return_type.kind, P::DataType::BUILTIN);
    EXPECT_EQ(cls->static_functions[0]->return_type.builtin_type, Variant::NIL);
    ASSERT_EQ(cls->subclasses.size(), 1);
    const P::ClassNode *inner = cls->subclasses[0];
    EXPECT_EQ(str(inner->name), "Inner");
    // The link to the enclosing class leads back to the main class node itself, so the whole tree
    // belongs together and shares one lifetime.
    EXPECT_EQ(inner->outer_class, cls);
    EXPECT_EQ(str(inner->extends_names[0]), "Node");
    EXPECT_EQ(inner->members.size(), 1);
    ASSERT_EQ(inner->subclasses.size(), 1);
    EXPECT_EQ(cls->members.size(), 2); // «after» belongs to the main class again
}

TEST_F(VXScriptParserTest, MembersExportsConstantsAndEnums) {
    P parser;
    // The order of the var lines matters, because the expected table below is compared by
    // position. An enum entry without a value continues from the one before it, so with B = 5 the
    // next entry C is 6. A named enum adds a single dictionary constant under its own name instead
    // of one constant per entry.
    ASSERT_EQ(parser.parse("enum {A, B = 5, C}\n"
                           "enum State {idle, run}\n"
                           "const K: int = 1\n"
                           "var plain\n"
                           "var typed: int\n"
                           "onready var ready = 1\n"
                           "export(int) var e\n"
                           "export var inferred = 5\n"
                           "export(String, \"a\", \"<b>\") var s\n"
                           "export(int, 10) var r1\n"
                           "export(float, -1, 1, 0.1) var r2\n"
                           "export(float, EXP, 100, 1000, 20) var r3\n"
                           "export(int, FLAGS, \"A\", \"B\") var flags\n"
                           "export(int, LAYERS_2D_NAVIGATION) var layers\n"
                           "export(Color, RGB) var rgb\n"
                           "export(State) var state\n"
                           "export(State, FLAGS) var state_flags\n"
                           "export(Array, int, 0, 10) var ints\n"
                           "export(Array, Array, String) var nested\n"
                           "var sg setget , get_sg\n"
                           "func get_sg():\n\treturn 1\n"),
              OK)
        << str(parser.get_error());
    const P::ClassNode *cls = parser.get_parse_tree();
    EXPECT_EQ(tree(cls->constants["A"].expression), "int:0");
    EXPECT_EQ(tree(cls->constants["B"].expression), "int:5");
    EXPECT_EQ(tree(cls->constants["C"].expression), "int:6");
    EXPECT_EQ(tree(cls->constants["State"].expression), "Dictionary:{idle:0, run:1}");
    EXPECT_EQ(cls->constants["K"].type.builtin_type, Variant::INT);

    // Expected export data per member, in declaration order. Members without an export keep empty
    // data, even typed, whose declared type is not copied there. A single bound of 10 becomes the
    // range "0,10". Exported enums turn their keys into capitalised labels, with values for a
    // choice ("Idle:0,Run:1") and without them for flags. Text options are escaped, so "<b>"
    // arrives as "&lt;b&gt;".
    struct Expect {
        const char *name;
        Variant::Type type;
        PropertyHint hint;
        const char *hint_string;
        uint32_t usage;
    } expected[] = {
        {"plain", Variant::NIL, PROPERTY_HINT_NONE, "", 7},
        {"typed", Variant::NIL, PROPERTY_HINT_NONE, "", 7},
        {"ready", Variant::NIL, PROPERTY_HINT_NONE, "", 7},
        {"e", Variant::INT, PROPERTY_HINT_NONE, "", 8199},
        {"inferred", Variant::INT, PROPERTY_HINT_NONE, "", 8199},
        {"s", Variant::STRING, PROPERTY_HINT_ENUM, "a,&lt;b&gt;", 8199},
        {"r1", Variant::INT, PROPERTY_HINT_RANGE, "0,10", 8199},
        {"r2", Variant::REAL, PROPERTY_HINT_RANGE, "-1,1,0.1", 8199},
        {"r3", Variant::REAL, PROPERTY_HINT_EXP_RANGE, "100,1000,20", 8199},
        {"flags", Variant::INT, PROPERTY_HINT_FLAGS, "A,B", 8199},
        {"layers", Variant::INT, PROPERTY_HINT_LAYERS_2D_NAVIGATION, "", 8199},
        {"rgb", Variant::COLOR, PROPERTY_HINT_COLOR_NO_ALPHA, "", 8199},
        {"state", Variant::INT, PROPERTY_HINT_ENUM, "Idle:0,Run:1", 8199},
        {"state_flags", Variant::INT, PROPERTY_HINT_FLAGS, "Idle,Run", 8199},
        {"ints", Variant::ARRAY, PROPERTY_HINT_ELEMENT_TYPE, "2/1:0,10", 8199},
        {"nested", Variant::ARRAY, PROPERTY_HINT_ELEMENT_TYPE, "19:4:", 8199},
        {"sg", Variant::NIL, PROPERTY_HINT_NONE, "", 7},
    };
    // Asserted before the loop, so that neither list is read past its end. A new exported line in
    // the script needs a row at the same position in the table.
    ASSERT_EQ(cls->members.size(), (int)(sizeof(expected) / sizeof(expected[0])));
    for (int i = 0; i < cls->members.size(); i++) {
        const P::ClassNode::Member &m = cls->members[i];
        const Expect &e = expected[i];
        EXPECT_EQ(str(m.identifier), e.name);
        EXPECT_EQ(m.export_info.type, e.type) << e.name;
        EXPECT_EQ(m.export_info.hint, e.hint) << e.name;
        EXPECT_EQ(str(m.export_info.hint_string), e.hint_string) << e.name;
        EXPECT_EQ(m.export_info.usage, e.usage) << e.name;
    }
    // Entry 16 is sg, the last member. An empty place before the comma in "setget , get_sg" leaves
    // the setter blank and still sets the getter.
    EXPECT_EQ(str(cls->members[16].getter), "get_sg");
    EXPECT_EQ(str(cls->members[16].setter), "");
    // Initialisations: «ready» goes to the ready block, every other member to the initializer.
    EXPECT_EQ(cls->ready_block->statements.size(), 1);
    // There are 17 members, and one of them is onready, which leaves 16.
    EXPECT_EQ(cls->initializer->statements.size(), 16);
    // Members without a written value are initialised too: an untyped one with null, a typed one
    // with the default of its type. This is why the count above includes them.
    EXPECT_EQ(tree(cls->initializer->statements[0]), "init(plain, Nil:Null)");
    EXPECT_EQ(tree(cls->initializer->statements[1]), "init(typed, int:0)");
}

// -- Mended faults --------------------------------------------------------------------------------

TEST_F(VXScriptParserTest, ClassNameMatchingAnAutoloadIsAnError) {
    // The settings object is a singleton that may already exist when other tests have run in the
    // same process. It is created only when missing, and the pointer remembers that this test has
    // to delete it.
    ProjectSettings *owned = nullptr;
    if (!ProjectSettings::get_singleton()) {
        owned = memnew(ProjectSettings);
    }
    ProjectSettings *settings = ProjectSettings::get_singleton();
    // The star in front of the path marks an autoload as a singleton. The two entries differ in
    // that mark, and the parser answers them with two different messages.
    settings->set_setting("autoload/Plain", "res://plain.vx");
    settings->set_setting("autoload/Single", "*res://single.vx");

    P parser;
    // From here to the clean-up the checks are EXPECT. An ASSERT would leave the test at once and
    // keep the entries and the created object around for later tests.
    EXPECT_EQ(parser.parse("class_name Plain\nvar rest"), ERR_PARSE_ERROR);
    EXPECT_EQ(str(parser.get_error()), "The class \"Plain\" conflicts with the AutoLoad of the same name. Rename the "
                                       "class or the AutoLoad to fix this error.");
    EXPECT_EQ(parser.parse("class_name Single"), ERR_PARSE_ERROR);
    EXPECT_EQ(str(parser.get_error()), "The class \"Single\" conflicts with the AutoLoad singleton of the same name, "
                                       "and is therefore redundant. Remove the class_name declaration to fix this "
                                       "error.");
    // Both entries are cleared again, because the settings may be shared with other tests, whose
    // class names could otherwise collide with these.
    settings->set_setting("autoload/Plain", Variant());
    settings->set_setting("autoload/Single", Variant());
    // The clearing above comes first because it still uses the object. Settings that existed
    // before this test are left alone.
    if (owned) {
        memdelete(owned);
    }
}

TEST_F(VXScriptParserTest, PreloadLoadsOrInValidationChecksThatThePathExists) {
    // mkdtemp() replaces the six X characters in place, so this has to be a writable array and not
    // a pointer to a literal. The result is a new folder with a unique name, so parallel runs do
    // not meet.
    char folder[] = "/tmp/vexel-preload-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string existing = std::string(folder) + "/thing.res";
    // An empty resource is enough: the test needs a real file that the loader can read, not any
    // particular content.
    Ref<Resource> saved;
    saved.instance();
    ASSERT_EQ(ResourceSaver::save(existing.c_str(), saved), OK);

    P parser;
    // The same file is named twice, once relative to the base folder passed to parse() and once by
    // its absolute path.
    std::string ok_source = "const P = preload(\"thing.res\")\nconst Q = preload(\"" + existing + "\")\n";
    EXPECT_EQ(parser.parse(ok_source.c_str(), folder, true), OK) << str(parser.get_error());
    // Both preloads are listed although they name the same file, so the list is not reduced to
    // distinct paths. The first entry shows that the relative name was joined to the base folder.
    EXPECT_EQ(parser.get_dependencies().size(), 2);
    EXPECT_EQ(str(parser.get_dependencies().front()->get()), existing);
    // Validation loads nothing: the constant holds no resource.
    EXPECT_EQ(parser.get_parse_tree()->constants["P"].expression->type, P::Node::TYPE_CONSTANT);
    EXPECT_EQ(static_cast<const P::ConstantNode *>(parser.get_parse_tree()->constants["P"].expression)->value.get_type(),
              Variant::NIL);
    // A full parse loads the resource into the constant.
    EXPECT_EQ(parser.parse(ok_source.c_str(), folder, false), OK) << str(parser.get_error());
    // The conversion from the variant gives a plain pointer. The resource is held by the constant
    // in the tree, so the pointer is good only until the parser's next parse.
    Object *loaded = static_cast<const P::ConstantNode *>(parser.get_parse_tree()->constants["P"].expression)->value;
    EXPECT_NE(Object::cast_to<Resource>(loaded), nullptr);

    // A missing file must fail in both modes, with the full resolved path in the message.
    // Validation finds out by checking for the file and a full parse by trying to load it.
    for (bool validate : {true, false}) {
        ReportCounter reports;
        EXPECT_EQ(parser.parse("const P = preload(\"missing.res\")", folder, validate), ERR_PARSE_ERROR);
        EXPECT_EQ(str(parser.get_error()), "Can't preload resource at path: " + std::string(folder) + "/missing.res");
    }
    // Listing dependencies loads nothing and needs no file.
    EXPECT_EQ(parser.parse("const P = preload(\"missing.res\")", folder, true, "", true), OK);
    EXPECT_EQ(parser.parse("const P = preload(1)", folder, true), ERR_PARSE_ERROR);
    EXPECT_EQ(str(parser.get_error()), "expected string constant as 'preload' argument.");
    // The fourth argument names the script itself. No me.vx exists in the folder, yet the error
    // speaks of preloading itself, so this check comes before the one for a missing file.
    EXPECT_EQ(parser.parse("const P = preload(\"me.vx\")", folder, true, (std::string(folder) + "/me.vx").c_str()),
              ERR_PARSE_ERROR);
    EXPECT_EQ(str(parser.get_error()), "Can't preload itself (use 'get_script()').");

    // The file goes first, because rmdir() removes only empty folders.
    remove(existing.c_str());
    rmdir(folder);
}

// Nesting of five kinds goes past the limit of 1024 levels: parentheses, array literals, indented
// blocks, calls and subscripts. All of them must end in the same ordinary parse error instead of
// using up the stack.
TEST_F(VXScriptParserTest, DeepNestingStopsWithAnError) {
    struct Case {
        std::string source;
    };
    std::string parens = "const A = " + std::string(3000, '(') + "1" + std::string(3000, ')');
    std::string arrays = "const A = " + std::string(3000, '[') + std::string(3000, ']');
    std::string blocks = "func f():\n";
    // Line i is indented by i tabs and opens one more block, so 1099 blocks are nested and the
    // final pass sits 1100 tabs deep.
    for (int i = 1; i < 1100; i++) {
        blocks += std::string(i, '\t') + "if x:\n";
    }
    blocks += std::string(1100, '\t') + "pass\n";
    std::string calls = "func f(x):\n\treturn ";
    // Copied before the loop, so both sources start with the same function head and then grow
    // separately.
    std::string subscripts = calls;
    for (int i = 0; i < 1100; i++) {
        calls += "f(";
        subscripts += "x[";
    }
    calls += "1" + std::string(1100, ')') + "\n";
    subscripts += "0" + std::string(1100, ']') + "\n";
    for (const std::string &source : {parens, arrays, blocks, calls, subscripts}) {
        P parser;
        EXPECT_EQ(parser.parse(source.c_str()), ERR_PARSE_ERROR);
        EXPECT_EQ(str(parser.get_error()), "Maximum nesting depth exceeded (1024 levels).");
    }
    // The counterpart: 500 nested parentheses still have to parse, so one parenthesis may not use
    // up more than about two of the 1024 levels.
    P parser;
    std::string fine = "const A = " + std::string(500, '(') + "1" + std::string(500, ')');
    EXPECT_EQ(parser.parse(fine.c_str()), OK);
}

// «first joint first joint ...» with p_count operands.
std::string chain_of(int p_count, const std::string &p_first, const std::string &p_joint) {
    // The first operand counts, so the joint is appended p_count - 1 times: 3, "a" and " - b" give
    // "a - b - b". A count of 1 or less returns the first part alone. Reserving the length up
    // front avoids repeated copying for chains of a million parts.
    std::string out = p_first;
    out.reserve(p_first.size() + (size_t)p_count * p_joint.size());
    for (int i = 1; i < p_count; i++) {
        out += p_joint;
    }
    return out;
}

TEST_F(VXScriptParserTest, FlatOperatorChainsAreNoNesting) {
    // Long but flat expressions must not count as nested, or they would hit the limit of 1024
    // levels. The results depend on the whole chain being evaluated: the "and" row is true for
    // 50000 terms and turns false only at its last one. The shift row reads 2 << 2 << 2 << 1,
    // which runs from 2 over 8 and 32 to 64.
    struct Case {
        std::string expression;
        const char *tree;
    } cases[] = {
        {chain_of(100000, "1", " + 1"), "int:100000"},
        // 25,000 times «+ 2 * 3 - 4 / 2», each adding 6 - 2, after the first 1.
        {chain_of(25001, "1", " + 2 * 3 - 4 / 2"), "int:100001"},
        {chain_of(25001, "1", " + 2 * 3 - 4 / 2") + " == 100001", "bool:True"},
        // Shifts bind looser than sums and group from the left: ((1 + 1) << (1 + 1) << (1 + 1)) << 1.
        {chain_of(4, "1", " + 1 << 1"), "int:64"},
        {chain_of(50000, "1 < 2", " and 2 > 1") + " and 1 == 2", "bool:False"},
        {chain_of(50000, "1 == 2", " or 2 < 1") + " or 3 == 3", "bool:True"},
        // 100,000 prefix operators: an even number of negations, and a complement of each.
        {chain_of(100000, "-", " -") + " 7", "int:7"},
        {chain_of(100001, "~", " ~") + " 0", "int:-1"},
        // Conditionals group from the right: the last one decides, between its own 2 and 3.
        {chain_of(3, "1", " if false else 2") + " if true else 3", "int:2"},
        {chain_of(3, "1", " if false else 2") + " if false else 3", "int:3"},
    };
    for (const Case &c : cases) {
        // The chains are up to hundreds of thousands of characters long, so a failure message
        // shows just the first 40.
        EXPECT_EQ(constant_tree(c.expression), c.tree) << c.expression.substr(0, 40);
    }

    // A long string concatenation folds into one constant with every part, in order.
    P parser;
    ASSERT_EQ(parser.parse(("const S = " + chain_of(100000, "\"ab\"", " + \"ab\"") + " + \"c\"\n").c_str()), OK);
    const Variant &text = static_cast<const P::ConstantNode *>(parser.get_parse_tree()->constants["S"].expression)->value;
    ASSERT_EQ(text.get_type(), Variant::STRING);
    // 100000 times "ab" makes 200000 characters, and the final "c" one more. The last five, from
    // index 199996 on, are therefore "ababc", which also proves that no part was lost or moved at
    // the end.
    EXPECT_EQ(String(text).length(), 200001);
    EXPECT_EQ(String(text).substr(199996, 5), "ababc");

    // A chain of names stays a left-leaning tree of the Part's shape, «((a - b) - a) - b ...».
    ASSERT_EQ(parser.parse(("func f(a, b):\n\treturn " + chain_of(100000, "a", " - b") + "\n").c_str()), OK);
    // Names cannot be folded, so all the operators remain. The left operand leads down the chain
    // to the first a, and the right operand is b at each step.
    const P::Node *node = static_cast<const P::ControlFlowNode *>(body_of(parser)[0])->arguments[0];
    int depth = 0;
    // The walk is a loop and prints only the right operand. Calling tree() on the whole expression
    // would recurse once per operator, almost 100000 calls deep.
    while (node->type == P::Node::TYPE_OPERATOR) {
        const ON *op = static_cast<const ON *>(node);
        ASSERT_EQ(op->op, ON::OP_SUBTRACT);
        ASSERT_EQ(tree(op->arguments[1]), "b");
        node = op->arguments[0];
        depth++;
    }
    EXPECT_EQ(tree(node), "a");
    // 100000 operands are joined by 99999 operators, and the loop counts one level for each of
    // them.
    EXPECT_EQ(depth, 99999);
}

// The reduction takes each operator once: a chain of a million terms parses (one scan of the list
// per step would take hours).
TEST_F(VXScriptParserTest, AMillionTermChainParses) {
    // All terms are 1, so the folded sum equals the number of terms and a lost or doubled one
    // would show in the result.
    P parser;
    ASSERT_EQ(parser.parse(("const A = " + chain_of(1000000, "1", "+1") + "\n").c_str()), OK);
    EXPECT_EQ(tree(parser.get_parse_tree()->constants["A"].expression), "int:1000000");
}

TEST_F(VXScriptParserTest, ACompletionCursorSkipsTheRestOfItsLine) {
    // The character U+FFFF in the source marks where the editor's cursor stands. It is put into
    // the scripts below at different places within a line.
    String cursor = String::chr(0xFFFF);
    P parser;
    // The call's argument fails at the cursor: the line is dropped and the next one still checked.
    EXPECT_EQ(parser.parse("func f():\n\tprint(" + cursor + ")\n\tundeclared_y = 1\n"), ERR_PARSE_ERROR);
    EXPECT_EQ(str(parser.get_error()), "The identifier \"undeclared_y\" isn't declared in the current scope.");
    // The error lies on the line after the cursor, so dropping the rest of the cursor's line must
    // not disturb the line count.
    EXPECT_EQ(parser.get_error_line(), 3);
    EXPECT_EQ(parser.parse("func f():\n\tprint(" + cursor + ")\n\tprint(1)\n"), OK) << str(parser.get_error());
    // Parentheses left open by the dropped line do not swallow the next lines.
    EXPECT_EQ(parser.parse("func f():\n\tprint(" + cursor + "(1 +\n\tz = 2\n\tprint(1)\n\tprint(2)\n"), OK)
        << str(parser.get_error());
    // When the skipped part ends on a scan error, that error stands.
    EXPECT_EQ(parser.parse("func f():\n\tprint(" + cursor + " `\n"), ERR_PARSE_ERROR);
    EXPECT_EQ(str(parser.get_error()), "Parse error: Unknown character");
    // A cursor after a name completes the name and the parse goes on; the point is recorded.
    EXPECT_EQ(parser.parse("var abc\nfunc f():\n\tabc" + cursor + "\n"), OK) << str(parser.get_error());
    // The completion record is filled although the parse succeeds. Its text is the part of the
    // name typed before the cursor, and its line counts from 1.
    EXPECT_TRUE(parser.get_completion().found);
    EXPECT_EQ(parser.get_completion().kind, P::COMPLETION_IDENTIFIER);
    EXPECT_EQ(str(parser.get_completion().cursor), "abc");
    EXPECT_EQ(parser.get_completion().line, 3);
    EXPECT_EQ(parser.parse("func f():\n\tprint(1, " + cursor + ")\n"), OK);
    EXPECT_EQ(parser.get_completion().kind, P::COMPLETION_CALL_ARGUMENTS);
    // Arguments count from 0, so 1 is the second one, the place after the comma.
    EXPECT_EQ(parser.get_completion().argument, 1);
    // Right after a string argument: the string is what is being completed.
    EXPECT_EQ(parser.parse("func f():\n\tprint(1, \"res://a\"" + cursor + ")\n"), OK) << str(parser.get_error());
    EXPECT_EQ(parser.get_completion().kind, P::COMPLETION_CALL_ARGUMENTS);
    EXPECT_EQ(parser.get_completion().argument, 1);
    EXPECT_EQ(str(parser.get_completion().cursor), "res://a");
    // A script without a cursor has to clear the record, or the point found by the parse before it
    // would still be reported.
    EXPECT_EQ(parser.parse("func f():\n\tpass\n"), OK);
    EXPECT_FALSE(parser.get_completion().found);
}

TEST_F(VXScriptParserTest, CompiledBufferErrorsHaveLinesButNoColumns) {
    P parser;
    ASSERT_EQ(parser.parse_bytecode(VXScriptTokenizerBuffer::parse_code_string("func f():\n\tbreak\n")),
              ERR_PARSE_ERROR);
    EXPECT_EQ(str(parser.get_error()), "Unexpected keyword \"break\" outside a loop.");
    EXPECT_EQ(parser.get_error_line(), 2);
    EXPECT_EQ(parser.get_error_column(), 0);
}

TEST_F(VXScriptParserTest, DependenciesOnlyStopsAfterTheClassParse) {
    P parser;
    // The body would fail the block checks; listing dependencies never runs them.
    EXPECT_EQ(parser.parse("extends \"base.vx\"\nconst A = preload(\"a.res\")\nconst B = preload(\"b.res\")\n"
                           "func f():\n\tundeclared = 1\n",
                           "res://dir", true, "res://dir/me.vx", true),
              OK)
        << str(parser.get_error());
    // The entries follow the source: the base script first, then the two preloads. Each is joined
    // to the folder given to parse(), and none of these files has to exist for the listing.
    ASSERT_EQ(parser.get_dependencies().size(), 3);
    EXPECT_EQ(str(parser.get_dependencies()[0]), "res://dir/base.vx");
    EXPECT_EQ(str(parser.get_dependencies()[1]), "res://dir/a.res");
    EXPECT_EQ(str(parser.get_dependencies()[2]), "res://dir/b.res");
    EXPECT_FALSE(parser.get_parse_tree()->base_type.has_type); // inheritance not resolved either
}
