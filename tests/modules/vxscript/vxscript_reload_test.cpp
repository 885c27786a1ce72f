// Script lifetimes across reloads, with the scripts in a real res:// folder and loaded through the
// resource cache: code that is running is never rebuilt under itself, scripts that extend a reloaded
// one are rebuilt with it, and scripts are freed once nothing holds them.
#include "modules/vxscript/vxscript.h"

#include "core/io/dir_access.h"
#include "core/io/file_access.h"
#include "core/io/resource_loader.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "tests/drivers/unix/unix_file_layer.h"
#include "tests/modules/vxscript/vxscript_test_fixture.h"
#include "tests/test_utils/report_counter.h"

namespace {

class VXScriptReloadFilesTest : public VXScriptRuntimeTest {
    FileAccess::CreateFunc saved_file = nullptr;
    DirAccess::CreateFunc saved_dir = nullptr;

protected:
    TempTree tree;

    void SetUp() override {
        VXScriptRuntimeTest::SetUp();
        ASSERT_FALSE(tree.root.empty());
        saved_file = FileAccess::get_create_func(FileAccess::ACCESS_RESOURCES);
        saved_dir = DirAccess::get_create_func(DirAccess::ACCESS_RESOURCES);
        FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_RESOURCES);
        DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_RESOURCES);
        test_resource_path() = tree.root.c_str();
        FileAccess::set_resource_path_func(&test_resource_path_query);
    }

    void TearDown() override {
        FileAccess::set_resource_path_func(nullptr);
        FileAccess::set_create_func(FileAccess::ACCESS_RESOURCES, saved_file);
        DirAccess::set_create_func(DirAccess::ACCESS_RESOURCES, saved_dir);
        VXScriptRuntimeTest::TearDown();
    }

    void write(const char *p_path, const char *p_source) { tree.write(p_path, p_source); }

    static Ref<VXScript> load(const char *p_path) { return Ref<VXScript>(ResourceLoader::load(p_path)); }

    // A new object running p_script (a Reference: the Variant holds it).
    static Variant make(const Ref<VXScript> &p_script) {
        Variant::CallError ce;
        return p_script->call("new", nullptr, 0, ce);
    }

    // The script's source edited on disk and reloaded, keeping the state of its instances.
    Error edit(const Ref<VXScript> &p_script, const char *p_path, const char *p_source) {
        write(p_path, p_source);
        p_script->set_source_code(String::utf8(p_source));
        return p_script->reload(true);
    }

    static std::string text(const Variant &p_value) { return String(p_value).utf8().get_data(); }
};

TEST_F(VXScriptReloadFilesTest, AnOrphanRunningACallIsNotTakenBackByTheNextLoad) {
    // Inner's function loads its outer file again after the outer script was freed: the new outer
    // would take Inner back and rebuild it under the call.
    write("outer.vx", "extends Reference\n"
                      "class Inner:\n"
                      "    var v = 7\n"
                      "    func reload_outer():\n"
                      "        var again = load(\"res://outer.vx\")\n"
                      "        return [v, again.Inner.new().v]\n");
    Variant inner_obj;
    Ref<VXScript> inner;
    {
        Ref<VXScript> outer = load("res://outer.vx");
        ASSERT_TRUE(outer.is_valid());
        inner = outer->subclasses["Inner"];
        inner_obj = make(inner);
    }
    ASSERT_EQ(inner->outer_script, nullptr); // the outer is gone; Inner is an orphan now
    ReportCounter reports;
    Object *o = inner_obj;
    EXPECT_EQ(text(o->call("reload_outer")), "[7, 7]");
    EXPECT_EQ(reports.count(), 0);
    // The running orphan kept its code; it is still remembered, so a later load takes it back.
    EXPECT_TRUE(inner->can_instance());
    EXPECT_EQ(int64_t(o->get("v")), 7);
    Ref<VXScript> outer = load("res://outer.vx");
    ASSERT_TRUE(outer.is_valid());
    EXPECT_EQ(outer->subclasses["Inner"], inner);
    EXPECT_EQ(inner->outer_script, outer.ptr());
}

