// Script files: source, compiled and encrypted forms through the loader, the saver, dependencies
// and the names the resource system knows them by.
#include "modules/vxscript/vxscript.h"

#include "core/io/dir_access.h"
#include "core/io/file_access.h"
#include "core/io/file_access_encrypted.h"
#include "core/io/multiplayer_api.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "tests/modules/vxscript/vxscript_test_fixture.h"
#include "tests/test_utils/report_counter.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// Each test works in a temporary directory of its own. Paths handed out by file() are remembered
// in written, so TearDown can delete them without listing the directory.
class VXScriptFileTest : public VXScriptRuntimeTest {
protected:
    std::string folder;
    std::vector<std::string> written;

    // Runs once before the first test of the suite. The tests use absolute paths under /tmp, so
    // plain file system access needs a real back end before anything is opened.
    static void SetUpTestSuite() {
        FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
        DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);
    }

    void SetUp() override {
        VXScriptRuntimeTest::SetUp();
        // mkdtemp overwrites the six X characters in place, so the template has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/vexel-vxscript-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        folder = tmpl;
    }

    // Files go before the folder, because rmdir only removes an empty directory. The result of
    // remove is ignored, so a path that was handed out but never created does no harm.
    void TearDown() override {
        for (const std::string &f : written) {
            remove(f.c_str());
        }
        rmdir(folder.c_str());
        VXScriptRuntimeTest::TearDown();
    }

    // Only builds and records the path; nothing is created on disk. The newest path stays at
    // written.back(), which the saver test relies on.
    String file(const char *p_name) {
        written.push_back(folder + "/" + p_name);
        return String::utf8(written.back().c_str());
    }

    // An ASSERT in here leaves only this helper, not the calling test. The file handle ends with
    // the scope, so a caller can load the file straight afterwards.
    static void write(const String &p_path, const Vector<uint8_t> &p_bytes) {
        FileAccessRef f = FileAccess::open(p_path, FileAccess::WRITE);
        ASSERT_TRUE(f);
        f->store_buffer(p_bytes.ptr(), p_bytes.size());
    }

    // Stops at the first zero byte, so it suits source text only. Compiled code is passed around
    // as the byte vector itself.
    static Vector<uint8_t> bytes_of(const char *p_text) {
        Vector<uint8_t> out;
        for (const char *c = p_text; *c; c++) {
            out.push_back(uint8_t(*c));
        }
        return out;
    }

    // Gives 32 bytes, the length of an AES-256 key, counting up from p_fill and wrapping past 255.
    // key(7) holds 7 to 38 and key(8) holds 8 to 39, so the two differ at every position.
    static Vector<uint8_t> key(uint8_t p_fill) {
        Vector<uint8_t> k;
        for (int i = 0; i < 32; i++) {
            k.push_back(uint8_t(p_fill + i));
        }
        return k;
    }

    // Writes through two layers: base is the file on disk, and enc encrypts what is stored and
    // passes it down to base.
    static void write_encrypted(const String &p_path, const Vector<uint8_t> &p_bytes, const Vector<uint8_t> &p_key) {
        FileAccessRef base = FileAccess::open(p_path, FileAccess::WRITE);
        ASSERT_TRUE(base);
        FileAccessEncrypted *fae = memnew(FileAccessEncrypted);
        FileAccessRef enc(fae);
        // Until this succeeds base still owns the plain file and frees it if the assertion returns
        // early. Afterwards the encrypting layer owns it, so base must let go or the file would be
        // freed twice.
        ASSERT_EQ(fae->open_and_parse(base, p_key, FileAccessEncrypted::MODE_ENCRYPT_AES256), OK);
        (void)base.release();
        enc->store_buffer(p_bytes.ptr(), p_bytes.size());
        enc->close();
    }

    // A failed load or a resource of another kind turns into a null script here. The empty Variant
    // returned then makes the caller's comparison with 42 fail instead of crashing the test.
    static Variant run_loaded(const Ref<Resource> &p_res) {
        Ref<VXScript> script(Variant(static_cast<Object *>(p_res.ptr())));
        if (script.is_null()) {
            return Variant();
        }
        return run_static(script);
    }
};

