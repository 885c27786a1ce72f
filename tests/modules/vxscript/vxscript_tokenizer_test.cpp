/*
 * Pins down how VXScriptTokenizerText turns source text into tokens: their codes, lines, columns,
 * indentation, payloads and error messages. A test gives the text to set_source_text, reads the
 * current token or one a few places away by offset, and moves on with advance. Small helpers run
 * that loop for the tests that need only the codes, the positions, the first error or a single
 * constant. Bad source shows up as a TK_ERROR token with a message, while a wrong call on the
 * tokenizer is reported through the engine and caught by a ReportCounter.
 */
#include "modules/vxscript/vxscript_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/string/node_path.h"
#include "tests/test_utils/report_counter.h"

namespace {

typedef VXScriptTokenizer VT;

// Holds nothing; the tokenizer needs no setup beyond its source text.
class VXScriptTokenizerTest : public testing::Test {
};

// Keeps only the code and position. A payload must be read from the tokenizer itself while its
// token is still within reach of the current one.
struct Tok {
    VT::TokenCode code;
    int line;
    int column;
};

// Every token of a text up to and including the first TK_EOF or TK_ERROR.
std::vector<Tok> scan_all(const String &p_text) {
    VXScriptTokenizerText tt;
    tt.set_source_text(p_text);
    std::vector<Tok> out;
    // The bound keeps a tokenizer that never reaches an end from hanging the test.
    for (int guard = 0; guard < 10000; guard++) {
        out.push_back({tt.get_token(), tt.get_token_line(), tt.get_token_column()});
        // An error has to end the loop as well, because advancing from it gives the same error
        // again and TK_EOF never comes.
        if (tt.get_token() == VT::TK_EOF || tt.get_token() == VT::TK_ERROR) {
            break;
        }
        tt.advance();
    }
    return out;
}

// Drops the positions. The list includes the final TK_EOF or TK_ERROR, so each expected list has
// to end with one of them.
std::vector<VT::TokenCode> codes(const String &p_text) {
    std::vector<VT::TokenCode> out;
    for (const Tok &t : scan_all(p_text)) {
        out.push_back(t.code);
    }
    return out;
}

// The error message of the first error token of a text, or "" when it scans clean.
std::string scan_error(const String &p_text) {
    VXScriptTokenizerText tt;
    tt.set_source_text(p_text);
    for (int guard = 0; guard < 10000; guard++) {
        if (tt.get_token() == VT::TK_ERROR) {
            return tt.get_token_error().utf8().get_data();
        }
        if (tt.get_token() == VT::TK_EOF) {
            return "";
        }
        tt.advance();
    }
    // Differs from the "" of a clean scan, so a text that never ends cannot pass as one without
    // errors.
    return "<no end>";
}

// The constant of a text holding exactly one constant token.
Variant scan_constant(const String &p_text) {
    VXScriptTokenizerText tt;
    tt.set_source_text(p_text);
    EXPECT_EQ(tt.get_token(), VT::TK_CONSTANT) << String(p_text).utf8().get_data();
    // Looks one token ahead without advancing, which shows that the constant used up the whole
    // text.
    EXPECT_EQ(tt.get_token(1), VT::TK_EOF) << String(p_text).utf8().get_data();
    // Asking another kind of token for its constant would raise a report of its own, so a failed
    // scan gives a nil Variant instead.
    return tt.get_token(0) == VT::TK_CONSTANT ? tt.get_token_constant() : Variant();
}

} // namespace

// -- Names and literals ---------------------------------------------------------------------------

