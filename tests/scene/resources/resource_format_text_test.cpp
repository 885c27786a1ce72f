/*
 * Exercises the text format for scenes and resources in both directions, on real files in a
 * temporary folder. The first suite feeds handwritten text to the loader and checks the instanced
 * nodes, the shared sub-resources, the step-by-step polling, the parse errors and the renaming of
 * dependencies. The second suite derives from the same fixture and compares what the saver writes
 * with the expected text, byte for byte. Both swap the process-wide file and directory factories
 * for the Unix ones while they run, and put the old ones back afterwards.
 */
#include "scene/resources/resource_format_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "core/io/dir_access.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "scene/main/timer.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Files under a fresh folder of the system's temporary directory, removed at the end.
class TextFormatTest : public ::testing::Test {
protected:
    std::string dir;
    // Full paths that TearDown unlinks. The folder itself goes by rmdir, which takes only an empty
    // directory, so a file that is not listed here leaves the folder behind.
    std::vector<std::string> written;
    // Static because the suite-level set-up and tear-down are static too; they hold the factories
    // in use before the suite began.
    static FileAccess::CreateFunc saved_file_func;
    static DirAccess::CreateFunc saved_dir_func;

    // Real files for this suite only; the others keep the set-up they had.
    static void SetUpTestSuite() {
        // The old factories must be read before make_default replaces them, or there would be
        // nothing to restore.
        saved_file_func = FileAccess::get_create_func(FileAccess::ACCESS_FILESYSTEM);
        saved_dir_func = DirAccess::get_create_func(DirAccess::ACCESS_FILESYSTEM);
        FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
        DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);
    }
    static void TearDownTestSuite() {
        FileAccess::set_create_func(FileAccess::ACCESS_FILESYSTEM, saved_file_func);
        DirAccess::set_create_func(DirAccess::ACCESS_FILESYSTEM, saved_dir_func);
    }

    void SetUp() override {
        // A writable array rather than a pointer to a literal, since mkdtemp replaces the X
        // characters in place with the name it picked.
        char templ[] = "/tmp/vexel_text_format_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
    }
    void TearDown() override {
        for (const std::string &f : written) {
            unlink(f.c_str());
        }
        rmdir(dir.c_str());
    }

    // Only builds the path and does not record it: a test that has the saver create a file here
    // must add it to the written list itself.
    String path(const char *p_name) const { return String((dir + "/" + p_name).c_str()); }

    String write(const char *p_name, const String &p_text) {
        const String p = path(p_name);
        FileAccessRef f = FileAccess::open(p, FileAccess::WRITE);
        EXPECT_TRUE(bool(f));
        if (f) {
            f->store_string(p_text);
        }
        written.push_back(text(p));
        // Listed beside the file in case a dependency rename leaves its .depren file behind;
        // unlinking a name that does not exist does no harm, as the result is ignored.
        written.push_back(text(p) + ".depren");
        return p;
    }

    // A file that cannot be opened reads as an empty string, so in the comparisons below it shows
    // up as a text mismatch.
    String read(const String &p_path) {
        FileAccessRef f = FileAccess::open(p_path, FileAccess::READ);
        return f ? f->get_as_utf8_string() : String();
    }
};

// Storage for the static members, null until SetUpTestSuite fills them.
FileAccess::CreateFunc TextFormatTest::saved_file_func = nullptr;
DirAccess::CreateFunc TextFormatTest::saved_dir_func = nullptr;