// run() gives 40 + 2 = 42. Getting 42 back from a loaded file shows that the constant and the
// function both survived the trip.
const char *const program = "extends Reference\n\nconst BASE = 40\n\nstatic func run():\n    return BASE + 2\n";

// Makes byte code in memory, checks that the intact bytes load and run, then damages copies of
// them one way at a time.
TEST_F(VXScriptFileTest, CompiledBuffersLoadAndBadOnesFailWithTheReadersError) {
    Ref<VXScript> source = compile(program);
    ASSERT_TRUE(source.is_valid());
    const Vector<uint8_t> code = source->get_as_byte_code();
    ASSERT_GT(code.size(), 24);

    ResourceFormatLoaderVXScript loader;
    const String good = file("good.vxc");
    write(good, code);
    Error err;
    // The first path is the file that is read, the second the path the resource is known by
    // afterwards. They differ here so that the check on get_path() can tell them apart.
    Ref<Resource> res = loader.load(good, "res://good.vxc", &err);
    EXPECT_EQ(err, OK);
    ASSERT_TRUE(res.is_valid());
    EXPECT_EQ(res->get_path(), "res://good.vxc");
    EXPECT_EQ(int64_t(run_loaded(res)), 42);

    // One damaged file and what loading it must give. A null first_report means the text of the
    // first report is not compared, only the error code and the closing report.
    struct BadCase {
        const char *name;
        Vector<uint8_t> bytes;
        Error error;
        const char *first_report;
    };
    Vector<uint8_t> truncated = code;
    ASSERT_EQ(truncated.resize(code.size() - 1), OK);
    // Vector copies share storage until one is written to. Writing through write[] splits this
    // copy off, so code stays intact for the next case.
    Vector<uint8_t> wrong_magic = code;
    wrong_magic.write[0] = 'X';
    Vector<uint8_t> too_new = code;
    // The leading bytes are left alone, so the reader gets past the check that wrong_magic fails
    // and complains about the version instead.
    too_new.write[4] = 14;
    const BadCase cases[] = {
            {"truncated.vxc", truncated, ERR_INVALID_DATA, nullptr},
            {"magic.vxc", wrong_magic, ERR_INVALID_DATA, nullptr},
            {"new.vxc", too_new, ERR_INVALID_DATA, "Bytecode is too recent! Please use a newer engine version."},
            {"empty.vxc", Vector<uint8_t>(), ERR_PARSE_ERROR, nullptr},
    };
    for (const BadCase &c : cases) {
        const String path = file(c.name);
        write(path, c.bytes);
        ReportCounter reports;
        EXPECT_TRUE(loader.load(path, "", &err).is_null()) << c.name;
        EXPECT_EQ(err, c.error) << c.name;
        // The reader reports the cause first and the loader then adds the file it could not load,
        // hence at least two reports with the loader's last. The resource path is empty, so the
        // name in it is the path on disk.
        ASSERT_GE(reports.count(), 2) << c.name;
        EXPECT_EQ(reports.last().message, "Cannot load byte code from file '" + std::string(path.utf8().get_data()) + "'.");
        if (c.first_report) {
            EXPECT_EQ(reports.reports()[0].message, c.first_report);
        }
    }

    // The extension decides the form only when written in lower case.
    const String capitals = file("upper.VXC");
    write(capitals, bytes_of(program));
    EXPECT_EQ(int64_t(run_loaded(loader.load(capitals, "", &err))), 42);
    // Recognising the type ignores case, unlike the choice of form: the same file is a VXScript
    // here although it was read as source text above.
    EXPECT_EQ(loader.get_resource_type(capitals), "VXScript");
}

