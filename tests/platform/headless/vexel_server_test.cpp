// The server's start-up as vexel_server runs it (Main::setup on the headless OS), for what only the
// whole start-up shows: the class table it leaves sealed.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "core/object/class_db.h"
#include "core/object/reference.h"
#include "main/main.h"
#include "platform/headless/os_server.h"
#include "scene/resources/video_stream.h"
#include "servers/audio/audio_stream.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/test_environment.h"

namespace {

std::string text(const String &p_text) {
    return std::string(p_text.utf8().get_data());
}

struct DeclaredClass {
    std::string parent;
    std::string file; // relative to the source root
};

const char *const source_folders[] = {"core", "drivers", "servers", "scene", "modules", "main", "platform"};

// Calls p_visit(relative path, whole text) for every header and source file of the engine.
template <class F>
void for_each_source_file(const F &p_visit) {
    const std::filesystem::path root = VEXEL_SOURCE_ROOT;
    for (const char *folder : source_folders) {
        for (const auto &entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) {
                continue;
            }
            std::ifstream in(entry.path());
            std::stringstream content;
            content << in.rdbuf();
            p_visit(std::filesystem::relative(entry.path(), root).string(), content.str());
        }
    }
}

// Every class the engine's sources declare with the class macro: any object the engine makes, and
// so any object a script can be handed (an argument, a result, a signal, an id), is of one of them.
// A macro that declares a class named by its parameter counts through each of its uses.
std::map<std::string, DeclaredClass> declared_classes() {
    const std::regex declaration(R"(^\s*VXCLASS\(\s*(\w+)\s*,\s*(\w+)\s*\))");
    const std::regex macro_start(R"(^\s*#\s*define\s+(\w+)\(\s*(\w+))");
    std::map<std::string, DeclaredClass> out;
    std::map<std::string, std::pair<std::string, std::string>> class_macros; // macro to (parameter, parent)
    for_each_source_file([&](const std::string &p_file, const std::string &p_text) {
        std::istringstream lines(p_text);
        std::string line, macro, parameter;
        std::smatch found;
        while (std::getline(lines, line)) {
            if (std::regex_search(line, found, macro_start)) {
                macro = found[1];
                parameter = found[2];
            }
            if (std::regex_search(line, found, declaration)) {
                if (!macro.empty() && found[1] == parameter) {
                    class_macros[macro] = {parameter, found[2]};
                } else {
                    out[found[1]] = {found[2], p_file};
                }
            }
            if (line.empty() || line.back() != '\\') {
                macro.clear(); // the definition, if any, ends here
            }
        }
    });
    for (const auto &macro : class_macros) {
        const std::regex use("^\\s*" + macro.first + "\\(\\s*(\\w+)\\s*\\)");
        for_each_source_file([&](const std::string &p_file, const std::string &p_text) {
            std::istringstream lines(p_text);
            std::string line;
            std::smatch found;
            while (std::getline(lines, line)) {
                if (std::regex_search(line, found, use)) {
                    out[found[1]] = {macro.second.second, p_file};
                }
            }
        });
    }
    return out;
}

// True when some source file other than p_own_files names p_class (as a whole word).
bool named_elsewhere(const std::string &p_class, const std::set<std::string> &p_own_files) {
    const auto word_char = [](char p_c) { return std::isalnum(static_cast<unsigned char>(p_c)) || p_c == '_'; };
    bool named = false;
    for_each_source_file([&](const std::string &p_file, const std::string &p_text) {
        if (p_own_files.count(p_file)) {
            return;
        }
        for (size_t at = p_text.find(p_class); at != std::string::npos && !named; at = p_text.find(p_class, at + 1)) {
            const size_t end = at + p_class.size();
            named = (at == 0 || !word_char(p_text[at - 1])) && (end == p_text.size() || !word_char(p_text[end]));
        }
    });
    return named;
}