TEST_F(VXScriptTokenizerTest, DisplayNamesKeepTheFileFormatNumbering) {
    EXPECT_STREQ(VT::get_token_name(VT::TK_EMPTY), "Empty");
    EXPECT_STREQ(VT::get_token_name(VT::TK_BUILT_IN_FUNC), "Built-In Func");
    EXPECT_STREQ(VT::get_token_name(VT::TK_GREATER_GREATER_EQUAL), "'>>='");
    // For these three codes the display name is not the word that scans to them: "remote", "slave"
    // and "puppet" give TK_REMOTE, TK_SLAVE and TK_PUPPET. Use get_token_literal to get the source
    // word.
    EXPECT_STREQ(VT::get_token_name(VT::TK_REMOTE), "rpc");
    EXPECT_STREQ(VT::get_token_name(VT::TK_SLAVE), "puppet");
    EXPECT_STREQ(VT::get_token_name(VT::TK_PUPPET), "slave");
    EXPECT_STREQ(VT::get_token_name(VT::TK_NEWLINE), "'\\n'");
    EXPECT_STREQ(VT::get_token_name(VT::TK_CURSOR), "Cursor");
    // Token codes are written as they are into token buffers, so adding or moving an enum value
    // changes what existing buffers mean. These three numbers fail when that happens.
    EXPECT_EQ(VT::TK_NEWLINE, 89);
    EXPECT_EQ(VT::TK_EOF, 96);
    EXPECT_EQ(VT::TK_MAX, 98);

    ReportCounter reports;
    // 98 equals TK_MAX, the first value without a name. The call reports it and still returns a
    // printable string.
    EXPECT_STREQ(VT::get_token_name(VT::TokenCode(98)), "<error>");
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Index p_token = 98 is out of bounds (TK_MAX = 98).");
}

TEST_F(VXScriptTokenizerTest, EveryKeywordScansToItsCodeAndBackToItsText) {
    struct Case {
        const char *word;
        VT::TokenCode code;
    } cases[] = {
        {"in", VT::TK_IN}, {"not", VT::TK_NOT}, {"or", VT::TK_OR}, {"and", VT::TK_AND},
        {"func", VT::TK_FUNC}, {"class", VT::TK_CLASS}, {"class_name", VT::TK_CLASS_NAME},
        {"extends", VT::TK_EXTENDS}, {"is", VT::TK_IS}, {"onready", VT::TK_ONREADY}, {"tool", VT::TK_TOOL},
        {"static", VT::TK_STATIC}, {"export", VT::TK_EXPORT}, {"setget", VT::TK_SETGET}, {"var", VT::TK_VAR},
        {"as", VT::TK_AS}, {"void", VT::TK_VOID}, {"preload", VT::TK_PRELOAD}, {"assert", VT::TK_ASSERT},
        {"yield", VT::TK_YIELD}, {"signal", VT::TK_SIGNAL}, {"breakpoint", VT::TK_BREAKPOINT},
        {"remote", VT::TK_REMOTE}, {"master", VT::TK_MASTER}, {"slave", VT::TK_SLAVE}, {"puppet", VT::TK_PUPPET},
        {"sync", VT::TK_SYNC}, {"remotesync", VT::TK_REMOTESYNC}, {"mastersync", VT::TK_MASTERSYNC},
        {"puppetsync", VT::TK_PUPPETSYNC}, {"const", VT::TK_CONST}, {"enum", VT::TK_ENUM}, {"if", VT::TK_IF},
        {"elif", VT::TK_ELIF}, {"else", VT::TK_ELSE}, {"for", VT::TK_FOR}, {"while", VT::TK_WHILE},
        {"break", VT::TK_BREAK}, {"continue", VT::TK_CONTINUE}, {"return", VT::TK_RETURN},
        {"match", VT::TK_MATCH}, {"pass", VT::TK_PASS}, {"self", VT::TK_SELF}, {"PI", VT::TK_PI},
        {"TAU", VT::TK_TAU}, {"_", VT::TK_UNDERSCORE}, {"INF", VT::TK_INF}, {"NAN", VT::TK_NAN},
    };
    // Makes a row lost from or added to the table show up, since the loop would pass without it.
    ASSERT_EQ(sizeof(cases) / sizeof(cases[0]), 48u);
    for (const Case &c : cases) {
        VXScriptTokenizerText tt;
        tt.set_source_text(c.word);
        EXPECT_EQ(tt.get_token(), c.code) << c.word;
        // These two have a second spelling, "&&" and "||", that scans to the same code, so the
        // code alone does not tell which word was written.
        if (c.code == VT::TK_AND || c.code == VT::TK_OR) {
            continue; // no one literal: checked below
        }
        EXPECT_EQ(String(tt.get_token_literal()), String(c.word)) << c.word;
    }
    // A lone "!" means the same as "not", but "!=" is taken as one token and not as "!" followed
    // by "=".
    EXPECT_EQ(codes("&& || ! !="), (std::vector<VT::TokenCode>{VT::TK_AND, VT::TK_OR, VT::TK_NOT, VT::TK_BANG_EQUAL,
                                                               VT::TK_EOF}));
}