TEST_F(VXScriptFileTest, SourceFilesDecodeAsUtf8AndMayBeEmpty) {
    ResourceFormatLoaderVXScript loader;
    Error err;
    const String empty = file("empty.vx");
    // A file of zero bytes is a valid script: it loads without a report and can make instances. An
    // empty .vxc file, in contrast, is an error.
    write(empty, Vector<uint8_t>());
    {
        ReportCounter reports;
        Ref<Resource> res = loader.load(empty, "res://empty.vx", &err);
        EXPECT_EQ(err, OK);
        ASSERT_TRUE(res.is_valid());
        EXPECT_EQ(reports.count(), 0);
        Ref<VXScript> script(Variant(static_cast<Object *>(res.ptr())));
        ASSERT_TRUE(script.is_valid());
        EXPECT_TRUE(script->can_instance());
        EXPECT_EQ(script->get_source_code(), "");
    }

    const String bad = file("bad.vx");
    // The byte c3 opens a two-byte UTF-8 sequence, but 28 is an opening bracket and cannot
    // continue one. It sits in a script comment, so it is the decoding that fails and not the
    // parser.
    write(bad, bytes_of("extends Reference\n# \xc3\x28\n"));
    ReportCounter reports;
    EXPECT_TRUE(loader.load(bad, "res://bad.vx", &err).is_null());
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.reports()[0].message,
              "Script '" + std::string(bad.utf8().get_data()) +
                      "' contains invalid unicode (UTF-8), so it was not loaded. Please ensure that scripts are saved "
                      "in valid UTF-8 unicode.");
    EXPECT_EQ(reports.last().message, "Cannot load source code from file '" + std::string(bad.utf8().get_data()) + "'.");
}

// Loads one encrypted file with no key, with a wrong key and with the right one. The right key
// comes last, which also shows that the earlier failures leave nothing behind that blocks a later
// load.
TEST_F(VXScriptFileTest, EncryptedBuffersNeedTheScriptKey) {
    Ref<VXScript> source = compile(program);
    ASSERT_TRUE(source.is_valid());
    const String path = file("secret.vxe");
    write_encrypted(path, source->get_as_byte_code(), key(7));

    VXScriptLanguage *lang = VXScriptLanguage::get_singleton();
    // The key belongs to the language singleton, which other tests share, so the present one is
    // kept here and put back at the end.
    const Vector<uint8_t> build_key = lang->get_script_cipher_key();
    ResourceFormatLoaderVXScript loader;
    Error err;

    lang->set_script_cipher_key(Vector<uint8_t>());
    {
        ReportCounter reports;
        EXPECT_TRUE(loader.load(path, "", &err).is_null());
        EXPECT_EQ(err, ERR_UNAVAILABLE);
        ASSERT_GE(reports.count(), 1);
        EXPECT_EQ(reports.reports()[0].message,
                  "Cannot read the encrypted script '" + std::string(path.utf8().get_data()) +
                          "': this build has no script key.");
    }
    // This key has the right length but other bytes, so the failure is reported as a corrupt file
    // and not as a missing key.
    lang->set_script_cipher_key(key(8));
    {
        ReportCounter reports;
        EXPECT_TRUE(loader.load(path, "", &err).is_null());
        EXPECT_EQ(err, ERR_FILE_CORRUPT);
    }
    lang->set_script_cipher_key(key(7));
    EXPECT_EQ(int64_t(run_loaded(loader.load(path, "", &err))), 42);
    EXPECT_EQ(err, OK);
    lang->set_script_cipher_key(build_key);
}