TEST_F(TextFormatTest, SceneWithNestedNodesResourcesAndConnectionsLoadsAndInstances) {
    write("ext.tres", "[vx_resource type=\"Resource\" format=2]\n\n[resource]\nresource_name = \"outside\"\n");
    // Both resources use id 1, which shows that external and sub-resource ids are numbered apart:
    // ExtResource(1) must give "outside" and SubResource( 1 ) "inside". The external path is
    // relative and resolves against the scene's own folder. One semicolon stands inside a string
    // and must survive, the other starts a comment after a value.
    const String scene_path =
        write("main.tscn", "[vx_scene load_steps=3 format=2]\n"
                           "\n"
                           "[ext_resource path=\"ext.tres\" type=\"Resource\" id=1]\n"
                           "\n"
                           "[sub_resource type=\"Resource\" id=1]\n"
                           "resource_name = \"inside\"\n"
                           "\n"
                           "[node name=\"Root\" type=\"Node\"]\n"
                           "editor_description = \"root ; not a comment\"\n"
                           "\n"
                           "[node name=\"Clock\" type=\"Timer\" parent=\".\" groups=[\"clocks\", \"all\"]]\n"
                           "wait_time = 2.5 ; a comment\n"
                           "__meta__ = { \"a\": ExtResource(1), \"b\": SubResource( 1 ) }\n"
                           "\n"
                           "[node name=\"Leaf\" type=\"Node\" parent=\"Clock\"]\n"
                           "\n"
                           "[connection signal=\"timeout\" from=\"Clock\" to=\".\" method=\"set_name\" "
                           "binds=[ \"Renamed\" ]]\n");
    Error err;
    Ref<Resource> res = ResourceLoader::load(scene_path, "", true, &err);
    ASSERT_EQ(err, OK);
    Ref<PackedScene> scene(Variant(res.ptr()));
    ASSERT_TRUE(scene.is_valid());
    EXPECT_EQ(scene->get_path(), scene_path);

    // The instanced tree belongs to the test, which frees it from the root at the end.
    Node *root = scene->instance();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->get_filename(), scene_path);
    EXPECT_EQ(String(root->get("editor_description")), "root ; not a comment");
    Timer *clock = Object::cast_to<Timer>(root->get_node_or_null(NodePath("Clock")));
    ASSERT_NE(clock, nullptr);
    EXPECT_DOUBLE_EQ(clock->get_wait_time(), 2.5);
    EXPECT_TRUE(clock->is_in_group("clocks") && clock->is_in_group("all"));
    EXPECT_EQ(clock->get_owner(), root);
    Node *leaf = root->get_node_or_null(NodePath("Clock/Leaf"));
    ASSERT_NE(leaf, nullptr);
    // The owner is the root of the scene, not the parent: Leaf sits under Clock, yet both report
    // the same owner.
    EXPECT_EQ(leaf->get_owner(), root);

    Dictionary meta = clock->get("__meta__");
    Ref<Resource> outside(meta["a"]);
    Ref<Resource> inside(meta["b"]);
    ASSERT_TRUE(outside.is_valid() && inside.is_valid());
    EXPECT_EQ(outside->get_name(), "outside");
    EXPECT_EQ(inside->get_name(), "inside");
    // A sub-resource is addressed by its file's path, "::" and its id, here 1.
    EXPECT_EQ(inside->get_path(), scene_path + "::1");

    (void)clock->emit_signal("timeout");
    // The emit passes no argument, so the name comes from the connection's binds:
    // set_name("Renamed") has run on the root by the time emit_signal returns.
    EXPECT_EQ(String(root->get_name()), "Renamed");
    memdelete(root);
}

TEST_F(TextFormatTest, ResourceFileLoadsStepByStep) {
    // Spaces inside an unquoted property name are dropped, so "resource_ name" sets resource_name,
    // while a quoted name is accepted as well. The id of 3 shows that numbering need not start at
    // 1.
    const String p = write("res.tres", "[vx_resource type=\"Resource\" load_steps=2 format=2]\n\n"
                                       "[sub_resource type=\"Resource\" id=3]\n\n"
                                       "[resource]\n"
                                       "resource_ name = \"spaces vanish\"\n"
                                       "\"resource_local_to_scene\" = true\n");
    Ref<ResourceInteractiveLoader> loader = ResourceFormatLoaderText::singleton->load_interactive(p);
    ASSERT_TRUE(loader.is_valid());
    // Two stages: the one sub-resource and the main resource.
    EXPECT_EQ(loader->get_stage_count(), 2);
    EXPECT_EQ(loader->poll(), OK); // the sub-resource
    EXPECT_EQ(loader->get_stage(), 1);
    EXPECT_TRUE(loader->get_resource().is_null());
    // The end of the file is the sign of success here: this poll reads the main resource and
    // finishes, which is why the resource is null before it and valid after it.
    EXPECT_EQ(loader->poll(), ERR_FILE_EOF);
    EXPECT_EQ(loader->poll(), ERR_FILE_EOF); // sticky
    EXPECT_EQ(loader->get_stage(), 2);
    Ref<Resource> r = loader->get_resource();
    ASSERT_TRUE(r.is_valid());
    EXPECT_EQ(r->get_name(), "spaces vanish");
    EXPECT_TRUE(r->is_local_to_scene());
}