TEST_F(VXScriptTokenizerTest, BuiltInTypesAndFunctionsAreNeverIdentifiers) {
    // Entry i here belongs to entry i of type_codes, and the loop bound of 26 is written out, so a
    // new type has to be added in all three places.
    const char *types[] = {"bool", "int", "float", "String", "Vector2", "Rect2", "Transform2D", "Vector3", "AABB",
                           "Plane", "Quat", "Basis", "Transform", "Color", "RID", "Object", "NodePath",
                           "Dictionary", "Array", "PoolByteArray", "PoolIntArray", "PoolRealArray",
                           "PoolStringArray", "PoolVector2Array", "PoolVector3Array", "PoolColorArray"};
    const Variant::Type type_codes[] = {Variant::BOOL, Variant::INT, Variant::REAL, Variant::STRING,
                                        Variant::VECTOR2, Variant::RECT2, Variant::TRANSFORM2D, Variant::VECTOR3,
                                        Variant::AABB, Variant::PLANE, Variant::QUAT, Variant::BASIS,
                                        Variant::TRANSFORM, Variant::COLOR, Variant::_RID, Variant::OBJECT,
                                        Variant::NODE_PATH, Variant::DICTIONARY, Variant::ARRAY,
                                        Variant::POOL_BYTE_ARRAY, Variant::POOL_INT_ARRAY, Variant::POOL_REAL_ARRAY,
                                        Variant::POOL_STRING_ARRAY, Variant::POOL_VECTOR2_ARRAY,
                                        Variant::POOL_VECTOR3_ARRAY, Variant::POOL_COLOR_ARRAY};
    for (int i = 0; i < 26; i++) {
        VXScriptTokenizerText tt;
        tt.set_source_text(types[i]);
        ASSERT_EQ(tt.get_token(), VT::TK_BUILT_IN_TYPE) << types[i];
        // The script name and the Variant type can differ: "float" stands for Variant::REAL, while
        // "real" is a plain identifier, as checked below.
        EXPECT_EQ(tt.get_token_type(), type_codes[i]) << types[i];
        EXPECT_EQ(String(tt.get_token_literal()), String(types[i]));
    }
    // Runs over the whole enum, so a new function is covered without an edit. Since each name must
    // scan back to its own index, two functions cannot share one.
    for (int i = 0; i < VXScriptFunctions::FUNC_MAX; i++) {
        const char *name = VXScriptFunctions::get_func_name(VXScriptFunctions::Function(i));
        VXScriptTokenizerText tt;
        tt.set_source_text(name);
        ASSERT_EQ(tt.get_token(), VT::TK_BUILT_IN_FUNC) << name;
        EXPECT_EQ(tt.get_token_built_in_func(), i) << name;
        EXPECT_EQ(String(tt.get_token_literal()), String(name));
    }
    // The loop takes its names from the table it checks, so it cannot notice names in the wrong
    // order. These three tie a name to a fixed enum value.
    EXPECT_STREQ(VXScriptFunctions::get_func_name(VXScriptFunctions::FUNC_SIN), "sin");
    EXPECT_STREQ(VXScriptFunctions::get_func_name(VXScriptFunctions::FUNC_RANGE), "range");
    EXPECT_STREQ(VXScriptFunctions::get_func_name(VXScriptFunctions::FUNC_DEEP_EQUAL), "deep_equal");
    // Case matters: these are plain names.
    for (const char *word : {"Float", "real", "Int", "Self", "PASS", "_x", "Print"}) {
        EXPECT_EQ(codes(word), (std::vector<VT::TokenCode>{VT::TK_IDENTIFIER, VT::TK_EOF})) << word;
    }
}

