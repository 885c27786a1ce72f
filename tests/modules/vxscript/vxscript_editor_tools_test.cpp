// What editors and checkers ask of VXScript about its text: words, delimiters, constants,
// templates, stubs, validation with the function list, locating functions, re-indenting, and the
// call stack as another thread sees it.

#include "tests/modules/vxscript/vxscript_test_fixture.h"

#include <cmath>
#include <thread>

namespace {

std::string str(const String &p_string) {
    return p_string.utf8().get_data();
}

// Keeps the order of the list, so the comparisons below check the order of the entries as well as
// their text.
std::vector<std::string> strs(const List<String> &p_list) {
    std::vector<std::string> out;
    for (const List<String>::Element *E = p_list.front(); E; E = E->next()) {
        out.push_back(str(E->get()));
    }
    return out;
}

class VXScriptToolsTest : public VXScriptRuntimeTest {
protected:
    // Asks for the singleton at each use, so no test holds a pointer to a language from another
    // test.
    VXScriptLanguage *lang() { return VXScriptLanguage::get_singleton(); }
};

} // namespace

// Checks the fixed answers about the language's text. The words that must be refused include near
// misses, which shows that case, blanks and length count.
TEST_F(VXScriptToolsTest, WordsDelimitersConstantsAndTypeName) {
    for (const char *word : {"break", "continue", "elif", "else", "if", "for", "match", "pass", "return", "while"}) {
        EXPECT_TRUE(lang()->is_flow_control_word(word)) << word;
    }
    // Holds the empty string, keywords that do not count as flow control, a different case, a
    // trailing blank and a longer word with a keyword at its start.
    for (const char *word : {"", "func", "yield", "Else", "if ", "returns", "in"}) {
        EXPECT_FALSE(lang()->is_flow_control_word(word)) << word;
    }

    List<String> comments;
    lang()->comment_delimiters(&comments);
    EXPECT_EQ(strs(comments), (std::vector<std::string>{"#"}));
    List<String> strings;
    // An entry put in beforehand shows that the call appends and does not clear the caller's list.
    strings.push_back("kept");
    lang()->string_delimiters(&strings);
    // Each entry is an opening and a closing delimiter with a blank between them, and the triple
    // quote is listed ahead of the single one.
    EXPECT_EQ(strs(strings), (std::vector<std::string>{"kept", "\"\"\" \"\"\"", "\" \"", "' '"}));

    List<Pair<String, Variant>> constants;
    lang()->public_constants(&constants);
    // Fatal, because the constants are read by index further down.
    ASSERT_EQ(constants.size(), 4);
    std::vector<std::string> names;
    for (const List<Pair<String, Variant>>::Element *E = constants.front(); E; E = E->next()) {
        names.push_back(str(E->get().first));
        EXPECT_EQ(E->get().second.get_type(), Variant::REAL) << names.back();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"PI", "TAU", "INF", "NAN"}));
    EXPECT_EQ(double(constants[0].second), 3.141592653589793);
    EXPECT_EQ(double(constants[1].second), 6.283185307179586);
    // isinf accepts both infinities, so the sign is checked separately.
    EXPECT_TRUE(std::isinf(double(constants[2].second)) && double(constants[2].second) > 0);
    // NaN is unequal to itself, so an equality check like those for PI and TAU would fail here.
    EXPECT_TRUE(std::isnan(double(constants[3].second)));

    EXPECT_TRUE(lang()->handles_class_type_name("VXScript"));
    for (const char *type : {"", "Script", "vxscript", "VXScript "}) {
        EXPECT_FALSE(lang()->handles_class_type_name(type)) << type;
    }
}