TEST_F(VXScriptFileTest, SaverDependenciesAndNames) {
    ResourceFormatSaverVXScript saver;
    Ref<VXScript> script = compile(program);
    ASSERT_TRUE(script.is_valid());
    const String path = file("saved.vx");
    ASSERT_EQ(saver.save(path, script), OK);
    const Vector<uint8_t> saved = FileAccess::get_file_as_array(path);
    // The saved bytes must equal the source exactly, with nothing added at either end. The length
    // is passed because the array has no closing zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(saved.ptr()), saved.size()), program);
    List<String> exts;
    saver.get_recognized_extensions(script, &exts);
    ASSERT_EQ(exts.size(), 1);
    EXPECT_EQ(exts.front()->get(), "vx");

    Ref<Resource> other;
    other.instance();
    {
        ReportCounter reports;
        // file() has just recorded this path, so written.back() below names the same file. A
        // refused save must not leave even an empty file there.
        EXPECT_EQ(saver.save(file("other.vx"), other), ERR_INVALID_PARAMETER);
        EXPECT_FALSE(FileAccess::exists(String::utf8(written.back().c_str())));
    }
    EXPECT_FALSE(saver.recognize(other));

    ResourceFormatLoaderVXScript loader;
    const String deps = file("deps.vx");
    write(deps, bytes_of("extends \"base.vx\"\nconst A = preload(\"res://a.res\")\nconst B = preload(\"b.res\")\n"));
    List<String> found;
    loader.get_dependencies(deps, &found);
    std::string joined;
    for (List<String>::Element *E = found.front(); E; E = E->next()) {
        joined += std::string(E->get().utf8().get_data()) + ";";
    }
    const std::string dir = folder + "/";
    EXPECT_EQ(joined, dir + "base.vx;res://a.res;" + dir + "b.res;");

    List<String> load_exts;
    loader.get_recognized_extensions(&load_exts);
    ASSERT_EQ(load_exts.size(), 3);
    EXPECT_EQ(load_exts.front()->get(), "vx");
    EXPECT_EQ(load_exts.back()->get(), "vxe");
    EXPECT_TRUE(loader.handles_type("Script"));
    EXPECT_FALSE(loader.handles_type("Resource"));
    EXPECT_EQ(loader.get_resource_type("x.txt"), "");

    // A script stored inside a scene file is named by its resource name and that file.
    script->set_name("Enemy");
    // The part from "::" on is dropped from the debug path. Once the path is a plain file, the
    // name "Enemy" is no longer shown although it is still set.
    script->set_path("res://level.tscn::3");
    EXPECT_EQ(script->get_debug_path(), "Enemy (res://level.tscn)");
    script->set_path("res://enemy.vx");
    EXPECT_EQ(script->get_debug_path(), "res://enemy.vx");
}

} // namespace

namespace {

typedef VXScriptRuntimeTest VXScriptListsTest;

// B overrides ping without repeating remote and leaves only_base to A, so own and inherited
// entries can be told apart. The second dictionary in its property list has no name on purpose.
const char *const levels_script = R"(extends Reference

class A:
    const KIND = "a"
    var alpha = 1
    var beta: int = 2
    remote func ping(x, y: int):
        pass
    func only_base():
        pass
    var trace = []
    func _notification(what):
        trace.append("A %d" % what)

class B extends A:
    puppet var gamma = 3
    class Deep:
        pass
    func ping(x, y: int):
        pass
    func _notification(what):
        trace.append("B %d" % what)
    func _get_property_list():
        return [{"name": "extra", "type": TYPE_INT}, {"type": TYPE_INT}]

class Bad extends A:
    func _get_property_list():
        return 5
)";

// Keeps the order of the list, so comparing the result checks the order as well as the names.
std::vector<std::string> names_of(const List<PropertyInfo> &p_list) {
    std::vector<std::string> out;
    for (const List<PropertyInfo>::Element *E = p_list.front(); E; E = E->next()) {
        out.push_back(E->get().name.utf8().get_data());
    }
    return out;
}

