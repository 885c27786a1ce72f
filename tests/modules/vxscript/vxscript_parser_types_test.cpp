// Inheritance resolution, type resolution and inference, and the block and class checks of the
// script parser.
#include "modules/vxscript/vxscript_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/test_utils/report_counter.h"

namespace {

// Feeds small script sources, written as string literals or built at run time, to the parser and
// compares the result with what each script should give. Most tests are tables of scripts run
// through a shared loop that checks the return code, the exact error text and the error line. A
// few keep the parser after a successful parse and walk its tree, to see how names were resolved
// and which nodes were inserted. The message texts are compared word for word, so a change of
// wording in the parser needs the same change here.
typedef VXScriptParser P;
typedef VXScriptParser::OperatorNode ON;

// The bytes are copied into the std::string within the return expression, while the buffer made by
// utf8() still exists. Returning the raw pointer instead would leave it dangling.
std::string str(const String &p_text) {
    return p_text.utf8().get_data();
}

// One table row. The line counts from 1 within the source, and it is not looked at when the
// message is null, so passing rows put 0 there.
struct ErrorCase {
    const char *source;
    const char *message; // null: the script passes every check
    int line;
};

// The count is a separate parameter because the array decays to a pointer; callers compute it with
// sizeof. The checks are EXPECT and not ASSERT, so one failing row does not hide the rows after
// it, and each check prints the source to tell which row failed.
void expect_cases(const ErrorCase *p_cases, size_t p_count) {
    for (size_t i = 0; i < p_count; i++) {
        const ErrorCase &c = p_cases[i];
        // A new parser for each row, so no error or tree from the previous script can affect this
        // one.
        P parser;
        ReportCounter reports;
        Error err = parser.parse(String::utf8(c.source), "res://", false, "res://test.vx");
        if (!c.message) {
            EXPECT_EQ(err, OK) << c.source << "\n  got: " << str(parser.get_error());
            // A row that should pass has no message or line to compare.
            continue;
        }
        EXPECT_EQ(err, ERR_PARSE_ERROR) << c.source;
        EXPECT_EQ(str(parser.get_error()), c.message) << c.source;
        EXPECT_EQ(parser.get_error_line(), c.line) << c.source;
    }
}

} // namespace

// Covers a class that extends one declared further down, the default base when there is no
// "extends", and the ways in which a base can fail to resolve.
TEST(VXScriptParserTypesTest, InheritanceByNameAndInnerClass) {
    P parser;
    ASSERT_EQ(parser.parse("class A extends B:\n\tpass\nclass B extends Object:\n\tpass\n"), OK)
        << str(parser.get_error());
    const P::ClassNode *root = parser.get_parse_tree();
    EXPECT_EQ(root->base_type.kind, P::DataType::NATIVE);
    EXPECT_EQ(str(root->base_type.native_type), "Reference"); // no extends
    EXPECT_EQ(root->subclasses[0]->base_type.kind, P::DataType::CLASS);
    // Compares node addresses: the base of A must be the very node of B in the tree, not an equal
    // copy. Subclasses stand in source order, so A is 0 and B is 1, although A needs B before B
    // has been declared.
    EXPECT_EQ(root->subclasses[0]->base_type.class_type, root->subclasses[1]);
    EXPECT_EQ(str(root->subclasses[1]->base_type.native_type), "Object");

    const ErrorCase cases[] = {
        {"class A extends B:\n\tpass\nclass B extends A:\n\tpass", "Cyclic inheritance.", 3},
        {"class A extends A:\n\tpass", "Cyclic inheritance.", 1},
        {"extends Nonexistent", "Unknown class: \"Nonexistent\"", 1},
        {"extends Nonexistent.X", "Invalid inheritance (unknown class + subclasses).", 1},
        {"extends \"base.vx\"", "Couldn't load the base class: res://base.vx", 1},
        {"class O:\n\tclass I extends C:\n\t\tpass\nclass C:\n\tpass", nullptr, 0},
    };
    expect_cases(cases, sizeof(cases) / sizeof(cases[0]));

    // The same source as a table row above, but parsed without a base path. It now fails while
    // resolving the path, before any load, so the message carries the path as written in the
    // script.
    P relative;
    EXPECT_EQ(relative.parse("extends \"base.vx\""), ERR_PARSE_ERROR);
    EXPECT_EQ(str(relative.get_error()), "Couldn't resolve relative path for the parent class: base.vx");
}

