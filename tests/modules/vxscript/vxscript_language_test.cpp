// The language object's answers (reserved words, named globals, the global class a file declares)
// and the compiler's refusals of class references that loop, signals declared twice and names
// that would load the file being compiled.
#include "modules/vxscript/vxscript.h"

#include <gtest/gtest.h>

#include <string>

#include "core/object/script_language.h"
#include "tests/drivers/unix/unix_file_layer.h"
#include "tests/modules/vxscript/vxscript_test_fixture.h"
#include "tests/test_utils/report_counter.h"

namespace {

std::string str(const String &p_text) {
    return p_text.utf8().get_data();
}

// A real res:// folder and the global classes a test declares (forgotten afterwards).
class VXScriptLanguageTest : public VXScriptRuntimeTest {
protected:
    TempTree tree;
    HostResourceFolder folder{tree.root};

    void SetUp() override {
        VXScriptRuntimeTest::SetUp();
        ASSERT_FALSE(tree.root.empty());
        ScriptRegistry::clear_global_classes();
    }

    void TearDown() override {
        ScriptRegistry::clear_global_classes();
        VXScriptRuntimeTest::TearDown();
    }

    void write(const char *p_path, const char *p_source) { tree.write(p_path, p_source); }

    static VXScriptLanguage *language() { return VXScriptLanguage::get_singleton(); }
};

TEST_F(VXScriptLanguageTest, ReservedWordsAreTheKeywordsThenTheBuiltinFunctions) {
    List<String> words;
    words.push_back("kept"); // appended to, not replaced
    const ScriptLanguage *lang = language();
    lang->get_reserved_words(&words);
    ASSERT_EQ(words.size(), 1 + 144);
    std::vector<std::string> list;
    for (const List<String>::Element *E = words.front(); E; E = E->next()) {
        list.push_back(str(E->get()));
    }
    EXPECT_EQ(list[0], "kept");
    EXPECT_EQ(list[1], "and");
    EXPECT_EQ(list[10], "PI");
    EXPECT_EQ(list[53], "puppetsync"); // the last keyword
    EXPECT_EQ(list[54], "sin");        // built-in function 0
    EXPECT_EQ(list[54 + 55], "weakref");
    EXPECT_EQ(list[144], "deep_equal"); // built-in function 90
}

TEST_F(VXScriptLanguageTest, NamedGlobalConstantsReachConstantExpressions) {
    const char *source = "const LIMIT = MAX_PLAYERS * 2\n"
                         "static func run():\n"
                         "    return LIMIT\n";
    ScriptLanguage *lang = language();
    lang->add_named_global_constant("MAX_PLAYERS", 4);
    Ref<VXScript> script = compile(source);
    ASSERT_TRUE(script.is_valid());
    EXPECT_EQ(int64_t(run_static(script)), 8);

    // A second value under the name replaces the first.
    lang->add_named_global_constant("MAX_PLAYERS", 16);
    script = compile(source);
    ASSERT_TRUE(script.is_valid());
    EXPECT_EQ(int64_t(run_static(script)), 32);

    lang->remove_named_global_constant("MAX_PLAYERS");
    EXPECT_FALSE(language()->get_named_globals_map().has("MAX_PLAYERS"));
    {
        ReportCounter reports;
        EXPECT_TRUE(compile(source).is_null());
    }

    // Removing a name that is not held reports and changes nothing.
    lang->add_named_global_constant("KEPT", 1);
    ReportCounter reports;
    lang->remove_named_global_constant("MAX_PLAYERS");
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().function, "remove_named_global_constant");
    EXPECT_EQ(reports.last().error, "Condition \"!named_globals.has(p_name)\" is true.");
    EXPECT_EQ(reports.last().file, "modules/vxscript/vxscript.cpp");
    EXPECT_EQ(language()->get_named_globals_map().size(), 1);
}