TEST_F(VXScriptListsTest, PropertiesMethodsConstantsAndModesFollowTheChain) {
    Ref<VXScript> file = compile(levels_script);
    ASSERT_TRUE(file.is_valid());
    Ref<VXScript> a(file->constant_map["A"]);
    Ref<VXScript> b(file->constant_map["B"]);
    ASSERT_TRUE(a.is_valid() && b.is_valid());

    List<PropertyInfo> props;
    b->get_script_property_list(&props);
    // Members of the base come first, then those of the derived class, each in the order they were
    // declared.
    EXPECT_EQ(names_of(props), std::vector<std::string>({"alpha", "beta", "trace", "gamma"}));

    // has_script_method looks at the script's own level only, while the method list below walks
    // the whole chain. That is why ping appears twice there, once for B and once for A.
    EXPECT_FALSE(b->has_script_method("only_base"));
    EXPECT_TRUE(a->has_script_method("only_base"));
    List<MethodInfo> methods;
    b->get_script_method_list(&methods);
    int pings = 0;
    bool base_only = false;
    for (List<MethodInfo>::Element *E = methods.front(); E; E = E->next()) {
        pings += E->get().name == "ping";
        base_only = base_only || E->get().name == "only_base";
    }
    EXPECT_EQ(pings, 2);
    EXPECT_TRUE(base_only);
    // The untyped x is described as NIL and the typed y as INT. An unknown method gives a
    // description with an empty name.
    const MethodInfo ping = b->get_script_method_info("ping");
    ASSERT_EQ(ping.arguments.size(), 2);
    EXPECT_EQ(ping.arguments.front()->get().type, Variant::NIL);
    EXPECT_EQ(ping.arguments.front()->get().usage, uint32_t(524295));
    EXPECT_EQ(ping.arguments.back()->get().type, Variant::INT);
    EXPECT_EQ(ping.arguments.back()->get().usage, uint32_t(PROPERTY_USAGE_DEFAULT));
    EXPECT_EQ(b->get_script_method_info("nothing").name, "");

    // Constants of a base, inner classes and the source read as properties of the script object.
    EXPECT_EQ(String(b->get("KIND")), "a");
    EXPECT_EQ(Object::cast_to<VXScript>(static_cast<Object *>(b->get("Deep"))), b->subclasses["Deep"].ptr());
    EXPECT_EQ(String(file->get("script/source")), String::utf8(levels_script));
    Map<StringName, Variant> constants;
    b->fill_constant_map(constants);
    EXPECT_TRUE(constants.has("Deep"));

    Variant::CallError ce;
    Variant obj = b->call("new", nullptr, 0, ce);
    Object *o = obj;
    ASSERT_NE(o, nullptr);
    VXScriptInstance *inst = static_cast<VXScriptInstance *>(o->get_script_instance());
    List<PropertyInfo> inst_props;
    {
        ReportCounter reports; // the entry without a name is reported and left out
        inst->get_property_list(&inst_props);
        EXPECT_EQ(reports.count(), 1);
    }
    // What the script's own _get_property_list returns follows the declared members. The nameless
    // entry is dropped without losing "extra".
    EXPECT_EQ(names_of(inst_props), std::vector<std::string>({"alpha", "beta", "trace", "gamma", "extra"}));
    EXPECT_EQ(inst->get_rpc_mode("ping"), int(MultiplayerAPI::RPC_MODE_REMOTE)); // from the base level
    EXPECT_EQ(inst->get_rset_mode("gamma"), int(MultiplayerAPI::RPC_MODE_PUPPET));
    EXPECT_EQ(inst->get_rset_mode("alpha"), 0);
    bool valid = false;
    EXPECT_EQ(inst->get_property_type("beta", &valid), Variant::INT);
    EXPECT_TRUE(valid);

    // Notifications run every level's handler, the most derived first.
    Array(o->get("trace")).clear();
    o->notification(7);
    EXPECT_EQ(String(o->get("trace")), "[B 7, A 7]");

    // A "_get_property_list" that gives no array spoils the whole list.
    Ref<VXScript> bad(file->constant_map["Bad"]);
    Variant bad_obj = bad->call("new", nullptr, 0, ce);
    List<PropertyInfo> none;
    ReportCounter reports;
    // Returning 5 costs the object even its inherited members: alpha, beta and trace are missing
    // from the result too.
    static_cast<Object *>(bad_obj)->get_script_instance()->get_property_list(&none);
    EXPECT_TRUE(none.empty());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Wrong type for _get_property_list, must be an array of dictionaries.");

    EXPECT_FALSE(file->is_tool());
    Ref<VXScript> tool = compile("tool\nextends Reference\n");
    ASSERT_TRUE(tool.is_valid());
    EXPECT_TRUE(tool->is_tool());
}

} // namespace