TEST(VXScriptParserTypesTest, ExpressionTypesAndTheirErrors) {
    const ErrorCase cases[] = {
        {"func f():\n\tvar a := \"a\"\n\tvar s = a + 1", "Invalid operand types (\"String\" and \"int\") to operator \"+\".", 3},
        {"func f():\n\tvar s = \"%d\" % 1\n\tvar q: String = s", nullptr, 0},
        {"func f():\n\tvar z := 0\n\tvar i: int = 5 / z", nullptr, 0}, // sampled with 1 and 1: no division by zero
        {"func f():\n\tvar v = -\"a\"", "Invalid operand for unary operator", 2},
        {"func f():\n\tvar s: String = \"a\"\n\tvar n = -s", "Invalid operand type (\"String\") to unary operator \"- (negation)\".", 3},
        {"func f():\n\tvar v := Vector2()\n\tvar x: float = v.x", nullptr, 0},
        {"func f():\n\tvar v := Vector2()\n\tvar x = v.nope", "Can't get index \"nope\" on base \"Vector2\".", 3},
        {"func f():\n\tvar v := Vector2()\n\tvar x: float = v[\"y\"]", nullptr, 0},
        {"func f():\n\tvar r := Rect2()\n\tvar x = r[0]", "Invalid index type (int) for base \"Rect2\".", 3},
        {"func f():\n\tvar i := 5\n\tvar x = i[0]", "Can't get index \"0\" on base \"int\".", 3},
        {"func f(k):\n\tvar i := 5\n\tvar x = i[k]", "Can't index on a value of type \"int\".", 3},
        {"func f():\n\tvar s := \"abc\"\n\tvar c: String = s[1]", nullptr, 0},
        {"func f():\n\tvar s := \"abc\"\n\tvar t = s is int", "A value of type \"String\" will never be of type \"int\".", 3},
        {"func f():\n\tvar s := \"abc\"\n\tvar t = s as Vector2", "Invalid cast. Cannot convert from \"String\" to \"Vector2\".", 3},
        {"func f():\n\tundeclared = 1", "The identifier \"undeclared\" isn't declared in the current scope.", 2},
        {"var m = 1\nstatic func f():\n\treturn m", "Can't access member variable (\"m\") from a static function.", 3},
        {"const K = 1\nstatic func f():\n\treturn K", nullptr, 0},
        {"func f():\n\tvar t = yield(1, \"s\")", "The first argument of \"yield()\" must be an object.", 2},
        {"func f():\n\tvar a := \"a\"\n\tvar t = Vector2(a, a, a)", "No constructor of 'Vector2' matches the signature 'Vector2(String, String, String)'.", 3},
        {"func f():\n\tvar v := Vector2()\n\tv.nothing()", "The method \"nothing\" isn't declared on base \"Vector2\".", 3},
        {"func f():\n\tvar v := Vector2()\n\tvar n: float = v.length()", nullptr, 0},
        {"func f():\n\tvar c = Reference.new()\n\tvar r: Reference = c", nullptr, 0},
        {"func f(x):\n\tvar t = 1 if x else \"a\"", nullptr, 0},
        {"func f():\n\tvar k = OK\n\tvar e = TYPE_INT", nullptr, 0},
        // Bound methods of engine classes give the result type.
        {"func f():\n\tvar r := Reference.new()\n\tvar b: bool = r.reference()", nullptr, 0},
        {"func f():\n\tvar r := Reference.new()\n\tvar v: Vector2 = r.reference()", "The assigned value type (bool) doesn't match the variable's type (Vector2).", 3},
    };
    expect_cases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(VXScriptParserTypesTest, BuiltInCallsAreCheckedAgainstTheirSignature) {
    // The rows cover the argument count, the argument types and the type of the result. print()
    // passes with no arguments and with three, and lerp() accepts an untyped first argument. The
    // len() pair shows the result type at work: the same call fits an int variable and is refused
    // for a String one.
    const ErrorCase cases[] = {
        {"func f():\n\tvar x = sin()", "Too few arguments for 'sin' intrinsic function.", 2},
        {"func f():\n\tvar x = sin(1, 2)", "Too many arguments for 'sin' intrinsic function.", 2},
        {"func f():\n\tvar x = Color8(1, 2, 3)", nullptr, 0}, // the fourth has a default
        {"func f():\n\tvar x = Color8(1, 2)", "Too few arguments for 'Color8' intrinsic function.", 2},
        {"func f():\n\tvar x = len()", "Too few arguments for 'len' intrinsic function.", 2},
        {"func f():\n\tvar x = randi(5)", "Too many arguments for 'randi' intrinsic function.", 2},
        {"func f():\n\tvar x = sin(\"a\")", "Invalid argument (#1) for 'sin' intrinsic function.", 2},
        {"func f():\n\tvar x = sin(1)", nullptr, 0}, // an int converts to the float parameter
        // It answers false for what is not an object, at run time.
        {"func f():\n\tvar x = is_instance_valid(5)\n\tvar y = is_instance_valid(\"x\")", nullptr, 0},
        {"func f():\n\tprint()\n\tprint(1, 2, 3)\n\tvar r = range(1, 2, 3)", nullptr, 0},
        {"func f(a):\n\tvar x = lerp(a, Vector2(), 0.5)", nullptr, 0},
        {"func f():\n\tvar x: int = len([1])", nullptr, 0},
        {"func f():\n\tvar s: String = len([1])", "The assigned value type (int) doesn't match the variable's type (String).", 2},
    };
    expect_cases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(VXScriptParserTypesTest, DeclarationsAssignmentsAndReturns) {
    const ErrorCase cases[] = {
        {"func f():\n\tvar x: float = 1", nullptr, 0},
        {"func f():\n\tvar x := null", "The variable type cannot be inferred because its value is \"null\".", 2},
        {"func f(a):\n\tvar x := a", "The assigned value doesn't have a set type; the variable type can't be inferred.", 2},
        {"func f():\n\tvar x: int = \"a\"", "The assigned value type (String) doesn't match the variable's type (int).", 2},
        {"func f():\n\tvar x: int\n\tx = \"a\"", "The assigned value's type (String) doesn't match the variable's type (int).", 3},
        {"func f():\n\tvar x: String\n\tx += 1", "Invalid operand types (\"String\" and \"int\") to assignment operator \"+\".", 3},
        {"const K = 1\nfunc f():\n\tK = 2", "Can't assign a new value to a constant.", 3},
        {"func f() -> void:\n\treturn 1", "A void function cannot return a value.", 2},
        {"func f() -> int:\n\treturn", "A non-void function must return a value.", 2},
        {"func f() -> int:\n\treturn \"a\"", "The returned value type (String) doesn't match the function return type (int).", 2},
        {"func f(x) -> int:\n\tif x:\n\t\treturn 1", "A non-void function must return a value in all possible paths.", 1},
        {"func f(x) -> int:\n\tif x:\n\t\treturn 1\n\telse:\n\t\treturn 2", nullptr, 0},
        {"func _init() -> int:\n\tpass", "The constructor can't return a value.", 1},
        {"func _init() -> void:\n\tpass", nullptr, 0},
        {"func f(a: int = \"s\"):\n\tpass", "Value type (String) doesn't match the type of argument 'a' (int).", 1},
        {"func f(a := 2):\n\tvar b: int = a", nullptr, 0},
        {"func f(x):\n\tvar i: int = x\n\tvar v: Vector2 = Vector2()\n\tv = Vector2(1, 2)", nullptr, 0},
    };
    expect_cases(cases, sizeof(cases) / sizeof(cases[0]));

    P parser;
    ASSERT_EQ(parser.parse("func f():\n\tvar x: float = 1\n\tx = 2\n"), OK) << str(parser.get_error());
    // The cast to a local variable node below has no run-time check, so the script must keep the
    // declaration of x as its first statement.
    const Vector<P::Node *> &body = parser.get_parse_tree()->functions[0]->body->statements;
    // The declared value and the assigned value are converted to float, and the assignment is
    // marked type-safe for the compiler.
    const P::LocalVarNode *lv = static_cast<const P::LocalVarNode *>(body[0]);
    // Must hold before the cast on the next line, so a failure has to stop the test.
    ASSERT_EQ(lv->initializer->type, P::Node::TYPE_OPERATOR);
    const ON *conversion = static_cast<const ON *>(lv->initializer);
    // Argument 0 is the function to call and argument 2 is the target type, so the size is
    // asserted before either is indexed. For "var x: float = 1" the target is REAL.
    ASSERT_EQ(conversion->arguments.size(), 3);
    EXPECT_EQ(static_cast<const P::BuiltInFunctionNode *>(conversion->arguments[0])->function,
              VXScriptFunctions::FUNC_CONVERT);
    EXPECT_EQ(static_cast<const P::ConstantNode *>(conversion->arguments[2])->value.operator int64_t(),
              (int64_t)Variant::REAL);
    const ON *assignment = nullptr;
    for (int i = 0; i < body.size(); i++) {
        // The declaration's own assignment is an operator node too, so it is skipped by address.
        // What remains is "x = 2", the only other operator statement in this script.
        if (body[i]->type == P::Node::TYPE_OPERATOR && body[i] != lv->assignment) {
            assignment = static_cast<const ON *>(body[i]);
        }
    }
    ASSERT_NE(assignment, nullptr);
    EXPECT_TRUE(assignment->datatype.has_type);
    // Argument 1 is the assigned value. The literal 2 alone would be a constant node; an operator
    // node here shows that it was wrapped in a conversion.
    EXPECT_EQ(assignment->arguments[1]->type, P::Node::TYPE_OPERATOR);
}

TEST(VXScriptParserTypesTest, ClassLevelChecks) {
    const ErrorCase cases[] = {
        {"const A: String = 1", "The constant value type (int) isn't compatible with declared type (String).", 1},
        {"var script", "The member \"script\" already exists in a parent class.", 1},
        {"var a: int = \"s\"", "The assigned expression's type (String) doesn't match the variable's type (int).", 1},
        {"var a := null", "The variable type cannot be inferred because its value is \"null\".", 1},
        {"var a: float = 1", nullptr, 0},
        {"export(String) var a: int", "The export hint's type (String) doesn't match the variable's type (int).", 1},
        {"var a setget set_a", "The setter function isn't defined.", 1},
        {"var a setget , get_a", "The getter function isn't defined.", 1},
        {"var a setget set_a\nfunc set_a(a, b):\n\tpass", "The setter function needs to receive exactly 1 argument. See \"set_a()\" definition at line 2.", 1},
        {"var a: int setget set_a\nfunc set_a(v: String):\n\tpass", "The setter argument's type (String) doesn't match the variable's type (int). See \"set_a()\" definition at line 2.", 1},
        {"var a setget , get_a\nfunc get_a(x):\n\treturn x", "The getter function can't receive arguments. See \"get_a()\" definition at line 2.", 1},
        {"var a setget set_a\nstatic func set_a(v):\n\tpass", "The setter can't be a static function. See \"set_a()\" definition at line 2.", 1},
        {"var a setget set_a, get_a\nfunc set_a(v):\n\tpass\nfunc get_a():\n\treturn 1", nullptr, 0},
        {"class B:\n\tsignal s\nclass C extends B:\n\tsignal s", "The signal \"s\" already exists in a parent class.", 4},
        {"extends Object\nsignal script_changed", "The signal \"script_changed\" already exists in a parent class.", 2},
    };
    expect_cases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(VXScriptParserTypesTest, MatchStatementsBecomeConditions) {
    P parser;
    ASSERT_EQ(parser.parse("func f(x):\n"
                           "\tmatch x:\n"
                           "\t\t1, 2: return 1\n"
                           "\t\t[var y, ..]: return y\n"
                           "\t\t{\"k\": 3}: return 3\n"
                           "\t\t_: return 4\n"),
              OK)
        << str(parser.get_error());
    const Vector<P::Node *> &body = parser.get_parse_tree()->functions[0]->body->statements;
    // The match is searched for by node type, so the test does not depend on its position among
    // the statements. The script contains only one.
    const P::ControlFlowNode *cf = nullptr;
    for (int i = 0; i < body.size(); i++) {
        if (body[i]->type == P::Node::TYPE_CONTROL_FLOW) {
            cf = static_cast<const P::ControlFlowNode *>(body[i]);
        }
    }
    ASSERT_NE(cf, nullptr);
    const P::MatchNode *m = cf->match_node;
    // One compiled branch for each branch in the source, in the same order, so the indexes below
    // follow the script: 0 is "1, 2", 1 is the array, 3 is the wildcard.
    ASSERT_EQ(m->compiled_branches.size(), 4);
    // «1, 2»: (typeof == typeof and 1 == v) or (...)
    const ON *first = static_cast<const ON *>(m->compiled_branches[0].condition);
    EXPECT_EQ(first->op, ON::OP_OR);
    // «[var y, ..]»: the binding opens the body with its declaration and assignment.
    const P::BlockNode *second = m->compiled_branches[1].body;
    ASSERT_GE(second->statements.size(), 2);
    EXPECT_EQ(second->statements[0]->type, P::Node::TYPE_LOCAL_VAR);
    EXPECT_EQ(second->statements[1]->type, P::Node::TYPE_OPERATOR);
    // The parts of an array pattern must hold together, so they are joined with "and", unlike the
    // alternatives of the first branch.
    EXPECT_EQ(static_cast<const ON *>(m->compiled_branches[1].condition)->op, ON::OP_AND);
    EXPECT_EQ(m->compiled_branches[3].condition->type, P::Node::TYPE_CONSTANT); // the wildcard: true

    // The first three rows need a value with a known type: the untyped x in the script above
    // accepts number, array and dictionary patterns side by side. In the last row a binding shares
    // a branch with the alternative 2, and a match on 2 would leave the name without a value.
    const ErrorCase cases[] = {
        {"func f():\n\tvar s := \"a\"\n\tmatch s:\n\t\t1: pass", "The pattern type (int) isn't compatible with the type of the value to match (String).", 4},
        {"func f():\n\tvar s := \"a\"\n\tmatch s:\n\t\t[1]: pass", "Cannot match an array pattern with a non-array expression.", 4},
        {"func f():\n\tvar s := \"a\"\n\tmatch s:\n\t\t{1: 2}: pass", "Cannot match an dictionary pattern with a non-dictionary expression.", 4},
        {"func f(x):\n\tmatch x:\n\t\t[var a], 2: pass", "Multipatterns can't contain bindings", 3},
    };
    expect_cases(cases, sizeof(cases) / sizeof(cases[0]));
}

// Types flow through flat chains of 100,000 terms, and an error at any point of one is found.
TEST(VXScriptParserTypesTest, LongChainsAreTypedLinkByLink) {
    // Gives the first piece followed by p_count - 1 joints: 3, "i" and " + i" make "i + i + i".
    // For the unary chains the pieces are minus signs only, and the operand is appended by the
    // caller.
    auto chain_of = [](int p_count, const std::string &p_first, const std::string &p_joint) {
        std::string out = p_first;
        for (int i = 1; i < p_count; i++) {
            out += p_joint;
        }
        return out;
    };
    // Ends inside the third line, just before the type, so each row adds its own type, " = " and
    // the chain.
    const std::string ints = "func f():\n\tvar i := 1\n\tvar v: ";
    // When " * 0.5" is appended it binds to the last i alone. The float therefore enters at the
    // final link, and the whole sum must become float from there.
    const std::string sum = chain_of(100000, "i", " + i");
    const std::string strings = "func f():\n\tvar s := \"a\"\n\tvar v: ";
    // Owns its text, unlike ErrorCase: these sources are built at run time, and a plain pointer
    // into a temporary string would dangle. The checks are therefore repeated below.
    struct Case {
        std::string source;
        const char *message;
        // The failing rows expect 3, since the whole chain sits on the third line of the script.
        // "1 + s + s" breaks at the first link and "s + s + 1" at the last, so the order of the
        // two types in the message tells which end was found.
        int line;
    } cases[] = {
        {ints + "int = " + sum, nullptr, 0},
        {ints + "Vector2 = " + sum, "The assigned value type (int) doesn't match the variable's type (Vector2).", 3},
        {ints + "float = " + sum + " * 0.5", nullptr, 0},
        {ints + "Vector2 = " + sum + " * 0.5", "The assigned value type (float) doesn't match the variable's type (Vector2).", 3},
        {ints + "bool = " + sum + " == 3 and " + chain_of(100000, "i < i", " and i < i"), nullptr, 0},
        {ints + "int = " + chain_of(100000, "-", " -") + " i", nullptr, 0},
        {strings + "String = " + chain_of(100000, "s", " + s"), nullptr, 0},
        // The bad operand deep in the chain, at its start and at its end.
        {strings + "String = " + chain_of(100000, "s", " + s") + " + 1",
         "Invalid operand types (\"String\" and \"int\") to operator \"+\".", 3},
        {strings + "String = 1 + " + chain_of(100000, "s", " + s"),
         "Invalid operand types (\"int\" and \"String\") to operator \"+\".", 3},
        {strings + "String = " + chain_of(100000, "-", " -") + " s",
         "Invalid operand type (\"String\") to unary operator \"- (negation)\".", 3},
    };
    for (const Case &c : cases) {
        P parser;
        ReportCounter reports;
        const Error err = parser.parse(String::utf8(c.source.c_str()), "res://", false, "res://test.vx");
        // A source runs to hundreds of thousands of characters, so a failure prints only its head,
        // with the declared type, and its tail, where the rows differ. The source must have at
        // least 20 characters, or the subtraction would wrap and substr would throw.
        const std::string label = c.source.substr(0, 60) + "..." + c.source.substr(c.source.size() - 20);
        if (!c.message) {
            EXPECT_EQ(err, OK) << label << "\n  got: " << str(parser.get_error());
            continue;
        }
        EXPECT_EQ(err, ERR_PARSE_ERROR) << label;
        EXPECT_EQ(str(parser.get_error()), c.message) << label;
        EXPECT_EQ(parser.get_error_line(), c.line) << label;
    }
}
