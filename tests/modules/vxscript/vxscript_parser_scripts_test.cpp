// The script parser with other scripts on disk: bases by path, global class and autoload, types of
// scripts and their members, constants taken from scripts and globals, and preloads of scripts.
#include "modules/vxscript/vxscript_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "core/io/dir_access.h"
#include "core/io/file_access.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "tests/drivers/unix/unix_file_layer.h"
#include "tests/modules/vxscript/vxscript_test_fixture.h"
#include "tests/test_utils/report_counter.h"

namespace {

typedef VXScriptParser P;

std::string str(const String &p_text) {
    return p_text.utf8().get_data();
}

// A real res:// folder, the VXScript loader, and the global classes and autoloads a test declares
// (all forgotten afterwards).
class VXScriptParserScriptsTest : public VXScriptRuntimeTest {
    // Full setting keys, "autoload/" included, so TearDown can clear them as they stand.
    List<String> autoloads;

protected:
    // Must stay declared before folder, whose initializer reads tree.root. Members are destroyed
    // in reverse order, so the folder also goes before the tree it points at.
    TempTree tree;
    HostResourceFolder folder{tree.root};

    void SetUp() override {
        VXScriptRuntimeTest::SetUp();
        // A fatal failure here ends SetUp, and gtest then skips the test body but still runs
        // TearDown.
        ASSERT_FALSE(tree.root.empty());
        // The registry is static, so classes another test registered would otherwise resolve as
        // names in this one.
        ScriptRegistry::clear_global_classes();
    }

    void TearDown() override {
        ScriptRegistry::clear_global_classes();
        // ProjectSettings is a singleton that outlives the test; a key left behind would let a
        // later test resolve the autoload name.
        for (const List<String>::Element *E = autoloads.front(); E; E = E->next()) {
            ProjectSettings::get_singleton()->clear(E->get());
        }
        VXScriptRuntimeTest::TearDown();
    }

    void write(const char *p_path, const char *p_source) { tree.write(p_path, p_source); }
    // p_base is whatever the test states and need not match the extends line of the file at
    // p_path; some tests make the two differ on purpose.
    void global_class(const char *p_name, const char *p_base, const char *p_path) {
        ScriptRegistry::add_global_class(p_name, p_base, "VXScript", p_path);
    }
    void autoload(const char *p_name, const char *p_value) {
        const String key = "autoload/" + String(p_name);
        ProjectSettings::get_singleton()->set_setting(key, p_value);
        autoloads.push_back(key);
    }

    // Parses p_source as res://test.vx; the error text, empty when it passes.
    std::string parse(P &r_parser, const char *p_source, const char *p_base_path = "res://") {
        // The count is not read: a parse is judged by its error code, text and line alone.
        ReportCounter reports;
        const Error err = r_parser.parse(String::utf8(p_source), p_base_path, false, "res://test.vx");
        if (err == OK) {
            return "";
        }
        // Text and line are joined so that one comparison checks both: a bad base on the third
        // line ends in " @3".
        return str(r_parser.get_error()) + " @" + std::to_string(r_parser.get_error_line());
    }
    // For tests that need just the error text. The parser is local, so a test that looks into the
    // parse tree passes its own to the overload above.
    std::string parse(const char *p_source, const char *p_base_path = "res://") {
        P parser;
        return parse(parser, p_source, p_base_path);
    }
    // A type without a script gives an empty path, so a wrong type shows up as a failed
    // comparison, not a null dereference.
    static String script_path(const P::DataType &p_type) {
        return p_type.script_type.is_valid() ? p_type.script_type->get_path() : String();
    }
};

// The error is compared whole with what parse() returns, so it includes the " @line" ending.
struct Case {
    const char *source;
    const char *error; // "" when the script passes
};

} // namespace