// Type markers are replaced by nothing, %BASE% by the base class and each %TS% by one level of
// indentation, here a tab. "x%FLOAT_TYPE%" becomes "x", and "%TS%%TS%pass" becomes two tabs and
// "pass".
TEST_F(VXScriptToolsTest, TemplatesDropTypeHintsAndUseTheBaseAndTheIndentation) {
    const String filled = lang()->fill_template("extends %BASE%\nvar a%INT_TYPE% = 1%INT_TYPE%\nfunc f(x%FLOAT_TYPE%, "
                                                "s%STRING_TYPE%)%VOID_RETURN%:\n%TS%%TS%pass",
                                                "Node2D");
    EXPECT_EQ(str(filled), "extends Node2D\nvar a = 1\nfunc f(x, s):\n\t\tpass");

    Ref<Script> script = lang()->script_template("Unused", "Node");
    // The conversion leaves the reference empty if the script is of another class, so the check
    // below also proves the type.
    Ref<VXScript> vx(script);
    ASSERT_TRUE(vx.is_valid());
    EXPECT_EQ(str(vx->get_source_code()),
              "extends Node\n\n\n"
              "# Declare member variables here. Examples:\n"
              "# var a = 2\n"
              "# var b = \"text\"\n\n\n"
              "# Called when the node enters the scene tree for the first time.\n"
              "func _ready():\n"
              "\tpass # Replace with function body.\n\n\n"
              "# Called every frame. 'delta' is the elapsed time since the previous frame.\n"
              "#func _process(delta):\n"
              "#\tpass\n");
    EXPECT_FALSE(vx->can_instance()); // made, not compiled

    // The template compiles once reloaded: what an editor does next.
    vx = lang()->script_template("Unused", "Reference");
    EXPECT_EQ(vx->reload(), OK);

    // A script's own text filled in place.
    Ref<Script> own = lang()->new_script();
    own->set_source_code("extends %BASE%\nfunc f()%VOID_RETURN%:\n%TS%pass\n");
    // Rewrites the source of the script it is given, so the result is read back from the same
    // object.
    lang()->apply_template("Unused", "Reference", own);
    EXPECT_EQ(str(own->get_source_code()), "extends Reference\nfunc f():\n\tpass\n");

    Ref<VXScript> empty(lang()->new_script());
    ASSERT_TRUE(empty.is_valid());
    EXPECT_TRUE(empty->get_source_code().empty());
    EXPECT_FALSE(empty->can_instance());
    // Each call has to make a new script. The first is still held while the second is made, so
    // their addresses can be compared.
    EXPECT_NE(empty.ptr(), lang()->new_script().ptr());
}

// An argument is cut at its first colon: "damage:int" gives "damage" and "a:b:c" gives "a".
// Arguments with no name left, ":int" and "", keep their place and their comma, hence "func f(a, ,
// ):".
TEST_F(VXScriptToolsTest, FunctionStubsKeepArgumentNamesOnly) {
    struct Case {
        const char *name;
        std::vector<const char *> args;
        const char *header;
    } cases[] = {
        {"hit", {"damage:int", "source"}, "func hit(damage, source):"},
        {"_ready", {}, "func _ready():"},
        {"f", {"a:b:c", ":int", ""}, "func f(a, , ):"},
    };
    for (const Case &c : cases) {
        PoolStringArray args;
        for (const char *arg : c.args) {
            args.push_back(arg);
        }
        // The first argument has no effect on the text, whatever is passed there.
        EXPECT_EQ(str(lang()->function_stub("Ignored", c.name, args)),
                  std::string(c.header) + "\n\tpass # Replace with function body.\n")
            << c.name;
    }
}

TEST_F(VXScriptToolsTest, ValidateListsFunctionsByLineWithInnerClassesQualified) {
    // Lines:            1
    const char *source = R"(extends Reference
var speed = 2

func _ready():
    pass

class Enemy:
    var hp = 3
    func hit():
        pass
    static func make():
        return 1
    class Deep:
        func hidden():
            pass

static func build():
    return 2

func _process(delta):
    pass
)";
    // Values that no valid answer could contain. They must still be there afterwards, because a
    // successful check leaves the position and the error text as they were.
    int line = -7, column = -7;
    String error = "untouched";
    List<String> functions;
    functions.push_back("kept");
    // The list already holds an entry, which has to stay in front of the functions found.
    ASSERT_TRUE(lang()->validate(String::utf8(source), line, column, error, "res://actors/enemy.vx", &functions));
    EXPECT_EQ(strs(functions), (std::vector<std::string>{"kept", "_ready:4", "Enemy.hit:9", "Enemy.make:11", "build:17",
                                                         "_process:20"}));
    EXPECT_EQ(line, -7);
    EXPECT_EQ(str(error), "untouched");
    EXPECT_TRUE(printed.empty());

    // No list asked for: the answer alone.
    EXPECT_TRUE(lang()->validate("extends Reference\nfunc f():\n\tpass\n", line, column, error));
}