TEST_F(VXScriptTokenizerTest, LiteralOfOperatorsAndValuesFails) {
    struct Case {
        const char *text;
        // Words give back their own text, null, true and false included, whereas numbers, strings
        // and operators have no literal.
        const char *literal; // null: fails with the report
    } cases[] = {
        {"remote", "remote"}, {"slave", "slave"}, {"puppet", "puppet"}, {"_", "_"}, {"null", "null"},
        {"true", "true"}, {"false", "false"}, {"abc", "abc"}, {"12", nullptr}, {"'s'", nullptr},
        {"and", nullptr}, {"or", nullptr}, {"+", nullptr}, {"(", nullptr},
    };
    for (const Case &c : cases) {
        VXScriptTokenizerText tt;
        tt.set_source_text(c.text);
        // Created after the text is set, so that only reports from the get_token_literal call are
        // counted.
        ReportCounter reports;
        StringName literal = tt.get_token_literal();
        if (c.literal) {
            EXPECT_EQ(String(literal), String(c.literal)) << c.text;
            EXPECT_EQ(reports.count(), 0) << c.text;
        } else {
            // A failed call returns an empty name, which a caller can tell apart because no token
            // with a literal has empty text in these cases.
            EXPECT_EQ(String(literal), String()) << c.text;
            ASSERT_EQ(reports.count(), 1) << c.text;
            EXPECT_EQ(reports.error(0), "Method failed. Returning: StringName()") << c.text;
            EXPECT_EQ(reports.reports()[0].message, "Failed to get token literal.");
        }
    }
}

TEST_F(VXScriptTokenizerTest, WhichTokensMayStandAsNames) {
    struct Case {
        const char *text;
        // The expected answer when the second argument is true, the stricter rule. In these rows
        // whatever passes it also passes the looser one.
        bool variable_safe;
        // The expected answer when the second argument is false. It also lets through words like
        // "if", "self", "print" and "int", but still refuses "is", "as", "void" and numbers.
        bool unsafe;
    } cases[] = {
        {"puppet", true, true}, {"slave", false, false}, {"signal", true, true}, {"export", true, true},
        {"x", true, true}, {"if", false, true}, {"self", false, true}, {"PI", false, true},
        {"print", false, true}, {"int", false, true}, {"is", false, false}, {"as", false, false},
        {"void", false, false}, {"class_name", false, false}, {"breakpoint", false, false},
        {"null", true, true}, {"true", true, true}, {"1", false, false}, {"and", false, false},
    };
    for (const Case &c : cases) {
        VXScriptTokenizerText tt;
        tt.set_source_text(c.text);
        EXPECT_EQ(tt.can_token_be_name(0, true), c.variable_safe) << c.text;
        EXPECT_EQ(tt.can_token_be_name(0, false), c.unsafe) << c.text;
    }
}

// -- Positions and indentation --------------------------------------------------------------------

TEST_F(VXScriptTokenizerTest, EmptyTextAndTheRingAroundTheCurrentToken) {
    VXScriptTokenizerText tt;
    tt.set_source_text("");
    // Looking ahead past the end repeats TK_EOF at the same position, so a caller may peek up to
    // three tokens without checking for the end first.
    for (int offset = 0; offset <= 3; offset++) {
        EXPECT_EQ(tt.get_token(offset), VT::TK_EOF);
        EXPECT_EQ(tt.get_token_line(offset), 1);
        EXPECT_EQ(tt.get_token_column(offset), 1);
    }
    for (int offset = -3; offset <= -1; offset++) {
        EXPECT_EQ(tt.get_token(offset), VT::TK_EMPTY);
        EXPECT_EQ(tt.get_token_line(offset), 0);
        EXPECT_EQ(tt.get_token_column(offset), 0);
    }
    ReportCounter reports;
    // Offsets from -3 to 3 are allowed, so 4 and -4 are the first ones refused on either side. A
    // refused offset gives TK_ERROR, or -1 for a line, along with a report.
    EXPECT_EQ(tt.get_token(4), VT::TK_ERROR);
    EXPECT_EQ(tt.get_token(-4), VT::TK_ERROR);
    EXPECT_EQ(tt.get_token_line(4), -1);
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Condition \"p_offset >= MAX_LOOKAHEAD\" is true. Returned: TK_ERROR");
    EXPECT_EQ(reports.error(1), "Condition \"p_offset <= -MAX_LOOKAHEAD\" is true. Returned: TK_ERROR");
    // The text tokenizer only moves forward, so even a step of 0 is reported.
    tt.advance(0);
    EXPECT_EQ(reports.error(3), "Condition \"p_amount <= 0\" is true.");
}