TEST_F(VXScriptReloadFilesTest, ReloadingABaseRebuildsTheScriptsThatExtendIt) {
    write("base.vx", "extends Reference\n"
                     "var a = 1\n"
                     "func get_a():\n"
                     "    return a\n");
    write("derived.vx", "extends \"res://base.vx\"\n"
                        "var d = 4\n"
                        "func get_d():\n"
                        "    return d\n");
    write("further.vx", "extends \"res://derived.vx\"\n"
                        "var f = 6\n");
    write("other.vx", "extends Reference\n"
                      "class K extends \"res://base.vx\":\n"
                      "    var k = 8\n");
    Ref<VXScript> base = load("res://base.vx");
    Ref<VXScript> derived = load("res://derived.vx");
    Ref<VXScript> further = load("res://further.vx");
    Ref<VXScript> other = load("res://other.vx");
    ASSERT_TRUE(base.is_valid() && derived.is_valid() && further.is_valid() && other.is_valid());
    Variant objs[] = {make(derived), make(further), make(other->subclasses["K"])};
    Object *d = objs[0];
    Object *f = objs[1];
    Object *k = objs[2];
    d->set("a", 10);
    d->set("d", 40);
    f->set("a", 11);
    f->set("d", 41);
    f->set("f", 61);
    k->set("a", 12);
    k->set("k", 82);

    // The base gains a member in front of its own and reads it: every derived layout moves.
    ReportCounter reports;
    ASSERT_EQ(edit(base, "base.vx",
                   "extends Reference\n"
                   "var n = 100\n"
                   "var a = 1\n"
                   "func get_a():\n"
                   "    return [n, a]\n"),
              OK);
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(text(d->call("get_a")), "[100, 10]");
    EXPECT_EQ(int64_t(d->call("get_d")), 40);
    EXPECT_EQ(text(f->call("get_a")), "[100, 11]");
    EXPECT_EQ(int64_t(f->call("get_d")), 41);
    EXPECT_EQ(int64_t(f->get("f")), 61);
    EXPECT_EQ(text(k->call("get_a")), "[100, 12]");
    EXPECT_EQ(int64_t(k->get("k")), 82);
    // New instances get the new layout too.
    Variant fresh = make(further);
    EXPECT_EQ(text(Object::cast_to<Object>(fresh)->call("get_a")), "[100, 1]");

    // A base gaining a member that a derived script declares too: the derived one fails to build
    // and makes no instance until the base drops it again; then it is rebuilt as before.
    ReportCounter clash;
    EXPECT_EQ(edit(base, "base.vx", "extends Reference\nvar a = 1\nvar d = 0\n"), OK);
    EXPECT_GE(clash.count(), 1);
    EXPECT_FALSE(derived->can_instance());
    EXPECT_FALSE(further->can_instance()); // built on derived's old slots
    EXPECT_TRUE(other->subclasses["K"]->can_instance());
    EXPECT_EQ(edit(base, "base.vx", "extends Reference\nvar a = 1\nfunc get_a():\n    return a\n"), OK);
    EXPECT_TRUE(derived->can_instance());
    EXPECT_TRUE(further->can_instance());
    EXPECT_EQ(int64_t(f->call("get_a")), 11);
    EXPECT_EQ(int64_t(f->call("get_d")), 41);
    EXPECT_EQ(int64_t(f->get("f")), 61);
}

TEST_F(VXScriptReloadFilesTest, ABaseIsNotRebuiltWhileAScriptExtendingItRuns) {
    write("base.vx", "extends Reference\nvar a = 1\n");
    write("derived.vx", "extends \"res://base.vx\"\n"
                        "func reload_base():\n"
                        "    return get_script().get_base_script().reload(true)\n");
    Ref<VXScript> base = load("res://base.vx");
    Ref<VXScript> derived = load("res://derived.vx");
    Variant obj = make(derived);
    ReportCounter reports;
    EXPECT_EQ(int64_t(Object::cast_to<Object>(obj)->call("reload_base")), int64_t(ERR_BUSY));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Cannot reload the script \"res://base.vx\" while a function of "
                                      "\"res://derived.vx\", which extends it, is running.");
    EXPECT_EQ(base->reload(true), OK);
}

} // namespace