TEST_F(VXScriptToolsTest, ValidateReturnsTheParseErrorAndLeavesTheListAlone) {
    struct Case {
        const char *source;
        int line;
        int column;
        const char *error;
    } cases[] = {
        {"extends Node\nfunc f(:\n\tpass\n", 2, 8, "Expected an identifier for an argument."},
        {"extends Node\nfunc f():\n\tvar x = \n", 4, 1, "Error parsing expression, misplaced: '\\n'"},
        {"extends Node\nfunc f():\n\treturn \"open\n", 3, 9, "Parse error: Unexpected EOL at String."},
        {"extends Node\nfunc g():\n\tpass\nfunc g():\n\tpass\n", 4, 7,
         "The function \"g\" already exists in this class (at line 2)."},
    };
    for (const Case &c : cases) {
        // Positions are counted from 1, so zeros left in place would not pass for an answer.
        int line = 0, column = 0;
        String error;
        List<String> functions;
        EXPECT_FALSE(lang()->validate(c.source, line, column, error, "res://bad.vx", &functions)) << c.source;
        EXPECT_EQ(line, c.line) << c.source;
        EXPECT_EQ(column, c.column) << c.source;
        EXPECT_EQ(str(error), c.error) << c.source;
        // In the last case the first g is complete before the second one fails, and still no
        // function is handed out.
        EXPECT_TRUE(functions.empty()) << c.source;
    }
    EXPECT_TRUE(printed.empty()); // errors come back through the out values only
}

// Lines are counted from 1, and -1 means not found. The search goes through the text from the top
// and ends at the first match, so bad text hides the functions after it but not those before it.
TEST_F(VXScriptToolsTest, LocateFunctionFindsUnindentedDefinitionsOnly) {
    const char *source = "extends Node\n"     // 1
                         "func first():\n"    // 2
                         "\tpass\n"           // 3
                         "class Inner:\n"     // 4
                         "\tfunc nested():\n" // 5
                         "\t\tpass\n"         // 6
                         "func twice():\n"    // 7
                         "\tpass\n"           // 8
                         "func twice():\n"    // 9
                         "\tpass\n";          // 10
    struct Case {
        const char *code;
        const char *name;
        int line;
    } cases[] = {
        {source, "first", 2},
        {source, "twice", 7},   // the first one wins
        {source, "nested", -1}, // inside a class
        {source, "Inner", -1},
        {source, "missing", -1},
        {"", "first", -1},
        {"var s = \"open\nfunc first():\n\tpass\n", "first", -1}, // the scan fails before it
        {"func first():\n\tvar s = \"open\n", "first", 1},        // found before the bad text
    };
    for (const Case &c : cases) {
        // The call takes the name first and the code second, the other way round from the order in
        // Case.
        EXPECT_EQ(lang()->locate_function(c.name, c.code), c.line) << c.name << " in " << c.code;
    }
}