TEST_F(VXScriptTokenizerTest, AccessorsCheckTheTokenKind) {
    VXScriptTokenizerText tt;
    tt.set_source_text("a 1");
    ReportCounter reports;
    // The current token is the identifier "a", so the next five accessors ask for a payload it
    // does not have. The sixth asks for the identifier of the constant at offset 1. Each falls
    // back to an empty or neutral value and adds one report.
    EXPECT_EQ(tt.get_token_constant().get_type(), Variant::NIL);
    EXPECT_EQ(tt.get_token_built_in_func(), VXScriptFunctions::FUNC_MAX);
    EXPECT_EQ(tt.get_token_type(), Variant::NIL);
    EXPECT_EQ(tt.get_token_line_indent(), 0);
    EXPECT_EQ(tt.get_token_error(), String());
    EXPECT_EQ(String(tt.get_token_identifier(1)), String());
    ASSERT_EQ(reports.count(), 6);
    EXPECT_EQ(reports.error(0), "Condition \"tk_rb[ofs].type != TK_CONSTANT\" is true. Returned: tk_rb[0].constant");
    EXPECT_EQ(reports.error(5), "Condition \"tk_rb[ofs].type != TK_IDENTIFIER\" is true. Returned: StringName()");
    // The failed calls changed nothing: both tokens still answer to the accessor of their own
    // kind.
    EXPECT_EQ(String(tt.get_token_identifier()), "a");
    EXPECT_EQ(tt.get_token_constant(1).operator int64_t(), 1);
}

TEST_F(VXScriptTokenizerTest, LinesColumnsAndIndentation) {
    VXScriptTokenizerText tt;
    tt.set_source_text("a\n\tb");
    EXPECT_EQ(tt.get_token(), VT::TK_IDENTIFIER);
    EXPECT_EQ(tt.get_token_line(), 1);
    EXPECT_EQ(tt.get_token_column(), 1);
    tt.advance();
    EXPECT_EQ(tt.get_token(), VT::TK_NEWLINE);
    EXPECT_EQ(tt.get_token_line(), 2);
    EXPECT_EQ(tt.get_token_column(), 1);
    EXPECT_EQ(tt.get_token_line_indent(), 1);
    EXPECT_EQ(tt.get_token_line_tab_indent(), 1);
    tt.advance();
    EXPECT_EQ(String(tt.get_token_identifier()), "b");
    EXPECT_EQ(tt.get_token_line(), 2);
    // A tab counts as one column, so "b" after a single tab is in column 2.
    EXPECT_EQ(tt.get_token_column(), 2);
    tt.advance();
    EXPECT_EQ(tt.get_token(), VT::TK_EOF);

    struct Case {
        const char *text;
        // Spaces and tabs each add one to the width, and tabs are also counted on their own: a tab
        // and a space give width 2 and tab count 1. A blank line gives 0 for both.
        int width;
        int tabs;
    } cases[] = {{"x\n    y", 4, 0}, {"x\n\t\ty", 2, 2}, {"x\n\t y", 2, 1}, {"x\n\n", 0, 0}};
    for (const Case &c : cases) {
        VXScriptTokenizerText t2;
        t2.set_source_text(c.text);
        // Steps over the "x", because indentation is recorded on the newline token.
        t2.advance();
        ASSERT_EQ(t2.get_token(), VT::TK_NEWLINE) << c.text;
        EXPECT_EQ(t2.get_token_line_indent(), c.width) << c.text;
        EXPECT_EQ(t2.get_token_line_tab_indent(), c.tabs) << c.text;
    }
    // The order matters: a tab followed by a space is accepted above, a space followed by a tab is
    // an error.
    EXPECT_EQ(scan_error("x\n \ty"), "Spaces used before tabs on a line");
    // Blank lines give a newline each.
    EXPECT_EQ(codes("a\n\n\nb"), (std::vector<VT::TokenCode>{VT::TK_IDENTIFIER, VT::TK_NEWLINE, VT::TK_NEWLINE,
                                                             VT::TK_NEWLINE, VT::TK_IDENTIFIER, VT::TK_EOF}));
}

