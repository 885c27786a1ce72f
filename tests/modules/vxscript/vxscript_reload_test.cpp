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
protected:
    TempTree tree;
    HostResourceFolder folder{tree.root};

    void SetUp() override {
        VXScriptRuntimeTest::SetUp();
        ASSERT_FALSE(tree.root.empty());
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

// X encloses Y and Y extends X: X holds Y as its inner class, Y holds X as its base.
const char *const SELF_HELD = "extends Reference\n"
                              "class X:\n"
                              "    var x = 1\n"
                              "    class Y extends X:\n"
                              "        var y = 2\n"
                              "        func both():\n"
                              "            return [x, y]\n"
                              "static func make_y():\n"
                              "    return X.Y.new()\n";

// The ids of a script and its classes X and X.Y, and whether they still exist.
struct SelfHeldIds {
    ObjectID ids[3];
    explicit SelfHeldIds(const Ref<VXScript> &p_script) {
        const Ref<VXScript> x = p_script->subclasses["X"];
        ids[0] = p_script->get_instance_id();
        ids[1] = x->get_instance_id();
        ids[2] = x->subclasses["Y"]->get_instance_id();
    }
    int alive() const {
        int n = 0;
        for (ObjectID id : ids) {
            n += ObjectDB::get_instance(id) != nullptr;
        }
        return n;
    }
};

TEST_F(VXScriptReloadFilesTest, InnerClassesHoldingEachOtherAreFreedWithTheirLastHolder) {
    ReportCounter reports;
    {
        // Nothing else holds them: they go with the outer script.
        Ref<VXScript> script = compile(SELF_HELD);
        ASSERT_TRUE(script.is_valid());
        const SelfHeldIds ids(script);
        script = Ref<VXScript>();
        EXPECT_EQ(ids.alive(), 0);
    }
    {
        // An instance of Y keeps both classes (and the code it inherits) until it goes.
        Ref<VXScript> script = compile(SELF_HELD);
        const SelfHeldIds ids(script);
        Variant y = run_static(script, "make_y");
        script = Ref<VXScript>();
        EXPECT_EQ(ids.alive(), 2);
        EXPECT_EQ(text(Object::cast_to<Object>(y)->call("both")), "[1, 2]");
        y = Variant();
        EXPECT_EQ(ids.alive(), 0);
    }
    {
        // Y held as a value stays usable; once that goes, the next frame frees the pair.
        Ref<VXScript> script = compile(SELF_HELD);
        const SelfHeldIds ids(script);
        Ref<VXScript> y_class = script->subclasses["X"]->subclasses["Y"];
        script = Ref<VXScript>();
        VXScriptLanguage::get_singleton()->frame();
        EXPECT_EQ(ids.alive(), 2);
        Variant y = make(y_class);
        EXPECT_EQ(text(Object::cast_to<Object>(y)->call("both")), "[1, 2]");
        y = Variant();
        y_class = Ref<VXScript>();
        EXPECT_EQ(ids.alive(), 2);
        VXScriptLanguage::get_singleton()->frame();
        EXPECT_EQ(ids.alive(), 0);
    }
    {
        // A recompile that makes new inner classes lets the old pair go.
        Ref<VXScript> script = compile(SELF_HELD);
        const SelfHeldIds ids(script);
        ASSERT_EQ(script->reload(false), OK);
        EXPECT_EQ(ObjectDB::get_instance(ids.ids[1]), nullptr);
        EXPECT_EQ(ObjectDB::get_instance(ids.ids[2]), nullptr);
    }
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(VXScriptReloadFilesTest, AReloadRefusesABaseThatLeadsBackToTheScript) {
    // Rings that a fresh load refuses in the parser, made by editing scripts already loaded: the
    // compile refuses them too instead of making scripts that hold each other for ever.
    write("a.vx", "extends Reference\nvar a = 1\n");
    write("b.vx", "extends Reference\nclass BI extends \"res://a.vx\":\n    var b = 2\n");
    ObjectID ids[2];
    {
        Ref<VXScript> a = load("res://a.vx");
        Ref<VXScript> b = load("res://b.vx");
        ASSERT_TRUE(a.is_valid() && b.is_valid());
        ids[0] = a->get_instance_id();
        ids[1] = b->get_instance_id();
        const struct {
            const char *source;
            const char *error;
        } edits[] = {
                {"extends Reference\nvar a = 1\nclass AI extends \"res://b.vx\".BI:\n    var c = 3\n",
                 "Compile Error: Cyclic inheritance: the base class res://b.vx extends this script."},
                {"extends Reference\nvar a = 1\nclass AI extends \"res://a.vx\":\n    var c = 3\n",
                 "Compile Error: Cyclic inheritance: the base class res://a.vx extends this script."},
        };
        for (const auto &e : edits) {
            ReportCounter reports;
            EXPECT_EQ(edit(a, "a.vx", e.source), ERR_COMPILATION_FAILED) << e.source;
            ASSERT_GE(reports.count(), 1);
            EXPECT_EQ(reports.error(0), e.error);
            ASSERT_EQ(edit(a, "a.vx", "extends Reference\nvar a = 1\n"), OK);
        }
    }
    EXPECT_EQ(ObjectDB::get_instance(ids[0]), nullptr);
    EXPECT_EQ(ObjectDB::get_instance(ids[1]), nullptr);
}

TEST_F(VXScriptReloadFilesTest, AMethodReplacingItsObjectsScriptEndsInCodeThatStillExists) {
    // The object is the script's only holder: set_script frees the script under the call.
    Object *o = memnew(Object);
    ObjectID script_id;
    {
        Ref<VXScript> script = compile("extends Object\n"
                                       "var x = 5\n"
                                       "func swap():\n"
                                       "    var r = x * 2\n"
                                       "    set_script(null)\n"
                                       "    for i in range(3):\n"
                                       "        r += i\n"
                                       "    return r\n");
        ASSERT_TRUE(script.is_valid());
        script_id = script->get_instance_id();
        o->set_script(Variant(static_cast<Object *>(script.ptr())));
    }
    ReportCounter reports;
    EXPECT_EQ(int64_t(o->call("swap")), 13);
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(o->get_script_instance(), nullptr);
    EXPECT_EQ(ObjectDB::get_instance(script_id), nullptr);
    memdelete(o);
}

} // namespace