TEST_F(TextFormatTest, MalformedFilesFailWithTheirErrorAndLine) {
    // One damaged file and the failure it must cause. An empty message means that only the error
    // code and the presence of some report are checked, and the line then goes unused.
    struct Case {
        const char *name;
        const char *content;
        Error error;
        const char *message; // the report's end, after "path:line - Parse Error: "
        int line;
    };
    const Case cases[] = {
        {"only_header.tscn", "[vx_scene format=2]\n", ERR_FILE_CORRUPT, "Unexpected end of file", 2},
        {"ends_after_ext.tscn", "[vx_scene format=2]\n[ext_resource path=\"good.tres\" type=\"Resource\" id=1]\n",
         ERR_FILE_CORRUPT, "Unexpected end of file", 3},
        {"ends_in_sub.tres", "[vx_resource type=\"Resource\"]\n[sub_resource type=\"Resource\" id=1]\nx = 1\n",
         ERR_FILE_CORRUPT, "Unexpected end of file", 4},
        {"newer.tscn", "[vx_scene format=3]\n[node name=\"A\" type=\"Node\"]\n", ERR_PARSE_ERROR,
         "Saved with newer format version", 1},
        {"untyped.tres", "[vx_resource format=2]\n[resource]\n", ERR_PARSE_ERROR,
         "Missing 'type' field in 'vx_resource' tag", 1},
        {"other.tres", "[something]\n[resource]\n", ERR_PARSE_ERROR, "Unrecognized file type: something", 1},
        {"conn_first.tscn",
         "[vx_scene]\n[connection signal=\"a\" from=\".\" to=\".\" method=\"b\"]\n[node name=\"A\" "
         "type=\"Node\"]\n",
         ERR_FILE_CORRUPT, "Unknown tag in file: connection", 2},
        {"extra_tag.tres", "[vx_resource type=\"Resource\"]\n[resource]\n\n; note\n[node name=\"x\"]\n",
         ERR_FILE_CORRUPT, "Extra tag found when parsing main resource file", 5},
        {"string_id.tscn", "[vx_scene]\n[node name=\"A\" type=\"Node\"]\nx = ExtResource( \"1\" )\n", ERR_PARSE_ERROR,
         "Expected number (sub-resource index)", 3},
        {"node_in_res.tres", "[vx_resource type=\"Resource\"]\n[node name=\"A\"]\n", ERR_FILE_CORRUPT,
         "found the 'node' tag on a resource file!", 2},
        {"not_a_resource.tres", "[vx_resource type=\"Node\"]\n[resource]\n", ERR_FILE_CORRUPT,
         "Can't create sub resource of type, because not a resource: Node", 2},
        {"placeholder_root.tscn", "[vx_scene]\n[node name=\"A\" instance_placeholder=\"res://x.tscn\"]\n",
         ERR_FILE_CORRUPT, "Instance Placeholder can't be used for inheritance.", 2},
        {"conn_missing.tscn",
         "[vx_scene]\n[node name=\"A\" type=\"Node\"]\n[connection from=\".\" to=\".\" method=\"b\"]\n",
         ERR_FILE_CORRUPT, "missing 'signal' field from connection tag", 3},
        {"deep.tscn", "[vx_scene]\n[node name=\"A\" type=\"Node\"]\nx = [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[",
         ERR_PARSE_ERROR, "", 3},
    };
    // The external resource named by ends_after_ext.tscn has to load, so that the failure seen is
    // the early end of the file and not a missing dependency.
    write("good.tres", "[vx_resource type=\"Resource\"]\n[resource]\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const String p = write(c.name, c.content);
        // A fresh counter for each case keeps the reports of one file from satisfying the next.
        ReportCounter reports;
        Error err = OK;
        Ref<Resource> r = ResourceFormatLoaderText::singleton->load(p, p, &err);
        EXPECT_TRUE(r.is_null());
        EXPECT_EQ(err, c.error);
        // Fatal, because the failure message below reads the first report and needs one to exist.
        ASSERT_GE(reports.count(), 1);
        if (c.message[0]) {
            const std::string expected = text(p) + ":" + std::to_string(c.line) + " - Parse Error: " + c.message;
            // Every report is searched, as the parse error need not be the first one: loading may
            // report more than once for the same file.
            bool found = false;
            for (const Report &rep : reports.reports()) {
                found = found || rep.error == expected;
            }
            EXPECT_TRUE(found) << "expected " << expected << ", first: " << reports.error(0);
        }
    }
}