TEST_F(VXScriptTokenizerTest, LineContinuationAndComments) {
    std::vector<Tok> toks = scan_all("x = 1 \\\n  + 2");
    // The six are x, =, 1, +, 2 and TK_EOF. The continued line break gives no newline token, so
    // the expression stays one statement.
    ASSERT_EQ(toks.size(), 6u);
    EXPECT_EQ(toks[2].code, VT::TK_CONSTANT);
    EXPECT_EQ(toks[3].code, VT::TK_PLUS);
    // The line count still goes up across the continuation, and the two leading spaces put "+" in
    // column 3.
    EXPECT_EQ(toks[3].line, 2);
    EXPECT_EQ(toks[3].column, 3);
    // Nothing may stand between the backslash and the line break, not even a space. A carriage
    // return is allowed only if the line feed follows it.
    EXPECT_EQ(scan_error("x \\ \n"), "Expected newline after '\\'.");
    EXPECT_EQ(scan_error("x \\\r\ny"), "");
    // A backslash (or backslash and carriage return) at the very end continues nothing.
    EXPECT_EQ(scan_error("x \\"), "Expected newline after '\\'.");
    EXPECT_EQ(scan_error("x \\\r"), "Expected newline after '\\'.");

    // The comment disappears but its line break does not, so a line with only a comment still
    // gives a newline token. At the end of the text there is no break and only TK_EOF is left.
    EXPECT_EQ(codes("# only a comment\n"), (std::vector<VT::TokenCode>{VT::TK_NEWLINE, VT::TK_EOF}));
    EXPECT_EQ(codes("# only a comment"), (std::vector<VT::TokenCode>{VT::TK_EOF}));
    EXPECT_EQ(codes("a # c \xef\xbf\xbf\nb"), (std::vector<VT::TokenCode>{VT::TK_IDENTIFIER, VT::TK_NEWLINE,
                                                                          VT::TK_IDENTIFIER, VT::TK_EOF}));
}

TEST_F(VXScriptTokenizerTest, OperatorsTakeTheLongestMatch) {
    // A longer operator has to be tried before its own prefix: "<<=" would otherwise split into
    // "<<" and "=", and "->" into "-" and ">".
    EXPECT_EQ(codes("<<= >>= << >> <= >= < > == = != -> -= - += *= /= %= ^= &= |= & | ^ ~"),
              (std::vector<VT::TokenCode>{
                  VT::TK_LESS_LESS_EQUAL, VT::TK_GREATER_GREATER_EQUAL, VT::TK_LESS_LESS, VT::TK_GREATER_GREATER,
                  VT::TK_LESS_EQUAL, VT::TK_GREATER_EQUAL, VT::TK_LESS, VT::TK_GREATER, VT::TK_EQUAL_EQUAL,
                  VT::TK_EQUAL, VT::TK_BANG_EQUAL, VT::TK_ARROW, VT::TK_MINUS_EQUAL, VT::TK_MINUS,
                  VT::TK_PLUS_EQUAL, VT::TK_STAR_EQUAL, VT::TK_SLASH_EQUAL, VT::TK_PERCENT_EQUAL,
                  VT::TK_CARET_EQUAL, VT::TK_AMPERSAND_EQUAL, VT::TK_PIPE_EQUAL, VT::TK_AMPERSAND, VT::TK_PIPE,
                  VT::TK_CARET, VT::TK_TILDE, VT::TK_EOF}));
    // There is no "**" or "//" operator; each scans as two separate tokens.
    EXPECT_EQ(codes("()[]{},;:?$.**//"),
              (std::vector<VT::TokenCode>{VT::TK_LEFT_PAREN, VT::TK_RIGHT_PAREN, VT::TK_LEFT_BRACKET,
                                          VT::TK_RIGHT_BRACKET, VT::TK_LEFT_BRACE, VT::TK_RIGHT_BRACE, VT::TK_COMMA,
                                          VT::TK_SEMICOLON, VT::TK_COLON, VT::TK_QUESTION, VT::TK_DOLLAR, VT::TK_DOT,
                                          VT::TK_STAR, VT::TK_STAR, VT::TK_SLASH, VT::TK_SLASH, VT::TK_EOF}));
    std::vector<Tok> toks = scan_all("a<<=b");
    // An operator records the column where it starts, 2 here. Its three characters take columns 2
    // to 4, which puts "b" in column 5.
    EXPECT_EQ(toks[1].column, 2);
    EXPECT_EQ(toks[2].column, 5);
}