// The project's folder, removed on every way out.
struct TemporaryFolder {
    std::string path;
    ~TemporaryFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// Start-up moves into the project's folder ("--path"): the folder the test started in comes back.
struct WorkingFolderKeeper {
    std::filesystem::path path = std::filesystem::current_path();
    ~WorkingFolderKeeper() {
        std::error_code ec;
        std::filesystem::current_path(path, ec);
    }
};

// Reports of a registration refused because the table was sealed.
int refused_registrations(const ReportCounter &p_reports, std::string *r_names) {
    int count = 0;
    for (const Report &report : p_reports.reports()) {
        const std::string &message = report.message.empty() ? report.error : report.message;
        if (message.rfind("Cannot register class", 0) == 0) {
            count++;
            *r_names += " " + message.substr(0, message.find(':'));
        }
    }
    return count;
}

TEST(VexelServerStartUp, EveryEngineClassIsInTheSealedTable) {
    std::string folder = (std::filesystem::temp_directory_path() / "vexel-test-start-up-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const TemporaryFolder remover{folder};
    const WorkingFolderKeeper keeper; // gone before the folder is removed
    std::ofstream(folder + "/project.vexel") << "config_version=4\n\n[application]\n\nconfig/name=\"Start Up\"\n"
                                                "run/main_scene=\"res://main.tscn\"\nrun/disable_stdout=true\n\n"
                                                "[logging]\n\nfile_logging/enable_file_logging.pc=false\n";

    CorePause paused; // start-up registers the core itself
    OS_Server os;
    std::string path_arg = "--path";
    char *argv[] = {path_arg.data(), folder.data()};
    ASSERT_EQ(Main::setup("vexel_server_test", 2, argv), OK);
    ASSERT_TRUE(ClassDB::is_sealed());

    const std::map<std::string, DeclaredClass> declared = declared_classes();
    ASSERT_GT(declared.size(), 600u); // the scan found the sources
    {
        SCOPED_TRACE("every declared class, with the parent its declaration names");
        for (const auto &entry : declared) {
            const std::string &name = entry.first;
            if (name == "ContextTranslation") {
                // No engine code makes one (the translation loaders fill plain Translations), so no
                // script can meet one; kept out of the table on purpose. Checked, not assumed:
                EXPECT_FALSE(named_elsewhere(name, {"core/string/translation.h", "core/string/translation.cpp"}))
                        << name << " is used now: register it";
                continue;
            }
            const StringName class_name(String(name.c_str()));
            if (!ClassDB::class_exists(class_name)) {
                ADD_FAILURE() << name << " (" << entry.second.file << ") is not in the class table";
                continue;
            }
            EXPECT_EQ(text(ClassDB::get_parent_class(class_name)), entry.second.parent) << name;
        }
    }
    {
        SCOPED_TRACE("every node and resource made by name, as scripts and scenes make them");
        ReportCounter reports;
        List<StringName> classes;
        ClassDB::get_class_list(&classes);
        int made = 0;
        for (const List<StringName>::Element *e = classes.front(); e; e = e->next()) {
            const StringName &name = e->get();
            const bool node = ClassDB::is_parent_class(name, "Node");
            if (!ClassDB::can_instance(name) || (!node && !ClassDB::is_parent_class(name, "Resource"))) {
                continue;
            }
            Object *object = ClassDB::instance(name);
            if (!object) {
                continue; // a factory that this build does not install
            }
            made++;
            if (Reference *reference = Object::cast_to<Reference>(object)) {
                Ref<Reference> drop(reference);
            } else {
                memdelete(object);
            }
        }
        EXPECT_GT(made, 400);
        std::string names;
        EXPECT_EQ(refused_registrations(reports, &names), 0) << names;
    }
    {
        SCOPED_TRACE("every stream made by name makes its playback, which scripts call by name");
        ReportCounter reports;
        List<StringName> classes;
        ClassDB::get_class_list(&classes);
        int streams = 0;
        for (const List<StringName>::Element *e = classes.front(); e; e = e->next()) {
            const StringName &name = e->get();
            const bool audio = ClassDB::is_parent_class(name, "AudioStream");
            if (!ClassDB::can_instance(name) || (!audio && !ClassDB::is_parent_class(name, "VideoStream"))) {
                continue;
            }
            Ref<Reference> stream(Object::cast_to<Reference>(ClassDB::instance(name)));
            ASSERT_TRUE(stream.is_valid()) << text(name);
            streams++;
            // A stream without data may make no playback; its playback's class registers all the same.
            Ref<Reference> playback;
            if (audio) {
                playback = Object::cast_to<AudioStream>(stream.ptr())->instance_playback();
            } else {
                playback = Object::cast_to<VideoStream>(stream.ptr())->instance_playback();
            }
            if (playback.is_null()) {
                continue;
            }
            Variant::CallError error;
            const Variant got = playback->call("get_class", nullptr, 0, error);
            EXPECT_EQ(error.error, Variant::CallError::CALL_OK) << text(playback->get_class());
            EXPECT_EQ(text(got), text(playback->get_class()));
        }
        EXPECT_GE(streams, 8);
        std::string names;
        EXPECT_EQ(refused_registrations(reports, &names), 0) << names;
    }
    Main::cleanup();
}

} // namespace