TEST_F(TextFormatTest, SubResourcesAlreadyInTheCacheAreReusedUnchanged) {
    // Two sub_resource tags with one id: the second finds the first in the cache.
    const String p = write("twice.tres", "[vx_resource type=\"Resource\" load_steps=3 format=2]\n\n"
                                         "[sub_resource type=\"Resource\" id=1]\n"
                                         "resource_name = \"first\"\n\n"
                                         "[sub_resource type=\"Resource\" id=1]\n"
                                         "resource_name = \"second\"\n\n"
                                         "[resource]\n"
                                         "__meta__ = { \"a\": SubResource( 1 ) }\n");
    Error err;
    Ref<Resource> main = ResourceFormatLoaderText::singleton->load(p, p, &err);
    ASSERT_EQ(err, OK);
    Ref<Resource> sub(main->get_meta("a"));
    ASSERT_TRUE(sub.is_valid());
    // The second tag's properties are read past without being applied, so the name stays "first"
    // and never becomes "second".
    EXPECT_EQ(sub->get_name(), "first");
    EXPECT_EQ(sub->get_path(), p + "::1");
    EXPECT_EQ(main->get_path(), p);

    // Loaded again while both live: the same sub-resource with its changed properties, and a main
    // resource that leaves the cached one its path.
    sub->set_name("changed");
    Ref<Resource> again = ResourceFormatLoaderText::singleton->load(p, p, &err);
    ASSERT_EQ(err, OK);
    // Compares references, so this asks for the very same object and not for an equal copy.
    EXPECT_EQ(Ref<Resource>(again->get_meta("a")), sub);
    EXPECT_EQ(sub->get_name(), "changed");
    // The first main resource is still alive and holds the path p, so the second copy stays
    // without one.
    EXPECT_EQ(again->get_path(), "");
}

TEST_F(TextFormatTest, TypesAndExtensions) {
    ResourceFormatLoaderText *loader = ResourceFormatLoaderText::singleton;
    // This file was never written, so for .tscn the extension alone settles the type. For .tres
    // the header decides, even when it is a scene header, as the next two checks show.
    EXPECT_EQ(loader->get_resource_type(path("missing.tscn")), "PackedScene");
    EXPECT_EQ(loader->get_resource_type(write("a.tres", "[vx_resource type=\"Theme\" format=2]\n")), "Theme");
    EXPECT_EQ(loader->get_resource_type(write("b.tres", "[vx_scene format=2]\n")), "PackedScene");
    {
        // The counter is confined to this block so that it covers just the one call: a format
        // number of 3 gives an empty type and a single report.
        ReportCounter reports;
        EXPECT_EQ(loader->get_resource_type(write("c.tres", "[vx_resource type=\"Theme\" format=3]\n")), "");
        EXPECT_EQ(reports.count(), 1);
    }
    EXPECT_EQ(loader->get_resource_type(path("x.png")), "");

    List<String> ext;
    loader->get_recognized_extensions_for_type("PackedScene", &ext);
    EXPECT_EQ(ext.size(), 1);
    // Emptied so that the second count holds only the answer for "Resource", which gets two
    // extensions where "PackedScene" gets one.
    ext.clear();
    loader->get_recognized_extensions_for_type("Resource", &ext);
    EXPECT_EQ(ext.size(), 2);
}