// -- Literals -------------------------------------------------------------------------------------

TEST_F(VXScriptTokenizerTest, NumberLiterals) {
    struct Case {
        const char *text;
        // Carries the expected type as well as the number: 1e3 has to be a real even though its
        // value is whole.
        Variant value;
    } cases[] = {
        {"0x1F", int64_t(31)},      {"0x1f", int64_t(31)},        {"0b101", int64_t(5)},
        {"1_000_000", int64_t(1000000)}, {".5", 0.5},              {"1e3", 1000.0},
        {"1e-3", 0.001},            {"1.5e+2", 150.0},            {"2e3-1", 2000.0},
        {"9223372036854775807", int64_t(9223372036854775807LL)}, {"0xFFFFFFFFFF", int64_t(0xFFFFFFFFFFLL)},
        {"42", int64_t(42)},        {"3.25", 3.25},
    };
    for (const Case &c : cases) {
        Variant v = scan_constant(c.text);
        // Checked apart from the value, so that an integer and a real of the same size are not
        // taken for each other.
        EXPECT_EQ(v.get_type(), c.value.get_type()) << c.text;
        EXPECT_TRUE(v == c.value) << c.text << " gave " << String(v).utf8().get_data();
    }

    struct ErrorCase {
        const char *text;
        // There are two forms. When the text ends before a digit that is still needed, as in "0x"
        // or "2e-", the message quotes the whole number. When a character cannot stand where it
        // is, as in "1x" or a second ".", the message names that character.
        const char *message;
    } errors[] = {
        {"0x", "Invalid numeric constant: 0x"},
        {"1.", "Invalid numeric constant: 1."},
        {"1e", "Invalid numeric constant: 1e"},
        {"2e-", "Invalid numeric constant: 2e-"},
        {"1.2.3", "Invalid numeric constant at '.'"},
        {"0b1.0", "Invalid binary constant at '.'"},
        {"0x1.0", "Invalid hexadecimal constant at '.'"},
        {"1e5e", "Invalid numeric constant at 'e'"},
        {"1x", "Invalid numeric constant at 'x'"},
        {"00x1", "Invalid numeric constant at 'x'"},
        {"1b", "Invalid numeric constant at 'b'"},
        {"1e--3", "Invalid numeric constant at '-'"},
        {"1e+-3", "Invalid numeric constant at '-'"},
    };
    for (const ErrorCase &e : errors) {
        EXPECT_EQ(scan_error(e.text), e.message) << e.text;
    }

    // A letter with no meaning in a number simply ends it, so "12abc" is 12 followed by the name
    // abc. The exponent mark is only the lower-case e, so "1E5" is 1 followed by the name E5.
    EXPECT_EQ(codes("12abc"), (std::vector<VT::TokenCode>{VT::TK_CONSTANT, VT::TK_IDENTIFIER, VT::TK_EOF}));
    EXPECT_EQ(codes("1E5"), (std::vector<VT::TokenCode>{VT::TK_CONSTANT, VT::TK_IDENTIFIER, VT::TK_EOF}));
    // The token of a number records the column just past it.
    std::vector<Tok> toks = scan_all("    42 x");
    // The digits are in columns 5 and 6, so the number records 7, unlike an operator or a name,
    // which records its first character. The "x" after the space is in column 8.
    EXPECT_EQ(toks[0].column, 7);
    EXPECT_EQ(toks[1].column, 8);
}

