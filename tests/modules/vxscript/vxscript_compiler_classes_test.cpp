// Inner classes through the compiler: each gets its script before any class compiles, so a class
// may extend one declared after it, and every level's functions run on instances.
#include "modules/vxscript/vxscript_compiler.h"

#include "tests/modules/vxscript/vxscript_test_fixture.h"
#include "tests/test_utils/report_counter.h"

namespace {

typedef VXScriptRuntimeTest VXScriptCompilerClassesTest;

TEST_F(VXScriptCompilerClassesTest, InnerClassesMayExtendClassesDeclaredAfterThem) {
    ReportCounter reports;
    Ref<VXScript> script = compile("static func run():\n"
                                   "    return [B.new().value(), A.new().value(), A.new().y, C.D.new().value()]\n"
                                   "class A extends B:\n"
                                   "    var y = 3\n"
                                   "    func value():\n"
                                   "        return .value() + 10\n"
                                   "class B:\n"
                                   "    var x = 1\n"
                                   "    func value():\n"
                                   "        return x\n"
                                   "class C:\n"
                                   "    class D extends E:\n"
                                   "        pass\n"
                                   "class E extends B:\n"
                                   "    func _init():\n"
                                   "        x = 5\n"
                                   );
    ASSERT_TRUE(script.is_valid());
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(std::string(String(run_static(script)).utf8().get_data()), "[1, 11, 3, 5]");

    // Every inner script is complete and knows its outer script.
    const Ref<VXScript> c = script->subclasses["C"];
    ASSERT_TRUE(c.is_valid());
    const Ref<VXScript> d = c->subclasses["D"];
    ASSERT_TRUE(d.is_valid());
    EXPECT_TRUE(d->can_instance());
    EXPECT_EQ(d->outer_script, c.ptr());
    EXPECT_EQ(d->base_script_ptr, script->subclasses["E"].ptr());
}

// Source of res://test.vx with an inner class holding a value, and one nested below it.
const char *const INNER_V1 = "static func make():\n"
                             "    return A.new()\n"
                             "static func make_gone():\n"
                             "    return Gone.new()\n"
                             "class A:\n"
                             "    var v = 1\n"
                             "    func get_v():\n"
                             "        return v\n"
                             "    class Deep:\n"
                             "        pass\n"
                             "class Gone:\n"
                             "    func hello():\n"
                             "        return \"still here\"\n";

// The same file edited: A gains a member in front of v and reads v differently; Gone is removed.
const char *const INNER_V2 = "static func make():\n"
                             "    return A.new()\n"
                             "class A:\n"
                             "    var w = 2\n"
                             "    var v = 1\n"
                             "    func get_v():\n"
                             "        return v * 10\n"
                             "    class Deep:\n"
                             "        pass\n";

TEST_F(VXScriptCompilerClassesTest, InnerScriptsCarryDeclaredAndQualifiedNames) {
    Ref<VXScript> script = compile(INNER_V1);
    ASSERT_TRUE(script.is_valid());
    const Ref<VXScript> a = script->subclasses["A"];
    ASSERT_TRUE(a.is_valid());
    const Ref<VXScript> deep = a->subclasses["Deep"];
    ASSERT_TRUE(deep.is_valid());
    EXPECT_EQ(script->qualified_name, "res://test.vx");
    EXPECT_EQ(script->declared_name, "");
    EXPECT_EQ(a->declared_name, "A");
    EXPECT_EQ(a->qualified_name, "res://test.vx::A");
    EXPECT_EQ(deep->declared_name, "Deep");
    EXPECT_EQ(deep->qualified_name, "res://test.vx::A::Deep");
    EXPECT_EQ(deep->outer_script, a.ptr());
    EXPECT_EQ(script->outer_script, nullptr);
}

TEST_F(VXScriptCompilerClassesTest, ReloadKeepingStateReusesInnerScriptsAndTheirInstanceValues) {
    Ref<VXScript> script = compile(INNER_V1);
    ASSERT_TRUE(script.is_valid());
    const Ref<VXScript> a = script->subclasses["A"];
    const Ref<VXScript> old_deep = a->subclasses["Deep"];
    Variant inst = run_static(script, "make");
    Variant gone = run_static(script, "make_gone");
    Object *o = inst;
    Object *g = gone;
    ASSERT_TRUE(o && g);
    o->set("v", 5);
    const Ref<VXScript> gone_script = script->subclasses["Gone"];

    script->set_source_code(INNER_V2);
    ASSERT_EQ(script->reload(true), OK);
    // The same object stands for A, compiled anew: the instance keeps v and sees the new code.
    EXPECT_EQ(script->subclasses["A"].ptr(), a.ptr());
    EXPECT_TRUE(a->can_instance());
    Variant::CallError ce;
    EXPECT_EQ(int64_t(o->call("get_v", nullptr, 0, ce)), 50);
    EXPECT_EQ(int64_t(o->get("w")), 2);
    // Below the first level nothing is kept: Deep is a new script.
    ASSERT_TRUE(a->subclasses["Deep"].is_valid());
    EXPECT_NE(a->subclasses["Deep"].ptr(), old_deep.ptr());
    EXPECT_EQ(old_deep->outer_script, nullptr);
    // The removed class lives on in its instance, detached from the script that dropped it.
    EXPECT_FALSE(script->subclasses.has("Gone"));
    EXPECT_EQ(gone_script->outer_script, nullptr);
    EXPECT_EQ(String(g->call("hello", nullptr, 0, ce)), "still here");
    EXPECT_EQ(VXScriptLanguage::get_singleton()->orphan_inner_classes.size(), 0);

    // Without keeping state every inner script is made anew.
    script->set_source_code(INNER_V2);
    ASSERT_EQ(script->reload(false), OK);
    EXPECT_NE(script->subclasses["A"].ptr(), a.ptr());
    EXPECT_EQ(a->outer_script, nullptr);
}

TEST_F(VXScriptCompilerClassesTest, InnerClassOutlivingItsScriptIsTakenBackByTheNextCompileOfTheFile) {
    Ref<VXScript> script = compile(INNER_V1);
    ASSERT_TRUE(script.is_valid());
    Ref<VXScript> a = script->subclasses["A"];
    Variant inst = run_static(script, "make");
    Object *o = inst;
    ASSERT_TRUE(o);
    o->set("v", 4);
    const ObjectID a_id = a->get_instance_id();
    const ObjectID gone_id = script->subclasses["Gone"]->get_instance_id();

    script = Ref<VXScript>();
    // Only the class still held is remembered; its outer script is gone.
    const Map<String, ObjectID> &orphans = VXScriptLanguage::get_singleton()->orphan_inner_classes;
    EXPECT_EQ(a->outer_script, nullptr);
    EXPECT_EQ(ObjectDB::get_instance(gone_id), nullptr);
    ASSERT_EQ(orphans.size(), 1);
    ASSERT_TRUE(orphans.has("res://test.vx::A"));
    EXPECT_EQ(orphans["res://test.vx::A"], a_id);

    Ref<VXScript> again = compile(INNER_V2);
    ASSERT_TRUE(again.is_valid());
    EXPECT_EQ(again->subclasses["A"].ptr(), a.ptr());
    EXPECT_EQ(a->outer_script, again.ptr());
    EXPECT_TRUE(orphans.empty());
    Variant::CallError ce;
    EXPECT_EQ(int64_t(o->call("get_v", nullptr, 0, ce)), 40);

    // A script without a file gives its inner classes no name of their own: none is remembered.
    Ref<VXScript> unnamed;
    unnamed.instance();
    unnamed->set_source_code(INNER_V1);
    ASSERT_EQ(unnamed->reload(), OK);
    Ref<VXScript> held = unnamed->subclasses["A"];
    EXPECT_EQ(held->qualified_name, "::A");
    unnamed = Ref<VXScript>();
    EXPECT_TRUE(orphans.empty());
}

} // namespace
