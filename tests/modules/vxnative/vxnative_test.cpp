/*
 * Checks how a library description selects its paths, and how it is loaded, saved and edited; no
 * shared object is opened, so the paths are only strings. Most texts are written to a temporary
 * directory and passed through the resource loader, while the property tests begin with an empty
 * description in memory. A key such as "64.release" is split at its dots into tags, and the OS
 * object of the fixture answers which of them hold, so it must exist before a description selects
 * anything. Results are read back through the getters, the config file or the saved text.
 */
#include "modules/vxnative/vxnative.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "core/object/class_db.h"
#include "core/os/os.h"
#include "tests/test_utils/report_counter.h"

namespace {

class VXNativeLibraryTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!ClassDB::class_exists("VXNativeLibrary")) {
            ClassDB::register_class<VXNativeLibrary>();
        }
    }

    // Answers the feature tests as the server does: "Server", plus "64" and "release" on every
    // build this runs on.
    struct ServerOS : OS {
        String get_name() const override { return "Server"; }
    } os;
    std::string dir;

    void SetUp() override {
        // mkdtemp writes the generated name over the X characters, so the pattern has to be a
        // writable array. A new directory for each test keeps the files of one from reaching
        // another.
        char pattern[] = "/tmp/vxnative_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        const std::string command = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }

    String path(const char *p_name) const { return String::utf8((dir + "/" + p_name).c_str()); }
    // The stream is a temporary that closes at the end of the statement, so the text is complete
    // on disk before a loader opens the file. An existing file is replaced.
    void write(const char *p_name, const std::string &p_text) const { std::ofstream(dir + "/" + p_name) << p_text; }
    // A file that cannot be opened reads as an empty string, not as a failure.
    std::string read(const char *p_name) const {
        std::ifstream in(dir + "/" + p_name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Every call overwrites the same file, so only the last text is on disk; a description loaded
    // earlier has to keep its own values.
    Ref<VXNativeLibrary> load(const std::string &p_text, Error *r_error = nullptr) {
        write("lib.vxnlib", p_text);
        VXNativeLibraryResourceLoader loader;
        return loader.load(path("lib.vxnlib"), String(), r_error);
    }
};

// No platform reports "no_such_tag".
TEST_F(VXNativeLibraryTest, SelectsTheFirstKeyWhoseEveryTagThePlatformHas) {
    struct Case {
        const char *entry;
        const char *dependencies;
        const char *path;
        std::vector<std::string> deps;
    };
    // For example, "64.no_such_tag" gives the tags "64", which holds, and "no_such_tag", which
    // does not, so the search goes on to "release" and takes yes.so. When no key matches, the path
    // or the list is empty and the load still succeeds.
    const Case cases[] = {
        // Order, not specificity, decides.
        {"64=\"res://one.so\"\n64.release=\"res://two.so\"\n", "", "res://one.so", {}},
        {"64.release=\"res://two.so\"\n64=\"res://one.so\"\n", "", "res://two.so", {}},
        // One missing tag rejects the key; a key as a whole is never a tag.
        {"64.no_such_tag=\"res://no.so\"\nrelease=\"res://yes.so\"\n", "", "res://yes.so", {}},
        // An empty part is a tag of its own, which nobody reports.
        {"64.=\"res://no.so\"\n", "", "", {}},
        {"no_such_tag=\"res://no.so\"\n", "", "", {}},
        {"Server.64=\"res://server.so\"\n", "", "res://server.so", {}},
        // Entry and dependencies choose independently.
        {"no_such_tag=\"res://no.so\"\n", "64=[\"res://a.so\", \"res://b.so\"]\n", "", {"res://a.so", "res://b.so"}},
        {"64=\"res://one.so\"\n", "no_such_tag=[\"res://a.so\"]\nrelease=[\"res://c.so\"]\n", "res://one.so",
         {"res://c.so"}},
    };
    for (const Case &c : cases) {
        std::string text = std::string("[entry]\n") + c.entry;
        // An empty string leaves the section out of the file altogether, so these rows also cover
        // a description without dependencies.
        if (*c.dependencies) {
            text += std::string("[dependencies]\n") + c.dependencies;
        }
        // Starting from an error shows that a successful load writes OK itself.
        Error err = FAILED;
        Ref<VXNativeLibrary> library = load(text, &err);
        ASSERT_TRUE(library.is_valid());
        EXPECT_EQ(err, OK) << text;
        EXPECT_EQ(library->get_current_library_path(), String(c.path)) << text;
        const PoolStringArray deps = library->get_current_dependencies();
        // The sizes must agree before the loop, which indexes the expected list by the size of the
        // actual one.
        ASSERT_EQ(deps.size(), (int)c.deps.size()) << text;
        for (int i = 0; i < deps.size(); i++) {
            EXPECT_EQ(deps[i], String::utf8(c.deps[i].c_str())) << text;
        }
    }
}

TEST_F(VXNativeLibraryTest, LoadFillsTheMissingGeneralKeysAfterTheFileSectionsAndSavesThem) {
    Ref<VXNativeLibrary> library = load("[entry]\n64=\"res://lib.so\"\n");
    EXPECT_TRUE(library->should_load_once());
    EXPECT_FALSE(library->is_singleton());
    EXPECT_TRUE(library->is_reloadable());
    EXPECT_EQ(library->get_symbol_prefix(), "vexel_");

    VXNativeLibraryResourceSaver saver;
    ASSERT_EQ(saver.save(path("out.vxnlib"), library), OK);
    // The whole text is compared, so the order counts too: the section read from the file stays
    // first, and the four filled-in keys follow in a fixed order.
    EXPECT_EQ(read("out.vxnlib"), "[entry]\n\n64=\"res://lib.so\"\n\n[general]\n\nsingleton=false\nload_once=true\n"
                                  "symbol_prefix=\"vexel_\"\nreloadable=true\n");

    // The general values read back, whatever their order in the file.
    Ref<VXNativeLibrary> custom =
        load("[general]\nreloadable=false\nsymbol_prefix=\"mine_\"\nsingleton=true\nload_once=false\n");
    // Each of the four values differs from its default, so a key that was not read would show up
    // here.
    EXPECT_FALSE(custom->should_load_once());
    EXPECT_TRUE(custom->is_singleton());
    EXPECT_FALSE(custom->is_reloadable());
    EXPECT_EQ(custom->get_symbol_prefix(), "mine_");
}

// A description that stops half-way could name another library file than the one it was meant
// to: the loader gives nothing, with the error.
TEST_F(VXNativeLibraryTest, BadFilesGiveNoLibraryAndTheError) {
    ReportCounter reports;
    Error err = OK;
    // The entry line is complete and would select a path by itself. The quote left open after it
    // still makes the whole load fail, so the good part is not handed out.
    Ref<VXNativeLibrary> library = load("[entry]\n64=\"res://lib.so\"\nbad=\"unterminated\n", &err);
    EXPECT_TRUE(library.is_null());
    EXPECT_EQ(err, ERR_PARSE_ERROR);

    VXNativeLibraryResourceLoader loader;
    // Cleared so that the code checked below can only come from this second load.
    err = OK;
    Ref<Resource> missing = loader.load(path("missing.vxnlib"), String(), &err);
    EXPECT_TRUE(missing.is_null());
    EXPECT_EQ(err, ERR_FILE_NOT_FOUND);
}

TEST_F(VXNativeLibraryTest, DynamicPropertiesEditTheOwnFileAndReselect) {
    Ref<VXNativeLibrary> library;
    library.instance();
    bool valid = false;
    library->set("entry/64", "res://a.so", &valid);
    EXPECT_TRUE(valid);
    // Reset before each set, so that true is the answer to that call and not left over from the
    // one before.
    valid = false;
    library->set("dependency/release", Array(), &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(library->get_current_library_path(), "res://a.so");
    EXPECT_EQ(library->get("entry/64"), Variant("res://a.so"));

    List<PropertyInfo> list;
    library->get_property_list(&list);
    // A flag stays false both when the property is not listed and when it is listed with another
    // type.
    bool saw_entry = false, saw_dependency = false;
    for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
        if (e->get().name == "entry/64") {
            saw_entry = e->get().type == Variant::STRING;
        }
        if (e->get().name == "dependency/release") {
            // The property is listed as a string although an array was stored in it above: the
            // listed type does not follow the value.
            saw_dependency = e->get().type == Variant::STRING;
        }
    }
    EXPECT_TRUE(saw_entry);
    EXPECT_TRUE(saw_dependency);

    // Nil removes the key, the section with its last key, and the selection.
    valid = false;
    library->set("entry/64", Variant(), &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(library->get_current_library_path(), "");
    EXPECT_FALSE(library->get_config_file()->has_section("entry"));

    ReportCounter reports;
    // Reading a key that is gone gives nil and one report, unlike setting it to nil, which is
    // accepted as a removal.
    EXPECT_EQ(library->get("entry/64"), Variant());
    EXPECT_EQ(reports.count(), 1);
}

TEST_F(VXNativeLibraryTest, SetConfigFileAppliesAnotherFileAndRefusesNull) {
    Ref<VXNativeLibrary> library;
    library.instance();
    Ref<ConfigFile> other;
    other.instance();
    other->set_value("general", "symbol_prefix", "ext_");
    other->set_value("entry", "64", "res://x.so");
    library->set_config_file(other);
    EXPECT_EQ(library->get_symbol_prefix(), "ext_");
    EXPECT_EQ(library->get_current_library_path(), "res://x.so");
    // The general values reach the own file; the entries are only selected from the other one.
    EXPECT_EQ(library->get_config_file()->get_value("general", "symbol_prefix"), Variant("ext_"));
    // The applied file holds no such key, so the own file has the general keys beyond those it was
    // given.
    EXPECT_TRUE(library->get_config_file()->has_section_key("general", "reloadable"));

    ReportCounter reports;
    library->set_config_file(Ref<ConfigFile>());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_config_file.is_null()\" is true.");
    // The refused null leaves the earlier selection in place.
    EXPECT_EQ(library->get_current_library_path(), "res://x.so");
}

TEST_F(VXNativeLibraryTest, FormatRecognition) {
    VXNativeLibraryResourceLoader loader;
    // The extension is matched without regard to case, while the type is matched exactly: the
    // parent type "Resource" is not handled.
    EXPECT_EQ(loader.get_resource_type("res://a.VXNLIB"), "VXNativeLibrary");
    EXPECT_EQ(loader.get_resource_type("res://a.txt"), "");
    EXPECT_TRUE(loader.handles_type("VXNativeLibrary"));
    EXPECT_FALSE(loader.handles_type("Resource"));

    VXNativeLibraryResourceSaver saver;
    Ref<Resource> plain;
    plain.instance();
    EXPECT_FALSE(saver.recognize(plain));
    EXPECT_EQ(saver.save(path("x.vxnlib"), plain), ERR_INVALID_DATA);
    // An absent file and an empty one both read as empty, so this shows that no text was written,
    // not whether a file was created.
    EXPECT_TRUE(read("x.vxnlib").empty());
}

} // namespace