TEST_F(VXScriptTokenizerTest, StringLiterals) {
    struct Case {
        // C++ removes one level of escapes first, so \\n in this table reaches the tokenizer as a
        // backslash and an n, while \n reaches it as a real line break.
        const char *text;
        const wchar_t *value;
    } cases[] = {
        {"'say \\\"hi\\\"'", L"say \"hi\""},
        {"\"it's\"", L"it's"},
        {"\"\"", L""},
        {"\"\"\"a\n\"b\"\n\"\"\"", L"a\n\"b\"\n"},
        {"'\\u00e9'", L"\u00e9"},
        {"'\\a\\b\\f\\n\\r\\t\\v\\'\\\"\\\\\\/'", L"\a\b\f\n\r\t\v'\"\\/"},
    };
    for (const Case &c : cases) {
        Variant v = scan_constant(String::utf8(c.text));
        // An empty pair of quotes also has to give a string constant, not a nil value.
        EXPECT_EQ(v.get_type(), Variant::STRING) << c.text;
        EXPECT_EQ(String(v), String(c.value)) << c.text;
    }

    struct ErrorCase {
        const char *text;
        // A text that ends in the middle of an escape counts as an unterminated string, not as a
        // malformed escape. A line break inside single quotes has a message of its own, while
        // triple double quotes allow it.
        const char *message;
    } errors[] = {
        {"'\\u00g0'", "Malformed hex constant in string"},
        {"'\\q'", "Invalid escape sequence"},
        {"'a\nb'", "Unexpected EOL at String."},
        {"\"open", "Unterminated String"},
        {"'\\u00", "Unterminated String"},
        {"'\\", "Unterminated String"},
        {"@x", "Unexpected '@'"},
        {"@", "Unexpected '@'"},
        {"`", "Unknown character"},
        {"\xc3\xa9", "Unknown character"},
    };
    for (const ErrorCase &e : errors) {
        EXPECT_EQ(scan_error(String::utf8(e.text)), e.message) << e.text;
    }

    // The @ in front turns the quoted text into a NodePath constant instead of a string; an @
    // without a quote after it is an error.
    Variant path = scan_constant("@\"a/b:c\"");
    ASSERT_EQ(path.get_type(), Variant::NODE_PATH);
    EXPECT_EQ(String(path.operator NodePath()), "a/b:c");

    // An empty string at column 5 records its closing quote; the next token starts after it.
    std::vector<Tok> toks = scan_all("    \"\" x");
    // The opening quote is in column 5 and the closing one in 6. After the space in column 7, "x"
    // is in column 8.
    EXPECT_EQ(toks[0].column, 6);
    EXPECT_EQ(toks[1].column, 8);
    toks = scan_all("a \"\"\"x\nyz\"\"\" b");
    EXPECT_EQ(toks[1].line, 2);
    EXPECT_EQ(toks[1].column, 5);
    EXPECT_EQ(toks[2].line, 2);
    EXPECT_EQ(toks[2].column, 7);
}

TEST_F(VXScriptTokenizerTest, ErrorsRepeatAndTheCursorEndsWordsAndStrings) {
    VXScriptTokenizerText tt;
    tt.set_source_text("a ` b");
    tt.advance();
    EXPECT_EQ(tt.get_token(), VT::TK_ERROR);
    // Unlike a number, an error on an unknown character points at the character itself: "a" is in
    // column 1, the space in 2 and the backquote in 3.
    EXPECT_EQ(tt.get_token_column(), 3);
    // Six steps go further than the three tokens of lookahead, so later scans are checked too. The
    // "b" after the bad character is never reached.
    for (int i = 0; i < 6; i++) {
        tt.advance();
        EXPECT_EQ(tt.get_token(), VT::TK_ERROR);
        EXPECT_EQ(tt.get_token_error(), "Unknown character");
    }

    // Character U+FFFF in the text marks the cursor and gives a TK_CURSOR token where it stands.
    String cursor;
    cursor += CharType(0xFFFF);
    // The mark ends the word before it, so "ab" and "c" become two identifiers with the cursor
    // between them, not one name "abc".
    EXPECT_EQ(codes("ab" + cursor + "c"),
              (std::vector<VT::TokenCode>{VT::TK_IDENTIFIER, VT::TK_CURSOR, VT::TK_IDENTIFIER, VT::TK_EOF}));
    EXPECT_EQ(codes("12" + cursor), (std::vector<VT::TokenCode>{VT::TK_CONSTANT, VT::TK_CURSOR, VT::TK_EOF}));
    VXScriptTokenizerText ts;
    // Inside a string the mark closes it early: the constant holds only "ab", the next token is
    // the cursor, and no error about an unterminated string appears.
    ts.set_source_text("'ab" + cursor + "cd'");
    EXPECT_EQ(String(ts.get_token_constant()), "ab");
    EXPECT_EQ(ts.get_token(1), VT::TK_CURSOR);
}