namespace {

typedef VXScriptRuntimeTest VXScriptReloadTest;

TEST_F(VXScriptReloadTest, ReloadingUnderInstancesKeepsTheirMembersByName) {
    Ref<VXScript> script = compile("extends Reference\n\nvar a = 1\n\nfunc get_a():\n    return a\n");
    ASSERT_TRUE(script.is_valid());
    Variant::CallError ce;
    Variant obj = script->call("new", nullptr, 0, ce);
    Object *o = obj;
    // 7 differs from the declared default of 1, so a value that was kept can be told from one that
    // was reset.
    o->set("a", 7);

    {
        ReportCounter reports;
        // Without the argument to keep state, a reload is refused while an instance lives. The
        // refusal leaves the script and the object usable for the reload that follows.
        EXPECT_EQ(script->reload(false), ERR_ALREADY_IN_USE);
        EXPECT_EQ(reports.count(), 1);
    }
    // A member added in front moves a's slot; a keeps its value, the new one starts at its default.
    script->set_source_code("extends Reference\n\nvar b = \"new\"\nvar a = 1\n\nfunc get_a():\n    return a * 10\n");
    ASSERT_EQ(script->reload(true), OK);
    // 70 needs both the new code and the kept value: the old function would give 7, and a reset
    // member would give 10.
    EXPECT_EQ(int64_t(o->call("get_a")), 70);
    EXPECT_EQ(String(o->get("b")), "new");
}

TEST_F(VXScriptReloadTest, AScriptCannotBeRebuiltUnderItsOwnRunningCall) {
    // The inner class's function reloads the outer script: both records are on the stack.
    Ref<VXScript> script = compile("extends Reference\n\nclass Inner:\n    static func again(s):\n"
                                   "        return s.reload(true)\n\nfunc again():\n"
                                   "    var r = get_script().reload(true)\n    return [r, Inner.again(get_script())]\n");
    ASSERT_TRUE(script.is_valid());
    Variant::CallError ce;
    Variant obj = script->call("new", nullptr, 0, ce);
    Object *o = obj;
    ReportCounter reports;
    // The first entry comes from a reload asked for by again() itself, the second from
    // Inner.again() with the outer again() still waiting below it. A refusal is returned as a
    // value, so the script carries on and builds the array.
    const Array results = o->call("again");
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(int64_t(results[0]), int64_t(ERR_BUSY));
    EXPECT_EQ(int64_t(results[1]), int64_t(ERR_BUSY));
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.last().message, "Cannot reload the script \"res://test.vx\" while one of its functions is running.");
    // Once the call has returned the script rebuilds as before.
    EXPECT_EQ(script->reload(true), OK);
    // The object made before the rebuild still works. Its two inner reloads are refused again, so
    // only the size of the result is checked.
    EXPECT_EQ(Array(o->call("again")).size(), 2);
}

// Text with placeholders such as %BASE% would not parse. reload() accepts it with OK and no report
// but builds nothing, so OK alone does not mean the script can make instances.
TEST_F(VXScriptReloadTest, TemplateTextIsNotCompiled) {
    ReportCounter reports;
    Ref<VXScript> script;
    script.instance();
    script->set_source_code("extends %BASE%\n\nfunc _ready():\n%TS%pass\n");
    EXPECT_EQ(script->reload(), OK);
    EXPECT_FALSE(script->can_instance());
    EXPECT_EQ(reports.count(), 0);

    // A compiled script keeps what it had when its text becomes a template.
    script->set_source_code("extends Reference\nconst K = 3\n");
    ASSERT_EQ(script->reload(), OK);
    script->set_source_code("extends %BASE%\n");
    EXPECT_EQ(script->reload(), OK);
    EXPECT_TRUE(script->can_instance());
    // The constant from the last real compile is still there, so skipping a template does not
    // clear the script first.
    EXPECT_EQ(int64_t(script->constant_map["K"]), 3);
}

} // namespace