TEST_F(VXScriptParserScriptsTest, BasesByPathFollowTheirInnerClasses) {
    // The file extends Reference while Deep, two classes down, extends Resource, so the engine
    // type found tells whether the lookup reached Deep or stopped at the file. The second base.vx,
    // under a/, also differs in its engine base from this one.
    write("base.vx", "extends Reference\nconst TOP = 1\nclass Inner:\n\tclass Deep extends Resource:\n\t\tpass\n");
    write("a/base.vx", "extends Resource\n");
    write("broken.vx", "extends Reference\nfunc f(:\n");

    P parser;
    ASSERT_EQ(parse(parser, "extends \"base.vx\"", "res://a"), "");
    // This refers into the parser's tree, so it is checked before the same parser is used again
    // below.
    const P::DataType &local = parser.get_parse_tree()->base_type;
    EXPECT_EQ(local.kind, P::DataType::VXSCRIPT);
    EXPECT_EQ(str(script_path(local)), "res://a/base.vx");
    EXPECT_EQ(str(local.native_type), "Resource");

    ASSERT_EQ(parse(parser, "extends \"../base.vx\"", "res://a"), "");
    EXPECT_EQ(str(script_path(parser.get_parse_tree()->base_type)), "res://base.vx");

    // The path is absolute, so an empty base path does no harm.
    ASSERT_EQ(parse(parser, "extends \"res://base.vx\".Inner.Deep", ""), "");
    const P::DataType &deep = parser.get_parse_tree()->base_type;
    EXPECT_EQ(deep.kind, P::DataType::VXSCRIPT);
    EXPECT_EQ(str(deep.native_type), "Resource");
    EXPECT_EQ(str(deep.to_string()), "Deep");

    const Case cases[] = {
        {"extends \"res://base.vx\".Inner.Missing", "Couldn't find the subclass: Missing @1"},
        {"extends \"res://broken.vx\"", "Script isn't fully loaded (cyclic preload?): res://broken.vx @1"},
        {"extends \"res://none.vx\"", "Couldn't load the base class: res://none.vx @1"},
        {"\n\nclass I extends \"res://none.vx\":\n\tpass", "Couldn't load the base class: res://none.vx @3"},
    };
    // Each case gets a fresh parser, so no tree or error carries over from the one before.
    for (const Case &c : cases) {
        EXPECT_EQ(parse(c.source), c.error) << c.source;
    }
}