// Lines are counted from 0 and the end of the range is included. Rewritten lines get one tab per
// open block and lose their blanks at the end. Empty lines and comment lines stay as they are and
// do not affect the blocks: if "  # note" counted with its width of 2, the line c() after it would
// end up at two tabs instead of one.
TEST_F(VXScriptToolsTest, ReindentRewritesTheRangeFromTheBlockWidths) {
    const char *spaced = "func f():\n"   // 0
                         "    if a:\n"   // 1
                         "        b()\n" // 2
                         "\n"            // 3
                         "  # note  \n"  // 4
                         "    c()  \n"   // 5
                         "func g():\n"   // 6
                         "  pass";       // 7
    // For the dedent case the widths are 0, 4, 8, 6 and 4. The 6 closes the block of 8 but is
    // still deeper than 4, so it opens a level of its own and gets two tabs; the final 4 closes it
    // and gets one. In the last case a tab and a blank make a width of 2, equal to two blanks.
    struct Case {
        const char *code;
        int from;
        int to;
        const char *expected;
    } cases[] = {
        {spaced, 0, 7, "func f():\n\tif a:\n\t\tb()\n\n  # note  \n\tc()\nfunc g():\n\tpass"},
        // Lines before the range still open blocks; those after it are left alone.
        {spaced, 2, 5, "func f():\n    if a:\n\t\tb()\n\n  # note  \n\tc()\nfunc g():\n  pass"},
        // Ranges partly or wholly outside the text, or reversed.
        {spaced, -5, 1, "func f():\n\tif a:\n        b()\n\n  # note  \n    c()  \nfunc g():\n  pass"},
        {spaced, 7, 100, "func f():\n    if a:\n        b()\n\n  # note  \n    c()  \nfunc g():\n\tpass"},
        {spaced, 5, 2, spaced},
        {spaced, 100, 200, spaced},
        {"", 0, 10, ""},
        {"\n\n", 0, 10, "\n\n"},
        // A dedent between two widths keeps the inner level open as a new width.
        {"a\n    b\n        c\n      d\n    e", 0, 4, "a\n\tb\n\t\tc\n\t\td\n\te"},
        // Tabs and blanks count alike.
        {"a\n\t b\n  c", 0, 2, "a\n\tb\n\tc"},
    };
    for (const Case &c : cases) {
        // The text is changed in place, so each case starts from its own copy; several of them
        // share the same source.
        String code = String::utf8(c.code);
        lang()->reindent_code(code, c.from, c.to);
        EXPECT_EQ(str(code), c.expected) << c.from << ".." << c.to << " of " << c.code;
    }
}

// The carriage return belongs to the line ending and must survive although blanks at the end of a
// line are removed. A line holding nothing else counts as empty.
TEST_F(VXScriptToolsTest, ReindentKeepsTheLineEndingsOfWindowsText) {
    String code = "func f():\r\n    pass\r\n\r\n";
    lang()->reindent_code(code, 0, 3);
    EXPECT_EQ(str(code), "func f():\r\n\tpass\r\n\r\n");
}

namespace {

// The least debugger that makes the language record call levels; it looks at the stack from
// another thread at each stop.
class ThreadPeekDebugger : public ScriptDebugger {
public:
    int stops = 0;
    // -1 marks a count that was not taken, so the 0 expected of the worker cannot be a leftover.
    int main_levels = -1;
    int worker_levels = -1;

    void debug(ScriptLanguage *p_lang, bool, bool) override {
        stops++;
        main_levels = p_lang->debug_get_current_stack_info().size();
        // The main thread waits in join() while the worker asks, so its two script calls are still
        // on the stack at that moment. Joining before the return also keeps the captured
        // references valid and the stored count ready to read.
        std::thread worker([&] { worker_levels = p_lang->debug_get_current_stack_info().size(); });
        worker.join();
    }
    void send_custom_message(const String &, const Array &) override {}
    void send_error_report(const String &, const String &, int, const String &, const String &, ErrorHandlerType,
                           const Vector<StackFrameInfo> &) override {}
    bool is_profiler_active() const override { return false; }
    void add_profiler_frame_data(const StringName &, const Array &) override {}
    void begin_profiling() override {}
    void end_profiling() override {}
    void set_profiler_frame_times(float, float, float, float) override {}
};

class VXScriptToolsStackTest : public VXScriptRuntimeTest {
protected:
    ThreadPeekDebugger *debugger = nullptr;

    void SetUp() override {
        debugger = new ThreadPeekDebugger; // before the language, as start-up does under "-d"
        VXScriptRuntimeTest::SetUp();
    }
    void TearDown() override {
        // The debugger must outlast the base fixture, which is why it is deleted after the base
        // has been taken down.
        VXScriptRuntimeTest::TearDown();
        delete debugger;
    }
};

} // namespace

TEST_F(VXScriptToolsStackTest, AnotherThreadSeesNoLevelsWhileTheMainThreadRunsScripts) {
    Ref<VXScript> script = compile("static func inner():\n\treturn 1\nstatic func run():\n\treturn inner()\n");
    ASSERT_TRUE(script.is_valid());
    debugger->add_breakpoint(2, "res://test.vx");
    // Static functions need no instance. The result of 1 shows that the script finished normally
    // after the stop.
    EXPECT_EQ(int64_t(run_static(script)), 1);
    ASSERT_EQ(debugger->stops, 1);
    EXPECT_EQ(debugger->main_levels, 2);
    EXPECT_EQ(debugger->worker_levels, 0);
}