TEST_F(VXScriptLanguageTest, GlobalClassNameBaseTypeAndIconOfFiles) {
    write("plain.vx", "class_name Plain\nclass Something:\n    pass\n");
    ScriptRegistry::add_global_class("Plain", "Reference", "VXScript", "res://plain.vx");
    write("walker.vx", "extends Resource\nclass_name Walker, \"icons/walker.png\"\n");
    write("absolute_icon.vx", "class_name Marked, \"res://marks/m.png\"\nextends StreamPeerBuffer\n");
    write("unnamed.vx", "extends Image\n");
    write("child.vx", "extends \"res://walker.vx\"\nclass_name Child\n");
    write("grandchild.vx", "extends \"child.vx\"\nclass_name Grandchild\n");
    write("holder.vx",
          "extends Reference\nclass Inner extends StreamPeerBuffer:\n    class Deeper extends Inner:\n        pass\n");
    write("inner_child.vx", "extends \"res://holder.vx\".Inner\nclass_name InnerChild\n");
    write("deeper_child.vx", "extends \"res://holder.vx\".Inner.Deeper\nclass_name DeeperChild\n");
    write("dotted.vx", "extends Plain.Something\nclass_name Dotted\n");
    write("broken.vx", "class_name Broken\nfunc (:\n");
    write("missing_inner.vx", "extends \"res://holder.vx\".Nowhere\nclass_name MissingInner\n");

    const struct {
        const char *path;
        const char *name;
        const char *base; // "unset": the output was not written
        const char *icon;
    } cases[] = {
        {"res://plain.vx", "Plain", "Reference", ""},
        {"res://walker.vx", "Walker", "Resource", "res://icons/walker.png"},
        {"res://absolute_icon.vx", "Marked", "StreamPeerBuffer", "res://marks/m.png"},
        {"res://unnamed.vx", "", "Image", ""},
        {"res://child.vx", "Child", "Resource", ""},
        // The base file is opened as written: a relative path is not looked for beside the file.
        {"res://grandchild.vx", "Grandchild", "unset", ""},
        {"res://inner_child.vx", "InnerChild", "StreamPeerBuffer", ""},
        {"res://deeper_child.vx", "DeeperChild", "Inner", ""}, // the name as written
        {"res://dotted.vx", "Dotted", "unset", ""},
        {"res://missing_inner.vx", "", "unset", "unset"}, // does not parse: the inner class is missing
        {"res://broken.vx", "", "unset", "unset"},
        {"res://absent.vx", "", "unset", "unset"},
    };
    const ScriptLanguage *lang = language();
    for (const auto &c : cases) {
        String base = "unset";
        String icon = "unset";
        EXPECT_EQ(str(lang->get_global_class_name(c.path, &base, &icon)), c.name) << c.path;
        EXPECT_EQ(str(base), c.base) << c.path;
        EXPECT_EQ(str(icon), c.icon) << c.path;
    }
    // Without outputs only the name is answered.
    EXPECT_EQ(str(lang->get_global_class_name("res://walker.vx")), "Walker");
    // holder.vx was loaded by the parser: its inner classes hold each other until the next frame.
    language()->frame();
}

TEST_F(VXScriptLanguageTest, CompilerRefusesLoopingReferencesAndSecondSignals) {
    write("signals_base.vx", "extends Reference\nsignal hit(amount)\n");
    write("signals_middle.vx", "extends \"res://signals_base.vx\"\nsignal other\n");
    ScriptRegistry::add_global_class("Me", "Reference", "VXScript", "res://test.vx");
    ScriptRegistry::add_global_class("Gone", "Reference", "VXScript", "res://gone.vx"); // no such file

    const struct {
        const char *source;
        const char *error;
    } cases[] = {
        // C's base lies inside A, whose own base is C: A's class level cannot come first.
        {"class C extends A.B:\n"
         "    pass\n"
         "class A extends C:\n"
         "    class B:\n"
         "        pass\n",
         "Compile Error: Cyclic class reference for 'A'."},
        {"extends \"res://signals_base.vx\"\nsignal hit\n",
         "Compile Error: Signal 'hit' redefined (in current or parent class)"},
        {"extends \"res://signals_middle.vx\"\nsignal hit\n",
         "Compile Error: Signal 'hit' redefined (in current or parent class)"},
        {"extends \"res://signals_base.vx\"\nclass Inner extends \"res://signals_base.vx\":\n    signal hit\n",
         "Compile Error: Signal 'hit' redefined (in current or parent class)"},
        {"class_name Me\nstatic func run():\n    return Me\n",
         "Compile Error: Using own name in class file is not allowed (creates a cyclic reference)"},
        // The parser leaves a global class in an array literal for the compiler to load.
        {"static func run():\n    return [Gone]\n", "Compile Error: Can't load global class Gone, cyclic reference?"},
    };
    for (const auto &c : cases) {
        ReportCounter reports;
        Error err = OK;
        EXPECT_TRUE(compile(c.source, &err).is_null()) << c.source;
        EXPECT_EQ(err, ERR_COMPILATION_FAILED) << c.source;
        ASSERT_GE(reports.count(), 1) << c.source;
        EXPECT_EQ(reports.last().error, c.error) << c.source;
    }

    // Accepted: a nested class reached as a base before its enclosing class, the same signal in
    // two unrelated classes, and on a script base a signal name of the engine class at its root.
    ReportCounter reports;
    Ref<VXScript> script = compile("extends \"res://signals_base.vx\"\n"
                                   "signal script_changed\n"
                                   "static func run():\n"
                                   "    return [C.new().v, A.B.new().v]\n"
                                   "class C extends A.B:\n"
                                   "    signal done\n"
                                   "class A:\n"
                                   "    class B:\n"
                                   "        var v = 5\n"
                                   "class D:\n"
                                   "    signal done\n");
    ASSERT_TRUE(script.is_valid());
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(str(String(run_static(script))), "[5, 5]");
}

TEST_F(VXScriptLanguageTest, NewOnAScriptOfAVirtualClassIsRefused) {
    Ref<VXScript> script = compile("extends StreamPeer\nvar x = 1\n");
    ASSERT_TRUE(script.is_valid());
    ReportCounter reports;
    Variant::CallError ce;
    const Variant made = script->call("new", nullptr, 0, ce);
    EXPECT_EQ(made.get_type(), Variant::NIL);
    ASSERT_GE(reports.count(), 1);
    EXPECT_EQ(reports.last().function, "_new");
    EXPECT_EQ(reports.last().error, "Condition \"!owner\" is true. Returned: Variant()");
    EXPECT_EQ(reports.last().message, "Can't inherit from a virtual class.");
}

} // namespace