TEST_F(TextFormatTest, DependenciesAreListedAndRenamedInPlace) {
    const String p = write("deps.tscn", "[vx_scene load_steps=3 format=2]\n\n"
                                        "[ext_resource path=\"sub/a.tres\" type=\"Resource\" id=1]\n"
                                        "[ext_resource path=\"res://b.tscn\" type=\"PackedScene\" id=2]\n"
                                        "\n"
                                        "[node name=\"A\" type=\"Node\"] ; kept as it is\n"
                                        "x = ExtResource( 1 )\n");
    List<String> deps;
    ResourceFormatLoaderText::singleton->get_dependencies(p, &deps, true);
    ASSERT_EQ(deps.size(), 2);
    EXPECT_EQ(deps.front()->get(), String((dir + "/sub/a.tres::Resource").c_str()));
    EXPECT_EQ(deps.back()->get(), "res://b.tscn::PackedScene");

    Map<String, String> renames;
    // The renames are keyed by the full path, as get_dependencies lists it, and not by the
    // relative text in the file. The new path is turned back into a relative one on writing:
    // sub/a.tres becomes moved/a.tres.
    renames[String((dir + "/sub/a.tres").c_str())] = String((dir + "/moved/a.tres").c_str());
    renames["res://b.tscn"] = "res://c.tscn";
    ASSERT_EQ(ResourceFormatLoaderText::singleton->rename_dependencies(p, renames), OK);
    // Apart from the two paths the text must come through untouched, with its comment, blank lines
    // and ExtResource ids, so the nodes need no change after a rename.
    EXPECT_EQ(read(p), "[vx_scene load_steps=3 format=2]\n\n"
                       "[ext_resource path=\"moved/a.tres\" type=\"Resource\" id=1]\n"
                       "[ext_resource path=\"res://c.tscn\" type=\"PackedScene\" id=2]\n"
                       "\n"
                       "[node name=\"A\" type=\"Node\"] ; kept as it is\n"
                       "x = ExtResource( 1 )\n");
    EXPECT_FALSE(FileAccess::exists(p + ".depren"));

    // A file without dependencies is left alone; a damaged one is refused and left as it was.
    const String plain = "[vx_scene format=2]\n[node name=\"A\" type=\"Node\"]\n";
    const String q = write("plain.tscn", plain);
    EXPECT_EQ(ResourceFormatLoaderText::singleton->rename_dependencies(q, renames), OK);
    EXPECT_EQ(read(q), plain);
    // The ext_resource tag has no type, unlike those in deps.tscn.
    const String damaged = "[vx_scene format=2]\n[ext_resource path=\"a.tres\" id=1]\n[node name=\"A\"]\n";
    const String d = write("damaged.tscn", damaged);
    ReportCounter reports;
    EXPECT_EQ(ResourceFormatLoaderText::singleton->rename_dependencies(d, renames), ERR_FILE_CORRUPT);
    EXPECT_EQ(read(d), damaged);
    EXPECT_FALSE(FileAccess::exists(d + ".depren"));
}

} // namespace