TEST_F(VXScriptParserScriptsTest, BasesByGlobalClassAutoloadAndConstant) {
    write("glob.vx", "extends Reference\nclass Inner extends Resource:\n\tpass\n");
    write("broken.vx", "extends Reference\nfunc f(:\n");
    write("s.vx", "extends MainLoop\n");
    global_class("Glob", "Reference", "res://glob.vx");
    global_class("Broken", "Node", "res://broken.vx");
    autoload("Star", "*res://s.vx");
    autoload("Plain", "s.vx");
    autoload("BadAuto", "*res://broken.vx");

    P parser;
    // Glob itself extends Reference, so Resource shows that the type came from Inner.
    ASSERT_EQ(parse(parser, "extends Glob.Inner"), "");
    EXPECT_EQ(str(parser.get_parse_tree()->base_type.native_type), "Resource");
    for (const char *source : {"extends Star", "extends Plain"}) {
        ASSERT_EQ(parse(parser, source), "") << source;
        EXPECT_EQ(str(script_path(parser.get_parse_tree()->base_type)), "res://s.vx") << source;
    }
    // A class constant that holds a script is a base.
    ASSERT_EQ(parse(parser, "const B = preload(\"res://s.vx\")\nclass I extends B:\n\tpass"), "");
    EXPECT_EQ(str(script_path(parser.get_parse_tree()->subclasses[0]->base_type)), "res://s.vx");

    const Case cases[] = {
        {"extends Glob.Missing", "Couldn't find the subclass: Glob.Missing @1"},
        {"extends Broken", "The class \"Broken\" couldn't be fully loaded (script error or cyclic dependency). @1"},
        {"extends BadAuto", "Class 'BadAuto' could not be fully loaded (script error or cyclic inheritance). @1"},
        {"const N = 5\nclass I extends N:\n\tpass", "Constant isn't a class: N @2"},
        {"extends KEY_A", "Unknown class: \"KEY_A\" @1"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(parse(c.source), c.error) << c.source;
    }
}

TEST_F(VXScriptParserScriptsTest, ScriptTypesAndTheirMembers) {
    write("glob.vx", "extends Resource\n"
                     "class_name Glob\n"
                     "const K = 3\n"
                     "const Other = preload(\"res://other.vx\")\n"
                     "var count: int = 0\n"
                     "func size() -> int:\n\treturn 1\n"
                     "static func make() -> String:\n\treturn \"\"\n");
    // The type of label is inferred from its value; a case below assigns it to a String variable.
    write("other.vx", "extends Reference\nvar label := \"x\"\n");
    // There is no class_name here, so messages call this type derived.vx even though it is
    // registered as Derived, while glob.vx, which has one, shows as Glob. It declares nothing
    // itself, so whatever is found on it comes from glob.vx.
    write("derived.vx", "extends \"res://glob.vx\"\n");
    write("auto.vx", "extends MainLoop\nvar score: float = 0.0\n");
    // The registered base is Reference but the file extends Resource. The resource_name case below
    // gets a String, which needs the base from the file, as Reference has no such property.
    global_class("Glob", "Reference", "res://glob.vx");
    global_class("Derived", "Glob", "res://derived.vx");
    // This is the path parse() gives the source, and no such file is written, so Self has to
    // resolve to the script being parsed and not to a load from disk.
    global_class("Self", "Node", "res://test.vx");
    autoload("Auto", "*res://auto.vx");

    // Many cases use a deliberate mismatch as a probe: the message spells out the type the parser
    // found. Assigning Derived.new().count to a String must report int, which proves that count
    // was found on the base script with its declared type.
    const Case cases[] = {
        {"func f():\n\tvar g: Glob = Glob.new()\n\tvar d: Glob = Derived.new()\n\tvar n: Resource = g", ""},
        // Downcasts pass (checked when they run); unrelated scripts and engine classes do not.
        {"func f():\n\tvar d: Derived = Glob.new()", ""},
        {"func f():\n\tvar d: Derived = Glob.Other.new()",
         "The assigned value type (other.vx) doesn't match the variable's type (derived.vx). @2"},
        {"func f():\n\tvar g: Glob = MainLoop.new()",
         "The assigned value type (MainLoop) doesn't match the variable's type (Glob). @2"},
        // Members, methods and constants are found along the script chain.
        {"func f():\n\tvar s: String = Derived.new().count", "The assigned value type (int) doesn't match the variable's type (String). @2"},
        {"func f():\n\tvar s: String = Glob.new().size()", "The assigned value type (int) doesn't match the variable's type (String). @2"},
        {"func f():\n\tvar i: int = Glob.make()", "The assigned value type (String) doesn't match the variable's type (int). @2"},
        {"func f():\n\treturn Glob.K + \"a\"", "Invalid operand types (\"int\" and \"String\") to operator \"+\". @2"},
        {"func f():\n\treturn Glob.new().resource_name + 1", "Invalid operand types (\"String\" and \"int\") to operator \"+\". @2"},
        // A script name used as a value also has the script resource's own properties and methods.
        {"func f():\n\tvar i: int = Glob.resource_path", "The assigned value type (String) doesn't match the variable's type (int). @2"},
        {"func f():\n\tvar i: int = Glob.get_path()", "The assigned value type (String) doesn't match the variable's type (int). @2"},
        // A constant of a script resolves as a type; so does the file's own global name.
        {"func f():\n\tvar o: Glob.Other = Glob.Other.new()\n\tvar s: String = o.label", ""},
        {"func f():\n\tvar o: Glob.Other = Glob.new()",
         "The assigned value type (Glob) doesn't match the variable's type (other.vx). @2"},
        {"func f():\n\tvar m: Glob.Missing", "The identifier \"Missing\" isn't a valid type (not a script or class), or couldn't be found on base \"Glob\". @2"},
        {"func f():\n\tvar me: Self = self", ""},
        // Script types in members, signatures, casts and "is" tests.
        {"var member: Glob = 5", "The assigned expression's type (int) doesn't match the variable's type (Glob). @1"},
        {"func f(a: Glob) -> Glob:\n\treturn a\nfunc g() -> Glob:\n\treturn f(Derived.new()) as Glob", ""},
        {"func f():\n\treturn \"s\" is Glob", "A value of type \"String\" will never be an instance of \"Glob\". @2"},
        {"func f():\n\treturn 5 as Glob", "Invalid cast. Cannot convert from \"int\" to \"Glob\". @2"},
        {"func f() -> Derived:\n\treturn Glob.Other.new()",
         "The returned value type (other.vx) doesn't match the function return type (derived.vx). @2"},
        // The autoload stands for its instance: its members are typed.
        {"func f():\n\tvar s: String = Auto.score", "The assigned value type (float) doesn't match the variable's type (String). @2"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(parse(c.source), c.error) << c.source;
    }
}

TEST_F(VXScriptParserScriptsTest, ConstantsFromGlobalsScriptsAndBases) {
    write("base.vx", "extends Reference\nconst LIMIT = 7\n");
    write("glob.vx", "extends Reference\n");
    write("broken.vx", "extends Reference\nfunc f(:\n");
    global_class("Glob", "Reference", "res://glob.vx");

    P parser;
    ASSERT_EQ(parse(parser, "extends \"res://base.vx\"\n"
                            "const A = LIMIT * 2\n"
                            "const B = PI\n"
                            "const C = Resource\n"
                            "const D = Glob\n"
                            "const E = preload(\"res://glob.vx\")\n"
                            "export(Resource) var t\n"
                            "export(Array, Resource) var list\n"),
              "");
    // Refers into the tree of this parser, which is not used again; the parses at the end create
    // their own.
    const Map<StringName, P::ClassNode::Constant> &constants = parser.get_parse_tree()->constants;
    // An initializer must already be folded to a single constant node, even when written as an
    // expression; the cast relies on that node type.
    auto value = [&](const char *p_name) {
        const P::Node *node = constants[p_name].expression;
        EXPECT_EQ(node->type, P::Node::TYPE_CONSTANT) << p_name;
        return static_cast<const P::ConstantNode *>(node)->value;
    };
    // LIMIT is 7 in the base script, so LIMIT * 2 is 14, worked out while parsing.
    EXPECT_EQ(int64_t(value("A")), 14);
    EXPECT_DOUBLE_EQ(double(value("B")), Math_PI);
    // An engine class name used as a value becomes an object that wraps the class, so its name is
    // what can be compared.
    VXScriptNativeClass *node_class = Object::cast_to<VXScriptNativeClass>(value("C"));
    ASSERT_NE(node_class, nullptr);
    EXPECT_EQ(str(node_class->get_name()), "Resource");
    Object *glob = value("D");
    // The same object is expected, not an equal one: naming the global class and preloading its
    // file must share one loaded script.
    EXPECT_EQ(glob, (Object *)value("E"));
    const P::DataType preloaded = static_cast<const P::ConstantNode *>(constants["E"].expression)->datatype;
    EXPECT_EQ(preloaded.kind, P::DataType::VXSCRIPT);
    // The constant stands for the script itself, not for an instance of it.
    EXPECT_TRUE(preloaded.is_meta_type);
    EXPECT_EQ(str(parser.get_parse_tree()->members[0].export_info.hint_string), "Resource");
    // With an array the hint has a prefix for the element before the class name; the plain export
    // above holds the class name alone.
    EXPECT_EQ(str(parser.get_parse_tree()->members[1].export_info.hint_string), "17/19:Resource");

    EXPECT_EQ(parse("const X = preload(\"res://broken.vx\")"),
              "Couldn't fully preload the script, possible cyclic reference or compilation error. Use \"load()\" "
              "instead if a cyclic reference is intended. @1");
    // MainLoop is a real engine class but does not derive from Resource, so it is refused as an
    // export hint.
    EXPECT_EQ(parse("export(MainLoop) var n"), "The export hint isn't a resource type. @1");
}
