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

} // namespace