namespace {

// A suite of its own over the same fixture. GoogleTest runs the inherited suite set-up and
// tear-down again for it; the shared static members can be reused because one suite is torn down
// before the next is set up.
class TextWriterTest : public TextFormatTest {};

TEST_F(TextWriterTest, SceneTextRoundTripsByteForByte) {
    const String ext =
        write("ext.tres", "[vx_resource type=\"Resource\" format=2]\n\n[resource]\nresource_name = \"x\"\n");
    // The input has to be in the exact form the saver produces, since the copy is compared byte
    // for byte: groups in alphabetical order, a quoted name where the key has a space, "binds= ["
    // with its odd spacing, and flags only on the connection that differs from the default. The
    // sub-resource id of 4 must be kept and not renumbered to 1. The load_steps value of 3 counts
    // the external resource, the sub-resource and the scene.
    const String original =
        "[vx_scene load_steps=3 format=2]\n"
        "\n"
        "[ext_resource path=\"" +
        ext +
        "\" type=\"Resource\" id=1]\n"
        "\n"
        "[sub_resource type=\"Resource\" id=4]\n"
        "resource_name = \"inside\"\n"
        "\n"
        "[node name=\"Root\" type=\"Node\"]\n"
        "editor_description = \"a \\\"quoted\\\" text\"\n"
        "\n"
        "[node name=\"Clock\" type=\"Timer\" parent=\".\" groups=[\"all\", \"clocks\"]]\n"
        "wait_time = 2.5\n"
        "\"odd key\" = 1\n"
        "outside = ExtResource( 1 )\n"
        "\n"
        "[node name=\"Leaf \\\"1\\\"\" type=\"Node\" parent=\"Clock\" index=\"0\"]\n"
        "inside = SubResource( 4 )\n"
        "list = [ 1, \"two\" ]\n"
        "\n"
        "[connection signal=\"timeout\" from=\"Clock\" to=\".\" method=\"set_name\" binds= [ \"R\" ]]\n"
        "[connection signal=\"ready\" from=\"Clock/Leaf \\\"1\\\"\" to=\".\" method=\"print_tree\" flags=3]\n"
        "\n"
        "[editable path=\"Clock\"]\n";
    const String source = write("source.tscn", original);
    Error err;
    Ref<Resource> scene = ResourceLoader::load(source, "", true, &err);
    ASSERT_EQ(err, OK);
    const String copy = path("copy.tscn");
    // The saver creates this file, so it is recorded by hand for TearDown.
    written.push_back(text(copy));
    ASSERT_EQ(ResourceSaver::save(copy, scene), OK);
    EXPECT_EQ(text(read(copy)), text(original));
    // A finished save leaves no .tmp file next to the target.
    EXPECT_FALSE(FileAccess::exists(copy + ".tmp"));
}

TEST_F(TextWriterTest, InheritedSceneRoundTripsAndInstancesOverItsBase) {
    const String base = write("base.tscn", "[vx_scene format=2]\n"
                                           "\n"
                                           "[node name=\"Base\" type=\"Timer\"]\n"
                                           "wait_time = 2.0\n"
                                           "\n"
                                           "[node name=\"Kid\" type=\"Timer\" parent=\".\" groups=[\"kids\"]]\n"
                                           "\n"
                                           "[connection signal=\"timeout\" from=\"Kid\" to=\".\" method=\"stop\"]\n");
    // The base scene first, then only the changes: the root's and Kid's properties, a new node.
    const String original = "[vx_scene load_steps=2 format=2]\n"
                            "\n"
                            "[ext_resource path=\"" +
                            base +
                            "\" type=\"PackedScene\" id=1]\n"
                            "\n"
                            "[node name=\"Derived\" instance=ExtResource( 1 )]\n"
                            "one_shot = true\n"
                            "\n"
                            "[node name=\"Kid\" parent=\".\" index=\"0\"]\n"
                            "wait_time = 4.0\n"
                            "\n"
                            "[node name=\"Extra\" type=\"Node\" parent=\".\"]\n";
    const String source = write("derived.tscn", original);
    Error err;
    Ref<PackedScene> scene(ResourceLoader::load(source, "", true, &err));
    ASSERT_EQ(err, OK);
    ASSERT_TRUE(scene.is_valid());
    const String copy = path("derived_copy.tscn");
    written.push_back(text(copy));
    ASSERT_EQ(ResourceSaver::save(copy, scene), OK);
    EXPECT_EQ(text(read(copy)), text(original));

    Node *root = scene->instance();
    ASSERT_NE(root, nullptr);
    // The derived file gives its root no type; the cast succeeds because the type comes from the
    // base scene.
    Timer *derived = Object::cast_to<Timer>(root);
    Timer *kid = Object::cast_to<Timer>(root->get_node_or_null(NodePath("Kid")));
    ASSERT_TRUE(derived && kid);
    EXPECT_EQ(String(root->get_name()), "Derived");
    EXPECT_EQ(root->get_filename(), source);
    EXPECT_TRUE(derived->is_one_shot());
    // Each value shows its source: one_shot and Kid's 4.0 come from the derived file, while the
    // root's 2.0, Kid's group and Kid's connection come from the base.
    EXPECT_EQ(derived->get_wait_time(), 2.0f);
    EXPECT_EQ(kid->get_wait_time(), 4.0f);
    EXPECT_TRUE(kid->is_in_group("kids"));
    EXPECT_TRUE(kid->is_connected("timeout", root, "stop"));
    // Kid from the base comes first and the added node after it.
    ASSERT_EQ(root->get_child_count(), 2);
    EXPECT_EQ(String(root->get_child(1)->get_name()), "Extra");
    EXPECT_EQ(root->get_child(1)->get_owner(), root);
    memdelete(root);

    // Opened for editing and saved again: still the base and only what differs from it.
    Node *edited = scene->get_state()->instance(SceneState::GEN_EDIT_STATE_MAIN_INHERITED);
    ASSERT_NE(edited, nullptr);
    Timer *edited_kid = Object::cast_to<Timer>(edited->get_node_or_null(NodePath("Kid")));
    ASSERT_NE(edited_kid, nullptr);
    edited_kid->set_wait_time(5.0);
    Ref<PackedScene> repacked;
    repacked.instance();
    ASSERT_EQ(repacked->pack(edited), OK);
    // The packed scene holds its own record of the tree, so the nodes can go before the save.
    memdelete(edited);
    const String resaved = path("derived_edited.tscn");
    written.push_back(text(resaved));
    ASSERT_EQ(ResourceSaver::save(resaved, repacked), OK);
    // Only Kid's wait_time has changed, from 4.0 to 5.0. The root's wait_time, the "kids" group
    // and the connection equal the base and stay out of the file. Extra now carries index="1", its
    // place after Kid among the root's children, which the handwritten source left out.
    EXPECT_EQ(text(read(resaved)), text("[vx_scene load_steps=2 format=2]\n"
                                        "\n"
                                        "[ext_resource path=\"" +
                                        base +
                                        "\" type=\"PackedScene\" id=1]\n"
                                        "\n"
                                        "[node name=\"Derived\" instance=ExtResource( 1 )]\n"
                                        "one_shot = true\n"
                                        "\n"
                                        "[node name=\"Kid\" parent=\".\" index=\"0\"]\n"
                                        "wait_time = 5.0\n"
                                        "\n"
                                        "[node name=\"Extra\" type=\"Node\" parent=\".\" index=\"1\"]\n"));
}

TEST_F(TextWriterTest, PackedTreeIsWrittenWithItsResources) {
    Node *root = memnew(Node);
    root->set_name("Main");
    Timer *clock = memnew(Timer);
    clock->set_name("Clock");
    root->add_child(clock);
    clock->set_owner(root);
    clock->set_one_shot(true);
    Ref<Resource> sub;
    sub.instance();
    sub->set_name("made");
    clock->set_meta("res", Variant(sub.ptr()));
    // Made with CONNECT_PERSIST, and expected back below as a connection tag without flags.
    ASSERT_EQ(clock->connect("timeout", root, "queue_free", Vector<Variant>(), Object::CONNECT_PERSIST), OK);

    Ref<PackedScene> scene;
    scene.instance();
    ASSERT_EQ(scene->pack(root), OK);
    // Frees Clock along with its parent; the resource lives on through sub and the packed scene.
    memdelete(root);
    const String target = path("packed.tscn");
    written.push_back(text(target));
    ASSERT_EQ(ResourceSaver::save(target, scene), OK);
    EXPECT_EQ(text(read(target)), "[vx_scene load_steps=2 format=2]\n"
                                  "\n"
                                  "[sub_resource type=\"Resource\" id=1]\n"
                                  "resource_name = \"made\"\n"
                                  "\n"
                                  "[node name=\"Main\" type=\"Node\"]\n"
                                  "\n"
                                  "[node name=\"Clock\" type=\"Timer\" parent=\".\"]\n"
                                  "one_shot = true\n"
                                  "__meta__ = {\n"
                                  "\"res\": SubResource( 1 )\n"
                                  "}\n"
                                  "\n"
                                  "[connection signal=\"timeout\" from=\"Clock\" to=\".\" method=\"queue_free\"]\n");
    // Saving stores the chosen number in the resource itself, where a later save can find it and
    // keep the same id.
    EXPECT_EQ(sub->get_subindex(), 1);
}

TEST_F(TextWriterTest, ResourceFileNumbersSubResourcesAndKeepsTheOldFileOnFailure) {
    Ref<Resource> main;
    main.instance();
    main->set_name("main");
    Ref<Resource> a, b;
    a.instance();
    b.instance();
    a->set_subindex(7);
    b->set_subindex(7); // a duplicate: renumbered above the largest in use
    Array both;
    (void)both.push_back(Variant(a.ptr()));
    (void)both.push_back(Variant(b.ptr()));
    // The order in the array decides who keeps the shared number: a comes first and stays 7, b
    // moves to 8.
    main->set_meta("both", both);

    const String target = path("main.tres");
    written.push_back(text(target));
    ASSERT_EQ(ResourceSaver::save(target, main), OK);
    const std::string saved = text(read(target));
    EXPECT_EQ(saved, "[vx_resource type=\"Resource\" load_steps=3 format=2]\n"
                     "\n"
                     "[sub_resource type=\"Resource\" id=7]\n"
                     "\n"
                     "[sub_resource type=\"Resource\" id=8]\n"
                     "\n"
                     "[resource]\n"
                     "resource_name = \"main\"\n"
                     "__meta__ = {\n"
                     "\"both\": [ SubResource( 7 ), SubResource( 8 ) ]\n"
                     "}\n");

    // A save that cannot take the target's place fails, leaves what is there and no temporary file.
    const String blocked = path("blocked.tres");
    // A directory stands where the file should go, and the file inside keeps it from being empty,
    // so the finished save cannot be renamed over it.
    ASSERT_EQ(mkdir(text(blocked).c_str(), 0700), 0);
    const std::string inner = text(blocked) + "/keep";
    FILE *keep = fopen(inner.c_str(), "w");
    ASSERT_NE(keep, nullptr);
    fclose(keep);
    ReportCounter reports;
    EXPECT_NE(ResourceSaver::save(blocked, main), OK);
    EXPECT_GE(reports.count(), 1);
    // access returns 0 when the file exists, so the blocked folder still has its content.
    EXPECT_EQ(access(inner.c_str(), F_OK), 0);
    DirAccessRef da = DirAccess::open(String(dir.c_str()));
    ASSERT_TRUE(bool(da));
    int entries = 0;
    ASSERT_EQ(da->list_dir_begin(), OK);
    for (String name = da->get_next(); !name.empty(); name = da->get_next()) {
        EXPECT_FALSE(name.ends_with(".tmp")) << text(name);
        entries++;
    }
    da->list_dir_end();
    EXPECT_EQ(entries, 4); // ".", "..", main.tres, blocked.tres
    // TearDown knows nothing of this folder, so it is removed here, the inner file first because
    // rmdir refuses a directory with content.
    unlink(inner.c_str());
    rmdir(text(blocked).c_str());
}

TEST_F(TextWriterTest, PropertyNamesNeedingQuotesAreQuoted) {
    EXPECT_EQ(ResourceFormatSaverTextInstance::encode_property_name("plain/name_1"), "plain/name_1");
    EXPECT_EQ(ResourceFormatSaverTextInstance::encode_property_name("with space"), "\"with space\"");
    EXPECT_EQ(ResourceFormatSaverTextInstance::encode_property_name("a=b"), "\"a=b\"");
    // Inside the quotes a quote and a backslash are each escaped: the three characters q, quote,
    // backslash become seven with the enclosing quotes. Slash, underscore and digits need no
    // quoting, while a letter outside ASCII does, though it is written unescaped.
    EXPECT_EQ(ResourceFormatSaverTextInstance::encode_property_name("q\"\\"), "\"q\\\"\\\\\"");
    EXPECT_EQ(ResourceFormatSaverTextInstance::encode_property_name(String::utf8("é")), String::utf8("\"é\""));
}

} // namespace
